/*
 * Checks how GUIDs are parsed, written, ordered and generated. Text goes through the parsers to a
 * TGUID, which is then written back, tested for null or compared. Generated values come from the
 * TEnvironment singleton, so a source set there applies to the calls that follow.
 */
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/GUIDs.h"

#include <gtest/gtest.h>

TEST(GUIDs, TextFormsAndParsing)
{
    // The lenient parser takes lower case without braces, while StrToGUIDOrNull throws on the
    // brace-less form in the list below.
    const TGUID g = StrToGUIDBraced(QStringLiteral("9030055a-8663-4c7b-bdb2-07458d47383f"));
    EXPECT_EQ(GUIDToStr(g), QStringLiteral("{9030055A-8663-4C7B-BDB2-07458D47383F}"));
    EXPECT_EQ(StrToGUIDOrNull(GUIDToStr(g)), g);
    EXPECT_TRUE(IsNullGUID(StrToGUIDOrNull(QString())));
    for (const char *bad : {"{xyz}", "{9030055A-8663-4C7B-BDB2-07458D47383}", "9030055A-8663-4C7B-BDB2-07458D47383F",
                            "{9030055A+8663-4C7B-BDB2-07458D47383F}", "{9030055G-8663-4C7B-BDB2-07458D47383F}"})
        EXPECT_THROW(StrToGUIDOrNull(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(GUIDs, NullMeansFirstEightBytesZero)
{
    // The last eight bytes are set, yet the value counts as null and is written as empty text.
    TGUID g = StrToGUIDBraced(QStringLiteral("{00000000-0000-0000-0102-030405060708}"));
    EXPECT_TRUE(IsNullGUID(g));
    EXPECT_EQ(GUIDToStr(g), QString());
    // D3 is the last of the first eight bytes, so a 1 there is enough.
    g = StrToGUIDBraced(QStringLiteral("{00000000-0000-0001-0000-000000000000}"));
    EXPECT_FALSE(IsNullGUID(g));
    ClearGUID(g);
    EXPECT_TRUE(IsNullGUID(g));
}

TEST(GUIDs, OrderComparesSignedWords)
{
    // As a signed 32-bit word 80000000 is -2147483648, so it sorts before 1.
    const TGUID high = StrToGUIDBraced(QStringLiteral("{80000000-0000-0000-0000-000000000000}"));
    const TGUID one = StrToGUIDBraced(QStringLiteral("{00000001-0000-0000-0000-000000000000}"));
    EXPECT_EQ(CompareGUIDs(high, one), -1);
    EXPECT_EQ(CompareGUIDs(one, high), 1);
    EXPECT_EQ(CompareGUIDs(one, one), 0);
    // The second word holds D2 and D3 as stored: D3 is the high half.
    const TGUID a = StrToGUIDBraced(QStringLiteral("{00000001-FFFF-0001-0000-000000000000}"));
    // The words compared are 0001FFFF for a and 00020000 for b, 131071 against 131072.
    const TGUID b = StrToGUIDBraced(QStringLiteral("{00000001-0000-0002-0000-000000000000}"));
    EXPECT_EQ(CompareGUIDs(a, b), -1);
    // The last eight bytes are two words of their own, each signed.
    const TGUID third = StrToGUIDBraced(QStringLiteral("{00000001-0000-0000-0000-008000000000}"));
    // Bytes 00 00 00 80 read little-endian give 80000000, a negative word, against 256 from 00 01
    // 00 00.
    const TGUID thirdLow = StrToGUIDBraced(QStringLiteral("{00000001-0000-0000-0001-000000000000}"));
    EXPECT_EQ(CompareGUIDs(third, thirdLow), -1);
    const TGUID fourth = StrToGUIDBraced(QStringLiteral("{00000001-0000-0000-0000-000000000080}"));
    const TGUID fourthLow = StrToGUIDBraced(QStringLiteral("{00000001-0000-0000-0000-000000000001}"));
    EXPECT_EQ(CompareGUIDs(fourth, fourthLow), -1);
    EXPECT_EQ(CompareGUIDs(fourthLow, fourth), 1);
}

TEST(GUIDs, EnvironmentSourceIsInjectable)
{
    TEnvironment::Get().UseSequentialGUIDs(5);
    EXPECT_EQ(GUIDToStr(TEnvironment::Get().NewGUID()), QStringLiteral("{00000005-0000-0000-0000-000000000000}"));
    TEnvironment::Get().SetGUIDSource(nullptr);
    EXPECT_NE(TEnvironment::Get().NewGUID(), TEnvironment::Get().NewGUID());
}
