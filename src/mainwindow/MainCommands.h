#pragma once

#include <QString>
#include <QVector>

// The main window's command vocabulary: every menu item, key binding and script-pane
// pop-up item carries a numeric id, grouped by hundreds (100 File, 200 structure
// comparisons, 300 data comparisons, 400 SQL, 500 tools, 600 help, 700 script pop-up,
// 800 Debug). Pop-ups (sub-menus) have ids too, but they are never dispatched.

enum class CommandKind { Command, Popup };

/// One row of the menu table, in the order the menus are built.
struct MenuCommand {
    long id;
    /// Key of the pop-up the row sits in: 0 for the menu bar, -1 for the script-pane
    /// pop-up (built on each right click, so not placed in the menu bar).
    long parent;
    /// The row's own key as a parent; the id, except for the second pop-up 230 (the
    /// "Simple" sub-menu of the selective comparisons), which shares its parent's id.
    long key;
    QString caption;
    CommandKind kind;
    bool separator;       ///< begins a new group: a separator line above it
    QString shortcut;     ///< "F5", "Ctrl+F5", ...; "" for none
    bool debugOnly;       ///< only in debug mode (the Debug menu)
};

/// Every row of the menu bar and the script pop-up, in building order.
const QVector<MenuCommand> &MenuCommandTable();

/// The row of a command id (the first one for 230); nullptr when the id has none.
const MenuCommand *FindMenuCommand(long id);

/// Key of the inner "Simple" pop-up of the selective comparisons (its id is 230).
constexpr long kSelectiveSimpleKey = 2300;
/// Parent key of the script-pane pop-up's items.
constexpr long kScriptPopupParent = -1;
