/*
 * Holds a week of opening hours as a grid of five-minute cells and converts it to and from a
 * binary stream, XML and a packed bit form, and to display text. GetTimeRanges turns the grid into
 * grouped runs, from which both SaveToXML and ShowAsText work. LoadFromXML goes the other way,
 * from time ranges to cells in a temporary schedule that replaces the current one at the end. The
 * packed form works at quarter-hour steps, so finer detail is lost there.
 */
#include "model/PlaceComponent.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"
#include "foundation/UserPrompt.h"

namespace {

// The position is the day index of the grid, Sunday first. The codes are written to XML, and
// SaveToXML compares against them joined in this order, so neither spelling nor order can change
// alone.
const char *const KDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The match is exact and case-sensitive, so callers trim and upper-case the code first.
int DecodeDayOfWeek(const QString &aCode)
{
    for (int i = 0; i < 7; ++i)
        if (aCode == QLatin1String(KDayCodes[i]))
            return i;
    throw Exception(QStringLiteral("Can not decode day of week: ") + aCode +
                    QStringLiteral(". The following codes are supported: SU, MO, TU, WE, TH, FR, SA."));
}

// Reads "h:nn" or "h:nn:ss" (the written form carries no date); a full invariant date-time
// gives its time of day.
TDateTime ReadTimeOfDay(const QString &aText)
{
    const QString t = Trim(aText);
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() == 2 || parts.size() == 3) {
        // Seconds stay 0 when only hours and minutes are given.
        int v[3] = {0, 0, 0};
        bool ok = true;
        for (int i = 0; i < parts.size() && ok; ++i) {
            const QString &p = parts[i];
            // One or two digits per part, so "9:5" reads as 9:05. Testing the characters before
            // toInt keeps out signs and blanks.
            ok = !p.isEmpty() && p.size() <= 2;
            for (const QChar c : p)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (ok)
                v[i] = p.toInt();
        }
        TDateTime time = 0;
        if (ok && TryEncodeTime(v[0], v[1], v[2], 0, time))
            return time;
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(aText));
    }
    return TimeOf(InvariantTextToDateTime(aText));
}

// Seconds are dropped. The result runs from 0 to 1439, so dividing it by 5 gives a cell from 0 to
// 287.
int MinutesOfDay(TDateTime aTime)
{
    const TTimeParts p = DecodeTime(aTime);
    return p.Hour * 60 + p.Minute;
}

} // namespace

QString DayOfWeekCode(int aDay)
{
    // An index outside 0 to 6, such as the -1 a new TTimeRange starts with, gives an empty text.
    return (aDay >= 0 && aDay < 7) ? QLatin1String(KDayCodes[aDay]) : QString();
}

// ---- TTimeRange ----------------------------------------------------------------------------

QString TTimeRange::SayTimeRange() const
{
    // A whole day runs from 0 to 1.0, and neither has a time-of-day part. A range from midnight to
    // noon has one at its end, so it is shown with both times.
    if (!HasTimePart(FTime1) && !HasTimePart(FTime2))
        return QStringLiteral("Always open");
    const TFormatSettings &fs = TEnvironment::Get().FormatSettings();
    return QStringLiteral("%1-%2").arg(FormatDateTime(fs.ShortTimeFormat, FTime1, fs),
                                       FormatDateTime(fs.ShortTimeFormat, FTime2, fs));
}

// ---- TTaskPlaceOpenCloseSchedule -----------------------------------------------------------

TTaskPlaceOpenCloseSchedule::TTaskPlaceOpenCloseSchedule()
{
    // Arr has no initialiser of its own, so its cells would be indeterminate without this.
    SetAll(true);
}

void TTaskPlaceOpenCloseSchedule::SetAll(bool aOpen)
{
    Arr.fill(aOpen ? 1 : 0);
}

bool TTaskPlaceOpenCloseSchedule::IsOpened(TDateTime aDateTime, bool bUseTime) const
{
    // DayOfWeek counts from 1 for Sunday, while the grid counts from 0.
    const int day = DayOfWeek(aDateTime) - 1;
    if (bUseTime)
        return IsCellOpen(day, MinutesOfDay(aDateTime) / 5);
    for (int c = 0; c < CellsPerDay; ++c)
        if (IsCellOpen(day, c))
            return true;
    return false;
}

TDateTime TTaskPlaceOpenCloseSchedule::GetCellStartTime(int ARow)
{
    // Twelve cells make an hour: row 109 is hour 9 with remainder 1, so 9:05. Rows must lie in 0
    // to 287.
    return EncodeTime(ARow / 12, (ARow % 12) * 5, 0, 0);
}

TDateTime TTaskPlaceOpenCloseSchedule::GetCellEndTime(int ARow)
{
    // The last cell has no successor within the day; row 288 would ask for hour 24, so the day's
    // end is given as 1.0.
    return ARow >= CellsPerDay - 1 ? 1.0 : GetCellStartTime(ARow + 1);
}

void TTaskPlaceOpenCloseSchedule::SaveToStream(QIODevice &AStream, int AStreamVersion) const
{
    if (AStreamVersion < 2)
        return;
    // Versions 2 to 4 get a zero flag and lose the grid. From version 5 the flag is followed by
    // the cell count, 2016, and one byte per cell; LoadFromStream must read in the same order.
    const bool active = AStreamVersion >= 5;
    WriteByte(AStream, active ? 1 : 0);
    if (!active)
        return;
    WriteInt32(AStream, CellCount);
    WriteRaw(AStream, Arr.data(), CellCount);
}

void TTaskPlaceOpenCloseSchedule::LoadFromStream(QIODevice &AStream, int AStreamVersion)
{
    if (AStreamVersion < 2)
        return;
    // A zero flag leaves the grid as it is, which is all open for a newly constructed schedule.
    if (ReadByte(AStream) == 0)
        return;
    if (AStreamVersion < 5)
        throw Exception(QStringLiteral(
            "Invalid ZUV data file format. Format Version<5, however TTaskPlaceOpenCloseSchedule.Active = TRUE."));
    if (ReadInt32(AStream) != CellCount)
        throw Exception(QStringLiteral("Invalid stream: SizeOf PlaceCalendar Array inconsistent"));
    // Read into a buffer first, so that Arr is untouched if reading raises.
    const QByteArray cells = ReadBytes(AStream, CellCount);
    for (int i = 0; i < CellCount; ++i)
        Arr[i] = cells[i] != 0 ? 1 : 0;
}

std::vector<TTimeRange> TTaskPlaceOpenCloseSchedule::GetTimeRanges() const
{
    // Runs of open cells, never crossing midnight, in day and time order.
    std::vector<TTimeRange> runs;
    for (int day = 0; day < DaysPerWeek; ++day) {
        // Reset for each day, which is what ends runs at midnight.
        bool open = false;
        for (int c = 0; c < CellsPerDay; ++c) {
            if (IsCellOpen(day, c) && !open) {
                TTimeRange r;
                r.FDayOfWeek = day;
                r.FTime1 = GetCellStartTime(c);
                runs.push_back(r);
                open = true;
            } else if (!IsCellOpen(day, c) && open) {
                // The run ended with the previous cell. With cells 108 to 143 open, the closed
                // cell 144 gives the range 9:00 to 12:00.
                runs.back().FTime2 = GetCellEndTime(c - 1);
                open = false;
            }
        }
        // A run that reaches the last cell meets no closed cell to end it, so it is closed here.
        if (open)
            runs.back().FTime2 = 1.0;
    }

    // Group runs of equal times, taking the latest remaining run first, so each group lists
    // its days in ascending order and the groups come out latest day first.
    std::vector<TTimeRange> groups;
    while (!runs.empty()) {
        TTimeRange g = runs.back();
        runs.pop_back();
        g.FDaysStr = DayOfWeekCode(g.FDayOfWeek);
        // Going backwards keeps i valid after an erase, since only entries already visited move.
        // With MO and WE 9:00-17:00 and TU 10:00-14:00, WE is taken first and collects MO as "MO
        // WE"; TU follows, and the final reversal puts TU before "MO WE".
        for (qsizetype i = static_cast<qsizetype>(runs.size()) - 1; i >= 0; --i) {
            if (runs[i].FTime1 == g.FTime1 && runs[i].FTime2 == g.FTime2) {
                g.FDaysStr = DayOfWeekCode(runs[i].FDayOfWeek) + QLatin1Char(' ') + g.FDaysStr;
                runs.erase(runs.begin() + i);
            }
        }
        groups.push_back(g);
    }
    return std::vector<TTimeRange>(groups.rbegin(), groups.rend());
}

void TTaskPlaceOpenCloseSchedule::SaveToXML(TXMLNode aXMLNodeParent) const
{
    const std::vector<TTimeRange> ranges = GetTimeRanges();
    if (ranges.empty()) {
        aXMLNodeParent.AddChild(QStringLiteral("AlwaysClosed"));
        return;
    }
    // A fully open week collapses into this single group. Writing nothing for it works because
    // LoadFromXML treats an element without ranges as always open.
    if (ranges.size() == 1 && ranges[0].FDaysStr == QLatin1String("SU MO TU WE TH FR SA") &&
        ranges[0].FTime1 == 0 && ranges[0].FTime2 == 1.0)
        return;
    for (const TTimeRange &r : ranges) {
        TXMLNode node = aXMLNodeParent.AddChild(QStringLiteral("Open"));
        node.SetAttribute(QStringLiteral("Days"), r.FDaysStr);
        node.SetAttribute(QStringLiteral("StartTime"), TimeToInvariantText(r.FTime1));
        node.SetAttribute(QStringLiteral("EndTime"), TimeToInvariantText(r.FTime2));
    }
}

void TTaskPlaceOpenCloseSchedule::LoadFromXML(TXMLNode aXMLNodePlace, bool bLBMode)
{
    const QString daysName = bLBMode ? QStringLiteral("days") : QStringLiteral("Days");
    const QString startName = bLBMode ? QStringLiteral("startTime") : QStringLiteral("StartTime");
    const QString endName = bLBMode ? QStringLiteral("endTime") : QStringLiteral("EndTime");
    const QString closedName = bLBMode ? QStringLiteral("alwaysClosed") : QStringLiteral("AlwaysClosed");

    // The closed mark wins over any open elements beside it.
    if (aXMLNodePlace.Child(closedName)) {
        SetAll(false);
        return;
    }

    std::vector<TTimeRange> ranges;
    for (const TXMLNode &child : aXMLNodePlace.Children()) {
        // Compared without regard to case, so one test serves both naming styles.
        if (!SameText(child.NodeName(), QStringLiteral("open")))
            continue;
        try {
            TTimeRange r;
            r.FDaysStr = Trim(child.AttributeOr(daysName));
            r.FTime1 = ReadTimeOfDay(child.AttributeOr(startName));
            r.FTime2 = ReadTimeOfDay(child.AttributeOr(endName));
            // Reached only when both times were read, so a failed element leaves no partial range
            // behind. Day codes are decoded after this loop, and an unknown one raises without the
            // question below.
            ranges.push_back(r);
        } catch (const Exception &e) {
            // Without a user the bad element is skipped and the rest is read.
            if (!AskUserYesNo(QStringLiteral("Error reading place Open/Close schedule XML: ") + e.Message() +
                                  QStringLiteral(". Continue reading XML?"),
                              true))
                throw;
        }
    }

    // Built aside, so that an unknown day code leaves the schedule as it was.
    TTaskPlaceOpenCloseSchedule built;
    // With no ranges, built keeps the all-open state of its constructor. Otherwise it starts
    // closed and each range opens cells, so overlapping ranges simply add up.
    if (!ranges.empty()) {
        built.SetAll(false);
        for (const TTimeRange &r : ranges) {
            int startMin = MinutesOfDay(r.FTime1);
            int endMin = MinutesOfDay(r.FTime2);
            // Reversed times are put in order: 17:00 to 9:00 is read as 9:00 to 17:00. An end of 0
            // is exempt because it stands for midnight at the day's close.
            if (endMin < startMin && endMin != 0)
                std::swap(startMin, endMin);
            // The start rounds down and the end takes in its whole cell: 9:02 to 9:11 gives cells
            // 108 to 110, or 9:00 to 9:15. Equal nonzero times on a cell boundary, such as 9:00 to
            // 9:00, give last = 107 and open nothing.
            const int first = startMin / 5;
            // An end of 0:00 is the end of the day; any later end closes with its own cell.
            const int last = endMin == 0 ? CellsPerDay - 1 : (endMin - 1) / 5;
            for (const QString &token : r.FDaysStr.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const int day = DecodeDayOfWeek(Trim(token.toUpper()));
                for (int c = first; c <= last; ++c)
                    built.SetCellOpen(day, c, true);
            }
        }
    }
    Assign(built);
}

QString TTaskPlaceOpenCloseSchedule::ShowAsText(bool bLineBrakes) const
{
    const std::vector<TTimeRange> ranges = GetTimeRanges();
    if (ranges.empty())
        return QStringLiteral("Always closed");
    QString s = QStringLiteral("Open hours:");
    for (const TTimeRange &r : ranges) {
        if (bLineBrakes)
            s += QLatin1String("\n\r");
        s += QStringLiteral("%1: %2 ").arg(r.FDaysStr, r.SayTimeRange());
    }
    return s;
}

// Samples the first cell of each quarter hour; the other two do not affect the bit. Monday 9:00 is
// bit 96 + 36 = 132, so byte 16 with mask 0x08. The 672 bits fill the 84 bytes exactly.
TZUVPPCClosedHoursArray TTaskPlaceOpenCloseSchedule::EncodeToZUVPPC() const
{
    TZUVPPCClosedHoursArray bytes{};
    int bit = 0;
    for (int day = 0; day < DaysPerWeek; ++day)
        for (int c = 0; c < CellsPerDay; c += 3, ++bit)
            if (!IsCellOpen(day, c))
                bytes[bit / 8] |= static_cast<quint8>(0x80 >> (bit % 8));
    return bytes;
}

// Overwrites the whole grid, three cells per bit. Hours survive an encode and decode unchanged
// only when they begin and end on quarter hours: 9:00 to 9:05 comes back as 9:00 to 9:15.
void TTaskPlaceOpenCloseSchedule::DecodeFromZUVPPC(const TZUVPPCClosedHoursArray &aBytes)
{
    int bit = 0;
    for (int day = 0; day < DaysPerWeek; ++day)
        for (int c = 0; c < CellsPerDay; c += 3, ++bit) {
            const bool closed = (aBytes[bit / 8] & (0x80 >> (bit % 8))) != 0;
            for (int k = 0; k < 3; ++k)
                SetCellOpen(day, c + k, !closed);
        }
}
