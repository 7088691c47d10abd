#include "Scripting.h"

namespace qvnsql {

namespace {

/// A value as ":setvar" and -v write it: "in quotes" (a quote doubled inside) or a word.
/// False when it is neither, or when anything follows it.
bool parseValue(QStringView text, QString *value)
{
    text = text.trimmed();
    value->clear();
    if (!text.startsWith(u'"')) {
        for (const QChar c : text) {
            if (c.isSpace() || c == u'"')
                return false;
        }
        *value = text.toString();
        return true;
    }
    qsizetype i = 1;
    for (;;) {
        if (i >= text.size())
            return false;   // not closed
        if (text.at(i) == u'"') {
            if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                value->append(u'"');
                i += 2;
                continue;
            }
            return text.mid(i + 1).trimmed().isEmpty();
        }
        value->append(text.at(i));
        ++i;
    }
}

} // namespace

bool isReadOnlyVariable(const QString &upperName)
{
    return upperName == QLatin1String("SQLCMDSERVER") || upperName == QLatin1String("SQLCMDDBNAME")
        || upperName == QLatin1String("SQLCMDUSER") || upperName == QLatin1String("SQLCMDWORKSTATION")
        || upperName == QLatin1String("SQLCMDPASSWORD");
}

bool isVariableName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'(' || c == u')' || c == u'$')
            return false;
    }
    return true;
}

bool parseVariableValue(QStringView text, QString *value)
{
    return parseValue(text, value);
}

} // namespace qvnsql
