#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

/// The TDS endpoint test tool (qvn-tds) run over a local instance for the length of a test:
/// started on a free port of 127.0.0.1, ended with SIGTERM.
class TdsEndpointProcess
{
public:
    ~TdsEndpointProcess() { stop(); }

    /// Starts it and waits for its "listening on" line; false with `error` set otherwise.
    bool start(const QString &instance, const QString &login, const QString &password, QString *error,
               const QStringList &extraArgs = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVN_TDS_PASSWORD"), password);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(QVN_BINARY_DIR "/qvn-tds"),
                        QStringList{QStringLiteral("--instance"), instance, QStringLiteral("--port"), QStringLiteral("0"),
                                    QStringLiteral("--login"), login} + extraArgs);
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("qvn-tds did not start: ") + m_process.errorString();
            return false;
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000)) {
                *error = QStringLiteral("qvn-tds said nothing: ") + QString::fromUtf8(m_process.readAllStandardError());
                return false;
            }
        }
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
        if (!m.hasMatch()) {
            *error = QStringLiteral("qvn-tds said '%1'").arg(line);
            return false;
        }
        m_port = m.captured(1).toInt();
        return true;
    }
    int port() const { return m_port; }
    /// "127.0.0.1,PORT", as a server is registered.
    QString server() const { return QStringLiteral("127.0.0.1,%1").arg(m_port); }
    /// Ends it with SIGTERM; its exit code (-1 when it had to be killed or was not running).
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    /// What it logged (one line per connection that ended, with the reason).
    QString log() { return m_log += QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    int m_port = 0;
    QString m_log;
};
