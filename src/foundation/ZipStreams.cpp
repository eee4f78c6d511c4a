#include "foundation/ZipStreams.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Streams.h"

#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>
#include <zip.h>
#include <zlib.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const char *const EntryName = "ZIPDATA";

// Deflate cannot expand data by more than this factor; a larger claim is a forged size.
constexpr qint64 MaxDeflateRatio = 1032;

// The bytes unpacked before a reader waiting for them is told.
constexpr qint64 KInflateChunk = qint64(1) << 17;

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

// ---- Deflating in parallel ----------------------------------------------------------------
//
// A large content (the data file's task tree) is deflated in blocks of fixed size, each on
// its own thread with the 32 KB before it as dictionary and ended on a byte boundary (a sync
// flush), so that the blocks join into one deflate stream that any inflater reads. The
// bytes depend only on the content, never on the number of threads or on when the blocks
// arrive.

constexpr qsizetype KDeflateBlock = qsizetype(1) << 20;
constexpr qsizetype KDeflateWindow = 32768;

// ---- CRC-32 ---------------------------------------------------------------------------------
//
// zlib's CRC-32, by carry-less multiplication where the processor has it: a tenth of the
// deflating's time otherwise. Folding 64 bytes at a time, as described by Gopal et al., "Fast
// CRC Computation for Generic Polynomials Using PCLMULQDQ Instruction" (Intel, 2009).

#if defined(__x86_64__)
// aAcc carried over the next 16 bytes aNext.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldInto(__m128i aAcc, __m128i aNext, __m128i aK)
{
    const __m128i low = _mm_clmulepi64_si128(aAcc, aK, 0x00);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(aAcc, aK, 0x11), aNext), low);
}

// The CRC register (not inverted) after aSize bytes, aSize >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) quint32 FoldCrc(const uchar *aData, size_t aSize, quint32 aCrc)
{
    alignas(16) static const quint64 k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const quint64 k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const quint64 k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const quint64 poly[] = {0x01db710641, 0x01f7011641};
    const auto load = [](const uchar *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };

    __m128i x1 = _mm_xor_si128(load(aData), _mm_cvtsi32_si128(static_cast<int>(aCrc)));
    __m128i x2 = load(aData + 16);
    __m128i x3 = load(aData + 32);
    __m128i x4 = load(aData + 48);
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(k1k2));
    aData += 64;
    aSize -= 64;
    for (; aSize >= 64; aData += 64, aSize -= 64) {
        const __m128i f1 = _mm_clmulepi64_si128(x1, k, 0x00);
        const __m128i f2 = _mm_clmulepi64_si128(x2, k, 0x00);
        const __m128i f3 = _mm_clmulepi64_si128(x3, k, 0x00);
        const __m128i f4 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), f1), load(aData));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x11), f2), load(aData + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x11), f3), load(aData + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x11), f4), load(aData + 48));
    }
    // Four lanes into one, then the remaining 16-byte pieces.
    k = _mm_load_si128(reinterpret_cast<const __m128i *>(k3k4));
    x1 = FoldInto(FoldInto(FoldInto(x1, x2, k), x3, k), x4, k);
    for (; aSize >= 16; aData += 16, aSize -= 16)
        x1 = FoldInto(x1, load(aData), k);
    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k5k0));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), _mm_srli_si128(x1, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i *>(poly));
    __m128i r = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10);
    r = _mm_clmulepi64_si128(_mm_and_si128(r, mask), k, 0x00);
    return static_cast<quint32>(_mm_extract_epi32(_mm_xor_si128(x1, r), 1));
}
#endif

uLong Crc32(const Bytef *aData, qsizetype aSize)
{
    uLong crc = 0;
#if defined(__x86_64__)
    static const bool folding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    if (folding && aSize >= 64) {
        const auto size = static_cast<size_t>(aSize) & ~size_t(15);
        crc = ~FoldCrc(aData, size, ~static_cast<quint32>(crc)) & 0xffffffffu;
        aData += size;
        aSize -= static_cast<qsizetype>(size);
    }
#endif
    return crc32_z(crc, aData, static_cast<z_size_t>(aSize));
}

struct TDeflatedBlock
{
    QByteArray Bytes;
    uLong Crc = 0;
    bool Ok = false;
};

// aSize bytes at aIn, with the aWindow bytes before them as dictionary.
void DeflateBlock(const char *aIn, qsizetype aSize, qsizetype aWindow, bool aLast, TDeflatedBlock &aBlock)
{
    const auto *in = reinterpret_cast<const Bytef *>(aIn);
    aBlock.Crc = Crc32(in, aSize);
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    bool ok = aWindow == 0 || deflateSetDictionary(&z, in - aWindow, static_cast<uInt>(aWindow)) == Z_OK;
    // Room for the block as deflate bounds it, plus the flush's empty stored block.
    aBlock.Bytes.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(aSize))) + 64);
    z.next_in = const_cast<Bytef *>(in);
    z.avail_in = static_cast<uInt>(aSize);
    while (ok) {
        z.next_out = reinterpret_cast<Bytef *>(aBlock.Bytes.data()) + z.total_out;
        z.avail_out = static_cast<uInt>(aBlock.Bytes.size() - static_cast<qsizetype>(z.total_out));
        const int result = deflate(&z, aLast ? Z_FINISH : Z_SYNC_FLUSH);
        if (aLast ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0 && z.avail_out > 0))
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            ok = false;
        else
            aBlock.Bytes.resize(aBlock.Bytes.size() * 2);
    }
    aBlock.Bytes.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    aBlock.Ok = ok;
}

// What an archive entry whose data is deflated already carries.
struct TDeflatedContent
{
    std::vector<TDeflatedBlock> Blocks;
    zip_uint64_t Size = 0;
    zip_uint64_t PackedSize = 0;
    uLong Crc = 0;
    time_t MTime = 0;
    size_t Block = 0;
    qsizetype Pos = 0;
    zip_error_t Error{};
};

} // namespace

// Deflates the blocks it is given on worker threads, and on the caller's in Finish.
class TParallelDeflater
{
public:
    TParallelDeflater()
        : FMaxWorkers(std::clamp<unsigned>(std::thread::hardware_concurrency(), 2, 8) - 1)
    {
        FWorkers.reserve(FMaxWorkers);
    }
    ~TParallelDeflater() { Stop(); }
    TParallelDeflater(const TParallelDeflater &) = delete;
    TParallelDeflater &operator=(const TParallelDeflater &) = delete;

    bool IsEmpty() const { return FJobs.empty(); }

    // aCount bytes at aOffset of aBuffer, whose 32 KB before them (fewer at the content's
    // start) are the content's too; aLast ends the content.
    void Add(const QByteArray &aBuffer, qsizetype aOffset, qsizetype aCount, bool aLast)
    {
        {
            const std::lock_guard lock(FMutex);
            FJobs.push_back(TJob{aBuffer, aOffset, aCount, aLast, {}});
        }
        FReady.notify_one();
        // One content block needs no thread; the caller deflates the last block anyway.
        if (!aLast && FWorkers.size() < FMaxWorkers) {
            try {
                FWorkers.emplace_back([this] { Work(); });
            } catch (const std::system_error &) {
                // No more threads: the ones there are (or Finish) do the work.
            }
        }
    }

    // The content deflated, once the last block is added.
    TDeflatedContent Finish()
    {
        {
            const std::lock_guard lock(FMutex);
            FClosed = true;
        }
        FReady.notify_all();
        while (TJob *job = Next())
            Deflate(*job);
        FWorkers.clear();

        TDeflatedContent content;
        content.Crc = crc32_z(0, nullptr, 0);
        content.Blocks.reserve(FJobs.size());
        for (TJob &job : FJobs) {
            if (!job.Result.Ok)
                throw EZipError(QStringLiteral("Zip archive error: Zlib error"));
            content.Crc = crc32_combine(content.Crc, job.Result.Crc, static_cast<z_off_t>(job.Count));
            content.Size += static_cast<zip_uint64_t>(job.Count);
            content.PackedSize += static_cast<zip_uint64_t>(job.Result.Bytes.size());
            content.Blocks.push_back(std::move(job.Result));
        }
        // One time for the entry and for the encryption header's check byte, as the zip
        // library's own memory sources give.
        content.MTime = std::time(nullptr);
        return content;
    }

    // The content as given.
    QByteArray Plain() const
    {
        QByteArray plain;
        for (const TJob &job : FJobs)
            plain.append(job.Buffer.constData() + job.Offset, job.Count);
        return plain;
    }

private:
    struct TJob
    {
        QByteArray Buffer;
        qsizetype Offset;
        qsizetype Count;
        bool Last;
        TDeflatedBlock Result;
    };

    // The next job nobody has taken, or null.
    TJob *Next()
    {
        const std::lock_guard lock(FMutex);
        return FNext < FJobs.size() ? &FJobs[FNext++] : nullptr;
    }

    static void Deflate(TJob &aJob)
    {
        try {
            DeflateBlock(aJob.Buffer.constData() + aJob.Offset, aJob.Count, qMin(KDeflateWindow, aJob.Offset),
                         aJob.Last, aJob.Result);
        } catch (...) {
            // Out of memory: the block stays not Ok and Finish raises.
        }
    }

    void Work()
    {
        for (;;) {
            TJob *job = nullptr;
            {
                std::unique_lock lock(FMutex);
                FReady.wait(lock, [this] { return FStopped || FClosed || FNext < FJobs.size(); });
                if (FStopped || FNext >= FJobs.size())
                    return;
                job = &FJobs[FNext++];
            }
            Deflate(*job);
        }
    }

    // Lets the workers end after the block they are on, and waits for them.
    void Stop()
    {
        {
            const std::lock_guard lock(FMutex);
            FStopped = true;
        }
        FReady.notify_all();
        FWorkers.clear();
    }

    const unsigned FMaxWorkers;
    std::mutex FMutex;
    std::condition_variable FReady;
    // A deque keeps the jobs in place while more are added.
    std::deque<TJob> FJobs;
    size_t FNext = 0;
    bool FClosed = false;
    bool FStopped = false;
    std::vector<std::jthread> FWorkers;
};

namespace {

// The entry's data as a zip source that says it is deflated, so that the zip library writes
// (and encrypts) it as it stands.
zip_int64_t DeflatedSource(void *aState, void *aData, zip_uint64_t aLength, zip_source_cmd_t aCommand)
{
    auto &content = *static_cast<TDeflatedContent *>(aState);
    switch (aCommand) {
    case ZIP_SOURCE_OPEN:
        content.Block = 0;
        content.Pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t done = 0;
        while (done < aLength && content.Block < content.Blocks.size()) {
            const QByteArray &bytes = content.Blocks[content.Block].Bytes;
            const auto n = static_cast<qsizetype>(
                qMin<zip_uint64_t>(aLength - done, static_cast<zip_uint64_t>(bytes.size() - content.Pos)));
            std::memcpy(static_cast<char *>(aData) + done, bytes.constData() + content.Pos, static_cast<size_t>(n));
            done += static_cast<zip_uint64_t>(n);
            content.Pos += n;
            if (content.Pos == bytes.size()) {
                ++content.Block;
                content.Pos = 0;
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
        stat->size = content.Size;
        stat->comp_size = content.PackedSize;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = static_cast<zip_uint32_t>(content.Crc);
        stat->mtime = content.MTime;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME
                      | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&content.Error, aData, aLength);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&content.Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An archive with the one entry: aDeflated as it stands, or else aPlain compressed with aMethod.
QByteArray BuildArchive(TDeflatedContent *aDeflated, const QByteArray &aPlain, const QByteArray &aPassword,
                        zip_int32_t aMethod)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr)
    {
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(text);
    }
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr)
    {
        zip_source_free(target);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EZipError(text);
    }
    zip_error_fini(&error);
    // The archive bytes stay in the source after the archive is closed.
    zip_source_keep(target);

    auto fail = [&]() {
        const QString text = ZipErrorText(zip_get_error(archive));
        zip_discard(archive);
        zip_source_free(target);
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

    QByteArray result;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) < 0 || zip_source_open(target) < 0)
    {
        zip_source_free(target);
        throw EZipError(QStringLiteral("Zip archive error: cannot read the packed archive"));
    }
    result.resize(static_cast<qsizetype>(stat.size));
    const zip_int64_t read = zip_source_read(target, result.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    if (read != static_cast<zip_int64_t>(stat.size))
        throw EZipError(QStringLiteral("Zip archive error: cannot read the packed archive"));
    return result;
}

// The archive of the content aDeflater was given, deflated or stored, whichever is smaller.
QByteArray ArchiveOf(TParallelDeflater &aDeflater, const QByteArray &aPassword)
{
    TDeflatedContent content;
    QByteArray deflated;
    if (aDeflater.IsEmpty())
        deflated = BuildArchive(nullptr, QByteArray(), aPassword, ZIP_CM_DEFLATE);
    else {
        content = aDeflater.Finish();
        deflated = BuildArchive(&content, QByteArray(), aPassword, ZIP_CM_DEFLATE);
    }
    // A stored archive is always longer than its data, so only then can it be the smaller.
    if (zip_uint64_t(deflated.size()) > content.Size)
    {
        QByteArray stored = BuildArchive(nullptr, aDeflater.Plain(), aPassword, ZIP_CM_STORE);
        if (stored.size() < deflated.size())
            return stored;
    }
    return deflated;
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

QByteArray ZipBytes(const QByteArray &aData, const QByteArray &aPassword)
{
    TParallelDeflater deflater;
    for (qsizetype start = 0; start < aData.size(); start += KDeflateBlock) {
        const qsizetype size = qMin(KDeflateBlock, aData.size() - start);
        deflater.Add(aData, start, size, start + size == aData.size());
    }
    return ArchiveOf(deflater, aPassword);
}

TZipWriter::TZipWriter() : FDeflater(std::make_unique<TParallelDeflater>())
{
    FWriter.HandBlocksTo(KDeflateBlock, KDeflateWindow,
                         [deflater = FDeflater.get()](const QByteArray &aBuffer, qsizetype aOffset, qsizetype aCount,
                                                      bool aLast) { deflater->Add(aBuffer, aOffset, aCount, aLast); });
}

TZipWriter::~TZipWriter() = default;

QByteArray TZipWriter::Finish(const QByteArray &aPassword)
{
    FWriter.FinishBlocks();
    QByteArray archive = ArchiveOf(*FDeflater, aPassword);
    // The plain content goes now rather than with the writer.
    FDeflater.reset();
    return archive;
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

// ---- Unpacking while the content is read ------------------------------------------------

TUnzipStream::TUnzipStream(const QByteArray &aArchive, const QByteArray &aPassword)
    : FArchive(aArchive), FPassword(aPassword)
{
    QByteArray packed;
    if (!aArchive.isEmpty())
    {
        TOpenedEntry entry(aArchive);
        // Encrypted and stored entries, and what is too small to gain, take the zip
        // library's own road.
        if (aPassword.isEmpty() && !entry.Encrypted && entry.Stat.comp_method == ZIP_CM_DEFLATE
            && entry.Size > 0)
        {
            entry.Open(aPassword, ZIP_FL_COMPRESSED);
            packed = QByteArray(static_cast<qsizetype>(entry.Packed), Qt::Uninitialized);
            qint64 done = 0;
            while (done < entry.Packed)
            {
                const zip_int64_t n = zip_fread(entry.File, packed.data() + done,
                                                static_cast<zip_uint64_t>(entry.Packed - done));
                if (n <= 0)
                    break;
                done += n;
            }
            // Anything odd about the packed bytes is left to the zip library to name.
            if (done == entry.Packed && zip_uint64_t(done) == entry.Stat.comp_size)
            {
                FContent = QByteArray(static_cast<qsizetype>(entry.Size), Qt::Uninitialized);
                FOut = FContent.data();
                if ((entry.Stat.valid & ZIP_STAT_CRC) != 0)
                    FCrc = entry.Stat.crc;
            }
            else
            {
                packed.clear();
            }
        }
    }
    if (packed.isEmpty())
    {
        FContent = UnzipBytes(aArchive, aPassword);
        FReady.store(FContent.size());
        FStopped = true;
        return;
    }
    // Without threads to spare the work is done here.
    try
    {
        FWorker = std::thread([this, packed]() { Inflate(packed); });
    }
    catch (const std::system_error &)
    {
        Inflate(packed);
    }
    try
    {
        FCrcWorker = std::thread([this]() { CheckCrc(); });
    }
    catch (const std::system_error &)
    {
        CheckCrc();
    }
}

TUnzipStream::~TUnzipStream()
{
    FCancel.store(true);
    for (std::thread *worker : {&FWorker, &FCrcWorker})
        if (worker->joinable())
            worker->join();
}

// Gives up (leaving the error to the zip library's own road) wherever that road would fail:
// bad data, more or fewer bytes than stated (and CheckCrc: a CRC that does not match).
void TUnzipStream::Inflate(const QByteArray &aPacked) noexcept
{
    bool ok = false;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) == Z_OK)
    {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(aPacked.constData()));
        z.avail_in = static_cast<uInt>(aPacked.size());
        auto *out = reinterpret_cast<Bytef *>(FOut);
        const qint64 size = FContent.size();
        qint64 done = 0;
        int result = Z_OK;
        while (done < size && result == Z_OK && !FCancel.load(std::memory_order_relaxed))
        {
            z.next_out = out + done;
            z.avail_out = static_cast<uInt>(qMin<qint64>(KInflateChunk, size - done));
            result = inflate(&z, Z_NO_FLUSH);
            done += static_cast<qint64>(z.next_out - (out + done));
            Publish(done);
            // Without input left the stream ends where it is, as the zip library takes it.
            if (result == Z_BUF_ERROR && z.avail_in == 0)
                break;
        }
        if (done == size && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR))
        {
            // Nothing may follow the stated size.
            Bytef extra[64];
            while (result == Z_OK)
            {
                z.next_out = extra;
                z.avail_out = sizeof(extra);
                result = inflate(&z, Z_NO_FLUSH);
                if (z.avail_out != sizeof(extra))
                    result = Z_DATA_ERROR;
            }
            ok = result == Z_STREAM_END || (result == Z_BUF_ERROR && z.avail_in == 0);
        }
        inflateEnd(&z);
    }
    {
        std::lock_guard lock(FMutex);
        FInflated = ok ? 1 : -1;
    }
    FArrived.notify_all();
}

// The CRC of the bytes as they arrive, on a thread of its own; the end of unpacking.
void TUnzipStream::CheckCrc() noexcept
{
    uLong crc = crc32_z(0, nullptr, 0);
    qint64 done = 0;
    for (;;)
    {
        qint64 ready = 0;
        {
            std::unique_lock lock(FMutex);
            FArrived.wait(lock, [&] { return FInflated != 0 || FReady.load(std::memory_order_acquire) > done; });
            ready = FReady.load(std::memory_order_acquire);
            if (ready == done)
                break;
        }
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(FOut) + done, static_cast<z_size_t>(ready - done));
        done = ready;
    }
    {
        std::lock_guard lock(FMutex);
        FFailed = FInflated < 0 || (FCrc && *FCrc != static_cast<quint32>(crc));
        FStopped = true;
    }
    FArrived.notify_all();
}

void TUnzipStream::Publish(qint64 aReady)
{
    FReady.store(aReady, std::memory_order_release);
    std::lock_guard lock(FMutex);
    FArrived.notify_all();
}

qint64 TUnzipStream::WaitFor(qint64 aCount) noexcept
{
    qint64 ready = FReady.load(std::memory_order_acquire);
    if (ready >= aCount)
        return ready;
    std::unique_lock lock(FMutex);
    FArrived.wait(lock, [&] { return FStopped || FReady.load(std::memory_order_acquire) >= aCount; });
    return FReady.load(std::memory_order_acquire);
}

void TUnzipStream::Finish()
{
    for (std::thread *worker : {&FWorker, &FCrcWorker})
        if (worker->joinable())
            worker->join();
    if (!FFailed)
        return;
    // The zip library's own road names the fault as it always did.
    if (UnzipBytes(FArchive, FPassword) != FContent)
        throw EZipError(QStringLiteral("Zip archive error: Compressed data invalid"));
    FFailed = false;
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
