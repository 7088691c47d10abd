// The Tools commands that list every ignored column, as the program attaches them at
// start-up: each is enabled and opens the report window of its list.

#include "TestSupport.h"

#include "catalog/IgnoredColumns.h"
#include "catalog/Servers.h"
#include "catalogui/frmIgnoreColumnsView.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"

#include "platform/widgets/Grid.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QtTest>

class TestIgnoredColumnsCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        MessageService::setUnattended(true);  // nothing here may wait for a person
        SetFilePaths();
        gudtServ = {};
        ServerInfo local;
        local.strName = QStringLiteral("(localdb)\\Shell");
        local.blnLocalDb = true;
        QVERIFY(SaveServer(local));
        LoadSettings();
        LoadServers();
        QVERIFY(SaveIgnoredColumns(2, IgnoredColumnsKey(QStringLiteral("S"), QStringLiteral("D"),
                                                        ObjectRef{QStringLiteral("sales"), QStringLiteral("T"), 0}),
                                   {QStringLiteral("C")}, 1));
        MessageService::setUnattended(false);
    }

    void commandOpensTheReport_data()
    {
        QTest::addColumn<long>("id");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("rows");
        QTest::newRow("510") << 510L << "Ignore Columns - Data Comparison" << 1;
        QTest::newRow("511") << 511L << "Ignore Columns - Structure Comparison" << 2;
    }
    void commandOpensTheReport()
    {
        QFETCH(long, id);
        QFETCH(QString, caption);
        QFETCH(int, rows);
        qvntest::ScriptedAnswerer answers;
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return window.Activated(); }, 2000));
        QVERIFY(window.CommandAction(id)->isEnabled());

        QString shownCaption;
        int shownRows = -1;
        QTimer::singleShot(0, [&]() {
            (void)QTest::qWaitFor([]() { return qobject_cast<frmIgnoreColumnsView *>(QApplication::activeModalWidget()); });
            auto *view = qobject_cast<frmIgnoreColumnsView *>(QApplication::activeModalWidget());
            if (!view)
                return;
            shownCaption = view->windowTitle();
            shownRows = view->findChild<Grid *>(QStringLiteral("vsfGrid"))->rows();
            view->done(QDialog::Rejected);
        });
        window.CommandBars_Execute(id);
        QCOMPARE(shownCaption, caption);
        QCOMPARE(shownRows, rows);
    }
};

QTEST_MAIN(TestIgnoredColumnsCommands)
#include "tst_ignoredcolumnscommands.moc"
