#include "catalog/RecordCount.h"

#include "catalog/DataAccess.h"
#include "catalog/Schemas.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "core/SqlText.h"

namespace {

/// Silences the data layer's error window for its life and puts the former value back.
class NoErrorMessages
{
public:
    NoErrorMessages() : m_saved(gblnNoErrorMessages) { gblnNoErrorMessages = true; }
    ~NoErrorMessages() { gblnNoErrorMessages = m_saved; }
    NoErrorMessages(const NoErrorMessages &) = delete;
    NoErrorMessages &operator=(const NoErrorMessages &) = delete;

private:
    bool m_saved;
};

/// True when `name` is one or more [..] parts joined by "." with every inner "]" doubled.
bool isBracketedName(const QString &name)
{
    qsizetype i = 0;
    const qsizetype n = name.size();
    if (n == 0)
        return false;
    while (true) {
        if (i >= n || name.at(i) != QLatin1Char('['))
            return false;
        ++i;
        bool closed = false;
        while (i < n) {
            if (name.at(i) == QLatin1Char(']')) {
                if (i + 1 < n && name.at(i + 1) == QLatin1Char(']')) {
                    i += 2;
                    continue;
                }
                closed = true;
                ++i;
                break;
            }
            ++i;
        }
        if (!closed)
            return false;
        if (i == n)
            return true;
        if (name.at(i) != QLatin1Char('.'))
            return false;
        ++i;
    }
}

} // namespace

QString BracketTableName(const QString &name)
{
    return isBracketedName(name) ? name : QuoteName(name);
}

ReadResult<qint64> ReadRowCount(ServerInfo &server, QString &tableName, const QString &dbName)
{
    ReadResult<qint64> result;
    if (tableName.isEmpty())
        return result;
    NoErrorMessages silence;
    QString name = BracketTableName(tableName);
    bool retried = false;
    while (true) {
        ado::Recordset rs;
        long errNumber = 0;
        QString errDescription;
        const long ran =
            GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT COUNT_BIG(*) AS RecsCount FROM ") + name,
                     rs, dbName, &errNumber, &errDescription);
        if (ran == -1) {
            if (retried || !RetryWithSchemaName(server, tableName, name, dbName, errNumber)) {
                result.error = ErrorOf(errNumber, errDescription);
                return result;
            }
            retried = true;
            continue;
        }
        if (retried)
            tableName = name;
        result.value = -1;
        if (rs.isOpen() && !rs.eof())
            result.value = rs.value(QStringLiteral("RecsCount")).toLongLong();
        rs.close();
        return result;
    }
}

void ReportRowCountError(const GuardedError &error, bool thrown)
{
    if (!error)
        return;
    if (thrown)
        MessageService::show(ErrorInProcText(false, QStringLiteral("GetNumberOfRecordsInTable"),
                                             error.number, error.description));
    else
        MessageService::show(QStringLiteral("Error while attempting to count records in table: ") + error.description,
                             QString(), MsgIcon::Exclamation);
}

qint64 GetNumberOfRecordsInTable(ServerInfo &server, QString &tableName, const QString &dbName)
{
    ReadResult<qint64> counted;
    const GuardedError thrown = CatchGuarded([&] { counted = ReadRowCount(server, tableName, dbName); });
    if (thrown) {
        ReportRowCountError(thrown, true);
        return -1;
    }
    if (counted.error) {
        ReportRowCountError(counted.error, false);
        return -1;
    }
    return counted.value;
}

qint64 CountRows(ServerInfo &server, const ObjectRef &table, const QString &dbName)
{
    if (table.name.isEmpty())
        return 0;
    QString name = table.sqlText();
    return GetNumberOfRecordsInTable(server, name, dbName);
}

QString GetServerVersion(const ServerInfo &server)
{
    NoErrorMessages silence;
    ServerInfo copy = server;
    ado::Recordset rs;
    QString version;
    if (GetAdoRS(copy, ado::adCmdText,
                 QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"), rs,
                 QStringLiteral("Master"))
            != -1
        && rs.isOpen() && !rs.eof())
        version = rs.text(QStringLiteral("ServerVer"));
    rs.close();
    return version;
}
