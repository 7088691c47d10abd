// The data layer in a program without widgets, on its main thread and on a worker thread:
// a failed query is reported (as an unattended run reports it) or silenced, returns its
// error, and nothing aborts. Before, the report made its window first and a console
// program ended with SIGABRT.

#include <QtTest>

#include "CatalogFixture.h"
#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "catalog/RecordCount.h"
#include "catalog/ScriptPaneText.h"
#include "core/BusyPointer.h"
#include "core/Settings.h"

#include <QThread>

namespace {

const QString kInstance = QStringLiteral("QvnHeadless");
const QString kDb = QStringLiteral("Shop");

struct Outcome {
    long result = 0;
    long number = 0;
    QString description;
};

Outcome failingQuery(ServerInfo server)
{
    Outcome o;
    ado::Recordset rs;
    o.result = GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT * FROM dbo.Missing"), rs, kDb,
                        &o.number, &o.description);
    return o;
}

} // namespace

class tst_Headless : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void failedQueryReturnsItsError_data();
    void failedQueryReturnsItsError();
    void readersHandBackTheirErrors_data();
    void readersHandBackTheirErrors();
    void pointerIsLeftAlone();
};

void tst_Headless::initTestCase()
{
    qvntest::resetTestHome();
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    QString error;
    QVERIFY2(catfix::buildInstance(kInstance, localserver::VersionProfile::Current, {}, &error),
             qPrintable(error));
    QVERIFY2(catfix::runSql(kInstance, QString(),
                            QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\nCREATE TABLE dbo.T (Id int NOT NULL)\n"),
                            &error),
             qPrintable(error));
}

void tst_Headless::init()
{
    MessageService::setAnswerer({});
    MessageService::setUnattended(false);
    MessageService::clearHistory();
    gblnNoErrorMessages = false;
}

void tst_Headless::failedQueryReturnsItsError_data()
{
    QTest::addColumn<bool>("silenced");
    QTest::addColumn<bool>("worker");
    QTest::newRow("reported, main thread") << false << false;
    QTest::newRow("silenced, main thread") << true << false;
    QTest::newRow("reported, worker thread") << false << true;
    QTest::newRow("silenced, worker thread") << true << true;
}

void tst_Headless::failedQueryReturnsItsError()
{
    QFETCH(bool, silenced);
    QFETCH(bool, worker);
    gblnNoErrorMessages = silenced;
    const ServerInfo server = catfix::localServer(kInstance, localserver::VersionProfile::Current);
    Outcome o;
    if (worker) {
        QThread *t = QThread::create([&o, server] { o = failingQuery(server); });
        t->start();
        QVERIFY(t->wait(60000));
        delete t;
    } else {
        o = failingQuery(server);
    }
    QCOMPARE(o.result, -1L);
    QCOMPARE(o.number, kErrInvalidObjectName);
    QVERIFY2(o.description.contains(QStringLiteral("Invalid object name")), qPrintable(o.description));
    const QList<MessageRecord> shown = MessageService::history();
    if (silenced) {
        QVERIFY(shown.isEmpty());
        return;
    }
    // Reported the unattended way: the report's text, its default answer, no window.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, QStringLiteral("frmErrorReport"));
    QCOMPARE(shown[0].title, QStringLiteral("An error occurred in Quorvane"));
    QVERIFY(shown[0].text.contains(QStringLiteral("Error 208 (mdlData:GetAdoRS)")));
    QCOMPARE(shown[0].answer, MsgResult::Cancel);
    QVERIFY(!MessageService::interactive());
}

void tst_Headless::readersHandBackTheirErrors_data()
{
    QTest::addColumn<bool>("silenced");
    QTest::newRow("reported") << false;
    QTest::newRow("silenced") << true;
}

// A reader never says a word; the routine over it reports unless messages are off.
void tst_Headless::readersHandBackTheirErrors()
{
    QFETCH(bool, silenced);
    gblnNoErrorMessages = silenced;
    ServerInfo server = catfix::localServer(kInstance, localserver::VersionProfile::Current);

    QString table = QStringLiteral("Missing");
    const ReadResult<qint64> count = ReadRowCount(server, table, kDb);
    QVERIFY(!count.ok());
    QCOMPARE(count.error.number, kErrInvalidObjectName);
    const ReadResult<QString> text = ReadRelationshipText(server, QStringLiteral("FK"), QStringLiteral("NoSuchDb"));
    QVERIFY(!text.ok());
    QVERIFY(!text.error.description.isEmpty());
    QVERIFY(MessageService::history().isEmpty());
    QCOMPARE(gblnNoErrorMessages, silenced);

    bool ok = true;
    QCOMPARE(GetRelationshipText(server, QStringLiteral("FK"), QStringLiteral("NoSuchDb"), 0, &ok), QString());
    QVERIFY(!ok);
    const QList<MessageRecord> shown = MessageService::history();
    if (silenced) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.contains(QStringLiteral("(modNew:GetRelationshipText)")), qPrintable(shown[0].text));
        QVERIFY(shown[0].text.contains(text.error.description));
    }
}

void tst_Headless::pointerIsLeftAlone()
{
    QVERIFY(!PointerAvailable());
    {
        ScopedPointer busy(Qt::WaitCursor);
        QVERIFY(!PointerOverridden());
    }
    ShowBusyPointer();
    QVERIFY(!PointerOverridden());
    ResetPointer();

    // A replaced seam sees the data layer ask for the hourglass and take it down again.
    QList<Qt::CursorShape> stack;
    QStringList seen;
    SetPointerSeam({[&](Qt::CursorShape s) { stack.append(s); seen << QStringLiteral("push"); return true; },
                    [&] { if (!stack.isEmpty()) stack.removeLast(); seen << QStringLiteral("pop"); },
                    [&](bool *any) { *any = !stack.isEmpty(); return stack.isEmpty() ? Qt::ArrowCursor : stack.last(); }});
    ServerInfo server = catfix::localServer(kInstance, localserver::VersionProfile::Current);
    ado::Recordset rs;
    QCOMPARE(GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT 1"), rs, kDb), 0L);
    SetPointerSeam({});
    QCOMPARE(seen, (QStringList{QStringLiteral("push"), QStringLiteral("pop")}));
    QVERIFY(stack.isEmpty());
}

QTEST_GUILESS_MAIN(tst_Headless)
#include "tst_headless.moc"
