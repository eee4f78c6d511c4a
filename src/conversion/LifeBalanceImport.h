#pragma once

#include "foundation/XmlLayer.h"

#include <QString>
#include <QStringList>

class TTaskNode;
class TTaskPlacesList;
class TTavoroDataBase;

// LifeBalance exchange files (version 3, .lbe): nested "task" elements under "outline" become
// tasks, the "place" elements under "places" contexts.

// Reads the document whose root is aXMLNodeParent ("life-balance-exchange" in any case, else
// ExImportXMLFormat) into aTaskNode, or into the task tree root for nullptr. Returns
// "New tasks: n. New contexts: m.", followed by a notice when "By Calendar" tasks were read.
// With aErrors, a date that cannot be read or a place without name costs that value, with a
// line in aErrors; without it the import fails there. With aErrors, the elements and attributes
// that are not read are named there too, one line per kind for the file.
QString LoadFromLBXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                      QStringList *aErrors = nullptr);

// Reads the "task" children of aXMLNodeParent as new last children of aTaskNode, recursively.
// A task without its own place takes aInheritedPlace. bCalendarAppFound is set when a
// "byCalendar" task was read. Returns the number of tasks created, descendants included.
int LoadFromLBXML(TTaskNode &aTaskNode, const TXMLNode &aXMLNodeParent, TTaskPlacesList &aPlaces,
                  const QString &aInheritedPlace, bool &bCalendarAppFound, QStringList *aErrors = nullptr);

// Reads the "place" children of the "places" element (nothing for a null node) into aPlaces:
// open hours, notes and included places; contexts named there are created when missing.
void LoadFromLBXML(TTaskPlacesList &aPlaces, const TXMLNode &aXMLNodeParent, QStringList *aErrors = nullptr);

// "P2D", "PT30M", "P1DT4H30M" in days; 0 for a text that is not such a duration.
double LBDurationToDays(const QString &aText);
// "20240315T103000" as "2024-03-15T10:30:00"; shorter texts get the separators that fit.
QString LBCompactDateToISO(const QString &aText);
// aText with aInsert put before its aIndex-th character (1-based); unchanged when aText is
// shorter than aIndex.
QString InsertAtIndex(const QString &aText, const QString &aInsert, int aIndex);
// The text of the first child element named aName; empty when there is none.
QString ReadLBChildText(const TXMLNode &aXMLNode, const QString &aName);
