/*
 * Checks the table of filter conditions against a reference listing and against its own rules. The
 * bulk tests walk the buckets type by type in registration order, comparing rows with a fixture or
 * checking that indexes, captions and formats agree with each other. The other tests probe single
 * lookups, refused registrations and the substitution of field and operand into a format. The
 * table is shared by the whole process, so a test that registers something must leave the built-in
 * buckets unchanged.
 */
#include "FreshRegistrations.h"
#include "filters/FilterConditions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using zuvtest::MessageOf;

QString TypeText(PZUVTypeInfo aType)
{
    // A null type means the condition takes no operand; the listing writes that as the word none.
    return aType ? FieldTypeName(aType) : QStringLiteral("none");
}

// Every field type in the order its conditions were first registered.
const PZUVTypeInfo BucketOrder[] = {tiInteger, tiDouble,       tiBoolean,         tiDateTime, tiString,
                                    tiPeople,  tiGoals,        tiTags,            tiProjectStatuses,
                                    tiTaskStates, tiContexts,  tiRecurrencePattern, tiFlags};

} // namespace

TEST(FilterConditionTable, MatchesTheReferenceListing)
{
    RegisterFilterConditions();
    RegisterFilterConditions(); // once only

    // Each row is six tab-separated columns: index, type, caption, script format, display format
    // and operand type. The fixture must use the same order.
    QStringList actual;
    for (PZUVTypeInfo type : BucketOrder)
        for (const TZUVExpressionInfo &info : GetExpressionInfos(type))
            actual << QStringList{QString::number(info.Index), FieldTypeName(type), info.DisplayCondition,
                                  info.PascalSrcFormat, info.DisplayExpressionFormat,
                                  TypeText(info.ValueType)}
                          .join(QLatin1Char('\t'));

    QStringList expected;
    const QString fixture =
        QString::fromUtf8(zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("filters/conditions.tsv"))));
    // Empty lines and lines starting with # are not part of the reference.
    for (const QString &line : fixture.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#')))
            expected << line;

    // A fixture of the wrong length ends the test at once; a table of the wrong length still gets
    // compared row by row, up to the shorter of the two lists.
    ASSERT_EQ(expected.size(), 95);
    EXPECT_EQ(actual.size(), 95);
    for (int i = 0; i < std::min(actual.size(), expected.size()); ++i)
        EXPECT_EQ(actual.at(i), expected.at(i)) << "row " << i;
}

TEST(FilterConditionTable, IsConsistent)
{
    std::set<quint32> indexes;
    for (PZUVTypeInfo type : BucketOrder) {
        // Captions need to be unique within one type only, since "=" occurs for several types;
        // indexes must be unique over the whole table.
        std::set<QString> captions;
        for (const TZUVExpressionInfo &info : GetExpressionInfos(type)) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(info.Index).arg(info.DisplayCondition).toStdString());
            EXPECT_TRUE(indexes.insert(info.Index).second);
            EXPECT_TRUE(captions.insert(info.DisplayCondition).second);
            // The lookup by index gives the same record.
            EXPECT_EQ(GetExpressionInfo(info.Index).PascalSrcFormat, info.PascalSrcFormat);
            EXPECT_EQ(GetExpressionValueType(info.Index), info.ValueType);

            // Both formats name the field; the operand appears exactly when there is one.
            for (const QString &format : {info.PascalSrcFormat, info.DisplayExpressionFormat}) {
                // The marker words show where each value lands: a format without operand must not
                // print VALUE, and a leftover percent sign would be a placeholder that nothing
                // filled.
                const QString text = FormatCondition(format, QStringLiteral("FIELD"), QStringLiteral("VALUE"));
                EXPECT_TRUE(text.contains(QLatin1String("FIELD"))) << text.toStdString();
                EXPECT_EQ(text.contains(QLatin1String("VALUE")), info.ValueType != nullptr)
                    << text.toStdString();
                EXPECT_FALSE(text.contains(QLatin1Char('%'))) << text.toStdString();
            }
        }
    }
    EXPECT_EQ(indexes.size(), 95u);
}

TEST(FilterConditionTable, Lookups)
{
    // Index 0 is a valid entry, so it cannot serve as a mark for "not found".
    const TZUVExpressionInfo first = GetExpressionInfo(0);
    EXPECT_EQ(first.DisplayCondition, "=");
    EXPECT_EQ(first.PascalSrcFormat, "%s=%s");
    EXPECT_EQ(first.ValueType, tiInteger);
    EXPECT_EQ(GetExpressionInfos(tiInteger).front().Index, 0u);

    // Not every number within the range of indexes is in use; a lookup of a gap throws instead of
    // returning an empty record.
    EXPECT_EQ(MessageOf<Exception>([] { GetExpressionInfo(101); }), "Expression index 101 not found");
    EXPECT_EQ(MessageOf<Exception>([] { GetExpressionInfo(427); }), "Expression index 427 not found");
    EXPECT_EQ(MessageOf<Exception>([] { GetExpressionValueType(603); }), "Expression index 603 not found");

    EXPECT_EQ(GetExpressionValueType(310), nullptr);
    EXPECT_EQ(GetExpressionValueType(421), tiInteger); // a count of days on a date field
    EXPECT_EQ(GetExpressionValueType(206), tiDouble);
    EXPECT_EQ(GetExpressionValueType(1301), tiInteger);
    EXPECT_EQ(GetExpressionValueType(812), tiString);

    // Registration order, not index order.
    std::vector<quint32> dates;
    for (const TZUVExpressionInfo &info : GetExpressionInfos(tiDateTime))
        dates.push_back(info.Index);
    const std::vector<quint32> expectedDates{410, 411, 412, 413, 414, 415, 416, 417, 418, 430,
                                             419, 420, 421, 422, 423, 424, 425, 426, 429, 428};
    EXPECT_EQ(dates, expectedDates);
    EXPECT_EQ(GetExpressionInfos(tiPeople).size(), 2u);
}

TEST(FilterConditionTable, RegistrationRules)
{
    static constexpr TZUVTypeInfo unknown{"Unknown", TZUVTypeKind::Integer};
    // Index 0 belongs to an integer condition, and the clash is reported although the new one is
    // for doubles: indexes are unique across types.
    EXPECT_EQ(MessageOf<Exception>([] {
                  RegisterExpressionInfo(0, tiDouble, QStringLiteral("new"), QStringLiteral("%s"),
                                         QStringLiteral("%s"), nullptr);
              }),
              "Expression index 0 already exists");
    // A caption already in the bucket adds nothing and raises nothing.
    RegisterExpressionInfo(9001, tiInteger, QStringLiteral("="), QStringLiteral("%s==%s"),
                           QStringLiteral("%s==%s"), tiInteger);
    EXPECT_THROW(GetExpressionInfo(9001), Exception);
    EXPECT_EQ(GetExpressionInfo(0).PascalSrcFormat, "%s=%s");
    EXPECT_EQ(GetExpressionInfos(tiInteger).size(), 6u);

    // The type must be registered both as the tested type and, when there is one, as the operand
    // type. A null tested type is refused, while a null operand type is allowed.
    EXPECT_THROW(RegisterExpressionInfo(9002, &unknown, QStringLiteral("x"), QStringLiteral("%s"),
                                        QStringLiteral("%s"), nullptr),
                 EZUVTypeException);
    EXPECT_THROW(RegisterExpressionInfo(9003, tiInteger, QStringLiteral("x"), QStringLiteral("%s"),
                                        QStringLiteral("%s"), &unknown),
                 EZUVTypeException);
    EXPECT_THROW(RegisterExpressionInfo(9004, nullptr, QStringLiteral("x"), QStringLiteral("%s"),
                                        QStringLiteral("%s"), nullptr),
                 EZUVTypeException);
    EXPECT_THROW(GetExpressionInfo(9002), Exception);

    // A type of its own keeps the table's buckets as they are for the other tests.
    const filtertest::TFreshType own = filtertest::FreshType("ConditionTestType");
    RegisterFieldType(own.Index, own.Type);
    // Static, so that running the test again in the same process takes new indexes, 9007 and 9008
    // after 9005 and 9006, rather than clashing with its own earlier entries.
    static quint32 lastIndex = 9004; // conditions of this run's own
    const quint32 odd = ++lastIndex;
    const quint32 even = ++lastIndex;
    RegisterExpressionInfo(odd, own.Type, QStringLiteral("odd"), QStringLiteral("odd(%s)"),
                           QStringLiteral("%s is odd"), nullptr);
    RegisterExpressionInfo(even, own.Type, QStringLiteral("even"), QStringLiteral("not odd(%s)"),
                           QStringLiteral("%s is even"), nullptr);
    ASSERT_EQ(GetExpressionInfos(own.Type).size(), 2u);
    EXPECT_EQ(GetExpressionInfos(own.Type).back().Index, even);
    EXPECT_EQ(GetExpressionInfo(odd).DisplayExpressionFormat, "%s is odd");
}

TEST(FilterConditionTable, Formatting)
{
    EXPECT_EQ(FormatCondition(GetExpressionInfo(430).PascalSrcFormat, QStringLiteral("DueDateTime"), QString()),
              "DueDateTime-trunc(DueDateTime) > 0.0000000001000");
    EXPECT_EQ(FormatCondition(GetExpressionInfo(421).DisplayExpressionFormat, QStringLiteral("DueDateTime"),
                              QStringLiteral("3")),
              "DueDateTime in the next 3 days");
    // The operand holds %s itself and must come through as text, so substituted values are not
    // scanned for placeholders again.
    EXPECT_EQ(FormatCondition(GetExpressionInfo(511).PascalSrcFormat, QStringLiteral("Caption"),
                              QStringLiteral("'a%s'")),
              "not ContainsText(Caption,'a%s')");
    // Values are numbered from 0: field, then operand. A plain %s takes the value after the last
    // one used, so after %0:s it yields V; %% gives one percent sign.
    EXPECT_EQ(FormatCondition(QStringLiteral("%1:s then %0:s then %s, 100%%"), QStringLiteral("F"),
                              QStringLiteral("V")),
              "V then F then V, 100%");

    // Wrong kind, more placeholders than values, index past the end, lone percent sign, index that
    // is no number, index too large for a 32-bit integer.
    for (const char *bad : {"%d", "%s%s%s", "%2:s", "50%", "%x:s", "%99999999999:s"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(FormatCondition(QString::fromLatin1(bad), QStringLiteral("F"), QStringLiteral("V")),
                     EConvertError);
    }
}
