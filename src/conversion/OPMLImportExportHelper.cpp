/*
 * Turns date values into RFC 822 text and back, without shared mutable state. Writing decodes the
 * value into parts and fills a fixed 29-character layout, or pads by formatting when a part is too
 * wide for it. Reading trims the text, tries that same layout by position first, and splits it
 * into parts only when this gives no result. Both ways of reading end in the same calendar check.
 * The fast one reports a mismatch by giving no value, so only the general one raises the
 * conversion error.
 */
#include "conversion/OPMLImportExportHelper.h"

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

// The order of both tables carries meaning: the writer indexes them with the one-based weekday and
// month less one, and MonthOfName turns a position back into a month number.
const std::array<const char *, 7> KDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<const char *, 12> KMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

[[noreturn]] void RaiseBadDate(const QString &aText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid RFC 822 date").arg(aText));
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool SameAsciiText(QStringView aText, const char *aName)
{
    // Lengths are compared in UTF-16 units against the bytes of aName, so aName must be plain
    // ASCII.
    if (static_cast<size_t>(aText.size()) != std::strlen(aName))
        return false;
    qsizetype i = 0;
    for (; aName[i]; ++i) {
        if (i >= aText.size() || AsciiLower(aText[i].unicode()) != AsciiLower(static_cast<char16_t>(aName[i])))
            return false;
    }
    return i == aText.size();
}

bool IsAsciiDigits(QStringView aText)
{
    // Empty text is refused because DigitsValue would turn it into 0. Only '0' to '9' pass, since
    // DigitsValue subtracts u'0' and digits of other scripts would give wrong numbers.
    if (aText.isEmpty())
        return false;
    for (const QChar c : aText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The value of at most a few ASCII digits (checked before).
int DigitsValue(QStringView aText)
{
    int value = 0;
    for (const QChar c : aText)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Three ASCII characters, letters folded to lower case, as one number; 0 for any other text.
quint32 ThreeLetterKey(QStringView aText)
{
    if (aText.size() != 3)
        return 0;
    quint32 key = 0;
    for (const QChar c : aText) {
        if (c.unicode() >= 128)
            return 0;
        // Each character takes one byte, the first the highest: "Mar" and "MAR" both become
        // 0x6D6172. This lets a name be found by comparing integers instead of strings.
        key = key << 8 | AsciiLower(c.unicode());
    }
    return key;
}

template <size_t N> std::array<quint32, N> ThreeLetterKeys(const std::array<const char *, N> &aNames)
{
    std::array<quint32, N> keys{};
    for (size_t i = 0; i < N; ++i)
        keys[i] = ThreeLetterKey(QString::fromLatin1(aNames[i]));
    return keys;
}

// Gives 1 to 12, or 0 when the name is unknown; callers test for 0 before using the month.
int MonthOfName(QStringView aName)
{
    static const std::array<quint32, 12> keys = ThreeLetterKeys(KMonthNames);
    const quint32 key = ThreeLetterKey(aName);
    for (size_t i = 0; key != 0 && i < keys.size(); ++i) {
        if (keys[i] == key)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool IsDayName(QStringView aName)
{
    static const std::array<quint32, 7> keys = ThreeLetterKeys(KDayNames);
    const quint32 key = ThreeLetterKey(aName);
    return key != 0 && std::find(keys.begin(), keys.end(), key) != keys.end();
}

// "+hhmm"/"-hhmm", the named zones of RFC 822 and single military letters.
bool IsZone(QStringView aZone)
{
    // Only the shape of an offset is checked, a sign and four digits, as its value is never used.
    if ((aZone.startsWith(QLatin1Char('+')) || aZone.startsWith(QLatin1Char('-'))) && aZone.size() == 5)
        return IsAsciiDigits(aZone.mid(1));
    static const char *const names[] = {"UT", "UTC", "GMT", "Z", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"};
    for (const char *name : names) {
        if (SameAsciiText(aZone, name))
            return true;
    }
    return aZone.size() == 1 && aZone[0].isLetter() && aZone[0].unicode() < 128;
}

// The date and time, none when the calendar has no such day or time.
std::optional<TDateTime> EncodeRFC822Date(int aYear, int aMonth, int aDay, const int (&aHMS)[3])
{
    // With whole days in the date and the time as a fraction, 06:00 on 1899-12-29 is -1 - 0.25 =
    // -1.25, while 06:00 on 1899-12-31 is 1 + 0.25 = 1.25.
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(aYear, aMonth, aDay, date) || !TryEncodeTime(aHMS[0], aHMS[1], aHMS[2], 0, time))
        return std::nullopt;
    // Before 1899-12-30 the fraction counts the other way (see TDateTime).
    return date < 0 ? date - time : date + time;
}

// "Www, dd Mmm yyyy hh:nn:ss GMT" exactly (names in any case); none for any other text, which
// the general reading takes.
std::optional<TDateTime> CanonicalRFC822Date(QStringView aText)
{
    // The length test must come first, because the fixed positions read here and below rely on 29
    // characters being there.
    if (aText.size() != 29 || aText[3] != QLatin1Char(',') || aText[19] != QLatin1Char(':')
        || aText[22] != QLatin1Char(':'))
        return std::nullopt;
    for (const int i : {4, 7, 11, 16, 25}) {
        if (aText[i] != QLatin1Char(' '))
            return std::nullopt;
    }
    // Digits alone cannot give a negative number, so -1 marks a field that is not numeric.
    const auto number = [&](int aFrom, int aCount) {
        const QStringView digits = aText.mid(aFrom, aCount);
        return IsAsciiDigits(digits) ? DigitsValue(digits) : -1;
    };
    const int day = number(5, 2);
    const int year = number(12, 4);
    const int hms[3] = {number(17, 2), number(20, 2), number(23, 2)};
    const int month = MonthOfName(aText.mid(8, 3));
    if (day < 0 || year < 0 || hms[0] < 0 || hms[1] < 0 || hms[2] < 0 || month == 0 || !IsDayName(aText.left(3))
        || !SameAsciiText(aText.mid(26, 3), "GMT"))
        return std::nullopt;
    // A day such as 31 Feb also gives no value here; the caller then reads the text the general
    // way, which refuses it with the error.
    return EncodeRFC822Date(year, month, day, hms);
}

void PutDigits(char16_t *aOut, int aValue, int aCount)
{
    // Filled from the right, so a short value gets leading zeros: 7 in two places gives "07".
    // Higher digits that do not fit would be dropped silently, so callers check the range first.
    for (int i = aCount - 1; i >= 0; --i) {
        aOut[i] = static_cast<char16_t>(u'0' + aValue % 10);
        aValue /= 10;
    }
}

} // namespace

QString DateTimeToRFC822Text(TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    const int dayOfWeek = DayOfWeek(aValue);
    const char *day = KDayNames[static_cast<size_t>(dayOfWeek - 1)];
    const char *month = KMonthNames[static_cast<size_t>(d.Month - 1)];
    // The fixed layout has two places for each of these fields and four for the year. Anything
    // outside goes through formatting, where the width is a minimum, so no digit is cut off.
    if (d.Year < 0 || d.Year > 9999 || d.Day < 0 || d.Day > 99 || t.Hour < 0 || t.Hour > 99 || t.Minute < 0
        || t.Minute > 99 || t.Second < 0 || t.Second > 99) {
        const auto pad = [](int aValue, int aWidth) { return QStringLiteral("%1").arg(aValue, aWidth, 10, QLatin1Char('0')); };
        return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
            .arg(QString::fromLatin1(day), pad(d.Day, 2), QString::fromLatin1(month), pad(d.Year, 4), pad(t.Hour, 2),
                 pad(t.Minute, 2), pad(t.Second, 2));
    }
    // "Www, dd Mmm yyyy hh:nn:ss GMT"
    char16_t text[29];
    for (int i = 0; i < 3; ++i) {
        text[i] = static_cast<char16_t>(day[i]);
        text[8 + i] = static_cast<char16_t>(month[i]);
    }
    text[3] = u',';
    text[4] = text[7] = text[11] = text[16] = text[25] = u' ';
    PutDigits(text + 5, d.Day, 2);
    PutDigits(text + 12, d.Year, 4);
    PutDigits(text + 17, t.Hour, 2);
    text[19] = text[22] = u':';
    PutDigits(text + 20, t.Minute, 2);
    PutDigits(text + 23, t.Second, 2);
    text[26] = u'G';
    text[27] = u'M';
    text[28] = u'T';
    // The array has no terminating zero, so the length must be passed.
    return QString(reinterpret_cast<const QChar *>(text), 29);
}

TDateTime RFC822TextToDateTime(const QString &aText)
{
    // This view and the parts cut from it point into aText and copy nothing.
    QStringView text(aText);
    while (!text.isEmpty() && text.front().unicode() <= 0x20)
        text = text.mid(1);
    // Trimming also removes tabs and line breaks at the ends, but inside the text only blanks and
    // commas separate parts.
    while (!text.isEmpty() && text.back().unicode() <= 0x20)
        text.chop(1);
    if (text.isEmpty())
        return 0;
    // The form this and most programs write, "Www, dd Mmm yyyy hh:nn:ss GMT", read without
    // taking it apart.
    if (const std::optional<TDateTime> value = CanonicalRFC822Date(text))
        return *value;
    // Parts apart by blanks or commas (a comma may stand right after the day name or apart).
    QStringView parts[6];
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char(',')))
            ++i;
        const qsizetype from = i;
        while (i < text.size() && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char(','))
            ++i;
        if (i > from) {
            // Six parts are the most a valid text has: day name, day, month, year, time and zone.
            // Stopping at a seventh also keeps the write inside the array.
            if (count == 6)
                RaiseBadDate(aText);
            parts[count++] = text.mid(from, i - from);
        }
    }
    // The day name is optional, so the rest is counted from after it: "Fri, 15 Mar 2024 10:30 GMT"
    // has six parts, first is 1 and n is 5. Without a zone n is 4.
    int first = 0;
    if (count > 0 && IsDayName(parts[0]))
        first = 1;
    const int n = count - first;
    if (n < 4 || n > 5)
        RaiseBadDate(aText);
    const QStringView *p = parts + first;

    const QStringView dayText = p[0];
    const int month = MonthOfName(p[1]);
    const QStringView yearText = p[2];
    if (!IsAsciiDigits(dayText) || dayText.size() > 2 || month == 0 || !IsAsciiDigits(yearText)
        || (yearText.size() != 2 && yearText.size() != 4))
        RaiseBadDate(aText);
    int year = DigitsValue(yearText);
    // "49" becomes 2049 and "50" becomes 1950. The test is on the length of the text, so "0049"
    // stays the year 49.
    if (yearText.size() == 2)
        year += year < 50 ? 2000 : 1900;

    int hms[3] = {0, 0, 0};
    int fields = 0;
    // Takes one field per round: "10:30" fills two and leaves the seconds at 0. The count is
    // tested before storing, so a fourth field cannot run past hms, and a trailing colon fails
    // because the part after it is empty.
    for (QStringView rest = p[3];;) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        const QStringView part = colon < 0 ? rest : rest.left(colon);
        if (fields == 3 || !IsAsciiDigits(part) || part.size() > 2)
            RaiseBadDate(aText);
        hms[fields++] = DigitsValue(part);
        if (colon < 0)
            break;
        rest = rest.mid(colon + 1);
    }
    // An hour alone, such as "10", is not accepted as a time.
    if (fields < 2)
        RaiseBadDate(aText);
    // The fifth part exists only when n is 5, so the count is tested before p[4] is looked at.
    if (n == 5 && !IsZone(p[4]))
        RaiseBadDate(aText);

    // So far only the shape was checked; ranges such as hour 25 or 30 Feb are caught here.
    if (const std::optional<TDateTime> value = EncodeRFC822Date(year, month, DigitsValue(dayText), hms))
        return *value;
    RaiseBadDate(aText);
}
