#include "QvnSqlRun.h"

#include <QProcess>

QProcessEnvironment qvnSqlEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SQLCMDPASSWORD"));
    return env;
}

QvnSqlRun runQvnSql(const QStringList &args, int timeoutMs, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QVN_BINARY_DIR "/qvn-sql"), args);
    QvnSqlRun r;
    if (!p.waitForStarted(30000)) {
        r.err = QStringLiteral("qvn-sql did not start");
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("qvn-sql did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
