// The main window's menu bar, its key bindings, the command gate and the dispatcher with
// the menu handlers that need only the window.

#include "mainwindow/frmMain.h"

#include "catalog/CatalogReader.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Servers.h"
#include "catalogui/ObjectTypeCombo.h"
#include "catalogui/ServerControls.h"
#include "core/ErrorReport.h"
#include "core/HelpSupport.h"
#include "core/Main.h"
#include "core/MenuTooltips.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "mainwindow/BusyFlag.h"
#include "mainwindow/MainCommands.h"
#include "platform/widgets/TextView.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString kModule = QStringLiteral("frmMain");

using H = MainWindowHandlers;

/// One row of the dispatcher: the ids it serves, whether the busy flag is released
/// before the action (the button commands that guard themselves), which handlers it
/// needs, and what it does.
struct Route {
    long first;
    long last;
    bool releaseBusy;
    bool (*attached)(const H &);
    void (*run)(frmMain &, long id);
};

bool always(const H &) { return true; }

const Route kRoutes[] = {
    {101, 101, true, [](const H &h) { return bool(h.cmdConnect_Click); },
     [](frmMain &f, long) { f.handlers().cmdConnect_Click(); }},
    {102, 103, false, [](const H &h) { return bool(h.RefreshDisplayForPanel); },
     [](frmMain &f, long id) {
         if (f.CheckMDAC())
             f.RefreshSourceTarget(SideOf(id - 102));
     }},
    {104, 104, false, [](const H &h) { return bool(h.RunSavedProcess); },
     [](frmMain &f, long) {
         if (f.CheckMDAC())
             f.handlers().RunSavedProcess(0);
     }},
    {105, 105, false, always, [](frmMain &f, long) { f.close(); }},
    {201, 201, true, [](const H &h) { return bool(h.cmdCompare_Click); },
     [](frmMain &f, long) { f.handlers().cmdCompare_Click(); }},
    {202, 202, true, [](const H &h) { return bool(h.cmdCompareAll_Click); },
     [](frmMain &f, long) { f.handlers().cmdCompareAll_Click(); }},
    {205, 205 + kTypeMenuCount - 1, false, [](const H &h) { return bool(h.MenuCompareAll_Click); },
     [](frmMain &f, long id) { f.CompStruct_BulkSel_SimpleDet_All(id - 205, false, false); }},
    {221, 221 + kTypeMenuCount - 1, false, [](const H &h) { return bool(h.MenuCompareAll_Click); },
     [](frmMain &f, long id) { f.CompStruct_BulkSel_SimpleDet_All(id - 221, false, true); }},
    {231, 231 + kTypeMenuCount - 1, false, [](const H &h) { return bool(h.MenuCompareAll_Click); },
     [](frmMain &f, long id) { f.CompStruct_BulkSel_SimpleDet_All(id - 231, true, false); }},
    {241, 241 + kTypeMenuCount - 1, false, [](const H &h) { return bool(h.MenuCompareAll_Click); },
     [](frmMain &f, long id) { f.CompStruct_BulkSel_SimpleDet_All(id - 241, true, true); }},
    {250, 250, false, [](const H &h) { return bool(h.CompareAndPrintAllTables); },
     [](frmMain &f, long) {
         if (f.CheckMDAC() && f.ServerInfoSet())
             f.handlers().CompareAndPrintAllTables();
     }},
    {310, 310, true, [](const H &h) { return bool(h.cmdCompData_Click); },
     [](frmMain &f, long) { f.handlers().cmdCompData_Click(); }},
    {320, 320, false, [](const H &h) { return bool(h.DataCompareSelective); },
     [](frmMain &f, long) { f.MenuDataCompSelective(); }},
    {330, 330, false, [](const H &h) { return h.CompareAllTables && h.ShowReport; },
     [](frmMain &f, long) { f.DataCompareAll(); }},
    {410, 410, false, [](const H &h) { return bool(h.MenuSqlCreate); },
     [](frmMain &f, long) { f.handlers().MenuSqlCreate(Source); }},
    {420, 420, false, [](const H &h) { return bool(h.MenuSqlCreate); },
     [](frmMain &f, long) { f.handlers().MenuSqlCreate(Target); }},
    {501, 501, false, [](const H &h) { return bool(h.AddServerDialog); },
     [](frmMain &f, long) {
         if (f.CheckMDAC())
             f.AddServerAndReconnect();
     }},
    {502, 502, false, [](const H &h) { return bool(h.RemoveServerDialog); },
     [](frmMain &f, long) { f.MenuRemoveServer(); }},
    {504, 505, false, [](const H &h) { return bool(h.MenuToolsDataAnalyzerTable); },
     [](frmMain &f, long id) { f.handlers().MenuToolsDataAnalyzerTable(SideOf(id - 504)); }},
    {507, 508, false, [](const H &h) { return bool(h.MenuToolsFindInDb); },
     [](frmMain &f, long id) { f.handlers().MenuToolsFindInDb(SideOf(id - 507)); }},
    {509, 509, false, [](const H &h) { return bool(h.MenuToolsAttachDb); },
     [](frmMain &f, long) { f.handlers().MenuToolsAttachDb(); }},
    {510, 511, false, [](const H &h) { return bool(h.ShowIgnoredColumns); },
     [](frmMain &f, long id) { f.handlers().ShowIgnoredColumns(id - 509); }},
    {513, 513, false, [](const H &h) { return bool(h.ShowOptions); },
     [](frmMain &f, long) { f.MenuToolsOptions(); }},
    {610, 610, false, always, [](frmMain &f, long) { ShowHelpContext(&f, hlpMainWindow); }},
    {620, 620, false, [](const H &h) { return bool(h.ShowTipOfDay); },
     [](frmMain &f, long) { f.handlers().ShowTipOfDay(); }},
    {630, 630, false, always, [](frmMain &f, long) { ShowHelpContext(&f, hlpTechnicalSupport); }},
    {660, 660, false, [](const H &h) { return bool(h.ShowAbout); },
     [](frmMain &f, long) { f.handlers().ShowAbout(); }},
    {700, 780, false, [](const H &h) { return bool(h.ScriptPaneCommand); },
     [](frmMain &f, long id) { f.handlers().ScriptPaneCommand(id); }},
    {801, 817, false, [](const H &h) { return bool(h.DeveloperCommand); },
     [](frmMain &f, long id) { f.handlers().DeveloperCommand(id); }},
};

/// The route of a command id: only ids of commands in the menu table have one, so
/// pop-up ids and unknown ids inside a range reach nothing.
const Route *routeFor(long id)
{
    const MenuCommand *c = FindMenuCommand(id);
    if (!c || c->kind != CommandKind::Command)
        return nullptr;
    for (const Route &r : kRoutes)
        if (id >= r.first && id <= r.last)
            return &r;
    return nullptr;
}

bool hasTooltip(long id)
{
    switch (id) {
    case 100: case 101: case 102: case 103: case 104: case 105: case 200: case 300:
    case 400: case 500: case 600: case 800: case 513: case 700: case 760:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- menus --------------------------------------------------------------------------------

void frmMain::InitializeMenus()
{
    RunGuarded(kModule, QStringLiteral("InitializeMenus"), [&] {
        QMap<long, QMenu *> popups;   // by key
        QMenuBar *bar = menuBar();
        bar->setObjectName(QStringLiteral("CommandBars"));
        for (const MenuCommand &c : MenuCommandTable()) {
            if (c.debugOnly && !gblnDebugMode)
                continue;
            QMenu *parentMenu = popups.value(c.parent, nullptr);
            if (c.kind == CommandKind::Popup) {
                QMenu *menu = c.parent == 0 ? bar->addMenu(c.caption) : nullptr;
                if (!menu && parentMenu) {
                    if (c.separator)
                        parentMenu->addSeparator();
                    menu = parentMenu->addMenu(c.caption);
                }
                if (!menu)
                    continue;
                menu->setObjectName(QStringLiteral("mnu") + QString::number(c.key));
                menu->setProperty("CommandId", static_cast<int>(c.id));
                menu->setToolTipsVisible(true);
                if (hasTooltip(c.id))
                    menu->menuAction()->setToolTip(GetTooltipTextForMenuItem(c.id));
                popups.insert(c.key, menu);
                if (c.parent != 0)
                    m_subMenus << menu;
                continue;
            }
            auto *action = new QAction(c.caption, this);
            action->setObjectName(QStringLiteral("cmd") + QString::number(c.id));
            action->setData(static_cast<int>(c.id));
            if (!c.shortcut.isEmpty())
                action->setShortcut(QKeySequence(c.shortcut));
            if (hasTooltip(c.id))
                action->setToolTip(GetTooltipTextForMenuItem(c.id));
            const long id = c.id;
            connect(action, &QAction::triggered, this, [this, id] { CommandBars_Execute(id); });
            m_actions.insert(id, action);
            if (c.parent == kScriptPopupParent)
                continue;   // the script pop-up is built on each right click
            if (parentMenu) {
                if (c.separator)
                    parentMenu->addSeparator();
                parentMenu->addAction(action);
            }
        }
    });
}

QAction *frmMain::CommandAction(long id) const
{
    return m_actions.value(id, nullptr);
}

bool frmMain::IsCommandAvailable(long id) const
{
    const Route *r = routeFor(id);
    return r && r->attached(m_handlers);
}

// ---- the gate and the dispatcher ------------------------------------------------------------

void frmMain::CommandBars_Execute(long id)
{
    if (!mblnActivated || mblnBusy)
        return;
    BusyFlag busy(mblnBusy);
    RunGuarded(kModule, QStringLiteral("CommandBars_Execute"), [&] { ExecuteAction(id); });
}

void frmMain::ExecuteAction(long id)
{
    RunGuarded(kModule, QStringLiteral("ExecuteAction"), [&] {
        const Route *r = routeFor(id);
        if (!r || !r->attached(m_handlers))
            return;
        if (r->releaseBusy)
            mblnBusy = false;
        r->run(*this, id);
    });
}

// ---- menu handlers --------------------------------------------------------------------------

void frmMain::RefreshSourceTarget(Side side)
{
    RunGuarded(kModule, QStringLiteral("RefreshSourceTarget"), [&] {
        mlngCommandPane = side;
        if (m_handlers.RefreshDisplayForPanel)
            m_handlers.RefreshDisplayForPanel(side);
    });
}

void frmMain::CompStruct_BulkSel_SimpleDet_All(long TypeIndex, bool Selective, bool Details)
{
    RunGuarded(kModule, QStringLiteral("CompStruct_BulkSel_SimpleDet_All"), [&] {
        if (!m_handlers.MenuCompareAll_Click)
            return;
        ObjectsComparisonRequest r;
        r.typeIndex = TypeIndex;
        r.comparison = mRunningProcess.value_or(ComparisonSpec{});
        r.comparison.DbName1 = SelectedDbName(Source);
        r.comparison.DbName2 = SelectedDbName(Target);
        r.selective = Selective;
        r.details = Details;
        r.runFromSavedProcess = mRunningProcess.has_value();
        m_handlers.MenuCompareAll_Click(r);
    });
}

void frmMain::MenuDataCompSelective()
{
    RunGuarded(kModule, QStringLiteral("MenuDataCompSelective"), [&] {
        if (!m_handlers.DataCompareSelective)
            return;
        ObjectsComparisonRequest r;
        r.typeIndex = 0;
        r.comparison = mRunningProcess.value_or(ComparisonSpec{});
        r.comparison.DbName1 = SelectedDbName(Source);
        r.comparison.DbName2 = SelectedDbName(Target);
        r.selective = true;
        r.details = false;
        r.runFromSavedProcess = mRunningProcess.has_value();
        m_handlers.DataCompareSelective(r);
    });
}

void frmMain::MenuRemoveServer()
{
    RunGuarded(kModule, QStringLiteral("MenuRemoveServer"), [&] {
        if (GetServerCount() < 1) {
            MessageService::show(QStringLiteral("There are no servers stored in the list."), QString(),
                                 MsgIcon::Information);
            return;
        }
        if (!m_handlers.RemoveServerDialog)
            return;
        bool removed = false;
        m_handlers.RemoveServerDialog(removed);
        if (!removed)
            return;
        FillServerCombo(cmbServer[Source], 0);
        FillServerCombo(cmbServer[Target], 0);
        if (m_handlers.InitializeDisplay)
            m_handlers.InitializeDisplay(false);
    });
}

void frmMain::MenuToolsOptions()
{
    RunGuarded(kModule, QStringLiteral("MenuToolsOptions"), [&] {
        if (!m_handlers.ShowOptions)
            return;
        const long cursorLocation = glngCursorLocation;
        const long cacheSize = glngCacheSize;
        const bool analyzeConstraints = gblnAnalyzeConstraints;
        bool saved = false;
        m_handlers.ShowOptions(saved);
        if (!saved)
            return;
        const QString br = QStringLiteral("\r\n\r\n");
        if (glngCursorLocation != cursorLocation) {
            MessageService::show(QStringLiteral("Cursor location setting was changed.") + br
                                     + QStringLiteral("Please click OK and wait while the connections are refreshed."),
                                 QString(), MsgIcon::Information);
            if (m_handlers.InitializeDisplay)
                m_handlers.InitializeDisplay(false);
        }
        if (glngCacheSize != cacheSize && glngCursorLocation != 2) {
            MessageService::show(QStringLiteral("Cache Size setting was changed.") + br
                                     + QStringLiteral("Please note that this setting has meaning only when Cursor "
                                                      "Location is set to server-side."),
                                 QString(), MsgIcon::Information);
        }
        if (gblnAnalyzeConstraints != analyzeConstraints) {
            MessageService::show(QStringLiteral("Setting 'Treat Constraints as a separate object type' changed.") + br
                                     + QStringLiteral("Please click OK and wait while the display is refreshed."),
                                 QString(), MsgIcon::Information);
            FillObjectTypeCombo(cmbType);
            if (m_handlers.InitializeDisplay)
                m_handlers.InitializeDisplay(false);
            ConstraintsMenuItems_MaintainVisibility();
        }
    });
}

void frmMain::DataCompareAll(const std::optional<ComparisonSpec> &process)
{
    RunGuarded(kModule, QStringLiteral("DataCompareAll"), [&] {
        if (txtTXProc[Source]->toPlainText().trimmed().isEmpty()
            && txtTXProc[Target]->toPlainText().trimmed().isEmpty()) {
            MessageService::show(QStringLiteral("Cannot compare - the list of objects is empty."),
                                 QStringLiteral("Cannot Compare"), MsgIcon::Information);
            return;
        }
        if (!m_handlers.CompareAllTables || !m_handlers.ShowReport)
            return;
        const QString sourceDb = SelectedDbName(Source);
        const QString targetDb = SelectedDbName(Target);
        const ComparisonResult result = m_handlers.CompareAllTables(sourceDb, targetDb, otTable, false, false);
        if (!result.failed && !result.reportText.isEmpty()) {
            ReportRequest r;
            r.caption = QStringLiteral("Comparison Report");
            r.reportText = result.reportText;
            // A replay's process travels whole to the report (its export and print).
            ComparisonSpec &c = r.comparison;
            c = process.value_or(ComparisonSpec{});
            c.ServerName1 = SideReader(Source).serverName();
            c.ServerName2 = SideReader(Target).serverName();
            c.DbName1 = sourceDb;
            c.DbName2 = targetDb;
            c.CompType = 0;
            c.CompSubType = 60;
            c.CompSubSubType = 0;
            c.CompMethod = -1;
            r.playingSavedComp = process.has_value();
            r.reportKind = 3;
            m_handlers.ShowReport(r);
        }
    });
}

void frmMain::srtFiltering_Click(Side Index)
{
    if (m_handlers.RemovePaneFilter)
        m_handlers.RemovePaneFilter(Index);
}

void frmMain::cmdHelp_Click()
{
    ShowHelpContext(this, hlpMainWindow);
}
