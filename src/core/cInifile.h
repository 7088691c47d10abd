#pragma once

#include <QString>
#include <QStringList>

/// One .ini file, section and key at a time (see core/IniFile.h for the file rules).
/// Set Path, Section and Key, then read or write Value. Writes and deletes record their
/// result in LastReturnCode (1 done, 0 failed; IniLastError says why); reads leave it
/// alone. A read of a file that exists but cannot be read reports it (error 75) and then
/// gives Default. Names and values that a line cannot hold raise QvnError 5 with
/// LastReturnCode 0.
class cInifile
{
public:
    long LastReturnCode() const { return m_lastReturnCode; }
    bool Success() const { return m_lastReturnCode != 0; }

    QString Default() const { return m_default; }
    void setDefault(const QString &value) { m_default = value; }
    QString Path() const { return m_path; }
    void setPath(const QString &value) { m_path = value; }
    QString Key() const { return m_key; }
    void setKey(const QString &value) { m_key = value; }
    QString Section() const { return m_section; }
    void setSection(const QString &value) { m_section = value; }

    /// The value of Key in Section, or Default when it is missing. Never cut short.
    QString Value() const;
    void setValue(const QString &value);
    void DeleteKey();
    void DeleteSection();

    /// Key names of Section, each followed by a NUL character; Default when the
    /// section is missing.
    QString INISection() const;
    /// Deletes Section (the text given is not written).
    void setINISection(const QString &ignored);
    /// Section names of the file, each followed by a NUL character; Default when the
    /// file is missing.
    QString Sections() const;

    /// Key names of Section in file order (element 0 is the first); Count their number.
    void EnumerateCurrentSection(QStringList &Keys, long &Count) const;
    /// Section names of the file in file order, empty names skipped.
    void EnumerateAllSections(QStringList &SectionNames, long &Count) const;

private:
    QString m_path;
    QString m_key;
    QString m_section;
    QString m_default;
    long m_lastReturnCode = 0;
};
