/*
 * Writes a database as the product's XML document and merges such a document back into a database.
 * Saving gives each section switched on in the settings its own child element below the root; the
 * tasks are either built as nodes at once or left to a TStreamedTaskTree, which produces them
 * later while the file is written. Loading visits flags and contexts first, because the task
 * reader is handed both lists, and fixes references between tasks and workspaces only after both
 * are in. Replaced task GUIDs travel through one store that lives for a single load. Hotkeys are
 * the exception to the database: they are saved from and loaded into the registry settings.
 */
#include "conversion/DataBaseXML.h"

#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/TriggerActionManager.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/RegistryMngr.h"
#include "foundation/StrUtils.h"

namespace {

// Saving and loading find a section by the same constant, so a changed text also stops documents
// already written from giving up that section.
const QString KTaskTree = QStringLiteral("TaskTree");
const QString KPConfig = QStringLiteral("PConfig");
const QString KPlacesList = QStringLiteral("PlacesList");
const QString KFlags = QStringLiteral("Flags");
const QString KToDoViewsRoot = QStringLiteral("ToDoViewsRoot");
const QString KHotkeysRoot = QStringLiteral("HotkeysRoot");
const QString KAction = QStringLiteral("Action");
const QString KAutoformatRoot = QStringLiteral("AutoformatRoot");
const QString KTriggersActionsRoot = QStringLiteral("TriggersActionsRoot");
const QString KDashboardsRoot = QStringLiteral("DashboardsRoot");
const QString KWorkspaces = QStringLiteral("Workspaces");

// The tasks the tabs are zoomed into, so that their elements carry "IDD" and the tabs can be
// pointed at the tasks made from them.
QSet<TGUID> WorkspaceZoomGUIDs(const TZUVWorkSpaces &aWorkspaces)
{
    // Null GUIDs are left out, so an entry can only come from a zoom that is set, and two
    // workspaces zoomed into one task add it once.
    QSet<TGUID> guids;
    for (const auto &workspace : aWorkspaces)
        for (const TGUID &guid : {workspace->ZoomTaskGuid(), workspace->DefaultZoomGuid()})
            if (guid != TGUID())
                guids.insert(guid);
    return guids;
}

// Goes over the workspaces that were there before the import as well as the new ones. A zoom GUID
// without a replacement stays as it is.
void ReplaceWorkspaceZoomGUIDs(TZUVWorkSpaces &aWorkspaces, const TGUIDReplacementItemList &aReplacements)
{
    for (const auto &workspace : aWorkspaces) {
        TGUID guid;
        if (aReplacements.FindReplacement(workspace->ZoomTaskGuid(), &guid))
            workspace->SetZoomTaskGuid(guid);
        if (aReplacements.FindReplacement(workspace->DefaultZoomGuid(), &guid))
            workspace->SetDefaultZoomGuid(guid);
    }
}

// The lines become i0, i1 and so on; the number only makes the element name, and the reader takes
// the text alone. Two lines "A=1" and "B=2" give i0 with "A=1" and i1 with "B=2".
void SaveProfileConfig(TTavoroDataBase &aDataBase, TXMLNode aXMLNode)
{
    const TStringList &lines = aDataBase.CustomProfileConfigParams();
    for (int i = 0; i < lines.Count(); ++i)
        aXMLNode.AddChild(QStringLiteral("i") + QString::number(i)).SetText(lines[i]);
}

// Lines whose name the database does not know yet are added with stamp 1; known names keep
// their lines.
void LoadProfileConfig(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNode)
{
    TStringList &lines = aDataBase.CustomProfileConfigParams();
    for (const TXMLNode &child : aXMLNode.Children()) {
        const QString line = child.Text();
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        // "Color=Red" has its separator at 5 and the name "Color". A line without "=" or with
        // nothing before it has an empty name and is skipped. As added lines are looked up too,
        // the first of two equal names in the document wins.
        const QString name = separator < 0 ? QString() : line.left(separator);
        if (name.isEmpty() || lines.IndexOfName(name) >= 0)
            continue;
        lines.Add(line);
        aDataBase.CustomProfileConfigStamps().insert(name, 1);
    }
}

} // namespace

QString ProductXMLSummaryText(int aNewTasks, int aNewContexts, int aNewFlags, int aNewViews, int aNewAutoFormats,
                              int aNewWorkspaces, int aNewHotkeys)
{
    // Each arg() fills the lowest-numbered marker still open, so the calls must keep the order of
    // the text. A formatted number holds no percent sign and cannot open a new marker.
    return QStringLiteral("New tasks: %1. New contexts: %2. New flags: %3. New To-Do views: %4. "
                          "New autoformat rules: %5. New workspaces: %6. New Hotkeys: %7. ")
        .arg(aNewTasks)
        .arg(aNewContexts)
        .arg(aNewFlags)
        .arg(aNewViews)
        .arg(aNewAutoFormats)
        .arg(aNewWorkspaces)
        .arg(aNewHotkeys);
}

void SaveHotkeysToXML(TXMLNode aXMLNode)
{
    const TRegistryManager reg(KHotKeysRegistryKey, QString(), true);
    // The caller has already added the enclosing element, so a key that does not open leaves it
    // empty rather than absent.
    if (!reg.OpenKeyResult())
        return;
    for (const QString &name : reg.GetValueNames()) {
        if (reg.GetDataType(name) != TSettingsStore::TValueType::Integer)
            continue;
        TXMLNode action = aXMLNode.AddChild(KAction);
        action.SetAttribute(QStringLiteral("Name"), name);
        action.SetAttribute(QStringLiteral("Hotkey"), QString::number(reg.ReadIntDef(name, 0)));
    }
}

// Replaces the stored hotkeys instead of merging: the key is deleted before the first action is
// read, so an element without a usable action leaves none behind. The result counts successful
// writes, so one name given twice counts twice.
int LoadHotkeysFromXML(const TXMLNode &aXMLNode)
{
    TRegistryManager reg;
    reg.DeleteKey(KHotKeysRegistryKey);
    if (!reg.OpenKeyAbsolute(KHotKeysRegistryKey, false, true))
        return 0;
    int count = 0;
    for (const TXMLNode &child : aXMLNode.Children()) {
        if (!SameText(child.NodeName(), KAction))
            continue;
        const std::optional<QString> name = child.Attribute(QStringLiteral("Name"));
        const std::optional<QString> hotkey = child.Attribute(QStringLiteral("Hotkey"));
        int value = 0;
        // An action lacking either attribute, or whose trimmed hotkey is not a decimal number, is
        // passed over without ending the import.
        if (!name || !hotkey || !TryDecimalTextToInt(Trim(*hotkey), value))
            continue;
        // One value that cannot be written costs only itself; the loop goes on and the count stays
        // one lower.
        try {
            reg.Write(*name, static_cast<qint32>(value));
            ++count;
        } catch (const Exception &) {
        }
    }
    return count;
}

// Works from pointers to the settings, the task list and the tree root taken during the save, so
// these must still exist when the writer gets here. Before a save has filled them in, nothing is
// written.
void TStreamedTaskTree::Write(TXMLStreamWriter &aWriter, int aDepth) const
{
    if (!FSettings)
        return;
    // A list that is given but empty writes no tasks; only a null list falls back to the root.
    if (FTaskList) {
        for (TTaskNode *task : *FTaskList)
            StreamTaskNodeToXML(*task, aWriter, aDepth, *FSettings, FOptions);
    } else if (FRoot) {
        StreamTaskNodeToXML(*FRoot, aWriter, aDepth, *FSettings, FOptions);
    }
}

void SaveDataBaseToProductXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent,
                              TXMLImportExportSettings &aXMLSettings, const TTaskNodeList *aTaskList,
                              bool bSaveCompletion, bool bSaveTaskGUIDs, bool aTemplate, bool bForceToSaveCreated)
{
    SaveDataBaseToProductXML(aDataBase, aXMLNodeParent, aXMLSettings, aTaskList, bSaveCompletion, bSaveTaskGUIDs,
                             aTemplate, bForceToSaveCreated, nullptr);
}

// With aStreamTasks the tasks are only noted down, and the settings and any task list must outlive
// the later Write. Saving the whole tree also turns on ExportSubtasks in the caller's settings,
// and it stays on afterwards.
void SaveDataBaseToProductXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent,
                              TXMLImportExportSettings &aXMLSettings, const TTaskNodeList *aTaskList,
                              bool bSaveCompletion, bool bSaveTaskGUIDs, bool aTemplate, bool bForceToSaveCreated,
                              TStreamedTaskTree *aStreamTasks)
{
    if (aXMLNodeParent.IsNull())
        throw EArgumentError(QStringLiteral("The product XML document has no root element to write into."));
    if (aTemplate)
        aXMLNodeParent.AddChild(QStringLiteral("ZUV-Template"));

    if (aXMLSettings.ToDoItems) {
        TTaskNodeXMLWriteOptions options;
        options.SaveCompletion = bSaveCompletion;
        options.SaveGUIDs = bSaveTaskGUIDs;
        options.Template = aTemplate;
        options.ForceToSaveCreated = bForceToSaveCreated;
        options.Places = &aDataBase.PlacesList();
        options.Flags = &aDataBase.FlagsList();
        QSet<TGUID> zoomGUIDs;
        // The zoom GUIDs matter only when the workspaces that refer to them go into the same
        // document.
        if (aXMLSettings.Workspaces) {
            zoomGUIDs = WorkspaceZoomGUIDs(aDataBase.Workspaces());
            options.ForcedIDDs = &zoomGUIDs;
        }
        // Added now even when streaming, so that the element keeps its place before the later
        // sections; its content follows when the document is written.
        TXMLNode taskTree = aXMLNodeParent.AddChild(KTaskTree);
        if (aStreamTasks) {
            // From the root alone, the tasks are reached only as subtasks. A given list keeps the
            // caller's choice.
            if (!aTaskList)
                aXMLSettings.ExportSubtasks = true;
            aStreamTasks->FElement = taskTree;
            aStreamTasks->FRoot = aDataBase.TaskTreeRootNode();
            aStreamTasks->FTaskList = aTaskList;
            aStreamTasks->FSettings = &aXMLSettings;
            aStreamTasks->FForcedIDDs = zoomGUIDs;
            aStreamTasks->FOptions = options;
            // The copied options still point at the local zoomGUIDs, which ends with this call, so
            // they are turned to the set kept beside them. That is an address inside
            // *aStreamTasks, which therefore has to stay where it is until Write is done.
            if (options.ForcedIDDs)
                aStreamTasks->FOptions.ForcedIDDs = &aStreamTasks->FForcedIDDs;
        } else if (aTaskList) {
            for (TTaskNode *task : *aTaskList)
                SaveTaskNodeToXML(*task, taskTree, aXMLSettings, options);
        } else {
            aXMLSettings.ExportSubtasks = true;
            SaveTaskNodeToXML(*aDataBase.TaskTreeRootNode(), taskTree, aXMLSettings, options);
        }
    }

    if (aXMLSettings.WriteConfig && !aTemplate)
        SaveProfileConfig(aDataBase, aXMLNodeParent.AddChild(KPConfig));
    if (aXMLSettings.Contexts)
        aDataBase.PlacesList().SaveToXML(aXMLNodeParent.AddChild(KPlacesList), aXMLSettings.ContextsExportListIfExists());
    if (aXMLSettings.Flags)
        aDataBase.FlagsList().SaveToXML(aXMLNodeParent.AddChild(KFlags), aXMLSettings.FlagsExportListIfExists());
    if (aXMLSettings.ToDoViews) {
        TXMLNode views = aXMLNodeParent.AddChild(KToDoViewsRoot);
        // The test is for the list's presence, not its content: an existing but empty list still
        // takes the selected route. Dashboards below follow the same rule.
        if (const TXMLImportExportSettings::TViewsExportList *selected = aXMLSettings.ViewsExportListIfExists())
            aDataBase.ToDoViewManager().SaveToXMLSelected(views, &aDataBase.AutoFormatImageLibrary(), *selected);
        else
            aDataBase.ToDoViewManager().SaveToXML(views, &aDataBase.AutoFormatImageLibrary());
    }

    if (aXMLSettings.AutoFormats)
        aDataBase.AutoFormatManager().SaveToXML(aXMLNodeParent.AddChild(KAutoformatRoot),
                                                &aDataBase.AutoFormatImageLibrary());
    if (aXMLSettings.TriggersActions)
        aDataBase.TriggerActionManager().SaveToXML(aXMLNodeParent.AddChild(KTriggersActionsRoot));
    if (aXMLSettings.Dashboards) {
        TXMLNode dashboards = aXMLNodeParent.AddChild(KDashboardsRoot);
        if (const TXMLImportExportSettings::TDashboardsExportList *selected =
                aXMLSettings.DashboardsExportListIfExists())
            aDataBase.ZUVDashboardManager().SaveToXMLSelected(dashboards, *selected);
        else
            aDataBase.ZUVDashboardManager().SaveToXML(dashboards);
    }
    if (aXMLSettings.Workspaces)
        aDataBase.Workspaces().SaveToXML(aXMLNodeParent.AddChild(KWorkspaces), &aDataBase.AutoFormatImageLibrary());

    if (aXMLSettings.Hotkeys)
        SaveHotkeysToXML(aXMLNodeParent.AddChild(KHotkeysRoot));
}

// A null aTaskNode means the tree root. The root name is checked before the database is touched,
// but an exception from a later section leaves what the earlier ones have loaded, as nothing is
// rolled back.
QString LoadDataBaseFromProductXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent,
                                   TTaskNode *aTaskNode, TXMLImportExportSettings &aXMLSettings, int aTaskPosition,
                                   bool bLoadCompletion, bool aLoadTaskGUIDs, QStringList *aErrors)
{
    if (aXMLNodeParent.IsNull() || !SameText(aXMLNodeParent.NodeName(), KProductXMLRootName))
        throw ExImportXMLFormat(QStringLiteral("Invalid ZUV XML format."));
    const QString version = aXMLNodeParent.AttributeOr(QStringLiteral("ver"));

    int newFlags = 0;
    if (aXMLSettings.Flags) {
        TTaskFlagList &flags = aDataBase.FlagsList();
        // The growth of the list is what counts as new: 5 flags before and 8 after give 3, while
        // an entry that matched an existing flag adds nothing.
        const int before = flags.Count();
        flags.LoadFromXML(aXMLNodeParent.Child(KFlags), aXMLSettings.DoNotOverwirteIfExists);
        newFlags = flags.Count() - before;
    }
    int newContexts = 0;
    if (aXMLSettings.Contexts) {
        TTaskPlacesList &places = aDataBase.PlacesList();
        const int before = places.Count();
        places.LoadFromXML(aXMLNodeParent.Child(KPlacesList), version, aXMLSettings.DoNotOverwirteIfExists);
        newContexts = places.Count() - before;
    }

    // Collects old and new GUIDs while tasks are read; it is used only after the workspaces are
    // loaded too.
    TGUIDReplacementStore replacements;
    int newTasks = 0;
    if (aXMLSettings.ToDoItems) {
        TTaskNode *target = aTaskNode ? aTaskNode : aDataBase.TaskTreeRootNode();
        TTaskNodeXMLReadOptions options;
        options.XMLSettings = &aXMLSettings;
        options.LoadCompletion = bLoadCompletion;
        options.LoadGUIDs = aLoadTaskGUIDs;
        options.Version = version;
        options.Replacements = &replacements;
        options.Places = &aDataBase.PlacesList();
        options.Flags = &aDataBase.FlagsList();
        options.Errors = aErrors;
        newTasks = LoadTaskNodeFromXML(*target, aXMLNodeParent.Child(KTaskTree), aTaskPosition, options);
    }

    TToDoViewManager &viewManager = aDataBase.ToDoViewManager();
    const int viewsBefore = viewManager.AllViewsCount();
    // Reset even when views are not wanted, so that an earlier import's answer does not linger.
    viewManager.SetLastImportContainsViews(false);
    if (aXMLSettings.ToDoViews)
        viewManager.LoadFromXML(aXMLNodeParent.Child(KToDoViewsRoot), &aDataBase.AutoFormatImageLibrary(), aErrors,
                                aXMLSettings.ToDoViewsIgnoreExisted);
    const int newViews = viewManager.AllViewsCount() - viewsBefore;
    int newAutoFormats = 0;
    if (aXMLSettings.AutoFormats)
        newAutoFormats = aDataBase.AutoFormatManager().LoadFromXML(aXMLNodeParent.Child(KAutoformatRoot),
                                                                   &aDataBase.AutoFormatImageLibrary(), aErrors);
    if (aXMLSettings.TriggersActions)
        aDataBase.TriggerActionManager().LoadFromXML(aXMLNodeParent.Child(KTriggersActionsRoot), aErrors);

    if (aXMLSettings.Dashboards)
        aDataBase.ZUVDashboardManager().LoadFromXML(aXMLNodeParent.Child(KDashboardsRoot), aErrors);

    // This also reports back to the caller, whose settings object may carry the count of a
    // previous load.
    aXMLSettings.WorkspacesImportedCount = 0;
    if (aXMLSettings.Workspaces) {
        aXMLSettings.WorkspacesImportedCount = aDataBase.Workspaces().LoadFromXML(
            aXMLNodeParent.Child(KWorkspaces), &aDataBase.AutoFormatImageLibrary(), true);
        aDataBase.EnsureDefaultWorkspace();
    }

    int newHotkeys = 0;
    if (aXMLSettings.Hotkeys) {
        const TXMLNode hotkeys = aXMLNodeParent.Child(KHotkeysRoot);
        // A document without this element must not reach the loader, which would delete the stored
        // hotkeys first.
        if (!hotkeys.IsNull())
            newHotkeys = LoadHotkeysFromXML(hotkeys);
    }

    const QString summary = ProductXMLSummaryText(newTasks, newContexts, newFlags, newViews, newAutoFormats,
                                                  aXMLSettings.WorkspacesImportedCount, newHotkeys);

    // Dependencies named the tasks of the document by their old GUIDs.
    replacements.ReplaceDependencyGUIDs();
    // Needs the imported workspaces in place and the store not yet cleared. When none were
    // imported, existing tabs are left untouched.
    if (aXMLSettings.WorkspacesImportedCount != 0)
        ReplaceWorkspaceZoomGUIDs(aDataBase.Workspaces(), replacements.Replacements());
    replacements.Clear();
    // Comes after the replacements, so that the index and the dependency counters are built from
    // the final GUIDs.
    aDataBase.MarkToRebuildTaskNodesGUIDList();
    aDataBase.RebuildGUIDIndexAndDependencyCounters();

    // Read whenever the document has it; no setting switches it off, and it adds nothing to the
    // summary.
    const TXMLNode config = aXMLNodeParent.Child(KPConfig);
    if (!config.IsNull())
        LoadProfileConfig(aDataBase, config);
    return summary;
}
