#include "catalog/DbInfoReport.h"

#include "catalog/CatalogOptions.h"
#include "catalog/CatalogQuery.h"
#include "catalog/DataAccess.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectTypes.h"
#include "catalog/RecordCount.h"
#include "catalog/Schemas.h"
#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"

#include <QLocale>

namespace {

bool isCancelled(const DbInfoProgress &progress)
{
    return progress.cancelled && progress.cancelled();
}

qint64 countTableRecords(ServerInfo &server, const QString &dbName, const QString &name, long id,
                         const DbInfoProgress &progress)
{
    QString sqlName = progress.tableSqlName ? progress.tableSqlName(name, id)
                                            : GetExtendedObjectName(server, dbName, name, 50, id);
    // No name to count by is a failed count, not an empty table.
    if (sqlName.isEmpty())
        return -1;
    return progress.countRows ? progress.countRows(sqlName) : GetNumberOfRecordsInTable(server, sqlName, dbName);
}

QString abortedEnding()
{
    return kCrLf + kDbInfoAbortLine + kCrLf + kCrLf;
}

} // namespace

QString GetNumberPadding(long n)
{
    const qsizetype digits = QString::number(n).size();
    return digits <= 3 ? QString(4 - digits, QLatin1Char(' ')) : QString();
}

QString FormatThousands(qint64 n)
{
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString RecordCountSuffix(qint64 count)
{
    return QStringLiteral(" (") + FormatThousands(count)
           + (count == 1 ? QStringLiteral(" record)") : QStringLiteral(" records)"));
}

QString RecordsetToString(ado::Recordset &rs, long lngType, ServerInfo &server, const QString &dbName,
                          bool numbered, const DbInfoProgress &progress, bool *cancelled)
{
    QString result;
    if (cancelled)
        *cancelled = false;
    RunGuarded(QStringLiteral("modNew"), QStringLiteral("RecordsetToString"), [&] {
        if (!rs.isOpen() || (rs.bof() && rs.eof()))
            return;
        rs.moveFirst();
        long counter = 0;
        while (!rs.eof()) {
            if (isCancelled(progress)) {
                if (cancelled)
                    *cancelled = true;
                return;
            }
            ++counter;
            QString name = rs.text(0);
            if (progress.current)
                progress.current(name);
            const long id = FieldLong(rs, 2);
            if (lngType == otTable) {
                const qint64 count = countTableRecords(server, dbName, name, id, progress);
                if (count < 0) {
                    result += abortedEnding();
                    return;
                }
                name += RecordCountSuffix(count);
            }
            if (numbered)
                result += GetNumberPadding(counter) + QString::number(counter) + QStringLiteral("  ");
            result += name + kCrLf;
            rs.moveNext();
        }
    });
    return result;
}

QString DbInfoFilterLine(long side)
{
    const bool schemaOn = side == 0 ? gblnSchemaFilterSource : gblnSchemaFilterTarget;
    const QString &schemas = side == 0 ? gstrSchemaFilterSource : gstrSchemaFilterTarget;
    if (schemaOn)
        return schemas.isEmpty() ? QString() : QStringLiteral("Applied filtering by Schema: ") + schemas;
    const bool ownerOn = side == 0 ? gblnOwnerFilterSource : gblnOwnerFilterTarget;
    const QString &owners = side == 0 ? gstrOwnerFilterSource : gstrOwnerFilterTarget;
    if (ownerOn && !owners.isEmpty())
        return QStringLiteral("Applied filtering by Owner: ") + owners;
    return QString();
}

bool BuildDbInfoReport(ServerInfo &server, const QString &dbName, long side,
                       const DbInfoProgress &progress, QString &report)
{
    bool done = false;
    const GuardedError error = CatchGuarded([&] {
        const QDateTime now = progress.now ? progress.now() : QDateTime::currentDateTime();
        // The report reads the same on every machine: English month names.
        QString text = QLocale(QLocale::English, QLocale::UnitedStates).toString(now.date(), QStringLiteral("MMM dd, yyyy"))
                       + kCrLf + kCrLf;
        text += QStringLiteral("Database: ") + dbName + kCrLf + kCrLf;
        const QString filter = DbInfoFilterLine(side);
        if (!filter.isEmpty())
            text += filter + kCrLf + kCrLf;

        const CatalogOptions options = CatalogOptionsFromSettings(side);
        for (int k = 0; k < 6; ++k) {
            const long type = kDbInfoTypes[k];
            const QString plural = GetObjectTypeName(type, false);
            if (isCancelled(progress))
                return;
            const QString stageText = QStringLiteral("Analyzing ") + plural + QStringLiteral("...");
            if (progress.stage)
                progress.stage(k, stageText);

            ado::Recordset rs;
            const QString sql = BuildObjectListSql(type, options, QString(), QString(), ServerMajor(server));
            const bool listed = GetAdoRS(server, ado::adCmdText, sql, rs, dbName) != -1;
            if (isCancelled(progress))
                return;
            if (progress.current)
                progress.current(QString());

            QString list;
            if (listed) {
                bool cancelled = false;
                list = RecordsetToString(rs, type, server, dbName, true, progress, &cancelled);
                if (cancelled)
                    return;
            } else {
                // A list that could not be read is no empty list.
                list = abortedEnding();
            }
            text += (list.isEmpty() ? QStringLiteral("There are no ") + plural + QStringLiteral(" in this database.")
                                    : QStringLiteral("List of ") + plural)
                    + kCrLf + list + kCrLf;
            if (progress.stage)
                progress.stage(k, stageText + QStringLiteral(" Finished"));
        }
        report = text;
        done = true;
    });
    if (error) {
        const QString message = ErrorInProcText(false, QStringLiteral("GetDbInfo"), error.number, error.description);
        MessageService::show(message, QString(), MsgIcon::Critical);
        WriteLog(message);
        return false;
    }
    return done;
}
