#pragma once

#include "core/Utilities.h"   // GetCompMethodName

#include <QString>
#include <QStringList>
#include <array>

// The per-table data comparison settings (qvn_tables_comps.ini, one section per server,
// database and table) and the texts the data comparison builds from them.

/// The settings of one table as stored.
struct TableCompSettings {
    std::array<QString, 3> sortKeys;   ///< "" for a level not chosen
    qint64 start = 0;                  ///< OffsetStartRec; 0 and 1: the first record
    std::array<QString, 3> keys;       ///< "No Field" or "" for a level not chosen
    long method = 0;                   ///< CompMethod
};

/// The text that stands for an unset key field.
inline QString NoFieldText() { return QStringLiteral("No Field"); }

/// The section of a table in qvn_tables_comps.ini.
QString TableCompSection(const QString &server, const QString &database, const QString &table);

/// Reads a table's section; a missing file, section or key reads as "" and 0.
/// `found`, when given, tells whether the section has a CompMethod key.
TableCompSettings ReadTableCompSettings(const QString &server, const QString &database,
                                        const QString &table, bool *hasMethod = nullptr);

/// Writes a table's section in the dialog's key order; IgnoreColumn only for the Source.
bool SaveTableCompSettings(const QString &server, const QString &database, const QString &table,
                           const TableCompSettings &settings, bool isSource);

/// " ORDER BY [a], [b] " from up to three sort keys (a level after an empty one is not
/// used), "" without a first key. Names are quoted as identifiers.
QString BuildOrderByClause(const QString &key1, const QString &key2, const QString &key3);

/// "Source - a,b Target - c" from the two ignored-column lists, "" when both are empty.
QString IgnoredColumns_PutToString(const QStringList &source, const QStringList &target);

/// "Column ignored during comparison: ..." (or "Columns ..."), "" when none is ignored.
QString IgnoredColumnsResultLine(const QStringList &source, const QStringList &target);


/// A count as the data comparison shows it ("#,##0").
QString FormatCount(qint64 n);
