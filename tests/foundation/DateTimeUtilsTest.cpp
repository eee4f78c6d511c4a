#include "foundation/DateTimeUtils.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>
#include <limits>

TEST(DateTimeUtils, EncodeAndDecodeAroundTheEpoch)
{
    struct TCase
    {
        int Y, M, D;
        double Value;
    };
    for (const TCase &c : std::vector<TCase>{{1899, 12, 30, 0}, {1900, 1, 1, 2}, {1899, 12, 29, -1},
                                             {2000, 2, 29, 36585}, {2024, 3, 15, 45366}, {1, 1, 1, -693593},
                                             {9999, 12, 31, 2958465}}) {
        EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Value) << c.Y << "-" << c.M << "-" << c.D;
        TDateParts d = DecodeDate(c.Value);
        EXPECT_EQ(d.Year, c.Y);
        EXPECT_EQ(d.Month, c.M);
        EXPECT_EQ(d.Day, c.D);
    }
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
}

TEST(DateTimeUtils, TimeIsRoundedToWholeMillisecondsBeforeSplitting)
{
    TTimeParts t = DecodeTime(1.0 / 24);
    EXPECT_EQ(t.Hour, 1);
    EXPECT_EQ(t.Minute, 0);
    EXPECT_EQ(t.Second, 0);
    // Just below midnight rounds up to the next day.
    TDateParts d;
    DecodeDateTime(EncodeDate(2024, 12, 31) + 0.99999999999, d, t);
    EXPECT_EQ(d.Year, 2025);
    EXPECT_EQ(t.Hour, 0);
    // Negative values: the whole part is the day, the fraction's magnitude the time.
    DecodeDateTime(-1.25, d, t);
    EXPECT_EQ(d.Day, 29);
    EXPECT_EQ(t.Hour, 6);
    EXPECT_THROW(DecodeDate(std::nan("")), EConvertError);
    EXPECT_THROW(DecodeDate(1e300), EConvertError);
}

// A moment is the day plus the time of day running forward: its order is that of the times,
// across day 0 and within a day before it, and it turns back into the same value.
TEST(DateTimeUtils, MomentsRunForwardThroughDayZero)
{
    const TDateTime times[] = {
        EncodeDateTime(1635, 12, 25, 0, 0, 0, 0),  EncodeDateTime(1635, 12, 25, 6, 0, 0, 0),
        EncodeDateTime(1635, 12, 25, 18, 0, 0, 0), EncodeDateTime(1635, 12, 26, 0, 0, 0, 0),
        EncodeDateTime(1899, 12, 29, 0, 0, 0, 0),  EncodeDateTime(1899, 12, 29, 23, 0, 0, 0),
        EncodeDateTime(1899, 12, 30, 0, 0, 0, 0),  EncodeDateTime(1899, 12, 30, 6, 0, 0, 0),
        EncodeDateTime(2024, 3, 4, 21, 5, 0, 0),
    };
    for (std::size_t i = 0; i < std::size(times); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(MomentToDateTime(DateTimeToMoment(times[i])), times[i]);
        if (i > 0) {
            EXPECT_LT(DateTimeToMoment(times[i - 1]), DateTimeToMoment(times[i]));
        }
    }
    EXPECT_EQ(DateTimeToMoment(-1.25), -0.75);
    EXPECT_EQ(DateTimeToMoment(-0.25), 0.25); // day 0 at 06:00, written with a minus
    EXPECT_EQ(MomentToDateTime(-0.75), -1.25);
    EXPECT_EQ(MomentToDateTime(-1), -1);
    EXPECT_NEAR(DateTimeToMoment(EncodeDateTime(1635, 12, 25, 18, 0, 0, 0)) - DateTimeToMoment(EncodeDateTime(1635, 12, 25, 6, 0, 0, 0)),
                0.5, 1e-9);
}

TEST(DateTimeUtils, CalendarDateTimes)
{
    const struct
    {
        double Value;
        bool InCalendar;
    } cases[] = {
        {0, true},
        {MinDateTime, true},
        {MinDateTime - 0.5, true}, // 0001-01-01 12:00
        {MinDateTime - 0.99999999999, false}, // rounds to year 0
        {MinDateTime - 1, false},
        {MaxDateTime - 0.5, true},
        {MaxDateTime - 0.00000000001, false}, // rounds to year 10000
        {MaxDateTime, false},
        {1e300, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::nan(""), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsCalendarDateTime(c.Value), c.InCalendar) << c.Value;
        // What it accepts can be written as a date.
        if (c.InCalendar) {
            EXPECT_NO_THROW(DecodeDate(c.Value)) << c.Value;
        }
    }
}

TEST(DateTimeUtils, WeekdaysMonthsAndWeeks)
{
    const TDateTime sat = EncodeDate(2024, 3, 16);
    EXPECT_EQ(DayOfWeek(sat), 7);
    EXPECT_EQ(DayOfTheWeek(sat), 6);
    EXPECT_EQ(DayOfWeek(sat + 1), 1);
    EXPECT_EQ(DayOfTheWeek(sat + 1), 7);
    EXPECT_EQ(DayOfWeek(-1), 6); // 1899-12-29 was a Friday
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31) + 0.5, 1), EncodeDate(2024, 2, 29) + 0.5);
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -13), EncodeDate(2023, 2, 28));
    EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29), 1), EncodeDate(2025, 2, 28));
    // Steps beyond the calendar fail cleanly, also where the month count would overflow.
    for (int years : {8000, -2025, 200000000, std::numeric_limits<int>::min()})
        EXPECT_THROW(IncYear(EncodeDate(2024, 2, 29), years), EConvertError) << years;
    int year = 0;
    EXPECT_EQ(WeekOfTheYear(EncodeDate(2021, 1, 3), &year), 53);
    EXPECT_EQ(year, 2020);
    EXPECT_EQ(WeekOfTheYear(EncodeDate(2024, 12, 30), &year), 1);
    EXPECT_EQ(year, 2025);
}

TEST(DateTimeUtils, SystemClockReadsLocalTime)
{
    TEnvironment::Get().SetClock(nullptr);
    const TDateTime now = Now();
    const TDateTime viaQt = QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_NEAR(now, viaQt, 5 * OneSecond);
}
