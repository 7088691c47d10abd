#pragma once

#include "platform/tsql/Lexer.h"

#include <QHash>
#include <QString>

namespace qvnsql {

/// A batch as it is sent: its scripting variables replaced by their values, its sqlcmd
/// commands done and left out, the text of the files it includes in place.
struct Batch : tsql::ScriptBatch {
    bool exitOnError = false;   ///< ":on error exit" (or -b) was in effect at its GO line
    QString file;               ///< the included file it starts in; empty for the script
};

/// How the scripting of a run starts.
struct ScriptingSetup {
    /// -v NAME=value and the variables qvn-sql sets itself (SQLCMDSERVER ...), by name in
    /// upper case; ":setvar" in the script takes precedence over -v.
    QHash<QString, QString> variables;
    bool substitute = true;     ///< false with -x: "$(NAME)" is left as written
    bool exitOnError = false;   ///< -b
};

/// The variables qvn-sql sets itself and a script cannot set ("SQLCMDSERVER" ...).
bool isReadOnlyVariable(const QString &upperName);
/// A name "$(NAME)" can hold: no blanks, quotes or parentheses.
bool isVariableName(const QString &name);
/// A value as ":setvar" and -v write it: "in quotes" (a quote inside doubled) or one word;
/// false when it is neither.
bool parseVariableValue(QStringView text, QString *value);

} // namespace qvnsql
