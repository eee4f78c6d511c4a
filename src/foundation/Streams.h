#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Little-endian binary reading and writing over QIODevice. A short read raises EReadError
// ("Stream read error"); a failed write raises EWriteError ("Stream write error"). Lengths
// and counts read from a stream are checked against the bytes that remain before anything
// is allocated for them.

// Bytes left to read (size - pos for random-access devices).
qint64 StreamRemaining(QIODevice &aStream);
// Raises EReadError unless aCount bytes remain.
void CheckStreamRemaining(QIODevice &aStream, qint64 aCount);
// Reads an Int32 item count and raises EReadError when it is negative or when that many items
// of at least aMinItemBytes each cannot remain.
qint32 ReadItemCount(QIODevice &aStream, qint64 aMinItemBytes);

void ReadExact(QIODevice &aStream, void *aBuffer, qint64 aCount);
QByteArray ReadBytes(QIODevice &aStream, qint64 aCount);
void WriteRaw(QIODevice &aStream, const void *aBuffer, qint64 aCount);
void WriteBytes(QIODevice &aStream, const QByteArray &aBytes);
void SkipBytes(QIODevice &aStream, qint64 aCount);

qint32 ReadInt32(QIODevice &aStream);
quint32 ReadUInt32(QIODevice &aStream);
qint64 ReadInt64(QIODevice &aStream);
quint8 ReadByte(QIODevice &aStream);
quint16 ReadWord(QIODevice &aStream);
qint16 ReadSmallInt(QIODevice &aStream);
bool ReadBool(QIODevice &aStream);
double ReadDouble(QIODevice &aStream);
// A value beyond the calendar (MinDateTime..MaxDateTime) or not finite reads as 0.
TDateTime ReadDateTime(QIODevice &aStream);
TGUID ReadGUID(QIODevice &aStream);

void WriteInt32(QIODevice &aStream, qint32 aValue);
void WriteUInt32(QIODevice &aStream, quint32 aValue);
void WriteInt64(QIODevice &aStream, qint64 aValue);
void WriteByte(QIODevice &aStream, quint8 aValue);
void WriteWord(QIODevice &aStream, quint16 aValue);
void WriteSmallInt(QIODevice &aStream, qint16 aValue);
void WriteBool(QIODevice &aStream, bool aValue);
void WriteDouble(QIODevice &aStream, double aValue);
void WriteDateTime(QIODevice &aStream, TDateTime aValue);
void WriteGUID(QIODevice &aStream, const TGUID &aValue);

// ---- String and list framings -------------------------------------------------------

// The process-wide encoding of stream strings: 0 = the ANSI code page of the environment,
// 2 = UTF-8 (the value at start). Records whose strings depend on a file version switch it
// with TStreamEncodingScope for their own duration.
extern quint8 StreamStringEncoding;
constexpr quint8 sseAnsi = 0;
constexpr quint8 sseUTF8 = 2;

// Sets the encoding for its lifetime and restores the previous one, also on an exception.
class TStreamEncodingScope
{
public:
    explicit TStreamEncodingScope(quint8 aEncoding);
    ~TStreamEncodingScope();
    TStreamEncodingScope(const TStreamEncodingScope &) = delete;
    TStreamEncodingScope &operator=(const TStreamEncodingScope &) = delete;

private:
    quint8 FSaved;
};

// Text in the environment's ANSI code page; characters without a form there become "?".
QByteArray EncodeAnsi(const QString &aText);
QString DecodeAnsi(const QByteArray &aBytes);
// Raises EEncodingError for malformed UTF-8.
QString DecodeUTF8Strict(const QByteArray &aBytes);

void WriteStreamString(QIODevice &aStream, const QString &aText);
QString ReadStreamString(QIODevice &aStream);
void WriteStreamAnsiString(QIODevice &aStream, const QByteArray &aBytes);
QByteArray ReadStreamAnsiString(QIODevice &aStream);
void WriteStreamWideString(QIODevice &aStream, const QString &aText);
QString ReadStreamWideString(QIODevice &aStream);
void WriteStreamIntList(QIODevice &aStream, const QList<qint32> &aList);
void ReadStreamIntList(QIODevice &aStream, QList<qint32> &aList);
void WriteStreamGUIDList(QIODevice &aStream, const std::vector<TGUID> &aList);
void ReadStreamGUIDList(QIODevice &aStream, std::vector<TGUID> &aList);
void WriteStreamStrings(QIODevice &aStream, const QStringList &aStrings);
void ReadStreamStrings(QIODevice &aStream, QStringList &aStrings);
// Skips aIndex blocks (Int32 length + bytes) and copies the next one into aTarget (emptied
// first). True when a block of non-zero length was copied in full; a negative length or one
// that runs past the end gives False.
bool ReadNthStreamBlock(QIODevice &aStream, int aIndex, QByteArray &aTarget);
