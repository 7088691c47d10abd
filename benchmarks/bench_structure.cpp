// Reads the structure of a table of 41 columns, 40 of them with a DEFAULT constraint,
// through GetTableStructure on the built-in local server, and prints the time of one read
// (the median of several, after a first read that warms up) and the sessions opened by all
// the reads together.
// Usage: bench_structure [reads]   (default 21)
//
// Everything is made under a temporary folder, which is removed at the end.

#include "catalog/TableStructure.h"
#include "core/ColumnInfo.h"
#include "core/ServerInfo.h"
#include "platform/ado/SessionCache.h"
#include "platform/localserver/LocalServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kInstance = QStringLiteral("QvnBenchStructure");
const QString kDb = QStringLiteral("Bench");

QString fixture()
{
    QString sql = QStringLiteral("CREATE DATABASE Bench\nGO\nUSE Bench\nGO\nCREATE TABLE dbo.Wide (Id int NOT NULL PRIMARY KEY");
    for (int i = 1; i <= 40; ++i)
        sql += QStringLiteral(",\n C%1 int NOT NULL CONSTRAINT DF_Wide_C%1 DEFAULT (%1)").arg(i);
    return sql + QStringLiteral(")\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 21;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/config")));
    qputenv("HOME", QFile::encodeName(tmp.path()));

    localserver::SqlError err;
    if (!localserver::Instances::create(kInstance, localserver::VersionProfile::Current, &err)
        || !localserver::Instances::runScript(QStringLiteral("(localdb)\\") + kInstance, QString(),
                                              fixture(), &err)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(err.message));
        return 1;
    }

    ServerInfo server;
    server.strName = QStringLiteral("(localdb)\\") + kInstance;
    server.blnLocalDb = true;
    server.strVersion = QStringLiteral("15.0.2000.5");
    server.lngNumVersion = 15;

    std::vector<double> times;
    long columns = -1;
    const quint64 openedBefore = ado::SessionCache::sessionsOpened();
    for (int i = 0; i <= reads; ++i) {
        QString text;
        QVector<ColumnInfo> cols;
        long lastIndex = -1;
        long ignored = 0;
        QElapsedTimer t;
        t.start();
        const bool ok = GetTableStructure(server, kDb, QStringLiteral("Wide"), text, cols, lastIndex,
                                          false, ignored, 0, 0, QString());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!ok || !text.contains(QStringLiteral("CONSTRAINT [DF_Wide_C40] DEFAULT"))) {
            std::fprintf(stderr, "the structure read failed or lacks the defaults\n");
            return 1;
        }
        columns = lastIndex + 1;
        if (i > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("structure_columns=%ld\n", columns);
    std::printf("structure_reads=%d\n", reads);
    std::printf("structure_41col_ms=%.2f\n", times[times.size() / 2]);
    std::printf("structure_41col_min_ms=%.2f\n", times.front());
    std::printf("structure_sessions_opened=%llu\n",
                static_cast<unsigned long long>(ado::SessionCache::sessionsOpened() - openedBefore));
    return 0;
}
