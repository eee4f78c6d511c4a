/*
 * Packs a script's flags, user data and source into one checksummed byte string and takes such a
 * string apart again. Writing appends the fields in order and ends with the sum of all that came
 * before; reading checks magic, least size, version and checksum before it uses any section
 * length. Both directions rely on the same positions, version at 4, flags at 8 and sections from
 * 12, so they must change together.
 */
#include "foundation/script/ScriptByteCode.h"

#include <QtEndian>
#include <zlib.h>

namespace {
constexpr char Magic[4] = {'Z', 'S', 'B', 'C'};
// Magic, version and flags, 4 bytes each; the first section's length starts here.
constexpr qsizetype HeaderSize = 12;

void AppendUInt32(QByteArray &aTarget, quint32 aValue)
{
    uchar b[4];
    qToLittleEndian<quint32>(aValue, b);
    aTarget.append(reinterpret_cast<const char *>(b), 4);
}

quint32 UInt32At(const QByteArray &aBytes, qsizetype aPos)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(aBytes.constData() + aPos));
}

quint32 Crc32(const char *aData, qsizetype aLength)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: feed large inputs in pieces.
    while (aLength > 0) {
        // 1 << 30 fits uInt, and crc32 carries on from the sum it is given, so pieces give the
        // same result as one call.
        const uInt part = static_cast<uInt>(qMin<qsizetype>(aLength, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(aData), part);
        aData += part;
        aLength -= part;
    }
    return static_cast<quint32>(crc);
}

// Reads a length-prefixed section from [aPos, aEnd); false when it does not fit.
bool ReadSection(const QByteArray &aBytes, qsizetype &aPos, qsizetype aEnd, QByteArray &aTarget)
{
    if (aEnd - aPos < 4)
        return false;
    const quint32 len = UInt32At(aBytes, aPos);
    aPos += 4;
    // Comparing with what is left, rather than adding len to aPos, rules out overflow; a length of
    // 0 gives an empty section.
    if (len > static_cast<quint64>(aEnd - aPos))
        return false;
    aTarget = aBytes.mid(aPos, len);
    aPos += len;
    return true;
}
} // namespace

bool IsScriptByteCode(const QByteArray &aData)
{
    return aData.size() >= 4 && memcmp(aData.constData(), Magic, 4) == 0;
}

QByteArray WriteScriptByteCode(const TScriptByteCodeData &aData)
{
    QByteArray out(Magic, 4);
    AppendUInt32(out, ScriptByteCodeVersion);
    AppendUInt32(out, aData.Flags);
    AppendUInt32(out, static_cast<quint32>(aData.UserData.size()));
    out.append(aData.UserData);
    AppendUInt32(out, static_cast<quint32>(aData.Source.size()));
    out.append(aData.Source);
    AppendUInt32(out, Crc32(out.constData(), out.size()));
    return out;
}

bool ReadScriptByteCode(const QByteArray &aBytes, TScriptByteCodeData &aData, QString &aError)
{
    if (!IsScriptByteCode(aBytes)) {
        aError = QStringLiteral("Not a script byte code");
        return false;
    }
    // 16 bytes cover header and checksum, which makes the fixed reads below valid; the section
    // lengths are left to ReadSection.
    if (aBytes.size() < HeaderSize + 4) {
        aError = QStringLiteral("Script byte code is truncated");
        return false;
    }
    const quint32 version = UInt32At(aBytes, 4);
    if (version == 0 || version > ScriptByteCodeVersion) {
        aError = QStringLiteral("Script byte code version %1 is not supported").arg(version);
        return false;
    }
    const qsizetype end = aBytes.size() - 4;
    if (Crc32(aBytes.constData(), end) != UInt32At(aBytes, end)) {
        aError = QStringLiteral("Script byte code is damaged (checksum mismatch)");
        return false;
    }
    // Filled apart from aData, so the caller's data stays as it was when a section does not fit.
    TScriptByteCodeData data;
    data.Flags = UInt32At(aBytes, 8);
    qsizetype pos = HeaderSize;
    if (!ReadSection(aBytes, pos, end, data.UserData) || !ReadSection(aBytes, pos, end, data.Source)) {
        aError = QStringLiteral("Script byte code is truncated");
        return false;
    }
    aData = std::move(data);
    return true;
}
