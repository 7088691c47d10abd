// The data layer in a program without widgets, on its main thread and on a worker thread:
// a failed query is reported (as an unattended run reports it) or silenced, returns its
// error, and nothing aborts. Before, the report made its window first and a console
// program ended with SIGABRT.

#include <QtTest>

#include "CatalogFixture.h"
#include "TestSupport.h"
#include "catalog/DataAccess.h"
#include "catalog/DbInfoReport.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectSchema.h"
#include "catalog/Owners.h"
#include "catalog/Schemas.h"
#include "catalog/ObjectScripts.h"
#include "catalog/RecordCount.h"
#include "catalog/ScriptPaneText.h"
#include "catalog/SqlBuilders.h"
#include "catalog/TableStructure.h"
#include "core/BusyPointer.h"
#include "core/Settings.h"

#include <QThread>

#include <functional>

namespace {

// Name of the local instance that initTestCase builds once; every test function reaches the server
// through it.
const QString kInstance = QStringLiteral("QvnHeadless");
// initTestCase creates this database holding only dbo.T, so queries for dbo.Missing or any other
// object fail in it.
const QString kDb = QStringLiteral("Shop");

// Holds what GetAdoRS hands back from one query: its return code and, filled through out-pointers,
// the error number and text.
struct Outcome {
    long result = 0;
    long number = 0;
    QString description;
};

// The server is taken by value, so each call, on either thread, works on its own copy of it.
Outcome failingQuery(ServerInfo server)
{
    Outcome o;
    ado::Recordset rs;
    // dbo.Missing is never created, so this query must fail; the error number and description come
    // back through the two pointers.
    o.result = GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT * FROM dbo.Missing"), rs, kDb,
                        &o.number, &o.description);
    return o;
}

} // namespace

/// One catalog call against a server, its error handed back.
using CatalogRun = std::function<GuardedError(ServerInfo &)>;
// Registering the metatype lets QTest::addColumn and QFETCH carry these lambdas as data columns.
Q_DECLARE_METATYPE(CatalogRun)

class tst_Headless : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest runs init before every data row, after initTestCase has run once.
    void init();
    void failedQueryReturnsItsError_data();
    void failedQueryReturnsItsError();
    void readersHandBackTheirErrors_data();
    void readersHandBackTheirErrors();
    void catalogReadersAndTheirWrappers_data();
    void catalogReadersAndTheirWrappers();
    void pointerIsLeftAlone();
};

void tst_Headless::initTestCase()
{
    qvntest::resetTestHome();
    // The test runs under a QCoreApplication only (see QTEST_GUILESS_MAIN), so no code path can
    // rely on a GUI application being present.
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    QString error;
    // On failure buildInstance fills error, and QVERIFY2 prints it.
    QVERIFY2(catfix::buildInstance(kInstance, localserver::VersionProfile::Current, {}, &error),
             qPrintable(error));
    // An empty database argument runs the script without a current database; the script creates
    // Shop itself, and GO separates the batches.
    QVERIFY2(catfix::runSql(kInstance, QString(),
                            QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\nCREATE TABLE dbo.T (Id int NOT NULL)\n"),
                            &error),
             qPrintable(error));
}

void tst_Headless::init()
{
    // Each row starts with no answerer, unattended mode off, an empty history and error messages
    // on; rows then change the flag themselves.
    MessageService::setAnswerer({});
    MessageService::setUnattended(false);
    MessageService::clearHistory();
    gblnNoErrorMessages = false;
}

void tst_Headless::failedQueryReturnsItsError_data()
{
    // The four rows cross reported or silenced with the main thread or a worker.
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
    // Set before the query runs, so the data layer sees it on whichever thread runs the query.
    gblnNoErrorMessages = silenced;
    const ServerInfo server = catfix::localServer(kInstance, localserver::VersionProfile::Current);
    Outcome o;
    if (worker) {
        // o is captured by reference and written on the worker; it is read here only after wait()
        // has returned.
        QThread *t = QThread::create([&o, server] { o = failingQuery(server); });
        t->start();
        // A bounded wait turns a hung worker into a failed row instead of a stalled test run.
        QVERIFY(t->wait(60000));
        delete t;
    } else {
        o = failingQuery(server);
    }
    // A failed query must give the same result on both threads, whether reported or silenced.
    QCOMPARE(o.result, -1L);
    QCOMPARE(o.number, kErrInvalidObjectName);
    QVERIFY2(o.description.contains(QStringLiteral("Invalid object name")), qPrintable(o.description));
    // The history records every message the service handled, shown or answered by default.
    const QList<MessageRecord> shown = MessageService::history();
    if (silenced) {
        QVERIFY(shown.isEmpty());
        return;
    }
    // Reported the unattended way: the report's text, its default answer, no window.
    QCOMPARE(shown.size(), 1);
    // The record must be the error report, titled and citing the failing routine, answered with
    // Cancel as its default and without a window.
    QCOMPARE(shown[0].kind, QStringLiteral("frmErrorReport"));
    QCOMPARE(shown[0].title, QStringLiteral("An error occurred in Quorvane"));
    QVERIFY(shown[0].text.contains(QStringLiteral("Error 208 (mdlData:GetAdoRS)")));
    QCOMPARE(shown[0].answer, MsgResult::Cancel);
    // init turned unattended mode off, yet the service must still not count itself as interactive
    // here.
    QVERIFY(!MessageService::interactive());
}

void tst_Headless::readersHandBackTheirErrors_data()
{
    // Each row runs the readers and then the routine over them, with messages on or off.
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

    // The table does not exist in Shop, so the row count has to fail.
    QString table = QStringLiteral("Missing");
    // A ReadResult carries a value and an error; ok() is false once the read has failed.
    const ReadResult<qint64> count = ReadRowCount(server, table, kDb);
    QVERIFY(!count.ok());
    QCOMPARE(count.error.number, kErrInvalidObjectName);
    // NoSuchDb makes this read fail on the database itself, so its description must not be empty.
    const ReadResult<QString> text = ReadRelationshipText(server, QStringLiteral("FK"), QStringLiteral("NoSuchDb"));
    QVERIFY(!text.ok());
    QVERIFY(!text.error.description.isEmpty());
    // Neither reader may show anything, in either row.
    QVERIFY(MessageService::history().isEmpty());
    // The readers must leave the silencing flag exactly as the row set it.
    QCOMPARE(gblnNoErrorMessages, silenced);

    // ok starts true, so the check that it becomes false proves the routine wrote it.
    bool ok = true;
    // The wrapper returns an empty string on failure, and its single report must quote the
    // reader's own description.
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

void tst_Headless::catalogReadersAndTheirWrappers_data()
{
    // reader: runs the reader alone; wrapper: runs the routine over it; reports: the
    // "(module:procedure)" of each report the wrapper makes, in order.
    using Run = CatalogRun;
    QTest::addColumn<Run>("reader");
    QTest::addColumn<Run>("wrapper");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("mentions");   // what the reader's error names
    // Every row but the last names a database that does not exist, and the reader's error must
    // name it too.
    const QString db = QStringLiteral("NoSuchDb");
    // Turns a wrapper's success flag into a GuardedError: empty when ok, filled when not.
    // QVERIFY(wrapper(server)) therefore passes only when the wrapper failed.
    auto failedIf = [](bool ok) { return ok ? GuardedError() : ErrorOf(-1, QStringLiteral("failed")); };
    QTest::newRow("object text")
        << Run([db](ServerInfo &s) { return ReadObjectText(s, QStringLiteral("p"), db).error; })
        << Run([db, failedIf](ServerInfo &s) {
               bool ok = true;
               // ok starts true; the wrapper must set it false.
               GetObjectText(s, QStringLiteral("p"), db, otProcedure, 0, &ok);
               return failedIf(ok);
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("view extras")
        << Run([db](ServerInfo &s) { return ReadExtras(s, QStringLiteral("v"), db, otView).error; })
        << Run([db](ServerInfo &s) {
               GetExtras(s, QStringLiteral("v"), db, otView);
               // GetExtras gives back nothing to test, so this lambda always yields an error and
               // the row is judged on its reports alone.
               return ErrorOf(-1, QStringLiteral("no answer of its own"));
           })
        << QStringList{"(mdlData:GetAdoRS)", "(mdlQueryCode:GetExtras)"} << db;
    QTest::newRow("schema by id")
        << Run([db](ServerInfo &s) { return ReadObjSchemaById(s, db, 5).error; })
        << Run([db, failedIf](ServerInfo &s) {
               QString schema;
               // A false result from Db_GetObjSchemaById yields the error the test expects.
               return failedIf(Db_GetObjSchemaById(s, otTable, db, 5, schema));
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("table structure")
        << Run([db](ServerInfo &s) { return ReadTableStructure(s, db, QStringLiteral("T"), false, 0, 0, QString()).error; })
        << Run([db, failedIf](ServerInfo &s) {
               QString text;
               QVector<ColumnInfo> columns;
               long last = 0, ignored = 0;
               // GetTableStructure reports once in its own name; no GetAdoRS report comes before
               // it in this row.
               return failedIf(GetTableStructure(s, db, QStringLiteral("T"), text, columns, last, false, ignored, 0, 0, QString()));
           })
        << QStringList{"(mdlQueryCode:GetTableStructure)"} << db;
    QTest::newRow("indexes")
        << Run([db](ServerInfo &s) { return ReadIndexes(s, QStringLiteral("T"), db, false, QString()).error; })
        << Run([db, failedIf](ServerInfo &s) {
               bool pkOnly = false, ok = true;
               QString suffix;
               QVector<ColumnInfo> indexes;
               long count = 0;
               GetIndexes(s, QStringLiteral("T"), db, pkOnly, suffix, true, indexes, count, 0, &ok);
               return failedIf(ok);
           })
        << QStringList{"(mdlData:GetAdoRS)", "(mdlQueryCode:GetIndexes)"} << db;
    QTest::newRow("table text")
        << Run([db](ServerInfo &s) { return ReadTableCreateText(s, QStringLiteral("T"), db, false, 0, QString(), false, QString(), {}).error; })
        << Run([db, failedIf](ServerInfo &s) {
               bool pkOnly = false, ok = true;
               long ignored = 0;
               GetTableCreateText(s, QStringLiteral("T"), db, false, ignored, 0, QString(), pkOnly, QString(), &ok);
               return failedIf(ok);
           })
        << QStringList{"(mdlQueryCode:GetTableStructure)"} << db;
    QTest::newRow("default constraints")
        << Run([db](ServerInfo &s) { return ReadTableConstraints(s, QStringLiteral("T"), db).error; })
        << Run([db](ServerInfo &s) {
               GetTableConstraints(s, QStringLiteral("T"), db);
               return ErrorOf(-1, QStringLiteral("no answer of its own"));
           })
        << QStringList{"(mdlData:GetAdoRS)", "(mdlQueryCode:GetTableConstraints)"} << db;
    QTest::newRow("owner")
        << Run([db](ServerInfo &s) { return ReadOwner(s, db, QStringLiteral("T"), otTable).error; })
        << Run([db](ServerInfo &s) {
               GetOwner(s, db, QStringLiteral("T"), otTable);
               return ErrorOf(-1, QStringLiteral("no answer of its own"));
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("schema by name")
        << Run([db](ServerInfo &s) { return ReadSchemaForObject(s, db, QStringLiteral("T"), otTable).error; })
        << Run([db, failedIf](ServerInfo &s) {
               bool ok = true;
               GetSchemaForObject(s, db, QStringLiteral("T"), otTable, &ok);
               return failedIf(ok);
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("object list")
        << Run([db](ServerInfo &s) {
               QVector<TwoStrRecord> list;
               long count = 0;
               GuardedError error;
               ReadObjectList(s, otTable, db, QString(), CatalogOptions(), list, count, nullptr, {}, &error);
               return error;
           })
        << Run([db, failedIf](ServerInfo &s) {
               QVector<TwoStrRecord> list;
               long count = 0;
               return failedIf(GetObjectList(s, otTable, db, QString(), Source, list, count));
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("objects of a type")
        << Run([db](ServerInfo &s) {
               QVector<TwoStrRecord> list;
               long count = 0;
               GuardedError error;
               ReadAllObjectsOfType(otTable, s, db, list, count, CatalogOptions(), &error);
               return error;
           })
        << Run([db, failedIf](ServerInfo &s) {
               QVector<TwoStrRecord> list;
               long count = 0;
               return failedIf(GetAllObjectsOfType(otTable, s, db, list, count, Source));
           })
        << QStringList{"(mdlData:GetAdoRS)", "Couldn't retrieve list of all"} << db;
    QTest::newRow("schemas")
        << Run([db](ServerInfo &s) { return ReadAllSchemas(s, db).error; })
        << Run([db, failedIf](ServerInfo &s) {
               QStringList names;
               // GetAllSchemas signals failure with -1, so the error comes back only when it
               // returns exactly -1.
               return failedIf(GetAllSchemas(s, db, names) != -1);
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("object count")
        << Run([db](ServerInfo &s) { return ReadObjectCount(s, db, otTable).error; })
        << Run([db, failedIf](ServerInfo &s) { return failedIf(CountObjects(s, db, otTable) != -1); })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    QTest::newRow("object name by id")
        << Run([db](ServerInfo &s) {
               ObjectRef ref{QString(), QStringLiteral("T"), 5};
               const ReadResult<ObjectSqlNameRead> read = ReadObjectSqlName(s, db, ref, otTable);
               // The reader counts as failed only when it leaves no name; otherwise an empty
               // GuardedError makes QVERIFY fail.
               return read.value.sqlName.isEmpty() ? read.error : GuardedError();
           })
        << Run([db, failedIf](ServerInfo &s) { return failedIf(!GetExtendedObjectName(s, db, QStringLiteral("T"), otTable, 5).isEmpty()); })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    // Without an id the schema and then the owner are looked up; a name is left either way.
    QTest::newRow("object name by name")
        << Run([db](ServerInfo &s) {
               ObjectRef ref{QString(), QStringLiteral("T"), 0};
               const ReadResult<ObjectSqlNameRead> read = ReadObjectSqlName(s, db, ref, otTable);
               // With id 0 the reader must still produce "[T]" and record two failures, one for
               // each lookup; that matches the two GetAdoRS reports listed for this row.
               return read.value.sqlName == QStringLiteral("[T]") && read.value.failures.size() == 2 ? read.error : GuardedError();
           })
        << Run([db, failedIf](ServerInfo &s) { return failedIf(GetExtendedObjectName(s, db, QStringLiteral("T"), otTable, 0) != QStringLiteral("[T]")); })
        << QStringList{"(mdlData:GetAdoRS)", "(mdlData:GetAdoRS)"} << db;
    QTest::newRow("create statement by id")
        << Run([db](ServerInfo &s) {
               return ReadCreateStatement(s, s.strName, db, ObjectRef{QString(), QStringLiteral("p"), 5}, otProcedure, QString(),
                                          QString(), QString(), false, CatalogOptions()).error;
           })
        << Run([db, failedIf](ServerInfo &s) {
               // drop is preset to a non-empty value, so the check that it comes back empty proves
               // the builder clears it on failure.
               QString drop = QStringLiteral("stale");
               const QString statement = BuildCreateStatement(s, s.strName, db, QStringLiteral("p"), otProcedure, 5, QString(),
                                                              QString(), QString(), false, drop);
               return failedIf(!statement.isEmpty() || !drop.isEmpty());
           })
        << QStringList{"(mdlData:GetAdoRS)"} << db;
    // Named by name, a table goes on to its text, which fails in its own words.
    QTest::newRow("create statement of a table")
        << Run([db](ServerInfo &s) {
               const ReadResult<CreateStatementRead> read =
                   ReadCreateStatement(s, s.strName, db, ObjectRef{QString(), QStringLiteral("T"), 0}, otTable,
                                       QStringLiteral(","), QString(), QString(), false, CatalogOptions());
               // Exactly one failure is allowed, and it must be the table-text read.
               const bool tableTextFailed = read.value.failures.size() == 1
                                            && read.value.failures.at(0).read == CreateStatementFailure::TableText;
               return tableTextFailed && read.value.statement.isEmpty() ? read.error : GuardedError();
           })
        << Run([db, failedIf](ServerInfo &s) {
               QString drop;
               return failedIf(!BuildCreateStatement(s, s.strName, db, QStringLiteral("T"), otTable, 0, QStringLiteral(","),
                                                     QString(), QString(), false, drop).isEmpty());
           })
        << QStringList{"(mdlData:GetAdoRS)", "(mdlData:GetAdoRS)", "(mdlQueryCode:GetTableStructure)"} << db;
    // The report is still built: every list that could not be read ends with the abort line.
    QTest::newRow("database information")
        << Run([db](ServerInfo &s) {
               const ReadResult<DbInfoReportRead> read = ReadDbInfoReport(s, db, CatalogOptions(), QString(), {});
               // The report is still returned: each of its six lists must end with the abort line,
               // with six failures recorded.
               return read.value.report.count(kDbInfoAbortLine) == 6 && read.value.failures.size() == 6 ? read.error
                                                                                                      : GuardedError();
           })
        << Run([db, failedIf](ServerInfo &s) {
               QString report;
               // The error comes back only when BuildDbInfoReport returns true and the report
               // holds six abort lines.
               return failedIf(!(BuildDbInfoReport(s, db, Source, {}, report) && report.count(kDbInfoAbortLine) == 6));
           })
        << QStringList(6, QStringLiteral("(mdlData:GetAdoRS)")) << db;
    // On a connection the caller holds (closed here), in GetAdoRSOnConnection's words.
    QTest::newRow("object list on a held connection")
        << Run([](ServerInfo &) {
               // A default-constructed connection is never opened; no server or database is
               // involved, and the error must mention "closed".
               ado::Connection closed;
               ado::Recordset rs;
               return ReadObjectsToRecordset(closed, rs, otTable, CatalogOptions());
           })
        << Run([failedIf](ServerInfo &) {
               ado::Connection closed;
               ado::Recordset rs;
               return failedIf(LoadObjects_ToRecordset(closed, rs, 0, otTable, QStringLiteral("Shop"), Source));
           })
        << QStringList{"Server connection failed."} << QStringLiteral("closed");
}

// Each catalog reader hands its error back in silence; the routine over it reports in the
// data layer's words, or keeps quiet when messages are off.
void tst_Headless::catalogReadersAndTheirWrappers()
{
    using Run = CatalogRun;
    QFETCH(Run, reader);
    QFETCH(Run, wrapper);
    QFETCH(QStringList, reports);
    QFETCH(QString, mentions);
    ServerInfo server = catfix::localServer(kInstance, localserver::VersionProfile::Current);
    const GuardedError error = reader(server);
    // A GuardedError converts to true when it holds an error, so the reader must have failed.
    QVERIFY(error);
    QVERIFY2(error.description.contains(mentions), qPrintable(error.description));
    // Readers never show messages, whatever the flag.
    QVERIFY(MessageService::history().isEmpty());

    // Silenced, no error report; a routine's own message of the Parts still shows.
    gblnNoErrorMessages = true;
    // The wrapper must still fail with messages off.
    QVERIFY(wrapper(server));
    for (const MessageRecord &r : MessageService::history())
        QVERIFY2(r.kind != QLatin1String("frmErrorReport") && !r.text.contains(QLatin1String("(mdl")), qPrintable(r.text));
    // Cleared so that the next count sees only the reported run.
    MessageService::clearHistory();

    gblnNoErrorMessages = false;
    // The same wrapper is run a second time, now with reports on.
    QVERIFY(wrapper(server));
    const QList<MessageRecord> shown = MessageService::history();
    // The reports must match the row's list in number and in order.
    QCOMPARE(shown.size(), reports.size());
    for (int i = 0; i < reports.size(); ++i)
        QVERIFY2(shown[i].text.contains(reports[i]), qPrintable(shown[i].text));
}

void tst_Headless::pointerIsLeftAlone()
{
    // Without a GUI application there is no pointer to change.
    QVERIFY(!PointerAvailable());
    {
        // The guard's scope ends at the closing brace, so it is destroyed before ShowBusyPointer
        // is tried.
        ScopedPointer busy(Qt::WaitCursor);
        QVERIFY(!PointerOverridden());
    }
    // Neither the scoped guard nor the plain call may override the pointer here.
    ShowBusyPointer();
    QVERIFY(!PointerOverridden());
    ResetPointer();

    // A replaced seam sees the data layer ask for the hourglass and take it down again.
    QList<Qt::CursorShape> stack;
    QStringList seen;
    // The seam's three callbacks push a shape onto a local stack and return true, pop the last
    // one, and report whether any shape is pushed and which is current, the arrow when the stack
    // is empty.
    SetPointerSeam({[&](Qt::CursorShape s) { stack.append(s); seen << QStringLiteral("push"); return true; },
                    [&] { if (!stack.isEmpty()) stack.removeLast(); seen << QStringLiteral("pop"); },
                    [&](bool *any) { *any = !stack.isEmpty(); return stack.isEmpty() ? Qt::ArrowCursor : stack.last(); }});
    ServerInfo server = catfix::localServer(kInstance, localserver::VersionProfile::Current);
    ado::Recordset rs;
    // A single query that succeeds, returning 0, should push the busy shape once and pop it once.
    QCOMPARE(GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT 1"), rs, kDb), 0L);
    // The default seam is put back before any check, so a failing QCOMPARE cannot leave callbacks
    // installed that refer to these locals.
    SetPointerSeam({});
    // Exactly one push followed by one pop, in that order.
    QCOMPARE(seen, (QStringList{QStringLiteral("push"), QStringLiteral("pop")}));
    QVERIFY(stack.isEmpty());
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is what initTestCase checks.
QTEST_GUILESS_MAIN(tst_Headless)
#include "tst_headless.moc"
