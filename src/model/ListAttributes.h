#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/GUIDs.h"
#include "foundation/ListSort.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

ZUV_DECLARE_EXCEPTION(TExAttr, Exception)
ZUV_DECLARE_EXCEPTION(TExAttrNameNotFound, TExAttr)

// A 16-bit key code with modifier bits, as hot keys are stored.
using TShortCut = quint16;

// ---- Items ---------------------------------------------------------------------------

// A named attribute that tasks refer to by its Int32 ID.
class TAttributeItem
{
public:
    TAttributeItem() = default;
    virtual ~TAttributeItem() = default;
    TAttributeItem(const TAttributeItem &) = delete;
    TAttributeItem &operator=(const TAttributeItem &) = delete;

    qint32 ID() const { return FID; }
    void SetID(qint32 aValue) { FID = aValue; }
    const QString &Caption() const { return FCaption; }
    // Leading and trailing blanks are dropped.
    void SetCaption(const QString &aValue);

protected:
    qint32 FID = -1;
    QString FCaption;
};

// An attribute with an identity that survives files and devices (GUID), a sync stamp and notes.
class TAttributeItemAdv : public TAttributeItem
{
public:
    // Takes a fresh GUID from the environment.
    TAttributeItemAdv();

    qint64 ModificationStamp() const { return FModificationStamp; }
    const TGUID &GUID() const { return FGUID; }
    const QString &Notes() const { return FNotes; }
    void SetNotes(const QString &aValue) { FNotes = aValue; }

protected:
    qint64 FModificationStamp = 1;
    TGUID FGUID;
    QString FNotes;
};

// An attribute that may include other items of its own list (a context "Office" including
// "Phone", say).
class TAttributeItemIncluded : public TAttributeItemAdv
{
public:
    const QList<qint32> &IncludedIDs() const { return FIncludedIDs; }
    QList<qint32> &IncludedIDs() { return FIncludedIDs; }
    // Captions of the items that include this one (see UpdateIncludedBy).
    const QString &IncludedBy() const { return FIncludedBy; }
    bool DoNotShowInSelector() const { return FDoNotShowInSelector; }
    void SetDoNotShowInSelector(bool aValue) { FDoNotShowInSelector = aValue; }
    bool DoNotShowInFilter() const { return FDoNotShowInFilter; }
    void SetDoNotShowInFilter(bool aValue) { FDoNotShowInFilter = aValue; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut aValue) { FShortCut = aValue; }

    // False for nullptr or an item already included; otherwise appends its ID.
    bool AddIncludedItem(const TAttributeItem *aItem);

    // Whether the attribute is available at a moment / on any day of a range of whole day
    // numbers. Always here; contexts with opening hours override them.
    virtual bool IsOpen(TDateTime aDateTime, bool bUseTime) const;
    virtual bool IsOpenInDateRange(TDateTime aDateTimeFrom, TDateTime aDateTimeTo) const;

protected:
    friend class TAttributeListIncluded;

    QList<qint32> FIncludedIDs;
    QString FIncludedBy;
    bool FDoNotShowInSelector = false;
    bool FDoNotShowInFilter = false;
    TShortCut FShortCut = 0;
};

class TTag : public TAttributeItemIncluded
{
};
class TContext : public TAttributeItemIncluded
{
};
class TCustomTaskFlag : public TAttributeItemAdv
{
};
class TProjectStatusItem : public TAttributeItem
{
};
class TGoalTypeItem : public TAttributeItem
{
};
class TRecurPatternTypeItem : public TAttributeItem
{
};

// ---- Lists ---------------------------------------------------------------------------

// Owns its items and hands out IDs from a counter: an ID is never reused while the list
// lives (even after removals) and numbering starts again at 1 after Clear.
class TAttributeList
{
public:
    TAttributeList() = default;
    virtual ~TAttributeList();
    TAttributeList(const TAttributeList &) = delete;
    TAttributeList &operator=(const TAttributeList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    qint32 NextID() const { return FNextID; }

    TAttributeItem *GetAttributeItem(int aIndex) const;
    TAttributeItem *operator[](int aIndex) const { return GetAttributeItem(aIndex); }
    // Replaces the item at aIndex; the old one is freed.
    void PutAttributeItem(int aIndex, std::unique_ptr<TAttributeItem> aValue);
    int IndexOf(const TAttributeItem *aItem) const;
    void Exchange(int aIndex1, int aIndex2);
    void Move(int aFromIndex, int aToIndex);

    // Frees every item, empties the list and sets NextID back to 1.
    virtual void Clear();

    // Creates an item of the list's own class named aName and adds it (InsertNewItem).
    virtual TAttributeItem *AddNewItem(const QString &aName);
    // Gives aItem the next free ID and the trimmed name and appends it.
    TAttributeItem *InsertNewItem(std::unique_ptr<TAttributeItem> aItem, const QString &aName);

    TAttributeItem *FindByID(qint32 aID) const;
    int FindIndexByID(qint32 aID) const;
    // Trimmed, case-insensitive (user's locale), first in list order, aItemToSkip skipped.
    TAttributeItem *FindByName(const QString &aName, const TAttributeItem *aItemToSkip = nullptr) const;
    int FindIndexByName(const QString &aName) const;

    qint32 GetIDByIndex(int aIndex) const;
    // Raise TExAttrNameNotFound for an unknown name or ID.
    qint32 GetIDByName(const QString &aName) const;
    QString GetNameByID(qint32 aID) const;

    // aNameIn when no other item than aExcludeItem has it, else aNameIn1, aNameIn2, ...
    QString GetUniqName(const QString &aNameIn, const TAttributeItem *aExcludeItem = nullptr) const;

    // Captions of the IDs in aIdList order joined by aSeparator and a blank, each after
    // aPrefix. IDs without item are deleted from aIdList.
    QString IDListToStr(QList<qint32> &aIdList, const QString &aSeparator, const QString &aPrefix = QString()) const;

    // nullptr for an unknown ID. Otherwise the item leaves the list and is freed (bDestroy)
    // or handed to the caller.
    std::unique_ptr<TAttributeItem> RemoveItem(qint32 aID, bool bDestroy = true);

protected:
    // Appends an item as it is, keeping its ID (lists read from files, built-in entries).
    TAttributeItem *AppendItem(std::unique_ptr<TAttributeItem> aItem);
    void SetNextID(qint32 aValue) { FNextID = aValue; }

    std::vector<std::unique_ptr<TAttributeItem>> FItems;
    qint32 FNextID = 1;
};

class TAttributeListAdvanced : public TAttributeList
{
public:
    TAttributeItemAdv *AddNewItem(const QString &aName) override;
    TAttributeItemAdv *FindByGUID(const TGUID &aGUID) const;
};

class TAttributeListIncluded : public TAttributeListAdvanced
{
public:
    TAttributeItemIncluded *AddNewItem(const QString &aName) override;

    // Recomputes every item's IncludedBy from the IncludedIDs of the others.
    void UpdateIncludedBy(const QString &aSeparator);

    // Adds to aIncludedAttribsIDs the ID of aAttribID's item and of everything it includes,
    // transitively and cycle-safe, that is open at aDateTimeFrom or, when the two dates
    // name different days (and aDateTimeTo is set), on any day of that range.
    void FillAllIncludedAttribsIDs(qint32 aAttribID, TListSortedInt32 &aIncludedAttribsIDs,
                                   TDateTime aDateTimeFrom, TDateTime aDateTimeTo, bool bUseTime) const;
};

class TContextsList : public TAttributeListIncluded
{
public:
    TContext *AddNewItem(const QString &aName) override;
    TContext *FindByID(qint32 aID) const;
};

class TTagsList : public TAttributeListIncluded
{
public:
    TTag *AddNewItem(const QString &aName) override;
    TTag *FindByID(qint32 aID) const;
};

// The base of the flag list, which adds the built-in "(none)" entry, icons and GUID search.
class TCustomTaskFlagList : public TAttributeList
{
public:
    TCustomTaskFlag *AddNewItem(const QString &aName) override;
    TCustomTaskFlag *FindByID(qint32 aID) const;
};

class TProjectStatusList : public TAttributeList
{
public:
    TProjectStatusItem *AddNewItem(const QString &aName) override;
    TProjectStatusItem *FindByID(qint32 aID) const;
};

class TGoalTypeList : public TAttributeList
{
public:
    TGoalTypeItem *AddNewItem(const QString &aName) override;
    TGoalTypeItem *FindByID(qint32 aID) const;
};

class TRecurPatternTypeList : public TAttributeList
{
public:
    TRecurPatternTypeItem *AddNewItem(const QString &aName) override;
    TRecurPatternTypeItem *FindByID(qint32 aID) const;
};

// ---- Text helpers for importers and pickers ------------------------------------------

// Splits aText at aSeparator; trimmed, non-empty tokens naming an item of aList put its ID
// into aIDList (once), the others go into aNewNames (once, case-insensitively). Both
// outputs are emptied first.
void ParseAttributeNames(const QString &aText, const TAttributeList &aList, QList<qint32> &aIDList,
                         const QString &aSeparator, QStringList &aNewNames);
// Creates an item for each name in order, appends its ID to aIDList and returns the new
// IDs, one per name.
QList<qint32> AddAttributesByNames(TAttributeList &aList, const QStringList &aNames, QList<qint32> &aIDList);
// Both of the above; True when at least one item was created.
bool ParseAttributeNamesAddNew(const QString &aText, TAttributeList &aList, QList<qint32> &aIDList,
                               const QString &aSeparator);
