#pragma once

#include "catalog/DbInfoReport.h"
#include "core/ModalDialog.h"
#include "core/RunProgress.h"
#include "core/ServerInfo.h"

#include <QElapsedTimer>
#include <array>

class QLabel;
class QPushButton;
class QTimer;

/// "Analyzing Database": runs the database information report of one pane on its first
/// activation, shows the stage reached, the object being processed, the elapsed time and
/// a turning ring of dots, and closes itself at the end. Cancel and Esc cancel while the
/// report runs and close otherwise; the close box does nothing while it runs. The window is
/// the run's progress.
class frmGetDbInfo : public ModalDialog, public RunProgress
{
    Q_OBJECT
public:
    explicit frmGetDbInfo(QWidget *parent = nullptr);

    /// Reports database `dbName` of pane `side` (the side's server and filters).
    /// Returns the report when the run completes; "" for a cancelled or failed run.
    static QString ShowUp(ServerIndex side, const QString &dbName, QWidget *parent = nullptr);

    /// Prepares the window for a report (what ShowUp does before showing it).
    void Load(ServerIndex side, const QString &dbName);
    /// True while the report runs.
    bool Running() const;
    /// The report of a completed run; "" before, or after a cancelled or failed one.
    QString Report() const { return mstrReport; }

    /// A cancel was asked for; the running report polls it.
    bool mblnCancel = false;

    std::array<QLabel *, size_t(kDbInfoTypeCount) + 1> lblComparing{};   ///< a line per type, then the object
    QLabel *lblTime = nullptr;
    std::array<QLabel *, 15> dot{};
    QTimer *tmrStatus = nullptr;
    QPushButton *cmdCancel = nullptr;

    // RunProgress
    void typeLine(int line, const QString &caption) override;
    void currentObject(const QString &name) override;
    /// Shows the elapsed time and yields; true once Cancel or Esc was pressed.
    bool cancelled() override;

public slots:
    void reject() override;

protected:
    void FirstActivation() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void GetDbInfo();
    void UpdateTimeElapsed();
    void tmrStatus_Timer();

    ServerIndex menmServerIndex = Source;
    QString mstrDbName;
    QString mstrReport;
    QElapsedTimer mStart;
    int mintDot = 0;
};
