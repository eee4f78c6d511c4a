/*
 * Holds one task database in memory: the task tree, contexts, flags, views and sync state, and the
 * bookkeeping that ties them together. The constructor builds the parts in dependency order and
 * ends with Clear, which also resets an existing object for the next file; the destructor takes
 * them down in a fixed order. Changes to tasks, contexts and flags draw stamps from one counter,
 * but only once FActiveSyncLastSyncDateTime is set. Deletions are recorded for sync unless
 * FProcessItemsDeletion is above zero. The GUID index is rebuilt on demand, under its own critical
 * section, when FTasksGUIDIndexRebuildNeeded is set.
 */
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/TriggerActionManager.h"
#include "dbsettings/ToDoViewsManager.h"
#include "database/HotkeyConflicts.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"

#include "foundation/Exceptions.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"

#include <algorithm>
#include <limits>

namespace {
// Pauses stamping and deletion records for a scope, also when it ends by an exception.
class TBulkDeletionScope
{
public:
    // Counters rather than flags let scopes nest: an inner scope takes them from 1 to 2 and back
    // to 1, so the outer pause still holds. The two integers are held by reference and must
    // outlive the scope.
    TBulkDeletionScope(int &aDeletion, int &aStamp) : FDeletion(aDeletion), FStamp(aStamp)
    {
        ++FDeletion;
        ++FStamp;
    }
    ~TBulkDeletionScope()
    {
        --FDeletion;
        --FStamp;
    }

private:
    int &FDeletion;
    int &FStamp;
};
} // namespace

TTavoroDataBase::TTavoroDataBase(const QString &aRegistrationFilePath)
    : FRegistrationFilePath(aRegistrationFilePath)
{
    FPlacesList = std::make_unique<TTaskPlacesList>(this);
    FFlagsList = std::make_unique<TTaskFlagList>(this);
    InitDefaultAttributeLists();
    InitFilterValueSubstitutions();
    FTaskTreeRoot = std::make_unique<TTaskNode>(nullptr, this);
    FCreationDateTime = Now();
    FMaxModificationDateTime = FCreationDateTime;
    CreateOwnedSettingsObjects();

    // Sync settings: the Outlook options, the profiles, the calendar settings with the user's
    // own client, the Wi-Fi profile.
    FOutlookSyncOptions = std::make_unique<TOutlookSyncOptions>();
    FOutlookSyncOptions->SetTavoroDataBase(this);
    FZUVSyncManager = std::make_unique<TZUVSyncManager>(aRegistrationFilePath, this);
    FZUVCalendarSyncManager = std::make_unique<TCalendarSyncManager>(this);
    ReadGoogleIniTokens();
    FLogCSVFiles = RegReadBool(RegKeyDebug, QStringLiteral("LogSyncCSVFiles"), false);
    FWiFiServerSyncProfile = std::make_unique<TWiFiServerSyncProfile>();

    // Filtering: the owners of filters that follow take the provider's field defs.
    FFilteringProvider = std::make_unique<TZuvFilteringProvider>(this);
    // The provider has to exist by now: its field defs and object name are handed to the views,
    // trigger and auto-format managers.
    FToDoViewManager = std::make_unique<TToDoViewManager>(FFilteringProvider->FieldDefs(),
                                                          FFilteringProvider->FilterObjName());
    FToDoViewManager->SetOnRequestModificationStamp([this]() { return RequestModificationStamp(); });
    FToDoViewManager->OnImportExportReplaceDataValue = [this](const QString &aField, const QString &aOldValue,
                                                              bool bImport) {
        return ReplaceFilterDataValue(aField, aOldValue, bImport);
    };
    {
        const TOnImportExportReplaceDataValue replace = [this](const QString &aField, const QString &aOldValue,
                                                               bool bImport) {
            return ReplaceFilterDataValue(aField, aOldValue, bImport);
        };
        FTriggerActionManager = std::make_unique<::TTriggerActionManager>(FFilteringProvider->FieldDefs(),
                                                                          FFilteringProvider->FilterObjName());
        FTriggerActionManager->SetOnImportExportReplaceDataValue(replace);
        FAutoFormatManager = std::make_unique<::TAutoFormatManager>(FFilteringProvider->FieldDefs(),
                                                                    FFilteringProvider->FilterObjName());
        FAutoFormatManager->AutoFormatItems().SetOnImportExportReplaceDataValue(replace);
    }
    FWorkspaces = std::make_unique<TZUVWorkSpaces>(FToDoViewManager.get());
    // Captures no database: the answer comes from the one the process-wide checker refers to at
    // the time of the call. Contexts are included.
    FWorkspaces->OnGetHotkeyOwner = [](qint32 aHotKey) {
        QString owner;
        HotkeyConflictsChecker().CheckHotkeyConflict(aHotKey, true, owner);
        return owner;
    };
    FZUVDashboardManager = std::make_unique<TZUVDashboardManager>();
    FZUVDashboardManager->OnGetViewNameByID = [this](qint32 aViewID) { return GetViewNameByID(aViewID); };
    FZUVDashboardManager->OnGetViewIDByName = [this](const QString &aViewName) { return GetViewIDByName(aViewName); };
    FSearchResultColumns = std::make_unique<TVTVColumns>();
    FAutoFormatImageLibrary = std::make_unique<TImageLibraryManager>();
    // Clear reaches into the objects made above without null tests, so it has to be the last step.
    Clear(true);
}

TTavoroDataBase::~TTavoroDataBase()
{
    if (HotkeyConflictsChecker().ZUVDatabase() == this)
        HotkeyConflictsChecker().SetZUVDatabase(nullptr);
    FZUVDashboardManager.reset();
    // The tabs' copies of views belong to the views manager's world: they go before it.
    FWorkspaces.reset();
    FAutoFormatManager.reset();
    FTriggerActionManager.reset();
    // The views' filters work through the provider: they go before it.
    FToDoViewManager.reset();
    // The data provider refers to the lists: it goes first.
    FFilteringProvider.reset();
    // Freeing the tree records no deletions and gives no stamps.
    TBulkDeletionScope bulk(FProcessItemsDeletion, FProcessModifStamp);
    // The Outlook options refer to contexts: they go first.
    FOutlookSyncOptions.reset();
    FRCursorTaskNode = nullptr;
    FTmpForReadZoomedTask = nullptr;
    FTmpForReadRapidTaskEntryParent = nullptr;
    {
        std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
        FreeTaskTreeBelowRoot();
    }
    FTaskTreeRoot.reset();
    FreeOwnedSettingsObjects();
    // Contexts and flags tell the database of their end: they go while it is whole.
    FFlagsList.reset();
    FPlacesList.reset();
    // The pause lasts to the end of the destructor, so freeing the flags and contexts above adds
    // no deletion records.
    FASyncDeletedTasks.Clear();
    FASyncDeletedFlags.Clear();
    FASyncDeletedPlaces.Clear();

    FZUVCalendarSyncManager.reset();
    FZUVSyncManager.reset();
    FWiFiServerSyncProfile.reset();
    FAutoFormatImageLibrary.reset();
    FSearchResultColumns.reset();
    UnlockCurrentDBFile();
}

void TTavoroDataBase::InitDefaultAttributeLists()
{
    // Fixed IDs from 0; the captions are the program's texts.
    auto fill = [](TAttributeList &aList, std::initializer_list<const char *> aCaptions) {
        aList.Clear();
        // IDs follow the position: for the goals None is 0, Week 1, Month 2 and Year 3. A caption
        // put in the middle would shift the IDs of those after it.
        qint32 id = 0;
        for (const char *caption : aCaptions)
            aList.AddNewItem(QString::fromUtf8(caption))->SetID(id++);
    };
    fill(FGoalsList, {"None", "Week", "Month", "Year"});
    fill(FProjectStatusList, {"Not Started", "In Progress", "Suspended", "Completed"});
    fill(FRecurPatternsList, {"None", "Hourly", "Daily", "Weekly", "Monthly", "Yearly"});
}

void TTavoroDataBase::InitFilterValueSubstitutions()
{
    static const char *const kStatuses[] = {"Not Started", "In Progress", "Suspended", "Completed"};
    static const char *const kStatusesRu[] = {"Не начался", "Идет", "В ожидании", "Завершен"};
    static const char *const kRecurrences[] = {"None", "Hourly", "Daily", "Weekly", "Monthly", "Yearly"};
    static const char *const kRecurrencesRu[] = {"Нет", "Ежечасно", "Ежедневно", "Еженедельно", "Ежемесячно", "Ежегодно"};
    static const char *const kGoals[] = {"None", "Week", "Month", "Year"};
    static const char *const kGoalsRu[] = {"Нет", "Неделя", "Месяц", "Год"};
    const QString none = QStringLiteral("(none)");

    FSubstituteFilterFields.Clear();
    for (const char *f : {"GoalMaster", "Goal", "ProjectStatus", "Recurrence", "Flag"})
        FSubstituteFilterFields.Add(QString::fromUtf8(f));

    // Captions are the canonical English texts: the program is not localized.
    auto pairs = [](TStringList &aList, const char *const *aNames, const char *const *aCaptions, int aCount) {
        // Each entry has the form name=caption for the lookup by Values: the import list holds
        // both "In Progress=In Progress" and "Идет=In Progress".
        for (int i = 0; i < aCount; ++i)
            aList.Add(QString::fromUtf8(aNames[i]) + QLatin1Char('=') + QString::fromUtf8(aCaptions[i]));
    };
    // Import accepts English and Russian names and gives English. "None" and "Нет" occur in both
    // the recurrence and the goal arrays, but their entries all lead to "None", so it does not
    // matter which is found.
    FSubstituteFilterImport.Clear();
    pairs(FSubstituteFilterImport, kStatuses, kStatuses, 4);
    pairs(FSubstituteFilterImport, kStatusesRu, kStatuses, 4);
    pairs(FSubstituteFilterImport, kRecurrences, kRecurrences, 6);
    pairs(FSubstituteFilterImport, kRecurrencesRu, kRecurrences, 6);
    pairs(FSubstituteFilterImport, kGoals, kGoals, 4);
    pairs(FSubstituteFilterImport, kGoalsRu, kGoals, 4);
    FSubstituteFilterImport.Add(none + QLatin1Char('=') + none);
    FSubstituteFilterImport.Add(QStringLiteral("(нет)=") + none);

    FSubstituteFilterExport.Clear();
    pairs(FSubstituteFilterExport, kStatuses, kStatuses, 4);
    pairs(FSubstituteFilterExport, kRecurrences, kRecurrences, 6);
    pairs(FSubstituteFilterExport, kGoals, kGoals, 4);
    FSubstituteFilterExport.Add(none + QLatin1Char('=') + none);
}

void TTavoroDataBase::ReInitAfterLocalizationChanged()
{
    InitDefaultAttributeLists();
    InitFilterValueSubstitutions();
}

void TTavoroDataBase::Clear(bool bCreateDefWorkspace)
{
    FActiveSyncModificationStamp = 1;
    FLastActiveSyncModifStamp = 0;
    // With the last sync time at 0 no stamps are given and no sync deletions recorded until
    // StartModificationStampUpdating sets it.
    FActiveSyncLastSyncDateTime = 0;
    FOptionsModificationStamp = 1;

    FCustomProfileConfigParams.Clear();
    FCustomProfileConfigStamps.clear();
    ResetCreateModificationDateTime(Now(), true);

    ClearToDoFormatOptions(FToDoEncodingSettings);
    FStreamVersionOfOpenedFile = 50;

    {
        TBulkDeletionScope bulk(FProcessItemsDeletion, FProcessModifStamp);
        FRCursorTaskNode = nullptr;
        FTmpForReadZoomedTask = nullptr;
        FTmpForReadRapidTaskEntryParent = nullptr;
        {
            // Emptied first as well, so that freeing the tree finds nothing to take out.
            std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
            // Only the tasks below the root are freed. The root object stays, so pointers to it
            // remain valid, and its attributes are reset separately below.
            FreeTaskTreeBelowRoot();
            // Emptied inside the pause, so NotifyPlaceDeleted and NotifyFlagDeleted leave no
            // deletion records for contexts and flags that merely make way for other content.
            FPlacesList->Clear();
            FFlagsList->Clear();
            FOutlookDeletedTasksSortedByEntryID.Clear();
            FTaskNodesSortedByGUIDs.Clear();
            FTasksGUIDIndexRebuildNeeded = true;
        }
        FTextTagsExtracted.Clear();
        FTaskTreeRoot->SetCreatedDateTime(Now());
        FASyncDeletedTasks.Clear();
        FASyncDeletedPlaces.Clear();
        FASyncDeletedFlags.Clear();
        FCalendarSyncDeletedTasks.Clear();
        FTaskTreeRoot->ResetRootAttributes();
    }

    FDBLoadedFromFile.clear();
    FDBFileSize = 0;
    FDBTasksCountOnOpen = 0;
    // Dropped with the old content, so that it cannot carry over to the next database held by this
    // object.
    FPasswordForSave.clear();
    FDBLatestOptimizationDate = 0;
    FAutoSyncLastFileLocation.clear();
    FAutoSyncIfTooManyModifications = true;

    FActiveWorkspaceTab = 0;
    FActiveProperyTab = 0;
    FOpenPropertySections = {opsGeneral};
    FSplitterMaximized = false;
    FSaveOptShowToDoFilter = false;
    FSaveOptShowTaskTreeFilter = false;
    FSaveOptTaskTree_View.clear();
    FSaveOptHideCompletedTasks = false;
    FSaveOptIncludeClosedPlaces = true;
    FOutlkLastSyncDateTime = 0;
    FOutlkLastNoSyncWarning = 0;
    FOutlkCategoryToProcess_Old.clear();
    FOutlkProjectForNewTasks_Old.clear();
    FOutlkDelCategory_Old.clear();
    FOutlkArcCategory.clear();
    FOutlkArchiveTavoroTasks = false;
    FOutlkLastSyncMethod = ocmSyncTavoroWithOutlook;
    FOutlkAskForUsingLastSyncMethod = true;
    FOutlkLastUsedFolder.clear();
    FOutlkLastUsedFolderEntryID.clear();
    FOutlkLastUsedFolderStoreID.clear();
    FColorCodingRecalcNeeded = true;
    FUseMarkdownForNotes = false;

    FRolledBackFromStreamVersion = 0;
    FSelectedTaskGUID.clear();
    FSaveOptViewInTaskSelDlg.clear();
    FZoomedTaskGUID = TGUID();
    FRapidEntryParentGUID = TGUID();
    FUpdateContextAutocomplete = true;
    FRTEContentToSave.clear();
    FOutlineBookmarks.fill(TGUID());

    // The managers are emptied, not made anew, so pointers between them, such as the one
    // FWorkspaces got to the views manager, stay valid.
    FWiFiServerSyncProfile->Clear();
    FOutlookSyncOptions->Clear();
    FZUVSyncManager->Clear();
    FZUVCalendarSyncManager->Clear();
    FZUVDashboardManager->Clear();
    // Before the views manager, in the same order as in the destructor, since the tabs hold copies
    // of views.
    FWorkspaces->Clear();
    FTriggerActionManager->Clear();
    FToDoViewManager->Clear();
    FSearchResultColumns->Clear();
    FAutoFormatManager->Clear();
    FAutoFormatImageLibrary->Clear();
    ClearOwnedSettingsObjects();
    // A caller that passes false can later call EnsureDefaultWorkspace, which adds the workspace
    // only if none has arrived in the meantime.
    if (bCreateDefWorkspace)
        FWorkspaces->AddWorkspace()->SetName(ZUVWorkspaceTexts::MyWorkspace);
    UnlockCurrentDBFile();
}

// Adds the default workspace to an empty list only, and the result tells whether it did; existing
// workspaces are left alone.
bool TTavoroDataBase::EnsureDefaultWorkspace()
{
    if (FWorkspaces->Count() > 0)
        return false;
    FWorkspaces->AddWorkspace()->SetName(ZUVWorkspaceTexts::MyWorkspace);
    return true;
}

void TTavoroDataBase::ReadGoogleIniTokens()
{
    ::ReadGoogleIniTokens(FRegistrationFilePath, *FZUVCalendarSyncManager);
}

// Ownership is exchanged: the database takes the new options and the caller gets the former ones
// back, to keep or drop. A null argument throws before the swap, so FOutlookSyncOptions is not
// left empty.
std::unique_ptr<TOutlookSyncOptions> TTavoroDataBase::SetOutlookSyncOptions(std::unique_ptr<TOutlookSyncOptions> aValue)
{
    if (!aValue)
        throw EArgumentError(QStringLiteral("Internal error: TTavoroDataBase.SetOutlookSyncOptions: no options"));
    FOutlookSyncOptions.swap(aValue);
    return aValue;
}

void TTavoroDataBase::ClearToDoFormatOptions(recToDoEncodingSettings &aRec)
{
    aRec.ToDoEncodeInfo = true;
    aRec.ToDoEncodePrj = true;
    aRec.ToDoEncodeTopLevel = false;
    aRec.ToDoEncodePrjS1 = QStringLiteral("[Prj:");
    aRec.ToDoEncodePrjS2 = QStringLiteral("] - ");
    aRec.ToDoEncodePrjPrefix = true;
    aRec.ToDoEncodePath = false;
    aRec.ToDoEncodePathDepth = 5;
    aRec.ToDoEncodePathLimit = 10;
    aRec.ToDoEncodePathSepar = QStringLiteral("\\");
    aRec.ToDoEncodePathS1 = QStringLiteral("[");
    aRec.ToDoEncodePathS2 = QStringLiteral("] - ");
    aRec.ToDoEncodePathPrefix = true;
}

QString TTavoroDataBase::OutlkLastSyncMethodStr() const
{
    switch (FOutlkLastSyncMethod) {
    case ocmOutlookToTavoro:
        return QStringLiteral("Outlook -> ZUV");
    case ocmTavoroToOutlook:
        return QStringLiteral("ZUV -> Outlook");
    default:
        return QStringLiteral("ZUV <-> Outlook");
    }
}

// On import "Идет" in the field ProjectStatus becomes "In Progress"; the same value in a field
// outside FSubstituteFilterFields gives an empty text without a lookup.
QString TTavoroDataBase::ReplaceFilterDataValue(const QString &aField, const QString &aOldValue, bool bImport) const
{
    if (FSubstituteFilterFields.IndexOf(aField) < 0)
        return QString();
    return (bImport ? FSubstituteFilterImport : FSubstituteFilterExport).Values(aOldValue);
}

void TTavoroDataBase::SetMaxModificationDateTime(TDateTime aValue)
{
    FMaxModificationDateTime = std::max(FMaxModificationDateTime, aValue);
}

// ---- Services for tasks --------------------------------------------------------------------

qint32 TTavoroDataBase::GetNextTaskNumber()
{
    // The counter comes from the file: at the top of the range, or when a damaged file gave a
    // negative one, it starts again at 1, since numbers below 1 are renumbered on every read.
    FNextTaskNumber = FNextTaskNumber < 0 || FNextTaskNumber == std::numeric_limits<qint32>::max()
                          ? 1
                          : FNextTaskNumber + 1;
    // Numbers normally go up by one: 41 gives 42. Testing for the maximum before adding avoids
    // signed overflow, which is undefined in C++.
    return FNextTaskNumber;
}

// Stamping needs a sync to have been started. bForce overrides a pause in FProcessModifStamp but
// not this first condition. The new stamp is the counter raised by one, so later changes have
// higher stamps.
void TTavoroDataBase::UpdateTaskModificationStamp(TTaskNode *aTaskNode, bool bForce)
{
    if (!aTaskNode || FActiveSyncLastSyncDateTime == 0)
        return;
    if (FProcessModifStamp != 0 && !bForce)
        return;
    aTaskNode->SetModificationStamp(++FActiveSyncModificationStamp);
}

// Unlike RequestModificationStamp, this returns the current counter when no new stamp is due. With
// the counter at 57 and stamping paused this gives 57 and the other gives 1; with stamping on,
// either would give 58.
qint64 TTavoroDataBase::NextModificationStamp(bool bForce)
{
    if (FActiveSyncLastSyncDateTime != 0 && (FProcessModifStamp == 0 || bForce))
        ++FActiveSyncModificationStamp;
    return FActiveSyncModificationStamp;
}

qint64 TTavoroDataBase::RequestModificationStamp()
{
    if (FActiveSyncLastSyncDateTime == 0 || FProcessModifStamp != 0)
        return 1;
    return ++FActiveSyncModificationStamp;
}

// Options draw from the same counter as tasks, contexts and flags, so their stamps fall into one
// common order. There is no forced form: a pause always holds.
void TTavoroDataBase::UpdateOptionsModificationStamp()
{
    if (FActiveSyncLastSyncDateTime != 0 && FProcessModifStamp == 0)
        FOptionsModificationStamp = ++FActiveSyncModificationStamp;
}

void TTavoroDataBase::StartModificationStampUpdating()
{
    if (FActiveSyncLastSyncDateTime == 0)
        FActiveSyncLastSyncDateTime = Now();
}

void TTavoroDataBase::DoUndoBeforeTaskUpdate(TTaskNode *aTaskNode)
{
    if (OnUndoBeforeTaskUpdate)
        OnUndoBeforeTaskUpdate(aTaskNode);
}

void TTavoroDataBase::DoUndoAfterTaskUpdate(TTaskNode *aTaskNode)
{
    if (OnUndoAfterTaskUpdate)
        OnUndoAfterTaskUpdate(aTaskNode);
}

void TTavoroDataBase::DoUndoTaskInsert(TTaskNode *aTaskNode)
{
    if (OnUndoTaskInsert)
        OnUndoTaskInsert(aTaskNode);
}

// ---- Task priority, bookmarks and calendar events ------------------------------------------

int TTavoroDataBase::OutlineBookmarkIndexOf(const TGUID &aGUID) const
{
    // The first match counts. Clear fills the slots with TGUID(), so a search for that value gives
    // the first free slot, or -1 when all are taken.
    for (size_t i = 0; i < FOutlineBookmarks.size(); ++i)
        if (FOutlineBookmarks[i] == aGUID)
            return static_cast<int>(i);
    return -1;
}

void TTavoroDataBase::CreateCalendarEventIDIndex(QHash<QString, TTaskNode *> *aIndexToCreate)
{
    if (aIndexToCreate)
        FTaskTreeRoot->CreateCalendarEventIDIndex(*aIndexToCreate);
}

// ---- Deletion records ------------------------------------------------------------------------

bool TTavoroDataBase::OutlookDeletionRecordable() const
{
    // Recording makes sense only when both deletion counters are zero and an Outlook sync with a
    // known folder has taken place. ForgetOutlookDeletion goes by the same test, so a pause leaves
    // the list untouched both ways.
    return FProcessItemsDeletion == 0 && FProcessOutlookDeletion == 0 && FOutlkLastSyncDateTime != 0
           && !FOutlkLastUsedFolder.isEmpty();
}

void TTavoroDataBase::NotifyTaskNodeDeleted(TTaskNode *aTaskNode)
{
    // The node goes away in every case: no reference to it may outlive it.
    if (FRCursorTaskNode == aTaskNode)
        FRCursorTaskNode = nullptr;
    if (FTmpForReadZoomedTask == aTaskNode)
        FTmpForReadZoomedTask = nullptr;
    if (FTmpForReadRapidTaskEntryParent == aTaskNode)
        FTmpForReadRapidTaskEntryParent = nullptr;
    // Custom lists and archive settings drop the node even in a bulk deletion, when the records
    // below are skipped, because the node is about to go.
    ForgetTaskInSettingsObjects(aTaskNode);
    if (FProcessItemsDeletion == 0) {
        // The records are taken first, while the node still has its IDs; the hook comes after them
        // and after the dependencies were cleared.
        RecordOutlookDeletion(aTaskNode);
        RecordDeletedTask(aTaskNode);
        aTaskNode->ClearDependency();
        if (OnDeleteTaskNode)
            OnDeleteTaskNode(aTaskNode);
    }
    // Last, since clearing the dependencies may have rebuilt the index with this node in it.
    FTaskNodesSortedByGUIDs.RemoveTaskNode(aTaskNode);
    FTasksGUIDIndexRebuildNeeded = true;
}

void TTavoroDataBase::RecordOutlookDeletion(TTaskNode *aTaskNode)
{
    if (!aTaskNode || !OutlookDeletionRecordable())
        return;
    // Trimmed here and in ForgetOutlookDeletion alike, or a restored task would not find its
    // entry. A blank ID leaves nothing to look for in Outlook, so it is not recorded.
    const QString id = Trim(aTaskNode->OutlookEntryID());
    if (!id.isEmpty())
        FOutlookDeletedTasksSortedByEntryID.Add(id);
}

void TTavoroDataBase::ForgetOutlookDeletion(TTaskNode *aTaskNode)
{
    if (!aTaskNode || !OutlookDeletionRecordable())
        return;
    const int i = FOutlookDeletedTasksSortedByEntryID.IndexOf(Trim(aTaskNode->OutlookEntryID()));
    if (i >= 0)
        FOutlookDeletedTasksSortedByEntryID.Delete(i);
}

void TTavoroDataBase::RecordDeletedTask(TTaskNode *aTaskNode)
{
    if (FActiveSyncLastSyncDateTime == 0)
        return;
    // Stamped before the record is made, so the record carries the stamp of the deletion and not
    // that of the last edit.
    aTaskNode->UpdateModificationStamp();
    FASyncDeletedTasks.Add({aTaskNode->GUID(), aTaskNode->ModificationStamp(), Now()});
    if (!aTaskNode->CalendarEventID().isEmpty())
        FCalendarSyncDeletedTasks.Add(aTaskNode->CalendarEventID());
}

void TTavoroDataBase::ForgetDeletedTask(TTaskNode *aTaskNode)
{
    if (FActiveSyncLastSyncDateTime == 0)
        return;
    int pos = -1;
    if (FASyncDeletedTasks.FindItem(aTaskNode->GUID(), pos))
        FASyncDeletedTasks.Delete(pos);
}

// Takes back the deletion records of a restored subtree; left in place, they would still report
// the tasks as deleted to the next sync. The index is only marked here, and a later lookup that
// allows it does the rebuild.
void TTavoroDataBase::RemoveTaskNodeFromDeletionLists(TTaskNode *aTaskNodeToBeRestored)
{
    if (!aTaskNodeToBeRestored)
        return;
    aTaskNodeToBeRestored->IterateThroughAllChildren(
        [this](TTaskNode *n) {
            ForgetOutlookDeletion(n);
            ForgetDeletedTask(n);
        },
        true);
    MarkToRebuildTaskNodesGUIDList();
}

bool TTavoroDataBase::ClearActiveSyncDeletedGUIDsLists(TDateTime aBeforeThisDate)
{
    bool removed = false;
    // Each list is walked from the end, so that deleting entry i does not move the ones still to
    // be looked at. A record dated exactly aBeforeThisDate stays.
    for (auto *list : {&FASyncDeletedTasks, &FASyncDeletedPlaces, &FASyncDeletedFlags})
        for (int i = list->Count() - 1; i >= 0; --i)
            if ((*list)[i].delDateTime < aBeforeThisDate) {
                list->Delete(i);
                removed = true;
            }
    // Without a calendar sync nobody will ever collect these event IDs.
    if (FZUVCalendarSyncManager->LastSyncDateTime() == 0)
        FCalendarSyncDeletedTasks.Clear();
    return removed;
}

// ---- GUID index and lookups --------------------------------------------------------------------

TListTaskNodesGUID &TTavoroDataBase::TaskNodesGUIDIndex()
{
    RebuildTaskNodesGUIDListIfNeeded();
    return FTaskNodesSortedByGUIDs;
}

void TTavoroDataBase::RebuildTaskNodesGUIDList()
{
    // While AllowRebuilding is not zero the rebuild is put off: the index stays as it is, and
    // FTasksGUIDIndexRebuildNeeded stays set for a later try.
    if (FTaskNodesSortedByGUIDs.AllowRebuilding != 0)
        return;
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    std::vector<TGUIDKeyedTaskNode> nodes;
    FTaskTreeRoot->VisitPreOrder([&nodes](TTaskNode *n) { nodes.push_back(TGUIDKeyedTaskNode::Of(n)); });
    FTaskNodesSortedByGUIDs.Refill(std::move(nodes));
    FTasksGUIDIndexRebuildNeeded = false;
}

void TTavoroDataBase::RebuildTaskNodesGUIDListIfNeeded()
{
    // Held across both the test and the rebuild, so two threads cannot both act on the same flag.
    // RebuildTaskNodesGUIDList locks again on the same thread, so the critical section has to be
    // recursive.
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    if (FTasksGUIDIndexRebuildNeeded)
        RebuildTaskNodesGUIDList();
}

void TTavoroDataBase::AddTaskToGUIDIndex(TTaskNode *aTaskNode)
{
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    FTaskNodesSortedByGUIDs.Add(aTaskNode);
}

// Does in one pass over the tree what a rebuild and a recount would do in two, and holds the lock
// throughout. When rebuilding is held off or not needed, the counters are set through the index as
// it stands.
void TTavoroDataBase::RebuildGUIDIndexAndDependencyCounters()
{
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    const bool rebuild = FTasksGUIDIndexRebuildNeeded && FTaskNodesSortedByGUIDs.AllowRebuilding == 0;
    // One walk reads all that is needed of each node while it is at hand.
    std::vector<TGUIDKeyedTaskNode> nodes;
    std::vector<TGUID> targets; // one entry per dependency
    FTaskTreeRoot->VisitPreOrder([&](TTaskNode *n) {
        // Reset for every visited task, since the loop at the end reaches only tasks that
        // something depends on.
        n->SetDependencyCounter(0);
        if (const TDependTaskList *deps = n->DependencyListIfCreated())
            for (int i = 0; i < deps->Count(); ++i)
                targets.push_back(deps->GetItem(i)->GUID);
        if (rebuild)
            nodes.push_back(TGUIDKeyedTaskNode::Of(n));
    });
    if (rebuild) {
        FTaskNodesSortedByGUIDs.Refill(std::move(nodes));
        FTasksGUIDIndexRebuildNeeded = false;
    }
    // A task's counter is the number of dependencies on it: equal GUIDs side by side.
    std::sort(targets.begin(), targets.end(), [](const TGUID &a, const TGUID &b) { return CompareGUIDs(a, b) < 0; });
    // With sorted targets A, A, A, B the first round has first 0 and next 3, so A gets 3; the
    // second has 3 and 4, so B gets 1. A GUID not in the index is passed over, and an empty list
    // runs no round.
    for (size_t first = 0, next = 0; first < targets.size(); first = next) {
        next = first + 1;
        while (next < targets.size() && targets[next] == targets[first])
            ++next;
        if (TTaskNode *task = FTaskNodesSortedByGUIDs.FindTaskNode(targets[first]))
            task->SetDependencyCounter(static_cast<qint32>(next - first));
    }
}

// For a subtree that is taken out without counting as deleted: references and index entries go,
// yet no deletion is recorded and OnDeleteTaskNode is not called.
void TTavoroDataBase::TaskNodeLeavesDatabase(TTaskNode *aTaskNode)
{
    if (!aTaskNode)
        return;
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    aTaskNode->IterateThroughAllChildren(
        [this](TTaskNode *n) {
            FTaskNodesSortedByGUIDs.RemoveTaskNode(n);
            if (FRCursorTaskNode == n)
                FRCursorTaskNode = nullptr;
            if (FTmpForReadZoomedTask == n)
                FTmpForReadZoomedTask = nullptr;
            if (FTmpForReadRapidTaskEntryParent == n)
                FTmpForReadRapidTaskEntryParent = nullptr;
            ForgetTaskInSettingsObjects(n);
        },
        true);
    FTasksGUIDIndexRebuildNeeded = true;
}

// With bRebuildIndexIfNeeded false an outdated index is used as it is, which saves the walk over
// the tree but can miss tasks. The lock covers the rebuild and the search together.
TTaskNode *TTavoroDataBase::FindTaskByGUIDIndexed(const TGUID &aGUID, bool bRebuildIndexIfNeeded)
{
    std::lock_guard lock(FTaskNodesSortedByGUIDs.CriticalSection());
    if (bRebuildIndexIfNeeded)
        RebuildTaskNodesGUIDListIfNeeded();
    return FTaskNodesSortedByGUIDs.FindTaskNode(aGUID);
}

TTaskNode *TTavoroDataBase::FindTaskByGUIDIndexed(const QString &aGUID, bool bRebuildIndexIfNeeded)
{
    return FindTaskByGUIDIndexed(StrToGUIDBraced(aGUID), bRebuildIndexIfNeeded);
}

// Searches from the tree root instead of the index, so the result does not depend on the rebuild
// flag.
TTaskNode *TTavoroDataBase::FindTaskByGUIDExSearch(const TGUID &aGUID)
{
    return FTaskTreeRoot->FindTaskByGUIDExSearch(aGUID);
}

TTaskNode *TTavoroDataBase::FindTaskByGUIDExSearch(const QString &aGUID)
{
    return FindTaskByGUIDExSearch(StrToGUIDBraced(aGUID));
}

TTaskNode *TTavoroDataBase::FindTaskByCalEventIDExSearch(const QString &aCalendarEventID)
{
    // Tasks without a calendar event have an empty ID, so an empty search text must not match one
    // of them.
    if (aCalendarEventID.isEmpty())
        return nullptr;
    return FTaskTreeRoot->FindTaskByCalEventIDExSearch(aCalendarEventID);
}

// Compares captions without regard to case and returns the first match, so "inbox" finds "Inbox".
// bCreated is true only when a task was added; without a match and without aCreateIfMissed the
// result is null.
TTaskNode *TTavoroDataBase::FindCreateTaskInRoot(const QString &aTaskName, bool &bCreated, bool aCreateIfMissed)
{
    bCreated = false;
    for (TTaskNode *child : FTaskTreeRoot->Children())
        if (AnsiSameText(child->Caption(), aTaskName))
            return child;
    if (!aCreateIfMissed)
        return nullptr;
    bCreated = true;
    return FTaskTreeRoot->AddChild(aTaskName, -1);
}

TTaskNode *TTavoroDataBase::FindCreateTaskInRoot(const QString &aTaskName)
{
    bool created = false;
    return FindCreateTaskInRoot(aTaskName, created, true);
}

TTaskNode *TTavoroDataBase::FindSubtaskByIndex(int aIndex, TTaskNode *aRootTask)
{
    TTaskNode *root = aRootTask ? aRootTask : FTaskTreeRoot.get();
    if (aIndex < 0 || aIndex >= root->ChildCount())
        return nullptr;
    return root->Child(aIndex);
}

// Both GUIDs have to be known before the tasks are read, because a node is compared as it comes
// in. The pointers spare a search by GUID afterwards.
void TTavoroDataBase::TaskNodeLoadedFromStream(TTaskNode *aTaskNode)
{
    if (aTaskNode->GUID() == FZoomedTaskGUID)
        FTmpForReadZoomedTask = aTaskNode;
    if (aTaskNode->GUID() == FRapidEntryParentGUID)
        FTmpForReadRapidTaskEntryParent = aTaskNode;
}

// Starts the walk that NextTaskNode continues. The cursor belongs to the database, so one walk at
// a time is possible, and a second start moves the first.
TTaskNode *TTavoroDataBase::FirstTaskNode()
{
    FRCursorTaskNode = FTaskTreeRoot->GetFirstChild();
    return FRCursorTaskNode;
}

TTaskNode *TTavoroDataBase::NextTaskNode()
{
    TTaskNode *n = FRCursorTaskNode;
    // Also the case when the cursor's task was deleted meanwhile, since NotifyTaskNodeDeleted
    // clears the cursor; the walk then ends early.
    if (!n)
        return nullptr;
    if (TTaskNode *c = n->GetFirstChild()) {
        FRCursorTaskNode = c;
        return c;
    }
    // No child: climb until the node or an ancestor has a next sibling, stopping at the root. For
    // A with children A1 and A2, followed by B, the order is A, A1, A2, B, then null.
    while (n && n != FTaskTreeRoot.get()) {
        if (TTaskNode *s = n->GetNextSibling()) {
            FRCursorTaskNode = s;
            return s;
        }
        n = n->Parent();
    }
    FRCursorTaskNode = nullptr;
    return nullptr;
}

// ---- Services for contexts and flags -----------------------------------------------------------

void TTavoroDataBase::UpdatePlaceModificationStamp(TTaskPlace *aPlace, bool bForce)
{
    // Set ahead of the tests, so that the autocomplete list is marked for an update even when no
    // stamp is due.
    FUpdateContextAutocomplete = true;
    if (!aPlace || FActiveSyncLastSyncDateTime == 0)
        return;
    if (FProcessModifStamp != 0 && !bForce)
        return;
    aPlace->SetModificationStamp(++FActiveSyncModificationStamp);
}

void TTavoroDataBase::UpdateFlagModificationStamp(TTaskFlag *aFlag, bool bForce)
{
    if (!aFlag || FActiveSyncLastSyncDateTime == 0)
        return;
    if (FProcessModifStamp != 0 && !bForce)
        return;
    aFlag->SetModificationStamp(++FActiveSyncModificationStamp);
}

void TTavoroDataBase::NotifyPlaceDeleted(TTaskPlace *aPlace)
{
    // A bulk deletion skips everything, including the autocomplete flag; Clear sets that one
    // itself.
    if (FProcessItemsDeletion != 0 || !aPlace)
        return;
    FUpdateContextAutocomplete = true;
    if (FActiveSyncLastSyncDateTime == 0)
        return;
    aPlace->UpdateModificationStamp();
    FASyncDeletedPlaces.Add({aPlace->GUID(), aPlace->ModificationStamp(), Now()});
}

void TTavoroDataBase::NotifyFlagDeleted(TTaskFlag *aFlag)
{
    if (FProcessItemsDeletion != 0 || !aFlag || FActiveSyncLastSyncDateTime == 0)
        return;
    aFlag->UpdateModificationStamp();
    FASyncDeletedFlags.Add({aFlag->GUID(), aFlag->ModificationStamp(), Now()});
}

static bool SameGUIDTexts(const TStringList &aBuilt, const TStringList *aGUIDList)
{
    // A null list stands for an empty one, so it equals an object that has no entries. Otherwise
    // the order of the GUIDs plays no part.
    if (aGUIDList == nullptr)
        return aBuilt.IsEmpty();
    return CompareStringListsNoOrder(*aGUIDList, aBuilt);
}

bool TTavoroDataBase::SamePlacesAsGUIDList(const TTaskNode *aTaskNode, const TStringList *aGUIDList) const
{
    // The task's IDs are turned into GUID texts, as the list holds these. An ID with no context
    // behind it is left out, so a task with only such IDs equals an empty list.
    TStringList built;
    for (qint32 id : aTaskNode->PlacesIDs())
        if (const TTaskPlace *place = FPlacesList->FindByID(id))
            built.Add(GUIDToStrAlways(place->GUID()));
    return SameGUIDTexts(built, aGUIDList);
}

bool TTavoroDataBase::SameDependenciesAsGUIDList(const TTaskNode *aTaskNode, const TStringList *aGUIDList) const
{
    TStringList built;
    // A task without a dependency list is compared as one with no dependencies; no list is created
    // for it.
    if (const TDependTaskList *deps = aTaskNode->DependencyListIfCreated())
        for (int i = 0; i < deps->Count(); ++i)
            built.Add(GUIDToStrAlways(deps->GetItem(i)->GUID));
    return SameGUIDTexts(built, aGUIDList);
}

bool TTavoroDataBase::SameIncludedPlacesAsGUIDList(const TTaskPlace *aPlace, const TStringList *aGUIDList) const
{
    TStringList built;
    for (qint32 id : aPlace->IncludedIDs())
        if (const TTaskPlace *place = FPlacesList->FindByID(id))
            built.Add(GUIDToStrAlways(place->GUID()));
    return SameGUIDTexts(built, aGUIDList);
}

// ---- To-do views -------------------------------------------------------------------------

TToDoView *TTavoroDataBase::GetStarredView() const
{
    // FToDoViewManager is null during parts of construction and destruction, hence the test.
    return FToDoViewManager ? FToDoViewManager->GetViewByType(tdvtStarred) : nullptr;
}

QString TTavoroDataBase::GetViewNameByID(qint32 aViewID) const
{
    const TToDoView *view = FToDoViewManager ? FToDoViewManager->GetViewByID(aViewID) : nullptr;
    return view ? view->ViewName() : QString();
}

// An unknown name falls back to the all-tasks view, so the caller still gets a usable ID; -10
// means that there is no view to offer.
qint32 TTavoroDataBase::GetViewIDByName(const QString &aViewName) const
{
    if (!FToDoViewManager)
        return -10;
    const TToDoView *view = FToDoViewManager->GetViewByName(aViewName);
    if (!view)
        view = FToDoViewManager->GetViewByType(tdvtAllTasks);
    return view ? view->ID() : -10;
}

// ---- Section settings, custom lists, PocketMods, backup and archive options -------------------

void TTavoroDataBase::CreateOwnedSettingsObjects()
{
    FArchiveSettings = std::make_unique<TZUVArchiveSettings>();
    FSaveBackupOptions = std::make_unique<TSaveBackupOptions>();
    FCustomListManager = std::make_unique<TCustomTaskListsManager>();
    FToDoFilterSectionsSettings = std::make_unique<TSectionSettingsList>();
    FTaskPropertisSectionsSettings = std::make_unique<TSectionSettingsList>();
    FPocketModListManager = std::make_unique<TPocketModListManager>();
}

void TTavoroDataBase::ClearOwnedSettingsObjects()
{
    // The section settings survive a Clear; the backup options come from the registry.
    FArchiveSettings->Clear();
    FCustomListManager->Clear();
    FPocketModListManager->Clear();
    // If the registry key cannot be opened, the backup options keep their current values; they are
    // not cleared here first.
    LoadDatabaseRelatedOptionsFromRegistry();
}

void TTavoroDataBase::FreeOwnedSettingsObjects()
{
    FToDoFilterSectionsSettings.reset();
    FTaskPropertisSectionsSettings.reset();
    FCustomListManager.reset();
    FSaveBackupOptions.reset();
    FArchiveSettings.reset();
    FPocketModListManager.reset();
}

void TTavoroDataBase::ForgetTaskInSettingsObjects(const TTaskNode *aTaskNode)
{
    if (FCustomListManager)
        FCustomListManager->DetachTaskNode(aTaskNode);
    if (FArchiveSettings)
        FArchiveSettings->RemoveTaskNode(aTaskNode);
    ForgetTaskInTaskOps(aTaskNode);
}

// Empties the tree with one sweep over each holder of node pointers, where NotifyTaskNodeDeleted
// works node by node. Callers hold the index's critical section and pause deletion records, as
// Clear and the destructor do.
void TTavoroDataBase::FreeTaskTreeBelowRoot()
{
    const TTaskNode *root = FTaskTreeRoot.get();
    auto belowRoot = [root](const TTaskNode *aTaskNode) { return aTaskNode != root; };
    FTaskNodesSortedByGUIDs.Clear();
    for (TTaskNode **held : {&FRCursorTaskNode, &FTmpForReadZoomedTask, &FTmpForReadRapidTaskEntryParent})
        if (*held && belowRoot(*held))
            *held = nullptr;
    if (FCustomListManager)
        FCustomListManager->DetachTaskNodesOtherThan(root);
    if (FArchiveSettings)
        FArchiveSettings->RootTasksForArchive.removeIf(belowRoot);
    if (FTasksWhereGUIDReplacementNeeded)
        FTasksWhereGUIDReplacementNeeded->removeIf(belowRoot);
    // After the sweeps above, so that none of those lists holds a pointer to a freed task at any
    // moment.
    FTaskTreeRoot->FreeChildrenUnreported();
    FTasksGUIDIndexRebuildNeeded = true;
}

void TTavoroDataBase::SaveDatabaseRelatedOptionsToRegistry()
{
    // The key has no part that names the database, so these options are shared by the databases
    // opened with the same registry settings.
    FSaveBackupOptions->SaveToRegistry(BackupOptionsRegistryKey());
}

void TTavoroDataBase::LoadDatabaseRelatedOptionsFromRegistry()
{
    FSaveBackupOptions->LoadFromRegistry(BackupOptionsRegistryKey());
}
