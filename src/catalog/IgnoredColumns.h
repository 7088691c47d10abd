#pragma once

#include "catalog/ObjectRef.h"
#include "core/ColumnInfo.h"
#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>
#include <QVector>

/// Which list of ignored columns applies.
enum IgnoreColumnsMode { icmDataComparison = 1, icmStructureComparison = 2, icmDataAnalysis = 3 };

/// One ignored column in the list of all ignored columns of a mode.
struct IgnoredColumnRecord {
    QString Server;
    QString Database;
    QString Table;
    QString Column;
};

/// The .ini file of a mode; "" for any other mode.
QString GetIgnoredColsIniFile(long mode);

/// The section of a table in the ignored-columns files: server, database, schema and
/// table joined by "." (a table of unknown schema is dbo's). Within each part "%" and
/// "." (and the characters a section line cannot hold) are written as "%25", "%2E", ...,
/// so the parts split back whatever the names hold; plain names keep their plain form.
/// Every reader and writer of the lists takes its key from here.
QString IgnoredColumnsKey(const QString &server, const QString &database, const ObjectRef &table);

/// Server, database and table joined by "." with the parts encoded as above: the
/// sections of the table comparison settings, and of lists saved before the schema
/// was part of the key (a dbo table's list is still found there).
QString ServerDatabaseTableSection(const QString &server, const QString &database, const QString &table);

/// The table a list belongs to: by id when the id is 1 or more, else the first table of
/// that name. A table that cannot be looked up keeps the name alone (dbo's list).
ObjectRef IgnoredColumnsTable(ServerInfo &server, const QString &dbName, const QString &table, long objectId);

/// The section name of a key: the key itself.
QString SectionFromKey(const QString &key);

/// The ignored columns of a table (key from IgnoredColumnsKey), in file order.
long GetIgnoredColumns(long mode, const QString &key, QStringList &columns);

/// False when the mode keeps no file of ignored columns at all (none was ever saved):
/// no table has any then, and a pass over many tables need not ask for each.
bool IgnoredColumnsFileExists(long mode);

/// Replaces the table's list at once; a count of 0 removes it. Every name is checked
/// before anything is changed: a name the file cannot hold, or a file that cannot be
/// written, leaves the stored list as it was, is shown to the user and gives false.
bool SaveIgnoredColumns(long mode, const QString &key, const QStringList &columns, long count);

/// Every ignored column of a mode as records and as report lines
/// "server, database, table, column" (CR LF after each). Returns their number.
long LoadAllIgnoredColumns(long mode, QString &reportText, QVector<IgnoredColumnRecord> &records);

/// Splits a section name back into its three parts; the table part of a key holding a
/// schema reads schema.table.
void SplitSection(const QString &section, QString &server, QString &database, QString &table);
