#pragma once

#include "catalog/CatalogOptions.h"
#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectRef.h"
#include "catalog/ObjectSchema.h"
#include "catalog/ObjectTypes.h"
#include "catalog/PermissionRecord.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/SqlBuilders.h"
#include "catalog/TableStructure.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"
#include "core/TwoStrRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

/// A list of objects as a reader hands it back.
struct ObjectListRead {
    QVector<TwoStrRecord> list;
    long count = 0;
    QVector<PermissionRecord> permissions;   ///< the permission list's records
    GuardedError lookupError;                ///< a failed qualification of duplicate names
};

/// The step of an object list's error when its rows could not be taken over (no query
/// failed: there is nothing to tell beyond the list's absence).
inline constexpr int kStepListNotConverted = -20;

/// What the panes report of a failed object list (as GetObjectList does).
template <class T>
void ReportObjectListRead(const ReadResult<T> &read)
{
    ReportObjectListErrors(read.error.step == kStepListNotConverted ? GuardedError() : read.error,
                           read.value.lookupError);
}

/// The catalog of one database on one server, read with one set of options: the server
/// record, the database, the options (system objects, indexes, the schema filter) and,
/// while a run wants it, the session. Its methods are the catalog readers: each names the
/// object it reads by an ObjectRef and its kind by an ObjectType, and hands back a
/// ReadResult, reporting nothing; the caller reports what it wants told (the Report...
/// functions of the readers' headers say it the way the panes always have).
///
/// A reader borrows its server record: what a read learns of the server (its version, a
/// password asked for) stays in the record. Copies are cheap and share the record.
class CatalogReader
{
public:
    /// A reader of `server`'s database `database` with fixed `options`.
    explicit CatalogReader(ServerInfo &server, const QString &database = QString(),
                           const CatalogOptions &options = CatalogOptions());

    ServerInfo &server() const { return *m_server; }
    const QString &serverName() const { return m_server->strName; }
    /// Major version as the catalog queries see it (9 and above is 2005 or later).
    long serverMajor() const;
    const QString &database() const { return m_database; }
    void setDatabase(const QString &database) { m_database = database; }
    /// The same reader, of another database of the same server.
    CatalogReader inDatabase(const QString &database) const;

    /// The options the reads use: a pane's reader follows the settings and its side's
    /// schema filter as they stand at each read, unless options were set.
    CatalogOptions options() const;
    void setOptions(const CatalogOptions &options);

    /// The pane whose server this reader reads, if it reads one.
    std::optional<Side> side() const { return m_side; }

    /// Holds one session of the database for as long as the lease lives (a long run holds
    /// one per side).
    ServerSessionLease holdSession() const;
    /// Whether a connection to the database can be opened (closed again at once).
    bool canConnect() const;
    /// The same, telling nobody when it cannot: why, in `error`.
    bool canConnectQuietly(GuardedError *error = nullptr) const;

    // Object lists

    /// The objects of `type` (extraCondition narrows by name, as "LIKE 'x%'"). A pane's
    /// reader keeps the permissions it lists as the side's permission records.
    ReadResult<ObjectListRead> objectList(ObjectType type, const QString &extraCondition = QString(),
                                          const CatalogProgress &progress = {}) const;
    ReadResult<long> objectCount(ObjectType type) const;
    ReadResult<ObjectSqlNameRead> objectSqlName(ObjectRef &object, ObjectType type) const;

    // Scripts

    /// The text of a procedure, function, view or trigger.
    ReadResult<QString> objectText(const ObjectRef &object) const;
    /// Permissions and other extras of an object's script.
    ReadResult<QString> extras(const ObjectRef &object, ObjectType type) const;
    /// A foreign key's text (its id is the constraint's).
    ReadResult<QString> relationshipText(const ObjectRef &foreignKey) const;
    /// A primary-key constraint's text (its id is the table's). An error thrown while
    /// reading is handed back as the read's error.
    ReadResult<QString> constraintText(const ObjectRef &constraint) const;
    ReadResult<CreateStatementRead> createStatement(const ObjectRef &object, ObjectType type,
                                                    const QString &separator, const QString &newName,
                                                    const QString &nameSuffix, bool noHeader) const;

    // Tables

    ReadResult<TableStructureRead> tableStructure(const ObjectRef &table, bool applyIgnored, long mode,
                                                  const QString &separator = QString()) const;
    ReadResult<IndexesRead> indexes(const ObjectRef &table, bool primaryKeyOnly,
                                    const QString &nameSuffix = QString()) const;
    ReadResult<TableCreateTextRead> tableCreateText(const ObjectRef &table, bool applyIgnored,
                                                    const QString &separator, bool primaryKeyOnly,
                                                    const QString &nameSuffix) const;
    ReadResult<QString> tableConstraints(const ObjectRef &table) const;
    /// Rows of the table (its SQL text names it).
    ReadResult<qint64> rowCount(const ObjectRef &table) const;

    // Schemas and owners

    ReadResult<QStringList> schemas() const;
    ReadResult<QStringList> owners(bool sorted) const;
    ReadResult<QString> owner(const ObjectRef &object, ObjectType type) const;
    /// Schema (owner before 2005) of the object with the ref's id.
    ReadResult<ObjectSchemaRead> objectSchema(const ObjectRef &object) const;

    // The whole database at once, by object id

    ReadResult<QHash<long, QString>> allObjectTexts() const;
    ReadResult<QHash<long, QString>> allRelationshipTexts() const;
    ReadResult<QHash<long, ConstraintText>> allConstraintTexts() const;
    ReadResult<QHash<long, TableCreateText>> allTableCreateTexts(bool applyIgnored) const;

private:
    friend CatalogReader SideReader(Side side, const QString &database);
    CatalogReader(ServerInfo &server, Side side, const QString &database);

    ServerInfo *m_server;
    QString m_database;
    std::optional<CatalogOptions> m_options;
    std::optional<Side> m_side;
};

/// The reader of a pane's side: its server is the pane's server record, its options the
/// settings with the side's schema filter as they stand at each read.
CatalogReader SideReader(Side side, const QString &database = QString());
