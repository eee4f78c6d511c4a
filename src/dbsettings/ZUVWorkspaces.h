#pragma once

#include "foundation/OwnedList.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVCounter.h"
#include "foundation/GUIDs.h"
#include "foundation/ListSort.h"
#include "foundation/XmlLayer.h"

#include <functional>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

// Workspaces: the tabs of the main window. A tab shows one to-do view of the manager (its
// master) or the tab's own edited copy of it, and remembers panel states, zoom, selection,
// a default state, its icon, hot key and colour mark.

class TImageLibraryManager;

// The list version the database writes (5 for the oldest file version it writes).
constexpr qint32 ZUVWorkspacesStreamVersion = 6;

namespace ZUVWorkspaceTexts {
inline const QString MyWorkspace = QStringLiteral("My Workspace");
inline const QString MasterViewMissing = QStringLiteral("Internal error: no Master view found.");
inline const QString StreamVersionMismatch = QStringLiteral("Worspace stream version mismatch");
} // namespace ZUVWorkspaceTexts

class TZUVWorkSpace
{
public:
    explicit TZUVWorkSpace(TToDoViewManager *aToDoViewManager);
    ~TZUVWorkSpace();
    TZUVWorkSpace(const TZUVWorkSpace &) = delete;
    TZUVWorkSpace &operator=(const TZUVWorkSpace &) = delete;

    // Frees the edited copies, the expanded IDs and the selection; no view selected; panel
    // states, zoom, default state, icon, hot key and colour mark to their defaults. The
    // name, the counter, the folder map and the values kept for later stay.
    void Clear();

    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    TToDoViewManager *ToDoViewManager() const { return FToDoViewManager; }
    TZUVTaskCounter &TaskCounter() { return FTaskCounter; }
    const TZUVTaskCounter &TaskCounter() const { return FTaskCounter; }

    // The tab's edited copy of the selected view when it has one (carrying the master's name
    // and icon), else the selected view.
    TToDoView *SelectedView() const;
    // Selects aView (an edited copy of this tab stands for its master) and takes over the
    // master's counter settings.
    void SetSelectedView(TToDoView *aView);
    bool SelectedViewModified() const { return IsViewModified(FSelectedView); }
    void UpdateWorkspaceCounterSettings(bool aLoadCounterValues);

    // "(1|5) Name" when the counter shows something in the caption, else the name.
    QString NameWithCounter() const;
    // The name with counter, with "*" in front when a default state is set and left.
    QString NameWithAsteriskIfModified() const;

    bool ViewPanelOpen() const { return FViewPanelOpen; }
    void SetViewPanelOpen(bool aValue) { FViewPanelOpen = aValue; }
    bool ViewSettingsOpen() const { return FViewSettingsOpen; }
    void SetViewSettingsOpen(bool aValue) { FViewSettingsOpen = aValue; }
    bool TaskPropertiesPanelOpen() const { return FTaskPropertiesPanelOpen; }
    void SetTaskPropertiesPanelOpen(bool aValue) { FTaskPropertiesPanelOpen = aValue; }
    bool TaskPropertiesMode() const { return FTaskPropertiesMode; }
    void SetTaskPropertiesMode(bool aValue) { FTaskPropertiesMode = aValue; }
    bool TaskPropertyPreviewMode() const { return FTaskPropertyPreviewMode; }
    void SetTaskPropertyPreviewMode(bool aValue) { FTaskPropertyPreviewMode = aValue; }
    const TListSortedInt32 &ExpandedViewIDs() const { return FExpandedViewIDs; }
    bool SyncZoomWithFirstTab() const { return FSyncZoomWithFirstTab; }
    void SetSyncZoomWithFirstTab(bool aValue) { FSyncZoomWithFirstTab = aValue; }
    bool SyncSelectionWithFirstTab() const { return FSyncSelectionWithFirstTab; }
    void SetSyncSelectionWithFirstTab(bool aValue) { FSyncSelectionWithFirstTab = aValue; }
    const TGUID &ZoomTaskGuid() const { return FZoomTaskGuid; }
    void SetZoomTaskGuid(const TGUID &aValue) { FZoomTaskGuid = aValue; }
    bool IsPinned() const { return FIsPinned; }
    void SetIsPinned(bool aValue) { FIsPinned = aValue; }
    // An index into the image library; -10: no icon.
    qint32 TabIconIndex() const { return FTabIconIndex; }
    void SetTabIconIndex(qint32 aValue) { FTabIconIndex = aValue; }
    qint32 HotKey() const { return FHotKey; }
    void SetHotKey(qint32 aValue) { FHotKey = aValue; }
    // 2147483647: no mark.
    qint32 TabColorMark() const { return FTabColorMark; }
    void SetTabColorMark(qint32 aValue) { FTabColorMark = aValue; }
    bool ShowViewCounterInTab() const { return FShowViewCounterInTab; }
    void SetShowViewCounterInTab(bool aValue) { FShowViewCounterInTab = aValue; }
    qint32 IndexBeforeClose() const { return FIndexBeforeClose; }
    void SetIndexBeforeClose(qint32 aValue) { FIndexBeforeClose = aValue; }
    bool LoadCountersFromNextView() const { return FLoadCountersFromNextView; }
    void SetLoadCountersFromNextView(bool aValue) { FLoadCountersFromNextView = aValue; }
    const std::vector<TGUID> &SelectedGuids() const { return FSelectedGuids; }
    void SetSelectedGuids(std::vector<TGUID> aValue) { FSelectedGuids = std::move(aValue); }
    // The view folder ID -> the view last chosen inside it.
    const std::map<qint32, qint32> &FoldersWithSelection() const { return FFoldersWithSelection; }
    // The tab's edited copies by their master's ID.
    const std::map<qint32, std::unique_ptr<TToDoView>> &ModifiedViews() const { return FModifiedViews; }

    // ---- Default state -------------------------------------------------------------------
    // -10: no default state.
    qint32 DefaultViewID() const { return FDefaultViewID; }
    void SetDefaultViewID(qint32 aValue) { FDefaultViewID = aValue; }
    const TGUID &DefaultZoomGuid() const { return FDefaultZoomGuid; }
    void SetDefaultZoomGuid(const TGUID &aValue) { FDefaultZoomGuid = aValue; }
    bool IsDefaultSet() const { return FDefaultViewID != -10; }
    bool IsDefaultLocked() const { return FIsDefaultLocked; }
    void SetIsDefaultLocked(bool aValue) { FIsDefaultLocked = aValue; }
    bool IsInDefaultState() const;
    void SetCurrentStateAsDefault();
    void RestoreDefaultState();
    void ClearDefaultViewID() { FDefaultViewID = -10; }
    // The "IsDefaultLocked" of an imported tab, applied by ProcessLockedAfterImport.
    bool StoredIsDefaultLocked() const { return FStoredIsDefaultLocked; }
    void SetStoredIsDefaultLocked(bool aValue) { FStoredIsDefaultLocked = aValue; }

    // ---- Views: the tab's copy when it has one, else the manager's ----------------------
    TToDoView *GetViewByName(const QString &aViewName) const;
    TToDoView *GetViewByID(qint32 aViewID) const;
    // The tab's edited copy of aToDoView, made on first use; none for none.
    TToDoView *CloneView(const TToDoView *aToDoView);
    TToDoView *CloneSelectedView() { return CloneView(FSelectedView); }
    bool IsViewModified(const TToDoView *aToDoView) const;
    bool IsViewModified(const QString &aViewName) const;
    bool IsViewModified(qint32 aViewID) const { return FModifiedViews.count(aViewID) != 0; }
    // Writes the edited copy of the selected view back into its master.
    void SaveSelectedView();
    // Drops the edited copy of the selected view.
    void RevertSelectedView();
    // Drops the edited copies of the view and its child views and forgets them as expanded;
    // with bClearSelectedView a tab showing one of them shows All tasks instead.
    void RevertViewAndChildViews(qint32 aViewID, bool bClearSelectedView);
    void SetManualSortingModeForView(const QString &aViewName, bool aValue);
    void SetSortingForView(const QString &aViewName, qint32 aSortBy1, qint32 aSortBy2, qint32 aSortBy3,
                           qint32 aSortBy4);
    // 1 when there is no such view.
    qint32 GetSorting1ForView(const QString &aViewName) const;
    bool IsViewInManualSortingMode(const QString &aViewName) const;
    // A copy of aToDoViewToDuplicate (this tab's edits included) with a new ID and a unique
    // name, placed relative to aAnchorView (none: the source); with aRecursively its child
    // views are copied below it.
    TToDoView *DuplicateToDoView(TToDoView *aToDoViewToDuplicate, TToDoView *aAnchorView,
                                 TViewAttachMode aAttachMode, bool aRecursively);

    // ---- Expanded view folders, selection, last view per folder ------------------------
    void AddExpandedViewID(qint32 aViewID, bool bExpanded);
    bool IsViewExpanded(qint32 aViewID) const { return FExpandedViewIDs.FindObject(aViewID) >= 0; }
    void ClearExpandedViews() { FExpandedViewIDs.Clear(); }
    void GetExpandedViewsFromWorkspace(const TZUVWorkSpace *aSource);
    void AddTaskGUIDToSelection(const TGUID &aGUID) { FSelectedGuids.push_back(aGUID); }
    void ClearSelection() { FSelectedGuids.clear(); }
    void GetSelectionFromWorkspace(const TZUVWorkSpace *aSource);
    void StoreSelectedViewForItsFolder(const TToDoView *aSelectedView);
    TToDoView *FindSelectedViewForFolder(TToDoView *aFolderView);

    // ---- While the manager's views are replaced ------------------------------------------
    // Keeps the selected view's ID, selects none and frees the edited copies.
    void DetachSelectedView();
    // Selects the view of the kept ID, else All tasks.
    void ReAttachSelectedView();
    // Selects the view named by an imported tab, else All tasks.
    void ReAttachSelectedViewByName();
    const QString &StoredViewName() const { return FStoredViewName; }

    // aWorspaceStreamVer 1 to 6; aViewStreamVer the edited copies' view version (10 to 12).
    void SaveToStream(QIODevice &aStream, qint32 aWorspaceStreamVer, qint32 aViewStreamVer) const;
    void LoadFromStream(QIODevice &aStream, qint32 aVersion);
    // Appends a "Workspace" element to aXMLNodeParent.
    void SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager) const;
    // Reads a "Workspace" element into this (new) workspace.
    // A hot key that aOnGetHotkeyOwner names an owner of is not taken over.
    void LoadFromXML(const TXMLNode &aXMLNode, TImageLibraryManager *aImageLibraryManager,
                     const std::function<QString(qint32 aHotKey)> &aOnGetHotkeyOwner);

private:
    void ForgetFreedView(const TToDoView *aView);
    TToDoView *MasterOf(const TToDoView *aView) const;
    TToDoView *AllTasksView() const;
    TToDoView *DuplicateOne(const TToDoView *aSource, TToDoView *aAnchorView, TViewAttachMode aAttachMode);

    TToDoView *FSelectedView = nullptr;
    std::map<qint32, std::unique_ptr<TToDoView>> FModifiedViews;
    TToDoViewManager *FToDoViewManager = nullptr;
    bool FViewSettingsOpen = false;
    QString FName;
    TListSortedInt32 FExpandedViewIDs;
    bool FSyncZoomWithFirstTab = false;
    TGUID FZoomTaskGuid;
    bool FTaskPropertiesMode = true;
    bool FTaskPropertiesPanelOpen = true;
    bool FViewPanelOpen = true;
    bool FIsPinned = false;
    bool FSyncSelectionWithFirstTab = false;
    std::vector<TGUID> FSelectedGuids;
    TGUID FDefaultZoomGuid;
    qint32 FDefaultViewID = -10;
    qint32 FIndexBeforeClose = 0;
    bool FIsDefaultLocked = false;
    qint32 FTabIconIndex = -10;
    qint32 FHotKey = 0;
    qint32 FTabColorMark = 2147483647;
    bool FTaskPropertyPreviewMode = true;
    TZUVTaskCounter FTaskCounter;
    bool FLoadCountersFromNextView = true;
    bool FShowViewCounterInTab = true;
    std::map<qint32, qint32> FFoldersWithSelection;
    qint32 FStoredSelectedViewID = -10;
    QString FStoredViewName;
    bool FStoredIsDefaultLocked = false;
};

// The owner of a hot key, '' when the key is free; the database installs its conflict test.
using TOnGetHotkeyOwner = std::function<QString(qint32 aHotKey)>;

class TZUVWorkSpaces : public TOwnedList<TZUVWorkSpace>
{
public:
    explicit TZUVWorkSpaces(TToDoViewManager *aToDoViewManager) : FToDoViewManager(aToDoViewManager) {}

    TToDoViewManager *ToDoViewManager() const { return FToDoViewManager; }
    TZUVWorkSpace *AddWorkspace();
    // Frees the workspace when it is in the list.
    void DeleteWorkspace(TZUVWorkSpace *aWorkspace);
    // Takes the workspace out without freeing it (the caller owns it then); its former
    // index, -1 when it was not in the list, is returned and kept in IndexBeforeClose.
    int RemoveWorkspace(TZUVWorkSpace *aWorkspace);
    // The first workspace with that hot key (0 included), else -1.
    int GetWorkspaceIndexByHotkey(qint32 aHotKey) const;
    // Orders the list as aNewOrder gives it. Entries that are not in the list, or repeat,
    // are skipped; workspaces that aNewOrder leaves out follow in their old order.
    void ReArrangeWorkspaces(const std::vector<TZUVWorkSpace *> &aNewOrder);
    void DetachAllViews();
    void ReAttachAllViews();
    void ReAttachAllViewsByName();
    void ProcessLockedAfterImport();
    // Every tab forgets the view and its child views (they are about to be deleted).
    void BeforeDeleteView(qint32 aDeletedViewID);

    // Int32 version, Int32 count, the workspaces. A failed read leaves the list unchanged.
    void SaveToStream(QIODevice &aStream, qint32 aWorspaceStreamVer, qint32 aViewStreamVer) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager) const;
    // Reads every "Workspace" child; returns how many.
    int LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                    bool bClearExitingTabs);

    // Asked for each hot key read from XML; without it every key is taken.
    TOnGetHotkeyOwner OnGetHotkeyOwner;

private:
    template <class F> void ForEachFromLast(F aFunc) const
    {
        for (int i = Count() - 1; i >= 0; --i)
            aFunc(Items(i));
    }

    TToDoViewManager *FToDoViewManager;
};
