#include "database/DataFileCodec.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <zlib.h>

#if defined(__SANITIZE_THREAD__)
#include <functional>
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr int KMaxWorkers = 8;

// A tree is written in runs of about this many records (a head or a tail each; half a block's
// bytes in a typical tree, so that the workers share the runs evenly and the first blocks go on
// early), and in one run on the caller's side below two of them.
constexpr size_t KRunRecords = 4096;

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
#if defined(__SANITIZE_THREAD__)
    // The pool hands the work over under a lock of the uninstrumented Qt library: said here, so
    // that ThreadSanitizer sees the hand-off and still looks for races inside the work.
    std::function<void()> run = [task] {
        __tsan_acquire(&Workers());
        (*task)();
    };
    __tsan_release(&Workers()); // after the callable is built, so that its captures are covered
    Workers().start(std::move(run));
#else
    Workers().start([task] { (*task)(); });
#endif
    return result;
}

// Memory of the sections packed or unpacked before, for the next: memory the system hands out
// afresh costs a page fault for every page written, more than the writing itself, and the
// allocator gives large blocks back to the system as soon as they are freed.
class TStock
{
public:
    // An empty buffer with room for at least aCapacity bytes: the smallest kept that has it, so
    // that the runs and the blocks of one save find again the buffers of the last.
    QByteArray Take(qsizetype aCapacity)
    {
        {
            const std::lock_guard lock(FLock);
            auto best = FBuffers.end();
            for (auto it = FBuffers.begin(); it != FBuffers.end(); ++it)
                if (it->capacity() >= aCapacity && (best == FBuffers.end() || it->capacity() < best->capacity()))
                    best = it;
            if (best != FBuffers.end()) {
                QByteArray buffer = std::move(*best);
                FBuffers.erase(best);
                FBytes -= buffer.capacity();
                return buffer;
            }
        }
        QByteArray buffer;
        buffer.reserve(aCapacity);
        return buffer;
    }

    void Give(QByteArray aBuffer)
    {
        if (!aBuffer.isDetached() || aBuffer.capacity() < KSmallest)
            return;
        aBuffer.truncate(0);
        const std::lock_guard lock(FLock);
        if (FBytes + aBuffer.capacity() > KLargest)
            return;
        FBytes += aBuffer.capacity();
        FBuffers.push_back(std::move(aBuffer));
    }

    qsizetype Bytes()
    {
        const std::lock_guard lock(FLock);
        return FBytes;
    }

    void Free()
    {
        std::vector<QByteArray> freed;
        const std::lock_guard lock(FLock);
        freed.swap(FBuffers);
        FBytes = 0;
    }

private:
    // Smaller buffers the allocator keeps well by itself; more than the largest is not held.
    static constexpr qsizetype KSmallest = qsizetype(1) << 16;
    static constexpr qsizetype KLargest = qsizetype(1) << 27;
    std::mutex FLock;
    std::vector<QByteArray> FBuffers;
    qsizetype FBytes = 0;
};

// Never destroyed, as what follows: a database that lives to the process's exit lets the codec
// go after the statics' destructors have run.
TStock &Stock()
{
    static TStock *const stock = new TStock;
    return *stock;
}

// The sections' content packed and unpacked so far, for TSectionWorkScope.
std::atomic<qint64> SectionBytes{0};

// A save or a load whose sections come to this much leaves enough freed to look at.
constexpr qint64 KLargeWork = qint64(1) << 24;
// Freed memory the allocator may hold after a large save or load; beyond it, the freed memory
// goes back to the system. A save the stock holds leaves far less freed; a larger one leaves the
// excess (its runs, the tree a load replaced).
constexpr size_t KMostHeldFree = size_t(1) << 26;
// The same once no database is left: what a process keeps between files.
constexpr size_t KMostHeldFreeIdle = size_t(1) << 22;

// Gives the pages of the allocator's free memory back to the system (every thread's allocator
// alike), when it holds more than aMost bytes free.
void GiveBackFreeMemory(size_t aMost)
{
#if defined(__GLIBC__)
    if (mallinfo2().fordblks > aMost)
        malloc_trim(0);
#else
    Q_UNUSED(aMost);
#endif
}

class TDelayedReturn;
TDelayedReturn &DelayedReturn();

// Gives freed memory back a while after the last large save or load, once none is running: pages
// given back are faulted in afresh by the next save, which nearly doubled the time of large saves
// that follow one another; a program left alone pays nothing. Its thread lives only while memory
// waits to go back, and is joined when the last database goes and at exit.
class TDelayedReturn
{
public:
    TDelayedReturn() { std::atexit([] { DelayedReturn().Close(); }); }

    void Begin()
    {
        const std::lock_guard lock(FLock);
        ++FRunning;
    }

    void End(bool bLarge)
    {
        std::unique_lock lock(FLock);
        --FRunning;
        if (!bLarge && !FDue)
            return;
        FDue = std::chrono::steady_clock::now() + KDelay;
        if (FThreadRunning) {
            FWake.notify_one();
            return;
        }
        if (!FClosed) {
            // A thread that ended by itself has nothing left to do but return.
            if (FThread.joinable())
                FThread.join();
            try {
                FThread = std::thread([this] { Run(); });
                FThreadRunning = true;
                return;
            } catch (const std::system_error &) {
            }
        }
        // No thread to wait with: the memory goes back now.
        FDue.reset();
        lock.unlock();
        GiveBackFreeMemory(KMostHeldFree);
    }

    // The memory went back otherwise: nothing is left to wait for, and the thread is gone when
    // this returns.
    void Stop()
    {
        std::thread ending;
        {
            const std::lock_guard lock(FLock);
            FDue.reset();
            FWake.notify_one();
            ending.swap(FThread);
        }
        if (ending.joinable())
            ending.join();
    }

    bool Waiting()
    {
        const std::lock_guard lock(FLock);
        return FThreadRunning;
    }

private:
    static constexpr std::chrono::seconds KDelay{2};

    // At exit no thread outlives the program's end; a save after it gives back at once.
    void Close()
    {
        {
            const std::lock_guard lock(FLock);
            FClosed = true;
        }
        Stop();
    }

    void Run()
    {
        std::unique_lock lock(FLock);
        while (FDue) {
            if (FRunning > 0) {
                // A save or load still running sets the time again when it ends.
                FWake.wait(lock);
            } else if (std::chrono::steady_clock::now() < *FDue) {
                FWake.wait_until(lock, *FDue);
            } else {
                FDue.reset();
                lock.unlock();
                GiveBackFreeMemory(KMostHeldFree);
                lock.lock();
            }
        }
        FThreadRunning = false;
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::optional<std::chrono::steady_clock::time_point> FDue;
    std::thread FThread;
    int FRunning = 0;
    bool FThreadRunning = false;
    bool FClosed = false;
};

// Never destroyed: a database that lives to the process's exit reaches it after the statics'
// destructors have run.
TDelayedReturn &DelayedReturn()
{
    static TDelayedReturn *const delayed = new TDelayedReturn;
    return *delayed;
}

// The databases that hold the codec, under their lock.
struct THolders
{
    std::mutex Lock;
    int Count = 0;
};

THolders &Holders()
{
    static THolders *const holders = new THolders;
    return *holders;
}

} // namespace

TDataFileCodecHold::TDataFileCodecHold()
{
    const std::lock_guard lock(Holders().Lock);
    ++Holders().Count;
}

// What is kept for the next save or load goes: the packers' stock and the record list.
TDataFileCodecHold::~TDataFileCodecHold()
{
    const std::lock_guard lock(Holders().Lock);
    if (--Holders().Count > 0)
        return;
    Stock().Free();
    TTaskNode::FreeKeptWriteMemory();
    DelayedReturn().Stop();
    GiveBackFreeMemory(KMostHeldFreeIdle);
}

TSectionWorkScope::TSectionWorkScope() : FStart(SectionBytes.load())
{
    DelayedReturn().Begin();
}

TSectionWorkScope::~TSectionWorkScope()
{
    DelayedReturn().End(SectionBytes.load() - FStart >= KLargeWork);
}

qsizetype DataFileCodecKeptBytes()
{
    return Stock().Bytes();
}

bool DataFileCodecReturnWaiting()
{
    return DelayedReturn().Waiting();
}

void SetDataFileCodecWorkers(int aCount)
{
    Workers().setMaxThreadCount(aCount > 0 ? aCount : DefaultWorkers());
}

// ---- Packing ----------------------------------------------------------------------------------

TSectionPacker::TSectionPacker() = default;

TSectionPacker::~TSectionPacker()
{
    WaitForBlocks();
    for (QByteArray &piece : FPieces)
        Stock().Give(std::move(piece));
    for (TBlock &block : FBlocks)
        Stock().Give(std::move(block.Deflated));
    Stock().Give(std::move(FArchive));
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
    // The workers write strings in the encoding of the caller's thread, not in their own.
    const quint8 encoding = StreamStringEncoding;
    // The records' bytes so far, so that a run takes the room it will need at once rather than
    // growing into it by copies.
    std::atomic<qint64> bytes{0};
    std::atomic<qint64> records{0};
    std::vector<std::future<QByteArray>> written;
    written.reserve(runs);
    try {
        for (size_t r = 0; r < runs; ++r)
            written.push_back(StartWork([&aWriteRun, &bytes, &records, encoding, first = aCount * r / runs,
                                         end = aCount * (r + 1) / runs] {
                const TLocalStreamEncoding scope(encoding);
                const auto count = static_cast<qint64>(end - first);
                const qint64 seen = records.load();
                TByteWriter run(Stock().Take(seen > 0 ? static_cast<qsizetype>(bytes.load() * count / seen * 9 / 8)
                                                      : KZipDeflateBlock / 2));
                aWriteRun(run, first, end);
                bytes += run.Size();
                records += count;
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

std::vector<TByteSpan> TSectionPacker::Spans(qint64 aFrom, qint64 aTo) const
{
    std::vector<TByteSpan> spans;
    const auto first = std::upper_bound(FPieceStarts.begin(), FPieceStarts.end(), aFrom) - FPieceStarts.begin() - 1;
    for (size_t i = static_cast<size_t>(first); i < FPieces.size() && FPieceStarts[i] < aTo; ++i) {
        const qint64 start = FPieceStarts[i];
        const qint64 from = qMax(aFrom, start) - start;
        const qint64 to = qMin<qint64>(aTo - start, FPieces[i].size());
        spans.push_back({FPieces[i].constData() + from, static_cast<qsizetype>(to - from)});
    }
    return spans;
}

// A block goes on once a byte follows it (or with aLast, at the end), so that only the one that
// ends the content ends the deflate stream. It is deflated where its bytes lie: the pieces stay
// unchanged until the packer is done with them.
void TSectionPacker::HandBlocks(bool aLast)
{
    while (FSize - FHanded > KZipDeflateBlock || (aLast && FHanded < FSize)) {
        const qint64 start = FHanded;
        const qint64 size = qMin<qint64>(KZipDeflateBlock, FSize - start);
        const bool last = start + size == FSize;
        std::vector<TByteSpan> parts = Spans(start, start + size);
        // The window is copied only when it lies in two pieces.
        std::vector<TByteSpan> window = Spans(start - qMin<qint64>(KZipDeflateWindow, start), start);
        QByteArray joined;
        if (window.size() > 1) {
            for (const TByteSpan &span : window)
                joined.append(span.Data, span.Size);
            window = {{joined.constData(), joined.size()}};
        }
        TBlock &block = FBlocks.emplace_back();
        block.Size = size;
        block.Done = StartWork([&block, parts = std::move(parts), joined,
                                window = window.empty() ? TByteSpan() : window.front(), size, last] {
            try {
                block.Deflated = DeflateZipBlock(
                    parts, window, last, Stock().Take(static_cast<qsizetype>(compressBound(static_cast<uLong>(size))) + 64));
            } catch (const EZipError &) {
                throw;
            } catch (...) {
                throw EZipError(QStringLiteral("Zip archive error: Zlib error"));
            }
            unsigned crc = 0;
            for (const TByteSpan &part : parts)
                crc = libdeflate_crc32(crc, part.Data, static_cast<size_t>(part.Size));
            block.Crc = static_cast<quint32>(crc);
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
    SectionBytes += FSize;
    qsizetype packed = 0;
    for (const QByteArray &piece : content.Pieces)
        packed += piece.size();
    // Room for the headers too: the entry's name, the encryption header, the central directory.
    FArchive = ZipDeflated(
        content, aPassword,
        [this] {
            QByteArray plain;
            plain.reserve(static_cast<qsizetype>(FSize));
            for (const QByteArray &piece : FPieces)
                plain.append(piece);
            return plain;
        },
        Stock().Take(packed + 4096));
    for (QByteArray &piece : content.Pieces)
        Stock().Give(std::move(piece));
    return FArchive;
}

// ---- Unpacking --------------------------------------------------------------------------------

QByteArray UnpackSection(const QByteArray &aArchive, const QByteArray &aPassword)
{
    if (aPassword.isEmpty()) {
        if (std::optional<TDeflatedEntry> entry = DeflatedEntryOf(aArchive, Stock().Take(aArchive.size()))) {
            QByteArray content = SectionMemory(static_cast<qsizetype>(entry->Size));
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
            Stock().Give(std::move(entry->Packed));
            if (ok) {
                SectionBytes += content.size();
                return content;
            }
            Stock().Give(std::move(content));
        }
    }
    // Encrypted and stored entries, and whatever the one pass refused, take the zip library's
    // road, which names the fault.
    QByteArray content = UnzipBytes(aArchive, aPassword);
    SectionBytes += content.size();
    return content;
}

QByteArray SectionMemory(qsizetype aSize)
{
    QByteArray bytes = Stock().Take(aSize);
    bytes.resize(aSize);
    return bytes;
}

void RecycleSection(QByteArray aBytes)
{
    Stock().Give(std::move(aBytes));
}

TUnpackingSection::TUnpackingSection(const QByteArray &aArchive)
    : FContent(StartWork([archive = aArchive]() mutable {
          QByteArray content = UnpackSection(archive, QByteArray());
          RecycleSection(std::move(archive));
          return content;
      }))
{
}

QByteArray TUnpackingSection::Take()
{
    return FContent.get();
}
