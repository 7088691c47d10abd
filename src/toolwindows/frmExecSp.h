#pragma once

#include "core/ModalDialog.h"
#include "core/ServerInfo.h"

class QLabel;
class QLineEdit;
class QPushButton;

/// Developer window "Execute Stored Procedure": runs the sample procedures empdetails and
/// update_empdetails on the Source pane's database, as stored-procedure commands with
/// typed parameters.
class frmExecSp : public ModalDialog
{
    Q_OBJECT
public:
    frmExecSp(const ServerInfo &server, const QString &dbName, QWidget *parent = nullptr);

    static void ShowUp(const ServerInfo &server, const QString &dbName, QWidget *owner = nullptr);

    void cmd_get_Click();
    void cmd_update_Click();

    QLineEdit *txt_empid = nullptr;
    QLineEdit *txt_firstname = nullptr;
    QLineEdit *txt_title = nullptr;
    QLineEdit *txt_address = nullptr;
    QPushButton *cmd_get = nullptr;
    QPushButton *cmd_update = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    /// OK and Enter do nothing here.
    void OkAction() override {}

private:
    ServerInfo m_server;
    QString m_dbName;
};
