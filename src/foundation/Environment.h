#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class TSettingsStore;

// The user's format settings: what the Windows platform calls the locale's format settings.
struct TFormatSettings
{
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // Locale of case-insensitive and linguistic comparisons.
    QLocale Locale = QLocale(QLocale::English, QLocale::UnitedStates);
};

// The user's format settings of a locale: its separators and day-half words, and its short
// date, long date, short time and long time forms (Qt's, from CLDR) in the notation of
// FormatDateTime, so that texts for the user's eyes take the locale's order of day and month,
// its leading zeros and its clock. Years always have four digits, a time form names no time
// zone (the times are wall-clock times) and digits are ASCII. The C locale, which sets no
// regional forms, keeps the defaults above: M/d/yyyy and h:mm:ss AM/PM.
TFormatSettings FormatSettingsForLocale(const QLocale &aLocale);

// The one process-wide environment: clock, GUID source, format settings, folders, settings
// store. Production uses the real ones; tests fix them so that outputs are repeatable.
// Nothing else reads the system clock or creates GUIDs.
class TEnvironment
{
public:
    static TEnvironment &Get();

    TDateTime Now() const;
    // nullptr restores the system clock.
    void SetClock(std::function<TDateTime()> aClock);
    void SetFixedNow(TDateTime aNow);

    // A fresh GUID; raises TZUVInternalError when none can be made.
    TGUID NewGUID();
    // nullptr restores random GUIDs.
    void SetGUIDSource(std::function<TGUID()> aSource);
    // GUIDs {00000001-0000-0000-0000-000000000000}, {00000002-...}, ... from aFirst on.
    void UseSequentialGUIDs(uint32_t aFirst = 1);

    const TFormatSettings &FormatSettings() const { return FFormatSettings; }
    void SetFormatSettings(const TFormatSettings &aSettings) { FFormatSettings = aSettings; }

    // The code page of ANSI strings in older files ("windows-1252" unless set; Cyrillic
    // users' files are "windows-1251"). Read from ZUV_ANSI_CODEPAGE at start.
    QString AnsiCodePage() const { return FAnsiCodePage; }
    void SetAnsiCodePage(const QString &aName) { FAnsiCodePage = aName; }

    // Folder of the running program, ending with "/".
    QString ProgramFolder() const;
    void SetProgramFolder(const QString &aFolder);

    // Per-user folders (XDG). Created on first use by their users.
    QString ConfigFolder() const;       // $XDG_CONFIG_HOME/ZUV
    QString LocalAppDataFolder() const; // $XDG_DATA_HOME/Ostrivanplanner
    QString LogFolder() const;          // LocalAppDataFolder()/Logs

    // The registry substitute; stored under ConfigFolder(), made on first use from any thread.
    TSettingsStore &Settings();
    // Drops the settings store so that the next use reads the (new) config folder; only while
    // nothing uses it.
    void ResetSettings();

    qint64 ProcessId() const;

private:
    TEnvironment();
    ~TEnvironment();

    std::function<TDateTime()> FClock;
    std::function<TGUID()> FGUIDSource;
    TFormatSettings FFormatSettings;
    QString FAnsiCodePage;
    QString FProgramFolder;
    std::mutex FSettingsLock;
    std::unique_ptr<TSettingsStore> FSettings;
};
