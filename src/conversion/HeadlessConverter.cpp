#include "conversion/HeadlessConverter.h"

#include "conversion/Converter.h"
#include "foundation/Environment.h"
#include "foundation/SafeSave.h"
#include "foundation/StrUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// sysexits.h's EX_USAGE: scripts tell a wrong call from a file that would not convert.
constexpr int kExitUsage = 64;

class TConsoleUI final : public IConverterUI
{
public:
    TConsoleUI(const QString &aProgram, const QString &aOutput, QTextStream &aOut, QTextStream &aErr)
        : FProgram(aProgram), FOutput(aOutput), FOut(aOut), FErr(aErr)
    {
    }

    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &aText) override
    {
        FErr << FProgram << QStringLiteral(": ") << PlainLineBreaks(aText) << '\n' << Qt::flush;
    }
    void ShowInformationBox(const QString &aText) override { FOut << PlainLineBreaks(aText) << '\n' << Qt::flush; }
    // The dialog's lead to its save question means nothing here; the CSV readers' summary does.
    void ShowReadSummary(const QString &aSuccessText, const QString &aSummary, bool) override
    {
        const QString summary = aSummary.trimmed();
        ShowInformationBox(summary.isEmpty() ? aSuccessText : aSuccessText + QLatin1Char(' ') + summary);
    }
    void ShowConversionError(const QString &aInputPath, const QString &aMessage) override
    {
        ShowErrorBox(aInputPath + QStringLiteral(": ") + aMessage);
    }
    QString AskSavePath() override { return FOutput; }
    bool NamesAsGiven() const override { return true; }
    // Nobody to ask: the library's questions take their default answer.
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }

private:
    QString FProgram;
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

// The byte count of the UTF-8 sequence aLead starts; 0 when none starts with it.
int SequenceLength(uchar aLead)
{
    if (aLead < 0x80)
        return 1;
    if ((aLead & 0xE0) == 0xC0)
        return 2;
    if ((aLead & 0xF0) == 0xE0)
        return 3;
    if ((aLead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

QString DecodeArgument(QByteArrayView aBytes)
{
    if (aBytes.isValidUtf8())
        return QString::fromUtf8(aBytes);
    QString text;
    for (qsizetype i = 0; i < aBytes.size();) {
        const int length = SequenceLength(uchar(aBytes[i]));
        if (length > 0 && i + length <= aBytes.size() && aBytes.sliced(i, length).isValidUtf8()) {
            text += QString::fromUtf8(aBytes.sliced(i, length));
            i += length;
        } else {
            text += QChar(char16_t(0xDC00 + uchar(aBytes[i])));
            ++i;
        }
    }
    return text;
}

// A name for the user's eyes: each character that is not text (a byte that was not UTF-8)
// shown as \xHH.
QString ShownName(const QString &aName)
{
    QString shown;
    for (qsizetype i = 0; i < aName.size(); ++i) {
        const QChar c = aName.at(i);
        if (c.isHighSurrogate() && i + 1 < aName.size() && aName.at(i + 1).isLowSurrogate()) {
            shown += aName.mid(i++, 2);
        } else if (c.isSurrogate()) {
            shown += QStringLiteral("\\x") + QString::number(c.unicode() & 0xFF, 16).toUpper().rightJustified(2, u'0');
        } else {
            shown += c;
        }
    }
    return shown;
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
                       "Warnings go to OUTPUT_errors.txt beside the output (an earlier one is removed when\n"
                       "there are none). OUTPUT may be - for standard output, a FIFO or a device: it is\n"
                       "written into, and the warnings go to standard error. When OUTPUT is standard output,\n"
                       "by any name, the messages go there too. INPUT must be a regular file, and both\n"
                       "names UTF-8.\n\n"
                       "Exit status:\n"
                       "  0   saved (with or without warnings)\n"
                       "  1   conversion error: the input could not be read\n"
                       "  2   the output or its errors file could not be written (a name too long, an errors\n"
                       "      file name that is a link or not a regular file), or either is the input file\n"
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
    parser.addPositionalArgument(QStringLiteral("OUTPUT"),
                                 QStringLiteral("The ZUV XML document to write (- for standard output)."));

    // "--sequential-guids" without a value means "from 1".
    QStringList arguments;
    for (const QString &a : aArguments)
        arguments << (a == QLatin1String("--sequential-guids") ? QStringLiteral("--sequential-guids=1") : a);

    const QString program =
        aArguments.isEmpty() ? QStringLiteral("zuv-convert") : QFileInfo(aArguments.at(0)).fileName();
    // A wrong call gets one line on what was wrong and where to look, not the whole help.
    const auto usageError = [&](const QString &aWhat) {
        aErr << program << QStringLiteral(": ") << aWhat << '\n'
             << QStringLiteral("Try '%1 --help'.").arg(program) << '\n' << Qt::flush;
        return kExitUsage;
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // The parser shows "--sequential-guids <N>"; the value is optional and goes after '='.
        QString help = parser.helpText();
        aOut << help.replace(QStringLiteral("--sequential-guids <N>"), QStringLiteral("--sequential-guids[=N]"))
             << Qt::flush;
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        aOut << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n'
             << Qt::flush;
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(positional.size() < 2
                              ? QStringLiteral("Missing file name: INPUT and OUTPUT are needed.")
                              : QStringLiteral("Too many file names: only INPUT and OUTPUT are taken."));
    // A name of blanks only would read as a cancelled save: refuse it before reading anything.
    if (Trim(positional.at(1)).isEmpty())
        return usageError(QStringLiteral("No output file given."));
    const QString error = ApplyEnvironmentOptions(parser, now, guids, locale);
    if (!error.isEmpty())
        return usageError(error);

    // Qt's file functions take a name as UTF-8: any other name would lead them to another file.
    const struct
    {
        int Status;
        const char *What;
    } names[] = {{1, "open"}, {2, "write"}};
    for (int i = 0; i < 2; ++i) {
        if (!positional.at(i).isValidUtf16()) {
            aErr << program << QStringLiteral(": ") << ShownName(positional.at(i))
                 << QStringLiteral(": The file name is not UTF-8: the converter cannot %1 a file by that name.")
                        .arg(QLatin1String(names[i].What))
                 << '\n' << Qt::flush;
            return names[i].Status;
        }
    }

    const QString input = positional.at(0);
    if (input == QLatin1String("-")) {
        aErr << program
             << QStringLiteral(": -: Standard input is not read: the input must be a file (a file named - is ./-).")
             << '\n' << Qt::flush;
        return 1;
    }
    if (QFileInfo(input).isDir()) {
        aErr << program << QStringLiteral(": ") << input << QStringLiteral(": Is a folder, not a file.") << '\n'
             << Qt::flush;
        return 1;
    }
    // "-" is standard output. The texts that would go there go to standard error instead, and
    // so do the warnings, which have no file beside it; so they do for any other name of the
    // file standard output is (/dev/fd/1, the tty's, the file a shell redirected it to).
    const bool dash = positional.at(1) == QLatin1String("-");
    const QString output = dash ? QStringLiteral("/dev/stdout") : positional.at(1);
    const bool toStandardOutput = dash || IsSameFileAsDescriptor(output, STDOUT_FILENO);
    TConsoleUI ui(program, output, toStandardOutput ? aErr : aOut, aErr);
    // Freeing a large task tree node by node costs a tenth of a conversion: a process that ends
    // here leaves the converter and its database to the operating system.
    const auto converter = std::make_unique<TConverter>(ui);
    const int status = ExitStatus(converter->Convert(input));
    if (aEndProcess) {
        aOut.flush();
        aErr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

QStringList CommandLineArguments(int aArgc, const char *const *aArgv)
{
    QStringList arguments;
    for (int i = 0; i < aArgc; ++i)
        arguments << DecodeArgument(QByteArrayView(aArgv[i]));
    return arguments;
}
