#include "core/ErrorReport.h"

#include "core/Main.h"
#include "core/MessageService.h"
#include "core/BusyPointer.h"
#include "core/frmErrorReport.h"

QString ProgramVersion()
{
    return CurrentVersionText();
}

QString ErrorReportText(const ErrorReportValues &v)
{
    const QString crLf = QStringLiteral("\r\n");
    QString text = v.ProgVersion + QLatin1Char(' ') + QString::number(v.BuildNumber)
        + QStringLiteral(" Error ") + QString::number(v.ErrNumber) + QStringLiteral(" (")
        + v.ModuleName + QLatin1Char(':') + v.ProcName + QLatin1Char(')') + crLf + crLf
        + v.ErrDescription;
    if (!v.ExtraDescription.isEmpty())
        text += crLf + crLf + v.ExtraDescription;
    return text;
}

QString ErrorReportTitle()
{
    return QStringLiteral("An error occurred in ") + MessageService::applicationTitle();
}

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
