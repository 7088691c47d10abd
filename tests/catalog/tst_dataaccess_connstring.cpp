#include <QtTest>

#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "core/Registry.h"
#include "platform/ado/odbc/OdbcConnectionString.h"

// What a server record becomes: the provider, and for ODBC the connection string.

namespace {

/// Reads an ODBC connection string back the way a driver does: keyword=value pairs split
/// at ";", a value in braces runs to the "}" that is not doubled.
// `freeTds`: FreeTDS's reading, where a braced value ends at the first "};" and keeps its
// braces as they stand.
QMap<QString, QString> parseOdbc(const QString &s, bool *ok, bool freeTds = false)
{
    QMap<QString, QString> pairs;
    *ok = true;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0) {
            *ok = false;
            break;
        }
        const QString key = s.mid(i, eq - i).toUpper();
        i = eq + 1;
        QString value;
        if (freeTds && i < s.size() && s.at(i) == QLatin1Char('{')) {
            const qsizetype end = s.indexOf(QLatin1String("};"), i);
            value = s.mid(i + 1, (end < 0 ? s.size() - 1 : end) - i - 1);
            i = end < 0 ? s.size() : end + 1;
        } else if (i < s.size() && s.at(i) == QLatin1Char('{')) {
            ++i;
            while (true) {
                if (i >= s.size()) {
                    *ok = false;
                    return pairs;
                }
                if (s.at(i) == QLatin1Char('}')) {
                    if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s.at(i++);
            }
        } else {
            const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
            value = s.mid(i, semi < 0 ? -1 : semi - i);
            i = semi < 0 ? s.size() : semi;
        }
        if (i < s.size()) {
            if (s.at(i) != QLatin1Char(';')) {
                *ok = false;
                break;
            }
            ++i;
        }
        pairs.insert(key, value);
    }
    return pairs;
}

ServerInfo server(const QString &name, bool sqlAuth, const QString &login = QString(),
                  const QString &password = QString())
{
    ServerInfo s;
    s.strName = name;
    s.blnSQLAuth = sqlAuth;
    s.strLoginName = login;
    s.strPassword = password;
    return s;
}

} // namespace

class tst_DataAccessConnString : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void odbcStrings_data();
    void odbcStrings();
    void localDbGoesToTheLocalServer();
    void driverSetting();
    void defaultDriver_data();
    void defaultDriver();
    void messagesMaskPasswordValuesOnly_data();
    void messagesMaskPasswordValuesOnly();
};

void tst_DataAccessConnString::initTestCase()
{
    qvntest::resetTestHome();
}

void tst_DataAccessConnString::odbcStrings_data()
{
    QTest::addColumn<ServerInfo>("srv");
    QTest::addColumn<QString>("db");
    QTest::addColumn<bool>("withCatalog");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("expected");

    const QString ms18 = QStringLiteral("ODBC Driver 18 for SQL Server");
    QTest::newRow("SQL authentication, Microsoft driver")
        << server(QStringLiteral("db1\\SQL2019"), true, QStringLiteral("sa"), QStringLiteral("s3cret"))
        << "Sales" << true << ms18
        << "DRIVER={ODBC Driver 18 for SQL Server};SERVER={db1\\SQL2019};DATABASE={Sales};"
           "UID={sa};PWD={s3cret};Encrypt={yes};TrustServerCertificate={no};";
    ServerInfo trusted = server(QStringLiteral("db2"), true, QStringLiteral("u"), QStringLiteral("pass-2026"));
    trusted.blnTrustServerCertificate = true;
    QTest::newRow("trusting the server certificate")
        << trusted << "Sales" << true << QStringLiteral("ODBC Driver 17 for SQL Server")
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER={db2};DATABASE={Sales};"
           "UID={u};PWD={pass-2026};Encrypt={yes};TrustServerCertificate={yes};";
    QTest::newRow("Windows authentication, FreeTDS")
        << server(QStringLiteral("srv,1433"), false) << "Sales" << true << QStringLiteral("FreeTDS")
        << "DRIVER={FreeTDS};SERVER={srv,1433};DATABASE={Sales};Trusted_Connection={yes};"
           "Encryption={require};";
    QTest::newRow("connection test names no database")
        << server(QStringLiteral("srv"), false) << "Sales" << false << QStringLiteral("FreeTDS")
        << "DRIVER={FreeTDS};SERVER={srv};Trusted_Connection={yes};Encryption={require};";
    QTest::newRow("password holding ; } and =")
        << server(QStringLiteral("srv"), true, QStringLiteral("app}user"), QStringLiteral("a;b}c=d{;"))
        << "Sales" << true << ms18
        << "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv};DATABASE={Sales};"
           "UID={app}}user};PWD={a;b}}c=d{;};Encrypt={yes};TrustServerCertificate={no};";
    QTest::newRow("password that looks like more keywords")
        << server(QStringLiteral("srv"), true, QStringLiteral("u"), QStringLiteral("x};DATABASE={master"))
        << "Sales" << true << QStringLiteral("/opt/odbc/libother.so")
        << "DRIVER={/opt/odbc/libother.so};SERVER={srv};DATABASE={Sales};UID={u};"
           "PWD={x}};DATABASE={master};";
    QTest::newRow("database name with brackets and a brace")
        << server(QStringLiteral("srv"), false) << "Q]3 {x}" << true << QStringLiteral("FreeTDS")
        << "DRIVER={FreeTDS};SERVER={srv};DATABASE={Q]3 {x}};Trusted_Connection={yes};"
           "Encryption={require};";
    // FreeTDS takes a braced value up to the first "};" as it stands: a doubled "}" would
    // reach the server as two, and the login would fail.
    QTest::newRow("password holding ; } and =, FreeTDS")
        << server(QStringLiteral("srv,1433"), true, QStringLiteral("app}user"), QStringLiteral("a;b}c=d{;"))
        << "Sales" << true << QStringLiteral("FreeTDS")
        << "DRIVER={FreeTDS};SERVER={srv,1433};DATABASE={Sales};UID={app}user};PWD={a;b}c=d{;};"
           "Encryption={require};";
}

void tst_DataAccessConnString::odbcStrings()
{
    QFETCH(ServerInfo, srv);
    QFETCH(QString, db);
    QFETCH(bool, withCatalog);
    QFETCH(QString, driver);
    QFETCH(QString, expected);

    const ado::ConnectionSpec spec = BuildConnectionSpec(srv, db, withCatalog);
    QCOMPARE(spec.provider, ado::ConnectionSpec::Provider::Odbc);
    const QString cs = ado::odbc::connectionString(spec, driver);
    QCOMPARE(cs, expected);

    // A driver reads every value back as it was, and nothing else.
    bool ok = false;
    const auto pairs = parseOdbc(cs, &ok, ado::odbc::driverKind(driver) == ado::odbc::DriverKind::FreeTds);
    QVERIFY(ok);
    QCOMPARE(pairs.value(QStringLiteral("SERVER")), srv.strName);
    QCOMPARE(pairs.value(QStringLiteral("DATABASE")), withCatalog ? db : QString());
    if (srv.blnSQLAuth) {
        QCOMPARE(pairs.value(QStringLiteral("PWD")), srv.strPassword);
        QCOMPARE(pairs.value(QStringLiteral("UID")), srv.strLoginName);
    }

    // The form that may be shown carries no password.
    const QString masked = ado::odbc::connectionString(spec, driver, true);
    if (srv.blnSQLAuth) {
        QVERIFY(!masked.contains(srv.strPassword));
        QVERIFY(masked.contains(QLatin1String("PWD={****}")));
    }
}

void tst_DataAccessConnString::localDbGoesToTheLocalServer()
{
    ServerInfo s = server(QStringLiteral("(localdb)\\Demo"), true, QStringLiteral("sa"),
                          QStringLiteral("pw;}"));
    s.blnLocalDb = true;
    const ado::ConnectionSpec withDb = BuildConnectionSpec(s, QStringLiteral("Bookshop"), true);
    QCOMPARE(withDb.provider, ado::ConnectionSpec::Provider::Local);
    QCOMPARE(withDb.server, s.strName);
    QCOMPARE(withDb.database, QStringLiteral("Bookshop"));
    QVERIFY(withDb.sqlAuth);
    QCOMPARE(BuildConnectionSpec(s, QStringLiteral("Bookshop"), false).database, QString());
}

void tst_DataAccessConnString::driverSetting()
{
    const ServerInfo s = server(QStringLiteral("srv"), false);
    QCOMPARE(BuildConnectionSpec(s, QString(), true).odbcDriver, QString());
    QVERIFY(RegWriteOk(SaveRegString(HKEY_CURRENT_USER, QStringLiteral("Software\\QVN\\Servers"),
                                     QString::fromLatin1(kRegValueOdbcDriver),
                                     QStringLiteral(" FreeTDS "))));
    QCOMPARE(BuildConnectionSpec(s, QString(), true).odbcDriver, QStringLiteral("FreeTDS"));
}

void tst_DataAccessConnString::defaultDriver_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("18 before 17 and FreeTDS")
        << QStringList{QStringLiteral("FreeTDS"), QStringLiteral("ODBC Driver 17 for SQL Server"),
                       QStringLiteral("ODBC Driver 18 for SQL Server")}
        << QStringLiteral("ODBC Driver 18 for SQL Server");
    QTest::newRow("17 before FreeTDS")
        << QStringList{QStringLiteral("SQLite3"), QStringLiteral("freetds"),
                       QStringLiteral("ODBC Driver 17 for SQL Server")}
        << QStringLiteral("ODBC Driver 17 for SQL Server");
    QTest::newRow("FreeTDS under another letter case")
        << QStringList{QStringLiteral("SQLite3"), QStringLiteral("freetds")} << QStringLiteral("freetds");
    QTest::newRow("none for SQL Server") << QStringList{QStringLiteral("SQLite3")} << QString();
}

void tst_DataAccessConnString::defaultDriver()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    QCOMPARE(ado::odbc::defaultDriver(installed), expected);
}

void tst_DataAccessConnString::messagesMaskPasswordValuesOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ordinary words stay whole")
        << "Server does not exist or access denied." << "Server does not exist or access denied.";
    QTest::newRow("braced value with doubled brace")
        << "bad attribute in DRIVER={x};PWD={a;b}}c};UID={u}"
        << "bad attribute in DRIVER={x};PWD=****;UID={u}";
    QTest::newRow("plain value, any letter case")
        << "Provider=SQLOLEDB.1;password=s3cret;User ID=sa" << "Provider=SQLOLEDB.1;password=****;User ID=sa";
    QTest::newRow("keyword inside a longer word is not a keyword")
        << "OLDPWD=kept" << "OLDPWD=kept";
}

void tst_DataAccessConnString::messagesMaskPasswordValuesOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ado::odbc::withoutPasswords(text), expected);
}

QTEST_MAIN(tst_DataAccessConnString)
#include "tst_dataaccess_connstring.moc"
