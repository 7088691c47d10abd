#include "catalogui/ServerControls.h"

#include "catalog/Servers.h"
#include "core/MessageService.h"
#include "core/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>

void FillServerCombo(QComboBox *combo, int index)
{
    if (!combo)
        return;
    const QString tag = combo->property("Tag").toString();
    combo->setProperty("Tag", QStringLiteral("OFF"));
    combo->clear();
    const long count = GetServerCount();
    if (count >= 1) {
        for (long n = 1; n <= count && n < gudtServers.size(); ++n)
            combo->addItem(gudtServers[n].strName);
        combo->setCurrentIndex(index);
        combo->setProperty("Tag", tag);
    } else {
        combo->setProperty("Tag", QString());
    }
}

void FillServerList(QListWidget *list)
{
    if (!list)
        return;
    list->clear();
    const long count = GetServerCount();
    for (long n = 1; n <= count && n < gudtServers.size(); ++n)
        list->addItem(gudtServers[n].strName);
}

bool AskServerPasswordInWindow(const QString &question, QString *password)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(QApplication::activeWindow(),
                                                MessageService::applicationTitle(), question,
                                                QLineEdit::Password, QString(), &ok);
    if (ok && password)
        *password = typed;
    return ok;
}
