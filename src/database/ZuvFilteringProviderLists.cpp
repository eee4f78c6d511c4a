// The data provider's look-ups over the database's attribute lists, by which rule values and
// filter panels name contexts, flags and the fixed lists.
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"

#include "filters/FilterEvaluator.h"
#include "foundation/StrUtils.h"

#include <QSet>
#include <algorithm>

namespace {

// Finds the database list behind a name used in rules and filter panels. The result is a reference
// to the database's own list, so an item added through it is added to the database. A name that
// matches none of the tests reaches the throw at the end, so the ListField methods below fail on
// an unknown list instead of answering from an empty one.
TAttributeList &ListByName(TTavoroDataBase &aDataBase, const QString &aListName)
{
    if (SameText(aListName, QStringLiteral("contexts")))
        return aDataBase.PlacesList();
    if (SameText(aListName, QStringLiteral("tags")))
        return aDataBase.TagsList();
    if (SameText(aListName, QStringLiteral("flags")))
        return aDataBase.FlagsList();
    if (SameText(aListName, QStringLiteral("goals")))
        return aDataBase.GoalsList();
    if (SameText(aListName, QStringLiteral("prjstatuses")))
        return aDataBase.ProjectStatusList();
    if (SameText(aListName, QStringLiteral("recurrencepatterns")))
        return aDataBase.RecurPatternsList();
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

// The expanded ID sets of one filter ID text, in the order of its IDs.
class TExpandedIDSets : public TZuvFilterCacheData
{
public:
    // One entry per filter ID. An entry may be empty, and then no task can match it.
    std::vector<QSet<qint32>> Sets;
};

// An item that is not a TAttributeItemIncluded counts as including nothing. The empty list is
// static because a reference to it is returned and must outlive the call.
const QList<qint32> &IncludedIDsOf(const TAttributeItem *aItem)
{
    static const QList<qint32> none;
    const auto *item = dynamic_cast<const TAttributeItemIncluded *>(aItem);
    return item ? item->IncludedIDs() : none;
}

} // namespace

qint32 TTavoroDatabaseDataProvider::ListFieldGetIDByName(const QString &aListName, const QString &aName)
{
    return ListByName(*FTavoroDataBase, aListName).GetIDByName(aName);
}

qint32 TTavoroDatabaseDataProvider::ListFieldGetIDByNameCreate(const QString &aListName, const QString &aName)
{
    TAttributeList &list = ListByName(*FTavoroDataBase, aListName);
    // Only the lists the user fills grow; the fixed lists answer as they are.
    const bool growable = SameText(aListName, QStringLiteral("contexts")) ||
                          SameText(aListName, QStringLiteral("tags")) || SameText(aListName, QStringLiteral("flags"));
    // Trim only tests for blankness; the name itself is passed on untrimmed. A blank name, like
    // one already in the list, falls through to the plain look-up and adds nothing.
    if (growable && !list.FindByName(aName) && !Trim(aName).isEmpty())
        return list.AddNewItem(aName)->ID();
    return list.GetIDByName(aName);
}

QString TTavoroDatabaseDataProvider::ListFieldGetNameByID(const QString &aListName, qint32 aID)
{
    return ListByName(*FTavoroDataBase, aListName).GetNameByID(aID);
}

// Records each item's ID with the IDs it includes, in list order: exactly what SameState compares
// later.
TTavoroDatabaseDataProvider::TListState TTavoroDatabaseDataProvider::StateOf(const TAttributeListIncluded &aList)
{
    TListState state;
    state.reserve(static_cast<size_t>(aList.Count()));
    for (int i = 0; i < aList.Count(); ++i)
        state.emplace_back(aList[i]->ID(), IncludedIDsOf(aList[i]));
    return state;
}

// Order counts: the same items in another order are a different state. Names are not compared,
// because expansions consist of IDs, so a mere rename keeps the cache. If item 2 included 1 when
// the state was taken and now includes nothing, the answer is false.
bool TTavoroDatabaseDataProvider::SameState(const TListState &aState, const TAttributeListIncluded &aList)
{
    // Equal sizes are also what keeps the index into aState within range in the loop.
    if (aState.size() != static_cast<size_t>(aList.Count()))
        return false;
    for (int i = 0; i < aList.Count(); ++i) {
        const auto &remembered = aState[static_cast<size_t>(i)];
        if (remembered.first != aList[i]->ID() || remembered.second != IncludedIDsOf(aList[i]))
            return false;
    }
    return true;
}

// A task must match every filter ID, and it matches one by carrying any ID of that ID's expansion.
// With filter IDs 3 and 7, where 3 expands to 3 and 4 and 7 only to itself, a task carrying 4 and
// 7 passes and one carrying 3 and 4 fails. Without filter IDs the answer is true, even for a null
// aTaskIDs; with at least one, null gives false.
bool TTavoroDatabaseDataProvider::ContainsAll(const TAttributeListIncluded &aList, const TListState &aState,
                                              const std::unique_ptr<TZuvIncludedTagsCache> &aCache,
                                              const TZUVIDList *aTaskIDs,
                                              const QByteArray &aFilterIDs, TDateTime aForDateTime, bool bUseTime)
{
    // Opening hours make an expansion depend on the moment, so only those without one are kept.
    const bool cacheable = FUseCache && aCache && aForDateTime == 0;
    // Contexts and tags change through files, imports, sync and callers alike: whenever the
    // list is not what the cache was built from, the cache starts again.
    if (cacheable && !SameState(aState, aList))
        ResetFilterCache();
    // This look-up must follow the state check, or it could return sets built from an older list.
    // aCache refers to the member pointer itself, so a cache replaced by the reset is seen here.
    // The cast is unchecked: entries of this cache must be TExpandedIDSets.
    auto *sets = cacheable ? static_cast<TExpandedIDSets *>(aCache->FindCache(aFilterIDs)) : nullptr;
    // Keeps a freshly built expansion alive until the return when it does not go into the cache.
    std::unique_ptr<TExpandedIDSets> built;
    if (!sets) {
        built = std::make_unique<TExpandedIDSets>();
        for (qint32 id : IDsOfIDText(aFilterIDs)) {
            TListSortedInt32 expanded;
            aList.FillAllIncludedAttribsIDs(id, expanded, aForDateTime, 0, bUseTime);
            QSet<qint32> set;
            for (int i = 0; i < expanded.Count(); ++i)
                set.insert(expanded[i]);
            built->Sets.push_back(std::move(set));
        }
        // The raw pointer is taken before ownership moves to the cache; the loop below relies on
        // the cache keeping the entry.
        sets = built.get();
        if (cacheable)
            aCache->AddCache(aFilterIDs, std::move(built));
    }
    for (const QSet<qint32> &set : sets->Sets) {
        const bool matched = aTaskIDs && std::any_of(aTaskIDs->cbegin(), aTaskIDs->cend(),
                                                     [&set](qint32 id) { return set.contains(id); });
        if (!matched)
            return false;
    }
    return true;
}

bool TTavoroDatabaseDataProvider::ContainsAllContexts(const TZUVIDList *aTaskNodeContextIDs,
                                                      const QByteArray &aFilterTagIDsInString,
                                                      TDateTime aForDateTime, bool bUseTime)
{
    return ContainsAll(FTavoroDataBase->PlacesList(), FPlacesState, FPlacesCacheList, aTaskNodeContextIDs,
                       aFilterTagIDsInString, aForDateTime, bUseTime);
}

// Passes 0 as the moment, so tag expansions always qualify for the cache as far as time is
// concerned.
bool TTavoroDatabaseDataProvider::ContainsAllTags(const TZUVIDList *aTaskNodeTagsIDs,
                                                  const QByteArray &aFilterTagIDsInString)
{
    return ContainsAll(FTavoroDataBase->TagsList(), FTagsState, FTagsCacheList, aTaskNodeTagsIDs,
                       aFilterTagIDsInString, 0, false);
}
