#pragma once

#include "core/ServerInfo.h"
#include "platform/ado/Recordset.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The database information report: every table with its record count, then the
// procedures, functions, views, triggers and relationships of one pane's database, as
// plain text with CR LF line ends. The window that shows its progress lives in catalogui.

/// What a report run is told and asked while it works. Every member may be empty.
struct DbInfoProgress {
    /// Polled before each object type, after each list query and before each object;
    /// true ends the run without a report.
    std::function<bool()> cancelled;
    /// Stage line `stage` (0 tables ... 5 relationships) shows `text`.
    std::function<void(int stage, const QString &text)> stage;
    /// The object being processed ("" when a list starts).
    std::function<void(const QString &name)> current;
    /// The clock of the date line; the current time when empty.
    std::function<QDateTime()> now;
    /// The bracketed, schema-qualified name of a table given by its list name and id;
    /// "" when it could not be found. Empty: GetExtendedObjectName.
    std::function<QString(const QString &name, long id)> tableSqlName;
    /// Records of a table by that name; -1 when counting failed. Empty:
    /// GetNumberOfRecordsInTable.
    std::function<qint64(const QString &sqlName)> countRows;
};

/// The object types of the report, in their order: tables, procedures, functions, views,
/// triggers, relationships.
inline constexpr long kDbInfoTypes[6] = {50, 10, 20, 30, 40, 60};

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
/// so far and sets `cancelled`.
QString RecordsetToString(ado::Recordset &rs, long lngType, ServerInfo &server, const QString &dbName,
                          bool numbered, const DbInfoProgress &progress, bool *cancelled = nullptr);

/// The filter line of a side's pane: its schema filter when that is on with names, else
/// its owner filter when that is on with names; "" when none applies.
QString DbInfoFilterLine(long side);

/// Builds the report of `dbName` on `server` for pane `side` (whose schema filter narrows
/// the lists and is named in the report) into `report`. False, with `report` untouched,
/// when the run was cancelled or failed.
bool BuildDbInfoReport(ServerInfo &server, const QString &dbName, long side,
                       const DbInfoProgress &progress, QString &report);
