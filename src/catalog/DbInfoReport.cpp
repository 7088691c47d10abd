/*
 * Builds the plain-text database information report. ReadDbInfoReport goes through the report's
 * object types in order and runs each type's list query. ReadRecordsetToString turns each record
 * set into numbered lines and counts each table's records through countTableRecords. Failed reads
 * become DbInfoFailure values that are collected and passed to progress.failed instead of being
 * reported. RecordsetToString and BuildDbInfoReport add a failed callback that calls
 * ReportDbInfoFailure first, so each failure is shown as it happens. The view is polled for a
 * cancel between steps, and a cancel or an error thrown out of the run leaves the report empty.
 */
#include "catalog/DbInfoReport.h"

#include "catalog/CatalogOptions.h"
#include "catalog/CatalogQuery.h"
#include "catalog/DataAccess.h"
#include "catalog/DataErrors.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectTypes.h"
#include "catalog/RecordCount.h"
#include "catalog/Schemas.h"
#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/ReportText.h"
#include "core/Utilities.h"

#include <QLocale>

namespace {

bool isCancelled(const DbInfoProgress &progress)
{
    // A null view is passed on to RunCancelled as it is; per DbInfoProgress a run without a view
    // is never cancelled.
    return RunCancelled(progress.view);
}

/// The records of the table `name` (list name and id); -1 when it could not be named or
/// counted, each failed read told to `failed`.
qint64 countTableRecords(ServerInfo &server, const QString &dbName, const QString &name, long id,
                         const DbInfoProgress &progress, const std::function<void(const DbInfoFailure &)> &failed)
{
    QString sqlName;
    if (progress.tableSqlName) {
        sqlName = progress.tableSqlName(name, id);
    } else {
        ObjectRef ref = ObjectRefOfListText(name, id);
        const ReadResult<ObjectSqlNameRead> read = ReadObjectSqlName(server, dbName, ref, otTable);
        // A failed look-up is passed to `failed` with the partial read, but whatever name it left
        // is still used; only an empty name stops the count.
        if (read.error)
            failed({DbInfoFailure::TableName, read.error, read.value});
        sqlName = read.value.sqlName;
    }
    // No name to count by is a failed count, not an empty table.
    if (sqlName.isEmpty())
        return -1;
    // An injected counter bypasses the exception guard and the failure report below; its -1 goes
    // straight back as a failed count.
    if (progress.countRows)
        return progress.countRows(sqlName);
    ReadResult<qint64> counted;
    // A thrown error and an error result are recorded as different kinds, so ReportDbInfoFailure
    // can tell ReportRowCountError which one happened.
    const GuardedError thrown = CatchGuarded([&] { counted = ReadRowCount(server, sqlName, dbName); });
    if (thrown) {
        failed({DbInfoFailure::RowCountThrown, thrown, {}});
        return -1;
    }
    if (counted.error) {
        failed({DbInfoFailure::RowCount, counted.error, {}});
        return -1;
    }
    return counted.value;
}

QString abortedEnding()
{
    // Closes a section whose list or count failed: a line break, the abort line, then a blank
    // line, so the next heading starts on a new paragraph.
    return kCrLf + kDbInfoAbortLine + kCrLf + kCrLf;
}

} // namespace

QString GetNumberPadding(long n)
{
    // Right-aligns list numbers up to 999 in four columns: 7 gets three blanks, 42 two, 999 one,
    // and 1000 none.
    const qsizetype digits = QString::number(n).size();
    return digits <= 3 ? QString(4 - digits, QLatin1Char(' ')) : QString();
}

QString FormatThousands(qint64 n)
{
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    // Commas are inserted from the right so earlier inserts never move later positions: for
    // 1234567 the size is 7, so commas go in at 4 and then 1, giving 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString RecordCountSuffix(qint64 count)
{
    // Only exactly 1 is singular; 0 and negative counts take "records".
    return QStringLiteral(" (") + FormatThousands(count)
           + (count == 1 ? QStringLiteral(" record)") : QStringLiteral(" records)"));
}

QString ReadRecordsetToString(ado::Recordset &rs, ObjectType lngType, ServerInfo &server, const QString &dbName,
                              bool numbered, const DbInfoProgress &progress, bool *cancelled,
                              QVector<DbInfoFailure> *failures)
{
    QString result;
    if (cancelled)
        *cancelled = false;
    // Every failure is both kept in `failures` and forwarded, so callers can collect failures,
    // react to them live, or do both.
    auto failed = [&](const DbInfoFailure &failure) {
        if (failures)
            failures->append(failure);
        if (progress.failed)
            progress.failed(failure);
    };
    // A throw anywhere in the read is recorded as ListThrown, and the text built up to that point
    // is still returned.
    const GuardedError thrown = CatchGuarded([&] {
        // A closed or empty record set gives "", which ReadDbInfoReport shows as "There are no ...
        // in this database."
        if (!rs.isOpen() || (rs.bof() && rs.eof()))
            return;
        // The names as the object lists show them: schema.name where a name occurs in
        // several schemas; the bare names stay for counting.
        QVector<TwoStrRecord> entries;
        QStringList bare;
        // All rows are read before any output, because duplicate names can only be qualified once
        // the whole list is known.
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            TwoStrRecord entry;
            entry.strName = rs.text(0);
            entry.lngId = FieldLong(rs, 2);
            entries.append(entry);
            // The bare names are kept apart because QualifyDuplicateNames may rewrite strName to
            // schema.name, and counting needs the name as listed.
            bare.append(entry.strName);
        }
        const long n = long(entries.size());
        // Qualifying runs only on major version 9 or later and only when names repeat; if the
        // look-up fails it is recorded as a List failure and the names stay bare.
        if (ServerMajor(server) >= 9 && AreDuplicatesInArr_TwoStr(entries, n)) {
            GuardedError lookupError;
            if (!QualifyDuplicateNames(server, lngType, dbName, entries, n, {}, &lookupError) && lookupError)
                failed({DbInfoFailure::List, lookupError, {}});
        }
        for (long counter = 1; counter <= n; ++counter) {
            // Checked before each object; a cancel returns the lines built so far with `cancelled`
            // set.
            if (isCancelled(progress)) {
                if (cancelled)
                    *cancelled = true;
                return;
            }
            const TwoStrRecord &entry = entries.at(counter - 1);
            QString name = entry.strName;
            if (progress.view)
                progress.view->currentObject(name);
            if (lngType == otTable) {
                const qint64 count = countTableRecords(server, dbName, bare.at(counter - 1), entry.lngId, progress,
                                                       failed);
                // One failed count ends the whole section with the abort line; objects after it
                // are not listed.
                if (count < 0) {
                    result += abortedEnding();
                    return;
                }
                name += RecordCountSuffix(count);
            }
            // Counter 12 gives "  12  " before the name: two blanks of padding, the number, then
            // two blanks.
            if (numbered)
                result += GetNumberPadding(counter) + QString::number(counter) + QStringLiteral("  ");
            result += ReportName(name) + kCrLf;
        }
    });
    if (thrown)
        failed({DbInfoFailure::ListThrown, thrown, {}});
    return result;
}

QString RecordsetToString(ado::Recordset &rs, ObjectType lngType, ServerInfo &server, const QString &dbName,
                          bool numbered, const DbInfoProgress &progress, bool *cancelled)
{
    DbInfoProgress reporting = progress;
    // Reports first and then forwards to the caller's own callback; the lambda captures `progress`
    // by reference, which is only valid during this call.
    reporting.failed = [&progress](const DbInfoFailure &failure) {
        ReportDbInfoFailure(failure);
        if (progress.failed)
            progress.failed(failure);
    };
    return ReadRecordsetToString(rs, lngType, server, dbName, numbered, reporting, cancelled);
}

void ReportDbInfoFailure(const DbInfoFailure &failure)
{
    switch (failure.read) {
    case DbInfoFailure::List:
        ReportDataAccessError(failure.error);
        break;
    case DbInfoFailure::TableName:
        ReportObjectSqlNameFailures(failure.name);
        break;
    case DbInfoFailure::RowCount:
    case DbInfoFailure::RowCountThrown:
        // The flag tells the count's report whether the error was thrown or came back as a result.
        ReportRowCountError(failure.error, failure.read == DbInfoFailure::RowCountThrown);
        break;
    case DbInfoFailure::ListThrown:
        ReportGuarded(failure.error, QStringLiteral("modNew"), QStringLiteral("RecordsetToString"));
        break;
    // Only an error thrown out of the whole run gets a critical message box and a log line of its
    // own.
    case DbInfoFailure::Thrown: {
        const QString message = ErrorInProcText(false, QStringLiteral("GetDbInfo"), failure.error.number,
                                                failure.error.description);
        MessageService::show(message, QString(), MsgIcon::Critical);
        WriteLog(message);
        break;
    }
    }
}

QString DbInfoFilterLine(Side side)
{
    // Side 0 selects the source filters and any other value the target filters.
    const bool schemaOn = side == 0 ? gblnSchemaFilterSource : gblnSchemaFilterTarget;
    const QString &schemas = side == 0 ? gstrSchemaFilterSource : gstrSchemaFilterTarget;
    // When the schema filter is on it decides alone: with no names it gives "" and the owner
    // filter is not tried.
    if (schemaOn)
        return schemas.isEmpty() ? QString() : QStringLiteral("Applied filtering by Schema: ") + schemas;
    const bool ownerOn = side == 0 ? gblnOwnerFilterSource : gblnOwnerFilterTarget;
    const QString &owners = side == 0 ? gstrOwnerFilterSource : gstrOwnerFilterTarget;
    if (ownerOn && !owners.isEmpty())
        return QStringLiteral("Applied filtering by Owner: ") + owners;
    return QString();
}

ReadResult<DbInfoReportRead> ReadDbInfoReport(ServerInfo &server, const QString &dbName,
                                              const CatalogOptions &options, const QString &filterLine,
                                              const DbInfoProgress &progress)
{
    ReadResult<DbInfoReportRead> result;
    DbInfoReportRead &out = result.value;
    // Collects failures in the order they are met and also forwards each one live.
    auto failed = [&](const DbInfoFailure &failure) {
        out.failures.append(failure);
        if (progress.failed)
            progress.failed(failure);
    };
    // Each list's reading tells its failures here, so that they stay in the order met.
    DbInfoProgress inner = progress;
    // Nested list reading reports into the same collector, so list, name and count failures share
    // one ordered sequence.
    inner.failed = failed;
    const GuardedError thrown = CatchGuarded([&] {
        // An injected clock keeps the date line fixed, for example in tests.
        const QDateTime now = progress.now ? progress.now() : QDateTime::currentDateTime();
        // The report reads the same on every machine: English month names.
        QString text = QLocale(QLocale::English, QLocale::UnitedStates).toString(now.date(), QStringLiteral("MMM dd, yyyy"))
                       + kCrLf + kCrLf;
        text += QStringLiteral("Database: ") + ReportName(dbName) + kCrLf + kCrLf;
        if (!filterLine.isEmpty())
            text += filterLine + kCrLf + kCrLf;

        // The types of the report in their order: tables, procedures, functions, views,
        // triggers, relationships.
        for (int k = 0; k < kDbInfoTypeCount; ++k) {
            const ObjectType type = kDbInfoTypes[size_t(k)];
            const QString plural = GetObjectTypeName(type, false);
            // Returning from the guarded lambda before the end leaves `out.report` empty, which is
            // then read as a cancel.
            if (isCancelled(progress))
                return;
            const QString stageText = QStringLiteral("Analyzing ") + plural + QStringLiteral("...");
            if (progress.view)
                progress.view->typeLine(k, stageText);

            ado::Recordset rs;
            const QString sql = BuildObjectListSql(type, options, QString(), QString(), ServerMajor(server));
            long number = 0;
            QString description;
            // A failed list query becomes a List failure built from the native number and
            // description it returned; the run goes on to the next type.
            const bool listed = RunCatalogQuery(server, sql, rs, dbName, true, &number, &description);
            if (!listed)
                failed({DbInfoFailure::List, ErrorOf(number, description), {}});
            // Checked again after the list query, since that query can take long.
            if (isCancelled(progress))
                return;
            if (progress.view)
                progress.view->currentObject(QString());

            QString list;
            if (listed) {
                bool cancelled = false;
                list = ReadRecordsetToString(rs, type, server, dbName, true, inner, &cancelled);
                if (cancelled)
                    return;
            } else {
                // A list that could not be read is no empty list.
                list = abortedEnding();
            }
            // An aborted section is not empty, so it gets a "List of" heading followed by the
            // abort line; only a list that read cleanly with no rows gets the "There are no"
            // sentence.
            text += (list.isEmpty() ? QStringLiteral("There are no ") + plural + QStringLiteral(" in this database.")
                                    : QStringLiteral("List of ") + plural)
                    + kCrLf + list + kCrLf;
            if (progress.view)
                progress.view->typeLine(k, stageText + QStringLiteral(" Finished"));
        }
        // The text is stored only after every type is finished, so any early return leaves the
        // report empty.
        out.report = text;
    });
    // A thrown error also discards a report in progress; without a throw, an empty report can only
    // come from a cancel, because a finished run always has the date line.
    if (thrown) {
        out.report.clear();
        failed({DbInfoFailure::Thrown, thrown, {}});
    } else if (out.report.isEmpty()) {
        out.cancelled = true;
    }
    // Carries the first failure as the result's error, even when a report with abort lines was
    // built.
    if (!out.failures.isEmpty())
        result.error = out.failures.constFirst().error;
    return result;
}

bool BuildDbInfoReport(ServerInfo &server, const QString &dbName, Side side,
                       const DbInfoProgress &progress, QString &report)
{
    DbInfoProgress reporting = progress;
    reporting.failed = [&progress](const DbInfoFailure &failure) {
        ReportDbInfoFailure(failure);
        if (progress.failed)
            progress.failed(failure);
    };
    // List options and the filter line both come from the settings of this side's pane.
    const ReadResult<DbInfoReportRead> read = ReadDbInfoReport(server, dbName, CatalogOptionsFromSettings(side),
                                                               DbInfoFilterLine(side), reporting);
    // Covers both a cancel and a thrown error; `report` is assigned only on success.
    if (read.value.report.isEmpty())
        return false;
    report = read.value.report;
    return true;
}
