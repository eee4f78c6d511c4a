/*
 * Turns dates, numbers and durations into text and back, in a fixed notation for files and in the
 * user's format settings for people. File texts go through small strict readers that report
 * failure by their result; the public functions around them trim, then raise EConvertError or fall
 * back to a default. One scanner of the classic date notation serves both the formatter and the
 * reader of typed dates, so the two agree on what a form means. The reader keeps its prepared
 * forms in a cache per thread. A date is a count of days whose time part points away from zero,
 * which both date readers must respect before day 0.
 */
#include "foundation/InvariantText.h"

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"

#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Minutes are written nn because that means minutes anywhere, while mm depends on the hour before
// it. With the long date and the day-half words cleared, a format that asks for dddddd or ampm
// gets nothing.
TFormatSettings MakeInvariantFormatSettings()
{
    TFormatSettings s;
    s.DateSeparator = QLatin1Char('-');
    s.TimeSeparator = QLatin1Char(':');
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QChar();
    s.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    s.LongDateFormat.clear();
    s.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString.clear();
    s.TimePMString.clear();
    s.Locale = QLocale::c();
    return s;
}

QString Pad(int aValue, int aWidth)
{
    // The width is a minimum, and longer numbers are not cut: 7 in width 2 gives 07, 12345 in
    // width 4 stays 12345.
    if (aValue >= 0)
        return QString::number(aValue).rightJustified(aWidth, QLatin1Char('0'));
    return QStringLiteral("%1").arg(aValue, aWidth, 10, QLatin1Char('0'));
}

[[noreturn]] void RaiseInvalidDateTime(const QString &aText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(QuotedExcerpt(aText)));
}

// Reads 1 to aMaxDigits decimal digits at aPos.
bool ReadDigits(const QString &aText, qsizetype &aPos, int aMinDigits, int aMaxDigits, int &aValue)
{
    // Stops after aMaxDigits and leaves further digits to the caller: of 20245-01 it takes 2024,
    // and the caller then finds 5 where a dash must stand. aPos moves past the digits taken even
    // when there are too few, so a caller cannot retry from it.
    int n = 0;
    int v = 0;
    while (aPos < aText.size() && n < aMaxDigits && aText[aPos] >= QLatin1Char('0')
           && aText[aPos] <= QLatin1Char('9')) {
        v = v * 10 + (aText[aPos].unicode() - '0');
        ++aPos;
        ++n;
    }
    aValue = v;
    return n >= aMinDigits;
}

// Tells what happens to text after the time. IgnoreAfterTime drops a fraction or a zone mark
// unread, so the Z of 2024-03-05T10:20:30Z does not shift the time. Text that follows the date
// without a blank is refused in both modes.
enum class TTrailing { Refuse, IgnoreAfterTime };

// "yyyy-mm-dd" [blank(s) "hh:nn" [":ss"]] of an already trimmed text.
// aTAsBlank: a "T" stands where a blank may, as between an ISO date and its time.
TDateTime ReadInvariantDateTime(const QString &aText, const QString &aOriginal, TTrailing aTrailing,
                                bool aTAsBlank = false)
{
    const auto blank = [&](QChar aChar) {
        return aChar == QLatin1Char(' ') || (aTAsBlank && aChar == QLatin1Char('T'));
    };
    qsizetype pos = 0;
    int y = 0, m = 0, d = 0;
    if (!ReadDigits(aText, pos, 4, 4, y) || pos >= aText.size() || aText[pos] != QLatin1Char('-'))
        RaiseInvalidDateTime(aOriginal);
    ++pos;
    if (!ReadDigits(aText, pos, 1, 2, m) || pos >= aText.size() || aText[pos] != QLatin1Char('-'))
        RaiseInvalidDateTime(aOriginal);
    ++pos;
    if (!ReadDigits(aText, pos, 1, 2, d))
        RaiseInvalidDateTime(aOriginal);
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, d, date))
        RaiseInvalidDateTime(aOriginal);
    if (pos == aText.size())
        return date;
    if (!blank(aText[pos]))
        RaiseInvalidDateTime(aOriginal);
    while (pos < aText.size() && blank(aText[pos]))
        ++pos;
    // A bare "T" after the date (2024-03-05T) names no time.
    if (pos == aText.size())
        return date;
    int h = 0, n = 0, s = 0;
    if (!ReadDigits(aText, pos, 1, 2, h) || pos >= aText.size() || aText[pos] != QLatin1Char(':'))
        RaiseInvalidDateTime(aOriginal);
    ++pos;
    if (!ReadDigits(aText, pos, 1, 2, n))
        RaiseInvalidDateTime(aOriginal);
    // The colon is taken only when a digit follows. In 10:20: the last colon thus stays behind as
    // trailing text, to be refused or ignored like any other.
    if (pos < aText.size() && aText[pos] == QLatin1Char(':') && pos + 1 < aText.size()
        && aText[pos + 1] >= QLatin1Char('0') && aText[pos + 1] <= QLatin1Char('9')) {
        ++pos;
        ReadDigits(aText, pos, 1, 2, s);
    }
    if (pos < aText.size() && aTrailing == TTrailing::Refuse)
        RaiseInvalidDateTime(aOriginal);
    TDateTime time = 0;
    if (!TryEncodeTime(h, n, s, 0, time))
        RaiseInvalidDateTime(aOriginal);
    // Before day 0 the time is subtracted: day -1 at 06:00 is -1.25, not -0.75.
    return date >= 0 ? date + time : date - time;
}

// ---- Classic date format ---------------------------------------------------------------

bool StartsWithCI(const QString &aText, qsizetype aPos, const char *aWord)
{
    // Most letters of a format start no such word: the first one tells.
    if (aPos >= aText.size() || aText[aPos].toCaseFolded() != QChar(QLatin1Char(aWord[0])).toCaseFolded())
        return false;
    return QStringView(aText).mid(aPos).startsWith(QLatin1String(aWord), Qt::CaseInsensitive);
}

// One step through a form of the classic notation: a quoted literal, a day-half word, or a run
// of one letter (or one other character) as long as its field takes.
struct TClassicPiece
{
    enum TKind { Quoted, DayHalf, Run } Kind = Run;
    // A view into the scanned format, valid only while that string lives unchanged.
    QStringView Text;       // the quoted text, the day-half spelling or the run as written
    QChar Lower;            // Run: the character in lower case
    bool Minutes = false;   // Run of 'm': minutes after an hour, not the month
};

// A character that starts no field: "/" and ":" stand for the settings' separators.
QChar ClassicLiteral(QChar aChar, const TFormatSettings &aSettings)
{
    if (aChar == QLatin1Char('/'))
        return aSettings.DateSeparator;
    if (aChar == QLatin1Char(':'))
        return aSettings.TimeSeparator;
    return aChar;
}

// Cuts a form into pieces from left to right. What it carries from piece to piece is its position
// and whether an hour has just been seen: h:mm AMPM yields h, a colon, mm marked as minutes, a
// blank and a day half, while in m/d the m is the month.
class TClassicScanner
{
public:
    explicit TClassicScanner(const QString &aFormat) : FFormat(aFormat) {}

    bool Next(TClassicPiece &aPiece)
    {
        if (FPos >= FFormat.size())
            return false;
        const QChar c = FFormat[FPos];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype end = FFormat.indexOf(c, FPos + 1);
            // A quote left open runs to the end of the format. FPos then lands one past the size,
            // which the test at the top of Next accepts. The other kind of quote mark inside the
            // text is plain text.
            if (end < 0)
                end = FFormat.size();
            aPiece = {TClassicPiece::Quoted, QStringView(FFormat).mid(FPos + 1, end - FPos - 1), QChar(), false};
            FPos = end + 1;
            return true;
        }
        // The day-half words must be tried before the runs, or their a and m would be taken as
        // single letters and the m as a month or minute. These pieces, like quoted ones, leave
        // FAfterHour alone.
        for (const char *word : {"am/pm", "a/p", "ampm"}) {
            if (StartsWithCI(FFormat, FPos, word)) {
                const qsizetype size = qsizetype(std::strlen(word));
                aPiece = {TClassicPiece::DayHalf, QStringView(FFormat).mid(FPos, size), QChar(), false};
                FPos += size;
                return true;
            }
        }
        const QChar u = c.toLower();
        qsizetype run = 1;
        while (FPos + run < FFormat.size() && FFormat[FPos + run].toLower() == u)
            ++run;
        // Judged on the full run, before it is cut below: mm after an hour means minutes, but mmm
        // is a month's name even there.
        const bool minutes = u == QLatin1Char('m') && FAfterHour && run <= 2;
        // A run is cut to the longest field its letter has, and the rest starts the next piece:
        // yyyyy gives yyyy and then y. Characters that are no field go out one at a time, because
        // the users of a piece take just its first character as literal text.
        switch (u.unicode()) {
        case 'd':
            run = qMin<qsizetype>(run, 6);
            break;
        case 'm':
            run = qMin<qsizetype>(run, 4);
            break;
        case 'y':
            run = run >= 3 ? qMin<qsizetype>(run, 4) : run;
            break;
        case 'h':
        case 'n':
        case 's':
        case 't':
            run = qMin<qsizetype>(run, 2);
            break;
        case 'z':
            run = run >= 3 ? 3 : 1;
            break;
        default:
            run = 1;
            break;
        }
        aPiece = {TClassicPiece::Run, QStringView(FFormat).mid(FPos, run), u, minutes};
        // An hour makes the next m mean minutes, and the next other letter ends that: in h:nn mm
        // the mm is the month again. Blanks, colons and other signs that are not letters do not
        // end it.
        if (u == QLatin1Char('h'))
            FAfterHour = true;
        else if (u != QLatin1Char(' ') && u != QLatin1Char(':') && u.isLetter())
            FAfterHour = false;
        FPos += run;
        return true;
    }

private:
    // Held by reference, so the format must outlive the scanner; a temporary string would leave it
    // dangling.
    const QString &FFormat;
    qsizetype FPos = 0;
    bool FAfterHour = false;
};

// Writes one value by one set of settings. The value is decoded once in the constructor and shared
// by the nested standard formats, which come back through Format with a greater depth. The
// settings are held by reference and must outlive the object.
class TDateFormatter
{
public:
    TDateFormatter(TDateTime aValue, const TFormatSettings &aSettings)
        : FValue(aValue), FSettings(aSettings)
    {
        DecodeDateTime(aValue, FDate, FTime);
    }

    QString Format(const QString &aFormat, int aDepth = 0)
    {
        QString out;
        Append(out, aFormat, aDepth);
        return out;
    }

private:
    // Scans the whole format beforehand, since the day half usually stands after the hour it
    // changes. Quoted text is skipped, so a quoted word such as "ampm" does not switch the clock.
    static bool HasAmPm(const QString &aFormat)
    {
        bool quoted = false;
        QChar quote;
        for (qsizetype i = 0; i < aFormat.size(); ++i) {
            const QChar c = aFormat[i];
            if (quoted) {
                if (c == quote)
                    quoted = false;
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quoted = true;
                quote = c;
            } else if (StartsWithCI(aFormat, i, "am/pm") || StartsWithCI(aFormat, i, "a/p")
                       || StartsWithCI(aFormat, i, "ampm")) {
                return true;
            }
        }
        return false;
    }

    void Append(QString &aOut, const QString &aFormat, int aDepth)
    {
        // Nested standard formats (ddddd, t, c) cannot expand forever.
        if (aDepth > 2)
            return;
        // Decided for each format on its own: a nested time form with a day half is written by the
        // twelve-hour clock even when the format that calls it has none.
        const bool twelveHour = HasAmPm(aFormat);
        TClassicScanner scanner(aFormat);
        TClassicPiece piece;
        while (scanner.Next(piece)) {
            if (piece.Kind == TClassicPiece::Quoted) {
                aOut += piece.Text;
                continue;
            }
            const bool am = FTime.Hour < 12;
            if (piece.Kind == TClassicPiece::DayHalf) {
                // The length tells the spelling: five characters are am/pm and three are a/p, both
                // written in fixed lower-case letters. The remaining one, ampm, uses the words of
                // the settings.
                if (piece.Text.size() == 5)
                    aOut += am ? QStringLiteral("am") : QStringLiteral("pm");
                else if (piece.Text.size() == 3)
                    aOut += am ? QStringLiteral("a") : QStringLiteral("p");
                else
                    aOut += am ? FSettings.TimeAMString : FSettings.TimePMString;
                continue;
            }
            const qsizetype run = piece.Text.size();
            switch (piece.Lower.unicode()) {
            case 'd':
                // Six and five letters expand the long and the short date, four and three give the
                // day's name in the settings' language, and two and one give the number: the 5th
                // is 05 or 5.
                if (run == 6)
                    aOut += Format(FSettings.LongDateFormat, aDepth + 1);
                else if (run == 5)
                    aOut += Format(FSettings.ShortDateFormat, aDepth + 1);
                else if (run == 4)
                    aOut += FSettings.Locale.dayName(DayOfTheWeek(FValue), QLocale::LongFormat);
                else if (run == 3)
                    aOut += FSettings.Locale.dayName(DayOfTheWeek(FValue), QLocale::ShortFormat);
                else
                    aOut += run == 2 ? Pad(FDate.Day, 2) : QString::number(FDate.Day);
                break;
            case 'm':
                if (piece.Minutes)
                    aOut += run == 2 ? Pad(FTime.Minute, 2) : QString::number(FTime.Minute);
                else if (run == 4)
                    aOut += FSettings.Locale.monthName(FDate.Month, QLocale::LongFormat);
                else if (run == 3)
                    aOut += FSettings.Locale.monthName(FDate.Month, QLocale::ShortFormat);
                else
                    aOut += run == 2 ? Pad(FDate.Month, 2) : QString::number(FDate.Month);
                break;
            case 'y':
                // Three letters already give the full year, as four do; one or two give its last
                // two digits, so 2024 becomes 24.
                aOut += run >= 3 ? Pad(FDate.Year, 4) : Pad(FDate.Year % 100, 2);
                break;
            case 'h': {
                int hour = FTime.Hour;
                if (twelveHour) {
                    // Hours of the twelve-hour clock run from 1 to 12: 0 becomes 12, 12 stays 12
                    // and 13 becomes 1.
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                aOut += run == 2 ? Pad(hour, 2) : QString::number(hour);
                break;
            }
            case 'n':
                aOut += run == 2 ? Pad(FTime.Minute, 2) : QString::number(FTime.Minute);
                break;
            case 's':
                aOut += run == 2 ? Pad(FTime.Second, 2) : QString::number(FTime.Second);
                break;
            case 'z':
                aOut += run == 3 ? Pad(FTime.MSec, 3) : QString::number(FTime.MSec);
                break;
            case 't':
                aOut += Format(run == 2 ? FSettings.LongTimeFormat : FSettings.ShortTimeFormat, aDepth + 1);
                break;
            case 'c':
                aOut += Format(FSettings.ShortDateFormat, aDepth + 1);
                // The time is left out at exact midnight, so a value without a time shows as a
                // plain date.
                if (FTime.Hour || FTime.Minute || FTime.Second || FTime.MSec)
                    aOut += QLatin1Char(' ') + Format(FSettings.LongTimeFormat, aDepth + 1);
                break;
            default:
                aOut += ClassicLiteral(piece.Text.front(), FSettings);
                break;
            }
        }
    }

    TDateTime FValue;
    const TFormatSettings &FSettings;
    TDateParts FDate;
    TTimeParts FTime;
};

// ---- Duration words ------------------------------------------------------------------

enum TUnit { uSecond, uMinute, uHour, uDay, uWeek, uMonth, uYear, uUnitCount };

using TUnitWords = std::array<QString, uUnitCount>;

const TUnitWords &EnglishUnitWords()
{
    static const TUnitWords kWords = {
        QStringLiteral("second"), QStringLiteral("minute"), QStringLiteral("hour"),
        QStringLiteral("day"),    QStringLiteral("week"),   QStringLiteral("month"),
        QStringLiteral("year")};
    return kWords;
}

const TUnitWords &RussianUnitWords()
{
    static const TUnitWords kWords = {
        QStringLiteral("секунда"), QStringLiteral("минута"), QStringLiteral("час"),
        QStringLiteral("день"),    QStringLiteral("неделя"), QStringLiteral("месяц"),
        QStringLiteral("год")};
    return kWords;
}

// The user's language's unit words; this build ships the English ones.
const TUnitWords &LocalizedUnitWords()
{
    return EnglishUnitWords();
}

// The shortest prefixes that tell the words apart (English: s, mi, h, d, w, mo, y).
TUnitWords UnitPrefixes(const TUnitWords &aWords)
{
    TUnitWords words;
    TUnitWords prefixes;
    for (int i = 0; i < uUnitCount; ++i) {
        words[i] = aWords[i].toLower();
        prefixes[i] = words[i].left(1);
    }
    for (int i = 0; i < uUnitCount; ++i) {
        for (int j = i + 1; j < uUnitCount; ++j) {
            // Both prefixes grow together until they differ: m and m of minute and month become mi
            // and mo. The size test ends the loop for two equal words, whose prefixes could never
            // differ.
            while (prefixes[i] == prefixes[j]
                   && (prefixes[i].size() < words[i].size() || prefixes[j].size() < words[j].size())) {
                prefixes[i] = words[i].left(prefixes[i].size() + 1);
                prefixes[j] = words[j].left(prefixes[j].size() + 1);
            }
        }
    }
    return prefixes;
}

// A number in the user's format (digits and one decimal separator); 0 when it is not one.
double UserTextToNumber(const QString &aText, QChar aDecimalSeparator)
{
    QString t = aText;
    // When the separator is not a point, a point makes the text no number. With a comma, 1,5 reads
    // as 1.5 but 1.5 reads as 0.
    if (aDecimalSeparator != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return 0;
        t.replace(aDecimalSeparator, QLatin1Char('.'));
    }
    double v = 0;
    return TryInvariantTextToFloat(t, v) ? v : 0;
}

QString PartText(qint64 aCount, const char *aSingular, const char *aPlural)
{
    return QString::fromLatin1(aCount == 1 ? aSingular : aPlural)
        .replace(QLatin1String("%d"), QString::number(aCount));
}

} // namespace

const TFormatSettings &InvariantFormatSettings()
{
    static const TFormatSettings kSettings = MakeInvariantFormatSettings();
    return kSettings;
}

// ---- Dates and times in files ----------------------------------------------------------

QString DateTimeToISOText(bool aEmptyForZero, TDateTime aValue)
{
    // Zero stands for no date when the caller says so, and ISOTextToDateTime turns the empty text
    // back into 0.
    if (aEmptyForZero && aValue == 0)
        return QString();
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    // The buffer below has room for a four-digit year and two-digit fields. Values outside that
    // take the slower path, which can grow, instead of losing digits.
    const auto twoDigits = [](int aValue) { return aValue >= 0 && aValue <= 99; };
    if (d.Year < 0 || d.Year > 9999 || !twoDigits(d.Month) || !twoDigits(d.Day) || !twoDigits(t.Hour)
        || !twoDigits(t.Minute) || !twoDigits(t.Second))
        return QStringLiteral("%1-%2-%3T%4:%5:%6")
            .arg(Pad(d.Year, 4), Pad(d.Month, 2), Pad(d.Day, 2), Pad(t.Hour, 2), Pad(t.Minute, 2), Pad(t.Second, 2));
    // Written into a fixed buffer: a conversion writes several dates for every task.
    char16_t text[19];
    const auto put = [&text](int aAt, int aValue, int aCount) {
        // Fills from the last digit to the first: 2024 with four places writes 4, 2, 0, 2 from
        // right to left, and a short value gets leading zeros.
        for (int i = aCount - 1; i >= 0; --i) {
            text[aAt + i] = static_cast<char16_t>(u'0' + aValue % 10);
            aValue /= 10;
        }
    };
    put(0, d.Year, 4);
    text[4] = text[7] = u'-';
    put(5, d.Month, 2);
    put(8, d.Day, 2);
    text[10] = u'T';
    put(11, t.Hour, 2);
    text[13] = text[16] = u':';
    put(14, t.Minute, 2);
    put(17, t.Second, 2);
    // The buffer has no terminator, so the length must be passed.
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

TDateTime ISOTextToDateTime(const QString &aText)
{
    // Blank text means no date and gives 0, while other malformed text raises. The error quotes
    // the text as it came, before trimming.
    const QString t = Trim(aText);
    if (t.isEmpty())
        return 0;
    return ReadInvariantDateTime(t, aText, TTrailing::IgnoreAfterTime, true);
}

QString DateTimeToCompactText(bool aWithTime, TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    QString s = Pad(d.Year, 4) + Pad(d.Month, 2) + Pad(d.Day, 2);
    if (aWithTime)
        s += QLatin1Char('T') + Pad(t.Hour, 2) + Pad(t.Minute, 2) + Pad(t.Second, 2)
            + QLatin1Char('Z');
    return s;
}

TDateTime CompactTextToDateTime(const QString &aText)
{
    if (aText.size() < 8)
        throw EConvertError(QStringLiteral("Error: date string is too short."));
    // Picks the parts by position: 20240305T102030Z becomes 2024-03-05 10:20:30. The ninth
    // character and those after the fifteenth are not looked at. A text of 8 to 14 characters has
    // no full time and means midnight.
    QString text = aText.mid(0, 4) + QLatin1Char('-') + aText.mid(4, 2) + QLatin1Char('-')
        + aText.mid(6, 2) + QLatin1Char(' ');
    if (aText.size() < 15)
        text += QStringLiteral("00:00:00");
    else
        text += aText.mid(9, 2) + QLatin1Char(':') + aText.mid(11, 2) + QLatin1Char(':')
            + aText.mid(13, 2);
    return ReadInvariantDateTime(text, aText, TTrailing::Refuse);
}

TDateTime InvariantTextToDateTime(const QString &aText)
{
    // Stricter than ISOTextToDateTime: empty text raises, a T is no blank, and nothing may follow
    // the time.
    return ReadInvariantDateTime(Trim(aText), aText, TTrailing::Refuse);
}

QString TimeToInvariantText(TDateTime aValue)
{
    const TTimeParts t = DecodeTime(aValue);
    return Pad(t.Hour, 2) + QLatin1Char(':') + Pad(t.Minute, 2) + QLatin1Char(':')
        + Pad(t.Second, 2);
}

// ---- Numbers in files ------------------------------------------------------------------

double RoundToDecimals(int aDigits, double aValue)
{
    if (!std::isfinite(aValue))
        return aValue;
    // A negative count works like its positive counterpart, and 20 is the last index of the table.
    // Bounding before the sign is changed keeps the smallest int from overflowing.
    const int digits = qMin(aDigits < 0 ? -qMax(aDigits, -20) : aDigits, 20);
    // Powers of ten up to 10^27 are exact in a long double: a table spares a powl per value.
    static const auto powers = [] {
        std::array<long double, 21> p{};
        p[0] = 1.0L;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10.0L;
        return p;
    }();
    const long double scale = powers[static_cast<size_t>(digits)];
    // With 2 digits, 0.125 scales to exactly 12.5, goes to the even 12 and comes back as 0.12,
    // while 0.375 goes through 37.5 to 38 and gives 0.38.
    const long double scaled = static_cast<long double>(aValue) * scale;
    // Beyond 2^64 every long double is whole already.
    if (std::fabs(scaled) >= 18446744073709551616.0L)
        return aValue;
    // nearbyint rounds ties to even in the default rounding mode.
    return static_cast<double>(std::nearbyint(scaled) / scale);
}

// Writes at most 15 significant digits with a point, without trailing zeros and without regard to
// any locale. Exponents from -5 to 14 give plain notation; others give forms such as 1E15 or
// 1.5E-7, with no plus sign and no padding of the exponent.
QString FloatToGeneralText(double aValue)
{
    if (std::isnan(aValue))
        return QStringLiteral("NAN");
    if (std::isinf(aValue))
        return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to zero as well, so it is written without a sign.
    if (aValue == 0)
        return QStringLiteral("0");
    // The text of printf's "%.14e": [-]d.dddddddddddddde[+-]xx
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, aValue, std::chars_format::scientific, 14).ptr = 0;
    const bool negative = buf[0] == '-';
    const char *mantissa = negative ? buf + 1 : buf;
    const char *ePos = std::strchr(mantissa, 'e');
    char digits[32];
    int count = 0;
    for (const char *c = mantissa; c < ePos; ++c) {
        if (*c != '.')
            digits[count++] = *c;
    }
    const int exponent = std::atoi(ePos + 1);
    // At least one digit stays, so that 1000 keeps its 1. The zeros cut here come back below where
    // the exponent calls for them.
    while (count > 1 && digits[count - 1] == '0')
        --count;
    std::string out = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, static_cast<size_t>(count - 1));
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        // For 0.05 the exponent is -2 and the digits are 5, so one zero goes between the point and
        // the 5.
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<size_t>(count));
    } else if (count <= exponent + 1) {
        // A whole number: 1200 has the digits 12 and exponent 3, so two zeros are put back.
        out.append(digits, static_cast<size_t>(count));
        out.append(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
        // The point falls inside the digits: 1234.5 has the digits 12345 and exponent 3, so four
        // digits stand before the point and one after it.
        out.append(digits, static_cast<size_t>(exponent + 1));
        out += '.';
        out.append(digits + exponent + 1, static_cast<size_t>(count - exponent - 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// Rounds to decimals first and to 15 significant digits after that: two thirds with 9 digits gives
// 0.666666667. Infinities and NaN fail the test for whole numbers and reach FloatToGeneralText,
// which writes them as words.
QString FloatToInvariantTextDigits(int aDigits, double aValue)
{
    // Whole numbers below 10^15, most of the numbers written, stay whole under any rounding to
    // decimals and have at most 15 digits, so the general form is their plain digits.
    if (std::fabs(aValue) < 1e15 && aValue == std::trunc(aValue))
        return QString::number(static_cast<qint64>(aValue));
    return FloatToGeneralText(RoundToDecimals(aDigits, aValue));
}

QString FloatToInvariantText(double aValue)
{
    return FloatToInvariantTextDigits(15, aValue);
}

QString FloatToInvariantText9(double aValue)
{
    return FloatToInvariantTextDigits(9, aValue);
}

// Checks the whole syntax itself: an optional sign, digits with at most one point, and an optional
// exponent. Both .5 and 5. pass; blanks, commas, grouping and words such as INF do not. aValue is
// written only on success, so callers may keep a default in it.
bool TryInvariantTextToFloat(const QString &aText, double &aValue)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    auto isDigit = [&](qsizetype k) {
        return k < n && aText[k] >= QLatin1Char('0') && aText[k] <= QLatin1Char('9');
    };
    const bool negative = i < n && aText[i] == QLatin1Char('-');
    if (i < n && (aText[i] == QLatin1Char('+') || aText[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissaDigits = 0;
    qsizetype fractionDigits = 0;
    qint64 mantissa = 0;
    const auto takeDigit = [&] {
        // Eighteen digits always fit in 64 bits. Further digits are counted but not added, and the
        // count sends such a text to the library conversion below, so the incomplete mantissa is
        // never used.
        if (mantissaDigits < 18)
            mantissa = mantissa * 10 + (aText[i].unicode() - u'0');
        ++i;
        ++mantissaDigits;
    };
    while (isDigit(i))
        takeDigit();
    if (i < n && aText[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            takeDigit();
            ++fractionDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    bool exponent = false;
    if (i < n && (aText[i] == QLatin1Char('e') || aText[i] == QLatin1Char('E'))) {
        exponent = true;
        ++i;
        if (i < n && (aText[i] == QLatin1Char('+') || aText[i] == QLatin1Char('-')))
            ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    if (i != n)
        return false;
    // Up to 15 digits and no exponent: the digits' integer and the power of ten are exact
    // doubles, so one division rounds as the full conversion does.
    static constexpr double KPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!exponent && mantissaDigits <= 15 && mantissa != 0) {
        // For -12.50 this divides 1250 by 100 and then sets the sign. The fraction digits are part
        // of the at most 15 digits counted, so the index stays within the table.
        const double v = static_cast<double>(mantissa) / KPowersOfTen[fractionDigits];
        aValue = negative ? -v : v;
        return true;
    }
    bool ok = false;
    // Long texts, exponents and zero take the library's conversion in the C locale, whatever the
    // user's settings are. A value too large for a double, such as 1e999, is refused and not
    // passed on as infinity.
    const double v = QLocale::c().toDouble(aText, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    aValue = v;
    return true;
}

bool TryTextToFloatWithSeparator(const QString &aText, QChar aDecimalSeparator, double &aValue)
{
    QString s = Trim(aText);
    // With a comma as separator, a point is refused: 1.234,5 could be grouped thousands, and a
    // guess might change the value a thousandfold.
    for (QChar &c : s) {
        if (c == aDecimalSeparator)
            c = QLatin1Char('.');
        else if (c == QLatin1Char('.'))
            return false;
    }
    return TryInvariantTextToFloat(s, aValue);
}

double InvariantTextToFloatDef(const QString &aText, double aDefault)
{
    // More lenient than the strict reader: inner blanks go and a comma counts as a point, so 1
    // 234,5 reads as 1234.5. A text with both signs, such as 1,234.5, ends up with two points and
    // gives the default.
    QString t = Trim(aText);
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    return TryInvariantTextToFloat(t, v) ? v : aDefault;
}

double InvariantTextToFloat(const QString &aText)
{
    QString t = Trim(aText);
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    if (!TryInvariantTextToFloat(t, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(aText));
    return v;
}

bool TryDecimalTextToInt(QStringView aText, int &aValue)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    bool negative = false;
    if (i < n && (aText[i] == QLatin1Char('+') || aText[i] == QLatin1Char('-'))) {
        negative = aText[i] == QLatin1Char('-');
        ++i;
    }
    if (i == n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        if (aText[i] < QLatin1Char('0') || aText[i] > QLatin1Char('9'))
            return false;
        v = v * 10 + (aText[i].unicode() - '0');
        // Tested after each digit, so the sum stays far from the 64-bit limit however long the
        // text is. The one extra unit lets -2147483648 through; the range test after the sign is
        // applied refuses the positive 2147483648.
        if (v > static_cast<qint64>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    aValue = static_cast<int>(v);
    return true;
}

// ---- Typed XML attributes --------------------------------------------------------------

QString GetXMLAttrStr(const TXMLNode &aNode, const QString &aName)
{
    // A null node, a missing attribute and an error during the lookup all read as empty text. The
    // typed readers below therefore return their default in each of these cases and never raise on
    // account of the lookup.
    try {
        if (aNode.IsNull())
            return QString();
        const std::optional<QString> v = aNode.Attribute(Trim(aName));
        return v ? Trim(*v) : QString();
    } catch (const std::exception &) {
        return QString();
    }
}

int GetXMLAttrIntDef(const TXMLNode &aNode, const QString &aName, int aDefault)
{
    int v = 0;
    return TryDecimalTextToInt(GetXMLAttrStr(aNode, aName), v) ? v : aDefault;
}

double GetXMLAttrFloatDef(const TXMLNode &aNode, const QString &aName, double aDefault)
{
    double v = 0;
    // Uses the strict reader: an attribute of 1,5 gives the default here, although
    // InvariantTextToFloatDef would read it as 1.5.
    return TryInvariantTextToFloat(GetXMLAttrStr(aNode, aName), v) ? v : aDefault;
}

bool GetXMLAttrBoolDef(const TXMLNode &aNode, const QString &aName, bool aDefault)
{
    const QString s = GetXMLAttrStr(aNode, aName);
    // Numbers are tried first, and any value but zero is true, so 1, -1 and 0.5 all count as true.
    // Then come the words true and false; anything else, including empty text, gives the default.
    double v = 0;
    if (TryInvariantTextToFloat(s, v))
        return v != 0;
    if (SameText(s, QStringLiteral("true")))
        return true;
    if (SameText(s, QStringLiteral("false")))
        return false;
    return aDefault;
}

// ---- Date operations -------------------------------------------------------------------

double TimePartOf(TDateTime aValue)
{
    // Keeps the sign of the value: -1.25 gives -0.25, so callers that want a length of time must
    // take the absolute value.
    return aValue - std::trunc(aValue);
}

bool HasTimePart(TDateTime aValue)
{
    // Before day 0 the time part is negative: the day counts back, its time forward.
    return std::fabs(TimePartOf(aValue)) > 1e-13;
}

TDateTime TruncateDateTime(bool aDropSeconds, bool aDropMilliseconds, TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    // Dropping the seconds drops the milliseconds too, as they would otherwise stay as a
    // remainder. Fields are cleared and not rounded: 10:20:59 becomes 10:20:00. Working on decoded
    // fields also spares special care for days before zero.
    if (aDropSeconds || aDropMilliseconds)
        t.MSec = 0;
    if (aDropSeconds)
        t.Second = 0;
    return EncodeDateTime(d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, t.MSec);
}

bool SameDateTimeWithinSecond(TDateTime a, TDateTime b)
{
    return std::fabs(b - a) < OneSecond;
}

QString FormatDateTime(const QString &aFormat, TDateTime aValue, const TFormatSettings &aSettings)
{
    TDateFormatter f(aValue, aSettings);
    // An empty format means c, the short date with the long time when there is one.
    return f.Format(aFormat.isEmpty() ? QStringLiteral("c") : aFormat);
}

QString FormatDateTimeAuto(const QString &aDateFormat, const QString &aDateTimeFormat,
                           TDateTime aValue)
{
    // Zero means no date and shows as nothing. Otherwise the value's own time part picks the form,
    // so a date at midnight is shown without a time.
    if (aValue == 0)
        return QString();
    return FormatDateTime(HasTimePart(aValue) ? aDateTimeFormat : aDateFormat, aValue,
                          TEnvironment::Get().FormatSettings());
}

void CountDateInRecentPeriods(TDateTime aDate, int &aToday, int &aYesterday, int &aThisWeek,
                              int &aLastWeek, int &aThisMonth, int &aLastMonth, int &aThisYear,
                              int &aLastYear)
{
    // Adds one to every period the date falls in and resets nothing, so the caller clears the
    // counters and calls this once for each date. Today's date raises today, this week, this month
    // and this year together. Values that are not finite or lie out of range are left out before
    // any decoding.
    if (!std::isfinite(aDate) || aDate < MinDateTime || aDate > MaxDateTime)
        return;
    const TDateTime today = Date();
    // Whole days are compared, so a time later today still counts while tomorrow does not.
    const TDateTime day = std::trunc(aDate);
    if (day > today)
        return;
    const TDateParts t = DecodeDate(today);
    const TDateParts d = DecodeDate(day);
    const bool sameYear = t.Year == d.Year;
    if (day == today)
        ++aToday;
    if (day == today - 1)
        ++aYesterday;
    // Week numbers repeat from year to year, so the year has to match as well. December of the
    // year before is let through while today is in January, because a week can straddle New Year.
    const bool weekYearOk = sameYear || (d.Year == t.Year - 1 && d.Month == 12 && t.Month == 1);
    if (weekYearOk && WeekOfTheYear(day) == WeekOfTheYear(today))
        ++aThisWeek;
    // Last week is the week that holds the day seven days ago, with the same rule at New Year.
    const TDateTime weekAgo = today - 7;
    const TDateParts w = DecodeDate(weekAgo);
    if ((w.Year == d.Year || (d.Year == w.Year - 1 && d.Month == 12 && w.Month == 1))
        && WeekOfTheYear(day) == WeekOfTheYear(weekAgo))
        ++aLastWeek;
    if (sameYear && t.Month == d.Month)
        ++aThisMonth;
    // The month before is compared together with its year, so January pairs with December of the
    // year before and not with that of its own year.
    const TDateParts lm = DecodeDate(IncMonth(today, -1));
    if (lm.Year == d.Year && lm.Month == d.Month)
        ++aLastMonth;
    if (sameYear)
        ++aThisYear;
    if (d.Year == t.Year - 1)
        ++aLastYear;
}

// ---- Reading the user's date and time texts ----------------------------------------------

namespace {

// Marks that only steer the direction of the text around them: a copied text may hold them or
// not, so they never decide what it says.
bool IsDirectionMark(QChar aChar)
{
    // The Arabic letter mark, the left-to-right and right-to-left marks, and the Unicode ranges of
    // embeddings with overrides and of isolates.
    const char16_t c = aChar.unicode();
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

bool IsAsciiDigit(QChar aChar)
{
    // Digits of other scripts are not accepted, because the readers get a digit's value by
    // subtracting the code of 0.
    return aChar >= QLatin1Char('0') && aChar <= QLatin1Char('9');
}

// Literal text as the reader compares it: blanks of any width and direction marks dropped,
// case folded.
QString FoldedLiteral(QStringView aText)
{
    QString r;
    if (aText.isEmpty())
        return r;
    r.reserve(aText.size());
    // Both the form and the typed text pass through here, so 5. 3. 2024 matches d.m.yyyy, and it
    // does not matter which kind of blank stands before PM.
    for (const QChar c : aText)
        if (!c.isSpace() && !IsDirectionMark(c))
            r += c;
    return std::move(r).toCaseFolded();
}

// One form of the user's settings as the reader sees it: its numbers in order ('d', 'm', 'y',
// 'h', 'n', 's', 'z') and the folded literal text before, between and after them. A day half
// is no literal: the reader takes it wherever it stands before or after the time.
struct TReadForm
{
    QString Fields;
    // Starts with one empty entry and so stays one longer than Fields: entry i stands before field
    // i and the last one closes the form. For d/m/yyyy the fields are dmy and the literals are
    // empty, /, / and empty.
    QStringList Literals{QString()};
};

// Splits a form of the classic notation as FormatDateTime writes it. False when the form
// shows a name (of a day or a month), which this reader does not read.
bool SplitReadForm(const QString &aFormat, const TFormatSettings &aSettings, TReadForm &aForm)
{
    // Literal text is collected until a number field closes it. From h:mm AMPM come the fields hn
    // and the literals empty, colon and empty, as the day half is skipped and the blank folds
    // away. On false the form may be half filled, and the caller has to discard it.
    QString literal;
    TClassicScanner scanner(aFormat);
    TClassicPiece piece;
    while (scanner.Next(piece)) {
        if (piece.Kind == TClassicPiece::Quoted) {
            literal += piece.Text;
            continue;
        }
        if (piece.Kind == TClassicPiece::DayHalf)
            continue;
        QChar field;
        switch (piece.Lower.unicode()) {
        case 'd':
        case 'm':
            if (piece.Text.size() > 2)
                return false;
            // Minutes written as m are stored as n, so the fields tell them from a month without
            // looking at their neighbours.
            field = piece.Minutes ? QLatin1Char('n') : piece.Lower;
            break;
        case 'y':
        case 'h':
        case 'n':
        case 's':
        case 'z':
            field = piece.Lower;
            break;
        case 't':
        // The nested standard forms are not expanded here, so a form that uses them counts as
        // unreadable.
        case 'c':
            return false;
        default:
            literal += ClassicLiteral(piece.Text.front(), aSettings);
            continue;
        }
        aForm.Literals.back() = FoldedLiteral(literal);
        literal.clear();
        aForm.Fields += field;
        aForm.Literals.append(QString());
    }
    aForm.Literals.back() = FoldedLiteral(literal);
    return true;
}

struct TReadForms
{
    TReadForm Date;              // day, month and year in some order
    std::vector<TReadForm> Times; // "hn", "hns" or "h"
    std::vector<QString> TimeStartsAfterDate; // per time form: the date's closing text and its opening
    QString Am, Pm;              // folded
    QString Decimal;
    // Far beyond the longest text the forms show: a longer one is refused before it is read.
    qsizetype MaxTextLength = 0;
};

TReadForms MakeReadForms(const TFormatSettings &aSettings)
{
    TReadForms r;
    // Equal length together with each wanted letter present means that every field occurs exactly
    // once, in whatever order.
    const auto hasAll = [](const TReadForm &aForm, QLatin1String aFields) {
        return aForm.Fields.size() == aFields.size()
               && std::all_of(aFields.begin(), aFields.end(), [&](char f) { return aForm.Fields.contains(QLatin1Char(f)); });
    };
    if (!SplitReadForm(aSettings.ShortDateFormat, aSettings, r.Date) || !hasAll(r.Date, QLatin1String("dmy"))) {
        // A date form with names, or without exactly one day, month and year, gives way to month,
        // day and year with the user's own separator. The reset clears what the failed split left
        // behind.
        r.Date = TReadForm();
        SplitReadForm(QStringLiteral("m/d/yyyy"), aSettings, r.Date);
    }
    // The forms of the settings come first, so their literals win; the plain forms below fill in
    // the field sets that are still absent.
    for (const QString &format : {aSettings.ShortTimeFormat, aSettings.LongTimeFormat}) {
        TReadForm t;
        if (SplitReadForm(format, aSettings, t) && (t.Fields == QLatin1String("hn") || t.Fields == QLatin1String("hns")))
            r.Times.push_back(t);
    }
    // A locale without time forms of its own still reads "h:mm" and "h:mm:ss"; an hour alone
    // reads as that hour.
    for (const QString &format : {QStringLiteral("h:nn"), QStringLiteral("h:nn:ss"), QStringLiteral("h")}) {
        TReadForm t;
        SplitReadForm(format, aSettings, t);
        if (std::none_of(r.Times.begin(), r.Times.end(), [&](const TReadForm &k) { return k.Fields == t.Fields; }))
            r.Times.push_back(t);
    }
    // Runs parallel to Times, one entry for each form at the same index, so Times must not change
    // after this.
    for (const TReadForm &t : r.Times)
        r.TimeStartsAfterDate.push_back(r.Date.Literals.back() + t.Literals.front());
    r.Am = FoldedLiteral(aSettings.TimeAMString);
    r.Pm = FoldedLiteral(aSettings.TimePMString);
    r.Decimal = aSettings.DecimalSeparator;
    // A field of the notation shows at most twice its letters ("d" as "31"), a literal no more
    // than its text; the day half and milliseconds come on top.
    const qsizetype shown = 2 * (std::max<qsizetype>(aSettings.ShortDateFormat.size(), 10)
                                 + std::max({aSettings.ShortTimeFormat.size(), aSettings.LongTimeFormat.size(), qsizetype(8)}))
                            + std::max(aSettings.TimeAMString.size(), aSettings.TimePMString.size()) + 8;
    // The default settings give 2 * (10 + 12) + 2 + 8 = 54 characters shown, and so a limit of
    // 280.
    r.MaxTextLength = 4 * shown + 64;
    return r;
}

// The forms of the settings last asked for, kept until other settings are asked for.
const TReadForms &ReadFormsOf(const TFormatSettings &aSettings)
{
    struct TCache
    {
        bool Filled = false;
        QString ShortDate, ShortTime, LongTime, Am, Pm;
        QChar DateSeparator, TimeSeparator, Decimal;
        TReadForms Forms;
    };
    // One cache per thread needs no lock. The reference returned stays good until the same thread
    // asks with other settings.
    thread_local TCache cache;
    // Compares exactly the settings MakeReadForms uses. A setting newly used there must be added
    // here and to the copies below, or a stale form would be returned after it changes.
    if (!cache.Filled || cache.ShortDate != aSettings.ShortDateFormat || cache.ShortTime != aSettings.ShortTimeFormat
        || cache.LongTime != aSettings.LongTimeFormat || cache.Am != aSettings.TimeAMString
        || cache.Pm != aSettings.TimePMString || cache.DateSeparator != aSettings.DateSeparator
        || cache.TimeSeparator != aSettings.TimeSeparator || cache.Decimal != aSettings.DecimalSeparator) {
        cache.Forms = MakeReadForms(aSettings);
        cache.ShortDate = aSettings.ShortDateFormat;
        cache.ShortTime = aSettings.ShortTimeFormat;
        cache.LongTime = aSettings.LongTimeFormat;
        cache.Am = aSettings.TimeAMString;
        cache.Pm = aSettings.TimePMString;
        cache.DateSeparator = aSettings.DateSeparator;
        cache.TimeSeparator = aSettings.TimeSeparator;
        cache.Decimal = aSettings.DecimalSeparator;
        cache.Filled = true;
    }
    return cache.Forms;
}

// A text as numbers and the folded text before, between and after them.
struct TTextNumbers
{
    // Gaps holds one entry more than Values: entry i stands before number i and the last one after
    // them all. Digits keeps the written length, which tells the year 24 from 0024.
    QVarLengthArray<int, 8> Values;
    QVarLengthArray<int, 8> Digits;
    QVarLengthArray<QString, 9> Gaps;
};

bool SplitNumbers(const QString &aText, TTextNumbers &aOut)
{
    qsizetype gapStart = 0;
    for (qsizetype i = 0; i < aText.size();) {
        if (!IsAsciiDigit(aText[i])) {
            ++i;
            continue;
        }
        // From 3/5/2024 2:30 PM come the numbers 3, 5, 2024, 2 and 30, and the gaps empty, /, /,
        // empty, colon and pm.
        aOut.Gaps.append(FoldedLiteral(QStringView(aText).mid(gapStart, i - gapStart)));
        const qsizetype start = i;
        int value = 0;
        while (i < aText.size() && IsAsciiDigit(aText[i])) {
            // A fifth digit refuses the text, which keeps the value below 10000 and away from
            // overflow. Dates run together without separators, such as 20240305, are refused by
            // this as well.
            if (i - start == 4)
                return false;
            value = value * 10 + (aText[i++].unicode() - u'0');
        }
        aOut.Values.append(value);
        aOut.Digits.append(static_cast<int>(i - start));
        gapStart = i;
    }
    aOut.Gaps.append(FoldedLiteral(QStringView(aText).mid(gapStart)));
    return true;
}

// Counts, for the current thread, the places where a day half was tried. It has no effect on the
// result and is not reset here; DayHalfPlacesTried reads it.
thread_local qint64 DayHalfPlaces = 0;

// The texts before and after the time match the form's (the closing text may be left out),
// once a day half, if any, is taken out of one of them. 0: no day half, 1: AM, 2: PM; -1: no
// match.
int MatchTimeEnds(const QString &aBefore, const QString &aAfter, const QString &aStartAfterDate,
                  const TReadForm &aTime, const TReadForms &aForms)
{
    const auto matches = [&](const QString &aB, const QString &aA) {
        // The opening text may stand with or without the text that closes the date, and the
        // closing text may be missing altogether.
        return (aA == aTime.Literals.back() || aA.isEmpty()) && (aB == aStartAfterDate || aB == aTime.Literals.front());
    };
    if (matches(aBefore, aAfter))
        return 0;
    // Only a text as long as a form's literal and a day half can hold one: the search for the
    // day half is bounded by the forms, not by the text.
    const auto fits = [](const QString &aText, const QString &aWord, std::initializer_list<qsizetype> aLiteralSizes) {
        return std::any_of(aLiteralSizes.begin(), aLiteralSizes.end(),
                           [&](qsizetype aSize) { return aText.size() == aSize + aWord.size(); });
    };
    // Takes one occurrence of the word out and compares the rest again. Each place is tried
    // because the form's own literal may hold the same letters. With h:mm AMPM, an ending of pm
    // leaves nothing, which matches, and 2 is returned.
    for (int half = 1; half <= 2; ++half) {
        const QString &word = half == 1 ? aForms.Am : aForms.Pm;
        if (word.isEmpty())
            continue;
        if (fits(aBefore, word, {aStartAfterDate.size(), aTime.Literals.front().size()}))
            for (qsizetype at = aBefore.indexOf(word); at >= 0; at = aBefore.indexOf(word, at + 1)) {
                ++DayHalfPlaces;
                if (matches(QString(aBefore).remove(at, word.size()), aAfter))
                    return half;
            }
        if (fits(aAfter, word, {0, aTime.Literals.back().size()}))
            for (qsizetype at = aAfter.indexOf(word); at >= 0; at = aAfter.indexOf(word, at + 1)) {
                ++DayHalfPlaces;
                if (matches(aBefore, QString(aAfter).remove(at, word.size())))
                    return half;
            }
    }
    return -1;
}

[[noreturn]] void RefuseDateText(const QString &aText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(QuotedExcerpt(aText)));
}

} // namespace

qint64 DayHalfPlacesTried() { return DayHalfPlaces; }

// Reads what the user typed by the current settings: the text is split into numbers and gaps, the
// first three numbers must fit the date form, and the rest must fit one of the time forms. With
// M/d/yyyy and h:mm AMPM, 3/5/2024 2:30 PM becomes 5 March 2024, 14:30. Any failure raises
// EConvertError with an excerpt of the text.
TDateTime LocaleTextToDateTime(const QString &aText)
{
    // Never returns; the result type is there so that it can stand in return statements and in the
    // conditional expression below.
    const auto refuse = [&]() -> TDateTime { RefuseDateText(aText); };
    const TReadForms &forms = ReadFormsOf(TEnvironment::Get().FormatSettings());
    if (aText.size() > forms.MaxTextLength)
        return refuse();
    TTextNumbers text;
    if (!SplitNumbers(aText, text) || text.Values.size() < 3)
        return refuse();
    const TReadForm &d = forms.Date;
    for (int i = 0; i < 3; ++i)
        if (text.Gaps.at(i) != d.Literals.at(i))
            return refuse();
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const int v = text.Values[i];
        switch (d.Fields.at(i).unicode()) {
        case 'd':
            day = v;
            break;
        case 'm':
            month = v;
            break;
        default:
            // One or two digits mean the years 2000 to 2099, so 24 is 2024 and 99 is 2099. Three
            // or four digits are taken as written.
            year = text.Digits[i] <= 2 ? v + 2000 : v;
            break;
        }
    }
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return refuse();
    // The text closing the date may be left out.
    const QString &dateEnd = d.Literals.at(3);
    const qsizetype timeNumbers = static_cast<qsizetype>(text.Values.size()) - 3;
    if (timeNumbers == 0)
        return text.Gaps.at(3) == dateEnd || text.Gaps.at(3).isEmpty() ? date : refuse();

    // A form whose count of numbers or literals does not fit is passed over for the next one. Once
    // a form fits, a value out of range refuses the text at once, as no other form could make
    // sense of it.
    for (std::size_t f = 0; f < forms.Times.size(); ++f) {
        const TReadForm &t = forms.Times[f];
        const qsizetype fields = t.Fields.size();
        // Seconds may carry milliseconds after a point.
        const bool withMSec = timeNumbers == fields + 1 && t.Fields.endsWith(QLatin1Char('s'))
                              && (text.Gaps.at(3 + fields) == QLatin1String(".") || text.Gaps.at(3 + fields) == forms.Decimal);
        if (timeNumbers != fields && !withMSec)
            continue;
        bool inner = true;
        for (qsizetype j = 1; j < fields && inner; ++j)
            inner = text.Gaps.at(3 + j) == t.Literals.at(j);
        if (!inner)
            continue;
        const int half = MatchTimeEnds(text.Gaps.at(3), text.Gaps.back(), forms.TimeStartsAfterDate[f], t, forms);
        if (half < 0)
            continue;
        int hour = text.Values[3];
        if (half != 0) {
            // With a day half the hour must lie between 1 and 12, so 13 PM is refused. 12 AM
            // becomes 0, 12 PM stays 12 and 2 PM becomes 14.
            if (hour < 1 || hour > 12)
                return refuse();
            hour = hour % 12 + (half == 2 ? 12 : 0);
        }
        const int minute = fields >= 2 ? text.Values[4] : 0;
        const int second = fields == 3 ? text.Values[5] : 0;
        const int msec = withMSec ? text.Values[6] : 0;
        TDateTime time = 0;
        if (!TryEncodeTime(hour, minute, second, msec, time))
            return refuse();
        return date >= 0 ? date + time : date - time;
    }
    return refuse();
}

// ---- Durations ---------------------------------------------------------------------------

double TextToDuration(const QString &aText, bool aWithSeconds)
{
    // Collects digits in a buffer and assigns them to a unit as soon as the text after them shows
    // which. In 1d 4h the 1 goes to days and the 4 to hours, giving 1 + 4/24. The parts are then
    // carried upwards and added up in days.
    const QChar decimal = TEnvironment::Get().FormatSettings().DecimalSeparator;
    QString text = Trim(aText).toLower();
    text.replace(QLatin1String(".,"), QStringLiteral(" "));
    text.replace(QLatin1String(",."), QStringLiteral(" "));
    text.replace(QLatin1String(".."), QLatin1String("."));
    // A separator before a blank ends an abbreviation, as in 2 hrs. 5 min. Left in place, it would
    // start a number of its own. The loop below does the same at the end of the text.
    text.replace(QString(decimal) + QLatin1Char(' '), QStringLiteral("  "));
    while (text.endsWith(decimal))
        text.chop(1);
    if (text.isEmpty())
        return 0;

    static const TUnitWords kEnglish = UnitPrefixes(EnglishUnitWords());
    static const TUnitWords kRussian = UnitPrefixes(RussianUnitWords());
    const TUnitWords localized = UnitPrefixes(LocalizedUnitWords());
    // The user's language comes first, then English, then Russian; the first table that knows the
    // letters decides.
    const TUnitWords *tables[3] = {&localized, &kEnglish, &kRussian};
    // The order settles the second, looser pass, which compares one letter: 5m matches neither mi
    // nor mo as a prefix, and minutes come before months here, so it means 5 minutes. 5mo is
    // caught as months by the first pass.
    static const TUnit kOrder[7] = {uMinute, uHour, uDay, uMonth, uWeek, uSecond, uYear};

    std::array<QString, uUnitCount> unitTexts;
    QString buffer;
    bool separator = false;

    auto closeBuffer = [&](const QString &aLookAhead) {
        if (buffer.isEmpty())
            return;
        int unit = -1;
        for (const TUnitWords *table : tables) {
            for (TUnit u : kOrder)
                if (aLookAhead.startsWith((*table)[u])) {
                    unit = u;
                    break;
                }
            if (unit < 0)
                for (TUnit u : kOrder)
                    if (!aLookAhead.isEmpty() && aLookAhead[0] == (*table)[u][0]) {
                        unit = u;
                        break;
                    }
            if (unit >= 0)
                break;
        }
        // A number without a unit means hours below 2 and minutes from 2 on: 1.5 is an hour and a
        // half, 45 is 45 minutes, and 1 30 is 1 hour 30 minutes.
        if (unit < 0)
            unit = UserTextToNumber(buffer, decimal) < 2 ? uHour : uMinute;
        // A later number for the same unit replaces the earlier one: 2h 3h is 3 hours, not 5.
        unitTexts[unit] = buffer;
        buffer.clear();
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == decimal) {
            // A digit after a separator begins a new number, so the one before it had no unit and
            // is closed first. A letter after a blank, as in 5 min, closes the buffer with that
            // unit instead.
            if (separator)
                closeBuffer(text.mid(i, 3));
            buffer += c;
            separator = false;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.')
                   || c == QLatin1Char(';')) {
            separator = true;
        } else {
            separator = false;
            closeBuffer(text.mid(i, 3));
        }
    }
    // No unit word begins with this sign, so a last number still waiting gets the rule for numbers
    // without a unit.
    closeBuffer(QStringLiteral("$"));

    // Whole counts in doubles: a long digit string cannot overflow them, and the result is
    // capped below.
    double v[uUnitCount];
    for (int u = 0; u < uUnitCount; ++u)
        v[u] = unitTexts[u].isEmpty() ? 0 : UserTextToNumber(unitTexts[u], decimal);
    auto frac = [](double x) { return x - std::trunc(x); };
    // A year counts 365 days and a month 30. Fractions of years, months and weeks are cut to whole
    // days, so 1.5 weeks is 10 days. Fractions of days, hours and minutes move into the next
    // smaller unit: 1.5 days is 1 day 12 hours.
    double days = std::trunc(v[uYear] * 365) + std::trunc(v[uMonth] * 30)
        + std::trunc(v[uWeek] * 7) + std::trunc(v[uDay]);
    double hours = std::trunc(v[uHour]) + std::trunc(frac(v[uDay]) * 24);
    double minutes = std::trunc(v[uMinute]) + std::trunc(frac(v[uHour]) * 60);
    double seconds = std::trunc(v[uSecond]) + std::trunc(frac(v[uMinute]) * 60);
    // Carries from the smallest unit upwards, as each step can fill the next: 59 minutes 90
    // seconds become 60 minutes and 30 seconds, then 1 hour and 30 seconds.
    minutes += std::floor(seconds / 60);
    seconds = std::fmod(seconds, 60);
    hours += std::floor(minutes / 60);
    minutes = std::fmod(minutes, 60);
    days += std::floor(hours / 24);
    hours = std::fmod(hours, 24);
    // Cleared after the carry, so 90 seconds still count as one minute.
    if (!aWithSeconds)
        seconds = 0;
    const double result = days + (hours * 3600 + minutes * 60 + seconds) / SecsPerDay;
    if (!std::isfinite(result) || result > MaxTextDuration)
        return MaxTextDuration;
    return result;
}

QString DurationToText(bool aShowDays, bool aShowWeeks, bool aLargestUnitOnly, double aValue,
                       bool aShowSeconds)
{
    double value = std::fabs(aValue);
    if (value == 0 || !std::isfinite(value))
        return QString();
    // Beyond any meaningful duration; keeps the millisecond count inside 64 bits.
    value = qMin(value, 1e9);
    // Rounding to whole milliseconds first removes the tiny error of a fraction such as 1/24,
    // which could otherwise show as 59 minutes.
    const qint64 totalMs = std::llround(value * MSecsPerDay);
    qint64 wholeDays = totalMs / MSecsPerDay;
    qint64 ms = totalMs % MSecsPerDay;
    qint64 weeks = 0;
    // Weeks are split off only when days are shown too: 10 days become 1 week, 3 days.
    if (aShowDays && aShowWeeks && wholeDays >= 1) {
        weeks = wholeDays / 7;
        wholeDays -= weeks * 7;
    }
    qint64 days = wholeDays;
    qint64 hours = ms / 3600000;
    qint64 minutes = ms / 60000 % 60;
    qint64 seconds = ms / 1000 % 60;
    // Without days, the hours take them over: 1.5 days become 36 hours.
    if (!aShowDays) {
        hours += days * 24;
        days = 0;
    }
    // As just one unit will be shown, it is rounded by the next one: 1 day 12 hours becomes 2
    // days, and 2 hours 31 minutes becomes 3 hours. The day is settled before the hour is rounded,
    // so 1 day 11 hours 45 minutes stays 1 day.
    if (aLargestUnitOnly) {
        if (days != 0 && hours > 11)
            ++days;
        if (hours != 0 && minutes > 30)
            ++hours;
    }
    // Hidden seconds round the minutes from 30 on, and a full hour is carried: 59 minutes 40
    // seconds become 1 hour. Less than 30 seconds leaves no part at all, so the result is empty,
    // which TimeAgoText relies on.
    if (!aShowSeconds) {
        if (seconds > 29)
            ++minutes;
        if (minutes >= 60) {
            ++hours;
            minutes -= 60;
        }
    }
    QStringList parts;
    auto add = [&](qint64 aCount, const char *aSingular, const char *aPlural) {
        // Units with a zero count are skipped: 1 day, 5 min. With aLargestUnitOnly the first part
        // written is also the last.
        if (aCount == 0 || (aLargestUnitOnly && !parts.isEmpty()))
            return;
        parts << PartText(aCount, aSingular, aPlural);
    };
    add(weeks, "%d week", "%d weeks");
    add(days, "%d day", "%d days");
    add(hours, "%d hour", "%d hours");
    add(minutes, "%d min", "%d min");
    if (aShowSeconds)
        add(seconds, "%d sec", "%d sec");
    return parts.join(QStringLiteral(", "));
}

QString DurationToShortHoursText(double aValue)
{
    double value = std::fabs(aValue);
    if (value == 0 || !std::isfinite(value))
        return QString();
    value = qMin(value, 1e9);
    const qint64 totalMs = std::llround(value * MSecsPerDay);
    qint64 hours = totalMs / 3600000;
    qint64 minutes = totalMs / 60000 % 60;
    // From 10 hours on, minutes are rounded into the hours: 12 hours 31 minutes give 13h, while 9
    // hours 45 minutes stay 9h45m. Less than a minute gives empty text.
    if (hours > 9) {
        if (minutes > 30)
            ++hours;
        minutes = 0;
    }
    QString s;
    if (hours != 0)
        s += QString::number(hours) + QLatin1Char('h');
    if (minutes != 0)
        s += QString::number(minutes) + QLatin1Char('m');
    return s;
}

int DurationHours(double aValue)
{
    if (aValue == 0 || !std::isfinite(aValue))
        return 0;
    // Values whose hours would not fit an int are capped before the multiplication and the cast,
    // which would otherwise overflow. The bound lies near 89 million days.
    const double limit = std::numeric_limits<int>::max();
    if (aValue >= limit / 24)
        return std::numeric_limits<int>::max();
    if (aValue <= -limit / 24)
        return std::numeric_limits<int>::min();
    const qint64 totalMs = std::llround(std::fabs(aValue) * MSecsPerDay);
    qint64 hours = (aValue >= 1 ? totalMs / MSecsPerDay * 24 : 0) + totalMs % MSecsPerDay / 3600000;
    return static_cast<int>(hours);
}

double HoursToDuration(int aHours)
{
    // Division and remainder both cut towards zero, so the signs agree: 36 gives 1.5 and -36 gives
    // -1.5.
    const int days = aHours / 24;
    return days + static_cast<double>(aHours % 24) / 24;
}

QString TimeAgoText(const QString &aFormat, TDateTime aValue)
{
    const TDateTime now = Now();
    // No date, or a date in the future, gives no text.
    if (aValue == 0 || !std::isfinite(aValue) || aValue > now)
        return QString();
    const QString text = DurationToText(true, false, true, now - aValue, false);
    // Empty text here means that less than half a minute has passed. The fixed wording is used
    // whatever aFormat says.
    if (text.isEmpty())
        return QStringLiteral(" (now)");
    QString format = aFormat.isEmpty() ? QStringLiteral(" (%s ago)") : aFormat;
    // Replaces the first %s as plain text, not by printf rules, so other percent signs in the
    // format stay as they are, and a format without %s comes back unchanged.
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    if (at >= 0)
        format.replace(at, 2, text);
    return format;
}

qint32 InvariantTextToInt(const QString &aText)
{
    int v = 0;
    if (!TryDecimalTextToInt(Trim(aText), v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return v;
}

bool InvariantTextToBool(const QString &aText)
{
    const QString t = Trim(aText);
    // Any integer but zero is true. Unlike GetXMLAttrBoolDef, this takes no fractions and has no
    // default: 1.0 and empty text raise.
    int v = 0;
    if (TryDecimalTextToInt(t, v))
        return v != 0;
    if (SameText(t, QStringLiteral("True")))
        return true;
    if (SameText(t, QStringLiteral("False")))
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(aText));
}
