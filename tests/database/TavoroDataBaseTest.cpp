/*
 * Checks the database object as a whole: its initial content, clearing, modification stamps and
 * deletion records, the GUID index, the cursor, lookups, filter value substitution and reminders
 * that move with dates. Much of it concerns what deleting a task must leave behind, because index,
 * cursor and replacement list hold plain pointers to tasks. Deletion records appear only after
 * StartModificationStampUpdating has been called, so tests that count them call it first. Dates
 * are in days, so adding 1 moves a date by one day.
 */
#include "database/TavoroDataBase.h"
#include "foundation/Environment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}
} // namespace

TEST(TavoroDataBase, FreshDatabase)
{
    auto db = NewDatabase();
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
    EXPECT_EQ(db->ActiveSyncModificationStamp(), 1);
    EXPECT_EQ(db->StreamVersionOfOpenedFile(), 50);
    // The creation date equals the test clock's fixed value, which lets other tests place dates
    // before or after "now" exactly.
    EXPECT_EQ(db->CreationDateTime(), zuvtest::FixedNow());
    EXPECT_EQ(db->ToDoEncodingSettings().ToDoEncodePrjS1, QStringLiteral("[Prj:"));
    EXPECT_EQ(db->ToDoEncodingSettings().ToDoEncodePathSepar, QStringLiteral("\\"));
    EXPECT_EQ(db->OutlkLastSyncMethodStr(), QStringLiteral("ZUV <-> Outlook"));
    EXPECT_EQ(db->TaskTreeRoot()->ZUVDatabase(), db.get());
    EXPECT_EQ(db->GoalsList().Count(), 4);
    EXPECT_EQ(db->GoalsList().GetNameByID(1), QStringLiteral("Week"));
    EXPECT_EQ(db->ProjectStatusList().GetNameByID(3), QStringLiteral("Completed"));
    EXPECT_EQ(db->RecurPatternsList().Count(), 6);
    EXPECT_EQ(db->RecurPatternsList().GetNameByID(0), QStringLiteral("None"));
    EXPECT_EQ(db->RecurPatternsList().GetNameByID(5), QStringLiteral("Yearly"));
    EXPECT_EQ(db->TagsList().Count(), 0);
}

TEST(TavoroDataBase, ClearEmptiesTheTreeButKeepsTheTaskNumberCounter)
{
    auto db = NewDatabase();
    TTaskNode *t = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    EXPECT_EQ(t->TaskNumber(), 1);
    EXPECT_EQ(t->ZUVDatabase(), db.get());
    db->SetSelectedTaskGUID(QStringLiteral("x"));
    db->Clear(false);
    EXPECT_EQ(db->TaskTreeRoot()->ChildCount(), 0);
    // The counter reads 1 after clearing, the number t had taken. The selection is emptied, and
    // the cleared task leaves no deletion record.
    EXPECT_EQ(db->NextTaskNumber(), 1);
    EXPECT_EQ(db->SelectedTaskGUID(), QString());
    EXPECT_EQ(db->DeletedTasksCount(), 0);
}

TEST(TavoroDataBase, RootIgnoresDateWrites)
{
    auto db = NewDatabase();
    // Writes to the root's dates are dropped silently: both read back as 0.
    db->TaskTreeRoot()->SetDueDateTime(100);
    db->TaskTreeRoot()->SetStartDateTime(90);
    EXPECT_EQ(db->TaskTreeRoot()->DueDateTime(), 0);
    EXPECT_EQ(db->TaskTreeRoot()->StartDateTime(), 0);
}

TEST(TavoroDataBase, StampsAndDeletionRecordsNeedADeviceSync)
{
    auto db = NewDatabase();
    TTaskNode *t = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    // While no device sync is active the stamp stays at its initial 1, and the deletion below is
    // not recorded.
    db->UpdateTaskModificationStamp(t, false);
    EXPECT_EQ(t->ModificationStamp(), 1);
    delete t;
    EXPECT_EQ(db->DeletedTasksCount(), 0);

    // From here on new tasks get stamps above 1, and deletions are recorded for the device. The
    // event ID set on t adds a second record in the calendar list.
    db->StartModificationStampUpdating();
    t = db->TaskTreeRoot()->AddChild(QStringLiteral("t2"), -1);
    EXPECT_GT(t->ModificationStamp(), 1);
    t->SetCalendarEventID(QStringLiteral("event-1"));
    int fired = 0;
    db->OnDeleteTaskNode = [&](TTaskNode *) { ++fired; };
    delete t;
    EXPECT_EQ(db->DeletedTasksCount(), 1);
    EXPECT_EQ(db->CalendarSyncDeletedTasks().Count(), 1);
    EXPECT_EQ(fired, 1);

    // Bulk deletion records nothing and fires nothing.
    t = db->TaskTreeRoot()->AddChild(QStringLiteral("t3"), -1);
    // The Inc and Dec calls must stay paired around the deletion; in between, neither the record
    // count nor the callback count moves from 1.
    db->IncProcessDeletion();
    delete t;
    db->DecProcessDeletion();
    EXPECT_EQ(db->DeletedTasksCount(), 1);
    EXPECT_EQ(fired, 1);

    // The counter carries past the 32-bit range.
    db->SetActiveSyncModificationStamp(0x7FFFFFFF);
    // One past 2147483647 must give 2147483648, not wrap to a negative number.
    EXPECT_EQ(db->NextModificationStamp(false), 0x80000000LL);
}

TEST(TavoroDataBase, DeletedEventIDsAreKeptOnlyForACalendarThatSynced)
{
    auto db = NewDatabase();
    db->StartModificationStampUpdating();
    // Creates a task with the event ID and deletes it at once, which leaves one device record and,
    // with the ID, one calendar record.
    const auto deleteWithEvent = [&](const QString &aEventID) {
        TTaskNode *t = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
        t->SetCalendarEventID(aEventID);
        delete t;
    };
    deleteWithEvent(QStringLiteral("event-1"));
    ASSERT_EQ(db->CalendarSyncDeletedTasks().Count(), 1);
    // The device records are older than the date: only they count for the result.
    EXPECT_FALSE(db->ClearActiveSyncDeletedGUIDsLists(zuvtest::FixedNow() - 1));
    // No calendar sync has taken place yet, so the event ID is dropped whatever its age. The
    // device record was made at the fixed clock time, a day after the limit passed in, and
    // therefore stays; with nothing removed there, the result is false.
    EXPECT_EQ(db->CalendarSyncDeletedTasks().Count(), 0);
    EXPECT_EQ(db->DeletedTasksCount(), 1);

    // Now the last calendar sync lies two days back, before event-2 was deleted, so the calendar
    // still has to learn of it and the ID is kept. The limit one day ahead covers the device
    // records, which gives true.
    db->ZUVCalendarSyncManager().SetLastSyncDateTime(zuvtest::FixedNow() - 2);
    deleteWithEvent(QStringLiteral("event-2"));
    EXPECT_TRUE(db->ClearActiveSyncDeletedGUIDsLists(zuvtest::FixedNow() + 1));
    EXPECT_EQ(db->CalendarSyncDeletedTasks().Count(), 1);
}

TEST(TavoroDataBase, GUIDIndexNeverHoldsFreedTasks)
{
    auto db = NewDatabase();
    TTaskNode *a = db->TaskTreeRoot()->AddChild(QStringLiteral("a"), -1);
    TTaskNode *b = a->AddChild(QStringLiteral("b"), -1);
    // Copied before the deletion, since b is freed together with its parent a.
    const TGUID gb = b->GUID();
    // This lookup fills the index, so the deletion has an entry for b to get rid of.
    EXPECT_EQ(db->FindTaskByGUIDIndexed(gb), b);
    EXPECT_EQ(db->FindTaskByGUIDIndexed(GUIDToStr(gb)), b);
    delete a;
    EXPECT_EQ(db->FindTaskByGUIDIndexed(gb, false), nullptr);
    EXPECT_EQ(db->FindTaskByGUIDIndexed(gb), nullptr);
}

TEST(TavoroDataBase, ClearDropsEveryReferenceBelowTheRoot)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *a = root->AddChild(QStringLiteral("a"), -1);
    // Builds a chain of five tasks below a, so that clearing has to reach references deep in the
    // tree and not just the root's children.
    TTaskNode *deepest = a;
    for (int i = 0; i < 5; ++i)
        deepest = deepest->AddChild(QStringLiteral("d"), -1);
    root->AddChild(QStringLiteral("b"), -1);
    db->AddTaskForGUIDReplacement(deepest);
    db->AddTaskForGUIDReplacement(root);
    db->AddTaskForGUIDReplacement(a);
    db->ArchiveSettings().RootTasksForArchive = {a, root};
    db->StartModificationStampUpdating();
    int fired = 0;
    db->OnDeleteTaskNode = [&](TTaskNode *) { ++fired; };
    // The lookup puts the deep task in the index and the next call sets the cursor on a task; both
    // would point to freed memory if Clear forgot them.
    ASSERT_EQ(db->FindTaskByGUIDIndexed(deepest->GUID()), deepest);
    db->FirstTaskNode();

    db->Clear(false);
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_TRUE(db->EofTaskNode());
    ASSERT_NE(db->TasksWhereGUIDReplacementNeeded(), nullptr);
    // Only the root outlives the clear, so it alone may remain in the list. Stamp updating is on
    // and a callback is set, yet clearing records and fires nothing.
    EXPECT_EQ(*db->TasksWhereGUIDReplacementNeeded(), TTaskNodeList{root});
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(db->DeletedTasksCount(), 0);
    EXPECT_EQ(db->FindTaskByGUIDIndexed(root->GUID()), root);
}

TEST(TavoroDataBase, CursorWalksThePreOrderAndSurvivesDeletion)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *a = root->AddChild(QStringLiteral("a"), -1);
    a->AddChild(QStringLiteral("a1"), -1);
    root->AddChild(QStringLiteral("b"), -1);
    QStringList seen;
    // The walk starts at the root's first child; the root itself is not visited. The end is told
    // by EofTaskNode(), tested before each use of n.
    for (TTaskNode *n = db->FirstTaskNode(); !db->EofTaskNode(); n = db->NextTaskNode())
        seen << n->Caption();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("a1"), QStringLiteral("b")}));
    db->FirstTaskNode();
    delete a;
    // Deleting the task under the cursor ends the walk; the cursor does not move on to b.
    EXPECT_TRUE(db->EofTaskNode());
}

TEST(TavoroDataBase, LookupsByNameAndPosition)
{
    auto db = NewDatabase();
    bool created = false;
    EXPECT_EQ(db->FindCreateTaskInRoot(QStringLiteral("Inbox"), created, false), nullptr);
    TTaskNode *inbox = db->FindCreateTaskInRoot(QStringLiteral("Inbox"), created, true);
    EXPECT_TRUE(created);
    // The search ignores case, so no second task is created, and the flag set by the previous call
    // is reset to false.
    EXPECT_EQ(db->FindCreateTaskInRoot(QStringLiteral("INBOX"), created, true), inbox);
    EXPECT_FALSE(created);
    // A null parent stands for the root; an index outside the children gives null.
    EXPECT_EQ(db->FindSubtaskByIndex(0, nullptr), inbox);
    EXPECT_EQ(db->FindSubtaskByIndex(1, nullptr), nullptr);
    EXPECT_EQ(db->FindSubtaskByIndex(-1, nullptr), nullptr);
}

TEST(TavoroDataBase, FilterValueSubstitutions)
{
    auto db = NewDatabase();
    // The Russian names of built-in values are replaced by the English ones, but only for fields
    // that have such values: the same word for Caption gives an empty string. The field name
    // matches in any case, as "goal" shows.
    EXPECT_EQ(db->ReplaceFilterDataValue(QStringLiteral("Recurrence"), QStringLiteral("Ежедневно"), true),
              QStringLiteral("Daily"));
    EXPECT_EQ(db->ReplaceFilterDataValue(QStringLiteral("Caption"), QStringLiteral("Ежедневно"), true), QString());
    EXPECT_EQ(db->ReplaceFilterDataValue(QStringLiteral("goal"), QStringLiteral("Нет"), true), QStringLiteral("None"));
    EXPECT_EQ(db->ReplaceFilterDataValue(QStringLiteral("Flag"), QStringLiteral("(нет)"), true), QStringLiteral("(none)"));
    EXPECT_EQ(db->ReplaceFilterDataValue(QStringLiteral("ProjectStatus"), QStringLiteral("Suspended"), false),
              QStringLiteral("Suspended"));
}

TEST(TavoroDataBase, RemindersKeepTheirDistanceToAMovedDate)
{
    auto db = NewDatabase();
    const TDateTime due = EncodeDateTime(2024, 3, 20, 9, 0, 0, 0);
    TTaskNode *t = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    t->SetScheduleType(1);
    t->SetDueDateTime(due);
    t->ReminderItem().SetNewReminderDateTime(due - OneHour, true);
    t->SetDueDateTime(due + 1);
    // Moving the due date by one day moves the reminder by the same day and keeps the hour between
    // them. The one-second tolerance absorbs floating-point rounding.
    EXPECT_NEAR(t->ReminderItem().ReminderDateTime(), due + 1 - OneHour, OneSecond);
    EXPECT_EQ(t->ReminderItem().ReminderState(), rstEnabled);

    // With a start date the due date no longer carries the reminder; the start date does.
    t->SetStartDateTime(due);
    t->SetDueDateTime(due + 3);
    EXPECT_NEAR(t->ReminderItem().ReminderDateTime(), due + 1 - OneHour, OneSecond);
    // The start date moves by two days, from due to due + 2, and so does the reminder: from an
    // hour before due + 1 to an hour before due + 3.
    t->SetStartDateTime(due + 2);
    EXPECT_NEAR(t->ReminderItem().ReminderDateTime(), due + 3 - OneHour, OneSecond);

    // A disabled reminder and one without database stay where they are.
    TTaskNode detached(nullptr);
    detached.SetDueDateTime(due);
    detached.ReminderItem().SetNewReminderDateTime(due - OneHour, true);
    detached.SetDueDateTime(due + 1);
    EXPECT_NEAR(detached.ReminderItem().ReminderDateTime(), due - OneHour, OneSecond);
    EXPECT_FALSE(detached.RecurrencePatternCreated());
}
