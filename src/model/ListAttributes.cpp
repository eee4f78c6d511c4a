/*
 * Stores named attributes in owning lists and lets the rest of the program refer to them by Int32
 * ID. The typed AddNewItem overrides create an item of their list's class and pass it to
 * InsertNewItem, which chooses the ID, sets the caption and appends it. Lookups by ID, name or
 * GUID scan the list in order. Inclusion between items is kept as IDs and resolved on use, so an
 * ID whose item has gone is skipped. IncludedBy is derived text, so UpdateIncludedBy has to run
 * again after captions or inclusions change. The text helpers at the end turn a separated string
 * of names into IDs and can create the missing items.
 */
#include "model/ListAttributes.h"

#include "foundation/Environment.h"
#include "foundation/StrUtils.h"

#include <cmath>
#include <limits>

// ---- Items ---------------------------------------------------------------------------

void TAttributeItem::SetCaption(const QString &aValue)
{
    FCaption = Trim(aValue);
}

TAttributeItemAdv::TAttributeItemAdv()
{
    try
    {
        // A failure derived from Exception is replaced by one that names this class; other
        // exception types pass through unchanged.
        FGUID = TEnvironment::Get().NewGUID();
    }
    catch (const Exception &)
    {
        throw Exception(QStringLiteral("Can not generate GUID for TAttributeItemAdv"));
    }
}

bool TAttributeItemIncluded::AddIncludedItem(const TAttributeItem *aItem)
{
    // Neither an item including itself nor a cycle is refused here; FillAllIncludedAttribsIDs
    // copes with both.
    if (aItem == nullptr || FIncludedIDs.contains(aItem->ID()))
        return false;
    FIncludedIDs.append(aItem->ID());
    return true;
}

bool TAttributeItemIncluded::IsOpen(TDateTime, bool) const
{
    return true;
}

bool TAttributeItemIncluded::IsOpenInDateRange(TDateTime, TDateTime) const
{
    return true;
}

// ---- TAttributeList ------------------------------------------------------------------

TAttributeList::~TAttributeList() = default;

TAttributeItem *TAttributeList::GetAttributeItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw TZUVInternalError(QStringLiteral("Internal error: attribute list index out of range"));
    return FItems[static_cast<size_t>(aIndex)].get();
}

void TAttributeList::PutAttributeItem(int aIndex, std::unique_ptr<TAttributeItem> aValue)
{
    // Used for its range check only. The new item keeps the ID it arrives with and FNextID is not
    // adjusted; InsertNewItem steps over IDs already taken.
    GetAttributeItem(aIndex);
    FItems[static_cast<size_t>(aIndex)] = std::move(aValue);
}

int TAttributeList::IndexOf(const TAttributeItem *aItem) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == aItem)
            return i;
    return -1;
}

void TAttributeList::Exchange(int aIndex1, int aIndex2)
{
    // Both indexes are checked before the swap, so a bad one throws with the order unchanged.
    GetAttributeItem(aIndex1);
    GetAttributeItem(aIndex2);
    std::swap(FItems[static_cast<size_t>(aIndex1)], FItems[static_cast<size_t>(aIndex2)]);
}

void TAttributeList::Move(int aFromIndex, int aToIndex)
{
    GetAttributeItem(aFromIndex);
    GetAttributeItem(aToIndex);
    // aToIndex is the position in the finished list, not in the list before removal. With A, B, C,
    // D, Move(0, 2) first leaves B, C, D and then inserts at 2, giving B, C, A, D. The last index
    // also works, since after the erase it equals the end of the vector.
    std::unique_ptr<TAttributeItem> item = std::move(FItems[static_cast<size_t>(aFromIndex)]);
    FItems.erase(FItems.begin() + aFromIndex);
    FItems.insert(FItems.begin() + aToIndex, std::move(item));
}

void TAttributeList::Clear()
{
    // Items are freed from the last so that an item's destructor never sees a half-freed
    // list before it.
    while (!FItems.empty())
        FItems.pop_back();
    FNextID = 1;
}

TAttributeItem *TAttributeList::AddNewItem(const QString &aName)
{
    return InsertNewItem(std::make_unique<TAttributeItem>(), aName);
}

TAttributeItem *TAttributeList::InsertNewItem(std::unique_ptr<TAttributeItem> aItem, const QString &aName)
{
    if (!aItem)
        throw TZUVInternalError(QStringLiteral("Internal error: attribute list cannot insert a nil item"));
    // The counter may come from a damaged file: IDs handed out stay positive (-1 means
    // "none" to callers) and the counter starts again at 1 rather than overflow.
    constexpr qint32 LastID = std::numeric_limits<qint32>::max();
    if (FNextID < 1)
        FNextID = 1;
    // Items added through AppendItem keep their own IDs and may already hold the counter's value.
    // With the counter at 5 and IDs 5 and 6 in use, the new item gets 7 and the counter ends at 8.
    while (FindIndexByID(FNextID) >= 0)
        FNextID = FNextID == LastID ? 1 : FNextID + 1;
    aItem->SetID(FNextID);
    aItem->SetCaption(aName);
    // The raw pointer stays valid when the vector grows, because only the owning pointers move; it
    // ends when the item is removed or replaced.
    TAttributeItem *result = AppendItem(std::move(aItem));
    FNextID = FNextID == LastID ? 1 : FNextID + 1;
    return result;
}

TAttributeItem *TAttributeList::AppendItem(std::unique_ptr<TAttributeItem> aItem)
{
    FItems.push_back(std::move(aItem));
    return FItems.back().get();
}

TAttributeItem *TAttributeList::FindByID(qint32 aID) const
{
    const int i = FindIndexByID(aID);
    return i >= 0 ? FItems[static_cast<size_t>(i)].get() : nullptr;
}

int TAttributeList::FindIndexByID(qint32 aID) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)]->ID() == aID)
            return i;
    return -1;
}

TAttributeItem *TAttributeList::FindByName(const QString &aName, const TAttributeItem *aItemToSkip) const
{
    // Only the searched name needs trimming, as SetCaption has already trimmed the stored
    // captions.
    const QString name = Trim(aName);
    for (const auto &item : FItems)
        if (item.get() != aItemToSkip && AnsiSameText(item->Caption(), name))
            return item.get();
    return nullptr;
}

int TAttributeList::FindIndexByName(const QString &aName) const
{
    const TAttributeItem *item = FindByName(aName);
    return item != nullptr ? IndexOf(item) : -1;
}

qint32 TAttributeList::GetIDByIndex(int aIndex) const
{
    return GetAttributeItem(aIndex)->ID();
}

qint32 TAttributeList::GetIDByName(const QString &aName) const
{
    const int i = FindIndexByName(aName);
    if (i < 0)
        throw TExAttrNameNotFound(QStringLiteral("Could not find attribute item by Name: ") + aName);
    return FItems[static_cast<size_t>(i)]->ID();
}

QString TAttributeList::GetNameByID(qint32 aID) const
{
    const TAttributeItem *item = FindByID(aID);
    if (item == nullptr)
        throw TExAttrNameNotFound(QStringLiteral("Could not find attribute item by ID: ") + QString::number(aID));
    return item->Caption();
}

QString TAttributeList::GetUniqName(const QString &aNameIn, const TAttributeItem *aExcludeItem) const
{
    // With "Tag" and "tag1" in the list, "Tag" is taken, "Tag1" matches "tag1" regardless of case,
    // and "Tag2" is returned. Passing the item being renamed as aExcludeItem lets it keep its own
    // name.
    if (FindByName(aNameIn, aExcludeItem) == nullptr)
        return aNameIn;
    // Every candidate is a distinct name, so at most Count() + 1 of them are tried.
    for (qint64 n = 1;; ++n)
    {
        const QString candidate = aNameIn + QString::number(n);
        if (FindByName(candidate, aExcludeItem) == nullptr)
            return candidate;
    }
}

QString TAttributeList::IDListToStr(QList<qint32> &aIdList, const QString &aSeparator, const QString &aPrefix) const
{
    QString result;
    // Going backwards lets removeAt drop an entry without shifting those still to be visited, and
    // each caption is put in front to restore the order. For IDs 3, 9, 5 with 9 unknown, captions
    // "Home" and "Work", separator "," and prefix "@", the result is "@Home, @Work" and aIdList
    // becomes 3, 5.
    for (qsizetype i = aIdList.size() - 1; i >= 0; --i)
    {
        const TAttributeItem *item = FindByID(aIdList[i]);
        if (item == nullptr)
        {
            aIdList.removeAt(i);
            continue;
        }
        const QString text = aPrefix + item->Caption();
        result = result.isEmpty() ? text : text + aSeparator + QLatin1Char(' ') + result;
    }
    return result;
}

std::unique_ptr<TAttributeItem> TAttributeList::RemoveItem(qint32 aID, bool bDestroy)
{
    const int i = FindIndexByID(aID);
    if (i < 0)
        return nullptr;
    // Ownership is taken out first, so the erase removes just an empty slot. With bDestroy the
    // returned pointer is null, the same as for an unknown ID. Other items' IncludedIDs keep the
    // removed ID.
    std::unique_ptr<TAttributeItem> item = std::move(FItems[static_cast<size_t>(i)]);
    FItems.erase(FItems.begin() + i);
    if (bDestroy)
        item.reset();
    return item;
}

// ---- Advanced and included lists -----------------------------------------------------

TAttributeItemAdv *TAttributeListAdvanced::AddNewItem(const QString &aName)
{
    // The cast holds because InsertNewItem returns the very object created here.
    return static_cast<TAttributeItemAdv *>(InsertNewItem(std::make_unique<TAttributeItemAdv>(), aName));
}

TAttributeItemAdv *TAttributeListAdvanced::FindByGUID(const TGUID &aGUID) const
{
    for (const auto &item : FItems)
    {
        // The list stores base pointers and PutAttributeItem accepts any attribute class, so the
        // type is tested and items without a GUID are passed over.
        auto *adv = dynamic_cast<TAttributeItemAdv *>(item.get());
        if (adv != nullptr && adv->GUID() == aGUID)
            return adv;
    }
    return nullptr;
}

TAttributeItemIncluded *TAttributeListIncluded::AddNewItem(const QString &aName)
{
    return static_cast<TAttributeItemIncluded *>(InsertNewItem(std::make_unique<TAttributeItemIncluded>(), aName));
}

void TAttributeListIncluded::UpdateIncludedBy(const QString &aSeparator)
{
    // Types are checked in a pass of their own, so a wrong item throws before any IncludedBy text
    // has been cleared.
    std::vector<TAttributeItemIncluded *> items;
    items.reserve(FItems.size());
    for (const auto &item : FItems)
    {
        auto *inc = dynamic_cast<TAttributeItemIncluded *>(item.get());
        if (inc == nullptr)
            throw TExAttr(QStringLiteral("Internal error: not TAttributeItemIncluded in the TAttributeListIncluded"));
        items.push_back(inc);
    }
    // Clearing needs its own pass too: the next loop writes into other items, and clearing there
    // would wipe text already gathered for a later one.
    for (TAttributeItemIncluded *item : items)
        item->FIncludedBy.clear();
    for (const TAttributeItemIncluded *p : items)
        for (qint32 id : p->FIncludedIDs)
        {
            // A static cast is enough, as the first pass has verified the class of everything in
            // the list.
            auto *x = static_cast<TAttributeItemIncluded *>(TAttributeList::FindByID(id));
            if (x == nullptr)
                continue;
            // If "Office" and then "Home" include "Phone", the text for "Phone" with separator ","
            // becomes "Office, Home", in list order of the including items.
            if (!x->FIncludedBy.isEmpty())
                x->FIncludedBy += aSeparator + QLatin1Char(' ');
            x->FIncludedBy += p->Caption();
        }
}

void TAttributeListIncluded::FillAllIncludedAttribsIDs(qint32 aAttribID, TListSortedInt32 &aIncludedAttribsIDs,
                                                       TDateTime aDateTimeFrom, TDateTime aDateTimeTo,
                                                       bool bUseTime) const
{
    // An unknown ID adds nothing. The output set is not cleared, so results of several calls
    // accumulate in it.
    auto *start = dynamic_cast<TAttributeItemIncluded *>(TAttributeList::FindByID(aAttribID));
    if (start == nullptr)
        return;

    // Depth-first with an explicit stack: included chains can be long and may form cycles.
    TListSortedPointers visited;
    std::vector<const TAttributeItemIncluded *> collected;
    std::vector<const TAttributeItemIncluded *> stack{start};
    while (!stack.empty())
    {
        const TAttributeItemIncluded *item = stack.back();
        stack.pop_back();
        // A negative result is taken to mean the item was visited before. The test is made on
        // popping, since an item can be on the stack twice when two others include it. For A and B
        // including each other, the second A is dropped here and the loop ends.
        if (visited.Add(item) < 0)
            continue;
        collected.push_back(item);
        // Pushed first to last so that the last included ID is followed first.
        for (qint32 id : item->IncludedIDs())
        {
            auto *child = dynamic_cast<TAttributeItemIncluded *>(TAttributeList::FindByID(id));
            if (child != nullptr)
                stack.push_back(child);
        }
    }

    // Dropping the time of day leaves whole day numbers. From 45000.25 to 45000.75 both give
    // 45000, so a single moment is tested; up to 45002.5 the range is 45000 to 45002.
    const TDateTime d1 = std::trunc(aDateTimeFrom);
    const TDateTime d2 = std::trunc(aDateTimeTo);
    const bool rangeMode = d2 != 0 && d1 != d2;
    // Openness is tested only after the walk, so a closed item is left out itself but the items it
    // includes still get their chance.
    for (const TAttributeItemIncluded *item : collected)
    {
        // The single-moment test passes the untruncated aDateTimeFrom, because bUseTime may need
        // the time of day. Outside range mode, a start of 0 means no date was given and everything
        // collected is accepted.
        const bool open = rangeMode ? item->IsOpenInDateRange(d1, d2)
                                    : (aDateTimeFrom == 0 || item->IsOpen(aDateTimeFrom, bUseTime));
        if (open)
            aIncludedAttribsIDs.Add(item->ID());
    }
}

// ---- Concrete lists ------------------------------------------------------------------

template <typename TItemClass>
static TItemClass *AddTyped(TAttributeList &aList, const QString &aName)
{
    return static_cast<TItemClass *>(aList.InsertNewItem(std::make_unique<TItemClass>(), aName));
}

template <typename TItemClass>
static TItemClass *FindTyped(const TAttributeList &aList, qint32 aID)
{
    // Taking the list as TAttributeList makes this the base search; the FindByID of the concrete
    // lists calls this function and would otherwise recurse. An item of another class gives
    // nullptr, just like an unknown ID.
    return dynamic_cast<TItemClass *>(aList.TAttributeList::FindByID(aID));
}

// In these pairs AddNewItem is virtual, so a call through TAttributeList still creates the list's
// own class. FindByID is not virtual and merely hides the base version, so through a base
// reference the plain TAttributeItem pointer comes back.
TContext *TContextsList::AddNewItem(const QString &aName) { return AddTyped<TContext>(*this, aName); }
TContext *TContextsList::FindByID(qint32 aID) const { return FindTyped<TContext>(*this, aID); }
TTag *TTagsList::AddNewItem(const QString &aName) { return AddTyped<TTag>(*this, aName); }
TTag *TTagsList::FindByID(qint32 aID) const { return FindTyped<TTag>(*this, aID); }
TCustomTaskFlag *TCustomTaskFlagList::AddNewItem(const QString &aName) { return AddTyped<TCustomTaskFlag>(*this, aName); }
TCustomTaskFlag *TCustomTaskFlagList::FindByID(qint32 aID) const { return FindTyped<TCustomTaskFlag>(*this, aID); }
TProjectStatusItem *TProjectStatusList::AddNewItem(const QString &aName) { return AddTyped<TProjectStatusItem>(*this, aName); }
TProjectStatusItem *TProjectStatusList::FindByID(qint32 aID) const { return FindTyped<TProjectStatusItem>(*this, aID); }
TGoalTypeItem *TGoalTypeList::AddNewItem(const QString &aName) { return AddTyped<TGoalTypeItem>(*this, aName); }
TGoalTypeItem *TGoalTypeList::FindByID(qint32 aID) const { return FindTyped<TGoalTypeItem>(*this, aID); }
TRecurPatternTypeItem *TRecurPatternTypeList::AddNewItem(const QString &aName)
{
    return AddTyped<TRecurPatternTypeItem>(*this, aName);
}
TRecurPatternTypeItem *TRecurPatternTypeList::FindByID(qint32 aID) const
{
    return FindTyped<TRecurPatternTypeItem>(*this, aID);
}

// ---- Text helpers --------------------------------------------------------------------

void ParseAttributeNames(const QString &aText, const TAttributeList &aList, QList<qint32> &aIDList,
                         const QString &aSeparator, QStringList &aNewNames)
{
    aIDList.clear();
    aNewNames.clear();
    const QString text = Trim(aText);
    if (text.isEmpty())
        return;
    // Without a separator the whole text is one name; QString::split with an empty separator would
    // cut it between characters.
    const QStringList tokens = aSeparator.isEmpty() ? QStringList{text} : text.split(aSeparator);
    for (const QString &raw : tokens)
    {
        const QString token = Trim(raw);
        if (token.isEmpty())
            continue;
        // With "Home" stored as ID 3, the text "Home; home; New ; new;" and separator ";" give the
        // IDs 3 and the new names "New". The empty token after the last separator is ignored.
        if (const TAttributeItem *item = aList.FindByName(token))
        {
            if (!aIDList.contains(item->ID()))
                aIDList.append(item->ID());
            continue;
        }
        // Compared in the same way as FindByName does, so that AddAttributesByNames does not
        // create two items that a lookup by name could not tell apart.
        const bool known = std::any_of(aNewNames.cbegin(), aNewNames.cend(),
                                       [&](const QString &n) { return AnsiSameText(n, token); });
        if (!known)
            aNewNames.append(token);
    }
}

QList<qint32> AddAttributesByNames(TAttributeList &aList, const QStringList &aNames, QList<qint32> &aIDList)
{
    QList<qint32> newIDs;
    newIDs.reserve(aNames.size());
    for (const QString &name : aNames)
    {
        // Existing captions are not checked, so names already in the list must be filtered out
        // beforehand, as ParseAttributeNames does. aIDList is extended, not cleared.
        const qint32 id = aList.AddNewItem(name)->ID();
        aIDList.append(id);
        newIDs.append(id);
    }
    return newIDs;
}

bool ParseAttributeNamesAddNew(const QString &aText, TAttributeList &aList, QList<qint32> &aIDList,
                               const QString &aSeparator)
{
    QStringList newNames;
    // Known IDs are collected first and created ones appended after them, so the order of the text
    // can be lost: for "New, Home" with separator ",", where only "Home" exists, the ID of "Home"
    // comes first.
    ParseAttributeNames(aText, aList, aIDList, aSeparator, newNames);
    AddAttributesByNames(aList, newNames, aIDList);
    return !newNames.isEmpty();
}
