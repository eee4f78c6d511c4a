/*
 * Keeps a tree of views under one hidden root and reads and writes it as a versioned binary block
 * or as XML. A view is owned by its parent's child list, and deleting it unlinks it, tells the
 * manager's listeners and deletes its children. Manual orders live in the manager, keyed by view
 * ID, so a view reaches its order through the manager and IDs have to stay distinct. Searches walk
 * the tree in pre-order and leave the root out. For the binary form, the writer and the reader of
 * a record must keep the same field order.
 */
#include "dbsettings/ToDoViewsManager.h"

#include "dbsettings/ImageLibrary.h"
#include "model/SettingsXML.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QBuffer>
#include <algorithm>
#include <limits>

namespace {

// Deepest view tree a stream may hold; deeper input is refused before it exhausts the stack.
constexpr int kMaxViewTreeDepth = 256;

// Element name of a view in XML. Both savers write it, and the reader of nested views uses it to
// tell child views from the other child elements.
const QString KToDoView = QStringLiteral("ToDoView");

// Pre-order over the views below aRoot (aRoot itself excluded); stops when aVisit is true.
TToDoView *FindBelow(const TToDoView *aRoot, const std::function<bool(TToDoView *)> &aVisit)
{
    // A reference, not a copy, with the count read anew on each pass. A visitor that adds or
    // removes views among these children would shift the indexes under the loop.
    const TToDoViewList &children = aRoot->ChildViews();
    for (int i = 0; i < children.Count(); ++i) {
        TToDoView *v = children[i];
        if (aVisit(v))
            return v;
        if (TToDoView *found = FindBelow(v, aVisit))
            return found;
    }
    return nullptr;
}

// Visits the whole subtree by giving FindBelow a visitor that never reports a match. Callers that
// need aRoot too have to handle it themselves.
void ForEachBelow(const TToDoView *aRoot, const std::function<void(TToDoView *)> &aVisit)
{
    FindBelow(aRoot, [&](TToDoView *v) {
        aVisit(v);
        return false;
    });
}

// The buffer works directly on aData and does not own it, so aData has to outlive aBuffer. Callers
// declare the array first for that reason. After writing, seek(0) is needed before reading from
// the same buffer.
QBuffer *OpenBuffer(QByteArray &aData, QBuffer &aBuffer)
{
    aBuffer.setBuffer(&aData);
    aBuffer.open(QIODevice::ReadWrite);
    return &aBuffer;
}

} // namespace

// ---- TToDoViewList -----------------------------------------------------------------------

int TToDoViewList::IndexOf(const TToDoView *aView) const
{
    // Compares pointers, so a clone with the same ID does not count as the same view.
    const auto it = std::find(FItems.begin(), FItems.end(), aView);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Ends only because the destructor of a view erases the view from its parent's list. If that step
// were dropped, the loop would delete the same pointer again.
void TToDoViewList::Clear()
{
    // Each view takes itself out of this list as it goes.
    while (!FItems.empty())
        delete FItems.back();
}

// ---- TManualOrderingList -----------------------------------------------------------------

TToDoManualSortIndex *TManualOrderingList::FindManualSortIndexByViewID(qint32 aID) const
{
    // The returned pointer stays owned by the list and becomes invalid when the entry is replaced
    // or removed.
    const auto it = FItems.find(aID);
    return it == FItems.end() ? nullptr : it->second.get();
}

void TManualOrderingList::Add(qint32 aID, std::unique_ptr<TToDoManualSortIndex> aIndex)
{
    // An index already stored under this ID is destroyed by the assignment, so pointers to it must
    // not be kept across the call.
    FItems[aID] = std::move(aIndex);
}

void TManualOrderingList::SaveToStream(QIODevice &aStream) const
{
    WriteInt32(aStream, static_cast<qint32>(FItems.size()));
    for (const auto &[id, index] : FItems) {
        WriteInt32(aStream, id);
        index->SaveToStream(aStream);
    }
}

// Adds to what the list already holds; the manager clears it beforehand. If an ID occurs twice,
// the later entry replaces the earlier one.
void TManualOrderingList::LoadFromStream(QIODevice &aStream)
{
    const qint32 count = ReadInt32(aStream);
    if (count < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    // An entry starts with a 4-byte ID, so count times 4 is a lower bound for the bytes that must
    // follow. The product is formed in 64 bits, as a count above 536870911 would overflow 32.
    CheckStreamRemaining(aStream, static_cast<qint64>(count) * 4);
    for (qint32 i = 0; i < count; ++i) {
        const qint32 id = ReadInt32(aStream);
        auto index = std::make_unique<TToDoManualSortIndex>();
        index->SetOnRequestModificationStamp(FOnRequestModificationStamp);
        index->LoadFromStream(aStream);
        // Stored only after the whole index has been read, so an exception while reading adds no
        // half-filled entry.
        FItems[id] = std::move(index);
    }
}

// ---- TToDoView: life and place -----------------------------------------------------------

TToDoView::TToDoView(TToDoViewManager *aToDoViewManager, TToDoView *aParent, bool aGenerateID)
    : FToDoViewManager(aToDoViewManager)
{
    // Without aGenerateID the ID is left for a loader or for Assign to fill in, and no number is
    // used up.
    if (aGenerateID && aToDoViewManager)
        FID = aToDoViewManager->GenerateToDoViewID();
    FFilterManager = NewFilterManager();
    FParentFilterManager = NewFilterManager();
    FChildFilterManager = NewFilterManager();
    // Links the view at the end of the parent's list, which makes the parent its owner. Without a
    // parent the caller owns it.
    if (aParent)
        MoveToNewParent(aParent, -1);
}

TToDoView::~TToDoView()
{
    // Told first, while the view still has its parent, its children and its fields, so that
    // listeners can drop their pointers to it.
    if (FToDoViewManager)
        FToDoViewManager->NotifyViewFreed(this);
    if (FParent) {
        // Unlinking here is what lets TToDoViewList::Clear come to an end and what allows any view
        // to be deleted directly.
        std::vector<TToDoView *> &items = FParent->FChildViews.FItems;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
        FParent = nullptr;
    }
    // The children go last. Each of them runs this same destructor, so listeners hear of a parent
    // before its children.
    FChildViews.Clear();
}

// Used wherever a view needs a fresh filter manager, so that each one gets the import and export
// handler. The handler keeps a plain pointer to the view manager, which therefore has to outlive
// it.
IZUVFilterManagerPtr TToDoView::NewFilterManager() const
{
    IZUVFilterManagerPtr manager = CreateFilterManager();
    if (TToDoViewManager *owner = FToDoViewManager) {
        // The manager's handler may be set after the view exists: look it up on each call.
        manager->SetOnImportExportReplaceDataValue(
            [owner](const QString &aField, const QString &aOldValue, bool bImport) {
                // Stays a null string when the owner has no handler.
                QString result;
                if (owner->OnImportExportReplaceDataValue)
                    result = owner->OnImportExportReplaceDataValue(aField, aOldValue, bImport);
                return result;
            });
    }
    return manager;
}

// Index among the siblings, or -1 for a view without a parent.
int TToDoView::Position() const
{
    return FParent ? FParent->FChildViews.IndexOf(this) : -1;
}

int TToDoView::AllChildCount() const
{
    int count = 0;
    ForEachBelow(this, [&](TToDoView *) { ++count; });
    return count;
}

// Looks at all ancestors, not just the direct parent. A view does not count as its own parent,
// which is why MoveToNewParent tests for that case separately.
bool TToDoView::HasAsParent(const TToDoView *aToDoView) const
{
    if (!aToDoView)
        return false;
    for (const TToDoView *p = FParent; p; p = p->FParent)
        if (p == aToDoView)
            return true;
    return false;
}

// Unlinks the view and inserts it under aNewParent at aPosition, counted in the list as it was
// before the move. A negative or too large position means the end, and a null parent leaves the
// view detached, with its ownership passing to the caller.
void TToDoView::MoveToNewParent(TToDoView *aNewParent, int aPosition)
{
    // Checked before anything changes. Placing a view under itself or one of its descendants would
    // cut a loop off from the root, and walks up or down it would not end.
    if (aNewParent && (aNewParent == this || aNewParent->HasAsParent(this)))
        throw Exception(ToDoViewTexts::CannotMoveToChild);
    TToDoView *oldParent = FParent;
    if (oldParent) {
        const int index = oldParent->FChildViews.IndexOf(this);
        if (index < 0)
            throw Exception(QStringLiteral("Internal error. View \"%1\" is not a child of view \"%2\"")
                                .arg(FViewName, oldParent->FViewName));
        oldParent->FChildViews.FItems.erase(oldParent->FChildViews.FItems.begin() + index);
        // Taking the view out shifts its later siblings down by one. With A B C D and A moving to
        // position 3, the list becomes B C D, the position becomes 2 and the result is B C A D.
        // Without the correction A would land after D.
        if (oldParent == aNewParent && index < aPosition)
            --aPosition;
    }
    FParent = aNewParent;
    if (aNewParent) {
        std::vector<TToDoView *> &items = aNewParent->FChildViews.FItems;
        if (aPosition < 0 || aPosition > static_cast<int>(items.size()))
            aPosition = static_cast<int>(items.size());
        items.insert(items.begin() + aPosition, this);
    }
}

// Turns a place relative to aAnchorView into a parent and a position. The positions are taken
// while this view is still in its old place; MoveToNewParent makes up for the shift when both
// share a parent.
void TToDoView::MoveTo(TToDoView *aAnchorView, TViewAttachMode aAttachMode)
{
    switch (aAttachMode) {
    case vamAddChildFirst:
        MoveToNewParent(aAnchorView, 0);
        return;
    case vamInsertAfter:
        MoveToNewParent(aAnchorView->Parent(), aAnchorView->Position() + 1);
        return;
    case vamInsertBefore:
        MoveToNewParent(aAnchorView->Parent(), aAnchorView->Position());
        return;
    case vamAddChildLast:
        MoveToNewParent(aAnchorView, aAnchorView->ChildViews().Count());
        return;
    }
    throw Exception(QStringLiteral("Internal error: TViewAttachMode not processed"));
}

// ---- TToDoView: copies -------------------------------------------------------------------

void TToDoView::Assign(const TToDoView &aSrc, bool aAssignViewType, bool aAssignID)
{
    // The copy's own strings are UTF-8, whatever an enclosing read of an older file has set.
    TStreamEncodingScope encoding(sseUTF8);
    QByteArray data;
    {
        QBuffer buffer;
        OpenBuffer(data, buffer);
        // The record is written from a copy of the source's state; the source is not changed.
        const_cast<TToDoView &>(aSrc).WriteRecord(buffer, ToDoViewsStreamVersion, false, false);
    }
    // Saved now because loading the record overwrites both the name and the ID.
    const QString name = FViewName;
    const qint32 id = FID;
    const TToDoViewType type = FToDoViewType;
    QBuffer buffer;
    OpenBuffer(data, buffer);
    // The writing buffer has been closed by its block; this one starts again at the first byte of
    // the same data.
    buffer.seek(0);
    LoadFromStream(buffer, ToDoViewsStreamVersion);
    FViewName = name;
    if (!aAssignViewType)
        FToDoViewType = tdvtRegular;
    if (!aAssignID)
        FID = id;
    Q_UNUSED(type);
}

// The clone has the name, type and ID of the original, but no parent and no children, and belongs
// to the caller. As the ID is the same, both lead to the same manual order in the manager.
std::unique_ptr<TToDoView> TToDoView::CloneTodoView() const
{
    auto clone = std::make_unique<TToDoView>(FToDoViewManager, nullptr, false);
    clone->Assign(*this, true, true);
    clone->FViewName = FViewName;
    return clone;
}

// Makes a copy of this view alone, with an ID of its own, and hooks it into the tree. The manual
// order is not copied, as it is kept in the manager under the old ID.
TToDoView *TToDoView::DuplicateInto(TToDoView *aAnchorView, TViewAttachMode aAttachMode, const QString &aSuffix)
{
    auto copy = std::make_unique<TToDoView>(FToDoViewManager, nullptr, true);
    copy->Assign(*this, false, false);
    // The unique name is sought while the copy is still outside the tree, so nothing needs to be
    // excluded from the comparison.
    copy->FViewName = FToDoViewManager ? FToDoViewManager->GetUniqViewName(FViewName + aSuffix, nullptr)
                                       : FViewName + aSuffix;
    // Otherwise two views would share one hot key, and GetViewByShortCut would return only the
    // first in tree order.
    copy->FHotKey = 0;
    // MoveTo can throw, so the copy is released only after it has a parent to own it.
    copy->MoveTo(aAnchorView ? aAnchorView : this, aAttachMode);
    return copy.release();
}

// Copies this view to the given place and, if asked, its whole subtree below the copy. The result
// belongs to the tree. Each copied child gets the same suffix and a unique name.
TToDoView *TToDoView::DuplicateToDoView(TToDoView *aAnchorView, TViewAttachMode aAttachMode, bool aRecursively)
{
    const QString suffix = QStringLiteral("-") + ToDoViewTexts::Copy;
    TToDoView *copy = DuplicateInto(aAnchorView, aAttachMode, suffix);
    if (!aRecursively)
        return copy;
    // The copy is already in the tree here. This happens, for example, with no anchor and
    // vamAddChildLast, where the copy becomes a child of its own source. A copy without recursion
    // may stay there.
    if (copy->HasAsParent(this)) {
        // Copying a subtree into itself would never end; the failed copy does not stay behind.
        delete copy;
        throw Exception(ToDoViewTexts::CannotMoveToChild);
    }
    // The source's children as they are now: the copies are not among them.
    std::function<void(TToDoView *, TToDoView *)> copyChildren = [&](TToDoView *aSource, TToDoView *aTarget) {
        // A copy of the pointer list, so the loop does not depend on the live list while views are
        // being inserted.
        std::vector<TToDoView *> children(aSource->FChildViews.FItems);
        for (TToDoView *child : children) {
            TToDoView *childCopy = child->DuplicateInto(aTarget, vamAddChildLast, suffix);
            copyChildren(child, childCopy);
        }
    };
    copyChildren(this, copy);
    return copy;
}

void TToDoView::ClearVisualFilters()
{
    FFilterManager = NewFilterManager();
    FParentFilterManager = NewFilterManager();
    FChildFilterManager = NewFilterManager();
}

// ---- TToDoView: filtering ----------------------------------------------------------------

void TToDoView::PrepareFilterExecution()
{
    const QString panel = FFilterUIControlsData.GetFilteringExpression();
    QString advanced = FFilterUIControlsData.UseAdvancedFilter ? FFilterManager->GetVisualExpression() : QString();
    // The script needs an expression between the brackets, also when the advanced filter is off or
    // empty. TRUE lets the panel part alone decide.
    if (advanced.isEmpty())
        advanced = QStringLiteral("TRUE");
    const QString panelPart = panel.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(panel);
    // Both texts are filled in by a single arg call, so a "%1" or "%2" inside the user's
    // expression is not taken for a placeholder.
    const QString script = QStringLiteral("begin  FilterResult := (%1) %2 end.").arg(advanced, panelPart);
    try {
        FFilterManager->SetupQuery(FToDoViewManager ? FToDoViewManager->ZUVFieldDef() : IZUVFieldDefsPtr(), script);
    } catch (const Exception &e) {
        // The script is assembled here and never seen by the user, so it is added to the message
        // to make a syntax error traceable.
        throw Exception(e.Message() + QStringLiteral(" Exception: ") + QString::fromLatin1(e.ClassName()) +
                        QStringLiteral(" Expression:") + script);
    }
}

// Passes the filter manager on in its saved form, through a memory buffer, together with the
// fields of the object that the view manager names.
IZUVFilterEvaluatorPtr TToDoView::EvaluatorOf(IZUVFilterManager &aManager) const
{
    if (!FToDoViewManager)
        throw Exception(QStringLiteral("Internal error: ToDoViewManager not assigned"));
    QByteArray data;
    QBuffer buffer;
    OpenBuffer(data, buffer);
    aManager.SaveToStream(buffer);
    buffer.seek(0);
    return CreateFilterEvaluator(&buffer, GetObjectFields(FToDoViewManager->FilterObjName()));
}

// Unlike the parent and child evaluators, this one needs its script set up first, because it
// depends on the panel as well.
IZUVFilterEvaluatorPtr TToDoView::GetCurrentEvaluator()
{
    PrepareFilterExecution();
    return EvaluatorOf(*FFilterManager);
}

IZUVFilterEvaluatorPtr TToDoView::GetParentEvaluator() { return EvaluatorOf(*FParentFilterManager); }
IZUVFilterEvaluatorPtr TToDoView::GetChildEvaluator() { return EvaluatorOf(*FChildFilterManager); }

bool TToDoView::SetupAdvancedFilterDlg()
{
    return FFilterManager->VisualSetup(FToDoViewManager ? FToDoViewManager->ZUVFieldDef() : nullptr,
                                       QStringLiteral("Setup Advanced filtering"));
}

bool TToDoView::SetupParentFilterDlg()
{
    return FParentFilterManager->VisualSetup(FToDoViewManager ? FToDoViewManager->ZUVFieldDef() : nullptr,
                                             QStringLiteral("Setup filter for parent items"));
}

bool TToDoView::SetupChildFilterDlg()
{
    return FChildFilterManager->VisualSetup(FToDoViewManager ? FToDoViewManager->ZUVFieldDef() : nullptr,
                                            QStringLiteral("Setup filter for child items"));
}

// ---- TToDoView: tree queries -------------------------------------------------------------

void TToDoView::ShowParentsOrHideChildViews()
{
    if (FVisible) {
        for (TToDoView *p = FParent; p; p = p->FParent)
            p->FVisible = true;
    } else {
        ForEachBelow(this, [](TToDoView *v) { v->FVisible = false; });
    }
}

bool TToDoView::ContainsPredefinedViews() const
{
    // The view itself is tested here because FindBelow starts with its children.
    if (FToDoViewType != tdvtRegular)
        return true;
    return FindBelow(this, [](TToDoView *v) { return v->FToDoViewType != tdvtRegular; }) != nullptr;
}

// Prefers a direct child to a deeper one, even if the deeper one comes first in the tree. For a
// folder holding a folder G with view X, followed by view Y, the result is Y and not X.
TToDoView *TToDoView::GetFirstNonFolderChildView()
{
    if (!FIsFolder)
        return this;
    for (TToDoView *child : FChildViews.FItems)
        if (!child->FIsFolder)
            return child;
    // Reached only when all direct children are folders, so searching below each of them misses
    // nothing.
    for (TToDoView *child : FChildViews.FItems)
        if (TToDoView *found = FindBelow(child, [](TToDoView *v) { return !v->FIsFolder; }))
            return found;
    return nullptr;
}

// The nearest ancestor that is a folder. The loop stops at the view without a parent, so the root
// is not returned even if it is marked as a folder.
TToDoView *TToDoView::GetMyFolderView() const
{
    for (TToDoView *p = FParent; p && p->FParent; p = p->FParent)
        if (p->FIsFolder)
            return p;
    return nullptr;
}

// ---- TToDoView: manual order -------------------------------------------------------------

qint32 TToDoView::ManualSortViewID(bool aCheckOwnID) const
{
    if (!FToDoViewManager)
        throw Exception(QStringLiteral("Internal error: ToDoViewManager not assigned"));
    if (aCheckOwnID && FID < 1)
        throw Exception(QStringLiteral("Internal error: no ID assigned for todo view: ") + FViewName);
    if (FToDoViewType == tdvtActiveStarred) {
        const TToDoView *starred = FToDoViewManager->GetViewByType(tdvtStarred);
        return starred ? starred->FID : 0;
    }
    return FID;
}

// Creates an empty index on first use, so calling this to look changes the manager;
// IsToDoManualSortIndexExists answers without creating. Returns null only when the ID is 0. The
// manager owns the index.
TToDoManualSortIndex *TToDoView::ToDoManualSortIndex()
{
    const qint32 id = ManualSortViewID(true);
    if (id == 0)
        return nullptr;
    if (TToDoManualSortIndex *index = FToDoViewManager->FindManualSortIndexByViewID(id))
        return index;
    auto index = std::make_unique<TToDoManualSortIndex>();
    // Taken before the move, after which the smart pointer no longer holds the index.
    TToDoManualSortIndex *result = index.get();
    ReplaceToDoManualSortIndex(std::move(index));
    return result;
}

bool TToDoView::IsToDoManualSortIndexExists() const
{
    const qint32 id = ManualSortViewID(true);
    return id != 0 && FToDoViewManager->FindManualSortIndexByViewID(id) != nullptr;
}

// Takes over aIndex and destroys any index stored before. When the ID is 0 the index passed in is
// dropped.
void TToDoView::ReplaceToDoManualSortIndex(std::unique_ptr<TToDoManualSortIndex> aIndex)
{
    const qint32 id = ManualSortViewID(false);
    if (id == 0)
        return;
    TToDoViewManager *manager = FToDoViewManager;
    // The handler is looked up at each call, so one set on the manager later is used as well.
    // Without a handler the stamp is 1. The plain manager pointer is valid as long as the index
    // stays in the manager's list.
    aIndex->SetOnRequestModificationStamp([manager]() {
        return manager->FOnRequestModificationStamp ? manager->FOnRequestModificationStamp() : qint64(1);
    });
    FToDoViewManager->AddManualSortIndex(id, std::move(aIndex));
}

void TToDoView::ClearManualSorting()
{
    const qint32 id = ManualSortViewID(false);
    if (id != 0)
        FToDoViewManager->RemoveManualSortIndex(id);
}

qint64 TToDoView::RequestModificationStamp() const
{
    if (FToDoViewManager && FToDoViewManager->FOnRequestModificationStamp)
        return FToDoViewManager->FOnRequestModificationStamp();
    return 1;
}

// ---- TToDoView: binary record --------------------------------------------------------------

void TToDoView::SaveToStream(QIODevice &aStream, qint32 aStreamVersion, bool aSaveChildViews)
{
    WriteRecord(aStream, aStreamVersion, aSaveChildViews, true);
}

// Writes one view, and with aSaveChildViews its subtree, in the layout that LoadRecord reads.
// aCheckID is off for Assign, which also has to copy views that have no ID.
void TToDoView::WriteRecord(QIODevice &aStream, qint32 aStreamVersion, bool aSaveChildViews, bool aCheckID)
{
    // Versions of the nested parts for each stream version: 12 uses panel 6 and counter 2, while
    // 11 uses panel 6 and counter 1. Version 10 uses panel 5 and has no counter in the record.
    qint32 panelVersion = 6;
    int counterVersion = 2;
    switch (aStreamVersion) {
    case 12:
        break;
    case 11:
        counterVersion = 1;
        break;
    case 10: {
        panelVersion = 5;
        counterVersion = 1;
        // The version-10 program knew no later columns.
        std::vector<TVTVColumn> kept;
        for (int i = 0; i < FColumns.Count(); ++i)
            if (FColumns[i].ID <= MaxColumnIDOfStreamVersion10)
                kept.push_back(FColumns[i]);
        if (static_cast<int>(kept.size()) != FColumns.Count()) {
            FColumns.Clear();
            FColumns.SetColumns(kept);
        }
        break;
    }
    default:
        throw Exception(QStringLiteral("Internal error: incorrect save stream version (TToDoView): %1").arg(aStreamVersion));
    }
    // From here on order and widths are fixed by the format. Fields added in later versions stand
    // after the child views, each behind its own version test.
    WriteInt32(aStream, FID);
    WriteStreamString(aStream, FViewName);
    FFilterManager->SaveToStream(aStream);
    FFilterUIControlsData.SaveToStream(aStream, panelVersion);
    FGrouping.SaveToStream(aStream);
    FSorting.SaveToStream(aStream);
    WriteWord(aStream, static_cast<quint16>(FHotKey & 0xFFFF));
    FColumns.SaveToStream(aStream);
    WriteInt32(aStream, FToDoViewType);
    FParentFilterManager->SaveToStream(aStream);
    FChildFilterManager->SaveToStream(aStream);
    if (aSaveChildViews) {
        WriteInt32(aStream, FChildViews.Count());
        for (TToDoView *child : FChildViews.FItems)
            child->WriteRecord(aStream, aStreamVersion, true, aCheckID);
    } else {
        // The count is written even when the children are left out, because the reader expects it
        // in every record.
        WriteInt32(aStream, 0);
    }
    if (aStreamVersion > 8)
        WriteInt32(aStream, FIconIndex);
    if (aStreamVersion > 9)
        WriteBool(aStream, FIsFolder);
    if (aStreamVersion > 10) {
        WriteBool(aStream, FVisible);
        FTasksCounter.SaveToStream(aStream, counterVersion);
    }
    // The root is created without an ID and is the one view allowed to be saved like that. The
    // test comes after the writing, so a caller has to discard the output when it throws.
    const bool isRoot = FToDoViewManager && FToDoViewManager->RootView() == this;
    if (aCheckID && !isRoot && FID < 1)
        throw Exception(QStringLiteral("Internal error: no ID assigned for todo view: ") + FViewName);
}

void TToDoView::LoadFromStream(QIODevice &aStream, qint32 aVersion)
{
    LoadRecord(aStream, aVersion, 0);
}

// Reads one record and, through recursion, its children. Children are added to those already
// present, so a full load has to start from an empty view.
void TToDoView::LoadRecord(QIODevice &aStream, qint32 aVersion, int aDepth)
{
    // The first record has depth 0, so children are accepted down to depth 256. The depth comes
    // from the input, which makes this the only bound on the recursion.
    if (aDepth > kMaxViewTreeDepth)
        throw EReadError(QStringLiteral("To-do views nested too deeply"));
    FID = ReadInt32(aStream);
    FViewName = ReadStreamString(aStream);
    FFilterManager->LoadFromStream(aStream);
    FFilterUIControlsData.LoadFromStream(aStream);
    FGrouping.LoadFromStream(aStream);
    FSorting.LoadFromStream(aStream);
    FHotKey = ReadWord(aStream);
    FColumns.LoadFromStream(aStream);
    FToDoViewType = static_cast<TToDoViewType>(static_cast<quint8>(ReadInt32(aStream)));
    FParentFilterManager->LoadFromStream(aStream);
    FChildFilterManager->LoadFromStream(aStream);
    const qint32 count = ReadInt32(aStream);
    if (count < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    // A child record starts with its 4-byte ID, so the bytes left have to be at least four times
    // the count.
    CheckStreamRemaining(aStream, static_cast<qint64>(count) * 4);
    for (qint32 i = 0; i < count; ++i) {
        // The constructor links the child to this view before it is read. If reading throws, the
        // tree owns the partly read child and frees it when it is cleared.
        auto *child = new TToDoView(FToDoViewManager, this, false);
        child->LoadRecord(aStream, aVersion, aDepth + 1);
    }
    // The fields below came with versions 9, 10 and 11. They follow the children in the stream, so
    // they belong to this view and not to the last child.
    if (aVersion > 8)
        FIconIndex = ReadInt32(aStream);
    if (aVersion > 9)
        FIsFolder = ReadBool(aStream);
    if (aVersion > 10) {
        FVisible = ReadBool(aStream);
        FTasksCounter.LoadFromStream(aStream);
    }
}

// Reads the flat record of versions below 8, which has neither an ID nor child views. The caller
// has to create the view with a generated ID first, because the manual order is filed under it.
void TToDoView::LoadLegacyRecord(QIODevice &aStream, qint32 aVersion)
{
    // Strings were stored in the ANSI encoding before version 6. The scope object covers
    // everything read in this method, including the nested parts.
    TStreamEncodingScope encoding(aVersion < 6 ? sseAnsi : sseUTF8);
    FViewName = ReadStreamString(aStream);
    FFilterManager->LoadFromStream(aStream);
    FFilterUIControlsData.LoadFromStream(aStream);
    FGrouping.LoadFromStream(aStream);
    FSorting.LoadFromStream(aStream);
    if (aVersion >= 2)
        FVisible = ReadBool(aStream);
    if (aVersion >= 3)
        FHotKey = ReadWord(aStream);
    if (aVersion >= 4)
        FColumns.LoadFromStream(aStream);
    if (aVersion >= 5) {
        if (ReadBool(aStream)) {
            // Throws if the view has no ID yet. The index comes from the manager, so what is
            // loaded here lands directly in its list.
            TToDoManualSortIndex *index = ToDoManualSortIndex();
            index->Clear();
            index->LoadFromStream(aStream);
        }
        FToDoViewType = static_cast<TToDoViewType>(static_cast<quint8>(ReadInt32(aStream)));
    }
    if (aVersion >= 7) {
        FParentFilterManager->LoadFromStream(aStream);
        FChildFilterManager->LoadFromStream(aStream);
    }
}

// ---- TToDoView: XML ------------------------------------------------------------------------

void TToDoView::SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager, bool aSaveChildViews,
                          bool aSaveHiddenViews) const
{
    TXMLNode &n = aXMLNodeParent;
    // Most attributes below are written only when they differ from what the reader assumes, so an
    // ordinary view stays short.
    n.SetAttribute(QStringLiteral("Name"), FViewName);
    if (!FVisible)
        WriteXMLAttrBool(n, QStringLiteral("Visible"), false);
    if (FIsFolder)
        WriteXMLAttrBool(n, QStringLiteral("IsFolder"), true);
    if (FHotKey != 0)
        WriteXMLAttrInt(n, QStringLiteral("HotKey"), FHotKey);
    // A disabled counter leaves out all its attributes, so its type and options are not kept in
    // the XML.
    if (FTasksCounter.Enabled()) {
        WriteXMLAttrInt(n, QStringLiteral("CounterType"), FTasksCounter.CounterType());
        if (FTasksCounter.CounterHierarchy() != 1)
            WriteXMLAttrInt(n, QStringLiteral("CounterHierarchy"), FTasksCounter.CounterHierarchy());
        if (FTasksCounter.HideIfZero())
            WriteXMLAttrBool(n, QStringLiteral("CounterHideIfZero"), true);
        if (FTasksCounter.IgnoreFolders())
            WriteXMLAttrBool(n, QStringLiteral("CounterIgnoreFolders"), true);
    }
    if (FToDoViewType != tdvtRegular)
        WriteXMLAttrInt(n, QStringLiteral("ToDoViewType"), FToDoViewType);

    FFilterUIControlsData.SaveToXML(n.AddChild(QStringLiteral("UI")));
    FGrouping.SaveToXML(n);
    FSorting.SaveToXML(n);
    FFilterManager->SaveToXML(n.AddChild(QStringLiteral("AdvFlt")));
    FParentFilterManager->SaveToXML(n.AddChild(QStringLiteral("AdvFltParent")));
    FChildFilterManager->SaveToXML(n.AddChild(QStringLiteral("AdvFltChild")));
    FColumns.SaveToXML(n);
    // Icons are indexed per library and the number means nothing elsewhere, so the picture itself
    // is stored. An index outside the library, or no library at all, writes no icon.
    if (FIconIndex >= 0 && aImageLibraryManager && FIconIndex < aImageLibraryManager->Count()) {
        QString caption;
        QByteArray base64;
        aImageLibraryManager->GetIconInBase64Format(FIconIndex, caption, base64);
        TXMLNode icon = n.AddChild(QStringLiteral("IcoData"));
        icon.SetText(QString::fromLatin1(base64));
        icon.SetAttribute(QStringLiteral("Caption"), caption);
    }
    if (aSaveChildViews) {
        // A hidden view is left out together with its whole subtree unless aSaveHiddenViews is
        // set.
        for (const TToDoView *child : FChildViews.FItems)
            if (child->FVisible || aSaveHiddenViews)
                child->SaveToXML(n.AddChild(KToDoView), aImageLibraryManager, true, aSaveHiddenViews);
    }
}

// Finds the view that an element should be read into. A predefined type that is already in the
// tree gives that view through aExisting; otherwise a new view is returned and aExisting is null.
// One of the two is therefore set. The caller owns the new view until it is attached.
std::unique_ptr<TToDoView> TToDoView::TakeViewForElement(TToDoViewManager *aManager, const TXMLNode &aElement,
                                                         TToDoView *&aExisting)
{
    aExisting = nullptr;
    if (!aManager)
        return std::make_unique<TToDoView>(nullptr, nullptr, false);
    const int type = GetXMLAttrIntDef(aElement, QStringLiteral("ToDoViewType"), 0);
    // The range is tested before the cast, since a larger number would be cut down to one byte and
    // could match another type: 257 would become 1.
    if (type > 0 && type <= 255)
        aExisting = aManager->GetViewByType(static_cast<TToDoViewType>(type));
    if (aExisting)
        return nullptr;
    return std::make_unique<TToDoView>(aManager, nullptr, true);
}

bool TToDoView::LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                            QStringList *aErrors, bool aLoadChildViews)
{
    // The outermost element has no enclosing view being read, hence the null chain.
    return LoadFromXMLWithin(aXMLNodeParent, aImageLibraryManager, aErrors, aLoadChildViews, nullptr);
}

// Reads one element into this view and then its nested views. aOuter links the views whose
// elements are still open around this one. A problem in one part makes the result false, but the
// other parts are still read.
bool TToDoView::LoadFromXMLWithin(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                                  QStringList *aErrors, bool aLoadChildViews, const TViewsBeingRead *aOuter)
{
    if (aXMLNodeParent.IsNull())
        return false;
    const TXMLNode &n = aXMLNodeParent;
    bool result = true;
    FViewName = n.AttributeOr(QStringLiteral("Name"));
    // This view is excluded from the comparison, so an existing one that is read again under its
    // old name does not get a number added.
    if (FToDoViewManager)
        FViewName = FToDoViewManager->GetUniqViewName(FViewName, this);
    FVisible = true;
    FIsFolder = false;
    ReadXMLAttrBool(n, QStringLiteral("Visible"), FVisible);
    ReadXMLAttrBool(n, QStringLiteral("IsFolder"), FIsFolder);
    // Starts from the present hot key, which is kept when the attribute is missing.
    int hotKey = FHotKey;
    if (ReadXMLAttrInt(n, QStringLiteral("HotKey"), hotKey))
        FHotKey = hotKey;

    if (const std::optional<QString> typeText = n.Attribute(QStringLiteral("CounterType"))) {
        int type = 0;
        // Text that is no number, or a number outside the known types, falls back to ctAll. The
        // attribute's presence shows that a counter was wanted; only ctNone switches it off.
        if (!TryDecimalTextToInt(Trim(*typeText), type) || type < ctNone || type > ctAll_TimeRequired)
            type = ctAll;
        FTasksCounter.SetCounterType(static_cast<TCounterType>(type));
        FTasksCounter.SetEnabled(type != ctNone);
        int hierarchy = 1;
        // The value has to fit one byte: "300" or "abc" gives 1, the same value that the writer
        // leaves out.
        if (const std::optional<QString> text = n.Attribute(QStringLiteral("CounterHierarchy")))
            if (!TryDecimalTextToInt(Trim(*text), hierarchy) || hierarchy < 0 || hierarchy > 255)
                hierarchy = 1;
        FTasksCounter.SetCounterHierarchy(static_cast<quint8>(hierarchy));
        FTasksCounter.SetHideIfZero(GetXMLAttrBoolDef(n, QStringLiteral("CounterHideIfZero"), false));
        FTasksCounter.SetIgnoreFolders(GetXMLAttrBoolDef(n, QStringLiteral("CounterIgnoreFolders"), false));
    }

    if (FToDoViewType == tdvtRegular) {
        // A predefined view keeps its own filters and panel state.
        const IZUVFieldDefsPtr defs = FToDoViewManager ? FToDoViewManager->ZUVFieldDef() : nullptr;
        // The call stands before "&& result" on purpose. The other way round, a first failure
        // would skip the reading of all later parts.
        result = FFilterUIControlsData.LoadFromXML(n.Child(QStringLiteral("UI")), aErrors) && result;
        FGrouping.LoadFromXML(n);
        FSorting.LoadFromXML(n);
        result = FFilterManager->LoadFromXML(n.Child(QStringLiteral("AdvFlt")), defs, aErrors) && result;
        result = FParentFilterManager->LoadFromXML(n.Child(QStringLiteral("AdvFltParent")), defs, aErrors) && result;
        result = FChildFilterManager->LoadFromXML(n.Child(QStringLiteral("AdvFltChild")), defs, aErrors) && result;
    }
    FColumns.LoadFromXML(n);

    const TXMLNode icon = n.Child(QStringLiteral("IcoData"));
    if (icon.IsNull()) {
        // No icon in the XML means that the view has none. If there is an icon but no library to
        // put it in, the old index stays.
        FIconIndex = -1;
    } else if (aImageLibraryManager) {
        try {
            FIconIndex = aImageLibraryManager->FindAddIconFromBase64Format(
                Trim(icon.Text()).toLatin1(), icon.AttributeOr(QStringLiteral("Caption")));
        } catch (const Exception &e) {
            // A bad icon is reported but does not make the result false; the view keeps its
            // previous index.
            if (aErrors)
                aErrors->append(e.Message());
        }
    }

    if (aLoadChildViews) {
        // Lives on the stack and is handed to the nested calls. It is needed because a new view
        // gets its parent only after its element has been read, so the parent links alone do not
        // show what encloses it yet.
        const TViewsBeingRead reading{this, aOuter};
        // A predefined view named inside itself, or inside a view it holds, cannot move there.
        auto enclosesItself = [&reading](const TToDoView *aView) {
            // Example: the element of a predefined view P holds a new view X, whose element names
            // P again. X has no parent yet, but the chain runs from X to P, so the inner P is
            // recognised and refused.
            for (const TViewsBeingRead *r = &reading; r; r = r->Outer)
                if (r->View == aView || r->View->HasAsParent(aView))
                    return true;
            return false;
        };
        for (const TXMLNode &child : n.Children()) {
            if (!SameText(child.NodeName(), KToDoView))
                continue;
            TToDoView *existing = nullptr;
            std::unique_ptr<TToDoView> created = TakeViewForElement(FToDoViewManager, child, existing);
            if (existing && enclosesItself(existing)) {
                if (aErrors)
                    aErrors->append(ToDoViewTexts::CannotMoveToChild);
                result = false;
                // Skips the element with everything nested in it and goes on with the next
                // sibling.
                continue;
            }
            TToDoView *view = existing ? existing : created.get();
            result = view->LoadFromXMLWithin(child, aImageLibraryManager, aErrors, true, &reading) && result;
            // Existing views move here from wherever they were. Each goes to the end, so the views
            // read from this element end up in the order of the XML.
            view->MoveToNewParent(this, -1);
            // From here the parent owns the view. If reading or moving throws, the smart pointer
            // still frees a new one. For an existing view this does nothing.
            created.release();
        }
    }
    return result;
}

// ---- TToDoViewManager ----------------------------------------------------------------------

TToDoViewManager::TToDoViewManager(IZUVFieldDefsPtr aIZUVFieldDef, const QString &aFilterObjName)
    : FIZUVFieldDef(std::move(aIZUVFieldDef)), FFilterObjName(aFilterObjName)
{
    // The root gets no ID and no parent. It is the anchor for the top-level views and is not
    // returned by the searches.
    FRootView = std::make_unique<TToDoView>(this, nullptr, false);
}

TToDoViewManager::~TToDoViewManager()
{
    // Done explicitly so that the views are freed while the listeners are still there: each view's
    // destructor calls back into NotifyViewFreed.
    FRootView.reset();
}

// Removes all views and manual orders but keeps the root object. Numbering starts again, which is
// acceptable only because the orders stored under the old IDs go too.
void TToDoViewManager::Clear()
{
    FRootView->FChildViews.Clear();
    FNextID = 0;
    FManualOrderingList.Clear();
}

void TToDoViewManager::SetOnRequestModificationStamp(TOnRequestModificationStamp aValue)
{
    FOnRequestModificationStamp = aValue;
    // The list needs its own copy for the indexes it creates while loading. Indexes already loaded
    // are not updated by this method's own code.
    FManualOrderingList.SetOnRequestModificationStamp(std::move(aValue));
}

// This and the lookups below return the first match in tree order, or null. The pointer belongs to
// the tree.
TToDoView *TToDoViewManager::GetViewByName(const QString &aViewName) const
{
    return FindBelow(FRootView.get(), [&](TToDoView *v) { return AnsiSameText(v->ViewName(), aViewName); });
}

TToDoView *TToDoViewManager::GetViewByID(qint32 aViewID) const
{
    return FindBelow(FRootView.get(), [&](TToDoView *v) { return v->ID() == aViewID; });
}

TToDoView *TToDoViewManager::GetViewByType(TToDoViewType aViewType) const
{
    return FindBelow(FRootView.get(), [&](TToDoView *v) { return v->ToDoViewType() == aViewType; });
}

TToDoView *TToDoViewManager::GetViewByShortCut(quint16 aShortCut) const
{
    // Compares the low 16 bits, the part that the stream stores. A view without a hot key holds 0,
    // so asking for 0 finds the first of those.
    return FindBelow(FRootView.get(),
                     [&](TToDoView *v) { return static_cast<quint16>(v->HotKey() & 0xFFFF) == aShortCut; });
}

bool TToDoViewManager::IsViewNameUniq(const QString &aNewName, const TToDoView *aExcludeView) const
{
    return !FindBelow(FRootView.get(),
                      [&](TToDoView *v) { return v != aExcludeView && AnsiSameText(v->ViewName(), aNewName); });
}

// Returns the name unchanged if it is free, otherwise the first free one with a number. If "Plan"
// and "Plan 1" exist, "Plan" becomes "Plan 2". The loop ends because the tree holds a finite
// number of names.
QString TToDoViewManager::GetUniqViewName(const QString &aNameBase, const TToDoView *aExcludeView) const
{
    if (IsViewNameUniq(aNameBase, aExcludeView))
        return aNameBase;
    for (int i = 1;; ++i) {
        const QString name = aNameBase + QLatin1Char(' ') + QString::number(i);
        if (IsViewNameUniq(name, aExcludeView))
            return name;
    }
}

void TToDoViewManager::GetToDoViewNames(QStringList &aViewNames, bool aIncludeFolders,
                                        bool aIncludeHierarchicalViews) const
{
    // A view has to pass both conditions. Leaving out a folder does not leave out the views inside
    // it, as each view is tested on its own.
    ForEachBelow(FRootView.get(), [&](TToDoView *v) {
        if ((aIncludeFolders || !v->IsFolder()) &&
            (aIncludeHierarchicalViews || !v->FilterUIControlsData().UseHierarchy))
            aViewNames.append(v->ViewName());
    });
}

TToDoManualSortIndex *TToDoViewManager::FindManualSortIndexByViewID(qint32 aViewID) const
{
    return FManualOrderingList.FindManualSortIndexByViewID(aViewID);
}

void TToDoViewManager::AddManualSortIndex(qint32 aViewID, std::unique_ptr<TToDoManualSortIndex> aIndex)
{
    FManualOrderingList.Add(aViewID, std::move(aIndex));
}

void TToDoViewManager::CloneManualSortIndex(qint32 aViewID, qint32 aNewViewID)
{
    const TToDoManualSortIndex *source = FindManualSortIndexByViewID(aViewID);
    // Nothing to copy: an order already stored under the new ID stays as it is.
    if (!source)
        return;
    auto copy = std::make_unique<TToDoManualSortIndex>();
    // Set before Assign, so that the copy can ask for a stamp should it need one while being
    // filled.
    copy->SetOnRequestModificationStamp(FManualOrderingList.OnRequestModificationStamp());
    copy->Assign(*source);
    AddManualSortIndex(aNewViewID, std::move(copy));
}

// Only the stored orders go; the views themselves stay. An unknown ID does nothing.
void TToDoViewManager::RemoveManualSortIndexForViewAndAllChildViews(qint32 aViewID)
{
    TToDoView *view = GetViewByID(aViewID);
    if (!view)
        return;
    RemoveManualSortIndex(view->ID());
    ForEachBelow(view, [&](TToDoView *v) { RemoveManualSortIndex(v->ID()); });
}

qint32 TToDoViewManager::FindParentImageIndex(qint32 aViewID) const
{
    const TToDoView *view = GetViewByID(aViewID);
    return view ? FindParentImageIndex(view) : -1;
}

// Looks for an icon to inherit, starting with the parent: the view's own icon is not considered.
// The nearest ancestor that has one wins, the root is left out, and -1 means that none was found.
qint32 TToDoViewManager::FindParentImageIndex(const TToDoView *aToDoView) const
{
    if (!aToDoView)
        return -1;
    for (const TToDoView *p = aToDoView->Parent(); p && p != FRootView.get(); p = p->Parent())
        if (p->IconIndex() != -1)
            return p->IconIndex();
    return -1;
}

void TToDoViewManager::ClearAllSelectionMarks()
{
    FRootView->SetSelectedInTree(false);
    ForEachBelow(FRootView.get(), [](TToDoView *v) { v->SetSelectedInTree(false); });
}

bool TToDoViewManager::DisableCountersForAllViews()
{
    bool any = false;
    auto disable = [&](TToDoView *v) {
        // Read before the counter is switched off. The result tells the caller whether at least
        // one counter was on.
        any = any || v->TasksCounter().Enabled();
        v->TasksCounter().SetEnabled(false);
    };
    // The root is handled separately because the walk starts below it.
    disable(FRootView.get());
    ForEachBelow(FRootView.get(), disable);
    return any;
}

// ---- TToDoViewManager: views block ---------------------------------------------------------

void TToDoViewManager::SaveToStream(QIODevice &aStream, qint32 aStreamVersion)
{
    if (aStreamVersion < 10 || aStreamVersion > ToDoViewsStreamVersion)
        throw Exception(
            QStringLiteral("Internal error: incorrect save stream version (TToDoView): %1").arg(aStreamVersion));
    WriteRaw(aStream, ToDoViewsMagic, 8);
    WriteInt32(aStream, aStreamVersion);
    FRootView->SaveToStream(aStream, aStreamVersion, true);
    WriteInt32(aStream, FNextID);
    FManualOrderingList.SaveToStream(aStream);
}

void TToDoViewManager::LoadFromStream(QIODevice &aStream)
{
    // Done before the format is known, so a stream that is refused still leaves the manager empty.
    // LoadRecord also needs a root without children to start from.
    Clear();
    const auto read = [&] {
        // A short read gives fewer bytes, which compare as unequal and are refused in the same way
        // as wrong ones.
        const QByteArray magic = aStream.read(8);
        if (magic != QByteArray(ToDoViewsMagic, 8))
            throw Exception(QStringLiteral("Invalid todo view file format"));
        const qint32 version = ReadInt32(aStream);
        if (version > ToDoViewsStreamVersion || version < 0)
            throw Exception(QStringLiteral("To-Do stream version mismatch"));
        // From version 8 on the block is a tree with IDs, a counter and separate manual orders.
        // Older blocks are a flat list of views.
        if (version >= 8) {
            FRootView->LoadFromStream(aStream, version);
            FNextID = ReadInt32(aStream);
            // Every view is written with an ID of its own; one without (or with the last one the
            // counter can give) is damage that saving or adding a view would trip over later.
            ForEachView([](TToDoView *v) {
                if (v->ID() < 1 || v->ID() == std::numeric_limits<qint32>::max())
                    throw EReadError(QStringLiteral("Invalid todo view file format"));
            });
            // A damaged counter below an existing ID would hand that ID out again, and the two
            // views would share one manual order.
            if (FNextID < 0 || FNextID == std::numeric_limits<qint32>::max())
                FNextID = 0;
            // Raises the counter to the highest ID in use and never lowers it. A stored counter of
            // 5 with a view of ID 9 becomes 9; a stored counter of 12 stays.
            ForEachView([this](TToDoView *v) { FNextID = std::max(FNextID, v->ID()); });
            FManualOrderingList.LoadFromStream(aStream);
            // The records read above hold counters only from version 11 on. This has to wait until
            // the tree is there, as the views are found by name.
            if (version < 11)
                SetDefaultCountersOfOlderFiles();
            return;
        }
        const qint32 count = ReadInt32(aStream);
        if (count < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * 4);
        for (qint32 i = 0; i < count; ++i) {
            // The ID is generated here because the old records have none. The view is linked to
            // the root at once, so the cleanup below also frees it if its record breaks off.
            auto *view = new TToDoView(this, FRootView.get(), true);
            view->LoadLegacyRecord(aStream, version);
        }
    };
    // A block that breaks off leaves no half-read views behind (views without IDs, orders
    // missing): the manager is empty, as before the read.
    try {
        read();
    } catch (...) {
        Clear();
        throw;
    }
}

// Switches on counters for a fixed set of views in files that could not store them. Views are
// found by their English names, so a renamed view is skipped.
void TToDoViewManager::SetDefaultCountersOfOlderFiles()
{
    auto set = [this](const char *aName, TCounterType aType, quint8 aHierarchy) {
        TToDoView *view = GetViewByName(QString::fromLatin1(aName));
        if (!view)
            return;
        TZUVTaskCounter &counter = view->TasksCounter();
        counter.SetEnabled(true);
        counter.SetCounterType(aType);
        counter.SetHideIfZero(true);
        counter.SetCounterHierarchy(aHierarchy);
    };
    set("Starred", ctAll, 1);
    set("Missed Reminders", ctAll, 1);
    set("All tasks", ctCompleted_All, 1);
    set("Inbox", ctAll, 2);
    set("Review", ctAll, 2);
    set("Active Actions", ctOvedue_All, 1);
    set("Due Next 7 days", ctOvedue_All, 1);
}

// ---- TToDoViewManager: XML -----------------------------------------------------------------

void TToDoViewManager::SaveToXML(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager) const
{
    // The root has no element of its own; its children go straight under the given node, hidden
    // ones included.
    for (const TToDoView *view : FRootView->ChildViews().FItems)
        view->SaveToXML(aXMLNodeParent.AddChild(KToDoView), aImageLibraryManager, true, true);
}

void TToDoViewManager::SaveToXMLSelected(TXMLNode aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                                         const std::vector<TToDoView *> &aSelectedViewsList) const
{
    // Each view is written without its children, so a child appears only if it is in the list
    // itself, and then beside its parent rather than inside it.
    for (const TToDoView *view : aSelectedViewsList)
        view->SaveToXML(aXMLNodeParent.AddChild(KToDoView), aImageLibraryManager, false, true);
}

// Imports each child element as a top-level view and goes on after problems, which show in the
// result and in aErrors. With bIgnoreExistedViews, an element whose name is already in the tree is
// skipped with its nested views. A missing node counts as an empty import and gives true.
bool TToDoViewManager::LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibraryManager,
                                   QStringList *aErrors, bool bIgnoreExistedViews)
{
    FLastImportContainsViews = false;
    if (aXMLNodeParent.IsNull())
        return true;
    bool result = true;
    for (const TXMLNode &child : aXMLNodeParent.Children()) {
        if (bIgnoreExistedViews && GetViewByName(child.AttributeOr(QStringLiteral("Name"))))
            continue;
        TToDoView *existing = nullptr;
        std::unique_ptr<TToDoView> created = TToDoView::TakeViewForElement(this, child, existing);
        TToDoView *view = existing ? existing : created.get();
        FLastImportContainsViews = true;
        // Remembers where the messages of this view begin, so that a heading can be put before
        // them afterwards.
        const int errorsBefore = aErrors ? static_cast<int>(aErrors->size()) : 0;
        result = view->LoadFromXML(child, aImageLibraryManager, aErrors, true) && result;
        view->MoveToNewParent(FRootView.get(), -1);
        created.release();
        if (aErrors && aErrors->size() > errorsBefore) {
            // Both insertions use the same index, so the second ends up first. With two earlier
            // entries, the blank line lands at 2, the heading at 3 and this view's messages start
            // at 4.
            aErrors->insert(errorsBefore, QStringLiteral("View: \"%1\"").arg(view->ViewName()));
            aErrors->insert(errorsBefore, QString());
        }
    }
    return result;
}

void TToDoViewManager::AddViewFreedListener(const void *aHolder, TOnViewFreed aNotify)
{
    // Keeps one entry for each holder: registering again replaces the earlier callback instead of
    // adding a second.
    RemoveViewFreedListener(aHolder);
    FViewFreedListeners.emplace_back(aHolder, std::move(aNotify));
}

// aHolder is only compared and never used as an object. A holder that goes away has to call this,
// or its callback would still be run.
void TToDoViewManager::RemoveViewFreedListener(const void *aHolder)
{
    std::erase_if(FViewFreedListeners, [aHolder](const auto &aEntry) { return aEntry.first == aHolder; });
}

// Called from the destructor of each view, including clones that were never in the tree. Listeners
// should use the pointer to forget the view, since it is gone soon after.
void TToDoViewManager::NotifyViewFreed(const TToDoView *aView)
{
    // By index: a listener may leave the list while it is told.
    for (size_t i = 0; i < FViewFreedListeners.size(); ++i)
        FViewFreedListeners[i].second(aView);
}

void TToDoViewManager::ForEachView(const std::function<void(TToDoView *)> &aVisit) const
{
    // Pre-order, without the root. Exceptions thrown by aVisit pass through, which LoadFromStream
    // uses to refuse a tree with bad IDs.
    ForEachBelow(FRootView.get(), aVisit);
}
