#include "core/ErrorReportText.h"

#include "core/AppPaths.h"
#include "core/MessageService.h"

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
