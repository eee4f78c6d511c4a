/*
 * Checks the rule that decides when a recurring task comes up next: its defaults, the limits its
 * setters keep, the date arithmetic, and its binary and XML forms. RegenerateNextDate is at the
 * centre. It takes the current and completion dates, steps forward by the rule, and returns 0 when
 * the count or end date is used up. Loading from a stream accepts some values that the setters
 * refuse, so the date calculation has to reject them later. Tests on failing input also check what
 * state the pattern is left in, since a failed stream read resets it while a failed XML read keeps
 * what was already applied.
 */
#include "model/RecurPattern.h"

#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/XmlLayer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

std::string Iso(TDateTime aValue)
{
    // Zero means that there is no date, so it gets its own text instead of being printed as a
    // calendar day. Comparing text also keeps tiny rounding differences in fractions such as 1.0 /
    // 24 from failing a test.
    return aValue == 0 ? std::string("0") : DateTimeToISOText(false, aValue).toStdString();
}

// The caller picks the record version here, while Load takes none because the record begins with
// it. The bytes also serve as a comparison of whole patterns.
QByteArray Save(const TRecurrencePattern &aPattern, int aVersion)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    aPattern.SaveToStream(buf, aVersion);
    return buf.data();
}

void Load(TRecurrencePattern &aPattern, const QByteArray &aBytes)
{
    QBuffer buf;
    buf.setData(aBytes);
    buf.open(QIODevice::ReadOnly);
    aPattern.LoadFromStream(buf);
}

} // namespace

TEST(RecurPattern, DefaultsComeFromTheCreationDate)
{
    // The clock is fixed before the pattern is constructed, because the constructor takes weekday,
    // day and month from the current date.
    TEnvironment::Get().SetFixedNow(EncodeDateTime(2023, 5, 17, 9, 0, 0, 0)); // a Wednesday
    TRecurrencePattern p;
    EXPECT_EQ(p.RecurrenceType(), olRecursWeekly);
    EXPECT_EQ(p.Interval(), 1);
    EXPECT_EQ(p.DayOfWeekMask(), dowWednesday);
    EXPECT_EQ(p.DayOfMonth(), 17);
    EXPECT_EQ(p.MonthOfYear(), 5);
    EXPECT_TRUE(p.NoEndDate());
    EXPECT_TRUE(p.IsClear());
    // The count starts at 1, so the existing task is itself the first occurrence. An Occurrences
    // value of 3 therefore leaves room for two more dates.
    EXPECT_EQ(p.GeneratedCount(), 1);
    EXPECT_EQ(p.PatternInstance(), 1);
    EXPECT_EQ(p.HourlyDelta(), OneHour);
    EXPECT_EQ(p.UncheckChildrenOnRecur(), 1);
    EXPECT_TRUE(p.DoNotCreateCompletedCopy());

    // Clear takes the date to derive from, so the defaults follow that date and no longer the
    // clock.
    p.Clear(D(2024, 2, 29)); // a Thursday
    EXPECT_EQ(p.DayOfWeekMask(), dowThursday);
    EXPECT_EQ(p.DayOfMonth(), 29);
    EXPECT_EQ(p.MonthOfYear(), 2);
}

TEST(RecurPattern, SettersKeepTheInvariants)
{
    TRecurrencePattern p;
    // The end is a whole day: the 0.75, which is 18:00, is dropped.
    p.SetPatternEndDate(D(2024, 6, 30) + 0.75);
    EXPECT_EQ(p.PatternEndDate(), D(2024, 6, 30));
    EXPECT_FALSE(p.NoEndDate());
    // A count and an end date exclude each other, and the one set last wins. Setting 5 occurrences
    // clears the date to 0, and setting a date puts Occurrences back to -1. An explicit -1 means
    // no limit by count and must not clear the date.
    p.SetOccurrences(5);
    EXPECT_EQ(p.PatternEndDate(), 0);
    p.SetPatternEndDate(D(2024, 7, 1));
    EXPECT_EQ(p.Occurrences(), -1);
    p.SetOccurrences(-1);
    EXPECT_EQ(p.PatternEndDate(), D(2024, 7, 1));

    p.SetPatternStartDateTime(D(2024, 3, 1) + 0.5);
    EXPECT_EQ(p.PatternStartDate(), D(2024, 3, 1));
    EXPECT_EQ(p.PatternStartDateTime(), D(2024, 3, 1) + 0.5);
    // Unlike SetPatternStartDateTime, this setter drops the time of day, including the 12:00 that
    // was set before.
    p.SetPatternStartDate(D(2024, 3, 2) + 0.5);
    EXPECT_EQ(p.PatternStartDateTime(), D(2024, 3, 2));
    EXPECT_TRUE(p.IsPattrenValid());
    p.SetPatternEndDate(D(2024, 3, 1));
    EXPECT_FALSE(p.IsPattrenValid());
    // An end on the start day itself is still valid, and only an earlier one is not.
    p.SetPatternEndDate(D(2024, 3, 2));
    EXPECT_TRUE(p.IsPattrenValid());

    // The two subtask options are one choice seen as two flags, so turning one on turns the other
    // off. UncheckChildrenOnRecur gives the same choice as a number: 2 for the variant that waits
    // until all are checked, and 0 for an unknown number such as 7.
    p.SetUncompleteSubtasksIfAllChecked(true);
    EXPECT_FALSE(p.UncompleteSubtasks());
    EXPECT_EQ(p.UncheckChildrenOnRecur(), 2);
    p.SetUncompleteSubtasks(true);
    EXPECT_FALSE(p.UncompleteSubtasksIfAllChecked());
    p.SetUncheckChildrenOnRecur(7);
    EXPECT_EQ(p.UncheckChildrenOnRecur(), 0);

    p.SetRecurWhenSubtaskCompleted(2);
    EXPECT_TRUE(p.RecurWhenAllSubtasksCompleted());
    // An unknown number falls back to 0 without an error, and the 2 set before doesn't survive.
    p.SetRecurWhenSubtaskCompleted(3);
    EXPECT_EQ(p.RecurWhenSubtaskCompleted(), 0);

    struct TBad
    {
        void (TRecurrencePattern::*Setter)(int);
        int Value;
        const char *Message;
    };
    for (const TBad &b : std::vector<TBad>{{&TRecurrencePattern::SetDayOfMonth, 0, "DayOfMonth out of range"},
                                           {&TRecurrencePattern::SetDayOfMonth, 32, "DayOfMonth out of range"},
                                           {&TRecurrencePattern::SetMonthOfYear, 13, "MonthOfYear out of range"},
                                           {&TRecurrencePattern::SetPatternInstance, 6, "PatternInstance out of range"},
                                           {&TRecurrencePattern::SetPatternInstance, 0, "PatternInstance out of range"}}) {
        TRecurrencePattern q;
        // The old values are taken first to show that a refused value changes nothing: the setter
        // has to check the range before it assigns.
        const int dom = q.DayOfMonth(), moy = q.MonthOfYear(), inst = q.PatternInstance();
        try {
            (q.*b.Setter)(b.Value);
            // ADD_FAILURE lets the loop go on to the remaining setters, where FAIL would leave the
            // test.
            ADD_FAILURE() << b.Message << " " << b.Value;
        } catch (const TExRecurrencePattern &e) {
            EXPECT_EQ(e.Message(), b.Message);
        }
        EXPECT_EQ(q.DayOfMonth(), dom);
        EXPECT_EQ(q.MonthOfYear(), moy);
        EXPECT_EQ(q.PatternInstance(), inst);
    }
}

TEST(RecurPattern, ExternalDateChangeAndAssign)
{
    TRecurrencePattern p;
    for (auto [type, plain, withCompletion] :
         std::vector<std::tuple<TRecurrenceType, bool, bool>>{{olRecursDaily, true, true},
                                                              {olRecursHourly, true, true},
                                                              {olRecursWeekly, false, true},
                                                              {olRecursMonthly, false, true},
                                                              {olRecursYearly, false, true},
                                                              {olRecursMonthNth, false, false},
                                                              {olRecursYearNth, false, false}}) {
        // Each type is checked with both settings of UseCompletionDate. Daily and hourly rules
        // allow an outside date change either way, weekly, monthly and yearly ones only when
        // counting from completion, and the two n-th weekday types in neither case, as their date
        // is bound to a position in the month.
        p.SetRecurrenceType(type);
        p.SetUseCompletionDate(false);
        EXPECT_EQ(p.ExternalDateChangeAllowed(), plain) << int(type);
        p.SetUseCompletionDate(true);
        EXPECT_EQ(p.ExternalDateChangeAllowed(), withCompletion) << int(type);
    }

    TRecurrencePattern src;
    src.SetRecurrenceType(olRecursYearNth);
    src.SetPatternStartDateTime(D(2024, 3, 1) + 0.25);
    src.SetOccurrences(7);
    src.SetInterval(3);
    src.SetPatternInstance(5);
    src.SetDayOfWeekMask(dowFriday | dowMonday);
    src.SetDayOfMonth(9);
    src.SetMonthOfYear(11);
    src.SetUseCompletionDate(true);
    src.SetHourlyDelta(0.5);
    src.SetUncompleteSubtasksIfAllChecked(true);
    src.SetDoNotCreateCompletedCopy(false);
    src.SetRecurWhenSubtaskCompleted(1);
    src.SetNewGeneratedCountValue(4);
    TRecurrencePattern copy;
    // Gives the target an end date that the source doesn't have. Assign must clear it, or the copy
    // would hold a count and an end date together.
    copy.SetPatternEndDate(D(2030, 1, 1));
    copy.Assign(src);
    // Comparing version 3 records covers each field that the record stores, so a field forgotten
    // by Assign shows up as differing bytes, provided that the source value isn't the default.
    EXPECT_EQ(Save(copy, 3), Save(src, 3));
}

TEST(RecurPattern, NextDates)
{
    // Current is the task's date and Completion the day it was done. IncIfEqual says whether a
    // current date that already fits the rule must be passed over. Unused fields hold harmless
    // values that the setters accept.
    struct TCase
    {
        const char *Name;
        TRecurrenceType Type;
        int Interval;
        TDayOfWeekMask Mask;
        int DayOfMonth, MonthOfYear, Instance;
        bool UseCompletion;
        TDateTime Current, Completion;
        bool IncIfEqual;
        TDateTime Expected;
    };
    const TDateTime t1030 = EncodeTime(10, 30, 0, 0), t1845 = EncodeTime(18, 45, 0, 0);
    // Two weekdays in one mask. For weekly rules both are valid days. For n-th rules the days are
    // counted together: from 1 March 2024 they fall on the 4th, 7th and 11th, so the third is 11
    // March.
    const TDayOfWeekMask monThu = dowMonday | dowThursday;
    // Weeks start on Sunday and Interval applies on leaving the week. From Thursday 14 March with
    // Monday and Thursday every 2 weeks, no valid day is left before Sunday the 17th, so the
    // search moves on to the week of the 24th and finds Monday the 25th. Saturday the 16th is
    // still reached from Wednesday the 13th without a jump. Counting from completion ignores the
    // mask and adds whole weeks: the 15th plus 14 days is the 29th, a Friday.
    const std::vector<TCase> cases = {
        {"daily", olRecursDaily, 3, 0, 1, 1, 1, false, D(2024, 3, 15), 0, true, D(2024, 3, 18)},
        {"weekly Mon+Thu every 2 weeks from Thursday", olRecursWeekly, 2, monThu, 1, 1, 1, false,
         D(2024, 3, 14), 0, true, D(2024, 3, 25)},
        {"weekly, same day accepted", olRecursWeekly, 1, dowWednesday, 1, 1, 1, false, D(2024, 3, 13), 0,
         false, D(2024, 3, 13)},
        {"weekly, next week", olRecursWeekly, 1, dowWednesday, 1, 1, 1, false, D(2024, 3, 13), 0, true,
         D(2024, 3, 20)},
        {"weekly, two weeks on", olRecursWeekly, 2, dowWednesday, 1, 1, 1, false, D(2024, 3, 13), 0, true,
         D(2024, 3, 27)},
        {"weekly, Saturday jumps Interval weeks", olRecursWeekly, 3, dowSaturday, 1, 1, 1, false,
         D(2024, 3, 16), 0, true, D(2024, 4, 6)},
        {"weekly, the jump passes the week end", olRecursWeekly, 2, dowMonday, 1, 1, 1, false,
         D(2024, 3, 15), 0, false, D(2024, 3, 25)},
        {"weekly, later in the same week", olRecursWeekly, 2, dowSaturday, 1, 1, 1, false, D(2024, 3, 13),
         0, true, D(2024, 3, 16)},
        {"weekly after completion", olRecursWeekly, 2, dowMonday, 1, 1, 1, true, 0, D(2024, 3, 15), true,
         D(2024, 3, 29)},
        {"monthly day 31 clamped", olRecursMonthly, 1, 0, 31, 1, 1, false, D(2024, 4, 15), 0, true,
         D(2024, 4, 30)},
        {"monthly day 31 into February", olRecursMonthly, 1, 0, 31, 1, 1, false, D(2024, 1, 31), 0, true,
         D(2024, 2, 29)},
        {"monthly day 31 re-applied after February", olRecursMonthly, 1, 0, 31, 1, 1, false,
         D(2024, 2, 29), 0, true, D(2024, 3, 31)},
        {"monthly day 31, common year", olRecursMonthly, 1, 0, 31, 1, 1, false, D(2023, 1, 31), 0, true,
         D(2023, 2, 28)},
        {"monthly, candidate passed", olRecursMonthly, 2, 0, 10, 1, 1, false, D(2024, 3, 15), 0, true,
         D(2024, 5, 10)},
        {"monthly, candidate ahead", olRecursMonthly, 2, 0, 20, 1, 1, false, D(2024, 3, 15), 0, true,
         D(2024, 3, 20)},
        {"monthly after completion keeps the day", olRecursMonthly, 1, 0, 5, 1, 1, true, 0, D(2024, 1, 31),
         true, D(2024, 2, 29)},
        {"yearly leap day", olRecursYearly, 1, 0, 29, 2, 1, false, D(2024, 2, 29), 0, true, D(2025, 2, 28)},
        {"yearly leap day re-applied", olRecursYearly, 1, 0, 29, 2, 1, false, D(2027, 6, 1), 0, true,
         D(2028, 2, 29)},
        {"yearly after completion", olRecursYearly, 2, 0, 1, 1, 1, true, 0, D(2024, 2, 29), true,
         D(2026, 2, 28)},
        {"last Friday", olRecursMonthNth, 1, dowFriday, 1, 1, 5, false, D(2024, 3, 15), 0, true,
         D(2024, 3, 29)},
        {"second Tuesday, passed", olRecursMonthNth, 1, dowTuesday, 1, 1, 2, false, D(2024, 3, 15), 0,
         true, D(2024, 4, 9)},
        {"first Monday, the day itself", olRecursMonthNth, 1, dowMonday, 1, 1, 1, false, D(2024, 3, 4), 0,
         false, D(2024, 3, 4)},
        {"first Monday, moved on", olRecursMonthNth, 3, dowMonday, 1, 1, 1, false, D(2024, 3, 4), 0, true,
         D(2024, 6, 3)},
        {"third of Mon or Thu", olRecursMonthNth, 1, monThu, 1, 1, 3, false, D(2024, 3, 1), 0, true,
         D(2024, 3, 11)},
        {"n-th with empty mask: last day", olRecursMonthNth, 1, 0, 1, 1, 2, false, D(2024, 3, 15), 0, true,
         D(2024, 3, 31)},
        {"last with empty mask: first day", olRecursMonthNth, 1, 0, 1, 1, 5, false, D(2024, 3, 15), 0, true,
         D(2024, 4, 1)},
        {"fourth Thursday of November", olRecursYearNth, 1, dowThursday, 1, 11, 4, false, D(2024, 3, 15), 0,
         true, D(2024, 11, 28)},
        {"fourth Thursday of November, passed", olRecursYearNth, 1, dowThursday, 1, 11, 4, false,
         D(2024, 11, 28), 0, true, D(2025, 11, 27)},
        {"hourly", olRecursHourly, 1, 0, 1, 1, 1, false, D(2024, 3, 10),
         EncodeDateTime(2024, 3, 15, 23, 30, 0, 0), true, EncodeDateTime(2024, 3, 16, 1, 30, 0, 0)},
        {"time of day kept", olRecursWeekly, 1, dowWednesday, 1, 1, 1, false, D(2024, 3, 13) + t1030, 0,
         true, D(2024, 3, 20) + t1030},
        {"completion time when the task has a time", olRecursDaily, 1, 0, 1, 1, 1, true,
         D(2024, 3, 13) + t1030, D(2024, 3, 15) + t1845, true, D(2024, 3, 16) + t1845},
        {"no time when the task has none", olRecursDaily, 1, 0, 1, 1, 1, true, D(2024, 3, 13),
         D(2024, 3, 15) + t1845, true, D(2024, 3, 16)},
        {"one hour is one hour", olRecursDaily, 1, 0, 1, 1, 1, false, D(2024, 3, 13) + 1.0 / 24, 0, true,
         D(2024, 3, 14) + 1.0 / 24},
        {"interval 0 moves on like 1", olRecursDaily, 0, 0, 1, 1, 1, false, D(2024, 3, 15), 0, true,
         D(2024, 3, 16)},
        {"negative interval moves on like 1", olRecursWeekly, -5, dowSaturday, 1, 1, 1, false,
         D(2024, 3, 16), 0, true, D(2024, 3, 23)},
        {"monthly interval 0", olRecursMonthly, 0, 0, 10, 1, 1, false, D(2024, 3, 15), 0, true,
         D(2024, 4, 10)},
    };
    // Monthly rules first try the wanted day in the current month and add the interval only if it
    // has passed: with an interval of 2, day 20 is still 20 March from 15 March, but day 10
    // becomes 10 May. The day is clamped to the month's length each time and not stored clamped,
    // so 31 January leads to 29 February and then to 31 March.
    for (const TCase &c : cases) {
        TRecurrencePattern p;
        p.SetRecurrenceType(c.Type);
        p.SetInterval(c.Interval);
        p.SetDayOfWeekMask(c.Mask);
        p.SetDayOfMonth(c.DayOfMonth);
        p.SetMonthOfYear(c.MonthOfYear);
        // Instance 5 means the last match in the month and not a fifth one. With an empty mask the
        // meaning turns round: instance 2 gives the last day of the month, and instance 5 the
        // first day, which from 15 March is 1 April.
        p.SetPatternInstance(c.Instance);
        p.SetUseCompletionDate(c.UseCompletion);
        // The step matters to hourly rules alone. They add it to the completion moment even
        // without UseCompletionDate: 15 March 23:30 plus 2 hours is 16 March 1:30, whatever the
        // current date says.
        p.SetHourlyDelta(2 * OneHour);
        // The last three arguments turn counting on, decide about an equal date and ask for one
        // step. The time of day comes from the current date, or from the completion when that is
        // used, but a task without a time doesn't gain one.
        const TDateTime next = p.RegenerateNextDate(c.Current, c.Completion, true, c.IncIfEqual, 1);
        EXPECT_EQ(Iso(next), Iso(c.Expected)) << c.Name;
        // One step moves the count from its starting 1 to 2, also for intervals of 0 or below,
        // which step like 1.
        EXPECT_EQ(p.GeneratedCount(), 2) << c.Name;
    }
}

TEST(RecurPattern, CountsAndEndDates)
{
    TRecurrencePattern p;
    p.SetRecurrenceType(olRecursDaily);
    p.SetOccurrences(3);
    // The count goes from 1 to 2 and then to 3. The third call finds the limit of 3 reached,
    // returns 0 and leaves the count alone.
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 1), 0, true, true, 1), D(2024, 3, 2));
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 2), 0, true, true, 1), D(2024, 3, 3));
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 3), 0, true, true, 1), 0);
    EXPECT_EQ(p.GeneratedCount(), 3);
    // Without counting, the count never runs out.
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 3), 0, false, true, 1), D(2024, 3, 4));
    EXPECT_EQ(p.GeneratedCount(), 3);
    // Several steps at once stop at the end.
    p.ResetGenerateCounter();
    // Two steps in one call count as two: from 1 to 3, and from 1 March to 3 March.
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 1), 0, true, true, 2), D(2024, 3, 3));
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 3), 0, true, true, 2), 0);
    EXPECT_EQ(p.GeneratedCount(), 3);
    // A counter at its limit does not wrap.
    p.SetOccurrences(-1);
    // At the largest int, adding one would overflow. The next date must still be given while the
    // count stays where it is.
    p.SetNewGeneratedCountValue(std::numeric_limits<int>::max());
    EXPECT_EQ(p.RegenerateNextDate(D(2024, 3, 1), 0, true, true, 1), D(2024, 3, 2));
    EXPECT_EQ(p.GeneratedCount(), std::numeric_limits<int>::max());

    TRecurrencePattern e;
    e.SetRecurrenceType(olRecursWeekly);
    e.SetDayOfWeekMask(dowFriday);
    e.SetPatternEndDate(D(2024, 3, 22));
    // The end date has no time, so it is compared by day: 22 March 12:00 is still within an end of
    // 22 March. With the end moved to the 21st the result is 0 and the count isn't raised.
    EXPECT_EQ(e.RegenerateNextDate(D(2024, 3, 15) + 0.5, 0, true, true, 1), D(2024, 3, 22) + 0.5);
    EXPECT_EQ(e.GeneratedCount(), 2);
    e.SetPatternEndDate(D(2024, 3, 21));
    EXPECT_EQ(e.RegenerateNextDate(D(2024, 3, 15), 0, true, true, 1), 0);
    EXPECT_EQ(e.GeneratedCount(), 2);
}

TEST(RecurPattern, UnusableRulesRaiseAndNeverHang)
{
    // Expects the given message and an unchanged count. The count must not be raised before the
    // date is known to be usable, or failed attempts would use up occurrences.
    auto expectError = [](TRecurrencePattern &p, const char *aMessage) {
        const int count = p.GeneratedCount();
        try {
            p.RegenerateNextDate(D(2024, 3, 15), D(2024, 3, 15), true, true, 1);
            ADD_FAILURE() << "no error for " << aMessage;
        } catch (const TExRecurrencePattern &e) {
            EXPECT_EQ(e.Message(), aMessage);
        }
        EXPECT_EQ(p.GeneratedCount(), count);
    };
    TRecurrencePattern p;
    p.SetRecurrenceType(olRecursWeekly);
    p.SetDayOfWeekMask(0);
    expectError(p, "Please select at least one day of week.");
    p.SetDayOfWeekMask(1); // bit 0 names no weekday
    expectError(p, "Please select at least one day of week.");
    p.SetRecurrenceType(olNop);
    expectError(p, "Unknown RecurrenceType.");
    p.SetRecurrenceType(static_cast<TRecurrenceType>(9));
    expectError(p, "Unknown RecurrenceType.");
    p.SetRecurrenceType(olRecursDaily);
    // The pattern is reused, so this interval stays in force for the yearly checks below. Adding
    // that many days or years must end in an error and not in an overflowing date.
    p.SetInterval(std::numeric_limits<int>::max());
    expectError(p, "The next date is out of range.");
    p.SetRecurrenceType(olRecursYearly);
    expectError(p, "The next date is out of range.");
    p.SetUseCompletionDate(true);
    expectError(p, "The next date is out of range.");
    p.SetRecurrenceType(olRecursHourly);
    // Comparisons with NaN are false, so a test written as "too small or too large" would let it
    // through. The range check has to refuse it explicitly or by requiring the value to lie
    // inside.
    p.SetHourlyDelta(std::numeric_limits<double>::quiet_NaN());
    expectError(p, "The next date is out of range.");

    // Values a record stores without validation are refused when a date is needed.
    struct TStored
    {
        // Offset is a byte position in the version 3 record: 32 is the low byte of
        // PatternInstance, 37 is DayOfMonth and 38 the low byte of MonthOfYear. Each type is
        // chosen so that its calculation uses the damaged field.
        TRecurrenceType Type;
        int Offset; // in the record
        char Value;
        const char *Message;
    };
    for (const TStored &c : std::vector<TStored>{{olRecursMonthly, 37, 40, "DayOfMonth out of range"},
                                                 {olRecursYearly, 38, 13, "MonthOfYear out of range"},
                                                 {olRecursYearNth, 38, 0, "MonthOfYear out of range"},
                                                 {olRecursMonthNth, 32, 9, "PatternInstance out of range"}}) {
        TRecurrencePattern source;
        source.SetRecurrenceType(c.Type);
        source.SetDayOfWeekMask(dowMonday);
        QByteArray bytes = Save(source, 3);
        // The byte is changed in the record because the setters would refuse these values. Load
        // accepts them, and the error comes when a date is asked for.
        bytes[c.Offset] = c.Value;
        TRecurrencePattern stored;
        Load(stored, bytes);
        expectError(stored, c.Message);
    }

    // Every weekday mask and interval either gives a date after the start within the
    // interval's weeks, or a clear error.
    for (int mask = 0; mask < 256; ++mask)
        for (int interval : {-3, 0, 1, 2, 5}) {
            TRecurrencePattern w;
            w.SetRecurrenceType(olRecursWeekly);
            w.SetDayOfWeekMask(static_cast<TDayOfWeekMask>(mask));
            w.SetInterval(interval);
            // Covers the seven starts from Sunday 10 March to Saturday 16 March, so each position
            // in the week is tried with each mask and interval.
            for (TDateTime start = D(2024, 3, 10); start < D(2024, 3, 17); start += 1) {
                try {
                    const TDateTime next = w.RegenerateNextDate(start, 0, false, true, 1);
                    EXPECT_GT(next, start);
                    // The next date lies at the latest on the Saturday of the week reached by the
                    // jump. That week begins no later than the start plus 7 days per interval, and
                    // its Saturday is 6 days further on. Intervals below 1 count as 1.
                    EXPECT_LE(next, start + 7 * qMax(1, interval) + 6);
                    EXPECT_NE(w.DayOfWeekMask() & DayOfWeekMaskOf(next), 0);
                } catch (const TExRecurrencePattern &) {
                    // An error is accepted only for a mask without a weekday, which leaves 0 and
                    // 1, as bit 0 stands for no day.
                    EXPECT_EQ(mask & dowAllDays, 0);
                }
            }
        }
}

TEST(RecurPattern, BinaryRecord)
{
    TRecurrencePattern p;
    // The values differ from the defaults wherever the test needs to see whether a field was read
    // or left alone.
    p.SetRecurrenceType(olRecursMonthNth);
    p.SetPatternStartDateTime(D(2024, 3, 15) + 0.5);
    p.SetOccurrences(5);
    p.SetInterval(2);
    p.SetPatternInstance(5);
    p.SetDayOfWeekMask(dowFriday);
    p.SetDayOfMonth(15);
    p.SetMonthOfYear(3);
    p.SetUseCompletionDate(true);
    p.SetUncompleteSubtasksIfAllChecked(true);
    p.SetNewGeneratedCountValue(2);
    p.SetHourlyDelta(0.125);
    p.SetDoNotCreateCompletedCopy(false);
    p.SetRecurWhenSubtaskCompleted(2);

    // The whole record is fixed as bytes, low byte first, because existing files depend on it. It
    // has the version in bytes 0 to 3, the type in 4 to 7, the start and end dates as 8-byte
    // doubles at 8 and 16, and the smaller fields after them, 62 bytes altogether.
    const QByteArray v3 = Save(p, 3);
    EXPECT_EQ(v3.toHex(), QByteArray("030000000300000000000000d026e6400000000000000000050000000200000005000000400f"
                                     "0300000001000200000001000000000000c03f0002000000"));
    // Newer versions only append. Version 2 adds one byte for UncompleteSubtasksIfAllChecked to
    // the 48 of version 1, and version 3 adds the hourly step, the completed-copy flag and the
    // subtask setting: 8 + 1 + 4 more bytes.
    EXPECT_EQ(Save(p, 2).size(), 49);
    EXPECT_EQ(Save(p, 1).size(), 48);
    EXPECT_THROW(Save(p, 4), TZUVInternalError);

    TRecurrencePattern q;
    Load(q, v3);
    EXPECT_EQ(Save(q, 3), v3);

    // An older record keeps the defaults for the fields it lacks.
    TRecurrencePattern old;
    Load(old, Save(p, 1));
    EXPECT_EQ(old.RecurrenceType(), olRecursMonthNth);
    EXPECT_EQ(old.GeneratedCount(), 2);
    EXPECT_FALSE(old.UncompleteSubtasksIfAllChecked());
    EXPECT_EQ(old.HourlyDelta(), OneHour);
    EXPECT_TRUE(old.DoNotCreateCompletedCopy());

    // Stored as read: unvalidated values arrive, and only the low byte of the type counts.
    QByteArray odd = v3;
    // Bytes 4 and 5 now make the number 263, or 7 + 256. Taking the low byte alone gives 7, which
    // is the hourly type.
    odd[4] = 7;
    odd[5] = 1;
    odd[37] = 40; // DayOfMonth
    Load(q, odd);
    EXPECT_EQ(q.RecurrenceType(), olRecursHourly);
    EXPECT_EQ(q.DayOfMonth(), 40);

    QByteArray newer = v3;
    newer[0] = 4;
    try {
        Load(q, newer);
        FAIL() << "a newer record was read";
    } catch (const TExRecurrencePattern &e) {
        EXPECT_TRUE(e.Message().startsWith("This file was created with newer version"));
        EXPECT_TRUE(e.Message().endsWith(" (RecurrencePattern object)"));
    }
    // The pattern was hourly before this read, so the weekly default shows that it is cleared even
    // when the version is refused.
    EXPECT_EQ(q.RecurrenceType(), olRecursWeekly);

    // The cuts fall at different depths: no data, inside the version, inside the start date,
    // inside the month, and one byte before the end. After each of them the pattern must hold
    // defaults and not a mix of read and old fields, so type and count are checked although both
    // were set by the good read.
    for (int cut : {0, 3, 10, 40, 61}) {
        TRecurrencePattern r;
        Load(r, Save(p, 3)); // not cleared by the failure below unless it reads
        EXPECT_THROW(Load(r, v3.left(cut)), EReadError) << cut;
        EXPECT_EQ(r.RecurrenceType(), olRecursWeekly) << cut;
        EXPECT_EQ(r.Occurrences(), -1) << cut;
    }
    QByteArray zero = v3;
    zero[0] = 0;
    EXPECT_THROW(Load(q, zero), EReadError);
}

TEST(RecurPattern, DatesOutsideTheCalendarReadAsNone)
{
    TRecurrencePattern p;
    p.SetPatternStartDateTime(D(2024, 3, 15));
    QByteArray bytes = Save(p, 3);
    const double far = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Overwrites the start date at offset 8 and the end date at offset 16 with raw doubles, since
    // a value like this can't be expected to pass through the date functions. This relies on the
    // machine storing doubles in the record's byte order.
    bytes.replace(8, 8, QByteArray(reinterpret_cast<const char *>(&far), 8));
    bytes.replace(16, 8, QByteArray(reinterpret_cast<const char *>(&nan), 8));
    TRecurrencePattern fromStream;
    Load(fromStream, bytes);

    TXMLDocument doc;
    doc.LoadFromString("<T PatternStartDate=\"1e300\" PatternEndDate=\"-3000000\"/>");
    TRecurrencePattern fromXML;
    fromXML.LoadFromXML(doc.DocumentElement());

    // Both readers have to turn such a date into 0, meaning none. If it were kept, writing the
    // pattern as XML could fail later, far from the file that caused it.
    for (const TRecurrencePattern *q : {&fromStream, &fromXML}) {
        EXPECT_EQ(q->PatternStartDate(), 0);
        EXPECT_EQ(q->PatternEndDate(), 0);
        // Such a pattern can be written in both forms again.
        TXMLDocument out;
        EXPECT_NO_THROW(q->SaveToXML(out.CreateDocument("T")));
        TRecurrencePattern back;
        Load(back, Save(*q, 3));
        EXPECT_EQ(back.PatternStartDate(), 0);
    }
}

// A step read from a file that could never give a next date (none, backwards, longer than the
// calendar, not a number) reads as one hour, the same in the XML attribute as in the binary
// record; the XML reader names each value it replaced, and the pattern can then be completed.
TEST(RecurPattern, UnusableHourlyStepReadsAsOneHour)
{
    // The length of the whole calendar in days is the longest step accepted. The cases test both
    // sides of it: 3652059 is kept and 3652060 is replaced.
    constexpr double Span = MaxDateTime - MinDateTime;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase
    {
        const char *Text;
        double Binary; // the same value in the record
        double Read;
    };
    const TCase cases[] = {
        {"0.125", 0.125, 0.125}, {"3652059", Span, Span},   {"0", 0, OneHour},       {"-0.125", -0.125, OneHour},
        {"1e300", 1e300, OneHour}, {"3652060", Span + 1, OneHour}, {"two hours", nan, OneHour},
    };
    const TDateTime completion = D(2024, 3, 1) + 9 * OneHour;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // Also true for the NaN case, because NaN compares unequal to everything.
        const bool replaced = c.Read != c.Binary;
        TXMLDocument doc;
        doc.LoadFromString(QStringLiteral("<T RecurrenceType=\"7\" HourlyDelta=\"%1\"/>").arg(c.Text));
        TRecurrencePattern fromXML;
        // With the default of one hour in place, a reader that skipped the bad value would pass
        // unnoticed. Half a day makes the difference visible.
        fromXML.SetHourlyDelta(0.5); // replaced by one hour, not kept
        QStringList reports;
        // The third callback argument isn't compared. Name and original text are enough to check
        // that a replaced value is reported once and a usable one not at all.
        fromXML.LoadFromXML(doc.DocumentElement(), [&](const QString &aName, const QString &aValue, const QString &) {
            reports << aName + QLatin1Char('=') + aValue;
        });
        EXPECT_EQ(fromXML.HourlyDelta(), c.Read);
        EXPECT_EQ(reports.join(QLatin1Char(' ')).toStdString(),
                  replaced ? std::string("HourlyDelta=") + c.Text : std::string());

        TRecurrencePattern written;
        written.SetRecurrenceType(olRecursHourly);
        // The setter takes the unusable value and Save writes it, so the replacement seen below
        // happens while reading the record.
        written.SetHourlyDelta(c.Binary);
        TRecurrencePattern fromStream;
        Load(fromStream, Save(written, 3));
        EXPECT_EQ(fromStream.HourlyDelta(), c.Read);

        if (replaced) {
            // The step read as one hour has to work in practice: completion at 9:00 gives 10:00 on
            // the same day.
            EXPECT_EQ(Iso(fromXML.RegenerateNextDate(completion, completion, true, true, 1)), "2024-03-01T10:00:00");
        }
    }
    // A reader without a list to report to still gets one hour.
    TXMLDocument doc;
    doc.LoadFromString("<T HourlyDelta=\"0\"/>");
    TRecurrencePattern quiet;
    quiet.LoadFromXML(doc.DocumentElement());
    EXPECT_EQ(quiet.HourlyDelta(), OneHour);
}

TEST(RecurPattern, XMLAttributes)
{
    TRecurrencePattern p;
    p.SetRecurrenceType(olRecursYearly);
    p.SetPatternStartDateTime(D(2024, 3, 5) + 0.75);
    p.SetPatternEndDate(D(2025, 1, 1));
    p.SetInterval(2);
    p.SetDayOfWeekMask(dowSunday | dowSaturday);
    p.SetDayOfMonth(5);
    p.SetMonthOfYear(3);
    p.SetHourlyDelta(1.0 / 24);
    p.SetUncompleteSubtasksIfAllChecked(true);
    p.SetNewGeneratedCountValue(4);

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument("Task");
    p.SaveToXML(root);
    // The list is compared in order, so it fixes the sequence of attributes too. Dates are written
    // as whole day numbers, true as -1, and the mask as a sum of bits: Sunday 2 plus Saturday 128
    // is 130.
    std::vector<std::pair<QString, QString>> expected = {
        {"RecurrenceType", "5"},        {"PatternStartDate", "45356"},   {"PatternEndDate", "45658"},
        {"Occurrences", "-1"},          {"Interval", "2"},               {"PatternInstance", "1"},
        {"DayOfWeekMask", "130"},       {"DayOfMonth", "5"},             {"MonthOfYear", "3"},
        {"UseCompletionDate", "0"},     {"UncompleteSubtasks", "0"},     {"UncompleteSubtasksIfChecked", "-1"},
        {"GeneratedCount", "4"},        {"HourlyDelta", "0.041666667"}, {"DoNotCreateCompletedCopy", "-1"},
        {"RecurWhenSubtaskCompleted", "0"}};
    EXPECT_EQ(root.Attributes(), expected);

    TRecurrencePattern q;
    q.LoadFromXML(root);
    EXPECT_EQ(q.PatternStartDateTime(), D(2024, 3, 5)); // the time of day is not kept
    EXPECT_EQ(q.RecurrenceType(), olRecursYearly);
    EXPECT_EQ(q.PatternEndDate(), D(2025, 1, 1));
    EXPECT_EQ(q.DayOfWeekMask(), dowSunday | dowSaturday);
    EXPECT_EQ(q.UncheckChildrenOnRecur(), 2);
    EXPECT_EQ(q.GeneratedCount(), 4);
    // Only nine decimals are written, so 1/24 comes back as 0.041666667. That is off by less than
    // 1e-9, but an exact comparison would fail.
    EXPECT_NEAR(q.HourlyDelta(), 1.0 / 24, 1e-9);
    EXPECT_TRUE(q.DoNotCreateCompletedCopy());

    // Absent and empty attributes leave values alone; the later end setting wins.
    TXMLDocument doc2;
    doc2.LoadFromString("<T Interval=\" \" PatternEndDate=\"45658\" Occurrences=\"4\" UseCompletionDate=\"True\"/>");
    TRecurrencePattern r;
    r.LoadFromXML(doc2.DocumentElement());
    // The attribute is present but blank, so the interval keeps its default of 1 instead of
    // raising a conversion error.
    EXPECT_EQ(r.Interval(), 1);
    EXPECT_EQ(r.Occurrences(), 4);
    EXPECT_EQ(r.PatternEndDate(), 0);
    EXPECT_TRUE(r.UseCompletionDate());

    // Malformed numbers raise; what came before stays applied.
    for (const char *xml : {"<T Interval=\"3\" PatternInstance=\"x\"/>", "<T Interval=\"3\" DayOfMonth=\"0x1F\"/>",
                            "<T Interval=\"3\" UseCompletionDate=\"yes\"/>",
                            "<T Interval=\"3\" GeneratedCount=\"99999999999\"/>",
                            "<T Interval=\"3\" DayOfWeekMask=\"256\"/>"}) {
        // Each text sets Interval to 3 before the bad attribute. Reading doesn't roll back, unlike
        // the place schedule, so the 3 is still there after the error. The mask 256 is a proper
        // number but doesn't fit in the single byte of a mask.
        TXMLDocument d;
        d.LoadFromString(QString::fromLatin1(xml));
        TRecurrencePattern s;
        EXPECT_THROW(s.LoadFromXML(d.DocumentElement()), EConvertError) << xml;
        EXPECT_EQ(s.Interval(), 3) << xml;
    }
    TXMLDocument d;
    d.LoadFromString("<T DayOfMonth=\"32\"/>");
    // The text 32 converts without trouble and is then refused by the range check of the setter,
    // so the exception type differs from the one for malformed numbers.
    EXPECT_THROW(r.LoadFromXML(d.DocumentElement()), TExRecurrencePattern);
}
