#pragma once

#include "platform/localserver/LocalServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qvnsql {

/// One value as a tab-separated field: NULL as "NULL", binary as 0x..., and a backslash,
/// tab, CR or LF inside escaped, so that a field never splits a line or a row.
QString fieldText(const QVariant &value);
/// The same appended to `line`; a date-time or time of a column with fewer than three
/// fraction digits (`fractionDigits` 0 to 2) shows only those.
void appendField(QString *line, const QVariant &value, int fractionDigits = -1);
/// The same field as UTF-8 appended to `out`, byte for byte what appendField gives, written
/// without a text in between: the form a result's rows are printed in.
void appendFieldUtf8(QByteArray *out, const QVariant &value, int fractionDigits = -1);
/// Text with a backslash, tab, CR or LF escaped as \\, \t, \r, \n.
QString escapeField(const QString &text);

/// A line on standard output (UTF-8).
void printLine(const QString &line);
/// Bytes on standard output as they stand.
void printBytes(const QByteArray &bytes);
/// A tool message on standard error, prefixed with the program's name.
void printNote(const QString &text);
/// A server error in SQL Server's form on standard error: "Msg N, Level L, State S, Line N"
/// and then the message text.
void printServerError(const localserver::SqlError &err);
/// A message head line and its text on standard error.
void printServerMessage(const QString &head, const QString &text);

} // namespace qvnsql
