#include "catalogui/frmGetDbInfo.h"

#include "catalog/CatalogReader.h"
#include "core/BusyPointer.h"
#include "core/FormSupport.h"
#include "core/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace {
constexpr int kRingSize = 64;
constexpr int kDotSize = 7;
}

frmGetDbInfo::frmGetDbInfo(QWidget *parent)
    : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmGetDbInfo"));
    setWindowTitle(QStringLiteral("Analyzing Database"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *stages = new QVBoxLayout;
    for (int i = 0; i <= kDbInfoTypeCount; ++i) {
        lblComparing[i] = new QLabel(this);
        lblComparing[i]->setObjectName(QStringLiteral("lblComparing%1").arg(i));
        lblComparing[i]->setMinimumWidth(260);
        if (i < kDbInfoTypeCount)
            lblComparing[i]->setVisible(false);
        stages->addWidget(lblComparing[i]);
    }
    top->addLayout(stages, 1);

    // The ring: fifteen dots around a circle; each tick turns one of them on or off.
    auto *ring = new QWidget(this);
    ring->setFixedSize(kRingSize + kDotSize, kRingSize + kDotSize);
    auto *shape = new QLabel(ring);
    const int inner = kRingSize - 3 * kDotSize;
    shape->setGeometry((kRingSize + kDotSize - inner) / 2, (kRingSize + kDotSize - inner) / 2, inner, inner);
    shape->setStyleSheet(QStringLiteral("border: 1px solid gray; border-radius: %1px;").arg(inner / 2));
    for (int i = 0; i < 15; ++i) {
        dot[i] = new QLabel(ring);
        const double angle = 2.0 * M_PI * i / 15.0 - M_PI / 2.0;
        const int x = int(kRingSize / 2.0 + std::cos(angle) * (kRingSize / 2.0 - 1));
        const int y = int(kRingSize / 2.0 + std::sin(angle) * (kRingSize / 2.0 - 1));
        dot[i]->setGeometry(x, y, kDotSize, kDotSize);
        dot[i]->setStyleSheet(QStringLiteral("background: red; border-radius: %1px;").arg(kDotSize / 2));
    }
    top->addWidget(ring, 0, Qt::AlignTop);
    layout->addLayout(top);

    lblTime = new QLabel(QStringLiteral("00:00:00"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    layout->addWidget(lblTime);

    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Unload form (Esc)"));
    layout->addWidget(cmdCancel, 0, Qt::AlignHCenter);
    connect(cmdCancel, &QPushButton::clicked, this, &frmGetDbInfo::reject);

    tmrStatus = new QTimer(this);
    tmrStatus->setInterval(100);
    connect(tmrStatus, &QTimer::timeout, this, &frmGetDbInfo::tmrStatus_Timer);

    lblComparing[kDbInfoTypeCount]->clear();
    lblComparing[kDbInfoTypeCount]->setVisible(false);
    MaintainFonts_Gen(this);
    CenterForm(this);
}

QString frmGetDbInfo::ShowUp(ServerIndex side, const QString &dbName, QWidget *parent)
{
    frmGetDbInfo form(parent);
    form.Load(side, dbName);
    form.exec();
    return form.Report();
}

void frmGetDbInfo::Load(ServerIndex side, const QString &dbName)
{
    menmServerIndex = side;
    mstrDbName = dbName;
    mstrReport.clear();
    mblnCancel = false;
}

bool frmGetDbInfo::Running() const
{
    return tmrStatus->isActive();
}

void frmGetDbInfo::FirstActivation()
{
    // Out of the activation event, so that the window is painted before the run starts.
    QTimer::singleShot(0, this, [this]() {
        if (isVisible())
            GetDbInfo();
    });
}

void frmGetDbInfo::reject()
{
    if (Running()) {
        mblnCancel = true;
        return;
    }
    ModalDialog::reject();
}

void frmGetDbInfo::closeEvent(QCloseEvent *e)
{
    if (Running()) {
        e->ignore();
        return;
    }
    ModalDialog::closeEvent(e);
}

void frmGetDbInfo::UpdateTimeElapsed()
{
    lblTime->setText(QTime(0, 0).addMSecs(int(mStart.elapsed())).toString(QStringLiteral("hh:mm:ss")));
    QApplication::processEvents();
}

void frmGetDbInfo::tmrStatus_Timer()
{
    dot[mintDot]->setVisible(!dot[mintDot]->isVisible());
    mintDot = mintDot >= 14 ? 0 : mintDot + 1;
    UpdateTimeElapsed();
}

void frmGetDbInfo::typeLine(int line, const QString &caption)
{
    if (line < 0 || line >= 6)
        return;
    lblComparing[size_t(line)]->setText(caption);
    lblComparing[size_t(line)]->setVisible(true);
    lblComparing[kDbInfoTypeCount]->setVisible(true);
    QApplication::processEvents();
}

void frmGetDbInfo::currentObject(const QString &name)
{
    lblComparing[kDbInfoTypeCount]->setText(name);
    QApplication::processEvents();
}

bool frmGetDbInfo::cancelled()
{
    UpdateTimeElapsed();
    return mblnCancel;
}

void frmGetDbInfo::GetDbInfo()
{
    ScopedPointer busy;
    mStart.start();
    tmrStatus->start();

    DbInfoProgress progress;
    progress.view = this;

    ServerInfo server = SideReader(menmServerIndex).server();
    QString report;
    if (BuildDbInfoReport(server, mstrDbName, menmServerIndex, progress, report) && !mblnCancel)
        mstrReport = report;

    lblComparing[kDbInfoTypeCount]->setVisible(false);
    tmrStatus->stop();
    busy.release();
    accept();
}
