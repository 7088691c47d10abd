// Attach Database on a scratch local-server instance: the checks in order, single-file
// and two-file attaches of a detached database under a new name, names and paths with
// quotes and brackets, a server's refusal, and the main window's command around it.

#include "ToolFixture.h"
#include "TestSupport.h"

#include "catalog/DataAccess.h"
#include "core/AppPaths.h"
#include "core/CFileDialog.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "toolwindows/ToolWindowHandlers.h"
#include "toolwindows/frmAttachDb.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Every test here uses this one instance. initTestCase builds it once, so a database attached by
// one test function is still there in the next.
const QString kInstance = QStringLiteral("attach");

QString instanceFolder()
{
    return localserver::Instances::folder(kInstance);
}

/// Creates a database with one table and detaches it; returns its data file.
QString detachedDatabase(const QString &name)
{
    // One script text with GO between batches creates the database, stores one row with id 7,
    // switches to master and detaches it. The data file is left in the instance folder with no
    // database using it.
    QString error;
    const bool made = toolfix::runSql(kInstance, QString(),
                                      QStringLiteral("CREATE DATABASE %1\nGO\nUSE %1\nGO\n"
                                                     "CREATE TABLE dbo.Kept (id int)\nGO\n"
                                                     "INSERT INTO dbo.Kept (id) VALUES (7)\nGO\n"
                                                     "USE master\nGO\nEXEC sp_detach_db '%1'\nGO\n")
                                          .arg(name),
                                      &error);
    // A failure is only logged; callers check that the returned file exists.
    if (!made)
        qWarning() << error;
    // The path is built whether or not the script worked, on the rule that the data file is named
    // after the database and lies in the instance folder.
    return instanceFolder() + QLatin1Char('/') + name + QStringLiteral(".mdf");
}

QStringList databases()
{
    ServerInfo server = toolfix::localServer(kInstance);
    ado::Recordset rs;
    QStringList names;
    // The names come from master and are sorted, so two snapshots of the list compare equal when
    // nothing changed; a failed query gives an empty list.
    if (GetAdoRS(server, ado::adCmdText, QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"), rs,
                 QStringLiteral("master"))
        == -1)
        return names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.text(0);
    return names;
}

std::unique_ptr<frmAttachDb> openWindow()
{
    // The window is shown non-modally and then waited on until Activated is true; on timeout the
    // result is null, which each test checks.
    auto form = std::make_unique<frmAttachDb>();
    form->show();
    if (!QTest::qWaitFor([&] { return form->Activated(); }))
        return nullptr;
    return form;
}

} // namespace

class TestAttachDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The test home is reset before the instance is built with no scripts. The Source slot is
        // then pointed at it, because the attach window works on gudtServ[Source].
        qvntest::resetTestHome();
        QString error;
        QVERIFY2(toolfix::buildInstance(kInstance, {}, &error), qPrintable(error));
        gudtServ[Source] = toolfix::localServer(kInstance);
    }

    void controls()
    {
        auto form = openWindow();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Attach Database"));
        QCOMPARE(toolfix::indexed<QLabel>(form.get(), "lblGen", 0)->text(),
                 QStringLiteral("Specify database name and files to be attached to Source Server"));
        QCOMPARE(toolfix::indexed<QLabel>(form.get(), "lblGen", 3)->text(), QStringLiteral("Database Name:"));
        QCOMPARE(toolfix::indexed<QLabel>(form.get(), "lblGen", 1)->text(), QStringLiteral("Database File:"));
        QCOMPARE(toolfix::indexed<QLabel>(form.get(), "lblGen", 2)->text(), QStringLiteral("Log File:"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(toolfix::indexed<QLineEdit>(form.get(), "txtPath", i));
        QCOMPARE(toolfix::indexed<QPushButton>(form.get(), "cmdFileSelect", 1)->text(), QStringLiteral("..."));
        QCOMPARE(form->chkAttachSingleFile->text(), QStringLiteral("Attach single file"));
        QVERIFY(!form->chkAttachSingleFile->isChecked());
        QCOMPARE(form->lblInfo->text(),
                 QStringLiteral("When option \"Attach single file\" is used, the server builds a new log file and performs "
                                "additional cleanup work to remove replication from the newly attached database."));
        QCOMPARE(form->cmdOK->text(), QStringLiteral("&Attach"));
        QCOMPARE(form->cmdHelp->text(), QStringLiteral("Help"));
        QCOMPARE(form->cmdHelp->toolTip(), QStringLiteral("Display help file (F1)"));
        QCOMPARE(form->cmdCancel->text(), QStringLiteral("Cancel"));

        // The single-file switch empties, greys and locks the log box, and back.
        form->txtPath[1]->setText(QStringLiteral("x.ldf"));
        // The click must clear the text set just before, not only lock the box.
        form->chkAttachSingleFile->click();
        QCOMPARE(form->txtPath[1]->text(), QString());
        QVERIFY(!form->txtPath[1]->isEnabled());
        QVERIFY(form->txtPath[1]->isReadOnly());
        // The locked box gets a grey base colour (E0 in each channel), and it turns white (FF)
        // again when unlocked.
        QCOMPARE(form->txtPath[1]->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
        QVERIFY(!form->cmdFileSelect[1]->isEnabled());
        form->chkAttachSingleFile->click();
        QVERIFY(form->txtPath[1]->isEnabled());
        QVERIFY(!form->txtPath[1]->isReadOnly());
        QCOMPARE(form->txtPath[1]->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
        QVERIFY(form->cmdFileSelect[1]->isEnabled());
    }

    void fileDialog()
    {
        QString title, folder;
        QStringList filters;
        // The runner replaces the modal file dialog. It records the title, the starting folder and
        // the filters the window set up, then picks a file and returns true as if Open were
        // pressed.
        CFileDialog::setRunner([&](QFileDialog &dialog) {
            title = dialog.windowTitle();
            folder = dialog.directory().absolutePath();
            filters = dialog.nameFilters();
            dialog.selectFile(instanceFolder() + QStringLiteral("/picked.mdf"));
            return true;
        });
        auto form = openWindow();
        QVERIFY(form);
        form->cmdFileSelect[0]->click();
        QCOMPARE(title, QStringLiteral("Select Database File"));
        // The data-file dialog starts in the instance folder.
        QCOMPARE(folder, QDir(instanceFolder()).absolutePath());
        QCOMPARE(filters.value(0), QStringLiteral("SQL Server Database files (*.mdf) (*.mdf)"));
        QVERIFY(form->txtPath[0]->text().endsWith(QStringLiteral("/picked.mdf")));
        // Cancel leaves the box as it was.
        CFileDialog::setRunner([&](QFileDialog &dialog) {
            title = dialog.windowTitle();
            // Returning false is taken as a cancel.
            return false;
        });
        form->txtPath[1]->setText(QStringLiteral("kept.ldf"));
        form->cmdFileSelect[1]->click();
        // The runner is cleared before the comparisons, because a failing QCOMPARE returns at once
        // and would leave the stub in place for later tests.
        CFileDialog::setRunner({});
        QCOMPARE(title, QStringLiteral("Select Log File"));
        QCOMPARE(form->txtPath[1]->text(), QStringLiteral("kept.ldf"));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");   // "<existing>" is an existing file
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focused");
        // The focused column indexes txtPath: 2 is the name box, 0 the data file and 1 the log
        // file. A name made of a single blank counts as missing.
        QTest::newRow("1 no name") << " " << "<existing>" << "<existing>" << false
                                   << "Please specify database name." << 2;
        QTest::newRow("2 no data file") << "Db" << "" << "<existing>" << false << "Please specify database file." << 0;
        // A log box holding only spaces counts as empty.
        QTest::newRow("3 no log file") << "Db" << "<existing>" << "  " << false << "Please specify log file." << 1;
        QTest::newRow("4 data file missing") << "Db" << "/nowhere/x.mdf" << "<existing>" << false
                                             << "File /nowhere/x.mdf doesn't exist." << 0;
        QTest::newRow("5 log file missing") << "Db" << "<existing>" << "/nowhere/x.ldf" << false
                                            << "File /nowhere/x.ldf doesn't exist." << 1;
        // With both files missing only the data-file message shows, which proves the data file is
        // checked before the log file.
        QTest::newRow("4 before 5") << "Db" << "/nowhere/x.mdf" << "/nowhere/x.ldf" << false
                                    << "File /nowhere/x.mdf doesn't exist." << 0;
    }

    void checks()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QString, log);
        QFETCH(bool, single);
        QFETCH(QString, message);
        QFETCH(int, focused);
        // The file is recreated empty for each row. Only its existence matters, because every row
        // is refused before anything is attached.
        const QString existing = qvntest::testHome() + QStringLiteral("/existing.mdf");
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The answerer records each message instead of showing it, so the shown list below holds
        // only this row's messages.
        qvntest::ScriptedAnswerer answerer;
        auto form = openWindow();
        QVERIFY(form);
        form->chkAttachSingleFile->setChecked(single);
        form->txtPath[2]->setText(name);
        form->txtPath[0]->setText(file == QLatin1String("<existing>") ? existing : file);
        form->txtPath[1]->setText(log == QLatin1String("<existing>") ? existing : log);
        // The form gets the focus so that Return goes to it and runs the same checks as Attach.
        form->setFocus();
        QTest::keyClick(form.get(), Qt::Key_Return);
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).text, message);
        QCOMPARE(answerer.shown().at(0).icon, MsgIcon::Exclamation);
        QCOMPARE(answerer.shown().at(0).title, QStringLiteral("Quorvane"));
        // The failing check moves the focus to the box at fault.
        QCOMPARE(form->focusWidget(), form->txtPath[focused]);
        QVERIFY(form->isVisible());
        // After a refusal the window stays open and nothing is attached.
        QVERIFY(!form->Attached());
    }

    void realServerPathsAreItsOwn()
    {
        // A server that is not on this machine checks its own paths: nothing is checked
        // here, and its refusal is what the user reads.
        gudtServ[Source] = ServerInfo();
        // A fresh ServerInfo with only a network-style name is used, so none of the local-instance
        // fields are set.
        gudtServ[Source].strName = QStringLiteral("127.0.0.1,1");
        auto form = openWindow();
        QVERIFY(form);
        form->txtPath[2]->setText(QStringLiteral("Db"));
        form->txtPath[0]->setText(QStringLiteral("D:\\Data\\Db.mdf"));
        form->txtPath[1]->setText(QStringLiteral("D:\\Data\\Db_log.ldf"));
        // These paths don't exist on this machine, yet ValidateData accepts them.
        QVERIFY(form->ValidateData());
        // Source is put back for the later tests; this line is skipped if an earlier check fails.
        gudtServ[Source] = toolfix::localServer(kInstance);
    }

    void attachSingleThenWithLog()
    {
        // ScratchOne's data file now exists with no database using it, as the next two lines
        // confirm.
        const QString file = detachedDatabase(QStringLiteral("ScratchOne"));
        QVERIFY(QFile::exists(file));
        QVERIFY(!databases().contains(QStringLiteral("ScratchOne")));
        qvntest::ScriptedAnswerer answerer;
        {
            auto form = openWindow();
            QVERIFY(form);
            // The surrounding spaces are trimmed, since the database later shows up as "Renamed".
            form->txtPath[2]->setText(QStringLiteral(" Renamed "));
            form->txtPath[0]->setText(file);
            // The single-file attach is made with the log box empty and locked.
            form->chkAttachSingleFile->click();
            form->cmdOK->click();
            QCOMPARE(answerer.shown().size(), 1);
            QCOMPARE(answerer.shown().at(0).text, QStringLiteral("Attached Successfully"));
            QCOMPARE(answerer.shown().at(0).icon, MsgIcon::None);
            QVERIFY(form->Attached());
            // A success closes the window, and Attached stays true afterwards.
            QVERIFY(!form->isVisible());
        }
        // This runs after the form is destroyed, so the attach outlives the window.
        QVERIFY(databases().contains(QStringLiteral("Renamed")));
        ServerInfo server = toolfix::localServer(kInstance);
        // The row stored before the detach (id 7) reads back under the new name.
        QCOMPARE(toolfix::scalar(server, QStringLiteral("Renamed"), QStringLiteral("SELECT id FROM dbo.Kept")),
                 QStringLiteral("7"));

        // Detached again and attached with a log file through the command of the main window.
        QString error;
        // Renamed is detached again so its data file is free for the next attach.
        QVERIFY2(toolfix::runSql(kInstance, QString(), QStringLiteral("EXEC sp_detach_db 'Renamed'"), &error),
                 qPrintable(error));
        // An empty file at the log path gets past the window's existence check for the log box.
        const QString log = instanceFolder() + QStringLiteral("/Renamed_log.ldf");
        QFile l(log);
        QVERIFY(l.open(QIODevice::WriteOnly));
        l.close();
        // The scripted answers and the message history are cleared so the shown counts below start
        // from here.
        answerer.answers.clear();
        MessageService::clearHistory();
        MainWindowHandlers handlers;
        QList<bool> reloads;
        // The main window's reload is recorded instead of run: each call appends its flag, so the
        // list shows how many reloads happened and with what argument.
        handlers.InitializeDisplay = [&reloads](bool mru) { reloads << mru; };
        frmMain main(handlers);
        gudtServ[Source] = toolfix::localServer(kInstance);
        // The command needs a database listed in the Source pane before it opens the window.
        main.pvlDb[Source]->addItem({QStringLiteral("master")});
        main.pvlDb[Source]->setListIndex(0);
        // The watch is armed before the command, because the command opens a modal window and
        // returns only when it closes. The timer fills in the window from inside that modal loop.
        // The unique_ptr deletes the timer if no window ever comes.
        std::unique_ptr<QTimer> watch(toolfix::whenModal<frmAttachDb>(
            [&](frmAttachDb *form) {
                form->txtPath[2]->setText(QStringLiteral("Again"));
                form->txtPath[0]->setText(file);
                form->txtPath[1]->setText(log);
                form->cmdOK->click();
            },
            [](frmAttachDb *form) { return form->Activated(); }));
        toolwindows::MenuToolsAttachDb(main);
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).text, QStringLiteral("Attached Successfully"));
        // One successful attach gives exactly one reload, called with true.
        QCOMPARE(reloads, QList<bool>{true});
        QVERIFY(databases().contains(QStringLiteral("Again")));

        // Cancel: nothing reloads.
        watch.reset(toolfix::whenModal<frmAttachDb>([](frmAttachDb *form) { form->cmdCancel->click(); },
                                                    [](frmAttachDb *form) { return form->Activated(); }));
        // Cancel leaves the reload list as it was.
        toolwindows::MenuToolsAttachDb(main);
        QCOMPARE(reloads, QList<bool>{true});

        // No database shown in the Source pane: the command refuses.
        main.pvlDb[Source]->clear();
        // With no database listed, no window opens and the refusal becomes the second recorded
        // message.
        toolwindows::MenuToolsAttachDb(main);
        QCOMPARE(answerer.shown().size(), 2);
        QCOMPARE(answerer.shown().at(1).text, QStringLiteral("Please connect to the server first."));
        QCOMPARE(answerer.shown().at(1).icon, MsgIcon::Exclamation);
    }

    void quotesAndBracketsAttachIntact()
    {
        const QString file = detachedDatabase(QStringLiteral("ScratchTwo"));
        // Both the folder name and the file name below contain a single quote and brackets.
        const QString folder = qvntest::testHome() + QStringLiteral("/it's [odd]");
        QVERIFY(QDir().mkpath(folder));
        const QString moved = folder + QStringLiteral("/da'ta].mdf");
        // The data file is moved, so the attach has to find it under the awkward path.
        QVERIFY(QFile::rename(file, moved));
        const QString name = QStringLiteral("O'Neil]s [db]");
        qvntest::ScriptedAnswerer answerer;
        auto form = openWindow();
        QVERIFY(form);
        form->txtPath[2]->setText(name);
        form->txtPath[0]->setText(moved);
        form->chkAttachSingleFile->setChecked(true);
        // setChecked does not emit clicked, so the click handler is called directly to run the
        // same log-box handling as a click.
        form->chkAttachSingleFile_Click();
        form->cmdOK->click();
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).text, QStringLiteral("Attached Successfully"));
        // The name with a quote and a closing bracket appears in the list unchanged.
        QVERIFY(databases().contains(name));
        ServerInfo server = toolfix::localServer(kInstance);
        // The quote is doubled inside the literal. The stored path equals the moved path, so the
        // path reached the server unaltered.
        QCOMPARE(toolfix::scalar(server, QStringLiteral("master"),
                                 QStringLiteral("SELECT filename FROM sysdatabases WHERE name = N'O''Neil]s [db]'")),
                 moved);
    }

    void linksToFilesInUse_data()
    {
        QTest::addColumn<QString>("target");    // "master" or an attached database
        QTest::addColumn<bool>("symbolic");
        // Each target is reached once through a hard link and once through a symbolic link.
        QTest::newRow("hard link to master") << "master" << false;
        QTest::newRow("symbolic link to master") << "master" << true;
        QTest::newRow("hard link to an attached database") << "Held" << false;
        QTest::newRow("symbolic link to an attached database") << "Held" << true;
    }

    void linksToFilesInUse()
    {
        // A file the instance already has, reached by another name: refused as the same path
        // is, and nothing of master or the database changes.
        ServerInfo server = toolfix::localServer(kInstance);
        // Held is attached on the first row only and kept for the rest; it is attached straight on
        // the server, not through the window.
        if (!databases().contains(QStringLiteral("Held"))) {
            const QString held = detachedDatabase(QStringLiteral("Held"));
            QString error;
            QVERIFY2(toolfix::runSql(kInstance, QString(), QStringLiteral("EXEC sp_attach_single_file_db 'Held', N'%1'").arg(held), &error),
                     qPrintable(error));
        }
        QFETCH(QString, target);
        QFETCH(bool, symbolic);
        // The path comes from sysdatabases, so the link points at the file the instance really
        // holds open.
        const QString file = toolfix::scalar(server, QStringLiteral("master"),
                                             QStringLiteral("SELECT filename FROM sysdatabases WHERE name = '%1'").arg(target));
        QVERIFY(QFile::exists(file));
        const QString folder = qvntest::testHome() + QStringLiteral("/links");
        QVERIFY(QDir().mkpath(folder));
        const QString link = folder + (symbolic ? QStringLiteral("/soft.mdf") : QStringLiteral("/hard.mdf"));
        // A leftover link from an earlier run is removed first, because link and symlink fail when
        // the name already exists.
        QFile::remove(link);
        const int made = symbolic ? ::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData())
                                  : ::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData());
        // On failure the check reports the errno text of the link call.
        QVERIFY2(made == 0, qPrintable(QString::fromLocal8Bit(strerror(errno))));
        // The database list and the count of master's objects are taken now to prove afterwards
        // that the refusal changed nothing.
        const QStringList before = databases();
        const QString masterObjects = QStringLiteral("SELECT COUNT(*) FROM sysobjects");
        const QString objectsBefore = toolfix::scalar(server, QStringLiteral("master"), masterObjects);

        qvntest::ScriptedAnswerer answerer;
        auto form = openWindow();
        QVERIFY(form);
        form->txtPath[2]->setText(QStringLiteral("Twice"));
        form->txtPath[0]->setText(link);
        form->chkAttachSingleFile->click();
        form->cmdOK->click();
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).icon, MsgIcon::Critical);
        // The refusal names the link path, not the file it points to.
        QCOMPARE(answerer.shown().at(0).text,
                 QStringLiteral("Unable to open the physical file \"%1\". Operating system error 32: \"32(The process cannot access the file "
                                "because it is being used by another process.)\".").arg(link));
        QVERIFY(!form->Attached());
        // The link is removed before the checks below, which return early on failure.
        QFile::remove(link);

        // Nothing changed: no new database, the same object count in master, and Held still holds
        // its row with id 7. DB_NAME shows each connection lands in the database it asked for.
        QCOMPARE(databases(), before);
        QCOMPARE(toolfix::scalar(server, QStringLiteral("master"), masterObjects), objectsBefore);
        QCOMPARE(toolfix::scalar(server, QStringLiteral("master"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("master"));
        QCOMPARE(toolfix::scalar(server, QStringLiteral("Held"), QStringLiteral("SELECT id FROM dbo.Kept")), QStringLiteral("7"));
        QCOMPARE(toolfix::scalar(server, QStringLiteral("Held"), QStringLiteral("SELECT DB_NAME()")), QStringLiteral("Held"));
    }

    void serverRefusal()
    {
        // The file has the .mdf extension but holds plain text.
        const QString text = instanceFolder() + QStringLiteral("/x.mdf");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database\r\n");
        f.close();
        qvntest::ScriptedAnswerer answerer;
        auto form = openWindow();
        QVERIFY(form);
        form->txtPath[2]->setText(QStringLiteral("FromText"));
        form->txtPath[0]->setText(text);
        // With single-file on, there is no log file for the window to check.
        form->chkAttachSingleFile->click();
        form->cmdOK->click();
        QCOMPARE(answerer.shown().size(), 1);
        QCOMPARE(answerer.shown().at(0).icon, MsgIcon::Critical);
        QCOMPARE(answerer.shown().at(0).title, QStringLiteral("Quorvane"));
        // Only part of the server's wording is compared, and the full text is printed on failure.
        QVERIFY2(answerer.shown().at(0).text.contains(QStringLiteral("is not a valid database file header")),
                 qPrintable(answerer.shown().at(0).text));
        // The server's refusal keeps the window open for another try, and nothing is attached.
        QVERIFY(form->isVisible());
        QVERIFY(!form->Attached());
        QVERIFY(!databases().contains(QStringLiteral("FromText")));

        // A name in use: the server says so, and the window stays for another try.
        form->txtPath[2]->setText(QStringLiteral("master"));
        // The same file is tried again under a name that is already taken.
        form->cmdOK->click();
        QCOMPARE(answerer.shown().size(), 2);
        QVERIFY(answerer.shown().at(1).text.contains(QStringLiteral("already exists")));
        QVERIFY(form->isVisible());
    }
};

QTEST_MAIN(TestAttachDb)
#include "tst_attachdb.moc"
