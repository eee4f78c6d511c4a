/*
 * Exercises the list of workspace tabs that a database owns: their binary and XML storage, their
 * links to the to-do views, and their captions and default state. Tests that need views build a
 * fixture with a fresh database and a small view tree, change tabs through it, then compare bytes,
 * attributes or getters. A tab refers to views owned by the view manager and may hold its own
 * edited copy of one, so much of the checking concerns which object a tab shows after a save,
 * revert, delete or reload. Loading from XML is staged: names and locks are stored first and take
 * effect once the views are attached.
 */
#include "database/HotkeyConflicts.h"
#include "dbsettings/ImageLibrary.h"
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVWorkspaces.h"
#include "dbsettings/SettingsStreamBytes.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Passing no parent puts the view under the manager's root. The returned pointer is not owned by
// the caller: deleting a view or clearing the manager frees it, and the pointer then dangles.
TToDoView *AddView(TToDoViewManager &aManager, const char *aName, TToDoView *aParent = nullptr,
                   TToDoViewType aType = tdvtRegular)
{
    auto *view = new TToDoView(&aManager, aParent ? aParent : aManager.RootView(), true);
    view->SetViewName(QString::fromUtf8(aName));
    view->SetToDoViewType(aType);
    return view;
}

// All tasks (1), Inbox (2), Work folder (3) [Calls (4), Mail (5)]
struct TViewsFixture
{
    // Member order matters here. The references below are bound from this pointer, and the views
    // are created in declaration order, which gives them the IDs 1 to 5 that the byte tests spell
    // out as literals.
    std::unique_ptr<TTavoroDataBase> Db = NewDatabase();
    TToDoViewManager &Views = Db->ToDoViewManager();
    TZUVWorkSpaces &Tabs = Db->Workspaces();
    TToDoView *All = AddView(Views, "All tasks", nullptr, tdvtAllTasks);
    TToDoView *Inbox = AddView(Views, "Inbox");
    TToDoView *Work = AddView(Views, "Work");
    TToDoView *Calls = AddView(Views, "Calls", Work);
    TToDoView *Mail = AddView(Views, "Mail", Work);
    // This is the default workspace that a new database already contains, so tests that add tabs
    // get theirs from index 1 on.
    TZUVWorkSpace *Tab = Tabs.Items(0);

    TViewsFixture() { Work->SetIsFolder(true); }
};

// Takes two versions because a tab record embeds edited view copies, which carry a version number
// of their own inside the stream.
QByteArray SaveTabs(const TZUVWorkSpaces &aTabs, qint32 aVersion, qint32 aViewVersion)
{
    return WrittenBytes([&](QIODevice &s) { aTabs.SaveToStream(s, aVersion, aViewVersion); });
}

// No version is passed, since the reader takes both from the stream. Exceptions pass through to
// the caller, which the bad-stream test relies on.
void LoadTabs(TZUVWorkSpaces &aTabs, const QByteArray &aBytes)
{
    QBuffer buf;
    OpenForRead(buf, aBytes);
    aTabs.LoadFromStream(buf);
}

} // namespace

// Clear(false) leaves the list empty while Clear(true) puts one default tab back.
// EnsureDefaultWorkspace returns true when it had to add a tab and false when one was already
// there.
TEST(ZUVWorkspaces, DatabaseOwnsOneDefaultWorkspace)
{
    auto db = NewDatabase();
    ASSERT_EQ(db->Workspaces().Count(), 1);
    EXPECT_EQ(db->Workspaces().Items(0)->Name(), QStringLiteral("My Workspace"));
    EXPECT_EQ(db->Workspaces().ToDoViewManager(), &db->ToDoViewManager());
    db->Clear(false);
    EXPECT_EQ(db->Workspaces().Count(), 0);
    db->Clear(true);
    EXPECT_EQ(db->Workspaces().Count(), 1);
    EXPECT_FALSE(db->EnsureDefaultWorkspace());
    db->Workspaces().Clear();
    EXPECT_TRUE(db->EnsureDefaultWorkspace());
    EXPECT_EQ(db->Workspaces().Items(0)->Name(), QStringLiteral("My Workspace"));
}

// Pins the exact byte layout, so a changed field order or width fails here even if saving and
// loading still agree with each other.
TEST(ZUVWorkspaces, StreamBytesOfAVersion6Workspace)
{
    TViewsFixture f;
    f.Tab->SetName(QStringLiteral("T"));
    f.Tab->SetSelectedView(f.Inbox);
    f.Tab->SetIsPinned(true);
    f.Tab->SetZoomTaskGuid(TestGUID(1));
    // Added as 5 then 3 but expected in the stream as 3, 5: the IDs are written in ascending
    // order, whatever the order of insertion.
    f.Tab->AddExpandedViewID(5, true);
    f.Tab->AddExpandedViewID(3, true);
    // Calls (4) lies in Work (3), so this becomes the single pair 3, 4 in the expected bytes.
    f.Tab->StoreSelectedViewForItsFolder(f.Calls);
    // Copies the selected view and the zoom GUID into the defaults, so it has to follow both
    // setters. That is why ID 2 and TestGUID(1) occur twice in the expected bytes.
    f.Tab->SetCurrentStateAsDefault();
    f.Tab->SetIsDefaultLocked(true);
    f.Tab->SetTabIconIndex(2);
    f.Tab->SetHotKey(0x4041);
    f.Tab->SetTabColorMark(255);
    f.Tab->SetShowViewCounterInTab(false);

    // Reads in order: version and tab count, name, selected view ID, seven flags, zoom GUID,
    // expanded IDs, views version 12 with zero edited copies, folder pairs, default view and GUID,
    // lock, then icon, hot key and colour. The final 1 is the preview mode left at its default,
    // and the final 0 is the counter switched off above.
    const QByteArray expected = TBytes()
                                    .I32(6)
                                    .I32(1)
                                    .Str(QStringLiteral("T"))
                                    .I32(2)
                                    .B(1).B(0).B(1).B(1).B(1).B(0).B(0)
                                    .Guid(TestGUID(1))
                                    .I32(2).I32(3).I32(5)
                                    .I32(12)
                                    .I32(0)
                                    .I32(1).I32(3).I32(4)
                                    .I32(2)
                                    .Guid(TestGUID(1))
                                    .B(1)
                                    .I32(2).I32(0x4041).I32(255)
                                    .B(1).B(0);
    EXPECT_EQ(SaveTabs(f.Tabs, 6, 12), expected);

    // Version 5 lacks the two last Booleans.
    QByteArray v5 = expected.left(expected.size() - 2);
    // Integers are stored low byte first, so replacing the first byte turns the leading 6 into a
    // 5.
    v5[0] = 5;
    EXPECT_EQ(SaveTabs(f.Tabs, 5, 12), v5);
    // Writing refuses a version above 6 with an exception instead of producing a stream that no
    // reader here accepts.
    EXPECT_THROW(SaveTabs(f.Tabs, 7, 12), TZUVInternalError);
}

// Sets fields to values that differ from their defaults, so that a field lost on the way shows up
// as a default after loading.
TEST(ZUVWorkspaces, RoundTripKeepsEditedCopiesAndEveryField)
{
    TViewsFixture f;
    TZUVWorkSpace *tab = f.Tab;
    tab->SetName(QStringLiteral("Tab"));
    tab->SetSelectedView(f.Calls);
    tab->SetViewPanelOpen(false);
    tab->SetViewSettingsOpen(true);
    tab->SetTaskPropertiesPanelOpen(false);
    tab->SetTaskPropertiesMode(false);
    tab->SetSyncZoomWithFirstTab(true);
    tab->SetSyncSelectionWithFirstTab(true);
    tab->SetTaskPropertyPreviewMode(false);
    // Calls is the selected view, so from here the tab shows this copy. Inbox below gets a copy
    // without being selected, which shows that hidden copies are stored as well.
    tab->CloneView(f.Calls)->Sorting().SortBy1 = 7;
    tab->CloneView(f.Inbox)->Grouping().Clear();
    tab->StoreSelectedViewForItsFolder(f.Mail);
    tab->SetDefaultViewID(f.Mail->ID());
    tab->SetDefaultZoomGuid(TestGUID(9));
    tab->SetTabIconIndex(-3);
    tab->SetHotKey(77);
    f.Tabs.AddWorkspace()->SetName(QStringLiteral("Second"));

    // Pairs of tab version and views version. The trace number combines them, for example 6 and 11
    // give 611.
    for (auto [version, views] : {std::pair{6, 12}, std::pair{6, 11}, std::pair{5, 10}}) {
        SCOPED_TRACE(version * 100 + views);
        TZUVWorkSpaces copy(&f.Views);
        // Loading must replace the existing list, not append to it. If this tab survived, the
        // count would be 3 instead of 2.
        copy.AddWorkspace()->SetName(QStringLiteral("gone"));
        LoadTabs(copy, SaveTabs(f.Tabs, version, views));
        ASSERT_EQ(copy.Count(), 2);
        const TZUVWorkSpace &r = *copy.Items(0);
        EXPECT_EQ(r.Name(), QStringLiteral("Tab"));
        EXPECT_EQ(r.SelectedView()->ID(), f.Calls->ID());
        EXPECT_EQ(r.SelectedView()->Sorting().SortBy1, 7);
        EXPECT_TRUE(r.SelectedViewModified());
        EXPECT_EQ(r.ModifiedViews().size(), 2u);
        EXPECT_TRUE(r.IsViewModified(f.Inbox->ID()));
        EXPECT_FALSE(r.ViewPanelOpen());
        EXPECT_TRUE(r.ViewSettingsOpen());
        EXPECT_FALSE(r.TaskPropertiesPanelOpen());
        EXPECT_FALSE(r.TaskPropertiesMode());
        EXPECT_TRUE(r.SyncZoomWithFirstTab());
        EXPECT_TRUE(r.SyncSelectionWithFirstTab());
        EXPECT_EQ(r.FoldersWithSelection(), (std::map<qint32, qint32>{{f.Work->ID(), f.Mail->ID()}}));
        EXPECT_EQ(r.DefaultViewID(), f.Mail->ID());
        EXPECT_EQ(r.DefaultZoomGuid(), TestGUID(9));
        EXPECT_EQ(r.TabIconIndex(), -3);
        EXPECT_EQ(r.HotKey(), 77);
        // The tab was set to false, but version 5 has no room for this field, so the reader falls
        // back to the default true.
        EXPECT_EQ(r.TaskPropertyPreviewMode(), version < 6);
        EXPECT_EQ(copy.Items(1)->Name(), QStringLiteral("Second"));
        EXPECT_EQ(copy.Items(1)->SelectedView(), nullptr);
    }
}

// Writes the same tab in each version from 1 to 6. A field that a version lacks must come back as
// its default, so the fields set here differ from those defaults where that is checked.
TEST(ZUVWorkspaces, OlderRecordsKeepTheDefaultsOfLaterFields)
{
    TViewsFixture f;
    f.Tab->SetSelectedView(f.Inbox);
    f.Tab->StoreSelectedViewForItsFolder(f.Mail);
    f.Tab->SetCurrentStateAsDefault();
    f.Tab->SetIsDefaultLocked(true);
    f.Tab->SetTabIconIndex(4);
    f.Tab->SetTabColorMark(1);
    f.Tab->SetShowViewCounterInTab(false);
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        TZUVWorkSpaces copy(&f.Views);
        LoadTabs(copy, SaveTabs(f.Tabs, version, 12));
        const TZUVWorkSpace &r = *copy.Items(0);
        // Pointer equality holds because the second list uses the same view manager and Inbox has
        // no edited copy in this tab.
        EXPECT_EQ(r.SelectedView(), f.Inbox);
        EXPECT_EQ(r.FoldersWithSelection().size(), version >= 2 ? 1u : 0u);
        // Folder selections arrive with version 2, the default view with 3, the lock with 4, icon
        // and colour with 5, and the counter switch with 6. For a view or icon, -10 means none is
        // set; 2147483647 is the value of an unset colour.
        EXPECT_EQ(r.DefaultViewID(), version >= 3 ? f.Inbox->ID() : -10);
        EXPECT_EQ(r.IsDefaultLocked(), version >= 4);
        EXPECT_EQ(r.TabIconIndex(), version >= 5 ? 4 : -10);
        EXPECT_EQ(r.TabColorMark(), version >= 5 ? 1 : 2147483647);
        EXPECT_EQ(r.ShowViewCounterInTab(), version < 6);
    }
}

// A failed load must leave the target list unchanged, so each case starts with one named tab and
// expects to find it again after the exception.
TEST(ZUVWorkspaces, BadStreamsLeaveTheListAsItWas)
{
    TViewsFixture f;
    f.Tab->SetName(QStringLiteral("kept"));
    // Puts one edited copy into the stream, so that the "cut copy" case has a view record to break
    // off in.
    f.Tab->CloneView(f.Inbox);
    const QByteArray good = SaveTabs(f.Tabs, 6, 12);
    QByteArray newerViews = good;
    // The views version of the first record follows name, ID, 7 Booleans, GUID and an empty ID list.
    const int viewsVersionAt = 8 + 4 + 4 + 4 + 7 + 16 + 4;
    newerViews[viewsVersionAt] = 13;
    struct Case
    {
        const char *Name;
        QByteArray Bytes;
        const char *Message;
    };
    // "cut" loses just the final Boolean. "cut copy" ends at byte 59: after the views version and
    // the number of copies, 4 bytes into the copy itself. "huge count" announces 0x40000000 tabs
    // without any data and must end as a read error.
    const Case cases[] = {
        {"newer", TBytes().I32(7).I32(0), "Worspace stream version mismatch"},
        {"version 0", TBytes().I32(0).I32(1000), "Worspace stream version mismatch"},
        {"empty", QByteArray(), "Stream read error"},
        {"cut", good.left(good.size() - 1), "Stream read error"},
        {"cut copy", good.left(viewsVersionAt + 12), "Stream read error"},
        {"huge count", TBytes().I32(6).I32(0x40000000), "Stream read error"},
        {"newer views", newerViews, "To-Do stream version mismatch"},
    };
    for (const Case &c : cases) {
        TZUVWorkSpaces tabs(&f.Views);
        tabs.AddWorkspace()->SetName(QStringLiteral("kept"));
        const QString message = zuvtest::MessageOf<Exception>([&] { LoadTabs(tabs, c.Bytes); });
        EXPECT_EQ(message, QString::fromUtf8(c.Message)) << c.Name;
        ASSERT_EQ(tabs.Count(), 1) << c.Name;
        EXPECT_EQ(tabs.Items(0)->Name(), QStringLiteral("kept")) << c.Name;
    }
}

// Follows tabs through the freeing of views, both when the list is told beforehand and when a view
// simply disappears.
TEST(ZUVWorkspaces, FreedViewsLeaveNoReferenceBehind)
{
    TViewsFixture f;
    TZUVWorkSpace *other = f.Tabs.AddWorkspace();
    TZUVWorkSpace *closed = f.Tabs.AddWorkspace();
    f.Tab->SetSelectedView(f.Calls);
    f.Tab->CloneView(f.Calls);
    f.Tab->AddExpandedViewID(f.Work->ID(), true);
    other->SetSelectedView(f.Mail);
    closed->SetSelectedView(f.Calls);
    // Returns the index the tab had and hands ownership to the caller. The assertion must stop the
    // test on failure, because the smart pointer below would otherwise own a tab that is still in
    // the list.
    ASSERT_EQ(f.Tabs.RemoveWorkspace(closed), 2);
    // Declared after the fixture and therefore destroyed before it, while the view manager still
    // exists.
    std::unique_ptr<TZUVWorkSpace> owned(closed);
    EXPECT_EQ(closed->IndexBeforeClose(), 2);

    // The host asks the tabs first: they show All tasks and drop their copies.
    f.Tabs.BeforeDeleteView(f.Work->ID());
    EXPECT_EQ(f.Tab->SelectedView(), f.All);
    EXPECT_FALSE(f.Tab->IsViewModified(f.Calls->ID()));
    EXPECT_FALSE(f.Tab->IsViewExpanded(f.Work->ID()));
    EXPECT_EQ(other->SelectedView(), f.All);
    // Frees the children too, so the fixture's pointers to Calls and Mail are dangling from here
    // on.
    delete f.Work;
    // A tab outside the list was not asked; it still lets go of the freed view.
    EXPECT_EQ(closed->SelectedView(), nullptr);

    // Clearing or reloading the views drops every tab's reference too.
    f.Tab->SetSelectedView(f.Inbox);
    // This also frees All tasks and Inbox, leaving no fixture view usable. The next step therefore
    // adds a new one.
    f.Views.Clear();
    EXPECT_EQ(f.Tab->SelectedView(), nullptr);
    EXPECT_EQ(other->SelectedView(), nullptr);

    // A tab showing its own copy still shows the master once the copy is gone.
    TToDoView *again = AddView(f.Views, "Again");
    // Selects the copy object itself, not its master. The tab must still work out the master, or
    // the revert would leave it pointing at a freed copy.
    f.Tab->SetSelectedView(f.Tab->CloneView(again));
    f.Tab->RevertViewAndChildViews(again->ID(), false);
    EXPECT_EQ(f.Tab->SelectedView(), again);

    // Removing a tab that is not listed: -1, also kept in the tab.
    EXPECT_EQ(f.Tabs.RemoveWorkspace(closed), -1);
    EXPECT_EQ(closed->IndexBeforeClose(), -1);
}

// Covers the caption with its counter, then the asterisk and the default state. The tab keeps its
// own counter, separate from the one in the view.
TEST(ZUVWorkspaces, CaptionsAndDefaultState)
{
    TViewsFixture f;
    TZUVWorkSpace *tab = f.Tab;
    tab->SetName(QStringLiteral("Tab"));
    TZUVTaskCounter &counter = f.Inbox->TasksCounter();
    // The counts are filled in before the view is selected, because the tab takes them over at its
    // first selection.
    counter.SetEnabled(true);
    counter.SetCounterType(ctCompleted_NotCompleted);
    counter.Completed = 2;
    counter.NotCompleted = 5;
    tab->SetSelectedView(f.Inbox);
    // The first selection takes the counts, later ones only the settings.
    EXPECT_EQ(tab->TaskCounter().ViewID, f.Inbox->ID());
    EXPECT_EQ(tab->TaskCounter().Workspace, tab);
    EXPECT_EQ(tab->NameWithCounter(), QStringLiteral("(2|5) Tab"));
    tab->SetShowViewCounterInTab(false);
    EXPECT_EQ(tab->NameWithCounter(), QStringLiteral("Tab"));
    tab->SetShowViewCounterInTab(true);
    counter.SetCounterType(ctNotCompleted);
    // Brings over the new counter type while the tab keeps its counts 2 and 5, so the caption
    // becomes "(5) Tab".
    tab->UpdateWorkspaceCounterSettings(false);
    EXPECT_EQ(tab->NameWithCounter(), QStringLiteral("(5) Tab"));
    counter.SetHideIfZero(true);
    // Changes the tab's own count, not the view's. The refresh must not bring back the 5, or the
    // hide-if-zero setting would not apply.
    tab->TaskCounter().NotCompleted = 0;
    tab->UpdateWorkspaceCounterSettings(false);
    EXPECT_EQ(tab->NameWithCounter(), QStringLiteral("Tab"));
    counter.SetEnabled(false);
    tab->UpdateWorkspaceCounterSettings(true);
    EXPECT_EQ(tab->NameWithCounter(), QStringLiteral("Tab"));

    // "*" only when a default exists and the tab has left it.
    EXPECT_EQ(tab->NameWithAsteriskIfModified(), QStringLiteral("Tab"));
    tab->SetZoomTaskGuid(TestGUID(1));
    tab->SetCurrentStateAsDefault();
    EXPECT_TRUE(tab->IsDefaultSet());
    EXPECT_TRUE(tab->IsInDefaultState());
    // The view still matches the default, so the different zoom GUID alone is enough to produce
    // the asterisk.
    tab->SetZoomTaskGuid(TestGUID(2));
    EXPECT_EQ(tab->NameWithAsteriskIfModified(), QStringLiteral("*Tab"));
    tab->SetSelectedView(f.Mail);
    tab->RestoreDefaultState();
    EXPECT_EQ(tab->SelectedView(), f.Inbox);
    EXPECT_EQ(tab->ZoomTaskGuid(), TestGUID(1));
    EXPECT_TRUE(tab->IsInDefaultState());
    // Without a default the tab cannot be in its default state, even though view and zoom have not
    // changed since the restore.
    tab->ClearDefaultViewID();
    EXPECT_FALSE(tab->IsInDefaultState());
}

// Edits go to the tab's copy of a view. Saving moves them into the master, reverting throws them
// away, and either way the tab shows the master afterwards.
TEST(ZUVWorkspaces, EditedCopiesSaveAndRevert)
{
    TViewsFixture f;
    TZUVWorkSpace *tab = f.Tab;
    tab->SetSelectedView(f.Inbox);
    // The view is found by name without regard to case, and the edit creates the copy. An unknown
    // name is no error for the getter: it answers 1.
    tab->SetSortingForView(QStringLiteral("inbox"), 3, 4, 5, 6);
    EXPECT_TRUE(tab->SelectedViewModified());
    EXPECT_EQ(tab->GetSorting1ForView(QStringLiteral("Inbox")), 3);
    EXPECT_EQ(tab->GetSorting1ForView(QStringLiteral("none")), 1);
    EXPECT_NE(f.Inbox->Sorting().SortBy1, 3);
    tab->SetManualSortingModeForView(QStringLiteral("Inbox"), true);
    EXPECT_TRUE(tab->IsViewInManualSortingMode(QStringLiteral("Inbox")));
    EXPECT_FALSE(f.Inbox->Sorting().ManualSorting);

    // The copy shows the master's name and icon.
    f.Inbox->SetViewName(QStringLiteral("Renamed"));
    f.Inbox->SetIconIndex(4);
    TToDoView *shown = tab->SelectedView();
    EXPECT_NE(shown, f.Inbox);
    EXPECT_EQ(shown->ViewName(), QStringLiteral("Renamed"));
    EXPECT_EQ(shown->IconIndex(), 4);

    // Writes the copy's sorting into Inbox and drops the copy. The name given to the master in the
    // meantime must survive this.
    tab->SaveSelectedView();
    EXPECT_EQ(tab->SelectedView(), f.Inbox);
    EXPECT_EQ(f.Inbox->Sorting().SortBy1, 3);
    EXPECT_TRUE(f.Inbox->Sorting().ManualSorting);
    EXPECT_EQ(f.Inbox->ViewName(), QStringLiteral("Renamed"));

    tab->CloneSelectedView()->Sorting().SortBy1 = 9;
    tab->RevertSelectedView();
    EXPECT_EQ(tab->SelectedView(), f.Inbox);
    EXPECT_EQ(f.Inbox->Sorting().SortBy1, 3);
    EXPECT_FALSE(tab->SelectedViewModified());

    // A view outside the manager's tree has no master.
    TToDoView loose(&f.Views, nullptr, true);
    EXPECT_EQ(zuvtest::MessageOf<TZUVInternalError>([&] { tab->SetSelectedView(&loose); }),
              QStringLiteral("Internal error: no Master view found."));
    // The loose view is a local that is destroyed before the fixture, so the tab ends with no
    // selection instead of one that could refer to it.
    tab->SetSelectedView(nullptr);
}


// Duplicates a folder with its children, then checks that a refused target leaves the view tree as
// it was.
TEST(ZUVWorkspaces, DuplicatingViews)
{
    TViewsFixture f;
    f.Calls->SetHotKey(5);
    f.Tab->CloneView(f.Work)->Sorting().SortBy1 = 8;
    // With no target view given, the duplicate goes directly after its source under the same
    // parent.
    TToDoView *copy = f.Tab->DuplicateToDoView(f.Work, nullptr, vamInsertAfter, true);
    EXPECT_EQ(copy->ViewName(), QStringLiteral("Work-copy"));
    EXPECT_EQ(copy->Sorting().SortBy1, 8); // the tab's edits travel with the copy
    EXPECT_EQ(copy->Parent(), f.Views.RootView());
    EXPECT_EQ(copy->Position(), f.Work->Position() + 1);
    ASSERT_EQ(copy->ChildViews().Count(), 2);
    EXPECT_EQ(copy->ChildViews()[0]->ViewName(), QStringLiteral("Calls-copy"));
    // Calls has hot key 5 but its duplicate gets 0, so the two views do not compete for one key.
    EXPECT_EQ(copy->ChildViews()[0]->HotKey(), 0);
    EXPECT_GT(copy->ChildViews()[1]->ID(), f.Mail->ID());
    EXPECT_EQ(f.Tab->DuplicateToDoView(f.Inbox, nullptr, vamInsertAfter, false)->ViewName(),
              QStringLiteral("Inbox-copy"));

    // Into its own subtree: refused, and no half copy stays.
    const int before = f.Views.AllViewsCount();
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { f.Tab->DuplicateToDoView(f.Work, f.Calls, vamAddChildLast, true); }),
              QStringLiteral("Could not move a view to its child view or to itself."));
    EXPECT_EQ(f.Views.AllViewsCount(), before);
}

TEST(ZUVWorkspaces, DetachingFoldersAndLookups)
{
    TViewsFixture f;
    TZUVWorkSpace *second = f.Tabs.AddWorkspace();
    f.Tab->SetSelectedView(f.Calls);
    f.Tab->CloneSelectedView();
    second->SetSelectedView(f.Inbox);
    const qint32 callsID = f.Calls->ID();

    // Between detaching and re-attaching the views may be replaced.
    f.Tabs.DetachAllViews();
    EXPECT_EQ(f.Tab->SelectedView(), nullptr);
    EXPECT_TRUE(f.Tab->ModifiedViews().empty());
    delete f.Inbox;
    f.Tabs.ReAttachAllViews();
    // Compares IDs because the tab had its own copy of Calls, so the object shown need not be the
    // master.
    EXPECT_EQ(f.Tab->SelectedView()->ID(), callsID);
    EXPECT_EQ(second->SelectedView(), f.All);

    // Last view chosen per folder, while it is still inside the folder.
    EXPECT_EQ(f.Tab->FindSelectedViewForFolder(f.Mail), f.Mail);
    EXPECT_EQ(f.Tab->FindSelectedViewForFolder(f.Work), f.Calls);
    f.Tab->StoreSelectedViewForItsFolder(f.Mail);
    EXPECT_EQ(f.Tab->FindSelectedViewForFolder(f.Work), f.Mail);
    // Mail leaves the folder, so the stored choice is out of date. The next lookup erases it and
    // answers with Calls, the first view still inside; once that is deleted too, the folder itself
    // is returned.
    f.Mail->MoveToNewParent(f.Views.RootView());
    EXPECT_EQ(f.Tab->FindSelectedViewForFolder(f.Work), f.Calls);
    EXPECT_TRUE(f.Tab->FoldersWithSelection().empty());
    delete f.Calls;
    EXPECT_EQ(f.Tab->FindSelectedViewForFolder(f.Work), f.Work);

    // Hot keys: the first match; 0 finds the first tab without one.
    f.Tab->SetHotKey(9);
    second->SetHotKey(9);
    EXPECT_EQ(f.Tabs.GetWorkspaceIndexByHotkey(9), 0);
    // Both tabs have key 9, so there is no tab without a key until a third one is added at index
    // 2.
    EXPECT_EQ(f.Tabs.GetWorkspaceIndexByHotkey(0), -1);
    f.Tabs.AddWorkspace();
    EXPECT_EQ(f.Tabs.GetWorkspaceIndexByHotkey(0), 2);

    // Reordering keeps every tab.
    TZUVWorkSpace *third = f.Tabs.Items(2);
    // The null entry and the repeated tab are skipped, and the tab missing from the list is
    // appended. The result is third, first, second.
    f.Tabs.ReArrangeWorkspaces({third, f.Tab, nullptr, third});
    EXPECT_EQ(f.Tabs.Items(0), third);
    EXPECT_EQ(f.Tabs.Items(1), f.Tab);
    EXPECT_EQ(f.Tabs.Items(2), second);

    // Selections and expanded folders copied between tabs.
    f.Tab->AddTaskGUIDToSelection(TestGUID(1));
    f.Tab->AddExpandedViewID(3, true);
    second->GetSelectionFromWorkspace(f.Tab);
    second->GetExpandedViewsFromWorkspace(f.Tab);
    EXPECT_EQ(second->SelectedGuids(), std::vector<TGUID>{TestGUID(1)});
    EXPECT_TRUE(second->IsViewExpanded(3));
    // Passing false removes the ID from the expanded set.
    f.Tab->AddExpandedViewID(3, false);
    EXPECT_FALSE(f.Tab->IsViewExpanded(3));
}

// Checks the written attributes in order, then loads them into another list over the same views.
// Hot key 0x4042 appears as decimal 16450.
TEST(ZUVWorkspaces, XMLRoundTrip)
{
    TViewsFixture f;
    TImageLibraryManager icons;
    TZUVWorkSpace *tab = f.Tab;
    tab->SetName(QStringLiteral("Tab"));
    tab->SetSelectedView(f.Inbox);
    tab->SetZoomTaskGuid(TestGUID(1));
    tab->SetSyncSelectionWithFirstTab(true);
    tab->SetViewPanelOpen(false);
    tab->SetIsPinned(true);
    tab->SetHotKey(0x4042);
    tab->SetTabColorMark(255);
    tab->SetCurrentStateAsDefault();
    tab->SetIsDefaultLocked(true);
    tab->SetTabIconIndex(-3);
    TZUVWorkSpace *plain = f.Tabs.AddWorkspace();
    plain->SetName(QStringLiteral("Plain"));

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("Workspaces"));
    f.Tabs.SaveToXML(root, &icons);
    const std::vector<TXMLNode> elements = root.ChildrenNamed(QStringLiteral("Workspace"));
    ASSERT_EQ(elements.size(), 2u);
    QStringList attributes;
    for (const auto &[name, value] : elements[0].Attributes())
        attributes << name + QLatin1Char('=') + value;
    const QString zoom = GUIDToStrAlways(TestGUID(1));
    EXPECT_EQ(attributes, (QStringList{"Name=Tab", "View=Inbox", "SyncSelect=true", "Zoom=" + zoom,
                                       "ViewPanelOpen=false", "IsPinned=true", "HotKey=16450", "TabColorMark=255",
                                       "DefaultView=Inbox", "DefaultZoomGuid=" + zoom, "IsDefaultLocked=true"}));
    EXPECT_EQ(elements[0].Child(QStringLiteral("IcoData")).AttributeOr(QStringLiteral("IconIndex")),
              QStringLiteral("-3"));
    // Attributes still at their default are left out, so an untouched tab writes few of them and
    // has no icon element.
    EXPECT_EQ(elements[1].Attributes().size(), 2u); // Name and View only
    EXPECT_TRUE(elements[1].Child(QStringLiteral("IcoData")).IsNull());

    // Read back (the old tabs go); the view comes by name once attached, the lock once applied.
    plain->SetHotKey(0x4042);
    TZUVWorkSpaces target(&f.Views);
    target.AddWorkspace();
    ASSERT_EQ(target.LoadFromXML(root, &icons, true), 2);
    ASSERT_EQ(target.Count(), 2);
    TZUVWorkSpace &r = *target.Items(0);
    EXPECT_EQ(r.SelectedView(), nullptr);
    EXPECT_EQ(r.StoredViewName(), QStringLiteral("Inbox"));
    EXPECT_FALSE(r.IsDefaultLocked());
    // Resolves the stored names to views. Until then the selected view is null, and the lock stays
    // off until the call after this one.
    target.ReAttachAllViewsByName();
    target.ProcessLockedAfterImport();
    EXPECT_EQ(r.SelectedView(), f.Inbox);
    EXPECT_TRUE(r.IsDefaultLocked());
    EXPECT_EQ(r.ZoomTaskGuid(), TestGUID(1));
    EXPECT_EQ(r.DefaultViewID(), f.Inbox->ID());
    EXPECT_EQ(r.DefaultZoomGuid(), TestGUID(1));
    EXPECT_TRUE(r.SyncSelectionWithFirstTab());
    EXPECT_FALSE(r.ViewPanelOpen());
    EXPECT_TRUE(r.IsPinned());
    EXPECT_EQ(r.HotKey(), 0x4042); // no checker database: nobody owns the key
    EXPECT_EQ(r.TabColorMark(), 255);
    EXPECT_EQ(r.TabIconIndex(), -3);
    EXPECT_EQ(target.Items(1)->SelectedView(), nullptr); // an empty name selects nothing
    // A null node reads nothing and leaves the two loaded tabs alone, although the same arguments
    // replaced the list before.
    EXPECT_EQ(target.LoadFromXML(TXMLNode(), &icons, true), 0);
    EXPECT_EQ(target.Count(), 2);
}

// Bad GUIDs, unknown view names and occupied hot keys are dropped one by one without failing the
// load, while a hot key that is not a number raises an exception.
TEST(ZUVWorkspaces, XMLReaderToleratesBadValuesAndTakenHotKeys)
{
    TViewsFixture f;
    TImageLibraryManager icons;
    f.Inbox->SetHotKey(0x4041);
    f.Db->PlacesList().AddNewItem(QStringLiteral("Office"))->SetShortCut(0x4043);
    TXMLDocument doc;
    // Three elements count as tabs: the lowercase tag is accepted and "Other" is skipped. The keys
    // 16449 and 16451 are 0x4041 and 0x4043, taken by Inbox and Office above; 16452 is free and is
    // kept.
    doc.LoadFromString(QStringLiteral(
        "<Workspaces>"
        "<Workspace Name='a' View='nothing' Zoom='garbage' HotKey='16449' DefaultView='Mail' "
        "DefaultZoomGuid='{bad' IsDefaultLocked='true'/>"
        "<workspace Name='b' HotKey='16451' DefaultZoomGuid='{01020301-0405-0607-0101-020304050607}'>"
        "<IcoData Caption='x'>not an icon</IcoData></workspace>"
        "<Other Name='skipped'/>"
        "<Workspace Name='c' HotKey='16452' DefaultView=''><IcoData IconIndex='-3'>ignored</IcoData></Workspace>"
        "</Workspaces>"));
    HotkeyConflictsChecker().SetZUVDatabase(f.Db.get());
    TZUVWorkSpaces target(&f.Views);
    // The database's own conflict test, as it installs it in the workspaces it owns.
    target.OnGetHotkeyOwner = f.Db->Workspaces().OnGetHotkeyOwner;
    const int read = target.LoadFromXML(doc.DocumentElement(), &icons, true);
    // The checker is shared state outside this test. It is reset before the assertion that may
    // leave the test early, or it would keep pointing at the fixture's destroyed database.
    HotkeyConflictsChecker().SetZUVDatabase(nullptr);
    ASSERT_EQ(read, 3);
    const TZUVWorkSpace &a = *target.Items(0);
    EXPECT_TRUE(IsNullGUID(a.ZoomTaskGuid()));
    EXPECT_EQ(a.HotKey(), 0); // the view's key
    EXPECT_EQ(a.DefaultViewID(), f.Mail->ID());
    EXPECT_TRUE(IsNullGUID(a.DefaultZoomGuid()));
    // The lock has been read but waits in its stored form until locks are applied after the
    // import.
    EXPECT_TRUE(a.StoredIsDefaultLocked());
    target.ReAttachAllViewsByName();
    // The stored name "nothing" matches no view, so attaching falls back to All tasks.
    EXPECT_EQ(a.SelectedView(), f.All);
    const TZUVWorkSpace &b = *target.Items(1);
    EXPECT_EQ(b.HotKey(), 0);                        // the context's key
    EXPECT_TRUE(IsNullGUID(b.DefaultZoomGuid()));    // read only with "DefaultView"
    EXPECT_EQ(b.TabIconIndex(), -10);                // the library refused the picture
    EXPECT_EQ(icons.Count(), 0);
    const TZUVWorkSpace &c = *target.Items(2);
    EXPECT_EQ(c.HotKey(), 16452);
    EXPECT_EQ(c.DefaultViewID(), -10);
    EXPECT_EQ(c.TabIconIndex(), -3);

    doc.LoadFromString(QStringLiteral("<Workspaces><Workspace HotKey='x'/></Workspaces>"));
    EXPECT_THROW(target.LoadFromXML(doc.DocumentElement(), &icons, false), EConvertError);
}
