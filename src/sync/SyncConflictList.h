#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "sync/SyncExchangeParams.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class TTaskNode;
class TTaskPlace;
class TTaskFlag;

// One object changed on both sides since the last sync: the local object, a detached copy
// holding the received values, and the action the user chose. Core-only, so that the
// applier can fill and read it without the widgets.
class TSyncConflictItem
{
public:
    // The action starts as crDeviceWins when the received time is later, else as
    // crDesktopWins (equal times keep the desktop version). The remote copy is owned.
    TSyncConflictItem(TTaskNode *aDesktopItem, std::unique_ptr<TTaskNode> aRemoteItem, TDateTime aDesktopModified,
                      TDateTime aRemoteModified, const TGUID &aDesktopItemParentGUID,
                      const TGUID &aRemoteItemParentGUID);
    TSyncConflictItem(TTaskPlace *aDesktopItem, std::unique_ptr<TTaskPlace> aRemoteItem, TDateTime aDesktopModified,
                      TDateTime aRemoteModified, const TGUID &aDesktopItemParentGUID,
                      const TGUID &aRemoteItemParentGUID);
    TSyncConflictItem(TTaskFlag *aDesktopItem, std::unique_ptr<TTaskFlag> aRemoteItem, TDateTime aDesktopModified,
                      TDateTime aRemoteModified, const TGUID &aDesktopItemParentGUID,
                      const TGUID &aRemoteItemParentGUID);
    ~TSyncConflictItem();
    TSyncConflictItem(const TSyncConflictItem &) = delete;
    TSyncConflictItem &operator=(const TSyncConflictItem &) = delete;

    TConflictResolution ConflictResolutionAction() const { return FConflictResolutionAction; }
    void SetConflictResolutionAction(TConflictResolution aValue) { FConflictResolutionAction = aValue; }
    // The action being edited in the dialog; copied into the action only on OK.
    TConflictResolution TmpConflictResolutionAction() const { return FTmpConflictResolutionAction; }
    void SetTmpConflictResolutionAction(TConflictResolution aValue) { FTmpConflictResolutionAction = aValue; }

    // For a flag: the received icon bytes, taken over by ReplaceDesktopData.
    const std::optional<QByteArray> &DataStream() const { return FDataStream; }
    void SetDataStream(const QByteArray &aData) { FDataStream = aData; }

    // Typed views of the two objects; nullptr when the item holds another kind.
    TTaskNode *DesktopTask() const;
    TTaskNode *RemoteTask() const;
    TTaskPlace *DesktopPlace() const;
    TTaskPlace *RemotePlace() const;
    TTaskFlag *DesktopFlag() const;
    TTaskFlag *RemoteFlag() const;

    const TGUID &DesktopItemParentGUID() const { return FDesktopItemParentGUID; }
    const TGUID &RemoteItemParentGUID() const { return FRemoteItemParentGUID; }
    TDateTime DesktopModified() const { return FDesktopModified; }
    TDateTime RemoteModified() const { return FRemoteModified; }

    // Gives the desktop object a new sync stamp, so that it is sent at the next sync.
    void UpdateDesktopModificationStamp();
    // Copies the received values into the desktop object.
    void ReplaceDesktopData();

    QString DesktopItemCaption() const;
    QString RemoteItemCaption() const;
    // "Task", "Context" or "Flag".
    QString ItemTypeAsText() const;
    // The text of the action being edited: "Replace ->", "<- Replace" or "Skip!".
    QString TmpActionAsText() const;

private:
    using TDesktopItem = std::variant<TTaskNode *, TTaskPlace *, TTaskFlag *>;
    using TRemoteItem = std::variant<std::unique_ptr<TTaskNode>, std::unique_ptr<TTaskPlace>, std::unique_ptr<TTaskFlag>>;

    TSyncConflictItem(TDesktopItem aDesktopItem, TRemoteItem aRemoteItem, TDateTime aDesktopModified,
                      TDateTime aRemoteModified, const TGUID &aDesktopItemParentGUID,
                      const TGUID &aRemoteItemParentGUID);

    TConflictResolution FConflictResolutionAction = crDesktopWins;
    TConflictResolution FTmpConflictResolutionAction = crDesktopWins;
    std::optional<QByteArray> FDataStream;
    TDesktopItem FDesktopItem;
    TRemoteItem FRemoteItem;
    TGUID FDesktopItemParentGUID;
    TGUID FRemoteItemParentGUID;
    TDateTime FDesktopModified = 0;
    TDateTime FRemoteModified = 0;
};

// The text of an action as the conflict dialog shows it.
QString ConflictResolutionAsText(TConflictResolution aAction);

// The conflicts of one apply; owns its items.
class TSyncConflictList
{
public:
    TSyncConflictList() = default;
    TSyncConflictList(const TSyncConflictList &) = delete;
    TSyncConflictList &operator=(const TSyncConflictList &) = delete;

    TSyncConflictItem *Add(std::unique_ptr<TSyncConflictItem> aItem);
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TSyncConflictItem *Items(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)).get(); }
    void Clear() { FItems.clear(); }

    // Frees every item whose desktop object is aTaskNode (the task is being deleted).
    void RemoveDesktopTaskNode(const TTaskNode *aTaskNode);
    // Before the dialog: every action being edited starts as the item's action.
    void CopyActionsToTmpActions();
    // After OK: the edited actions become the items' actions.
    void CopyTmpActionsToActions();

private:
    std::vector<std::unique_ptr<TSyncConflictItem>> FItems;
};

// The dialog hand-off. The sync layer links no widgets: the GUI installs a handler that
// shows the modal conflict dialog. The handler returns True for OK and only then changes the
// items' ConflictResolutionAction.
using TSyncConflictResolutionHandler = std::function<bool(TSyncConflictList &aList, const QString &aDataFileName,
                                                          const QString &aLocalName, const QString &aRemoteName)>;

// Replaces the process-wide handler; an empty function removes it.
void SetSyncConflictResolutionHandler(TSyncConflictResolutionHandler aHandler);
bool HasSyncConflictResolutionHandler();

// Asks the user to resolve aList. Empty names let the dialog keep its own. Without a handler
// (no GUI) nobody can answer, which counts as Cancel: False, nothing changed.
bool ShowSyncConflictResolution(TSyncConflictList &aList, const QString &aDataFileName,
                                const QString &aLocalName = QString(), const QString &aRemoteName = QString());
