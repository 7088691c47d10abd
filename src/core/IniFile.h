#pragma once

#include <QString>
#include <QStringList>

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
