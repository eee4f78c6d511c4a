#pragma once

#include "conversion/TaskNodeXML.h"
#include "conversion/XMLImportCfg.h"
#include "database/TavoroDataBase.h"
#include "foundation/XmlLayer.h"

#include <QString>
#include <QStringList>

// The product's XML document: a whole database, or a chosen part of it, below one root
// element "Ostrivanplanner-xml" with the attribute "ver".

inline const QString KProductXMLRootName = QStringLiteral("Ostrivanplanner-xml");
inline const QString KProductXMLVersion = QStringLiteral("1.2");
// Registry key (current user) of the hot keys a document may carry.
inline const QString KHotKeysRegistryKey = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\Settings\\HotKeys");

// Writes the database's content into aXMLNodeParent, the root element the caller created
// (with its "ver"). With aTaskList the tasks of the list are written, each with the current
// ExportSubtasks switch; without, the whole tree (ExportSubtasks is switched on).
void SaveDataBaseToProductXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent,
                              TXMLImportExportSettings &aXMLSettings, const TTaskNodeList *aTaskList,
                              bool bSaveCompletion, bool bSaveTaskGUIDs, bool aTemplate, bool bForceToSaveCreated);

// The "TaskTree" element left empty by the save below, and what writes its tasks while the
// document is saved: TXMLDocument::SaveToFile(name, Element(), ...) calls Write.
class TStreamedTaskTree
{
public:
    TXMLNode Element() const { return FElement; }
    void Write(TXMLStreamWriter &aWriter, int aDepth) const;

private:
    friend void SaveDataBaseToProductXML(TTavoroDataBase &, TXMLNode, TXMLImportExportSettings &,
                                         const TTaskNodeList *, bool, bool, bool, bool, TStreamedTaskTree *);
    TXMLNode FElement;
    TTaskNode *FRoot = nullptr;
    const TTaskNodeList *FTaskList = nullptr;
    const TXMLImportExportSettings *FSettings = nullptr;
    TTaskNodeXMLWriteOptions FOptions;
    QSet<TGUID> FForcedIDDs;
};

// The same; with aStreamTasks the tasks are not written into the document but left to
// aStreamTasks, which keeps aXMLSettings and aTaskList until it has written them.
void SaveDataBaseToProductXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent,
                              TXMLImportExportSettings &aXMLSettings, const TTaskNodeList *aTaskList,
                              bool bSaveCompletion, bool bSaveTaskGUIDs, bool aTemplate, bool bForceToSaveCreated,
                              TStreamedTaskTree *aStreamTasks);

// Reads a document's root element into the database: the tasks go below aTaskNode (the tree
// root when nil) at aTaskPosition. Returns the summary ("New tasks: 3. New contexts: 0. ...").
// Raises ExImportXMLFormat "Invalid ZUV XML format." when the root is not the product's, and
// ExLoadError when a task element is unreadable (what was read before stays). aErrors
// collects the warnings of the settings readers and the task values that cannot be read,
// which then cost only themselves.
QString LoadDataBaseFromProductXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent,
                                   TTaskNode *aTaskNode, TXMLImportExportSettings &aXMLSettings, int aTaskPosition,
                                   bool bLoadCompletion, bool aLoadTaskGUIDs, QStringList *aErrors);

// The "Action" elements of the hot keys stored in the registry (integer values only).
void SaveHotkeysToXML(TXMLNode aXMLNode);
// Replaces the stored hot keys with the "Action" elements of aXMLNode; unreadable items are
// skipped. Returns the number of hot keys stored.
int LoadHotkeysFromXML(const TXMLNode &aXMLNode);

// The summary text of a document read.
QString ProductXMLSummaryText(int aNewTasks, int aNewContexts, int aNewFlags, int aNewViews, int aNewAutoFormats,
                              int aNewWorkspaces, int aNewHotkeys);
