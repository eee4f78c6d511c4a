/*
 * Turns a counter's type and its latest counts into the text, image index, colour and hint of up
 * to two shown values, and stores the counter's settings in a versioned stream record. KindAt maps
 * the type and a position to a kind of value, and the display methods start from that kind, so
 * they agree on what a position shows. The counts are not stored. The colours are a single table
 * shared by all counters.
 */
#include "dbsettings/ZUVCounter.h"

#include "model/SettingsXML.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"

namespace {
// The local static is created on first use, with all slots 0, so it can be used at any point of
// program start. The setter writes through the returned reference.
TCounterColors &Colors()
{
    static TCounterColors colors{};
    return colors;
}
} // namespace

void TZUVTaskCounter::SetCounterColors(const TCounterColors &aColors)
{
    Colors() = aColors;
}

const TCounterColors &TZUVTaskCounter::CounterColors()
{
    return Colors();
}

void TZUVTaskCounter::Clear()
{
    ViewID = -10;
    Workspace = nullptr;
    MajorInitNeeded = true;
    FEnabled = false;
    FCounterType = ctAll;
    FHideIfZero = false;
    FCounterHierarchy = 1;
    FIgnoreFolders = false;
    ClearValues();
}

void TZUVTaskCounter::ClearValues()
{
    Completed = 0;
    NotCompleted = 0;
    Started = 0;
    Overdue = 0;
}

void TZUVTaskCounter::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    if (aStreamVersion < 1 || aStreamVersion > StreamVersion)
        throw TZUVInternalError(QStringLiteral("Internal error: counter stream version %1 cannot be written")
                                    .arg(aStreamVersion));
    WriteByte(aStream, static_cast<quint8>(aStreamVersion));
    WriteBool(aStream, FEnabled);
    WriteInt32(aStream, FCounterType);
    WriteBool(aStream, FHideIfZero);
    WriteInt32(aStream, FCounterHierarchy);
    // Version 1 records end before this flag, so writing one drops the setting.
    if (aStreamVersion >= 2)
        WriteBool(aStream, FIgnoreFolders);
}

void TZUVTaskCounter::LoadFromStream(QIODevice &aStream)
{
    const int version = ReadByte(aStream);
    // The check comes before the first field is read, so a refused record leaves the settings as
    // they were.
    if (version > StreamVersion)
        throw ExNewerVersionOfFile(NewerRecordVersionMessage(QStringLiteral("counter stream format error.")));
    FEnabled = ReadBool(aStream);
    // The enum is one byte wide, so only the low byte counts: a stored 259 becomes 3, ctAll. A
    // value without an enumerator, such as 20, matches no case in KindAt and shows nothing.
    FCounterType = static_cast<TCounterType>(ReadInt32(aStream) & 0xFF);
    FHideIfZero = ReadBool(aStream);
    FCounterHierarchy = static_cast<quint8>(ReadInt32(aStream) & 0xFF);
    if (version >= 2)
        FIgnoreFolders = ReadBool(aStream);
}

// Single-value types fill only Main, so position 1 is Nothing for them. ctOverdue_Started gives
// Overdue at position 1 and Started at position 2; a position other than 1 counts as the main one.
TZUVTaskCounter::TValueKind TZUVTaskCounter::KindAt(int aPosition) const
{
    using K = TValueKind;
    struct TPair { K First, Main; };
    TPair p{K::Nothing, K::Nothing};
    switch (FCounterType) {
    case ctNone: break;
    case ctCompleted: p = {K::Nothing, K::Completed}; break;
    case ctNotCompleted: p = {K::Nothing, K::NotCompleted}; break;
    case ctAll: p = {K::Nothing, K::All}; break;
    case ctStarted: p = {K::Nothing, K::Started}; break;
    case ctOverdue: p = {K::Nothing, K::Overdue}; break;
    case ctCompleted_NotCompleted: p = {K::Completed, K::NotCompleted}; break;
    case ctNotCompleted_All: p = {K::NotCompleted, K::All}; break;
    case ctCompleted_All: p = {K::Completed, K::All}; break;
    case ctStarted_All: p = {K::Started, K::All}; break;
    case ctOvedue_All: p = {K::Overdue, K::All}; break;
    case ctOverdue_Started: p = {K::Overdue, K::Started}; break;
    case ctTimeRequired: p = {K::Nothing, K::TimeRequired}; break;
    case ctAll_TimeRequired: p = {K::All, K::TimeRequired}; break;
    }
    return aPosition == 1 ? p.First : p.Main;
}

QString TZUVTaskCounter::RawText(TValueKind aKind) const
{
    switch (aKind) {
    case TValueKind::Nothing: return QString();
    case TValueKind::All: return QString::number(All());
    case TValueKind::NotCompleted: return QString::number(NotCompleted);
    case TValueKind::Completed: return QString::number(Completed);
    case TValueKind::Started: return QString::number(Started);
    case TValueKind::Overdue: return QString::number(Overdue);
    case TValueKind::TimeRequired:
        // Zero is given as the plain "0" that ValueText compares with, so that FHideIfZero works
        // for times as well as for counts.
        if (TimeRequiredMin == TimeRequiredMax)
            return TimeRequiredMin == 0 ? QStringLiteral("0") : DurationToShortHoursText(TimeRequiredMin);
        // A range contains a dash and so never equals "0": it stays visible under FHideIfZero even
        // when it starts at zero.
        return QStringLiteral("%1-%2").arg(DurationToShortHoursText(TimeRequiredMin),
                                           DurationToShortHoursText(TimeRequiredMax));
    }
    return QString();
}

QString TZUVTaskCounter::ValueText(int aPosition) const
{
    const QString text = RawText(KindAt(aPosition));
    if (FHideIfZero && text == QStringLiteral("0"))
        return QString();
    return text;
}

int TZUVTaskCounter::ValueImageIndex(int aPosition) const
{
    // Testing the final text, not the kind, also drops the image of a zero that FHideIfZero hides.
    if (ValueText(aPosition).isEmpty())
        return -1;
    switch (KindAt(aPosition)) {
    case TValueKind::All: return 0;
    case TValueKind::NotCompleted: return 1;
    case TValueKind::Completed: return 2;
    case TValueKind::Started: return 3;
    case TValueKind::Overdue: return 4;
    case TValueKind::TimeRequired: return 7;
    case TValueKind::Nothing: break;
    }
    return -1;
}

qint32 TZUVTaskCounter::ValueColor(int aPosition) const
{
    // The slots follow TCounterColorSlot, where Completed precedes NotCompleted; the image indexes
    // have these two the other way round, so the numbers are not interchangeable.
    const TCounterColors &colors = Colors();
    switch (KindAt(aPosition)) {
    case TValueKind::All: return colors[ccsAll];
    case TValueKind::NotCompleted: return colors[ccsNotCompleted];
    case TValueKind::Completed: return colors[ccsCompleted];
    case TValueKind::Started: return colors[ccsStarted];
    case TValueKind::Overdue: return colors[ccsOverdue];
    case TValueKind::TimeRequired: return colors[ccsTimeRequired];
    case TValueKind::Nothing: break;
    }
    return 0;
}

QString TZUVTaskCounter::ValueHint(int aPosition) const
{
    // Only the hint depends on FEnabled here. It ignores the text, so a hidden zero still has its
    // hint.
    if (!FEnabled)
        return QString();
    switch (KindAt(aPosition)) {
    case TValueKind::All: return QStringLiteral("All");
    case TValueKind::NotCompleted: return QStringLiteral("Not Completed");
    case TValueKind::Completed: return QStringLiteral("Completed");
    case TValueKind::Started: return QStringLiteral("Started");
    case TValueKind::Overdue: return QStringLiteral("Overdue");
    case TValueKind::TimeRequired: return QStringLiteral("Time Required");
    case TValueKind::Nothing: break;
    }
    return QString();
}
