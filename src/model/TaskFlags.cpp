/*
 * Keeps the flags of a database as an ordered list, together with their icons, which live in a
 * separate block stream. The icon of the flag at position i is block i, so the operations here
 * that add, remove or move entries do the same to the blocks. Position 0 normally holds the
 * built-in "(none)" entry with ID -1, which has a block but is written neither to streams nor to
 * XML. The order is also stored in each flag as a sparse FIndex key, from which SortByIndex and
 * MoveFlagToIndexPosition can restore it. Flags reach their list and their icon through the
 * database pointer.
 */
#include "model/TaskFlags.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"
#include "model/SparseKeys.h"

#include <QBuffer>

namespace {
const QString kNoneFlagCaption = QStringLiteral("(none)");

// A seekable stream is read from its beginning whatever its current position; a sequential one
// gives only what has not been read yet.
QByteArray ReadWholeStream(QIODevice &aStream)
{
    if (!aStream.isSequential())
        aStream.seek(0);
    return aStream.readAll();
}
} // namespace

// ---- TTaskFlag -------------------------------------------------------------------------

TTaskFlag::TTaskFlag(IAttributeDatabaseServices *aZUVDataBase) : FZUVDataBase(aZUVDataBase)
{
    // A flag read from a stream is stamped here too, but LoadFromStream then overwrites the stamp
    // with the stored one.
    UpdateModificationStamp();
}

TTaskFlag::~TTaskFlag()
{
    // The database is called from here, so it must still exist when its flags are destroyed.
    if (FZUVDataBase != nullptr)
        FZUVDataBase->NotifyFlagDeleted(this);
}

// The position is looked up by FID at each call and not stored, because moves and removals shift
// it. It is negative while the flag is not in the list.
int TTaskFlag::Position() const
{
    TTaskFlagList *list = FZUVDataBase != nullptr ? FZUVDataBase->AttributeFlagsList() : nullptr;
    if (list == nullptr)
        throw TZUVInternalError(QStringLiteral("Internal error: database not assigned in TTaskFlag.GetIndex"));
    return list->FindIndexByID(FID);
}

void TTaskFlag::SetIconStream(QIODevice &aStream)
{
    SetIcon(ReadWholeStream(aStream));
}

void TTaskFlag::SetIcon(const QByteArray &aIcon)
{
    // Without a database there is no list and so no block to write to; the icon is dropped without
    // an error.
    if (FZUVDataBase == nullptr)
        return;
    const int pos = Position();
    FZUVDataBase->AttributeFlagsList()->IconsBlockStream().ReplaceBlock(pos, aIcon);
}

// Copies what the user sees: caption, selector visibility and icon. Identity, order key and
// shortcut stay, which lets one flag take over the look of another; AssignAllData copies those as
// well. Neither copies the modification stamp.
void TTaskFlag::Assign(const TTaskFlag &aSource)
{
    if (&aSource == this)
        return;
    FCaption = aSource.FCaption;
    FDoNotShowInFlagSelector = aSource.FDoNotShowInFlagSelector;
    if (FZUVDataBase == nullptr)
        return;
    // Stays empty when the source has no database, so this flag's own icon is then replaced by an
    // empty one.
    QByteArray icon;
    if (aSource.FZUVDataBase != nullptr)
        icon = aSource.FZUVDataBase->AttributeFlagsList()->IconsBlockStream().GetBlock(aSource.Position());
    SetIcon(icon);
}

void TTaskFlag::AssignAllData(const TTaskFlag &aSource)
{
    // This must come before FID is copied: SetIcon finds the block through the current FID, and
    // with the source's ID it would look for another list entry.
    Assign(aSource);
    FGUID = aSource.FGUID;
    FID = aSource.FID;
    FIndex = aSource.FIndex;
    FShortCut = aSource.FShortCut;
}

void TTaskFlag::UpdateModificationStamp()
{
    if (FZUVDataBase != nullptr)
        FZUVDataBase->UpdateFlagModificationStamp(this, false);
}

void TTaskFlag::SaveToStream(QIODevice &aStream) const
{
    // LoadFromStream reads the fields in exactly this order. An empty caption gives the smallest
    // record: 4 + 4 + 16 + 8 + 4 + 1 + 2 = 39 bytes, the figure the list checks against. The icon
    // is not part of the record.
    WriteInt32(aStream, FID);
    WriteStreamString(aStream, FCaption);
    WriteGUID(aStream, FGUID);
    WriteInt64(aStream, FModificationStamp);
    WriteInt32(aStream, FIndex);
    WriteBool(aStream, FDoNotShowInFlagSelector);
    WriteWord(aStream, FShortCut);
}

void TTaskFlag::LoadFromStream(QIODevice &aStream)
{
    FID = ReadInt32(aStream);
    FCaption = ReadStreamString(aStream);
    FGUID = ReadGUID(aStream);
    FModificationStamp = ReadInt64(aStream);
    FIndex = ReadInt32(aStream);
    FDoNotShowInFlagSelector = ReadBool(aStream);
    FShortCut = ReadWord(aStream);
    // Comes last so that the database sees the flag with all its fields filled in.
    if (FZUVDataBase != nullptr)
        FZUVDataBase->FlagLoadedFromStream(this);
}

// ---- TTaskFlagList ----------------------------------------------------------------------

TTaskFlagList::TTaskFlagList(IAttributeDatabaseServices *aTavoroDataBase) : FTavoroDataBase(aTavoroDataBase)
{
    // Must be set before the call to Clear, which then puts "(none)" at position 0 of the new
    // list.
    FClearCreatesEmptyValue = true;
    TTaskFlagList::Clear();
}

TTaskFlagList::~TTaskFlagList()
{
    FIconsBlockStream.Clear();
    FClearCreatesEmptyValue = false;
    TAttributeList::Clear();
}

void TTaskFlagList::ClearEntries()
{
    // The scope has to enclose the clearing, since each flag reports its deletion from its
    // destructor; within it no deletion records are made.
    TAttributeBulkDeletionScope bulk(FTavoroDataBase);
    TAttributeList::Clear();
}

void TTaskFlagList::AddNoneEntry()
{
    auto none = std::make_unique<TTaskFlag>(FTavoroDataBase);
    none->SetID(-1);
    none->SetCaption(kNoneFlagCaption);
    AppendItem(std::move(none));
    // "(none)" needs a block although it has no icon; without it every later flag would show the
    // icon of its neighbour.
    FIconsBlockStream.AddBlock(QByteArray());
}

void TTaskFlagList::Clear()
{
    // Entries and blocks are both emptied before "(none)" is added, so that its entry and its
    // block both land at position 0.
    ClearEntries();
    FIconsBlockStream.Clear();
    if (FClearCreatesEmptyValue)
        AddNoneEntry();
    FOneClickFlagIDIfNotAssigned = -1;
    FOneClickFlagIDIfAssigned = -1;
}

qint32 TTaskFlagList::IDofFirstFlag() const
{
    // Position 0 is "(none)", so the first real flag is at 1. The fallback -10 differs from -1,
    // which would mean "(none)".
    return Count() > 1 ? GetAttributeItem(1)->ID() : -10;
}

TTaskFlag *TTaskFlagList::AddNewItem(const QString &aName)
{
    auto flag = std::make_unique<TTaskFlag>(FTavoroDataBase);
    // The key is computed before the flag joins the list, while Count() is still the position it
    // will take. After a last key of 300 the new one is 400, the middle of 300 and 500.
    flag->FIndex = IndexForNewFlagAt(Count());
    auto *result = static_cast<TTaskFlag *>(InsertNewItem(std::move(flag), aName));
    FIconsBlockStream.AddBlock(QByteArray());
    return result;
}

TTaskFlag *TTaskFlagList::FindByID(qint32 aID) const
{
    return dynamic_cast<TTaskFlag *>(TAttributeList::FindByID(aID));
}

TTaskFlag *TTaskFlagList::FindFlagByName(const QString &aName, const TTaskFlag *aTaskFlagToSkip) const
{
    return dynamic_cast<TTaskFlag *>(FindByName(aName, aTaskFlagToSkip));
}

TTaskFlag *TTaskFlagList::FindByGUID(const TGUID &aGUID) const
{
    for (int i = 0; i < Count(); ++i)
    {
        TTaskFlag *flag = GetTaskFlag(i);
        // "(none)" gets a GUID afresh with every list and never sends it: a received flag that
        // happens to carry the same GUID is a flag of its own.
        if (flag->GUID() == aGUID && flag->ID() != -1)
            return flag;
    }
    return nullptr;
}

TTaskFlag *TTaskFlagList::GetTaskFlag(int aIndex) const
{
    return static_cast<TTaskFlag *>(GetAttributeItem(aIndex));
}

// The icon block at aIndex is not touched here, so it stays with the position and not with the
// replaced flag.
void TTaskFlagList::PutTaskFlag(int aIndex, std::unique_ptr<TTaskFlag> aValue)
{
    PutAttributeItem(aIndex, std::move(aValue));
}

QString TTaskFlagList::FlagIDToStr(qint32 aID) const
{
    if (aID == -1)
        return QString();
    const TTaskFlag *flag = FindByID(aID);
    return flag != nullptr ? flag->Caption() : QString();
}

std::unique_ptr<TAttributeItem> TTaskFlagList::RemoveFlag(qint32 aFlagID, bool bDestroy)
{
    // The position must be taken before the removal, as the ID can no longer be found afterwards
    // and the block would remain. An unknown ID returns nullptr and changes nothing.
    const int pos = FindIndexByID(aFlagID);
    if (pos < 0)
        return nullptr;
    std::unique_ptr<TAttributeItem> removed = TAttributeList::RemoveItem(aFlagID, bDestroy);
    FIconsBlockStream.DeleteBlock(pos);
    return removed;
}

void TTaskFlagList::Exchange(int aIndex1, int aIndex2)
{
    TAttributeList::Exchange(aIndex1, aIndex2);
    FIconsBlockStream.ExchangeBlocks(aIndex1, aIndex2);
}

void TTaskFlagList::Move(int aFromIndex, int aToIndex)
{
    TAttributeList::Move(aFromIndex, aToIndex);
    FIconsBlockStream.MoveBlock(aFromIndex, aToIndex);
}

qint32 TTaskFlagList::IndexForNewFlagAt(int aIndex)
{
    // The built-in "(none)" entry keeps its key, and with it the first place.
    const int firstMovable = Count() > 0 && GetTaskFlag(0)->ID() == -1 ? 1 : 0;
    // Between keys 100 and 200 the result is 150. Between 150 and 151 nothing is free: the new
    // flag gets 251, and the flags from aIndex on become 351, 451 and so on. Those flags are
    // stamped as modified, because their stored keys have changed.
    return SparseKeys::KeyForNewEntryAt(
        Count(), aIndex, firstMovable, [this](int i) { return GetTaskFlag(i)->FIndex; },
        [this](int aFrom, qint64 aStart, qint64 aStep) { RenumberFlagIndexesBy(true, aFrom, aStart, aStep); });
}

void TTaskFlagList::RenumberFlagIndexes(bool bUpdateStamps, int aFromPosition, qint32 aStartValue)
{
    if (aFromPosition < 0)
        aFromPosition = 0;
    // The step shrinks near the top of the Int32 range: 11 flags from 2147483000 on get step 647 /
    // 10 = 64, and the last key is 2147483640.
    RenumberFlagIndexesBy(bUpdateStamps, aFromPosition, aStartValue,
                          SparseKeys::StepThatFits(aStartValue, Count() - aFromPosition));
}

void TTaskFlagList::RenumberFlagIndexesBy(bool bUpdateStamps, int aFromPosition, qint64 aStartValue, qint64 aStep)
{
    // Counted in 64 bits because the value is advanced once more after the last flag, which may
    // pass the Int32 range although every assigned key fits.
    qint64 value = aStartValue;
    for (int i = aFromPosition; i < Count(); ++i)
    {
        TTaskFlag *flag = GetTaskFlag(i);
        flag->FIndex = static_cast<qint32>(value);
        value += aStep;
        if (bUpdateStamps)
            flag->UpdateModificationStamp();
    }
}

// Without a flag to insert before, the item goes to the end. A flag that is not in this list
// raises an error before anything is changed.
void TTaskFlagList::MoveItem(TTaskFlag *aItemToMove, TTaskFlag *aInsertBeforeThisItem)
{
    const int count = Count();
    int newPos = aInsertBeforeThisItem != nullptr ? IndexOf(aInsertBeforeThisItem) : count;
    const int cur = aItemToMove != nullptr ? IndexOf(aItemToMove) : -1;
    if (newPos < 0 || cur < 0)
        throw TZUVInternalError(QStringLiteral("Internal error: cannot find position in TTaskFlagList.MoveItem"));
    // The key is chosen while the item is still at its old place, so newPos counts it. With keys
    // 0, 100, 200, 300, 400, 500, moving position 2 before position 5 gives key 450. Should this
    // call renumber the item too, the assignment replaces that key.
    aItemToMove->FIndex = IndexForNewFlagAt(newPos);
    // Taking the item out shifts the later entries down by one; in the example above the target
    // position 5 becomes 4.
    if (cur < newPos)
        --newPos;
    if (cur != newPos)
        Move(cur, newPos);
    aItemToMove->UpdateModificationStamp();
}

// Puts a flag where its own FIndex says it belongs, provided the other flags are already in order.
// It lands before the first flag with an equal or higher key, and MoveItem then gives it a fresh
// key: 240 arriving between 200 and 300 becomes 250.
void TTaskFlagList::MoveFlagToIndexPosition(TTaskFlag *aItemToMove)
{
    if (aItemToMove == nullptr)
        return;
    TTaskFlag *target = nullptr;
    // Starts at 1 so that nothing is ever placed before "(none)".
    for (int i = 1; i < Count(); ++i)
    {
        TTaskFlag *flag = GetTaskFlag(i);
        if (flag != aItemToMove && flag->FIndex >= aItemToMove->FIndex)
        {
            target = flag;
            break;
        }
    }
    if (target == aItemToMove)
        return;
    MoveItem(aItemToMove, target);
}

void TTaskFlagList::SortByIndex()
{
    // Only a strictly smaller key counts as out of order, so a list with equal keys in ascending
    // order returns early and keeps its arrangement.
    bool unsorted = false;
    for (int i = 1; i < Count() && !unsorted; ++i)
        unsorted = GetTaskFlag(i)->FIndex < GetTaskFlag(i - 1)->FIndex;
    if (!unsorted)
        return;
    // These are plain pointers for the sort to compare; ownership stays with the list entries,
    // which Exchange swaps.
    std::vector<TTaskFlag *> flags;
    flags.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        flags.push_back(GetTaskFlag(i));
    // The owning entries and the icon blocks follow every exchange of the sort.
    QuickSortWithSwap(
        flags, 0, Count() - 1, [this](int i, int j) { Exchange(i, j); },
        [](const TTaskFlag *a, const TTaskFlag *b) { return a->FIndex < b->FIndex ? -1 : (a->FIndex > b->FIndex ? 1 : 0); });
}

QByteArray TTaskFlagList::FlagIcon(const TTaskFlag *aFlag) const
{
    const int pos = IndexOf(aFlag);
    return pos >= 0 ? FIconsBlockStream.GetBlock(pos) : QByteArray();
}

QString TTaskFlagList::FlagIconToHexStr(const TTaskFlag *aFlag) const
{
    return QString::fromLatin1(FlagIcon(aFlag).toHex());
}

QString TTaskFlagList::FlagIconToBase64(const TTaskFlag *aFlag) const
{
    QByteArray icon = FlagIcon(aFlag);
    // The buffer reads from the local array without owning it, so the array is declared first and
    // outlives it.
    QBuffer buffer(&icon);
    buffer.open(QIODevice::ReadOnly);
    return QString::fromLatin1(StreamToBase64(buffer));
}

void TTaskFlagList::SaveToStream(QIODevice &aStream) const
{
    WriteInt32(aStream, NextID());
    WriteInt32(aStream, FOneClickFlagIDIfNotAssigned);
    WriteInt32(aStream, FOneClickFlagIDIfAssigned);
    // "(none)" is left out of the count and the records, but its block is still in the icon data
    // below: 3 flags are followed by 4 blocks.
    WriteInt32(aStream, Count() - 1);
    for (int i = 1; i < Count(); ++i)
        GetTaskFlag(i)->SaveToStream(aStream);
    WriteInt32(aStream, static_cast<qint32>(FIconsBlockStream.Size()));
    FIconsBlockStream.SaveToStream(aStream);
}

void TTaskFlagList::LoadFromStream(QIODevice &aStream)
{
    const qint32 nextID = ReadInt32(aStream);
    const qint32 oneClickIfNotAssigned = ReadInt32(aStream);
    const qint32 oneClickIfAssigned = ReadInt32(aStream);
    const qint32 count = ReadInt32(aStream);
    // A flag record takes at least 39 bytes.
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * 39);

    // Read aside first, so that a damaged stream leaves the list as it was; flags that never
    // joined the list go away without deletion records.
    std::vector<std::unique_ptr<TTaskFlag>> flags;
    TBlockStream icons;
    try
    {
        // A count of zero or less reads no records and leaves just "(none)" in the loaded list.
        for (qint32 i = 0; i < count; ++i)
        {
            flags.push_back(std::make_unique<TTaskFlag>(FTavoroDataBase));
            flags.back()->LoadFromStream(aStream);
        }
        const qint32 size = ReadInt32(aStream);
        if (size < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        icons.LoadFromStream(aStream, size);
        // One block per entry ("(none)" included): a file that holds fewer gets empty icons,
        // surplus blocks belong to no flag.
        const qint64 entries = static_cast<qint64>(flags.size()) + 1;
        // With 3 flags there must be 4 blocks: if the file holds 2, two empty ones are appended,
        // and if it holds 6, the last two are dropped.
        while (icons.BlocksCount() < entries)
            icons.AddBlock(QByteArray());
        while (icons.BlocksCount() > entries)
            icons.DeleteBlock(static_cast<int>(icons.BlocksCount() - 1));
    }
    catch (...)
    {
        // The flags were created with the database pointer and would report their deletion, so
        // they are destroyed here inside the scope and not left to the unwinding after it.
        TAttributeBulkDeletionScope bulk(FTavoroDataBase);
        flags.clear();
        throw;
    }

    // Everything has been read by now. Clear also resets the one-click IDs to -1 and adds
    // "(none)", so it has to precede the assignments and the appended flags.
    Clear();
    for (auto &flag : flags)
        AppendItem(std::move(flag));
    SetNextID(nextID);
    FOneClickFlagIDIfNotAssigned = oneClickIfNotAssigned;
    FOneClickFlagIDIfAssigned = oneClickIfAssigned;
    // Replaces all blocks at once, including the one Clear made for "(none)"; AppendItem adds no
    // blocks of its own here, and the loaded data already has one per entry.
    FIconsBlockStream.SetData(icons.Data());
}

// Without an export list every flag but "(none)" is written. A zero shortcut and a false selector
// setting are omitted; LoadFromXML takes the same values as defaults.
void TTaskFlagList::SaveToXML(TXMLNode aXMLNodeParent, const QList<TTaskFlag *> *aFlagsExportList) const
{
    for (int i = 0; i < Count(); ++i)
    {
        TTaskFlag *flag = GetTaskFlag(i);
        if (flag->ID() == -1)
            continue;
        if (aFlagsExportList != nullptr && !aFlagsExportList->contains(flag))
            continue;
        TXMLNode node = aXMLNodeParent.AddChild(QStringLiteral("Flag"));
        node.SetAttribute(QStringLiteral("Caption"), flag->Caption());
        if (flag->ShortCut() != 0)
            node.SetAttribute(QStringLiteral("Shortcut"), QString::number(flag->ShortCut()));
        if (flag->DoNotShowInFlagSelector())
            node.SetAttribute(QStringLiteral("DoNotShowInFlagSelector"), QStringLiteral("-1"));
        node.SetText(FlagIconToBase64(flag));
    }
}

void TTaskFlagList::LoadFromXML(TXMLNode aXMLNodeParent, bool aIgnoreIfExists)
{
    for (const TXMLNode &node : aXMLNodeParent.Children())
    {
        const QString name = node.AttributeOr(QStringLiteral("Caption"));
        // Flags are matched by caption, as the XML carries no ID or GUID. A known caption is
        // skipped or has its settings overwritten, depending on aIgnoreIfExists; attributes
        // missing from the node then reset them to false and 0.
        TTaskFlag *flag = FindFlagByName(name);
        if (flag == nullptr)
            flag = AddNewItem(name);
        else if (aIgnoreIfExists)
            continue;
        flag->SetDoNotShowInFlagSelector(GetXMLAttrBoolDef(node, QStringLiteral("DoNotShowInFlagSelector"), false));
        flag->SetShortCut(static_cast<TShortCut>(GetXMLAttrIntDef(node, QStringLiteral("Shortcut"), 0)));

        QBuffer decoded;
        // A node without icon text decodes to nothing, and the flag then keeps the icon it has: an
        // empty block if new, its previous icon if it existed.
        Base64ToStream(Trim(node.Text()).toLatin1(), decoded);
        // The icon goes into this list's own blocks, so lists without database keep theirs.
        if (decoded.size() > 0)
            FIconsBlockStream.ReplaceBlock(IndexOf(flag), decoded.data());
    }
}
