// qvn-tds: a test tool that serves a local server instance over SQL Server's network
// protocol on 127.0.0.1, so that ODBC drivers and other clients reach it as a server.
//   QVN_TDS_PASSWORD=... qvn-tds --instance NAME --port N --login L [--certificate FILE]
// Prints "listening on 127.0.0.1:N" once it accepts connections; serves until SIGTERM.

#include "platform/tds/Endpoint.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

int usage(const QString &why)
{
    fprintf(stderr, "qvn-tds: %s\nusage: QVN_TDS_PASSWORD=... qvn-tds --instance NAME --port N --login LOGIN "
                    "[--address 127.0.0.1] [--certificate FILE]\n",
            qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // SIGTERM and SIGINT are taken by a thread of their own: every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    tds::EndpointOptions options;
    QString certificateFile;
    const QStringList args = app.arguments();
    bool portGiven = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(a));
        const QString v = args.at(++i);
        if (a == QLatin1String("--instance")) {
            options.instance = v;
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            options.port = v.toInt(&ok);
            if (!ok)
                return usage(QStringLiteral("'%1' is not a port number").arg(v));
            portGiven = true;
        } else if (a == QLatin1String("--login")) {
            options.login = v;
        } else if (a == QLatin1String("--address")) {
            options.address = v;
        } else if (a == QLatin1String("--certificate")) {
            certificateFile = v;
        } else {
            return usage(QStringLiteral("unknown option %1").arg(a));
        }
    }
    if (options.instance.isEmpty() || options.login.isEmpty() || !portGiven)
        return usage(QStringLiteral("--instance, --port and --login are needed"));
    options.password = qEnvironmentVariable("QVN_TDS_PASSWORD");
    if (options.password.isEmpty())
        return usage(QStringLiteral("the password is read from QVN_TDS_PASSWORD, which is not set"));

    tds::Endpoint endpoint;
    QString error;
    if (!endpoint.listen(options, &error)) {
        fprintf(stderr, "qvn-tds: %s\n", qPrintable(error));
        return 1;
    }
    if (!certificateFile.isEmpty()) {
        QFile f(certificateFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(endpoint.certificatePem()) < 0) {
            fprintf(stderr, "qvn-tds: cannot write the certificate to %s\n", qPrintable(certificateFile));
            return 1;
        }
    }
    std::thread waiter([&] {
        int got = 0;
        sigwait(&stopSignals, &got);
        endpoint.stop();
    });
    printf("listening on 127.0.0.1:%d\n", endpoint.port());
    fflush(stdout);
    endpoint.serve();
    // serve() also ends when the pipe could not be polled: the waiter is then let go.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
