#include "catalog/IgnoredColumns.h"

#include "catalog/CatalogQuery.h"
#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Utilities.h"
#include "core/cInifile.h"


namespace {

const QString kModule = QStringLiteral("modIgnoreColumns");

// Characters that would merge or cut the parts of a section name.
QString EncodePart(const QString &part)
{
    QString out;
    out.reserve(part.size());
    for (const QChar c : part) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%25"); break;
        case '.': out += QStringLiteral("%2E"); break;
        case '[': out += QStringLiteral("%5B"); break;
        case ']': out += QStringLiteral("%5D"); break;
        case '\r': out += QStringLiteral("%0D"); break;
        case '\n': out += QStringLiteral("%0A"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString DecodePart(const QString &part)
{
    QString out;
    out.reserve(part.size());
    for (int i = 0; i < part.size(); ++i) {
        if (part.at(i) == QLatin1Char('%') && i + 2 < part.size()) {
            bool ok = false;
            const int code = part.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += part.at(i);
    }
    return out;
}

} // namespace

QString GetIgnoredColsIniFile(long mode)
{
    switch (mode) {
    case icmDataComparison: return gstrIgnoredColsDataIni;
    case icmStructureComparison: return gstrIgnoredColsStructIni;
    case icmDataAnalysis: return gstrIgnoredColsDataAnalysisIni;
    default: return QString();
    }
}

QString IgnoredColumnsKey(const QString &server, const QString &database, const QString &table)
{
    QString key = EncodePart(server) + QLatin1Char('.') + EncodePart(database);
    if (!table.isEmpty())
        key += QLatin1Char('.') + EncodePart(table);
    return key;
}

QString SectionFromKey(const QString &key)
{
    return key;
}

void SplitSection(const QString &section, QString &server, QString &database, QString &table)
{
    server.clear();
    database.clear();
    table.clear();
    const int first = section.indexOf(QLatin1Char('.'));
    if (first < 0) {
        server = DecodePart(section);
        return;
    }
    server = DecodePart(section.left(first));
    const int second = section.indexOf(QLatin1Char('.'), first + 1);
    if (second < 0) {
        database = DecodePart(section.mid(first + 1));
        return;
    }
    database = DecodePart(section.mid(first + 1, second - first - 1));
    table = DecodePart(section.mid(second + 1));
}

long GetIgnoredColumns(long mode, const QString &key, QStringList &columns)
{
    columns.clear();
    const QString path = GetIgnoredColsIniFile(mode);
    if (path.isEmpty())
        return 0;
    cInifile ini;
    ini.setPath(path);
    ini.setSection(SectionFromKey(key));
    QStringList keys;
    long count = 0;
    ini.EnumerateCurrentSection(keys, count);
    for (long i = 0; i < count; ++i) {
        ini.setKey(keys.at(i));
        columns << ini.Value();
    }
    return columns.size();
}

void SaveIgnoredColumns(long mode, const QString &key, const QStringList &columns, long count)
{
    RunGuarded(kModule, QStringLiteral("SaveIgnoredColumns"), [&] {
        cInifile ini;
        ini.setPath(GetIgnoredColsIniFile(mode));
        ini.setSection(SectionFromKey(key));
        ini.DeleteSection();
        if (!ini.Success())
            MessageService::show(QStringLiteral("Saving list of ignored columns - delete section failed."),
                                 QString(), MsgIcon::Information);
        for (long i = 0; i < count && i < columns.size(); ++i) {
            ini.setKey(QString::number(i));
            ini.setValue(columns.at(i));
            if (!ini.Success())
                throw QvnError(-1, QStringLiteral("The list of ignored columns could not be written to ")
                                       + ini.Path());
        }
    });
}

long LoadAllIgnoredColumns(long mode, QString &reportText, QVector<IgnoredColumnRecord> &records)
{
    reportText.clear();
    records.clear();
    RunGuarded(kModule, QStringLiteral("LoadAllIgnoredColumns"), [&] {
        cInifile ini;
        ini.setPath(GetIgnoredColsIniFile(mode));
        QStringList sections;
        long sectionCount = 0;
        ini.EnumerateAllSections(sections, sectionCount);
        for (long s = 0; s < sectionCount; ++s) {
            QString server, database, table;
            SplitSection(sections.at(s), server, database, table);
            ini.setSection(sections.at(s));
            QStringList keys;
            long keyCount = 0;
            ini.EnumerateCurrentSection(keys, keyCount);
            for (long k = 0; k < keyCount; ++k) {
                ini.setKey(keys.at(k));
                IgnoredColumnRecord r{server, database, table, ini.Value()};
                records.append(r);
                reportText += server + QStringLiteral(", ") + database + QStringLiteral(", ") + table
                              + QStringLiteral(", ") + r.Column + kCrLf;
            }
        }
    });
    return records.size();
}
