#pragma once

#include "model/TaskFlags.h"
#include "model/TaskPlaces.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TToDoView;
class TZUVDashboard;

// Which kinds of content a product XML document write or read takes part in. Created per
// operation by its user; the reader reports back how many workspaces it read.
class TXMLImportExportSettings
{
public:
    using TContextsExportList = QList<TTaskPlace *>;
    using TFlagsExportList = QList<TTaskFlag *>;
    using TViewsExportList = std::vector<TToDoView *>;
    using TDashboardsExportList = QList<TZUVDashboard *>;

    // No export lists, default switches.
    TXMLImportExportSettings();
    ~TXMLImportExportSettings();
    TXMLImportExportSettings(const TXMLImportExportSettings &) = delete;
    TXMLImportExportSettings &operator=(const TXMLImportExportSettings &) = delete;

    // The default switches; the export lists stay as they are.
    void ResetDefault();
    // Everything off except ExportAll, ExportSubtasks, InsertToRoot and WriteConfig; the
    // export lists are dropped.
    void ClearAll();

    // The ten content switches as Boolean values "XMLcfg<Switch>" under aRegistryKey (current
    // user). Reading keeps a switch whose value is missing or unreadable.
    void SaveToRegistry(const QString &aRegistryKey) const;
    void LoadFromRegistry(const QString &aRegistryKey);

    // The contexts and flags to export; each list is created empty on first use. Without a
    // list every item is exported.
    TContextsExportList &ContextsExportList();
    bool IsContextExportListExist() const { return FContextsExportList != nullptr; }
    // The list when it exists, else nil; creates nothing.
    const TContextsExportList *ContextsExportListIfExists() const { return FContextsExportList.get(); }
    TFlagsExportList &FlagsExportList();
    bool IsFlagExportListExist() const { return FFlagsExportList != nullptr; }
    const TFlagsExportList *FlagsExportListIfExists() const { return FFlagsExportList.get(); }
    // The to-do views to export, written without their child views.
    TViewsExportList &ViewsExportList();
    bool IsViewsExportListExist() const { return FViewsExportList != nullptr; }
    const TViewsExportList *ViewsExportListIfExists() const { return FViewsExportList.get(); }
    // The dashboards to export, in the list's order.
    TDashboardsExportList &DashboardsExportList();
    bool IsDashboardsExportListExist() const { return FDashboardsExportList != nullptr; }
    const TDashboardsExportList *DashboardsExportListIfExists() const { return FDashboardsExportList.get(); }

    bool ExportAll = true;
    bool ExportSubtasks = true; // task writers include each task's subtree
    bool InsertToRoot = true;
    bool DisableLocationGroup = false;
    bool ToDoItems = true;      // "TaskTree"
    bool ColorFormat = true;    // a task's own colour coding
    bool Contexts = true;       // "PlacesList", a task's "Places" and "TextTag"
    bool Flags = true;          // "Flags" and a task's "Flag"
    bool ToDoViews = true;
    bool ToDoViewsIgnoreExisted = false;
    bool Workspaces = false;    // "Workspaces" (and the "IDD" of the tabs' zoom targets)
    bool AutoFormats = false;
    bool TriggersActions = false;
    bool Dashboards = false;    // "DashboardsRoot"
    bool Hotkeys = false;       // "HotkeysRoot"
    bool WriteConfig = true;    // "PConfig"
    bool DoNotOverwirteIfExists = false;
    qint32 WorkspacesImportedCount = 0;

private:
    std::unique_ptr<TContextsExportList> FContextsExportList;
    std::unique_ptr<TFlagsExportList> FFlagsExportList;
    std::unique_ptr<TViewsExportList> FViewsExportList;
    std::unique_ptr<TDashboardsExportList> FDashboardsExportList;
};
