#pragma once

#include "structure/CompareAllStructure.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The data half of compare-all and compare-selected: every table pair (all, or those
// chosen) is compared silently and the run writes the plain-text report of identical,
// differing, failed and one-sided tables. The progress dialog and the report window are
// reached through the hooks; the run itself needs no window.

/// How one table pair's silent comparison ended.
struct CompareAllPairResult {
    enum Kind { Identical, Different, Failed, Cancelled } kind = Failed;
    qint64 differentRecords = 0;
};

struct CompareAllDataInput {
    QString sourceServer, targetServer;
    QString sourceDb, targetDb;
    bool selective = false;
    QStringList sourceNames, targetNames;   ///< the chosen display names of a selective run
    QVector<CompareAllEntry> sourceTables, targetTables;  ///< the tables as listed, in list order
    bool bySchema = true;   ///< tables pair by schema and name (both servers 2005 or later)
};

struct CompareAllDataHooks {
    /// Compares one pair (the table's own name, without its schema; the two object ids).
    std::function<CompareAllPairResult(const QString &name, long sourceId, long targetId)> comparePair;
};

struct CompareAllDataResult {
    bool finished = false;        ///< the run reached its end (false: cancelled)
    QString report;
    bool differenceNoted = false;
    bool anyFailed = false;       ///< a pair could not be compared (failed or stopped)
    long notFound = 0;            ///< chosen tables that neither database holds
};

/// Runs the data comparison of all (or the chosen) table pairs. `progress` is polled for a
/// cancel before every table of either pass and after every pair, and is shown the table
/// being compared ("" when a pass ends).
CompareAllDataResult CompareAllData(const CompareAllDataInput &input, const CompareAllDataHooks &hooks,
                                    RunProgress *progress = nullptr);

/// "There are no tables in Source database." ... for both sides.
QString GetObjectCountsText(const QString &plural, const QString &singular, long sourceCount, long targetCount);

/// The table lists of both databases and a silent PerformDataComparison per pair (the sides'
/// catalog readers for the servers). The report goes into `report`; false when the lists could
/// not be read or the run was cancelled (see CompareAllData for `progress`). `notFound`
/// receives the number of chosen tables that neither database holds.
bool CompareAll_Data(const QString &sourceDb, const QString &targetDb, bool selective,
                     const QStringList &sourceNames, const QStringList &targetNames, QString *report,
                     bool *anyFailed = nullptr, RunProgress *progress = nullptr, long *notFound = nullptr);
