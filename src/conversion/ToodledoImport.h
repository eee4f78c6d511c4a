#pragma once

#include "foundation/XmlLayer.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TContextsList;
class TTaskNode;
class TTavoroDataBase;

// Where one imported Toodledo item belongs: under the item with ParentID, or, for a top-level
// item, into the folder task named Folder.
class TToodledoTaskFolderParent
{
public:
    qint64 ID = 0;
    qint64 ParentID = 0;
    QString Folder;
    TTaskNode *TaskNode = nullptr;
};

// Reads a Toodledo XML export (every "item" child of aXMLNodeParent is a task) into aTaskNode,
// or into the task tree root for nullptr. With bCheckFormat a root without a "toodledoversion"
// child raises ExImportXMLFormat. Returns "New tasks: n. New contexts: m.". With aErrors, a
// date or id that cannot be read (or an id taken already) costs that value, with a line in
// aErrors; without it the import fails there. With aErrors, the elements and attributes that
// are not read are named there too, one line per kind.
QString LoadFromToodledoXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                            bool bCheckFormat, QStringList *aErrors = nullptr);

// The same into a given target with a given contexts list.
QString LoadFromToodledoXML(TTaskNode &aTarget, TContextsList &aPlaces, const TXMLNode &aXMLNodeParent,
                            bool bCheckFormat, QStringList *aErrors = nullptr);
