/*
 * Checks the questions a task node answers about itself and its surroundings: its place in the
 * tree, open and hidden work, projects and goals, dates, totals and copies. Several tests share
 * one small tree, built afresh in each of them, and then change marks on its nodes to see the
 * answers shift. The order of statements inside a test therefore matters, since later expectations
 * rest on earlier changes. Now() stands at a fixed moment, which lets dates be compared exactly.
 */
#include "foundation/Exceptions.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// root
//  +- P (project, in progress, complete subtasks in order)
//  |   +- a (completed)
//  |   +- F (folder)
//  |   |   +- f1
//  |   +- b
//  +- H (hidden)
//      +- h1
struct TTree
{
    TTaskNode root{nullptr};
    TTaskNode *P, *a, *F, *f1, *b, *H, *h1;
    TTree()
    {
        // The caption contains a backslash on purpose. Path() separates captions with backslashes
        // and has to replace this one with a space, while MyTopLevelProject() returns the caption
        // unchanged.
        P = root.AddChild(QStringLiteral("P\\x"), -1);
        a = P->AddChild(QStringLiteral("a"), -1);
        F = P->AddChild(QStringLiteral("F"), -1);
        f1 = F->AddChild(QStringLiteral("f1"), -1);
        b = P->AddChild(QStringLiteral("b"), -1);
        H = root.AddChild(QStringLiteral("H"), -1);
        h1 = H->AddChild(QStringLiteral("h1"), -1);
        P->SetIsProject(true);
        P->SetProjectStatus(1);
        P->SetCompleteSubTasksInOrder(true);
        // The completed task is the first child, so the search for the first open child has
        // something to skip.
        a->SetCompletionDateTime(Now());
        F->SetIsFolder(true);
        H->SetHideInToDo(true);
    }
};
} // namespace

TEST(TaskNodeQueries, PlaceInTheTree)
{
    TTree t;
    // Levels count from the root at 0, so P is 1, F is 2 and f1 is 3. Positions count among
    // siblings from 0, and a node without a parent reports -1.
    EXPECT_EQ(t.f1->Level(), 3);
    EXPECT_EQ(t.root.Position(), -1);
    EXPECT_EQ(t.b->Position(), 2);
    EXPECT_EQ(t.f1->Path(), QStringLiteral("\\P x\\F\\")); // the root's empty caption leads
    EXPECT_EQ(t.root.Path(), QString());

    std::vector<int> order;
    // The nodes are listed depth first, parent before children. The absolute index follows that
    // order and leaves the root out at -1, so P starts at 0.
    for (TTaskNode *n : {&t.root, t.P, t.a, t.F, t.f1, t.b, t.H, t.h1})
        order.push_back(n->GetAbsoluteIndex());
    EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6}));
    // The count includes the node asked: the root and seven tasks below it make 8, and P with a,
    // F, f1 and b makes 5.
    EXPECT_EQ(t.root.GetTotalCount(), 8);
    EXPECT_EQ(t.P->GetTotalCount(), 5);

    // A task directly below the root reports a null GUID, not the GUID of the root.
    EXPECT_TRUE(IsNullGUID(t.P->GetParentGUID()));
    EXPECT_EQ(t.f1->GetParentGUID(), t.F->GUID());
    // The argument names the ancestor to stop under: null means the root, P yields its child F,
    // and H gives null because f1 is not below it.
    EXPECT_EQ(t.f1->GetMyTopLevelTask(nullptr), t.P);
    EXPECT_EQ(t.f1->GetMyTopLevelTask(t.P), t.F);
    EXPECT_EQ(t.f1->GetMyTopLevelTask(t.H), nullptr);
    EXPECT_TRUE(t.f1->HasAsParent(t.P));
    EXPECT_FALSE(t.f1->HasAsParent(t.f1));
    EXPECT_FALSE(t.f1->HasAsParent(nullptr));
    // Unlike HasAsParent, the GUID variant also matches the node itself.
    EXPECT_TRUE(t.f1->HasGUIDAsParent(t.f1->GUID()));
    EXPECT_FALSE(t.P->HasGUIDAsParent(t.f1->GUID()));
    EXPECT_EQ(t.root.GetAbsoluteIndex(), -1);
}

TEST(TaskNodeQueries, ChildrenAndOrder)
{
    TTree t;
    // Direct children are counted, so F and b make 2. The completed a is left out, and f1 belongs
    // to F.
    EXPECT_EQ(t.P->UncompletedChildCount(), 2);
    EXPECT_FALSE(t.P->MyChildrenCompleted());
    // A node without children counts as having all of them completed.
    EXPECT_TRUE(t.f1->MyChildrenCompleted());
    // The folder holding an open task comes first; the completed task is skipped.
    EXPECT_EQ(t.P->FirstOpenChild(), t.F);
    EXPECT_TRUE(t.F->EnabledByCompleteSubtasksInOrder());
    EXPECT_FALSE(t.b->EnabledByCompleteSubtasksInOrder());
    // f1 is enabled through its folder F, which is the first open child of P; f1 has no ordered
    // parent of its own.
    EXPECT_TRUE(t.f1->IsAnyMyParentEnabledByCompleteSubtasksInOrder());

    // Once its last open task is done, the folder no longer holds up the order although it is
    // itself not completed, so the turn passes to b.
    t.f1->SetCompletionDateTime(Now());
    EXPECT_EQ(t.P->FirstOpenChild(), t.b);
    EXPECT_TRUE(t.b->EnabledByCompleteSubtasksInOrder());
    EXPECT_FALSE(t.P->AllMyChildrenCompletedRecursively()); // the folder itself is open
    EXPECT_FALSE(t.P->AllMyChildrenCompletedRecursivelyIgnoreFolders());
    t.b->SetCompletionDateTime(Now());
    // With b done, F is the one node below P still open. That fails the strict question and passes
    // the one that ignores folders.
    EXPECT_FALSE(t.P->AllMyChildrenCompletedRecursively());
    EXPECT_TRUE(t.P->AllMyChildrenCompletedRecursivelyIgnoreFolders());
    EXPECT_TRUE(t.P->MyChildrenCompletedExceptHideInToDo());

    // Hidden open tasks count as done for the open-child and ignore-folder questions.
    EXPECT_TRUE(t.H->MyChildrenCompletedExceptHideInToDo());
    // Both children of the root are now hidden, so the variant that ignores folders finds nothing
    // left to do. The strict one still sees open tasks.
    t.P->SetHideInToDo(true);
    EXPECT_TRUE(t.root.AllMyChildrenCompletedRecursivelyIgnoreFolders());
    EXPECT_FALSE(t.root.AllMyChildrenCompletedRecursively());
}

TEST(TaskNodeQueries, AncestorsAndProjects)
{
    TTree t;
    EXPECT_TRUE(t.h1->IsAnyMyParentHideInTodo());
    // The questions about parents start above the node, so H's own mark does not count for H.
    EXPECT_FALSE(t.H->IsAnyMyParentHideInTodo());
    // F has no hide mark and no hidden ancestor; it counts as hidden because it is a folder. The
    // ordinary task b beside it does not.
    EXPECT_TRUE(t.F->ComplexHideInToDo());
    EXPECT_TRUE(t.h1->ComplexHideInToDo());
    EXPECT_FALSE(t.b->ComplexHideInToDo());
    EXPECT_FALSE(t.f1->IsAnyMyParentCompleted());
    t.P->SetTheGoal(1);
    EXPECT_TRUE(t.f1->IsAnyMyParentGoalMarked());
    EXPECT_FALSE(t.P->IsAnyMyParentGoalMarked());
    // f1 sorts by the goal it inherits from P. A task without a goal gets the largest 32-bit value
    // and so falls behind all goals in ascending order.
    EXPECT_EQ(t.f1->GoalForSorting(), 1);
    EXPECT_EQ(t.h1->GoalForSorting(), 2147483647);

    EXPECT_EQ(t.f1->StatusOfMyProject(), 1);
    // Here the node itself does count: P answers with its own status, while GetMyProjectTask below
    // skips it. -10 stands for no project at all.
    EXPECT_EQ(t.P->StatusOfMyProject(), 1);
    EXPECT_EQ(t.h1->StatusOfMyProject(), -10);
    EXPECT_EQ(t.P->GetMyProjectTask(false), nullptr); // the node itself does not count
    EXPECT_EQ(t.f1->GetMyFolder(false), t.F);
    EXPECT_EQ(t.b->GetMyFolder(true), nullptr);

    // F becomes a project inside the project P, so that the nearest and the topmost project of f1
    // differ.
    t.F->SetIsProject(true);
    t.F->SetPrjCompletionPercent(40);
    EXPECT_EQ(t.f1->GetMyProjectTask(false), t.F);
    // True asks for the topmost project, false for the nearest one.
    EXPECT_EQ(t.f1->GetMyProjectTask(true), t.P);
    EXPECT_EQ(t.f1->GetMyTopLevelSubProjectTask(), t.F);
    // b has P above it and no second project in between, so there is no subproject to return.
    EXPECT_EQ(t.b->GetMyTopLevelSubProjectTask(), nullptr);
    EXPECT_EQ(t.f1->MyImmediateProject(), QStringLiteral("F"));
    EXPECT_EQ(t.f1->MyTopLevelProject(), QStringLiteral("P\\x"));
    EXPECT_EQ(t.h1->MyTopLevelProject(), QString());
    // The percentage comes from the nearest project, here F with 40. Without a project it is 0.
    EXPECT_EQ(t.f1->GetCompletionPercentOfMyProject(), 40);
    EXPECT_EQ(t.h1->GetCompletionPercentOfMyProject(), 0);

    std::vector<qint32> sortCodes;
    for (int status : {0, 1, 2, 3}) {
        t.P->SetProjectStatus(status);
        sortCodes.push_back(t.P->ProjectStatusCodeForSort());
    }
    // Status 1 sorts first with code 0 and status 0 follows with 1; 2 and 3 keep their values.
    EXPECT_EQ(sortCodes, (std::vector<qint32>{1, 0, 2, 3}));

    // Dates depend on the nearest ancestor with its own schedule.
    t.P->SetScheduleType(2);
    // F has no schedule of its own yet, so the search passes it and reaches the recurring P.
    // Giving F a schedule below ends the search there.
    EXPECT_TRUE(t.f1->IsMyDateDependOnRecurring());
    t.F->SetScheduleType(1);
    EXPECT_FALSE(t.f1->IsMyDateDependOnRecurring());
    EXPECT_FALSE(t.h1->IsMyDateDependOnRecurring());
}

TEST(TaskNodeQueries, OverdueStartedAndDateStyle)
{
    const TDateTime day = EncodeDate(2024, 3, 20);
    struct Case
    {
        const char *name;
        TDateTime due, at;
        bool overdue;
    } cases[] = {
        {"no due date", 0, day + 5, false},
        {"date only, last minute of the day", day, day + 23 * OneHour + 59 * OneMinute, false},
        {"date only, the day after", day, day + 1 + OneMinute, true},
        {"with time, a minute later", day + 10 * OneHour, day + 10 * OneHour + OneMinute, true},
        {"with time, a minute earlier", day + 10 * OneHour, day + 10 * OneHour - OneMinute, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTaskNode n(nullptr);
        n.SetDueDateTime(c.due);
        // A due date without a time lasts through its whole day, while one with a time is overdue
        // as soon as that time has passed.
        EXPECT_EQ(n.IsTaskOverdue(c.at), c.overdue);
        // The styles are -1 for no date, 2 for overdue, 1 for near and 0 for further away. With a
        // span of 0, near means the date has been reached without being overdue, as on the due day
        // itself.
        EXPECT_EQ(TTaskNode::DateStyle(c.at, c.due, 0), c.due == 0 ? -1 : (c.overdue ? 2 : (c.due <= c.at ? 1 : 0)));
    }
    // A third of the 6 days is 2. A date exactly 2 days ahead still counts as near, one 2.5 days
    // ahead does not.
    EXPECT_EQ(TTaskNode::DateStyle(day, day + 2, 6), 1); // within a third of the span
    EXPECT_EQ(TTaskNode::DateStyle(day, day + 2.5, 6), 0);

    TTaskNode root(nullptr);
    TTaskNode *parent = root.AddChild(QStringLiteral("p"), -1);
    TTaskNode *child = parent->AddChild(QStringLiteral("c"), -1);
    child->SetScheduleType(1);
    child->SetStartDateTime(day);
    child->SetDueDateTime(day + 0.5);
    EXPECT_TRUE(child->IsTaskStarted(day + OneMinute));
    // The start moment itself does not count as started; a minute later does.
    EXPECT_FALSE(child->IsTaskStarted(day));
    EXPECT_FALSE(parent->HasDueSubtasks(day, true));
    EXPECT_TRUE(parent->HasDueSubtasks(day + 1, false));
    // The subtask was due at noon and counted a day later. Once completed, it no longer does.
    child->SetCompletionDateTime(day);
    EXPECT_FALSE(parent->HasDueSubtasks(day + 1, false));
    EXPECT_FALSE(child->HideIfCompletedOlderThen(1e9));
    // The completion lies about 4.6 days after the fixed now, which is more than 1 and less than
    // 1e9. A task that is not completed, like the parent, stays visible even with a limit of 0.
    EXPECT_TRUE(child->HideIfCompletedOlderThen(1)); // completed dates after now count by distance
    EXPECT_FALSE(parent->HideIfCompletedOlderThen(0));
}

TEST(TaskNodeQueries, ValuesOfTheNode)
{
    TTaskNode n(nullptr);
    EXPECT_EQ(n.LeadTime(), 0);
    n.SetDueDateTime(EncodeDateTime(2024, 3, 20, 12, 0, 59, 0));
    EXPECT_EQ(n.LeadTime(), 0); // no start date
    n.SetStartDateTime(EncodeDateTime(2024, 3, 18, 9, 30, 10, 0));
    // Seconds are dropped. 12:00:59 less 09:30:10 would leave 2 hours, 30 minutes and 49 seconds
    // beside the two days, but the expected value is 2.5 hours.
    EXPECT_DOUBLE_EQ(n.LeadTime(), 2 + 2.5 * OneHour);

    EXPECT_EQ(n.URLShortcut(), QStringLiteral("\\\\zuv:") + GUIDToStrAlways(n.GUID()));
    n.Note() = QStringList{QStringLiteral("one"), QStringLiteral("two")};
    // The last line is terminated as well, so two lines give two line breaks.
    EXPECT_EQ(n.NoteAsTextLinuxLineBreak(), QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(n.BookmarkIndex(), -1);

    EXPECT_FALSE(n.IsReminderActive());
    EXPECT_FALSE(n.IsReminderCreatedNotDisabled());
    n.ReminderItem().SetNewReminderDateTime(Now(), true);
    EXPECT_TRUE(n.IsReminderActive());
    EXPECT_TRUE(n.IsReminderCreatedNotDisabled());
    // Dismissing ends the active state, yet the reminder still counts as created and not disabled.
    n.ReminderItem().SetReminderState(rstDismissed);
    EXPECT_FALSE(n.IsReminderActive());
    EXPECT_TRUE(n.IsReminderCreatedNotDisabled());

    struct TypeCase
    {
        TRecurrenceType type;
        // The nth-weekday forms of month and year share the code of their plain forms.
        int code;
    } types[] = {{olRecursHourly, 1}, {olRecursDaily, 2}, {olRecursWeekly, 3}, {olRecursMonthly, 4},
                 {olRecursMonthNth, 4}, {olRecursYearly, 5}, {olRecursYearNth, 5}, {olNop, 0}};
    EXPECT_EQ(n.RecurrencePatternType(), 0); // not recurring
    n.SetScheduleType(2);
    for (const TypeCase &c : types) {
        n.RecurrencePattern().SetRecurrenceType(c.type);
        EXPECT_EQ(n.RecurrencePatternType(), c.code) << int(c.type);
    }

    EXPECT_EQ(n.RecurOccurrencesLeft(), 0); // no limit
    n.RecurrencePattern().SetOccurrences(5);
    n.RecurrencePattern().SetNewGeneratedCountValue(2);
    // The result is 5 - 2 + 1 = 4, one more than the plain difference.
    EXPECT_EQ(n.RecurOccurrencesLeft(), 4);
    n.SetScheduleType(1);
    // A task that is not recurring has no occurrences left, even though the pattern still holds
    // its limit.
    EXPECT_EQ(n.RecurOccurrencesLeft(), 0);
}

TEST(TaskNodeQueries, ProjectTotals)
{
    TTaskNode root(nullptr);
    TTaskNode *prj = root.AddChild(QStringLiteral("prj"), -1);
    prj->SetIsProject(true);
    TTaskNode *done = prj->AddChild(QStringLiteral("done"), -1);
    done->SetEffort(30);
    done->SetEstimate(1);
    done->SetCompletionDateTime(Now());
    TTaskNode *open = prj->AddChild(QStringLiteral("open"), -1);
    open->SetEffort(10);
    // Only the upper estimate is set here, and only the lower one for done. The totals use the one
    // bound for both, so each total comes to 1 + 2.
    open->SetEstimateMax(2);
    TTaskNode *folder = prj->AddChild(QStringLiteral("folder"), -1);
    folder->SetIsFolder(true);
    folder->AddChild(QStringLiteral("sub"), -1)->SetIsProject(true);
    TTaskNode *hidden = prj->AddChild(QStringLiteral("hidden"), -1);
    hidden->SetHideInToDo(true);
    hidden->AddChild(QStringLiteral("skipped"), -1);

    prj->UpdateProjectProperties();
    EXPECT_EQ(prj->PrjTotalTasks(), 5); // itself, done, open, folder and sub
    EXPECT_EQ(prj->PrjTotalCompletedTasks(), 1);
    EXPECT_EQ(prj->PrjNumberOfProjects(), 2);
    // Progress is weighted by effort, with 50 for a task that sets none: 30 done out of 140 is
    // about 21.4 percent. The folder adds no effort, and the hidden branch is left out.
    EXPECT_DOUBLE_EQ(prj->PrjCompletionPercent(), 30.0 / (50 + 30 + 10 + 50) * 100);
    EXPECT_DOUBLE_EQ(prj->PrjTotalEstimateMin(), 1 + 2);
    EXPECT_DOUBLE_EQ(prj->PrjTotalEstimateMax(), 1 + 2);

    // Only folders below: no effort, so the percent stays.
    folder->UpdateProjectProperties();
    EXPECT_EQ(folder->PrjCompletionPercent(), 0);
    folder->SetPrjCompletionPercent(12);
    // Turning sub into a folder leaves no effort to divide by, so the 12 set just before must
    // survive. Both nodes still count as tasks.
    folder->Child(0)->SetIsFolder(true);
    folder->UpdateProjectProperties();
    EXPECT_EQ(folder->PrjCompletionPercent(), 12);
    EXPECT_EQ(folder->PrjTotalTasks(), 2);

    // A hidden starting node counts nothing.
    hidden->UpdateProjectProperties();
    EXPECT_EQ(hidden->PrjTotalTasks(), 0);

    TListSortedPtr<TTaskNode> list;
    prj->AddTaskAndAllSubtasksToList(list, false);
    // False leaves out the starting node. Hidden tasks are listed here, unlike in the totals,
    // which makes 6.
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.FindObject(prj), -1);
    EXPECT_EQ(root.GetMinCreationDate(), Now());
}

TEST(TaskNodeQueries, Copying)
{
    const TDateTime due = EncodeDateTime(2024, 3, 20, 9, 0, 0, 0);
    TTaskNode src(nullptr);
    src.SetCaption(QStringLiteral("source"));
    src.SetPriority(150);
    src.SetTheGoal(1);
    src.SetFlag(3);
    src.SetStarred(true);
    src.SetStarToggleDateTime(5);
    src.SetEffort(70);
    src.SetUrgency(20);
    src.SetEstimate(1);
    src.SetEstimateMax(2);
    src.SetTextTag(QStringLiteral("tag"));
    src.SetDueDateTime(due);
    src.SetStartDateTime(due - 1);
    src.SetHideInToDo(true);
    src.Note() = QStringList{QStringLiteral("note")};
    src.PlacesIDs() = {4, 2};
    src.SetCompletionDateTime(due);
    src.SetCreatedDateTime(7);
    src.SetModifiedDateTime(8);
    src.SetIsProject(true);
    src.SetProjectStatus(2);
    src.SetReviewEvery(3);
    src.SetDependencyPostpone(0.5);
    src.SetCalendarEventID(QStringLiteral("ev"));
    src.SetIndexRaw(700);
    src.SetModificationStamp(99);

    TTaskNode dst(nullptr);
    // This form copies the content but leaves out the note, the dates, the GUID, the calendar
    // event ID and the index.
    dst.AssignMainData(src, false, false);
    EXPECT_EQ(dst.Caption(), QStringLiteral("source"));
    EXPECT_EQ(dst.Priority(), 150);
    EXPECT_EQ(dst.GoalInherited(), 1);
    EXPECT_EQ(dst.Flag(), 3);
    EXPECT_TRUE(dst.Starred());
    EXPECT_EQ(dst.StarToggleDateTime(), 5);
    EXPECT_EQ(dst.Effort(), 70);
    EXPECT_EQ(dst.Urgency(), 20);
    EXPECT_EQ(dst.Estimate(), 1);
    EXPECT_EQ(dst.EstimateMax(), 2);
    EXPECT_EQ(dst.DueDateTime(), 0); // takes its dates from a parent: not copied
    EXPECT_TRUE(dst.TmpHideInToDo());
    EXPECT_TRUE(dst.Note().isEmpty());
    EXPECT_EQ(dst.PlacesIDs(), (QList<qint32>{4, 2}));
    EXPECT_EQ(dst.CompletionDateTime(), due);
    EXPECT_EQ(dst.CreatedDateTime(), 7);
    EXPECT_EQ(dst.ModifiedDateTime(), 8);
    EXPECT_EQ(dst.ProjectStatus(), 2);
    EXPECT_EQ(dst.ReviewEvery(), 3);
    EXPECT_EQ(dst.DependencyPostpone(), 0.5);
    EXPECT_NE(dst.GUID(), src.GUID());
    EXPECT_EQ(dst.CalendarEventID(), QString());
    EXPECT_EQ(dst.Index(), -10);

    TTaskNode copy(nullptr);
    src.SetUseCustomColorCoding(true);
    src.GetCustomColorCoding()->FontColor = 0x0000FF;
    src.GetCustomColorCoding()->Font = QStringLiteral("Serif");
    // A completed copy keeps the dates and the note that the plain form above left out.
    copy.AssignForCompletedCopy(src);
    EXPECT_EQ(copy.DueDateTime(), due);
    EXPECT_EQ(copy.StartDateTime(), due - 1);
    EXPECT_EQ(copy.Note(), src.Note());
    // The own colour coding is the copy's own record, not shared with the source.
    ASSERT_TRUE(copy.UseCustomColorCoding());
    EXPECT_NE(copy.GetCustomColorCoding(), src.GetCustomColorCoding());
    EXPECT_EQ(copy.GetCustomColorCoding()->FontColor, 0x0000FF);
    EXPECT_EQ(copy.GetCustomColorCoding()->Font, QStringLiteral("Serif"));
    copy.AssignMainData(dst, false, false);
    EXPECT_FALSE(copy.UseCustomColorCoding()); // a source without one removes it

    // A recurring source passes its pattern on; a reminder comes along or is switched off.
    src.SetScheduleType(2);
    src.RecurrencePattern().SetRecurrenceType(olRecursDaily);
    src.RecurrencePattern().SetInterval(4);
    src.ReminderItem().SetNewReminderDateTime(due - OneHour, true);
    TTaskNode dup(nullptr);
    // The undo copy has to stand for the same task, so GUID, index, calendar event ID and
    // modification stamp come along too.
    dup.AssignForUndo(src, true);
    EXPECT_EQ(dup.RecurrencePattern().RecurrenceType(), olRecursDaily);
    EXPECT_EQ(dup.RecurrencePattern().Interval(), 4);
    EXPECT_EQ(dup.ReminderItem().ReminderState(), rstEnabled);
    EXPECT_EQ(dup.ReminderItem().ReminderDateTime(), src.ReminderItem().ReminderDateTime());
    EXPECT_EQ(dup.GUID(), src.GUID());
    EXPECT_EQ(dup.Index(), 700);
    EXPECT_EQ(dup.CalendarEventID(), QStringLiteral("ev"));
    EXPECT_EQ(dup.ModificationStamp(), 99);

    TTaskNode plain(nullptr);
    dup.AssignAllParams(plain, true, true);
    // The source has no pattern or reminder. The target's must go back to the defaults, weekly
    // every 1 and disabled, or old settings would live on.
    EXPECT_EQ(dup.RecurrencePattern().RecurrenceType(), olRecursWeekly); // cleared
    EXPECT_EQ(dup.RecurrencePattern().Interval(), 1);
    EXPECT_EQ(dup.ReminderItem().ReminderState(), rstDisabled);
    EXPECT_EQ(dup.GUID(), src.GUID()); // identity stays with the plain copy
}

TEST(TaskNodeQueries, Reviews)
{
    TTaskNode n(nullptr); // now is Friday 2024-03-15 10:30
    // The defaults mean every week, so the 15th leads to the 22nd. The result is a plain date
    // without the 10:30 of now.
    EXPECT_EQ(n.CalcNextReviewDate(), EncodeDate(2024, 3, 22));
    n.SetReviewRecurrenceType(olRecursDaily);
    n.SetReviewEvery(3);
    // The review itself is recorded with its time, the next one as a date: three days from the
    // 15th is the 18th.
    n.MarkReviewed();
    EXPECT_EQ(n.LastReviewed(), Now());
    EXPECT_EQ(n.NextReviewDate(), EncodeDate(2024, 3, 18));
}
