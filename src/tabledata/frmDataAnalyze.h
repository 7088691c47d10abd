#pragma once

#include "core/ColumnInfo.h"
#include "core/RunProgress.h"
#include "core/ServerInfo.h"
#include "tabledata/ValueTally.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QLocale>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class ReportControl;

/// The number of rows to analyse from the records box: the text read as a number in the
/// locale's format (digit grouping accepted), rounded to a whole number with halves to
/// the even one; a number from 1 to recordCount - 1 is taken, anything else (empty, not a
/// number, 0, negative, too large, beyond 64 bits) gives recordCount.
long long RecordsToAnalyze(const QString &text, long long recordCount, const QLocale &locale = QLocale());

/// Data Analyzer: for every column of a table (less its data-analysis ignored columns)
/// the data type, the number of distinct values and the ten most (or least) frequent
/// values with their counts, one query per column; printed, previewed and exported
/// (mode 3 of the export dialog). The window is the progress of its scan (RunDataAnalysis).
class frmDataAnalyze : public QDialog, public RunProgress
{
    Q_OBJECT
public:
    explicit frmDataAnalyze(QWidget *parent = nullptr);

    /// Counts the table's rows; with none, or when the count fails, tells the user and
    /// returns without showing the window; otherwise shows it modally.
    void ShowUp(const QString &pstrExtTableName, const QString &pstrPureTableName,
                const QString &pstrDbName, Side plngIndex, long plngObjId);

    /// The whole scan (run by Start).
    void LoadData();

    ReportControl *report() const { return rpcReport; }
    bool running() const { return m_running; }
    long long recordsToAnalyze() const { return m_recordsToAnalyze; }
    /// Rows between two progress updates and yields, in milliseconds; tests use 0 (every
    /// row). Negative restores the default.
    static void setYieldInterval(int ms);

    // RunProgress: the column reached, the rows read of it, and Stop or Exit (the elapsed
    // time is shown and the window yields at each poll).
    void typeLine(int line, const QString &caption) override;
    void step(qint64 done, qint64 total) override;
    bool cancelled() override;

public slots:
    void cmdStart_Click();
    void cmdStop_Click();
    void cmdExit_Click();
    void cmdExport_Click();
    void cmdPrint_Click();
    void cmdPrintPreview_Click();
    void cmdPageSetup_Click();
    void btnIgnoreColumns_Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void firstActivation();
    void LoadColumnDataToGrid(const ColumnInfo &column);
    void ScreenInitializeDataAnalysis_GridRep();
    void ValidateRecordsToAnalyze();
    bool RepControl_NoData(const QString &what);
    void SetUpColumnsLabels();
    void SetHelpText();
    void UpdateTimeElapsed();
    void EditIgnoredColumns();
    bool ProcessKeyDown(int key);
    bool requested() const { return m_stopRequested || m_closeRequested; }

    QString mstrExtTableName;
    QString mstrPureTableName;
    QString mstrDbName;
    Side mlngIndex = Source;
    long mlngObjId = 0;
    ServerInfo mudtServer;
    QString m_displayName;

    long long m_recordCount = 0;
    long long m_recordsToAnalyze = 0;
    long m_lastColumn = -1;   ///< index of the last column of the running scan
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_closeRequested = false;
    bool m_clickBusy = false;
    bool m_activated = false;
    bool m_activationQueued = false;
    bool m_mostFrequently = true;
    QDateTime m_startTime;
    ValueTally m_tally;

    ReportControl *rpcReport = nullptr;
    QGroupBox *grpStats = nullptr;
    QGroupBox *grpProgress = nullptr;
    QGroupBox *grpFrequency = nullptr;
    QLabel *lblStats = nullptr;
    QLabel *lblGen[10] = {};
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lblCur = nullptr;
    QLabel *lblCurRec = nullptr;
    QLabel *lblTime = nullptr;
    QLineEdit *fedRecsToAnalyze = nullptr;
    QPushButton *btnIgnoreColumns = nullptr;
    QProgressBar *prbColumns = nullptr;
    QProgressBar *prbRows = nullptr;
    QRadioButton *rdbFrequency0 = nullptr;
    QRadioButton *rdbFrequency1 = nullptr;
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdStop = nullptr;
    QPushButton *cmdPageSetup = nullptr;
    QPushButton *cmdPrintPreview = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdExit = nullptr;
};
