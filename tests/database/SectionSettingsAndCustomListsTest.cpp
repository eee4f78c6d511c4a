/*
 * Checks how section settings and custom task lists are written to and read from a binary stream,
 * and how the references in a list follow tasks by GUID. The stream tests spell out the expected
 * bytes with TBytes, compare them with the output of SaveToStream, then load the same bytes into
 * an object that already holds something, so replacement is checked along with reading. Malformed
 * blocks end either in EReadError or in a message about the version. The custom-list tests build
 * their trees through AddRef and AddGroup and then look at binding to tasks, removal by GUID and
 * who owns the nodes once the list is gone.
 */
#include "dbsettings/CustomTaskLists.h"
#include "dbsettings/SectionSettings.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "support/TestSupport.h"
#include "dbsettings/SettingsStreamBytes.h"

#include <gtest/gtest.h>

namespace {

// Callers give the name twice, here and as the key in AddObject, while the stream holds it once
// per section, so the two should agree.
std::unique_ptr<TSectionSettings> Section(const QString &aName, qint32 aIndex, bool aVisible, bool aExpanded,
                                          qint32 aHeight)
{
    auto s = std::make_unique<TSectionSettings>();
    s->SetName(aName);
    s->SetIndex(aIndex);
    s->SetVisible(aVisible);
    s->SetExpanded(aExpanded);
    s->SetHeight(aHeight);
    return s;
}

// The node takes its list from the parent and is then owned by the tree. The returned pointer is
// for inspection; deleting it by hand is right only after RemoveMyselfFromParent, as
// NewListsAndNodes does.
TCustomTaskListTaskItem *AddRef(TCustomTaskListObject *aParent, const TGUID &aGUID)
{
    auto *item = new TCustomTaskListTaskItem(aParent->CustomTaskList(), aGUID);
    aParent->AddSubItem(item);
    return item;
}

// The parent may be a task reference as well as a group, since both kinds carry sub-items; later
// tests hang groups below references to check that the tree walks go through them.
TCustomTaskListGroupItem *AddGroup(TCustomTaskListObject *aParent, const QString &aName)
{
    auto *item = new TCustomTaskListGroupItem(aParent->CustomTaskList());
    item->SetCaption(aName);
    aParent->AddSubItem(item);
    return item;
}

} // namespace

// ---- Section settings ------------------------------------------------------------------------

TEST(SectionSettings, DefaultsAndDuplicateNamesKeepTheirOrder)
{
    TSectionSettings fresh;
    EXPECT_EQ(fresh.Name(), QStringLiteral("(none)"));
    EXPECT_EQ(fresh.Index(), -1);
    EXPECT_TRUE(fresh.Visible());
    EXPECT_FALSE(fresh.Expanded());
    EXPECT_EQ(fresh.Height(), -1);

    TSectionSettingsList list;
    EXPECT_EQ(list.SectionsWidth(), -1);
    EXPECT_TRUE(list.SectionsVisible());
    list.AddObject(QStringLiteral("Notes"), Section(QStringLiteral("Notes"), 0, true, false, 10));
    list.AddObject(QStringLiteral("notes"), Section(QStringLiteral("notes"), 1, false, true, 20));
    // The lookup ignores case and gives the first match, so the second entry cannot be found by
    // name and is checked by position after loading.
    EXPECT_EQ(list.IndexOf(QStringLiteral("NOTES")), 0);

    const QByteArray bytes = WrittenBytes([&](QIODevice &s) { list.SaveToStream(s, 1); });
    TSectionSettingsList read;
    QBuffer buf;
    OpenForRead(buf, bytes);
    read.LoadFromStream(buf);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Strings(0), QStringLiteral("Notes"));
    EXPECT_EQ(read.Strings(1), QStringLiteral("notes"));
    EXPECT_EQ(read.Objects(1)->Height(), 20);
    EXPECT_TRUE(read.Objects(1)->Expanded());
}

TEST(SectionSettings, StreamBytes)
{
    TSectionSettingsList list;
    list.AddObject(QStringLiteral("Dependencies"), Section(QStringLiteral("Dependencies"), 3, false, true, 120));
    list.SetSectionsWidth(250);
    list.SetSectionsVisible(false);
    // The layout is version 1, count 1, then for the section its name, index 3, visible 0,
    // expanded 1 and height 120. The width 250 and the visible byte 0 of the whole list come after
    // the sections. Moving or resizing a field breaks this comparison and the reading of data
    // already stored.
    const QByteArray expected =
        TBytes().I32(1).I32(1).Str(QStringLiteral("Dependencies")).I32(3).B(0).B(1).I32(120).I32(250).B(0);
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { list.SaveToStream(s, 1); }), expected);

    // The reader replaces what the list held.
    TSectionSettingsList read;
    read.AddObject(QStringLiteral("old"), Section(QStringLiteral("old"), 0, true, true, 1));
    QBuffer buf;
    OpenForRead(buf, expected);
    read.LoadFromStream(buf);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.IndexOf(QStringLiteral("dependencies")), 0);
    EXPECT_FALSE(read.Objects(0)->Visible());
    EXPECT_EQ(read.Objects(0)->Index(), 3);
    EXPECT_EQ(read.SectionsWidth(), 250);
    EXPECT_FALSE(read.SectionsVisible());
    // The reader has to stop exactly at the end of its block; leaving bytes behind would put
    // whatever is read next from the same stream out of step.
    EXPECT_EQ(buf.pos(), buf.size());
}

TEST(SectionSettings, BadBlocks)
{
    struct TCase
    {
        const char *What;
        QByteArray Bytes;
        QString Message; // empty: a read error
    };
    // The first block is complete apart from its version 2: no sections, width -1, visible 1. So
    // the version alone causes the refusal. The second announces 100000000 sections with four
    // bytes behind the count, and the third stops after the index, before the two flags and the
    // height.
    const TCase cases[] = {
        {"newer version", TBytes().I32(2).I32(0).I32(-1).B(1), QStringLiteral("Invalid stream version of sections settings.")},
        {"count beyond the data", TBytes().I32(1).I32(100000000).I32(0), QString()},
        {"cut off section", TBytes().I32(1).I32(1).Str(QStringLiteral("a")).I32(0), QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TSectionSettingsList list;
        // An entry put in beforehand gives the Count of 0 below a meaning: a refused version still
        // empties the list rather than leaving the old sections in place.
        list.AddObject(QStringLiteral("x"), std::make_unique<TSectionSettings>());
        QBuffer buf;
        OpenForRead(buf, c.Bytes);
        if (c.Message.isEmpty()) {
            EXPECT_THROW(list.LoadFromStream(buf), EReadError);
        } else {
            EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { list.LoadFromStream(buf); }), c.Message);
            EXPECT_EQ(list.Count(), 0);
        }
    }
    TSectionSettingsList list;
    // Here the wrong version comes from the calling code and not from the data, so the error is
    // TZUVInternalError instead of a read error.
    EXPECT_THROW(WrittenBytes([&](QIODevice &s) { list.SaveToStream(s, 2); }), TZUVInternalError);
}

// ---- Custom task lists -----------------------------------------------------------------------

TEST(CustomTaskLists, NewListsAndNodes)
{
    TCustomTaskListsManager mgr;
    EXPECT_TRUE(mgr.MoveCompletedTasksDown());
    EXPECT_EQ(mgr.ActiveListIndex(), -1);
    TCustomTaskList fresh;
    EXPECT_EQ(fresh.Name(), QStringLiteral("<New List>"));
    EXPECT_EQ(fresh.Root()->Caption(), QStringLiteral("<New Group>"));
    EXPECT_TRUE(fresh.Root()->Expanded());
    EXPECT_TRUE(fresh.Root()->IsGroup());
    EXPECT_EQ(fresh.HotKey(), 0);

    TCustomTaskList *a = mgr.AddNewCustomList(QStringLiteral("Errands"));
    mgr.AddNewCustomList(QStringLiteral("errands"));
    // Both spellings were accepted as separate lists; the lookup ignores case and returns the one
    // added first.
    EXPECT_EQ(mgr.GetCustomListByName(QStringLiteral("ERRANDS")), a);
    EXPECT_EQ(mgr.GetCustomListByName(QStringLiteral("none")), nullptr);

    TCustomTaskListTaskItem *ref = AddRef(a->Root(), TestGUID(1));
    EXPECT_EQ(ref->Parent(), a->Root());
    EXPECT_FALSE(ref->IsGroup());
    // The caption of a reference comes from its task. With only a GUID and no task bound to it
    // yet, reading gives the error text and setting has no effect.
    EXPECT_EQ(ref->Caption(), QStringLiteral("REF ERROR"));
    ref->SetCaption(QStringLiteral("ignored without a task"));
    EXPECT_EQ(ref->Caption(), QStringLiteral("REF ERROR"));
    // This node lives on the stack and is never added to the tree, so no parent will try to free
    // it. Being declared after mgr, it is destroyed before the list it was given.
    TCustomTaskListObject plain(a);
    EXPECT_EQ(plain.Caption(), QStringLiteral("<not initialized>"));

    // Removal only detaches the node. It stays alive, with a null parent, and the test has to
    // delete it itself.
    ref->RemoveMyselfFromParent();
    EXPECT_EQ(a->Root()->SubItemsCount(), 0);
    EXPECT_EQ(ref->Parent(), nullptr);
    ref->RemoveMyselfFromParent(); // no parent: nothing
    delete ref;
}

TEST(CustomTaskLists, GroupWithTwoReferencesRoundTrips)
{
    TCustomTaskListsManager mgr;
    TCustomTaskList *list = mgr.AddNewCustomList(QStringLiteral("Work"));
    list->SetHotKey(0x4031);
    TCustomTaskListGroupItem *group = AddGroup(list->Root(), QStringLiteral("Calls"));
    group->SetExpanded(false);
    AddRef(group, TestGUID(1));
    AddRef(group, TestGUID(2));
    mgr.SetMoveCompletedTasksDown(false);
    mgr.SetActiveListIndex(0);

    // After the version and the list count come the name and the 16-bit hot key, then the nodes
    // depth first. A group is kind 0, caption, expanded flag and child count; a reference is kind
    // 1, GUID and child count. So the root announces 1 child, Calls announces 2, and each
    // reference 0. The last byte and number are MoveCompletedTasksDown and ActiveListIndex.
    const QByteArray expected = TBytes()
                                    .I32(1)
                                    .I32(1)
                                    .Str(QStringLiteral("Work"))
                                    .U16(0x4031)
                                    .B(0).Str(QStringLiteral("<New Group>")).B(1).I32(1) // root
                                    .B(0).Str(QStringLiteral("Calls")).B(0).I32(2)
                                    .B(1).Guid(TestGUID(1)).I32(0)
                                    .B(1).Guid(TestGUID(2)).I32(0)
                                    .B(0)
                                    .I32(0);
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { mgr.SaveToStream(s, 1); }), expected);

    TCustomTaskListsManager read;
    // A list that exists before loading must be gone afterwards, which the Count of 1 below
    // confirms.
    read.AddNewCustomList(QStringLiteral("old"));
    QBuffer buf;
    OpenForRead(buf, expected);
    read.LoadFromStream(buf);
    ASSERT_EQ(read.Count(), 1);
    TCustomTaskList *r = read.Items(0);
    EXPECT_EQ(r->Name(), QStringLiteral("Work"));
    EXPECT_EQ(r->HotKey(), 0x4031);
    ASSERT_EQ(r->Root()->SubItemsCount(), 1);
    TCustomTaskListObject *g = r->Root()->SubItems().Items(0);
    EXPECT_TRUE(g->IsGroup());
    EXPECT_EQ(g->Caption(), QStringLiteral("Calls"));
    EXPECT_FALSE(g->Expanded());
    EXPECT_EQ(g->Parent(), r->Root());
    ASSERT_EQ(g->SubItems().Count(), 2);
    // The casts are unchecked and rest on kind byte 1 having produced task references; with
    // another node type this would be undefined behaviour, not a failed expectation.
    EXPECT_EQ(static_cast<TCustomTaskListTaskItem *>(g->SubItems().Items(0))->TaskGUID(), TestGUID(1));
    EXPECT_EQ(static_cast<TCustomTaskListTaskItem *>(g->SubItems().Items(1))->TaskGUID(), TestGUID(2));
    // A node keeps a pointer to its list besides the one to its parent, and loading has to set
    // both, at every depth.
    EXPECT_EQ(g->SubItems().Items(1)->CustomTaskList(), r);
    EXPECT_FALSE(read.MoveCompletedTasksDown());
    EXPECT_EQ(read.ActiveListIndex(), 0);
    EXPECT_EQ(buf.pos(), buf.size());
}

TEST(CustomTaskLists, RootKindByteIsIgnoredAndUnknownKindsAreTaskReferences)
{
    // The root's kind byte says 1, yet a caption and an expanded flag follow and are read as for a
    // group. The sub-item's kind 7 is read with the reference layout, a GUID and a child count.
    // The closing byte and number set MoveCompletedTasksDown and an active index of 5.
    const QByteArray bytes = TBytes()
                                 .I32(1).I32(1).Str(QStringLiteral("L")).U16(0)
                                 .B(1).Str(QStringLiteral("Root")).B(0).I32(1) // root marked as a task
                                 .B(7).Guid(TestGUID(3)).I32(0)
                                 .B(1).I32(5);
    TCustomTaskListsManager mgr;
    QBuffer buf;
    OpenForRead(buf, bytes);
    mgr.LoadFromStream(buf);
    TCustomTaskList *list = mgr.Items(0);
    EXPECT_EQ(list->Root()->Caption(), QStringLiteral("Root"));
    EXPECT_FALSE(list->Root()->Expanded());
    ASSERT_EQ(list->Root()->SubItemsCount(), 1);
    // The node type is itself under test, so the cast is a checked one and the test stops on null
    // before using it.
    auto *ref = dynamic_cast<TCustomTaskListTaskItem *>(list->Root()->SubItems().Items(0));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->TaskGUID(), TestGUID(3));
    // The index 5 is kept although one list was loaded, so code that uses ActiveListIndex has to
    // check it against Count.
    EXPECT_EQ(mgr.ActiveListIndex(), 5);
}

TEST(CustomTaskLists, BadBlocks)
{
    // A chain of groups deeper than any real list.
    TBytes deep;
    // The root and each of the 300 groups announce one child, and a single reference closes the
    // chain. The bytes are therefore complete, and the depth is what makes the reader give up.
    deep.I32(1).I32(1).Str(QStringLiteral("L")).U16(0).B(0).Str(QString()).B(1).I32(1);
    for (int i = 0; i < 300; ++i)
        deep.B(0).Str(QString()).B(1).I32(1);
    deep.B(1).Guid(TestGUID(1)).I32(0);

    struct TCase
    {
        const char *What;
        QByteArray Bytes;
        QString Message; // empty: a read error
    };
    // The two count cases announce far more entries than the stream has bytes for. The cut off
    // reference supplies 10 of the 16 bytes of a GUID. The version 2 block is otherwise well
    // formed, with no lists, a flag and the index -1.
    const TCase cases[] = {
        {"newer version", TBytes().I32(2).I32(0).B(1).I32(-1), QStringLiteral("Unknown stream format for Custom Lists")},
        {"list count beyond the data", TBytes().I32(1).I32(50000000), QString()},
        {"sub-item count beyond the data",
         TBytes().I32(1).I32(1).Str(QStringLiteral("L")).U16(0).B(0).Str(QString()).B(1).I32(2000000000), QString()},
        {"cut off reference", TBytes().I32(1).I32(1).Str(QStringLiteral("L")).U16(0).B(0).Str(QString()).B(1).I32(1)
                                  .B(1).Raw(QByteArray(10, '\0')), QString()},
        {"nesting too deep", deep, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TCustomTaskListsManager mgr;
        mgr.AddNewCustomList(QStringLiteral("old"));
        QBuffer buf;
        OpenForRead(buf, c.Bytes);
        if (c.Message.isEmpty())
            EXPECT_THROW(mgr.LoadFromStream(buf), EReadError);
        else
            EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { mgr.LoadFromStream(buf); }), c.Message);
        // This holds for every case: the old list is gone and no half-read list stays behind,
        // whichever error was raised.
        EXPECT_EQ(mgr.Count(), 0);
    }

    // A node that is neither a group nor a task reference cannot be written.
    TCustomTaskListsManager mgr;
    TCustomTaskList *list = mgr.AddNewCustomList(QStringLiteral("L"));
    // The root takes over the bare node, so nothing has to be deleted here even though writing
    // fails.
    list->Root()->AddSubItem(new TCustomTaskListObject(list));
    EXPECT_EQ(zuvtest::MessageOf<TZUVInternalError>([&] { WrittenBytes([&](QIODevice &s) { mgr.SaveToStream(s, 1); }); }),
              QStringLiteral("Internal Error: unknown type of CustomListItem"));
}

TEST(CustomTaskLists, ReferencesFollowTheTasksOfTheDatabase)
{
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    TTaskNode *kept = db.TaskTreeRoot()->AddChild(QStringLiteral("Kept"), -1);
    TTaskNode *gone = db.TaskTreeRoot()->AddChild(QStringLiteral("Gone"), -1);
    const TGUID goneGUID = gone->GUID();

    TCustomTaskList *list = db.CustomListManager().AddNewCustomList(QStringLiteral("L"));
    TCustomTaskListGroupItem *group = AddGroup(list->Root(), QStringLiteral("G"));
    TCustomTaskListTaskItem *keptRef = AddRef(group, kept->GUID());
    TCustomTaskListTaskItem *goneRef = AddRef(group, goneGUID);
    // Gives the reference a sub-item, to show that having children does not save a reference whose
    // task is gone.
    AddGroup(goneRef, QStringLiteral("below the gone task"));
    AddGroup(list->Root(), QStringLiteral("Empty"));

    // Binding looks up each GUID in the database. References that are found keep their node
    // objects, so keptRef and goneRef stay usable here.
    list->ReInitializeTaskRefs(db);
    EXPECT_EQ(keptRef->TaskNodeRef(), kept);
    EXPECT_EQ(keptRef->Caption(), QStringLiteral("Kept"));
    // The new caption goes to the task itself; a reference has none of its own.
    keptRef->SetCaption(QStringLiteral("Renamed"));
    EXPECT_EQ(kept->Caption(), QStringLiteral("Renamed"));
    EXPECT_EQ(goneRef->Caption(), QStringLiteral("Gone"));

    // A freed task leaves its references without a task rather than dangling.
    delete gone;
    // The reference node is still in the list at this point and has merely lost its task. The next
    // ReInitializeTaskRefs drops it, so goneRef must not be used after that.
    EXPECT_EQ(goneRef->TaskNodeRef(), nullptr);
    EXPECT_EQ(goneRef->Caption(), QStringLiteral("REF ERROR"));

    // So does a task that leaves the tree.
    list->ReInitializeTaskRefs(db);
    db.TaskNodeLeavesDatabase(kept);
    EXPECT_EQ(keptRef->Caption(), QStringLiteral("REF ERROR"));

    list->ReInitializeTaskRefs(db);
    // The group has shrunk from two references to one: the one to the deleted task went away with
    // the group below it. An empty group is no reason for removal, so the root still has two.
    ASSERT_EQ(group->SubItemsCount(), 1);
    EXPECT_EQ(group->SubItems().Items(0), keptRef);
    ASSERT_EQ(list->Root()->SubItemsCount(), 2);
    EXPECT_EQ(list->Root()->SubItems().Items(1)->Caption(), QStringLiteral("Empty"));
}

TEST(CustomTaskLists, DeleteTaskRefRemovesEveryReferenceToTheGUID)
{
    TCustomTaskList list;
    TCustomTaskListGroupItem *g1 = AddGroup(list.Root(), QStringLiteral("G1"));
    AddRef(list.Root(), TestGUID(1));
    AddRef(g1, TestGUID(1));
    TCustomTaskListTaskItem *other = AddRef(g1, TestGUID(2));
    AddRef(other, TestGUID(1));
    AddRef(AddGroup(other, QStringLiteral("G2")), TestGUID(1));

    // The GUID occurs in four places: under the root, in G1, directly below another reference, and
    // in a group below that reference. The removal has to descend through references as well as
    // groups, and it leaves the containers in place even when they end up empty, as G2 does.
    list.DeleteTaskRef(TestGUID(1));
    ASSERT_EQ(list.Root()->SubItemsCount(), 1);
    ASSERT_EQ(g1->SubItemsCount(), 1);
    EXPECT_EQ(g1->SubItems().Items(0), other);
    ASSERT_EQ(other->SubItems().Count(), 1);
    EXPECT_EQ(other->SubItems().Items(0)->Caption(), QStringLiteral("G2"));
    EXPECT_EQ(other->SubItems().Items(0)->SubItems().Count(), 0);
}

TEST(CustomTaskLists, NodesOfAListThatKeepsItsItemsAreNotFreed)
{
    auto list = std::make_unique<TCustomTaskList>();
    TCustomTaskListGroupItem *group = AddGroup(list->Root(), QStringLiteral("G"));
    TCustomTaskListTaskItem *ref = AddRef(group, TestGUID(1));
    // With this off, the list's destructor lets go of the nodes instead of freeing them, and
    // clears their pointer to the list so that it does not dangle.
    list->SetDestroyItemsOnClear(false);
    list.reset();
    // The caller still owns the nodes; an orphan frees its own sub-items.
    EXPECT_EQ(ref->TaskGUID(), TestGUID(1));
    EXPECT_EQ(group->SubItemsCount(), 1);
    EXPECT_EQ(group->CustomTaskList(), nullptr);
    EXPECT_EQ(ref->Parent(), group);
    // This frees ref as well, so deleting ref separately would free it twice.
    delete group;
}
