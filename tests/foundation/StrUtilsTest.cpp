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
        // Never half a surrogate pair.
        {QStringLiteral("abcd") + emoji + QStringLiteral("e"), 5, QStringLiteral("abcd\u2026 (7 characters)")},
        {QStringLiteral("abc") + emoji + QStringLiteral("e"), 5, QStringLiteral("abc") + emoji + QStringLiteral("\u2026 (6 characters)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotedExcerpt(c.Text, c.Max), c.Expected) << c.Text.toStdString();
    EXPECT_EQ(QuotedExcerpt(QString(301, QLatin1Char('a'))), QString(300, QLatin1Char('a')) + QStringLiteral("\u2026 (301 characters)"));
}
