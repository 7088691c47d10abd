// The main window on a 640 x 480 screen: it takes its small layout, fits the screen with
// its frame, and shows every control of the usual layout, in the same order, none on top
// of another. The test runs on a screen of that size (with window frames) whatever
// platform the run asked for.

#include "LayoutChecks.h"
#include "MainWindowFakes.h"
#include "SmallScreen.h"
#include "TestSupport.h"

#include "catalog/Servers.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"
#include "platform/widgets/CheckList.h"
#include "platform/widgets/TextView.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A window manager's frame is at most this much wider and higher than the window inside
// it (borders and title bar).
constexpr QSize kFrameAllowance(8, 34);
const QSize kScreen(640, 480);

} // namespace

class TestSmallScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<frmMain> window;
    std::unique_ptr<RecordingHandlers> rec;

    frmMain *openWindow()
    {
        rec = std::make_unique<RecordingHandlers>();
        rec->recordMessages();
        window = std::make_unique<frmMain>(rec->handlers());
        rec->window = window.get();
        window->show();
        if (!QTest::qWaitFor([this] { return window->Activated(); }, 2000))
            return nullptr;
        QCoreApplication::processEvents();
        return window.get();
    }

private slots:
    void initTestCase()
    {
        qvntest::resetTestHome();
        gudtServ = {};
        ServerInfo local;
        local.strName = QStringLiteral("(localdb)\\Shell");
        local.blnLocalDb = true;
        QVERIFY(SaveServer(local));
        LoadSettings();
        LoadServers();
        QCOMPARE(QGuiApplication::primaryScreen()->size(), kScreen);
        QVERIFY(IsSmallScreen());
    }

    void cleanup()
    {
        window.reset();
        rec.reset();
        MessageService::setAnswerer({});
        gblnShowOwners = false;
    }

    void fitsTheScreen_data()
    {
        QTest::addColumn<bool>("showOwners");
        QTest::addColumn<bool>("smallest");
        QTest::newRow("at start") << false << false;
        QTest::newRow("at start, owners shown") << true << false;
        QTest::newRow("smallest") << false << true;
        QTest::newRow("smallest, owners shown") << true << true;
    }
    void fitsTheScreen()
    {
        QFETCH(bool, showOwners);
        QFETCH(bool, smallest);
        gblnShowOwners = showOwners;
        QVERIFY(openWindow());
        QCOMPARE(window->cmbOwners[0]->isVisible(), showOwners);
        if (smallest) {
            window->resize(1, 1);
            QCoreApplication::processEvents();
            QCOMPARE(window->size(), window->minimumSize());
        }
        const QRect screen = window->screen()->geometry();
        QVERIFY2(screen.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y()).arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
        // Room is left for a window manager's frame wider than the platform's own.
        const QSize withFrame = window->size() + kFrameAllowance;
        QVERIFY2(withFrame.width() <= kScreen.width() && withFrame.height() <= kScreen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        const QStringList faults = qvntest::layoutFaults(window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void layoutsAgree()
    {
        QVERIFY(openWindow());
        const QSize smallMinimum = window->minimumSize();
        const QStringList smallArrangement = qvntest::arrangement(window.get());
        const QStringList smallTabs = qvntest::tabOrder(window.get());
        // The same window measured on a larger screen takes its usual layout.
        const auto screenSize = gScreenSize;
        gScreenSize = [] { return QSize(1024, 768); };
        frmMain *usual = openWindow();
        gScreenSize = screenSize;
        QVERIFY(usual);
        QVERIFY(usual->minimumWidth() > smallMinimum.width());
        usual->resize(usual->minimumSize());
        QCoreApplication::processEvents();
        QCOMPARE(smallArrangement, qvntest::arrangement(usual));
        QCOMPARE(smallTabs, qvntest::tabOrder(usual));
        QVERIFY(smallTabs.size() > 20);
    }
};

int main(int argc, char **argv)
{
    return qvntest::runOnSmallScreen<TestSmallScreen>(argc, argv);
}

#include "tst_smallscreen.moc"
