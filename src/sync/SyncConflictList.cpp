/*
 * Keeps the conflicts of a synchronization, each pairing a local task, context or flag with the
 * received one, and the choice of which side wins. An item borrows the local object and owns the
 * received one. Its action exists twice, settled and temporary, and the list copies one set over
 * the other, so choices can be edited and then taken over or dropped. Asking the user is left to a
 * handler registered for the whole process, which ShowSyncConflictResolution calls with the list.
 */
#include "sync/SyncConflictList.h"

#include "foundation/Exceptions.h"
#include "model/TaskFlags.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <algorithm>
#include <mutex>

namespace {

// Asking for a kind the variant does not hold gives null instead of an exception, which lets
// callers probe task, place and flag in turn.
template <class T> T *DesktopAs(const std::variant<TTaskNode *, TTaskPlace *, TTaskFlag *> &aItem)
{
    const auto *p = std::get_if<T *>(&aItem);
    return p ? *p : nullptr;
}

// The object stays owned by the variant, so the returned pointer must not be deleted and ends with
// the item.
template <class T>
T *RemoteAs(const std::variant<std::unique_ptr<TTaskNode>, std::unique_ptr<TTaskPlace>, std::unique_ptr<TTaskFlag>> &aItem)
{
    const auto *p = std::get_if<std::unique_ptr<T>>(&aItem);
    return p ? p->get() : nullptr;
}

// Guards the object behind Handler(); each access to it has to hold this lock.
std::mutex HandlerMutex;
// The function-local static is built on first use, so a handler can be registered even while other
// static objects are being initialized.
TSyncConflictResolutionHandler &Handler()
{
    static TSyncConflictResolutionHandler handler;
    return handler;
}

} // namespace

QString ConflictResolutionAsText(TConflictResolution aAction)
{
    switch (aAction) {
    case crDesktopWins:
        return QStringLiteral("Replace ->");
    case crDeviceWins:
        return QStringLiteral("<- Replace");
    case crLeaveIntact:
        return QStringLiteral("Skip!");
    }
    // Reached only for a value that is none of the cases above.
    return QString();
}

// The later modification wins by default and a tie goes to the desktop: remote 45000.5 against
// desktop 45000.25 gives crDeviceWins, equal stamps give crDesktopWins. The temporary action is
// initialized from the settled one, so FConflictResolutionAction has to be declared before it in
// the class.
TSyncConflictItem::TSyncConflictItem(TDesktopItem aDesktopItem, TRemoteItem aRemoteItem, TDateTime aDesktopModified,
                                     TDateTime aRemoteModified, const TGUID &aDesktopItemParentGUID,
                                     const TGUID &aRemoteItemParentGUID)
    : FConflictResolutionAction(aRemoteModified > aDesktopModified ? crDeviceWins : crDesktopWins),
      FTmpConflictResolutionAction(FConflictResolutionAction), FDesktopItem(aDesktopItem),
      FRemoteItem(std::move(aRemoteItem)), FDesktopItemParentGUID(aDesktopItemParentGUID),
      FRemoteItemParentGUID(aRemoteItemParentGUID), FDesktopModified(aDesktopModified),
      FRemoteModified(aRemoteModified)
{
}

// The three typed constructors ensure that both sides of an item are of the same kind; the general
// one above cannot enforce that.
TSyncConflictItem::TSyncConflictItem(TTaskNode *aDesktopItem, std::unique_ptr<TTaskNode> aRemoteItem,
                                     TDateTime aDesktopModified, TDateTime aRemoteModified,
                                     const TGUID &aDesktopItemParentGUID, const TGUID &aRemoteItemParentGUID)
    : TSyncConflictItem(TDesktopItem(aDesktopItem), TRemoteItem(std::move(aRemoteItem)), aDesktopModified,
                        aRemoteModified, aDesktopItemParentGUID, aRemoteItemParentGUID)
{
}

TSyncConflictItem::TSyncConflictItem(TTaskPlace *aDesktopItem, std::unique_ptr<TTaskPlace> aRemoteItem,
                                     TDateTime aDesktopModified, TDateTime aRemoteModified,
                                     const TGUID &aDesktopItemParentGUID, const TGUID &aRemoteItemParentGUID)
    : TSyncConflictItem(TDesktopItem(aDesktopItem), TRemoteItem(std::move(aRemoteItem)), aDesktopModified,
                        aRemoteModified, aDesktopItemParentGUID, aRemoteItemParentGUID)
{
}

TSyncConflictItem::TSyncConflictItem(TTaskFlag *aDesktopItem, std::unique_ptr<TTaskFlag> aRemoteItem,
                                     TDateTime aDesktopModified, TDateTime aRemoteModified,
                                     const TGUID &aDesktopItemParentGUID, const TGUID &aRemoteItemParentGUID)
    : TSyncConflictItem(TDesktopItem(aDesktopItem), TRemoteItem(std::move(aRemoteItem)), aDesktopModified,
                        aRemoteModified, aDesktopItemParentGUID, aRemoteItemParentGUID)
{
}

// Defined here, where the included model headers supply the complete types that unique_ptr needs
// to delete the received object.
TSyncConflictItem::~TSyncConflictItem() = default;

TTaskNode *TSyncConflictItem::DesktopTask() const { return DesktopAs<TTaskNode>(FDesktopItem); }
TTaskNode *TSyncConflictItem::RemoteTask() const { return RemoteAs<TTaskNode>(FRemoteItem); }
TTaskPlace *TSyncConflictItem::DesktopPlace() const { return DesktopAs<TTaskPlace>(FDesktopItem); }
TTaskPlace *TSyncConflictItem::RemotePlace() const { return RemoteAs<TTaskPlace>(FRemoteItem); }
TTaskFlag *TSyncConflictItem::DesktopFlag() const { return DesktopAs<TTaskFlag>(FDesktopItem); }
TTaskFlag *TSyncConflictItem::RemoteFlag() const { return RemoteAs<TTaskFlag>(FRemoteItem); }

// The first non-null local pointer decides what is stamped. An item whose local object is null
// ends in the exception.
void TSyncConflictItem::UpdateDesktopModificationStamp()
{
    if (TTaskNode *task = DesktopTask())
        task->UpdateModificationStamp();
    else if (TTaskPlace *place = DesktopPlace())
        place->UpdateModificationStamp();
    else if (TTaskFlag *flag = DesktopFlag())
        flag->UpdateModificationStamp();
    else
        throw TZUVInternalError(QStringLiteral("Internal error: Invalid type"));
}

// Copies the received data over the local object without looking at the chosen action, so the
// caller has to check that first. If the received side is null, nothing changes.
void TSyncConflictItem::ReplaceDesktopData()
{
    if (TTaskNode *task = DesktopTask()) {
        if (const TTaskNode *remote = RemoteTask())
            task->AssignFullDuplicate(*remote, true, false);
    } else if (TTaskPlace *place = DesktopPlace()) {
        if (const TTaskPlace *remote = RemotePlace())
            place->AssignAllData(*remote);
    } else if (TTaskFlag *flag = DesktopFlag()) {
        if (const TTaskFlag *remote = RemoteFlag()) {
            // A detached copy carries no icon, so copying it would blank the local one; the
            // icon comes from the received bytes, and without them the local icon stays.
            QByteArray icon;
            // Only the presence of FDataStream is tested, so received bytes take precedence even
            // when they are empty.
            if (FDataStream)
                icon = *FDataStream;
            else if (flag->ZUVDataBase())
                icon = flag->ZUVDataBase()->AttributeFlagsList()->IconsBlockStream().GetBlock(flag->Position());
            // The local icon has to be fetched before this assignment overwrites the flag, and set
            // again after it.
            flag->AssignAllData(*remote);
            flag->SetIcon(icon);
        }
    }
}

QString TSyncConflictItem::DesktopItemCaption() const
{
    if (const TTaskNode *task = DesktopTask())
        return task->Caption();
    if (const TTaskPlace *place = DesktopPlace())
        return place->Caption();
    if (const TTaskFlag *flag = DesktopFlag())
        return flag->Caption();
    return QString();
}

QString TSyncConflictItem::RemoteItemCaption() const
{
    if (const TTaskNode *task = RemoteTask())
        return task->Caption();
    if (const TTaskPlace *place = RemotePlace())
        return place->Caption();
    if (const TTaskFlag *flag = RemoteFlag())
        return flag->Caption();
    return QString();
}

// Goes by the local object alone; if that is null the text is empty, whatever was received.
QString TSyncConflictItem::ItemTypeAsText() const
{
    if (DesktopTask())
        return QStringLiteral("Task");
    if (DesktopPlace())
        return QStringLiteral("Context");
    if (DesktopFlag())
        return QStringLiteral("Flag");
    return QString();
}

QString TSyncConflictItem::TmpActionAsText() const { return ConflictResolutionAsText(FTmpConflictResolutionAction); }

TSyncConflictItem *TSyncConflictList::Add(std::unique_ptr<TSyncConflictItem> aItem)
{
    // The list takes ownership. The returned pointer stays good while the list grows, because the
    // items live on the heap, and ends when the item is removed.
    FItems.push_back(std::move(aItem));
    return FItems.back().get();
}

void TSyncConflictList::RemoveDesktopTaskNode(const TTaskNode *aTaskNode)
{
    // Needed because DesktopTask() is null for context and flag items: without this check a null
    // argument would erase all of them.
    if (aTaskNode == nullptr)
        return;
    std::erase_if(FItems, [aTaskNode](const std::unique_ptr<TSyncConflictItem> &aItem) {
        return aItem->DesktopTask() == aTaskNode;
    });
}

// Starts an editing round from the settled actions, discarding earlier temporary choices.
void TSyncConflictList::CopyActionsToTmpActions()
{
    for (const auto &item : FItems)
        item->SetTmpConflictResolutionAction(item->ConflictResolutionAction());
}

// Makes the temporary choices final; leaving this call out keeps the settled actions as they were.
void TSyncConflictList::CopyTmpActionsToActions()
{
    for (const auto &item : FItems)
        item->SetConflictResolutionAction(item->TmpConflictResolutionAction());
}

// Replaces the previous handler; passing an empty one unregisters it.
void SetSyncConflictResolutionHandler(TSyncConflictResolutionHandler aHandler)
{
    const std::lock_guard<std::mutex> lock(HandlerMutex);
    Handler() = std::move(aHandler);
}

// The answer can be outdated once the lock is released, so ShowSyncConflictResolution tests its
// own copy again.
bool HasSyncConflictResolutionHandler()
{
    const std::lock_guard<std::mutex> lock(HandlerMutex);
    return static_cast<bool>(Handler());
}

bool ShowSyncConflictResolution(TSyncConflictList &aList, const QString &aDataFileName, const QString &aLocalName,
                                const QString &aRemoteName)
{
    // The handler is copied under the lock and called after its release. Calling it with the lock
    // held would deadlock as soon as it registered another handler, since std::mutex is not
    // recursive, and would block other threads for as long as it runs.
    TSyncConflictResolutionHandler handler;
    {
        const std::lock_guard<std::mutex> lock(HandlerMutex);
        handler = Handler();
    }
    // Without a handler the result is false and the list is left untouched, so false alone does
    // not tell whether anyone was asked.
    if (!handler)
        return false;
    return handler(aList, aDataFileName, aLocalName, aRemoteName);
}
