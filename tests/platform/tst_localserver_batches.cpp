// A batch runs as SQL Server runs one: read whole before any of it runs, errors that end their
// statement, their batch or their transaction, @@ERROR and @@ROWCOUNT, SET NOEXEC, TRY/CATCH
// with THROW and the ERROR_ functions. The expected answers are SQL Server's, from its
// documentation ("TRY...CATCH (Transact-SQL)", "SET XACT_ABORT (Transact-SQL)", "XACT_STATE",
// "@@ERROR", "THROW", "SET NOEXEC") unless a row says it was observed.

#include "platform/localserver/LocalServer.h"
#include "platform/localserver/Parser.h"
#include "platform/localserver/TsqlLexer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QtTest>
#include <thread>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Batches");
const QString kDb = QStringLiteral("Bt");

/// What a script of batches (separated by lines holding only GO) gave: every row of every
/// result as "a|b", and every error's number, in order.
struct Ran {
    QStringList rows;
    QList<int> errors;
};

void runStarted(std::unique_ptr<Batch> b, const SqlError &err, Ran *out)
{
    if (!b) {
        out->errors << err.number;
        return;
    }
    for (int guard = 0; guard < 10000; ++guard) {
        SqlError e;
        const bool rows = b->nextResult(&e);
        if (e.isError())
            out->errors << e.number;
        if (rows) {
            QVector<QVariant> row;
            while (b->fetch(&row, &e)) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                out->rows << cells.join(u'|');
            }
            if (e.isError())
                out->errors << e.number;
            continue;
        }
        if (b->ended() || !e.isError())
            return;
    }
    QFAIL("the batch did not end");
}

void runBatch(Session *s, const QString &sql, Ran *out)
{
    SqlError err;
    std::unique_ptr<Batch> b = s->start(sql, {}, &err);
    runStarted(std::move(b), err, out);
}

Ran script(Session *s, const QString &text)
{
    Ran out;
    for (const QString &batch : text.split(QStringLiteral("\nGO\n")))
        runBatch(s, batch, &out);
    return out;
}

/// A node of the expression tree as text: kind[operator](children...).
QString treeText(const ParsedBatch &p, const QVector<Token> &t, int n)
{
    static const char *const kinds[] = {"Literal", "Parameter", "Variable", "Column", "Call", "Paren", "Subquery", "Query",
                                        "Case", "Unary", "Arithmetic", "Compare", "And", "Or", "Not", "In", "Between", "Like",
                                        "IsNull", "Exists", "Collate"};
    const ExprNode &node = p.nodes.at(n);
    QString out = QLatin1String(kinds[int(node.kind)]);
    if (node.op >= 0 && node.kind != ExprKind::Literal && node.kind != ExprKind::Column)
        out += u'[' + t.at(node.op).text + u']';
    else if (node.kind == ExprKind::Literal || node.kind == ExprKind::Column || node.kind == ExprKind::Variable)
        out += u'[' + t.at(node.b).text + u']';
    if (node.childCount > 0) {
        QStringList parts;
        for (int k = 0; k < node.childCount; ++k)
            parts << treeText(p, t, p.children.at(node.firstChild + k));
        out += u'(' + parts.join(QStringLiteral(", ")) + u')';
    }
    return out;
}

/// The rows of T in a session of their own, after the others have closed.
QStringList storedRows()
{
    auto s = connectTo(kServer, kDb);
    return s ? rows(s.get(), QStringLiteral("SELECT a FROM T ORDER BY a")) : QStringList{QStringLiteral("no session")};
}

} // namespace

class TestLocalServerBatches : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SqlError err;
        QVERIFY2(Instances::create(QStringLiteral("Batches"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(kServer, QString(), QStringLiteral("CREATE DATABASE Bt"), &err), qPrintable(err.message));
    }

    void init()
    {
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, kDb,
                                      QStringLiteral("DROP TABLE IF EXISTS T\nDROP TABLE IF EXISTS Keep\n"
                                                     "CREATE TABLE T (a int PRIMARY KEY, c varchar(3) NULL CHECK (c <> 'bad'))\n"
                                                     "CREATE TABLE Keep (a int)\nINSERT Keep VALUES (1), (2)\n"),
                                      &err),
                 qPrintable(err.message));
    }

    // --- the whole batch is read before any of it runs --------------------------------
    void brokenStatementRunsNothing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<int>("error");
        const QStringList before = {QStringLiteral("DROP TABLE Keep"), QStringLiteral("DELETE FROM Keep")};
        const QList<QPair<const char *, int>> broken = {
            {"CREATE TABLE Keep (a int,, b int)", 102},
            {"CREATE INDEX ix ON Keep (", 102},
            {"EXEC ('x'", 102},
            {"DECLARE @x int\nSET @x =", 102},
            {"DECLARE @x int =", 102},
            {"PRINT", 102},
            {"TRUNCATE TABLE", 102},
            {"RAISERROR(", 102},
            {"GRANT SELECT ON", 102},
            {"SELECT a FROM Keep WHERE", 102},
            {"UPDATE Keep SET a = 1 WHERE a IN (1,", 102},
            {"INSERT Keep VALUES (1", 102},
            {"IF 1 = 1", 102},
            {"BEGIN TRY SELECT 1 END TRY", 102},
            {"ALTER TABLE Keep ALTER COLUMN", 102},
            {"CREATE TABLE Keep2 (a int) ELSE", 156},
            {"SELECT c. FROM Keep c", 156},
        };
        for (const QString &b : before)
            for (const auto &k : broken)
                QTest::addRow("%s; %s", qPrintable(b), k.first) << b << QString::fromUtf8(k.first) << k.second;
    }
    void brokenStatementRunsNothing()
    {
        // SQL Server compiles the batch whole: a syntax error anywhere runs none of it.
        QFETCH(QString, before);
        QFETCH(QString, broken);
        QFETCH(int, error);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), before + QStringLiteral("\n") + broken);
        QCOMPARE(r.errors, QList<int>{error});
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT a FROM Keep ORDER BY a")), (QStringList{"1", "2"}));
    }

    void readAheadRunsAsItsText_data()
    {
        // A script reader reads a batch's tokens on another thread, ahead of its run: the
        // batch gives what its text gives, refusals of the text included.
        QTest::addColumn<QString>("sql");
        QTest::newRow("rows") << "INSERT T VALUES (5, 'x'), (6, NULL)\nSELECT a, c FROM T ORDER BY a";
        QTest::newRow("unclosed string") << "SELECT 'x";
        QTest::newRow("unclosed comment") << "SELECT 1 /* x";
        QTest::newRow("broken statement") << "DELETE FROM Keep\nSELECT a FROM Keep WHERE";
        QTest::newRow("nested too deeply") << QStringLiteral("SELECT ") + QString(200, u'(') + u'1' + QString(200, u')');
        QTest::newRow("error ending a statement") << "INSERT T VALUES (1, 'bad')\nSELECT COUNT(*) FROM T";
    }
    void readAheadRunsAsItsText()
    {
        QFETCH(QString, sql);
        Ran plain, ahead;
        for (Ran *r : {&plain, &ahead}) {
            init();
            auto s = connectTo(kServer, kDb);
            QVERIFY(s);
            SqlError err;
            std::unique_ptr<Batch> b;
            if (r == &plain) {
                b = s->start(sql, {}, &err);
            } else {
                LexedBatch lexed;
                std::thread([&] { lexed = LexedBatch(sql); }).join();
                b = s->start(lexed, &err);
            }
            runStarted(std::move(b), err, r);
            r->rows << rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM Keep"));
        }
        QCOMPARE(ahead.rows, plain.rows);
        QCOMPARE(ahead.errors, plain.errors);
    }

    void incompleteStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("error");
        QTest::newRow("DROP TABLE without a name") << "DROP TABLE" << 102;
        QTest::newRow("ALTER TABLE ADD nothing") << "ALTER TABLE Keep ADD" << 102;
        QTest::newRow("SET NOCOUNT without ON or OFF") << "SET NOCOUNT" << 102;
        QTest::newRow("two words after COMMIT TRAN") << "BEGIN TRAN COMMIT TRAN x y" << 102;
        QTest::newRow("ELSE without IF") << "ELSE SELECT 1" << 156;
        QTest::newRow("BREAK outside WHILE") << "BREAK" << 156;
        QTest::newRow("END without BEGIN") << "SELECT 1 END" << 156;
        QTest::newRow("empty BEGIN END") << "BEGIN END" << 156;
        QTest::newRow("keyword as column") << "SELECT select FROM Keep" << 156;
        QTest::newRow("EXEC arguments are values, not expressions") << "EXEC sp_help 1 + 1" << 102;
        // A condition is no value, and a value no condition (search condition page; 4145).
        QTest::newRow("comparison as a column") << "SELECT 1 = 1" << 102;
        QTest::newRow("LIKE as a column") << "SELECT 'abc' LIKE 'a%'" << 156;
        QTest::newRow("IS NULL as a column") << "SELECT a IS NULL FROM Keep" << 156;
        QTest::newRow("EXISTS as a column") << "SELECT EXISTS (SELECT 1)" << 156;
        QTest::newRow("comparison as an argument") << "SELECT ABS(1 = 1)" << 102;
        QTest::newRow("comparison in arithmetic") << "SELECT (1 = 1) + 1" << 102;
        QTest::newRow("value as WHERE") << "SELECT 1 WHERE 1" << 4145;
        QTest::newRow("value beside AND") << "SELECT 1 WHERE 1 = 1 AND 2" << 4145;
        QTest::newRow("value as IF") << "IF 1 PRINT 'x'" << 4145;
        QTest::newRow("value as WHEN") << "SELECT CASE WHEN 1 THEN 2 END" << 4145;
        // PRINT and RETURN take an expression (PRINT and RETURN pages): a comparison is no value.
        QTest::newRow("comparison as PRINT") << "PRINT 1 = 1" << 102;
        QTest::newRow("comparison as RETURN") << "RETURN 1 = 1" << 102;
    }
    void incompleteStatements()
    {
        QFETCH(QString, sql);
        QFETCH(int, error);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), sql);
        QCOMPARE(r.errors, QList<int>{error});
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT @@TRANCOUNT")), QStringList{"0"});
    }

    void refusedByName_data()
    {
        // Forms SQL Server takes that the local server does not build: each is refused by name
        // rather than called a syntax error or a missing object, and changes nothing.
        //   [assign]  t-sql/language-elements/add-equals-transact-sql (and the other compound
        //             operators): SET column += x in an UPDATE; SET @v += ? (a parameter mark)
        //   [update]  t-sql/queries/update-transact-sql: SET @variable = expression
        //   [rename]  relational-databases/system-stored-procedures/sp-rename-transact-sql
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named");
        QTest::newRow("SET @v += parameter") << "DECLARE @x int = 1\nSET @x += ?" << "compound assignment";
        QTest::newRow("UPDATE SET column += x") << "UPDATE Keep SET a += 1" << "compound assignment";
        QTest::newRow("UPDATE SET @v = column") << "DECLARE @x int\nUPDATE Keep SET @x = a" << "assigning a variable in UPDATE";
        QTest::newRow("EXEC sp_rename") << "EXEC sp_rename 'Keep', 'Kept'" << "the system procedure sp_rename";
    }

    void refusedByName()
    {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        SqlError err;
        QVERIFY(!s->execute(sql, {}, &err));
        QVERIFY2(err.message.contains(QLatin1String("does not support ") + named), qPrintable(err.message));
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT a FROM Keep ORDER BY a")), (QStringList{"1", "2"}));
    }

    void compoundAssignment_data()
    {
        // SET @v op= x is SET @v = @v op (x) (t-sql/language-elements/compound-operators-transact-sql).
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("error");
        QTest::newRow("+= of an expression") << "DECLARE @x int = 10\nSET @x -= 2 * 3\nSET @x *= 1 + 1\nSELECT @x" << QStringList{"8"} << 0;
        QTest::newRow("+= joins texts") << "DECLARE @s varchar(10) = 'a'\nSET @s += 'b' + 'c'\nSELECT @s" << QStringList{"abc"} << 0;
        QTest::newRow("%= and |=") << "DECLARE @x int = 7\nSET @x %= 4\nSET @x |= 8\nSELECT @x" << QStringList{"11"} << 0;
        QTest::newRow("*= keeps the variable's type") << "DECLARE @d decimal(5,2) = 1.25\nSET @d *= 3\nSELECT @d" << QStringList{"3.75"} << 0;
        QTest::newRow("in a loop") << "DECLARE @i int = 0\nWHILE @i < 5 SET @i += 1\nSELECT @i" << QStringList{"5"} << 0;
        QTest::newRow("+= past int") << "DECLARE @x int = 2147483647\nSET @x += 1" << QStringList{} << 8115;
    }

    void compoundAssignment()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        QFETCH(int, error);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), sql);
        QCOMPARE(r.errors, error ? QList<int>{error} : QList<int>{});
        QCOMPARE(r.rows, expected);
    }

    void statementsThatRead_data()
    {
        // Words that open statements elsewhere may stand inside one; forms scripts use.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ALTER DATABASE SET SINGLE_USER WITH ROLLBACK IMMEDIATE then a SELECT")
            << "IF 1 = 0 ALTER DATABASE Bt SET SINGLE_USER WITH ROLLBACK IMMEDIATE\nSELECT 1" << QStringList{"1"};
        QTest::newRow("statements without semicolons") << "DECLARE @i int SET @i = 2 SELECT @i SELECT @i + 1" << QStringList{"2", "3"};
        QTest::newRow("IF ELSE after semicolons") << "IF 1 = 0 SELECT 1; ELSE SELECT 2;" << QStringList{"2"};
        QTest::newRow("WHILE with BREAK and CONTINUE")
            << "DECLARE @i int = 0, @s int = 0 WHILE @i < 10 BEGIN SET @i = @i + 1 IF @i = 3 CONTINUE IF @i = 6 BREAK SET @s = @s + @i END SELECT @s"
            << QStringList{"12"};
        QTest::newRow("a procedure named alone opens its batch") << "sp_executesql N'DECLARE @x int'\nSELECT 5" << QStringList{"5"};
        QTest::newRow("UNION inside a derived table") << "SELECT COUNT(*) FROM (SELECT 1 AS x UNION ALL SELECT 2) d" << QStringList{"2"};
    }
    void statementsThatRead()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), sql);
        QCOMPARE(r.errors, QList<int>{});
        QCOMPARE(r.rows, expected);
    }

    void tree_data()
    {
        // The grammar builds one tree per expression: operators by their precedence (SQL
        // Server's "Operator Precedence" page), calls with their arguments, queries with the
        // expressions of their clauses.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("roots");
        QTest::newRow("a string beside a bracket") << "SELECT '5' + (1)" << QStringList{"Query(Arithmetic[+](Literal['5'], Paren(Literal[1])))"};
        QTest::newRow("a string beside a call") << "SELECT 'abc' + ABS(1)" << QStringList{"Query(Arithmetic[+](Literal['abc'], Call[ABS](Literal[1])))"};
        QTest::newRow("* before +, left to right") << "SELECT 1 - 2 * 3 + 4"
                                                  << QStringList{"Query(Arithmetic[+](Arithmetic[-](Literal[1], Arithmetic[*](Literal[2], Literal[3])), Literal[4]))"};
        QTest::newRow("AND before OR, NOT before AND") << "SELECT a FROM T WHERE NOT a = 1 AND c = 'x' OR a IS NULL"
                                                        << QStringList{"Query(Column[a], Or[OR](And[AND](Not[NOT](Compare[=](Column[a], Literal[1])), "
                                                                       "Compare[=](Column[c], Literal['x'])), IsNull[IS](Column[a])))"};
        QTest::newRow("CAST, a variable, BETWEEN") << "DECLARE @m money = 1 SELECT CAST(@m AS decimal(5,2)) WHERE @m BETWEEN 0 AND 2"
                                                   << QStringList{"Literal[1]", "Query(Call[CAST](Variable[@m]), Between[BETWEEN](Variable[@m], Literal[0], Literal[2]))"};
        QTest::newRow("IN a subquery, CASE") << "UPDATE T SET c = CASE WHEN a IN (SELECT a FROM T) THEN 'y' END"
                                             << QStringList{"Case[CASE](In[IN](Column[a], Subquery(Query(Column[a]))), Literal['y'])"};
    }
    void tree()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, roots);
        QVector<Token> t;
        SqlError err;
        QVERIFY(lexSignificant(sql, &t, &err));
        ParsedBatch p;
        QVERIFY2(parseBatch(t, &p, &err), qPrintable(err.message));
        QStringList got;
        for (const ParsedStatement &st : p.statements)
            for (int k = 0; k < st.rootCount; ++k)
                got << treeText(p, t, p.children.at(st.firstRoot + k));
        QCOMPARE(got, roots);
    }

    void loneExpression_data()
    {
        // A CHECK or DEFAULT kept as text, or a part of a statement its runner reads, is read
        // alone with the grammar of a batch's expressions: `tokens` of its text (0: all of it).
        // A token left after it is the syntax error SQL Server's parser gives there.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tokens");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a DEFAULT as kept") << "(cast((1.5) AS decimal(4,2))*(2))" << 0
                                           << "Paren(Arithmetic[*](Call[cast](Paren(Literal[1.5])), Paren(Literal[2])))";
        QTest::newRow("a CHECK as kept") << "([price]*'2'>(10))" << 0
                                         << "Paren(Compare[>](Arithmetic[*](Column[[price]], Literal['2']), Paren(Literal[10])))";
        QTest::newRow("an item of a list") << "'5' + (1), 2" << 5 << "Arithmetic[+](Literal['5'], Paren(Literal[1]))";
        QTest::newRow("a scalar subquery") << "(SELECT d * 2 FROM t) * 1" << 0
                                           << "Arithmetic[*](Subquery(Query(Arithmetic[*](Column[d], Literal[2]))), Literal[1])";
        QTest::newRow("a token after it") << "1 + 2 3" << 0 << "Msg 102: Incorrect syntax near '3'.";
        QTest::newRow("an operand missing") << "1 +" << 0 << "Msg 102: Incorrect syntax near the end of the batch.";
        QTest::newRow("a condition as a value") << "(1 = 1) + 1" << 0 << "Msg 102: Incorrect syntax near '='.";
    }
    void loneExpression()
    {
        QFETCH(QString, text);
        QFETCH(int, tokens);
        QFETCH(QString, expected);
        QVector<Token> t;
        SqlError err;
        QVERIFY(lexSignificant(text, &t, &err));
        ParsedBatch p;
        const int e = tokens > 0 ? tokens : int(t.size()) - 1;
        QString got;
        if (parseExpression(t, 0, e, &p, &err)) {
            QCOMPARE(p.statements.size(), 1);
            QCOMPARE(p.statements.first().rootCount, 1);
            const int root = p.children.at(p.statements.first().firstRoot);
            QCOMPARE(p.nodes.at(root).b, 0);
            QCOMPARE(p.nodes.at(root).e, e);
            got = treeText(p, t, root);
        } else {
            got = QStringLiteral("Msg %1: %2").arg(err.number).arg(err.message);
        }
        QCOMPARE(got, expected);
    }

    void stringBesideANumber_data()
    {
        // A string operand of + - * / % meeting a number is read as the number's type, however
        // long the number's operand ("Data type precedence"); two strings are joined.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("error");
        QTest::newRow("beside a bracket") << "SELECT '5' + (1)" << QStringList{"6"} << 0;
        QTest::newRow("after a bracket") << "SELECT (1) + '5'" << QStringList{"6"} << 0;
        QTest::newRow("beside a CAST") << "SELECT '5' + CAST(1 AS int)" << QStringList{"6"} << 0;
        QTest::newRow("beside a variable in brackets") << "DECLARE @x int = 1 SELECT '5' + (@x)" << QStringList{"6"} << 0;
        QTest::newRow("no number: a call's value") << "SELECT 'abc' + ABS(1)" << QStringList{} << 245;
        QTest::newRow("two strings, then a number") << "SELECT '1' + '2' + 3" << QStringList{"15"} << 0;
        QTest::newRow("two strings") << "SELECT 'a' + 'b'" << QStringList{"ab"} << 0;
        QTest::newRow("* before +") << "SELECT 1 + '2' * 2" << QStringList{"5"} << 0;
    }
    void stringBesideANumber()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        QFETCH(int, error);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), sql);
        QCOMPARE(r.rows, expected);
        QCOMPARE(r.errors, error ? QList<int>{error} : QList<int>{});
    }

    // --- what an error ends ------------------------------------------------------------
    void errorEnds_data()
    {
        // Three kinds of error: (a) 2627 ends its statement; (b) 245, a conversion, ends the
        // batch and rolls back its transaction; (c) 208, a name bound late, ends the batch and
        // leaves the transaction open. XACT_ABORT ON makes (a) end the batch and the
        // transaction too, and leaves (c) as it is. Inside TRY, (a) and (b) go to CATCH, where
        // what would have ended the transaction leaves it uncommittable (XACT_STATE() -1): the
        // INSERT after it fails with 3930 and the batch's end rolls it back; (c) is not caught
        // at its own level. Checked: @@TRANCOUNT and XACT_STATE() in the next batch, and the
        // rows once the session has closed (an open transaction is rolled back then).
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("xactAbort");
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<bool>("inTry");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("stored");
        const QStringList both = {"1", "2"}, first = {"1"}, none = {};
        struct Row {
            const char *kind;
            const char *sql;
            // {no try, try} x {no transaction, transaction}, for OFF then ON
            QStringList stored[2][2][2];
            const char *state[2][2][2];
        };
        const Row table[] = {
            {"a 2627", "INSERT T VALUES (1, NULL)",
             {{{both, both}, {both, both}}, {{first, none}, {both, none}}},
             {{{"0|0", "0|0"}, {"0|0", "0|0"}}, {{"0|0", "0|0"}, {"0|0", "0|0"}}}},
            {"b 245", "SELECT CAST('x' AS int)",
             {{{first, none}, {both, none}}, {{first, none}, {both, none}}},
             {{{"0|0", "0|0"}, {"0|0", "0|0"}}, {{"0|0", "0|0"}, {"0|0", "0|0"}}}},
            {"c 208", "SELECT * FROM NoSuchTable",
             {{{first, none}, {first, none}}, {{first, none}, {first, none}}},
             {{{"0|0", "1|1"}, {"0|0", "1|1"}}, {{"0|0", "1|1"}, {"0|0", "1|1"}}}},
        };
        for (const Row &row : table)
            for (int abort = 0; abort < 2; ++abort)
                for (int inTry = 0; inTry < 2; ++inTry)
                    for (int tran = 0; tran < 2; ++tran)
                        QTest::addRow("%s, XACT_ABORT %s, %s, %s", row.kind, abort ? "ON" : "OFF", tran ? "in a transaction" : "no transaction",
                                      inTry ? "in TRY" : "no TRY")
                            << QString::fromUtf8(row.sql) << bool(abort) << bool(tran) << bool(inTry)
                            << QString::fromUtf8(row.state[abort][inTry][tran]) << row.stored[abort][inTry][tran];
    }
    void errorEnds()
    {
        QFETCH(QString, error);
        QFETCH(bool, xactAbort);
        QFETCH(bool, transaction);
        QFETCH(bool, inTry);
        QFETCH(QString, state);
        QFETCH(QStringList, stored);
        {
            auto s = connectTo(kServer, kDb);
            QVERIFY(s);
            QString batch = xactAbort ? QStringLiteral("SET XACT_ABORT ON\n") : QStringLiteral("SET XACT_ABORT OFF\n");
            if (transaction)
                batch += QStringLiteral("BEGIN TRAN\n");
            batch += QStringLiteral("INSERT T VALUES (1, NULL)\n");
            batch += inTry ? QStringLiteral("BEGIN TRY\n%1\nEND TRY\nBEGIN CATCH\nSELECT 'caught'\nEND CATCH\n").arg(error) : error + u'\n';
            batch += QStringLiteral("INSERT T VALUES (2, NULL)\n");
            if (transaction)
                batch += QStringLiteral("COMMIT\n");
            script(s.get(), batch);
            QCOMPARE(rows(s.get(), QStringLiteral("SELECT @@TRANCOUNT, XACT_STATE()")), QStringList{state});
        }
        QCOMPARE(storedRows(), stored);
    }

    void failedTransactionEnds()
    {
        // A conversion error inside BEGIN TRAN ends the transaction: the transactions of the
        // next batches are their own, and nothing of the failed one is committed later.
        {
            auto s = connectTo(kServer, kDb);
            QVERIFY(s);
            const Ran r = script(s.get(), QStringLiteral("BEGIN TRAN; INSERT T VALUES (1, NULL); SELECT CAST('x' AS int); COMMIT\nGO\n"
                                                         "BEGIN TRAN; INSERT T VALUES (2, NULL); COMMIT\nGO\n"
                                                         "BEGIN TRAN; INSERT T VALUES (3, NULL); COMMIT\nGO\n"
                                                         "SELECT @@TRANCOUNT\nGO\nCOMMIT"));
            QCOMPARE(r.errors, (QList<int>{245, 3902}));
            QCOMPARE(r.rows, QStringList{"0"});
        }
        QCOMPARE(storedRows(), (QStringList{"2", "3"}));
    }

    void identityUsedUpByAnEndedTransaction()
    {
        // An INSERT rolled back with its transaction still uses up its IDENTITY value ("IDENTITY
        // (Property)"), also where a conversion error ends the transaction, in this connection
        // and the next.
        {
            auto s = connectTo(kServer, kDb);
            QVERIFY(s);
            script(s.get(), QStringLiteral("DROP TABLE IF EXISTS Ident\nCREATE TABLE Ident (id int IDENTITY(1,1), v int)\nGO\n"
                                           "BEGIN TRAN INSERT Ident (v) VALUES (1) SELECT CAST('x' AS int) COMMIT\nGO\n"
                                           "INSERT Ident (v) VALUES (2)"));
        }
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        script(s.get(), QStringLiteral("INSERT Ident (v) VALUES (3)"));
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT id, v FROM Ident ORDER BY id")), (QStringList{"2|2", "3|3"}));
    }

    void errorTestedByTheScript()
    {
        // The classic test of @@ERROR after each statement rolls back half a transaction.
        {
            auto s = connectTo(kServer, kDb);
            QVERIFY(s);
            const Ran r = script(s.get(), QStringLiteral("INSERT T VALUES (1, NULL)\nGO\nBEGIN TRAN\nINSERT T VALUES (2, NULL)\n"
                                                         "INSERT T VALUES (1, NULL)\nIF @@ERROR <> 0 ROLLBACK ELSE COMMIT\n"
                                                         "SELECT @@TRANCOUNT"));
            QCOMPARE(r.errors, QList<int>{2627});
            QCOMPARE(r.rows, QStringList{"0"});
        }
        QCOMPARE(storedRows(), QStringList{"1"});
    }

    void errorAndRowCount_data()
    {
        // @@ERROR is the number of the last statement's error, 0 after one that succeeded (an IF
        // test, a SET); @@ROWCOUNT is 0 after a failed statement. Both survive the end of a
        // batch (@@ERROR's: observed; generated install scripts test it after GO).
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("2627") << "INSERT T VALUES (1, NULL)\nINSERT T VALUES (1, NULL)\nSELECT @@ERROR" << QStringList{"2627"};
        QTest::newRow("515") << "INSERT T VALUES (NULL, NULL)\nSELECT @@ERROR" << QStringList{"515"};
        QTest::newRow("547") << "INSERT T VALUES (1, 'bad')\nSELECT @@ERROR" << QStringList{"547"};
        QTest::newRow("8134") << "DECLARE @x int\nSET @x = 1 / 0\nSELECT @@ERROR" << QStringList{"8134"};
        // Arithmetic overflows end their statement only, as 8115 does (ANSI_WARNINGS on).
        QTest::newRow("220") << "DECLARE @x tinyint\nSET @x = 300\nSELECT @@ERROR" << QStringList{"220"};
        QTest::newRow("232") << "DECLARE @x int, @f float = 1e10\nSET @x = CAST(@f AS int)\nSELECT @@ERROR" << QStringList{"232"};
        QTest::newRow("0 after a SET") << "INSERT T VALUES (NULL, NULL)\nDECLARE @x int\nSET @x = 1\nSELECT @@ERROR" << QStringList{"0"};
        QTest::newRow("0 after an IF test") << "INSERT T VALUES (NULL, NULL)\nIF 1 = 1 SELECT @@ERROR" << QStringList{"0"};
        QTest::newRow("across GO") << "INSERT T VALUES (1, NULL)\nINSERT T VALUES (1, NULL)\nGO\nSELECT @@ERROR" << QStringList{"2627"};
        QTest::newRow("kept in a variable") << "INSERT T VALUES (1, NULL), (1, NULL)\nDECLARE @e int = @@ERROR\nSELECT @e, @@ERROR"
                                            << QStringList{"2627|0"};
        QTest::newRow("@@ROWCOUNT after a failed INSERT")
            << "INSERT T VALUES (1, NULL), (2, NULL)\nINSERT T VALUES (3, NULL), (1, NULL)\nSELECT @@ROWCOUNT" << QStringList{"0"};
        QTest::newRow("@@ROWCOUNT after one that succeeded") << "INSERT T VALUES (1, NULL), (2, NULL)\nSELECT @@ROWCOUNT" << QStringList{"2"};
    }
    void errorAndRowCount()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        QCOMPARE(script(s.get(), sql).rows, expected);
    }

    void noExec()
    {
        // SET NOEXEC ON: the statements after it, in its batch and the next ones, are read but
        // not run, until SET NOEXEC OFF; install scripts stop themselves so.
        auto s = connectTo(kServer, kDb);
        QVERIFY(s);
        const Ran r = script(s.get(), QStringLiteral("INSERT T VALUES (1, NULL)\nINSERT T VALUES (1, NULL)\nGO\n"
                                                     "IF @@ERROR != 0 SET NOEXEC ON\nGO\n"
                                                     "INSERT T VALUES (2, NULL)\nSELECT 'run'\nGO\n"
                                                     "INSERT T VALUES (3, NULL) SET NOEXEC OFF INSERT T VALUES (4, NULL)\nGO\n"
                                                     "SELECT a FROM T ORDER BY a"));
        QCOMPARE(r.errors, QList<int>{2627});
        QCOMPARE(r.rows, (QStringList{"1", "4"}));
        // A broken statement is still refused while nothing runs.
        QCOMPARE(script(s.get(), QStringLiteral("SET NOEXEC ON\nGO\nSELECT FROM\nGO\nSET NOEXEC OFF")).errors, QList<int>{156});
    }

    // --- TRY/CATCH ---------------------------------------------------------------------
    void tryCatch_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<int>>("errors");
        QTest::newRow("ERROR_ functions inside CATCH")
            << "BEGIN TRY\n  INSERT T VALUES (NULL, NULL)\nEND TRY\nBEGIN CATCH\n"
               "  SELECT ERROR_NUMBER(), ERROR_SEVERITY(), ERROR_LINE(), ERROR_PROCEDURE()\nEND CATCH"
            << QStringList{"515|16|2|NULL"} << QList<int>{};
        QTest::newRow("ERROR_ functions are NULL outside CATCH")
            << "BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH END CATCH SELECT ERROR_NUMBER(), ERROR_MESSAGE()" << QStringList{"NULL|NULL"}
            << QList<int>{};
        QTest::newRow("RAISERROR 16 is caught")
            << "BEGIN TRY RAISERROR('no', 16, 1) SELECT 'not here' END TRY BEGIN CATCH SELECT ERROR_MESSAGE() END CATCH"
            << QStringList{"no"} << QList<int>{};
        QTest::newRow("RAISERROR 10 is a message, not caught")
            << "BEGIN TRY RAISERROR('note', 10, 1) SELECT 'go on' END TRY BEGIN CATCH SELECT 'caught' END CATCH"
            << QStringList{"go on"} << QList<int>{};
        QTest::newRow("THROW with arguments") << "BEGIN TRY THROW 50001, 'own', 7; END TRY BEGIN CATCH SELECT ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_STATE() END CATCH"
                                              << QStringList{"50001|own|7"} << QList<int>{};
        QTest::newRow("THROW alone raises the caught error again")
            << "BEGIN TRY SELECT CAST('x' AS int) END TRY BEGIN CATCH SELECT 'caught'; THROW; END CATCH SELECT 'not here'"
            << QStringList{"caught"} << QList<int>{245};
        QTest::newRow("THROW ends the batch") << "THROW 50002, 'stop', 1;\nSELECT 'not here'" << QStringList{} << QList<int>{50002};
        QTest::newRow("THROW alone outside CATCH") << "THROW" << QStringList{} << QList<int>{10704};
        QTest::newRow("THROW below 50000") << "THROW 49999, 'x', 1" << QStringList{} << QList<int>{35100};
        QTest::newRow("nested TRY")
            << "BEGIN TRY\n BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH SELECT 'inner', ERROR_NUMBER(); THROW 50005, 'again', 1; END CATCH\n"
               "END TRY\nBEGIN CATCH SELECT 'outer', ERROR_NUMBER() END CATCH"
            << QStringList{"inner|8134", "outer|50005"} << QList<int>{};
        QTest::newRow("a late-bound name is not caught at its own level")
            << "BEGIN TRY SELECT * FROM NoSuchTable END TRY BEGIN CATCH SELECT 'caught' END CATCH" << QStringList{}
            << QList<int>{208};
        QTest::newRow("a late-bound name one level down is caught")
            << "BEGIN TRY EXEC ('SELECT * FROM NoSuchTable') END TRY BEGIN CATCH SELECT ERROR_NUMBER() END CATCH" << QStringList{"208"}
            << QList<int>{};
        QTest::newRow("uncommittable: COMMIT gives 3930")
            << "SET XACT_ABORT ON BEGIN TRAN BEGIN TRY INSERT T VALUES (1, NULL), (1, NULL) END TRY BEGIN CATCH SELECT XACT_STATE(); COMMIT END CATCH"
            << QStringList{"-1"} << QList<int>{3930};
        QTest::newRow("uncommittable: rolled back at the batch's end with 3998")
            << "SET XACT_ABORT ON BEGIN TRAN BEGIN TRY INSERT T VALUES (1, NULL), (1, NULL) END TRY BEGIN CATCH SELECT 'caught' END CATCH"
            << QStringList{"caught"} << QList<int>{3998};
        QTest::newRow("the pattern of generated scripts")
            << "SET XACT_ABORT ON\nBEGIN TRY\n BEGIN TRAN\n INSERT T VALUES (1, NULL)\n INSERT T VALUES (1, NULL)\n COMMIT\nEND TRY\n"
               "BEGIN CATCH\n IF XACT_STATE() <> 0 ROLLBACK;\n THROW;\nEND CATCH"
            << QStringList{} << QList<int>{2627};
    }
    void tryCatch()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        QFETCH(QList<int>, errors);
        {
            auto s = connectTo(kServer, kDb);
            QVERIFY(s);
            const Ran r = script(s.get(), sql);
            QCOMPARE(r.rows, expected);
            QCOMPARE(r.errors, errors);
            QCOMPARE(rows(s.get(), QStringLiteral("SELECT @@TRANCOUNT")), QStringList{"0"});
        }
        QCOMPARE(storedRows(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestLocalServerBatches)
#include "tst_localserver_batches.moc"
