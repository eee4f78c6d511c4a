/*
 * Checks how the default to-do views are built into a database's view manager, both on an empty
 * tree and on trees that already hold the user's own views. Each test starts from a new database,
 * adds views where it needs them, runs the build and reads the tree back by name or type. Several
 * expected totals depend on one another, so adding a default view changes more than one of them.
 * The icon tests also use the container behind DefaultViewIconsContainer, which outlives a single
 * test and has to be put back after a change.
 */
#include "database/TavoroDataBase.h"
#include "database/ToDoViewsDefault.h"
#include "dbsettings/ToDoViewsManager.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QSet>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// A null parent puts the view directly under the root. The true passed to the constructor gives
// the view an ID, which lookups by ID and manual orders depend on. The tree holds the view from
// here on, so callers must not delete the returned pointer.
TToDoView *AddView(TToDoViewManager &aManager, TToDoView *aParent, const char *aName)
{
    auto *view = new TToDoView(&aManager, aParent ? aParent : aManager.RootView(), true);
    view->SetViewName(QString::fromUtf8(aName));
    return view;
}

QStringList ChildNames(const TToDoView *aView)
{
    QStringList names;
    for (int i = 0; i < aView->ChildViews().Count(); ++i)
        names << aView->ChildViews()[i]->ViewName();
    return names;
}

// tdvtRegular asks for the whole default set; passing tdvtStarred or tdvtInbox in its place builds
// just that one view, as the single-view test does.
void BuildAll(TToDoViewManager &m, TImageLibraryManager *aLib = nullptr, const QString &aPostfix = QString(),
              bool aZUV3 = false, bool aKeep = false)
{
    m.CreateDefaultToDoViews(aLib, 16, tdvtRegular, aPostfix, aZUV3, aKeep);
}

} // namespace

TEST(DefaultToDoViews, EmptyManagerGetsTheWholeTree)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildAll(m);
    EXPECT_EQ(ChildNames(m.RootView()),
              (QStringList{"Inbox", "Starred", "Outline", "To-Do", "Completed", "Recent", "More Views"}));
    // The root is not counted. Seven top views, four under Outline and 13 under To-Do make 24,
    // which leaves 9 for the rest of the tree.
    EXPECT_EQ(m.AllViewsCount(), 33);
    EXPECT_EQ(ChildNames(m.GetViewByName(QStringLiteral("Outline"))),
              (QStringList{"All tasks", "Projects", "Goals", "Review"}));
    EXPECT_EQ(m.GetViewByName(QStringLiteral("To-Do"))->ChildViews().Count(), 13);

    TToDoView *starred = m.GetViewByType(tdvtStarred);
    ASSERT_NE(starred, nullptr);
    EXPECT_TRUE(starred->Sorting().ManualSorting);
    EXPECT_EQ(starred->TasksCounter().CounterType(), ctAll);
    EXPECT_TRUE(starred->TasksCounter().HideIfZero());
    EXPECT_TRUE(starred->FilterUIControlsData().UseAdvancedFilter);
    EXPECT_EQ(m.GetViewByType(tdvtInbox)->TasksCounter().CounterHierarchy(), 2);
    EXPECT_EQ(m.GetViewByType(tdvtActiveStarred)->ViewName(), QStringLiteral("Active Starred"));
    EXPECT_FALSE(m.GetViewByName(QStringLiteral("Completed"))->Visible());
    EXPECT_TRUE(m.GetViewByName(QStringLiteral("Completed"))->IsFolder());

    TToDoView *review = m.GetViewByName(QStringLiteral("Review"));
    EXPECT_EQ(review->Columns().Count(), 7);
    EXPECT_EQ(review->Sorting().SortBy1, 26);
    EXPECT_FALSE(review->FilterUIControlsData().IncludeParentTasks);
    EXPECT_TRUE(review->FilterUIControlsData().IncludeChildTasks);
    TToDoView *next7 = m.GetViewByName(QStringLiteral("Start Next 7 days"));
    EXPECT_EQ(next7->FilterUIControlsData().DateTimeMaxStr, QStringLiteral("Today + 7"));
    EXPECT_TRUE(next7->FilterUIControlsData().HideUndated);
    EXPECT_TRUE(next7->Grouping().GroupOnlyByDays);
    EXPECT_FALSE(next7->Grouping().GroupShowName);
    TToDoView *byProject = m.GetViewByName(QStringLiteral("Completed by Project"));
    EXPECT_EQ(byProject->Grouping().GroupBy1.GroupBy, 6);
    EXPECT_FALSE(byProject->Grouping().GroupBy1.SortAscending);
    EXPECT_EQ(byProject->Sorting().SortBy1, -2);
    // Without the built-in icon resource the views have no icons.
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Inbox"))->IconIndex(), -1);

    // The rules work on real tasks: flagged and starred.
    TTaskNode *flagged = db->TaskTreeRoot()->AddChild(QStringLiteral("flagged"), -1);
    flagged->SetFlag(db->FlagsList().AddNewItem(QStringLiteral("Red"))->ID());
    TTaskNode *plain = db->TaskTreeRoot()->AddChild(QStringLiteral("plain"), -1);
    plain->SetStarred(true);
    // Each task has just one of the two marks, so each evaluator has one task to accept and one to
    // refuse; a filter that let everything through would fail here.
    IZUVFilterEvaluatorPtr byFlag = m.GetViewByName(QStringLiteral("Active by Flag"))->GetCurrentEvaluator();
    EXPECT_TRUE(byFlag->Evaluate(flagged));
    EXPECT_FALSE(byFlag->Evaluate(plain));
    IZUVFilterEvaluatorPtr star = starred->GetCurrentEvaluator();
    EXPECT_FALSE(star->Evaluate(flagged));
    EXPECT_TRUE(star->Evaluate(plain));
    // Every default view compiles.
    for (const QString &name : {QStringLiteral("Goals"), QStringLiteral("Review"), QStringLiteral("Missed Reminders"),
                                QStringLiteral("Due Next 30 days"), QStringLiteral("Completed by Project"),
                                QStringLiteral("By Due Date"), QStringLiteral("Active Goals")})
        EXPECT_NO_THROW(m.GetViewByName(name)->GetCurrentEvaluator()) << name.toStdString();
}

TEST(DefaultToDoViews, OldViewsGoToMyViewsAndNamesakesAreMerged)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    TToDoView *oldInbox = AddView(m, nullptr, "Inbox");
    AddView(m, oldInbox, "Old child");
    AddView(m, nullptr, "Mine");
    const qint32 oldID = oldInbox->ID();
    // Called for its side effect: asking for the manual order creates it. The order is stored
    // under the view's ID, so it survives the build only if the new Inbox takes over the old ID.
    oldInbox->ToDoManualSortIndex();
    BuildAll(m);
    EXPECT_EQ(ChildNames(m.RootView()), (QStringList{"Inbox", "Starred", "Outline", "To-Do", "Completed", "Recent",
                                                      "More Views", "My Views"}));
    // The old views end up flat and sorted by name: "Old child" leaves its former parent Inbox,
    // and comes after "Mine" although it was created first.
    EXPECT_EQ(ChildNames(m.GetViewByName(QStringLiteral("My Views"))), (QStringList{"Mine", "Old child"}));
    TToDoView *inbox = m.GetViewByName(QStringLiteral("Inbox"));
    EXPECT_EQ(inbox->ID(), oldID);
    EXPECT_EQ(inbox->ToDoViewType(), tdvtInbox);
    EXPECT_TRUE(inbox->IsToDoManualSortIndexExists());
    // The full set of 33 plus "My Views", "Mine" and "Old child" makes 36. The old Inbox adds
    // nothing because it was merged into the default one.
    EXPECT_EQ(m.AllViewsCount(), 36);
}

TEST(DefaultToDoViews, KeepingTheStructureReplacesViewsInPlace)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    TToDoView *folder = AddView(m, nullptr, "F");
    AddView(m, folder, "First");
    // Review is given a position, a child and a hidden state of its own, so that the checks can
    // tell what the replacement takes from the old view and what from the default.
    TToDoView *review = AddView(m, folder, "Review");
    AddView(m, review, "RC");
    review->SetVisible(false);
    BuildAll(m, nullptr, QString(), false, true);
    TToDoView *f = m.GetViewByName(QStringLiteral("F"));
    EXPECT_EQ(ChildNames(f), (QStringList{"First", "Review"}));
    TToDoView *newReview = f->ChildViews()[1];
    // Seven columns is the default Review's layout, so the content was replaced, while the
    // position, the child and the visibility still come from the old view.
    EXPECT_EQ(newReview->Columns().Count(), 7);
    EXPECT_EQ(ChildNames(newReview), QStringList{"RC"});
    EXPECT_FALSE(newReview->Visible());
    // Default views that the user's tree did not have are still created when the structure is
    // kept, but hidden.
    EXPECT_FALSE(m.GetViewByName(QStringLiteral("Inbox"))->Visible());
    EXPECT_FALSE(m.GetViewByName(QStringLiteral("Projects"))->Visible());
}

TEST(DefaultToDoViews, PostfixRenamesIntoTheVersion3Folder)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    AddView(m, nullptr, "Starred");
    const qint32 starredID = m.GetViewByName(QStringLiteral("Starred"))->ID();
    AddView(m, nullptr, "Other");
    AddView(m, nullptr, "Goals");
    TToDoView *oldFolder = AddView(m, nullptr, "My Views ZUV v.3");
    AddView(m, oldFolder, "Kept");
    // The flag for version 3 selects the folder "My Views ZUV v.3" in place of "My Views". That
    // folder exists already, so its content has to be merged with the views moved in now.
    BuildAll(m, nullptr, QStringLiteral(" (v2)"), true, false);
    TToDoView *zuv3 = m.GetViewByName(QStringLiteral("My Views ZUV v.3"));
    ASSERT_NE(zuv3, nullptr);
    EXPECT_EQ(zuv3->Parent(), m.RootView());
    EXPECT_EQ(m.RootView()->ChildViews()[m.ChildViewsCount() - 1], zuv3);
    // Goals gets the postfix because a default view has the same name; Other and Kept clash with
    // nothing and stay as they are. Starred is missing from the folder because it became the
    // default Starred view and kept its ID.
    EXPECT_EQ(ChildNames(zuv3), (QStringList{"Goals (v2)", "Kept", "Other"}));
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Starred"))->ID(), starredID);
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Starred"))->ToDoViewType(), tdvtStarred);
    // The plain name now leads to the new default view, since the user's own one was renamed.
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Goals"))->Parent()->ViewName(), QStringLiteral("Outline"));
    EXPECT_EQ(m.GetViewByName(QStringLiteral("My Views")), nullptr);
}

TEST(DefaultToDoViews, SingleStarredViewAndIcons)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    AddView(m, nullptr, "A");
    m.CreateDefaultToDoViews(nullptr, -1, tdvtStarred, QString(), false, false);
    EXPECT_EQ(ChildNames(m.RootView()), (QStringList{"A", "Starred"}));
    TToDoView *starred = m.GetViewByType(tdvtStarred);
    EXPECT_TRUE(starred->Sorting().ManualSorting);
    EXPECT_TRUE(starred->TasksCounter().Enabled());
    EXPECT_EQ(starred->TasksCounter().CounterType(), ctAll);
    EXPECT_THROW(m.CreateDefaultToDoViews(nullptr, -1, static_cast<TToDoViewType>(9), QString(), false, false),
                 Exception);

    // Icons come from the built-in container: an 8-byte header, then the blocks.
    const QByteArray builtIn = DefaultViewIconsContainer().Data().AssignStreamFromData();
    QByteArray content("HEADER!!", 8);
    {
        QBuffer b(&content);
        // Append starts writing behind the 8 header bytes. With WriteOnly alone the position would
        // be 0 and the blocks would overwrite the header.
        b.open(QIODevice::WriteOnly | QIODevice::Append);
        WriteInt32(b, 3);
        WriteBytes(b, QByteArray("ICO"));
        WriteInt32(b, 4);
        WriteBytes(b, QByteArray("STAR"));
    }
    DefaultViewIconsContainer().Data().AssignDataFromStream(content);
    TImageLibraryManager lib;
    // The icon index 5 is set to show that a reset also clears: the made-up container has no
    // picture for Outline, so the index must fall back to -1.
    AddView(m, nullptr, "Outline")->SetIconIndex(5);
    m.ResetIconsForAllDefaultViews(&lib);
    EXPECT_EQ(starred->IconIndex(), 0);
    EXPECT_EQ(lib.Items(0)->Caption, QStringLiteral("Starred"));
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Outline"))->IconIndex(), -1);
    // A single build takes its icon from there too.
    m.CreateDefaultToDoViews(&lib, -1, tdvtInbox, QString(), false, false);
    // Starred already took entry 0 of the library, so the picture for Inbox is added as entry 1.
    EXPECT_EQ(m.GetViewByType(tdvtInbox)->IconIndex(), 1);
    DefaultViewIconsContainer().Data().AssignDataFromStream(builtIn);
}

TEST(DefaultToDoViews, EveryViewWithAnIconBlockGetsAPictogram)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    TImageLibraryManager lib;
    BuildAll(m, &lib);
    // Views named in the table get pictures of their own; folders and the views the table
    // gives none keep -1.
    const QStringList noIcon{"Outline", "To-Do", "Completed", "Recent", "More Views", "By Due Date", "By Start Date"};
    // Holds the raw icon bytes, so two views with the same picture count once.
    QSet<QByteArray> pictures;
    // A std::function is needed because the lambda calls itself by name. It returns void because
    // ASSERT macros leave the function with a plain return; a failed one ends the visit of that
    // view only.
    std::function<void(TToDoView *)> visit = [&](TToDoView *aParent) {
        for (int i = 0; i < aParent->ChildViews().Count(); ++i)
            visit(aParent->ChildViews()[i]);
        if (aParent == m.RootView())
            return;
        TToDoView *v = aParent;
        if (noIcon.contains(v->ViewName())) {
            EXPECT_EQ(v->IconIndex(), -1) << v->ViewName().toStdString();
            return;
        }
        ASSERT_GE(v->IconIndex(), 0) << v->ViewName().toStdString();
        const QByteArray icon = lib.IconsBlockStream().GetBlock(v->IconIndex());
        EXPECT_TRUE(TImageLibraryManager::IsIconData(icon)) << v->ViewName().toStdString();
        // A 24-pixel 32-bit image of which a good part is drawn.
        ASSERT_EQ(icon.size(), 6 + 16 + 40 + 24 * 24 * 4 + 24 * 4);
        // The headers take 6 + 16 + 40 = 62 bytes and a pixel takes four, with alpha last. The
        // first alpha byte is therefore at 65, and steps of 4 stay on alpha up to the mask.
        int opaque = 0;
        for (int i = 6 + 16 + 40 + 3; i < 6 + 16 + 40 + 24 * 24 * 4; i += 4)
            opaque += quint8(icon.at(i)) == 255;
        // The image has 576 pixels, so more than 48 must be fully opaque; an empty or nearly empty
        // picture fails.
        EXPECT_GT(opaque, 24 * 24 / 12) << v->ViewName().toStdString();
        pictures.insert(icon);
    };
    visit(m.RootView());
    // One picture per view, but Created Recently and Modified Recently share theirs.
    EXPECT_EQ(lib.Count(), 25);
    // From 33 views the 7 without icons are taken off, leaving 26, and the shared picture brings
    // that to 25. Equal totals here and in the library mean that no picture was stored twice.
    EXPECT_EQ(pictures.size(), 25);

    // The default auto-format icons named after views are the same pictures, so a build over
    // them adds nothing new.
    db->RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    TImageLibraryManager &icons = db->AutoFormatImageLibrary();
    m.ResetIconsForAllDefaultViews(&icons);
    EXPECT_EQ(icons.Count(), 92 + 4); // Completed Recently / by Context / by Project / by Flag
    // Indexes below 92 point to entries that were there before the reset, so these views reuse
    // them.
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Inbox"))->IconIndex(), 71);
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Modified Recently"))->IconIndex(), 91);
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Created Recently"))->IconIndex(), 91);
}
