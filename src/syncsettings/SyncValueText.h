#pragma once

#include "foundation/XmlLayer.h"

#include <QString>

// Value texts of the sync settings' XML: Booleans as "-1" / "0", integers in decimal, and
// readers that raise EConvertError for a text that is not what they expect.

inline QString SyncBoolText(bool aValue) { return aValue ? QStringLiteral("-1") : QStringLiteral("0"); }
// Trimmed decimal Int32; otherwise EConvertError "'text' is not a valid integer value".
qint32 SyncTextToInt(const QString &aText);
// Any integer (non-zero is true) or the words True / False in any case; otherwise
// EConvertError "'text' is not a valid boolean value".
bool SyncTextToBool(const QString &aText);

// A new child element aName of aParent holding aText.
TXMLNode AddSyncTextNode(TXMLNode aParent, const QString &aName, const QString &aText);
// The text of the child aName ('' when it is missing).
QString SyncChildText(const TXMLNode &aParent, const QString &aName);
