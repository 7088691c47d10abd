// Tables with a clustered primary key whose rows can be long are stored apart from their key:
// a plain read of one such table still gives its rows in key order, and the keys, the errors,
// the foreign keys, identity columns, rebuilds and the catalog answer as for any keyed table.
// A file written before this layout opens, its tables stored as they were.

#include "platform/localserver/Catalog.h"
#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>
#include <sqlite3.h>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Keyed");

const char *kFixture = R"SQL(
CREATE DATABASE Layout
GO
USE Layout
GO
CREATE TABLE dbo.LongInt (Id int NOT NULL, Body varchar(1500) NULL, CONSTRAINT PK_LongInt PRIMARY KEY (Id))
CREATE TABLE dbo.LongComp (A varchar(20) NOT NULL, B int NOT NULL, Body nvarchar(800) NULL, CONSTRAINT PK_LongComp PRIMARY KEY (A, B))
CREATE TABLE dbo.LongMax (Code varchar(30) NOT NULL CONSTRAINT PK_LongMax PRIMARY KEY, Body varchar(max) NULL)
CREATE TABLE dbo.LongIdent (Id int IDENTITY(10, 5) NOT NULL CONSTRAINT PK_LongIdent PRIMARY KEY, Body nvarchar(max) NULL)
CREATE TABLE dbo.LongBare (K int PRIMARY KEY, Body varchar(2000))
CREATE TABLE dbo.ManyNumbers (Id int NOT NULL PRIMARY KEY, C1 int, C2 bigint, C3 float, C4 decimal(12,2), C5 money, C6 bit, C7 int, C8 int,
  C9 int, C10 int, C11 int, C12 int, C13 int, C14 int, C15 int, C16 int, C17 int, C18 int, C19 int, C20 int, C21 int, C22 int, C23 int,
  C24 int, C25 int, C26 int, C27 int, C28 int, C29 int, C30 int, C31 int, C32 int, C33 int, C34 int, C35 int, C36 int, C37 int, C38 int,
  C39 int, C40 int, At datetime, Tag varchar(100))
CREATE TABLE dbo.Narrow (Id int NOT NULL CONSTRAINT PK_Narrow PRIMARY KEY, Name varchar(50) NULL)
CREATE TABLE dbo.Child (Id int NOT NULL PRIMARY KEY, ParentId int NULL CONSTRAINT FK_Child_LongInt REFERENCES dbo.LongInt (Id))
GO
INSERT INTO dbo.LongInt VALUES (5, REPLICATE('e', 1100)), (1, REPLICATE('a', 1100)), (4, 'd'), (2, REPLICATE('b', 1400)), (3, NULL)
INSERT INTO dbo.LongComp VALUES ('b', 2, REPLICATE(N'ž', 700)), ('a', 10, N'x'), ('B', 1, N'y'), ('a', 9, REPLICATE(N'q', 800)), ('c', 0, NULL)
INSERT INTO dbo.LongMax VALUES ('m', REPLICATE(CAST('m' AS varchar(max)), 20000)), ('k', 'k'), ('z', REPLICATE('z', 3000)), ('l', NULL)
INSERT INTO dbo.LongIdent (Body) VALUES (N'first'), (REPLICATE(N'w', 2000)), (N'third')
INSERT INTO dbo.Narrow VALUES (3, 'c'), (1, 'a'), (2, 'b')
INSERT INTO dbo.Child VALUES (1, 4), (2, NULL)
GO
-- Rows changed after they went in: longer, shorter, one key moved past the others.
UPDATE dbo.LongInt SET Body = REPLICATE('d', 1500) WHERE Id = 4
UPDATE dbo.LongInt SET Body = 'short' WHERE Id = 1
UPDATE dbo.LongComp SET Body = REPLICATE(N'b', 800) WHERE A = 'a'
UPDATE dbo.LongComp SET B = 99 WHERE A = 'c'
)SQL";

struct Outcome {
    int number = 0;
    QString message;
    QStringList rows;
};

Outcome run(Session *s, const QString &sql)
{
    Outcome out;
    SqlError err;
    std::unique_ptr<Batch> b = s->execute(sql, {}, &err);
    if (b)
        appendRows(b.get(), &out.rows, &err);
    out.number = err.isError() ? err.number : 0;
    out.message = err.isError() ? err.message : QString();
    return out;
}

QString databaseFile(const QString &database)
{
    auto master = connectTo(kServer, QString());
    return master ? rows(master.get(), QStringLiteral("SELECT filename FROM sysdatabases WHERE name = '%1'").arg(database)).value(0) : QString();
}

/// One value of `sql` read straight from the file at `path`.
QString fileScalar(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QString out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

/// The text SQLite keeps for the stored table of `table` in `database`.
QString storedDefinition(const QString &database, const QString &table)
{
    auto s = connectTo(kServer, database);
    const QString id = s ? rows(s.get(), QStringLiteral("SELECT OBJECT_ID('%1')").arg(table)).value(0) : QString();
    return fileScalar(databaseFile(database), QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 't_%1'").arg(id));
}

} // namespace

class TestLocalServerKeyedLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SqlError err;
        QVERIFY2(Instances::create(QStringLiteral("Keyed"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(kFixture), &err),
                 qPrintable(QStringLiteral("%1 line %2: %3").arg(err.number).arg(err.line).arg(err.message)));
    }

    void layoutFollowsTheRowsSize_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("keyTree");  // stored in its key's own b-tree
        QTest::newRow("long text") << "dbo.LongInt" << false;
        QTest::newRow("long unicode, composite key") << "dbo.LongComp" << false;
        QTest::newRow("max column") << "dbo.LongMax" << false;
        QTest::newRow("key without NOT NULL") << "dbo.LongBare" << false;
        QTest::newRow("narrow") << "dbo.Narrow" << true;
        QTest::newRow("many numbers") << "dbo.ManyNumbers" << true;
        QTest::newRow("narrow child") << "dbo.Child" << true;
    }

    void layoutFollowsTheRowsSize()
    {
        QFETCH(QString, table);
        QFETCH(bool, keyTree);
        const QString definition = storedDefinition(QStringLiteral("Layout"), table);
        QVERIFY2(definition.contains(QLatin1String("PRIMARY KEY")), qPrintable(definition));
        QCOMPARE(definition.contains(QLatin1String("WITHOUT ROWID")), keyTree);
    }

    void plainReadsComeInKeyOrder_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("int key") << "SELECT Id, LEN(Body) FROM dbo.LongInt" << QStringList{"1|5", "2|1400", "3|NULL", "4|1500", "5|1100"};
        QTest::newRow("bracketed, three-part name") << "SELECT [Id] FROM [Layout].[dbo].[LongInt]" << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("star") << "SELECT * FROM dbo.LongInt WHERE Id IN (4, 2)"
                              << QStringList{"2|" + QString(1400, u'b'), "4|" + QString(1500, u'd')};
        QTest::newRow("where on another column") << "SELECT Id FROM dbo.LongInt WHERE Body IS NULL OR LEN(Body) > 1000"
                                                 << QStringList{"2", "3", "4", "5"};
        QTest::newRow("top") << "SELECT TOP 2 Id FROM dbo.LongInt WHERE Id > 1" << QStringList{"2", "3"};
        QTest::newRow("top in brackets, alias, hint") << "SELECT TOP (3) l.Id FROM dbo.LongInt AS l WITH (NOLOCK)" << QStringList{"1", "2", "3"};
        QTest::newRow("an item named as a key column") << "SELECT LEN(Body) AS Id, Id AS Body FROM dbo.LongInt WHERE Id < 3"
                                                        << QStringList{"5|1", "1400|2"};
        QTest::newRow("composite key, text in the collation's order")
            << "SELECT A, B, LEN(Body) FROM dbo.LongComp" << QStringList{"a|9|800", "a|10|800", "B|1|1", "b|2|700", "c|99|NULL"};
        QTest::newRow("composite key, items in another order")
            << "SELECT B, A FROM dbo.LongComp c WHERE B < 50" << QStringList{"9|a", "10|a", "1|B", "2|b"};
        QTest::newRow("max column") << "SELECT Code, DATALENGTH(Body) FROM dbo.LongMax" << QStringList{"k|1", "l|NULL", "m|20000", "z|3000"};
        QTest::newRow("identity key") << "SELECT Id, LEN(Body) FROM dbo.LongIdent" << QStringList{"10|5", "15|2000", "20|5"};
        QTest::newRow("narrow") << "SELECT Id, Name FROM dbo.Narrow" << QStringList{"1|a", "2|b", "3|c"};
        QTest::newRow("common table expression ahead") << "WITH n AS (SELECT Id FROM dbo.Narrow) SELECT Id FROM dbo.LongInt WHERE Id IN (SELECT Id FROM n)"
                                                       << QStringList{"1", "2", "3"};
        QTest::newRow("order by asked for") << "SELECT Id FROM dbo.LongInt ORDER BY Id DESC" << QStringList{"5", "4", "3", "2", "1"};
        QTest::newRow("aggregate in a subquery") << "SELECT Id, (SELECT COUNT(*) FROM dbo.Child c WHERE c.ParentId = p.Id) FROM dbo.LongInt p"
                                                 << QStringList{"1|0", "2|0", "3|0", "4|1", "5|0"};
        QTest::newRow("aggregate") << "SELECT COUNT(*), MAX(Id) FROM dbo.LongInt" << QStringList{"5|5"};
        QTest::newRow("grouped") << "SELECT A, COUNT(*) FROM dbo.LongComp GROUP BY A ORDER BY A" << QStringList{"a|2", "B|2", "c|1"};
        QTest::newRow("join") << "SELECT c.Id, p.Id FROM dbo.Child c JOIN dbo.LongInt p ON p.Id = c.ParentId" << QStringList{"1|4"};
        QTest::newRow("union") << "SELECT Id FROM dbo.LongInt WHERE Id = 5 UNION ALL SELECT Id FROM dbo.Narrow WHERE Id = 1"
                               << QStringList{"5", "1"};
    }

    void plainReadsComeInKeyOrder()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        auto s = connectTo(kServer, QStringLiteral("Layout"));
        QVERIFY(s);
        const Outcome got = run(s.get(), sql);
        QVERIFY2(got.number == 0, qPrintable(got.message));
        QCOMPARE(got.rows, expected);
    }

    void keysRefuseAsBefore_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("check");     // a read after it
        QTest::addColumn<QStringList>("rows");  // what the read gives
        const QString dup = QStringLiteral("Violation of PRIMARY KEY constraint '%1'. Cannot insert duplicate key in object 'dbo.%2'.");
        const QStringList ids{"1", "2", "3", "4", "5"};
        QTest::newRow("duplicate key") << "INSERT INTO dbo.LongInt VALUES (3, REPLICATE('x', 1200))" << 2627 << dup.arg("PK_LongInt", "LongInt")
                                       << "SELECT Id FROM dbo.LongInt" << ids;
        QTest::newRow("key updated onto another") << "UPDATE dbo.LongInt SET Id = 2 WHERE Id = 5" << 2627 << dup.arg("PK_LongInt", "LongInt")
                                                  << "SELECT Id FROM dbo.LongInt" << ids;
        QTest::newRow("composite key, another case") << "INSERT INTO dbo.LongComp VALUES ('A', 9, N'')" << 2627
                                                     << dup.arg("PK_LongComp", "LongComp") << "SELECT COUNT(*) FROM dbo.LongComp"
                                                     << QStringList{"5"};
        QTest::newRow("max column table") << "INSERT INTO dbo.LongMax VALUES ('K', NULL)" << 2627 << dup.arg("PK_LongMax", "LongMax")
                                          << "SELECT COUNT(*) FROM dbo.LongMax" << QStringList{"4"};
        QTest::newRow("NULL into the key")
            << "INSERT INTO dbo.LongInt VALUES (NULL, 'n')" << 515
            << "Cannot insert the value NULL into column 'Id', table 'Layout.dbo.LongInt'; column does not allow nulls. INSERT fails."
            << "SELECT Id FROM dbo.LongInt" << ids;
        QTest::newRow("NULL into a key declared without NOT NULL")
            << "INSERT INTO dbo.LongBare VALUES (NULL, 'n')" << 515
            << "Cannot insert the value NULL into column 'K', table 'Layout.dbo.LongBare'; column does not allow nulls. INSERT fails."
            << "SELECT COUNT(*) FROM dbo.LongBare" << QStringList{"0"};
        QTest::newRow("NULL into a composite key")
            << "UPDATE dbo.LongComp SET A = NULL WHERE B = 99" << 515
            << "Cannot insert the value NULL into column 'A', table 'Layout.dbo.LongComp'; column does not allow nulls. UPDATE fails."
            << "SELECT A FROM dbo.LongComp WHERE B = 99" << QStringList{"c"};
        QTest::newRow("child without its parent")
            << "INSERT INTO dbo.Child VALUES (3, 42)" << 547
            << "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_Child_LongInt\". The conflict occurred in database "
               "\"Layout\", table \"dbo.LongInt\", column 'Id'."
            << "SELECT Id FROM dbo.Child" << QStringList{"1", "2"};
        QTest::newRow("parent of a child") << "DELETE FROM dbo.LongInt WHERE Id = 4" << 547
                                           << "The DELETE statement conflicted with the REFERENCE constraint \"FK_Child_LongInt\". The conflict "
                                              "occurred in database \"Layout\", table \"dbo.Child\", column 'ParentId'."
                                           << "SELECT Id FROM dbo.LongInt" << ids;
        QTest::newRow("identity value given") << "INSERT INTO dbo.LongIdent (Id, Body) VALUES (12, N'x')" << 544
                                              << "Cannot insert explicit value for identity column in table 'LongIdent' when IDENTITY_INSERT is set to OFF."
                                              << "SELECT Id FROM dbo.LongIdent" << QStringList{"10", "15", "20"};
    }

    void keysRefuseAsBefore()
    {
        QFETCH(QString, sql);
        QFETCH(int, number);
        QFETCH(QString, message);
        QFETCH(QString, check);
        QFETCH(QStringList, rows);
        auto s = connectTo(kServer, QStringLiteral("Layout"));
        QVERIFY(s);
        const Outcome got = run(s.get(), sql);
        QCOMPARE(got.number, number);
        QCOMPARE(got.message, message);
        QCOMPARE(run(s.get(), check).rows, rows);
    }

    void catalogShowsAClusteredKey()
    {
        auto s = connectTo(kServer, QStringLiteral("Layout"));
        QVERIFY(s);
        QCOMPARE(run(s.get(), QStringLiteral("SELECT o.name, i.name, i.indid FROM sysindexes i JOIN sysobjects o ON o.id = i.id "
                                             "WHERE o.name IN ('LongInt', 'LongComp', 'Narrow') AND i.indid > 0 ORDER BY o.name"))
                     .rows,
                 (QStringList{"LongComp|PK_LongComp|1", "LongInt|PK_LongInt|1", "Narrow|PK_Narrow|1"}));
        QCOMPARE(run(s.get(), QStringLiteral("SELECT INDEXPROPERTY(OBJECT_ID('dbo.LongComp'), 'PK_LongComp', 'IsClustered'), "
                                             "OBJECTPROPERTY(OBJECT_ID('PK_LongComp'), 'CnstIsClustKey')"))
                     .rows,
                 QStringList{"1|1"});
    }

    void identityCountsOn()
    {
        auto s = connectTo(kServer, QStringLiteral("Layout"));
        QVERIFY(s);
        QCOMPARE(run(s.get(), QStringLiteral("INSERT INTO dbo.LongIdent (Body) VALUES (REPLICATE(N'v', 3000)) SELECT SCOPE_IDENTITY()")).rows,
                 QStringList{"25"});
        QCOMPARE(run(s.get(), QStringLiteral("SELECT Id FROM dbo.LongIdent")).rows, (QStringList{"10", "15", "20", "25"}));
    }

    void rebuildsChooseTheLayoutAgain_data()
    {
        QTest::addColumn<QString>("alter");
        QTest::addColumn<bool>("keyTree");
        QTest::addColumn<int>("number");
        QTest::newRow("widened past a page's share") << "ALTER TABLE dbo.Grows ALTER COLUMN Name varchar(3000) NULL" << false << 0;
        QTest::newRow("column added") << "ALTER TABLE dbo.Grows ADD Note nvarchar(max) NULL" << false << 0;
        QTest::newRow("narrowed again") << "ALTER TABLE dbo.Grows ALTER COLUMN Name varchar(40) NULL" << true << 0;
        QTest::newRow("key over duplicates") << "ALTER TABLE dbo.Heap ADD CONSTRAINT PK_Heap PRIMARY KEY (Id)" << true << 1505;
        QTest::newRow("key over long rows") << "DELETE FROM dbo.Heap WHERE Body = 'dup'\nGO\nALTER TABLE dbo.Heap ADD CONSTRAINT PK_Heap PRIMARY KEY (Id)"
                                            << false << 0;
    }

    void rebuildsChooseTheLayoutAgain()
    {
        QFETCH(QString, alter);
        QFETCH(bool, keyTree);
        QFETCH(int, number);
        const QString database = QStringLiteral("Rebuilt%1").arg(QTest::currentDataTag()).remove(u' ').remove(u'\'');
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, QString(),
                                      QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n"
                                                     "CREATE TABLE dbo.Grows (Id int NOT NULL CONSTRAINT PK_Grows PRIMARY KEY, Name varchar(40) NULL)\n"
                                                     "CREATE TABLE dbo.Heap (Id int NOT NULL, Body varchar(2000) NULL)\n"
                                                     "GO\nINSERT INTO dbo.Grows VALUES (3, 'c'), (1, 'a'), (2, 'b')\n"
                                                     "INSERT INTO dbo.Heap VALUES (3, REPLICATE('c', 1900)), (1, 'a'), (2, 'dup'), (2, 'b')\n")
                                          .arg(database),
                                      &err),
                 qPrintable(err.message));
        err = SqlError();
        Instances::runScript(kServer, database, alter, &err);
        QCOMPARE(err.number, number);
        const bool onHeap = alter.contains(QLatin1String("Heap"));
        const QString table = onHeap ? QStringLiteral("dbo.Heap") : QStringLiteral("dbo.Grows");
        if (number == 0)
            QCOMPARE(storedDefinition(database, table).contains(QLatin1String("WITHOUT ROWID")), keyTree);
        auto s = connectTo(kServer, database);
        QVERIFY(s);
        if (onHeap) {
            QCOMPARE(run(s.get(), QStringLiteral("SELECT COUNT(*) FROM dbo.Heap")).rows, QStringList{number ? "4" : "3"});
            if (number == 0) {
                QCOMPARE(run(s.get(), QStringLiteral("SELECT Id FROM dbo.Heap")).rows, (QStringList{"1", "2", "3"}));
                QCOMPARE(run(s.get(), QStringLiteral("INSERT INTO dbo.Heap VALUES (1, NULL)")).number, 2627);
            }
            return;
        }
        QCOMPARE(run(s.get(), QStringLiteral("SELECT Id, Name FROM dbo.Grows")).rows, (QStringList{"1|a", "2|b", "3|c"}));
        const Outcome dup = run(s.get(), QStringLiteral("INSERT INTO dbo.Grows (Id, Name) VALUES (2, REPLICATE('x', 40))"));
        QCOMPARE(dup.number, 2627);
        QCOMPARE(dup.message, QStringLiteral("Violation of PRIMARY KEY constraint 'PK_Grows'. Cannot insert duplicate key in object 'dbo.Grows'."));
    }

    void olderFileKeepsItsTables()
    {
        // A file of the layout before: a keyed table of long rows was stored in its key's
        // b-tree. Opened, it keeps that table as it is, reads it in key order and takes rows.
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, QString(),
                                      QStringLiteral("CREATE DATABASE Older\nGO\nUSE Older\nGO\n"
                                                     "CREATE TABLE dbo.T (Id int NOT NULL CONSTRAINT PK_T PRIMARY KEY, Body varchar(1500) NULL)\n"
                                                     "GO\nINSERT INTO dbo.T VALUES (2, REPLICATE('b', 1200)), (1, 'a')\n"),
                                      &err),
                 qPrintable(err.message));
        QString id;
        {
            auto s = connectTo(kServer, QStringLiteral("Older"));
            QVERIFY(s);
            id = rows(s.get(), QStringLiteral("SELECT OBJECT_ID('dbo.T')")).value(0);
        }
        const QString path = databaseFile(QStringLiteral("Older"));
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_create_collation(raw, "TSQL", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
            const int r = memcmp(a, b, size_t(qMin(n1, n2)));
            return r ? r : n1 - n2;
        });
        const QByteArray old = QStringLiteral("BEGIN; CREATE TABLE qvn_old (\"Id\" int NOT NULL, \"Body\" varchar(1500) COLLATE TSQL, PRIMARY KEY (\"Id\")) WITHOUT ROWID;"
                                              "INSERT INTO qvn_old SELECT * FROM t_%1; DROP TABLE t_%1; ALTER TABLE qvn_old RENAME TO t_%1;"
                                              "PRAGMA user_version = 5; COMMIT;")
                                   .arg(id)
                                   .toUtf8();
        char *message = nullptr;
        QVERIFY2(sqlite3_exec(raw, old.constData(), nullptr, nullptr, &message) == SQLITE_OK, message);
        sqlite3_close(raw);

        auto s = connectTo(kServer, QStringLiteral("Older"));
        QVERIFY2(s, "the older file opens");
        QCOMPARE(fileScalar(path, QStringLiteral("PRAGMA user_version")), QString::number(kFileFormat));
        QVERIFY(storedDefinition(QStringLiteral("Older"), QStringLiteral("dbo.T")).contains(QLatin1String("WITHOUT ROWID")));
        QCOMPARE(run(s.get(), QStringLiteral("INSERT INTO dbo.T VALUES (0, REPLICATE('z', 1300))")).number, 0);
        QCOMPARE(run(s.get(), QStringLiteral("SELECT Id, LEN(Body) FROM dbo.T")).rows, (QStringList{"0|1300", "1|1", "2|1200"}));
        QCOMPARE(run(s.get(), QStringLiteral("INSERT INTO dbo.T VALUES (1, NULL)")).number, 2627);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerKeyedLayout)
#include "tst_localserver_keyedlayout.moc"
