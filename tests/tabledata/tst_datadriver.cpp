// The data comparison driver: per-table settings, ORDER BY and ignored-column texts, the
// worded results of silent runs (identical, different, failed, cancelled, refused), and
// the demo's dbo.Book end to end through the status window and the differences grid.

#include "TableDataFixture.h"
#include "TestSupport.h"
#include "catalog/IgnoredColumns.h"
#include "comparison/SavedProcess.h"
#include "core/CancelFlags.h"
#include "core/IniFile.h"
#include "core/Main.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "tabledata/DataCompareDriver.h"
#include "tabledata/DiffGridModel.h"
#include "tabledata/TableCompSettings.h"
#include "tabledata/frmCompareData.h"
#include "tabledata/frmCompareStatus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

const QString kInstance = QStringLiteral("DD");

QString gridText(const DiffGridModel *m)
{
    QStringList lines;
    for (int r = 0; r < m->rows(); ++r) {
        const DiffGridRow row = m->row(r);
        QStringList cells;
        for (int i = 0; i < row.texts.size(); ++i)
            cells << (row.red.value(i) ? QStringLiteral("!") : QString()) + row.texts.at(i);
        lines << QString::number(row.number) + QLatin1Char(' ') + cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

/// Runs `f` on the differences window once it shows, then closes it.
void onDifferencesWindow(QObject *owner, std::function<void(frmCompareData *)> f)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, f] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<frmCompareData *>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                f(d);
                d->accept();
                return;
            }
    });
    timer->start();
}

} // namespace

class TestDataDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settings();
    void orderBy_data();
    void orderBy();
    void ignoredText();
    void silentResults_data();
    void silentResults();
    void capNote();
    void escapeStopsTheRun();
    void unattendedWindowClosesItself();
    void unattendedFailureMarksTheRun_data();
    void unattendedFailureMarksTheRun();
    void saveHandsTheComparisonToTheSaveDialog();
    void replayExportsByItself_data();
    void replayExportsByItself();
    void demoBookEndToEnd();

private:
    qvntest::ScriptedAnswerer m_answers;
};

void TestDataDriver::initTestCase()
{
    qvntest::resetTestHome();
    SetFilePaths();
    QString err;
    QVERIFY2(tdfix::createInstance(kInstance, localserver::VersionProfile::Current, &err), qPrintable(err));
    QVERIFY2(tdfix::runScripts(kInstance, {QStringLiteral("samples/QvnDemo_v1.sql"), QStringLiteral("samples/QvnDemo_v2.sql")}, &err),
             qPrintable(err));
    QVERIFY2(tdfix::runSql(kInstance, QString(), QStringLiteral(
        "CREATE DATABASE da\nGO\nCREATE DATABASE db\nGO\nUSE da\nGO\n"
        "CREATE TABLE same (k int, v varchar(5))\nINSERT INTO same VALUES (1, 'a')\n"
        "CREATE TABLE diff (k int, v varchar(5), x int)\nINSERT INTO diff VALUES (1, 'a', 1)\nINSERT INTO diff VALUES (2, 'b', 1)\n"
        "INSERT INTO diff VALUES (3, 'c', 1)\n"
        "GO\nUSE db\nGO\n"
        "CREATE TABLE same (k int, v varchar(5))\nINSERT INTO same VALUES (1, 'A ')\n"
        "CREATE TABLE diff (k int, v varchar(5), x int)\nINSERT INTO diff VALUES (1, 'a', 2)\nINSERT INTO diff VALUES (2, 'x', 1)\n"), &err),
             qPrintable(err));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    glngMaxRowsInDiffTable = 500;
    gblnDataCaseSensitive = false;
}

void TestDataDriver::settings()
{
    const QString srv = QStringLiteral("(localdb)\\A.B");
    // Missing section: record by record from the first record, no keys.
    TableCompSettings none = ReadTableCompSettings(srv, QStringLiteral("x"), QStringLiteral("nosuch"));
    QCOMPARE(none.method, 0L);
    QCOMPARE(none.start, 0);
    QCOMPARE(none.keys[0], QString());

    // Dotted names round-trip without meeting another table's section.
    TableCompSettings s;
    s.sortKeys = {QStringLiteral("a"), QStringLiteral("b"), QString()};
    s.start = 100000;
    s.method = 1;
    s.keys = {QStringLiteral("k"), QString(), QString()};
    QVERIFY(SaveTableCompSettings(srv, QStringLiteral("d.b"), QStringLiteral("t.1"), s, true));
    const TableCompSettings back = ReadTableCompSettings(srv, QStringLiteral("d.b"), QStringLiteral("t.1"));
    QCOMPARE(back.sortKeys, s.sortKeys);
    QCOMPARE(back.start, qint64(100000));
    QCOMPARE(back.method, 1L);
    QCOMPARE(back.keys, (std::array<QString, 3>{QStringLiteral("k"), QStringLiteral("No Field"), QStringLiteral("No Field")}));
    QCOMPARE(ReadTableCompSettings(srv, QStringLiteral("d"), QStringLiteral("b.t.1")).method, 0L);

    // The Target section's method wins.
    gudtServ[0].strName = gudtServ[1].strName = srv;
    TableCompSettings t;
    t.method = 0;
    QVERIFY(SaveTableCompSettings(srv, QStringLiteral("tg"), QStringLiteral("t.1"), t, false));
    const DataCompareRequest rq = RequestFromStoredSettings(QStringLiteral("d.b"), QStringLiteral("tg"), QStringLiteral("t.1"),
                                                            QStringLiteral("t.1"), 0, 0);
    QCOMPARE(rq.CompMethod, 0L);
    QCOMPARE(rq.sourceStart, qint64(100000));
    QCOMPARE(rq.sourceOrderBy, QStringLiteral(" ORDER BY [a], [b] "));
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
}

void TestDataDriver::orderBy_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("clause");
    QTest::newRow("none") << QStringList{"", "b", "c"} << "";
    QTest::newRow("two") << QStringList{"a", "b", ""} << " ORDER BY [a], [b] ";
    QTest::newRow("gap ends the levels") << QStringList{" a ", "", "c"} << " ORDER BY [a] ";
    QTest::newRow("three") << QStringList{"a", "b", "c"} << " ORDER BY [a], [b], [c] ";
    QTest::newRow("bracket quoted") << QStringList{"x]y", "", ""} << " ORDER BY [x]]y] ";
}

void TestDataDriver::orderBy()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, clause);
    QCOMPARE(BuildOrderByClause(keys[0], keys[1], keys[2]), clause);
}

void TestDataDriver::ignoredText()
{
    QCOMPARE(IgnoredColumnsResultLine({QStringLiteral("x")}, {QStringLiteral("y")}),
             QStringLiteral("Columns ignored during comparison: Source - x Target - y"));
    QCOMPARE(IgnoredColumnsResultLine({}, {QStringLiteral("y")}), QStringLiteral("Column ignored during comparison: Target - y"));
    QCOMPARE(IgnoredColumnsResultLine({}, {}), QString());
    QCOMPARE(frmCompareData::IgnoredLabelText({QStringLiteral("a"), QStringLiteral("b")}, {}), QStringLiteral("NOTE: 2 columns were ignored."));
    QCOMPARE(frmCompareData::IgnoredLabelText({}, {QStringLiteral("y")}), QStringLiteral("Ignored Column: y"));
    QCOMPARE(frmCompareData::MethodLabelText(1, {QStringLiteral("a"), QStringLiteral("No Field"), QStringLiteral("c")},
                                             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
             QStringLiteral("Comparison method: Primary Key \nSource PK: a\nTarget PK: a, b, c"));
}

void TestDataDriver::silentResults_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<long>("method");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("ignoredOnTarget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("identical");
    QTest::addColumn<bool>("failed");
    QTest::newRow("identical") << "same" << 0L << QStringList() << "" << "Data stored in both tables is identical." << true << false;
    QTest::newRow("different counts") << "diff" << 0L << QStringList() << ""
                                      << "Number of records in first table: 3\r\nNumber of records in second table: 2\r\nNumber of different records: 3"
                                      << false << false;
    QTest::newRow("ignored column named") << "diff" << 0L << QStringList() << "x"
                                          << "Number of records in first table: 3\r\nNumber of records in second table: 2\r\nNumber of different records: 2"
                                             "\r\nColumn ignored during comparison: Target - x"
                                          << false << false;
    QTest::newRow("by key") << "diff" << 1L << QStringList{"k"} << ""
                            << "Number of records in first table: 3\r\nNumber of records in second table: 2\r\nNumber of different records: 3"
                            << false << false;
    QTest::newRow("key refused") << "diff" << 1L << QStringList{"nope"} << ""
                                 << "Key field 'nope' is not a compared column of diff." << false << true;
    QTest::newRow("missing table") << "nosuch" << 0L << QStringList() << "" << "The table data could not be read." << false << true;
}

void TestDataDriver::silentResults()
{
    QFETCH(QString, table);
    QFETCH(long, method);
    QFETCH(QStringList, keys);
    QFETCH(QString, ignoredOnTarget);
    QFETCH(QString, text);
    QFETCH(bool, identical);
    QFETCH(bool, failed);
    const QString key = IgnoredColumnsKey(gudtServ[1].strName, QStringLiteral("db"), ObjectRef{QStringLiteral("dbo"), table, 0});
    SaveIgnoredColumns(1, key, ignoredOnTarget.isEmpty() ? QStringList() : QStringList{ignoredOnTarget},
                       ignoredOnTarget.isEmpty() ? 0 : 1);
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = table;
    rq.CompMethod = method;
    if (!keys.isEmpty())
        rq.sourceKeys = rq.targetKeys = {keys[0], QString(), QString()};
    rq.silent = true;
    rq.showDiffRecords = false;
    gblnNoErrorMessages = true;
    const DataCompareOutput out = RunDataComparison(rq);
    gblnNoErrorMessages = false;
    SaveIgnoredColumns(1, key, {}, 0);
    QCOMPARE(out.reportText, text);
    QCOMPARE(out.identical, identical);
    QCOMPARE(out.failed, failed);
}

void TestDataDriver::capNote()
{
    // More differing records than the grid shows: the "Note", then lblMaxRows on the window.
    glngMaxRowsInDiffTable = 1;
    QStringList maxRowsText;
    onDifferencesWindow(this, [&](frmCompareData *f) {
        maxRowsText << f->findChild<QLabel *>(QStringLiteral("lblMaxRows"))->text() << QString::number(f->model()->rows());
    });
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = QStringLiteral("diff");
    m_answers.answers.clear();
    MessageService::clearHistory();
    RunDataComparison(rq);
    glngMaxRowsInDiffTable = 500;
    QCOMPARE(maxRowsText, (QStringList{QStringLiteral("Only first 1 different records are shown"), QStringLiteral("2")}));
    QCOMPARE(m_answers.shown().size(), 1);
    QCOMPARE(m_answers.shown().first().title, QStringLiteral("Note"));
    QVERIFY(m_answers.shown().first().text.startsWith(QLatin1String("Not all records will be shown")));
    QVERIFY(m_answers.shown().first().text.contains(QLatin1String("There are 3 differences found by the program.")));
}

void TestDataDriver::escapeStopsTheRun()
{
    // Esc on the status window acts as Stop: the window only hides while the run goes on,
    // and the run ends cancelled at its next poll.
    auto *timer = new QTimer(this);
    timer->setInterval(1);
    bool hidden = false;
    connect(timer, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *st = qobject_cast<frmCompareStatus *>(w); st && st->isVisible()) {
                timer->stop();
                QTest::keyClick(st, Qt::Key_Escape);
                hidden = !st->isVisible();
                return;
            }
    });
    timer->start();
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = QStringLiteral("diff");
    rq.silent = true;
    rq.showDiffRecords = false;
    const DataCompareOutput out = RunDataComparison(rq);
    delete timer;
    QVERIFY(hidden);
    QVERIFY(out.cancelled);
    QCOMPARE(out.reportText, QStringLiteral("Operation cancelled by the user."));
    QVERIFY(!gblnCancelProcess);
}

void TestDataDriver::unattendedWindowClosesItself()
{
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = QStringLiteral("diff");
    MessageService::setUnattended(true);
    const DataCompareOutput out = RunDataComparison(rq);   // would wait for a person otherwise
    MessageService::setUnattended(false);
    QCOMPARE(out.differentCount, std::optional<qint64>(3));
    QVERIFY(!out.identical);
}

void TestDataDriver::unattendedFailureMarksTheRun_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("failed");
    QTest::newRow("different") << "diff" << false;
    QTest::newRow("missing table") << "nosuch" << true;
}

void TestDataDriver::unattendedFailureMarksTheRun()
{
    // A replay whose comparison could not run ends with a failure status; a comparison
    // that found differences is a replay that reached its end.
    QFETCH(QString, table);
    QFETCH(bool, failed);
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = table;
    rq.showDiffRecords = false;
    gblnRunFailed = false;
    MessageService::setUnattended(true);
    RunDataComparison(rq);
    MessageService::setUnattended(false);
    QCOMPARE(gblnRunFailed, failed);
    gblnRunFailed = false;
}

void TestDataDriver::saveHandsTheComparisonToTheSaveDialog()
{
    QList<SavedProcess> asked;
    gSaveComparisonHook = [&](const SavedProcess &p, QString &name) {
        asked << p;
        name = QStringLiteral("Saved pair");
        return true;
    };
    bool enabled = false;
    onDifferencesWindow(this, [&](frmCompareData *f) {
        auto *save = f->findChild<QPushButton *>(QStringLiteral("cmdSave"));
        enabled = save->isEnabled();
        save->click();
    });
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = QStringLiteral("diff");
    rq.CompMethod = 0;
    rq.ObjId1 = 11;
    rq.ObjId2 = 12;
    RunDataComparison(rq);
    gSaveComparisonHook = nullptr;
    QVERIFY(enabled);
    QCOMPARE(asked.size(), 1);
    const SavedProcess &p = asked.first();
    QCOMPARE(p.CompType, 0L);
    QCOMPARE(p.CompSubType, 40L);
    QCOMPARE(p.CompMethod, 0L);
    QCOMPARE(QStringList({p.ServerName1, p.DbName1, p.TableName1, p.ServerName2, p.DbName2, p.TableName2}),
             QStringList({gudtServ[0].strName, QStringLiteral("da"), QStringLiteral("diff"), gudtServ[1].strName,
                          QStringLiteral("db"), QStringLiteral("diff")}));
    QCOMPARE(p.ObjId1, 11L);
    QCOMPARE(p.ObjId2, 12L);
}

void TestDataDriver::replayExportsByItself_data()
{
    // The grid as written: row numbers, the pair's colours (cyan over pale yellow), red
    // text where a value differs, the row only in the Source in pale green.
    QTest::addColumn<long>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("csv") << 2L << "diff.csv"
                         << QStringList{QStringLiteral("Row,k,v,x\r\n1,1,a,1\r\n1,1,a,2\r\n2,2,b,1\r\n2,2,x,1\r\n3,3,c,1\r\n")};
    QTest::newRow("html") << 1L << "diff.htm"
                          << QStringList{QStringLiteral("<TD BGCOLOR = 00FFFF><FONT COLOR = FF0000>&nbsp 1 &nbsp</TD>"),
                                         QStringLiteral("<TD BGCOLOR = FFFF80><FONT COLOR = FF0000>&nbsp 2 &nbsp</TD>"),
                                         QStringLiteral("<TD BGCOLOR = C0FFC0><FONT COLOR = 000000>&nbsp c &nbsp</TD>"),
                                         QStringLiteral("Number of different records: 3</b>")};
}

void TestDataDriver::replayExportsByItself()
{
    // A replay hands the export's path and format to the differences window, which
    // writes the file on its first activation and, unattended, closes itself.
    QFETCH(long, type);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    const QString path = QDir(qEnvironmentVariable("HOME")).filePath(file);
    QFile::remove(path);
    DataCompareRequest rq;
    rq.DbName1 = QStringLiteral("da");
    rq.DbName2 = QStringLiteral("db");
    rq.TableName1 = rq.TableName2 = QStringLiteral("diff");
    rq.ExportFilePath = path;
    rq.ExportType = type;
    rq.autoExport = true;
    MessageService::setUnattended(true);
    const DataCompareOutput out = RunDataComparison(rq);
    MessageService::setUnattended(false);
    QCOMPARE(out.differentCount, std::optional<qint64>(3));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QString written = QString::fromUtf8(f.readAll());
    for (const QString &part : expected)
        QVERIFY2(written.contains(part), qPrintable(written));
}

void TestDataDriver::demoBookEndToEnd()
{
    gudtServ[0] = tdfix::localServer(kInstance);
    gudtServ[1] = tdfix::localServer(kInstance);
    TableCompSettings k;
    k.method = 1;
    k.keys = {QStringLiteral("BookId"), QString(), QString()};
    SaveTableCompSettings(gudtServ[0].strName, QStringLiteral("QvnDemo_v1"), QStringLiteral("Book"), k, true);
    SaveTableCompSettings(gudtServ[1].strName, QStringLiteral("QvnDemo_v2"), QStringLiteral("Book"), k, false);
    QString grid, stats, caption;
    onDifferencesWindow(this, [&](frmCompareData *f) {
        grid = gridText(f->model());
        stats = f->findChild<QLabel *>(QStringLiteral("lblStats3"))->text() + QLatin1Char(' ')
                + f->findChild<QLabel *>(QStringLiteral("lblStats4"))->text() + QLatin1Char(' ')
                + f->findChild<QLabel *>(QStringLiteral("lblStats5"))->text();
        caption = f->windowTitle() + QLatin1Char('|') + f->model()->columnNames().join(QLatin1Char(','));
    });
    const DataCompareRequest rq = RequestFromStoredSettings(QStringLiteral("QvnDemo_v1"), QStringLiteral("QvnDemo_v2"),
                                                            QStringLiteral("Book"), QStringLiteral("Book"), 0, 0);
    QCOMPARE(rq.CompMethod, 1L);
    const DataCompareOutput out = RunDataComparison(rq);
    QVERIFY(!out.failed);
    QCOMPARE(caption.section(QLatin1Char('|'), 0, 0), QStringLiteral("Differences between data in tables 'Book' and 'Book'"));
    QCOMPARE(caption.section(QLatin1Char('|'), 1),
             QStringLiteral("BookId,Isbn,Title,AuthorId,PublisherId,Price,PublishedOn,Pages,InPrint"));
    QCOMPARE(stats, QStringLiteral("16 %1 %2").arg(*out.targetCount).arg(*out.differentCount));
    QVERIFY2(grid.contains(QLatin1String("!9.50")) && grid.contains(QLatin1String("!10.50")), qPrintable(grid));
    QCOMPARE(frmCompareStatus::lastStatusHistory(),
             (QStringList{QStringLiteral("Counting records in first table..."), QStringLiteral("Counting records in second table..."),
                          QStringLiteral("Getting data from first table..."), QStringLiteral("Getting data from second table..."),
                          QStringLiteral("(progress)")}));
}

QTEST_MAIN(TestDataDriver)
#include "tst_datadriver.moc"
