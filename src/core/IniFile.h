#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// .ini files with the rules of the Windows private-profile functions: a line "[name]"
// opens a section, a line "key=value" is an entry of it; section and key names are found
// without regard to letter case (blanks around them ignored); a value is read trimmed
// and without one pair of surrounding quotes; writing keeps the rest of the file in its
// order. Lines starting with ";" are comments. Lines end in CR LF, LF or a lone CR. A file
// that starts with a UTF-16 byte order mark is read as UTF-16 and written back so; any other
// is read line by line, each line as UTF-8 where it is valid and else as Latin-1 (so one
// stray byte spoils no other line and a rewrite loses nothing), and written as UTF-8 (with
// its byte order mark when it had one). Lines are written with CR LF, atomically. Nothing
// is ever cut short.
//
// Each write reads, changes and saves the file while holding a lock file beside it
// ("NAME.lock"), so two programs writing one file at once never undo each other's changes;
// a write that cannot have the lock within kIniLockWaitMs fails. A file that exists but
// cannot be read is never taken as missing and never written over: readers return as for
// a missing file and leave the reason in IniLastError.
//
// What a line cannot hold is refused, never written raw: a section name, key or value
// holding CR, LF or NUL; a section name holding "]"; a key holding "=" or starting with
// "[" or ";"; an empty section name or key. Refusals raise QvnError 5 with a message that
// names the offending part. A value that reading would change (blanks at its ends, or a
// pair of quotes around it) is written inside double quotes, so it reads back exactly.

/// How long a write waits for another program's write of the same file.
constexpr int kIniLockWaitMs = 5000;
/// The error number the three routines below report a file that cannot be read or
/// written with ("Path/File access error").
constexpr long kIniFileAccessError = 75;

/// Why the last call of this thread failed, or why the file it read could not be read;
/// "" when it could.
QString IniLastError();

/// One change of a locked write of several keys.
struct IniChange {
    enum Kind { SetValue, DeleteKey, DeleteSection };
    Kind kind = SetValue;
    QString section;
    QString key;
    QString value;

    static IniChange set(const QString &section, const QString &key, const QString &value)
    {
        return {SetValue, section, key, value};
    }
    static IniChange removeKey(const QString &section, const QString &key)
    {
        return {DeleteKey, section, key, QString()};
    }
    static IniChange removeSection(const QString &section) { return {DeleteSection, section, {}, {}}; }
};

/// Applies the changes in order with one lock, one reading and one writing of the file:
/// all of them or none. Every name and value is checked before anything is done (QvnError 5
/// for what cannot be stored). False when the file could not be locked, read or written
/// (IniLastError says why).
bool IniApplyChanges(const QString &path, const QList<IniChange> &changes);

/// One reading of a file, for a routine that looks up many values: sections and keys are
/// found with the rules above, duplicate sections (the first one counts) and lines that
/// are not UTF-8 are reported instead of being passed over.
class IniSnapshot
{
public:
    explicit IniSnapshot(const QString &path);
    IniSnapshot();
    ~IniSnapshot();
    IniSnapshot(const IniSnapshot &);
    IniSnapshot &operator=(const IniSnapshot &);

    bool exists() const;
    /// "" when the file is missing or readable; else why it cannot be read, naming it.
    QString problem() const;
    /// Section names in file order, each once (the letter case of its first header).
    QStringList sections() const;
    bool hasSection(const QString &section) const;
    /// As IniReadValue, in this snapshot.
    bool value(const QString &section, const QString &key, QString *value) const;
    QString value(const QString &section, const QString &key, const QString &fallback) const;
    /// Key names of the section in file order.
    QStringList keys(const QString &section) const;
    /// Lines of the section's first range that are neither entries, comments nor blank
    /// (1-based line numbers), e.g. a line cut short.
    QList<int> strayLines(const QString &section) const;
    /// Lines of the section's first range (its header included) that were not valid
    /// UTF-8 and were read as Latin-1 (1-based line numbers).
    QList<int> undecodedLines(const QString &section) const;
    /// Headers that repeat an earlier section's name in another or the same letter case.
    QStringList duplicateSections() const;

private:
    struct Data;
    Data *d;
    friend struct IniSnapshotCache;
    friend bool IniTransaction(const QString &,
                               const std::function<bool(const IniSnapshot &, QList<IniChange> &)> &,
                               const std::function<bool()> &);
};

/// Checks changes as IniApplyChanges does (QvnError 5 for what cannot be stored).
void IniCheckChanges(const QList<IniChange> &changes);

/// One read-modify-write under the file's lock for a caller that decides its changes from
/// what the file holds: `plan` gets the file as read under the lock and fills the changes
/// (false: nothing is written, the result is false); the changes are checked, then
/// `beforeSave` (when given) writes the caller's companion files under the same lock
/// (false: the .ini file is not written, the result is false); then the changes are
/// saved atomically. IniLastError says why a step failed (plan and beforeSave may leave
/// their reason with IniSetLastError).
bool IniTransaction(const QString &path,
                    const std::function<bool(const IniSnapshot &, QList<IniChange> &)> &plan,
                    const std::function<bool()> &beforeSave = {});
void IniSetLastError(const QString &reason);

/// The value of key in section; false (value untouched) when the file, section or key
/// is missing, or the file cannot be read (then IniLastError is set).
bool IniReadValue(const QString &path, const QString &section, const QString &key, QString *value);
/// Section names in file order; *found is false when the file is missing.
QStringList IniSectionNames(const QString &path, bool *found = nullptr);
/// Key names of a section in file order; *found is false when the section is missing.
QStringList IniKeyNames(const QString &path, const QString &section, bool *found = nullptr);
/// Writes one value, creating the file, the section and the key as needed. False when
/// the file could not be locked, read or written; raises QvnError 5 for what cannot be stored.
bool IniWriteValue(const QString &path, const QString &section, const QString &key,
                   const QString &value);
/// Deletes a key (true also when there was none); false when the file could not be written.
bool IniDeleteKey(const QString &path, const QString &section, const QString &key);
/// Deletes a section with its keys (true also when there was none).
bool IniDeleteSection(const QString &path, const QString &section);

// The three routines over a file path given with every call. They report their own
// errors as "Error: N. description" titled with their name, a file that cannot be read or
// written among them (kIniFileAccessError).

/// The value's leading digits as a number; 0 when missing, not a number or negative;
/// above 32767 an overflow message and 0.
int INIGetSettingInteger(const QString &Section, const QString &Key, const QString &IniFile);
/// The value, "" when missing.
QString INIGetSettingString(const QString &Section, const QString &Key, const QString &IniFile);
/// True when the value was written.
bool INIWriteSetting(const QString &Section, const QString &Key, const QString &Value,
                     const QString &IniFile);
