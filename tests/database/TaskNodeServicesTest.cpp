/*
 * Checks answers that a task gives together with its database: the calendar event index, bookmark
 * slots, the priority comparator, GUID lookup, flags, contexts, the active state and copied
 * dependencies. Each test builds its own database in a new temporary directory and grows a small
 * task tree in it with AddChild. The tree owns its tasks, so the one manual delete here comes
 * after the branch has been detached. Nodes constructed with a null argument play the part of
 * tasks without a database.
 */
#include "database/TavoroDataBase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}
} // namespace

TEST(TaskNodeServices, CalendarEventIndexKeepsTheFirstOfEachID)
{
    auto db = NewDatabase();
    TTaskNode *a = db->TaskTreeRoot()->AddChild(QStringLiteral("a"), -1);
    TTaskNode *a1 = a->AddChild(QStringLiteral("a1"), -1);
    TTaskNode *b = db->TaskTreeRoot()->AddChild(QStringLiteral("b"), -1);
    db->TaskTreeRoot()->AddChild(QStringLiteral("none"), -1);
    a1->SetCalendarEventID(QStringLiteral("ev1"));
    b->SetCalendarEventID(QStringLiteral("ev1"));
    a->SetCalendarEventID(QStringLiteral("ev2"));

    QHash<QString, TTaskNode *> index;
    // Filling the index also changes the tasks: a1 and b both carry "ev1", the first in tree order
    // keeps it, and b's own ID is emptied. The task without an event ID gets no entry, hence the
    // size of 2.
    db->CreateCalendarEventIDIndex(&index);
    EXPECT_EQ(index.size(), 2);
    EXPECT_EQ(index.value(QStringLiteral("ev1")), a1); // pre-order: a1 comes before b
    EXPECT_EQ(index.value(QStringLiteral("ev2")), a);
    EXPECT_EQ(b->CalendarEventID(), QString());
    // A null index must be tolerated, not dereferenced.
    db->CreateCalendarEventIDIndex(nullptr);

    // Filling the same index again finds no duplicates in the tasks already there.
    db->CreateCalendarEventIDIndex(&index);
    EXPECT_EQ(a1->CalendarEventID(), QStringLiteral("ev1"));
    EXPECT_EQ(a->CalendarEventID(), QStringLiteral("ev2"));
}

TEST(TaskNodeServices, BookmarksAndOrderingScore)
{
    auto db = NewDatabase();
    TTaskNode *t = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    EXPECT_EQ(t->BookmarkIndex(), -1);
    // The same task is put in slots 4 and 7; the lookup must report the lower one.
    db->SetOutlineBookmarks(4, t->GUID());
    db->SetOutlineBookmarks(7, t->GUID());
    EXPECT_EQ(t->BookmarkIndex(), 4);

    EXPECT_EQ(db->PriorityCalcConsts().ddw(), 3.0);
    EXPECT_EQ(db->PriorityCalcConsts().wgw(), 5.0);
    EXPECT_EQ(db->PriorityCalcConsts().sdw(), 2.0);
    EXPECT_FALSE(db->PriorityCalcConsts().OverdueBoosting());
    t->SetPriority(200);
    t->SetUrgency(0);
    db->TaskTreeRoot()->MPriorityCalc().Setmi(TMPriorityCalc::KPriorityNotComputed);
    t->MPriorityCalc().CalcNow(db->PriorityCalcConsts(), Now());
    const TMPriorityCalc &calc = t->MPriorityCalc();
    // The position in this array is the ordering mode: 0 compares by importance, 1 by urgency, and
    // 2 and 3 both by the combined value.
    const double expected[] = {calc.PriorityByImportance(), calc.PriorityByUrgency(), calc.PriorityByBoth(),
                               calc.PriorityByBoth()};
    for (int orderedBy = 0; orderedBy < 4; ++orderedBy) {
        // Only the mode changes inside the loop. CurrentComparator() must follow it without
        // another CalcNow, choosing among the values already computed.
        db->SetToDoOrderedBy(orderedBy);
        EXPECT_EQ(calc.CurrentComparator(), expected[orderedBy]) << orderedBy;
    }
}

TEST(TaskNodeServices, ADetachedBranchForgetsItsDatabase)
{
    auto db = NewDatabase();
    TTaskNode *a = db->TaskTreeRoot()->AddChild(QStringLiteral("a"), -1);
    TTaskNode *a1 = a->AddChild(QStringLiteral("a1"), -1);
    TTaskNode *a11 = a1->AddChild(QStringLiteral("a11"), -1);
    EXPECT_EQ(db->FindTaskByGUIDIndexed(a11->GUID()), a11);

    // With a null parent the branch leaves the tree but stays allocated, and the test now has to
    // free it. The database link must go from every level, a11 included, and the GUID index must
    // be marked stale, or a lookup could still return a11.
    a->MoveToNewParent(nullptr, 0, true);
    EXPECT_EQ(a->ZUVDatabase(), nullptr);
    EXPECT_EQ(a11->ZUVDatabase(), nullptr);
    EXPECT_TRUE(db->TasksGUIDIndexRebuildNeeded());
    EXPECT_EQ(db->FindTaskByGUIDIndexed(a11->GUID()), nullptr);

    // Attached again, the whole branch belongs to the database.
    a->MoveToNewParent(db->TaskTreeRoot(), 0, true);
    EXPECT_EQ(a11->ZUVDatabase(), db.get());
    EXPECT_EQ(db->FindTaskByGUIDIndexed(a11->GUID()), a11);

    // A detached branch may outlive the database.
    a->MoveToNewParent(nullptr, 0, true);
    // The order is the point here: the database dies first, so deleting the branch afterwards must
    // not reach back into it.
    db.reset();
    delete a;
}

TEST(TaskNodeServices, FlagsAndContextsOfABranch)
{
    auto db = NewDatabase();
    TTaskFlag *red = db->FlagsList().AddNewItem(QStringLiteral("Red"));
    TTaskFlag *blue = db->FlagsList().AddNewItem(QStringLiteral("Blue"));
    TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    TTaskPlace *desk = db->PlacesList().AddNewItem(QStringLiteral("Desk"));
    TTaskPlace *lamp = db->PlacesList().AddNewItem(QStringLiteral("Lamp"));
    db->PlacesList().AddNewItem(QStringLiteral("Unused"));
    // home includes desk, and desk includes lamp and home again. Expanding home must therefore
    // remember what it has already collected, or it would never finish.
    home->IncludedIDs() = {desk->ID()};
    desk->IncludedIDs() = {lamp->ID(), home->ID()}; // a cycle ends

    TTaskNode *a = db->TaskTreeRoot()->AddChild(QStringLiteral("a"), -1);
    TTaskNode *a1 = a->AddChild(QStringLiteral("a1"), -1);
    TTaskNode *a2 = a->AddChild(QStringLiteral("a2"), -1);
    a1->PlacesIDs() = {home->ID(), 999};
    a1->SetFlag(blue->ID());
    a2->PlacesIDs() = {lamp->ID()};
    a2->SetFlag(blue->ID());

    EXPECT_EQ(a->FlagImageIndex(), -1);
    // The largest 32-bit integer makes tasks without a flag sort behind all flagged ones in
    // ascending order.
    EXPECT_EQ(a->FlagIndexForSorting(), 2147483647);
    EXPECT_EQ(a1->FlagImageIndex(), db->FlagsList().IndexOf(blue));
    // "(none)" takes index 0 and Red index 1, so Blue is at 2.
    EXPECT_EQ(a1->FlagIndexForSorting(), 2);
    a->SetFlag(red->ID());
    EXPECT_EQ(a->FlagImageIndex(), 1); // after the "(none)" entry

    QList<TTaskPlace *> contexts;
    QList<TTaskFlag *> flags;
    a->AddAssignedContextsFlagsRecursively(contexts, flags);
    // home from a1 brings in desk and then lamp; a2's lamp is already present and is not added
    // twice. The unknown ID 999 adds nothing. Flags follow the tree order: red from a itself, then
    // blue once for both children.
    EXPECT_EQ(contexts, (QList<TTaskPlace *>{home, desk, lamp}));
    EXPECT_EQ(flags, (QList<TTaskFlag *>{red, blue}));

    TTaskNode detached(nullptr);
    detached.SetFlag(red->ID());
    detached.PlacesIDs() = {home->ID()};
    contexts.clear();
    // Without a database the IDs cannot be resolved to objects, so the context list stays empty
    // although the task has a context ID.
    detached.AddAssignedContextsFlagsRecursively(contexts, flags);
    EXPECT_TRUE(contexts.isEmpty());
    EXPECT_EQ(detached.FlagImageIndex(), -1);
}

TEST(TaskNodeServices, ActiveActions)
{
    auto db = NewDatabase();
    db->SetUseToDoDependency(true);
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *p = root->AddChild(QStringLiteral("p"), -1);
    TTaskNode *first = p->AddChild(QStringLiteral("first"), -1);
    TTaskNode *second = p->AddChild(QStringLiteral("second"), -1);
    TTaskNode *other = root->AddChild(QStringLiteral("other"), -1);
    EXPECT_TRUE(first->IsActiveAction());
    EXPECT_TRUE(second->IsActiveAction());
    EXPECT_FALSE(p->IsActiveAction()); // open subtasks

    // In-order completion blocks second until first is completed; a completed task is not active
    // itself either.
    p->SetCompleteSubTasksInOrder(true);
    EXPECT_FALSE(second->IsActiveAction());
    first->SetCompletionDateTime(Now());
    EXPECT_FALSE(first->IsActiveAction());
    EXPECT_TRUE(second->IsActiveAction());

    // second has no dependency of its own, yet p's dependency on other holds it back until other
    // is completed.
    p->AddToDependency(other); // an ancestor waits
    EXPECT_FALSE(second->IsActiveAction());
    other->SetCompletionDateTime(Now());
    EXPECT_TRUE(second->IsActiveAction());

    second->SetHideInToDo(true);
    EXPECT_FALSE(second->IsActiveAction());
    second->SetHideInToDo(false);
    p->SetHideInToDo(true);
    EXPECT_FALSE(second->IsActiveAction());
    p->SetHideInToDo(false);
    // A completed ancestor makes second inactive although second itself is still open.
    p->SetCompletionDateTime(Now());
    EXPECT_FALSE(second->IsActiveAction());
}

TEST(TaskNodeServices, CopyingDependencies)
{
    auto db = NewDatabase();
    TTaskNode *target = db->TaskTreeRoot()->AddChild(QStringLiteral("target"), -1);
    TTaskNode *src = db->TaskTreeRoot()->AddChild(QStringLiteral("src"), -1);
    TTaskNode *dst = db->TaskTreeRoot()->AddChild(QStringLiteral("dst"), -1);
    src->AddToDependency(target);
    // A value set by hand on the source list shows that the copy takes the list's operation along
    // with its items.
    src->DependencyList().Operation = 1;
    dst->AssignAllParams(*src, true, true);
    ASSERT_TRUE(dst->HasDependency());
    EXPECT_EQ(dst->DependencyList().GetItem(0)->GUID, target->GUID());
    EXPECT_EQ(dst->DependencyList().Operation, 1);

    TTaskNode plain(nullptr);
    // Assigning from a task without dependencies must clear those dst already has, not leave them
    // standing.
    dst->AssignAllParams(plain, true, true);
    EXPECT_FALSE(dst->HasDependency());
}
