// Values stored as SQL Server stores them: varchar values in the bytes of code page 1252 (the
// code page of the instance's collation SQL_Latin1_General_CP1_CI_AS), identity values used
// up by inserts that fail or are rolled back, ALTER COLUMN refused on keyed and indexed
// columns, foreign keys between columns of one type only, and a plain read of a keyed table
// in its key's order, declared direction included, whichever way the table stores its rows
// and whether read directly or through a view, a derived table or a common table expression.
// Each row names SQL Server's answer and where it comes from.

#include "platform/localserver/Catalog.h"
#include "platform/localserver/LocalServer.h"
#include "LocalServerRows.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>
#include <sqlite3.h>

using namespace localserver;

namespace {

const QString kServer = QStringLiteral("(localdb)\\Stored");

const char *kFixture = R"SQL(
CREATE DATABASE Stored
GO
USE Stored
GO
CREATE TABLE dbo.Texts (Id int NOT NULL PRIMARY KEY, V varchar(5) NULL, N nvarchar(5) NULL, C char(4) NULL)
INSERT INTO dbo.Texts VALUES (1, 'ääääa', N'ääääa', 'ab'), (2, N'ąęśćż', N'ąęśćż', N'Ōx')
GO
-- Keys declared ascending and descending, over narrow rows (stored in the key's own b-tree)
-- and long ones (stored apart from the key); rows go in out of key order.
CREATE TABLE dbo.NarrowAsc (A int NOT NULL, B varchar(10) NOT NULL, Note varchar(20) NULL, CONSTRAINT PK_NarrowAsc PRIMARY KEY (A, B))
CREATE TABLE dbo.LongAsc (A int NOT NULL, B varchar(10) NOT NULL, Note varchar(3000) NULL, CONSTRAINT PK_LongAsc PRIMARY KEY (A, B))
CREATE TABLE dbo.NarrowDesc (A int NOT NULL, B varchar(10) NOT NULL, Note varchar(20) NULL, CONSTRAINT PK_NarrowDesc PRIMARY KEY (A DESC, B))
CREATE TABLE dbo.LongDesc (A int NOT NULL, B varchar(10) NOT NULL, Note varchar(3000) NULL, CONSTRAINT PK_LongDesc PRIMARY KEY (A DESC, B))
CREATE TABLE dbo.NarrowMixed (A int NOT NULL, B varchar(10) NOT NULL, Note varchar(20) NULL, CONSTRAINT PK_NarrowMixed PRIMARY KEY CLUSTERED (A, B DESC))
CREATE TABLE dbo.LongMixed (A int NOT NULL, B varchar(10) NOT NULL, Note nvarchar(max) NULL, CONSTRAINT PK_LongMixed PRIMARY KEY CLUSTERED (A, B DESC))
GO
INSERT INTO dbo.NarrowAsc VALUES (2, 'b', 'x'), (1, 'c', NULL), (3, 'a', 'y'), (1, 'a', 'z'), (2, 'a', NULL)
INSERT INTO dbo.LongAsc SELECT A, B, REPLICATE('n', 2000 + A) FROM dbo.NarrowAsc
INSERT INTO dbo.NarrowDesc SELECT A, B, Note FROM dbo.NarrowAsc
INSERT INTO dbo.LongDesc SELECT A, B, Note FROM dbo.LongAsc
INSERT INTO dbo.NarrowMixed SELECT A, B, Note FROM dbo.NarrowAsc
INSERT INTO dbo.LongMixed SELECT A, B, Note FROM dbo.LongAsc
GO
CREATE VIEW dbo.vNarrowAsc AS SELECT A, B FROM dbo.NarrowAsc
GO
CREATE VIEW dbo.vLongAsc AS SELECT A, B FROM dbo.LongAsc
GO
CREATE VIEW dbo.vNarrowDesc AS SELECT A, B FROM dbo.NarrowDesc
GO
CREATE VIEW dbo.vLongDesc AS SELECT A, B FROM dbo.LongDesc
GO
CREATE VIEW dbo.vNarrowMixed AS SELECT A, B FROM dbo.NarrowMixed
GO
CREATE VIEW dbo.vLongMixed AS SELECT A, B FROM dbo.LongMixed
GO
)SQL";

/// A value as qvn-sql prints it: binary as 0x and hex digits.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    return v.toString();
}

/// Every row of every result of `sql` as "a|b", and each error as "Msg N" in its place (its
/// message, the first one's, goes to `message`); the statements after an error that ends
/// only its own statement run on.
QStringList answer(Session *s, const QString &sql, QString *message = nullptr)
{
    QStringList out;
    SqlError err;
    std::unique_ptr<Batch> b = s->execute(sql, {}, &err);
    auto failed = [&]() {
        out << QStringLiteral("Msg %1").arg(err.number);
        if (message && message->isEmpty())
            *message = err.message;
        err = SqlError();
        return !b || b->ended();
    };
    if (!b) {
        failed();
        return out;
    }
    for (;;) {
        QVector<QVariant> row;
        while (b->fetch(&row, &err)) {
            QStringList cells;
            for (const QVariant &v : std::as_const(row))
                cells << shown(v);
            out << cells.join(u'|');
        }
        if (err.isError() && failed())
            break;
        if (b->nextResult(&err))
            continue;
        if (!err.isError() || failed())
            break;
    }
    return out;
}

QString databaseFile(const QString &database)
{
    auto master = connectTo(kServer, QString());
    return master ? rows(master.get(), QStringLiteral("SELECT filename FROM sysdatabases WHERE name = '%1'").arg(database)).value(0) : QString();
}

/// Runs `sql` straight on the file at `path`, as a server of an earlier layout wrote it.
bool onFile(const QString &path, const QString &sql, QString *out = nullptr)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const auto bytes = [](void *, int n1, const void *a, int n2, const void *b) {
        const int r = memcmp(a, b, size_t(qMin(n1, n2)));
        return r ? r : n1 - n2;
    };
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, bytes);
    sqlite3_create_collation(db, "QVNGUID", SQLITE_UTF8, nullptr, bytes);
    bool ok = true;
    if (out) {
        sqlite3_stmt *st = nullptr;
        ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
        if (ok)
            *out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    } else {
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            qWarning() << message;
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

} // namespace

class TestLocalServerStored : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SqlError err;
        QVERIFY2(Instances::create(QStringLiteral("Stored"), VersionProfile::Current, &err), qPrintable(err.message));
        QVERIFY2(Instances::runScript(kServer, QString(), QString::fromUtf8(kFixture), &err),
                 qPrintable(QStringLiteral("%1 line %2: %3").arg(err.number).arg(err.line).arg(err.message)));
    }

    void varcharBytes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        // "char and varchar": n is the size in bytes, one a character for a single-byte code
        // page; SQL_Latin1_General_CP1_CI_AS keeps them in code page 1252 ("Collation and
        // Unicode support"). "nchar and nvarchar": two bytes a character (UTF-16).
        QTest::newRow("DATALENGTH of a varchar cast") << "SELECT DATALENGTH(CAST(N'München' AS varchar(20)))" << QStringList{"7"};
        QTest::newRow("DATALENGTH of an nvarchar cast") << "SELECT DATALENGTH(CAST('München' AS nvarchar(20)))" << QStringList{"14"};
        QTest::newRow("euro sign as varchar bytes: 0x80") << "SELECT CAST(CAST(N'€' AS varchar(5)) AS varbinary(5))" << QStringList{"0x80"};
        QTest::newRow("euro sign as nvarchar bytes: UTF-16LE") << "SELECT CAST(N'€' AS varbinary(5))" << QStringList{"0xAC20"};
        QTest::newRow("varchar literal bytes") << "SELECT CAST('Müß' AS varbinary(5)), DATALENGTH('Müß')" << QStringList{"0x4DFCDF|3"};
        QTest::newRow("binary read as varchar and as nvarchar")
            << "SELECT CAST(0x80E9 AS varchar(5)), CAST(0xAC20E900 AS nvarchar(5))" << QStringList{QString::fromUtf8("€é|€é")};
        // Five characters of the code page are five bytes: they fit a varchar(5), a sixth does not.
        QTest::newRow("five code page bytes fit varchar(5)")
            << "SELECT V, DATALENGTH(V), CAST(V AS varbinary(8)), DATALENGTH(N), C, DATALENGTH(C) FROM dbo.Texts WHERE Id = 1"
            << QStringList{QString::fromUtf8("ääääa|5|0xE4E4E4E461|10|ab  |4")};
        QTest::newRow("a sixth byte is refused (8152)") << "INSERT INTO dbo.Texts (Id, V) VALUES (9, 'ääääaa')" << QStringList{"Msg 8152"};
        QTest::newRow("cast to varchar(5) cut to five bytes") << "SELECT CAST(N'ääääaa' AS varchar(5))" << QStringList{QString::fromUtf8("ääääa")};
        // Characters the code page lacks: Windows' best fit for code page 1252 where it has
        // one (observed: SQL Server converts through WideCharToMultiByte, so N'▓' becomes '¦'
        // and letters lose their marks), '?' where it has none, one for each half of a
        // character beyond U+FFFF.
        QTest::newRow("stored varchar holds the best fit")
            << "SELECT V, N, C, DATALENGTH(V), CAST(V AS varbinary(8)) FROM dbo.Texts WHERE Id = 2"
            << QStringList{QString::fromUtf8("aescz|ąęśćż|Ox  |5|0x616573637A")};
        QTest::newRow("best fit and question marks") << "SELECT CAST(N'Ā▓Œ€ł' AS varchar(10)), CAST(N'ж😀' AS varchar(10))"
                                                     << QStringList{QString::fromUtf8("A¦Œ€l|???")};
        // SQL Server converts a '...' literal to the code page where it reads it; the local
        // server converts it where it is stored or converted (README), so that its own
        // scripts, EXEC('...') of names the code page lacks, run.
        QTest::newRow("a varchar literal stored and cast") << "SELECT CAST('Łódź' AS varchar(10)), CAST('Łódź' AS varbinary(10)), DATALENGTH('Łódź')"
                                                           << QStringList{QString::fromUtf8("Lódz|0x4CF3647A|4")};
        QTest::newRow("varchar variable") << "DECLARE @v varchar(10) = N'Ā€'\nSELECT @v, DATALENGTH(@v), CAST(@v AS varbinary(10))"
                                          << QStringList{QString::fromUtf8("A€|2|0x4180")};
        // LEFT gives varchar for a varchar ("LEFT": return types), so its bytes are the code page's.
        QTest::newRow("LEFT of a varchar to binary") << "SELECT CAST(LEFT(V, 2) AS varbinary(4)) FROM dbo.Texts ORDER BY Id"
                                                     << QStringList{"0xE4E4", "0x6165"};
        // The local server's own refusals: the bytes of text whose type it cannot tell, and
        // collations of another code page or of UTF-8 (README).
        QTest::newRow("text of unknown type to binary refused") << "SELECT CAST(CONCAT(V, N'') AS varbinary(4)) FROM dbo.Texts" << QStringList{"Msg 102"};
        QTest::newRow("another code page refused") << "SELECT 'x' COLLATE Cyrillic_General_CI_AS" << QStringList{"Msg 102"};
        QTest::newRow("a UTF-8 collation refused") << "CREATE TABLE dbo.Utf (V varchar(10) COLLATE Latin1_General_100_CI_AS_SC_UTF8)"
                                                   << QStringList{"Msg 102"};
        QTest::newRow("a database of another code page refused") << "CREATE DATABASE Polish COLLATE Polish_CI_AS" << QStringList{"Msg 102"};
        QTest::newRow("collations of code page 1252 taken")
            << "SELECT 'a' COLLATE Latin1_General_CS_AS AS a, 'b' COLLATE SQL_Latin1_General_CP1_CI_AS AS b, 'c' COLLATE French_100_CI_AS AS c, "
               "'d' COLLATE DATABASE_DEFAULT AS d"
            << QStringList{"a|b|c|d"};
    }

    void varcharBytes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        auto s = connectTo(kServer, QStringLiteral("Stored"));
        QVERIFY(s);
        QString message;
        QCOMPARE(answer(s.get(), sql, &message), expected);
        if (expected.last() == QLatin1String("Msg 102"))
            QVERIFY2(message.contains(QLatin1String("The local server does not support")), qPrintable(message));
    }

    void identityValuesAreUsedUp_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("ids");
        // "IDENTITY (Property)": values are not reused; "If a particular insert statement
        // fails or if the insert statement is rolled back then the consumed identity values
        // are lost and will not be generated again."
        QTest::newRow("CHECK refuses the row") << "INSERT INTO dbo.#T (V, U) VALUES (-1, 2)" << QStringList{"1", "3", "3|3"};
        QTest::newRow("UNIQUE key refuses the row") << "INSERT INTO dbo.#T (V, U) VALUES (2, 1)" << QStringList{"1", "3", "3|3"};
        QTest::newRow("insert rolled back") << "BEGIN TRANSACTION\nINSERT INTO dbo.#T (V, U) VALUES (2, 2)\nROLLBACK"
                                            << QStringList{"1", "3", "3|3"};
        QTest::newRow("two rows rolled back") << "BEGIN TRANSACTION\nINSERT INTO dbo.#T (V, U) VALUES (2, 2), (3, 3)\nROLLBACK TRANSACTION"
                                              << QStringList{"1", "4", "4|4"};
        QTest::newRow("a failed insert inside a committed transaction")
            << "BEGIN TRANSACTION\nINSERT INTO dbo.#T (V, U) VALUES (0, 2)\nCOMMIT" << QStringList{"1", "3", "3|3"};
    }

    void identityValuesAreUsedUp()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, ids);
        const QString table = QStringLiteral("Ident%1").arg(QTest::currentDataTag()).remove(u' ').remove(u',');
        auto s = connectTo(kServer, QStringLiteral("Stored"));
        QVERIFY(s);
        QCOMPARE(answer(s.get(), QStringLiteral("CREATE TABLE dbo.%1 (Id int IDENTITY(1, 1) NOT NULL PRIMARY KEY, V int NOT NULL CHECK (V > 0), "
                                                "U int NULL UNIQUE)\nINSERT INTO dbo.%1 (V, U) VALUES (1, 1)")
                                     .arg(table)),
                 QStringList());
        answer(s.get(), QString(failing).replace(QLatin1String("#T"), table));
        // A connection of its own takes the next value: the one used up is not handed out again.
        s = connectTo(kServer, QStringLiteral("Stored"));
        QVERIFY(s);
        QCOMPARE(answer(s.get(), QStringLiteral("INSERT INTO dbo.%1 (V, U) VALUES (5, 5)\nSELECT Id FROM dbo.%1\n"
                                                "SELECT IDENT_CURRENT('dbo.%1'), SCOPE_IDENTITY()")
                                     .arg(table)),
                 ids);
    }

    void alterColumnOfKeys_data()
    {
        QTest::addColumn<QString>("alter");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("typeAfter");  // table.column|type|maximum length after it
        // "ALTER TABLE": the altered column can't be used in a PRIMARY KEY or FOREIGN KEY
        // constraint, nor in an index "unless the column is a varchar, nvarchar, or varbinary
        // data type, the data type isn't changed, the new size is equal to or larger than the
        // old size, and the index isn't the result of a PRIMARY KEY constraint". SQL Server
        // says 5074 for each object that depends on the column, then 4922; the first is given.
        QTest::newRow("primary key column") << "ALTER TABLE dbo.AP ALTER COLUMN Id bigint NOT NULL" << 5074
                                            << "The object 'PK_AP' is dependent on column 'Id'." << "AP.Id|int|NULL";
        QTest::newRow("primary key varchar made longer") << "ALTER TABLE dbo.AK ALTER COLUMN Code varchar(20) NOT NULL" << 5074
                                                         << "The object 'PK_AK' is dependent on column 'Code'." << "AK.Code|varchar|10";
        QTest::newRow("primary key column, type unchanged")
            << "ALTER TABLE dbo.AP ALTER COLUMN Id int NOT NULL" << 5074 << "The object 'PK_AP' is dependent on column 'Id'." << "AP.Id|int|NULL";
        QTest::newRow("foreign key column") << "ALTER TABLE dbo.AC ALTER COLUMN PId bigint NULL" << 5074
                                            << "The object 'FK_AC_AP' is dependent on column 'PId'." << "AC.PId|int|NULL";
        QTest::newRow("indexed int") << "ALTER TABLE dbo.AC ALTER COLUMN Num bigint NULL" << 5074
                                     << "The index 'IX_AC_Num' is dependent on column 'Num'." << "AC.Num|int|NULL";
        QTest::newRow("indexed varchar made shorter") << "ALTER TABLE dbo.AC ALTER COLUMN Name varchar(5) NULL" << 5074
                                                      << "The index 'IX_AC_Name' is dependent on column 'Name'." << "AC.Name|varchar|10";
        QTest::newRow("indexed varchar made nvarchar") << "ALTER TABLE dbo.AC ALTER COLUMN Name nvarchar(20) NULL" << 5074
                                                       << "The index 'IX_AC_Name' is dependent on column 'Name'." << "AC.Name|varchar|10";
        QTest::newRow("indexed varchar made longer") << "ALTER TABLE dbo.AC ALTER COLUMN Name varchar(30) NULL" << 0 << "" << "AC.Name|varchar|30";
        QTest::newRow("indexed varchar of one length") << "ALTER TABLE dbo.AC ALTER COLUMN Name varchar(10) NOT NULL" << 0 << "" << "AC.Name|varchar|10";
        QTest::newRow("unique constraint's varbinary made longer") << "ALTER TABLE dbo.AC ALTER COLUMN Tag varbinary(max) NULL" << 0 << ""
                                                                   << "AC.Tag|varbinary|-1";
        QTest::newRow("column of no key") << "ALTER TABLE dbo.AC ALTER COLUMN Free bigint NULL" << 0 << "" << "AC.Free|bigint|NULL";
    }

    void alterColumnOfKeys()
    {
        QFETCH(QString, alter);
        QFETCH(int, number);
        QFETCH(QString, message);
        QFETCH(QString, typeAfter);
        QString database = QStringLiteral("Alter");
        for (const QChar c : QString::fromLatin1(QTest::currentDataTag()))
            if (c.isLetterOrNumber())
                database += c;
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, QString(),
                                      QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n"
                                                     "CREATE TABLE dbo.AP (Id int NOT NULL CONSTRAINT PK_AP PRIMARY KEY)\n"
                                                     "CREATE TABLE dbo.AK (Code varchar(10) NOT NULL CONSTRAINT PK_AK PRIMARY KEY)\n"
                                                     "CREATE TABLE dbo.AC (Id int NOT NULL PRIMARY KEY, PId int NULL CONSTRAINT FK_AC_AP REFERENCES dbo.AP (Id), "
                                                     "Num int NULL, Name varchar(10) NULL, Tag varbinary(20) NULL CONSTRAINT UQ_AC_Tag UNIQUE, Free int NULL)\n"
                                                     "CREATE INDEX IX_AC_Num ON dbo.AC (Num)\nCREATE INDEX IX_AC_Name ON dbo.AC (Name, Num)\n"
                                                     "INSERT INTO dbo.AP VALUES (1)\nINSERT INTO dbo.AC VALUES (1, 1, 2, 'n', 0x01, 3)\n")
                                          .arg(database),
                                      &err),
                 qPrintable(err.message));
        auto s = connectTo(kServer, database);
        QVERIFY(s);
        QString got;
        const QStringList out = answer(s.get(), alter, &got);
        QCOMPARE(out.value(0), number ? QStringLiteral("Msg %1").arg(number) : QString());
        QCOMPARE(got, message);
        // The column keeps its type where the ALTER is refused (type and maximum length).
        const QString column = typeAfter.section(u'|', 0, 0);
        QCOMPARE(QStringLiteral("%1|%2").arg(column,
                                             answer(s.get(), QStringLiteral("SELECT DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
                                                                            "WHERE TABLE_NAME = '%1' AND COLUMN_NAME = '%2'")
                                                                 .arg(column.section(u'.', 0, 0), column.section(u'.', 1)))
                                                 .value(0)),
                 typeAfter);
        // The rows stay as they were.
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT Id, PId, Num, Name FROM dbo.AC")), QStringList{"1|1|2|n"});
    }

    void foreignKeyColumnTypes_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("message");
        // sys.messages 1778 and 1753 (the list of errors 1000 to 1999); observed: 1778 for
        // another type, char and varchar included, 1753 for one type of another length
        // (nvarchar(100) to nvarchar(450) too), precision or scale.
        QTest::newRow("tinyint to int") << "FkTiny (PId tinyint NULL CONSTRAINT FK_Tiny REFERENCES dbo.FkParent (Id))" << 1778
                                        << "Column 'dbo.FkParent.Id' is not the same data type as referencing column 'FkTiny.PId' in foreign key 'FK_Tiny'.";
        QTest::newRow("char to varchar") << "FkChar (Code char(10) NULL CONSTRAINT FK_Char REFERENCES dbo.FkParent (Code))" << 1778
                                         << "Column 'dbo.FkParent.Code' is not the same data type as referencing column 'FkChar.Code' in foreign key 'FK_Char'.";
        QTest::newRow("nchar of another length")
            << "FkFixed (Fixed nchar(3) NULL, CONSTRAINT FK_Fixed FOREIGN KEY (Fixed) REFERENCES FkParent (Fixed))" << 1753
            << "Column 'FkParent.Fixed' is not the same length or scale as referencing column 'FkFixed.Fixed' in foreign key 'FK_Fixed'. "
               "Columns participating in a foreign key relationship must be defined with the same length and scale.";
        QTest::newRow("decimal of another precision")
            << "FkDec (Amount decimal(12,2) NULL CONSTRAINT FK_Dec REFERENCES dbo.FkParent (Amount))" << 1753
            << "Column 'dbo.FkParent.Amount' is not the same length or scale as referencing column 'FkDec.Amount' in foreign key 'FK_Dec'. "
               "Columns participating in a foreign key relationship must be defined with the same length and scale.";
        QTest::newRow("varchar of another length")
            << "FkVar (Code varchar(30) NULL CONSTRAINT FK_Var REFERENCES dbo.FkParent (Code))" << 1753
            << "Column 'dbo.FkParent.Code' is not the same length or scale as referencing column 'FkVar.Code' in foreign key 'FK_Var'. "
               "Columns participating in a foreign key relationship must be defined with the same length and scale.";
        QTest::newRow("varchar of one length") << "FkVarSame (Code varchar(10) NULL CONSTRAINT FK_VarSame REFERENCES dbo.FkParent (Code))" << 0 << "";
        QTest::newRow("same types") << "FkSame (PId int NULL CONSTRAINT FK_Same REFERENCES dbo.FkParent (Id))" << 0 << "";
    }

    void foreignKeyColumnTypes()
    {
        QFETCH(QString, child);
        QFETCH(int, number);
        QFETCH(QString, message);
        auto s = connectTo(kServer, QStringLiteral("Stored"));
        QVERIFY(s);
        answer(s.get(), QStringLiteral("IF OBJECT_ID('dbo.FkParent') IS NULL CREATE TABLE dbo.FkParent (Id int NOT NULL PRIMARY KEY, "
                                       "Code varchar(10) NOT NULL UNIQUE, Fixed nchar(5) NOT NULL UNIQUE, Amount decimal(10,2) NOT NULL UNIQUE)"));
        QString got;
        const QStringList out = answer(s.get(), QStringLiteral("CREATE TABLE dbo.") + child, &got);
        QCOMPARE(out.value(0), number ? QStringLiteral("Msg %1").arg(number) : QString());
        QCOMPARE(got, message);
        const QString name = child.section(u' ', 0, 0);
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = '%1'").arg(name)), QStringList{number ? "0" : "1"});
    }

    void plainReadsComeInKeyOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyOrder");
        QTest::addColumn<QStringList>("expected");
        // The local server's promise (README): a plain read of a table with a clustered key
        // gives its rows in the key's order, declared direction included, as SQL Server's scan
        // of a clustered index usually does (it promises no order without ORDER BY).
        const QStringList ascending{"1|a", "1|c", "2|a", "2|b", "3|a"};
        const QStringList descending{"3|a", "2|a", "2|b", "1|a", "1|c"};
        const QStringList mixed{"1|c", "1|a", "2|b", "2|a", "3|a"};
        QTest::newRow("narrow, ascending") << "NarrowAsc" << "A, B" << ascending;
        QTest::newRow("long, ascending") << "LongAsc" << "A, B" << ascending;
        QTest::newRow("narrow, descending") << "NarrowDesc" << "A DESC, B" << descending;
        QTest::newRow("long, descending") << "LongDesc" << "A DESC, B" << descending;
        QTest::newRow("narrow, second column descending") << "NarrowMixed" << "A, B DESC" << mixed;
        QTest::newRow("long, second column descending") << "LongMixed" << "A, B DESC" << mixed;
    }

    void plainReadsComeInKeyOrder()
    {
        QFETCH(QString, table);
        QFETCH(QString, keyOrder);
        QFETCH(QStringList, expected);
        auto s = connectTo(kServer, QStringLiteral("Stored"));
        QVERIFY(s);
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT A, B FROM dbo.%1 ORDER BY %2").arg(table, keyOrder)), expected);
        const QStringList reads{
            QStringLiteral("SELECT A, B FROM dbo.%1"),
            QStringLiteral("SELECT * FROM dbo.v%1"),
            QStringLiteral("SELECT A, B FROM (SELECT A, B, Note FROM dbo.%1) AS d"),
            QStringLiteral("WITH c AS (SELECT A, B FROM dbo.%1) SELECT A, B FROM c"),
            QStringLiteral("SELECT A, B FROM dbo.%1 WHERE Note IS NULL OR Note IS NOT NULL"),
        };
        for (const QString &read : reads)
            QCOMPARE(answer(s.get(), read.arg(table)), expected);
    }

    void olderFileIsUpgraded()
    {
        // A file of layout 6 kept a descending clustered key ascending, and its views read a
        // table of long rows in the order its rows went in. Opened, both read in key order.
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, QString(),
                                      QStringLiteral("CREATE DATABASE Older\nGO\nUSE Older\nGO\n"
                                                     "CREATE TABLE dbo.D (Id int NOT NULL, Name varchar(10) NULL, CONSTRAINT PK_D PRIMARY KEY (Id DESC))\n"
                                                     "CREATE TABLE dbo.L (Id int NOT NULL CONSTRAINT PK_L PRIMARY KEY, Body varchar(2000) NULL)\n"
                                                     "GO\nCREATE VIEW dbo.vL AS SELECT Id FROM dbo.L\nGO\n"
                                                     "INSERT INTO dbo.D VALUES (2, 'b'), (1, 'a'), (3, 'c')\nINSERT INTO dbo.L VALUES (2, 'b'), (1, 'a'), (3, 'c')\n"),
                                      &err),
                 qPrintable(err.message));
        QString d, l, v;
        {
            auto s = connectTo(kServer, QStringLiteral("Older"));
            QVERIFY(s);
            const QStringList ids = answer(s.get(), QStringLiteral("SELECT OBJECT_ID('dbo.D'), OBJECT_ID('dbo.L'), OBJECT_ID('dbo.vL')")).value(0).split(u'|');
            d = ids.value(0);
            l = ids.value(1);
            v = ids.value(2);
        }
        const QString path = databaseFile(QStringLiteral("Older"));
        QVERIFY(onFile(path, QStringLiteral("BEGIN; CREATE TABLE qvn_old (\"Id\" int NOT NULL, \"Name\" varchar(10) COLLATE TSQL, PRIMARY KEY (\"Id\")) WITHOUT ROWID;"
                                            "INSERT INTO qvn_old SELECT * FROM t_%1; DROP TABLE t_%1; ALTER TABLE qvn_old RENAME TO t_%1;"
                                            "DROP VIEW v_%3; CREATE VIEW v_%3 AS SELECT \"Id\" FROM main.t_%2;"
                                            "PRAGMA user_version = 6; COMMIT;")
                                 .arg(d, l, v)));
        QString version;
        QVERIFY(onFile(path, QStringLiteral("PRAGMA user_version"), &version));
        QCOMPARE(version, QStringLiteral("6"));

        auto s = connectTo(kServer, QStringLiteral("Older"));
        QVERIFY2(s, "the older file opens");
        QVERIFY(onFile(path, QStringLiteral("PRAGMA user_version"), &version));
        QCOMPARE(version, QString::number(kFileFormat));
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT Id, Name FROM dbo.D")), (QStringList{"3|c", "2|b", "1|a"}));
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT Id FROM dbo.vL")), (QStringList{"1", "2", "3"}));
        QCOMPARE(answer(s.get(), QStringLiteral("INSERT INTO dbo.D VALUES (3, 'x')")), QStringList{"Msg 2627"});
    }

    void uniqueidentifierOrder()
    {
        // SQL Server orders uniqueidentifier values by their last six bytes first (SqlGuid's
        // CompareTo, learn.microsoft.com/dotnet/framework/data/adonet/sql/comparing-guid-and-
        // uniqueidentifier-values), then, observed, the fourth group and the third, second
        // and first groups from their last byte; a string compared with one is converted to
        // uniqueidentifier, whatever the case of its digits. Their text order differs.
        const QString values = QStringLiteral("('00000000-0000-0000-0000-000000000001', 1), ('01000000-0000-0000-0000-000000000000', 2), "
                                              "('00000000-0000-0000-0000-010000000000', 3), ('6f9619ff-8b86-d011-b42d-00c04fc964ff', 4), "
                                              "('00000000-0000-0100-0000-000000000000', 5), ('00000000-0000-0001-0000-000000000000', 6), "
                                              "('00000000-0000-0000-0001-000000000000', 7)");
        const QStringList inOrder{"2", "5", "6", "7", "1", "4", "3"};
        SqlError err;
        QVERIFY2(Instances::runScript(kServer, QStringLiteral("Stored"),
                                      QStringLiteral("CREATE TABLE dbo.G (G uniqueidentifier NOT NULL PRIMARY KEY, N int NOT NULL)\n"
                                                     "INSERT INTO dbo.G VALUES ")
                                          + values,
                                      &err),
                 qPrintable(err.message));
        auto s = connectTo(kServer, QStringLiteral("Stored"));
        QVERIFY(s);
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT N FROM dbo.G ORDER BY G")), inOrder);
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT N FROM dbo.G")), inOrder);  // key order
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT N FROM dbo.G WHERE G > '00000000-0000-0000-0000-000000000001' ORDER BY N")),
                 (QStringList{"3", "4"}));
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT N FROM dbo.G WHERE G = '6F9619FF-8B86-D011-B42D-00C04FC964FF'")), QStringList{"4"});
        QCOMPARE(answer(s.get(), QStringLiteral("SELECT MIN(G), MAX(G) FROM dbo.G")),
                 QStringList{"01000000-0000-0000-0000-000000000000|00000000-0000-0000-0000-010000000000"});

        // A file of layout 7 kept such a key in its text's order: opened, it reads in SQL Server's.
        QVERIFY2(Instances::runScript(kServer, QString(),
                                      QStringLiteral("CREATE DATABASE OlderGuid\nGO\nUSE OlderGuid\nGO\n"
                                                     "CREATE TABLE dbo.G (G uniqueidentifier NOT NULL PRIMARY KEY, N int NOT NULL)\n"
                                                     "INSERT INTO dbo.G VALUES ")
                                          + values,
                                      &err),
                 qPrintable(err.message));
        QString id;
        {
            auto older = connectTo(kServer, QStringLiteral("OlderGuid"));
            QVERIFY(older);
            id = answer(older.get(), QStringLiteral("SELECT OBJECT_ID('dbo.G')")).value(0);
        }
        const QString path = databaseFile(QStringLiteral("OlderGuid"));
        QString definition;
        QVERIFY(onFile(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't_%1'").arg(id), &definition));
        QVERIFY2(definition.contains(QLatin1String(" COLLATE QVNGUID")), qPrintable(definition));
        definition.replace(QLatin1String(" COLLATE QVNGUID"), QString()).replace(QStringLiteral("t_%1").arg(id), QStringLiteral("qvn_old"));
        QVERIFY(onFile(path, QStringLiteral("BEGIN; %1; INSERT INTO qvn_old SELECT * FROM t_%2; DROP TABLE t_%2; ALTER TABLE qvn_old RENAME TO t_%2;"
                                            "PRAGMA user_version = 7; COMMIT;")
                                 .arg(definition, id)));
        auto older = connectTo(kServer, QStringLiteral("OlderGuid"));
        QVERIFY2(older, "the older file opens");
        QString version;
        QVERIFY(onFile(path, QStringLiteral("PRAGMA user_version"), &version));
        QCOMPARE(version, QString::number(kFileFormat));
        QCOMPARE(answer(older.get(), QStringLiteral("SELECT N FROM dbo.G")), inOrder);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerStored)
#include "tst_localserver_stored.moc"
