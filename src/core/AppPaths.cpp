/*
 * Defines the start-up paths and flags and finds files shipped with the program.
 * ResourceFilePathIn tries the program folder, then ../share/quorvane under it, and
 * ResourceFilePath supplies that folder.
 */
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

QString ResourceFilePathIn(const QString &programFolder, const QString &name)
{
    // A final "/" is added only when missing, so "/opt/q/bin" and "/opt/q/bin/" join the same way.
    const QString folder = programFolder.endsWith(QLatin1Char('/')) ? programFolder
                                                                    : programFolder + QLatin1Char('/');
    const QString beside = folder + name;
    if (QFileInfo::exists(beside))
        return beside;
    // cleanPath folds the "..", so "/opt/q/bin/" with "help" gives "/opt/q/share/quorvane/help".
    const QString shared = QDir::cleanPath(folder + QStringLiteral("../share/quorvane/") + name);
    return QFileInfo::exists(shared) ? shared : beside;
}

QString ResourceFilePath(const QString &name)
{
    return ResourceFilePathIn(gstrAppPath.isEmpty() ? QCoreApplication::applicationDirPath() : gstrAppPath,
                              name);
}

void WriteLog(const QString &Message)
{
    Q_UNUSED(Message);
}
