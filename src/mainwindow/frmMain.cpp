#include "mainwindow/frmMain.h"

#include "catalog/CatalogQuery.h"
#include "catalog/CatalogReader.h"
#include "catalog/ObjectTypes.h"
#include "catalog/Owners.h"
#include "catalog/Schemas.h"
#include "catalog/Servers.h"
#include "catalogui/ObjectTypeCombo.h"
#include "catalogui/OwnerControls.h"
#include "catalogui/ServerControls.h"
#include "core/ErrorReport.h"
#include "core/FormSupport.h"
#include "core/ListLoaders.h"
#include "core/ListSupport.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/TextControlSupport.h"
#include "core/TextHelpers.h"
#include "core/Utilities.h"
#include "mainwindow/BackEndCheck.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kModule = QStringLiteral("frmMain");

// The window's size at start on a 640 x 480 screen: room is left for a window manager's
// frame and title bar.
constexpr QSize kSmallScreenStartSize(628, 436);
constexpr QSize kFrameAllowance(12, 44);

// The window's busy pointer, kept in one place.
void SetWaitPointer(bool wait)
{
    if (wait)
        ShowHourglass();
    else
        RestorePointer();
}

QIcon themedIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

template <class W>
W *named(W *w, const char *name, int index = -1)
{
    w->setObjectName(QString::fromLatin1(name));
    if (index >= 0)
        w->setProperty("Index", index);
    return w;
}

QToolButton *smallButton(const char *name, int side, const QIcon &icon, const char *tip)
{
    auto *b = named(new QToolButton, name, side);
    b->setIcon(icon);
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

frmMain::frmMain(const MainWindowHandlers &handlers, QWidget *parent)
    : QMainWindow(parent), m_handlers(handlers)
{
    setObjectName(QStringLiteral("frmMain"));
    BuildControls();
    AttachPaneHandlers();
    CreateStatusBar();
    InitializeMenus();
    InstallKeys();
    UpdateCommandStates();
    Form_Load();
}

frmMain::~frmMain() = default;

// ---- controls and layout ----------------------------------------------------------------

void frmMain::BuildControls()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("picMain"));
    // The window's background: red 250, green 255, blue 255.
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, QColor(250, 255, 255));
    central->setPalette(pal);
    central->setAutoFillBackground(true);
    setCentralWidget(central);

    // The toolbar strip under the menu bar: fixed height, the buttons left-aligned.
    picToolbar = named(new QWidget, "picToolbar");
    picToolbar->setFixedHeight(45);
    auto *tb = new QHBoxLayout(picToolbar);
    tb->setContentsMargins(4, 5, 4, 5);
    tb->setSpacing(3);
    cmdConnect = named(new QPushButton(QStringLiteral("&Connect  ")), "cmdConnect");
    cmdConnect->setToolTip(QStringLiteral("Connect to the server (F5)"));
    cmdConnect->setIconSize(QSize(24, 24));
    cmbType = named(new QComboBox, "cmbType");
    cmbType->setToolTip(QStringLiteral("Select object type (F6)"));
    cmbType->setMinimumWidth(109);
    // Compare Sel. Proc. and Compare Data take letters that no menu title uses.
    cmdCompare = named(new QPushButton(QStringLiteral("Compare Se&l. Proc.")), "cmdCompare");
    cmdCompare->setToolTip(QStringLiteral("Compare selected procedure"));
    cmdCompareAll = named(new QPushButton(QStringLiteral("Compare &All ")), "cmdCompareAll");
    cmdCompareAll->setToolTip(QStringLiteral("Compare all objects (F8)"));
    cmdCompData = named(new QPushButton(QStringLiteral("Compa&re Data")), "cmdCompData");
    cmdCompData->setToolTip(QStringLiteral("Compare data in selected tables  (F9)"));
    cmdHelp = named(new QPushButton(QStringLiteral("H&elp ")), "cmdHelp");
    cmdHelp->setToolTip(QStringLiteral("Display Help file (F1)"));
    cmdHelp->setIcon(themedIcon("help-contents", QStyle::SP_DialogHelpButton));
    const std::pair<QWidget *, int> toolbarItems[] = {{cmdConnect, 85}, {cmbType, 109},
                                                      {cmdCompare, 129}, {cmdCompareAll, 95},
                                                      {cmdCompData, 103}, {cmdHelp, 63}};
    for (const auto &[w, width] : toolbarItems) {
        w->setMinimumWidth(width);
        w->setMinimumHeight(30);
        tb->addWidget(w);
    }
    tb->addStretch(1);
    connect(cmdConnect, &QPushButton::clicked, this, [this] {
        if (m_handlers.cmdConnect_Click)
            m_handlers.cmdConnect_Click();
    });
    connect(cmdCompare, &QPushButton::clicked, this, [this] {
        if (m_handlers.cmdCompare_Click)
            m_handlers.cmdCompare_Click();
    });
    connect(cmdCompareAll, &QPushButton::clicked, this, [this] {
        if (m_handlers.cmdCompareAll_Click)
            m_handlers.cmdCompareAll_Click();
    });
    connect(cmdCompData, &QPushButton::clicked, this, [this] {
        if (m_handlers.cmdCompData_Click)
            m_handlers.cmdCompData_Click();
    });
    connect(cmdHelp, &QPushButton::clicked, this, &frmMain::cmdHelp_Click);
    connect(cmbType, &QComboBox::currentIndexChanged, this, &frmMain::cmbType_Click);
    cmbType->installEventFilter(this);
    cmdConnect->installEventFilter(this);

    auto *panes = new QHBoxLayout;
    panes->setObjectName(QStringLiteral("panesLayout"));
    panes->setContentsMargins(8, 0, 8, 4);
    panes->setSpacing(8);
    QWidget *source = BuildPane(Source);
    linDivision = named(new QFrame, "linDivision");
    linDivision->setFrameShape(QFrame::VLine);
    linDivision->setFrameShadow(QFrame::Sunken);
    QWidget *target = BuildPane(Target);
    // Equal stretch and ignored size hints: the two panes always share the width equally.
    panes->addWidget(source, 1);
    panes->addWidget(linDivision);
    panes->addWidget(target, 1);

    auto *main = new QVBoxLayout(central);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(picToolbar);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    main->addWidget(line);
    main->addSpacing(4);
    main->addLayout(panes, 1);

    setMinimumSize(780, 524);
}

QWidget *frmMain::BuildPane(Side side)
{
    const int s = static_cast<int>(side);
    auto *pane = new QWidget;
    pane->setObjectName(side == Source ? QStringLiteral("paneSource") : QStringLiteral("paneTarget"));
    pane->setProperty("Index", s);
    pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pane->setMinimumWidth(360);

    lblGen[4 + s] = named(new QLabel(side == Source ? QStringLiteral("SQL Server - Source")
                                                    : QStringLiteral("SQL Server - Target")),
                          "lblGen", 4 + s);
    lblGen[2 + s] = named(new QLabel(QStringLiteral("Database")), "lblGen", 2 + s);
    lblGen[s] = named(new QLabel(QStringLiteral("Owner")), "lblGen", s);

    cmbServer[s] = named(new QComboBox, "cmbServer", s);
    cmbServer[s]->setToolTip(QStringLiteral("Select server"));
    cmbServer[s]->setMinimumWidth(153);
    cmbOwners[s] = named(new QComboBox, "cmbOwners", s);
    cmbOwners[s]->setToolTip(QStringLiteral("Select owner of database object"));

    pvlDb[s] = named(new CheckList, "pvlDb", s);
    pvlDb[s]->setCheckable(false);
    pvlDb[s]->setColumnCount(1);
    pvlDb[s]->setHeaderHidden(true);
    pvlDb[s]->setRootIsDecorated(false);
    pvlDb[s]->setSelectionMode(QAbstractItemView::SingleSelection);
    pvlDb[s]->setFixedHeight(69);

    cmdDbInfo[s] = named(new QPushButton, "cmdDbInfo", s);
    cmdDbInfo[s]->setIcon(themedIcon("dialog-information", QStyle::SP_MessageBoxInformation));
    cmdDbInfo[s]->setIconSize(QSize(20, 20));
    cmdDbInfo[s]->setFixedSize(33, 31);
    cmdDbInfo[s]->setToolTip(side == Source ? QStringLiteral("Database information (F10)")
                                            : QStringLiteral("Database information (F11)"));
    lblDbInfo[s] = named(new QLabel(QStringLiteral("Database Info")), "lblDbInfo", s);

    pvlSqlObj[s] = named(new CheckList, "pvlSqlObj", s);
    pvlSqlObj[s]->setCheckable(false);
    SetUpNameList(pvlSqlObj[s], 3);
    pvlSqlObj[s]->setSelectionMode(QAbstractItemView::SingleSelection);
    pvlSqlObj[s]->setFixedHeight(73);

    srtFiltering[s] = named(new QToolButton, "srtFiltering", s);
    srtFiltering[s]->setText(QStringLiteral("Filtered"));
    srtFiltering[s]->setAutoRaise(true);
    srtFiltering[s]->setVisible(false);
    cmdFilterBySchema[s] = smallButton("cmdFilterBySchema", s, themedIcon("view-filter", QStyle::SP_FileDialogListView),
                                       "Filter by Schema");
    cmdAnalyzeData[s] = smallButton("cmdAnalyzeData", s, themedIcon("office-chart-bar", QStyle::SP_FileDialogDetailedView),
                                    "Analyze Data in Table");
    cmdFind[s] = smallButton("cmdFind", s, themedIcon("edit-find", QStyle::SP_FileDialogContentsView),
                             "Find Object");

    txtTXProc[s] = named(new TextView, "txtTXProc", s);
    txtTXProc[s]->setToolTip(QStringLiteral("Right click for options"));
    txtTXProc[s]->setMinimumHeight(80);
    txtTXProc[s]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The Target buttons take the letters their tooltips promise (Y, I, W).
    cmdCopyClip[s] = named(new QPushButton(side == Source ? QStringLiteral("C&opy To Clipboard ")
                                                          : QStringLiteral("Cop&y To Clipboard ")),
                           "cmdCopyClip", s);
    cmdCopyToFile[s] = named(new QPushButton(side == Source ? QStringLiteral("Co&py To File  ")
                                                            : QStringLiteral("Copy To F&ile  ")),
                             "cmdCopyToFile", s);
    cmdViewData[s] = named(new QPushButton(side == Source ? QStringLiteral("&View Data   ")
                                                          : QStringLiteral("Vie&w Data   ")),
                           "cmdViewData", s);
    for (QPushButton *b : {cmdCopyClip[s], cmdCopyToFile[s], cmdViewData[s]})
        b->setMinimumSize(108, 27);

    // Server, owner and database-information column beside the database list.
    auto *top = new QGridLayout;
    top->setObjectName(QStringLiteral("paneTop"));
    top->setContentsMargins(0, 0, 0, 0);
    top->setHorizontalSpacing(10);
    top->setVerticalSpacing(3);
    top->addWidget(lblGen[4 + s], 0, 0);
    top->addWidget(lblGen[2 + s], 0, 1);
    top->addWidget(cmbServer[s], 1, 0);
    auto *owner = new QHBoxLayout;
    owner->setSpacing(4);
    owner->addWidget(lblGen[s]);
    owner->addWidget(cmbOwners[s], 1);
    top->addLayout(owner, 2, 0);
    auto *info = new QHBoxLayout;
    info->setSpacing(4);
    info->addWidget(cmdDbInfo[s]);
    info->addWidget(lblDbInfo[s], 1);
    top->addLayout(info, 3, 0);
    top->addWidget(pvlDb[s], 1, 1, 3, 1, Qt::AlignTop);
    top->setColumnStretch(0, 0);
    top->setColumnStretch(1, 1);

    auto *small = new QHBoxLayout;
    small->setSpacing(2);
    small->addStretch(1);
    for (QToolButton *b : {srtFiltering[s], cmdFilterBySchema[s], cmdAnalyzeData[s], cmdFind[s]}) {
        b->setFixedHeight(21);
        small->addWidget(b);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("paneButtons"));
    buttons->setSpacing(14);
    buttons->addWidget(cmdCopyClip[s]);
    buttons->addWidget(cmdCopyToFile[s]);
    buttons->addWidget(cmdViewData[s]);
    buttons->addStretch(1);

    auto *v = new QVBoxLayout(pane);
    v->setObjectName(QStringLiteral("paneLayout"));
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addLayout(top);
    v->addSpacing(6);
    v->addWidget(pvlSqlObj[s]);
    v->addLayout(small);
    v->addWidget(txtTXProc[s], 1);
    v->addSpacing(4);
    v->addLayout(buttons);

    connect(cmdDbInfo[s], &QPushButton::clicked, this, [this, side] {
        if (m_handlers.cmdDbInfo_Click)
            m_handlers.cmdDbInfo_Click(side);
    });
    connect(cmdCopyClip[s], &QPushButton::clicked, this, [this, side] {
        if (m_handlers.cmdCopyClip_Click)
            m_handlers.cmdCopyClip_Click(side);
    });
    connect(cmdCopyToFile[s], &QPushButton::clicked, this, [this, side] {
        if (m_handlers.cmdCopyToFile_Click)
            m_handlers.cmdCopyToFile_Click(side);
    });
    connect(cmdViewData[s], &QPushButton::clicked, this, [this, side] {
        if (m_handlers.cmdViewData_Click)
            m_handlers.cmdViewData_Click(side);
    });
    connect(cmdAnalyzeData[s], &QToolButton::clicked, this, [this, side] {
        if (m_handlers.cmdAnalyzeData_Click)
            m_handlers.cmdAnalyzeData_Click(side);
    });
    connect(cmdFind[s], &QToolButton::clicked, this, [this, side] {
        if (m_handlers.MenuToolsFindInDb)
            m_handlers.MenuToolsFindInDb(side);
    });
    connect(cmdFilterBySchema[s], &QToolButton::clicked, this, [this, side] {
        if (m_handlers.cmdFilterBySchema_Click)
            m_handlers.cmdFilterBySchema_Click(side);
    });
    connect(srtFiltering[s], &QToolButton::clicked, this, [this, side] { srtFiltering_Click(side); });
    ConnectPaneSignals(side);
    return pane;
}

void frmMain::UpdateCommandStates()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(IsCommandAvailable(it.key()));
    // A sub-menu with nothing to choose is greyed too; the deepest ones first.
    for (auto it = m_subMenus.crbegin(); it != m_subMenus.crend(); ++it) {
        bool any = false;
        for (QAction *a : (*it)->actions())
            any = any || (!a->isSeparator() && a->isEnabled());
        (*it)->menuAction()->setEnabled(any);
    }
    const MainWindowHandlers &h = m_handlers;
    cmdConnect->setEnabled(bool(h.cmdConnect_Click));
    cmdCompare->setEnabled(bool(h.cmdCompare_Click));
    cmdCompareAll->setEnabled(bool(h.cmdCompareAll_Click));
    cmdCompData->setEnabled(bool(h.cmdCompData_Click));
    for (int s = 0; s < 2; ++s) {
        cmdDbInfo[s]->setEnabled(bool(h.cmdDbInfo_Click));
        cmdCopyClip[s]->setEnabled(bool(h.cmdCopyClip_Click));
        cmdCopyToFile[s]->setEnabled(bool(h.cmdCopyToFile_Click));
        cmdViewData[s]->setEnabled(bool(h.cmdViewData_Click));
        cmdAnalyzeData[s]->setEnabled(bool(h.cmdAnalyzeData_Click));
        cmdFind[s]->setEnabled(bool(h.MenuToolsFindInDb));
        cmdFilterBySchema[s]->setEnabled(bool(h.cmdFilterBySchema_Click));
        srtFiltering[s]->setEnabled(bool(h.RemovePaneFilter));
    }
}

void frmMain::ApplySmallScreenLayout()
{
    // The same controls in the same order as on larger screens, only narrower: the server
    // boxes and the pane buttons take the room their texts need, and each pane as much as
    // its controls need, so that the window with its frame fits the screen.
    for (int s = 0; s < 2; ++s) {
        cmbServer[s]->setMinimumWidth(141);
        if (auto *buttons = cmdCopyClip[s]->parentWidget()->findChild<QHBoxLayout *>(QStringLiteral("paneButtons")))
            buttons->setSpacing(3);
        for (QPushButton *b : {cmdCopyClip[s], cmdCopyToFile[s], cmdViewData[s]})
            b->setMinimumWidth(0);
        QWidget *pane = cmbServer[s]->parentWidget();
        pane->setMinimumWidth(0);
        pane->setMinimumWidth(pane->layout()->minimumSize().width());
    }
    setMinimumSize(0, 0);
    setMinimumSize(layout()->totalMinimumSize());
}

// ---- load, activation, unload ---------------------------------------------------------

void frmMain::Form_Load()
{
    RunGuarded(kModule, QStringLiteral("Form_Load"), [&] {
        SetWaitPointer(true);
        setWindowTitle(QStringLiteral("Quorvane"));
        const bool smallScreen = IsSmallScreen();
        if (smallScreen)
            ApplySmallScreenLayout();
        // Start at a comfortable size on screens that allow it; never below the minimum.
        QSize size = smallScreen ? kSmallScreenStartSize : QSize(1040, 720);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QSize avail = smallScreen ? screen->availableSize() - kFrameAllowance
                                            : screen->availableSize() * 9 / 10;
            size = size.boundedTo(avail);
        }
        resize(size.expandedTo(minimumSize()));
        CenterForm(this);
        InitializeTXTextControl(txtTXProc[Source]);
        InitializeTXTextControl(txtTXProc[Target]);
        SelectFirstServerForSourceAndTarget();
        FillObjectTypeCombo(cmbType);
        FillServerCombo(cmbServer[Source], 0);
        FillServerCombo(cmbServer[Target], 0);
        SetConnectState(5);
        SetButtonTooltips();
        // A missing back end only skips the connection: the window is always built whole.
        if (GetAutoConnect() && CheckMDAC() && m_handlers.InitializeDisplay)
            m_handlers.InitializeDisplay(true);
        ArrangeOwnerControls(this);
        ShowStatusMessage(QStringLiteral("   ") + cmdConnect->toolTip());
        for (QToolButton *b : srtFiltering)
            b->setToolTip(QStringLiteral("Click to remove Schema filter"));
        ClearSchemaFilter(Source);
        ClearSchemaFilter(Target);
        Filtering_UpdateDisplay(ftOwner);
        Filtering_UpdateDisplay(ftSchema);
    });
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Offscreen and window-manager-less displays never activate a window: the first
    // activation is the first show plus a queued call.
    if (!mblnActivated && !m_activationQueued) {
        m_activationQueued = true;
        QTimer::singleShot(0, this, &frmMain::Form_Activate);
    }
}

void frmMain::Form_Activate()
{
    if (mblnActivated)
        return;
    RunGuarded(kModule, QStringLiteral("Form_Activate"), [&] {
        SetWaitPointer(false);
        mblnActivated = true;
        if (IsTipOfDayOn() && !MessageService::unattended() && m_handlers.ShowTipOfDay)
            m_handlers.ShowTipOfDay();
        const bool serverSet = ServerInfoSet();
        if (serverSet && glngCmdLineProcess > 0 && CheckMDAC() && m_handlers.RunSavedProcess) {
            m_handlers.RunSavedProcess(glngCmdLineProcess);
        } else if (glngCmdLineProcess > 0 && MessageService::unattended() && !SideReader(Source).serverName().isEmpty()
                   && m_handlers.EndProgram) {
            // The replay cannot start and nobody is there to see why: the run ends with its
            // reason on standard error (a missing server has ended it already).
            m_handlers.EndProgram(1);
        }
    });
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window closes every other window; nothing is saved.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w != this && w->isVisible())
            w->close();
    event->accept();
}

bool frmMain::IsTipOfDayOn() const
{
    return GetRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot), QStringLiteral("ShowTipOfDay"), 0) == 1;
}

// ---- gates ------------------------------------------------------------------------------

bool frmMain::CheckMDAC()
{
    QString missing;
    if (BackEndAvailable({SideReader(Source).server(), SideReader(Target).server()}, &missing))
        return true;
    MessageService::show(BackEndMissingText(missing), QStringLiteral("Cannot Continue - ODBC Driver Missing"),
                         MsgIcon::Critical);
    return false;
}

bool frmMain::ServerInfoSet()
{
    WriteLog(QStringLiteral("Begin ServerInfoSet"));
    if (!CheckMDAC())
        return false;
    if (SideReader(Source).serverName().isEmpty()) {
        MessageService::show(QStringLiteral("There is no SQL server to connect to.\r\n\r\n"
                                            "Please add server by filling in following form or by clicking "
                                            "menu item 'Tools' -> 'Add Server' and specifying info for the server."),
                             QStringLiteral("No SQL Server"), MsgIcon::Information);
        if (MessageService::unattended()) {
            // Nobody can add a server: the run ends, its reason already on standard error.
            if (m_handlers.EndProgram)
                m_handlers.EndProgram(1);
        } else {
            AddServerAndReconnect();
        }
        return false;
    }
    WriteLog(QStringLiteral("End ServerInfoSet"));
    return true;
}

void frmMain::AddServerAndReconnect()
{
    if (MessageService::unattended() || !m_handlers.AddServerDialog)
        return;
    bool added = false;
    m_handlers.AddServerDialog(added);
    if (!added)
        return;
    FillServerCombo(cmbServer[Source], 0);
    FillServerCombo(cmbServer[Target], 0);
    if (m_handlers.InitializeDisplay)
        m_handlers.InitializeDisplay(false);
}

// ---- status bar ---------------------------------------------------------------------------

void frmMain::CreateStatusBar()
{
    RunGuarded(kModule, QStringLiteral("CreateStatusBar"), [&] {
        QStatusBar *bar = statusBar();
        bar->setObjectName(QStringLiteral("StatusBar"));
        bar->setSizeGripEnabled(true);
        m_statusPane = new QLabel(bar);
        m_statusPane->setObjectName(QStringLiteral("StatusPane"));
        m_statusPane->setTextFormat(Qt::PlainText);
        bar->addWidget(m_statusPane, 1);
        bar->setVisible(true);
    });
}

void frmMain::ShowStatusMessage(const QString &Text)
{
    QString text = Text;
    if (gblnDebugMode) {
        const QString summary = GetOptionsSummary();
        text = Text.isEmpty() ? summary : Text + QString(5, QLatin1Char(' ')) + summary;
    }
    if (!m_statusPane) {
        MessageService::show(QStringLiteral("Message not executed."));
        return;
    }
    m_statusPane->setText(QStringLiteral("   ") + text);
}

QString frmMain::StatusText() const
{
    return m_statusPane ? m_statusPane->text() : QString();
}

// ---- the rest ------------------------------------------------------------------------------

void frmMain::SetConnectState(long state)
{
    m_connectState = state;
    cmdConnect->setProperty("ConnectState", static_cast<int>(state));
    switch (state) {
    case 3:
        cmdConnect->setIcon(themedIcon("network-idle", QStyle::SP_DialogApplyButton));
        break;
    case 4:
        cmdConnect->setIcon(themedIcon("network-transmit-receive", QStyle::SP_BrowserReload));
        break;
    default:
        cmdConnect->setIcon(themedIcon("network-offline", QStyle::SP_BrowserStop));
        break;
    }
}

void frmMain::SetButtonTooltips()
{
    cmdCompare->setToolTip(QStringLiteral("Compare selected tables (F7)"));
    const char *const copyClip[2] = {" (Alt + O)", " (Alt + Y)"};
    const char *const copyFile[2] = {" (Alt + P)", " (Alt + I)"};
    const char *const viewData[2] = {" (Alt + V)", " (Alt + W)"};
    for (int s = 0; s < 2; ++s) {
        pvlSqlObj[s]->setToolTip(QStringLiteral("List of all tables"));
        cmdCopyClip[s]->setToolTip(QStringLiteral("Copy selected object structure to the clipboard")
                                   + QLatin1String(copyClip[s]));
        cmdCopyToFile[s]->setToolTip(QStringLiteral("Copy selected object structure to the file")
                                     + QLatin1String(copyFile[s]));
        cmdViewData[s]->setToolTip(QStringLiteral("View data stored in selected table")
                                   + QLatin1String(viewData[s]));
    }
}

QString frmMain::SelectedDbName(Side side) const
{
    return GetSelectedListText(pvlDb[side == Target ? Target : Source]);
}

void frmMain::InstallKeys()
{
    // F6, F10 and F11 belong to the window, whichever control has the focus.
    for (const int key : {int(Qt::Key_F6), int(Qt::Key_F10), int(Qt::Key_F11)}) {
        auto *sc = new QShortcut(QKeySequence(key), this);
        sc->setObjectName(QStringLiteral("key") + QKeySequence(key).toString());
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, key] { Form_KeyDown(key); });
    }
}

void frmMain::Form_KeyDown(int key)
{
    switch (key) {
    case Qt::Key_F6:
        cmbType->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F10:
    case Qt::Key_F11:
        if (m_handlers.cmdDbInfo_Click)
            m_handlers.cmdDbInfo_Click(key == Qt::Key_F10 ? Source : Target);
        break;
    default:
        break;
    }
}
