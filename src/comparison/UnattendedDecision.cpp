/*
 * Decides at start-up, before anything is shown, whether this run goes on with a person in front
 * of it. DecideUnattendedStart parses the command line, then checks in order: no switch, an id
 * beyond 32 bits, an unreadable processes file, and an id no section holds. Each refusal first
 * calls goUnattended, then shows its message and reports its exit status. A found process goes on,
 * unattended when there is no display or closesByItself says so from the AutoClose key.
 */
#include "comparison/UnattendedDecision.h"

#include "comparison/SavedProcess.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/Main.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/UnattendedStart.h"

#include <optional>

namespace {

/// Whether the process closes by itself; a process that cannot be read counts as yes, so
/// that a broken process never leaves a window waiting.
bool closesByItself(const QString &name)
{
    // An empty problem means the process reads cleanly, so only such a process reaches the
    // AutoClose lookup below.
    if (!SavedProcessProblem(name).isEmpty())
        return true;
    const IniSnapshot ini(gstrCompsIni);
    const std::optional<bool> on = ParseSavedSwitch(ini.value(name, QStringLiteral("AutoClose"), QString()));
    // A missing key yields "", which reads False; only an unreadable value (nullopt) counts as
    // closing, so "True" gives true, "0" false and "maybe" true.
    return !on || *on;
}

void goUnattended()
{
    // Sets the message service's mode and the global flag together, so every refusal below shows
    // its message in unattended mode before its status is reported.
    MessageService::setUnattended(true);
    gblnUnattendedRun = true;
}

} // namespace

int DecideUnattendedStart(const QString &commandLine)
{
    const bool noDisplay = NoDisplay();
    // Read without a word: nothing may be shown before the decision.
    const CmdLineProcess given = ParseCmdLineProcess(commandLine);
    // Without the switch, a start with a display is an ordinary interactive one (-1); without a
    // display there is nothing to replay, so it ends.
    if (!given.switchGiven) {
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
    // Refused before the file is read, since no section can hold such an id.
    if (given.outOfRange) {
        goUnattended();
        MessageService::show(QStringLiteral("Cannot run saved process - the Id '%1' is out of range: saved comparison "
                                            "processes have Ids from 1 to 2147483647.")
                                 .arg(given.text),
                             QString(), MsgIcon::Exclamation);
        ReportExitStatus(kExitNoProcess, QStringLiteral("the command line names no existing saved comparison process"));
        return kExitNoProcess;
    }
    const QString storeProblem = IniSnapshot(gstrCompsIni).problem();
    if (!storeProblem.isEmpty()) {
        // Which processes exist cannot be told: the run cannot go on, nor say that none has the Id.
        goUnattended();
        MessageService::show(storeProblem, QString(), MsgIcon::Exclamation);
        ReportExitStatus(kExitReplayFailed, QStringLiteral("the saved comparison processes cannot be read: ")
                                                + storeProblem);
        return kExitReplayFailed;
    }
    // An id of 0 or below names no process, so the lookup is skipped and the empty name takes the
    // "no such Id" branch.
    const QString name = given.id > 0 ? GetSavedProcessNameById(given.id) : QString();
    if (name.isEmpty()) {
        goUnattended();
        MessageService::show(QStringLiteral("Cannot run saved process - there is no saved comparison process with "
                                            "Id '%1' in %2.")
                                 .arg(given.text, gstrCompsIni),
                             QString(), MsgIcon::Exclamation);
        ReportExitStatus(kExitNoProcess, QStringLiteral("the command line names no existing saved comparison process"));
        return kExitNoProcess;
    }
    // A found process always goes on (-1); only whether the run is attended depends on these two
    // tests.
    if (noDisplay || closesByItself(name))
        goUnattended();
    return -1;
}
