/*
 * Tests the calendar synchronisation settings: which application key pair applies, how the state
 * is saved to and loaded from a versioned binary block, and how tokens pass between the manager
 * and its client. Further tests cover the choice of callback port, the log file and the time-zone
 * offset. Blocks are built by hand in the expected layout and compared byte for byte. A fake
 * client supplied through a global factory answers the requests, and the factory must be set
 * before the manager is made. Factory, stored settings and environment are shared by the whole
 * process, so what a test changes there can reach later ones.
 */
#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"
#include "syncsettings/CalendarSyncManager.h"
#include "SyncTestBytes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
// A client that answers from the test instead of the network.
class TFakeCalendarClient : public TCalendarSyncClient
{
public:
    // Writes the new token on the client only, so a test can see whether the manager reads it
    // back.
    void ConnectToGoogle() override
    {
        ++Connects;
        Token_Access = QStringLiteral("fresh-access");
    }
    bool TestTokens() override { return TokensValid; }
    // Fails with a plain Exception carrying the text set by the test, which leaves any translation
    // to the manager.
    QList<TZUVGCalendar> GetCalendars() override
    {
        if (!Failure.isEmpty())
            throw Exception(Failure);
        TZUVGCalendar c;
        c.ID = QStringLiteral("cal1");
        return {c};
    }
    // The new ID goes back through the argument: "Tasks" becomes "Tasks-id", which the manager
    // must return.
    void AddCalendar(TZUVGCalendar &aCalendar) override { aCalendar.ID = aCalendar.Summary + QStringLiteral("-id"); }
    bool GetCalendarModifiedEvents(const QString &aCalendarID, QString &aTimeZone, bool bFirstNotDeleted) override
    {
        aTimeZone = QStringLiteral("UTC");
        // True only if the flag is passed as well, so a manager that forgets to ask for events
        // that are not deleted fails the test.
        return aCalendarID == QStringLiteral("busy") && bFirstNotDeleted;
    }

    // Static, because the manager makes the client itself through the factory; the count can thus
    // be reset before a client exists.
    static inline int Connects = 0;
    bool TokensValid = true;
    QString Failure;
};

// Installs the fake client for the scope.
class TFakeClientScope
{
public:
    TFakeClientScope()
    {
        TFakeCalendarClient::Connects = 0;
        SetCalendarSyncClientFactory([] { return std::make_unique<TFakeCalendarClient>(); });
    }
    // Removing the factory brings back the state without a client that another test depends on.
    ~TFakeClientScope() { SetCalendarSyncClientFactory(nullptr); }
};

// Saving is not read-only: it first copies the client's current tokens into the manager.
QByteArray SaveBlock(TCalendarSyncManager &aManager, qint32 aVersion)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aManager.SaveToStream(buffer, aVersion);
    return buffer.data();
}

// Matches part of a line, so whatever else the log puts around the text does not matter.
bool LogHas(TCalendarSyncManager &aManager, const QString &aText)
{
    for (const QString &line : aManager.ZUVGoogleCalendarSync().LogManager().LogStrs())
        if (line.contains(aText))
            return true;
    return false;
}

// A block of version 1 or 2 with the given client ID.
QByteArray Block(qint32 aVersion, const QString &aAppKey, const QString &aAppSecret)
{
    // The order of the fields is the stored layout, so a change to the format must be made here as
    // well. Among the values the tests look for are flag filter 3, text tag "tag" and time stamp
    // 77.
    TBytes b;
    b.I32(aVersion).Append(QByteArray(16, '\0'));
    b.B(1).B(0).B(1).B(0).B(1).B(1).I32(3).B(1).I32(4).S("tag").D(0.5).D(45000).I64(77);
    b.S("calendar").S("synctoken").S("access").S("auth").S("refresh").S(aAppKey).S(aAppSecret);
    // Version 2 only adds two fields at the end, the calendar's time zone and the conflict rule.
    // Everything before them is laid out as in version 1.
    if (aVersion >= 2)
        b.S("Europe/Kyiv").B(1);
    return b.Data();
}

QString PairKey(qint32 aOffset)
{
    return BuiltInCalendarAppKeyForOffset(aOffset).first;
}
} // namespace

TEST(CalendarSyncManager, BuiltInPairByTimeZone)
{
    // Offsets 0, -5 and 2 each stand for one of the three built-in pairs; the table below expects
    // one of these keys for every offset it lists.
    const QString a = PairKey(0);
    const QString b = PairKey(-5);
    const QString c = PairKey(2);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    // The mapping is not symmetrical around zero: 3 gives the key of -5, while -3 gives the key of
    // 2.
    const struct
    {
        int offset;
        QString key;
    } cases[] = {{-1, a}, {1, a},  {2, c},  {3, b},  {-3, c}, {-4, b}, {10, c}, {-8, b},
                 {9, b},  {-9, c}, {6, b},  {5, c},  {4, c},  {-2, c}, {14, c}, {-12, c}};
    for (const auto &t : cases)
        EXPECT_EQ(PairKey(t.offset), t.key) << t.offset;

    const QRegularExpression clientID(QStringLiteral("^\\d{12}-[a-z0-9]{32}\\.apps\\.googleusercontent\\.com$"));
    const QRegularExpression secret(QStringLiteral("^[A-Za-z0-9_]{24}$"));
    for (int offset : {0, -5, 2}) {
        const auto pair = BuiltInCalendarAppKeyForOffset(offset);
        // 12 digits, a hyphen, 32 characters and the 27 of the domain ending make 72.
        EXPECT_EQ(pair.first.size(), 72);
        EXPECT_TRUE(clientID.match(pair.first).hasMatch()) << pair.first.toStdString();
        EXPECT_TRUE(secret.match(pair.second).hasMatch()) << pair.second.toStdString();
    }

    TCalendarSyncManager m(nullptr);
    EXPECT_EQ(m.DeprecatedAppKeys().Count(), 7);
    // Retired keys are kept as upper-case beginnings of client IDs, 17 to 19 characters long, not
    // as whole IDs of 72.
    for (const QString &prefix : m.DeprecatedAppKeys().Strings()) {
        EXPECT_TRUE(prefix.size() >= 17 && prefix.size() <= 19) << prefix.toStdString();
        EXPECT_EQ(prefix, prefix.toUpper());
    }
    m.SetCurrentTimeZoneCode(3);
    // Clear chooses the key pair again, here for offset 3, and must pass it on to the client too.
    m.Clear();
    EXPECT_EQ(m.AppKey(), b);
    EXPECT_EQ(m.ZUVGoogleCalendarSync().AppKey, b);
    m.SetUserAppKey(QStringLiteral("mine")); // a key without secret does not count
    m.Clear();
    EXPECT_EQ(m.AppKey(), b);
    m.SetUserAppSecret(QStringLiteral("s"));
    // With both halves present the user's pair now goes ahead of the built-in one.
    m.Clear();
    EXPECT_EQ(m.AppKey(), QStringLiteral("mine"));
    EXPECT_EQ(m.AppSecret(), QStringLiteral("s"));
}

TEST(CalendarSyncManager, NewAndClearedState)
{
    TCalendarSyncManager m(nullptr);
    EXPECT_TRUE(m.SyncReminders());
    EXPECT_FALSE(m.IsCalendarConnected());
    EXPECT_FALSE(m.IsSyncConfigured());
    EXPECT_FALSE(m.SyncInProgress());
    EXPECT_EQ(m.CurrentTimeZoneCode(), CurrentTimeZoneOffsetHours());
    EXPECT_TRUE(m.CalendarSyncTaskFilter().IsEqual(TCalendarSyncTaskFilter()));
    EXPECT_EQ(m.CalendarSyncTaskFilter().FilterByFlagID, -10);
    EXPECT_EQ(m.CalendarSyncTaskFilter().PastDateAgeDays, 30);

    // The loaded block fills in the calendar, the tokens and the last synchronisation, and turns
    // the conflict rule on, so the resets below have something to undo.
    m.LoadFromStream(*ReadBuffer(Block(2, QStringLiteral("k"), QStringLiteral("s"))));
    EXPECT_TRUE(m.IsSyncConfigured());
    m.SetSyncReminders(false);
    m.SetCountZUVNew(4);
    // Forgets how far synchronisation has come but keeps the chosen calendar.
    m.ResetSync();
    EXPECT_EQ(m.LastSyncDateTime(), 0);
    EXPECT_EQ(m.ZUVLastSyncTimeStamp(), 0);
    EXPECT_TRUE(m.CalendarLastSyncToken().isEmpty());
    EXPECT_EQ(m.CalendarID(), QStringLiteral("calendar"));
    // Goes further than the reset: the calendar, the counters, the conflict rule and the filter
    // all return to their starting state.
    m.DisconnectCalendar();
    EXPECT_FALSE(m.IsCalendarConnected());
    EXPECT_TRUE(m.CalendarID().isEmpty());
    EXPECT_EQ(m.CountZUVNew(), 0);
    EXPECT_FALSE(m.SyncReminders()); // kept by Clear
    EXPECT_FALSE(m.CalendarWinsConflict());
    EXPECT_TRUE(m.CalendarSyncTaskFilter().IsEqual(TCalendarSyncTaskFilter()));
}

TEST(CalendarSyncManager, FilterEquality)
{
    TCalendarSyncTaskFilter a;
    TCalendarSyncTaskFilter b;
    EXPECT_TRUE(a.IsEqual(b));
    b.ParentTask.D4[7] = 1; // still null: the first 8 bytes are zero
    EXPECT_TRUE(a.IsEqual(b));
    b.ParentTask.D1 = 5;
    EXPECT_FALSE(a.IsEqual(b));
    // Copying one side over the other makes them equal again, so each check below turns on a
    // single field.
    b = a;
    b.FilterByTextTag = QStringLiteral("Tag");
    // The tags differ in case only, which must count as a different filter.
    a.FilterByTextTag = QStringLiteral("tag");
    EXPECT_FALSE(a.IsEqual(b));
    b = a;
    b.DefaultDuration = 0.25;
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(CalendarSyncManager, BlockVersions)
{
    TCalendarSyncManager m(nullptr);
    // The added letter makes a key that is neither built in nor retired, so loading has no reason
    // to replace it.
    const QString key = PairKey(0) + QStringLiteral("x");
    m.LoadFromStream(*ReadBuffer(Block(2, key, QStringLiteral("secret"))));
    EXPECT_EQ(m.CalendarID(), QStringLiteral("calendar"));
    EXPECT_EQ(m.CalendarTimeZone(), QStringLiteral("Europe/Kyiv"));
    EXPECT_TRUE(m.CalendarWinsConflict());
    EXPECT_EQ(m.CalendarSyncTaskFilter().FilterByFlagID, 3);
    EXPECT_EQ(m.CalendarSyncTaskFilter().FilterByTextTag, QStringLiteral("tag"));
    EXPECT_EQ(m.ZUVLastSyncTimeStamp(), 77);
    EXPECT_EQ(m.AccessToken(), QStringLiteral("access"));
    EXPECT_EQ(m.ZUVGoogleCalendarSync().Token_Refresh, QStringLiteral("refresh"));
    EXPECT_EQ(m.ZUVGoogleCalendarSync().AppKey, key); // a stored client that is not retired stays
    // A loaded block must be saved again byte for byte, which covers every field, including those
    // not checked one by one.
    EXPECT_EQ(SaveBlock(m, 2), Block(2, key, QStringLiteral("secret")));

    // Version 1 leaves the calendar's time zone and the conflict rule alone.
    m.SetCalendarTimeZone(QStringLiteral("keep"));
    // Both values differ from those in the version 2 block, so an old block that touched them
    // would show.
    m.SetCalendarWinsConflict(false);
    m.LoadFromStream(*ReadBuffer(Block(1, key, QStringLiteral("secret"))));
    EXPECT_EQ(m.CalendarTimeZone(), QStringLiteral("keep"));
    EXPECT_FALSE(m.CalendarWinsConflict());
    // The older layout can still be written; the two later fields are then left out.
    EXPECT_EQ(SaveBlock(m, 1), Block(1, key, QStringLiteral("secret")));

    // A newer or a cut-off block changes nothing.
    m.SetCalendarID(QStringLiteral("before"));
    QByteArray newer = Block(2, key, QStringLiteral("secret"));
    // The first byte belongs to the version number, so the block now claims a version above 2.
    newer[0] = 3;
    try {
        m.LoadFromStream(*ReadBuffer(newer));
        FAIL() << "newer block accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream version mismatch: TCalendarSyncManager"));
    }
    const QByteArray full = Block(2, QStringLiteral("other"), QStringLiteral("o"));
    // The cut falls in the two fields at the very end, after the calendar ID and the key have been
    // read. Their old values must still stand, so loading may store nothing until the whole block
    // is read.
    EXPECT_THROW(m.LoadFromStream(*ReadBuffer(full.left(full.size() - 3))), EReadError);
    EXPECT_EQ(m.CalendarID(), QStringLiteral("before"));
    EXPECT_EQ(m.AppKey(), key);
}

TEST(CalendarSyncManager, SavingTakesTheClientsCurrentTokens)
{
    TCalendarSyncManager m(nullptr);
    // Set on the client, as a token renewal would do, and not on the manager.
    m.ZUVGoogleCalendarSync().Token_Access = QStringLiteral("new-access");
    m.ZUVGoogleCalendarSync().Token_Refresh = QStringLiteral("new-refresh");
    const QByteArray block = SaveBlock(m, 2);
    // The save has also refreshed the manager's own copy.
    EXPECT_EQ(m.AccessToken(), QStringLiteral("new-access"));
    TCalendarSyncManager r(nullptr);
    r.LoadFromStream(*ReadBuffer(block));
    EXPECT_EQ(r.RefreshToken(), QStringLiteral("new-refresh"));
    EXPECT_TRUE(r.IsCalendarConnected());
}

TEST(CalendarSyncManager, RetiredAndUserClientsAfterLoading)
{
    TCalendarSyncManager m(nullptr);
    m.SetCurrentTimeZoneCode(-5);
    const QString retired = m.DeprecatedAppKeys()[2];
    // The stored ID is a retired beginning in lower case with more text after it, so recognising
    // it takes a prefix match that ignores case.
    m.LoadFromStream(*ReadBuffer(Block(2, retired.toLower() + QStringLiteral("rest.apps"), QStringLiteral("s"))));
    EXPECT_EQ(m.AppKey(), PairKey(-5));
    EXPECT_EQ(m.ZUVGoogleCalendarSync().AppKey, PairKey(-5));
    // The log line names the listed beginning, not the whole stored ID.
    EXPECT_TRUE(LogHas(m, QStringLiteral("AppKey deprecated and replaced: ") + retired));
    EXPECT_FALSE(m.IsAppKeyDeprecated(QString()));

    // The user's own pair wins over the stored one.
    m.SetUserAppKey(QStringLiteral("user-key"));
    m.SetUserAppSecret(QStringLiteral("user-secret"));
    m.LoadFromStream(*ReadBuffer(Block(2, QStringLiteral("stored"), QStringLiteral("s"))));
    EXPECT_EQ(m.AppKey(), QStringLiteral("user-key"));
    EXPECT_EQ(m.AppSecret(), QStringLiteral("user-secret"));
    EXPECT_TRUE(LogHas(m, QStringLiteral(" ! CUSTOM AppKey used.")));

    // "reset" in either value drops the user's pair.
    for (const auto &pair : {std::pair<QString, QString>{"reset", "x"}, {"x", "reset"}, {retired, "x"}}) {
        m.SetUserAppKey(pair.first);
        m.SetUserAppSecret(pair.second);
        m.LoadFromStream(*ReadBuffer(Block(2, QStringLiteral("stored"), QStringLiteral("s"))));
        EXPECT_TRUE(m.UserAppKey().isEmpty());
        EXPECT_TRUE(m.UserAppSecret().isEmpty());
        // The stored client is not used either; the result is the built-in pair for offset -5.
        EXPECT_EQ(m.AppKey(), PairKey(-5));
    }
    // "Reset" in another case is a key like any other.
    m.SetUserAppKey(QStringLiteral("Reset"));
    m.SetUserAppSecret(QStringLiteral("s2"));
    m.LoadFromStream(*ReadBuffer(Block(2, QStringLiteral("stored"), QStringLiteral("s"))));
    EXPECT_EQ(m.AppKey(), QStringLiteral("Reset"));
}

TEST(CalendarSyncManager, GoogleIni)
{
    const QString dir = zuvtest::NewTempDir();
    TCalendarSyncManager m(nullptr);
    ReadGoogleIniTokens(dir, m); // no file: nothing
    EXPECT_TRUE(m.UserAppKey().isEmpty());

    // One file covers several rules: a key in another section is ignored, key names match in any
    // case, blanks around a value are trimmed, and of two AppKey lines the first counts.
    zuvtest::WriteFile(dir + QStringLiteral("/google.ini"),
                       "; the user's own client\r\n[other]\r\nAppKey=wrong\r\n[Tokens]\r\n"
                       "  appkey =  my-key.apps  \r\nAppSecret=   \r\nAppKey=second\r\n");
    ReadGoogleIniTokens(dir, m);
    EXPECT_EQ(m.UserAppKey(), QStringLiteral("my-key.apps"));
    EXPECT_TRUE(m.UserAppSecret().isEmpty()); // blank: ignored

    // Neither value is cleared by a later read: the second file has no AppKey, so the earlier key
    // must remain, while its AppSecret replaces this one.
    m.SetUserAppSecret(QStringLiteral("kept"));
    zuvtest::WriteFile(dir + QStringLiteral("/google.ini"), "[tokens]\nAppSecret=reset\n");
    ReadGoogleIniTokens(dir, m);
    EXPECT_EQ(m.UserAppKey(), QStringLiteral("my-key.apps"));
    // Reading the file stores the word as it stands; the loading below acts on it and drops the
    // pair.
    EXPECT_EQ(m.UserAppSecret(), QStringLiteral("reset"));
    m.LoadFromStream(*ReadBuffer(Block(2, QStringLiteral("stored"), QStringLiteral("s"))));
    EXPECT_TRUE(m.UserAppKey().isEmpty());
}

TEST(CalendarSyncManager, CallbackPorts)
{
    // Two ranges form a ring, 56691 to 56695 and 57874 to 57885. The end of the first leads to the
    // second, and the end of the second back to the first. A port below the ring enters at 56691,
    // and one above it just goes up by one.
    const struct
    {
        int port;
        int next;
    } cases[] = {{80, 56691},    {56690, 56691}, {56691, 56692}, {56695, 57874},
                 {57874, 57875}, {57885, 56691}, {57886, 57887}, {60000, 60001}};
    for (const auto &c : cases)
        EXPECT_EQ(NextGoogleCalSyncPort(c.port), c.next) << c.port;

    EXPECT_EQ(GoogleCalSyncPortFromSettings(), 56691);
    // Starts at the last port of the first range, so the first change must jump to 57874.
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), 56695);
    QList<int> tried;
    EXPECT_EQ(FindGoogleCalSyncPort([&](qint32 p) {
                  tried << p;
                  return p == 57874;
              }),
              57874);
    EXPECT_EQ(tried, (QList<int>{56695, 57874}));
    // The port that worked is remembered, so the next search starts from it.
    EXPECT_EQ(GoogleCalSyncPortFromSettings(), 57874);

    tried.clear();
    EXPECT_EQ(FindGoogleCalSyncPort([&](qint32 p) {
                  tried << p;
                  return false;
              }),
              0);
    // The ring has 5 + 12 = 17 ports, so 16 attempts end before any port comes round again.
    EXPECT_EQ(tried.size(), 16); // the first port and 15 changes
    EXPECT_EQ(tried[12], 56691); // 57874..57885, then back to the start
    // A failed search returns 0 and leaves the remembered port as it was.
    EXPECT_EQ(GoogleCalSyncPortFromSettings(), 57874);
}

TEST(CalendarSyncManager, ClientRequests)
{
    // Must come before the manager, which gets its client from the factory.
    TFakeClientScope scope;
    TCalendarSyncManager m(nullptr);
    // The cast holds because the scope's factory makes this very type.
    auto &client = static_cast<TFakeCalendarClient &>(m.ZUVGoogleCalendarSync());
    EXPECT_EQ(m.GetCalendars(true).size(), 1);
    EXPECT_EQ(TFakeCalendarClient::Connects, 0);
    // With the tokens refused, the request has to connect once before it asks for the calendars.
    client.TokensValid = false;
    m.GetCalendars(true);
    EXPECT_EQ(TFakeCalendarClient::Connects, 1);
    EXPECT_EQ(m.AccessToken(), QStringLiteral("fresh-access")); // read back from the client
    EXPECT_TRUE(m.IsCalendarConnected());

    // A connection failure must be turned into the calendar error with its own message and code
    // -2.
    client.Failure = QStringLiteral("cannot open url https://x: host not found");
    try {
        m.GetCalendars(false);
        FAIL();
    } catch (const TExZUVGoogleCalendar &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No Internet Connection"));
        EXPECT_EQ(e.ErrorCode, -2);
    }
    client.Failure = QStringLiteral("Quota exceeded");
    try {
        m.GetCalendars(false);
        FAIL();
    } catch (const TExZUVGoogleCalendar &) {
        // This handler stands before the general one to tell a translated error from the plain one
        // expected here. An unrelated failure has to pass through with its text unchanged.
        FAIL() << "translated an unrelated failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Quota exceeded"));
    }
    EXPECT_EQ(m.CreateCalendar(QStringLiteral("Tasks"), QStringLiteral("UTC")), QStringLiteral("Tasks-id"));
    EXPECT_TRUE(m.DoesCalendarHaveNonDeletedEvents(QStringLiteral("busy")));
    EXPECT_FALSE(m.DoesCalendarHaveNonDeletedEvents(QStringLiteral("free")));

    m.SetExternalBrowser(false);
    EXPECT_FALSE(client.ExternalBrowser);
}

TEST(CalendarSyncManager, WithoutAClientRequestsFailCleanly)
{
    // No factory is installed here, so requests must raise the calendar error type, which callers
    // already handle, instead of using a client that is not there.
    TCalendarSyncManager m(nullptr);
    EXPECT_THROW(m.GetCalendars(true), TExZUVGoogleCalendar);
    EXPECT_THROW(m.CreateCalendar(QStringLiteral("x"), QString()), TExZUVGoogleCalendar);
    EXPECT_FALSE(m.IsCalendarConnected());
}

TEST(CalendarSyncManager, CalendarLog)
{
    const QString fileName = GetLogsFolder(true) + QStringLiteral("/zuv_log_sync_calendar.txt");
    {
        // A log past its limit loses its older half when the settings are made.
        QByteArray big;
        // Builds a log of just over 1,100,000 bytes from numbered lines; dropping the older half
        // brings it well below the 1,000,000 checked later.
        for (int i = 0; big.size() < 1100000; ++i)
            big += QByteArray("old line ") + QByteArray::number(i) + "\r\n";
        zuvtest::WriteFile(fileName, big);
        TCalendarSyncManager m(nullptr);
        EXPECT_EQ(m.ZUVGoogleCalendarSync().LogManager().LogFileName(), fileName);
        EXPECT_TRUE(m.ZUVGoogleCalendarSync().LogManager().LogEnabled());
        EXPECT_LT(QFileInfo(fileName).size(), 1000000);
        EXPECT_TRUE(m.ZUVGoogleCalendarSync().ExternalBrowser);
    }
    // Written before the second manager is made, since that is when the log and browser settings
    // are picked up.
    TRegistryManager settings(RegKeySettings);
    settings.Write(QStringLiteral("LogCalendarSync"), false);
    settings.Write(QStringLiteral("GoogleCalExternalBrowser"), false);
    TCalendarSyncManager m(nullptr);
    EXPECT_FALSE(m.ZUVGoogleCalendarSync().LogManager().LogEnabled());
    // With logging switched off no file name is assigned at all.
    EXPECT_TRUE(m.ZUVGoogleCalendarSync().LogManager().LogFileName().isEmpty());
    EXPECT_FALSE(m.ExternalBrowser());
}

TEST(CalendarSyncManager, TimeZoneOffsetTruncatesTowardZero)
{
    // Without zone data the offsets could not be worked out, so the test is skipped rather than
    // failed.
    if (!QTimeZone("Asia/Kolkata").isValid() || !QTimeZone("America/St_Johns").isValid())
        GTEST_SKIP() << "no time-zone data";
    const QByteArray saved = qgetenv("TZ");
    // Kept apart from the value because an unset variable and an empty one read the same; the test
    // must leave the environment as it found it.
    const bool had = qEnvironmentVariableIsSet("TZ");
    // India's offset of +5:30 becomes 5 and Newfoundland's -3:30 becomes -3, where rounding down
    // would give -4. The values are standard-time offsets: Kyiv is 2, not the 3 of summer.
    const struct
    {
        const char *zone;
        int hours;
    } cases[] = {{"Asia/Kolkata", 5}, {"America/St_Johns", -3}, {"Europe/Kyiv", 2}, {"UTC", 0}};
    for (const auto &c : cases) {
        // The zone changes between calls, so the offset has to be worked out anew each time.
        qputenv("TZ", c.zone);
        EXPECT_EQ(CurrentTimeZoneOffsetHours(), c.hours) << c.zone;
    }
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
}
