/*
 * Keeps grid columns ordered by position and carries them to and from a binary stream and XML.
 * Both loaders gather what they read in a local vector and hand it to SetColumns, which replaces
 * the list and sorts once at the end, so during a load the list changes only after reading has
 * finished. Compare supplies the order that these sorts restore.
 */
#include "dbsettings/VTVColumns.h"

#include "model/SettingsXML.h"
#include "foundation/StreamCopy.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"


namespace {
constexpr quint8 ColumnsStreamFormat = 1;
// ID, Position and Width at 4 bytes each. The 64-bit type matters in LoadFromStream, where a count
// of 1000000000 gives 12000000000 bytes, more than 32 bits can hold.
constexpr qint64 ColumnRecordSize = 12;
} // namespace

int TVTVColumnsSortedByPosition::Compare(const TVTVColumn &aItem1, const TVTVColumn &aItem2) const
{
    // A plain difference would overflow for positions far apart.
    return aItem1.Position < aItem2.Position ? -1 : (aItem1.Position > aItem2.Position ? 1 : 0);
}

void TVTVColumns::SetVTVColumn(int aIndex, const TVTVColumn &aColumn)
{
    ItemRef(aIndex) = aColumn;
    // A changed position can move the column, so aIndex need not denote it afterwards.
    Sort();
}

void TVTVColumns::SetColumns(const std::vector<TVTVColumn> &aColumns)
{
    Clear();
    for (const TVTVColumn &c : aColumns)
        AddNoSort(c);
    Sort();
}

void TVTVColumns::AssignColumns(const TVTVColumns &aSrc)
{
    AssignThroughStream(*this, aSrc);
}

void TVTVColumns::SaveToStream(QIODevice &aStream) const
{
    WriteByte(aStream, ColumnsStreamFormat);
    // The count precedes the records because nothing marks their end. With the format byte, two
    // columns take 1 + 4 + 24 = 29 bytes.
    WriteInt32(aStream, Count());
    for (const TVTVColumn &c : *this) {
        WriteInt32(aStream, c.ID);
        WriteInt32(aStream, c.Position);
        WriteInt32(aStream, c.Width);
    }
}

void TVTVColumns::LoadFromStream(QIODevice &aStream)
{
    if (ReadByte(aStream) != ColumnsStreamFormat)
        throw ExInvalidFileFormat(QStringLiteral("Columns stream format error."));
    const qint32 n = ReadInt32(aStream);
    if (n > 0)
        CheckStreamRemaining(aStream, n * ColumnRecordSize);
    std::vector<TVTVColumn> columns;
    for (qint32 i = 0; i < n; ++i) {
        TVTVColumn c;
        c.ID = ReadInt32(aStream);
        c.Position = ReadInt32(aStream);
        c.Width = ReadInt32(aStream);
        columns.push_back(c);
    }
    SetColumns(columns);
}

void TVTVColumns::SaveToXML(TXMLNode &aXMLNodeParent, const QString &aElementName) const
{
    TXMLNode element = aXMLNodeParent.AddChild(aElementName);
    for (const TVTVColumn &c : *this) {
        TXMLNode child = element.AddChild(QStringLiteral("Column"));
        WriteXMLAttrInt(child, QStringLiteral("ID"), c.ID);
        WriteXMLAttrInt(child, QStringLiteral("Pos"), c.Position);
        WriteXMLAttrInt(child, QStringLiteral("Width"), c.Width);
    }
}

void TVTVColumns::LoadFromXML(const TXMLNode &aXMLNodeParent, const QString &aElementName)
{
    const TXMLNode element = aXMLNodeParent.Child(aElementName);
    if (element.IsNull())
        return;
    std::vector<TVTVColumn> columns;
    for (const TXMLNode &child : element.Children()) {
        TVTVColumn c;
        ReadXMLAttrInt(child, QStringLiteral("ID"), c.ID);
        ReadXMLAttrInt(child, QStringLiteral("Pos"), c.Position);
        ReadXMLAttrInt(child, QStringLiteral("Width"), c.Width);
        columns.push_back(c);
    }
    SetColumns(columns);
}
