/*
 * Checks that grouping, sorting and column settings survive being written to and read from binary
 * streams and XML, including older stream versions and damaged data. Binary records start with a
 * version or format number that decides which fields follow. What a record does not carry is
 * treated differently by each type, being kept, reset or converted, and the tests pin that down.
 * The helpers build expected bytes with the same integer writer and check that a reader consumes
 * its record exactly, since these records sit one after another in larger streams.
 */
#include "dbsettings/GroupingSortingSettings.h"
#include "dbsettings/OutlineVTVColumns.h"
#include "dbsettings/VTVColumns.h"
#include "foundation/Exceptions.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "foundation/XmlLayer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

template <typename TWrite>
QByteArray Bytes(TWrite aWrite)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    aWrite(b);
    return b.data();
}

QByteArray I32(qint32 v)
{
    return Bytes([v](QIODevice &s) { WriteInt32(s, v); });
}

// The final check catches a reader that stops early, which would leave the next record in a larger
// stream misaligned.
template <typename TRead>
void ReadAll(const QByteArray &aBytes, TRead aRead)
{
    QBuffer b;
    b.setData(aBytes);
    b.open(QIODevice::ReadOnly);
    aRead(b);
    EXPECT_TRUE(b.atEnd());
}

using TAttrs = std::vector<std::pair<QString, QString>>;

std::vector<qint32> Positions(const TVTVColumns &aColumns)
{
    std::vector<qint32> result;
    for (const TVTVColumn &c : aColumns)
        result.push_back(c.Position);
    return result;
}

} // namespace

TEST(GroupingSettings, StreamRoundTripAndOlderVersions)
{
    TGroupingSettings g;
    g.GroupBy2.GroupBy = 7;
    g.GroupBy2.SortAscending = false;
    g.GroupBy4.Expanded = false;
    g.GroupShowName = false;
    g.GroupOnlyByDays = true;
    const QByteArray bytes = Bytes([&](QIODevice &s) { g.SaveToStream(s); });
    // The version takes 4 bytes, the four levels take 6 each (a number and two flags), and the
    // three general flags take one each.
    ASSERT_EQ(bytes.size(), 4 + 24 + 3);
    EXPECT_EQ(bytes.left(4), I32(6));
    TGroupingSettings back;
    ReadAll(bytes, [&](QIODevice &s) { back.LoadFromStream(s); });
    EXPECT_EQ(back.GroupBy2.GroupBy, 7);
    EXPECT_FALSE(back.GroupBy2.SortAscending);
    EXPECT_FALSE(back.GroupBy4.Expanded);
    EXPECT_FALSE(back.GroupShowName);
    EXPECT_TRUE(back.GroupOnlyByDays);

    // Version 4 carries only the levels: the three flags keep what the object held.
    QByteArray v4 = I32(4) + bytes.mid(4, 24);
    TGroupingSettings held;
    held.GroupShowNumberOfItems = false;
    held.GroupShowName = false;
    held.GroupOnlyByDays = true;
    ReadAll(v4, [&](QIODevice &s) { held.LoadFromStream(s); });
    EXPECT_EQ(held.GroupBy2.GroupBy, 7);
    EXPECT_FALSE(held.GroupShowNumberOfItems);
    EXPECT_FALSE(held.GroupShowName);
    EXPECT_TRUE(held.GroupOnlyByDays);

    // Version 5 adds the counter and name flags.
    TGroupingSettings v5;
    v5.GroupOnlyByDays = true;
    // The 26 bytes are the levels plus two flags. The days flag is missing, so it keeps the true
    // set just above, while the name flag is read as false.
    ReadAll(I32(5) + bytes.mid(4, 26), [&](QIODevice &s) { v5.LoadFromStream(s); });
    EXPECT_TRUE(v5.GroupShowNumberOfItems);
    EXPECT_FALSE(v5.GroupShowName);
    EXPECT_TRUE(v5.GroupOnlyByDays);
}

TEST(GroupingSettings, XMLWritesOnlyWhatDiffersFromCleared)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("View"));
    // A cleared object still writes its element, only empty, so a reader can tell default grouping
    // from an element that is not there.
    TGroupingSettings().SaveToXML(root);
    const TXMLNode cleared = root.Child(QStringLiteral("Group"));
    ASSERT_FALSE(cleared.IsNull());
    EXPECT_EQ(cleared.ChildCount(), 0);
    EXPECT_TRUE(cleared.Attributes().empty());

    TXMLNode parent = root.AddChild(QStringLiteral("Other"));
    TGroupingSettings g;
    g.GroupBy1.GroupBy = 3;
    g.GroupBy3.GroupBy = 5;
    g.GroupBy3.SortAscending = false;
    g.GroupBy3.Expanded = false;
    g.GroupShowNumberOfItems = false;
    g.GroupOnlyByDays = true;
    g.SaveToXML(parent);
    const TXMLNode element = parent.Child(QStringLiteral("Group"));
    EXPECT_EQ(element.Attributes(), (TAttrs{{"ShowCounter", "false"}, {"GroupOnlyByDays", "true"}}));
    // Only the field that differs is written: ascending and expanded are still at their defaults
    // here. The second level differs in nothing and gets no element at all.
    EXPECT_EQ(element.Child(QStringLiteral("Grp1")).Attributes(), (TAttrs{{"GroupBy", "3"}}));
    EXPECT_TRUE(element.Child(QStringLiteral("Grp2")).IsNull());
    EXPECT_EQ(element.Child(QStringLiteral("Grp3")).Attributes(),
              (TAttrs{{"GroupBy", "5"}, {"Asc", "false"}, {"Exp", "false"}}));

    TGroupingSettings back;
    back.GroupBy2.GroupBy = 9; // cleared by the reader
    back.LoadFromXML(parent);
    EXPECT_EQ(back.GroupBy1.GroupBy, 3);
    EXPECT_EQ(back.GroupBy2.GroupBy, 1);
    EXPECT_EQ(back.GroupBy3.GroupBy, 5);
    EXPECT_FALSE(back.GroupBy3.SortAscending);
    EXPECT_FALSE(back.GroupBy3.Expanded);
    EXPECT_FALSE(back.GroupShowNumberOfItems);
    EXPECT_TRUE(back.GroupShowName);
    EXPECT_TRUE(back.GroupOnlyByDays);

    // There is no such child, so the reader gets a null node. It still clears the object first:
    // the 3 read before goes back to 1.
    back.LoadFromXML(root.Child(QStringLiteral("Missing")));
    EXPECT_EQ(back.GroupBy1.GroupBy, 1);
    EXPECT_TRUE(back.GroupShowNumberOfItems);

    // Numbers are accepted for Booleans; a word that is neither fails.
    TXMLDocument in;
    // 0 reads as false and any other number, such as -1, as true.
    in.LoadFromString(QStringLiteral(R"(<v><Group ShowGroupName="0"><Grp2 GroupBy="4" Asc="-1"/></Group></v>)"));
    back.LoadFromXML(in.DocumentElement());
    EXPECT_FALSE(back.GroupShowName);
    EXPECT_EQ(back.GroupBy2.GroupBy, 4);
    EXPECT_TRUE(back.GroupBy2.SortAscending);
    // A group code that is no number throws instead of falling back to the default.
    in.LoadFromString(QStringLiteral(R"(<v><Group><Grp1 GroupBy="x"/></Group></v>)"));
    EXPECT_THROW(back.LoadFromXML(in.DocumentElement()), EConvertError);
}

TEST(SortingSettings, StreamVersionsAndTheOldManualOrder)
{
    TSortingSettings s;
    s.SortBy1 = -3;
    s.SortBy2 = 13;
    s.ManualSorting = true;
    const QByteArray bytes = Bytes([&](QIODevice &d) { s.SaveToStream(d); });
    // The record is the version, four sort codes of 4 bytes each and one byte for manual sorting,
    // 21 bytes in all. Fields left alone are written as 1.
    EXPECT_EQ(bytes, I32(5) + I32(-3) + I32(13) + I32(1) + I32(1) + QByteArray(1, '\x01'));
    TSortingSettings back;
    ReadAll(bytes, [&](QIODevice &d) { back.LoadFromStream(d); });
    EXPECT_EQ(back.SortBy1, -3);
    EXPECT_EQ(back.SortBy2, 13);
    EXPECT_TRUE(back.ManualSorting);

    // Code 25 in the first position once meant manual order. It is turned into sort code 1 with
    // the manual flag set, while -25 is left as it is. In version 5 the code is still replaced by
    // 1, but the flag comes from the byte that follows, here 0.
    const struct {
        QByteArray Bytes;
        qint32 SortBy1;
        bool Manual;
    } cases[] = {
        {I32(4) + I32(25) + I32(2) + I32(1) + I32(1), 1, true},                          // old manual order
        {I32(4) + I32(-25) + I32(2) + I32(1) + I32(1), -25, false},                      // only the exact code
        {I32(5) + I32(25) + I32(2) + I32(1) + I32(1) + QByteArray(1, '\0'), 1, false},   // the byte overrides
    };
    for (const auto &c : cases) {
        TSortingSettings r;
        ReadAll(c.Bytes, [&](QIODevice &d) { r.LoadFromStream(d); });
        EXPECT_EQ(r.SortBy1, c.SortBy1);
        EXPECT_EQ(r.ManualSorting, c.Manual);
        EXPECT_EQ(r.SortBy2, 2);
    }
}

TEST(SortingSettings, XMLAndContainsSortType)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("View"));
    TSortingSettings().SaveToXML(root);
    // Unlike grouping, sorting writes every attribute even when nothing differs from the defaults.
    EXPECT_EQ(root.Child(QStringLiteral("Sort")).Attributes(),
              (TAttrs{{"Srt1", "1"}, {"Srt2", "1"}, {"Srt3", "1"}, {"Srt4", "1"}, {"Manual", "false"}}));

    TXMLDocument in;
    in.LoadFromString(QStringLiteral(R"(<v><Sort Srt2="-3" Manual="true"/></v>)"));
    TSortingSettings s;
    // Set to a value other than the default to show that an attribute missing from the XML resets
    // the field to 1 and does not keep the old 8.
    s.SortBy1 = 8;
    s.LoadFromXML(in.DocumentElement());
    EXPECT_EQ(s.SortBy1, 1);
    EXPECT_EQ(s.SortBy2, -3);
    EXPECT_TRUE(s.ManualSorting);
    // The stored code is compared without its sign, so -3 counts as sort type 3. The argument is
    // taken as given, and asking for -3 finds nothing.
    EXPECT_TRUE(s.ContainsSortType(3));
    EXPECT_FALSE(s.ContainsSortType(-3));
    EXPECT_FALSE(s.ContainsSortType(2));
    // The smallest 32-bit integer has no positive counterpart, so taking its absolute value would
    // overflow. It must simply not match.
    s.SortBy4 = std::numeric_limits<qint32>::min();
    EXPECT_FALSE(s.ContainsSortType(std::numeric_limits<qint32>::min()));
}

TEST(SettingsStreams, NewerRecordsAreRefusedWithTheNewerVersionText)
{
    // Each body has the full length of the current record, 27 and 17 bytes after the version, so
    // nothing but the version number can make the reader fail.
    const struct {
        const char *Name;
        QByteArray Bytes;
        std::function<void(QIODevice &)> Read;
        const char *Detail;
    } cases[] = {
        {"grouping", I32(7) + QByteArray(27, '\0'), [](QIODevice &d) { TGroupingSettings().LoadFromStream(d); },
         "Grouping stream version mismatch"},
        {"sorting", I32(6) + QByteArray(17, '\0'), [](QIODevice &d) { TSortingSettings().LoadFromStream(d); },
         "Sorting settings stream  version mismatch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QBuffer b;
        b.setData(c.Bytes);
        b.open(QIODevice::ReadOnly);
        try {
            c.Read(b);
            FAIL();
        } catch (const ExNewerVersionOfFile &e) {
            EXPECT_TRUE(e.Message().startsWith(FormatNewerVersionMessage()));
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Detail)));
        }
    }
    // A cut-off record is a read error.
    QBuffer cut;
    // The version is a known one but 10 of the needed 27 bytes follow, so this must end as a read
    // error and not as a version error.
    cut.setData(I32(6) + QByteArray(10, '\0'));
    cut.open(QIODevice::ReadOnly);
    EXPECT_THROW(TGroupingSettings().LoadFromStream(cut), EReadError);
}

TEST(VTVColumns, KeptInPositionOrderAndRoundTrip)
{
    TVTVColumns columns;
    // The values are ID, position and width. IDs 12 and 13 share position 2 and must stay in the
    // order they were given, so the sort has to be stable.
    columns.SetColumns({{10, 5, 100}, {11, 0, 50}, {12, 2, 70}, {13, 2, 80}});
    EXPECT_EQ(Positions(columns), (std::vector<qint32>{0, 2, 2, 5}));
    EXPECT_EQ(columns.VTVColumn(1).ID, 12);
    EXPECT_EQ(columns.VTVColumn(2).ID, 13);

    const QByteArray bytes = Bytes([&](QIODevice &d) { columns.SaveToStream(d); });
    // One format byte, a count of 4 bytes, then 12 bytes for each of the four columns. They are
    // written in position order, so ID 11 comes first.
    EXPECT_EQ(bytes.size(), 1 + 4 + 4 * 12);
    EXPECT_EQ(bytes.left(5), QByteArray::fromHex("01" "04000000"));
    EXPECT_EQ(bytes.mid(5, 12), I32(11) + I32(0) + I32(50));
    TVTVColumns back;
    // The column already there must be gone after loading: the stream replaces the set and does
    // not add to it.
    back.SetColumns({{99, 1, 1}});
    ReadAll(bytes, [&](QIODevice &d) { back.LoadFromStream(d); });
    EXPECT_EQ(back.Values(), columns.Values()); // equal positions keep their order

    TVTVColumns copy;
    copy.AssignColumns(columns);
    EXPECT_EQ(copy.Values(), columns.Values());

    // This is a copy, so changing its position does nothing until it is set back. Setting it sorts
    // again: position 9 is now the highest, and ID 11 moves from index 0 to index 3.
    TVTVColumn moved = columns.VTVColumn(0);
    moved.Position = 9;
    columns.SetVTVColumn(0, moved);
    EXPECT_EQ(columns.VTVColumn(3).ID, 11);

    // Extreme positions are ordered without overflow.
    columns.SetColumns({{1, std::numeric_limits<qint32>::max(), 1}, {2, std::numeric_limits<qint32>::min(), 1}});
    EXPECT_EQ(columns.VTVColumn(0).ID, 2);
}

TEST(VTVColumns, DamagedStreamsLeaveTheColumnsAlone)
{
    TVTVColumns columns;
    columns.SetColumns({{1, 1, 1}});
    // The second row announces 2147483647 columns with no data behind them, and the third
    // announces two, which need 24 bytes, but has 8. Both must fail as read errors.
    const struct {
        QByteArray Bytes;
        bool FormatByte; // a first byte other than 1
    } cases[] = {
        {QByteArray::fromHex("02" "00000000"), true},
        {QByteArray::fromHex("01" "ffffff7f"), false},                 // count far beyond the data
        {QByteArray::fromHex("01" "02000000") + I32(1) + I32(2), false}, // cut off
    };
    for (const auto &c : cases) {
        QBuffer b;
        b.setData(c.Bytes);
        b.open(QIODevice::ReadOnly);
        if (c.FormatByte) {
            try {
                columns.LoadFromStream(b);
                FAIL();
            } catch (const ExInvalidFileFormat &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Columns stream format error."));
            }
        } else {
            EXPECT_THROW(columns.LoadFromStream(b), EReadError);
        }
        // The column set before is still there after each failure, so a load must not touch the
        // object until the whole stream has been read.
        EXPECT_EQ(columns.Count(), 1);
    }
}

TEST(VTVColumns, XML)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("View"));
    TVTVColumns columns;
    // Given out of order on purpose: the XML lists position 1, ID 4, first. A width of -1 is
    // written and read like any other number.
    columns.SetColumns({{7, 3, 120}, {4, 1, -1}});
    columns.SaveToXML(root);
    const TXMLNode element = root.Child(QStringLiteral("Columns"));
    ASSERT_EQ(element.ChildCount(), 2);
    EXPECT_EQ(element.FirstChild().NodeName(), QStringLiteral("Column"));
    EXPECT_EQ(element.FirstChild().Attributes(), (TAttrs{{"ID", "4"}, {"Pos", "1"}, {"Width", "-1"}}));

    TVTVColumns back;
    back.LoadFromXML(root);
    EXPECT_EQ(back.Values(), columns.Values());
    back.LoadFromXML(root.Child(QStringLiteral("Nothing")));
    EXPECT_EQ(back.Count(), 2); // a missing element changes nothing

    TXMLDocument in;
    // Child elements are taken whatever their name is, and missing attributes become 0. The second
    // element therefore gets position 0 and sorts ahead of the first.
    in.LoadFromString(QStringLiteral(R"(<v><Columns><Any ID="5" Pos="2" Width="30"/><Col ID="6"/></Columns></v>)"));
    back.LoadFromXML(in.DocumentElement());
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.VTVColumn(0), (TVTVColumn{6, 0, 0}));
    EXPECT_EQ(back.VTVColumn(1), (TVTVColumn{5, 2, 30}));
}

TEST(OutlineColumnsDeprecated, WritesAnEmptyBlockAndSkipsOldSets)
{
    TOutlineViewsColumns_Deprecated outline;
    // The empty block is the format byte 1 and a count of zero, so it is always five bytes.
    EXPECT_EQ(Bytes([&](QIODevice &d) { outline.SaveToStream(d); }), QByteArray::fromHex("0100000000"));

    TVTVColumns set;
    set.SetColumns({{1, 0, 10}, {2, 1, 20}});
    const QByteArray setBytes = Bytes([&](QIODevice &d) { set.SaveToStream(d); });
    // Two old sets: each has a name, stored as its length and characters, followed by a complete
    // column stream. The second name is empty, so its length of 0 is followed directly by the
    // columns.
    const QByteArray old = QByteArray::fromHex("01") + I32(2) + I32(3) + "Set" + setBytes + I32(0) + setBytes;
    QBuffer b;
    // The extra bytes reveal a reader that goes too far: the position must stop exactly where the
    // old block ends.
    b.setData(old + "tail");
    b.open(QIODevice::ReadOnly);
    outline.LoadFromStream(b);
    EXPECT_EQ(b.pos(), old.size());

    // The first input has a wrong format byte, the second a count far larger than the data can
    // hold.
    for (const QByteArray &bad : {QByteArray::fromHex("0200000000"), QByteArray::fromHex("01ffffff7f")}) {
        QBuffer d;
        d.setData(bad);
        d.open(QIODevice::ReadOnly);
        try {
            outline.LoadFromStream(d);
            // Records the failure without leaving the test, so the second damaged input is still
            // tried.
            ADD_FAILURE();
        } catch (const Exception &e) {
            // Damage, not a fault of the program.
            EXPECT_FALSE(e.Message().startsWith(QStringLiteral("Internal error"))) << qPrintable(e.Message());
        }
    }
}
