#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

ZUV_DECLARE_EXCEPTION(ETimeZoneNotFound, Exception)

// Fixed offsets of named time zones (IANA names and their old aliases), without daylight-
// saving rules: each zone has one offset, most of them the daylight one. The built-in table
// can be corrected and extended from the converter's INI file.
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
    // number in the user's format settings is skipped.
    void OverrideTimeZones(const QStringList &aTimeZones);
    // aUTCDateTime moved by the zone's offset; the name matches in any case and with blanks
    // around it. Raises ETimeZoneNotFound for a zone outside the table.
    TDateTime UTCTimeToTimeZoneTime(TDateTime aUTCDateTime, const QString &aTimeZoneStr);

    // The table's key of a zone name: trimmed and upper-cased.
    static QString TimeZoneKey(const QString &aName);
    // The offset in hours; nothing when the zone is unknown or the table is not built yet.
    std::optional<double> Offset(const QString &aTimeZoneStr) const;
    // Number of zones in the table (0 before it is built).
    int Count() const;
    // Number of rows of the built-in table.
    static int DefaultCount();

private:
    std::unique_ptr<QHash<QString, double>> FTimeZonesDict;
    // Offsets of the zones found so far, by the names as they were written: the rows of an
    // export name few zones, and finding one by its key means trimming and upper-casing.
    QHash<QString, double> FFoundZones;
    // The zone found last: rows in a row name the same one.
    std::optional<std::pair<QString, double>> FLastFound;
};

// "ZUV_Converter.ini" in the program's folder.
QString ConverterIniFileName();
// The "name=value" lines of the INI file's section "TimeZones" (keys and values trimmed,
// comment lines skipped); empty when the file or the section is missing.
QStringList ReadIniTimeZones(const QString &aIniFileName);
