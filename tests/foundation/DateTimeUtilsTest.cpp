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
    const struct
    {
        TDateTime Date;
        double Moment;
        bool TurnsBack; // into the same value
    } cases[] = {
        {EncodeDateTime(1635, 12, 25, 0, 0, 0, 0), -96429, true},
        {EncodeDateTime(1635, 12, 25, 6, 0, 0, 0), -96428.75, true},
        {EncodeDateTime(1635, 12, 25, 18, 0, 0, 0), -96428.25, true},
        {EncodeDateTime(1635, 12, 26, 0, 0, 0, 0), -96428, true},
        {EncodeDateTime(1899, 12, 29, 0, 0, 0, 0), -1, true},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -0.75, true},
        {EncodeDateTime(1899, 12, 29, 23, 0, 0, 0), -0.041666666666666667, true},
        {EncodeDateTime(1899, 12, 29, 23, 59, 59, 999), -0.000000011574074, true},
        {EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0, true},
        {-0.25, 0.25, false}, // day 0 at 06:00 written with a minus; it comes back as 0.25
        {EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), 0.25, true},
        {EncodeDateTime(2024, 3, 4, 21, 5, 0, 0), 45355.878472222222, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(DateTimeToMoment(cases[i].Date), cases[i].Moment, 1e-9);
        EXPECT_NEAR(MomentToDateTime(cases[i].Moment), cases[i].TurnsBack ? cases[i].Date : -cases[i].Date, 1e-9);
        if (cases[i].TurnsBack) {
            EXPECT_EQ(MomentToDateTime(DateTimeToMoment(cases[i].Date)), cases[i].Date);
        }
    }
}

// Where the value crosses a power of two a sum lands a hair off the moment it means; a time
// that rounds to a whole day is the next day's midnight, and a step there and back is none.
TEST(DateTimeUtils, MomentsJustBelowMidnightCarryIntoTheNextDay)
{
    const struct
    {
        int H, Mi, S, MS;
    } times[] = {{23, 59, 0, 0}, {23, 59, 59, 0}, {23, 59, 59, 999}, {18, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    for (const double day : {-2.0, -4096.0, -32768.0, -1.0, -4097.0, -32769.0}) {
        const TDateParts d = DecodeDate(day);
        for (const auto &t : times) {
            const TDateTime at = EncodeDateTime(d.Year, d.Month, d.Day, t.H, t.Mi, t.S, t.MS);
            const double toMidnight = 1 - static_cast<double>(((t.H * 60 + t.Mi) * 60 + t.S) * 1000 + t.MS) / MSecsPerDay;
            SCOPED_TRACE(QStringLiteral("%1 %2:%3:%4.%5").arg(day).arg(t.H).arg(t.Mi).arg(t.S).arg(t.MS).toStdString());
            const TDateTime midnight = MomentToDateTime(DateTimeToMoment(at) + toMidnight);
            // From day 0 on a sum is kept as it came out, a hair either side of midnight.
            if (day + 1 < 0)
                EXPECT_EQ(midnight, day + 1);
            else
                EXPECT_NEAR(midnight, 0, 1e-15);
            for (const double step : {1.0 / 1440, 0.3, -0.3, 1.0, -1.0, 7.0}) {
                EXPECT_EQ(MomentToDateTime(DateTimeToMoment(MomentToDateTime(DateTimeToMoment(at) + step)) - step), at)
                    << step;
            }
        }
    }
    // Day 0 less a step and plus it again is day 0, not two days before it.
    for (const double step : {1.0 / 1440, 0.3, 1.0, 7.0}) {
        EXPECT_EQ(MomentToDateTime(DateTimeToMoment(MomentToDateTime(-step)) + step), 0) << step;
    }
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
