#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Environment.h"

#include <QString>

class TXMLNode;

// Locale-independent text forms of dates, times and numbers for every file the system writes,
// plus the user-facing duration texts (those use the user's format settings).

// The fixed format settings of file texts: "-" and ":" as separators, "yyyy-mm-dd",
// "hh:nn:ss", "." as decimal separator; no thousands separator, no names.
const TFormatSettings &InvariantFormatSettings();

// ---- Dates and times in files ----------------------------------------------------------

// "yyyy-mm-ddThh:nn:ss" (milliseconds dropped); '' for exactly 0 when aEmptyForZero is set.
QString DateTimeToISOText(bool aEmptyForZero, TDateTime aValue);
// Trimmed; '' gives 0. "yyyy-mm-dd", optionally followed by "T" or a blank and "hh:nn" or
// "hh:nn:ss"; whatever follows a well-formed time (a time-zone suffix) is ignored. A malformed
// date or time raises EConvertError.
TDateTime ISOTextToDateTime(const QString &aText);
// "yyyymmddThhnnssZ" with time, "yyyymmdd" without; the value is not converted to UTC.
QString DateTimeToCompactText(bool aWithTime, TDateTime aValue);
// Reads the compact form; fewer than 8 characters raise "Error: date string is too short.".
TDateTime CompactTextToDateTime(const QString &aText);
// Trimmed "yyyy-mm-dd" optionally followed by a blank and "hh:nn" or "hh:nn:ss"; nothing
// else. Raises EConvertError otherwise.
TDateTime InvariantTextToDateTime(const QString &aText);
// "hh:nn:ss" of the time of day.
QString TimeToInvariantText(TDateTime aValue);

// ---- Numbers in files ------------------------------------------------------------------

// Rounds to abs(aDigits) decimal places (at most 20), ties to even.
double RoundToDecimals(int aDigits, double aValue);
// The shortest general form with at most 15 significant digits: "." as decimal separator,
// no trailing zeros, the exponent form (1E-6) only below 1E-5 in magnitude or with more than
// 15 integer digits.
QString FloatToGeneralText(double aValue);
QString FloatToInvariantText(double aValue);            // rounded to 15 decimals
QString FloatToInvariantTextDigits(int aDigits, double aValue);
QString FloatToInvariantText9(double aValue);           // rounded to 9 decimals

// Strict number reading: optional sign, digits with one optional decimal point, optional
// exponent. NaN, infinities, hexadecimal and out-of-range values are not numbers.
bool TryInvariantTextToFloat(const QString &aText, double &aValue);
// Trims, removes every blank and reads "," as ".": "1 234,5" is 1234.5; "1,234.5" is not a
// number and gives aDefault.
double InvariantTextToFloatDef(const QString &aText, double aDefault);
// The same; raises EConvertError when the text is not a number.
double InvariantTextToFloat(const QString &aText);
// Trimmed, then read with aDecimalSeparator in place of "."; a "." that is not the separator
// makes the text no number.
bool TryTextToFloatWithSeparator(const QString &aText, QChar aDecimalSeparator, double &aValue);
// Strict decimal Int32 (optional sign, digits only; no hex, no overflow).
bool TryDecimalTextToInt(QStringView aText, int &aValue);

// The same, trimmed first; raises EConvertError otherwise.
qint32 InvariantTextToInt(const QString &aText);
// Trimmed: a decimal integer (non-zero is true) or the words True / False in any case; raises
// EConvertError otherwise.
bool InvariantTextToBool(const QString &aText);

inline bool IntToBoolean(int aValue) { return aValue != 0; }

// ---- Typed XML attributes (never raise) ------------------------------------------------

QString GetXMLAttrStr(const TXMLNode &aNode, const QString &aName);
int GetXMLAttrIntDef(const TXMLNode &aNode, const QString &aName, int aDefault);
double GetXMLAttrFloatDef(const TXMLNode &aNode, const QString &aName, double aDefault);
// A number (non-zero is true) or the words true / false in any case.
bool GetXMLAttrBoolDef(const TXMLNode &aNode, const QString &aName, bool aDefault);

// ---- Date operations -------------------------------------------------------------------

// aValue minus its integer part (truncated toward zero).
double TimePartOf(TDateTime aValue);
// True for a time of day other than midnight, before day 0 too.
bool HasTimePart(TDateTime aValue);
// The value with seconds and/or milliseconds set to 0.
TDateTime TruncateDateTime(bool aDropSeconds, bool aDropMilliseconds, TDateTime aValue);
bool SameDateTimeWithinSecond(TDateTime a, TDateTime b);

// Formats with the given settings in the classic date-format notation: d dd ddd dddd ddddd
// dddddd, m mm mmm mmmm (minutes after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c,
// am/pm a/p ampm, "/" and ":" as the settings' separators, quoted literals.
QString FormatDateTime(const QString &aFormat, TDateTime aValue, const TFormatSettings &aSettings);
// '' for exactly 0; else formatted with the user's settings: aDateTimeFormat when the value
// has a time part, aDateFormat otherwise.
QString FormatDateTimeAuto(const QString &aDateFormat, const QString &aDateTimeFormat,
                           TDateTime aValue);
// Reads a text the user's short date form wrote, optionally followed by a time in the short or
// long time form (or an hour alone, or "h:mm[:ss]" where the settings have no such form): the
// forms' literal text must stand before, between and after the numbers, blanks and direction
// marks aside; the text closing the date or the time may be left out, and a day half may
// stand before or after the time. Years of one or two digits are in this century. Raises
// EConvertError for anything else.
TDateTime LocaleTextToDateTime(const QString &aText);
// How many places of the text around a time LocaleTextToDateTime has tried for a day half on
// this thread: the forms bound that search, not the length of the text.
qint64 DayHalfPlacesTried();

// Adds one to each period counter whose period holds aDate (relative to today's date of the
// environment's clock).
void CountDateInRecentPeriods(TDateTime aDate, int &aToday, int &aYesterday, int &aThisWeek,
                              int &aLastWeek, int &aThisMonth, int &aLastMonth, int &aThisYear,
                              int &aLastYear);

// ---- Durations (user-facing) -------------------------------------------------------------

// Longest duration a typed text gives, in days.
constexpr double MaxTextDuration = 65535.0;

// Reads what the user types as an estimate or lead time ("2h 30m", "1 week, 2 days", "45",
// "1.5"), in days. Never raises; unreadable parts count as 0.
double TextToDuration(const QString &aText, bool aWithSeconds);
QString DurationToText(bool aShowDays, bool aShowWeeks, bool aLargestUnitOnly, double aValue,
                       bool aShowSeconds);
// "1h30m", "12h"; '' for 0.
QString DurationToShortHoursText(double aValue);
// Whole hours of a duration; saturates at the Int32 range.
int DurationHours(double aValue);
double HoursToDuration(int aHours);
// " (2 days ago)" and the like; " (now)" for less than a minute; '' for 0 or the future.
QString TimeAgoText(const QString &aFormat, TDateTime aValue);
