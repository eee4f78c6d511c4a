/*
 * Pins down how CSV text becomes records and records become text. A TTextLineReader splits the
 * input into lines, TCSVRecord::Read joins those of a quoted field and parses them, and the tests
 * often compare string lists made by Values and ReadAll. Strict parsing throws on a misplaced or
 * unclosed quote; RecoverCSVRecord, ReadCSVRecordLeniently and ReadHandEditedCSVRecord keep such
 * quotes as text, the last with a TUnclosedQuotes that gathers the lines to report until Finish.
 * Field access, typed conversion, the special characters and plain line splitting have tests of
 * their own.
 */
#include "conversion/CSVRecordReader.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The values of a record as texts; a null value shows as <null>.
QStringList Values(const TCSVRecord &aRecord)
{
    QStringList result;
    for (int i = 0; i < aRecord.FieldCount(); ++i) {
        const QVariant v = aRecord.GetField(i);
        result << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
    }
    return result;
}

QStringList ReadAll(TCSVRecord &aRecord, TTextLineReader &aReader)
{
    QStringList records;
    // Read returns false at the end of the input; an exception it throws passes through to the
    // test. A record without fields, such as an empty line, adds an empty string.
    while (aRecord.Read(&aReader))
        records << Values(aRecord).join(QLatin1Char('|'));
    return records;
}

} // namespace

TEST(CSVRecord, ParsesOneLine)
{
    // N separators outside quotes make N + 1 fields, and an unquoted field with nothing in it is
    // null: "a,b," gives a, b and null, and a lone comma gives two nulls. Empty text gives no
    // field at all, not one null field. Blanks around a value are kept unless IgnoreWhiteSpaces is
    // set, which also lets them stand outside the quotes.
    struct TCase
    {
        const char *Text;
        std::function<void(TCSVRecord &)> Setup;
        QStringList Expected;
    } cases[] = {
        {"a,b", nullptr, {"a", "b"}},
        {R"("say ""hi""","x,y")", nullptr, {R"(say "hi")", "x,y"}},
        {"a,b,", nullptr, {"a", "b", "<null>"}},
        {"a,b,", [](TCSVRecord &r) { r.SetIgnoreFieldSeparatorAtEndOfLine(true); }, {"a", "b"}},
        {"", nullptr, {}},
        {",", nullptr, {"<null>", "<null>"}},
        {"a,,c", nullptr, {"a", "<null>", "c"}},
        {R"( "a" ,  b  )", [](TCSVRecord &r) { r.SetIgnoreWhiteSpaces(true); }, {"a", "b"}},
        {" a ; b ", [](TCSVRecord &r) { r.SetFieldSeparator(QLatin1Char(';')); }, {" a ", " b "}},
        {"#note,x", [](TCSVRecord &r) { r.SetCommentaryChar(QLatin1Char('#')); }, {}},
    };
    for (const TCase &c : cases) {
        TCSVRecord record;
        if (c.Setup)
            c.Setup(record);
        record.SetAsText(QString::fromUtf8(c.Text));
        EXPECT_EQ(Values(record), c.Expected) << c.Text;
    }
}

TEST(CSVRecord, SyntaxErrorsCarryTheRecordText)
{
    struct TCase
    {
        const char *Text;
        // Tells which exception must come: a quote still open at the end of the text is
        // ECSVWrongFieldEnclosing; text after a closing quote, or a quote inside a field that did
        // not start with one, is ECSVSyntaxError.
        bool WrongEnclosing;
    } cases[] = {
        {R"("a" x,b)", false},
        {R"(a"b,c)", false},
        {R"(x,"open)", true},
    };
    for (const TCase &c : cases) {
        TCSVRecord record;
        // Fills two fields first, so that the count of 0 checked below shows that a failed parse
        // clears the earlier values.
        record.SetAsText(QStringLiteral("left,over"));
        const QString text = QString::fromUtf8(c.Text);
        try {
            record.SetAsText(text);
            ADD_FAILURE() << c.Text;
        } catch (const ECSVWrongFieldEnclosing &e) {
            EXPECT_TRUE(c.WrongEnclosing) << c.Text;
            EXPECT_EQ(e.Message(), text);
        } catch (const ECSVSyntaxError &e) {
            EXPECT_FALSE(c.WrongEnclosing) << c.Text;
            EXPECT_EQ(e.Message(), text);
        }
        EXPECT_EQ(record.FieldCount(), 0) << "a failed parse leaves no values";
    }
}

TEST(CSVRecord, ALongRecordIsQuotedInPartAndKeptWhole)
{
    // An enclosure that never closes takes the rest of the input into the record.
    const QString text = QStringLiteral("x,\"") + QString(5000, QLatin1Char('y'));
    TCSVRecord record;
    try {
        record.SetAsText(text);
        FAIL();
    } catch (const ECSVWrongFieldEnclosing &e) {
        // The text is 3 characters (x, comma, quote) plus 5000, hence 5003. The message is cut to
        // the first 300 and names the full length, while RecordText gives the text whole.
        EXPECT_EQ(e.Message(), text.left(300) + QStringLiteral("\u2026 (5003 characters)"));
        EXPECT_EQ(e.RecordText(), text);
    }
}

TEST(CSVRecord, NULCharactersAreDroppedAndNamed)
{
    const struct
    {
        QString Text;
        QStringList Values;
        // Pairs of field index and number of NULs dropped. In the second case field 0 loses the
        // one between a and b, the quoted field 1 loses two, and field 2 was a lone NUL, which
        // leaves nothing and so reads as null.
        QList<QPair<int, int>> Dropped;
    } cases[] = {
        {QStringLiteral("a,b"), {"a", "b"}, {}},
        {QStringLiteral("a%1b,\"c%1%1d\",%1").arg(QChar(0)), {"ab", "cd", "<null>"}, {{0, 1}, {1, 2}, {2, 1}}},
        // A record read leniently drops them too.
        {QStringLiteral("x\"%1\"y,z").arg(QChar(0)), {"x\"\"y", "z"}, {{0, 1}}},
    };
    for (const auto &c : cases) {
        TCSVRecord record;
        try {
            record.SetAsText(c.Text);
        } catch (const ECSVSyntaxError &e) {
            // The third text has quotes inside an unquoted field, so strict parsing throws;
            // RecoverCSVRecord then fills the record with the help of the exception, and both
            // quotes stay as text.
            ASSERT_TRUE(RecoverCSVRecord(record, e));
        }
        EXPECT_EQ(Values(record), c.Values);
        QList<QPair<int, int>> dropped;
        for (const TCSVRecord::TDroppedNULs &d : record.DroppedNULs())
            dropped.append({d.Field, d.Count});
        EXPECT_EQ(dropped, c.Dropped);
    }
}

TEST(CSVRecord, ReadJoinsLinesOfAQuotedField)
{
    // LF-only input: the joined field still gets CR LF between its lines.
    TTextLineReader reader(QStringLiteral("\"line1\nline2\",x\nnext,row\n"));
    TCSVRecord record;
    EXPECT_EQ(ReadAll(record, reader), QStringList({"line1\r\nline2|x", "next|row"}));
    EXPECT_FALSE(record.Read(&reader));
    EXPECT_FALSE(record.Read(nullptr));
}

TEST(CSVRecord, ReadSkipsEmptyAndCommentaryLinesOnlyWhenAsked)
{
    const QString text = QStringLiteral("a\r\n\r\n#c\r\nb\r\n");
    {
        TTextLineReader reader(text);
        TCSVRecord record;
        // Four lines give four records: by default an empty line is a record without fields and #c
        // is ordinary text. The line break at the very end starts no fifth record.
        EXPECT_EQ(ReadAll(record, reader), QStringList({"a", "", "#c", "b"}));
    }
    {
        TTextLineReader reader(text);
        TCSVRecord record;
        record.SetIgnoreEmptyLines(true);
        record.SetCommentaryChar(QLatin1Char('#'));
        EXPECT_EQ(ReadAll(record, reader), QStringList({"a", "b"}));
    }
}

TEST(CSVRecord, ReadFailures)
{
    {
        // An enclosure left open at the end of the input costs its line only: the lines after
        // it are read again.
        TTextLineReader reader(QStringLiteral("ok,1\n\"open,2\nmore\n\nlast"));
        TCSVRecord record;
        ASSERT_TRUE(record.Read(&reader));
        try {
            record.Read(&reader);
            FAIL();
        } catch (const ECSVWrongFieldEnclosing &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("\"open,2"));
        }
        EXPECT_EQ(record.FieldCount(), 0);
        // The quote is not closed on any later line, yet the count stands at 2, the line that
        // opened it. The three lines after it are then read as records of their own, which makes
        // 5.
        EXPECT_EQ(reader.LinesRead(), 2);
        EXPECT_EQ(ReadAll(record, reader), QStringList({"more", "", "last"}));
        EXPECT_EQ(reader.LinesRead(), 5);
    }
    {
        TTextLineReader reader(QStringLiteral("short\n\"long\nlong\nlong\"\n"));
        TCSVRecord record;
        // The limit applies to the joined record: no single line here is longer than 5 characters,
        // but the quoted record has 14 even without its line breaks, so reading it throws.
        record.SetMaxRecordLength(10);
        ASSERT_TRUE(record.Read(&reader));
        EXPECT_THROW(record.Read(&reader), ECSVMaxRecordLength);
    }
}

TEST(CSVRecord, FieldAccessAndBounds)
{
    TCSVRecord record;
    record.SetAsText(QStringLiteral("a,,c"));
    EXPECT_FALSE(record.GetField(1).isValid());
    EXPECT_EQ(record.GetFieldAsString(1), QString());
    for (int bad : {-1, 3}) {
        try {
            record.GetField(bad);
            ADD_FAILURE() << bad;
        } catch (const EArgumentOutOfRangeException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Index out of bounds"));
        }
        EXPECT_THROW(record.SetField(bad, 1), EArgumentOutOfRangeException);
    }

    // A forced count reads missing fields as null and lets them be set.
    record.SetForceFieldCount(5);
    EXPECT_EQ(record.FieldCount(), 5);
    EXPECT_FALSE(record.GetField(4).isValid());
    record.SetField(4, QStringLiteral("e"));
    EXPECT_EQ(record.GetFieldAsString(4), QStringLiteral("e"));
    EXPECT_THROW(record.GetField(5), EArgumentOutOfRangeException);
    try {
        record.SetFieldCount(3);
        FAIL();
    } catch (const EArgumentError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("FieldCount<>ForceFieldCount or negative"));
    }
    // Zero lifts the forced count, after which the record can shrink: from five fields to two it
    // keeps the first two values. A negative count is still refused.
    record.SetForceFieldCount(0);
    EXPECT_THROW(record.SetFieldCount(-1), EArgumentError);
    record.SetFieldCount(2);
    EXPECT_EQ(Values(record), QStringList({"a", "<null>"}));
}

namespace {

// Records what TextToValue was given, and makes numbers of what reads as one.
class TRecordingCSVRecord : public TCSVRecord
{
public:
    QStringList Calls;
    QVariant TextToValue(int aIndex, const QString &aText, bool aEnclosed) override
    {
        Calls << QStringLiteral("%1:%2:%3").arg(aIndex).arg(aText).arg(aEnclosed ? "enclosed" : "plain");
        bool ok = false;
        const int n = aText.toInt(&ok);
        return ok ? QVariant(n) : TCSVRecord::TextToValue(aIndex, aText, aEnclosed);
    }
};

QStringList Texts(const TCSVRecord &aRecord)
{
    QStringList result;
    for (int i = 0; i < aRecord.FieldCount(); ++i)
        result << aRecord.FieldText(i).toString();
    return result;
}

} // namespace

TEST(CSVRecord, FieldTextsAreTheTextsReadAndValuesAreMadeFromThem)
{
    // Records of different lengths one after another: each one's texts are its own.
    QBuffer device;
    // The length is given because the third literal holds NULs, at which a plain C string would
    // end. It is the sum of the four literals, 26 + 7 + 10 + 34 = 77, and has to change with them.
    device.setData(QByteArray("\"a \"\"q\"\" b\",x,\"line\none\",\n"
                              "1,\"\",z\n"
                              "p\0q,\"r\0\",\n"
                              "long text that fills the buffer,2\n",
                              77));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    TTextLineReader reader(&device);
    TRecordingCSVRecord record;
    ASSERT_TRUE(record.Read(&reader));
    EXPECT_EQ(Texts(record), QStringList({R"(a "q" b)", "x", "line\r\none", ""}));
    // Values are made on demand, TextToValue seeing every field in order but not the null one
    // a closing separator adds.
    EXPECT_TRUE(record.Calls.isEmpty());
    EXPECT_EQ(Values(record), QStringList({R"(a "q" b)", "x", "line\r\none", "<null>"}));
    EXPECT_EQ(record.Calls,
              QStringList({R"(0:a "q" b:enclosed)", "1:x:plain", "2:line\r\none:enclosed"}));

    record.Calls.clear();
    ASSERT_TRUE(record.Read(&reader));
    EXPECT_EQ(Texts(record), QStringList({"1", "", "z"}));
    // Asking for one field converts the whole record in order, as the three calls show. The quoted
    // empty field is passed to TextToValue with empty text, unlike the null field after the
    // closing separator above.
    EXPECT_EQ(record.GetField(0), QVariant(1));
    EXPECT_EQ(record.Calls, QStringList({"0:1:plain", "1::enclosed", "2:z:plain"}));

    ASSERT_TRUE(record.Read(&reader));
    EXPECT_EQ(Texts(record), QStringList({"pq", "r", ""}));
    ASSERT_TRUE(record.Read(&reader));
    EXPECT_EQ(Texts(record), QStringList({"long text that fills the buffer", "2"}));
    EXPECT_EQ(record.GetFieldAsString(0), QStringLiteral("long text that fills the buffer"));

    // A value set by hand leaves no text read behind it; the values stand.
    record.SetField(1, QStringLiteral("set"));
    // Setting field 1 drops the text of field 0 too. FieldText answers with an empty text then,
    // and also for an index out of range, where GetField throws.
    EXPECT_TRUE(record.FieldText(0).isEmpty());
    EXPECT_EQ(Values(record), QStringList({"long text that fills the buffer", "set"}));
    EXPECT_TRUE(record.FieldText(-1).isEmpty());
    EXPECT_TRUE(record.FieldText(9).isEmpty());

    // A record read leniently has its texts too.
    ReadCSVRecordLeniently(record, QStringLiteral(R"(a "b",,"c)"));
    // The quotes around b stand inside a field and the one before c never closes, so all three
    // stay in the text. The empty middle field has an empty text but a null value.
    EXPECT_EQ(Texts(record), QStringList({R"(a "b")", "", R"("c)"}));
    EXPECT_EQ(Values(record), QStringList({R"(a "b")", "<null>", R"("c)"}));
}

TEST(CSVRecord, WritesRecordsAsText)
{
    TCSVRecord record;
    record.SetFieldCount(2);
    record.SetField(0, QStringLiteral("a"));
    record.SetField(1, QStringLiteral("b"));
    EXPECT_EQ(record.AsText(), QStringLiteral("\"a\",\"b\""));

    // Enclosing every field is the default, as the output above shows. Switched off, only two
    // fields below get quotes: the one that holds a quote, which is doubled, and the one with a
    // line break.
    record.SetForceAllFieldsEnclosure(false);
    record.SetFieldCount(6);
    record.SetField(1, QStringLiteral("say \"hi\""));
    record.SetField(2, 42);
    // true is written as -1 and comes back below as that text, not as the word true.
    record.SetField(3, true);
    record.SetField(4, 1.5);
    record.SetField(5, QStringLiteral("two\r\nlines"));
    EXPECT_EQ(record.AsText(), QStringLiteral("a,\"say \"\"hi\"\"\",42,-1,1.5,\"two\r\nlines\""));

    // Round trip through the reader, line break inside a field included.
    TTextLineReader reader(record.AsText() + QStringLiteral("\r\n"));
    TCSVRecord back;
    ASSERT_TRUE(back.Read(&reader));
    EXPECT_EQ(Values(back), QStringList({"a", "say \"hi\"", "42", "-1", "1.5", "two\r\nlines"}));

    TCSVRecord padded;
    // Only field 0 is set; the forced count fills up to three, and the two null fields are written
    // as empty quotes. In writing, IgnoreFieldSeparatorAtEndOfLine adds a separator after the last
    // field.
    padded.SetForceFieldCount(3);
    padded.SetField(0, QStringLiteral("x"));
    padded.SetIgnoreFieldSeparatorAtEndOfLine(true);
    EXPECT_EQ(padded.AsText(), QStringLiteral("\"x\",\"\",\"\","));

    QString out;
    QTextStream stream(&out);
    padded.Write(&stream);
    padded.Write(nullptr);
    stream.flush();
    EXPECT_EQ(out, QStringLiteral("\"x\",\"\",\"\",\r\n"));
}

TEST(CSVRecord, TypedReaders)
{
    TCSVRecord record;
    // The quoted 1,234 and 2,500.25 are one field each despite their commas, which puts the date
    // at index 5, abc at 6 and -1 at 7. The date is read month first: 3/5/2024 is 5 March.
    record.SetAsText(QStringLiteral("\"1,234\",-7,\"2,500.25\",True,0,3/5/2024 2:30:00 PM,abc,-1"));
    EXPECT_EQ(record.GetFieldAsInteger(0), 1234);
    EXPECT_EQ(record.GetFieldAsInt64(1), -7);
    EXPECT_DOUBLE_EQ(record.GetFieldAsFloat(2), 2500.25);
    EXPECT_TRUE(record.GetFieldAsBoolean(3));
    EXPECT_FALSE(record.GetFieldAsBoolean(4));
    EXPECT_DOUBLE_EQ(record.GetFieldAsDateTime(5), EncodeDateTime(2024, 3, 5, 14, 30, 0, 0));
    EXPECT_THROW(record.GetFieldAsInteger(6), EConvertError);
    EXPECT_THROW(record.GetFieldAsFloat(6), EConvertError);
    EXPECT_THROW(record.GetFieldAsBoolean(6), EConvertError);
    EXPECT_THROW(record.GetFieldAsDateTime(6), EConvertError);
    EXPECT_THROW(record.GetFieldAsCardinal(7), EConvertError);
    EXPECT_THROW(record.GetFieldAsUInt64(7), EConvertError);
}

TEST(CSVRecord, SpecialCharactersAreValidated)
{
    TCSVRecord record;
    const QChar blank(QLatin1Char(' ')), lf(QLatin1Char('\n')), quote(QLatin1Char('"')), comma(QLatin1Char(','));
    // The null character is refused as a separator, whereas further down it switches the enclosure
    // off. The quote is refused because it is the enclosure in use: a character that already has
    // one role cannot take another.
    for (QChar c : {blank, lf, quote, QChar()})
        EXPECT_THROW(record.SetFieldSeparator(c), ECSVCharNotAllowed);
    for (QChar c : {blank, lf, comma})
        EXPECT_THROW(record.SetFieldEnclosure(c), ECSVCharNotAllowed);
    for (QChar c : {blank, lf, comma, quote})
        EXPECT_THROW(record.SetCommentaryChar(c), ECSVCharNotAllowed);

    record.SetCommentaryChar(QLatin1Char('#'));
    EXPECT_THROW(record.SetFieldSeparator(QLatin1Char('#')), ECSVCharNotAllowed);
    EXPECT_THROW(record.SetFieldEnclosure(QLatin1Char('#')), ECSVCharNotAllowed);
    record.SetFieldEnclosure(QChar());
    record.SetFieldSeparator(QLatin1Char(';'));
    // Without enclosure a quote is plain text.
    record.SetAsText(QStringLiteral("a\"b;c"));
    EXPECT_EQ(Values(record), QStringList({"a\"b", "c"}));

    TCSVRecord copy;
    copy.Assign(&record);
    EXPECT_EQ(copy.FieldSeparator(), QLatin1Char(';'));
    EXPECT_EQ(Values(copy), Values(record));
    copy.Assign(nullptr);
    EXPECT_EQ(copy.FieldSeparator(), QLatin1Char(','));
    EXPECT_EQ(copy.FieldCount(), 0);
}

TEST(TextLineReader, SplitsAtEveryLineEnd)
{
    TTextLineReader reader(QStringLiteral("a\r\nb\nc\rd\r\n"));
    QStringList lines;
    QString line;
    while (reader.ReadLine(line))
        lines << line;
    EXPECT_EQ(lines, QStringList({"a", "b", "c", "d"}));
    EXPECT_TRUE(reader.EndOfStream());
}

TEST(TextLineReader, OtherControlCharactersStayInTheLineWhereverTheyStand)
{
    // Tab, vertical tab, form feed, NUL, U+000E and U+010A (whose low byte is LF's) are text;
    // each at every offset of the line, with the break at every offset after it.
    const QChar others[] = {QChar(u'\t'), QChar(u'\v'), QChar(u'\f'), QChar(u'\0'), QChar(0x0E), QChar(0x010A)};
    for (const QChar other : others) {
        for (int at = 0; at < 9; ++at) {
            // The break comes right after the first length characters, at offsets from at + 1 to
            // 11. That makes 11 + 10 + ... + 3 = 63 inputs for each character and 378 in all.
            for (int length = at + 1; length < 12; ++length) {
                QString first(length, QLatin1Char('x'));
                first[at] = other;
                TTextLineReader reader(first + QStringLiteral("\r\nnext\n"));
                QString line;
                ASSERT_TRUE(reader.ReadLine(line));
                EXPECT_EQ(line, first) << int(other.unicode()) << ' ' << at << ' ' << length;
                ASSERT_TRUE(reader.ReadLine(line));
                EXPECT_EQ(line, QStringLiteral("next"));
                EXPECT_FALSE(reader.ReadLine(line));
            }
        }
    }
}

TEST(TextLineReader, DecodesUtf8DeviceAcrossChunks)
{
    // The CR ends one 64 KiB chunk and the LF starts the next: still one line break. The
    // byte-order mark is not text.
    QByteArray bytes("\xEF\xBB\xBF");
    // 3 bytes of mark, 65532 letters and the CR make 65536, which is 64 KiB, so the LF is the
    // first byte of the second chunk. The letter count has to change with the chunk size.
    bytes += QByteArray(64 * 1024 - 4, 'a');
    // The hyphen ends the escape \xA4; with the b directly after it, the compiler would read b as
    // one more hex digit.
    bytes += "\r\n\xC3\xA4-b";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextLineReader reader(&buffer);
    QString line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, QString(64 * 1024 - 4, QLatin1Char('a')));
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, QStringLiteral("\u00E4-b"));
    EXPECT_FALSE(reader.ReadLine(line));
}

TEST(CSVRecord, HandEditedFilesKeepEveryLineAfterAStrayQuote)
{
    const struct
    {
        const char *Name;
        QString Text;
        // The values of each record, joined by a bar. In the second case the quote after Bad ends
        // the quoted part and the rest is added as it stands; the comma at the line's end gives
        // the null. In the third nothing closes the quote, so the line splits at its comma, and
        // the doubled quotes around 2 stay doubled.
        QStringList Records;
        QStringList Errors;
    } cases[] = {
        {"a quote that closes later holds a multi-line field", QStringLiteral("a,\"multi\nline\",b\nc,d\n"),
         {"a|multi\r\nline|b", "c|d"},
         {}},
        {"a quote that never closes", QStringLiteral("x,1\n\"Bad \"quote\" task,\ny,2\nz,3\n"),
         {"x|1", "Bad quote\" task|<null>", "y|2", "z|3"},
         {"ERROR: A quote opened on line 2 is never closed; the line was read with the quote as text."}},
        {"a field opened and never closed keeps its quote",
         QStringLiteral("x,1\ny,\"open,\"\"2\"\"\nz,\"3\"\n"),
         {"x|1", "y|\"open|\"\"2\"\"", "z|3"},
         {"ERROR: A quote opened on line 2 is never closed; the line was read with the quote as text."}},
        {"the stray quote in the last line", QStringLiteral("x,1\ny,\"2"),
         {"x|1", "y|\"2"},
         {"ERROR: A quote opened on line 2 is never closed; the line was read with the quote as text."}},
        {"a stray quote after a multi-line field", QStringLiteral("a,\"multi\nline\"\nb,\"c\n\nd,e\n"),
         {"a|multi\r\nline", "b|\"c", "", "d|e"},
         {"ERROR: A quote opened on line 3 is never closed; the line was read with the quote as text."}},
        // Paired, the two stray quotes would close a field where none can end: each is its own.
        {"two lines with a stray quote each",
         QStringLiteral("task,\"First open,4,1\ntask,\"Second open,4,1\nz,3\n"),
         {"task|\"First open|4|1", "task|\"Second open|4|1", "z|3"},
         {"ERROR: Quotes opened on 2 lines are never closed; each of those lines was read with its quote as text, "
          "e.g. line 1, line 2."}},
        {"stray quotes with whole records between them",
         QStringLiteral("a,\"x\nb,\"ok\",1\nc,2\nd,\"y\ne,\"z\nf,\"g\"\n"),
         {"a|\"x", "b|ok|1", "c|2", "d|\"y", "e|\"z", "f|g"},
         {"ERROR: Quotes opened on 3 lines are never closed; each of those lines was read with its quote as text, "
          "e.g. line 1, line 4."}},
        // A quote paired on a later line where a field can end is a multi-line field; one that
        // opens after it and pairs wrongly costs only its own line.
        {"a multi-line field, then a stray quote on its last line",
         QStringLiteral("a,\"multi\nline\",\"open\n\"x,1\n"),
         {"a|multi\r\nline|\"open", "\"x|1"},
         {"ERROR: Quotes opened on 2 lines are never closed; each of those lines was read with its quote as text, "
          "e.g. line 2, line 3."}},
    };
    for (const auto &c : cases) {
        for (const QString &lineBreak : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
            SCOPED_TRACE(std::string(c.Name) + (lineBreak.size() == 1 ? " (LF)" : " (CR LF)"));
            TTextLineReader reader(QString(c.Text).replace(QLatin1Char('\n'), lineBreak));
            TCSVRecord record;
            QStringList records, errors;
            TUnclosedQuotes unclosed(&errors);
            while (ReadHandEditedCSVRecord(record, reader, unclosed))
                records << Values(record).join(QLatin1Char('|'));
            // The message holds the number of lines, which is known only after the last record, so
            // Finish has to come before errors is compared.
            unclosed.Finish();
            EXPECT_EQ(records, c.Records);
            EXPECT_EQ(errors, c.Errors);
        }
    }

    // Without an errors list the quote fails the read.
    TTextLineReader reader(QStringLiteral("x,\"1\ny,2\n"));
    TCSVRecord record;
    TUnclosedQuotes unclosed(nullptr);
    EXPECT_THROW(ReadHandEditedCSVRecord(record, reader, unclosed), ECSVWrongFieldEnclosing);
}

TEST(CSVRecord, StrayQuotesOnEveryLineTakeLinearTime)
{
    // Each line's quote pairs with the next line's; every pairing is undone by giving one line
    // back. A rescan of what follows, or of the buffer, per line would take minutes here.
    const int rows = 50000;
    QByteArray bytes;
    // The quote opened in one row meets the next row's quote right before the word Row, where no
    // field can end, so it cannot be the closing one and each row has to be read by itself.
    for (int i = 0; i < rows; ++i)
        bytes += "task,\"Row " + QByteArray::number(i) + " has an open quote,4,1\r\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextLineReader reader(&buffer);
    TCSVRecord record;
    QStringList errors;
    TUnclosedQuotes unclosed(&errors);
    int records = 0;
    while (ReadHandEditedCSVRecord(record, reader, unclosed)) {
        // Row numbers start at 0 as records does, so a line lost, joined or repeated shows here.
        // ASSERT stops at the first wrong row instead of reporting thousands.
        ASSERT_EQ(record.FieldText(1), QStringLiteral("\"Row %1 has an open quote").arg(records));
        ++records;
    }
    unclosed.Finish();
    EXPECT_EQ(records, rows);
    EXPECT_EQ(errors, QStringList(QStringLiteral("ERROR: Quotes opened on %1 lines are never closed; each of those "
                                                 "lines was read with its quote as text, e.g. line 1, line 2.")
                                      .arg(rows)));
}
