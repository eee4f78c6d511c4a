/*
 * Reads and writes a binary format of little-endian numbers and length-prefixed strings, blocks
 * and lists, over Qt devices and over memory readers and writers. The device routines build on
 * ReadExact and WriteRaw, where a short transfer becomes an exception. Counts that size a list or
 * a device read are held against the bytes left before memory is reserved. The string encoding is
 * not recorded in the data but comes from per-thread state, so a text must be read under the
 * encoding it was written with; the scope objects here set and restore it.
 */
#include "foundation/Streams.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <cstring>
#include <utility>

// Each thread starts with UTF-8 and has its own copy, so setting it in one thread does not affect
// another.
thread_local quint8 StreamStringEncoding = sseUTF8;

void RaiseStreamReadError()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

namespace {
[[noreturn]] void RaiseReadError()
{
    RaiseStreamReadError();
}

// Beyond the calendar (or not a number) is damage: it reads as no date, so that the value
// can still be shown and written out as text.
TDateTime CalendarOrNoDate(double aValue)
{
    // Two days inside the calendar's ends no rounding of the time of day can leave it.
    if (aValue >= MinDateTime + 2 && aValue <= MaxDateTime - 2)
        return aValue;
    // NaN fails both comparisons above and so comes here, together with values near or beyond the
    // ends.
    return CalendarDateTimeOr(aValue, 0);
}

// Goes through a byte buffer, so the result does not depend on the machine's byte order: 01 00 00
// 00 reads as the qint32 1 everywhere.
template <typename T> T ReadLE(QIODevice &aStream)
{
    uchar buf[sizeof(T)];
    ReadExact(aStream, buf, sizeof(T));
    return qFromLittleEndian<T>(buf);
}

template <typename T> void WriteLE(QIODevice &aStream, T aValue)
{
    uchar buf[sizeof(T)];
    qToLittleEndian<T>(aValue, buf);
    WriteRaw(aStream, buf, sizeof(T));
}
} // namespace

// ---- Memory streams ---------------------------------------------------------------------

TByteWriter::TByteWriter(QByteArray aBuffer) : FBuffer(std::move(aBuffer))
{
    FBuffer.resize(FBuffer.capacity());
    FBegin = FCur = FBuffer.data();
    FEnd = FBegin + FBuffer.size();
}

// Grows to the largest of 4096 bytes, twice the present size and what is needed, so many small
// appends cause few reallocations. With 4000 of 4096 bytes used, a request for 10 gives 8192 and
// one for 10000 gives 14000.
void TByteWriter::Expand(qsizetype aCount)
{
    const qsizetype used = FCur - FBegin;
    const qsizetype capacity = qMax<qsizetype>(qMax<qsizetype>(4096, 2 * FBuffer.size()), used + aCount);
    FBuffer.resize(capacity);
    // resize may move the data, so the three pointers are rebuilt from the saved offset; pointers
    // taken into the buffer earlier are no longer valid.
    FBegin = FBuffer.data();
    FCur = FBegin + used;
    FEnd = FBegin + capacity;
}

// Cuts off the unused room and hands the buffer over. The pointers are cleared with it, so that
// Expand counts 0 used bytes if the writer is used again.
QByteArray TByteWriter::Take()
{
    FBuffer.truncate(FCur - FBegin);
    FBegin = FCur = FEnd = nullptr;
    return std::exchange(FBuffer, QByteArray());
}

namespace {
// A damaged length is refused here, before anyone allocates by it. For a sequential device the
// limit is what is available at this moment.
template <typename TIn> void CheckRemaining(TIn &aStream, qint64 aCount)
{
    if (aCount < 0 || aCount > StreamRemaining(aStream))
        RaiseReadError();
}

// Unlike the stream lists below, a negative count is an error here. aMinItemBytes is the least an
// item can take, so a count of 1000000 with 4 bytes each needs 4000000 bytes left. The product is
// taken in 64 bits.
template <typename TIn> qint32 ReadCount(TIn &aStream, qint64 aMinItemBytes)
{
    const qint32 count = ReadInt32(aStream);
    if (count < 0)
        RaiseReadError();
    CheckRemaining(aStream, count * aMinItemBytes);
    return count;
}
} // namespace

void CheckStreamRemaining(TByteReader &aStream, qint64 aCount) { CheckRemaining(aStream, aCount); }
void CheckStreamRemaining(QIODevice &aStream, qint64 aCount) { CheckRemaining(aStream, aCount); }
qint32 ReadItemCount(TByteReader &aStream, qint64 aMinItemBytes) { return ReadCount(aStream, aMinItemBytes); }
qint32 ReadItemCount(QIODevice &aStream, qint64 aMinItemBytes) { return ReadCount(aStream, aMinItemBytes); }

QByteArray ReadBytes(TByteReader &aStream, qint64 aCount)
{
    if (aCount <= 0)
        return QByteArray();
    const char *p = aStream.Take(aCount);
    // Copies the bytes, so the result does not depend on the reader's memory.
    return QByteArray(p, static_cast<qsizetype>(aCount));
}

TDateTime ReadDateTime(TByteReader &s)
{
    return CalendarOrNoDate(ReadDouble(s));
}

TGUID ReadGUID(TByteReader &s)
{
    return TGUID::FromBytes(reinterpret_cast<const uint8_t *>(s.Take(16)));
}

void WriteGUID(TByteWriter &s, const TGUID &v)
{
    auto b = v.ToBytes();
    s.Append(b.data(), 16);
}

// Drops the results of skip and seek, so a failed move goes unreported; SkipBytes is the variant
// that raises.
void AdvanceDevice(QIODevice &aStream, qint64 aCount) noexcept
{
    if (aCount <= 0)
        return;
    if (aStream.isSequential())
        aStream.skip(aCount);
    else
        aStream.seek(aStream.pos() + aCount);
}

// ---- Devices ----------------------------------------------------------------------------

qint64 StreamRemaining(QIODevice &aStream)
{
    if (aStream.isSequential())
        return aStream.bytesAvailable();
    // A position may lie past the end, which counts as nothing left rather than a negative number.
    return qMax<qint64>(0, aStream.size() - aStream.pos());
}

// Fewer bytes than asked for raise an error and are not waited for; those that were read stay
// consumed. A count of 0 or less reads nothing.
void ReadExact(QIODevice &aStream, void *aBuffer, qint64 aCount)
{
    if (aCount <= 0)
        return;
    if (aStream.read(static_cast<char *>(aBuffer), aCount) != aCount)
        RaiseReadError();
}

QByteArray ReadBytes(QIODevice &aStream, qint64 aCount)
{
    if (aCount <= 0)
        return QByteArray();
    CheckStreamRemaining(aStream, aCount);
    // The array may start uninitialized because ReadExact either fills all of it or throws.
    QByteArray b(aCount, Qt::Uninitialized);
    ReadExact(aStream, b.data(), aCount);
    return b;
}

void WriteRaw(QIODevice &aStream, const void *aBuffer, qint64 aCount)
{
    if (aCount <= 0)
        return;
    if (aStream.write(static_cast<const char *>(aBuffer), aCount) != aCount)
        throw EWriteError(QStringLiteral("Stream write error"));
}

void WriteBytes(QIODevice &aStream, const QByteArray &aBytes)
{
    WriteRaw(aStream, aBytes.constData(), aBytes.size());
}

void SkipBytes(QIODevice &aStream, qint64 aCount)
{
    if (aCount <= 0)
        return;
    // Checked first because some devices, files among them, accept a seek past their end, and the
    // damage would only show at a later read.
    CheckStreamRemaining(aStream, aCount);
    if (aStream.isSequential()) {
        if (aStream.skip(aCount) != aCount)
            RaiseReadError();
    } else if (!aStream.seek(aStream.pos() + aCount)) {
        RaiseReadError();
    }
}

qint32 ReadInt32(QIODevice &s) { return ReadLE<qint32>(s); }
quint32 ReadUInt32(QIODevice &s) { return ReadLE<quint32>(s); }
qint64 ReadInt64(QIODevice &s) { return ReadLE<qint64>(s); }
quint8 ReadByte(QIODevice &s) { return ReadLE<quint8>(s); }
quint16 ReadWord(QIODevice &s) { return ReadLE<quint16>(s); }
qint16 ReadSmallInt(QIODevice &s) { return ReadLE<qint16>(s); }
// Any byte other than 0 is true, while WriteBool writes only 0 or 1.
bool ReadBool(QIODevice &s) { return ReadLE<quint8>(s) != 0; }

// Carries the bit pattern through an integer, which gives it the same byte order as the other
// numbers and leaves the value exact. memcpy avoids reading one type through a pointer to another.
double ReadDouble(QIODevice &s)
{
    const quint64 bits = ReadLE<quint64>(s);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

TDateTime ReadDateTime(QIODevice &s)
{
    return CalendarOrNoDate(ReadDouble(s));
}

TGUID ReadGUID(QIODevice &s)
{
    uint8_t b[16];
    ReadExact(s, b, 16);
    return TGUID::FromBytes(b);
}

void WriteInt32(QIODevice &s, qint32 v) { WriteLE<qint32>(s, v); }
void WriteUInt32(QIODevice &s, quint32 v) { WriteLE<quint32>(s, v); }
void WriteInt64(QIODevice &s, qint64 v) { WriteLE<qint64>(s, v); }
void WriteByte(QIODevice &s, quint8 v) { WriteLE<quint8>(s, v); }
void WriteWord(QIODevice &s, quint16 v) { WriteLE<quint16>(s, v); }
void WriteSmallInt(QIODevice &s, qint16 v) { WriteLE<qint16>(s, v); }
void WriteBool(QIODevice &s, bool v) { WriteLE<quint8>(s, v ? 1 : 0); }

void WriteDouble(QIODevice &s, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    WriteLE<quint64>(s, bits);
}

// Writes the number unchecked; the limits of the calendar are applied when it is read back.
void WriteDateTime(QIODevice &s, TDateTime v) { WriteDouble(s, v); }

void WriteGUID(QIODevice &s, const TGUID &v)
{
    auto b = v.ToBytes();
    WriteRaw(s, b.data(), 16);
}

// ---- Encodings ----------------------------------------------------------------------

namespace {
// The encoding handed to work done apart from its caller; -1: the thread's own one holds.
thread_local int LocalEncoding = -1;

// A local encoding wins over StreamStringEncoding, so string routines must ask here rather than
// look at either variable.
quint8 CurrentEncoding()
{
    return LocalEncoding >= 0 ? static_cast<quint8>(LocalEncoding) : StreamStringEncoding;
}
} // namespace

// Changes whichever variable is in force now and remembers which one it was, so the destructor
// restores the same one. Scopes must therefore end in reverse order of their creation, and on the
// thread that made them.
TStreamEncodingScope::TStreamEncodingScope(quint8 aEncoding)
    : FSaved(CurrentEncoding()), FLocal(LocalEncoding >= 0)
{
    if (FLocal)
        LocalEncoding = aEncoding;
    else
        StreamStringEncoding = aEncoding;
}

TStreamEncodingScope::~TStreamEncodingScope()
{
    if (FLocal)
        LocalEncoding = FSaved;
    else
        StreamStringEncoding = FSaved;
}

// Puts a local encoding in force without touching StreamStringEncoding. A TStreamEncodingScope
// opened inside it changes only the local one.
TLocalStreamEncoding::TLocalStreamEncoding(quint8 aEncoding) : FSaved(LocalEncoding)
{
    LocalEncoding = aEncoding;
}

TLocalStreamEncoding::~TLocalStreamEncoding()
{
    LocalEncoding = FSaved;
}

// An unknown code page raises before any text is encoded; enc serves only that test.
QByteArray EncodeAnsi(const QString &aText)
{
    const QString cp = TEnvironment::Get().AnsiCodePage();
    QStringEncoder enc(cp.toLatin1().constData());
    if (!enc.isValid())
        throw EEncodingError(QStringLiteral("Unsupported code page: %1").arg(cp));
    // Encode character by character so that a character without an ANSI form becomes "?"
    // whatever the converter's own substitution would be.
    QByteArray out;
    out.reserve(aText.size());
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype len = 1;
        // A surrogate pair is encoded as one character, so an emoji without an ANSI form becomes
        // one "?" and not two.
        if (aText[i].isHighSurrogate() && i + 1 < n && aText[i + 1].isLowSurrogate())
            len = 2;
        QStringEncoder one(cp.toLatin1().constData(), QStringConverter::Flag::Stateless);
        // encode does its work on conversion to QByteArray, so b must be built before hasError is
        // asked.
        QByteArray b = one.encode(QStringView(aText).mid(i, len));
        // A converter may report a missing form as an error, as no bytes, or as the substitute
        // byte 1A. The last test spares a text that really holds U+001A.
        if (one.hasError() || b.isEmpty() || (b.size() == 1 && b[0] == '\x1a' && aText[i] != QChar(0x1a)))
            out += '?';
        else
            out += b;
        // The loop adds one itself; this steps over the second half of a pair.
        i += len - 1;
    }
    return out;
}

// Raises only for an unknown code page; bytes it cannot map do not cause an exception, unlike in
// DecodeUTF8Strict.
QString DecodeAnsi(const QByteArray &aBytes)
{
    const QString cp = TEnvironment::Get().AnsiCodePage();
    QStringDecoder dec(cp.toLatin1().constData());
    if (!dec.isValid())
        throw EEncodingError(QStringLiteral("Unsupported code page: %1").arg(cp));
    return dec.decode(aBytes);
}

QString DecodeUTF8Strict(const QByteArray &aBytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a following
    // call.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding happens on conversion to QString; holding the result as auto would leave hasError
    // below with nothing to report.
    QString s = dec.decode(aBytes);
    if (dec.hasError())
        throw EEncodingError(QStringLiteral(
            "No mapping for the Unicode character exists in the target multi-byte code page"));
    return s;
}

// ---- Framings -----------------------------------------------------------------------

namespace {
QByteArray EncodeStreamString(const QString &aText)
{
    return CurrentEncoding() == sseAnsi ? EncodeAnsi(aText) : aText.toUtf8();
}

// Gathers the bits of all bytes and looks once at the end: one byte of 0x80 or more sets the top
// bit. An empty range is ASCII.
bool IsAscii(const char *aData, qsizetype aCount)
{
    unsigned char bits = 0;
    for (qsizetype i = 0; i < aCount; ++i)
        bits |= static_cast<unsigned char>(aData[i]);
    return bits < 0x80;
}

QString DecodeStreamString(const char *aData, qsizetype aCount)
{
    if (CurrentEncoding() == sseAnsi)
        return DecodeAnsi(QByteArray(aData, aCount));
    // ASCII is its own UTF-8 form.
    if (IsAscii(aData, aCount))
        return QString::fromLatin1(aData, aCount);
    // Wraps the bytes without copying, which is allowed because decoding is finished before the
    // function returns.
    return DecodeUTF8Strict(QByteArray::fromRawData(aData, aCount));
}
} // namespace

// The length counts encoded bytes, not characters: "é" in UTF-8 is 02 00 00 00 C3 A9.
void WriteStreamString(QIODevice &aStream, const QString &aText)
{
    const QByteArray b = EncodeStreamString(aText);
    WriteInt32(aStream, static_cast<qint32>(b.size()));
    WriteBytes(aStream, b);
}

namespace {
// Copies the UTF-16 units as bytes; true when they are all ASCII, whose UTF-8 form that is.
bool CopyAscii(char *aTarget, const QString &aText)
{
    const QChar *text = aText.constData();
    const qsizetype n = aText.size();
    char16_t bits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        bits |= c;
        aTarget[i] = static_cast<char>(c);
    }
    return bits < 0x80;
}
} // namespace

void WriteStreamString(TByteWriter &aStream, const QString &aText)
{
    if (CurrentEncoding() != sseAnsi) {
        // Most text is ASCII, whose UTF-8 form is one byte a character: written in place.
        const qsizetype n = aText.size();
        // Room for the length and the text is taken at once. "abc" becomes 03 00 00 00 61 62 63,
        // with the length filled in only after the text proved to be ASCII.
        char *p = aStream.Grow(4 + n);
        if (CopyAscii(p + 4, aText)) {
            qToLittleEndian<qint32>(static_cast<qint32>(n), p);
            return;
        }
        // Gives back exactly what was taken, so that the slower path starts at the same place.
        aStream.Shrink(4 + n);
    }
    const QByteArray b = EncodeStreamString(aText);
    WriteInt32(aStream, static_cast<qint32>(b.size()));
    WriteBytes(aStream, b);
}

// Produces the same bytes as writing JoinLines(aLines) as one string: a single length, then the
// lines with their breaks.
void WriteStreamLines(TByteWriter &aStream, const QStringList &aLines)
{
    if (CurrentEncoding() != sseAnsi) {
        // ASCII lines are written in place, without joining them first.
        qsizetype n = 0;
        // Two more units per line for CR LF: {"a", "bc"} takes 3 + 4 = 7 bytes after the length.
        for (const QString &line : aLines)
            n += line.size() + 2;
        char *p = aStream.Grow(4 + n);
        char *at = p + 4;
        bool ascii = true;
        for (const QString &line : aLines) {
            ascii = CopyAscii(at, line) && ascii;
            at += line.size();
            *at++ = '\r';
            *at++ = '\n';
        }
        if (ascii) {
            qToLittleEndian<qint32>(static_cast<qint32>(n), p);
            return;
        }
        aStream.Shrink(4 + n);
    }
    WriteStreamString(aStream, JoinLines(aLines));
}

// A length of 0 or below reads as an empty string; one greater than the bytes left raises.
QString ReadStreamString(QIODevice &aStream)
{
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return QString();
    const QByteArray b = ReadBytes(aStream, n);
    return DecodeStreamString(b.constData(), b.size());
}

QString ReadStreamString(TByteReader &aStream)
{
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return QString();
    return DecodeStreamString(aStream.Take(n), n);
}

QStringList ReadStreamLines(TByteReader &aStream)
{
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return QStringList();
    const char *bytes = aStream.Take(n);
    // An ASCII line is its own text; other texts are decoded whole, as line breaks may not
    // stand alone in every code page.
    if (CurrentEncoding() == sseAnsi || !IsAscii(bytes, n))
        return SplitLines(DecodeStreamString(bytes, n));
    QStringList lines;
    // A first pass counts the lines so that the list is allocated once; the second cuts them out.
    lines.reserve(ForEachLine(bytes, n, [](qsizetype, qsizetype) {}));
    ForEachLine(bytes, n, [&](qsizetype aStart, qsizetype aLength) { lines.append(QString::fromLatin1(bytes + aStart, aLength)); });
    return lines;
}

// The bytes go out as given, with no conversion, whatever encoding is in force.
void WriteStreamAnsiString(QIODevice &aStream, const QByteArray &aBytes)
{
    WriteInt32(aStream, static_cast<qint32>(aBytes.size()));
    WriteBytes(aStream, aBytes);
}

QByteArray ReadStreamAnsiString(QIODevice &aStream)
{
    const qint32 n = ReadInt32(aStream);
    return n <= 0 ? QByteArray() : ReadBytes(aStream, n);
}

// Here the length counts UTF-16 units, not bytes: "AB" is 02 00 00 00 41 00 42 00. The current
// encoding plays no part.
void WriteStreamWideString(QIODevice &aStream, const QString &aText)
{
    WriteInt32(aStream, static_cast<qint32>(aText.size()));
    for (QChar c : aText)
        WriteWord(aStream, c.unicode());
}

QString ReadStreamWideString(QIODevice &aStream)
{
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return QString();
    // Widened before doubling, as 1500000000 units are more bytes than a qint32 can hold.
    CheckStreamRemaining(aStream, static_cast<qint64>(n) * 2);
    const QByteArray b = ReadBytes(aStream, static_cast<qint64>(n) * 2);
    QString s(n, Qt::Uninitialized);
    for (qint32 i = 0; i < n; ++i)
        s[i] = QChar(qFromLittleEndian<quint16>(b.constData() + 2 * i));
    return s;
}

namespace {
template <typename TOut> void WriteIntList(TOut &aStream, const QList<qint32> &aList)
{
    WriteInt32(aStream, static_cast<qint32>(aList.size()));
    for (qint32 v : aList)
        WriteInt32(aStream, v);
}

// The target is cleared first, so no old items survive an empty list or an error. A count of 0 or
// less gives an empty list.
template <typename TIn> void ReadIntList(TIn &aStream, QList<qint32> &aList)
{
    aList.clear();
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return;
    CheckStreamRemaining(aStream, static_cast<qint64>(n) * 4);
    aList.reserve(n);
    for (qint32 i = 0; i < n; ++i)
        aList.append(ReadInt32(aStream));
}
} // namespace

void WriteStreamIntList(QIODevice &aStream, const QList<qint32> &aList) { WriteIntList(aStream, aList); }
void WriteStreamIntList(TByteWriter &aStream, const QList<qint32> &aList) { WriteIntList(aStream, aList); }
void ReadStreamIntList(QIODevice &aStream, QList<qint32> &aList) { ReadIntList(aStream, aList); }
void ReadStreamIntList(TByteReader &aStream, QList<qint32> &aList) { ReadIntList(aStream, aList); }

void WriteStreamGUIDList(QIODevice &aStream, const std::vector<TGUID> &aList)
{
    WriteInt32(aStream, static_cast<qint32>(aList.size()));
    for (const TGUID &g : aList)
        WriteGUID(aStream, g);
}

void ReadStreamGUIDList(QIODevice &aStream, std::vector<TGUID> &aList)
{
    aList.clear();
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return;
    // A GUID takes 16 bytes, so a count the stream cannot hold is refused before reserve asks for
    // the memory.
    CheckStreamRemaining(aStream, static_cast<qint64>(n) * 16);
    aList.reserve(static_cast<size_t>(n));
    for (qint32 i = 0; i < n; ++i)
        aList.push_back(ReadGUID(aStream));
}

void WriteStreamStrings(QIODevice &aStream, const QStringList &aStrings)
{
    WriteInt32(aStream, static_cast<qint32>(aStrings.size()));
    for (const QString &s : aStrings)
        WriteStreamString(aStream, s);
}

// If a string in the middle is damaged, the exception leaves the ones before it in aStrings.
void ReadStreamStrings(QIODevice &aStream, QStringList &aStrings)
{
    aStrings.clear();
    const qint32 n = ReadInt32(aStream);
    if (n <= 0)
        return;
    // Each string takes at least its 4-byte length.
    CheckStreamRemaining(aStream, static_cast<qint64>(n) * 4);
    for (qint32 i = 0; i < n; ++i)
        aStrings.append(ReadStreamString(aStream));
}

// Blocks are a 4-byte length and that many bytes, counted from 0. With blocks of 3, 0 and 5 bytes,
// index 2 passes over 4 + 3 and 4 + 0 bytes and returns the 5. On false aTarget is empty and the
// device stays where the walk stopped.
bool ReadNthStreamBlock(QIODevice &aStream, int aIndex, QByteArray &aTarget)
{
    aTarget.clear();
    for (int i = 0; i < aIndex; ++i) {
        if (StreamRemaining(aStream) < 4)
            return false;
        const qint32 len = ReadInt32(aStream);
        // Tested here so that a damaged length ends in false instead of the exception SkipBytes
        // would raise.
        if (len < 0 || len > StreamRemaining(aStream))
            return false;
        SkipBytes(aStream, len);
    }
    if (StreamRemaining(aStream) < 4)
        return false;
    const qint32 len = ReadInt32(aStream);
    // An empty block may be passed over on the way, but as the one asked for it counts as not
    // found.
    if (len <= 0 || len > StreamRemaining(aStream))
        return false;
    aTarget = ReadBytes(aStream, len);
    return aTarget.size() == len;
}
