// Sessions kept and lent again: which commands spoil a session, how many sessions a
// table-structure read and a long run open, and that a spoilt, busy or stale session is
// never lent.

#include <QtTest>

#include "CatalogFixture.h"
#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "catalog/TableStructure.h"
#include "core/Settings.h"
#include "platform/localserver/Functions.h"
#include "platform/localserver/LocalServer.h"

#include <QProcess>
#include <sqlite3.h>

namespace {

const QString kInstance = QStringLiteral("QvnSessions");

QString wideTable()
{
    QString sql = QStringLiteral("CREATE TABLE dbo.Wide (Id int NOT NULL PRIMARY KEY");
    for (int i = 1; i <= 40; ++i)
        sql += QStringLiteral(",\n C%1 int NOT NULL CONSTRAINT DF_Wide_C%1 DEFAULT (%1)").arg(i);
    return sql + QStringLiteral(")\n");
}

QString scalar(ServerInfo &server, const QString &db, const QString &sql)
{
    ado::Recordset rs;
    if (GetAdoRS(server, ado::adCmdText, sql, rs, db) == -1 || !rs.isOpen() || rs.eof())
        return QStringLiteral("<failed>");
    return rs.text(0);
}

/// Runs qvn-sql (another program on the same instance) with `args`; its output, or why it failed.
bool runQvnSql(const QStringList &args, QString *output)
{
    QProcess p;
    p.start(QStringLiteral(QVN_BINARY_DIR "/qvn-sql"), QStringList{"-S", "(localdb)\\" + kInstance, "-b"} + args);
    if (!p.waitForStarted(30000))
        return false;
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(60000);
    *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    if (!ended)
        p.kill();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// What SQLite's own check says of the file at `path` (with the server's collation known).
QString integrityOf(const QString &path)
{
    sqlite3 *db = nullptr;
    QString verdict = QStringLiteral("<not opened>");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
            return localserver::tsqlCompare(static_cast<const char *>(a), n1, static_cast<const char *>(b), n2);
        });
        sqlite3_stmt *s = nullptr;
        QStringList lines;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        verdict = lines.join(u'\n');
    }
    sqlite3_close(db);
    return verdict;
}

} // namespace

class tst_Sessions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandsThatSpoilASession_data();
    void commandsThatSpoilASession();
    void keyHoldsNoPassword();
    void queriesShareOneSession();
    void spoiltSessionIsClosed_data();
    void spoiltSessionIsClosed();
    void streamingResultKeepsItsSession();
    void structureReadOpensOneSession();
    void leaseHoldsOneSessionPerSide();
    void droppedDatabaseIsNotReadThroughAnOldSession();
    void databaseMadeAgainByAnotherProgram_data();
    void databaseMadeAgainByAnotherProgram();

private:
    ServerInfo m_server;
    qvntest::ScriptedAnswerer *m_answers = nullptr;
};

void tst_Sessions::initTestCase()
{
    qvntest::resetTestHome();
    m_answers = new qvntest::ScriptedAnswerer;
    QString error;
    QVERIFY2(catfix::buildInstance(kInstance, localserver::VersionProfile::Current, {}, &error),
             qPrintable(error));
    QVERIFY2(catfix::runSql(kInstance, QString(),
                            QStringLiteral("CREATE DATABASE Shop\nGO\nCREATE DATABASE Shop2\nGO\nUSE Shop\nGO\n")
                                + QStringLiteral("CREATE TABLE dbo.T (Id int NOT NULL)\nGO\n") + wideTable(),
                            &error),
             qPrintable(error));
    m_server = catfix::localServer(kInstance, localserver::VersionProfile::Current);
}

void tst_Sessions::init()
{

    gblnNoErrorMessages = false;
    glngCursorLocation = ado::adUseServer;
    MessageService::clearHistory();
    ado::SessionCache::instance().clear();
}

void tst_Sessions::cleanup()
{
    if (!MessageService::history().isEmpty())
        QFAIL(qPrintable(QStringLiteral("reported: ") + MessageService::history().first().text));
}

void tst_Sessions::commandsThatSpoilASession_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("spoils");
    QTest::newRow("select") << "SELECT 1" << false;
    QTest::newRow("use") << "USE master SELECT 1" << true;
    QTest::newRow("use in exec") << "EXEC('USE master') SELECT 1" << false;
    QTest::newRow("words in literal and comment") << "SELECT 'USE x; SET NOCOUNT ON' -- BEGIN TRAN" << false;
    QTest::newRow("set nocount") << "SET NOCOUNT ON; SELECT 1" << true;
    QTest::newRow("set identity_insert") << "SET IDENTITY_INSERT dbo.T ON" << true;
    QTest::newRow("set isolation") << "SET TRANSACTION ISOLATION LEVEL SNAPSHOT" << true;
    QTest::newRow("set variable") << "DECLARE @x int SET @x = 1 SELECT @x" << false;
    QTest::newRow("update set") << "UPDATE dbo.T SET Id = 1, [Id] += 2" << false;
    QTest::newRow("update set qualified") << "UPDATE t SET t.Id = 1 FROM dbo.T t" << false;
    QTest::newRow("begin tran") << "BEGIN TRAN UPDATE dbo.T SET Id = 1" << true;
    QTest::newRow("try catch") << "BEGIN TRY SELECT 1 END TRY BEGIN CATCH SELECT 2 END CATCH" << false;
    QTest::newRow("temp table") << "CREATE TABLE #work (i int)" << true;
    QTest::newRow("cursor") << "DECLARE c CURSOR FOR SELECT 1" << true;
    QTest::newRow("execute as") << "EXECUTE AS USER = 'u'" << true;
    QTest::newRow("drop database") << "DROP DATABASE Old" << true;
    QTest::newRow("unreadable") << "SELECT 'unclosed" << true;
}

void tst_Sessions::commandsThatSpoilASession()
{
    QFETCH(QString, sql);
    QFETCH(bool, spoils);
    QCOMPARE(ado::changesSessionState(sql, ado::adCmdText), spoils);
}

void tst_Sessions::keyHoldsNoPassword()
{
    ado::ConnectionSpec a;
    a.server = QStringLiteral("srv");
    a.sqlAuth = true;
    a.login = QStringLiteral("sa");
    a.password = QStringLiteral("Tr0ub4dor&3");
    ado::ConnectionSpec b = a;
    b.password = QStringLiteral("other");
    QVERIFY(!ado::sessionKey(a).contains(a.password));
    QVERIFY(ado::sessionKey(a) != ado::sessionKey(b));
    QCOMPARE(ado::sessionKey(a), ado::sessionKey(a));
}

void tst_Sessions::queriesShareOneSession()
{
    const quint64 before = ado::SessionCache::sessionsOpened();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT COUNT(*) FROM dbo.T")),
                 QStringLiteral("0"));
    QCOMPARE(ExecAdoCmd(m_server, ado::adCmdText, QStringLiteral("INSERT INTO dbo.T VALUES (1)"),
                        QStringLiteral("Shop")), 0L);
    QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT COUNT(*) FROM dbo.T")),
             QStringLiteral("1"));
    QCOMPARE(ExecAdoCmd(m_server, ado::adCmdText, QStringLiteral("DELETE FROM dbo.T"), QStringLiteral("Shop")), 0L);
    QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(1));
    // Another database is another description.
    QCOMPARE(scalar(m_server, QStringLiteral("Shop2"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop2"));
    QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(2));
}

void tst_Sessions::spoiltSessionIsClosed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("fails");
    QTest::newRow("use") << "USE master SELECT 1" << false;
    QTest::newRow("set") << "SET NOCOUNT ON SELECT 1" << false;
    QTest::newRow("transaction") << "BEGIN TRAN SELECT 1" << false;
    QTest::newRow("failure") << "SELECT * FROM dbo.Missing" << true;
}

void tst_Sessions::spoiltSessionIsClosed()
{
    QFETCH(QString, sql);
    QFETCH(bool, fails);
    QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop"));
    const quint64 before = ado::SessionCache::sessionsOpened();
    {
        gblnNoErrorMessages = true;
        ado::Recordset rs;
        QCOMPARE(GetAdoRS(m_server, ado::adCmdText, sql, rs, QStringLiteral("Shop")) == -1, fails);
        gblnNoErrorMessages = false;
    }
    QCOMPARE(ado::SessionCache::instance().idleCount(), 0);
    // The next query gets a new session, in the database it asks for.
    QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop"));
    QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(1));
}

void tst_Sessions::streamingResultKeepsItsSession()
{
    // A server-side result still being read holds its session: the next query gets another.
    ado::Recordset first;
    QCOMPARE(GetAdoRS(m_server, ado::adCmdText, QStringLiteral("SELECT name FROM sys.objects ORDER BY name"),
                      first, QStringLiteral("Shop")), 0L);
    QVERIFY(first.isOpen() && !first.eof());
    const QString firstName = first.text(0);
    const quint64 before = ado::SessionCache::sessionsOpened();
    QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT COUNT(*) FROM dbo.T")), QStringLiteral("0"));
    QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(1));
    int rows = 0;
    for (first.moveFirst(); !first.eof(); first.moveNext())
        ++rows;
    QVERIFY(rows > 1);
    first.moveFirst();
    QCOMPARE(first.text(0), firstName);
    first.close();
    // Both are free now and lent again.
    QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT 1")), QStringLiteral("1"));
    QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(1));
}

void tst_Sessions::structureReadOpensOneSession()
{
    const long id = catfix::objectId(m_server, QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Wide"));
    QVERIFY(id > 0);
    for (long objectId : {0L, id}) {
        ado::SessionCache::instance().clear();
        const quint64 before = ado::SessionCache::sessionsOpened();
        QString text;
        QVector<ColumnInfo> columns;
        long lastIndex = -1;
        long ignored = 0;
        QVERIFY(GetTableStructure(m_server, QStringLiteral("Shop"), QStringLiteral("Wide"), text, columns,
                                  lastIndex, false, ignored, 0, objectId, QString()));
        QVERIFY(ado::SessionCache::sessionsOpened() - before <= 1);
        QCOMPARE(lastIndex, 40L);
        QCOMPARE(text.count(QStringLiteral(" DEFAULT ")), 40);
        QVERIFY2(columns.at(40).strDefinition.startsWith(
                     QStringLiteral("[C40] [int] NOT NULL CONSTRAINT [DF_Wide_C40] DEFAULT ")),
                 qPrintable(columns.at(40).strDefinition));
        QVERIFY(!columns.at(0).strDefinition.contains(QStringLiteral("DEFAULT")));
    }
}

void tst_Sessions::leaseHoldsOneSessionPerSide()
{
    const quint64 before = ado::SessionCache::sessionsOpened();
    {
        const ServerSessionLease source(m_server, QStringLiteral("Shop"));
        const ServerSessionLease target(m_server, QStringLiteral("Shop2"));
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop"));
            QCOMPARE(scalar(m_server, QStringLiteral("Shop2"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop2"));
        }
        QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(2));
        // A command that spoils the held session: the lease goes on with a new one.
        QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("USE Shop2 SELECT DB_NAME()")),
                 QStringLiteral("Shop2"));
        QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop"));
        QCOMPARE(scalar(m_server, QStringLiteral("Shop"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Shop"));
        QCOMPARE(ado::SessionCache::sessionsOpened() - before, quint64(3));
    }
    QCOMPARE(ado::SessionCache::instance().idleCount(), 2);
}

void tst_Sessions::droppedDatabaseIsNotReadThroughAnOldSession()
{
    QString error;
    QVERIFY2(catfix::runSql(kInstance, QString(), QStringLiteral("CREATE DATABASE Gone\nGO\nUSE Gone\nGO\nCREATE TABLE dbo.A (i int)\n"), &error),
             qPrintable(error));
    QCOMPARE(scalar(m_server, QStringLiteral("Gone"), QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE xtype = 'U'")), QStringLiteral("1"));
    QVERIFY(ado::SessionCache::instance().idleCount() > 0);
    QCOMPARE(ExecAdoCmd(m_server, ado::adCmdText, QStringLiteral("DROP DATABASE Gone"), QStringLiteral("master")), 0L);
    QVERIFY2(catfix::runSql(kInstance, QString(), QStringLiteral("CREATE DATABASE Gone\nGO\nUSE Gone\nGO\nCREATE TABLE dbo.B (i int)\nGO\nCREATE TABLE dbo.C (i int)\n"), &error),
             qPrintable(error));
    QCOMPARE(scalar(m_server, QStringLiteral("Gone"), QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE xtype = 'U'")), QStringLiteral("2"));
}

void tst_Sessions::databaseMadeAgainByAnotherProgram_data()
{
    // How a session meets the database between two uses: kept idle in the cache, held by a
    // run's lease, or attached beside master by a name of three parts.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("madeAgain");
    QTest::newRow("kept, made again") << "kept" << true;
    QTest::newRow("held, made again") << "held" << true;
    QTest::newRow("other database, made again") << "other" << true;
    QTest::newRow("kept, dropped") << "kept" << false;
    QTest::newRow("held, dropped") << "held" << false;
}

void tst_Sessions::databaseMadeAgainByAnotherProgram()
{
    QFETCH(QString, holder);
    QFETCH(bool, madeAgain);
    static int round = 0;
    const QString db = QStringLiteral("Again%1").arg(++round);
    QString error;
    QVERIFY2(catfix::runSql(kInstance, QString(),
                            QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\nCREATE TABLE dbo.A (i int)\n"
                                           "CREATE TABLE dbo.B (i int)\nINSERT dbo.A VALUES (1)\n").arg(db),
                            &error),
             qPrintable(error));
    // Read through the database's own session, or through master's naming it.
    const bool other = holder == QLatin1String("other");
    const QString sessionDb = other ? QStringLiteral("master") : db;
    const QString prefix = other ? db + QStringLiteral(".") : QString();
    const QString tables = QStringLiteral("SELECT COUNT(*) FROM %1sys.objects WHERE type = 'U'").arg(prefix);
    std::unique_ptr<ServerSessionLease> lease;
    if (holder == QLatin1String("held"))
        lease = std::make_unique<ServerSessionLease>(m_server, sessionDb);
    const quint64 before = ado::SessionCache::sessionsOpened();
    QCOMPARE(scalar(m_server, sessionDb, tables), QStringLiteral("2"));
    QCOMPARE(scalar(m_server, sessionDb, QStringLiteral("SELECT COUNT(*) FROM %1dbo.A").arg(prefix)), QStringLiteral("1"));

    QString output;
    QVERIFY2(runQvnSql({"-Q", QStringLiteral("DROP DATABASE %1").arg(db)}, &output), qPrintable(output));
    if (madeAgain)
        QVERIFY2(runQvnSql({"-Q", QStringLiteral("CREATE DATABASE %1").arg(db)}, &output)
                     && runQvnSql({"-d", db, "-Q", "CREATE TABLE dbo.Only (i int) INSERT dbo.Only VALUES (1)"}, &output),
                 qPrintable(output));

    if (!madeAgain) {
        // Never the old file's tables: the database is missing, as the server says.
        gblnNoErrorMessages = true;
        QCOMPARE(scalar(m_server, sessionDb, tables), QStringLiteral("<failed>"));
        gblnNoErrorMessages = false;
        MessageService::clearHistory();
        return;
    }
    QCOMPARE(scalar(m_server, sessionDb, tables), QStringLiteral("1"));
    // Written through the new file, and still there once every old session is closed.
    QCOMPARE(ExecAdoCmd(m_server, ado::adCmdText, QStringLiteral("INSERT %1dbo.Only VALUES (2)").arg(prefix), sessionDb), 0L);
    QCOMPARE(scalar(m_server, sessionDb, QStringLiteral("SELECT COUNT(*) FROM %1dbo.Only").arg(prefix)), QStringLiteral("2"));
    if (!other)
        QVERIFY(ado::SessionCache::sessionsOpened() - before <= 2);
    lease.reset();
    ado::SessionCache::instance().clear();
    QVERIFY2(runQvnSql({"-d", db, "-Q", "SET NOCOUNT ON SELECT COUNT(*) AS n FROM dbo.Only"}, &output), qPrintable(output));
    QCOMPARE(output.trimmed().split(u'\n').last().trimmed(), QStringLiteral("2"));
    const QString file = localserver::Instances::folder(kInstance) + QLatin1Char('/') + db + QStringLiteral(".mdf");
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(integrityOf(file), QStringLiteral("ok"));
}

QTEST_MAIN(tst_Sessions)
#include "tst_sessions.moc"
