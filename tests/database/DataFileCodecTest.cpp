#include "database/DataFileCodec.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/ZipStreams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

namespace {

constexpr qsizetype KBlock = KZipDeflateBlock;

// Restores the default number of workers.
struct TWorkers
{
    explicit TWorkers(int aCount) { SetDataFileCodecWorkers(aCount); }
    ~TWorkers() { SetDataFileCodecWorkers(0); }
};

// What unpacking gave: the content, or the class and text of the fault.
QString Outcome(const std::function<QByteArray()> &aUnpack)
{
    try {
        return QString::fromLatin1(aUnpack().toBase64());
    } catch (const Exception &e) {
        return QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
    }
}

// 30,000 tasks in folders of a hundred: enough for the tree to be written in runs.
void FillLargeTree(TTavoroDataBase &aDB, int aTasks = 30000)
{
    TTaskNode *top = nullptr;
    for (int i = 0; i < aTasks; ++i) {
        if (i % 100 == 0)
            top = aDB.TaskTreeRoot()->AddChild(QStringLiteral("Folder %1").arg(i), -1);
        TTaskNode *task = top->AddChild(QStringLiteral("Task %1 Grüße").arg(i), -1);
        task->SetEffort(i % 97);
        if (i % 3 == 0)
            task->Note() = QStringList{QStringLiteral("Line of %1").arg(i), QStringLiteral("Вася")};
    }
}

void ExpectLargeTree(TTavoroDataBase &aDB)
{
    ASSERT_EQ(aDB.TaskTreeRoot()->ChildCount(), 300);
    const TTaskNode *last = aDB.TaskTreeRoot()->Child(299);
    ASSERT_EQ(last->ChildCount(), 100);
    EXPECT_EQ(last->Child(99)->Caption(), QStringLiteral("Task 29999 Grüße"));
    EXPECT_EQ(last->Child(97)->Note(), (QStringList{QStringLiteral("Line of 29997"), QStringLiteral("Вася")}));
}

QByteArray SavedBody(TTavoroDataBase &aDB)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aDB.SaveToStream(buffer, QByteArray(), TTavoroDataBase::KDataFileVersion);
    return buffer.data();
}

void LoadBody(TTavoroDataBase &aDB, QByteArray aBytes)
{
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    aDB.LoadFromStream(buffer, QByteArray(), false);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_THREAD__)
// The resident bytes of the main thread's heap, from /proc/self/smaps.
qint64 HeapResidentBytes()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    bool inHeap = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.endsWith("[heap]"))
            inHeap = true;
        else if (inHeap && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The bytes the allocator has handed out and not had back, in every thread's arena.
qint64 BytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}
#endif

} // namespace

// A section written into the packer, straight or in runs of records (a byte each here), packs to
// the very bytes ZipBytes gives for it: around the borders of the blocks deflated apart, with
// runs starting before, on and after a border, in pieces larger than a block, with bytes given
// back at a border, empty, and when storing wins; with one worker and with several.
TEST(DataFileCodec, PackerPacksAsZipBytesDoes)
{
    const QByteArray large = zuvtest::MixedBlockBytes();
    const QByteArray larger = large + zuvtest::MixedBlockBytes().right(2 * KBlock);
    struct TCase
    {
        const char *Name;
        QByteArray Content;
        qsizetype Before; // written into the writer before the runs
        qsizetype Runs;   // then given as runs; the rest is written into the writer
        qsizetype Piece;  // the writer's appends
    };
    const TCase cases[] = {
        {"empty", QByteArray(), 0, 0, 1},
        {"one byte", QByteArray("x"), 1, 0, 1},
        {"noise is stored", zuvtest::RandomBytes(3000), 3000, 0, 7},
        {"a block less one", large.left(KBlock - 1), KBlock, 0, 13},
        {"one block", large.left(KBlock), KBlock, 0, 13},
        {"a block and one", large.left(KBlock + 1), KBlock + 1, 0, 13},
        {"two blocks in records", large.left(2 * KBlock), 2 * KBlock, 0, 61},
        {"larger pieces than a block", large, large.size(), 0, 3 * KBlock / 2 + 5},
        {"runs from the start", larger, 0, larger.size(), 1},
        {"runs after a block", larger, KBlock, larger.size() - KBlock, KBlock},
        {"runs just before a border", larger, KBlock - 100, larger.size() - KBlock + 100, 5000},
        {"runs just after a border", larger, KBlock + 100, larger.size() - KBlock - 100, KBlock + 100},
        {"runs between writes", larger, 5, 2 * KBlock + 40000, 3 * KBlock / 2},
        {"too few records for runs", large, 10, 5000, 4096},
        {"noise in runs is stored", zuvtest::RandomBytes(100000), 0, 100000, 1},
    };
    // Encryption follows the packing: one number of workers is enough for it.
    const std::pair<int, QByteArray> settings[] = {{1, QByteArray()}, {8, QByteArray()}, {8, QByteArray("secret")}};
    for (const auto &[workers, password] : settings) {
        const TWorkers scope(workers);
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " workers " + std::to_string(workers));
            TSectionPacker packer;
            TByteWriter &writer = packer.Writer();
            const auto write = [&](qsizetype aFrom, qsizetype aTo) {
                for (qsizetype at = aFrom; at < aTo; at += c.Piece) {
                    const qsizetype n = qMin(c.Piece, aTo - at);
                    // A record that turns out to be written otherwise gives its room back.
                    writer.Grow(n + 9);
                    writer.Shrink(n + 9);
                    writer.Append(c.Content.constData() + at, n);
                }
            };
            const qsizetype before = qMin(c.Before, c.Content.size());
            const qsizetype runsEnd = qMin(before + c.Runs, c.Content.size());
            write(0, before);
            packer.RecordRuns()(writer, static_cast<size_t>(runsEnd - before),
                                [&](TByteWriter &aRun, size_t aFirst, size_t aEnd) {
                                    aRun.Append(c.Content.constData() + before + aFirst,
                                                static_cast<qsizetype>(aEnd - aFirst));
                                });
            write(runsEnd, c.Content.size());
            const QByteArray archive = packer.Finish(password);
            // Encrypted archives differ per run: their header is random.
            if (password.isEmpty())
                EXPECT_TRUE(archive == ZipBytes(c.Content));
            else
                EXPECT_EQ(UnzipBytes(archive, password), c.Content);
        }
    }
}

// A run that fails fails the writing, once no run is at work any more; a packer dropped half
// way (a failed save) waits for the blocks its workers are on.
TEST(DataFileCodec, FailedRunsAndDroppedPackersLeaveNoWorkBehind)
{
    const TWorkers scope(4);
    std::atomic<int> busy{0};
    {
        TSectionPacker packer;
        const auto writeRun = [&](TByteWriter &aRun, size_t aFirst, size_t aEnd) {
            ++busy;
            for (size_t i = aFirst; i < aEnd; ++i) {
                if (i == 40000) {
                    --busy;
                    throw EWriteError(QStringLiteral("Stream write error"));
                }
                aRun.Append("record", 6);
            }
            --busy;
        };
        EXPECT_THROW(packer.RecordRuns()(packer.Writer(), 200000, writeRun), EWriteError);
        EXPECT_EQ(busy.load(), 0);
    }
    const QByteArray large = zuvtest::MixedBlockBytes();
    TSectionPacker packer;
    packer.Writer().Append(large.constData(), large.size());
    packer.Writer().Append("x", 1);
    packer.RecordRuns()(packer.Writer(), 100000, [](TByteWriter &aRun, size_t aFirst, size_t aEnd) {
        aRun.Append(QByteArray(static_cast<qsizetype>(aEnd - aFirst) * 40, 'r').constData(),
                    static_cast<qsizetype>(aEnd - aFirst) * 40);
    });
}

// Unpacking in one pass gives what the zip library gives, content or fault, for intact,
// damaged and protected archives, also when a worker does it.
TEST(DataFileCodec, UnpackingFailsWhereUnzipBytesFails)
{
    const QByteArray good = ZipBytes(zuvtest::MixedBlockBytes());
    ASSERT_EQ(qFromLittleEndian<quint16>(good.constData() + 8), 8);
    const qsizetype central = good.lastIndexOf("PK\x01\x02");
    const qsizetype data = 30 + qFromLittleEndian<quint16>(good.constData() + 26)
                           + qFromLittleEndian<quint16>(good.constData() + 28);
    // A field of the local header and its twin in the central directory.
    auto bothHeaders = [&](qsizetype aLocal, quint32 aDelta) {
        QByteArray a = good;
        for (qsizetype at : {aLocal, central + aLocal + 2})
            qToLittleEndian<quint32>(qFromLittleEndian<quint32>(a.constData() + at) + aDelta, a.data() + at);
        return a;
    };
    std::vector<std::pair<const char *, QByteArray>> cases = {
        {"intact", good},
        {"empty", QByteArray()},
        {"stored", ZipBytes(zuvtest::RandomBytes(5000))},
        {"crc", bothHeaders(14, 1)},
        {"packed size short", bothHeaders(18, quint32(-100))},
        {"stated size short", bothHeaders(22, quint32(-1))},
        {"stated size long", bothHeaders(22, 1)},
        {"not an archive", QByteArray("not an archive at all")},
        {"protected", ZipBytes(zuvtest::MixedBlockBytes(), "pw")},
    };
    for (qsizetype at : {data, data + 1000, (data + central) / 2, central - 20, central - 2}) {
        QByteArray flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        cases.emplace_back("flipped data", flipped);
    }
    for (const auto &[name, archive] : cases)
        for (const QByteArray &password : {QByteArray(), QByteArray("pw")}) {
            SCOPED_TRACE(std::string(name) + " password " + password.toStdString());
            const QString expected = Outcome([&] { return UnzipBytes(archive, password); });
            EXPECT_EQ(Outcome([&] { return UnpackSection(archive, password); }), expected);
            if (password.isEmpty()) {
                EXPECT_EQ(Outcome([&] { return TUnpackingSection(archive).Take(); }), expected);
            }
        }
}

// A tree large enough to be written in runs saves to the same bytes with one, two and eight
// workers, and reads back to the same bytes.
TEST(DataFileCodec, LargeTreeSavesToTheSameBytesWithAnyNumberOfWorkers)
{
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    FillLargeTree(db);
    const auto save = [&db](int aWorkers) {
        const TWorkers scope(aWorkers);
        return SavedBody(db);
    };
    const QByteArray one = save(1);
    EXPECT_TRUE(save(2) == one);
    EXPECT_TRUE(save(8) == one);

    TTavoroDataBase back(zuvtest::NewTempDir() + QLatin1Char('/'));
    LoadBody(back, one);
    ExpectLargeTree(back);
}

// The memory the codec keeps for the next save goes with the last database and not before; the
// next database's loads and saves make it again and still read and write the whole tree.
TEST(DataFileCodec, KeptMemoryGoesWithTheLastDataBase)
{
    QByteArray saved;
    {
        auto first = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
        FillLargeTree(*first);
        saved = SavedBody(*first);
        ASSERT_GT(DataFileCodecKeptBytes(), 0);
        TTavoroDataBase second(zuvtest::NewTempDir() + QLatin1Char('/'));
        first.reset();
        EXPECT_GT(DataFileCodecKeptBytes(), 0) << "freed while a database is left";
    }
    EXPECT_EQ(DataFileCodecKeptBytes(), 0);

    TTavoroDataBase next(zuvtest::NewTempDir() + QLatin1Char('/'));
    LoadBody(next, saved);
    EXPECT_GT(DataFileCodecKeptBytes(), 0);
    ExpectLargeTree(next);
    TTavoroDataBase back(zuvtest::NewTempDir() + QLatin1Char('/'));
    LoadBody(back, SavedBody(next));
    ExpectLargeTree(back);
}

// The memory a large save freed goes back to the system with the last database: the process
// does not keep the size of its largest file. The thread that would give it back later is
// gone with it. What is measured is the main heap's resident memory from a start where the
// allocator holds none of it free, so whatever tests ran before this one change nothing (the
// workers' heaps keep their tops, which no trim gives back).
TEST(DataFileCodec, LastDataBaseGivesTheFreedMemoryBackAndEndsTheWait)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    // The thread sanitizer's allocator gives nothing back on a trim; the thread's end is still
    // checked there, where a race at its join would show.
#if !defined(__GLIBC__) || defined(__SANITIZE_THREAD__)
    constexpr bool KOwnAllocator = false;
    const auto heapResident = [] { return qint64(0); };
    const auto inUse = [] { return qint64(0); };
#else
    constexpr bool KOwnAllocator = true;
    malloc_trim(0);
    const auto heapResident = [] { return HeapResidentBytes(); };
    const auto inUse = [] { return BytesInUse(); };
#endif
    const qint64 before = heapResident();
    qint64 held = 0;
    {
        TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
        FillLargeTree(db, 200000);
        SavedBody(db);
        EXPECT_TRUE(DataFileCodecReturnWaiting()) << "a large save leaves memory to give back";
        held = inUse();
    }
    EXPECT_FALSE(DataFileCodecReturnWaiting());
    if (KOwnAllocator) {
        ASSERT_GT(before, 0) << "no main heap to measure";
        const qint64 freed = held - inUse();
        const qint64 kept = heapResident() - before;
        ASSERT_GT(freed, qint64(1) << 26) << "the database held the tree";
        EXPECT_LT(kept, freed / 8) << "freed " << freed << " bytes, of which " << kept << " stay resident";
    }
}
