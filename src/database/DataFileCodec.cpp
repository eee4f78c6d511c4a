#include "database/DataFileCodec.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <zlib.h>

namespace {

constexpr int KMaxWorkers = 8;

// A tree is written in runs of about this many records (a head or a tail each, about a block's
// bytes), and in one run on the caller's side below two of them.
constexpr size_t KRunRecords = 16384;

int DefaultWorkers()
{
    return std::clamp(QThread::idealThreadCount(), 1, KMaxWorkers);
}

// One pool for the whole process, so that the workers never outnumber the processors.
QThreadPool &Workers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(DefaultWorkers());
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// aWork done by a worker; its result or its exception come with the future.
template <typename TWork> auto StartWork(TWork &&aWork)
{
    using TResult = std::invoke_result_t<TWork>;
    auto task = std::make_shared<std::packaged_task<TResult()>>(std::forward<TWork>(aWork));
    std::future<TResult> result = task->get_future();
    Workers().start([task] { (*task)(); });
    return result;
}

} // namespace

void SetDataFileCodecWorkers(int aCount)
{
    Workers().setMaxThreadCount(aCount > 0 ? aCount : DefaultWorkers());
}

// ---- Packing ----------------------------------------------------------------------------------

TSectionPacker::TSectionPacker() = default;

TSectionPacker::~TSectionPacker()
{
    WaitForBlocks();
}

void TSectionPacker::WaitForBlocks()
{
    for (TBlock &block : FBlocks)
        if (block.Done.valid())
            block.Done.wait();
}

TTaskNode::TRecordRuns TSectionPacker::RecordRuns()
{
    return [this](TByteWriter &aStream, size_t aCount, const std::function<void(TByteWriter &, size_t, size_t)> &aWriteRun) {
        if (&aStream != &FWriter || aCount < 2 * KRunRecords)
            aWriteRun(aStream, 0, aCount);
        else
            WriteRuns(aCount, aWriteRun);
    };
}

void TSectionPacker::WriteRuns(size_t aCount, const std::function<void(TByteWriter &, size_t, size_t)> &aWriteRun)
{
    CutWriter();
    const size_t runs = aCount / KRunRecords;
    // The workers write strings as the caller's side does now, whoever changes the process-wide
    // encoding meanwhile.
    const quint8 encoding = StreamStringEncoding;
    std::vector<std::future<QByteArray>> written;
    written.reserve(runs);
    try {
        for (size_t r = 0; r < runs; ++r)
            written.push_back(StartWork([&aWriteRun, encoding, first = aCount * r / runs, end = aCount * (r + 1) / runs] {
                const TLocalStreamEncoding scope(encoding);
                TByteWriter run;
                aWriteRun(run, first, end);
                return run.Take();
            }));
        // Each run is deflated as soon as those before it are written.
        for (std::future<QByteArray> &run : written)
            AddPiece(run.get());
    } catch (...) {
        // The runs use the caller's records: none may outlive this call.
        for (std::future<QByteArray> &run : written)
            if (run.valid())
                run.wait();
        throw;
    }
}

void TSectionPacker::CutWriter()
{
    if (FWriter.Size() > 0)
        AddPiece(FWriter.Take());
}

void TSectionPacker::AddPiece(QByteArray aPiece)
{
    if (aPiece.isEmpty())
        return;
    FPieceStarts.push_back(FSize);
    FSize += aPiece.size();
    FPieces.push_back(std::move(aPiece));
    HandBlocks(false);
}

QByteArray TSectionPacker::Copy(qint64 aFrom, qint64 aTo) const
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(aTo - aFrom));
    const auto first = std::upper_bound(FPieceStarts.begin(), FPieceStarts.end(), aFrom) - FPieceStarts.begin() - 1;
    for (size_t i = static_cast<size_t>(first); i < FPieces.size() && FPieceStarts[i] < aTo; ++i) {
        const qint64 start = FPieceStarts[i];
        const qint64 from = qMax(aFrom, start) - start;
        const qint64 to = qMin<qint64>(aTo - start, FPieces[i].size());
        bytes.append(FPieces[i].constData() + from, static_cast<qsizetype>(to - from));
    }
    return bytes;
}

// A block goes on once a byte follows it (or with aLast, at the end), so that only the one that
// ends the content ends the deflate stream.
void TSectionPacker::HandBlocks(bool aLast)
{
    while (FSize - FHanded > KZipDeflateBlock || (aLast && FHanded < FSize)) {
        const qint64 start = FHanded;
        const qsizetype size = static_cast<qsizetype>(qMin<qint64>(KZipDeflateBlock, FSize - start));
        const qsizetype window = static_cast<qsizetype>(qMin<qint64>(KZipDeflateWindow, start));
        const bool last = start + size == FSize;
        // Deflated where it lies when one piece holds it with its window, else from a copy.
        const size_t piece =
            static_cast<size_t>(std::upper_bound(FPieceStarts.begin(), FPieceStarts.end(), start - window)
                                - FPieceStarts.begin() - 1);
        QByteArray buffer;
        qsizetype offset = window;
        if (start + size <= FPieceStarts[piece] + FPieces[piece].size()) {
            buffer = FPieces[piece];
            offset = static_cast<qsizetype>(start - FPieceStarts[piece]);
        } else {
            buffer = Copy(start - window, start + size);
        }
        TBlock &block = FBlocks.emplace_back();
        block.Size = size;
        block.Done = StartWork([&block, buffer, offset, size, window, last] {
            const char *in = buffer.constData() + offset;
            try {
                block.Deflated = DeflateZipBlock(in, size, window, last);
            } catch (const EZipError &) {
                throw;
            } catch (...) {
                throw EZipError(QStringLiteral("Zip archive error: Zlib error"));
            }
            block.Crc = static_cast<quint32>(libdeflate_crc32(0, in, static_cast<size_t>(size)));
        });
        FHanded += size;
    }
}

QByteArray TSectionPacker::Finish(const QByteArray &aPassword)
{
    CutWriter();
    HandBlocks(true);
    TDeflatedContent content;
    content.Size = FSize;
    uLong crc = crc32_z(0, nullptr, 0);
    content.Pieces.reserve(FBlocks.size());
    for (TBlock &block : FBlocks) {
        block.Done.get();
        crc = crc32_combine(crc, block.Crc, static_cast<z_off_t>(block.Size));
        content.Pieces.push_back(std::move(block.Deflated));
    }
    content.Crc = static_cast<quint32>(crc);
    return ZipDeflated(content, aPassword, [this] { return Copy(0, FSize); });
}

// ---- Unpacking --------------------------------------------------------------------------------

QByteArray UnpackSection(const QByteArray &aArchive, const QByteArray &aPassword)
{
    if (aPassword.isEmpty()) {
        if (const std::optional<TDeflatedEntry> entry = DeflatedEntryOf(aArchive)) {
            QByteArray content(static_cast<qsizetype>(entry->Size), Qt::Uninitialized);
            libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
            size_t size = 0;
            const bool ok = inflater != nullptr
                            && libdeflate_deflate_decompress(inflater, entry->Packed.constData(),
                                                             static_cast<size_t>(entry->Packed.size()), content.data(),
                                                             static_cast<size_t>(content.size()), &size)
                                   == LIBDEFLATE_SUCCESS
                            && size == static_cast<size_t>(content.size())
                            && (!entry->Crc
                                || libdeflate_crc32(0, content.constData(), size) == static_cast<unsigned>(*entry->Crc));
            libdeflate_free_decompressor(inflater);
            if (ok)
                return content;
        }
    }
    // Encrypted and stored entries, and whatever the one pass refused, take the zip library's
    // road, which names the fault.
    return UnzipBytes(aArchive, aPassword);
}

TUnpackingSection::TUnpackingSection(const QByteArray &aArchive)
    : FContent(StartWork([aArchive] { return UnpackSection(aArchive, QByteArray()); }))
{
}

QByteArray TUnpackingSection::Take()
{
    return FContent.get();
}
