/*
 * Tests of the manual task order: a group keeps records of GUID, position and modification stamp,
 * readable through an owning list in GUID order and through an index in position order. Small
 * helpers build records from plain numbers, and a wrapper hands out counted stamps, so a test can
 * tell which records were touched as well as where they ended up. The first tests add, place,
 * shift and move records within and between groups. The later ones cover the container of named
 * groups: lookup, stream format, merging on load, copying and passing on the stamp source.
 */
#include "dbsettings/ManualSortIndex.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The number goes into D1, so GUIDs built here sort in the order of their numbers, and tests can
// predict places in the owning list.
TGUID G(quint32 n)
{
    TGUID g;
    g.D1 = n;
    g.D4[0] = 1; // not null
    return g;
}

recGUIDPos R(quint32 n, qint32 aPos = 0)
{
    recGUIDPos r;
    r.GUID = G(n);
    r.Pos = aPos;
    return r;
}

// A group whose placements take stamps 1, 2, 3, ... from a counter.
struct TStampedGroup
{
    // The lambda captures this, so the object has to stay where it was built; a copy's group could
    // still count on the first object's Stamp.
    TStampedGroup()
    {
        Group.SetOnRequestModificationStamp([this] { return ++Stamp; });
    }
    // GUID number and position, in position order.
    std::vector<std::pair<quint32, qint32>> Order() const
    {
        std::vector<std::pair<quint32, qint32>> result;
        for (const recGUIDPos *r : Group.IndexByPos())
            result.emplace_back(r->GUID.D1, r->Pos);
        return result;
    }
    // Returns -1 for an absent GUID, which cannot be mistaken for a real stamp because the
    // counter's first value is 1.
    qint64 StampOf(quint32 n) const
    {
        for (const recGUIDPos *r : Group.IndexByPos())
            if (r->GUID == G(n))
                return r->ModificationStamp;
        return -1;
    }
    qint64 Stamp = 0;
    TGroupManualSortIndex Group;
};

using TOrder = std::vector<std::pair<quint32, qint32>>;

} // namespace

TEST(ManualSortIndex, AddingAtTheEndAndFinding)
{
    TStampedGroup s;
    // The return value is the index in position order, not the position itself. Each new record
    // lands 500 beyond the last one, giving 500, 1000 and 1500.
    EXPECT_EQ(s.Group.FindAddGUIDToTheEndPos(R(3)), 0);
    EXPECT_EQ(s.Group.FindAddGUIDToTheEndPos(R(1)), 1);
    EXPECT_EQ(s.Group.FindAddGUIDToTheEndPos(R(2)), 2);
    EXPECT_EQ(s.Group.FindAddGUIDToTheEndPos(R(1)), 1); // already there
    EXPECT_EQ(s.Order(), (TOrder{{3, 500}, {1, 1000}, {2, 1500}}));
    // Four calls but three stamps: finding a GUID that is already there must not use one up.
    EXPECT_EQ(s.Stamp, 3);
    EXPECT_EQ(s.Group.Count(), 3);
    EXPECT_EQ(s.Group[0]->GUID, G(1)); // the owning list is in GUID order

    // The probe goes in with position 0 and is filled from the stored record on success. A failed
    // search leaves the caller's 77 as it was.
    recGUIDPos probe = R(2);
    int n = -1;
    ASSERT_TRUE(s.Group.FindPositionIndexByGUID(probe, n));
    EXPECT_EQ(probe.Pos, 1500);
    EXPECT_EQ(n, 2);
    recGUIDPos missing = R(9, 77);
    EXPECT_FALSE(s.Group.FindPositionIndexByGUID(missing, n));
    EXPECT_EQ(missing.Pos, 77);

    // Without a stamp source every placement gets stamp 1.
    TGroupManualSortIndex plain;
    plain.FindAddGUIDToTheEndPos(R(1));
    EXPECT_EQ(plain.IndexByPos()[0]->ModificationStamp, 1);
}

TEST(ManualSortIndex, PlacingAfterAnIndex)
{
    TStampedGroup s;
    s.Group.FindAddGUIDToTheEndPos(R(1));
    s.Group.FindAddGUIDToTheEndPos(R(2));
    s.Group.FindAddGUIDToTheEndPos(R(3)); // 500, 1000, 1500; stamps 1..3

    // The new record takes the middle of the gap: (500 + 1000) / 2 = 750.
    EXPECT_EQ(s.Group.PlaceGUIDAfterIndex(R(4), 0), 1);
    EXPECT_EQ(s.Order(), (TOrder{{1, 500}, {4, 750}, {2, 1000}, {3, 1500}}));

    // Already right after the anchor: nothing changes.
    const qint64 before = s.Stamp;
    EXPECT_EQ(s.Group.PlaceGUIDAfterIndex(R(4), 0), 1);
    EXPECT_EQ(s.Stamp, before);

    // No integer left between 750 and 751: the new one gets 1250, the rest move on by 1000.
    s.Group.UpdateAddGUIDWithIndex(R(5, 751));
    EXPECT_EQ(s.Group.PlaceGUIDAfterIndex(R(6), 1), 2);
    EXPECT_EQ(s.Order(), (TOrder{{1, 500}, {4, 750}, {6, 1250}, {5, 1751}, {2, 2000}, {3, 2500}}));
    EXPECT_EQ(s.StampOf(1), 1);
    EXPECT_EQ(s.StampOf(4), 4);
    EXPECT_GT(s.StampOf(5), before + 1);
    EXPECT_GT(s.StampOf(3), before + 1);

    // Moving an existing record after the last one.
    EXPECT_EQ(s.Group.PlaceGUIDAfterIndex(R(1), 5), 5);
    EXPECT_EQ(s.Order().back(), (std::pair<quint32, qint32>{1, 3000}));
    // Both lists are counted because a move has to leave one entry in the owning list and one in
    // the position index.
    EXPECT_EQ(s.Group.Count(), 6);
    EXPECT_EQ(s.Group.IndexByPos().Count(), 6);

    // An anchor index past the end counts as the last record.
    EXPECT_EQ(s.Group.PlaceGUIDAfterIndex(R(7), 99), 6);
    EXPECT_EQ(s.Order().back(), (std::pair<quint32, qint32>{7, 3500}));
}

TEST(ManualSortIndex, PlacingBeforeOrAfterAGUID)
{
    TStampedGroup s;
    s.Group.UpdateAddGUIDWithIndex(R(1, 800));
    s.Group.UpdateAddGUIDWithIndex(R(2, 900));
    // The last argument picks the side: false is before the target, true is after it. Before the
    // first record the step is 500 back, 800 - 500 = 300; between two records it is the middle,
    // (800 + 900) / 2 = 850; after the last it is 900 + 500 = 1400.
    EXPECT_TRUE(s.Group.PlaceGUIDBeforeAfterGUID(R(3), R(1), false));
    EXPECT_EQ(s.Order(), (TOrder{{3, 300}, {1, 800}, {2, 900}}));
    EXPECT_TRUE(s.Group.PlaceGUIDBeforeAfterGUID(R(4), R(2), false));
    EXPECT_EQ(s.Order(), (TOrder{{3, 300}, {1, 800}, {4, 850}, {2, 900}}));
    EXPECT_TRUE(s.Group.PlaceGUIDBeforeAfterGUID(R(5), R(2), true));
    EXPECT_EQ(s.Order().back(), (std::pair<quint32, qint32>{5, 1400}));

    // Before a first record at 500: everything moves on by 1000 and the new one gets 500.
    TStampedGroup t;
    t.Group.FindAddGUIDToTheEndPos(R(1));
    t.Group.FindAddGUIDToTheEndPos(R(2));
    EXPECT_TRUE(t.Group.PlaceGUIDBeforeAfterGUID(R(3), R(1), false));
    EXPECT_EQ(t.Order(), (TOrder{{3, 500}, {1, 1500}, {2, 2000}}));
    EXPECT_EQ(t.StampOf(1), 3); // moved on: fresh stamps 3 and 4, then 5 for the new one
    EXPECT_EQ(t.StampOf(3), 5);

    // After a target whose follower is one step away.
    t.Group.UpdateAddGUIDWithIndex(R(4, 1501));
    // Record 2 starts behind record 4, at 2000. No integer fits between 1500 and 1501, so 4 moves
    // on to 2501 and 2 lands at 2000 again, now ahead of 4.
    EXPECT_TRUE(t.Group.PlaceGUIDBeforeAfterGUID(R(2), R(1), true));
    EXPECT_EQ(t.Order(), (TOrder{{3, 500}, {1, 1500}, {2, 2000}, {4, 2501}}));

    // An unknown target changes nothing.
    const qint64 stamp = t.Stamp;
    EXPECT_FALSE(t.Group.PlaceGUIDBeforeAfterGUID(R(8), R(9), true));
    EXPECT_EQ(t.Group.Count(), 4);
    EXPECT_EQ(t.Stamp, stamp);
}

TEST(ManualSortIndex, PositionsAtTheTopOfTheRangeMakeRoomInsteadOfOverflowing)
{
    constexpr qint32 Max = std::numeric_limits<qint32>::max();
    // Expected results are given as GUID numbers in position order. The exact positions are left
    // open; the loop checks only their order and sign.
    struct Case
    {
        const char *Name;
        std::function<void(TGroupManualSortIndex &)> Place;
        std::vector<quint32> Order;
    };
    const Case cases[] = {
        {"added at the end", [](TGroupManualSortIndex &g) { g.FindAddGUIDToTheEndPos(R(9)); }, {1, 2, 3, 9}},
        {"after the last", [](TGroupManualSortIndex &g) { g.PlaceGUIDAfterIndex(R(9), 2); }, {1, 2, 3, 9}},
        {"after a full gap", [](TGroupManualSortIndex &g) { g.PlaceGUIDAfterIndex(R(9), 1); }, {1, 2, 9, 3}},
        {"after a GUID", [](TGroupManualSortIndex &g) { g.PlaceGUIDBeforeAfterGUID(R(9), R(2), true); },
         {1, 2, 9, 3}},
        {"before a GUID", [](TGroupManualSortIndex &g) { g.PlaceGUIDBeforeAfterGUID(R(9), R(3), false); },
         {1, 2, 9, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TStampedGroup s;
        s.Group.UpdateAddGUIDWithIndex(R(1, 700));
        // Records 2 and 3 take the two highest values, so no integer lies between them, and
        // neither the usual step of 500 nor a shift by 1000 fits into 32 bits.
        s.Group.UpdateAddGUIDWithIndex(R(2, Max - 1));
        s.Group.UpdateAddGUIDWithIndex(R(3, Max));
        c.Place(s.Group);
        const TOrder order = s.Order();
        std::vector<quint32> guids;
        for (size_t i = 0; i < order.size(); ++i) {
            guids.push_back(order[i].first);
            if (i > 0) {
                // The strict comparison also catches two records sharing a position. Together with
                // the check that the first is above 0, it proves that no position has wrapped to a
                // negative value.
                EXPECT_LT(order[i - 1].second, order[i].second);
            }
        }
        EXPECT_EQ(guids, c.Order);
        EXPECT_GT(order.front().second, 0);
        // The three setup calls used stamps 1 to 3, so a higher stamp on record 1 shows that even
        // the record far from the crowded end was placed anew.
        EXPECT_GT(s.StampOf(1), 3); // every record got a new place, so the device hears of it
    }
}

TEST(ManualSortIndex, UpdateRemoveAndMoveBetweenGroups)
{
    TStampedGroup s;
    s.Group.UpdateAddGUIDWithIndex(R(1, 100));
    s.Group.UpdateAddGUIDWithIndex(R(2, 50));
    const qint64 stamp = s.Stamp;
    s.Group.UpdateAddGUIDWithIndex(R(1, 100)); // unchanged: no stamp
    EXPECT_EQ(s.Stamp, stamp);
    s.Group.UpdateAddGUIDWithIndex(R(1, 10));
    EXPECT_EQ(s.Order(), (TOrder{{1, 10}, {2, 50}}));
    EXPECT_EQ(s.StampOf(1), stamp + 1);

    TStampedGroup other;
    other.Group.UpdateAddGUIDWithIndex(R(2, 7)); // the same task already ordered there
    other.Group.UpdateAddGUIDWithIndex(R(3, 9));
    // The moved record brings its position 50 along and replaces the entry at 7 that the receiving
    // group held for the same GUID, so that group still counts two records, not three.
    other.Group.MoveItemIndexFromOtherList(s.Group, 1); // task 2 at 50
    EXPECT_EQ(s.Order(), (TOrder{{1, 10}}));
    EXPECT_EQ(s.Group.Count(), 1);
    EXPECT_EQ(other.Order(), (TOrder{{3, 9}, {2, 50}}));
    EXPECT_EQ(other.Group.Count(), 2);

    // The index refers to the owning list. In position order, index 0 would be task 3 instead.
    other.Group.RemoveItemIndex(0); // GUID order: task 2 first
    EXPECT_EQ(other.Order(), (TOrder{{3, 9}}));
    EXPECT_EQ(other.Group.Count(), 1);
}

TEST(ManualSortIndex, ViewIndexStreamRoundTrip)
{
    // The lambda holds the counter by reference, and the copy made further down uses it too, so
    // the counter has to outlive both.
    qint64 counter = 40;
    TToDoManualSortIndex index;
    index.SetOnRequestModificationStamp([&counter] { return ++counter; });
    EXPECT_EQ(index.GetGroupManualSortIndexByName(QStringLiteral("Work"), false), nullptr);
    // Groups are handed out as raw pointers. This one is used again after a second group is
    // created, so adding a group must not move those already held.
    TGroupManualSortIndex *work = index.GetGroupManualSortIndexByName(QStringLiteral("Work"), true);
    TGroupManualSortIndex *plain = index.GetGroupManualSortIndexByName(QString(), true);
    EXPECT_EQ(index.GetGroupManualSortIndexByName(QStringLiteral("WORK"), false), work);
    work->FindAddGUIDToTheEndPos(R(2));
    work->FindAddGUIDToTheEndPos(R(1));
    plain->UpdateAddGUIDWithIndex(R(5, -20));
    index.SetLastCompactTime(1234.5);

    QBuffer b;
    b.open(QIODevice::ReadWrite);
    index.SaveToStream(b);
    // Double, count, then per group name, count and records in position order.
    EXPECT_EQ(b.size(), 8 + 4 + (4 + 4 + 28) + (4 + 4 + 4 + 2 * 28));
    b.seek(0);
    TToDoManualSortIndex back;
    back.LoadFromStream(b);
    EXPECT_TRUE(b.atEnd());
    EXPECT_EQ(back.LastCompactTime(), 1234.5);
    ASSERT_EQ(back.Count(), 2);
    TGroupManualSortIndex *w = back.GetGroupManualSortIndexByName(QStringLiteral("work"), false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->IndexByPos().Count(), 2);
    EXPECT_EQ(w->IndexByPos()[0]->GUID, G(2));
    // Stamps 41 and 42 were drawn before saving and must come back unchanged; loading may not draw
    // new ones.
    EXPECT_EQ(w->IndexByPos()[0]->ModificationStamp, 41);
    EXPECT_EQ(w->IndexByPos()[1]->Pos, 1000);
    EXPECT_EQ(w->IndexByPos()[1]->ModificationStamp, 42);
    EXPECT_EQ(back.GetGroupManualSortIndexByName(QString(), false)->IndexByPos()[0]->Pos, -20);

    TToDoManualSortIndex copy;
    copy.Assign(index);
    copy.GetGroupManualSortIndexByName(QStringLiteral("new"), true)->FindAddGUIDToTheEndPos(R(9));
    EXPECT_EQ(counter, 44); // the copy took the source's stamp source

    copy.ClearToCompactUnusedGroups();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.LastCompactTime(), zuvtest::FixedNow());
}

TEST(ManualSortIndex, ReadingAddsAndRefusesDamagedData)
{
    TToDoManualSortIndex index;
    index.GetGroupManualSortIndexByName(QStringLiteral("A"), true)->UpdateAddGUIDWithIndex(R(1, 5));
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    // The stream is written by hand in the order the reader expects: last compact time, group
    // count, then for each group its name, record count and records of GUID, position and stamp.
    WriteDouble(b, 0);
    WriteInt32(b, 2);
    for (const char *name : {"a", "B"}) { // "a" merges into the group "A" held already
        WriteStreamString(b, QString::fromLatin1(name));
        WriteInt32(b, 1);
        WriteGUID(b, G(1));
        WriteInt32(b, 70);
        WriteInt64(b, 3);
    }
    b.seek(0);
    index.LoadFromStream(b);
    ASSERT_EQ(index.Count(), 2);
    const TGroupManualSortIndex *a = index.GetGroupManualSortIndexByName(QStringLiteral("A"), false);
    // The record read for GUID 1 replaces the held one, so the position goes from 5 to 70 without
    // a second entry in either list.
    ASSERT_EQ(a->Count(), 1);
    EXPECT_EQ(a->IndexByPos().Count(), 1);
    EXPECT_EQ(a->IndexByPos()[0]->Pos, 70);

    // Both blocks end right after a count that promises more data: the first after the number of
    // groups, the second after the number of records in a single unnamed group. Loading must end
    // in a read error.
    for (const QByteArray &bad : {QByteArray(8, '\0') + QByteArray::fromHex("ffffff7f"),
                                  QByteArray(8, '\0') + QByteArray::fromHex("01000000" "00000000" "ffffff7f")}) {
        QBuffer d;
        // QBuffer ignores setData while it is open, so the bytes go in first.
        d.setData(bad);
        d.open(QIODevice::ReadOnly);
        TToDoManualSortIndex fresh;
        EXPECT_THROW(fresh.LoadFromStream(d), EReadError);
    }
}

TEST(ManualSortIndex, GroupsHeldAlreadyTakeANewStampSource)
{
    TToDoManualSortIndex index;
    TGroupManualSortIndex *group = index.GetGroupManualSortIndexByName(QStringLiteral("g"), true);
    // The group exists before the source is set, so the container has to hand the source on to it;
    // without one, the record would get stamp 1.
    index.SetOnRequestModificationStamp([] { return qint64(77); });
    group->FindAddGUIDToTheEndPos(R(1));
    EXPECT_EQ(group->IndexByPos()[0]->ModificationStamp, 77);
}
