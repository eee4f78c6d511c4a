/*
 * Checks how a recurrence pattern turns into text and back. The first three tests cover rule
 * strings: setters followed by the writer, the reader followed by the getters, and the comparison
 * of a pattern with a rule string. The fourth feeds English phrases through the parser and reads
 * the same getters, and the last two build a pattern from a rule and check the sentence that
 * explains it. Most checks are rows of a table, each run on a fresh pattern, with the row's text
 * printed on failure. The few patterns that are reused depend on the order of the calls made on
 * them.
 */
#include "model/RecurPattern.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives midnight at the start of the day. Callers add a fraction for a time of day, so D(2024, 3,
// 4) + 0.5 is noon on 4 March.
TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The mask is a bit set, so days combine with a bitwise or, and their order here has no effect on
// the value.
const TDayOfWeekMask kWorkDays = dowMonday | dowTuesday | dowWednesday | dowThursday | dowFriday;

} // namespace

TEST(RecurPatternText, RuleWriter)
{
    struct TCase
    {
        const char *Name;
        TRecurrenceType Type;
        int Interval;
        TDayOfWeekMask Mask;
        int Instance;
        // -1 means no limit and leaves COUNT out. Zero is a real value and is written as COUNT=0,
        // so a test for "greater than zero" in the writer would break that row.
        int Occurrences;
        // Zero means no end date, and UNTIL is then left out.
        TDateTime End;
        const char *Expected;
    };
    // The parts come out in a fixed order: FREQ, UNTIL or COUNT, INTERVAL, BYDAY. An interval of 1
    // is omitted. Weekdays run from Monday to Sunday whatever the mask's order, and the instance
    // goes before the first day only, as in 2MO,WE. Instance 5 stands for the last one and is
    // written as -1. A weekly rule omits instance 1, while a month n-th rule keeps it, as in 1TU.
    const std::vector<TCase> cases = {
        {"daily", olRecursDaily, 3, 0, 1, -1, 0, "FREQ=DAILY;INTERVAL=3"},
        {"weekly", olRecursWeekly, 1, dowMonday | dowFriday, 1, -1, 0, "FREQ=WEEKLY;BYDAY=MO,FR"},
        {"weekly, Sunday last", olRecursWeekly, 1, dowSunday | dowSaturday | dowMonday, 1, -1, 0,
         "FREQ=WEEKLY;BYDAY=MO,SA,SU"},
        {"last Friday until June", olRecursMonthNth, 1, dowFriday, 5, -1, D(2024, 6, 30),
         "FREQ=MONTHLY;UNTIL=20240630;BYDAY=-1FR"},
        {"second Monday and Wednesday", olRecursMonthNth, 1, dowMonday | dowWednesday, 2, -1, 0,
         "FREQ=MONTHLY;BYDAY=2MO,WE"},
        {"first of the month n-th carries its instance", olRecursMonthNth, 1, dowTuesday, 1, -1, 0,
         "FREQ=MONTHLY;BYDAY=1TU"},
        {"weekly with count, interval and instance", olRecursWeekly, 2, dowWednesday, 2, 5, 0,
         "FREQ=WEEKLY;COUNT=5;INTERVAL=2;BYDAY=2WE"},
        {"count of zero", olRecursDaily, 1, 0, 1, 0, 0, "FREQ=DAILY;COUNT=0"},
        {"monthly: no weekdays", olRecursMonthly, 1, dowFriday, 1, -1, 0, "FREQ=MONTHLY"},
        {"year n-th: no weekdays", olRecursYearNth, 1, dowFriday, 2, -1, 0, "FREQ=YEARLY"},
        {"hourly", olRecursHourly, 1, 0, 1, -1, 0, "FREQ=HOURLY"},
        {"not a rule", olNop, 1, 0, 1, -1, 0, "FREQ"},
        {"weekly without weekdays", olRecursWeekly, 1, 0, 1, -1, 0, "FREQ=WEEKLY"},
    };
    for (const TCase &c : cases) {
        TRecurrencePattern p;
        p.SetRecurrenceType(c.Type);
        p.SetInterval(c.Interval);
        p.SetDayOfWeekMask(c.Mask);
        p.SetPatternInstance(c.Instance);
        p.SetOccurrences(c.Occurrences);
        p.SetPatternEndDate(c.End);
        // The start is at noon in each row, yet the UNTIL expected in the table has no time. That
        // shows the false passed to the writer below keeps the end date-only.
        p.SetPatternStartDateTime(D(2024, 3, 4) + 0.5);
        EXPECT_EQ(p.GetInRFC5545Format(false), c.Expected) << c.Name;
    }
    // A start with a time of day puts an end-of-day time on UNTIL.
    TRecurrencePattern p;
    // From here one pattern is reused and only its start changes between the two checks, so the
    // start alone decides the form of UNTIL.
    p.SetRecurrenceType(olRecursDaily);
    p.SetPatternEndDate(D(2024, 6, 30));
    p.SetPatternStartDateTime(D(2024, 3, 4) + 0.5);
    // 21:59:59 UTC is 23:59:59 on a clock two hours ahead of UTC, so the expected text depends on
    // the time zone the test runs in.
    EXPECT_EQ(p.AsRFC5545Format(), "FREQ=DAILY;UNTIL=20240630T215959Z");
    p.SetPatternStartDateTime(D(2024, 3, 4));
    EXPECT_EQ(p.AsRFC5545Format(), "FREQ=DAILY;UNTIL=20240630");
}

TEST(RecurPatternText, RuleReader)
{
    // The due date supplies whatever the rule leaves open. A weekly rule without usable weekdays
    // takes Thursday, a monthly rule takes day 29, and a yearly one takes both day 29 and month 2.
    const TDateTime due = D(2024, 2, 29) + 0.5; // a Thursday
    struct TCase
    {
        // Part names match in either case, but values do not: freq=YEARLY is read, while
        // FREQ=daily is not recognised. An unrecognised frequency, HOURLY included, gives a weekly
        // rule on the due date's weekday.
        const char *Rule;
        TRecurrenceType Type;
        // When BYDAY appears twice the first one wins, so TU followed by WE leaves only Tuesday.
        TDayOfWeekMask Mask;
        // Interval and instance default to 1 and the count to -1. A BYDAY prefix of -1 is stored
        // as instance 5. If a rule has both COUNT and UNTIL, the count ends up as -1 in either
        // order, because the end date takes over.
        int Instance, Interval, Occurrences;
        // The time on UNTIL is dropped: 20241231T235959Z is stored as plain 31 December.
        TDateTime End;
        int DayOfMonth, MonthOfYear;
    };
    // The fixed clock's 15 March 2024 supplies day and month where the rule takes none.
    const std::vector<TCase> cases = {
        {"FREQ=DAILY;INTERVAL=3", olRecursDaily, 0, 1, 3, -1, 0, 15, 3},
        {"FREQ=WEEKLY;BYDAY=MO,FR", olRecursWeekly, dowMonday | dowFriday, 1, 1, -1, 0, 15, 3},
        {"FREQ=WEEKLY", olRecursWeekly, dowThursday, 1, 1, -1, 0, 15, 3},
        {"FREQ=WEEKLY;BYDAY=", olRecursWeekly, dowThursday, 1, 1, -1, 0, 15, 3},
        {"FREQ=HOURLY", olRecursWeekly, dowThursday, 1, 1, -1, 0, 15, 3},
        {"FREQ=daily", olRecursWeekly, dowThursday, 1, 1, -1, 0, 15, 3},
        {"FREQ=MONTHLY", olRecursMonthly, 0, 1, 1, -1, 0, 29, 3},
        {"FREQ=MONTHLY;BYDAY=2TU", olRecursMonthNth, dowTuesday, 2, 1, -1, 0, 29, 3},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", olRecursMonthNth, dowFriday, 5, 2, -1, 0, 29, 3},
        {"FREQ=YEARLY;BYDAY=2TU", olRecursYearly, dowTuesday, 2, 1, -1, 0, 29, 2},
        {"freq=YEARLY;Until=20241231T235959Z", olRecursYearly, 0, 1, 1, -1, D(2024, 12, 31), 29, 2},
        {"FREQ=DAILY;COUNT=4", olRecursDaily, 0, 1, 1, 4, 0, 15, 3},
        {"FREQ=DAILY;COUNT=4;UNTIL=20241231", olRecursDaily, 0, 1, 1, -1, D(2024, 12, 31), 15, 3},
        {"FREQ=DAILY;UNTIL=20241231;COUNT=4", olRecursDaily, 0, 1, 1, -1, D(2024, 12, 31), 15, 3},
        {"FREQ=WEEKLY;BYDAY=TU;BYDAY=WE", olRecursWeekly, dowTuesday, 1, 1, -1, 0, 15, 3},
    };
    for (const TCase &c : cases) {
        TRecurrencePattern p;
        p.InitWithRFC5545Format(QString::fromLatin1(c.Rule), due);
        EXPECT_EQ(p.RecurrenceType(), c.Type) << c.Rule;
        EXPECT_EQ(p.DayOfWeekMask(), c.Mask) << c.Rule;
        EXPECT_EQ(p.PatternInstance(), c.Instance) << c.Rule;
        EXPECT_EQ(p.Interval(), c.Interval) << c.Rule;
        EXPECT_EQ(p.Occurrences(), c.Occurrences) << c.Rule;
        EXPECT_EQ(p.PatternEndDate(), c.End) << c.Rule;
        EXPECT_EQ(p.DayOfMonth(), c.DayOfMonth) << c.Rule;
        EXPECT_EQ(p.MonthOfYear(), c.MonthOfYear) << c.Rule;
        EXPECT_EQ(p.PatternStartDateTime(), due) << c.Rule;
        // Whatever the rule, the pattern gives a next date or has ended.
        const TDateTime next = p.RegenerateNextDate(due, due, false, true, 1);
        // A result of 0 means the series has ended. A date at or before the one passed in would
        // make a caller that keeps regenerating stand still.
        EXPECT_TRUE(next == 0 || next > due) << c.Rule;
    }

    // Failures keep what was set before them.
    TRecurrencePattern p;
    // FREQ comes before the unreadable interval and has already been stored when the exception
    // leaves the reader, so the type checked next is daily.
    EXPECT_THROW(p.InitWithRFC5545Format("FREQ=DAILY;INTERVAL=x", due), EConvertError);
    EXPECT_EQ(p.RecurrenceType(), olRecursDaily);
    // Only decimal digits count as a number, so the hexadecimal prefix is refused. The count on
    // the next line is refused because it does not fit in 32 bits.
    EXPECT_THROW(p.InitWithRFC5545Format("FREQ=DAILY;INTERVAL=0x10", due), EConvertError);
    EXPECT_THROW(p.InitWithRFC5545Format("FREQ=DAILY;COUNT=99999999999", due), EConvertError);
    // A try block is used instead of EXPECT_THROW because the message is checked too. Without
    // ADD_FAILURE the test would pass if nothing was thrown.
    try {
        p.InitWithRFC5545Format("FREQ=DAILY;UNTIL=2024", due);
        ADD_FAILURE() << "short UNTIL read";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "Error: date string is too short.");
    }
    // The instance 7 is out of range, which raises the pattern's own exception and not a
    // conversion error. The type is already monthly by then, but it has not become month n-th.
    EXPECT_THROW(p.InitWithRFC5545Format("FREQ=MONTHLY;BYDAY=7MO;INTERVAL=2", due), TExRecurrencePattern);
    EXPECT_EQ(p.RecurrenceType(), olRecursMonthly);
    // INTERVAL=2 stands after the bad BYDAY and is never reached, so the interval is still 1.
    EXPECT_EQ(p.Interval(), 1);

    // Written rules read back to themselves.
    for (const char *rule : {"FREQ=DAILY;INTERVAL=3", "FREQ=WEEKLY;COUNT=5;INTERVAL=2;BYDAY=MO,WE,SU",
                             "FREQ=MONTHLY;UNTIL=20240630;BYDAY=-1FR", "FREQ=MONTHLY;BYDAY=3TH",
                             "FREQ=YEARLY;INTERVAL=4"}) {
        // These rules already use the writer's own part order and weekday order. A rule in another
        // order would be read correctly but written differently, and the check below would fail.
        TRecurrencePattern q;
        q.InitWithRFC5545Format(QString::fromLatin1(rule), D(2024, 3, 4));
        EXPECT_EQ(q.GetInRFC5545Format(false), rule);
        EXPECT_TRUE(q.IsEqualToRFC5545Format(QString::fromLatin1(rule))) << rule;
    }
}

TEST(RecurPatternText, RuleComparison)
{
    TRecurrencePattern p;
    // The start is at noon, so the rows also show that an UNTIL with a time and one without are
    // equal as long as the day is the same.
    p.InitWithRFC5545Format("FREQ=WEEKLY;UNTIL=20241231;INTERVAL=3;BYDAY=MO,FR", D(2024, 3, 4) + 0.5);
    struct TCase
    {
        const char *Rule;
        bool Equal;
    };
    // The order of the parts and the case of their names do not matter, but the value of BYDAY is
    // compared as text, so FR,MO differs from MO,FR. An UNTIL that the reader would reject with an
    // exception gives false here.
    for (const TCase &c : std::vector<TCase>{{"FREQ=WEEKLY;UNTIL=20241231;INTERVAL=3;BYDAY=MO,FR", true},
                                             {"FREQ=WEEKLY;UNTIL=20241231T235959Z;INTERVAL=3;BYDAY=MO,FR", true},
                                             {"freq=WEEKLY;byday=MO,FR;interval=3;until=20241231", true},
                                             {"FREQ=WEEKLY;UNTIL=20241231;INTERVAL=3;BYDAY=FR,MO", false},
                                             {"FREQ=WEEKLY;UNTIL=20241230;INTERVAL=3;BYDAY=MO,FR", false},
                                             {"FREQ=WEEKLY;UNTIL=2024;INTERVAL=3;BYDAY=MO,FR", false},
                                             {"FREQ=weekly;UNTIL=20241231;INTERVAL=3;BYDAY=MO,FR", false},
                                             {"", false}})
        EXPECT_EQ(p.IsEqualToRFC5545Format(QString::fromLatin1(c.Rule)), c.Equal) << c.Rule;

    TRecurrencePattern daily;
    daily.InitWithRFC5545Format("FREQ=DAILY", D(2024, 3, 4));
    EXPECT_TRUE(daily.IsEqualToRFC5545Format("FREQ=DAILY"));
    // The pattern's interval is 1 and would not be written, so a rule that spells it out is
    // unequal even though it describes the same dates.
    EXPECT_FALSE(daily.IsEqualToRFC5545Format("FREQ=DAILY;INTERVAL=1"));
}

TEST(RecurPatternText, EnglishPhrases)
{
    // A phrase that names no weekday takes Wednesday from this date, which is why that mask recurs
    // in the table.
    const TDateTime due = D(2024, 3, 13); // a Wednesday
    struct TCase
    {
        const char *Phrase;
        TRecurrenceType Type;
        int Interval;
        TDayOfWeekMask Mask;
        int Instance;
    };
    // "last" becomes instance 5, as in rule strings. Quarterly and semiannually are monthly rules
    // with intervals of 3 and 6, while weekday and weekend become weekly rules with several days
    // in the mask.
    const std::vector<TCase> cases = {
        {"Every 2 weeks", olRecursWeekly, 2, dowWednesday, 1},
        {"EVERY 2 WEEKS", olRecursWeekly, 2, dowWednesday, 1},
        {"biweekly on mon, wed", olRecursWeekly, 2, dowMonday | dowWednesday, 1},
        {"first monday of each month", olRecursMonthNth, 1, dowMonday, 1},
        {"the third thursday of each month", olRecursMonthNth, 1, dowThursday, 3},
        {"2nd tuesday of each month", olRecursMonthNth, 1, dowTuesday, 2},
        {"last friday of each 2 months", olRecursMonthNth, 2, dowFriday, 5},
        {"daily", olRecursDaily, 1, dowWednesday, 1},
        {"every day", olRecursDaily, 1, dowWednesday, 1},
        {"every 3 days", olRecursDaily, 3, dowWednesday, 1},
        {"every weekday", olRecursWeekly, 1, kWorkDays, 1},
        {"every weekend", olRecursWeekly, 1, dowSaturday | dowSunday, 1},
        {"every saturday", olRecursWeekly, 1, dowSaturday, 1},
        {"weekly", olRecursWeekly, 1, dowWednesday, 1},
        {"every month", olRecursMonthly, 1, dowWednesday, 1},
        {"quarterly", olRecursMonthly, 3, dowWednesday, 1},
        {"semiannually", olRecursMonthly, 6, dowWednesday, 1},
        {"yearly", olRecursYearly, 1, dowWednesday, 1},
        // Plural unit words go as whole words, so their letters add no weekdays.
        {"every 2 weeks on monday", olRecursWeekly, 2, dowMonday, 1},
        {"every 3 weeks on tuesday and thursday", olRecursWeekly, 3, dowTuesday | dowThursday, 1},
        {"first monday of each 2 months please", olRecursMonthNth, 2, dowMonday, 1},
        // Neither frequency nor weekday: a weekly rule on the due date's weekday.
        {"now and then", olRecursWeekly, 1, dowWednesday, 1},
    };
    for (const TCase &c : cases) {
        TRecurrencePattern p;
        p.InitWithNaturalLangParsing(QString::fromLatin1(c.Phrase), due);
        EXPECT_EQ(p.RecurrenceType(), c.Type) << c.Phrase;
        EXPECT_EQ(p.Interval(), c.Interval) << c.Phrase;
        // Daily, monthly and yearly rows carry a mask only to fill the column. It is not compared
        // for them.
        if (c.Type == olRecursWeekly || c.Type == olRecursMonthNth) {
            EXPECT_EQ(p.DayOfWeekMask(), c.Mask) << c.Phrase;
        }
        EXPECT_EQ(p.PatternInstance(), c.Instance) << c.Phrase;
        EXPECT_EQ(p.PatternStartDateTime(), due) << c.Phrase;
    }
    TRecurrencePattern p;
    p.InitWithNaturalLangParsing("quarterly", due);
    EXPECT_EQ(p.DayOfMonth(), 13);
    // The day comes from the due date and the interval is three months, so 13 March moves to 13
    // June.
    EXPECT_EQ(p.RegenerateNextDate(due, due, false, true, 1), D(2024, 6, 13));
    // Only the rule reader fails.
    EXPECT_THROW(p.InitWithNaturalLangParsing("every 99999999999 days", due), EConvertError);
}

TEST(RecurPatternText, Explanation)
{
    const TDateTime start = D(2024, 3, 4);
    struct TCase
    {
        const char *Rule;
        // Selects the second form of the sentence, which counts from the completion of the task
        // and names neither weekdays nor a day of the month.
        bool UseCompletion;
        const char *Expected;
    };
    // Sets of days get a short name when they match exactly: every day, weekday or weekend day.
    // With an interval of 2 the weekend is listed by day instead. The list starts with Sunday,
    // unlike the rule text, where Sunday comes last.
    const std::vector<TCase> cases = {
        {"FREQ=WEEKLY;BYDAY=MO,TH", false, "Reoccurs every Mon, Thu starting 3/4/2024."},
        {"FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA", false, "Reoccurs every day starting 3/4/2024."},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", false, "Reoccurs every weekday starting 3/4/2024."},
        {"FREQ=WEEKLY;BYDAY=SA,SU", false, "Reoccurs every weekend day starting 3/4/2024."},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SA,SU", false, "Reoccurs every 2 weeks on Sun, Sat starting 3/4/2024."},
        {"FREQ=WEEKLY;INTERVAL=2", true, "Reoccurs 2 week(s) after this task is completed starting 3/4/2024."},
        {"FREQ=DAILY;INTERVAL=3", false, "Reoccurs every 3 day(s) starting 3/4/2024."},
        {"FREQ=DAILY", true, "Reoccurs 1 day(s) after this task is completed starting 3/4/2024."},
        {"FREQ=MONTHLY", false, "Reoccurs day 4 of every 1 month(s) starting 3/4/2024."},
        {"FREQ=MONTHLY", true, "Reoccurs 1 month(s) after this task is completed starting 3/4/2024."},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", false, "Reoccurs the last Fri of every 2 month(s) starting 3/4/2024."},
        {"FREQ=MONTHLY;BYDAY=2MO,TU,WE,TH,FR", false,
         "Reoccurs the second weekday of every 1 month(s) starting 3/4/2024."},
        {"FREQ=YEARLY", false, "Reoccurs March 4 of every 1 year(s) starting 3/4/2024."},
        {"FREQ=YEARLY;INTERVAL=2", true, "Reoccurs 2 year(s) after this task is completed starting 3/4/2024."},
        {"FREQ=DAILY;UNTIL=20240630", false, "Reoccurs every 1 day(s) starting 3/4/2024 until 6/30/2024."},
        {"FREQ=DAILY;COUNT=5", false, "Reoccurs every 1 day(s) starting 3/4/2024. There are 4 more occurrences."},
    };
    for (const TCase &c : cases) {
        TRecurrencePattern p;
        p.InitWithRFC5545Format(QString::fromLatin1(c.Rule), start);
        p.SetUseCompletionDate(c.UseCompletion);
        // Only the COUNT row gets past this condition, since the others hold -1. With a count of 5
        // and a generated count of 2, the sentence reports 4 more occurrences.
        if (p.Occurrences() > 0)
            p.SetNewGeneratedCountValue(2);
        EXPECT_EQ(p.TextExplanation(), c.Expected) << c.Rule;
    }

    TRecurrencePattern p;
    // An untouched pattern explains itself as empty text and does not throw. Compare the last
    // check of this test, where a start date is set and the type is olNop.
    EXPECT_EQ(p.TextExplanation(), "");
    p.SetPatternStartDate(start);
    p.SetRecurrenceType(olRecursYearNth);
    p.SetPatternInstance(4);
    p.SetDayOfWeekMask(dowThursday);
    p.SetMonthOfYear(11);
    EXPECT_EQ(p.TextExplanation(), "Reoccurs the fourth Thu of November starting 3/4/2024.");
    p.SetRecurrenceType(olRecursHourly);
    // The delta is in days: 0.0625 * 24 is 1.5 hours, shown as 1 hour, 30 min.
    p.SetHourlyDelta(0.0625);
    EXPECT_EQ(p.TextExplanation(), "Reoccurs 1 hour, 30 min after this task is completed starting 3/4/2024.");
    p.SetRecurrenceType(olNop);
    EXPECT_THROW(p.TextExplanation(), TExRecurrencePattern);
}

// The sentence's dates and day names are the user's: 4 March reads as 4 March everywhere.
TEST(RecurPatternText, ExplanationInTheUsersLocale)
{
    struct TCase
    {
        const char *Locale;
        const char *Expected;
    };
    for (const TCase &c : std::vector<TCase>{
             {"en_US", "Reoccurs every Mon, Thu starting 3/4/2024 until 6/30/2024."},
             {"en_GB", "Reoccurs every Mon, Thu starting 04/03/2024 until 30/06/2024."},
             {"de_DE", "Reoccurs every Mo., Do. starting 04.03.2024 until 30.06.2024."},
             {"ja_JP", "Reoccurs every 月, 木 starting 2024/03/04 until 2024/06/30."},
             {"C", "Reoccurs every Mon, Thu starting 3/4/2024 until 6/30/2024."},
         }) {
        // The settings are held by the shared environment and not by the pattern, so they must be
        // replaced before the sentence is built. Those of the last row stay in place when the loop
        // ends.
        TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale(QString::fromLatin1(c.Locale))));
        TRecurrencePattern p;
        // The nine o'clock start must not show up in the sentence, which gives dates only.
        p.InitWithRFC5545Format(QStringLiteral("FREQ=WEEKLY;UNTIL=20240630;BYDAY=MO,TH"), EncodeDateTime(2024, 3, 4, 9, 0, 0, 0));
        // Both sides are compared as UTF-8 bytes, which the Japanese day names need. The fixed
        // words of the sentence stay English in each locale.
        EXPECT_EQ(p.TextExplanation().toStdString(), std::string(c.Expected)) << c.Locale;
    }
}
