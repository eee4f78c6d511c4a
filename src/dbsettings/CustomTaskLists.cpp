/*
 * Keeps trees of groups and task references and stores them in a binary stream. The manager owns
 * the lists, a list owns its root group, and nodes hold their children as raw pointers that the
 * list's DestroyItemsOnClear flag frees or leaves alone. Loading restores task GUIDs without the
 * tasks, so ReInitializeTaskRefs has to run afterwards to attach them. Before a task is freed, the
 * detach calls must clear the pointers to it, because captions are read through them. Save and
 * load walk the tree in the same order, parent before children, and must change together.
 */
#include "dbsettings/CustomTaskLists.h"

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"
#include "foundation/XmlLayer.h"
#include "model/ListSortGUID.h"
#include "model/TaskDatabaseServices.h"
#include "model/TaskNode.h"

#include <algorithm>
#include <functional>

namespace {
constexpr quint8 KKindGroup = 0;
constexpr quint8 KKindTask = 1;
// The smallest node on disk: kind byte, empty group name, expanded byte, sub-item count.
constexpr qint64 KMinNodeSize = 10;

// Frees aNode after taking it out of its parent.
void RemoveAndFree(TCustomTaskListObject *aNode)
{
    // The destructor does not tell the parent, so a node deleted while still listed would leave
    // the parent a dangling pointer.
    aNode->RemoveMyselfFromParent();
    delete aNode;
}

// Bounds the recursion of the walks that call it. The root is depth 0, and depth kMaxXMLDepth
// itself still passes.
void CheckDepth(int aDepth)
{
    if (aDepth > kMaxXMLDepth)
        throw EReadError(QStringLiteral("Custom list items are nested too deeply (more than %1 levels).")
                             .arg(kMaxXMLDepth));
}
} // namespace

// ---- TCustomTaskItems ----------------------------------------------------------------------

int TCustomTaskItems::Add(TCustomTaskListObject *aItem)
{
    FItems.push_back(aItem);
    return Count() - 1;
}

int TCustomTaskItems::IndexOf(const TCustomTaskListObject *aItem) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), aItem);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TCustomTaskItems::Remove(TCustomTaskListObject *aItem)
{
    const int i = IndexOf(aItem);
    if (i >= 0)
        FItems.erase(FItems.begin() + i);
    return i;
}

void TCustomTaskItems::Clear()
{
    if (FDestroyItemsOnClear)
        while (!FItems.empty()) {
            // The pointer leaves the vector before the delete, so no freed node is listed while
            // destructors run.
            TCustomTaskListObject *item = FItems.back();
            FItems.pop_back();
            delete item;
        }
    FItems.clear();
}

// ---- Nodes ---------------------------------------------------------------------------------

TCustomTaskListObject::TCustomTaskListObject(TCustomTaskList *aCustomTaskList)
    : FSubItems(std::make_unique<TCustomTaskItems>()), FRCustomTaskList(aCustomTaskList)
{
}

TCustomTaskListObject::~TCustomTaskListObject()
{
    // The sub-items free or keep their nodes in their own destructor, so the flag must be set
    // before the reset. The list is asked here, so it must still exist or the pointer must be
    // null.
    FSubItems->SetDestroyItemsOnClear(FRCustomTaskList ? FRCustomTaskList->DestroyItemsOnClear() : true);
    FSubItems.reset();
}

int TCustomTaskListObject::AddSubItem(TCustomTaskListObject *aSubItem)
{
    // An earlier parent is not told: a node that moves needs RemoveMyselfFromParent first, or two
    // parents would list it.
    aSubItem->FParent = this;
    return FSubItems->Add(aSubItem);
}

void TCustomTaskListObject::RemoveMyselfFromParent()
{
    if (!FParent)
        return;
    FParent->FSubItems->Remove(this);
    FParent = nullptr;
}

void TCustomTaskListObject::SetCaption(const QString &aValue)
{
    Q_UNUSED(aValue);
}

QString TCustomTaskListObject::GetCaption() const
{
    return QStringLiteral("<not initialized>");
}

TCustomTaskListGroupItem::TCustomTaskListGroupItem(TCustomTaskList *aCustomTaskList)
    : TCustomTaskListObject(aCustomTaskList)
{
    FExpanded = true;
}

TCustomTaskListTaskItem::TCustomTaskListTaskItem(TCustomTaskList *aCustomTaskList, const TGUID &aGUID)
    : TCustomTaskListObject(aCustomTaskList), FTaskGUID(aGUID)
{
}

void TCustomTaskListTaskItem::SetCaption(const QString &aValue)
{
    if (TTaskNode *task = TaskNodeRef())
        task->SetCaption(aValue);
}

QString TCustomTaskListTaskItem::GetCaption() const
{
    if (const TTaskNode *task = TaskNodeRef())
        return task->Caption();
    return QStringLiteral("REF ERROR");
}

// ---- TCustomTaskList -----------------------------------------------------------------------

namespace {

// Descends into groups and references alike, since a reference can have sub-items too.
void ReInitNode(TCustomTaskListObject *aNode, ITaskDatabaseServices &aDatabase, int aDepth)
{
    CheckDepth(aDepth);
    TCustomTaskItems &items = aNode->SubItems();
    // Runs backwards because removing item i shifts only the ones after it, which are done. With
    // three items and item 1 removed, item 0 comes next and has not moved.
    for (int i = items.Count() - 1; i >= 0; --i) {
        TCustomTaskListObject *item = items.Items(i);
        if (auto *ref = dynamic_cast<TCustomTaskListTaskItem *>(item)) {
            TTaskNode *task = aDatabase.TaskNodesGUIDIndex().FindTaskNode(ref->TaskGUID());
            if (!task) {
                RemoveAndFree(ref);
                continue;
            }
            // Data is a void pointer that TaskNodeRef reads back as TTaskNode, so a pointer of
            // another type must not be stored here.
            ref->SetData(task);
        }
        ReInitNode(item, aDatabase, aDepth + 1);
    }
}

void DeleteRefNode(TCustomTaskListObject *aNode, const TGUID &aGUID, int aDepth)
{
    CheckDepth(aDepth);
    TCustomTaskItems &items = aNode->SubItems();
    for (int i = items.Count() - 1; i >= 0; --i) {
        TCustomTaskListObject *item = items.Items(i);
        const auto *ref = dynamic_cast<const TCustomTaskListTaskItem *>(item);
        // A match leaves the tree together with its sub-items, so only other items are searched
        // further down.
        if (ref && ref->TaskGUID() == aGUID)
            RemoveAndFree(item);
        else
            DeleteRefNode(item, aGUID, aDepth + 1);
    }
}

// References whose task aDetach(task) picks lose their task.
template <typename TPick>
void DetachNode(TCustomTaskListObject *aNode, const TPick &aDetach, int aDepth)
{
    if (aDepth > kMaxXMLDepth)
        return;
    // Data of a group need not be a task, so the type test guards the change. The conditions
    // passed in by this code compare the address and do not follow it.
    if (aNode->Data() && aDetach(static_cast<const TTaskNode *>(aNode->Data()))
        && dynamic_cast<TCustomTaskListTaskItem *>(aNode))
        aNode->SetData(nullptr);
    const TCustomTaskItems &items = aNode->SubItems();
    for (int i = 0; i < items.Count(); ++i)
        DetachNode(items.Items(i), aDetach, aDepth + 1);
}

// Writes the kind byte, the node's own fields, the sub-item count, then the sub-items in order.
// LoadNodeBody reads the same sequence but leaves the kind byte to its caller. A node that is
// neither group nor reference throws.
void SaveNode(QIODevice &aStream, const TCustomTaskListObject *aNode)
{
    if (const auto *group = dynamic_cast<const TCustomTaskListGroupItem *>(aNode)) {
        WriteByte(aStream, KKindGroup);
        WriteStreamString(aStream, group->Caption());
        WriteBool(aStream, group->Expanded());
    } else if (const auto *ref = dynamic_cast<const TCustomTaskListTaskItem *>(aNode)) {
        WriteByte(aStream, KKindTask);
        WriteGUID(aStream, ref->TaskGUID());
    } else {
        throw TZUVInternalError(QStringLiteral("Internal Error: unknown type of CustomListItem"));
    }
    const TCustomTaskItems &items = aNode->SubItems();
    WriteInt32(aStream, items.Count());
    for (int i = 0; i < items.Count(); ++i)
        SaveNode(aStream, items.Items(i));
}

// Reads the body of a node whose kind byte was read already.
void LoadNodeBody(QIODevice &aStream, TCustomTaskListObject *aNode, TCustomTaskList *aList, int aDepth)
{
    CheckDepth(aDepth);
    if (aNode->IsGroup()) {
        aNode->SetCaption(ReadStreamString(aStream));
        aNode->SetExpanded(ReadBool(aStream));
    } else {
        static_cast<TCustomTaskListTaskItem *>(aNode)->SetTaskGUID(ReadGUID(aStream));
    }
    // A count of zero or less gives a node without sub-items. For a positive one the rest of the
    // stream is checked: 3 sub-items ask for 3 * 10 = 30 bytes, computed in 64 bits so that a
    // large count cannot overflow.
    const qint32 count = ReadInt32(aStream);
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * KMinNodeSize);
    for (qint32 i = 0; i < count; ++i) {
        std::unique_ptr<TCustomTaskListObject> item;
        // A byte other than KKindGroup makes a task reference, whose GUID the call below fills in.
        if (ReadByte(aStream) == KKindGroup)
            item = std::make_unique<TCustomTaskListGroupItem>(aList);
        else
            item = std::make_unique<TCustomTaskListTaskItem>(aList, TGUID());
        // The item is read in full before it joins aNode, so a throw frees it through the
        // unique_ptr.
        LoadNodeBody(aStream, item.get(), aList, aDepth + 1);
        aNode->AddSubItem(item.release());
    }
}

} // namespace

TCustomTaskList::TCustomTaskList() : FRoot(std::make_unique<TCustomTaskListGroupItem>(this)) {}

TCustomTaskList::~TCustomTaskList()
{
    // Nodes this list does not free outlive it: they must not keep a pointer to it.
    if (!FDestroyItemsOnClear) {
        std::function<void(TCustomTaskListObject *)> orphan = [&orphan](TCustomTaskListObject *aNode) {
            aNode->FRCustomTaskList = nullptr;
            for (int i = 0; i < aNode->SubItems().Count(); ++i)
                orphan(aNode->SubItems().Items(i));
        };
        // Starts below the root, which must keep its list pointer: without it the root's
        // destructor would fall back to true and free the sub-items.
        for (int i = 0; i < FRoot->SubItems().Count(); ++i)
            orphan(FRoot->SubItems().Items(i));
    }
    // Done in the body while the members still exist, since node destructors ask this list for
    // DestroyItemsOnClear.
    FRoot.reset();
}

void TCustomTaskList::ReInitializeTaskRefs(ITaskDatabaseServices &aZUVDataBaseManager)
{
    ReInitNode(FRoot.get(), aZUVDataBaseManager, 0);
}

void TCustomTaskList::DeleteTaskRef(const TGUID &aGUID)
{
    DeleteRefNode(FRoot.get(), aGUID, 0);
}

void TCustomTaskList::DetachTaskNode(const TTaskNode *aTaskNode)
{
    if (aTaskNode)
        DetachNode(FRoot.get(), [aTaskNode](const TTaskNode *aTask) { return aTask == aTaskNode; }, 0);
}

// With nullptr as aKeep no attached task matches, so the references reached lose theirs.
void TCustomTaskList::DetachTaskNodesOtherThan(const TTaskNode *aKeep)
{
    DetachNode(FRoot.get(), [aKeep](const TTaskNode *aTask) { return aTask != aKeep; }, 0);
}

void TCustomTaskList::SaveToStream(QIODevice &aStream) const
{
    WriteStreamString(aStream, FName);
    WriteWord(aStream, FHotKey);
    SaveNode(aStream, FRoot.get());
}

void TCustomTaskList::LoadFromStream(QIODevice &aStream, qint32 aVersion)
{
    Q_UNUSED(aVersion);
    FName = ReadStreamString(aStream);
    FHotKey = ReadWord(aStream);
    // The root is always a group, whatever its kind byte says.
    ReadByte(aStream);
    // The new tree is built aside and replaces FRoot after the last read, so a throw leaves the
    // former tree in place.
    auto root = std::make_unique<TCustomTaskListGroupItem>(this);
    LoadNodeBody(aStream, root.get(), this, 0);
    FRoot = std::move(root);
}

// ---- TCustomTaskListsManager ---------------------------------------------------------------

void TCustomTaskListsManager::Clear()
{
    while (!FCustomTaskLists.empty())
        FCustomTaskLists.pop_back();
}

TCustomTaskList *TCustomTaskListsManager::GetCustomListByName(const QString &aName) const
{
    for (const auto &list : FCustomTaskLists)
        if (AnsiSameText(list->Name(), aName))
            return list.get();
    return nullptr;
}

// Duplicate names are accepted, and GetCustomListByName then finds the earliest. The manager keeps
// ownership; the returned pointer stays valid when the vector grows, because the list itself does
// not move.
TCustomTaskList *TCustomTaskListsManager::AddNewCustomList(const QString &aName)
{
    auto list = std::make_unique<TCustomTaskList>();
    list->SetName(aName);
    FCustomTaskLists.push_back(std::move(list));
    return FCustomTaskLists.back().get();
}

void TCustomTaskListsManager::DetachTaskNode(const TTaskNode *aTaskNode)
{
    for (const auto &list : FCustomTaskLists)
        list->DetachTaskNode(aTaskNode);
}

void TCustomTaskListsManager::DetachTaskNodesOtherThan(const TTaskNode *aKeep)
{
    for (const auto &list : FCustomTaskLists)
        list->DetachTaskNodesOtherThan(aKeep);
}

void TCustomTaskListsManager::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    if (aStreamVersion != KStreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: unsupported stream version %1 of custom lists.").arg(aStreamVersion));
    WriteInt32(aStream, aStreamVersion);
    WriteInt32(aStream, Count());
    for (const auto &list : FCustomTaskLists)
        list->SaveToStream(aStream);
    WriteBool(aStream, FMoveCompletedTasksDown);
    WriteInt32(aStream, FActiveListIndex);
}

void TCustomTaskListsManager::LoadFromStream(QIODevice &aStream)
{
    Clear();
    const qint32 version = ReadInt32(aStream);
    // Lower numbers pass and are read with the same layout.
    if (version > KStreamVersion)
        throw Exception(QStringLiteral("Unknown stream format for Custom Lists"));
    const qint32 count = ReadInt32(aStream);
    // A list takes at least its name length, hot key and root node.
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * (4 + 2 + KMinNodeSize));
    // Three lists ask for 3 * (4 + 2 + 10) = 48 bytes above. A list joins the vector once it is
    // complete; if a later one throws, the earlier ones stay and both settings keep their former
    // values.
    for (qint32 i = 0; i < count; ++i) {
        auto list = std::make_unique<TCustomTaskList>();
        list->LoadFromStream(aStream, version);
        FCustomTaskLists.push_back(std::move(list));
    }
    FMoveCompletedTasksDown = ReadBool(aStream);
    FActiveListIndex = ReadInt32(aStream);
}
