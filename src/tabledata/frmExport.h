#pragma once

#include "core/ModalDialog.h"
#include "tabledata/ExportFile.h"

#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

/// The export dialog: the format (HTML or CSV), then the file, written from the view the
/// calling window hands in. A replay hands in a path and a format and the export runs at
/// once on the first activation. A new instance serves each export.
class frmExport : public ModalDialog, private ExportRunUi
{
    Q_OBJECT
public:
    explicit frmExport(QWidget *parent = nullptr);

    /// Which view is exported (ExportMode); set by the caller before the window shows.
    long mlngMode = 0;

    /// The view of modes 1 and 2 with the labels of its window; the grid must outlive
    /// the dialog.
    void setGridSource(const ExportGridView *grid, const ExportGridHeading &heading);
    /// The view of mode 3 with its window's caption.
    void setReportSource(const ExportReportView *report, const QString &caption);

    /// Shows the dialog modally. Returns whether a file was written completely, with its
    /// path and the format chosen (set also when the export failed); the quoting choice
    /// comes back only when the comparison shown is not a replayed process.
    bool ShowUp(QString &pstrFullExportFilePath, long &penmExportType,
                const QString &pstrSavedFullExportFilePath, long penmSavedExportType,
                long plngIgnoredColsCount, const QString &pstrIgnoredColsList,
                bool pblnPlayingSavedComp, bool &pblnCSVWrapInQuot);

    bool exported() const { return mblnExported; }
    QString exportedPath() const { return mstrFullExportFilePath; }
    long exportType() const { return menmExportType; }
    bool exporting() const { return mblnExporting; }

public slots:
    void reject() override;

protected:
    void OkAction() override;
    void FirstActivation() override;
    void closeEvent(QCloseEvent *e) override;

private:
    // ExportRunUi
    QWidget *owner() const override { return const_cast<frmExport *>(this); }
    void initProgress(long long max) override;
    void updateProgress(long long row) override;
    void endProgress() override;

    void ShowExportProgress(bool show);
    void yieldNow();

    QRadioButton *optGen0 = nullptr;
    QRadioButton *optGen1 = nullptr;
    QLabel *lblGen0 = nullptr;
    QLabel *lblGen1 = nullptr;
    QProgressBar *prbExport = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    const ExportGridView *m_grid = nullptr;
    ExportGridHeading m_heading;
    const ExportReportView *m_report = nullptr;
    QString m_reportCaption;

    bool mblnExported = false;
    long menmExportType = 0;
    QString mstrFullExportFilePath;
    QString mstrSavedFullExportFilePath;
    long menmSavedExportType = 0;
    long mlngIgnoredColsCount = 0;
    QString mstrIgnoredColsList;
    long long mlngProgressMax = 0;
    bool mblnPlayingSavedComp = false;
    bool mblnCSVWrapInQuot = false;
    bool mblnExporting = false;
    QElapsedTimer m_sinceYield;
};
