#pragma once

#include "database/DataFileCodecHold.h"
#include "dbsettings/ArchiveSettings.h"
#include "dbsettings/CustomTaskLists.h"
#include "dbsettings/PocketModList.h"
#include "dbsettings/SaveBakOptions.h"
#include "dbsettings/SectionSettings.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "foundation/StrUtils.h"
#include "model/AttributeDatabaseServices.h"
#include "model/ListAttributes.h"
#include "model/ListSortGUID.h"
#include "model/TaskFlags.h"
#include "model/TaskPlaces.h"
#include "model/TaskNode.h"
#include "syncsettings/CalendarSyncManager.h"
#include "syncsettings/OutlookSyncOptObj.h"
#include "syncsettings/SyncDatabaseServices.h"
#include "syncsettings/SyncManager.h"
#include "syncsettings/WifiTypes.h"
#include "dbsettings/ImageLibrary.h"
#include "dbsettings/VTVColumns.h"

#include <QMap>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// A plain option: field F<Name>, getter <Name>(), setter Set<Name>().
#define ZUV_OPTION(Type, Name, Default)                                      \
public:                                                                      \
    Type Name() const { return F##Name; }                                    \
    void Set##Name(Type aValue) { F##Name = aValue; }                        \
                                                                             \
private:                                                                     \
    Type F##Name = Default;

enum TOpenPropertySection { opsGeneral = 0, opsDueDate, opsEffort, opsProject, opsStatistics, opsTaskNotes };
enum TOutlookConnectMethod { ocmOutlookToTavoro = 0, ocmTavoroToOutlook, ocmSyncTavoroWithOutlook };

using TTaskNodeNotifyEvent = std::function<void(TTaskNode *)>;
using TOnAskPasswordEvent = std::function<bool(const QString &aFullFilePath, QByteArray &aPassword)>;

class TZuvFilteringProvider;
class TAutoFormatManager;
class TTriggerActionManager;
class TToDoViewManager;
class TToDoView;
class TZUVDashboardManager;
class TZUVWorkSpaces;
class TZUVdbInfo;
class TToDoManualSortIndex;

// The one object that holds everything a data file holds: the task tree under a root task,
// the lists, the lookups over the tree, the option values of a data file and the records
// kept for synchronisation.
class TTavoroDataBase : private TDataFileCodecHold,
                        public ITaskDatabaseServices,
                        public IAttributeDatabaseServices,
                        public ISyncSettingsDatabase
{
public:
    // aRegistrationFilePath is a folder (it locates "google.ini").
    explicit TTavoroDataBase(const QString &aRegistrationFilePath);
    ~TTavoroDataBase() override;
    TTavoroDataBase(const TTavoroDataBase &) = delete;
    TTavoroDataBase &operator=(const TTavoroDataBase &) = delete;

    // Empties the database to the state of a new file.
    void Clear(bool bCreateDefWorkspace);
    void ReInitAfterLocalizationChanged();

    QString RegistrationFilePath() const { return FRegistrationFilePath; }
    TTaskNode *TaskTreeRootNode() const { return FTaskTreeRoot.get(); }
    TTagsList &TagsList() { return FTagsList; }
    TTaskPlacesList &PlacesList() { return *FPlacesList; }
    const TTaskPlacesList &PlacesList() const { return *FPlacesList; }
    TTaskFlagList &FlagsList() { return *FFlagsList; }
    const TTaskFlagList &FlagsList() const { return *FFlagsList; }
    TGoalTypeList &GoalsList() { return FGoalsList; }
    TProjectStatusList &ProjectStatusList() { return FProjectStatusList; }
    TRecurPatternTypeList &RecurPatternsList() { return FRecurPatternsList; }

    // The icons of auto-format rules, workspaces and views; the search-result grid's columns.
    TImageLibraryManager &AutoFormatImageLibrary() const { return *FAutoFormatImageLibrary; }
    TVTVColumns &SearchResultColumns() const { return *FSearchResultColumns; }
    // ---- Filtering (ZuvFilteringProvider.h) ---------------------------------------------
    // The task filter object's fields and name, for the owners of filter managers.
    TZuvFilteringProvider &FilteringProvider() const { return *FFilteringProvider; }
    // ---- To-do views (ToDoViewsManager.h) -------------------------------------------------
    TToDoViewManager &ToDoViewManager() const { return *FToDoViewManager; }
    // The view of type Starred; nullptr when there is none.
    TToDoView *GetStarredView() const;
    // '' when no view has the ID.
    QString GetViewNameByID(qint32 aViewID) const;
    // The named view's ID, else the All tasks view's, else -10.
    qint32 GetViewIDByName(const QString &aViewName) const;

    // ---- Workspaces and dashboards (ZUVWorkspaces.h, ZUVDashboards.h) --------------------
    TZUVWorkSpaces &Workspaces() const { return *FWorkspaces; }
    TZUVDashboardManager &ZUVDashboardManager() const { return *FZUVDashboardManager; }
    // Adds a workspace named "My Workspace" when there is none; true when it did.
    bool EnsureDefaultWorkspace();

    // ---- Auto-format rules and triggers (AutoFormatMng.h, TriggerActionManager.h) ------
    TAutoFormatManager &AutoFormatManager() const { return *FAutoFormatManager; }
    TTriggerActionManager &TriggerActionManager() const { return *FTriggerActionManager; }
    // Replaces the rules and the icons by the default sets; nullptr: the database's own.
    void RestoreDefaultAutoformatIconsAndRules(TAutoFormatManager *aAutoFormatManager,
                                               TImageLibraryManager *aImageLibraryManager);

    // ---- Services for tasks (ITaskDatabaseServices) -----------------------------------
    TTaskNode *TaskTreeRoot() const override { return FTaskTreeRoot.get(); }
    qint32 GetNextTaskNumber() override;
    void UpdateTaskModificationStamp(TTaskNode *aTaskNode, bool bForce) override;
    void StopProcessingModifStamp() override { ++FProcessModifStamp; }
    void ResumeProcessingModifStamp() override { --FProcessModifStamp; }
    void NotifyTaskNodeDeleted(TTaskNode *aTaskNode) override;
    void MarkToRebuildTaskNodesGUIDList() override { FTasksGUIDIndexRebuildNeeded = true; }
    void DoUndoBeforeTaskUpdate(TTaskNode *aTaskNode) override;
    void DoUndoAfterTaskUpdate(TTaskNode *aTaskNode) override;
    void DoUndoTaskInsert(TTaskNode *aTaskNode) override;
    int ApplyCSVMode() const override { return FApplyCSVMode; }
    qint32 DefaultReviewEvery() const override { return FDefaultReviewEvery; }
    quint8 DefaultReviewRecurrenceType() const override { return FDefaultReviewRecurrenceType; }

    // ---- Services for contexts and flags (IAttributeDatabaseServices) -------------------
    void UpdatePlaceModificationStamp(TTaskPlace *aPlace, bool bForce) override;
    void UpdateFlagModificationStamp(TTaskFlag *aFlag, bool bForce) override;
    void NotifyPlaceDeleted(TTaskPlace *aPlace) override;
    void NotifyFlagDeleted(TTaskFlag *aFlag) override;
    void PlaceLoadedFromStream(TTaskPlace *) override {}
    void FlagLoadedFromStream(TTaskFlag *) override {}
    TTaskFlagList *AttributeFlagsList() override { return FFlagsList.get(); }

    // ---- Sync settings (ISyncSettingsDatabase) ---------------------------------------------
    TTaskNode *SyncFindTaskByGUID(const QString &aGUID) override { return FindTaskByGUIDExSearch(aGUID); }
    TTaskPlacesList *SyncPlacesList() override { return FPlacesList.get(); }
    TZUVSyncManager &ZUVSyncManager() const { return *FZUVSyncManager; }
    TCalendarSyncManager &ZUVCalendarSyncManager() const { return *FZUVCalendarSyncManager; }
    TWiFiServerSyncProfile &WiFiServerSyncProfile() const { return *FWiFiServerSyncProfile; }
    TOutlookSyncOptions &OutlookSyncOptions() const { return *FOutlookSyncOptions; }
    // Puts aValue in place of the current options and hands those back to the caller.
    std::unique_ptr<TOutlookSyncOptions> SetOutlookSyncOptions(std::unique_ptr<TOutlookSyncOptions> aValue);
    // The user's own calendar client from "google.ini" in the registration folder.
    void ReadGoogleIniTokens();

    // Whether the GUID texts of the task's contexts, of its dependencies, or of the
    // context's included contexts are those of aGUIDList (sorted; nullptr: none), in any order.
    bool SamePlacesAsGUIDList(const TTaskNode *aTaskNode, const TStringList *aGUIDList) const;
    bool SameDependenciesAsGUIDList(const TTaskNode *aTaskNode, const TStringList *aGUIDList) const;
    bool SameIncludedPlacesAsGUIDList(const TTaskPlace *aPlace, const TStringList *aGUIDList) const;

    // ---- Sync modification stamps ------------------------------------------------------
    qint64 NextModificationStamp(bool bForce);
    qint64 RequestModificationStamp();
    void UpdateOptionsModificationStamp();
    void StartModificationStampUpdating();
    bool StampingOn() const { return FActiveSyncLastSyncDateTime != 0; }

    // ---- Deletion records --------------------------------------------------------------
    void IncProcessDeletion() override { ++FProcessItemsDeletion; }
    void DecProcessDeletion() override { --FProcessItemsDeletion; }
    void RemoveTaskNodeFromDeletionLists(TTaskNode *aTaskNodeToBeRestored);
    bool ClearActiveSyncDeletedGUIDsLists(TDateTime aBeforeThisDate);
    int DeletedTasksCount() const { return FASyncDeletedTasks.Count(); }
    int DeletedContextsCount() const { return FASyncDeletedPlaces.Count(); }
    int DeletedFlagsCount() const { return FASyncDeletedFlags.Count(); }
    const TListDeletedItemsGUID &ASyncDeletedTasks() const { return FASyncDeletedTasks; }
    const TListDeletedItemsGUID &ASyncDeletedPlaces() const { return FASyncDeletedPlaces; }
    const TListDeletedItemsGUID &ASyncDeletedFlags() const { return FASyncDeletedFlags; }
    const TStringList &CalendarSyncDeletedTasks() const { return FCalendarSyncDeletedTasks; }
    const TStringList &OutlookDeletedTasksSortedByEntryID() const { return FOutlookDeletedTasksSortedByEntryID; }

    // ---- GUID index and lookups ----------------------------------------------------------
    TListTaskNodesGUID &TaskNodesGUIDIndex() override;
    void RebuildTaskNodesGUIDList();
    void RebuildTaskNodesGUIDListIfNeeded();
    bool TasksGUIDIndexRebuildNeeded() const { return FTasksGUIDIndexRebuildNeeded; }
    void AddTaskToGUIDIndex(TTaskNode *aTaskNode);
    // Rebuilds the index when marked and sets every task's DependencyCounter to the number
    // of tasks that depend on it.
    void RebuildGUIDIndexAndDependencyCounters();
    void RebuildDependencyCounter() { RebuildGUIDIndexAndDependencyCounters(); }
    TTaskNode *FindTaskByGUIDIndexed(const TGUID &aGUID, bool bRebuildIndexIfNeeded = true) override;
    void TaskNodeLeavesDatabase(TTaskNode *aTaskNode) override;
    TTaskNode *FindTaskByGUIDIndexed(const QString &aGUID, bool bRebuildIndexIfNeeded = true);
    TTaskNode *FindTaskByGUIDExSearch(const TGUID &aGUID);
    TTaskNode *FindTaskByGUIDExSearch(const QString &aGUID);
    TTaskNode *FindTaskByCalEventIDExSearch(const QString &aCalendarEventID);
    TTaskNode *FindCreateTaskInRoot(const QString &aTaskName, bool &bCreated, bool aCreateIfMissed);
    TTaskNode *FindCreateTaskInRoot(const QString &aTaskName);
    TTaskNode *FindSubtaskByIndex(int aIndex, TTaskNode *aRootTask);
    void TaskNodeLoadedFromStream(TTaskNode *aTaskNode) override;

    // Task cursor over the tree in pre-order, the root excluded.
    TTaskNode *FirstTaskNode();
    TTaskNode *NextTaskNode();
    TTaskNode *GetCursorTaskNode() const { return FRCursorTaskNode; }
    bool EofTaskNode() const { return FRCursorTaskNode == nullptr; }

    // ---- Task priority, bookmarks and calendar events ---------------------------------
    // ToDoOrderedBy() (an option below) answers the task's question for the ordering score.
    int OutlineBookmarkIndexOf(const TGUID &aGUID) const override;
    const TTaskPlacesList *TaskPlacesList() const override { return FPlacesList.get(); }
    const TTaskFlagList *TaskFlagsList() const override { return FFlagsList.get(); }
    // The weights of the computed priority; not reset by Clear.
    TMPriorityConsts &PriorityCalcConsts() { return FPriorityCalcConsts; }
    const TMPriorityConsts &PriorityCalcConsts() const { return FPriorityCalcConsts; }
    // Fills the caller's index (event ID -> task) from the whole tree; nothing for nil.
    void CreateCalendarEventIDIndex(QHash<QString, TTaskNode *> *aIndexToCreate);

    // ---- Other operations ----------------------------------------------------------------
    QString ReplaceFilterDataValue(const QString &aField, const QString &aOldValue, bool bImport) const;
    static void ClearToDoFormatOptions(recToDoEncodingSettings &aRec);
    QString OutlkLastSyncMethodStr() const;
    static constexpr qint32 DefaultPriorityConst() { return 100; }
    bool DataFileWasSavedToPreviousVersion() const { return FRolledBackFromStreamVersion > 48; }
    TGUID GetOutlineBookmarks(int aIndex) const { return FOutlineBookmarks.at(static_cast<size_t>(aIndex)); }
    void SetOutlineBookmarks(int aIndex, const TGUID &aGUID) { FOutlineBookmarks.at(static_cast<size_t>(aIndex)) = aGUID; }
    TDateTime CreationDateTime() const { return FCreationDateTime; }
    TDateTime MaxModificationDateTime() const { return FMaxModificationDateTime; }
    // Keeps the later of the old and the new value.
    void SetMaxModificationDateTime(TDateTime aValue);
    void ResetCreateModificationDateTime(TDateTime aNewDateTime, bool bUpdateModifStamp);
    recToDoEncodingSettings &ToDoEncodingSettings() override { return FToDoEncodingSettings; }
    QList<TOpenPropertySection> &OpenPropertySections() { return FOpenPropertySections; }
    const TStringList &SubstituteFilterFields() const { return FSubstituteFilterFields; }
    const TStringList &SubstituteFilterImport() const { return FSubstituteFilterImport; }
    const TStringList &SubstituteFilterExport() const { return FSubstituteFilterExport; }
    TStringList &CustomProfileConfigParams() { return FCustomProfileConfigParams; }
    QMap<QString, qint64> &CustomProfileConfigStamps() { return FCustomProfileConfigStamps; }
    TStringList &TextTagsExtracted() { return FTextTagsExtracted; }

    // Stamps and counters.
    qint64 ActiveSyncModificationStamp() const { return FActiveSyncModificationStamp; }
    void SetActiveSyncModificationStamp(qint64 aValue) { FActiveSyncModificationStamp = aValue; }
    qint64 OptionsModificationStamp() const { return FOptionsModificationStamp; }
    TDateTime ActiveSyncLastSyncDateTime() const { return FActiveSyncLastSyncDateTime; }
    void SetActiveSyncLastSyncDateTime(TDateTime aValue) { FActiveSyncLastSyncDateTime = aValue; }
    qint32 NextTaskNumber() const { return FNextTaskNumber; }
    void SetNextTaskNumber(qint32 aValue) { FNextTaskNumber = aValue; }
    qint32 StreamVersionOfOpenedFile() const { return FStreamVersionOfOpenedFile; }
    void SetStreamVersionOfOpenedFile(qint32 aValue) { FStreamVersionOfOpenedFile = aValue; }
    qint32 RolledBackFromStreamVersion() const { return FRolledBackFromStreamVersion; }
    void SetApplyCSVMode(int aValue) { FApplyCSVMode = aValue; }
    bool ColorCodingRecalcNeeded() const { return FColorCodingRecalcNeeded; }
    void SetColorCodingRecalcNeeded(bool aValue) { FColorCodingRecalcNeeded = aValue; }
    bool UpdateContextAutocomplete() const { return FUpdateContextAutocomplete; }
    void SetUpdateContextAutocomplete(bool aValue) { FUpdateContextAutocomplete = aValue; }

    // Events (not fired while unset).
    TOnAskPasswordEvent OnAskPassword;
    TTaskNodeNotifyEvent OnDeleteTaskNode;
    TTaskNodeNotifyEvent OnUndoBeforeTaskUpdate;
    TTaskNodeNotifyEvent OnUndoAfterTaskUpdate;
    TTaskNodeNotifyEvent OnUndoTaskInsert;
    TTaskNodeNotifyEvent OnSyncUpdateTaskInRemindersWindow;

    // ---- CSV exchange applier (sync/CSVExchangeApplier.h) ---------------------------------
    // A received file brings back an object deleted here: its deletion record goes. False
    // when there was none.
    bool ForgetASyncDeletedTask(const TGUID &aGUID) { return ForgetASyncDeletedItem(FASyncDeletedTasks, aGUID); }
    bool ForgetASyncDeletedPlace(const TGUID &aGUID) { return ForgetASyncDeletedItem(FASyncDeletedPlaces, aGUID); }
    bool ForgetASyncDeletedFlag(const TGUID &aGUID) { return ForgetASyncDeletedItem(FASyncDeletedFlags, aGUID); }

private:
    static bool ForgetASyncDeletedItem(TListDeletedItemsGUID &aList, const TGUID &aGUID)
    {
        int pos = -1;
        if (!aList.FindItem(aGUID, pos))
            return false;
        aList.Delete(pos);
        return true;
    }

public:
    // ---- End of the CSV exchange applier's block ------------------------------------------

    // ---- Section settings, custom lists, PocketMods, backup and archive options ----------
    TSectionSettingsList &TaskPropertisSectionsSettings() { return *FTaskPropertisSectionsSettings; }
    TSectionSettingsList &ToDoFilterSectionsSettings() { return *FToDoFilterSectionsSettings; }
    TCustomTaskListsManager &CustomListManager() { return *FCustomListManager; }
    TPocketModListManager &PocketModListManager() { return *FPocketModListManager; }
    TSaveBackupOptions &SaveBackupOptions() { return *FSaveBackupOptions; }
    TZUVArchiveSettings &ArchiveSettings() { return *FArchiveSettings; }

    // ---- Archiving rules (TavoroDataBaseArchive.cpp; the operation is sync/DataBaseArchiving.h) --
    // Completed on or before CompletedDateTime, not the root, not marked to stay (unless
    // forced) and, when asked, with every task below it completed.
    bool IsTaskArchivable(TTaskNode *aTaskNode, const TZUVArchiveSettings &aSettings) const;
    // False for a branch that stays whole: marked to stay (unless forced), a not completed
    // project or recurring task (when the settings keep those), or a task that a not
    // completed task waits for with a postponement (while the skip list exists).
    bool CanArchiveTaskBranch(TTaskNode *aTaskNode, const TZUVArchiveSettings &aSettings) const;
    // The skip list of delayed dependencies: built from the whole tree, and freed.
    void BuildArchiveSkipList();
    void FreeArchiveSkipList() { FGUIDsToSkipArchiveDueToDelayedDependency.reset(); }
    // The tasks that pruning after an archive frees, each the top of what goes with it, in
    // the order pruning reaches them: for each root of the settings, a branch that cannot be
    // archived stays; an archivable task goes when every task below it can go (else the
    // ones that can); other tasks are searched further down. Changes nothing.
    std::vector<TTaskNode *> TasksToPruneAfterArchive(const TZUVArchiveSettings &aSettings) const;
    // Frees the tasks (each recorded as deleted for synchronisation) and rebuilds the GUID
    // index and the dependency counters.
    void DeleteArchivedTasks(const std::vector<TTaskNode *> &aTasks);
    // The backup options to / from the registry key of BackupOptionsRegistryKey().
    void SaveDatabaseRelatedOptionsToRegistry();
    void LoadDatabaseRelatedOptionsFromRegistry();

    // ==== Database-wide task operations (TavoroDataBaseTaskOps.cpp) =========================
    // Walks are pre-order and iterative, so that no tree depth can exhaust the stack.

    // Contexts and flags. Every changed task gets its modification time now.
    // Each task below aParentTaskNode gets the given task's contexts that it lacks.
    void AddPlacesToAllSubtasks(TTaskNode *aParentTaskNode);
    // The target (and with bAddToSubtasks its subtree) gets the source's missing contexts.
    void AddPlacesFromSourceTaskToTargetTask(TTaskNode *aSourceTaskNode, TTaskNode *aTargetTaskNode,
                                             bool bAddToSubtasks);
    // Each task below aParentTaskNode gets exactly the given task's contexts.
    void ReplacePlacesInAllSubtasks(TTaskNode *aParentTaskNode);
    // The given task and its subtree lose all contexts.
    void ClearPlacesInAllSubtasks(TTaskNode *aParentTaskNode);
    void RemovePlaceIDFromAllTasks(qint32 aPlaceID);
    // A task that has both IDs keeps only the new one.
    void ReplacePlaceIDToPlaceID(qint32 aCurPlaceID, qint32 aNewPlaceID);
    void RemoveFlagIDFromAllTasks(qint32 aFlagID);
    void ReplaceFlagIDToFlagID(qint32 aCurFlagID, qint32 aNewFlagID);
    // Also drops duplicate and dangling context IDs from the tasks.
    void UpdateTaskCountAssignedToContexts();
    void UpdateTaskCountAssignedToFlags();

    // Subtasks and task lists.
    void CompleteUncompleteSubtasks(TTaskNode *aTaskNode, bool aComplete);
    void StoreImediateSubtasks(TTaskNode *aParentTaskNode, TTaskNodeList &aListToStoreState);
    // Leaves in the list the children added since StoreImediateSubtasks, in child order.
    void IdentifyNewSubtasks(TTaskNode *aParentTaskNode, TTaskNodeList &aListOfPrevStateAndResult);
    // The lists that must refuse duplicates raise TZUVInternalError when they accept them.
    void GetTasksWithAllSubtasks(const TTaskNodeList &aInTaskList, TListSortedPointers &aOutTaskList);
    void GetTopParentsOnly(const TListSortedPointers &aInTaskList, TTaskNodeList &aOutTaskList);
    void LeaveTopParentsOnly(TListSortedPointers &aTaskList);
    // Sort codes: the absolute value picks the key, a negative one reverses it. Keys 0, 13 and
    // above 36 raise once they are compared.
    void SortSubtasks(TTaskNode *aTaskNode, qint32 aSort1, qint32 aSort2, qint32 aSort3, qint32 aSort4,
                      bool bRecursively);
    // A task's place among its siblings by the sort codes: < 0, 0 or > 0.
    static int CompareTasksForSort(TTaskNode *aTask1, TTaskNode *aTask2, const std::array<qint32, 4> &aSortKeys);

    // Colour coding: the database-wide looks laid under every task's own and inherited look.
    recColorCodingData ActiveTasksFormat;
    recColorCodingData CompletedTasksFormat;
    recColorCodingData NonActionableTasksFormat;
    recColorCodingData HideBranchInTodoFormat;
    recColorCodingData ProjectsFormat;
    TTaskNode *CalcTaskColorCoding(TTaskNode *aTaskNode) override;
    bool EvaluateColorCodingIcons(TTaskNode *aTaskNode,
                                  std::unique_ptr<TColorCodingIconList> &aColorCodingIcons) override;
    void ClearColorCodingRecalculationFlagForBranch(TTaskNode *aTaskRoot);

    // Integrity.
    void CheckAllDatabaseIntegrity();
    void CheckFlagsIntegrity();
    // Lines for tasks sharing a GUID; leaves the GUID index marked for rebuilding.
    void CheckTaskGuidsUnique(QStringList &aStringList, TTaskNode *aTaskNode);
    // Drops the manual orders of view IDs that no view has.
    void CheckFixManualOderingIngegrity();

    // Manual order of views.
    TToDoManualSortIndex *GetToDoManualSortIndexForView(const QString &aViewName);
    void ReplaceToDoManualSortIndex(const QString &aViewName,
                                    std::unique_ptr<TToDoManualSortIndex> aNewToDoManualSortIndex);
    bool IsViewInManualSortingMode_ToDoViewManager(const QString &aViewName) const;
    // The number of entries removed.
    qint32 CompactManualSortIndexesForView(const QString &aViewName);
    qint32 CompactManualSortIndexesForView(TToDoView *aToDoView);
    qint32 CompactManualSortIndexesAllViews();
    TVTVColumns *GetColumnsForToDoView(qint32 aToDoViewID) const;

    // GUID replacements of an import.
    void AddDependencyGUIDReplacement(const TGUID &aGUIDfrom, const TGUID &aGUIDto);
    void AddTaskForGUIDReplacement(TTaskNode *aTaskNode);
    // Nullptr until the first record.
    const TGUIDReplacementItemList *DependencyGUIDReplacementList() const { return FDependencyGUIDReplacementList.get(); }
    const TTaskNodeList *TasksWhereGUIDReplacementNeeded() const { return FTasksWhereGUIDReplacementNeeded.get(); }
    // Frees both lists.
    void ClearGUIDReplacementLists();

    // Search and statistics.
    TTaskNode *FindMostMatchedTask(const QString &aTaskCaption, TTaskTypeMatchMode aWhatToFind,
                                   TTaskNode *aCurrentTask);
    void PrepareDatabaseInfo(TZUVdbInfo &aZUVdbInfo, TTaskNode *aTaskNodeRoot, bool bInitialClear);

    // The creation date as the profile parameter "ProfileDate_Desktop6" (date 0: the creation date).
    static const QString &ProfileDateParamName();
    void AddProfileDateParam(bool bForce, bool bStamp, TDateTime aDate);
    void SetProfileDateParam(bool bForce, bool bStamp, TDateTime aDate);
    TDateTime FileDateInCustomProfileConfigParam();
    qint64 FileDateInCustomProfileModifStamp() const;
    void UpdateModifStampForCreationDateProfileConfigParam();

    // Tools that rewrite dates or texts.
    void ShiftRecurentTasksToToday(TTaskNode *aTaskRoot, bool bRecursivly);
    void ShiftAllDatesToTodayAndFuture(TTaskNode *aTaskRoot, bool bRecursivly);
    void Shift_DatesRemindersReviews_ToDays(TTaskNode *aTaskRoot, qint32 aDaysDelta, bool bRecursivly);
    TTaskNode *FindTaskWithMin_DatesRemindersReviews(TTaskNode *aTaskRoot);
    void ResetImportanceUrgencyToNormal();
    void ClearAllCaptionsAndNotesForDebug();

private:
    // Walks the ID operations over the tree, root included, skipping tasks stamped above
    // aModifStampLimit (-10: no limit).
    void ForEachTaskUnderStampLimit(qint64 aModifStampLimit, const std::function<void(TTaskNode *)> &aVisit);
    // Moves a recurring task's due date to aNewDay (with the old time of day) and on to the
    // pattern's next date; the start follows. True when the due date changed.
    bool ShiftRecurringDueDate(TTaskNode *aTaskNode, TDateTime aNewDay);
    // References to tasks that leave the tree are dropped.
    void ForgetTaskInTaskOps(const TTaskNode *aTaskNode);

    std::unique_ptr<TGUIDReplacementItemList> FDependencyGUIDReplacementList;
    std::unique_ptr<TTaskNodeList> FTasksWhereGUIDReplacementNeeded;
    qint64 FTmpInt = 0; // the debug captions' counter, never reset

public:
    // ==== End of database-wide task operations =============================================

    // ---- Option values of a data file ----------------------------------------------------
    ZUV_OPTION(bool, ShowTaskProperties, true)
    ZUV_OPTION(bool, ShowPlacesSheet, true)
    ZUV_OPTION(bool, ShowPriority, true)
    ZUV_OPTION(bool, ShowGoals, true)
    ZUV_OPTION(bool, ShowTimePage, true)
    ZUV_OPTION(bool, ShowStatisticsPage, true)
    ZUV_OPTION(bool, ShowProjectPage, true)
    ZUV_OPTION(bool, ShowEffortPage, true)
    ZUV_OPTION(bool, ShowNotesPreview, true)
    ZUV_OPTION(bool, AutoUpdateToDo, true)
    ZUV_OPTION(bool, ViewShowMenuBar, true)
    ZUV_OPTION(bool, ViewShowTabs, true)
    ZUV_OPTION(bool, ViewShowToolbar, true)
    ZUV_OPTION(qint32, ActiveWorkspaceTab, 0)
    ZUV_OPTION(qint32, ActiveProperyTab, 0)
    ZUV_OPTION(bool, SplitterMaximized, false)
    ZUV_OPTION(bool, SaveOptShowToDoFilter, false)
    ZUV_OPTION(bool, SaveOptShowTaskTreeFilter, false)
    ZUV_OPTION(QString, SaveOptTaskTree_View, QString())
    ZUV_OPTION(QString, SaveOptViewInTaskSelDlg, QString())
    ZUV_OPTION(QString, SelectedTaskGUID, QString())
    ZUV_OPTION(bool, SaveOptHideCompletedTasks, false)
    ZUV_OPTION(bool, SaveOptIncludeClosedPlaces, true)
    ZUV_OPTION(qint32, SaveOptHideCompletedTasksState, 0)
    ZUV_OPTION(TDateTime, SaveOptHideCompletedTasksDateTime, 1.0)
    ZUV_OPTION(TDateTime, SaveOptHideCompletedTasksCustomDateTime, 3.0)
    ZUV_OPTION(qint32, ToDoOrderingMethod, 2)
    ZUV_OPTION(qint32, ToDoOrderedBy, 2)
    ZUV_OPTION(bool, ToDoOrderingShowComputedScoreParams, false)
    ZUV_OPTION(bool, CalcToDoCountsForContext, false)
    ZUV_OPTION(bool, UseToDoDependency, false)
    ZUV_OPTION(bool, UseMarkdownForNotes, false)
    ZUV_OPTION(TGUID, ZoomedTaskGUID, TGUID())
    ZUV_OPTION(TGUID, RapidEntryParentGUID, TGUID())
    ZUV_OPTION(QString, RTEContentToSave, QString())
    ZUV_OPTION(QByteArray, PasswordForSave, QByteArray())
    ZUV_OPTION(QString, AutoSyncLastFileLocation, QString())
    ZUV_OPTION(bool, AutoSyncIfTooManyModifications, true)
    ZUV_OPTION(qint32, DBLatestOptimizationDate, 0)
    ZUV_OPTION(TDateTime, OutlkLastSyncDateTime, 0)
    ZUV_OPTION(TDateTime, OutlkLastNoSyncWarning, 0)
    ZUV_OPTION(QString, OutlkCategoryToProcess_Old, QString())
    ZUV_OPTION(QString, OutlkProjectForNewTasks_Old, QString())
    ZUV_OPTION(QString, OutlkDelCategory_Old, QString())
    ZUV_OPTION(QString, OutlkArcCategory, QString())
    ZUV_OPTION(bool, OutlkArchiveTavoroTasks, false)
    ZUV_OPTION(TOutlookConnectMethod, OutlkLastSyncMethod, ocmSyncTavoroWithOutlook)
    ZUV_OPTION(bool, OutlkAskForUsingLastSyncMethod, true)
    ZUV_OPTION(QString, OutlkLastUsedFolder, QString())
    ZUV_OPTION(QString, OutlkLastUsedFolderEntryID, QString())
    ZUV_OPTION(QString, OutlkLastUsedFolderStoreID, QString())
    ZUV_OPTION(qint32, OutlookLogFileDetal, 2)
    ZUV_OPTION(qint32, OutlookLogFileMaxSize, 102400)
    ZUV_OPTION(qint64, LastActiveSyncModifStamp, 0)
    ZUV_OPTION(bool, DBReadOnlyMode, false)
    ZUV_OPTION(QString, DBLoadedFromFile, QString())
    ZUV_OPTION(QString, DBWillLoadFromFile, QString())
    ZUV_OPTION(qint32, DBFileSize, 0)
    ZUV_OPTION(qint32, DBTasksCountOnOpen, 0)
    ZUV_OPTION(qint32, CurrentSyncType, 0)
    ZUV_OPTION(qint32, OutlookSyncInProgress, 0)
    ZUV_OPTION(bool, LogCSVFiles, false)

private:
    void InitDefaultAttributeLists();
    void InitFilterValueSubstitutions();
    void RecordOutlookDeletion(TTaskNode *aTaskNode);
    void ForgetOutlookDeletion(TTaskNode *aTaskNode);
    void RecordDeletedTask(TTaskNode *aTaskNode);
    void ForgetDeletedTask(TTaskNode *aTaskNode);
    bool OutlookDeletionRecordable() const;

    QString FRegistrationFilePath;
    std::unique_ptr<TTaskPlacesList> FPlacesList;
    TTagsList FTagsList;
    std::unique_ptr<TTaskFlagList> FFlagsList;
    TGoalTypeList FGoalsList;
    TProjectStatusList FProjectStatusList;
    TRecurPatternTypeList FRecurPatternsList;
    std::unique_ptr<TTaskNode> FTaskTreeRoot;
    TStringList FOutlookDeletedTasksSortedByEntryID{true, TStringList::TDuplicates::Ignore, true};
    TStringList FTextTagsExtracted{true, TStringList::TDuplicates::Ignore, false};
    TListDeletedItemsGUID FASyncDeletedTasks;
    TListDeletedItemsGUID FASyncDeletedPlaces;
    TListDeletedItemsGUID FASyncDeletedFlags;
    TStringList FCalendarSyncDeletedTasks{true, TStringList::TDuplicates::Ignore, true};
    TStringList FSubstituteFilterFields;
    TStringList FSubstituteFilterImport;
    TStringList FSubstituteFilterExport;
    TStringList FCustomProfileConfigParams;
    QMap<QString, qint64> FCustomProfileConfigStamps; // the Int64 stamp a line may carry, by name

    TListTaskNodesGUID FTaskNodesSortedByGUIDs;
    std::atomic<bool> FTasksGUIDIndexRebuildNeeded{true}; // read by searches on other threads

    qint32 FNextTaskNumber = 0;
    TDateTime FCreationDateTime = 0;
    TDateTime FMaxModificationDateTime = 0;
    QList<TOpenPropertySection> FOpenPropertySections{opsGeneral};
    quint8 FDefaultReviewRecurrenceType = 1; // weekly
    qint32 FDefaultReviewEvery = 1;
    std::array<TGUID, 10> FOutlineBookmarks{};
    recToDoEncodingSettings FToDoEncodingSettings;
    qint64 FActiveSyncModificationStamp = 1;
    TDateTime FActiveSyncLastSyncDateTime = 0;
    qint64 FOptionsModificationStamp = 1;

    qint32 FStreamVersionOfOpenedFile = 50;
    qint32 FRolledBackFromStreamVersion = 0;
    int FProcessItemsDeletion = 0;
    int FProcessOutlookDeletion = 0;
    int FProcessModifStamp = 0;
    int FApplyCSVMode = 0;
    bool FUpdateContextAutocomplete = true;
    bool FColorCodingRecalcNeeded = true;
    TTaskNode *FTmpForReadZoomedTask = nullptr;
    TTaskNode *FTmpForReadRapidTaskEntryParent = nullptr;
    TTaskNode *FRCursorTaskNode = nullptr;

    // Settings objects of section settings, custom lists, PocketMods, backup and archive.
    void CreateOwnedSettingsObjects();
    void ClearOwnedSettingsObjects();
    void FreeOwnedSettingsObjects();
    // References that settings objects keep to aTaskNode are dropped (it is going away).
    void ForgetTaskInSettingsObjects(const TTaskNode *aTaskNode);
    // Frees the whole tree below the root at once, where freeing node by node would tell the
    // database of each: the index and every reference to a node below the root go first.
    // The caller holds the index's lock.
    void FreeTaskTreeBelowRoot();
    std::unique_ptr<TZUVArchiveSettings> FArchiveSettings;
    std::unique_ptr<TListGUIDsWithCounter> FGUIDsToSkipArchiveDueToDelayedDependency; // only while archiving
    std::unique_ptr<TSaveBackupOptions> FSaveBackupOptions;
    std::unique_ptr<TCustomTaskListsManager> FCustomListManager;
    std::unique_ptr<TSectionSettingsList> FToDoFilterSectionsSettings;
    std::unique_ptr<TSectionSettingsList> FTaskPropertisSectionsSettings;
    std::unique_ptr<TPocketModListManager> FPocketModListManager;

    TMPriorityConsts FPriorityCalcConsts;

    // Sync settings.
    std::unique_ptr<TOutlookSyncOptions> FOutlookSyncOptions;
    std::unique_ptr<TZUVSyncManager> FZUVSyncManager;
    std::unique_ptr<TCalendarSyncManager> FZUVCalendarSyncManager;
    std::unique_ptr<TWiFiServerSyncProfile> FWiFiServerSyncProfile;
    std::unique_ptr<TVTVColumns> FSearchResultColumns;
    std::unique_ptr<TImageLibraryManager> FAutoFormatImageLibrary;
    // Filtering: the task filter object and the data provider.
    std::unique_ptr<TZuvFilteringProvider> FFilteringProvider;
    // Owners of filters over the task filter object.
    std::unique_ptr<TAutoFormatManager> FAutoFormatManager;
    std::unique_ptr<TTriggerActionManager> FTriggerActionManager;
    // The to-do views; their filters use the provider's task fields.
    std::unique_ptr<TToDoViewManager> FToDoViewManager;
    // Tabs and dashboards refer to the views (tabs also hold copies of them).
    std::unique_ptr<TZUVWorkSpaces> FWorkspaces;
    std::unique_ptr<TZUVDashboardManager> FZUVDashboardManager;

    // ==== Data file (DataFileBody.cpp, TavoroDataBaseFile.cpp) ===============================
public:
    // The versions the writer produces; the reader takes 1 to KDataFileVersion.
    static constexpr qint32 KDataFileVersion = 50;
    // The whole database as a data-file body at the stream's position. aStreamVersion: 50, 48
    // or 43 (anything else raises an internal error). An empty password writes plain sections.
    void SaveToStream(QIODevice &aStream, const QByteArray &aPassword, qint32 aStreamVersion);
    // Empties the database and reads a body. A protected body without aPassword asks
    // OnAskPassword. With bLoadModifStampOnly only the task counter and the stamp are read.
    // After a failure the database holds what was read so far and stays usable.
    void LoadFromStream(QIODevice &aStream, const QByteArray &aPassword, bool bLoadModifStampOnly);
    // Writes the file through a temporary file, keeping the previous one as aFileName + ".bak"
    // (or in the backup folders) and, for a file opened in an older version, as
    // aFileName + ".ver<V>.bak". A failure leaves the previous file in place.
    void SaveToFile(const QString &aFileName, const QByteArray &aPassword, bool bForceDeleteBak,
                    bool aDoNOTPerformAdvancedBackup, qint32 aStreamVersion = KDataFileVersion);
    // Reads the file and keeps it locked against writers (not with bReadOnly).
    void LoadFromFile(const QString &aFileName, const QByteArray &aPassword, bool bLoadModifStampOnly,
                      bool bReadOnly);
    // The lock is an open-file-description write lock (fcntl F_OFD_SETLK, F_WRLCK) on the whole
    // file: other openers for writing and other saves are refused while readers are let in. A
    // write lock needs the file open for writing, so that nobody who may only read it can hold
    // the database's saves with a lock of their own.
    void LockCurrentDBFile(const QString &aFileName);
    void UnlockCurrentDBFile();
    bool DBFileLocked() const { return FLockFileHandle >= 0; }
    // Copies the file to aFileFullName + aFilePostfix + ".bak"; every error is ignored.
    static void BackupDatabaseFile(const QString &aFileFullName, const QString &aFilePostfix);
    void SetDefaultReviewEvery(qint32 aValue) { FDefaultReviewEvery = aValue; }
    void SetDefaultReviewRecurrenceType(quint8 aValue) { FDefaultReviewRecurrenceType = aValue; }
    // The template of new reminders; kept by Clear.
    TReminderItem &DefaultReminderSettings() { return *FDefaultReminderSettings; }

private:
    void WriteBodyTopLevel(QIODevice &aStream, const QByteArray &aPassword, qint32 aVersion);
    void WriteSection1(TByteWriter &aStream, qint32 aVersion, const TTaskNode::TRecordRuns &aRuns) const;
    void WriteSection2(QIODevice &aStream, qint32 aVersion);
    void ReadBodyTopLevel(QIODevice &aStream, QByteArray aPassword, bool bLoadModifStampOnly,
                          struct TEarlySection *aEarlyTasks);
    void ReadSection1(QIODevice &aStream, qint32 aVersion);
    void ReadSection2(QIODevice &aStream, qint32 aVersion);
    void AfterBodyRead(qint32 aVersion);
    void RepairDuplicateGUIDs();
    std::unique_ptr<TReminderItem> FDefaultReminderSettings = std::make_unique<TReminderItem>();
    int FLockFileHandle = -1;
    // ==== End of data file ====================================================================
};
