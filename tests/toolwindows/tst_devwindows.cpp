// The developer windows: debugging options and server texts, comment stripping, numbered
// copies of an object, and the stored-procedure window on a server without the sample
// procedures.

#include "ToolFixture.h"
#include "TestSupport.h"
#include "core/ServerDebugText.h"

#include "catalog/DataAccess.h"
#include "catalog/ObjectTypes.h"
#include "core/ListSupport.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "platform/widgets/TextView.h"
#include "structure/ScriptNormalisation.h"
#include "toolwindows/DebugMessages.h"
#include "toolwindows/ToolWindowHandlers.h"
#include "mainwindow/frmMain.h"
#include "toolwindows/frmDebugCreateObjects.h"
#include "toolwindows/frmExecSp.h"
#include "toolwindows/frmOptionsDebug.h"
#include "toolwindows/frmSpare.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The instance for these tests is created once by initTestCase together with the sample database.
const QString kInstance = QStringLiteral("devwin");
// The database the sample script creates; objectsLike and the windows all work in it.
const QString kDemo = QStringLiteral("QvnDemo_v1");

long stored(const char *key, const char *name)
{
    // -99 is returned when the value is missing, so an absent value can't pass for the 0 some rows
    // expect.
    return GetRegDword(HKEY_CURRENT_USER, QString::fromLatin1(key), QString::fromLatin1(name), -99);
}

template <class W>
bool showAndActivate(W &form)
{
    form.show();
    // Returns false if the window never reports Activated.
    return QTest::qWaitFor([&] { return form.Activated(); });
}

// The pattern goes into the LIKE literal as given, so callers write [_] for a literal underscore.
// Names come back as schema.name, sorted by name, and a failed query gives an empty list.
QStringList objectsLike(ServerInfo &server, const QString &pattern)
{
    ado::Recordset rs;
    QStringList names;
    if (GetAdoRS(server, ado::adCmdText,
                 QStringLiteral("SELECT SCHEMA_NAME(schema_id) + '.' + name FROM sys.objects WHERE name LIKE N'")
                     + pattern + QStringLiteral("' ORDER BY name"),
                 rs, kDemo)
        == -1)
        return names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(0);
    return names;
}

} // namespace

class TestDevWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        QString error;
        QVERIFY2(toolfix::buildInstance(kInstance, {QStringLiteral("samples/QvnDemo_v1.sql")}, &error),
                 qPrintable(error));
    }

    void optionsDebugControls()
    {
        // The global is set so the refresh box shows 1000; it is checked again after Apply.
        glngGridRefreshMode = 1000;
        TextView view;
        // Width and height show in groups of thousands: boxes 0 and 1 hold the width, boxes 2 and
        // 3 the height.
        view.setPageWidth(21000);
        view.setPageHeight(16000);
        frmOptionsDebug form(&view);
        QCOMPARE(form.windowTitle(), QStringLiteral("Options - Debugging"));
        QCOMPARE(form.fraRefresh->title(), QStringLiteral("Refresh Rate"));
        QCOMPARE(form.fraFilter->title(), QStringLiteral("Filter Offline Databases"));
        QCOMPARE(form.fraTextControl->title(), QStringLiteral("Text Control Settings"));
        QCOMPARE(form.chkFilterOfflineDbs->text(), QStringLiteral("Filter offline databases"));
        QCOMPARE(form.cmdApply->text(), QStringLiteral("Apply"));
        QCOMPARE(form.cmdApply->toolTip(), QStringLiteral("Save the changes and keep Options window open"));
        QCOMPARE(form.cmdOK->toolTip(), QStringLiteral("Save the changes and close Options window"));
        QCOMPARE(form.cmdCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(form.cmdCancel->toolTip(), QStringLiteral("Cancel the changes and close Options window"));
        QCOMPARE(toolfix::indexed<QLabel>(&form, "lblPage", 1)->text(), QStringLiteral("New page width:"));
        // indexed finds the same widget as the txtGen array, so each box's Index property matches
        // its slot in the array.
        QCOMPARE(toolfix::indexed<QLineEdit>(&form, "txtGen", 3), form.txtGen[3]);
        QVERIFY(toolfix::indexed<QLabel>(&form, "lblInfo", 3)->text().startsWith(
            QStringLiteral("There are some performance issues related to the grid control")));
        QVERIFY(form.lblInfo4->text().contains(QStringLiteral("may slow down loading the data into the grid.  When lots")));
        QVERIFY(form.lblInfo6->text().endsWith(
            QStringLiteral("\r\n\r\nWhen this option is OFF, program displays all databases, regardless if they are "
                           "offline or not.")));
        QCOMPARE(form.txtRefresh->text(), QStringLiteral("1000"));
        QCOMPARE(form.txtGen[0]->text(), QStringLiteral("21,000"));
        QCOMPARE(form.txtGen[1]->text(), QStringLiteral("21,000"));
        QCOMPARE(form.txtGen[2]->text(), QStringLiteral("16,000"));
        QCOMPARE(form.txtGen[3]->text(), QStringLiteral("16,000"));

        // Digits and Backspace only; the refresh number is never written back.
        form.show();
        form.txtRefresh->clear();
        // Letters, the dot and the minus are dropped as they are typed, leaving 123.
        QTest::keyClicks(form.txtRefresh, QStringLiteral("1a2.-3"));
        QCOMPARE(form.txtRefresh->text(), QStringLiteral("123"));
        QTest::keyClick(form.txtRefresh, Qt::Key_Backspace);
        QCOMPARE(form.txtRefresh->text(), QStringLiteral("12"));
        // Enter and Esc leave the window open.
        QTest::keyClick(&form, Qt::Key_Escape);
        // Neither Escape nor Return closes the window.
        QTest::keyClick(&form, Qt::Key_Return);
        QVERIFY(form.isVisible());
        form.cmdApply->click();
        // Apply keeps 1000 although the box reads 12, so the refresh value is never saved.
        QCOMPARE(glngGridRefreshMode, 1000L);
    }

    void pageSize_data()
    {
        QTest::addColumn<QString>("typed");   // "<unchanged>" keeps what the box shows
        QTest::addColumn<long>("saved");
        // The unchanged box still reads "21,000" and is saved as 21000.
        QTest::newRow("unchanged") << "<unchanged>" << 21000L;
        QTest::newRow("cleared") << "" << 0L;
        QTest::newRow("grouped") << "22,500" << 22500L;
        // Surrounding blanks are trimmed before the number is read.
        QTest::newRow("plain") << " 30000 " << 30000L;
        QTest::newRow("letters") << "wide" << 0L;
        // A separator in the wrong place is saved as 0, not as 225.
        QTest::newRow("misplaced separator") << "2,25" << 0L;
    }

    void pageSize()
    {
        QFETCH(QString, typed);
        QFETCH(long, saved);
        TextView view;
        view.setPageWidth(21000);
        view.setPageHeight(15840);
        // The height is never typed, so every row expects the 15840 the view had; Apply writes the
        // height even when only the width box is touched.
        frmOptionsDebug form(&view);
        if (typed != QLatin1String("<unchanged>"))
            form.txtGen[1]->setText(typed);
        form.cmdApply->click();
        QCOMPARE(stored("Software\\QVN\\TXText", "PageWidth"), saved);
        QCOMPARE(stored("Software\\QVN\\TXText", "PageHeight"), 15840L);
    }

    void filterOfflineDbs()
    {
        // The store and the global both start off, so the window opens unchecked.
        SaveRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyServers), QStringLiteral("FilterOfflineDbs"), 0);
        gblnFilterOfflineDbs = false;
        TextView view;
        {
            frmOptionsDebug form(&view);
            QVERIFY(!form.chkFilterOfflineDbs->isChecked());
            form.show();
            form.chkFilterOfflineDbs->setChecked(true);
            // Apply writes the store and the global at once and leaves the window open.
            form.cmdApply->click();
            QCOMPARE(stored(kRegKeyServers, "FilterOfflineDbs"), 1L);
            QVERIFY(gblnFilterOfflineDbs);
            QVERIFY(form.isVisible());
            // Cancel after Apply keeps what Apply wrote.
            form.chkFilterOfflineDbs->setChecked(false);
            // Cancel only closes the window and does not undo what Apply saved.
            form.cmdCancel->click();
            QVERIFY(!form.isVisible());
            QCOMPARE(stored(kRegKeyServers, "FilterOfflineDbs"), 1L);
            QVERIFY(gblnFilterOfflineDbs);
        }
        frmOptionsDebug again(&view);
        QVERIFY(again.chkFilterOfflineDbs->isChecked());   // read afresh from the store
        again.show();
        again.chkFilterOfflineDbs->setChecked(false);
        // OK saves the unchecked box and closes the window.
        again.cmdOK->click();
        QVERIFY(!again.isVisible());
        QCOMPARE(stored(kRegKeyServers, "FilterOfflineDbs"), 0L);
        QVERIFY(!gblnFilterOfflineDbs);
    }

    void serverTexts()
    {
        ServerInfo s;
        s.strName = QStringLiteral("db1");
        s.blnSQLAuth = true;
        s.strLoginName = QStringLiteral("reader");
        s.strPassword = QStringLiteral("s3cret!");
        s.strMRUDb = QStringLiteral("Shop");
        s.lngRegIndex = 3;
        s.strVersion = QStringLiteral("15.0.2000.5");
        s.lngNumVersion = 15;
        s.blnAddSchema = true;
        qvntest::ScriptedAnswerer answerer;
        gudtServ[0] = s;
        // The second slot is an empty record, and it still gets its own block in the text.
        gudtServ[1] = ServerInfo();
        DebugShowServers();
        QCOMPARE(answerer.shown().size(), 1);
        const QString text = answerer.shown().at(0).text;
        // Both servers go into one message: a "Server n" line, then that record's debug text, with
        // a blank line between the blocks.
        QCOMPARE(text, QStringLiteral("Server 1\r\n") + ServerInfoDebugText(s) + QStringLiteral("\r\n\r\nServer 2\r\n")
                           + ServerInfoDebugText(ServerInfo()));
        // The password shows as eight stars while the login name shows in full.
        QVERIFY(text.contains(QStringLiteral("\r\nPassword: ********\r\n")));
        QVERIFY(text.contains(QStringLiteral("LoginName: reader")));
        QVERIFY(!text.contains(QStringLiteral("s3cret")));
        QCOMPARE(answerer.shown().at(0).icon, MsgIcon::None);
    }

    void serverVersionCommand()
    {
        // 815: the Source server's version, then both pane records, passwords masked.
        frmMain main{MainWindowHandlers{}};
        // The Source record gets a password and is copied to Target, so both pane records have a
        // password to mask.
        gudtServ[Source] = toolfix::localServer(kInstance);
        gudtServ[Source].blnSQLAuth = true;
        gudtServ[Source].strLoginName = QStringLiteral("dev");
        gudtServ[Source].strPassword = QStringLiteral("Pa55-word");
        gudtServ[Target] = gudtServ[Source];
        qvntest::ScriptedAnswerer answerer;
        // The command returns true and shows two messages: the Source server's version first, then
        // the records of both panes.
        QVERIFY(toolwindows::DeveloperCommand(main, 815));
        QCOMPARE(answerer.shown().size(), 2);
        QVERIFY(!answerer.shown().at(0).text.isEmpty());
        const QString servers = answerer.shown().at(1).text;
        QCOMPARE(servers.count(QStringLiteral("Password: ********")), 2);
        for (const MessageRecord &r : answerer.shown())
            QVERIFY(!r.text.contains(QStringLiteral("Pa55-word")));
        // The server slots are reset so later tests start from default records.
        gudtServ = {};
    }

    void objectSchema()
    {
        ServerInfo server = toolfix::localServer(kInstance);
        // sales.Discount must exist in the sample database, so the id is above 0.
        const long id = toolfix::objectId(server, kDemo, QStringLiteral("sales"), QStringLiteral("Discount"));
        QVERIFY(id > 0);
        qvntest::ScriptedAnswerer answerer;
        // For a real object two messages come: the version, name and id, then the schema.
        Debug_DebugGetObjSchemaById(server, otTable, kDemo, QStringLiteral("sales.Discount"), id);
        QCOMPARE(answerer.shown().size(), 2);
        QCOMPARE(answerer.shown().at(0).text,
                 QStringLiteral("Server ver: 15.0.2000.5, NumVersion = 15\r\n\r\nObject Name: sales.Discount\r\n\r\n"
                                "Object Id: %1").arg(id));
        QCOMPARE(answerer.shown().at(1).text, QStringLiteral("lstrSchema: sales"));
        // With id 0 and a bare name, only one more message comes.
        Debug_DebugGetObjSchemaById(server, otTable, kDemo, QStringLiteral("x"), 0);
        QCOMPARE(answerer.shown().size(), 3);
    }

    void stripComments()
    {
        const QString sample = frmSpare::GetSampleScript();
        // The sample ends with "GO\r\n", so the last piece of the split is empty and counts among
        // the 24.
        QCOMPARE(sample.split(QStringLiteral("\r\n")).size(), 24);
        QVERIFY(sample.endsWith(QStringLiteral("GO\r\n")));
        frmSpare form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(form.cmdOK->text(), QStringLiteral("&OK"));
        // OK runs StripCommentsFromProc on the upper box and writes the result to the lower one:
        // no comment markers remain, but the query text such as INNER JOIN does.
        form.cmdOK->click();
        const QString stripped = form.txtTXProc1->toPlainText();
        QCOMPARE(stripped, StripCommentsFromProc(form.txtTXProc0->toPlainText()));
        QVERIFY(!stripped.contains(QStringLiteral("--")));
        QVERIFY(!stripped.contains(QStringLiteral("/*")));
        QVERIFY(stripped.contains(QStringLiteral("INNER JOIN")));
        // An edited text gives its own result.
        form.txtTXProc0->setPlainText(QStringLiteral("SELECT 1 -- one\nSELECT 2"));
        // A second click uses the edited text, not the text the window started with.
        form.cmdOK->click();
        QCOMPARE(form.txtTXProc1->toPlainText(), StripCommentsFromProc(QStringLiteral("SELECT 1 -- one\nSELECT 2")));
    }

    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<long>("count");
        // A value exactly at the 10,000 limit is accepted.
        QTest::newRow("10000") << "10000" << "" << 10000L;
        // A count in groups of thousands, as the window shows it, is read as a plain number.
        QTest::newRow("10,000 as shown") << "10,000" << "" << 10000L;
        QTest::newRow("1,000 as shown") << "1,000" << "" << 1000L;
        // One over the limit is refused. n starts at -1 in counts, so the 0 expected on refused
        // rows shows that CountRefusal writes 0 on a refusal.
        QTest::newRow("10001") << "10001" << "Maximim number of objects cannot exceed 10,000." << 0L;
        QTest::newRow("0") << "0" << "Please enter positive value." << 0L;
        QTest::newRow("-5") << "-5" << "Please enter positive value." << 0L;
        // Blanks count as empty, which gets its own message apart from non-numeric text.
        QTest::newRow("empty") << "  " << "Please enter number of objects to be created." << 0L;
        QTest::newRow("letters") << "ten" << "Please enter numeric value." << 0L;
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(long, count);
        long n = -1;
        // The returned text is empty when the count is accepted.
        QCOMPARE(frmDebugCreateObjects::CountRefusal(text, &n), refusal);
        QCOMPARE(n, count);
    }

    void copyNames_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("format");
        QTest::addColumn<long>("number");
        QTest::addColumn<QString>("name");
        // The zeros of the format set a minimum width: 1 becomes 0001, after the separator.
        QTest::newRow("defaults") << "_" << "0000" << 1L << "usp_X_0001";
        QTest::newRow("empty format") << "_" << "" << 3L << "usp_X_3";
        // A format of blanks acts like an empty one: the number is used as it is.
        QTest::newRow("blank format") << "_" << "  " << 12L << "usp_X_12";
        QTest::newRow("empty separator") << "" << "0000" << 2L << "usp_X0002";
        // The separator is used as typed, surrounding spaces included.
        QTest::newRow("separator kept as typed") << " - " << "00" << 7L << "usp_X - 07";
        // A grouping format puts a comma into 1000.
        QTest::newRow("grouped format") << "_" << "#,##0" << 1000L << "usp_X_1,000";
        // A number wider than the zeros is not cut: 123 stays 123.
        QTest::newRow("more digits than zeros") << "_" << "00" << 123L << "usp_X_123";
    }

    void copyNames()
    {
        QFETCH(QString, separator);
        QFETCH(QString, format);
        QFETCH(long, number);
        QFETCH(QString, name);
        QCOMPARE(frmDebugCreateObjects::BuildObjectCopyName(QStringLiteral("usp_X"), separator, format, number), name);
    }

    void refusedSeparators_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::newRow("line break") << "\r\n";
        QTest::newRow("tab") << "\t";
        // The third refused separator is 130 characters long.
        QTest::newRow("too long") << QString(130, QLatin1Char('x'));
    }

    void refusedSeparators()
    {
        QFETCH(QString, separator);
        ServerInfo server = toolfix::localServer(kInstance);
        const long id = toolfix::objectId(server, kDemo, QStringLiteral("dbo"), QStringLiteral("usp_RepriceBook"));
        qvntest::ScriptedAnswerer answerer;
        frmDebugCreateObjects form(server, otProcedure, kDemo, QStringLiteral("usp_RepriceBook"), id);
        QVERIFY(showAndActivate(form));
        // Two copies are asked for, together with one of the refused separators.
        form.fedObjectsCount->setText(QStringLiteral("2"));
        form.fedSeparator->setText(separator);
        form.cmdOK->click();
        QCOMPARE(answerer.shown().size(), 1);
        QVERIFY(answerer.shown().at(0).text.endsWith(QStringLiteral("Please change the separator or the format.")));
        // The check shows that no copy of the procedure exists, so the refusal comes before
        // anything is created.
        QCOMPARE(objectsLike(server, QStringLiteral("usp[_]RepriceBook[^]%")), QStringList());
    }

    void countFieldInTheWindow()
    {
        ServerInfo server = toolfix::localServer(kInstance);
        qvntest::ScriptedAnswerer answerer;
        // With id 0 and an unknown name the create text shows its failure line, yet the count
        // field still works.
        frmDebugCreateObjects form(server, otProcedure, kDemo, QStringLiteral("nothing"), 0);
        QVERIFY(showAndActivate(form));
        QCOMPARE(form.txtCreate->toPlainText(), QStringLiteral("Couldn't generate SQL CREATE statement."));
        // Digits only, whole text selected on focus.
        form.fedObjectsCount->clear();
        // Only digits are kept as they are typed, which gives 1000.
        QTest::keyClicks(form.fedObjectsCount, QStringLiteral("1x0-0.0"));
        QCOMPARE(form.fedObjectsCount->text(), QStringLiteral("1000"));
        long count = 0;
        // A passing check rewrites the field in groups of thousands.
        QVERIFY(form.ValidateObjectsCount(&count));
        QCOMPARE(form.fedObjectsCount->text(), QStringLiteral("1,000"));
        // The field as it now reads passes the check again with the same count.
        QVERIFY(form.ValidateObjectsCount(&count));
        QCOMPARE(count, 1000L);
        form.fedObjectsCount->setText(QStringLiteral("10001"));
        // Over the limit, the check shows an information message and puts the focus back on the
        // count field.
        QVERIFY(!form.ValidateObjectsCount(&count));
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).icon, MsgIcon::Information);
        QCOMPARE(form.focusWidget(), form.fedObjectsCount);
    }

    void copies_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("listed");   // as the pane lists it
        // The listed name is the one the pane shows: the procedure without its schema, the table
        // with "dbo." in front.
        QTest::newRow("procedure") << long(otProcedure) << "sales" << "usp_PlaceOrder" << "usp_PlaceOrder";
        QTest::newRow("table with a primary key") << long(otTable) << "dbo" << "Discount" << "dbo.Discount";
    }

    void copies()
    {
        QFETCH(long, type);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, listed);
        ServerInfo server = toolfix::localServer(kInstance);
        const long id = toolfix::objectId(server, kDemo, schema, name);
        QVERIFY(id > 0);
        qvntest::ScriptedAnswerer answerer;
        // The long from the data column is turned back into an object type.
        frmDebugCreateObjects form(server, ObjectTypeOf(type), kDemo, listed, id);
        QCOMPARE(form.windowTitle(), QStringLiteral("Create Objects"));
        QCOMPARE(form.lblGen[0]->text(), QStringLiteral("Object Id: %1").arg(id));
        QCOMPARE(form.lblGen[1]->text(), QStringLiteral("Number of objects"));
        QCOMPARE(form.lblGen[3]->text(), QStringLiteral("Separator"));
        QCOMPARE(form.lblGen[4]->text(), QStringLiteral("Format"));
        QCOMPARE(form.lblGen[5]->text(), QString());
        QCOMPARE(form.fedSeparator->text(), QStringLiteral("_"));
        QCOMPARE(form.fedFormat->text(), QStringLiteral("0000"));
        QCOMPARE(form.btnTest->text(), QStringLiteral("&Test"));
        // The label names the database and the server the copies go to.
        QVERIFY(form.lblGen[2]->text().contains(QStringLiteral(" (Database: QvnDemo_v1, Server: (localdb)\\devwin)")));
        QVERIFY(showAndActivate(form));
        QVERIFY(!form.txtTXProc0->toPlainText().isEmpty());
        // The preview already shows the first copy's name, built with the default "_" and "0000".
        QVERIFY2(form.txtCreate->toPlainText().contains(name + QStringLiteral("_0001")),
                 qPrintable(form.txtCreate->toPlainText()));
        form.fedObjectsCount->setText(QStringLiteral("3"));
        // Return runs OK: exactly one message, "Done!", and the progress label stays at the last
        // copy.
        QTest::keyClick(&form, Qt::Key_Return);
        QVERIFY2(!answerer.shown().isEmpty(), "no message");
        QCOMPARE(answerer.shown().last().text, QStringLiteral("Done!"));
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(form.lblGen[5]->text(), QStringLiteral("Processing 3 of 3 ..."));
        // The copies are made in the same schema as the original and are listed sorted by name.
        QCOMPARE(objectsLike(server, name + QStringLiteral("[_]%")),
                 (QStringList{schema + QLatin1Char('.') + name + QStringLiteral("_0001"),
                              schema + QLatin1Char('.') + name + QStringLiteral("_0002"),
                              schema + QLatin1Char('.') + name + QStringLiteral("_0003")}));
        // Run again: the copies are dropped and made anew.
        form.cmdOK->click();
        // A second run still leaves three copies, not six.
        QCOMPARE(answerer.shown().last().text, QStringLiteral("Done!"));
        QCOMPARE(objectsLike(server, name + QStringLiteral("[_]%")).size(), 3);
    }

    void copyRefusedByServer()
    {
        // A named default of the table is copied under its own name: the server refuses
        // the first copy and the run ends there.
        ServerInfo server = toolfix::localServer(kInstance);
        // Author has a named default, which the copies carry under the same name.
        const long id = toolfix::objectId(server, kDemo, QStringLiteral("dbo"), QStringLiteral("Author"));
        qvntest::ScriptedAnswerer answerer;
        frmDebugCreateObjects form(server, otTable, kDemo, QStringLiteral("Author"), id);
        QVERIFY(showAndActivate(form));
        form.fedObjectsCount->setText(QStringLiteral("3"));
        form.cmdOK->click();
        // At least the server's error and the final abort message are shown.
        QVERIFY(answerer.shown().size() >= 2);
        QString all;
        for (const MessageRecord &r : answerer.shown())
            all += r.text + QLatin1Char('\n');
        QVERIFY2(all.contains(QStringLiteral("DF_Author_Country")), qPrintable(all));
        QCOMPARE(answerer.shown().last().text, QStringLiteral("Error occured - aborting."));
        // The progress label stops at the first copy.
        QCOMPARE(form.lblGen[5]->text(), QStringLiteral("Processing 1 of 3 ..."));
        // The failed first copy leaves no object behind.
        QCOMPARE(objectsLike(server, QStringLiteral("Author[_]%")), QStringList());
    }

    void execSpOnLocalServer()
    {
        ServerInfo server = toolfix::localServer(kInstance);
        qvntest::ScriptedAnswerer answerer;
        // The window works on the sample database, and Get and Update each fail with a report
        // naming a procedure that database lacks.
        frmExecSp form(server, kDemo);
        QCOMPARE(form.windowTitle(), QStringLiteral("Execute Stored Procedure"));
        for (const char *name : {"txt_empid", "txt_firstname", "txt_title", "txt_address", "cmd_get", "cmd_update",
                                 "cmdOK", "cmdCancel"})
            QVERIFY2(form.findChild<QWidget *>(QString::fromLatin1(name)), name);
        QCOMPARE(form.cmd_get->text(), QStringLiteral("Get"));
        QCOMPARE(form.cmd_update->text(), QStringLiteral("Update"));
        QVERIFY(showAndActivate(form));
        form.txt_empid->setText(QStringLiteral("1"));
        form.txt_firstname->setText(QStringLiteral("kept"));
        // Get fails with an error report that names empdetails and leaves the first-name box as it
        // was.
        form.cmd_get->click();
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).kind, QStringLiteral("frmErrorReport"));
        QVERIFY2(answerer.shown().at(0).text.contains(QStringLiteral("empdetails")), qPrintable(answerer.shown().at(0).text));
        QCOMPARE(form.txt_firstname->text(), QStringLiteral("kept"));
        // Update fails the same way and names update_empdetails.
        form.cmd_update->click();
        QCOMPARE(answerer.shown().size(), 2);
        QVERIFY(answerer.shown().at(1).text.contains(QStringLiteral("update_empdetails")));
        // OK and Enter do nothing; Esc closes.
        form.cmdOK->click();
        // Neither OK nor Return closes the window; only Escape closes it.
        QTest::keyClick(&form, Qt::Key_Return);
        QVERIFY(form.isVisible());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestDevWindows)
#include "tst_devwindows.moc"
