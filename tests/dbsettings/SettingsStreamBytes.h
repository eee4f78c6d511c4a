/*
 * Builds byte arrays that tests compare with what an object streamed, and opens such arrays for
 * reading back. Calls on the builder chain, since each append returns the builder itself;
 * WrittenBytes captures the output of a save callback and OpenForRead feeds bytes to a reader.
 */
#pragma once

#include "foundation/GUIDs.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QtEndian>

// Builds the expected bytes of a stream record field by field (little-endian, UTF-8 strings).
class TBytes
{
public:
    TBytes &I32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        FData.append(b, 4);
        return *this;
    }
    TBytes &U16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        FData.append(b, 2);
        return *this;
    }
    TBytes &B(quint8 v)
    {
        FData.append(static_cast<char>(v));
        return *this;
    }
    TBytes &Dbl(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        FData.append(b, 8);
        return *this;
    }
    TBytes &Str(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        // The prefix counts UTF-8 bytes, not characters: "ö" is written as 2, then C3 B6. An empty
        // string is four zero bytes.
        I32(static_cast<qint32>(u.size()));
        FData.append(u);
        return *this;
    }
    TBytes &Raw(const QByteArray &a)
    {
        FData.append(a);
        return *this;
    }
    TBytes &Guid(const TGUID &g)
    {
        const auto b = g.ToBytes();
        FData.append(reinterpret_cast<const char *>(b.data()), 16);
        return *this;
    }
    const QByteArray &Data() const { return FData; }
    operator QByteArray() const { return FData; }

private:
    QByteArray FData;
};

// The bytes an object writes with aSave(buffer).
template <class F> QByteArray WrittenBytes(F aSave)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    aSave(buf);
    return buf.data();
}

// A read-only buffer over aBytes for a reader.
inline void OpenForRead(QBuffer &aBuf, const QByteArray &aBytes)
{
    aBuf.setData(aBytes);
    aBuf.open(QIODevice::ReadOnly);
}

inline TGUID TestGUID(quint8 aSeed)
{
    // Seed 5 gives D1 = 0x01020305 and a first D4 byte of 5, so different seeds yield different
    // GUIDs.
    TGUID g;
    g.D1 = 0x01020300u + aSeed;
    g.D2 = 0x0405;
    g.D3 = 0x0607;
    g.D4 = {aSeed, 1, 2, 3, 4, 5, 6, 7};
    return g;
}
