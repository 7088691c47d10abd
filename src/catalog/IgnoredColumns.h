#pragma once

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

/// The section of a table in the ignored-columns files: server, database and table
/// joined by ".". Within each part "%" and "." are written as "%25" and "%2E", so the
/// parts split back even when a server or table name holds a dot; names without either
/// keep their plain form.
QString IgnoredColumnsKey(const QString &server, const QString &database, const QString &table);

/// The section name of a key: the key itself.
QString SectionFromKey(const QString &key);

/// The ignored columns of a table (key from IgnoredColumnsKey), in file order.
long GetIgnoredColumns(long mode, const QString &key, QStringList &columns);

/// Replaces the table's list; a count of 0 removes it.
void SaveIgnoredColumns(long mode, const QString &key, const QStringList &columns, long count);

/// Every ignored column of a mode as records and as report lines
/// "server, database, table, column" (CR LF after each). Returns their number.
long LoadAllIgnoredColumns(long mode, QString &reportText, QVector<IgnoredColumnRecord> &records);

/// Splits a section name back into its three parts.
void SplitSection(const QString &section, QString &server, QString &database, QString &table);
