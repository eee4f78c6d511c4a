/*
 * Keeps an order of tasks per named group and hands out the integer positions that express it. A
 * group holds its records in two lists, sorted by GUID and by position, which point to the same
 * objects, so a position may change only while its record is out of the position list or when the
 * change keeps the order. A relative placement first secures room at the top of the range, then
 * takes a number between two neighbours or pushes the tail up, and ends in SetPlacement, which
 * stamps the record. Reading goes through AddRecord instead.
 */
#include "dbsettings/ManualSortIndex.h"

#include "foundation/StreamCopy.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"


#include <algorithm>
#include <limits>

namespace {
constexpr qint32 PosStep = 500;
// Larger than PosStep, so that a newcomer at anchor + 500 stays below a tail that began at or
// above the anchor and moved up by 1000.
constexpr qint32 PosMoveOn = 1000;
// The last position from which a new one after it and a move-on both still fit in Int32.
constexpr qint32 MaxPosWithHeadroom = std::numeric_limits<qint32>::max() - PosStep - PosMoveOn;
constexpr qint64 RecordSize = 16 + 4 + 8;
// A group takes at least a name length and a record count, so a stream claiming 3 groups must
// still hold 24 bytes.
constexpr qint64 MinGroupSize = 4 + 4;

// Added in 64 bits because two large positions would overflow Int32. When HasGap is true the
// result lies strictly between the two: 500 and 1000 give 750, 500 and 502 give 501.
qint32 Midpoint(qint32 aLower, qint32 aUpper)
{
    return static_cast<qint32>((static_cast<qint64>(aLower) + aUpper) / 2);
}

bool HasGap(qint32 aLower, qint32 aUpper)
{
    return static_cast<qint64>(aUpper) - aLower > 1;
}
} // namespace

// Equal positions can come from a file or from UpdateAddGUIDWithIndex. The GUID then decides, so
// the order does not depend on which record was added first.
int TGroupManualSortIndexByPos::Compare(recGUIDPos *const &aItem1, recGUIDPos *const &aItem2) const
{
    if (aItem1->Pos != aItem2->Pos)
        return aItem1->Pos < aItem2->Pos ? -1 : 1;
    return CompareGUIDs(aItem1->GUID, aItem2->GUID);
}

// ---- TGroupManualSortIndex ------------------------------------------------------------------

TGroupManualSortIndex::~TGroupManualSortIndex()
{
    Clear();
}

int TGroupManualSortIndex::Compare(recGUIDPos *const &aItem1, recGUIDPos *const &aItem2) const
{
    return CompareGUIDs(aItem1->GUID, aItem2->GUID);
}

// The position list is emptied first so that it holds no pointers to freed records. The base Clear
// is named in full because a plain call would come back to this override.
void TGroupManualSortIndex::Clear()
{
    FIndexByPos.Clear();
    for (recGUIDPos *rec : Values())
        delete rec;
    TListSorted<recGUIDPos *>::Clear();
}

qint64 TGroupManualSortIndex::NewStamp() const
{
    return FOnRequestModificationStamp ? FOnRequestModificationStamp() : 1;
}

recGUIDPos *TGroupManualSortIndex::FindRecord(const TGUID &aGUID) const
{
    recGUIDPos key;
    key.GUID = aGUID;
    recGUIDPos *keyPtr = &key;
    int index = 0;
    return FindObject(keyPtr, index) ? (*this)[index] : nullptr;
}

// The quick search works only while aRec still has the Pos it was sorted by. Identity of the
// pointer is what counts, so when the search does not land on this very record, a linear scan
// looks for it before the lists are declared inconsistent.
int TGroupManualSortIndex::PosIndexOf(recGUIDPos *aRec) const
{
    int index = 0;
    if (FIndexByPos.FindObject(aRec, index) && FIndexByPos[index] == aRec)
        return index;
    for (int i = 0; i < FIndexByPos.Count(); ++i)
        if (FIndexByPos[i] == aRec)
            return i;
    throw TZUVInternalError(QStringLiteral("Internal error: manual sort record missing from its position index"));
}

bool TGroupManualSortIndex::FindPositionIndexByGUID(recGUIDPos &aSearchRec, int &n) const
{
    recGUIDPos *rec = FindRecord(aSearchRec.GUID);
    if (!rec)
        return false;
    aSearchRec.Pos = rec->Pos;
    n = PosIndexOf(rec);
    return true;
}

void TGroupManualSortIndex::Insert(recGUIDPos *aRec)
{
    TListSorted<recGUIDPos *>::Add(aRec);
    FIndexByPos.Add(aRec);
}

int TGroupManualSortIndex::SetPlacement(const TGUID &aGUID, qint32 aPos)
{
    recGUIDPos *rec = FindRecord(aGUID);
    if (rec) {
        // The record leaves the list before Pos changes, because Pos is its sort key: changed in
        // place, it could sit where a binary search no longer finds it.
        FIndexByPos.Delete(PosIndexOf(rec));
        rec->Pos = aPos;
        rec->ModificationStamp = NewStamp();
        return FIndexByPos.Add(rec);
    }
    auto created = std::make_unique<recGUIDPos>();
    created->GUID = aGUID;
    created->Pos = aPos;
    created->ModificationStamp = NewStamp();
    rec = created.release();
    TListSorted<recGUIDPos *>::Add(rec);
    return FIndexByPos.Add(rec);
}

// EnsureHeadroom must have run before, or the addition could overflow Int32.
void TGroupManualSortIndex::MovePositionsOn(int aFrom)
{
    // The same amount for every record of a tail keeps the position order intact.
    for (int i = aFrom; i < FIndexByPos.Count(); ++i) {
        recGUIDPos *rec = FIndexByPos[i];
        rec->Pos += PosMoveOn;
        rec->ModificationStamp = NewStamp();
    }
}

// Must run before a caller reads a neighbour's Pos, as it may renumber the whole group. Up to a
// last position of 2147482147 nothing happens; above it, three records become 500, 1000 and 1500
// whatever they held. The step drops under 500 only for a group of millions. No sorting is needed
// afterwards, since the numbers rise with the index.
void TGroupManualSortIndex::EnsureHeadroom()
{
    const int n = FIndexByPos.Count();
    if (n == 0 || FIndexByPos[n - 1]->Pos <= MaxPosWithHeadroom)
        return;
    // Positions received from a device or read from a file may lie anywhere in the range.
    const qint64 step = std::clamp<qint64>(MaxPosWithHeadroom / (qint64(n) + 1), 1, PosStep);
    for (int i = 0; i < n; ++i) {
        recGUIDPos *rec = FIndexByPos[i];
        rec->Pos = static_cast<qint32>((i + 1) * step);
        rec->ModificationStamp = NewStamp();
    }
}

int TGroupManualSortIndex::FindAddGUIDToTheEndPos(const recGUIDPos &aPSearchRec)
{
    if (recGUIDPos *rec = FindRecord(aPSearchRec.GUID))
        return PosIndexOf(rec);
    EnsureHeadroom();
    const int n = FIndexByPos.Count();
    const qint32 pos = n > 0 ? FIndexByPos[n - 1]->Pos + PosStep : PosStep;
    return SetPlacement(aPSearchRec.GUID, pos);
}

// An unchanged position returns early, so repeating an order creates no new stamps. The position
// is taken as given, even when another record has it.
void TGroupManualSortIndex::UpdateAddGUIDWithIndex(const recGUIDPos &aPSearchRec)
{
    recGUIDPos *rec = FindRecord(aPSearchRec.GUID);
    if (rec && rec->Pos == aPSearchRec.Pos)
        return;
    SetPlacement(aPSearchRec.GUID, aPSearchRec.Pos);
}

// Index a must exist. Between 500 and 1000 the answer is 750. Between 500 and 501 the tail moves,
// 501 becomes 1501 and the answer is 1000. The caller still has to place its own record there.
qint32 TGroupManualSortIndex::NewPosAfterIndex(int a)
{
    EnsureHeadroom();
    const qint32 anchor = FIndexByPos[a]->Pos;
    if (a + 1 >= FIndexByPos.Count())
        return anchor + PosStep;
    const qint32 next = FIndexByPos[a + 1]->Pos;
    if (HasGap(anchor, next))
        return Midpoint(anchor, next);
    MovePositionsOn(a + 1);
    return anchor + PosStep;
}

qint32 TGroupManualSortIndex::NewPosBeforeAfterIndex(int t, bool aAfter)
{
    qint32 lower = 0;
    qint32 upper = 0;
    int start = 0;
    EnsureHeadroom();
    if (aAfter) {
        if (t + 1 >= FIndexByPos.Count())
            return FIndexByPos[t]->Pos + PosStep;
        lower = FIndexByPos[t]->Pos;
        upper = FIndexByPos[t + 1]->Pos;
        start = t + 1;
    } else if (t == 0) {
        // A first record at 700 gives 200. At 500 the result would be 0, so the whole group moves
        // up by 1000 and the newcomer takes 500, ahead of the old first record at 1500.
        const qint64 before = static_cast<qint64>(FIndexByPos[0]->Pos) - PosStep;
        if (before > 0)
            return static_cast<qint32>(before);
        MovePositionsOn(0);
        return PosStep;
    } else {
        lower = FIndexByPos[t - 1]->Pos;
        upper = FIndexByPos[t]->Pos;
        start = t;
    }
    if (HasGap(lower, upper))
        return Midpoint(lower, upper);
    // In both directions start is the upper neighbour, so lower keeps its position and the
    // returned one falls below the moved tail.
    MovePositionsOn(start);
    return lower + PosStep;
}

int TGroupManualSortIndex::PlaceGUIDAfterIndex(const recGUIDPos &aPSearchRec, int aPlaceAfterThisIndex)
{
    const int n = FIndexByPos.Count();
    if (n == 0)
        return FindAddGUIDToTheEndPos(aPSearchRec);
    // Callers pass the index of an existing record; an index past the end means the last
    // one, and one before the start the place before the first.
    if (aPlaceAfterThisIndex < 0) {
        if (FIndexByPos[0]->GUID == aPSearchRec.GUID)
            return 0;
        return SetPlacement(aPSearchRec.GUID, NewPosBeforeAfterIndex(0, false));
    }
    const int a = std::min(aPlaceAfterThisIndex, n - 1);
    if (a + 1 < n && FIndexByPos[a + 1]->GUID == aPSearchRec.GUID)
        return a + 1;
    // The resulting index is not always a + 1: a record that came from before the anchor leaves a
    // hole there, so moving index 0 after index 2 ends at index 2.
    return SetPlacement(aPSearchRec.GUID, NewPosAfterIndex(a));
}

bool TGroupManualSortIndex::PlaceGUIDBeforeAfterGUID(const recGUIDPos &aPSearchRecToPlace,
                                                     const recGUIDPos &aPSearchRecTarget, bool aAfter)
{
    recGUIDPos *target = FindRecord(aPSearchRecTarget.GUID);
    if (!target)
        return false;
    const qint32 pos = NewPosBeforeAfterIndex(PosIndexOf(target), aAfter);
    SetPlacement(aPSearchRecToPlace.GUID, pos);
    return true;
}

void TGroupManualSortIndex::RemoveItemIndex(int i)
{
    recGUIDPos *rec = (*this)[i];
    // Runs backwards so that a deletion does not shift entries still to be visited. The record is
    // freed last because the comparison reads its GUID.
    for (int k = FIndexByPos.Count() - 1; k >= 0; --k)
        if (FIndexByPos[k] == rec || FIndexByPos[k]->GUID == rec->GUID)
            FIndexByPos.Delete(k);
    Delete(i);
    delete rec;
}

void TGroupManualSortIndex::MoveItemIndexFromOtherList(TGroupManualSortIndex &aSrc, int aPositionIndex)
{
    if (&aSrc == this)
        return;
    // Ownership travels with the pointer: leaving the two source lists frees nothing, and no group
    // holds the record until Insert.
    recGUIDPos *rec = aSrc.FIndexByPos.Extract(aPositionIndex);
    aSrc.Delete(aSrc.FindObject(rec));
    // One record per GUID: an entry this group already has for the task gives way.
    if (recGUIDPos *existing = FindRecord(rec->GUID))
        RemoveItemIndex(FindObject(existing));
    Insert(rec);
}

// Unlike SetPlacement this asks for no new stamp, so reading stored records does not mark them as
// changed. When the input repeats a GUID, its last record wins.
void TGroupManualSortIndex::AddRecord(const recGUIDPos &aRec)
{
    if (recGUIDPos *existing = FindRecord(aRec.GUID)) {
        FIndexByPos.Delete(PosIndexOf(existing));
        existing->Pos = aRec.Pos;
        existing->ModificationStamp = aRec.ModificationStamp;
        FIndexByPos.Add(existing);
        return;
    }
    auto created = std::make_unique<recGUIDPos>(aRec);
    Insert(created.release());
}

// ---- TToDoManualSortIndex -------------------------------------------------------------------

void TToDoManualSortIndex::Clear()
{
    FGroups.clear();
}

// Binary search; on false aIndex is the place where the name belongs. With Home and Work held, a
// search for Office passes Home, stops before Work and yields 1.
bool TToDoManualSortIndex::FindGroup(const QString &aName, int &aIndex) const
{
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = AnsiCompareText(FGroups[static_cast<size_t>(mid)].first, aName);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid - 1;
        else {
            aIndex = mid;
            return true;
        }
    }
    aIndex = lo;
    return false;
}

TGroupManualSortIndex *TToDoManualSortIndex::GetGroupManualSortIndexByName(const QString &aGroupName,
                                                                           bool aCreateIfNotExists)
{
    int index = 0;
    if (FindGroup(aGroupName, index))
        return Group(index);
    if (!aCreateIfNotExists)
        return nullptr;
    auto group = std::make_unique<TGroupManualSortIndex>();
    group->SetOnRequestModificationStamp(FOnRequestModificationStamp);
    TGroupManualSortIndex *result = group.get();
    // Inserting at the index of the failed search keeps the names sorted, which FindGroup relies
    // on. Groups already handed out stay valid, as only their owning pointers move within the
    // vector.
    FGroups.insert(FGroups.begin() + index, {aGroupName, std::move(group)});
    return result;
}

void TToDoManualSortIndex::ClearToCompactUnusedGroups()
{
    Clear();
    FLastCompactTime = Now();
}

void TToDoManualSortIndex::SetOnRequestModificationStamp(TOnRequestModificationStampFun aFun)
{
    FOnRequestModificationStamp = std::move(aFun);
    for (auto &entry : FGroups)
        entry.second->SetOnRequestModificationStamp(FOnRequestModificationStamp);
}

void TToDoManualSortIndex::Assign(const TToDoManualSortIndex &aSrc)
{
    if (&aSrc == this)
        return;
    // The copy's own strings are UTF-8, whatever an enclosing read of an older file has set:
    // the code page would turn characters outside it into "?".
    TStreamEncodingScope encoding(sseUTF8);
    CopyThroughStream([&](QIODevice &aStream) { aSrc.SaveToStream(aStream); },
                      [&](QIODevice &aStream) {
                          Clear();
                          // Groups made while reading take the source's callback, as the index
                          // itself does.
                          FOnRequestModificationStamp = aSrc.FOnRequestModificationStamp;
                          LoadFromStream(aStream);
                      });
}

void TToDoManualSortIndex::SaveToStream(QIODevice &aStream) const
{
    WriteDouble(aStream, FLastCompactTime);
    WriteInt32(aStream, Count());
    for (const auto &[name, group] : FGroups) {
        WriteStreamString(aStream, name);
        const TGroupManualSortIndexByPos &byPos = group->IndexByPos();
        WriteInt32(aStream, byPos.Count());
        for (const recGUIDPos *rec : byPos) {
            WriteGUID(aStream, rec->GUID);
            WriteInt32(aStream, rec->Pos);
            WriteInt64(aStream, rec->ModificationStamp);
        }
    }
}

// A negative count reads as none. The size checks come before the loops so that a damaged count is
// caught before reading starts; two records, for example, need 56 bytes.
void TToDoManualSortIndex::LoadFromStream(QIODevice &aStream)
{
    FLastCompactTime = ReadDouble(aStream);
    const qint32 groups = ReadInt32(aStream);
    if (groups > 0)
        CheckStreamRemaining(aStream, groups * MinGroupSize);
    for (qint32 g = 0; g < groups; ++g) {
        const QString name = ReadStreamString(aStream);
        const qint32 records = ReadInt32(aStream);
        if (records > 0)
            CheckStreamRemaining(aStream, records * RecordSize);
        // A name met twice (or already held) merges into one group rather than being lost.
        TGroupManualSortIndex *group = GetGroupManualSortIndexByName(name, true);
        for (qint32 r = 0; r < records; ++r) {
            recGUIDPos rec;
            rec.GUID = ReadGUID(aStream);
            rec.Pos = ReadInt32(aStream);
            rec.ModificationStamp = ReadInt64(aStream);
            group->AddRecord(rec);
        }
    }
}
