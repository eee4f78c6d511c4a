/*
 * Checks what happens to a weekly task when it is completed or skipped, or when its subtasks are
 * completed. A completion date set on such a task moves its dates to the next occurrence and can
 * leave a completed copy beside it. Depending on the pattern, finishing subtasks moves the parent
 * in the same way, and the move can reopen them. The fixture counts the undo notices of the
 * database, where each notice before a change needs its partner after it. At the end of a series
 * the task is completed normally or, when skipped, loses its schedule.
 */
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Dates count in days, so KMonday + 7 is Monday 2024-03-25 and the offsets below can be read as
// days.
const TDateTime KMonday = EncodeDate(2024, 3, 18);

// The handlers capture the address of the fixture, so it must not be copied or moved while the
// database can still call them.
struct TFixture
{
    std::unique_ptr<TTavoroDataBase> db =
        std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    TTaskNode *root = db->TaskTreeRoot();
    int before = 0, after = 0, inserted = 0;
    TFixture()
    {
        db->OnUndoBeforeTaskUpdate = [this](TTaskNode *) { ++before; };
        db->OnUndoAfterTaskUpdate = [this](TTaskNode *) { ++after; };
        db->OnUndoTaskInsert = [this](TTaskNode *) { ++inserted; };
    }
    // A task recurring every Monday, due on Monday 2024-03-18.
    TTaskNode *Weekly(TTaskNode *aParent, const QString &aCaption)
    {
        TTaskNode *t = aParent->AddChild(aCaption, -1);
        // Type 2 makes the task recurring. The tests below use 1 for a task with plain dates and
        // expect 0 once a skipped series has ended.
        t->SetScheduleType(2);
        t->SetDueDateTime(KMonday);
        t->RecurrencePattern().SetDayOfWeekMask(dowMonday);
        return t;
    }
};
} // namespace

TEST(TaskNodeRecurrence, CompletingMovesToTheNextOccurrence)
{
    TFixture f;
    TTaskNode *t = f.Weekly(f.root, QStringLiteral("weekly"));
    f.root->AddChild(QStringLiteral("next"), -1);
    t->SetStartDateTime(KMonday - 2);
    t->ReminderItem().SetNewReminderDateTime(KMonday - 1, true);
    t->ReminderItem().SetReminderState(rstDismissed);
    t->RecurrencePattern().SetDoNotCreateCompletedCopy(false);
    const TDateTime done = Now();
    // For a recurring task this does not stick: the task moves on, stays open, and the date goes
    // to the copy instead.
    t->SetCompletionDateTime(done);

    EXPECT_FALSE(t->Completed());
    EXPECT_EQ(t->DueDateTime(), KMonday + 7);
    // The start lay two days before the due date and keeps that distance: 7 - 2 gives KMonday + 5.
    EXPECT_EQ(t->StartDateTime(), KMonday + 5);
    EXPECT_EQ(t->ReminderItem().ReminderState(), rstEnabled);
    EXPECT_EQ(f.before, f.after);
    // The copy is announced as an inserted task, so that undo can remove it again.
    EXPECT_EQ(f.inserted, 1);

    ASSERT_EQ(f.root->ChildCount(), 3);
    TTaskNode *copy = f.root->Child(1); // right below the task
    EXPECT_EQ(copy->Caption(), QStringLiteral("weekly"));
    EXPECT_EQ(copy->ScheduleType(), 1);
    EXPECT_TRUE(copy->GeneratedByRecurrence());
    EXPECT_EQ(copy->CompletionDateTime(), done);
    EXPECT_EQ(copy->DueDateTime(), KMonday);
    EXPECT_EQ(copy->StartDateTime(), KMonday - 2);
    EXPECT_NE(copy->GUID(), t->GUID());
    EXPECT_LT(t->Index(), copy->Index());
    EXPECT_LT(copy->Index(), f.root->Child(2)->Index());

    // Without a copy the task still moves on.
    t->RecurrencePattern().SetDoNotCreateCompletedCopy(true);
    t->SetCompletionDateTime(done);
    // The second completion adds another week, 7 + 7, and the child count stays at 3 because no
    // copy is made.
    EXPECT_EQ(t->DueDateTime(), KMonday + 14);
    EXPECT_EQ(f.root->ChildCount(), 3);

    // At the end of the series the task is completed like any other.
    t->RecurrencePattern().SetOccurrences(t->RecurrencePattern().GeneratedCount());
    // With the limit set to the number already generated, no occurrence is left, so this time the
    // completion date stays and the due date does not move.
    t->SetCompletionDateTime(done);
    EXPECT_EQ(t->CompletionDateTime(), done);
    EXPECT_EQ(t->DueDateTime(), KMonday + 14);
}

TEST(TaskNodeRecurrence, SubtasksCompleteTheirRecurringParent)
{
    // Value 1 moves the parent as soon as one subtask is done, 2 waits for all of them, and 0
    // leaves the parent alone.
    struct Case
    {
        const char *name;
        int recurWhen;
        bool movesAfterFirst;
    } cases[] = {{"next subtask", 1, true}, {"all subtasks", 2, false}, {"normal", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f;
        TTaskNode *parent = f.Weekly(f.root, QStringLiteral("parent"));
        parent->RecurrencePattern().SetRecurWhenSubtaskCompleted(c.recurWhen);
        TTaskNode *s1 = parent->AddChild(QStringLiteral("s1"), -1);
        TTaskNode *s2 = parent->AddChild(QStringLiteral("s2"), -1);
        s1->SetCompletionDateTime(Now());
        EXPECT_EQ(parent->DueDateTime(), c.movesAfterFirst ? KMonday + 7 : KMonday);
        // Moving on reopens the subtasks (the pattern's default).
        EXPECT_EQ(s1->Completed(), !c.movesAfterFirst);
        if (c.movesAfterFirst)
            continue;
        s2->SetCompletionDateTime(Now());
        // Finishing s2 completes the set. Under value 2 the parent goes to KMonday + 7 and reopens
        // s2; under 0 nothing moves and s2 stays completed.
        EXPECT_EQ(parent->DueDateTime(), c.recurWhen == 2 ? KMonday + 7 : KMonday);
        EXPECT_EQ(s2->Completed(), c.recurWhen != 2);
        EXPECT_FALSE(parent->Completed());
        EXPECT_EQ(f.before, f.after);
    }
}

TEST(TaskNodeRecurrence, RecurringSubtaskWithCopyMovesItsParentOnce)
{
    TFixture f;
    TTaskNode *parent = f.Weekly(f.root, QStringLiteral("parent"));
    parent->RecurrencePattern().SetRecurWhenSubtaskCompleted(1);
    // Turns off reopening of the subtasks, so the parent's move does not touch the completed copy
    // or the subtask.
    parent->RecurrencePattern().SetUncheckChildrenOnRecur(0);
    TTaskNode *sub = f.Weekly(parent, QStringLiteral("sub"));
    sub->RecurrencePattern().SetDoNotCreateCompletedCopy(false);
    sub->SetCompletionDateTime(Now());
    // The completed copy of sub also becomes a child of parent. If it counted as another finished
    // subtask, the parent would move twice and be due at KMonday + 14.
    EXPECT_EQ(parent->DueDateTime(), KMonday + 7);
    EXPECT_EQ(sub->DueDateTime(), KMonday + 7);
    EXPECT_EQ(parent->ChildCount(), 2);
}

TEST(TaskNodeRecurrence, ReopeningSubtasksForTheNextOccurrence)
{
    TFixture f;
    TTaskNode *t = f.Weekly(f.root, QStringLiteral("t"));
    t->SetStartDateTime(KMonday - 1);
    TTaskNode *dated = t->AddChild(QStringLiteral("dated"), -1);
    dated->SetScheduleType(1);
    dated->SetDueDateTime(KMonday - 2);
    dated->SetStartDateTime(KMonday - 3);
    dated->ReminderItem().SetNewReminderDateTime(KMonday - 3, true);
    TTaskNode *deep = dated->AddChild(QStringLiteral("deep"), -1);
    deep->SetScheduleType(1);
    deep->SetDueDateTime(KMonday - 2);
    TTaskNode *copy = t->AddChild(QStringLiteral("copy"), -1);
    // Marks the subtask as the record of an earlier occurrence, which has to stay completed when
    // the others are reopened.
    copy->SetGeneratedByRecurrence(true);
    for (TTaskNode *n : {dated, deep, copy})
        n->SetCompletionDateTime(Now());
    EXPECT_EQ(dated->ReminderItem().ReminderState(), rstDismissed);

    // Skipping up to and including the current due date gives the next Monday. The dated subtask
    // shifts by the same 7 days: due from -2 to +5, start from -3 to +4.
    EXPECT_TRUE(t->SkipOccurrences(t->DueDateTime()));
    EXPECT_EQ(t->DueDateTime(), KMonday + 7);
    EXPECT_EQ(t->StartDateTime(), KMonday + 6);
    EXPECT_FALSE(dated->Completed());
    EXPECT_EQ(dated->DueDateTime(), KMonday + 5); // a direct dated subtask moves along
    EXPECT_EQ(dated->StartDateTime(), KMonday + 4);
    EXPECT_EQ(dated->ReminderItem().ReminderState(), rstEnabled);
    EXPECT_FALSE(deep->Completed());
    EXPECT_EQ(deep->DueDateTime(), KMonday - 2); // only direct subtasks move
    EXPECT_TRUE(copy->Completed());

    // Only when all direct subtasks were done.
    t->RecurrencePattern().SetUncheckChildrenOnRecur(2);
    TTaskNode *open = t->AddChild(QStringLiteral("open"), -1);
    dated->SetCompletionDateTime(Now());
    EXPECT_TRUE(t->SkipOccurrences(t->DueDateTime()));
    // The task moved on, but with one direct subtask still open nothing is unchecked, so dated
    // stays completed.
    EXPECT_TRUE(dated->Completed());
    open->SetCompletionDateTime(Now());
    // Now all direct subtasks are done, so this move reopens both dated and open.
    EXPECT_TRUE(t->SkipOccurrences(t->DueDateTime()));
    EXPECT_FALSE(dated->Completed());
    EXPECT_FALSE(open->Completed());
    EXPECT_EQ(f.before, f.after);
}

TEST(TaskNodeRecurrence, SkippingPastTheEndOfTheSeries)
{
    TFixture f;
    TTaskNode *t = f.Weekly(f.root, QStringLiteral("t"));
    t->SetStartDateTime(KMonday - 1);
    // The pattern ends on Thursday, before the following Monday, so no occurrence is left after
    // the first.
    t->RecurrencePattern().SetPatternEndDate(KMonday + 3);
    // The setters above raise notices as well, so the count is taken here to measure the skip
    // alone.
    const int notices = f.before;
    EXPECT_FALSE(t->SkipOccurrences(KMonday));
    EXPECT_EQ(t->ScheduleType(), 0);
    EXPECT_EQ(t->DueDateTime(), 0);
    EXPECT_EQ(t->StartDateTime(), 0);
    // Clearing the schedule type and both dates goes out as a single undo step, not as three.
    EXPECT_EQ(f.before, notices + 1);
    EXPECT_EQ(f.before, f.after);
    EXPECT_FALSE(t->SkipOccurrences(KMonday)); // no longer recurring
}
