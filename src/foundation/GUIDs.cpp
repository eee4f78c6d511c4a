/*
 * Converts a GUID between its fields, its stored bytes, a QUuid and braced text, and gives it a
 * hash and an order. Hash and order both follow the stored bytes, so they do not depend on the
 * machine's byte order. The raising parsers end in ParseOrRaise, which relies on TryStrToGUID for
 * the whole syntax check; they differ in how they treat empty text and missing braces.
 */
#include "foundation/GUIDs.h"

#include "foundation/Exceptions.h"

#include <QtEndian>
#include <cstring>

QUuid TGUID::ToQUuid() const
{
    return QUuid(D1, D2, D3, D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
}

TGUID TGUID::FromQUuid(const QUuid &aUuid)
{
    TGUID g;
    g.D1 = aUuid.data1;
    g.D2 = aUuid.data2;
    g.D3 = aUuid.data3;
    std::memcpy(g.D4.data(), aUuid.data4, 8);
    return g;
}

std::array<uint8_t, 16> TGUID::ToBytes() const
{
    std::array<uint8_t, 16> b{};
    // The integer parts go lowest byte first whatever the machine: D1 of 0x01020304 becomes 04 03
    // 02 01. FromBytes must mirror this.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(D1 >> (8 * i));
    b[4] = static_cast<uint8_t>(D2);
    b[5] = static_cast<uint8_t>(D2 >> 8);
    b[6] = static_cast<uint8_t>(D3);
    b[7] = static_cast<uint8_t>(D3 >> 8);
    std::memcpy(b.data() + 8, D4.data(), 8);
    return b;
}

TGUID TGUID::FromBytes(const uint8_t *aBytes)
{
    TGUID g;
    g.D1 = static_cast<uint32_t>(aBytes[0]) | static_cast<uint32_t>(aBytes[1]) << 8
           | static_cast<uint32_t>(aBytes[2]) << 16 | static_cast<uint32_t>(aBytes[3]) << 24;
    g.D2 = static_cast<uint16_t>(aBytes[4] | aBytes[5] << 8);
    g.D3 = static_cast<uint16_t>(aBytes[6] | aBytes[7] << 8);
    std::memcpy(g.D4.data(), aBytes + 8, 8);
    return g;
}

size_t qHash(const TGUID &aGUID, size_t aSeed) noexcept
{
    auto b = aGUID.ToBytes();
    return qHashBits(b.data(), b.size(), aSeed);
}

// D2 fills the low half of the second word and D3 the high half: 0x1234 and 0x5678 give
// 0x56781234. The words are signed, so a D1 of 0x80000000 sorts before zero.
std::array<int32_t, 4> GUIDOrderKey(const TGUID &g)
{
    // The stored bytes' little-endian words, taken from the fields.
    return {static_cast<int32_t>(g.D1), static_cast<int32_t>(uint32_t(g.D2) | uint32_t(g.D3) << 16),
            qFromLittleEndian<int32_t>(g.D4.data()), qFromLittleEndian<int32_t>(g.D4.data() + 4)};
}

int CompareGUIDs(const TGUID &a, const TGUID &b)
{
    const std::array<int32_t, 4> wa = GUIDOrderKey(a);
    const std::array<int32_t, 4> wb = GUIDOrderKey(b);
    for (int w = 0; w < 4; ++w) {
        if (wa[w] < wb[w])
            return -1;
        if (wa[w] > wb[w])
            return 1;
    }
    return 0;
}

bool IsNullGUID(const TGUID &g)
{
    // D4 takes no part, and ClearGUID leaves it as it was. A cleared GUID is therefore null here
    // but may still differ from NullGUID() under ==.
    return g.D1 == 0 && g.D2 == 0 && g.D3 == 0;
}

void ClearGUID(TGUID &g)
{
    g.D1 = 0;
    g.D2 = 0;
    g.D3 = 0;
}

void InitNullGUID(TGUID &g)
{
    ClearGUID(g);
}

TGUID NullGUID()
{
    return TGUID{};
}

QString GUIDToStrAlways(const TGUID &g)
{
    QString s = QStringLiteral("{%1-%2-%3-%4%5-")
                    .arg(g.D1, 8, 16, QLatin1Char('0'))
                    .arg(g.D2, 4, 16, QLatin1Char('0'))
                    .arg(g.D3, 4, 16, QLatin1Char('0'))
                    .arg(g.D4[0], 2, 16, QLatin1Char('0'))
                    .arg(g.D4[1], 2, 16, QLatin1Char('0'));
    for (int i = 2; i < 8; ++i)
        s += QStringLiteral("%1").arg(g.D4[i], 2, 16, QLatin1Char('0'));
    s += QLatin1Char('}');
    return s.toUpper();
}

QString GUIDToStr(const TGUID &g)
{
    return IsNullGUID(g) ? QString() : GUIDToStrAlways(g);
}

bool TryStrToGUID(const QString &aText, TGUID &aResult)
{
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    if (aText.size() != 38 || aText[0] != QLatin1Char('{') || aText[37] != QLatin1Char('}'))
        return false;
    for (int i = 1; i < 37; ++i) {
        const QChar c = aText[i];
        const bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
        if (dash ? c != QLatin1Char('-') : !isxdigit(c.toLatin1()) || c.unicode() > 127)
            return false;
    }
    // The characters have been checked above, so the conversions cannot fail and ok is not read.
    // aResult is assigned last: refused text leaves the caller's value untouched.
    bool ok = true;
    TGUID g;
    g.D1 = aText.mid(1, 8).toUInt(&ok, 16);
    g.D2 = static_cast<uint16_t>(aText.mid(10, 4).toUInt(&ok, 16));
    g.D3 = static_cast<uint16_t>(aText.mid(15, 4).toUInt(&ok, 16));
    g.D4[0] = static_cast<uint8_t>(aText.mid(20, 2).toUInt(&ok, 16));
    g.D4[1] = static_cast<uint8_t>(aText.mid(22, 2).toUInt(&ok, 16));
    for (int i = 0; i < 6; ++i)
        g.D4[2 + i] = static_cast<uint8_t>(aText.mid(25 + 2 * i, 2).toUInt(&ok, 16));
    aResult = g;
    return true;
}

static TGUID ParseOrRaise(const QString &aText)
{
    TGUID g;
    if (!TryStrToGUID(aText, g))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(aText));
    return g;
}

TGUID StrToGUIDOrNull(const QString &aText)
{
    if (aText.isEmpty())
        return TGUID{};
    return ParseOrRaise(aText);
}

TGUID StrToGUIDBraced(const QString &aText)
{
    // Text that opens with a brace must be complete, since a missing closing brace is not added.
    // Empty text becomes {} and raises.
    if (aText.startsWith(QLatin1Char('{')))
        return ParseOrRaise(aText);
    return ParseOrRaise(QLatin1Char('{') + aText + QLatin1Char('}'));
}
