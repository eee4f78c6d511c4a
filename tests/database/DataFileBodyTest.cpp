/*
 * Checks the body of a data file by writing databases to memory and reading the bytes back. The
 * usual path is to fill a source with Populate, turn it into bytes with SaveBody, feed them to a
 * second database with LoadBody and compare the two. The tests for damage, foreign versions and
 * counted groups change the bytes between the two steps, so they depend on the fixed header
 * offsets and on the order in which the writer lays out its groups. Several tests load into one
 * database repeatedly, which also checks that a load replaces what the previous one left, even
 * after it failed.
 */
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/TriggerActionManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"
#include "foundation/Environment.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "foundation/ZipStreams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <cmath>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

namespace {

// Each call takes its own temporary folder, so a source and its copy do not work in the same one.
// The folder is passed with its trailing slash.
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// An empty password writes an unprotected body. Exceptions of the writer pass through to the
// caller, which the tests of refused saves rely on.
QByteArray SaveBody(TTavoroDataBase &aDB, qint32 aVersion, const QByteArray &aPassword = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aDB.SaveToStream(buffer, aPassword, aVersion);
    return buffer.data();
}

// The bytes come by value because QBuffer needs a pointer to a non-const array; callers can thus
// pass temporaries and constants. The buffer lives only for the call. With an empty password a
// protected body makes the reader turn to OnAskPassword.
void LoadBody(TTavoroDataBase &aDB, QByteArray aBytes, const QByteArray &aPassword = {}, bool bStampOnly = false)
{
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    aDB.LoadFromStream(buffer, aPassword, bStampOnly);
}

// A database with something in every part a data file carries.
void Populate(TTavoroDataBase &db)
{
    // Dates count in days, so this creation date lies 400 days back and cannot be mistaken for the
    // one a new database gives itself.
    db.ResetCreateModificationDateTime(zuvtest::FixedNow() - 400, true);
    // Places and flags come before the tasks, because the task below refers to them by ID.
    TTaskPlace *home = db.PlacesList().AddNewItem(QStringLiteral("Home"));
    db.PlacesList().AddNewItem(QStringLiteral("Office"));
    TTaskFlag *red = db.FlagsList().AddNewItem(QStringLiteral("Red"));

    // The captions hold letters outside ASCII, Latin and Cyrillic, so the round trip also checks
    // the text encoding of each version.
    TTaskNode *project = db.TaskTreeRoot()->AddChild(QStringLiteral("Project Ä"), -1);
    TTaskNode *call = project->AddChild(QStringLiteral("Call Вася"), -1);
    call->SetScheduleType(2);
    call->RecurrencePattern().SetRecurrenceType(olRecursMonthly);
    call->RecurrencePattern().SetInterval(2);
    call->ReminderItem().SetNewReminderDateTime(zuvtest::FixedNow() + 1, true);
    call->PlacesIDs().append(home->ID());
    call->SetFlag(red->ID());
    call->Note() << QStringLiteral("first line") << QStringLiteral("second line");
    db.TaskTreeRoot()->AddChild(QStringLiteral("Inbox item"), -1);

    // No further call adds the view: constructing it with the root view as parent is enough for
    // the round trip to find it among the root's ChildViews. Nothing here deletes it.
    auto *view = new TToDoView(&db.ToDoViewManager(), db.ToDoViewManager().RootView(), true);
    view->SetViewName(QStringLiteral("Next actions"));
    db.TriggerActionManager().Add(new TTriggerActionItem(QStringLiteral("On complete"), trtComplete));
    db.ZUVDashboardManager().Add(std::make_unique<TZUVDashboard>())->SetName(QStringLiteral("Board"));
    db.ZUVCalendarSyncManager().SetCalendarID(QStringLiteral("cal-1"));
    db.ZUVCalendarSyncManager().SetSyncReminders(false);
    // A new database already holds a workspace. Renaming it instead of adding one keeps the count
    // at 1, as the round trip expects.
    db.Workspaces().Items(0)->SetName(QStringLiteral("Main"));

    db.SetShowGoals(false);
    db.SetUseMarkdownForNotes(true);
    db.SetActiveProperyTab(3);
    db.OpenPropertySections() = {opsGeneral, opsTaskNotes};
    db.SetSelectedTaskGUID(GUIDToStr(call->GUID()));
    db.SetZoomedTaskGUID(project->GUID());
    db.SetOutlineBookmarks(4, call->GUID());
    db.SetSaveOptHideCompletedTasksCustomDateTime(7.5);
    db.SetToDoOrderedBy(5);
    db.PriorityCalcConsts().Setddw(4.25);
    db.PriorityCalcConsts().SetOverdueBoosting(true);
    db.ToDoEncodingSettings().ToDoEncodePathSepar = QStringLiteral(" / ");
    db.SetRTEContentToSave(QStringLiteral("draft"));
    db.CustomProfileConfigParams().Add(QStringLiteral("Theme=dark"));
    db.CustomProfileConfigStamps().insert(QStringLiteral("Theme"), 7);
    db.SetDefaultReviewEvery(3);
    db.SetNextTaskNumber(41);

    // A device sync has run: deletions are recorded.
    db.StartModificationStampUpdating();
    // Deleting the node also takes it out of its parent. The round trip therefore expects two
    // children under the root and one recorded deletion; stamp updating has to be on before this
    // line.
    delete db.TaskTreeRoot()->AddChild(QStringLiteral("gone"), -1);
}

// One format version to write and which settings survive it. Whatever the round trip compares
// without looking at these flags has to come back in all the listed versions.
struct TVersionCase
{
    qint32 Version;
    bool KeepsTriggersAndDashboards; // and the review defaults
    // Decides only what is expected of the calendar ID. SyncReminders is expected to be false
    // whatever the version.
    bool KeepsCalendarSettings;
};

class DataFileRoundTrip : public ::testing::TestWithParam<TVersionCase>
{
};

} // namespace

// Runs once per version: saves a populated database, compares the copy part by part, then saves
// the copy again to see that the format is stable.
TEST_P(DataFileRoundTrip, KeepsWhatTheVersionHolds)
{
    const TVersionCase c = GetParam();
    auto source = NewDatabase();
    Populate(*source);
    const QByteArray bytes = SaveBody(*source, c.Version);
    // Saving also updates the source: it now reports the version just written, and counts as saved
    // to a previous version unless that was 50.
    EXPECT_EQ(source->StreamVersionOfOpenedFile(), c.Version);
    EXPECT_EQ(source->DataFileWasSavedToPreviousVersion(), c.Version != 50);

    auto db = NewDatabase();
    LoadBody(*db, bytes);
    EXPECT_EQ(db->StreamVersionOfOpenedFile(), c.Version);

    // Tasks with their recurrence, reminder, context, flag and note.
    ASSERT_EQ(db->TaskTreeRoot()->ChildCount(), 2);
    // The three are the project, the call below it and the inbox item. Neither the root nor the
    // deleted task counts.
    EXPECT_EQ(db->DBTasksCountOnOpen(), 3);
    const TTaskNode *project = db->TaskTreeRoot()->Child(0);
    EXPECT_EQ(project->Caption(), QStringLiteral("Project Ä"));
    ASSERT_EQ(project->ChildCount(), 1);
    TTaskNode *call = project->Child(0);
    EXPECT_EQ(call->Caption(), QStringLiteral("Call Вася"));
    EXPECT_EQ(call->ScheduleType(), 2);
    EXPECT_EQ(call->RecurrencePattern().RecurrenceType(), olRecursMonthly);
    EXPECT_EQ(call->RecurrencePattern().Interval(), 2);
    EXPECT_EQ(call->ReminderItem().ReminderDateTime(), zuvtest::FixedNow() + 1);
    ASSERT_EQ(call->PlacesIDs().size(), 1);
    // Looking the place up by the ID held in the task proves that the task and the list still
    // agree after loading, which comparing captions alone would not show.
    EXPECT_EQ(db->PlacesList().FindByID(call->PlacesIDs()[0])->Caption(), QStringLiteral("Home"));
    EXPECT_EQ(db->PlacesList().Count(), 2);
    EXPECT_EQ(db->FlagsList().FindByID(call->Flag())->Caption(), QStringLiteral("Red"));
    EXPECT_EQ(call->Note(), (QStringList{QStringLiteral("first line"), QStringLiteral("second line")}));
    // The GUID index has to lead to the very node in the tree, so this compares pointers.
    EXPECT_EQ(db->FindTaskByGUIDIndexed(call->GUID()), call);

    // Options and settings objects. The task reader takes numbers as it creates tasks.
    EXPECT_GE(db->NextTaskNumber(), source->NextTaskNumber());
    EXPECT_EQ(db->ActiveSyncModificationStamp(), source->ActiveSyncModificationStamp());
    EXPECT_FALSE(db->ShowGoals());
    EXPECT_TRUE(db->UseMarkdownForNotes());
    EXPECT_EQ(db->ActiveProperyTab(), 3);
    EXPECT_EQ(db->OpenPropertySections(), (QList<TOpenPropertySection>{opsGeneral, opsTaskNotes}));
    EXPECT_EQ(db->SelectedTaskGUID(), GUIDToStr(call->GUID()));
    EXPECT_EQ(db->ZoomedTaskGUID(), project->GUID());
    EXPECT_EQ(db->GetOutlineBookmarks(4), call->GUID());
    EXPECT_EQ(db->SaveOptHideCompletedTasksCustomDateTime(), 7.5);
    EXPECT_EQ(db->ToDoOrderedBy(), 5);
    EXPECT_EQ(db->PriorityCalcConsts().ddw(), 4.25);
    EXPECT_TRUE(db->PriorityCalcConsts().OverdueBoosting());
    EXPECT_EQ(db->ToDoEncodingSettings().ToDoEncodePathSepar, QStringLiteral(" / "));
    EXPECT_EQ(db->RTEContentToSave(), QStringLiteral("draft"));
    // The stored creation date replaces the one that clearing gave the reading database.
    EXPECT_EQ(db->CustomProfileConfigParams().Values(QStringLiteral("Theme")), QStringLiteral("dark"));
    // The entries are Theme and the creation date. A count of 3 would mean that the stored date
    // had been added beside the one from clearing.
    EXPECT_EQ(db->CustomProfileConfigParams().Count(), 2);
    // One second is 1/86400 of a day; the date need not come back to the last bit.
    EXPECT_NEAR(db->CreationDateTime(), zuvtest::FixedNow() - 400, 1.0 / 86400);
    EXPECT_EQ(db->CustomProfileConfigStamps().value(QStringLiteral("Theme")), 7);
    EXPECT_EQ(db->DeletedTasksCount(), 1);
    EXPECT_FALSE(db->ZUVCalendarSyncManager().SyncReminders());
    EXPECT_NE(db->ActiveSyncLastSyncDateTime(), 0);
    ASSERT_EQ(db->ToDoViewManager().RootView()->ChildViews().Count(), 1);
    EXPECT_EQ(db->ToDoViewManager().RootView()->ChildViews()[0]->ViewName(), QStringLiteral("Next actions"));
    ASSERT_EQ(db->Workspaces().Count(), 1);
    EXPECT_EQ(db->Workspaces().Items(0)->Name(), QStringLiteral("Main"));
    EXPECT_TRUE(db->AutoSyncIfTooManyModifications());

    // What older versions leave out comes back as a new database has it.
    EXPECT_EQ(db->TriggerActionManager().Count(), c.KeepsTriggersAndDashboards ? 1 : 0);
    EXPECT_EQ(db->ZUVDashboardManager().Count(), c.KeepsTriggersAndDashboards ? 1 : 0);
    EXPECT_EQ(db->DefaultReviewEvery(), c.KeepsTriggersAndDashboards ? 3 : 1);
    EXPECT_EQ(db->ZUVCalendarSyncManager().CalendarID(),
              c.KeepsCalendarSettings ? QStringLiteral("cal-1") : QString());

    // Once every task has its number, what was read is written again byte for byte (but for
    // the task counter).
    const auto withoutCounter = [](QByteArray aBytes) { return aBytes.replace(18, 4, QByteArray(4, '\0')); };
    // The comparison is between the second and third generation of the file. The counter sits in
    // bytes 18 to 21, after 14 bytes of signature and 4 of version, and is zeroed on both sides
    // because each load draws numbers and moves it on.
    const QByteArray again = SaveBody(*db, c.Version);
    auto db2 = NewDatabase();
    LoadBody(*db2, again);
    EXPECT_EQ(withoutCounter(SaveBody(*db2, c.Version)), withoutCounter(again));
}

INSTANTIATE_TEST_SUITE_P(Versions, DataFileRoundTrip,
                         ::testing::Values(TVersionCase{50, true, true}, TVersionCase{48, false, true},
                                           TVersionCase{43, false, false}),
                         [](const auto &aInfo) { return std::string("v").append(std::to_string(aInfo.param.Version)); });

// 47 lies between the accepted 43 and 48, so the writer has to check for particular versions and
// not just for a range.
TEST(DataFileBody, WriterRefusesOtherVersions)
{
    auto db = NewDatabase();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { db->SaveToStream(buffer, {}, 47); }),
              QStringLiteral("Internal error: incorrect save stream version: 47"));
}

TEST(DataFileBody, PasswordProtectedSections)
{
    auto source = NewDatabase();
    Populate(*source);
    const QByteArray bytes = SaveBody(*source, 50, "s3cret");
    // The name of the view made in Populate must not be readable in the protected bytes.
    EXPECT_FALSE(bytes.contains("Next actions"));

    // The right password, given or asked for.
    {
        auto db = NewDatabase();
        LoadBody(*db, bytes, "s3cret");
        EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 2);
        // The password that opened the file is kept, so that a later save can protect it again.
        EXPECT_EQ(db->PasswordForSave(), QByteArray("s3cret"));
    }
    {
        auto db = NewDatabase();
        int asked = 0;
        // The answer goes back through the reference and the result tells whether the user went
        // on. One question has to serve the whole load, hence the count of 1 below.
        db->OnAskPassword = [&](const QString &, QByteArray &aPassword) {
            ++asked;
            aPassword = "s3cret";
            return true;
        };
        LoadBody(*db, bytes);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 2);
    }

    // Given is handed to the load, and Ask becomes the database's question. An empty Given with no
    // Ask fails as unable to open, a false result as aborted, and a true result with a wrong or
    // empty password as invalid.
    struct TCase
    {
        const char *Name;
        QByteArray Given;
        // A nullptr leaves OnAskPassword empty, as in a host that sets no question.
        std::function<bool(const QString &, QByteArray &)> Ask;
        QString Message;
    };
    const QString invalid = QStringLiteral("Could not read the file. Invalid password?");
    const std::vector<TCase> failures = {
        {"wrong password", "wrong", nullptr, invalid},
        {"no question set", {}, nullptr, QStringLiteral("Unable to open password protected file")},
        {"user aborts", {}, [](const QString &, QByteArray &) { return false; }, QStringLiteral("Aborted by user.")},
        {"wrong answer", {}, [](const QString &, QByteArray &p) { p = "nope"; return true; }, invalid},
        {"empty answer", {}, [](const QString &, QByteArray &) { return true; }, invalid},
    };
    for (const TCase &c : failures) {
        SCOPED_TRACE(c.Name);
        auto db = NewDatabase();
        db->OnAskPassword = c.Ask;
        EXPECT_EQ(zuvtest::MessageOf<TZUVExceptionNoOnlineReport>([&] { LoadBody(*db, bytes, c.Given); }), c.Message);
        // A refused load must not leave a partly read task tree behind.
        EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
    }

    // A plain file ignores a password it is given and saving without one writes no marker.
    auto plain = NewDatabase();
    Populate(*plain);
    const QByteArray plainBytes = SaveBody(*plain, 50);
    EXPECT_FALSE(plainBytes.contains("AskPassword"));
    auto db = NewDatabase();
    // The file did not need the password, so it must not be kept either; otherwise the next save
    // would protect a file that was plain.
    LoadBody(*db, plainBytes, "unused");
    EXPECT_EQ(db->PasswordForSave(), QByteArray());
}

// Bytes 0 to 13 are the signature and the version starts at byte 14. Input too short to hold the
// signature counts as a wrong format, not as a read error, while a newer version has an exception
// type of its own.
TEST(DataFileBody, RefusesForeignAndNewerFiles)
{
    auto source = NewDatabase();
    QByteArray bytes = SaveBody(*source, 50);

    QByteArray foreign = bytes;
    foreign[13] = 'X';
    QByteArray newer = bytes;
    // The version is stored low byte first, so this one byte turns 50 into 51, the first version
    // the reader does not know.
    newer[14] = 51;
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {foreign, QStringLiteral("Invalid file format")},
        {QByteArray("TavoroDataFil"), QStringLiteral("Invalid file format")},
        {QByteArray(), QStringLiteral("Invalid file format")},
    };
    for (const auto &[data, message] : cases) {
        auto db = NewDatabase();
        EXPECT_EQ(zuvtest::MessageOf<ExInvalidFileFormat>([&] { LoadBody(*db, data); }), message);
    }
    auto db = NewDatabase();
    EXPECT_EQ(zuvtest::MessageOf<ExNewerVersionOfFile>([&] { LoadBody(*db, newer); }), FormatNewerVersionMessage());
}

// Every cut of a file, and every byte of its plain part overwritten, gives an error or a
// database; never a crash, and the database stays usable.
TEST(DataFileBody, DamagedFilesGiveClearErrors)
{
    auto source = NewDatabase();
    Populate(*source);
    const QByteArray bytes = SaveBody(*source, 50);
    // One database takes all the damaged loads in turn, so anything a failed load left broken
    // would show up in a later one.
    auto db = NewDatabase();

    // Cuts fall on each of the first 200 bytes, where the header lies, and then on one byte in 37
    // to limit the number of loads. The bound leaves out the full length, so each of these loads
    // has to fail.
    for (qsizetype cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 37)) {
        SCOPED_TRACE(cut);
        try {
            LoadBody(*db, bytes.left(cut));
            ADD_FAILURE() << "a cut-off file loaded";
        } catch (const Exception &e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // Usable: it takes tasks and is written again.
        db->TaskTreeRoot()->AddChild(QStringLiteral("after"), -1);
        EXPECT_FALSE(SaveBody(*db, 50).isEmpty());
    }

    // In the top byte of a little-endian number 0xff makes it negative and 0x7f makes it very
    // large. Starting at 14 leaves the signature intact, so the reader gets past its first check,
    // and a step of 3 touches each four-byte number at least once.
    for (const char damage : {'\xff', '\x7f', '\x00'}) {
        for (qsizetype at = 14; at < bytes.size(); at += 3) {
            QByteArray damaged = bytes;
            damaged[at] = damage;
            // Either result is accepted: the byte may already have had this value, or may be part
            // of a text that reads just as well when changed.
            try {
                LoadBody(*db, damaged);
            } catch (const Exception &) {
            }
        }
    }
    // After all the failures the intact file still has to load completely into the same database.
    LoadBody(*db, bytes);
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 2);
}

// A packed section is read while it is unpacked; a fault of the unpacking is the file's error
// whatever the reader made of the bytes before it, as when the section was unpacked first.
TEST(DataFileBody, DamagedPackedSectionsGiveTheZipErrors)
{
    auto source = NewDatabase();
    Populate(*source);
    // Thousands of differing notes make a packed section long, so the reader has already used part
    // of it by the time damage in the middle or near the end is reached.
    for (int i = 0; i < 4000; ++i)
        source->TaskTreeRoot()->Child(0)->AddChild(QStringLiteral("Task %1").arg(i), -1)->Note()
            << QStringLiteral("a note of task %1").arg(i * 7919);
    const QByteArray bytes = SaveBody(*source, 50);
    // Turns a call into text, the exception's class and message or an empty string on success, so
    // that two failures can be compared in both at once.
    auto outcome = [](const std::function<void()> &aCall) {
        try {
            aCall();
            return QString();
        } catch (const Exception &e) {
            return QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
        }
    };
    auto db = NewDatabase();
    int sections = 0;
    // Finds each packed section by the signature of a zip local file header.
    for (qsizetype start = bytes.indexOf("PK\x03\x04"); start > 0; start = bytes.indexOf("PK\x03\x04", start + 1)) {
        // The four bytes before the archive hold its length, low byte first; it is used below to
        // cut out the section alone.
        const qint32 size = qFromLittleEndian<qint32>(bytes.constData() + start - 4);
        ASSERT_GT(size, 0);
        ++sections;
        // A zip local header has 30 fixed bytes, with the lengths of the name and the extra field
        // at offsets 26 and 28. A header at 1000 with a 5-byte name and no extra field puts the
        // data at 1035.
        const qsizetype data = start + 30 + qFromLittleEndian<quint16>(bytes.constData() + start + 26)
                               + qFromLittleEndian<quint16>(bytes.constData() + start + 28);
        const qsizetype end = bytes.indexOf("PK\x01\x02", data);
        // Damage goes near the start, in the middle and near the end of the packed data, and into
        // the CRC-32 that the local header holds at offset 14. In the last case the data itself
        // unpacks, and the fault shows only when the checksum is compared.
        for (qsizetype at : {data + 2, (data + end) / 2, end - 3, qsizetype(start + 14)}) {
            SCOPED_TRACE(testing::Message() << "section at " << start << ", damage at " << at);
            QByteArray damaged = bytes;
            // Flipping a bit always changes the byte, where overwriting it with a fixed value
            // might not.
            damaged[at] = static_cast<char>(damaged[at] ^ 0x08);
            // Unpacking the section on its own gives the reference error. The prefix check below
            // makes sure the damage really broke it; otherwise two empty outcomes would compare as
            // equal.
            const QString expected = outcome([&] { UnzipBytes(damaged.mid(start, size)); });
            ASSERT_TRUE(expected.startsWith(QStringLiteral("EZipError: Zip archive error: "))) << expected.toStdString();
            EXPECT_EQ(outcome([&] { LoadBody(*db, damaged); }).toStdString(), expected.toStdString());
        }
    }
    // Fixes the number of packed sections, and so also fails if the search found none and the loop
    // checked nothing.
    EXPECT_EQ(sections, 2);
    LoadBody(*db, bytes);
    // The call from Populate and the 4000 tasks added above.
    EXPECT_EQ(db->TaskTreeRoot()->Child(0)->ChildCount(), 4001);
}

// Every task read is made as a new task is, which draws a number from the counter (its stored
// number then replaces it); the root, stored without a number, draws one more.
TEST(DataFileBody, EveryTaskReadDrawsATaskNumber)
{
    auto source = NewDatabase();
    Populate(*source);
    // Has to follow Populate, which sets the counter itself.
    source->SetNextTaskNumber(500);
    auto db = NewDatabase();
    LoadBody(*db, SaveBody(*source, 50));
    int tasks = 0;
    db->TaskTreeRoot()->IterateThroughAllChildren([&](TTaskNode *) { ++tasks; }, false);
    EXPECT_EQ(tasks, 3);
    // With three tasks the counter goes from 500 to 504: three draws for the tasks and one for the
    // root.
    EXPECT_EQ(db->NextTaskNumber(), 500 + tasks + 1);
}

// Values that a damaged file can carry in fields the reader takes as they are.
TEST(DataFileBody, ExtremeValuesLoad)
{
    auto source = NewDatabase();
    Populate(*source);
    source->SetDBLatestOptimizationDate(std::numeric_limits<qint32>::min());
    // The task counter starts again rather than overflowing, and a negative one never numbers
    // a task below 1 (a number below 1 is renumbered on every read).
    // Every such counter numbers tasks as one of 0 does.
    const auto nextNumberAfterLoading = [&](qint32 aCounter) {
        // The source is shared and only its counter changes between calls; each call loads into a
        // new database and returns the number that the next new task gets there.
        source->SetNextTaskNumber(aCounter);
        auto db = NewDatabase();
        LoadBody(*db, SaveBody(*source, 50));
        // A stored optimisation day far in the past compacts the orders and becomes today.
        EXPECT_EQ(db->DBLatestOptimizationDate(), qint32(std::floor(zuvtest::FixedNow())));
        return db->TaskTreeRoot()->AddChild(QStringLiteral("next"), -1)->TaskNumber();
    };
    // The number obtained from a counter of 0 is the yardstick for the extreme ones. It has to be
    // positive itself, or the comparison would accept equally bad numbers.
    const qint32 fromZero = nextNumberAfterLoading(0);
    EXPECT_GT(fromZero, 0);
    for (qint32 counter : {std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min(), -1})
        EXPECT_EQ(nextNumberAfterLoading(counter), fromZero) << counter;
}

// The writer stores the hourly step as it stands; a step that could never give a next date
// reads as the default one hour, and the file loads.
TEST(DataFileBody, HourlyStepOutsideItsRangeReadsAsOneHour)
{
    constexpr double Span = MaxDateTime - MinDateTime;
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair is the step stored and the step expected back, in days: 0.125 is three hours and
    // passes unchanged. The whole span of dates is still accepted, twice the span is not, and
    // zero, negative, infinite and NaN steps become one hour.
    const std::pair<double, double> cases[] = {
        {0.125, 0.125}, {1e-6, 1e-6},     {Span, Span},     {0, OneHour},          {-0.125, OneHour},
        {Span * 2, OneHour}, {1e300, OneHour}, {inf, OneHour}, {-inf, OneHour},
        {std::numeric_limits<double>::quiet_NaN(), OneHour},
    };
    for (const auto &[stored, read] : cases) {
        SCOPED_TRACE(stored);
        auto source = NewDatabase();
        Populate(*source);
        TTaskNode *task = source->TaskTreeRoot()->AddChild(QStringLiteral("Stretch"), -1);
        task->SetScheduleType(2);
        task->RecurrencePattern().SetRecurrenceType(olRecursHourly);
        task->RecurrencePattern().SetHourlyDelta(stored);
        auto db = NewDatabase();
        LoadBody(*db, SaveBody(*source, 50));
        // The task was added last, so it is the last child after loading too; the caption check
        // guards that assumption.
        TTaskNode *loaded = db->TaskTreeRoot()->Child(db->TaskTreeRoot()->ChildCount() - 1);
        ASSERT_EQ(loaded->Caption(), QStringLiteral("Stretch"));
        EXPECT_EQ(loaded->RecurrencePattern().RecurrenceType(), olRecursHourly);
        // Exact equality works even for the NaN case, because the expected value there is OneHour
        // and not the stored one.
        EXPECT_EQ(loaded->RecurrencePattern().HourlyDelta(), read);
        // An odd step must not cost any of the other tasks.
        EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), source->TaskTreeRoot()->ChildCount());
    }
}

TEST(DataFileBody, StampOnlyReadStopsAfterTheStamp)
{
    auto source = NewDatabase();
    Populate(*source);
    source->SetActiveSyncModificationStamp(0); // a stored 0 loads as 1
    const QByteArray bytes = SaveBody(*source, 50, "pw");

    auto db = NewDatabase();
    // The bytes end right after the signature (14), version (4), task counter (4) and stamp (8),
    // so reading any further would fail. No password is given although the file was saved with
    // one: these 30 bytes are readable without it.
    LoadBody(*db, bytes.left(14 + 4 + 4 + 8), {}, true);
    EXPECT_EQ(db->NextTaskNumber(), source->NextTaskNumber());
    EXPECT_EQ(db->ActiveSyncModificationStamp(), 1);
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
    // A new database starts with a workspace, so 0 shows that the load cleared the old content and
    // stopped before the step that puts a default workspace back.
    EXPECT_EQ(db->Workspaces().Count(), 0);
}

TEST(DataFileBody, FixUpsAfterReading)
{
    // Stores a state the loader has to correct: no workspace, an active tab that points at none,
    // and automatic sync switched off. The expectations below are the corrected values.
    auto source = NewDatabase();
    source->Workspaces().Clear();
    source->SetActiveWorkspaceTab(4);
    // No call here switches UseToDoDependency on; the file just carries a section of this name,
    // and the option is expected to be on after loading.
    auto section = std::make_unique<TSectionSettings>();
    section->SetName(QStringLiteral("Dependencies"));
    source->TaskPropertisSectionsSettings().AddObject(QStringLiteral("Dependencies"), std::move(section));
    source->SetAutoSyncIfTooManyModifications(false);
    auto db = NewDatabase();
    LoadBody(*db, SaveBody(*source, 50));
    ASSERT_EQ(db->Workspaces().Count(), 1);
    EXPECT_EQ(db->Workspaces().Items(0)->Name(), QStringLiteral("My Workspace"));
    EXPECT_EQ(db->ActiveWorkspaceTab(), 0);
    EXPECT_TRUE(db->UseToDoDependency());
    EXPECT_TRUE(db->AutoSyncIfTooManyModifications());
}

// The groups of options are counted so that a newer writer may add values and an older one
// may hold fewer: a reader takes what is there and skips what it does not know.
TEST(DataFileBody, CountedGroupsTakeWhatIsThere)
{
    auto source = NewDatabase();
    source->SetSplitterMaximized(true);
    source->SetActiveWorkspaceTab(0);
    source->SetActiveProperyTab(2);
    const QByteArray bytes = SaveBody(*source, 50);

    // The Int32 group follows the Boolean group (Int32 10, ten Booleans) after the marker -10.
    const QByteArray marker("\xf6\xff\xff\xff\x0a\x00\x00\x00", 8);
    // Skips the marker and lands on the count of the Boolean group. If the marker is missing,
    // indexOf gives -1 and the sum is 3, which the assertion below rejects.
    const qsizetype boolGroup = bytes.indexOf(marker) + 4;
    ASSERT_GT(boolGroup, 4);
    // Passes the four-byte count and the ten one-byte Booleans.
    const qsizetype intGroup = boolGroup + 4 + 10;

    // Swaps the count and values of the Int32 group and keeps the bytes on both sides. The
    // original group is taken to be a count and 18 units of four bytes. The count is written as
    // given, even when it does not match the values.
    auto withIntGroup = [&](qint32 aCount, const QByteArray &aValues) {
        QByteArray b = bytes.left(intGroup);
        QBuffer out(&b);
        out.open(QIODevice::Append);
        WriteInt32(out, aCount);
        out.write(aValues);
        return b + bytes.mid(intGroup + 4 + 18 * 4);
    };
    const qint32 today = qint32(std::floor(zuvtest::FixedNow()));
    QByteArray values;
    {
        QBuffer v(&values);
        v.open(QIODevice::WriteOnly);
        WriteInt32(v, 1);     // workspace tab
        WriteInt32(v, 5);     // property tab
        WriteInt32(v, 0x21);  // sections: general, notes
        // An Int64 takes two of the counted units. The total is 3 + 2 + 12 + 1 = 18 units that the
        // reader knows, plus 2 it does not, which gives the count of 20 used below.
        WriteInt64(v, 99);    // options stamp
        for (int i = 0; i < 12; ++i)
            WriteInt32(v, 0);
        WriteInt32(v, today - 2); // latest optimisation: too recent for another compaction
        WriteInt32(v, 777);   // from a newer writer
        WriteInt32(v, 778);
    }

    auto db = NewDatabase();
    LoadBody(*db, withIntGroup(20, values));
    // Of the 20 units the last two have to be skipped by count; if they were left unread, whatever
    // follows the group would be read from the wrong place.
    EXPECT_EQ(db->ActiveProperyTab(), 5);
    EXPECT_EQ(db->OptionsModificationStamp(), 99);
    EXPECT_EQ(db->DBLatestOptimizationDate(), today - 2);
    EXPECT_EQ(db->OpenPropertySections(), (QList<TOpenPropertySection>{opsGeneral, opsTaskNotes}));

    // Three units: the stamp (two units) is not there and keeps its value.
    LoadBody(*db, withIntGroup(3, values.left(12)));
    EXPECT_EQ(db->ActiveProperyTab(), 5);
    // The value is 1 and not the 99 of the previous load, so loading resets the options before it
    // reads the group.
    EXPECT_EQ(db->OptionsModificationStamp(), 1);
    EXPECT_EQ(db->DBLatestOptimizationDate(), today); // none stored: compacted on loading

    // A count beyond the data is a read error, not an allocation.
    EXPECT_THROW(LoadBody(*db, withIntGroup(0x7fffffff, values)), EReadError);
}

TEST(DataFileBody, DuplicateGUIDsAreRepairedInFilesOfVersion49Only)
{
    auto source = NewDatabase();
    TTaskNode *a = source->TaskTreeRoot()->AddChild(QStringLiteral("a"), -1);
    TTaskNode *b = source->TaskTreeRoot()->AddChild(QStringLiteral("b"), -1);
    source->TaskTreeRoot()->AddChild(QStringLiteral("c"), -1);
    // Gives two tasks one GUID, while the third keeps its own as a control.
    b->SetGUID(a->GUID());
    QByteArray bytes = SaveBody(*source, 50);

    auto db = NewDatabase();
    LoadBody(*db, bytes);
    // A file of version 50 is taken as it stands, duplicates included.
    EXPECT_EQ(db->TaskTreeRoot()->Child(0)->GUID(), db->TaskTreeRoot()->Child(1)->GUID());

    // Only the version byte changes; the body is still the one written as 50. The difference in
    // the result therefore comes from the version check alone.
    bytes[14] = 49;
    LoadBody(*db, bytes);
    const TGUID first = db->TaskTreeRoot()->Child(0)->GUID();
    const TGUID second = db->TaskTreeRoot()->Child(1)->GUID();
    // Both holders of the shared GUID get a new one, not just the second, while the task with a
    // unique GUID keeps its own.
    EXPECT_NE(first, a->GUID());
    EXPECT_NE(second, a->GUID());
    EXPECT_NE(first, second);
    EXPECT_EQ(db->TaskTreeRoot()->Child(2)->GUID(), source->TaskTreeRoot()->Child(2)->GUID());
    // The index has to follow the repair, or a lookup by the new GUID would miss the task.
    EXPECT_EQ(db->FindTaskByGUIDIndexed(second), db->TaskTreeRoot()->Child(1));
}

TEST(DataFileBody, FailedSectionWriteIsASaveError)
{
    auto db = NewDatabase();
    Populate(*db);
    // A first save measures the full size, so that the device can be given ten bytes too few and
    // the failure falls at the very end of the write.
    const qsizetype full = SaveBody(*db, 50).size();
    zuvtest::TFailingDevice device(full - 10);
    device.open(QIODevice::WriteOnly);
    // Only the start of the message is compared, up to where the cause reported by the stream
    // begins.
    EXPECT_TRUE(zuvtest::MessageOf<ExSaveError>([&] { db->SaveToStream(device, {}, 50); })
                    .startsWith(QStringLiteral("Error writing data file to disk. Please make sure you have "
                                               "sufficient disk space and that ZUV has write access to the "
                                               "folder with data file.  (Stream write error")));
}
