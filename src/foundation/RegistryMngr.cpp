/*
 * Every access builds a full store path from the root key and the open key, then asks the
 * environment's settings store. Opening a key sets the two fields the rest depends on,
 * FCurrentPath (cleaned, without the root's name) and FReadOnly. Reads take an empty FCurrentPath
 * as no open key and give their default, while writes go through CheckWritable and then
 * StoreWrite. The functions at the end make a short-lived manager for one value.
 */
#include "foundation/RegistryMngr.h"

#include "foundation/Environment.h"
#include "foundation/StrUtils.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr int MaxAnsiBinarySize = 1024;

TSettingsStore &Store()
{
    return TEnvironment::Get().Settings();
}

// The current user has an empty name, which StorePath takes as a sign to add nothing. A root
// without a case keeps its own branch by number: 0x1F gives "HKEY_0000001f".
QString RootName(quint32 aRootKey)
{
    switch (aRootKey)
    {
    case HKEY_CURRENT_USER:
        return QString();
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    default:
        return QStringLiteral("HKEY_%1").arg(aRootKey, 8, 16, QLatin1Char('0'));
    }
}

// Makes different spellings of a key equal: "/Software/App/" becomes "Software\App". Separators
// doubled inside the key stay, and a key of separators alone becomes empty.
QString CleanKey(const QString &aKey)
{
    QString key = aKey;
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key;
}

} // namespace

TRegistryManager::TRegistryManager(const QString &aKey, const QString &aPrefix, bool bReadOnly, quint32 aRootKey)
    : FPrefix(aPrefix), FRootKey(aRootKey)
{
    // A failed open does not throw here; the manager is then left without an open key. Passing
    // true for aCanCreate does no harm when read-only, since OpenKeyAbsolute ignores it then.
    if (!aKey.isEmpty())
        OpenKeyAbsolute(aKey, bReadOnly, true);
}

void TRegistryManager::SetRootKey(quint32 aValue)
{
    // FCurrentPath is relative to the root, so keeping it would silently point the open key at the
    // same path under the new root.
    CloseKey();
    FRootKey = aValue;
}

QString TRegistryManager::StorePath(const QString &aKey) const
{
    const QString root = RootName(FRootKey);
    const QString key = CleanKey(aKey);
    if (root.isEmpty())
        return key;
    // Under HKEY_LOCAL_MACHINE, "/Software/App" gives "HKEY_LOCAL_MACHINE\Software\App", and an
    // empty key gives the root's name alone.
    return key.isEmpty() ? root : root + QLatin1Char('\\') + key;
}

bool TRegistryManager::OpenKeyAbsolute(const QString &aKey, bool aReadOnly, bool aCanCreate)
{
    // The old key is closed before the new one is tried, so after a failed open later writes raise
    // instead of landing in the old key.
    CloseKey();
    const QString key = CleanKey(aKey);
    bool ok = false;
    if (!key.isEmpty())
    {
        try
        {
            // Keys come into being with their first value, so creating one needs no write.
            ok = (!aReadOnly && aCanCreate) || Store().KeyExists(StorePath(key));
        }
        catch (const Exception &)
        {
            ok = false;
        }
    }
    if (ok)
    {
        FCurrentPath = key;
        FReadOnly = aReadOnly;
    }
    FOpenKeyResult = ok;
    return ok;
}

void TRegistryManager::CloseKey()
{
    // FOpenKeyResult is not touched: it tells how the last open went, not whether a key is open
    // now.
    FCurrentPath.clear();
    FReadOnly = true;
}

bool TRegistryManager::KeyExists(const QString &aKey) const
{
    return Store().KeyExists(StorePath(aKey));
}

bool TRegistryManager::DeleteKey(const QString &aKey)
{
    // An empty key, or one such as "/", would stand for the root itself, so it is refused before
    // the store is asked.
    if (CleanKey(aKey).isEmpty())
        return false;
    try
    {
        return Store().DeleteKey(StorePath(aKey));
    }
    catch (const Exception &e)
    {
        throw ERegistryException(QStringLiteral("Failed to delete key '%1': %2").arg(aKey, e.Message()));
    }
}

QStringList TRegistryManager::GetValueNames() const
{
    if (FCurrentPath.isEmpty())
        return QStringList();
    return Store().ValueNames(StorePath(FCurrentPath));
}

bool TRegistryManager::ValueExists(const QString &aName) const
{
    // The name is used as given, here and in GetDataType and DeleteValue; for a value written with
    // a prefix the caller must include it.
    return !FCurrentPath.isEmpty() && Store().ValueExists(StorePath(FCurrentPath), aName);
}

std::optional<TSettingsStore::TValueType> TRegistryManager::GetDataType(const QString &aName) const
{
    if (FCurrentPath.isEmpty())
        return std::nullopt;
    return Store().ValueType(StorePath(FCurrentPath), aName);
}

bool TRegistryManager::DeleteValue(const QString &aName)
{
    CheckWritable(aName);
    try
    {
        return Store().DeleteValue(StorePath(FCurrentPath), aName);
    }
    catch (const Exception &e)
    {
        throw ERegistryException(QStringLiteral("Failed to delete value '%1': %2").arg(aName, e.Message()));
    }
}

// ---- Reads ---------------------------------------------------------------------------

qint32 TRegistryManager::ReadIntDef(const QString &aName, qint32 aValue) const
{
    if (FCurrentPath.isEmpty())
        return aValue;
    return Store().ReadInteger(StorePath(FCurrentPath), FPrefix + aName).value_or(aValue);
}

bool TRegistryManager::ReadBoolDef(const QString &aName, bool aValue) const
{
    if (FCurrentPath.isEmpty())
        return aValue;
    const std::optional<qint32> v = Store().ReadInteger(StorePath(FCurrentPath), FPrefix + aName);
    // A stored 0 gives false even when the default is true; the default counts only when no
    // integer was read.
    return v ? *v != 0 : aValue;
}

double TRegistryManager::ReadDoubleDef(const QString &aName, double aValue) const
{
    if (FCurrentPath.isEmpty())
        return aValue;
    const std::optional<QByteArray> v = Store().ReadBinary(StorePath(FCurrentPath), FPrefix + aName);
    // Only a value of exactly 8 bytes can be a double; any other length gives the default.
    if (!v || v->size() != int(sizeof(double)))
        return aValue;
    const quint64 bits = qFromLittleEndian<quint64>(v->constData());
    double result = 0;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

QString TRegistryManager::ReadStrDef(const QString &aName, const QString &aValue) const
{
    if (FCurrentPath.isEmpty())
        return aValue;
    return Store().ReadString(StorePath(FCurrentPath), FPrefix + aName).value_or(aValue);
}

void TRegistryManager::Read(const QString &aName, QStringList &aStrings) const
{
    // The default is built from the list before the assignment replaces it.
    aStrings = SplitLines(ReadStrDef(aName, JoinLines(aStrings)));
}

QByteArray TRegistryManager::ReadBinaryToStrAnsi(const QString &aName) const
{
    if (FCurrentPath.isEmpty())
        return QByteArray();
    const std::optional<QByteArray> v = Store().ReadBinary(StorePath(FCurrentPath), aName);
    // 1024 bytes are still returned, 1025 give an empty result, which the caller cannot tell from
    // a missing value.
    if (!v || v->size() > MaxAnsiBinarySize)
        return QByteArray();
    return *v;
}

// ---- Writes --------------------------------------------------------------------------

void TRegistryManager::CheckWritable(const QString &aName) const
{
    if (FCurrentPath.isEmpty() || FReadOnly)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(aName));
}

namespace {

// Store failures surface as registry errors, as every other write failure does.
template <typename F>
void StoreWrite(const QString &aName, F aWrite)
{
    try
    {
        // Store() is called inside the try, so a failure to reach the store is converted as well.
        aWrite(Store());
    }
    catch (const Exception &e)
    {
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(aName, e.Message()));
    }
}

} // namespace

void TRegistryManager::Write(const QString &aName, qint32 aValue)
{
    CheckWritable(FPrefix + aName);
    StoreWrite(FPrefix + aName,
               [&](TSettingsStore &s) { s.WriteInteger(StorePath(FCurrentPath), FPrefix + aName, aValue); });
}

void TRegistryManager::Write(const QString &aName, bool aValue)
{
    // The qint32 argument selects the integer overload; a bool would call this method again
    // without end.
    Write(aName, qint32(aValue ? 1 : 0));
}

void TRegistryManager::Write(const QString &aName, double aValue)
{
    CheckWritable(FPrefix + aName);
    quint64 bits = 0;
    std::memcpy(&bits, &aValue, sizeof bits);
    QByteArray bytes(sizeof bits, '\0');
    // The fixed byte order makes the stored value independent of the machine: 1.0 is kept as 00 00
    // 00 00 00 00 F0 3F.
    qToLittleEndian<quint64>(bits, bytes.data());
    StoreWrite(FPrefix + aName,
               [&](TSettingsStore &s) { s.WriteBinary(StorePath(FCurrentPath), FPrefix + aName, bytes); });
}

void TRegistryManager::Write(const QString &aName, const QString &aValue)
{
    CheckWritable(FPrefix + aName);
    StoreWrite(FPrefix + aName,
               [&](TSettingsStore &s) { s.WriteString(StorePath(FCurrentPath), FPrefix + aName, aValue); });
}

void TRegistryManager::Write(const QString &aName, QStringList &aStrings, int aMaxCount)
{
    // Checked before the cut, so a key that is not writable leaves the caller's list whole.
    CheckWritable(FPrefix + aName);
    if (aMaxCount > 0 && aMaxCount < aStrings.size())
        aStrings.resize(aMaxCount);
    // aName goes on without the prefix because the string overload adds it; adding it here would
    // double it.
    Write(aName, JoinLines(aStrings));
}

void TRegistryManager::WriteStrAsBinaryAnsi(const QString &aName, const QByteArray &aValue)
{
    CheckWritable(aName);
    StoreWrite(aName, [&](TSettingsStore &s) { s.WriteBinary(StorePath(FCurrentPath), aName, aValue); });
}

// ---- Single values -------------------------------------------------------------------

bool RegReadBool(const QString &aKey, const QString &aName, bool aDefault)
{
    try
    {
        // A missing key raises nothing: the manager stays closed and ReadBoolDef returns the
        // default. The catch is for failures of the store during the read.
        const TRegistryManager reg(aKey, QString(), true);
        return reg.ReadBoolDef(aName, aDefault);
    }
    catch (const Exception &)
    {
        return aDefault;
    }
}

qint32 RegReadInt(const QString &aKey, const QString &aName, qint32 aDefault, quint32 aRootKey)
{
    try
    {
        const TRegistryManager reg(aKey, QString(), true, aRootKey);
        return reg.ReadIntDef(aName, aDefault);
    }
    catch (const Exception &)
    {
        return aDefault;
    }
}

void RegWriteInt(const QString &aKey, const QString &aName, qint32 aValue)
{
    // Unlike the two reads above, failures reach the caller; an empty aKey opens nothing, so Write
    // raises ERegistryException.
    TRegistryManager reg(aKey, QString(), false);
    reg.Write(aName, aValue);
}
