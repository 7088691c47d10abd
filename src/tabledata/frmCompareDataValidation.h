#pragma once

#include "core/ModalDialog.h"
#include "core/ServerInfo.h"
#include "tabledata/KeyValidation.h"

#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

/// Checks the key fields chosen for one table on its first activation, shows the verdict
/// in a message box and closes itself. Cancel stops the checks without a verdict.
class frmCompareDataValidation : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmCompareDataValidation(QWidget *parent = nullptr);

    /// `side` 0 takes the Source pane's server record, 1 the Target's.
    void ShowUp(const QString &serverName, const QString &database, const QString &extTableName,
                const QString &tableName, qint64 recordCount, const std::array<QString, 3> &keys, Side side,
                const std::array<QString, 3> &definitions);

    /// The last run's result (for checks).
    const KeyValidationResult &result() const { return m_result; }
    void UpdateTimeElapsed();

protected:
    void FirstActivation() override;
    void reject() override;

private:
    KeyValidationInput m_input;
    KeyValidationResult m_result;
    QElapsedTimer m_clock;
    QLabel *lblServer1, *lblDb1, *lblTable1, *lblRecsCount1, *lblCurRec, *lblTime;
    std::array<QLabel *, 2> lblInfo;
    QProgressBar *prbProgressBar;
    QPushButton *cmdOK, *cmdCancel;
};
