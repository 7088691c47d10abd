#pragma once

#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"
#include "mainwindow/MainWindowHandlers.h"
#include "tabledata/DataCompareDriver.h"

#include "comparison/ComparisonSpec.h"

#include <QString>

#include <optional>

// The replay of a saved comparison process: the process is read, its servers and databases
// are selected in the two panes as a user would choose them, and the comparison it stores
// runs through the same commands as the user's, with the stored values in place of the
// user's choices. The result windows export, print and close by themselves.

/// What the replay needs of the main window: its panes, its comparison commands and its
/// end. The main window's adapter drives the real window; tests use a fake.
class ReplayHost
{
public:
    virtual ~ReplayHost() = default;
    /// The window's busy flag (commands do nothing while it is set).
    virtual bool &Busy() = 0;
    /// The process the window's comparison commands run in place of the user's choices
    /// (its kind, object types, export and print); empty when no replay runs.
    virtual void SetRunningProcess(const std::optional<ComparisonSpec> &process) = 0;
    /// The run dialog: the chosen process, "" when it was closed without a choice.
    virtual QString ChooseProcess() = 0;
    /// Whether a pane's server list holds the server `name`; the pane does not change.
    virtual bool ServerListed(Side side, const QString &name) = 0;
    /// Selects a pane's server by name, which loads the pane; false when it is not listed.
    virtual bool SelectServer(Side side, const QString &name) = 0;
    /// Connects and loads both panes without selecting their most recently used databases.
    virtual void InitializeDisplay() = 0;
    /// Selects a pane's database by name, which lists its objects; false when it is missing.
    virtual bool SelectDatabase(Side side, const QString &name) = 0;
    /// Why the pane's server could not be reached when the pane was last loaded; "" when
    /// it was reached.
    virtual QString ServerFailure(Side side) { Q_UNUSED(side); return QString(); }
    /// The object type code the panes list.
    virtual ObjectType CurrentObjectType() = 0;
    /// Lists the objects of a type in both panes (a type the window lacks changes nothing).
    virtual void SelectObjectType(ObjectType code) = 0;
    /// Selects an object of a pane's list: the entry listed as `name`, else the object of
    /// that name (without its schema) with the id `id`, else the only object of that name.
    /// False when none is listed.
    virtual bool SelectObject(Side side, const QString &name, long id) = 0;
    /// The Compare All command (structure of all objects of the stored types).
    virtual void CompareAll() = 0;
    virtual void MenuCompareAll(const ObjectsComparisonRequest &request) = 0;
    virtual void DataCompareSelective(const ObjectsComparisonRequest &request) = 0;
    /// The data comparison of all tables, run for the process (its export and print).
    virtual void DataCompareAll(const ComparisonSpec &process) = 0;
    /// The one-pair structure comparison of the selected objects; false when the program
    /// has none to run.
    virtual bool CompareSelectedPair() = 0;
    virtual void RunDataComparison(const DataCompareRequest &request) = 0;
    /// Ends an unattended run: the main window goes and the program ends with the status.
    virtual void EndProgram(int status) = 0;
};

/// How a replay ended.
struct ReplayResult {
    bool programEnds = false;   ///< an unattended run: EndProgram was called with `status`
    int status = 0;
    QString reason;
};

/// Replays a saved process. An id below 1 (the menu command) lets the user choose it in the
/// run dialog; an id of 1 or more is the one the command line names. An unattended run
/// (gblnUnattendedRun, set at start for a command-line run or by an AutoClose process once
/// its databases are found) ends the program with status 0 when the replay reached its end,
/// 1 when it stopped before or something of the run failed, 2 when the id names no process.
ReplayResult RunSavedProcess(ReplayHost &host, long id);
