#pragma once

#include "comparison/ComparisonSpec.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QPushButton;
class TextView;

/// What a report window shows: a comparison, which Save Comparison stores as a process,
/// or a database information report, which names no pair to compare and is never stored.
enum ReportKind : long { rkComparison = 3, rkDatabaseInfo = 8 };

/// The comparison a report window shows, which Save Comparison stores as a process, and
/// what a replay asks of the window (export path, print).
struct ReportParams : ComparisonSpec {
    ReportParams() { CompType = 0; }
    QString Caption;
    long Kind = rkComparison;
    /// A replay opened the window: it exports to ExportFilePath and prints by itself.
    bool RunFromSavedProcess = false;
};

/// The parameters of the comparison report of `comparison`, run on the panes' servers.
ReportParams ComparisonReportParams(const ComparisonSpec &comparison);

/// What the report window needs of the saved-process store; installed at start-up. While
/// `saveComparison` is not set, Save Comparison is greyed.
struct ReportWindowHooks {
    /// Shows the save dialog for these values; true with the process name when it saved.
    std::function<bool(QWidget *owner, const ReportParams &params, QString &processName)> saveComparison;
    /// Records a written export file in a saved process and tells the user.
    std::function<void(const QString &processName, const QString &path, long compType)> recordExport;
    /// Records that a saved process prints its report; true when recorded.
    std::function<bool(const QString &processName)> addPrintInfo;
};
extern ReportWindowHooks gReportWindowHooks;

/// Shows a plain-text report with Copy To Clipboard, Export To File,
/// Print, Save Comparison and Exit. Opened by a replay, it exports and prints by itself on
/// its first activation and, in an unattended run, closes.
class frmReport : public QDialog
{
    Q_OBJECT
public:
    explicit frmReport(QWidget *parent = nullptr);

    /// Keeps the values, shows `reportText` and shows the window modally.
    static void ShowUp(const ReportParams &params, const QString &reportText, QWidget *parent = nullptr);
    /// A report that cannot be saved as a process (Save Comparison hidden).
    static void ShowUp_Generic(const QString &caption, const QString &reportText, QWidget *parent = nullptr);

    /// Keeps the values and shows `reportText` (what ShowUp does before it shows).
    void Load(const ReportParams &params, const QString &reportText, bool generic = false);

    TextView *txtReport = nullptr;
    QPushButton *cmdCopyClip = nullptr;
    QPushButton *cmdCopyToFile = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdExit = nullptr;

    /// Set once a process was saved from this window.
    bool Saved() const { return mblnSaved; }
    QString ProcessName() const { return mstrProcessName; }
    /// The values kept for Save Comparison.
    const ReportParams &Params() const { return m_params; }
    /// The report text as it was given (the view shows its lines).
    const QString &ReportText() const { return m_reportText; }

public slots:
    void cmdCopyClip_Click();
    void cmdCopyToFile_Click();
    void cmdPrint_Click();
    void cmdSave_Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void firstActivation();
    /// Prints the view; false when the print failed.
    bool PrintReport();

    ReportParams m_params;
    QString m_reportText;
    bool mblnBusy = false;
    bool mblnActivated = false;
    bool mblnSaved = false;
    QString mstrProcessName;
};
