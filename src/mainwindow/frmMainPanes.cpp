// The two panes of the main window: connecting them, the server, database, owner and
// object-type choices, the object lists with their scripts, and the schema filter.

#include "mainwindow/frmMain.h"

#include "catalog/CatalogQuery.h"
#include "catalog/CatalogReader.h"
#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectTypes.h"
#include "catalog/RecordCount.h"
#include "catalog/Schemas.h"
#include "catalog/Servers.h"
#include "catalogui/ObjectListFill.h"
#include "catalogui/OwnerControls.h"
#include "catalogui/ScriptPane.h"
#include "catalogui/frmFilterBySchema.h"
#include "core/ErrorReport.h"
#include "core/ListSupport.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Utilities.h"
#include "mainwindow/BusyFlag.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString kModule = QStringLiteral("frmMain");
const QString kOff = QStringLiteral("OFF");

bool isOff(const QObject *control)
{
    return control && control->property("Tag").toString() == kOff;
}

void setTag(QObject *control, const QString &tag)
{
    control->setProperty("Tag", tag);
}

/// Lets the window repaint while a pane loads. Input waits: a click made meanwhile runs
/// after the load, never inside it.
void YieldToRepaint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

/// Silences the data layer's error window for one look-up and puts the switch back as it
/// was, whichever way the look-up ends.
class NoErrorMessages
{
public:
    NoErrorMessages() : m_saved(gblnNoErrorMessages) { gblnNoErrorMessages = true; }
    ~NoErrorMessages() { gblnNoErrorMessages = m_saved; }
    NoErrorMessages(const NoErrorMessages &) = delete;
    NoErrorMessages &operator=(const NoErrorMessages &) = delete;

private:
    bool m_saved;
};

/// "#,###": thousands grouped, nothing for 0.
QString GroupedNumber(const QString &cell)
{
    bool ok = false;
    const qlonglong n = cell.toLongLong(&ok);
    if (!ok || n == 0)
        return QString();
    return QLocale(QLocale::English).toString(n);
}

} // namespace

// ---- handlers the panes attach --------------------------------------------------------

void frmMain::AttachPaneHandlers()
{
    MainWindowHandlers &h = m_handlers;
    if (!h.cmdConnect_Click)
        h.cmdConnect_Click = [this] { cmdConnect_Click(); };
    if (!h.InitializeDisplay)
        h.InitializeDisplay = [this](bool loadMRUDb) { InitializeDisplay(loadMRUDb); };
    if (!h.RefreshDisplayForPanel)
        h.RefreshDisplayForPanel = [this](Side side) { RefreshDisplayForPanel(side); };
    if (!h.RemovePaneFilter)
        h.RemovePaneFilter = [this](Side side) { RemovePaneFilter(side); };
    if (!h.cmdFilterBySchema_Click)
        h.cmdFilterBySchema_Click = [this](Side side) { cmdFilterBySchema_Click(side); };
}

void frmMain::ConnectPaneSignals(Side side)
{
    const int s = static_cast<int>(side);
    connect(cmbServer[s], &QComboBox::currentIndexChanged, this, [this, side] { cmbServer_Click(side); });
    connect(cmbOwners[s], &QComboBox::currentIndexChanged, this, [this, side] { cmbOwners_Click(side); });
    connect(pvlDb[s], &QTreeWidget::currentItemChanged, this, [this, side](QTreeWidgetItem *current) {
        if (current)
            pvlDb_SelectChange(side, pvlDb[side]->indexOfTopLevelItem(current));
    });
    connect(pvlSqlObj[s], &QTreeWidget::currentItemChanged, this, [this, side](QTreeWidgetItem *current) {
        if (current)
            pvlSqlObj_SelectChange(side, pvlSqlObj[side]->indexOfTopLevelItem(current));
    });
    pvlSqlObj[s]->installEventFilter(this);
    cmbServer[s]->installEventFilter(this);
    cmbOwners[s]->installEventFilter(this);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The choices and the Connect button tell what they do while they have the focus.
        auto *w = qobject_cast<QWidget *>(watched);
        const bool hinted = w && (w == cmbType || w == cmdConnect || w->objectName() == QLatin1String("cmbServer")
                                  || w->objectName() == QLatin1String("cmbOwners"));
        if (hinted)
            ShowStatusMessage(event->type() == QEvent::FocusIn ? w->toolTip() : QString());
    } else if (event->type() == QEvent::KeyPress) {
        for (Side s : {Source, Target})
            if (watched == pvlSqlObj[s]) {
                const auto *key = static_cast<QKeyEvent *>(event);
                pvlSqlObj_KeyDown(s, key->key(), key->modifiers());
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- connecting both panes --------------------------------------------------------------

void frmMain::cmdConnect_Click()
{
    if (!mblnActivated || mblnBusy)
        return;
    RunGuarded(kModule, QStringLiteral("cmdConnect_Click"), [&] {
        BusyFlag busy(mblnBusy);
        // Connecting is the moment to ask again for a password declined before.
        for (ServerInfo &pane : gudtServ)
            if (!LoginRefusal(pane).isEmpty())
                EnsureServerPassword(pane);
        if (CheckMDAC())
            InitializeDisplay(true);
    });
}

void frmMain::InitializeDisplay(bool pblnLoadMRUDb)
{
    RunGuarded(kModule, QStringLiteral("InitializeDisplay"), [&] {
        WriteLog(QStringLiteral("Begin InitializeDisplay, pblnLoadMRUDb = ")
                 + (pblnLoadMRUDb ? QStringLiteral("True") : QStringLiteral("False")));
        for (int s = 0; s < 2; ++s)
            ClearPane(pvlDb[s], pvlSqlObj[s], txtTXProc[s], cmbOwners[s]);
        SetConnectState(5);
        if (!ServerInfoSet())
            return;
        SetConnectState(4);
        const bool source = LoadServer(gudtServ[Source], pvlDb[Source], pvlSqlObj[Source], txtTXProc[Source],
                                       cmbOwners[Source], pblnLoadMRUDb, Source);
        const bool target = LoadServer(gudtServ[Target], pvlDb[Target], pvlSqlObj[Target], txtTXProc[Target],
                                       cmbOwners[Target], pblnLoadMRUDb, Target);
        SetConnectState(source || target ? 3 : 5);
        WriteLog(QStringLiteral("End InitializeDisplay"));
    });
}

void frmMain::ClearPane(CheckList *dbList, CheckList *objList, TextView *view, QComboBox *owners)
{
    setTag(dbList, kOff);
    dbList->setUpdatesEnabled(false);
    dbList->clear();
    setTag(dbList, QString());
    dbList->setUpdatesEnabled(true);
    setTag(objList, kOff);
    objList->clear();
    setTag(objList, QString());
    view->clear();
    setTag(owners, kOff);
    owners->clear();
    setTag(owners, QString());
    YieldToRepaint();
}

bool frmMain::LoadServer(ServerInfo &p_Serv, CheckList *dbList, CheckList *objList, TextView *view,
                         QComboBox *owners, bool pblnLoadMRUDb, Side side)
{
    bool loaded = false;
    RunGuarded(kModule, QStringLiteral("LoadServer"), [&] {
        WriteLog(QStringLiteral("Begin LoadServer, p_Serv.strName = ") + p_Serv.strName);
        // A login whose password was not given stays unconnected: nothing tries it with another.
        if (const QString refusal = LoginRefusal(p_Serv); !refusal.isEmpty()) {
            ShowStatusMessage(QStringLiteral("   ") + refusal);
            return;
        }
        // The list first: a server that cannot be reached is tried once and told once (the
        // version is asked quietly, and would have cost a second wait).
        ado::Recordset rs;
        long failureNumber = 0;
        QString &failure = mstrServerFailure[side == Target ? 1 : 0];
        failure.clear();
        if (GetAdoRS(p_Serv, ado::adCmdText, QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"), rs,
                     QStringLiteral("master"), &failureNumber, &failure)
            == -1) {
            if (failure.isEmpty())
                failure = QStringLiteral("the server could not be reached");
            WriteLog(QStringLiteral("End LoadServer"));
            YieldToRepaint();
            return;
        }
        QStringList names;
        for (; rs.isOpen() && !rs.eof(); rs.moveNext())
            names << rs.text(0);
        rs.close();
        CheckSQLServerVersion(p_Serv);
        setTag(dbList, kOff);
        dbList->setUpdatesEnabled(false);
        dbList->clear();
        bool anyRow = false;
        for (const QString &name : std::as_const(names)) {
            anyRow = true;
            if (gblnFilterOfflineDbs && !CanConnectToDb(p_Serv, name, side))
                continue;
            dbList->addItem({name});
            WriteLog(QStringLiteral("   Added database ") + name);
        }
        if (anyRow && dbList->itemCount() > 0)
            dbList->setListIndex(0);
        setTag(dbList, QString());
        dbList->setUpdatesEnabled(true);
        YieldToRepaint();
        QString dbName = GetSelectedListText(dbList);
        if (pblnLoadMRUDb && GetPreserveDbSel() && !p_Serv.strMRUDb.isEmpty()) {
            // Reselecting is not a choice of the user's: the objects are loaded below.
            setTag(dbList, kOff);
            if (SelectItemInPVListBoxByName(dbList, p_Serv.strMRUDb, false, true) != -1)
                dbName = p_Serv.strMRUDb;
            setTag(dbList, QString());
        }
        LoadOwners(p_Serv, dbName, cmbType, owners);
        const ObjectType type = CurrentObjectType();
        setTag(objList, kOff);
        objList->setListIndex(0);
        setTag(objList, QString());
        LoadObjects(p_Serv, objList, view, type, dbName, true, QString(), side, mblnActivated);
        loaded = true;
        WriteLog(QStringLiteral("End LoadServer"));
        YieldToRepaint();
    });
    return loaded;
}

bool frmMain::CanConnectToDb(ServerInfo &server, const QString &dbName, Side side)
{
    bool ok = false;
    RunGuarded(kModule, QStringLiteral("CanConnectToDb"), [&] {
        const NoErrorMessages quiet;
        const QString sql = BuildObjSQLString(otTable, gblnIgnoreSysObjects, QString(), QString(), side,
                                              ServerMajor(server));
        ado::Recordset rs;
        ok = GetAdoRS(server, ado::adCmdText, sql, rs, dbName) != -1;
    });
    return ok;
}

void frmMain::CheckSQLServerVersion(ServerInfo &p_Serv)
{
    WriteLog(QStringLiteral("Begin CheckSQLServerVersion"));
    if (p_Serv.strVersion.isEmpty()) {
        // Only a registered server has a key of its own to keep its version under; any
        // other record asks its server every time.
        const bool registered = p_Serv.lngRegIndex > 0;
        const QString key = ServerRegKey(p_Serv.lngRegIndex);
        const QString stored = registered ? GetRegString(HKEY_CURRENT_USER, key, QString::fromLatin1(kRegValueVersion),
                                                         QString())
                                          : QString();
        if (!stored.isEmpty()) {
            p_Serv.strVersion = stored;
            p_Serv.lngNumVersion = GetMajorVersion(stored);
            return;
        }
        const QString version = GetServerVersion(p_Serv);
        if (!version.isEmpty()) {
            if (registered)
                SaveRegString(HKEY_CURRENT_USER, key, QString::fromLatin1(kRegValueVersion), version);
            p_Serv.strVersion = version;
            p_Serv.lngNumVersion = GetMajorVersion(version);
        }
    }
    WriteLog(QStringLiteral("End CheckSQLServerVersion"));
}

// ---- choices of a pane ---------------------------------------------------------------------

void frmMain::cmbServer_Click(Side Index)
{
    if (isOff(cmbServer[Index]))
        return;
    RunGuarded(kModule, QStringLiteral("cmbServer_Click"), [&] {
        ServerInfo chosen;
        chosen.strName = cmbServer[Index]->currentText();
        GetServerInfo(chosen);
        ServerInfo &pane = gudtServ[Index];
        pane.strName = chosen.strName;
        pane.blnSQLAuth = chosen.blnSQLAuth;
        pane.strLoginName = chosen.strLoginName;
        pane.strPassword = chosen.strPassword;
        pane.strMRUDb = chosen.strMRUDb;
        pane.lngRegIndex = chosen.lngRegIndex;
        pane.strVersion = chosen.strVersion;
        pane.lngNumVersion = GetMajorVersion(chosen.strVersion);
        pane.blnLocalDb = chosen.blnLocalDb;
        pane.blnTrustServerCertificate = chosen.blnTrustServerCertificate;
        ClearSchemaFilter(Index);
        Filtering_UpdateDisplay(ftSchema);
        // Nothing of the previous server may stay in the pane, also when the new one
        // cannot be reached.
        ClearPane(pvlDb[Index], pvlSqlObj[Index], txtTXProc[Index], cmbOwners[Index]);
        LoadServer(pane, pvlDb[Index], pvlSqlObj[Index], txtTXProc[Index], cmbOwners[Index], true, Index);
    });
}

void frmMain::pvlDb_SelectChange(Side Index, long Row)
{
    if (isOff(pvlDb[Index]))
        return;
    // The name as the cell holds it: a database may begin or end with blanks.
    const QString dbName = pvlDb[Index]->cellText(static_cast<int>(Row), 0);
    DatabaseChanged(SideReader(Index).server(), dbName, pvlSqlObj[Index], txtTXProc[Index], cmbOwners[Index], Index);
}

void frmMain::DatabaseChanged(ServerInfo &server, const QString &dbName, CheckList *objList, TextView *view,
                              QComboBox *owners, Side side)
{
    RunGuarded(kModule, QStringLiteral("DatabaseChanged"), [&] {
        const ObjectType type = CurrentObjectType();
        ClearSchemaFilter(side);
        Filtering_UpdateDisplay(ftSchema);
        setTag(objList, kOff);
        objList->setListIndex(0);
        setTag(objList, QString());
        LoadObjects(server, objList, view, type, dbName, true, QString(), side, mblnActivated);
        LoadOwners(server, dbName, cmbType, owners);
        if (server.lngRegIndex > 0) {
            server.strMRUDb = dbName;
            if (server.lngRegIndex < gudtServers.size())
                gudtServers[server.lngRegIndex].strMRUDb = dbName;
            SaveRegString(HKEY_CURRENT_USER, ServerRegKey(server.lngRegIndex), QString::fromLatin1(kRegValueMRUDb),
                          dbName);
        }
    });
}

void frmMain::cmbOwners_Click(Side Index)
{
    if (isOff(cmbOwners[Index]))
        return;
    RunGuarded(kModule, QStringLiteral("cmbOwners_Click"), [&] {
        ClearSchemaFilter(Index);
        Filtering_UpdateDisplay(ftSchema);
        FilterObjectsByOwner(this, SideReader(Index).server(), pvlDb[Index], pvlSqlObj[Index],
                             txtTXProc[Index], 0, cmbOwners[Index]->currentText(), Index, mblnActivated);
    });
}

void frmMain::cmbType_Click()
{
    ObjectTypeChanged(10, -1, 3);
}

ObjectType frmMain::CurrentObjectType() const
{
    return ObjectTypeOf(cmbType->currentIndex() >= 0 ? cmbType->currentData().toLongLong() : 0);
}

long frmMain::ObjectTypeCodeFromIndex(long index)
{
    for (const ObjectTypeRow &row : kObjectTypeRows)
        if (index >= 0 && row.typeOption == index)
            return row.type;
    return 0;
}

void frmMain::ObjectTypeChanged(long origin, long optIndex, long panes)
{
    if (mblnBusy)
        return;
    RunGuarded(kModule, QStringLiteral("ObjectTypeChanged"), [&] {
        BusyFlag busy(mblnBusy);
        if (isOff(cmbType))
            return;
        if (!ServerInfoSet())
            return;
        const ObjectType code = origin == 20 ? ObjectTypeOf(ObjectTypeCodeFromIndex(optIndex)) : CurrentObjectType();
        QString plural = GetObjectTypeName(code, false);
        if (plural.isEmpty())
            plural = QStringLiteral("objects");
        cmdCompare->setToolTip(QStringLiteral("Compare selected ") + plural + QStringLiteral(" (F7)"));
        for (CheckList *list : pvlSqlObj)
            list->setToolTip(QStringLiteral("List of all ") + plural);
        if (SelectedDbName(Source).isEmpty() && SelectedDbName(Target).isEmpty()) {
            InitializeDisplay(false);
            return;
        }
        for (int s = 0; s < 2; ++s) {
            // A pane without a database has nothing to list.
            if (!(panes & (1 << s)) || SelectedDbName(Side(s)).isEmpty())
                continue;
            setTag(pvlSqlObj[s], kOff);
            pvlSqlObj[s]->setListIndex(0);
            setTag(pvlSqlObj[s], QString());
            LoadObjects(SideReader(Side(s)).server(), pvlSqlObj[s], txtTXProc[s], code, SelectedDbName(Side(s)), true,
                        QString(), Side(s), mblnActivated);
        }
    });
}

void frmMain::RefreshDisplayForPanel(Side side)
{
    if (side != Source && side != Target)
        return;
    RunGuarded(kModule, QStringLiteral("RefreshDisplayForPanel"), [&] {
        mblnBusy = false;
        CheckList *list = pvlSqlObj[side];
        const QString kept = GetSelectedListText(list);
        const ObjectRef keptObject = ObjectRefOfRow(list, list->listIndex());
        ObjectTypeChanged(10, -1, side == Source ? 1 : 2);
        if (kept.isEmpty())
            return;
        // The same object, found by its id: its listed name changes when a filter leaves
        // it the only one of its name.
        for (int i = 0; i < list->itemCount(); ++i) {
            if (keptObject.id != 0 && ObjectRefOfRow(list, i).id == keptObject.id) {
                list->setItemSelected(i, true);
                return;
            }
        }
        SelectItemInPVListBoxByName(list, kept, false, false);
    });
}

// ---- object lists and the script pane ------------------------------------------------------

void frmMain::pvlSqlObj_SelectChange(Side Index, long Row)
{
    RunGuarded(kModule, QStringLiteral("pvlSqlObj_SelectChange"), [&] {
        ShowObjectText(Index, Row);
        if (!mblnActivated || mblnBusy || Index != Source || !gblnAutoSelTargetObj || isOff(pvlSqlObj[Source]))
            return;
        const QString name = GetSelectedListText(pvlSqlObj[Source]);
        if (!name.isEmpty())
            SelectItemInPVListBoxByName(pvlSqlObj[Target], name, false, false);
    });
}

void frmMain::ShowObjectText(Side side, long row)
{
    CheckList *list = pvlSqlObj[side];
    // Refilled, or a script already on its way: selection events of the fetch start no
    // second one.
    if (isOff(list))
        return;
    setTag(list, kOff);
    RunGuarded(kModule, QStringLiteral("ShowObjectText"), [&] {
        const ObjectRef object = ObjectRefOfRow(list, static_cast<int>(row));
        UpdateProcedureTextBox(SideReader(side).server(), txtTXProc[side], list, CurrentObjectType(),
                               SelectedDbName(side), list->cellText(static_cast<int>(row), 0), object.id, side,
                               mblnActivated);
    });
    setTag(list, QString());
}

void frmMain::pvlSqlObj_KeyDown(Side Index, int KeyCode, Qt::KeyboardModifiers Shift)
{
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if ((Shift & all) != all)
        return;
    // The third of the three keys held down is no key of its own yet.
    if (KeyCode == Qt::Key_Shift || KeyCode == Qt::Key_Control || KeyCode == Qt::Key_Alt || KeyCode == Qt::Key_Meta)
        return;
    CheckList *list = pvlSqlObj[Index];
    QString id, name, refDate;
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->isItemSelected(i)) {
            id = GroupedNumber(list->cellText(i, 2));
            name = list->cellText(i, 0);
            refDate = list->cellText(i, 1);
            break;
        }
    }
    MessageService::show(QStringLiteral("Id: ") + id + QStringLiteral(", Name: ") + name
                         + QStringLiteral(", Ref. Date: ") + refDate);
}

void frmMain::GetNamesOfSelServerDbAndObject(long side, QString &serverName, QString &dbName,
                                             QString &objectName, ObjectRef &object)
{
    serverName.clear();
    dbName.clear();
    objectName.clear();
    object = ObjectRef();
    if (side != Source && side != Target)
        return;
    RunGuarded(kModule, QStringLiteral("GetNamesOfSelServerDbAndObject"), [&] {
        CheckList *list = pvlSqlObj[side];
        objectName = GetSelectedListText(list);
        dbName = SelectedDbName(SideOf(side));
        serverName = SideReader(SideOf(side)).serverName();
        object = ObjectRefOfRow(list, list->listIndex());
    });
}

bool frmMain::CheckTablesActive()
{
    if (CurrentObjectType() == otTable)
        return true;
    MessageService::show(QStringLiteral("This functionality is enabled only when Tables are selected as active "
                                        "objects.\r\n\r\nTo set Tables as active objects set focus to Objects Type "
                                        "combo box (using mouse or by pressing key F6) and select first item from "
                                        "the list."),
                         QString(), MsgIcon::Information);
    cmbType->setFocus(Qt::OtherFocusReason);
    return false;
}

bool frmMain::CheckProgrammableObjectsActive()
{
    const ObjectTypeRow *row = FindObjectTypeRow(CurrentObjectType());
    if (row && row->programmable)
        return true;
    MessageService::show(QStringLiteral("This functionality is enabled only when procedures, functions or views are "
                                        "selected as active objects.\r\n\r\nTo set active objects, set focus to "
                                        "Objects Type combo box (using mouse or by pressing key F6) and select the "
                                        "desired item from the list."),
                         QString(), MsgIcon::Information);
    cmbType->setFocus(Qt::OtherFocusReason);
    return false;
}

// ---- schema filter ----------------------------------------------------------------------------

bool frmMain::CanFilter(QString &dbName, ObjectType &objectType, Side side, long column, long penmFilterType)
{
    dbName.clear();
    objectType = ObjectTypeOf(0);
    bool ok = false;
    RunGuarded(kModule, QStringLiteral("CanFilter"), [&] {
        const QString word = penmFilterType == ftOwner ? QStringLiteral("owner") : QStringLiteral("schema");
        const QString title = QStringLiteral("Cannot Filter");
        if (!CheckMDAC())
            return;
        dbName = SelectedDbName(side);
        if (dbName.isEmpty()) {
            MessageService::show(QStringLiteral("Cannot filter by ") + word
                                     + QStringLiteral(" - the list of databases is empty."),
                                 title, MsgIcon::Exclamation);
            return;
        }
        objectType = CurrentObjectType();
        CheckList *list = pvlSqlObj[side];
        const int row = list->listIndex();
        if (GetSelectedListText(list).isEmpty() || list->cellText(row, static_cast<int>(column)).toLong() == 0) {
            QString plural = GetObjectTypeName(objectType, false);
            if (plural.isEmpty())
                plural = QStringLiteral("objects");
            MessageService::show(QStringLiteral("Cannot filter by ") + word + QStringLiteral(" - the list of ")
                                     + plural + QStringLiteral(" is empty."),
                                 title, MsgIcon::Exclamation);
            return;
        }
        if (penmFilterType == ftSchema && SideReader(side).server().lngNumVersion < 9) {
            MessageService::show(QStringLiteral("Cannot filter by schema - schemas were introduced in SQL Server 2005."),
                                 title, MsgIcon::Exclamation);
            return;
        }
        ok = true;
    });
    return ok;
}

void frmMain::cmdFilterBySchema_Click(Side side)
{
    if (mblnBusy || (side != Source && side != Target))
        return;
    RunGuarded(kModule, QStringLiteral("cmdFilterBySchema_Click"), [&] {
        const BusyFlag busy(mblnBusy);
        QString dbName;
        ObjectType type = ObjectTypeOf(0);
        if (!CanFilter(dbName, type, side, 2, ftSchema))
            return;
        QStringList schemas;
        const long count = GetAllSchemas(SideReader(side).server(), dbName, schemas);
        if (count < 0)
            return;   // the data layer has said why
        if (count == 0) {
            MessageService::show(QStringLiteral("There are no schemas in this database."), QString(),
                                 MsgIcon::Information);
            return;
        }
        const bool on = side == Source ? gblnSchemaFilterSource : gblnSchemaFilterTarget;
        const QStringList current = SchemaFilterNames(side);
        const FilterChoice choice = frmFilterBySchema::ShowUp(schemas, ftSchema, on, current, this);
        // Saved unchanged: nothing to reload.
        if (!choice.confirmed || (choice.filtering == on && (!on || choice.names == current)))
            return;
        SetSchemaFilter(side, choice.filtering, choice.names);
        // A pane narrowed to schemas has no owner filter.
        if (gblnSchemaFilterSource) {
            gblnOwnerFilterSource = false;
            gstrOwnerFilterSource.clear();
        }
        if (gblnSchemaFilterTarget) {
            gblnOwnerFilterTarget = false;
            gstrOwnerFilterTarget.clear();
        }
        RefreshDisplayForPanel(side);
        // The reload clears the flag for the type change it runs; the rest of the
        // command holds it again.
        mblnBusy = true;
        Filtering_UpdateDisplay(ftSchema);
    });
}

void frmMain::Filtering_UpdateDisplay(long penmFilterType)
{
    RunGuarded(kModule, QStringLiteral("Filtering_UpdateDisplay"), [&] {
        const QString base = penmFilterType == ftOwner ? QStringLiteral("Click to remove Owner filter")
                                                       : QStringLiteral("Click to remove Schema filter");
        // The Source tooltip has a blank before the parenthesis, the Target one none.
        QString source = base;
        if (gblnSchemaFilterSource)
            source += QStringLiteral(" (applied filter: ") + gstrSchemaFilterSource + QLatin1Char(')');
        else if (gblnOwnerFilterSource)
            source += QStringLiteral(" (applied filter: ") + gstrOwnerFilterSource + QLatin1Char(')');
        QString target = base;
        if (gblnSchemaFilterTarget)
            target += QStringLiteral("(applied filter: ") + gstrSchemaFilterTarget + QLatin1Char(')');
        else if (gblnOwnerFilterTarget)
            target += QStringLiteral("(applied filter: ") + gstrOwnerFilterTarget + QLatin1Char(')');
        srtFiltering[Source]->setToolTip(source);
        srtFiltering[Target]->setToolTip(target);
        srtFiltering[Source]->setVisible(gblnSchemaFilterSource || gblnOwnerFilterSource);
        srtFiltering[Target]->setVisible(gblnSchemaFilterTarget || gblnOwnerFilterTarget);
    });
}

void frmMain::RemovePaneFilter(Side side)
{
    if (side != Source && side != Target)
        return;
    RunGuarded(kModule, QStringLiteral("RemovePaneFilter"), [&] {
        ClearSchemaFilter(side);
        srtFiltering[side]->setVisible(false);
        RefreshDisplayForPanel(side);
    });
}
