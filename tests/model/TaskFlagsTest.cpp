/*
 * Checks an ordered flag list whose position 0 holds the built-in "(none)" entry, together with
 * the icon blocks it keeps in a parallel block stream. A test builds the list either alone, with a
 * null database, or through a fake database that owns the list and receives its callbacks. Order
 * rests on integer keys, normally 100 apart, and a change of order has to carry the icon block
 * along with its flag. Binary and XML round trips compare what one list writes with what another
 * reads, damaged and mismatched input included. The fake's counters, stamps and captions show
 * which callbacks a call made.
 */
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/XmlLayer.h"
#include "model/TaskFlags.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The few database services a flag list uses, with a record of what was asked.
class TFakeDatabase : public IAttributeDatabaseServices
{
public:
    // The list calls back while it is built, so the counters come first.
    TFakeDatabase() { Flags = std::make_unique<TTaskFlagList>(this); }
    ~TFakeDatabase() override
    {
        // Raised first and never lowered, so a deletion notice that arrives during teardown is not
        // recorded.
        ++Bulk;
        Flags.reset();
    }

    void UpdatePlaceModificationStamp(TTaskPlace *, bool) override {}
    // Increments before use: the first stamp handed out is 101, and Stamp equals the newest one. A
    // test can therefore compare a flag's stamp with Stamp to see that this flag was the last one
    // touched.
    void UpdateFlagModificationStamp(TTaskFlag *aFlag, bool) override { aFlag->SetModificationStamp(++Stamp); }
    void NotifyPlaceDeleted(TTaskPlace *) override {}
    void NotifyFlagDeleted(TTaskFlag *aFlag) override
    {
        // Only single deletions are recorded; between IncProcessDeletion and DecProcessDeletion
        // the notice is dropped.
        if (Bulk == 0)
            Deleted << aFlag->Caption();
    }
    void PlaceLoadedFromStream(TTaskPlace *) override {}
    void FlagLoadedFromStream(TTaskFlag *) override { ++Loaded; }
    void IncProcessDeletion() override { ++Bulk; }
    void DecProcessDeletion() override { --Bulk; }
    // Returns null while the list is being built or destroyed: the assignment follows the finished
    // construction, and reset clears the pointer before it deletes.
    TTaskFlagList *AttributeFlagsList() override { return Flags.get(); }

    qint64 Stamp = 100;
    // A depth rather than a switch, so nested bulk deletions stay bulk until the outermost one
    // ends.
    int Bulk = 0;
    int Loaded = 0;
    QStringList Deleted;
    std::unique_ptr<TTaskFlagList> Flags;
};

QByteArray SaveList(const TTaskFlagList &aList)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    aList.SaveToStream(b);
    return b.data();
}

// Takes the bytes by value because QBuffer needs a modifiable array that outlives it. Exceptions
// from the load pass through to the caller, which the damaged-stream checks rely on.
void LoadList(TTaskFlagList &aList, QByteArray aBytes)
{
    QBuffer b(&aBytes);
    b.open(QIODevice::ReadOnly);
    aList.LoadFromStream(b);
}

// Position 0 is included, so expected lists start with "(none)".
QStringList Captions(const TTaskFlagList &aList)
{
    QStringList s;
    for (int i = 0; i < aList.Count(); ++i)
        s << aList.GetTaskFlag(i)->Caption();
    return s;
}

// Block i belongs to the flag at position i, so this result can be compared side by side with
// Captions.
QList<QByteArray> Icons(const TTaskFlagList &aList)
{
    QList<QByteArray> icons;
    for (int i = 0; i < aList.IconsBlockStream().BlocksCount(); ++i)
        icons << aList.IconsBlockStream().GetBlock(i);
    return icons;
}

} // namespace

TEST(TaskFlagList, NewListHoldsOnlyNone)
{
    TTaskFlagList list(nullptr);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTaskFlag(0)->ID(), -1);
    EXPECT_EQ(list.GetTaskFlag(0)->Caption(), QStringLiteral("(none)"));
    EXPECT_EQ(list.GetTaskFlag(0)->Index(), -10);
    // One empty block, not an empty stream: "(none)" takes a block too, which keeps block numbers
    // equal to positions.
    EXPECT_EQ(Icons(list), QList<QByteArray>{QByteArray()});
    // With no real flag the answer is -10, which differs from -1, the ID of "(none)".
    EXPECT_EQ(list.IDofFirstFlag(), -10);
    EXPECT_EQ(list.OneClickFlagIDIfAssigned(), -1);
    EXPECT_EQ(list.OneClickFlagIDIfNotAssigned(), -1);
    EXPECT_EQ(list.NextID(), 1);
    // "(none)" has a caption, but its ID turns into empty text, just as the unknown ID 5 does
    // below.
    EXPECT_EQ(list.FlagIDToStr(-1), QString());

    TTaskFlag *red = list.AddNewItem(QStringLiteral(" Red "));
    EXPECT_EQ(red->ID(), 1);
    // The last key plus 100: -10 + 100 = 90, and the next flag gets 190. The blanks around the
    // caption are trimmed.
    EXPECT_EQ(red->Index(), 90);
    EXPECT_EQ(red->Caption(), QStringLiteral("Red"));
    EXPECT_EQ(list.AddNewItem(QStringLiteral("Blue"))->Index(), 190);
    EXPECT_EQ(list.IDofFirstFlag(), 1);
    EXPECT_EQ(list.IconsBlockStream().BlocksCount(), 3);
    EXPECT_EQ(list.FlagIDToStr(2), QStringLiteral("Blue"));
    EXPECT_EQ(list.FlagIDToStr(5), QString());
    EXPECT_EQ(list.FindByGUID(red->GUID()), red);

    list.SetOneClickFlagIDIfAssigned(2);
    // Clearing keeps "(none)" with its block, resets the one-click ID to -1 and starts the IDs
    // again at 1.
    list.Clear();
    EXPECT_EQ(Captions(list), QStringList{QStringLiteral("(none)")});
    EXPECT_EQ(list.IconsBlockStream().BlocksCount(), 1);
    EXPECT_EQ(list.OneClickFlagIDIfAssigned(), -1);
    EXPECT_EQ(list.AddNewItem(QStringLiteral("Green"))->ID(), 1);
}

TEST(TaskFlagList, StreamCarriesFlagsAndIcons)
{
    TFakeDatabase db;
    TTaskFlagList &src = *db.Flags;
    TTaskFlag *red = src.AddNewItem(QStringLiteral("Red"));
    TTaskFlag *blue = src.AddNewItem(QStringLiteral("Blue"));
    // Icons of different lengths, 3 and 5 bytes, so a mix-up of block bounds would show after
    // loading.
    red->SetIcon(QByteArray("RED"));
    blue->SetIcon(QByteArray("BLUE!"));
    blue->SetShortCut(0x2042);
    blue->SetDoNotShowInFlagSelector(true);
    src.SetOneClickFlagIDIfNotAssigned(1);
    src.SetOneClickFlagIDIfAssigned(2);

    const QByteArray bytes = SaveList(src);
    // NextID, the one-click IDs, then the count of real flags.
    EXPECT_EQ(bytes.left(16).toHex(), QByteArray("03000000" "01000000" "02000000" "02000000"));
    // The icon image comes last: its length, then three blocks ("(none)" included).
    const QByteArray image = src.IconsBlockStream().Data();
    EXPECT_EQ(Icons(src).size(), 3);
    // The extra 4 bytes are the length that precedes the image.
    QByteArray tail = bytes.right(image.size() + 4);
    QBuffer tailStream(&tail);
    tailStream.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadInt32(tailStream), image.size());
    EXPECT_EQ(tailStream.readAll(), image);

    TTaskFlagList dst(nullptr);
    // Loading replaces the contents, so this flag must be gone afterwards.
    dst.AddNewItem(QStringLiteral("old"));
    LoadList(dst, bytes);
    EXPECT_EQ(Captions(dst), (QStringList{QStringLiteral("(none)"), QStringLiteral("Red"), QStringLiteral("Blue")}));
    EXPECT_EQ(Icons(dst), (QList<QByteArray>{QByteArray(), "RED", "BLUE!"}));
    EXPECT_EQ(dst.NextID(), 3);
    EXPECT_EQ(dst.OneClickFlagIDIfAssigned(), 2);
    EXPECT_EQ(dst.GetTaskFlag(2)->GUID(), blue->GUID());
    EXPECT_EQ(dst.GetTaskFlag(2)->ShortCut(), 0x2042);
    EXPECT_EQ(dst.GetTaskFlag(2)->Index(), 190);
    // The stamp comes from the stream; dst has no database that could hand one out.
    EXPECT_EQ(dst.GetTaskFlag(2)->ModificationStamp(), blue->ModificationStamp());
    EXPECT_TRUE(dst.GetTaskFlag(2)->DoNotShowInFlagSelector());

    // The database hook runs for every flag read.
    TFakeDatabase db2;
    LoadList(*db2.Flags, bytes);
    EXPECT_EQ(db2.Loaded, 2);
    EXPECT_TRUE(db2.Deleted.isEmpty());

    // A damaged stream is refused and leaves the list as it was, with no deletion records.
    for (int n : {3, 20, 60, static_cast<int>(bytes.size()) - 1})
    {
        // The cuts fall inside the first number (3), just past the 16-byte header (20), further in
        // (60) and one byte before the end. The list already holds three entries from the good
        // load, so a partial replacement would be noticed.
        EXPECT_THROW(LoadList(*db2.Flags, bytes.left(n)), EReadError) << n;
        EXPECT_EQ(db2.Flags->Count(), 3);
        EXPECT_TRUE(db2.Deleted.isEmpty());
    }
}

TEST(TaskFlagList, StreamWithTooFewOrTooManyIconBlocks)
{
    TTaskFlagList src(nullptr);
    src.AddNewItem(QStringLiteral("a"));
    src.AddNewItem(QStringLiteral("b"));
    for (int blocks : {0, 1, 5})
    {
        SCOPED_TRACE(blocks);
        TBlockStream icons;
        for (int i = 0; i < blocks; ++i)
            icons.AddBlock(QByteArray(1, char('0' + i)));
        QByteArray bytes = SaveList(src);
        // Cuts off the icon image and its 4-byte length, leaving the flag records intact; the code
        // below appends a length and image with a different number of blocks.
        bytes.chop(src.IconsBlockStream().Size() + 4);
        QBuffer b(&bytes);
        b.open(QIODevice::Append);
        WriteInt32(b, static_cast<qint32>(icons.Size()));
        icons.SaveToStream(b);
        b.close();

        TTaskFlagList dst(nullptr);
        LoadList(dst, bytes);
        // The block count is brought to the number of flags, "(none)", a and b: missing blocks are
        // added and surplus ones dropped.
        ASSERT_EQ(dst.IconsBlockStream().BlocksCount(), 3);
        // Flag a sits at position 1 and needs block "1". With 0 blocks there is none, with 1 block
        // only "(none)" has one, so both give an empty icon; with 5 it gets "1".
        EXPECT_EQ(dst.FlagIcon(dst.GetTaskFlag(1)), blocks > 1 ? QByteArray("1") : QByteArray());
    }
}

TEST(TaskFlagList, IconsFollowTheirFlags)
{
    TFakeDatabase db;
    TTaskFlagList &list = *db.Flags;
    TTaskFlag *a = list.AddNewItem(QStringLiteral("a"));
    TTaskFlag *b = list.AddNewItem(QStringLiteral("b"));
    TTaskFlag *c = list.AddNewItem(QStringLiteral("c"));
    a->SetIcon("A");
    b->SetIcon("B");
    c->SetIcon("C");
    EXPECT_EQ(b->Position(), 2);

    // c before a: position 1, key between (none) and a.
    list.MoveItem(c, a);
    EXPECT_EQ(Captions(list), (QStringList{QStringLiteral("(none)"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(Icons(list), (QList<QByteArray>{QByteArray(), "C", "A", "B"}));
    // Halfway between the neighbours: (-10 + 90) / 2 = 40. Only the moved flag needs a new key.
    EXPECT_EQ(c->Index(), 40);
    EXPECT_EQ(c->ModificationStamp(), db.Stamp);
    // A null target means the end of the list; the key becomes b's 190 + 100 = 290.
    list.MoveItem(c, nullptr);
    EXPECT_EQ(Captions(list).last(), QStringLiteral("c"));
    EXPECT_EQ(c->Index(), 290);
    EXPECT_EQ(list.FlagIcon(c), QByteArray("C"));

    // Belongs to no list, so MoveItem cannot find its position and throws. The try block is used
    // because the message text is checked as well.
    TTaskFlag stranger(nullptr);
    try
    {
        list.MoveItem(&stranger, nullptr);
        FAIL();
    }
    catch (const TZUVInternalError &e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Internal error: cannot find position in TTaskFlagList.MoveItem"));
    }

    list.RemoveFlag(a->ID());
    EXPECT_EQ(Icons(list), (QList<QByteArray>{QByteArray(), "B", "C"}));
    EXPECT_EQ(list.RemoveFlag(77), nullptr);
    // Only the removal of a is recorded: neither the two moves nor the unknown ID 77 counts as a
    // deletion.
    EXPECT_EQ(db.Deleted, QStringList{QStringLiteral("a")});
}

TEST(TaskFlagList, KeysAndSorting)
{
    TFakeDatabase db;
    TTaskFlagList &list = *db.Flags;
    TTaskFlag *a = list.AddNewItem(QStringLiteral("a"));
    TTaskFlag *b = list.AddNewItem(QStringLiteral("b"));
    TTaskFlag *c = list.AddNewItem(QStringLiteral("c"));
    a->SetIcon("A");
    c->SetIcon("C");
    // No gap between b (190) and c (191): c and what follows are renumbered.
    list.RenumberFlagIndexes(false, 3, 191);
    // Asking for a key can change other keys: it returns 291 and pushes c to 391, so both stay
    // above b's 190.
    EXPECT_EQ(list.IndexForNewFlagAt(3), 291);
    EXPECT_EQ(c->Index(), 391);

    TTaskFlag *copy = list.AddNewItem(QStringLiteral("d"));
    // Copies the key and the icon too, so two flags now share key 391 until the renumbering below.
    copy->AssignAllData(*c);
    EXPECT_EQ(copy->Index(), 391);
    EXPECT_EQ(list.FlagIcon(copy), QByteArray("C"));

    // Gives a, b, c and d the keys 500, 600, 700 and 800; the next call lowers only the last two.
    list.RenumberFlagIndexes(false, 1, 500);
    list.RenumberFlagIndexes(false, 3, 100); // c, d: 100, 200 (before a: 500, b: 600)
    list.SortByIndex();
    EXPECT_EQ(Captions(list), (QStringList{QStringLiteral("(none)"), QStringLiteral("c"), QStringLiteral("c"),
                                           QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(Icons(list), (QList<QByteArray>{QByteArray(), "C", "C", "A", QByteArray()}));

    // b goes before the first entry whose key is not below its own.
    b->Assign(*a);
    EXPECT_EQ(list.FlagIcon(b), QByteArray("A"));
    list.RenumberFlagIndexes(false, 4, 150);
    // The flag at position 4 now has key 150. Keys -10 and 100 are below it and 200 is not, so it
    // lands at position 2 with its icon.
    list.MoveFlagToIndexPosition(list.GetTaskFlag(4));
    EXPECT_EQ(list.GetTaskFlag(2)->Caption(), QStringLiteral("a"));
    EXPECT_EQ(list.FlagIcon(list.GetTaskFlag(2)), QByteArray("A"));
}

TEST(TaskFlagList, KeysAtTheTopOfTheRangeMakeRoom)
{
    TFakeDatabase db;
    TTaskFlagList &list = *db.Flags;
    TTaskFlag *a = list.AddNewItem(QStringLiteral("a"));
    TTaskFlag *b = list.AddNewItem(QStringLiteral("b"));
    // This is 50 below the largest signed 32-bit value, so adding the usual step of 100 would
    // overflow. The next add and the move to the end must both make room first.
    b->SetIndex(2147483597); // as a device may send it
    TTaskFlag *c = list.AddNewItem(QStringLiteral("c"));
    list.MoveItem(a, nullptr); // to the end, after the largest key
    list.SortByIndex();
    EXPECT_EQ(Captions(list), (QStringList{QStringLiteral("(none)"), QStringLiteral("b"), QStringLiteral("c"),
                                           QStringLiteral("a")}));
    EXPECT_EQ(list.GetTaskFlag(0)->Index(), -10); // the built-in entry keeps its key
    // A key that wrapped around would be negative and break this chain of comparisons.
    EXPECT_LT(0, b->Index());
    EXPECT_LT(b->Index(), c->Index());
    EXPECT_LT(c->Index(), a->Index());
}

TEST(TaskFlag, PositionNeedsADatabase)
{
    TTaskFlag flag(nullptr);
    try
    {
        (void)flag.Position();
        FAIL();
    }
    catch (const TZUVInternalError &e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Internal error: database not assigned in TTaskFlag.GetIndex"));
    }
    flag.SetIcon("ignored"); // nothing without database

    TTaskFlag src(nullptr);
    src.SetCaption(QStringLiteral("src"));
    TFakeDatabase db;
    TTaskFlag *target = db.Flags->AddNewItem(QStringLiteral("t"));
    target->SetIcon("old");
    // The source has no database and hence no icon, so assigning it clears the target's old icon
    // instead of keeping it.
    target->Assign(src);
    EXPECT_EQ(target->Caption(), QStringLiteral("src"));
    EXPECT_EQ(db.Flags->FlagIcon(target), QByteArray());
}

TEST(TaskFlagList, IconTexts)
{
    TFakeDatabase db;
    TTaskFlag *f = db.Flags->AddNewItem(QStringLiteral("f"));
    EXPECT_EQ(db.Flags->FlagIconToHexStr(f), QString());
    EXPECT_EQ(db.Flags->FlagIconToBase64(f), QString());
    f->SetIcon(QByteArray::fromHex("0aff"));
    EXPECT_EQ(db.Flags->FlagIconToHexStr(f), QStringLiteral("0aff"));
    // The bytes 0a ff split into the 6-bit groups 2, 47 and 60, which are C, v and 8; one = pads
    // the missing third byte.
    EXPECT_EQ(db.Flags->FlagIconToBase64(f), QStringLiteral("Cv8="));
}

TEST(TaskFlagList, ClearIsABulkDeletion)
{
    TFakeDatabase db;
    db.Flags->AddNewItem(QStringLiteral("a"));
    db.Flags->Clear();
    EXPECT_TRUE(db.Deleted.isEmpty());
    // Back at 0, so the bulk calls were balanced; a leftover count would make the fake ignore
    // later single deletions.
    EXPECT_EQ(db.Bulk, 0);
}

TEST(TaskFlagList, XMLForm)
{
    TFakeDatabase db;
    TTaskFlagList &src = *db.Flags;
    TTaskFlag *red = src.AddNewItem(QStringLiteral("Red"));
    TTaskFlag *plain = src.AddNewItem(QStringLiteral("Plain"));
    red->SetIcon("icon");
    red->SetShortCut(0x4052);
    red->SetDoNotShowInFlagSelector(true);

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("Flags"));
    src.SaveToXML(root);
    const std::vector<TXMLNode> nodes = root.Children();
    ASSERT_EQ(nodes.size(), 2u); // "(none)" is not written
    // The shortcut is written in decimal: 0x4052 = 16384 + 82 = 16466. A true flag is written as
    // -1.
    EXPECT_EQ(nodes[0].AttributeOr(QStringLiteral("Shortcut")), QStringLiteral("16466"));
    EXPECT_EQ(nodes[0].AttributeOr(QStringLiteral("DoNotShowInFlagSelector")), QStringLiteral("-1"));
    EXPECT_EQ(nodes[0].Text(), QStringLiteral("aWNvbg=="));
    // Only the caption is left: an unset shortcut and a false selector flag are omitted.
    EXPECT_EQ(nodes[1].Attributes().size(), 1u);
    EXPECT_EQ(nodes[1].Text(), QString());

    TXMLDocument exported;
    TXMLNode exportRoot = exported.CreateDocument(QStringLiteral("Flags"));
    const QList<TTaskFlag *> only{plain};
    // The second argument limits the output to the flags in that list.
    src.SaveToXML(exportRoot, &only);
    ASSERT_EQ(exportRoot.ChildCount(), 1);
    EXPECT_EQ(exportRoot.FirstChild().AttributeOr(QStringLiteral("Caption")), QStringLiteral("Plain"));

    // A list without database keeps the icons it reads.
    TTaskFlagList dst(nullptr);
    dst.LoadFromXML(root, false);
    ASSERT_EQ(dst.Count(), 3);
    // The name search ignores case: "red" finds "Red".
    TTaskFlag *r = dst.FindFlagByName(QStringLiteral("red"));
    EXPECT_EQ(dst.FlagIcon(r), QByteArray("icon"));
    EXPECT_EQ(r->ShortCut(), 0x4052);
    EXPECT_TRUE(r->DoNotShowInFlagSelector());
}

TEST(TaskFlagList, XMLReadKeepsIconsWhenTheTextGivesNone)
{
    TFakeDatabase db;
    TTaskFlag *red = db.Flags->AddNewItem(QStringLiteral("Red"));
    red->SetIcon("old");
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral("<Flags><Flag Caption=\"Red\" Shortcut=\"7\" DoNotShowInFlagSelector=\"true\"/>"
                                      "<Flag Caption=\"Bad\">!!!</Flag><Flag Caption=\"New\"> bmV3 </Flag></Flags>"));

    // With true, a flag whose caption already exists is left alone, so Red keeps shortcut 0. Bad
    // and New are added, giving four entries with "(none)".
    db.Flags->LoadFromXML(doc.DocumentElement(), true);
    EXPECT_EQ(red->ShortCut(), 0);
    ASSERT_EQ(db.Flags->Count(), 4);
    // Text that is not valid Base64 still creates the flag, but with an empty icon. Blanks around
    // valid text, as in New, do no harm.
    EXPECT_EQ(db.Flags->FlagIcon(db.Flags->FindFlagByName(QStringLiteral("Bad"))), QByteArray());
    EXPECT_EQ(db.Flags->FlagIcon(db.Flags->FindFlagByName(QStringLiteral("New"))), QByteArray("new"));

    // With false, existing flags are matched by caption and updated, so the count stays at 4.
    // Red's element has no text, and its old icon survives.
    db.Flags->LoadFromXML(doc.DocumentElement(), false);
    EXPECT_EQ(db.Flags->Count(), 4);
    EXPECT_EQ(red->ShortCut(), 7);
    EXPECT_TRUE(red->DoNotShowInFlagSelector());
    EXPECT_EQ(db.Flags->FlagIcon(red), QByteArray("old"));
}
