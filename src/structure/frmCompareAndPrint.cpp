#include "structure/frmCompareAndPrint.h"

#include "core/BusyPointer.h"
#include "core/CancelFlags.h"
#include "core/Clock.h"
#include "core/ErrorReport.h"
#include "core/FormSupport.h"
#include "structure/ProgressRing.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

std::function<void(int ms)> frmCompareAndPrint::gWait;

namespace {

void yield()
{
    QCoreApplication::processEvents();
}

void waitYielding(int ms, RunProgress *progress)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !RunCancelled(progress)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

} // namespace

frmCompareAndPrint::frmCompareAndPrint(CompareAndPrintHost &host, long sourceCount, QWidget *parent)
    : QDialog(parent), m_host(host), m_sourceCount(sourceCount)
{
    setObjectName(QStringLiteral("frmCompareAndPrint"));
    setWindowTitle(QStringLiteral("Print All Tables"));
    lblCurProcName = new QLabel(this);
    lblCurProcName->setObjectName(QStringLiteral("lblCurProcName"));
    lblTime = new QLabel(QStringLiteral("00:00:00"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignCenter);
    ring = new ProgressRing(QColor(Qt::darkGreen), this);
    ring->setObjectName(QStringLiteral("dot"));
    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(100);
    auto *picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), picBottom);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Unload form (Esc)"));
    auto *bottom = new QHBoxLayout(picBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    bottom->addWidget(cmdCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(ring, 0, Qt::AlignHCenter);
    main->addWidget(lblTime);
    main->addWidget(lblCurProcName);
    main->addWidget(picBottom);
    setMinimumWidth(320);
    connect(tmrStatus, &QTimer::timeout, this, &frmCompareAndPrint::tmrStatus_Timer);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCompareAndPrint::reject);
    MaintainFonts_Gen(this);
}

bool frmCompareAndPrint::ShowUp(CompareAndPrintHost &host, long sourceCount, QWidget *parent)
{
    gblnCancelCompareAll = false;
    frmCompareAndPrint f(host, sourceCount, parent);
    CenterForm(&f);
    f.exec();
    return false;
}

int frmCompareAndPrint::FindTargetRow(const ObjectRef &source, const QVector<ObjectRef> &targets)
{
    for (int i = 0; i < targets.size(); ++i) {
        const ObjectRef &t = targets.at(i);
        if (t.name != source.name)
            continue;
        if (!source.schema.isEmpty() && !t.schema.isEmpty()
            && source.schema.compare(t.schema, Qt::CaseInsensitive) != 0)
            continue;
        return i;
    }
    return -1;
}

void frmCompareAndPrint::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (mblnActivated)
        return;
    mblnActivated = true;
    QTimer::singleShot(0, this, [this] {
        tmrStatus->start();
        CompareAndPrint();
    });
}

void frmCompareAndPrint::tmrStatus_Timer()
{
    ring->tick();
    lblTime->setText(ElapsedSince(m_start));
}

void frmCompareAndPrint::runStarted()
{
    m_start = ClockNowUtc();
}

void frmCompareAndPrint::currentObject(const QString &name)
{
    lblCurProcName->setText(name);
}

void frmCompareAndPrint::elapsed(const QString &text)
{
    lblTime->setText(text);
}

bool frmCompareAndPrint::cancelled()
{
    return gblnCancelCompareAll;
}

void RunPrintAll(CompareAndPrintHost &host, long sourceCount, RunProgress *progress)
{
    const QDateTime start = ClockNowUtc();
    if (progress)
        progress->runStarted();
    const QVector<ObjectRef> targets = host.targetRows();
    for (int i = 0; i < sourceCount; ++i) {
        if (RunCancelled(progress))
            break;
        if (progress) {
            progress->step(i, sourceCount);
            progress->elapsed(ElapsedSince(start));
        }
        yield();
        host.selectSourceRow(i);
        yield();
        QString display;
        const ObjectRef ref = host.sourceRow(i, display);
        if (progress)
            progress->currentObject(display);
        yield();
        if (display.isEmpty() || ref.name.trimmed().isEmpty())
            continue;
        const int row = frmCompareAndPrint::FindTargetRow(ref, targets);
        if (row < 0)
            continue;
        host.selectTargetRow(row);
        yield();
        if (RunCancelled(progress))
            break;
        host.compareSelected();
        yield();
        if (RunCancelled(progress))
            break;
        if (frmCompareAndPrint::gWait)
            frmCompareAndPrint::gWait(1000);
        else
            waitYielding(1000, progress);
    }
    if (progress)
        progress->runEnded();
}

void frmCompareAndPrint::CompareAndPrint()
{
    ScopedPointer busy;
    RunGuarded(objectName(), QStringLiteral("CompareAndPrint"), [&] { RunPrintAll(m_host, m_sourceCount, this); });
    tmrStatus->stop();
    accept();
}

void frmCompareAndPrint::reject()
{
    if (tmrStatus->isActive()) {
        gblnCancelCompareAll = true;
        return;
    }
    QDialog::reject();
}

void frmCompareAndPrint::closeEvent(QCloseEvent *e)
{
    if (tmrStatus->isActive()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
