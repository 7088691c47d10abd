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

void waitYielding(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !gblnCancelCompareAll) {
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

void frmCompareAndPrint::UpdateTimeElapsed()
{
    lblTime->setText(ElapsedSince(m_start));
    yield();
}

void frmCompareAndPrint::tmrStatus_Timer()
{
    ring->tick();
    lblTime->setText(ElapsedSince(m_start));
}

void frmCompareAndPrint::CompareAndPrint()
{
    ScopedPointer busy;
    m_start = ClockNowUtc();
    RunGuarded(objectName(), QStringLiteral("CompareAndPrint"), [&] {
        const QVector<ObjectRef> targets = m_host.targetRows();
        for (int i = 0; i < m_sourceCount; ++i) {
            if (gblnCancelCompareAll)
                return;
            UpdateTimeElapsed();
            m_host.selectSourceRow(i);
            yield();
            QString display;
            const ObjectRef ref = m_host.sourceRow(i, display);
            lblCurProcName->setText(display);
            yield();
            if (display.isEmpty() || ref.name.trimmed().isEmpty())
                continue;
            const int row = FindTargetRow(ref, targets);
            if (row < 0)
                continue;
            m_host.selectTargetRow(row);
            yield();
            if (gblnCancelCompareAll)
                return;
            m_host.compareSelected();
            yield();
            if (gblnCancelCompareAll)
                return;
            if (gWait)
                gWait(1000);
            else
                waitYielding(1000);
        }
    });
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
