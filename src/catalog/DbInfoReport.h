#pragma once

#include "catalog/CatalogOptions.h"
#include "catalog/ObjectLists.h"
#include "core/ErrorReport.h"
#include "core/ObjectTypeTable.h"
#include "core/RunProgress.h"
#include "core/ServerInfo.h"
#include "platform/ado/Recordset.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

/// A read of the report that failed. The run goes on past each (the section it belongs to
/// ends with the abort line), except past an error thrown out of the run.
struct DbInfoFailure {
    enum Read {
        List,             ///< a type's list query
        TableName,        ///< a table's name look-ups (see `name`)
        RowCount,         ///< a table's count query
        RowCountThrown,   ///< an error thrown while counting
        ListThrown,       ///< an error thrown while a list was turned into text
        Thrown            ///< an error thrown out of the run: no report
    } read;
    GuardedError error;
    ObjectSqlNameRead name;   ///< TableName: the failed look-ups and the name they left
};

// The database information report: every table with its record count, then the
// procedures, functions, views, triggers and relationships of one pane's database, as
// plain text with CR LF line ends. The window that shows its progress lives in catalogui.

/// What a report run is told and asked while it works. Every member may be empty.
struct DbInfoProgress {
    /// The window that shows the run (nullptr: silent, never cancelled). Its cancelled() is
    /// polled before each object type, after each list query and before each object, and
    /// true ends the run without a report; type line `k` (0 tables ... 5 relationships)
    /// shows the stage; currentObject is the object being processed ("" when a list
    /// starts).
    RunProgress *view = nullptr;
    /// The clock of the date line; the current time when empty.
    std::function<QDateTime()> now;
    /// The bracketed, schema-qualified name of a table given by its list name and id;
    /// "" when it could not be found. Empty: GetExtendedObjectName.
    std::function<QString(const QString &name, long id)> tableSqlName;
    /// Records of a table by that name; -1 when counting failed. Empty:
    /// GetNumberOfRecordsInTable.
    std::function<qint64(const QString &sqlName)> countRows;
    /// A read that failed, when it fails (it is handed back with the result as well).
    std::function<void(const DbInfoFailure &failure)> failed;
};

/// The line that ends a section whose list could not be read or counted.
inline const QString kDbInfoAbortLine = QStringLiteral("*** OPERATION ABORTED - ERROR OCCURRED.***");

/// Leading blanks of line n of a numbered list: 3, 2 or 1 for a number of 1, 2 or 3
/// digits, none from 4 digits on.
QString GetNumberPadding(long n);

/// A whole number with "," between groups of three digits ("#,##0"), whatever the locale.
QString FormatThousands(qint64 n);

/// " (1 record)", " (0 records)", " (1,234 records)".
QString RecordCountSuffix(qint64 count);

/// The list text of one object type from a list query's record set (name in field 0, id
/// in field 2): one line per object, numbered when asked, tables with their record count.
/// A count that fails ends the text with the abort line. A cancel returns what was built
/// so far and sets `cancelled`. Reports a failed read as the readers under it always did.
QString RecordsetToString(ado::Recordset &rs, ObjectType lngType, ServerInfo &server, const QString &dbName,
                          bool numbered, const DbInfoProgress &progress, bool *cancelled = nullptr);
/// RecordsetToString's reading, which never reports: each failed read is appended to
/// `failures` (when given) and told to progress.failed.
QString ReadRecordsetToString(ado::Recordset &rs, ObjectType lngType, ServerInfo &server, const QString &dbName,
                              bool numbered, const DbInfoProgress &progress, bool *cancelled = nullptr,
                              QVector<DbInfoFailure> *failures = nullptr);

/// Reports a failed read of the report in the words of the routine that read it: the data
/// layer's report (unless error messages are off), the count's message, or the report's
/// own for an error thrown out of the run.
void ReportDbInfoFailure(const DbInfoFailure &failure);

/// The filter line of a side's pane: its schema filter when that is on with names, else
/// its owner filter when that is on with names; "" when none applies.
QString DbInfoFilterLine(Side side);

/// What ReadDbInfoReport built.
struct DbInfoReportRead {
    QString report;       ///< "" when the run was cancelled or an error was thrown out of it
    bool cancelled = false;
    QVector<DbInfoFailure> failures;   ///< every failed read, in order
};

/// BuildDbInfoReport's reading, which never reports: `options` narrow the lists and
/// `filterLine` ("" for none) names the filter in the report. The error is the first
/// failure met; a report whose lists or counts failed is still built, with abort lines.
ReadResult<DbInfoReportRead> ReadDbInfoReport(ServerInfo &server, const QString &dbName,
                                              const CatalogOptions &options, const QString &filterLine,
                                              const DbInfoProgress &progress);

/// Builds the report of `dbName` on `server` for pane `side` (whose schema filter narrows
/// the lists and is named in the report) into `report`, reporting each failed read as it
/// happens. False, with `report` untouched, when the run was cancelled or failed.
bool BuildDbInfoReport(ServerInfo &server, const QString &dbName, Side side,
                       const DbInfoProgress &progress, QString &report);
