// Published install scripts of sample databases, loaded through qvn-sql -i into a fresh local
// instance as a user loads them: their exact errors, and every table holding the rows the
// script's own INSERT statements give it; a second load over the first gives the same.
// The scripts lie in the folder `shared/fixtures/published-scripts` beside the repository.

#include <QtTest>

#include "platform/localserver/LocalServer.h"
#include "platform/localserver/TsqlLexer.h"
#include "LocalServerRows.h"
#include "QvnSqlRun.h"
#include "TestSupport.h"

#include <QRegularExpression>

using namespace localserver;

namespace {

const QString kTool = QStringLiteral(QVN_BINARY_DIR "/qvn-sql");
const QString kFolder = QStringLiteral(QVN_PUBLISHED_SCRIPTS);
const QString kServer = QStringLiteral("(localdb)\\Published");

/// The batches of a script: its text between lines that hold only GO.
QStringList batchesOf(const QString &text)
{
    static const QRegularExpression go(QStringLiteral("^[ \\t]*go[ \\t]*\\r?$"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return text.split(go);
}

/// What a script's text says of its tables: each table it creates (lower case, its name's
/// last part), with the number of rows its INSERT ... VALUES statements put in it.
QMap<QString, int> tablesOfScript(const QString &text, QString *why)
{
    QMap<QString, int> tables;
    for (const QString &batch : batchesOf(text)) {
        QVector<Token> t;
        SqlError err;
        if (!lexSignificant(batch, &t, &err)) {
            *why = err.message;
            return {};
        }
        // The last part of the dotted name at k; k is left after it.
        auto nameAt = [&](int &k) {
            QString name;
            while (k < t.size() && t.at(k).isName()) {
                name = t.at(k).value.toLower();
                ++k;
                if (k >= t.size() || t.at(k).kind != Token::Dot)
                    break;
                while (k < t.size() && t.at(k).kind == Token::Dot)
                    ++k;
            }
            return name;
        };
        for (int k = 0; k + 1 < t.size(); ++k) {
            if (t.at(k).isWord("CREATE") && t.at(k + 1).isWord("TABLE")) {
                int n = k + 2;
                const QString name = nameAt(n);
                if (!tables.contains(name))
                    tables.insert(name, 0);
                continue;
            }
            if (!t.at(k).isWord("INSERT"))
                continue;
            int n = k + 1;
            if (t.at(n).isWord("INTO"))
                ++n;
            const QString name = nameAt(n);
            if (n < t.size() && t.at(n).kind == Token::LParen) {  // the column list
                int depth = 0;
                do {
                    depth += t.at(n).kind == Token::LParen ? 1 : t.at(n).kind == Token::RParen ? -1 : 0;
                    ++n;
                } while (n < t.size() && depth > 0);
            }
            if (n >= t.size() || !t.at(n).isWord("VALUES"))
                continue;  // INSERT ... SELECT or EXEC: the script's rows are not told by its text
            // Rows: (...) separated by commas at the statement's own level.
            int rows = 0, depth = 0;
            for (++n; n < t.size(); ++n) {
                const Token &x = t.at(n);
                if (x.kind == Token::LParen) {
                    if (depth++ == 0)
                        ++rows;
                } else if (x.kind == Token::RParen) {
                    --depth;
                } else if (depth == 0 && x.kind != Token::Comma) {
                    break;
                }
            }
            tables[name] += rows;
        }
    }
    return tables;
}

/// Each error qvn-sql printed: "number: text".
QStringList errorsOf(const QvnSqlRun &r)
{
    QStringList errors;
    const QStringList lines = (r.out + u'\n' + r.err).split(u'\n');
    static const QRegularExpression msg(QStringLiteral("^Msg (\\d+), Level \\d+, State \\d+"));
    for (int k = 0; k + 1 < lines.size(); ++k)
        if (const auto m = msg.match(lines.at(k)); m.hasMatch())
            errors << m.captured(1) + QStringLiteral(": ") + lines.at(k + 1);
    return errors;
}

/// The user tables of `database` with their rows, as "name|rows" (lower case), in order.
QMap<QString, int> tablesOfDatabase(const QString &database)
{
    QMap<QString, int> tables;
    auto s = connectTo(kServer, database);
    if (!s)
        return tables;
    for (const QString &name : rows(s.get(), QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'U' ORDER BY name"))) {
        const QStringList count = rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QString(name).replace(u']', QStringLiteral("]]"))));
        tables.insert(name.toLower(), count.value(0, QStringLiteral("-1")).toInt());
    }
    return tables;
}

} // namespace

class TestPublishedScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo(kFolder).isDir()) {
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(QStringLiteral("The published scripts are missing: %1").arg(kFolder)));
            QSKIP(qPrintable(QStringLiteral("The published scripts are not beside the repository (%1): skipped").arg(kFolder)));
        }
        qvntest::resetTestHome();
        QVERIFY2(QFileInfo(kTool).isExecutable(), qPrintable(kTool + QStringLiteral(" is not built")));
        // instnwnd.sql runs in the database it is pointed at and creates none.
        const QvnSqlRun r = runQvnSql({QStringLiteral("-S"), kServer, QStringLiteral("-Q"), QStringLiteral("CREATE DATABASE Northwind")}, 60000);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

    void loads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QStringList>("errors");    ///< the first load's, in order: number and text
        QTest::addColumn<QStringList>("notMade");   ///< tables of the script the local server does not make

        // instnwnd.sql: SQL Server gives no error; its DROP guards test `sysstat & 0xf = 4`
        // (an int & a binary), so a second load drops and makes every object again.
        QTest::newRow("instnwnd.sql") << "instnwnd.sql" << "Northwind" << QStringList{} << QStringList{};

        // Chinook_SqlServer.sql: drops and creates its own database; no error.
        QTest::newRow("Chinook_SqlServer.sql") << "Chinook_SqlServer.sql" << "Chinook" << QStringList{} << QStringList{};

        // instpubs.sql: its alias types (sp_addtype) are refused by name (the README lists
        // user-defined types; their batch stops there). The six tables declared with them are
        // then not made (2715), the trigger on employee finds no table (8197), and the INSERT
        // statements of those tables find none (208): the refusal and what follows from it.
        QStringList pubsErrors{QStringLiteral("102: Incorrect syntax near 'sp_addtype'. The local server does not support user-defined types.")};
        pubsErrors << QStringList(6, QStringLiteral("2715")) << QStringLiteral("8197") << QStringList(24, QStringLiteral("208"));
        QTest::newRow("instpubs.sql") << "instpubs.sql" << "pubs" << pubsErrors
                                      << QStringList{"authors", "employee", "roysched", "sales", "titleauthor", "titles"};
    }

    void loads()
    {
        QFETCH(QString, file);
        QFETCH(QString, database);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, notMade);
        const QString path = kFolder + u'/' + file;
        QString why;
        const QMap<QString, int> script = tablesOfScript(readScript(file), &why);
        QVERIFY2(!script.isEmpty(), qPrintable(why));

        const QStringList args{QStringLiteral("-S"), kServer, QStringLiteral("-d"), database == QLatin1String("Northwind") ? database : QStringLiteral("master"),
                               QStringLiteral("-i"), path};
        const QvnSqlRun first = runQvnSql(args, 600000);
        QVERIFY2(first.exitCode >= 0, qPrintable(first.err));
        const QStringList firstErrors = errorsOf(first);
        // An expected entry of a number alone is compared by its number.
        QStringList got = firstErrors;
        for (int k = 0; k < got.size() && k < errors.size(); ++k)
            if (!errors.at(k).contains(u':'))
                got[k] = got.at(k).section(u':', 0, 0);
        QCOMPARE(got, errors);
        QCOMPARE(first.exitCode, firstErrors.isEmpty() ? 0 : 1);

        // Every table the script makes holds the rows its INSERT statements give.
        QMap<QString, int> expected = script;
        for (const QString &name : notMade)
            expected.remove(name);
        const QMap<QString, int> loaded = tablesOfDatabase(database);
        QCOMPARE(loaded, expected);

        // A second load over the first gives the same tables and rows.
        const QvnSqlRun second = runQvnSql(args, 600000);
        QVERIFY2(second.exitCode >= 0, qPrintable(second.err));
        QCOMPARE(errorsOf(second), firstErrors);
        QCOMPARE(tablesOfDatabase(database), loaded);
    }

private:
    static QString readScript(const QString &file)
    {
        QFile f(kFolder + u'/' + file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }
};

QTEST_GUILESS_MAIN(TestPublishedScripts)
#include "tst_publishedscripts.moc"
