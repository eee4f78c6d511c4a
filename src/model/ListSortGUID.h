#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "foundation/ListSort.h"
#include "foundation/StrUtils.h"

#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

class TTaskNode;
class TTaskPlace;
class TTaskPlacesList;

// Sorted lists that map GUIDs to objects. All of them order by CompareGUIDs (the four 32-bit
// words compared as signed integers), ignore duplicates, and search by binary search.
// Lists of records hold them by value: a pointer returned by a search stays valid only until
// the list is next changed.

namespace zuvguidlist {
// Binary search of aItems (sorted by aKey) for aGUID: true and aIndex := the match, else
// false and aIndex := the insertion place.
template <typename TVector, typename TKey>
bool FindByGUID(const TVector &aItems, const TGUID &aGUID, TKey aKey, int &aIndex)
{
    int lo = 0;
    int hi = static_cast<int>(aItems.size()) - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareGUIDs(aKey(aItems[static_cast<size_t>(mid)]), aGUID);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid - 1;
        else
        {
            aIndex = mid;
            return true;
        }
    }
    aIndex = lo;
    return false;
}
} // namespace zuvguidlist

// ---- The database's GUID index of all task nodes -------------------------------------

// A node with its GUID's place in the index's order (CompareGUIDs) as two unsigned words,
// taken while the node is at hand.
struct TGUIDKeyedTaskNode
{
    quint64 High = 0;
    quint64 Low = 0;
    TTaskNode *Node = nullptr;

    static TGUIDKeyedTaskNode Of(TTaskNode *aNode);
    bool KeyBelow(const TGUIDKeyedTaskNode &aOther) const
    {
        return High != aOther.High ? High < aOther.High : Low < aOther.Low;
    }
};

// Shared between threads: every search, Clear and Delete takes the re-entrant lock, and the
// database's rebuild holds it from clearing to the last Add, so a search never sees a
// half-filled index.
class TListTaskNodesGUID : public TListSorted<TTaskNode *>
{
public:
    TListTaskNodesGUID() = default;

    // The node with that GUID or nullptr; aPos := its position or -1.
    TTaskNode *FindTaskNode(const TGUID &aGUID, int &aPos) const;
    TTaskNode *FindTaskNode(const TGUID &aGUID) const;

    void Clear() override;
    void Delete(int aIndex);
    // Replaces the content by aNodes (duplicate GUIDs: the first one stays), in one sort
    // rather than one insertion per node.
    void Refill(std::vector<TTaskNode *> aNodes);
    // The same for nodes keyed by the caller, in tree order.
    void Refill(std::vector<TGUIDKeyedTaskNode> aNodes);
    // Takes the node out of the index wherever it stands (also when its GUID changed after
    // it was added); false when it was not in it.
    bool RemoveTaskNode(const TTaskNode *aTaskNode);

    void EnterCriticalSection() const { FCriticalSection.lock(); }
    void LeaveCriticalSection() const { FCriticalSection.unlock(); }
    std::recursive_mutex &CriticalSection() const { return FCriticalSection; }

    // While not 0 the database does not rebuild the index.
    std::atomic<qint32> AllowRebuilding{0};

protected:
    int Compare(TTaskNode *const &aItem1, TTaskNode *const &aItem2) const override;

private:
    // A standard mutex, so that the thread sanitizer sees every taking of it.
    mutable std::recursive_mutex FCriticalSection;
};

// ---- Contexts by GUID -------------------------------------------------------------------

class TListTaskPlacesGUID : public TListSorted<TTaskPlace *>
{
public:
    TTaskPlace *FindTaskPlace(const TGUID &aGUID, int &aPos) const;
    TTaskPlace *FindTaskPlace(const TGUID &aGUID) const;
    // Adds every context of the list; the list is not emptied first.
    void Rebuild(const TTaskPlacesList &aPlacesList);

protected:
    int Compare(TTaskPlace *const &aItem1, TTaskPlace *const &aItem2) const override;
};

// ---- Deleted items kept for synchronisation ---------------------------------------------

// A deleted task, context or flag kept for device synchronisation.
struct recActiveSyncDeletedItem
{
    TGUID GUID;
    qint64 ModificationStamp = 0;
    TDateTime delDateTime = 0;
};

class TListDeletedItemsGUID : public TListSorted<recActiveSyncDeletedItem>
{
public:
    const recActiveSyncDeletedItem *FindItem(const TGUID &aGUID, int &aPos) const;
    const recActiveSyncDeletedItem *FindItem(const TGUID &aGUID) const;

protected:
    int Compare(const recActiveSyncDeletedItem &aItem1, const recActiveSyncDeletedItem &aItem2) const override;
};

// ---- GUIDs with included GUIDs ------------------------------------------------------------

class TGUIDIncludedGUIDs
{
public:
    TGUIDIncludedGUIDs() = default;
    explicit TGUIDIncludedGUIDs(const TGUID &aGUID) : GUID(aGUID) {}

    void AddIncludedGUID(const QString &aGUID) { IncludedGUIDs.Add(aGUID); }
    // Adds the braced upper-case text of the GUID.
    void AddIncludedGUID(const TGUID &aGUID) { IncludedGUIDs.Add(GUIDToStrAlways(aGUID)); }
    // Same count and every text of aIncludedGUIDs present here, in any order.
    bool CompareIncludedGuids(const TGUIDIncludedGUIDs &aIncludedGUIDs) const;

    TGUID GUID;
    TStringList IncludedGUIDs{true, TStringList::TDuplicates::Ignore, false};
};

class TGUIDIncludeGUIDsList : public TListSorted<TGUIDIncludedGUIDs>
{
public:
    TGUIDIncludedGUIDs *FindGUIDItem(const TGUID &aGUID, int &aPos);
    TGUIDIncludedGUIDs *FindGUIDItem(const TGUID &aGUID);
    TGUIDIncludedGUIDs *FindGUIDItem(const TGUIDIncludedGUIDs &aItem, int &aPos) { return FindGUIDItem(aItem.GUID, aPos); }
    TGUIDIncludedGUIDs *FindGUIDItem(const TGUIDIncludedGUIDs &aItem) { return FindGUIDItem(aItem.GUID); }
    // The item of the GUID text (trimmed, braces optional), created when missing. Malformed
    // text raises EConvertError.
    TGUIDIncludedGUIDs *FindCreateGUIDItem(const QString &aGUID);

protected:
    int Compare(const TGUIDIncludedGUIDs &aItem1, const TGUIDIncludedGUIDs &aItem2) const override;
};

// ---- GUIDs with counters or positions -----------------------------------------------------

struct TGUIDCounterItem
{
    TGUID GUID;
    qint32 Counter = 0;
};

class TListGUIDsWithCounter : public TListSorted<TGUIDCounterItem>
{
public:
    // Counter 1 for a new GUID, else the counter goes up by one.
    void AddUpdateGUIDCounter(const TGUID &aGUID);
    // Records aIndex for a new GUID; an existing one keeps its value.
    void AddGUIDIndex(const TGUID &aGUID, qint32 aIndex);
    // The counter of the GUID, or -1 when absent.
    qint32 FindAsIndex(const TGUID &aGUID) const;
    const TGUIDCounterItem *FindItem(const TGUID &aGUID) const;

    const TGUIDCounterItem &GetItem(int aIndex) const { return (*this)[aIndex]; }
    // The GUID of aValue must keep the list's order (callers replace counters).
    void PutItem(int aIndex, const TGUIDCounterItem &aValue) { ItemRef(aIndex) = aValue; }

protected:
    int Compare(const TGUIDCounterItem &aItem1, const TGUIDCounterItem &aItem2) const override;
};

// ---- GUID replacements ---------------------------------------------------------------------

struct TGUIDReplacementItem
{
    TGUID GUIDfrom;
    TGUID GUIDto;
};

class TGUIDReplacementItemList : public TListSorted<TGUIDReplacementItem>
{
public:
    // The first mapping of a GUID stays; later ones are not stored.
    void AddReplacementGUID(const TGUID &aGUIDfrom, const TGUID &aGUIDto);
    // True and *apGUIDto := the replacement when found; otherwise *apGUIDto is unchanged.
    bool FindReplacement(const TGUID &aGUIDfrom, TGUID *apGUIDto) const;

    const TGUIDReplacementItem &GetItem(int aIndex) const { return (*this)[aIndex]; }
    void PutItem(int aIndex, const TGUIDReplacementItem &aValue) { ItemRef(aIndex) = aValue; }

protected:
    int Compare(const TGUIDReplacementItem &aItem1, const TGUIDReplacementItem &aItem2) const override;
};
