#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "foundation/StrUtils.h"
#include "syncsettings/CalendarSyncClient.h"
#include "syncsettings/SyncDatabaseServices.h"
#include "syncsettings/SyncProperty.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

// The newest version of the calendar-sync block; the database writes it.
constexpr qint32 CalendarSyncManagerStreamVersion = 2;

// Which tasks go to the calendar.
class TCalendarSyncTaskFilter
{
public:
    bool IsEqual(const TCalendarSyncTaskFilter &aOther) const;

    TGUID ParentTask;
    bool IncludeTasksWithoutTime = true;
    bool IncludeTasksIfOneDateOnly = true;
    bool IncludeInheritedDates = true;
    bool IncludeCompletedAndHidden = false;
    bool IncludeIfOpenSubtasksDependencySubtasksInOrder = true;
    bool AlwaysIncludeTasksWithReminders = false;
    qint32 PastDateAgeDays = 30;
    qint32 FilterByFlagID = -10;
    bool FilterByStar = false;
    qint32 FilterByContextID = -10;
    QString FilterByTextTag;
    TDateTime DefaultDuration = 0;
};

using TCalendarSyncStatusNotifyEvent = std::function<void(const QString &s, qint32 aProgress)>;
using TCalendarSyncStatusProgressMax = std::function<void(qint32 aMax)>;
using TCalendarSyncAbortedByUser = std::function<bool()>;

// The settings of the synchronisation between tasks and one Google calendar, the OAuth client
// and tokens that reach it, and the calendar client. The sync run itself is not part of this
// library: Sync and CountNumberOfFilteredTasksForSync do nothing.
class TCalendarSyncManager
{
public:
    explicit TCalendarSyncManager(ISyncSettingsDatabase *aZUVDatabase);
    ~TCalendarSyncManager();
    TCalendarSyncManager(const TCalendarSyncManager &) = delete;
    TCalendarSyncManager &operator=(const TCalendarSyncManager &) = delete;

    // Everything but the user's client pair, SyncReminders and the time zone.
    void Clear();
    void ResetSync();

    void ConnectToCalendar();
    void DisconnectCalendar() { Clear(); }
    // "Cannot open URL" failures become TExZUVGoogleCalendar "No Internet Connection" (-2).
    QList<TZUVGCalendar> GetCalendars(bool aTestTokensFirst);
    QString CreateCalendar(const QString &aSummary, const QString &aTimeZone);
    bool DoesCalendarHaveNonDeletedEvents(const QString &aCalID);
    bool IsCalendarConnected() const { return !FAccess_token.isEmpty(); }
    void Log(const QString &s) { FZUVGoogleCalendarSync->Log(s); }
    void Sync() {}
    qint32 CountNumberOfFilteredTasksForSync(const TCalendarSyncTaskFilter &) { return 0; }

    // Writes the client's current pair and tokens (read from the client first).
    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion);
    // A newer block raises "Stream version mismatch: TCalendarSyncManager" and changes nothing.
    void LoadFromStream(QIODevice &aStream);

    // The OAuth client in use: the user's pair when both halves are set, else the built-in
    // pair of the computer's time zone.
    void ChooseBuiltInAppKey();
    // True (and logged) when aKey starts with a retired client ID.
    bool IsAppKeyDeprecated(const QString &aKey);
    void CheckAppKeyAfterLoad();
    void PushKeysToClient();
    void PullKeysFromClient();

    const QString &UserAppKey() const { return FUserAppKey; }
    void SetUserAppKey(const QString &aValue) { FUserAppKey = aValue; }
    const QString &UserAppSecret() const { return FUserAppSecret; }
    void SetUserAppSecret(const QString &aValue) { FUserAppSecret = aValue; }
    const QString &AppKey() const { return FAppKey; }
    const QString &AppSecret() const { return FAppSecret; }
    const QString &AccessToken() const { return FAccess_token; }
    const QString &AuthToken() const { return FAuth_token; }
    const QString &RefreshToken() const { return FRefresh_token; }
    TCalendarSyncTaskFilter &CalendarSyncTaskFilter() { return *FCalendarSyncTaskFilter; }
    TCalendarSyncClient &ZUVGoogleCalendarSync() { return *FZUVGoogleCalendarSync; }
    const TStringList &DeprecatedAppKeys() const { return FDeprecatedAppKeys; }
    ISyncSettingsDatabase *ZUVDatabase() const { return FZUVDatabase; }
    bool IsSyncConfigured() const { return IsCalendarConnected() && !FCalendarID.isEmpty(); }
    bool SyncInProgress() const { return FSyncInProgress != 0; }
    bool ExternalBrowser() const { return FZUVGoogleCalendarSync->ExternalBrowser; }
    void SetExternalBrowser(bool aValue) { FZUVGoogleCalendarSync->ExternalBrowser = aValue; }
    qint32 CurrentTimeZoneCode() const { return FCurrentTimeZone; }
    // The whole-hour UTC offset the built-in pair follows (measured at creation).
    void SetCurrentTimeZoneCode(qint32 aValue) { FCurrentTimeZone = aValue; }
    qint64 ZUVLastSyncTimeStamp() const { return FZUVLastSyncTimeStamp; }
    void SetZUVLastSyncTimeStamp(qint64 aValue) { FZUVLastSyncTimeStamp = aValue; }
    const QString &CalendarLastSyncToken() const { return FCalendarLastSyncToken; }
    void SetCalendarLastSyncToken(const QString &aValue) { FCalendarLastSyncToken = aValue; }

    ZUV_SYNC_PROP(QString, CalendarID, QString())
    ZUV_SYNC_PROP(QString, CalendarTimeZone, QString())
    ZUV_SYNC_PROP(TDateTime, LastSyncDateTime, 0)
    ZUV_SYNC_PROP(bool, CalendarWinsConflict, false)
    ZUV_SYNC_PROP(bool, SyncReminders, true)
    ZUV_SYNC_PROP(qint32, CountCalendarReceived, 0)
    ZUV_SYNC_PROP(qint32, CountCalendarNew, 0)
    ZUV_SYNC_PROP(qint32, CountCalendarUpdated, 0)
    ZUV_SYNC_PROP(qint32, CountCalendarDeleted, 0)
    ZUV_SYNC_PROP(qint32, CountZUVModified, 0)
    ZUV_SYNC_PROP(qint32, CountZUVNew, 0)
    ZUV_SYNC_PROP(qint32, CountZUVUpdated, 0)
    ZUV_SYNC_PROP(qint32, CountZUVRemovedFilter, 0)
    ZUV_SYNC_PROP(qint32, CountZUVDeleted, 0)
    ZUV_SYNC_PROP(TCalendarSyncStatusNotifyEvent, OnStatus, nullptr)
    ZUV_SYNC_PROP(TCalendarSyncStatusProgressMax, OnSetProgressMax, nullptr)
    ZUV_SYNC_PROP(TCalendarSyncAbortedByUser, OnCheckAbortedByUser, nullptr)

private:
    qint64 FZUVLastSyncTimeStamp = 0;
    QString FCalendarLastSyncToken;
    std::unique_ptr<TCalendarSyncClient> FZUVGoogleCalendarSync;
    std::unique_ptr<TCalendarSyncTaskFilter> FCalendarSyncTaskFilter;
    ISyncSettingsDatabase *FZUVDatabase = nullptr;
    QString FAccess_token;
    QString FAuth_token;
    QString FRefresh_token;
    QString FAppKey;
    QString FAppSecret;
    TStringList FDeprecatedAppKeys;
    qint32 FSyncInProgress = 0;
    QString FUserAppSecret;
    QString FUserAppKey;
    qint32 FCurrentTimeZone = 0;
};

// The built-in OAuth client pair (client ID, client secret) for a whole-hour UTC offset.
std::pair<QString, QString> BuiltInCalendarAppKeyForOffset(qint32 aOffsetHours);
// The computer's standard-time UTC offset in whole hours, truncated toward zero (0 when
// unknown).
qint32 CurrentTimeZoneOffsetHours();

// "google.ini" in aFolder, section "tokens": a non-blank "AppKey" / "AppSecret" becomes the
// manager's user client pair. A missing file changes nothing.
void ReadGoogleIniTokens(const QString &aFolder, TCalendarSyncManager &aManager);

// The port of the OAuth loopback callback: first the settings value "GoogleCalSyncPort"
// (default 56691); each busy port is followed by NextGoogleCalSyncPort, at most 15 times.
constexpr qint32 DefaultGoogleCalSyncPort = 56691;
qint32 GoogleCalSyncPortFromSettings();
qint32 NextGoogleCalSyncPort(qint32 aPort);
// Tries ports with aTryPort (true when the port could be bound); the one that worked is
// stored back and returned; 0 when none did.
qint32 FindGoogleCalSyncPort(const std::function<bool(qint32 aPort)> &aTryPort);
