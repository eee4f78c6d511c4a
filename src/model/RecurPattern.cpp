/*
 * Works out the next date of a recurring task and moves its rule to and from a binary record and
 * XML attributes. RegenerateNextDate picks a base date, has NextStepDate advance it once per step
 * and tests each result against the end conditions. NextStepDate settles daily and weekly rules
 * itself and passes day-of-month and nth-weekday rules to MonthlyCandidate and NthCandidate. The
 * end date and the occurrence limit displace each other in their setters, so the order of those
 * two calls decides which one stands. The generated count is the one field the calculation
 * changes, and it is put back when a step raises.
 */
#include "model/RecurPattern.h"

#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"
#include "foundation/XmlLayer.h"

#include <cmath>
#include <limits>

namespace {

// Whole days of a date-time, after rounding to milliseconds like every other split.
TDateTime WholeDay(TDateTime aValue)
{
    // NaN and the infinities become 0, the value that stands for no date in this class.
    if (!std::isfinite(aValue))
        return 0;
    // A number outside the calendar has no date parts to split, so it just loses its fraction, cut
    // toward zero.
    if (aValue < MinDateTime || aValue > MaxDateTime)
        return std::trunc(aValue);
    return DateOf(aValue);
}

// Gate for dates reached by adding days; month arithmetic has its own limit in AddMonths.
TDateTime CheckedDate(double aValue)
{
    // The test is negated on purpose: NaN makes both comparisons false and is refused as well. The
    // upper bound itself is refused too.
    if (!(aValue >= MinDateTime && aValue < MaxDateTime))
        throw TExRecurrencePattern(QStringLiteral("The next date is out of range."));
    return aValue;
}

// Year and month aMonths calendar months after the given ones.
void AddMonths(int &aYear, int &aMonth, qint64 aMonths)
{
    // Counts months from year 0 with January as 0. November 2023 plus 3 gives 2023 * 12 + 10 + 3 =
    // 24289, which splits into year 2024, remainder 1, so February. The 64-bit sum keeps a huge
    // interval from overflowing.
    const qint64 total = static_cast<qint64>(aYear) * 12 + (aMonth - 1) + aMonths;
    // Month 12 is January of year 1 and 119999 is December 9999. The check comes before either
    // reference is written, so a refused call leaves year and month as they were.
    if (total < 12 || total >= 10000 * 12)
        throw TExRecurrencePattern(QStringLiteral("The next date is out of range."));
    aYear = static_cast<int>(total / 12);
    aMonth = static_cast<int>(total % 12) + 1;
}

// Raises on unreadable text, so a malformed attribute stops LoadFromXML instead of passing as 0.
int StrToIntStrict(const QString &aText)
{
    int v = 0;
    if (!TryDecimalTextToInt(aText, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return v;
}

quint8 StrToByteStrict(const QString &aText)
{
    // Parsed as int first, so that 256 is refused instead of wrapping round to 0.
    const int v = StrToIntStrict(aText);
    if (v < 0 || v > 255)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return static_cast<quint8>(v);
}

bool StrToBoolStrict(const QString &aText)
{
    // Numbers are tried before words, and any non-zero number is true. That covers the "-1" that
    // BoolText writes as well as a "1".
    double v = 0;
    if (TryInvariantTextToFloat(aText, v))
        return v != 0;
    if (SameText(aText, QStringLiteral("true")))
        return true;
    if (SameText(aText, QStringLiteral("false")))
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(aText));
}

QString BoolText(bool aValue)
{
    return aValue ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

TDayOfWeekMask DayOfWeekMaskOf(TDateTime aDate)
{
    // DayOfWeek runs from 1 for Sunday to 7 for Saturday, so a Tuesday gives 1 << 3 = 8, which is
    // dowTuesday.
    return static_cast<TDayOfWeekMask>(1u << DayOfWeek(aDate));
}

TRecurrencePattern::TRecurrencePattern()
{
    Clear(0);
}

void TRecurrencePattern::Clear(TDateTime aDateForDefaults)
{
    // One moment feeds weekday, day and month below, so the three defaults agree with each other
    // even around midnight.
    const TDateTime d = aDateForDefaults == 0 ? Now() : aDateForDefaults;
    const TDateParts p = DecodeDate(d);
    // A zero start is what IsClear tests, so a cleared pattern counts as not set although its rule
    // fields hold usable defaults.
    FPatternStartDate = 0;
    FRecurrenceType = olRecursWeekly;
    FPatternEndDate = 0;
    FOccurrences = -1;
    FInterval = 1;
    FPatternInstance = 1;
    FUseCompletionDate = false;
    FHourlyDelta = OneHour;
    FUncompleteSubtasks = true;
    FUncompleteSubtasksIfAllChecked = false;
    FDoNotCreateCompletedCopy = true;
    FRecurWhenSubtaskCompleted = 0;
    FDayOfWeekMask = DayOfWeekMaskOf(d);
    FDayOfMonth = static_cast<TDayOfMonth>(p.Day);
    FMonthOfYear = p.Month;
    // Counting starts at 1, not 0: the occurrence the task already stands on is the first one.
    FGeneratedCount = 1;
}

void TRecurrencePattern::Assign(const TRecurrencePattern &aSrc)
{
    SetRecurrenceType(aSrc.RecurrenceType());
    SetPatternStartDateTime(aSrc.PatternStartDateTime());
    SetPatternEndDate(aSrc.PatternEndDate());
    // Must follow the end date. A limit of 5 clears the end date just copied, while -1 leaves it
    // in place, so either kind of ending arrives intact.
    SetOccurrences(aSrc.Occurrences());
    SetInterval(aSrc.Interval());
    SetPatternInstance(aSrc.PatternInstance());
    SetDayOfWeekMask(aSrc.DayOfWeekMask());
    SetDayOfMonth(aSrc.DayOfMonth());
    SetMonthOfYear(aSrc.MonthOfYear());
    SetUseCompletionDate(aSrc.UseCompletionDate());
    SetHourlyDelta(aSrc.HourlyDelta());
    // Carries both uncomplete flags as a single 0, 1 or 2, so the copy ends with at most one of
    // them set.
    SetUncheckChildrenOnRecur(aSrc.UncheckChildrenOnRecur());
    SetDoNotCreateCompletedCopy(aSrc.DoNotCreateCompletedCopy());
    SetRecurWhenSubtaskCompleted(aSrc.RecurWhenSubtaskCompleted());
    // Copies the progress too, so a pattern with a limit goes on counting where the source stood.
    FGeneratedCount = aSrc.FGeneratedCount;
}

TDateTime TRecurrencePattern::PatternStartDate() const
{
    // The field may hold a time of day; it is dropped in the answer and kept in the field.
    return WholeDay(FPatternStartDate);
}

void TRecurrencePattern::SetPatternStartDate(TDateTime aValue)
{
    // Loses the time of day for good. SetPatternStartDateTime is the setter that keeps it.
    FPatternStartDate = WholeDay(aValue);
}

void TRecurrencePattern::SetPatternEndDate(TDateTime aValue)
{
    FPatternEndDate = WholeDay(aValue);
    // Passing 0 removes the end date and leaves an occurrence limit untouched. The test uses the
    // rounded day, so a value that reduces to 0 also counts as no end.
    if (FPatternEndDate != 0)
        FOccurrences = -1;
}

void TRecurrencePattern::SetOccurrences(int aValue)
{
    FOccurrences = aValue;
    // Even 0 clears the end date; -1 is the one value that leaves it.
    if (aValue != -1)
        FPatternEndDate = 0;
}

void TRecurrencePattern::SetPatternInstance(int aValue)
{
    if (aValue < 1 || aValue > 5)
        throw TExRecurrencePattern(QStringLiteral("PatternInstance out of range"));
    FPatternInstance = aValue;
}

void TRecurrencePattern::SetDayOfMonth(int aValue)
{
    if (aValue < 1 || aValue > 31)
        throw TExRecurrencePattern(QStringLiteral("DayOfMonth out of range"));
    FDayOfMonth = static_cast<TDayOfMonth>(aValue);
}

void TRecurrencePattern::SetMonthOfYear(int aValue)
{
    if (aValue < 1 || aValue > 12)
        throw TExRecurrencePattern(QStringLiteral("MonthOfYear out of range"));
    FMonthOfYear = aValue;
}

void TRecurrencePattern::SetUncompleteSubtasks(bool aValue)
{
    FUncompleteSubtasks = aValue;
    // The two uncomplete flags exclude each other when set. Passing false changes this flag alone
    // and does not switch the other one on.
    if (aValue)
        FUncompleteSubtasksIfAllChecked = false;
}

void TRecurrencePattern::SetUncompleteSubtasksIfAllChecked(bool aValue)
{
    FUncompleteSubtasksIfAllChecked = aValue;
    if (aValue)
        FUncompleteSubtasks = false;
}

void TRecurrencePattern::SetRecurWhenSubtaskCompleted(int aValue)
{
    FRecurWhenSubtaskCompleted = (aValue >= 0 && aValue <= 2) ? aValue : 0;
}

int TRecurrencePattern::UncheckChildrenOnRecur() const
{
    // A binary record can set both flags, since LoadFromStream writes the fields directly; the
    // stricter condition then wins.
    if (FUncompleteSubtasksIfAllChecked)
        return 2;
    return FUncompleteSubtasks ? 1 : 0;
}

void TRecurrencePattern::SetUncheckChildrenOnRecur(int aValue)
{
    if (aValue == 1) {
        SetUncompleteSubtasks(true);
    } else if (aValue == 2) {
        SetUncompleteSubtasksIfAllChecked(true);
    } else {
        // Any number other than 1 and 2 lands here and means that subtasks are left alone.
        FUncompleteSubtasks = false;
        FUncompleteSubtasksIfAllChecked = false;
    }
}

bool TRecurrencePattern::ExternalDateChangeAllowed() const
{
    // Daily and hourly rules step from whatever date they are given. The weekly, monthly and
    // yearly ones are tied to the calendar unless they count from the completion. The nth-weekday
    // types reach the default even with FUseCompletionDate, because NextStepDate still looks for
    // their fixed weekday.
    switch (FRecurrenceType) {
    case olRecursDaily:
    case olRecursHourly:
        return true;
    case olRecursWeekly:
    case olRecursMonthly:
    case olRecursYearly:
        return FUseCompletionDate;
    default:
        return false;
    }
}

bool TRecurrencePattern::IsPattrenValid() const
{
    return NoEndDate() || PatternStartDate() <= FPatternEndDate;
}

// ---- Next date ---------------------------------------------------------------------------

TDateTime TRecurrencePattern::NthDayOfMonth(int aYear, int aMonth) const
{
    const int last = DaysInAMonth(aYear, aMonth);
    const TDateTime first = EncodeDate(aYear, aMonth, 1);
    // The first of the month is day 1, hence the - 1 when a day number becomes a date.
    auto inMask = [&](int aDay) { return (FDayOfWeekMask & DayOfWeekMaskOf(first + aDay - 1)) != 0; };
    // Instance 5 means the last match, so the search runs backwards and needs no count. For
    // Fridays in March 2024 it starts at day 31 and stops at 29.
    if (FPatternInstance == 5) {
        for (int day = last; day >= 1; --day)
            if (inMask(day))
                return first + day - 1;
        // Reached when the mask names no weekday; each weekday occurs at least four times in a
        // month, so any other mask is met.
        return first;
    }
    // Counts days that match the mask as a whole, not per weekday. With Monday to Friday and
    // instance 1, June 2024 starts on a Saturday and gives day 3; with Friday alone and instance
    // 2, March 2024 gives day 8.
    int found = 0;
    for (int day = 1; day <= last; ++day)
        if (inMask(day) && ++found == FPatternInstance)
            return first + day - 1;
    return first + last - 1;
}

TDateTime TRecurrencePattern::MonthlyCandidate(TDateTime aDate, int aMonthsPerStep,
                                               bool bIncDateIfEqual) const
{
    // Values read from files are not validated on reading; refuse them here.
    if (FDayOfMonth < 1 || FDayOfMonth > 31)
        throw TExRecurrencePattern(QStringLiteral("DayOfMonth out of range"));
    // A step of 12 months marks the yearly rule, the one case in which the stored month is used.
    if (aMonthsPerStep == 12 && (FMonthOfYear < 1 || FMonthOfYear > 12))
        throw TExRecurrencePattern(QStringLiteral("MonthOfYear out of range"));
    const TDateParts p = DecodeDate(aDate);
    int year = p.Year;
    // A yearly rule starts from its own month in the year of aDate, a monthly rule from the month
    // of aDate.
    int month = aMonthsPerStep == 12 ? FMonthOfYear : p.Month;
    // Captures year and month by reference, so the same call serves again after AddMonths has
    // moved them. Day 31 is cut to 29 in February 2024, but the field keeps 31, so March yields
    // the 31st again.
    auto candidate = [&]() {
        return EncodeDate(year, month, qMin<int>(FDayOfMonth, DaysInAMonth(year, month)));
    };
    TDateTime c = candidate();
    // The interval applies just when this period's date has passed, or is equal and must advance.
    // With day 15 and interval 2, 10 January gives 15 January and 20 January gives 15 March. One
    // jump is enough, as it lands in a later month.
    if (c < aDate || (c == aDate && bIncDateIfEqual)) {
        AddMonths(year, month, static_cast<qint64>(qMax(1, FInterval)) * aMonthsPerStep);
        c = candidate();
    }
    return c;
}

TDateTime TRecurrencePattern::NthCandidate(TDateTime aDate, int aMonthsPerStep,
                                           bool bIncDateIfEqual) const
{
    // Checked again because the binary reader stores this field without its setter.
    if (FPatternInstance < 1 || FPatternInstance > 5)
        throw TExRecurrencePattern(QStringLiteral("PatternInstance out of range"));
    if (aMonthsPerStep == 12 && (FMonthOfYear < 1 || FMonthOfYear > 12))
        throw TExRecurrencePattern(QStringLiteral("MonthOfYear out of range"));
    const TDateParts p = DecodeDate(aDate);
    int year = p.Year;
    int month = aMonthsPerStep == 12 ? FMonthOfYear : p.Month;
    TDateTime c = NthDayOfMonth(year, month);
    // Same rule as in MonthlyCandidate: the first match is kept while it lies ahead, and the
    // interval counts from the month of the match that was passed. The weekday is then searched
    // afresh in the new month.
    if (c < aDate || (c == aDate && bIncDateIfEqual)) {
        AddMonths(year, month, static_cast<qint64>(qMax(1, FInterval)) * aMonthsPerStep);
        c = NthDayOfMonth(year, month);
    }
    return c;
}

TDateTime TRecurrencePattern::NextStepDate(TDateTime aDate, bool bIncDateIfEqual) const
{
    // An interval below 1 (from a file or a typed rule) would stand still or run backwards.
    const qint64 interval = qMax(1, FInterval);
    switch (FRecurrenceType) {
    case olRecursDaily:
        // The daily rule moves on in each call; bIncDateIfEqual has no say here.
        return CheckedDate(aDate + static_cast<double>(interval));
    case olRecursWeekly: {
        // Counted from the completion, whole weeks are added and the weekday mask is ignored.
        if (FUseCompletionDate)
            return CheckedDate(aDate + 7.0 * static_cast<double>(interval));
        // Bit 0 alone (a corrupt mask) names no weekday either.
        if ((FDayOfWeekMask & dowAllDays) == 0)
            throw TExRecurrencePattern(QStringLiteral("Please select at least one day of week."));
        auto inMask = [&](TDateTime aDay) { return (FDayOfWeekMask & DayOfWeekMaskOf(aDay)) != 0; };
        // Without bIncDateIfEqual a date that already falls on a chosen weekday is its own answer.
        if (!bIncDateIfEqual && inMask(aDate))
            return aDate;
        // Seven moves visit every weekday once, so one of the mask is always reached.
        TDateTime d = aDate;
        for (int move = 0; move < 7; ++move) {
            // Weeks run from Sunday to Saturday, and the interval applies when one ends: d - 6 is
            // that week's Sunday. With interval 2, Saturday 9 March 2024 moves to 9 - 6 + 14 =
            // Sunday 17 March. A rule for Monday and Thursday thus goes from Thursday 7 March to
            // Monday 18 March.
            if (DayOfWeek(d) == 7)
                d = CheckedDate(d - 6 + 7.0 * static_cast<double>(interval));
            else
                d = CheckedDate(d + 1);
            if (inMask(d))
                return d;
        }
        throw TZUVInternalError(QStringLiteral("Internal error: no weekday of the mask reached"));
    }
    case olRecursMonthly:
        if (FUseCompletionDate) {
            // Keeps the day of the date passed in, not FDayOfMonth. From 31 January 2024 one month
            // leads to 29 February, and a further step goes on from the 29th.
            const TDateParts p = DecodeDate(aDate);
            int year = p.Year, month = p.Month;
            AddMonths(year, month, interval);
            return EncodeDate(year, month, qMin(p.Day, DaysInAMonth(year, month)));
        }
        return MonthlyCandidate(aDate, 1, bIncDateIfEqual);
    case olRecursYearly:
        if (FUseCompletionDate) {
            const TDateParts p = DecodeDate(aDate);
            int year = p.Year, month = p.Month;
            // The interval is already 64 bits wide, so the product with 12 cannot overflow. 29
            // February 2024 plus one year becomes 28 February 2025.
            AddMonths(year, month, interval * 12);
            return EncodeDate(year, month, qMin(p.Day, DaysInAMonth(year, month)));
        }
        return MonthlyCandidate(aDate, 12, bIncDateIfEqual);
    case olRecursMonthNth:
        return NthCandidate(aDate, 1, bIncDateIfEqual);
    case olRecursYearNth:
        return NthCandidate(aDate, 12, bIncDateIfEqual);
    // olNop and numbers outside the enum, which files can bring in, end here.
    default:
        throw TExRecurrencePattern(QStringLiteral("Unknown RecurrenceType."));
    }
}

TDateTime TRecurrencePattern::RegenerateNextDate(TDateTime aCurrentTaskRecurDateTime,
                                                 TDateTime aCompletionDateTime, bool bIncCounter,
                                                 bool bIncDateIfEqual, int aNumberOfTimes)
{
    // Several steps may raise the count before one of them raises an exception, so the old value
    // is kept for the handler below.
    const int savedCount = FGeneratedCount;
    try {
        TDateTime base = aCurrentTaskRecurDateTime;
        TDateTime keptTime = 0;
        if (FUseCompletionDate) {
            base = aCompletionDateTime;
            // The current task date decides whether there is a time at all; the completion
            // supplies which one. A task without a time stays without one.
            if (HasTimePart(aCurrentTaskRecurDateTime))
                keptTime = TimeOf(aCompletionDateTime);
        } else {
            keptTime = TimeOf(aCurrentTaskRecurDateTime);
        }
        // Steps work on whole days, so that comparisons with candidate dates are exact; the time
        // is added back to the result alone.
        TDateTime day = DateOf(base);
        TDateTime result = 0;
        // Each step starts from the day the previous one found. With zero or fewer steps the
        // result stays 0.
        for (int step = 0; step < aNumberOfTimes; ++step) {
            bool counted = false;
            // At the largest int the count stands still instead of overflowing; counted records
            // whether there is anything to take back.
            if (bIncCounter && FGeneratedCount < std::numeric_limits<int>::max()) {
                ++FGeneratedCount;
                counted = true;
            }
            TDateTime next = 0;
            if (FRecurrenceType == olRecursHourly) {
                // Hourly rules run from the completion whatever FUseCompletionDate says, and the
                // sum carries its own time. Completion at 23:30 with a one-hour step gives 0:30
                // the next day.
                result = CheckedDate(aCompletionDateTime + FHourlyDelta);
                next = DateOf(result);
            } else {
                next = NextStepDate(day, bIncDateIfEqual);
                result = next + keptTime;
            }
            if (!NoEndDate()) {
                // The end date itself is still allowed. The count was raised before this test:
                // with a limit of 3 and a count of 1, two calls pass at 2 and 3, and the third
                // reaches 4 and ends. A limit of 0 ends nothing here.
                const bool ended = (FPatternEndDate != 0 && next > FPatternEndDate)
                    || (FOccurrences > 0 && FOccurrences < FGeneratedCount);
                if (ended) {
                    // Takes back the refused step alone; earlier steps of the same call stay
                    // counted.
                    if (counted)
                        --FGeneratedCount;
                    return 0;
                }
            }
            day = next;
        }
        return result;
    } catch (...) {
        FGeneratedCount = savedCount;
        throw;
    }
}

bool TRecurrencePattern::SetHourlyDeltaOrOneHour(double aValue)
{
    // Written so that NaN fails the test too.
    const bool usable = aValue > 0 && aValue <= MaxDateTime - MinDateTime;
    // Stores a usable step in either case, so callers may ignore the result. LoadFromXML uses it
    // to report the replacement, LoadFromStream does not.
    FHourlyDelta = usable ? aValue : OneHour;
    return usable;
}

QString HourlyDeltaReplacedReason()
{
    return QStringLiteral("an hourly step must be longer than 0 and fit in the calendar; the step is one hour");
}

// ---- Binary record -----------------------------------------------------------------------

void TRecurrencePattern::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    // Older versions may be requested as well; they simply omit the fields added later.
    if (aStreamVersion < 1 || aStreamVersion > RecurrencePatternStreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: RecurrencePattern stream version %1").arg(aStreamVersion));
    // The version leads the record because the reader needs it to know how many fields follow.
    // Order and width of the fields must match LoadFromStream exactly.
    WriteInt32(aStream, aStreamVersion);
    WriteInt32(aStream, FRecurrenceType);
    WriteDouble(aStream, FPatternStartDate);
    WriteDouble(aStream, FPatternEndDate);
    WriteInt32(aStream, FOccurrences);
    WriteInt32(aStream, FInterval);
    WriteInt32(aStream, FPatternInstance);
    WriteByte(aStream, FDayOfWeekMask);
    WriteByte(aStream, FDayOfMonth);
    WriteInt32(aStream, FMonthOfYear);
    WriteBool(aStream, FUseCompletionDate);
    WriteBool(aStream, FUncompleteSubtasks);
    WriteInt32(aStream, FGeneratedCount);
    // New fields go at the end under a higher version, so the layout of earlier versions stays
    // unchanged.
    if (aStreamVersion >= 2)
        WriteBool(aStream, FUncompleteSubtasksIfAllChecked);
    if (aStreamVersion >= 3) {
        WriteDouble(aStream, FHourlyDelta);
        WriteBool(aStream, FDoNotCreateCompletedCopy);
        WriteInt32(aStream, FRecurWhenSubtaskCompleted);
    }
}

void TRecurrencePattern::LoadFromStream(QIODevice &aStream)
{
    // Gives fields that an older record lacks their defaults: a version 1 record ends up with a
    // one-hour step, for example.
    Clear(0);
    const qint32 version = ReadInt32(aStream);
    if (version > RecurrencePatternStreamVersion)
        throw TExRecurrencePattern(FormatNewerVersionMessage()
                                   + QStringLiteral(" (RecurrencePattern object)"));
    if (version < 1)
        throw EReadError(QStringLiteral("Invalid RecurrencePattern record version %1").arg(version));
    // Read into a copy, so that a cut-off record leaves the defaults rather than half a record.
    TRecurrencePattern p = *this;
    // Keeps the low byte, which is all the enum's type can hold. Unnamed values are accepted here
    // and refused when a date is needed.
    p.FRecurrenceType = static_cast<TRecurrenceType>(ReadInt32(aStream) & 0xFF);
    // Fields are filled directly, without the setters, so neither ranges nor the exclusion of end
    // date and limit are applied to a record.
    p.FPatternStartDate = ReadDateTime(aStream);
    p.FPatternEndDate = ReadDateTime(aStream);
    p.FOccurrences = ReadInt32(aStream);
    p.FInterval = ReadInt32(aStream);
    p.FPatternInstance = ReadInt32(aStream);
    p.FDayOfWeekMask = ReadByte(aStream);
    p.FDayOfMonth = ReadByte(aStream);
    p.FMonthOfYear = ReadInt32(aStream);
    p.FUseCompletionDate = ReadBool(aStream);
    p.FUncompleteSubtasks = ReadBool(aStream);
    p.FGeneratedCount = ReadInt32(aStream);
    if (version >= 2)
        p.FUncompleteSubtasksIfAllChecked = ReadBool(aStream);
    if (version >= 3) {
        p.SetHourlyDeltaOrOneHour(ReadDouble(aStream));
        p.FDoNotCreateCompletedCopy = ReadBool(aStream);
        p.FRecurWhenSubtaskCompleted = ReadInt32(aStream);
    }
    *this = p;
}

// ---- XML ---------------------------------------------------------------------------------

void TRecurrencePattern::SaveToXML(IXMLElementSink &aElement) const
{
    aElement.Attribute("RecurrenceType", QString::number(FRecurrenceType));
    // Writes the day of the start without its time, whereas the binary record stores the full
    // value.
    aElement.Attribute("PatternStartDate", FloatToGeneralText(PatternStartDate()));
    aElement.Attribute("PatternEndDate", FloatToInvariantText9(FPatternEndDate));
    aElement.Attribute("Occurrences", QString::number(FOccurrences));
    aElement.Attribute("Interval", QString::number(FInterval));
    aElement.Attribute("PatternInstance", QString::number(FPatternInstance));
    aElement.Attribute("DayOfWeekMask", QString::number(FDayOfWeekMask));
    aElement.Attribute("DayOfMonth", QString::number(FDayOfMonth));
    aElement.Attribute("MonthOfYear", QString::number(FMonthOfYear));
    aElement.Attribute("UseCompletionDate", BoolText(FUseCompletionDate));
    aElement.Attribute("UncompleteSubtasks", BoolText(FUncompleteSubtasks));
    aElement.Attribute("UncompleteSubtasksIfChecked",
                       BoolText(FUncompleteSubtasksIfAllChecked));
    aElement.Attribute("GeneratedCount", QString::number(FGeneratedCount));
    aElement.Attribute("HourlyDelta", FloatToInvariantText9(FHourlyDelta));
    aElement.Attribute("DoNotCreateCompletedCopy", BoolText(FDoNotCreateCompletedCopy));
    aElement.Attribute("RecurWhenSubtaskCompleted",
                       QString::number(FRecurWhenSubtaskCompleted));
}

void TRecurrencePattern::SaveToXML(TXMLNode aNode) const
{
    // Wraps the node, so that both overloads write the same attributes through one method.
    TXMLNodeSink sink(aNode);
    SaveToXML(sink);
}

void TRecurrencePattern::LoadFromXML(const TXMLNode &aNode, const TReplacedValueHandler &aOnReplaced)
{
    // An absent or empty attribute leaves the field as it is. There is no Clear beforehand, so the
    // previous contents serve as defaults.
    auto read = [&](const char *aName, auto aApply) {
        const QString v = GetXMLAttrStr(aNode, QLatin1String(aName));
        if (!v.isEmpty())
            aApply(v);
    };
    read("RecurrenceType",
         [&](const QString &v) { FRecurrenceType = static_cast<TRecurrenceType>(StrToByteStrict(v)); });
    // A date outside the calendar could not be written again: it reads as none.
    read("PatternStartDate",
         [&](const QString &v) { SetPatternStartDateTime(CalendarDateTimeOr(InvariantTextToFloatDef(v, 0), 0)); });
    read("PatternEndDate",
         [&](const QString &v) { SetPatternEndDate(CalendarDateTimeOr(InvariantTextToFloatDef(v, 0), 0)); });
    // Read after the end date on purpose: "-1" keeps that date, any other number clears it, just
    // as in Assign.
    read("Occurrences", [&](const QString &v) { SetOccurrences(StrToIntStrict(v)); });
    read("Interval", [&](const QString &v) { SetInterval(StrToIntStrict(v)); });
    // Goes through the checking setter, so a number outside 1 to 5 raises here, unlike in the
    // binary reader.
    read("PatternInstance", [&](const QString &v) { SetPatternInstance(StrToIntStrict(v)); });
    read("DayOfWeekMask", [&](const QString &v) { SetDayOfWeekMask(StrToByteStrict(v)); });
    read("DayOfMonth", [&](const QString &v) { SetDayOfMonth(StrToIntStrict(v)); });
    read("MonthOfYear", [&](const QString &v) { SetMonthOfYear(StrToIntStrict(v)); });
    read("UseCompletionDate", [&](const QString &v) { SetUseCompletionDate(StrToBoolStrict(v)); });
    read("UncompleteSubtasks", [&](const QString &v) { SetUncompleteSubtasks(StrToBoolStrict(v)); });
    // Read after UncompleteSubtasks, so this flag wins when both attributes are true.
    read("UncompleteSubtasksIfChecked",
         [&](const QString &v) { SetUncompleteSubtasksIfAllChecked(StrToBoolStrict(v)); });
    read("GeneratedCount", [&](const QString &v) { FGeneratedCount = StrToIntStrict(v); });
    // Text that is no number reads as 0, which is not a usable step, so it becomes one hour too.
    // The handler gets the original text.
    read("HourlyDelta", [&](const QString &v) {
        if (!SetHourlyDeltaOrOneHour(InvariantTextToFloatDef(v, 0)) && aOnReplaced)
            aOnReplaced(QStringLiteral("HourlyDelta"), v, HourlyDeltaReplacedReason());
    });
    read("DoNotCreateCompletedCopy",
         [&](const QString &v) { SetDoNotCreateCompletedCopy(StrToBoolStrict(v)); });
    read("RecurWhenSubtaskCompleted",
         [&](const QString &v) { SetRecurWhenSubtaskCompleted(StrToIntStrict(v)); });
}
