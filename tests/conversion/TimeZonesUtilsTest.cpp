/*
 * Checks how TTimeZonesUtils turns a UTC time into a zone's local time from three sources: user
 * overrides, the rules of a zone database and a built-in table of fixed offsets. An override wins
 * over the rules, and the table answers when the database is switched off. The table tests read
 * offsets directly, while the conversion tests go through UTCTimeToTimeZoneTime, several of them
 * by way of ExpectLocalTimes. Other tests follow override lines from ini files into
 * OverrideTimeZones. Number format, program folder and config folder come from the shared
 * TEnvironment, so tests that point it at a temporary folder set it again at the end.
 */
#include "conversion/TimeZonesUtils.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// One expected conversion: the same instant as UTC and as the zone's wall clock. A Local of 0
// stands for an expected ETimeZoneNotFound, so day 0 itself can't be used as an expected result.
struct TZoneCase
{
    const char *Zone;
    TDateTime UTC;
    TDateTime Local; // 0: the zone is not found
};

// Times are compared as text down to the second, so the tiny rounding errors of adding fractions
// of a day don't fail a case, and a failure shows readable dates.
QString Text(TDateTime aValue)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), aValue, TEnvironment::Get().FormatSettings());
}

// Runs the rows in order on one object, so whatever the object keeps from one conversion is still
// there for the next. A failed row is reported with its zone and UTC time and the rest still run.
void ExpectLocalTimes(TTimeZonesUtils &aZones, std::initializer_list<TZoneCase> aCases)
{
    for (const TZoneCase &c : aCases) {
        const QString zone = QString::fromLatin1(c.Zone);
        const QString where = QStringLiteral("'%1' at %2 UTC").arg(zone, Text(c.UTC));
        try {
            const TDateTime local = aZones.UTCTimeToTimeZoneTime(c.UTC, zone);
            // A conversion that returns although Local is 0 is compared with "not found", which no
            // formatted date equals, so the row fails.
            EXPECT_EQ(Text(local), c.Local == 0 ? QStringLiteral("not found") : Text(c.Local)) << where.toStdString();
        } catch (const ETimeZoneNotFound &) {
            // Reached only when the zone was rejected; the row passes if that was expected and
            // fails if it names a local time.
            EXPECT_EQ(c.Local, 0) << where.toStdString() << " not found";
        }
    }
}

TDateTime At(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond = 0)
{
    return EncodeDateTime(aYear, aMonth, aDay, aHour, aMinute, aSecond, 0);
}

} // namespace

TEST(TimeZonesUtils, BuiltInTable)
{
    TTimeZonesUtils zones;
    EXPECT_EQ(zones.Count(), 0) << "built on first use";
    zones.InitDefaultTimeZones();
    // The static count is the number of table rows and Count the number of distinct names stored,
    // so a name entered twice would make the second one smaller.
    EXPECT_EQ(TTimeZonesUtils::DefaultCount(), 597);
    EXPECT_EQ(zones.Count(), 597) << "no name twice";

    // Offsets are in hours, east of UTC positive. Where a zone has summer time the table mostly
    // holds that value, such as -4 for New York and 11 for Sydney. Etc names carry the opposite
    // sign: Etc/GMT+12 is -12.
    const struct
    {
        const char *Name;
        double Hours;
    } rows[] = {
        {"Europe/London", 1},       {"America/New_York", -4},   {"US/Eastern", -4},
        {"America/St_Johns", -2.5}, {"Asia/Kolkata", 5.5},      {"Asia/Kathmandu", 5.75},
        {"Australia/Eucla", 8.75},  {"Australia/Sydney", 11},   {"Australia/Lord_Howe", 11},
        {"Pacific/Auckland", 13},   {"Pacific/Chatham", 13.75}, {"Pacific/Kiritimati", 14},
        {"Africa/Casablanca", 0},   {"UTC", 0},                 {"Etc/GMT+12", -12},
        {"Etc/GMT-14", 14},         {"Pacific/Marquesas", -9.5}, {"W-SU", 3},
        {"europe/london", 1},       {"  Europe/London  ", 1},
    };
    for (const auto &row : rows) {
        const auto hours = zones.Offset(QLatin1String(row.Name));
        ASSERT_TRUE(hours.has_value()) << row.Name;
        // Exact comparison works here because whole, half and quarter hours have exact binary
        // values.
        EXPECT_EQ(*hours, row.Hours) << row.Name;
    }
}

TEST(TimeZonesUtils, ConvertsUTCByTheZoneOffset)
{
    TTimeZonesUtils zones;
    // 23:00 plus 14 hours is 13:00 on the next day, so the date has to move too.
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(EncodeDateTime(2024, 1, 10, 23, 0, 0, 0), QStringLiteral("Pacific/Kiritimati")),
                     EncodeDateTime(2024, 1, 11, 13, 0, 0, 0));
    // January in St. John's is UTC-3.5, so 12:00 becomes 08:30. The table's -2.5 would give 09:30,
    // so this also shows that the zone's rules are used.
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(EncodeDateTime(2024, 1, 10, 12, 0, 0, 0), QStringLiteral(" america/st_johns")),
                     EncodeDateTime(2024, 1, 10, 8, 30, 0, 0));
    try {
        zones.UTCTimeToTimeZoneTime(45000, QStringLiteral(" Mars/Olympus"));
        FAIL();
    } catch (const ETimeZoneNotFound &e) {
        // The message quotes the name as the caller passed it, leading blank included, although
        // lookups ignore such blanks.
        EXPECT_EQ(e.Message(), QStringLiteral("TimeZone not found:  Mars/Olympus"));
    }
}

TEST(TimeZonesUtils, OverridesChangeAndAddZonesEachTimeFromTheBuiltInTable)
{
    TTimeZonesUtils zones;
    zones.OverrideTimeZones({QStringLiteral(" asia/kolkata = 6 "), QStringLiteral("Mars/Olympus=-2.5"),
                             QStringLiteral("Europe/London=one"), QStringLiteral("Europe/Paris"),
                             QStringLiteral("Asia/Tokyo=9,5")});
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Kolkata")), 6.0);
    EXPECT_EQ(zones.Offset(QStringLiteral("MARS/OLYMPUS")), -2.5);
    EXPECT_EQ(zones.Offset(QStringLiteral("Europe/London")), 1.0) << "not a number: skipped";
    EXPECT_EQ(zones.Offset(QStringLiteral("Europe/Paris")), 2.0) << "no value: skipped";
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Tokyo")), 9.0) << "the decimal separator is the user's";
    // 597 built-in names plus Mars/Olympus. The Kolkata line replaces an existing entry despite
    // its different letter case, and the skipped lines add nothing.
    EXPECT_EQ(zones.Count(), 598);

    // Each call starts again from the built-in table, so entries of the previous call vanish
    // unless they are repeated: Kolkata returns to 5.5 and Mars/Olympus is unknown.
    zones.OverrideTimeZones({QStringLiteral("Asia/Tokyo=10")});
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Kolkata")), 5.5);
    EXPECT_FALSE(zones.Offset(QStringLiteral("Mars/Olympus")).has_value());
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Tokyo")), 10.0);

    // With a decimal comma the accepted spelling flips: "9,5" now reads as 9.5, while "6.5" is
    // skipped and Kolkata keeps 5.5.
    TFormatSettings german;
    german.DecimalSeparator = QLatin1Char(',');
    german.ThousandSeparator = QLatin1Char('.');
    TEnvironment::Get().SetFormatSettings(german);
    zones.OverrideTimeZones({QStringLiteral("Asia/Tokyo=9,5"), QStringLiteral("Asia/Kolkata=6.5")});
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Tokyo")), 9.5);
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Kolkata")), 5.5);
}

TEST(TimeZonesUtils, ConversionFollowsOverridesOfTheZoneJustUsed)
{
    TTimeZonesUtils zones;
    const TDateTime noon = EncodeDateTime(2024, 1, 10, 12, 0, 0, 0);
    // Tokyo has no summer time, so the rules and the table both give 9 hours. Converting it first
    // matters: an offset remembered from this call must not survive the override that follows.
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Asia/Tokyo")), noon + 9.0 / 24);
    zones.OverrideTimeZones({QStringLiteral("Asia/Tokyo=10"), QStringLiteral("Mars/Olympus=-2")});
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Asia/Tokyo")), noon + 10.0 / 24);
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Mars/Olympus")), noon - 2.0 / 24);
    // An empty list still resets: Mars/Olympus is gone and Tokyo is back to 9 hours.
    zones.OverrideTimeZones({});
    EXPECT_THROW(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Mars/Olympus")), ETimeZoneNotFound);
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Asia/Tokyo")), noon + 9.0 / 24);
    zones.InitDefaultTimeZones();
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral(" ASIA/TOKYO")), noon + 9.0 / 24);
}

TEST(TimeZonesUtils, ReadsTheTimeZonesSectionOfTheIniFile)
{
    const QString dir = zuvtest::NewTempDir();
    const QString ini = dir + QStringLiteral("/ZUV_Converter.ini");
    EXPECT_TRUE(ReadIniTimeZones(ini).isEmpty()) << "missing file";
    // The section name matches in any letter case and with blanks around it. Tokyo and London lie
    // in other sections, so reading has to begin at [timezones] and end at [After]. Both CRLF and
    // LF line ends occur.
    zuvtest::WriteFile(ini, "[Other]\r\nAsia/Tokyo=1\r\n"
                            " [timezones] \r\n"
                            "; Asia/Kolkata=7\r\n"
                            " Asia/Kolkata = 6 \r\n"
                            "\r\n"
                            "Mars/Olympus=\"-2.5\"\r\n"
                            "no value line\r\n"
                            "[After]\r\n"
                            "Europe/London=3\n");
    // Entries come back as name=value with the blanks around both parts and the quotes removed;
    // the comment, the blank line and the line without "=" are dropped.
    EXPECT_EQ(ReadIniTimeZones(ini), QStringList({"Asia/Kolkata=6", "Mars/Olympus=-2.5"}));

    TEnvironment::Get().SetProgramFolder(dir);
    EXPECT_EQ(ConverterIniFileName(), ini);
    TEnvironment::Get().SetProgramFolder(QString());
}

TEST(TimeZonesUtils, ZonesFollowTheirRulesForTheInstant)
{
    TTimeZonesUtils zones;
    // Pairs of the same clock time in two seasons tell rules from a fixed offset. With the table's
    // -4 New York would pass in July but give 02:53:43 instead of 01:53:43 in January. At the
    // Berlin change one second of UTC moves local time from 01:59:59 to 03:00:00, as the offset
    // goes from 1 to 2 hours.
    ExpectLocalTimes(zones, {
        {"America/New_York", At(2024, 1, 9, 6, 53, 43), At(2024, 1, 9, 1, 53, 43)},
        {"America/New_York", At(2024, 7, 9, 6, 53, 43), At(2024, 7, 9, 2, 53, 43)},
        {"Europe/Berlin", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 9, 0)},
        {"Europe/Berlin", At(2024, 7, 15, 8, 0), At(2024, 7, 15, 10, 0)},
        // The change itself: Berlin leaves winter time at 01:00 UTC on 2024-03-31.
        {"Europe/Berlin", At(2024, 3, 31, 0, 59, 59), At(2024, 3, 31, 1, 59, 59)},
        {"Europe/Berlin", At(2024, 3, 31, 1, 0), At(2024, 3, 31, 3, 0)},
        // The southern hemisphere's summer is January.
        {"Australia/Sydney", At(2024, 1, 20, 1, 0), At(2024, 1, 20, 12, 0)},
        {"Australia/Sydney", At(2024, 7, 20, 1, 0), At(2024, 7, 20, 11, 0)},
        {"Australia/Adelaide", At(2024, 1, 10, 2, 0), At(2024, 1, 10, 12, 30)},
        {"Australia/Adelaide", At(2024, 7, 10, 2, 0), At(2024, 7, 10, 11, 30)},
        {"America/St_Johns", At(2024, 1, 10, 12, 0), At(2024, 1, 10, 8, 30)},
        {"America/St_Johns", At(2024, 7, 10, 12, 0), At(2024, 7, 10, 9, 30)},
        {"Asia/Kolkata", At(2024, 1, 10, 4, 30), At(2024, 1, 10, 10, 0)},
        {"Asia/Kolkata", At(2024, 7, 10, 4, 30), At(2024, 7, 10, 10, 0)},
        // Europe/Dublin's table offset is its winter one.
        {"Europe/Dublin", At(2024, 7, 14, 23, 0), At(2024, 7, 15, 0, 0)},
        // Names in any letter case, with blanks around them, old aliases included.
        {"europe/london", At(2024, 1, 20, 12, 0), At(2024, 1, 20, 12, 0)},
        {" EUROPE/LONDON ", At(2024, 7, 20, 12, 0), At(2024, 7, 20, 13, 0)},
        {"us/eastern", At(2024, 1, 9, 12, 0), At(2024, 1, 9, 7, 0)},
        {"etc/gmt+12", At(2024, 1, 9, 12, 0), At(2024, 1, 9, 0, 0)},
        {"Mars/Olympus", At(2024, 1, 9, 12, 0), 0},
    });
    // IanaId restores the listed spelling of a name but keeps an alias as it is: US/Eastern does
    // not become America/New_York. An unknown name gives an empty result, not an exception.
    EXPECT_EQ(TTimeZonesUtils::IanaId(QStringLiteral(" us/EASTERN ")), QByteArray("US/Eastern"));
    EXPECT_EQ(TTimeZonesUtils::IanaId(QStringLiteral("america/kentucky/louisville")), QByteArray("America/Kentucky/Louisville"));
    EXPECT_TRUE(TTimeZonesUtils::IanaId(QStringLiteral("Mars/Olympus")).isEmpty());
}

TEST(TimeZonesUtils, OverridesKeepTheirFixedOffsetAndTheTableStandsInForTheZoneDatabase)
{
    TTimeZonesUtils zones;
    zones.OverrideTimeZones({QStringLiteral("europe/berlin=5"), QStringLiteral("Mars/Olympus=-2")});
    ExpectLocalTimes(zones, {
        // A user's entry wins over the rules, in every season and spelling.
        {"Europe/Berlin", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 13, 0)},
        {" EUROPE/BERLIN", At(2024, 7, 15, 8, 0), At(2024, 7, 15, 13, 0)},
        {"Mars/Olympus", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 6, 0)},
        // Zones the entries do not name keep their rules.
        {"Europe/Paris", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 9, 0)},
    });

    // Without a zone database the built-in offsets are what is left.
    zones.SetUseZoneDatabase(false);
    ExpectLocalTimes(zones, {
        {"America/New_York", At(2024, 1, 9, 6, 53, 43), At(2024, 1, 9, 2, 53, 43)},
        {"europe/paris", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 10, 0)},
        {"Europe/Berlin", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 13, 0)},
        {"Mars/Olympus", At(2024, 1, 15, 8, 0), At(2024, 1, 15, 6, 0)},
        {"Venus/Maxwell", At(2024, 1, 15, 8, 0), 0},
    });
    // Switching back takes effect on the same object, with New York at its winter offset of -5
    // again.
    zones.SetUseZoneDatabase(true);
    ExpectLocalTimes(zones, {{"America/New_York", At(2024, 1, 9, 6, 53, 43), At(2024, 1, 9, 1, 53, 43)}});
}

TEST(TimeZonesUtils, TheUsersIniFileWinsOverTheProgramsZoneByZone)
{
    const QString programDir = zuvtest::NewTempDir();
    TEnvironment::Get().SetProgramFolder(programDir);
    const QString userIni = TEnvironment::Get().ConfigFolder() + QStringLiteral("/ZUV_Converter.ini");
    // The order is part of the contract: the program's file first, the user's second, because
    // later lines replace earlier ones when they are applied.
    EXPECT_EQ(ConverterIniFileNames(), QStringList({programDir + QStringLiteral("/ZUV_Converter.ini"), userIni}));
    EXPECT_EQ(UserConverterIniFileName(), userIni);
    EXPECT_TRUE(userIni.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QLatin1Char('/')));

    const struct
    {
        const char *Program; // nullptr: no file
        const char *User;
        QStringList Lines;
    } cases[] = {
        {nullptr, nullptr, {}},
        {"[TimeZones]\nAsia/Tokyo=10\n", nullptr, {"Asia/Tokyo=10"}},
        {nullptr, "[TimeZones]\nAsia/Tokyo=11\n", {"Asia/Tokyo=11"}},
        {"[TimeZones]\nAsia/Tokyo=10\nAsia/Kolkata=6\n", "[TimeZones]\nasia/tokyo=11\nMars/Olympus=1\n",
         {"Asia/Tokyo=10", "Asia/Kolkata=6", "asia/tokyo=11", "Mars/Olympus=1"}},
    };
    for (const auto &c : cases) {
        // Both files are removed before each case, since a nullptr means the file must be absent
        // and the previous case may have left one.
        QFile::remove(programDir + QStringLiteral("/ZUV_Converter.ini"));
        QFile::remove(userIni);
        if (c.Program)
            zuvtest::WriteFile(programDir + QStringLiteral("/ZUV_Converter.ini"), c.Program);
        if (c.User) {
            // The config folder may not exist yet, and the file can't be created without it.
            QDir().mkpath(TEnvironment::Get().ConfigFolder());
            zuvtest::WriteFile(userIni, c.User);
        }
        // Reading only joins the lists. In the last case Tokyo appears twice, in both spellings,
        // and the choice between them is left to OverrideTimeZones.
        EXPECT_EQ(ReadIniTimeZones(ConverterIniFileNames()), c.Lines)
            << (c.Program ? c.Program : "-") << " | " << (c.User ? c.User : "-");
    }
    // Applied in that order, the user's line is the one that counts.
    TTimeZonesUtils zones;
    // Relies on the files left by the last case, so that row has to stay last. Tokyo is in both
    // files and gets the user's 11, Kolkata comes from the program's file alone and Mars/Olympus
    // from the user's alone.
    zones.OverrideTimeZones(ReadIniTimeZones(ConverterIniFileNames()));
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Tokyo")), 11.0);
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Kolkata")), 6.0);
    EXPECT_EQ(zones.Offset(QStringLiteral("Mars/Olympus")), 1.0);

    // The user's file lies in the config folder, not in this test's temporary one, so it would
    // otherwise be read by later code that uses the same folder.
    QFile::remove(userIni);
    TEnvironment::Get().SetProgramFolder(QString());
}
