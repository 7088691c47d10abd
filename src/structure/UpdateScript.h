#pragma once

#include "core/ColumnInfo.h"

#include <QString>
#include <QVector>

// The table update script: compares the columns and indexes of a Source and a Target table
// (CompareStatus: 1 only in the Target, 2 only in the Source, 3 different, 4 the same) and
// builds the T-SQL that turns the Target table's columns into the Source table's.

/// The parts of a column definition line as the table-structure reader builds it:
/// "[name] [type] (size) IDENTITY(s,i) NOT NULL CONSTRAINT [DF] DEFAULT (value)".
struct ColumnDefinitionParts {
    QString typeText;        ///< "[nvarchar] (50)", as written
    QString identityText;    ///< "IDENTITY(1,1)" or ""
    bool notNull = false;
    QString constraintName;  ///< the default constraint's name, "" for none
    QString defaultText;     ///< "(0)", "" for none
};

/// False when the line is not a column definition of that form.
bool ParseColumnDefinition(const QString &definition, ColumnDefinitionParts &parts);

/// Marks both column arrays (last index -1 for none), counts them and builds Script: one
/// ALTER TABLE statement per line (CR LF after each), in this order: for each Source column,
/// ADD when only the Source has it, else when it differs ALTER COLUMN with its type and
/// nullability, its default going through its constraint; then for each Target-only column
/// its default constraint dropped and DROP COLUMN. The table is [Schema].[Table] ([Table]
/// for an empty schema). Script is "" when nothing differs. False (after the error report)
/// when a definition could not be read; the statuses and counts are then as far as they got.
bool UpdateScript_Tables(const QString &SchemaName, const QString &TableName,
                         QVector<ColumnInfo> &SourceColumns, long SourceLast,
                         QVector<ColumnInfo> &TargetColumns, long TargetLast, long &nOnlyTarget,
                         long &nOnlySource, long &nDifferent, long &nSame, QString &Script);

/// The statements that turn the Target column into the Source one (each ended by CR LF),
/// addressed to `quotedTable`. Throws QvnError when a definition cannot be read.
QString ScriptColDiffs(const QString &quotedTable, const ColumnInfo &SourceColumn,
                       const ColumnInfo &TargetColumn);

/// Marks both index arrays (0 to count - 1) by exact name and definition and counts them.
/// With IgnoreIndexes every index is the same and nSame is the Source count.
bool CompareIndexes(QVector<ColumnInfo> &SourceIndexes, long SourceCount, QVector<ColumnInfo> &TargetIndexes,
                    long TargetCount, bool IgnoreIndexes, long &nOnlyTarget, long &nOnlySource,
                    long &nDifferent, long &nSame);
