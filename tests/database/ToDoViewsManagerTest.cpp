/*
 * Tests the to-do view manager through its public operations: the binary block in several
 * versions, XML export and import, tree changes, manual orders and the filters of a view. Most
 * tests fill a new database with the tree from BuildSample and compare the outcome as the compact
 * text made by Tree. IDs are handed out in creation order and NextID holds the last one given, so
 * many expected numbers rest on the order of calls in BuildSample. Loading and clearing replace
 * the manager's views, so view pointers taken earlier must be looked up again.
 */
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "database/ZuvFilteringProvider.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"
#include "dbsettings/SettingsStreamBytes.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Saving is not purely a read: writing version 10 also removes newer columns from the views in
// memory.
QByteArray SavedViews(TToDoViewManager &aManager, qint32 aVersion)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    aManager.SaveToStream(buffer, aVersion);
    return bytes;
}

// The bytes are taken by value because QBuffer needs a pointer to a modifiable array; this lets
// callers pass constants and temporaries.
void LoadViews(TToDoViewManager &aManager, QByteArray aBytes)
{
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    aManager.LoadFromStream(buffer);
}

// Views get their IDs here, one after another, because the constructor's last argument is true.
TToDoView *AddView(TToDoViewManager &aManager, TToDoView *aParent, const char *aName)
{
    auto *view = new TToDoView(&aManager, aParent ? aParent : aManager.RootView(), true);
    view->SetViewName(QString::fromUtf8(aName));
    return view;
}

// Names of the views below aParent, pre-order, children in brackets.
QString Tree(const TToDoView *aParent)
{
    QStringList parts;
    for (int i = 0; i < aParent->ChildViews().Count(); ++i) {
        const TToDoView *v = aParent->ChildViews()[i];
        QString part = v->ViewName();
        // Brackets appear only around existing children, so a view without any is just its name:
        // Work with two children reads "Work[Calls,Mail]".
        if (v->ChildViews().Count() > 0)
            part += QLatin1Char('[') + Tree(v) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

// Inbox[Sub], Work[Calls,Mail], Starred (type)
void BuildSample(TToDoViewManager &m)
{
    // The calls below give the IDs 1 to 6 in this order: Inbox, Sub, Work, Calls, Mail, Starred.
    // Changing the order breaks the lookups by ID further down.
    TToDoView *inbox = AddView(m, nullptr, "Inbox");
    AddView(m, inbox, "Sub");
    TToDoView *work = AddView(m, nullptr, "Work");
    work->SetIsFolder(true);
    work->SetIconIndex(4);
    TToDoView *calls = AddView(m, work, "Calls");
    // Calls gets many settings that differ from a new view's, so a field lost in a save or load
    // shows up. The hot key 0x4043 is 16451 in the XML.
    calls->SetHotKey(0x4043);
    calls->FilterUIControlsData().EffortMin = 3;
    calls->Grouping().GroupBy1.GroupBy = 6;
    calls->Sorting().SortBy1 = -13;
    // Column 40 is one that version 10 does not know; the other two survive a save in that
    // version.
    calls->Columns().SetColumns({{0, 0, 300}, {40, 1, 50}, {7, 2, 79}});
    calls->TasksCounter().SetEnabled(true);
    calls->TasksCounter().SetCounterType(ctOverdue);
    calls->TasksCounter().SetCounterHierarchy(2);
    TToDoView *mail = AddView(m, work, "Mail");
    mail->SetVisible(false);
    TToDoView *starred = AddView(m, nullptr, "Starred");
    starred->SetToDoViewType(tdvtStarred);
    // Asking for the manual order creates it, and the true does the same for the group with the
    // empty name. This is the only order in the sample.
    TGroupManualSortIndex *group = starred->ToDoManualSortIndex()->GetGroupManualSortIndexByName(QString(), true);
    recGUIDPos rec;
    rec.GUID = StrToGUIDBraced(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    rec.Pos = 100;
    group->UpdateAddGUIDWithIndex(rec);
}

} // namespace

TEST(ToDoViewManager, NewManagerWritesTheEmptyBlockAtVersion12)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    // The block is put together by hand with the same primitive writers, so a change in the order
    // or width of a field is noticed even if saving and loading still agree with each other.
    QByteArray expected;
    {
        QBuffer b(&expected);
        b.open(QIODevice::WriteOnly);
        WriteRaw(b, "ZUVViews", 8);
        WriteInt32(b, 12);
        // The root is written like an ordinary view, with ID 0 and an empty name. Nothing before
        // it says how many views follow, as the tree is carried by the child counts.
        WriteInt32(b, 0);
        WriteStreamString(b, QString());
        CreateFilterManager()->SaveToStream(b);
        ToDoFilterUIData().SaveToStream(b, 6);
        TGroupingSettings().SaveToStream(b);
        TSortingSettings().SaveToStream(b);
        WriteWord(b, 0);
        TVTVColumns().SaveToStream(b);
        WriteInt32(b, 0);
        CreateFilterManager()->SaveToStream(b);
        CreateFilterManager()->SaveToStream(b);
        WriteInt32(b, 0);  // children
        WriteInt32(b, -1); // icon
        WriteBool(b, false);
        WriteBool(b, true);
        TZUVTaskCounter().SaveToStream(b, 2);
        // The ID counter and the manual orders follow after the whole tree, once for the manager.
        WriteInt32(b, 0); // next ID
        WriteInt32(b, 0); // manual orders
    }
    EXPECT_EQ(SavedViews(m, 12), expected);
}

TEST(ToDoViewManager, StreamRoundTripKeepsTreeIDsAndManualOrders)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    for (qint32 version : {12, 11}) {
        SCOPED_TRACE(version);
        const QByteArray bytes = SavedViews(m, version);
        // A separate manager with the same field definitions is used, so nothing found in it can
        // be left over from the one that was saved.
        TToDoViewManager r(db->FilteringProvider().FieldDefs(), db->FilteringProvider().FilterObjName());
        LoadViews(r, bytes);
        EXPECT_EQ(Tree(r.RootView()), QStringLiteral("Inbox[Sub],Work[Calls,Mail],Starred"));
        EXPECT_EQ(r.NextID(), m.NextID());
        // Saving the loaded views again must give the same bytes, which covers the fields not
        // checked one by one below.
        EXPECT_EQ(SavedViews(r, version), bytes);
        const TToDoView *calls = r.GetViewByName(QStringLiteral("calls"));
        ASSERT_NE(calls, nullptr);
        EXPECT_EQ(calls->ID(), m.GetViewByName(QStringLiteral("Calls"))->ID());
        EXPECT_EQ(calls->HotKey(), 0x4043);
        EXPECT_EQ(calls->TasksCounter().CounterType(), ctOverdue);
        EXPECT_FALSE(r.GetViewByName(QStringLiteral("Mail"))->Visible());
        EXPECT_TRUE(r.GetViewByName(QStringLiteral("Work"))->IsFolder());
        TToDoView *starred = r.GetViewByType(tdvtStarred);
        ASSERT_TRUE(starred->IsToDoManualSortIndexExists());
        EXPECT_EQ(starred->ToDoManualSortIndex()->Count(), 1);
    }
}

TEST(ToDoViewManager, Version10DropsNewerColumnsAndGetsDefaultCountersBack)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    TToDoView *calls = m.GetViewByName(QStringLiteral("Calls"));
    // These bytes are taken before the Inbox counter is switched off below, so that change can
    // show up only in the version 12 block saved later.
    const QByteArray v10 = SavedViews(m, 10);
    // The column 40 is gone in memory as well.
    ASSERT_EQ(calls->Columns().Count(), 2);
    // With column 40 gone from the middle, column 7 moves up from index 2 to index 1.
    EXPECT_EQ(calls->Columns()[1].ID, 7);

    m.GetViewByName(QStringLiteral("Inbox"))->TasksCounter().SetEnabled(false);
    TToDoViewManager r(db->FilteringProvider().FieldDefs(), db->FilteringProvider().FilterObjName());
    LoadViews(r, v10);
    // Version 10 does not bring the counters back as stored; the load sets them by the view. Inbox
    // gets an enabled counter of type ctAll that hides at zero.
    const TZUVTaskCounter &inbox = r.GetViewByName(QStringLiteral("Inbox"))->TasksCounter();
    EXPECT_TRUE(inbox.Enabled());
    EXPECT_EQ(inbox.CounterType(), ctAll);
    EXPECT_TRUE(inbox.HideIfZero());
    EXPECT_EQ(inbox.CounterHierarchy(), 2);
    EXPECT_TRUE(r.GetViewByName(QStringLiteral("Starred"))->TasksCounter().Enabled());
    // Version 12 keeps what was stored.
    LoadViews(r, SavedViews(m, 12));
    EXPECT_FALSE(r.GetViewByName(QStringLiteral("Inbox"))->TasksCounter().Enabled());
}

TEST(ToDoViewManager, DamagedBlocksAreRefused)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    const QByteArray good = SavedViews(m, 12);

    QByteArray newer = good;
    // The version is a little-endian number right after the 8 bytes of the signature, so byte 8 is
    // its low byte and 12 becomes 13.
    newer[8] = 13;
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { LoadViews(m, newer); }),
              QStringLiteral("To-Do stream version mismatch"));
    QByteArray magic = good;
    magic[0] = 'X';
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { LoadViews(m, magic); }),
              QStringLiteral("Invalid todo view file format"));
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { LoadViews(m, QByteArray("ZUV")); }),
              QStringLiteral("Invalid todo view file format"));
    // The first cut ends exactly after signature and version (8 + 4 bytes), the second falls
    // inside the data, and the third takes two bytes off the manual orders at the very end, after
    // all views were read.
    for (int cut : {12, 200, static_cast<int>(good.size()) - 2}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(LoadViews(m, good.left(cut)), EReadError);
        // No half-read views stay behind: the manager is empty and can be written.
        EXPECT_EQ(m.AllViewsCount(), 0);
        EXPECT_NO_THROW(SavedViews(m, 12));
    }
    // A child count far beyond the data.
    TToDoViewManager empty(db->FilteringProvider().FieldDefs(), db->FilteringProvider().FilterObjName());
    QByteArray huge = SavedViews(empty, 12);
    QByteArray counter;
    {
        QBuffer b(&counter);
        b.open(QIODevice::WriteOnly);
        TZUVTaskCounter().SaveToStream(b, 2);
    }
    // The root's child count comes right before its icon, folder, visible and counter.
    const qsizetype childCountAt = huge.size() - 8 - counter.size() - 1 - 1 - 4 - 4;
    // Confirms the computed position before anything is overwritten: a child count of 0 followed
    // by the icon -1. If the layout changes, the test stops here with a clear failure.
    ASSERT_EQ(huge.mid(childCountAt, 8), QByteArray("\0\0\0\0\xff\xff\xff\xff", 8));
    // The bytes are read as 0x0FFFFFFF, about 268 million children. The load has to end with a
    // read error when the data runs out.
    huge.replace(childCountAt, 4, QByteArray("\xff\xff\xff\x0f", 4));
    EXPECT_THROW(LoadViews(m, huge), EReadError);

    // A next-ID counter below the views' IDs never hands out an ID twice.
    QByteArray lowCounter = good;
    QByteArray orders;
    {
        QBuffer b(&orders);
        b.open(QIODevice::WriteOnly);
        m.ManualOrderingList().SaveToStream(b);
    }
    lowCounter.replace(lowCounter.size() - orders.size() - 4, 4, QByteArray(4, '\0'));
    LoadViews(m, lowCounter);
    EXPECT_EQ(m.AllViewsCount(), 6);
    // The six views hold the IDs 1 to 6, so 7 is the first free one.
    EXPECT_EQ(m.GenerateToDoViewID(), 7);
    // A counter at the top of the range would overflow with the next view.
    QByteArray topCounter = good;
    topCounter.replace(topCounter.size() - orders.size() - 4, 4, TBytes().I32(std::numeric_limits<qint32>::max()).Data());
    LoadViews(m, topCounter);
    EXPECT_EQ(m.GenerateToDoViewID(), 7);

    // A view's own ID in the block: none, or the last the counter could give, is damage.
    const TToDoView *mail = m.GetViewByName(QStringLiteral("Mail"));
    // A view's record starts with its ID followed by its name. Searching for both together finds
    // the record itself and not some other place with the same number.
    const QByteArray mailRecord = TBytes().I32(mail->ID()).Str(QStringLiteral("Mail")).Data();
    const qsizetype mailAt = good.indexOf(mailRecord);
    ASSERT_GT(mailAt, 0);
    // The value 0 is refused only for views below the root, since the root itself is written with
    // it.
    for (qint32 id : {0, -3, std::numeric_limits<qint32>::max()}) {
        SCOPED_TRACE(id);
        QByteArray badID = good;
        badID.replace(mailAt, 4, TBytes().I32(id).Data());
        EXPECT_EQ(zuvtest::MessageOf<EReadError>([&] { LoadViews(m, badID); }),
                  QStringLiteral("Invalid todo view file format"));
    }

    // Versions 10 to 12 can be written, while reading goes back further, as the test with a
    // version 5 block shows.
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { SavedViews(m, 9); }),
              QStringLiteral("Internal error: incorrect save stream version (TToDoView): 9"));
    // Passing false leaves the view without an ID, and moving it under the root does not assign
    // one. Saving must refuse it, because manual orders and later loads identify views by ID.
    auto orphan = std::make_unique<TToDoView>(&m, nullptr, false);
    orphan->SetViewName(QStringLiteral("Lost"));
    orphan->MoveToNewParent(m.RootView());
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { SavedViews(m, 12); }),
              QStringLiteral("Internal error: no ID assigned for todo view: Lost"));
    // The tree holds the view since the move, so the unique_ptr has to give it up; otherwise it
    // would be deleted twice.
    orphan.release();
}

TEST(ToDoViewManager, LegacyBlockGivesFreshIDs)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        WriteRaw(b, "ZUVViews", 8);
        WriteInt32(b, 5);
        // In this old layout a view count stands where the root record is in newer versions. The
        // views form a flat list and carry no IDs.
        WriteInt32(b, 2);
        // The byte 0xE9 is é in the Western code page and is not valid UTF-8 on its own, so the
        // name comes out right only if the load treats old strings as ANSI.
        for (const char *name : {"Caf\xe9", "Second"}) {
            WriteStreamAnsiString(b, QByteArray(name));
            CreateFilterManager()->SaveToStream(b);
            ToDoFilterUIData().SaveToStream(b, 5);
            TGroupingSettings().SaveToStream(b);
            TSortingSettings().SaveToStream(b);
            WriteBool(b, false);
            WriteWord(b, 77);
            TVTVColumns().SaveToStream(b);
            WriteBool(b, false);
            // 0x0101 is 257; its low byte is 1, which is tdvtStarred. Taken as a whole the number
            // would not match that type.
            WriteInt32(b, 0x0101); // the type's low byte counts
        }
    }
    LoadViews(m, bytes);
    EXPECT_EQ(Tree(m.RootView()), QString::fromUtf8("Café,Second"));
    // IDs are handed out in reading order, so the two views get 1 and 2 and the counter stays at
    // 2.
    EXPECT_EQ(m.NextID(), 2);
    EXPECT_EQ(m.GetViewByID(2)->ViewName(), QStringLiteral("Second"));
    EXPECT_EQ(m.GetViewByID(2)->ToDoViewType(), tdvtStarred);
    EXPECT_EQ(m.GetViewByID(1)->HotKey(), 77);
    EXPECT_FALSE(m.GetViewByID(1)->Visible());
    // The load switches the encoding for the old strings and must switch it back, because the
    // setting is global and later stream work depends on it.
    EXPECT_EQ(StreamStringEncoding, sseUTF8);
}

TEST(ToDoViewManager, LookupsNamesAndTreeQueries)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    EXPECT_EQ(m.AllViewsCount(), 6);
    EXPECT_EQ(m.ChildViewsCount(), 3);
    // Names are compared without regard to case.
    EXPECT_EQ(m.GetViewByName(QStringLiteral("MAIL"))->ViewName(), QStringLiteral("Mail"));
    EXPECT_EQ(m.GetViewByID(3)->ViewName(), QStringLiteral("Work"));
    // The root has ID 0 but is not returned by the lookup, so 0 can stand for no view.
    EXPECT_EQ(m.GetViewByID(0), nullptr);
    EXPECT_EQ(m.GetViewByShortCut(0x4043)->ViewName(), QStringLiteral("Calls"));
    EXPECT_EQ(m.GetViewByType(tdvtInbox), nullptr);

    AddView(m, nullptr, "Inbox 1");
    // Both "Inbox" and "Inbox 1" are taken, so the first free number is 2.
    EXPECT_EQ(m.GetUniqViewName(QStringLiteral("Inbox"), nullptr), QStringLiteral("Inbox 2"));
    // The view passed as second argument does not count as a clash with itself. Inbox can thus be
    // renamed to "inbox" without getting a number.
    EXPECT_EQ(m.GetUniqViewName(QStringLiteral("inbox"), m.GetViewByName(QStringLiteral("Inbox"))),
              QStringLiteral("inbox"));

    QStringList names;
    // With these flags the folder Work is left out while its children stay, and the names come
    // parents first.
    m.GetToDoViewNames(names, false, true);
    EXPECT_EQ(names, (QStringList{"Inbox", "Sub", "Calls", "Mail", "Starred", "Inbox 1"}));
    m.GetViewByName(QStringLiteral("Calls"))->FilterUIControlsData().UseHierarchy = false;
    names.clear();
    // The first flag keeps only views with UseHierarchy off, which is true just for Calls after
    // the change above.
    m.GetToDoViewNames(names, true, false);
    EXPECT_EQ(names, QStringList{"Calls"});

    TToDoView *calls = m.GetViewByName(QStringLiteral("Calls"));
    // The search begins at the parent: Calls finds the icon 4 of Work. Work itself has only the
    // root above it and gets -1, the same as for an unknown ID.
    EXPECT_EQ(m.FindParentImageIndex(calls), 4);
    EXPECT_EQ(m.FindParentImageIndex(calls->Parent()->ID()), -1);
    EXPECT_EQ(m.FindParentImageIndex(999), -1);
    EXPECT_EQ(calls->GetMyFolderView(), m.GetViewByName(QStringLiteral("Work")));
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Work"))->GetFirstNonFolderChildView(), calls);
    // The answer covers the views below the one asked: Starred is under the root, whereas Work
    // holds only regular views.
    EXPECT_TRUE(m.RootView()->ContainsPredefinedViews());
    EXPECT_FALSE(calls->Parent()->ContainsPredefinedViews());

    // Visibility spreads in both directions. A hidden view hides its children, so Mail goes with
    // Work; a visible view shows its parents, so making Calls visible brings Work back.
    m.GetViewByName(QStringLiteral("Mail"))->SetVisible(true);
    m.GetViewByName(QStringLiteral("Work"))->SetVisible(false);
    m.GetViewByName(QStringLiteral("Work"))->ShowParentsOrHideChildViews();
    EXPECT_FALSE(m.GetViewByName(QStringLiteral("Mail"))->Visible());
    calls->SetVisible(true);
    calls->ShowParentsOrHideChildViews();
    EXPECT_TRUE(m.GetViewByName(QStringLiteral("Work"))->Visible());

    // The result tells whether anything changed. The first call switches counters off, such as the
    // one of Calls, and the second finds nothing left to do.
    EXPECT_TRUE(m.DisableCountersForAllViews());
    EXPECT_FALSE(m.DisableCountersForAllViews());
}

TEST(ToDoViewManager, MovingAndDuplicatingViews)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    TToDoView *work = m.GetViewByName(QStringLiteral("Work"));
    TToDoView *calls = m.GetViewByName(QStringLiteral("Calls"));
    const QString before = Tree(m.RootView());
    // Moving Work below its own child would cut both off from the root. The check has to come
    // before the view is detached, which the unchanged tree confirms.
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { work->MoveToNewParent(calls, 0); }),
              QStringLiteral("Could not move a view to its child view or to itself."));
    EXPECT_EQ(Tree(m.RootView()), before);

    // Within the same parent a later position counts without the view itself.
    calls->MoveToNewParent(work, 2);
    // Calls stood at index 0 and asked for 2. Once it is taken out only Mail is left, so the
    // position becomes 1 and Calls lands behind it.
    EXPECT_EQ(Tree(work), QStringLiteral("Mail,Calls"));
    // For the insert modes the target is the new neighbour and not the new parent, so Calls leaves
    // Work and becomes a child of the root.
    calls->MoveTo(m.GetViewByName(QStringLiteral("Inbox")), vamInsertBefore);
    EXPECT_EQ(Tree(m.RootView()), QStringLiteral("Calls,Inbox[Sub],Work[Mail],Starred"));
    calls->MoveTo(work, vamAddChildFirst);
    calls->MoveTo(m.GetViewByName(QStringLiteral("Inbox")), vamAddChildLast);
    EXPECT_EQ(Tree(m.RootView()), QStringLiteral("Inbox[Sub,Calls],Work[Mail],Starred"));
    EXPECT_THROW(calls->MoveTo(work, static_cast<TViewAttachMode>(7)), Exception);

    // With a null target the copy is placed relative to the source itself. The last argument
    // copies the children too, and each copied view gets the suffix "-copy".
    TToDoView *copy = work->DuplicateToDoView(nullptr, vamInsertAfter, true);
    EXPECT_EQ(Tree(m.RootView()), QStringLiteral("Inbox[Sub,Calls],Work[Mail],Work-copy[Mail-copy],Starred"));
    EXPECT_NE(copy->ID(), work->ID());
    EXPECT_TRUE(copy->IsFolder());
    // "Work-copy" exists from the step before, so the name gets a number. A copy without children
    // may be placed inside its own source.
    EXPECT_EQ(work->DuplicateToDoView(work, vamAddChildFirst, false)->ViewName(), QStringLiteral("Work-copy 1"));
    const int countBefore = m.AllViewsCount();
    // Copying with children into the source is refused, unlike the copy without children above.
    // The count shows that no partly built copy is left in the tree.
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { work->DuplicateToDoView(work, vamAddChildLast, true); }),
              QStringLiteral("Could not move a view to its child view or to itself."));
    EXPECT_EQ(m.AllViewsCount(), countBefore);

    TToDoView *starred = m.GetViewByType(tdvtStarred);
    starred->SetHotKey(5);
    // A copy becomes an ordinary view without a hot key, since lookups by type and by shortcut
    // return a single view.
    TToDoView *starredCopy = starred->DuplicateToDoView(nullptr, vamInsertAfter, false);
    EXPECT_EQ(starredCopy->ToDoViewType(), tdvtRegular);
    EXPECT_EQ(starredCopy->HotKey(), 0);
    // A clone, unlike a duplicate, is an exact twin with the same ID and type. It stays outside
    // the tree and belongs to the caller.
    std::unique_ptr<TToDoView> clone = starred->CloneTodoView();
    EXPECT_EQ(clone->ID(), starred->ID());
    EXPECT_EQ(clone->ToDoViewType(), tdvtStarred);
    EXPECT_EQ(clone->ViewName(), QStringLiteral("Starred"));
    EXPECT_EQ(clone->Parent(), nullptr);

    const int count = m.AllViewsCount();
    m.RemoveFreeItem(m.GetViewByName(QStringLiteral("Inbox")));
    // Inbox goes together with Sub and Calls, which was moved there earlier, so three views
    // disappear.
    EXPECT_EQ(m.AllViewsCount(), count - 3);
}

TEST(ToDoViewManager, ManualOrdersByViewID)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    TToDoView *starred = m.GetViewByType(tdvtStarred);
    // This view stays outside the tree and belongs to the test; it needs only the manager and an
    // ID to reach the manual orders.
    auto active = std::make_unique<TToDoView>(&m, nullptr, true);
    active->SetToDoViewType(tdvtActiveStarred);
    // The active starred view has no order of its own but uses that of the Starred view. Clearing
    // it through one view therefore clears it for both, as checked below.
    EXPECT_EQ(active->ToDoManualSortIndex(), starred->ToDoManualSortIndex());
    TToDoView *inbox = m.GetViewByName(QStringLiteral("Inbox"));
    EXPECT_FALSE(inbox->IsToDoManualSortIndexExists());
    inbox->ToDoManualSortIndex();
    EXPECT_TRUE(inbox->IsToDoManualSortIndexExists());
    // Orders are stored by ID alone, so one can be copied to 500 although no view has that ID.
    m.CloneManualSortIndex(starred->ID(), 500);
    EXPECT_EQ(m.FindManualSortIndexByViewID(500)->Count(), 1);
    m.RemoveManualSortIndexForViewAndAllChildViews(inbox->ID());
    EXPECT_FALSE(inbox->IsToDoManualSortIndexExists());
    active->ClearManualSorting();
    EXPECT_FALSE(starred->IsToDoManualSortIndexExists());

    // Without a manager there is no list to find an order in, and without an ID there is no key.
    // Both cases must throw and not create an order that belongs to nothing.
    TToDoView noManager(nullptr, nullptr, false);
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { noManager.ToDoManualSortIndex(); }),
              QStringLiteral("Internal error: ToDoViewManager not assigned"));
    TToDoView noID(&m, nullptr, false);
    noID.SetViewName(QStringLiteral("X"));
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { noID.IsToDoManualSortIndexExists(); }),
              QStringLiteral("Internal error: no ID assigned for todo view: X"));

    // Orders made through a view stamp with the database's counter.
    db->SetActiveSyncLastSyncDateTime(1);
    db->StartModificationStampUpdating();
    // The stamp starts above the last sync time of 1 and equals the database's own counter
    // afterwards, so the view draws on that counter and keeps none itself.
    const qint64 stamp = inbox->RequestModificationStamp();
    EXPECT_GT(stamp, 1);
    EXPECT_EQ(stamp, db->ActiveSyncModificationStamp());
    // Clearing also resets the ID counter and drops the manual orders; otherwise views created
    // later could meet orders of old views with the same IDs.
    m.Clear();
    EXPECT_EQ(m.AllViewsCount(), 0);
    EXPECT_EQ(m.NextID(), 0);
    EXPECT_EQ(m.ManualOrderingList().Count(), 0);
}

TEST(ToDoViewManager, XMLRoundTripAndImportRules)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("ToDoViewsRoot"));
    m.SaveToXML(root, &db->AutoFormatImageLibrary());
    const std::vector<TXMLNode> top = root.Children();
    ASSERT_EQ(top.size(), 3u);
    const TXMLNode work = top[1];
    EXPECT_EQ(work.AttributeOr(QStringLiteral("IsFolder")), QStringLiteral("true"));
    const std::vector<TXMLNode> workViews = work.ChildrenNamed(QStringLiteral("ToDoView"));
    ASSERT_EQ(workViews.size(), 2u);
    const TXMLNode calls = workViews[0];
    EXPECT_EQ(calls.NodeName(), QStringLiteral("ToDoView"));
    EXPECT_EQ(calls.AttributeOr(QStringLiteral("HotKey")), QStringLiteral("16451"));
    EXPECT_EQ(calls.AttributeOr(QStringLiteral("CounterType")), QStringLiteral("5"));
    EXPECT_EQ(calls.AttributeOr(QStringLiteral("CounterHierarchy")), QStringLiteral("2"));
    EXPECT_EQ(workViews[1].AttributeOr(QStringLiteral("Visible")), QStringLiteral("false"));
    EXPECT_EQ(top[2].AttributeOr(QStringLiteral("ToDoViewType")), QStringLiteral("1"));
    QStringList childNames;
    for (const TXMLNode &c : calls.Children())
        childNames << c.NodeName();
    // The order of the child elements is part of the expected output, because the documents are
    // compared as text further down.
    EXPECT_EQ(childNames, (QStringList{"UI", "Group", "Sort", "AdvFlt", "AdvFltParent", "AdvFltChild", "Columns"}));

    // Into an empty database: the same document back.
    auto other = NewDatabase();
    QStringList errors;
    EXPECT_TRUE(other->ToDoViewManager().LoadFromXML(root, &other->AutoFormatImageLibrary(), &errors, false));
    EXPECT_TRUE(other->ToDoViewManager().LastImportContainsViews());
    EXPECT_EQ(Tree(other->ToDoViewManager().RootView()), QStringLiteral("Inbox[Sub],Work[Calls,Mail],Starred"));
    TXMLDocument again;
    TXMLNode root2 = again.CreateDocument(QStringLiteral("ToDoViewsRoot"));
    other->ToDoViewManager().SaveToXML(root2, &other->AutoFormatImageLibrary());
    // The type only selects an existing predefined view; a view made new stays regular.
    root.Children()[2].RemoveAttribute(QStringLiteral("ToDoViewType"));
    // The comparison works only after the type was removed from the first document: the Starred
    // view, imported into an empty database, is written as a regular one.
    EXPECT_EQ(root2.XML(), root.XML());
    EXPECT_TRUE(errors.isEmpty());

    // Imported again: new names, except the Starred element, which updates the Starred view.
    TToDoView *starred = m.GetViewByType(tdvtStarred);
    // The imported element does not mention this value, so finding 9 afterwards shows that an
    // update changes only what the document names.
    starred->FilterUIControlsData().EffortMin = 9;
    const qint32 starredID = starred->ID();
    TXMLDocument imp;
    imp.LoadFromString(QStringLiteral(
        "<R><ToDoView Name=\"Inbox\"/><ToDoView Name=\"Fav\" ToDoViewType=\"1\" HotKey=\"12\" CounterType=\"20\">"
        "<UI ActionFlt=\"3\"/></ToDoView><ToDoView Name=\"Zero\" CounterType=\"0\"/></R>"));
    // Regular views without a "UI" element read with a false result.
    EXPECT_FALSE(m.LoadFromXML(imp.DocumentElement(), nullptr, nullptr, false));
    // The updated Starred view also moves: it takes its place in document order, between "Inbox 1"
    // and "Zero", under its new name.
    EXPECT_EQ(Tree(m.RootView()), QStringLiteral("Inbox[Sub],Work[Calls,Mail],Inbox 1,Fav,Zero"));
    EXPECT_EQ(starred->ViewName(), QStringLiteral("Fav"));
    EXPECT_EQ(starred->ID(), starredID);
    EXPECT_EQ(starred->HotKey(), 12);
    EXPECT_EQ(starred->FilterUIControlsData().EffortMin, 9);
    EXPECT_EQ(starred->FilterUIControlsData().ToDoActionFilter, tdafAll);
    // The counter type 20 ends as an enabled counter of type ctAll, while 0 leaves the counter
    // disabled.
    EXPECT_TRUE(starred->TasksCounter().Enabled());
    EXPECT_EQ(starred->TasksCounter().CounterType(), ctAll);
    EXPECT_FALSE(m.GetViewByName(QStringLiteral("Zero"))->TasksCounter().Enabled());
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Inbox 1"))->ToDoViewType(), tdvtRegular);

    const int count = m.AllViewsCount();
    // The last argument skips views whose names exist already, so nothing is added here, not even
    // under a numbered name.
    m.LoadFromXML(imp.DocumentElement(), nullptr, nullptr, true);
    // Only "Fav" exists by name; "Inbox" exists too, "Zero" as well: all skipped.
    EXPECT_EQ(m.AllViewsCount(), count);
    // A null node counts as a successful import of nothing, and the flag about the last import
    // must not keep its value from the run before.
    EXPECT_TRUE(m.LoadFromXML(TXMLNode(), nullptr, nullptr, false));
    EXPECT_FALSE(m.LastImportContainsViews());
}

TEST(ToDoViewManager, ImportErrorsAreHeadedByTheViewName)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    TXMLDocument imp;
    imp.LoadFromString(QStringLiteral("<R><ToDoView Name=\"Good\"><UI/></ToDoView>"
                                      "<ToDoView Name=\"Bad\"><UI><Cntx>Nowhere</Cntx></UI>"
                                      "<IcoData Caption=\"x\">bm90IGFuIGljb24=</IcoData></ToDoView></R>"));
    // The list starts with an entry to show that messages are appended and the caller's own are
    // kept.
    QStringList errors{QStringLiteral("earlier")};
    EXPECT_FALSE(m.LoadFromXML(imp.DocumentElement(), &db->AutoFormatImageLibrary(), &errors, false));
    // The earlier entry, a blank line and the heading make three; the other two are the messages
    // for "Bad". "Good" adds neither a heading nor a message.
    ASSERT_EQ(errors.size(), 5);
    EXPECT_EQ(errors[0], QStringLiteral("earlier"));
    EXPECT_EQ(errors[1], QString());
    EXPECT_EQ(errors[2], QStringLiteral("View: \"Bad\""));
    // Errors do not discard a view: "Bad" is still created, just without an icon.
    EXPECT_EQ(m.AllViewsCount(), 2);
    EXPECT_EQ(m.GetViewByName(QStringLiteral("Bad"))->IconIndex(), -1);
}

TEST(ToDoViewManager, PredefinedViewNamedInsideItselfIsReported)
{
    struct TCase
    {
        const char *Name;
        // When set, Starred is moved below a view of type tdvtAllTasks before the import, so the
        // element for that view names a parent of the one being read.
        bool AllTasksHoldsStarred;
        const char *Xml;
        const char *Tree;
    };
    // In each case an inner element selects an existing view that cannot go below the outer one.
    // The refused element leaves no trace, so "Self", "Again" and "Everything" do not appear in
    // the trees. "After" shows that the import carries on.
    const TCase cases[] = {
        {"in itself", false,
         "<ToDoView Name='Fav' ToDoViewType='1'><ToDoView Name='Self' ToDoViewType='1'/></ToDoView>",
         "Inbox[Sub],Work[Calls,Mail],Fav,After"},
        {"below a new view inside it", false,
         "<ToDoView Name='Fav' ToDoViewType='1'><ToDoView Name='Mid'><ToDoView Name='Again' ToDoViewType='1'/>"
         "</ToDoView></ToDoView>",
         "Inbox[Sub],Work[Calls,Mail],Fav[Mid],After"},
        {"a view that holds it", true,
         "<ToDoView Name='Fav' ToDoViewType='1'><ToDoView Name='Everything' ToDoViewType='2'/></ToDoView>",
         "Inbox[Sub],Work[Calls,Mail],All,Fav,After"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = NewDatabase();
        TToDoViewManager &m = db->ToDoViewManager();
        BuildSample(m);
        if (c.AllTasksHoldsStarred) {
            TToDoView *all = AddView(m, nullptr, "All");
            all->SetToDoViewType(tdvtAllTasks);
            m.GetViewByType(tdvtStarred)->MoveToNewParent(all, -1);
        }
        TXMLDocument imp;
        imp.LoadFromString(QStringLiteral("<R>%1<ToDoView Name='After'/></R>").arg(QLatin1String(c.Xml)));
        QStringList errors;
        // Starts as true so that a call which throws before assigning cannot pass for the expected
        // false.
        bool result = true;
        EXPECT_NO_THROW(result = m.LoadFromXML(imp.DocumentElement(), nullptr, &errors, false));
        EXPECT_FALSE(result);
        EXPECT_EQ(Tree(m.RootView()), QLatin1String(c.Tree));
        // The heading names the outermost imported view, even when the refused element sits one
        // level deeper below "Mid".
        EXPECT_EQ(errors, (QStringList{QString(), QStringLiteral("View: \"Fav\""), ToDoViewTexts::CannotMoveToChild}));
    }
}

TEST(ToDoViewManager, ViewFiltersSelectRealTasks)
{
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *a = root->AddChild(QStringLiteral("a"), -1);
    a->SetEffort(2);
    TTaskNode *b = root->AddChild(QStringLiteral("b"), -1);
    b->SetEffort(5);
    b->SetStarred(true);
    TTaskNode *c = root->AddChild(QStringLiteral("c"), -1);
    c->SetEffort(8);
    c->SetStarred(true);

    TToDoView *view = AddView(m, nullptr, "Mid");
    // Tasks are tested in the fixed order a, b, c, so the joined names can be compared directly.
    // The efforts are 2, 5 and 8, and only b and c are starred.
    auto selected = [&](IZUVFilterEvaluator &e) {
        QStringList names;
        for (TTaskNode *t : {a, b, c})
            if (e.Evaluate(t))
                names << t->Caption();
        return names.join(QLatin1Char(','));
    };
    EXPECT_EQ(selected(*view->GetCurrentEvaluator()), QStringLiteral("a,b,c"));
    view->FilterUIControlsData().EffortMin = 3;
    EXPECT_EQ(selected(*view->GetCurrentEvaluator()), QStringLiteral("b,c"));

    TXMLDocument rules;
    rules.LoadFromString(QStringLiteral(
        "<AdvFlt><RootRule><Rule Field=\"Starred\" ConditionName=\"is true\" ConditionID=\"310\"/></RootRule></AdvFlt>"));
    ASSERT_TRUE(view->FilterManager()->LoadFromXML(rules.DocumentElement(), m.ZUVFieldDef(), nullptr));
    // The value -1 means no bound. With only the maximum of 6 left, a and b pass and c with 8 does
    // not.
    view->FilterUIControlsData().EffortMin = -1;
    view->FilterUIControlsData().EffortMax = 6;
    // The advanced filter takes part only when the panel says so.
    EXPECT_EQ(selected(*view->GetCurrentEvaluator()), QStringLiteral("a,b"));
    view->FilterUIControlsData().UseAdvancedFilter = true;
    // Both conditions now have to hold: a fails the starred rule and c the effort limit.
    EXPECT_EQ(selected(*view->GetCurrentEvaluator()), QStringLiteral("b"));
    // The parent filter holds the rules as they were read.
    ASSERT_TRUE(view->ParentFilterManager()->LoadFromXML(rules.DocumentElement(), m.ZUVFieldDef(), nullptr));
    EXPECT_EQ(selected(*view->GetParentEvaluator()), QStringLiteral("b,c"));
    // An empty filter was never compiled: nothing to evaluate.
    EXPECT_THROW(view->GetChildEvaluator(), Exception);

    // A copy carries the filters.
    TToDoView *copy = view->DuplicateToDoView(nullptr, vamInsertAfter, false);
    EXPECT_EQ(selected(*copy->GetCurrentEvaluator()), QStringLiteral("b"));
    view->ClearVisualFilters();
    // Only the advanced rules stop taking part. The effort limit of 6 still holds, so a comes back
    // while c stays out.
    EXPECT_EQ(selected(*view->GetCurrentEvaluator()), QStringLiteral("a,b"));

    // Time-required bounds match the typed value despite rounding: one hour exactly.
    a->SetEstimate(1.0 / 24);
    a->SetEstimateMax(1.0 / 24);
    b->SetEstimate(2.0 / 24);
    b->SetEstimateMax(2.0 / 24);
    view->FilterUIControlsData().EffortMax = -1;
    view->FilterUIControlsData().TimeRequiredMin = 1.0 / 24;
    view->FilterUIControlsData().TimeRequiredMax = 1.0 / 24;
    // b needs two hours and c has no estimate, so neither fits the range.
    EXPECT_EQ(selected(*view->GetCurrentEvaluator()), QStringLiteral("a"));
}

TEST(ToDoViewManager, DatabaseOwnsTheViews)
{
    auto db = NewDatabase();
    // With no views at all there is nothing to fall back on, and the result is -10.
    EXPECT_EQ(db->GetViewIDByName(QStringLiteral("x")), -10);
    EXPECT_EQ(db->GetStarredView(), nullptr);
    TToDoViewManager &m = db->ToDoViewManager();
    BuildSample(m);
    TToDoView *all = AddView(m, nullptr, "Everything");
    all->SetToDoViewType(tdvtAllTasks);
    EXPECT_EQ(db->GetViewIDByName(QStringLiteral("work")), m.GetViewByName(QStringLiteral("Work"))->ID());
    // Once a view of type tdvtAllTasks exists, an unknown name gives its ID in place of -10.
    EXPECT_EQ(db->GetViewIDByName(QStringLiteral("nothing")), all->ID());
    EXPECT_EQ(db->GetViewNameByID(all->ID()), QStringLiteral("Everything"));
    EXPECT_EQ(db->GetViewNameByID(999), QString());
    EXPECT_EQ(db->GetStarredView(), m.GetViewByName(QStringLiteral("Starred")));

    // Filter values travel in their canonical form.
    TToDoView *goals = AddView(m, nullptr, "Goals");
    TXMLDocument rules;
    // The value is the Russian word for week. The read has to recognise it and the export must
    // write "Week", so a file does not depend on the language it was made in.
    rules.LoadFromString(QStringLiteral("<AdvFlt><RootRule><Rule Field=\"GoalMaster\" ConditionName=\"&lt;&gt;\" "
                                        "DataValue=\"Неделя\" DataType=\"Integer\" ConditionID=\"702\"/></RootRule></AdvFlt>"));
    QStringList errors;
    ASSERT_TRUE(goals->FilterManager()->LoadFromXML(rules.DocumentElement(), m.ZUVFieldDef(), &errors))
        << errors.join(QLatin1Char('\n')).toStdString();
    TXMLDocument out;
    TXMLNode root = out.CreateDocument(QStringLiteral("R"));
    goals->SaveToXML(root, nullptr, false, false);
    EXPECT_EQ(root.Child(QStringLiteral("AdvFlt")).Child(QStringLiteral("RootRule")).Child(QStringLiteral("Rule"))
                  .AttributeOr(QStringLiteral("DataValue")),
              QStringLiteral("Week"));

    // The views go with the rest of the database, and the ID counter starts again from 0.
    db->Clear(false);
    EXPECT_EQ(m.AllViewsCount(), 0);
    EXPECT_EQ(m.NextID(), 0);
}

TEST(ToDoViewManager, CopiesKeepTheirTextsInsideAnOlderFilesRead)
{
    // A read of an older file sets the code page for its strings; a copy made meanwhile must
    // not pass its own texts through it.
    auto db = NewDatabase();
    TToDoViewManager &m = db->ToDoViewManager();
    TToDoView *view = AddView(m, nullptr, "Calls");
    // Cyrillic letters together with the euro sign: characters outside ASCII, which a trip through
    // a code page could change.
    const QString text = QStringLiteral("Звонки €");
    view->FilterUIControlsData().TextFilterStr = text;
    view->ToDoManualSortIndex()->GetGroupManualSortIndexByName(text, true);

    // Stays in force until the end of the test, so all copies below are made while the ANSI
    // encoding is set.
    TStreamEncodingScope ansi(sseAnsi);
    std::unique_ptr<TToDoView> clone = view->CloneTodoView();
    EXPECT_EQ(clone->FilterUIControlsData().TextFilterStr, text);
    EXPECT_NE(clone->ToDoManualSortIndex()->GetGroupManualSortIndexByName(text, false), nullptr);
    // The order is also copied directly, so its own Assign is checked apart from the copying of a
    // whole view.
    TToDoManualSortIndex copy;
    copy.Assign(*view->ToDoManualSortIndex());
    EXPECT_NE(copy.GetGroupManualSortIndexByName(text, false), nullptr);
    // The copies may use another encoding for themselves but must put back the one they found, or
    // the rest of the surrounding read would decode its strings wrongly.
    EXPECT_EQ(StreamStringEncoding, sseAnsi);
}
