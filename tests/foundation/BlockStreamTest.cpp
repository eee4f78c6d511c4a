/*
 * Exercises a block container whose content is one byte image: a little-endian 64-bit block count,
 * then a 64-bit size and the bytes of each block in turn. Small helpers build a three-block stream
 * and read back its blocks, so a test can compare whole contents after an operation. Images also
 * pass between streams through SetData, SaveToStream and LoadFromStream, and damaged ones must
 * raise when they are read, not when they are set.
 */
#include "foundation/BlockStream.h"
#include "foundation/Exceptions.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

std::vector<QByteArray> Blocks(const TBlockStream &aStream)
{
    std::vector<QByteArray> result;
    for (int i = 0; i < aStream.BlocksCount(); ++i)
        result.push_back(aStream.GetBlock(i));
    return result;
}

// Lengths of 1, 2 and 3 bytes differ on purpose: mixed-up sizes or offsets would show in the
// blocks read back. The image takes 8 + (8+1) + (8+2) + (8+3) = 38 bytes.
TBlockStream ABC()
{
    TBlockStream s;
    s.AddBlock("A");
    s.AddBlock("BB");
    s.AddBlock("CCC");
    return s;
}

QByteArray Int64Bytes(qint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian<qint64>(v, b.data());
    return b;
}

TEST(BlockStreamTest, LayoutOfAddedBlocks)
{
    TBlockStream s;
    EXPECT_EQ(s.BlocksCount(), 0);
    // Without blocks the size is 0, not 8, so an empty stream does not account for a count field.
    EXPECT_EQ(s.Size(), 0);
    s.AddBlock("xyz");
    EXPECT_EQ(s.Data(), Int64Bytes(1) + Int64Bytes(3) + "xyz");
    s.AddBlock(QByteArray());
    EXPECT_EQ(s.BlocksCount(), 2);
    EXPECT_EQ(s.GetBlock(1), QByteArray());
    // The first block gives 8 for the count, 8 for its size and 3 for its bytes, 19 in all. An
    // empty block adds just its 8-byte size field.
    EXPECT_EQ(s.Size(), 19 + 8);
}

TEST(BlockStreamTest, RewritingOperations)
{
    using V = std::vector<QByteArray>;
    struct TCase
    {
        const char *Name;
        std::function<void(TBlockStream &)> Op;
        V Expected;
    };
    // A move target is the index the block has afterwards: A moved from 0 to 2 ends up last.
    // Insert also accepts the block count itself, 3 here, which appends.
    const TCase cases[] = {
        {"move 0 to 2", [](TBlockStream &s) { s.MoveBlock(0, 2); }, V{"BB", "CCC", "A"}},
        {"move 2 to 0", [](TBlockStream &s) { s.MoveBlock(2, 0); }, V{"CCC", "A", "BB"}},
        {"exchange 0 and 2", [](TBlockStream &s) { s.ExchangeBlocks(0, 2); }, V{"CCC", "BB", "A"}},
        {"insert at 1", [](TBlockStream &s) { s.InsertBlock(1, "new"); }, V{"A", "new", "BB", "CCC"}},
        {"insert at end", [](TBlockStream &s) { s.InsertBlock(3, "new"); }, V{"A", "BB", "CCC", "new"}},
        {"replace 1", [](TBlockStream &s) { s.ReplaceBlock(1, "longer block"); }, V{"A", "longer block", "CCC"}},
        {"delete 0", [](TBlockStream &s) { s.DeleteBlock(0); }, V{"BB", "CCC"}},
    };
    for (const TCase &c : cases)
    {
        TBlockStream s = ABC();
        c.Op(s);
        EXPECT_EQ(Blocks(s), c.Expected) << c.Name;
        // The image stays self-consistent: a fresh stream reads the same blocks from it.
        TBlockStream copy;
        copy.SetData(s.Data());
        EXPECT_EQ(Blocks(copy), c.Expected) << c.Name;
    }
}

TEST(BlockStreamTest, BadIndexesRaiseAndLeaveBlocks)
{
    struct TCase
    {
        std::function<void(TBlockStream &)> Op;
        const char *Message;
    };
    // With three blocks, insert takes 0 to 3 while get, replace and delete stop at 2. Move reports
    // its bad target with the insert message, and exchange reports its own with the get message.
    const TCase cases[] = {
        {[](TBlockStream &s) { s.GetBlock(3); }, "Internal error: block stream get index out of range"},
        {[](TBlockStream &s) { s.GetBlock(-1); }, "Internal error: block stream get index out of range"},
        {[](TBlockStream &s) { s.InsertBlock(4, "x"); }, "Internal error: block stream insert index out of range"},
        {[](TBlockStream &s) { s.ReplaceBlock(3, "x"); }, "Internal error: block stream replace index out of range"},
        {[](TBlockStream &s) { s.DeleteBlock(3); }, "Internal error: block stream delete block index out of range"},
        // A bad target must not lose the block being moved.
        {[](TBlockStream &s) { s.MoveBlock(0, 3); }, "Internal error: block stream insert index out of range"},
        {[](TBlockStream &s) { s.ExchangeBlocks(0, 5); }, "Internal error: block stream get index out of range"},
    };
    for (const TCase &c : cases)
    {
        TBlockStream s = ABC();
        try
        {
            c.Op(s);
            // Reached when the operation did not raise; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << c.Message;
        }
        catch (const TZUVInternalError &e)
        {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
        EXPECT_EQ(Blocks(s), (std::vector<QByteArray>{"A", "BB", "CCC"}));
    }
}

TEST(BlockStreamTest, FindBlock)
{
    TBlockStream s = ABC();
    // A start value that no expected result uses, so the checks prove that FindBlock sets the
    // index.
    int index = -5;
    EXPECT_TRUE(s.FindBlock("BB", index, false));
    EXPECT_EQ(index, 1);
    // Whole blocks are compared: "B" is only the beginning of "BB", so it is not found and the
    // index becomes -1.
    EXPECT_FALSE(s.FindBlock("B", index, false));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(s.BlocksCount(), 3);
    // With true as the last argument a missing block is appended and the index points to it, yet
    // the result stays false because the block was not there before.
    EXPECT_FALSE(s.FindBlock("DDDD", index, true));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(s.GetBlock(3), QByteArray("DDDD"));
}

TEST(BlockStreamTest, LoadedImageIsReadAgain)
{
    const TBlockStream source = ABC();
    QByteArray saved;
    {
        QBuffer out(&saved);
        out.open(QIODevice::WriteOnly);
        source.SaveToStream(out);
    }
    TBlockStream s;
    s.AddBlock("old");
    // Reading the count before the load matters: a count remembered from the old content would
    // still give 1 afterwards.
    EXPECT_EQ(s.BlocksCount(), 1);
    QBuffer in(&saved);
    in.open(QIODevice::ReadOnly);
    s.LoadFromStream(in, saved.size());
    EXPECT_EQ(s.BlocksCount(), 3);
    EXPECT_EQ(s.GetBlock(2), QByteArray("CCC"));

    QBuffer shortIn(&saved);
    shortIn.open(QIODevice::ReadOnly);
    // One byte more is requested than the source holds, 39 instead of 38, and the short read must
    // raise.
    EXPECT_THROW(s.LoadFromStream(shortIn, saved.size() + 1), EReadError);
}

TEST(BlockStreamTest, DamagedImagesRaiseReadErrorAndKeepContent)
{
    const QByteArray good = ABC().Data();
    QByteArray hugeSize = good;
    // Offset 17 skips the count, the size of block 0 and its single byte "A".
    hugeSize.replace(8 + 8 + 1, 8, Int64Bytes(qint64(1) << 40)); // size of block 1
    QByteArray negativeSize = good;
    negativeSize.replace(8, 8, Int64Bytes(-1));
    const QByteArray cases[] = {
        Int64Bytes(qint64(1) << 40) + good.mid(8), // count no image can hold
        Int64Bytes(-2) + good.mid(8),
        good.left(5),                              // cut inside the count
        good.left(good.size() - 1),                // last block cut short
        hugeSize,
        negativeSize,
    };
    for (const QByteArray &image : cases)
    {
        TBlockStream s;
        // Setting a damaged image raises nothing here; the error is expected from the reads below.
        s.SetData(image);
        EXPECT_THROW(
            {
                for (int i = 0; i < s.BlocksCount(); ++i)
                    s.GetBlock(i);
            },
            EReadError);
        // A rewrite of damaged content fails before anything is replaced.
        EXPECT_ANY_THROW(s.DeleteBlock(0));
        EXPECT_EQ(s.Data(), image);
    }
}

} // namespace
