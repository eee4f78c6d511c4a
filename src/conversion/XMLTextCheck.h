#pragma once

#include "foundation/XmlText.h"

#include <QStringList>

class TTavoroDataBase;

// The XML writers leave out the characters XML cannot hold (XmlLayer.h). A conversion that
// keeps an errors log names there what its document lost.

// Takes those characters out of the database's own texts of its tasks (caption, note, text
// tag), contexts and flags (caption), and names each text with its item in aErrors.
void LeaveOutNonXMLCharacters(TTavoroDataBase &aDataBase, QStringList &aErrors);

// Trim (every character up to U+0020 off both ends), except that the characters XML cannot hold
// among those stay where they were: a reader whose values are trimmed keeps them so for the check
// above, which names them and leaves them out, and the saved text is the trimmed one.
QString TrimKeepingNonXMLCharacters(const QString &aText);

// A line in aErrors for each text the writers left characters out of while aScope lived (the
// texts beyond those above, such as a reminder's or a custom format's), with the task it
// belongs to where it belongs to one; a text written several times is named once.
void ReportLeftOutCharacters(const TXMLLeftOutCharacters &aScope, QStringList &aErrors);
