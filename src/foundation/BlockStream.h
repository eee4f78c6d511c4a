#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>
#include <vector>

// A numbered sequence of byte blocks (icons and the like) kept as one flat byte image, so
// that the whole set is saved and loaded as it stands:
//   Int64 block count n, then for each block Int64 size and the block's bytes
// (little-endian). An empty image means zero blocks; the count is written with the first
// block. Block indexes are 0-based.
//
// Operations that change the image build the new image aside and take it only when it is
// complete, so a failure (damaged stored bytes, a bad index) leaves the previous blocks as
// they were. Counts and sizes read from the image are checked against its length before
// anything is allocated for them; damaged bytes raise EReadError ("Stream read error").
class TBlockStream
{
public:
    TBlockStream() = default;

    // The flat image. Setting it (loading saved content) makes the count be read again.
    const QByteArray &Data() const { return FData; }
    void SetData(const QByteArray &aData);
    qint64 Size() const { return FData.size(); }
    void Clear() { SetData(QByteArray()); }
    // Writes the image as it is / reads aSize bytes of an image from aStream.
    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream, qint64 aSize);

    qint64 BlocksCount() const;

    void AddBlock(const QByteArray &aBlock);
    // The bytes of one block; index outside 0..n-1 raises TZUVInternalError.
    QByteArray GetBlock(int aBlockIndex) const;
    // Inserts before aBlockIndex (n appends).
    void InsertBlock(int aBlockIndex, const QByteArray &aBlock);
    void ReplaceBlock(int aBlockIndex, const QByteArray &aBlock);
    void DeleteBlock(int aBlockIndex);
    // Moves a block so that it ends at aIndexTo (an index in the list after its removal).
    void MoveBlock(int aIndexFrom, int aIndexTo);
    void ExchangeBlocks(int aIndex1, int aIndex2);
    // aIndex := the first block equal to aBlock (True), else -1 (False); with
    // aAddIfNotExist a missing block is added and aIndex is its index (the result stays False).
    bool FindBlock(const QByteArray &aBlock, int &aIndex, bool aAddIfNotExist);

private:
    // Every block of the image, validated.
    std::vector<QByteArray> ReadAllBlocks() const;
    static QByteArray BuildImage(const std::vector<QByteArray> &aBlocks);
    void TakeImage(QByteArray aImage, qint64 aCount);

    QByteArray FData;
    // -1 while unknown: read from the image on first use.
    mutable qint64 FBlocksCount = -1;
};
