// The program's ODBC provider through unixODBC and FreeTDS (encryption required, a SQL
// login) to the TDS endpoint over a local instance, against the built-in provider on the
// same instance: the same queries must read the same fields and values.

#include <QtTest>

#include "TdsEndpointProcess.h"
#include "TestSupport.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/odbc/OdbcConnectionString.h"
#include "platform/localserver/LocalServer.h"

using namespace ado;

Q_DECLARE_METATYPE(ado::Parameter)

namespace {

const QString kInstance = QStringLiteral("TdsO");
const QString kLogin = QStringLiteral("tester");
const QString kPassword = QStringLiteral("An0ther;pass}word");

bool runFile(const QString &path, QString *error)
{
    QFile f(QStringLiteral(QVN_SOURCE_DIR "/") + path);
    localserver::SqlError err;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    if (localserver::Instances::runScript(QStringLiteral("(localdb)\\") + kInstance, QString(),
                                          QString::fromUtf8(f.readAll()), &err))
        return true;
    *error = QStringLiteral("%1: Msg %2: %3").arg(path).arg(err.number).arg(err.message);
    return false;
}

QString typeText(FieldType t)
{
    static const char *const names[] = {"unknown", "integer", "decimal", "float", "boolean", "text",
                                        "binary", "datetime", "date", "time", "guid"};
    return QString::fromLatin1(names[int(t)]);
}

/// Every field and value a command's first result gives, as text: name, kind, then each
/// row's values with their types.
QString readAll(Connection *cn, const QString &sql, const QVector<Parameter> &params, Error *err)
{
    Command cmd;
    cmd.setActiveConnection(cn);
    cmd.setCommandText(sql);
    cmd.parameters() = params;
    Recordset rs;
    if (!cmd.open(&rs, 50, err))
        return QStringLiteral("error %1: %2").arg(err->number).arg(err->description);
    if (!rs.isOpen())
        return QStringLiteral("(no result)");
    QStringList out;
    QStringList header;
    for (int i = 0; i < rs.fieldCount(); ++i)
        header << rs.fieldName(i) + QLatin1Char(':') + typeText(rs.fieldInfo(i).type);
    out << header.join(u'|');
    for (; !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            row << (v.isNull() ? QStringLiteral("NULL")
                               : QStringLiteral("%1=%2").arg(QLatin1String(v.typeName()), rs.text(i)));
        }
        out << row.join(u'|');
    }
    return out.join(u'\n');
}

/// Compares what the two providers read, line by line, each value on its own. Where the
/// built-in provider does not know a field's kind (an expression without a type), the
/// server's kind is taken.
void compareReads(const QString &remote, const QString &local)
{
    const QStringList r = remote.split(u'\n');
    const QStringList l = local.split(u'\n');
    QCOMPARE(r.size(), l.size());
    for (qsizetype line = 0; line < l.size(); ++line) {
        const QStringList rv = r.at(line).split(u'|');
        const QStringList lv = l.at(line).split(u'|');
        QCOMPARE(rv.size(), lv.size());
        for (qsizetype i = 0; i < lv.size(); ++i) {
            if (line == 0 && lv.at(i).endsWith(QLatin1String(":unknown")))
                QCOMPARE(rv.at(i).section(u':', 0, -2), lv.at(i).section(u':', 0, -2));
            else if (rv.at(i) != lv.at(i)) {
                QCOMPARE(rv.at(i).left(300), lv.at(i).left(300));
                QFAIL(qPrintable(QStringLiteral("line %1, value %2: the values differ after 300 characters").arg(line).arg(i)));
            }
        }
    }
}

} // namespace

class tst_TdsOdbc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameResultsOverBothProviders_data();
    void sameResultsOverBothProviders();
    void sameParametersOverBothProviders_data();
    void sameParametersOverBothProviders();
    void sameErrorsOverBothProviders_data();
    void sameErrorsOverBothProviders();
    void readClosedEarlyIsCancelled();

private:
    ConnectionSpec localSpec(const QString &database) const
    {
        ConnectionSpec s;
        s.provider = ConnectionSpec::Provider::Local;
        s.server = QStringLiteral("(localdb)\\") + kInstance;
        s.database = database;
        return s;
    }
    ConnectionSpec remoteSpec(const QString &database) const
    {
        ConnectionSpec s;
        s.provider = ConnectionSpec::Provider::Odbc;
        s.server = m_endpoint.server();
        s.database = database;
        s.sqlAuth = true;
        s.login = kLogin;
        s.password = kPassword;
        s.odbcDriver = QStringLiteral("FreeTDS");
        return s;
    }
    TdsEndpointProcess m_endpoint;
};

void tst_TdsOdbc::initTestCase()
{
    qvntest::resetTestHome();
    if (!odbc::installedDrivers().contains(QStringLiteral("FreeTDS")))
        QVN_SKIP_UNLESS_CI("FreeTDS's ODBC driver is not registered; scripts/setup registers it");
    localserver::SqlError err;
    QVERIFY2(localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err.message));
    QString error;
    QVERIFY2(runFile(QStringLiteral("tests/platform/fixtures/tds_kinds.sql"), &error), qPrintable(error));
    QVERIFY2(runFile(QStringLiteral("samples/QvnDemo_v1.sql"), &error), qPrintable(error));
    QVERIFY2(m_endpoint.start(kInstance, kLogin, kPassword, &error), qPrintable(error));
}

void tst_TdsOdbc::cleanupTestCase()
{
    QCOMPARE(m_endpoint.stop(), 0);
}

void tst_TdsOdbc::sameResultsOverBothProviders_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("sql");

    QTest::newRow("every type") << "TdsTypes" << "SELECT * FROM dbo.Kinds ORDER BY id";
    QTest::newRow("expressions without a column type")
        << "TdsTypes" << "SELECT 1 AS one, 'a' + 'b' AS ab, 2.5 AS half, CAST(1 AS bit) AS yes";
    QTest::newRow("empty result") << "TdsTypes" << "SELECT id, nvc FROM dbo.Kinds WHERE 1 = 0";
    QTest::newRow("second statement's result") << "TdsTypes"
                                               << "DECLARE @n int; SET @n = 2; SELECT id FROM dbo.Kinds WHERE id >= @n ORDER BY id";
    QTest::newRow("10 MB nvarchar(max)") << "TdsTypes" << "SELECT LEN(v) AS n, v FROM (SELECT REPLICATE(CAST(N'\u00e9x' AS nvarchar(max)), 2621440) AS v) AS t";
    // The catalog as the program reads it: objects, columns, modules.
    QTest::newRow("sys.objects") << "QvnDemo_v1" << "SELECT name, type, type_desc, schema_id, create_date FROM sys.objects WHERE is_ms_shipped = 0 ORDER BY name";
    QTest::newRow("sys.columns") << "QvnDemo_v1"
                                 << "SELECT o.name AS tname, c.name, c.column_id, c.system_type_id, c.max_length, c.[precision], c.scale, "
                                    "c.is_nullable, c.is_identity FROM sys.columns c JOIN sys.objects o ON o.object_id = c.object_id "
                                    "WHERE o.is_ms_shipped = 0 ORDER BY o.name, c.column_id";
    QTest::newRow("INFORMATION_SCHEMA.COLUMNS") << "QvnDemo_v1" << "SELECT * FROM INFORMATION_SCHEMA.COLUMNS ORDER BY TABLE_NAME, ORDINAL_POSITION";
    QTest::newRow("module texts") << "QvnDemo_v1"
                                  << "SELECT o.name, c.colid, c.text FROM syscomments c JOIN sysobjects o ON o.id = c.id "
                                     "ORDER BY o.name, c.colid";
    QTest::newRow("server properties") << "master"
                                       << "SELECT SERVERPROPERTY('ProductVersion') AS v, SERVERPROPERTY('EngineEdition') AS e, DB_NAME() AS db";
}

void tst_TdsOdbc::sameResultsOverBothProviders()
{
    QFETCH(QString, database);
    QFETCH(QString, sql);
    Connection local;
    Connection remote;
    Error err;
    QVERIFY2(local.open(localSpec(database), &err), qPrintable(err.description));
    QVERIFY2(remote.open(remoteSpec(database), &err), qPrintable(err.description));
    Error localErr;
    Error remoteErr;
    const QString expected = readAll(&local, sql, {}, &localErr);
    QVERIFY2(!localErr.isError(), qPrintable(localErr.description));
    const QString got = readAll(&remote, sql, {}, &remoteErr);
    compareReads(got, expected);
}

void tst_TdsOdbc::sameParametersOverBothProviders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVector<Parameter>>("params");

    using P = QVector<Parameter>;
    QTest::newRow("int") << "SELECT id FROM dbo.Kinds WHERE i = ?" << P{{"p", adInteger, adParamInput, 0, qlonglong(2147483647)}};
    QTest::newRow("nvarchar") << "SELECT id, nvc FROM dbo.Kinds WHERE nvc = ?"
                              << P{{"p", adVarWChar, adParamInput, 30, QString::fromUtf8("\u65e5\u672c\u8a9e")}};
    QTest::newRow("NULL nvarchar") << "SELECT COUNT(*) AS n, ? AS p FROM dbo.Kinds" << P{{"p", adVarWChar, adParamInput, 10, QVariant()}};
    QTest::newRow("float") << "SELECT ? * 2 AS twice" << P{{"p", adDouble, adParamInput, 0, 1.25}};
    QTest::newRow("bit") << "SELECT id FROM dbo.Kinds WHERE b = ? ORDER BY id" << P{{"p", adBoolean, adParamInput, 0, true}};
    QTest::newRow("datetime") << "SELECT id FROM dbo.Kinds WHERE dt = ?"
                              << P{{"p", adDate, adParamInput, 0, QDateTime(QDate(1753, 1, 1), QTime(0, 0), Qt::UTC)}};
    QTest::newRow("two of them") << "SELECT id FROM dbo.Kinds WHERE id > ? AND vc = ?"
                                 << P{{"a", adInteger, adParamInput, 0, qlonglong(1)}, {"b", adVarWChar, adParamInput, 20, QString()}};
}

void tst_TdsOdbc::sameParametersOverBothProviders()
{
    QFETCH(QString, sql);
    QFETCH(QVector<Parameter>, params);
    Connection local;
    Connection remote;
    Error err;
    QVERIFY2(local.open(localSpec(QStringLiteral("TdsTypes")), &err), qPrintable(err.description));
    QVERIFY2(remote.open(remoteSpec(QStringLiteral("TdsTypes")), &err), qPrintable(err.description));
    Error localErr;
    Error remoteErr;
    const QString expected = readAll(&local, sql, params, &localErr);
    QVERIFY2(!localErr.isError(), qPrintable(localErr.description));
    QVERIFY2(expected.contains(u'\n'), qPrintable(expected));   // at least one row
    compareReads(readAll(&remote, sql, params, &remoteErr), expected);
}

void tst_TdsOdbc::sameErrorsOverBothProviders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");

    QTest::newRow("invalid object") << "SELECT * FROM dbo.NoSuchTable" << 208;
    QTest::newRow("invalid column") << "SELECT nosuch FROM dbo.Kinds" << 207;
    QTest::newRow("syntax near a keyword") << "SELECT FROM WHERE" << 156;
    QTest::newRow("syntax") << "SELECT 1 +" << 102;
    QTest::newRow("divide by zero") << "SELECT 1/0 AS z" << 8134;
}

void tst_TdsOdbc::sameErrorsOverBothProviders()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    Connection local;
    Connection remote;
    Error err;
    QVERIFY2(local.open(localSpec(QStringLiteral("TdsTypes")), &err), qPrintable(err.description));
    QVERIFY2(remote.open(remoteSpec(QStringLiteral("TdsTypes")), &err), qPrintable(err.description));
    Error localErr;
    Error remoteErr;
    readAll(&local, sql, {}, &localErr);
    readAll(&remote, sql, {}, &remoteErr);
    QCOMPARE(localErr.number, number);
    QCOMPARE(remoteErr.number, number);
    QVERIFY2(remoteErr.description.contains(localErr.description), qPrintable(remoteErr.description + " / " + localErr.description));
}

void tst_TdsOdbc::readClosedEarlyIsCancelled()
{
    // A result of megabytes, closed after a few rows: the driver cancels the rest, the
    // endpoint stops sending and acknowledges, and the connection goes on.
    Connection remote;
    Error err;
    QVERIFY2(remote.open(remoteSpec(QStringLiteral("TdsTypes")), &err), qPrintable(err.description));
    {
        Command cmd;
        cmd.setActiveConnection(&remote);
        cmd.setCommandText(QStringLiteral("SELECT a.id AS x, REPLICATE(N'p', 400) AS pad FROM dbo.Kinds a CROSS JOIN dbo.Kinds b "
                                          "CROSS JOIN dbo.Kinds c CROSS JOIN dbo.Kinds d CROSS JOIN dbo.Kinds e CROSS JOIN dbo.Kinds f "
                                          "CROSS JOIN dbo.Kinds g CROSS JOIN dbo.Kinds h CROSS JOIN dbo.Kinds i"));
        Recordset rs;
        QVERIFY2(cmd.open(&rs, 1, &err), qPrintable(err.description));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!rs.eof());
            rs.moveNext();
        }
        rs.close();
    }
    QTRY_VERIFY2(m_endpoint.log().contains(QLatin1String("cancelled a request")), qPrintable(m_endpoint.log()));
    Error after;
    QCOMPARE(readAll(&remote, QStringLiteral("SELECT 7 AS still"), {}, &after), QStringLiteral("still:integer\nqlonglong=7"));
    for (const char *fault : {"malformed", "oversized", "failed"})
        QVERIFY2(!m_endpoint.log().contains(QLatin1String(fault)), qPrintable(m_endpoint.log()));
}

QTEST_GUILESS_MAIN(tst_TdsOdbc)
#include "tst_tds_odbc.moc"
