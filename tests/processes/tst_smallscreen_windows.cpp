// Every window the program opens, on a 640 x 480 screen whose windows have frames: its
// frame lies inside the screen's available area, its buttons are inside the window,
// unclipped and not squeezed, so that each can be reached and pressed, and each text that
// wraps has the height its lines need (scrolling where the window has no room for it). Each window is
// opened the way the program opens it (its ShowUp), checked while it runs, then closed.

#include "LocalFixture.h"
#include "SmallScreen.h"
#include "TestSupport.h"

#include "catalog/Servers.h"
#include "catalogui/frmAddServer.h"
#include "catalogui/frmDeleteServer.h"
#include "catalogui/frmFilterBySchema.h"
#include "catalogui/frmIgnoreColumnsAdd.h"
#include "catalogui/frmIgnoreColumnsView.h"
#include "comparison/SavedProcess.h"
#include "core/AppPaths.h"
#include "core/HelpSupport.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/frmErrorReport.h"
#include "core/frmHelp.h"
#include "processes/frmOptions.h"
#include "processes/frmSaveCompRun.h"
#include "processes/frmSaveComparison.h"
#include "structure/frmColorSchema.h"
#include "structure/frmCompareText.h"
#include "structure/frmListObjects.h"
#include "structure/frmReport.h"
#include "tabledata/frmCompareDataOptions.h"
#include "tabledata/frmCompareDataValidation.h"
#include "tabledata/frmDataAnalyze.h"
#include "tabledata/frmDataView.h"
#include "toolwindows/frmAbout_NEW.h"
#include "toolwindows/frmAttachDb.h"
#include "toolwindows/frmSearchForObject_Gen.h"
#include "toolwindows/frmTip.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kInstance = QStringLiteral("Small");
const QString kDb1 = QStringLiteral("QvnDemo_v1");
const QString kDb2 = QStringLiteral("QvnDemo_v2");

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool insideScrollArea(QWidget *w, QWidget *window)
{
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea *>(p))
            return true;
    return false;
}

/// What keeps a user from reaching the window or one of its buttons on this screen.
QStringList fitFaults(QWidget *window)
{
    QStringList faults;
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!area.contains(frame))
        faults << QStringLiteral("frame %1 outside %2").arg(rectText(frame), rectText(area));
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (!b->isVisible() || insideScrollArea(b, window))
            continue;
        const QString name = b->objectName().isEmpty() ? b->text() : b->objectName();
        const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
        if (!window->rect().contains(r))
            faults << QStringLiteral("%1 at %2 outside the window").arg(name, rectText(r));
        else if (b->visibleRegion().boundingRect() != b->rect())
            faults << QStringLiteral("%1 clipped").arg(name);
        // A button made narrow on purpose ("...") is as narrow as it was made.
        if (b->width() < qMin(b->minimumSizeHint().width(), b->maximumWidth()))
            faults << QStringLiteral("%1 squeezed to %2 px").arg(name).arg(b->width());
    }
    // A text that wraps is as tall as its lines need (where there is no room, it scrolls).
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisible() || !l->wordWrap() || l->text().isEmpty())
            continue;
        const int needed = l->heightForWidth(l->width());
        if (l->height() < needed)
            faults << QStringLiteral("%1 \"%2...\" cut to %3 of %4 px")
                          .arg(l->objectName(), l->text().left(30))
                          .arg(l->height())
                          .arg(needed);
    }
    return faults;
}

/// Runs `check` on the first visible top-level window named `name` once it is up, then
/// closes it; `found` tells whether it came up.
void whenUp(const QString &name, std::function<void(QWidget *)> check, bool *found)
{
    *found = false;
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != name || !w->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            *found = true;
            // Its first activation (a load or a read) comes and goes first.
            QTimer::singleShot(150, w, [w, check] {
                check(w);
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->done(QDialog::Rejected);
                else
                    w->close();
            });
            return;
        }
    });
    timer->start();
}

} // namespace

class TestSmallScreenWindows : public QObject
{
    Q_OBJECT

    QHash<QString, std::function<void()>> m_open;
    ServerInfo m_server;

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        gstrAppPath = QStringLiteral(QVN_BINARY_DIR "/");
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(640, 480));
        QString error;
        QVERIFY2(qvnfix::buildInstance(kInstance, localserver::VersionProfile::Current,
                                       {QStringLiteral("samples/QvnDemo_v1.sql"), QStringLiteral("samples/QvnDemo_v2.sql")},
                                       &error),
                 qPrintable(error));
        m_server = qvnfix::localServer(kInstance);
        QVERIFY(SaveServer(m_server));
        LoadSettings();
        LoadServers();
        gudtServ[0] = m_server;
        gudtServ[1] = m_server;
        const long bookId = qvnfix::objectId(m_server, kDb1, QStringLiteral("dbo"), QStringLiteral("Book"));
        QVERIFY(bookId > 0);
        const QString report = QStringLiteral("A line of a report\r\n").repeated(200);

        m_open = {
            {QStringLiteral("frmAddServer"), [] { bool added = false; frmAddServer::ShowUp(added); }},
            {QStringLiteral("frmDeleteServer"), [] { bool deleted = false; frmDeleteServer::ShowUp(deleted); }},
            {QStringLiteral("frmReport"), [report] {
                 ReportParams p;
                 p.Caption = QStringLiteral("Database Information");
                 frmReport::ShowUp(p, report);
             }},
            {QStringLiteral("frmOptions"), [] { frmOptions::ShowUp(); }},
            {QStringLiteral("frmListObjects"), [] { frmListObjects::ShowUp(kDb1, kDb2, otTable); }},
            {QStringLiteral("frmIgnoreColumnsView"), [] { frmIgnoreColumnsView::ShowUp(1); }},
            {QStringLiteral("frmIgnoreColumnsAdd"), [this] {
                 bool saved = false;
                 long count = 0;
                 frmIgnoreColumnsAdd::ShowUp(1, Source, m_server.strName, kDb1, QStringLiteral("Book"), 0, saved, count);
             }},
            {QStringLiteral("frmFilterBySchema"), [] {
                 frmFilterBySchema::ShowUp({QStringLiteral("dbo"), QStringLiteral("sales")}, ftSchema, false, {});
             }},
            {QStringLiteral("frmDataView"), [bookId] {
                 frmDataView form;
                 form.ShowUp(QStringLiteral("[dbo].[Book]"), QStringLiteral("Book"), kDb1, Source, bookId);
             }},
            {QStringLiteral("frmDataAnalyze"), [bookId] {
                 frmDataAnalyze form;
                 form.ShowUp(QStringLiteral("[dbo].[Book]"), QStringLiteral("Book"), kDb1, Source, bookId);
             }},
            {QStringLiteral("frmCompareDataOptions"), [this] {
                 frmCompareDataOptions dlg;
                 DataCompareOptionsChoice c;
                 dlg.ShowUp(m_server.strName, m_server.strName, kDb1, kDb2, QStringLiteral("Book"), QStringLiteral("Book"),
                            0, 0, &c);
             }},
            {QStringLiteral("frmSaveComparison"), [] {
                 SavedProcess p;
                 p.CompType = 0;
                 p.CompSubType = 40;
                 p.ServerName1 = p.ServerName2 = QStringLiteral("(localdb)\\Small");
                 p.DbName1 = kDb1;
                 p.DbName2 = kDb2;
                 p.TableName1 = p.TableName2 = QStringLiteral("Book");
                 bool saved = false;
                 QString name;
                 frmSaveComparison::ShowUp(p, saved, name);
             }},
            {QStringLiteral("frmSaveCompRun"), [] { QString chosen; frmSaveCompRun::ShowUp(chosen); }},
            {QStringLiteral("frmAttachDb"), [] { long side = 0; frmAttachDb::ShowUp(side); }},
            {QStringLiteral("frmCompareText"), [] {
                 frmCompareText::ShowUp(QStringLiteral("a\nb"), QStringLiteral("a\nc"), QStringLiteral("Source"),
                                        QStringLiteral("Target"), false, false);
             }},
            {QStringLiteral("frmColorSchema"), [] { frmColorSchema::ShowUp(); }},
            {QStringLiteral("frmSearchForObject_Gen"), [] {
                 QString name;
                 long id = 0;
                 long type = 0;
                 frmSearchForObject_Gen::ShowUp(otTable, Source, kDb1, name, id, type);
             }},
            {QStringLiteral("frmAbout_NEW"), [] { frmAbout_NEW::ShowModal(nullptr); }},
            {QStringLiteral("frmTip"), [] { frmTip::ShowModal(nullptr); }},
            {QStringLiteral("frmErrorReport"), [] {
                 frmErrorReport report;
                 report.LoadReport({5, QStringLiteral("Invalid procedure call"), QStringLiteral("2.0"), 188,
                                    QStringLiteral("mdlMain"), QStringLiteral("Main"), QString()});
                 report.exec();
             }},
            {QStringLiteral("frmHelp"), [] {
                 QVERIFY(ShowHelpContext(nullptr, hlpMainWindow));
                 QTRY_VERIFY(!frmHelp::instance());
             }},
        };
    }

    void cleanupTestCase()
    {
        delete frmHelp::instance();
    }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
    void windowFitsTheScreen()
    {
        QFETCH(QString, window);
        qvntest::ScriptedAnswerer answerer;
        QStringList faults;
        bool found = false;
        whenUp(window, [&faults](QWidget *w) {
            faults = fitFaults(w);
            // Every page of a window with tabs.
            for (QTabWidget *tabs : w->findChildren<QTabWidget *>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    for (const QString &f : fitFaults(w))
                        faults << tabs->tabText(i) + QStringLiteral(": ") + f;
                }
                tabs->setCurrentIndex(0);
            }
        }, &found);
        m_open.value(window)();
        QTRY_VERIFY2(found, qPrintable(window + QStringLiteral(" did not open; messages: ")
                                       + QString::number(answerer.shown().size())));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void optionsPagesNeedNoSidewaysScroll()
    {
        // Every page of Options is read at 640 x 480 without scrolling sideways: its
        // captions and headings wrap to the room there is.
        qvntest::ScriptedAnswerer answerer;
        QStringList wide;
        bool found = false;
        whenUp(QStringLiteral("frmOptions"), [&wide](QWidget *w) {
            auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeViewIcons"));
            auto *area = w->findChild<QScrollArea *>();
            if (!tree || !area) {
                wide << QStringLiteral("no page tree or scroll area");
                return;
            }
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                tree->setCurrentItem(*it);
                QCoreApplication::processEvents();
                if (area->horizontalScrollBar()->maximum() > 0)
                    wide << QStringLiteral("%1: %2 px too wide").arg((*it)->text(0)).arg(area->horizontalScrollBar()->maximum());
            }
        }, &found);
        m_open.value(QStringLiteral("frmOptions"))();
        QTRY_VERIFY(found);
        QVERIFY2(wide.isEmpty(), qPrintable(wide.join(QLatin1Char('\n'))));
    }

    void keyBoxesTakeAColumnName()
    {
        // The key and sort boxes of the data comparison options hold a column name.
        qvntest::ScriptedAnswerer answerer;
        QStringList narrow;
        bool found = false;
        whenUp(QStringLiteral("frmCompareDataOptions"), [&narrow](QWidget *w) {
            auto *tabs = w->findChild<QTabWidget *>();
            for (int i = 0; i < 2; ++i) {
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                for (QComboBox *box : tabs->currentWidget()->findChildren<QComboBox *>()) {
                    const int wanted = box->fontMetrics().horizontalAdvance(QStringLiteral("PublicationDate"));
                    if (box->isVisible() && box->width() < wanted)
                        narrow << QStringLiteral("%1: %2 px").arg(box->objectName()).arg(box->width());
                }
            }
        }, &found);
        m_open.value(QStringLiteral("frmCompareDataOptions"))();
        QTRY_VERIFY(found);
        QVERIFY2(narrow.isEmpty(), qPrintable(narrow.join(QLatin1Char('\n'))));
    }

    void validationIsCentredAtItsFinalSize()
    {
        // The checks fill in two lines and show a progress bar after the window is
        // centred: it is centred at the size they need.
        qvntest::ScriptedAnswerer answerer;
        frmCompareDataValidation form;
        form.ShowUp(m_server.strName, kDb1, QStringLiteral("[dbo].[Book]"), QStringLiteral("Book"), 3,
                    {QStringLiteral("BookId"), QString(), QString()}, Source, {QStringLiteral("int"), QString(), QString()});
        const QRect screen = form.screen()->geometry();
        const QRect frame = form.frameGeometry();
        QVERIFY2(qAbs(frame.center().x() - screen.center().x()) <= 1
                     && qAbs(frame.center().y() - screen.center().y()) <= 1,
                 qPrintable(rectText(frame)));
    }
};

int main(int argc, char **argv)
{
    return qvntest::runOnSmallScreen<TestSmallScreenWindows>(argc, argv);
}

#include "tst_smallscreen_windows.moc"
