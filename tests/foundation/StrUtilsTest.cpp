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
