#pragma once

// The types SQL Server documents for the columns of the system tables and catalog views this
// server answers (sysobjects, sys.columns, INFORMATION_SCHEMA.TABLES...). The views are built
// in SQLite, which keeps no type for a column worked out by an expression (a constant, a CASE):
// these are the types the rewriter reads such columns with.

#include <QString>

namespace localserver {

/// The documented type of column `column` of the catalog view whose physical name is `view`
/// ("sysobjects", "sys_columns", "INFORMATION_SCHEMA_TABLES"...), as type text ("int",
/// "nvarchar(128)", "char(2)", "datetime"...); "" for a view or column not listed.
QString catalogColumnType(const QString &view, const QString &column);

} // namespace localserver
