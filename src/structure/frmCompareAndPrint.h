#pragma once

#include "catalog/ObjectRef.h"
#include "core/RunProgress.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class ProgressRing;

/// What the print-all walk needs of the main window: its two object lists and its
/// one-pair comparison, which prints the pair while gblnCompareAndPrint is set.
class CompareAndPrintHost
{
public:
    virtual ~CompareAndPrintHost() = default;
    /// Selects row `row` of the Source list (the pane then shows its script).
    virtual void selectSourceRow(int row) = 0;
    /// The object of a Source row (its display name in `display`).
    virtual ObjectRef sourceRow(int row, QString &display) const = 0;
    /// The objects of the Target list, in list order.
    virtual QVector<ObjectRef> targetRows() const = 0;
    virtual void selectTargetRow(int row) = 0;
    /// Compares (and prints) the selected pair.
    virtual void compareSelected() = 0;
};

/// The print-all walk: Source rows 0 to `sourceCount` - 1 (rows added later are not
/// walked), each one's namesake (same schema and name) looked up in the Target list and the
/// pair compared and printed, one second apart (frmCompareAndPrint::gWait, else a wait that
/// yields). `progress` is told the row reached (step, of `sourceCount`), its name and the
/// elapsed time, and is polled for a cancel before each row, around each comparison and
/// during the wait; nullptr: silent, never cancelled.
void RunPrintAll(CompareAndPrintHost &host, long sourceCount, RunProgress *progress);

/// "Print All Tables": runs the print-all walk as its progress. Cancel and Esc stop it at
/// the next row.
class frmCompareAndPrint : public QDialog, public RunProgress
{
    Q_OBJECT
public:
    explicit frmCompareAndPrint(CompareAndPrintHost &host, long sourceCount, QWidget *parent = nullptr);

    /// Walks `sourceCount` rows (rows added later are not walked); returns false when closed.
    static bool ShowUp(CompareAndPrintHost &host, long sourceCount, QWidget *parent = nullptr);

    /// The wait between two pairs (milliseconds); tests replace it. It must yield.
    static std::function<void(int ms)> gWait;

    /// The Target row of a Source object: same name (exactly) and, where both lists know
    /// it, the same schema; -1 when there is none.
    static int FindTargetRow(const ObjectRef &source, const QVector<ObjectRef> &targets);

    QLabel *lblCurProcName = nullptr;
    QLabel *lblTime = nullptr;
    ProgressRing *ring = nullptr;
    QTimer *tmrStatus = nullptr;
    QPushButton *cmdCancel = nullptr;

    // RunProgress
    void runStarted() override;
    void currentObject(const QString &name) override;
    void elapsed(const QString &text) override;
    /// Cancel or Esc was pressed (gblnCancelCompareAll).
    bool cancelled() override;

public slots:
    void tmrStatus_Timer();
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void CompareAndPrint();

    CompareAndPrintHost &m_host;
    long m_sourceCount = 0;
    bool mblnActivated = false;
    QDateTime m_start;
};
