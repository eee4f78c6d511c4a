#pragma once

#include "foundation/DateTimeUtils.h"

#include <QString>

class TTaskNode;
class TTavoroDataBase;

// Small pieces the XML importers share.

// "New tasks: 3. New contexts: 1."
QString ImportSummaryText(int aNewTasks, int aNewContexts);

// The node a reader fills: aTaskNode, or the database's task tree root for nullptr.
TTaskNode *ImportTargetNode(TTavoroDataBase &aDataBase, TTaskNode *aTaskNode);

// Replaces the task's note with the lines of aText (CR LF, LF or CR breaks).
void SetTaskNoteText(TTaskNode &aTaskNode, const QString &aText);
// The note as one text, every line ended with CR LF.
QString TaskNoteText(const TTaskNode &aTaskNode);

// Outline readers descend one level per nesting step; before they read the children of a task
// at aDepth levels below the import target, this refuses children deeper than a task tree may
// grow (also in documents built in memory, which the XML layer's depth limit does not cover).
void CheckImportNestingDepth(int aDepth);

// Dates computed from values in a file (a due date minus a lead time, a reminder offset) must lie
// in the calendar (years 1 to 9999): outside it they could be neither written to the converted
// document nor read back. Returns aValue; raises EConvertError naming aSource otherwise.
TDateTime CheckedImportedDate(TDateTime aValue, const QString &aSource);
// aDueDate minus aLeadTime, checked as above.
TDateTime ImportedStartDate(TDateTime aDueDate, double aLeadTime);
