#pragma once

#include "catalog/ObjectRef.h"
#include "comparison/ComparisonSpec.h"
#include "core/ObjectTypeTable.h"
#include "core/ServerInfo.h"
#include "mainwindow/MainWindowHandlers.h"

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class CheckList;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TextView;

/// The program's main window: two panes (Source left, Target right) with their server,
/// database, owner and object choices and script views, the toolbar, the menu bar with
/// its keys, the status bar and the one command gate and dispatcher. Controls carry their
/// names as objectName; those of a pane carry the pane (0 Source, 1 Target) in the
/// "Index" property, and a control being refilled has "OFF" in its "Tag" property.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmMain(const MainWindowHandlers &handlers = gMainWindowHandlers(),
                     QWidget *parent = nullptr);
    ~frmMain() override;

    /// The handlers the commands run. After changing them call UpdateCommandStates.
    MainWindowHandlers &handlers() { return m_handlers; }
    /// Enables exactly the commands, keys and buttons whose handler is set.
    void UpdateCommandStates();

    // ---- the command gate and dispatcher --------------------------------------------
    /// Every menu item, key binding and pop-up item arrives here: dropped before the first
    /// activation and while busy; otherwise runs with the busy flag held.
    void CommandBars_Execute(long id);
    /// Maps a command id to its action; ids without one do nothing.
    void ExecuteAction(long id);
    /// Whether a command id has an action whose handler is set.
    bool IsCommandAvailable(long id) const;
    /// The QAction of a command id (pop-ups have none); nullptr when there is none.
    QAction *CommandAction(long id) const;

    // ---- gates and server checks ------------------------------------------------------
    /// The back end of both pane records is there; otherwise says what is missing.
    bool CheckMDAC();
    /// CheckMDAC, then a Source server must be set; otherwise says so and offers to add
    /// one (with a person there) or ends the program with status 1 (unattended).
    bool ServerInfoSet();
    void AddServerAndReconnect();
    /// The settings switch ShowTipOfDay.
    bool IsTipOfDayOn() const;

    // ---- menu handlers ------------------------------------------------------------------
    void RefreshSourceTarget(Side side);
    void CompStruct_BulkSel_SimpleDet_All(long TypeIndex, bool Selective, bool Details);
    void MenuDataCompSelective();
    void MenuRemoveServer();
    void MenuToolsOptions();
    /// The data comparison of all table pairs; also run by the saved-process replay.
    /// The data comparison of all tables; `process` is the replayed process (its export and
    /// print), none for the user's own run.
    void DataCompareAll(const std::optional<ComparisonSpec> &process = std::nullopt);
    void srtFiltering_Click(Side Index);
    void cmdHelp_Click();
    /// Always true: the Constraints items are always present.
    bool ConstraintsMenuItems_MaintainVisibility() { return true; }

    // ---- status bar and the rest --------------------------------------------------------
    /// Three blanks and the text in the status bar; in debug mode with the options summary.
    void ShowStatusMessage(const QString &Text);
    QString StatusText() const;
    /// The Connect button's state image: 5 not connected, 4 connecting, 3 connected.
    void SetConnectState(long state);
    long ConnectState() const { return m_connectState; }
    void SetButtonTooltips();
    /// The selected database of a pane ("" when none).
    QString SelectedDbName(Side side) const;

    // ---- the panes ------------------------------------------------------------------------
    /// Empties both panes, then loads both servers; the Connect button shows the outcome.
    void InitializeDisplay(bool pblnLoadMRUDb);
    /// Loads a pane: databases (only those that open, with FilterOfflineDbs), the most
    /// recently used one selected, owners, objects and the first object's script. False
    /// when the server's databases could not be read (reported by the data layer).
    bool LoadServer(ServerInfo &p_Serv, CheckList *dbList, CheckList *objList, TextView *view,
                    QComboBox *owners, bool pblnLoadMRUDb, Side side);
    /// Whether the table list of a database can be read; tells nobody when not.
    bool CanConnectToDb(ServerInfo &server, const QString &dbName, Side side);
    void ClearPane(CheckList *dbList, CheckList *objList, TextView *view, QComboBox *owners);
    void DatabaseChanged(ServerInfo &server, const QString &dbName, CheckList *objList, TextView *view,
                         QComboBox *owners, Side side);
    /// origin 10 the type combo, 20 the option buttons (optIndex); panes: bit 1 Source,
    /// bit 2 Target.
    void ObjectTypeChanged(long origin, long optIndex, long panes);
    static long ObjectTypeCodeFromIndex(long index);
    void RefreshDisplayForPanel(Side side);
    /// The selection of a pane: server name, database, the object's name as listed and the
    /// object itself (its id in `object.id`); all empty for a side other than 0 or 1.
    void GetNamesOfSelServerDbAndObject(long side, QString &serverName, QString &dbName,
                                        QString &objectName, ObjectRef &object);
    /// True when tables are the active type; otherwise says how to choose them.
    bool CheckTablesActive();
    /// True for procedures, functions or views; otherwise says how to choose them.
    bool CheckProgrammableObjectsActive();
    void cmdConnect_Click();
    /// Shows the script of a row of a pane's object list (not while the list is refilled).
    void ShowObjectText(Side side, long row);
    /// Gives the record its version text: the record's own, else the stored one (registered
    /// servers only), else the server's answer (stored for registered servers).
    void CheckSQLServerVersion(ServerInfo &p_Serv);
    /// The object type code of the type combo's current item.
    ObjectType CurrentObjectType() const;

    // ---- one-pair comparison and printing (PairCommands.cpp) -----------------------------
    /// Compares the scripts of the two selected objects (`pblnCompSelections` false) or two
    /// highlighted sections, colours the differing lines and shows the result (prints both
    /// panes while gblnCompareAndPrint is set). The sections stand in the views from
    /// `sourceStart` and `targetStart`; -1 takes the start of the view's selection.
    void CompareSelProcs(bool pblnCompSelections, const QString &pstrSelTextSource,
                         const QString &pstrSelTextTarget, int sourceStart = -1, int targetStart = -1);
    void GetSelectedObjectNames(ObjectType &type, QString &plural, QString &db1, QString &db2, QString &object1,
                                QString &object2, QString &fullName1, QString &fullName2);
    void ShowSelCompareReport(const QString &result, bool pblnCompSelections, ObjectType type, const QString &plural,
                              const QString &db1, const QString &db2, const QString &object1,
                              const QString &object2, const QString &fullName1, const QString &fullName2);
    /// Prints pane Side's script on the default printer with Prefix and the object's name
    /// as page header.
    void PrintStructure(Side side, bool Silent, const QString &Prefix);
    void CompareAndPrintAllTables();

    // ---- schema filter of a pane ------------------------------------------------------------
    /// Narrows a pane's object list to the schemas the user picks.
    void cmdFilterBySchema_Click(Side side);
    bool CanFilter(QString &dbName, ObjectType &objectType, Side side, long column, long penmFilterType);
    /// Tooltips and visibility of both panes' "Filtered" captions.
    void Filtering_UpdateDisplay(long penmFilterType);
    void RemovePaneFilter(Side side);

    bool Activated() const { return mblnActivated; }

    // Controls (pane arrays: [0] Source, [1] Target).
    std::array<QComboBox *, 2> cmbServer{};
    std::array<CheckList *, 2> pvlDb{};
    std::array<QComboBox *, 2> cmbOwners{};
    std::array<CheckList *, 2> pvlSqlObj{};
    std::array<TextView *, 2> txtTXProc{};
    std::array<QPushButton *, 2> cmdDbInfo{};
    std::array<QLabel *, 2> lblDbInfo{};
    std::array<QPushButton *, 2> cmdCopyClip{};
    std::array<QPushButton *, 2> cmdCopyToFile{};
    std::array<QPushButton *, 2> cmdViewData{};
    std::array<QToolButton *, 2> cmdFilterBySchema{};
    std::array<QToolButton *, 2> cmdAnalyzeData{};
    std::array<QToolButton *, 2> cmdFind{};
    std::array<QToolButton *, 2> srtFiltering{};
    std::array<QLabel *, 6> lblGen{};
    QComboBox *cmbType = nullptr;
    QPushButton *cmdConnect = nullptr;
    QPushButton *cmdCompare = nullptr;
    QPushButton *cmdCompareAll = nullptr;
    QPushButton *cmdCompData = nullptr;
    QPushButton *cmdHelp = nullptr;
    QWidget *picToolbar = nullptr;
    QFrame *linDivision = nullptr;

    // Shared state of the window.
    /// A command or pane action runs; a plain flag, handed by reference where needed.
    bool mblnBusy = false;
    /// Why the last load of each pane's server could not reach it; "" after one that did.
    QString mstrServerFailure[2];
    bool mblnShiftOnCompareData = false;
    /// The saved process a replay runs through the window's commands; empty otherwise.
    std::optional<ComparisonSpec> mRunningProcess;
    /// Pane (0 or 1) a pane command works on; -1 after such a command has used it.
    long mlngCommandPane = 0;
    /// Objects that watch the window's controls (their event filters). The window destroys
    /// them before its controls, which still send events while they are being destroyed.
    std::vector<std::unique_ptr<QObject>> mControlWatchers;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    /// Shrinks the window's controls and minimum size for a 640 x 480 screen.
    void ApplySmallScreenLayout();
    QWidget *BuildPane(Side side);
    void CreateStatusBar();
    void InitializeMenus();
    void InstallKeys();
    void Form_Load();
    void Form_Activate();
    void Form_KeyDown(int key);
    void AttachPaneHandlers();
    void ConnectPaneSignals(Side side);
    void cmbServer_Click(Side Index);
    void cmbOwners_Click(Side Index);
    void cmbType_Click();
    void pvlDb_SelectChange(Side Index, long Row);
    void pvlSqlObj_SelectChange(Side Index, long Row);
    void pvlSqlObj_KeyDown(Side Index, int KeyCode, Qt::KeyboardModifiers Shift);
    bool eventFilter(QObject *watched, QEvent *event) override;

    MainWindowHandlers m_handlers;
    bool mblnActivated = false;
    bool m_activationQueued = false;
    long m_connectState = 5;
    QLabel *m_statusPane = nullptr;
    QMap<long, QAction *> m_actions;
    QList<QMenu *> m_subMenus;   ///< in building order: a sub-menu comes after its parent
};
