#pragma once

#include "tabledata/DataCompareEngine.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

/// The progress window of one table-pair data comparison: on its first activation it
/// counts both tables and runs the comparison, showing its phases, the current record,
/// the progress and the elapsed time. Stop, Esc and the close box cancel the run; the
/// window stays alive until the run has returned.
class frmCompareStatus : public QDialog, public DataCompareSink
{
    Q_OBJECT
public:
    explicit frmCompareStatus(QWidget *parent = nullptr);

    /// Runs the comparison of `params` (counts and qualified names are filled here); the
    /// differing records go to `grid` when given. Returns the run's result; the counts in
    /// it are those counted when the comparison could not start.
    DataCompareResult ShowUp(const DataCompareParams &params, DataCompareSink *grid);

    /// Switches to phase 1-5 (counting first, counting second, reading first, reading
    /// second, comparing), then yields once.
    void ShowHideControls(int phase);
    void UpdateTimeElapsed();

    /// Texts of the status label in the order they were shown (for checks).
    const QStringList &statusHistory() const { return m_statusHistory; }
    /// The status texts of the last run of any status window.
    static QStringList lastStatusHistory();
    /// What the record counting found (-1 failed).
    qint64 countedSource() const { return m_count[0]; }
    qint64 countedTarget() const { return m_count[1]; }

    // DataCompareSink
    void phase(int phase) override;
    void step(qint64 done, qint64 total) override;
    void columns(const QStringList &names, const QVector<bool> &numeric) override;
    void addRow(const DiffGridRow &row) override;
    bool cancelled() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void RunComparison();
    void stop();

    DataCompareParams m_params;
    DataCompareSink *m_grid = nullptr;
    DataCompareResult m_result;
    QElapsedTimer m_clock;
    bool mblnActivated = false;
    bool m_running = false;
    bool m_stopped = false;
    qint64 m_count[2] = {0, 0};
    QStringList m_statusHistory;

    QLabel *lblServer1, *lblServer2, *lblDb1, *lblDb2, *lblTable1, *lblTable2;
    QLabel *lblRecsCount1, *lblRecsCount2, *lblCurRec, *lblTime, *lblStatus, *lblTimeCaption;
    QProgressBar *ProgressBar;
    QPushButton *cmdStop;
};
