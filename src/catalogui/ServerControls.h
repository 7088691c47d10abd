#pragma once

#include <QString>

class QComboBox;
class QListWidget;

/// Fills a server combo with the registered names and selects `index`; its Tag (the
/// "Tag" property) is "OFF" meanwhile, and empty afterwards when no server is registered.
void FillServerCombo(QComboBox *combo, int index);
/// Clears the list and adds each registered server name in list order.
void FillServerList(QListWidget *list);

/// Asks for a password in a dialog over the active window (the window prompt of
/// gServerPasswordWindowPrompt).
bool AskServerPasswordInWindow(const QString &question, QString *password);
