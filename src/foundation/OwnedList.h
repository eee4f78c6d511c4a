#pragma once

#include "foundation/Exceptions.h"

#include <algorithm>
#include <memory>
#include <vector>

// An ordered list that owns its items (dashboards, their rows and widgets, workspaces, rules,
// triggers and their actions).
// Items leave the list before they are freed, so code run while one is freed never finds it.
template <class T>
class TOwnedList
{
public:
    TOwnedList() = default;
    virtual ~TOwnedList() { FreeAll(); }
    TOwnedList(const TOwnedList &) = delete;
    TOwnedList &operator=(const TOwnedList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    T *Items(int aIndex) const { return FItems[CheckedIndex(aIndex)].get(); }
    // Puts aItem at aIndex and frees the item that stood there.
    void SetItems(int aIndex, std::unique_ptr<T> aItem)
    {
        std::unique_ptr<T> old = std::move(FItems[CheckedIndex(aIndex)]);
        FItems[static_cast<size_t>(aIndex)] = std::move(aItem);
    }
    int IndexOf(const T *aItem) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == aItem)
                return static_cast<int>(i);
        return -1;
    }
    T *Add(std::unique_ptr<T> aItem)
    {
        FItems.push_back(std::move(aItem));
        return FItems.back().get();
    }
    // A position out of range appends.
    T *Insert(int aIndex, std::unique_ptr<T> aItem)
    {
        T *item = aItem.get();
        if (aIndex < 0 || aIndex > Count())
            aIndex = Count();
        FItems.insert(FItems.begin() + aIndex, std::move(aItem));
        return item;
    }
    // Takes the item out of the list and hands it to the caller.
    std::unique_ptr<T> Extract(int aIndex)
    {
        std::unique_ptr<T> item = std::move(FItems[CheckedIndex(aIndex)]);
        FItems.erase(FItems.begin() + aIndex);
        return item;
    }
    void Delete(int aIndex) { Extract(aIndex); }
    // Takes aItem out of the list when it is there and frees it in any case.
    void RemoveAndFree(T *aItem)
    {
        const int index = IndexOf(aItem);
        if (index >= 0)
            Delete(index);
        else
            delete aItem;
    }
    // Forgets every item without freeing it: their owner is now the caller.
    void ReleaseAll()
    {
        for (std::unique_ptr<T> &item : FItems)
            static_cast<void>(item.release());
        FItems.clear();
    }
    void Move(int aCurIndex, int aNewIndex)
    {
        std::unique_ptr<T> item = Extract(aCurIndex);
        Insert(aNewIndex, std::move(item));
    }
    // Frees the items from the last to the first.
    virtual void Clear() { FreeAll(); }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

protected:
    void FreeAll()
    {
        while (!FItems.empty()) {
            std::unique_ptr<T> item = std::move(FItems.back());
            FItems.pop_back();
        }
    }
    // Replaces every item by aItems (the old ones are freed).
    void ReplaceAll(std::vector<std::unique_ptr<T>> &&aItems)
    {
        FreeAll();
        FItems = std::move(aItems);
    }
    std::vector<std::unique_ptr<T>> &RawItems() { return FItems; }

private:
    size_t CheckedIndex(int aIndex) const
    {
        if (aIndex < 0 || aIndex >= Count())
            throw TZUVInternalError(QStringLiteral("Internal error: list index out of bounds (%1)").arg(aIndex));
        return static_cast<size_t>(aIndex);
    }

    std::vector<std::unique_ptr<T>> FItems;
};
