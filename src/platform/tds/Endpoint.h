#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace tds {

/// A test tool: serves an instance of the local server over SQL Server's network protocol
/// (TDS 7.3 and 7.4, encryption required, SQL logins) on 127.0.0.1, so that ODBC drivers
/// and other clients of that protocol reach it as they would a server.
struct EndpointOptions {
    QString instance;   ///< local server instance ("NAME" or "(localdb)\NAME")
    QString address = QStringLiteral("127.0.0.1");
    int port = 0;       ///< 0: a free port
    QString login;      ///< the one SQL login this endpoint accepts
    QString password;
    /// Seconds a client may leave a response unread before its connection is ended (so that
    /// it holds no lock of the instance longer).
    int sendTimeoutSeconds = 30;
};

class Endpoint
{
public:
    Endpoint();
    ~Endpoint();
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;

    /// Checks the options, makes the TLS certificate and listens; false with `error` set when
    /// any of it fails (an address other than 127.0.0.1 is refused).
    bool listen(const EndpointOptions &options, QString *error);
    int port() const;
    /// The certificate clients are told to trust (PEM).
    QByteArray certificatePem() const;
    /// Accepts and serves connections, each on a thread of its own, until stop().
    void serve();
    /// Ends serve() (safe from a signal handler's thread through a pipe) and every connection.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tds
