/*
 * Reads and writes one table's comparison settings in its section of gstrTablesCompsIni. It also
 * builds the ORDER BY clause, the ignored-columns texts and the count format that the data
 * comparison shows. Reading returns keys as stored and parses OffsetStartRec itself; saving writes
 * every key in a fixed order and reports whether all writes succeeded.
 */
#include "tabledata/TableCompSettings.h"

#include "catalog/IgnoredColumns.h"
#include "core/IniFile.h"
#include "core/Main.h"
#include "core/SqlText.h"

#include <QLocale>

namespace {

/// OffsetStartRec is read as text: the integer reader stops at 32,767.
qint64 readOffset(const QString &section)
{
    const QString text = INIGetSettingString(section, QStringLiteral("OffsetStartRec"), gstrTablesCompsIni).trimmed();
    qsizetype n = 0;
    // Takes at most 18 leading digits after trimming, so the value always fits in qint64: "250abc"
    // reads as 250, while "-5" and "" read as 0.
    while (n < text.size() && n < 18 && text.at(n).isDigit())
        ++n;
    return n ? text.left(n).toLongLong() : 0;
}

} // namespace

QString TableCompSection(const QString &server, const QString &database, const QString &table)
{
    return ServerDatabaseTableSection(server, database, table);
}

TableCompSettings ReadTableCompSettings(const QString &server, const QString &database,
                                        const QString &table, bool *hasMethod)
{
    TableCompSettings s;
    const QString section = TableCompSection(server, database, table);
    auto read = [&section](const char *key) {
        return INIGetSettingString(section, QLatin1String(key), gstrTablesCompsIni);
    };
    s.sortKeys = {read("PrimarySortKey"), read("SecondarySortKey"), read("TertiarySortKey")};
    s.start = readOffset(section);
    s.keys = {read("CompKey"), read("SecondaryCompKey"), read("TertiaryCompKey")};
    const QString method = read("CompMethod").trimmed();
    // hasMethod only reports a non-blank CompMethod. The method is 1 only for the exact text "1",
    // so "2" or "x" read as 0.
    if (hasMethod)
        *hasMethod = !method.isEmpty();
    s.method = method == QLatin1String("1") ? 1 : 0;
    return s;
}

bool SaveTableCompSettings(const QString &server, const QString &database, const QString &table,
                           const TableCompSettings &settings, bool isSource)
{
    const QString section = TableCompSection(server, database, table);
    bool ok = true;
    auto write = [&](const char *key, const QString &value) {
        // The write runs before && ok, so a failed key does not stop the later ones, and ok stays
        // false once any write has failed.
        ok = INIWriteSetting(section, QLatin1String(key), value, gstrTablesCompsIni) && ok;
    };
    // A blank key is saved as "No Field".
    auto keyText = [](const QString &k) { return k.trimmed().isEmpty() ? NoFieldText() : k; };
    write("PrimarySortKey", settings.sortKeys[0]);
    write("SecondarySortKey", settings.sortKeys[1]);
    write("TertiarySortKey", settings.sortKeys[2]);
    write("OffsetStartRec", QString::number(settings.start));
    write("DbType", QStringLiteral("SQL Server"));
    write("CompMethod", QString::number(settings.method == 1 ? 1 : 0));
    write("CompKey", keyText(settings.keys[0]));
    write("SecondaryCompKey", keyText(settings.keys[1]));
    write("TertiaryCompKey", keyText(settings.keys[2]));
    // Only the Source section gets IgnoreColumn, and it is always written empty.
    if (isSource)
        write("IgnoreColumn", QString());
    return ok;
}

QString BuildOrderByClause(const QString &key1, const QString &key2, const QString &key3)
{
    const QString k1 = key1.trimmed(), k2 = key2.trimmed(), k3 = key3.trimmed();
    // Without a first key there is no clause at all, even if later keys are set.
    if (k1.isEmpty())
        return {};
    QString s = QStringLiteral(" ORDER BY ") + QuoteName(k1);
    if (!k2.isEmpty()) {
        s += QStringLiteral(", ") + QuoteName(k2);
        // The third key is used only after a second one: keys "a", "", "c" give " ORDER BY " plus
        // the quoted a, then a trailing blank.
        if (!k3.isEmpty())
            s += QStringLiteral(", ") + QuoteName(k3);
    }
    return s + QLatin1Char(' ');
}

QString IgnoredColumns_PutToString(const QStringList &source, const QStringList &target)
{
    const QString s = source.join(QLatin1Char(','));
    const QString t = target.join(QLatin1Char(','));
    // Lists are joined with commas and no blanks: ["a","b"] and ["c"] give "Source - a,b Target -
    // c".
    if (!s.isEmpty() && !t.isEmpty())
        return QStringLiteral("Source - ") + s + QStringLiteral(" Target - ") + t;
    if (!s.isEmpty())
        return QStringLiteral("Source - ") + s;
    if (!t.isEmpty())
        return QStringLiteral("Target - ") + t;
    return {};
}

QString IgnoredColumnsResultLine(const QStringList &source, const QStringList &target)
{
    const qsizetype sum = source.size() + target.size();
    const QString text = sum > 0 ? IgnoredColumns_PutToString(source, target) : QString();
    // The count picks singular or plural, but the joined text decides emptiness: a source list
    // holding one empty name gives "".
    if (text.isEmpty())
        return {};
    return (sum == 1 ? QStringLiteral("Column ignored during comparison: ")
                     : QStringLiteral("Columns ignored during comparison: "))
           + text;
}

QString FormatCount(qint64 n)
{
    // Uses the default locale's grouping, e.g. 1234567 becomes "1,234,567" in an English locale.
    return QLocale().toString(qlonglong(n));
}
