/*
 * Puts one server record, one database and one set of options behind a single object whose methods
 * forward to the free catalog reader functions. Each method passes the borrowed server record and
 * m_database, plus options() where the reader takes options. A reader built with fixed options
 * always uses them. A reader made by SideReader has none, so options() reads the settings and that
 * side's schema filter again at every call, and objectList also keeps the listed permissions for
 * the side. ReadAll adapts the whole-database readers, which fill a container and answer a flag
 * plus an error number and text, to ReadResult.
 */
#include "catalog/CatalogReader.h"

#include "catalog/CatalogQuery.h"
#include "catalog/ObjectScripts.h"
#include "catalog/Owners.h"
#include "catalog/RecordCount.h"
#include "catalog/Schemas.h"
#include "core/Settings.h"

namespace {

/// A whole-database read that answers with a flag and an error's number and text.
template <class T, class Read>
ReadResult<T> ReadAll(Read &&read)
{
    // The reader fills result.value in place; only when it answers false is the error built from
    // the number and text it wrote.
    ReadResult<T> result;
    long number = 0;
    QString description;
    if (!read(result.value, &number, &description))
        result.error = ErrorOf(number, description);
    return result;
}

} // namespace

// m_side stays empty here, so this reader never consults the settings and never keeps permissions
// for a side.
CatalogReader::CatalogReader(ServerInfo &server, const QString &database, const CatalogOptions &options)
    : m_server(&server), m_database(database), m_options(options)
{
}

// m_options stays empty, so options() follows the settings; this constructor is reached only
// through SideReader.
CatalogReader::CatalogReader(ServerInfo &server, Side side, const QString &database)
    : m_server(&server), m_database(database), m_side(side)
{
}

long CatalogReader::serverMajor() const
{
    return ServerMajor(*m_server);
}

CatalogReader CatalogReader::inDatabase(const QString &database) const
{
    // The copy keeps the same m_server pointer, so both readers share and update one server
    // record.
    CatalogReader reader = *this;
    reader.m_database = database;
    return reader;
}

CatalogOptions CatalogReader::options() const
{
    // Options given to the constructor or to setOptions take precedence. Otherwise the settings
    // are read now, with the side's schema filter when m_side is set and none otherwise.
    if (m_options)
        return *m_options;
    return CatalogOptionsFromSettings(m_side);
}

void CatalogReader::setOptions(const CatalogOptions &options)
{
    m_options = options;
}

ServerSessionLease CatalogReader::holdSession() const
{
    return ServerSessionLease(*m_server, m_database);
}

bool CatalogReader::canConnect() const
{
    ado::Connection connection;
    // ADO_Connection_Open shows its own error report on failure; the connection is closed either
    // way, because only the outcome is wanted.
    const bool opened = ADO_Connection_Open(connection, *m_server, m_database);
    connection.close();
    return opened;
}

bool CatalogReader::canConnectQuietly(GuardedError *error) const
{
    ado::Connection connection;
    // OpenConnectionQuietly writes the reason only when `error` is non-null and shows nothing.
    const bool opened = OpenConnectionQuietly(connection, *m_server, m_database, error);
    connection.close();
    return opened;
}

ReadResult<ObjectListRead> CatalogReader::objectList(ObjectType type, const QString &extraCondition,
                                                     const CatalogProgress &progress) const
{
    ReadResult<ObjectListRead> result;
    ObjectListRead &out = result.value;
    // options() is evaluated once for this read. The permissions, the read's error and the
    // duplicate-name lookup error are written through out pointers into the result.
    const bool ok = ReadObjectList(*m_server, type, m_database, extraCondition, options(), out.list, out.count,
                                   &out.permissions, progress, &result.error, &out.lookupError);
    // A false answer with no error recorded still has to read as a failure. The step
    // kStepListNotConverted marks it, and ReportObjectListRead then reports no query error for
    // that step.
    if (!ok && !result.error) {
        result.error.failed = true;
        result.error.step = kStepListNotConverted;
    }
    if (m_side)
        KeepSidePermissions(*m_side, type, ok, out.permissions);
    return result;
}

ReadResult<long> CatalogReader::objectCount(ObjectType type) const
{
    return ReadObjectCount(*m_server, m_database, type);
}

ReadResult<ObjectSqlNameRead> CatalogReader::objectSqlName(ObjectRef &object, ObjectType type) const
{
    return ReadObjectSqlName(*m_server, m_database, object, type);
}

ReadResult<QString> CatalogReader::objectText(const ObjectRef &object) const
{
    return ReadObjectText(*m_server, object, m_database);
}

ReadResult<QString> CatalogReader::extras(const ObjectRef &object, ObjectType type) const
{
    return ReadExtras(*m_server, object, m_database, type);
}

ReadResult<QString> CatalogReader::relationshipText(const ObjectRef &foreignKey) const
{
    return ReadRelationshipText(*m_server, foreignKey, m_database);
}

ReadResult<QString> CatalogReader::constraintText(const ObjectRef &constraint) const
{
    ReadResult<QString> read;
    // CatchGuarded turns an error thrown inside the lambda into a GuardedError. When something is
    // thrown, the assignment never happens, so the value stays empty and only the caught error is
    // handed back.
    const GuardedError thrown =
        CatchGuarded([&] { read = ReadConstraintText(*m_server, constraint, m_database); });
    if (thrown)
        read.error = thrown;
    return read;
}

ReadResult<CreateStatementRead> CatalogReader::createStatement(const ObjectRef &object, ObjectType type,
                                                               const QString &separator, const QString &newName,
                                                               const QString &nameSuffix, bool noHeader) const
{
    // The server's name goes in alongside the record; the options are taken at call time.
    return ReadCreateStatement(*m_server, m_server->strName, m_database, object, type, separator, newName,
                               nameSuffix, noHeader, options());
}

ReadResult<TableStructureRead> CatalogReader::tableStructure(const ObjectRef &table, bool applyIgnored, long mode,
                                                             const QString &separator) const
{
    // The table is passed by its name and id rather than as the ObjectRef.
    return ReadTableStructure(*m_server, m_database, table.name, applyIgnored, mode, table.id, separator);
}

ReadResult<IndexesRead> CatalogReader::indexes(const ObjectRef &table, bool primaryKeyOnly,
                                               const QString &nameSuffix) const
{
    return ReadIndexes(*m_server, table, m_database, primaryKeyOnly, nameSuffix);
}

ReadResult<TableCreateTextRead> CatalogReader::tableCreateText(const ObjectRef &table, bool applyIgnored,
                                                               const QString &separator, bool primaryKeyOnly,
                                                               const QString &nameSuffix) const
{
    return ReadTableCreateText(*m_server, table.name, m_database, applyIgnored, table.id, separator, primaryKeyOnly,
                               nameSuffix, options());
}

ReadResult<QString> CatalogReader::tableConstraints(const ObjectRef &table) const
{
    return ReadTableConstraints(*m_server, table, m_database);
}

ReadResult<qint64> CatalogReader::rowCount(const ObjectRef &table) const
{
    // An unnamed table returns a default ReadResult, without an error and without querying the
    // server.
    if (table.name.isEmpty())
        return {};
    QString name = table.sqlText();
    return ReadRowCount(*m_server, name, m_database);
}

ReadResult<QStringList> CatalogReader::schemas() const
{
    return ReadAllSchemas(*m_server, m_database);
}

ReadResult<QStringList> CatalogReader::owners(bool sorted) const
{
    return ReadAllOwners(*m_server, m_database, sorted);
}

ReadResult<QString> CatalogReader::owner(const ObjectRef &object, ObjectType type) const
{
    return ReadOwner(*m_server, m_database, object, type);
}

ReadResult<ObjectSchemaRead> CatalogReader::objectSchema(const ObjectRef &object) const
{
    return ReadObjSchemaById(*m_server, m_database, object.id);
}

ReadResult<QHash<long, QString>> CatalogReader::allObjectTexts() const
{
    // `texts` is result.value inside ReadAll, so the whole-database reader fills the returned hash
    // directly.
    return ReadAll<QHash<long, QString>>([&](auto &texts, long *number, QString *description) {
        return ReadAllObjectTexts(*m_server, m_database, texts, number, description);
    });
}

ReadResult<QHash<long, QString>> CatalogReader::allRelationshipTexts() const
{
    return ReadAll<QHash<long, QString>>([&](auto &texts, long *number, QString *description) {
        return ReadAllRelationshipTexts(*m_server, m_database, texts, number, description);
    });
}

ReadResult<QHash<long, ConstraintText>> CatalogReader::allConstraintTexts() const
{
    return ReadAll<QHash<long, ConstraintText>>([&](auto &texts, long *number, QString *description) {
        return ReadAllConstraintTexts(*m_server, m_database, texts, number, description);
    });
}

ReadResult<QHash<long, TableCreateText>> CatalogReader::allTableCreateTexts(bool applyIgnored) const
{
    return ReadAll<QHash<long, TableCreateText>>([&](auto &texts, long *number, QString *description) {
        // options() is read when ReadAll calls the lambda, that is, once at the start of this
        // read.
        return ReadAllTableCreateTexts(*m_server, m_database, applyIgnored, options(), texts, number, description);
    });
}

CatalogReader SideReader(Side side, const QString &database)
{
    // Any value other than Target maps to Source, so gudtServ is only ever indexed by one of the
    // two sides.
    const Side s = side == Target ? Target : Source;
    return CatalogReader(gudtServ[s], s, database);
}
