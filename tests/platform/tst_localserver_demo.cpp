// Every catalog text the program sends, run on the demo databases (samples/), object by
// object: each must run, and what it returns must agree with the catalog.

#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Demo");

QString listQuery(const QString &condition)
{
    return QStringLiteral("select name, refdate, id from sysobjects where ") + condition + QStringLiteral(" and xtype <> 'S'  order by name");
}

} // namespace

class TestLocalServerDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void objectLists_data();
    void objectLists();
    void tables_data();
    void tables();
    void modules_data();
    void modules();

private:
};

void TestLocalServerDemo::initTestCase()
{
    qvntest::resetTestHome();
    const QString folder = QStringLiteral(QVN_SOURCE_DIR "/samples/");
    if (!QFile::exists(folder + QStringLiteral("QvnDemo_v1.sql")))
        QVN_SKIP_UNLESS_CI("the demo scripts are not there");
    SqlError err;
    QVERIFY(Instances::create(QStringLiteral("Demo"), VersionProfile::Current, &err));
    for (const char *name : {"QvnDemo_v1.sql", "QvnDemo_v2.sql"}) {
        QFile f(folder + QLatin1String(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(f.readAll()), &err),
                 qPrintable(QStringLiteral("%1 line %2: %3 %4").arg(QLatin1String(name)).arg(err.line).arg(err.number).arg(err.message)));
    }
}


void TestLocalServerDemo::objectLists_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("xtypes");
    const struct {
        const char *tag;
        const char *condition;
        const char *xtypes;
    } lists[] = {
        {"procedures", "OBJECTPROPERTY(id, N'IsProcedure') = 1", "'P'"},
        {"functions", "OBJECTPROPERTY(id, N'IsInlineFunction') = 1 or OBJECTPROPERTY(id, N'IsScalarFunction') = 1  or OBJECTPROPERTY(id, N'IsTableFunction') = 1",
         "'FN', 'IF', 'TF'"},
        {"views", "OBJECTPROPERTY(id, N'IsView') = 1", "'V'"},
        {"triggers", "OBJECTPROPERTY(id, N'IsTrigger') = 1", "'TR'"},
        {"tables", "OBJECTPROPERTY(id, N'IsUserTable') = 1", "'U'"},
    };
    for (const char *db : {"QvnDemo_v1", "QvnDemo_v2"})
        for (const auto &l : lists)
            QTest::addRow("%s %s", db, l.tag) << QString::fromLatin1(db) << listQuery(QLatin1String(l.condition)) << QString::fromLatin1(l.xtypes);
}

void TestLocalServerDemo::objectLists()
{
    QFETCH(QString, database);
    QFETCH(QString, list);
    QFETCH(QString, xtypes);
    SqlError err;
    auto s = Session::connect(kServer, database, &err);
    QVERIFY(s);
    int e = 0;
    QStringList got = rows(s.get(), list, &e);
    QCOMPARE(e, 0);
    for (QString &r : got)
        r = r.section(u'|', 0, 0);
    const QStringList expected = rows(s.get(), QStringLiteral("SELECT name FROM sys.objects WHERE type IN (%1) ORDER BY name").arg(xtypes), &e);
    QCOMPARE(got, expected);
    QVERIFY(!got.isEmpty());
}

void TestLocalServerDemo::tables_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("id");
    for (const char *db : {"QvnDemo_v1", "QvnDemo_v2"}) {
        SqlError err;
        auto s = Session::connect(kServer, QLatin1String(db), &err);
        QVERIFY(s);
        int e = 0;
        for (const QString &r : rows(s.get(), QStringLiteral("SELECT s.name, o.name, o.object_id FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id WHERE o.type = 'U' ORDER BY 1, 2"), &e))
            QTest::addRow("%s %s.%s", db, qPrintable(r.section(u'|', 0, 0)), qPrintable(r.section(u'|', 1, 1)))
                << QString::fromLatin1(db) << r.section(u'|', 0, 0) << r.section(u'|', 1, 1) << r.section(u'|', 2, 2).toInt();
    }
}

void TestLocalServerDemo::tables()
{
    QFETCH(QString, database);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(int, id);
    SqlError err;
    auto s = Session::connect(kServer, database, &err);
    QVERIFY(s);
    int e = 0;
    const QString structure = QStringLiteral(
        "SELECT sco.[name] AS [column], sco.autoval, sco.isnullable, sco.length, sco.prec, sco.scale, sty.[name] AS datatype, "
        "ident_seed('%1') AS identityseed, ident_incr('%1') AS identityincrement, isID=case when sco.status&128=0 then '' else 'Y' end "
        ", sco.cdefault, sob.[id] AS [table_id], sco.[colid] AS [col_id] FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
        "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype WHERE sco.id = %2 ORDER BY sco.colorder").arg(table).arg(id);
    const QStringList columns = rows(s.get(), structure, &e);
    QCOMPARE(e, 0);
    QCOMPARE(columns.size(), rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM sys.columns WHERE object_id = %1").arg(id), &e).value(0).toInt());
    QVERIFY(!columns.isEmpty());
    for (const QString &c : columns) {
        const QString name = c.section(u'|', 0, 0);
        // Every column has a type; a default's text and constraint name are there when cdefault says so.
        QVERIFY2(!c.section(u'|', 6, 6).isEmpty(), qPrintable(c));
        const int cdefault = c.section(u'|', 10, 10).toInt();
        if (cdefault > 0) {
            const QStringList text = rows(s.get(), QStringLiteral("SELECT [ctext] FROM syscomments WHERE id IN (SELECT cdefault FROM syscolumns WHERE id = %1 AND colid = %2 AND cdefault > 0)")
                                                       .arg(id).arg(c.section(u'|', 12, 12)), &e);
            QCOMPARE(e, 0);
            QCOMPARE(text.size(), 1);
            const QStringList dfName = rows(s.get(), QStringLiteral("SELECT [name] FROM sys.objects WHERE parent_object_id = %1 AND object_id = %2 AND type_desc LIKE 'DEFAULT_CONSTRAINT'")
                                                         .arg(id).arg(cdefault), &e);
            QCOMPARE(e, 0);
            QCOMPARE(dfName.size(), 1);
        }
        rows(s.get(), QStringLiteral("IF EXISTS (SELECT TOP (1) [%1] FROM [%2] WHERE [%1]  IS NULL) SELECT 1 ELSE SELECT 0").arg(name, table), &e);
        // The text names the table without its schema: outside dbo it reaches dbo's table of
        // that name, or none, as on SQL Server.
        QVERIFY(e == 0 || ((e == 208 || e == 207) && schema != QLatin1String("dbo")));
    }
    const QStringList indexes = rows(s.get(), QStringLiteral(
        "SELECT DISTINCT sc.name AS [column], si.name as [index], sk.indid, sk.keyno FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id "
        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
        "INNER JOIN sysobjects so2 ON so.parent_obj = so2.id WHERE so2.name = '%1' AND si.indid BETWEEN 1 AND 254 AND "
        "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 ORDER BY sk.indid, sk.keyno").arg(table), &e);
    QCOMPARE(e, 0);
    rows(s.get(), QStringLiteral("SELECT so.name AS [constraint], sc.text AS [default], sl.name as [column] FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                                 "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault WHERE so.parent_obj IN (SELECT id FROM sysobjects WHERE name = '%1') ORDER BY info").arg(table), &e);
    QCOMPARE(e, 0);
    const QString qualified = QStringLiteral("[%1].[%2]").arg(schema, table);
    const QStringList count = rows(s.get(), QStringLiteral("SELECT COUNT(*) AS RecsCount FROM ") + qualified, &e);
    QCOMPARE(e, 0);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT * FROM ") + qualified, &e).size(), count.value(0).toInt());
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = %1").arg(id), &e).size(), 1);
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = %1").arg(id), &e), QStringList{schema});
    QVERIFY(rows(s.get(), QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = '%1'").arg(table), &e).contains(schema));
}

void TestLocalServerDemo::modules_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    for (const char *db : {"QvnDemo_v1", "QvnDemo_v2"}) {
        SqlError err;
        auto s = Session::connect(kServer, QLatin1String(db), &err);
        QVERIFY(s);
        int e = 0;
        for (const QString &r : rows(s.get(), QStringLiteral("SELECT name, rtrim(type) FROM sys.objects WHERE type IN ('P', 'FN', 'IF', 'TF', 'V', 'TR', 'F') ORDER BY name"), &e))
            QTest::addRow("%s %s", db, qPrintable(r.section(u'|', 0, 0))) << QString::fromLatin1(db) << r.section(u'|', 0, 0) << r.section(u'|', 1, 1);
    }
}

void TestLocalServerDemo::modules()
{
    QFETCH(QString, database);
    QFETCH(QString, name);
    QFETCH(QString, type);
    SqlError err;
    auto s = Session::connect(kServer, database, &err);
    QVERIFY(s);
    int e = 0;
    if (type == QLatin1String("F")) {
        const QStringList rel = rows(s.get(), QStringLiteral(
            "SELECT so.name AS foreignkey, scf.name AS foreigncolumn, sor.name AS referencedtable, scr.name AS referencedcolumn, sof.name AS tablename "
            "FROM sysreferences sr INNER JOIN sysobjects so ON sr.constid = so.id INNER JOIN sysobjects sof ON sof.id = sr.fkeyid "
            "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 "
            "INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 WHERE so.name = '%1' ORDER BY scf.name").arg(name), &e);
        QCOMPARE(e, 0);
        QCOMPARE(rel.size(), 1);
        return;
    }
    const QStringList text = rows(s.get(), QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id WHERE so.name = '%1' ORDER BY sc.colid").arg(name), &e);
    QCOMPARE(e, 0);
    QVERIFY(text.join(QString()).contains(QLatin1String("CREATE"), Qt::CaseInsensitive));
    QVERIFY(text.join(QString()).contains(name, Qt::CaseInsensitive));
    if (type == QLatin1String("V")) {
        rows(s.get(), QStringLiteral("SELECT si.name AS [index], sk.indid, sc.[name] AS [column] FROM sysindexkeys sk INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                                     "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid INNER JOIN sysobjects so ON so.id = sk.id WHERE so.[name] = '%1' ORDER BY sk.indid").arg(name), &e);
        QCOMPARE(e, 0);
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = '%1'").arg(name), &e).isEmpty(), false);
    }
    if (type == QLatin1String("P") || type == QLatin1String("FN") || type == QLatin1String("IF") || type == QLatin1String("TF"))
        QCOMPARE(rows(s.get(), QStringLiteral("SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = '%1'").arg(name), &e).isEmpty(), false);
}

QTEST_GUILESS_MAIN(TestLocalServerDemo)
#include "tst_localserver_demo.moc"
