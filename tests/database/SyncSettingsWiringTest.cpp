/*
 * Checks that a task database creates its sync settings, ties them to itself and resets them in
 * Clear. Some values come from outside when the database is created: a debug flag from the
 * registry and the user's calendar client from google.ini in the database folder. Other tests
 * follow a profile to its task and Outlook categories to a context through the accessors of the
 * database. The last one creates several databases in a row and reads the log files they leave
 * behind.
 */
#include "database/TavoroDataBase.h"
#include "foundation/LogManager.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
// The folder is passed on unchanged; it becomes the AppPath of the sync manager and is where
// google.ini is looked for.
std::unique_ptr<TTavoroDataBase> NewDatabaseIn(const QString &aFolder)
{
    return std::make_unique<TTavoroDataBase>(aFolder);
}

// Splits at the line feed only, so a line may keep a trailing carriage return; callers should
// search within the lines and not compare them whole.
QStringList LinesWith(const QString &aText, const QString &aPart)
{
    QStringList lines;
    for (const QString &line : aText.split(QLatin1Char('\n')))
        if (line.contains(aPart))
            lines << line;
    return lines;
}
} // namespace

TEST(DatabaseSyncSettings, CreatedWithTheDatabase)
{
    const QString folder = zuvtest::NewTempDir();
    auto db = NewDatabaseIn(folder);
    EXPECT_EQ(db->ZUVSyncManager().SyncItems().Count(), 0);
    EXPECT_EQ(db->ZUVSyncManager().LocalZUVDatabase(), db.get());
    EXPECT_EQ(db->ZUVSyncManager().AppPath(), folder);
    EXPECT_EQ(db->ZUVCalendarSyncManager().ZUVDatabase(), db.get());
    EXPECT_EQ(db->OutlookSyncOptions().TavoroDataBase(), db.get());
    EXPECT_EQ(db->OutlookSyncOptions().PlacesCategoryPrefix(), QStringLiteral("Cntx:"));
    EXPECT_TRUE(db->WiFiServerSyncProfile().ClientID.isEmpty());
    EXPECT_FALSE(db->LogCSVFiles());
    EXPECT_TRUE(db->ZUVCalendarSyncManager().UserAppKey().isEmpty());

    TRegistryManager debug(RegKeyDebug);
    // The flag is written after db was made, so a second database is created in the same folder to
    // pick it up.
    debug.Write(QStringLiteral("LogSyncCSVFiles"), true);
    auto logging = NewDatabaseIn(folder);
    EXPECT_TRUE(logging->LogCSVFiles());
    EXPECT_TRUE(logging->ZUVSyncManager().LogCsvFiles());
}

TEST(DatabaseSyncSettings, GoogleIniGivesTheUsersOwnClient)
{
    const QString folder = zuvtest::NewTempDir();
    // The key has a space on either side to show that values are trimmed: the expected result is
    // user-key without them.
    zuvtest::WriteFile(folder + QStringLiteral("/google.ini"), "[tokens]\r\nAppKey= user-key \r\nAppSecret=user-secret\r\n");
    auto db = NewDatabaseIn(folder);
    TCalendarSyncManager &calendar = db->ZUVCalendarSyncManager();
    EXPECT_EQ(calendar.UserAppKey(), QStringLiteral("user-key"));
    EXPECT_EQ(calendar.UserAppSecret(), QStringLiteral("user-secret"));
    EXPECT_EQ(calendar.AppKey(), QStringLiteral("user-key")); // chosen by the Clear that ends creation
    // The user's client must survive a reset, and Clear has to hand it to the calendar helper
    // again, which the AppKey check on the helper shows.
    db->Clear(false);
    EXPECT_EQ(calendar.UserAppKey(), QStringLiteral("user-key"));
    EXPECT_EQ(calendar.ZUVGoogleCalendarSync().AppKey, QStringLiteral("user-key"));

    // Blank values are ignored.
    const QString blank = zuvtest::NewTempDir();
    zuvtest::WriteFile(blank + QStringLiteral("/google.ini"), "[tokens]\r\nAppKey=   \r\n");
    // Three spaces trim to nothing, so the key counts as not given. The temporary database lives
    // until the end of this statement, which keeps the returned references valid.
    EXPECT_TRUE(NewDatabaseIn(blank)->ZUVCalendarSyncManager().UserAppKey().isEmpty());
}

TEST(DatabaseSyncSettings, ClearResetsThem)
{
    auto db = NewDatabaseIn(zuvtest::NewTempDir());
    auto profile = std::make_unique<TZUVSyncItem>();
    db->ZUVSyncManager().SyncItems().Add(std::move(profile));
    db->OutlookSyncOptions().SetAutoSync(true);
    db->WiFiServerSyncProfile().ClientID = QStringLiteral("phone");
    db->WiFiServerSyncProfile().DisableWiFiSyncServer = true;
    db->ZUVCalendarSyncManager().SetCalendarID(QStringLiteral("cal"));
    db->ZUVCalendarSyncManager().SetSyncReminders(false);

    // Not everything changes: the profiles, AutoSync, ClientID and CalendarID are emptied or
    // switched off, while DisableWiFiSyncServer and SyncReminders read the same after Clear as
    // before it. The options must also still point back to the database.
    db->Clear(true);
    EXPECT_EQ(db->ZUVSyncManager().SyncItems().Count(), 0);
    EXPECT_FALSE(db->OutlookSyncOptions().AutoSync());
    EXPECT_EQ(db->OutlookSyncOptions().TavoroDataBase(), db.get());
    EXPECT_TRUE(db->WiFiServerSyncProfile().ClientID.isEmpty());
    EXPECT_TRUE(db->WiFiServerSyncProfile().DisableWiFiSyncServer);
    EXPECT_TRUE(db->ZUVCalendarSyncManager().CalendarID().isEmpty());
    EXPECT_FALSE(db->ZUVCalendarSyncManager().SyncReminders());
}

TEST(DatabaseSyncSettings, ProfilesAndOutlookOptionsReachTheTreeAndContexts)
{
    auto db = NewDatabaseIn(zuvtest::NewTempDir());
    TTaskNode *parent = db->TaskTreeRoot()->AddChild(QStringLiteral("Work"), -1);
    TTaskNode *branch = parent->AddChild(QStringLiteral("Shared branch"), -1);
    // The list takes ownership and returns a plain pointer, which is valid while the profile stays
    // in the list.
    TZUVSyncItem *profile = db->ZUVSyncManager().SyncItems().Add(std::make_unique<TZUVSyncItem>());
    profile->SetSyncRootGUIDstr(GUIDToStr(branch->GUID()));
    // The profile stores its root as GUID text. The caption is looked up from that, so the GUID
    // has to be set before this call.
    db->ZUVSyncManager().UpdateSyncRootCaption(profile);
    EXPECT_EQ(profile->SyncRootCaption(), QStringLiteral("Shared branch"));

    TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    home->SetReductionOutlookCategory(QStringLiteral("Private"));
    TOutlookSyncOptions &options = db->OutlookSyncOptions();
    options.LimitedPlacesMasterList().Add(QStringLiteral("Private"));
    // Picks the contexts whose category is in the master list. Home has the category Private,
    // which is listed, so one entry results, pairing the ID of Home with Private. Both sides must
    // be filled in before the call.
    options.FillPlacesLimitedCategories();
    ASSERT_EQ(options.PlacesLimitedCategories().size(), 1u);
    EXPECT_EQ(options.PlacesLimitedCategories()[0].PlaceID, home->ID());
    EXPECT_EQ(options.PlacesLimitedCategories()[0].Category, QStringLiteral("Private"));

    // Exchanging the options hands the old set to the caller.
    auto replacement = std::make_unique<TOutlookSyncOptions>();
    replacement->Assign(options);
    replacement->SetAutoSyncInterval(9);
    TOutlookSyncOptions *fresh = replacement.get();
    // The old object lives on in the returned pointer, so the reference taken earlier stays valid,
    // but it now names the old set and no longer the one in use.
    std::unique_ptr<TOutlookSyncOptions> old = db->SetOutlookSyncOptions(std::move(replacement));
    EXPECT_EQ(old.get(), &options);
    EXPECT_EQ(&db->OutlookSyncOptions(), fresh);
    EXPECT_EQ(db->OutlookSyncOptions().AutoSyncInterval(), 9);
    EXPECT_EQ(db->OutlookSyncOptions().TavoroDataBase(), db.get());
    // The accessor returns a reference, which needs an object behind it, so a null replacement is
    // refused with an exception.
    EXPECT_THROW(db->SetOutlookSyncOptions(nullptr), EArgumentError);
}

// A program that makes a database per file it reads (the converter's dialog does) writes each
// log's run once, when the process ends, not once per database; what the databases logged is
// all in it. Every database hands the calendar key to its helper on each reset, but the run
// tells the key only when it is new.
TEST(DatabaseSyncSettings, DatabasesOneAfterAnotherWriteOneRunOfEachLog)
{
    const QString folder = zuvtest::NewTempDir();
    for (int i = 0; i < 3; ++i) {
        // Each database is destroyed at the end of its pass, before the next one is created, while
        // the logs stay open across all three.
        auto db = NewDatabaseIn(folder);
        TCalendarSyncManager &calendar = db->ZUVCalendarSyncManager();
        calendar.ZUVGoogleCalendarSync().Log(QStringLiteral("database %1").arg(i));
        // Hands over the same key once more, which must not add a line to the log.
        calendar.Clear();
        if (i == 2) {
            // The user's own client: a key that really changes is told, and once.
            calendar.SetUserAppKey(QStringLiteral("users-own-client-key-for-the-log-test"));
            calendar.SetUserAppSecret(QStringLiteral("secret"));
            calendar.Clear();
            calendar.Clear();
        }
    }
    // Ends the run of each log, so the closing line is in the files before they are read below.
    FreeAppLogs(); // as at the process's end
    const QDir logs(GetLogsFolder(false));
    const QStringList files = logs.entryList(QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("zuv_log_sync_calendar.txt"))) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString text = QString::fromUtf8(zuvtest::ReadFile(logs.filePath(name)));
        // Three databases wrote to the logs, but one start and one end are expected in each file;
        // a count of 3 would mean a run per database.
        EXPECT_EQ(text.count(QStringLiteral("--- Log started")), 1);
        EXPECT_EQ(text.count(QStringLiteral("--- Log complete")), 1);
    }
    const QString calendar = QString::fromUtf8(zuvtest::ReadFile(logs.filePath(QStringLiteral("zuv_log_sync_calendar.txt"))));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(calendar.contains(QStringLiteral("database %1").arg(i))) << calendar.toStdString();
    const QStringList assigned = LinesWith(calendar, QStringLiteral("AppKey assigned to helper"));
    // One line is for the key the first database started with and one for the user's key set in
    // the third pass. The other databases and the repeated calls of Clear add none.
    ASSERT_EQ(assigned.size(), 2) << calendar.toStdString();
    EXPECT_FALSE(assigned[0].contains(QStringLiteral("users-own")));
    EXPECT_TRUE(assigned[1].contains(QStringLiteral("users-own")));
}
