/*
 * Converts attribute text to integers and Booleans and back for the settings objects; absence is
 * reported by the return value and malformed text by an exception, so callers can keep a default
 * in the first case.
 */
#include "model/SettingsXML.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"

namespace {
[[noreturn]] void RaiseNotInteger(const QString &aText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
}
} // namespace

// Assigns aValue only after a successful parse, so a missing or malformed attribute leaves the
// caller's value as it was. The error quotes the text untrimmed.
bool ReadXMLAttrInt(const TXMLNode &aNode, const QString &aName, int &aValue)
{
    const std::optional<QString> text = aNode.Attribute(aName);
    if (!text)
        return false;
    int v = 0;
    if (!TryDecimalTextToInt(Trim(*text), v))
        RaiseNotInteger(*text);
    aValue = v;
    return true;
}

bool ReadXMLAttrBool(const TXMLNode &aNode, const QString &aName, bool &aValue)
{
    const std::optional<QString> text = aNode.Attribute(aName);
    if (!text)
        return false;
    const QString s = Trim(*text);
    if (SameText(s, QStringLiteral("true")))
        aValue = true;
    else if (SameText(s, QStringLiteral("false")))
        aValue = false;
    else {
        // Numbers are tried after both words have failed: "0" gives false, "2" or "-1" gives true,
        // and "yes" raises the conversion error.
        int v = 0;
        if (!TryDecimalTextToInt(s, v))
            RaiseNotInteger(*text);
        aValue = v != 0;
    }
    return true;
}

QString BoolToXMLText(bool aValue)
{
    return aValue ? QStringLiteral("true") : QStringLiteral("false");
}

void WriteXMLAttrInt(TXMLNode &aNode, const QString &aName, int aValue)
{
    aNode.SetAttribute(aName, QString::number(aValue));
}

void WriteXMLAttrBool(TXMLNode &aNode, const QString &aName, bool aValue)
{
    aNode.SetAttribute(aName, BoolToXMLText(aValue));
}

QString NewerRecordVersionMessage(const QString &aDetail)
{
    return FormatNewerVersionMessage() + QStringLiteral(" (") + aDetail + QLatin1Char(')');
}
