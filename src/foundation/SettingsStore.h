#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// A typed key/value store that stands in for the per-user registry. Keys are paths such as
// "Software\OstrivanplannerNet\Tavoro\Settings"; key and value names compare without case.
// A value keeps the type it was written with: reading a string as an integer gives nothing.
// Every change is written through to one JSON file (temporary file, then rename). The store is
// the process's, shared by the databases of every thread: each call is one step under its lock.
class TSettingsStore
{
public:
    enum class TValueType { String, Integer, Binary };

    explicit TSettingsStore(const QString &aFilePath);

    QString FilePath() const { return FFilePath; }

    bool KeyExists(const QString &aKey) const;
    bool ValueExists(const QString &aKey, const QString &aName) const;
    std::optional<TValueType> ValueType(const QString &aKey, const QString &aName) const;

    std::optional<QString> ReadString(const QString &aKey, const QString &aName) const;
    std::optional<qint32> ReadInteger(const QString &aKey, const QString &aName) const;
    std::optional<QByteArray> ReadBinary(const QString &aKey, const QString &aName) const;

    void WriteString(const QString &aKey, const QString &aName, const QString &aValue);
    void WriteInteger(const QString &aKey, const QString &aName, qint32 aValue);
    void WriteBinary(const QString &aKey, const QString &aName, const QByteArray &aValue);

    bool DeleteValue(const QString &aKey, const QString &aName);
    // Deletes the key with its sub-keys.
    bool DeleteKey(const QString &aKey);

    QStringList ValueNames(const QString &aKey) const;
    QStringList SubKeyNames(const QString &aKey) const;

private:
    struct TValue
    {
        QString Name; // as first written
        TValueType Type = TValueType::String;
        QString Text;
        qint32 Int = 0;
        QByteArray Bytes;
    };
    struct TKey
    {
        QString Name; // as first written
        QMap<QString, TValue> Values; // by lower-case name
    };

    static QString Norm(const QString &aName);
    const TValue *Find(const QString &aKey, const QString &aName) const;
    TValue &Put(const QString &aKey, const QString &aName);
    void Load();
    void Save() const;

    QString FFilePath;
    mutable std::mutex FLock;
    QMap<QString, TKey> FKeys; // by normalised path
};
