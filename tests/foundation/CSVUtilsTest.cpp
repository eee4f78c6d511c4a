/*
 * Checks the coding of single CSV values, a reader that opens named sections of a CSV file, and a
 * writer that gathers lines in memory until Save. Most reader and writer tests put exact bytes on
 * disk first, so that BOMs, line ends and NUL characters are under their control. The reader gives
 * field values once OpenSection has succeeded, and Next then steps through the records until Eof.
 * Failures are often compared by their full message text, which ErrorOf extracts.
 */
#include "foundation/CSVUtils.h"
#include "foundation/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Takes bytes instead of text so that a test can place a BOM, mixed line ends or NUL characters
// exactly; the returned path goes straight to a reader.
QString WriteCSV(const QByteArray &aBytes, const QString &aName = QStringLiteral("data.csv"))
{
    const QString path = zuvtest::NewTempDir() + QLatin1Char('/') + aName;
    zuvtest::WriteFile(path, aBytes);
    return path;
}

// Turns a raised Exception into its message. A call that raises nothing yields a marker text, so
// the comparison fails with a readable value; exceptions of unrelated types pass through to the
// test framework.
template <typename F> QString ErrorOf(F aCall)
{
    try {
        aCall();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(CSVValueCoding, EncodeTable)
{
    // Commas and quotes cause quoting, with inner quotes doubled. Line breaks become the
    // two-character escapes \r and \n, and each backslash is doubled so that C:\Temp\R does not
    // decode to a line break. The NUL case passes its length, 8, because the text would otherwise
    // end at the NUL, and a blank takes its place.
    struct TCase
    {
        QString Text, Encoded;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("  blanks  "), QStringLiteral("  blanks  ")}, // blanks alone never quote
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("line1\r\nline2"), QStringLiteral("line1\\r\\nline2")},
        {QStringLiteral("C:\\Temp\\R"), QStringLiteral("C:\\\\Temp\\\\R")},
        {QString::fromUtf16(u"nul\u0000here", 8), QStringLiteral("nul here")},
        {QString(), QString()},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(EncodeCSVValue(c.Text), c.Encoded) << c.Text.toStdString();
}

TEST(CSVValueCoding, DecodeTable)
{
    // Escapes are resolved from left to right. In the field with three backslashes before n, the
    // first two give one backslash and the third forms a line break with the n. An unknown escape
    // such as \x stays as it is.
    struct TCase
    {
        QString Field, Text;
    } cases[] = {
        {QStringLiteral("\"a,b\""), QStringLiteral("a,b")},
        {QStringLiteral("\"\""), QStringLiteral("\"")}, // two quotes are one escaped quote
        {QStringLiteral("\"x\""), QStringLiteral("x")},
        {QStringLiteral("a\\Rb\\Nc"), QStringLiteral("a\rb\nc")}, // escapes ignore case
        {QStringLiteral("a\\\\Rb"), QStringLiteral("a\\Rb")},     // a doubled backslash protects the R
        {QStringLiteral("a\\\\\\nb"), QStringLiteral("a\\\nb")},
        {QStringLiteral("lone\\x"), QStringLiteral("lone\\x")},
        {QStringLiteral("  kept  "), QStringLiteral("  kept  ")},
        {QStringLiteral("say \"\"hi\"\""), QStringLiteral("say \"hi\"")},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(DecodeCSVValue(c.Field), c.Text) << c.Field.toStdString();
}

TEST(CSVValueCoding, HardValuesSurviveARecordLine)
{
    // The values combine commas, quotes, line breaks and backslashes before letters; the lone
    // quote is encoded as four quotes. The list ends with a filled value because splitting drops a
    // blank last field, so an empty one there would not come back.
    const QStringList values = {QStringLiteral("a, \"quoted\" word"), QStringLiteral("two\r\nlines\\and a \\R"),
                                QString(), QStringLiteral("\""), QStringLiteral("end")};
    QStringList encoded;
    for (const QString &v : values)
        encoded << EncodeCSVValue(v);
    const QString line = encoded.join(QLatin1Char(','));
    // A raw CR or LF in the line would break the record in two when read from a file.
    EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));

    QStringList back;
    // Splitting also decodes each field, so the result compares directly with the original values.
    SplitCSVLine(line, back);
    EXPECT_EQ(back, values);
}

TEST(CSVValueCoding, SplitTable)
{
    // Empty fields count at the start and in the middle, but a blank one after the last comma is
    // dropped: "ab,cd," gives two values. Blanks around other values are kept, and a line of
    // blanks gives no values.
    struct TCase
    {
        QString Line;
        QStringList Values;
    } cases[] = {
        {QStringLiteral("abc,,def"), {QStringLiteral("abc"), QString(), QStringLiteral("def")}},
        {QStringLiteral("ab,cd,"), {QStringLiteral("ab"), QStringLiteral("cd")}},
        {QStringLiteral("ab,cd,   "), {QStringLiteral("ab"), QStringLiteral("cd")}},
        {QStringLiteral(" a , b"), {QStringLiteral(" a "), QStringLiteral(" b")}},
        {QStringLiteral("\"x,y\",z"), {QStringLiteral("x,y"), QStringLiteral("z")}},
        {QStringLiteral(",a"), {QString(), QStringLiteral("a")}},
        {QStringLiteral("   "), {}},
    };
    for (const TCase &c : cases) {
        // The old entry shows that the list is replaced, even when the line yields nothing.
        QStringList got{QStringLiteral("stale")};
        SplitCSVLine(c.Line, got);
        EXPECT_EQ(got, c.Values) << c.Line.toStdString();
    }
}

TEST(CSVDataSet, ReadsSectionsInAnyOrder)
{
    // The bytes mix CRLF, LF and lone CR line ends, put blank lines before headers and between
    // records, and repeat the Tasks section with another header. Blank lines must neither end a
    // section nor count as records.
    const QString path = WriteCSV("\xEF\xBB\xBF"
                                  "\r\n"
                                  "[Tasks]\r\n"
                                  " Name , Count ,Note\r\n"
                                  "\r\n"
                                  "first,1,\"a,b\"\n"
                                  "   \r"
                                  "second,2\r\n"
                                  "[places]\r\n"
                                  "\r\n"
                                  "ID,Title\r\n"
                                  "7,Home\r\n"
                                  "[Tasks]\r\n"
                                  "Other\r\n"
                                  "shadowed\r\n");
    TCSVDataSetUTF8 ds(path);
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.Eof());

    ASSERT_TRUE(ds.OpenSection(QStringLiteral("PLACES")));
    EXPECT_TRUE(ds.Active());
    // The name is returned as the caller spelled it, not as "places" from the file.
    EXPECT_EQ(ds.SectionName(), QStringLiteral("PLACES"));
    EXPECT_EQ(ds.AsString(QStringLiteral("title")), QStringLiteral("Home"));
    // The next section line ends this one, so a single step past the only record reaches Eof, and
    // another step raises.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ErrorOf([&] { ds.Next(); }), QStringLiteral("CSVDataSet : EOF"));

    // The first section of a name wins; header names are trimmed and found without case.
    ASSERT_TRUE(ds.OpenSection(QStringLiteral("tasks")));
    // Three columns prove that the first Tasks section was taken, since the later one has just
    // "Other". It is opened after a section that stands below it in the file.
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.FieldNames(1), QStringLiteral("Count"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name")), QStringLiteral("first"));
    EXPECT_EQ(ds.AsInteger(QStringLiteral("COUNT")), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Note")), QStringLiteral("a,b"));
    // A line of blanks ended by a lone CR lies between the two records and is skipped.
    ds.Next();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Name")), QStringLiteral("second"));
    // Fewer values than columns: the missing ones read empty, typed readers give defaults.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Note")), QString());
    EXPECT_EQ(ds.AsInteger(QStringLiteral("Note"), 42), 42);
    // Access by index gives an empty text both for a value the record lacks and for an index out
    // of range; access by an unknown name raises instead.
    EXPECT_EQ(ds.Fields(2), QString());
    EXPECT_EQ(ds.Fields(-1), QString());
    // Index 5 is beyond the three columns, so the call changes nothing and raises nothing.
    ds.SetFields(5, QStringLiteral("ignored"));
    ds.SetFields(0, QStringLiteral("changed"));
    EXPECT_EQ(ds.Fields(0), QStringLiteral("changed"));
    ds.Next();
    EXPECT_TRUE(ds.Eof());

    // A section that is not found gives false, not an error, and the previously opened section is
    // given up: the reader is at Eof with an empty name.
    EXPECT_FALSE(ds.OpenSection(QStringLiteral("Missing")));
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.SectionName(), QString());
}

TEST(CSVDataSet, SectionlessFileAndFormatErrors)
{
    TCSVDataSetUTF8 plain(WriteCSV("\r\nA,B\r\n1,2\r\n"));
    // An empty name opens a file that has no section lines; the blank line ahead of the header is
    // skipped.
    ASSERT_TRUE(plain.OpenSection(QString()));
    EXPECT_EQ(plain.FieldByName(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_TRUE(plain.IsFieldExists(QStringLiteral("A")));
    EXPECT_FALSE(plain.IsFieldExists(QStringLiteral("C")));
    EXPECT_EQ(ErrorOf([&] { plain.FieldByName(QStringLiteral("C")); }),
              QStringLiteral("Error in CSVDataSet.FieldByName. Can not read field. Field name not found: \"C\""));

    // In Empty the next filled line is already another section line, which must not be taken as a
    // header. In Last only blanks remain up to the end of the file. Both sections exist, so
    // opening them raises instead of returning false.
    TCSVDataSetUTF8 noHeader(WriteCSV("[Empty]\r\n\r\n[Next]\r\nA\r\n[Last]\r\n  \r\n"));
    EXPECT_EQ(ErrorOf([&] { noHeader.OpenSection(QStringLiteral("Empty")); }),
              QStringLiteral("Invalid CSV file format. No fields in section Empty"));
    EXPECT_TRUE(noHeader.Eof());
    EXPECT_EQ(ErrorOf([&] { noHeader.OpenSection(QStringLiteral("Last")); }),
              QStringLiteral("Invalid CSV file format. No fields in section Last"));
    // A section with a header and no records is found, with Eof at once.
    EXPECT_TRUE(noHeader.OpenSection(QStringLiteral("Next")));
    EXPECT_TRUE(noHeader.Eof());
}

TEST(CSVDataSet, NULCharactersAreDroppedAndNamedOnce)
{
    const char bytes[] = "[Tasks]\r\nGUID,Caption,Note\r\n1,Bu\0y milk,two\0\0 litres\r\n2,Clean,\r\n";
    // The explicit length keeps the NULs inside the text and leaves out just the terminator of the
    // literal; a plain char pointer would end at the first NUL.
    TCSVDataSetUTF8 ds(WriteCSV(QByteArray(bytes, sizeof bytes - 1)));
    // A section read twice names its lines once.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(ds.OpenSection(QStringLiteral("Tasks")));
        EXPECT_EQ(ds.AsString(QStringLiteral("Caption")), QStringLiteral("Buy milk"));
        EXPECT_EQ(ds.AsString(QStringLiteral("Note")), QStringLiteral("two litres"));
        ds.Next();
        EXPECT_EQ(ds.AsString(QStringLiteral("Caption")), QStringLiteral("Clean"));
    }
    EXPECT_EQ(ds.TakeWarnings(),
              QStringList({"ERROR: The \"Caption\" value of the record on line 3 held a NUL character, which was "
                           "dropped; the rest of the text is kept.",
                           "ERROR: The \"Note\" value of the record on line 3 held 2 NUL characters, which were "
                           "dropped; the rest of the text is kept."}));
    // Taking the warnings empties the list.
    EXPECT_TRUE(ds.TakeWarnings().isEmpty());
}

TEST(CSVDataSet, MissingFileFailsAfterRetries)
{
    // The pause is a static member shared by all readers, so the old value is put back below,
    // ahead of the checks, and later tests are not affected.
    const int saved = TCSVDataSetUTF8::OpenRetryPauseMs;
    TCSVDataSetUTF8::OpenRetryPauseMs = 15;
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/absent.csv");
    TCSVDataSetUTF8 ds(path);
    QElapsedTimer t;
    t.start();
    const QString msg = ErrorOf([&] { ds.OpenSection(QStringLiteral("Tasks")); });
    const qint64 elapsed = t.elapsed();
    TCSVDataSetUTF8::OpenRetryPauseMs = saved;

    EXPECT_EQ(msg, QStringLiteral("Could not open file: \"%1\" File not found.. Error code: 0").arg(path));
    EXPECT_GE(elapsed, 4 * 15); // four pauses, none after the last attempt
    EXPECT_FALSE(ds.Active());

    // Once the file appears, the same reader loads it; a new name makes it inactive again.
    zuvtest::WriteFile(path, "[Tasks]\r\nX\r\nv\r\n");
    EXPECT_TRUE(ds.OpenSection(QStringLiteral("Tasks")));
    // Setting a name closes the reader even when it is the same name as before.
    ds.SetFileName(path);
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.EofSys());
}

TEST(CSVDataSet, TypedReaders)
{
    // The row holds edge values: " 5" with a leading blank, "5 " with a trailing one, the smallest
    // qint64, and 9223372036854775808, which is one more than the largest.
    TCSVDataSetUTF8 ds(WriteCSV("I,Neg,Big,Bool,Yes,Empty,Word,Spaced,Trail,Min64,Over64\r\n"
                                "12,-7,9000000000,-1,True,,abc, 5,5 ,-9223372036854775808,9223372036854775808\r\n"));
    ASSERT_TRUE(ds.OpenSection(QString()));
    EXPECT_EQ(ds.AsInteger(QStringLiteral("I")), 12);
    EXPECT_EQ(ds.AsInteger(QStringLiteral("Neg")), -7);
    // A leading blank is accepted, while the trailing blank in the Trail column raises below.
    EXPECT_EQ(ds.AsInteger(QStringLiteral("Spaced")), 5);
    EXPECT_EQ(ds.AsInt64(QStringLiteral("Big")), Q_INT64_C(9000000000));
    // Booleans are read from numbers, here -1; the word "True" in the Yes column is refused by the
    // strict reader.
    EXPECT_TRUE(ds.AsBoolean(QStringLiteral("Bool")));
    EXPECT_EQ(ds.AsInt64(QStringLiteral("Min64")), std::numeric_limits<qint64>::min());
    // A value out of range must raise, not wrap around. The Min64 value fits 64 bits but not the
    // int that AsInteger gives, so it raises there too.
    EXPECT_THROW(ds.AsInt64(QStringLiteral("Over64")), EConvertError);
    EXPECT_THROW(ds.AsInteger(QStringLiteral("Min64")), EConvertError);

    // Strict readers raise conversion errors on anything but a decimal integer.
    for (const char *name : {"Big", "Yes", "Empty", "Word", "Trail"})
        EXPECT_THROW(ds.AsInteger(QString::fromLatin1(name)), EConvertError) << name;
    EXPECT_THROW(ds.AsBoolean(QStringLiteral("Yes")), EConvertError);
    EXPECT_THROW(ds.AsBoolean(QStringLiteral("Empty")), EConvertError);
    // An unknown column raises ECSVError, which keeps it apart from a value that cannot be
    // converted.
    EXPECT_THROW(ds.AsInteger(QStringLiteral("Nope")), ECSVError);

    // Readers with a default never raise.
    EXPECT_EQ(ds.AsInteger(QStringLiteral("Big"), 3), 3);
    // The default also covers an unknown column, not just an unreadable value or one too large,
    // like 9000000000 for AsInteger.
    EXPECT_EQ(ds.AsInt64(QStringLiteral("Nope"), -1), Q_INT64_C(-1));
    EXPECT_EQ(ds.AsBoolean(QStringLiteral("Yes"), true), true);
    EXPECT_EQ(ds.AsBoolean(QStringLiteral("Empty"), false), false);
    EXPECT_EQ(ds.AsString(QStringLiteral("Nope"), QStringLiteral("d")), QStringLiteral("d"));
    // For text the default is not used when the column exists and holds a value.
    EXPECT_EQ(ds.AsString(QStringLiteral("Word"), QStringLiteral("d")), QStringLiteral("abc"));
    EXPECT_EQ(ds.AsDouble(QStringLiteral("Word"), 1.5), 1.5);
    EXPECT_EQ(ds.AsDateTime(QStringLiteral("Word"), 2.0), 2.0);
}

TEST(CSVDataSet, DateAndNumberReaders)
{
    // The Comma value is quoted in the file so that its comma does not split it into two fields.
    TCSVDataSetUTF8 ds(WriteCSV("When,Day,Empty,Bad,Num,Comma,Word\r\n"
                                "2024-03-05T14:07:09,2024-03-05,,2024-13-01,45401.5,\"1,25\",x\r\n"));
    ASSERT_TRUE(ds.OpenSection(QString()));
    EXPECT_EQ(ds.AsDateTime(QStringLiteral("When")), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(ds.AsDateTime(QStringLiteral("Day")), EncodeDate(2024, 3, 5));
    // An empty date reads as 0.0 even without a default, while an empty number raises further
    // down.
    EXPECT_EQ(ds.AsDateTime(QStringLiteral("Empty")), 0.0);
    EXPECT_THROW(ds.AsDateTime(QStringLiteral("Bad")), EConvertError);
    EXPECT_EQ(ds.AsDateTime(QStringLiteral("Bad"), 7.0), 7.0);
    EXPECT_EQ(ds.AsDouble(QStringLiteral("Num")), 45401.5);
    // A decimal comma is accepted as well as a point, so "1,25" reads as 1.25.
    EXPECT_EQ(ds.AsDouble(QStringLiteral("Comma")), 1.25);
    EXPECT_THROW(ds.AsDouble(QStringLiteral("Word")), EConvertError);
    EXPECT_THROW(ds.AsDouble(QStringLiteral("Empty")), EConvertError);
    EXPECT_EQ(ds.AsDouble(QStringLiteral("Empty"), -2.5), -2.5);
}

TEST(CSVWriter, WritesUTF8LinesWithCRLF)
{
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/out.csv");
    {
        TCSVWritterUTF8 w(path, false);
        // An empty text still produces a line, which is the leading CRLF in the bytes expected
        // below.
        w.WriteLn(QString());
        // Each of the three arguments becomes a line of its own and is written as given: the
        // commas cause no quoting.
        w.WriteParameters(QStringLiteral("[Tasks]"), QStringLiteral("Name,Note"), QStringLiteral("Grüße,x"));
        // Every item gets its own line; the items are not joined into one record.
        w.WriteStrings({QStringLiteral("a"), QStringLiteral("b")});
        EXPECT_FALSE(QFile::exists(path)); // nothing reaches the disk before Save
        w.Save();
        EXPECT_TRUE(w.Lines().isEmpty());
        // The two non-ASCII letters become two UTF-8 bytes each. The literal is split before "e"
        // because a hex escape takes in all hex digits that follow, and "e" is one.
        EXPECT_EQ(zuvtest::ReadFile(path), QByteArray("\r\n[Tasks]\r\nName,Note\r\nGr\xC3\xBC\xC3\x9F"
                                                      "e,x\r\na\r\nb\r\n"));
        // A second Save has nothing to write and leaves the file alone.
        zuvtest::WriteFile(path, "changed");
        w.Save();
        EXPECT_EQ(zuvtest::ReadFile(path), QByteArray("changed"));
    }
    // The writer has been destroyed by now with no lines pending, so its destructor left the file
    // alone too.
    EXPECT_EQ(zuvtest::ReadFile(path), QByteArray("changed"));

    // Without append an existing file is replaced; the destructor saves.
    {
        TCSVWritterUTF8 w(path, false);
        w.WriteLn(QStringLiteral("new"));
    }
    EXPECT_EQ(zuvtest::ReadFile(path), QByteArray("new\r\n"));

    // In append mode the lines follow the existing content (its BOM dropped).
    zuvtest::WriteFile(path, "\xEF\xBB\xBFold1\r\nold2");
    {
        // The existing last line, "old2", has no line end; the result must give it a CRLF so that
        // "more" does not run on from it.
        TCSVWritterUTF8 w(path, true);
        w.WriteLn(QStringLiteral("more"));
        w.Save();
    }
    EXPECT_EQ(zuvtest::ReadFile(path), QByteArray("old1\r\nold2\r\nmore\r\n"));

    // Append to a file that does not exist yet creates it.
    const QString fresh = zuvtest::NewTempDir() + QStringLiteral("/fresh.csv");
    TCSVWritterUTF8 a(fresh, true);
    a.WriteLn(QStringLiteral("x"));
    a.Save();
    EXPECT_EQ(zuvtest::ReadFile(fresh), QByteArray("x\r\n"));

    // What was written reads back through the reader.
    TCSVDataSetUTF8 ds(path);
    // The file has no section lines, so the empty name opens it and its first line, "old1", serves
    // as the header.
    ASSERT_TRUE(ds.OpenSection(QString()));
    EXPECT_EQ(ds.FieldNames(0), QStringLiteral("old1"));
}

TEST(CSVWriter, FailuresNameTheFile)
{
    const QString dir = zuvtest::NewTempDir();
    const QString noFolder = dir + QStringLiteral("/missing/out.csv");
    // Creating the writer does not touch the missing folder; the failure appears on Save, and its
    // message gives the target path.
    TCSVWritterUTF8 w(noFolder, false);
    w.WriteLn(QStringLiteral("x"));
    EXPECT_EQ(ErrorOf([&] { w.Save(); }), QStringLiteral("Could not create temp file: ") + noFolder);
    EXPECT_EQ(w.Lines().size(), 1); // kept for another attempt

    // A folder occupies the target name, so Save cannot replace it with a file and must raise with
    // that path in the message.
    QDir().mkpath(dir + QStringLiteral("/folder.csv"));
    TCSVWritterUTF8 d(dir + QStringLiteral("/folder.csv"), false);
    d.WriteLn(QStringLiteral("x"));
    EXPECT_EQ(ErrorOf([&] { d.Save(); }), QStringLiteral("Could not delete temp file: ") + dir +
                                              QStringLiteral("/folder.csv"));
}
