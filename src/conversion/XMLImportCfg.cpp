/*
 * Holds the switches and optional export lists that steer one XML import or export, and carries
 * ten of those switches to and from the registry. Saving and loading walk the same table of value
 * names, so the two cannot drift apart. A new object starts at the defaults, and a load then
 * overwrites the switches it finds stored. An export list exists from the first call of its
 * accessor until ClearAll or destruction.
 */
#include "conversion/XMLImportCfg.h"

#include "foundation/RegistryMngr.h"

namespace {

const QString KRegistryPrefix = QStringLiteral("XMLcfg");

// The switches that persist, by value name.
template <typename TSettings, typename TFunc> void ForEachStoredSwitch(TSettings &aSettings, TFunc aFunc)
{
    // Saving passes const settings and loading mutable ones, so aFunc gets a readable or a
    // writable bool from the same line. Changing a name here orphans the values users have already
    // stored under it.
    aFunc(QStringLiteral("ToDoItems"), aSettings.ToDoItems);
    aFunc(QStringLiteral("ColorFormat"), aSettings.ColorFormat);
    aFunc(QStringLiteral("Contexts"), aSettings.Contexts);
    aFunc(QStringLiteral("Flags"), aSettings.Flags);
    aFunc(QStringLiteral("ToDoViews"), aSettings.ToDoViews);
    aFunc(QStringLiteral("Workspaces"), aSettings.Workspaces);
    aFunc(QStringLiteral("AutoFormats"), aSettings.AutoFormats);
    aFunc(QStringLiteral("TriggersActions"), aSettings.TriggersActions);
    aFunc(QStringLiteral("Dashboards"), aSettings.Dashboards);
    aFunc(QStringLiteral("Hotkeys"), aSettings.Hotkeys);
}

} // namespace

TXMLImportExportSettings::TXMLImportExportSettings()
{
    ResetDefault();
}

TXMLImportExportSettings::~TXMLImportExportSettings()
{
    ClearAll();
}

void TXMLImportExportSettings::ResetDefault()
{
    ExportAll = true;
    ExportSubtasks = true;
    InsertToRoot = true;
    DisableLocationGroup = false;
    ToDoItems = true;
    ColorFormat = true;
    Contexts = true;
    Flags = true;
    ToDoViews = true;
    ToDoViewsIgnoreExisted = false;
    Workspaces = false;
    AutoFormats = false;
    TriggersActions = false;
    Dashboards = false;
    Hotkeys = false;
    WriteConfig = true;
    DoNotOverwirteIfExists = false;
    WorkspacesImportedCount = 0;
}

void TXMLImportExportSettings::ClearAll()
{
    ExportAll = true;
    ExportSubtasks = true;
    InsertToRoot = true;
    WriteConfig = true;
    DisableLocationGroup = false;
    ToDoItems = false;
    ColorFormat = false;
    Contexts = false;
    Flags = false;
    ToDoViews = false;
    ToDoViewsIgnoreExisted = false;
    Workspaces = false;
    AutoFormats = false;
    TriggersActions = false;
    Dashboards = false;
    Hotkeys = false;
    DoNotOverwirteIfExists = false;
    // Dropping a list lifts the restriction rather than exporting nothing, and references handed
    // out earlier dangle. The listed items themselves are not deleted, as the list holds plain
    // pointers.
    FContextsExportList.reset();
    FFlagsExportList.reset();
    FViewsExportList.reset();
    FDashboardsExportList.reset();
    WorkspacesImportedCount = 0;
}

void TXMLImportExportSettings::SaveToRegistry(const QString &aRegistryKey) const
{
    TRegistryManager reg(aRegistryKey, KRegistryPrefix, false);
    ForEachStoredSwitch(*this, [&](const QString &aName, bool aValue) { reg.Write(aName, aValue); });
}

void TXMLImportExportSettings::LoadFromRegistry(const QString &aRegistryKey)
{
    const TRegistryManager reg(aRegistryKey, KRegistryPrefix, true);
    // Without an opened key the switches keep their current values, which are the defaults on a
    // new object.
    if (!reg.OpenKeyResult())
        return;
    ForEachStoredSwitch(*this, [&](const QString &aName, bool &aValue) { reg.Read(aName, aValue); });
}

// Even a call that only looks creates the list, after which IsContextExportListExist returns true;
// use ContextsExportListIfExists to inspect.
TXMLImportExportSettings::TContextsExportList &TXMLImportExportSettings::ContextsExportList()
{
    if (!FContextsExportList)
        FContextsExportList = std::make_unique<TContextsExportList>();
    return *FContextsExportList;
}

TXMLImportExportSettings::TFlagsExportList &TXMLImportExportSettings::FlagsExportList()
{
    if (!FFlagsExportList)
        FFlagsExportList = std::make_unique<TFlagsExportList>();
    return *FFlagsExportList;
}

TXMLImportExportSettings::TViewsExportList &TXMLImportExportSettings::ViewsExportList()
{
    if (!FViewsExportList)
        FViewsExportList = std::make_unique<TViewsExportList>();
    return *FViewsExportList;
}

TXMLImportExportSettings::TDashboardsExportList &TXMLImportExportSettings::DashboardsExportList()
{
    if (!FDashboardsExportList)
        FDashboardsExportList = std::make_unique<TDashboardsExportList>();
    // Later calls return the same list, so callers can append to it step by step.
    return *FDashboardsExportList;
}
