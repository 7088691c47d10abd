// The columns of a view built of expressions, as the catalog reader reads them on the local
// server: each kind of select-list expression has the type SQL Server gives it, and a query
// of the view filters, sorts and aggregates on it as it would on a table's column.
//
// Where the answers come from (learn.microsoft.com/sql/...):
//   [case]    t-sql/language-elements/case-transact-sql: "Returns the highest precedence type
//             from the set of types in result_expressions"; 'High' and 'Low' are varchar(4)
//   [concat]  t-sql/language-elements/string-concatenation-transact-sql: varchar + varchar is
//             varchar, as long as both together (varchar(5) + varchar(6) is varchar(11))
//   [decimal] t-sql/data-types/precision-scale-and-length-transact-sql: e1 * e2 has precision
//             p1 + p2 + 1 and scale s1 + s2 (int is decimal(10,0), 1.5 decimal(2,1))
//   [isnull]  t-sql/functions/isnull-transact-sql: the type of check_expression
//   [avg]     t-sql/functions/avg-transact-sql: AVG of int is int
//   [upper]   t-sql/functions/upper-transact-sql: varchar or nvarchar, of the argument's length
//   [coalesce] t-sql/language-elements/coalesce-transact-sql: the type of highest precedence
//             (nvarchar over varchar), as the CASE it stands for: the longest argument

#include "TestSupport.h"
#include "CatalogFixture.h"

#include "catalog/TableStructure.h"
#include "core/Main.h"

#include <QtTest>

using localserver::VersionProfile;

namespace {

const QString kDb = QStringLiteral("ViewCols");

const char *kFixture = R"SQL(
CREATE DATABASE ViewCols
GO
USE ViewCols
GO
CREATE TABLE dbo.Stock (id int NOT NULL PRIMARY KEY, qty int NOT NULL, name varchar(8) NULL, uname nvarchar(6) NULL)
GO
INSERT INTO dbo.Stock VALUES (1, 150, 'bolt', N'bolt'), (2, 40, NULL, N'nut'), (3, 101, 'washer', NULL), (4, 7, 'pin', N'pin')
GO
CREATE VIEW dbo.StockLevels AS
SELECT id,
       CASE WHEN qty > 100 THEN 'High' ELSE 'Low' END AS lvl,
       CAST(id AS varchar(5)) + ' units' AS label,
       qty * 1.5 AS weighted,
       ISNULL(name, 'unnamed item') AS shown,
       N'#' + uname AS tag,
       UPPER(name) AS upper_name,
       COALESCE(name, uname, 'none') AS either
FROM dbo.Stock
GO
)SQL";

} // namespace

class tst_ViewColumns : public QObject
{
    Q_OBJECT

    ServerInfo m_server;

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        QString error;
        QVERIFY2(qvnfix::createInstance(QStringLiteral("ViewCols"), VersionProfile::Current, &error), qPrintable(error));
        QVERIFY2(qvnfix::runSql(QStringLiteral("ViewCols"), QString(), QString::fromUtf8(kFixture), &error), qPrintable(error));
        m_server = qvnfix::localServer(QStringLiteral("ViewCols"));
    }

    void columnTypes()
    {
        // Each column had been sql_variant (every expression but CAST and arithmetic).
        QString text;
        QVector<ColumnInfo> columns;
        long last = -1;
        long ignored = 0;
        const long id = qvnfix::objectId(m_server, kDb, QStringLiteral("dbo"), QStringLiteral("StockLevels"));
        QVERIFY(id > 0);
        QVERIFY(GetTableStructure(m_server, kDb, QStringLiteral("StockLevels"), text, columns, last, false, ignored, 0, id,
                                  QString()));
        QStringList got;
        for (int k = 0; k <= last && k < columns.size(); ++k)
            got << columns.at(k).strName + u' ' + QString(columns.at(k).strSizeText).remove(u' ');
        QCOMPARE(got.join(u';'), QStringLiteral("id int;"
                                                "lvl varchar(4);"           // [case]
                                                "label varchar(11);"        // [concat]
                                                "weighted decimal(13,1);"   // [decimal]
                                                "shown varchar(8);"         // [isnull]
                                                "tag nvarchar(7);"          // [concat]
                                                "upper_name varchar(8);"    // [upper]
                                                "either nvarchar(8)"));     // [coalesce]
    }

    void queriesOfTheView_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Refused as comparing or sorting sql_variant values, AVG as error 8117.
        QTest::newRow("WHERE on CASE") << "SELECT id FROM dbo.StockLevels WHERE lvl = 'High' ORDER BY id" << "1;3";
        QTest::newRow("ORDER BY a joined text") << "SELECT label FROM dbo.StockLevels ORDER BY label DESC" << "4 units;3 units;2 units;1 units";
        QTest::newRow("AVG of CASE numbers")
            << "SELECT AVG(CASE WHEN lvl = 'High' THEN 10 ELSE 1 END) FROM dbo.StockLevels" << "5";  // [avg]: (10+1+10+1)/4
        QTest::newRow("SUM of arithmetic") << "SELECT SUM(weighted) FROM dbo.StockLevels WHERE weighted > 100" << "376.5";
        QTest::newRow("MAX of ISNULL") << "SELECT MAX(shown) FROM dbo.StockLevels" << "washer";
        QTest::newRow("ISNULL replacement cut to the column") << "SELECT shown FROM dbo.StockLevels WHERE id = 2" << "unnamed ";
        QTest::newRow("WHERE on UPPER and COALESCE")
            << "SELECT id FROM dbo.StockLevels WHERE upper_name = 'BOLT' OR either = N'nut' ORDER BY id" << "1;2";
        QTest::newRow("GROUP BY CASE") << "SELECT lvl, COUNT(*) FROM dbo.StockLevels GROUP BY lvl ORDER BY lvl" << "High|2;Low|2";
    }

    void queriesOfTheView()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        ado::Recordset rs;
        QVERIFY2(GetAdoRS(m_server, ado::adCmdText, sql, rs, kDb) != -1, qPrintable(sql));
        QStringList rows;
        for (; rs.isOpen() && !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int k = 0; k < rs.fieldCount(); ++k)
                cells << rs.text(k);
            rows << cells.join(u'|');
        }
        QCOMPARE(rows.join(u';'), expected);
    }
};

QTEST_GUILESS_MAIN(tst_ViewColumns)
#include "tst_viewcolumns.moc"
