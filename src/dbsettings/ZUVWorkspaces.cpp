#include "dbsettings/ZUVWorkspaces.h"

#include "dbsettings/ImageLibrary.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"
#include "model/SettingsXML.h"

#include <algorithm>

namespace {

const QString KWorkspace = QStringLiteral("Workspace");
const QString KIcoData = QStringLiteral("IcoData");

// The fewest bytes a version-1 workspace takes, to bound the count read from a stream.
constexpr qint64 kMinWorkspaceBytes = 4 + 4 + 7 + 16 + 4 + 4 + 4;

// Any failure gives the null GUID.
TGUID GUIDFromXMLText(const QString &aText)
{
    try {
        return StrToGUIDBraced(Trim(aText));
    } catch (const Exception &) {
        return TGUID();
    }
}

void ForEachViewAndChildren(TToDoView *aView, const std::function<void(TToDoView *)> &aVisit)
{
    aVisit(aView);
    // By snapshot: visiting may not change the tree, but the children list is not ours.
    std::vector<TToDoView *> children;
    for (int i = 0; i < aView->ChildViews().Count(); ++i)
        children.push_back(aView->ChildViews()[i]);
    for (TToDoView *child : children)
        ForEachViewAndChildren(child, aVisit);
}

} // namespace

// ---- TZUVWorkSpace: life ---------------------------------------------------------------------

TZUVWorkSpace::TZUVWorkSpace(TToDoViewManager *aToDoViewManager) : FToDoViewManager(aToDoViewManager)
{
    if (FToDoViewManager)
        FToDoViewManager->AddViewFreedListener(this, [this](const TToDoView *aView) { ForgetFreedView(aView); });
    Clear();
}

TZUVWorkSpace::~TZUVWorkSpace()
{
    if (FToDoViewManager)
        FToDoViewManager->RemoveViewFreedListener(this);
    FSelectedView = nullptr;
    FModifiedViews.clear();
}

void TZUVWorkSpace::ForgetFreedView(const TToDoView *aView)
{
    if (FSelectedView == aView)
        FSelectedView = nullptr;
}

void TZUVWorkSpace::Clear()
{
    FSelectedView = nullptr;
    FModifiedViews.clear();
    FExpandedViewIDs.Clear();
    FViewSettingsOpen = false;
    FSyncZoomWithFirstTab = false;
    FZoomTaskGuid = TGUID();
    FTaskPropertiesMode = true;
    FTaskPropertiesPanelOpen = true;
    FViewPanelOpen = true;
    FIsPinned = false;
    FSyncSelectionWithFirstTab = false;
    FSelectedGuids.clear();
    FDefaultZoomGuid = TGUID();
    FDefaultViewID = -10;
    FIndexBeforeClose = 0;
    FIsDefaultLocked = false;
    FTabIconIndex = -10;
    FHotKey = 0;
    FTabColorMark = 2147483647;
    FTaskPropertyPreviewMode = true;
    FShowViewCounterInTab = true;
}

// ---- TZUVWorkSpace: selected view ------------------------------------------------------------

TToDoView *TZUVWorkSpace::MasterOf(const TToDoView *aView) const
{
    TToDoView *master = aView && FToDoViewManager ? FToDoViewManager->GetViewByID(aView->ID()) : nullptr;
    if (!master)
        throw TZUVInternalError(ZUVWorkspaceTexts::MasterViewMissing);
    return master;
}

TToDoView *TZUVWorkSpace::AllTasksView() const
{
    return FToDoViewManager ? FToDoViewManager->GetViewByType(tdvtAllTasks) : nullptr;
}

TToDoView *TZUVWorkSpace::SelectedView() const
{
    if (!FSelectedView)
        return nullptr;
    const auto it = FModifiedViews.find(FSelectedView->ID());
    if (it == FModifiedViews.end())
        return FSelectedView;
    const TToDoView *master = MasterOf(FSelectedView);
    TToDoView *copy = it->second.get();
    copy->SetViewName(master->ViewName());
    copy->SetIconIndex(master->IconIndex());
    return copy;
}

void TZUVWorkSpace::SetSelectedView(TToDoView *aView)
{
    // The tab's own copy stands for its master, so that freeing the copy leaves the tab
    // showing the master.
    if (aView && FToDoViewManager) {
        const auto it = FModifiedViews.find(aView->ID());
        if (it != FModifiedViews.end() && it->second.get() == aView)
            if (TToDoView *master = FToDoViewManager->GetViewByID(aView->ID()))
                aView = master;
    }
    FSelectedView = aView;
    UpdateWorkspaceCounterSettings(FLoadCountersFromNextView);
    FLoadCountersFromNextView = FSelectedView != nullptr;
}

void TZUVWorkSpace::UpdateWorkspaceCounterSettings(bool aLoadCounterValues)
{
    if (!FSelectedView)
        return;
    const TToDoView *master = MasterOf(FSelectedView);
    const TZUVTaskCounter &source = master->TasksCounter();
    FTaskCounter.ViewID = FSelectedView->ID();
    FTaskCounter.Workspace = this;
    FTaskCounter.SetEnabled(source.Enabled());
    FTaskCounter.SetCounterType(source.CounterType());
    FTaskCounter.SetHideIfZero(source.HideIfZero());
    FTaskCounter.SetCounterHierarchy(source.CounterHierarchy());
    FTaskCounter.SetIgnoreFolders(source.IgnoreFolders());
    if (aLoadCounterValues) {
        FTaskCounter.Completed = source.Completed;
        FTaskCounter.NotCompleted = source.NotCompleted;
        FTaskCounter.Started = source.Started;
        FTaskCounter.Overdue = source.Overdue;
    }
}

QString TZUVWorkSpace::NameWithCounter() const
{
    if (FTaskCounter.Enabled() && FShowViewCounterInTab) {
        const QString first = FTaskCounter.StrValue1();
        const QString second = FTaskCounter.StrValue2();
        if (!(first + second).isEmpty())
            return QLatin1Char('(') + first + (first.isEmpty() ? QString() : QStringLiteral("|")) + second +
                   QStringLiteral(") ") + FName;
    }
    return FName;
}

QString TZUVWorkSpace::NameWithAsteriskIfModified() const
{
    const QString name = NameWithCounter();
    return IsDefaultSet() && !IsInDefaultState() ? QLatin1Char('*') + name : name;
}

// ---- TZUVWorkSpace: default state ------------------------------------------------------------

bool TZUVWorkSpace::IsInDefaultState() const
{
    if (!IsDefaultSet() || !FSelectedView)
        return false;
    const TToDoView *view = SelectedView();
    return view && view->ID() == FDefaultViewID && FZoomTaskGuid == FDefaultZoomGuid;
}

void TZUVWorkSpace::SetCurrentStateAsDefault()
{
    const TToDoView *view = SelectedView();
    FDefaultViewID = view ? view->ID() : -10;
    FDefaultZoomGuid = FZoomTaskGuid;
}

void TZUVWorkSpace::RestoreDefaultState()
{
    SetSelectedView(GetViewByID(FDefaultViewID));
    FZoomTaskGuid = FDefaultZoomGuid;
}

// ---- TZUVWorkSpace: views --------------------------------------------------------------------

TToDoView *TZUVWorkSpace::GetViewByName(const QString &aViewName) const
{
    TToDoView *view = FToDoViewManager ? FToDoViewManager->GetViewByName(aViewName) : nullptr;
    return view ? GetViewByID(view->ID()) : nullptr;
}

TToDoView *TZUVWorkSpace::GetViewByID(qint32 aViewID) const
{
    const auto it = FModifiedViews.find(aViewID);
    if (it != FModifiedViews.end())
        return it->second.get();
    return FToDoViewManager ? FToDoViewManager->GetViewByID(aViewID) : nullptr;
}

TToDoView *TZUVWorkSpace::CloneView(const TToDoView *aToDoView)
{
    if (!aToDoView)
        return nullptr;
    const auto it = FModifiedViews.find(aToDoView->ID());
    if (it != FModifiedViews.end())
        return it->second.get();
    std::unique_ptr<TToDoView> clone = aToDoView->CloneTodoView();
    TToDoView *result = clone.get();
    FModifiedViews[aToDoView->ID()] = std::move(clone);
    return result;
}

bool TZUVWorkSpace::IsViewModified(const TToDoView *aToDoView) const
{
    return aToDoView && IsViewModified(aToDoView->ID());
}

bool TZUVWorkSpace::IsViewModified(const QString &aViewName) const
{
    const TToDoView *view = FToDoViewManager ? FToDoViewManager->GetViewByName(aViewName) : nullptr;
    return IsViewModified(view);
}

void TZUVWorkSpace::SaveSelectedView()
{
    if (!FSelectedView)
        return;
    const auto it = FModifiedViews.find(FSelectedView->ID());
    if (it == FModifiedViews.end())
        return;
    TToDoView *master = MasterOf(FSelectedView);
    master->Assign(*it->second, true, false);
    std::unique_ptr<TToDoView> copy = std::move(it->second);
    FModifiedViews.erase(it);
    copy.reset();
    SetSelectedView(master);
}

void TZUVWorkSpace::RevertSelectedView()
{
    if (!FSelectedView)
        return;
    const qint32 id = FSelectedView->ID();
    SetSelectedView(FToDoViewManager ? FToDoViewManager->GetViewByID(id) : nullptr);
    FModifiedViews.erase(id);
}

void TZUVWorkSpace::RevertViewAndChildViews(qint32 aViewID, bool bClearSelectedView)
{
    TToDoView *view = FToDoViewManager ? FToDoViewManager->GetViewByID(aViewID) : nullptr;
    if (!view)
        return;
    ForEachViewAndChildren(view, [&](TToDoView *v) {
        const qint32 id = v->ID();
        if (bClearSelectedView && FSelectedView && FSelectedView->ID() == id)
            SetSelectedView(AllTasksView());
        FModifiedViews.erase(id);
        FExpandedViewIDs.Remove(id);
    });
}

void TZUVWorkSpace::SetManualSortingModeForView(const QString &aViewName, bool aValue)
{
    TToDoView *view = GetViewByName(aViewName);
    if (view && view->Sorting().ManualSorting != aValue)
        CloneView(view)->Sorting().ManualSorting = aValue;
}

void TZUVWorkSpace::SetSortingForView(const QString &aViewName, qint32 aSortBy1, qint32 aSortBy2, qint32 aSortBy3,
                                      qint32 aSortBy4)
{
    TToDoView *view = GetViewByName(aViewName);
    if (!view)
        return;
    const TSortingSettings &s = view->Sorting();
    if (!s.ManualSorting && s.SortBy1 == aSortBy1 && s.SortBy2 == aSortBy2 && s.SortBy3 == aSortBy3 &&
        s.SortBy4 == aSortBy4)
        return;
    TSortingSettings &target = CloneView(view)->Sorting();
    target.ManualSorting = false;
    target.SortBy1 = aSortBy1;
    target.SortBy2 = aSortBy2;
    target.SortBy3 = aSortBy3;
    target.SortBy4 = aSortBy4;
}

qint32 TZUVWorkSpace::GetSorting1ForView(const QString &aViewName) const
{
    TToDoView *view = GetViewByName(aViewName);
    return view ? view->Sorting().SortBy1 : 1;
}

bool TZUVWorkSpace::IsViewInManualSortingMode(const QString &aViewName) const
{
    TToDoView *view = GetViewByName(aViewName);
    return view && view->Sorting().ManualSorting;
}

TToDoView *TZUVWorkSpace::DuplicateOne(const TToDoView *aSource, TToDoView *aAnchorView, TViewAttachMode aAttachMode)
{
    const TToDoView *source = GetViewByID(aSource->ID());
    if (!source)
        source = aSource;
    auto copy = std::make_unique<TToDoView>(FToDoViewManager, nullptr, true);
    copy->Assign(*source, false, false);
    copy->SetViewName(FToDoViewManager->GetUniqViewName(aSource->ViewName() + QStringLiteral("-") + ToDoViewTexts::Copy,
                                                        nullptr));
    copy->SetHotKey(0);
    copy->MoveTo(aAnchorView, aAttachMode);
    return copy.release();
}

TToDoView *TZUVWorkSpace::DuplicateToDoView(TToDoView *aToDoViewToDuplicate, TToDoView *aAnchorView,
                                            TViewAttachMode aAttachMode, bool aRecursively)
{
    if (!aToDoViewToDuplicate || !FToDoViewManager)
        return nullptr;
    TToDoView *copy =
        DuplicateOne(aToDoViewToDuplicate, aAnchorView ? aAnchorView : aToDoViewToDuplicate, aAttachMode);
    if (!aRecursively)
        return copy;
    if (copy->HasAsParent(aToDoViewToDuplicate)) {
        // Copying a subtree into itself would never end; the failed copy does not stay behind.
        delete copy;
        throw Exception(ToDoViewTexts::CannotMoveToChild);
    }
    std::function<void(TToDoView *, TToDoView *)> copyChildren = [&](TToDoView *aSource, TToDoView *aTarget) {
        std::vector<TToDoView *> children;
        for (int i = 0; i < aSource->ChildViews().Count(); ++i)
            children.push_back(aSource->ChildViews()[i]);
        for (TToDoView *child : children)
            copyChildren(child, DuplicateOne(child, aTarget, vamAddChildLast));
    };
    copyChildren(aToDoViewToDuplicate, copy);
    return copy;
}

// ---- TZUVWorkSpace: expanded folders, selection, last view per folder --------------------------

void TZUVWorkSpace::AddExpandedViewID(qint32 aViewID, bool bExpanded)
{
    if (bExpanded)
        FExpandedViewIDs.Add(aViewID);
    else
        FExpandedViewIDs.Remove(aViewID);
}

void TZUVWorkSpace::GetExpandedViewsFromWorkspace(const TZUVWorkSpace *aSource)
{
    if (aSource && aSource != this)
        FExpandedViewIDs.Assign(aSource->FExpandedViewIDs);
}

void TZUVWorkSpace::GetSelectionFromWorkspace(const TZUVWorkSpace *aSource)
{
    if (!aSource || aSource == this)
        return;
    FSelectedGuids = aSource->FSelectedGuids;
}

void TZUVWorkSpace::StoreSelectedViewForItsFolder(const TToDoView *aSelectedView)
{
    if (!aSelectedView)
        return;
    for (const TToDoView *folder = aSelectedView->GetMyFolderView(); folder; folder = folder->GetMyFolderView())
        FFoldersWithSelection[folder->ID()] = aSelectedView->ID();
}

TToDoView *TZUVWorkSpace::FindSelectedViewForFolder(TToDoView *aFolderView)
{
    if (!aFolderView || !aFolderView->IsFolder())
        return aFolderView;
    TToDoView *found = nullptr;
    const auto it = FFoldersWithSelection.find(aFolderView->ID());
    if (it != FFoldersWithSelection.end() && FToDoViewManager) {
        found = FToDoViewManager->GetViewByID(it->second);
        if (found && !found->HasAsParent(aFolderView)) {
            FFoldersWithSelection.erase(it);
            found = nullptr;
        }
    }
    if (found)
        return found;
    if (TToDoView *first = aFolderView->GetFirstNonFolderChildView())
        return first;
    return aFolderView;
}

// ---- TZUVWorkSpace: detaching views ----------------------------------------------------------

void TZUVWorkSpace::DetachSelectedView()
{
    FStoredSelectedViewID = FSelectedView ? FSelectedView->ID() : -10;
    SetSelectedView(nullptr);
    FModifiedViews.clear();
}

void TZUVWorkSpace::ReAttachSelectedView()
{
    TToDoView *view = nullptr;
    if (FStoredSelectedViewID != -10 && FToDoViewManager)
        view = FToDoViewManager->GetViewByID(FStoredSelectedViewID);
    if (!view)
        view = AllTasksView();
    SetSelectedView(view);
    FStoredSelectedViewID = -10;
}

void TZUVWorkSpace::ReAttachSelectedViewByName()
{
    if (FStoredViewName.isEmpty())
        return;
    TToDoView *view = FToDoViewManager ? FToDoViewManager->GetViewByName(FStoredViewName) : nullptr;
    if (!view)
        view = AllTasksView();
    SetSelectedView(view);
    FStoredViewName.clear();
}

// ---- TZUVWorkSpace: binary record ------------------------------------------------------------

void TZUVWorkSpace::SaveToStream(QIODevice &aStream, qint32 aWorspaceStreamVer, qint32 aViewStreamVer) const
{
    const qint32 v = aWorspaceStreamVer;
    WriteStreamString(aStream, FName);
    WriteInt32(aStream, FSelectedView ? FSelectedView->ID() : -10);
    WriteBool(aStream, FViewPanelOpen);
    WriteBool(aStream, FViewSettingsOpen);
    WriteBool(aStream, FTaskPropertiesPanelOpen);
    WriteBool(aStream, FTaskPropertiesMode);
    WriteBool(aStream, FIsPinned);
    WriteBool(aStream, FSyncZoomWithFirstTab);
    WriteBool(aStream, FSyncSelectionWithFirstTab);
    WriteGUID(aStream, FZoomTaskGuid);
    FExpandedViewIDs.SaveToStream(aStream);
    WriteInt32(aStream, aViewStreamVer);
    WriteInt32(aStream, static_cast<qint32>(FModifiedViews.size()));
    for (const auto &[id, view] : FModifiedViews)
        view->SaveToStream(aStream, aViewStreamVer, false);
    if (v >= 2) {
        WriteInt32(aStream, static_cast<qint32>(FFoldersWithSelection.size()));
        for (const auto &[folderID, viewID] : FFoldersWithSelection) {
            WriteInt32(aStream, folderID);
            WriteInt32(aStream, viewID);
        }
    }
    if (v >= 3) {
        WriteInt32(aStream, FDefaultViewID);
        WriteGUID(aStream, FDefaultZoomGuid);
    }
    if (v >= 4)
        WriteBool(aStream, FIsDefaultLocked);
    if (v >= 5) {
        WriteInt32(aStream, FTabIconIndex);
        WriteInt32(aStream, FHotKey);
        WriteInt32(aStream, FTabColorMark);
    }
    if (v >= 6) {
        WriteBool(aStream, FTaskPropertyPreviewMode);
        WriteBool(aStream, FShowViewCounterInTab);
    }
}

void TZUVWorkSpace::LoadFromStream(QIODevice &aStream, qint32 aVersion)
{
    Clear();
    FName = ReadStreamString(aStream);
    const qint32 selectedID = ReadInt32(aStream);
    SetSelectedView(FToDoViewManager ? FToDoViewManager->GetViewByID(selectedID) : nullptr);
    FViewPanelOpen = ReadBool(aStream);
    FViewSettingsOpen = ReadBool(aStream);
    FTaskPropertiesPanelOpen = ReadBool(aStream);
    FTaskPropertiesMode = ReadBool(aStream);
    FIsPinned = ReadBool(aStream);
    FSyncZoomWithFirstTab = ReadBool(aStream);
    FSyncSelectionWithFirstTab = ReadBool(aStream);
    FZoomTaskGuid = ReadGUID(aStream);
    FExpandedViewIDs.ReadFromStream(aStream);
    const qint32 viewsVersion = ReadInt32(aStream);
    // Copies written by a newer program cannot be read field by field.
    if (viewsVersion < 0 || viewsVersion > ToDoViewsStreamVersion)
        throw EReadError(QStringLiteral("To-Do stream version mismatch"));
    const qint32 copies = ReadItemCount(aStream, 4);
    for (qint32 i = 0; i < copies; ++i) {
        auto copy = std::make_unique<TToDoView>(FToDoViewManager, nullptr, false);
        copy->LoadFromStream(aStream, viewsVersion);
        const qint32 id = copy->ID();
        FModifiedViews[id] = std::move(copy);
    }
    if (aVersion >= 2) {
        const qint32 entries = ReadItemCount(aStream, 8);
        for (qint32 i = 0; i < entries; ++i) {
            const qint32 folderID = ReadInt32(aStream);
            FFoldersWithSelection[folderID] = ReadInt32(aStream);
        }
    }
    if (aVersion >= 3) {
        FDefaultViewID = ReadInt32(aStream);
        FDefaultZoomGuid = ReadGUID(aStream);
    }
    if (aVersion >= 4)
        FIsDefaultLocked = ReadBool(aStream);
    if (aVersion >= 5) {
        FTabIconIndex = ReadInt32(aStream);
        FHotKey = ReadInt32(aStream);
        FTabColorMark = ReadInt32(aStream);
    }
    if (aVersion >= 6) {
        FTaskPropertyPreviewMode = ReadBool(aStream);
        FShowViewCounterInTab = ReadBool(aStream);
    }
}

// ---- TZUVWorkSpace: XML ----------------------------------------------------------------------

void TZUVWorkSpace::SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager) const
{
    TXMLNode n = aXMLNodeParent.AddChild(KWorkspace);
    n.SetAttribute(QStringLiteral("Name"), FName);
    // An imported tab not yet attached to its view still names it.
    n.SetAttribute(QStringLiteral("View"), FSelectedView ? FSelectedView->ViewName() : FStoredViewName);
    if (FSyncZoomWithFirstTab)
        WriteXMLAttrBool(n, QStringLiteral("SyncZoom"), true);
    if (FSyncSelectionWithFirstTab)
        WriteXMLAttrBool(n, QStringLiteral("SyncSelect"), true);
    if (!IsNullGUID(FZoomTaskGuid))
        n.SetAttribute(QStringLiteral("Zoom"), GUIDToStrAlways(FZoomTaskGuid));
    if (!FViewPanelOpen)
        WriteXMLAttrBool(n, QStringLiteral("ViewPanelOpen"), false);
    if (FViewSettingsOpen)
        WriteXMLAttrBool(n, QStringLiteral("ViewSettingsOpen"), true);
    if (!FTaskPropertiesPanelOpen)
        WriteXMLAttrBool(n, QStringLiteral("TaskPropertiesPanelOpen"), false);
    if (!FTaskPropertiesMode)
        WriteXMLAttrBool(n, QStringLiteral("TaskPropertiesMode"), false);
    if (!FTaskPropertyPreviewMode)
        WriteXMLAttrBool(n, QStringLiteral("TaskPropertyPreviewMode"), false);
    if (FIsPinned)
        WriteXMLAttrBool(n, QStringLiteral("IsPinned"), true);
    if (FHotKey != 0)
        WriteXMLAttrInt(n, QStringLiteral("HotKey"), FHotKey);
    if (FTabColorMark != 2147483647)
        WriteXMLAttrInt(n, QStringLiteral("TabColorMark"), FTabColorMark);
    if (!FShowViewCounterInTab)
        WriteXMLAttrBool(n, QStringLiteral("ShowViewCounterInTab"), false);
    if (IsDefaultSet()) {
        const TToDoView *view = FToDoViewManager ? FToDoViewManager->GetViewByID(FDefaultViewID) : nullptr;
        n.SetAttribute(QStringLiteral("DefaultView"), view ? view->ViewName() : QString());
        if (!IsNullGUID(FDefaultZoomGuid))
            n.SetAttribute(QStringLiteral("DefaultZoomGuid"), GUIDToStrAlways(FDefaultZoomGuid));
        if (FIsDefaultLocked || FStoredIsDefaultLocked)
            WriteXMLAttrBool(n, QStringLiteral("IsDefaultLocked"), true);
    }
    if (FTabIconIndex == -10)
        return;
    if (FTabIconIndex < 0) {
        TXMLNode icon = n.AddChild(KIcoData);
        WriteXMLAttrInt(icon, QStringLiteral("IconIndex"), FTabIconIndex);
        return;
    }
    // An index the library does not hold has no picture to carry.
    if (!aImageLibraryManager || FTabIconIndex >= aImageLibraryManager->Count())
        return;
    QString caption;
    QByteArray base64;
    aImageLibraryManager->GetIconInBase64Format(FTabIconIndex, caption, base64);
    TXMLNode icon = n.AddChild(KIcoData);
    icon.SetText(QString::fromLatin1(base64));
    icon.SetAttribute(QStringLiteral("Caption"), caption);
}

void TZUVWorkSpace::LoadFromXML(const TXMLNode &aXMLNode, TImageLibraryManager *aImageLibraryManager,
                                const std::function<QString(qint32 aHotKey)> &aOnGetHotkeyOwner)
{
    if (aXMLNode.IsNull())
        return;
    const TXMLNode &n = aXMLNode;
    FName = n.AttributeOr(QStringLiteral("Name"));
    FStoredViewName = n.AttributeOr(QStringLiteral("View"));
    ReadXMLAttrBool(n, QStringLiteral("SyncZoom"), FSyncZoomWithFirstTab);
    ReadXMLAttrBool(n, QStringLiteral("SyncSelect"), FSyncSelectionWithFirstTab);
    if (const std::optional<QString> zoom = n.Attribute(QStringLiteral("Zoom")))
        FZoomTaskGuid = GUIDFromXMLText(*zoom);
    ReadXMLAttrBool(n, QStringLiteral("ViewPanelOpen"), FViewPanelOpen);
    ReadXMLAttrBool(n, QStringLiteral("ViewSettingsOpen"), FViewSettingsOpen);
    ReadXMLAttrBool(n, QStringLiteral("TaskPropertiesPanelOpen"), FTaskPropertiesPanelOpen);
    ReadXMLAttrBool(n, QStringLiteral("TaskPropertiesMode"), FTaskPropertiesMode);
    ReadXMLAttrBool(n, QStringLiteral("TaskPropertyPreviewMode"), FTaskPropertyPreviewMode);
    ReadXMLAttrBool(n, QStringLiteral("IsPinned"), FIsPinned);
    int value = 0;
    if (ReadXMLAttrInt(n, QStringLiteral("HotKey"), value)) {
        // A key that already belongs to something else is not taken over.
        const QString owner = aOnGetHotkeyOwner ? aOnGetHotkeyOwner(value) : QString();
        FHotKey = owner.isEmpty() ? value : 0;
    }
    if (ReadXMLAttrInt(n, QStringLiteral("TabColorMark"), value))
        FTabColorMark = value;
    ReadXMLAttrBool(n, QStringLiteral("ShowViewCounterInTab"), FShowViewCounterInTab);
    if (const std::optional<QString> defaultView = n.Attribute(QStringLiteral("DefaultView"))) {
        const TToDoView *view =
            defaultView->isEmpty() || !FToDoViewManager ? nullptr : FToDoViewManager->GetViewByName(*defaultView);
        FDefaultViewID = view ? view->ID() : -10;
        if (const std::optional<QString> zoom = n.Attribute(QStringLiteral("DefaultZoomGuid")))
            FDefaultZoomGuid = GUIDFromXMLText(*zoom);
        ReadXMLAttrBool(n, QStringLiteral("IsDefaultLocked"), FStoredIsDefaultLocked);
    }

    const TXMLNode icon = n.Child(KIcoData);
    if (icon.IsNull()) {
        FTabIconIndex = -10;
        return;
    }
    if (ReadXMLAttrInt(icon, QStringLiteral("IconIndex"), value)) {
        FTabIconIndex = value;
        if (value < 0)
            return;
    }
    if (!aImageLibraryManager)
        return;
    try {
        FTabIconIndex = aImageLibraryManager->FindAddIconFromBase64Format(
            Trim(icon.Text()).toLatin1(), icon.AttributeOr(QStringLiteral("Caption")));
    } catch (const Exception &) {
        // A picture the library refuses leaves the tab without a new icon.
    }
}

// ---- TZUVWorkSpaces --------------------------------------------------------------------------

TZUVWorkSpace *TZUVWorkSpaces::AddWorkspace()
{
    return Add(std::make_unique<TZUVWorkSpace>(FToDoViewManager));
}

void TZUVWorkSpaces::DeleteWorkspace(TZUVWorkSpace *aWorkspace)
{
    const int index = IndexOf(aWorkspace);
    if (index >= 0)
        Delete(index);
}

int TZUVWorkSpaces::RemoveWorkspace(TZUVWorkSpace *aWorkspace)
{
    const int index = IndexOf(aWorkspace);
    if (index >= 0)
        Extract(index).release();
    if (aWorkspace)
        aWorkspace->SetIndexBeforeClose(index);
    return index;
}

int TZUVWorkSpaces::GetWorkspaceIndexByHotkey(qint32 aHotKey) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->HotKey() == aHotKey)
            return i;
    return -1;
}

void TZUVWorkSpaces::ReArrangeWorkspaces(const std::vector<TZUVWorkSpace *> &aNewOrder)
{
    std::vector<std::unique_ptr<TZUVWorkSpace>> ordered;
    for (TZUVWorkSpace *workspace : aNewOrder) {
        const int index = IndexOf(workspace);
        if (index >= 0)
            ordered.push_back(Extract(index));
    }
    while (Count() > 0)
        ordered.push_back(Extract(0));
    ReplaceAll(std::move(ordered));
}

void TZUVWorkSpaces::DetachAllViews()
{
    ForEachFromLast([](TZUVWorkSpace *w) { w->DetachSelectedView(); });
}

void TZUVWorkSpaces::ReAttachAllViews()
{
    ForEachFromLast([](TZUVWorkSpace *w) { w->ReAttachSelectedView(); });
}

void TZUVWorkSpaces::ReAttachAllViewsByName()
{
    ForEachFromLast([](TZUVWorkSpace *w) { w->ReAttachSelectedViewByName(); });
}

void TZUVWorkSpaces::ProcessLockedAfterImport()
{
    for (const auto &w : *this)
        if (w->StoredIsDefaultLocked()) {
            w->SetIsDefaultLocked(true);
            w->SetStoredIsDefaultLocked(false);
        }
}

void TZUVWorkSpaces::BeforeDeleteView(qint32 aDeletedViewID)
{
    for (const auto &w : *this)
        w->RevertViewAndChildViews(aDeletedViewID, true);
}

void TZUVWorkSpaces::SaveToStream(QIODevice &aStream, qint32 aWorspaceStreamVer, qint32 aViewStreamVer) const
{
    if (aWorspaceStreamVer < 1 || aWorspaceStreamVer > ZUVWorkspacesStreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: incorrect save stream version (workspaces): %1").arg(aWorspaceStreamVer));
    WriteInt32(aStream, aWorspaceStreamVer);
    WriteInt32(aStream, Count());
    for (const auto &w : *this)
        w->SaveToStream(aStream, aWorspaceStreamVer, aViewStreamVer);
}

void TZUVWorkSpaces::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    // Version 0 records would hold nothing at all, so any count of them would fit.
    if (version < 1 || version > ZUVWorkspacesStreamVersion)
        throw EReadError(ZUVWorkspaceTexts::StreamVersionMismatch);
    const qint32 count = ReadItemCount(aStream, kMinWorkspaceBytes);
    std::vector<std::unique_ptr<TZUVWorkSpace>> read;
    for (qint32 i = 0; i < count; ++i) {
        read.push_back(std::make_unique<TZUVWorkSpace>(FToDoViewManager));
        read.back()->LoadFromStream(aStream, version);
    }
    ReplaceAll(std::move(read));
}

void TZUVWorkSpaces::SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager) const
{
    for (const auto &w : *this)
        w->SaveToXML(aXMLNodeParent, aImageLibraryManager);
}

int TZUVWorkSpaces::LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                                bool bClearExitingTabs)
{
    if (aXMLNodeParent.IsNull())
        return 0;
    if (bClearExitingTabs)
        Clear();
    int count = 0;
    for (const TXMLNode &child : aXMLNodeParent.Children()) {
        if (!SameText(child.NodeName(), KWorkspace))
            continue;
        AddWorkspace()->LoadFromXML(child, aImageLibraryManager, OnGetHotkeyOwner);
        ++count;
    }
    return count;
}
