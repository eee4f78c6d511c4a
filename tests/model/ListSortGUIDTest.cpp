/*
 * Checks the sorted GUID containers: records of deleted items, the task node and place indexes,
 * counters, replacements and included GUIDs. They find entries by GUID, and mostly the first entry
 * given for a GUID stays when another follows. The node and place indexes hold pointers to objects
 * owned elsewhere, so those objects must outlive them. The task node index can also be searched
 * from several threads, with its CriticalSection held by whoever rebuilds it.
 */
#include "foundation/Exceptions.h"
#include "model/ListSortGUID.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <memory>
#include <vector>

namespace {

// Builds GUIDs that differ in the first field and the last byte alone, so a test controls which
// word of the comparison decides.
TGUID G(uint32_t aD1, uint8_t aLast = 0)
{
    TGUID g;
    g.D1 = aD1;
    g.D2 = 0x1234;
    g.D4[7] = aLast;
    return g;
}

} // namespace

TEST(ListSortGUID, OrderComparesTheFirstFieldAsSigned)
{
    TListDeletedItemsGUID list;
    list.Add({G(0x00000001), 1, 0});
    list.Add({G(0x80000000), 2, 0});
    list.Add({G(0x00000001, 9), 3, 0}); // differs only in the last word
    list.Add({G(0x00000001), 4, 0});    // duplicate GUID: ignored, the first record stays
    ASSERT_EQ(list.Count(), 3);
    // Read as signed, 0x80000000 is negative and sorts before 1.
    EXPECT_EQ(list[0].GUID, G(0x80000000));
    EXPECT_EQ(list[1].ModificationStamp, 1);
    EXPECT_EQ(list[2].ModificationStamp, 3);
    int pos = 0;
    ASSERT_NE(list.FindItem(G(0x00000001, 9), pos), nullptr);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(list.FindItem(G(0x00000002), pos), nullptr);
    // A failed search sets the position to -1 and does not leave the 2 of the search before.
    EXPECT_EQ(pos, -1);
}

TEST(ListSortGUID, TaskNodeIndex)
{
    TTaskNode a(nullptr), b(nullptr), c(nullptr);
    TListTaskNodesGUID index;
    index.Refill({&c, &a, &b, &a});
    // Node a was given twice but is indexed once.
    EXPECT_EQ(index.Count(), 3);
    int pos = 7;
    EXPECT_EQ(index.FindTaskNode(b.GUID(), pos), &b);
    EXPECT_GE(pos, 0);
    EXPECT_EQ(index.FindTaskNode(G(0x42), pos), nullptr);
    EXPECT_EQ(pos, -1);
    for (int i = 1; i < index.Count(); ++i)
        EXPECT_LT(CompareGUIDs(index[i - 1]->GUID(), index[i]->GUID()), 0);

    // A node whose GUID changed after it was indexed is still taken out by address.
    b.SetGUID(G(0x99));
    EXPECT_TRUE(index.RemoveTaskNode(&b));
    EXPECT_FALSE(index.RemoveTaskNode(&b));
    EXPECT_EQ(index.Count(), 2);
    index.Delete(0);
    index.Clear();
    EXPECT_TRUE(index.IsEmpty());
}

// A rebuild holds the index's lock from clearing to the last node, as the database's does:
// searches on other threads meanwhile find every node, never a half-filled index.
TEST(ListSortGUID, TaskNodeIndexSearchesNeverSeeARebuildHalfDone)
{
    std::vector<std::unique_ptr<TTaskNode>> nodes;
    std::vector<TTaskNode *> all;
    for (uint32_t i = 0; i < 64; ++i) {
        nodes.push_back(std::make_unique<TTaskNode>(nullptr));
        // Multiplying by an odd number wraps modulo 2^32 without collisions, so the 64 first
        // fields are distinct and not in ascending order.
        nodes.back()->SetGUID(G(i * 2654435761u));
        all.push_back(nodes.back().get());
    }
    TListTaskNodesGUID index;
    index.Refill(all);

    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    const auto search = [&](size_t aFirst) {
        // 7 shares no factor with 64, so each reader passes through all the nodes before it
        // repeats one.
        for (size_t i = aFirst; !done; i = (i + 7) % all.size())
            if (index.FindTaskNode(all[i]->GUID()) != all[i])
                ++misses;
    };
    std::thread reader1(search, 0);
    std::thread reader2(search, 3);
    for (int round = 0; round < 300; ++round) {
        // Taken anew in each round, so the readers get their turn between rebuilds. Releasing it
        // between Clear and Refill would let a search meet an empty index and count a miss.
        std::lock_guard lock(index.CriticalSection());
        index.Clear();
        index.Refill(all);
    }
    // Must come before the joins, as the readers loop until they see it.
    done = true;
    reader1.join();
    reader2.join();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(index.Count(), static_cast<int>(all.size()));
}

TEST(ListSortGUID, TaskNodeIndexOrdersEveryWordAsSigned)
{
    // The sign of each of the four words decides before its other bits.
    std::vector<std::unique_ptr<TTaskNode>> nodes;
    for (uint32_t d1 : {0x00000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        for (uint16_t d3 : {0x0000, 0x7FFF, 0x8000, 0xFFFF})
            for (uint8_t high2 : {0x00, 0x80})
                for (uint8_t high3 : {0x01, 0xFF}) {
                    // D1 is the first word, D3 the upper half of the second, and D4[3] and D4[7]
                    // are the top bytes of the third and fourth, so each of these carries the sign
                    // of its word. The loops give 4 * 4 * 2 * 2 = 64 nodes.
                    TGUID g;
                    g.D1 = d1;
                    g.D3 = d3;
                    g.D4[3] = high2;
                    g.D4[7] = high3;
                    nodes.push_back(std::make_unique<TTaskNode>(nullptr));
                    nodes.back()->SetGUID(g);
                }
    const int count = static_cast<int>(nodes.size());
    TTaskNode twin(nullptr);
    // A second node with an equal GUID. Its place in the input, behind or before nodes[5], decides
    // which of the two is indexed.
    twin.SetGUID(nodes[5]->GUID());

    std::vector<TTaskNode *> scrambled;
    for (int i = 0; i < count; ++i)
        scrambled.push_back(nodes[static_cast<size_t>(i * 37 % count)].get());
    // Added last, so nodes[5] is the one that stays and the count remains 64.
    scrambled.push_back(&twin);
    TListTaskNodesGUID index;
    index.Refill(scrambled);
    ASSERT_EQ(index.Count(), count);
    for (int i = 1; i < count; ++i)
        EXPECT_LT(CompareGUIDs(index[i - 1]->GUID(), index[i]->GUID()), 0) << i;
    for (const auto &node : nodes)
        EXPECT_EQ(index.FindTaskNode(node->GUID()), node.get());

    // Input in order already; of equal GUIDs the first given stays.
    std::vector<TTaskNode *> ordered(index.Values().begin(), index.Values().end());
    const auto at = std::find(ordered.begin(), ordered.end(), nodes[5].get());
    ordered.insert(at, &twin);
    index.Refill(ordered);
    EXPECT_EQ(index.Count(), count);
    // The twin now stands directly before nodes[5] and wins, even though the rest of the input is
    // already sorted.
    EXPECT_EQ(index.FindTaskNode(twin.GUID()), &twin);
}

TEST(ListSortGUID, PlacesByGUID)
{
    TTaskPlacesList places(nullptr);
    TTaskPlace *a = places.AddNewItem(QStringLiteral("a"));
    TTaskPlace *b = places.AddNewItem(QStringLiteral("b"));
    TListTaskPlacesGUID index;
    // Takes the places from the list, which remains their owner; the searches return the same
    // addresses.
    index.Rebuild(places);
    EXPECT_EQ(index.FindTaskPlace(a->GUID()), a);
    EXPECT_EQ(index.FindTaskPlace(b->GUID()), b);
    int pos = 0;
    EXPECT_EQ(index.FindTaskPlace(G(5), pos), nullptr);
    EXPECT_EQ(pos, -1);
}

TEST(ListSortGUID, CountersAndPositions)
{
    TListGUIDsWithCounter counters;
    counters.AddUpdateGUIDCounter(G(1));
    counters.AddUpdateGUIDCounter(G(1));
    counters.AddUpdateGUIDCounter(G(2));
    ASSERT_EQ(counters.Count(), 2);
    // FindAsIndex returns the stored counter, not a position in the list: G(1) was added twice.
    EXPECT_EQ(counters.FindAsIndex(G(1)), 2);
    EXPECT_EQ(counters.FindAsIndex(G(2)), 1);

    TListGUIDsWithCounter positions;
    positions.AddGUIDIndex(G(3), 5);
    positions.AddGUIDIndex(G(3), 9);
    // AddGUIDIndex keeps the first value, unlike AddUpdateGUIDCounter, which counts repeats.
    EXPECT_EQ(positions.FindAsIndex(G(3)), 5);
    EXPECT_EQ(positions.FindAsIndex(G(4)), -1);
    // Replaces the entry at position 0; the GUID is the same, so the sort order holds.
    positions.PutItem(0, {G(3), 6});
    EXPECT_EQ(positions.GetItem(0).Counter, 6);
    positions.Clear();
    EXPECT_EQ(positions.FindAsIndex(G(3)), -1);
}

TEST(ListSortGUID, ReplacementsKeepTheFirstMapping)
{
    TGUIDReplacementItemList list;
    list.AddReplacementGUID(G(1), G(10));
    list.AddReplacementGUID(G(1), G(11));
    TGUID to = G(77);
    EXPECT_FALSE(list.FindReplacement(G(2), &to));
    // A failed search leaves the caller's variable as it was, so it can hold a default beforehand.
    EXPECT_EQ(to, G(77));
    EXPECT_TRUE(list.FindReplacement(G(1), &to));
    EXPECT_EQ(to, G(10));
}

TEST(ListSortGUID, IncludedGUIDs)
{
    TGUIDIncludeGUIDsList list;
    const QString braced = QStringLiteral("{0E4F1A2B-3C4D-5E6F-7081-92A3B4C5D6E7}");
    TGUIDIncludedGUIDs *item = list.FindCreateGUIDItem(braced);
    // Spaces, case and missing braces make no difference: the text is turned into a GUID before
    // the search, so the same item comes back.
    EXPECT_EQ(list.FindCreateGUIDItem(QStringLiteral("  0e4f1a2b-3c4d-5e6f-7081-92a3b4c5d6e7 ")), item);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.FindCreateGUIDItem(QStringLiteral("not a guid")), EConvertError);
    // This search does not create an item, unlike FindCreateGUIDItem.
    EXPECT_EQ(list.FindGUIDItem(G(1)), nullptr);

    item->AddIncludedGUID(G(1));
    item->AddIncludedGUID(QStringLiteral("{X}"));
    item->AddIncludedGUID(G(1));
    // Included GUIDs are kept as text, so "{X}" is accepted although it is no GUID. The second
    // G(1) is dropped.
    EXPECT_EQ(item->IncludedGUIDs.Count(), 2);
    TGUIDIncludedGUIDs other(G(2));
    other.AddIncludedGUID(QStringLiteral("{X}"));
    EXPECT_FALSE(item->CompareIncludedGuids(other));
    other.AddIncludedGUID(GUIDToStr(G(1)));
    // The entries were added in another order and the two items have different GUIDs of their own;
    // only the included sets are compared.
    EXPECT_TRUE(item->CompareIncludedGuids(other));
    EXPECT_TRUE(other.CompareIncludedGuids(*item));
}
