#include "database/TavoroDataBase.h"
#include "foundation/LogManager.h"
#include "foundation/SafeSave.h"
#include "foundation/Services.h"
#include "foundation/UserPrompt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

void AddTasks(TTavoroDataBase &aDB, int aCount, const QString &aPrefix)
{
    for (int i = 0; i < aCount; ++i)
        aDB.TaskTreeRoot()->AddChild(aPrefix + QString::number(i * 7919), -1);
}

// Collects the error boxes the library shows.
class TErrorBoxes : public IUserPrompt
{
public:
    TErrorBoxes() : FPrevious(SetUserPrompt(this)) {}
    ~TErrorBoxes() override { SetUserPrompt(FPrevious); }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }
    void ShowInformation(const QString &) override {}
    void ShowError(const QString &aText) override { Shown << aText; }
    QStringList Shown;

private:
    IUserPrompt *FPrevious;
};

QStringList FilesIn(const QString &aDir)
{
    return QDir(aDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(DataFileOnDisk, SaveLoadAndThePreviousFile)
{
    const QString dir = zuvtest::NewTempDir();
    const QString file = dir + QStringLiteral("/tasks.qz");
    auto db = NewDatabase();
    AddTasks(*db, 3, QStringLiteral("first "));
    db->SaveToFile(file, {}, false, false);
    EXPECT_EQ(db->DBLoadedFromFile(), file);
    EXPECT_TRUE(db->DBFileLocked());
    EXPECT_EQ(db->DBFileSize(), QFileInfo(file).size());
    EXPECT_EQ(FilesIn(dir), QStringList{QStringLiteral("tasks.qz")});
    const QByteArray firstBytes = zuvtest::ReadFile(file);

    // With no backup folders the previous file stays beside the new one.
    AddTasks(*db, 1, QStringLiteral("second "));
    db->SaveToFile(file, {}, false, false);
    EXPECT_EQ(zuvtest::ReadFile(file + QStringLiteral(".bak")), firstBytes);
    // Unless the caller wants it gone.
    db->SaveToFile(file, {}, true, false);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));

    auto other = NewDatabase();
    db.reset(); // its lock goes with it
    other->LoadFromFile(file, {}, false, false);
    EXPECT_EQ(other->TaskTreeRoot()->ChildCount(), 4);
    EXPECT_EQ(other->DBLoadedFromFile(), file);
    EXPECT_TRUE(other->DBFileLocked());
    EXPECT_EQ(other->DBWillLoadFromFile(), QString());
}

// A data file kept elsewhere through the user's own link: the ".bak" beside the link holds the
// previous content, with hard links and without.
TEST(DataFileOnDisk, ThePreviousFileOfALinkedDataFileIsItsContent)
{
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "hard links" : "no hard links");
        SetHardLinks(hardLinks);
        const QString dir = zuvtest::NewTempDir();
        const QString target = dir + QStringLiteral("/synced.qz");
        const QString file = dir + QStringLiteral("/tasks.qz");
        auto db = NewDatabase();
        AddTasks(*db, 3, QStringLiteral("first "));
        db->SaveToFile(target, {}, false, false);
        db.reset();
        const QByteArray firstBytes = zuvtest::ReadFile(target);
        ASSERT_TRUE(QFile::link(target, file));

        db = NewDatabase();
        db->LoadFromFile(file, {}, false, false);
        AddTasks(*db, 1, QStringLiteral("second "));
        db->SaveToFile(file, {}, false, false);
        db.reset();
        EXPECT_TRUE(QFileInfo(file).isSymLink());
        EXPECT_NE(zuvtest::ReadFile(target), firstBytes);
        EXPECT_FALSE(QFileInfo(file + QStringLiteral(".bak")).isSymLink());
        EXPECT_EQ(zuvtest::ReadFile(file + QStringLiteral(".bak")), firstBytes);
    }
    SetHardLinks(true);
}

TEST(DataFileOnDisk, PasswordQuestionNamesTheFile)
{
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/secret.qz");
    auto db = NewDatabase();
    AddTasks(*db, 2, QStringLiteral("t"));
    db->SaveToFile(file, "pw", false, false);
    db.reset();

    auto reader = NewDatabase();
    QString asked;
    reader->OnAskPassword = [&](const QString &aPath, QByteArray &aPassword) {
        asked = aPath;
        aPassword = "pw";
        return true;
    };
    reader->LoadFromFile(file, {}, false, false);
    EXPECT_EQ(asked, file);
    EXPECT_EQ(reader->TaskTreeRoot()->ChildCount(), 2);
    // Saved again with the password it was opened with.
    reader->SaveToFile(file, reader->PasswordForSave(), false, false);
    reader.reset();
    auto again = NewDatabase();
    EXPECT_THROW(again->LoadFromFile(file, "other", false, false), ExInvalidPassword);
    EXPECT_FALSE(again->DBFileLocked());
    again->LoadFromFile(file, "pw", false, false);
    EXPECT_EQ(again->TaskTreeRoot()->ChildCount(), 2);
}

TEST(DataFileOnDisk, OlderVersionKeepsACopyBeforeItIsReplaced)
{
    const QString dir = zuvtest::NewTempDir();
    const QString file = dir + QStringLiteral("/tasks.qz");
    {
        auto db = NewDatabase();
        AddTasks(*db, 2, QStringLiteral("t"));
        db->SaveToFile(file, {}, false, false, 48);
    }
    const QByteArray old48 = zuvtest::ReadFile(file);
    auto db = NewDatabase();
    db->LoadFromFile(file, {}, false, false);
    EXPECT_EQ(db->StreamVersionOfOpenedFile(), 48);
    db->SaveToFile(file, {}, true, false);
    EXPECT_EQ(zuvtest::ReadFile(file + QStringLiteral(".ver48.bak")), old48);
    EXPECT_EQ(db->StreamVersionOfOpenedFile(), 50);

    // A version-50 database leaves no such copy.
    QFile::remove(file + QStringLiteral(".ver48.bak"));
    db->SaveToFile(file, {}, true, false);
    EXPECT_EQ(FilesIn(dir), QStringList{QStringLiteral("tasks.qz")});
}

TEST(DataFileOnDisk, BackupFoldersRotateAndKeepDatedCopies)
{
    const QString dir = zuvtest::NewTempDir();
    const QString backups = dir + QStringLiteral("/backups");
    const QString file = dir + QStringLiteral("/tasks.qz");
    QDir().mkpath(backups);
    zuvtest::WriteFile(backups + QStringLiteral("/tasks.qz-(01).bak"), "old 01");
    zuvtest::WriteFile(backups + QStringLiteral("/tasks.qz-(02).bak"), "old 02");

    auto db = NewDatabase();
    AddTasks(*db, 1, QStringLiteral("t"));
    db->SaveToFile(file, {}, false, false);
    const QByteArray saved = zuvtest::ReadFile(file);
    TSaveBackupOptions &options = db->SaveBackupOptions();
    options.RunAdvancedBackup = true;
    options.BackupFolder = backups;
    options.EverySaveHowManyBackups = 3;
    options.DoDailyBackups = true;
    options.BackupFolderDaily = dir + QStringLiteral("/daily");

    AddTasks(*db, 1, QStringLiteral("u"));
    db->SaveToFile(file, {}, false, false);
    EXPECT_EQ(zuvtest::ReadFile(backups + QStringLiteral("/tasks.qz-(03).bak")), QByteArray("old 02"));
    EXPECT_EQ(zuvtest::ReadFile(backups + QStringLiteral("/tasks.qz-(02).bak")), QByteArray("old 01"));
    EXPECT_EQ(zuvtest::ReadFile(backups + QStringLiteral("/tasks.qz-(01).bak")), saved);
    // Dated copies: the fixed day is Friday 2024-03-15, ISO week 11.
    EXPECT_EQ(FilesIn(dir + QStringLiteral("/daily")), QStringList{QStringLiteral("tasks.qz-2024-03-15.bak")});
    EXPECT_EQ(FilesIn(backups),
              (QStringList{QStringLiteral("tasks.qz-(01).bak"), QStringLiteral("tasks.qz-(02).bak"),
                           QStringLiteral("tasks.qz-(03).bak"), QStringLiteral("tasks.qz-2024-(03 month).bak"),
                           QStringLiteral("tasks.qz-2024-(11 week).bak")}));
    // The backup folders hold the previous file: no ".bak" beside it.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));

    // A second save the same day keeps the day's first copy; the oldest rotating copy goes.
    const QByteArray second = zuvtest::ReadFile(file);
    db->SaveToFile(file, {}, false, false);
    EXPECT_EQ(zuvtest::ReadFile(dir + QStringLiteral("/daily/tasks.qz-2024-03-15.bak")), saved);
    EXPECT_EQ(zuvtest::ReadFile(backups + QStringLiteral("/tasks.qz-(01).bak")), second);
    EXPECT_EQ(zuvtest::ReadFile(backups + QStringLiteral("/tasks.qz-(03).bak")), QByteArray("old 01"));
}

TEST(DataFileOnDisk, FailingBackupIsShownAndSwitchedOff)
{
    const QString dir = zuvtest::NewTempDir();
    const QString file = dir + QStringLiteral("/tasks.qz");
    zuvtest::WriteFile(dir + QStringLiteral("/not-a-folder"), "x");
    auto db = NewDatabase();
    db->SaveToFile(file, {}, false, false);
    const QByteArray previous = zuvtest::ReadFile(file);
    db->SaveBackupOptions().RunAdvancedBackup = true;
    db->SaveBackupOptions().BackupFolder = dir + QStringLiteral("/not-a-folder");

    TErrorBoxes boxes;
    AddTasks(*db, 1, QStringLiteral("t"));
    db->SaveToFile(file, {}, false, false);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Could not backup data file: Could not copy file: ")));
    EXPECT_FALSE(db->SaveBackupOptions().RunAdvancedBackup);
    // The save went on, and the previous file stays as ".bak".
    EXPECT_EQ(zuvtest::ReadFile(file + QStringLiteral(".bak")), previous);
    EXPECT_NE(zuvtest::ReadFile(file), previous);
}

TEST(DataFileOnDisk, ReadOnlyOpen)
{
    const QString dir = zuvtest::NewTempDir();
    const QString file = dir + QStringLiteral("/tasks.qz");
    NewDatabase()->SaveToFile(file, {}, false, false);
    const QByteArray bytes = zuvtest::ReadFile(file);

    auto db = NewDatabase();
    db->LoadFromFile(file, {}, false, true);
    EXPECT_TRUE(db->DBReadOnlyMode());
    EXPECT_FALSE(db->DBFileLocked());
    EXPECT_EQ(zuvtest::MessageOf<ExSaveError>([&] { db->SaveToFile(file, {}, false, false); }),
              QStringLiteral("Could not overwrite data file opened in ReadOnly mode."));
    EXPECT_TRUE(db->DBReadOnlyMode());
    EXPECT_EQ(zuvtest::ReadFile(file), bytes);

    const QString copy = dir + QStringLiteral("/copy.qz");
    db->SaveToFile(copy, {}, false, false);
    EXPECT_FALSE(db->DBReadOnlyMode());
    EXPECT_EQ(db->DBLoadedFromFile(), copy);
    EXPECT_TRUE(db->DBFileLocked());
}

TEST(DataFileOnDisk, MissingAndLockedFiles)
{
    const QString dir = zuvtest::NewTempDir();
    const QString file = dir + QStringLiteral("/tasks.qz");
    auto db = NewDatabase();
    EXPECT_EQ(zuvtest::MessageOf<ExFileNotFound>([&] { db->LoadFromFile(file, {}, false, false); }),
              QStringLiteral("File not found: ") + file);

    AddTasks(*db, 2, QStringLiteral("t"));
    db->SaveToFile(file, {}, false, false);
    const QByteArray bytes = zuvtest::ReadFile(file);

    // Another database may read the open file but neither open it for writing nor replace it,
    // and is told why.
    auto other = NewDatabase();
    EXPECT_EQ(zuvtest::MessageOf<ExFileLocked>([&] { other->LoadFromFile(file, {}, false, false); }),
              QStringLiteral("File is readonly or locked by another user: The file is open in another database, or another program holds it locked for writing."));
    other->LoadFromFile(file, {}, false, true);
    EXPECT_EQ(other->TaskTreeRoot()->ChildCount(), 2);
    // It is only open: nothing about the file for the user to change.
    for (const bool unnamed : {true, false}) {
        SetUnnamedTemporaryFiles(unnamed);
        auto third = NewDatabase();
        EXPECT_EQ(zuvtest::MessageOf<ExSaveError>([&] { third->SaveToFile(file, {}, false, false); }),
                  QStringLiteral("Could not write file \"%1\". The file is open in another database, or another program holds it locked for writing.").arg(file))
            << unnamed;
        EXPECT_EQ(zuvtest::ReadFile(file), bytes);
    }
    SetUnnamedTemporaryFiles(true);

    // Clearing the database lets the file go.
    db->Clear(true);
    EXPECT_FALSE(db->DBFileLocked());
    other->LoadFromFile(file, {}, false, false);
    EXPECT_TRUE(other->DBFileLocked());
}

// Whatever fails while saving, the previous file stays where it was, nothing half-written
// is left beside it and the database keeps its lock.
TEST(DataFileOnDisk, FailedSaveLeavesThePreviousFile)
{
    struct TCase
    {
        const char *Name;
        std::function<void(const QString &aDir, const QString &aFile)> Break;
        std::function<void(const QString &aDir)> Repair;
        QString MessageStart;
    };
    const QString writeText = QStringLiteral("Could not write file \"%1\". Make sure it is not readonly, ZUV has "
                                             "write access to it and there is enough space on the disk.");
    const std::vector<TCase> cases = {
        {"the disk is full",
         [](const QString &, const QString &) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 256;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [](const QString &) {
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = limit.rlim_max;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         writeText + QStringLiteral("(EWriteError: ")},
        {"the folder is not writable",
         [](const QString &aDir, const QString &) {
             QFile::setPermissions(aDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         [](const QString &aDir) {
             QFile::setPermissions(aDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         },
         writeText + QStringLiteral("(EFCreateError: ")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (QByteArray(c.Name) == "the folder is not writable" && geteuid() == 0)
            continue; // permissions do not stop the superuser
        const QString dir = zuvtest::NewTempDir();
        const QString file = dir + QStringLiteral("/tasks.qz");
        auto db = NewDatabase();
        AddTasks(*db, 2, QStringLiteral("t"));
        db->SaveToFile(file, {}, true, false);
        const QByteArray previous = zuvtest::ReadFile(file);
        const QStringList files = FilesIn(dir);

        AddTasks(*db, 300, QStringLiteral("a longer task caption that takes room "));
        c.Break(dir, file);
        QString message;
        try {
            db->SaveToFile(file, {}, true, false);
        } catch (const ExSaveError &e) {
            message = e.Message();
        }
        c.Repair(dir);
        EXPECT_TRUE(message.startsWith(c.MessageStart.arg(file))) << message.toStdString();
        EXPECT_EQ(zuvtest::ReadFile(file), previous);
        QStringList after = FilesIn(dir);
        after.removeAll(QStringLiteral("tasks.qz.bak"));
        EXPECT_EQ(after, files);
        EXPECT_TRUE(db->DBFileLocked());
        EXPECT_EQ(db->DBLoadedFromFile(), file);

        // Once the cause is gone the same save works.
        QDir(file + QStringLiteral(".bak")).removeRecursively();
        db->SaveToFile(file, {}, true, false);
        auto reader = NewDatabase();
        db.reset();
        reader->LoadFromFile(file, {}, false, false);
        EXPECT_EQ(reader->TaskTreeRoot()->ChildCount(), 302);
    }
}

namespace {

// Runs the disabled test aTest of this program in a child with aVariable set to aValue, and
// kills it once it says "stopped" (the child's temporary folders go inside this test's);
// returns what it printed up to then, or all of it when it ended first.
QByteArray KillWhereItStops(const QString &aTest, const QString &aVariable, const QString &aValue)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(aVariable, aValue);
    environment.insert(QStringLiteral("TMPDIR"), zuvtest::NewTempDir());
    child.setProcessEnvironment(environment);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=DataFileOnDisk.DISABLED_") + aTest,
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray output;
    while (!output.contains("stopped") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished();
    output += child.readAllStandardOutput();
    return output.contains("stopped") ? QByteArray("stopped") : output;
}

} // namespace

// The child's side of KilledSavesLeaveNoTemporaryFilesBehind, run by it alone: a save of the data
// file it names that stops at its failing backup's error box, between writing the temporary file
// and putting it in place, and says so on its output.
TEST(DataFileOnDisk, DISABLED_SaveStoppedMidway)
{
    const QString file = qEnvironmentVariable("ZUV_SAVE_STOPPED_MIDWAY");
    if (file.isEmpty())
        GTEST_SKIP();
    SetUnnamedTemporaryFiles(false);
    class TStop : public TErrorBoxes
    {
    public:
        void ShowError(const QString &) override
        {
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            for (;;)
                pause();
        }
    } stop;
    auto db = NewDatabase();
    AddTasks(*db, 1000, QStringLiteral("killed "));
    db->SaveBackupOptions().RunAdvancedBackup = true;
    db->SaveBackupOptions().BackupFolder = QFileInfo(file).path() + QStringLiteral("/not-a-folder");
    db->SaveToFile(file, {}, true, false);
    ADD_FAILURE() << "the save did not stop";
}

// Where the file system cannot make an unnamed temporary file, a save killed midway leaves its
// temporary file beside the data file; kills do not pile them up, and the next save leaves none.
TEST(DataFileOnDisk, KilledSavesLeaveNoTemporaryFilesBehind)
{
    SetUnnamedTemporaryFiles(false);
    struct TRestore
    {
        ~TRestore() { SetUnnamedTemporaryFiles(true); }
    } restore;
    const QString dir = zuvtest::NewTempDir();
    const QString file = dir + QStringLiteral("/tasks.qz");
    zuvtest::WriteFile(dir + QStringLiteral("/not-a-folder"), "x");
    const QString expected = QStringLiteral("not-a-folder tasks.qz");
    auto db = NewDatabase();
    AddTasks(*db, 3, QStringLiteral("first "));
    db->SaveToFile(file, {}, true, false);
    ASSERT_EQ(FilesIn(dir).join(QLatin1Char(' ')), expected);

    for (int kill = 0; kill < 3; ++kill)
        ASSERT_EQ(KillWhereItStops(QStringLiteral("SaveStoppedMidway"), QStringLiteral("ZUV_SAVE_STOPPED_MIDWAY"), file),
                  "stopped");
    // At most the last one's temporary file is there.
    const QStringList left = FilesIn(dir);
    EXPECT_LE(left.size(), 3) << left.join(QLatin1Char(' ')).toStdString();

    AddTasks(*db, 1, QStringLiteral("second "));
    db->SaveToFile(file, {}, true, false);
    EXPECT_EQ(FilesIn(dir).join(QLatin1Char(' ')), expected);
    auto other = NewDatabase();
    db.reset();
    other->LoadFromFile(file, {}, false, true);
    EXPECT_EQ(other->TaskTreeRoot()->ChildCount(), 4);
}

// Two saves of one file at once through the named temporary file: the second is refused rather
// than sharing the first's temporary file, and the first still puts its content in place.
TEST(DataFileOnDisk, NamedTemporaryFileServesOneSaveAtATime)
{
    SetUnnamedTemporaryFiles(false);
    struct TRestore
    {
        ~TRestore() { SetUnnamedTemporaryFiles(true); }
    } restore;
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/out.txt");
    TSafeSave first(file);
    first.Write("first");
    try {
        TSafeSave second(file);
        ADD_FAILURE() << "a second save of the file was let in";
    } catch (const ESaveFailure &e) {
        EXPECT_EQ(e.Reason(), QStringLiteral("Another save of the file is under way."));
    }
    first.Commit();
    EXPECT_EQ(zuvtest::ReadFile(file), QByteArray("first"));
    EXPECT_EQ(FilesIn(QFileInfo(file).path()), QStringList{QStringLiteral("out.txt")});
}

namespace {

// What a folder holds, name by name: kind, mode, owner, and content or link target.
QMap<QString, QString> FolderState(const QString &aDir)
{
    QMap<QString, QString> state;
    QDirIterator it(aDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString entry = QStringLiteral("mode %1 uid %2 ").arg(st.st_mode, 0, 8).arg(st.st_uid);
        if (S_ISLNK(st.st_mode))
            entry += QStringLiteral("-> ") + QFile::symLinkTarget(path);
        else if (S_ISREG(st.st_mode))
            entry += QString::fromLatin1(zuvtest::ReadFile(path).toHex());
        state.insert(QDir(aDir).relativeFilePath(path), entry);
    }
    return state;
}

// The two kinds of save with a fixed temporary name: the data file's and every other file's.
struct TFixedNameSaver
{
    const char *Name;
    QString Suffix;
    std::function<void(const QString &aFile)> Save;
    std::function<bool(const QString &aFile)> Saved;
};

std::vector<TFixedNameSaver> FixedNameSavers()
{
    return {
        {"data file", QStringLiteral(".$ZUVTmpQzFile$"),
         [](const QString &aFile) {
             auto db = NewDatabase();
             AddTasks(*db, 5, QStringLiteral("saved "));
             db->SaveToFile(aFile, {}, true, false);
         },
         [](const QString &aFile) {
             auto db = NewDatabase();
             db->LoadFromFile(aFile, {}, false, true);
             return db->TaskTreeRoot()->ChildCount() == 5;
         }},
        {"other file", KSaveTemporarySuffix, [](const QString &aFile) { SaveFileSafely(aFile, QByteArray("saved")); },
         [](const QString &aFile) { return zuvtest::ReadFile(aFile) == "saved"; }},
    };
}

struct TNamedTemporaryFiles
{
    TNamedTemporaryFiles() { SetUnnamedTemporaryFiles(false); }
    ~TNamedTemporaryFiles() { SetUnnamedTemporaryFiles(true); }
};

// Plants each kind of thing at the temporary name, owned by aPlanter, and saves: the save
// makes a file of its own there or at a fresh name, and every other file stays as it was.
void SaveOverPlantedTemporaryNames(uid_t aPlanter)
{
    TNamedTemporaryFiles named;
    const auto own = [aPlanter](const QString &aPath) {
        ASSERT_EQ(::lchown(QFile::encodeName(aPath).constData(), aPlanter, aPlanter), 0) << aPath.toStdString();
    };
    const struct
    {
        const char *Name;
        std::function<void(const QString &aDir, const QString &aTemporary)> Plant;
    } plants[] = {
        {"a read-only leftover",
         [&](const QString &, const QString &aTemporary) {
             zuvtest::WriteFile(aTemporary, "left by a killed save");
             QFile::setPermissions(aTemporary,
                                   QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
             own(aTemporary);
         }},
        {"a file with a second name its owner keeps",
         [&](const QString &aDir, const QString &aTemporary) {
             const QString kept = aDir + QStringLiteral("/kept");
             zuvtest::WriteFile(kept, "the owner's");
             own(kept);
             ASSERT_EQ(::link(QFile::encodeName(kept).constData(), QFile::encodeName(aTemporary).constData()), 0);
         }},
        {"a link to a private file",
         [&](const QString &aDir, const QString &aTemporary) {
             const QString secret = aDir + QStringLiteral("/private/secret");
             zuvtest::WriteFile(secret, "secret");
             QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             ASSERT_TRUE(QFile::link(secret, aTemporary));
             own(aTemporary);
         }},
        {"a dangling link",
         [&](const QString &aDir, const QString &aTemporary) {
             ASSERT_TRUE(QFile::link(aDir + QStringLiteral("/private/made-through-the-link"), aTemporary));
             own(aTemporary);
         }},
        {"a FIFO",
         [&](const QString &, const QString &aTemporary) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(aTemporary).constData(), 0666), 0);
             own(aTemporary);
         }},
    };
    for (const TFixedNameSaver &saver : FixedNameSavers()) {
        for (const auto &plant : plants) {
            SCOPED_TRACE(std::string(saver.Name) + ", " + plant.Name);
            const QString dir = zuvtest::NewTempDir();
            QDir().mkpath(dir + QStringLiteral("/private"));
            QFile::setPermissions(dir + QStringLiteral("/private"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const QString file = dir + QStringLiteral("/tasks.qz");
            zuvtest::WriteFile(file, "earlier");
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
            const QString temporary = file + saver.Suffix;
            plant.Plant(dir, temporary);
            QMap<QString, QString> before = FolderState(dir);
            before.remove(QStringLiteral("tasks.qz"));
            // The user's own leftover goes; another user's stays as it is.
            if (aPlanter == geteuid())
                before.remove(QFileInfo(temporary).fileName());

            EXPECT_NO_THROW(saver.Save(file));
            EXPECT_TRUE(saver.Saved(file));
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            QMap<QString, QString> after = FolderState(dir);
            after.remove(QStringLiteral("tasks.qz"));
            after.remove(QStringLiteral("tasks.qz.bak"));
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace

TEST(DataFileOnDisk, NothingAtTheTemporaryNameIsWrittenIntoOrTakenOver)
{
    SaveOverPlantedTemporaryNames(geteuid());
}

TEST(DataFileOnDisk, ASecondUsersFilesAtTheTemporaryNameStayTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the planted files to a second user";
    SaveOverPlantedTemporaryNames(65534);
}

// A folder at the temporary name, or another save holding it, refuses the save with a message
// that says so; the earlier file stays.
TEST(DataFileOnDisk, ATemporaryNameInUseRefusesTheSaveAndSaysWhy)
{
    TNamedTemporaryFiles named;
    for (const TFixedNameSaver &saver : FixedNameSavers()) {
        SCOPED_TRACE(saver.Name);
        const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
        zuvtest::WriteFile(file, "earlier");
        const QString temporary = file + saver.Suffix;
        QDir().mkpath(temporary + QStringLiteral("/inside"));
        QString message;
        try {
            saver.Save(file);
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_TRUE(
            message.contains(QStringLiteral("A folder is in the way of the temporary file \"%1\".").arg(temporary)))
            << message.toStdString();
        EXPECT_TRUE(QFileInfo::exists(temporary + QStringLiteral("/inside")));
        EXPECT_EQ(zuvtest::ReadFile(file), "earlier");
        QDir(temporary).removeRecursively();

        message.clear();
        {
            TSafeSave other(file, saver.Suffix);
            other.Write("other");
            try {
                saver.Save(file);
            } catch (const Exception &e) {
                message = e.Message();
            }
            other.Commit();
        }
        // The data file's own wording, without the advice on read-only files that does not apply.
        const QString start =
            saver.Suffix == KSaveTemporarySuffix ? QStringLiteral("Cannot") : QStringLiteral("Could not");
        EXPECT_EQ(message,
                  start + QStringLiteral(" write file \"%1\". Another save of the file is under way.").arg(file));
        EXPECT_EQ(zuvtest::ReadFile(file), "other");
        EXPECT_FALSE(QFileInfo::exists(temporary));
    }
}

namespace {

// A save killed while it wrote over a read-only data file leaves a read-only temporary file;
// the next save goes through all the same and keeps the file read-only.
void SaveOverReadOnlyLeftovers()
{
    TNamedTemporaryFiles named;
    const auto readOnly = [](const QString &aPath) {
        QFile::setPermissions(aPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    };
    for (const TFixedNameSaver &saver : FixedNameSavers()) {
        SCOPED_TRACE(saver.Name);
        const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
        zuvtest::WriteFile(file, "earlier");
        readOnly(file);
        const QString temporary = file + saver.Suffix;
        zuvtest::WriteFile(temporary, "left by a killed save");
        readOnly(temporary);
        EXPECT_NO_THROW(saver.Save(file));
        EXPECT_TRUE(saver.Saved(file));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_FALSE(QFileInfo::exists(temporary));
    }
}

} // namespace

// The child's side of AReadOnlyLeftoverDoesNotBlockLaterSaves when that runs as root: the same
// saves by a user whom permissions stop.
TEST(DataFileOnDisk, DISABLED_SaveOverReadOnlyLeftoversAsASecondUser)
{
    if (qEnvironmentVariableIsEmpty("ZUV_READ_ONLY_LEFTOVERS"))
        GTEST_SKIP();
    SaveOverReadOnlyLeftovers();
}

TEST(DataFileOnDisk, AReadOnlyLeftoverDoesNotBlockLaterSaves)
{
    if (geteuid() != 0) {
        SaveOverReadOnlyLeftovers();
        return;
    }
    // Permissions do not stop root: the saves run in a child that is another user, in a folder
    // of this test's that the child owns.
    const QString root = zuvtest::TempRoot();
    const QFileDevice::Permissions rootPermissions = QFileInfo(root).permissions();
    QFile::setPermissions(root, rootPermissions | QFileDevice::ExeOther);
    struct TRestore
    {
        QString Root;
        QFileDevice::Permissions Permissions;
        ~TRestore() { QFile::setPermissions(Root, Permissions); }
    } restore{root, rootPermissions};
    const QString childTemp = zuvtest::NewTempDir();
    ASSERT_EQ(::chown(QFile::encodeName(childTemp).constData(), 65534, 65534), 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZUV_READ_ONLY_LEFTOVERS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), childTemp);
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=DataFileOnDisk.DISABLED_SaveOverReadOnlyLeftoversAsASecondUser"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    // A checkout in a folder only root may enter (a clone under mktemp -d) is out of the child's reach.
    if (!child.waitForStarted(120000) && child.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "a second user (uid 65534) cannot run this test program where it lies";
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == 77)
        GTEST_SKIP() << "cannot run a child as a second user (uid 65534)";
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
}

namespace {

// The file system's abilities a save meets, each way round.
struct TFileSystemKind
{
    const char *Name;
    bool Unnamed;
    bool HardLinks;
};
const TFileSystemKind KFileSystemKinds[] = {{"unnamed temporary files, hard links", true, true},
                                            {"named temporary files, hard links", false, true},
                                            {"unnamed temporary files, no hard links", true, false},
                                            {"named temporary files, no hard links", false, false}};

// Sets the file system's abilities and the umask 022 for a test's span.
struct TFileSystemAs
{
    explicit TFileSystemAs(const TFileSystemKind &aKind) : Mask(::umask(022))
    {
        SetUnnamedTemporaryFiles(aKind.Unnamed);
        SetHardLinks(aKind.HardLinks);
    }
    ~TFileSystemAs()
    {
        SetUnnamedTemporaryFiles(true);
        SetHardLinks(true);
        ::umask(Mask);
    }
    mode_t Mask;
};

constexpr uid_t KSecondUser = 65534;

// A folder several users write, as /tmp is: sticky, writable by all, owned by this user.
QString NewSharedFolder(const QString &aDir)
{
    const QString shared = aDir + QStringLiteral("/shared");
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    return shared;
}

// A file only its owner may read, in a folder only its owner may enter.
QString NewPrivateFile(const QString &aDir, uid_t aOwner)
{
    const QString folder = aDir + QStringLiteral("/private");
    QDir().mkpath(folder);
    const QString secret = folder + QStringLiteral("/secret");
    zuvtest::WriteFile(secret, "secret");
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_EQ(::chown(QFile::encodeName(secret).constData(), aOwner, aOwner), 0);
    EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), aOwner, aOwner), 0);
    return secret;
}

void Own(const QString &aPath, uid_t aOwner)
{
    ASSERT_EQ(::lchown(QFile::encodeName(aPath).constData(), aOwner, aOwner), 0) << aPath.toStdString();
}

// A folder's state less the names a save may make.
QMap<QString, QString> Without(QMap<QString, QString> aState, const QStringList &aMade)
{
    for (const QString &name : aMade)
        aState.remove(name);
    return aState;
}

} // namespace

// Another user's link, file or FIFO at a data file's or an output's name in a shared folder: the
// save never writes through their link, never hands them the saved data and never waits; every
// other file stays as it was.
TEST(DataFileOnDisk, AnotherUsersThingAtTheNameNeitherBendsNorHoldsTheSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the planted things to a second user";
    struct TSaver
    {
        const char *Name;
        std::function<void(const QString &aFile)> Save;
        std::function<bool(const QString &aFile)> Saved;
    };
    const TSaver savers[] = {
        {"data file",
         [](const QString &aFile) {
             auto db = NewDatabase();
             AddTasks(*db, 5, QStringLiteral("saved "));
             db->SaveToFile(aFile, {}, false, true);
         },
         [](const QString &aFile) {
             auto db = NewDatabase();
             db->LoadFromFile(aFile, {}, false, true);
             return db->TaskTreeRoot()->ChildCount() == 5;
         }},
        {"output", [](const QString &aFile) { SaveFileSafely(aFile, QByteArray("saved")); },
         [](const QString &aFile) { return zuvtest::ReadFile(aFile) == "saved"; }},
    };
    struct TPlant
    {
        const char *Name;
        std::function<void(const QString &aFile, const QString &aSecret)> Plant;
        // What the refusal says; empty where the save goes through.
        QString Refusal;
        // The save goes through the link to the private file.
        bool Through = false;
    };
    const TPlant plants[] = {
        {"a link to a private file",
         [](const QString &aFile, const QString &aSecret) {
             ASSERT_TRUE(QFile::link(aSecret, aFile));
             Own(aFile, KSecondUser);
         },
         QStringLiteral("is a symbolic link another user made in a folder others may write: it is not followed.")},
        {"a dangling link",
         [](const QString &aFile, const QString &aSecret) {
             ASSERT_TRUE(QFile::link(aSecret + QStringLiteral("-made-through-the-link"), aFile));
             Own(aFile, KSecondUser);
         },
         QStringLiteral("is a symbolic link another user made in a folder others may write: it is not followed.")},
        {"a file of mode 0666",
         [](const QString &aFile, const QString &) {
             zuvtest::WriteFile(aFile, "theirs");
             ::chmod(QFile::encodeName(aFile).constData(), 0666);
             Own(aFile, KSecondUser);
         },
         QString()},
        {"a FIFO",
         [](const QString &aFile, const QString &) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(aFile).constData(), 0666), 0);
             Own(aFile, KSecondUser);
         },
         QStringLiteral("It is not a regular file")},
        {"the saving user's own link", [](const QString &aFile, const QString &aSecret) {
             ASSERT_TRUE(QFile::link(aSecret, aFile));
         },
         QString(), true},
    };
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TSaver &saver : savers) {
            for (const TPlant &plant : plants) {
                // An output that is a FIFO is written into, by its own rule.
                if (QByteArray(saver.Name) == "output" && QByteArray(plant.Name) == "a FIFO")
                    continue;
                SCOPED_TRACE(std::string(kind.Name) + ", " + saver.Name + ", " + plant.Name);
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString secret = NewPrivateFile(dir, 0);
                const QString file = NewSharedFolder(dir) + QStringLiteral("/tasks.qz");
                plant.Plant(file, secret);
                const QMap<QString, QString> before = FolderState(dir);
                // A reader on the FIFO keeps a save that writes into it from waiting.
                const int reader = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);

                QString message;
                try {
                    saver.Save(file);
                } catch (const Exception &e) {
                    message = e.Message();
                }
                if (reader >= 0)
                    ::close(reader);
                if (!plant.Refusal.isEmpty()) {
                    EXPECT_TRUE(message.contains(plant.Refusal)) << message.toStdString();
                    if (plant.Refusal.startsWith(QLatin1Char('i'))) {
                        EXPECT_TRUE(message.contains(QLatin1Char('"') + file + QLatin1Char('"')))
                            << message.toStdString();
                    }
                    EXPECT_EQ(FolderState(dir), before);
                    continue;
                }
                EXPECT_EQ(message, QString());
                EXPECT_TRUE(saver.Saved(file));
                if (plant.Through) {
                    EXPECT_TRUE(QFileInfo(file).isSymLink());
                    const QStringList made = {QStringLiteral("private/secret"), QStringLiteral("shared/tasks.qz.bak")};
                    EXPECT_EQ(Without(FolderState(dir), made), Without(before, made));
                    continue;
                }
                struct stat st;
                ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_uid, 0u);
                EXPECT_EQ(st.st_mode & 07777, 0644u);
                const QStringList made = {QStringLiteral("shared/tasks.qz"), QStringLiteral("shared/tasks.qz.bak")};
                EXPECT_EQ(Without(FolderState(dir), made), Without(before, made));
            }
        }
    }
}

namespace {

// Makes this root process act as the second user on files until destroyed; false when it cannot.
struct TActAsSecondUser
{
    TActAsSecondUser() { Acting = ::setegid(KSecondUser) == 0 && ::seteuid(KSecondUser) == 0; }
    ~TActAsSecondUser()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            std::abort();
    }
    bool Acting;
};

// Lets the second user pass through the tests' root folder for a test's span.
struct TRootPassable
{
    TRootPassable() : Permissions(QFileInfo(zuvtest::TempRoot()).permissions())
    {
        QFile::setPermissions(zuvtest::TempRoot(), Permissions | QFileDevice::ExeOther);
    }
    ~TRootPassable() { QFile::setPermissions(zuvtest::TempRoot(), Permissions); }
    QFileDevice::Permissions Permissions;
};

} // namespace

// In a shared folder another user may leave at the temporary names and at the ".bak" what the
// saving user cannot remove: a link, a leftover, a folder. The save goes through all the same,
// through a fresh temporary name or without its ".bak", and leaves their things as they were.
TEST(DataFileOnDisk, WhatTheSavingUserCannotRemoveCostsNoSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant what a second user, as whom the saves run, cannot remove";
    TRootPassable passable;
    // A name that cannot be removed stays so: the retries meant for a file another program is
    // moving need not wait here.
    struct TNoPauses
    {
        TNoPauses() { SetRetrySleep([](int) {}); }
        ~TNoPauses() { SetRetrySleep(nullptr); }
    } noPauses;
    struct TPlant
    {
        const char *Name;
        QString At; // the name planted at, after the saved file's
        std::function<void(const QString &aAt, const QString &aSecret)> Plant;
    };
    const TPlant plants[] = {
        {"a leftover at the data file's temporary name", QStringLiteral(".$ZUVTmpQzFile$"),
         [](const QString &aAt, const QString &) { zuvtest::WriteFile(aAt, "left"); }},
        {"a folder at the data file's temporary name", QStringLiteral(".$ZUVTmpQzFile$"),
         [](const QString &aAt, const QString &) { QDir().mkpath(aAt + QStringLiteral("/inside")); }},
        {"a dangling link at the .bak", QStringLiteral(".bak"),
         [](const QString &aAt, const QString &aSecret) {
             ASSERT_TRUE(QFile::link(aSecret + QStringLiteral("-made-through-the-link"), aAt));
         }},
        {"a link at the .bak to the user's private file", QStringLiteral(".bak"),
         [](const QString &aAt, const QString &aSecret) { ASSERT_TRUE(QFile::link(aSecret, aAt)); }},
        {"a folder at the .bak", QStringLiteral(".bak"),
         [](const QString &aAt, const QString &) { QDir().mkpath(aAt + QStringLiteral("/inside")); }},
        {"a leftover at the errors file's temporary name", KSaveTemporarySuffix,
         [](const QString &aAt, const QString &) { zuvtest::WriteFile(aAt, "left"); }},
    };
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TPlant &plant : plants) {
            SCOPED_TRACE(std::string(kind.Name) + ", " + plant.Name);
            TFileSystemAs as(kind);
            const QString dir = zuvtest::NewTempDir();
            const QString secret = NewPrivateFile(dir, KSecondUser);
            const QString shared = NewSharedFolder(dir);
            const bool dataFile = plant.At != KSaveTemporarySuffix;
            const QString file = shared + (dataFile ? QStringLiteral("/tasks.qz") : QStringLiteral("/out.xml_errors.txt"));
            const auto save = [&](int aTasks) {
                if (dataFile) {
                    auto db = NewDatabase();
                    AddTasks(*db, aTasks, QStringLiteral("saved "));
                    TActAsSecondUser as;
                    ASSERT_TRUE(as.Acting);
                    db->SaveToFile(file, {}, false, true);
                    return;
                }
                TActAsSecondUser as;
                ASSERT_TRUE(as.Acting);
                TSafeSave errors(file, KSaveTemporarySuffix, TSaveName::RegularFileOnly);
                errors.Write(QByteArray::number(aTasks));
                errors.Commit();
            };
            save(2);
            ::chmod(QFile::encodeName(file).constData(), 0600);
            plant.Plant(file + plant.At, secret);
            const QString name = QStringLiteral("shared/") + QFileInfo(file).fileName();
            const QStringList made = {name, name + QStringLiteral(".bak")};
            const QMap<QString, QString> before = FolderState(dir);

            // The log goes where the second user may write it.
            const QString logs = zuvtest::NewTempDir();
            ::chmod(QFile::encodeName(logs).constData(), 0777);
            struct TLogTo
            {
                explicit TLogTo(const QString &aFile) : Previous(MainLog().LogFileName())
                {
                    MainLog().SetLogFileName(aFile);
                }
                ~TLogTo() { MainLog().SetLogFileName(Previous); }
                QString Previous;
            } logTo(logs + QStringLiteral("/log.txt"));

            EXPECT_NO_FATAL_FAILURE(save(5));
            if (dataFile) {
                auto db = NewDatabase();
                db->LoadFromFile(file, {}, false, true);
                EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 5);
            } else {
                EXPECT_EQ(zuvtest::ReadFile(file), "5");
            }
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, KSecondUser);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(Without(FolderState(dir), made), Without(before, made));
            if (plant.At == QLatin1String(".bak")) {
                EXPECT_TRUE(QString::fromUtf8(zuvtest::ReadFile(logs + QStringLiteral("/log.txt")))
                                .contains(QStringLiteral("The previous file was not kept as \"%1.bak\"").arg(file)));
                EXPECT_EQ(FolderState(dir).value(made.at(1)), before.value(made.at(1)));
            }
        }
    }
}

namespace {

// Runs aAct at each of a save's aStep for a test's span, as another user acting between the
// save's steps would.
struct TAtSaveStep
{
    TAtSaveStep(TSaveStep aStep, std::function<void(const QString &aName)> aAct)
        : Previous(SetSaveStepHook([aStep, aAct](TSaveStep aAt, const QString &aName) {
              if (aAt == aStep)
                  aAct(aName);
          }))
    {
    }
    ~TAtSaveStep() { SetSaveStepHook(Previous); }
    TSaveStepHook Previous;
};

// The saves of each kind of file: the data file, an output (links followed), an errors file
// (a name the user never typed).
struct TKindOfSave
{
    const char *Name;
    QString Suffix; // of its fixed temporary name
    std::function<void(const QString &aFile)> Save;
    std::function<bool(const QString &aFile)> Saved;
};

std::vector<TKindOfSave> KindsOfSave()
{
    return {
        {"data file", QStringLiteral(".$ZUVTmpQzFile$"),
         [](const QString &aFile) {
             auto db = NewDatabase();
             AddTasks(*db, 5, QStringLiteral("saved "));
             db->SaveToFile(aFile, {}, false, true);
         },
         [](const QString &aFile) {
             if (!QFileInfo(aFile).isFile())
                 return false;
             auto db = NewDatabase();
             db->LoadFromFile(aFile, {}, false, true);
             return db->TaskTreeRoot()->ChildCount() == 5;
         }},
        {"output", KSaveTemporarySuffix, [](const QString &aFile) { SaveFileSafely(aFile, QByteArray("saved")); },
         [](const QString &aFile) { return zuvtest::ReadFile(aFile) == "saved"; }},
        {"errors file", KSaveTemporarySuffix,
         [](const QString &aFile) {
             TSafeSave errors(aFile, KSaveTemporarySuffix, TSaveName::RegularFileOnly);
             errors.Write("saved");
             errors.Commit();
         },
         [](const QString &aFile) { return zuvtest::ReadFile(aFile) == "saved"; }},
    };
}

QString SaveMessage(const std::function<void()> &aSave)
{
    try {
        aSave();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

struct stat LinkStat(const QString &aPath)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(aPath).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

} // namespace

// A link another user puts at the checked name before the file is put in place (to a private
// file, or to a device of mode 0666 before the new file's mode is set) is replaced itself: its
// target stays as it was, and the saved file is the saving user's, with a new file's mode. The
// device is a node the test makes in its own folder, of no device at all (0, 0), so that not
// even a fault brought back could reach one of the machine's.
TEST(DataFileOnDisk, ALinkSwappedInAfterTheCheckIsReplacedNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a second user's link";
    const struct
    {
        const char *Name;
        TSaveStep At;
        bool ToDevice;
    } plants[] = {{"a link to a private file, after the check", TSaveStep::Checked, false},
                  {"a link to a device, before the commit", TSaveStep::Committing, true}};
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            for (const auto &plant : plants) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name + ", " + plant.Name);
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString secret = NewPrivateFile(dir, 0);
                const QString file = NewSharedFolder(dir) + QStringLiteral("/tasks.qz");
                const QString device = dir + QStringLiteral("/device");
                if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(0, 0)) != 0)
                    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
                ::chmod(QFile::encodeName(device).constData(), 0666);
                const struct stat made = LinkStat(device);
                const QString target = plant.ToDevice ? device : secret;
                {
                    TAtSaveStep step(plant.At, [&](const QString &) {
                        if (LinkStat(file).st_mode == 0) {
                            ASSERT_TRUE(QFile::link(target, file));
                            Own(file, KSecondUser);
                        }
                    });
                    EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
                }
                EXPECT_TRUE(save.Saved(file));
                const struct stat st = LinkStat(file);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_uid, 0u);
                EXPECT_EQ(st.st_mode & 07777, 0644u);
                EXPECT_EQ(zuvtest::ReadFile(secret), "secret");
                EXPECT_EQ(LinkStat(secret).st_mode & 07777, 0600u);
                EXPECT_EQ(LinkStat(device).st_mode, made.st_mode);
                EXPECT_EQ(LinkStat(device).st_rdev, made.st_rdev);
                // Nothing was there before the save: nothing is kept as the previous file.
                EXPECT_EQ(LinkStat(file + QStringLiteral(".bak")).st_mode, 0u);
            }
        }
    }
}

// The ".bak" is the previous file as the save opened it at its start: a link another user puts
// at the data file's name meanwhile (on a first save, or in place of the earlier file) is never
// given a second name nor copied, with hard links or without.
TEST(DataFileOnDisk, ThePreviousFileIsTheOneOpenedAtTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a second user's link";
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(kind.Name) + (first ? ", first save" : ", later save"));
            TFileSystemAs as(kind);
            const QString dir = zuvtest::NewTempDir();
            // Readable, but in a folder only root may enter.
            const QString secret = NewPrivateFile(dir, 0);
            ::chmod(QFile::encodeName(secret).constData(), 0644);
            const QString file = NewSharedFolder(dir) + QStringLiteral("/tasks.qz");
            QByteArray earlier;
            if (!first) {
                auto db = NewDatabase();
                AddTasks(*db, 2, QStringLiteral("earlier "));
                db->SaveToFile(file, {}, false, true);
                earlier = zuvtest::ReadFile(file);
            }
            auto db = NewDatabase();
            AddTasks(*db, 5, QStringLiteral("saved "));
            {
                TAtSaveStep step(TSaveStep::KeepingPrevious, [&](const QString &) {
                    ::unlink(QFile::encodeName(file).constData());
                    ASSERT_TRUE(QFile::link(secret, file));
                    Own(file, KSecondUser);
                });
                EXPECT_EQ(SaveMessage([&] { db->SaveToFile(file, {}, false, true); }), QString());
            }
            const QString bak = file + QStringLiteral(".bak");
            const struct stat kept = LinkStat(bak);
            if (first) {
                EXPECT_EQ(kept.st_mode, 0u);
            } else {
                EXPECT_TRUE(S_ISREG(kept.st_mode));
                EXPECT_EQ(zuvtest::ReadFile(bak), earlier);
            }
            EXPECT_NE(kept.st_ino, LinkStat(secret).st_ino);
            EXPECT_EQ(zuvtest::ReadFile(secret), "secret");
            EXPECT_TRUE(S_ISREG(LinkStat(file).st_mode));
        }
    }
}

// A copy's mode is set on its open file and the copy is put in place only while its temporary
// name still holds it: a link put there in the meantime (a folder others may write, not sticky)
// neither has its target's mode changed nor becomes the ".bak".
TEST(DataFileOnDisk, ACopyIsMadeOnItsOpenFile)
{
    TFileSystemAs as({"named temporary files, no hard links", false, false});
    const QString dir = zuvtest::NewTempDir();
    const QString secret = dir + QStringLiteral("/secret");
    zuvtest::WriteFile(secret, "secret");
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    const QString file = dir + QStringLiteral("/tasks.qz");
    auto db = NewDatabase();
    AddTasks(*db, 2, QStringLiteral("earlier "));
    db->SaveToFile(file, {}, false, true);
    const QByteArray earlier = zuvtest::ReadFile(file);
    AddTasks(*db, 1, QStringLiteral("later "));
    {
        TAtSaveStep step(TSaveStep::CopyWritten, [&](const QString &aCopy) {
            ASSERT_EQ(::rename(QFile::encodeName(aCopy).constData(),
                               QFile::encodeName(dir + QStringLiteral("/moved")).constData()),
                      0);
            ASSERT_TRUE(QFile::link(secret, aCopy));
        });
        EXPECT_EQ(SaveMessage([&] { db->SaveToFile(file, {}, false, true); }), QString());
    }
    EXPECT_EQ(LinkStat(secret).st_mode & 07777, 0600u);
    EXPECT_FALSE(S_ISLNK(LinkStat(file + QStringLiteral(".bak")).st_mode));
    EXPECT_NE(zuvtest::ReadFile(file), earlier);
}

namespace {

// Saves a data file at aFile.
void SaveEarlier(const QString &aFile)
{
    auto db = NewDatabase();
    AddTasks(*db, 2, QStringLiteral("earlier "));
    db->SaveToFile(aFile, {}, false, true);
}

// A lock on a file taken by aCommand in another process, held until Release or destruction: by
// default a read lock on the whole file, as anyone who may read the file can take; aLength 0
// is the whole file.
class TLockElsewhere
{
public:
    TLockElsewhere(const QString &aFile, short aCommand, short aType = F_RDLCK, off_t aLength = 0)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        const QByteArray path = QFile::encodeName(aFile);
        FChild = ::fork();
        if (FChild == 0) {
            // Holds the lock until the test closes its end of the pipe.
            ::close(hold[1]);
            const int reader = ::open(path.constData(), aType == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock lock {};
            lock.l_type = aType;
            lock.l_whence = SEEK_SET;
            lock.l_len = aLength;
            const char held = reader >= 0 && ::fcntl(reader, aCommand, &lock) == 0 ? '1' : '0';
            char byte = 0;
            if (::write(ready[1], &held, 1) == 1 && ::read(hold[0], &byte, 1) >= 0)
                ::_exit(0);
            ::_exit(1);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char held = '0';
        Held = FChild > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
        FHold = hold[1];
    }
    ~TLockElsewhere() { Release(); }
    pid_t Process() const { return FChild; }
    void Release()
    {
        if (FHold >= 0)
            ::close(FHold);
        FHold = -1;
        if (FChild > 0)
            ::waitpid(FChild, nullptr, 0);
        FChild = -1;
    }
    bool Held = false;

private:
    pid_t FChild = -1;
    int FHold = -1;
};

} // namespace

// A lock anyone who may read the data file can take (a read lock, of either kind) never stops
// its save; a database open for writing still does, and says so.
TEST(DataFileOnDisk, AReadLockNeverBlocksASave)
{
    for (const short command : {short(F_OFD_SETLK), short(F_SETLK)}) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(command == F_SETLK ? "F_SETLK" : "F_OFD_SETLK")
                         + (unnamed ? ", unnamed" : ", named"));
            TFileSystemAs as({"", unnamed, true});
            const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
            SaveEarlier(file);
            TLockElsewhere reader(file, command);
            ASSERT_TRUE(reader.Held);
            auto db = NewDatabase();
            AddTasks(*db, 3, QStringLiteral("saved "));
            EXPECT_EQ(SaveMessage([&] { db->SaveToFile(file, {}, false, true); }), QString());
            auto other = NewDatabase();
            AddTasks(*other, 1, QStringLiteral("other "));
            EXPECT_EQ(SaveMessage([&] { other->SaveToFile(file, {}, false, true); }),
                      QStringLiteral("Could not write file \"%1\". The file is open in another database, or another program holds it locked for writing.").arg(file));
            db.reset();
            EXPECT_EQ(SaveMessage([&] { other->SaveToFile(file, {}, false, true); }), QString());
        }
    }
}

// Another user's leftover at a fixed temporary name, write-locked, is not a save of this user's:
// the save takes a fresh name past it and leaves it as it was.
TEST(DataFileOnDisk, AnotherUsersLockedLeftoverDoesNotHoldTheSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a second user's leftover";
    TNamedTemporaryFiles named;
    for (const TKindOfSave &save : KindsOfSave()) {
        SCOPED_TRACE(save.Name);
        const QString file = NewSharedFolder(zuvtest::NewTempDir()) + QStringLiteral("/tasks.qz");
        const QString leftover = file + save.Suffix;
        zuvtest::WriteFile(leftover, "theirs");
        Own(leftover, KSecondUser);
        const int holder = ::open(QFile::encodeName(leftover).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
        EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
        ::close(holder);
        EXPECT_TRUE(save.Saved(file));
        EXPECT_EQ(zuvtest::ReadFile(leftover), "theirs");
        EXPECT_EQ(LinkStat(leftover).st_uid, KSecondUser);
    }
}

// A name taken again each time the save removed what stood there (another program creating the
// fixed temporary name in a loop) costs no save: after a lost race the save takes a fresh name.
TEST(DataFileOnDisk, ALostRaceForTheTemporaryNameTakesAFreshName)
{
    TNamedTemporaryFiles named;
    for (const TKindOfSave &save : KindsOfSave()) {
        SCOPED_TRACE(save.Name);
        const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
        const QString temporary = file + save.Suffix;
        {
            TAtSaveStep step(TSaveStep::Creating, [&](const QString &aName) {
                if (aName == temporary && LinkStat(temporary).st_mode == 0)
                    zuvtest::WriteFile(temporary, "racer");
            });
            EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
        }
        EXPECT_TRUE(save.Saved(file));
        EXPECT_EQ(zuvtest::ReadFile(temporary), "racer");
    }
}

namespace {

// The fresh names a save of the user's tries first beside aFile, where killed saves leave
// their files: the temporary name's prefix, the user's number and the name's own.
QString KnownFreshName(const QString &aFile, const QString &aSuffix, int aIndex)
{
    return aFile + aSuffix + QLatin1Char('.') + QString::number(qulonglong(geteuid()), 36) + QLatin1Char('s')
           + QString::number(aIndex);
}

} // namespace

// Killed saves that took fresh temporary names leave them behind; the next save of the file
// removes those that are the saving user's and no save holds, and nothing else.
TEST(DataFileOnDisk, LeftoversOfFreshNamesGoWithTheNextSave)
{
    TNamedTemporaryFiles named;
    for (const TKindOfSave &save : KindsOfSave()) {
        SCOPED_TRACE(save.Name);
        const QString dir = zuvtest::NewTempDir();
        const QString file = dir + QStringLiteral("/tasks.qz");
        const QString prefix = file + save.Suffix + QLatin1Char('.');
        const QStringList gone = {KnownFreshName(file, save.Suffix, 0), KnownFreshName(file, save.Suffix, 7)};
        for (const QString &name : gone)
            zuvtest::WriteFile(name, "left by a killed save");
        const QStringList kept = {KnownFreshName(file, save.Suffix, 1), prefix + QStringLiteral("Not-random"),
                                  KnownFreshName(dir + QStringLiteral("/other.qz"), save.Suffix, 0),
                                  KnownFreshName(file, save.Suffix, 2)};
        for (const QString &name : kept)
            zuvtest::WriteFile(name, "kept");
        if (geteuid() == 0)
            Own(kept.at(3), KSecondUser);
        else
            ::unlink(QFile::encodeName(kept.at(3)).constData());
        // A save under way holds its file.
        const int holder = ::open(QFile::encodeName(kept.at(0)).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

        EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
        ::close(holder);
        EXPECT_TRUE(save.Saved(file));
        for (const QString &name : gone)
            EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
        for (const QString &name : kept) {
            if (geteuid() == 0 || name != kept.at(3)) {
                EXPECT_EQ(zuvtest::ReadFile(name), "kept") << name.toStdString();
            }
        }
    }
}

// A save looks for what killed saves left at the same few names however many files others put
// beside the file (as another user may fill a shared folder), and still saves where others took
// those names too.
TEST(DataFileOnDisk, ASaveLooksAtTheSameFewNamesHoweverManyFilesAreBesideIt)
{
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name);
            TFileSystemAs as(kind);
            const QString dir = zuvtest::NewTempDir();
            const QString shared = NewSharedFolder(dir);
            const QString file = shared + QStringLiteral("/tasks.qz");
            const auto looked = [&] {
                const qint64 before = SaveLeftoverNamesLookedAt();
                EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
                EXPECT_TRUE(save.Saved(file));
                return SaveLeftoverNamesLookedAt() - before;
            };
            looked();
            const qint64 alone = looked();
            EXPECT_GT(alone, 0);

            // Files at the forms of the file's and of its ".bak"'s temporary names, and where
            // another user can be had, at the names a save of this user's tries first.
            QStringList planted;
            for (int i = 0; i < 400; ++i) {
                const QString random = QString::number(0x9e3779b97f4a7c15ULL * (i + 1), 36);
                planted << file + save.Suffix + QLatin1Char('.') + random
                        << file + QStringLiteral(".bak") + KSaveTemporarySuffix + QLatin1Char('.') + random;
            }
            if (geteuid() == 0) {
                for (int index = 0; index < 8; ++index)
                    planted << KnownFreshName(file, save.Suffix, index);
            }
            for (const QString &name : planted) {
                zuvtest::WriteFile(name, "another user's");
                if (geteuid() == 0)
                    Own(name, KSecondUser);
            }
            EXPECT_EQ(looked(), alone);
            EXPECT_EQ(looked(), alone);
            for (const QString &name : planted)
                EXPECT_EQ(zuvtest::ReadFile(name), "another user's") << name.toStdString();
        }
    }
}

// The backup folders' copies are made as the ".bak" is: a FIFO or a link at a copy's name is
// neither written into nor followed, and a dangling link at a dated copy's name makes no file
// where it leads.
TEST(DataFileOnDisk, BackupCopiesFollowNoName)
{
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO at the copy's name" : "a link at the copy's name");
        const QString dir = zuvtest::NewTempDir();
        const QString backups = dir + QStringLiteral("/backups");
        QDir().mkpath(backups);
        const QString file = dir + QStringLiteral("/tasks.qz");
        auto db = NewDatabase();
        AddTasks(*db, 2, QStringLiteral("earlier "));
        db->SaveToFile(file, {}, false, true);
        const QByteArray earlier = zuvtest::ReadFile(file);
        const QString mine = dir + QStringLiteral("/mine");
        zuvtest::WriteFile(mine, "mine");
        const QString rotating = backups + QStringLiteral("/tasks.qz-(01).bak");
        const QString monthly = backups + QStringLiteral("/tasks.qz-2024-(03 month).bak");
        int reader = -1;
        if (fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(rotating).constData(), 0600), 0);
            reader = ::open(QFile::encodeName(rotating).constData(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        } else {
            ASSERT_TRUE(QFile::link(mine, rotating));
        }
        ASSERT_TRUE(QFile::link(dir + QStringLiteral("/made-through-the-link"), monthly));
        TSaveBackupOptions &options = db->SaveBackupOptions();
        options.RunAdvancedBackup = true;
        options.BackupFolder = backups;
        options.EverySaveHowManyBackups = 1;

        TErrorBoxes boxes;
        AddTasks(*db, 1, QStringLiteral("later "));
        db->SaveToFile(file, {}, false, false);
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
        }
        EXPECT_EQ(boxes.Shown, QStringList());
        EXPECT_EQ(zuvtest::ReadFile(mine), "mine");
        EXPECT_TRUE(S_ISREG(LinkStat(rotating).st_mode));
        EXPECT_EQ(zuvtest::ReadFile(rotating), earlier);
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/made-through-the-link")));
    }
}

namespace {

// Whether an open file other than this test's holds a write lock on aFile.
bool WriteLockedByADatabase(const QString &aFile)
{
    const int handle = ::open(QFile::encodeName(aFile).constData(), O_RDONLY | O_CLOEXEC);
    const bool locked = handle >= 0 && WriteLockedElsewhere(handle);
    if (handle >= 0)
        ::close(handle);
    return locked;
}

} // namespace

// An open for writing holds the write lock or is refused, saying what holds the file: a read
// lock anyone who may read it can take (of either kind), or another database open for writing.
// Two databases never both have it open for writing.
TEST(DataFileOnDisk, AnOpenForWritingHoldsTheLockOrSaysWhy)
{
    const QString refused = QStringLiteral("File is readonly or locked by another user: ");
    for (const short command : {short(F_OFD_SETLK), short(F_SETLK)}) {
        SCOPED_TRACE(command == F_SETLK ? "F_SETLK" : "F_OFD_SETLK");
        const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
        SaveEarlier(file);
        TLockElsewhere reader(file, command);
        ASSERT_TRUE(reader.Held);
        auto first = NewDatabase();
        auto second = NewDatabase();
        for (auto *db : {first.get(), second.get()}) {
            EXPECT_EQ(zuvtest::MessageOf<ExFileLocked>([&] { db->LoadFromFile(file, {}, false, false); }),
                      refused + QStringLiteral("Another program holds a read lock on the file, so no database can "
                                               "lock it for writing until that lock goes; it can be opened read-only."));
            EXPECT_FALSE(db->DBFileLocked());
            EXPECT_NO_THROW(db->LoadFromFile(file, {}, false, true));
        }
        reader.Release();

        first->LoadFromFile(file, {}, false, false);
        EXPECT_TRUE(first->DBFileLocked());
        EXPECT_EQ(zuvtest::MessageOf<ExFileLocked>([&] { second->LoadFromFile(file, {}, false, false); }),
                  refused + QStringLiteral("The file is open in another database, or another program holds it locked for writing."));
        AddTasks(*first, 1, QStringLiteral("saved "));
        EXPECT_EQ(SaveMessage([&] { first->SaveToFile(file, {}, false, true); }), QString());
        EXPECT_TRUE(WriteLockedByADatabase(file));
    }
}

// A write lock another program holds says what it shows of its holder: a lock of a process (the
// classic kind), with its number, or on a part of the file is never a database's; a lock of an
// open file on the whole file, as a database holds it, may be either.
TEST(DataFileOnDisk, AWriteLockSaysWhatItShowsOfItsHolder)
{
    const QString process = QStringLiteral("Another program (process %1) holds the file locked for writing.");
    const struct
    {
        const char *Name;
        short Command;
        off_t Length;
        QString Said; // %1: the holder's process
    } locks[] = {
        {"a process's lock", F_SETLK, 0, process},
        {"a process's lock on a part", F_SETLK, 1, process},
        {"an open file's lock on a part", F_OFD_SETLK, 1,
         QStringLiteral("Another program holds the file locked for writing.")},
        {"an open file's lock on the whole file", F_OFD_SETLK, 0,
         QStringLiteral("The file is open in another database, or another program holds it locked for writing.")},
    };
    for (const auto &held : locks) {
        SCOPED_TRACE(held.Name);
        const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
        SaveEarlier(file);
        const QByteArray earlier = zuvtest::ReadFile(file);
        TLockElsewhere writer(file, held.Command, F_WRLCK, held.Length);
        ASSERT_TRUE(writer.Held);
        const QString said = held.Said.contains(QLatin1String("%1")) ? held.Said.arg(writer.Process()) : held.Said;
        auto db = NewDatabase();
        EXPECT_EQ(zuvtest::MessageOf<ExFileLocked>([&] { db->LoadFromFile(file, {}, false, false); }),
                  QStringLiteral("File is readonly or locked by another user: ") + said);
        AddTasks(*db, 1, QStringLiteral("saved "));
        for (const bool unnamed : {true, false}) {
            TFileSystemAs as({"", unnamed, true});
            EXPECT_EQ(SaveMessage([&] { db->SaveToFile(file, {}, false, true); }),
                      QStringLiteral("Could not write file \"%1\". ").arg(file) + said)
                << unnamed;
        }
        EXPECT_EQ(zuvtest::ReadFile(file), earlier);
    }
}

// A folder on the data file's path that others may write without the sticky bit: whoever moves
// it away mid-save and puts a link to a private folder in its place sends none of the save's
// steps there. The ".bak", the pre-upgrade copy and their removal go to the folder the path led
// to at the start, and the database locks the file it saved, not the one the path leads to now.
TEST(DataFileOnDisk, TheCopiesAndTheLockStayInTheFolderTheSaveBeganIn)
{
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const bool deleteBak : {false, true}) {
            SCOPED_TRACE(std::string(kind.Name) + (deleteBak ? ", .bak removed" : ", .bak kept"));
            TFileSystemAs as(kind);
            const QString dir = zuvtest::NewTempDir();
            const QString open = dir + QStringLiteral("/open");
            const QString work = open + QStringLiteral("/work");
            QDir().mkpath(work);
            ::chmod(QFile::encodeName(open).constData(), 0777);
            const QString file = work + QStringLiteral("/tasks.qz");
            {
                auto db = NewDatabase();
                AddTasks(*db, 2, QStringLiteral("earlier "));
                db->SaveToFile(file, {}, false, true, 48);
            }
            const QByteArray earlier = zuvtest::ReadFile(file);
            const QString secret = dir + QStringLiteral("/private");
            QDir().mkpath(secret);
            ::chmod(QFile::encodeName(secret).constData(), 0700);
            for (const char *name : {"/tasks.qz", "/tasks.qz.bak", "/tasks.qz.ver48.bak"})
                zuvtest::WriteFile(secret + QLatin1String(name), QByteArray("private ") + name);
            const QMap<QString, QString> before = FolderState(secret);

            auto db = NewDatabase();
            db->LoadFromFile(file, {}, false, false);
            AddTasks(*db, 3, QStringLiteral("saved "));
            {
                TAtSaveStep step(TSaveStep::Checked, [&](const QString &) {
                    ASSERT_EQ(::rename(QFile::encodeName(work).constData(),
                                       QFile::encodeName(open + QStringLiteral("/moved")).constData()),
                              0);
                    ASSERT_TRUE(QFile::link(secret, work));
                });
                EXPECT_EQ(SaveMessage([&] { db->SaveToFile(file, {}, deleteBak, true); }), QString());
            }
            EXPECT_EQ(FolderState(secret), before);
            const QString saved = open + QStringLiteral("/moved/tasks.qz");
            EXPECT_EQ(zuvtest::ReadFile(saved + QStringLiteral(".ver48.bak")), earlier);
            if (deleteBak) {
                EXPECT_FALSE(QFileInfo::exists(saved + QStringLiteral(".bak")));
            } else {
                EXPECT_EQ(zuvtest::ReadFile(saved + QStringLiteral(".bak")), earlier);
            }
            EXPECT_TRUE(WriteLockedByADatabase(saved));
            EXPECT_FALSE(WriteLockedByADatabase(secret + QStringLiteral("/tasks.qz")));
            auto reader = NewDatabase();
            reader->LoadFromFile(saved, {}, false, true);
            EXPECT_EQ(reader->TaskTreeRoot()->ChildCount(), 5);
        }
    }
}

// The saved file keeps the mode of the user's own file with one name. A file with other names
// (the user's own hard link, or one another user gave it, which the kernel allows for a file
// they may read and write) gives no more than both its mode and a new file's: a private file
// stays private, a 0666 one gives no 0666.
TEST(DataFileOnDisk, AFileWithOtherNamesGivesNoWiderModeThanANewFiles)
{
    const struct
    {
        mode_t Mode;
        bool SecondName;
        mode_t Saved; // under the umask 022
    } files[] = {{0640, false, 0640}, {0600, false, 0600}, {0666, false, 0666},
                 {0666, true, 0644},  {0600, true, 0600},  {0660, true, 0640}, {0755, true, 0644}};
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            for (const auto &earlier : files) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name + ", " + std::to_string(earlier.Mode)
                             + (earlier.SecondName ? ", two names" : ", one name"));
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString file = dir + QStringLiteral("/tasks.qz");
                zuvtest::WriteFile(file, "earlier");
                ::chmod(QFile::encodeName(file).constData(), earlier.Mode);
                if (earlier.SecondName) {
                    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                                     QFile::encodeName(dir + QStringLiteral("/second-name")).constData()),
                              0);
                }
                for (int saves = 0; saves < 2; ++saves) {
                    EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
                    EXPECT_TRUE(save.Saved(file));
                    EXPECT_EQ(LinkStat(file).st_mode & 07777, earlier.Saved) << saves;
                }
                if (earlier.SecondName) {
                    EXPECT_EQ(zuvtest::ReadFile(dir + QStringLiteral("/second-name")), "earlier");
                }
            }
        }
    }
}

namespace {

// The kinds of save a kill test runs: the data file of an earlier version (so that it keeps a
// pre-upgrade copy too), and an output.
void SaveToBeKilled(const QString &aKind, const QString &aFile)
{
    if (aKind == QLatin1String("data file")) {
        auto db = NewDatabase();
        db->LoadFromFile(aFile, {}, false, false);
        AddTasks(*db, 1, QStringLiteral("saved "));
        db->SaveToFile(aFile, {}, false, true);
    } else {
        SaveFileSafely(aFile, QByteArray("saved"));
    }
}

} // namespace

// The child's side of KilledAtAnyStepASaveLeavesNothingForGood, run by it alone: the save of
// the kind the environment names (kind|step|occurrence|unnamed|hard links|file) stops at that
// occurrence of the step and says so.
TEST(DataFileOnDisk, DISABLED_SaveKilledAtAStep)
{
    const QStringList how = qEnvironmentVariable("ZUV_SAVE_KILLED_AT").split(QLatin1Char('|'));
    if (how.size() != 6)
        GTEST_SKIP();
    SetUnnamedTemporaryFiles(how.at(3) == QLatin1String("1"));
    SetHardLinks(how.at(4) == QLatin1String("1"));
    int left = how.at(2).toInt();
    SetSaveStepHook([&](TSaveStep aStep, const QString &) {
        if (int(aStep) == how.at(1).toInt() && --left == 0) {
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            for (;;)
                pause();
        }
    });
    SaveToBeKilled(how.at(0), how.at(5));
    SetSaveStepHook({});
    std::fputs("finished\n", stdout);
}

// A save killed at any step leaves nothing that stays: what it left at a fresh name beside the
// file or beside a copy (the unnamed file linked there before its rename, a copy written before
// it takes its name) or at the fixed temporary name goes with the next save of the file, on its
// own path and on the usual one (an unnamed file). A private file stays private, though the
// killed save may have left the ".bak" as a second name of it.
TEST(DataFileOnDisk, KilledAtAnyStepASaveLeavesNothingForGood)
{
    const struct
    {
        const char *Name;
        TSaveStep Step;
        int Occurrence;
        bool DataFileOnly;
        bool LeavesAFile; // where the step falls on the path it runs
    } steps[] = {
        {"after the check", TSaveStep::Checked, 1, false, false},
        {"creating the temporary file", TSaveStep::Creating, 1, false, false},
        {"linked to a fresh name", TSaveStep::Linked, 1, false, true},
        {"the pre-upgrade copy written", TSaveStep::CopyWritten, 1, true, true},
        {"the .bak's copy written", TSaveStep::CopyWritten, 2, true, true},
        {"keeping the previous file", TSaveStep::KeepingPrevious, 1, true, false},
        {"committing", TSaveStep::Committing, 1, false, false},
    };
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const QString &saveKind : {QStringLiteral("data file"), QStringLiteral("output")}) {
            const bool dataFile = saveKind == QLatin1String("data file");
            for (const auto &step : steps) {
                // Steps only one path takes.
                if ((step.DataFileOnly && !dataFile) || (step.Step == TSaveStep::Creating && kind.Unnamed)
                    || (step.Step == TSaveStep::Linked && !kind.Unnamed)
                    || (step.Occurrence == 2 && kind.HardLinks))
                    continue;
                for (const bool nextUnnamed : {false, true}) {
                    if (kind.Unnamed && !nextUnnamed)
                        continue;
                    SCOPED_TRACE(std::string(kind.Name) + ", " + saveKind.toStdString() + ", " + step.Name
                                 + (nextUnnamed ? ", next save unnamed" : ", next save named"));
                    TFileSystemAs as(kind);
                    const QString dir = zuvtest::NewTempDir();
                    const QString file = dir + QStringLiteral("/tasks.qz");
                    if (dataFile) {
                        auto db = NewDatabase();
                        AddTasks(*db, 2, QStringLiteral("earlier "));
                        db->SaveToFile(file, {}, false, true, 48);
                    } else {
                        zuvtest::WriteFile(file, "earlier");
                    }
                    ::chmod(QFile::encodeName(file).constData(), 0600);
                    const QStringList made = dataFile
                                                 ? QStringList{QStringLiteral("tasks.qz"), QStringLiteral("tasks.qz.bak"),
                                                               QStringLiteral("tasks.qz.ver48.bak")}
                                                 : QStringList{QStringLiteral("tasks.qz")};
                    const QString how =
                        QStringList{saveKind,
                                    QString::number(int(step.Step)),
                                    QString::number(step.Occurrence),
                                    QString::number(int(kind.Unnamed)),
                                    QString::number(int(kind.HardLinks)),
                                    file}
                            .join(QLatin1Char('|'));
                    ASSERT_EQ(KillWhereItStops(QStringLiteral("SaveKilledAtAStep"), QStringLiteral("ZUV_SAVE_KILLED_AT"),
                                               how),
                              "stopped");
                    if (step.LeavesAFile) {
                        EXPECT_FALSE(FilesIn(dir).filter(QStringLiteral("$ZUVTmp")).isEmpty())
                            << FilesIn(dir).join(QLatin1Char(' ')).toStdString();
                    }
                    SetUnnamedTemporaryFiles(nextUnnamed);
                    EXPECT_NO_THROW(SaveToBeKilled(saveKind, file));
                    EXPECT_EQ(FilesIn(dir), made);
                    EXPECT_EQ(LinkStat(file).st_mode & 07777, 0600u);
                }
            }
        }
    }
}

namespace {

// Makes every save's open of the file at its name fail with aErrno for a test's span.
struct TPreviousOpenFails
{
    explicit TPreviousOpenFails(int aErrno) { SetPreviousFileOpenFailure(aErrno); }
    ~TPreviousOpenFails() { SetPreviousFileOpenFailure(0); }
};

// The start of each kind of save's message: the data file's own wording, or every other file's.
QString CannotWrite(const TKindOfSave &aSave)
{
    return aSave.Suffix == KSaveTemporarySuffix ? QStringLiteral("Cannot write file") : QStringLiteral("Could not write file");
}

} // namespace

// A regular file stands at the name, but the save's open of it fails for a reason other than
// permission (a failing disk, a stale handle, no descriptors or memory left): the save stops
// with a message that says so and changes nothing, rather than going on as if the name were new
// (a new file's mode, no ".bak", no look at another database's lock). Where the user may not
// read the file, the save goes on as before and keeps its mode.
TEST(DataFileOnDisk, AFileAtTheNameThatCannotBeOpenedStopsTheSave)
{
    const struct
    {
        int Errno;
        bool Saves;
    } failures[] = {{EIO, false}, {ENOSPC, false}, {EMFILE, false}, {ENFILE, false},
                    {ESTALE, false}, {ENOMEM, false}, {EACCES, true}};
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            for (const auto &failure : failures) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name + ", " + std::strerror(failure.Errno));
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString file = dir + QStringLiteral("/tasks.qz");
                zuvtest::WriteFile(file, "earlier");
                ::chmod(QFile::encodeName(file).constData(), 0600);
                const QMap<QString, QString> before = FolderState(dir);
                QString message;
                {
                    TPreviousOpenFails fails(failure.Errno);
                    message = SaveMessage([&] { save.Save(file); });
                }
                if (failure.Saves) {
                    EXPECT_EQ(message, QString());
                    EXPECT_TRUE(save.Saved(file));
                    EXPECT_EQ(LinkStat(file).st_mode & 07777, 0600u);
                    continue;
                }
                EXPECT_EQ(message, CannotWrite(save)
                                       + QStringLiteral(" \"%1\". The file already there cannot be opened: %2. Nothing "
                                                        "was changed.")
                                             .arg(file, QString::fromLocal8Bit(std::strerror(failure.Errno))));
                EXPECT_EQ(FolderState(dir), before);
            }
        }
    }
}

// While another database holds the data file open for writing, a save whose open of the file
// fails is refused rather than replacing the file under the holder, whose next save would then
// lose the other's data.
TEST(DataFileOnDisk, AFailedOpenNeverSkipsTheCheckOfAnotherDatabasesLock)
{
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/tasks.qz");
    SaveEarlier(file);
    const QByteArray earlier = zuvtest::ReadFile(file);
    auto holder = NewDatabase();
    holder->LoadFromFile(file, {}, false, false);
    auto other = NewDatabase();
    AddTasks(*other, 3, QStringLiteral("other "));
    {
        TPreviousOpenFails fails(EIO);
        EXPECT_EQ(SaveMessage([&] { other->SaveToFile(file, {}, false, true); }),
                  QStringLiteral("Could not write file \"%1\". The file already there cannot be opened: %2. Nothing was "
                                 "changed.")
                      .arg(file, QString::fromLocal8Bit(std::strerror(EIO))));
    }
    EXPECT_EQ(zuvtest::ReadFile(file), earlier);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));
    EXPECT_TRUE(holder->DBFileLocked());
}

namespace {

// A file's access list in its short form with numbers for names ("u::rw-,u:65534:r--,g::r--,
// m::r--,o::---"); empty where it cannot be read.
std::string AccessListOf(const QString &aPath)
{
    acl_t list = acl_get_file(QFile::encodeName(aPath).constData(), ACL_TYPE_ACCESS);
    if (!list)
        return std::string();
    char *text = acl_to_any_text(list, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    const std::string result = text ? text : "";
    acl_free(text);
    acl_free(list);
    return result;
}

// Sets aPath's access list (or a folder's default list) from its text; false with errno set
// where the file system takes none.
bool SetAccessList(const QString &aPath, const char *aText, acl_type_t aType = ACL_TYPE_ACCESS)
{
    acl_t list = acl_from_text(aText);
    const bool set = list && acl_set_file(QFile::encodeName(aPath).constData(), aType, list) == 0;
    const int error = errno;
    if (list)
        acl_free(list);
    errno = error;
    return set;
}

// A folder whose default list gives another user (4242) read and write to every new file.
constexpr const char *KDefaultForAnotherUser = "u::rwx,u:4242:rw-,g::r-x,m::rwx,o::r-x";

// Makes every setting of an access list fail for a test's span.
struct TAccessListsNotSettable
{
    TAccessListsNotSettable() { SetAccessListsSettable(false); }
    ~TAccessListsNotSettable() { SetAccessListsSettable(true); }
};

} // namespace

// A save keeps who may read and write the file: the saved file and its ".bak" get the earlier
// file's own access list, never the folder's default, which would give another user access the
// person never gave (a 0640 or 0660 file read or written by the folder default's user), and
// never lose an entry that shut a user out or shared the file with a colleague.
TEST(DataFileOnDisk, TheSavedFileKeepsTheEarlierFilesAccessList)
{
    const struct
    {
        const char *Name;
        const char *Earlier;
        const char *Saved;
    } files[] = {
        {"0640 of its own", "u::rw-,g::r--,o::---", "u::rw-,g::r--,o::---"},
        {"0660 of its own", "u::rw-,g::rw-,o::---", "u::rw-,g::rw-,o::---"},
        {"0644 shutting one user out", "u::rw-,u:65534:---,g::r--,m::r--,o::r--",
         "u::rw-,u:65534:---,g::r--,m::r--,o::r--"},
        {"0600 shared with a colleague", "u::rw-,u:65534:r--,g::---,m::r--,o::---",
         "u::rw-,u:65534:r--,g::---,m::r--,o::---"},
        {"0640 shared with one user", "u::rw-,u:65534:r--,g::r--,m::r--,o::---",
         "u::rw-,u:65534:r--,g::r--,m::r--,o::---"},
    };
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            for (const auto &earlier : files) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name + ", " + earlier.Name);
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString file = dir + QStringLiteral("/tasks.qz");
                zuvtest::WriteFile(file, "earlier");
                if (!SetAccessList(file, earlier.Earlier) && (errno == EOPNOTSUPP || errno == ENOTSUP))
                    GTEST_SKIP() << "the file system here keeps no access lists";
                ASSERT_TRUE(SetAccessList(dir, KDefaultForAnotherUser, ACL_TYPE_DEFAULT));
                ASSERT_EQ(AccessListOf(file), earlier.Earlier);
                for (int saves = 0; saves < 2; ++saves) {
                    EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
                    EXPECT_TRUE(save.Saved(file));
                    EXPECT_EQ(AccessListOf(file), earlier.Saved) << saves;
                    // The previous file, a second name of it or a copy, is as private as it was.
                    if (save.Suffix != KSaveTemporarySuffix) {
                        EXPECT_EQ(AccessListOf(file + QStringLiteral(".bak")), saves == 0 ? earlier.Earlier : earlier.Saved)
                            << saves;
                    }
                }
            }
        }
    }
}

// Where the earlier access list cannot be given to the new file, the new file gives no more
// than the earlier one did: only its owner keeps access, whatever the folder's default list
// says, and so does the ".bak" where it is a copy.
TEST(DataFileOnDisk, AnAccessListThatCannotBeSetLeavesTheFileToItsOwner)
{
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            for (const char *earlier : {"u::rw-,g::r--,o::---", "u::rw-,u:65534:---,g::r--,m::r--,o::r--"}) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name + ", " + earlier);
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString file = dir + QStringLiteral("/tasks.qz");
                zuvtest::WriteFile(file, "earlier");
                if (!SetAccessList(file, earlier) && (errno == EOPNOTSUPP || errno == ENOTSUP))
                    GTEST_SKIP() << "the file system here keeps no access lists";
                ASSERT_TRUE(SetAccessList(dir, KDefaultForAnotherUser, ACL_TYPE_DEFAULT));
                {
                    TAccessListsNotSettable notSettable;
                    EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
                }
                EXPECT_TRUE(save.Saved(file));
                // In a list with named entries the group bits are its mask: none, like the others.
                EXPECT_EQ(LinkStat(file).st_mode & 07777, 0600u) << AccessListOf(file);
                if (save.Suffix != KSaveTemporarySuffix && !kind.HardLinks) {
                    EXPECT_EQ(LinkStat(file + QStringLiteral(".bak")).st_mode & 07777, 0600u);
                }
            }
        }
    }
}

namespace {

// Groups of no user of this machine's tests: the earlier file's and a setgid folder's.
constexpr gid_t KEarlierGroup = 4201;
constexpr gid_t KFolderGroup = 4202;

// A folder whose new files get the group KFolderGroup, owned by aOwner.
QString NewSetGroupFolder(const QString &aDir, uid_t aOwner)
{
    const QString folder = aDir + QStringLiteral("/setgid");
    QDir().mkpath(folder);
    EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), aOwner, KFolderGroup), 0);
    EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
    return folder;
}

} // namespace

// A file of one group in a setgid folder of another keeps its own group, so that the folder's
// group may neither read nor write it.
TEST(DataFileOnDisk, TheSavedFileKeepsTheEarlierFilesGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file a group of its own";
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const TKindOfSave &save : KindsOfSave()) {
            SCOPED_TRACE(std::string(kind.Name) + ", " + save.Name);
            TFileSystemAs as(kind);
            const QString file = NewSetGroupFolder(zuvtest::NewTempDir(), 0) + QStringLiteral("/tasks.qz");
            zuvtest::WriteFile(file, "earlier");
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, KEarlierGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);
            for (int saves = 0; saves < 2; ++saves) {
                EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString());
                EXPECT_TRUE(save.Saved(file));
                EXPECT_EQ(LinkStat(file).st_gid, KEarlierGroup) << saves;
                EXPECT_EQ(LinkStat(file).st_mode & 07777, 0660u) << saves;
                if (save.Suffix != KSaveTemporarySuffix) {
                    EXPECT_EQ(LinkStat(file + QStringLiteral(".bak")).st_gid, KEarlierGroup) << saves;
                    EXPECT_EQ(LinkStat(file + QStringLiteral(".bak")).st_mode & 07777, 0660u) << saves;
                }
            }
        }
    }
}

// A user who may not give the new file the earlier file's group (they are no longer in it)
// gives the group it gets instead (a setgid folder's) nothing: no group bits where the file has
// no named entries, no access for the owning group where it has, its named entries kept.
TEST(DataFileOnDisk, AGroupThatCannotBeKeptGetsNoAccess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user outside the file's group";
    TRootPassable passable;
    const struct
    {
        const char *Name;
        const char *Earlier; // empty: no list of its own
        mode_t Mode;
        const char *Saved;
    } files[] = {
        {"0660 of its own", "", 0660, "u::rw-,g::---,o::---"},
        {"0664 shared with one user", "u::rw-,u:4242:r--,g::rw-,m::rw-,o::r--", 0,
         "u::rw-,u:4242:r--,g::---,m::rw-,o::r--"},
    };
    for (const TFileSystemKind &kind : KFileSystemKinds) {
        for (const bool dataFile : {true, false}) {
            for (const auto &earlier : files) {
                SCOPED_TRACE(std::string(kind.Name) + (dataFile ? ", data file, " : ", errors file, ") + earlier.Name);
                TFileSystemAs as(kind);
                const QString dir = zuvtest::NewTempDir();
                const QString file = NewSetGroupFolder(dir, KSecondUser) + QStringLiteral("/tasks.qz");
                zuvtest::WriteFile(file, "earlier");
                ASSERT_EQ(::chown(QFile::encodeName(file).constData(), KSecondUser, KEarlierGroup), 0);
                if (*earlier.Earlier == 0) {
                    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), earlier.Mode), 0);
                } else if (!SetAccessList(file, earlier.Earlier)) {
                    if (errno == EOPNOTSUPP || errno == ENOTSUP)
                        GTEST_SKIP() << "the file system here keeps no access lists";
                    FAIL() << std::strerror(errno);
                }
                auto db = NewDatabase();
                AddTasks(*db, 5, QStringLiteral("saved "));
                {
                    TActAsSecondUser as;
                    ASSERT_TRUE(as.Acting);
                    if (dataFile) {
                        EXPECT_EQ(SaveMessage([&] { db->SaveToFile(file, {}, true, true); }), QString());
                    } else {
                        EXPECT_EQ(SaveMessage([&] {
                                      TSafeSave errors(file, KSaveTemporarySuffix, TSaveName::RegularFileOnly);
                                      errors.Write("saved");
                                      errors.Commit();
                                  }),
                                  QString());
                    }
                }
                db.reset();
                EXPECT_EQ(LinkStat(file).st_uid, KSecondUser);
                EXPECT_EQ(LinkStat(file).st_gid, KFolderGroup);
                EXPECT_EQ(AccessListOf(file), earlier.Saved);
            }
        }
    }
}

// A file of the user's that another user may write (a 0666 file anywhere on the disk), given a
// second name at the user's fixed temporary name and held write-locked, is no save of the user's
// under way: a save's own temporary file never has a second name. Every save goes through a
// fresh name, and that file stays as it was.
TEST(DataFileOnDisk, ALockedFileWithASecondNameAtTheTemporaryNameHoldsNoSave)
{
    TNamedTemporaryFiles named;
    for (const short command : {short(F_OFD_SETLK), short(F_SETLK)}) {
        for (const TKindOfSave &save : KindsOfSave()) {
            SCOPED_TRACE(std::string(command == F_SETLK ? "F_SETLK, " : "F_OFD_SETLK, ") + save.Name);
            const QString dir = zuvtest::NewTempDir();
            const QString mine = dir + QStringLiteral("/shared-notes");
            zuvtest::WriteFile(mine, "mine");
            ::chmod(QFile::encodeName(mine).constData(), 0666);
            const QString file = NewSharedFolder(dir) + QStringLiteral("/tasks.qz");
            const QString temporary = file + save.Suffix;
            ASSERT_EQ(::link(QFile::encodeName(mine).constData(), QFile::encodeName(temporary).constData()), 0);
            TLockElsewhere other(temporary, command, F_WRLCK);
            ASSERT_TRUE(other.Held);
            for (int saves = 0; saves < 2; ++saves) {
                EXPECT_EQ(SaveMessage([&] { save.Save(file); }), QString()) << saves;
                EXPECT_TRUE(save.Saved(file)) << saves;
            }
            other.Release();
            EXPECT_EQ(zuvtest::ReadFile(temporary), "mine");
            EXPECT_EQ(LinkStat(temporary).st_ino, LinkStat(mine).st_ino);
            EXPECT_EQ(LinkStat(mine).st_nlink, 2u);
        }
    }
}
