#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace tds {

/// The endpoint's TLS identity: a key and a self-signed certificate made when the endpoint
/// starts (for 127.0.0.1 and localhost), held in memory only.
class TlsContext
{
public:
    TlsContext();
    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;
    /// Makes the key and the certificate; false with `error` set when OpenSSL could not.
    bool init(QString *error);
    /// The certificate in PEM form (for a client that is told to trust it).
    QByteArray certificatePem() const { return m_certificatePem; }
    ssl_ctx_st *context() const { return m_ctx; }

private:
    ssl_ctx_st *m_ctx = nullptr;
    QByteArray m_certificatePem;
};

/// One TLS session over memory buffers: the caller moves the bytes between them and the
/// socket, which lets the handshake travel inside PRELOGIN packets and the stream after it
/// go over the socket as it is.
class TlsSession
{
public:
    explicit TlsSession(const TlsContext &context);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    /// Bytes from the network.
    void feed(const char *data, int size);
    /// Bytes for the network, taken.
    QByteArray takeOutput();
    enum class Step { Done, NeedMore, Failed };
    /// Goes on with the handshake.
    Step handshake(QString *error);
    /// Decrypted bytes into `out` (up to `size`): > 0 read, 0 more network bytes needed,
    /// -1 the session ended or failed.
    int read(char *out, int size);
    /// Bytes that read() can give without more network bytes.
    bool hasPlain() const;
    /// Encrypts `size` bytes (output then waits in takeOutput()); false on failure.
    bool write(const char *data, int size);

private:
    ssl_st *m_ssl = nullptr;
    bio_st *m_in = nullptr;    // network -> TLS
    bio_st *m_out = nullptr;   // TLS -> network
};

} // namespace tds
