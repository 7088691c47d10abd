// The bulk structure entry (chooser, compare-selected dialog, report window) driven
// offscreen, and the print-all walk over a fake main window.

#include "StructureFixture.h"
#include "TestSupport.h"
#include "core/CancelFlags.h"
#include "core/Main.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "platform/widgets/TextView.h"
#include "structure/CompareAllEntries.h"
#include "structure/frmCompareAndPrint.h"
#include "structure/frmListObjects.h"
#include "structure/frmReport.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("CAENTRY");

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

/// A main window of two lists; the pairs it was asked to compare are recorded.
class FakeHost : public CompareAndPrintHost
{
public:
    QStringList source;           ///< display names; "schema.name" carries a schema
    QStringList target;
    QStringList compared;
    int selectedSource = -1, selectedTarget = -1;
    int cancelAfter = -1;         ///< sets the cancel flag after this many comparisons

    static ObjectRef refOf(const QString &display)
    {
        const qsizetype dot = display.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? ObjectRef{QString(), display, 0} : ObjectRef{display.left(dot), display.mid(dot + 1), 0};
    }
    void selectSourceRow(int row) override { selectedSource = row; }
    ObjectRef sourceRow(int row, QString &display) const override
    {
        display = source.at(row);
        return refOf(display);
    }
    QVector<ObjectRef> targetRows() const override
    {
        QVector<ObjectRef> refs;
        for (const QString &t : target)
            refs << refOf(t);
        return refs;
    }
    void selectTargetRow(int row) override { selectedTarget = row; }
    void compareSelected() override
    {
        compared << source.at(selectedSource) + QStringLiteral(" = ") + target.at(selectedTarget);
        if (compared.size() == cancelAfter)
            gblnCancelCompareAll = true;
    }
};

} // namespace

class TestCompareAllEntries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void emptyDatabaseName();
    void replayOfChosenObjects();
    void everyObjectTickedRunsUnrestricted();
    void printAllTables_data();
    void printAllTables();
    void printAllCancelDuringWait();

private:
    qvntest::ScriptedAnswerer m_answers;
};

void TestCompareAllEntries::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    QString err;
    QVERIFY2(structfix::buildInstance(kInstance, {}, &err), qPrintable(err));
    QVERIFY2(structfix::runSql(kInstance, QString(),
                               QStringLiteral("CREATE DATABASE A\nGO\nUSE A\nGO\n"
                                              "CREATE TABLE dbo.U (a int)\nGO\nCREATE TABLE dbo.W (a int)\nGO\n"
                                              "CREATE DATABASE B\nGO\nUSE B\nGO\nCREATE TABLE dbo.U (a bigint)\nGO\n"
                                              "CREATE TABLE dbo.W (a int)\nGO\n"),
                               &err),
             qPrintable(err));
}

void TestCompareAllEntries::init()
{
    gudtServ[0] = structfix::localServer(kInstance);
    gudtServ[1] = structfix::localServer(kInstance);
    gblnUnattendedRun = false;
    gblnRunFailed = false;
    gblnCancelCompareAll = false;
    MessageService::setUnattended(false);
    MessageService::clearHistory();
}

void TestCompareAllEntries::emptyDatabaseName()
{
    ObjectsComparisonRequest r;
    r.comparison.DbName1 = QStringLiteral("A");
    MenuCompareAll_Click(r);
    QCOMPARE(MessageService::history().size(), 1);
    QCOMPARE(MessageService::history().first().text, QStringLiteral("Cannot compare - the list of databases is empty."));
    QCOMPARE(MessageService::history().first().title, QStringLiteral("Cannot Compare"));
}

void TestCompareAllEntries::replayOfChosenObjects()
{
    gblnUnattendedRun = true;
    MessageService::setUnattended(true);
    const QString path = gstrDataFolder + QStringLiteral("replayed.txt");
    ObjectsComparisonRequest r;
    r.typeIndex = 0;
    r.comparison.DbName1 = QStringLiteral("A");
    r.comparison.DbName2 = QStringLiteral("B");
    r.selective = true;
    r.details = true;
    r.runFromSavedProcess = true;
    r.comparison.ExportFilePath = path;
    r.comparison.SourceNames = QStringList{QStringLiteral("U")};
    r.comparison.TargetNames = QStringList{QStringLiteral("U")};
    MenuCompareAll_Click(r);   // every window closes by itself
    const QString text = readFile(path);
    QVERIFY2(text.contains(QStringLiteral("Selective comparison of tables\r\n\r\n1 objects selected in Source database\r\n"
                                          "1 objects selected in Target database\r\n\r\nList of tables which differ:\r\n\tU\r\n")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Detailed list of differences between compared tables")));
    QVERIFY(!text.contains(QStringLiteral("\tW")));
    QVERIFY(!gblnRunFailed);
}

void TestCompareAllEntries::everyObjectTickedRunsUnrestricted()
{
    QString shown;
    ReportParams params;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *chooser = qobject_cast<frmListObjects *>(w)) {
            chooser->cmdSelectAll->click();
            chooser->cmdOK->click();
        } else if (auto *report = qobject_cast<frmReport *>(w)) {
            shown = report->txtReport->toPlainText();
            params = report->Params();
            report->cmdExit->click();
        }
    });
    driver.start();
    ObjectsComparisonRequest r;
    r.typeIndex = 0;
    r.comparison.DbName1 = QStringLiteral("A");
    r.comparison.DbName2 = QStringLiteral("B");
    r.selective = true;
    MenuCompareAll_Click(r);
    driver.stop();
    QVERIFY2(shown.contains(QStringLiteral("Comparison of tables\nThere are 2 tables in Source database.")), qPrintable(shown));
    QCOMPARE(params.CompType, 1L);
    QCOMPARE(params.CompSubType, 30L);
    QCOMPARE(params.CompSubSubType, 30L);
    QCOMPARE(params.EncObjTypes, QStringLiteral("1,0,0,0,0,0,0,0"));
    QCOMPARE(params.SourceNames, (QStringList{QStringLiteral("U"), QStringLiteral("W")}));
    QCOMPARE(params.SelCompCountTarget, 2L);
}

void TestCompareAllEntries::printAllTables_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<QStringList>("compared");
    QTest::newRow("k of n have namesakes")
        << QStringList{"A", "B", "C", "D"} << QStringList{"D", "B", "X"} << QStringList{"B = B", "D = D"};
    QTest::newRow("letter case counts") << QStringList{"a", "B"} << QStringList{"A", "B"} << QStringList{"B = B"};
    QTest::newRow("blank names and a trailing dot are skipped")
        << QStringList{"", "T.", "T"} << QStringList{"T", "T."} << QStringList{"T = T"};
    QTest::newRow("by schema and name")
        << QStringList{"dbo.T", "s1.T"} << QStringList{"s1.T", "dbo.T"} << QStringList{"dbo.T = dbo.T", "s1.T = s1.T"};
    QTest::newRow("a name alone pairs with either schema") << QStringList{"s1.T"} << QStringList{"T"} << QStringList{"s1.T = T"};
}

void TestCompareAllEntries::printAllTables()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(QStringList, compared);
    FakeHost host;
    host.source = source;
    host.target = target;
    int waits = 0;
    frmCompareAndPrint::gWait = [&](int ms) {
        QCOMPARE(ms, 1000);
        ++waits;
    };
    frmCompareAndPrint::ShowUp(host, source.size());
    frmCompareAndPrint::gWait = {};
    QCOMPARE(host.compared, compared);
    QCOMPARE(waits, int(compared.size()));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestCompareAllEntries::printAllCancelDuringWait()
{
    FakeHost host;
    host.source = QStringList{"A", "B", "C"};
    host.target = host.source;
    bool refused = false;
    frmCompareAndPrint::gWait = [&](int) {
        auto *w = qobject_cast<frmCompareAndPrint *>(QApplication::activeModalWidget());
        QVERIFY(w);
        QCloseEvent close;
        QApplication::sendEvent(w, &close);
        refused = !close.isAccepted();
        w->cmdCancel->click();   // while it waits: the walk stops at the next row
        QVERIFY(w->isVisible());
    };
    frmCompareAndPrint::ShowUp(host, host.source.size());
    frmCompareAndPrint::gWait = {};
    QVERIFY(refused);
    QCOMPARE(host.compared, QStringList{QStringLiteral("A = A")});
}

QTEST_MAIN(TestCompareAllEntries)
#include "tst_compareall_entries.moc"
