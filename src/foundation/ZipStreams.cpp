#include "foundation/ZipStreams.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Streams.h"

#include <QtEndian>
#include <cstring>
#include <ctime>
#include <zip.h>
#include <zlib.h>

namespace {

const char *const EntryName = "ZIPDATA";

// Deflate cannot expand data by more than this factor; a larger claim is a forged size.
constexpr qint64 MaxDeflateRatio = 1032;

[[noreturn]] void RaiseOneFileError()
{
    throw EZipError(QStringLiteral("Invalid archive. Must contain only one file."));
}

QString ZipErrorText(zip_error_t *aError)
{
    return QStringLiteral("Zip archive error: %1").arg(QString::fromLocal8Bit(zip_error_strerror(aError)));
}

[[noreturn]] void RaiseZipError(int aCode, const QString &aText, bool aEncrypted)
{
    if (aCode == ZIP_ER_NOPASSWD || aCode == ZIP_ER_WRONGPASSWD)
        throw EZipPasswordError(aText);
    // With traditional encryption one wrong password in 256 passes the header check; the
    // data then fails to inflate or its CRC does not match.
    if (aEncrypted && (aCode == ZIP_ER_CRC || aCode == ZIP_ER_ZLIB || aCode == ZIP_ER_INCONS
                       || aCode == ZIP_ER_COMPRESSED_DATA))
        throw EZipPasswordError(QStringLiteral("Zip archive error: Wrong password or damaged archive"));
    throw EZipError(aText);
}

[[noreturn]] void RaiseZipError(zip_error_t *aError, bool aEncrypted = false)
{
    RaiseZipError(zip_error_code_zip(aError), ZipErrorText(aError), aEncrypted);
}

// The entry count of the end-of-central-directory record, looked at before the archive is
// opened so that a forged count never reaches an allocation. A count field of 0xFFFF
// (ZIP64: 65535 or more entries) is refused as well. Without a record the archive is left
// to the zip library, which reports it as not a zip file.
void CheckEntryCount(const QByteArray &aArchive)
{
    constexpr qint64 RecordSize = 22;
    const qint64 size = aArchive.size();
    const qint64 lowest = qMax<qint64>(0, size - RecordSize - 0xFFFF);
    for (qint64 pos = size - RecordSize; pos >= lowest; --pos)
    {
        const char *p = aArchive.constData() + pos;
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6)
        {
            if (qFromLittleEndian<quint16>(p + 10) != 1 || qFromLittleEndian<quint16>(p + 8) != 1)
                RaiseOneFileError();
            return;
        }
    }
}

// ---- Deflating ----------------------------------------------------------------------------

// An entry whose data is deflated already, as a zip source: the pieces in order, then the end.
struct TDeflatedSource
{
    const TDeflatedContent &Content;
    zip_uint64_t PackedSize = 0;
    time_t MTime = 0;
    size_t Piece = 0;
    qsizetype Pos = 0;
    zip_error_t Error{};
};

} // namespace

QByteArray DeflateZipBlock(std::span<const TByteSpan> aParts, TByteSpan aWindow, bool aLast, QByteArray aRoom)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZipError(QStringLiteral("Zip archive error: Zlib error"));
    bool ok = aWindow.Size == 0
              || deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(aWindow.Data), static_cast<uInt>(aWindow.Size))
                     == Z_OK;
    qsizetype size = 0;
    for (const TByteSpan &part : aParts)
        size += part.Size;
    // Room for the block as deflate bounds it, plus the flush's empty stored block.
    QByteArray bytes = std::move(aRoom);
    bytes.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(size))) + 64);
    // The parts go in as one input (deflate's output does not depend on how its input is cut);
    // only the end flushes.
    for (size_t i = 0; ok && i <= aParts.size(); ++i) {
        const bool end = i == aParts.size();
        const int flush = !end ? Z_NO_FLUSH : aLast ? Z_FINISH : Z_SYNC_FLUSH;
        if (!end) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(aParts[i].Data));
            z.avail_in = static_cast<uInt>(aParts[i].Size);
        }
        for (;;) {
            z.next_out = reinterpret_cast<Bytef *>(bytes.data()) + z.total_out;
            z.avail_out = static_cast<uInt>(bytes.size() - static_cast<qsizetype>(z.total_out));
            const int result = deflate(&z, flush);
            if (flush == Z_NO_FLUSH ? z.avail_in == 0
                : aLast             ? result == Z_STREAM_END
                                    : (result == Z_OK && z.avail_in == 0 && z.avail_out > 0))
                break;
            if (result != Z_OK && result != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            bytes.resize(bytes.size() * 2);
        }
    }
    bytes.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    if (!ok)
        throw EZipError(QStringLiteral("Zip archive error: Zlib error"));
    return bytes;
}

QByteArray DeflateZipBlock(const char *aIn, qsizetype aSize, qsizetype aWindow, bool aLast)
{
    const TByteSpan part{aIn, aSize};
    return DeflateZipBlock({&part, 1}, {aIn - aWindow, aWindow}, aLast);
}

namespace {

zip_int64_t DeflatedSource(void *aState, void *aData, zip_uint64_t aLength, zip_source_cmd_t aCommand)
{
    auto &source = *static_cast<TDeflatedSource *>(aState);
    const TDeflatedContent &content = source.Content;
    switch (aCommand) {
    case ZIP_SOURCE_OPEN:
        source.Piece = 0;
        source.Pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t done = 0;
        while (done < aLength && source.Piece < content.Pieces.size()) {
            const QByteArray &bytes = content.Pieces[source.Piece];
            const auto n = static_cast<qsizetype>(
                qMin<zip_uint64_t>(aLength - done, static_cast<zip_uint64_t>(bytes.size() - source.Pos)));
            std::memcpy(static_cast<char *>(aData) + done, bytes.constData() + source.Pos, static_cast<size_t>(n));
            done += static_cast<zip_uint64_t>(n);
            source.Pos += n;
            if (source.Pos == bytes.size()) {
                ++source.Piece;
                source.Pos = 0;
            }
        }
        return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(aData);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(content.Size);
        stat->comp_size = source.PackedSize;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = static_cast<zip_uint32_t>(content.Crc);
        stat->mtime = source.MTime;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME
                      | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.Error, aData, aLength);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source.Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive as the zip library writes it, into the memory of Bytes: a caller that packs again
// and again hands over the memory of its last archive rather than have fresh pages faulted in.
struct TArchiveTarget
{
    QByteArray Bytes;
    qsizetype WritePos = 0;
    qsizetype ReadPos = 0;
    zip_error_t Error{};
};

zip_int64_t ArchiveTarget(void *aState, void *aData, zip_uint64_t aLength, zip_source_cmd_t aCommand)
{
    auto &target = *static_cast<TArchiveTarget *>(aState);
    QByteArray &bytes = target.Bytes;
    const auto seek = [&](qsizetype &aPos) -> zip_int64_t {
        const zip_int64_t at = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(aPos),
                                                              static_cast<zip_uint64_t>(bytes.size()), aData, aLength,
                                                              &target.Error);
        if (at < 0)
            return -1;
        aPos = static_cast<qsizetype>(at);
        return 0;
    };
    switch (aCommand) {
    case ZIP_SOURCE_OPEN:
        target.ReadPos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const auto n = static_cast<qsizetype>(
            qMin<zip_uint64_t>(aLength, static_cast<zip_uint64_t>(bytes.size() - target.ReadPos)));
        std::memcpy(aData, bytes.constData() + target.ReadPos, static_cast<size_t>(n));
        target.ReadPos += n;
        return n;
    }
    case ZIP_SOURCE_SEEK:
        return seek(target.ReadPos);
    case ZIP_SOURCE_TELL:
        return target.ReadPos;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(aData);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(bytes.size());
        stat->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        bytes.truncate(0);
        target.WritePos = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        const qsizetype end = target.WritePos + static_cast<qsizetype>(aLength);
        if (end > bytes.capacity())
            bytes.reserve(qMax(end, bytes.capacity() * 2));
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + target.WritePos, aData, static_cast<size_t>(aLength));
        target.WritePos = end;
        return static_cast<zip_int64_t>(aLength);
    }
    case ZIP_SOURCE_SEEK_WRITE:
        return seek(target.WritePos);
    case ZIP_SOURCE_TELL_WRITE:
        return target.WritePos;
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target.Error, aData, aLength);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&target.Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An archive with the one entry: aDeflated as it stands, or else aPlain compressed with aMethod;
// written into aRoom's memory where it is large enough.
QByteArray BuildArchive(TDeflatedSource *aDeflated, const QByteArray &aPlain, const QByteArray &aPassword,
                        zip_int32_t aMethod, QByteArray aRoom = QByteArray())
{
    TArchiveTarget target{std::move(aRoom)};
    target.Bytes.truncate(0);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_function_create(ArchiveTarget, &target, &error);
    zip_t *archive = source != nullptr ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    if (archive == nullptr)
    {
        if (source != nullptr)
            zip_source_free(source);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(text);
    }
    zip_error_fini(&error);

    // The archive owns the target from here: discarding it frees the target too.
    auto fail = [&]() {
        const QString text = ZipErrorText(zip_get_error(archive));
        zip_discard(archive);
        throw EZipError(text);
    };

    zip_source_t *content =
        aDeflated != nullptr
            ? zip_source_function(archive, DeflatedSource, aDeflated)
            : zip_source_buffer(archive, aPlain.constData(), static_cast<zip_uint64_t>(aPlain.size()), 0);
    if (content == nullptr)
        fail();
    const zip_int64_t index = zip_file_add(archive, EntryName, content, ZIP_FL_ENC_UTF_8);
    if (index < 0)
    {
        zip_source_free(content);
        fail();
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // A deflated entry comes deflated already (at the fastest level: the data file packs its
    // whole task tree on every save, and the level is no part of the format). An empty entry
    // is stored by the zip library whatever the method.
    if (zip_set_file_compression(archive, entry, aMethod, aMethod == ZIP_CM_DEFLATE ? 1 : 0) < 0)
        fail();
    if (aPassword.isEmpty())
    {
        // The entry's time comes from the environment's clock, as every time stamp does.
        const time_t mtime = static_cast<time_t>(DateTimeToQDateTime(Now()).toSecsSinceEpoch());
        if (zip_file_set_mtime(archive, entry, mtime, 0) < 0)
            fail();
    }
    // Encrypted entries keep the zip library's own time: its traditional encryption derives
    // the password check byte from the content's original time, so a changed time would
    // make every reader reject the password. (Their bytes differ per run anyway: the
    // encryption header is random.)
    else if (zip_file_set_encryption(archive, entry, ZIP_EM_TRAD_PKWARE, aPassword.constData()) < 0)
        fail();
    if (zip_close(archive) < 0)
        fail();
    return std::move(target.Bytes);
}

QByteArray ReadAll(QIODevice &aStream)
{
    if (!aStream.seek(0))
        throw EReadError(QStringLiteral("Stream read error"));
    return ReadBytes(aStream, aStream.size());
}

void SetContent(QBuffer &aStream, const QByteArray &aData)
{
    if (!aStream.isOpen())
        aStream.open(QIODevice::ReadWrite);
    aStream.buffer() = aData;
    aStream.seek(0);
}

} // namespace

QByteArray ZipDeflated(const TDeflatedContent &aDeflated, const QByteArray &aPassword,
                       const std::function<QByteArray()> &aPlain, QByteArray aRoom)
{
    TDeflatedSource source{aDeflated};
    for (const QByteArray &piece : aDeflated.Pieces)
        source.PackedSize += static_cast<zip_uint64_t>(piece.size());
    // One time for the entry and for the encryption header's check byte, as the zip
    // library's own memory sources give.
    source.MTime = std::time(nullptr);
    const QByteArray deflated = aDeflated.Pieces.empty()
                                    ? BuildArchive(nullptr, QByteArray(), aPassword, ZIP_CM_DEFLATE)
                                    : BuildArchive(&source, QByteArray(), aPassword, ZIP_CM_DEFLATE, std::move(aRoom));
    // A stored archive is always longer than its data, so only then can it be the smaller.
    if (deflated.size() > aDeflated.Size) {
        QByteArray stored = BuildArchive(nullptr, aPlain(), aPassword, ZIP_CM_STORE);
        if (stored.size() < deflated.size())
            return stored;
    }
    return deflated;
}

QByteArray ZipBytes(const QByteArray &aData, const QByteArray &aPassword)
{
    TDeflatedContent content;
    content.Size = aData.size();
    content.Crc = static_cast<quint32>(crc32_z(0, reinterpret_cast<const Bytef *>(aData.constData()),
                                               static_cast<z_size_t>(aData.size())));
    for (qsizetype start = 0; start < aData.size(); start += KZipDeflateBlock) {
        const qsizetype size = qMin(KZipDeflateBlock, aData.size() - start);
        content.Pieces.push_back(DeflateZipBlock(aData.constData() + start, size, qMin(KZipDeflateWindow, start),
                                                 start + size == aData.size()));
    }
    return ZipDeflated(content, aPassword, [&aData] { return aData; });
}


namespace {

// The archive opened, its one entry found and its sizes judged, as far as reading goes without
// unpacking; closed with the object.
class TOpenedEntry
{
public:
    explicit TOpenedEntry(const QByteArray &aArchive)
    {
        CheckEntryCount(aArchive);

        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source =
            zip_source_buffer_create(aArchive.constData(), static_cast<zip_uint64_t>(aArchive.size()), 0, &error);
        FArchive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        if (FArchive == nullptr)
        {
            if (source != nullptr)
                zip_source_free(source);
            const int code = zip_error_code_zip(&error);
            const QString text = ZipErrorText(&error);
            zip_error_fini(&error);
            RaiseZipError(code, text, false);
        }
        zip_error_fini(&error);
        try
        {
            Check(aArchive);
        }
        catch (...)
        {
            zip_discard(FArchive);
            throw;
        }
    }
    ~TOpenedEntry()
    {
        if (File != nullptr)
            zip_fclose(File);
        zip_discard(FArchive);
    }
    TOpenedEntry(const TOpenedEntry &) = delete;
    TOpenedEntry &operator=(const TOpenedEntry &) = delete;

    // Opens the entry's data (with ZIP_FL_COMPRESSED: as it is packed).
    void Open(const QByteArray &aPassword, zip_flags_t aFlags)
    {
        File = aPassword.isEmpty() ? zip_fopen_index(FArchive, Index, aFlags)
                                   : zip_fopen_index_encrypted(FArchive, Index, aFlags, aPassword.constData());
        if (File == nullptr)
            RaiseZipError(zip_get_error(FArchive), Encrypted);
    }

    zip_uint64_t Index = 0;
    zip_stat_t Stat{};
    bool Encrypted = false;
    qint64 Size = 0;
    qint64 Packed = 0;
    zip_file_t *File = nullptr;

private:
    void Check(const QByteArray &aArchive)
    {
        if (zip_get_num_entries(FArchive, 0) != 1)
            RaiseOneFileError();
        const zip_int64_t index = zip_name_locate(FArchive, EntryName, 0);
        if (index < 0)
            throw EZipError(
                QStringLiteral("Zip archive error: the archive holds no entry \"%1\"").arg(QLatin1String(EntryName)));
        Index = static_cast<zip_uint64_t>(index);

        zip_stat_init(&Stat);
        if (zip_stat_index(FArchive, Index, 0, &Stat) < 0)
            RaiseZipError(zip_get_error(FArchive));
        const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
        if ((Stat.valid & needed) != needed)
            throw EZipError(QStringLiteral("Zip archive error: the entry's sizes are unknown"));
        Encrypted = (Stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && Stat.encryption_method != ZIP_EM_NONE;
        // Refused here rather than by opening the entry: the zip library leaks memory on that
        // path, and a forged flag (strong encryption) is enough to take it.
        if (Encrypted && !zip_encryption_method_supported(Stat.encryption_method, 0))
            throw EZipError(QStringLiteral("Zip archive error: Encryption method not supported"));

        // The entry is stored or deflated; only for those can the unpacked size the archive
        // claims be judged against the packed bytes before it is allocated.
        if (Stat.comp_method != ZIP_CM_STORE && Stat.comp_method != ZIP_CM_DEFLATE)
            throw EZipError(QStringLiteral("Zip archive error: Compression method not supported"));
        Packed = static_cast<qint64>(qMin<zip_uint64_t>(Stat.comp_size, zip_uint64_t(aArchive.size())));
        qint64 limit = MaxUnzippedSize;
        if (Stat.comp_method == ZIP_CM_STORE)
            limit = qMin(limit, Packed);
        else
            limit = qMin(limit, Packed * MaxDeflateRatio + 64);
        if (Stat.size > zip_uint64_t(limit))
            throw EZipError(QStringLiteral("Zip archive error: the entry's size is not believable"));
        Size = static_cast<qint64>(Stat.size);
    }

    zip_t *FArchive = nullptr;
};

} // namespace

QByteArray UnzipBytes(const QByteArray &aArchive, const QByteArray &aPassword)
{
    if (aArchive.isEmpty())
        return QByteArray();
    TOpenedEntry entry(aArchive);
    entry.Open(aPassword, 0);

    const qint64 size = entry.Size;
    QByteArray result(static_cast<qsizetype>(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size)
    {
        const zip_int64_t n = zip_fread(entry.File, result.data() + done, static_cast<zip_uint64_t>(size - done));
        if (n < 0)
            RaiseZipError(zip_file_get_error(entry.File), entry.Encrypted);
        if (n == 0)
            throw EZipError(QStringLiteral("Zip archive error: the entry is shorter than its stated size"));
        done += n;
    }
    // Reading on to the end makes the zip library compare the CRC.
    char extra = 0;
    const zip_int64_t n = zip_fread(entry.File, &extra, 1);
    if (n < 0)
        RaiseZipError(zip_file_get_error(entry.File), entry.Encrypted);
    if (n > 0)
        throw EZipError(QStringLiteral("Zip archive error: the entry is longer than its stated size"));
    return result;
}


std::optional<TDeflatedEntry> DeflatedEntryOf(const QByteArray &aArchive, QByteArray aRoom)
{
    if (aArchive.isEmpty())
        return std::nullopt;
    TOpenedEntry entry(aArchive);
    if (entry.Encrypted || entry.Stat.comp_method != ZIP_CM_DEFLATE || entry.Size == 0)
        return std::nullopt;
    entry.Open(QByteArray(), ZIP_FL_COMPRESSED);
    TDeflatedEntry result;
    result.Packed = std::move(aRoom);
    result.Packed.resize(static_cast<qsizetype>(entry.Packed));
    qint64 done = 0;
    while (done < entry.Packed) {
        const zip_int64_t n =
            zip_fread(entry.File, result.Packed.data() + done, static_cast<zip_uint64_t>(entry.Packed - done));
        if (n <= 0)
            break;
        done += n;
    }
    // Anything odd about the packed bytes is left to the zip library to name.
    if (done != entry.Packed || zip_uint64_t(done) != entry.Stat.comp_size)
        return std::nullopt;
    result.Size = entry.Size;
    if ((entry.Stat.valid & ZIP_STAT_CRC) != 0)
        result.Crc = entry.Stat.crc;
    return result;
}

void ZipStreamTo(QIODevice &aFrom, QBuffer &aTo, const QByteArray &aPassword)
{
    SetContent(aTo, ZipBytes(ReadAll(aFrom), aPassword));
}

void UnzipStreamTo(QIODevice &aFrom, QBuffer &aTo, const QByteArray &aPassword)
{
    SetContent(aTo, UnzipBytes(ReadAll(aFrom), aPassword));
}

void ZipStreamInPlace(QBuffer &aStream, const QByteArray &aPassword)
{
    SetContent(aStream, ZipBytes(aStream.data(), aPassword));
}

void UnzipStreamInPlace(QBuffer &aStream, const QByteArray &aPassword)
{
    SetContent(aStream, UnzipBytes(aStream.data(), aPassword));
}

// ---- Binary data and containers ------------------------------------------------------

void TBinaryData::AssignDataFromStream(const QByteArray &aData)
{
    FStream = aData;
}

QByteArray TBinaryData::AssignStreamFromData() const
{
    return FStream;
}

void TBinaryData::Assign(const TBinaryData &aSource)
{
    if (&aSource == this)
        return;
    AssignDataFromStream(aSource.AssignStreamFromData());
}

void TZipBinaryData::AssignDataFromStream(const QByteArray &aData)
{
    FStream = aData.isEmpty() ? QByteArray() : ZipBytes(aData, EncodeAnsi(FPassword));
}

QByteArray TZipBinaryData::AssignStreamFromData() const
{
    return FStream.isEmpty() ? QByteArray() : UnzipBytes(FStream, EncodeAnsi(FPassword));
}

TBinaryContainer::TBinaryContainer() : FData(std::make_unique<TBinaryData>()) {}

TBinaryContainer::TBinaryContainer(std::unique_ptr<TBinaryData> aData) : FData(std::move(aData)) {}

TZipBinaryContainer::TZipBinaryContainer() : TBinaryContainer(std::make_unique<TZipBinaryData>()) {}

void TZipBinaryContainer::SetPassword(const QString &aValue)
{
    FPassword = aValue;
    static_cast<TZipBinaryData &>(*FData).SetPassword(aValue);
}
