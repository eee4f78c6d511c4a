#pragma once

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Zip packing of a stream: the whole content becomes a standard ZIP archive with the single
// entry "ZIPDATA", deflated or stored (whichever is smaller) and, with a password,
// protected by the traditional PKWARE encryption. Passwords are byte strings (callers
// convert text with EncodeAnsi); an empty one means none.
//
// Reading refuses anything but one stored or deflated entry, bounds the unpacked size before
// allocating it and checks the CRC, so damaged or hostile input raises an error rather than giving garbage.

// A damaged or unreadable archive, or one without the expected entry.
ZUV_DECLARE_EXCEPTION(EZipError, Exception)
// A missing or wrong password (the data file reports this as its own password error).
ZUV_DECLARE_EXCEPTION(EZipPasswordError, EZipError)

// Largest content unpacked from an archive.
constexpr qint64 MaxUnzippedSize = qint64(1) << 30;

QByteArray ZipBytes(const QByteArray &aData, const QByteArray &aPassword = QByteArray());

// ZipBytes deflates its content in blocks of KZipDeflateBlock bytes, each with the
// KZipDeflateWindow bytes before it as dictionary and ended on a byte boundary, so that the
// blocks join into one deflate stream that any inflater reads and each may be deflated apart.
constexpr qsizetype KZipDeflateBlock = qsizetype(1) << 20;
constexpr qsizetype KZipDeflateWindow = 32768;

// Bytes of a content that lie apart from the rest of it.
struct TByteSpan
{
    const char *Data = nullptr;
    qsizetype Size = 0;
};
// The block made of aParts in order, with aWindow (the bytes before it) as dictionary; aLast
// ends the stream. The block's bytes need not lie together: they are deflated as they lie.
// The result takes aRoom's memory when it is large enough. Raises EZipError when zlib fails.
QByteArray DeflateZipBlock(std::span<const TByteSpan> aParts, TByteSpan aWindow, bool aLast,
                           QByteArray aRoom = QByteArray());
// aSize bytes at aIn, with the aWindow bytes before them as dictionary.
QByteArray DeflateZipBlock(const char *aIn, qsizetype aSize, qsizetype aWindow, bool aLast);

// A content deflated elsewhere: its deflate stream in pieces that join in order.
struct TDeflatedContent
{
    std::vector<QByteArray> Pieces;
    qint64 Size = 0;
    quint32 Crc = 0;
};
// The archive ZipBytes gives for the content: aDeflated as the entry's data, or the content
// stored (aPlain, asked only when that could be the smaller) when that is smaller. The archive
// takes aRoom's memory when it is large enough.
QByteArray ZipDeflated(const TDeflatedContent &aDeflated, const QByteArray &aPassword,
                       const std::function<QByteArray()> &aPlain, QByteArray aRoom = QByteArray());

// An empty archive gives empty content.
QByteArray UnzipBytes(const QByteArray &aArchive, const QByteArray &aPassword = QByteArray());

// The deflated data of an archive's entry without a password, judged as UnzipBytes judges it
// (the same errors for what is found before unpacking); nothing for an empty, stored or
// encrypted entry or one whose packed bytes the zip library would not give in full, which are
// left to UnzipBytes.
struct TDeflatedEntry
{
    QByteArray Packed;
    qint64 Size = 0;
    std::optional<quint32> Crc;
};
// The packed bytes take aRoom's memory when it is large enough.
std::optional<TDeflatedEntry> DeflatedEntryOf(const QByteArray &aArchive, QByteArray aRoom = QByteArray());

// aFrom is read from its start; aTo is emptied and receives the result, position 0.
void ZipStreamTo(QIODevice &aFrom, QBuffer &aTo, const QByteArray &aPassword);
void UnzipStreamTo(QIODevice &aFrom, QBuffer &aTo, const QByteArray &aPassword);
// The buffer's content is replaced by its archive / its unpacked content; position 0.
void ZipStreamInPlace(QBuffer &aStream, const QByteArray &aPassword);
void UnzipStreamInPlace(QBuffer &aStream, const QByteArray &aPassword);

// A binary blob carried by a container (default icons, templates and styles).
class TBinaryData
{
public:
    TBinaryData() = default;
    virtual ~TBinaryData() = default;
    TBinaryData(const TBinaryData &) = delete;
    TBinaryData &operator=(const TBinaryData &) = delete;

    // The stored bytes := aData / the content in its plain form.
    virtual void AssignDataFromStream(const QByteArray &aData);
    virtual QByteArray AssignStreamFromData() const;
    // Moves the content in its plain form, so it passes between zipped and plain holders.
    void Assign(const TBinaryData &aSource);

    // The stored bytes as a resource carries them (for the zipped kind: the archive).
    const QByteArray &StoredBytes() const { return FStream; }
    // Appends resource bytes to the stored ones.
    void ReadResourceData(const QByteArray &aBytes) { FStream.append(aBytes); }
    // Whether a resource writer should write the stored bytes at all.
    bool HasResourceData() const { return !FStream.isEmpty(); }

protected:
    QByteArray FStream;
};

// Keeps its content zipped (with its password in the ANSI code page) and unzips it on demand.
class TZipBinaryData : public TBinaryData
{
public:
    const QString &Password() const { return FPassword; }
    void SetPassword(const QString &aValue) { FPassword = aValue; }

    void AssignDataFromStream(const QByteArray &aData) override;
    QByteArray AssignStreamFromData() const override;

private:
    QString FPassword;
};

class TBinaryContainer
{
public:
    TBinaryContainer();
    virtual ~TBinaryContainer() = default;
    TBinaryContainer(const TBinaryContainer &) = delete;
    TBinaryContainer &operator=(const TBinaryContainer &) = delete;

    TBinaryData &Data() const { return *FData; }
    // Takes over the given object's content.
    void SetData(const TBinaryData &aValue) { FData->Assign(aValue); }

protected:
    explicit TBinaryContainer(std::unique_ptr<TBinaryData> aData);

    std::unique_ptr<TBinaryData> FData;
};

class TZipBinaryContainer : public TBinaryContainer
{
public:
    TZipBinaryContainer();

    const QString &Password() const { return FPassword; }
    void SetPassword(const QString &aValue);

private:
    QString FPassword;
};
