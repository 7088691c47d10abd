#pragma once

#include "core/ModalDialog.h"
#include "core/ServerInfo.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// The Add SQL Server dialog: a server is registered only after a connection to it (and
/// to the database named) has been tested.
class frmAddServer : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmAddServer(QWidget *parent = nullptr);

    /// Shows the dialog modally; `pblnServerAdded` tells whether a server was added.
    static void ShowUp(bool &pblnServerAdded, QWidget *parent = nullptr);

    /// Outcome of the connection test.
    enum class TestResult { Ok, NoServer, NoDatabase };
    /// Tests a connection to the record's server and its `strMRUDb` ("master" when empty).
    /// Failing queries stay silent meanwhile; gblnNoErrorMessages is put back as it was.
    static TestResult TestConnection(ServerInfo &server);
    /// For a local server name whose instance does not exist: a paragraph saying how to make
    /// the instance; otherwise empty.
    static QString MissingInstanceHint(const QString &serverName);

    bool ServerAdded() const { return mblnServerAdded; }

public slots:
    void optGen_Click();
    void chkLocalDb_Click();
    void cmdHelp_Click();

protected:
    void OkAction() override;

private:
    bool IsServerInList(const QString &name);
    void FocusTextBox(QLineEdit *box);

    QLineEdit *txtServer;
    QLineEdit *txtDatabase;
    QRadioButton *optGen0;
    QRadioButton *optGen1;
    QCheckBox *chkTrustServerCertificate;
    QGroupBox *fraLogin;
    QLabel *lblGen2;
    QLabel *lblGen3;
    QLineEdit *txtLogin;
    QLineEdit *txtPassword;
    QCheckBox *chkLocalDb;

    bool mblnServerAdded = false;
};
