// Measures reading a whole table of ten columns through the program's ODBC provider,
// unixODBC, FreeTDS (encryption required) and the TDS endpoint (qvn-tds, the test tool
// built beside this program) against reading it through the built-in provider, and the
// endpoint's peak memory while it serves that read (it streams: its memory does not grow
// with the rows). Run it pinned to two cores: taskset -c 0,1 bench_tds [rows]
//
// The two reads run in three rounds, the built-in provider's and then the endpoint's.
// Prints name=value lines: local_read_rows_per_s, tds_read_rows_per_s (medians of the
// rounds), tds_read_vs_local_pair_<k> (each round's rate of the endpoint over that of the
// built-in provider), tds_read_vs_local (the median of those) and tds_peak_rss_mb.
// Everything is made under a temporary folder, removed at the end. Default rows: 1000000.

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/localserver/LocalServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kInstance = QStringLiteral("QvnTdsBench");
const QString kPassword = QStringLiteral("bench-Pass1");

double peakMiBOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

/// Rows read per second through `spec`; -1 when the read failed.
double readRate(const ado::ConnectionSpec &spec, qint64 expected)
{
    ado::Connection cn;
    ado::Error err;
    if (!cn.open(spec, &err)) {
        fprintf(stderr, "bench_tds: %s\n", qPrintable(err.description));
        return -1;
    }
    QElapsedTimer t;
    t.start();
    ado::Command cmd;
    cmd.setActiveConnection(&cn);
    cmd.setCommandTimeout(0);
    cmd.setCommandText(QStringLiteral("SELECT Id, A, B, C, D, E, F, G, H, I FROM dbo.Rows ORDER BY Id"));
    ado::Recordset rs;
    if (!cmd.open(&rs, 1000, &err)) {
        fprintf(stderr, "bench_tds: %s\n", qPrintable(err.description));
        return -1;
    }
    qint64 rows = 0;
    double sum = 0;
    for (; !rs.eof(); rs.moveNext()) {
        for (int i = 0; i < 10; ++i)
            sum += rs.value(i).isNull() ? 0 : 1;
        ++rows;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    if (rows != expected || sum <= 0) {
        fprintf(stderr, "bench_tds: read %lld rows of %lld\n", rows, expected);
        return -1;
    }
    return rows / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    localserver::SqlError err;
    const QString server = QStringLiteral("(localdb)\\") + kInstance;
    if (!localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err)
        || !localserver::Instances::runScript(server, QString(), QStringLiteral(
               "CREATE DATABASE Bench\nGO\nUSE Bench\nGO\n"
               "CREATE TABLE dbo.Digits (d int NOT NULL PRIMARY KEY)\n"
               "INSERT dbo.Digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)\n"
               "CREATE TABLE dbo.Rows (Id int NOT NULL PRIMARY KEY, A int, B bigint, C float, D decimal(12,2), "
               "E nvarchar(20), F nvarchar(40), G datetime, H bit, I money)\n"
               "INSERT INTO dbo.Rows (Id, A, B, C, D, E, F, G, H, I) "
               "SELECT TOP (%1) n, n %% 97, CAST(n AS bigint) * 100003, n * 0.5, n * 1.25, N'name of row', "
               "N'second text ' + CAST(n %% 1000 AS nvarchar(10)), DATEADD(second, n, '2024-01-02T03:04:05.123'), "
               "n %% 2, n * 0.0125 FROM (SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 10000 * f.d + 100000 * g.d AS n "
               "FROM dbo.Digits a CROSS JOIN dbo.Digits b CROSS JOIN dbo.Digits c CROSS JOIN dbo.Digits e "
               "CROSS JOIN dbo.Digits f CROSS JOIN dbo.Digits g) AS x ORDER BY n\n").arg(rows).replace(QLatin1String("%%"), QLatin1String("%")),
               &err)) {
        fprintf(stderr, "bench_tds: %s\n", qPrintable(err.message));
        return 1;
    }

    QProcess endpoint;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVN_TDS_PASSWORD"), kPassword);
    endpoint.setProcessEnvironment(env);
    endpoint.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qvn-tds"),
                   {QStringLiteral("--instance"), kInstance, QStringLiteral("--port"), QStringLiteral("0"),
                    QStringLiteral("--login"), QStringLiteral("bench")});
    while (endpoint.waitForReadyRead(20000) && !endpoint.canReadLine()) {
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                                          .match(QString::fromUtf8(endpoint.readLine()));
    if (!m.hasMatch()) {
        fprintf(stderr, "bench_tds: qvn-tds did not start: %s\n", endpoint.readAllStandardError().constData());
        return 1;
    }

    ado::ConnectionSpec local;
    local.provider = ado::ConnectionSpec::Provider::Local;
    local.server = server;
    local.database = QStringLiteral("Bench");
    ado::ConnectionSpec remote;
    remote.provider = ado::ConnectionSpec::Provider::Odbc;
    remote.server = QStringLiteral("127.0.0.1,") + m.captured(1);
    remote.database = QStringLiteral("Bench");
    remote.sqlAuth = true;
    remote.login = QStringLiteral("bench");
    remote.password = kPassword;
    remote.odbcDriver = QStringLiteral("FreeTDS");

    // Three rounds, each the built-in provider's read followed at once by the endpoint's, so
    // that both of a round meet the machine in the same state; each round's ratio is printed.
    std::vector<double> localRates, tdsRates, ratios;
    for (int round = 0; round < 3; ++round) {
        const double l = readRate(local, rows);
        const double t = l > 0 ? readRate(remote, rows) : -1;
        if (l <= 0 || t <= 0)
            break;
        localRates.push_back(l);
        tdsRates.push_back(t);
        ratios.push_back(t / l);
        printf("tds_read_vs_local_pair_%d=%.3f\n", round + 1, t / l);
    }
    const double peak = peakMiBOf(endpoint.processId());
    endpoint.terminate();
    endpoint.waitForFinished(20000);
    if (ratios.size() != 3)
        return 1;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    const double localRate = median(localRates), tdsRate = median(tdsRates);
    printf("local_read_rows_per_s=%.0f\n", localRate);
    printf("tds_read_rows_per_s=%.0f\n", tdsRate);
    printf("tds_read_vs_local=%.3f\n", median(ratios));
    printf("tds_peak_rss_mb=%.1f\n", peak);
    return 0;
}
