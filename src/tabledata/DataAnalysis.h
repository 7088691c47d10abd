#pragma once

#include "core/ColumnInfo.h"
#include "core/RunProgress.h"
#include "core/ServerInfo.h"
#include "tabledata/ValueTally.h"

#include <QString>
#include <QVector>
#include <functional>

// The scan of the data analyser: the values of every column of a table, one query per
// column, each column's values tallied. No widgets: the analyser window shows the scan
// through RunProgress and fills its grid from the tally after each column.

struct DataAnalysisInput {
    QString dbName;
    QString extTableName;         ///< the bracketed, schema-qualified name that stands after FROM
    QVector<ColumnInfo> columns;  ///< the analysed columns, in order
    long long rows = 0;           ///< values to read per column (from the records box)
    long long recordCount = 0;    ///< the table's counted rows; `rows` at or above it reads every row
};

/// Runs the scan. Column i is announced as type line i with its name; then its rows read
/// so far go to step (of the rows expected), at most every yield interval, each time
/// followed by a cancel poll; at the column's end step tells the last figure. The cancel is
/// polled too before each column, once its query has run and after `columnDone` (called
/// with the tally of each column read, also of one cut short by a cancel). A failed query
/// or row is reported as the window always did and ends the scan. True when every column
/// was read to its end; nullptr progress: silent, never cancelled.
bool RunDataAnalysis(ServerInfo &server, const DataAnalysisInput &input, ValueTally &tally, RunProgress *progress,
                     const std::function<void(const ColumnInfo &column)> &columnDone);

/// Milliseconds between two progress updates and cancel polls while rows are read; tests
/// use 0 (every row). Negative restores the default.
void SetDataAnalysisYieldInterval(int ms);
