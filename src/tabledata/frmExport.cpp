#include "tabledata/frmExport.h"

#include "core/ErrorReport.h"
#include "core/FormSupport.h"
#include "core/MessageService.h"
#include "core/CancelFlags.h"
#include "core/RunFlags.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {
constexpr int kYieldMs = 100;
}

frmExport::frmExport(QWidget *parent)
    : ModalDialog(parent)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblGen0 = new QLabel(QStringLiteral("Export data differences to:"), this);
    lblGen0->setObjectName(QStringLiteral("lblGen0"));
    optGen0 = new QRadioButton(QStringLiteral("Hyper Text Markup Language (HTML) file"), this);
    optGen0->setObjectName(QStringLiteral("optGen0"));
    optGen0->setChecked(true);
    optGen1 = new QRadioButton(QStringLiteral("Excel - Comma Separated Values (CSV) file"), this);
    optGen1->setObjectName(QStringLiteral("optGen1"));
    lblGen1 = new QLabel(QStringLiteral("Progress..."), this);
    lblGen1->setObjectName(QStringLiteral("lblGen1"));
    prbExport = new QProgressBar(this);
    prbExport->setObjectName(QStringLiteral("prbExport"));
    prbExport->setTextVisible(false);

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Export data differences to file (Alt + O)"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Close this dialog (Esc)"));
    connect(cmdOK, &QPushButton::clicked, this, &frmExport::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExport::cmdCancel_Click);

    auto *choice = new QVBoxLayout;
    choice->addWidget(lblGen0);
    choice->addWidget(optGen0);
    choice->addWidget(optGen1);
    choice->addWidget(lblGen1);
    choice->addWidget(prbExport);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(choice);
    main->addStretch();
    main->addLayout(buttons);
    setMinimumWidth(360);

    MaintainFonts_Gen(this);
    gblnCancelProcess = false;
    ShowExportProgress(false);
    adjustSize();
    CenterForm(this);
}

void frmExport::setGridSource(const ExportGridView *grid, const ExportGridHeading &heading)
{
    m_grid = grid;
    m_heading = heading;
}

void frmExport::setReportSource(const ExportReportView *report, const QString &caption)
{
    m_report = report;
    m_reportCaption = caption;
}

bool frmExport::ShowUp(QString &pstrFullExportFilePath, long &penmExportType,
                       const QString &pstrSavedFullExportFilePath, long penmSavedExportType,
                       long plngIgnoredColsCount, const QString &pstrIgnoredColsList,
                       bool pblnPlayingSavedComp, bool &pblnCSVWrapInQuot)
{
    mblnExported = false;
    mstrFullExportFilePath.clear();
    menmExportType = etNone;
    pstrFullExportFilePath.clear();
    penmExportType = etNone;
    mstrSavedFullExportFilePath = pstrSavedFullExportFilePath;
    menmSavedExportType = penmSavedExportType;
    mlngIgnoredColsCount = plngIgnoredColsCount;
    mstrIgnoredColsList = pstrIgnoredColsList;
    mblnPlayingSavedComp = pblnPlayingSavedComp;
    mblnCSVWrapInQuot = pblnCSVWrapInQuot;
    exec();
    pstrFullExportFilePath = mstrFullExportFilePath;
    penmExportType = menmExportType;
    if (!pblnPlayingSavedComp)
        pblnCSVWrapInQuot = mblnCSVWrapInQuot;
    return mblnExported;
}

void frmExport::FirstActivation()
{
    if (menmSavedExportType != etNone && !mstrSavedFullExportFilePath.isEmpty()) {
        if (menmSavedExportType == etHtml)
            optGen0->setChecked(true);
        else if (menmSavedExportType == etCsv)
            optGen1->setChecked(true);
        cmdOK_Click();
    }
}

void frmExport::OkAction()
{
    gblnCancelProcess = false;
    cmdOK->setEnabled(false);
    const bool html = optGen0->isChecked();
    const bool gridMode = mlngMode == emDifferencesGrid || mlngMode == emDataViewGrid;
    const bool validMode = (gridMode && m_grid) || (mlngMode == emAnalyzerReport && m_report);
    if (!validMode) {
        MessageService::show(QStringLiteral("Error in cmdOK_Click, wrong value of mlngMode"));
        accept();
        return;
    }
    mblnExporting = true;
    RunGuarded(QStringLiteral("frmExport"), QStringLiteral("cmdOK_Click"), [&]() {
        if (html) {
            menmExportType = etHtml;
            if (gridMode) {
                ExportGridHeading heading = m_heading;
                heading.ignoredColsCount = mlngIgnoredColsCount;
                heading.ignoredColsList = mstrIgnoredColsList;
                mblnExported = ExportGridToHtml(*m_grid, ExportMode(mlngMode), heading,
                                                mstrFullExportFilePath, mstrSavedFullExportFilePath, this);
            } else {
                mblnExported = ExportRepControlToHtml(*m_report, m_reportCaption, mstrFullExportFilePath,
                                                      mstrSavedFullExportFilePath, this);
            }
        } else {
            menmExportType = etCsv;
            if (gridMode)
                mblnExported = ExportGridToCSV(*m_grid, mstrFullExportFilePath, mstrSavedFullExportFilePath,
                                               mblnCSVWrapInQuot, this);
            else
                mblnExported = ExportRepControlToCSV(*m_report, mstrFullExportFilePath,
                                                     mstrSavedFullExportFilePath, mblnCSVWrapInQuot, this);
        }
    }, QStringLiteral("mlngMode = ") + QString::number(mlngMode));
    mblnExporting = false;
    accept();
}

void frmExport::reject()
{
    // Cancel, Esc and the close box while rows are written stop the export between rows;
    // the OK handler then closes the file once and the window.
    gblnCancelProcess = true;
    if (mblnExporting)
        return;
    QCoreApplication::processEvents();
    ModalDialog::reject();
}

void frmExport::closeEvent(QCloseEvent *e)
{
    if (mblnExporting) {
        gblnCancelProcess = true;
        e->ignore();
        return;
    }
    ModalDialog::closeEvent(e);
}

void frmExport::ShowExportProgress(bool show)
{
    optGen0->setVisible(!show);
    optGen1->setVisible(!show);
    lblGen0->setVisible(!show);
    prbExport->setVisible(show);
    lblGen1->setVisible(show);
    QCoreApplication::processEvents();
}

void frmExport::yieldNow()
{
    QCoreApplication::processEvents();
    m_sinceYield.restart();
}

void frmExport::initProgress(long long max)
{
    mlngProgressMax = max;
    prbExport->setRange(1, int(std::clamp<long long>(max, 1, INT_MAX)));
    prbExport->setValue(1);
    ShowExportProgress(true);
    yieldNow();
}

void frmExport::updateProgress(long long row)
{
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < kYieldMs && row != mlngProgressMax)
        return;
    const QLocale locale;
    lblGen1->setText(locale.toString(row) + QStringLiteral(" of ") + locale.toString(mlngProgressMax));
    prbExport->setValue(int(std::clamp<long long>(row, prbExport->minimum(), prbExport->maximum())));
    yieldNow();
}

void frmExport::endProgress()
{
    ShowExportProgress(false);
}
