/*
 * Holds dashboards as a tree of rows and widgets and saves and loads them in a binary stream and
 * in XML. The manager owns the dashboards, each dashboard its rows and each row its widgets, so
 * freeing one frees what lies below it. The stream keeps view IDs, while XML goes through the
 * manager's two callbacks to use view names. A stream load replaces the whole list once everything
 * is read; an XML load appends. The manager also finds unique names, looks up hot keys and toggles
 * visibility for the whole group.
 */
#include "dbsettings/ZUVDashboards.h"

#include "foundation/Streams.h"
#include "foundation/StrUtils.h"
#include "model/SettingsXML.h"

#include <algorithm>
#include <limits>

namespace {

const QString KDashboard = QStringLiteral("Dashboard");
const QString KRows = QStringLiteral("Rows");
const QString KRow = QStringLiteral("Row");
const QString KWidget = QStringLiteral("Widget");

// The fewest bytes a record can take, to bound counts read from a stream.
constexpr qint64 kMinWidgetBytes = 4 + 4 + 16 + 4;
// Height and widget count, which is all that a row without widgets stores.
constexpr qint64 kMinRowBytes = 4 + 4;
// Name, visible flag, hot key, four position values, maximized flag and row count: 30 bytes for a
// dashboard with an empty name and no rows.
constexpr qint64 kMinDashboardBytes = 4 + 1 + 4 + 16 + 1 + 4;

} // namespace

// ---- TZUVDashboardRow ------------------------------------------------------------------------

namespace {
// Sizes come from files: their sums are taken wide and held to the Int32 range.
qint32 ClampedTotal(qint64 aTotal)
{
    // Two widgets of width 2000000000 add up to 4000000000, which is returned as 2147483647
    // instead of wrapping to a negative size.
    return static_cast<qint32>(
        std::clamp<qint64>(aTotal, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}
} // namespace

qint32 TZUVDashboardRow::TotalWidth() const
{
    qint64 total = 0;
    for (const auto &widget : *this)
        total += widget->Width();
    return ClampedTotal(total);
}

// ---- TZUVDashboard ---------------------------------------------------------------------------

TZUVDashboard::~TZUVDashboard()
{
    // The handler runs first, while the rows and the window reference are still in place for it to
    // use.
    if (FOnFreeDashboard)
        FOnFreeDashboard(this);
    // FFormRef is a QPointer, so it reads as null if the window is already gone, for instance
    // destroyed by the handler above, and deleting null does nothing.
    delete FFormRef.data();
    FreeAll();
}

void TZUVDashboard::Clear()
{
    // Once the reference is dropped, the destructor no longer frees that window; its lifetime is
    // then up to others.
    FFormRef.clear();
    FreeAll();
}

qint32 TZUVDashboard::TotalHeight() const
{
    qint64 total = 0;
    for (const auto &row : *this)
        total += row->Height();
    return ClampedTotal(total);
}

qint32 TZUVDashboard::TotalWidth() const
{
    // Starting from 0 means that a dashboard without rows, or with only negative row widths,
    // reports 0. Each row's total is already held to 32 bits, so no wide sum is needed.
    qint32 widest = 0;
    for (const auto &row : *this)
        widest = std::max(widest, row->TotalWidth());
    return widest;
}

void TZUVDashboard::InitNewDashboard(TZUVDashboardManager &aZUVDashboardManager, const QString &aName,
                                     qint32 aViewID1, qint32 aRowHeight, qint32 aWidWidth, qint32 aViewID2)
{
    // The name is settled before the dashboard joins the list, so a new dashboard is not compared
    // with itself.
    FName = aZUVDashboardManager.GetUniqueName(aName);
    // The unique_ptr makes the manager the owner of this object. A dashboard already listed must
    // not be added again, or two owners would each free it.
    if (aZUVDashboardManager.IndexOf(this) < 0)
        aZUVDashboardManager.Add(std::unique_ptr<TZUVDashboard>(this));
    // The row is appended; rows the dashboard already has are kept.
    TZUVDashboardRow *row = Add(std::make_unique<TZUVDashboardRow>());
    row->SetHeight(aRowHeight);
    auto addWidget = [&](qint32 aViewID) {
        TZUVDashboardWidget *widget = row->Add(std::make_unique<TZUVDashboardWidget>());
        widget->SetToDoViewID(aViewID);
        widget->SetWidth(aWidWidth);
    };
    addWidget(aViewID1);
    if (aViewID2 != -100)
        addWidget(aViewID2);
}

void TZUVDashboard::Assign(const TZUVDashboard &aSource)
{
    // Without this test, assigning a dashboard to itself would free the very rows that are to be
    // copied.
    if (&aSource == this)
        return;
    FVisible = false;
    FreeAll();
    Position = aSource.Position;
    // New rows and widgets are built because each list owns its items; sharing the source's
    // pointers would have both dashboards free them.
    for (const auto &sourceRow : aSource) {
        TZUVDashboardRow *row = Add(std::make_unique<TZUVDashboardRow>());
        row->SetHeight(sourceRow->Height());
        row->SetName(sourceRow->Name());
        for (const auto &sourceWidget : *sourceRow) {
            TZUVDashboardWidget *widget = row->Add(std::make_unique<TZUVDashboardWidget>());
            widget->SetWidth(sourceWidget->Width());
            widget->SetName(sourceWidget->Name());
            widget->SetToDoViewID(sourceWidget->ToDoViewID());
        }
    }
}

bool TZUVDashboard::FindPositionForWidget(const TZUVDashboardWidget *aWidget, TZUVDashboardRow *&aRow,
                                          int &aIndex) const
{
    // The outputs are written only on a match, so on false the caller's aRow and aIndex keep their
    // earlier values and must not be taken as a result.
    for (const auto &row : *this) {
        const int index = row->IndexOf(aWidget);
        if (index >= 0) {
            aRow = row.get();
            aIndex = index;
            return true;
        }
    }
    return false;
}

void TZUVDashboard::GetUsedViewIDsList(QList<qint32> &aList, bool bClearList) const
{
    // Keeping the list lets a caller collect the IDs of several dashboards without repeats.
    // Widgets showing 5, 7 and 5 add 5 and 7; the -10 of a widget without a view is listed like
    // any other ID.
    if (bClearList)
        aList.clear();
    for (const auto &row : *this)
        for (const auto &widget : *row)
            if (!aList.contains(widget->ToDoViewID()))
                aList.append(widget->ToDoViewID());
}

void TZUVDashboard::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    Q_UNUSED(aStreamVersion);
    // The fields carry no tags, so their order and types must match LoadFromStream exactly; a
    // change here needs the same change there.
    WriteStreamString(aStream, FName);
    WriteBool(aStream, FVisible);
    WriteInt32(aStream, FHotKey);
    WriteInt32(aStream, Position.Left);
    WriteInt32(aStream, Position.Top);
    WriteInt32(aStream, Position.Width());
    WriteInt32(aStream, Position.Height());
    WriteBool(aStream, PositionMaximized);
    WriteInt32(aStream, Count());
    for (const auto &row : *this) {
        WriteInt32(aStream, row->Height());
        WriteInt32(aStream, row->Count());
        for (const auto &widget : *row) {
            WriteStreamString(aStream, widget->Name());
            WriteInt32(aStream, widget->ToDoViewID());
            WriteGUID(aStream, widget->ZoomTaskGuid());
            WriteInt32(aStream, widget->Width());
        }
    }
}

void TZUVDashboard::LoadFromStream(QIODevice &aStream, int aStreamVersion)
{
    Q_UNUSED(aStreamVersion);
    // FreeAll is used instead of Clear because Clear would also forget the window.
    FreeAll();
    FName = ReadStreamString(aStream);
    FVisible = ReadBool(aStream);
    FHotKey = ReadInt32(aStream);
    const qint32 left = ReadInt32(aStream);
    const qint32 top = ReadInt32(aStream);
    const qint32 width = ReadInt32(aStream);
    const qint32 height = ReadInt32(aStream);
    // Left and Top must be set first, since the size setters derive the far edges from them: left
    // 100 and width 400 give Right 500. The stored width -1 of a never placed dashboard, with left
    // 0, gives Right -1 again.
    Position = {left, top, 0, 0};
    Position.SetWidth(width);
    Position.SetHeight(height);
    PositionMaximized = ReadBool(aStream);
    const qint32 rowCount = ReadItemCount(aStream, kMinRowBytes);
    for (qint32 r = 0; r < rowCount; ++r) {
        TZUVDashboardRow *row = Add(std::make_unique<TZUVDashboardRow>());
        row->SetHeight(ReadInt32(aStream));
        const qint32 widgetCount = ReadItemCount(aStream, kMinWidgetBytes);
        for (qint32 w = 0; w < widgetCount; ++w) {
            TZUVDashboardWidget *widget = row->Add(std::make_unique<TZUVDashboardWidget>());
            widget->SetName(ReadStreamString(aStream));
            widget->SetToDoViewID(ReadInt32(aStream));
            widget->SetZoomTaskGuid(ReadGUID(aStream));
            widget->SetWidth(ReadInt32(aStream));
        }
    }
}

void TZUVDashboard::SaveToXML(TXMLNode aXMLNodeParent, const TOnGetViewNameByID &aOnGetViewNameByID) const
{
    TXMLNode node = aXMLNodeParent.AddChild(KDashboard);
    node.SetAttribute(QStringLiteral("Name"), FName);
    if (FVisible)
        WriteXMLAttrBool(node, QStringLiteral("Visible"), true);
    // Left out when 0. A newly made dashboard has hot key 0 already, so reading the element back
    // gives the same value.
    if (FHotKey != 0)
        WriteXMLAttrInt(node, QStringLiteral("Hotkey"), FHotKey);
    WriteXMLAttrInt(node, QStringLiteral("PosLeft"), Position.Left);
    WriteXMLAttrInt(node, QStringLiteral("PosTop"), Position.Top);
    WriteXMLAttrInt(node, QStringLiteral("PosWidth"), Position.Width());
    WriteXMLAttrInt(node, QStringLiteral("PosHeight"), Position.Height());
    TXMLNode rows = node.AddChild(KRows);
    for (const auto &row : *this) {
        TXMLNode rowNode = rows.AddChild(KRow);
        WriteXMLAttrInt(rowNode, QStringLiteral("Height"), row->Height());
        for (const auto &widget : *row) {
            TXMLNode widgetNode = rowNode.AddChild(KWidget);
            if (aOnGetViewNameByID)
                widgetNode.SetAttribute(QStringLiteral("ViewName"), aOnGetViewNameByID(widget->ToDoViewID()));
            WriteXMLAttrInt(widgetNode, QStringLiteral("Width"), widget->Width());
        }
    }
}

void TZUVDashboard::LoadFromXML(const TXMLNode &aXMLNode, QStringList *aErrors,
                                const TOnGetViewIDByName &aOnGetViewIDByName)
{
    Q_UNUSED(aErrors);
    if (aXMLNode.IsNull())
        return;
    if (const std::optional<QString> name = aXMLNode.Attribute(QStringLiteral("Name")))
        FName = *name;
    // Shared by the reads below. Each use depends on the read's result, so a missing attribute
    // keeps the field's present value instead of taking over the number read before it.
    int value = 0;
    if (ReadXMLAttrInt(aXMLNode, QStringLiteral("Hotkey"), value))
        FHotKey = value;
    if (ReadXMLAttrInt(aXMLNode, QStringLiteral("PosLeft"), value))
        Position.Left = value;
    if (ReadXMLAttrInt(aXMLNode, QStringLiteral("PosTop"), value))
        Position.Top = value;
    // Read after PosLeft, because SetWidth computes Right from the current Left; the same holds
    // for PosHeight after PosTop.
    if (ReadXMLAttrInt(aXMLNode, QStringLiteral("PosWidth"), value))
        Position.SetWidth(value);
    if (ReadXMLAttrInt(aXMLNode, QStringLiteral("PosHeight"), value))
        Position.SetHeight(value);

    const TXMLNode rows = aXMLNode.Child(KRows);
    if (rows.IsNull())
        return;
    // Rows are added to those already present, unlike in LoadFromStream, so the method suits a
    // newly made dashboard, which is what the manager passes.
    for (const TXMLNode &rowNode : rows.Children()) {
        if (!SameText(rowNode.NodeName(), KRow))
            continue;
        TZUVDashboardRow *row = Add(std::make_unique<TZUVDashboardRow>());
        if (ReadXMLAttrInt(rowNode, QStringLiteral("Height"), value))
            row->SetHeight(value);
        for (const TXMLNode &widgetNode : rowNode.Children()) {
            if (!SameText(widgetNode.NodeName(), KWidget))
                continue;
            TZUVDashboardWidget *widget = row->Add(std::make_unique<TZUVDashboardWidget>());
            const std::optional<QString> viewName = widgetNode.Attribute(QStringLiteral("ViewName"));
            // Without a name or a translation the widget keeps its initial -10, no view.
            if (viewName && aOnGetViewIDByName)
                widget->SetToDoViewID(aOnGetViewIDByName(*viewName));
            if (ReadXMLAttrInt(widgetNode, QStringLiteral("Width"), value))
                widget->SetWidth(value);
        }
    }
}

// ---- TZUVDashboardManager --------------------------------------------------------------------

QString TZUVDashboardManager::GetUniqueName(const QString &aName) const
{
    auto taken = [this](const QString &aCandidate) {
        return std::any_of(begin(), end(), [&](const auto &d) { return AnsiSameText(d->Name(), aCandidate); });
    };
    if (!taken(aName))
        return aName;
    // With "Plan" and "Plan - 1" taken, the result is "Plan - 2". The loop ends because the list
    // is finite and each pass tries a different name.
    for (int i = 1;; ++i) {
        const QString candidate = aName + QStringLiteral(" - ") + QString::number(i);
        if (!taken(candidate))
            return candidate;
    }
}

void TZUVDashboardManager::HideShowRecentDashboards()
{
    // One visible dashboard is enough to choose hiding. The flag is rewritten for hidden
    // dashboards too, so an older remembered state cannot return: with A visible and B hidden, the
    // next call brings back only A.
    if (!AreAllDashboardsHidden()) {
        for (const auto &d : *this) {
            d->SetRecentVisible(d->Visible());
            d->SetVisible(false);
        }
        return;
    }
    for (const auto &d : *this)
        if (d->RecentVisible())
            d->SetVisible(true);
}

bool TZUVDashboardManager::AreAllDashboardsHidden() const
{
    // An empty list counts as all hidden, which sends HideShowRecentDashboards to its showing
    // loop, where nothing happens.
    return std::none_of(begin(), end(), [](const auto &d) { return d->Visible(); });
}

void TZUVDashboardManager::DeleteDashboard(TZUVDashboard *aDashboard)
{
    const int index = IndexOf(aDashboard);
    // A listed dashboard has to be freed through the list that owns it; a direct delete would
    // leave the list with a dangling pointer and free the object twice.
    if (index >= 0)
        Delete(index);
    else
        delete aDashboard;
}

TZUVDashboard *TZUVDashboardManager::GetDasboardByHotkey(qint32 aHotKey) const
{
    // 0 means that no hot key is set, so a search for it would return the first dashboard without
    // one. If several share a key, the first in the list is returned.
    if (aHotKey == 0)
        return nullptr;
    for (const auto &d : *this)
        if (d->HotKey() == aHotKey)
            return d.get();
    return nullptr;
}

void TZUVDashboardManager::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    // Versions 0 and 1 have the same layout, since TZUVDashboard ignores the number; only the
    // leading byte differs.
    if (aStreamVersion < 0 || aStreamVersion > ZUVDashboardsStreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: incorrect save stream version (dashboards): %1").arg(aStreamVersion));
    WriteByte(aStream, static_cast<quint8>(aStreamVersion));
    WriteInt32(aStream, Count());
    for (const auto &d : *this)
        d->SaveToStream(aStream, aStreamVersion);
}

void TZUVDashboardManager::LoadFromStream(QIODevice &aStream)
{
    const quint8 version = ReadByte(aStream);
    if (version > ZUVDashboardsStreamVersion)
        throw ExNewerVersionOfFile(
            NewerRecordVersionMessage(QStringLiteral("dashboard stream format newer than supported.")));
    const qint32 count = ReadItemCount(aStream, kMinDashboardBytes);
    // Dashboards are built aside and swapped in after the last read. If a read throws, this vector
    // frees the partial result and the present list stays.
    std::vector<std::unique_ptr<TZUVDashboard>> read;
    for (qint32 i = 0; i < count; ++i) {
        read.push_back(std::make_unique<TZUVDashboard>());
        read.back()->LoadFromStream(aStream, version);
    }
    ReplaceAll(std::move(read));
}

void TZUVDashboardManager::SaveToXML(TXMLNode aXMLNodeParent) const
{
    for (const auto &d : *this)
        d->SaveToXML(aXMLNodeParent, OnGetViewNameByID);
}

void TZUVDashboardManager::SaveToXMLSelected(TXMLNode aXMLNodeParent, const QList<TZUVDashboard *> &aSelected) const
{
    // Null entries are skipped, and the elements follow the order of the selection, not that of
    // the manager's list.
    for (const TZUVDashboard *d : aSelected)
        if (d)
            d->SaveToXML(aXMLNodeParent, OnGetViewNameByID);
}

void TZUVDashboardManager::LoadFromXML(const TXMLNode &aXMLNodeParent, QStringList *aErrors)
{
    if (aXMLNodeParent.IsNull())
        return;
    // Each child gets a new dashboard, so attributes missing from the element leave the class
    // defaults. The name is taken as it stands, without GetUniqueName.
    for (const TXMLNode &child : aXMLNodeParent.Children())
        Add(std::make_unique<TZUVDashboard>())->LoadFromXML(child, aErrors, OnGetViewIDByName);
}
