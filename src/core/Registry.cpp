/*
 * Keeps settings in one JSON file in the user's generic configuration folder, as keys whose
 * backslash-joined paths hold named DWORD or string values. Every read parses the whole file
 * afresh through loadStore, with no lock. Writes go through RegTransaction: it makes the folder,
 * takes a lock file, loads the store, changes it in memory, and on commit writes the file whole
 * through QSaveFile and releases the lock. Paths and value names match without regard to letter
 * case, and the case first written is kept. The hKey functions serve only HKEY_CURRENT_USER and
 * report failure by status string, with the reason in a per-thread last error.
 */
#include "core/Registry.h"

#include "core/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>

namespace {

enum class ValueType { Dword, String };

// Only the field matching type carries data: dword for Dword, text for String.
struct RegValue {
    QString name;
    ValueType type = ValueType::Dword;
    long dword = 0;
    QString text;
};

struct RegKey {
    QString path;   ///< as first written, parts joined by "\"
    QList<RegValue> values;
};

// The file's layout: {"format": "...", "keys": [{"path": "...", "values": [{"name",
// "type": "dword"|"string", "data"}]}]}. Keys and values keep the order they were created in.
const QLatin1String kFormatName("Quorvane settings store 1");

// The whole file in memory. Keys form a flat list, and nesting exists only in the path strings, so
// a hand-edited file may hold a key whose parent is absent.
struct Store {
    QList<RegKey> keys;
    bool readable = true;   ///< false when the file exists but cannot be read or parsed
    QString problem;        ///< why it cannot be, naming the file
};

// Per thread, so concurrent callers do not see each other's reasons; commit and the hKey writers
// set it, and no read clears it.
thread_local QString tLastError;

QString unreadableText(const QString &path, const QString &why)
{
    return QStringLiteral("The settings file %1 cannot be read (%2).").arg(path, why);
}

// Drops empty parts, so "\A\\B\" becomes "A\B"; an empty result means no key was named.
QString normalisedPath(const QString &subKey)
{
    const QStringList parts = subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

Store loadStore()
{
    Store store;
    const QString path = RegStoreFilePath();
    QFile f(path);
    // Open first and ask whether the file exists only when that fails: a missing file is an
    // empty store, but one that exists and cannot be read must never pass for one.
    if (!f.open(QIODevice::ReadOnly)) {
        // A dangling symbolic link fails exists() but passes isSymLink(), so it counts as
        // unreadable rather than missing, and a save will not replace it.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return store;
        store.readable = false;
        store.problem = unreadableText(path, f.errorString());
        return store;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        store.readable = false;
        store.problem = unreadableText(path, f.errorString());
        return store;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    // Valid JSON without the exact format name is refused, so another program's file is never
    // taken over.
    if (err.error != QJsonParseError::NoError || !doc.isObject()
        || doc.object().value(QLatin1String("format")).toString() != kFormatName) {
        store.readable = false;
        store.problem = unreadableText(
            path, err.error != QJsonParseError::NoError
                      ? QStringLiteral("it is not a settings file: %1 at byte %2")
                            .arg(err.errorString())
                            .arg(err.offset)
                      : QStringLiteral("it is not a settings file of this program"));
        return store;
    }
    // Keys with an empty path and malformed values are skipped here, so the next save drops them
    // from the file.
    const QJsonArray keys = doc.object().value(QLatin1String("keys")).toArray();
    for (const QJsonValue &kv : keys) {
        const QJsonObject ko = kv.toObject();
        RegKey key;
        key.path = normalisedPath(ko.value(QLatin1String("path")).toString());
        if (key.path.isEmpty())
            continue;
        const QJsonArray values = ko.value(QLatin1String("values")).toArray();
        for (const QJsonValue &vv : values) {
            const QJsonObject vo = vv.toObject();
            RegValue v;
            v.name = vo.value(QLatin1String("name")).toString();
            const QString type = vo.value(QLatin1String("type")).toString();
            const QJsonValue data = vo.value(QLatin1String("data"));
            // A DWORD must be a whole number within the signed 32-bit range: 1.5 fails the round
            // trip through qint64, and 2147483648 fails the bound.
            if (type == QLatin1String("dword") && data.isDouble()) {
                const double d = data.toDouble();
                if (d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max()
                    || d != static_cast<double>(static_cast<qint64>(d)))
                    continue;   // not a DWORD: treated as missing
                v.type = ValueType::Dword;
                v.dword = static_cast<long>(d);
            } else if (type == QLatin1String("string") && data.isString()) {
                v.type = ValueType::String;
                v.text = data.toString();
            } else {
                continue;
            }
            key.values.append(v);
        }
        store.keys.append(key);
    }
    return store;
}

/// Call only while holding the lock.
bool saveStore(const Store &store, QString *error)
{
    if (!store.readable) {
        *error = store.problem;
        return false;   // never replace a file we could not read: its settings would be lost
    }
    const QString path = RegStoreFilePath();
    QJsonArray keys;
    for (const RegKey &k : store.keys) {
        QJsonArray values;
        for (const RegValue &v : k.values) {
            QJsonObject vo;
            vo.insert(QLatin1String("name"), v.name);
            if (v.type == ValueType::Dword) {
                vo.insert(QLatin1String("type"), QLatin1String("dword"));
                vo.insert(QLatin1String("data"), static_cast<qint64>(v.dword));
            } else {
                vo.insert(QLatin1String("type"), QLatin1String("string"));
                vo.insert(QLatin1String("data"), v.text);
            }
            values.append(vo);
        }
        QJsonObject ko;
        ko.insert(QLatin1String("path"), k.path);
        ko.insert(QLatin1String("values"), values);
        keys.append(ko);
    }
    QJsonObject root;
    root.insert(QLatin1String("format"), kFormatName);
    root.insert(QLatin1String("keys"), keys);

    // QSaveFile writes a temporary file and renames it over the target only on commit(), so any
    // failure leaves the old settings intact.
    QSaveFile f(path);
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A short write is treated as failure, and cancelWriting() makes sure the partial data never
    // replaces the file.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        *error = QStringLiteral("The settings file %1 could not be written (%2).").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        *error = QStringLiteral("The settings file %1 could not be written (%2).").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Linear search with case-insensitive matching; -1 when absent.
int findKey(const Store &store, const QString &path)
{
    for (int i = 0; i < store.keys.size(); ++i)
        if (samePath(store.keys[i].path, path))
            return i;
    return -1;
}

/// Index of the key, creating it and every missing key on its path.
int ensureKey(Store &store, const QString &path)
{
    // Expects a normalised path. For "A\B\C" with only "a" stored, the first round finds "a", the
    // second adds "a\B", and the third finds that as parent and adds "a\B\C"; the index of the
    // last part is returned.
    const QStringList parts = path.split(QLatin1Char('\\'));
    int index = -1;
    QString prefix;
    for (const QString &part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('\\') + part;
        index = findKey(store, prefix);
        if (index < 0) {
            // Keep the letter case of the keys that already exist on the path.
            RegKey k;
            // section(…, 0, -2) is the prefix minus its last part; the previous round found or
            // created it, so only a first part is stored as typed.
            const int parent = prefix.contains(QLatin1Char('\\'))
                                   ? findKey(store, prefix.section(QLatin1Char('\\'), 0, -2))
                                   : -1;
            k.path = parent >= 0 ? store.keys[parent].path + QLatin1Char('\\') + part : prefix;
            store.keys.append(k);
            index = store.keys.size() - 1;
        }
    }
    return index;
}

// The pointer points into store and is valid only while its key list is unchanged. An empty path
// gives null, since values belong to a key; the first name matching without regard to case wins.
const RegValue *findValue(const Store &store, const QString &subKey, const QString &valueName)
{
    const QString path = normalisedPath(subKey);
    if (path.isEmpty())
        return nullptr;
    const int k = findKey(store, path);
    if (k < 0)
        return nullptr;
    for (const RegValue &v : store.keys[k].values)
        if (v.name.compare(valueName, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

// A value of the other type counts as missing and yields the default.
long dwordOf(const Store &store, const QString &subKey, const QString &valueName, long defaultValue)
{
    const RegValue *v = findValue(store, subKey, valueName);
    return v && v->type == ValueType::Dword ? v->dword : defaultValue;
}

QString stringOf(const Store &store, const QString &subKey, const QString &valueName,
                 const QString &defaultValue)
{
    const RegValue *v = findValue(store, subKey, valueName);
    if (!v || v->type != ValueType::String)
        return defaultValue;
    // The text ends at its first NUL character: "ab", NUL, "cd" reads as "ab".
    const qsizetype nul = v->text.indexOf(QChar(0));
    return nul < 0 ? v->text : v->text.left(nul);
}

// Creates any missing keys on the path. A value of the same name is overwritten in place, keeping
// its position and its first-written letter case; otherwise it is appended. Fails only for an
// empty path.
bool putValue(Store &store, const QString &subKey, const RegValue &value)
{
    const QString path = normalisedPath(subKey);
    if (path.isEmpty())
        return false;
    RegKey &key = store.keys[ensureKey(store, path)];
    for (RegValue &v : key.values) {
        if (v.name.compare(value.name, Qt::CaseInsensitive) == 0) {
            const QString keptName = v.name;
            v = value;
            v.name = keptName;
            return true;
        }
    }
    key.values.append(value);
    return true;
}

// Lists direct children only, in creation order; an empty path lists top-level keys, and a named
// key that is absent gives an empty list. Under "A", stored keys "A\B", "A\B\C" and "A\D" yield B
// and D. A child is listed only when it is stored itself, so "A\B\C" alone does not make B appear.
QStringList subKeysOf(const Store &store, const QString &subKey)
{
    QStringList names;
    const QString path = normalisedPath(subKey);
    if (!path.isEmpty() && findKey(store, path) < 0)
        return names;
    for (const RegKey &k : store.keys) {
        QString rest;
        if (path.isEmpty()) {
            rest = k.path;
        } else if (k.path.size() > path.size() + 1 && k.path.startsWith(path, Qt::CaseInsensitive)
                   && k.path.at(path.size()) == QLatin1Char('\\')) {
            rest = k.path.mid(path.size() + 1);
        } else {
            continue;
        }
        // Skips deeper descendants, whose remainder still holds a separator.
        if (!rest.contains(QLatin1Char('\\')))
            names.append(rest);
    }
    return names;
}

/// True when the key was there, had no sub-keys and is gone.
bool removeKey(Store &store, const QString &subKey)
{
    const QString path = normalisedPath(subKey);
    if (path.isEmpty())
        return false;
    const int k = findKey(store, path);
    if (k < 0)
        return false;
    // Any stored descendant blocks removal, even one whose intermediate key is absent; the key's
    // values go with it.
    const QString childPrefix = store.keys[k].path + QLatin1Char('\\');
    for (const RegKey &other : store.keys)
        if (other.path.startsWith(childPrefix, Qt::CaseInsensitive))
            return false;
    store.keys.removeAt(k);
    return true;
}

// Rejects values a signed 32-bit number cannot hold, such as 4294967295 where long is wider than
// 32 bits.
bool fitsDword(long value)
{
    return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

} // namespace

// ok only ever goes from true to false; once it is false no setter changes the store and commit
// saves nothing.
struct RegTransaction::Impl {
    Mode mode = Write;
    Store store;
    std::unique_ptr<QLockFile> lock;
    bool ok = true;
    bool changed = false;
    QString error;

    // Keeps the first reason, so the message names the cause and not a later consequence; returns
    // false so setters can return its result.
    bool refuse(const QString &why)
    {
        if (ok)
            error = why;
        ok = false;
        return false;
    }
};

// A reading transaction neither makes the folder nor locks, and sees one snapshot. A writing one
// loads only after taking the lock, so changes made by another writer in the meantime are not
// overwritten by a stale copy.
RegTransaction::RegTransaction(Mode mode) : d(std::make_unique<Impl>())
{
    d->mode = mode;
    if (mode == ReadOnly) {
        d->store = loadStore();
        return;
    }
    const QString path = RegStoreFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        d->refuse(QStringLiteral("The folder of the settings file %1 could not be made.").arg(path));
        return;
    }
    d->lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    if (!LockFileWithin(*d->lock, kRegLockWaitMs)) {
        const QString lockPath = path + QStringLiteral(".lock");
        d->refuse(d->lock->error() == QLockFile::LockFailedError
                      ? QStringLiteral("The settings file %1 is being written by another program "
                                       "(lock file %2) and stayed busy for %3 seconds; nothing "
                                       "was saved.")
                            .arg(path, lockPath)
                            .arg(kRegLockWaitMs / 1000)
                      : QStringLiteral("The lock file %1 of the settings file could not be made; "
                                       "nothing was saved.")
                            .arg(lockPath));
        d->lock.reset();
        return;
    }
    // An unreadable file fails the transaction at once, so no setter can lead to replacing it.
    d->store = loadStore();
    if (!d->store.readable)
        d->refuse(d->store.problem);
}

// Destroying the lock releases it; changes never committed are dropped.
RegTransaction::~RegTransaction() = default;

bool RegTransaction::ok() const { return d->ok; }
QString RegTransaction::error() const { return d->error; }

// Reads come from the loaded snapshot, so a writing transaction sees its own pending changes.
long RegTransaction::dword(const QString &SubKey, const QString &ValueName, long Default) const
{
    return dwordOf(d->store, SubKey, ValueName, Default);
}

QString RegTransaction::string(const QString &SubKey, const QString &ValueName,
                               const QString &Default) const
{
    return stringOf(d->store, SubKey, ValueName, Default);
}

bool RegTransaction::keyExists(const QString &SubKey) const
{
    const QString path = normalisedPath(SubKey);
    return !path.isEmpty() && findKey(d->store, path) >= 0;
}

QStringList RegTransaction::subKeys(const QString &SubKey) const
{
    return subKeysOf(d->store, SubKey);
}

bool RegTransaction::setDword(const QString &SubKey, const QString &ValueName, long Value)
{
    if (!d->ok || d->mode != Write)
        return false;
    // The refusal fails the whole transaction: changes made earlier in it are not saved either.
    if (!fitsDword(Value))
        return d->refuse(QStringLiteral("The number %1 for value %2 does not fit a DWORD (a signed "
                                        "32-bit number); nothing was saved.")
                             .arg(Value)
                             .arg(ValueName));
    RegValue v;
    v.name = ValueName;
    v.type = ValueType::Dword;
    v.dword = Value;
    if (!putValue(d->store, SubKey, v))
        return d->refuse(QStringLiteral("A value needs a key."));
    d->changed = true;
    return true;
}

bool RegTransaction::setString(const QString &SubKey, const QString &ValueName, const QString &Value)
{
    if (!d->ok || d->mode != Write)
        return false;
    RegValue v;
    v.name = ValueName;
    v.type = ValueType::String;
    v.text = Value;
    if (!putValue(d->store, SubKey, v))
        return d->refuse(QStringLiteral("A value needs a key."));
    d->changed = true;
    return true;
}

// Reports nothing; an existing key, an empty path or a failed transaction leaves it a no-op.
void RegTransaction::createKey(const QString &SubKey)
{
    const QString path = normalisedPath(SubKey);
    if (!d->ok || d->mode != Write || path.isEmpty() || findKey(d->store, path) >= 0)
        return;
    ensureKey(d->store, path);
    d->changed = true;
}

// A missing key or one with sub-keys gives false without failing the transaction, which can still
// commit its other changes.
bool RegTransaction::deleteKey(const QString &SubKey)
{
    if (!d->ok || d->mode != Write || !removeKey(d->store, SubKey))
        return false;
    d->changed = true;
    return true;
}

// Writes only when something changed, so a commit with no change succeeds without touching the
// file.
QString RegTransaction::commit()
{
    const QString failed = QString::fromLatin1(kRegSaveFailed);
    if (d->mode != Write) {
        tLastError = QStringLiteral("A reading transaction cannot save.");
        return failed;
    }
    if (d->ok && d->changed && !saveStore(d->store, &d->error))
        d->ok = false;
    // The lock is released whether or not the save succeeded.
    d->lock.reset();
    d->changed = false;
    tLastError = d->ok ? QString() : d->error;
    return d->ok ? QString::fromLatin1(kRegSuccess) : failed;
}

QString RegLastError()
{
    return tLastError;
}

// Empty when the file is missing or readable.
QString RegStoreProblem()
{
    return loadStore().problem;
}

QString RegStoreFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/QVN/registry.json");
}

// Each call reads and parses the whole file; any root other than HKEY_CURRENT_USER gives the
// default.
long GetRegDword(long hKey, const QString &SubKey, const QString &ValueName, long Default)
{
    if (hKey != HKEY_CURRENT_USER)
        return Default;
    return dwordOf(loadStore(), SubKey, ValueName, Default);
}

QString GetRegString(long hKey, const QString &SubKey, const QString &ValueName,
                     const QString &Default)
{
    if (hKey != HKEY_CURRENT_USER)
        return Default;
    return stringOf(loadStore(), SubKey, ValueName, Default);
}

namespace {

// Records why the root was refused and passes the caller's failure status through.
QString otherRoot(const QString &status)
{
    tLastError = QStringLiteral("Only HKEY_CURRENT_USER is kept.");
    return status;
}

} // namespace

QString SaveRegDword(long hKey, const QString &SubKey, const QString &ValueName, long Value)
{
    if (hKey != HKEY_CURRENT_USER)
        return otherRoot(QString::fromLatin1(kRegSaveFailed));
    if (!fitsDword(Value)) {
        // Checked before the lock is taken: a refused number never waits.
        tLastError = QStringLiteral("The number %1 for value %2 does not fit a DWORD (a signed "
                                    "32-bit number); nothing was saved.")
                         .arg(Value)
                         .arg(ValueName);
        return QString::fromLatin1(kRegSaveFailed);
    }
    if (normalisedPath(SubKey).isEmpty()) {
        tLastError = QStringLiteral("A value needs a key.");
        return QString::fromLatin1(kRegSaveFailed);
    }
    // If the transaction cannot start, setDword does nothing and commit reports the stored reason.
    RegTransaction t;
    t.setDword(SubKey, ValueName, Value);
    return t.commit();
}

QString SaveRegString(long hKey, const QString &SubKey, const QString &ValueName,
                      const QString &Value)
{
    if (hKey != HKEY_CURRENT_USER)
        return otherRoot(QString::fromLatin1(kRegSaveFailed));
    if (normalisedPath(SubKey).isEmpty()) {
        tLastError = QStringLiteral("A value needs a key.");
        return QString::fromLatin1(kRegSaveFailed);
    }
    RegTransaction t;
    t.setString(SubKey, ValueName, Value);
    return t.commit();
}

// Reports no outcome. The check without the lock spares a write when the key exists; if another
// writer creates it meanwhile, createKey finds it and commit writes nothing.
void CreateRegKey(long hKey, const QString &SubKey)
{
    if (hKey != HKEY_CURRENT_USER || normalisedPath(SubKey).isEmpty())
        return;
    if (findKey(loadStore(), normalisedPath(SubKey)) >= 0)
        return;   // nothing to write: no lock needed
    RegTransaction t;
    t.createKey(SubKey);
    t.commit();
}

QString DeleteRegKey(long hKey, const QString &SubKey)
{
    const QString failed = QString::fromLatin1(kRegDeleteFailed);
    if (hKey != HKEY_CURRENT_USER)
        return otherRoot(failed);
    // Takes the lock before checking, since whether the key exists or has children must be judged
    // on the state that will be saved.
    RegTransaction t;
    if (!t.ok()) {
        tLastError = t.error();
        return failed;
    }
    if (!t.deleteKey(SubKey)) {
        tLastError = QStringLiteral("The key %1 is missing or has sub-keys.").arg(SubKey);
        return failed;
    }
    // A failed save is reported with the delete-failure status rather than commit's save-failure
    // one; commit has already set the reason.
    return RegWriteOk(t.commit()) ? QString::fromLatin1(kRegSuccess) : failed;
}

// Only the exact success status counts; any other text is failure.
bool RegWriteOk(const QString &status)
{
    return status == QLatin1String(kRegSuccess);
}

QStringList RegSubKeys(long hKey, const QString &SubKey)
{
    if (hKey != HKEY_CURRENT_USER)
        return QStringList();
    return subKeysOf(loadStore(), SubKey);
}

// An empty path names no key, so it never exists.
bool RegKeyExists(long hKey, const QString &SubKey)
{
    if (hKey != HKEY_CURRENT_USER)
        return false;
    const QString path = normalisedPath(SubKey);
    return !path.isEmpty() && findKey(loadStore(), path) >= 0;
}
