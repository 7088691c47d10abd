/*
 * Saves and reads lists of ignored columns in one of three ini files, chosen by mode, with one
 * section per table and one value per column. A section name joins server, database, schema and
 * table with '.', each part percent-encoded so that dots, brackets, percent signs and line breaks
 * inside names cannot split or merge parts; DecodePart reverses the encoding. Reads fall back to
 * the older three-part section of a dbo table, and saves delete it. IgnoredColumnsTable works out
 * which schema a table belongs to before the key is built.
 */
#include "catalog/IgnoredColumns.h"

#include "catalog/CatalogQuery.h"
#include "core/ErrorReport.h"
#include "core/IniFile.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/SqlText.h"
#include "core/Utilities.h"
#include "core/cInifile.h"

#include <QFileInfo>


namespace {

const QString kModule = QStringLiteral("modIgnoreColumns");

// Characters that would merge or cut the parts of a section name.
QString EncodePart(const QString &part)
{
    QString out;
    out.reserve(part.size());
    for (const QChar c : part) {
        switch (c.unicode()) {
        // '%' is encoded too, so that every '%' left in an encoded part starts an escape; "a.b"
        // becomes "a%2Eb".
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
        // A '%' without two valid hex digits after it is kept as a literal character.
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

const QString kDefaultSchema = QStringLiteral("dbo");

// The section a dbo table's list was kept under before keys held the schema; "" for
// any other key.
QString OlderSection(const QString &key)
{
    // "srv.db.dbo.T" maps to "srv.db.T"; the schema is compared after decoding and without regard
    // to case, so "DBO" also matches. Keys with any other number of parts give "".
    const QStringList parts = key.split(QLatin1Char('.'));
    if (parts.size() != 4 || DecodePart(parts.at(2)).compare(kDefaultSchema, Qt::CaseInsensitive) != 0)
        return QString();
    return parts.at(0) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.at(3);
}

long ReadSection(const QString &path, const QString &section, QStringList &columns)
{
    cInifile ini;
    ini.setPath(path);
    ini.setSection(section);
    QStringList keys;
    long count = 0;
    ini.EnumerateCurrentSection(keys, count);
    for (long i = 0; i < count; ++i) {
        ini.setKey(keys.at(i));
        columns << ini.Value();
    }
    return columns.size();
}

} // namespace

QString GetIgnoredColsIniFile(long mode)
{
    // An unknown mode gives "", which the readers treat as "no list" and the save as an error.
    switch (mode) {
    case icmDataComparison: return gstrIgnoredColsDataIni;
    case icmStructureComparison: return gstrIgnoredColsStructIni;
    case icmDataAnalysis: return gstrIgnoredColsDataAnalysisIni;
    default: return QString();
    }
}

// With an empty table this gives a two-part server.database name; otherwise three parts.
QString ServerDatabaseTableSection(const QString &server, const QString &database, const QString &table)
{
    QString key = EncodePart(server) + QLatin1Char('.') + EncodePart(database);
    if (!table.isEmpty())
        key += QLatin1Char('.') + EncodePart(table);
    return key;
}

QString IgnoredColumnsKey(const QString &server, const QString &database, const ObjectRef &table)
{
    // An empty schema is stored as dbo; because every part is encoded, the key always splits into
    // exactly four parts, which OlderSection relies on.
    const QString schema = table.schema.isEmpty() ? kDefaultSchema : table.schema;
    return EncodePart(server) + QLatin1Char('.') + EncodePart(database) + QLatin1Char('.')
           + EncodePart(schema) + QLatin1Char('.') + EncodePart(table.name);
}

ObjectRef IgnoredColumnsTable(ServerInfo &server, const QString &dbName, const QString &table, long objectId)
{
    ObjectRef ref;
    ref.name = table;
    ref.id = objectId;
    // With an id, the lookup by id decides the table; if the lookup fails or finds nothing, the
    // name and id are returned without a schema, which IgnoredColumnsKey turns into dbo.
    if (objectId >= 1) {
        ObjectRef byId;
        bool found = false;
        if (ReadObjectRefById(server, dbName, objectId, byId, found) && found)
            return byId;
        return ref;
    }
    if (table.isEmpty())
        return ref;
    // The table readers take the first object of the name, so its schema is the one.
    const QString sql = ServerMajor(server) >= 9
        ? QStringLiteral("SELECT SCHEMA_NAME(uid) AS [schema], id FROM sysobjects WHERE name = ")
        : QStringLiteral("SELECT USER_NAME(uid) AS [schema], id FROM sysobjects WHERE name = ");
    ado::Recordset rs;
    if (RunCatalogQuery(server, sql + QuoteLiteral(table) + QStringLiteral(" ORDER BY id"), rs, dbName, true)
        && rs.isOpen() && !rs.eof())
        ref.schema = rs.text(0);
    return ref;
}

QString SectionFromKey(const QString &key)
{
    return key;
}

// Splits only at the first two dots, so for a four-part key `table` gets the decoded
// "schema.table" remainder.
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
    // A file that cannot be read has been reported once; the older section is not tried.
    if (ReadSection(path, SectionFromKey(key), columns) == 0 && IniLastError().isEmpty()) {
        const QString older = OlderSection(key);
        if (!older.isEmpty())
            ReadSection(path, older, columns);
    }
    return columns.size();
}

bool IgnoredColumnsFileExists(long mode)
{
    const QString path = GetIgnoredColsIniFile(mode);
    // As the file is read: one that is there but cannot be opened still counts.
    return !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
}

bool SaveIgnoredColumns(long mode, const QString &key, const QStringList &columns, long count)
{
    const QString path = GetIgnoredColsIniFile(mode);
    const QString section = SectionFromKey(key);
    // The current section is always removed first, so a saved list replaces the old one, and a
    // count of 0 clears it.
    QList<IniChange> changes{IniChange::removeSection(section)};
    // A dbo table's list saved before keys held the schema would come back otherwise.
    const QString older = OlderSection(key);
    if (!older.isEmpty())
        changes << IniChange::removeSection(older);
    // Keys are "0" to count-1, and a count larger than the list is cut to the list's length.
    for (long i = 0; i < count && i < columns.size(); ++i)
        changes << IniChange::set(section, QString::number(i), columns.at(i));
    QString reason;
    if (path.isEmpty()) {
        reason = QStringLiteral("No list of ignored columns belongs to mode ") + QString::number(mode)
                 + QLatin1Char('.');
    } else {
        // A QvnError thrown while writing supplies its description as the reason shown.
        try {
            // One locked write: all of the list or nothing of it.
            if (IniApplyChanges(path, changes))
                return true;
            reason = IniLastError();
        } catch (const QvnError &e) {
            reason = e.description();
        }
    }
    // Every failed path, including an unknown mode, ends in this one message box and returns
    // false.
    MessageService::show(QStringLiteral("Saving list of ignored columns failed.") + kCrLf + kCrLf + reason,
                         QString(), MsgIcon::Exclamation);
    return false;
}

long LoadAllIgnoredColumns(long mode, QString &reportText, QVector<IgnoredColumnRecord> &records)
{
    reportText.clear();
    records.clear();
    // Runs inside RunGuarded, so an exception stops the load and leaves the records and text read
    // so far.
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
                // One report line per column: "server, database, table, column" followed by CR LF.
                reportText += server + QStringLiteral(", ") + database + QStringLiteral(", ") + table
                              + QStringLiteral(", ") + r.Column + kCrLf;
            }
        }
    });
    return records.size();
}
