#pragma once

#include <QString>
#include <QStringList>
#include <string>

// Inputs converted end to end by the command-line converter, with its output flattened to lines
// that a test compares as text.
namespace zuvtest {

struct TConverted
{
    int Status = -1;
    QString Err;
    // One line per task, indented by two blanks per level: the caption, then each present
    // field as name=value; note lines are joined by "|".
    QStringList Tasks;
    // The errors file's lines; empty when there is none.
    QStringList Errors;
    bool HaveErrorsFile = false;
    // What a strict XML 1.0 reader finds wrong with the output; empty when nothing.
    QString StrictReadError;
};

// One line per entry, so that a failure shows readable text.
std::string Text(const QStringList &aLines);

// Converts the input file aPath with a fixed clock, sequential GUIDs and US-English settings;
// aExtraFields are shown after the usual ones.
TConverted ConvertFile(const QString &aPath, const QStringList &aExtraFields = {});
// The same for a fixture in tests/data.
TConverted Convert(const QString &aFixture, const QStringList &aExtraFields = {});

} // namespace zuvtest
