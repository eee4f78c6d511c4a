/*
 * Stores icon images as blocks in FIconsBlockStream and their captions in FItems, where block i
 * and item i belong together. A change to the number or order of blocks needs the same change to
 * the items: adding and loading leave that to SyncItemsWithBlocks, while removing and moving
 * update both directly. Callers may name an item by pointer, which is turned into an index before
 * the blocks are used. Saving writes the blocks first, then the captions, with an optional
 * position per item.
 */
#include "dbsettings/ImageLibrary.h"

#include "model/SettingsXML.h"
#include "foundation/StreamCopy.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QtEndian>

namespace {
QString UntitledCaption()
{
    return QStringLiteral("Untitled");
}

constexpr qint64 IcoHeaderSize = 6;
constexpr qint64 IcoEntrySize = 16;

void CheckIcon(const QByteArray &aBytes)
{
    if (!TImageLibraryManager::IsIconData(aBytes))
        throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
}
} // namespace

TImageLibItem::TImageLibItem(const QString &aCaption)
    : Caption(aCaption.isEmpty() ? UntitledCaption() : aCaption)
{
}

// Checks the directory of an ICO file, little endian: a 6-byte header, then 16 bytes for each
// image, so one image needs at least 22 bytes. The image data itself is not decoded.
bool TImageLibraryManager::IsIconData(const QByteArray &aBytes)
{
    if (aBytes.size() < IcoHeaderSize)
        return false;
    const auto *data = reinterpret_cast<const uchar *>(aBytes.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(data);
    const quint16 type = qFromLittleEndian<quint16>(data + 2);
    const quint16 count = qFromLittleEndian<quint16>(data + 4);
    if (reserved != 0 || type != 1 || count == 0)
        return false;
    const qint64 size = aBytes.size();
    if (IcoHeaderSize + count * IcoEntrySize > size)
        return false;
    for (int i = 0; i < count; ++i) {
        const uchar *entry = data + IcoHeaderSize + i * IcoEntrySize;
        const quint32 imageSize = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        // Added in 64 bits, as a 32-bit sum could wrap to a small value. An image of 40 bytes at
        // offset 22 needs 62 bytes in all.
        if (imageSize == 0 || static_cast<qint64>(offset) + imageSize > size)
            return false;
    }
    return true;
}

void TImageLibraryManager::Clear()
{
    FItems.clear();
    FIconsBlockStream.Clear();
}

int TImageLibraryManager::IndexOf(const TImageLibItem *aItem) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == aItem)
            return i;
    return -1;
}

// Adds or drops items at the end until their number equals that of the blocks. With 3 blocks and 5
// items the last two go; with 3 blocks and 2 items one named aCaption is added.
void TImageLibraryManager::SyncItemsWithBlocks(const QString &aCaption)
{
    const qint64 blocks = FIconsBlockStream.BlocksCount();
    while (static_cast<qint64>(FItems.size()) > blocks)
        FItems.pop_back();
    while (static_cast<qint64>(FItems.size()) < blocks)
        FItems.push_back(std::make_unique<TImageLibItem>(aCaption));
}

void TImageLibraryManager::AddItem(const QByteArray &aIcon, const QString &aCaption)
{
    // Throws before the blocks change, so a refused icon leaves the library as it was.
    CheckIcon(aIcon);
    FIconsBlockStream.AddBlock(aIcon);
    SyncItemsWithBlocks(aCaption);
}

void TImageLibraryManager::ReplaceImage(const QByteArray &aIcon, int aIndex)
{
    CheckIcon(aIcon);
    // The block count stays the same, so the item keeps its caption and no sync is needed.
    FIconsBlockStream.ReplaceBlock(aIndex, aIcon);
}

int TImageLibraryManager::FindAddIconFromStream(QIODevice &aStream, const QString &aCaption)
{
    aStream.seek(0);
    const QByteArray bytes = aStream.readAll();
    int index = -1;
    // An image already stored gives its existing index, and aCaption is not used.
    if (FIconsBlockStream.FindBlock(bytes, index, false))
        return index;
    FIconsBlockStream.AddBlock(bytes);
    SyncItemsWithBlocks(aCaption);
    return Count() - 1;
}

int TImageLibraryManager::FindAddIconFromBase64Format(const QByteArray &aIconBase64Str, const QString &aIconCaption)
{
    if (aIconBase64Str.isEmpty())
        return -1;
    QBuffer decoded;
    Base64ToStream(aIconBase64Str, decoded);
    const QByteArray bytes = decoded.data();
    if (bytes.isEmpty())
        return -1;
    int index = -1;
    if (FIconsBlockStream.FindBlock(bytes, index, false))
        return index;
    AddItem(bytes, aIconCaption);
    return Count() - 1;
}

void TImageLibraryManager::GetIconInBase64Format(int aIconIndex, QString &aCaption, QByteArray &aBase64) const
{
    QBuffer block;
    block.setData(FIconsBlockStream.GetBlock(aIconIndex));
    block.open(QIODevice::ReadOnly);
    aBase64 = StreamToBase64(block);
    aCaption = Items(aIconIndex)->Caption;
}

// Takes over aItem in both cases: an item outside the library is deleted here, one inside is freed
// by the erase. The caller must not use the pointer afterwards.
void TImageLibraryManager::RemoveFreeItem(TImageLibItem *aItem)
{
    const int index = IndexOf(aItem);
    if (index < 0) {
        delete aItem;
        return;
    }
    FIconsBlockStream.DeleteBlock(index);
    FItems.erase(FItems.begin() + index);
}

void TImageLibraryManager::MoveItem(int aCurIndex, int aNewIndex)
{
    if (aCurIndex < 0 || aCurIndex >= Count() || aNewIndex < 0 || aNewIndex >= Count())
        throw TZUVInternalError(QStringLiteral("Internal error: image library index out of range"));
    FIconsBlockStream.MoveBlock(aCurIndex, aNewIndex);
    auto item = std::move(FItems[static_cast<size_t>(aCurIndex)]);
    FItems.erase(FItems.begin() + aCurIndex);
    // aNewIndex is the place after the removal. With A B C D, moving 0 to 2 leaves B C D and
    // inserts A at 2, giving B C A D.
    FItems.insert(FItems.begin() + aNewIndex, std::move(item));
}

void TImageLibraryManager::MoveItems(const std::vector<TImageLibItem *> &aItemList,
                                     const TImageLibItem *aItemToMoveTo)
{
    for (TImageLibItem *item : aItemList) {
        if (!item)
            continue;
        // Both positions are looked up anew for each item, as earlier moves shift them. Without a
        // target the item goes to the end.
        const int target = aItemToMoveTo ? IndexOf(aItemToMoveTo) : Count();
        const int source = IndexOf(item);
        if (source < 0 || target < 0)
            throw TZUVInternalError(
                QStringLiteral("Internal error: can not find position in TImageLibraryManager.MoveItems"));
        // Taking the item out shifts a later target down by one. In A B C D, moving A before D has
        // source 0 and target 3, so A goes to 2; moving B next gives C A B D, which keeps the
        // order of aItemList.
        MoveItem(source, source < target ? target - 1 : target);
    }
}

void TImageLibraryManager::Assign(const TImageLibraryManager &aSource)
{
    // Positions are written too, so the OldIndex of a copied item is its place in aSource.
    AssignThroughStream(*this, aSource, StreamVersion, true);
}

void TImageLibraryManager::SaveToStream(QIODevice &aStream, qint32 aStreamVersion, bool bSaveOldPosition) const
{
    if (aStreamVersion < 1 || aStreamVersion > StreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: Image Library stream version %1 cannot be written").arg(aStreamVersion));
    // The captions in the encoding the reader expects of this version.
    TStreamEncodingScope encoding(aStreamVersion >= 2 ? sseUTF8 : sseAnsi);
    WriteInt32(aStream, aStreamVersion);
    WriteBool(aStream, bSaveOldPosition);
    WriteInt64(aStream, FIconsBlockStream.Size());
    FIconsBlockStream.SaveToStream(aStream);
    WriteInt32(aStream, Count());
    for (int i = 0; i < Count(); ++i) {
        WriteStreamString(aStream, Items(i)->Caption);
        if (bSaveOldPosition)
            WriteInt32(aStream, i);
    }
}

void TImageLibraryManager::LoadFromStream(QIODevice &aStream)
{
    // Emptied first, so a load that throws leaves an empty library.
    Clear();
    const qint32 version = ReadInt32(aStream);
    if (version > StreamVersion)
        throw ExNewerVersionOfFile(
            NewerRecordVersionMessage(QStringLiteral("Image Library stream format mismatch")));
    if (version == 0)
        throw ExInvalidFileFormat(QStringLiteral("This debug datafile format is not supported anymore. Please "
                                                 "delete file *.zuvV252 and try again."));
    if (version < 0)
        throw ExInvalidFileFormat(QStringLiteral("Image Library stream format mismatch"));
    // Must live until the last caption is read, since version 1 holds captions in another encoding
    // than later versions.
    TStreamEncodingScope encoding(version >= 2 ? sseUTF8 : sseAnsi);
    const bool withOldPosition = ReadBool(aStream);
    const qint64 blocksSize = ReadInt64(aStream);
    if (blocksSize < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    CheckStreamRemaining(aStream, blocksSize);
    TBlockStream blocks;
    blocks.LoadFromStream(aStream, blocksSize);
    blocks.BlocksCount(); // a block count the image cannot hold fails here, before any item is made
    const qint32 n = ReadInt32(aStream);
    // An item takes at least a 4-byte caption length, plus 4 for the old position: 10 items with
    // positions ask for 80 bytes.
    if (n > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(n) * (withOldPosition ? 8 : 4));
    std::vector<std::unique_ptr<TImageLibItem>> items;
    for (qint32 i = 0; i < n; ++i) {
        auto item = std::make_unique<TImageLibItem>();
        // Stored captions are kept as they are, even empty ones.
        item->Caption = ReadStreamString(aStream);
        if (withOldPosition)
            item->OldIndex = ReadInt32(aStream);
        items.push_back(std::move(item));
    }
    FIconsBlockStream = std::move(blocks);
    FItems = std::move(items);
    // The stream counts captions apart from blocks, so the two can differ: surplus captions are
    // dropped and missing ones become Untitled.
    SyncItemsWithBlocks(UntitledCaption());
}
