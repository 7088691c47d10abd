#pragma once

#include "platform/localserver/LocalServer.h"

struct sqlite3;

namespace localserver {

/// Version text that serverproperty('ProductVersion') answers.
QString productVersion(VersionProfile profile);
/// Major version number of a profile (8, 9, 15).
int majorVersion(VersionProfile profile);
/// Compatibility level of new databases (80, 90, 150).
int compatibilityLevel(VersionProfile profile);

/// Layout of a database file, kept in its `PRAGMA user_version`. A file of an older layout is
/// brought up to this one when it is opened; a file of a newer one is refused. 0 is a file
/// written before files carried the number, whose layout is that of 1. Layout 2 orders its
/// text keys by the English collation (files before it are reindexed when opened). In layout
/// 3 the stored table of a foreign key with ON DELETE / UPDATE SET DEFAULT holds the
/// defaults it writes (such tables of earlier files are made again when opened), and text
/// keys read ß as ss and œ as oe (earlier files are reindexed). In layout 4 a datetimeoffset
/// keeps its offset and compares by its instant in UTC (the QVNDTO collation): stored tables
/// with such a column are made again when an earlier file is opened. Layout 5 keeps whether a
/// CHECK or FOREIGN KEY constraint is disabled and whether it is trusted, and answers
/// sys.tables, sys.views and sys.procedures; the stored tables of an earlier file are given
/// the CHECK and FOREIGN KEY clauses of the constraints their catalog holds (no more, and a
/// foreign key added WITH NOCHECK too) when it is opened. In layout 6 a table with a
/// clustered primary key whose rows can be long keeps them in an ordinary table with its key
/// in an index beside it, and a plain read of it walks that index: a server of an earlier
/// layout would read such rows out of key order. Tables of earlier files stay as they are.
/// In layout 7 a clustered primary key keeps the order its columns are declared in (DESC
/// included), and a view over a keyed table reads its rows in key order: when an earlier
/// file is opened, its tables with a descending clustered key are made again, and its views
/// are made again from their definitions. In layout 8 a uniqueidentifier compares in SQL
/// Server's order (the QVNGUID collation): stored tables with such a column are made again
/// when an earlier file is opened.
constexpr int kFileFormat = 8;

/// Creates the SQL Server-shaped catalog inside a new, empty database file: base tables,
/// the compatibility, sys.* and INFORMATION_SCHEMA views, the standard types, users and
/// schemas. `isMaster` adds the list of databases.
bool createCatalog(sqlite3 *db, const QString &dbName, VersionProfile profile, bool isMaster, SqlError *err);

/// Brings the catalog tables and views of a database file of layout `format` (schema main of
/// `db`) up to this layout; its stored tables are the caller's business.
bool upgradeCatalog(sqlite3 *db, int format, SqlError *err);

/// SQL that gives the list of databases of a master made before databases could be taken
/// offline (in schema `schema`) the state of each, and its views that state.
QString databaseStatesSql(const QString &schema);

/// Physical name of a catalog view, "" when `schema`.`name` is none. `schema` may be empty.
/// `sysStar` is set for the sys.* views (absent on SQL Server 2000); `masterOnly` for the
/// list of databases, which lives in master.
QString catalogView(const QString &schema, const QString &name, bool *sysStar, bool *masterOnly);

/// A name quoted for SQLite ("a""b").
QString quoteId(const QString &name);
/// A string literal quoted for SQLite ('it''s').
QString quoteText(const QString &value);

} // namespace localserver
