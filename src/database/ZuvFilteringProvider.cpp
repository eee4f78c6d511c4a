/*
 * Exposes a task's properties to the filters as named, typed fields and connects one database to
 * the filter functions and value pickers. A table pairs each field name with a type and a getter,
 * and the getters receive the task as an untyped pointer. Constructing the filtering provider
 * builds a data provider over its database, installs that process-wide if none is assigned yet,
 * registers the fields once and then fetches their definitions. The data provider keeps sorted
 * caches of filter results together with a snapshot of the lists they were built from. The
 * destructor undoes the process-wide registration if this instance made it.
 */
#include "database/ZuvFilteringProvider.h"

#include "database/TavoroDataBase.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterManager.h"
#include "filters/PickerLists.h"
#include "foundation/DateTimeUtils.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The cast is unchecked: the pointer must have been made from a non-null TTaskNode pointer, not
// from a base class pointer, whose address may differ.
TTaskNode &Task(void *p) { return *static_cast<TTaskNode *>(p); }

// A null task gives an empty string, so the getters can pass on the result of a parent, folder or
// project lookup without testing it.
QString CaptionOf(const TTaskNode *aTask) { return aTask ? aTask->Caption() : QString(); }

// The database that holds the task, when it is one of ours.
TTavoroDataBase *DataBaseOf(const TTaskNode &aTask)
{
    // The cast gives null both for a task without a database and for a database of another class,
    // so callers have one case to test.
    return dynamic_cast<TTavoroDataBase *>(aTask.ZUVDatabase());
}

// The captions of the task's contexts, sorted and joined by ";" and a blank. Read from a copy:
// a filter never changes the task, not even to drop IDs of contexts that are gone.
QString ContextsText(const TTaskNode &aTask)
{
    TTavoroDataBase *db = DataBaseOf(aTask);
    if (!db)
        return QString();
    QList<qint32> ids = aTask.PlacesIDs();
    return db->PlacesList().PlacesIDListToStr(ids, QStringLiteral(";"), QString(), false);
}

// Each line is followed by CR LF, the last one included: the lines "a" and "b" give "a\r\nb\r\n",
// and a note without lines gives an empty string.
QString NotesText(const TTaskNode &aTask)
{
    QString text;
    for (const QString &line : aTask.Note())
        text += line + QStringLiteral("\r\n");
    return text;
}

using TInt = TZUVGetIntegerFunc;
using TBool = TZUVGetBooleanFunc;
using TStr = TZUVGetStringFunc;
using TFloat = TZUVGetFloatFunc;
using TList = TZUVGetIDListFunc;

// Type and Getter must agree: booleans use TBool, strings TStr, dates and doubles TFloat, contexts
// TList. Integers use TInt, as do flags, goals, project statuses and recurrence patterns, which
// are passed as numbers.
struct TFieldRow
{
    const char *Name;
    PZUVTypeInfo Type;
    TZUVGetDataFunc Getter;
};

// Several fields share one task method and differ in its argument: FolderName passes false to
// GetMyFolder and TopLevelFolderName true, while the near-due and overdue fields call
// HasDueSubtasks with Now() + 7 and Now(). The context getter returns the address of the task's
// own ID list, so that pointer must not outlive the task.
std::vector<TFieldRow> TaskFields()
{
    return {
        {"ActiveAction", tiBoolean, TBool([](void *p) { return Task(p).IsActiveAction(); })},
        {"BookmarkIndex", tiInteger, TInt([](void *p) { return static_cast<qint32>(Task(p).BookmarkIndex()); })},
        {"Caption", tiString, TStr([](void *p) { return Task(p).Caption(); })},
        {"Complete", tiBoolean, TBool([](void *p) { return Task(p).Completed(); })},
        {"CompletedDateTime", tiDateTime, TFloat([](void *p) { return Task(p).CompletionDateTime(); })},
        {"Contexts", tiContexts, TList([](void *p) -> const TZUVIDList * { return &Task(p).PlacesIDs(); })},
        {"ContextsText", tiString, TStr([](void *p) { return ContextsText(Task(p)); })},
        {"CreatedDateTime", tiDateTime, TFloat([](void *p) { return Task(p).CreatedDateTime(); })},
        {"DependencyCounter", tiInteger, TInt([](void *p) { return Task(p).DependencyCounter(); })},
        {"DueDateTime", tiDateTime, TFloat([](void *p) { return Task(p).DueDateTime(); })},
        {"Effort", tiInteger, TInt([](void *p) { return Task(p).Effort(); })},
        {"Flag", tiFlags, TInt([](void *p) { return Task(p).Flag(); })},
        {"FolderName", tiString, TStr([](void *p) { return CaptionOf(Task(p).GetMyFolder(false)); })},
        {"Goal", tiGoals, TInt([](void *p) { return Task(p).GoalInherited(); })},
        {"GoalMaster", tiGoals, TInt([](void *p) { return Task(p).TheGoal(); })},
        {"HasDependency", tiBoolean, TBool([](void *p) { return Task(p).HasDependency(); })},
        {"HasIncompleteDependency", tiBoolean, TBool([](void *p) { return Task(p).HasIncompleteDependency(); })},
        {"HasIncompleteSubtasks", tiBoolean,
         TBool([](void *p) {
             // The test for children comes first, so a task without subtasks gives false whatever
             // the recursive check would say of an empty list.
             return !Task(p).Children().isEmpty() && !Task(p).AllMyChildrenCompletedRecursivelyIgnoreFolders();
         })},
        {"HasNeardueSubtasks", tiBoolean, TBool([](void *p) { return Task(p).HasDueSubtasks(Now() + 7, false); })},
        {"HasOverdueSubtasks", tiBoolean, TBool([](void *p) { return Task(p).HasDueSubtasks(Now(), false); })},
        {"HasSubtasks", tiBoolean, TBool([](void *p) { return !Task(p).Children().isEmpty(); })},
        {"HideInToDo", tiBoolean, TBool([](void *p) { return Task(p).TmpHideInToDo(); })},
        {"Importance", tiInteger, TInt([](void *p) { return Task(p).Priority(); })},
        {"InCalendar", tiBoolean, TBool([](void *p) { return !Task(p).CalendarEventID().isEmpty(); })},
        {"IsFolder", tiBoolean, TBool([](void *p) { return Task(p).IsFolder(); })},
        {"IsProject", tiBoolean, TBool([](void *p) { return Task(p).IsProject(); })},
        {"LastReviewed", tiDateTime, TFloat([](void *p) { return Task(p).LastReviewed(); })},
        {"ModifiedDateTime", tiDateTime, TFloat([](void *p) { return Task(p).ModifiedDateTime(); })},
        {"NextAlertTime", tiDateTime,
         TFloat([](void *p) -> double {
             TTaskNode &t = Task(p);
             // Without an active reminder the field is 0.0 and the reminder item is not touched.
             return t.IsReminderActive() ? t.ReminderItem().NextAlertDateTime() : 0.0;
         })},
        {"NextReview", tiDateTime, TFloat([](void *p) { return Task(p).NextReviewDate(); })},
        {"Notes", tiString, TStr([](void *p) { return NotesText(Task(p)); })},
        {"OccurrencesLeft", tiInteger, TInt([](void *p) { return static_cast<qint32>(Task(p).RecurOccurrencesLeft()); })},
        {"ParentName", tiString, TStr([](void *p) { return CaptionOf(Task(p).Parent()); })},
        {"ProjectCompletionPercent", tiInteger,
         TInt([](void *p) {
             // Halves to even, as the default rounding mode does.
             return static_cast<qint32>(std::nearbyint(Task(p).GetCompletionPercentOfMyProject()));
         })},
        {"ProjectName", tiString, TStr([](void *p) { return CaptionOf(Task(p).GetMyProjectTask(false)); })},
        {"ProjectStatus", tiProjectStatuses, TInt([](void *p) { return Task(p).StatusOfMyProject(); })},
        {"Recurrence", tiRecurrencePattern,
         TInt([](void *p) { return static_cast<qint32>(Task(p).RecurrencePatternType()); })},
        {"Reminder", tiBoolean, TBool([](void *p) { return Task(p).IsReminderActive(); })},
        {"Starred", tiBoolean, TBool([](void *p) { return Task(p).Starred(); })},
        {"StarToggleDateTime", tiDateTime, TFloat([](void *p) { return Task(p).StarToggleDateTime(); })},
        {"StartDateTime", tiDateTime, TFloat([](void *p) { return Task(p).StartDateTime(); })},
        {"TextTag", tiString, TStr([](void *p) { return Task(p).TextTag(); })},
        {"TimeRequiredMax", tiDouble, TFloat([](void *p) { return Task(p).EstimateMax(); })},
        {"TimeRequiredMin", tiDouble, TFloat([](void *p) { return Task(p).Estimate(); })},
        {"TopLevelFolderName", tiString, TStr([](void *p) { return CaptionOf(Task(p).GetMyFolder(true)); })},
        {"TopLevelParentName", tiString, TStr([](void *p) { return CaptionOf(Task(p).GetMyTopLevelTask(nullptr)); })},
        {"TopLevelProjectName", tiString, TStr([](void *p) { return Task(p).MyTopLevelProject(); })},
        {"Urgency", tiInteger, TInt([](void *p) { return Task(p).Urgency(); })},
    };
}

// Databases are made and freed on any thread: which one serves the filters and the pickers
// changes under this lock.
std::mutex &DataProviderLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void RegisterTaskFilterFields(const QString &aObjectName)
{
    for (const TFieldRow &f : TaskFields())
        RegisterObjectField(aObjectName, QString::fromLatin1(f.Name), f.Type, f.Getter, true);
}

// ---- Caches ------------------------------------------------------------------------------

int TZuvIncludedTagsCache::CompareKeys(const QByteArray &a, const QByteArray &b)
{
    // Size decides first, so the loop below can read both keys at the same offsets without running
    // past either.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Group 0 is the count and is skipped. For the IDs 5, 9 against 7, 8 the keys have 12 bytes
    // each, g starts at 2 and 9 > 8 returns 1, although 5 < 7. Keys with no IDs skip the loop and
    // compare equal.
    for (qsizetype g = a.size() / 4 - 1; g >= 1; --g) {
        const qint32 x = qFromLittleEndian<qint32>(a.constData() + g * 4);
        const qint32 y = qFromLittleEndian<qint32>(b.constData() + g * 4);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Inserting at the lower bound keeps the vector sorted by CompareKeys, which both binary searches
// rely on. Replacing an entry frees its old data, so a pointer FindCache gave for that key is then
// invalid; inserting other keys moves the owning pointers but not the data.
void TZuvIncludedTagsCache::AddCache(const QByteArray &aIndex, std::unique_ptr<TZuvFilterCacheData> aData)
{
    auto it = std::lower_bound(FItems.begin(), FItems.end(), aIndex,
                               [](const TItem &i, const QByteArray &k) { return CompareKeys(i.Index, k) < 0; });
    if (it != FItems.end() && CompareKeys(it->Index, aIndex) == 0)
        it->Data = std::move(aData);
    else
        FItems.insert(it, TItem{aIndex, std::move(aData)});
}

// Gives null when the key is absent. The cache still owns the result, which lasts until its key is
// replaced or the cache is cleared or destroyed.
TZuvFilterCacheData *TZuvIncludedTagsCache::FindCache(const QByteArray &aIndex) const
{
    auto it = std::lower_bound(FItems.begin(), FItems.end(), aIndex,
                               [](const TItem &i, const QByteArray &k) { return CompareKeys(i.Index, k) < 0; });
    return it != FItems.end() && CompareKeys(it->Index, aIndex) == 0 ? it->Data.get() : nullptr;
}

// ---- Data provider -------------------------------------------------------------------------

TTavoroDatabaseDataProvider::TTavoroDatabaseDataProvider(TTavoroDataBase *aTavoroDataBase)
    : FTavoroDataBase(aTavoroDataBase)
{
    // Within the constructor this virtual call runs this class's own version. It creates the three
    // caches, so they exist before the first lookup.
    ResetFilterCache();
    FUseCache = true;
}

// The caches are replaced by new objects, so cache pointers and results obtained earlier become
// invalid. The snapshots are taken while the caches are empty, so whatever is added next belongs
// to that state of the lists. Without a database the caches are still made, but no snapshot is
// taken.
void TTavoroDatabaseDataProvider::ResetFilterCache()
{
    FPlacesCacheList = std::make_unique<TZuvIncludedTagsCache>();
    FPlacesOpenClosedCacheList = std::make_unique<TZuvIncludedTagsCache>();
    FTagsCacheList = std::make_unique<TZuvIncludedTagsCache>();
    if (FTavoroDataBase) {
        FPlacesState = StateOf(FTavoroDataBase->PlacesList());
        FTagsState = StateOf(FTavoroDataBase->TagsList());
    }
}

// ---- Filtering provider --------------------------------------------------------------------

TZuvFilteringProvider::TZuvFilteringProvider(TTavoroDataBase *aZUVDataBase)
{
    InitFilterEvaluatorUnit();
    InitFilterManagerUnit();
    RegisterZUVFilterTypes();
    // This already reads the database's context and tag lists, so they must exist before the
    // filtering provider is constructed.
    FTavoroDatabaseDataProvider = std::make_unique<TTavoroDatabaseDataProvider>(aZUVDataBase);
    {
        // Only the first database of the process registers; later ones share its fields.
        const std::lock_guard lock(DataProviderLock());
        // Test and assignment share one lock, so two databases constructed at the same time cannot
        // both register. The flag tells the destructor which instance has to undo it.
        if (!DataProviderAssigned()) {
            FMyDataProviderRegistered = true;
            SetDataProvider(FTavoroDatabaseDataProvider.get());
            // The value editors and pickers offer this database's lists. The database has no
            // people list.
            SetPickerPlacesList(&aZUVDataBase->PlacesList());
            // The pickers get plain pointers to lists the database owns, which is why the
            // destructor detaches them.
            SetPickerTagsList(&aZUVDataBase->TagsList());
            SetPickerProjectStatusList(&aZUVDataBase->ProjectStatusList());
            SetPickerGoalTypeList(&aZUVDataBase->GoalsList());
            SetPickerFlagsList(&aZUVDataBase->FlagsList());
            SetPickerRecurPatternsList(&aZUVDataBase->RecurPatternsList());
        }
    }
    // The fields are the same for every database: registered once, they are only read after,
    // by the databases and filters of every thread.
    static std::once_flag fieldsRegistered;
    // Threads arriving during the first registration wait here until it is done, so the
    // definitions fetched below include all task fields.
    std::call_once(fieldsRegistered, [] { RegisterTaskFilterFields(TaskFilterObjectName); });
    FFilterObjName = TaskFilterObjectName;
    FIZUVFieldDef = GetObjectFieldDefs(FFilterObjName);
}

TZuvFilteringProvider::~TZuvFilteringProvider()
{
    // An instance that did not register leaves the assignment alone; otherwise closing a second
    // database would cut the filters off from the first. Clearing comes before the data provider
    // is freed below, since the registration holds a raw pointer to it.
    if (FMyDataProviderRegistered) {
        const std::lock_guard lock(DataProviderLock());
        ClearDataProvider();
        // The lists go with the database.
        DetachPickerLists();
    }
    FIZUVFieldDef.reset();
    FTavoroDatabaseDataProvider.reset();
}

void TZuvFilteringProvider::ResetFilterCache()
{
    FTavoroDatabaseDataProvider->ResetFilterCache();
}
