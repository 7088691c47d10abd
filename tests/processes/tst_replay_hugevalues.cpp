// A data comparison of one table pair whose values run to millions of characters: the
// differences window shows a cut of each value and repaints as quickly as for short ones,
// while the export holds every character.
#include "TestSupport.h"

#include "catalog/DataAccess.h"
#include "catalog/Servers.h"
#include "comparison/SavedProcess.h"
#include "core/AppPaths.h"
#include "core/Main.h"
#include "core/SqlText.h"
#include "platform/localserver/LocalServer.h"
#include "platform/widgets/CellText.h"
#include "tabledata/DataViewModel.h"
#include "tabledata/DiffGridModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString kServer = QStringLiteral("(localdb)\\Huge");
constexpr int kLength = 10000000;

// Big and BigSame hold one row of 10 million characters; Big differs in its last one.
QString fixture()
{
    const QString fill = QStringLiteral("REPLICATE(CAST('v' AS varchar(max)), %1)").arg(kLength - 1);
    QString s;
    for (const char *db : {"HA", "HB"}) {
        const QString last = QLatin1String(db) == QLatin1String("HA") ? QStringLiteral("'a'") : QStringLiteral("'b'");
        s += QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n").arg(QLatin1String(db));
        s += QStringLiteral("CREATE TABLE dbo.Big (Id int NOT NULL PRIMARY KEY, Txt varchar(max) NULL)\nGO\n");
        s += QStringLiteral("CREATE TABLE dbo.BigSame (Id int NOT NULL PRIMARY KEY, Txt varchar(max) NULL)\nGO\n");
        s += QStringLiteral("INSERT INTO dbo.Big VALUES (1, %1 + %2)\nGO\n").arg(fill, last);
        s += QStringLiteral("INSERT INTO dbo.BigSame VALUES (1, %1 + 'a')\nGO\n").arg(fill);
    }
    return s;
}

ServerInfo server()
{
    ServerInfo s;
    s.strName = kServer;
    s.blnLocalDb = true;
    s.strMRUDb = QStringLiteral("HA");
    return s;
}

long tableId(const QString &db, const QString &table)
{
    ServerInfo s = server();
    ado::Recordset rs;
    const QString sql = QStringLiteral("SELECT object_id(") + QuoteLiteral(QStringLiteral("[dbo].") + QuoteName(table))
                        + QStringLiteral(")");
    if (GetAdoRS(s, ado::adCmdText, sql, rs, db) == -1 || !rs.isOpen() || rs.eof() || rs.isNull(0))
        return 0;
    return long(rs.value(0).toLongLong());
}

SavedProcess dataProcess(const QString &table, const QString &exportPath)
{
    SavedProcess p;
    p.CompType = 0;
    p.CompSubType = 40;
    p.CompMethod = 0;
    p.ServerName1 = p.ServerName2 = kServer;
    p.DbName1 = QStringLiteral("HA");
    p.DbName2 = QStringLiteral("HB");
    p.TableName1 = p.TableName2 = table;
    p.ObjId1 = tableId(p.DbName1, table);
    p.ObjId2 = tableId(p.DbName2, table);
    p.ExportFilePath = exportPath;
    p.ExportType = 2;
    p.AutoClose = true;
    return p;
}

} // namespace

class tst_ReplayHugeValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shownText_data();
    void shownText();
    void models();
    void replayTakesNoLongerForDifferences();
};

void tst_ReplayHugeValues::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    localserver::SqlError err;
    QVERIFY2(localserver::Instances::create(QStringLiteral("Huge"), localserver::VersionProfile::Current, &err),
             qPrintable(err.message));
    QVERIFY2(localserver::Instances::runScript(kServer, QString(), fixture(), &err), qPrintable(err.message));
    ServerInfo s = server();
    QVERIFY(SaveServer(s));
    QVERIFY(SaveComparisonProcess(QStringLiteral("huge differs"),
                                  dataProcess(QStringLiteral("Big"), qvntest::testHome() + QStringLiteral("/big.csv"))));
    QVERIFY(SaveComparisonProcess(QStringLiteral("huge same"),
                                  dataProcess(QStringLiteral("BigSame"), qvntest::testHome() + QStringLiteral("/same.csv"))));
}

void tst_ReplayHugeValues::shownText_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("shown");
    const QString limit(kShownCellChars, QLatin1Char('x'));
    const QString goesOn(QChar(0x2026));
    QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("exactly the limit") << limit << limit;
    QTest::newRow("one more") << limit + QLatin1Char('y') << limit + goesOn;
    // A character outside the basic plane across the cut is left out whole.
    const QString pair = QString(kShownCellChars - 1, QLatin1Char('x')) + QString::fromUcs4(U"\U0001F600") + "z";
    QTest::newRow("surrogate pair at the cut") << pair << QString(kShownCellChars - 1, QLatin1Char('x')) + goesOn;
}

void tst_ReplayHugeValues::shownText()
{
    QFETCH(QString, full);
    QFETCH(QString, shown);
    QCOMPARE(ShownCellText(full), shown);
    QCOMPARE(ShownCellText(QStringLiteral("..") + full + QStringLiteral(".."), 2, full.size()), shown);
}

// The grids show the cut; exports read the whole value.
void tst_ReplayHugeValues::models()
{
    const QString big = QString(kShownCellChars * 3, QLatin1Char('q'));
    DiffGridModel diff;
    diff.reset({QStringLiteral("Txt")});
    DiffGridRow row;
    row.number = 1;
    row.texts << big;
    row.red << true;
    diff.append(row);
    QCOMPARE(diff.data(diff.index(0, 1)).toString().size(), kShownCellChars + 1);
    QCOMPARE(diff.data(diff.index(0, 1), DiffGridModel::FullTextRole).toString(), big);
    QCOMPARE(DiffGridExportView(diff).cellText(1, 1), big);
    QCOMPARE(diff.row(0).texts.value(0), big);

    DataViewModel view;
    view.setColumns({QStringLiteral("A"), QStringLiteral("B")});
    QVERIFY(view.appendRow({QStringLiteral("short"), big}));
    view.commit();
    QCOMPARE(view.data(view.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("short"));
    QCOMPARE(view.data(view.index(0, 2), Qt::DisplayRole).toString().size(), kShownCellChars + 1);
    QCOMPARE(view.cellText(0, 2), big);
    QCOMPARE(DataViewExportGrid(view, 0).cellText(1, 2), big);
}

// The replay with one differing pair of 10-million-character values ends within twice the
// time of the replay of identical values, plus a second; its export holds the whole values.
void tst_ReplayHugeValues::replayTakesNoLongerForDifferences()
{
    auto run = [](int id, qint64 *ms) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QVN_TEST_HOME"), qvntest::testHome());
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(QVN_BINARY_DIR "/quorvane"), {QStringLiteral("/RunSavedComp"), QString::number(id)});
        if (!program.waitForStarted(10000))
            return QStringLiteral("the program did not start");
        if (!program.waitForFinished(120000)) {
            program.kill();
            program.waitForFinished(5000);
            return QStringLiteral("the run hung");
        }
        *ms = clock.elapsed();
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return QStringLiteral("exit status %1: %2").arg(program.exitCode()).arg(err);
        return QString();
    };
    qint64 same = 0, differs = 0;
    QString why = run(2, &same);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    why = run(1, &differs);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    qInfo("identical values: %lld ms, differing values: %lld ms", same, differs);
    QVERIFY2(differs <= 2 * same + 1000, qPrintable(QStringLiteral("%1 ms against %2 ms").arg(differs).arg(same)));

    QFile csv(qvntest::testHome() + QStringLiteral("/big.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray written = csv.readAll();
    QVERIFY(written.contains(QByteArray(kLength - 1, 'v') + 'a'));
    QVERIFY(written.contains(QByteArray(kLength - 1, 'v') + 'b'));
}

QTEST_MAIN(tst_ReplayHugeValues)
#include "tst_replay_hugevalues.moc"
