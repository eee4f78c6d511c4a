#include "conversion/HeadlessConverter.h"

#include "conversion/Converter.h"
#include "foundation/Environment.h"
#include "foundation/StrUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// sysexits.h's EX_USAGE: scripts tell a wrong call from a file that would not convert.
constexpr int kExitUsage = 64;

class TConsoleUI final : public IConverterUI
{
public:
    TConsoleUI(const QString &aOutput, QTextStream &aOut, QTextStream &aErr)
        : FOutput(aOutput), FOut(aOut), FErr(aErr)
    {
    }

    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &aText) override { FErr << PlainLineBreaks(aText) << '\n' << Qt::flush; }
    void ShowInformationBox(const QString &aText) override { FOut << PlainLineBreaks(aText) << '\n' << Qt::flush; }
    QString AskSavePath() override { return FOutput; }
    // Nobody to ask: the library's questions take their default answer.
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }

private:
    QString FOutput;
    QTextStream &FOut;
    QTextStream &FErr;
};

// Applies the options; an error text for a bad value, else ''.
QString ApplyEnvironmentOptions(const QCommandLineParser &aParser, const QCommandLineOption &aNow,
                                const QCommandLineOption &aGUIDs, const QCommandLineOption &aLocale)
{
    TEnvironment &env = TEnvironment::Get();
    if (aParser.isSet(aNow)) {
        const QDateTime at = QDateTime::fromString(aParser.value(aNow), Qt::ISODate);
        if (!at.isValid())
            return QStringLiteral("Invalid --now value \"%1\" (expected yyyy-mm-ddThh:nn:ss).").arg(aParser.value(aNow));
        env.SetFixedNow(QDateTimeToDateTime(at));
    }
    if (aParser.isSet(aGUIDs)) {
        bool ok = true;
        const QString value = aParser.value(aGUIDs);
        const uint first = value.isEmpty() ? 1u : value.toUInt(&ok);
        if (!ok)
            return QStringLiteral("Invalid --sequential-guids value \"%1\".").arg(value);
        env.UseSequentialGUIDs(first);
    }
    if (aParser.isSet(aLocale)) {
        const QLocale locale(aParser.value(aLocale));
        if (locale == QLocale::c() && aParser.value(aLocale) != QLatin1String("C"))
            return QStringLiteral("Unknown --locale value \"%1\".").arg(aParser.value(aLocale));
        env.SetFormatSettings(FormatSettingsForLocale(locale));
    }
    return QString();
}

int ExitStatus(TConversionResult aResult)
{
    switch (aResult) {
    case TConversionResult::Saved:
        return 0;
    case TConversionResult::WriteError:
        return 2;
    case TConversionResult::Cancelled:
    case TConversionResult::ConversionError:
        break;
    }
    return 1;
}

} // namespace

int RunHeadlessConverter(const QStringList &aArguments, QTextStream &aOut, QTextStream &aErr, bool aEndProcess)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a to-do list into a ZUV XML document.\n\n"
                       "Exit status:\n"
                       "  0   saved (with or without warnings)\n"
                       "  1   conversion error: the input could not be read\n"
                       "  2   the output could not be written\n"
                       "  64  wrong command line: unknown option, bad option value, not two file names"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption now(QStringLiteral("now"), QStringLiteral("Fixed clock."),
                                 QStringLiteral("yyyy-mm-ddThh:nn:ss"));
    const QCommandLineOption guids(QStringLiteral("sequential-guids"),
                                   QStringLiteral("Sequential GUIDs from N on (default 1)."), QStringLiteral("N"));
    const QCommandLineOption locale(QStringLiteral("locale"), QStringLiteral("Format settings of this locale."),
                                    QStringLiteral("NAME"));
    parser.addOption(now);
    parser.addOption(guids);
    parser.addOption(locale);
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("The file to convert."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("The ZUV XML document to write."));

    // "--sequential-guids" without a value means "from 1".
    QStringList arguments;
    for (const QString &a : aArguments)
        arguments << (a == QLatin1String("--sequential-guids") ? QStringLiteral("--sequential-guids=1") : a);

    if (!parser.parse(arguments)) {
        aErr << parser.errorText() << '\n' << parser.helpText() << Qt::flush;
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        aOut << parser.helpText() << Qt::flush;
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        aOut << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n'
             << Qt::flush;
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        aErr << parser.helpText() << Qt::flush;
        return kExitUsage;
    }
    // A blank output name would read as a cancelled save: refuse it before reading anything.
    if (Trim(positional.at(1)).isEmpty()) {
        aErr << QStringLiteral("No output file given.") << '\n' << parser.helpText() << Qt::flush;
        return kExitUsage;
    }
    const QString error = ApplyEnvironmentOptions(parser, now, guids, locale);
    if (!error.isEmpty()) {
        aErr << error << '\n' << Qt::flush;
        return kExitUsage;
    }
    TConsoleUI ui(positional.at(1), aOut, aErr);
    // Freeing a large task tree node by node costs a tenth of a conversion: a process that ends
    // here leaves the converter and its database to the operating system.
    const auto converter = std::make_unique<TConverter>(ui);
    const int status = ExitStatus(converter->Convert(positional.at(0)));
    if (aEndProcess) {
        aOut.flush();
        aErr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
