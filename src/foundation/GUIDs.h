#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>

// A GUID as the data files store it: a 32-bit, two 16-bit parts (little-endian on disk)
// and 8 bytes. The null GUID of this library is one whose first 8 bytes are zero.
struct TGUID
{
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};

    friend bool operator==(const TGUID &a, const TGUID &b) = default;

    QUuid ToQUuid() const;
    static TGUID FromQUuid(const QUuid &aUuid);
    // The 16 bytes in storage order.
    std::array<uint8_t, 16> ToBytes() const;
    static TGUID FromBytes(const uint8_t *aBytes);
};

size_t qHash(const TGUID &aGUID, size_t aSeed = 0) noexcept;

// Orders by the four 32-bit words of the stored bytes, each compared as a signed integer.
int CompareGUIDs(const TGUID &a, const TGUID &b);
// Those words: keys in this order compare (lexicographically) as CompareGUIDs does.
std::array<int32_t, 4> GUIDOrderKey(const TGUID &g);
bool IsNullGUID(const TGUID &g);
void ClearGUID(TGUID &g);
void InitNullGUID(TGUID &g);
TGUID NullGUID();

// Braced upper-case text, '' for a null GUID.
QString GUIDToStr(const TGUID &g);
// Always the braced text, also for a null GUID.
QString GUIDToStrAlways(const TGUID &g);
// Null for '', else the parsed braced text; malformed text raises EConvertError.
TGUID StrToGUIDOrNull(const QString &aText);
// Adds the braces when aText does not start with "{", then parses (raising on malformed text).
TGUID StrToGUIDBraced(const QString &aText);
// Parses braced text; false for malformed text.
bool TryStrToGUID(const QString &aText, TGUID &aResult);

struct TGUIDLess
{
    bool operator()(const TGUID &a, const TGUID &b) const { return CompareGUIDs(a, b) < 0; }
};
