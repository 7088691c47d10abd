#pragma once

#include <QString>

/// A name (of a server, database, table or other object) as a text report writes it, so
/// that it stays on its own line: a name without control characters is written as it
/// is; in a name that holds one, CR, LF and TAB are written "\r", "\n" and "\t", other
/// control characters "\xHH", the line and paragraph separators "\u2028" and "\u2029",
/// and a backslash "\\".
QString ReportName(const QString &name);
