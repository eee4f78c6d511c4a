/*
 * Gives the fuzz targets one temporary folder per process, a repeatable global environment and a
 * way to stop the run on a wrong result. Initialise has to come first, because it points the
 * per-user variables into that folder before the application object exists. ResetEnvironment then
 * puts the shared TEnvironment back to the same state before each input. Scratch files live in the
 * same folder under fixed names, so a later write replaces an earlier one.
 */
#include "FuzzSupport.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zuvfuzz {

namespace {

QTemporaryDir *Root()
{
    // Created on the first call and removed by its destructor at a normal exit. Since abort runs
    // no static destructors, the folder of a failed run stays on disk.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zuv-fuzz-XXXXXX"));
    return &dir;
}

// The first differing line of two texts, with a little context, for the report.
void PrintDifference(const QByteArray &aFirst, const QByteArray &aSecond)
{
    // Ends at the first unequal byte, or at the shorter size when one text is the beginning of the
    // other.
    qsizetype i = 0;
    while (i < aFirst.size() && i < aSecond.size() && aFirst[i] == aSecond[i])
        ++i;
    // A difference at byte 500 shows bytes 380 to 739 of both texts; one at byte 50 shows them
    // from the start.
    const qsizetype from = qMax<qsizetype>(0, i - 120);
    auto shown = [&](const QByteArray &aBytes) {
        const QByteArray part = aBytes.mid(from, 360);
        // One control byte turns the whole excerpt into hex, as a zero byte would otherwise end
        // the %s output early.
        for (const char c : part)
            if ((c < 32 && c != '\n' && c != '\r' && c != '\t') || c == 127)
                return part.toHex(' ');
        return part;
    };
    std::fprintf(stderr, "first difference at byte %lld (sizes %lld and %lld)\n--- first:\n%s\n--- second:\n%s\n",
                 static_cast<long long>(i), static_cast<long long>(aFirst.size()),
                 static_cast<long long>(aSecond.size()), shown(aFirst).constData(), shown(aSecond).constData());
}

} // namespace

void Initialise()
{
    // Qt needs an application object for some of its services; one lives for the whole run.
    static int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they must live as long as it does.
    static char name[] = "zuv-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    const QByteArray root = Root()->path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(QString::fromLocal8Bit(root + "/runtime"));
    QDir().mkpath(QString::fromLocal8Bit(root + "/program"));
    if (!app)
        app = new QCoreApplication(argc, argv);
    TEnvironment::Get().SetProgramFolder(QString::fromLocal8Bit(root + "/program"));
    ResetEnvironment();
}

void ResetEnvironment()
{
    TEnvironment &env = TEnvironment::Get();
    env.SetFixedNow(EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
    env.UseSequentialGUIDs(1);
    env.SetFormatSettings(TFormatSettings());
    env.SetAnsiCodePage(QStringLiteral("windows-1252"));
    env.ResetSettings();
}

QString ScratchPath(const QString &aName)
{
    return Root()->path() + QLatin1Char('/') + aName;
}

QString WriteScratchFile(const QString &aName, const QByteArray &aBytes)
{
    const QString path = ScratchPath(aName);
    QFile f(path);
    // A short write counts as a failure too, so no check runs on a truncated file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(aBytes) != aBytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QByteArray ReadWholeFile(const QString &aPath)
{
    QFile f(aPath);
    // A file that cannot be opened gives the same empty result as an empty file; a caller that
    // must have content has to test for it.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Fail(const char *aWhat, const QByteArray &aFirst, const QByteArray &aSecond)
{
    std::fprintf(stderr, "\n==== ZUV FUZZ CHECK FAILED: %s\n", aWhat);
    if (!aFirst.isEmpty() || !aSecond.isEmpty())
        PrintDifference(aFirst, aSecond);
    std::fflush(stderr);
    std::abort();
}

} // namespace zuvfuzz
