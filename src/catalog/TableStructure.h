#pragma once

#include "catalog/CatalogOptions.h"
#include "catalog/ObjectRef.h"
#include "core/ColumnInfo.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QHash>
#include <QString>
#include <QVector>

/// A table's columns as GetTableStructure reads them.
struct TableStructureRead {
    QString text;
    QVector<ColumnInfo> columns;
    long ignoredCount = 0;
};

/// GetTableStructure's reading, which never reports: a failed query comes back as the
/// error (with what was read before it).
ReadResult<TableStructureRead> ReadTableStructure(ServerInfo &server, const QString &dbName, const QString &tableName,
                                                  bool applyIgnored, long mode, long objectId, const QString &separator);

/// What GetTableStructure reports for a failed read (unless error messages are off); it
/// is logged either way.
void ReportTableStructureError(const GuardedError &error, const ServerInfo &server, const QString &dbName,
                               const QString &tableName);

/// Reads a table's columns into `text` (one definition line per column, each followed
/// by `separator` and CR LF, the last line break removed) and into `columns`. With an
/// object id of 1 or more the table is read by id, else by name. With `applyIgnored` the
/// table's ignored columns of `mode` are left out; `ignoredCount` receives how many are
/// configured. On 2005 and later each line carries its DEFAULT constraint. A table that
/// does not exist gives an empty text and true; a failure is reported and gives false.
bool GetTableStructure(ServerInfo &server, const QString &dbName, const QString &tableName,
                       QString &text, QVector<ColumnInfo> &columns, long &lastIndex,
                       bool applyIgnored, long &ignoredCount, long mode, long objectId,
                       const QString &separator);

/// A table's indexes as GetIndexes reads them: the text, and each index as a ColumnInfo.
struct IndexesRead {
    QString text;
    QVector<ColumnInfo> indexes;
};

/// GetIndexes's reading, which never reports: a failed query comes back as the error.
/// The table is read by id when it has one, else by name.
ReadResult<IndexesRead> ReadIndexes(ServerInfo &server, const ObjectRef &table, const QString &dbName,
                                    bool primaryKeyOnly, const QString &nameSuffix);
ReadResult<IndexesRead> ReadIndexes(ServerInfo &server, const QString &tableName, const QString &dbName,
                                    bool primaryKeyOnly, const QString &nameSuffix);
/// How GetIndexes reports a failed ReadIndexes (unless error messages are off).
void ReportIndexesError(const GuardedError &error);

/// The table's indexes in index order, key columns in key order ("" when none). With
/// `primaryKeyOnly` only the clustered index. `nameSuffix` goes after the first index's
/// name when that index is the clustered one. With `fillArray` each index also becomes a
/// ColumnInfo (strName, strIndexDef, strDefinition = its last key column). `ok`, when
/// given, is false when the query failed.
QString GetIndexes(ServerInfo &server, const QString &tableName, const QString &dbName,
                   bool &primaryKeyOnly, QString &nameSuffix, bool fillArray,
                   QVector<ColumnInfo> &indexes, long &count, long objectId = 0,
                   bool *ok = nullptr);

/// A table's text as GetTableCreateText reads it, and how many columns are ignored.
struct TableCreateTextRead {
    QString text;
    long ignoredCount = 0;
};

/// GetTableCreateText's reading, which never reports: a failed query comes back as the
/// error (with the text read before it).
ReadResult<TableCreateTextRead> ReadTableCreateText(ServerInfo &server, const QString &tableName, const QString &dbName,
                                                    bool applyIgnored, long objectId, const QString &separator,
                                                    bool primaryKeyOnly, const QString &nameSuffix,
                                                    const CatalogOptions &options);

/// How GetTableCreateText reports a failed ReadTableCreateText of `tableName` (unless error
/// messages are off); nothing for no error.
void ReportTableCreateTextError(const GuardedError &error, const ServerInfo &server, const QString &dbName,
                                const QString &tableName);

/// The table text of the script panes and comparisons: the column lines, then, unless
/// indexes are ignored (or with primaryKeyOnly), a blank line and the index text. `ok`,
/// when given, is false when the table could not be read.
QString GetTableCreateText(ServerInfo &server, const QString &tableName, const QString &dbName,
                           bool applyIgnored, long &ignoredCount, long objectId,
                           const QString &separator, bool &primaryKeyOnly,
                           const QString &nameSuffix, bool *ok = nullptr);
/// The same with the indexes left out as options.ignoreIndexes says; the table is read
/// by id when it has one, else by name.
QString GetTableCreateText(ServerInfo &server, const ObjectRef &table, const QString &dbName,
                           bool applyIgnored, long &ignoredCount, const QString &separator, bool &primaryKeyOnly,
                           const QString &nameSuffix, const CatalogOptions &options, bool *ok = nullptr);

/// Number of the table's columns; -1 when they could not be read.
long GetColumnsCount(ServerInfo &server, const QString &dbName, const QString &tableName,
                     long mode, long objectId);

/// The readers of GetDefaultValue, GetDefaultConstraintName and GetTableConstraints:
/// they never report; a failed query comes back as the error.
ReadResult<QString> ReadDefaultValue(ServerInfo &server, const QString &dbName, long tableId, long columnId);
ReadResult<QString> ReadDefaultConstraintName(ServerInfo &server, const QString &dbName, long tableId, long defaultId);
ReadResult<QString> ReadTableConstraints(ServerInfo &server, const ObjectRef &table, const QString &dbName);
ReadResult<QString> ReadTableConstraints(ServerInfo &server, const QString &tableName, const QString &dbName);
/// How GetTableConstraints reports a failed ReadTableConstraints (unless error messages are off).
void ReportTableConstraintsError(const GuardedError &error);

/// Text of a column's default, "" when it has none.
QString GetDefaultValue(ServerInfo &server, const QString &dbName, long tableId, long columnId);

/// Name of a DEFAULT constraint (2005 and later); "" when not found. Never shows a window
/// for a failed query.
QString GetDefaultConstraintName(ServerInfo &server, const QString &dbName, long tableId,
                                 long defaultId);

/// A developer-script fragment (it declares @Database and @ErrorVal) that re-creates
/// the DEFAULT constraints of the table with `tableId` (by name without one: the first
/// table of that name) under its own schema; "" when there are none.
QString GetTableConstraints(ServerInfo &server, const QString &tableName, const QString &dbName,
                            long tableId = 0);

/// The table's columns less those ignored for data comparisons; with `join` the names go
/// into `columnList` joined by "," (bracketed as SQL identifiers when asked).
bool GetTableColumnNames(QVector<ColumnInfo> &columns, long &lastIndex, ServerInfo &server,
                         const QString &dbName, const QString &tableName, bool join,
                         bool bracketed, QString &columnList, long objectId);

/// A table's text as GetTableCreateText gives it, and how many of its columns are ignored.
struct TableCreateText {
    QString text;
    long ignoredCount = 0;
};

/// The text of every user table of a database, keyed by object id, each as
/// GetTableCreateText gives it by id (no separator, no primary-key-only mode, no name
/// suffix; the ignored columns of structure comparisons left out with `applyIgnored`):
/// a few queries for the whole database instead of a few per table. Nothing is reported;
/// false when a query failed, with the server's error in errNumber / errDescription.
/// The column names of every user table of a database in column order, keyed by object
/// id, as the single-table reader gives them without ignored columns: one query for the
/// whole database. Nothing is reported; false when the query failed.
bool ReadAllTableColumnNames(ServerInfo &server, const QString &dbName, QHash<long, QStringList> &names);

bool ReadAllTableCreateTexts(ServerInfo &server, const QString &dbName, bool applyIgnored,
                             const CatalogOptions &options, QHash<long, TableCreateText> &texts,
                             long *errNumber = nullptr, QString *errDescription = nullptr);
