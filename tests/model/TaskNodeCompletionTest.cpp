#include "foundation/Exceptions.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TaskNodeCompletion, PlainTasksFoldersAndReminders)
{
    TTaskNode folder(nullptr);
    folder.SetIsFolder(true);
    folder.SetCompletionDateTime(Now());
    EXPECT_FALSE(folder.Completed());

    TTaskNode t(nullptr);
    t.ReminderItem().SetNewReminderDateTime(Now() + 1, true);
    t.SetCompletionDateTime(Now());
    EXPECT_EQ(t.CompletionDateTime(), Now());
    EXPECT_EQ(t.ReminderItem().ReminderState(), rstDismissed);
    t.SetCompletionDateTime(0);
    EXPECT_FALSE(t.Completed());
    EXPECT_EQ(t.ReminderItem().ReminderState(), rstDismissed); // reopening does not re-arm

    // Reopening a completed copy makes it an ordinary task.
    TTaskNode copy(nullptr);
    copy.SetGeneratedByRecurrence(true);
    copy.SetCompletionDateTime(Now());
    EXPECT_TRUE(copy.GeneratedByRecurrence());
    copy.SetCompletionDateTime(0);
    EXPECT_FALSE(copy.GeneratedByRecurrence());

    // Branch steps: a completed copy stays completed.
    copy.SetGeneratedByRecurrence(true);
    copy.CompleteBranchTask();
    EXPECT_TRUE(copy.Completed());
    copy.UncompleteBranchTask();
    EXPECT_TRUE(copy.Completed());
    t.CompleteBranchTask();
    EXPECT_TRUE(t.Completed());
    t.UncompleteBranchTask();
    EXPECT_FALSE(t.Completed());
}

TEST(TaskNodeCompletion, RecurringTaskOutsideADatabase)
{
    const TDateTime monday = EncodeDate(2024, 3, 18);
    TTaskNode t(nullptr);
    t.SetScheduleType(2);
    t.SetDueDateTime(monday);
    t.RecurrencePattern().SetDayOfWeekMask(dowMonday);
    t.RecurrencePattern().SetDoNotCreateCompletedCopy(false);
    // Reopening subtasks needs the database.
    EXPECT_THROW(t.SetCompletionDateTime(Now()), TZUVInternalError);

    // Without subtasks to reopen it moves on; with no parent there is no place for a copy.
    TTaskNode u(nullptr);
    u.SetScheduleType(2);
    u.SetDueDateTime(monday);
    u.RecurrencePattern().SetDayOfWeekMask(dowMonday);
    u.RecurrencePattern().SetDoNotCreateCompletedCopy(false);
    u.RecurrencePattern().SetUncheckChildrenOnRecur(0);
    u.SetCompletionDateTime(Now());
    EXPECT_FALSE(u.Completed());
    EXPECT_EQ(u.DueDateTime(), monday + 7);
}
