#pragma once

#include "foundation/GUIDs.h"
#include "syncsettings/SyncManager.h"

#include <QString>

class TCSVDataSetUTF8;
class TGUIDIncludeGUIDsList;
class TTaskNode;
class TTavoroDataBase;

// How many objects applying an exchange file would add, modify and delete.
class TSyncChangesInfo
{
public:
    TSyncChangesInfo() = default;
    void Clear() { *this = TSyncChangesInfo(); }
    qint32 SyncModificationsCount() const
    {
        return TasksAdded + TasksModified + TasksDeleted + ContextsAdded + ContextsModified + ContextsDeleted;
    }

    qint32 TasksAdded = 0;
    qint32 TasksModified = 0;
    qint32 TasksDeleted = 0;
    qint32 ContextsAdded = 0;
    qint32 ContextsModified = 0;
    qint32 ContextsDeleted = 0;
};

// Counts the tasks that applying the exchange file would add, modify and delete, without
// changing any task (reading a reminder may create the task's empty reminder object). A task
// deleted locally counts as added only when the device's data win (sdDeviceToDesktop).
// Errors of the file propagate.
void CalculateFutureSyncChanges(TTavoroDataBase &aDataBase, const QString &aCSVFileName,
                                TSyncDirection aSyncDirection, TSyncChangesInfo &aSyncChangesInfo);

// Whether the task differs from the current [TodoItems] row of aReader, comparing field by
// field in a fixed order up to the first difference; aDifference describes that one
// ("Caption Local: old Remote: new"), '' when there is none. aSyncParams (nullptr: all) leave
// groups out; the maps (task GUID to context GUIDs, to dependency GUIDs; nullptr: empty) come
// from [TodoItemPlaces] and [TodoItems.Dependency]. A strict value that is missing or
// malformed raises the reader's error; the tree root raises TZUVInternalError.
bool DescribeTaskDifferences(TTavoroDataBase &aDataBase, const TCSVDataSetUTF8 &aReader, TTaskNode *aTask,
                             int aFileVersion, QString &aDifference, const TZUVSyncParams *aSyncParams,
                             TGUIDIncludeGUIDsList *aDependencyMap, TGUIDIncludeGUIDsList *aTaskPlacesMap,
                             int aItemIndex, const TGUID &aRemoteParentGUID);
