#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <cstring>
#include <vector>

// Little-endian binary reading and writing over QIODevice. A short read raises EReadError
// ("Stream read error"); a failed write raises EWriteError ("Stream write error"). Lengths
// and counts read from a stream are checked against the bytes that remain before anything
// is allocated for them.

// Raises EReadError ("Stream read error").
[[noreturn]] void RaiseStreamReadError();

// The same values over memory, for records written and read in bulk (the task tree): a
// growing buffer with inline appends, and a byte span with inline, bounds-checked reads.
// The byte layout is the one the QIODevice functions give.
class TByteWriter
{
public:
    TByteWriter() = default;
    // Writes into aBuffer's room (its capacity), from its start.
    explicit TByteWriter(QByteArray aBuffer);
    TByteWriter(const TByteWriter &) = delete;
    TByteWriter &operator=(const TByteWriter &) = delete;

    qsizetype Size() const { return FCur - FBegin; }
    void Append(const void *aData, qsizetype aCount)
    {
        if (aCount > 0)
            std::memcpy(Grow(aCount), aData, static_cast<size_t>(aCount));
    }
    template <typename T> void AppendLE(T aValue) { qToLittleEndian<T>(aValue, Grow(sizeof(T))); }
    // aCount bytes at the end, for the caller to fill.
    char *Grow(qsizetype aCount)
    {
        if (FEnd - FCur < aCount)
            Expand(aCount);
        char *p = FCur;
        FCur += aCount;
        return p;
    }
    // Gives back the last aCount bytes of a Grow.
    void Shrink(qsizetype aCount) { FCur -= aCount; }
    // The bytes written; the writer is empty afterwards.
    QByteArray Take();

private:
    void Expand(qsizetype aCount);

    QByteArray FBuffer;
    char *FBegin = nullptr;
    char *FCur = nullptr;
    char *FEnd = nullptr;
};

class TByteReader
{
public:
    TByteReader(const char *aData, qsizetype aSize) : FBegin(aData), FCur(aData), FEnd(aData + aSize) {}

    qsizetype Remaining() const { return FEnd - FCur; }
    qsizetype Position() const { return FCur - FBegin; }
    const char *Current() const { return FCur; }
    // The next aCount bytes; raises EReadError unless they are there.
    const char *Take(qint64 aCount)
    {
        if (aCount < 0 || aCount > FEnd - FCur)
            RaiseStreamReadError();
        const char *p = FCur;
        FCur += aCount;
        return p;
    }
    template <typename T> T ReadLE() { return qFromLittleEndian<T>(Take(sizeof(T))); }

private:
    const char *FBegin;
    const char *FCur;
    const char *FEnd;
};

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

inline qint64 StreamRemaining(const TByteReader &aStream) { return aStream.Remaining(); }
void CheckStreamRemaining(TByteReader &aStream, qint64 aCount);
qint32 ReadItemCount(TByteReader &aStream, qint64 aMinItemBytes);
QByteArray ReadBytes(TByteReader &aStream, qint64 aCount);
inline void SkipBytes(TByteReader &aStream, qint64 aCount)
{
    if (aCount > 0)
        aStream.Take(aCount);
}
inline void WriteRaw(TByteWriter &aStream, const void *aBuffer, qint64 aCount) { aStream.Append(aBuffer, aCount); }
inline void WriteBytes(TByteWriter &aStream, const QByteArray &aBytes) { aStream.Append(aBytes.constData(), aBytes.size()); }

inline qint32 ReadInt32(TByteReader &s) { return s.ReadLE<qint32>(); }
inline quint32 ReadUInt32(TByteReader &s) { return s.ReadLE<quint32>(); }
inline qint64 ReadInt64(TByteReader &s) { return s.ReadLE<qint64>(); }
inline quint8 ReadByte(TByteReader &s) { return s.ReadLE<quint8>(); }
inline quint16 ReadWord(TByteReader &s) { return s.ReadLE<quint16>(); }
inline qint16 ReadSmallInt(TByteReader &s) { return s.ReadLE<qint16>(); }
inline bool ReadBool(TByteReader &s) { return s.ReadLE<quint8>() != 0; }
inline double ReadDouble(TByteReader &s)
{
    const quint64 bits = s.ReadLE<quint64>();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
TDateTime ReadDateTime(TByteReader &aStream);
TGUID ReadGUID(TByteReader &aStream);

inline void WriteInt32(TByteWriter &s, qint32 v) { s.AppendLE<qint32>(v); }
inline void WriteUInt32(TByteWriter &s, quint32 v) { s.AppendLE<quint32>(v); }
inline void WriteInt64(TByteWriter &s, qint64 v) { s.AppendLE<qint64>(v); }
inline void WriteByte(TByteWriter &s, quint8 v) { s.AppendLE<quint8>(v); }
inline void WriteWord(TByteWriter &s, quint16 v) { s.AppendLE<quint16>(v); }
inline void WriteSmallInt(TByteWriter &s, qint16 v) { s.AppendLE<qint16>(v); }
inline void WriteBool(TByteWriter &s, bool v) { s.AppendLE<quint8>(v ? 1 : 0); }
inline void WriteDouble(TByteWriter &s, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    s.AppendLE<quint64>(bits);
}
inline void WriteDateTime(TByteWriter &s, TDateTime v) { WriteDouble(s, v); }
void WriteGUID(TByteWriter &aStream, const TGUID &aValue);

// A record whose own reader or writer works on a QIODevice, inside a bulk record: it writes
// into a memory stream whose bytes are appended / reads from the reader's remaining bytes,
// which it then moves past (also when it raises).
template <typename TWrite> void WriteThroughDevice(TByteWriter &aWriter, TWrite &&aWrite)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aWrite(static_cast<QIODevice &>(buffer));
    WriteBytes(aWriter, buffer.data());
}
template <typename TRead> void ReadThroughDevice(TByteReader &aReader, TRead &&aRead)
{
    QByteArray bytes = QByteArray::fromRawData(aReader.Current(), aReader.Remaining());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    struct TAdvance
    {
        TByteReader &Reader;
        QIODevice &Device;
        ~TAdvance() { Reader.Take(Device.pos()); }
    } advance{aReader, device};
    aRead(static_cast<QIODevice &>(device));
}

// Moves aStream on by aCount bytes that are known to be there; raises nothing.
void AdvanceDevice(QIODevice &aStream, qint64 aCount) noexcept;

// A bulk reader over what remains of aStream (in place for a memory stream); aStream is
// moved past the bytes it used, also when it raises.
template <typename TRead> auto ReadFromDevice(QIODevice &aStream, TRead &&aRead)
{
    QByteArray rest;
    if (auto *buffer = qobject_cast<QBuffer *>(&aStream); buffer != nullptr && !buffer->isSequential())
        rest = QByteArray::fromRawData(buffer->data().constData() + buffer->pos(), buffer->size() - buffer->pos());
    else
        rest = aStream.peek(StreamRemaining(aStream));
    TByteReader reader(rest.constData(), rest.size());
    struct TAdvance
    {
        QIODevice &Stream;
        TByteReader &Reader;
        ~TAdvance() { AdvanceDevice(Stream, Reader.Position()); }
    } advance{aStream, reader};
    return aRead(reader);
}

// ---- String and list framings -------------------------------------------------------

// The encoding of stream strings: 0 = the ANSI code page of the environment, 2 = UTF-8 (the
// value at start). Records whose strings depend on a file version switch it with
// TStreamEncodingScope for their own duration. Each thread has its own, so that databases
// saved and read on several threads at once never switch one another's strings.
extern thread_local quint8 StreamStringEncoding;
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
    bool FLocal;
};

// For work done apart from its caller (a helper's share of a record writer's work): while it
// lives, the stream strings of the code that made it use aEncoding, the value handed over with
// the work, and a TStreamEncodingScope there switches that value; the thread's own one is
// neither read nor changed by that code.
class TLocalStreamEncoding
{
public:
    explicit TLocalStreamEncoding(quint8 aEncoding);
    ~TLocalStreamEncoding();
    TLocalStreamEncoding(const TLocalStreamEncoding &) = delete;
    TLocalStreamEncoding &operator=(const TLocalStreamEncoding &) = delete;

private:
    int FSaved;
};

// Text in the environment's ANSI code page; characters without a form there become "?".
QByteArray EncodeAnsi(const QString &aText);
QString DecodeAnsi(const QByteArray &aBytes);
// Raises EEncodingError for malformed UTF-8.
QString DecodeUTF8Strict(const QByteArray &aBytes);

void WriteStreamString(QIODevice &aStream, const QString &aText);
QString ReadStreamString(QIODevice &aStream);
void WriteStreamString(TByteWriter &aStream, const QString &aText);
// The string list's text (every line ended with CR LF) as a stream string.
void WriteStreamLines(TByteWriter &aStream, const QStringList &aLines);
QString ReadStreamString(TByteReader &aStream);
// SplitLines of the next stream string, without the string as a whole for most texts.
QStringList ReadStreamLines(TByteReader &aStream);
void WriteStreamAnsiString(QIODevice &aStream, const QByteArray &aBytes);
QByteArray ReadStreamAnsiString(QIODevice &aStream);
void WriteStreamWideString(QIODevice &aStream, const QString &aText);
QString ReadStreamWideString(QIODevice &aStream);
void WriteStreamIntList(QIODevice &aStream, const QList<qint32> &aList);
void ReadStreamIntList(QIODevice &aStream, QList<qint32> &aList);
void WriteStreamIntList(TByteWriter &aStream, const QList<qint32> &aList);
void ReadStreamIntList(TByteReader &aStream, QList<qint32> &aList);
void WriteStreamGUIDList(QIODevice &aStream, const std::vector<TGUID> &aList);
void ReadStreamGUIDList(QIODevice &aStream, std::vector<TGUID> &aList);
void WriteStreamStrings(QIODevice &aStream, const QStringList &aStrings);
void ReadStreamStrings(QIODevice &aStream, QStringList &aStrings);
// Skips aIndex blocks (Int32 length + bytes) and copies the next one into aTarget (emptied
// first). True when a block of non-zero length was copied in full; a negative length or one
// that runs past the end gives False.
bool ReadNthStreamBlock(QIODevice &aStream, int aIndex, QByteArray &aTarget);
