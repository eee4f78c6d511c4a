#include "foundation/Environment.h"
#include "conversion/HeadlessConverter.h"
#include "zuv/Version.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZUV_VERSION));
    // The user's own separators unless --locale names others.
    TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale::system()));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Not QCoreApplication::arguments(): it turns a file name's bytes that are not UTF-8 into
    // U+FFFD, which names another file.
    return RunHeadlessConverter(CommandLineArguments(argc, argv), out, err, true);
}
