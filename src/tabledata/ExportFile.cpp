#include "tabledata/ExportFile.h"

#include "core/BusyPointer.h"
#include "core/CFileDialog.h"
#include "core/ErrorReport.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/OutputFile.h"
#include "core/CancelFlags.h"
#include "core/RunFlags.h"
#include "core/Shell.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <memory>

namespace {

const QString kModule = QStringLiteral("frmExport");
const QString kCrLf = QStringLiteral("\r\n");

struct Format {
    QString extension;
    QString dialogTitle;
    QString filter;
    QString cancelTitle;
};

const Format kHtml{QStringLiteral("htm"),
                   QStringLiteral("Save (H)yper (T)est (M)arkup (L)anguage Export File"),
                   QStringLiteral("Export Files (*.htm)|*.htm"), QStringLiteral("HTML Export File")};
const Format kCsv{QStringLiteral("csv"),
                  QStringLiteral("Save Excel - (C)omma (S)eparated (V)alues Export File"),
                  QStringLiteral("Export Files (*.csv)|*.csv"),
                  QStringLiteral("Comma Delimited Export File")};

/// Which closing question an exporter asks: the HTML pages and the analyser's CSV always
/// ask (an unattended run answers No), the grid's CSV only when a person is there.
enum class Completion { Html, GridCsv, ReportCsv };

bool unattended()
{
    return gblnUnattendedRun || MessageService::unattended();
}

/// The file of an interactive export, from the save-file dialog; "" when cancelled.
QString askForFile(const Format &format, QWidget *owner)
{
    CFileDialog dialog;
    dialog.setHWndParent(owner);
    dialog.setFileName(GetDefaultExportFileName(format.extension));
    dialog.setInitialDir(gstrDataFolder);
    dialog.setDialogTitle(format.dialogTitle);
    dialog.setFilter(format.filter);
    dialog.setDefaultExt(format.extension);
    dialog.setFlags(CFileDialog::OFN_OVERWRITEPROMPT);
    if (!dialog.Show(false))
        return QString();
    return dialog.FileName();
}

bool askQuoting()
{
    const QString text =
        QStringLiteral("Data which has commas in it is split into separate pieces in comma separated values file.")
        + kCrLf + kCrLf
        + QStringLiteral("To prevent that, the program can wrap up data into quotation marks.") + kCrLf + kCrLf
        + QStringLiteral("If your data doesn't have commas, adding quotation marks is not needed.") + kCrLf
        + kCrLf + kCrLf + QStringLiteral("Do you want to wrap up data in quotation marks?");
    return MessageService::show(text, QStringLiteral("Comma Delimited File"), MsgIcon::Question,
                                MsgButtons::YesNo, MsgResult::No)
           == MsgResult::Yes;
}

void reportError(const QString &procName, long number, const QString &description, long long row)
{
    ShowErrorReport(number, description, ProgramVersion(), kBuildNumber, kModule, procName,
                    QStringLiteral("Row = ") + QString::number(row));
}

void askToOpen(Completion kind, const QString &path, QWidget *owner)
{
    if (kind == Completion::GridCsv && unattended())
        return;
    QString text;
    QString title;
    if (kind == Completion::Html) {
        text = QStringLiteral("HTML code was generated and saved in file ") + kCrLf + kCrLf
               + QLatin1Char('\'') + path + QLatin1Char('\'') + kCrLf + kCrLf
               + QStringLiteral("Do you want to view that file in your browser now?") + kCrLf;
        title = QStringLiteral("HTML Code Generated");
    } else {
        text = QStringLiteral("Data was successfully exported to file") + kCrLf + kCrLf
               + QLatin1Char('\'') + path + QLatin1Char('\'') + kCrLf + kCrLf
               + QStringLiteral("Do you want to view that file now?") + kCrLf;
        title = QStringLiteral("Comma Delimited File Generated");
    }
    // Nobody is there to view the file in an unattended run: No, never a program opened.
    if (MessageService::show(text, title, MsgIcon::Question, MsgButtons::YesNo, MsgResult::None, MsgResult::No)
        != MsgResult::Yes)
        return;
    CShellExecute shell;
    const long result = shell.LaunchDocument(owner, path, QDir::currentPath(), 10);
    if (result != kLaunchOk)
        MessageService::show(QStringLiteral("Error on LaunchProgram: ") + QString::number(result));
}

using Writer = std::function<ExportOutcome(QIODevice &, const ExportRowCallback &)>;

/// The common course of the four exporters.
bool runExport(const QString &procName, const Format &format, Completion completion,
               QString &fullPath, const QString &savedPath, bool csv, bool &wrapInQuotes,
               long long progressMax, ExportRunUi *ui, const Writer &write)
{
    fullPath.clear();
    QWidget *owner = ui ? ui->owner() : nullptr;
    const bool replay = !savedPath.isEmpty();
    QString path = savedPath;
    if (!replay) {
        path = askForFile(format, owner);
        if (path.isEmpty()) {
            QApplication::beep();
            MessageService::show(QStringLiteral("The export operation was cancelled.") + kCrLf,
                                 format.cancelTitle, MsgIcon::Information);
            return false;
        }
        if (csv)
            wrapInQuotes = askQuoting();
    }

    // The hourglass while the file is written; the normal pointer however the export ends.
    ScopedPointer busy(Qt::WaitCursor);
    // Only a regular file is written: a folder, a device, a FIFO or a socket is refused.
    QString why;
    std::unique_ptr<QFileDevice> file = OpenOutputFile(path, replay, why);
    if (!file) {
        reportError(procName, 75, QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (")
                                      + why + QLatin1Char(')'),
                    0);
        return false;
    }

    gblnCancelProcess = false;
    if (ui)
        ui->initProgress(progressMax);
    const ExportOutcome outcome = write(*file, [ui](long long row) {
        if (ui)
            ui->updateProgress(row);
        return !gblnCancelProcess;
    });

    bool ok = outcome.status == ExportOutcome::Done;
    if (ok && replay && !static_cast<QSaveFile *>(file.get())->commit()) {
        ok = false;
        reportError(procName, 57, QStringLiteral("Device I/O error: ") + file->errorString(), outcome.row);
    } else if (replay && !ok) {
        static_cast<QSaveFile *>(file.get())->cancelWriting();
    }
    if (!replay)
        file->close();
    file.reset();
    if (ui)
        ui->endProgress();

    if (outcome.status == ExportOutcome::Cancelled) {
        gblnCancelProcess = false;
        MessageService::show(QStringLiteral("Operation cancelled by user."), QString(), MsgIcon::Information);
        return false;
    }
    if (outcome.status == ExportOutcome::WriteFailed) {
        reportError(procName, 57, QStringLiteral("Device I/O error: ") + outcome.error, outcome.row);
        return false;
    }
    if (!ok)
        return false;
    fullPath = path;
    askToOpen(completion, path, owner);
    return true;
}

} // namespace

QString GetDefaultExportFileName(const QString &extension, const QDate &today)
{
    const QString ext = extension.isEmpty() ? QStringLiteral("txt") : extension;
    return today.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('.') + ext;
}

bool ExportGridToHtml(const ExportGridView &grid, ExportMode mode, const ExportGridHeading &heading,
                      QString &fullPath, const QString &savedPath, ExportRunUi *ui)
{
    bool unused = false;
    return runExport(QStringLiteral("ExportGridToHtml"), kHtml, Completion::Html, fullPath, savedPath,
                     false, unused, grid.rowCount() - 1, ui,
                     [&](QIODevice &out, const ExportRowCallback &beforeRow) {
                         return WriteGridHtml(out, grid, mode, heading, beforeRow);
                     });
}

bool ExportRepControlToHtml(const ExportReportView &report, const QString &caption,
                            QString &fullPath, const QString &savedPath, ExportRunUi *ui)
{
    bool unused = false;
    return runExport(QStringLiteral("ExportRepControlToHtml"), kHtml, Completion::Html, fullPath,
                     savedPath, false, unused, report.rowCount() - 1, ui,
                     [&](QIODevice &out, const ExportRowCallback &beforeRow) {
                         return WriteReportHtml(out, report, caption, beforeRow);
                     });
}

bool ExportGridToCSV(const ExportGridView &grid, QString &fullPath, const QString &savedPath,
                     bool &wrapInQuotes, ExportRunUi *ui)
{
    return runExport(QStringLiteral("ExportGridToCSV"), kCsv, Completion::GridCsv, fullPath, savedPath,
                     true, wrapInQuotes, grid.rowCount() - 1, ui,
                     [&](QIODevice &out, const ExportRowCallback &beforeRow) {
                         return WriteGridCsv(out, grid, wrapInQuotes, beforeRow);
                     });
}

bool ExportRepControlToCSV(const ExportReportView &report, QString &fullPath,
                           const QString &savedPath, bool &wrapInQuotes, ExportRunUi *ui)
{
    return runExport(QStringLiteral("ExportRepControlToCSV"), kCsv, Completion::ReportCsv, fullPath,
                     savedPath, true, wrapInQuotes, report.rowCount() - 1, ui,
                     [&](QIODevice &out, const ExportRowCallback &beforeRow) {
                         return WriteReportCsv(out, report, wrapInQuotes, beforeRow);
                     });
}
