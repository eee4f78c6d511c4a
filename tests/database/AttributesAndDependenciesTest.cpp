/*
 * Checks the bookkeeping a database does around its task tree: modification stamps and deletion
 * records of contexts and flags, the index that finds tasks by GUID, and the dependencies between
 * tasks with their counters. The tests change the tree or the lists and then read the counts,
 * since these must stay right when tasks are deleted, detached or looked up during a rebuild.
 * Stamps and deletion records depend on StartModificationStampUpdating having been called first.
 * The dependency tests share TDependencyFixture, which gives each of them three tasks in a
 * database of its own.
 */
#include "database/TavoroDataBase.h"
#include "foundation/Environment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

TStringList SortedGUIDTexts(std::initializer_list<TGUID> aGUIDs)
{
    TStringList list(true);
    for (const TGUID &g : aGUIDs)
        list.Add(GUIDToStr(g));
    return list;
}

} // namespace

TEST(DatabaseAttributes, ContextsAndFlagsBelongToTheDatabase)
{
    auto db = NewDatabase();
    EXPECT_EQ(db->PlacesList().Count(), 0);
    // A new database already holds one flag, "(none)" at index 0, which is why the first flag
    // added below gets position 1.
    ASSERT_EQ(db->FlagsList().Count(), 1);
    EXPECT_EQ(db->FlagsList().GetTaskFlag(0)->Caption(), QStringLiteral("(none)"));
    TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    TTaskFlag *red = db->FlagsList().AddNewItem(QStringLiteral("Red"));
    EXPECT_EQ(home->ZUVDataBase(), db.get());
    EXPECT_EQ(red->Position(), 1);
    red->SetIcon("icon");
    EXPECT_EQ(db->FlagsList().FlagIcon(red), QByteArray("icon"));

    // Deletions are recorded only once stamps are being updated. Without this call the zero counts
    // at the end would hold even if Clear did record something.
    db->StartModificationStampUpdating();
    db->Clear(false);
    EXPECT_EQ(db->PlacesList().Count(), 0);
    EXPECT_EQ(db->FlagsList().Count(), 1);
    EXPECT_EQ(db->FlagsList().IconsBlockStream().BlocksCount(), 1);
    // Clearing records no deletions.
    EXPECT_EQ(db->DeletedContextsCount(), 0);
    EXPECT_EQ(db->DeletedFlagsCount(), 0);
}

TEST(DatabaseAttributes, StampsAndDeletionRecordsOfContextsAndFlags)
{
    auto db = NewDatabase();
    TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    TTaskFlag *red = db->FlagsList().AddNewItem(QStringLiteral("Red"));
    // Until updating is started a new item has the stamp 1, and the two removals below leave no
    // record.
    EXPECT_EQ(home->ModificationStamp(), 1);
    db->PlacesList().RemovePlace(home->ID());
    db->FlagsList().RemoveFlag(red->ID());
    EXPECT_EQ(db->DeletedContextsCount(), 0);
    EXPECT_EQ(db->DeletedFlagsCount(), 0);

    db->StartModificationStampUpdating();
    // Cleared first, so that the check below proves that adding a context sets it again.
    db->SetUpdateContextAutocomplete(false);
    home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
    red = db->FlagsList().AddNewItem(QStringLiteral("Red"));
    EXPECT_TRUE(db->UpdateContextAutocomplete());
    // From here each change takes the next number: adding Home is 2, adding Red 3, removing Home 4
    // and removing Red 5.
    EXPECT_EQ(home->ModificationStamp(), 2);
    EXPECT_EQ(red->ModificationStamp(), 3);
    // Copied now because the objects must not be used once they are removed; the deletion records
    // are found by GUID.
    const TGUID homeGUID = home->GUID();
    const TGUID redGUID = red->GUID();
    db->PlacesList().RemovePlace(home->ID());
    db->FlagsList().RemoveFlag(red->ID());
    ASSERT_EQ(db->DeletedContextsCount(), 1);
    ASSERT_EQ(db->DeletedFlagsCount(), 1);
    const recActiveSyncDeletedItem *placeRecord = db->ASyncDeletedPlaces().FindItem(homeGUID);
    ASSERT_NE(placeRecord, nullptr);
    EXPECT_EQ(placeRecord->ModificationStamp, 4);
    EXPECT_EQ(placeRecord->delDateTime, zuvtest::FixedNow());
    ASSERT_NE(db->ASyncDeletedFlags().FindItem(redGUID), nullptr);
    EXPECT_EQ(db->ASyncDeletedFlags().FindItem(redGUID)->ModificationStamp, 5);

    // A record must be older than the given time to be dropped. Both were made at FixedNow, so
    // that same moment removes nothing and returns false, while one day later removes both.
    EXPECT_FALSE(db->ClearActiveSyncDeletedGUIDsLists(zuvtest::FixedNow()));
    EXPECT_TRUE(db->ClearActiveSyncDeletedGUIDsLists(zuvtest::FixedNow() + 1));
    EXPECT_EQ(db->DeletedContextsCount() + db->DeletedFlagsCount(), 0);
}

TEST(DatabaseAttributes, SameAsGUIDLists)
{
    auto db = NewDatabase();
    TTaskPlace *a = db->PlacesList().AddNewItem(QStringLiteral("a"));
    TTaskPlace *b = db->PlacesList().AddNewItem(QStringLiteral("b"));
    TTaskNode *task = db->TaskTreeRoot()->AddChild(QStringLiteral("t"), -1);
    TTaskNode *target = db->TaskTreeRoot()->AddChild(QStringLiteral("target"), -1);

    // A null list stands for no entries, so it matches a task without contexts and, further down,
    // fails for one that has some.
    EXPECT_TRUE(db->SamePlacesAsGUIDList(task, nullptr));
    // The id 99 belongs to no context and is passed over, so the task still matches a list of two.
    // The order of the ids does not matter either.
    task->PlacesIDs() = {b->ID(), 99, a->ID()};
    const TStringList both = SortedGUIDTexts({a->GUID(), b->GUID()});
    EXPECT_TRUE(db->SamePlacesAsGUIDList(task, &both));
    EXPECT_FALSE(db->SamePlacesAsGUIDList(task, nullptr));
    const TStringList onlyA = SortedGUIDTexts({a->GUID()});
    EXPECT_FALSE(db->SamePlacesAsGUIDList(task, &onlyA));

    a->IncludedIDs() = {b->ID()};
    const TStringList onlyB = SortedGUIDTexts({b->GUID()});
    EXPECT_TRUE(db->SameIncludedPlacesAsGUIDList(a, &onlyB));
    EXPECT_TRUE(db->SameIncludedPlacesAsGUIDList(b, nullptr));

    EXPECT_TRUE(db->SameDependenciesAsGUIDList(task, nullptr));
    task->AddToDependency(target);
    const TStringList dep = SortedGUIDTexts({target->GUID()});
    EXPECT_TRUE(db->SameDependenciesAsGUIDList(task, &dep));
}

TEST(DatabaseGUIDIndex, SortedIndexFollowsTheTree)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    std::vector<TTaskNode *> tasks;
    // Builds chains of three: 0, 3, 6 and so on go below the root, and the others go below the
    // task made just before. Task 2 is therefore a child of task 1, which the deletion below
    // relies on.
    for (int i = 0; i < 20; ++i)
        tasks.push_back((i % 3 == 0 || tasks.empty() ? root : tasks.back())->AddChild(QString::number(i), -1));
    TListTaskNodesGUID &index = db->TaskNodesGUIDIndex();
    // Fetching the index has brought it up to date, so the mark is gone before the first search.
    EXPECT_FALSE(db->TasksGUIDIndexRebuildNeeded());
    EXPECT_EQ(index.Count(), 21); // the root included
    for (TTaskNode *t : tasks)
        EXPECT_EQ(db->FindTaskByGUIDIndexed(t->GUID(), false), t);

    // While rebuilding is held off the mark stays and the index as it stands is used.
    TTaskNode *late = root->AddChild(QStringLiteral("late"), -1);
    // A counter: while it is raised no rebuild happens, so the new task is not found. It must be
    // lowered again by the same amount, after which the next search rebuilds the index and finds
    // the task.
    ++index.AllowRebuilding;
    EXPECT_EQ(db->FindTaskByGUIDIndexed(late->GUID()), nullptr);
    --index.AllowRebuilding;
    EXPECT_EQ(db->FindTaskByGUIDIndexed(late->GUID()), late);

    // Deleted subtrees leave the index at once; nothing freed is reachable through it.
    const TGUID gone = tasks[1]->GUID();
    // Both GUIDs are copied before the delete, which frees the child together with its parent.
    const TGUID goneChild = tasks[2]->GUID();
    delete tasks[1];
    EXPECT_EQ(db->FindTaskByGUIDIndexed(gone, false), nullptr);
    EXPECT_EQ(db->FindTaskByGUIDIndexed(goneChild, false), nullptr);
    for (int i = 0; i < index.Count(); ++i)
        EXPECT_FALSE(index[i]->GUID() == gone || index[i]->GUID() == goneChild);
    // 21 nodes, plus the late one, minus task 1 and its child task 2.
    EXPECT_EQ(index.Count(), 20);
}

TEST(DatabaseGUIDIndex, DetachedSubtreesLeaveTheIndex)
{
    auto db = NewDatabase();
    TTaskNode *a = db->TaskTreeRoot()->AddChild(QStringLiteral("a"), -1);
    TTaskNode *a1 = a->AddChild(QStringLiteral("a1"), -1);
    TTaskNode *b = db->TaskTreeRoot()->AddChild(QStringLiteral("b"), -1);
    const TGUID ga1 = a1->GUID();
    // Fills the index first, so that the subtree is really in it when it leaves.
    db->RebuildTaskNodesGUIDList();
    // The cursor walks parents before their children: it starts at a and moves on to a1, inside
    // the subtree that is about to leave.
    db->FirstTaskNode();
    db->NextTaskNode();
    ASSERT_EQ(db->GetCursorTaskNode(), a1);

    // What the tree does when a subtree leaves: the database is told before the subtree
    // forgets it, and a later free of the subtree reaches no one.
    db->TaskNodeLeavesDatabase(a);
    a->MoveToNewParent(nullptr, 0, false);
    // A cursor inside the departing subtree is moved to the end, so it does not keep pointing at a
    // node that is freed later.
    EXPECT_TRUE(db->EofTaskNode());
    EXPECT_EQ(db->FindTaskByGUIDIndexed(ga1, false), nullptr);
    delete a;
    delete b; // searches the index: nothing freed may be left in it
    EXPECT_EQ(db->TaskNodesGUIDIndex().Count(), 1);
}

TEST(DatabaseGUIDIndex, SearchesOnOtherThreadsNeverSeeAHalfBuiltIndex)
{
    auto db = NewDatabase();
    std::vector<TGUID> guids;
    for (int i = 0; i < 200; ++i)
        guids.push_back(db->TaskTreeRoot()->AddChild(QString::number(i), -1)->GUID());
    // The index is complete before the reader starts, and the tree does not change afterwards, so
    // a miss can only come from a rebuild that lets its unfinished state be seen.
    db->RebuildTaskNodesGUIDList();
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    // The thread uses locals of this test by reference, so it has to be joined before they go out
    // of scope.
    std::thread reader([&] {
        for (size_t i = 0; !stop; i = (i + 1) % guids.size())
            if (db->FindTaskByGUIDIndexed(guids[i], false) == nullptr)
                ++misses;
    });
    for (int round = 0; round < 300; ++round)
        db->RebuildTaskNodesGUIDList();
    // Must be set before the join, since the reader runs until it sees it.
    stop = true;
    reader.join();
    EXPECT_EQ(misses, 0);
}

namespace {

// Members are initialised in the order of their declaration, so db has to stay first: the three
// tasks are made in its tree. The task pointers do not own anything, and a test that deletes one
// must not use it again.
struct TDependencyFixture
{
    std::unique_ptr<TTavoroDataBase> db = NewDatabase();
    TTaskNode *task = db->TaskTreeRoot()->AddChild(QStringLiteral("task"), -1);
    TTaskNode *b = db->TaskTreeRoot()->AddChild(QStringLiteral("b"), -1);
    TTaskNode *c = db->TaskTreeRoot()->AddChild(QStringLiteral("c"), -1);
};

} // namespace

TEST(Dependencies, HasIncompleteDependency)
{
    const TDateTime now = zuvtest::FixedNow();
    struct Case
    {
        const char *name;
        bool use;
        qint32 operation;
        // A completion time of 0 means that the task is still open. The postponement is in days
        // and is added to the completion that decides.
        TDateTime bDone, cDone, postpone;
        bool expected;
    };
    // Operation 0 waits for all targets, and the latest completion decides: done 5 days and 1 day
    // ago with 2 days to wait ends tomorrow, so the result is true. Operation 1 is content with
    // one target, and the earliest decides: done 3 days and 1 day ago with 2 days to wait ended
    // yesterday, so the result is false.
    const Case cases[] = {
        {"option off", false, 0, 0, 0, 0, false},
        {"all: one open", true, 0, now - 1, 0, 0, true},
        {"all: both done", true, 0, now - 5, now - 1, 0, false},
        {"all: latest done 1 day ago, postpone 2", true, 0, now - 5, now - 1, 2, true},
        {"all: latest done 3 days ago, postpone 2", true, 0, now - 5, now - 3, 2, false},
        {"any: none done", true, 1, 0, 0, 0, true},
        {"any: one done", true, 1, now - 1, 0, 0, false},
        {"any: done 1 day ago, postpone 2", true, 1, now - 1, 0, 2, true},
        {"any: done 3 days ago, postpone 2", true, 1, now - 3, 0, 2, false},
        {"any: earliest decides", true, 1, now - 3, now - 1, 2, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TDependencyFixture f;
        f.db->SetUseToDoDependency(c.use);
        f.task->AddToDependency(f.b);
        f.task->AddToDependency(f.c);
        f.task->DependencyList().Operation = c.operation;
        f.task->SetDependencyPostpone(c.postpone);
        f.b->SetCompletionDateTimeRaw(c.bDone);
        f.c->SetCompletionDateTimeRaw(c.cDone);
        EXPECT_EQ(f.task->HasIncompleteDependency(), c.expected);
    }
}

TEST(Dependencies, TargetsAreCountedOnce)
{
    TDependencyFixture f;
    f.db->SetUseToDoDependency(true);
    EXPECT_FALSE(f.task->HasDependency());
    f.task->AddToDependency(f.b);
    // Adding the same target again or a null one changes neither the list nor the counter of the
    // target.
    f.task->AddToDependency(f.b);
    f.task->AddToDependency(nullptr);
    EXPECT_EQ(f.task->DependencyList().Count(), 1);
    EXPECT_EQ(f.b->DependencyCounter(), 1);
    // A target made since the last rebuild is found, not dropped as missing.
    EXPECT_TRUE(f.task->HasIncompleteDependency());
    EXPECT_EQ(f.task->DependencyList().Count(), 1);

    // Removing a task that is not a target returns false.
    EXPECT_FALSE(f.task->RemoveFromDependency(f.c));
    EXPECT_TRUE(f.task->RemoveFromDependency(f.b));
    EXPECT_EQ(f.b->DependencyCounter(), 0);
    f.task->AddToDependency(f.b);
    // Removal by GUID has to lower the counter of the target just as removal by pointer does.
    EXPECT_TRUE(f.task->RemoveFromDependency(f.b->GUID()));
    EXPECT_EQ(f.b->DependencyCounter(), 0);
    EXPECT_FALSE(f.task->RemoveFromDependency(f.b->GUID()));

    f.task->AddToDependency(f.b);
    f.task->AddToDependency(f.c);
    f.task->ClearDependency();
    EXPECT_FALSE(f.task->HasDependency());
    EXPECT_EQ(f.b->DependencyCounter() + f.c->DependencyCounter(), 0);

    // Deleting the dependent task gives the targets their counts back.
    f.task->AddToDependency(f.c);
    delete f.task;
    EXPECT_EQ(f.c->DependencyCounter(), 0);
}

TEST(Dependencies, VanishedTargetsAreDropped)
{
    TDependencyFixture f;
    f.db->SetUseToDoDependency(true);
    f.task->AddToDependency(f.b);
    f.task->AddToDependency(f.c);
    // With b completed, c alone could still hold the task back, so the result below shows that a
    // deleted target no longer counts.
    f.b->SetCompletionDateTimeRaw(zuvtest::FixedNow());
    delete f.c;
    // The question itself tidies the list: c is gone from the tree, so its entry is removed and
    // the count falls from 2 to 1.
    EXPECT_FALSE(f.task->HasIncompleteDependency());
    EXPECT_EQ(f.task->DependencyList().Count(), 1);
    delete f.b;
    EXPECT_FALSE(f.task->HasIncompleteDependency());
    EXPECT_FALSE(f.task->HasDependency());
}

TEST(Dependencies, AncestorWithIncompleteDependency)
{
    TDependencyFixture f;
    f.db->SetUseToDoDependency(true);
    TTaskNode *child = f.task->AddChild(QStringLiteral("child"), -1);
    TTaskNode *grandChild = child->AddChild(QStringLiteral("grandchild"), -1);
    EXPECT_FALSE(grandChild->IsAnyMyParentHasIncompleteDependency());
    f.task->AddToDependency(f.b);
    // The search climbs past child, which has no dependency, and returns the task that has one,
    // two levels up.
    EXPECT_EQ(grandChild->AncestorWithIncompleteDependency(), f.task);
    // The task's own dependency does not count here; the search starts at its parent.
    EXPECT_FALSE(f.task->IsAnyMyParentHasIncompleteDependency());
}

TEST(Dependencies, HasInDependencyFollowsChains)
{
    TDependencyFixture f;
    // task depends on b, b on c, c on task (a cycle); completed targets are not followed.
    f.task->AddToDependency(f.b);
    f.b->AddToDependency(f.c);
    f.c->AddToDependency(f.task);
    QString name;
    // The name returned is that of the task directly before the one searched for: the way to c
    // leads through b.
    EXPECT_TRUE(f.task->HasInDependency(f.c, name, true));
    EXPECT_EQ(name, QStringLiteral("b"));
    name.clear();
    // With false the chain is not followed beyond the direct targets, so c is not found. The name
    // was cleared before to show that a failed search leaves it empty.
    EXPECT_FALSE(f.task->HasInDependency(f.c, name, false));
    EXPECT_TRUE(name.isEmpty());
    // Searching for the task itself goes once round the cycle and comes back through c. The search
    // has to end although the chain does not.
    EXPECT_TRUE(f.task->HasInDependency(f.task, name, true));
    EXPECT_EQ(name, QStringLiteral("c"));
    // The way to c leads only through b, so completing b cuts it off.
    f.b->SetCompletionDateTimeRaw(zuvtest::FixedNow());
    EXPECT_FALSE(f.task->HasInDependency(f.c, name, true));

    // A node outside a database has nothing to search and must answer false.
    TTaskNode detached(nullptr);
    EXPECT_FALSE(detached.HasInDependency(f.c, name, true));
}

TEST(Dependencies, LongChainsNeedNoDeepRecursion)
{
    TDependencyFixture f;
    TTaskNode *prev = f.task;
    // Makes one chain from the task through 0 and 1 up to 4999. The last task is found through the
    // one before it, which explains the name 4998.
    for (int i = 0; i < 5000; ++i)
    {
        TTaskNode *next = f.db->TaskTreeRoot()->AddChild(QString::number(i), -1);
        prev->AddToDependency(next);
        prev = next;
    }
    QString name;
    EXPECT_TRUE(f.task->HasInDependency(prev, name, true));
    EXPECT_EQ(name, QStringLiteral("4998"));
}

TEST(Dependencies, RebuildGUIDIndexAndDependencyCounters)
{
    TDependencyFixture f;
    f.task->AddToDependency(f.c);
    f.b->AddToDependency(f.c);
    f.task->AddToDependency(f.b);
    // Both counters are set to wrong values, so the right numbers below can only come from
    // counting again and not from the calls to AddToDependency.
    f.c->SetDependencyCounter(7);
    f.task->SetDependencyCounter(3);
    // A dependency read from a file names a task by GUID only.
    f.b->DependencyList().AddGUID(TGUID{});
    f.db->RebuildGUIDIndexAndDependencyCounters();
    EXPECT_FALSE(f.db->TasksGUIDIndexRebuildNeeded());
    // c is a target of task and of b, b is a target of task alone, and nothing depends on task.
    EXPECT_EQ(f.c->DependencyCounter(), 2);
    EXPECT_EQ(f.b->DependencyCounter(), 1);
    EXPECT_EQ(f.task->DependencyCounter(), 0);
    f.c->SetDependencyCounter(0);
    // The counters can also be rebuilt without the index: c goes from 0 back to 2.
    f.db->RebuildDependencyCounter();
    EXPECT_EQ(f.c->DependencyCounter(), 2);
}
