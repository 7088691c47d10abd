#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The per-user settings store that stands in for the Windows registry. Keys form a tree
// of backslash-separated paths ("Software\\QVN\\Servers"); each key holds named values
// typed DWORD (a signed 32-bit number) or string. Key paths and value names are compared
// without regard to letter case. Everything lives in one file (RegStoreFilePath), which
// each call reads and each write replaces atomically, so a write that fails leaves the
// stored settings as they were. Several programs may write at once: each write reads,
// changes and saves the file while it holds a lock file beside it (RegTransaction), so no
// write undoes another. A file that exists but cannot be read or parsed is never taken as
// an empty store and never overwritten.

/// The only root the store knows; other roots read as empty and refuse writes.
constexpr long HKEY_CURRENT_USER = 0x80000001;

/// Status texts of the writers and of the delete.
inline const char *const kRegSuccess = "Success";
inline const char *const kRegSaveFailed = "No! Failed to save Value";
inline const char *const kRegDeleteFailed = "No! Key to Delete Or Key Not Found";

/// The stored number; Default when the key or the value is missing or holds a string.
long GetRegDword(long hKey, const QString &SubKey, const QString &ValueName, long Default);
/// The stored text up to its first NUL character; Default when the key or the value is
/// missing or holds a number.
QString GetRegString(long hKey, const QString &SubKey, const QString &ValueName,
                     const QString &Default);

/// Write one value, creating every missing key on the path. Return kRegSuccess, or
/// kRegSaveFailed when the store could not be written (RegLastError says why). A number
/// outside the signed 32-bit range is refused, not wrapped.
QString SaveRegDword(long hKey, const QString &SubKey, const QString &ValueName, long Value);
QString SaveRegString(long hKey, const QString &SubKey, const QString &ValueName,
                      const QString &Value);

/// Creates SubKey with every missing key on its path.
void CreateRegKey(long hKey, const QString &SubKey);
/// Deletes SubKey with its values. A key that still has sub-keys, or a missing key, is
/// not deleted: kRegDeleteFailed.
QString DeleteRegKey(long hKey, const QString &SubKey);

/// True for the status of a write or delete that took effect.
bool RegWriteOk(const QString &status);

/// Names of the direct sub-keys of SubKey, as they were first written, in the order
/// they were created; empty when the key is missing.
QStringList RegSubKeys(long hKey, const QString &SubKey);
/// True when the key exists.
bool RegKeyExists(long hKey, const QString &SubKey);

/// Why the last write or delete of this thread failed ("" after one that took effect).
QString RegLastError();

/// Empty while the store's file is missing or readable; else a sentence that names the file
/// and says why it cannot be used.
QString RegStoreProblem();

/// How long a write waits for another program's write to end before it fails.
constexpr int kRegLockWaitMs = 5000;

/// One read-modify-write of the store. A writing transaction takes the store's lock and
/// reads the file once; its changes stay in memory until commit(), which saves them in one
/// write. Nothing else may write the store from this thread while it is open (the lock is
/// not recursive). A reading transaction takes no lock: it is one consistent snapshot.
class RegTransaction
{
public:
    enum Mode { Write, ReadOnly };
    explicit RegTransaction(Mode mode = Write);
    ~RegTransaction();
    RegTransaction(const RegTransaction &) = delete;
    RegTransaction &operator=(const RegTransaction &) = delete;

    /// False when the lock could not be had or the file could not be read (error() says why);
    /// then every change is refused.
    bool ok() const;
    QString error() const;

    long dword(const QString &SubKey, const QString &ValueName, long Default) const;
    QString string(const QString &SubKey, const QString &ValueName, const QString &Default) const;
    bool keyExists(const QString &SubKey) const;
    QStringList subKeys(const QString &SubKey) const;

    bool setDword(const QString &SubKey, const QString &ValueName, long Value);
    bool setString(const QString &SubKey, const QString &ValueName, const QString &Value);
    void createKey(const QString &SubKey);
    /// As DeleteRegKey: a key with sub-keys, or a missing key, is not deleted.
    bool deleteKey(const QString &SubKey);

    /// Saves the changes and releases the lock: kRegSuccess or kRegSaveFailed (error() and
    /// RegLastError say why). Changes after a failed step are not saved.
    QString commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

/// Full path of the store's file: the XDG config folder, "QVN", "registry.json".
QString RegStoreFilePath();
