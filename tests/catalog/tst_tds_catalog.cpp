// The program's catalog reading through the ODBC provider, unixODBC and FreeTDS (encryption
// required, a SQL login) to the TDS endpoint over a local instance: the database
// information report of each demo database reads as it does through the built-in provider.

#include "CatalogFixture.h"
#include "TdsEndpointProcess.h"
#include "TestSupport.h"

#include "catalog/DbInfoReport.h"
#include "catalog/Schemas.h"
#include "core/Settings.h"
#include "platform/ado/odbc/OdbcConnectionString.h"

#include <QtTest>

using localserver::VersionProfile;

namespace {

const QString kInstance = QStringLiteral("TdsCat");
const QString kLogin = QStringLiteral("reader");
const QString kPassword = QStringLiteral("Cat}alog;1");

QString report(ServerInfo &server, const QString &db)
{
    DbInfoProgress progress;
    progress.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 30)); };
    QString text;
    if (!BuildDbInfoReport(server, db, Target, progress, text))
        return QStringLiteral("(the report failed)");
    return text;
}

} // namespace

class tst_TdsCatalog : public QObject
{
    Q_OBJECT

    TdsEndpointProcess m_endpoint;
    ServerInfo m_local;
    ServerInfo m_remote;

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        if (!ado::odbc::installedDrivers().contains(QStringLiteral("FreeTDS")))
            QVN_SKIP_UNLESS_CI("FreeTDS's ODBC driver is not registered; scripts/setup registers it");
        QString error;
        QVERIFY2(catfix::buildInstance(kInstance, VersionProfile::Current,
                                       {QStringLiteral("samples/QvnDemo_v1.sql"), QStringLiteral("samples/QvnDemo_v2.sql")},
                                       &error),
                 qPrintable(error));
        QVERIFY2(m_endpoint.start(kInstance, kLogin, kPassword, &error), qPrintable(error));
        m_local = catfix::localServer(kInstance, VersionProfile::Current);
        m_remote = m_local;
        m_remote.strName = m_endpoint.server();
        m_remote.blnLocalDb = false;
        m_remote.blnSQLAuth = true;
        m_remote.strLoginName = kLogin;
        m_remote.strPassword = kPassword;
    }
    void cleanupTestCase() { QCOMPARE(m_endpoint.stop(), 0); }
    void init()
    {
        gblnIgnoreSysObjects = true;
        ClearSchemaFilter(Source);
        ClearSchemaFilter(Target);
    }

    void dbInfoReportReadsAlike_data()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("v1") << "QvnDemo_v1";
        QTest::newRow("v2") << "QvnDemo_v2";
    }
    void dbInfoReportReadsAlike()
    {
        QFETCH(QString, db);
        const QString local = report(m_local, db);
        QVERIFY2(local.contains(QStringLiteral("Database:")), qPrintable(local.left(500)));
        QString remote = report(m_remote, db);
        remote.replace(m_remote.strName, m_local.strName);
        const QStringList r = remote.split(QStringLiteral("\r\n"));
        const QStringList l = local.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < qMin(r.size(), l.size()); ++i)
            QCOMPARE(r.at(i), l.at(i));
        QCOMPARE(r.size(), l.size());
    }
};

QTEST_MAIN(tst_TdsCatalog)
#include "tst_tds_catalog.moc"
