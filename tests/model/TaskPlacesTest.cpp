/*
 * Checks contexts and the list that holds them through their binary records, their XML form,
 * copying, opening hours and the links by which one context includes others. The helpers fill a
 * place with values unlike the defaults and move it through memory buffers, so a test can tell a
 * field that was read from one left alone. Binary records depend on a version number, and writer
 * and reader must be given the same one. The binary form links contexts by ID, the XML form by
 * caption, and after either read the reverse links behind IncludedBy must match. Raw pointers from
 * AddNewItem are good only while the list still holds the place.
 */
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/XmlLayer.h"
#include "model/TaskPlaces.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray SavePlace(const TTaskPlace &aPlace, int aVersion)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    aPlace.SaveToStream(b, aVersion);
    return b.data();
}

// The bytes come by value because QBuffer needs a modifiable array that lives as long as the
// buffer. The atEnd check proves that the reader takes exactly what the writer wrote; in a list, a
// byte too few or too many would shift every following record.
void LoadPlace(TTaskPlace &aPlace, QByteArray aBytes, int aVersion)
{
    QBuffer b(&aBytes);
    b.open(QIODevice::ReadOnly);
    aPlace.LoadFromStream(b, aVersion);
    EXPECT_TRUE(b.atEnd()) << "version " << aVersion;
}

// Each value set here has to differ from the default of a new place. Otherwise the version table
// could not show that an older record leaves the field untouched.
void FillPlace(TTaskPlace &p)
{
    p.SetID(7);
    p.SetCaption(QStringLiteral("Office"));
    p.IncludedIDs() = {2, 3};
    p.OpenCloseSchedule().SetAll(false);
    p.OpenCloseSchedule().SetCellOpen(1, 100, true);
    p.SetNotes(QStringLiteral("second floor"));
    p.SetDoNotShowInFilter(true);
    p.SetDoNotShowInSelector(true);
    p.SetReductionOutlookCategory(QStringLiteral("Work"));
    // The stamp needs more than 32 bits, so a cut to 32 bits on the way would be noticed.
    p.SetModificationStamp(0x123456789LL);
    p.SetShortCut(0x4041);
    p.SetDefaultTimeRequired(0.25);
    p.SetDefaultEffort(30);
    p.SetLatitude(50.45);
    p.SetLongitude(30.52);
    p.SetRadius(150);
    p.SetNotifyWhenArrive(true);
    p.SetNotifyWhenLeave(true);
    p.SetLocationName(QStringLiteral("kept in memory only"));
}

QByteArray SaveList(const TTaskPlacesList &aList, int aVersion)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    aList.SaveToStream(b, aVersion);
    return b.data();
}

// There is no check for leftover bytes here, and read errors pass through to the caller, which the
// damaged-stream checks need.
void LoadList(TTaskPlacesList &aList, QByteArray aBytes, int aVersion)
{
    QBuffer b(&aBytes);
    b.open(QIODevice::ReadOnly);
    aList.LoadFromStream(b, aVersion);
}

// A Sunday-only schedule (day 0).
void OpenOnlyOnSundays(TTaskPlace &p)
{
    // Closing everything has to come first; after SetCellOpen it would shut the one open cell
    // again.
    p.OpenCloseSchedule().SetAll(false);
    p.OpenCloseSchedule().SetCellOpen(0, 120, true);
}

} // namespace

TEST(TaskPlace, NewContextDefaults)
{
    TTaskPlace p(nullptr);
    // The -1 and -1000 defaults lie outside the real ranges and so mark "not set". Zero could not
    // do that for effort or for a coordinate, where it is a real value.
    EXPECT_EQ(p.DefaultEffort(), -1);
    EXPECT_EQ(p.Latitude(), -1000);
    EXPECT_EQ(p.Longitude(), -1000);
    EXPECT_EQ(p.Radius(), -1);
    EXPECT_EQ(p.ModificationStamp(), 1);
    EXPECT_EQ(p.DefaultTimeRequired(), 0);
    EXPECT_FALSE(p.NotifyWhenArrive());
    EXPECT_TRUE(p.OpenCloseSchedule().IsOpened(zuvtest::FixedNow(), true));
}

// Which fields a record of each data-file version carries.
TEST(TaskPlace, RecordFieldsByVersion)
{
    TTaskPlace src(nullptr);
    FillPlace(src);
    struct Case
    {
        int version;
        bool notes, marks, category, identity, defaults, location, notify;
    };
    // Each row adds the field groups present at that version. The neighbours 1 and 2, 5 and 6, 43
    // and 44 fix the exact version at which notes, category and notify flags begin; for the other
    // groups the table leaves the starting version open between two rows.
    const Case cases[] = {
        {1, false, false, false, false, false, false, false}, {2, true, false, false, false, false, false, false},
        {5, true, true, false, false, false, false, false},   {6, true, true, true, false, false, false, false},
        {8, true, true, true, true, false, false, false},     {14, true, true, true, true, true, false, false},
        {20, true, true, true, true, true, true, false},      {43, true, true, true, true, true, true, false},
        {44, true, true, true, true, true, true, true},       {50, true, true, true, true, true, true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.version);
        // A fresh target for each version keeps values of the previous round from hiding a field
        // that was not read.
        TTaskPlace dst(nullptr);
        LoadPlace(dst, SavePlace(src, c.version), c.version);
        EXPECT_EQ(dst.ID(), 7);
        EXPECT_EQ(dst.Caption(), QStringLiteral("Office"));
        EXPECT_EQ(dst.IncludedIDs(), (QList<qint32>{2, 3}));
        // The schedule has no column of its own. The source is closed except for one cell, so a
        // target still at its default does not compare equal.
        EXPECT_EQ(dst.OpenCloseSchedule().IsEqual(src.OpenCloseSchedule()), c.version >= 5);
        EXPECT_EQ(dst.Notes().isEmpty(), !c.notes);
        EXPECT_EQ(dst.DoNotShowInFilter(), c.marks);
        EXPECT_EQ(dst.DoNotShowInSelector(), c.marks);
        EXPECT_EQ(dst.ReductionOutlookCategory().isEmpty(), !c.category);
        // Comparing the result of == with the flag checks both directions: the value must arrive
        // when the version carries it and must not when it does not.
        EXPECT_EQ(dst.ModificationStamp() == 0x123456789LL, c.identity);
        // A new place has a GUID of its own, so equality can only come from the record.
        EXPECT_EQ(dst.GUID() == src.GUID(), c.identity);
        EXPECT_EQ(dst.ShortCut() == 0x4041, c.defaults);
        EXPECT_EQ(dst.DefaultTimeRequired() == 0.25, c.defaults);
        EXPECT_EQ(dst.DefaultEffort() == 30, c.defaults);
        // The exact comparison of doubles holds only if the stream keeps them unrounded.
        EXPECT_EQ(dst.Latitude() == 50.45, c.location);
        EXPECT_EQ(dst.Longitude() == 30.52, c.location);
        EXPECT_EQ(dst.Radius() == 150, c.location);
        EXPECT_EQ(dst.NotifyWhenArrive(), c.notify);
        EXPECT_EQ(dst.NotifyWhenLeave(), c.notify);
        // The location name is set in the source but belongs to no record version in the table.
        EXPECT_TRUE(dst.LocationName().isEmpty());
    }
}

TEST(TaskPlace, RecordBytes)
{
    TTaskPlace p(nullptr);
    FillPlace(p);
    const QByteArray v43 = SavePlace(p, 43);
    const QByteArray v44 = SavePlace(p, 44);
    // The notify flags are the last two bytes from version 44 on.
    EXPECT_EQ(v44.size(), v43.size() + 2);
    EXPECT_EQ(v44.right(2), QByteArray::fromHex("0101"));
    // Apart from the two added bytes, version 44 must leave the layout of version 43 as it is.
    EXPECT_EQ(v44.left(v43.size()), v43);
    // ID, caption and included IDs open every record.
    EXPECT_EQ(v44.left(4 + 4 + 6 + 4 + 8).toHex(), QByteArray("07000000" "06000000" "4f6666696365" "02000000"
                                                              "0200000003000000"));
    // Version 5 brings the two marks, 2 reserved bytes and two reserved Int32 words.
    TTaskPlace q(nullptr);
    q.SetCaption(QStringLiteral("a"));
    // Only one of the two marks is set, so the bytes 00 01 also prove their order: filter first,
    // selector second.
    q.SetDoNotShowInSelector(true);
    EXPECT_EQ(SavePlace(q, 5).right(1 + 1 + 2 + 8).toHex(), QByteArray("0001" "0000" "0000000000000000"));

    // Every cut-off record is refused with a read error.
    for (int n = 0; n < v44.size(); ++n)
    {
        TTaskPlace dst(nullptr);
        QByteArray part = v44.left(n);
        QBuffer b(&part);
        b.open(QIODevice::ReadOnly);
        // The lengths run from 0 to one byte short of the full record, so even a missing last
        // notify flag must raise the error.
        EXPECT_THROW(dst.LoadFromStream(b, 44), EReadError) << n;
    }
}

TEST(TaskPlacesList, StreamKeepsIDsAndCleansIncludedIDs)
{
    TTaskPlacesList src(nullptr);
    TTaskPlace *a = src.AddNewItem(QStringLiteral("A"));
    TTaskPlace *b = src.AddNewItem(QStringLiteral("B"));
    TTaskPlace *c = src.AddNewItem(QStringLiteral("C"));
    // B had ID 2, and removed IDs are not given out again: D gets 4. The list now holds the IDs 1,
    // 3 and 4.
    src.RemovePlace(b->ID());
    TTaskPlace *d = src.AddNewItem(QStringLiteral("D"));
    // Duplicates keep their last occurrence; an ID without context goes after the read.
    c->IncludedIDs() = {4, 1, 4};
    // ID 2 is the removed B, so only 3 may survive the read.
    a->IncludedIDs() = {2, 3};

    TTaskPlacesList dst(nullptr);
    // This place must be gone after loading, since a read replaces the content and does not add to
    // it.
    dst.AddNewItem(QStringLiteral("old"));
    LoadList(dst, SaveList(src, 50), 50);
    ASSERT_EQ(dst.Count(), 3);
    EXPECT_EQ(dst.NextID(), 5);
    // GetTaskPlace takes an index, not an ID: index 2 is D, whose ID is 4.
    EXPECT_EQ(dst.GetTaskPlace(2)->ID(), d->ID());
    EXPECT_EQ(dst.FindByID(3)->IncludedIDs(), (QList<qint32>{1, 4}));
    EXPECT_EQ(dst.FindByID(1)->IncludedIDs(), (QList<qint32>{3}));
    EXPECT_EQ(dst.FindByID(4)->IncludedBy(), QStringLiteral("C"));
    EXPECT_EQ(dst.FindByID(1)->IncludedBy(), QStringLiteral("C"));
    EXPECT_EQ(dst.FindByID(3)->IncludedBy(), QStringLiteral("A"));
    EXPECT_EQ(dst.FindPlaceByGUID(c->GUID()), dst.FindByID(3));

    // A damaged stream leaves the list as it was.
    QByteArray cut = SaveList(src, 50);
    // Three missing bytes hit the last record, after the earlier ones were readable. The count of
    // 3 below therefore also rules out a half-filled or emptied list.
    cut.chop(3);
    EXPECT_THROW(LoadList(dst, cut, 50), EReadError);
    EXPECT_EQ(dst.Count(), 3);
    QByteArray huge = SaveList(src, 50);
    huge[4] = char(0x7f); // count 0x7f000003
    huge[7] = char(0x7f);
    EXPECT_THROW(LoadList(dst, huge, 50), EReadError);
    EXPECT_EQ(dst.Count(), 3);
}

TEST(TaskPlacesList, InsertPlaceRefusesAnIDInUse)
{
    TTaskPlacesList list(nullptr);
    list.AddNewItem(QStringLiteral("Home"));
    auto other = std::make_unique<TTaskPlace>(nullptr);
    other->SetID(1);
    other->SetCaption(QStringLiteral("Garage"));
    try
    {
        // std::move by itself moves nothing. InsertPlace may take the pointer over only after its
        // ID check has passed, or the caller would lose the place when it throws.
        list.InsertPlace(std::move(other));
        FAIL();
    }
    catch (const TZUVInternalError &e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not insert place: \"Garage\". Place Home with same ID=1 already exists."));
    }
    EXPECT_EQ(list.Count(), 1);
    ASSERT_TRUE(other); // still the caller's
    other->SetID(9);
    EXPECT_EQ(list.InsertPlace(std::move(other))->ID(), 9);
    // Inserting a place with ID 9 does not advance NextID, which stays at 2, one past Home.
    EXPECT_EQ(list.NextID(), 2);
    // A null place is not an error; the call returns null.
    EXPECT_EQ(list.InsertPlace(nullptr), nullptr);
}

TEST(TaskPlacesList, RemovePlaceFromIncludedHonoursLaterChanges)
{
    TTaskPlacesList list(nullptr);
    TTaskPlace *a = list.AddNewItem(QStringLiteral("a"));
    TTaskPlace *b = list.AddNewItem(QStringLiteral("b"));
    TTaskPlace *c = list.AddNewItem(QStringLiteral("c"));
    a->IncludedIDs() = {3, 3};
    b->IncludedIDs() = {3};
    a->SetModificationStamp(10);
    b->SetModificationStamp(11);
    c->SetModificationStamp(0x100000000LL);
    // The second argument is a limit on the stamp of the including place. With stamp 10, a is
    // within it and loses both copies of 3; b was changed later, at 11, and keeps its link. The
    // stamp of c, whose ID is being removed, plays no part.
    list.RemovePlaceFromIncluded(3, 10);
    EXPECT_TRUE(a->IncludedIDs().isEmpty());
    EXPECT_EQ(b->IncludedIDs(), QList<qint32>{3});
}

TEST(TaskPlacesList, PlacesIDListToStr)
{
    TTaskPlacesList list(nullptr);
    const qint32 work = list.AddNewItem(QStringLiteral("Work"))->ID();
    TTaskPlace *home = list.AddNewItem(QStringLiteral("home"));
    const qint32 errands = list.AddNewItem(QStringLiteral("Errands"))->ID();
    home->SetReductionOutlookCategory(QStringLiteral("Private"));

    QList<qint32> ids{work, home->ID(), 99, errands};
    // Captions come out sorted without regard to case, with a blank after the given separator. The
    // ID list is an in-out argument: the unknown 99 is dropped from it, while the order of the
    // rest stays as it was.
    EXPECT_EQ(list.PlacesIDListToStr(ids, QStringLiteral(","), QString(), false), QStringLiteral("Errands, home, Work"));
    EXPECT_EQ(ids, (QList<qint32>{work, home->ID(), errands}));
    // With true the Outlook category replaces the caption, and contexts without one are left out,
    // so only home remains.
    EXPECT_EQ(list.PlacesIDListToStr(ids, QStringLiteral(","), QStringLiteral("@"), true), QStringLiteral("@Private"));

    QList<qint32> one{work};
    EXPECT_EQ(list.PlacesIDListToStr(one, QStringLiteral(","), QStringLiteral("@"), false), QStringLiteral("@Work"));
    QList<qint32> unknown{42};
    EXPECT_EQ(list.PlacesIDListToStr(unknown, QStringLiteral(","), QString(), false), QString());
    // Dropping unknown IDs can leave the caller with an empty list.
    EXPECT_TRUE(unknown.isEmpty());
    QList<qint32> none;
    EXPECT_EQ(list.PlacesIDListToStr(none, QStringLiteral(","), QString(), false), QString());
}

TEST(TaskPlace, IsOpenInDateRange)
{
    TTaskPlace p(nullptr);
    OpenOnlyOnSundays(p);
    const TDateTime monday = EncodeDate(2024, 3, 11);
    const TDateTime sunday = EncodeDate(2024, 3, 17);
    EXPECT_TRUE(p.IsOpen(sunday + 10.0 / 24, true));
    EXPECT_FALSE(p.IsOpen(monday + 10.0 / 24, false));
    // The range runs to March 20 and so takes in Sunday the 17th, the one open day.
    EXPECT_TRUE(p.IsOpenInDateRange(monday, monday + 9));
    // The last day belongs to the range.
    EXPECT_TRUE(p.IsOpenInDateRange(monday, sunday));
    // Five days after Monday is Saturday, one day short of the opening.
    EXPECT_FALSE(p.IsOpenInDateRange(monday, monday + 5));
    // A range whose end lies before its start matches nothing, even though it starts on the open
    // day.
    EXPECT_FALSE(p.IsOpenInDateRange(sunday, monday));
}

TEST(TaskPlace, AssignCopiesTheUserVisiblePart)
{
    TTaskPlace src(nullptr);
    FillPlace(src);
    TTaskPlace dst(nullptr);
    dst.Assign(src);
    EXPECT_EQ(dst.Caption(), QStringLiteral("Office"));
    EXPECT_EQ(dst.IncludedIDs(), (QList<qint32>{2, 3}));
    EXPECT_TRUE(dst.OpenCloseSchedule().IsEqual(src.OpenCloseSchedule()));
    EXPECT_EQ(dst.ReductionOutlookCategory(), QStringLiteral("Work"));
    EXPECT_TRUE(dst.DoNotShowInSelector());
    // Location, hot key and GUID are not part of Assign, so the target keeps its own.
    EXPECT_EQ(dst.Latitude(), -1000);
    EXPECT_EQ(dst.ShortCut(), 0);
    EXPECT_NE(dst.GUID(), src.GUID());
    // AssignAllData also takes over the GUID, ID and hot key. The default effort is not carried
    // along: the source has 30 and the target stays at -1.
    dst.AssignAllData(src);
    EXPECT_EQ(dst.GUID(), src.GUID());
    EXPECT_EQ(dst.ID(), 7);
    EXPECT_EQ(dst.ShortCut(), 0x4041);
    EXPECT_EQ(dst.DefaultEffort(), -1);
}

TEST(TaskPlacesList, XMLForm)
{
    TTaskPlacesList src(nullptr);
    TTaskPlace *home = src.AddNewItem(QStringLiteral("Home"));
    TTaskPlace *office = src.AddNewItem(QStringLiteral("Office"));
    FillPlace(*office);
    // FillPlace has overwritten the ID with 7 and the links with 2 and 3, so both must be set
    // again. Of the new links, 1 is Home and 77 names no context.
    office->SetID(2);
    office->IncludedIDs() = {1, 77};

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("PlacesList"));
    src.SaveToXML(root);
    const std::vector<TXMLNode> nodes = root.Children();
    ASSERT_EQ(nodes.size(), 2u);
    // No location, marks or hot key for a plain context.
    EXPECT_EQ(nodes[0].Attributes().size(), 1u);
    EXPECT_EQ(nodes[0].AttributeOr(QStringLiteral("Caption")), QStringLiteral("Home"));
    EXPECT_EQ(nodes[1].AttributeOr(QStringLiteral("Latitude")), QStringLiteral("50.45"));
    EXPECT_EQ(nodes[1].AttributeOr(QStringLiteral("Radius")), QStringLiteral("150"));
    // A true flag is written as -1.
    EXPECT_EQ(nodes[1].AttributeOr(QStringLiteral("DoNotShowInToDoFilter")), QStringLiteral("-1"));
    // The hot key is written in decimal: 0x4041 is 16449.
    EXPECT_EQ(nodes[1].AttributeOr(QStringLiteral("Hotkey")), QStringLiteral("16449"));
    EXPECT_EQ(nodes[1].Child(QStringLiteral("Note")).Text(), QStringLiteral("second floor"));
    // Only included IDs that name a context are written.
    ASSERT_EQ(nodes[1].ChildrenNamed(QStringLiteral("Includes")).size(), 1u);
    EXPECT_EQ(nodes[1].Child(QStringLiteral("Includes")).AttributeOr(QStringLiteral("Place")), QStringLiteral("Home"));

    TXMLDocument exported;
    TXMLNode exportRoot = exported.CreateDocument(QStringLiteral("PlacesList"));
    const QList<TTaskPlace *> only{home};
    // The optional list limits the export to the places it names.
    src.SaveToXML(exportRoot, &only);
    EXPECT_EQ(exportRoot.ChildCount(), 1);

    // Location attributes are read from version 1.2 on.
    for (const QString &version : {QStringLiteral("1.1"), QString(), QStringLiteral("1.2"), QStringLiteral("1.3")})
    {
        SCOPED_TRACE(version.toStdString());
        // This is a comparison of text: an empty version sorts before "1.2" and counts as an old
        // one. The XML is the same in each round, so the version alone decides whether the
        // location is read.
        const bool located = version >= QStringLiteral("1.2");
        TTaskPlacesList dst(nullptr);
        dst.LoadFromXML(root, version, false);
        ASSERT_EQ(dst.Count(), 2);
        // The name is found regardless of case.
        TTaskPlace *o = dst.FindPlaceByName(QStringLiteral("office"));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Latitude(), located ? 50.45 : -1000);
        EXPECT_EQ(o->Radius(), located ? 150 : -1);
        EXPECT_EQ(o->NotifyWhenLeave(), located);
        EXPECT_EQ(o->Notes(), QStringLiteral("second floor"));
        EXPECT_TRUE(o->DoNotShowInFilter());
        EXPECT_EQ(o->ShortCut(), 0x4041);
        EXPECT_TRUE(o->OpenCloseSchedule().IsEqual(office->OpenCloseSchedule()));
        // The link was stored as a caption, so it must resolve to the ID that Home has in this
        // list.
        EXPECT_EQ(o->IncludedIDs(), QList<qint32>{dst.FindPlaceByName(QStringLiteral("Home"))->ID()});
        EXPECT_EQ(dst.FindPlaceByName(QStringLiteral("Home"))->IncludedBy(), QStringLiteral("Office"));
    }
}

TEST(TaskPlacesList, XMLReadWithIgnoreIfExists)
{
    TXMLDocument doc;
    // The input varies what SaveToXML writes: a flag as "true", a lower-case "includes", an empty
    // Place, and a caption with blanks around it. Phone is also named by Office before its own
    // element appears.
    doc.LoadFromString(QStringLiteral("<PlacesList>"
                                      "<TaskPlace Caption=\"Office\" DoNotShowInToDoFilter=\"true\">"
                                      "<includes Place=\"Phone\"/><Includes Place=\"\"/></TaskPlace>"
                                      "<TaskPlace Caption=\"Phone\" Hotkey=\"65\"/>"
                                      "<TaskPlace Caption=\" home \" Hotkey=\"66\"/>"
                                      "</PlacesList>"));
    TTaskPlacesList list(nullptr);
    TTaskPlace *home = list.AddNewItem(QStringLiteral("Home"));
    list.LoadFromXML(doc.DocumentElement(), QStringLiteral("1.2"), true);
    // Home, Office and Phone: " home " is matched to the existing Home after trimming and ignoring
    // case, so it adds no fourth place.
    ASSERT_EQ(list.Count(), 3);
    // The existing context is left alone; one created for an "Includes" still reads its own element.
    EXPECT_EQ(home->ShortCut(), 0);
    TTaskPlace *phone = list.FindPlaceByName(QStringLiteral("Phone"));
    EXPECT_EQ(phone->ShortCut(), 65);
    EXPECT_EQ(phone->IncludedBy(), QStringLiteral("Office"));
    EXPECT_TRUE(list.FindPlaceByName(QStringLiteral("Office"))->DoNotShowInFilter());

    // Without the ignore flag the same input updates existing contexts, so Home now takes its hot
    // key. Reading it twice must neither add places nor double the link to Phone.
    list.LoadFromXML(doc.DocumentElement(), QStringLiteral("1.2"), false);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(home->ShortCut(), 66);
    EXPECT_EQ(list.FindPlaceByName(QStringLiteral("Office"))->IncludedIDs(), QList<qint32>{phone->ID()});
}
