#include "structure/frmCompareAll.h"

#include "catalog/ObjectTypes.h"
#include "core/BusyPointer.h"
#include "core/CancelFlags.h"
#include "core/Clock.h"
#include "core/FormSupport.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "structure/ProgressRing.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CompareAllRun gCompareAllRunForTests;
frmCompareAllTables::DataRun frmCompareAllTables::gDataRun;

namespace {

bool unattended()
{
    return gblnUnattendedRun || MessageService::unattended();
}

} // namespace

CompareAllDialog::CompareAllDialog(QWidget *parent)
    : QDialog(parent)
{
    m_result.failed = true;   // until a run finishes
    setWindowTitle(QStringLiteral("Compare All"));
    lblInfo = new QLabel(QStringLiteral("Select objects to be compared:"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));

    fraContainer0 = new QWidget(this);
    fraContainer0->setObjectName(QStringLiteral("fraContainer0"));
    auto *boxes = new QVBoxLayout(fraContainer0);
    for (int i = 0; i < kEncObjTypeCount; ++i) {
        chkObjType[size_t(i)] = new QCheckBox(QString::fromLatin1(FindObjectTypeRowByEncIndex(i)->caption),
                                              fraContainer0);
        chkObjType[size_t(i)]->setObjectName(QStringLiteral("chkObjType%1").arg(i));
        boxes->addWidget(chkObjType[size_t(i)]);
    }

    fraContainer1 = new QWidget(this);
    fraContainer1->setObjectName(QStringLiteral("fraContainer1"));
    auto *progress = new QGridLayout(fraContainer1);
    auto *lines = new QVBoxLayout;
    for (int i = 0; i < kCompareAllTypeCount; ++i) {
        lblComparing[size_t(i)] = new QLabel(QStringLiteral("Comparing"), fraContainer1);
        lblComparing[size_t(i)]->setObjectName(QStringLiteral("lblComparing%1").arg(i));
        lblComparing[size_t(i)]->hide();
        lines->addWidget(lblComparing[size_t(i)]);
    }
    lines->addStretch();
    ring = new ProgressRing(QColor(Qt::red), fraContainer1);
    ring->setObjectName(QStringLiteral("dot"));
    lblTime = new QLabel(QStringLiteral("00:00:00"), fraContainer1);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignCenter);
    auto *ringColumn = new QVBoxLayout;
    ringColumn->addWidget(ring, 0, Qt::AlignHCenter);
    ringColumn->addWidget(lblTime);
    ringColumn->addStretch();
    progress->addLayout(lines, 0, 0);
    progress->addLayout(ringColumn, 0, 1);
    progress->setColumnStretch(0, 1);
    fraContainer1->hide();

    lblCurProcName = new QLabel(this);
    lblCurProcName->setObjectName(QStringLiteral("lblCurProcName"));
    lblCurProcName->hide();

    auto *picBottom = new QWidget(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    cmdCompare = new QPushButton(QStringLiteral("C&ompare"), picBottom);
    cmdCompare->setObjectName(QStringLiteral("cmdCompare"));
    cmdCompare->setToolTip(QStringLiteral("Compare selected objects"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), picBottom);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Unload form (Esc)"));
    cmdCancel->setAutoDefault(false);
    auto *bottom = new QHBoxLayout(picBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    bottom->addWidget(cmdCompare);
    bottom->addWidget(cmdCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(lblInfo);
    main->addWidget(fraContainer0);
    main->addWidget(fraContainer1, 1);
    main->addWidget(lblCurProcName);
    main->addWidget(picBottom);
    setMinimumWidth(360);

    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(100);
    connect(tmrStatus, &QTimer::timeout, this, &CompareAllDialog::tmrStatus_Timer);
    connect(cmdCompare, &QPushButton::clicked, this, &CompareAllDialog::cmdCompare_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &CompareAllDialog::cmdCancel_Click);
    MaintainFonts_Gen(this);
}

bool CompareAllDialog::Running() const
{
    return tmrStatus->isActive();
}

ObjTypeFlags CompareAllDialog::Ticked() const
{
    ObjTypeFlags f{};
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = chkObjType[i]->isChecked();
    return f;
}

void CompareAllDialog::SetTicked(const ObjTypeFlags &flags)
{
    for (size_t i = 0; i < flags.size(); ++i)
        chkObjType[i]->setChecked(flags[i]);
}

bool CompareAllDialog::TypeTicked() const
{
    return AnyExaminedTypeTicked(Ticked(), gblnAnalyzeConstraints);
}

void CompareAllDialog::cmdCompare_Click()
{
    if (Running() || !cmdCompare->isEnabled())
        return;
    if (!TypeTicked()) {
        MessageService::show(QStringLiteral("Please select at least one object type to be compared."), QString(),
                             MsgIcon::Information);
        // Nobody is there to tick a box: the run ends here.
        if (unattended()) {
            mblnResult = false;
            m_result = ComparisonResult();
            m_result.failed = true;
            done(QDialog::Rejected);
        }
        return;
    }
    ScopedPointer busy;
    cmdCompare->setEnabled(false);
    m_start = ClockNowUtc();
    m_result = Run();
    mblnResult = !m_result.failed;
    if (isVisible())
        done(mblnResult ? QDialog::Accepted : QDialog::Rejected);
}

void CompareAllDialog::cmdCancel_Click()
{
    reject();
}

void CompareAllDialog::reject()
{
    if (Running()) {
        gblnCancelCompareAll = true;
        return;
    }
    QDialog::reject();
}

void CompareAllDialog::closeEvent(QCloseEvent *e)
{
    if (Running()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CompareAllDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (mblnActivated)
        return;
    mblnActivated = true;
    QTimer::singleShot(0, this, [this] { FirstActivation(); });
}

void CompareAllDialog::tmrStatus_Timer()
{
    ring->tick();
    lblTime->setText(ElapsedSince(m_start));
}

void CompareAllDialog::runStarted()
{
    fraContainer1->show();
    fraContainer0->hide();
    lblInfo->hide();
    lblCurProcName->clear();
    lblCurProcName->show();
    m_start = ClockNowUtc();
    tmrStatus->start();
    m_sinceYield.start();
    QCoreApplication::processEvents();
}

void CompareAllDialog::typeLine(int line, const QString &caption)
{
    if (line < 0 || line >= int(lblComparing.size()))
        return;
    lblComparing[size_t(line)]->setText(caption);
    lblComparing[size_t(line)]->show();
    yieldNow();
}

void CompareAllDialog::currentObject(const QString &name)
{
    lblCurProcName->setText(name);
}

void CompareAllDialog::elapsed(const QString &text)
{
    lblTime->setText(text);
    // Keeps the window alive without paying for a yield per object.
    if (!m_sinceYield.isValid() || m_sinceYield.elapsed() >= 50)
        yieldNow();
}

void CompareAllDialog::yieldNow()
{
    QCoreApplication::processEvents();
    m_sinceYield.restart();
}

void CompareAllDialog::runEnded()
{
    tmrStatus->stop();
    lblCurProcName->clear();
}

frmCompareAll::frmCompareAll(QWidget *parent)
    : CompareAllDialog(parent)
{
    setObjectName(QStringLiteral("frmCompareAll"));
    lblTotAvailMem = new QLabel(QStringLiteral("Tot. Avail. Mem."), this);
    lblTotAvailMem->setObjectName(QStringLiteral("lblTotAvailMem"));
    lblTotAvailMem->hide();
    // A type's box shows while the type chooser offers the type.
    for (int i = 0; i < kEncObjTypeCount; ++i) {
        const TypeShown shown = FindObjectTypeRowByEncIndex(i)->chooser;
        if (shown != TypeShown::Always)
            chkObjType[size_t(i)]->setVisible(IsTypeShown(shown, gblnAnalyzeConstraints, gblnComparePermissions));
    }
}

void frmCompareAll::SetDatabases(const QString &sourceDb, const QString &targetDb)
{
    mstrSourceDb = sourceDb;
    mstrTargetDb = targetDb;
}

void frmCompareAll::SetReplay(const QString &encObjTypes)
{
    mblnReplay = true;
    mstrEncObjTypes = encObjTypes;
}

ComparisonResult frmCompareAll::ShowUp(const QString &sourceDb, const QString &targetDb, QString &encObjTypes,
                                      QWidget *parent)
{
    frmCompareAll f(parent);
    f.SetDatabases(sourceDb, targetDb);
    CenterForm(&f);
    f.exec();
    encObjTypes = f.mstrEncObjTypes;
    return f.m_result;
}

ComparisonResult frmCompareAll::RunSavedProc(const QString &sourceDb, const QString &targetDb, const QString &encObjTypes,
                                 long, long, QWidget *parent)
{
    frmCompareAll f(parent);
    f.SetDatabases(sourceDb, targetDb);
    f.SetReplay(encObjTypes);
    CenterForm(&f);
    f.exec();
    if (!f.mblnResult)
        MarkRunFailedWhenUnattended();
    return f.m_result;
}

void frmCompareAll::FirstActivation()
{
    if (!mblnReplay)
        return;
    ObjTypeFlags flags{};
    DecodeObjTypeCheckboxes(mstrEncObjTypes, flags);
    SetTicked(flags);
    cmdCompare_Click();
}

ComparisonResult frmCompareAll::Run()
{
    const ObjTypeFlags ticked = Ticked();
    QString enc;
    const ComparisonResult r =
        gCompareAllRunForTests
            ? gCompareAllRunForTests(this, ticked, enc)
            : CompareAllStructureOnPanes(this, enc, mstrSourceDb, mstrTargetDb, ticked, false, {}, {}, false);
    mstrEncObjTypes = r.failed ? QString() : enc;
    return r;
}

frmCompareAllTables::frmCompareAllTables(QWidget *parent)
    : CompareAllDialog(parent)
{
    setObjectName(QStringLiteral("frmCompareAllTables"));
}

void frmCompareAllTables::SetVarsForSelectiveComparison(long, long, const QStringList &sourceNames,
                                                        const QStringList &targetNames)
{
    mblnSelective = true;
    m_sourceNames = sourceNames;
    m_targetNames = targetNames;
}

void frmCompareAllTables::Prepare(const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool detailed,
                                  bool compStructure)
{
    mstrSourceDb = sourceDb;
    mstrTargetDb = targetDb;
    menmObjectType = objectType;
    mblnDetailed = detailed;
    mblnStructure = compStructure;
    const int box = EncIndexOfObjType(objectType);
    if (box < 0) {
        MessageService::show(QStringLiteral("Wrong index value in Form_Load frmCompareAllTables, menmObjectType = ")
                             + QString::number(objectType));
        return;
    }
    chkObjType[size_t(box)]->setChecked(true);
    if (mblnSelective)
        setWindowTitle(QStringLiteral("Compare Selected Objects"));
}

ComparisonResult frmCompareAllTables::ShowUp(const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool detailed,
                                 bool compStructure)
{
    Prepare(sourceDb, targetDb, objectType, detailed, compStructure);
    CenterForm(this);
    exec();
    if (!mblnResult)
        MarkRunFailedWhenUnattended();
    return m_result;
}

bool frmCompareAllTables::TypeTicked() const
{
    return AnyExaminedTypeTicked(Ticked(), gblnAnalyzeConstraints);
}

void frmCompareAllTables::FirstActivation()
{
    cmdCompare_Click();
}

ComparisonResult frmCompareAllTables::Run()
{
    const ObjTypeFlags ticked = Ticked();
    QString scratch;
    if (gCompareAllRunForTests)
        return gCompareAllRunForTests(this, ticked, scratch);
    if (!mblnStructure) {
        if (!gDataRun) {
            ComparisonResult none;
            none.failed = true;
            return none;
        }
        return gDataRun(this, mstrSourceDb, mstrTargetDb, mblnSelective, m_sourceNames, m_targetNames);
    }
    return CompareAllStructureOnPanes(this, scratch, mstrSourceDb, mstrTargetDb, ticked, mblnSelective, m_sourceNames,
                                m_targetNames, mblnDetailed);
}
