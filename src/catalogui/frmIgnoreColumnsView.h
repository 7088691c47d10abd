#pragma once

#include "catalog/IgnoredColumns.h"
#include "core/ModalDialog.h"

#include <QVector>

class Grid;
class QLabel;
class QPushButton;

/// The report of every ignored column of one mode: server, database, table and column.
class frmIgnoreColumnsView : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmIgnoreColumnsView(QWidget *parent = nullptr);

    /// Shows the report of mode 1 (data comparison) or 2 (structure comparison) modally.
    static void ShowUp(long penmMode, QWidget *parent = nullptr);

    /// Fills the window (what ShowUp does before showing it).
    void Load(long penmMode);
    QString ReportText() const { return mstrReportText; }

public slots:
    void cmdCopyToClipboard_Click();
    void cmdCopyToFile_Click();
    void cmdSendToNotepad_Click();

protected:
    /// Enter closes nothing: Exit and Esc close the report.
    void OkAction() override {}

private:
    QLabel *lblGen;
    Grid *vsfGrid;
    QLabel *lblCount;

    long menmMode = 0;
    QString mstrReportText;
    QVector<IgnoredColumnRecord> mudtRecords;
    bool mblnSendBusy = false;
};
