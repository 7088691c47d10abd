// The main window's bulk structure commands once attached: Compare All and the commands
// of one type are offered (print-all comes with the one-pair commands, not with these);
// Compare All refuses a pane without a database, and closed without a run shows no report.

#include "TestSupport.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "mainwindow/CompareAllCommands.h"
#include "mainwindow/frmMain.h"
#include "platform/widgets/CheckList.h"
#include "structure/frmCompareAll.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestCompareAllCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
    }

    void attached()
    {
        frmMain form(MainWindowHandlers{});
        QVERIFY(!form.IsCommandAvailable(202));
        QVERIFY(!form.IsCommandAvailable(205));
        AttachCompareAllCommands(form);
        for (long id : {202L, 205L, 221L, 231L, 247L})
            QVERIFY2(form.IsCommandAvailable(id), qPrintable(QString::number(id)));
        QVERIFY(!form.IsCommandAvailable(250));

        // No database listed in a pane: the refusal, no dialog, no report.
        bool dialogSeen = false;
        const auto cancelDialog = [&] {
            QTimer::singleShot(50, [&] {
                if (auto *d = qobject_cast<frmCompareAll *>(QApplication::activeModalWidget())) {
                    dialogSeen = true;
                    d->cmdCancel->click();
                }
            });
        };
        MessageService::clearHistory();
        cancelDialog();
        form.handlers().cmdCompareAll_Click();
        QTest::qWait(100);
        QVERIFY(!dialogSeen);
        QCOMPARE(m_answers.shown().size(), 1);
        QCOMPARE(m_answers.shown().first().text, QStringLiteral("Cannot compare - the list of databases is empty."));
        QCOMPARE(m_answers.shown().first().title, QStringLiteral("Cannot Compare"));

        // Both panes list a database: the dialog opens; closed without a run, no report.
        for (int s = 0; s < 2; ++s) {
            gudtServ[s].strName = QStringLiteral("(localdb)\\Listed");
            form.pvlDb[s]->setProperty("Tag", QStringLiteral("OFF"));
            form.pvlDb[s]->addItem({s == 0 ? QStringLiteral("SrcDb") : QStringLiteral("TgtDb")});
            form.pvlDb[s]->setListIndex(0);
            form.pvlDb[s]->setProperty("Tag", QString());
        }
        MessageService::clearHistory();
        cancelDialog();
        form.handlers().cmdCompareAll_Click();
        gudtServ = {};
        QVERIFY(dialogSeen);
        QVERIFY(m_answers.shown().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

private:
    qvntest::ScriptedAnswerer m_answers;
};

QTEST_MAIN(TestCompareAllCommands)
#include "tst_compareallcommands.moc"
