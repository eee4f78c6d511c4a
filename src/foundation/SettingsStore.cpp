/*
 * Keeps typed values under backslash-separated key paths in a nested map and mirrors that map to
 * one JSON file. The constructor fills the map from the file; after that reads look only at
 * memory, while a write or a successful delete changes the map and then rewrites the whole file
 * through Save. Apart from the constructor, the public methods below take FLock once and call
 * private helpers that expect it to be held. The mutex is not recursive, so none of them may call
 * another locking method.
 */
#include "foundation/SettingsStore.h"
#include "foundation/SafeSave.h"

#include "foundation/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

TSettingsStore::TSettingsStore(const QString &aFilePath)
    : FFilePath(aFilePath)
{
    // Runs without the lock, since no other thread can reach the object before its constructor
    // ends.
    Load();
}

// Turns a path into its map key: separators become backslashes, outer ones are dropped and case is
// folded, so "/Software/App/" gives "software\app". Doubled separators inside a path stay as they
// are.
QString TSettingsStore::Norm(const QString &aName)
{
    QString s = aName;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    while (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    return s.toCaseFolded();
}

// A key exists when it was stored itself or when a deeper path was: after one write to "A\B\C",
// "A\B" exists though the map has no entry for it.
bool TSettingsStore::KeyExists(const QString &aKey) const
{
    const std::lock_guard lock(FLock);
    const QString k = Norm(aKey);
    if (FKeys.contains(k))
        return true;
    // The closing separator keeps "app" from matching "app2".
    const QString prefix = k + QLatin1Char('\\');
    for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it)
        if (it.key().startsWith(prefix))
            return true;
    return false;
}

// Call with FLock held and finish with the result before releasing it: the pointer leads into
// FKeys, which the next write may change. Null stands for a missing key as well as a missing
// value.
const TSettingsStore::TValue *TSettingsStore::Find(const QString &aKey, const QString &aName) const
{
    auto k = FKeys.constFind(Norm(aKey));
    if (k == FKeys.cend())
        return nullptr;
    auto v = k->Values.constFind(aName.toCaseFolded());
    return v == k->Values.cend() ? nullptr : &*v;
}

bool TSettingsStore::ValueExists(const QString &aKey, const QString &aName) const
{
    const std::lock_guard lock(FLock);
    return Find(aKey, aName) != nullptr;
}

std::optional<TSettingsStore::TValueType> TSettingsStore::ValueType(const QString &aKey,
                                                                    const QString &aName) const
{
    const std::lock_guard lock(FLock);
    const TValue *v = Find(aKey, aName);
    if (!v)
        return std::nullopt;
    return v->Type;
}

// A missing value and one of another type both give nothing; ValueType tells them apart. A stored
// empty string comes back as a present, empty value.
std::optional<QString> TSettingsStore::ReadString(const QString &aKey, const QString &aName) const
{
    const std::lock_guard lock(FLock);
    const TValue *v = Find(aKey, aName);
    if (!v || v->Type != TValueType::String)
        return std::nullopt;
    return v->Text;
}

std::optional<qint32> TSettingsStore::ReadInteger(const QString &aKey, const QString &aName) const
{
    const std::lock_guard lock(FLock);
    const TValue *v = Find(aKey, aName);
    if (!v || v->Type != TValueType::Integer)
        return std::nullopt;
    return v->Int;
}

std::optional<QByteArray> TSettingsStore::ReadBinary(const QString &aKey, const QString &aName) const
{
    const std::lock_guard lock(FLock);
    const TValue *v = Find(aKey, aName);
    if (!v || v->Type != TValueType::Binary)
        return std::nullopt;
    return v->Bytes;
}

// Finds or creates the entry and hands it back emptied; the caller sets Type and the one matching
// field, then saves, all under the same lock. A name already recorded is kept, so writing "COLOR"
// over "Color" changes the value but not the spelling.
TSettingsStore::TValue &TSettingsStore::Put(const QString &aKey, const QString &aName)
{
    const QString nk = Norm(aKey);
    TKey &key = FKeys[nk];
    if (key.Name.isEmpty()) {
        key.Name = aKey;
        key.Name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    TValue &v = key.Values[aName.toCaseFolded()];
    if (v.Name.isEmpty())
        v.Name = aName;
    // Clears the fields of all three types, so that a value changing from binary to integer keeps
    // no old bytes in memory.
    v.Text.clear();
    v.Int = 0;
    v.Bytes.clear();
    return v;
}

// The map changes before Save runs: if Save throws, readers already see the new value, and the
// next successful save writes it out.
void TSettingsStore::WriteString(const QString &aKey, const QString &aName, const QString &aValue)
{
    const std::lock_guard lock(FLock);
    TValue &v = Put(aKey, aName);
    v.Type = TValueType::String;
    v.Text = aValue;
    Save();
}

void TSettingsStore::WriteInteger(const QString &aKey, const QString &aName, qint32 aValue)
{
    const std::lock_guard lock(FLock);
    TValue &v = Put(aKey, aName);
    v.Type = TValueType::Integer;
    v.Int = aValue;
    Save();
}

void TSettingsStore::WriteBinary(const QString &aKey, const QString &aName, const QByteArray &aValue)
{
    const std::lock_guard lock(FLock);
    TValue &v = Put(aKey, aName);
    v.Type = TValueType::Binary;
    v.Bytes = aValue;
    Save();
}

// Removing the last value leaves the key in place, empty; it is saved as an empty object, so it
// still exists after a reload. Nothing is written when there was nothing to remove.
bool TSettingsStore::DeleteValue(const QString &aKey, const QString &aName)
{
    const std::lock_guard lock(FLock);
    auto k = FKeys.find(Norm(aKey));
    if (k == FKeys.end() || k->Values.remove(aName.toCaseFolded()) == 0)
        return false;
    Save();
    return true;
}

bool TSettingsStore::DeleteKey(const QString &aKey)
{
    const std::lock_guard lock(FLock);
    const QString nk = Norm(aKey);
    const QString prefix = nk + QLatin1Char('\\');
    bool any = false;
    for (auto it = FKeys.begin(); it != FKeys.end();) {
        if (it.key() == nk || it.key().startsWith(prefix)) {
            // erase gives the iterator after the removed entry, so only the other branch advances.
            it = FKeys.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any)
        Save();
    return any;
}

QStringList TSettingsStore::ValueNames(const QString &aKey) const
{
    const std::lock_guard lock(FLock);
    QStringList names;
    auto k = FKeys.constFind(Norm(aKey));
    if (k != FKeys.cend())
        for (const TValue &v : k->Values)
            names << v.Name;
    return names;
}

// Lists the direct children, including those known only through deeper paths. An empty key lists
// the top level.
QStringList TSettingsStore::SubKeyNames(const QString &aKey) const
{
    const std::lock_guard lock(FLock);
    const QString nk = Norm(aKey);
    const QString prefix = nk.isEmpty() ? QString() : nk + QLatin1Char('\\');
    QStringList names;
    QStringList seen;
    for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it) {
        if (!it.key().startsWith(prefix) || it.key() == nk)
            continue;
        // The separators in the prefix give the position of the child's section: for
        // "software\app\" that is 2, and section 2 of "Software\App\View\Main" is "View".
        const int depth = prefix.isEmpty() ? 0 : prefix.count(QLatin1Char('\\'));
        QString child = it->Name.section(QLatin1Char('\\'), depth, depth);
        // Several stored paths can share one child, as "App\View" and "App\View\Main" do, so
        // children are compared folded and the first spelling met is returned.
        if (!seen.contains(child.toCaseFolded())) {
            seen << child.toCaseFolded();
            names << child;
        }
    }
    return names;
}

// A file that cannot be opened, as on a first run, leaves the store empty without an error.
void TSettingsStore::Load()
{
    QFile f(FFilePath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return; // a damaged store reads as empty; the next write replaces it whole
    const QJsonObject keys = doc.object();
    for (auto kit = keys.begin(); kit != keys.end(); ++kit) {
        TKey key;
        key.Name = kit.key();
        const QJsonObject values = kit.value().toObject();
        for (auto vit = values.begin(); vit != values.end(); ++vit) {
            const QJsonObject o = vit.value().toObject();
            TValue v;
            v.Name = vit.key();
            const QString type = o.value(QLatin1String("type")).toString();
            if (type == QLatin1String("int")) {
                // A hand-edited or damaged file may hold any JSON number; one that is no
                // Int32 is dropped, so its readers get their default.
                const double number = o.value(QLatin1String("value")).toDouble(std::nan(""));
                // Written as a negated range test so that NaN, which stands for a missing or
                // non-numeric value, fails it too. 2147483648 and 2.5 are dropped, 2147483647 is
                // kept.
                if (!(number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
                    || number != std::trunc(number))
                    continue;
                v.Type = TValueType::Integer;
                v.Int = static_cast<qint32>(number);
            } else if (type == QLatin1String("binary")) {
                v.Type = TValueType::Binary;
                v.Bytes = QByteArray::fromBase64(o.value(QLatin1String("value")).toString().toLatin1());
            } else {
                // An unknown or missing type also lands here and is read as a string.
                v.Type = TValueType::String;
                v.Text = o.value(QLatin1String("value")).toString();
            }
            key.Values.insert(v.Name.toCaseFolded(), v);
        }
        // Two spellings of one path in the file fold to the same key; the one inserted later
        // replaces the other with all its values.
        FKeys.insert(Norm(key.Name), key);
    }
}

// Writes the whole map each time, under the names as spelled; Load folds them again, so the folded
// keys need not be stored. The caller holds FLock.
void TSettingsStore::Save() const
{
    QJsonObject keys;
    for (const TKey &k : FKeys) {
        QJsonObject values;
        for (const TValue &v : k.Values) {
            QJsonObject o;
            switch (v.Type) {
            case TValueType::Integer:
                o.insert(QLatin1String("type"), QLatin1String("int"));
                o.insert(QLatin1String("value"), v.Int);
                break;
            case TValueType::Binary:
                o.insert(QLatin1String("type"), QLatin1String("binary"));
                o.insert(QLatin1String("value"), QString::fromLatin1(v.Bytes.toBase64()));
                break;
            case TValueType::String:
                o.insert(QLatin1String("type"), QLatin1String("string"));
                o.insert(QLatin1String("value"), v.Text);
                break;
            }
            values.insert(v.Name, o);
        }
        keys.insert(k.Name, values);
    }
    QDir().mkpath(QFileInfo(FFilePath).absolutePath());
    try {
        SaveFileSafely(FFilePath, QJsonDocument(keys).toJson(QJsonDocument::Indented));
    } catch (const ESaveFailure &e) {
        // Callers see one exception type that names the file, whatever step of the save failed.
        throw EFileError(QStringLiteral("Cannot write the settings store %1: %2").arg(FFilePath, e.Reason()));
    }
}
