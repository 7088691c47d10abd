// A server that takes the TCP connection and never answers: connecting gives up after the
// login timeout, with the server's name and never the password, and does not hold up the
// program's exit.

#include <QtTest>

#include "LoopbackListener.h"
#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "platform/ado/Connection.h"

#include <QProcess>

#include <unistd.h>

namespace {

const QString kFreeTds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
const QString kPassword = QStringLiteral("Pw-silent!42");
constexpr int kLoginTimeout = 2;   // seconds
constexpr int kGraceMs = 4000;     // what "a few seconds" more may take

using SilentListener = qvntest::LoopbackListener;

} // namespace

class tst_SilentServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void providerGivesUpAfterTheLoginTimeout();
    void getAdoRsGivesUpAfterTheLoginTimeout();
    void qvnSqlGivesUpAndEnds();

private:
    SilentListener m_listener;
};

void tst_SilentServer::initTestCase()
{
    qvntest::resetTestHome();
    if (!QFile::exists(kFreeTds))
        QVN_SKIP_UNLESS_CI("FreeTDS's ODBC driver (tdsodbc) is not installed");
    QVERIFY(m_listener.port() > 0);
    const QString servers = QString::fromLatin1(kRegKeyServers);
    QVERIFY(RegWriteOk(SaveRegString(HKEY_CURRENT_USER, servers, QStringLiteral("OdbcDriver"), kFreeTds)));
    QVERIFY(RegWriteOk(SaveRegDword(HKEY_CURRENT_USER, servers, QStringLiteral("LoginTimeout"), kLoginTimeout)));
}

void tst_SilentServer::providerGivesUpAfterTheLoginTimeout()
{
    ado::ConnectionSpec spec;
    spec.server = m_listener.serverName();
    spec.sqlAuth = true;
    spec.login = QStringLiteral("sa");
    spec.password = kPassword;
    spec.odbcDriver = kFreeTds;
    spec.loginTimeout = kLoginTimeout;
    QElapsedTimer clock;
    clock.start();
    ado::Connection cn;
    ado::Error err;
    QVERIFY(!cn.open(spec, &err));
    QVERIFY2(clock.elapsed() < kLoginTimeout * 1000 + kGraceMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(err.sqlState, QStringLiteral("HYT00"));
    QVERIFY2(err.description.startsWith(QLatin1String("Login timeout expired")), qPrintable(err.description));
    QVERIFY(err.description.contains(spec.server));
    QVERIFY(!err.description.contains(kPassword));
}

void tst_SilentServer::getAdoRsGivesUpAfterTheLoginTimeout()
{
    ServerInfo server;
    server.strName = m_listener.serverName();
    server.blnSQLAuth = true;
    server.strLoginName = QStringLiteral("sa");
    server.strPassword = kPassword;
    gblnNoErrorMessages = true;
    QElapsedTimer clock;
    clock.start();
    ado::Recordset rs;
    long number = 0;
    QString description;
    QCOMPARE(GetAdoRS(server, 1, QStringLiteral("SELECT 1"), rs, QStringLiteral("master"), &number,
                      &description),
             -1L);
    gblnNoErrorMessages = false;
    QVERIFY2(clock.elapsed() < kLoginTimeout * 1000 + kGraceMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(description.startsWith(QLatin1String("Login timeout expired")), qPrintable(description));
    QVERIFY(description.contains(server.strName));
    QVERIFY(!description.contains(kPassword));
}

void tst_SilentServer::qvnSqlGivesUpAndEnds()
{
    // qvn-sql reads the same settings store (this test's home), so it has the short timeout.
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(QVN_BINARY_DIR "/qvn-sql"),
            {"-S", m_listener.serverName(), "-U", "sa", "-P", kPassword, "-Q", "SELECT 1"});
    QVERIFY(p.waitForStarted(30000));
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(kLoginTimeout * 1000 + kGraceMs + 3000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY2(ended, "qvn-sql still waits for the silent server");
    // The abandoned connect did not hold up, or abort, the exit.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() > 0);
    QVERIFY(clock.elapsed() < kLoginTimeout * 1000 + kGraceMs + 1000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(out.contains(QLatin1String("Login timeout expired")), qPrintable(out));
    QVERIFY(out.contains(m_listener.serverName()));
    QVERIFY(!out.contains(kPassword));
}

QTEST_MAIN(tst_SilentServer)
#include "tst_silentserver.moc"
