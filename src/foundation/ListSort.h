#pragma once

#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

#include <QIODevice>
#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// What Add does with an item equal to one already in the list. Only dupAccept changes the
// behaviour: dupError is accepted for compatibility and acts like dupIgnore.
enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// How Assign combines the source with the current items: laCopy replaces them, every other
// operator adds the source's items to them.
enum TListAssignOp { laCopy = 0, laOr = 2 };

// A list kept in ascending order of Compare and searched by binary search. T is the stored
// value: a non-owning pointer, an ID, or a record held by value (so the list owns its
// records without manual freeing). Descendants give the order by overriding Compare.
template <typename T>
class TListSorted
{
public:
    using TItem = T;

    TListSorted() = default;
    TListSorted(const TListSorted &) = default;
    TListSorted &operator=(const TListSorted &) = default;
    TListSorted(TListSorted &&) noexcept = default;
    TListSorted &operator=(TListSorted &&) noexcept = default;
    virtual ~TListSorted() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    const T &operator[](int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)); }
    const T &Items(int aIndex) const { return (*this)[aIndex]; }
    // Changing the part of an item that Compare looks at breaks the order; callers that do
    // so re-sort with Sort.
    T &ItemRef(int aIndex) { return FItems.at(static_cast<size_t>(aIndex)); }
    const std::vector<T> &Values() const { return FItems; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates aValue) { FDuplicates = aValue; }

    // Binary search. True when an equal item exists; aIndex is then its position (with
    // dupAccept the first of the equal items), otherwise the position where aItem would go.
    bool FindObject(const T &aItem, int &aIndex) const
    {
        int lo = 0;
        int hi = Count() - 1;
        bool found = false;
        while (lo <= hi)
        {
            const int mid = lo + (hi - lo) / 2;
            const int c = Compare(FItems[static_cast<size_t>(mid)], aItem);
            if (c < 0)
                lo = mid + 1;
            else
            {
                hi = mid - 1;
                if (c == 0)
                {
                    found = true;
                    if (FDuplicates != dupAccept)
                        lo = mid;
                }
            }
        }
        aIndex = lo;
        return found;
    }

    // The found position or -1.
    int FindObject(const T &aItem) const
    {
        int index = 0;
        return FindObject(aItem, index) ? index : -1;
    }

    // Inserts in order and returns the position; -1 (nothing inserted) when an equal item
    // exists and duplicates are not accepted. Accepted duplicates go before the equal ones.
    int Add(T aItem)
    {
        int index = 0;
        if (FindObject(aItem, index) && FDuplicates != dupAccept)
            return -1;
        FItems.insert(FItems.begin() + index, std::move(aItem));
        return index;
    }

    // Appends without searching: the caller keeps the order or calls Sort afterwards.
    int AddNoSort(T aItem)
    {
        FItems.push_back(std::move(aItem));
        return Count() - 1;
    }

    int InsertTopNoSort(T aItem)
    {
        FItems.insert(FItems.begin(), std::move(aItem));
        return 0;
    }

    void Delete(int aIndex)
    {
        CheckIndex(aIndex);
        FItems.erase(FItems.begin() + aIndex);
    }

    // Takes the item at aIndex out of the list and hands it to the caller.
    T Extract(int aIndex)
    {
        CheckIndex(aIndex);
        T item = std::move(FItems[static_cast<size_t>(aIndex)]);
        FItems.erase(FItems.begin() + aIndex);
        return item;
    }

    // Removes the item equal to aItem (the first of equal ones); its former position or -1.
    int Remove(const T &aItem)
    {
        const int index = FindObject(aItem);
        if (index >= 0)
            FItems.erase(FItems.begin() + index);
        return index;
    }

    virtual void Clear() { FItems.clear(); }

    // Restores the order after AddNoSort or after items were changed; stable, so equal
    // items keep their relative order.
    void Sort()
    {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [this](const T &a, const T &b) { return Compare(a, b) < 0; });
    }

    // laCopy clears this list first; then every source item is added in source order with
    // Add, so this list's order and duplicate rule apply.
    template <typename U>
    void Assign(const TListSorted<U> &aSource, TListAssignOp aOperator = laCopy)
    {
        if (static_cast<const void *>(&aSource) == static_cast<const void *>(this))
        {
            if (aOperator == laCopy)
                return;
            const std::vector<T> copy = FItems;
            for (const T &item : copy)
                Add(item);
            return;
        }
        if (aOperator == laCopy)
            Clear();
        for (const U &item : aSource.Values())
            Add(item);
    }

    // The stream form holds 32-bit values only (IDs): Int32 count, then each item.
    void SaveToStream(QIODevice &aStream) const
        requires(std::is_integral_v<T> && sizeof(T) == 4)
    {
        WriteInt32(aStream, static_cast<qint32>(FItems.size()));
        for (const T &item : FItems)
            WriteInt32(aStream, static_cast<qint32>(item));
    }

    // Replaces the items by those of the stream, each added with Add (so re-sorted and
    // de-duplicated by this list's rules). A count that runs past the stream's end raises
    // EReadError before anything is read and leaves the list unchanged.
    void ReadFromStream(QIODevice &aStream)
        requires(std::is_integral_v<T> && sizeof(T) == 4)
    {
        const qint32 n = ReadInt32(aStream);
        if (n > 0)
            CheckStreamRemaining(aStream, static_cast<qint64>(n) * 4);
        std::vector<T> values;
        values.reserve(static_cast<size_t>(std::max(n, 0)));
        for (qint32 i = 0; i < n; ++i)
            values.push_back(static_cast<T>(ReadInt32(aStream)));
        Clear();
        for (const T &v : values)
            Add(v);
    }

protected:
    // < 0 when aItem1 sorts before aItem2, 0 when equal, > 0 after. Searches pass the list's
    // item as aItem1 and the sought item as aItem2.
    virtual int Compare(const T &aItem1, const T &aItem2) const = 0;

    std::vector<T> &RawItems() { return FItems; }

private:
    void CheckIndex(int aIndex) const
    {
        if (aIndex < 0 || aIndex >= Count())
            throw TZUVInternalError(QStringLiteral("Internal error: sorted list index out of range"));
    }

    std::vector<T> FItems;
    TDuplicates FDuplicates = dupIgnore;
};

// Orders pointers by their full address (never a truncated one).
template <typename P>
class TListSortedPtr : public TListSorted<P *>
{
protected:
    int Compare(P *const &aItem1, P *const &aItem2) const override
    {
        const std::less<const P *> less;
        return less(aItem1, aItem2) ? -1 : (less(aItem2, aItem1) ? 1 : 0);
    }
};

// A set of untyped object addresses (visited sets, lists of tasks that refuse duplicates).
using TListSortedPointers = TListSortedPtr<const void>;

// Signed 32-bit values such as attribute IDs, in ascending order; streamable.
class TListSortedInt32 : public TListSorted<qint32>
{
protected:
    int Compare(const qint32 &aItem1, const qint32 &aItem2) const override;
};

// Ordered by a comparison function set at run time.
template <typename T>
class TListSortedCompareFunc : public TListSorted<T>
{
public:
    using TListSortCompare = std::function<int(const T &, const T &)>;

    TListSortedCompareFunc() = default;
    explicit TListSortedCompareFunc(TListSortCompare aCompareFunc) : FCompareFunc(std::move(aCompareFunc)) {}

    const TListSortCompare &CompareFunc() const { return FCompareFunc; }
    void SetCompareFunc(TListSortCompare aValue) { FCompareFunc = std::move(aValue); }

protected:
    int Compare(const T &aItem1, const T &aItem2) const override
    {
        if (!FCompareFunc)
            throw TZUVInternalError(QStringLiteral("Internal error: sorted list has no compare function"));
        return FCompareFunc(aItem1, aItem2);
    }

private:
    TListSortCompare FCompareFunc;
};
