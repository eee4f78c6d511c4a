/*
 * Holds the settings, the OAuth client pair and the tokens of the Google calendar synchronisation,
 * and hands them to the calendar client that talks to Google. The pair and tokens exist twice, in
 * the manager and in the client: PushKeysToClient copies them over after a reset or a load, and
 * PullKeysFromClient brings them back after connecting and before saving. A complete user pair
 * takes precedence over the built-in one, which follows the UTC offset. The free functions pick
 * that built-in pair, read the user's pair from "google.ini" and search for a port for the OAuth
 * callback.
 */
#include "syncsettings/CalendarSyncManager.h"

#include "foundation/Exceptions.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"

#include <QFile>
#include <QTimeZone>

namespace {
// The product's OAuth clients of installed-application type. These are placeholders of the
// right form until the product's Google project issues its own; a user may always supply
// a client through "google.ini".
const char *const kBuiltInPairs[3][2] = {
    {"100000000001-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5a.apps.googleusercontent.com", "GOCSPX_placeholderA00000"},
    {"100000000002-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5b.apps.googleusercontent.com", "GOCSPX_placeholderB00000"},
    {"100000000003-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5c.apps.googleusercontent.com", "GOCSPX_placeholderC00000"},
};

// Starts of client IDs that Google no longer accepts.
const char *const kRetiredAppKeyPrefixes[] = {
    "100000000091-r1a2b3", "100000000092-r4c5d6", "100000000093-r7e8f9", "1000000094-r0a1b2",
    "1000000095-r3c4d5",   "100000000096-r6e7f8", "100000000097-r9a0b1",
};

constexpr int kAppKeyLogLength = 21;
constexpr qint64 kCalendarLogLimit = 1000000;
// Counts moves to another port, not tries: 15 moves allow 16 tries.
constexpr int kMaxPortChanges = 15;

// Log lines carry the client ID only in this cut form, and the client secret is not put into their
// text.
QString ShortKey(const QString &aKey)
{
    return TruncateWithEllipsis(aKey, kAppKeyLogLength);
}
} // namespace

// ---- TCalendarSyncTaskFilter -------------------------------------------------------------

bool TCalendarSyncTaskFilter::IsEqual(const TCalendarSyncTaskFilter &aOther) const
{
    // Two null parents count as equal before the GUIDs themselves are compared.
    const bool sameParent = (IsNullGUID(ParentTask) && IsNullGUID(aOther.ParentTask)) || ParentTask == aOther.ParentTask;
    // Each field of the filter takes part, so a new field has to be added here too or a change to
    // it goes unnoticed. DefaultDuration is compared exactly, without a tolerance.
    return sameParent && IncludeTasksWithoutTime == aOther.IncludeTasksWithoutTime &&
           IncludeTasksIfOneDateOnly == aOther.IncludeTasksIfOneDateOnly &&
           IncludeInheritedDates == aOther.IncludeInheritedDates &&
           IncludeCompletedAndHidden == aOther.IncludeCompletedAndHidden &&
           IncludeIfOpenSubtasksDependencySubtasksInOrder == aOther.IncludeIfOpenSubtasksDependencySubtasksInOrder &&
           AlwaysIncludeTasksWithReminders == aOther.AlwaysIncludeTasksWithReminders &&
           PastDateAgeDays == aOther.PastDateAgeDays && FilterByFlagID == aOther.FilterByFlagID &&
           FilterByStar == aOther.FilterByStar && FilterByContextID == aOther.FilterByContextID &&
           FilterByTextTag == aOther.FilterByTextTag && DefaultDuration == aOther.DefaultDuration;
}

// ---- Free functions ----------------------------------------------------------------------

std::pair<QString, QString> BuiltInCalendarAppKeyForOffset(qint32 aOffsetHours)
{
    // The third pair serves each offset not listed below, for example 2, 5, 10 or -3. A zone of
    // +5:30 arrives here as 5 and so gets it too.
    int pair = 2; // C
    switch (aOffsetHours) {
    case -1:
    case 0:
    case 1:
        pair = 0;
        break;
    case -8:
    case -7:
    case -6:
    case -5:
    case -4:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
        pair = 1;
        break;
    default:
        break;
    }
    return {QString::fromLatin1(kBuiltInPairs[pair][0]), QString::fromLatin1(kBuiltInPairs[pair][1])};
}

qint32 CurrentTimeZoneOffsetHours()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // An unknown zone counts as UTC, which leads to the first built-in pair.
    if (!zone.isValid())
        return 0;
    // The standard offset leaves daylight saving out, so the chosen pair does not change with the
    // season. Paris stays at 1 and keeps the first pair all year; its summer offset of 2 would
    // select the third.
    const int seconds = zone.standardTimeOffset(DateTimeToQDateTime(Now()));
    return seconds / 3600; // truncates toward zero: +5:30 gives 5, -3:30 gives -3
}

void ReadGoogleIniTokens(const QString &aFolder, TCalendarSyncManager &aManager)
{
    const QString fileName = JoinPath(aFolder, QStringLiteral("google.ini"));
    if (!QFile::exists(fileName))
        return;
    QString appKey;
    QString appSecret;
    bool haveKey = false;
    bool haveSecret = false;
    // Entries ahead of the first section header are skipped, as are those of other sections.
    bool inTokens = false;
    for (const QString &rawLine : SplitLines(ReadTextFile(fileName))) {
        const QString line = Trim(rawLine);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Each header sets the flag anew, so another section ends the reading and a second
            // "tokens" section resumes it. The inner trim lets "[ tokens ]" match as well.
            inTokens = SameText(Trim(line.mid(1, line.size() - 2)), QStringLiteral("tokens"));
            continue;
        }
        // Only the first equals sign splits the line, so a value may contain more of them. A
        // position of 0 means an empty name and -1 means no sign at all; both lines are passed
        // over.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inTokens || eq <= 0)
            continue;
        const QString name = Trim(line.left(eq));
        const QString value = Trim(line.mid(eq + 1));
        // The first entry of a name counts, as the platform's INI reading has it.
        if (!haveKey && SameText(name, QStringLiteral("AppKey"))) {
            // A blank first entry also counts as found: with "AppKey=" followed by "AppKey=abc"
            // the key stays empty and the manager's user key is left alone.
            appKey = value;
            haveKey = true;
        } else if (!haveSecret && SameText(name, QStringLiteral("AppSecret"))) {
            appSecret = value;
            haveSecret = true;
        }
    }
    // The halves are handed over separately, and the setters only store them. The pair comes into
    // use at the next Clear, ChooseBuiltInAppKey or LoadFromStream, and only when both halves are
    // set.
    if (!appKey.isEmpty())
        aManager.SetUserAppKey(appKey);
    if (!appSecret.isEmpty())
        aManager.SetUserAppSecret(appSecret);
}

qint32 GoogleCalSyncPortFromSettings()
{
    return RegReadInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), DefaultGoogleCalSyncPort);
}

// Walks a ring of two ranges, 56691 to 56695 and 57874 to 57885: 56695 is followed by 57874, and
// 57885 by 56691 again. A port below the first range enters at 56691; a port outside the ring
// elsewhere just moves up by one.
qint32 NextGoogleCalSyncPort(qint32 aPort)
{
    if (aPort <= 56690)
        return 56691;
    if (aPort == 56695)
        return 57874;
    if (aPort == 57885)
        return 56691;
    return aPort + 1;
}

// Starts at the stored port and moves on after each refusal. From 56691 the 16 tries are 56691 to
// 56695 and then 57874 to 57884.
qint32 FindGoogleCalSyncPort(const std::function<bool(qint32 aPort)> &aTryPort)
{
    qint32 port = GoogleCalSyncPortFromSettings();
    for (int changes = 0;; ++changes) {
        if (aTryPort(port)) {
            // Stored so that the next search begins with the port that worked last.
            RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), port);
            return port;
        }
        // Checked after the try, so the port reached by the last permitted move is still tried
        // before giving up. The stored setting then stays as it was.
        if (changes == kMaxPortChanges)
            return 0;
        port = NextGoogleCalSyncPort(port);
    }
}

// ---- TCalendarSyncManager ----------------------------------------------------------------

TCalendarSyncManager::TCalendarSyncManager(ISyncSettingsDatabase *aZUVDatabase) : FZUVDatabase(aZUVDatabase)
{
    // The client, the filter object and the time zone offset must be in place before the closing
    // Clear: it resets the filter through its pointer, picks the pair by the offset and pushes the
    // keys into the client.
    FZUVGoogleCalendarSync = CreateCalendarSyncClient();
    FCalendarSyncTaskFilter = std::make_unique<TCalendarSyncTaskFilter>();
    // Kept in upper case because IsAppKeyDeprecated converts the key it tests to upper case before
    // comparing.
    for (const char *prefix : kRetiredAppKeyPrefixes)
        FDeprecatedAppKeys.Add(QString::fromLatin1(prefix).toUpper());
    FSyncInProgress = 0;
    FSyncReminders = true;
    FCurrentTimeZone = CurrentTimeZoneOffsetHours();

    const bool enabled = RegReadBool(RegKeySettings, QStringLiteral("LogCalendarSync"), true);
    const bool detailed = RegReadBool(RegKeySettings, QStringLiteral("LogDetailed"), false);
    // The log is the process run's, shared with the databases of other threads: it is set up
    // and shrunk in one step, while none of them writes to it.
    FZUVGoogleCalendarSync->LogManager().SetUp([&](TLogManager &log) {
        log.SetLogEnabled(enabled);
        log.SetLogDetail(detailed ? 1 : 0);
        // The name is emptied first, so that with logging switched off no file name remains set.
        log.SetLogFileName(QString());
        if (enabled) {
            const QString fileName = JoinPath(GetLogsFolder(true), KCalendarLogFileName);
            log.SetLogFileName(fileName);
            try {
                ShrinkLogFile(fileName, kCalendarLogLimit);
            } catch (...) {
                // A log that cannot be shrunk now is shrunk another time.
            }
        }
    });
    // Comes after the log set-up because pushing the keys already writes a log entry.
    Clear();
}

TCalendarSyncManager::~TCalendarSyncManager() = default;

// Serves as the first initialisation and also as DisconnectCalendar. FSyncReminders, the user pair
// and the offset are outside it, so the constructor sets what it needs of these itself.
void TCalendarSyncManager::Clear()
{
    FCountCalendarReceived = 0;
    FCountCalendarNew = 0;
    FCountCalendarUpdated = 0;
    FCountCalendarDeleted = 0;
    FCountZUVModified = 0;
    FCountZUVNew = 0;
    FCountZUVUpdated = 0;
    FCountZUVRemovedFilter = 0;
    FCountZUVDeleted = 0;
    FLastSyncDateTime = 0;
    FZUVLastSyncTimeStamp = 0;
    FCalendarWinsConflict = false;
    FCalendarID.clear();
    FCalendarTimeZone.clear();
    FCalendarLastSyncToken.clear();
    *FCalendarSyncTaskFilter = TCalendarSyncTaskFilter();
    // An empty access token is what makes IsCalendarConnected, and with it IsSyncConfigured,
    // return false.
    FAccess_token.clear();
    FAuth_token.clear();
    FRefresh_token.clear();
    FAppKey.clear();
    FAppSecret.clear();
    // The user pair was not cleared, so a complete one is chosen again here.
    ChooseBuiltInAppKey();
    // Without this the client would keep the old tokens, and the next PullKeysFromClient, such as
    // the one in SaveToStream, would bring them back into the manager.
    PushKeysToClient();
}

// Forgets only how far the last synchronisation came. Unlike Clear it keeps the calendar, the
// filter, the counters and the tokens, so the connection stays usable.
void TCalendarSyncManager::ResetSync()
{
    FLastSyncDateTime = 0;
    FZUVLastSyncTimeStamp = 0;
    FCalendarLastSyncToken.clear();
}

void TCalendarSyncManager::ConnectToCalendar()
{
    FZUVGoogleCalendarSync->ConnectToGoogle();
    // Connecting works on the client's own fields. Until they are copied back, IsCalendarConnected
    // and the token getters answer from the old values.
    PullKeysFromClient();
}

// With aTestTokensFirst, tokens that fail the test lead to a new connection before the list is
// fetched. Without it the list is requested straight away with the tokens the client has.
QList<TZUVGCalendar> TCalendarSyncManager::GetCalendars(bool aTestTokensFirst)
{
    try {
        if (aTestTokensFirst && !FZUVGoogleCalendarSync->TestTokens())
            ConnectToCalendar();
        return FZUVGoogleCalendarSync->GetCalendars();
    } catch (const Exception &e) {
        // The failure is recognised by the start of its message text, so a change to that wording
        // in the client must be repeated here.
        if (e.Message().startsWith(QStringLiteral("Cannot open URL"), Qt::CaseInsensitive))
            throw TExZUVGoogleCalendar(QStringLiteral("No Internet Connection"), QString(), QString(), -2);
        // Other failures go on to the caller with their original type.
        throw;
    }
}

QString TCalendarSyncManager::CreateCalendar(const QString &aSummary, const QString &aTimeZone)
{
    TZUVGCalendar calendar;
    calendar.Summary = aSummary;
    calendar.TimeZone = aTimeZone;
    // The ID is not set on this side; AddCalendar fills it into the object passed, and that is the
    // value returned.
    FZUVGoogleCalendarSync->AddCalendar(calendar);
    return calendar.ID;
}

bool TCalendarSyncManager::DoesCalendarHaveNonDeletedEvents(const QString &aCalID)
{
    // Needed only as an argument; what the call puts into it is dropped, and FCalendarTimeZone is
    // not touched.
    QString timeZone;
    return FZUVGoogleCalendarSync->GetCalendarModifiedEvents(aCalID, timeZone, true);
}

// Changes only the manager's copies, so a PushKeysToClient has to follow before the client uses
// the new pair.
void TCalendarSyncManager::ChooseBuiltInAppKey()
{
    // A lone half is ignored, since a client ID only works with the secret issued for it.
    if (!FUserAppKey.isEmpty() && !FUserAppSecret.isEmpty()) {
        FAppKey = FUserAppKey;
        FAppSecret = FUserAppSecret;
        return;
    }
    const auto pair = BuiltInCalendarAppKeyForOffset(FCurrentTimeZone);
    FAppKey = pair.first;
    FAppSecret = pair.second;
}

bool TCalendarSyncManager::IsAppKeyDeprecated(const QString &aKey)
{
    if (aKey.isEmpty())
        return false;
    // Matches the upper-case list, which makes the comparison independent of letter case.
    const QString upper = aKey.toUpper();
    for (const QString &prefix : FDeprecatedAppKeys.Strings()) {
        if (upper.startsWith(prefix)) {
            // Names the matching prefix in the log rather than the full key.
            Log(QStringLiteral("AppKey deprecated and replaced: ") + prefix);
            return true;
        }
    }
    return false;
}

// Settles which pair is valid once the stored one has been read. The order is: a discarded user
// pair, then a complete user pair, then the stored pair. A stored pair that is not retired stays,
// even if the present time zone would choose another.
void TCalendarSyncManager::CheckAppKeyAfterLoad()
{
    const QString reset = QStringLiteral("reset");
    // Must come before the test for a complete pair, because the word "reset" is itself a
    // non-empty text and would be taken for a key. One half with exactly this lower-case word is
    // enough to drop both.
    if (FUserAppKey == reset || FUserAppSecret == reset || IsAppKeyDeprecated(FUserAppKey)) {
        FUserAppKey.clear();
        FUserAppSecret.clear();
        // With the user halves now empty this can only yield the built-in pair, which replaces the
        // one just loaded.
        ChooseBuiltInAppKey();
    } else if (!FUserAppKey.isEmpty() && !FUserAppSecret.isEmpty()) {
        FAppKey = FUserAppKey;
        FAppSecret = FUserAppSecret;
    } else if (IsAppKeyDeprecated(FAppKey)) {
        ChooseBuiltInAppKey();
    }
}

// Call this after each change to the manager's pair or tokens; the client works from its own
// fields.
void TCalendarSyncManager::PushKeysToClient()
{
    TCalendarSyncClient &client = *FZUVGoogleCalendarSync;
    client.AppKey = FAppKey;
    client.AppSecret = FAppSecret;
    client.Token_Access = FAccess_token;
    client.Token_Auth = FAuth_token;
    client.Token_Refresh = FRefresh_token;
    // Every settings reset hands the key over again; the log tells only a new one.
    client.LogManager().AddLogOnChange(QStringLiteral("AppKey assigned"), FAppKey,
                                       QStringLiteral("AppKey assigned to helper: ") + ShortKey(FAppKey));
}

// Overwrites the manager's copies, so a change made there and not yet pushed is lost. That
// includes a save, which starts with this call.
void TCalendarSyncManager::PullKeysFromClient()
{
    const TCalendarSyncClient &client = *FZUVGoogleCalendarSync;
    FAppKey = client.AppKey;
    FAppSecret = client.AppSecret;
    FAccess_token = client.Token_Access;
    FAuth_token = client.Token_Auth;
    FRefresh_token = client.Token_Refresh;
    Log(QStringLiteral("AppKey read from helper: ") + ShortKey(FAppKey));
}

void TCalendarSyncManager::SaveToStream(QIODevice &aStream, qint32 aStreamVersion)
{
    PullKeysFromClient();
    const TCalendarSyncTaskFilter &f = *FCalendarSyncTaskFilter;
    // The version leads the block because LoadFromStream decides by it what follows. The order and
    // types of the writes below must stay the same as the reads there.
    WriteInt32(aStream, aStreamVersion);
    WriteGUID(aStream, f.ParentTask);
    WriteBool(aStream, f.IncludeTasksWithoutTime);
    WriteBool(aStream, f.IncludeTasksIfOneDateOnly);
    WriteBool(aStream, f.IncludeInheritedDates);
    WriteBool(aStream, f.IncludeCompletedAndHidden);
    WriteBool(aStream, f.IncludeIfOpenSubtasksDependencySubtasksInOrder);
    WriteBool(aStream, f.AlwaysIncludeTasksWithReminders);
    WriteInt32(aStream, f.FilterByFlagID);
    WriteBool(aStream, f.FilterByStar);
    WriteInt32(aStream, f.FilterByContextID);
    WriteStreamString(aStream, f.FilterByTextTag);
    WriteDouble(aStream, f.DefaultDuration);
    WriteDouble(aStream, FLastSyncDateTime);
    WriteInt64(aStream, FZUVLastSyncTimeStamp);
    WriteStreamString(aStream, FCalendarID);
    WriteStreamString(aStream, FCalendarLastSyncToken);
    WriteStreamString(aStream, FAccess_token);
    WriteStreamString(aStream, FAuth_token);
    WriteStreamString(aStream, FRefresh_token);
    WriteStreamString(aStream, FAppKey);
    WriteStreamString(aStream, FAppSecret);
    // A version 1 block ends after the client secret. These two values are left out of it, and a
    // reader then keeps the ones it has.
    if (aStreamVersion >= 2) {
        WriteStreamString(aStream, FCalendarTimeZone);
        WriteBool(aStream, FCalendarWinsConflict);
    }
}

void TCalendarSyncManager::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    // Checked before anything else is read, as the layout of a newer block is not known here.
    if (version > CalendarSyncManagerStreamVersion)
        throw Exception(QStringLiteral("Stream version mismatch: TCalendarSyncManager"));
    // Read whole first, so that a cut-off block leaves the settings as they were.
    TCalendarSyncTaskFilter f = *FCalendarSyncTaskFilter;
    f.ParentTask = ReadGUID(aStream);
    f.IncludeTasksWithoutTime = ReadBool(aStream);
    f.IncludeTasksIfOneDateOnly = ReadBool(aStream);
    f.IncludeInheritedDates = ReadBool(aStream);
    f.IncludeCompletedAndHidden = ReadBool(aStream);
    f.IncludeIfOpenSubtasksDependencySubtasksInOrder = ReadBool(aStream);
    f.AlwaysIncludeTasksWithReminders = ReadBool(aStream);
    f.FilterByFlagID = ReadInt32(aStream);
    f.FilterByStar = ReadBool(aStream);
    f.FilterByContextID = ReadInt32(aStream);
    f.FilterByTextTag = ReadStreamString(aStream);
    f.DefaultDuration = ReadDouble(aStream);
    const TDateTime lastSync = ReadDouble(aStream);
    const qint64 stamp = ReadInt64(aStream);
    const QString calendarID = ReadStreamString(aStream);
    const QString syncToken = ReadStreamString(aStream);
    const QString access = ReadStreamString(aStream);
    const QString auth = ReadStreamString(aStream);
    const QString refresh = ReadStreamString(aStream);
    const QString appKey = ReadStreamString(aStream);
    const QString appSecret = ReadStreamString(aStream);
    // The present values stand in for what a version 1 block lacks.
    QString timeZone = FCalendarTimeZone;
    bool calendarWins = FCalendarWinsConflict;
    if (version >= 2) {
        timeZone = ReadStreamString(aStream);
        calendarWins = ReadBool(aStream);
    }

    *FCalendarSyncTaskFilter = f;
    // From here on nothing more is read, so the new settings are taken over together.
    FLastSyncDateTime = lastSync;
    FZUVLastSyncTimeStamp = stamp;
    FCalendarID = calendarID;
    FCalendarLastSyncToken = syncToken;
    FAccess_token = access;
    FAuth_token = auth;
    FRefresh_token = refresh;
    FAppKey = appKey;
    FAppSecret = appSecret;
    FCalendarTimeZone = timeZone;
    FCalendarWinsConflict = calendarWins;

    // Needs the loaded pair in FAppKey and FAppSecret, and must run before the push so that the
    // client receives the pair finally chosen instead of a retired one.
    CheckAppKeyAfterLoad();
    PushKeysToClient();
    // Tested after CheckAppKeyAfterLoad, which has emptied a user key that was reset or retired.
    if (!FUserAppKey.isEmpty())
        Log(QStringLiteral(" ! CUSTOM AppKey used."));
}
