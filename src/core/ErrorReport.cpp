#include "core/ErrorReport.h"

#include "core/MessageService.h"
#include "core/BusyPointer.h"
#include "core/Settings.h"
#include "core/frmErrorReport.h"

void ShowErrorReport(long ErrNumber, const QString &ErrDescription, const QString &ProgVersion,
                     long BuildNumber, const QString &ModuleName, const QString &ProcName,
                     const QString &ExtraDescription)
{
    const ErrorReportValues values{ErrNumber, ErrDescription, ProgVersion, BuildNumber,
                                   ModuleName, ProcName, ExtraDescription};
    // The pointer in use (often the hourglass) is the arrow while the report is up.
    ScopedPointer arrow(Qt::ArrowCursor, true);
    MessageRecord r;
    r.kind = QStringLiteral("frmErrorReport");
    r.title = ErrorReportTitle();
    r.text = ErrorReportText(values);
    r.icon = MsgIcon::Critical;
    // OK stands for Send; an unattended run takes Do Not Send.
    r.buttons = MsgButtons::OkCancel;
    r.defaultButton = MsgResult::Cancel;
    bool shown = false;
    const MsgResult answer = MessageService::showWindow(r, [&values, &shown]() {
        // One new window per report, so a report raised while another is open stacks on
        // top. Made only here: nothing else needs widgets.
        shown = true;
        frmErrorReport form;
        form.LoadReport(values);
        return form.exec() == QDialog::Accepted ? MsgResult::Ok : MsgResult::Cancel;
    });
    if (!shown && answer == MsgResult::Ok)
        frmErrorReport::Send(nullptr, values, QString(), QString());
}

void ReportGuarded(const GuardedError &error, const QString &moduleName, const QString &procName,
                   const QString &extra)
{
    ShowErrorReport(error.number, error.description, ProgramVersion(), kBuildNumber, moduleName,
                    procName, extra);
}

void ReportUnlessSilent(const GuardedError &error, const QString &moduleName,
                        const QString &procName, const QString &extra)
{
    if (error && !gblnNoErrorMessages)
        ReportGuarded(error, moduleName, procName, extra);
}

GuardedError ErrorOf(long number, const QString &description)
{
    GuardedError error;
    error.failed = true;
    error.number = number;
    error.description = description;
    return error;
}

void ShowErrorMessage(const QString &ProcName, long ErrNumber, const QString &ErrDescription)
{
    MessageService::show(QStringLiteral("Error: ") + QString::number(ErrNumber)
                             + QStringLiteral(". ") + ErrDescription,
                         ProcName, MsgIcon::None, MsgButtons::Ok);
}

QString ErrorInProcText(bool isFunction, const QString &ProcName, long ErrNumber,
                        const QString &ErrDescription)
{
    // Joined, not arg()-formatted: a name or description holding "%1" must stay as it is.
    return (isFunction ? QStringLiteral("Error in Function ") : QStringLiteral("Error in Sub "))
        + ProcName + QStringLiteral(", error nr ") + QString::number(ErrNumber)
        + QStringLiteral(" (") + ErrDescription + QStringLiteral(").");
}
