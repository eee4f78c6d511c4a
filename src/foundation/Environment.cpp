#include "foundation/Environment.h"

#include "foundation/Exceptions.h"
#include "foundation/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

TEnvironment &TEnvironment::Get()
{
    static TEnvironment env;
    return env;
}

TEnvironment::TEnvironment()
{
    QByteArray cp = qgetenv("ZUV_ANSI_CODEPAGE");
    FAnsiCodePage = cp.isEmpty() ? QStringLiteral("windows-1252") : QString::fromLatin1(cp);
}

TEnvironment::~TEnvironment() = default;

TDateTime TEnvironment::Now() const
{
    if (FClock)
        return FClock();
    // Converting every reading to local time is slow (filters ask for "now" per task), so the
    // offset from UTC is looked up again only when a new quarter hour begins, the finest step
    // at which offsets change.
    static thread_local qint64 cachedSlot = -1;
    static thread_local qint64 cachedOffsetMs = 0;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 slot = utcMs / (15 * 60 * 1000);
    if (slot != cachedSlot) {
        cachedOffsetMs = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        cachedSlot = slot;
    }
    return static_cast<double>(utcMs + cachedOffsetMs) / MSecsPerDay + 25569.0;
}

void TEnvironment::SetClock(std::function<TDateTime()> aClock)
{
    FClock = std::move(aClock);
}

void TEnvironment::SetFixedNow(TDateTime aNow)
{
    FClock = [aNow] { return aNow; };
}

TGUID TEnvironment::NewGUID()
{
    if (FGUIDSource)
        return FGUIDSource();
    QUuid u = QUuid::createUuid();
    if (u.isNull())
        throw TZUVInternalError(QStringLiteral("Can not generate GUID"));
    return TGUID::FromQUuid(u);
}

void TEnvironment::SetGUIDSource(std::function<TGUID()> aSource)
{
    FGUIDSource = std::move(aSource);
}

void TEnvironment::UseSequentialGUIDs(uint32_t aFirst)
{
    auto next = std::make_shared<uint32_t>(aFirst);
    FGUIDSource = [next] {
        TGUID g;
        g.D1 = (*next)++;
        return g;
    };
}

QString TEnvironment::ProgramFolder() const
{
    if (!FProgramFolder.isEmpty())
        return FProgramFolder;
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void TEnvironment::SetProgramFolder(const QString &aFolder)
{
    FProgramFolder = aFolder;
    if (!FProgramFolder.isEmpty() && !FProgramFolder.endsWith(QLatin1Char('/')))
        FProgramFolder += QLatin1Char('/');
}

static QString XdgFolder(const char *aVar, const char *aFallback)
{
    QByteArray v = qgetenv(aVar);
    if (!v.isEmpty())
        return QString::fromLocal8Bit(v);
    return QDir::homePath() + QLatin1String(aFallback);
}

QString TEnvironment::ConfigFolder() const
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/ZUV");
}

QString TEnvironment::LocalAppDataFolder() const
{
    // The product's own folder name, as its logs and reports folders are known by.
    return XdgFolder("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/Ostrivanplanner");
}

QString TEnvironment::LogFolder() const
{
    return LocalAppDataFolder() + QStringLiteral("/Logs");
}

TSettingsStore &TEnvironment::Settings()
{
    if (!FSettings)
        FSettings = std::make_unique<TSettingsStore>(ConfigFolder() + QStringLiteral("/registry.json"));
    return *FSettings;
}

void TEnvironment::ResetSettings()
{
    FSettings.reset();
}

qint64 TEnvironment::ProcessId() const
{
    return QCoreApplication::applicationPid();
}

namespace {

QChar FirstSeparator(const QString &aFormat, QChar aDefault)
{
    for (QChar c : aFormat)
        if (!c.isLetter() && c != QLatin1Char(' '))
            return c;
    return aDefault;
}

} // namespace

TFormatSettings FormatSettingsForLocale(const QLocale &aLocale)
{
    TFormatSettings fs;
    fs.Locale = aLocale;
    fs.DecimalSeparator = aLocale.decimalPoint().isEmpty() ? QLatin1Char('.') : aLocale.decimalPoint().at(0);
    fs.ThousandSeparator = aLocale.groupSeparator().isEmpty() ? QLatin1Char(',') : aLocale.groupSeparator().at(0);
    fs.DateSeparator = FirstSeparator(aLocale.dateFormat(QLocale::ShortFormat), fs.DateSeparator);
    fs.TimeSeparator = FirstSeparator(aLocale.timeFormat(QLocale::ShortFormat), fs.TimeSeparator);
    if (!aLocale.amText().isEmpty())
        fs.TimeAMString = aLocale.amText();
    if (!aLocale.pmText().isEmpty())
        fs.TimePMString = aLocale.pmText();
    return fs;
}
