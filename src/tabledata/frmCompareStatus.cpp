#include "tabledata/frmCompareStatus.h"

#include "catalog/ObjectLists.h"
#include "catalog/RecordCount.h"
#include "core/CancelFlags.h"
#include "core/FormSupport.h"
#include "tabledata/TableCompSettings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QString elapsedText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList &lastHistory()
{
    static QStringList h;
    return h;
}

} // namespace

QStringList frmCompareStatus::lastStatusHistory() { return lastHistory(); }

frmCompareStatus::frmCompareStatus(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCompareStatus"));
    setWindowTitle(QStringLiteral("Comparing Tables..."));
    auto *grid = new QGridLayout;
    auto value = [this](const QString &name) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    lblServer1 = value(QStringLiteral("lblServer1"));
    lblServer2 = value(QStringLiteral("lblServer2"));
    lblDb1 = value(QStringLiteral("lblDb1"));
    lblDb2 = value(QStringLiteral("lblDb2"));
    lblTable1 = value(QStringLiteral("lblTable1"));
    lblTable2 = value(QStringLiteral("lblTable2"));
    lblRecsCount1 = value(QStringLiteral("lblRecsCount1"));
    lblRecsCount2 = value(QStringLiteral("lblRecsCount2"));
    lblCurRec = value(QStringLiteral("lblCurRec"));
    lblTime = value(QStringLiteral("lblTime"));
    lblStatus = caption(QStringLiteral("Status"), this, QStringLiteral("lblStatus"));
    lblTimeCaption = caption(QStringLiteral("Time Elapsed"), this, QStringLiteral("lblGen5"));

    int row = 0;
    auto addPair = [&](const QString &text, const QString &name, QLabel *v) {
        grid->addWidget(caption(text, this, name), row, 0);
        grid->addWidget(v, row++, 1);
    };
    addPair(QStringLiteral("Server"), QStringLiteral("lblGen11"), lblServer1);
    addPair(QStringLiteral("Database"), QStringLiteral("lblGen13"), lblDb1);
    addPair(QStringLiteral("Table 1"), QStringLiteral("lblGen0"), lblTable1);
    addPair(QStringLiteral("Records Count"), QStringLiteral("lblGen1"), lblRecsCount1);
    addPair(QStringLiteral("Server"), QStringLiteral("lblGen15"), lblServer2);
    addPair(QStringLiteral("Database"), QStringLiteral("lblGen17"), lblDb2);
    addPair(QStringLiteral("Table 2"), QStringLiteral("lblGen2"), lblTable2);
    addPair(QStringLiteral("Records Count"), QStringLiteral("lblGen3"), lblRecsCount2);
    addPair(QStringLiteral("Current Record"), QStringLiteral("lblGen4"), lblCurRec);
    grid->addWidget(lblTimeCaption, row, 0);
    grid->addWidget(lblTime, row++, 1);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    connect(cmdStop, &QPushButton::clicked, this, &frmCompareStatus::stop);

    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(lblStatus);
    box->addWidget(ProgressBar);
    box->addWidget(cmdStop, 0, Qt::AlignHCenter);
}

DataCompareResult frmCompareStatus::ShowUp(const DataCompareParams &params, DataCompareSink *grid)
{
    m_clock.start();
    m_params = params;
    m_grid = grid;
    m_result = DataCompareResult();
    m_count[0] = m_count[1] = 0;
    lblServer1->setText(params.source.server.strName);
    lblServer2->setText(params.target.server.strName);
    lblDb1->setText(params.source.database);
    lblDb2->setText(params.target.database);
    lblTable1->setText(params.source.table);
    lblTable2->setText(params.target.table);
    lblCurRec->setText(QStringLiteral("1"));
    CenterForm(this);
    exec();
    return m_result;
}

void frmCompareStatus::ShowHideControls(int phase)
{
    auto status = [this](const QString &text) {
        lblStatus->setText(text);
        m_statusHistory << text;
        lastHistory() = m_statusHistory;
    };
    switch (phase) {
    case 1:
        lblTime->hide();
        lblTimeCaption->hide();
        ProgressBar->hide();
        status(QStringLiteral("Counting records in first table..."));
        lblStatus->show();
        lblRecsCount1->setText(QStringLiteral("Counting..."));
        lblRecsCount2->setText(QStringLiteral("N/A"));
        lblCurRec->setText(QStringLiteral("N/A"));
        break;
    case 2:
        status(QStringLiteral("Counting records in second table..."));
        lblRecsCount2->setText(QStringLiteral("Counting..."));
        break;
    case 3:
        status(QStringLiteral("Getting data from first table..."));
        break;
    case 4:
        status(QStringLiteral("Getting data from second table..."));
        break;
    case 5:
        lblStatus->hide();
        m_statusHistory << QStringLiteral("(progress)");
        lastHistory() = m_statusHistory;
        ProgressBar->show();
        lblTime->show();
        lblTimeCaption->show();
        break;
    default:
        break;
    }
    QCoreApplication::processEvents();
}

void frmCompareStatus::UpdateTimeElapsed()
{
    lblTime->setText(elapsedText(m_clock.isValid() ? m_clock.elapsed() : 0));
}

void frmCompareStatus::phase(int p) { ShowHideControls(p); }

void frmCompareStatus::step(qint64 done, qint64 total)
{
    lblCurRec->setText(FormatCount(done));
    ProgressBar->setValue(int(qBound(qint64(0), total > 0 ? done * 100 / total : qint64(0), qint64(100))));
    UpdateTimeElapsed();
    QCoreApplication::processEvents();
}

void frmCompareStatus::columns(const QStringList &names, const QVector<bool> &numeric)
{
    if (m_grid)
        m_grid->columns(names, numeric);
}

void frmCompareStatus::addRow(const DiffGridRow &row)
{
    if (m_grid)
        m_grid->addRow(row);
}

bool frmCompareStatus::cancelled() { return gblnCancelProcess; }

void frmCompareStatus::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (mblnActivated)
        return;
    mblnActivated = true;
    QTimer::singleShot(0, this, [this] {
        if (m_stopped) {
            // Stopped before the run began: nothing is read.
            m_result.outcome = DataCompareOutcome::Cancelled;
            return;
        }
        gblnCancelProcess = false;
        RunComparison();
        accept();
    });
}

void frmCompareStatus::RunComparison()
{
    m_running = true;
    DataCompareParams &p = m_params;
    ShowHideControls(1);
    // A name the caller gives is used as it stands (a run over many tables knows each).
    if (p.source.qualifiedName.isEmpty())
        p.source.qualifiedName = GetExtendedObjectName(p.source.server, p.source.database, p.source.table, otTable, p.source.objectId);
    if (p.target.qualifiedName.isEmpty())
        p.target.qualifiedName = GetExtendedObjectName(p.target.server, p.target.database, p.target.table, otTable, p.target.objectId);
    if (p.source.qualifiedName.isEmpty())
        p.source.qualifiedName = BracketTableName(p.source.table);
    if (p.target.qualifiedName.isEmpty())
        p.target.qualifiedName = BracketTableName(p.target.table);
    auto failed = [this] {
        m_result.outcome = DataCompareOutcome::Failed;
        m_result.failure = DataReadFailureText();
        m_running = false;
    };
    m_count[0] = GetNumberOfRecordsInTable(p.source.server, p.source.qualifiedName, p.source.database);
    lblRecsCount1->setText(m_count[0] < 0 ? QStringLiteral("N/A") : FormatCount(m_count[0]));
    m_result.sourceRows = qMax<qint64>(0, m_count[0]);
    if (m_count[0] < 0)
        return failed();
    if (cancelled()) {
        m_result.outcome = DataCompareOutcome::Cancelled;
        m_running = false;
        return;
    }
    ShowHideControls(2);
    m_count[1] = GetNumberOfRecordsInTable(p.target.server, p.target.qualifiedName, p.target.database);
    lblRecsCount2->setText(m_count[1] < 0 ? QStringLiteral("N/A") : FormatCount(m_count[1]));
    m_result.targetRows = qMax<qint64>(0, m_count[1]);
    if (m_count[1] < 0)
        return failed();
    if (cancelled()) {
        m_result.outcome = DataCompareOutcome::Cancelled;
        m_running = false;
        return;
    }
    p.source.count = m_count[0];
    p.target.count = m_count[1];
    DataCompareEngine engine(p, this);
    m_result = engine.run();
    if (m_result.outcome == DataCompareOutcome::Identical && p.source.count == 0 && p.target.count == 0)
        m_result.sourceRows = m_result.targetRows = 0;
    m_running = false;
}

void frmCompareStatus::stop()
{
    gblnCancelProcess = true;
    if (m_running) {
        hide();     // the run sees the flag at its next poll; the window lives on until then
        return;
    }
    m_stopped = true;
    reject();
}

void frmCompareStatus::closeEvent(QCloseEvent *e)
{
    if (m_running) {
        e->ignore();
        stop();
        return;
    }
    QDialog::closeEvent(e);
}

void frmCompareStatus::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        stop();
        return;
    }
    QDialog::keyPressEvent(e);
}
