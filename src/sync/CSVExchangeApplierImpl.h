#pragma once

// The working state of one apply of a CSV exchange file, shared by the two halves of the
// applier: CSVExchangeApplier.cpp (frame, contexts, flags, starred order, options, conflicts)
// and CSVExchangeApplierTasks.cpp (tasks, deletions, post-processing).

#include "foundation/CSVUtils.h"
#include "foundation/GUIDs.h"
#include "model/ListSortGUID.h"
#include "sync/CSVExchangeApplier.h"
#include "sync/SyncConflictList.h"

#include <QSet>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TLogManager;
class TTaskFlag;
class TTaskNode;
class TTaskPlace;
class TTavoroDataBase;
class TZUVSyncParams;

namespace csvapply {

// Reports of out-of-range recurrence values are limited per apply.

enum TDeletedKind { dkPlace, dkFlag, dkTask };

// Braces are optional in received GUID texts; false for malformed text.
bool TryGUIDText(const QString &aText, TGUID &aGUID);

class TCSVExchangeApplier
{
public:
    TCSVExchangeApplier(TTavoroDataBase &aDataBase, const TApplyModificationsParams &aParams, TLogManager &aLog,
                        TCSVDataSetUTF8 &aReader, bool aSlaveMode, const TZUVSyncParams *aSyncParams,
                        const QString &aSyncRootGUIDstr, qint64 aStartStamp);
    ~TCSVExchangeApplier();
    TCSVExchangeApplier(const TCSVExchangeApplier &) = delete;
    TCSVExchangeApplier &operator=(const TCSVExchangeApplier &) = delete;

    // Everything from the settings log to the post-processing; raises at the end for an
    // abort or logged errors. The result: the database changed.
    bool Run();

private:
    // ---- Frame and shared rules (CSVExchangeApplier.cpp) ---------------------------------
    void LogSettings();
    void ProcessSysVersions();
    // Changed locally after the last sync and before this apply began.
    bool IsConflict(qint64 aStamp) const;
    // The current record as "name=value; " pairs.
    QString RecordText() const;
    // A deletion record of that GUID stands in the way of creating the object: true when the
    // row is to be skipped; otherwise the record is forgotten.
    bool DeletionStandsFor(TDeletedKind aKind, const TGUID &aGUID, bool aTask);

    void ProcessContexts();
    TTaskPlace *FindCreatePlace(const TGUID &aGUID, bool &aCreated);
    void ApplyPlaceRow(TTaskPlace *aPlace, bool aNew);
    bool PlaceRowDiffers(const TTaskPlace &aPlace, const TGUIDIncludedGUIDs *aRelations);
    void DropNewPlace(TTaskPlace *aPlace);

    void ProcessFlags();
    TTaskFlag *FindCreateFlag(const TGUID &aGUID, bool &aCreated);
    void ApplyFlagRow(TTaskFlag *aFlag, bool aNew);
    void DropNewFlag(TTaskFlag *aFlag);

    void ProcessStarredOrder();
    void ProcessConfig();
    void ApplyProfileParameter(const QString &aName, const QString &aValue);

    // Shows the dialog; false when the user cancelled. Applies the choices after OK.
    bool ResolveConflicts();

    // ---- Tasks, deletions, post-processing (CSVExchangeApplierTasks.cpp) -----------------
    void ProcessTasks();
    void ProcessTaskSection(const QString &aSection, bool aOnlyNewTasks);
    void ApplyTaskRow(TTaskNode *aTask, bool aNew);
    void ReadRecurrence(TTaskNode &aTarget);
    int RangedValue(int aValue, int aLow, int aHigh, const char *aLabel);
    // A date or duration column read as a number; a value no date can have gives aDef.
    double DateNumber(const QString &aName, double aDef) const;
    void ReadColorCoding(TTaskNode &aTarget);
    void AddDependencies(TTaskNode &aTarget, const TGUIDIncludedGUIDs &aEntry);
    // Removes a task created for a row that then failed, with every reference to it.
    void DropNewTask(TTaskNode *aTask);

    // Moves the task to the end of the children of the task with that GUID; false when that
    // task is missing, is the task itself or lies below it, or the move would nest the tree
    // too deeply.
    bool TryMoveToParent(TTaskNode *aTask, const TGUID &aParentGUID);
    // The move of a row or a resolved conflict: done, or queued until the parent arrives.
    void MoveOrQueue(TTaskNode *aTask, const TGUID &aParentGUID);
    void QueueForParent(TTaskNode *aTask, const TGUID &aParentGUID);
    void Unqueue(TTaskNode *aTask);
    void AddParentToSort(TTaskNode *aParent);

    TTaskNode *Inbox();
    // Forgets a held Inbox that no longer stands directly below the tree root.
    void CheckHeldInbox();

    void ProcessTaskDeletions();
    void ProcessDeletion(const QString &aSection, bool aMovedOutMode);
    void RemoveTaskFromAllTmpLists(TTaskNode *aTask);
    void PostProcessing();

    // ---- Parameters ------------------------------------------------------------------------
    TTavoroDataBase &FDB;
    const TApplyModificationsParams &FParams;
    TLogManager &FLog;
    TCSVDataSetUTF8 &FDS;
    const bool FSlaveMode;
    const TZUVSyncParams *FSyncParams;
    const QString FSyncRootGUIDstr;
    const qint64 FStartStamp;

    // ---- Working state ---------------------------------------------------------------------
    TTaskNode *FSyncRoot = nullptr;
    int FFileVersion = 3;
    TListTaskPlacesGUID FPlacesByGUID;
    TGUIDIncludeGUIDsList FPlaceRelations;
    TSyncConflictList FConflicts;
    // (parent GUID, task) of tasks whose parent was not there yet.
    std::vector<std::pair<TGUID, TTaskNode *>> FWaitingForParentsQueue;
    QSet<TTaskNode *> FQueuedTasks; // the tasks of the queue, so that a lookup is cheap
    TListSortedPtr<TTaskNode> FParentsNeededToSortChildren;
    TTaskNode *FInbox = nullptr;
    bool FInboxCreated = false;
    bool FChanged = false;
    int FRangeReports = 0;
    TGUIDIncludeGUIDsList FTaskPlacesMap;
    TGUIDIncludeGUIDsList FDependencyMap;
};

} // namespace csvapply
