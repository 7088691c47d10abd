// Every kind of statement the grammar reads either runs or is refused by name before anything of
// its batch runs; the errors SQL Server raises while it compiles a batch stop it before its first
// statement; labels and GOTO, WAITFOR DELAY and ENABLE / DISABLE TRIGGER; statements nested
// deeper than the server takes are refused (191), never a crash.
// Each batch starts with DELETE FROM dbo.K: K keeps its two rows when nothing of the batch ran.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Statements");
const QString kDb = QStringLiteral("St");

struct Ran {
    int error = 0;
    QString message;
    QStringList rows;
};

/// Runs one batch on a session of its own: its rows and its first error.
Ran run(const QString &sql, int timeoutSeconds = 0)
{
    Ran out;
    SqlError err;
    auto s = Session::connect(kServer, kDb, &err);
    if (!s) {
        out.error = -100;
        out.message = err.message;
        return out;
    }
    s->setTimeout(timeoutSeconds);
    std::unique_ptr<Batch> b = s->execute(sql, {}, &err);
    if (b) {
        do {
            appendRows(b.get(), &out.rows, &err);
        } while (!err.isError() && b->nextResult(&err));
    }
    if (err.isError()) {
        out.error = err.number;
        out.message = err.message;
    }
    return out;
}

int rowsOfK()
{
    const Ran r = run(QStringLiteral("SELECT COUNT(*) FROM dbo.K"));
    return r.rows.value(0, QStringLiteral("-1")).toInt();
}

QString nested(const QString &open, const QString &inner, const QString &close, int depth)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

class TestLocalServerStatements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SqlError err;
        QVERIFY2(Instances::create(QStringLiteral("Statements"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(kServer, QString(),
                                      QStringLiteral("CREATE DATABASE St\nGO\nUSE St\nGO\n"
                                                     "CREATE TABLE dbo.T (a int NULL)\nGO\n"
                                                     "CREATE TRIGGER dbo.trT ON dbo.T AFTER INSERT AS SELECT 1\nGO\n"
                                                     "CREATE TRIGGER dbo.trT2 ON dbo.T AFTER DELETE AS SELECT 2\nGO\n"
                                                     "CREATE PROCEDURE dbo.P AS SELECT 1\nGO\n"),
                                      &err),
                 qPrintable(err.message));
    }

    void init()
    {
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, kDb,
                                      QStringLiteral("IF OBJECT_ID('dbo.K') IS NOT NULL DROP TABLE dbo.K\n"
                                                     "IF OBJECT_ID('dbo.Scratch') IS NOT NULL DROP TABLE dbo.Scratch\n"
                                                     "IF OBJECT_ID('dbo.N1') IS NOT NULL DROP TABLE dbo.N1\n"
                                                     "CREATE TABLE dbo.K (a int NULL)\nINSERT INTO dbo.K VALUES (1), (2)\n"
                                                     "CREATE TABLE dbo.Scratch (x int NULL)\n"),
                                      &err),
                 qPrintable(err.message));
    }

    /// One row per kind of statement the grammar reads, after DELETE FROM dbo.K in one batch:
    /// it runs (K emptied, the statement's own answer), or it is refused by name and K keeps
    /// its rows. `refused` is what the refusal names ("" when it runs).
    void kinds_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<int>("rowsAfter");
        // "SELECT (Transact-SQL)", "INSERT", "UPDATE", "DELETE", "TRUNCATE TABLE"
        QTest::newRow("query") << "SELECT a FROM dbo.K" << 0 << "" << 0;
        QTest::newRow("query in brackets") << "(SELECT a FROM dbo.K)" << 0 << "" << 0;
        QTest::newRow("with query") << "WITH c AS (SELECT a FROM dbo.K) SELECT a FROM c" << 0 << "" << 0;
        QTest::newRow("insert") << "INSERT INTO dbo.K VALUES (9)" << 0 << "" << 1;
        QTest::newRow("with insert") << "WITH c AS (SELECT 7 AS v) INSERT INTO dbo.K SELECT v FROM c" << 0 << "" << 1;
        QTest::newRow("update") << "UPDATE dbo.K SET a = 3" << 0 << "" << 0;
        QTest::newRow("delete") << "DELETE dbo.K WHERE a = 1" << 0 << "" << 0;
        QTest::newRow("truncate") << "TRUNCATE TABLE dbo.K" << 0 << "" << 0;
        // "MERGE (Transact-SQL)": not built here.
        QTest::newRow("merge") << "MERGE dbo.K AS t USING dbo.Scratch AS s ON t.a = s.x WHEN MATCHED THEN DELETE;" << 102 << "MERGE" << 2;
        // "CREATE TABLE", "ALTER TABLE", "DROP TABLE"
        QTest::newRow("create") << "CREATE TABLE dbo.N1 (x int)" << 0 << "" << 0;
        QTest::newRow("alter") << "ALTER TABLE dbo.Scratch ADD y int NULL" << 0 << "" << 0;
        QTest::newRow("drop") << "DROP TABLE dbo.Scratch" << 0 << "" << 0;
        // "DROP SEQUENCE", "DROP LOGIN", "DROP SYNONYM": kinds of object not built here.
        QTest::newRow("drop sequence") << "DROP SEQUENCE dbo.S" << 102 << "DROP SEQUENCE" << 2;
        QTest::newRow("drop login") << "DROP LOGIN someone" << 102 << "DROP LOGIN" << 2;
        QTest::newRow("drop synonym") << "DROP SYNONYM dbo.Syn" << 102 << "DROP SYNONYM" << 2;
        // "CREATE SEQUENCE", "CREATE SYNONYM", "ALTER INDEX": not built here.
        QTest::newRow("create sequence") << "CREATE SEQUENCE dbo.S START WITH 1" << 102 << "CREATE SEQUENCE" << 2;
        QTest::newRow("create synonym") << "CREATE SYNONYM dbo.Syn FOR dbo.K" << 102 << "CREATE SYNONYM" << 2;
        QTest::newRow("alter index") << "ALTER INDEX ALL ON dbo.K REBUILD" << 102 << "ALTER INDEX" << 2;
        // "GRANT Object Permissions"
        QTest::newRow("permission") << "GRANT SELECT ON dbo.K TO public" << 0 << "" << 0;
        // "SET Statements", "DECLARE @local_variable", "EXECUTE", "PRINT", "RAISERROR", "RETURN"
        QTest::newRow("set") << "SET NOCOUNT ON" << 0 << "" << 0;
        QTest::newRow("declare") << "DECLARE @x int = 1" << 0 << "" << 0;
        QTest::newRow("exec") << "EXEC ('INSERT INTO dbo.K VALUES (8)')" << 0 << "" << 1;
        // A stored procedure's text is kept here, not run.
        QTest::newRow("exec procedure") << "EXEC dbo.P" << 102 << "running stored procedures" << 2;
        QTest::newRow("print") << "PRINT 'x'" << 0 << "" << 0;
        QTest::newRow("raiserror") << "RAISERROR('x', 10, 1)" << 0 << "" << 0;
        QTest::newRow("return") << "RETURN" << 0 << "" << 0;
        // "THROW (Transact-SQL)": the error it raises, after the DELETE ran.
        QTest::newRow("throw") << "THROW 50001, 'x', 1" << 50001 << "" << 0;
        // "BEGIN TRANSACTION", "COMMIT TRANSACTION" (3902 without one), "ROLLBACK TRANSACTION" (3903)
        QTest::newRow("begin and commit") << "BEGIN TRAN; COMMIT" << 0 << "" << 0;
        QTest::newRow("commit without begin") << "COMMIT" << 3902 << "" << 0;
        QTest::newRow("rollback without begin") << "ROLLBACK" << 3903 << "" << 0;
        QTest::newRow("begin distributed") << "BEGIN DISTRIBUTED TRANSACTION" << 102 << "BEGIN DISTRIBUTED TRANSACTION" << 2;
        // "SAVE TRANSACTION (Transact-SQL)": runs; outside a transaction it is 628, after the DELETE ran.
        QTest::newRow("save transaction") << "SAVE TRAN s" << 628 << "" << 0;
        // "USE", "CHECKPOINT", "UPDATE STATISTICS": taken (the last two change no answer here).
        QTest::newRow("use") << "USE St" << 0 << "" << 0;
        QTest::newRow("checkpoint") << "CHECKPOINT" << 0 << "" << 0;
        QTest::newRow("update statistics") << "UPDATE STATISTICS dbo.K" << 0 << "" << 0;
        // "DBCC", "Cursors", "BULK INSERT": not built here.
        QTest::newRow("dbcc") << "DBCC CHECKDB" << 102 << "DBCC CHECKDB" << 2;
        QTest::newRow("cursor") << "OPEN c" << 102 << "cursors" << 2;
        QTest::newRow("bulk insert") << "BULK INSERT dbo.K FROM 'k.txt'" << 102 << "BULK INSERT" << 2;
        // "WAITFOR (Transact-SQL)": DELAY waits; TIME is not built here.
        QTest::newRow("waitfor delay") << "WAITFOR DELAY '00:00:00.010'" << 0 << "" << 0;
        QTest::newRow("waitfor time") << "WAITFOR TIME '23:59'" << 102 << "WAITFOR TIME" << 2;
        // "GOTO (Transact-SQL)": a label, and a jump to it.
        QTest::newRow("label") << "done: PRINT 'x'" << 0 << "" << 0;
        QTest::newRow("goto") << "GOTO done; INSERT INTO dbo.K VALUES (5); done:" << 0 << "" << 0;
        // "DISABLE TRIGGER (Transact-SQL)", "ENABLE TRIGGER": DML triggers; DDL triggers are not built.
        QTest::newRow("disable trigger") << "DISABLE TRIGGER dbo.trT ON dbo.T" << 0 << "" << 0;
        QTest::newRow("enable trigger") << "ENABLE TRIGGER ALL ON dbo.T" << 0 << "" << 0;
        QTest::newRow("disable ddl trigger") << "DISABLE TRIGGER t ON DATABASE" << 102 << "DDL triggers" << 2;
        // "BACKUP", "RESTORE", "KILL", "RECONFIGURE", "REVERT", "SHUTDOWN", "READTEXT",
        // "BEGIN DIALOG CONVERSATION": not built here.
        QTest::newRow("backup") << "BACKUP DATABASE St TO DISK = 'st.bak'" << 102 << "BACKUP" << 2;
        QTest::newRow("restore") << "RESTORE DATABASE St FROM DISK = 'st.bak'" << 102 << "RESTORE" << 2;
        QTest::newRow("kill") << "KILL 55" << 102 << "KILL" << 2;
        QTest::newRow("reconfigure") << "RECONFIGURE" << 102 << "RECONFIGURE" << 2;
        QTest::newRow("revert") << "REVERT" << 102 << "REVERT" << 2;
        QTest::newRow("shutdown") << "SHUTDOWN WITH NOWAIT" << 102 << "SHUTDOWN" << 2;
        QTest::newRow("readtext") << "READTEXT dbo.K.a 0x01 0 1" << 102 << "READTEXT" << 2;
        QTest::newRow("begin dialog") << "BEGIN DIALOG @h FROM SERVICE s TO SERVICE 't'" << 102 << "BEGIN DIALOG" << 2;
    }

    void kinds()
    {
        QFETCH(QString, statement);
        QFETCH(int, error);
        QFETCH(QString, refused);
        QFETCH(int, rowsAfter);
        const Ran r = run(QStringLiteral("DELETE FROM dbo.K;\n") + statement);
        QCOMPARE(r.error, error);
        if (!refused.isEmpty())
            QVERIFY2(r.message.contains(QStringLiteral("does not support ") + refused), qPrintable(r.message));
        QCOMPARE(rowsOfK(), rowsAfter);
    }

    /// Errors SQL Server raises while it compiles a batch: the DELETE before them does not run.
    /// Sources: "Database engine events and errors (0 to 999)" for 125, 132, 133, 155, 174,
    /// 191, 243 and 321; "Database engine events and errors (1000 to 1999)" for 1026.
    void compileErrors_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("error");
        // 174: a built-in function given the wrong number of arguments.
        QTest::newRow("upper of two") << "SELECT UPPER('a', 'b')" << 174;
        QTest::newRow("left of one") << "SELECT LEFT('abc')" << 174;
        QTest::newRow("getdate of one") << "SELECT GETDATE(1)" << 174;
        QTest::newRow("in a condition") << "IF UPPER('a', 'b') = 'A' PRINT 1" << 174;
        QTest::newRow("in a SET") << "DECLARE @s varchar(9); SET @s = REPLACE('a', 'b')" << 174;
        // 155: a datepart the function does not know.
        QTest::newRow("dateadd") << "SELECT DATEADD(dayz, 1, GETDATE())" << 155;
        QTest::newRow("datediff in a declare") << "DECLARE @d int = DATEDIFF(xx, 0, 1)" << 155;
        // 243: a type that is not a system type.
        QTest::newRow("cast to no type") << "SELECT CAST(1 AS nosuchtype)" << 243;
        QTest::newRow("convert to no type") << "SELECT CONVERT(nosuchtype, 1)" << 243;
        // A length that is neither a number nor MAX is no length.
        QTest::newRow("varchar(maxmax)") << "SELECT CAST('a' AS varchar(maxmax))" << 102;
        // 321: a table hint SQL Server does not know.
        QTest::newRow("table hint") << "SELECT a FROM dbo.K WITH (NOLOCKX)" << 321;
        // 125: CASE nested deeper than 10 levels.
        QTest::newRow("case 11 deep") << "SELECT " + nested("CASE WHEN 1 = 1 THEN ", "1", " END", 11) << 125;
        // 133, 132, 1026: labels and GOTO.
        QTest::newRow("goto no label") << "GOTO nowhere" << 133;
        QTest::newRow("label twice") << "here: PRINT 1; here: PRINT 2" << 132;
        QTest::newRow("goto into try") << "GOTO inside; BEGIN TRY inside: PRINT 1 END TRY BEGIN CATCH PRINT 2 END CATCH" << 1026;
        // "CREATE INDEX (Transact-SQL)": a rowstore index names its columns.
        QTest::newRow("index without columns") << "CREATE INDEX ix ON dbo.K" << 102;
        // 191: nesting beyond what this server's SQLite side takes, refused before anything runs.
        QTest::newRow("subqueries 10 deep") << "SELECT " + nested("(SELECT ", "1", ")", 10) << 191;
        QTest::newRow("abs 40 deep") << "SELECT " + nested("ABS(", "1", ")", 40) << 191;
        QStringList ands;
        for (int k = 0; k < 1200; ++k)
            ands << QStringLiteral("a = %1").arg(k);
        QTest::newRow("1200 ands") << "SELECT a FROM dbo.K WHERE " + ands.join(QStringLiteral(" AND ")) << 191;
    }

    void compileErrors()
    {
        QFETCH(QString, statement);
        QFETCH(int, error);
        const Ran r = run(QStringLiteral("DELETE FROM dbo.K;\n") + statement);
        QCOMPARE(r.error, error);
        QCOMPARE(rowsOfK(), 2);
    }

    /// What is just within the limits runs: CASE 10 deep, a call with its arguments.
    void withinLimits()
    {
        Ran r = run(QStringLiteral("SELECT ") + nested(QStringLiteral("CASE WHEN 1 = 1 THEN "), QStringLiteral("7"), QStringLiteral(" END"), 10));
        QCOMPARE(r.error, 0);
        QCOMPARE(r.rows, QStringList{QStringLiteral("7")});
        r = run(QStringLiteral("SELECT DATEPART(yy, '2020-05-01'), LEFT('abc', 2), CHARINDEX('b', 'abc'), CHARINDEX('b', 'abc', 1)"));
        QCOMPARE(r.error, 0);
        QCOMPARE(r.rows, QStringList{QStringLiteral("2020|ab|2|2")});
    }

    /// GOTO jumps backwards and forwards within its batch ("GOTO (Transact-SQL)").
    void gotoRuns()
    {
        Ran r = run(QStringLiteral("DECLARE @i int = 0;\nagain: SET @i = @i + 1;\nIF @i < 3 GOTO again;\nSELECT @i"));
        QCOMPARE(r.error, 0);
        QCOMPARE(r.rows, QStringList{QStringLiteral("3")});
        r = run(QStringLiteral("GOTO skip\nINSERT INTO dbo.K VALUES (5)\nskip:\nSELECT COUNT(*) FROM dbo.K"));
        QCOMPARE(r.error, 0);
        QCOMPARE(r.rows, QStringList{QStringLiteral("2")});
        // Out of a TRY block to a label outside it.
        r = run(QStringLiteral("BEGIN TRY GOTO out; PRINT 1 END TRY BEGIN CATCH PRINT 2 END CATCH\nout: SELECT 'out'"));
        QCOMPARE(r.error, 0);
        QCOMPARE(r.rows, QStringList{QStringLiteral("out")});
    }

    /// WAITFOR DELAY ends with the command timeout when that comes first; the statement before
    /// it has run ("WAITFOR (Transact-SQL)"; the timeout is the client's).
    void waitforBoundedByTimeout()
    {
        const Ran r = run(QStringLiteral("DELETE FROM dbo.K WHERE a = 1;\nWAITFOR DELAY '00:10:00';\nDELETE FROM dbo.K"), 1);
        QCOMPARE(r.error, -2);
        QCOMPARE(rowsOfK(), 1);
        // "Database engine events and errors (0 to 999)": 148, a time WAITFOR cannot read.
        QCOMPARE(run(QStringLiteral("WAITFOR DELAY '25:00'")).error, 148);
    }

    /// DISABLE / ENABLE TRIGGER keep the trigger's state; OBJECTPROPERTY answers it
    /// ("OBJECTPROPERTY (Transact-SQL)": ExecIsTriggerDisabled).
    void triggerState()
    {
        const QString ask = QStringLiteral("SELECT OBJECTPROPERTY(OBJECT_ID('dbo.trT'), 'ExecIsTriggerDisabled'), "
                                           "OBJECTPROPERTY(OBJECT_ID('dbo.trT2'), 'ExecIsTriggerDisabled'), "
                                           "OBJECTPROPERTY(OBJECT_ID('dbo.T'), 'ExecIsTriggerDisabled')");
        QCOMPARE(run(ask).rows, QStringList{QStringLiteral("0|0|NULL")});
        QCOMPARE(run(QStringLiteral("DISABLE TRIGGER dbo.trT ON dbo.T")).error, 0);
        QCOMPARE(run(ask).rows, QStringList{QStringLiteral("1|0|NULL")});
        QCOMPARE(run(QStringLiteral("DISABLE TRIGGER ALL ON dbo.T")).error, 0);
        QCOMPARE(run(ask).rows, QStringList{QStringLiteral("1|1|NULL")});
        QCOMPARE(run(QStringLiteral("ENABLE TRIGGER trT, trT2 ON dbo.T")).error, 0);
        QCOMPARE(run(ask).rows, QStringList{QStringLiteral("0|0|NULL")});
        // A trigger that is not there, or not on that table.
        QCOMPARE(run(QStringLiteral("DISABLE TRIGGER dbo.nothere ON dbo.T")).error, 1088);
        QCOMPARE(run(QStringLiteral("DISABLE TRIGGER dbo.trT ON dbo.K")).error, 1088);
        QCOMPARE(run(ask).rows, QStringList{QStringLiteral("0|0|NULL")});
    }

    /// Statements nested past the depth expressions may nest to are refused (191), never a
    /// crash: 100,000 nested IF, BEGIN ... END and TRY blocks.
    void deepStatements_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("close");
        QTest::newRow("if") << "IF 1 = 1\n" << "PRINT 1" << "";
        QTest::newRow("while") << "WHILE 1 = 0\n" << "PRINT 1" << "";
        QTest::newRow("begin end") << "BEGIN\n" << "PRINT 1" << "\nEND";
        QTest::newRow("try") << "BEGIN TRY\n" << "PRINT 1" << "\nEND TRY BEGIN CATCH PRINT 2 END CATCH";
        QTest::newRow("else") << "IF 1 = 0 PRINT 0 ELSE\n" << "PRINT 1" << "";
        QTest::newRow("else if chain") << "IF 1 = 0 PRINT 0 ELSE " << "PRINT 1" << "";
    }

    void deepStatements()
    {
        QFETCH(QString, open);
        QFETCH(QString, inner);
        QFETCH(QString, close);
        const Ran deep = run(QStringLiteral("DELETE FROM dbo.K;\n") + nested(open, inner, close, 100000));
        QCOMPARE(deep.error, 191);
        QCOMPARE(rowsOfK(), 2);
        // A few levels run.
        QCOMPARE(run(nested(open, inner, close, 20)).error, 0);
    }

    /// A long chain of ELSE IF nests nothing: it runs, however many levels deep it is read.
    void elseIfChain()
    {
        QString sql = QStringLiteral("DECLARE @v int = 300;\nIF @v = 0 SELECT 0");
        for (int k = 1; k <= 300; ++k)
            sql += QStringLiteral("\nELSE IF @v = %1 SELECT %1").arg(k);
        const Ran r = run(sql);
        QCOMPARE(r.error, 0);
        QCOMPARE(r.rows, QStringList{QStringLiteral("300")});
    }
};

QTEST_GUILESS_MAIN(TestLocalServerStatements)
#include "tst_localserver_statements.moc"
