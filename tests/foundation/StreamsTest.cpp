/*
 * Checks the binary framing of numbers, strings, lists and GUIDs, in which a 32-bit length or
 * count comes before variable-sized data. The tests write through a Qt device or a memory writer,
 * then compare the raw bytes or read them back, and feed handmade bytes to the readers to see
 * which error or fallback results. String bytes depend on a current encoding that scope objects
 * switch and put back, so writing and reading must happen under the same scope. Tests that open
 * none rely on the process-wide value being UTF-8.
 */
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Takes ints so that values above 0x7F can be listed; in a braced list of char, a constant such as
// 0xFC would be a narrowing error where char is signed.
QByteArray Bytes(std::initializer_list<int> aList)
{
    QByteArray b;
    for (int v : aList)
        b.append(static_cast<char>(v));
    return b;
}

// Builds length prefixes with WriteInt32 itself, so comparisons against it check the number
// stored, not its byte order.
QByteArray Int32Bytes(qint32 v)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    WriteInt32(buf, v);
    return buf.data();
}

// Runs the callback on a fresh, open buffer and returns a copy of the bytes, which outlives that
// buffer.
template <typename F> QByteArray Written(F aWrite)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    aWrite(buf);
    return buf.data();
}

// Buf reads through a pointer to Data, so Data must be declared first and live as long as Buf.
// Keeping an own copy lets callers pass a temporary.
struct TReadBuffer
{
    QByteArray Data;
    QBuffer Buf;
    explicit TReadBuffer(const QByteArray &aData) : Data(aData), Buf(&Data) { Buf.open(QIODevice::ReadOnly); }
};

} // namespace

TEST(StreamFramings, StringsFollowTheEncodingMode)
{
    const QString word = QStringLiteral("Grüße");
    {
        TStreamEncodingScope utf8(sseUTF8);
        QByteArray b = Written([&](QIODevice &s) { WriteStreamString(s, word); });
        // The prefix counts bytes, not characters: ü and ß take two each in UTF-8, so the five
        // letters give 1 + 1 + 2 + 2 + 1 = 7.
        EXPECT_EQ(b, Int32Bytes(7) + word.toUtf8());
        TReadBuffer r(b);
        EXPECT_EQ(ReadStreamString(r.Buf), word);
    }
    {
        TStreamEncodingScope ansi(sseAnsi);
        QByteArray b = Written([&](QIODevice &s) { WriteStreamString(s, word); });
        EXPECT_EQ(b, Int32Bytes(5) + Bytes({'G', 'r', 0xFC, 0xDF, 'e'}));
        TReadBuffer r(b);
        EXPECT_EQ(ReadStreamString(r.Buf), word);
        // A character without a form in the code page becomes "?".
        QByteArray c = Written([&](QIODevice &s) { WriteStreamString(s, QStringLiteral("a\u0416b")); });
        EXPECT_EQ(c, Int32Bytes(3) + QByteArray("a?b"));
    }
    for (quint8 mode : {sseAnsi, sseUTF8}) {
        TStreamEncodingScope scope(mode);
        // A null string is written as the bare zero length, with no bytes after it, whichever
        // encoding is set.
        EXPECT_EQ(Written([](QIODevice &s) { WriteStreamString(s, QString()); }), Int32Bytes(0));
    }
}

TEST(StreamFramings, EncodingScopeRestoresAlsoOnError)
{
    // Asserted rather than expected, since the final check means nothing unless the process-wide
    // value starts as UTF-8.
    ASSERT_EQ(StreamStringEncoding, sseUTF8);
    try {
        TStreamEncodingScope ansi(sseAnsi);
        EXPECT_EQ(StreamStringEncoding, sseAnsi);
        // Unwinding destroys the scope before the handler runs, so its destructor has to do the
        // restoring.
        throw EReadError(QStringLiteral("boom"));
    } catch (const EReadError &) {
    }
    EXPECT_EQ(StreamStringEncoding, sseUTF8);
}

TEST(StreamFramings, CutOffAndOversizedInputsRaiseReadErrors)
{
    struct TCase
    {
        const char *Name;
        QByteArray Data;
        std::function<void(QIODevice &)> Read;
    };
    // Each entry promises more data than it holds. The huge counts must end in EReadError too, not
    // in a failed allocation: 0x40000000 is the first count whose double no longer fits a signed
    // 32-bit integer.
    const std::vector<TCase> cases = {
        {"cut-off length", Bytes({5, 0}), [](QIODevice &s) { ReadStreamString(s); }},
        {"string past the end", Int32Bytes(10) + "abc", [](QIODevice &s) { ReadStreamString(s); }},
        {"huge string length", Int32Bytes(0x7FFFFFFF), [](QIODevice &s) { ReadStreamString(s); }},
        {"huge wide length", Int32Bytes(0x40000000), [](QIODevice &s) { ReadStreamWideString(s); }},
        {"ansi past the end", Int32Bytes(4) + "ab", [](QIODevice &s) { ReadStreamAnsiString(s); }},
        {"int list past the end", Int32Bytes(3) + Int32Bytes(1),
         [](QIODevice &s) { QList<qint32> l; ReadStreamIntList(s, l); }},
        {"huge GUID count", Int32Bytes(100000000),
         [](QIODevice &s) { std::vector<TGUID> l; ReadStreamGUIDList(s, l); }},
        {"huge string count", Int32Bytes(100000000),
         [](QIODevice &s) { QStringList l; ReadStreamStrings(s, l); }},
        {"short Int64", Bytes({1, 2, 3}), [](QIODevice &s) { ReadInt64(s); }},
        {"short GUID", QByteArray(15, 'x'), [](QIODevice &s) { ReadGUID(s); }},
    };
    for (const TCase &c : cases) {
        TReadBuffer r(c.Data);
        EXPECT_THROW(c.Read(r.Buf), EReadError) << c.Name;
    }
}

TEST(StreamFramings, DatesBeyondTheCalendarReadAsNone)
{
    struct TCase
    {
        double Stored;
        double Read;
    };
    // The lower limit is a valid date but the upper one is not: MinDateTime reads back as itself,
    // MaxDateTime as 0. The ordinary date has a fraction of 7/16, exact in binary, so comparing
    // doubles with == is sound here.
    const TCase cases[] = {
        {45366.4375, 45366.4375},
        {MinDateTime, MinDateTime},
        {MaxDateTime - 0.5, MaxDateTime - 0.5},
        {MaxDateTime, 0},
        {MinDateTime - 1, 0},
        {-1.7e289, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Stored);
        TReadBuffer r(Written([&](QIODevice &s) { WriteDouble(s, c.Stored); }));
        EXPECT_EQ(ReadDateTime(r.Buf), c.Read);
    }
    // Near either end the calendar's own test decides, for both readers.
    for (double end : {MinDateTime, MaxDateTime})
        for (double offset : {-2.0, -1.5, -1e-11, 0.0, 1e-11, 0.5, 1.0, 1.9999999999, 2.0, 2.0000000001, 3.0}) {
            // A tiny offset such as 1e-11 may vanish when added to a large date. The expected
            // result is therefore worked out from the stored sum, not from the sign of the offset.
            const double stored = end + offset;
            SCOPED_TRACE(stored);
            const QByteArray bytes = Written([&](QIODevice &s) { WriteDouble(s, stored); });
            TByteReader reader(bytes.constData(), bytes.size());
            EXPECT_EQ(ReadDateTime(reader), IsCalendarDateTime(stored) ? stored : 0);
        }
}

TEST(StreamFramings, MalformedUTF8IsADecodingError)
{
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. The length matches the
    // data, so the failure is one of decoding and not of reading.
    TReadBuffer r(Int32Bytes(2) + Bytes({0xC3, 0x28}));
    EXPECT_THROW(ReadStreamString(r.Buf), EEncodingError);
}

TEST(StreamFramings, NonPositiveLengthsReadAsEmptyWithoutConsumingBytes)
{
    // Each of the first three readers must take only its four-byte prefix; the closing 7 is found
    // only if none of them moved further or back.
    TReadBuffer r(Int32Bytes(-4) + Int32Bytes(0) + Int32Bytes(-1) + Int32Bytes(7));
    EXPECT_EQ(ReadStreamString(r.Buf), QString());
    // Both lists start filled to show that a count of zero or less empties the target instead of
    // leaving old entries.
    QList<qint32> ints{1, 2};
    ReadStreamIntList(r.Buf, ints);
    EXPECT_TRUE(ints.isEmpty());
    QStringList strings{QStringLiteral("old")};
    ReadStreamStrings(r.Buf, strings);
    EXPECT_TRUE(strings.isEmpty());
    EXPECT_EQ(ReadInt32(r.Buf), 7);
}

TEST(StreamFramings, ListsAndWideStringsRoundTrip)
{
    TGUID g1 = StrToGUIDBraced(QStringLiteral("01020304-0506-0708-090A-0B0C0D0E0F10"));
    QByteArray b = Written([&](QIODevice &s) {
        // The count and three integers take 4 + 12 = 16 bytes, and the GUID list's own count four
        // more, so the first GUID starts at offset 20. Changing this list moves the offset checked
        // below.
        WriteStreamIntList(s, {1, -2, 300});
        WriteStreamGUIDList(s, {g1, TGUID{}});
        WriteStreamStrings(s, {QStringLiteral("a"), QString(), QStringLiteral("Ω")});
        WriteStreamWideString(s, QStringLiteral("hé"));
        // These bytes must come back unchanged although 0xFF can never occur in valid UTF-8.
        WriteStreamAnsiString(s, QByteArray("\x01\xff", 2));
    });
    // GUIDs are stored as the little-endian first three fields and the 8 bytes.
    EXPECT_EQ(b.mid(16 + 4, 16), Bytes({4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    TReadBuffer r(b);
    QList<qint32> ints;
    ReadStreamIntList(r.Buf, ints);
    EXPECT_EQ(ints, (QList<qint32>{1, -2, 300}));
    std::vector<TGUID> guids;
    ReadStreamGUIDList(r.Buf, guids);
    ASSERT_EQ(guids.size(), 2u);
    EXPECT_EQ(guids[0], g1);
    QStringList strings;
    ReadStreamStrings(r.Buf, strings);
    EXPECT_EQ(strings, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("Ω")}));
    EXPECT_EQ(ReadStreamWideString(r.Buf), QStringLiteral("hé"));
    EXPECT_EQ(ReadStreamAnsiString(r.Buf), QByteArray("\x01\xff", 2));
    // Reaching the end exactly shows that each reader took as many bytes as its writer produced.
    EXPECT_TRUE(r.Buf.atEnd());
}

TEST(StreamFramings, ReadNthStreamBlock)
{
    struct TCase
    {
        const char *Name;
        QByteArray Data;
        int Index;
        bool Result;
        QByteArray Target;
    };
    // Index counts blocks from zero. An empty block gives false just like a damaged one, so
    // callers can't tell the two apart. In "negative skip" a sound block follows the length -8,
    // yet the search must stop there and not move backwards.
    const std::vector<TCase> cases = {
        {"second block empty", Int32Bytes(3) + "abc" + Int32Bytes(0), 1, false, {}},
        {"second block of five", Int32Bytes(3) + "abc" + Int32Bytes(5) + "vwxyz", 1, true, "vwxyz"},
        {"first block", Int32Bytes(3) + "abc", 0, true, "abc"},
        {"negative length", Int32Bytes(-3) + "abc", 0, false, {}},
        {"negative skip", Int32Bytes(-8) + Int32Bytes(1) + "a", 1, false, {}},
        {"length past the end", Int32Bytes(9) + "abc", 0, false, {}},
        {"index past the end", Int32Bytes(3) + "abc", 3, false, {}},
    };
    for (const TCase &c : cases) {
        TReadBuffer r(c.Data);
        // The old content shows that a failed search clears the target too.
        QByteArray target("stale");
        EXPECT_EQ(ReadNthStreamBlock(r.Buf, c.Index, target), c.Result) << c.Name;
        EXPECT_EQ(target, c.Target) << c.Name;
    }
}

TEST(StreamFramings, FailedWritesRaise)
{
    // The buffer is never opened, so the device refuses the write and the function has to turn
    // that into an exception.
    QBuffer closed;
    EXPECT_THROW(WriteStreamString(closed, QStringLiteral("x")), EWriteError);
}

// The memory writer and reader keep the device functions' layout, so that records written one
// way read the other.
// Lines are written as their joined text would be, ASCII or not, in either encoding.
TEST(StreamFramings, LinesAreWrittenAsTheirText)
{
    // An empty list and a list holding one empty string are separate cases, because every line,
    // even an empty one, brings its own CRLF when joined.
    const QStringList lists[] = {{},
                                 {QString()},
                                 {QStringLiteral("one")},
                                 {QStringLiteral("one"), QString(), QStringLiteral("three")},
                                 {QStringLiteral("\u00fcber"), QStringLiteral("x")},
                                 {QStringLiteral("x"), QStringLiteral("\u0141\u00f3d\u017a")},
                                 {QString(3000, QLatin1Char('y')), QString()}};
    for (quint8 encoding : {sseUTF8, sseAnsi})
        for (const QStringList &lines : lists) {
            const TStreamEncodingScope scope(encoding);
            TByteWriter joined;
            WriteStreamString(joined, JoinLines(lines));
            TByteWriter direct;
            WriteInt32(direct, 7); // not at the start of a buffer
            WriteStreamLines(direct, lines);
            // Dropping four bytes removes the leading 7, leaving only what WriteStreamLines
            // produced.
            EXPECT_EQ(direct.Take().mid(4), joined.Take()) << int(encoding) << " " << lines.join(u'|').toStdString();
        }
}

TEST(StreamFramings, MemoryStreamsMatchTheDeviceLayout)
{
    // "\u0141" is not ASCII although its low byte is.
    const QString texts[] = {QString(), QStringLiteral("plain"), QStringLiteral("\u00fcber \u4e2d"),
                             QStringLiteral("\u0141ódź"), QString(5000, QLatin1Char('x'))};
    // The generic parameter lets one sequence of calls run on both a device and a memory writer,
    // so any difference in the bytes comes from the stream functions.
    auto writeAll = [&texts](auto &aStream) {
        WriteInt32(aStream, -2);
        WriteInt64(aStream, std::numeric_limits<qint64>::min());
        WriteByte(aStream, 0xfe);
        WriteBool(aStream, true);
        WriteDouble(aStream, 45000.25);
        WriteGUID(aStream, StrToGUIDBraced(QStringLiteral("{01020304-0506-0708-090A-0B0C0D0E0F10}")));
        WriteStreamIntList(aStream, QList<qint32>{1, -1, 7});
        for (const QString &text : texts)
            WriteStreamString(aStream, text);
    };
    for (quint8 encoding : {sseUTF8, sseAnsi}) {
        const TStreamEncodingScope scope(encoding);
        const QByteArray expected = Written([&](QIODevice &aDevice) { writeAll(aDevice); });
        TByteWriter writer;
        writeAll(writer);
        const QByteArray bytes = writer.Take();
        ASSERT_EQ(bytes, expected) << int(encoding);

        TByteReader reader(bytes.constData(), bytes.size());
        TReadBuffer device(bytes);
        EXPECT_EQ(ReadInt32(reader), -2);
        EXPECT_EQ(ReadInt64(reader), std::numeric_limits<qint64>::min());
        EXPECT_EQ(ReadByte(reader), 0xfe);
        EXPECT_TRUE(ReadBool(reader));
        // The value was written as a plain double; it reads back unchanged as a date because it
        // lies within the calendar.
        EXPECT_EQ(ReadDateTime(reader), 45000.25);
        EXPECT_EQ(GUIDToStr(ReadGUID(reader)), QStringLiteral("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
        QList<qint32> list;
        ReadStreamIntList(reader, list);
        EXPECT_EQ(list, (QList<qint32>{1, -1, 7}));
        // The memory reader has already passed the fixed part, so the device is moved to the same
        // position before both read the strings.
        SkipBytes(device.Buf, reader.Position());
        for (const QString &text : texts)
            EXPECT_EQ(ReadStreamString(reader), ReadStreamString(device.Buf)) << text.size();
        EXPECT_EQ(reader.Remaining(), 0);
        EXPECT_THROW(ReadInt32(reader), EReadError);
    }
    // A length beyond the end, and malformed UTF-8, raise as the device functions do.
    const QByteArray cut = Int32Bytes(10) + "abc";
    TByteReader cutReader(cut.constData(), cut.size());
    EXPECT_THROW(ReadStreamString(cutReader), EReadError);
    const QByteArray bad = Int32Bytes(2) + "\xc3\x28";
    TByteReader badReader(bad.constData(), bad.size());
    EXPECT_THROW(ReadStreamString(badReader), EEncodingError);
}

TEST(StreamFramings, LinesReadAsTheSplitString)
{
    const QString texts[] = {QString(),
                             QStringLiteral("one line"),
                             QStringLiteral("a\r\nb\nc\rd\r\n"),
                             QStringLiteral("\r\n\r\n\n\r"),
                             QStringLiteral("a\n\nb"),
                             QStringLiteral("Zürich\r\nВася\r\n"),
                             QStringLiteral("last line open\r\nx")};
    for (quint8 encoding : {sseUTF8, sseAnsi})
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            const TStreamEncodingScope scope(encoding);
            TByteWriter writer;
            WriteStreamString(writer, text);
            WriteInt32(writer, -3); // a negative length reads as no text
            const QByteArray bytes = writer.Take();
            // Two readers over the same bytes keep separate positions, so one can read lines while
            // the other reads the whole string for SplitLines.
            TByteReader whole(bytes.constData(), bytes.size());
            TByteReader lines(bytes.constData(), bytes.size());
            EXPECT_EQ(ReadStreamLines(lines), SplitLines(ReadStreamString(whole)));
            EXPECT_EQ(ReadStreamLines(lines), QStringList());
            // Nothing may remain: the negative length takes its own four bytes and no more.
            EXPECT_EQ(lines.Remaining(), 0);
        }
}

// Work handed to a helper writes with the encoding handed over: a local encoding, and the
// switches made under it, leave the process-wide value alone.
TEST(StreamFramings, LocalEncodingLeavesTheProcessWideOne)
{
    // The size reveals the encoding in force: a four-byte prefix plus 5 bytes in ANSI or 7 in
    // UTF-8.
    const auto size = [] {
        TByteWriter writer;
        WriteStreamString(writer, QStringLiteral("Gr\u00fc\u00dfe"));
        return writer.Take().size();
    };
    const TStreamEncodingScope process(sseUTF8);
    {
        const TLocalStreamEncoding local(sseAnsi);
        EXPECT_EQ(size(), 4 + 5);
        {
            // Under a local encoding, a scope switches only the local value and later restores it.
            // That is why StreamStringEncoding still says UTF-8 inside the innermost scope, while
            // strings there are written as ANSI.
            const TStreamEncodingScope inner(sseUTF8);
            EXPECT_EQ(size(), 4 + 7);
            {
                const TStreamEncodingScope innermost(sseAnsi);
                EXPECT_EQ(size(), 4 + 5);
                EXPECT_EQ(StreamStringEncoding, sseUTF8);
            }
            EXPECT_EQ(size(), 4 + 7);
        }
        EXPECT_EQ(size(), 4 + 5);
        EXPECT_EQ(StreamStringEncoding, sseUTF8);
    }
    // With the local encoding gone, writing follows the process-wide value again.
    EXPECT_EQ(size(), 4 + 7);
}
