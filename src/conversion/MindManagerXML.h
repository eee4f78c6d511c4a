#pragma once

#include "foundation/XmlLayer.h"

#include <QString>
#include <QStringList>

class TContextsList;
class TTaskPlacesList;
class TTaskNode;
class TTavoroDataBase;

// MindManager maps (older and current versions): topics ("ap:Topic" under "ap:OneTopic",
// "ap:SubTopics" and "ap:FloatingTopics") are tasks.

// Reads a map whose root element is aXMLNodeParent ("ap:Map" in any case, else
// ExImportXMLFormat) into aTaskNode, or into the task tree root for nullptr. A map without
// "ap:OneTopic" reads nothing. The label topics of the map's relationships become tasks under
// the topic each relationship starts from; a label without text or subtopics makes none.
// Returns "New tasks: n. New contexts: m.".
// bLoadCompletion is accepted for the callers' sake and not used.
QString LoadFromMindManagerXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                               bool bLoadCompletion, QStringList *aErrors = nullptr);

// The same into a given target with a given contexts list.
QString LoadFromMindManagerXML(TTaskNode &aTarget, TContextsList &aPlaces, const TXMLNode &aXMLNodeParent,
                               bool bLoadCompletion, QStringList *aErrors = nullptr);

// Reads the "ap:Topic" children of aXMLNodeParent (nothing for a null node) as new last
// children of aTaskNode, recursively: the topics of each "ap:SubTopics" and "ap:FloatingTopics"
// container of a topic, in document order, and the summary topic of its boundary, become its
// children. The note comes from the XHTML note (with any namespace prefix; a link keeps its
// address), or from its plain-text preview when the XHTML gives no text; hyperlinks follow as
// note lines of their own. Contexts named in "Categories" and in text labels are found or
// created in aPlaces. Returns the number of tasks created, descendants included. A task value
// that cannot be read is skipped; with aErrors, it is named there, and so is every kind of
// thing the user wrote or set that the task list has no place for (once per kind, with a count
// and examples, in the words of the map's users), never the map's program state.
int ImportFromMindManagerXML(TTaskNode &aTaskNode, const TXMLNode &aXMLNodeParent, TContextsList &aPlaces,
                             bool bLoadCompletion, QStringList *aErrors = nullptr);

// Writes aTaskNode as a new "ap:Topic" of aXMLNodeParent and returns it (a null node for a
// null parent); with aAddAllChildren its subtree goes into the topic's "ap:SubTopics".
// Levels are counted from aRootTaskLevel. A failure while writing the task's own elements
// raises TZUVExceptionMinorReport naming the task.
TXMLNode ExportToMindManagerXML(TTaskNode &aTaskNode, TXMLNode aXMLNodeParent, int aRootTaskLevel,
                                bool aAddAllChildren, TTaskPlacesList &aPlaces);

// Writes the listed tasks (with their subtrees) below aXMLNodeParent: one task as the single
// topic; several as subtopics of a topic standing for the task tree root. An empty list
// writes nothing.
void SaveToMindManagerXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent, const QList<TTaskNode *> &aTaskList);
