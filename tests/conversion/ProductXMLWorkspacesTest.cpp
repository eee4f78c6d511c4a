/*
 * Builds small databases in temporary directories, writes them as product XML and reads the result
 * back, checking how workspace tabs and dashboards survive the trip. The helpers set up views and
 * dashboards, and one shared function does the writing, so outputs differ only by database and
 * settings. The first test goes from a source database to bytes, to a fresh target, and to bytes
 * again. The second loads short handwritten documents into a database that already has tabs.
 */
#include "conversion/DataBaseXML.h"
#include "conversion/XMLImportCfg.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// A fresh database already holds one workspace: the tests use Items(0) without adding any, and
// count two after a single AddWorkspace.
std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

TToDoView *AddView(TTavoroDataBase &aDb, const char *aName, TToDoViewType aType = tdvtRegular)
{
    TToDoViewManager &m = aDb.ToDoViewManager();
    auto *view = new TToDoView(&m, m.RootView(), true);
    view->SetViewName(QString::fromUtf8(aName));
    view->SetToDoViewType(aType);
    return view;
}

// Keeps document order, so a caller can check the sequence of sections as well as their presence.
QStringList ChildNames(const TXMLNode &aNode)
{
    QStringList names;
    for (const TXMLNode &child : aNode.Children())
        names << child.NodeName();
    return names;
}

TZUVDashboard *AddDashboard(TTavoroDataBase &aDb, const char *aName, qint32 aViewID)
{
    auto *d = new TZUVDashboard();
    d->InitNewDashboard(aDb.ZUVDashboardManager(), QString::fromUtf8(aName), aViewID, 150, 400, -100);
    return d;
}

// The root name, version and flags are fixed here, so two results can be compared section by
// section.
QByteArray Written(TTavoroDataBase &aDb, TXMLImportExportSettings &aSettings)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(KProductXMLRootName);
    root.SetAttribute(QStringLiteral("ver"), KProductXMLVersion);
    SaveDataBaseToProductXML(aDb, root, aSettings, nullptr, true, false, false, false);
    return doc.SaveToBytes();
}

} // namespace

TEST(ProductXMLWorkspaces, WorkspacesAndDashboardsTravelWithTheirSwitches)
{
    auto db = NewDataBase();
    AddView(*db, "All tasks", tdvtAllTasks);
    TToDoView *inbox = AddView(*db, "Inbox");
    TTaskNode *zoomed = db->TaskTreeRoot()->AddChild(QStringLiteral("Project"), -1);
    zoomed->AddChild(QStringLiteral("Step"), -1);
    TZUVWorkSpace *tab = db->Workspaces().Items(0);
    tab->SetName(QStringLiteral("Focus"));
    tab->SetSelectedView(inbox);
    tab->SetZoomTaskGuid(zoomed->GUID());
    // Has to follow the view and zoom calls: the default view and default zoom checked after
    // reading are the ones set just above.
    tab->SetCurrentStateAsDefault();
    AddDashboard(*db, "Board", inbox->ID());
    AddDashboard(*db, "Second", inbox->ID());

    // The converter's defaults carry neither, and no "IDD" for the zoomed task.
    {
        TXMLImportExportSettings defaults;
        const QByteArray bytes = Written(*db, defaults);
        EXPECT_FALSE(bytes.contains("<Workspaces")) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains("DashboardsRoot"));
        EXPECT_FALSE(bytes.contains("<IDD>"));
    }

    TXMLImportExportSettings settings;
    settings.Workspaces = true;
    settings.Dashboards = true;
    settings.TriggersActions = true;
    settings.Hotkeys = true;
    // Lists only the second of the two dashboards, so "Board" must be missing from the output.
    settings.DashboardsExportList().append(db->ZUVDashboardManager().Items(1));
    const QByteArray bytes = Written(*db, settings);
    TXMLDocument in;
    in.LoadFromBytes(bytes);
    const QStringList names = ChildNames(in.DocumentElement());
    // Compares from the triggers section onward and ignores what precedes it. Were that section
    // missing, indexOf would give -1 and mid would return the whole list, which could not match.
    EXPECT_EQ(names.mid(names.indexOf(QStringLiteral("TriggersActionsRoot"))),
              (QStringList{"TriggersActionsRoot", "DashboardsRoot", "Workspaces", "HotkeysRoot"}));
    EXPECT_EQ(bytes.count("<IDD>"), 1);
    // Only the dashboards of the export list.
    const TXMLNode boards = in.DocumentElement().Child(QStringLiteral("DashboardsRoot"));
    ASSERT_EQ(boards.ChildCount(), 1);
    EXPECT_EQ(boards.FirstChild().AttributeOr(QStringLiteral("Name")), QStringLiteral("Second"));

    // Read into a fresh database: the tab zooms into the task made from the element, the
    // dashboard shows the view of the same name.
    auto target = NewDataBase();
    TXMLImportExportSettings readSettings;
    readSettings.Workspaces = true;
    readSettings.Dashboards = true;
    QStringList errors;
    const QString summary =
        LoadDataBaseFromProductXML(*target, in.DocumentElement(), nullptr, readSettings, 0, true, false, &errors);
    EXPECT_TRUE(summary.contains(QStringLiteral("New workspaces: 1. "))) << summary.toStdString();
    // The settings object also carries results: the reader stores its count of imported tabs in
    // it.
    EXPECT_EQ(readSettings.WorkspacesImportedCount, 1);
    ASSERT_EQ(target->Workspaces().Count(), 1);
    TZUVWorkSpace &read = *target->Workspaces().Items(0);
    EXPECT_EQ(read.Name(), QStringLiteral("Focus"));
    const TTaskNode *project = target->TaskTreeRoot()->Child(0);
    ASSERT_NE(project, nullptr);
    // The imported task gets a new GUID, so the two zoom checks below pass only if the reader
    // translated the old GUID instead of copying it.
    EXPECT_NE(project->GUID(), zoomed->GUID());
    EXPECT_EQ(read.ZoomTaskGuid(), project->GUID());
    EXPECT_EQ(read.DefaultZoomGuid(), project->GUID());
    // Links tabs to views by name, and must run before the selected and default views are
    // compared.
    target->Workspaces().ReAttachAllViewsByName();
    const TToDoView *targetInbox = target->ToDoViewManager().GetViewByName(QStringLiteral("Inbox"));
    ASSERT_NE(targetInbox, nullptr);
    EXPECT_EQ(read.SelectedView(), targetInbox);
    EXPECT_EQ(read.DefaultViewID(), targetInbox->ID());
    ASSERT_EQ(target->ZUVDashboardManager().Count(), 1);
    const TZUVDashboard &board = *target->ZUVDashboardManager().Items(0);
    EXPECT_EQ(board.Name(), QStringLiteral("Second"));
    // Compared with the target's own view ID, since the dashboard must point into the database it
    // was read into.
    EXPECT_EQ(board.Items(0)->Items(0)->ToDoViewID(), targetInbox->ID());

    // Writing the read database again gives the same sections, with the new task's GUID.
    TXMLImportExportSettings again;
    again.Workspaces = true;
    // The export list stays empty here, yet the dashboard is still expected in the output: an
    // empty list does not mean none.
    again.Dashboards = true;
    TXMLDocument second;
    second.LoadFromBytes(Written(*target, again));
    const QString tabsBefore = in.DocumentElement().Child(QStringLiteral("Workspaces")).XML();
    // The zoomed task's GUID is the one permitted difference. The replacement works on a copy
    // because tabsBefore is needed unchanged below.
    EXPECT_EQ(second.DocumentElement().Child(QStringLiteral("Workspaces")).XML().toStdString(),
              QString(tabsBefore).replace(GUIDToStrAlways(zoomed->GUID()), GUIDToStrAlways(project->GUID())).toStdString());
    // Guards the comparison above: without the old GUID in the text, the replacement would do
    // nothing and prove nothing.
    EXPECT_TRUE(tabsBefore.contains(GUIDToStrAlways(zoomed->GUID())));
    EXPECT_EQ(second.DocumentElement().Child(QStringLiteral("DashboardsRoot")).XML().toStdString(),
              boards.XML().toStdString());
}

TEST(ProductXMLWorkspaces, ADocumentWithoutWorkspacesLeavesTheDefaultOne)
{
    // Three inputs: an empty section, no section, and a section with only an unrelated child
    // element.
    for (const char *section : {"<Workspaces/>", "", "<Workspaces><Other/></Workspaces>"}) {
        SCOPED_TRACE(section);
        auto db = NewDataBase();
        db->Workspaces().Items(0)->SetName(QStringLiteral("Old"));
        // Starting with two tabs tells the outcomes apart: two remain if nothing was touched, one
        // if they were replaced.
        db->Workspaces().AddWorkspace();
        TXMLDocument doc;
        doc.LoadFromString(QStringLiteral("<Ostrivanplanner-xml ver='1.2'>%1</Ostrivanplanner-xml>")
                               .arg(QString::fromUtf8(section)));
        TXMLImportExportSettings settings;
        settings.Workspaces = true;
        const QString summary =
            LoadDataBaseFromProductXML(*db, doc.DocumentElement(), nullptr, settings, 0, true, false, nullptr);
        // Holds for all three inputs, so the default tab made for a section without workspaces is
        // not counted as new.
        EXPECT_TRUE(summary.contains(QStringLiteral("New workspaces: 0. ")));
        // An absent section changes nothing; a present one replaces the tabs.
        if (QByteArray(section).isEmpty()) {
            EXPECT_EQ(db->Workspaces().Count(), 2);
        } else {
            ASSERT_EQ(db->Workspaces().Count(), 1);
            // The name shows this is a newly made default tab and not the surviving "Old" one.
            EXPECT_EQ(db->Workspaces().Items(0)->Name(), QStringLiteral("My Workspace"));
        }
    }
}
