#pragma once

#include <QString>
#include <QStringList>
#include <string>

// Runs the command-line converter on an input file and reads back what it wrote, for the
// conversion suite's end-to-end tests.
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

// Converts the input file aPath; aExtraFields are shown after the usual ones.
TConverted ConvertFile(const QString &aPath, const QStringList &aExtraFields = {});
// The same for a fixture in tests/data.
TConverted Convert(const QString &aFixture, const QStringList &aExtraFields = {});

// One line per entry, so that a failure shows readable text.
std::string Text(const QStringList &aLines);

} // namespace zuvtest
