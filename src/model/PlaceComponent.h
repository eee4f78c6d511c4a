#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <array>
#include <vector>

// One run of open hours on one or more days, as written to XML and shown as text.
class TTimeRange
{
public:
    QString FDaysStr;     // day codes separated by blanks, ascending ("MO TU WE")
    int FDayOfWeek = -1;  // day index 0 (Sunday) .. 6 of the run the group was built from
    TDateTime FTime1 = 0; // start time of day
    TDateTime FTime2 = 0; // end time of day; the end of a day is 1.0

    // "Always open" for a whole day, else the two times in the user's short time format.
    QString SayTimeRange() const;
};

// The handheld edition's form: one bit per quarter hour (7 x 96), most significant bit of
// each byte first; a set bit means closed.
using TZUVPPCClosedHoursArray = std::array<quint8, 84>;

// Weekly opening hours of a context as a grid of five-minute cells.
class TTaskPlaceOpenCloseSchedule
{
public:
    static constexpr int DaysPerWeek = 7;
    static constexpr int CellsPerDay = 288;
    static constexpr int CellCount = DaysPerWeek * CellsPerDay;

    // Day-major: day 0 is Sunday; cell c covers the five minutes from c x 5 minutes after
    // midnight. 1 = open, 0 = closed.
    std::array<quint8, CellCount> Arr;

    // All open.
    TTaskPlaceOpenCloseSchedule();

    void Assign(const TTaskPlaceOpenCloseSchedule &aSchedule) { Arr = aSchedule.Arr; }
    bool IsEqual(const TTaskPlaceOpenCloseSchedule &aSchedule) const { return Arr == aSchedule.Arr; }

    bool IsCellOpen(int aDay, int aCell) const { return Arr[aDay * CellsPerDay + aCell] != 0; }
    void SetCellOpen(int aDay, int aCell, bool aOpen) { Arr[aDay * CellsPerDay + aCell] = aOpen ? 1 : 0; }
    void SetAll(bool aOpen);

    // With bUseTime: the cell of that weekday and time is open; without: that weekday has
    // any open cell.
    bool IsOpened(TDateTime aDateTime, bool bUseTime) const;

    static TDateTime GetCellStartTime(int ARow);
    static TDateTime GetCellEndTime(int ARow);

    // Part of the context record; the version is the record's. From version 5 the grid is
    // written in full; versions 2 to 4 hold only an "inactive" flag byte.
    void SaveToStream(QIODevice &AStream, int AStreamVersion) const;
    // A failed read leaves the grid as it was.
    void LoadFromStream(QIODevice &AStream, int AStreamVersion);

    // "Open" children (or one "AlwaysClosed") of the context element; nothing when always open.
    void SaveToXML(TXMLNode aXMLNodeParent) const;
    // bLBMode reads the lower-camel-case names of LifeBalance files. A bad "Open" element asks
    // the user whether to go on (the default answer skips it); a failed read leaves the
    // schedule as it was.
    void LoadFromXML(TXMLNode aXMLNodePlace, bool bLBMode);

    // "Open hours:" and "DAYS: range " per group, or "Always closed"; with bLineBrakes each
    // group is preceded by LF CR.
    QString ShowAsText(bool bLineBrakes) const;

    // The grouped ranges in their written order (ascending by each group's latest day).
    std::vector<TTimeRange> GetTimeRanges() const;

    TZUVPPCClosedHoursArray EncodeToZUVPPC() const;
    void DecodeFromZUVPPC(const TZUVPPCClosedHoursArray &aBytes);
};

// "SU" .. "SA" for the day indexes 0 .. 6.
QString DayOfWeekCode(int aDay);
