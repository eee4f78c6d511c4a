#pragma once

#include "foundation/XmlLayer.h"

#include <QString>

// Typed attribute access shared by the XML forms of the settings objects. Unlike the
// lenient readers of foundation/InvariantText.h, a present attribute whose text is not a
// number raises EConvertError, so a damaged file is reported rather than silently reset.

// True when the attribute is present; aValue is then its decimal Int32 value.
bool ReadXMLAttrInt(const TXMLNode &aNode, const QString &aName, int &aValue);
// True when present: "true"/"false" in any case, or any integer (non-zero is true).
bool ReadXMLAttrBool(const TXMLNode &aNode, const QString &aName, bool &aValue);
// The form in which Booleans are handed to the XML document.
QString BoolToXMLText(bool aValue);
void WriteXMLAttrInt(TXMLNode &aNode, const QString &aName, int aValue);
void WriteXMLAttrBool(TXMLNode &aNode, const QString &aName, bool aValue);

// The message that refuses a record written by a newer program; aDetail names the record.
QString NewerRecordVersionMessage(const QString &aDetail);
