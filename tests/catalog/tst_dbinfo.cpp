// The database information report: its list lines, its golden texts on the demo and the
// SQL Server 2000 fixture databases, failed lists, and the window that runs it.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/DbInfoReport.h"
#include "catalog/Schemas.h"
#include "catalogui/frmGetDbInfo.h"
#include "core/Settings.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using localserver::VersionProfile;

namespace {

const QString kShop2000 = QStringLiteral("Shop2000");
const QDateTime kClock(QDate(2026, 3, 5), QTime(14, 30));

ado::Recordset listOf(const QStringList &names)
{
    QVector<ado::FieldInfo> fields = {{QStringLiteral("name"), ado::FieldType::Text, QString()},
                                      {QStringLiteral("refdate"), ado::FieldType::DateTime, QString()},
                                      {QStringLiteral("id"), ado::FieldType::Integer, QString()}};
    QVector<QVector<QVariant>> rows;
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.append({names.at(i), QVariant(), QVariant(qlonglong(i + 1))});
    return ado::Recordset(std::make_shared<ado::MemoryRowSource>(fields, rows));
}

QStringList numberedNames(const QString &stem, int n)
{
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names << stem + QString::number(i);
    return names;
}

QString readGolden(const QString &name)
{
    QFile f(QStringLiteral(QVN_SOURCE_DIR "/tests/catalog/golden/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + f.fileName();
    // stored with LF; the report has CR LF
    return QString::fromUtf8(f.readAll()).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

} // namespace

class tst_DbInfo : public QObject
{
    Q_OBJECT

    ServerInfo m_cur;
    ServerInfo m_2000;

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        QString error;
        QVERIFY2(catfix::buildInstance(QStringLiteral("InfoCur"), VersionProfile::Current,
                                       {QStringLiteral("samples/QvnDemo_v1.sql")}, &error),
                 qPrintable(error));
        m_cur = catfix::localServer(QStringLiteral("InfoCur"), VersionProfile::Current);
        QVERIFY2(catfix::buildInstance(QStringLiteral("Info2000"), VersionProfile::Sql2000,
                                       {QStringLiteral("tests/catalog/fixtures/shop2000.sql")}, &error),
                 qPrintable(error));
        m_2000 = catfix::localServer(QStringLiteral("Info2000"), VersionProfile::Sql2000);
        // the owner's table of a name that repeats is counted as its own
        QVERIFY2(catfix::runSql(QStringLiteral("Info2000"), kShop2000,
                                QStringLiteral("INSERT INTO stock.Item (Sku) VALUES ('A1')"), &error),
                 qPrintable(error));
        QVERIFY2(catfix::runSql(QStringLiteral("InfoCur"), QString(), QStringLiteral("CREATE DATABASE InfoEmpty"), &error),
                 qPrintable(error));
    }
    void init()
    {
        gblnIgnoreSysObjects = true;
        ClearSchemaFilter(Source);
        ClearSchemaFilter(Target);
    }

    void listLines_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("counts");   // per table; -1 a failed count, -2 no name
        QTest::addColumn<int>("cancelAt");           // object before which a cancel comes; -1 none
        QTest::addColumn<QString>("tail");           // how the text ends
        QTest::addColumn<bool>("cancelled");

        const QString abort = QStringLiteral("\r\n*** OPERATION ABORTED - ERROR OCCURRED.***\r\n\r\n");
        QTest::newRow("padding at 1") << 30L << QStringList{"v1"} << QList<qint64>{} << -1
                                      << "   1  v1\r\n" << false;
        QTest::newRow("padding at 10") << 30L << numberedNames("v", 10) << QList<qint64>{} << -1
                                       << "   9  v9\r\n  10  v10\r\n" << false;
        QTest::newRow("padding at 1000") << 40L << numberedNames("t", 1000) << QList<qint64>{} << -1
                                         << " 999  t999\r\n1000  t1000\r\n" << false;
        QTest::newRow("padding at 10000") << 10L << numberedNames("p", 10000) << QList<qint64>{} << -1
                                          << "9999  p9999\r\n10000  p10000\r\n" << false;
        QTest::newRow("record, records, thousands")
            << 50L << QStringList{"One", "None", "Many", "Lots"} << QList<qint64>{1, 0, 1234, 1234567} << -1
            << "   1  One (1 record)\r\n   2  None (0 records)\r\n   3  Many (1,234 records)\r\n"
               "   4  Lots (1,234,567 records)\r\n"
            << false;
        QTest::newRow("failed count ends the list")
            << 50L << QStringList{"A", "B", "C"} << QList<qint64>{5, -1, 7} << -1
            << QString("   1  A (5 records)\r\n" + abort) << false;
        QTest::newRow("no name to count by is a failed count")
            << 50L << QStringList{"A"} << QList<qint64>{-2} << -1 << abort << false;
        QTest::newRow("names with line breaks keep their lines")
            << 30L << QStringList{"v\r\n   2  forged", "w\\x", "u\\\x1B"} << QList<qint64>{} << -1
            << "   1  v\\r\\n   2  forged\r\n   2  w\\x\r\n   3  u\\\\\\x1B\r\n" << false;
        QTest::newRow("table name with a line break")
            << 50L << QStringList{"T\nx"} << QList<qint64>{3} << -1 << "   1  T\\nx (3 records)\r\n" << false;
        QTest::newRow("cancel keeps what was built")
            << 20L << QStringList{"f1", "f2", "f3"} << QList<qint64>{} << 2
            << "   1  f1\r\n   2  f2\r\n" << true;
    }
    void listLines()
    {
        QFETCH(long, type);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, counts);
        QFETCH(int, cancelAt);
        QFETCH(QString, tail);
        QFETCH(bool, cancelled);

        struct Counting : RunProgress {
            int seen = 0;
            int cancelAt = -1;
            void currentObject(const QString &) override { ++seen; }
            bool cancelled() override { return cancelAt >= 0 && seen >= cancelAt; }
        } view;
        view.cancelAt = cancelAt;
        DbInfoProgress progress;
        progress.view = &view;
        progress.tableSqlName = [&](const QString &name, long id) {
            return counts.value(id - 1) == -2 ? QString() : QStringLiteral("[dbo].[") + name + QLatin1Char(']');
        };
        QHash<QString, qint64> byName;
        for (qsizetype i = 0; i < counts.size(); ++i)
            byName.insert(QStringLiteral("[dbo].[") + names.at(i) + QLatin1Char(']'), counts.at(i) == -2 ? 0 : counts.at(i));
        progress.countRows = [&](const QString &sqlName) { return byName.value(sqlName, -1); };

        ado::Recordset rs = listOf(names);
        ServerInfo none;
        bool wasCancelled = false;
        const QString text = RecordsetToString(rs, ObjectTypeOf(type), none, QString(), true, progress, &wasCancelled);
        QVERIFY2(text.endsWith(tail), qPrintable(text.right(200)));
        QCOMPARE(wasCancelled, cancelled);
        if (!cancelled && !tail.contains(kDbInfoAbortLine))
            QCOMPARE(text.count(QStringLiteral("\r\n")), names.size());
    }

    void emptyListIsNoText()
    {
        ado::Recordset rs = listOf({});
        ServerInfo none;
        QCOMPARE(RecordsetToString(rs, otView, none, QString(), true, {}), QString());
        ado::Recordset closed;
        QCOMPARE(RecordsetToString(closed, otTable, none, QString(), true, {}), QString());
    }

    void goldenReports_data()
    {
        QTest::addColumn<bool>("sql2000");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("schemaFilter");
        QTest::addColumn<QString>("ownerFilter");
        QTest::addColumn<QString>("golden");
        QTest::newRow("demo") << false << "QvnDemo_v1" << QString() << QString() << "dbinfo_demo.txt";
        QTest::newRow("demo, schema sales") << false << "QvnDemo_v1" << "sales" << QString()
                                            << "dbinfo_demo_sales.txt";
        QTest::newRow("2000 fixture, owner filter named") << true << "Shop2000" << QString() << "stock"
                                                          << "dbinfo_shop2000.txt";
        QTest::newRow("empty database") << false << "InfoEmpty" << QString() << QString() << "dbinfo_empty.txt";
    }
    void goldenReports()
    {
        QFETCH(bool, sql2000);
        QFETCH(QString, db);
        QFETCH(QString, schemaFilter);
        QFETCH(QString, ownerFilter);
        QFETCH(QString, golden);
        gblnSchemaFilterTarget = !schemaFilter.isEmpty();
        gstrSchemaFilterTarget = schemaFilter;
        gblnOwnerFilterTarget = !ownerFilter.isEmpty();
        gstrOwnerFilterTarget = ownerFilter;
        // the date line reads alike whatever the locale
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        struct Stages : RunProgress {
            QStringList lines;
            void typeLine(int k, const QString &text) override { lines << QString::number(k) + QLatin1Char(' ') + text; }
        } view;
        QStringList &stages = view.lines;
        DbInfoProgress progress;
        progress.now = [] { return kClock; };
        progress.view = &view;
        QString report;
        const bool ok = BuildDbInfoReport(sql2000 ? m_2000 : m_cur, db, Target, progress, report);
        QLocale::setDefault(saved);
        QVERIFY(ok);
        if (qEnvironmentVariableIsSet("QVN_WRITE_GOLDEN")) {
            QFile out(QStringLiteral(QVN_SOURCE_DIR "/tests/catalog/golden/") + golden);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(catfix::lf(report).toUtf8());
        }
        QCOMPARE(report, readGolden(golden));
        QCOMPARE(stages.size(), 12);
        QCOMPARE(stages.last(), QStringLiteral("5 Analyzing relationships... Finished"));
    }

    // A name in two schemas is listed as the object lists show it, each table with its own count.
    void sameNameInTwoSchemas()
    {
        QString error;
        QVERIFY2(catfix::runSql(QStringLiteral("InfoCur"), QString(),
                                QStringLiteral("CREATE DATABASE InfoTwo\nGO\nUSE InfoTwo\nGO\nCREATE SCHEMA s2\nGO\n"
                                               "CREATE TABLE dbo.T (k int)\nINSERT INTO dbo.T VALUES (1)\n"
                                               "CREATE TABLE s2.T (k int)\nINSERT INTO s2.T VALUES (1), (2)\n"
                                               "CREATE TABLE s2.U (k int)\nGO\n"),
                                &error),
                 qPrintable(error));
        DbInfoProgress progress;
        progress.now = [] { return kClock; };
        QString report;
        QVERIFY(BuildDbInfoReport(m_cur, QStringLiteral("InfoTwo"), Source, progress, report));
        QVERIFY2(report.contains(QStringLiteral("List of tables\r\n   1  dbo.T (1 record)\r\n   2  s2.T (2 records)\r\n"
                                                "   3  U (0 records)\r\n\r\n")),
                 qPrintable(report));
    }

    void failedListIsNoEmptyList()
    {
        qvntest::ScriptedAnswerer answers;
        DbInfoProgress progress;
        progress.now = [] { return kClock; };
        QString report = QStringLiteral("untouched");
        QVERIFY(BuildDbInfoReport(m_cur, QStringLiteral("NoSuchDb"), Source, progress, report));
        QVERIFY2(!report.contains(QStringLiteral("There are no")), qPrintable(report));
        QCOMPARE(report.count(kDbInfoAbortLine), 6);
        QVERIFY(report.contains(QStringLiteral("List of views\r\n\r\n") + kDbInfoAbortLine));
    }

    void cancelledReportLeavesReportAlone()
    {
        struct CancelAtSecondStage : RunProgress {
            int stage = 0;
            void typeLine(int k, const QString &) override { stage = k; }
            bool cancelled() override { return stage == 1; }
        } view;
        DbInfoProgress progress;
        progress.view = &view;
        QString report = QStringLiteral("as the caller left it");
        QVERIFY(!BuildDbInfoReport(m_cur, QStringLiteral("QvnDemo_v1"), Source, progress, report));
        QCOMPARE(report, QStringLiteral("as the caller left it"));
    }

    void windowLeavesReport()
    {
        gudtServ[1] = m_cur;
        const QString report = frmGetDbInfo::ShowUp(Target, QStringLiteral("QvnDemo_v1"));
        const QString golden = readGolden(QStringLiteral("dbinfo_demo.txt"));
        QVERIFY(report.contains(QStringLiteral("\r\n\r\nDatabase: QvnDemo_v1\r\n\r\n")));
        QCOMPARE(report.mid(report.indexOf(QStringLiteral("Database:"))),
                 golden.mid(golden.indexOf(QStringLiteral("Database:"))));
    }

    void windowCancels_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Esc") << true;
    }
    void windowCancels()
    {
        QFETCH(bool, byEsc);
        gudtServ[0] = m_cur;
        bool closeRefused = false;
        bool sawRunning = false;
        QString tooltip;
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *form = qobject_cast<frmGetDbInfo *>(QApplication::activeModalWidget());
            if (!form || !form->Running())
                return;
            poll.stop();
            sawRunning = true;
            tooltip = form->cmdCancel->toolTip();
            form->close();
            closeRefused = form->isVisible() && form->Running() && !form->mblnCancel;
            if (byEsc)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                form->cmdCancel->click();
        });
        poll.start();
        const QString report = frmGetDbInfo::ShowUp(Source, QStringLiteral("QvnDemo_v1"));
        QVERIFY(sawRunning);
        QVERIFY(closeRefused);
        QCOMPARE(tooltip, QStringLiteral("Unload form (Esc)"));
        QCOMPARE(report, QString());
    }

    void cancelClosesWhenIdle()
    {
        frmGetDbInfo form;
        form.Load(Source, QStringLiteral("QvnDemo_v1"));
        form.show();
        form.cmdCancel->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCoreApplication::processEvents();
        QVERIFY(!form.Running());
        QCOMPARE(form.Report(), QString());
    }
};

QTEST_MAIN(tst_DbInfo)
#include "tst_dbinfo.moc"
