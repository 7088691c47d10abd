#include "core/UnattendedStart.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/SavedProcess.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

bool displayVariablesSet()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool headlessPlatform(const QString &name)
{
    return name.compare(QLatin1String("offscreen"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("minimal"), Qt::CaseInsensitive) == 0;
}

/// Whether the process closes by itself; a value that cannot be read counts as yes, so that
/// a broken process never leaves a window waiting.
bool closesByItself(const QString &name)
{
    const IniSnapshot ini(gstrCompsIni);
    if (!ini.problem().isEmpty())
        return true;
    const std::optional<bool> on = ParseSavedSwitch(ini.value(name, QStringLiteral("AutoClose"), QString()));
    return !on || *on;
}

void goUnattended()
{
    MessageService::setUnattended(true);
    gblnUnattendedRun = true;
}

} // namespace

bool NoDisplay()
{
    if (QGuiApplication::instance())
        return headlessPlatform(QGuiApplication::platformName()) || !displayVariablesSet();
    return headlessPlatform(qEnvironmentVariable("QT_QPA_PLATFORM")) || !displayVariablesSet();
}

void PickPlatformWithoutDisplay(int argc, char *argv[])
{
    if (displayVariablesSet() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

int DecideUnattendedStart()
{
    const bool noDisplay = NoDisplay();
    if (!gblnCmdLineSwitchGiven) {
        if (!noDisplay)
            return -1;
        goUnattended();
        const QString reason =
            QStringLiteral("There is no display to show the program's windows on; without one the program "
                           "only replays a saved comparison process (/RunSavedComp N).");
        MessageService::show(reason, QString(), MsgIcon::Critical);
        ReportExitStatus(kExitNoProcess, QStringLiteral("no saved comparison process named on the command line"));
        return kExitNoProcess;
    }
    const QString name = glngCmdLineProcess > 0 ? GetSavedProcessNameById(glngCmdLineProcess) : QString();
    if (name.isEmpty()) {
        goUnattended();
        MessageService::show(QStringLiteral("Cannot run saved process - there is no saved comparison process with "
                                            "Id '%1' in %2.")
                                 .arg(gstrCmdLineProcessText, gstrCompsIni),
                             QString(), MsgIcon::Exclamation);
        ReportExitStatus(kExitNoProcess, QStringLiteral("the command line names no existing saved comparison process"));
        return kExitNoProcess;
    }
    if (noDisplay || closesByItself(name))
        goUnattended();
    return -1;
}

void ReportExitStatus(int status, const QString &reason)
{
    const QString line = QStringLiteral("Exit status %1: %2\n").arg(status).arg(reason);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
