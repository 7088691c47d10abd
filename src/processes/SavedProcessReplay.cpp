#include "processes/SavedProcessReplay.h"

#include "catalog/CatalogReader.h"
#include "catalog/Servers.h"
#include "comparison/SavedProcess.h"
#include "core/BusyPointer.h"
#include "core/EncObjTypes.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "core/UnattendedStart.h"
#include "tabledata/TableCompSettings.h"

namespace {

const QString kModule = QStringLiteral("frmMain");
constexpr ObjectType kTablesType = otTable;

/// One replay: the host, the process and whether it stopped before its end.
class Replay
{
public:
    Replay(ReplayHost &host, long id) : m_host(host), m_id(id) {}

    ReplayResult run();

private:
    /// A message after which the replay goes no further.
    void stop(const QString &text)
    {
        MessageService::show(text, QString(), MsgIcon::Exclamation);
        noteStop(text);
    }
    void noteStop(const QString &text)
    {
        m_stopped = true;
        if (m_reason.isEmpty())
            m_reason = text;
    }
    bool unattended() const { return gblnUnattendedRun || (m_id > 0 && MessageService::unattended()); }

    void body();
    void dataComp();
    void metaDataComp();
    void dataSingle();
    void singleObject(long index);
    /// Makes the panes list objects of `code` (the busy flag is released around it).
    void listType(ObjectType code);
    ObjectsComparisonRequest bulkRequest(long typeIndex, bool selective, bool details) const;
    ReplayResult finish(bool noProcess);

    ReplayHost &m_host;
    long m_id;
    QString m_name;
    SavedProcess m_p;
    bool m_stopped = false;
    QString m_reason;
};

ReplayResult Replay::run()
{
    if (CountSavedProcesses() < 1) {
        MessageService::show(QStringLiteral("There are no saved processes to run."), QString(), MsgIcon::Information);
        if (m_id > 0)
            return finish(true);
        return {};
    }
    bool noProcess = false;
    {
        m_host.Busy() = true;
        ScopedPointer hourglass;
        const GuardedError error = CatchGuarded([&] {
            m_name = m_id < 1 ? m_host.ChooseProcess() : GetSavedProcessNameById(m_id);
            if (m_name.isEmpty()) {
                // A cancelled run dialog ends quietly; an id that names nothing is told.
                if (m_id > 0) {
                    noProcess = true;
                    stop(QStringLiteral("Cannot run saved process - there is no saved comparison process with Id %1.")
                             .arg(m_id));
                }
                return;
            }
            body();
        });
        if (error) {
            ReportGuarded(error, kModule, QStringLiteral("RunSavedProcess"), QString());
            noteStop(QStringLiteral("Error in RunSavedProcess: ") + error.description);
        }
        m_host.Busy() = false;
    }
    return finish(noProcess);
}

void Replay::body()
{
    // The store has said what is wrong with a process it cannot read; a part of it never runs.
    QString unreadable;
    if (!GetSavedProcessDetails(m_name, m_p, &unreadable)) {
        noteStop(unreadable);
        return;
    }
    if (m_p.ServerName1.isEmpty() || m_p.DbName1.isEmpty() || m_p.ServerName2.isEmpty() || m_p.DbName2.isEmpty()) {
        stop(QStringLiteral("Cannot run saved process - couldn't retrieve all details data."));
        return;
    }
    if (m_p.Id < 1) {
        stop(QStringLiteral("Cannot run saved process - couldn't retrieve Id of the process."));
        return;
    }
    const QString noSource = QStringLiteral("Cannot run saved process - path ") + m_p.ServerName1
                             + QStringLiteral(" not found.");
    const QString noTarget = QStringLiteral("Cannot run saved process - server ") + m_p.ServerName2
                             + QStringLiteral(" not found.");
    // Both servers are looked for before either pane changes: selecting a server that is not
    // listed would empty the pane and load it with no server at all.
    if (!m_host.ServerListed(Source, m_p.ServerName1)) {
        stop(noSource);
        return;
    }
    if (!m_host.ServerListed(Target, m_p.ServerName2)) {
        stop(noTarget);
        return;
    }
    m_host.Busy() = false;
    if (!m_host.SelectServer(Source, m_p.ServerName1)) {
        stop(noSource);
        return;
    }
    if (!m_host.SelectServer(Target, m_p.ServerName2)) {
        stop(noTarget);
        return;
    }
    // A login whose password was not given is never tried with another one.
    for (const Side side : {Source, Target})
        if (const QString refusal = LoginRefusal(SideReader(side).server()); !refusal.isEmpty()) {
            stop(QStringLiteral("Cannot run saved process - ") + refusal);
            return;
        }
    m_host.Busy() = true;
    m_host.InitializeDisplay();
    const QString dbs[2] = {m_p.DbName1, m_p.DbName2};
    const QString servers[2] = {m_p.ServerName1, m_p.ServerName2};
    for (const Side side : {Source, Target})
        if (!m_host.SelectDatabase(side, dbs[side])) {
            // A server that could not be reached is named with why, not its database.
            const QString failure = m_host.ServerFailure(side);
            if (!failure.isEmpty())
                stop(QStringLiteral("Cannot run saved process - SQL Server ") + servers[side]
                     + QStringLiteral(" could not be reached: ") + failure);
            else
                stop(QStringLiteral("Cannot run saved process - SQL Server database ") + dbs[side]
                     + QStringLiteral(" not found."));
            return;
        }
    if (m_p.AutoClose) {
        // From here on nobody needs to be there: the result windows close by themselves.
        gblnUnattendedRun = true;
        MessageService::setUnattended(true);
    }
    switch (m_p.CompType) {
    case 0: dataComp(); break;
    case 1: metaDataComp(); break;
    default: stop(QStringLiteral("Cannot run saved process - comparison type not defined.")); break;
    }
}

ObjectsComparisonRequest Replay::bulkRequest(long typeIndex, bool selective, bool details) const
{
    ObjectsComparisonRequest r;
    r.typeIndex = typeIndex;
    r.selective = selective;
    r.details = details;
    r.runFromSavedProcess = true;
    r.comparison = m_p;
    return r;
}

void Replay::dataComp()
{
    const bool busy = m_host.Busy();
    // A data comparison takes its print from its request; the window's structure commands,
    // which print for the running process, do not run in it.
    ComparisonSpec running = m_p;
    running.Print = false;
    m_host.SetRunningProcess(running);
    const GuardedError error = CatchGuarded([&] {
        switch (m_p.CompSubType) {
        case 40: dataSingle(); break;
        case 50: m_host.DataCompareSelective(bulkRequest(0, true, false)); break;
        case 60: m_host.DataCompareAll(m_p); break;
        default: stop(QStringLiteral("Cannot run saved process - comparison sub type not defined.")); break;
        }
    });
    if (error) {
        const QString text = QStringLiteral("Error in Sub RunSavedProcess_DataComp, error nr ")
                             + QString::number(error.number) + QStringLiteral(" (") + error.description
                             + QStringLiteral(").");
        MessageService::show(text, QString(), MsgIcon::Critical);
        noteStop(text);
    }
    m_host.Busy() = busy;
    m_host.SetRunningProcess(std::nullopt);
}

void Replay::listType(ObjectType code)
{
    if (m_host.CurrentObjectType() == code)
        return;
    bool &busy = m_host.Busy();
    const bool was = busy;
    busy = false;
    m_host.SelectObjectType(code);
    busy = was;
}

void Replay::dataSingle()
{
    // The tables are looked for among tables, whatever the panes listed before.
    listType(kTablesType);
    const QString tables[2] = {m_p.TableName1, m_p.TableName2};
    const long ids[2] = {m_p.ObjId1, m_p.ObjId2};
    for (const Side side : {Source, Target})
        if (!m_host.SelectObject(side, tables[side], ids[side])) {
            stop(QStringLiteral("Cannot run saved process - table ") + tables[side] + QStringLiteral(" not found."));
            return;
        }
    DataCompareRequest rq =
        RequestFromStoredSettings(m_p.DbName1, m_p.DbName2, m_p.TableName1, m_p.TableName2, m_p.ObjId1, m_p.ObjId2);
    // The process itself (its method, not the one the table settings hold, its export);
    // the table settings give the order, start and keys.
    static_cast<ComparisonSpec &>(rq) = m_p;
    if (rq.CompMethod == 1) {
        // A comparison by key without a stored key column would compare on nothing.
        const auto noKey = [](const QString &k) { return k.trimmed().isEmpty() || k == NoFieldText(); };
        for (long side = 0; side < 2; ++side)
            if (noKey(side == 0 ? rq.sourceKeys[0] : rq.targetKeys[0])) {
                stop(QStringLiteral("Cannot run saved process - no key column is stored for table ") + tables[side]
                     + QStringLiteral(", so it cannot be compared by key."));
                return;
            }
    }
    rq.showDiffRecords = true;
    rq.silent = false;
    rq.autoExport = true;
    m_host.RunDataComparison(rq);
    if (m_p.Print) {
        // The differences window has no print; a process that asks for one is told so.
        MessageService::show(QStringLiteral("Cannot print - the differences of a data comparison of one table pair "
                                            "are shown in a window that does not print."),
                             QString(), MsgIcon::Exclamation);
        MarkRunFailedWhenUnattended();
    }
}

void Replay::metaDataComp()
{
    const bool busy = m_host.Busy();
    m_host.SetRunningProcess(m_p);
    const GuardedError error = CatchGuarded([&] {
        const long index = EncObjTypesToIndex(m_p.EncObjTypes);
        const bool oneType = m_p.CompSubType == 20 || m_p.CompSubType == 30 || m_p.CompSubType == 35;
        if (oneType && index < 0) {
            stop(QStringLiteral("Cannot run saved process - object type not defined."));
            return;
        }
        switch (m_p.CompSubType) {
        case 10:
            m_host.Busy() = false;
            m_host.CompareAll();
            break;
        case 20: m_host.MenuCompareAll(bulkRequest(index, false, m_p.CompSubSubType == 20)); break;
        case 30: m_host.MenuCompareAll(bulkRequest(index, true, m_p.CompSubSubType == 40)); break;
        case 35: singleObject(index); break;
        default: stop(QStringLiteral("Comparison sub type not defined - aborting comparison.")); break;
        }
    });
    if (error) {
        ReportGuarded(error, kModule, QStringLiteral("RunSavedProcess_MetaDataComp"), QString());
        noteStop(QStringLiteral("Error in RunSavedProcess_MetaDataComp: ") + error.description);
    }
    m_host.Busy() = busy;
    m_host.SetRunningProcess(std::nullopt);
}

void Replay::singleObject(long index)
{
    listType(ObjTypeOfEncIndex(int(index)));
    const QString names[2] = {m_p.TableName1, m_p.TableName2};
    for (const Side side : {Source, Target})
        if (!m_host.SelectObject(side, names[side], 0)) {
            stop(QStringLiteral("Cannot run saved process - object ") + names[side] + QStringLiteral(" not found."));
            return;
        }
    if (!m_host.CompareSelectedPair())
        stop(QStringLiteral("Cannot run saved process - this version cannot compare one pair of objects yet."));
}

ReplayResult Replay::finish(bool noProcess)
{
    if (!unattended())
        return {};
    ReplayResult r;
    r.programEnds = true;
    if (noProcess) {
        r.status = kExitNoProcess;
        r.reason = QStringLiteral("the command line names no existing saved comparison process");
    } else if (m_stopped) {
        r.status = kExitReplayFailed;
        r.reason = QStringLiteral("the replay of '%1' stopped before its end: %2").arg(m_name, m_reason);
    } else if (gblnRunFailed) {
        r.status = kExitReplayFailed;
        r.reason = QStringLiteral("the comparison of '%1' did not reach its end, found a chosen object in neither "
                                  "database (its report lists it), or a wanted file or print was not written (see the "
                                  "messages above)")
                       .arg(m_name);
    } else {
        r.status = kExitReplayDone;
        r.reason = QStringLiteral("the replay of '%1' reached its end").arg(m_name);
    }
    ReportExitStatus(r.status, r.reason);
    m_host.EndProgram(r.status);
    return r;
}

} // namespace

ReplayResult RunSavedProcess(ReplayHost &host, long id)
{
    Replay replay(host, id);
    return replay.run();
}
