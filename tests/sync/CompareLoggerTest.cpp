/*
 * Runs a comparison logger through int, bool, text, double, flag and date comparisons and checks
 * its return value, its last result and its last line of text. The cases of the first test share
 * one logger and run in list order, so a case that finds no difference still sees the line left by
 * the case before it. The second test attaches a log and checks what reaches it, first with
 * logging on and then with it off.
 */
#include "sync/CompareLogger.h"

#include "foundation/LogManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(CompareLogger, DescribesADifferenceWithBothValues)
{
    TCompareLogger cl(nullptr);
    EXPECT_EQ(cl.Value1Caption(), QStringLiteral("1:"));
    EXPECT_EQ(cl.Value2Caption(), QStringLiteral("2:"));
    cl.SetValue1Caption(QStringLiteral("Local: "));
    cl.SetValue2Caption(QStringLiteral("Remote: "));

    struct TCase
    {
        const char *Name;
        std::function<bool()> Compare;
        bool Different;
        QString Line;
    };
    // Date values count in days, so 1.0 / 86400 in the cases below is one second and 0.5 / 86400
    // is half of one.
    const TDateTime d = EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);
    const std::vector<TCase> cases = {
        {"int", [&] { return cl.CompareLogDiff(5, 7, QStringLiteral("Urgency")); }, true,
         QStringLiteral("Urgency Local: 5 Remote: 7")},
        {"bool", [&] { return cl.CompareLogDiff(true, false, QStringLiteral("IsProject")); }, true,
         QStringLiteral("IsProject Local: True Remote: False")},
        {"text is case-sensitive", [&] { return cl.CompareLogDiff(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("Caption")); },
         true, QStringLiteral("Caption Local: a Remote: A")},
        {"double", [&] { return cl.CompareLogDiff(1.5, 2.0, QStringLiteral("Estimate")); }, true,
         QStringLiteral("Estimate Local: 1.5 Remote: 2")},
        {"flag", [&] { return cl.CompareLogDiff(true, QStringLiteral("TaskPlaces")); }, true,
         QStringLiteral("TaskPlaces ")},
        {"dates half a second apart", [&] { return cl.CompareLogDiffDate(d, d + 0.5 / 86400, QStringLiteral("Due")); },
         false, QStringLiteral("TaskPlaces ")},
        {"dates a second apart", [&] { return cl.CompareLogDiffDate(d, d + 1.0 / 86400, QStringLiteral("Due")); }, true,
         QStringLiteral("Due Local: 3/15/2024 10:30:00 AM Remote: 3/15/2024 10:30:01 AM")},
        // An equal comparison keeps the line of the earlier difference.
        {"equal", [&] { return cl.CompareLogDiff(3, 3, QStringLiteral("Effort")); }, false,
         QStringLiteral("Due Local: 3/15/2024 10:30:00 AM Remote: 3/15/2024 10:30:01 AM")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The comparison has to run first, because the two checks after it read the state it
        // leaves in the logger.
        EXPECT_EQ(c.Compare(), c.Different);
        EXPECT_EQ(cl.LastResult(), c.Different);
        EXPECT_EQ(cl.LastLogStr(), c.Line);
    }
}

TEST(CompareLogger, PrefixStandsBeforeTheCaptionAndLinesGoToTheLogWhenEnabled)
{
    TLogManager log;
    TCompareLogger cl(&log);
    cl.SetCaptionPrefix(QStringLiteral("Reminder:"));
    EXPECT_TRUE(cl.CompareLogDiff(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("NextAlert")));
    EXPECT_EQ(cl.LastLogStr(), QStringLiteral("Reminder:NextAlert 1:x 2:y"));
    // Taken after the first logged line, so the last check can show that the disabled logger added
    // nothing.
    const qsizetype lines = log.LogStrs().size();
    EXPECT_TRUE(log.LogStrs().last().endsWith(QStringLiteral("Reminder:NextAlert 1:x 2:y")));

    cl.SetEnabled(false);
    EXPECT_TRUE(cl.CompareLogDiff(false, QStringLiteral("Parent Changed")) == false);
    EXPECT_TRUE(cl.CompareLogDiff(true, QStringLiteral("Parent Changed")));
    // Being disabled stops only the output to the log; the result and the line are still built.
    EXPECT_EQ(cl.LastLogStr(), QStringLiteral("Reminder:Parent Changed "));
    EXPECT_EQ(log.LogStrs().size(), lines);
}
