#include "processes/MainWindowReplayHost.h"

#include "catalogui/ObjectListFill.h"
#include "core/ListSupport.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "processes/frmSaveCompRun.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

bool &MainWindowReplayHost::Busy()
{
    return m_form.mblnBusy;
}

void MainWindowReplayHost::SetRunningProcess(const std::optional<ComparisonSpec> &process)
{
    m_form.mRunningProcess = process;
}

QString MainWindowReplayHost::ChooseProcess()
{
    QString name;
    frmSaveCompRun::ShowUp(name, &m_form);
    return name;
}

bool MainWindowReplayHost::ServerListed(Side side, const QString &name)
{
    // As ComboSelectByText finds it: the whole name, letter case counted.
    return !name.isEmpty()
           && m_form.cmbServer[size_t(side)]->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0;
}

bool MainWindowReplayHost::SelectServer(Side side, const QString &name)
{
    return ComboSelectByText(m_form.cmbServer[size_t(side)], name) >= 0;
}

void MainWindowReplayHost::InitializeDisplay()
{
    m_form.InitializeDisplay(false);
}

QString MainWindowReplayHost::ServerFailure(Side side)
{
    return m_form.mstrServerFailure[side == Target ? 1 : 0];
}

bool MainWindowReplayHost::SelectDatabase(Side side, const QString &name)
{
    return SelectItemInPVListBoxByName(m_form.pvlDb[size_t(side)], name, false, true) >= 0;
}

ObjectType MainWindowReplayHost::CurrentObjectType()
{
    return m_form.CurrentObjectType();
}

void MainWindowReplayHost::SelectObjectType(ObjectType code)
{
    long index = -1;
    ComboSelectByItemData(m_form.cmbType, code, index);
}

bool MainWindowReplayHost::SelectObject(Side side, const QString &name, long id)
{
    CheckList *list = m_form.pvlSqlObj[size_t(side)];
    if (SelectItemInPVListBoxByName(list, name, false, false) >= 0)
        return true;
    // A comparison may have been saved with the object's own name, while the list shows it
    // with its schema.
    int byId = -1;
    QList<int> byName;
    for (int row = 0; row < list->itemCount(); ++row) {
        const ObjectRef o = ObjectRefOfRow(list, row);
        if (o.name != name)
            continue;
        byName << row;
        if (id > 0 && o.id == id && byId < 0)
            byId = row;
    }
    const int row = byId >= 0 ? byId : (byName.size() == 1 ? byName.first() : -1);
    if (row < 0) {
        SelectItemInPVListBoxByName(list, QString(), false, true);
        return false;
    }
    list->setItemSelected(row, true);
    return true;
}

void MainWindowReplayHost::CompareAll()
{
    if (m_form.handlers().cmdCompareAll_Click)
        m_form.handlers().cmdCompareAll_Click();
}

void MainWindowReplayHost::MenuCompareAll(const ObjectsComparisonRequest &request)
{
    if (m_form.handlers().MenuCompareAll_Click)
        m_form.handlers().MenuCompareAll_Click(request);
}

void MainWindowReplayHost::DataCompareSelective(const ObjectsComparisonRequest &request)
{
    if (m_form.handlers().DataCompareSelective)
        m_form.handlers().DataCompareSelective(request);
}

void MainWindowReplayHost::DataCompareAll(const ComparisonSpec &process)
{
    m_form.DataCompareAll(process);
}

bool MainWindowReplayHost::CompareSelectedPair()
{
    if (!m_form.handlers().cmdCompare_Click)
        return false;
    m_form.handlers().cmdCompare_Click();
    return true;
}

void MainWindowReplayHost::RunDataComparison(const DataCompareRequest &request)
{
    ::RunDataComparison(request);
}

void MainWindowReplayHost::EndProgram(int status)
{
    // Closing the main window closes the others; the status must not be lost to the quit
    // that closing the last window would bring.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_form.close();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}
