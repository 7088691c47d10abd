#pragma once

#include "core/ErrorReport.h"

#include <QString>

namespace ado { class Connection; class Recordset; }

// How a reader meets a failed query without reporting it, and how the wrapper that decides
// reports it afterwards in the words the data layer always used.

/// Runs `sql` on an open connection like GetAdoRSOnConnection, but never reports: -1 with
/// `error` set (the server's number and text) when the command failed.
long QueryOnConnection(ado::Connection &connection, long commandType, const QString &sql,
                       ado::Recordset &rs, GuardedError *error);

/// What GetAdoRS shows for a query that failed with `error`, unless error messages are off
/// (gblnNoErrorMessages). Nothing for no error.
void ReportDataAccessError(const GuardedError &error);

/// What GetAdoRSOnConnection shows for `sql` that failed with `error`, unless error
/// messages are off. Nothing for no error.
void ReportConnectionCommandError(const GuardedError &error, const QString &sql);

/// The wrapper of a reader that hands back a failed query: runs `reader` (answering a
/// ReadResult); an exception escaping it is reported as RunGuarded reports it under
/// `moduleName` and `procName`, a failed query as the data layer reports it (unless error
/// messages are off).
template <class Reader>
auto ReadAndReport(const QString &moduleName, const QString &procName, Reader &&reader)
{
    decltype(reader()) read;
    const GuardedError thrown = CatchGuarded([&] { read = reader(); });
    if (thrown) {
        ReportGuarded(thrown, moduleName, procName);
        read.error = thrown;
    } else {
        ReportDataAccessError(read.error);
    }
    return read;
}
