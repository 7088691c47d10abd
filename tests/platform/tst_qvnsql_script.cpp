// qvn-sql reading scripts as sqlcmd reads them: a script it can read only once, a file that
// is not a script, and sqlcmd's scripting (variables, includes, error modes).

#include <QtTest>

#include "QvnSqlRun.h"
#include "TestSupport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kTool = QStringLiteral(QVN_BINARY_DIR "/qvn-sql");
const QString kServer = QStringLiteral("(localdb)\\Script");

using Run = QvnSqlRun;

// Long enough for any run here; a run that hangs fails instead of blocking the test.
constexpr int kTimeoutMs = 60000;

Run qvnsql(const QStringList &args)
{
    return runQvnSql(args, kTimeoutMs);
}

QString describe(const Run &r)
{
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(r.exitCode).arg(r.out.left(4000), r.err.left(4000));
}

QString homeFile(const QString &name)
{
    return qvntest::testHome() + QLatin1Char('/') + name;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool hasDatabase(const QString &name)
{
    const Run r = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-Q"),
                          QStringLiteral("SET NOCOUNT ON SELECT COUNT(*) AS n FROM sysdatabases WHERE name = N'%1'").arg(name)});
    return r.exitCode == 0 && r.out == QStringLiteral("n\n1\n");
}

/// Opens the FIFO `path` for writing once a reader has it open (giving up after a while),
/// writes `bytes` and closes it at once.
bool writeAndCloseFifo(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    int fd = -1;
    // Without a reader a non-blocking open fails (ENXIO) rather than waiting for ever.
    while ((fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

} // namespace

class tst_QvnSqlScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fifoClosedAtOnceIsReadOnce();
    void notAScriptIsRefusedAtOnce_data();
    void notAScriptIsRefusedAtOnce();
    void variablesAndCommands_data();
    void variablesAndCommands();
    void badVariableOptions_data();
    void badVariableOptions();
    void includes_data();
    void includes();
    void includeChangedAfterCheck_data();
    void includeChangedAfterCheck();
    void deploymentScript();
};

void tst_QvnSqlScript::initTestCase()
{
    qvntest::resetTestHome();
    QVERIFY2(QFileInfo(kTool).isExecutable(), qPrintable(kTool + QStringLiteral(" is not built")));
    const Run r = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-Q"), QStringLiteral("SELECT 1 AS one")});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
}

void tst_QvnSqlScript::fifoClosedAtOnceIsReadOnce()
{
    // A FIFO can be read once: its writer has gone once it has written, and a second opening
    // would wait for another writer for ever. Each run must end, with the script run.
    const QString fifo = homeFile(QStringLiteral("script.fifo"));
    for (int run = 0; run < 50; ++run) {
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        std::atomic<bool> written{false};
        std::thread writer([&] { written = writeAndCloseFifo(fifo, "SELECT 1 AS one\nGO\nSELECT 2 AS two\n"); });
        const Run r = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-i"), fifo});
        writer.join();
        QVERIFY2(written, qPrintable(QStringLiteral("run %1: the FIFO was never opened").arg(run)));
        QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(describe(r))));
        QCOMPARE(r.out, QStringLiteral("one\n1\n(1 rows affected)\ntwo\n2\n(1 rows affected)\n"));
    }
}

void tst_QvnSqlScript::notAScriptIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("path");      // a device, or a file of the test's home made from `bytes`
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");   // the end of what it writes to standard error

    // A device that never ends: refused at its first block, not read until memory runs out.
    QTest::newRow("/dev/zero") << "/dev/zero" << QByteArray() << "/dev/zero is not a text file: line 1 holds a NUL character; nothing was run.\n";
    // The NUL lies after a whole batch: nothing of the file runs, not even what came before.
    QTest::newRow("NUL byte in a file") << "nul.sql" << QByteArray("CREATE DATABASE NulDb\nGO\nSELECT 1\nSELECT '") + '\0' + "'\n"
                                        << "nul.sql is not a text file: line 4 holds a NUL character; nothing was run.\n";
    QByteArray longLine = "CREATE DATABASE LongLineDb\nGO\nSELECT '";
    longLine += QByteArray((64 << 20) + 16, 'x');
    longLine += "'\n";
    QTest::newRow("a line past 64 Mi characters") << "long.sql" << longLine
        << "long.sql is not a script: line 3 is longer than 67108864 characters; nothing was run.\n";
}

void tst_QvnSqlScript::notAScriptIsRefusedAtOnce()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    if (!path.startsWith(QLatin1Char('/'))) {
        path = homeFile(path);
        QVERIFY(writeBytes(path, bytes));
    }
    const Run r = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-i"), path});
    if (!bytes.isEmpty())
        QFile::remove(path);
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.endsWith(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!hasDatabase(QStringLiteral("NulDb")));
    QVERIFY(!hasDatabase(QStringLiteral("LongLineDb")));
}

void tst_QvnSqlScript::variablesAndCommands_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("args");     // more than -S and -i
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errEnd");      // the end of standard error ("" nothing)

    const QString one = QStringLiteral("one\n1\n(1 rows affected)\n");
    // sqlcmd use scripting variables: "Set scripting variables with the setvar command"; F. Variable expansion
    QTest::newRow(":setvar, in a name and in a literal") << QByteArray(":setvar Col \"first\"\n:setvar T Ada\nSELECT '$(T)' AS $(Col)\n")
        << QStringList() << 0 << "first\nAda\n(1 rows affected)\n" << "";
    // Guidelines for scripting variable names and values: case-insensitive names; a quote inside doubled
    QTest::newRow("names ignore case, a doubled quote") << QByteArray(":setvar MyVar \"spac\"\"e x\"\nSELECT N'$(myvar)' AS v\n")
        << QStringList() << 0 << "v\nspac\"e x\n(1 rows affected)\n" << "";
    // Implicitly setting scripting variables: -v sets a variable the script uses
    QTest::newRow("-v") << QByteArray("SELECT '$(ColumnName)' AS v, '$(Other)' AS w\n")
        << QStringList{"-v", "ColumnName=FirstName", "Other=\"two words\""} << 0 << "v\tw\nFirstName\ttwo words\n(1 rows affected)\n" << "";
    // Implicitly setting scripting variables: sqlcmd -v ColumnName ="FirstName" -i c:\testscript.sql
    QTest::newRow("-v NAME =value") << QByteArray("SELECT '$(ColumnName)' AS v\n") << QStringList{"-v", "ColumnName", "=FirstName"}
        << 0 << "v\nFirstName\n(1 rows affected)\n" << "";
    // Variable precedence (low to high): sqlcmd -v X=Y, then :Setvar X Y
    QTest::newRow(":setvar takes precedence over -v") << QByteArray(":setvar X script\nSELECT '$(X)' AS v\n")
        << QStringList{"-v", "X=command"} << 0 << "v\nscript\n(1 rows affected)\n" << "";
    // Commands in the sqlcmd utility: commands run as they are read, lines after see the new value
    QTest::newRow(":setvar again, later batches") << QByteArray(":setvar X a\nSELECT '$(X)' AS v\nGO\n:setvar X b\nSELECT '$(X)' AS v\n")
        << QStringList() << 0 << "v\na\n(1 rows affected)\nv\nb\n(1 rows affected)\n" << "";
    // F. Variable expansion: a value is not expanded again
    QTest::newRow("a value is taken as written") << QByteArray(":setvar MyVar $(tablename)\nSELECT '$(MyVar)' AS v\n")
        << QStringList() << 0 << "v\n$(tablename)\n(1 rows affected)\n" << "";
    // sqlcmd utility, -x: scripting variables are ignored
    QTest::newRow("-x") << QByteArray("SELECT '$(Nothing)' AS v\n") << QStringList{"-x"} << 0
        << "v\n$(Nothing)\n(1 rows affected)\n" << "";
    // sqlcmd scripting variables: SQLCMDSERVER (-S), SQLCMDDBNAME (-d), SQLCMDUSER (-U)
    QTest::newRow("SQLCMDSERVER, SQLCMDDBNAME") << QByteArray("SELECT N'$(SQLCMDSERVER)' AS s, '$(SQLCMDDBNAME)' AS d, '$(SQLCMDUSER)' AS u\n")
        << QStringList{"-d", "master"} << 0 << "s\td\tu\n(localdb)\\\\Script\tmaster\t\n(1 rows affected)\n" << "";
    // Use sqlcmd with scripting variables: "an error message is returned and the execution of
    // the script stops"; F. Variable expansion: "'tablename' scripting variable not defined."
    QTest::newRow("not defined: nothing runs") << QByteArray("SELECT 1 AS one\nGO\nSELECT 2\n-- $(tablename)\nGO\nSELECT 3\n")
        << QStringList() << 2 << "" << "script.sql, line 4: 'tablename' scripting variable not defined. Nothing was run.\n";
    // Guidelines: ":setvar VarName" without a value clears the variable
    QTest::newRow(":setvar without a value drops it") << QByteArray(":setvar X 1\n:setvar X\nSELECT $(X) AS one\n")
        << QStringList() << 2 << "" << "script.sql, line 3: 'X' scripting variable not defined. Nothing was run.\n";
    // sqlcmd scripting variables: R, set once when sqlcmd starts
    QTest::newRow(":setvar of SQLCMDSERVER") << QByteArray(":setvar SQLCMDSERVER other\nSELECT 1 AS one\n")
        << QStringList() << 2 << "" << "script.sql, line 1: The scripting variable SQLCMDSERVER is set by qvn-sql and cannot be changed. Nothing was run.\n";
    // Commands in the sqlcmd utility: recognized only at the start of a line; a comment or a
    // literal is not a line's start
    QTest::newRow("a command line inside a comment or a literal") << QByteArray("/*\n:connect elsewhere\n*/\nSELECT LEN('\n:r x\n') AS one\n")
        << QStringList() << 0 << "one\n6\n(1 rows affected)\n" << "";
    QTest::newRow("blanks before a command") << QByteArray("  \t:setvar X 1\nSELECT $(X) AS one\n") << QStringList() << 0 << one << "";
    // Commands in the sqlcmd utility: the commands qvn-sql does not take are refused by name
    QTest::newRow(":connect") << QByteArray("SELECT 1 AS one\nGO\n:Connect other\nSELECT 1 AS one\n") << QStringList() << 2 << ""
        << "script.sql, line 3: The sqlcmd command :Connect is not taken by qvn-sql (it takes :setvar, :on error and :r). Nothing was run.\n";
    QTest::newRow("!! runs no shell command") << QByteArray("SELECT 1 AS one\nGO\n!! touch never\n") << QStringList() << 2 << ""
        << "script.sql, line 3: The sqlcmd command !! is not taken by qvn-sql (it takes :setvar, :on error and :r). Nothing was run.\n";
    QTest::newRow("EXIT without a colon") << QByteArray("SELECT 1 AS one\nexit\n") << QStringList() << 2 << ""
        << "script.sql, line 2: The sqlcmd command :exit is not taken by qvn-sql (it takes :setvar, :on error and :r). Nothing was run.\n";
    // Commands in the sqlcmd utility, :On Error: exit quits with an error value, ignore goes on
    QTest::newRow(":on error exit") << QByteArray("SELECT 1 AS one\nGO\n:on error exit\nSELECT * FROM dbo.NoSuchTable\nGO\nSELECT 3 AS three\n")
        << QStringList() << 1 << one << "Invalid object name 'dbo.NoSuchTable'.\n";
    QTest::newRow(":on error ignore after -b") << QByteArray(":On Error ignore\nSELECT * FROM dbo.NoSuchTable\nGO\nSELECT 1 AS one\n")
        << QStringList{"-b"} << 1 << one << "Invalid object name 'dbo.NoSuchTable'.\n";
    QTest::newRow(":on error of another kind") << QByteArray(":on error stop\nSELECT 1 AS one\n") << QStringList() << 2 << ""
        << "script.sql, line 1: :on error takes exit or ignore. Nothing was run.\n";
}

void tst_QvnSqlScript::variablesAndCommands()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errEnd);

    QVERIFY(QDir::setCurrent(qvntest::testHome()));
    QVERIFY(writeBytes(homeFile(QStringLiteral("script.sql")), script));
    const Run r = qvnsql(QStringList{QStringLiteral("-S"), kServer, QStringLiteral("-i"), QStringLiteral("script.sql")} + args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QCOMPARE(r.out, out);
    if (errEnd.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(r.err.endsWith(errEnd), qPrintable(r.err));
    QVERIFY(!QFile::exists(homeFile(QStringLiteral("never"))));
}

void tst_QvnSqlScript::badVariableOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // sqlcmd utility, -v var = "value": a value with blanks in quotes
    QTest::newRow("no value") << QStringList{"-v"} << "-v needs NAME=value.";
    QTest::newRow("no =") << QStringList{"-v", "X"} << "-v takes NAME=value";
    QTest::newRow("blanks outside quotes") << QStringList{"-v", "X=a b"} << "-v takes NAME=value";
    // sqlcmd scripting variables: SQLCMDDBNAME is set from -d only
    QTest::newRow("SQLCMDDBNAME") << QStringList{"-v", "SQLCMDDBNAME=x"} << "The scripting variable SQLCMDDBNAME is set by qvn-sql";
}

void tst_QvnSqlScript::badVariableOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const Run r = qvnsql(QStringList{QStringLiteral("-S"), kServer, QStringLiteral("-Q"), QStringLiteral("SELECT 1 AS one")} + args);
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void tst_QvnSqlScript::includes_data()
{
    QTest::addColumn<QByteArrayList>("files");   // name, then text, for each file; the first is run
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errEnd");

    const QString one = QStringLiteral("one\n1\n(1 rows affected)\n");
    const QString two = QStringLiteral("two\n2\n(1 rows affected)\n");
    const QString three = QStringLiteral("three\n3\n(1 rows affected)\n");
    // Commands in the sqlcmd utility, :r: the file's statements and commands go into the
    // statement cache, its GO lines included; read relative to the startup directory
    QTest::newRow("its batches in its place") << QByteArrayList{"main.sql", ":r inc.sql\nGO\nSELECT 3 AS three\n",
                                                            "inc.sql", "SELECT 1 AS one\nGO\nSELECT 2 AS two\n"}
        << 0 << one + two + three << "";
    // "If the file contains Transact-SQL statements that aren't followed by GO, you must enter
    // GO on the line that follows :r": the included text and the lines around it are one batch
    QTest::newRow("one batch with the lines around it") << QByteArrayList{"main.sql", "DECLARE @v int = 7\n:r inc.sql\nSELECT @v + 1 AS w\nGO\n",
                                                                      "inc.sql", "SELECT @v AS v\n"}
        << 0 << "v\n7\n(1 rows affected)\nw\n8\n(1 rows affected)\n" << "";
    QTest::newRow("GO n in an included file") << QByteArrayList{"main.sql", ":r inc.sql\nSELECT 3 AS three\n", "inc.sql", "SELECT 1 AS one\nGO 2\n"}
        << 0 << one + one + three << "";
    QTest::newRow("variables set inside hold after it") << QByteArrayList{"main.sql", ":r \"inc.sql\"\nSELECT $(N) AS one\n", "inc.sql", ":setvar N 1\n"}
        << 0 << one << "";
    QTest::newRow("a file named by a variable, twice") << QByteArrayList{"main.sql", ":setvar F inc.sql\n:r $(F)\nGO\n:r $(F)\n", "inc.sql", "SELECT 1 AS one\n"}
        << 0 << one + one << "";
    QTest::newRow("the working folder, not the including file's") << QByteArrayList{"main.sql", ":r sub/inner.sql\n",
                                                                              "sub/inner.sql", ":r part.sql\n",
                                                                              "part.sql", "SELECT 1 AS one\n",
                                                                              "sub/part.sql", "SELECT 2 AS two\n"}
        << 0 << one << "";
    // A file missing or including itself: found before anything runs
    QTest::newRow("missing") << QByteArrayList{"main.sql", "SELECT 1 AS one\nGO\n:r nope.sql\n"} << 2 << ""
        << "main.sql, line 3: :r nope.sql: no such file. Nothing was run.\n";
    QTest::newRow("including itself") << QByteArrayList{"main.sql", "SELECT 1 AS one\nGO\n:r a.sql\n", "a.sql", "SELECT 2 AS two\nGO\n:r b.sql\n",
                                                     "b.sql", "\n:r a.sql\n"} << 2 << ""
        << "b.sql, line 2: :r a.sql: the file includes itself (through b.sql). Nothing was run.\n";
    // A FIFO would be read once by the check and then wait for a writer: refused unopened.
    QTest::newRow("a FIFO") << QByteArrayList{"main.sql", ":r in.fifo\n", "in.fifo", ""} << 2 << ""
        << "main.sql, line 1: :r in.fifo: only a file that can be read twice can be included. Nothing was run.\n";
    QTest::newRow("a variable not set, in an included file") << QByteArrayList{"main.sql", "SELECT 1 AS one\nGO\n:r inc.sql\n", "inc.sql", "\n\nSELECT $(Nope)\n"}
        << 2 << "" << "inc.sql, line 3: 'Nope' scripting variable not defined. Nothing was run.\n";
    QTest::newRow("an included file not valid UTF-8") << QByteArrayList{"main.sql", "SELECT 1 AS one\nGO\n:r inc.sql\n", "inc.sql", "SELECT 'caf\xE9'\n"}
        << 2 << "" << "inc.sql is not valid UTF-8 text; nothing was run.\n";
}

void tst_QvnSqlScript::includes()
{
    QFETCH(QByteArrayList, files);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errEnd);

    // Each row in a folder of its own, run from there.
    static int next = 0;
    const QString dir = homeFile(QStringLiteral("includes%1").arg(++next));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
    for (int i = 0; i + 1 < files.size(); i += 2) {
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(files.at(i));
        if (path.endsWith(QLatin1String(".fifo")))
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else
            QVERIFY(writeBytes(path, files.at(i + 1)));
    }
    QVERIFY(QDir::setCurrent(dir));
    const Run r = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-i"), QString::fromUtf8(files.first())});
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QCOMPARE(r.out, out);
    if (errEnd.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(r.err.endsWith(errEnd), qPrintable(r.err));
}

void tst_QvnSqlScript::includeChangedAfterCheck_data()
{
    QTest::addColumn<QByteArray>("changed");   // inc.sql once checked; "" removes it
    QTest::addColumn<QString>("errEnd");

    // Checked as: SELECT 1 | the included SELECT 2 | SELECT 3.
    QTest::newRow("its text changed") << QByteArray("SELECT 22 AS two\n")
        << "main.sql changed after it was checked: batch 2 (inc.sql, line 1: SELECT 22 AS two) is not the text that was checked; "
           "batch 1 ran, and nothing after it.\n";
    QTest::newRow("a GO line added") << QByteArray("SELECT 2 AS two\nGO\nSELECT 2 AS two\n")
        << "main.sql changed after it was checked: batch 3 (inc.sql, line 3: SELECT 2 AS two) is not the text that was checked; "
           "batches 1 to 2 ran, and nothing after them.\n";
    QTest::newRow("removed") << QByteArray()
        << "main.sql, line 3: :r inc.sql: no such file. The script is not what was checked; batch 1 ran, and nothing after it.\n";
}

void tst_QvnSqlScript::includeChangedAfterCheck()
{
    QFETCH(QByteArray, changed);
    QFETCH(QString, errEnd);

    static int next = 0;
    const QString dir = homeFile(QStringLiteral("changed%1").arg(++next));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QDir::setCurrent(dir));
    QVERIFY(writeBytes(QStringLiteral("main.sql"), "SELECT 1 AS one\nGO\n:r inc.sql\nGO\nSELECT 3 AS three\n"));
    QVERIFY(writeBytes(QStringLiteral("inc.sql"), "SELECT 2 AS two\n"));
    bool done = false;
    const Run r = runQvnSqlChangingScript(
        {QStringLiteral("-S"), kServer, QStringLiteral("-i"), QStringLiteral("main.sql")},
        [&] { done = changed.isEmpty() ? QFile::remove(QStringLiteral("inc.sql")) : writeBytes(QStringLiteral("inc.sql"), changed); },
        kTimeoutMs);
    QVERIFY(done);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(r.err.endsWith(errEnd), qPrintable(r.err));
    QVERIFY2(!r.out.contains(QLatin1String("three")), qPrintable(r.out));
}

void tst_QvnSqlScript::deploymentScript()
{
    // Shaped as a schema-publishing tool writes a deployment script: :setvar DatabaseName,
    // :on error exit, USE [$(DatabaseName)], the changes in batches. It also names a variable
    // it does not set, given with -v.
    const QString script = QStringLiteral(QVN_SOURCE_DIR "/tests/platform/fixtures/deploy_shop.sql");
    const QStringList args{QStringLiteral("-S"), kServer, QStringLiteral("-i"), script, QStringLiteral("-v"),
                           QStringLiteral("Release=7"), QStringLiteral("DatabaseName=Elsewhere")};
    // Not given: nothing of it runs.
    Run r = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-i"), script});
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.endsWith(QStringLiteral("deploy_shop.sql, line 40: 'Release' scripting variable not defined. Nothing was run.\n")),
             qPrintable(r.err));
    QVERIFY(!hasDatabase(QStringLiteral("Shop")));

    // Variable precedence (low to high): -v, then :setvar. -v gives Release; the script's own
    // :setvar DatabaseName stands against -v DatabaseName=Elsewhere.
    r = qvnsql(args);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.startsWith(QStringLiteral("Deploying release 7 of Shop...\nCreating database Shop...\n")), qPrintable(r.out));
    QVERIFY2(r.out.endsWith(QStringLiteral("(1 rows affected)\nUpdate complete.\n")), qPrintable(r.out));
    QVERIFY(!hasDatabase(QStringLiteral("Elsewhere")));
    const Run rows = qvnsql({QStringLiteral("-S"), kServer, QStringLiteral("-d"), QStringLiteral("Shop"), QStringLiteral("-Q"),
                             QStringLiteral("SET NOCOUNT ON SELECT Name FROM dbo.Customer "
                                            "SELECT name FROM sys.objects WHERE type IN ('U', 'V', 'F') ORDER BY name")});
    QCOMPARE(rows.out, QStringLiteral("Name\nShop opening customer\nname\nCustomer\nCustomerTotals\nFK_Order_Customer\nOrder\n"));

    // Commands in the sqlcmd utility, :On Error exit: run again, CREATE DATABASE fails and
    // nothing after it runs.
    r = qvnsql(args);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QCOMPARE(r.out, QStringLiteral("Deploying release 7 of Shop...\nCreating database Shop...\n"));
    QVERIFY2(r.err.startsWith(QStringLiteral("Msg 1801,")), qPrintable(r.err));
}

QTEST_MAIN(tst_QvnSqlScript)
#include "tst_qvnsql_script.moc"
