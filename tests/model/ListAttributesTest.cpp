/*
 * Checks the attribute lists (contexts, tags, flags and the like): how items get IDs and unique
 * names, how they are looked up, how one item includes others, and how typed text turns into IDs.
 * A list owns its items and numbers them from its own counter, so the IDs expected here follow
 * from the order of the AddNewItem calls. Inclusion is stored as IDs on the including item;
 * UpdateIncludedBy and FillAllIncludedAttribsIDs resolve them through the list and skip IDs that
 * name no item.
 */
#include "model/ListAttributes.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// An item open only on the day numbers in its set (stands in for a context with hours).
class TDayContext : public TContext
{
public:
    QList<int> OpenDays;
    // The conversion drops the time of day, so 101.25 asks about day 101.
    bool IsOpen(TDateTime aDateTime, bool) const override { return OpenDays.contains(int(aDateTime)); }
    bool IsOpenInDateRange(TDateTime aFrom, TDateTime aTo) const override
    {
        // Both end days belong to the range: 100.5 to 102.5 tests days 100, 101 and 102.
        for (int d = int(aFrom); d <= int(aTo); ++d)
            if (OpenDays.contains(d))
                return true;
        return false;
    }
};

TEST(ListAttributesTest, IDsComeFromCounterAndAreNotReused)
{
    TTagsList list;
    EXPECT_EQ(list.AddNewItem(QStringLiteral("A"))->ID(), 1);
    EXPECT_EQ(list.AddNewItem(QStringLiteral("B"))->ID(), 2);
    // Without a second argument the item is not handed back, so the result is null even though
    // item 2 was found and removed. The counter stays at 3, which is why C does not get the freed
    // ID.
    EXPECT_EQ(list.RemoveItem(2), nullptr);
    EXPECT_EQ(list.AddNewItem(QStringLiteral("C"))->ID(), 3);

    // A hand-set ID equal to the counter is skipped.
    list.AddNewItem(QStringLiteral("D"))->SetID(5);
    // D was given 4 and then changed to 5, so the counter still points at 5. E finds that ID taken
    // and moves on to 6.
    EXPECT_EQ(list.NextID(), 5);
    EXPECT_EQ(list.AddNewItem(QStringLiteral("E"))->ID(), 6);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clearing also resets the counter, so numbering starts at 1 again.
    EXPECT_EQ(list.AddNewItem(QStringLiteral("F"))->ID(), 1);
}

TEST(ListAttributesTest, DamagedCounterStillGivesPositiveUniqueIDs)
{
    // Opens the counter setter to the test, so that it can put in values a damaged file might
    // hold.
    struct TStoredList : TTagsList
    {
        using TAttributeList::SetNextID;
    };
    const qint32 last = std::numeric_limits<qint32>::max();
    TStoredList list;
    list.SetNextID(last);
    // The largest ID is still given out. The counter cannot go beyond it, so B starts over at 1.
    EXPECT_EQ(list.AddNewItem(QStringLiteral("A"))->ID(), last);
    EXPECT_EQ(list.AddNewItem(QStringLiteral("B"))->ID(), 1);
    list.SetNextID(-1);
    // From -1 the search goes to the positive IDs; 1 belongs to B, so C gets 2.
    EXPECT_EQ(list.AddNewItem(QStringLiteral("C"))->ID(), 2);
    list.SetNextID(last);
    // The largest ID belongs to A, so the search wraps and passes 1 and 2 before it finds 3.
    EXPECT_EQ(list.AddNewItem(QStringLiteral("D"))->ID(), 3);
}

TEST(ListAttributesTest, RemoveItemCanHandItOver)
{
    TContextsList list;
    list.AddNewItem(QStringLiteral("Home"));
    EXPECT_EQ(list.RemoveItem(42, false), nullptr);
    // With false the caller becomes the owner of the item, which stays valid after it has left the
    // list.
    std::unique_ptr<TAttributeItem> taken = list.RemoveItem(1, false);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Caption(), QStringLiteral("Home"));
    EXPECT_EQ(list.Count(), 0);
}

TEST(ListAttributesTest, ItemsOfEachListHaveTheirClassAndDefaults)
{
    TContextsList contexts;
    TTagsList tags;
    TCustomTaskFlagList flags;
    TProjectStatusList statuses;
    TGoalTypeList goals;
    TRecurPatternTypeList recur;
    TContext *c = contexts.AddNewItem(QStringLiteral("c"));
    EXPECT_EQ(contexts.FindByID(c->ID()), c);
    EXPECT_NE(tags.AddNewItem(QStringLiteral("t")), nullptr);
    TCustomTaskFlag *f = flags.AddNewItem(QStringLiteral("f"));
    EXPECT_NE(statuses.AddNewItem(QStringLiteral("s")), nullptr);
    EXPECT_NE(goals.AddNewItem(QStringLiteral("g")), nullptr);
    EXPECT_NE(recur.AddNewItem(QStringLiteral("r")), nullptr);

    EXPECT_EQ(c->ModificationStamp(), 1);
    EXPECT_FALSE(IsNullGUID(c->GUID()));
    EXPECT_NE(c->GUID(), f->GUID());
    EXPECT_EQ(contexts.FindByGUID(c->GUID()), c);
    // A GUID from another list is not found, as each list searches just its own items.
    EXPECT_EQ(contexts.FindByGUID(f->GUID()), nullptr);
    EXPECT_TRUE(c->IncludedIDs().isEmpty());
    EXPECT_FALSE(c->DoNotShowInSelector());
    EXPECT_EQ(c->ShortCut(), 0);
    // A context without opening hours counts as open.
    EXPECT_TRUE(c->IsOpen(100, true));
}

TEST(ListAttributesTest, NamesAreTrimmedAndFoundIgnoringCase)
{
    TContextsList list;
    TAttributeItem *a = list.AddNewItem(QStringLiteral("  Büro \t"));
    EXPECT_EQ(a->Caption(), QStringLiteral("Büro"));
    // The searched name is trimmed as well, and case is ignored beyond ASCII, so Ü matches ü.
    EXPECT_EQ(list.FindByName(QStringLiteral(" BÜRO ")), a);
    // The second argument names an item to leave out, so an item can be checked against the others
    // without finding itself.
    EXPECT_EQ(list.FindByName(QStringLiteral("büro"), a), nullptr);
    EXPECT_EQ(list.FindIndexByName(QStringLiteral("none")), -1);
    EXPECT_EQ(list.GetIDByName(QStringLiteral("büro")), a->ID());
    EXPECT_EQ(list.GetNameByID(a->ID()), QStringLiteral("Büro"));
    EXPECT_EQ(list.GetIDByIndex(0), a->ID());
}

TEST(ListAttributesTest, UnknownNameOrIDRaisesNameNotFound)
{
    TTagsList list;
    try
    {
        list.GetIDByName(QStringLiteral(" Lost"));
        FAIL();
    }
    catch (const TExAttrNameNotFound &e)
    {
        // The message quotes the name untrimmed, hence the two spaces before "Lost".
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find attribute item by Name:  Lost"));
    }
    try
    {
        list.GetNameByID(-7);
        FAIL();
    }
    catch (const TExAttr &e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find attribute item by ID: -7"));
        // Caught through its base class, the exception still reports its own class, which a failed
        // ID lookup shares with a failed name lookup.
        EXPECT_STREQ(e.ClassName(), "TExAttrNameNotFound");
    }
}

TEST(ListAttributesTest, GetUniqName)
{
    TTagsList list;
    TAttributeItem *x = list.AddNewItem(QStringLiteral("X"));
    list.AddNewItem(QStringLiteral("X1"));
    // "x" meets X and "x1" meets X1, since case is ignored; "x2" is the first free name and keeps
    // the spelling asked for.
    EXPECT_EQ(list.GetUniqName(QStringLiteral("x")), QStringLiteral("x2"));
    // With x itself left out, its own name counts as free.
    EXPECT_EQ(list.GetUniqName(QStringLiteral("X"), x), QStringLiteral("X"));
    EXPECT_EQ(list.GetUniqName(QStringLiteral("Y")), QStringLiteral("Y"));
}

TEST(ListAttributesTest, IDListToStrDropsUnknownIDs)
{
    TTagsList list;
    list.AddNewItem(QStringLiteral("A"));
    list.AddNewItem(QStringLiteral("B"));
    QList<qint32> ids{2, 99, 1};
    // The names follow the order of the IDs, and a space is added after the separator.
    EXPECT_EQ(list.IDListToStr(ids, QStringLiteral(",")), QStringLiteral("B, A"));
    // The caller's list is changed too: 99 names no item and is removed.
    EXPECT_EQ(ids, (QList<qint32>{2, 1}));
    EXPECT_EQ(list.IDListToStr(ids, QStringLiteral(";"), QStringLiteral("@")), QStringLiteral("@B; @A"));
    QList<qint32> none;
    EXPECT_EQ(list.IDListToStr(none, QStringLiteral(";")), QString());
}

TEST(ListAttributesTest, UpdateIncludedBy)
{
    TContextsList list;
    TContext *a = list.AddNewItem(QStringLiteral("A"));
    TContext *b = list.AddNewItem(QStringLiteral("B"));
    TContext *c = list.AddNewItem(QStringLiteral("C"));
    EXPECT_TRUE(a->AddIncludedItem(c));
    // Adding an item twice, or adding null, is refused with false and leaves the IDs as they were.
    EXPECT_FALSE(a->AddIncludedItem(c));
    EXPECT_FALSE(a->AddIncludedItem(nullptr));
    b->AddIncludedItem(c);
    b->IncludedIDs().append(77); // names no item
    list.UpdateIncludedBy(QStringLiteral(";"));
    EXPECT_EQ(c->IncludedBy(), QStringLiteral("A; B"));
    EXPECT_EQ(a->IncludedBy(), QString());

    b->IncludedIDs().clear();
    list.UpdateIncludedBy(QStringLiteral(","));
    // The text is built anew on each call, so B disappears once it no longer includes C.
    EXPECT_EQ(c->IncludedBy(), QStringLiteral("A"));

    // A plain attribute item cannot include others, and its presence in the list makes the update
    // raise.
    list.InsertNewItem(std::make_unique<TAttributeItem>(), QStringLiteral("plain"));
    EXPECT_THROW(list.UpdateIncludedBy(QStringLiteral(";")), TExAttr);
}

TEST(ListAttributesTest, FillAllIncludedAttribsIDsFollowsCyclesOnce)
{
    TContextsList list;
    TContext *a = list.AddNewItem(QStringLiteral("A"));
    TContext *b = list.AddNewItem(QStringLiteral("B"));
    TContext *c = list.AddNewItem(QStringLiteral("C"));
    list.AddNewItem(QStringLiteral("D"));
    a->AddIncludedItem(b);
    b->AddIncludedItem(a);
    b->AddIncludedItem(c);
    c->IncludedIDs().append(50);

    TListSortedInt32 ids;
    list.FillAllIncludedAttribsIDs(1, ids, 0, 0, false);
    // A and B include each other. An ID already collected is not followed again, which ends the
    // cycle; 50 names no item, and nothing includes D.
    EXPECT_EQ(ids.Values(), (std::vector<qint32>{1, 2, 3}));

    TListSortedInt32 none;
    list.FillAllIncludedAttribsIDs(99, none, 0, 0, false);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(ListAttributesTest, FillAllIncludedAttribsIDsHonoursOpenTimes)
{
    // Day 100 and a range 100..102: item 2 opens on day 101 only, item 3 never.
    TContextsList list;
    TAttributeItemIncluded *root = list.AddNewItem(QStringLiteral("root"));
    // The list owns the new object and returns it as a base type. The cast is valid because the
    // object handed in is a TDayContext.
    auto *d101 = static_cast<TDayContext *>(
        list.InsertNewItem(std::make_unique<TDayContext>(), QStringLiteral("d101")));
    d101->OpenDays = {101};
    auto *never = static_cast<TDayContext *>(
        list.InsertNewItem(std::make_unique<TDayContext>(), QStringLiteral("never")));
    root->AddIncludedItem(d101);
    root->AddIncludedItem(never);

    struct TCase
    {
        TDateTime From, To;
        std::vector<qint32> Expected;
    };
    // With both times 0 there is no filter, so even the item that never opens is collected. From
    // 100.5 with no end, day 101 is not reached and the root remains alone. Both 101.25 to 101.75
    // and 100.5 to 102.5 touch day 101 and admit item 2; 102 to 103 does not.
    for (const TCase &c : {TCase{0, 0, {1, 2, 3}}, TCase{100.5, 0, {1}}, TCase{101.25, 101.75, {1, 2}},
                           TCase{100.5, 102.5, {1, 2}}, TCase{102, 103, {1}}})
    {
        TListSortedInt32 ids;
        list.FillAllIncludedAttribsIDs(1, ids, c.From, c.To, true);
        EXPECT_EQ(ids.Values(), c.Expected) << c.From << ".." << c.To;
    }
}

TEST(ListAttributesTest, ParseAttributeNames)
{
    TContextsList list;
    list.AddNewItem(QStringLiteral("Home"));
    QList<qint32> ids{42};
    QStringList newNames{QStringLiteral("stale")};
    // Both outputs are emptied first, so 42 and "stale" vanish. The blank part is skipped, HOME
    // repeats ID 1, and "work" repeats "Work", whose first spelling is kept.
    ParseAttributeNames(QStringLiteral(" home; ;Work;HOME ;work "), list, ids, QStringLiteral(";"), newNames);
    EXPECT_EQ(ids, (QList<qint32>{1}));
    EXPECT_EQ(newNames, (QStringList{QStringLiteral("Work")}));

    ParseAttributeNames(QStringLiteral("   "), list, ids, QStringLiteral(";"), newNames);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_TRUE(newNames.isEmpty());
}

TEST(ListAttributesTest, ParseAttributeNamesAddNewCreatesMissingItems)
{
    TContextsList list;
    list.AddNewItem(QStringLiteral("Home"));
    QList<qint32> ids;
    EXPECT_TRUE(ParseAttributeNamesAddNew(QStringLiteral("Car, home, Shop"), list, ids, QStringLiteral(",")));
    // IDs of known names come before those of created items, so this is not the order of the text:
    // home is 1, then Car gets 2 and Shop 3.
    EXPECT_EQ(ids, (QList<qint32>{1, 2, 3}));
    EXPECT_EQ(list.GetNameByID(2), QStringLiteral("Car"));
    EXPECT_EQ(list.GetNameByID(3), QStringLiteral("Shop"));
    // False tells that nothing had to be created; the IDs then follow the text.
    EXPECT_FALSE(ParseAttributeNamesAddNew(QStringLiteral("shop,car"), list, ids, QStringLiteral(",")));
    EXPECT_EQ(ids, (QList<qint32>{3, 2}));

    QList<qint32> target{9};
    // The new IDs are returned and also appended to the target, which keeps its 9.
    EXPECT_EQ(AddAttributesByNames(list, {QStringLiteral("X"), QStringLiteral("Y")}, target), (QList<qint32>{4, 5}));
    EXPECT_EQ(target, (QList<qint32>{9, 4, 5}));
}

} // namespace
