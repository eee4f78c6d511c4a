/*
 * Converts the texts of the settings' XML and wraps element access. The readers raise on bad text,
 * so callers with optional elements test for the empty text of SyncChildText first.
 */
#include "syncsettings/SyncValueText.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"

qint32 SyncTextToInt(const QString &aText)
{
    int value = 0;
    if (!TryDecimalTextToInt(Trim(aText), value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return value;
}

bool SyncTextToBool(const QString &aText)
{
    const QString t = Trim(aText);
    int value = 0;
    // Numbers are tried before words: "-1" parses and is non-zero, hence true, while "TRUE" fails
    // here and matches below.
    if (TryDecimalTextToInt(t, value))
        return value != 0;
    if (SameText(t, QStringLiteral("true")))
        return true;
    if (SameText(t, QStringLiteral("false")))
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(aText));
}

TXMLNode AddSyncTextNode(TXMLNode aParent, const QString &aName, const QString &aText)
{
    TXMLNode node = aParent.AddChild(aName);
    node.SetText(aText);
    return node;
}

QString SyncChildText(const TXMLNode &aParent, const QString &aName)
{
    return aParent.Child(aName).Text();
}
