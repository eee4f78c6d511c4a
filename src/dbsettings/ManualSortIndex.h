#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "foundation/ListSort.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The order a user gave a view's tasks by dragging, per group of the view. Positions are
// sparse integers so that a task can usually be put between two others without touching the
// rest; every placement records the database's modification stamp for the device exchange.

struct recGUIDPos
{
    TGUID GUID;
    qint32 Pos = 0;
    qint64 ModificationStamp = 0;
};

using TOnRequestModificationStampFun = std::function<qint64()>;

// The records of one group sorted by position, equal positions by GUID; owns nothing.
class TGroupManualSortIndexByPos : public TListSorted<recGUIDPos *>
{
public:
    TGroupManualSortIndexByPos() { SetDuplicates(dupAccept); }

protected:
    int Compare(recGUIDPos *const &aItem1, recGUIDPos *const &aItem2) const override;
};

// The records of one group, owned and sorted by GUID, with the same records by position.
class TGroupManualSortIndex : public TListSorted<recGUIDPos *>
{
public:
    TGroupManualSortIndex() = default;
    ~TGroupManualSortIndex() override;
    TGroupManualSortIndex(const TGroupManualSortIndex &) = delete;
    TGroupManualSortIndex &operator=(const TGroupManualSortIndex &) = delete;

    void Clear() override;

    const TGroupManualSortIndexByPos &IndexByPos() const { return FIndexByPos; }
    void SetOnRequestModificationStamp(TOnRequestModificationStampFun aFun) { FOnRequestModificationStamp = std::move(aFun); }

    // When the GUID is present: its Pos is copied into aSearchRec, n is its IndexByPos index.
    bool FindPositionIndexByGUID(recGUIDPos &aSearchRec, int &n) const;
    // The GUID's IndexByPos index; a new GUID is first added after the last position.
    int FindAddGUIDToTheEndPos(const recGUIDPos &aPSearchRec);
    // Gives the GUID the Pos of aPSearchRec (adding it when absent); a change gets a fresh stamp.
    void UpdateAddGUIDWithIndex(const recGUIDPos &aPSearchRec);
    // Puts the GUID right after IndexByPos[aPlaceAfterThisIndex]; returns its new IndexByPos index.
    int PlaceGUIDAfterIndex(const recGUIDPos &aPSearchRec, int aPlaceAfterThisIndex);
    // Puts one GUID right before or after another; false (nothing changed) when the target is absent.
    bool PlaceGUIDBeforeAfterGUID(const recGUIDPos &aPSearchRecToPlace, const recGUIDPos &aPSearchRecTarget,
                                  bool aAfter);
    // Removes the record at index i of the GUID order.
    void RemoveItemIndex(int i);
    // Moves IndexByPos[aPositionIndex] of aSrc, unchanged, into this group.
    void MoveItemIndexFromOtherList(TGroupManualSortIndex &aSrc, int aPositionIndex);

    // Adds a record as it stands (reading); a GUID already present takes its position and stamp.
    void AddRecord(const recGUIDPos &aRec);

protected:
    int Compare(recGUIDPos *const &aItem1, recGUIDPos *const &aItem2) const override;

private:
    // Changes go through the operations above, which keep both lists and the ownership right.
    using TListSorted<recGUIDPos *>::Add;
    using TListSorted<recGUIDPos *>::AddNoSort;
    using TListSorted<recGUIDPos *>::InsertTopNoSort;
    using TListSorted<recGUIDPos *>::Delete;
    using TListSorted<recGUIDPos *>::Extract;
    using TListSorted<recGUIDPos *>::Remove;
    using TListSorted<recGUIDPos *>::ItemRef;
    using TListSorted<recGUIDPos *>::Sort;
    using TListSorted<recGUIDPos *>::Assign;

    qint64 NewStamp() const;
    recGUIDPos *FindRecord(const TGUID &aGUID) const;
    int PosIndexOf(recGUIDPos *aRec) const;
    // Adds 1000 to every position from IndexByPos index aFrom on, each with a fresh stamp.
    void MovePositionsOn(int aFrom);
    // Gives every record a new position, in the same order, when the last one leaves no room
    // for the steps above it.
    void EnsureHeadroom();
    qint32 NewPosAfterIndex(int a);
    qint32 NewPosBeforeAfterIndex(int t, bool aAfter);
    // Gives aGUID the position aPos and a fresh stamp, adding or re-placing its record.
    int SetPlacement(const TGUID &aGUID, qint32 aPos);
    void Insert(recGUIDPos *aRec);

    TGroupManualSortIndexByPos FIndexByPos;
    TOnRequestModificationStampFun FOnRequestModificationStamp;
};

// Group name (case-insensitive) to that group's order.
class TToDoManualSortIndex
{
public:
    TToDoManualSortIndex() = default;
    TToDoManualSortIndex(const TToDoManualSortIndex &) = delete;
    TToDoManualSortIndex &operator=(const TToDoManualSortIndex &) = delete;

    void Clear();
    int Count() const { return static_cast<int>(FGroups.size()); }
    const QString &GroupName(int aIndex) const { return FGroups.at(static_cast<size_t>(aIndex)).first; }
    TGroupManualSortIndex *Group(int aIndex) const { return FGroups.at(static_cast<size_t>(aIndex)).second.get(); }

    TGroupManualSortIndex *GetGroupManualSortIndexByName(const QString &aGroupName, bool aCreateIfNotExists);
    // Clear, then LastCompactTime := now.
    void ClearToCompactUnusedGroups();
    void Assign(const TToDoManualSortIndex &aSrc);

    void SaveToStream(QIODevice &aStream) const;
    // Adds to what is held (no clearing first); a damaged record raises and leaves the groups
    // read so far.
    void LoadFromStream(QIODevice &aStream);

    TDateTime LastCompactTime() const { return FLastCompactTime; }
    void SetLastCompactTime(TDateTime aValue) { FLastCompactTime = aValue; }
    // Also handed to the groups held already, so that none keeps stamping from a stale source.
    void SetOnRequestModificationStamp(TOnRequestModificationStampFun aFun);

private:
    bool FindGroup(const QString &aName, int &aIndex) const;

    std::vector<std::pair<QString, std::unique_ptr<TGroupManualSortIndex>>> FGroups;
    TDateTime FLastCompactTime = 0;
    TOnRequestModificationStampFun FOnRequestModificationStamp;
};
