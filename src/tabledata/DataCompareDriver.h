#pragma once

#include <QString>
#include <array>

// Entry points of one table-pair data comparison: the stored or chosen settings in, the
// status window, the result wording and the differences window.

/// Everything one run needs; names and ids come from here, not from the panes.
struct DataCompareRequest {
    QString sourceDb, targetDb;
    QString sourceTable, targetTable;
    QString sourceOrderBy, targetOrderBy;
    qint64 sourceStart = 0, targetStart = 0;
    long method = 0;
    std::array<QString, 3> sourceKeys, targetKeys;
    QString exportPath;
    long exportType = 0;
    bool showDiffRecords = true;
    bool silent = false;
    long sourceId = 0, targetId = 0;
    bool wrapInQuotes = false;
    bool autoExport = false;
};

/// What a run hands back to every caller.
struct DataCompareOutput {
    bool identical = false;
    bool failed = false;       ///< could not be read, or refused
    bool cancelled = false;
    qint64 sourceCount = 0, targetCount = 0, differentRecords = 0;
    QString resultText;        ///< in a silent run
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
