#include "conversion/OPMLImportExportHelper.h"

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"

#include <QStringList>
#include <array>

namespace {

const std::array<const char *, 7> KDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<const char *, 12> KMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString Pad2(int aValue)
{
    return QStringLiteral("%1").arg(aValue, 2, 10, QLatin1Char('0'));
}

[[noreturn]] void RaiseBadDate(const QString &aText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid RFC 822 date").arg(aText));
}

bool IsAsciiDigits(const QString &aText)
{
    if (aText.isEmpty())
        return false;
    for (const QChar c : aText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int MonthOfName(const QString &aName)
{
    for (size_t i = 0; i < KMonthNames.size(); ++i) {
        if (SameText(aName, QString::fromLatin1(KMonthNames[i])))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool IsDayName(const QString &aName)
{
    for (const char *name : KDayNames) {
        if (SameText(aName, QString::fromLatin1(name)))
            return true;
    }
    return false;
}

// "+hhmm"/"-hhmm", the named zones of RFC 822 and single military letters.
bool IsZone(const QString &aZone)
{
    if ((aZone.startsWith(QLatin1Char('+')) || aZone.startsWith(QLatin1Char('-'))) && aZone.size() == 5)
        return IsAsciiDigits(aZone.mid(1));
    static const QStringList names = {QStringLiteral("UT"),  QStringLiteral("UTC"), QStringLiteral("GMT"),
                                      QStringLiteral("Z"),   QStringLiteral("EST"), QStringLiteral("EDT"),
                                      QStringLiteral("CST"), QStringLiteral("CDT"), QStringLiteral("MST"),
                                      QStringLiteral("MDT"), QStringLiteral("PST"), QStringLiteral("PDT")};
    for (const QString &name : names) {
        if (SameText(aZone, name))
            return true;
    }
    return aZone.size() == 1 && aZone[0].isLetter() && aZone[0].unicode() < 128;
}

} // namespace

QString DateTimeToRFC822Text(TDateTime aValue)
{
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aValue, d, t);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
        .arg(QString::fromLatin1(KDayNames[static_cast<size_t>(DayOfWeek(aValue) - 1)]), Pad2(d.Day),
             QString::fromLatin1(KMonthNames[static_cast<size_t>(d.Month - 1)]),
             QStringLiteral("%1").arg(d.Year, 4, 10, QLatin1Char('0')), Pad2(t.Hour), Pad2(t.Minute),
             Pad2(t.Second));
}

TDateTime RFC822TextToDateTime(const QString &aText)
{
    const QString text = Trim(aText);
    if (text.isEmpty())
        return 0;
    // A comma may stand right after the day name or apart from it.
    QString spaced = text;
    spaced.replace(QLatin1Char(','), QLatin1Char(' '));
    QStringList parts = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && IsDayName(parts.first()))
        parts.removeFirst();
    if (parts.size() < 4 || parts.size() > 5)
        RaiseBadDate(aText);

    const QString &dayText = parts[0];
    const int month = MonthOfName(parts[1]);
    const QString &yearText = parts[2];
    if (!IsAsciiDigits(dayText) || dayText.size() > 2 || month == 0 || !IsAsciiDigits(yearText)
        || (yearText.size() != 2 && yearText.size() != 4))
        RaiseBadDate(aText);
    int year = yearText.toInt();
    if (yearText.size() == 2)
        year += year < 50 ? 2000 : 1900;

    const QStringList timeParts = parts[3].split(QLatin1Char(':'));
    if (timeParts.size() < 2 || timeParts.size() > 3)
        RaiseBadDate(aText);
    int hms[3] = {0, 0, 0};
    for (int i = 0; i < timeParts.size(); ++i) {
        if (!IsAsciiDigits(timeParts[i]) || timeParts[i].size() > 2)
            RaiseBadDate(aText);
        hms[i] = timeParts[i].toInt();
    }
    if (parts.size() == 5 && !IsZone(parts[4]))
        RaiseBadDate(aText);

    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(year, month, dayText.toInt(), date) || !TryEncodeTime(hms[0], hms[1], hms[2], 0, time))
        RaiseBadDate(aText);
    // Before 1899-12-30 the fraction counts the other way (see TDateTime).
    return date < 0 ? date - time : date + time;
}
