#include "platform/ado/odbc/OdbcConnectionString.h"

#include "platform/ado/odbc/OdbcEnvironment.h"

namespace ado::odbc {

QStringList preferredDrivers()
{
    return {QStringLiteral("ODBC Driver 18 for SQL Server"),
            QStringLiteral("ODBC Driver 17 for SQL Server"), QStringLiteral("FreeTDS")};
}

QStringList installedDrivers()
{
    QStringList names;
    SQLHENV env = environment();
    if (!env)
        return names;
    SQLWCHAR desc[512];
    SQLWCHAR attrs[2048];
    SQLSMALLINT descLen = 0, attrLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (true) {
        const SQLRETURN rc = SQLDriversW(env, direction, desc, SQLSMALLINT(std::size(desc)),
                                         &descLen, attrs, SQLSMALLINT(std::size(attrs)), &attrLen);
        if (!SQL_SUCCEEDED(rc))
            break;
        names.append(fromSqlWChar(desc));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

QString defaultDriver(const QStringList &installed)
{
    for (const QString &want : preferredDrivers())
        for (const QString &have : installed)
            if (have.compare(want, Qt::CaseInsensitive) == 0)
                return have;
    return QString();
}

QString braced(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString bracedFor(DriverKind kind, const QString &value)
{
    if (kind == DriverKind::FreeTds && !value.contains(QLatin1String("};")))
        return QLatin1Char('{') + value + QLatin1Char('}');
    return braced(value);
}

DriverKind driverKind(const QString &driver)
{
    if (driver.contains(QLatin1String("msodbcsql"), Qt::CaseInsensitive)
        || (driver.contains(QLatin1String("ODBC Driver"), Qt::CaseInsensitive)
            && driver.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)))
        return DriverKind::Microsoft;
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive)
        || driver.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive))
        return DriverKind::FreeTds;
    return DriverKind::Other;
}

QString connectionString(const ConnectionSpec &spec, const QString &driver, bool maskPassword)
{
    const DriverKind kind = driverKind(driver);
    QString s = QStringLiteral("DRIVER=") + braced(driver) + QStringLiteral(";SERVER=")
                + bracedFor(kind, spec.server) + QLatin1Char(';');
    if (!spec.database.isEmpty())
        s += QStringLiteral("DATABASE=") + bracedFor(kind, spec.database) + QLatin1Char(';');
    if (spec.sqlAuth) {
        s += QStringLiteral("UID=") + bracedFor(kind, spec.login) + QStringLiteral(";PWD=")
             + bracedFor(kind, maskPassword ? QStringLiteral("****") : spec.password) + QLatin1Char(';');
    } else {
        s += QStringLiteral("Trusted_Connection=") + braced(QStringLiteral("yes"))
             + QLatin1Char(';');
    }
    switch (driverKind(driver)) {
    case DriverKind::Microsoft:
        s += QStringLiteral("Encrypt=") + braced(QStringLiteral("yes"))
             + QStringLiteral(";TrustServerCertificate=")
             + braced(spec.trustServerCertificate ? QStringLiteral("yes") : QStringLiteral("no"))
             + QLatin1Char(';');
        break;
    case DriverKind::FreeTds:
        s += QStringLiteral("Encryption=") + braced(QStringLiteral("require")) + QLatin1Char(';');
        break;
    case DriverKind::Other:
        break;
    }
    return s;
}

QString withoutPasswords(const QString &text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype keyEnd = -1;
        for (const QLatin1String key : {QLatin1String("PWD="), QLatin1String("Password=")}) {
            if (text.mid(i, key.size()).compare(key, Qt::CaseInsensitive) == 0
                && (i == 0 || !text.at(i - 1).isLetterOrNumber())) {
                keyEnd = i + key.size();
                break;
            }
        }
        if (keyEnd < 0) {
            out += text.at(i++);
            continue;
        }
        out += text.mid(i, keyEnd - i) + QStringLiteral("****");
        i = keyEnd;
        if (i < text.size() && text.at(i) == QLatin1Char('{')) {
            // A braced value ends at a "}" that is not doubled; for FreeTDS, at the first "};"
            // (or the end). The later of the two ends is masked.
            qsizetype j = i + 1;
            while (j < text.size()) {
                if (text.at(j) == QLatin1Char('}')) {
                    if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('}')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            const qsizetype freeTdsEnd = text.indexOf(QLatin1String("};"), i + 1);
            i = qMax(j, freeTdsEnd < 0 ? text.size() : freeTdsEnd + 1);
        } else {
            while (i < text.size() && text.at(i) != QLatin1Char(';'))
                ++i;
        }
    }
    return out;
}

} // namespace ado::odbc
