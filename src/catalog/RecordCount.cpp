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

qint64 GetNumberOfRecordsInTable(ServerInfo &server, QString &tableName, const QString &dbName)
{
    if (tableName.isEmpty())
        return 0;
    qint64 count = -1;
    NoErrorMessages silence;
    try {
        QString name = BracketTableName(tableName);
        bool retried = false;
        while (true) {
            ado::Recordset rs;
            long errNumber = 0;
            QString errDescription;
            const long result =
                GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT COUNT_BIG(*) AS RecsCount FROM ") + name,
                         rs, dbName, &errNumber, &errDescription);
            if (result == -1) {
                if (retried)
                    break;
                if (!RetryWithSchemaName(server, tableName, name, dbName, errNumber)) {
                    MessageService::show(
                        QStringLiteral("Error while attempting to count records in table: ")
                            + errDescription,
                        QString(), MsgIcon::Exclamation);
                    break;
                }
                retried = true;
                continue;
            }
            if (retried)
                tableName = name;
            if (rs.isOpen() && !rs.eof())
                count = rs.value(QStringLiteral("RecsCount")).toLongLong();
            rs.close();
            break;
        }
    } catch (const std::exception &e) {
        const QvnError *q = dynamic_cast<const QvnError *>(&e);
        MessageService::show(ErrorInProcText(false, QStringLiteral("GetNumberOfRecordsInTable"),
                                             q ? q->number() : -1,
                                             q ? q->description() : QString::fromUtf8(e.what())));
    }
    return count;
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
