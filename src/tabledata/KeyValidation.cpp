/*
 * Checks with two queries that the chosen key fields can serve the key comparison method: first
 * whether any nullable key column holds a NULL, then whether any combination of key values
 * repeats. hooks.step marks the start of each phase. hooks.cancelled is asked after each query
 * result is read and once more before success. The first problem found ends the check with a
 * verdict, message and icon; if every check passes, the result is Valid.
 */
#include "tabledata/KeyValidation.h"

#include "catalog/DataAccess.h"
#include "core/SqlText.h"
#include "tabledata/DataCompareEngine.h"
#include "tabledata/ValueText.h"

namespace {

const QString kAdvice = QStringLiteral(
    "Please select different fields if possible, or change comparison method to 'Record by record' (although the "
    "'Primary Key/Index' comparison method is preferred because it is usually faster).");

} // namespace

bool ColumnCanContainNulls(const QString &definition)
{
    // Only definitions whose last eight characters are NOT NULL, in any letter case, count as
    // non-nullable. A trailing blank, or a definition of just those eight characters, counts as
    // nullable and gets the NULL query.
    return !(definition.size() > 8 && definition.right(8).toUpper() == QLatin1String("NOT NULL"));
}

bool ColumnIsIdentity(const QString &definition)
{
    // IDENTITY( anywhere in the definition, in any letter case, counts.
    return definition.size() > 9 && definition.toUpper().contains(QLatin1String("IDENTITY("));
}

KeyValidationResult ValidateKeyFields(const KeyValidationInput &in, const KeyValidationHooks &hooks)
{
    KeyValidationResult r;
    auto cancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    const int levels = KeyLevelCount(in.keys);
    ServerInfo server = in.server;

    if (hooks.step)
        hooks.step(1);
    for (int i = 0; i < levels; ++i) {
        // Columns declared NOT NULL are skipped without a query.
        if (!ColumnCanContainNulls(in.definitions[size_t(i)]))
            continue;
        // No parentheses after TOP, so that SQL Server 2000 takes it too.
        const QString sql = QStringLiteral("SELECT TOP 1 1 FROM ") + in.extendedName + QStringLiteral(" WHERE ")
                            + QuoteName(in.keys[size_t(i)].trimmed()) + QStringLiteral(" IS NULL");
        ado::Recordset rs;
        if (GetAdoRS(server, ado::adCmdText, sql, rs, in.database) == -1 || !rs.isOpen()) {
            r.verdict = KeyVerdict::NullCheckFailed;
            r.message = QStringLiteral("Cannot check for nulls - aborting validating fields.");
            r.icon = MsgIcon::Exclamation;
            return r;
        }
        // One returned row proves a NULL. A read error counts as a failure only when no row came
        // back.
        const bool found = !rs.eof();
        const bool failed = !found && rs.error().isError();
        rs.close();
        // Cancellation is asked after the recordset is closed and before the result is acted on,
        // so a cancel wins over both a found NULL and a failed query.
        if (cancelled()) {
            r.verdict = KeyVerdict::Cancelled;
            return r;
        }
        if (failed) {
            r.verdict = KeyVerdict::NullCheckFailed;
            r.message = QStringLiteral("Cannot check for nulls - aborting validating fields.");
            r.icon = MsgIcon::Exclamation;
            return r;
        }
        if (found) {
            r.verdict = KeyVerdict::HoldsNulls;
            r.message = QStringLiteral("Field ") + in.keys[size_t(i)].trimmed()
                        + QStringLiteral(" contains Nulls and shouldn't be used for Primary Key/Index comparison method.\r\n\r\n")
                        + kAdvice;
            r.icon = MsgIcon::Exclamation;
            return r;
        }
    }

    if (hooks.step)
        hooks.step(2);
    bool identity = false;
    for (int i = 0; i < levels; ++i)
        identity = identity || ColumnIsIdentity(in.definitions[size_t(i)]);
    // An identity column among the key levels skips the duplicate query, as does a table of fewer
    // than two records, which cannot hold a repeat.
    if (levels > 0 && in.recordCount >= 2 && !identity) {
        QStringList quoted, plain;
        for (int i = 0; i < levels; ++i) {
            quoted << QuoteName(in.keys[size_t(i)].trimmed());
            plain << in.keys[size_t(i)].trimmed();
        }
        const QString list = quoted.join(QStringLiteral(", "));
        // Groups by all key columns and returns the first group seen more than once, with its key
        // values first.
        const QString sql = QStringLiteral("SELECT TOP 1 ") + list + QStringLiteral(", COUNT_BIG(*) FROM ") + in.extendedName
                            + QStringLiteral(" GROUP BY ") + list + QStringLiteral(" HAVING COUNT_BIG(*) > 1");
        ado::Recordset rs;
        if (GetAdoRS(server, ado::adCmdText, sql, rs, in.database) == -1 || !rs.isOpen()) {
            // This failure returns with an empty message and no icon, unlike the read failure
            // below.
            r.verdict = KeyVerdict::DuplicateCheckFailed;
            return r;
        }
        const bool found = !rs.eof();
        QStringList values;
        // Values are read before close for the message: keys a and b repeating 1 and X give
        // "Selected fields (a, b) contain duplicate values (1,X)".
        if (found)
            for (int i = 0; i < levels; ++i)
                values << ValueText::display(rs.value(i), rs.fieldInfo(i));
        const bool failed = !found && rs.error().isError();
        rs.close();
        if (cancelled()) {
            r.verdict = KeyVerdict::Cancelled;
            return r;
        }
        if (failed) {
            r.verdict = KeyVerdict::DuplicateCheckFailed;
            r.message = QStringLiteral("Database connection problem; cannot determine if the fields are unique.");
            r.icon = MsgIcon::Exclamation;
            return r;
        }
        if (found) {
            r.verdict = KeyVerdict::Duplicated;
            r.message = QStringLiteral("Selected fields (") + plain.join(QStringLiteral(", "))
                        + QStringLiteral(") contain duplicate values (") + values.join(QLatin1Char(','))
                        + QStringLiteral(") and shouldn't be used for Primary Key/Index comparison method.\r\n\r\n") + kAdvice;
            r.icon = MsgIcon::Exclamation;
            return r;
        }
    }
    // A last cancellation check also covers the case where the duplicate query was skipped.
    if (cancelled()) {
        r.verdict = KeyVerdict::Cancelled;
        return r;
    }
    r.verdict = KeyVerdict::Valid;
    r.message = QStringLiteral("Fields selection is valid - data stored in selected fields is unique and doesn't contain nulls.");
    r.icon = MsgIcon::Information;
    return r;
}
