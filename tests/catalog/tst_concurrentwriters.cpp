#include <QtTest>

#include "TestSupport.h"
#include "catalog/Servers.h"
#include "core/IniFile.h"
#include "core/Registry.h"
#include "core/Settings.h"

#include <QProcess>

// Two programs writing the settings store and one .ini file at the same time: every write
// that reports success is there afterwards, nothing is wiped, and a write that fails says so.
// The test program starts two copies of itself as the writers ("--writer TAG COUNT").

namespace {

const QString kServersKey = QStringLiteral("Software\\QVN\\Servers");
constexpr int kWrites = 150;   // servers and as many .ini keys, per writer

QString iniPath()
{
    return qvntest::testHome() + QStringLiteral("/data/shared.ini");
}

/// Registers COUNT servers and writes COUNT .ini keys named TAG-n, alternating; prints a
/// line "FAILED name: reason" for each write that failed.
int runWriter(const QString &tag, int count)
{
    QTextStream out(stdout);
    int failed = 0;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("%1-%2").arg(tag).arg(i);
        ServerInfo s;
        s.strName = name;
        s.strMRUDb = QStringLiteral("db");
        if (!SaveServer(s)) {
            out << "FAILED server " << name << ": " << LastServerListError() << "\n";
            ++failed;
        }
        if (!IniWriteValue(iniPath(), QStringLiteral("Keys"), name, QString::number(i))) {
            out << "FAILED key " << name << ": " << IniLastError() << "\n";
            ++failed;
        }
    }
    out.flush();
    return failed == 0 ? 0 : 1;
}

} // namespace

class tst_ConcurrentWriters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoWritersLoseNothing();
};

void tst_ConcurrentWriters::initTestCase()
{
    qvntest::resetTestHome();
}

void tst_ConcurrentWriters::twoWritersLoseNothing()
{
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    a.setArguments({QStringLiteral("--writer"), QStringLiteral("A"), QString::number(kWrites)});
    b.setArguments({QStringLiteral("--writer"), QStringLiteral("B"), QString::number(kWrites)});
    a.start();
    b.start();
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    const QString report = QString::fromUtf8(a.readAllStandardOutput() + b.readAllStandardOutput());

    // Every write either took effect or printed why it did not.
    QStringList failedServers, failedKeys;
    for (const QString &line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        QVERIFY2(parts.size() > 3 && parts[0] == QLatin1String("FAILED") && line.size() > 40, qPrintable(line));
        (parts[1] == QLatin1String("server") ? failedServers : failedKeys) << parts[2].chopped(1);
    }
    QCOMPARE(a.exitCode() == 0 && b.exitCode() == 0, report.isEmpty());

    LoadServers();
    QStringList stored;
    for (long n = 1; n < gudtServers.size(); ++n)
        stored << gudtServers[n].strName;
    QCOMPARE(GetRegDword(HKEY_CURRENT_USER, kServersKey, QStringLiteral("Count"), 0),
             long(stored.size()));
    QCOMPARE(RegSubKeys(HKEY_CURRENT_USER, kServersKey).size(), stored.size());
    const QStringList keys = IniKeyNames(iniPath(), QStringLiteral("Keys"));
    for (const QString &tag : {QStringLiteral("A"), QStringLiteral("B")}) {
        for (int i = 1; i <= kWrites; ++i) {
            const QString name = QStringLiteral("%1-%2").arg(tag).arg(i);
            QCOMPARE(stored.count(name), failedServers.contains(name) ? 0 : 1);
            QCOMPARE(keys.contains(name), !failedKeys.contains(name));
        }
    }
    // The servers of one writer stay in the order it wrote them.
    QStringList fromA = stored.filter(QRegularExpression(QStringLiteral("^A-")));
    for (int i = 1; i < fromA.size(); ++i)
        QVERIFY(fromA[i - 1].mid(2).toInt() < fromA[i].mid(2).toInt());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("QVN"));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--writer")) {
        qvntest::requireTestHome();
        return runWriter(args[2], args[3].toInt());
    }
    tst_ConcurrentWriters t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_concurrentwriters.moc"
