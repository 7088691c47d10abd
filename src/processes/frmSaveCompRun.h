#pragma once

#include "core/ModalDialog.h"

class QListWidget;
class QPushButton;

/// Lists the saved comparison processes: pick one to run, delete them, see properties.
class frmSaveCompRun : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmSaveCompRun(QWidget *parent = nullptr);

    /// Shows the dialog; selectedProcess gets the chosen name, or "" when it was closed
    /// without a choice.
    static void ShowUp(QString &selectedProcess, QWidget *parent = nullptr);

    QString SelectedProcess() const { return mstrSelectedProcess; }

    void cmdDelete_Click();
    /// A mouse button released over the list: the right one shows the selected entry's
    /// properties (whatever entry it was released over).
    void lstComps_MouseUp(Qt::MouseButton button);

    QListWidget *lstComps = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

protected:
    void OkAction() override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadProcessList();
    /// The text of the first selected entry; "" (after its message) when none is selected.
    bool ValidateSelection(bool forDelete);
    QString selectedName() const;

    QStringList m_names;
    QString mstrSelectedProcess;
};
