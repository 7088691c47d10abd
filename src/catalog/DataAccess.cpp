/*
 * Opens ADO connections from a server record, runs commands on them and reports their errors.
 * GetAdoRS and ExecAdoCmd each open a shared connection from BuildConnectionSpec for one call.
 * They prepare a command that carries a leading "Return" parameter, bind values through
 * AddAdoParameter, and copy in/out values back to the caller after it runs. QueryOnConnection and
 * GetAdoRSOnConnection instead run on a connection the caller already holds. Error texts have
 * passwords stripped before they are stored, handed back or shown. The per-thread last error and
 * the global gblnNoErrorMessages flag are the state shared with the rest of the data layer.
 */
#include "catalog/DataAccess.h"
#include "catalog/DataErrors.h"

#include "platform/ado/odbc/OdbcConnectionString.h"

#include "core/BusyPointer.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "core/SqlText.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Module name passed to ShowErrorReport by the reports of this file.
const QString kModule = QStringLiteral("mdlData");
// Each thread's own: a thread reading one side of a comparison tells its own error.
thread_local QString g_lastError;
const QString kCrLf = QStringLiteral("\r\n");

ado::CursorLocation cursorLocation()
{
    // Any setting other than adUseClient, including values outside the enum, falls back to a
    // server-side cursor.
    return glngCursorLocation == ado::adUseClient ? ado::adUseClient : ado::adUseServer;
}

int commandTimeout()
{
    // Negative timeouts become 0, and values above INT_MAX are clamped so the conversion to int
    // cannot wrap; for example, -5 gives 0.
    return glngCommandTimeout < 0 ? 0 : int(qMin<long>(glngCommandTimeout, INT_MAX));
}

int cacheSize()
{
    // Kept between 1 and 1,000,000; a setting of 0 gives 1.
    return glngCacheSize < 1 ? 1 : int(qMin<long>(glngCacheSize, 1000000));
}

/// An error text as it may be shown: the password never appears in it.
void prepareCommand(ado::Command &cmd, ado::Connection &cn, long commandType, const QString &sql)
{
    cmd.setActiveConnection(&cn);
    cmd.setCommandText(sql);
    cmd.setCommandType(ado::CommandType(commandType));
    cmd.setCommandTimeout(commandTimeout());
    // Appended first, the Return parameter sits at position 0, so the values added later are
    // numbered from 1 by AddAdoParameter.
    cmd.parameters().append({QStringLiteral("Return"), ado::adInteger, ado::adParamReturnValue, 0,
                             QVariant(qlonglong(0))});
}

/// Binds the typed inputs and the in/out values; returns the in/out parameters' names.
std::array<QString, 5> addValues(ado::Command &cmd, const QVector<ado::ParamValue> &inputs,
                                 const AdoInOutValues &inOut)
{
    // Typed inputs are bound before the in/out values. A slot that is empty, or that holds a
    // missing value, leaves its name blank, and collectInOut later skips it.
    for (const ado::ParamValue &v : inputs)
        AddAdoParameter(cmd, v, ado::adParamInput);
    std::array<QString, 5> names;
    for (size_t i = 0; i < inOut.size(); ++i)
        if (inOut[i])
            names[i] = AddAdoParameter(cmd, *inOut[i], ado::adParamInputOutput);
    return names;
}

long returnValue(ado::Command &cmd)
{
    const ado::Parameter *p = cmd.parameter(QStringLiteral("Return"));
    // A command without a Return parameter answers 0.
    return p ? long(p->value.toLongLong()) : 0;
}

void collectInOut(ado::Command &cmd, const std::array<QString, 5> &names, const AdoInOutValues &inOut)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].isEmpty())
            if (const ado::Parameter *p = cmd.parameter(names[i]))
                inOut[i]->setResult(p->value);
}

} // namespace

long GetAdoRS(ServerInfo &server, long commandType, const QString &sql, ado::Recordset &rs,
              const QString &dbName, long *errNumber, QString *errDescription)
{
    return GetAdoRS(server, commandType, sql, rs, dbName, {}, {}, errNumber, errDescription);
}

long GetAdoRS(ServerInfo &server, long commandType, const QString &sql, ado::Recordset &rs,
              const QString &dbName, const QVector<ado::ParamValue> &inputValues,
              const AdoInOutValues &inOutValues, long *errNumber, QString *errDescription)
{
    // The wait cursor lasts for the call; on failure it is released before the error report is
    // shown.
    ScopedPointer busy(Qt::WaitCursor);
    ado::Error err;
    ado::Connection cn;
    cn.setCursorLocation(cursorLocation());
    long result = -1;
    // An empty command tests the connection: a new session, not a kept one.
    const ado::ConnectionSpec spec = BuildConnectionSpec(server, dbName, !sql.isEmpty());
    bool ok = sql.isEmpty() ? cn.open(spec, &err) : cn.openShared(spec, &err);
    // A successful test open answers 0 at once, without a command; the connection ends with the
    // function.
    if (ok && sql.isEmpty())
        return 0;
    if (ok) {
        ado::Command cmd;
        prepareCommand(cmd, cn, commandType, sql);
        const auto names = addValues(cmd, inputValues, inOutValues);
        ado::Recordset opened;
        ok = cmd.open(&opened, cacheSize(), &err);
        // On failure the caller's recordset is replaced with an empty one rather than keeping its
        // earlier contents.
        rs = ok ? opened : ado::Recordset();
        if (ok) {
            result = returnValue(cmd);
            collectInOut(cmd, names, inOutValues);
        }
    }
    if (ok)
        return result;

    // `err` holds whichever step failed, the open or the command.
    const QString description = ado::odbc::withoutPasswords(err.description);
    g_lastError = description;
    if (errNumber)
        *errNumber = err.number;
    if (errDescription)
        *errDescription = description;
    busy.release();
    // This shows nothing when gblnNoErrorMessages is set, which is how a silent RunCatalogQuery
    // keeps failures quiet.
    ReportDataAccessError(ErrorOf(err.number, description));
    return -1;
}

void ReportDataAccessError(const GuardedError &error)
{
    if (!error || gblnNoErrorMessages)
        return;
    ShowErrorReport(error.number, error.description, ProgramVersion(), kBuildNumber, kModule,
                    QStringLiteral("GetAdoRS"),
                    QStringLiteral("Server connection failed; cursor location = %1").arg(glngCursorLocation));
}

long QueryOnConnection(ado::Connection &connection, long commandType, const QString &sql,
                       ado::Recordset &rs, GuardedError *error)
{
    ado::Command cmd;
    prepareCommand(cmd, connection, commandType, sql);
    ado::Error err;
    ado::Recordset opened;
    if (cmd.open(&opened, cacheSize(), &err)) {
        rs = opened;
        return returnValue(cmd);
    }
    rs = ado::Recordset();
    g_lastError = ado::odbc::withoutPasswords(err.description);
    if (error)
        *error = ErrorOf(err.number, g_lastError);
    return -1;
}

void ReportConnectionCommandError(const GuardedError &error, const QString &sql)
{
    if (!error || gblnNoErrorMessages)
        return;
    // The message ends with the failed SQL text, so the exact command is visible to the user.
    const QString text = QStringLiteral("Server connection failed.") + kCrLf + kCrLf
                         + QStringLiteral("Run time error: ") + QString::number(error.number)
                         + kCrLf + error.description + kCrLf + kCrLf
                         + QStringLiteral("Command failed: ") + kCrLf + kCrLf + sql;
    MessageService::show(text, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                         MsgIcon::Exclamation);
}

long GetAdoRSOnConnection(ado::Connection &connection, const ServerInfo &/*server*/,
                          long commandType, const QString &sql, ado::Recordset &rs)
{
    GuardedError error;
    const long result = QueryOnConnection(connection, commandType, sql, rs, &error);
    // Only a failed command produces a message, and only while gblnNoErrorMessages is off.
    ReportConnectionCommandError(error, sql);
    return result;
}

bool ADO_Connection_Open(ado::Connection &connection, const ServerInfo &server,
                         const QString &dbName)
{
    GuardedError error;
    if (OpenConnectionQuietly(connection, server, dbName, &error))
        return true;
    ReportConnectionOpenError(error);
    return false;
}

bool OpenConnectionQuietly(ado::Connection &connection, const ServerInfo &server, const QString &dbName,
                           GuardedError *error)
{
    connection.setCursorLocation(cursorLocation());
    ado::Error err;
    // The spec is built with the same third argument as the command paths, so this open is shared
    // like theirs.
    if (connection.openShared(BuildConnectionSpec(server, dbName, true), &err))
        return true;
    if (error)
        *error = ErrorOf(err.number, ado::odbc::withoutPasswords(err.description));
    return false;
}

void ReportConnectionOpenError(const GuardedError &error)
{
    // This report is shown whatever gblnNoErrorMessages says.
    ShowErrorReport(error.number, error.description, ProgramVersion(), kBuildNumber, kModule,
                    QStringLiteral("ADO_Connection_Open"), QString());
}

long ExecAdoCmd(const ServerInfo &server, long commandType, const QString &sql,
                const QString &dbName, const QVector<ado::ParamValue> &inputValues,
                const AdoInOutValues &inOutValues)
{
    ScopedPointer busy(Qt::WaitCursor);
    ado::Error err;
    ado::Connection cn;
    cn.setCursorLocation(cursorLocation());
    // A successful execute returns at once. A failure of the open or of the command falls through
    // to close the connection and show the report, without checking gblnNoErrorMessages.
    if (cn.openShared(BuildConnectionSpec(server, dbName, true), &err)) {
        ado::Command cmd;
        prepareCommand(cmd, cn, commandType, sql);
        const auto names = addValues(cmd, inputValues, inOutValues);
        if (cmd.execute(&err)) {
            collectInOut(cmd, names, inOutValues);
            return returnValue(cmd);
        }
    }
    cn.close();
    busy.release();
    ShowErrorReport(err.number, ado::odbc::withoutPasswords(err.description), ProgramVersion(), kBuildNumber,
                    kModule, QStringLiteral("ExecAdoCmd"), QString());
    return -1;
}

QString AddAdoParameter(ado::Command &command, const ado::ParamValue &value, long direction)
{
    using Kind = ado::ParamValue::Kind;
    // A missing value adds no parameter and returns an empty name, so no result is collected for
    // it.
    if (value.isMissing())
        return QString();
    // A direction outside the enum's range is treated as input.
    const ado::ParameterDirectionEnum dir =
        direction >= ado::adParamUnknown && direction <= ado::adParamReturnValue
            ? ado::ParameterDirectionEnum(direction)
            : ado::adParamInput;
    ado::Parameter p;
    p.direction = dir;
    p.value = value.value();
    QString prefix;
    switch (value.kind()) {
    case Kind::String: {
        prefix = QStringLiteral("str");
        p.type = ado::adVarWChar;
        const long length = long(value.value().toString().size());
        const bool output = dir == ado::adParamOutput || dir == ado::adParamInputOutput
                            || dir == ado::adParamUnknown;
        // Output directions reserve at least 255 characters so a longer value can come back: "abc"
        // in/out gets 255, "abc" as input gets 3, and an empty input gets 1.
        p.size = qMax(length, output ? 255L : 1L);
        break;
    }
    case Kind::Long:
        prefix = QStringLiteral("lng");
        p.type = ado::adInteger;
        // The value -1 is sent as NULL; the same holds for -1.0 with doubles below.
        if (value.value().toLongLong() == -1)
            p.value = QVariant();
        break;
    case Kind::Double:
        prefix = QStringLiteral("dbl");
        p.type = ado::adDouble;
        if (value.value().toDouble() == -1.0)
            p.value = QVariant();
        break;
    case Kind::Boolean:
        prefix = QStringLiteral("bln");
        p.type = ado::adBoolean;
        break;
    case Kind::Date:
    case Kind::Missing:
        prefix = QStringLiteral("dtm");
        p.type = ado::adDate;
        break;
    }
    // The position makes the name unique within the command.
    p.name = prefix + QString::number(command.parameters().size());
    command.parameters().append(p);
    return p.name;
}

bool NullExistsInColumn(ServerInfo &server, const QString &dbName, const QString &schema,
                        const QString &table, const QString &column, bool *ok)
{
    // Without a schema the table name stands alone.
    const QString from = schema.isEmpty() ? QuoteName(table)
                                          : QuoteName(schema) + QLatin1Char('.') + QuoteName(table);
    // The query answers a single row: 1 when some row has the column NULL, else 0.
    const QString sql = QStringLiteral("IF EXISTS (SELECT TOP (1) ") + QuoteName(column)
                        + QStringLiteral(" FROM ") + from + QStringLiteral(" WHERE ")
                        + QuoteName(column) + QStringLiteral("  IS NULL) SELECT 1 ELSE SELECT 0");
    ado::Recordset rs;
    // This call is not silent, so a failure is shown unless gblnNoErrorMessages is already set;
    // `ok` tells the caller whether the query ran.
    const bool ran = GetAdoRS(server, ado::adCmdText, sql, rs, dbName) != -1;
    if (ok)
        *ok = ran;
    bool found = false;
    if (ran && rs.isOpen() && !rs.eof())
        found = rs.value(0).isNull() ? false : rs.text(0).trimmed().toLongLong() == 1;
    rs.close();
    return found;
}

// The lease is built from the same spec arguments as the shared opens of this file.
ServerSessionLease::ServerSessionLease(const ServerInfo &server, const QString &dbName)
    : m_lease(BuildConnectionSpec(server, dbName, true))
{
}

QString LastDataAccessError()
{
    // Thread-local, so each thread sees its own last error. Only failures in GetAdoRS and
    // QueryOnConnection set it; OpenConnectionQuietly and ExecAdoCmd leave it unchanged.
    return g_lastError;
}
