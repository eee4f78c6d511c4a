#pragma once

#include <QString>

class TTavoroDataBase;
class TTaskNode;

// Reads a Todoist CSV export: "task" rows become tasks whose "INDENT" levels rebuild the
// hierarchy below aTaskNodeRoot (the database's root when nullptr); "note" rows add lines to
// the task before them. Returns "New tasks: " and the count, or '' when the file has no data
// section (nothing read). Raises ExImportXMLFormat when the header lacks "TYPE" or
// "CONTENT" (not a Todoist export); tasks made before a later failure stay in the tree.
QString ImportFromToDoistFormat(TTavoroDataBase &aDataBase, const QString &aFileName, TTaskNode *aTaskNodeRoot);
