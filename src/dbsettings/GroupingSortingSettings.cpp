/*
 * Keeps grouping and sorting choices and stores them in two forms, a versioned binary record and
 * XML attributes. Loading from a stream overwrites fields as it reads and leaves those an older
 * record lacks, while loading from XML starts from Clear. Fields of later versions sit at the end
 * of the record, and save and load must keep the same order. Grouping XML leaves out default
 * values, so the defaults set in Clear are part of that format.
 */
#include "dbsettings/GroupingSortingSettings.h"

#include "model/SettingsXML.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <cstdlib>

// ---- Grouping -----------------------------------------------------------------------------

void TGroupingSettings::Clear()
{
    GroupBy1 = GroupBy2 = GroupBy3 = GroupBy4 = recGroupBy();
    GroupShowNumberOfItems = true;
    GroupShowName = true;
    GroupOnlyByDays = false;
}

// Levels count from 1, so 0 and 5 throw. The loaders fill the stored level through the returned
// reference.
recGroupBy &TGroupingSettings::GroupBy(int aLevel)
{
    switch (aLevel) {
    case 1: return GroupBy1;
    case 2: return GroupBy2;
    case 3: return GroupBy3;
    case 4: return GroupBy4;
    default: break;
    }
    throw TZUVInternalError(QStringLiteral("Internal error: grouping level %1 out of range").arg(aLevel));
}

const recGroupBy &TGroupingSettings::GroupBy(int aLevel) const
{
    // Reuses the switch above, which changes nothing, and hands the result out as const again.
    return const_cast<TGroupingSettings *>(this)->GroupBy(aLevel);
}

void TGroupingSettings::SaveToStream(QIODevice &aStream) const
{
    // A version 6 record takes 4 + 4 * 6 + 3 = 31 bytes: the version, four levels of one Int32 and
    // two flags, then three flags.
    WriteInt32(aStream, StreamVersion);
    for (int level = 1; level <= 4; ++level) {
        const recGroupBy &g = GroupBy(level);
        WriteInt32(aStream, g.GroupBy);
        WriteBool(aStream, g.SortAscending);
        WriteBool(aStream, g.Expanded);
    }
    WriteBool(aStream, GroupShowNumberOfItems);
    WriteBool(aStream, GroupShowName);
    WriteBool(aStream, GroupOnlyByDays);
}

void TGroupingSettings::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    // Refused before a field changes, so the former settings survive a newer record.
    if (version > StreamVersion)
        throw ExNewerVersionOfFile(NewerRecordVersionMessage(QStringLiteral("Grouping stream version mismatch")));
    for (int level = 1; level <= 4; ++level) {
        recGroupBy &g = GroupBy(level);
        g.GroupBy = ReadInt32(aStream);
        g.SortAscending = ReadBool(aStream);
        g.Expanded = ReadBool(aStream);
    }
    // Records below version 5 end after the four levels, and version 5 ends before
    // GroupOnlyByDays. Reading further would take bytes of whatever follows in the stream.
    if (version >= 5) {
        GroupShowNumberOfItems = ReadBool(aStream);
        GroupShowName = ReadBool(aStream);
    }
    if (version >= 6)
        GroupOnlyByDays = ReadBool(aStream);
}

void TGroupingSettings::SaveToXML(TXMLNode &aXMLNodeParent, const QString &aElementName) const
{
    TXMLNode element = aXMLNodeParent.AddChild(aElementName);
    for (int level = 1; level <= 4; ++level) {
        const recGroupBy &g = GroupBy(level);
        // An ungrouped level is left out with its flags, so those come back as true. With grouping
        // on level 2 alone, Grp2 is the single child, and the loader finds it by name.
        if (g.GroupBy == GroupByNone)
            continue;
        TXMLNode child = element.AddChild(QStringLiteral("Grp%1").arg(level));
        WriteXMLAttrInt(child, QStringLiteral("GroupBy"), g.GroupBy);
        if (!g.SortAscending)
            WriteXMLAttrBool(child, QStringLiteral("Asc"), false);
        if (!g.Expanded)
            WriteXMLAttrBool(child, QStringLiteral("Exp"), false);
    }
    if (!GroupShowNumberOfItems)
        WriteXMLAttrBool(element, QStringLiteral("ShowCounter"), false);
    if (!GroupShowName)
        WriteXMLAttrBool(element, QStringLiteral("ShowGroupName"), false);
    if (GroupOnlyByDays)
        WriteXMLAttrBool(element, QStringLiteral("GroupOnlyByDays"), true);
}

void TGroupingSettings::LoadFromXML(const TXMLNode &aXMLNodeParent, const QString &aElementName)
{
    // Values equal to the default are missing from the XML, so they have to be set before the
    // attributes are read.
    Clear();
    const TXMLNode element = aXMLNodeParent.Child(aElementName);
    if (element.IsNull())
        return;
    for (int level = 1; level <= 4; ++level) {
        const TXMLNode child = element.Child(QStringLiteral("Grp%1").arg(level));
        if (child.IsNull())
            continue;
        recGroupBy &g = GroupBy(level);
        ReadXMLAttrInt(child, QStringLiteral("GroupBy"), g.GroupBy);
        ReadXMLAttrBool(child, QStringLiteral("Asc"), g.SortAscending);
        ReadXMLAttrBool(child, QStringLiteral("Exp"), g.Expanded);
    }
    ReadXMLAttrBool(element, QStringLiteral("ShowCounter"), GroupShowNumberOfItems);
    ReadXMLAttrBool(element, QStringLiteral("ShowGroupName"), GroupShowName);
    ReadXMLAttrBool(element, QStringLiteral("GroupOnlyByDays"), GroupOnlyByDays);
}

// ---- Sorting ------------------------------------------------------------------------------

void TSortingSettings::Clear()
{
    SortBy1 = SortBy2 = SortBy3 = SortBy4 = SortByCleared;
    ManualSorting = false;
}

// The sign of a key is its direction, so a key of -7 matches 7. A negative aSortType matches no
// key, and SortByCleared matches as soon as one key is unused.
bool TSortingSettings::ContainsSortType(qint32 aSortType) const
{
    // Compared in 64 bits so that the lowest Int32 has an absolute value too.
    const auto matches = [aSortType](qint32 aKey) { return std::llabs(static_cast<qint64>(aKey)) == aSortType; };
    return matches(SortBy1) || matches(SortBy2) || matches(SortBy3) || matches(SortBy4);
}

void TSortingSettings::SaveToStream(QIODevice &aStream) const
{
    WriteInt32(aStream, StreamVersion);
    WriteInt32(aStream, SortBy1);
    WriteInt32(aStream, SortBy2);
    WriteInt32(aStream, SortBy3);
    WriteInt32(aStream, SortBy4);
    WriteBool(aStream, ManualSorting);
}

void TSortingSettings::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    if (version > StreamVersion)
        throw ExNewerVersionOfFile(
            NewerRecordVersionMessage(QStringLiteral("Sorting settings stream  version mismatch")));
    SortBy1 = ReadInt32(aStream);
    SortBy2 = ReadInt32(aStream);
    SortBy3 = ReadInt32(aStream);
    SortBy4 = ReadInt32(aStream);
    // The old marker becomes the flag plus an empty first key: keys 25, 3, 1, 1 turn into 1, 3, 1,
    // 1 with ManualSorting true.
    if (SortBy1 == SortByOldManualOrder) {
        SortBy1 = SortByCleared;
        ManualSorting = true;
    }
    // Has to come after the conversion, as from version 5 on the stored flag wins over the one set
    // above. In an older record without the marker, ManualSorting keeps its former value.
    if (version >= 5)
        ManualSorting = ReadBool(aStream);
}

void TSortingSettings::SaveToXML(TXMLNode &aXMLNodeParent, const QString &aElementName) const
{
    TXMLNode element = aXMLNodeParent.AddChild(aElementName);
    // Unlike grouping, all five attributes are written, defaults included.
    WriteXMLAttrInt(element, QStringLiteral("Srt1"), SortBy1);
    WriteXMLAttrInt(element, QStringLiteral("Srt2"), SortBy2);
    WriteXMLAttrInt(element, QStringLiteral("Srt3"), SortBy3);
    WriteXMLAttrInt(element, QStringLiteral("Srt4"), SortBy4);
    WriteXMLAttrBool(element, QStringLiteral("Manual"), ManualSorting);
}

void TSortingSettings::LoadFromXML(const TXMLNode &aXMLNodeParent, const QString &aElementName)
{
    // A missing element thus leaves the four keys cleared and manual order off.
    Clear();
    const TXMLNode element = aXMLNodeParent.Child(aElementName);
    if (element.IsNull())
        return;
    ReadXMLAttrInt(element, QStringLiteral("Srt1"), SortBy1);
    ReadXMLAttrInt(element, QStringLiteral("Srt2"), SortBy2);
    ReadXMLAttrInt(element, QStringLiteral("Srt3"), SortBy3);
    ReadXMLAttrInt(element, QStringLiteral("Srt4"), SortBy4);
    ReadXMLAttrBool(element, QStringLiteral("Manual"), ManualSorting);
}
