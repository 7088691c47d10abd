#include "core/ErrorReport.h"

#include "core/AppPaths.h"
#include "core/MessageService.h"
#include "core/frmErrorReport.h"

QString ProgramVersion()
{
    return CurrentVersionText();
}

void ShowErrorReport(long ErrNumber, const QString &ErrDescription, const QString &ProgVersion,
                     long BuildNumber, const QString &ModuleName, const QString &ProcName,
                     const QString &ExtraDescription)
{
    // One new window per report, so a report raised while another is open stacks on top.
    frmErrorReport form;
    form.ShowUp(ErrNumber, ErrDescription, ProgVersion, BuildNumber, ModuleName, ProcName,
                ExtraDescription);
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
