#include "catalogui/frmDeleteServer.h"

#include "catalog/Servers.h"
#include "catalogui/ServerControls.h"
#include "core/FormSupport.h"
#include "core/MessageService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

frmDeleteServer::frmDeleteServer(QWidget *parent)
    : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmDeleteServer"));
    setWindowTitle(QStringLiteral("Remove Server"));

    auto *lblPrompt = new QLabel(QStringLiteral("Select Server to be removed from the list."), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lstServers = new QListWidget(this);
    lstServers->setObjectName(QStringLiteral("lstServers"));
    lstServers->setToolTip(QStringLiteral("List of SQL servers"));
    lstServers->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *cmdRemove = new QPushButton(QStringLiteral("&Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove->setToolTip(QStringLiteral("Remove selected server from the list"));
    auto *cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Close dialog (Esc)"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdExit);
    auto *main = new QVBoxLayout(this);
    main->addWidget(lblPrompt);
    main->addWidget(lstServers);
    main->addLayout(buttons);

    connect(cmdRemove, &QPushButton::clicked, this, &frmDeleteServer::cmdRemove_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmDeleteServer::cmdCancel_Click);

    adjustSize();
    CenterForm(this);
    MaintainFonts_Gen(this);
    FillServerList(lstServers);
    CleanDataChangedFlag();
}

void frmDeleteServer::ShowUp(bool &pblnServerDeleted, QWidget *parent)
{
    frmDeleteServer form(parent);
    form.mblnServerDeleted = false;
    form.exec();
    pblnServerDeleted = form.mblnServerDeleted;
    form.mblnServerDeleted = false;
}

void frmDeleteServer::cmdRemove_Click()
{
    const QList<QListWidgetItem *> selected = lstServers->selectedItems();
    if (selected.isEmpty()) {
        MessageService::show(QStringLiteral("Please select the server to be removed from the list."),
                             QString(), MsgIcon::Information);
        lstServers->setFocus();
        return;
    }
    const QString name = selected.first()->text();
    // The list shows the servers in their stored order, so the row names the entry even
    // when two entries bear the same name.
    const long regIndex = lstServers->row(selected.first()) + 1;
    if (MessageService::show(QStringLiteral("Are you sure that you want to remove") + kCrLf + kCrLf
                                 + name + kCrLf + kCrLf + QStringLiteral("from the list of servers?"),
                             QStringLiteral("Confirm Removing Server"), MsgIcon::Question,
                             MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    if (!RemoveServer(name, regIndex)) {
        MessageService::show(QStringLiteral("The server could not be removed from the list."),
                             QString(), MsgIcon::Exclamation);
        FillServerList(lstServers);
        lstServers->setFocus();
        return;
    }
    LoadServers();
    SelectFirstServerForSourceAndTarget();
    mblnServerDeleted = true;
    accept();
}
