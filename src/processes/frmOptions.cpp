#include "processes/frmOptions.h"

#include "core/ErrorReport.h"
#include "core/FormSupport.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

const QString kModule = QStringLiteral("frmOptions");

struct Node {
    long key;
    long parent;   ///< 0 for a group
    const char *text;
};

const Node kNodes[] = {
    {100, 0, "General"},
    {105, 100, "General"},
    {140, 100, "Filter Offline Databases"},
    {150, 100, "Timeout"},
    {160, 0, "Schema Comparisons"},
    {170, 160, "Columns Order"},
    {180, 160, "Analyze Constraints"},
    {190, 160, "Auto Save"},
    {200, 160, "Ignore System objects"},
    {210, 160, "Ignore Indexes"},
    {220, 160, "Ignore Comments"},
    {230, 160, "Whitespace"},
    {240, 160, "Case Sensitivity"},
    {250, 0, "Data Comparisons"},
    {260, 250, "Comparison Options"},
    {270, 250, "Rows to Display"},
    {280, 250, "Cache Size"},
    {290, 250, "Cursor Location"},
    {300, 250, "Case Sensitivity"},
};

/// One page: caption bar, heading, its control (a check box unless it is a text box or the
/// cursor pair) and its info label.
struct Page {
    long key;
    const char *caption;
    const char *heading;
    const char *control;
    const char *controlCaption;   ///< null for a text box
    int info;                     ///< lblInfo index
};

const Page kPages[] = {
    {140, "Filter offline databases", "Filter offline databases", "chkFilterOfflineDbs", "Filter offline databases", 14},
    {150, "Timeout", "Set Timeout (in seconds)", "txtTimeout", nullptr, 0},
    {170, "Ignore Columns Order", "Ignore order of columns when comparing structure of objects", "chkIgnoreColSeq",
     "Ignore order of columns", 1},
    {180, "Analyze Constraints", "Treat Constraints as a separate object type (Along with Tables, Procedures, etc.)",
     "chkAnalyzeConstraints", "Treat Constraints as a separate object type", 2},
    {190, "Auto Save", "Automatically save schemas (with color coded differences) to external files",
     "chkAutoSaveSchemas", "Save schemas to extrernal files", 3},
    {200, "Ignore System Objects", "Ignore all system objects during comarisons", "chkIgnoreSysObjects",
     "Ignore system objects", 4},
    {210, "Ignore Indexes", "Ignore all indexes during comarisons of tables", "chkIgnoreIndexes", "Ignore indexes", 5},
    {220, "Ignore Comments", "Ignore all comments during comarisons", "chkIgnoreComments", "Ignore comments", 6},
    {230, "Whitespace", "Ignore all whitespace characters (spaces, tabs and line breaks)", "chkIgnoreWhitespaces",
     "Ignore whitespace characters", 7},
    {240, "Case Sensitivity", "Make structure comparisons case sensitivite", "chkCaseSensitive", "Case sensitivity", 8},
    {260, "Data Comparison Options", "Show up Data Comparison Options screen when comparing individual tables",
     "chkDataComp", "Show Data Comparison Options", 9},
    {270, "Rows to Display", "Maximum number of rows to be displayed in differences table", "txtMaxRows", nullptr, 10},
    {280, "Cache Size", "Specify the number of records the data provider keeps in the buffer", "txtCacheSize", nullptr,
     11},
    {290, "Cursor Location", "Set the location of the cursor for the current recordset", "optCurLoc", nullptr, 12},
    {300, "Case Sensitivity", "Make data comparisons case sensitivite", "chkDataCaseSensitive", "Case sensitivity", 13},
};

/// The three rows of the first page: heading, check box, caption.
const Page kGeneralRows[] = {
    {105, "", "Automatically connect to SQL Server(s) at startup", "chkAutoConnect",
     "Connect to SQL Server(s) at startup", -1},
    {105, "", "Preserve database selection (i.e. 'remember' the last accessed database)", "chkPreserveDbSel",
     "Preserve database selection", -1},
    {105, "", "Select the matching Target object when the Source object is selected", "chkAutoSelTargetObj",
     "Automatically select Target object", -1},
};

QString infoText(int index)
{
    const QString br = QStringLiteral("\n");
    const QString blank = QStringLiteral("\n\n");
    switch (index) {
    case 0:
        return QStringLiteral("Timeout indicates, in seconds, how long to wait while executing a command before "
                              "terminating the attempt. Default is 30.")
               + blank
               + QStringLiteral("Sometimes due to delays from network traffic or heavy server use, server is not as "
                                "responsive as usual and increasing timeout can prevent application from cancelling "
                                "the attempt.")
               + blank
               + QStringLiteral("If you set the timeout to zero, QVN will wait indefinitely until the execution is "
                                "complete.");
    case 1:
        return QStringLiteral("When this option is set on, the program considers two tables with the same columns but "
                              "ordered differently as having the same structure.")
               + blank
               + QStringLiteral("Note: Please note that this option applies not only to tables but also to other "
                                "objects (like views, relationships etc).");
    case 2:
        return QStringLiteral("Program can treat Constraints as a separate object type (along with Tables, Procedures, "
                              "etc).  When this option is set on, program can perform comparisons just on Constraints.")
               + blank
               + QStringLiteral("Constraints are dealt with when comparing structures of tables, but in some cases it "
                                "may be convenient to have differences in Constraints listed in separate report.");
    case 3:
        return QStringLiteral("When this option is set on, every time the user clicks button 'Compare Sel. Proc.' the "
                              "program will automatically save the schemas displayed in schema text boxes into "
                              "external files.");
    case 4:
        return QStringLiteral("When this option is turned on, all system objects are ignored during comparisons.")
               + blank
               + QStringLiteral("System stored procedures and UDFs can be found in the master database (for pre-SQL "
                                "Server 2005) or in hidden resource database (for SQL Server 2005 or newer).  These "
                                "objects can be executed from any database and will run from the context of that "
                                "database.")
               + blank
               + QStringLiteral("Since by definition system objects are the same for all databases within given "
                                "server, comparing system objects makes sense only when comparing databases from "
                                "different servers.");
    case 5:
        return QStringLiteral("When this option is turned on, all indexes (primary keys, clustered and non-clustered "
                              "indexes) are ignored during comparisons of tables.");
    case 6:
        return QStringLiteral("When this option is turned on, all comments in stored procedures, triggers, functions "
                              "and views are ignored during comparisons.")
               + blank + QStringLiteral("(SQL Server supports two types of commenting characters:") + br
               + QStringLiteral("     -- double hyphens, and") + br
               + QStringLiteral("     /* ... */ forward slash-asterisk character pairs.)");
    case 7:
        return QStringLiteral("When this option is turned on, all whitespace characters are ignored during comparisons.");
    case 8:
        return QStringLiteral("Term 'case sensitivity' describes a program's ability to distinguish between uppercase "
                              "(capital) and lowercase (small) letters.")
               + blank
               + QStringLiteral("A default SQL Server installation is case insensitive, which means that SQL Server "
                                "will not differentiate between upper and lower case characters/letters.")
               + br + QStringLiteral("That is, 'Select' is the same as 'SELECT' or 'select'.");
    case 9:
        return QStringLiteral("When this option is set on, the program displays 'Data Comparison Options' screen before "
                              "comparing data to allow for customizations of comparison process.")
               + blank
               + QStringLiteral("When this option is set off, you can still trigger displaying the options dialog by "
                                "pressing SHIFT key while clicking 'Compare Data' button on the main screen.");
    case 10:
        return QStringLiteral("When comparing data in selected tables, differences are displayed in a table.") + blank
               + QStringLiteral("If the number of rows with different data reaches couple of thousands, it is not "
                                "practical to display all of them on the screen.")
               + blank
               + QStringLiteral("You can specify maximum number of rows to be displayed in differences table.");
    case 11:
        return QStringLiteral("This property is used to fine-tune server-side cursors.") + br
               + QStringLiteral("Because the recordset data resides remotely on SQL Server, each time QVN accesses a "
                                "record it must make a round trip to the server.")
               + br
               + QStringLiteral("Tuning the Cache Size stores more records locally and makes data access performance "
                                "much faster.")
               + br
               + QStringLiteral("For example, if Cache Size is set to one, only one record at a time is retrieved into "
                                "local memory.");
    case 12:
        return QStringLiteral("Cursor location tells the program where to create a recordset returned from calling the "
                              "Execute method.");
    case 13:
        return QStringLiteral("Term 'case sensitivity' describes a program's ability to distinguish between uppercase "
                              "(capital) and lowercase (small) letters.");
    case 14:
        return QStringLiteral("Program can filter offline databases before displaying list of server's databases.") + br
               + QStringLiteral("(For each database in the list, program checks if connection is possible before "
                                "adding database to the list.)")
               + blank
               + QStringLiteral("When this option is OFF, program displays all databases, regardless if they are "
                                "offline or not.");
    default:
        return QString();
    }
}

/// The number at the start of a box's text, rounded halves to even; nothing when it does
/// not fit a signed 32-bit number.
std::optional<long> boxNumber(const QString &text)
{
    const double v = RoundHalfEven(LeadingNumber(text));
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0)
        return std::nullopt;
    return long(v);
}

const SettingDecl &setting(const char *name)
{
    return *FindSetting(QString::fromLatin1(name));
}

} // namespace

frmOptions::frmOptions(QWidget *parent)
    : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    TreeViewIcons = new QTreeWidget(this);
    TreeViewIcons->setObjectName(QStringLiteral("TreeViewIcons"));
    TreeViewIcons->setHeaderHidden(true);
    m_pages = new QStackedWidget(this);

    // The groups and pages of the tree, pictured with the style's folder and page icons.
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon pageIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const Node &n : kNodes) {
        auto *item = n.parent == 0 ? new QTreeWidgetItem(TreeViewIcons)
                                   : new QTreeWidgetItem(m_nodes.value(n.parent));
        item->setText(0, QString::fromLatin1(n.text));
        item->setData(0, Qt::UserRole, qlonglong(n.key));
        item->setIcon(0, n.parent == 0 ? groupIcon : pageIcon);
        if (n.parent == 0) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        m_nodes.insert(n.key, item);
        if (n.parent != 0) {
            QWidget *page = buildPage(n.key);
            m_pageFrames.insert(n.key, page);
            m_pages->addWidget(page);
        }
    }
    TreeViewIcons->expandAll();

    auto *cmdSave = new QPushButton(QStringLiteral("&OK"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setToolTip(QStringLiteral("Accept changes and close dialog (Enter)"));
    auto *cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Cancel changes and close dialog (Esc)"));
    connect(cmdSave, &QPushButton::clicked, this, &ModalDialog::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &ModalDialog::cmdCancel_Click);

    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    body->addWidget(TreeViewIcons);
    // The pages scroll where a small screen leaves less room than the largest needs.
    body->addWidget(Scrollable(m_pages), 1);
    layout->addLayout(body, 1);
    auto *picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    auto *buttons = new QHBoxLayout(picBottom);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    layout->addWidget(picBottom);
    ResizeForm(this, QSize(740, 480));

    LoadData();
    TreeViewIcons->setCurrentItem(m_nodes.value(105));
    LoadPage(105);
    connect(TreeViewIcons, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { TreeViewIcons_NodeClick(current); });
    txtMaxRows->setMaxLength(8);
    txtCacheSize->setMaxLength(8);
    CleanDataChangedFlag();
    MaintainFonts();
    // The page tree is as wide as its longest label (indentation and icon included), with
    // room for a scroll bar when the window is too low for all its nodes.
    TreeViewIcons->ensurePolished();
    TreeViewIcons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QAbstractItemView *view = TreeViewIcons;
    TreeViewIcons->setFixedWidth(view->sizeHintForColumn(0) + 2 * TreeViewIcons->frameWidth()
                                 + TreeViewIcons->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                       TreeViewIcons));
}

QWidget *frmOptions::buildPage(long key)
{
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("grpOpt%1").arg(key));
    auto *layout = new QVBoxLayout(frame);

    auto *bar = new QLabel(frame);
    bar->setObjectName(QStringLiteral("shcShortcutCaption"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Dark);
    bar->setForegroundRole(QPalette::BrightText);
    bar->setMinimumHeight(36);
    // The caption wraps where the window is narrow (640 x 480), as the headings do, rather
    // than make the page wider than its room.
    bar->setWordWrap(true);
    layout->addWidget(bar);

    auto heading = [&](const char *text) {
        auto *h = new QLabel(QStringLiteral(" ") + QString::fromLatin1(text), frame);
        h->setObjectName(QStringLiteral("lblHeader"));
        h->setWordWrap(true);
        layout->addWidget(h);
    };
    auto checkBox = [&](const char *name, const char *caption) {
        auto *c = new QCheckBox(QStringLiteral(" ") + QString::fromLatin1(caption), frame);
        c->setObjectName(QString::fromLatin1(name));
        connect(c, &QCheckBox::toggled, this, &frmOptions::changed);
        auto *row = new QHBoxLayout;
        row->addSpacing(48);
        row->addWidget(c, 1);
        layout->addLayout(row);
    };

    if (key == 105) {
        bar->setText(QStringLiteral("   General options for working with Quorvane"));
        for (const Page &row : kGeneralRows) {
            heading(row.heading);
            checkBox(row.control, row.controlCaption);
            layout->addSpacing(12);
        }
        layout->addStretch();
        return frame;
    }

    const Page *page = nullptr;
    for (const Page &p : kPages)
        if (p.key == key)
            page = &p;
    Q_ASSERT(page);
    bar->setText(QStringLiteral("   ") + QString::fromLatin1(page->caption));
    heading(page->heading);
    const QString control = QString::fromLatin1(page->control);
    if (page->controlCaption) {
        checkBox(page->control, page->controlCaption);
    } else if (control == QLatin1String("optCurLoc")) {
        auto *row = new QHBoxLayout;
        row->addSpacing(96);
        for (int i = 0; i < 2; ++i) {
            optCurLoc[i] = new QRadioButton(i == 0 ? QStringLiteral(" Client-side") : QStringLiteral(" Server-side"),
                                            frame);
            optCurLoc[i]->setObjectName(QStringLiteral("optCurLoc%1").arg(i));
            connect(optCurLoc[i], &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    changed();
            });
            row->addWidget(optCurLoc[i], 1);
        }
        layout->addLayout(row);
    } else {
        auto *box = new QLineEdit(frame);
        box->setObjectName(control);
        box->setFixedWidth(90);
        // Digits only, whether typed or pasted.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
        connect(box, &QLineEdit::textChanged, this, &frmOptions::changed);
        // Every way into the box selects its text.
        box->installEventFilter(this);
        auto *row = new QHBoxLayout;
        row->addSpacing(200);
        row->addWidget(box);
        row->addStretch();
        layout->addLayout(row);
        if (control == QLatin1String("txtMaxRows"))
            txtMaxRows = box;
        else if (control == QLatin1String("txtCacheSize"))
            txtCacheSize = box;
        else
            txtTimeout = box;
    }
    auto *info = new QLabel(infoText(page->info), frame);
    info->setObjectName(QStringLiteral("lblInfo%1").arg(page->info));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addSpacing(12);
    layout->addWidget(info, 1);
    return frame;
}

bool frmOptions::ShowUp(QWidget *parent)
{
    frmOptions dialog(parent);
    dialog.exec();
    return dialog.mblnSaved;
}

QList<long> frmOptions::NodeKeys()
{
    QList<long> keys;
    for (const Node &n : kNodes)
        keys.append(n.key);
    return keys;
}

bool frmOptions::IsSelectionValid(long pageKey)
{
    for (const Node &n : kNodes)
        if (n.key == pageKey)
            return n.parent != 0;
    return false;
}

void frmOptions::LoadPage(long pageKey)
{
    if (QWidget *frame = m_pageFrames.value(pageKey)) {
        m_pages->setCurrentWidget(frame);
        m_currentPage = pageKey;
    }
}

void frmOptions::TreeViewIcons_NodeClick(QTreeWidgetItem *node)
{
    if (!node || !mblnActivated || mblnBusy)
        return;
    mblnBusy = true;
    const long key = node->data(0, Qt::UserRole).toLongLong();
    if (IsSelectionValid(key)) {
        LoadPage(key);
    } else {
        // A group node: the selection goes back to the page shown.
        const QSignalBlocker block(TreeViewIcons);
        TreeViewIcons->setCurrentItem(m_nodes.value(m_currentPage));
    }
    mblnBusy = false;
}

void frmOptions::changed()
{
    if (mblnActivated && !mblnBusy)
        SetDataChangedFlag();
}

QWidget *frmOptions::controlOf(const SettingDecl &s) const
{
    return findChild<QWidget *>(QString::fromLatin1(s.control));
}

void frmOptions::LoadData()
{
    for (const SettingDecl *s : OptionsSettings()) {
        long value = 0;
        if (s->optionsShowsStore)
            value = ReadSetting(*s);
        else if (s->flag)
            value = *s->flag ? 1 : 0;
        else if (s->number)
            value = *s->number;
        if (qstrcmp(s->control, "optCurLoc") == 0)
            optCurLoc[value == 1 ? 1 : 0]->setChecked(true);
        else if (auto *check = qobject_cast<QCheckBox *>(controlOf(*s)))
            check->setChecked(value != 0);
        else if (auto *box = qobject_cast<QLineEdit *>(controlOf(*s)))
            box->setText(QString::number(value));
    }
}

bool frmOptions::ValidateData()
{
    const QString br2 = QStringLiteral("\r\n\r\n");
    const struct {
        QLineEdit *box;
        const char *name;
        QString message;
    } limits[] = {
        {txtMaxRows, "MaxRowsInDiffTable",
         QStringLiteral("Maximum number of rows displayed in differences table cannot be smaller than 10.") + br2
             + QStringLiteral("Program will reset this value to 10.")},
        {txtCacheSize, "CacheSize",
         QStringLiteral("Cache Size cannot be smaller than 1.") + br2 + QStringLiteral("Program will reset this value to 1.")},
    };
    for (const auto &l : limits) {
        const auto n = boxNumber(l.box->text());
        if (!n) {
            ShowErrorReport(6, QStringLiteral("Overflow"), ProgramVersion(), kBuildNumber, kModule,
                            QStringLiteral("ValidateData"), QString());
            return false;
        }
        const SettingDecl &s = setting(l.name);
        if (*n < s.minimum) {
            MessageService::show(l.message, QString(), MsgIcon::Exclamation);
            l.box->setText(QString::number(s.minimum));
        }
    }
    return true;
}

bool frmOptions::ValidateTimeout(const QString &timeout)
{
    bool ok = false;
    const double v = timeout.isEmpty() ? 0 : RoundHalfEven(NumericValue(timeout, &ok));
    const SettingDecl &s = setting("Timeout");
    if (ok && v >= double(s.minimum) && v <= double(s.maximum))
        return true;
    MessageService::show(QStringLiteral("Timeout value is not valid and will be not changed."),
                         QStringLiteral("Changes Not Saved"), MsgIcon::Exclamation);
    return false;
}

bool frmOptions::SaveData()
{
    if (!ValidateData())
        return mblnSaved;
    for (const SettingDecl *s : OptionsSettings()) {
        long value = 0;
        if (qstrcmp(s->valueName, "Timeout") == 0) {
            const QString text = txtTimeout->text().trimmed();
            if (!ValidateTimeout(text))
                continue;
            bool ok = false;
            value = long(RoundHalfEven(NumericValue(text, &ok)));
        } else if (qstrcmp(s->control, "optCurLoc") == 0) {
            value = optCurLoc[1]->isChecked() ? 1 : 0;
        } else if (auto *check = qobject_cast<QCheckBox *>(controlOf(*s))) {
            value = check->isChecked() ? 1 : 0;
        } else if (auto *box = qobject_cast<QLineEdit *>(controlOf(*s))) {
            value = boxNumber(box->text()).value_or(0);
        }
        // A value the store did not take keeps its global; nothing after it is written.
        const QString status = SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(s->keyPath),
                                            QString::fromLatin1(s->valueName), value);
        if (!RegWriteOk(status)) {
            MessageService::show(QStringLiteral("The setting %1 could not be saved.").arg(QLatin1String(s->valueName))
                                     + QStringLiteral("\r\n\r\n") + RegLastError(),
                                 QStringLiteral("Changes Not Saved"), MsgIcon::Exclamation);
            return mblnSaved;
        }
        if (s->flag)
            *s->flag = value == 1;
        if (s->number)
            *s->number = value;
        if (qstrcmp(s->valueName, "CursorConnectionUseServer") == 0)
            glngCursorLocation = value == 1 ? 2 : 3;
    }
    CleanDataChangedFlag();
    mblnSaved = true;
    return true;
}

void frmOptions::OkAction()
{
    // Enter: the busy flag is already set by the OK path.
    if (SaveData())
        accept();
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, box, [box] { SelectText(box); });
    return ModalDialog::eventFilter(watched, event);
}

void frmOptions::MaintainFonts()
{
    const QFont base = StandardFont();
    setFont(base);
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w == TreeViewIcons || w == m_pages || qobject_cast<QGroupBox *>(w)
            || w->objectName() == QLatin1String("picBottom"))
            continue;
        QFont f = base;
        if (w->objectName() == QLatin1String("lblHeader")) {
            f.setBold(true);
        } else if (w->objectName() == QLatin1String("shcShortcutCaption")) {
            if (base.pointSizeF() > 0)
                f.setPointSizeF(base.pointSizeF() * 11.5 / 8);
            f.setBold(true);
        }
        w->setFont(f);
    }
}
