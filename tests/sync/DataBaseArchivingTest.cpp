/*
 * Runs the archiving of completed tasks on a small working database and checks both sides: what
 * the working tree still holds, and what the archive file holds when loaded into a separate
 * database. A fixture builds the same task tree for each case, a case then changes one setting,
 * task or file, and the captions are compared as sorted lists. The tests cover the selection
 * rules, copying and deleting alone, chosen branches, archive passwords, and failures that must
 * leave the working tree and the archive file as they were.
 */
#include "sync/DataBaseArchiving.h"

#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/SafeSave.h"
#include "foundation/Services.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Date values count in days, so one second is 1/86400 of a day.
const TDateTime KSecond = 1.0 / 86400;

// A working database whose tasks cover the selection rules. With the default settings
// (28 days) the tasks marked "old" are completed exactly at the limit.
//   Old (done)  Young (done a second too late)  Open
//   DoneProject (project, done) > DP1 (done), DP2 (done)
//   OpenProject (project) > OP1 (done)          Recurring (recurring) > R1 (done)
//   Keep (done, marked to stay)                 Parent (done) > OpenChild
//   Blocker (done), which Waiter waits for with a postponement
//   Folder > F1 (done), F2
struct TArchiveFixture
{
    TArchiveFixture()
    {
        DB = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
        DB->StartModificationStampUpdating();
        // The limit has to exist before the first task is added, because completion times are
        // given as offsets from it: Limit - 1 is one day before the limit.
        Settings.RecalcCompletedDateTime();
        Limit = Settings.CompletedDateTime;
        TTaskNode *root = DB->TaskTreeRoot();
        // Old and Young pin both sides of the boundary: a completion exactly at the limit is
        // archived, one a single second later is not.
        Add(root, QStringLiteral("Old"), Limit);
        Add(root, QStringLiteral("Young"), Limit + KSecond);
        Add(root, QStringLiteral("Open"), 0);
        TTaskNode *doneProject = Add(root, QStringLiteral("DoneProject"), Limit - 1);
        doneProject->SetIsProject(true);
        Add(doneProject, QStringLiteral("DP1"), Limit - 2);
        Add(doneProject, QStringLiteral("DP2"), Limit - 3);
        TTaskNode *openProject = Add(root, QStringLiteral("OpenProject"), 0);
        openProject->SetIsProject(true);
        Add(openProject, QStringLiteral("OP1"), Limit - 1);
        TTaskNode *recurring = Add(root, QStringLiteral("Recurring"), 0);
        recurring->SetScheduleType(2);
        Add(recurring, QStringLiteral("R1"), Limit - 1);
        // Completed a day before the limit, so the mark alone holds this task back.
        Add(root, QStringLiteral("Keep"), Limit - 1)->SetDoNotArchiveBranch(true);
        TTaskNode *parent = Add(root, QStringLiteral("Parent"), Limit - 1);
        Add(parent, QStringLiteral("OpenChild"), 0);
        Blocker = Add(root, QStringLiteral("Blocker"), Limit - 1);
        Waiter = Add(root, QStringLiteral("Waiter"), 0);
        // Three things together hold Blocker in the working file: this link, the postponement and
        // the fact that Waiter is still open. Two cases further down take away one of them each
        // and expect Blocker to go.
        Waiter->AddToDependency(Blocker);
        Waiter->SetDependencyPostpone(1.0);
        Folder = Add(root, QStringLiteral("Folder"), 0);
        Add(Folder, QStringLiteral("F1"), Limit - 1);
        Add(Folder, QStringLiteral("F2"), 0);
        Dir = zuvtest::NewTempDir();
        // Only the path is set here; the archive folder does not exist yet. Tests that need a file
        // in it create the folder first, and the permanent deletion test relies on its absence.
        Settings.ArchiveFileName = Dir + QStringLiteral("/archive/archive.qz");
    }

    // A completion time of 0 means the task stays open; any other value is set as it is given.
    static TTaskNode *Add(TTaskNode *aParent, const QString &aCaption, TDateTime aCompleted)
    {
        TTaskNode *t = aParent->AddChild(aCaption, -1);
        if (aCompleted != 0)
            t->SetCompletionDateTimeRaw(aCompleted);
        return t;
    }

    // The callback cannot stop the walk, so with equal captions the last one would win; the
    // fixture's captions are unique. The result is null if no task has the caption.
    TTaskNode *Find(const QString &aCaption) const
    {
        TTaskNode *found = nullptr;
        DB->TaskTreeRoot()->IterateThroughAllChildren(
            [&](TTaskNode *n) {
                if (n->Caption() == aCaption)
                    found = n;
            },
            false);
        return found;
    }

    std::unique_ptr<TTavoroDataBase> DB;
    TZUVArchiveSettings Settings;
    TDateTime Limit = 0;
    // These three point into DB's tree and own nothing. Blocker is freed in the cases that archive
    // it, so it must not be used after such a run; Folder stays in the working file in each case.
    TTaskNode *Blocker = nullptr;
    TTaskNode *Waiter = nullptr;
    TTaskNode *Folder = nullptr;
    QString Dir;
};

// Must stay in the order that Captions returns, which puts capitals before small letters: DP2
// stands before DoneProject, and OP1 before Old.
const QStringList KAllTasks{"Blocker", "DP1",   "DP2",    "DoneProject", "F1",       "F2",   "Folder",
                            "Keep",    "OP1",   "Old",    "Open",        "OpenChild", "OpenProject", "Parent",
                            "R1",      "Recurring", "Waiter", "Young"};

// The captions of a tree below its root, sorted; a task twice shows twice.
QStringList Captions(TTavoroDataBase &aDB)
{
    QStringList list;
    aDB.TaskTreeRoot()->IterateThroughAllChildren([&](TTaskNode *n) { list << n->Caption(); }, false);
    list.sort();
    return list;
}

// Takes out one entry per name and keeps the order of the rest, so a sorted list stays sorted and
// a task that is there twice still shows up once. A name that is not in the list is ignored.
QStringList Without(QStringList aList, const QStringList &aGone)
{
    for (const QString &s : aGone)
        aList.removeOne(s);
    return aList;
}

// Lets expected lists be written in the order of the tree and still match the sorted result of
// Captions.
QStringList Sorted(QStringList aList)
{
    aList.sort();
    return aList;
}

// The archive file's tasks; aPassword opens a protected one.
QStringList ArchiveCaptions(const QString &aFile, const QByteArray &aPassword = {})
{
    // Reads the file into a fresh database with its own temporary folder, so the check sees what
    // was really written and leaves the fixture's database alone.
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    db.LoadFromFile(aFile, aPassword, false, true);
    return Captions(db);
}

// Gives an empty list for a folder that does not exist, so it can be called before any archive was
// made. Subfolders are left out.
QStringList FilesIn(const QString &aDir)
{
    return QDir(aDir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// With an empty reason this returns the bare prefix, which the failure test uses when the rest of
// the message is not fixed.
QString ArchiveError(const QString &aReason)
{
    return QStringLiteral("Could not archive Ostrivanplanner data file: ") + aReason;
}

// An existing archive file holding one task "Earlier", protected with aPassword.
void WriteArchive(const QString &aFile, const QByteArray &aPassword)
{
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    db.TaskTreeRoot()->AddChild(QStringLiteral("Earlier"), -1);
    // The fixture only names the archive folder, so it has to be created before the file can be
    // saved.
    QDir().mkpath(QFileInfo(aFile).absolutePath());
    db.SaveToFile(aFile, aPassword, true, true);
}

} // namespace

// Each case lists only what it adds to the default result. Gone and AlsoArchived can differ,
// because a parent that stays in the working file is also written to the archive as the place for
// its subtasks: OP1 leaves, while OpenProject is archived and stays.
TEST(DataBaseArchiving, WhatGoesAndWhatStays)
{
    // Always archived with the defaults: Old, the completed project and F1 (its folder comes
    // along into the archive and stays in the working file).
    const QStringList defaultGone{"Old", "DoneProject", "DP1", "DP2", "F1"};
    const QStringList defaultArchive = Sorted({"Old", "DoneProject", "DP1", "DP2", "Folder", "F1"});
    struct TCase
    {
        const char *Name;
        std::function<void(TArchiveFixture &)> Tweak;
        QStringList Gone;        // besides defaultGone
        QStringList AlsoArchived; // besides defaultArchive
    };
    const TCase cases[] = {
        {"defaults", [](TArchiveFixture &) {}, {}, {}},
        {"force ignores the stay mark", [](TArchiveFixture &f) { f.Settings.ForceDoNotArchiveFlag = true; },
         {"Keep"}, {"Keep"}},
        {"subtasks of open projects and recurring tasks",
         [](TArchiveFixture &f) { f.Settings.DoNotArchiveSubtasksForProjectsAndRecurentTasks = false; },
         {"OP1", "R1"}, {"OpenProject", "OP1", "Recurring", "R1"}},
        {"a parent with open subtasks goes whole",
         [](TArchiveFixture &f) { f.Settings.ArchiveOnlyIfSubtasksCompleted = false; },
         {"Parent", "OpenChild"}, {"Parent", "OpenChild"}},
        {"a dependency without postponement holds nothing",
         [](TArchiveFixture &f) { f.Waiter->SetDependencyPostpone(0); }, {"Blocker"}, {"Blocker"}},
        {"a completed waiter holds nothing",
         [](TArchiveFixture &f) { f.Waiter->SetCompletionDateTimeRaw(f.Limit + 1); }, {"Blocker"}, {"Blocker"}},
        {"a marked folder keeps its branch", [](TArchiveFixture &f) { f.Folder->SetDoNotArchiveBranch(true); },
         {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Archiving changes the tree and writes a file, so each case needs its own fixture.
        TArchiveFixture f;
        c.Tweak(f);
        // The table columns can only add names, so the one case that takes F1 and Folder out of
        // the defaults is recognised by this mark.
        const bool folderMarked = f.Folder->DoNotArchiveBranch();
        // Only the growth of this counter is compared, so records made before the run do not
        // matter.
        const int deletedBefore = f.DB->DeletedTasksCount();
        ArchiveZUVDatabase(*f.DB, f.Settings);

        // With subtasks of open projects and recurring tasks included, 5 + 2 = 7 tasks are gone
        // and 11 of the 18 remain, while the archive holds 6 + 4 = 10.
        QStringList gone = defaultGone + c.Gone;
        QStringList archived = Sorted(defaultArchive + c.AlsoArchived);
        if (folderMarked) {
            gone.removeOne(QStringLiteral("F1"));
            archived = Without(archived, {"Folder", "F1"});
        }
        EXPECT_EQ(Captions(*f.DB), Without(KAllTasks, gone));
        EXPECT_EQ(ArchiveCaptions(f.Settings.ArchiveFileName), archived);
        EXPECT_EQ(f.DB->DeletedTasksCount() - deletedBefore, gone.size()); // recorded for the next sync
        // An exact match on the folder's files also proves that no temporary file was left beside
        // the archive.
        EXPECT_EQ(FilesIn(f.Dir + QStringLiteral("/archive")), QStringList{QStringLiteral("archive.qz")});
        // The index lost the freed tasks; the counters were rebuilt from what stays.
        EXPECT_EQ(f.DB->FindTaskByGUIDIndexed(f.Folder->GUID()), f.Folder);
        // The added one is the root, which KAllTasks leaves out. With the defaults this gives 18 -
        // 5 + 1 = 14.
        EXPECT_EQ(f.DB->TaskNodesGUIDIndex().Count(), KAllTasks.size() - gone.size() + 1);
    }
}

TEST(DataBaseArchiving, CopyOnlyAndDeleteOnly)
{
    {
        SCOPED_TRACE("copy without deleting");
        TArchiveFixture f;
        f.Settings.DeleteAfterCopyToArchive = false;
        ArchiveZUVDatabase(*f.DB, f.Settings);
        EXPECT_EQ(Captions(*f.DB), KAllTasks);
        EXPECT_EQ(ArchiveCaptions(f.Settings.ArchiveFileName),
                  Sorted({"Old", "DoneProject", "DP1", "DP2", "Folder", "F1"}));
        // A second run updates the archived tasks instead of adding them again.
        ArchiveZUVDatabase(*f.DB, f.Settings);
        // Captions keeps duplicates, so a task added a second time would make this list longer
        // than the expected six names.
        EXPECT_EQ(ArchiveCaptions(f.Settings.ArchiveFileName),
                  Sorted({"Old", "DoneProject", "DP1", "DP2", "Folder", "F1"}));
    }
    {
        SCOPED_TRACE("delete permanently");
        TArchiveFixture f;
        f.Settings.DeletePermanantly = true;
        // Switched off on purpose: permanent deletion has to remove the tasks even though deleting
        // after the copy is not wanted.
        f.Settings.DeleteAfterCopyToArchive = false;
        ArchiveZUVDatabase(*f.DB, f.Settings);
        EXPECT_EQ(Captions(*f.DB), Without(KAllTasks, {"Old", "DoneProject", "DP1", "DP2", "F1"}));
        // Nothing was copied, so not even the archive folder may have been created.
        EXPECT_FALSE(QFileInfo::exists(f.Dir + QStringLiteral("/archive")));
        // The whole tree was archived: the root became the settings' entry and stays.
        EXPECT_EQ(f.Settings.RootTasksForArchive, QList<TTaskNode *>{f.DB->TaskTreeRoot()});
    }
}

TEST(DataBaseArchiving, BranchesAndNestedRoots)
{
    // The database's own settings and a caller's settings object: freed roots leave both.
    for (bool own : {true, false}) {
        SCOPED_TRACE(own);
        TArchiveFixture f;
        TZUVArchiveSettings &settings = own ? f.DB->ArchiveSettings() : f.Settings;
        // Brings the limit and the archive file name into the database's own settings. In the
        // second round both sides are the same object, so Assign also has to cope with being given
        // itself.
        settings.Assign(f.Settings);
        TTaskNode *project = f.Find(QStringLiteral("DoneProject"));
        // DP1 lies below DoneProject and F1 below Folder, so two roots are already covered by
        // others. Each task must still be archived once, and a root freed along with its parent
        // must not be visited again.
        settings.RootTasksForArchive = {project, f.Find(QStringLiteral("DP1")), f.Folder,
                                        f.Find(QStringLiteral("F1"))};
        ArchiveZUVDatabase(*f.DB, settings);
        // Old is completed in time but stays, because it lies under none of the chosen roots.
        EXPECT_EQ(Captions(*f.DB), Without(KAllTasks, {"DoneProject", "DP1", "DP2", "F1"}));
        EXPECT_EQ(ArchiveCaptions(settings.ArchiveFileName), Sorted({"DoneProject", "DP1", "DP2", "Folder", "F1"}));
        // The list holds plain pointers, so entries for freed tasks have to leave it; only Folder
        // survives the run.
        EXPECT_EQ(settings.RootTasksForArchive, QList<TTaskNode *>{f.Folder});
    }
}

TEST(DataBaseArchiving, PasswordsOfNewAndExistingArchives)
{
    struct TCase
    {
        const char *Name;
        QByteArray Working;  // the working file's password
        bool Existing;       // an archive file exists already
        QByteArray Archive;  // its password
        QByteArray Answer;   // to the password question; empty: the user cancels
        bool Asked;
        bool Succeeds;
    };
    const TCase cases[] = {
        {"new, plain", "", false, "", "", false, true},
        {"new archive of a protected file is protected", "pw", false, "pw", "", false, true},
        {"existing, same password", "pw", true, "pw", "", false, true},
        {"existing, plain archive of a protected file", "pw", true, "", "", false, true},
        {"existing, own password asked", "pw", true, "other", "other", true, true},
        {"existing, own password of a plain file asked", "", true, "other", "other", true, true},
        {"wrong answer", "pw", true, "other", "wrong", true, false},
        {"question cancelled", "pw", true, "other", "", true, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TArchiveFixture f;
        // This password protects a newly made archive and is also accepted for an existing one
        // without a question. The user is asked only when the existing archive needs a different
        // one.
        f.DB->SetPasswordForSave(c.Working);
        const QString file = f.Settings.ArchiveFileName;
        if (c.Existing)
            WriteArchive(file, c.Archive);
        // Kept as raw bytes, so a failed run can be shown not to have rewritten the archive, not
        // even with equal content.
        const QByteArray before = c.Existing ? zuvtest::ReadFile(file) : QByteArray();
        bool asked = false;
        // Returning false stands for a cancelled question. A wrong answer returns true with a
        // password that does not fit, so the two failing cases take different paths.
        f.DB->OnAskPassword = [&](const QString &aPath, QByteArray &aPassword) {
            asked = true;
            EXPECT_EQ(aPath, file);
            aPassword = c.Answer;
            return !c.Answer.isEmpty();
        };
        const QStringList moved{"Old", "DoneProject", "DP1", "DP2", "F1"};
        // New tasks join those already in the archive. For an existing file the expected result is
        // DP1, DP2, DoneProject, Earlier, F1, Folder, Old.
        const QStringList earlier = c.Existing ? QStringList{QStringLiteral("Earlier")} : QStringList{};
        if (c.Succeeds) {
            ArchiveZUVDatabase(*f.DB, f.Settings);
            EXPECT_EQ(Captions(*f.DB), Without(KAllTasks, moved));
            // Opening with the archive's own password shows that an existing file keeps it: a
            // plain archive of a protected working file still opens with an empty one.
            EXPECT_EQ(ArchiveCaptions(file, c.Archive), Sorted(earlier + moved + QStringList{"Folder"}));
            if (!c.Archive.isEmpty()) {
                TTavoroDataBase reader(zuvtest::NewTempDir() + QLatin1Char('/'));
                EXPECT_THROW(reader.LoadFromFile(file, {}, false, true), ExLoadError); // still protected
            }
        } else {
            // On failure no task may leave the working tree, since it would then be in neither
            // file.
            EXPECT_THROW(ArchiveZUVDatabase(*f.DB, f.Settings), TZUVExceptionNoOnlineReport);
            EXPECT_EQ(Captions(*f.DB), KAllTasks);
            EXPECT_EQ(zuvtest::ReadFile(file), before);
            EXPECT_EQ(FilesIn(f.Dir + QStringLiteral("/archive")), QStringList{QStringLiteral("archive.qz")});
        }
        EXPECT_EQ(asked, c.Asked);
        // The password used for the archive must not replace the working file's own, or the next
        // save of the working file would use the wrong one.
        EXPECT_EQ(f.DB->PasswordForSave(), c.Working);
    }
}

TEST(DataBaseArchiving, AFailureLeavesBothFilesAsTheyWere)
{
    // Makes the wait between retries return at once, so a save that keeps failing does not slow
    // the test. The setting is not tied to a fixture, so it is reset after the last case.
    SetRetrySleep([](int) {});
    struct TCase
    {
        const char *Name;
        // Prepares the failure; returns the expected message ('' : only the prefix is checked).
        std::function<QString(TArchiveFixture &, std::unique_ptr<TTavoroDataBase> &)> Prepare;
    };
    const TCase cases[] = {
        {"no file name",
         [](TArchiveFixture &f, auto &) {
             f.Settings.ArchiveFileName.clear();
             return ArchiveError(QStringLiteral("Archive file name was not specified"));
         }},
        {"folder cannot be made",
         [](TArchiveFixture &f, auto &) {
             // A plain file stands where the path needs a folder, so the folders below it cannot
             // be created.
             zuvtest::WriteFile(f.Dir + QStringLiteral("/plain"), "x");
             f.Settings.ArchiveFileName = f.Dir + QStringLiteral("/plain/sub/archive.qz");
             return ArchiveError(QStringLiteral("Invalid archive file path."));
         }},
        {"the working file itself",
         [](TArchiveFixture &f, auto &) {
             // Saving first puts the open database itself at this path; archiving to the same name
             // would overwrite its own source.
             const QString working = f.Dir + QStringLiteral("/archive/working.qz");
             QDir().mkpath(f.Dir + QStringLiteral("/archive"));
             f.DB->SaveToFile(working, {}, true, true);
             f.Settings.ArchiveFileName = working;
             return ArchiveError(QStringLiteral("Invalid archive file path."));
         }},
        {"the exchange file's name",
         [](TArchiveFixture &f, auto &) {
             // Archiving uses this name for its own exchange file, so an archive of the same name
             // would collide with it.
             f.Settings.ArchiveFileName = f.Dir + QStringLiteral("/archive/ZUVArchive.tmp");
             return ArchiveError(QStringLiteral("Invalid archive file path."));
         }},
        {"not a data file",
         [](TArchiveFixture &f, auto &) {
             QDir().mkpath(f.Dir + QStringLiteral("/archive"));
             zuvtest::WriteFile(f.Settings.ArchiveFileName, "not a data file");
             return QString();
         }},
        {"opened by another database",
         [](TArchiveFixture &f, auto &aOther) {
             // The file is a valid archive without a password, so only its being open elsewhere
             // can make the run fail. The second database is handed out through aOther to keep it
             // open until the case ends.
             WriteArchive(f.Settings.ArchiveFileName, {});
             aOther = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
             aOther->LoadFromFile(f.Settings.ArchiveFileName, {}, false, false);
             return QString();
         }},
        {"the archive cannot be replaced",
         [](TArchiveFixture &f, auto &) {
             // Everything up to the save succeeds; the user's own folder holds the temporary name.
             WriteArchive(f.Settings.ArchiveFileName, {});
             // With named temporary files the save uses a path known in advance. A folder is put
             // at that path, and its subfolder keeps it from being empty, so it cannot simply be
             // removed as an empty folder.
             SetUnnamedTemporaryFiles(false);
             const QString temporary = f.Settings.ArchiveFileName + QStringLiteral(".$ZUVTmpQzFile$");
             QDir().mkpath(temporary + QStringLiteral("/x"));
             return ArchiveError(QStringLiteral("Could not write file \"%1\". Make sure it is not readonly, ZUV has "
                                                "write access to it and there is enough space on the disk.(EFCreateError: "
                                                "A folder is in the way of the temporary file \"%2\".)")
                                     .arg(f.Settings.ArchiveFileName, temporary));
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TArchiveFixture f;
        std::unique_ptr<TTavoroDataBase> other;
        const QString expected = c.Prepare(f, other);
        const QString file = f.Settings.ArchiveFileName;
        // False where the target is missing from the start, such as the empty name; the check
        // after the run then makes sure that no file appeared.
        const bool existed = QFileInfo(file).isFile();
        const QByteArray before = existed ? zuvtest::ReadFile(file) : QByteArray();
        // Taken after Prepare, which may put files there itself, so only changes made by the
        // archiving count.
        const QStringList filesBefore = FilesIn(f.Dir + QStringLiteral("/archive"));
        const int deletedBefore = f.DB->DeletedTasksCount();

        const QString message = zuvtest::MessageOf<TZUVExceptionNoOnlineReport>([&] {
            ArchiveZUVDatabase(*f.DB, f.Settings);
        });
        // Where the reason comes from the loading of the archive, only the prefix is compared.
        if (expected.isEmpty())
            EXPECT_TRUE(message.startsWith(ArchiveError(QString()))) << message.toStdString();
        else
            EXPECT_EQ(message, expected);
        EXPECT_EQ(Captions(*f.DB), KAllTasks);
        // A deletion recorded here would be passed on by the next sync although the task is still
        // present.
        EXPECT_EQ(f.DB->DeletedTasksCount(), deletedBefore);
        EXPECT_EQ(QFileInfo(file).isFile(), existed);
        if (existed) {
            EXPECT_EQ(zuvtest::ReadFile(file), before);
        }
        EXPECT_EQ(FilesIn(f.Dir + QStringLiteral("/archive")), filesBefore); // no exchange file left
        // Only the last case switches this off, but it outlives the fixture, so it is put back
        // after each one.
        SetUnnamedTemporaryFiles(true);
    }
    SetRetrySleep(nullptr);
}
