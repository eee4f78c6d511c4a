// The texts of a recurrence pattern: RFC 5545 rules both ways, the English phrase reader
// and the explanation sentence.

#include "model/RecurPattern.h"

#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"

#include <array>
#include <initializer_list>

namespace {

// One row ties a rule code to its mask bit, so writing rules, reading them and scanning phrases
// all share a single table.
struct TDayCode
{
    const char *Code;
    TDayOfWeekMask Bit;
};

// Rule order of the weekday codes.
constexpr std::array<TDayCode, 7> kDayCodes = {{{"MO", dowMonday},
                                                {"TU", dowTuesday},
                                                {"WE", dowWednesday},
                                                {"TH", dowThursday},
                                                {"FR", dowFriday},
                                                {"SA", dowSaturday},
                                                {"SU", dowSunday}}};

QString DayCodeOf(TDateTime aDate)
{
    // A date yields exactly one bit and the table holds all seven, so the loop finds its code.
    const TDayOfWeekMask bit = DayOfWeekMaskOf(aDate);
    for (const TDayCode &c : kDayCodes)
        if (c.Bit == bit)
            return QLatin1String(c.Code);
    return QString();
}

// name=value parts split at ";"; names upper-cased for matching, values as they are. The first
// occurrence of a name counts.
struct TRuleParts
{
    // The two lists run in parallel: a name and its value share one index, so they must grow
    // together.
    QStringList Names;
    QStringList Values;

    explicit TRuleParts(const QString &aText)
    {
        for (const QString &part : aText.split(QLatin1Char(';'))) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            // A part without "=" becomes a name with an empty value, so Has finds it while Value
            // gives the same answer as for an absent name.
            const QString name = (eq < 0 ? part : part.left(eq)).toUpper();
            // "COUNT=3;count=5" keeps 3: both names read COUNT after upper-casing, and the second
            // part is dropped whole.
            if (Names.contains(name))
                continue;
            Names << name;
            Values << (eq < 0 ? QString() : part.mid(eq + 1));
        }
    }
    // The name must be passed in upper case, since the stored names were converted and the
    // comparison is exact.
    bool Has(const char *aName) const { return Names.contains(QLatin1String(aName)); }
    QString Value(const char *aName) const
    {
        const qsizetype i = Names.indexOf(QLatin1String(aName));
        return i < 0 ? QString() : Values.at(i);
    }
};

int RuleInt(const QString &aText)
{
    // Unreadable text raises instead of giving 0, so a bad INTERVAL or COUNT cannot slip in as a
    // number.
    int v = 0;
    if (!TryDecimalTextToInt(aText, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return v;
}

// Fills %d and %s placeholders in order.
QString Fmt(const QString &aFormat, std::initializer_list<QString> aArgs)
{
    QString out;
    auto arg = aArgs.begin();
    for (qsizetype i = 0; i < aFormat.size(); ++i) {
        // Once the arguments run out, further placeholders stay in the text as they are. Numbers
        // arrive already converted, so %d and %s behave alike.
        if (aFormat[i] == QLatin1Char('%') && i + 1 < aFormat.size()
            && (aFormat[i + 1] == QLatin1Char('d') || aFormat[i + 1] == QLatin1Char('s'))
            && arg != aArgs.end()) {
            // Goes straight to the output and is not scanned again, so a percent sign inside an
            // argument cannot take up the next one.
            out += *arg++;
            ++i;
        } else {
            out += aFormat[i];
        }
    }
    return out;
}

// ---- Phrase reading ----

bool IsWordDelimiter(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('(') || c == QLatin1Char(')')
        || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('[')
        || c == QLatin1Char(']');
}

// Position of aWord when its first occurrence stands as a whole word, else -1. A word ending
// one character before the end of the text counts (a plural S at the very end).
qsizetype FindWholeWord(const QString &aText, const QString &aWord)
{
    // The first hit alone is examined. In "BIWEEKLY WEEKLY" a search for WEEKLY hits inside the
    // longer word and fails, which is why callers remove the longer words first.
    const qsizetype pos = aText.indexOf(aWord);
    if (pos < 0)
        return -1;
    if (pos > 0 && !IsWordDelimiter(aText[pos - 1]))
        return -1;
    const qsizetype after = pos + aWord.size();
    // The last condition lets one trailing character through. "EVERY SATURDAYS" has 15 characters
    // and SATURDAY ends before index 14, the final S, so it is accepted.
    if (after < aText.size() && !IsWordDelimiter(aText[after]) && after != aText.size() - 1)
        return -1;
    return pos;
}

bool RemoveWholeWord(QString &aText, const QString &aWord)
{
    const qsizetype pos = FindWholeWord(aText, aWord);
    if (pos < 0)
        return false;
    // Takes out one occurrence and leaves the blanks around it, so the neighbouring words do not
    // run together into a new one.
    aText.remove(pos, aWord.size());
    return true;
}

// The number the digits form, as text without leading zeros; '' when it is 0 or absent.
QString DigitsNumber(const QString &aText)
{
    QString digits = DigitsOnly(aText);
    // "007" becomes "7" and "0" becomes empty, so callers can treat zero and no number alike and
    // fall back to their default.
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits;
}

// ---- Explanation ----

QString WeekdayList(TDayOfWeekMask aMask, bool aSpecialWords)
{
    // Drops bit 0, which names no weekday and would spoil the comparisons with whole groups below.
    const TDayOfWeekMask days = aMask & dowAllDays;
    // Group words suit sentences that continue after "every" or "the last"; a list after "weeks
    // on" needs the single names and passes false.
    if (aSpecialWords) {
        if (days == dowAllDays)
            return QStringLiteral("day");
        if (days == (dowMonday | dowTuesday | dowWednesday | dowThursday | dowFriday))
            return QStringLiteral("weekday");
        if (days == (dowSaturday | dowSunday))
            return QStringLiteral("weekend day");
    }
    const QLocale &locale = TEnvironment::Get().FormatSettings().Locale;
    QStringList names;
    // QLocale counts Monday as 1 and Sunday as 7, while the mask counts Sunday as 1. So 1 maps to
    // 7, and 2 to 7 map to 1 to 6.
    for (int dow = 1; dow <= 7; ++dow) // Sunday first
        if (days & (1u << dow))
            names << locale.dayName(dow == 1 ? 7 : dow - 1, QLocale::ShortFormat);
    return names.join(QStringLiteral(", "));
}

QString InstanceWord(int aInstance)
{
    switch (aInstance) {
    case 1:
        return QStringLiteral("first");
    case 2:
        return QStringLiteral("second");
    case 3:
        return QStringLiteral("third");
    case 4:
        return QStringLiteral("fourth");
    // Takes 5 and any number outside the range, in line with the "-1" that GetInRFC5545Format
    // writes for them.
    default:
        return QStringLiteral("last");
    }
}

QString MonthName(int aMonth)
{
    return TEnvironment::Get().FormatSettings().Locale.monthName(aMonth, QLocale::LongFormat);
}

QString ShortDateText(TDateTime aValue)
{
    return FormatDateTime(QStringLiteral("ddddd"), aValue, TEnvironment::Get().FormatSettings());
}

} // namespace

QString TRecurrencePattern::GetInRFC5545Format(bool aAddTimeInUntil) const
{
    // The "=" comes with the value, so a type without a rule word leaves a bare "FREQ".
    QString s = QStringLiteral("FREQ");
    switch (FRecurrenceType) {
    case olRecursDaily:
        s += QStringLiteral("=DAILY");
        break;
    case olRecursWeekly:
        s += QStringLiteral("=WEEKLY");
        break;
    case olRecursMonthly:
    // Both monthly types share one word; the number in front of BYDAY tells them apart when the
    // rule is read back.
    case olRecursMonthNth:
        s += QStringLiteral("=MONTHLY");
        break;
    case olRecursYearly:
    case olRecursYearNth:
        s += QStringLiteral("=YEARLY");
        break;
    case olRecursHourly:
        s += QStringLiteral("=HOURLY");
        break;
    default:
        break;
    }
    if (FOccurrences >= 0)
        s += QStringLiteral(";COUNT=") + QString::number(FOccurrences);
    if (FPatternEndDate != 0) {
        s += QStringLiteral(";UNTIL=") + DateTimeToCompactText(false, FPatternEndDate);
        // The time goes in when the caller asks for it and the start has one.
        // IsEqualToRFC5545Format passes false, so its comparison works by day.
        if (aAddTimeInUntil && HasTimePart(FPatternStartDate))
            s += QStringLiteral("T215959Z");
    }
    // An interval of 1 is left out, since RFC 5545 takes 1 as the default.
    if (FInterval > 1)
        s += QStringLiteral(";INTERVAL=") + QString::number(FInterval);
    if (FRecurrenceType == olRecursWeekly || FRecurrenceType == olRecursMonthNth) {
        QStringList codes;
        // Follows the table from Monday to Sunday, whatever order the days were chosen in.
        for (const TDayCode &c : kDayCodes)
            if (FDayOfWeekMask & c.Bit)
                codes << QLatin1String(c.Code);
        if (!codes.isEmpty()) {
            QString list = codes.join(QLatin1Char(','));
            // The number stands once, before the first code, and counts for the whole list: the
            // second Monday or Tuesday reads "2MO,TU". The last Friday of every second month
            // becomes FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR.
            if (FPatternInstance > 1 || FRecurrenceType == olRecursMonthNth)
                list.prepend(FPatternInstance >= 1 && FPatternInstance <= 4
                                 ? QString::number(FPatternInstance)
                                 : QStringLiteral("-1"));
            s += QStringLiteral(";BYDAY=") + list;
        }
    }
    return s;
}

void TRecurrencePattern::InitWithRFC5545Format(const QString &aStr, TDateTime aDateTime)
{
    // Starts from today's defaults, so what the rule and the start leave open has a usable value:
    // interval 1, no limit, today's day and month.
    Clear(0);
    const TRuleParts parts(aStr);
    // With a start of 0 the pattern still counts as clear after the rule is read, although its
    // other fields are set.
    SetPatternStartDateTime(aDateTime);
    // Weekdays come from BYDAY alone.
    FDayOfWeekMask = 0;
    // A rule leaves weekday, day and month to its start; without one, today's stand.
    const bool hasDate = aDateTime != 0;
    // Date parts are taken from a real start alone; hasDate guards each use of them below.
    const TDateParts date = hasDate ? DecodeDate(aDateTime) : TDateParts();

    // Values are compared as they stand, in upper case. An empty FREQ, which the phrase reader can
    // pass, keeps the weekly type set by Clear.
    const QString freq = parts.Value("FREQ");
    if (freq == QLatin1String("DAILY")) {
        FRecurrenceType = olRecursDaily;
    } else if (freq == QLatin1String("WEEKLY")) {
        FRecurrenceType = olRecursWeekly;
    } else if (freq == QLatin1String("MONTHLY")) {
        FRecurrenceType = olRecursMonthly;
        if (hasDate)
            SetDayOfMonth(date.Day);
    } else if (freq == QLatin1String("YEARLY")) {
        FRecurrenceType = olRecursYearly;
        // A yearly rule needs both day and month from its start, because both fields feed the
        // yearly calculation.
        if (hasDate) {
            SetDayOfMonth(date.Day);
            SetMonthOfYear(date.Month);
        }
    }

    if (parts.Has("BYDAY")) {
        const QString byDay = parts.Value("BYDAY");
        // Searches for each code anywhere in the value, so separators, order and a leading number
        // do not matter. "MO,WE" gives 4 + 16 = 20.
        for (const TDayCode &c : kDayCodes)
            if (byDay.contains(QLatin1String(c.Code)))
                FDayOfWeekMask |= c.Bit;
        bool hasInstance = false;
        // Reads a single leading digit. 1 to 5 are stored, and 6 to 9 make SetPatternInstance
        // raise.
        if (!byDay.isEmpty() && byDay[0] >= QLatin1Char('1') && byDay[0] <= QLatin1Char('9')) {
            SetPatternInstance(byDay[0].unicode() - '0');
            hasInstance = true;
        } else if (byDay.startsWith(QLatin1Char('-'))) {
            // Any leading minus selects the last match, as "-1FR" does.
            SetPatternInstance(5);
            hasInstance = true;
        }
        // The number turns a monthly rule into the nth-weekday type. Without it the rule stays
        // tied to the day of the month, even when BYDAY names weekdays.
        if (hasInstance && FRecurrenceType == olRecursMonthly)
            FRecurrenceType = olRecursMonthNth;
    }
    // A weekly rule that names no weekday recurs on the weekday of its start; an empty mask
    // would only fail when the next date is needed.
    if (FRecurrenceType == olRecursWeekly && (FDayOfWeekMask & dowAllDays) == 0)
        FDayOfWeekMask = DayOfWeekMaskOf(hasDate ? aDateTime : Now());

    // An absent or empty INTERVAL leaves the 1 from Clear.
    const QString interval = parts.Value("INTERVAL");
    if (!interval.isEmpty())
        SetInterval(RuleInt(interval));
    const QString count = parts.Value("COUNT");
    if (!count.isEmpty())
        SetOccurrences(RuleInt(count));
    // Read after COUNT, so when a rule carries both, a non-zero end date resets the limit to -1
    // and wins. SetPatternEndDate also drops a time given in UNTIL.
    const QString until = parts.Value("UNTIL");
    if (!until.isEmpty())
        SetPatternEndDate(CompactTextToDateTime(until));
}

bool TRecurrencePattern::IsEqualToRFC5545Format(const QString &aStr) const
{
    const TRuleParts parts(aStr);
    // Rebuilds the rule in the order in which GetInRFC5545Format writes its parts, so their order
    // in aStr has no influence. Names outside this set are ignored.
    QString rebuilt = QStringLiteral("FREQ=") + parts.Value("FREQ");
    auto add = [&](const char *aName, QString aValue) {
        // An empty value is skipped, because the writer leaves out parts that do not apply.
        if (!aValue.isEmpty())
            rebuilt += QLatin1Char(';') + QLatin1String(aName) + QLatin1Char('=') + aValue;
    };
    add("COUNT", parts.Value("COUNT"));
    QString until = parts.Value("UNTIL");
    if (!until.isEmpty()) {
        try {
            // Converting to a date and back strips the time of day, since the text compared with
            // carries none.
            until = DateTimeToCompactText(false, CompactTextToDateTime(until));
        } catch (const EConvertError &) {
            // An end date that cannot be read makes the rules unequal instead of raising to the
            // caller.
            return false;
        }
    }
    add("UNTIL", until);
    add("INTERVAL", parts.Value("INTERVAL"));
    add("BYDAY", parts.Value("BYDAY"));
    // The match is exact text, so BYDAY counts as equal just when its codes stand in the writer's
    // order.
    return rebuilt == GetInRFC5545Format(false);
}

void TRecurrencePattern::InitWithNaturalLangParsing(const QString &s, TDateTime aDueDateTime)
{
    // Upper case throughout, since the words and weekday codes searched for below are in capitals.
    QString text = s.toUpper();
    QString freq;
    QString byDay;
    QString instance;
    QString interval;

    struct TFreqWord
    {
        const char *Word;
        const char *Freq;
        const char *Interval;
    };
    // Order matters, because the last match wins. BIWEEKLY also contains WEEKLY, so it has to come
    // later to replace the empty interval with 2; the same holds for BIMONTHLY after MONTHLY.
    static const TFreqWord kFreqWords[] = {
        {"DAILY", "DAILY", ""},        {"WEEKLY", "WEEKLY", ""},     {"BIWEEKLY", "WEEKLY", "2"},
        {"MONTHLY", "MONTHLY", ""},    {"BIMONTHLY", "MONTHLY", "2"}, {"QUARTERLY", "MONTHLY", "3"},
        {"SEMIANNUALLY", "MONTHLY", "6"}, {"YEARLY", "YEARLY", ""}};
    for (const TFreqWord &w : kFreqWords)
        if (text.contains(QLatin1String(w.Word))) {
            freq = QLatin1String(w.Freq);
            interval = QLatin1String(w.Interval);
        }

    // Overrides what the frequency words set. DAY must stand alone, so MONDAY does not make the
    // rule daily. The longer units are tested last and win: "the first day of every month" ends as
    // MONTHLY.
    if (text.contains(QLatin1String("EVERY"))) {
        // "DAYS" is the plural of the same unit.
        if (RemoveWholeWord(text, QStringLiteral("DAYS")) || RemoveWholeWord(text, QStringLiteral("DAY")))
            freq = QStringLiteral("DAILY");
        if (text.contains(QLatin1String("WEEK")))
            freq = QStringLiteral("WEEKLY");
        if (text.contains(QLatin1String("MONTH")))
            freq = QStringLiteral("MONTHLY");
        if (text.contains(QLatin1String("YEAR")))
            freq = QStringLiteral("YEARLY");
        const QString digits = DigitsOnly(text);
        // A zero leaves the interval empty, and it becomes 1 when the rule is put together.
        if (!digits.isEmpty())
            interval = DigitsNumber(digits);
    }

    // "OF EACH" divides the phrase: digits before it number the weekday, digits after it give the
    // interval. "2nd Friday of each 3 months" yields instance 2 and interval 3.
    const qsizetype ofEach = text.indexOf(QLatin1String("OF EACH"));
    if (ofEach >= 0 && text.contains(QLatin1String("MONTH"))) {
        freq = QStringLiteral("MONTHLY");
        // Words are tried before digits and LAST before the others, so a phrase holding several of
        // them takes the first one in this chain.
        if (text.contains(QLatin1String("LAST")))
            instance = QStringLiteral("-1");
        else if (text.contains(QLatin1String("FOURTH")))
            instance = QStringLiteral("4");
        else if (text.contains(QLatin1String("THIRD")))
            instance = QStringLiteral("3");
        else if (text.contains(QLatin1String("SECOND")))
            instance = QStringLiteral("2");
        else if (text.contains(QLatin1String("FIRST")))
            instance = QStringLiteral("1");
        else {
            instance = DigitsNumber(text.left(ofEach));
            // No number, or zero, means the first.
            if (instance.isEmpty())
                instance = QStringLiteral("1");
        }
        interval = DigitsNumber(text.mid(ofEach));
        if (interval.isEmpty())
            interval = QStringLiteral("1");
    }

    // Words whose letters would otherwise read as weekday codes (WE in WEEKS, MO and TH in
    // MONTHS); plurals go as whole words only.
    for (const char *word : {"BIWEEKLY", "WEEKLY", "WEEKS", "WEEK", "BIMONTHLY", "MONTHLY", "MONTHS",
                             "MONTH", "FIRST", "THIRD", "FOURTH", "THE", "3TH", "4TH", "5TH", "6TH"})
        RemoveWholeWord(text, QLatin1String(word));

    QStringList days;
    // SATURDAY contains TU and would also count as Tuesday, so it is taken out before the scan for
    // codes and noted by hand.
    if (RemoveWholeWord(text, QStringLiteral("SATURDAY")))
        days << QStringLiteral("SA");
    // Two letters are enough to find a day, so MON, MONDAY and MO all give Monday.
    for (const TDayCode &c : kDayCodes)
        if (text.contains(QLatin1String(c.Code)))
            days << QLatin1String(c.Code);
    // WEEKDAY and WEEKEND both contain WE, which the scan took for Wednesday. The lists are
    // therefore replaced here, not extended.
    if (text.contains(QLatin1String("WEEKDAY")))
        days = QStringList{QStringLiteral("MO"), QStringLiteral("TU"), QStringLiteral("WE"),
                           QStringLiteral("TH"), QStringLiteral("FR")};
    if (text.contains(QLatin1String("WEEKEND")))
        days = QStringList{QStringLiteral("SA"), QStringLiteral("SU")};
    byDay = days.join(QLatin1Char(','));

    // A weekly phrase without a day recurs on the weekday of the due date, or on today's when
    // there is none.
    if (freq == QLatin1String("WEEKLY") && byDay.isEmpty())
        byDay = DayCodeOf(aDueDateTime != 0 ? aDueDateTime : Now());
    // Joins number and codes into the form the rule reader expects: "-1" and "FR" become "-1FR".
    if (!instance.isEmpty())
        byDay.prepend(instance);
    // Weekday names alone imply a weekly rule, so "monday" is enough.
    if (freq.isEmpty() && !byDay.isEmpty())
        freq = QStringLiteral("WEEKLY");

    // "last friday of each month" arrives here as FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR.
    QString rule = QStringLiteral("FREQ=") + freq + QStringLiteral(";INTERVAL=")
        + (interval.isEmpty() ? QStringLiteral("1") : interval);
    if (!byDay.isEmpty())
        rule += QStringLiteral(";BYDAY=") + byDay;
    // The phrase is set through the rule reader, so both inputs share its range checks and its
    // defaults from the start date.
    InitWithRFC5545Format(rule, aDueDateTime);
}

QString TRecurrencePattern::TextExplanation() const
{
    // A pattern without a start is not in use and has nothing to explain.
    if (IsClear())
        return QString();
    const QString n = QString::number(FInterval);
    const QString after = QStringLiteral(" after this task is completed");
    QString s = QStringLiteral("Reoccurs");
    switch (FRecurrenceType) {
    case olRecursDaily:
        s += QLatin1Char(' ')
            + (FUseCompletionDate ? Fmt(QStringLiteral("%d day(s)"), {n}) + after
                                  : Fmt(QStringLiteral("every %d day(s)"), {n}));
        break;
    case olRecursWeekly:
        // Counted from the completion, the weekdays play no part in the next date and are not
        // named. Otherwise interval 1 can use a group word, as in "every weekday", while larger
        // ones list the names: "every 2 weeks on Mon, Thu".
        if (FUseCompletionDate)
            s += QLatin1Char(' ') + Fmt(QStringLiteral("%d week(s)"), {n}) + after;
        else if (FInterval == 1)
            s += QStringLiteral(" every ") + WeekdayList(FDayOfWeekMask, true);
        else
            s += QLatin1Char(' ') + Fmt(QStringLiteral("every %d weeks on"), {n}) + QLatin1Char(' ')
                + WeekdayList(FDayOfWeekMask, false);
        break;
    case olRecursMonthly:
        // The day of the month is left out when counting from the completion, because NextStepDate
        // does not use it then.
        s += QLatin1Char(' ')
            + (FUseCompletionDate
                   ? Fmt(QStringLiteral("%d month(s)"), {n}) + after
                   : Fmt(QStringLiteral("day %d of every %d month(s)"), {QString::number(FDayOfMonth), n}));
        break;
    case olRecursMonthNth:
        s += QLatin1Char(' ')
            + Fmt(QStringLiteral("the %s %s of every %d month(s)"),
                  {InstanceWord(FPatternInstance), WeekdayList(FDayOfWeekMask, true), n});
        break;
    case olRecursYearly:
        if (FUseCompletionDate)
            s += Fmt(QStringLiteral(" %d "), {n}) + QStringLiteral("year(s)") + after;
        else
            s += QLatin1Char(' ')
                + Fmt(QStringLiteral("%s %d of every %d year(s)"),
                      {MonthName(FMonthOfYear), QString::number(FDayOfMonth), n});
        break;
    case olRecursYearNth:
        s += QLatin1Char(' ')
            + Fmt(QStringLiteral("the %s %s of %s"), {InstanceWord(FPatternInstance),
                                                      WeekdayList(FDayOfWeekMask, true),
                                                      MonthName(FMonthOfYear)});
        break;
    case olRecursHourly:
        // Says "after" without looking at FUseCompletionDate, since the hourly step runs from the
        // completion in either case.
        s += QLatin1Char(' ') + DurationToText(true, true, false, FHourlyDelta, false) + after;
        break;
    default:
        throw TExRecurrencePattern(QStringLiteral("Unknown RecurrenceType."));
    }
    s += QLatin1Char(' ') + Fmt(QStringLiteral("starting %s"), {ShortDateText(PatternStartDate())});
    if (FPatternEndDate != 0)
        s += QLatin1Char(' ') + Fmt(QStringLiteral("until %s"), {ShortDateText(FPatternEndDate)});
    // The count starts at 1, so the current occurrence is included: a limit of 5 at count 2 leaves
    // 5 - 2 + 1 = 4. The 64-bit subtraction holds for any pair of stored ints.
    if (FOccurrences > 0)
        s += QStringLiteral(". ")
            + Fmt(QStringLiteral("There are %d more occurrences"),
                  {QString::number(static_cast<qint64>(FOccurrences) - FGeneratedCount + 1)});
    return s + QLatin1Char('.');
}
