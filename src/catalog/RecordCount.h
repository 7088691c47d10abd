#pragma once

#include "catalog/ObjectRef.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QString>

/// Number of rows of `tableName` in `dbName`, counted in 64 bits; -1 after a message when
/// the count failed; 0 for an empty name. When the table could only be found under its
/// schema, `tableName` comes back as [schema].[name] so the caller's statements find it.
qint64 GetNumberOfRecordsInTable(ServerInfo &server, QString &tableName, const QString &dbName);
/// The reader under it: the count, or the error met (never reported); a count that
/// came back empty is -1.
ReadResult<qint64> ReadRowCount(ServerInfo &server, QString &tableName, const QString &dbName);
/// The same for a table given by its parts ([schema].[name], or [name] alone).
qint64 CountRows(ServerInfo &server, const ObjectRef &table, const QString &dbName);
/// How GetNumberOfRecordsInTable tells of a count that failed (`thrown`: an error that
/// escaped the reader). Shown even while error messages are off, as it always was.
void ReportRowCountError(const GuardedError &error, bool thrown);

/// The server's product version text ("16.0.1000.6"), "" when none could be read. Never
/// shows a message.
QString GetServerVersion(const ServerInfo &server);

/// A table name as it goes into a statement: a name already written as bracketed parts
/// ([dbo].[Orders]) stays as it is; anything else is bracketed whole with "]" doubled.
QString BracketTableName(const QString &name);
