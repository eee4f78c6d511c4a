#pragma once

#include <QDateTime>
#include <QtGlobal>

// A point in time as days since 1899-12-30 with the time of day as the fraction. For negative
// values the whole part is the day and the magnitude of the fraction the time of day
// (-1.25 is 1899-12-29 06:00). A value of 0 commonly means "not set".
using TDateTime = double;

constexpr qint64 HoursPerDay = 24;
constexpr qint64 MinsPerDay = 24 * 60;
constexpr qint64 SecsPerDay = MinsPerDay * 60;
constexpr qint64 MSecsPerDay = SecsPerDay * 1000;
constexpr double OneHour = 1.0 / HoursPerDay;
constexpr double OneMinute = 1.0 / MinsPerDay;
constexpr double OneSecond = 1.0 / SecsPerDay;
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// Day numbers of the valid range 0001-01-01 .. 9999-12-31.
constexpr double MinDateTime = -693593.0;
constexpr double MaxDateTime = 2958466.0;

struct TDateParts
{
    int Year = 0, Month = 0, Day = 0;
};
struct TTimeParts
{
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

bool IsLeapYear(int aYear);
int DaysInAMonth(int aYear, int aMonth);

bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime &aResult);
bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime &aResult);
// Raise EConvertError for values outside the calendar.
TDateTime EncodeDate(int aYear, int aMonth, int aDay);
TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec);
TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec);

// True for a finite value whose day, after rounding to whole milliseconds, lies in 0001-01-01 ..
// 9999-12-31: a date that can be written as text and read back.
bool IsCalendarDateTime(TDateTime aValue);
// aValue when it is such a date, else aDefault: how a date read from outside is taken.
inline TDateTime CalendarDateTimeOr(TDateTime aValue, TDateTime aDefault)
{
    return IsCalendarDateTime(aValue) ? aValue : aDefault;
}

// Splitting first rounds to whole milliseconds, so 1/24 decodes as exactly one hour.
// Values outside the calendar raise EConvertError.
void DecodeDateTime(TDateTime aValue, TDateParts &aDate, TTimeParts &aTime);
TDateParts DecodeDate(TDateTime aValue);
TTimeParts DecodeTime(TDateTime aValue);

TDateTime DateOf(TDateTime aValue);   // the day at 00:00
// The value on a line that runs forward through day 0: the day plus the time of day (-1.25,
// 1899-12-29 06:00, is -0.75), so that its order and differences are those of the moments.
// MomentToDateTime turns it back, a moment before day 0 taken to the nearest millisecond first
// (a sum a hair below a midnight is that midnight). From day 0 on both give the value itself.
double DateTimeToMoment(TDateTime aValue);
TDateTime MomentToDateTime(double aMoment);
TDateTime TimeOf(TDateTime aValue);   // the time of day as a fraction
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime aValue);
// 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime aValue);
// Adds months, clamping the day to the target month's length; the time of day is kept.
TDateTime IncMonth(TDateTime aValue, int aMonths);
TDateTime IncYear(TDateTime aValue, int aYears);
// ISO 8601 week number and the year it belongs to.
int WeekOfTheYear(TDateTime aValue, int *aYear = nullptr);

// The clock of the process environment (never the system clock directly).
TDateTime Now();
TDateTime Date();

QDateTime DateTimeToQDateTime(TDateTime aValue);
TDateTime QDateTimeToDateTime(const QDateTime &aValue);
