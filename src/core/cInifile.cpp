#include "core/cInifile.h"

#include "core/ErrorReport.h"
#include "core/IniFile.h"

namespace {

QString joinWithNul(const QStringList &names)
{
    QString s;
    for (const QString &n : names)
        s += n + QChar(0);
    return s;
}

void splitAtNul(const QString &s, QStringList &names, long &count, bool skipEmpty)
{
    names.clear();
    count = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nul = s.indexOf(QChar(0), start);
        if (nul < 0)
            break;
        const QString name = s.mid(start, nul - start);
        if (!(skipEmpty && name.isEmpty())) {
            names.append(name);
            ++count;
        }
        start = nul + 1;
    }
}

/// A file that exists but cannot be read is said so, not passed off as a missing one.
void reportUnreadable(const char *property)
{
    if (!IniLastError().isEmpty())
        ShowErrorMessage(QStringLiteral("cInifile.") + QLatin1String(property), kIniFileAccessError,
                         IniLastError());
}

} // namespace

QString cInifile::Value() const
{
    QString v;
    if (IniReadValue(m_path, m_section, m_key, &v))
        return v;
    reportUnreadable("Value");
    return m_default;
}

void cInifile::setValue(const QString &value)
{
    m_lastReturnCode = 0;
    m_lastReturnCode = IniWriteValue(m_path, m_section, m_key, value) ? 1 : 0;
}

void cInifile::DeleteKey()
{
    m_lastReturnCode = 0;
    m_lastReturnCode = IniDeleteKey(m_path, m_section, m_key) ? 1 : 0;
}

void cInifile::DeleteSection()
{
    m_lastReturnCode = 0;
    m_lastReturnCode = IniDeleteSection(m_path, m_section) ? 1 : 0;
}

QString cInifile::INISection() const
{
    bool found = false;
    const QStringList keys = IniKeyNames(m_path, m_section, &found);
    if (!found)
        reportUnreadable("INISection");
    return found ? joinWithNul(keys) : m_default;
}

void cInifile::setINISection(const QString &ignored)
{
    Q_UNUSED(ignored);
    DeleteSection();
}

QString cInifile::Sections() const
{
    bool found = false;
    const QStringList names = IniSectionNames(m_path, &found);
    if (!found)
        reportUnreadable("Sections");
    return found ? joinWithNul(names) : m_default;
}

void cInifile::EnumerateCurrentSection(QStringList &Keys, long &Count) const
{
    splitAtNul(INISection(), Keys, Count, false);
}

void cInifile::EnumerateAllSections(QStringList &SectionNames, long &Count) const
{
    splitAtNul(Sections(), SectionNames, Count, true);
}
