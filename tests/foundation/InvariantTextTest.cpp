/*
 * Checks the conversions of dates, numbers, XML attributes and durations to and from text, mostly
 * as tables of input and expected result. File texts must read the same whatever separators the
 * user has set, whereas duration input follows the user's decimal separator. Those separators and
 * the current time live in the TEnvironment singleton, so a test that changes them does so before
 * the calls that depend on them.
 */
#include "foundation/InvariantText.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlLayer.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Copies the shared settings, changes the copy and stores it back. The thousand separator moves
// along with the decimal one, since a number would be ambiguous if both were the same character: a
// decimal comma gets a point, anything else a comma.
void SetDecimalSeparator(QChar aSeparator)
{
    TFormatSettings s = TEnvironment::Get().FormatSettings();
    s.DecimalSeparator = aSeparator;
    s.ThousandSeparator = aSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    TEnvironment::Get().SetFormatSettings(s);
}

} // namespace

TEST(InvariantText, ISODateTimeBothWays)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    EXPECT_EQ(DateTimeToISOText(false, v), "2024-03-05T14:07:09");
    // The first argument decides what 0 means: with true it is "no date" and gives empty text,
    // with false it is day 0 of the calendar.
    EXPECT_EQ(DateTimeToISOText(true, 0), "");
    EXPECT_EQ(DateTimeToISOText(false, 0), "1899-12-30T00:00:00");
    // Milliseconds are dropped, never rounded up into the next second.
    EXPECT_EQ(DateTimeToISOText(false, EncodeDateTime(2024, 3, 5, 14, 7, 9, 999)),
              "2024-03-05T14:07:09");
    // One hour is one hour, not 00:59:59.
    EXPECT_EQ(DateTimeToISOText(false, EncodeDate(2024, 3, 5) + 1.0 / 24), "2024-03-05T01:00:00");

    struct TCase
    {
        const char *Text;
        TDateTime Expected;
    };
    // The reader is forgiving: outer blanks, a blank in place of T, and single-digit months and
    // days are accepted, and a missing time or missing seconds count as zero. Z and +0000 leave
    // the value unshifted, and blank text is 0 rather than an error.
    for (const TCase &c : std::vector<TCase>{
             {"2024-03-05T14:07:09", v},
             {"2024-03-05 14:07:09", v},
             {"  2024-03-05T14:07:09  ", v},
             {"2024-03-05T14:07:09Z", v},
             {"2024-03-05T14:07:09.000+0000", v},
             {"2024-03-05 T 14:07:09", v},
             {"2024-03-05T14:07", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
             {"2024-03-05", EncodeDate(2024, 3, 5)},
             {"2024-3-5T", EncodeDate(2024, 3, 5)},
             {"   ", 0},
             {"", 0}}) {
        EXPECT_EQ(ISOTextToDateTime(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
    }
    // Out-of-range fields throw instead of carrying over, so February 30 does not become March 1.
    // A two-digit year is refused too.
    for (const char *bad : {"2024-13-05", "2024-02-30", "2024/03/05", "24-03-05", "2024-03-05T25:00",
                            "2024-03-05Tnoon", "2024-03-05X", "yesterday"})
        EXPECT_THROW(ISOTextToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(InvariantText, InvariantDateTimeIsStrict)
{
    // Only outer blanks and missing seconds are tolerated here. Unlike ISOTextToDateTime, this
    // reader throws on T, on Z and on empty text.
    EXPECT_EQ(InvariantTextToDateTime(" 2024-03-05 14:07 "), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    EXPECT_EQ(InvariantTextToDateTime("2024-03-05"), EncodeDate(2024, 3, 5));
    for (const char *bad : {"2024-03-05T14:07:09", "2024-03-05 14:07:09Z", "", "2024-03-05 14"})
        EXPECT_THROW(InvariantTextToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
    EXPECT_EQ(TimeToInvariantText(EncodeTime(9, 5, 3, 0)), "09:05:03");
}

TEST(InvariantText, CompactDateTime)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    // The Z is appended without any shift of the hour: 14:07:09 is written as 140709.
    EXPECT_EQ(DateTimeToCompactText(true, v), "20240305T140709Z");
    EXPECT_EQ(DateTimeToCompactText(false, v), "20240305");
    EXPECT_EQ(CompactTextToDateTime("20240305"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(CompactTextToDateTime("20240305T140709Z"), v);
    // A shortened time is ignored and only the day is kept, whereas the full-length time with a
    // bad digit further down throws.
    EXPECT_EQ(CompactTextToDateTime("20240305T1407"), EncodeDate(2024, 3, 5));
    try {
        CompactTextToDateTime("2024030");
        // Reached only if nothing was thrown; the try block is there because the message itself is
        // compared, not just the exception type.
        FAIL() << "seven characters were read";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "Error: date string is too short.");
    }
    EXPECT_THROW(CompactTextToDateTime("2024x305"), EConvertError);
    EXPECT_THROW(CompactTextToDateTime("20240305T14a709Z"), EConvertError);
}

TEST(InvariantText, NumberTextForm)
{
    struct TCase
    {
        double Value;
        const char *Text;
    };
    // Values are written with up to 15 significant digits, which turns 0.1 + 0.2 (stored as
    // 0.30000000000000004) into 0.3. The switch to exponent form is pinned from both sides:
    // 0.00001 stays plain and 1E-6 does not, 15 whole digits stay plain and 1E15 does not.
    // Negative zero loses its sign.
    for (const TCase &c : std::vector<TCase>{{0.5, "0.5"},
                                             {3, "3"},
                                             {-3, "-3"},
                                             {0, "0"},
                                             {-0.0, "0"},
                                             {0.1 + 0.2, "0.3"},
                                             {1234567.25, "1234567.25"},
                                             {1e-6, "1E-6"},
                                             {1.5e-7, "1.5E-7"},
                                             {0.00001, "0.00001"},
                                             {0.000015, "0.000015"},
                                             {123456789012345.0, "123456789012345"},
                                             {1e15, "1E15"},
                                             {-2.5e20, "-2.5E20"}})
        EXPECT_EQ(FloatToGeneralText(c.Value), c.Text) << c.Text;
    // Whole numbers take a shorter road; it must end where the general one does.
    for (const double whole : {0.0, -0.0, 7.0, -42.0, 1e9, 3652058.0, 999999999999999.0, -999999999999999.0, 1e15, 4e20}) {
        // The values include negative zero and both sides of 1e15, where the notation changes,
        // because a shortcut for whole numbers could easily differ there.
        EXPECT_EQ(FloatToInvariantTextDigits(0, whole), FloatToGeneralText(RoundToDecimals(0, whole))) << whole;
        EXPECT_EQ(FloatToInvariantText9(whole), FloatToGeneralText(RoundToDecimals(9, whole))) << whole;
        EXPECT_EQ(FloatToInvariantText(whole), FloatToGeneralText(RoundToDecimals(15, whole))) << whole;
    }

    EXPECT_EQ(FloatToInvariantText9(1.0 / 24), "0.041666667");
    EXPECT_EQ(FloatToInvariantText(1.0 / 3), "0.333333333333333");
    // Rounding to 15 decimals comes first, so 1e-16 is already zero when it is written.
    EXPECT_EQ(FloatToInvariantText(1e-16), "0");
    // Ties go to the even neighbour.
    EXPECT_EQ(FloatToInvariantTextDigits(0, 2.5), "2");
    EXPECT_EQ(FloatToInvariantTextDigits(0, 3.5), "4");
    // A digit count of -1 gives one decimal here; 0.25 lies exactly between 0.2 and 0.3 and goes
    // to the even 0.2.
    EXPECT_EQ(FloatToInvariantTextDigits(-1, 0.25), "0.2");
    EXPECT_EQ(FloatToInvariantTextDigits(2, 1e300), "1E300");
    // More decimals than a double can hold leave the value as it is.
    EXPECT_EQ(FloatToInvariantTextDigits(99, 0.125), "0.125");
}

TEST(InvariantText, NumberReading)
{
    struct TCase
    {
        const char *Text;
        double Expected;
    };
    // Blanks are dropped even between digits, and a lone comma serves as the decimal point, so " 1
    // 234,5 " is 1234.5. The default of -99 matches no expected value and so shows up a failed
    // read.
    for (const TCase &c : std::vector<TCase>{{"52.25", 52.25},
                                             {" 1 234,5 ", 1234.5},
                                             {"-0.5", -0.5},
                                             {"+7", 7},
                                             {"1E-6", 1e-6},
                                             {".5", 0.5},
                                             {"5.", 5}})
        EXPECT_EQ(InvariantTextToFloatDef(QString::fromLatin1(c.Text), -99), c.Expected) << c.Text;
    // A comma together with a point is refused rather than taken for a thousand separator. Names
    // for NaN and infinity, hexadecimal forms and the overflowing 1e999 are no numbers either.
    for (const char *bad : {"1,234.5", "", "abc", "nan", "NAN", "inf", "-INF", "Infinity", "0x1A",
                            "$1A", "1e999", "1e", "--1", "1.2.3", "e5"}) {
        EXPECT_EQ(InvariantTextToFloatDef(QString::fromLatin1(bad), -99), -99) << bad;
        EXPECT_THROW(InvariantTextToFloat(QString::fromLatin1(bad)), EConvertError) << bad;
    }
    EXPECT_EQ(InvariantTextToFloat("2.5"), 2.5);
    EXPECT_TRUE(IntToBoolean(-1));
    EXPECT_FALSE(IntToBoolean(0));
}

TEST(InvariantText, NumberReadingWithTheUsersSeparator)
{
    struct TCase
    {
        const char *Text;
        char Separator;
        bool Number;
        double Expected;
    };
    // Only the separator passed in is accepted, with no fallback to the other one: "2.5" fails
    // under a comma. Empty text is no number, and Expected is not used in rows that fail.
    for (const TCase &c : std::vector<TCase>{{" 2,5 ", ',', true, 2.5},
                                             {"2.5", ',', false, 0},
                                             {"1,5,5", ',', false, 0},
                                             {"2.5", '.', true, 2.5},
                                             {"2,5", '.', false, 0},
                                             {"-3", ',', true, -3},
                                             {"", ',', false, 0}}) {
        double v = -99;
        EXPECT_EQ(TryTextToFloatWithSeparator(QString::fromLatin1(c.Text), QLatin1Char(c.Separator), v), c.Number)
            << c.Text << ' ' << c.Separator;
        // The output value is compared only after a successful read.
        if (c.Number) {
            EXPECT_EQ(v, c.Expected) << c.Text;
        }
    }
}

TEST(InvariantText, TypedXMLAttributes)
{
    // The user's decimal comma must not affect file texts.
    SetDecimalSeparator(QLatin1Char(','));
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral(
        "<a f=\"52.25\" i=\" 42 \" neg=\"-7\" hex=\"0x10\" big=\"99999999999\" t=\"-1\" z=\"0\" "
        "w=\"TRUE\" n=\"false\" s=\"  text \" e=\"\" nan=\"NaN\"/>"));
    const TXMLNode a = doc.DocumentElement();
    EXPECT_EQ(GetXMLAttrFloatDef(a, "f", 0), 52.25);
    // An attribute that is present but unreadable gives the default, just like a missing one.
    EXPECT_EQ(GetXMLAttrFloatDef(a, "nan", 1.5), 1.5);
    EXPECT_EQ(GetXMLAttrFloatDef(a, "missing", 1.5), 1.5);
    // Blanks are ignored around the attribute name as well as around its value.
    EXPECT_EQ(GetXMLAttrIntDef(a, " i ", 0), 42);
    EXPECT_EQ(GetXMLAttrIntDef(a, "neg", 0), -7);
    EXPECT_EQ(GetXMLAttrIntDef(a, "hex", 5), 5);
    // 99999999999 exceeds the 32-bit maximum of 2147483647 and must give the default, not a
    // wrapped number.
    EXPECT_EQ(GetXMLAttrIntDef(a, "big", 5), 5);
    EXPECT_EQ(GetXMLAttrIntDef(a, "e", 5), 5);
    EXPECT_TRUE(GetXMLAttrBoolDef(a, "t", false));
    EXPECT_FALSE(GetXMLAttrBoolDef(a, "z", true));
    EXPECT_TRUE(GetXMLAttrBoolDef(a, "w", false));
    EXPECT_FALSE(GetXMLAttrBoolDef(a, "n", true));
    EXPECT_TRUE(GetXMLAttrBoolDef(a, "s", true));
    EXPECT_EQ(GetXMLAttrStr(a, "s"), "text");
    // An empty node reads as empty text, so callers need no check of their own for this.
    EXPECT_EQ(GetXMLAttrStr(TXMLNode(), "s"), "");
}

TEST(InvariantText, DateOperations)
{
    EXPECT_DOUBLE_EQ(TimePartOf(45000.25), 0.25);
    // The sign stays with the fraction, so a test for "greater than zero" would miss times before
    // day 0.
    EXPECT_DOUBLE_EQ(TimePartOf(-1.25), -0.25);
    EXPECT_TRUE(HasTimePart(45000.25));
    EXPECT_FALSE(HasTimePart(45000));
    // Before the calendar's day 0 the time counts back from the day's start, but it is a time.
    EXPECT_TRUE(HasTimePart(-1.25));
    EXPECT_FALSE(HasTimePart(-1));
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 456);
    // The first flag clears seconds and milliseconds together, the second only the milliseconds:
    // 14:07:09.456 becomes 14:07:00 or 14:07:09.
    EXPECT_EQ(TruncateDateTime(true, false, v), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    EXPECT_EQ(TruncateDateTime(false, true, v), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(TruncateDateTime(false, false, v), v);
    // The tolerance is one second and holds in both directions, tried here at 0.9 seconds later
    // and 1.1 seconds earlier.
    EXPECT_TRUE(SameDateTimeWithinSecond(v, v + 0.9 * OneSecond));
    EXPECT_FALSE(SameDateTimeWithinSecond(v, v - 1.1 * OneSecond));

    // A zero date gives no text, a date without a time takes the first format, and one with a time
    // takes the second.
    EXPECT_EQ(FormatDateTimeAuto("ddddd", "ddddd t", 0), "");
    EXPECT_EQ(FormatDateTimeAuto("ddddd", "ddddd t", EncodeDate(2024, 3, 5)), "3/5/2024");
    EXPECT_EQ(FormatDateTimeAuto("ddddd", "ddddd t", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)),
              "3/5/2024 2:07 PM");
    // This value is negative, and its time must still read as 15:32, not as the time counted back
    // from midnight.
    EXPECT_EQ(FormatDateTimeAuto("ddddd", "ddddd t", EncodeDateTime(1635, 12, 25, 15, 32, 0, 0)),
              "12/25/1635 3:32 PM");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v, InvariantFormatSettings()),
              "2024-03-05 14:07:09.456");
    // Right after the hour, mm means minutes: the result is 14:07 and not 14:03, although the
    // month is March. Quoted text is copied as it stands.
    EXPECT_EQ(FormatDateTime("dddd d mmmm 'at' h:mm", v, TEnvironment::Get().FormatSettings()),
              "Tuesday 5 March at 14:07");
}

TEST(InvariantText, CountDateInRecentPeriods)
{
    // Today is Friday 2024-03-15.
    struct TCase
    {
        TDateTime Date;
        int Expected[8]; // today, yesterday, this week, last week, this month, last month, this year, last year
    };
    // The periods overlap, so March 14 counts as yesterday and also in this week, month and year.
    // Weeks start on Monday, which puts Sunday March 10 in last week. March 16 lies in the current
    // week but after today, and so counts nowhere.
    const std::vector<TCase> cases = {
        {EncodeDateTime(2024, 3, 15, 8, 0, 0, 0), {1, 0, 1, 0, 1, 0, 1, 0}},
        {EncodeDate(2024, 3, 14), {0, 1, 1, 0, 1, 0, 1, 0}},
        {EncodeDate(2024, 3, 10), {0, 0, 0, 1, 1, 0, 1, 0}},
        {EncodeDate(2024, 2, 20), {0, 0, 0, 0, 0, 1, 1, 0}},
        {EncodeDate(2023, 6, 1), {0, 0, 0, 0, 0, 0, 0, 1}},
        {EncodeDate(2024, 3, 16), {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const TCase &c : cases) {
        // Cleared for each case, so no count carries over from the one before.
        int n[8] = {};
        CountDateInRecentPeriods(c.Date, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(n[i], c.Expected[i]) << DateTimeToISOText(false, c.Date).toStdString() << " #" << i;
    }
    // Across the turn of the year: Monday 2024-12-30 lies in today's ISO week 1 of 2025.
    TEnvironment::Get().SetFixedNow(EncodeDate(2025, 1, 2));
    int n[8] = {};
    CountDateInRecentPeriods(EncodeDate(2024, 12, 30), n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    // One date counts in this week, last month and last year at once, so the week must be matched
    // by its ISO year and not by the calendar year.
    EXPECT_EQ(n[2], 1);
    EXPECT_EQ(n[5], 1);
    EXPECT_EQ(n[7], 1);
}

TEST(InvariantText, TextToDuration)
{
    // Durations are fractions of a day, so an hour is 1/24 and a minute 1/1440.
    const double h = 1.0 / 24, m = 1.0 / 1440;
    struct TCase
    {
        const char *Text;
        double Expected;
    };
    // Numbers without a unit depend on their form: "45" is minutes, "1.5" is hours, and "1 30" is
    // an hour and thirty minutes. A month counts as 30 days and a year as 365. A minus sign is
    // ignored, and text without a number gives 0.
    for (const TCase &c : std::vector<TCase>{{"2h 30m", 2.5 * h},
                                             {"1.5", 1.5 * h},
                                             {"45", 45 * m},
                                             {"1 30", h + 30 * m},
                                             {"1 week 2 days", 9},
                                             {"1 week, 2 days", 9},
                                             {"2 mo", 60},
                                             {"1 year", 365},
                                             {"3 мин", 3 * m},
                                             {"2 ч", 2 * h},
                                             {"90m", h + 30 * m},
                                             {"1.5d", 1.5},
                                             {"", 0},
                                             {"  ", 0},
                                             {"abc", 0},
                                             {"-2h", 2 * h}})
        EXPECT_NEAR(TextToDuration(QString::fromUtf8(c.Text), false), c.Expected, 1e-9) << c.Text;

    EXPECT_NEAR(TextToDuration("90s", true), 90.0 / 86400, 1e-12);
    // Seconds carry into the minutes before they are dropped.
    EXPECT_NEAR(TextToDuration("90s", false), m, 1e-12);
    // With a decimal comma, "1.5" is an hour and five minutes.
    SetDecimalSeparator(QLatin1Char(','));
    // The point is no longer a decimal sign here and merely separates two numbers, as the blank
    // does in "1 30".
    EXPECT_NEAR(TextToDuration("1.5", false), h + 5 * m, 1e-9);
    EXPECT_NEAR(TextToDuration("1,5", false), 1.5 * h, 1e-9);
    // Counts far beyond any 16-bit (or 64-bit) counter saturate instead of wrapping.
    EXPECT_EQ(TextToDuration("70000 days", false), MaxTextDuration);
    EXPECT_EQ(TextToDuration("99999999999999999999999999 y", false), MaxTextDuration);
    // 400 digits exceed the range of a double. NaN would fail both comparisons below, so they also
    // rule that out.
    const double huge = TextToDuration(QString(400, QLatin1Char('9')) + " h", false);
    EXPECT_TRUE(huge >= 0 && huge <= MaxTextDuration);
}

TEST(InvariantText, DurationTexts)
{
    // The third flag shortens the text to a rounded figure: 1.55 days become 2 days.
    EXPECT_EQ(DurationToText(true, false, true, 1.55, false), "2 days");
    EXPECT_EQ(DurationToText(true, false, false, 0.0625, false), "1 hour, 30 min");
    EXPECT_EQ(DurationToText(true, false, false, -0.0625, false), "1 hour, 30 min");
    EXPECT_EQ(DurationToText(true, false, false, 0, false), "");
    // The second flag brings in weeks: 9.5 days split into 7 + 2 days and 12 hours.
    EXPECT_EQ(DurationToText(true, true, false, 9.5, false), "1 week, 2 days, 12 hours");
    // Without the first flag hours do not carry into days, so 1.5 days stay 36 hours.
    EXPECT_EQ(DurationToText(false, false, false, 1.5, false), "36 hours");
    EXPECT_EQ(DurationToText(true, false, false, 1.0 / 24, false), "1 hour");
    // 30 seconds round the minutes up only while seconds are hidden.
    const double t = 5 * OneMinute + 30 * OneSecond;
    EXPECT_EQ(DurationToText(true, false, false, t, false), "6 min");
    EXPECT_EQ(DurationToText(true, false, false, t, true), "5 min, 30 sec");
    // 59 min 45 s rounds to 60 minutes, which must carry into the hour instead of reading "60
    // min".
    EXPECT_EQ(DurationToText(true, false, false, 59 * OneMinute + 45 * OneSecond, false), "1 hour");
    // Infinity has no text, while a finite value far beyond any integer range must still give
    // some.
    EXPECT_EQ(DurationToText(true, false, false, std::numeric_limits<double>::infinity(), false), "");
    EXPECT_FALSE(DurationToText(true, true, false, 1e300, false).isEmpty());

    EXPECT_EQ(DurationToShortHoursText(0.0625), "1h30m");
    EXPECT_EQ(DurationToShortHoursText(0.5), "12h");
    EXPECT_EQ(DurationToShortHoursText(0), "");
    // Rounded to whole hours at this length, while the 1.5 hours above keep their minutes.
    EXPECT_EQ(DurationToShortHoursText(10.0 / 24 + 31 * OneMinute), "11h");
    EXPECT_EQ(DurationToShortHoursText(20 * OneMinute), "20m");

    EXPECT_EQ(DurationHours(0), 0);
    EXPECT_EQ(DurationHours(1.0 / 24), 1);
    EXPECT_EQ(DurationHours(2.5), 60);
    // Converting an out-of-range double or NaN to int is undefined in C++, so the limits have to
    // be applied before the conversion.
    EXPECT_EQ(DurationHours(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(DurationHours(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(HoursToDuration(30), 1.25);

    const TDateTime now = zuvtest::FixedNow();
    // The word "ago" belongs to the default form used for an empty format; a format of the
    // caller's own receives just the duration, as in " [1 hour]".
    EXPECT_EQ(TimeAgoText("", now - 2), " (2 days ago)");
    EXPECT_EQ(TimeAgoText(" [%s]", now - 1.0 / 24), " [1 hour]");
    EXPECT_EQ(TimeAgoText("", now - 10 * OneSecond), " (now)");
    // A moment in the future and the zero date both give no text, so nothing is appended for them.
    EXPECT_EQ(TimeAgoText("", now + 1), "");
    EXPECT_EQ(TimeAgoText("", 0), "");
}
