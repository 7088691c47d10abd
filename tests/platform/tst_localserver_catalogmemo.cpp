// A session keeps what OBJECTPROPERTY, INDEXPROPERTY and SCHEMA_NAME read of the catalog
// from one statement to the next while the database stays as it was. Whatever changes it (DDL
// in this session or in another, a rolled-back CREATE, another database after USE) is seen
// by the next statement: the session answers as a session opened afresh would. A statement
// reading the catalog maps the database's file into memory: a file grown or shrunk by another
// connection since is read as it is now.

#include "platform/localserver/Functions.h"
#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>
#include <sqlite3.h>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\CatalogMemo");

// More tables, procedures and indexes than a statement looks up one by one, so that the
// lists below read the whole catalog at once. Other's first objects are procedures where
// Memo has tables: both databases number their objects alike.
QString fixture()
{
    QString s = QStringLiteral("CREATE DATABASE Other\nGO\nUSE Other\nGO\n");
    for (int i = 0; i < 12; ++i)
        s += QStringLiteral("CREATE PROCEDURE dbo.OtherProc%1 AS SELECT %1\nGO\n").arg(i, 2, 10, QLatin1Char('0'));
    s += QStringLiteral("CREATE TABLE dbo.OtherTable (Id int NOT NULL CONSTRAINT PK_OtherTable PRIMARY KEY)\nGO\n");
    s += QStringLiteral("CREATE DATABASE Memo\nGO\nUSE Memo\nGO\n");
    for (int i = 0; i < 12; ++i)
        s += QStringLiteral("CREATE TABLE dbo.T%1 (Id int NOT NULL CONSTRAINT PK_T%1 PRIMARY KEY CLUSTERED, Name nvarchar(20) NULL)\nGO\n")
                 .arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 10; ++i)
        s += QStringLiteral("CREATE PROCEDURE dbo.P%1 AS SELECT %1\nGO\n").arg(i, 2, 10, QLatin1Char('0'));
    return s;
}

// The catalog as the object lists and the table scripts ask for it.
const QString kTables = QStringLiteral("select name, SCHEMA_NAME(OBJECTPROPERTY(id, 'SchemaId')) from sysobjects "
                                       "where OBJECTPROPERTY(id, N'IsUserTable') = 1 order by name");
const QString kProcedures = QStringLiteral("select name from sysobjects where OBJECTPROPERTY(id, N'IsProcedure') = 1 order by name");
const QString kIndexes = QStringLiteral(
    "SELECT so.name, si.name, INDEXPROPERTY(si.id, si.name, 'IsUnique'), INDEXPROPERTY(si.id, si.name, 'IsClustered'), "
    "INDEXPROPERTY(si.id, si.name, 'IsStatistics') FROM sysindexes si JOIN sysobjects so ON so.id = si.id "
    "WHERE si.indid BETWEEN 1 AND 254 ORDER BY so.name, si.name");

} // namespace

class TestLocalServerCatalogMemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void changeIsSeen_data();
    void changeIsSeen();
    void rolledBackCreate();
    void otherDatabaseAfterUse();
    void indexNameInTheCollation();
    void objectsAskedInAnyOrder();
    void indexPropertyNames_data();
    void indexPropertyNames();
    void indexPropertyNamedByEachRow();
    void fileGrownAndShrunk();

private:
    static std::unique_ptr<Session> session() { return connectTo(kServer, QStringLiteral("Memo")); }
};

void TestLocalServerCatalogMemo::initTestCase()
{
    qvntest::resetTestHome();
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("CatalogMemo"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(kServer, QString(), fixture(), &err),
             qPrintable(QStringLiteral("line %1: %2").arg(err.line).arg(err.message)));
}

void TestLocalServerCatalogMemo::changeIsSeen_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<bool>("sameSession");

    for (const bool same : {false, true}) {
        const char *where = same ? "this session" : "another session";
        QTest::addRow("table created in %s", where) << kTables << "CREATE TABLE dbo.TNew (Id int NULL)" << "DROP TABLE dbo.TNew" << same;
        QTest::addRow("table dropped in %s", where)
            << kTables << "DROP TABLE dbo.T05"
            << "CREATE TABLE dbo.T05 (Id int NOT NULL CONSTRAINT PK_T05 PRIMARY KEY CLUSTERED, Name nvarchar(20) NULL)" << same;
        QTest::addRow("table created in a new schema in %s", where)
            << kTables << "CREATE SCHEMA Added\nGO\nCREATE TABLE Added.TNew (Id int NULL)"
            << "DROP TABLE Added.TNew\nGO\nDROP SCHEMA Added" << same;
        QTest::addRow("procedure created in %s", where) << kProcedures << "CREATE PROCEDURE dbo.PNew AS SELECT 1"
                                                        << "DROP PROCEDURE dbo.PNew" << same;
        QTest::addRow("index created in %s", where) << kIndexes << "CREATE UNIQUE INDEX IX_New ON dbo.T03 (Name)"
                                                    << "DROP INDEX IX_New ON dbo.T03" << same;
        QTest::addRow("primary key dropped in %s", where) << kIndexes << "ALTER TABLE dbo.T04 DROP CONSTRAINT PK_T04"
                                                          << "ALTER TABLE dbo.T04 ADD CONSTRAINT PK_T04 PRIMARY KEY CLUSTERED (Id)" << same;
    }
}

void TestLocalServerCatalogMemo::changeIsSeen()
{
    QFETCH(QString, query);
    QFETCH(QString, change);
    QFETCH(QString, undo);
    QFETCH(bool, sameSession);
    auto reader = session();
    auto other = session();
    QVERIFY(reader && other);
    Session *writer = sameSession ? reader.get() : other.get();
    auto run = [](Session *s, const QString &script) {
        for (const QString &batch : script.split(QStringLiteral("\nGO\n"))) {
            int error = 0;
            rows(s, batch, &error);
            QCOMPARE(error, 0);
        }
    };

    // Asked twice, so that the second answer comes from what the first read.
    const QStringList before = rows(reader.get(), query);
    QCOMPARE(rows(reader.get(), query), before);
    QVERIFY(before.size() > 8);
    run(writer, change);
    const QStringList after = rows(reader.get(), query);
    QCOMPARE(after, rows(session().get(), query));
    QVERIFY(after != before);
    run(writer, undo);
    QCOMPARE(rows(reader.get(), query), before);
}

void TestLocalServerCatalogMemo::rolledBackCreate()
{
    auto s = session();
    QVERIFY(s);
    const QStringList before = rows(s.get(), kTables);
    int error = 0;
    rows(s.get(), QStringLiteral("BEGIN TRANSACTION"), &error);
    rows(s.get(), QStringLiteral("CREATE TABLE dbo.TGone (Id int NULL)"), &error);
    QCOMPARE(error, 0);
    QVERIFY(rows(s.get(), kTables).contains(QStringLiteral("TGone|dbo")));
    rows(s.get(), QStringLiteral("ROLLBACK"), &error);
    QCOMPARE(error, 0);
    QCOMPARE(rows(s.get(), kTables), before);
}

void TestLocalServerCatalogMemo::otherDatabaseAfterUse()
{
    auto s = session();
    QVERIFY(s);
    QCOMPARE(rows(s.get(), kTables).size(), 12);
    QVERIFY(rows(s.get(), kProcedures).contains(QStringLiteral("P00")));
    int error = 0;
    rows(s.get(), QStringLiteral("USE Other"), &error);
    QCOMPARE(error, 0);
    QCOMPARE(rows(s.get(), kTables), QStringList{QStringLiteral("OtherTable|dbo")});
    QCOMPARE(rows(s.get(), kProcedures).size(), 12);
    QCOMPARE(rows(s.get(), kIndexes), rows(connectTo(kServer, QStringLiteral("Other")).get(), kIndexes));
}

void TestLocalServerCatalogMemo::indexNameInTheCollation()
{
    // Names asked in another letter case and with trailing blanks are found, another
    // table's index is not, whether the statement looks each index up or reads them all.
    QString many;
    for (int i = 0; i < 12; ++i)
        many += QStringLiteral(", INDEXPROPERTY(OBJECT_ID('dbo.T%1'), 'pk_t%1  ', 'IsClustered')").arg(i, 2, 10, QLatin1Char('0'));
    const QString few = QStringLiteral(", INDEXPROPERTY(OBJECT_ID('dbo.T00'), 'pk_t00  ', 'IsClustered'), "
                                       "INDEXPROPERTY(OBJECT_ID('dbo.T00'), 'PK_T01', 'IsClustered')");
    QCOMPARE(rows(session().get(), QStringLiteral("SELECT 0") + few), QStringList{QStringLiteral("0|1|NULL")});
    QCOMPARE(rows(session().get(), QStringLiteral("SELECT 0") + many + few),
             QStringList{QStringLiteral("0") + QStringLiteral("|1").repeated(12) + QStringLiteral("|1|NULL")});
}

void TestLocalServerCatalogMemo::objectsAskedInAnyOrder()
{
    // A statement asking about every object, newest first, and about ids next to theirs that
    // name no object (NULL, as OBJECTPROPERTY's documentation says of an id that is not an
    // object's), answers what statements asking about one object each answer.
    auto s = session();
    QVERIFY(s);
    const QString asked = QStringLiteral("OBJECTPROPERTY(%1, N'IsUserTable'), OBJECTPROPERTY(%1, N'IsProcedure'), "
                                         "OBJECTPROPERTY(%1 + 1, N'IsUserTable'), OBJECTPROPERTY(-%1, 'SchemaId')");
    const QStringList all = rows(s.get(), QStringLiteral("SELECT id, ") + asked.arg(QStringLiteral("id"))
                                              + QStringLiteral(" FROM sysobjects ORDER BY id DESC"));
    QVERIFY(all.size() > 8);
    QStringList oneByOne;
    for (const QString &row : all) {
        const QString id = row.section(u'|', 0, 0);
        oneByOne += rows(s.get(), QStringLiteral("SELECT %1, ").arg(id) + asked.arg(id));
    }
    QCOMPARE(all, oneByOne);
    QVERIFY(all.contains(QStringLiteral("%1|1|0|NULL|NULL").arg(rows(s.get(), QStringLiteral("SELECT OBJECT_ID('dbo.T03')")).value(0))));
    QVERIFY(all.contains(QStringLiteral("%1|0|1|NULL|NULL").arg(rows(s.get(), QStringLiteral("SELECT OBJECT_ID('dbo.P03')")).value(0))));
}

void TestLocalServerCatalogMemo::indexPropertyNames_data()
{
    // SQL Server's answers for a clustered primary key, from INDEXPROPERTY's documentation
    // (learn.microsoft.com, "INDEXPROPERTY (Transact-SQL)"): 1 = True, 0 = False, the index's
    // id, and NULL for a name that is not a valid property. Names in another letter case or
    // with blanks after them are read as the server's default (case-insensitive) collation
    // compares text.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("answer");
    QTest::newRow("IsClustered") << "IsClustered" << "1";
    QTest::newRow("upper case") << "ISUNIQUE" << "1";
    QTest::newRow("trailing blanks") << "isclustered   " << "1";
    QTest::newRow("IndexID of the clustered index") << "IndexID" << "1";
    QTest::newRow("IsStatistics of an index") << "IsStatistics" << "0";
    QTest::newRow("IsHypothetical") << "IsHypothetical" << "0";
    QTest::newRow("IsFulltextKey") << "IsFulltextKey" << "0";
    QTest::newRow("unknown property") << "IsClusteredIndex" << "NULL";
    QTest::newRow("unknown property beyond ASCII") << QStringLiteral("IsClustered\u00e9") << "NULL";
}

void TestLocalServerCatalogMemo::indexPropertyNames()
{
    QFETCH(QString, property);
    QFETCH(QString, answer);
    // Asked of one index and of every table's key in one statement (the catalog read whole).
    QString many;
    for (int i = 0; i < 12; ++i)
        many += QStringLiteral(", INDEXPROPERTY(OBJECT_ID('dbo.T%1'), 'PK_T%1', N'%2')").arg(i, 2, 10, QLatin1Char('0')).arg(property);
    QCOMPARE(rows(session().get(), QStringLiteral("SELECT 0, INDEXPROPERTY(OBJECT_ID('dbo.T00'), 'PK_T00', N'%1')").arg(property)),
             QStringList{QStringLiteral("0|") + answer});
    QCOMPARE(rows(session().get(), QStringLiteral("SELECT 0") + many),
             QStringList{QStringLiteral("0") + (u'|' + answer).repeated(12)});
}

void TestLocalServerCatalogMemo::indexPropertyNamedByEachRow()
{
    // A property that each row names for itself is read for that row, as the statements
    // asking one property each answer (the rows above).
    const QStringList asked = rows(session().get(),
                                   QStringLiteral("SELECT name, INDEXPROPERTY(OBJECT_ID('dbo.T00'), 'PK_T00', CASE name "
                                                  "WHEN 'T00' THEN 'IsClustered' WHEN 'T01' THEN 'IsStatistics' "
                                                  "WHEN 'T02' THEN 'IndexID' WHEN 'T03' THEN 'IsClusteredIndex' ELSE 'IsUnique' END) "
                                                  "FROM sysobjects WHERE name IN ('T00', 'T01', 'T02', 'T03', 'T04') ORDER BY name"));
    QCOMPARE(asked, (QStringList{QStringLiteral("T00|1"), QStringLiteral("T01|0"), QStringLiteral("T02|1"),
                                 QStringLiteral("T03|NULL"), QStringLiteral("T04|1")}));
}

void TestLocalServerCatalogMemo::fileGrownAndShrunk()
{
    auto reader = session();
    auto other = session();
    QVERIFY(reader && other);
    const QStringList files = QDir(Instances::folder(QStringLiteral("CatalogMemo"))).entryList({QStringLiteral("Memo*.mdf")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString path = Instances::folder(QStringLiteral("CatalogMemo")) + u'/' + files.first();
    // A connection of its own, as another program's: the log copied into the file and cut to
    // nothing, or the whole file rewritten.
    auto maintain = [file = path.toUtf8()](const char *sql) {
        FunctionContext functions;   // the collations the file's tables and indexes name
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        functions.db = db;
        registerFunctions(db, &functions);
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        return rc;
    };
    auto run = [](Session *s, const QString &sql) {
        int error = 0;
        rows(s, sql, &error);
        QCOMPARE(error, 0);
    };

    const QStringList before = rows(reader.get(), kTables);
    const qint64 small = QFileInfo(path).size();
    // Some megabytes of rows, then tables whose catalog rows go to pages past them.
    run(other.get(), QStringLiteral("CREATE TABLE dbo.Filler (k int, t varchar(2000))"));
    run(other.get(), QStringLiteral("INSERT INTO dbo.Filler VALUES (1, REPLICATE('a', 2000))\n"
                                    "DECLARE @n int = 1\n"
                                    "WHILE @n < 2048 BEGIN INSERT INTO dbo.Filler SELECT k + @n, t FROM dbo.Filler; SET @n = @n * 2 END"));
    QString late;
    for (int i = 0; i < 40; ++i)
        late += QStringLiteral("CREATE TABLE dbo.Late%1 (Id int NOT NULL, Name nvarchar(100) NULL, Code varchar(30) NULL)\n").arg(i, 2, 10, QLatin1Char('0'));
    run(other.get(), late);
    QCOMPARE(maintain("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    QVERIFY2(QFileInfo(path).size() > small + 3 * 1024 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
    const QStringList grown = rows(reader.get(), kTables);
    QCOMPARE(grown, rows(session().get(), kTables));
    QCOMPARE(grown.size(), before.size() + 41);

    // Back as it was, the file rewritten smaller than the part of it the reader mapped.
    QString drop = QStringLiteral("DROP TABLE dbo.Filler\n");
    for (int i = 0; i < 40; ++i)
        drop += QStringLiteral("DROP TABLE dbo.Late%1\n").arg(i, 2, 10, QLatin1Char('0'));
    run(other.get(), drop);
    QCOMPARE(maintain("VACUUM"), SQLITE_OK);
    QCOMPARE(maintain("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    QVERIFY2(QFileInfo(path).size() < small + 1024 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
    QCOMPARE(rows(reader.get(), kTables), before);
    QCOMPARE(rows(reader.get(), kIndexes), rows(session().get(), kIndexes));
}

QTEST_GUILESS_MAIN(TestLocalServerCatalogMemo)
#include "tst_localserver_catalogmemo.moc"
