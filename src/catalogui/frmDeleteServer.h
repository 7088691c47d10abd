#pragma once

#include "core/ModalDialog.h"

class QListWidget;

/// The Remove Server dialog: drops one registered server from the list.
class frmDeleteServer : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmDeleteServer(QWidget *parent = nullptr);

    /// Shows the dialog modally; `pblnServerDeleted` tells whether a server was removed.
    static void ShowUp(bool &pblnServerDeleted, QWidget *parent = nullptr);

    bool ServerDeleted() const { return mblnServerDeleted; }

public slots:
    void cmdRemove_Click();

protected:
    /// Enter removes nothing: removing takes the Remove button.
    void OkAction() override {}

private:
    QListWidget *lstServers;
    bool mblnServerDeleted = false;
};
