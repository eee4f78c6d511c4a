/*
 * Steps over outline column sets in a stream so that whatever follows them is read from the right
 * place, and writes a five-byte block, format and zero count, that the same reader accepts.
 */
#include "dbsettings/OutlineVTVColumns.h"

#include "dbsettings/VTVColumns.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

namespace {
constexpr quint8 OutlineColumnsStreamFormat = 1;
// The least a set can take: an empty name and an empty columns record.
constexpr qint64 MinColumnSetSize = 4 + 1 + 4;
} // namespace

void TOutlineViewsColumns_Deprecated::SaveToStream(QIODevice &aStream) const
{
    WriteByte(aStream, OutlineColumnsStreamFormat);
    WriteInt32(aStream, 0);
}

void TOutlineViewsColumns_Deprecated::LoadFromStream(QIODevice &aStream)
{
    if (ReadByte(aStream) != OutlineColumnsStreamFormat)
        throw ExInvalidFileFormat(QStringLiteral("Outline columns stream format error."));
    const qint32 n = ReadInt32(aStream);
    if (n > 0)
        CheckStreamRemaining(aStream, n * MinColumnSetSize);
    // The sets carry no overall length, so each must be parsed to find its end.
    TVTVColumns discarded;
    for (qint32 i = 0; i < n; ++i) {
        ReadStreamString(aStream);
        discarded.LoadFromStream(aStream);
    }
}
