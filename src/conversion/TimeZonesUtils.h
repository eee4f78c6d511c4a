#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <utility>

ZUV_DECLARE_EXCEPTION(ETimeZoneNotFound, Exception)

// Local times of named time zones (IANA names and their old aliases). A zone the system's zone
// database knows is converted with its rules for the instant, daylight saving included. The
// built-in table of fixed offsets (most of them the daylight one) stands in for names the
// database lacks; a zone named in the converter's INI file keeps the offset written there,
// since a user put it there on purpose.
class TTimeZonesUtils
{
public:
    TTimeZonesUtils();
    ~TTimeZonesUtils();
    TTimeZonesUtils(const TTimeZonesUtils &) = delete;
    TTimeZonesUtils &operator=(const TTimeZonesUtils &) = delete;

    // Empties the table and enters the built-in zones.
    void InitDefaultTimeZones();
    // Restores the built-in table, then applies each "name=hours" line; a value that is not a
    // number in the user's format settings is skipped. A later line for a zone wins.
    void OverrideTimeZones(const QStringList &aTimeZones);
    // aUTCDateTime as the zone's local time: the overridden offset, else the zone database's
    // rules for that instant, else the built-in offset. The name matches in any case and with
    // blanks around it. Raises ETimeZoneNotFound for a zone found nowhere.
    TDateTime UTCTimeToTimeZoneTime(TDateTime aUTCDateTime, const QString &aTimeZoneStr);

    // Whether zones the system's zone database knows follow its rules (the default). Without
    // it every zone takes the table's fixed offset, as on a system that has no zone database.
    void SetUseZoneDatabase(bool aUse);

    // The table's key of a zone name: trimmed and upper-cased.
    static QString TimeZoneKey(const QString &aName);
    // The zone database's identifier of a name in any letter case; empty when it has none.
    static QByteArray IanaId(const QString &aName);
    // The fixed offset in hours of the table (built-in and overrides); nothing when the zone is
    // not in it or the table is not built yet.
    std::optional<double> Offset(const QString &aTimeZoneStr) const;
    // Number of zones in the table (0 before it is built).
    int Count() const;
    // Number of rows of the built-in table.
    static int DefaultCount();

private:
    // How one zone name converts: by the rules of Rules when it is valid, else by Hours.
    struct TZone
    {
        QTimeZone Rules;
        double Hours = 0;
    };
    TZone FindZone(const QString &aTimeZoneStr) const;
    static TDateTime ToLocal(TDateTime aUTCDateTime, const TZone &aZone);

    std::unique_ptr<QHash<QString, double>> FTimeZonesDict;
    bool FUseZoneDatabase = true;
    // Keys whose offset came from OverrideTimeZones.
    QSet<QString> FOverridden;
    // The zones found so far, by the names as they were written: the rows of an export name
    // few zones, and finding one by its key means trimming and upper-casing.
    QHash<QString, TZone> FFoundZones;
    // The zone found last: rows in a row name the same one.
    std::optional<std::pair<QString, TZone>> FLastFound;
};

// "ZUV_Converter.ini" in the program's folder.
QString ConverterIniFileName();
// "ZUV_Converter.ini" in the user's configuration folder.
QString UserConverterIniFileName();
// The converter's INI files in the order they are read: the program's, then the user's. An
// installed program's folder is not the user's to write, so the user's file has the last
// word: its lines come later and OverrideTimeZones lets a later line win per zone name.
QStringList ConverterIniFileNames();
// The "name=value" lines of the INI file's section "TimeZones" (keys and values trimmed,
// comment lines skipped); empty when the file or the section is missing.
QStringList ReadIniTimeZones(const QString &aIniFileName);
// The "TimeZones" lines of each file in turn.
QStringList ReadIniTimeZones(const QStringList &aIniFileNames);
