#pragma once

#include "comparison/ComparisonResult.h"
#include "comparison/ComparisonSpec.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Entry points of one table-pair data comparison: the stored or chosen settings in, the
// status window, the result wording and the differences window.

/// Everything one run needs; names and ids come from here, not from the panes. The
/// comparison it describes (databases, tables and their ids, method, export) is the one a
/// saved process keeps, so a replay hands its process on whole and the differences window
/// saves it as it ran; the rest is how this run reads the tables and words its result.
struct DataCompareRequest : ComparisonSpec {
    DataCompareRequest()
    {
        CompType = 0;
        CompSubType = 40;
        CompMethod = 0;
    }
    QString sourceOrderBy, targetOrderBy;
    qint64 sourceStart = 0, targetStart = 0;
    std::array<QString, 3> sourceKeys, targetKeys;
    bool showDiffRecords = true;
    bool silent = false;
    bool autoExport = false;
    /// The tables' names as SQL text when the caller knows them (a run over many tables
    /// takes them from its lists); "" to look them up by id or name.
    QString sourceSqlName, targetSqlName;
    /// The tables' column names when the caller read them with none ignored; unset: read
    /// for the pair.
    std::optional<QStringList> sourceColumns, targetColumns;
};

/// What a run hands back to every caller: the result of any comparison (`reportText` is
/// the worded result in a silent run; the counts are set once both tables were read), with
/// the verdict and whether the user cancelled.
struct DataCompareOutput : ComparisonResult {
    bool identical = false;
    bool cancelled = false;
};

/// Runs one comparison through the status window, words the result and, when differing
/// records are shown, shows the differences window. Uses the sides' servers.
DataCompareOutput RunDataComparison(const DataCompareRequest &request);

/// Compares one table pair with the options dialog (not silent and ShowDataCompOpt on, or
/// `forceDialog`, which is reset) or the stored settings. A cancelled dialog runs nothing.
DataCompareOutput PerformDataComparison(const QString &sourceDb, const QString &targetDb,
                                        const QString &sourceTable, const QString &targetTable,
                                        bool &forceDialog, bool silent, bool showDiffRecords,
                                        long sourceId, long targetId);

/// The request of a run from the two tables' stored settings (the Target's method wins).
DataCompareRequest RequestFromStoredSettings(const QString &sourceDb, const QString &targetDb,
                                             const QString &sourceTable, const QString &targetTable,
                                             long sourceId, long targetId);

/// The information message shown when more records differ than the grid may show.
QString MaxRowsNoteText(qint64 differentRecords, qint64 maxRows);
/// The counts text of a run without shown differences.
QString DifferentCountsText(qint64 sourceCount, qint64 targetCount, qint64 different);
