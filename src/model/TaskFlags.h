#pragma once

#include "foundation/BlockStream.h"
#include "foundation/XmlLayer.h"
#include "model/AttributeDatabaseServices.h"
#include "model/ListAttributes.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

// A named marker with an icon; a task carries at most one. The icon lives in the flag
// list's block stream, at the flag's position.
class TTaskFlag : public TCustomTaskFlag
{
public:
    // Takes a stamp from aZUVDataBase (may be nullptr).
    explicit TTaskFlag(IAttributeDatabaseServices *aZUVDataBase);
    // Tells the database first, which records the deletion for sync.
    ~TTaskFlag() override;

    IAttributeDatabaseServices *ZUVDataBase() const { return FZUVDataBase; }

    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut aValue) { FShortCut = aValue; }
    bool DoNotShowInFlagSelector() const { return FDoNotShowInFlagSelector; }
    void SetDoNotShowInFlagSelector(bool aValue) { FDoNotShowInFlagSelector = aValue; }
    qint32 Index() const { return FIndex; }
    // The sibling key as received from elsewhere; the list is re-sorted by SortByIndex.
    void SetIndex(qint32 aValue) { FIndex = aValue; }
    qint32 NumberOfTasksAssigned() const { return FNumberOfTasksAssigned; }
    void SetNumberOfTasksAssigned(qint32 aValue) { FNumberOfTasksAssigned = aValue; }

    // For readers restoring a stored identity and for the database's stamps.
    void SetGUID(const TGUID &aValue) { FGUID = aValue; }
    void SetModificationStamp(qint64 aValue) { FModificationStamp = aValue; }

    // Position in the database's flag list (by ID), -1 when not in it. Without database:
    // TZUVInternalError.
    int Position() const;

    // Replaces the flag's icon in the database's list (nothing without database).
    void SetIconStream(QIODevice &aStream);
    void SetIcon(const QByteArray &aIcon);

    // Caption, selector mark and icon (an empty icon when aSource has no database).
    void Assign(const TTaskFlag &aSource);
    // Assign, then GUID, ID, Index and ShortCut.
    void AssignAllData(const TTaskFlag &aSource);

    void UpdateModificationStamp();

    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);

private:
    friend class TTaskFlagList;

    TShortCut FShortCut = 0;
    IAttributeDatabaseServices *FZUVDataBase = nullptr;
    bool FDoNotShowInFlagSelector = false;
    qint32 FIndex = -10;
    qint32 FNumberOfTasksAssigned = 0;
};

// The flags of a database: entry 0 is always the built-in "(none)" (ID -1), the real flags
// follow in the order of their sparse Index keys. The icon block stream holds one block per
// entry, in entry order; every operation that moves entries moves the blocks with them.
class TTaskFlagList : public TCustomTaskFlagList
{
public:
    explicit TTaskFlagList(IAttributeDatabaseServices *aTavoroDataBase);
    ~TTaskFlagList() override;

    IAttributeDatabaseServices *TavoroDataBase() const { return FTavoroDataBase; }
    TBlockStream &IconsBlockStream() { return FIconsBlockStream; }
    const TBlockStream &IconsBlockStream() const { return FIconsBlockStream; }

    qint32 OneClickFlagIDIfNotAssigned() const { return FOneClickFlagIDIfNotAssigned; }
    void SetOneClickFlagIDIfNotAssigned(qint32 aValue) { FOneClickFlagIDIfNotAssigned = aValue; }
    qint32 OneClickFlagIDIfAssigned() const { return FOneClickFlagIDIfAssigned; }
    void SetOneClickFlagIDIfAssigned(qint32 aValue) { FOneClickFlagIDIfAssigned = aValue; }
    // The ID of the first real flag, -10 when there is none.
    qint32 IDofFirstFlag() const;

    // Frees every entry (as a bulk deletion), empties the icons and puts "(none)" back.
    void Clear() override;
    // A new flag at the end: next ID, trimmed caption, end-of-list Index, empty icon.
    TTaskFlag *AddNewItem(const QString &aName) override;

    TTaskFlag *FindByID(qint32 aID) const;
    TTaskFlag *FindFlagByName(const QString &aName, const TTaskFlag *aTaskFlagToSkip = nullptr) const;
    TTaskFlag *FindByGUID(const TGUID &aGUID) const;
    TTaskFlag *GetTaskFlag(int aIndex) const;
    void PutTaskFlag(int aIndex, std::unique_ptr<TTaskFlag> aValue);

    // '' for -1 and unknown IDs, else the caption.
    QString FlagIDToStr(qint32 aID) const;
    // nullptr for an unknown ID; else the entry leaves the list with its icon block.
    std::unique_ptr<TAttributeItem> RemoveFlag(qint32 aFlagID, bool bDestroy = true);
    // The list operations of the base, here with the icon blocks following the entries.
    std::unique_ptr<TAttributeItem> RemoveItem(qint32 aID, bool bDestroy = true) { return RemoveFlag(aID, bDestroy); }
    void Exchange(int aIndex1, int aIndex2);
    void Move(int aFromIndex, int aToIndex);

    qint32 IndexForNewFlagAt(int aIndex);
    void RenumberFlagIndexes(bool bUpdateStamps, int aFromPosition, qint32 aStartValue);
    // Moves the flag (and its icon) before aInsertBeforeThisItem (nullptr: to the end).
    void MoveItem(TTaskFlag *aItemToMove, TTaskFlag *aInsertBeforeThisItem);
    void MoveFlagToIndexPosition(TTaskFlag *aItemToMove);
    void SortByIndex();

    QByteArray FlagIcon(const TTaskFlag *aFlag) const;
    // Two lower-case hex digits per icon byte; '' for an empty icon.
    QString FlagIconToHexStr(const TTaskFlag *aFlag) const;
    QString FlagIconToBase64(const TTaskFlag *aFlag) const;

    void SaveToStream(QIODevice &aStream) const;
    // A failed read leaves the list as it was.
    void LoadFromStream(QIODevice &aStream);
    // One "Flag" element per real flag; with an export list only the flags on it.
    void SaveToXML(TXMLNode aXMLNodeParent, const QList<TTaskFlag *> *aFlagsExportList = nullptr) const;
    void LoadFromXML(TXMLNode aXMLNodeParent, bool aIgnoreIfExists);

private:
    void RenumberFlagIndexesBy(bool bUpdateStamps, int aFromPosition, qint64 aStartValue, qint64 aStep);
    void ClearEntries();
    void AddNoneEntry();

    bool FClearCreatesEmptyValue = true;
    IAttributeDatabaseServices *FTavoroDataBase = nullptr;
    TBlockStream FIconsBlockStream;
    qint32 FOneClickFlagIDIfNotAssigned = -1;
    qint32 FOneClickFlagIDIfAssigned = -1;
};
