#pragma once

#include "comparison/ComparisonResult.h"
#include "comparison/ComparisonSpec.h"
#include "comparison/ObjectsComparisonRequest.h"
#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>
#include <functional>

/// The report window's inputs: the report text and what Save Comparison keeps.
struct ReportRequest {
    QString caption;
    QString reportText;
    ComparisonSpec comparison;   ///< what was compared; a replay's export path and print
    bool playingSavedComp = false;
    long reportKind = 3;       ///< 3 comparison report, 8 database information
};

/// The work behind the main window's commands, buttons and keys that other parts of the
/// program supply: the panes, the comparisons, the tools and saved processes. A command
/// whose handler is not set is shown disabled (greyed) and never runs. The panes attach
/// theirs when the window is made; libraries above the main window attach theirs at
/// start-up through gMainWindowHandlers (the window starts from a copy of it).
///
/// The slots are named after the procedures they stand for.
struct MainWindowHandlers {
    // Panes: connect, reload, filters.
    std::function<void()> cmdConnect_Click;
    std::function<void(bool loadMRUDb)> InitializeDisplay;
    std::function<void(Side side)> RefreshDisplayForPanel;
    std::function<void(Side side)> RemovePaneFilter;
    std::function<void(Side side)> cmdFilterBySchema_Click;

    // Action buttons (the menu ids and keys that reach them run them too).
    std::function<void()> cmdCompare_Click;
    std::function<void()> cmdCompareAll_Click;
    std::function<void()> cmdCompData_Click;
    std::function<void(Side side)> cmdDbInfo_Click;
    std::function<void(Side side)> cmdCopyClip_Click;
    std::function<void(Side side)> cmdCopyToFile_Click;
    std::function<void(Side side)> cmdViewData_Click;
    std::function<void(Side side)> cmdAnalyzeData_Click;

    // Pane tools.
    std::function<void(Side side)> MenuSqlCreate;
    std::function<void(Side side)> MenuToolsDataAnalyzerTable;
    std::function<void(Side side)> MenuToolsFindInDb;   ///< also the panes' Find buttons
    std::function<void()> MenuToolsAttachDb;

    // Comparisons of many objects.
    std::function<void(const ObjectsComparisonRequest &)> MenuCompareAll_Click;
    std::function<void(const ObjectsComparisonRequest &)> DataCompareSelective;
    /// The progress dialog of a compare-all run of one type; the result is failed when the
    /// run did not take place or did not finish.
    std::function<ComparisonResult(const QString &sourceDb, const QString &targetDb, ObjectType objectType,
                       bool details, bool structure)> CompareAllTables;
    std::function<void(const ReportRequest &)> ShowReport;
    std::function<void()> CompareAndPrintAllTables;

    // Script-pane pop-up commands (700 to 780) and developer commands (801 to 817).
    std::function<void(long id)> ScriptPaneCommand;
    /// The one-pair structure comparison: the selected objects, or with `highlighted` the
    /// two given texts (the panes' highlighted sections).
    std::function<void(bool highlighted, const QString &sourceText, const QString &targetText)> CompareSelProcs;
    /// Prints a pane's script under a page header of `prefix` and the object's name.
    std::function<void(Side side, bool silent, const QString &prefix)> PrintStructure;
    std::function<void(long id)> DeveloperCommand;

    // Windows of the tools and saved processes.
    std::function<void(long processId)> RunSavedProcess;
    std::function<void(bool &saved)> ShowOptions;
    std::function<void()> ShowTipOfDay;
    std::function<void()> ShowAbout;
    std::function<void(long mode)> ShowIgnoredColumns;   ///< 1 data, 2 structure comparisons

    // Registered servers; set by default to the catalog's dialogs.
    std::function<void(bool &added)> AddServerDialog;
    std::function<void(bool &removed)> RemoveServerDialog;

    /// Ends the program with a status (an unattended run that cannot go on).
    std::function<void(int status)> EndProgram;
};

/// The handlers every new main window starts from: the server dialogs and the program's
/// end by default; start-up adds the windows of the libraries above the main window.
MainWindowHandlers &gMainWindowHandlers();
