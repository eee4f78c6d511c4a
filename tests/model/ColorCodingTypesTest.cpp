/*
 * Pins down the byte layout, the XML form and the merge rules of the colour coding record, and the
 * two stored forms of the icon record. Many tests start from FullRecord, push it through Save and
 * Load or an XML node, and compare the result with SameRecord. The stream reader lays what it
 * reads over the record it is given, while the XML reader starts from an unset one, so the start
 * values of a test matter. Merging goes two ways: CopyColorCodingData lets the source win,
 * FillUnsetColorCodingData lets the target win.
 */
#include "model/ColorCodingTypes.h"
#include "foundation/Exceptions.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "foundation/XmlLayer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Gives each field a value that counts as set, so a lost field shows up in a comparison. Zero in
// Italic or Strikethrough is such a value, because an unset style byte is stored as ff. Options 3
// and row thickness 3 differ from their initial 0 and 1.
recColorCodingData FullRecord()
{
    recColorCodingData r;
    r.Font = QStringLiteral("Arial");
    r.Size = 12;
    r.Bold = 1;
    r.Italic = 0;
    r.Underline = 1;
    r.Strikethrough = 0;
    r.FontColor = 0x0000FF;
    r.HighlightColor = 0x00FFFF;
    r.ChildrenIheritColorCoding = 1;
    r.UnderlineColor = 0x112233;
    r.SideBarColor = -5;
    r.BackgroundColor1_1 = 1;
    r.BackgroundColor1_2 = 2;
    r.BackgroundColor2_1 = 3;
    r.BackgroundColor2_2 = 4;
    r.UnderlineEntireRowColor = 0x445566;
    r.UnderlineEntireRowthickness = 3;
    r.Options_NotUsed = 3;
    r.UnderlineDotted = 1;
    r.BackgroundGradientToCenter = 0;
    r.IndentRowLineAndBackground = 1;
    return r;
}

// Returns the raw bytes of one record in the layout of aVersion, which the tests measure, patch or
// cut before reading them back.
QByteArray Save(const recColorCodingData &aRec, int aVersion)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    SaveToStreamCodingStructure(aRec, b, aVersion);
    return b.data();
}

// aStart is what the record holds before reading, and fields the stored version does not carry
// come out with its values. The buffer must end exactly where the record does, since a reader that
// stopped early would misplace whatever follows in a longer stream.
recColorCodingData Load(const QByteArray &aBytes, const recColorCodingData &aStart = recColorCodingData())
{
    QBuffer b;
    b.setData(aBytes);
    b.open(QIODevice::ReadOnly);
    recColorCodingData r = aStart;
    LoadFromStreamCodingStructure(r, b);
    EXPECT_TRUE(b.atEnd());
    return r;
}

// IsColorCodingDataDifferent ignores the options, so they are compared separately; without that a
// lost options value would pass as equal.
bool SameRecord(const recColorCodingData &a, const recColorCodingData &b)
{
    return !IsColorCodingDataDifferent(a, b) && a.Options_NotUsed == b.Options_NotUsed;
}

} // namespace

// With an empty font the offsets are: version 0, font length 1, size 5, four style bytes 9, font
// and highlight colours 13, inherit 21, underline and side bar colours 22, four gradient colours
// 30, row line colour 46, its thickness 50, options 51, and the three bytes of versions 4 and 5
// from 55.
TEST(ColorCodingData, InitialisedRecordTakes58BytesAtVersion5)
{
    recColorCodingData r;
    r.Size = 7; // dirty it first: Init must reset everything
    r.ChildrenIheritColorCoding = 1;
    InitColorCodingData(r);
    const QByteArray bytes = Save(r, 5);
    ASSERT_EQ(bytes.size(), 58);
    // Version 5, font length 0, then the unset size 0x7fffffff, stored low byte first.
    EXPECT_EQ(bytes.left(9), QByteArray::fromHex("05" "00000000" "ffffff7f"));
    EXPECT_EQ(bytes.mid(9, 4), QByteArray::fromHex("ffffffff")); // four unset style bytes
    EXPECT_EQ(bytes.at(21), '\0');                                  // inherit 0
    EXPECT_EQ(bytes.mid(50, 1), QByteArray::fromHex("01"));         // row line thickness
    EXPECT_EQ(bytes.mid(51, 4), QByteArray::fromHex("00000000"));   // options
    // The dotted, gradient-to-center and indent bytes, all unset.
    EXPECT_EQ(bytes.right(3), QByteArray::fromHex("ffffff"));
}

TEST(ColorCodingData, EachVersionCarriesItsGroupsAndOlderOnesLeaveTheRestAsTheyWere)
{
    const recColorCodingData full = FullRecord();
    // Each version appends a group. With "Arial" version 1 takes 27 bytes; two colours add 8 for
    // 35; five colours, a thickness byte and the options add 25 for 60; then one byte makes 61 and
    // two more 63.
    const struct { int Version; int Size; } cases[] = {{1, 27}, {2, 35}, {3, 60}, {4, 61}, {5, 63}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Version);
        const QByteArray bytes = Save(full, c.Version);
        EXPECT_EQ(bytes.size(), c.Size);
        const recColorCodingData read = Load(bytes);
        // Starts unset, as Load does by default, and receives just the fields the version carries.
        // At version 2, for example, the row thickness stays 1 and does not become the 3 of the
        // full record.
        recColorCodingData expected;
        expected.Font = full.Font;
        expected.Size = full.Size;
        expected.Bold = full.Bold;
        expected.Italic = full.Italic;
        expected.Underline = full.Underline;
        expected.Strikethrough = full.Strikethrough;
        expected.FontColor = full.FontColor;
        expected.HighlightColor = full.HighlightColor;
        expected.ChildrenIheritColorCoding = full.ChildrenIheritColorCoding;
        if (c.Version >= 2) {
            expected.UnderlineColor = full.UnderlineColor;
            expected.SideBarColor = full.SideBarColor;
        }
        if (c.Version >= 3) {
            expected.BackgroundColor1_1 = 1;
            expected.BackgroundColor1_2 = 2;
            expected.BackgroundColor2_1 = 3;
            expected.BackgroundColor2_2 = 4;
            expected.UnderlineEntireRowColor = full.UnderlineEntireRowColor;
            expected.UnderlineEntireRowthickness = 3;
            expected.Options_NotUsed = 3;
        }
        if (c.Version >= 4)
            expected.UnderlineDotted = 1;
        if (c.Version >= 5) {
            expected.BackgroundGradientToCenter = 0;
            expected.IndentRowLineAndBackground = 1;
        }
        EXPECT_TRUE(SameRecord(read, expected));
    }
    // The reader does not reset: a version-2 record read over a set record keeps its gradient.
    const recColorCodingData over = Load(Save(recColorCodingData(), 2), full);
    // Version 2 ends before the gradient and the indent flag, so both keep the values of the start
    // record. The size belongs to version 1 already, and its stored unset value replaces the 12.
    EXPECT_EQ(over.BackgroundColor2_2, 4);
    EXPECT_EQ(over.IndentRowLineAndBackground, 1);
    EXPECT_EQ(over.Size, ccUnsetInt);
}

TEST(ColorCodingData, OptionsKeepOnlyTheLowByte)
{
    QByteArray bytes = Save(FullRecord(), 5);
    bytes[56] = '\x02'; // options, behind the five bytes of "Arial"
    bytes[57] = '\x7f'; // upper bytes of the options Int32
    // The four option bytes now read 02 7f 00 00, that is 0x7f02, of which 2 is kept.
    EXPECT_EQ(Load(bytes).Options_NotUsed, 2);
}

TEST(ColorCodingData, NewerOrCutOffRecordsAreRefused)
{
    QByteArray newer = Save(FullRecord(), 5);
    newer[0] = '\x06';
    QBuffer b;
    b.setData(newer);
    b.open(QIODevice::ReadOnly);
    recColorCodingData r;
    // A mark that shows whether the reader changed the record before it raised.
    r.Size = 99;
    try {
        LoadFromStreamCodingStructure(r, b);
        FAIL() << "newer version accepted";
    } catch (const ExNewerVersionOfFile &e) {
        EXPECT_TRUE(e.Message().startsWith(FormatNewerVersionMessage()));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("new color coding version")));
    }
    EXPECT_EQ(r.Size, 99);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_THROW(SaveToStreamCodingStructure(FullRecord(), out, 6), TZUVInternalError);
    // The version is checked before anything is written, so a refused save leaves no partial
    // record in the stream.
    EXPECT_EQ(out.size(), 0);

    const QByteArray full = Save(FullRecord(), 5);
    // The cuts fall before the version byte, right after it, inside the font length, inside the
    // five font bytes, inside the underline colour at 27 to 30, and before the final byte.
    for (int cut : {0, 1, 3, 8, 30, 62}) {
        QBuffer part;
        part.setData(full.left(cut));
        part.open(QIODevice::ReadOnly);
        recColorCodingData p;
        EXPECT_THROW(LoadFromStreamCodingStructure(p, part), EReadError) << cut;
    }
}

// The length prefix counts encoded bytes, not characters: ü and ß take two bytes each in UTF-8, so
// five letters give 7, against 5 in the ANSI encoding.
TEST(ColorCodingData, FontFollowsTheStreamEncoding)
{
    recColorCodingData r;
    r.Font = QStringLiteral("Grüße");
    QByteArray utf8 = Save(r, 5);
    EXPECT_EQ(utf8.mid(1, 4), QByteArray::fromHex("07000000"));
    // Save and Load must run under the same setting, because the record itself holds no mark of
    // its encoding.
    TStreamEncodingScope ansi(sseAnsi);
    const QByteArray bytes = Save(r, 5);
    EXPECT_EQ(bytes.mid(1, 4), QByteArray::fromHex("05000000"));
    EXPECT_EQ(Load(bytes).Font, QStringLiteral("Grüße"));
}

TEST(ColorCodingData, XMLWritesOnlySetFieldsAndRoundTrips)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("r"));
    TXMLNode empty = root.AddChild(QStringLiteral("Fmt"));
    SaveToXMLCodingStructure(recColorCodingData(), empty);
    using A = std::vector<std::pair<QString, QString>>;
    // Inherit and options have no unset state, so they are written even when 0. The initial row
    // thickness of 1 is left out along with its unset colour.
    EXPECT_EQ(empty.Attributes(), (A{{"inherit", "0"}, {"options", "0"}}));

    TXMLNode full = root.AddChild(QStringLiteral("Fmt"));
    SaveToXMLCodingStructure(FullRecord(), full);
    // One attribute for each field of the record, from Font to IndentLnBg.
    EXPECT_EQ(full.Attributes().size(), 21u);
    EXPECT_EQ(full.Attributes().front().first, QStringLiteral("Font"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("SideBarColor")), QStringLiteral("-5"));
    EXPECT_EQ(full.AttributeOr(QStringLiteral("underlRowThick")), QStringLiteral("3"));
    EXPECT_EQ(full.Attributes().back().first, QStringLiteral("IndentLnBg"));

    recColorCodingData back;
    back.Size = 1;
    LoadFromXMLCodingStructure(back, full);
    EXPECT_TRUE(SameRecord(back, FullRecord()));
    // A null node carries no attributes, so what remains is the unset record: old values are
    // cleared, not kept as the stream reader keeps them.
    LoadFromXMLCodingStructure(back, TXMLNode());
    EXPECT_TRUE(SameRecord(back, recColorCodingData()));
}

TEST(ColorCodingData, XMLReadingConvertsNumbersStrictly)
{
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral(R"(<r><a bold="257" options="258" inherit="-1"/><b size="12" bold="x" italic="1"/></r>)"));
    recColorCodingData r;
    LoadFromXMLCodingStructure(r, doc.DocumentElement().Child(QStringLiteral("a")));
    // 257 is 0x101 and 258 is 0x102; the low byte alone is kept, giving 1 and 2. The -1 comes back
    // with its sign.
    EXPECT_EQ(r.Bold, 1);
    EXPECT_EQ(r.Options_NotUsed, 2);
    EXPECT_EQ(r.ChildrenIheritColorCoding, -1);
    EXPECT_EQ(r.Italic, ccUnsetByte);

    // Text that is no number raises instead of counting as unset, and a caller that catches the
    // error is left with a partly read record.
    EXPECT_THROW(LoadFromXMLCodingStructure(r, doc.DocumentElement().Child(QStringLiteral("b"))), EConvertError);
    EXPECT_EQ(r.Size, 12);             // read before the bad attribute
    EXPECT_EQ(r.Italic, ccUnsetByte);  // after it: not reached
}

// With false as the last argument, unset source fields leave the target alone. Inherit and options
// are copied even when 0, so the target's 1 and 3 become 0 here.
TEST(ColorCodingData, LayingOverTakesOnlySetFields)
{
    recColorCodingData target = FullRecord();
    recColorCodingData source;
    source.ChildrenIheritColorCoding = 0;
    source.Options_NotUsed = 0;
    CopyColorCodingData(source, target, false);
    recColorCodingData expected = FullRecord();
    expected.ChildrenIheritColorCoding = 0;
    expected.Options_NotUsed = 0;
    EXPECT_TRUE(SameRecord(target, expected));

    source.Bold = 0;
    source.Font = QStringLiteral("Tahoma");
    source.UnderlineEntireRowColor = 7;
    source.UnderlineEntireRowthickness = 2;
    // Gradient colours are laid over one by one: this one becomes 40 while BackgroundColor1_1
    // keeps its 1.
    source.BackgroundColor2_2 = 40;
    CopyColorCodingData(source, target, false);
    EXPECT_EQ(target.Bold, 0);
    EXPECT_EQ(target.Font, QStringLiteral("Tahoma"));
    EXPECT_EQ(target.UnderlineEntireRowColor, 7);
    EXPECT_EQ(target.UnderlineEntireRowthickness, 2);
    EXPECT_EQ(target.BackgroundColor1_1, 1);
    EXPECT_EQ(target.BackgroundColor2_2, 40);

    // A row thickness without a row colour is not a look of its own.
    recColorCodingData thickOnly;
    thickOnly.UnderlineEntireRowthickness = 5;
    CopyColorCodingData(thickOnly, target, false);
    EXPECT_EQ(target.UnderlineEntireRowthickness, 2);

    // With true the source is copied whole, unset values included, which clears the target.
    CopyColorCodingData(recColorCodingData(), target, true);
    EXPECT_TRUE(SameRecord(target, recColorCodingData()));
}

TEST(ColorCodingData, FillingKeepsTheTargetsGroupsWhole)
{
    const recColorCodingData source = FullRecord();

    recColorCodingData partial;
    partial.BackgroundColor1_1 = 100; // its own gradient: none of the source's colours join it
    partial.Bold = 0;
    partial.UnderlineEntireRowColor = 9;
    FillUnsetColorCodingData(source, partial);
    EXPECT_EQ(partial.BackgroundColor1_1, 100);
    EXPECT_EQ(partial.BackgroundColor1_2, ccUnsetInt);
    EXPECT_EQ(partial.BackgroundColor2_2, ccUnsetInt);
    EXPECT_EQ(partial.Bold, 0);
    EXPECT_EQ(partial.Italic, 0);
    EXPECT_EQ(partial.Font, QStringLiteral("Arial"));
    EXPECT_EQ(partial.UnderlineEntireRowColor, 9);
    // The target has its own row colour 9, so its thickness stays at the initial 1 and does not
    // take the source's 3.
    EXPECT_EQ(partial.UnderlineEntireRowthickness, 1);
    // Inherit and options come from the source: the target's initial 0 does not count as a choice
    // of its own.
    EXPECT_EQ(partial.ChildrenIheritColorCoding, 1);
    EXPECT_EQ(partial.Options_NotUsed, 3);

    recColorCodingData blank;
    blank.BackgroundColor2_1 = 77; // the first colour unset: the others that are unset are taken
    FillUnsetColorCodingData(source, blank);
    // BackgroundColor1_1 alone decides whether the target has a gradient; here 1, 2 and 4 are
    // filled in around its own 77.
    EXPECT_EQ(blank.BackgroundColor1_1, 1);
    EXPECT_EQ(blank.BackgroundColor1_2, 2);
    EXPECT_EQ(blank.BackgroundColor2_1, 77);
    EXPECT_EQ(blank.BackgroundColor2_2, 4);
    EXPECT_EQ(blank.UnderlineEntireRowColor, source.UnderlineEntireRowColor);
    EXPECT_EQ(blank.UnderlineEntireRowthickness, 3);
}

// Asks whether the first record would bring a new look to the second. Equal values and unset
// fields add nothing, and neither inherit nor options count.
TEST(ColorCodingData, AddsFieldsAndDifference)
{
    const recColorCodingData full = FullRecord();
    EXPECT_FALSE(ColorCodingDataAddsFields(full, full));
    recColorCodingData inheritOnly;
    inheritOnly.ChildrenIheritColorCoding = 1;
    inheritOnly.Options_NotUsed = 1;
    EXPECT_FALSE(ColorCodingDataAddsFields(inheritOnly, recColorCodingData()));
    EXPECT_TRUE(ColorCodingDataAddsFields(full, recColorCodingData()));
    EXPECT_FALSE(ColorCodingDataAddsFields(recColorCodingData(), full));

    recColorCodingData thicker = full;
    thicker.UnderlineEntireRowthickness = 4;
    // A changed value counts as much as a newly set one, here thickness 4 against 3.
    EXPECT_TRUE(ColorCodingDataAddsFields(thicker, full));
    recColorCodingData sideBar;
    // Zero is a colour, not an unset mark.
    sideBar.SideBarColor = 0;
    EXPECT_TRUE(ColorCodingDataAddsFields(sideBar, recColorCodingData()));

    recColorCodingData other = full;
    other.Options_NotUsed = 0;
    EXPECT_FALSE(IsColorCodingDataDifferent(full, other));
    // Font names are compared with their case.
    other.Font = QStringLiteral("arial");
    EXPECT_TRUE(IsColorCodingDataDifferent(full, other));
    other = full;
    other.IndentRowLineAndBackground = ccUnsetByte;
    EXPECT_TRUE(IsColorCodingDataDifferent(full, other));
}

TEST(ColorCodingIcon, StreamAndXMLForms)
{
    recColorCodingIcon icon;
    icon.IconPos = 2;
    icon.IconIndex = 17;
    icon.IconHint = QStringLiteral("Hint");
    icon.IconType = 3;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    SaveToStreamIconStructure(icon, b);
    // 15 bytes: a zero format byte, the position, the index as Int32, the hint behind its length,
    // and the type.
    EXPECT_EQ(b.data(), QByteArray::fromHex("00" "02" "11000000" "04000000") + "Hint" + QByteArray::fromHex("03"));
    b.seek(0);
    recColorCodingIcon back;
    LoadFromStreamIconStructure(back, b);
    EXPECT_EQ(back.IconIndex, 17);
    EXPECT_EQ(back.IconHint, QStringLiteral("Hint"));
    EXPECT_EQ(back.IconType, 3);

    QBuffer bad;
    // The first byte is 1 instead of 0, which is reported as a mismatch before the reader runs
    // into the missing bytes.
    bad.setData(QByteArray::fromHex("01020000"));
    bad.open(QIODevice::ReadOnly);
    try {
        LoadFromStreamIconStructure(back, bad);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Icon structure stream format mismatch"));
    }

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("r"));
    TXMLNode plain = root.AddChild(QStringLiteral("i"));
    SaveToXMLIconStructure(recColorCodingIcon(), plain);
    using A = std::vector<std::pair<QString, QString>>;
    // The position is written even at -1, while an empty hint and the initial type are left out.
    EXPECT_EQ(plain.Attributes(), (A{{"IconPos", "-1"}}));
    TXMLNode set = root.AddChild(QStringLiteral("i"));
    SaveToXMLIconStructure(icon, set);
    // The index has no attribute, so the 17 does not survive the XML form.
    EXPECT_EQ(set.Attributes(), (A{{"IconPos", "2"}, {"IconHint", "Hint"}, {"IconType", "3"}}));
    recColorCodingIcon fromXML;
    LoadFromXMLIconStructure(fromXML, set);
    EXPECT_EQ(fromXML.IconPos, 2);
    EXPECT_EQ(fromXML.IconIndex, -1); // the owner resolves the picture
    EXPECT_EQ(fromXML.IconHint, QStringLiteral("Hint"));
    EXPECT_EQ(fromXML.IconType, 3);
}
