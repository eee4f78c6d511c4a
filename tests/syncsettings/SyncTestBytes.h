#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <memory>

// Builds the expected bytes of a stream, little-endian, field by field.
class TBytes
{
public:
    TBytes &I32(qint32 v) { return Raw(&v, 4); }
    TBytes &I64(qint64 v) { return Raw(&v, 8); }
    TBytes &B(quint8 v) { return Raw(&v, 1); }
    TBytes &D(double v) { return Raw(&v, 8); }
    // A stream string in UTF-8 (the default encoding).
    TBytes &S(const QString &s)
    {
        const QByteArray b = s.toUtf8();
        I32(static_cast<qint32>(b.size()));
        FData += b;
        return *this;
    }
    TBytes &Bytes(const QByteArray &b)
    {
        I32(static_cast<qint32>(b.size()));
        FData += b;
        return *this;
    }
    TBytes &Append(const QByteArray &b)
    {
        FData += b;
        return *this;
    }
    const QByteArray &Data() const { return FData; }

private:
    TBytes &Raw(const void *p, int n)
    {
        // The test machines are little-endian, as the format is.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
        FData.append(static_cast<const char *>(p), n);
        return *this;
    }
    QByteArray FData;
};

// A read buffer over aData.
inline std::unique_ptr<QBuffer> ReadBuffer(const QByteArray &aData)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(aData);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}
