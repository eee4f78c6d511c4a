#pragma once

#include "foundation/Exceptions.h"
#include "foundation/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Raised by writes to a key that is not open for writing, or when the store cannot be saved.
ZUV_DECLARE_EXCEPTION(ERegistryException, Exception)

// Root keys, with the values their callers know them by. Keys under the current user are
// stored as they are named; keys under another root are kept below that root's name.
constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;
constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr quint32 HKEY_USERS = 0x80000003u;

// The library's settings keys (under the current user).
inline const QString RegKeySettings = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\Settings");
inline const QString RegKeyDebug = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\Debug");

// Settings access under one key of the environment's settings store, with reads that fall
// back to a default for a missing value or one of another kind (a string never reads as a
// number), and an optional prefix put before the value names of the typed reads and writes
// (so several groups of settings can share one key). Names compare without case.
//
// Stored kinds: Integer and Boolean as integers (1/0; any non-zero integer reads as True),
// Double as 8 little-endian bytes of binary, strings as strings, string lists as one string
// with CR LF after every line, byte strings as binary.
class TRegistryManager
{
public:
    // Opens aKey (when not empty) read-only or for writing, creating it; see OpenKeyResult.
    explicit TRegistryManager(const QString &aKey = QString(), const QString &aPrefix = QString(),
                              bool bReadOnly = false, quint32 aRootKey = HKEY_CURRENT_USER);

    const QString &Prefix() const { return FPrefix; }
    void SetPrefix(const QString &aValue) { FPrefix = aValue; }
    bool OpenKeyResult() const { return FOpenKeyResult; }
    quint32 RootKey() const { return FRootKey; }
    void SetRootKey(quint32 aValue);
    // The open key, empty when none is open.
    const QString &CurrentPath() const { return FCurrentPath; }

    // Closes the current key and opens aKey: read-only (it must exist), or for writing,
    // creating it only with aCanCreate. An empty aKey gives False.
    bool OpenKeyAbsolute(const QString &aKey, bool aReadOnly, bool aCanCreate);
    void CloseKey();

    bool KeyExists(const QString &aKey) const;
    // Deletes aKey (below the root) with its sub-keys.
    bool DeleteKey(const QString &aKey);
    // Plain value names of the open key (no prefix applied).
    QStringList GetValueNames() const;
    bool ValueExists(const QString &aName) const;
    std::optional<TSettingsStore::TValueType> GetDataType(const QString &aName) const;
    bool DeleteValue(const QString &aName);

    // Prefix + aName; aValue when it is missing or of another kind. Never raise.
    qint32 ReadIntDef(const QString &aName, qint32 aValue) const;
    bool ReadBoolDef(const QString &aName, bool aValue) const;
    double ReadDoubleDef(const QString &aName, double aValue) const;
    QString ReadStrDef(const QString &aName, const QString &aValue) const;

    // aValue := the read-with-default of (aName, aValue): a missing value leaves it alone.
    void Read(const QString &aName, qint32 &aValue) const { aValue = ReadIntDef(aName, aValue); }
    void Read(const QString &aName, bool &aValue) const { aValue = ReadBoolDef(aName, aValue); }
    void Read(const QString &aName, double &aValue) const { aValue = ReadDoubleDef(aName, aValue); }
    void Read(const QString &aName, QString &aValue) const { aValue = ReadStrDef(aName, aValue); }
    // The list's current lines are the default; a stored string replaces them.
    void Read(const QString &aName, QStringList &aStrings) const;

    // Write Prefix + aName; raise ERegistryException unless the key is open for writing.
    void Write(const QString &aName, qint32 aValue);
    void Write(const QString &aName, bool aValue);
    void Write(const QString &aName, double aValue);
    void Write(const QString &aName, const QString &aValue);
    void Write(const QString &aName, const char *aValue) { Write(aName, QString::fromUtf8(aValue)); }
    // With 0 < aMaxCount < the number of lines, the caller's list is first cut to its first
    // aMaxCount lines.
    void Write(const QString &aName, QStringList &aStrings, int aMaxCount = 0);

    // The binary value aName (no prefix) of at most 1024 bytes; empty on any failure.
    QByteArray ReadBinaryToStrAnsi(const QString &aName) const;
    void WriteStrAsBinaryAnsi(const QString &aName, const QByteArray &aValue);

private:
    QString StorePath(const QString &aKey) const;
    void CheckWritable(const QString &aName) const;

    QString FPrefix;
    bool FOpenKeyResult = false;
    quint32 FRootKey = HKEY_CURRENT_USER;
    QString FCurrentPath;
    bool FReadOnly = true;
};

// One value under the current user (RegReadInt: under aRootKey), without a prefix; reads
// give aDefault when the key or value is missing or unreadable.
bool RegReadBool(const QString &aKey, const QString &aName, bool aDefault);
qint32 RegReadInt(const QString &aKey, const QString &aName, qint32 aDefault, quint32 aRootKey = HKEY_CURRENT_USER);
void RegWriteInt(const QString &aKey, const QString &aName, qint32 aValue);
