/*
 * Checks the general helpers by giving them fixed input and comparing the exact output: tokens and
 * text, HTML to plain text, lists and sorting, Base64, files, versions, ranges and XML lookup. The
 * tests are independent of each other. Those that need files work in a new temporary folder, and
 * the one for retries replaces the real pause by a recorder, so it can check the schedule without
 * waiting. Line ends are part of the results: HTML text uses a bare \r, text files \r\n.
 */
#include "foundation/Services.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

TEST(Services, ExtractAndCountTokens)
{
    struct Case { const char *text, *sep; int index; const char *token; };
    // Tokens count from 1, so index 0 gives nothing, as does an index past the end. With an empty
    // separator the text is not split and comes back whole, even for index 2.
    const Case cases[] = {
        {"a;b;c", ";", 2, "b"},  {"a;b;c", ";", 3, "c"}, {"a;b;c", ";", 4, ""}, {"a;b;c", ";", 0, ""},
        {"", ";", 1, ""},        {"a;b", "", 2, "a;b"},   {"a::b", "::", 2, "b"}, {";a", ";", 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractToken(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), c.index), QString::fromUtf8(c.token))
            << c.text << " #" << c.index;

    struct Count { const char *text, *sep; int count; };
    // A separator at the end adds no token but one at the start does: "a,b," has two, ",a" has two
    // and "," has one. An empty separator counts as 0, although ExtractToken returns the whole
    // text for it.
    const Count counts[] = {{"a,b,c", ",", 3}, {"a,b,", ",", 2}, {",a", ",", 2}, {"abc", ",", 1},
                            {"", ",", 0},      {"a,b", "", 0},   {",", ",", 1}};
    for (const Count &c : counts)
        EXPECT_EQ(CountTokens(QString::fromUtf8(c.text), QString::fromUtf8(c.sep)), c.count) << c.text;
}

// "aaaa" shrinks to "aaa", then "aa", then "a"; a single pass over the text would stop at "aa".
TEST(Services, StringReplaceAllReachesFixedPointAndEnds)
{
    // Searching again from the start collapses runs.
    EXPECT_EQ(StringReplaceAll(QStringLiteral("aaaa"), QStringLiteral("aa"), QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(StringReplaceAll(QStringLiteral("x  y   z"), QStringLiteral("  "), QStringLiteral(" ")),
              QStringLiteral("x y z"));
    // Old and new text are equal here, so searching again would find the same place for ever; the
    // call must still end.
    EXPECT_EQ(StringReplaceAll(QStringLiteral("abc"), QStringLiteral("b"), QStringLiteral("b")), QStringLiteral("abc"));
    // Empty search text would match everywhere, so the input comes back unchanged.
    EXPECT_EQ(StringReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    // New text that holds the old one would never be exhausted: each original occurrence is
    // replaced once.
    EXPECT_EQ(StringReplaceAll(QStringLiteral("a-b-c"), QStringLiteral("-"), QStringLiteral("--")),
              QStringLiteral("a--b--c"));
    // The new "\r\n" contains the old "\n", so this too must be a single pass, or each result
    // would be replaced again.
    EXPECT_EQ(StringReplaceAll(QStringLiteral("\nx\n"), QStringLiteral("\n"), QStringLiteral("\r\n")),
              QStringLiteral("\r\nx\r\n"));
}

TEST(Services, SmallTextHelpers)
{
    // The limit counts the characters kept, and the dots come on top: three letters give six
    // characters. A text exactly at the limit stays whole, and a negative limit means no cut.
    EXPECT_EQ(TruncateWithEllipsis(QStringLiteral("abcdef"), 3), QStringLiteral("abc..."));
    EXPECT_EQ(TruncateWithEllipsis(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(TruncateWithEllipsis(QStringLiteral("abc"), -1), QStringLiteral("abc"));
    EXPECT_EQ(PluralText(1, QStringLiteral("%d task"), QStringLiteral("%d tasks"), QStringLiteral("no tasks")),
              QStringLiteral("1 task"));
    // Only 1 takes the singular; a negative count takes the plural and keeps its sign. Zero has a
    // text of its own, which is empty when the caller gives none.
    EXPECT_EQ(PluralText(-2, QStringLiteral("%d task"), QStringLiteral("%d tasks")), QStringLiteral("-2 tasks"));
    EXPECT_EQ(PluralText(0, QStringLiteral("%d task"), QStringLiteral("%d tasks")), QString());
    EXPECT_EQ(PluralText(0, QStringLiteral("%d task"), QStringLiteral("%d tasks"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(DigitsOnly(QStringLiteral("+1 (555) 0-1a")), QStringLiteral("155501"));
    // Both signs of a pair are dropped, not turned into one, so two blanks remain between the
    // words.
    EXPECT_EQ(StripAmpersands(QStringLiteral("&Save && go")), QStringLiteral("Save  go"));
    // A value outside the range becomes the minimum, not the nearest bound: 15 in 1..10 gives 1,
    // not 10.
    EXPECT_EQ(ValueInRangeOrMin(15, 1, 10), 1);
    EXPECT_EQ(ValueInRangeOrMin(-3, 1, 10), 1);
    EXPECT_EQ(ValueInRangeOrMin(10, 1, 10), 10);
}

TEST(Services, HTMLToPlainText)
{
    struct Case { const char *html, *text; };
    // Outside <pre>, blanks and line breaks fold into one blank. Tag names match in any case but
    // in full, so <bra> is not a <br>. Entities are decoded once: &amp;lt; becomes &lt; and stays
    // so. A closing block ends its line once, and cells of a row are parted by a tab.
    const Case cases[] = {
        {"Hello<br/>a &amp; b", "Hello\ra & b"},
        {"  <P>one</p>two  ", "one\rtwo"},
        {"<BR >x<bra>y<b>z</b>", "\rxyz"},
        {"a  \t b\r\nc", "a b c"},
        {"x <i>y</i>", "x y"},
        {"<p>1.5-2мес\nВсего</p>\n  <p>a \n<br/>\tb\t<b> c</b> </p>", "1.5-2мес Всего\ra\r\tb c"},
        {"&lt;tag&gt; &quot;q&quot; &apos;s&apos; &amp;lt;", "<tag> \"q\" 's' &lt;"},
        {"   ", ""},
        // Every block ends its line, however the writer indents it.
        {"<ul>\n  <li>milk</li>\n  <li>eggs</li>\n  <li>bread</li>\n</ul>", "milk\reggs\rbread"},
        {"<div>one</div><div>two</div>three", "one\rtwo\rthree"},
        {"<h1>Title</h1><H3 class=\"x\">Sub</H3><blockquote><p>said</p></blockquote>after",
         "Title\rSub\rsaid\rafter"},
        {"<table><tr><td>Name</td>\n<td>Size</td></tr><tr><th>a</th><td>1</td></tr></table>", "Name\tSize\ra\t1"},
        {"text<div>block</div>", "text\rblock"},
        // Nested blocks end one line, not one per level.
        {"<div><div><p>deep</p></div></div><p>next</p>", "deep\rnext"},
        // An empty paragraph is one blank line, written either way.
        {"<p>a</p><p><br/></p><p>b</p>", "a\r\rb"},
        {"<p>a</p><p/><p></p><p>b</p>", "a\r\r\rb"},
        {"<p>a<br/></p><p>b</p>", "a\rb"},
        // Preformatted text keeps its blanks and lines.
        {"<pre>\nint  a;\r\n\tif (a)  b();\n</pre><p>c  d</p>", "int  a;\r\tif (a)  b();\rc d"},
        // Namespace prefixes and comments.
        {"<xhtml:p>one</xhtml:p><xhtml:p>two<xhtml:br/>three</xhtml:p><!-- p -->", "one\rtwo\rthree"},
        // A link keeps its address after its text, once when the text says it already.
        {"See <a href=\"https://x.org/a?b=1&amp;c=&quot;2&quot;\">the <b>shop</b></a>.", "See the shop (https://x.org/a?b=1&c=\"2\")."},
        {"<xhtml:a class='l' HREF='https://x.org'> https://x.org </xhtml:a> and <a href=\"mailto:ann@x.org\">ann@x.org</a>",
         "https://x.org and ann@x.org"},
        {"go <a href=\"https://x.org\"></a> now, <a href=\"u\"/>, <a name=\"top\">here</a>", "go https://x.org now, u, here"},
        // Blanks around the text, no-break ones too, and a closing slash do not make it another address.
        {"<a href=\"https://x.org/133\">https://x.org/133\u00a0 </a>and <a href=\"https://x.org/\">https://x.org</a>",
         "https://x.org/133\u00a0 and https://x.org"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HTMLToPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;

    // Pictures leave no text; the caller learns how many there were.
    THTMLTextFound found;
    // The second paragraph holds nothing but a picture and is left as an empty line. A picture tag
    // counts with or without its closing slash and in any case.
    EXPECT_EQ(HTMLToPlainText(QStringLiteral("<p>a<img src=\"1.png\"/></p><p><IMG SRC='2.png'></p>"), &found),
              QStringLiteral("a\r"));
    EXPECT_EQ(found.Pictures, 2);

    // A link within the document names the item it leads to in place of its address, or only
    // its text where there is none.
    THTMLTextFound links;
    // Receives the address with its entities decoded, so both spellings of the link below arrive
    // as #t'1'. An empty answer means that no item is known; "#gone" then leaves just its text,
    // while the web link still shows its address.
    links.LinkedItemName = [](const QString &aAddress) {
        return aAddress == QLatin1String("#t'1'") ? QStringLiteral("Plan & budget") : QString();
    };
    EXPECT_EQ(HTMLToPlainText(QStringLiteral("<p><a href=\"#t&apos;1&apos;\">the plan</a>, <a href=\"#t'1'\"/>, "
                                             "<a href=\"#gone\">old</a>, <a href=\"https://x.org\">x</a></p>"),
                              &links),
              QStringLiteral("the plan (see \"Plan & budget\"), see \"Plan & budget\", old, x (https://x.org)"));
}

TEST(Services, ListHelpers)
{
    int a = 1, b = 2, c = 3;
    QList<int *> items{&a, &b, &a, &c, &b};
    RemoveDuplicateItems(items);
    // Of equal items the last one stays: in a, b, a, c, b the first a and the first b go, which
    // leaves a, c, b.
    EXPECT_EQ(items, (QList<int *>{&a, &c, &b}));

    // Order does not matter but the number of each item does, so a, b, b and a, a, b differ
    // although they hold the same items.
    EXPECT_TRUE(SameListItems(QList<int *>{&a, &b, &b}, QList<int *>{&b, &a, &b}));
    EXPECT_FALSE(SameListItems(QList<int *>{&a, &b, &b}, QList<int *>{&a, &a, &b}));
    EXPECT_FALSE(SameListItems(QList<int *>{&a}, QList<int *>{&a, &a}));

    // The first list must be a sorted one, which is what the true asks for.
    TStringList sorted(true);
    for (const char *s : {"b", "A", "c"})
        sorted.Add(QString::fromLatin1(s));
    TStringList other;
    for (const char *s : {"C", "a", "B"})
        other.Add(QString::fromLatin1(s));
    // Equal although the letters differ in case as well as in order.
    EXPECT_TRUE(CompareStringListsNoOrder(sorted, other));
    other.Put(0, QStringLiteral("d"));
    EXPECT_FALSE(CompareStringListsNoOrder(sorted, other));
    // With the arguments swapped the unsorted list comes first, which is refused by an exception
    // and not answered with false.
    EXPECT_THROW(CompareStringListsNoOrder(other, sorted), TZUVInternalError);
}

TEST(Services, QuickSortWithSwapMovesTheParallelData)
{
    std::vector<int> keys{5, 3, 9, 1, 5, 7, 2, 8, 0, 6};
    std::vector<int> parallel(keys.size());
    // Each value is ten times its key, so any pair torn apart by the sort shows up in the last
    // loop.
    for (size_t i = 0; i < keys.size(); ++i)
        parallel[i] = keys[i] * 10;
    // The bounds are both inclusive, hence size - 1. The sort moves the keys itself and calls the
    // swap with the two positions, so the second array must be changed there in step. The
    // comparison returns a negative, zero or positive number.
    QuickSortWithSwap(
        keys, 0, int(keys.size()) - 1, [&](int i, int j) { std::swap(parallel[i], parallel[j]); },
        [](int x, int y) { return x - y; });
    // The key 5 occurs twice with the same parallel value, so the order of equal keys is not
    // pinned down here.
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 5, 5, 6, 7, 8, 9}));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(parallel[i], keys[i] * 10);
}

TEST(Services, Base64)
{
    QBuffer in;
    in.setData(QByteArrayLiteral("abc"));
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(StreamToBase64(in), QByteArrayLiteral("YWJj"));
    // QBuffer ignores setData while it is open, so it has to be closed before each new content.
    in.close();
    in.setData(QByteArrayLiteral("ab"));
    in.open(QIODevice::ReadOnly);
    in.seek(2);
    EXPECT_EQ(StreamToBase64(in), QByteArrayLiteral("YWI=")); // from position 0 whatever the position
    in.close();
    in.setData(QByteArrayLiteral("a"));
    in.open(QIODevice::ReadOnly);
    // Three bytes fill four characters exactly, two leave one "=" and one byte leaves two.
    EXPECT_EQ(StreamToBase64(in), QByteArrayLiteral("YQ=="));

    // The target is replaced, not overwritten in part, and left at position 0.
    QBuffer out;
    out.setData(QByteArrayLiteral("older and longer content"));
    out.open(QIODevice::ReadWrite);
    out.seek(5);
    Base64ToStream(QByteArrayLiteral("YWI="), out);
    EXPECT_EQ(out.data(), QByteArrayLiteral("ab"));
    EXPECT_EQ(out.pos(), 0);
    // Decoding stops at the first character outside the alphabet.
    Base64ToStream(QByteArrayLiteral("YWJj\r\nZGVm"), out);
    // Only "YWJj" is decoded; the line break ends the input, so "ZGVm" behind it is dropped
    // without an error.
    EXPECT_EQ(out.data(), QByteArrayLiteral("abc"));

    // Takes each byte value through both directions, zero included. 256 bytes are 85 groups of
    // three and one byte over, so the padding is covered too.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QBuffer round;
    round.setData(all);
    round.open(QIODevice::ReadOnly);
    // Handed over without being opened, unlike the buffer above, and it must be filled all the
    // same.
    QBuffer back;
    Base64ToStream(StreamToBase64(round), back);
    EXPECT_EQ(back.data(), all);
}

TEST(Services, PathsAndTextFiles)
{
    // An empty path stays empty: a separator added to it would turn "no path" into the root
    // folder.
    EXPECT_EQ(IncludeTrailingBackslash(QString()), QString());
    EXPECT_EQ(IncludeTrailingBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(IncludeTrailingBackslash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QString()), QStringLiteral("/a"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    // A slash at the start of the second part does not make it absolute, and the two parts are
    // still joined by one slash.
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QStringLiteral("/b")), QStringLiteral("/a/b"));

    const QString dir = zuvtest::NewTempDir();
    // A file that is not there reads as empty text instead of raising an error.
    EXPECT_EQ(ReadTextFile(dir + QStringLiteral("/missing.txt")), QString());
    zuvtest::WriteFile(dir + QStringLiteral("/lf.txt"), QByteArrayLiteral("one\ntwo"));
    // Line ends become \r\n, and the last line gets one even where the file has none.
    EXPECT_EQ(ReadTextFile(dir + QStringLiteral("/lf.txt")), QStringLiteral("one\r\ntwo\r\n"));
    zuvtest::WriteFile(dir + QStringLiteral("/ansi.txt"), QByteArrayLiteral("caf\xE9"));
    // The single byte E9 is not valid UTF-8, so the file is read as one-byte text, where it stands
    // for é.
    EXPECT_EQ(ReadTextFile(dir + QStringLiteral("/ansi.txt")), QStringLiteral("caf\u00E9\r\n"));
    zuvtest::WriteFile(dir + QStringLiteral("/bom.txt"), QByteArrayLiteral("\xEF\xBB\xBFx\xC3\xA9"));
    // With the UTF-8 mark in front, the two bytes C3 A9 are one character, and the mark itself is
    // not part of the text.
    EXPECT_EQ(ReadTextFile(dir + QStringLiteral("/bom.txt")), QStringLiteral("x\u00E9\r\n"));

    const QString target = dir + QStringLiteral("/sub/log.txt");
    // The "sub" folder does not exist yet, so appending has to create it.
    AppendTextFile(dir + QStringLiteral("/lf.txt"), target, QStringLiteral("== head"));
    AppendTextFile(dir + QStringLiteral("/lf.txt"), target, QString());
    // Each append writes the heading line if there is one, then the text, then an empty line. The
    // second call has an empty heading and so begins directly with "one".
    EXPECT_EQ(zuvtest::ReadFile(target), QByteArrayLiteral("== head\r\none\r\ntwo\r\n\r\none\r\ntwo\r\n\r\n"));

    const QString lf = SpecialFolderPath(TSpecialFolder::LocalAppData, true);
    // The folder must lie under the temporary root, so that the tests do not touch the real data
    // of the user who runs them.
    EXPECT_TRUE(lf.startsWith(zuvtest::TempRoot())) << lf.toStdString();
    EXPECT_TRUE(QFileInfo(LocalAppDataFolder()).isDir());
}

namespace {
// While it lives, pauses between retries are noted in milliseconds instead of being waited for.
// Declare it inside a block of its own: there is one hook for the whole program, so two of them
// alive together would get in each other's way.
struct TRecordedPauses
{
    std::vector<int> Pauses;
    TRecordedPauses()
    {
        SetRetrySleep([this](int ms) { Pauses.push_back(ms); });
    }
    // The hook points into this object, so it has to be removed before the object is gone.
    ~TRecordedPauses() { SetRetrySleep(nullptr); }
};
} // namespace

TEST(Services, MoveAndDeleteWithRetries)
{
    const QString dir = zuvtest::NewTempDir();
    const QString from = dir + QStringLiteral("/from.txt");
    const QString to = dir + QStringLiteral("/to.txt");
    {
        TRecordedPauses rec;
        // Nothing is in the way of the first move, so it succeeds at once and no pause may be
        // recorded.
        zuvtest::WriteFile(from, "new");
        EXPECT_TRUE(MoveFileWithRetries(from, to));
        EXPECT_TRUE(rec.Pauses.empty());
        // A target in the way is cleared on the first retry.
        zuvtest::WriteFile(from, "newer");
        EXPECT_TRUE(MoveFileWithRetries(from, to));
        EXPECT_EQ(zuvtest::ReadFile(to), QByteArrayLiteral("newer"));
        // One failed attempt and one pause of 100 ms: the old target was removed and the second
        // attempt went through.
        EXPECT_EQ(rec.Pauses, (std::vector<int>{100}));
    }
    {
        // A missing source fails at once.
        TRecordedPauses rec;
        EXPECT_FALSE(MoveFileWithRetries(dir + QStringLiteral("/none"), to));
        EXPECT_TRUE(rec.Pauses.empty());
    }
    {
        // A target that can never be cleared (a non-empty folder) goes through the whole schedule.
        TRecordedPauses rec;
        const QString blocked = dir + QStringLiteral("/blocked");
        // The inner folder keeps "blocked" from being empty, so it cannot be removed as a target.
        QDir().mkpath(blocked + QStringLiteral("/inner"));
        zuvtest::WriteFile(from, "x");
        EXPECT_FALSE(MoveFileWithRetries(from, blocked));
        EXPECT_EQ(rec.Pauses.size(), 4u * 4u + 5u); // 4 deletion loops of 4 pauses each, 5 move pauses
        EXPECT_EQ(rec.Pauses.back(), 1000);
        // A move that gives up must leave the source where it was.
        EXPECT_TRUE(QFileInfo::exists(from));

        // Forgets the pauses of the move, so that the next check sees those of a single deletion
        // loop.
        rec.Pauses.clear();
        EXPECT_FALSE(DeleteFileWithRetries(blocked));
        EXPECT_EQ(rec.Pauses, (std::vector<int>{100, 100, 100, 100}));
        EXPECT_THROW(DeleteTempFile(blocked), EFileError);
        // EXPECT_THROW does not hand over the exception, so a second call is needed to look at the
        // message.
        try {
            DeleteTempFile(blocked);
        } catch (const EFileError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Could not delete temp file: ") + blocked);
        }
    }
    EXPECT_TRUE(DeleteFileWithRetries(to));
    // The aim is that the file is absent, so a file that is already gone counts as success.
    EXPECT_TRUE(DeleteFileWithRetries(to)); // already gone
}

TEST(Services, CopyFileOrRaise)
{
    const QString dir = zuvtest::NewTempDir();
    zuvtest::WriteFile(dir + QStringLiteral("/a"), "content");
    // The old target is longer than the source on purpose: a copy written over it without
    // truncation would leave its tail behind.
    zuvtest::WriteFile(dir + QStringLiteral("/b"), "old content that is longer");
    CopyFileOrRaise(dir + QStringLiteral("/a"), dir + QStringLiteral("/b"));
    EXPECT_EQ(zuvtest::ReadFile(dir + QStringLiteral("/b")), QByteArrayLiteral("content"));
    EXPECT_THROW(CopyFileOrRaise(dir + QStringLiteral("/none"), dir + QStringLiteral("/c")), EFileError);
    // A missing target folder is an error here; unlike AppendTextFile, the copy does not create
    // it.
    EXPECT_THROW(CopyFileOrRaise(dir + QStringLiteral("/a"), dir + QStringLiteral("/no/such/dir/c")), EFileError);
}

TEST(Services, VersionTexts)
{
    const QString v = QStringLiteral("1, 4, 0, 12");
    // The flags stand for the fourth, third and second number, in that order. A false one cuts its
    // number and those after it: with the middle flag off, "1, 4, 0, 12" becomes 1.4, even though
    // the first flag is on.
    EXPECT_EQ(CutVersionText(v, true, true, true), QStringLiteral("1.4.0.12"));
    EXPECT_EQ(CutVersionText(v, false, true, true), QStringLiteral("1.4.0"));
    EXPECT_EQ(CutVersionText(v, true, false, true), QStringLiteral("1.4"));
    EXPECT_EQ(CutVersionText(v, true, true, false), QStringLiteral("1"));
    // Numbers that the text does not have are not filled in with zeros.
    EXPECT_EQ(CutVersionText(QStringLiteral("2.1"), false, true, true), QStringLiteral("2.1"));

    // Pins the program's own version, so these two lines must follow when it changes. The suffix
    // is appended as it is, with its leading blank.
    EXPECT_EQ(GetAppVersionText(false, QString(), true), QStringLiteral("1.4.0"));
    EXPECT_EQ(GetAppVersionText(true, QStringLiteral(" beta"), true), QStringLiteral("1.4.0.0 beta"));
    EXPECT_EQ(GetFileVersionText(zuvtest::DataPath(QStringLiteral("none")), true, true, true), QString());
    const QString dir = zuvtest::NewTempDir();
    zuvtest::WriteFile(dir + QStringLiteral("/other"), "x");
    // A file that exists but carries no version information gives the same empty text as a missing
    // one.
    EXPECT_EQ(GetFileVersionText(dir + QStringLiteral("/other"), true, true, true), QString());

    const QString msg = FormatNewerVersionMessage();
    // The uneven line ends in the message are part of the expected text and must match exactly.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("This file was created with newer version of ZUV. Please download new "
                                              "version of application from ") +
                               ProductDownloadAddress() + QStringLiteral(" to read this file. \n\r\n\rIf you still")));
    EXPECT_TRUE(msg.endsWith(QStringLiteral("import this XML in old version.")));
    EXPECT_FALSE(IsRussianLocalization());
}

TEST(Services, ValidateParamRange)
{
    EXPECT_NO_THROW(ValidateParamRange(3, 1, 5, QString(), QStringLiteral("x")));
    // Both bounds belong to the range.
    EXPECT_NO_THROW(ValidateParamRange(255, 0, 255, QString(), QStringLiteral("x")));
    struct Case { int value; const char *message, *expected; };
    // 256 + 3 would be 3, inside 1..5, if the value were cut to one byte, so the check has to see
    // the whole number. An empty message selects the standard text, and the parameter's name is
    // added to either.
    const Case cases[] = {
        {0, "", "Parameter value validation error: Priority"},
        {6, "Bad: ", "Bad: Priority"},
        {256 + 3, "", "Parameter value validation error: Priority"},
        {-1, "", "Parameter value validation error: Priority"},
    };
    for (const Case &c : cases) {
        try {
            ValidateParamRange(c.value, 1, 5, QString::fromUtf8(c.message), QStringLiteral("Priority"));
            // Reached only when no exception came; without this line a value that was wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << c.value;
        } catch (const EArgumentError &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.expected));
        }
    }
}

TEST(Services, XMLNavigation)
{
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral("<r><a><b>1</b><B>2</B></a><a><c/></a></r>"));
    const TXMLNode root = doc.DocumentElement();
    // An empty path means the starting node itself.
    EXPECT_EQ(FindXMLNodeByPath(QString(), root), root);
    EXPECT_EQ(FindXMLNodeByPath(QStringLiteral("a/b"), root).Text(), QStringLiteral("1"));
    // Names are case-sensitive: "b" and "B" are two different children of the same node.
    EXPECT_EQ(FindXMLNodeByPath(QStringLiteral("a/B"), root).Text(), QStringLiteral("2"));
    EXPECT_TRUE(FindXMLNodeByPath(QStringLiteral("a/c"), root).IsNull()); // only the first "a" is followed
    // A path that breaks off at its first step gives a null node, not an exception.
    EXPECT_TRUE(FindXMLNodeByPath(QStringLiteral("x/b"), root).IsNull());
    EXPECT_TRUE(FindXMLChildByName(QStringLiteral("A"), root).IsNull());
    // A null parent is accepted too, so lookups can be chained without a check after each step.
    EXPECT_TRUE(FindXMLChildByName(QStringLiteral("a"), TXMLNode()).IsNull());
}
