#pragma once

#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// An error of the calendar client: the message plus the API's code, reason and own message.
class TExZUVGoogleCalendar : public Exception
{
public:
    explicit TExZUVGoogleCalendar(const QString &aMessage) : Exception(aMessage) {}
    TExZUVGoogleCalendar(const QString &aMessage, const QString &aErrorMessage, const QString &aErrorReason,
                         qint32 aErrorCode)
        : Exception(aMessage), ErrorCode(aErrorCode), ErrorReason(aErrorReason), ErrorMessage(aErrorMessage)
    {
    }
    const char *ClassName() const override { return "TExZUVGoogleCalendar"; }

    qint32 ErrorCode = 0;
    QString ErrorReason;
    QString ErrorMessage;
};

enum TZUVGCalendarReminderMethod : quint8 { rmPopup = 0, rmEmail, rmSMS };

struct TZUVGCalendarReminder
{
    TZUVGCalendarReminderMethod Method = rmPopup;
    qint32 Minutes = 0;
};

// The colour value that stands for "no colour".
constexpr qint32 KGCalendarNoColor = 536870911;

// A calendar of the user's calendar list.
class TZUVGCalendar
{
public:
    TZUVGCalendar() { Clear(); }
    void Clear();

    QString ID;
    QString Summary;
    QString Description;
    QString TimeZone;
    QString Location;
    bool Primary = false;
    qint32 Color = 18;
    // Colours as the GUI's colour type ($00BBGGRR); KGCalendarNoColor when the service names none.
    qint32 BackgroundColor = KGCalendarNoColor;
    qint32 ForegroundColor = KGCalendarNoColor;
    QList<TZUVGCalendarReminder> DefaultReminders;
};

// What the calendar-sync settings need of the calendar client: the OAuth client and tokens
// they hand over and read back, the external-browser switch, the calendar log, and the
// requests they make. The client that talks to the calendar service derives from this;
// this base holds the values and has no connection (its requests raise).
class TCalendarSyncClient
{
public:
    // The external-browser switch comes from the settings ("GoogleCalExternalBrowser").
    TCalendarSyncClient();
    virtual ~TCalendarSyncClient();
    TCalendarSyncClient(const TCalendarSyncClient &) = delete;
    TCalendarSyncClient &operator=(const TCalendarSyncClient &) = delete;

    QString AppKey;
    QString AppSecret;
    QString Token_Access;
    QString Token_Auth;
    QString Token_Refresh;
    // The sign-in opens in the user's browser; off, in the host's own sign-in view when it
    // has one.
    bool ExternalBrowser = true;
    // Fired when ConnectToGoogle has made the tokens usable.
    std::function<void()> OnConnected;

    // The calendar log (file and switches are set by the calendar-sync settings), one for the
    // process run, which every client writes.
    TLogManager &LogManager() { return *FLog; }
    void Log(const QString &s) { FLog->AddLog(s); }

    // Makes the tokens usable (authorising when needed); raises on failure.
    virtual void ConnectToGoogle();
    virtual bool TestTokens();
    virtual QList<TZUVGCalendar> GetCalendars();
    // Adds the calendar and fills in its ID.
    virtual void AddCalendar(TZUVGCalendar &aCalendar);
    virtual bool GetCalendarModifiedEvents(const QString &aCalendarID, QString &aTimeZone,
                                           bool bGetFirstNotDeletedMode);

private:
    std::shared_ptr<TLogManager> FLog;
};

// The calendar log's file, in the per-user logs folder.
inline constexpr QLatin1StringView KCalendarLogFileName("zuv_log_sync_calendar.txt");

// Makes the client the calendar-sync settings own. The layer that has the real client
// installs its factory at start; without one the settings get the plain base.
using TCalendarSyncClientFactory = std::function<std::unique_ptr<TCalendarSyncClient>()>;
void SetCalendarSyncClientFactory(TCalendarSyncClientFactory aFactory);
std::unique_ptr<TCalendarSyncClient> CreateCalendarSyncClient();
