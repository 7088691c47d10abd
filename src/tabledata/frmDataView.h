#pragma once

#include "core/ServerInfo.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>

class DataViewModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

/// View Data: every record of one table in a grid, read with one SELECT while the window
/// shows, with the record number, progress and elapsed time; Stop ends the loading early,
/// and the rows read can be exported (mode 2 of the export dialog).
class frmDataView : public QDialog
{
    Q_OBJECT
public:
    explicit frmDataView(QWidget *parent = nullptr);
    ~frmDataView() override;

    /// Counts the table's records; with none, or when the count fails, tells the user and
    /// returns without showing the window; otherwise shows it modally.
    void ShowUp(const QString &pstrExtTableName, const QString &pstrPureTableName,
                const QString &pstrDbName, Side plngIndex, long plngObjId);

    /// Reads the table into the grid (run by the first activation).
    void LoadData();
    /// 1 loading, 2 finished; any other value changes nothing.
    void ShowHideControls(long mode);

    DataViewModel *model() const { return m_model; }
    bool loading() const { return mblnLoading; }
    /// Loading ended early (Stop, the memory budget or a read error).
    bool stoppedEarly() const { return m_endedEarly; }
    /// Rows between two hand-overs to the grid and two yields, in milliseconds; tests
    /// use 0 (every row). Negative restores the default.
    static void setBlockInterval(int ms);

public slots:
    void cmdStop_Click();
    void cmdExit_Click();
    void cmdExport_Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    void firstActivation();
    void UpdateTimeElapsed();
    void focusFirstButton();
    void showProgress(long long row);

    bool mblnLoading = false;
    QDateTime mdtStartTime;
    bool mblnActivated = false;
    long long mlngRecordsCount = 0;
    QString mstrExtTableName;
    QString mstrPureTableName;
    QString mstrDbName;
    ServerInfo mudtServer;
    bool mblnCloseRequested = false;
    bool mblnStopRequested = false;
    long mlngObjId = 0;
    bool m_endedEarly = false;
    bool m_activationQueued = false;

    DataViewModel *m_model = nullptr;
    QTableView *VSFlexGrid1 = nullptr;
    QLabel *lblTableName0 = nullptr;
    QLabel *lblStats = nullptr;
    QProgressBar *prbProgress = nullptr;
    QLabel *lblCur = nullptr;
    QLabel *lblCurRec = nullptr;
    QLabel *lblTimeCaption = nullptr;
    QLabel *lblTime = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdStop = nullptr;
    QPushButton *cmdExit = nullptr;
};
