#pragma once

#include <QString>
#include <QStringList>
#include <string>

// An input converted end to end by the headless converter, with its output and errors file
// read back in a form that a failing test shows readably.
namespace zuvtest {

struct TConverted
{
    int Status = -1;
    // What the converter wrote to standard output and standard error.
    QString Out;
    QString Err;
    // One line per task, indented by two blanks per level: the caption, then each present
    // field as name=value; note lines are joined by "|", the names of contexts ("Places") by ",".
    QStringList Tasks;
    // The errors file's lines; empty when there is none.
    QStringList Errors;
    bool HaveErrorsFile = false;
    // The output file as written.
    QByteArray Output;
    // What a strict XML 1.0 reader finds wrong with the output; empty when nothing.
    QString StrictReadError;
};

// One line per entry, so that a failure shows readable text.
std::string Text(const QStringList &aLines);

// Converts the input file aPath with the tests' fixed clock and GUIDs and the locale aLocale
// (--locale); aExtraFields are shown after the usual ones.
TConverted ConvertFile(const QString &aPath, const QStringList &aExtraFields = {},
                       const QString &aLocale = QStringLiteral("en_US"));
// The same for a fixture in tests/data.
TConverted Convert(const QString &aFixture, const QStringList &aExtraFields = {},
                   const QString &aLocale = QStringLiteral("en_US"));

} // namespace zuvtest
