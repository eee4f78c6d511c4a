#pragma once

#include "foundation/OwnedList.h"
#include "foundation/GUIDs.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Dashboards: separate windows that show several to-do views side by side, in rows of
// widgets. Widgets name their view by ID in the data file and by name in XML; the database
// installs the two translations.

using TOnGetViewNameByID = std::function<QString(qint32 aViewID)>;
using TOnGetViewIDByName = std::function<qint32(const QString &aViewName)>;

// The block version the database writes.
constexpr quint8 ZUVDashboardsStreamVersion = 1;

class TZUVDashboard;
class TZUVDashboardManager;

// A window placement; a width of -1 marks a dashboard that was never placed.
struct TZUVRect
{
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = -1;
    qint32 Bottom = 0;
    // Sizes wrap in 32 bits as the stored values do, so a damaged position reads and is
    // written again unchanged rather than overflowing.
    qint32 Width() const { return Wrap(qint64(Right) - Left); }
    qint32 Height() const { return Wrap(qint64(Bottom) - Top); }
    void SetWidth(qint32 aValue) { Right = Wrap(qint64(Left) + aValue); }
    void SetHeight(qint32 aValue) { Bottom = Wrap(qint64(Top) + aValue); }
    static qint32 Wrap(qint64 aValue) { return static_cast<qint32>(static_cast<quint32>(aValue)); }
    friend bool operator==(const TZUVRect &, const TZUVRect &) = default;
};

class TZUVDashboardWidget
{
public:
    qint32 Width() const { return FWidth; }
    void SetWidth(qint32 aValue) { FWidth = aValue; }
    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    // -10: no view.
    qint32 ToDoViewID() const { return FToDoViewID; }
    void SetToDoViewID(qint32 aValue) { FToDoViewID = aValue; }
    const TGUID &ZoomTaskGuid() const { return FZoomTaskGuid; }
    void SetZoomTaskGuid(const TGUID &aValue) { FZoomTaskGuid = aValue; }

private:
    qint32 FWidth = 400;
    QString FName;
    qint32 FToDoViewID = -10;
    TGUID FZoomTaskGuid;
};

class TZUVDashboardRow : public TOwnedList<TZUVDashboardWidget>
{
public:
    qint32 Height() const { return FHeight; }
    void SetHeight(qint32 aValue) { FHeight = aValue; }
    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    qint32 TotalWidth() const;
    void DeleteWidget(int aIndex) { Delete(aIndex); }

private:
    qint32 FHeight = 150;
    QString FName;
};

class TZUVDashboard : public TOwnedList<TZUVDashboardRow>
{
public:
    TZUVDashboard() = default;
    // Tells OnFreeDashboard, then frees the window showing the dashboard and the rows.
    ~TZUVDashboard() override;

    // Forgets the window (without freeing it) and frees the rows.
    void Clear() override;

    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    bool IsCreatedNew() const { return FIsCreatedNew; }
    void SetIsCreatedNew(bool aValue) { FIsCreatedNew = aValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool aValue) { FVisible = aValue; }
    qint32 HotKey() const { return FHotKey; }
    void SetHotKey(qint32 aValue) { FHotKey = aValue; }
    bool RecentVisible() const { return FRecentVisible; }
    void SetRecentVisible(bool aValue) { FRecentVisible = aValue; }
    // The window showing the dashboard; the dashboard frees it when it is freed itself.
    QObject *Form() const { return FFormRef.data(); }
    void SetForm(QObject *aValue) { FFormRef = aValue; }
    const std::function<void(TZUVDashboard *)> &OnFreeDashboard() const { return FOnFreeDashboard; }
    void SetOnFreeDashboard(std::function<void(TZUVDashboard *)> aValue) { FOnFreeDashboard = std::move(aValue); }
    qint32 TotalHeight() const;
    qint32 TotalWidth() const;

    bool PositionMaximized = false;
    TZUVRect Position;

    // Names the dashboard uniquely within aZUVDashboardManager, appends it there and gives it
    // one row with a widget for aViewID1 and, unless aViewID2 is -100, one for aViewID2.
    // The manager takes the dashboard over: it must be one made with new that nothing owns.
    void InitNewDashboard(TZUVDashboardManager &aZUVDashboardManager, const QString &aName, qint32 aViewID1,
                          qint32 aRowHeight, qint32 aWidWidth, qint32 aViewID2);
    // The position and the rows with their widgets' width, name and view; hidden afterwards.
    // Name, hot key, maximized flag and zoom GUIDs stay as they were.
    void Assign(const TZUVDashboard &aSource);
    void DeleteRow(int aIndex) { Delete(aIndex); }
    bool FindPositionForWidget(const TZUVDashboardWidget *aWidget, TZUVDashboardRow *&aRow, int &aIndex) const;
    // Appends each widget's view ID not yet in aList, rows and widgets in order.
    void GetUsedViewIDsList(QList<qint32> &aList, bool bClearList) const;

    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream, int aStreamVersion);
    // Appends a "Dashboard" element to aXMLNodeParent. Widgets name their view only when
    // aOnGetViewNameByID is set.
    void SaveToXML(TXMLNode aXMLNodeParent, const TOnGetViewNameByID &aOnGetViewNameByID) const;
    // Reads a "Dashboard" element; the dashboard stays hidden.
    void LoadFromXML(const TXMLNode &aXMLNode, QStringList *aErrors, const TOnGetViewIDByName &aOnGetViewIDByName);

private:
    QString FName;
    bool FIsCreatedNew = true;
    std::function<void(TZUVDashboard *)> FOnFreeDashboard;
    bool FVisible = false;
    QPointer<QObject> FFormRef;
    qint32 FHotKey = 0;
    bool FRecentVisible = false;
};

class TZUVDashboardManager : public TOwnedList<TZUVDashboard>
{
public:
    // The database's translations between view IDs and view names.
    TOnGetViewNameByID OnGetViewNameByID;
    TOnGetViewIDByName OnGetViewIDByName;

    // aName when no dashboard has it (ignoring case), else aName, " - " and the smallest
    // free counter from 1.
    QString GetUniqueName(const QString &aName) const;
    // Hides the visible dashboards and remembers them; when all are hidden, shows the
    // remembered ones again.
    void HideShowRecentDashboards();
    bool AreAllDashboardsHidden() const;
    // Removes the dashboard's first occurrence and frees it (also when it was not listed).
    void DeleteDashboard(TZUVDashboard *aDashboard);
    // None for 0.
    TZUVDashboard *GetDasboardByHotkey(qint32 aHotKey) const;

    // The block: Byte version (0 or 1; 1 written), Int32 count, the dashboards. A failed
    // read leaves the dashboards as they were.
    void SaveToStream(QIODevice &aStream, int aStreamVersion = ZUVDashboardsStreamVersion) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode aXMLNodeParent) const;
    void SaveToXMLSelected(TXMLNode aXMLNodeParent, const QList<TZUVDashboard *> &aSelected) const;
    // Appends one dashboard per child element of aXMLNodeParent (none for a null element).
    void LoadFromXML(const TXMLNode &aXMLNodeParent, QStringList *aErrors);
};
