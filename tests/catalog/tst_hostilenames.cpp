// Names a user may give that must never run as SQL nor address another object: each name
// is a schema holding a table of that name (with a column of that name), a view of that
// name in dbo and a procedure in that schema. Their generated scripts, header and DROP
// included, run on another database and make exactly these objects again; the tables the
// names would wrongly hit stay as they were. Each table also has a trigger
// named without its schema.

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/DataAccess.h"
#include "catalog/IgnoredColumns.h"
#include "catalog/ObjectLists.h"
#include "catalog/ObjectScripts.h"
#include "catalog/RecordCount.h"
#include "catalog/Schemas.h"
#include "catalog/SqlBuilders.h"
#include "catalog/TableStructure.h"
#include "core/Main.h"
#include "core/Settings.h"

#include <QtTest>

using localserver::VersionProfile;

namespace {

const QString kSource = QStringLiteral("HostileSrc");
const QString kCopy = QStringLiteral("HostileCopy");
const QString kDb = QStringLiteral("Hostile");

// Written here by hand, apart from the program's own quoting.
QString q(const QString &name)
{
    return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
}

QString lit(const QString &text)
{
    return QStringLiteral("N'") + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

const QStringList &hostileNames()
{
    static const QStringList names{
        QStringLiteral("z*/ DROP TABLE victim /*"),
        QStringLiteral("a/*b"),
        QStringLiteral("it's"),
        QStringLiteral("br]acket"),
        QStringLiteral("op[en"),
        QStringLiteral("dq\"uote"),
        QStringLiteral("semi;colon"),
        QStringLiteral("da--sh"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("  lead "),
        QStringLiteral("do.t"),
        QStringLiteral("Жук名前"),
        QStringLiteral("x'); DROP TABLE t; --"),
    };
    return names;
}

// The procedure and the trigger cannot share their schema's table name: they take the
// name twice.
QString procName(const QString &name)
{
    return name + name;
}

QString triggerName(const QString &name)
{
    return name + QLatin1Char('t') + name;
}

// Tables a cut, trimmed or unquoted name would reach instead.
const char *const kVictims = "CREATE TABLE dbo.victim (v int NULL)\nGO\nINSERT INTO dbo.victim VALUES (1)\nGO\n"
                             "CREATE TABLE dbo.t (v int NULL)\nGO\nINSERT INTO dbo.t VALUES (1)\nGO\n"
                             "CREATE TABLE dbo.lead (v int NULL)\nGO\nINSERT INTO dbo.lead VALUES (1)\nGO\n"
                             "CREATE TABLE dbo.b (v int NULL)\nGO\nINSERT INTO dbo.b VALUES (1)\nGO\n";

QString objectsOf(const QString &name)
{
    const QString table = q(name) + QLatin1Char('.') + q(name);
    return QStringLiteral("CREATE SCHEMA ") + q(name) + QStringLiteral("\nGO\n")
           + QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" ([id] int IDENTITY(2,3) NOT NULL CONSTRAINT ")
           + q(QStringLiteral("PK ") + name) + QStringLiteral(" PRIMARY KEY CLUSTERED, ") + q(name)
           + QStringLiteral(" nvarchar(30) NULL CONSTRAINT ") + q(QStringLiteral("DF ") + name)
           + QStringLiteral(" DEFAULT (") + lit(name) + QStringLiteral("))\nGO\n")
           + QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + q(name) + QStringLiteral(") VALUES (")
           + lit(name) + QStringLiteral(")\nGO\nINSERT INTO ") + table + QStringLiteral(" (") + q(name)
           + QStringLiteral(") VALUES (NULL)\nGO\n")
           + QStringLiteral("CREATE VIEW dbo.") + q(name) + QStringLiteral(" AS SELECT ") + q(name) + QStringLiteral(" FROM ")
           + table + QStringLiteral("\nGO\n")
           + QStringLiteral("CREATE PROCEDURE ") + q(name) + QLatin1Char('.') + q(procName(name))
           + QStringLiteral(" AS SELECT ") + q(name) + QStringLiteral(" FROM ") + table + QStringLiteral("\nGO\n")
           // a trigger named without a schema lives in its table's
           + QStringLiteral("/* CREATE TRIGGER dbo.decoy ON dbo.victim */ CREATE TRIGGER ") + q(triggerName(name))
           + QStringLiteral(" ON ") + table + QStringLiteral(" FOR INSERT AS SET NOCOUNT ON\nGO\n");
}

} // namespace

class tst_HostileNames : public QObject
{
    Q_OBJECT

    ServerInfo m_src;
    ServerInfo m_copy;

    long count(ServerInfo &server, const QString &sql)
    {
        ado::Recordset rs;
        if (GetAdoRS(server, ado::adCmdText, sql, rs, kDb) == -1 || !rs.isOpen() || rs.eof())
            return -1;
        return long(rs.value(0).toLongLong());
    }

    long userObjects(ServerInfo &server)
    {
        return count(server, QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE xtype IN ('U', 'V', 'P')"));
    }

    ObjectRef listed(long type, const QString &schema, const QString &name)
    {
        QVector<TwoStrRecord> list;
        long n = 0;
        if (!GetObjectList(m_src, ObjectTypeOf(type), kDb, QString(), Source, list, n))
            return {};
        for (long i = 0; i < n; ++i) {
            ObjectRef ref = ObjectRefOf(list.at(i));
            if (ref.name == name && catfix::objectId(m_src, kDb, schema, name) == ref.id) {
                ref.schema = schema;   // a list qualifies only names that repeat
                return ref;
            }
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        QString script = QStringLiteral("CREATE DATABASE ") + kDb + QStringLiteral("\nGO\nUSE ") + kDb
                         + QStringLiteral("\nGO\n") + QLatin1String(kVictims);
        QString copy = script;
        for (const QString &name : hostileNames()) {
            script += objectsOf(name);
            // schemas are no script of the program's: the copy has them beforehand
            copy += QStringLiteral("CREATE SCHEMA ") + q(name) + QStringLiteral("\nGO\n");
        }
        QString error;
        QVERIFY2(catfix::buildInstance(kSource, VersionProfile::Current, {}, &error), qPrintable(error));
        QVERIFY2(catfix::runSql(kSource, QString(), script, &error), qPrintable(error));
        QVERIFY2(catfix::buildInstance(kCopy, VersionProfile::Current, {}, &error), qPrintable(error));
        QVERIFY2(catfix::runSql(kCopy, QString(), copy, &error), qPrintable(error));
        m_src = catfix::localServer(kSource, VersionProfile::Current);
        m_copy = catfix::localServer(kCopy, VersionProfile::Current);
        QCOMPARE(userObjects(m_src), long(4 + 3 * hostileNames().size()));
        QCOMPARE(userObjects(m_copy), 4L);
    }

    void eachName_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : hostileNames())
            QTest::newRow(qPrintable(QString(name).replace(QLatin1Char('\n'), QStringLiteral("\\n")))) << name;
    }
    void eachName()
    {
        QFETCH(QString, name);
        const QString proc = procName(name);

        // listed whole, under its own schema
        QStringList schemas;
        QVERIFY(GetAllSchemas(m_src, kDb, schemas) > 0);
        QVERIFY(schemas.contains(name));
        const ObjectRef table = listed(50, name, name);
        const ObjectRef view = listed(30, QStringLiteral("dbo"), name);
        const ObjectRef procedure = listed(10, name, proc);
        QVERIFY(table.id > 0);
        QVERIFY(view.id > 0);
        QVERIFY(procedure.id > 0);
        QCOMPARE(GetSchemaForObject(m_src, kDb, proc, otProcedure), name);
        QCOMPARE(GetSchemaForObject(m_src, kDb, triggerName(name), otTrigger), name);

        // counted and NULL-checked under its own name
        QCOMPARE(CountRows(m_src, table, kDb), qint64(2));
        QCOMPARE(CountRows(m_src, view, kDb), qint64(2));
        bool ok = false;
        QVERIFY(NullExistsInColumn(m_src, kDb, name, name, name, &ok));
        QVERIFY(ok);
        QVERIFY(!NullExistsInColumn(m_src, kDb, name, name, QStringLiteral("id"), &ok));
        QVERIFY(ok);

        // the table text keeps IDENTITY(seed,incr) by id and by name
        long ignored = 0;
        bool pkOnly = false;
        const QString byId = GetTableCreateText(m_src, name, kDb, false, ignored, table.id, QStringLiteral(","),
                                                pkOnly, QString());
        QVERIFY2(byId.startsWith(QStringLiteral("[id] [int] IDENTITY(2,3) NOT NULL,")), qPrintable(byId));
        QVERIFY2(byId.contains(q(QStringLiteral("PK ") + name)), qPrintable(byId));
        QCOMPARE(GetTableCreateText(m_src, name, kDb, false, ignored, 0, QStringLiteral(","), pkOnly, QString()), byId);

        // the column of that name can be ignored under the table's own key; a name the
        // list file cannot hold (a line break) is refused with a message and nothing is kept
        {
            qvntest::ScriptedAnswerer answers;
            const QString key = IgnoredColumnsKey(m_src.strName, kDb, table);
            const bool storable = !name.contains(QLatin1Char('\n'));
            QCOMPARE(SaveIgnoredColumns(2, key, {name}, 1), storable);
            QCOMPARE(answers.shown().size(), storable ? 0 : 1);
            QStringList stored;
            GetIgnoredColumns(2, key, stored);
            QCOMPARE(stored, storable ? QStringList{name} : QStringList{});
            QString text;
            QVector<ColumnInfo> columns;
            long last = -1, configured = 0;
            QVERIFY(GetTableStructure(m_src, kDb, name, text, columns, last, true, configured, 2, table.id,
                                      QStringLiteral(",")));
            QCOMPARE(configured, storable ? 1L : 0L);
            QStringList names;
            for (long i = 0; i <= last; ++i)
                names << columns.at(i).strName;
            QCOMPARE(names.contains(name), !storable);
            QVERIFY(names.contains(QStringLiteral("id")));
            if (storable)
                QVERIFY(SaveIgnoredColumns(2, key, {}, 0));
        }

        // the window's list text and id name the same object, blanks and dots kept; without
        // an id a name holding no dot still finds its schema
        QCOMPARE(GetExtendedObjectName(m_src, kDb, name, otTable, table.id), table.sqlText());
        QCOMPARE(GetExtendedObjectName(m_src, kDb, proc, otProcedure, procedure.id), procedure.sqlText());
        if (!name.contains(QLatin1Char('.')))
            QCOMPARE(GetExtendedObjectName(m_src, kDb, name, otTable, 0), table.sqlText());
        QString windowDrop, partsDrop;
        const QString fromWindow = BuildCreateStatement(m_src, m_src.strName, kDb, name, otTable, table.id, QStringLiteral(","),
                                                        QString(), QString(), true, windowDrop);
        QCOMPARE(fromWindow, BuildCreateStatementFor(m_src, m_src.strName, kDb, table, otTable, QStringLiteral(","), QString(),
                                                     QString(), true, partsDrop));
        QCOMPARE(windowDrop, partsDrop);
        QVERIFY2(partsDrop.endsWith(QStringLiteral("DROP Table") + table.sqlText()), qPrintable(partsDrop));

        // each script, header and DROP included, runs on the copy twice: made, then remade
        struct Made { long type; ObjectRef ref; };
        for (const Made &m : {Made{50, table}, Made{30, view}, Made{10, procedure}}) {
            QString drop;
            const QString script = BuildCreateStatementFor(m_src, m_src.strName, kDb, m.ref, ObjectTypeOf(m.type), QStringLiteral(","),
                                                           QString(), QString(), false, drop);
            QVERIFY2(script.startsWith(QStringLiteral("USE [Hostile]\r\nGO\r\n/****** Object: ")), qPrintable(script));
            QVERIFY(!drop.isEmpty());
            for (int run = 0; run < 2; ++run) {
                QString error;
                QVERIFY2(catfix::runSql(kCopy, QString(), script, &error),
                         qPrintable(error + QStringLiteral("\n") + script));
            }
            const long copyId = catfix::objectId(m_copy, kDb, m.ref.schema, m.ref.name);
            QVERIFY2(copyId > 0, qPrintable(m.ref.sqlText()));
            if (m.type == 50) {
                QCOMPARE(GetTableCreateText(m_copy, name, kDb, false, ignored, copyId, QStringLiteral(","), pkOnly,
                                            QString()),
                         byId);
                // the defaults script of a developer script puts the default back on this table
                const QString defaults = GetTableConstraints(m_src, name, kDb, table.id);
                QVERIFY2(defaults.contains(QStringLiteral("CONSTRAINT ") + q(QStringLiteral("DF ") + name).replace(QLatin1Char('\''), QStringLiteral("''"))),
                         qPrintable(defaults));
                QString error;
                QVERIFY2(catfix::runSql(kCopy, kDb,
                                        QStringLiteral("ALTER TABLE ") + table.sqlText() + QStringLiteral(" DROP CONSTRAINT ")
                                            + q(QStringLiteral("DF ") + name)
                                            + QStringLiteral("\nGO\nDECLARE @Database nvarchar(300), @ErrorVal int\n"
                                                             "SET @Database = N'[Hostile]'\n")
                                            + defaults,
                                        &error),
                         qPrintable(error + QStringLiteral("\n") + defaults));
                QCOMPARE(GetTableCreateText(m_copy, name, kDb, false, ignored, copyId, QStringLiteral(","), pkOnly,
                                            QString()),
                         byId);
            } else {
                QCOMPARE(GetObjectText(m_copy, m.ref.name, kDb, ObjectTypeOf(m.type), copyId),
                         GetObjectText(m_src, m.ref.name, kDb, ObjectTypeOf(m.type), m.ref.id));
            }
        }
    }

    // Runs after every name: the copy holds what the scripts made, and the victims.
    void nothingElseTouched()
    {
        QCOMPARE(userObjects(m_copy), long(4 + 3 * hostileNames().size()));
        for (const char *victim : {"victim", "t", "lead", "b"}) {
            QCOMPARE(count(m_copy, QStringLiteral("SELECT COUNT(*) FROM dbo.") + QLatin1String(victim)), 1L);
            QCOMPARE(count(m_src, QStringLiteral("SELECT COUNT(*) FROM dbo.") + QLatin1String(victim)), 1L);
        }
    }
};

QTEST_MAIN(tst_HostileNames)
#include "tst_hostilenames.moc"
