#pragma once

// Packing and unpacking of the data file's zip-packed sections, with the speed machinery the
// task tree needs: the section is deflated in blocks by the codec's workers while it is
// written (the blocks give the bytes ZipBytes gives for the same content), a large tree is
// written in runs by those workers, and a section is unpacked in one pass.

#include "database/DataFileCodecHold.h"
#include "foundation/Streams.h"
#include "foundation/ZipStreams.h"
#include "model/TaskNode.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <future>
#include <vector>

// The most workers the codec runs at once, for the whole process. For tests; 0 restores the
// default (the processor count, at most 8).
void SetDataFileCodecWorkers(int aCount);

// Packs what is written into Writer() (and the runs of RecordRuns) into the archive ZipBytes
// gives for it, deflating each full block on a worker while the writing goes on. Destroyed
// unfinished (an error on the way), it waits for the blocks its workers are on.
class TSectionPacker
{
public:
    TSectionPacker();
    ~TSectionPacker();
    TSectionPacker(const TSectionPacker &) = delete;
    TSectionPacker &operator=(const TSectionPacker &) = delete;

    TByteWriter &Writer() { return FWriter; }
    // For TTaskNode::SaveToStream into Writer(): a large tree is written in runs by the
    // workers, each run handed on for deflating as soon as it and those before it are done.
    TTaskNode::TRecordRuns RecordRuns();
    // Once, when the content is written; raises EZipError when packing fails. The archive's
    // memory goes back to the packers' stock with the packer, once the caller has let it go.
    QByteArray Finish(const QByteArray &aPassword);

private:
    // A block of the content on its way to a worker and back.
    struct TBlock
    {
        qint64 Size = 0;
        QByteArray Deflated;
        quint32 Crc = 0;
        std::future<void> Done;
    };
    void WriteRuns(size_t aCount, const std::function<void(TByteWriter &, size_t, size_t)> &aWriteRun);
    // Appends the writer's bytes to the content and hands on the blocks that are complete.
    void CutWriter();
    void AddPiece(QByteArray aPiece);
    void HandBlocks(bool aLast);
    // Where the content's bytes [aFrom, aTo) lie, in order.
    std::vector<TByteSpan> Spans(qint64 aFrom, qint64 aTo) const;
    void WaitForBlocks();

    TByteWriter FWriter;
    // The content so far, in order, with the content offset of each piece.
    std::vector<QByteArray> FPieces;
    std::vector<qint64> FPieceStarts;
    qint64 FSize = 0;
    qint64 FHanded = 0;
    std::deque<TBlock> FBlocks;
    QByteArray FArchive;
};

// The content of a section's archive, as UnzipBytes gives it and with its errors.
QByteArray UnpackSection(const QByteArray &aArchive, const QByteArray &aPassword);
// aSize bytes, unset, for a section's archive as it is read from the file.
QByteArray SectionMemory(qsizetype aSize);
// Hands a section's archive or content back once it is read, so that the next load or save of a
// large file finds its memory instead of having fresh pages faulted in.
void RecycleSection(QByteArray aBytes);

// The bytes the packers' stock keeps now. For tests.
qsizetype DataFileCodecKeptBytes();
// Whether a thread waits to give freed memory back. For tests.
bool DataFileCodecReturnWaiting();

// Around a save or a load. When its sections came to much, the memory the allocator holds freed
// goes back to the system a while after it, once no save or load is running, if that is much
// too: each worker thread's allocator keeps what the thread freed, and the process would keep
// the largest save's memory.
class TSectionWorkScope
{
public:
    TSectionWorkScope();
    ~TSectionWorkScope();
    TSectionWorkScope(const TSectionWorkScope &) = delete;
    TSectionWorkScope &operator=(const TSectionWorkScope &) = delete;

private:
    qint64 FStart;
};

// A section without a password unpacked by a worker, begun before it is read.
class TUnpackingSection
{
public:
    explicit TUnpackingSection(const QByteArray &aArchive);
    // What UnpackSection gives for the archive, once; raises what it raises.
    QByteArray Take();

private:
    std::future<QByteArray> FContent;
};
