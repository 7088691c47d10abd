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

QTEST_MAIN(tst_QvnSqlScript)
#include "tst_qvnsql_script.moc"
