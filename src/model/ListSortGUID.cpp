/*
 * Keeps pointers and records in vectors sorted by GUID and finds them again by binary search. The
 * Compare overrides order what the inherited Add inserts, while the searches pass FindByGUID a
 * lambda that picks the GUID, so both must use the same field and the same order. Changing the
 * GUID of a stored item in place breaks that order; RemoveTaskNode is written to cope with it.
 * TListTaskNodesGUID does its work under a recursive lock and can also be filled in one sort
 * through Refill. The other lists take no lock here, so sharing one between threads needs a lock
 * outside.
 */
#include "model/ListSortGUID.h"

#include "foundation/Services.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <algorithm>

using zuvguidlist::FindByGUID;

// ---- TListTaskNodesGUID ----------------------------------------------------------------

int TListTaskNodesGUID::Compare(TTaskNode *const &aItem1, TTaskNode *const &aItem2) const
{
    return CompareGUIDs(aItem1->GUID(), aItem2->GUID());
}

TTaskNode *TListTaskNodesGUID::FindTaskNode(const TGUID &aGUID, int &aPos) const
{
    // The lock ends with this call, so a caller that goes on to use aPos must hold the critical
    // section itself around both steps.
    std::lock_guard lock(FCriticalSection);
    int index = 0;
    if (FindByGUID(Values(), aGUID, [](const TTaskNode *n) -> const TGUID & { return n->GUID(); }, index))
    {
        aPos = index;
        return Values()[static_cast<size_t>(index)];
    }
    // FindByGUID leaves the insertion place in index on a miss; it is not passed on, so -1 is the
    // sole sign of absence.
    aPos = -1;
    return nullptr;
}

TTaskNode *TListTaskNodesGUID::FindTaskNode(const TGUID &aGUID) const
{
    int pos = 0;
    return FindTaskNode(aGUID, pos);
}

void TListTaskNodesGUID::Clear()
{
    std::lock_guard lock(FCriticalSection);
    // The qualified name reaches the base version; a plain Clear() would call this override again
    // without end.
    TListSorted<TTaskNode *>::Clear();
}

void TListTaskNodesGUID::Delete(int aIndex)
{
    std::lock_guard lock(FCriticalSection);
    TListSorted<TTaskNode *>::Delete(aIndex);
}

// Packs the four signed words of the GUID into two unsigned 64-bit numbers, so that KeyBelow
// orders nodes as CompareGUIDs does, with at most two comparisons. The key is a snapshot: it does
// not follow a later change of the node's GUID.
TGUIDKeyedTaskNode TGUIDKeyedTaskNode::Of(TTaskNode *aNode)
{
    // Each signed word with its sign bit flipped orders as an unsigned one.
    const std::array<int32_t, 4> words = GUIDOrderKey(aNode->GUID());
    // A word of -1 (0xFFFFFFFF) becomes 0x7FFFFFFF and 0 becomes 0x80000000, so -1 still sorts
    // below 0. The cast to quint64 comes before the shift by 32, which would be undefined on a
    // 32-bit value.
    const auto word = [&words](int aIndex) { return quint64(quint32(words[aIndex]) ^ 0x80000000u); };
    return {word(0) << 32 | word(1), word(2) << 32 | word(3), aNode};
}

void TListTaskNodesGUID::Refill(std::vector<TTaskNode *> aNodes)
{
    std::vector<TGUIDKeyedTaskNode> keyed;
    keyed.reserve(aNodes.size());
    for (TTaskNode *node : aNodes)
        keyed.push_back(TGUIDKeyedTaskNode::Of(node));
    // The moved vector of keyed nodes selects the other overload, which takes the lock; the keys
    // above are built before it is held.
    Refill(std::move(keyed));
}

void TListTaskNodesGUID::Refill(std::vector<TGUIDKeyedTaskNode> aNodes)
{
    // Held through the sort as well as the exchange, so searches in other threads wait and then
    // see the new content.
    std::lock_guard lock(FCriticalSection);
    // Sorted by the keys held beside the nodes, so that the comparisons do not reach into the
    // nodes themselves; of equal GUIDs the first in tree order stays. Nodes often come in
    // GUID order already (GUIDs handed out in sequence), which needs no sort at all.
    const auto below = [](const TGUIDKeyedTaskNode &a, const TGUIDKeyedTaskNode &b) { return a.KeyBelow(b); };
    // is_sorted also accepts neighbours with equal keys, so duplicates may remain on either path.
    // The sort has to be a stable one, or the first node in the given order might not be the one
    // kept.
    if (!std::is_sorted(aNodes.begin(), aNodes.end(), below))
        std::stable_sort(aNodes.begin(), aNodes.end(), below);
    std::vector<TTaskNode *> items;
    items.reserve(aNodes.size());
    // After sorting, equal keys are neighbours, so a node is kept only if its predecessor's key is
    // strictly below its own. Keys 3, 5, 5, 8 keep the first, second and fourth node.
    for (size_t i = 0; i < aNodes.size(); ++i)
        if (i == 0 || aNodes[i - 1].KeyBelow(aNodes[i]))
            items.push_back(aNodes[i].Node);
    // Writes past Add and its search for a place, which is right only because items is already
    // sorted and free of duplicates.
    RawItems() = std::move(items);
}

bool TListTaskNodesGUID::RemoveTaskNode(const TTaskNode *aTaskNode)
{
    std::lock_guard lock(FCriticalSection);
    int pos = 0;
    // Comparing with the pointer itself covers two cases: nothing found, and another node found
    // under the same GUID. The inner call takes the lock a second time, which the recursive mutex
    // allows.
    if (FindTaskNode(aTaskNode->GUID(), pos) != aTaskNode)
    {
        // A GUID changed since the node was added: look for the pointer itself.
        pos = -1;
        // A linear scan, because binary search cannot find a node that stands at the place of its
        // former GUID.
        for (int i = 0; i < Count(); ++i)
            if (Values()[static_cast<size_t>(i)] == aTaskNode)
            {
                pos = i;
                break;
            }
    }
    if (pos < 0)
        return false;
    TListSorted<TTaskNode *>::Delete(pos);
    return true;
}

// ---- TListTaskPlacesGUID -----------------------------------------------------------------

int TListTaskPlacesGUID::Compare(TTaskPlace *const &aItem1, TTaskPlace *const &aItem2) const
{
    return CompareGUIDs(aItem1->GUID(), aItem2->GUID());
}

TTaskPlace *TListTaskPlacesGUID::FindTaskPlace(const TGUID &aGUID, int &aPos) const
{
    int index = 0;
    if (FindByGUID(Values(), aGUID, [](const TTaskPlace *p) -> const TGUID & { return p->GUID(); }, index))
    {
        aPos = index;
        return Values()[static_cast<size_t>(index)];
    }
    aPos = -1;
    return nullptr;
}

TTaskPlace *TListTaskPlacesGUID::FindTaskPlace(const TGUID &aGUID) const
{
    int pos = 0;
    return FindTaskPlace(aGUID, pos);
}

void TListTaskPlacesGUID::Rebuild(const TTaskPlacesList &aPlacesList)
{
    // Entries already in the list stay, including those whose context is no longer in aPlacesList;
    // call Clear first for an exact copy.
    for (int i = 0; i < aPlacesList.Count(); ++i)
        Add(aPlacesList.GetTaskPlace(i));
}

// ---- TListDeletedItemsGUID ---------------------------------------------------------------

int TListDeletedItemsGUID::Compare(const recActiveSyncDeletedItem &aItem1, const recActiveSyncDeletedItem &aItem2) const
{
    return CompareGUIDs(aItem1.GUID, aItem2.GUID);
}

const recActiveSyncDeletedItem *TListDeletedItemsGUID::FindItem(const TGUID &aGUID, int &aPos) const
{
    int index = 0;
    if (FindByGUID(Values(), aGUID, [](const recActiveSyncDeletedItem &r) -> const TGUID & { return r.GUID; }, index))
    {
        aPos = index;
        // Points into the list's own storage, so an insertion or deletion can invalidate it.
        return &Values()[static_cast<size_t>(index)];
    }
    aPos = -1;
    return nullptr;
}

const recActiveSyncDeletedItem *TListDeletedItemsGUID::FindItem(const TGUID &aGUID) const
{
    int pos = 0;
    return FindItem(aGUID, pos);
}

// ---- TGUIDIncludedGUIDs / TGUIDIncludeGUIDsList ------------------------------------------

bool TGUIDIncludedGUIDs::CompareIncludedGuids(const TGUIDIncludedGUIDs &aIncludedGUIDs) const
{
    // Compares just the included texts; the GUID of the two objects plays no part in the result.
    return CompareStringListsNoOrder(IncludedGUIDs, aIncludedGUIDs.IncludedGUIDs);
}

int TGUIDIncludeGUIDsList::Compare(const TGUIDIncludedGUIDs &aItem1, const TGUIDIncludedGUIDs &aItem2) const
{
    return CompareGUIDs(aItem1.GUID, aItem2.GUID);
}

TGUIDIncludedGUIDs *TGUIDIncludeGUIDsList::FindGUIDItem(const TGUID &aGUID, int &aPos)
{
    int index = 0;
    if (FindByGUID(Values(), aGUID, [](const TGUIDIncludedGUIDs &r) -> const TGUID & { return r.GUID; }, index))
    {
        aPos = index;
        // The caller may change the item through this pointer, but must leave its GUID alone,
        // since the list is sorted by it.
        return &ItemRef(index);
    }
    aPos = -1;
    return nullptr;
}

TGUIDIncludedGUIDs *TGUIDIncludeGUIDsList::FindGUIDItem(const TGUID &aGUID)
{
    int pos = 0;
    return FindGUIDItem(aGUID, pos);
}

TGUIDIncludedGUIDs *TGUIDIncludeGUIDsList::FindCreateGUIDItem(const QString &aGUID)
{
    // Parsed before the list is touched, so malformed text raises without adding an item.
    const TGUID guid = StrToGUIDBraced(Trim(aGUID));
    if (TGUIDIncludedGUIDs *item = FindGUIDItem(guid))
        return item;
    // Add returns the position where the sorted insertion put the item, which need not be the end.
    return &ItemRef(Add(TGUIDIncludedGUIDs(guid)));
}

// ---- TListGUIDsWithCounter -----------------------------------------------------------------

int TListGUIDsWithCounter::Compare(const TGUIDCounterItem &aItem1, const TGUIDCounterItem &aItem2) const
{
    return CompareGUIDs(aItem1.GUID, aItem2.GUID);
}

static bool FindCounter(const TListGUIDsWithCounter &aList, const TGUID &aGUID, int &aIndex)
{
    return FindByGUID(aList.Values(), aGUID, [](const TGUIDCounterItem &r) -> const TGUID & { return r.GUID; }, aIndex);
}

// Three calls with one GUID leave its counter at 3. Only Counter changes on a repeat, so the item
// keeps its place. AddGUIDIndex stores positions in the same field, so mixing both uses in one
// list would alter the positions.
void TListGUIDsWithCounter::AddUpdateGUIDCounter(const TGUID &aGUID)
{
    int index = 0;
    if (FindCounter(*this, aGUID, index))
        ++ItemRef(index).Counter;
    else
        Add(TGUIDCounterItem{aGUID, 1});
}

void TListGUIDsWithCounter::AddGUIDIndex(const TGUID &aGUID, qint32 aIndex)
{
    int index = 0;
    // Recording 4 and then 9 for the same GUID leaves 4.
    if (!FindCounter(*this, aGUID, index))
        Add(TGUIDCounterItem{aGUID, aIndex});
}

const TGUIDCounterItem *TListGUIDsWithCounter::FindItem(const TGUID &aGUID) const
{
    int index = 0;
    return FindCounter(*this, aGUID, index) ? &(*this)[index] : nullptr;
}

qint32 TListGUIDsWithCounter::FindAsIndex(const TGUID &aGUID) const
{
    const TGUIDCounterItem *item = FindItem(aGUID);
    // A stored value of -1 could not be told from an absent GUID.
    return item != nullptr ? item->Counter : -1;
}

// ---- TGUIDReplacementItemList -----------------------------------------------------------

int TGUIDReplacementItemList::Compare(const TGUIDReplacementItem &aItem1, const TGUIDReplacementItem &aItem2) const
{
    // Only GUIDfrom counts, so several sources may map to the same GUIDto.
    return CompareGUIDs(aItem1.GUIDfrom, aItem2.GUIDfrom);
}

void TGUIDReplacementItemList::AddReplacementGUID(const TGUID &aGUIDfrom, const TGUID &aGUIDto)
{
    Add(TGUIDReplacementItem{aGUIDfrom, aGUIDto});
}

// Looks up one step only: with A to B and B to C stored, A gives B. Passing nullptr for apGUIDto
// turns the call into a plain test for a mapping.
bool TGUIDReplacementItemList::FindReplacement(const TGUID &aGUIDfrom, TGUID *apGUIDto) const
{
    int index = 0;
    if (!FindByGUID(Values(), aGUIDfrom, [](const TGUIDReplacementItem &r) -> const TGUID & { return r.GUIDfrom; },
                    index))
        return false;
    if (apGUIDto != nullptr)
        *apGUIDto = (*this)[index].GUIDto;
    return true;
}
