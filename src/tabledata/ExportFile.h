#pragma once

#include "tabledata/ExportWriters.h"

#include <QDate>
#include <QString>

class QWidget;

// One export from the choice of the file to the closing question: the save-file dialog
// (or the saved path of a replay), the quoting question of CSV files, the file written
// through the writers with progress and cancel, the questions and messages around it.
// A saved path is written to a temporary file beside it that replaces it only when
// complete; an interactive export writes the chosen file directly, so a cancelled one
// leaves the rows written so far. Either way only a regular file is written: a path that
// names a folder, a device, a FIFO or a socket is refused before anything is opened.

/// What an export asks of the window that runs it.
class ExportRunUi
{
public:
    virtual ~ExportRunUi() = default;
    /// Parent of the dialogs and of the opened document.
    virtual QWidget *owner() const = 0;
    /// The progress replaces the format choice; `max` is its upper bound.
    virtual void initProgress(long long max) = 0;
    /// Before each row; keeps the window responsive so that Cancel can set
    /// gblnCancelProcess.
    virtual void updateProgress(long long row) = 0;
    /// The progress gives way to the format choice again.
    virtual void endProgress() = 0;
};

/// The name an export proposes: the date as yyyymmdd, ".", the extension ("txt" when empty).
QString GetDefaultExportFileName(const QString &extension, const QDate &today = QDate::currentDate());

/// The exporters. Each sets `fullPath` to "" at its start and to the written file's path
/// when the file is complete, and returns true then. An empty `savedPath` asks for the
/// file; `ui` may be null (no progress is shown then).
bool ExportGridToHtml(const ExportGridView &grid, ExportMode mode, const ExportGridHeading &heading,
                      QString &fullPath, const QString &savedPath, ExportRunUi *ui);
bool ExportRepControlToHtml(const ExportReportView &report, const QString &caption,
                            QString &fullPath, const QString &savedPath, ExportRunUi *ui);
/// `wrapInQuotes`: with a saved path the flag handed in; otherwise the user's answer to
/// the quoting question is stored there.
bool ExportGridToCSV(const ExportGridView &grid, QString &fullPath, const QString &savedPath,
                     bool &wrapInQuotes, ExportRunUi *ui);
bool ExportRepControlToCSV(const ExportReportView &report, QString &fullPath,
                           const QString &savedPath, bool &wrapInQuotes, ExportRunUi *ui);
