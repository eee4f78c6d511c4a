#pragma once

#include "filters/ZuvTypInfo.h"
#include "model/ListAttributes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TTavoroDataBase;

// The task filter object: the fields that filter programs and rules see for a task.
inline const QString TaskFilterObjectName = QStringLiteral("{9030055A-8663-4C7B-BDB2-07458D47383F}");

// Registers the 48 task fields under aObjectName, in their fixed order, all visible.
void RegisterTaskFilterFields(const QString &aObjectName);

// What a filter cache item holds.
class TZuvFilterCacheData
{
public:
    virtual ~TZuvFilterCacheData() = default;
};

// Cached results by ID text (Int32 count, then Int32 IDs). Shorter keys sort first; keys of
// equal length compare their IDs from the last one down, the count not compared.
class TZuvIncludedTagsCache
{
public:
    // Takes ownership; an existing entry of the same key is replaced.
    void AddCache(const QByteArray &aIndex, std::unique_ptr<TZuvFilterCacheData> aData);
    TZuvFilterCacheData *FindCache(const QByteArray &aIndex) const;
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }

    static int CompareKeys(const QByteArray &a, const QByteArray &b);

private:
    struct TItem
    {
        QByteArray Index;
        std::unique_ptr<TZuvFilterCacheData> Data;
    };
    std::vector<TItem> FItems;
};

// The data provider of the filter functions and value editors over one database.
class TTavoroDatabaseDataProvider : public TZUVDataBaseInfo
{
public:
    explicit TTavoroDatabaseDataProvider(TTavoroDataBase *aTavoroDataBase);

    void ResetFilterCache() override;
    // The database's lists by name: "contexts", "tags", "flags", "goals", "prjstatuses",
    // "recurrencepatterns". An unknown name or ID raises TExAttrNameNotFound; an unknown
    // list raises EAbstractError.
    qint32 ListFieldGetIDByName(const QString &aListName, const QString &aName) override;
    qint32 ListFieldGetIDByNameCreate(const QString &aListName, const QString &aName) override;
    QString ListFieldGetNameByID(const QString &aListName, qint32 aID) override;
    // Every filter ID must be matched by one of the task's IDs: the filter's item itself or an
    // item it includes, directly or not; at a moment other than 0 only contexts open then count.
    bool ContainsAllContexts(const TZUVIDList *aTaskNodeContextIDs, const QByteArray &aFilterTagIDsInString,
                             TDateTime aForDateTime, bool bUseTime) override;
    bool ContainsAllTags(const TZUVIDList *aTaskNodeTagsIDs, const QByteArray &aFilterTagIDsInString) override;
    void UseCache(bool aValue) { FUseCache = aValue; }
    bool UsesCache() const { return FUseCache; }
    TTavoroDataBase *TavoroDataBase() const { return FTavoroDataBase; }
    TZuvIncludedTagsCache *PlacesCacheList() const { return FPlacesCacheList.get(); }
    TZuvIncludedTagsCache *PlacesOpenClosedCacheList() const { return FPlacesOpenClosedCacheList.get(); }
    TZuvIncludedTagsCache *TagsCacheList() const { return FTagsCacheList.get(); }

private:
    // What the cached expansions of one list were built from: each item's ID and included IDs,
    // in list order. The included-ID lists are shared copies, so an unchanged one compares by
    // its data pointer, while any change to it (which detaches it) compares unequal.
    using TListState = std::vector<std::pair<qint32, QList<qint32>>>;
    static TListState StateOf(const TAttributeListIncluded &aList);
    static bool SameState(const TListState &aState, const TAttributeListIncluded &aList);

    // aCache is the member itself: a reset replaces it.
    bool ContainsAll(const TAttributeListIncluded &aList, const TListState &aState,
                     const std::unique_ptr<TZuvIncludedTagsCache> &aCache, const TZUVIDList *aTaskIDs,
                     const QByteArray &aFilterIDs, TDateTime aForDateTime, bool bUseTime);

    bool FUseCache = false;
    TTavoroDataBase *FTavoroDataBase;
    std::unique_ptr<TZuvIncludedTagsCache> FPlacesCacheList;
    std::unique_ptr<TZuvIncludedTagsCache> FPlacesOpenClosedCacheList;
    std::unique_ptr<TZuvIncludedTagsCache> FTagsCacheList;
    TListState FPlacesState;
    TListState FTagsState;
};

// Owned by the database: registers the task filter object and the data provider (the first
// database of the process only) and hands out the field defs of the task object.
class TZuvFilteringProvider
{
public:
    explicit TZuvFilteringProvider(TTavoroDataBase *aZUVDataBase);
    ~TZuvFilteringProvider();
    TZuvFilteringProvider(const TZuvFilteringProvider &) = delete;
    TZuvFilteringProvider &operator=(const TZuvFilteringProvider &) = delete;

    void ResetFilterCache();

    const QString &FilterObjName() const { return FFilterObjName; }
    const IZUVFieldDefsPtr &FieldDefs() const { return FIZUVFieldDef; }
    bool MyDataProviderRegistered() const { return FMyDataProviderRegistered; }
    TTavoroDatabaseDataProvider *DataProvider() const { return FTavoroDatabaseDataProvider.get(); }

private:
    QString FFilterObjName;
    bool FMyDataProviderRegistered = false;
    std::unique_ptr<TTavoroDatabaseDataProvider> FTavoroDatabaseDataProvider;
    IZUVFieldDefsPtr FIZUVFieldDef;
};
