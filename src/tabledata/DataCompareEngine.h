#pragma once

#include "core/RunProgress.h"
#include "core/ServerInfo.h"
#include "platform/ado/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>
#include <functional>

// Compares the rows of one Source table with one Target table, record by record or by up
// to three key columns. No widgets: progress, the differing records and the cancel request
// travel through a sink.

/// Kind of a row of the differences grid; each has a fixed back colour.
enum class DiffRowKind { PairSource, PairTarget, OnlyInSource, OnlyInTarget };

/// Back colour of a grid row kind, as 0xRRGGBB.
unsigned DiffRowColour(DiffRowKind kind);

/// One row of the differences grid.
struct DiffGridRow {
    qint64 number = 0;        ///< record number shown in the first column
    DiffRowKind kind = DiffRowKind::OnlyInSource;
    QStringList texts;        ///< one per compared column; NULL shows as "Null"
    QVector<bool> red;        ///< per column: the value differs from the other row of its pair
    QString note;             ///< a word on the row as a whole, shown beside it; "" none
};

/// One side of a comparison.
struct DataCompareSide {
    ServerInfo server;
    QString database;
    QString table;            ///< name as listed (column list, ignored-columns section)
    QString qualifiedName;    ///< bracketed name that stands after FROM
    QString orderBy;          ///< " ORDER BY ... " or ""
    qint64 start = 0;         ///< record-by-record start record; 1 or less: the first
    std::array<QString, 3> keys;  ///< key column names; "" or "No Field": not set
    long objectId = 0;        ///< below 1: the table is looked up by name
    qint64 count = 0;         ///< counted by the caller; only steers the progress
    /// The table's column names when the caller read them with no column ignored (a run
    /// over many tables reads every table's at once); unset: read for the table.
    std::optional<QStringList> columns;
};

struct DataCompareParams {
    DataCompareSide source;
    DataCompareSide target;
    long method = 0;          ///< DataCompMethod: 1 by key, else record by record
    bool showDiffRecords = true;
    qint64 maxRows = 500;     ///< records (a pair is one) that go into the grid
    bool caseSensitive = false;
    /// Memory for the Target's key table of a by-key run; a larger table is split by key
    /// into parts on disk, compared one part at a time.
    qint64 keyTableBudget = qint64(160) << 20;
};

enum class DataCompareOutcome { Identical, Different, Failed, Cancelled };

struct DataCompareResult {
    DataCompareOutcome outcome = DataCompareOutcome::Failed;
    QString failure;          ///< why it failed (the message to show), "" otherwise
    qint64 sourceRows = 0;    ///< rows read from each side (the figures shown)
    qint64 targetRows = 0;
    qint64 differentRecords = 0;
    qint64 shownRecords = 0;  ///< records put into the grid (a pair is one)
    bool capped() const { return shownRecords < differentRecords; }
};

/// Where a run reports to: its progress (step: `done` of `total` records, at most about
/// every 100 ms), its cancel (polled for every row and field it reads) and the grid.
class DataCompareSink : public RunProgress
{
public:
    ~DataCompareSink() override;
    /// 3 reading the Source, 4 reading the Target, 5 comparing.
    virtual void phase(int phase);
    /// The grid's columns, before any row; `numeric`: per column, its values are numbers
    /// on both sides.
    virtual void columns(const QStringList &names, const QVector<bool> &numeric);
    virtual void addRow(const DiffGridRow &row);
    /// The Stop of a data comparison (gblnCancelProcess).
    bool cancelled() override;
};

/// Number of key levels in use: key 2 counts only when set, key 3 only when 2 and 3 are.
int KeyLevelCount(const std::array<QString, 3> &keys);
bool KeyIsSet(const QString &key);

/// The refusal of a by-key run before any row is read, "" when the keys may be used.
/// `sourceColumns` and `targetColumns` are the compared columns of each side (letter
/// case ignored).
QString KeySelectionRefusal(const std::array<QString, 3> &sourceKeys,
                            const std::array<QString, 3> &targetKeys,
                            const QStringList &sourceColumns, const QStringList &targetColumns,
                            const QString &sourceTable, const QString &targetTable);

/// Bytes the temporary files of comparisons by key held at most since the last call (they
/// are unlinked at once, so nothing outside the program sees them).
qint64 TakeDataCompareTempPeak();

/// The text shown when a table could not be read.
QString DataReadFailureText();

/// How the run reaches a server: GetAdoRS by default; tests put a failing reader here.
using DataCompareOpener = std::function<long(ServerInfo &server, const QString &sql,
                                             ado::Recordset &rs, const QString &dbName)>;

class DataCompareEngine
{
public:
    /// `sink` nullptr: the run is silent and never cancelled.
    DataCompareEngine(DataCompareParams params, DataCompareSink *sink);
    void setOpener(DataCompareOpener opener) { m_open = std::move(opener); }

    /// Runs the whole comparison once.
    DataCompareResult run();

    /// The compared columns of each side after a run has read the catalogs.
    QStringList sourceColumns() const { return m_sourceCols; }
    QStringList targetColumns() const { return m_targetCols; }

private:
    struct Side;
    class KeyRun;
    bool prepareColumns();
    bool openSide(Side &side, int which, DataCompareResult *r);
    DataCompareResult runRecordByRecord(Side &s, Side &t);
    DataCompareResult runByKey(Side &s, Side &t);
    void tick(qint64 done, qint64 total);
    bool fail(DataCompareResult *r) const;

    DataCompareParams m_p;
    /// The sink of a run given none: takes nothing, never cancels.
    struct SilentSink : DataCompareSink {
        bool cancelled() override { return false; }
    };
    DataCompareSink *m_sink;
    SilentSink m_nullSink;
    DataCompareOpener m_open;
    QStringList m_sourceCols;   ///< compared columns (names as the Source has them)
    QStringList m_targetCols;   ///< the Target's own list, when the trial failed
    QVector<int> m_targetIndex; ///< per Source column: Target field index, -1 none
    bool m_byName = false;
    qint64 m_lastTick = -1;
};
