#pragma once

#include "catalog/ObjectRef.h"
#include "core/MessageService.h"
#include "core/ObjectTypeTable.h"

#include <QString>
#include <QVector>
#include <optional>

// The checks behind the pane commands and buttons, over a value that describes a pane, so
// that they can be decided (and tested) without the window. The window fills PaneState
// from its controls, asks the check, and shows a refusal with ShowRefusal.

/// What a command needs to know about one pane.
struct PaneState {
    bool serverSet = false;   ///< the pane is connected to a server
    QString database;         ///< text of the database list ("" when it has none)
    int rowCount = 0;         ///< rows of the object list
    ObjectType type = ObjectTypeOf(0);  ///< the type choice (code 0: none)
    ObjectRef selected;       ///< the selected row's object (id 0 when none)
    QString script;           ///< the script view's text
    QString highlighted;      ///< the script view's selected text
};

/// Where a refusal puts the focus.
enum class RefusalFocus { None, SourceScript, TargetScript, TypeChoice };

/// A command's refusal: one message box, and where the focus goes after it.
struct Refusal {
    QString text;
    QString title;            ///< "" is the application's title
    MsgIcon icon = MsgIcon::Information;
    RefusalFocus focus = RefusalFocus::None;

    bool operator==(const Refusal &other) const = default;
};

/// Shows a refusal through the message service (the caller moves the focus).
void ShowRefusal(const Refusal &refusal);

// Each check returns the refusal of its command for the given panes, or nothing when the
// command may run.

/// "Tables only" refusal of commands that work on tables (focus to the type choice).
std::optional<Refusal> RefuseUnlessTables(const PaneState &pane);
/// The same for procedures, functions and views.
std::optional<Refusal> RefuseUnlessProgrammable(const PaneState &pane);
/// Find Object on a pane.
std::optional<Refusal> RefuseSearch(const PaneState &pane);
/// View Data (analyze false) or Analyze Data (analyze true) on a pane.
std::optional<Refusal> RefuseViewAnalyze(const PaneState &pane, bool analyze);
/// Build SQL CREATE Statement on a pane.
std::optional<Refusal> RefuseCreateStatement(const PaneState &pane);
/// Find references to non-existent objects on a pane.
std::optional<Refusal> RefuseReferenceCheck(const PaneState &pane);
/// Ignore Columns of the pop-up on a pane.
std::optional<Refusal> RefuseIgnoreColumns(const PaneState &pane);
/// Database information of a pane.
std::optional<Refusal> RefuseDbInfo(const PaneState &pane);
/// Copy To Clipboard and Copy To File of a pane.
std::optional<Refusal> RefuseCopy(const PaneState &pane);
/// Compare Selected: both scripts empty.
std::optional<Refusal> RefuseCompareSelected(const PaneState &source, const PaneState &target);
/// Compare All: a pane without a database.
std::optional<Refusal> RefuseCompareAll(const PaneState &source, const PaneState &target);
/// Compare Data, up to its question on different structures (see CompareDataNeedsQuestion).
std::optional<Refusal> RefuseCompareData(const PaneState &source, const PaneState &target);
/// Compare Highlighted Sections (the focus goes to the pane without a highlight).
std::optional<Refusal> RefuseCompareHighlighted(const PaneState &source, const PaneState &target);

/// True when Compare Data must ask before it runs: the two trimmed scripts differ.
bool CompareDataNeedsQuestion(const PaneState &source, const PaneState &target);
/// The question Compare Data asks then (Yes and No, question icon).
Refusal CompareDataQuestion();

/// One item of the script pane's pop-up.
struct PopupItem {
    int id;
    QString caption;
    bool beginsGroup;
    bool enabled;
};

/// The nine items of the script pane's pop-up, in order, enabled for whether a pane shows
/// a script (`hasText`) and the active object type.
QVector<PopupItem> ScriptPopupItems(bool hasText, ObjectType type);

/// The name Copy To File proposes for an object's script: "/", "\" and control characters
/// become "_", leading dots and blanks go, "script" when nothing is left.
QString SafeScriptFileBaseName(const QString &objectName);
