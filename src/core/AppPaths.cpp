#include "core/AppPaths.h"

QString gstrAppPath;
QString gstrDebugFilePath;
QString gstrDataFolder;
QString gstrTempFolder;
QString gstrTablesCompsIni;
QString gstrCompsIni;
QString gstrIgnoredColsDataIni;
QString gstrIgnoredColsStructIni;
QString gstrIgnoredColsDataAnalysisIni;
bool gblnDebugMode = false;

QString CurrentVersionText()
{
    return QStringLiteral("%1.%2").arg(kProgramMajorVersion).arg(kProgramMinorVersion);
}

void WriteLog(const QString &Message)
{
    Q_UNUSED(Message);
}
