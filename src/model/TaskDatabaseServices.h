#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "model/ColorCodingTypes.h"

#include <QString>
#include <QtGlobal>
#include <memory>

class TTaskNode;
class TListTaskNodesGUID;
class TTaskPlacesList;
class TTaskFlagList;
struct TGUID;

// How a to-do caption is decorated with project and path information.
struct recToDoEncodingSettings
{
    bool ToDoEncodeInfo = true;
    bool ToDoEncodePrj = true;
    bool ToDoEncodeTopLevel = false;
    QString ToDoEncodePrjS1;
    QString ToDoEncodePrjS2;
    bool ToDoEncodePrjPrefix = true;
    bool ToDoEncodePath = false;
    qint32 ToDoEncodePathDepth = 5;
    qint32 ToDoEncodePathLimit = 10;
    QString ToDoEncodePathSepar;
    QString ToDoEncodePathS1;
    QString ToDoEncodePathS2;
    bool ToDoEncodePathPrefix = true;
};

// The services a task asks of the database that holds its tree. The database implements
// this; a task outside any tree has none.
class ITaskDatabaseServices
{
public:
    virtual ~ITaskDatabaseServices() = default;

    virtual TTaskNode *TaskTreeRoot() const = 0;
    virtual qint32 GetNextTaskNumber() = 0;
    virtual void UpdateTaskModificationStamp(TTaskNode *aTaskNode, bool bForce) = 0;
    virtual void StopProcessingModifStamp() = 0;
    virtual void ResumeProcessingModifStamp() = 0;
    virtual void NotifyTaskNodeDeleted(TTaskNode *aTaskNode) = 0;
    virtual void MarkToRebuildTaskNodesGUIDList() = 0;
    virtual void DoUndoBeforeTaskUpdate(TTaskNode *aTaskNode) = 0;
    virtual void DoUndoAfterTaskUpdate(TTaskNode *aTaskNode) = 0;
    virtual void DoUndoTaskInsert(TTaskNode *aTaskNode) = 0;
    // Which score orders the to-do list: 0 importance, 1 urgency, otherwise both.
    virtual qint32 ToDoOrderedBy() const = 0;
    // The first of the ten outline bookmarks holding aGUID, -1 when none does.
    virtual int OutlineBookmarkIndexOf(const TGUID &aGUID) const = 0;
    // The database's contexts and flags (nullptr while it is still building them).
    virtual const TTaskPlacesList *TaskPlacesList() const = 0;
    virtual const TTaskFlagList *TaskFlagsList() const = 0;
    // Non-zero while a CSV exchange file is being applied.
    virtual int ApplyCSVMode() const = 0;
    virtual qint32 DefaultReviewEvery() const = 0;
    virtual quint8 DefaultReviewRecurrenceType() const = 0;

    // ---- Dependencies and the GUID index ---------------------------------------------------
    // Dependencies count only while this option is on.
    virtual bool UseToDoDependency() const = 0;
    // The GUID index of all tasks, rebuilt first when marked.
    virtual TListTaskNodesGUID &TaskNodesGUIDIndex() = 0;
    virtual TTaskNode *FindTaskByGUIDIndexed(const TGUID &aGUID, bool bRebuildIndexIfNeeded) = 0;
    // aTaskNode and its subtree leave this database's tree (detached, or moved to another
    // database). Called before they drop their database pointer: the database hears nothing
    // of them again, so its GUID index and cursors must not keep them.
    virtual void TaskNodeLeavesDatabase(TTaskNode *aTaskNode) = 0;

    // ---- Task texts and the task record ---------------------------------------------------
    // 1 rank texts, 2 computed scores; any other value orders by neither.
    virtual qint32 ToDoOrderingMethod() const = 0;
    virtual recToDoEncodingSettings &ToDoEncodingSettings() = 0;
    // Called once a task's record has been read (the task's children included).
    virtual void TaskNodeLoadedFromStream(TTaskNode *aTaskNode) = 0;

    // ---- Colour coding ---------------------------------------------------------------------
    // Adds the icons of the auto-format rules that match aTaskNode (creating the list when
    // absent); the entries point into the rules.
    virtual bool EvaluateColorCodingIcons(TTaskNode *aTaskNode,
                                          std::unique_ptr<TColorCodingIconList> &aColorCodingIcons) = 0;
    // Computes aTaskNode's resulting look and marks it calculated.
    virtual TTaskNode *CalcTaskColorCoding(TTaskNode *aTaskNode) = 0;
};
