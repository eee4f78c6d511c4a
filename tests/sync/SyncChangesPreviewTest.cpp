/*
 * Tests the text that describes how a task differs from its row in an exported CSV file, and the
 * counts that predict what applying such a file would change. The tests export a small fixture
 * database, alter the database or the file, and compare the two. The export has to come before the
 * alteration, since an earlier change would be on both sides and leave nothing to find. In the
 * expected texts "Local" is the database and "Remote" is the file.
 */
#include "sync/SyncChangesPreview.h"
#include "sync/CSVExchangeFormat.h"
#include "sync/CSVExchangeWriter.h"
#include "sync/SyncExchangeTestDatabase.h"

#include <gtest/gtest.h>

namespace {

// The parameters shape what is exported: the goals test passes its switch here so that the rows
// carry no GoalFor. Callers get the path back and may edit the file before comparing.
QString WriteAll(TTavoroDataBase &aDB, const TZUVSyncParams *aParams = nullptr)
{
    const QString file = zuvtest::NewTempDir() + QStringLiteral("/exchange.csv");
    CreateCSVFile(aDB, file, 0, QString(), aParams, QString(), nullptr, nullptr, 0);
    return file;
}

// The difference text of the task against its own row in the file ('' when equal).
QString Difference(TTavoroDataBase &aDB, const QString &aFile, TTaskNode *aTask,
                   const TZUVSyncParams *aParams = nullptr, bool *aDifferent = nullptr)
{
    TCSVDataSetUTF8 ds(aFile);
    EXPECT_TRUE(ds.OpenSection(CSVExchange::SecTodoItems));
    // The end test comes first so that a task without a row stops the scan instead of reading past
    // the last row.
    while (!ds.Eof() && ds.AsString(QStringLiteral("UID")) != GUIDToStrAlways(aTask->GUID()))
        ds.Next();
    EXPECT_FALSE(ds.Eof());
    // A top-level task has an empty ParentUID in its row, so the GUID of the tree root is passed
    // in its place below. Without this, an unmoved top-level task would not match its own parent.
    const QString parent = ds.AsString(QStringLiteral("ParentUID"));
    QString text;
    const bool different = DescribeTaskDifferences(
        aDB, ds, aTask, CSVExchange::KFileVersion, text, aParams, nullptr, nullptr,
        ds.AsInteger(QStringLiteral("ItemIndex")),
        parent.isEmpty() ? aDB.TaskTreeRoot()->GUID() : StrToGUIDBraced(parent));
    // Checked in every comparison: the returned flag and the text must agree, so an empty text
    // means equal.
    EXPECT_EQ(different, !text.isEmpty());
    if (aDifferent)
        *aDifferent = different;
    return text;
}

} // namespace

// Each case gets its own fixture and file, so changes do not pile up from one case to the next.
// Expected texts are compared whole, including trailing spaces and the spelling of the prefixes.
TEST(SyncChangesPreview, TaskDifferencesStopAtTheFirstOne)
{
    // Each case changes the local side after the file was written.
    struct TCase
    {
        const char *Name;
        // Runs after the export and returns the task it altered, which is the one then compared.
        std::function<TTaskNode *(TSyncTestDatabase &)> Change;
        QString Expected;
    };
    // TDateTime counts days, so one second is 1/86400. A shift of 0.4 of that must count as equal,
    // while a whole second turns 10:00:00 into 10:00:01 and must be reported.
    const TDateTime second = 1.0 / 86400;
    const std::vector<TCase> cases = {
        {"unchanged", [](TSyncTestDatabase &t) { return t.Weekly; }, QString()},
        {"due 0.4 s later",
         [&](TSyncTestDatabase &t) {
             t.Weekly->SetDueDateTime(t.Weekly->DueDateTime() + 0.4 * second);
             return t.Weekly;
         },
         QString()},
        {"due 1 s later",
         [&](TSyncTestDatabase &t) {
             t.Weekly->SetDueDateTime(t.Weekly->DueDateTime() + second);
             return t.Weekly;
         },
         QStringLiteral("DueDateTime Local: 3/18/2024 10:00:01 AM Remote: 3/18/2024 10:00:00 AM")},
        {"caption and urgency",
         [](TSyncTestDatabase &t) {
             // Caption and urgency both differ, yet the expected text holds the caption alone: the
             // comparison stops there.
             t.Project->SetCaption(QStringLiteral("Renamed"));
             t.Project->SetUrgency(10);
             return t.Project;
         },
         QStringLiteral("Caption Local: Renamed Remote: Project")},
        {"recurrence",
         [](TSyncTestDatabase &t) {
             t.Weekly->RecurrencePattern().SetInterval(2);
             return t.Weekly;
         },
         QStringLiteral("Recurence:RecInterval Local: 2 Remote: 1")},
        {"reminder",
         [](TSyncTestDatabase &t) {
             t.Weekly->ReminderItem().SetAutoAlertIndex(2);
             return t.Weekly;
         },
         QStringLiteral("Reminder:AutoAlertIndex Local: 2 Remote: 0")},
        {"colour coding",
         [](TSyncTestDatabase &t) {
             // The fixture exported 255 for this colour, which is why the remote value reads 255.
             t.Styled->GetCustomColorCoding()->FontColor = 7;
             return t.Styled;
         },
         QStringLiteral("ColorCoding:FontColor Local: 7 Remote: 255")},
        {"note, trailing line breaks ignored",
         [](TSyncTestDatabase &t) {
             // The empty second string gives the local note a trailing line break that must not
             // show in the text. The remote side is blank because the fixture gives this task no
             // note.
             t.Styled->Note() = QStringList{QStringLiteral("new"), QString()};
             return t.Styled;
         },
         QStringLiteral("Note Local: new Remote: ")},
        {"moved", [](TSyncTestDatabase &t) {
             // The row still names no parent, which stands for the root, while the task now sits
             // under Project.
             t.Styled->MoveToNewParent(t.Project, -1, false);
             return t.Styled;
         },
         QStringLiteral("Parent Changed ")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSyncTestDatabase t;
        const QString file = WriteAll(*t.DB);
        TTaskNode *task = c.Change(t);
        EXPECT_EQ(Difference(*t.DB, file, task), c.Expected);
    }
}

TEST(SyncChangesPreview, CompletionGoalsAndSwitches)
{
    TSyncTestDatabase t;
    // Set before the export, so the row already describes a completed task.
    t.Styled->SetCompletionDateTimeRaw(EncodeDate(2024, 3, 10));
    TZUVSyncParams noGoals;
    noGoals.SetDoNotSyncGoals(true);
    TZUVSyncParams noReminders;
    noReminders.SetDoNotSyncReminders(true);
    const QString file = WriteAll(*t.DB, &noGoals);

    // Completed on both sides: another completion date is no difference.
    t.Styled->SetCompletionDateTimeRaw(EncodeDate(2024, 3, 12));
    EXPECT_EQ(Difference(*t.DB, file, t.Styled), QString());
    // A row without GoalFor reads goal 0, unless goals are not synchronised.
    t.Project->SetTheGoal(1);
    EXPECT_EQ(Difference(*t.DB, file, t.Project), QStringLiteral("GoalFor Local: 1 Remote: 0"));
    EXPECT_EQ(Difference(*t.DB, file, t.Project, &noGoals), QString());
    // Without reminders the note difference has no prefix.
    t.Weekly->ReminderItem().SetAutoAlertIndex(5);
    // Reminder and note now both differ. With reminders switched off the comparison has to pass
    // over the first and report the second.
    t.Weekly->Note() = QStringList{QStringLiteral("x")};
    EXPECT_EQ(Difference(*t.DB, file, t.Weekly, &noReminders), QStringLiteral("Note Local: x Remote: "));

    TCSVDataSetUTF8 ds(file);
    ASSERT_TRUE(ds.OpenSection(CSVExchange::SecTodoItems));
    QString text;
    // The root is not an ordinary task and has no row of its own; passing it in must raise the
    // internal error, not return a difference.
    EXPECT_EQ(zuvtest::MessageOf<TZUVInternalError>([&] {
                  DescribeTaskDifferences(*t.DB, ds, t.DB->TaskTreeRoot(), 3, text, nullptr, nullptr, nullptr, 0,
                                          TGUID());
              }),
              QStringLiteral("Error: Root has been sent to ActiveSync"));
}

TEST(SyncChangesPreview, CountsWhatAnApplyWouldChange)
{
    TSyncTestDatabase t;
    const QString file = WriteAll(*t.DB);
    TSyncChangesInfo info;
    // A leftover value: the calculation must reset the result it is given, so this 9 may not
    // survive the calls below.
    info.ContextsAdded = 9;

    // A database compares as unchanged against its own file.
    CalculateFutureSyncChanges(*t.DB, file, sdBidirectional, info);
    EXPECT_EQ(info.SyncModificationsCount(), 0);

    // The file also deletes Project and names a task that does not exist, and a malformed GUID.
    QByteArray text = zuvtest::ReadFile(file);
    // The section is exported with its heading line only, and the replacement anchors on that
    // exact text. Cutting 36 characters from position 1 drops the braces, so a bare and a braced
    // GUID are both tried.
    text.replace("[TodoItems.Deleted]\r\nTodoItemUID\r\n",
                 "[TodoItems.Deleted]\r\nTodoItemUID\r\n" + GUIDToStrAlways(t.Project->GUID()).mid(1, 36).toUtf8()
                     + "\r\n{99999999-0000-0000-0000-000000000000}\r\nnot a guid\r\n");
    zuvtest::WriteFile(file, text);
    t.Call->SetCaption(QStringLiteral("Call Bob")); // modified
    t.Call->PlacesIDs().clear();                     // still one modified task
    delete t.Styled;                                 // deleted here since the file was written

    // Styled still has a row in the file, but in a bidirectional run it does not count as added
    // because it was deleted here. Of the three deletion entries only Project counts.
    CalculateFutureSyncChanges(*t.DB, file, sdBidirectional, info);
    EXPECT_EQ(info.TasksAdded, 0);
    EXPECT_EQ(info.TasksModified, 1);
    EXPECT_EQ(info.TasksDeleted, 1);
    EXPECT_EQ(info.ContextsAdded, 0);
    // In this direction the local deletion does not hold, so the row of Styled counts as an
    // addition and the total rises from 2 to 3.
    CalculateFutureSyncChanges(*t.DB, file, sdDeviceToDesktop, info);
    EXPECT_EQ(info.TasksAdded, 1);
    EXPECT_EQ(info.SyncModificationsCount(), 3);

    // Every task of the file is new to an empty database.
    TTavoroDataBase empty(zuvtest::NewTempDir() + QLatin1Char('/'));
    CalculateFutureSyncChanges(empty, file, sdBidirectional, info);
    // The four are Project, Call, Weekly and Styled. The deletion entry for Project finds nothing
    // to delete here.
    EXPECT_EQ(info.TasksAdded, 4);
    EXPECT_EQ(info.TasksModified + info.TasksDeleted, 0);

    // The reader's errors reach the caller.
    const int pause = TCSVDataSetUTF8::OpenRetryPauseMs;
    // The pause between open attempts is static, so it is shortened to keep the missing-file case
    // quick and put back afterwards for later tests.
    TCSVDataSetUTF8::OpenRetryPauseMs = 1;
    EXPECT_THROW(CalculateFutureSyncChanges(*t.DB, file + QStringLiteral(".missing"), sdBidirectional, info),
                 Exception);
    TCSVDataSetUTF8::OpenRetryPauseMs = pause;
}
