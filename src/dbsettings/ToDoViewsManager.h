#pragma once

#include "dbsettings/AttribCounters.h"
#include "dbsettings/GroupingSortingSettings.h"
#include "dbsettings/ManualSortIndex.h"
#include "dbsettings/ToDoFilterUIControlsData.h"
#include "dbsettings/VTVColumns.h"
#include "dbsettings/ZUVCounter.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterManager.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// To-do views: named, saved ways of looking at the task tree (filters, grouping, sorting,
// columns, icon, hot key, counter, manual order), kept as a tree of their own below an
// invisible root that the manager owns.

enum TToDoViewType : quint8 {
    tdvtRegular = 0,
    tdvtStarred = 1,
    tdvtAllTasks = 2,
    tdvtInbox = 3,
    tdvtActiveStarred = 4
};

enum TViewAttachMode { vamAddChildFirst = 0, vamInsertAfter = 1, vamInsertBefore = 2, vamAddChildLast = 3 };

// The magic of the views block of the data file.
inline constexpr char ToDoViewsMagic[] = "ZUVViews";
constexpr qint32 ToDoViewsStreamVersion = 12;
// Columns newer than the version-10 file knew.
constexpr qint32 MaxColumnIDOfStreamVersion10 = 36;

class TToDoView;
class TToDoViewManager;
class TImageLibraryManager;

// The child views of a view, in display order. Owns them: a view in the tree belongs to its
// parent's list, a view without parent to whoever made it.
class TToDoViewList
{
public:
    TToDoViewList() = default;
    ~TToDoViewList() { Clear(); }
    TToDoViewList(const TToDoViewList &) = delete;
    TToDoViewList &operator=(const TToDoViewList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TToDoView *Items(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)); }
    TToDoView *operator[](int aIndex) const { return Items(aIndex); }
    int IndexOf(const TToDoView *aView) const;
    // Frees every view from the last to the first, then empties the list.
    void Clear();

private:
    friend class TToDoView;
    friend class TToDoViewManager;
    std::vector<TToDoView *> FItems;
};

using TOnRequestModificationStamp = std::function<qint64()>;

// The manual orders of all views by view ID; owns them.
class TManualOrderingList
{
public:
    TToDoManualSortIndex *FindManualSortIndexByViewID(qint32 aID) const;
    // Replaces (and frees) an order registered under the ID.
    void Add(qint32 aID, std::unique_ptr<TToDoManualSortIndex> aIndex);
    void Remove(qint32 aID) { FItems.erase(aID); }
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The view IDs that have an order, ascending.
    std::vector<qint32> ViewIDs() const
    {
        std::vector<qint32> ids;
        ids.reserve(FItems.size());
        for (const auto &item : FItems)
            ids.push_back(item.first);
        return ids;
    }

    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);
    const TOnRequestModificationStamp &OnRequestModificationStamp() const { return FOnRequestModificationStamp; }
    void SetOnRequestModificationStamp(TOnRequestModificationStamp aValue)
    {
        FOnRequestModificationStamp = std::move(aValue);
    }

private:
    std::map<qint32, std::unique_ptr<TToDoManualSortIndex>> FItems;
    TOnRequestModificationStamp FOnRequestModificationStamp;
};

class TToDoView
{
public:
    // With aParent the view is appended to its children (and belongs to it). The ID is the
    // manager's next one when aGenerateID and a manager are given, else 0.
    TToDoView(TToDoViewManager *aToDoViewManager, TToDoView *aParent, bool aGenerateID);
    // Leaves the parent and frees the child views; the manual order stays with the manager.
    ~TToDoView();
    TToDoView(const TToDoView &) = delete;
    TToDoView &operator=(const TToDoView &) = delete;

    qint32 ID() const { return FID; }
    const IZUVFilterManagerPtr &FilterManager() const { return FFilterManager; }
    const IZUVFilterManagerPtr &ParentFilterManager() const { return FParentFilterManager; }
    const IZUVFilterManagerPtr &ChildFilterManager() const { return FChildFilterManager; }
    ToDoFilterUIData &FilterUIControlsData() { return FFilterUIControlsData; }
    const ToDoFilterUIData &FilterUIControlsData() const { return FFilterUIControlsData; }
    TGroupingSettings &Grouping() { return FGrouping; }
    TSortingSettings &Sorting() { return FSorting; }
    TVTVColumns &Columns() { return FColumns; }
    TToDoView *Parent() const { return FParent; }
    TToDoViewManager *ToDoViewManager() const { return FToDoViewManager; }
    TAttribsInTaskCounterList &FlagsCounter() { return FFlagsCounter; }
    TAttribsInTaskCounterList &ContextsCounter() { return FContextsCounter; }
    TZUVTaskCounter &TasksCounter() { return FTasksCounter; }
    const TZUVTaskCounter &TasksCounter() const { return FTasksCounter; }

    const QString &ViewName() const { return FViewName; }
    void SetViewName(const QString &aValue) { FViewName = aValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool aValue) { FVisible = aValue; }
    qint32 HotKey() const { return FHotKey; }
    void SetHotKey(qint32 aValue) { FHotKey = aValue; }
    qint32 IconIndex() const { return FIconIndex; }
    void SetIconIndex(qint32 aValue) { FIconIndex = aValue; }
    TToDoViewList &ChildViews() { return FChildViews; }
    const TToDoViewList &ChildViews() const { return FChildViews; }
    TToDoViewType ToDoViewType() const { return FToDoViewType; }
    void SetToDoViewType(TToDoViewType aValue) { FToDoViewType = aValue; }
    bool IsFolder() const { return FIsFolder; }
    void SetIsFolder(bool aValue) { FIsFolder = aValue; }
    bool SelectedInTree() const { return FSelectedInTree; }
    void SetSelectedInTree(bool aValue) { FSelectedInTree = aValue; }

    // Index in the parent's children; -1 without parent.
    int Position() const;
    int AllChildCount() const;

    // Raises when aNewParent is the view or one of its descendants. A negative position or
    // one past the end appends. Without a new parent the caller owns the view.
    void MoveToNewParent(TToDoView *aNewParent, int aPosition = -1);
    void MoveTo(TToDoView *aAnchorView, TViewAttachMode aAttachMode);
    bool HasAsParent(const TToDoView *aToDoView) const;

    // Copies the settings of aSrc (not its children) through the binary form; keeps the
    // name, and the ID and the type unless told otherwise.
    void Assign(const TToDoView &aSrc, bool aAssignViewType, bool aAssignID);
    std::unique_ptr<TToDoView> CloneTodoView() const;
    // A copy with a fresh ID, placed relative to aAnchorView (nullptr: this view).
    TToDoView *DuplicateToDoView(TToDoView *aAnchorView, TViewAttachMode aAttachMode, bool aRecursively);
    void ClearVisualFilters();

    // Compiles the panel's bounds and, when used, the advanced filter into the filter manager.
    void PrepareFilterExecution();
    IZUVFilterEvaluatorPtr GetCurrentEvaluator();
    IZUVFilterEvaluatorPtr GetParentEvaluator();
    IZUVFilterEvaluatorPtr GetChildEvaluator();
    bool SetupAdvancedFilterDlg();
    bool SetupParentFilterDlg();
    bool SetupChildFilterDlg();

    void ShowParentsOrHideChildViews();
    bool ContainsPredefinedViews() const;
    TToDoView *GetFirstNonFolderChildView();
    TToDoView *GetMyFolderView() const;

    // The view's manual order (created when missing); an Active Starred view shares the
    // Starred view's.
    TToDoManualSortIndex *ToDoManualSortIndex();
    bool IsToDoManualSortIndexExists() const;
    void ReplaceToDoManualSortIndex(std::unique_ptr<TToDoManualSortIndex> aIndex);
    void ClearManualSorting();
    qint64 RequestModificationStamp() const;

    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion, bool aSaveChildViews);
    void LoadFromStream(QIODevice &aStream, qint32 aVersion);
    void SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager, bool aSaveChildViews,
                   bool aSaveHiddenViews) const;
    bool LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                     QStringList *aErrors, bool aLoadChildViews);

private:
    friend class TToDoViewManager;

    IZUVFilterManagerPtr NewFilterManager() const;
    void WriteRecord(QIODevice &aStream, qint32 aStreamVersion, bool aSaveChildViews, bool aCheckID);
    void LoadRecord(QIODevice &aStream, qint32 aVersion, int aDepth);
    void LoadLegacyRecord(QIODevice &aStream, qint32 aVersion);
    // The ID under which the view's manual order is kept; 0 when there is none.
    qint32 ManualSortViewID(bool aCheckOwnID) const;
    IZUVFilterEvaluatorPtr EvaluatorOf(IZUVFilterManager &aManager) const;
    // A view of the element's predefined type when the manager has one, else a new view.
    static std::unique_ptr<TToDoView> TakeViewForElement(TToDoViewManager *aManager, const TXMLNode &aElement,
                                                         TToDoView *&aExisting);
    // The views whose XML is being read, innermost first: a view read new is not in the tree
    // yet, so the tree alone cannot tell what a nested element would end up inside.
    struct TViewsBeingRead
    {
        const TToDoView *View;
        const TViewsBeingRead *Outer;
    };
    bool LoadFromXMLWithin(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                           QStringList *aErrors, bool aLoadChildViews, const TViewsBeingRead *aOuter);
    TToDoView *DuplicateInto(TToDoView *aAnchorView, TViewAttachMode aAttachMode, const QString &aSuffix);

    qint32 FID = 0;
    IZUVFilterManagerPtr FFilterManager;
    QString FViewName;
    ToDoFilterUIData FFilterUIControlsData;
    TToDoViewManager *FToDoViewManager = nullptr;
    TGroupingSettings FGrouping;
    TSortingSettings FSorting;
    bool FVisible = true;
    qint32 FHotKey = 0;
    TVTVColumns FColumns;
    TToDoViewType FToDoViewType = tdvtRegular;
    IZUVFilterManagerPtr FParentFilterManager;
    IZUVFilterManagerPtr FChildFilterManager;
    TToDoViewList FChildViews;
    bool FIsFolder = false;
    TToDoView *FParent = nullptr;
    qint32 FIconIndex = -1;
    bool FSelectedInTree = false;
    TAttribsInTaskCounterList FFlagsCounter;
    TAttribsInTaskCounterList FContextsCounter;
    TZUVTaskCounter FTasksCounter;
};

class TToDoViewManager
{
public:
    TToDoViewManager(IZUVFieldDefsPtr aIZUVFieldDef, const QString &aFilterObjName);
    ~TToDoViewManager();
    TToDoViewManager(const TToDoViewManager &) = delete;
    TToDoViewManager &operator=(const TToDoViewManager &) = delete;

    // Frees every view below the root, restarts the IDs and drops the manual orders.
    void Clear();
    qint32 GenerateToDoViewID() { return ++FNextID; }
    qint32 NextID() const { return FNextID; }

    TToDoView *RootView() const { return FRootView.get(); }
    const IZUVFieldDefsPtr &ZUVFieldDef() const { return FIZUVFieldDef; }
    const QString &FilterObjName() const { return FFilterObjName; }

    // Depth-first pre-order below the root; the first match.
    TToDoView *GetViewByName(const QString &aViewName) const;
    TToDoView *GetViewByID(qint32 aViewID) const;
    TToDoView *GetViewByType(TToDoViewType aViewType) const;
    TToDoView *GetViewByShortCut(quint16 aShortCut) const;
    bool IsViewNameUniq(const QString &aNewName, const TToDoView *aExcludeView) const;
    QString GetUniqViewName(const QString &aNameBase, const TToDoView *aExcludeView) const;
    int AllViewsCount() const { return FRootView->AllChildCount(); }
    int ChildViewsCount() const { return FRootView->ChildViews().Count(); }
    void GetToDoViewNames(QStringList &aViewNames, bool aIncludeFolders, bool aIncludeHierarchicalViews) const;

    TToDoManualSortIndex *FindManualSortIndexByViewID(qint32 aViewID) const;
    void AddManualSortIndex(qint32 aViewID, std::unique_ptr<TToDoManualSortIndex> aIndex);
    void RemoveManualSortIndex(qint32 aViewID) { FManualOrderingList.Remove(aViewID); }
    void CloneManualSortIndex(qint32 aViewID, qint32 aNewViewID);
    void RemoveManualSortIndexForViewAndAllChildViews(qint32 aViewID);
    const TManualOrderingList &ManualOrderingList() const { return FManualOrderingList; }

    qint32 FindParentImageIndex(qint32 aViewID) const;
    qint32 FindParentImageIndex(const TToDoView *aToDoView) const;
    void ClearAllSelectionMarks();
    bool DisableCountersForAllViews();
    void RemoveFreeItem(TToDoView *aToDoView) { delete aToDoView; }

    // The product's predefined views (aOnlyByThisType tdvtRegular: the whole tree), merged
    // with the views that exist. aIconSize is not used.
    void CreateDefaultToDoViews(TImageLibraryManager *aImageLibrary, int aIconSize, TToDoViewType aOnlyByThisType,
                                const QString &aRenameExistingWithPostfix, bool aMoveExistingToZUV3Group,
                                bool bKeepExitingViewsStructure);
    void ResetIconsForAllDefaultViews(TImageLibraryManager *aImageLibrary);
    // A default view carries on under the ID of the view it replaces.
    static void SetViewID(TToDoView &aView, qint32 aID);

    const TOnRequestModificationStamp &OnRequestModificationStamp() const { return FOnRequestModificationStamp; }
    void SetOnRequestModificationStamp(TOnRequestModificationStamp aValue);
    TOnImportExportReplaceDataValue OnImportExportReplaceDataValue;
    bool LastImportContainsViews() const { return FLastImportContainsViews; }
    void SetLastImportContainsViews(bool aValue) { FLastImportContainsViews = aValue; }

    // Holders of view references (workspaces) hear of every view made with this manager as
    // it is freed, edited copies included, so that no reference outlives its view.
    using TOnViewFreed = std::function<void(const TToDoView *)>;
    void AddViewFreedListener(const void *aHolder, TOnViewFreed aNotify);
    void RemoveViewFreedListener(const void *aHolder);

    // The views block: "ZUVViews", version 10 to 12 written, 0 to 12 read.
    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion);
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager) const;
    void SaveToXMLSelected(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                           const std::vector<TToDoView *> &aSelectedViewsList) const;
    bool LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                     QStringList *aErrors, bool bIgnoreExistedViews);

private:
    friend class TToDoView;
    void SetDefaultCountersOfOlderFiles();
    // Pre-order over every view below the root.
    void ForEachView(const std::function<void(TToDoView *)> &aVisit) const;
    void NotifyViewFreed(const TToDoView *aView);

    qint32 FNextID = 0;
    IZUVFieldDefsPtr FIZUVFieldDef;
    QString FFilterObjName;
    TOnRequestModificationStamp FOnRequestModificationStamp;
    TManualOrderingList FManualOrderingList;
    std::unique_ptr<TToDoView> FRootView;
    bool FLastImportContainsViews = false;
    std::vector<std::pair<const void *, TOnViewFreed>> FViewFreedListeners;
};

// Resource texts of the views.
namespace ToDoViewTexts {
inline const QString Copy = QStringLiteral("copy");
inline const QString CannotMoveToChild = QStringLiteral("Could not move a view to its child view or to itself.");
} // namespace ToDoViewTexts
