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
    return RunHeadlessConverter(QCoreApplication::arguments(), out, err, true);
}
