// What an error ends on the local server, named transactions and savepoints, the uncommittable
// transaction in CATCH, OPTION (MAXRECURSION n) in the statements a common table expression
// feeds, the session's counters and the line an error names. Each row runs a batch in a new
// session and shows what ran before and after the error: the rows the batch returned, its
// errors, @@TRANCOUNT after it and the rows of T left. Each row names, in a comment, the page
// of SQL Server's documentation its answer comes from.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\ErrorEnds");
const QString kDb = QStringLiteral("Ee");

/// What a script of batches (separated by lines holding only GO) gave: every row of every
/// result as "a|b", and every error as "number@line", in order.
struct Ran {
    QStringList rows;
    QStringList errors;
};

QString errorText(const SqlError &e)
{
    return QStringLiteral("%1@%2").arg(e.number).arg(e.line);
}

void runBatch(Session *s, const QString &sql, Ran *out)
{
    SqlError err;
    std::unique_ptr<Batch> b = s->start(sql, {}, &err);
    if (!b) {
        out->errors << errorText(err);
        return;
    }
    for (int guard = 0; guard < 10000; ++guard) {
        SqlError e;
        const bool rows = b->nextResult(&e);
        if (e.isError())
            out->errors << errorText(e);
        if (rows) {
            QVector<QVariant> row;
            while (b->fetch(&row, &e)) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                out->rows << cells.join(u'|');
            }
            if (e.isError())
                out->errors << errorText(e);
            continue;
        }
        if (b->ended() || !e.isError())
            return;
    }
    QFAIL("the batch did not end");
}

Ran script(Session *s, const QString &text)
{
    Ran out;
    for (const QString &batch : text.split(QStringLiteral("\nGO\n")))
        runBatch(s, batch, &out);
    return out;
}

/// The numbers of `errors` ("number@line"), without their lines.
QList<int> numbers(const QStringList &errors)
{
    QList<int> out;
    for (const QString &e : errors)
        out << e.section(u'@', 0, 0).toInt();
    return out;
}

} // namespace

class TestLocalServerErrorEnds : public QObject
{
    Q_OBJECT

    void addColumns()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<int>("tranCount");
        QTest::addColumn<QStringList>("left");
    }

    /// Runs the row's batch in a session of its own; compares what it returned, its errors,
    /// and in the same session @@TRANCOUNT and the rows of T.
    void runRow()
    {
        QFETCH(QString, batch);
        QFETCH(QStringList, returned);
        QFETCH(QList<int>, errors);
        QFETCH(int, tranCount);
        QFETCH(QStringList, left);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), batch);
        QCOMPARE(r.rows, returned);
        QCOMPARE(numbers(r.errors), errors);
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT @@TRANCOUNT")), QStringList{QString::number(tranCount)});
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT a FROM T ORDER BY a")), left);
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SqlError err;
        QVERIFY2(Instances::create(QStringLiteral("ErrorEnds"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(kServer, QString(), QStringLiteral("CREATE DATABASE Ee"), &err), qPrintable(err.message));
    }

    void init()
    {
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, kDb,
                                      QStringLiteral("DROP TABLE IF EXISTS T\nDROP TABLE IF EXISTS Keep\nDROP TABLE IF EXISTS Ident\n"
                                                     "DROP TABLE IF EXISTS Ident2\nDROP TABLE IF EXISTS Plain\n"
                                                     "CREATE TABLE T (a int PRIMARY KEY)\n"
                                                     "CREATE TABLE Keep (a int)\nINSERT Keep VALUES (1), (2)\n"
                                                     "CREATE TABLE Ident (id int IDENTITY(1,1), v int)\n"
                                                     "CREATE TABLE Ident2 (id int IDENTITY(1,1), v int)\n"
                                                     "CREATE TABLE Plain (v int)\n"),
                                      &err),
                 qPrintable(err.message));
    }

    // --- what an error ends ------------------------------------------------------------
    void whatAnErrorEnds_data()
    {
        // An error raised while a statement runs ends that statement, and the batch and the
        // transaction go on ("SET XACT_ABORT (Transact-SQL)": with XACT_ABORT OFF, in some
        // cases only the statement that raised the error is rolled back and the transaction
        // goes on; "Batches": some run-time errors stop only the current statement), unless it
        // is one of those that end the batch.
        addColumns();
        const QStringList none, first = {"1"}, both = {"1", "2"};
        // "COMMIT TRANSACTION (Transact-SQL)": a COMMIT with no BEGIN TRANSACTION is an error.
        QTest::newRow("3902 ends its statement") << "INSERT T VALUES (1)\nCOMMIT\nINSERT T VALUES (2)" << none << QList<int>{3902} << 0 << both;
        // "ROLLBACK TRANSACTION (Transact-SQL)"
        QTest::newRow("3903 ends its statement") << "INSERT T VALUES (1)\nROLLBACK\nINSERT T VALUES (2)" << none << QList<int>{3903} << 0 << both;
        // "Subqueries (SQL Server)": a subquery used as an expression returns one value.
        QTest::newRow("512 ends its statement")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nDECLARE @x int\nSET @x = (SELECT a FROM Keep)\nINSERT T VALUES (2)" << none
            << QList<int>{512} << 1 << both;
        // "EXECUTE (Transact-SQL)"
        QTest::newRow("2812 ends its statement") << "BEGIN TRAN\nINSERT T VALUES (1)\nEXEC NoSuchProc\nINSERT T VALUES (2)" << none
                                                 << QList<int>{2812} << 1 << both;
        // "RAISERROR (Transact-SQL)": severity 11 to 16 is an error the user can correct.
        QTest::newRow("RAISERROR 16 ends its statement") << "BEGIN TRAN\nINSERT T VALUES (1)\nRAISERROR('no', 16, 1)\nINSERT T VALUES (2)"
                                                         << none << QList<int>{50000} << 1 << both;
        // No page says that 8169 ends more than its statement: it is no exception here.
        QTest::newRow("8169 ends its statement")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nDECLARE @g uniqueidentifier = CAST('x' AS uniqueidentifier)\nINSERT T VALUES (2)" << none
            << QList<int>{8169} << 1 << both;
        // "Batches": some run-time errors stop the statements after them in the batch too, and
        // where the error rolls back the batch's transaction, what it wrote before is undone; a
        // value that does not convert is one (as 241, 242, 245 and 8114 are here).
        QTest::newRow("245 ends the batch and the transaction")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nDECLARE @x int = CAST('x' AS int)\nINSERT T VALUES (2)" << none << QList<int>{245} << 0 << none;
        QTest::newRow("241 ends the batch and the transaction")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nDECLARE @d datetime = CAST('x' AS datetime)\nINSERT T VALUES (2)" << none << QList<int>{241}
            << 0 << none;
        QTest::newRow("8114 ends the batch and the transaction")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nDECLARE @n decimal(5, 2) = CAST('x' AS decimal(5, 2))\nINSERT T VALUES (2)" << none
            << QList<int>{8114} << 0 << none;
        // "Deferred name resolution": a name that does not bind when its statement runs ends
        // the batch; the transaction stays open.
        QTest::newRow("208 ends the batch, not the transaction")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nSELECT * FROM NoSuchTable\nINSERT T VALUES (2)" << none << QList<int>{208} << 1 << first;
        QTest::newRow("207 ends the batch, not the transaction")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nUPDATE T SET NoSuchColumn = 1\nINSERT T VALUES (2)" << none << QList<int>{207} << 1 << first;
        // The local server's own: after a USE that failed, what follows would run in another
        // database, so the batch ends there.
        QTest::newRow("911 ends the batch") << "INSERT T VALUES (1)\nUSE NoSuchDb\nINSERT T VALUES (2)" << none << QList<int>{911} << 0 << first;
        // "SET XACT_ABORT (Transact-SQL)": ON, a run-time error ends the batch and rolls the
        // transaction back.
        QTest::newRow("XACT_ABORT ON: 512 ends the batch and the transaction")
            << "SET XACT_ABORT ON\nBEGIN TRAN\nINSERT T VALUES (1)\nDECLARE @x int\nSET @x = (SELECT a FROM Keep)\nINSERT T VALUES (2)" << none
            << QList<int>{512} << 0 << none;
    }
    void whatAnErrorEnds() { runRow(); }

    // --- named transactions and savepoints ---------------------------------------------
    void savepoints_data()
    {
        addColumns();
        const QStringList none;
        // "SAVE TRANSACTION (Transact-SQL)", "ROLLBACK TRANSACTION (Transact-SQL)": a rollback
        // to a savepoint undoes what came after it and leaves @@TRANCOUNT as it was.
        QTest::newRow("rolled back to a savepoint")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nSAVE TRAN s1\nINSERT T VALUES (2)\nROLLBACK TRAN s1\nINSERT T VALUES (3)" << none << QList<int>{}
            << 1 << QStringList{"1", "3"};
        QTest::newRow("then committed")
            << "BEGIN TRANSACTION\nINSERT T VALUES (1)\nSAVE TRANSACTION s1\nINSERT T VALUES (2)\nROLLBACK TRANSACTION s1\nCOMMIT" << none
            << QList<int>{} << 0 << QStringList{"1"};
        QTest::newRow("inside a nested transaction")
            << "BEGIN TRAN\nBEGIN TRAN\nINSERT T VALUES (1)\nSAVE TRAN s\nINSERT T VALUES (2)\nROLLBACK TRAN s" << none << QList<int>{} << 2
            << QStringList{"1"};
        // "SAVE TRANSACTION (Transact-SQL)": of duplicate names a rollback goes to the latest.
        QTest::newRow("a name used twice: the latest")
            << "BEGIN TRAN\nSAVE TRAN s\nINSERT T VALUES (1)\nSAVE TRAN s\nINSERT T VALUES (2)\nROLLBACK TRAN s" << none << QList<int>{} << 1
            << QStringList{"1"};
        QTest::newRow("the name in a variable")
            << "DECLARE @s varchar(10) = 'p'\nBEGIN TRAN\nINSERT T VALUES (1)\nSAVE TRAN @s\nINSERT T VALUES (2)\nROLLBACK TRAN @s" << none
            << QList<int>{} << 1 << QStringList{"1"};
        QTest::newRow("628: no transaction to save") << "INSERT T VALUES (1)\nSAVE TRAN s\nINSERT T VALUES (2)" << none << QList<int>{628} << 0
                                                     << QStringList{"1", "2"};
        // "ROLLBACK TRANSACTION (Transact-SQL)": the name of the outermost transaction rolls it
        // all back; any other name (an inner transaction's, one never given) is an error and
        // nothing is rolled back. Transaction names are case-sensitive.
        QTest::newRow("the outermost transaction's name")
            << "BEGIN TRAN outer1\nINSERT T VALUES (1)\nBEGIN TRAN inner1\nINSERT T VALUES (2)\nROLLBACK TRAN outer1\nINSERT T VALUES (3)" << none
            << QList<int>{} << 0 << QStringList{"3"};
        QTest::newRow("6401: an inner transaction's name")
            << "BEGIN TRAN outer1\nINSERT T VALUES (1)\nBEGIN TRAN inner1\nINSERT T VALUES (2)\nROLLBACK TRAN inner1\nINSERT T VALUES (3)" << none
            << QList<int>{6401} << 2 << QStringList{"1", "2", "3"};
        QTest::newRow("6401: a name never given") << "BEGIN TRAN\nINSERT T VALUES (1)\nROLLBACK TRAN nosuch\nINSERT T VALUES (2)" << none
                                                  << QList<int>{6401} << 1 << QStringList{"1", "2"};
        QTest::newRow("6401: another case") << "BEGIN TRAN Tx\nINSERT T VALUES (1)\nROLLBACK TRAN tx" << none << QList<int>{6401} << 1
                                            << QStringList{"1"};
        // "XACT_STATE (Transact-SQL)": an uncommittable transaction cannot be rolled back to a
        // savepoint; the batch's end rolls it back.
        QTest::newRow("3931: no savepoint of an uncommittable transaction")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nSAVE TRAN s\nBEGIN TRY\n DECLARE @x int = CAST('x' AS int)\nEND TRY\n"
               "BEGIN CATCH\n ROLLBACK TRAN s\n SELECT XACT_STATE()\nEND CATCH"
            << QStringList{"-1"} << QList<int>{3931, 3998} << 0 << none;
    }
    void savepoints() { runRow(); }

    // --- an uncommittable transaction in CATCH -----------------------------------------
    void uncommittableInCatch_data()
    {
        // "XACT_STATE (Transact-SQL)": an uncommittable transaction takes no writes and no
        // COMMIT; the batch's end rolls it back (3998). "TRY...CATCH (Transact-SQL)": an error
        // in a CATCH block is treated as one anywhere else, so 3930 ends only its statement.
        addColumns();
        QTest::newRow("a write in CATCH, the batch goes on")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nBEGIN TRY\n DECLARE @x int = CAST('x' AS int)\nEND TRY\n"
               "BEGIN CATCH\n INSERT T VALUES (2)\n SELECT 'in catch', XACT_STATE()\nEND CATCH\nSELECT 'after'\nCOMMIT\nSELECT 'at the end'"
            << QStringList{"in catch|-1", "after", "at the end"} << QList<int>{3930, 3930, 3998} << 0 << QStringList{};
        QTest::newRow("rolled back in CATCH, then written")
            << "BEGIN TRAN\nINSERT T VALUES (1)\nBEGIN TRY\n DECLARE @x int = CAST('x' AS int)\nEND TRY\n"
               "BEGIN CATCH\n INSERT T VALUES (2)\n ROLLBACK\nEND CATCH\nINSERT T VALUES (3)"
            << QStringList{} << QList<int>{3930} << 0 << QStringList{"3"};
    }
    void uncommittableInCatch() { runRow(); }

    // --- OPTION (MAXRECURSION n) -------------------------------------------------------
    void maxRecursion_data()
    {
        // "WITH common_table_expression (Transact-SQL)": a recursive member stops the
        // statement after 100 levels unless OPTION (MAXRECURSION n) of the statement the
        // expression feeds sets another limit (0: none); the error ends that statement.
        addColumns();
        const QString cte = QStringLiteral("WITH r AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM r WHERE n < %1)\n");
        QTest::newRow("INSERT ... SELECT, MAXRECURSION 200") << cte.arg(150) + "INSERT T SELECT MAX(n) FROM r OPTION (MAXRECURSION 200)"
                                                            << QStringList{} << QList<int>{} << 0 << QStringList{"150"};
        QTest::newRow("INSERT ... SELECT, MAXRECURSION 0") << cte.arg(300) + "INSERT T SELECT MAX(n) FROM r OPTION (MAXRECURSION 0)"
                                                          << QStringList{} << QList<int>{} << 0 << QStringList{"300"};
        QTest::newRow("INSERT ... SELECT, past 100 levels")
            << cte.arg(150) + "INSERT T SELECT MAX(n) FROM r\nINSERT T VALUES (1)" << QStringList{} << QList<int>{530} << 0 << QStringList{"1"};
        QTest::newRow("INSERT ... SELECT, past MAXRECURSION 10")
            << cte.arg(20) + "INSERT T SELECT MAX(n) FROM r OPTION (MAXRECURSION 10)" << QStringList{} << QList<int>{530} << 0 << QStringList{};
        QTest::newRow("UPDATE") << "INSERT T VALUES (1)\n" + cte.arg(150) + "UPDATE T SET a = (SELECT MAX(n) FROM r) OPTION (MAXRECURSION 200)"
                                << QStringList{} << QList<int>{} << 0 << QStringList{"150"};
        QTest::newRow("DELETE") << "INSERT T VALUES (150), (151)\n" + cte.arg(150) + "DELETE FROM T WHERE a IN (SELECT n FROM r) OPTION (MAXRECURSION 200)"
                                << QStringList{} << QList<int>{} << 0 << QStringList{"151"};
    }
    void maxRecursion() { runRow(); }

    // --- the session's counters --------------------------------------------------------
    void counters_data()
    {
        addColumns();
        const QString twoRows = QStringLiteral("UPDATE Keep SET a = a\n");
        // "@@ROWCOUNT (Transact-SQL)": a simple assignment sets it to 1; USE, SET <option>,
        // BEGIN TRANSACTION and COMMIT TRANSACTION reset it to 0.
        QTest::newRow("@@ROWCOUNT after SET @v") << twoRows + "DECLARE @v int\nSET @v = 5\nSELECT @@ROWCOUNT" << QStringList{"1"} << QList<int>{}
                                                << 0 << QStringList{};
        QTest::newRow("@@ROWCOUNT after USE") << twoRows + "USE Ee\nSELECT @@ROWCOUNT" << QStringList{"0"} << QList<int>{} << 0 << QStringList{};
        QTest::newRow("@@ROWCOUNT after SET option") << twoRows + "SET ANSI_NULLS ON\nSELECT @@ROWCOUNT" << QStringList{"0"} << QList<int>{} << 0
                                                    << QStringList{};
        QTest::newRow("@@ROWCOUNT after BEGIN TRAN") << twoRows + "BEGIN TRAN\nSELECT @@ROWCOUNT" << QStringList{"0"} << QList<int>{} << 1
                                                    << QStringList{};
        QTest::newRow("@@ROWCOUNT after COMMIT") << "BEGIN TRAN\n" + twoRows + "COMMIT\nSELECT @@ROWCOUNT" << QStringList{"0"} << QList<int>{} << 0
                                                << QStringList{};
        // "@@IDENTITY (Transact-SQL)": NULL after a statement that affected no table with an
        // identity column.
        QTest::newRow("@@IDENTITY after an INSERT without identity")
            << "INSERT Ident (v) VALUES (1)\nINSERT Plain VALUES (1)\nSELECT @@IDENTITY" << QStringList{"NULL"} << QList<int>{} << 0 << QStringList{};
        // "SCOPE_IDENTITY (Transact-SQL)": a scope is a module (a procedure, trigger,
        // function or batch); the string EXEC runs is a batch of its own, whose inserts
        // @@IDENTITY sees and the caller's SCOPE_IDENTITY() does not.
        QTest::newRow("SCOPE_IDENTITY and EXEC")
            << "INSERT Ident (v) VALUES (1)\nEXEC ('INSERT Ident (v) VALUES (2)')\nSELECT @@IDENTITY, SCOPE_IDENTITY()" << QStringList{"2|1"}
            << QList<int>{} << 0 << QStringList{};
        QTest::newRow("SCOPE_IDENTITY inside EXEC")
            << "EXEC ('INSERT Ident (v) VALUES (7) INSERT Plain SELECT SCOPE_IDENTITY()')\nSELECT v FROM Plain\nSELECT SCOPE_IDENTITY()"
            << QStringList{"1", "NULL"} << QList<int>{} << 0 << QStringList{};
        // "@@NESTLEVEL (Transact-SQL)": inside a string EXEC runs, 1 + the level; inside
        // sp_executesql, 2 + the level.
        QTest::newRow("@@NESTLEVEL")
            << "INSERT Plain SELECT @@NESTLEVEL\nEXEC ('INSERT Plain SELECT @@NESTLEVEL')\n"
               "EXEC sp_executesql N'INSERT Plain SELECT 10 + @@NESTLEVEL'\nEXEC ('EXEC (''INSERT Plain SELECT 20 + @@NESTLEVEL'')')\n"
               "SELECT v FROM Plain ORDER BY v"
            << QStringList{"0", "1", "12", "22"} << QList<int>{} << 0 << QStringList{};
        // "SET IDENTITY_INSERT (Transact-SQL)": the table has an identity column; one table of
        // a session at a time has it ON; an INSERT then lists the identity column and gives
        // its value.
        QTest::newRow("8106: no identity column") << "SET IDENTITY_INSERT Plain ON\nSELECT 'after'" << QStringList{"after"} << QList<int>{8106}
                                                  << 0 << QStringList{};
        QTest::newRow("8107: another table is ON")
            << "SET IDENTITY_INSERT Ident ON\nSET IDENTITY_INSERT Ident2 ON\nINSERT Ident (id, v) VALUES (5, 1)\nSELECT id FROM Ident"
            << QStringList{"5"} << QList<int>{8107} << 0 << QStringList{};
        QTest::newRow("545: no identity value") << "SET IDENTITY_INSERT Ident ON\nINSERT Ident (v) VALUES (1)\nSELECT COUNT(*) FROM Ident"
                                                << QStringList{"0"} << QList<int>{545} << 0 << QStringList{};
        QTest::newRow("8101: no column list") << "SET IDENTITY_INSERT Ident ON\nINSERT Ident VALUES (5, 1)\nSELECT COUNT(*) FROM Ident"
                                              << QStringList{"0"} << QList<int>{8101} << 0 << QStringList{};
        QTest::newRow("OFF again, then another table")
            << "SET IDENTITY_INSERT Ident ON\nSET IDENTITY_INSERT Ident OFF\nSET IDENTITY_INSERT Ident2 ON\nINSERT Ident2 (id, v) VALUES (9, 1)\n"
               "SELECT id FROM Ident2"
            << QStringList{"9"} << QList<int>{} << 0 << QStringList{};
    }
    void counters() { runRow(); }

    // --- the line an error names -------------------------------------------------------
    void errorLines_data()
    {
        // "ERROR_LINE (Transact-SQL)": the line at which the error occurred; an error raised
        // while the rows of a statement are read names that statement's line.
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("8134") << "SELECT 1\n\nSELECT a / (a - a) FROM Keep" << QStringList{"1"} << QStringList{"8134@3"};
        QTest::newRow("245") << "SELECT 1\nSELECT CAST(CAST(a AS varchar(5)) + 'x' AS int) FROM Keep" << QStringList{"1"} << QStringList{"245@2"};
        QTest::newRow("241") << "\nSELECT CAST(CAST(a AS varchar(5)) + 'x' AS datetime) FROM Keep" << QStringList{} << QStringList{"241@2"};
        QTest::newRow("512") << "SELECT 1\n\n\nSELECT (SELECT a FROM Keep) FROM Keep" << QStringList{"1"} << QStringList{"512@4"};
        QTest::newRow("ERROR_LINE() in CATCH")
            << "BEGIN TRY\n SELECT 1\n SELECT a / (a - a) FROM Keep\nEND TRY\nBEGIN CATCH\n SELECT ERROR_LINE(), ERROR_NUMBER()\nEND CATCH"
            << QStringList{"1", "3|8134"} << QStringList{};
    }
    void errorLines()
    {
        QFETCH(QString, batch);
        QFETCH(QStringList, returned);
        QFETCH(QStringList, errors);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), batch);
        QCOMPARE(r.rows, returned);
        QCOMPARE(r.errors, errors);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerErrorEnds)
#include "tst_localserver_errorends.moc"
