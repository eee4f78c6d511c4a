#pragma once

#include <QString>
#include <QStringList>

class TTavoroDataBase;
class TTaskNode;

// Reads a Todoist CSV export (RFC 4180 records: a quoted comment may span lines; columns found
// by name): "task" rows become tasks whose "INDENT" levels rebuild the hierarchy below
// aTaskNodeRoot (the database's root when nullptr), with "DESCRIPTION" opening the note,
// "PRIORITY" (1 highest, 4 none) as importance, an absolute English "DATE" as due date and an
// absolute English "DEADLINE" as the due date, a "DATE" before it then being the start; "note"
// rows add lines to the task before them; a "section" row becomes a folder holding the tasks
// after it up to the next section, their levels counted from it. With aErrors, values it does
// not convert are named there, one line per column for the whole file ("AUTHOR" only when the
// file holds more than one: a one-person export names its owner in every row), and tasks
// without a level share one line; the export's own state (the "meta" row, "IS_COLLAPSED", the
// dates' languages) is not named. Returns "New tasks: " and
// the count, or '' when the file has no data section (nothing read). Raises ExImportXMLFormat
// when the header lacks "TYPE" or "CONTENT" (not a Todoist export). With aErrors, a row that
// cannot be read whole (a bad "INDENT", a note before any task, broken quoting) costs what it
// got wrong, with a line in aErrors; without it the import fails there, and the tasks made
// before stay in the tree.
QString ImportFromToDoistFormat(TTavoroDataBase &aDataBase, const QString &aFileName, TTaskNode *aTaskNodeRoot,
                                QStringList *aErrors = nullptr);
