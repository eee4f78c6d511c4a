#include "foundation/StrUtils.h"

#include <gtest/gtest.h>

TEST(StrUtils, TrimRemovesEveryControlCharacterAndBlank)
{
    EXPECT_EQ(Trim(QStringLiteral("\x01\t a b \r\n\x1f")), QStringLiteral("a b"));
    // A no-break space is not trimmed.
    EXPECT_EQ(Trim(QStringLiteral("\u00a0x ")), QStringLiteral("\u00a0x"));
}

TEST(StrUtils, LinesSplitAtEveryBreakAndJoinWithCRLF)
{
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\nb\nc\rd\r\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(SplitLines(QStringLiteral("a\n\nb")), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(JoinLines({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\r\nb\r\n"));
}

TEST(StrUtils, SortedStringListWithDuplicatesAndValues)
{
    TStringList l(true, TStringList::TDuplicates::Ignore, false);
    l.Add(QStringLiteral("b"));
    l.Add(QStringLiteral("A"));
    l.Add(QStringLiteral("a"));
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l[0], QStringLiteral("A"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("B")), 1);
    TStringList v;
    v.SetText(QStringLiteral("None=Нет\r\nDaily=Ежедневно"));
    EXPECT_EQ(v.Values(QStringLiteral("daily")), QStringLiteral("Ежедневно"));
    EXPECT_TRUE(SameText(QStringLiteral("abc"), QStringLiteral("ABC")));
    EXPECT_FALSE(SameText(QStringLiteral("ä"), QStringLiteral("Ä")));
    EXPECT_TRUE(AnsiSameText(QStringLiteral("ä"), QStringLiteral("Ä")));
}

TEST(StrUtils, QuotedExcerptCutsLongTextsAndSaysHowLongTheyWere)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const struct
    {
        QString Text;
        qsizetype Max;
        QString Expected;
    } cases[] = {
        {QStringLiteral("short"), 5, QStringLiteral("short")},
        {QStringLiteral("longer"), 5, QStringLiteral("longe\u2026 (6 characters)")},
        // An emoji of two units is one character, never cut in half.
        {QStringLiteral("abcd") + emoji + QStringLiteral("e"), 5, QStringLiteral("abcd") + emoji + QStringLiteral("\u2026 (6 characters)")},
        {QStringLiteral("abc") + emoji + QStringLiteral("e"), 5, QStringLiteral("abc") + emoji + QStringLiteral("e")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotedExcerpt(c.Text, c.Max), c.Expected) << c.Text.toStdString();
    EXPECT_EQ(QuotedExcerpt(QString(301, QLatin1Char('a'))), QString(300, QLatin1Char('a')) + QStringLiteral("\u2026 (301 characters)"));
}

namespace {

// A text, the characters a quote of it may hold, and the quote.
struct TExcerptCase
{
    const char *Name;
    QString Text;
    qsizetype Max;
    QString Expected;
};

} // namespace

// A length counts what a user sees as one character, and a cut never splits one: an emoji of
// two units or of several joined ones, a letter with its accents, a flag.
TEST(StrUtils, QuotedExcerptCountsAndCutsWholeCharacters)
{
    const QString letters59(59, QLatin1Char('a'));
    const QString letters40(40, QLatin1Char('b'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");                 // two units
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // woman ZWJ girl
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");    // two regional indicators
    const QString accented = QStringLiteral("e\u0301");                               // é as e and an accent
    const auto times = [](const QString &aText, int aCount) { return aText.repeated(aCount); };
    const TExcerptCase cases[] = {
        {"an emoji inside the room", letters59 + emoji + letters40, 60,
         letters59 + emoji + QStringLiteral("\u2026 (100 characters)")},
        {"accented letters within the room", times(accented, 40), 60, times(accented, 40)},
        {"accented letters beyond it", times(accented, 70), 60,
         times(accented, 60) + QStringLiteral("\u2026 (70 characters)")},
        {"an accent at the cut", QStringLiteral("abcd") + accented + QStringLiteral("fg"), 5,
         QStringLiteral("abcd") + accented + QStringLiteral("\u2026 (7 characters)")},
        {"joined emoji at the cut", QStringLiteral("abcd") + family + QStringLiteral("fg"), 5,
         QStringLiteral("abcd") + family + QStringLiteral("\u2026 (7 characters)")},
        {"joined emoji past the cut", QStringLiteral("abcde") + family + QStringLiteral("g"), 5,
         QStringLiteral("abcde\u2026 (7 characters)")},
        {"a flag at the cut", QStringLiteral("abcd") + flag + QStringLiteral("fg"), 5,
         QStringLiteral("abcd") + flag + QStringLiteral("\u2026 (7 characters)")},
        {"units beyond the room, characters within it", QStringLiteral("ab") + flag + family, 5,
         QStringLiteral("ab") + flag + family},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotedExcerpt(c.Text, c.Max), c.Expected) << c.Name;
}

// A quote also stops at a bound in units, three per character it may hold (180 for 60): a
// character made of thousands of marks is cut inside only when it comes first, so that the quote
// shows something; the length is said whenever anything was cut.
TEST(StrUtils, QuotedExcerptStopsAtItsBoundInUnits)
{
    const QString marked = QStringLiteral("a") + QString(1000, QChar(0x0301)); // one character
    QString pairs = QStringLiteral("a");
    for (int i = 0; i < 100; ++i)
        pairs += QString::fromUtf8("\xF0\x9D\x85\xA7"); // a combining mark of two units
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // five units
    const TExcerptCase cases[] = {
        {"a first character longer than the bound", marked, 60, marked.left(180) + QStringLiteral("\u2026 (1 character)")},
        {"a cut inside never parts a surrogate pair", pairs, 60, pairs.left(179) + QStringLiteral("\u2026 (1 character)")},
        {"such a character after others", QStringLiteral("ab") + marked, 60, QStringLiteral("ab\u2026 (3 characters)")},
        {"a character as long as the bound", marked.left(180), 60, marked.left(180)},
        {"joined emoji reach the bound first", family.repeated(50), 60,
         family.repeated(36) + QStringLiteral("\u2026 (50 characters)")},
        {"a longer quote has a longer bound", marked.left(501), 300, marked.left(501)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotedExcerpt(c.Text, c.Max), c.Expected) << c.Name;
}
