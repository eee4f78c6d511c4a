#pragma once

#include "conversion/XMLImportCfg.h"
#include "foundation/GUIDs.h"
#include "foundation/XmlLayer.h"
#include "model/ListSortGUID.h"
#include "model/TaskFlags.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <QSet>
#include <QString>

// The "TaskNode" elements of the product's XML document: a task with its properties as child
// elements and, with the ExportSubtasks switch, its subtree as nested "TaskNode" elements.

// While a document's tasks are read: the GUIDs written as "IDD" (tasks others depend on),
// each mapped to the GUID of the task read from it, and the tasks whose dependencies were
// read and may name such GUIDs. The first mapping of a GUID wins.
class TGUIDReplacementStore
{
public:
    void AddDependencyGUIDReplacement(const TGUID &aFrom, const TGUID &aTo) { FReplacements.AddReplacementGUID(aFrom, aTo); }
    void AddTaskForGUIDReplacement(TTaskNode *aTask) { FTasks.append(aTask); }
    const TGUIDReplacementItemList &Replacements() const { return FReplacements; }
    const TTaskNodeList &TasksWhereReplacementNeeded() const { return FTasks; }
    // Points the recorded tasks' dependencies at the tasks read from them.
    void ReplaceDependencyGUIDs() const;
    void Clear();

private:
    TGUIDReplacementItemList FReplacements;
    TTaskNodeList FTasks;
};

// What a task element is written with besides the task itself.
struct TTaskNodeXMLWriteOptions
{
    bool SaveCompletion = true;
    bool SaveGUIDs = false;
    bool Template = false;
    bool ForceToSaveCreated = false;
    // Supply the captions of the task's contexts and flag; without a list they are not written.
    const TTaskPlacesList *Places = nullptr;
    const TTaskFlagList *Flags = nullptr;
    // GUIDs of tasks that must carry "IDD" besides those others depend on (workspace zoom
    // targets); none when nil.
    const QSet<TGUID> *ForcedIDDs = nullptr;
};

// Appends one "TaskNode" element for aTask to aXMLNodeParent and, when ExportSubtasks is on,
// its children in order. A failure in the task's own fields raises
// TZUVExceptionMinorReport naming the task; a child's failure passes on as it is.
void SaveTaskNodeToXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                       const TTaskNodeXMLWriteOptions &aOptions);

// The same text as SaveTaskNodeToXML followed by a save, written to aWriter at nesting level
// aDepth as it goes: each task's own element is built alone and written before its subtree, so
// a large tree is never held as elements.
void StreamTaskNodeToXML(TTaskNode &aTask, TXMLStreamWriter &aWriter, int aDepth,
                         const TXMLImportExportSettings &aXMLSettings, const TTaskNodeXMLWriteOptions &aOptions);

// What the "TaskNode" elements of a document are read with.
struct TTaskNodeXMLReadOptions
{
    // Nil counts as all switches on.
    const TXMLImportExportSettings *XMLSettings = nullptr;
    bool LoadCompletion = true;
    bool LoadGUIDs = false;
    // The document's "ver" attribute ('' when absent).
    QString Version;
    // Contexts and flags named by the tasks are looked up, or created, here; without a list
    // they are not read.
    TTaskPlacesList *Places = nullptr;
    TTaskFlagList *Flags = nullptr;
    // Receives the "IDD" mappings and the tasks whose dependencies were read; nil when the
    // target belongs to no database.
    TGUIDReplacementStore *Replacements = nullptr;
    // Where a value that cannot be read is named; it then costs that value only. Nil: it fails
    // the task.
    QStringList *Errors = nullptr;
};

// Reads every "TaskNode" child of aXMLNodeParent into a new child of aTask at aPosition (a
// position out of range appends), keeping the document's order, and returns the number of
// tasks created, descendants included. A "TaskNode" standing for a whole tree root (empty
// caption, no "Note", not inside another "TaskNode") has its children read into aTask
// instead. A value that cannot be read costs only that value when aOptions.Errors is given (a
// line there names it); otherwise, and for every other failure, ExLoadError names the task
// being read and, around it, each enclosing task; tasks created before it stay.
int LoadTaskNodeFromXML(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition,
                        const TTaskNodeXMLReadOptions &aOptions);

// Due minus start, both cut to whole minutes, the difference cut again; 0 when either is 0.
TDateTime TaskNodeLeadTime(const TTaskNode &aTask);
