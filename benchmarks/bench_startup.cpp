// Measures the program's start-up: from starting the process to the main window shown and
// past its first activation, offscreen, with the demo server "(localdb)\Demo" registered.
// Each run is a child process started anew (so dynamic loading, settings and the server
// list count); the parent times it until the child reports the window shown. Everything
// is written under a temporary home that is removed at the end.
// Usage: bench_startup [runs]   (default 7). Prints startup_ms (median) and
// startup_min_ms, startup_max_ms.

#include "catalogui/ServerListHooks.h"
#include "catalog/Servers.h"
#include "core/Main.h"
#include "core/Shell.h"
#include "mainwindow/MainWindowHooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("QVN"));
    InstallServerListHooks();
    InstallMainWindowHooks();
    Main();
    // Queued after the window's own first-activation call, so it runs once that is done.
    QTimer::singleShot(0, [] {
        QWidget *main = GetFormNamed(QStringLiteral("frmMain"));
        std::printf(main && main->isVisible() ? "shown\n" : "failed\n");
        std::fflush(stdout);
        QCoreApplication::exit(main ? 0 : 1);
    });
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "bench_startup: no temporary folder\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    const QString run = home.path() + QStringLiteral("/run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    ServerInfo demo;
    demo.strName = QStringLiteral("(localdb)\\Demo");
    demo.blnLocalDb = true;
    demo.strMRUDb = QStringLiteral("QvnDemo_v1");
    if (!SaveServer(demo)) {
        std::fprintf(stderr, "bench_startup: the demo server could not be registered\n");
        return 1;
    }

    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        QByteArray out;
        while (!out.contains('\n') && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        const double ms = timer.nsecsElapsed() / 1e6;
        child.waitForFinished(10000);
        if (!out.startsWith("shown")) {
            std::fprintf(stderr, "bench_startup: the main window was not shown (%s)\n", out.constData());
            return 1;
        }
        times << ms;
    }
    std::sort(times.begin(), times.end());
    std::printf("runs=%d\n", runs);
    std::printf("startup_ms=%.1f\n", times.at(times.size() / 2));
    std::printf("startup_min_ms=%.1f\n", times.first());
    std::printf("startup_max_ms=%.1f\n", times.last());
    return 0;
}
