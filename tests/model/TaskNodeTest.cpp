/*
 * Checks the rules a tree of TTaskNode objects keeps as it is built, edited and rearranged, from
 * setter limits and inherited dates and marks to the order of siblings and the depth of nesting.
 * The tests build small trees from a stack root with AddChild, run one operation and then read
 * back order, keys, dates or marks. Order is checked twice over, by the position in the child list
 * and by the Index keys, which must rise along that list unless a test sets them by hand. Times
 * are compared with a fixed clock that must stand at zuvtest::FixedNow() when a test starts. Tests
 * about modification times move that clock forward between building the tree and changing it, so a
 * touched node can be told from an untouched one.
 */
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// A node built with a null argument has no database and no parent, yet already carries a GUID and
// a creation time. Its Index of -10 lies outside the positive keys that AddChild hands out, and
// its empty Outlook ID is one space rather than an empty string, so a test for emptiness would not
// match it.
TEST(TaskNode, DefaultsOfANewDetachedNode)
{
    TTaskNode n(nullptr);
    EXPECT_EQ(n.Priority(), 100);
    EXPECT_EQ(n.Urgency(), 100);
    EXPECT_EQ(n.Effort(), 50);
    EXPECT_EQ(n.Index(), -10);
    EXPECT_EQ(n.TaskNumber(), -1);
    EXPECT_EQ(n.Flag(), -1);
    EXPECT_EQ(n.ModificationStamp(), 1);
    EXPECT_EQ(n.ReviewEvery(), 1);
    EXPECT_EQ(n.ReviewRecurrenceType(), 1);
    EXPECT_EQ(n.OutlookEntryID(), QStringLiteral(" "));
    EXPECT_EQ(n.ToDoListPosition(), -1);
    EXPECT_EQ(n.CreatedDateTime(), zuvtest::FixedNow());
    EXPECT_FALSE(IsNullGUID(n.GUID()));
    EXPECT_EQ(n.ZUVDatabase(), nullptr);
}

TEST(TaskNode, SettersClampAndKeepEstimatesConsistent)
{
    TTaskNode n(nullptr);
    // Out-of-range values are pulled to the nearest limit instead of being refused: 250 becomes
    // 200, -1 becomes 0. Effort has a lower ceiling than priority, so 101 becomes 100.
    n.SetPriority(250);
    n.SetUrgency(-1);
    n.SetEffort(-5);
    EXPECT_EQ(n.Priority(), 200);
    EXPECT_EQ(n.Urgency(), 0);
    EXPECT_EQ(n.Effort(), 0);
    n.SetEffort(101);
    EXPECT_EQ(n.Effort(), 100);

    // The pair keeps Estimate at or below EstimateMax, and the value set last wins. Setting the
    // minimum to 2 lifts the maximum from 1 to 2, and setting the maximum to 0 pulls the minimum
    // down to 0. Negative input counts as 0.
    n.SetEstimateMax(1);
    EXPECT_EQ(n.Estimate(), 1); // a maximum without minimum sets both
    n.SetEstimate(2);
    EXPECT_EQ(n.EstimateMax(), 2);
    n.SetEstimateMax(0);
    EXPECT_EQ(n.Estimate(), 0);
    n.SetEstimate(-3);
    EXPECT_EQ(n.Estimate(), 0);

    // Both orders matter here: turning a completed node into a folder drops the completion time,
    // and setting one on an existing folder has no effect either, even through the raw setter.
    n.SetCompletionDateTimeRaw(5);
    n.SetIsFolder(true);
    EXPECT_EQ(n.CompletionDateTime(), 0); // a folder is never completed
    n.SetCompletionDateTimeRaw(6);
    EXPECT_EQ(n.CompletionDateTime(), 0);

    // Setting or clearing the star records when.
    n.SetStarred(true);
    EXPECT_TRUE(n.Starred());
    EXPECT_EQ(n.StarToggleDateTime(), zuvtest::FixedNow());
}

TEST(TaskNode, DatesPassToChildrenThatTakeTheirDatesFromTheParent)
{
    TTaskNode root(nullptr);
    TTaskNode *parent = root.AddChild(QStringLiteral("p"), -1);
    TTaskNode *inherits = parent->AddChild(QStringLiteral("a"), -1);
    TTaskNode *own = parent->AddChild(QStringLiteral("b"), -1);
    // Schedule type 1 gives this child dates of its own. Its sibling keeps the default type and so
    // follows the parent.
    own->SetScheduleType(1);
    own->SetDueDateTime(10);
    parent->SetStartDateTime(50);
    // The clock moves only after the tree is set up, so a modification time of later proves that
    // the due date change below reached that node.
    const TDateTime later = zuvtest::FixedNow() + 1;
    TEnvironment::Get().SetFixedNow(later);
    parent->SetDueDateTime(40); // due before start moves the start
    EXPECT_EQ(parent->StartDateTime(), 40);
    EXPECT_EQ(inherits->DueDateTime(), 40);
    EXPECT_EQ(inherits->StartDateTime(), 40);
    EXPECT_EQ(inherits->ModifiedDateTime(), later); // a child that follows counts as modified
    EXPECT_EQ(own->DueDateTime(), 10);
    EXPECT_EQ(own->ModifiedDateTime(), zuvtest::FixedNow());

    TTaskNode n(nullptr);
    n.SetDueDateTime(20);
    // The start is derived as due minus lead time: 20 - 5 = 15.
    n.SetLeadTime(5);
    EXPECT_EQ(n.StartDateTime(), 15);
    n.SetStartDateTime(30); // start after due moves the due date
    EXPECT_EQ(n.DueDateTime(), 30);
}

// Each node has a mark of its own and an effective one worked out from its ancestors. These checks
// make sure that changing one node refreshes the effective marks of the whole branch below it, not
// just of its direct children.
TEST(TaskNode, HideAndGoalMarksPropagate)
{
    TTaskNode root(nullptr);
    TTaskNode *a = root.AddChild(QStringLiteral("a"), -1);
    TTaskNode *b = a->AddChild(QStringLiteral("b"), -1);
    TTaskNode *c = b->AddChild(QStringLiteral("c"), -1);
    a->SetHideInToDo(true);
    EXPECT_TRUE(b->TmpHideInToDo());
    EXPECT_TRUE(c->TmpHideInToDo());
    // Clearing a node's own mark must look at the parent again. Simply copying false into the
    // effective mark would show b while a is still hidden.
    b->SetHideInToDo(true);
    b->SetHideInToDo(false); // still hidden through its ancestor
    EXPECT_TRUE(b->TmpHideInToDo());
    a->SetHideInToDo(false);
    EXPECT_FALSE(c->TmpHideInToDo());

    a->SetTheGoal(2);
    EXPECT_EQ(a->GoalInherited(), 2);
    EXPECT_EQ(b->GoalInherited(), 0); // only the week mark is inherited
    a->SetTheGoal(1);
    EXPECT_EQ(b->GoalInherited(), 1);
    EXPECT_EQ(c->GoalInherited(), 1);
    // A goal of its own on b replaces the inherited 1, and since 3 is not passed on, c falls back
    // to 0 although a still has 1.
    b->SetTheGoal(3);
    EXPECT_EQ(c->GoalInherited(), 0);
}

TEST(TaskNode, SiblingKeys)
{
    TTaskNode root(nullptr);
    for (int i = 0; i < 3; ++i)
        root.AddChild(QString::number(i), -1);
    // Appended children get keys in steps of 100. An insertion takes the midpoint of its
    // neighbours, here (100 + 200) / 2 = 150, so the siblings keep their keys.
    EXPECT_EQ(root.Child(0)->Index(), 100);
    EXPECT_EQ(root.Child(2)->Index(), 300);
    EXPECT_EQ(root.AddChild(QStringLiteral("x"), 1)->Index(), 150);

    TTaskNode r2(nullptr);
    r2.AddChild(QStringLiteral("first"), -1);
    // Each insertion at the front halves the first key, rounding down: 100 gives 50, 25, 12, 6, 3
    // and 1. No positive key is left below 1, so the seventh insertion renumbers the family in
    // steps of 100 from 101. Each key is noted at once because that renumbering changes the
    // earlier ones.
    std::vector<qint32> keys;
    for (int i = 0; i < 7; ++i)
        keys.push_back(r2.AddChild(QStringLiteral("n"), 0)->Index());
    EXPECT_EQ(keys, (std::vector<qint32>{50, 25, 12, 6, 3, 1, 101}));
    EXPECT_EQ(r2.Child(1)->Index(), 201); // the old children were renumbered
    EXPECT_EQ(r2.Child(2)->Index(), 301);
}

TEST(TaskNode, ChildrenAddedBackwardsGoToThePositionInOrderKeyedOnce)
{
    // Shape leaves out the filler nodes. Positions -1 and 99 both mean the end, which here equals
    // position 2, after x and y.
    struct Case
    {
        int Position;
        const char *Shape;
    } cases[] = {{0, "a b c x y"}, {1, "x a b c y"}, {2, "x y a b c"}, {-1, "x y a b c"}, {99, "x y a b c"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Position);
        TTaskNode root(nullptr);
        root.AddChild(QStringLiteral("x"), -1);
        root.AddChild(QStringLiteral("y"), -1);
        // Many more than the keys' gaps allow for inserting each at the position.
        for (int i = 0; i < 300; ++i)
            root.AddChild(QStringLiteral("n"), -1);
        // The batch is added in reverse, last child first, so placing it has to turn it round to a
        // b c.
        for (const char *caption : {"c", "b", "a"})
            root.AddChild(QString::fromLatin1(caption), -1);
        // The first argument is the number of children that were there before the batch, here x
        // and y. Everything behind them is reversed and moved as one block to the position.
        root.PlaceChildrenAddedBackwards(2, c.Position);
        QStringList captions;
        for (int i = 0; i < root.ChildCount(); ++i) {
            if (root.Child(i)->Caption() != QLatin1String("n"))
                captions << root.Child(i)->Caption();
            // The key check covers all 305 children, fillers included, since a repeated key among
            // them would lose the order at the next sort.
            if (i > 0) {
                EXPECT_LT(root.Child(i - 1)->Index(), root.Child(i)->Index());
            }
        }
        EXPECT_EQ(captions.join(QLatin1Char(' ')), QString::fromLatin1(c.Shape));
    }

    // Siblings keyed near the top of the range leave no room above: the list is keyed again.
    TTaskNode root(nullptr);
    root.AddChild(QStringLiteral("x"), -1);
    for (int i = 0; i < 5; ++i)
        root.AddChild(QStringLiteral("n"), -1);
    // The first child receives the start value itself, so six keys are squeezed into the last
    // eleven values of the range.
    root.RenumberChildIndexes(false, 0, std::numeric_limits<qint32>::max() - 10);
    root.PlaceChildrenAddedBackwards(1, 1);
    EXPECT_EQ(root.Child(0)->Caption(), QStringLiteral("x"));
    for (int i = 1; i < root.ChildCount(); ++i) {
        EXPECT_LT(root.Child(i - 1)->Index(), root.Child(i)->Index());
    }
}

TEST(TaskNode, MovesAndTheirErrors)
{
    TTaskNode root(nullptr);
    for (int i = 0; i < 4; ++i)
        root.AddChild(QString::number(i), -1);
    TTaskNode *first = root.Child(0);
    // The position is counted while the node is still in the list. Taking it out of place 0 shifts
    // the others down, so position 2 ends up as index 1.
    first->MoveToNewParent(&root, 2, true);
    EXPECT_EQ(root.IndexOfChild(first), 1);

    TTaskNode *child = first->AddChild(QStringLiteral("c"), -1);
    TTaskNode *grandchild = child->AddChild(QStringLiteral("g"), -1);
    // Moving a node below its own descendant or below itself would cut a loop off from the tree.
    // The move is refused before anything changes, so the parent is still root.
    EXPECT_THROW(first->MoveToNewParent(grandchild, 0, true), TZUVExceptionNoOnlineReport);
    EXPECT_THROW(first->MoveToNewParent(first, 0, true), TZUVExceptionNoOnlineReport);
    EXPECT_EQ(first->Parent(), &root);

    const TDateTime modified = child->ModifiedDateTime();
    TEnvironment::Get().SetFixedNow(zuvtest::FixedNow() + 1);
    // A null parent detaches the node. The clock has moved on, so the unchanged modification time
    // shows that detaching does not count as an edit. Root no longer owns the node, which is why
    // the test deletes it.
    child->MoveToNewParent(nullptr, 0, true);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(child->ModifiedDateTime(), modified);
    delete child; // owns the grandchild

    // The family now reads 1 0 2 3. Indenting needs a preceding sibling to become the parent, so
    // the first child reports false, while the second goes below the first and leaves three at the
    // top.
    EXPECT_FALSE(root.Child(0)->IndentMoveTaskNode(1)); // first child cannot indent
    EXPECT_TRUE(root.Child(1)->IndentMoveTaskNode(1));
    EXPECT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(root.Child(0)->ChildCount(), 1);
    // An unknown mode raises TZUVInternalError, a different type from the one for refused moves
    // above.
    EXPECT_THROW(root.Child(0)->MoveTo(root.Child(1), 7), TZUVInternalError);
}

TEST(TaskNode, MovesOutOfAFamilyWhateverItsKeys)
{
    // Keys as given, out of order or repeated, as a file may hold them; each child in turn
    // leaves, and exactly that one goes.
    const std::vector<std::vector<qint32>> keyRows = {
        {10, 20, 30, 40, 50}, {50, 40, 30, 20, 10}, {7, 7, 7, 7, 7}, {10, 30, 20, 20, 5}, {0, -3, 9, 9, 1}};
    for (const auto &keys : keyRows) {
        for (int leaving = 0; leaving < static_cast<int>(keys.size()); ++leaving) {
            TTaskNode root(nullptr);
            TTaskNode other(nullptr);
            for (size_t i = 0; i < keys.size(); ++i)
                root.AddChild(QString::number(i), -1)->SetIndexRaw(keys[i]);
            TTaskNode *node = root.Child(leaving);
            node->MoveToNewParentKeepingIndex(&other, -1, false);
            QStringList left;
            for (int i = 0; i < root.ChildCount(); ++i)
                left << root.Child(i)->Caption();
            QStringList expected;
            for (int i = 0; i < static_cast<int>(keys.size()); ++i)
                if (i != leaving)
                    expected << QString::number(i);
            EXPECT_EQ(left, expected) << "leaving " << leaving << " of keys starting " << keys[0];
            EXPECT_EQ(other.Child(0), node);
        }
    }
}

TEST(TaskNode, WalksAndSearches)
{
    TTaskNode root(nullptr);
    TTaskNode *a = root.AddChild(QStringLiteral("a"), -1);
    TTaskNode *b = a->AddChild(QStringLiteral("b"), -1);
    root.AddChild(QStringLiteral("c"), -1)->SetCalendarEventID(QStringLiteral("ev"));
    QStringList seen;
    // Returning false skips only the subtree of that node and does not end the walk, so b is
    // missing but c is still reached.
    root.IterateThroughAllChildrenBool(
        [&](TTaskNode *n) {
            seen << n->Caption();
            return n != a; // skip a's subtree
        },
        false);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(root.FindTaskByGUIDExSearch(b->GUID()), b);
    EXPECT_EQ(root.FindTaskByCalEventIDExSearch(QStringLiteral("ev"))->Caption(), QStringLiteral("c"));
    // Event IDs are matched with regard to case, and a failed search gives null.
    EXPECT_EQ(root.FindTaskByCalEventIDExSearch(QStringLiteral("EV")), nullptr);
}

namespace {
// Captions of a node's children, "(children)" nested in brackets.
QString Shape(const TTaskNode &aNode)
{
    QStringList parts;
    // The conditional needs its brackets because + binds more tightly than ?:. A leaf yields its
    // bare caption.
    for (const TTaskNode *c : aNode.Children())
        parts << c->Caption() + (c->ChildCount() ? QLatin1Char('(') + Shape(*c) + QLatin1Char(')') : QString());
    return parts.join(QLatin1Char(' '));
}
} // namespace

TEST(TaskNode, MoveToAndIndentOperations)
{
    struct Case
    {
        const char *name;
        // The MoveTo entries return true themselves, as only the shape matters there. For
        // IndentMoveTaskNode, 1 goes below the preceding sibling as its last child, 2 goes right
        // behind the former parent, 3 moves one place up and 4 one place down.
        std::function<bool(TTaskNode &)> op;
        bool result;
        const char *shape;
    } cases[] = {
        {"add first", [](TTaskNode &r) { r.Child(2)->MoveTo(r.Child(0), tnamAddChildFirst); return true; }, true, "a(c x) b"},
        {"add last", [](TTaskNode &r) { r.Child(2)->MoveTo(r.Child(0), tnamAddChildLast); return true; }, true, "a(x c) b"},
        {"insert after", [](TTaskNode &r) { r.Child(0)->MoveTo(r.Child(1), tnamInsertAfter); return true; }, true, "b a(x) c"},
        {"insert before", [](TTaskNode &r) { r.Child(2)->MoveTo(r.Child(0), tnamInsertBefore); return true; }, true, "c a(x) b"},
        {"indent", [](TTaskNode &r) { return r.Child(1)->IndentMoveTaskNode(1); }, true, "a(x b) c"},
        {"outdent", [](TTaskNode &r) { return r.Child(0)->Child(0)->IndentMoveTaskNode(2); }, true, "a x b c"},
        {"outdent top level", [](TTaskNode &r) { return r.Child(0)->IndentMoveTaskNode(2); }, false, "a(x) b c"},
        {"up", [](TTaskNode &r) { return r.Child(1)->IndentMoveTaskNode(3); }, true, "b a(x) c"},
        {"up first", [](TTaskNode &r) { return r.Child(0)->IndentMoveTaskNode(3); }, false, "a(x) b c"},
        {"down", [](TTaskNode &r) { return r.Child(0)->IndentMoveTaskNode(4); }, true, "b a(x) c"},
        {"down last", [](TTaskNode &r) { return r.Child(2)->IndentMoveTaskNode(0); }, false, "a(x) b c"},
        {"no parent", [](TTaskNode &r) { return r.IndentMoveTaskNode(1); }, false, "a(x) b c"},
        {"all subtasks", [](TTaskNode &r) { return r.Child(0)->MoveAllSubtasksToNewParent(r.Child(2)); }, true, "a b c(x)"},
        {"no subtasks", [](TTaskNode &r) { return r.Child(1)->MoveAllSubtasksToNewParent(r.Child(2)); }, false, "a(x) b c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTaskNode root(nullptr);
        root.AddChild(QStringLiteral("a"), -1)->AddChild(QStringLiteral("x"), -1);
        root.AddChild(QStringLiteral("b"), -1);
        root.AddChild(QStringLiteral("c"), -1);
        // An operation that returns false must also leave the tree as it was, so those cases
        // expect the starting shape a(x) b c.
        EXPECT_EQ(c.op(root), c.result);
        EXPECT_EQ(Shape(root), QString::fromLatin1(c.shape));
        // The sibling keys follow the order everywhere.
        root.IterateThroughAllChildren(
            [](TTaskNode *n) {
                for (int i = 1; i < n->ChildCount(); ++i)
                    EXPECT_LT(n->Child(i - 1)->Index(), n->Child(i)->Index());
            },
            true);
    }
}

TEST(TaskNode, AttachingPassesDatesAndMarksDown)
{
    TTaskNode root(nullptr);
    TTaskNode *parent = root.AddChild(QStringLiteral("p"), -1);
    parent->SetScheduleType(1);
    parent->SetStartDateTime(8);
    parent->SetDueDateTime(10);
    parent->SetHideInToDo(true);
    parent->SetTheGoal(1);

    TTaskNode *inherits = root.AddChild(QStringLiteral("i"), -1);
    TTaskNode *grandchild = inherits->AddChild(QStringLiteral("g"), -1);
    TTaskNode *dated = root.AddChild(QStringLiteral("d"), -1);
    dated->SetScheduleType(1);
    dated->SetDueDateTime(20);
    // Moving the clock after the branches are built lets the modification times below separate the
    // node that took new dates from the one that kept its own.
    TEnvironment::Get().SetFixedNow(zuvtest::FixedNow() + 1);
    inherits->MoveToNewParent(parent, -1, true);
    dated->MoveToNewParent(parent, -1, false);

    EXPECT_EQ(inherits->DueDateTime(), 10);
    EXPECT_EQ(inherits->StartDateTime(), 8);
    EXPECT_EQ(grandchild->DueDateTime(), 10);
    EXPECT_EQ(dated->DueDateTime(), 20);
    // A node with its own schedule takes neither date from the parent: the start stays 0 instead
    // of becoming 8.
    EXPECT_EQ(dated->StartDateTime(), 0);
    for (TTaskNode *n : {inherits, grandchild, dated}) {
        // Marks reach all three nodes whatever their schedule type. Only the effective mark
        // changes; the node's own stays false, so moving it out again can undo the effect.
        EXPECT_TRUE(n->TmpHideInToDo());
        EXPECT_FALSE(n->HideInToDo());
        EXPECT_EQ(n->GoalInherited(), 1);
    }
    EXPECT_EQ(inherits->ModifiedDateTime(), zuvtest::FixedNow() + 1);
    EXPECT_EQ(dated->ModifiedDateTime(), zuvtest::FixedNow());

    // Moved out again, the node takes the visible state of its new parent.
    inherits->MoveToNewParent(&root, -1, true);
    EXPECT_FALSE(grandchild->TmpHideInToDo());
    EXPECT_EQ(grandchild->GoalInherited(), 0);
}

TEST(TaskNode, SortingAndRenumberingSiblingKeys)
{
    TTaskNode root(nullptr);
    for (const char *c : {"b", "B2", "a", "c"})
        root.AddChild(QString::fromLatin1(c), -1);
    // The raw keys are b 5, B2 1, a 5 and c -3. Sorting gives c, then B2, then the two with key 5,
    // where the caption puts a before b.
    root.Child(0)->SetIndexRaw(5);
    root.Child(1)->SetIndexRaw(1);
    root.Child(2)->SetIndexRaw(5);
    root.Child(3)->SetIndexRaw(-3);
    root.SortChildrenByIndex();
    EXPECT_EQ(Shape(root), QStringLiteral("c B2 a b")); // equal keys by caption

    // A negative first position counts as the beginning, so the four children get 1000, 1100, 1200
    // and 1300.
    root.RenumberChildIndexes(false, -4, 1000);
    EXPECT_EQ(root.Child(0)->Index(), 1000);
    EXPECT_EQ(root.Child(3)->Index(), 1300);
    root.RenumberChildIndexes(false, 9, 0); // past the end: nothing
    EXPECT_EQ(root.Child(3)->Index(), 1300);
    EXPECT_EQ(root.Child(1)->GetPrevSibling(), root.Child(0));
    EXPECT_EQ(root.Child(3)->GetNextSibling(), nullptr);
    EXPECT_EQ(root.GetNextSibling(), nullptr);
}

TEST(TaskNode, SiblingKeysAtTheTopOfTheRangeMakeRoom)
{
    constexpr qint32 Max = std::numeric_limits<qint32>::max();
    struct Case
    {
        const char *Name;
        std::vector<qint32> Keys; // of the children a, b, c, ...
        int Position;
        const char *Shape;
    };
    // The key 2147483597 is 50 below the maximum, so the usual step of 100 would overflow. Between
    // Max - 1 and Max there is no whole number left, and below 1 there is no positive one, so
    // these insertions must rekey the siblings as well.
    const Case cases[] = {
        {"appended after a key near the top", {100, 2147483597}, -1, "a b n"},
        {"appended after the largest key", {Max}, -1, "a n"},
        {"inserted where no key is left and renumbering would overflow", {100, Max - 1, Max}, 2, "a b n c"},
        {"inserted at the front", {1, Max - 1, Max}, 0, "n a b c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TTaskNode root(nullptr);
        for (size_t i = 0; i < c.Keys.size(); ++i)
            root.AddChild(QString(QLatin1Char(char('a' + i))), -1)->SetIndexRaw(c.Keys[i]);
        root.AddChild(QStringLiteral("n"), c.Position);
        EXPECT_EQ(Shape(root), QString::fromLatin1(c.Shape));
        for (int i = 0; i < root.ChildCount(); ++i) {
            EXPECT_GT(root.Child(i)->Index(), 0);
            if (i > 0) {
                EXPECT_LT(root.Child(i - 1)->Index(), root.Child(i)->Index());
            }
        }
        // A sort would expose a tie that the list order hides: were n and c to share a key, the
        // caption would put c first and give a b c n.
        root.SortChildrenByIndex(); // as after a device exchange: the order holds
        EXPECT_EQ(Shape(root), QString::fromLatin1(c.Shape));
    }

    // Renumbering from a start near the top narrows its steps instead of overflowing.
    TTaskNode root(nullptr);
    for (int i = 0; i < 3; ++i)
        root.AddChild(QString::number(i), -1);
    // Only 100 values remain above the start for two further children, so the step shrinks to 50
    // and the last key lands exactly on the maximum.
    root.RenumberChildIndexes(false, 0, Max - 100);
    EXPECT_EQ(root.Child(0)->Index(), Max - 100);
    EXPECT_EQ(root.Child(1)->Index(), Max - 50);
    EXPECT_EQ(root.Child(2)->Index(), Max);
}

TEST(TaskNode, EveryRoadKeepsToTheNestingLimit)
{
    TTaskNode root(nullptr);
    TTaskNode *deepest = &root;
    // The root is level 0, so this chain ends with a node exactly at the limit.
    for (int i = 0; i < TTaskNode::KMaxTreeDepth; ++i)
        deepest = deepest->AddChild(QStringLiteral("level"), -1);
    EXPECT_EQ(deepest->Level(), TTaskNode::KMaxTreeDepth);

    // Adding below the deepest level.
    EXPECT_THROW(deepest->AddChild(QStringLiteral("too deep"), -1), TZUVExceptionNoOnlineReport);
    // The refused child must not stay behind half attached.
    EXPECT_EQ(deepest->ChildCount(), 0);

    // Moving a branch whose own depth would carry it past the limit.
    TTaskNode *branch = root.AddChild(QStringLiteral("branch"), -1);
    branch->AddChild(QStringLiteral("leaf"), -1);
    // The target is one level above the limit. The branch itself would still fit there, but its
    // leaf would land one level too deep, so the check has to count the height of the moved
    // subtree.
    TTaskNode *target = deepest->Parent();
    EXPECT_THROW(branch->MoveToNewParent(target, -1, true), TZUVExceptionNoOnlineReport);
    EXPECT_THROW(branch->MoveTo(target, tnamAddChildLast), TZUVExceptionNoOnlineReport);
    EXPECT_THROW(branch->MoveToNewParentKeepingIndex(target, -1, false), TZUVExceptionNoOnlineReport);
    EXPECT_EQ(branch->Parent(), &root);
    EXPECT_FALSE(branch->FitsBelow(target));
    // One level higher there is room for both: the branch lands just above the limit and its leaf
    // exactly on it.
    EXPECT_TRUE(branch->FitsBelow(target->Parent()));
    branch->MoveToNewParent(target->Parent(), -1, true);
    EXPECT_EQ(branch->Child(0)->Level(), TTaskNode::KMaxTreeDepth);

    // Indenting the leaf's sibling at the limit would put it one level deeper.
    TTaskNode *sibling = target->AddChild(QStringLiteral("sibling"), -1);
    EXPECT_EQ(sibling->Level(), TTaskNode::KMaxTreeDepth);
    // The preceding sibling is the deepest node, already at the limit. Unlike a first child, which
    // just gets false, this case throws, and the node stays where it was.
    EXPECT_THROW(sibling->IndentMoveTaskNode(1), TZUVExceptionNoOnlineReport);
    EXPECT_EQ(sibling->Parent(), target);
}
