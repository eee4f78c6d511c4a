/*
 * Checks the backup options, which live under a key of the settings store, and the archive
 * settings, which are a versioned binary record, then how a database treats its settings objects
 * when it is cleared or freed. The backup tests run in a fixture that deletes the shared key
 * around each of them. The archive tests compare writing and reading against one record built byte
 * by byte. The last tests hold task pointers in archive roots and custom lists while those tasks
 * are freed.
 */
#include "dbsettings/ArchiveSettings.h"
#include "dbsettings/SaveBakOptions.h"
#include "database/TavoroDataBase.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "foundation/SettingsStore.h"
#include "support/TestSupport.h"
#include "dbsettings/SettingsStreamBytes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The backup key is shared by every database: each test starts and ends without it.
class BackupOptions : public testing::Test
{
protected:
    void SetUp() override { TEnvironment::Get().Settings().DeleteKey(BackupOptionsRegistryKey()); }
    void TearDown() override { TEnvironment::Get().Settings().DeleteKey(BackupOptionsRegistryKey()); }
};

} // namespace

// ---- Backup options --------------------------------------------------------------------------

TEST_F(BackupOptions, DefaultsAndKeepLastN)
{
    TSaveBackupOptions o;
    EXPECT_FALSE(o.RunAdvancedBackup);
    EXPECT_EQ(o.EverySaveHowManyBackups, 5);
    EXPECT_FALSE(o.DoDailyBackups);
    EXPECT_TRUE(o.DoWeeklyBackups);
    EXPECT_TRUE(o.DoMonthlyBackups);
    EXPECT_TRUE(o.ShowReminderAboutSetup);
    // Three things are needed together: the advanced switch, a folder and a count other than 0.
    // The steps add them one at a time from the default count of 5, then take the count away
    // again.
    EXPECT_FALSE(o.PerformKeepLastNBackups());
    o.RunAdvancedBackup = true;
    EXPECT_FALSE(o.PerformKeepLastNBackups());
    o.BackupFolder = QStringLiteral("/b");
    EXPECT_TRUE(o.PerformKeepLastNBackups());
    o.EverySaveHowManyBackups = 0;
    EXPECT_FALSE(o.PerformKeepLastNBackups());
}

TEST_F(BackupOptions, RegistryRoundTripLandsInTheConfigFolder)
{
    TSaveBackupOptions o;
    // Every switch and the count get a value other than their default, so a field that is not
    // stored or not read back shows up.
    o.RunAdvancedBackup = true;
    o.BackupFolder = QStringLiteral("/data/bak");
    o.EverySaveHowManyBackups = 3;
    o.DoDailyBackups = true;
    o.BackupFolderDaily = QStringLiteral("/data/daily");
    o.DoWeeklyBackups = false;
    o.BackupFolderWeekly = QStringLiteral("/data/weekly");
    o.DoMonthlyBackups = false;
    o.BackupFolderMonthly = QStringLiteral("/data/monthly");
    o.ShowReminderAboutSetup = false;
    o.SaveToRegistry(BackupOptionsRegistryKey());

    TSettingsStore &store = TEnvironment::Get().Settings();
    // Settings written by the tests must land below the temporary root, not in the settings of the
    // user who runs them.
    EXPECT_TRUE(store.FilePath().startsWith(zuvtest::TempRoot()));
    EXPECT_TRUE(QFile::exists(store.FilePath()));
    // The path is spelled out here instead of being taken from BackupOptionsRegistryKey. A changed
    // path would leave options that are already stored unread, and this makes the test fail.
    const QString key = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\Settings\\Backup");
    // One value for each of the ten fields set above.
    EXPECT_EQ(store.ValueNames(key).size(), 10);
    EXPECT_EQ(store.ReadInteger(key, QStringLiteral("EverySaveHowManyBackups")), 3);
    // Switches are stored as integers, true being 1.
    EXPECT_EQ(store.ReadInteger(key, QStringLiteral("RunAdvancedBackup")), 1);
    EXPECT_EQ(store.ReadString(key, QStringLiteral("BackupFolderDaily")), QStringLiteral("/data/daily"));

    // Read back through a fresh store, from the file.
    TEnvironment::Get().ResetSettings();
    TSaveBackupOptions r;
    r.LoadFromRegistry(key);
    EXPECT_TRUE(r.RunAdvancedBackup);
    EXPECT_EQ(r.BackupFolder, QStringLiteral("/data/bak"));
    EXPECT_EQ(r.EverySaveHowManyBackups, 3);
    EXPECT_TRUE(r.DoDailyBackups);
    EXPECT_EQ(r.BackupFolderDaily, QStringLiteral("/data/daily"));
    EXPECT_FALSE(r.DoWeeklyBackups);
    EXPECT_EQ(r.BackupFolderWeekly, QStringLiteral("/data/weekly"));
    EXPECT_FALSE(r.DoMonthlyBackups);
    EXPECT_EQ(r.BackupFolderMonthly, QStringLiteral("/data/monthly"));
    EXPECT_FALSE(r.ShowReminderAboutSetup);
}

TEST_F(BackupOptions, MissingOrUnreadableValuesKeepTheirFields)
{
    {
        // The inner block ends this manager before the options are loaded from the same key.
        TRegistryManager reg(BackupOptionsRegistryKey());
        reg.Write(QStringLiteral("EverySaveHowManyBackups"), QStringLiteral("seven")); // a string, not a number
        reg.Write(QStringLiteral("BackupFolder"), qint32(4));                          // a number, not a string
        reg.Write(QStringLiteral("DoDailyBackups"), true);
    }
    TSaveBackupOptions o;
    // 9 is not the default of 5, so the check can tell a field that was kept from one that was
    // reset.
    o.EverySaveHowManyBackups = 9;
    o.BackupFolder = QStringLiteral("/kept");
    o.LoadFromRegistry(BackupOptionsRegistryKey());
    EXPECT_EQ(o.EverySaveHowManyBackups, 9);
    EXPECT_EQ(o.BackupFolder, QStringLiteral("/kept"));
    // Values are read independently: the two of the wrong type do not stop this one from being
    // taken. DoWeeklyBackups has no stored value and keeps its default.
    EXPECT_TRUE(o.DoDailyBackups);
    EXPECT_TRUE(o.DoWeeklyBackups);

    // No key at all: nothing changes and nothing is created.
    TEnvironment::Get().Settings().DeleteKey(BackupOptionsRegistryKey());
    TSaveBackupOptions p;
    p.EverySaveHowManyBackups = 2;
    p.LoadFromRegistry(BackupOptionsRegistryKey());
    EXPECT_EQ(p.EverySaveHowManyBackups, 2);
    EXPECT_FALSE(TEnvironment::Get().Settings().KeyExists(BackupOptionsRegistryKey()));
}

TEST_F(BackupOptions, DatabaseReloadsThemOnClear)
{
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    EXPECT_EQ(db.SaveBackupOptions().EverySaveHowManyBackups, 5);
    db.SaveBackupOptions().EverySaveHowManyBackups = 7;
    db.SaveBackupOptions().BackupFolder = QStringLiteral("/bak");
    db.SaveDatabaseRelatedOptionsToRegistry();
    // This 1 is never saved. Clear replaces it with the stored 7, not with the default of 5.
    db.SaveBackupOptions().EverySaveHowManyBackups = 1;
    db.Clear(false);
    EXPECT_EQ(db.SaveBackupOptions().EverySaveHowManyBackups, 7);

    // A second database in another folder picks up the same options on construction, since the key
    // does not depend on the database.
    TTavoroDataBase other(zuvtest::NewTempDir() + QLatin1Char('/'));
    EXPECT_EQ(other.SaveBackupOptions().BackupFolder, QStringLiteral("/bak"));
}

// ---- Archive settings ------------------------------------------------------------------------

namespace {
// The expected record, in stream order: version, ArchiveOnlyIfSubtasksCompleted,
// ForceDoNotArchiveFlag, file name, RunAutoArchive, its interval in days, HowOldToArchive,
// DeletePermanantly, LastArchivingDate, DeleteAfterCopyToArchive and PromptBeforeRun. From version
// 2 on, one more byte holds DoNotArchiveSubtasksForProjectsAndRecurentTasks. RootTasksForArchive
// and CompletedDateTime are not part of it.
TBytes ArchiveBytes(qint32 aVersion)
{
    TBytes b;
    b.I32(aVersion).B(0).B(1).Str(QStringLiteral("/a/archive.qz")).B(1).I32(14).Dbl(30.5).B(1).Dbl(45000.25).B(0).B(0);
    if (aVersion > 1)
        b.B(0);
    return b;
}
} // namespace

TEST(ArchiveSettings, DefaultsAndStreamBytes)
{
    TZUVArchiveSettings a;
    EXPECT_TRUE(a.RootTasksForArchive.isEmpty());
    EXPECT_EQ(a.CompletedDateTime, 0);
    EXPECT_TRUE(a.ArchiveOnlyIfSubtasksCompleted);
    EXPECT_FALSE(a.ForceDoNotArchiveFlag);
    EXPECT_EQ(a.RunAutoArchiveEveryDays, 10);
    EXPECT_EQ(a.HowOldToArchive, 28.0);
    EXPECT_TRUE(a.DeleteAfterCopyToArchive);
    EXPECT_TRUE(a.PromptBeforeRun);
    EXPECT_TRUE(a.DoNotArchiveSubtasksForProjectsAndRecurentTasks);

    // The assignments follow the record's order and use the values in ArchiveBytes, so a field
    // written out of place changes the bytes.
    a.ArchiveOnlyIfSubtasksCompleted = false;
    a.ForceDoNotArchiveFlag = true;
    a.ArchiveFileName = QStringLiteral("/a/archive.qz");
    a.RunAutoArchive = true;
    a.RunAutoArchiveEveryDays = 14;
    a.HowOldToArchive = 30.5;
    a.DeletePermanantly = true;
    a.LastArchivingDate = 45000.25;
    a.DeleteAfterCopyToArchive = false;
    a.PromptBeforeRun = false;
    a.DoNotArchiveSubtasksForProjectsAndRecurentTasks = false;
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { a.SaveToStream(s, 2); }), ArchiveBytes(2).Data());
    // Version 1 has no last byte, so a version-1 reader stays in step.
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { a.SaveToStream(s, 1); }), ArchiveBytes(1).Data());
    // The writer knows versions 1 and 2 and refuses a higher one instead of writing a record no
    // reader here accepts.
    EXPECT_THROW(WrittenBytes([&](QIODevice &s) { a.SaveToStream(s, 3); }), TZUVInternalError);
}

TEST(ArchiveSettings, ReadingVersionsAndTheForceSwitch)
{
    for (qint32 version : {1, 2}) {
        SCOPED_TRACE(version);
        TZUVArchiveSettings a;
        // True here but 0 in the version 2 record, so the field ends up false after version 2 and
        // still true after version 1.
        a.DoNotArchiveSubtasksForProjectsAndRecurentTasks = true;
        a.CompletedDateTime = 5;
        QBuffer buf;
        OpenForRead(buf, ArchiveBytes(version));
        a.LoadFromStream(buf);
        // The reader must take exactly its own bytes. One too many or too few would shift
        // everything stored behind the record.
        EXPECT_EQ(buf.pos(), buf.size());
        EXPECT_FALSE(a.ForceDoNotArchiveFlag); // stored as set, never survives a read
        EXPECT_FALSE(a.ArchiveOnlyIfSubtasksCompleted);
        EXPECT_EQ(a.ArchiveFileName, QStringLiteral("/a/archive.qz"));
        EXPECT_TRUE(a.RunAutoArchive);
        EXPECT_EQ(a.RunAutoArchiveEveryDays, 14);
        EXPECT_EQ(a.HowOldToArchive, 30.5);
        EXPECT_TRUE(a.DeletePermanantly);
        EXPECT_EQ(a.LastArchivingDate, 45000.25);
        EXPECT_FALSE(a.DeleteAfterCopyToArchive);
        EXPECT_FALSE(a.PromptBeforeRun);
        // This value is not in the record, so reading leaves it alone.
        EXPECT_EQ(a.CompletedDateTime, 5);
        // Version 1 keeps the value the field had before.
        EXPECT_EQ(a.DoNotArchiveSubtasksForProjectsAndRecurentTasks, version == 1);
    }
}

TEST(ArchiveSettings, BadRecordsChangeNothing)
{
    TZUVArchiveSettings a;
    a.ArchiveFileName = QStringLiteral("kept");
    QBuffer newer;
    // Only the version differs: mid(4) drops the four bytes of the old version number and 3 takes
    // their place in front of a complete version 2 body.
    OpenForRead(newer, TBytes().I32(3).Raw(ArchiveBytes(2).Data().mid(4)));
    EXPECT_EQ(zuvtest::MessageOf<ExNewerVersionOfFile>([&] { a.LoadFromStream(newer); }), FormatNewerVersionMessage());
    QBuffer cut;
    // The 30 bytes still hold a valid version and the first switches, so the read fails part way
    // through. The fields must nevertheless keep their old values, which means none may be set
    // until the whole record has been read.
    OpenForRead(cut, ArchiveBytes(2).Data().left(30));
    EXPECT_THROW(a.LoadFromStream(cut), EReadError);
    EXPECT_EQ(a.ArchiveFileName, QStringLiteral("kept"));
    EXPECT_EQ(a.HowOldToArchive, 28.0);
}

TEST(ArchiveSettings, AssignAndCompletedDateTime)
{
    int dummy1 = 0, dummy2 = 0;
    TZUVArchiveSettings a;
    // The addresses of two integers serve as task pointers. They may be stored and compared but
    // not followed, as there is no TTaskNode behind them.
    a.RootTasksForArchive = {reinterpret_cast<TTaskNode *>(&dummy1), reinterpret_cast<TTaskNode *>(&dummy2)};
    a.ArchiveFileName = QStringLiteral("f");
    a.HowOldToArchive = 2.5;
    a.RecalcCompletedDateTime();
    // The limit is the current time minus HowOldToArchive with its fraction kept. The exact
    // comparison works because the test clock stands still.
    EXPECT_EQ(a.CompletedDateTime, zuvtest::FixedNow() - 2.5);
    TZUVArchiveSettings b;
    b.Assign(a);
    EXPECT_EQ(b.RootTasksForArchive, a.RootTasksForArchive);
    EXPECT_EQ(b.ArchiveFileName, QStringLiteral("f"));
    EXPECT_EQ(b.CompletedDateTime, a.CompletedDateTime);
    b.Clear();
    EXPECT_TRUE(b.RootTasksForArchive.isEmpty());
    // After Assign the two lists are independent, so clearing the copy leaves both roots in the
    // original.
    EXPECT_EQ(a.RootTasksForArchive.size(), 2);
}

// ---- The database's settings objects ------------------------------------------------------------

TEST(DatabaseSettingsObjects, ClearResetsAllButTheSectionSettings)
{
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    TTaskNode *branch = db.TaskTreeRoot()->AddChild(QStringLiteral("Branch"), -1);
    db.ArchiveSettings().ArchiveFileName = QStringLiteral("/a.qz");
    // The list holds a plain task pointer, which would dangle if freeing the task did not also
    // take it out of here.
    db.ArchiveSettings().RootTasksForArchive.append(branch);
    db.CustomListManager().AddNewCustomList(QStringLiteral("L"));
    db.CustomListManager().SetActiveListIndex(0);
    db.PocketModListManager().Add(std::make_unique<TPocketModSheet>(&db.PocketModListManager()));
    db.PocketModListManager().PocketModOptions().SetLinesPerPage(40);
    db.TaskPropertisSectionsSettings().AddObject(QStringLiteral("Dependencies"), std::make_unique<TSectionSettings>());
    db.ToDoFilterSectionsSettings().SetSectionsWidth(200);

    // A branch that is freed leaves the archive roots.
    delete branch;
    EXPECT_TRUE(db.ArchiveSettings().RootTasksForArchive.isEmpty());

    db.Clear(true);
    EXPECT_EQ(db.ArchiveSettings().ArchiveFileName, QString());
    EXPECT_EQ(db.CustomListManager().Count(), 0);
    // The active index stays 0 although no list is left, so code using it has to check the count
    // first.
    EXPECT_EQ(db.CustomListManager().ActiveListIndex(), 0); // the settings stay
    EXPECT_EQ(db.PocketModListManager().Count(), 0);
    EXPECT_EQ(db.PocketModListManager().PocketModOptions().LinesPerPage(), 40);
    EXPECT_EQ(db.TaskPropertisSectionsSettings().Count(), 1);
    EXPECT_EQ(db.ToDoFilterSectionsSettings().SectionsWidth(), 200);
}

TEST(DatabaseSettingsObjects, FreeingTheDatabaseWithReferencedTasks)
{
    // Tasks go before the custom lists that point at them; nothing may be read afterwards.
    auto db = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    TTaskNode *t = db->TaskTreeRoot()->AddChild(QStringLiteral("T"), -1);
    TCustomTaskList *list = db->CustomListManager().AddNewCustomList(QStringLiteral("L"));
    // The item starts out knowing only the task's GUID. ReInitializeTaskRefs looks that up in the
    // database and fills in the pointer checked below.
    auto *ref = new TCustomTaskListTaskItem(list, t->GUID());
    list->Root()->AddSubItem(ref);
    list->ReInitializeTaskRefs(*db);
    ASSERT_EQ(ref->TaskNodeRef(), t);
    // The tree root is used as an archive root, so clearing also has to cope with a reference to
    // the very top of the tree.
    db->ArchiveSettings().RootTasksForArchive.append(db->TaskTreeRoot());
    db->Clear(false);
    EXPECT_EQ(db->CustomListManager().Count(), 0);
    // No check follows, because the test passes when the destructor gets through without touching
    // a task that is already gone.
    db.reset();
}
