#pragma once

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

// Packs what is written into Writer() into the bytes ZipBytes gives for it, deflating on
// worker threads while the content is still being written. Destroyed unfinished (an error
// on the way), it stops its workers.
class TZipWriter
{
public:
    TZipWriter();
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    TByteWriter &Writer() { return FWriter; }
    // Once, when the content is written.
    QByteArray Finish(const QByteArray &aPassword);

private:
    std::unique_ptr<class TParallelDeflater> FDeflater;
    TByteWriter FWriter;
};
// An empty archive gives empty content.
QByteArray UnzipBytes(const QByteArray &aArchive, const QByteArray &aPassword = QByteArray());

// An archive's content unpacked on a helper thread while the caller reads the part that has
// arrived (the data file's task tree). It fails where UnzipBytes fails, with the same errors:
// those found before unpacking the constructor raises; those found while unpacking, Finish
// raises, and the bytes that never arrived make the caller's reads fail meanwhile.
// Encrypted and stored entries are unpacked in the constructor.
class TUnzipStream : public TArrivingBytes
{
public:
    TUnzipStream(const QByteArray &aArchive, const QByteArray &aPassword);
    // Stops unpacking and waits for the helper.
    ~TUnzipStream() override;
    TUnzipStream(const TUnzipStream &) = delete;
    TUnzipStream &operator=(const TUnzipStream &) = delete;

    // The content as far as it has arrived, in its full stated size.
    const char *Data() const { return FContent.constData(); }
    qint64 Size() const { return FContent.size(); }
    qint64 WaitFor(qint64 aCount) noexcept override;
    // Waits for the end of unpacking and raises what UnzipBytes raises for the archive.
    void Finish();

private:
    void Inflate(const QByteArray &aPacked) noexcept;
    void CheckCrc() noexcept;
    void Publish(qint64 aReady);

    QByteArray FArchive;
    QByteArray FPassword;
    QByteArray FContent;
    char *FOut = nullptr;
    std::optional<quint32> FCrc;
    std::atomic<qint64> FReady{0};
    std::atomic<bool> FCancel{false};
    std::mutex FMutex;
    std::condition_variable FArrived;
    int FInflated = 0; // 1 in full, -1 given up
    bool FStopped = false;
    bool FFailed = false;
    std::thread FWorker;
    std::thread FCrcWorker;
};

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
