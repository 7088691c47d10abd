#include "tabledata/DataAnalysis.h"

#include "catalog/DataAccess.h"
#include "core/ErrorReport.h"
#include "core/QvnError.h"
#include "core/SqlText.h"

#include <QElapsedTimer>

namespace {

const QString kModule = QStringLiteral("frmDataAnalyze");
constexpr int kDefaultYieldMs = 100;
constexpr long long kMaxRowsPerClockRead = 4096;
constexpr qint64 kQuickRowsNs = 5000000; // rows between two clock readings taking less come quickly
int g_yieldMs = kDefaultYieldMs;

/// One column's values into `tally`. False when the query or a row failed (reported);
/// true otherwise, also when a cancel cut the column short.
bool analyzeColumn(ServerInfo &server, const DataAnalysisInput &in, const ColumnInfo &column, ValueTally &tally, RunProgress *progress)
{
    bool result = false;
    RunGuarded(kModule, QStringLiteral("AnalyzeColumn"), [&]() {
        tally.clear();
        const long long n = qMax(1LL, in.rows);
        // A name is always quoted: a column named with "]" must not change the query.
        QString sql;
        if (n >= in.recordCount)
            sql = QStringLiteral("SELECT ") + QuoteName(column.strName) + QStringLiteral(" FROM ") + in.extTableName;
        else
            sql = QStringLiteral("SELECT TOP ") + QString::number(n) + QLatin1Char(' ') + QuoteName(column.strName)
                  + QStringLiteral(" FROM ") + in.extTableName;
        ado::Recordset rs;
        long errNumber = 0;
        QString errText;
        if (GetAdoRS(server, ado::adCmdText, sql, rs, in.dbName, &errNumber, &errText) == -1)
            throw QvnError(errNumber ? errNumber : -1, errText.isEmpty() ? QStringLiteral("The query failed.") : errText);
        if (RunCancelled(progress)) {
            result = true;
            return;
        }
        // With TOP the server returns at most n rows; without it every row is read, also
        // rows added since the count.
        const long long estimate = n >= in.recordCount ? in.recordCount : n;
        tally.reserve(estimate);
        // The clock is read every few thousand rows, not every row: while the rows come
        // quickly the rows between two readings double (up to kMaxRowsPerClockRead), and
        // they halve when rows come slowly, so that a cancel is noticed soon whatever a row
        // costs. Tests that yield at every row read it at every row.
        QElapsedTimer clock;
        clock.start();
        qint64 lastYieldNs = 0;
        qint64 lastClockNs = 0;
        long long clockStep = 1;
        long long nextClock = 1;
        long long k = 0;
        const ado::FieldInfo field = rs.fieldInfo(0);
        static const QVariant kNoValue;
        while (!rs.eof()) {
            const QVector<QVariant> &row = rs.row();
            tally.add(row.isEmpty() ? kNoValue : row.at(0), field);
            ++k;
            rs.moveNext();
            if (k < nextClock || !progress)
                continue;
            const qint64 now = clock.nsecsElapsed();
            clockStep = now - lastClockNs < kQuickRowsNs ? qMin(clockStep * 2, kMaxRowsPerClockRead) : qMax(clockStep / 2, 1LL);
            lastClockNs = now;
            nextClock = k + (g_yieldMs == 0 ? 1 : clockStep);
            if (now - lastYieldNs >= g_yieldMs * 1000000LL) {
                progress->step(k, qMax(1LL, estimate));
                const bool stop = progress->cancelled();
                lastYieldNs = lastClockNs = clock.nsecsElapsed();
                if (stop) {
                    result = true;
                    return;
                }
            }
        }
        if (progress)
            progress->step(k, k);
        if (rs.error().isError())
            throw QvnError(rs.error().number ? rs.error().number : -1, rs.error().description);
        result = true;
    });
    return result;
}

} // namespace

void SetDataAnalysisYieldInterval(int ms)
{
    g_yieldMs = ms < 0 ? kDefaultYieldMs : ms;
}

bool RunDataAnalysis(ServerInfo &server, const DataAnalysisInput &input, ValueTally &tally, RunProgress *progress,
                     const std::function<void(const ColumnInfo &column)> &columnDone)
{
    for (qsizetype i = 0; i < input.columns.size(); ++i) {
        const ColumnInfo &column = input.columns.at(i);
        if (progress)
            progress->typeLine(int(i), column.strName);
        if (RunCancelled(progress) || !analyzeColumn(server, input, column, tally, progress))
            return false;
        if (columnDone)
            columnDone(column);
        if (RunCancelled(progress))
            return false;
    }
    return true;
}
