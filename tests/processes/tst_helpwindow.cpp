// The help window: it comes to the front and takes clicks while a modal dialog runs, F1
// opens the page of every window with a Help button, the contents list follows the page
// shown, links go where they belong or are refused, and damaged files are never read.

#include "TestSupport.h"

#include "catalog/Servers.h"
#include "catalogui/frmAddServer.h"
#include "catalogui/frmIgnoreColumnsAdd.h"
#include "comparison/SavedProcess.h"
#include "core/AppPaths.h"
#include "core/HelpSupport.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "core/frmHelp.h"
#include "processes/frmSaveCompRun.h"
#include "processes/frmSaveComparison.h"
#include "structure/frmListObjects.h"
#include "toolwindows/frmAttachDb.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <sys/stat.h>

namespace {

/// Runs `steps` on the first visible top-level window named `name` once it is up.
void whenUp(const QString &name, std::function<void(QDialog *)> steps)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (!d || w->objectName() != name || !w->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            QTimer::singleShot(50, d, [d, steps] { steps(d); });
            return;
        }
    });
    timer->start();
}

int rowOf(QListWidget *list, const QString &fileName)
{
    for (int i = 0; i < list->count(); ++i)
        if (QFileInfo(list->item(i)->data(Qt::UserRole).toString()).fileName() == fileName)
            return i;
    return -1;
}

QString shownFile()
{
    return QFileInfo(frmHelp::instance()->currentPage()).fileName();
}

QString highlightedFile()
{
    QListWidgetItem *item = frmHelp::instance()->lstContents->currentItem();
    return item ? QFileInfo(item->data(Qt::UserRole).toString()).fileName() : QString();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

/// A help folder of its own under the test's home, the program's folder pointing at it:
/// index.html links to 1200.html and 1210.html. Returns the folder.
QString helpFolderOfItsOwn()
{
    const QString app = qvntest::testHome() + QStringLiteral("/app/");
    const QString folder = app + QStringLiteral("help/");
    QDir(app).removeRecursively();
    QDir().mkpath(folder);
    gstrAppPath = app;
    write(folder + QStringLiteral("index.html"), "<html><head><title>Contents</title></head><body>"
                                                 "<a href=\"1200.html\">Compare</a> <a href=\"1210.html\">Replay</a></body></html>");
    write(folder + QStringLiteral("1200.html"), "<html><body>Compare <a href=\"1210.html\">Replay</a></body></html>");
    write(folder + QStringLiteral("1210.html"), "<html><body>Replay</body></html>");
    return folder;
}

/// A page of `depth` levels of `open` ... `close` around a word, `copies` times.
QByteArray nested(const QByteArray &open, const QByteArray &close, int depth, int copies = 1)
{
    QByteArray one = open.repeated(depth) + "word" + close.repeated(depth);
    return "<html><body>" + one.repeated(copies) + "</body></html>";
}

/// Opens the modal dialog `window` names (an object name), returning once it has closed.
void runDialog(const QString &window)
{
    if (window == QLatin1String("frmAddServer")) {
        bool added = false;
        frmAddServer::ShowUp(added);
    } else if (window == QLatin1String("frmSaveCompRun")) {
        QString chosen;
        frmSaveCompRun::ShowUp(chosen);
    } else if (window == QLatin1String("frmSaveComparison")) {
        SavedProcess p;
        p.CompSubType = 40;
        p.TableName1 = p.TableName2 = QStringLiteral("Book");
        bool saved = false;
        QString name;
        frmSaveComparison::ShowUp(p, saved, name);
    } else if (window == QLatin1String("frmListObjects")) {
        frmListObjects::ShowUp(QStringLiteral("a"), QStringLiteral("b"), otTable);
    } else {
        long side = 0;
        frmAttachDb::ShowUp(side);
    }
}

/// Runs a program of the X tools to its end; its standard output.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

/// The window the window system shows on top at `at` (screen pixels): the highest in the
/// window manager's stacking order (_NET_CLIENT_LIST_STACKING) of those mapped there.
quint64 windowOnTopAt(const QPoint &at)
{
    const QString list = runTool(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    const QStringList ids = list.section(u'#', 1).split(u',', Qt::SkipEmptyParts);
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        bool ok = false;
        const quint64 id = ids.at(i).trimmed().toULongLong(&ok, 16);
        if (!ok)
            continue;
        const QString info = runTool(QStringLiteral("xwininfo"), {"-id", QString::number(id)});
        const auto field = [&info](const char *name) {
            for (const QString &line : info.split(u'\n'))
                if (line.trimmed().startsWith(QLatin1String(name)))
                    return line.section(u':', 1).trimmed();
            return QString();
        };
        const QRect shown(field("Absolute upper-left X").toInt(), field("Absolute upper-left Y").toInt(),
                          field("Width").toInt(), field("Height").toInt());
        if (field("Map State") == QLatin1String("IsViewable") && shown.contains(at))
            return id;
    }
    return 0;
}

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        SetFilePaths();
        gstrAppPath = QStringLiteral(QVN_BINARY_DIR "/");
        gUrlOpener = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        LoadSettings();
        LoadServers();
    }

    void cleanup()
    {
        delete frmHelp::instance();
        gstrAppPath = QStringLiteral(QVN_BINARY_DIR "/");
        m_opened.clear();
    }

    void usableWhileAModalDialogRuns()
    {
        qvntest::ScriptedAnswerer answerer;
        QString before, after, highlighted;
        bool stillOpen = false;
        whenUp(QStringLiteral("frmAddServer"), [&](QDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("cmdHelp"))->click();
            frmHelp *help = frmHelp::instance();
            QVERIFY(help && help->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(help));
            QCOMPARE(help->windowHandle()->transientParent(), dialog->windowHandle());
            before = shownFile();
            // A click on a topic reaches the list through the window system, which
            // refuses it to a window that the dialog blocks.
            QListWidget *list = help->lstContents;
            QListWidgetItem *item = list->item(rowOf(list, QStringLiteral("10.html")));
            QVERIFY(item);
            list->scrollToItem(item);
            const QPoint at = list->viewport()->mapTo(help, list->visualItemRect(item).center());
            QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, at);
            after = shownFile();
            highlighted = highlightedFile();
            dialog->done(QDialog::Rejected);
            QTimer::singleShot(0, [&] { stillOpen = frmHelp::instance() && frmHelp::instance()->isVisible(); });
        });
        bool added = false;
        frmAddServer::ShowUp(added);
        QCOMPARE(before, QStringLiteral("60.html"));
        QCOMPARE(after, QStringLiteral("10.html"));
        QCOMPARE(highlighted, QStringLiteral("10.html"));
        QTRY_VERIFY(stillOpen);
        // With the dialog gone the window stands alone again.
        QCOMPARE(frmHelp::instance()->windowHandle()->transientParent(), nullptr);
        QVERIFY(answerer.shown().isEmpty());
    }

    void f1OpensTheWindowsPage_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("page");
        QTest::newRow("Add SQL Server") << "frmAddServer" << "60.html";
        QTest::newRow("Run Saved Comparison") << "frmSaveCompRun" << "250.html";
        QTest::newRow("Save Comparison") << "frmSaveComparison" << "250.html";
        QTest::newRow("List Objects") << "frmListObjects" << "160.html";
        QTest::newRow("Attach Database") << "frmAttachDb" << "270.html";
    }
    void f1OpensTheWindowsPage()
    {
        QFETCH(QString, window);
        QFETCH(QString, page);
        qvntest::ScriptedAnswerer answerer;
        QString shown;
        whenUp(window, [&](QDialog *dialog) {
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTest::keyClick(dialog, Qt::Key_F1);
            shown = frmHelp::instance() ? shownFile() : QStringLiteral("no help window");
            dialog->done(QDialog::Rejected);
        });
        runDialog(window);
        QCOMPARE(shown, page);
    }

    // Under a real window manager (Xvfb with openbox) the help opened from each dialog that
    // has Help is the window on top at its own centre, as the window system stacks them;
    // a click makes it the active window while the dialog stays; closed, it gives the
    // keyboard back to the dialog's field. Run here, the test starts the display and the
    // window manager and runs itself on them.
    void helpComesInFrontOfItsDialog()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            for (const char *tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
                if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                    QVN_SKIP_UNLESS_CI("Xvfb, openbox, xdotool or x11-utils is not installed");
            QProcess display;
            display.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
            QVERIFY(display.waitForStarted());
            QVERIFY(QTest::qWaitFor([&] { return display.canReadLine(); }, 15000));
            const QString name = QStringLiteral(":") + QString::fromLatin1(display.readLine()).trimmed();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), name);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.remove(QStringLiteral("XAUTHORITY"));
            QProcess manager;
            manager.setProcessEnvironment(env);
            manager.start(QStringLiteral("openbox"), {"--sm-disable"});
            const auto stop = qScopeGuard([&] {
                manager.kill();
                manager.waitForFinished();
                display.kill();
                display.waitForFinished();
            });
            QVERIFY(manager.waitForStarted());
            QVERIFY(QTest::qWaitFor([&] {
                QProcess probe;
                probe.setProcessEnvironment(env);
                probe.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
                return probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id");
            }, 15000));
            QProcess self;
            self.setProcessEnvironment(env);
            self.setProcessChannelMode(QProcess::MergedChannels);
            self.start(QCoreApplication::arguments().first(), {"helpComesInFrontOfItsDialog"});
            QVERIFY(self.waitForStarted());
            const bool ended = self.waitForFinished(180000);
            const QString out = QString::fromLocal8Bit(self.readAll());
            if (!ended)
                self.kill();
            QVERIFY2(ended && self.exitStatus() == QProcess::NormalExit && self.exitCode() == 0, qPrintable(out));
            QVERIFY2(out.contains(QLatin1String("PASS   : TestHelpWindow::helpComesInFrontOfItsDialog")), qPrintable(out));
            return;
        }
        // Pictures of each dialog with its help in front, when a folder is named for them.
        const QString pictures = qEnvironmentVariable("QVN_HELP_PICTURES");
        const QStringList dialogs{"frmSaveComparison", "frmSaveCompRun", "frmAddServer", "frmAttachDb", "frmListObjects"};
        for (const QString &window : dialogs) {
            qvntest::ScriptedAnswerer answerer;
            QString failure = QStringLiteral("the dialog did not come up");
            whenUp(window, [&](QDialog *dialog) {
                const auto fail = [&](const QString &why) {
                    failure = why;
                    if (frmHelp *help = frmHelp::instance())
                        help->close();
                    dialog->done(QDialog::Rejected);
                };
                dialog->activateWindow();
                if (!QTest::qWaitForWindowActive(dialog))
                    return fail(QStringLiteral("the dialog never had the keyboard"));
                QWidget *field = dialog->focusWidget();
                QTest::keyClick(dialog, Qt::Key_F1);
                frmHelp *help = frmHelp::instance();
                if (!help || !QTest::qWaitForWindowExposed(help))
                    return fail(QStringLiteral("no help window"));
                const QPoint centre = help->geometry().center();
                const quint64 own = quint64(help->winId());
                quint64 top = 0;
                (void)QTest::qWaitFor([&] { return (top = windowOnTopAt(centre)) == own; }, 5000);
                if (top != own)
                    return fail(QStringLiteral("window 0x%1 is on top at the help's centre, not the help (0x%2); "
                                               "the dialog is 0x%3")
                                    .arg(top, 0, 16)
                                    .arg(own, 0, 16)
                                    .arg(quint64(dialog->winId()), 0, 16));
                if (!pictures.isEmpty())
                    help->screen()->grabWindow(0).save(pictures + u'/' + window + QStringLiteral(".png"));
                // A click in the page through the window system: the help takes the keyboard.
                const QPoint page = help->txtPage->mapToGlobal(help->txtPage->rect().center());
                runTool(QStringLiteral("xdotool"), {"mousemove", QString::number(page.x()),
                                                    QString::number(page.y()), "click", "1"});
                if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == help->windowHandle(); }, 5000))
                    return fail(QStringLiteral("a click did not reach the help window"));
                help->close();
                if (!QTest::qWaitFor([&] {
                        return QGuiApplication::focusWindow() == dialog->windowHandle() && dialog->focusWidget() == field;
                    }, 5000))
                    return fail(QStringLiteral("the keyboard did not go back to the dialog's field"));
                failure.clear();
                dialog->done(QDialog::Rejected);
            });
            runDialog(window);
            QVERIFY2(failure.isEmpty(), qPrintable(window + QStringLiteral(": ") + failure));
        }
    }

    void helpLeavesTheDialogItsKeyboard()
    {
        // Help clicked in Save Comparison: the help window comes up, and what is typed then,
        // a blank too, goes on into the name instead of pressing Help again.
        qvntest::ScriptedAnswerer answerer;
        QString typed;
        bool helpShown = false;
        whenUp(QStringLiteral("frmSaveComparison"), [&](QDialog *dialog) {
            dialog->activateWindow();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("txtProcessName"));
            if (QTest::qWaitForWindowActive(dialog) && name) {
                name->clear();
                name->setFocus();
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdHelp")), Qt::LeftButton);
                helpShown = frmHelp::instance() && frmHelp::instance()->isVisible();
                QTest::qWait(50);
                // The keys go where the keyboard goes: to the window that has the focus.
                for (char c : {'a', ' ', 'b'})
                    if (QWindow *focus = QGuiApplication::focusWindow())
                        QTest::keyClick(focus, c);
                typed = name->text();
            }
            dialog->done(QDialog::Rejected);
        });
        SavedProcess p;
        p.CompSubType = 40;
        p.TableName1 = p.TableName2 = QStringLiteral("Book");
        bool saved = false;
        QString name;
        frmSaveComparison::ShowUp(p, saved, name);
        QVERIFY(helpShown);
        QCOMPARE(typed, QStringLiteral("a b"));
        QCOMPARE(frmHelp::instance() ? shownFile() : QString(), QStringLiteral("250.html"));
    }

    void contentsFollowThePageShown()
    {
        QVERIFY(ShowHelpContext(nullptr, hlpMainWindow));
        frmHelp *help = frmHelp::instance();
        QCOMPARE(highlightedFile(), QStringLiteral("10.html"));
        // A link in the page, then Back and Forward: the topic of the page shown each time.
        emit help->txtPage->anchorClicked(QUrl(QStringLiteral("160.html")));
        QCOMPARE(shownFile(), QStringLiteral("160.html"));
        QCOMPARE(highlightedFile(), QStringLiteral("160.html"));
        help->cmdBack->click();
        QCOMPARE(shownFile(), QStringLiteral("10.html"));
        QCOMPARE(highlightedFile(), QStringLiteral("10.html"));
        help->cmdForward->click();
        QCOMPARE(highlightedFile(), QStringLiteral("160.html"));
        help->cmdContents->click();
        QCOMPARE(highlightedFile(), QStringLiteral("index.html"));
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");     ///< the page shown afterwards
        QTest::addColumn<bool>("desktop");     ///< handed to the desktop's opener
        QTest::addColumn<bool>("refused");     ///< a line in the window says it was not followed
        QTest::newRow("help page") << "60.html" << "60.html" << false << false;
        QTest::newRow("anchor of the page") << "#buttons" << "10.html" << false << false;
        QTest::newRow("https") << "https://example.test/qvn" << "10.html" << true << false;
        QTest::newRow("http") << "http://example.test/" << "10.html" << true << false;
        QTest::newRow("mailto") << "mailto:support@example.test" << "10.html" << true << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << "10.html" << false << true;
        QTest::newRow("ftp") << "ftp://example.test/x" << "10.html" << false << true;
        QTest::newRow("file outside the help folder") << "file:///etc/passwd" << "10.html" << false << true;
        QTest::newRow("relative path outside the folder") << "../TipOfDay.txt" << "10.html" << false << true;
        QTest::newRow("missing page") << "nowhere.html" << "10.html" << false << true;
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(bool, desktop);
        QFETCH(bool, refused);
        QVERIFY(ShowHelpContext(nullptr, hlpMainWindow));
        frmHelp *help = frmHelp::instance();
        emit help->txtPage->anchorClicked(QUrl(link));
        QCOMPARE(shownFile(), page);
        QCOMPARE(m_opened.size(), desktop ? 1 : 0);
        if (desktop)
            QCOMPARE(m_opened.first(), QUrl(link));
        QCOMPARE(!help->lblRefused->isHidden(), refused);
        if (refused)
            QVERIFY2(help->lblRefused->text().contains(QStringLiteral("not")), qPrintable(help->lblRefused->text()));
        QVERIFY(!help->txtPage->toPlainText().isEmpty());
    }

    void everyPageOfTheHelpIsShown()
    {
        // The pages the program comes with pass the window's checks, the largest too.
        QVERIFY(ShowHelpContext(nullptr, hlpMainWindow));
        HelpBrowser *browser = frmHelp::instance()->txtPage;
        const QFileInfoList pages = QDir(HelpFolder()).entryInfoList({QStringLiteral("*.html")}, QDir::Files);
        QVERIFY(pages.size() > 5);
        for (const QFileInfo &page : pages)
            QCOMPARE(browser->refusalOf(QUrl::fromLocalFile(page.absoluteFilePath())), QString());
    }

    void historyPassesTheGate()
    {
        // Back and Forward pass the checks a link passes: a page that became too large since it
        // was shown is not shown again, the page on show stays, the window says why, and the
        // history stays where it was.
        const QString folder = helpFolderOfItsOwn();
        QVERIFY(ShowHelpContext(nullptr, 1200));
        frmHelp *help = frmHelp::instance();
        emit help->txtPage->anchorClicked(QUrl(QStringLiteral("1210.html")));
        QCOMPARE(shownFile(), QStringLiteral("1210.html"));
        write(folder + QStringLiteral("1200.html"), "<html><body>" + QByteArray(frmHelp::kMaxHelpFileBytes, 'x') + "</body></html>");
        help->cmdBack->click();
        QCOMPARE(shownFile(), QStringLiteral("1210.html"));
        QVERIFY(help->txtPage->toPlainText().contains(QStringLiteral("Replay")));
        QVERIFY(!help->lblRefused->isHidden());
        QVERIFY2(help->lblRefused->text().contains(QStringLiteral("larger than 64 KB")), qPrintable(help->lblRefused->text()));
        QVERIFY(help->cmdBack->isEnabled());
        // Mended, the page is shown by Back, and Forward comes back.
        write(folder + QStringLiteral("1200.html"), "<html><body>Compare again</body></html>");
        help->cmdBack->click();
        QCOMPARE(shownFile(), QStringLiteral("1200.html"));
        QVERIFY(help->lblRefused->isHidden());
        write(folder + QStringLiteral("1210.html"), nested("<table><tr><td>", "</td></tr></table>", 40));
        help->cmdForward->click();
        QCOMPARE(shownFile(), QStringLiteral("1200.html"));
        QVERIFY2(help->lblRefused->text().contains(QStringLiteral("nested")), qPrintable(help->lblRefused->text()));
        QVERIFY(help->cmdForward->isEnabled());
    }

    void pageShapes_data()
    {
        // Pages the window would take many seconds to lay out are refused, saying why; pages
        // just inside the limits are shown.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("refusal");   // a part of the text, "" when shown
        const int most = int(frmHelp::kMaxHelpFileBytes);
        const QByteArray frame = "<html><body></body></html>";
        QTest::newRow("at the size limit") << "<html><body>" + QByteArray(most - frame.size(), 'x') + "</body></html>"
                                           << "";
        QTest::newRow("one byte past it") << "<html><body>" + QByteArray(most - frame.size() + 1, 'x') + "</body></html>"
                                          << "larger than 64 KB";
        QTest::newRow("NULs past it") << QByteArray(most + 1, '\0') << "larger than 64 KB";
        const QByteArray table = "<table><tr><td>", tableEnd = "</td></tr></table>";
        QTest::newRow("tables as deep as allowed") << nested(table, tableEnd, frmHelp::kMaxHelpTableNesting, 20) << "";
        QTest::newRow("tables one deeper") << nested(table, tableEnd, frmHelp::kMaxHelpTableNesting + 1) << "nested";
        QTest::newRow("tables left open") << nested(table, "", 30) << "nested";
        QTest::newRow("tables in a comment") << "<!--" + nested(table, tableEnd, 30) + "-->" << "";
        QTest::newRow("lists as deep as allowed") << nested("<ul><li>", "</li></ul>", frmHelp::kMaxHelpNesting, 20) << "";
        QTest::newRow("lists one deeper") << nested("<ul><li>", "</li></ul>", frmHelp::kMaxHelpNesting + 1) << "nested";
        QTest::newRow("lists left open") << nested("<OL><li>", "", 5000) << "nested";
        QTest::newRow("block quotes") << nested("<blockquote>", "", 5000) << "nested";
        QTest::newRow("divisions") << nested("<div>", "</div>", 5000) << "nested";
        // Elements of every kind count; html and body are two of them.
        const int deepest = frmHelp::kMaxHelpElementNesting - 2;
        QTest::newRow("bold as deep as allowed") << nested("<b>", "</b>", deepest, 20) << "";
        QTest::newRow("bold one deeper") << nested("<b>", "</b>", deepest + 1) << "nested";
        QTest::newRow("bold in bold, the page full") << nested("<b>", "</b>", 9000) << "nested";
        QTest::newRow("headings left open") << nested("<h1>", "", 5000) << "nested";
        QTest::newRow("preformatted") << nested("<pre>", "</pre>", 5000) << "nested";
        QTest::newRow("links") << nested("<a href=\"x.html\">", "</a>", 3000) << "nested";
        // Tags whose end HTML leaves out, or that hold nothing, do not nest.
        QTest::newRow("paragraphs left open") << "<html><body>" + QByteArray("<p>text<br>more<img src=\"none.png\">").repeated(1000) + "</body></html>" << "";
        QTest::newRow("list items and cells left open")
            << "<html><body><ul>" + QByteArray("<li>item").repeated(500) + "</ul><table>"
                   + QByteArray("<tr><td>a<td>b").repeated(300) + "</table></body></html>"
            << "";
    }
    void pageShapes()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, refusal);
        const QString folder = helpFolderOfItsOwn();
        write(folder + QStringLiteral("1210.html"), page);
        QVERIFY(ShowHelpContext(nullptr, 1200));
        frmHelp *help = frmHelp::instance();
        emit help->txtPage->anchorClicked(QUrl(QStringLiteral("1210.html")));
        QCOMPARE(shownFile(), refusal.isEmpty() ? QStringLiteral("1210.html") : QStringLiteral("1200.html"));
        QCOMPARE(!help->lblRefused->isHidden(), !refusal.isEmpty());
        if (!refusal.isEmpty())
            QVERIFY2(help->lblRefused->text().contains(refusal), qPrintable(help->lblRefused->text()));
    }

    void damagedFilesAreNotRead_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("contents page is /dev/zero") << "contents-zero";
        QTest::newRow("page is /dev/zero") << "page-zero";
        QTest::newRow("page is a pipe") << "page-fifo";
        QTest::newRow("page too large") << "page-large";
        QTest::newRow("page links out of the folder") << "page-outside";
        QTest::newRow("image is /dev/zero") << "image-zero";
        QTest::newRow("image is a pipe") << "image-fifo";
    }
    void damagedFilesAreNotRead()
    {
        QFETCH(QString, damage);
        const QString app = qvntest::testHome() + QStringLiteral("/app/");
        const QString folder = app + QStringLiteral("help/");
        QDir(app).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        gstrAppPath = app;
        write(folder + QStringLiteral("index.html"),
              "<html><head><title>Contents</title></head><body><a href=\"1200.html\">Compare</a></body></html>");
        write(folder + QStringLiteral("1200.html"), "<html><body>Compare<img src=\"picture.png\"></body></html>");
        write(app + QStringLiteral("secret.html"), "<html><body>Secret</body></html>");
        auto replace = [&](const QString &name, const QString &kind) {
            QFile::remove(folder + name);
            if (kind == QLatin1String("zero"))
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder + name));
            else if (kind == QLatin1String("fifo"))
                QCOMPARE(::mkfifo(QFile::encodeName(folder + name).constData(), 0600), 0);
            else if (kind == QLatin1String("large"))
                write(folder + name, "<html><body>" + QByteArray(frmHelp::kMaxHelpFileBytes, 'x') + "</body></html>");
            else
                QVERIFY(QFile::link(app + QStringLiteral("secret.html"), folder + name));
        };
        const QString kind = damage.section(QLatin1Char('-'), 1);
        if (damage.startsWith(QLatin1String("contents")))
            replace(QStringLiteral("index.html"), kind);
        else if (damage.startsWith(QLatin1String("page")))
            replace(QStringLiteral("1200.html"), kind);
        else
            replace(QStringLiteral("picture.png"), kind);

        qvntest::ScriptedAnswerer answerer;
        ShowHelpContext(nullptr, 1200);
        frmHelp *help = frmHelp::instance();
        if (damage.startsWith(QLatin1String("page"))) {
            // Either the page counts as not installed, or the window says it cannot show it.
            QVERIFY(!help || help->currentPage().isEmpty());
            QVERIFY(!help || !help->lblRefused->isHidden() || answerer.shown().size() == 1);
            QVERIFY(!help || !help->txtPage->toPlainText().contains(QStringLiteral("Secret")));
            return;
        }
        QVERIFY(help);
        QCOMPARE(shownFile(), QStringLiteral("1200.html"));
        QVERIFY(help->txtPage->toPlainText().contains(QStringLiteral("Compare")));
        if (damage.startsWith(QLatin1String("contents")))
            QCOMPARE(help->lstContents->count(), 0);
        else
            QVERIFY(help->txtPage->loadResource(QTextDocument::ImageResource,
                                                QUrl::fromLocalFile(folder + QStringLiteral("picture.png")))
                        .toByteArray()
                        .isEmpty());
    }
};

QTEST_MAIN(TestHelpWindow)

#include "tst_helpwindow.moc"
