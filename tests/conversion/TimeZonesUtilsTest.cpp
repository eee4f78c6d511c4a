#include "conversion/TimeZonesUtils.h"
#include "foundation/Environment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TimeZonesUtils, BuiltInTable)
{
    TTimeZonesUtils zones;
    EXPECT_EQ(zones.Count(), 0) << "built on first use";
    zones.InitDefaultTimeZones();
    EXPECT_EQ(TTimeZonesUtils::DefaultCount(), 597);
    EXPECT_EQ(zones.Count(), 597) << "no name twice";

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
        EXPECT_EQ(*hours, row.Hours) << row.Name;
    }
}

TEST(TimeZonesUtils, ConvertsUTCByTheZoneOffset)
{
    TTimeZonesUtils zones;
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(EncodeDateTime(2024, 1, 10, 23, 0, 0, 0), QStringLiteral("Pacific/Kiritimati")),
                     EncodeDateTime(2024, 1, 11, 13, 0, 0, 0));
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(EncodeDateTime(2024, 1, 10, 12, 0, 0, 0), QStringLiteral(" america/st_johns")),
                     EncodeDateTime(2024, 1, 10, 9, 30, 0, 0));
    try {
        zones.UTCTimeToTimeZoneTime(45000, QStringLiteral(" Mars/Olympus"));
        FAIL();
    } catch (const ETimeZoneNotFound &e) {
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
    EXPECT_EQ(zones.Count(), 598);

    zones.OverrideTimeZones({QStringLiteral("Asia/Tokyo=10")});
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Kolkata")), 5.5);
    EXPECT_FALSE(zones.Offset(QStringLiteral("Mars/Olympus")).has_value());
    EXPECT_EQ(zones.Offset(QStringLiteral("Asia/Tokyo")), 10.0);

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
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Asia/Tokyo")), noon + 9.0 / 24);
    zones.OverrideTimeZones({QStringLiteral("Asia/Tokyo=10"), QStringLiteral("Mars/Olympus=-2")});
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Asia/Tokyo")), noon + 10.0 / 24);
    EXPECT_DOUBLE_EQ(zones.UTCTimeToTimeZoneTime(noon, QStringLiteral("Mars/Olympus")), noon - 2.0 / 24);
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
    zuvtest::WriteFile(ini, "[Other]\r\nAsia/Tokyo=1\r\n"
                            " [timezones] \r\n"
                            "; Asia/Kolkata=7\r\n"
                            " Asia/Kolkata = 6 \r\n"
                            "\r\n"
                            "Mars/Olympus=\"-2.5\"\r\n"
                            "no value line\r\n"
                            "[After]\r\n"
                            "Europe/London=3\n");
    EXPECT_EQ(ReadIniTimeZones(ini), QStringList({"Asia/Kolkata=6", "Mars/Olympus=-2.5"}));

    TEnvironment::Get().SetProgramFolder(dir);
    EXPECT_EQ(ConverterIniFileName(), ini);
    TEnvironment::Get().SetProgramFolder(QString());
}
