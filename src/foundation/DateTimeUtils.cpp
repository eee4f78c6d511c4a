/*
 * Converts between TDateTime day numbers and calendar parts, and builds the date arithmetic on
 * that. Decoding runs through SplitDateTime, which rounds to a whole day and milliseconds, and
 * then CivilFromDays; encoding checks the parts and goes through DaysFromCivil. Both calendar
 * helpers count from 1970-01-01, so kEpochOffset shifts between their count and that of TDateTime.
 * Below zero the time of day is a magnitude taken away from the day, so plain sums and differences
 * go wrong there unless values pass through DateTimeToMoment and MomentToDateTime.
 */
#include "foundation/DateTimeUtils.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"

#include <cmath>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr qint64 DaysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end of a year and no month start
    // depends on it.
    y -= m <= 2;
    // Division truncates toward zero; the shift by 399 makes it round down for negative years,
    // keeping yoe within 0..399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 30 December gives (153 * 9 + 2) / 5 + 29 = 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// Inverse of DaysFromCivil, working back through the same 400-year eras of 146097 days.
void CivilFromDays(qint64 z, int &aYear, int &aMonth, int &aDay)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far in the era, so that dividing by 365 cannot run into
    // the next year early.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    // January and February close the March-based year, so they belong to the next calendar year.
    aYear = static_cast<int>(y + (m <= 2));
    aMonth = static_cast<int>(m);
    aDay = static_cast<int>(d);
}

// Works out to -25569; subtracted when encoding, added when decoding.
constexpr qint64 kEpochOffset = DaysFromCivil(1899, 12, 30); // relative to 1970-01-01

// Whole day number and milliseconds of the day, after rounding to whole milliseconds.
void SplitDateTime(TDateTime aValue, qint64 &aDay, qint64 &aMSec)
{
    // Must precede the integer casts below, which are undefined for NaN or huge values. The spare
    // day at the lower end admits times on the first day, such as -693593.25 for 0001-01-01 06:00.
    if (!std::isfinite(aValue) || aValue < MinDateTime - 1 || aValue > MaxDateTime + 1)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    double whole = std::trunc(aValue);
    double frac = std::fabs(aValue - whole);
    qint64 ms = std::llround(frac * MSecsPerDay);
    qint64 day = static_cast<qint64>(whole);
    // Rounding can produce a full day, which must carry to keep aMSec below MSecsPerDay:
    // 1.9999999999 becomes day 2 with 0 ms.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        day += (aValue < 0) ? -1 : 1;
    }
    aDay = day;
    aMSec = ms;
}

} // namespace

bool IsCalendarDateTime(TDateTime aValue)
{
    // Tests the same limits as SplitDateTime beforehand, so that a bad value gives false instead
    // of an exception.
    if (!std::isfinite(aValue) || aValue < MinDateTime - 1 || aValue > MaxDateTime + 1)
        return false;
    qint64 day = 0, ms = 0;
    SplitDateTime(aValue, day, ms);
    // The upper bound is exclusive because day 2958466 is already 10000-01-01.
    return day >= MinDateTime && day < MaxDateTime;
}

bool IsLeapYear(int aYear)
{
    return (aYear % 4 == 0) && ((aYear % 100 != 0) || (aYear % 400 == 0));
}

int DaysInAMonth(int aYear, int aMonth)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (aMonth < 1 || aMonth > 12)
        return 0;
    return kDays[aMonth - 1] + ((aMonth == 2 && IsLeapYear(aYear)) ? 1 : 0);
}

bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime &aResult)
{
    // On failure aResult is left untouched.
    if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12 || aDay < 1
        || aDay > DaysInAMonth(aYear, aMonth))
        return false;
    aResult = static_cast<double>(DaysFromCivil(aYear, static_cast<unsigned>(aMonth),
                                                static_cast<unsigned>(aDay))
                                  - kEpochOffset);
    return true;
}

bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime &aResult)
{
    if (aHour < 0 || aHour >= 24 || aMin < 0 || aMin >= 60 || aSec < 0 || aSec >= 60 || aMSec < 0
        || aMSec >= 1000)
        return false;
    aResult = static_cast<double>(((aHour * 60 + aMin) * 60 + aSec) * 1000 + aMSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay)
{
    TDateTime r = 0;
    if (!TryEncodeDate(aYear, aMonth, aDay, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(aHour, aMin, aSec, aMSec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec)
{
    TDateTime d = EncodeDate(aYear, aMonth, aDay);
    TDateTime t = EncodeTime(aHour, aMin, aSec, aMSec);
    // Before day 0 the time is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    return d >= 0 ? d + t : d - t;
}

void DecodeDateTime(TDateTime aValue, TDateParts &aDate, TTimeParts &aTime)
{
    qint64 day = 0, ms = 0;
    SplitDateTime(aValue, day, ms);
    CivilFromDays(day + kEpochOffset, aDate.Year, aDate.Month, aDate.Day);
    aTime.Hour = static_cast<int>(ms / 3600000);
    aTime.Minute = static_cast<int>(ms / 60000 % 60);
    aTime.Second = static_cast<int>(ms / 1000 % 60);
    aTime.MSec = static_cast<int>(ms % 1000);
}

TDateParts DecodeDate(TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    return d;
}

TTimeParts DecodeTime(TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    return t;
}

TDateTime DateOf(TDateTime aValue)
{
    qint64 day = 0, ms = 0;
    SplitDateTime(aValue, day, ms);
    return static_cast<double>(day);
}

double DateTimeToMoment(TDateTime aValue)
{
    // Written as a negation so that NaN is also returned unchanged.
    if (!(aValue < 0))
        return aValue;
    const double day = std::trunc(aValue);
    return day + (day - aValue);
}

TDateTime MomentToDateTime(double aMoment)
{
    if (!(aMoment < 0))
        return aMoment;
    // Split after rounding to whole milliseconds: a sum that lands a hair below midnight would
    // otherwise keep its day and take a time of a whole day, a day before it (two days early).
    if (aMoment >= MinDateTime - 1) {
        // The range test above keeps this product well within qint64.
        const qint64 ms = std::llround(aMoment * MSecsPerDay);
        // Day 0 runs from 0 up: a moment just before it is on day -1.
        const qint64 day = ms >= 0 ? 0 : -((-ms + MSecsPerDay - 1) / MSecsPerDay);
        // For -0.75, ms is -64800000 and day is -1, leaving 21600000 ms (06:00), so the result is
        // -1.25.
        const qint64 time = ms - day * MSecsPerDay;
        return static_cast<double>(day) - static_cast<double>(time) / MSecsPerDay;
    }
    const double day = std::floor(aMoment);
    return day - (aMoment - day);
}

TDateTime TimeOf(TDateTime aValue)
{
    qint64 day = 0, ms = 0;
    SplitDateTime(aValue, day, ms);
    return static_cast<double>(ms) / MSecsPerDay;
}

int DayOfWeek(TDateTime aValue)
{
    qint64 day = 0, ms = 0;
    SplitDateTime(aValue, day, ms);
    // 1899-12-30 was a Saturday (7).
    qint64 r = (day + 6) % 7;
    // The remainder takes the sign of the dividend: day -7 gives -1, raised to 6, hence 7 for
    // Saturday.
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

int DayOfTheWeek(TDateTime aValue)
{
    int d = DayOfWeek(aValue) - 1; // 0 = Sunday
    return d == 0 ? 7 : d;
}

TDateTime IncMonth(TDateTime aValue, int aMonths)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    // Counts months from year 0, in 64 bits so that a large aMonths cannot overflow. 2024-01-31
    // plus one month is 24289, giving year 2024, month 2 and, after clamping, day 29.
    qint64 total = static_cast<qint64>(d.Year) * 12 + (d.Month - 1) + aMonths;
    int year = static_cast<int>(total / 12);
    int month = static_cast<int>(total % 12) + 1;
    // Also rejects negative totals, whose remainder would give no valid month.
    if (year < 1 || year > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    int day = qMin(d.Day, DaysInAMonth(year, month));
    return EncodeDateTime(year, month, day, t.Hour, t.Minute, t.Second, t.MSec);
}

TDateTime IncYear(TDateTime aValue, int aYears)
{
    // Any step beyond the calendar's span fails; checked before aYears * 12 can overflow.
    if (aYears < -10000 || aYears > 10000)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return IncMonth(aValue, aYears * 12);
}

int WeekOfTheYear(TDateTime aValue, int *aYear)
{
    TDateTime day = DateOf(aValue);
    // The Thursday of this ISO week decides the year.
    TDateTime thursday = day - DayOfTheWeek(day) + 4;
    int year = DecodeDate(thursday).Year;
    TDateTime jan1 = EncodeDate(year, 1, 1);
    if (aYear)
        *aYear = year;
    // For 2021-01-01, a Friday, the Thursday is 2020-12-31, 365 days after 1 January 2020, so it
    // is week 53 of 2020.
    return static_cast<int>((thursday - jan1) / 7) + 1;
}

TDateTime Now()
{
    return TEnvironment::Get().Now();
}

TDateTime Date()
{
    return DateOf(Now());
}

QDateTime DateTimeToQDateTime(TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(t.Hour, t.Minute, t.Second, t.MSec));
}

TDateTime QDateTimeToDateTime(const QDateTime &aValue)
{
    // Takes the date and time fields as they stand, without converting zones; an invalid date has
    // year 0 and makes EncodeDateTime raise.
    QDate d = aValue.date();
    QTime t = aValue.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}
