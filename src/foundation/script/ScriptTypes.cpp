/*
 * Supplies the script engine's kind names and its two text conversions, which work on single
 * UTF-16 units.
 */
#include "foundation/script/ScriptTypes.h"

QString ScriptKindName(TScriptKind aKind)
{
    switch (aKind) {
    case TScriptKind::Integer: return QStringLiteral("Integer");
    case TScriptKind::Double: return QStringLiteral("Double");
    case TScriptKind::Boolean: return QStringLiteral("Boolean");
    case TScriptKind::String: return QStringLiteral("String");
    case TScriptKind::AnsiString: return QStringLiteral("AnsiString");
    case TScriptKind::Object: return QStringLiteral("Object");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QByteArray ScriptStringToAnsi(const QString &aText)
{
    QByteArray out(aText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = aText.at(i).unicode();
        out[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

QString ScriptAnsiToString(const QByteArray &aText)
{
    return QString::fromLatin1(aText);
}
