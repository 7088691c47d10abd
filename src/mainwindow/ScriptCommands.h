#pragma once

#include "core/ServerInfo.h"

#include <QString>

class QMenu;
class QPoint;
class QWidget;
class TextView;
class frmMain;
struct MainWindowHandlers;

// The script panes' commands: Copy To Clipboard and Copy To File of each pane, the
// pop-up menu of a right click in a script view with its commands (700 to 780), Build
// SQL CREATE Statement (SQL menu and pop-up) and the reference check; and the status-bar
// hints of the action buttons.

/// The text Copy To Clipboard and Copy To File take from a view: every line followed by
/// CR LF; "" for an empty view.
QString ScriptCopyText(TextView *view);

/// Whether the pop-up's command `id` can run: its action is there.
bool ScriptPopupCommandAvailable(const MainWindowHandlers &handlers, long id);

/// The pop-up of a right click in a script view: the nine items, each enabled by its rule
/// (a pane shows a script, the active object type) and only when its command is there.
/// Each action carries its command id as data. The caller owns the menu.
QMenu *BuildScriptPopup(frmMain &form, QWidget *parent = nullptr);

/// A right click in pane `side`: the pop-up at `globalPos`; the chosen command runs
/// while mlngCommandPane names the pane, which is -1 afterwards.
void txtTXProc_MouseUp(frmMain &form, Side side, const QPoint &globalPos);

/// Builds the CREATE statement of the selected object of pane mlngCommandPane and shows
/// it in the report window; mlngCommandPane is -1 afterwards.
void BuildSQLCreateStatement(frmMain &form);

/// The references of the script a pane shows (-1: pane mlngCommandPane) to objects its
/// database does not have.
void SearchRefToNonExistentObjects(frmMain &form, long side);

/// Attaches the pane buttons' copy commands, the SQL menu, the script pop-up with its
/// commands and the focus behaviour of the script views and buttons.
void AttachScriptCommands(frmMain &form);
