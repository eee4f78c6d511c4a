/*
 * Pins the exact English texts made from task nodes and from a few free functions: importance
 * words, priority codes, goal and status names, paths, the parameter summary and the reasons why a
 * task is inactive. Tests that need nodes build them through setters and AddChild, then compare
 * the produced strings, so even a changed blank or separator fails. Child nodes are held as raw
 * pointers below a root on the stack and must not be used beyond it. Texts with an age or a time
 * span rely on Now() being fixed for the test run.
 */
#include "foundation/DateTimeUtils.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TaskNodeTexts, ImportanceWordsAndLevels)
{
    struct TCase
    {
        qint32 Value, Scale;
        const char *Word;
    };
    // The words do not follow one percentage: 79 of 100 is already "a lot", while 160 of 200,
    // which is 80 percent, is still "more". With a scale of 50 even the value 1 gives "max".
    const TCase cases[] = {
        {0, 200, "min"},      {-5, 100, "min"},     {20, 100, "little"},  {21, 100, "less"},
        {60, 100, "normal"},  {78, 100, "more"},    {79, 100, "a lot"},   {99, 100, "a lot"},
        {100, 100, "max"},    {40, 200, "little"},  {120, 200, "normal"}, {160, 200, "more"},
        {161, 200, "a lot"},  {199, 200, "a lot"},  {200, 200, "max"},    {1, 50, "max"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ImportanceValueToWord(c.Value, c.Scale), QString::fromLatin1(c.Word)) << c.Value << '/' << c.Scale;

    // The two tables are separate mappings, not one doubled: level 1 is 10 on the scale of 100 but
    // 25 on the scale of 200, and level 5 is 90 against 175.
    const qint32 on100[] = {0, 10, 25, 50, 75, 90, 100};
    const qint32 on200[] = {0, 25, 50, 100, 150, 175, 200};
    for (int level = 0; level < 7; ++level) {
        EXPECT_EQ(ImportanceLevelToValue(level, true), on100[level]) << level;
        EXPECT_EQ(ImportanceLevelToValue(level, false), on200[level]) << level;
    }
    // A level outside 0 to 6 falls back to the middle value of the chosen scale, the same as level
    // 3.
    EXPECT_EQ(ImportanceLevelToValue(7, true), 50);
    EXPECT_EQ(ImportanceLevelToValue(-1, false), 100);
}

TEST(TaskNodeTexts, PriorityMapCodes)
{
    struct TCase
    {
        qint32 Position;
        const char *Map100, *A01;
    };
    // Positions count from zero and -1 gives no code. The number is position + 1 with at least
    // three digits. The letter code has ten places per letter: 249 is letter 24 (Y) and place 9 +
    // 1, so Y10. From 260 on the letter stays Z and the number runs on from position 250: 998 -
    // 250 + 1 = 749.
    const TCase cases[] = {
        {-1, "", ""},       {0, "001", "A01"},   {6, "007", "A07"},      {9, "010", "A10"},
        {10, "011", "B01"}, {249, "250", "Y10"}, {259, "260", "Z10"},    {260, "261", "Z11"},
        {998, "999", "Z749"}, {1499, "1500", "Z1250"},
    };
    TTaskNode task(nullptr);
    for (const TCase &c : cases) {
        task.SetToDoListPosition(c.Position);
        EXPECT_EQ(task.SayPriorityMap100(), QString::fromLatin1(c.Map100)) << c.Position;
        EXPECT_EQ(task.SayPriorityMapA01(), QString::fromLatin1(c.A01)) << c.Position;
    }
}

TEST(TaskNodeTexts, GoalProjectStatusAndSafeDate)
{
    TTaskNode task(nullptr);
    const QString w = QStringLiteral("w"), m = QStringLiteral("m"), y = QStringLiteral("y");
    const char *goals[] = {"", "w", "m", "y", ""};
    for (int goal = 0; goal < 5; ++goal) {
        // Only the inherited goal is set, so the text must come from it. Goals 1 to 3 pick the
        // first, second and third argument; 0 and 4 give an empty text.
        task.SetGoalInherited(goal);
        EXPECT_EQ(task.SayGoal(w, m, y), QString::fromLatin1(goals[goal])) << goal;
    }

    // The status is set before the project flag on purpose of the check: a stored status alone
    // yields no text.
    task.SetProjectStatus(1);
    EXPECT_EQ(task.SayProjectStatus(), QString()); // not a project
    task.SetIsProject(true);
    const char *statuses[] = {"Not Started", "In Progress", "Suspended", "Completed", ""};
    // Status 4 is one past the last known name and gives an empty text.
    for (int status = 0; status < 5; ++status) {
        task.SetProjectStatus(status);
        EXPECT_EQ(task.SayProjectStatus(), QString::fromLatin1(statuses[status])) << status;
    }

    EXPECT_EQ(SafeDateTime(45000.25), 45000.25);
    // This value and the next enclose the upper limit: the first passes unchanged, the second
    // becomes 0, as do NaN and infinity.
    EXPECT_EQ(SafeDateTime(106751990167.3), 106751990167.3);
    EXPECT_EQ(SafeDateTime(106751990168.0), 0);
    EXPECT_EQ(SafeDateTime(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(SafeDateTime(std::numeric_limits<double>::infinity()), 0);
}

TEST(TaskNodeTexts, PathsAndAncestorCaptions)
{
    TTaskNode root(nullptr);
    TTaskNode *a = root.AddChild(QStringLiteral("Alpha\\Beta"), -1);
    TTaskNode *empty = a->AddChild(QString(), -1);
    TTaskNode *c = empty->AddChild(QStringLiteral("Charlie is long"), -1);
    TTaskNode *t = c->AddChild(QStringLiteral("t"), -1);

    // The backslash is the separator here, so one inside a caption turns into a blank. The node
    // itself is left out, and the empty caption shows as two adjacent separators.
    EXPECT_EQ(t->Path(), QStringLiteral("\\Alpha Beta\\\\Charlie is long\\"));
    // With a separator of the caller's choice the backslash in the caption stays, and the empty
    // caption adds no separator. A length of -1 leaves captions uncut.
    EXPECT_EQ(t->GetPathEx(QStringLiteral("/"), 10, -1), QStringLiteral("Alpha\\Beta/Charlie is long/"));
    // A length of 5 keeps five characters and adds dots, so "Alpha\Beta" becomes "Alpha...".
    EXPECT_EQ(t->GetPathEx(QStringLiteral("/"), 10, 5), QStringLiteral("Alpha.../Charl.../"));
    // The empty caption still counts as a level.
    EXPECT_EQ(t->GetPathEx(QStringLiteral("/"), 2, 5), QStringLiteral("Charl.../"));
    EXPECT_EQ(t->GetPathEx(QStringLiteral("/"), 0, 5), QString());

    EXPECT_EQ(t->HiddenAncestorCaption(), QString());
    EXPECT_EQ(t->CompletedAncestorCaption(), QString());
    a->SetHideInToDo(true);
    empty->SetHideInToDo(true);
    // The single blank lets a caller tell a hidden ancestor without a caption from no hidden
    // ancestor at all, which gives an empty string.
    EXPECT_EQ(t->HiddenAncestorCaption(), QStringLiteral(" ")); // nearest, with an empty caption
    // Two ancestors are completed; the nearer one, c, has to win.
    a->SetCompletionDateTime(Now());
    c->SetCompletionDateTime(Now());
    EXPECT_EQ(t->CompletedAncestorCaption(), QStringLiteral("Charlie is long"));
}

TEST(TaskNodeTexts, ParameterSummary)
{
    TTaskNode task(nullptr);
    // With true a fresh task has nothing to report, because values at their defaults are skipped;
    // with false they are all written out.
    EXPECT_EQ(task.GetAllParamsToText(true, nullptr), QString());
    EXPECT_EQ(task.GetAllParamsToText(false, nullptr),
              QStringLiteral("not starred; Importance=normal; Urgency=normal; Effort=normal; show; actionable; ; "
                             "Text tag=; complete normally; task; "));

    // The estimate setter raises the maximum along with the minimum.
    task.SetEstimate(0.5);
    // Estimates are fractions of a day, so 0.5 reads as 12 hours.
    EXPECT_EQ(task.GetAllParamsToText(true, nullptr), QStringLiteral("Time min=12 hours; Time max=12 hours; "));

    TTaskNode other(nullptr);
    other.SetStarred(true);
    other.SetPriority(200);
    other.SetUrgency(0);
    // 79 reads as "a lot", as on the scale of 100 in the first test.
    other.SetEffort(79);
    // Only the maximum is set, yet the summary below expects 1 hour for the minimum too.
    other.SetEstimateMax(1.0 / 24);
    other.SetDueDateTime(EncodeDate(2024, 3, 20));
    other.SetStartDateTime(EncodeDate(2024, 3, 18));
    other.SetTextTag(QStringLiteral("@home"));
    other.SetCompleteSubTasksInOrder(true);
    other.SetIsProject(true);
    other.SetHideInToDo(true);
    // The lead time counts only for a task with its own schedule.
    EXPECT_EQ(other.GetAllParamsToText(true, nullptr),
              QStringLiteral("starred; Importance=max; Urgency=min; Effort=a lot; Time min=1 hour; Time max=1 hour; hide; "
                             "Text tag=@home; complete in order; project; "));
    // The lead is the span from start to due date, March 18 to March 20, hence 2 days.
    other.SetScheduleType(1);
    EXPECT_TRUE(other.GetAllParamsToText(true, nullptr).contains(QStringLiteral("Time max=1 hour; Lead=2 days; hide; ")))
        << other.GetAllParamsToText(true, nullptr).toStdString();
}

TEST(TaskNodeTexts, ReasonsOfInactivity)
{
    TTaskNode root(nullptr);
    TTaskNode *active = root.AddChild(QStringLiteral("active"), -1);
    EXPECT_EQ(active->GetReasonOfTaskInactivity(), QString());

    TTaskNode *folder = root.AddChild(QStringLiteral("folder"), -1);
    folder->SetIsFolder(true);
    EXPECT_EQ(folder->GetReasonOfTaskInactivity(), QStringLiteral("Folder"));

    TTaskNode *done = root.AddChild(QStringLiteral("done"), -1);
    // Two days before the fixed time of 10:30 on March 15 gives the date and the age in the text
    // below.
    done->SetCompletionDateTime(Now() - 2);
    EXPECT_EQ(done->GetReasonOfTaskInactivity(), QStringLiteral("Completed 3/13/2024 10:30 AM (2 days ago)"));
    EXPECT_EQ(done->AddChild(QStringLiteral("under done"), -1)->GetReasonOfTaskInactivity(),
              QStringLiteral("Completed parent: \"done\""));

    TTaskNode *hidden = root.AddChild(QString(), -1);
    hidden->SetHideInToDo(true);
    EXPECT_EQ(hidden->GetReasonOfTaskInactivity(), QStringLiteral("Hidden branch"));
    // The parent has no caption, so its name appears as a single blank between the quotes.
    EXPECT_EQ(hidden->AddChild(QStringLiteral("h1"), -1)->GetReasonOfTaskInactivity(),
              QStringLiteral("Subtask of this hidden branch: \" \""));

    TTaskNode *parent = root.AddChild(QStringLiteral("parent"), -1);
    TTaskNode *first = parent->AddChild(QStringLiteral("first"), -1);
    TTaskNode *second = parent->AddChild(QStringLiteral("second"), -1);
    // This has to be checked on a parent whose subtasks are both open; they alone make it
    // inactive.
    EXPECT_EQ(parent->GetReasonOfTaskInactivity(), QStringLiteral("There are open subtasks"));
    parent->SetCompleteSubTasksInOrder(true);
    EXPECT_EQ(first->GetReasonOfTaskInactivity(), QString());
    // In ordered completion only the first open subtask is active. The check relies on AddChild
    // with -1 having put second after first.
    EXPECT_EQ(second->GetReasonOfTaskInactivity(), QStringLiteral("Due to \"Complete Subtasks in Order\" property"));

    // Now is 2024-03-15 10:30: a date without time counts whole days, with time the exact span.
    TTaskNode *later = root.AddChild(QStringLiteral("later"), -1);
    later->SetStartDateTime(EncodeDate(2024, 3, 17));
    // The exact span from March 15 10:30 to midnight of March 17 is 37.5 hours, but the dates
    // alone differ by 2 days. The line end in this text is "\n\r", in that order.
    EXPECT_EQ(later->GetReasonOfTaskInactivity(), QStringLiteral("Start time in future: 3/17/2024 (in 2 days)\n\r"));
    // 13:30 less 10:30 gives the 3 hours.
    later->SetStartDateTime(EncodeDate(2024, 3, 15) + EncodeTime(13, 30, 0, 0));
    EXPECT_EQ(later->GetReasonOfTaskInactivity(),
              QStringLiteral("Start time in future: 3/15/2024 1:30 PM (in 3 hours)\n\r"));
}

TEST(TaskNodeTexts, ProgramVersionTexts)
{
    EXPECT_EQ(ProgramVersionText(1), QStringLiteral("1.4.0"));
    // The argument decides whether the third part of the version is shown.
    EXPECT_EQ(ProgramVersionText(0), QStringLiteral("1.4"));
    // Only a program file of ours (named like the Windows build) names its path.
    EXPECT_EQ(ProgramVersionWithExePath(), QString());
}
