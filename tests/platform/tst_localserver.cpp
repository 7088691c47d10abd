// The built-in local server: instances, the catalog texts the program sends, the rewriter's
// statement shapes and the errors, under each version profile.

#include "platform/localserver/Catalog.h"
#include "platform/localserver/DatabaseFiles.h"
#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>
#include <QtTest>

using namespace localserver;

namespace {

const char *kFixture = R"SQL(
CREATE DATABASE Shop
GO
USE Shop
GO
CREATE SCHEMA sales AUTHORIZATION dbo
GO
-- Customers: identity, named and unnamed defaults, clustered primary key named PK_...
CREATE TABLE dbo.Customers (
  CustomerId int IDENTITY(1,1) NOT NULL,
  Name nvarchar(50) NOT NULL,
  Email varchar(100) NULL,
  Created datetime NOT NULL CONSTRAINT DF_Customers_Created DEFAULT (getdate()),
  Credit decimal(18,2) NULL DEFAULT 0,
  CONSTRAINT PK_Customers PRIMARY KEY CLUSTERED (CustomerId)
)
GO
CREATE TABLE sales.Orders (
  OrderId int IDENTITY(100, 5) NOT NULL,
  CustomerId int NOT NULL,
  Region char(2) NOT NULL,
  Qty smallint NOT NULL CHECK (Qty > 0),
  Note nvarchar(200) NULL,
  CONSTRAINT PK_SalesOrders PRIMARY KEY (OrderId),
  CONSTRAINT FK_Orders_Customers FOREIGN KEY (CustomerId) REFERENCES dbo.Customers (CustomerId)
)
GO
CREATE TABLE dbo.Orders (Id int NOT NULL, Code char(3) NOT NULL, CONSTRAINT UQ_Orders UNIQUE (Code))
GO
CREATE NONCLUSTERED INDEX IX_Customers_Name ON dbo.Customers (Name DESC, Email)
GO
INSERT INTO dbo.Customers (Name, Email) VALUES (N'Ann', 'ann@x.org'), (N'Bob', NULL), (N'Čeněk', 'c@x.cz')
INSERT INTO sales.Orders (CustomerId, Region, Qty) SELECT CustomerId, 'EU', 2 FROM dbo.Customers
INSERT dbo.Orders VALUES (1, 'A1'), (2, 'B2')
GO
CREATE VIEW dbo.vCustomers WITH SCHEMABINDING AS SELECT CustomerId, Name FROM dbo.Customers
GO
CREATE UNIQUE CLUSTERED INDEX IX_vCustomers ON dbo.vCustomers (CustomerId)
GO
CREATE PROCEDURE dbo.GetCustomers @Id int AS SELECT * FROM dbo.Customers WHERE CustomerId = @Id
GO
CREATE FUNCTION dbo.fnDouble (@x int) RETURNS int AS BEGIN RETURN @x * 2 END
GO
CREATE FUNCTION dbo.fnOrders () RETURNS TABLE AS RETURN (SELECT OrderId FROM sales.Orders)
GO
CREATE TRIGGER trOrders ON sales.Orders FOR INSERT AS SET NOCOUNT ON
GO
GRANT SELECT ON dbo.Customers TO public
GRANT SELECT (Code) ON dbo.Orders TO public
DENY EXECUTE ON dbo.GetCustomers TO guest
GO
)SQL";

const QString kServer = QStringLiteral("(localdb)\\Test");

QString instanceFor(int profile)
{
    return profile == 2000 ? QStringLiteral("(localdb)\\Test2000") : profile == 2005 ? QStringLiteral("(localdb)\\Test2005") : kServer;
}

} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void instanceNames_data();
    void instanceNames();
    void instanceFolderAndProfile();
    void connectFailures();
    void fileFormatVersion();
    void datesOfEarlierLayouts_data();
    void datesOfEarlierLayouts();
    void unfinishedDatabaseFiles();
    void catalogTexts_data();
    void catalogTexts();
    void statementShapes_data();
    void statementShapes();
    void errors_data();
    void errors();
    void ddlForms_data();
    void ddlForms();
    void parametersAndTypes();
    void defaultTextAsUtf16();
    void streamingAndBatches();
    void twoSessions();

private:
    std::unique_ptr<Session> shop(int profile)
    {
        return connectTo(instanceFor(profile), QStringLiteral("Shop"));
    }
};

void TestLocalServer::initTestCase()
{
    qvntest::resetTestHome();
    const struct {
        const char *name;
        VersionProfile profile;
    } instances[] = {{"Test", VersionProfile::Current}, {"Test2005", VersionProfile::Sql2005}, {"Test2000", VersionProfile::Sql2000}};
    for (const auto &i : instances) {
        SqlError err;
        QVERIFY2(Instances::create(QLatin1String(i.name), i.profile, &err), qPrintable(err.message));
        QStringList out;
        QVERIFY2(Instances::runScript(QStringLiteral("(localdb)\\") + QLatin1String(i.name), QString(), QString::fromUtf8(kFixture), &err, &out),
                 qPrintable(QStringLiteral("%1 line %2: %3").arg(err.number).arg(err.line).arg(err.message)));
    }
}

void TestLocalServer::instanceNames_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("name");
    QTest::newRow("prefixed") << "(localdb)\\Demo" << "Demo";
    QTest::newRow("prefix any case") << "(LocalDB)\\Demo 2" << "Demo 2";
    QTest::newRow("bare") << "Demo" << "Demo";
    QTest::newRow("path climbing") << "(localdb)\\..\\x" << "";
    QTest::newRow("slash") << "(localdb)\\a/b" << "";
    QTest::newRow("dot start") << "(localdb)\\.hidden" << "";
    QTest::newRow("server and instance") << "HOST\\SQLEXPRESS" << "";
    QTest::newRow("empty") << "(localdb)\\" << "";
}

void TestLocalServer::instanceNames()
{
    QFETCH(QString, server);
    QFETCH(QString, name);
    QCOMPARE(Instances::instanceName(server), name);
}

void TestLocalServer::instanceFolderAndProfile()
{
    const QString folder = Instances::folder(QStringLiteral("Test"));
    QVERIFY(folder.startsWith(qvntest::testHome()));
    QVERIFY(folder.endsWith(QStringLiteral("/Quorvane/localdb/Test")));
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(Instances::exists(QStringLiteral("Test")));
    QVERIFY(!Instances::exists(QStringLiteral("Nope")));
    SqlError err;
    QVERIFY(!Instances::create(QStringLiteral("Test"), VersionProfile::Current, &err));
    QVERIFY(err.isError());
    QVERIFY(!Instances::create(QStringLiteral("../evil"), VersionProfile::Current, &err));
    QVERIFY(!QFileInfo::exists(Instances::folder(QStringLiteral("evil"))));
    // The profile chosen at creation is the one every later connection gets.
    for (int profile : {2000, 2005, 2015}) {
        auto s = shop(profile);
        QVERIFY(s);
        QCOMPARE(int(s->profile()), profile == 2000 ? int(VersionProfile::Sql2000) : profile == 2005 ? int(VersionProfile::Sql2005) : int(VersionProfile::Current));
    }
}

void TestLocalServer::connectFailures()
{
    SqlError err;
    QVERIFY(!Session::connect(QStringLiteral("(localdb)\\Missing"), QString(), &err));
    QVERIFY(err.isError());
    QVERIFY(!Instances::exists(QStringLiteral("Missing")));  // connecting never creates
    err = {};
    QVERIFY(!Session::connect(kServer, QStringLiteral("NoSuchDb"), &err));
    QCOMPARE(err.number, 4060);
    auto master = Session::connect(kServer, QString(), &err);
    QVERIFY(master);
    QCOMPARE(master->currentDatabase(), QStringLiteral("master"));
    auto anyCase = Session::connect(QStringLiteral("(LOCALDB)\\test"), QStringLiteral("shop"), &err);
    QVERIFY(anyCase);
    QCOMPARE(anyCase->currentDatabase(), QStringLiteral("Shop"));
    QVERIFY(!Instances::create(QStringLiteral("TEST"), VersionProfile::Current, &err));
}

namespace {

int fileVersion(const QString &path, int set = -1)
{
    sqlite3 *db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        if (set >= 0)
            sqlite3_exec(db, QByteArray("PRAGMA user_version = " + QByteArray::number(set)).constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            version = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return version;
}

/// Writes the file as a server of layout 1 left it: text keys in another order (bytes,
/// backwards), stored tables without the defaults their SET DEFAULT keys write, and the
/// layout's number.
void writeLayoutOne(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
            const int r = memcmp(a, b, size_t(qMin(n1, n2)));
            return -(r ? r : n1 - n2);
        });
        QVector<QPair<QByteArray, QByteArray>> tables;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name LIKE 't\\_%' ESCAPE '\\' AND sql LIKE '% DEFAULT (%'",
                               -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                tables.append(qMakePair(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                                         QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)))));
        sqlite3_finalize(s);
        sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        for (const auto &t : tables) {
            QString sql = QString::fromUtf8(t.second);
            for (qsizetype at; (at = sql.indexOf(QLatin1String(" DEFAULT ("))) >= 0;) {
                qsizetype k = at + 9;
                int depth = 0;
                bool quoted = false;
                for (; k < sql.size(); ++k) {
                    const QChar c = sql.at(k);
                    if (c == u'\'')
                        quoted = !quoted;
                    else if (!quoted && c == u'(')
                        ++depth;
                    else if (!quoted && c == u')' && --depth == 0)
                        break;
                }
                sql.remove(at, k + 1 - at);
            }
            sqlite3_stmt *u = nullptr;
            if (sqlite3_prepare_v2(db, "UPDATE sqlite_schema SET sql = ?1 WHERE name = ?2", -1, &u, nullptr) == SQLITE_OK) {
                const QByteArray text = sql.toUtf8();
                sqlite3_bind_text(u, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(u, 2, t.first.constData(), int(t.first.size()), SQLITE_TRANSIENT);
                sqlite3_step(u);
            }
            sqlite3_finalize(u);
        }
        sqlite3_exec(db, "PRAGMA writable_schema = OFF; REINDEX TSQL; PRAGMA user_version = 1", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

/// How many stored tables' definitions name a default.
int storedDefaults(const QString &path)
{
    sqlite3 *db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND sql LIKE '% DEFAULT (%'", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

} // namespace

void TestLocalServer::fileFormatVersion()
{
    // An instance of its own, so that the other tests' lists of databases stay as they are.
    const QString server = QStringLiteral("(localdb)\\Formats");
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Formats"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(server, QString(), QStringLiteral("CREATE DATABASE Formats"), &err), qPrintable(err.message));
    auto master = Session::connect(server, QString(), &err);
    QVERIFY(master);
    const QStringList files = rows(master.get(), QStringLiteral("SELECT filename FROM sysdatabases WHERE name = 'Formats'"));
    QCOMPARE(files.size(), 1);
    const QString path = files.first();
    QCOMPARE(fileVersion(path), kFileFormat);  // a new file carries its layout

    // A file written before the number was kept is stamped when it is opened.
    QCOMPARE(fileVersion(path, 0), 0);
    QVERIFY2(Session::connect(server, QStringLiteral("Formats"), &err), qPrintable(err.message));
    QCOMPARE(fileVersion(path), kFileFormat);

    // A file of layout 1 kept its text keys in another order: they are rebuilt in the
    // collation's when it is opened, and reads by key find them. Its foreign keys that set
    // defaults had none to write in their stored tables: they get them, rows kept.
    {
        auto db = Session::connect(server, QStringLiteral("Formats"), &err);
        QVERIFY(db);
        int e = 0;
        rows(db.get(), QStringLiteral("CREATE TABLE Words (w nvarchar(10) NOT NULL PRIMARY KEY)\nINSERT Words VALUES (N'b'), (N'Ä'), (N'a'), (N'C')\n"
                                      "CREATE TABLE Kinds (k int NOT NULL PRIMARY KEY)\nINSERT Kinds VALUES (1), (2), (3)\n"
                                      "CREATE TABLE Items (id int NOT NULL PRIMARY KEY, k int NOT NULL CONSTRAINT DF_Items_k DEFAULT 1\n"
                                      "  CONSTRAINT FK_Items_Kinds REFERENCES Kinds (k) ON DELETE SET DEFAULT ON UPDATE SET DEFAULT,\n"
                                      "  w nvarchar(10) NULL CONSTRAINT FK_Items_Words REFERENCES Words (w) ON DELETE CASCADE)\n"
                                      "INSERT Items VALUES (1, 2, N'b'), (2, 3, N'a'), (3, 3, NULL)"),
             &e);
        QCOMPARE(e, 0);
    }
    QCOMPARE(storedDefaults(path), 1);
    writeLayoutOne(path);
    QCOMPARE(fileVersion(path), 1);
    QCOMPARE(storedDefaults(path), 0);
    // Master, read beside the database, is brought up to date too.
    const QStringList masterFile = rows(master.get(), QStringLiteral("SELECT filename FROM sysdatabases WHERE name = 'master'"));
    QCOMPARE(masterFile.size(), 1);
    master.reset();
    writeLayoutOne(masterFile.first());
    {
        auto db = Session::connect(server, QStringLiteral("Formats"), &err);
        QVERIFY2(db, qPrintable(err.message));
        QCOMPARE(fileVersion(masterFile.first()), kFileFormat);
        QCOMPARE(fileVersion(path), kFileFormat);
        QCOMPARE(storedDefaults(path), 1);
        QCOMPARE(rows(db.get(), QStringLiteral("SELECT w FROM Words ORDER BY w")), (QStringList{"a", QString::fromUtf8("Ä"), "b", "C"}));
        QCOMPARE(rows(db.get(), QStringLiteral("SELECT COUNT(*) FROM Words WHERE w = N'c'")), QStringList{"1"});
        QCOMPARE(rows(db.get(), QStringLiteral("SELECT COUNT(*) FROM Words WHERE w >= N'b'")), QStringList{"2"});
        int e = 0;
        rows(db.get(), QStringLiteral("DELETE FROM Kinds WHERE k = 3\nUPDATE Kinds SET k = 4 WHERE k = 2\nDELETE FROM Words WHERE w = N'A'"), &e);
        QCOMPARE(e, 0);
        QCOMPARE(rows(db.get(), QStringLiteral("SELECT id, k, w FROM Items ORDER BY id")), (QStringList{"1|1|b", "3|1|NULL"}));
    }

    // A file of a later layout is refused, saying why and which file.
    fileVersion(path, kFileFormat + 1);
    err = {};
    QVERIFY(!Session::connect(server, QStringLiteral("Formats"), &err));
    QCOMPARE(err.number, 948);
    QVERIFY2(err.message.contains(QStringLiteral("is version %1. This server supports version %2 and earlier")
                                      .arg(kFileFormat + 1)
                                      .arg(kFileFormat)),
             qPrintable(err.message));
    QVERIFY2(err.message.contains(path), qPrintable(err.message));
    QCOMPARE(fileVersion(path), kFileFormat + 1);  // and left as it was
    fileVersion(path, kFileFormat);
}

void TestLocalServer::datesOfEarlierLayouts_data()
{
    // A value as a file of layout 3 stored it (milliseconds, no offset), read as it was; a
    // value written now beside it compares with it as SQL Server compares the type.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("added");     // a literal stored now
    QTest::addColumn<int>("distinct");      // values told apart after it
    QTest::newRow("datetime2(7)") << "datetime2(7)" << "2024-01-02 03:04:05.123" << "2024-01-02 03:04:05.1230000"
                                  << "'2024-01-02 03:04:05.1230000'" << 1;
    QTest::newRow("datetime2(7) beside 100 ns more") << "datetime2" << "2024-01-02 03:04:05.123" << "2024-01-02 03:04:05.1230000"
                                                     << "'2024-01-02 03:04:05.1230001'" << 2;
    QTest::newRow("time(7)") << "time(7)" << "03:04:05.123" << "03:04:05.1230000" << "'03:04:05.123'" << 1;
    QTest::newRow("datetime2(3)") << "datetime2(3)" << "2024-01-02 03:04:05.123" << "2024-01-02T03:04:05.123Z"
                                  << "'2024-01-02T03:04:05.123'" << 1;
    QTest::newRow("datetime2(0) kept its milliseconds") << "datetime2(0)" << "2024-01-02 03:04:05.123" << "2024-01-02T03:04:05.123Z"
                                                        << "'2024-01-02 03:04:05.123'" << 2;
    QTest::newRow("datetimeoffset at +00:00") << "datetimeoffset" << "2024-01-02 03:04:05.123"
                                              << "2024-01-02 03:04:05.1230000 +00:00" << "'2024-01-02 08:34:05.123 +05:30'" << 1;
    QTest::newRow("datetimeoffset(3) beside another instant") << "datetimeoffset(3)" << "2024-01-02 03:04:05.123"
                                                              << "2024-01-02 03:04:05.123 +00:00" << "'2024-01-02 03:04:05.123 +05:30'" << 2;
}

void TestLocalServer::datesOfEarlierLayouts()
{
    QFETCH(QString, type);
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QFETCH(QString, added);
    QFETCH(int, distinct);
    const QString server = QStringLiteral("(localdb)\\Layouts");
    SqlError err;
    if (!Instances::exists(QStringLiteral("Layouts"))) {
        QVERIFY2(Instances::create(QStringLiteral("Layouts"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(server, QString(), QStringLiteral("CREATE DATABASE Layouts"), &err), qPrintable(err.message));
    }
    const QString table = QStringLiteral("Old%1").arg(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    QString path;
    qlonglong id = 0;
    {
        auto db = Session::connect(server, QStringLiteral("Layouts"), &err);
        QVERIFY2(db, qPrintable(err.message));
        int e = 0;
        rows(db.get(), QStringLiteral("CREATE TABLE %1 (n int NOT NULL, v %2 NULL)\nINSERT %1 VALUES (1, NULL)").arg(table, type), &e);
        QCOMPARE(e, 0);
        id = rows(db.get(), QStringLiteral("SELECT OBJECT_ID('%1')").arg(table)).value(0).toLongLong();
        path = rows(db.get(), QStringLiteral("SELECT filename FROM master..sysdatabases WHERE name = 'Layouts'")).value(0);
    }
    QVERIFY(id > 0);
    // The file as layout 3 wrote it: the value's text as it stood, no collation of instants.
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_create_collation(raw, "QVNDTO", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        const int r = memcmp(a, b, size_t(qMin(n1, n2)));
        return r ? r : n1 - n2;
    });
    const QByteArray sql = QStringLiteral("UPDATE t_%1 SET v = '%2'; PRAGMA writable_schema = ON; "
                                          "UPDATE sqlite_schema SET sql = replace(sql, ' COLLATE QVNDTO', '') WHERE name = 't_%1'; "
                                          "PRAGMA writable_schema = OFF; PRAGMA user_version = 3;")
                               .arg(id)
                               .arg(stored)
                               .toUtf8();
    QCOMPARE(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    QCOMPARE(fileVersion(path), 3);

    auto db = Session::connect(server, QStringLiteral("Layouts"), &err);
    QVERIFY2(db, qPrintable(err.message));
    QCOMPARE(fileVersion(path), kFileFormat);
    QCOMPARE(rows(db.get(), QStringLiteral("SELECT v FROM %1").arg(table)), QStringList{read});
    int e = 0;
    rows(db.get(), QStringLiteral("INSERT %1 VALUES (2, %2)").arg(table, added), &e);
    QCOMPARE(e, 0);
    QCOMPARE(rows(db.get(), QStringLiteral("SELECT COUNT(DISTINCT v) FROM %1").arg(table)), QStringList{QString::number(distinct)});
}

void TestLocalServer::unfinishedDatabaseFiles()
{
    // CREATE DATABASE builds its file under a name of its own and gives it its final name
    // when it is complete; what a CREATE cut short left goes when the instance is next
    // opened, and nothing else: not a file a running CREATE holds, not an unlisted .mdf
    // (sp_detach_db leaves them on purpose), not a listed file whatever its name.
    const QString server = QStringLiteral("(localdb)\\Leftovers");
    SqlError err;
    QVERIFY2(Instances::create(QStringLiteral("Leftovers"), VersionProfile::Current, &err), qPrintable(err.message));
    QVERIFY2(Instances::runScript(server, QString(), QStringLiteral("CREATE DATABASE Kept\nGO\nCREATE DATABASE Other\nGO\nEXEC sp_detach_db 'Other'"), &err),
             qPrintable(err.message));
    const QString folder = Instances::folder(QStringLiteral("Leftovers"));
    const QString prefix = UnfinishedDatabaseFile::prefix();
    const QString listed = folder + u'/' + prefix + QStringLiteral("listed");
    auto unfinished = [&] {  // but the listed one and its journals
        QStringList names = QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden, QDir::Name);
        names.removeIf([&](const QString &n) { return n.startsWith(QFileInfo(listed).fileName()); });
        return names;
    };
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Kept.mdf")));
    QCOMPARE(unfinished(), QStringList());

    // A listed file that happens to carry such a name (attached on a connection open before it came).
    auto master = Session::connect(server, QString(), &err);
    QVERIFY(master);
    QVERIFY(QFile::copy(folder + QStringLiteral("/Other.mdf"), listed));
    int e = 0;
    rows(master.get(), QStringLiteral("EXEC sp_attach_single_file_db 'Odd', N'%1'").arg(listed), &e);
    QCOMPARE(e, 0);
    // What killed CREATEs leave: a file with its journal, a journal alone.
    for (const QString &name : {QStringLiteral("dead"), QStringLiteral("dead-journal"), QStringLiteral("gone-wal")}) {
        QFile f(folder + u'/' + prefix + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("partly written");
    }
    {
        // A CREATE still running elsewhere.
        UnfinishedDatabaseFile running(folder);
        QVERIFY(running.isValid());
        const QString runningName = QFileInfo(running.path()).fileName();
        QVERIFY2(Session::connect(server, QStringLiteral("Kept"), &err), qPrintable(err.message));
        QCOMPARE(unfinished(), QStringList{runningName});
    }
    QVERIFY2(Session::connect(server, QString(), &err), qPrintable(err.message));
    QCOMPARE(unfinished(), QStringList());
    QVERIFY(QFileInfo::exists(listed));
    for (const char *kept : {"Kept.mdf", "Other.mdf", "master.mdf"})
        QVERIFY2(QFileInfo::exists(folder + u'/' + QLatin1String(kept)), kept);
    QCOMPARE(rows(master.get(), QStringLiteral("SELECT name FROM sysdatabases WHERE dbid > 4 ORDER BY name")), (QStringList{"Kept", "Odd"}));
    QCOMPARE(rows(master.get(), QStringLiteral("SELECT COUNT(*) FROM Odd.dbo.sysobjects")).size(), 1);

    // The next database takes its own name (a file cut short under its final name would
    // have pushed it to Next_2.mdf).
    QVERIFY2(Instances::runScript(server, QString(), QStringLiteral("CREATE DATABASE Next"), &err), qPrintable(err.message));
    QCOMPARE(rows(master.get(), QStringLiteral("SELECT filename FROM sysdatabases WHERE name = 'Next'")), QStringList{folder + QStringLiteral("/Next.mdf")});
    QCOMPARE(unfinished(), QStringList());
    QVERIFY(QFileInfo::exists(listed));
}

void TestLocalServer::catalogTexts_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("error");

    const QString listHead = QStringLiteral("select name, refdate, id from sysobjects where ");
    struct Row {
        const char *tag;
        QString sql;
        int columns;
        bool sorted;
        QStringList expected;
        int error;
        QList<int> profiles;
    };
    const QList<int> all = {2000, 2005, 2015};
    const QList<int> modern = {2005, 2015};
    const QList<Row> table = {
        {"database list", QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"), -1, false,
         {"master", "model", "msdb", "Shop", "tempdb"}, 0, all},
        {"connection test on master", QStringLiteral("SELECT TOP 1 name FROM sysdatabases"), -1, false, {"master"}, 0, all},
        {"connection test sys.databases", QStringLiteral("SELECT TOP 1 name FROM sys.databases"), -1, false, {"master"}, 0, modern},
        {"connection test sys.databases 2000", QStringLiteral("SELECT TOP 1 name FROM sys.databases"), -1, false, {}, 208, {2000}},
        {"tables", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsUserTable') = 1 and xtype <> 'S'  order by name"), 1, false,
         {"Customers", "Orders", "Orders"}, 0, all},
        {"procedures", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsProcedure') = 1 order by name"), 1, false, {"GetCustomers"}, 0, all},
        {"functions", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsInlineFunction') = 1 or OBJECTPROPERTY(id, N'IsScalarFunction') = 1  or "
                                                "OBJECTPROPERTY(id, N'IsTableFunction') = 1 order by name"), 1, false, {"fnDouble", "fnOrders"}, 0, all},
        {"views", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsView') = 1 and xtype <> 'S'  order by name"), 1, false, {"vCustomers"}, 0, all},
        {"triggers", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsTrigger') = 1 order by name"), 1, false, {"trOrders"}, 0, all},
        {"find object", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsUserTable') = 1 and [name] LIKE 'cu%' order by name"), 1, false,
         {"Customers"}, 0, all},
        {"exact name", listHead + QStringLiteral("OBJECTPROPERTY(id, N'IsUserTable') = 1 and name = 'ORDERS'  order by name"), 1, false,
         {"Orders", "Orders"}, 0, all},
        {"relationships",
         QStringLiteral("SELECT so.name AS name, so.refdate AS refdate, so.id AS id FROM sysreferences sr INNER JOIN sysobjects so ON sr.constid = so.id "
                        "INNER JOIN sysobjects sof ON sof.id = sr.fkeyid INNER JOIN sysobjects sor ON sor.id = sr.rkeyid "
                        "INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 "
                        "ORDER BY so.name"), 1, false, {"FK_Orders_Customers"}, 0, all},
        {"constraints",
         QStringLiteral("SELECT DISTINCT si.name as [name], so2.refdate AS refdate, so2.id AS id  FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id "
                        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                        "INNER JOIN sysobjects so2 ON so.parent_obj = so2.id WHERE si.indid = 1 AND  si.name LIKE 'pk%' AND "
                        "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 ORDER BY si.name"),
         1, false, {"PK_Customers", "PK_SalesOrders"}, 0, all},
        {"table structure",
         QStringLiteral("SELECT sco.[name] AS [column], sco.autoval, sco.isnullable, sco.length, sco.prec, sco.scale, sty.[name] AS datatype, "
                        "ident_seed('Customers') AS identityseed, ident_incr('Customers') AS identityincrement, "
                        "isID=case when sco.status&128=0 then '' else 'Y' end , CASE WHEN sco.cdefault > 0 THEN 1 ELSE 0 END "
                        "FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                        "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype WHERE sob.name = 'Customers' ORDER BY sco.colorder"),
         -1, false,
         {"CustomerId|NULL|0|4|10|0|int|1|1|Y|0", "Name|NULL|0|100|50|NULL|nvarchar|1|1||0", "Email|NULL|1|100|100|NULL|varchar|1|1||0",
          "Created|NULL|0|8|23|3|datetime|1|1||1", "Credit|NULL|1|9|18|2|decimal|1|1||1"}, 0, all},
        {"identity of a schema's table", QStringLiteral("SELECT ident_seed('sales.Orders'), ident_incr('[sales].[Orders]'), ident_seed('Orders'), ident_seed('Nope')"),
         -1, false, {"100|5|NULL|NULL"}, 0, all},
        {"default constraint name",
         QStringLiteral("SELECT [name] FROM sys.objects WHERE parent_object_id = object_id('Customers') AND object_id = "
                        "(SELECT cdefault FROM syscolumns WHERE id = object_id('Customers') AND name = 'Created') AND type_desc LIKE 'DEFAULT_CONSTRAINT'"),
         -1, false, {"DF_Customers_Created"}, 0, modern},
        {"default constraint name 2000", QStringLiteral("SELECT [name] FROM sys.objects WHERE parent_object_id = 1"), -1, false, {}, 208, {2000}},
        {"indexes",
         QStringLiteral("SELECT DISTINCT sc.name AS [column], si.name as [index], sk.indid, sk.keyno FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id "
                        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                        "INNER JOIN sysobjects so2 ON so.parent_obj = so2.id WHERE so2.name = 'Customers' AND si.indid BETWEEN 1 AND 254 AND "
                        "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 ORDER BY sk.indid, sk.keyno"),
         -1, false, {"CustomerId|PK_Customers|1|1", "Name|IX_Customers_Name|2|1", "Email|IX_Customers_Name|2|2"}, 0, all},
        {"heap row", QStringLiteral("SELECT indid, name FROM sysindexes WHERE id = object_id('dbo.Orders') AND indid = 0"), -1, false, {"0|NULL"}, 0, modern},
        {"heap row 2000", QStringLiteral("SELECT indid, name FROM sysindexes WHERE id = object_id('dbo.Orders') AND indid = 0"), -1, false, {"0|Orders"}, 0, {2000}},
        {"indexes of a table without child objects",
         QStringLiteral("SELECT DISTINCT sc.name FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id INNER JOIN sysindexes si ON sk.id = si.id "
                        "AND sk.indid = si.indid INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid INNER JOIN sysobjects so2 ON so.parent_obj = so2.id "
                        "WHERE so2.name = 'vCustomers'"), -1, false, {}, 0, all},
        {"table defaults script",
         QStringLiteral("SELECT so.name AS [constraint], sc.text AS [default], sl.name as [column] FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                        "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault WHERE so.parent_obj IN (SELECT id FROM sysobjects WHERE name = 'Customers') ORDER BY info"),
         -1, false, {"DF_Customers_Created|(getdate())|Created", "*|((0))|Credit"}, 0, modern},
        {"table defaults script 2000",
         QStringLiteral("SELECT sc.text FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault "
                        "WHERE so.parent_obj IN (SELECT id FROM sysobjects WHERE name = 'Customers') ORDER BY info"),
         -1, false, {"(getdate())", "(0)"}, 0, {2000}},
        {"object text",
         QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id WHERE so.name = 'GetCustomers' ORDER BY sc.colid"), -1, false,
         {"CREATE PROCEDURE dbo.GetCustomers @Id int AS SELECT * FROM dbo.Customers WHERE CustomerId = @Id"}, 0, all},
        {"view indexes",
         QStringLiteral("SELECT si.name AS [index], sk.indid, sc.[name] AS [column] FROM sysindexkeys sk INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                        "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid INNER JOIN sysobjects so ON so.id = sk.id WHERE so.[name] = 'vCustomers' ORDER BY sk.indid"),
         -1, false, {"IX_vCustomers|1|CustomerId"}, 0, all},
        {"schema by id", QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = object_id('sales.Orders')"), -1, false, {"sales"}, 0, modern},
        {"schema by id 2000", QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = 1"), -1, false, {}, 208, {2000}},
        {"owner by id", QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = object_id('dbo.Customers')"), -1, false, {"dbo"}, 0, all},
        {"owner of a schema's table 2000", QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = object_id('sales.Orders')"), -1, false, {"sales"}, 0, {2000}},
        {"null exists", QStringLiteral("IF EXISTS (SELECT TOP (1) [Email] FROM [Customers] WHERE [Email]  IS NULL) SELECT 1 ELSE SELECT 0"), -1, false, {"1"}, 0, modern},
        {"no null", QStringLiteral("IF EXISTS (SELECT TOP (1) [Name] FROM [Customers] WHERE [Name]  IS NULL) SELECT 1 ELSE SELECT 0"), -1, false, {"0"}, 0, modern},
        {"null exists 2000", QStringLiteral("IF EXISTS (SELECT TOP (1) [Email] FROM [Customers] WHERE [Email]  IS NULL) SELECT 1 ELSE SELECT 0"), -1, false, {}, 102, {2000}},
        {"record count", QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [Customers]"), -1, false, {"3"}, 0, all},
        {"record count in dbo", QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [Orders]"), -1, false, {"2"}, 0, all},
        {"record count bracketed whole", QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [sales.Orders]"), -1, false, {}, 208, all},
        {"record count qualified", QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [sales].[Orders]"), -1, false, {"3"}, 0, all},
        {"version 2000", QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"), -1, false, {"8.00.2039"}, 0, {2000}},
        {"version 2005", QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"), -1, false, {"9.00.3042.00"}, 0, {2005}},
        {"version current", QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"), -1, false, {"15.0.2000.5"}, 0, {2015}},
        {"schemas",
         QStringLiteral("SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.schemata WHERE SCHEMA_NAME NOT IN ('INFORMATION_SCHEMA', 'sys', 'db_owner', 'db_accessadmin', "
                        "'db_securityadmin', 'db_ddladmin', 'db_backupoperator', 'db_datareader', 'db_datawriter', 'db_denydatareader', 'db_denydatawriter', 'guest') "
                        "ORDER BY SCHEMA_NAME"), -1, false, {"dbo", "sales"}, 0, modern},
        {"schema filter on tables",
         QStringLiteral("select name, refdate, id from sysobjects LEFT JOIN INFORMATION_SCHEMA.TABLES ON INFORMATION_SCHEMA.TABLES.TABLE_NAME = [name] where "
                        "OBJECTPROPERTY(id, N'IsUserTable') = 1AND INFORMATION_SCHEMA.TABLES.TABLE_SCHEMA IN ('sales') order by name"),
         1, false, {"Orders", "Orders"}, 0, modern},
        {"schema filter on routines",
         QStringLiteral("select name, refdate, id from sysobjects LEFT JOIN INFORMATION_SCHEMA.ROUTINES ON INFORMATION_SCHEMA.ROUTINES.ROUTINE_NAME = [name] where "
                        "OBJECTPROPERTY(id, N'IsProcedure') = 1AND INFORMATION_SCHEMA.ROUTINES.ROUTINE_SCHEMA IN ('dbo','sales') order by name"),
         1, false, {"GetCustomers"}, 0, modern},
        {"schema of a table by name", QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Orders'"), -1, true, {"dbo", "sales"}, 0, all},
        {"schema of a view", QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = 'vCustomers'"), -1, false, {"dbo"}, 0, all},
        {"schema of a routine", QStringLiteral("SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'fnDouble'"), -1, false, {"dbo"}, 0, all},
        {"owner", QStringLiteral("SELECT so.name AS ObjectName, su.name AS Owner FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid WHERE so.name = 'Customers' AND so.xtype = 'U'"),
         -1, false, {"Customers|dbo"}, 0, all},
        {"owners", QStringLiteral("SELECT DISTINCT su.name AS Owner FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ORDER BY su.name"), -1, false, {"dbo", "sys"}, 0, modern},
        {"owners 2000", QStringLiteral("SELECT DISTINCT su.name AS Owner FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ORDER BY su.name"), -1, false, {"dbo", "sales"}, 0, {2000}},
        {"permissions",
         QStringLiteral("SELECT b.object_id, b.[type_desc], c.[name] AS schema_name, b.[name], a.[minor_id], CASE WHEN a.[minor_id] > 0 THEN (SELECT NAME    FROM sys.Columns    "
                        "WHERE object_id = a.major_id    AND column_id = a.minor_id) ELSE '' END AS minor_name, a.[state_desc], a.[permission_name], b.[type] as object_type, * "
                        "FROM sys.database_permissions a LEFT JOIN sys.objects b ON b.object_id = a.major_id INNER JOIN sys.schemas c ON b.schema_id = c.schema_id "
                        "WHERE major_id > 0  ORDER BY b.[type_desc], schema_name, b.[name] "),
         -1, false,
         {"SQL_STORED_PROCEDURE|dbo|GetCustomers|0||DENY|EXECUTE|P ", "USER_TABLE|dbo|Customers|0||GRANT|SELECT|U ", "USER_TABLE|dbo|Orders|2|Code|GRANT|SELECT|U "}, 0, modern},
        {"relationship text",
         QStringLiteral("SELECT so.name AS foreignkey, scf.name AS foreigncolumn, sor.name AS referencedtable, scr.name AS referencedcolumn, sof.name AS tablename "
                        "FROM sysreferences sr INNER JOIN sysobjects so ON sr.constid = so.id INNER JOIN sysobjects sof ON sof.id = sr.fkeyid "
                        "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 "
                        "INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 WHERE so.name = 'FK_Orders_Customers' ORDER BY scf.name"),
         -1, false, {"FK_Orders_Customers|CustomerId|Customers|CustomerId|Orders"}, 0, all},
        {"constraint text",
         QStringLiteral("SELECT si.name as [name], sc.name AS [column], sk.indid, so2.name as [tablename] FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id "
                        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                        "INNER JOIN sysobjects so2 ON so.parent_obj = so2.id WHERE si.indid = 1 AND  si.name = 'PK_Customers' AND "
                        "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "),
         -1, false, {"PK_Customers|CustomerId|1|Customers", "PK_Customers|CustomerId|1|Customers", "PK_Customers|CustomerId|1|Customers"}, 0, all},
        {"count of views", QStringLiteral("SELECT COUNT (*) AS RecsCount FROM dbo.sysobjects where OBJECTPROPERTY(id, N'IsView') = 1"), -1, false, {"1"}, 0, all},
        {"all columns", QStringLiteral("SELECT sco.[name] AS [column] FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                                       "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype WHERE sob.name = 'Orders' ORDER BY sco.[name]"),
         -1, false, {"Code", "CustomerId", "Id", "Note", "OrderId", "Qty", "Region"}, 0, all},
        {"data select ordered", QStringLiteral("SELECT [Name],[Email] FROM [dbo].[Customers] ORDER BY [Name], [CustomerId] "), -1, false,
         {"Ann|ann@x.org", "Bob|NULL", "Čeněk|c@x.cz"}, 0, all},
        {"duplicate keys", QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [dbo].[Customers] WHERE [Name] = 'ann' AND [Email] = 'ann@x.org'"), -1, false, {"1"}, 0, all},
        {"analyser column top", QStringLiteral("SELECT TOP 2 [Region] FROM [sales].[Orders]"), -1, false, {"EU", "EU"}, 0, all},
        {"drop text condition",
         QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects\r\nWHERE id = object_id('[dbo].[GetCustomers]') AND OBJECTPROPERTY(id, 'IsProcedure') = 1) SELECT 'yes'"),
         -1, false, {"yes"}, 0, all},
    };
    for (const Row &r : table)
        for (int p : r.profiles)
            QTest::addRow("%s (%d)", r.tag, p) << p << r.sql << r.columns << r.sorted << r.expected << r.error;
}

void TestLocalServer::catalogTexts()
{
    QFETCH(int, profile);
    QFETCH(QString, sql);
    QFETCH(int, columns);
    QFETCH(bool, sorted);
    QFETCH(QStringList, expected);
    QFETCH(int, error);
    auto s = shop(profile);
    QVERIFY(s);
    int err = 0;
    QStringList got = rows(s.get(), sql, &err);
    QCOMPARE(err, error);
    // Object ids and dates vary between runs: keep only what the row names.
    if (sql.startsWith(QLatin1String("SELECT b.object_id"))) {
        for (QString &r : got)
            r = r.section(u'|', 1, 8);
    }
    if (columns > 0) {
        for (QString &r : got)
            r = r.section(u'|', 0, columns - 1);
    }
    for (int i = 0; i < expected.size() && i < got.size(); ++i)
        if (expected.at(i).startsWith(QLatin1String("*|")))
            got[i] = QStringLiteral("*|") + got.at(i).section(u'|', 1);
    if (sorted) {
        got.sort();
        expected.sort();
    }
    QCOMPARE(got, expected);
}

void TestLocalServer::ddlForms_data()
{
    // Each form of CREATE / ALTER / DROP, run inside a transaction that is rolled back; a
    // failing statement leaves what came before it in the batch and undoes itself.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("expected");
    const QString objects = QStringLiteral("SELECT name FROM sysobjects WHERE name LIKE 'Z%' ORDER BY name");
    QTest::newRow("table, view, procedure, function") << "CREATE TABLE Z1 (a int NOT NULL)\nEXEC ('CREATE VIEW Z2 AS SELECT a FROM Z1')\n"
                                                         "EXEC ('CREATE PROCEDURE Z3 AS SELECT 1')\nEXEC ('CREATE FUNCTION Z4 () RETURNS int AS BEGIN RETURN 1 END')"
                                                      << 0 << objects << QStringList{"Z1", "Z2", "Z3", "Z4"};
    // An object list asks OBJECTPROPERTY of every object: what it knows does not outlive the
    // statement, so the statements after a CREATE or DROP in the same batch see the change.
    const QString userTables = QStringLiteral("SELECT name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsUserTable') = 1 AND name LIKE 'Z%' ORDER BY name");
    const QString views = QStringLiteral("SELECT name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsView') = 1 AND name LIKE 'Z%' ORDER BY name");
    QTest::newRow("object properties of objects just made")
        << "CREATE TABLE Z1 (a int NOT NULL)" << 0
        << userTables + "\nCREATE TABLE Z2 (a int)\n" + userTables + "\nEXEC ('CREATE VIEW Z3 AS SELECT a FROM Z1')\n" + views
               + "\nDROP VIEW Z3\nDROP TABLE Z1\n" + views + "\n" + userTables
        << QStringList{"Z1", "Z1", "Z2", "Z3", "Z2"};
    QTest::newRow("index properties and schema names of objects just made")
        << "CREATE SCHEMA zs" << 0
        << "SELECT INDEXPROPERTY(OBJECT_ID('Orders'), 'IX_Z', 'IsUnique')\nSELECT COUNT(*) FROM sysobjects WHERE SCHEMA_NAME(uid) = 'zs'\n"
           "CREATE UNIQUE INDEX IX_Z ON Orders (Id)\nCREATE TABLE zs.Z1 (a int)\n"
           "SELECT INDEXPROPERTY(OBJECT_ID('Orders'), 'IX_Z', 'IsUnique')\nSELECT name FROM sysobjects WHERE SCHEMA_NAME(uid) = 'zs'"
        << QStringList{"NULL", "0", "1", "Z1"};
    QTest::newRow("create or alter") << "CREATE OR ALTER VIEW Z5 AS SELECT 2 AS b" << 0 << "SELECT b FROM Z5" << QStringList{"2"};
    QTest::newRow("drop a list") << "CREATE TABLE Z1 (a int)\nCREATE TABLE Z2 (a int)\nDROP TABLE Z1, Z2" << 0 << objects << QStringList{};
    QTest::newRow("drop a list, one missing") << "CREATE TABLE Z1 (a int)\nDROP TABLE Z1, Z9" << 3701 << objects << QStringList{"Z1"};
    QTest::newRow("drop if exists") << "CREATE PROCEDURE Z6 AS SELECT 1" << 0 << "DROP PROCEDURE IF EXISTS Z9, Z6\n" + objects << QStringList{};
    QTest::newRow("drop of another kind") << "CREATE TABLE Z1 (a int)\nDROP VIEW Z1" << 3701 << objects << QStringList{"Z1"};
    QTest::newRow("index made and dropped") << "CREATE UNIQUE NONCLUSTERED INDEX IX_Z ON Orders (Id)\nDROP INDEX Orders.IX_Z" << 0
                                            << "SELECT COUNT(*) FROM sysindexes WHERE name = 'IX_Z'" << QStringList{"0"};
    QTest::newRow("index of a constraint") << "DROP INDEX UQ_Orders ON Orders" << 3723 << "SELECT COUNT(*) FROM sysindexes WHERE name = 'UQ_Orders'" << QStringList{"1"};
    QTest::newRow("index over a missing column") << "CREATE INDEX IX_Z ON Orders (Nope)" << 1911 << "SELECT COUNT(*) FROM sysindexes WHERE name = 'IX_Z'" << QStringList{"0"};
    QTest::newRow("schema, user and role") << "CREATE SCHEMA zs\nCREATE USER zu WITHOUT LOGIN\nCREATE ROLE zr" << 0
                                           << "SELECT name FROM sysusers WHERE name LIKE 'z%' UNION ALL SELECT name FROM sys.schemas WHERE name LIKE 'z%' ORDER BY name"
                                           << QStringList{"zr", "zs", "zu"};
    QTest::newRow("schema and user dropped") << "CREATE SCHEMA zs\nCREATE USER zu WITHOUT LOGIN\nDROP SCHEMA zs\nDROP USER zu" << 0
                                             << "SELECT name FROM sysusers WHERE name LIKE 'z%'" << QStringList{};
    QTest::newRow("schema in use") << "DROP SCHEMA sales" << 3729 << "SELECT COUNT(*) FROM sales.Orders" << QStringList{"3"};
    QTest::newRow("missing user") << "DROP USER zu" << 15151 << "SELECT 1" << QStringList{"1"};
    QTest::newRow("column altered and dropped") << "ALTER TABLE Customers ADD Extra int NULL\nALTER TABLE Customers ALTER COLUMN Extra bigint NULL\n"
                                                   "ALTER TABLE Customers DROP COLUMN Extra"
                                                << 0 << "SELECT COUNT(*) FROM syscolumns WHERE id = OBJECT_ID('Customers') AND name = 'Extra'" << QStringList{"0"};
    QTest::newRow("missing column dropped") << "ALTER TABLE Customers DROP COLUMN Nope" << 4924 << "SELECT COUNT(*) FROM Customers" << QStringList{"3"};
    QTest::newRow("missing column altered") << "ALTER TABLE Customers ALTER COLUMN Nope int" << 4924 << "SELECT COUNT(*) FROM Customers" << QStringList{"3"};
    QTest::newRow("column a default needs") << "ALTER TABLE Customers DROP COLUMN Created" << 5074 << "SELECT COUNT(Created) FROM Customers" << QStringList{"3"};
    QTest::newRow("constraint dropped") << "ALTER TABLE Orders DROP CONSTRAINT UQ_Orders" << 0 << "SELECT COUNT(*) FROM sysobjects WHERE name = 'UQ_Orders'" << QStringList{"0"};
    QTest::newRow("check added over rows that break it") << "ALTER TABLE Orders ADD CONSTRAINT CK_Z CHECK (Id > 1)" << 547
                                                         << "SELECT COUNT(*) FROM sysobjects WHERE name = 'CK_Z'" << QStringList{"0"};
    QTest::newRow("check added WITH NOCHECK") << "ALTER TABLE Orders WITH NOCHECK ADD CONSTRAINT CK_Z CHECK (Id > 1)" << 0
                                              << "SELECT COUNT(*) FROM sysobjects WHERE name = 'CK_Z'" << QStringList{"1"};
    QTest::newRow("alter database set") << "ALTER DATABASE Shop SET RECOVERY SIMPLE" << 0 << "SELECT 1" << QStringList{"1"};
    QTest::newRow("database in a transaction") << "DROP DATABASE Shop" << 226 << "SELECT 1" << QStringList{"1"};
    QTest::newRow("create form not taken") << "CREATE SEQUENCE Z7" << 102 << objects << QStringList{};
    QTest::newRow("alter form not taken") << "ALTER SCHEMA sales TRANSFER dbo.Orders" << 102 << "SELECT COUNT(*) FROM dbo.Orders" << QStringList{"2"};
    QTest::newRow("alter table form not taken") << "ALTER TABLE Orders SWITCH TO Z1" << 102 << "SELECT COUNT(*) FROM dbo.Orders" << QStringList{"2"};
    QTest::newRow("drop form not taken") << "DROP SEQUENCE Z7" << 102 << objects << QStringList{};
    QTest::newRow("unique table is no form") << "CREATE UNIQUE TABLE Z1 (a int)" << 156 << objects << QStringList{};
}

void TestLocalServer::ddlForms()
{
    QFETCH(QString, sql);
    QFETCH(int, error);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);
    auto s = shop(2015);
    QVERIFY(s);
    int err = 0;
    rows(s.get(), QStringLiteral("BEGIN TRANSACTION"), &err);
    QCOMPARE(err, 0);
    int failed = 0;
    rows(s.get(), sql, &failed);
    const QStringList got = rows(s.get(), check, &err);
    rows(s.get(), QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
    QCOMPARE(failed, error);
    QCOMPARE(err, 0);
    QCOMPARE(got, expected);
}

void TestLocalServer::statementShapes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("N literal with quote") << "SELECT N'it''s' AS t" << QStringList{"it's"};
    QTest::newRow("comment and bracket intact") << "SELECT '--not a comment' AS [a]]b] -- real comment" << QStringList{"--not a comment"};
    QTest::newRow("TOP n") << "SELECT TOP 2 Name FROM Customers ORDER BY Name" << QStringList{"Ann", "Bob"};
    QTest::newRow("TOP (n)") << "SELECT TOP (1) Name FROM Customers ORDER BY Name DESC" << QStringList{"Čeněk"};
    QTest::newRow("alias = expression") << "SELECT x = CustomerId * 10 FROM Customers WHERE Name = 'Bob'" << QStringList{"20"};
    QTest::newRow("1AND without blank") << "SELECT Name FROM Customers WHERE CustomerId = 1AND Name = 'Ann'" << QStringList{"Ann"};
    QTest::newRow("string AND without blank") << "SELECT Name FROM Customers WHERE Name = 'Bob'AND 1 = 1" << QStringList{"Bob"};
    QTest::newRow("COUNT with a blank") << "SELECT COUNT (*) FROM Customers" << QStringList{"3"};
    QTest::newRow("bit and") << "SELECT 6 & 3, 5 | 2" << QStringList{"2|7"};
    QTest::newRow("three-part name") << "SELECT Shop.dbo.Customers.Name FROM Shop.dbo.Customers WHERE CustomerId = 2" << QStringList{"Bob"};
    QTest::newRow("db..table") << "SELECT COUNT(*) FROM Shop..Customers" << QStringList{"3"};
    QTest::newRow("other database") << "SELECT COUNT(*) FROM master..sysdatabases WHERE name = 'Shop'" << QStringList{"1"};
    QTest::newRow("name ignores case") << "SELECT COUNT(*) FROM CUSTOMERS WHERE NAME = 'ANN'" << QStringList{"1"};
    QTest::newRow("order by alias") << "SELECT Name AS n FROM Customers ORDER BY n DESC" << QStringList{"Čeněk", "Bob", "Ann"};
    QTest::newRow("star over join") << "SELECT c.Name, * FROM (SELECT Name, Email FROM Customers) c JOIN Orders d ON d.Id = 1 WHERE c.Name = 'Ann'"
                                    << QStringList{"Ann|Ann|ann@x.org|1|A1 "};
    QTest::newRow("isnull and len") << "SELECT ISNULL(Email, '-'), LEN('ab  '), DATALENGTH(N'ab'), DATALENGTH('ab') FROM Customers WHERE Name = 'Bob'"
                                    << QStringList{"-|2|4|2"};
    QTest::newRow("datalength by column type") << "SELECT DATALENGTH(c.Email), DATALENGTH(Name), DATALENGTH(o.Code) FROM Customers c, Orders o WHERE c.CustomerId = 1 AND o.Id = 1"
                                               << QStringList{"9|6|3"};
    QTest::newRow("convert and cast") << "SELECT CONVERT(varchar(10), 42), CAST('7' AS int) + 1, CONVERT(varchar, CAST('2024-01-05' AS datetime), 112)"
                                      << QStringList{"42|8|20240105"};
    QTest::newRow("count_big") << "SELECT COUNT_BIG(*) FROM Customers" << QStringList{"3"};
    QTest::newRow("like with a set") << "SELECT Name FROM Customers WHERE Name LIKE '[AB]%' ORDER BY Name" << QStringList{"Ann", "Bob"};
    QTest::newRow("like escaping a bracket") << "SELECT COUNT(*) WHERE 'a[b' LIKE 'a[[]b'" << QStringList{"1"};
    QTest::newRow("unicode upper") << "SELECT UPPER(N'čeněk')" << QStringList{"ČENĚK"};
    QTest::newRow("string concatenation") << "SELECT 'a' + Name + '!' FROM Customers WHERE CustomerId = 1" << QStringList{"aAnn!"};
    QTest::newRow("text columns concatenated") << "SELECT c.Name + c.Email, Name + LTRIM(Email) FROM Customers c WHERE CustomerId = 1"
                                               << QStringList{"Annann@x.org|Annann@x.org"};
    QTest::newRow("numbers added") << "SELECT CustomerId + CustomerId, '1' + CustomerId, Credit + 1 FROM Customers WHERE CustomerId = 2"
                                   << QStringList{"4|3|1.00"};
    QTest::newRow("variables") << "DECLARE @n int = 2\nSET @n = @n + 1\nSELECT Name FROM Customers WHERE CustomerId = @n" << QStringList{"Čeněk"};
    QTest::newRow("if else blocks") << "IF (SELECT COUNT(*) FROM Customers) > 10\nBEGIN SELECT 'many' END\nELSE\nBEGIN SELECT 'few' END" << QStringList{"few"};
    QTest::newRow("union") << "SELECT Name FROM Customers WHERE CustomerId = 1 UNION ALL SELECT Code FROM Orders ORDER BY 1" << QStringList{"A1 ", "Ann", "B2 "};
    QTest::newRow("object functions") << "SELECT OBJECTPROPERTY(object_id('vCustomers'), 'IsView'), OBJECTPROPERTY(object_id('vCustomers'), 'NoSuchProperty'), "
                                         "OBJECT_NAME(object_id('dbo.fnDouble')), SCHEMA_NAME(), USER_NAME(1)"
                                      << QStringList{"1|NULL|fnDouble|dbo|dbo"};
    QTest::newRow("date functions") << "SELECT DATEADD(day, 1, '2024-02-28'), DATEDIFF(month, '2024-01-31', '2024-03-01'), YEAR('2024-05-06')"
                                    << QStringList{"2024-02-29 00:00:00.000|2|2024"};
    QTest::newRow("subquery in select") << "SELECT (SELECT COUNT(*) FROM sales.Orders o WHERE o.CustomerId = c.CustomerId) FROM Customers c WHERE c.CustomerId = 3"
                                        << QStringList{"1"};
    QTest::newRow("TOP 100 PERCENT") << "SELECT TOP 100 PERCENT Name FROM Customers ORDER BY Name" << QStringList{"Ann", "Bob", "Čeněk"};
    QTest::newRow("cte") << "WITH x AS (SELECT Name FROM Customers WHERE CustomerId < 3) SELECT COUNT(*) FROM x" << QStringList{"2"};
}

void TestLocalServer::statementShapes()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    auto s = shop(2015);
    QVERIFY(s);
    int err = 0;
    const QStringList got = rows(s.get(), sql, &err);
    QCOMPARE(err, 0);
    QCOMPARE(got, expected);
}

void TestLocalServer::errors_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("error");
    QTest::newRow("invalid object") << 2015 << "SELECT * FROM NoSuchTable" << 208;
    QTest::newRow("table only in another schema") << 2015 << "SELECT * FROM [sales].[Customers]" << 208;
    QTest::newRow("invalid column") << 2015 << "SELECT NoSuchColumn FROM Customers" << 207;
    QTest::newRow("incorrect syntax") << 2015 << "SELECT 1 +" << 102;
    QTest::newRow("unclosed quote") << 2015 << "SELECT 'abc" << 105;
    QTest::newRow("object exists") << 2015 << "CREATE TABLE Customers (a int)" << 2714;
    QTest::newRow("constraint name exists") << 2015 << "CREATE TABLE T9 (a int CONSTRAINT PK_Customers PRIMARY KEY)" << 2714;
    QTest::newRow("sys views on 2000") << 2000 << "SELECT name FROM sys.objects" << 208;
    QTest::newRow("schema function on 2000") << 2000 << "SELECT OBJECT_SCHEMA_NAME(1)" << 195;
    QTest::newRow("TOP (n) on 2000") << 2000 << "SELECT TOP (1) name FROM sysobjects" << 102;
    QTest::newRow("unsupported construct") << 2015 << "SELECT * INTO Copy FROM Customers" << 102;
    QTest::newRow("unknown procedure") << 2015 << "EXEC dbo.NoSuchProc" << 2812;
    QTest::newRow("explicit identity") << 2015 << "INSERT INTO Customers (CustomerId, Name) VALUES (9, 'x')" << 544;
    QTest::newRow("truncation") << 2015 << "INSERT INTO Orders (Id, Code) VALUES (5, 'ABCD')" << 8152;
    QTest::newRow("null into not null") << 2015 << "INSERT INTO Orders (Id) VALUES (5)" << 515;
    QTest::newRow("duplicate unique key") << 2015 << "INSERT INTO Orders (Id, Code) VALUES (5, 'a1')" << 2627;
    QTest::newRow("duplicate primary key") << 2015 << "SET IDENTITY_INSERT Customers ON\nINSERT INTO Customers (CustomerId, Name) VALUES (1, 'x')" << 2627;
    QTest::newRow("bad date") << 2015 << "UPDATE Customers SET Created = 'yesterday' WHERE 1 = 0 OR CustomerId = 1" << 241;
    QTest::newRow("undeclared variable") << 2015 << "SELECT @nope" << 137;
    QTest::newRow("unknown database") << 2015 << "USE NoSuchDb" << 911;
    QTest::newRow("module not first in batch") << 2015 << "SELECT 1\nCREATE VIEW v2 AS SELECT 1 AS a" << 111;
    QTest::newRow("drop missing table") << 2015 << "DROP TABLE NoSuchTable" << 3701;
    QTest::newRow("second NULL in a unique key") << 2015 << "CREATE TABLE U1 (a int NULL CONSTRAINT UQ_U1 UNIQUE, b nvarchar(5) NULL)\nINSERT U1 VALUES (NULL, 'x'), (NULL, 'y')" << 2627;
    QTest::newRow("unique index ignores case") << 2015 << "CREATE TABLE U2 (b nvarchar(5) NULL)\nCREATE UNIQUE INDEX UX_U2 ON U2 (b)\nINSERT U2 VALUES ('k'), ('K')" << 2601;
    QTest::newRow("check constraint") << 2015 << "UPDATE sales.Orders SET Qty = 0 WHERE OrderId = 100" << 547;
    QTest::newRow("foreign key, child without parent") << 2015 << "INSERT INTO sales.Orders (CustomerId, Region, Qty) VALUES (99, 'EU', 1)" << 547;
    QTest::newRow("foreign key, parent with children") << 2015 << "DELETE FROM Customers WHERE CustomerId = 1" << 547;
    QTest::newRow("date order SQL Server does not have") << 2015 << "SET DATEFORMAT dym1" << 2741;
    QTest::newRow("statement hidden after an option") << 2015 << "SET NOCOUNT ON INSERT INTO Orders (Id) VALUES (5)" << 515;
    QTest::newRow("drop referenced table") << 2015 << "DROP TABLE Customers" << 3726;
    QTest::newRow("database inside a transaction") << 2015 << "BEGIN TRANSACTION\nCREATE DATABASE Later" << 226;
    QTest::newRow("name ending in a dot") << 2015 << "SELECT c. FROM Customers c" << 156;
}

void TestLocalServer::errors()
{
    QFETCH(int, profile);
    QFETCH(QString, sql);
    QFETCH(int, error);
    auto s = shop(profile);
    QVERIFY(s);
    int err = 0;
    rows(s.get(), sql, &err);
    QCOMPARE(err, error);
    // A failed statement changes nothing.
    int e2 = 0;
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM Customers"), &e2), QStringList{"3"});
    QCOMPARE(rows(s.get(), QStringLiteral("SELECT COUNT(*) FROM Orders"), &e2), QStringList{"2"});
}

void TestLocalServer::parametersAndTypes()
{
    auto s = shop(2015);
    QVERIFY(s);
    SqlError err;
    auto b = s->execute(QStringLiteral("SELECT CustomerId, Name, Created, Credit, ? AS p FROM Customers WHERE Name = ? OR CustomerId = ?"),
                        {QVariant(QByteArray("\x01\x02", 2)), QVariant(QStringLiteral("Bob")), QVariant(qlonglong(1))}, &err);
    QVERIFY2(b, qPrintable(err.message));
    const QVector<ResultColumn> cols = b->columns();
    QCOMPARE(cols.size(), 5);
    QCOMPARE(cols.at(0).sqlTypeName, QStringLiteral("int"));
    QCOMPARE(cols.at(1).sqlTypeName, QStringLiteral("nvarchar"));
    QCOMPARE(cols.at(2).sqlTypeName, QStringLiteral("datetime"));
    QVector<QVariant> row;
    int n = 0;
    while (b->fetch(&row, &err)) {
        ++n;
        QCOMPARE(row.at(0).typeId(), int(QMetaType::LongLong));
        QCOMPARE(row.at(2).typeId(), int(QMetaType::QDateTime));
        QVERIFY(row.at(2).toDateTime().isValid());
        QCOMPARE(row.at(3).toDouble(), 0.0);
        QCOMPARE(row.at(4).toByteArray(), QByteArray("\x01\x02", 2));
    }
    QCOMPARE(n, 2);
    // The same text run again reuses its statement, and still obeys IDENTITY_INSERT.
    const QString insert = QStringLiteral("INSERT INTO Customers (CustomerId, Name) VALUES (?, N'Temp')");
    for (int id : {50, 51}) {
        if (id == 50)
            QVERIFY(s->execute(QStringLiteral("SET IDENTITY_INSERT Customers ON"), {}, &err));
        QVERIFY2(s->execute(insert, {QVariant(id)}, &err), qPrintable(err.message));
    }
    QVERIFY(s->execute(QStringLiteral("SET IDENTITY_INSERT Customers OFF"), {}, &err));
    QVERIFY(!s->execute(insert, {QVariant(52)}, &err));
    QCOMPARE(err.number, 544);
    QVERIFY(s->execute(QStringLiteral("DELETE FROM Customers WHERE Name = 'Temp'"), {}, &err));
    // A missing parameter is an error, not a NULL.
    QVERIFY(!s->execute(QStringLiteral("SELECT ?, ?"), {QVariant(1)}, &err));
    QCOMPARE(err.number, 8178);
}

void TestLocalServer::defaultTextAsUtf16()
{
    auto s = shop(2015);
    QVERIFY(s);
    SqlError err;
    auto b = s->execute(QStringLiteral("SELECT [ctext] FROM syscomments WHERE id IN (SELECT cdefault FROM syscolumns WHERE id = object_id('Customers') AND colid = 4 AND cdefault > 0)"),
                        {}, &err);
    QVERIFY(b);
    QVector<QVariant> row;
    QVERIFY(b->fetch(&row, &err));
    const QByteArray bytes = row.at(0).toByteArray();
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2), QStringLiteral("(getdate())"));
}

void TestLocalServer::streamingAndBatches()
{
    auto s = shop(2015);
    QVERIFY(s);
    SqlError err;
    // Several results in one batch, read in order; statements after a result run when it is left.
    auto b = s->execute(QStringLiteral("SELECT 1 AS a; SELECT Name FROM Customers WHERE CustomerId = 2\nPRINT 'done'\nSELECT 3"), {}, &err);
    QVERIFY(b);
    QVector<QVariant> row;
    QCOMPARE(b->columns().value(0).name, QStringLiteral("a"));
    QVERIFY(b->fetch(&row, &err));
    QCOMPARE(row.at(0).toInt(), 1);
    QVERIFY(b->nextResult(&err));
    QVERIFY(b->fetch(&row, &err));
    QCOMPARE(row.at(0).toString(), QStringLiteral("Bob"));
    QVERIFY(b->nextResult(&err));
    QCOMPARE(b->messages(), QStringList{"done"});
    QVERIFY(b->fetch(&row, &err));
    QCOMPARE(row.at(0).toInt(), 3);
    QVERIFY(!b->nextResult(&err));
    QVERIFY(!err.isError());
    // Rows changed by the last statement; RETURN ends the batch (a value it cannot give in a
    // batch: 178, tst_localserver_grammar).
    b = s->execute(QStringLiteral("UPDATE Customers SET Credit = Credit WHERE CustomerId > 1"), {}, &err);
    QVERIFY(b);
    QCOMPARE(b->rowsAffected(), 2);
    b = s->execute(QStringLiteral("RETURN\nSELECT 1"), {}, &err);
    QVERIFY(b);
    QCOMPARE(b->returnValue(), 0);
    QVERIFY(b->columns().isEmpty());
    // Long texts (a script's batches of data) run again, and one after the other, each
    // give their own answer.
    const QString padding = QStringLiteral("\n-- ") + QString(9000, u'x') + QStringLiteral("\n");
    const QStringList longBatches = {QStringLiteral("SELECT COUNT(*) FROM Customers") + padding,
                                     QStringLiteral("SELECT Name FROM Customers WHERE CustomerId = 2") + padding};
    for (const QString &text : {longBatches.at(0), longBatches.at(0), longBatches.at(1), longBatches.at(0)}) {
        int failed = 0;
        QCOMPARE(rows(s.get(), text, &failed), text == longBatches.at(0) ? QStringList{"3"} : QStringList{"Bob"});
        QCOMPARE(failed, 0);
    }
}

void TestLocalServer::twoSessions()
{
    // A result being read does not stop another session from writing, nor see its change half-way.
    auto reader = shop(2015);
    auto writer = shop(2015);
    QVERIFY(reader && writer);
    SqlError err;
    auto b = reader->execute(QStringLiteral("SELECT Name FROM Customers ORDER BY CustomerId"), {}, &err);
    QVERIFY(b);
    QVector<QVariant> row;
    QVERIFY(b->fetch(&row, &err));
    QVERIFY2(writer->execute(QStringLiteral("INSERT INTO Orders (Id, Code) VALUES (77, 'ZZ')"), {}, &err), qPrintable(err.message));
    int n = 1;
    while (b->fetch(&row, &err))
        ++n;
    QCOMPARE(n, 3);
    int e = 0;
    QCOMPARE(rows(reader.get(), QStringLiteral("SELECT COUNT(*) FROM Orders WHERE Id = 77"), &e), QStringList{"1"});
    QVERIFY(writer->execute(QStringLiteral("DELETE FROM Orders WHERE Id = 77"), {}, &err));
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
