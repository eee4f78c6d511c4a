/*
 * Reads and edits a counted sequence of byte blocks inside one flat byte array, with no separate
 * index of block positions. Lookups walk the size fields from the front, so reaching a block costs
 * a step for each one before it. Adding extends a copy of the image, while the other edits unpack
 * the blocks, change the list and pack it again. Both ways end by storing the new image and its
 * count together.
 */
#include "foundation/BlockStream.h"

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <QtEndian>
#include <algorithm>

namespace {

constexpr qint64 SizeField = 8;

[[noreturn]] void RaiseReadError()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

[[noreturn]] void RaiseIndexError(const char *aOperation)
{
    throw TZUVInternalError(QStringLiteral("Internal error: block stream %1 index out of range")
                                .arg(QLatin1String(aOperation)));
}

qint64 Int64At(const QByteArray &aData, qint64 aPos)
{
    // Comparing the bytes left, not aPos + SizeField, keeps the test free of overflow for a large
    // aPos.
    if (aPos < 0 || aData.size() - aPos < SizeField)
        RaiseReadError();
    return qFromLittleEndian<qint64>(aData.constData() + aPos);
}

void AppendInt64(QByteArray &aData, qint64 aValue)
{
    char bytes[SizeField];
    qToLittleEndian<qint64>(aValue, bytes);
    aData.append(bytes, SizeField);
}

// Position of the block after the one starting at aPos, checking that its size fits.
qint64 NextBlockPos(const QByteArray &aData, qint64 aPos)
{
    const qint64 size = Int64At(aData, aPos);
    // The size is compared with the bytes left before it is added, so a huge stored value cannot
    // overflow the sum. With 19 bytes and aPos 8, 3 bytes are left for the block, and size 3 gives
    // 19, the end of the image.
    if (size < 0 || size > aData.size() - aPos - SizeField)
        RaiseReadError();
    return aPos + SizeField + size;
}

} // namespace

void TBlockStream::SetData(const QByteArray &aData)
{
    FData = aData;
    FBlocksCount = -1;
}

void TBlockStream::SaveToStream(QIODevice &aStream) const
{
    WriteBytes(aStream, FData);
}

void TBlockStream::LoadFromStream(QIODevice &aStream, qint64 aSize)
{
    if (aSize < 0)
        RaiseReadError();
    SetData(ReadBytes(aStream, aSize));
}

qint64 TBlockStream::BlocksCount() const
{
    if (FBlocksCount < 0)
    {
        if (FData.isEmpty())
            FBlocksCount = 0;
        else
        {
            // Every block takes at least its size field, which bounds a believable count.
            const qint64 n = Int64At(FData, 0);
            // A 24-byte image has 16 bytes behind the count, room for two size fields, so a count
            // of 3 is refused. The cache is still -1 then, and the next call checks again.
            if (n < 0 || n > (FData.size() - SizeField) / SizeField)
                RaiseReadError();
            FBlocksCount = n;
        }
    }
    return FBlocksCount;
}

std::vector<QByteArray> TBlockStream::ReadAllBlocks() const
{
    const qint64 n = BlocksCount();
    std::vector<QByteArray> blocks;
    blocks.reserve(static_cast<size_t>(n));
    qint64 pos = SizeField;
    for (qint64 i = 0; i < n; ++i)
    {
        // Validates the size before the copy below, so a damaged block raises while the caller
        // still has its image untouched.
        const qint64 next = NextBlockPos(FData, pos);
        blocks.push_back(FData.mid(pos + SizeField, next - pos - SizeField));
        pos = next;
    }
    return blocks;
}

// Two blocks of 3 and 5 bytes give 8 + 11 + 13 = 32 bytes. An empty list gives an 8-byte image
// with count 0, not an empty image.
QByteArray TBlockStream::BuildImage(const std::vector<QByteArray> &aBlocks)
{
    qint64 total = SizeField;
    for (const QByteArray &b : aBlocks)
        total += SizeField + b.size();
    QByteArray image;
    image.reserve(total);
    AppendInt64(image, static_cast<qint64>(aBlocks.size()));
    for (const QByteArray &b : aBlocks)
    {
        AppendInt64(image, b.size());
        image.append(b);
    }
    return image;
}

// Image and count must change together: a cached count that belongs to another image would make
// the walks stop early or run past the last block.
void TBlockStream::TakeImage(QByteArray aImage, qint64 aCount)
{
    FData = std::move(aImage);
    FBlocksCount = aCount;
}

void TBlockStream::AddBlock(const QByteArray &aBlock)
{
    const qint64 n = BlocksCount();
    QByteArray image = FData;
    // An empty image has no count field yet, so a zero is put in to hold the place that is
    // overwritten below.
    if (image.isEmpty())
        AppendInt64(image, 0);
    AppendInt64(image, aBlock.size());
    image.append(aBlock);
    qToLittleEndian<qint64>(n + 1, image.data());
    TakeImage(std::move(image), n + 1);
}

QByteArray TBlockStream::GetBlock(int aBlockIndex) const
{
    if (aBlockIndex < 0 || aBlockIndex >= BlocksCount())
        RaiseIndexError("get");
    qint64 pos = SizeField;
    for (int i = 0; i < aBlockIndex; ++i)
        pos = NextBlockPos(FData, pos);
    const qint64 next = NextBlockPos(FData, pos);
    return FData.mid(pos + SizeField, next - pos - SizeField);
}

void TBlockStream::InsertBlock(int aBlockIndex, const QByteArray &aBlock)
{
    // The count itself is allowed as an index here, unlike in the other checks, and puts the block
    // at the end.
    if (aBlockIndex < 0 || aBlockIndex > BlocksCount())
        RaiseIndexError("insert");
    std::vector<QByteArray> blocks = ReadAllBlocks();
    blocks.insert(blocks.begin() + aBlockIndex, aBlock);
    TakeImage(BuildImage(blocks), static_cast<qint64>(blocks.size()));
}

void TBlockStream::ReplaceBlock(int aBlockIndex, const QByteArray &aBlock)
{
    if (aBlockIndex < 0 || aBlockIndex >= BlocksCount())
        RaiseIndexError("replace");
    std::vector<QByteArray> blocks = ReadAllBlocks();
    blocks[static_cast<size_t>(aBlockIndex)] = aBlock;
    TakeImage(BuildImage(blocks), static_cast<qint64>(blocks.size()));
}

void TBlockStream::DeleteBlock(int aBlockIndex)
{
    if (aBlockIndex < 0 || aBlockIndex >= BlocksCount())
        RaiseIndexError("delete block");
    std::vector<QByteArray> blocks = ReadAllBlocks();
    blocks.erase(blocks.begin() + aBlockIndex);
    TakeImage(BuildImage(blocks), static_cast<qint64>(blocks.size()));
}

void TBlockStream::MoveBlock(int aIndexFrom, int aIndexTo)
{
    const qint64 n = BlocksCount();
    if (aIndexFrom < 0 || aIndexFrom >= n)
        RaiseIndexError("get");
    // Checked before anything moves, so a bad target never loses the block.
    if (aIndexTo < 0 || aIndexTo > n - 1)
        RaiseIndexError("insert");
    std::vector<QByteArray> blocks = ReadAllBlocks();
    QByteArray block = std::move(blocks[static_cast<size_t>(aIndexFrom)]);
    blocks.erase(blocks.begin() + aIndexFrom);
    // With blocks A B C D, moving 0 to 2 first leaves B C D and then gives B C A D.
    blocks.insert(blocks.begin() + aIndexTo, std::move(block));
    TakeImage(BuildImage(blocks), n);
}

void TBlockStream::ExchangeBlocks(int aIndex1, int aIndex2)
{
    const qint64 n = BlocksCount();
    if (aIndex1 < 0 || aIndex1 >= n || aIndex2 < 0 || aIndex2 >= n)
        RaiseIndexError("get");
    std::vector<QByteArray> blocks = ReadAllBlocks();
    std::swap(blocks[static_cast<size_t>(aIndex1)], blocks[static_cast<size_t>(aIndex2)]);
    TakeImage(BuildImage(blocks), n);
}

bool TBlockStream::FindBlock(const QByteArray &aBlock, int &aIndex, bool aAddIfNotExist)
{
    aIndex = -1;
    const qint64 n = BlocksCount();
    qint64 pos = SizeField;
    for (qint64 i = 0; i < n; ++i)
    {
        const qint64 next = NextBlockPos(FData, pos);
        const qint64 size = next - pos - SizeField;
        // Sizes are compared first, which also keeps std::equal inside the stored block. An empty
        // aBlock matches the first block of size 0.
        if (size == aBlock.size()
            && std::equal(aBlock.cbegin(), aBlock.cend(), FData.cbegin() + pos + SizeField))
        {
            aIndex = static_cast<int>(i);
            return true;
        }
        pos = next;
    }
    if (aAddIfNotExist)
    {
        AddBlock(aBlock);
        aIndex = static_cast<int>(BlocksCount() - 1);
    }
    return false;
}
