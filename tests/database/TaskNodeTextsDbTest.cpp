/*
 * Checks the texts and scores a task derives from its own fields and its database's settings: the
 * decorated to-do caption, flag and context names, the reason why a task is inactive, and the
 * priority passed to Outlook. The tests work step by step on one database each, so every
 * expectation depends on the settings and task changes made above it. Moving a step changes what
 * the later ones see.
 */
#include "database/TavoroDataBase.h"
#include "model/ListAttributes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}
} // namespace

TEST(TaskNodeTextsDb, ToDoCaptionDecoration)
{
    auto db = NewDatabase();
    TTaskNode *top = db->TaskTreeRoot()->AddChild(QStringLiteral("Top project"), -1);
    TTaskNode *sub = top->AddChild(QStringLiteral("Sub project"), -1);
    TTaskNode *task = sub->AddChild(QStringLiteral("Task"), -1);
    recToDoEncodingSettings &enc = db->ToDoEncodingSettings();

    // No project yet: the project decoration falls back to the path one (off by default).
    EXPECT_EQ(task->GetToDoCaption(QString()), QStringLiteral("Task"));
    enc.ToDoEncodePath = true;
    // Path parts longer than ten characters are cut and marked: "Top project" has eleven and
    // becomes "Top projec...". Each part is followed by the separator, including the last.
    EXPECT_EQ(task->GetToDoCaption(QString()), QStringLiteral("[Top projec...\\Sub projec...\\] - Task"));
    enc.ToDoEncodePathPrefix = false;
    // Depth 1 keeps only the nearest ancestor. With the prefix option off the decoration goes
    // behind the caption, still with its " - ", and a caption passed in replaces the task's own.
    enc.ToDoEncodePathDepth = 1;
    EXPECT_EQ(task->GetToDoCaption(QStringLiteral("Other")), QStringLiteral("Other[Sub projec...\\] - "));

    top->SetIsProject(true);
    sub->SetIsProject(true);
    // Once an ancestor is a project, the project decoration takes over from the path. It names the
    // nearest project, here sub, and does not shorten the name.
    EXPECT_EQ(task->GetToDoCaption(QString()), QStringLiteral("[Prj:Sub project] - Task"));
    // The top-level option picks the outermost project instead, so top is shown although sub is
    // nearer.
    enc.ToDoEncodeTopLevel = true;
    enc.ToDoEncodePrjPrefix = false;
    EXPECT_EQ(task->GetToDoCaption(QString()), QStringLiteral("Task[Prj:Top project] - "));

    enc.ToDoEncodeInfo = false;
    EXPECT_EQ(task->GetToDoCaption(QString()), QStringLiteral("Task"));
    // A top-level task has no ancestor to show: with the path on the empty path still
    // takes the caption's place (nothing is added).
    enc.ToDoEncodeInfo = true;
    enc.ToDoEncodePrj = false;
    EXPECT_EQ(top->GetToDoCaption(QString()), QStringLiteral("Top project"));
}

TEST(TaskNodeTextsDb, FlagsAndContexts)
{
    auto db = NewDatabase();
    TTaskNode *task = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    TTaskFlag *red = db->FlagsList().AddNewItem(QStringLiteral("Red"));

    EXPECT_EQ(task->FlagToStr(), QString());
    EXPECT_EQ(task->SayFlag(), QString());
    task->SetFlag(red->ID());
    EXPECT_EQ(task->FlagToStr(), QStringLiteral("Red"));
    EXPECT_EQ(task->SayFlag(), QStringLiteral("Red"));
    EXPECT_EQ(task->GetAllParamsToText(true, nullptr), QStringLiteral("Red; "));
    // An ID that no flag has. FlagToStr() treats it as an error and throws, while SayFlag()
    // returns an empty text, so callers must choose by what they can handle.
    task->SetFlag(red->ID() + 50);
    EXPECT_THROW(task->FlagToStr(), TExAttrNameNotFound);
    EXPECT_EQ(task->SayFlag(), QString());

    TTaskNode detached(nullptr);
    detached.SetFlag(red->ID());
    EXPECT_EQ(detached.FlagToStr(), QString());
    // A detached task cannot find its flag list by itself; with the list or the database passed
    // in, the same ID resolves to "Red".
    EXPECT_EQ(detached.FlagToStr(db->FlagsList()), QStringLiteral("Red"));
    EXPECT_EQ(detached.GetAllParamsToText(true, db.get()), QStringLiteral("Red; "));
    EXPECT_EQ(detached.SayTaskPlaces(), QString());
    EXPECT_FALSE(detached.AllAssignedContextsClosed());

    TTaskPlace *office = db->PlacesList().AddNewItem(QStringLiteral("office"));
    TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    EXPECT_FALSE(task->AllAssignedContextsClosed()); // no contexts
    task->PlacesIDs() = {office->ID(), 999, home->ID()};
    // The names are sorted, so Home precedes office although office was assigned first, and the
    // unknown 999 is left out.
    EXPECT_EQ(task->SayTaskPlaces(), QStringLiteral("Home, office"));
    // A space is added after the given separator.
    EXPECT_EQ(task->ContextsToStr(QStringLiteral(";")), QStringLiteral("Home; office"));
    EXPECT_EQ(task->PlacesIDs().size(), 3); // the text leaves the task's IDs alone

    task->SetFlag(-1);
    EXPECT_FALSE(task->AllAssignedContextsClosed());
    EXPECT_EQ(task->GetReasonOfTaskInactivity(), QString());
    // Closing the whole schedule makes the result independent of the time at which the test runs.
    office->OpenCloseSchedule().SetAll(false);
    EXPECT_FALSE(task->AllAssignedContextsClosed()); // home is still open
    home->OpenCloseSchedule().SetAll(false);
    EXPECT_TRUE(task->AllAssignedContextsClosed());
    EXPECT_EQ(task->GetReasonOfTaskInactivity(), QStringLiteral("All assigned contexts are closed: Home, office"));
    task->PlacesIDs() = {999};
    EXPECT_FALSE(task->AllAssignedContextsClosed()); // only unknown IDs
}

TEST(TaskNodeTextsDb, DependencyReasons)
{
    auto db = NewDatabase();
    TTaskNode *task = db->TaskTreeRoot()->AddChild(QStringLiteral("task"), -1);
    TTaskNode *child = task->AddChild(QStringLiteral("child"), -1);
    TTaskNode *target = db->TaskTreeRoot()->AddChild(QStringLiteral("target"), -1);
    task->AddToDependency(target);

    EXPECT_EQ(child->GetReasonOfTaskInactivity(), QString()); // the option is off
    db->SetUseToDoDependency(true);
    // The waiting dependency belongs to the parent, so the reason names "task". A dependency of
    // the child itself, further down, is reported without a name.
    EXPECT_EQ(child->GetReasonOfTaskInactivity(), QStringLiteral("Due to incomplete dependency \"task\""));

    task->SetDependencyPostpone(2);
    EXPECT_EQ(child->GetReasonOfTaskInactivity(), QStringLiteral("Due to incomplete dependency \"task\""));
    // The target was completed one day ago, which does not yet use up the postponement of 2, so
    // the reason changes from incomplete to delayed.
    target->SetCompletionDateTimeRaw(Now() - 1);
    EXPECT_EQ(child->GetReasonOfTaskInactivity(), QStringLiteral("Due to delayed dependency \"task\""));
    EXPECT_EQ(task->DependencyPostpone(), 2); // restored after the second look

    // Both dependencies must go first; otherwise the parent's could still supply the reason and
    // hide the child's own.
    child->ClearDependency();
    task->ClearDependency();
    child->AddToDependency(target);
    child->SetDependencyPostpone(2);
    EXPECT_EQ(child->GetReasonOfTaskInactivity(), QStringLiteral("Due to delayed dependency"));
    // A completion date of 0 means not completed.
    target->SetCompletionDateTimeRaw(0);
    EXPECT_EQ(child->GetReasonOfTaskInactivity(), QStringLiteral("Due to incomplete dependency"));
}

TEST(TaskNodeTextsDb, OutlookPriorityAndScore)
{
    auto db = NewDatabase();
    TTaskNode *task = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    task->SetToDoListPosition(4);

    db->SetToDoOrderingMethod(1);
    struct TCase
    {
        const char *Rank;
        int Outlook;
        double Score;
    };
    // With ordering method 1 an empty or "-1" rank gives priority 1 and score 0. Any other rank
    // scores the list position, 4. The two long ranks differ only in the last character and pin
    // the boundary: up to "...D" the priority is 0, from "...E" on it is 1.
    const TCase cases[] = {
        {"", 1, 0},
        {"-1", 1, 0},
        {"A9", 0, 4},
        {"B0500050505050505050505050505050505550505000505050505050505D", 0, 4},
        {"B0500050505050505050505050505050505550505000505050505050505E", 1, 4},
        {"C", 1, 4},
    };
    for (const TCase &c : cases) {
        task->SetCurrentRank(QString::fromLatin1(c.Rank));
        EXPECT_EQ(task->OutlookPriority(), c.Outlook) << c.Rank;
        EXPECT_EQ(task->SayZUVPriority(), c.Score) << c.Rank;
    }
    // The last rank, "C", gave 1; an inherited goal raises that to 2.
    task->SetGoalInherited(1);
    EXPECT_EQ(task->OutlookPriority(), 2);

    // Under method 0 neither the rank nor the inherited goal counts: the priority is a fixed 1 and
    // the score 0.
    db->SetToDoOrderingMethod(0);
    EXPECT_EQ(task->OutlookPriority(), 1);
    EXPECT_EQ(task->SayZUVPriority(), 0);

    // Computed scores: a fresh cache holds 0, the lowest band.
    db->SetToDoOrderingMethod(2);
    EXPECT_EQ(task->OutlookPriority(), 0);
    EXPECT_EQ(task->SayZUVPriority(), 0);
    task->SetPriority(200);
    task->SetUrgency(200);
    db->TaskTreeRoot()->MPriorityCalc().Setmi(TMPriorityCalc::KPriorityNotComputed);
    task->MPriorityCalc().CalcNow(db->PriorityCalcConsts(), Now());
    const double c = task->MPriorityCalc().CurrentComparator();
    EXPECT_EQ(task->SayZUVPriority(), c);
    // Bands of the computed score: above 3 gives 2, below 1 gives 0, and from 1 to 3 inclusive
    // gives 1.
    EXPECT_EQ(task->OutlookPriority(), c > 3 ? 2 : (c < 1 ? 0 : 1));
}
