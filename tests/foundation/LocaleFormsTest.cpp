#include "foundation/Environment.h"
#include "foundation/InvariantText.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

void UseLocale(const char *aName)
{
    TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale(QString::fromLatin1(aName))));
}

// Qt's own text of a time form, with the time zone that our texts leave out taken away again.
// CLDR's flexible day period, which Qt prints as the bare letter "B", is the day half in ours.
QString QtTextWithoutZone(const QLocale &aLocale, const QDateTime &aValue, QString aForm)
{
    QString text = aLocale.toString(aValue, aForm.replace(QLatin1Char('B'), QStringLiteral("aP")));
    text.remove(QStringLiteral("UTC"));
    const QString filler = QStringLiteral(" ,()[]");
    while (!text.isEmpty() && filler.contains(text.back()))
        text.chop(1);
    while (!text.isEmpty() && filler.contains(text.front()))
        text.remove(0, 1);
    return text;
}

} // namespace

// The texts a user reads: a note's date and time ("c"), and the automatic form of the dialogs.
TEST(LocaleForms, TextsFollowTheLocalesOrderAndClock)
{
    const TDateTime morning = EncodeDateTime(2024, 3, 4, 9, 0, 0, 0);
    const TDateTime evening = EncodeDateTime(2024, 3, 6, 21, 5, 0, 0);
    const TDateTime day = EncodeDate(2024, 3, 5);
    struct TCase
    {
        const char *Locale;
        const char *Day, *Morning, *Evening, *EveningShort;
    };
    for (const TCase &c : std::vector<TCase>{
             {"en_US", "3/5/2024", "3/4/2024 9:00:00 AM", "3/6/2024 9:05:00 PM", "3/6/2024 9:05 PM"},
             {"en_GB", "05/03/2024", "04/03/2024 09:00:00", "06/03/2024 21:05:00", "06/03/2024 21:05"},
             {"de_DE", "05.03.2024", "04.03.2024 09:00:00", "06.03.2024 21:05:00", "06.03.2024 21:05"},
             {"ja_JP", "2024/03/05", "2024/03/04 9時00分00秒", "2024/03/06 21時05分00秒", "2024/03/06 21:05"},
             // No regional settings: the built-in forms, the same as the tests' default.
             {"C", "3/5/2024", "3/4/2024 9:00:00 AM", "3/6/2024 9:05:00 PM", "3/6/2024 9:05 PM"},
         }) {
        UseLocale(c.Locale);
        const TFormatSettings &fs = TEnvironment::Get().FormatSettings();
        EXPECT_EQ(FormatDateTimeAuto("ddddd", "ddddd t", day).toStdString(), std::string(c.Day)) << c.Locale;
        EXPECT_EQ(FormatDateTime("c", morning, fs).toStdString(), std::string(c.Morning)) << c.Locale;
        EXPECT_EQ(FormatDateTime("c", evening, fs).toStdString(), std::string(c.Evening)) << c.Locale;
        EXPECT_EQ(FormatDateTimeAuto("ddddd", "ddddd t", evening).toStdString(), std::string(c.EveningShort)) << c.Locale;
        // Midnight is a date alone.
        EXPECT_EQ(FormatDateTime("c", day, fs).toStdString(), std::string(c.Day)) << c.Locale;
    }
    // The tests' default settings are those of the C locale, apart from the collation locale.
    TFormatSettings byDefault;
    const TFormatSettings c = FormatSettingsForLocale(QLocale::c());
    EXPECT_EQ(c.ShortDateFormat, byDefault.ShortDateFormat);
    EXPECT_EQ(c.ShortTimeFormat, byDefault.ShortTimeFormat);
    EXPECT_EQ(c.LongTimeFormat, byDefault.LongTimeFormat);
    EXPECT_EQ(c.DateSeparator, byDefault.DateSeparator);
    EXPECT_EQ(c.TimeSeparator, byDefault.TimeSeparator);
}

// Every locale Qt knows: our forms write what Qt's own forms write, but for the four-digit year
// and the time zone, which ours never show. Native digits are left out: ours are ASCII.
TEST(LocaleForms, EveryLocaleWritesAsQtDoes)
{
    const QDateTime morning(QDate(2024, 3, 4), QTime(9, 5, 7, 8), Qt::UTC);
    const QDateTime evening(QDate(2024, 11, 28), QTime(21, 35, 47, 8), Qt::UTC);
    int compared = 0;
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        if (locale.language() == QLocale::C || locale.zeroDigit() != QLatin1String("0"))
            continue;
        const TFormatSettings fs = FormatSettingsForLocale(locale);
        for (const QDateTime &at : {morning, evening}) {
            const TDateTime value = QDateTimeToDateTime(at);
            const auto wide = [](QString aForm) {
                return aForm.replace(QStringLiteral("yyyy"), QStringLiteral("yy")).replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
            };
            const auto check = [&](const char *aWhat, const QString &aOurs, const QString &aQts) {
                EXPECT_EQ(FormatDateTime(aOurs, value, fs).toStdString(), aQts.toStdString())
                    << locale.name().toStdString() << ' ' << aWhat << ' ' << aOurs.toStdString();
            };
            check("short date", fs.ShortDateFormat, locale.toString(at.date(), wide(locale.dateFormat(QLocale::ShortFormat))));
            check("long date", fs.LongDateFormat, locale.toString(at.date(), wide(locale.dateFormat(QLocale::LongFormat))));
            check("short time", fs.ShortTimeFormat, QtTextWithoutZone(locale, at, locale.timeFormat(QLocale::ShortFormat)));
            check("long time", fs.LongTimeFormat, QtTextWithoutZone(locale, at, locale.timeFormat(QLocale::LongFormat)));
        }
        ++compared;
    }
    EXPECT_GT(compared, 100);
}
