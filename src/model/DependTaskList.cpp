/*
 * Keeps the tasks that another task waits for as owned items identified by GUID, and answers
 * lookup, comparison and persistence requests on them. A stream carries only GUIDs and Operation,
 * so items made by LoadFromStream or AssignCopy hold placeholder captions until InitializeList
 * looks their tasks up in an index. AddTask fills the same cached values at once from a task node.
 * Pointers returned by the lookups belong to the list and end with the item.
 */
#include "model/DependTaskList.h"

#include "foundation/StreamCopy.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "model/ListSortGUID.h"
#include "model/TaskNode.h"


TDependTaskItem *TDependTaskList::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw TZUVInternalError(QStringLiteral("Internal error: dependency list index out of range"));
    return FItems[static_cast<size_t>(aIndex)].get();
}

void TDependTaskList::PutItem(int aIndex, std::unique_ptr<TDependTaskItem> aValue)
{
    // Called only for its range check, which throws before the slot is touched; the assignment
    // then frees the old item. aValue must not be null, because the searches and SaveToStream
    // dereference the stored items.
    GetItem(aIndex);
    FItems[static_cast<size_t>(aIndex)] = std::move(aValue);
}

void TDependTaskList::Delete(int aIndex)
{
    GetItem(aIndex);
    FItems.erase(FItems.begin() + aIndex);
}

int TDependTaskList::AddGUID(const TGUID &aGUID)
{
    FItems.push_back(std::make_unique<TDependTaskItem>(aGUID));
    return Count() - 1;
}

int TDependTaskList::AddTask(const TTaskNode *aTaskNode)
{
    auto item = std::make_unique<TDependTaskItem>(aTaskNode->GUID());
    item->FCaption = aTaskNode->Caption();
    item->FCompleted = aTaskNode->IsCompleted();
    item->FCompletedDateTime = aTaskNode->CompletionDateTime();
    FItems.push_back(std::move(item));
    return Count() - 1;
}

TDependTaskItem *TDependTaskList::FindByGUID(const TGUID &aGUID) const
{
    for (const auto &item : FItems)
        if (item->GUID == aGUID)
            return item.get();
    return nullptr;
}

bool TDependTaskList::RemoveFreeItem(const TDependTaskItem *aDependItem)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == aDependItem)
        {
            FItems.erase(it);
            return true;
        }
    return false;
}

bool TDependTaskList::RemoveFreeItemByGUID(const TGUID &aGUID)
{
    // An unknown GUID gives nullptr, which matches no stored item, so the result is false. If a
    // GUID was added twice, only the first entry goes.
    return RemoveFreeItem(FindByGUID(aGUID));
}

void TDependTaskList::InitializeList(const TListTaskNodesGUID &aTaskNodesGUIDIndex)
{
    // Runs backwards so that an erase moves only items already handled: of four items, deleting
    // index 2 shifts just the old index 3.
    for (int i = Count() - 1; i >= 0; --i)
    {
        TDependTaskItem *item = FItems[static_cast<size_t>(i)].get();
        const TTaskNode *task = aTaskNodesGUIDIndex.FindTaskNode(item->GUID);
        if (task == nullptr)
        {
            FItems.erase(FItems.begin() + i);
            continue;
        }
        item->FCaption = task->Caption();
        item->FCompleted = task->IsCompleted();
        item->FCompletedDateTime = task->CompletionDateTime();
    }
}

bool TDependTaskList::IsEqualTo(const TDependTaskList &aDependLst) const
{
    if (Count() != aDependLst.Count())
        return false;
    // Positions are ignored, so the same GUIDs in another order still compare equal.
    for (const auto &item : aDependLst.FItems)
        if (FindByGUID(item->GUID) == nullptr)
            return false;
    return true;
}

void TDependTaskList::AssignCopy(const TDependTaskList &aCopyFrom)
{
    // Besides saving work, this keeps the cached captions, which the round trip through the stream
    // would reset.
    if (&aCopyFrom == this)
        return;
    CopyThroughStream([&](QIODevice &aStream) { aCopyFrom.SaveToStream(aStream, 50); },
                      [&](QIODevice &aStream) { LoadFromStream(aStream, 50); });
}

void TDependTaskList::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    Q_UNUSED(aStreamVersion);
    WriteInt32(aStream, Count());
    for (const auto &item : FItems)
        WriteGUID(aStream, item->GUID);
    WriteInt32(aStream, Operation);
}

void TDependTaskList::LoadFromStream(QIODevice &aStream, int aStreamVersion)
{
    Q_UNUSED(aStreamVersion);
    const qint32 count = ReadInt32(aStream);
    // Three items need 3 * 16 + 4 = 52 bytes: the GUIDs plus Operation. The product is computed in
    // 64 bits because a large count would overflow Int32. A zero or negative count skips both
    // check and loop and yields an empty list, but Operation is still read.
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * 16 + 4);
    // Everything is read into locals first; the members change only after the last read, so an
    // exception on the way leaves them untouched.
    std::vector<std::unique_ptr<TDependTaskItem>> items;
    for (qint32 i = 0; i < count; ++i)
        items.push_back(std::make_unique<TDependTaskItem>(ReadGUID(aStream)));
    const qint32 operation = ReadInt32(aStream);
    FItems = std::move(items);
    Operation = operation;
}
