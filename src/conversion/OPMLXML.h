#pragma once

#include "conversion/OPMLImportExportHelper.h"
#include "conversion/XMLImportCfg.h"
#include "database/TavoroDataBase.h"
#include "foundation/XmlLayer.h"
#include "model/TaskFlags.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <QString>
#include <QStringList>

// OPML outlines: each task is an "outline" element below "body" with the caption in "text"
// and the other task fields in the attributes named by TOPMLHelper.

// Reads an "opml" root element into the database: the outlines of its "body" become tasks
// below aTaskNode (the tree root when nil) at aTaskPosition, when the ToDoItems switch is on.
// Returns "New tasks: <n>. ". Raises ExImportXMLFormat "Invalid OPML format." for another
// root. An attribute that cannot be read (a date, a number) costs that attribute with a line
// in aErrors; without aErrors it raises ExLoadError for the outline (the tasks read before it
// stay). With aErrors, what the document holds that has no place in a task (the head's title,
// dates and owner, outline attributes of other programs, the content of included outlines) is
// named there too, one line per kind; the addresses of links and feeds go into the note. OPML
// holds no task GUIDs, so aLoadTaskGUIDs changes nothing. With bConsumeOutlines
// each outline is removed from the document once read, so that a caller done with the
// document after the read holds the input's tree and the tasks' only one after the other.
QString LoadDataBaseFromOPMLXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                                TXMLImportExportSettings &aXMLSettings, const TOPMLHelper &aOPMLHelper,
                                int aTaskPosition, bool bLoadCompletion, bool aLoadTaskGUIDs, QStringList *aErrors,
                                bool bConsumeOutlines = false);

// Appends "body" to aXMLNodeParent (the caller's "opml" root) when the ToDoItems switch is on
// and writes the tasks of aTaskList into it in order, each with the current ExportSubtasks
// switch; without a list, the whole tree (ExportSubtasks is switched on).
void SaveDataBaseToOPMLXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent, TXMLImportExportSettings &aXMLSettings,
                           const TOPMLHelper &aOPMLHelper, const TTaskNodeList *aTaskList, bool bSaveCompletion);

// Reads every "outline" child of aXMLNodeParent into a new child of aTask at aPosition (out of
// range appends), in document order, with the nested outlines as subtasks. Contexts and flags
// named by the outlines are found or created in aPlaces and aFlags (not read when nil).
// Returns the number of tasks created. With aErrors, an attribute that cannot be read is left
// out with a line there (an outline without "text" takes its "title", else an empty caption),
// and what the outlines hold that is not read is named there. Without it a
// failure raises ExLoadError naming the outline and the attribute last read, wrapped again by
// each enclosing outline.
int LoadTaskNodeFromOPMLXML(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                            const TOPMLHelper &aOPMLHelper, TTaskPlacesList *aPlaces, TTaskFlagList *aFlags,
                            bool bLoadCompletion, int aPosition, bool bLoadGUIDs, const QString &aVersion,
                            QStringList *aErrors = nullptr, bool bConsumeOutlines = false);

// Appends aTask's "outline" to aXMLNodeParent (the tree root writes none: its children go
// straight into aXMLNodeParent), with the subtree nested inside when ExportSubtasks is on.
// Context and flag captions come from aPlaces and aFlags (not written when nil). A failure
// in one task's attributes raises TZUVExceptionMinorReport naming the task.
void SaveTaskNodeToOPMLXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                           const TOPMLHelper &aOPMLHelper, TTaskPlacesList *aPlaces, const TTaskFlagList *aFlags,
                           bool bSaveCompletion);
