// The TDS endpoint (qvn-tds) as FreeTDS's own command-line client reaches it: encryption
// required, a SQL login, every type the local server keeps, several result sets, errors.

#include <QtTest>

#include "TdsEndpointProcess.h"
#include "TestSupport.h"
#include "platform/localserver/LocalServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kInstance = QStringLiteral("TdsT");
const QString kLogin = QStringLiteral("tester");
const QString kPassword = QStringLiteral("Pa55-word;x");

struct TsqlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A connection of raw bytes, to send what no client would.
int connectRaw(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// True when the endpoint closed the connection (the read sees its end).
bool closedByPeer(int fd)
{
    char b[256];
    for (;;) {
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
    }
}

} // namespace

class tst_TdsTsql : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsEveryType_data();
    void readsEveryType();
    void severalResultSetsWithAnErrorBetween();
    void loginFailures_data();
    void loginFailures();
    void badPacketsEndOnlyTheirConnection_data();
    void badPacketsEndOnlyTheirConnection();
    void refusedStarts_data();
    void refusedStarts();

private:
    TsqlRun tsql(const QString &sql, const QString &database = QStringLiteral("TdsTypes"),
                 const QString &password = kPassword);
    TdsEndpointProcess m_endpoint;
    QString m_conf;
    QStringList m_header;
    QVector<QStringList> m_rows;
};

TsqlRun tst_TdsTsql::tsql(const QString &sql, const QString &database, const QString &password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FREETDSCONF"), m_conf);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("tsql"), {QStringLiteral("-S"), QStringLiteral("qvn"), QStringLiteral("-U"), kLogin,
                                     QStringLiteral("-P"), password, QStringLiteral("-D"), database,
                                     QStringLiteral("-o"), QStringLiteral("q")});
    TsqlRun r;
    if (!p.waitForStarted(10000))
        return r;
    p.write((sql + QStringLiteral("\ngo\nquit\n")).toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void tst_TdsTsql::initTestCase()
{
    qvntest::resetTestHome();
    if (QStandardPaths::findExecutable(QStringLiteral("tsql")).isEmpty())
        QVN_SKIP_UNLESS_CI("FreeTDS's tsql (freetds-bin) is not installed; scripts/setup installs it");
    localserver::SqlError err;
    QVERIFY2(localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err.message));
    const QString server = QStringLiteral("(localdb)\\") + kInstance;
    QFile kinds(QStringLiteral(QVN_SOURCE_DIR "/tests/platform/fixtures/tds_kinds.sql"));
    QVERIFY(kinds.open(QIODevice::ReadOnly));
    QVERIFY2(localserver::Instances::runScript(server, QString(), QString::fromUtf8(kinds.readAll()), &err), qPrintable(err.message));

    QString error;
    QVERIFY2(m_endpoint.start(kInstance, kLogin, kPassword, &error), qPrintable(error));
    m_conf = qvntest::testHome() + QStringLiteral("/freetds.conf");
    QFile conf(m_conf);
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(QStringLiteral("[qvn]\n  host = 127.0.0.1\n  port = %1\n  tds version = 7.4\n  encryption = require\n")
                   .arg(m_endpoint.port()).toUtf8());
    conf.close();

    const TsqlRun r = tsql(QStringLiteral("SELECT * FROM dbo.Kinds ORDER BY id"));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QStringList lines = r.out.split(u'\n');
    QVERIFY2(lines.size() >= 4, qPrintable(r.out));
    m_header = lines.at(0).split(u'\t');
    for (int i = 1; i <= 3; ++i)
        m_rows.append(lines.at(i).split(u'\t'));
}

void tst_TdsTsql::cleanupTestCase()
{
    // SIGTERM ends it, and it says so with its exit code.
    QCOMPARE(m_endpoint.stop(), 0);
}

void tst_TdsTsql::readsEveryType_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("largest");
    QTest::addColumn<QString>("smallest");

    // int, bigint, smallint, and tinyint (Transact-SQL)
    QTest::newRow("tinyint") << "ti" << "255" << "0";
    QTest::newRow("smallint") << "si" << "32767" << "-32768";
    QTest::newRow("int") << "i" << "2147483647" << "-2147483648";
    QTest::newRow("bigint") << "bi" << "9223372036854775807" << "-9223372036854775808";
    // bit (Transact-SQL)
    QTest::newRow("bit") << "b" << "1" << "0";
    // decimal and numeric (Transact-SQL)
    QTest::newRow("decimal(38,10)") << "d" << "9999999999999999999999999999.9999999999" << "-9999999999999999999999999999.9999999999";
    QTest::newRow("numeric(5,2)") << "n" << "999.99" << "-999.99";
    // money and smallmoney (Transact-SQL)
    QTest::newRow("money") << "m" << "922337203685477.5807" << "-922337203685477.5808";
    QTest::newRow("smallmoney") << "sm" << "214748.3647" << "-214748.3648";
    // float and real (Transact-SQL); tsql shows a real with nine digits
    QTest::newRow("float") << "f" << "1.7976931348623157e+308" << "-1.7976931348623157e+308";
    QTest::newRow("real") << "r" << "3.39999995e+38" << "-3.39999995e+38";
    // char and varchar (Transact-SQL): char pads with spaces; code page 1252
    QTest::newRow("char(5)") << "c" << "abc  " << "     ";
    QTest::newRow("varchar") << "vc" << QString::fromUtf8("caf\u00e9") << "";
    QTest::newRow("text") << "t" << "long text" << "";
    // nchar and nvarchar (Transact-SQL)
    QTest::newRow("nchar(3)") << "nc" << QString::fromUtf8("\u00c5\u00df\u03a9") << "   ";
    QTest::newRow("nvarchar") << "nvc" << QString::fromUtf8("\u65e5\u672c\u8a9e") << "";
    QTest::newRow("ntext") << "nt" << "ntext" << "";
    // binary and varbinary (Transact-SQL): binary(n) pads with zero bytes
    QTest::newRow("binary(4)") << "bin" << "01020304" << "00000000";
    QTest::newRow("varbinary") << "vb" << "deadbeef" << "";
    QTest::newRow("image") << "img" << "ff" << "";
    // datetime, smalldatetime, date, time, datetime2, datetimeoffset (Transact-SQL): tsql
    // shows them to the minute
    QTest::newRow("datetime") << "dt" << "Dec 31 9999 11:59PM" << "Jan  1 1753 12:00AM";
    QTest::newRow("smalldatetime") << "sdt" << "Jun  6 2079 11:59PM" << "Jan  1 1900 12:00AM";
    QTest::newRow("date") << "da" << "Dec 31 9999 12:00AM" << "Jan  1 1 12:00AM";
    QTest::newRow("time(7)") << "tm" << "Jan  1 1900 11:59PM" << "Jan  1 1900 12:00AM";
    QTest::newRow("datetime2(3)") << "dt2" << "Dec 31 9999 11:59PM" << "Jan  1 1 12:00AM";
    QTest::newRow("datetimeoffset(7)") << "dto" << "Jan  2 2020 03:04AM" << "Jan  1 1 12:00AM";
    // uniqueidentifier (Transact-SQL)
    QTest::newRow("uniqueidentifier") << "g" << "6F9619FF-8B86-D011-B42D-00C04FC964FF" << "00000000-0000-0000-0000-000000000000";
    // xml (Transact-SQL), sql_variant (Transact-SQL)
    QTest::newRow("xml") << "x" << "<a>x</a>" << "";
    QTest::newRow("sql_variant") << "v" << "42" << "text";
    // The (max) types travel in parts (PLP).
    QTest::newRow("nvarchar(max)") << "nvmax" << "max" << "";
    QTest::newRow("varchar(max)") << "vcmax" << "vmax" << "";
    QTest::newRow("varbinary(max)") << "vbmax" << "abcd" << "";
}

void tst_TdsTsql::readsEveryType()
{
    QFETCH(QString, column);
    QFETCH(QString, largest);
    QFETCH(QString, smallest);
    const qsizetype at = m_header.indexOf(column);
    QVERIFY2(at >= 0, qPrintable(m_header.join(u',')));
    QCOMPARE(m_rows.at(0).value(at), largest);
    QCOMPARE(m_rows.at(1).value(at), smallest);
    QCOMPARE(m_rows.at(2).value(at), QStringLiteral("NULL"));
}

void tst_TdsTsql::severalResultSetsWithAnErrorBetween()
{
    // Divide by zero ends its statement only: the result after it still comes.
    const TsqlRun r = tsql(QStringLiteral("SELECT 1 AS a, N'x' AS b; SELECT 1/0 AS z; SELECT id FROM dbo.Kinds WHERE id > 1 ORDER BY id"));
    QVERIFY2(r.out.contains(QStringLiteral("a\tb\n1\tx\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("id\n2\n3\n")), qPrintable(r.out));
    QVERIFY2(r.out.indexOf(QStringLiteral("a\tb")) < r.out.indexOf(QStringLiteral("id\n")), qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("Msg 8134")) && r.err.contains(QStringLiteral("Divide by zero error encountered.")),
             qPrintable(r.err));
}

void tst_TdsTsql::loginFailures_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("wrong password") << "TdsTypes" << "wrong" << QStringList{"Msg 18456", "Login failed for user 'tester'."};
    QTest::newRow("password of another case") << "TdsTypes" << kPassword.toUpper() << QStringList{"Msg 18456"};
    QTest::newRow("missing database") << "NoSuchDb" << kPassword << QStringList{"Msg 4060", "Msg 18456"};
}

void tst_TdsTsql::loginFailures()
{
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(QStringList, messages);
    const TsqlRun r = tsql(QStringLiteral("SELECT 1 AS shouldNotRun"), database, password);
    QVERIFY2(!r.out.contains(QStringLiteral("shouldNotRun")), qPrintable(r.out));
    for (const QString &m : messages)
        QVERIFY2(r.err.contains(m), qPrintable(r.err));
    QVERIFY2(!r.err.contains(kPassword) && !m_endpoint.log().contains(kPassword), "the password is never shown");
}

void tst_TdsTsql::badPacketsEndOnlyTheirConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("length below its header") << QByteArray::fromHex("1201000300000100") << "malformed packet";
    QTest::newRow("oversized packet") << QByteArray::fromHex("1201FFFF00000100") << "oversized packet";
    QTest::newRow("unknown type") << QByteArray::fromHex("7701000800000100") << "unknown packet type";
    QTest::newRow("PRELOGIN without a terminator") << QByteArray::fromHex("120100090000010001") << "malformed PRELOGIN";
    QTest::newRow("LOGIN7 before PRELOGIN") << QByteArray::fromHex("1001000800000100") << "first request is not PRELOGIN";
}

void tst_TdsTsql::badPacketsEndOnlyTheirConnection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // Another connection is open the whole time, and stays open.
    const int other = connectRaw(m_endpoint.port());
    QVERIFY(other >= 0);
    const int fd = connectRaw(m_endpoint.port());
    QVERIFY(fd >= 0);
    QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size()));
    QVERIFY(closedByPeer(fd));
    ::close(fd);
    QTRY_VERIFY2(m_endpoint.log().contains(reason), qPrintable(m_endpoint.log()));
    char b;
    QCOMPARE(::recv(other, &b, 1, MSG_DONTWAIT), ssize_t(-1));   // nothing, and not closed
    ::close(other);
    const TsqlRun r = tsql(QStringLiteral("SELECT 7 AS still"));
    QVERIFY2(r.out.contains(QStringLiteral("still\n7\n")), qPrintable(r.out + r.err));
}

void tst_TdsTsql::refusedStarts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    const QStringList base{"--instance", kInstance, "--port", "0", "--login", kLogin};
    QTest::newRow("another address") << (base + QStringList{"--address", "0.0.0.0"}) << "x" << "127.0.0.1 only";
    QTest::newRow("no password") << base << "" << "QVN_TDS_PASSWORD";
    QTest::newRow("missing instance") << QStringList{"--instance", "NoSuch", "--port", "0", "--login", kLogin} << "x"
                                      << "no local instance";
}

void tst_TdsTsql::refusedStarts()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVN_TDS_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QVN_BINARY_DIR "/qvn-tds"), args);
    QVERIFY(p.waitForFinished(20000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardOutput().contains("listening"));
    QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(message), qPrintable(message));
}

QTEST_GUILESS_MAIN(tst_TdsTsql)
#include "tst_tds_tsql.moc"
