#include "platform/tds/Tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tds {

namespace {

QString lastSslError(const char *what)
{
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    if (e)
        ERR_error_string_n(e, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(e ? text : "unknown error"));
}

bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

TlsContext::TlsContext() = default;

TlsContext::~TlsContext()
{
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

bool TlsContext::init(QString *error)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key) {
        *error = lastSslError("making the key");
        return false;
    }
    X509 *cert = X509_new();
    bool ok = cert && X509_set_version(cert, 2) == 1;
    if (ok) {
        unsigned char serial[8];
        if (RAND_bytes(serial, sizeof serial) == 1) {
            serial[0] &= 0x7f;
            BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
            ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
            BN_free(bn);
        } else {
            ok = false;
        }
    }
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), -3600) && X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
    ok = ok && X509_set_pubkey(cert, key) == 1;
    if (ok) {
        X509_NAME *name = X509_get_subject_name(cert);
        ok = X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0) == 1
             && X509_set_issuer_name(cert, name) == 1;
    }
    ok = ok && addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
         && addExtension(cert, NID_basic_constraints, "critical,CA:FALSE")
         && addExtension(cert, NID_ext_key_usage, "serverAuth");
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    if (!ok) {
        *error = lastSslError("making the certificate");
        X509_free(cert);
        EVP_PKEY_free(key);
        return false;
    }
    m_ctx = SSL_CTX_new(TLS_server_method());
    // TLS 1.2: the handshake travels inside PRELOGIN packets and must be over before the
    // first packet of the login, which TLS 1.3's tickets after the handshake would break.
    ok = m_ctx && SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION) == 1
         && SSL_CTX_set_max_proto_version(m_ctx, TLS1_2_VERSION) == 1
         && SSL_CTX_use_certificate(m_ctx, cert) == 1 && SSL_CTX_use_PrivateKey(m_ctx, key) == 1
         && SSL_CTX_check_private_key(m_ctx) == 1;
    if (ok) {
        SSL_CTX_set_options(m_ctx, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_OFF);
        BIO *pem = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(pem, cert);
        char *data = nullptr;
        const long size = BIO_get_mem_data(pem, &data);
        m_certificatePem = QByteArray(data, int(size));
        BIO_free(pem);
    } else {
        *error = lastSslError("setting up TLS");
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

TlsSession::TlsSession(const TlsContext &context)
{
    m_ssl = SSL_new(context.context());
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(m_in, -1);
    BIO_set_mem_eof_return(m_out, -1);
    SSL_set_bio(m_ssl, m_in, m_out);   // the session owns both
    SSL_set_accept_state(m_ssl);
}

TlsSession::~TlsSession()
{
    SSL_free(m_ssl);
}

void TlsSession::feed(const char *data, int size)
{
    if (size > 0)
        BIO_write(m_in, data, size);
}

QByteArray TlsSession::takeOutput()
{
    QByteArray out;
    const int pending = int(BIO_ctrl_pending(m_out));
    if (pending > 0) {
        out.resize(pending);
        const int got = BIO_read(m_out, out.data(), pending);
        out.resize(qMax(0, got));
    }
    return out;
}

TlsSession::Step TlsSession::handshake(QString *error)
{
    ERR_clear_error();
    const int rc = SSL_do_handshake(m_ssl);
    if (rc == 1)
        return Step::Done;
    const int e = SSL_get_error(m_ssl, rc);
    if (e == SSL_ERROR_WANT_READ)
        return Step::NeedMore;
    *error = lastSslError("TLS handshake");
    return Step::Failed;
}

int TlsSession::read(char *out, int size)
{
    ERR_clear_error();
    const int rc = SSL_read(m_ssl, out, size);
    if (rc > 0)
        return rc;
    return SSL_get_error(m_ssl, rc) == SSL_ERROR_WANT_READ ? 0 : -1;
}

bool TlsSession::hasPlain() const
{
    return SSL_pending(m_ssl) > 0;
}

bool TlsSession::write(const char *data, int size)
{
    ERR_clear_error();
    while (size > 0) {
        const int rc = SSL_write(m_ssl, data, size);
        if (rc <= 0)
            return false;
        data += rc;
        size -= rc;
    }
    return true;
}

} // namespace tds
