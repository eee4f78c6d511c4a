#pragma once

#include "database/TavoroDataBase.h"
#include "foundation/XmlLayer.h"
#include "model/TaskNode.h"

#include <QIODevice>
#include <QString>

// Further writers of a task tree: tab-indented text, SpreadsheetML rows and MS Project
// tasks. The callers of the two XML writers build the document around the rows and tasks.

// ---- Tab text ---------------------------------------------------------------------------------

// Creates or replaces aFileName (through a temporary file) with each task of aTaskList and
// its subtree, or without a list the whole tree: per task its Level minus 1 tabs and the
// caption, then, with a note, "<Note: " + the note's lines joined by ¶ + ">". Lines end with
// CR LF; the text is in the ANSI code page. File failures raise EFileError.
void SaveDataBaseToTabFormat(TTavoroDataBase &aDataBase, const QString &aFileName, const TTaskNodeList *aTaskList);
// Writes the task's lines (none for a task without parent) and every descendant's. A write
// failure raises EWriteError.
void SaveTaskNodeToTabFormat(const TTaskNode &aTask, QIODevice &aFile);

// ---- SpreadsheetML ----------------------------------------------------------------------------

// Appends one "Row" of 33 cells per task to aXMLNodeParent: the task's own (none for the tree
// root, whose children take 1 as aRootTaskLevel) and then every descendant's, as one flat
// list. Nothing happens for a null parent or a task outside a database. A failure in one
// task's row raises TZUVExceptionMinorReport naming the task.
void ExportTaskNodeToExcelXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, int aRootTaskLevel);

// Cell texts: "+" for true, '' for false; an ISO date, '' for 0; the recurrence explanation
// of a recurring task; a project's whole completion percentage and " %".
QString ExcelBoolText(bool aValue);
QString ExcelDateText(TDateTime aValue);
QString ExcelRecurrenceText(TTaskNode &aTask);
QString ExcelProjectPercentText(TTaskNode &aTask);
// Appends a "Cell"; a non-empty text goes into its "Data" element of type aType.
TXMLNode AddExcelCell(TXMLNode aRow, const QString &aText, const QString &aType);

// ---- MS Project XML ---------------------------------------------------------------------------

// Appends a "Task" for aTask (the tree root too) and then one for every descendant, all as
// children of aXMLNodeParent; nothing for a null parent.
void ExportTaskNodeToProjectXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, int aRootTaskLevel);
