#include "platform/tds/Endpoint.h"

#include "platform/localserver/Catalog.h"
#include "platform/localserver/LocalServer.h"
#include "platform/tds/Tls.h"
#include "platform/tds/Tokens.h"

#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace tds {

namespace {

using localserver::Batch;
using localserver::ResultColumn;
using localserver::Session;
using localserver::SqlError;

/// Packet types.
constexpr quint8 kSqlBatch = 0x01, kRpc = 0x03, kReply = 0x04, kAttention = 0x06,
                 kTransactionManager = 0x0E, kLogin7 = 0x10, kPrelogin = 0x12;
constexpr quint8 kEndOfMessage = 0x01;
/// The largest packet any client may send, and the largest request of several packets.
constexpr int kMaxPacket = 32767;
constexpr qsizetype kMaxMessage = 256 * 1024 * 1024;
/// TDS versions answered: 7.3 A and B, 7.4.
constexpr quint32 kTds73A = 0x730A0003, kTds73B = 0x730B0003, kTds74 = 0x74000004;
/// Procedure ids of RPC requests.
constexpr int kSpExecuteSql = 10;

void logLine(const QString &text)
{
    const QByteArray b = (QStringLiteral("qvn-tds: ") + text + QLatin1Char('\n')).toUtf8();
    fwrite(b.constData(), 1, size_t(b.size()), stderr);
    fflush(stderr);
}

/// Why a connection ends.
struct Ended {
    QString reason;
};

class Connection
{
public:
    Connection(int fd, int id, const EndpointOptions &options, const TlsContext &tls)
        : m_fd(fd), m_id(id), m_options(options), m_tlsContext(tls)
    {
    }
    ~Connection() { ::close(m_fd); }
    int fd() const { return m_fd; }
    void run();

private:
    // The socket as it is.
    void rawRead(char *out, int size);
    void rawWrite(const char *data, qsizetype size);
    /// Reads up to `size` bytes (at least one).
    int rawSome(char *out, int size);
    // The stream: TLS once the handshake is over.
    void streamRead(char *out, int size);
    void streamWrite(const char *data, qsizetype size);
    /// A whole message: its type and its payload.
    quint8 readMessage(QByteArray *payload);
    /// One packet's header and payload; `eom` is set for the last of a message.
    quint8 readPacket(QByteArray *payload, bool *eom);
    void sendPackets(quint8 type, const QByteArray &data, bool last, qsizetype *taken);

    void prelogin();
    void handshake();
    bool login();
    void serveRequests();

    // Responses.
    void flush(bool last);
    void maybeFlush();
    bool attentionArrived();
    void pushDone(quint16 status, quint64 rows);
    void sendError(const SqlError &e);
    void runBatch(const QString &sql, const QVector<QVariant> &params, bool inProc);
    void runRpc(const QByteArray &payload);
    void skipAllHeaders(Reader *r);

    int m_fd;
    int m_id;
    const EndpointOptions &m_options;
    const TlsContext &m_tlsContext;
    std::unique_ptr<TlsSession> m_tls;
    bool m_encrypted = false;
    QByteArray m_rawBuffer;   // bytes read from the socket and not yet used
    int m_packetSize = 4096;
    quint32 m_version = kTds74;
    quint8 m_packetId = 1;
    std::unique_ptr<Session> m_session;
    QString m_serverName;

    Writer m_out;
    struct PendingDone {
        quint8 token;
        quint16 status;
        quint64 rows;
    };
    std::optional<PendingDone> m_pending;
    quint8 m_doneToken = token::Done;
    bool m_cancelled = false;
};

void Connection::rawRead(char *out, int size)
{
    while (size > 0) {
        const int n = rawSome(out, size);
        out += n;
        size -= n;
    }
}

int Connection::rawSome(char *out, int size)
{
    if (!m_rawBuffer.isEmpty()) {
        const int n = int(qMin<qsizetype>(size, m_rawBuffer.size()));
        memcpy(out, m_rawBuffer.constData(), size_t(n));
        m_rawBuffer.remove(0, n);
        return n;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, out, size_t(size), 0);
        if (n > 0)
            return int(n);
        if (n == 0)
            throw Ended{QStringLiteral("the client closed the connection")};
        if (errno != EINTR)
            throw Ended{QStringLiteral("reading failed (%1)").arg(QString::fromLocal8Bit(strerror(errno)))};
    }
}

void Connection::rawWrite(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            throw Ended{QStringLiteral("the client read nothing for %1 seconds").arg(m_options.sendTimeoutSeconds)};
        throw Ended{QStringLiteral("writing failed (%1)").arg(QString::fromLocal8Bit(strerror(errno)))};
    }
}

void Connection::streamRead(char *out, int size)
{
    if (!m_encrypted) {
        rawRead(out, size);
        return;
    }
    char chunk[16384];
    while (size > 0) {
        const int n = m_tls->read(out, size);
        if (n > 0) {
            out += n;
            size -= n;
            continue;
        }
        if (n < 0)
            throw Ended{QStringLiteral("the TLS stream failed or was closed")};
        const int got = rawSome(chunk, int(sizeof chunk));
        m_tls->feed(chunk, got);
    }
}

void Connection::streamWrite(const char *data, qsizetype size)
{
    if (!m_encrypted) {
        rawWrite(data, size);
        return;
    }
    if (!m_tls->write(data, int(size)))
        throw Ended{QStringLiteral("TLS could not encrypt a response")};
    const QByteArray out = m_tls->takeOutput();
    rawWrite(out.constData(), out.size());
}

quint8 Connection::readPacket(QByteArray *payload, bool *eom)
{
    char header[8];
    streamRead(header, 8);
    const quint8 type = quint8(header[0]);
    const int length = (quint8(header[2]) << 8) | quint8(header[3]);
    if (length < 8)
        throw Ended{QStringLiteral("malformed packet: length %1 is less than its header").arg(length)};
    const int limit = m_session ? qMax(m_packetSize, 4096) : kMaxPacket;
    if (length > limit)
        throw Ended{QStringLiteral("oversized packet: %1 bytes, more than %2").arg(length).arg(limit)};
    const qsizetype at = payload->size();
    if (at + length - 8 > kMaxMessage)
        throw Ended{QStringLiteral("oversized request: more than %1 bytes").arg(kMaxMessage)};
    payload->resize(at + length - 8);
    streamRead(payload->data() + at, length - 8);
    *eom = (quint8(header[1]) & kEndOfMessage) != 0;
    return type;
}

quint8 Connection::readMessage(QByteArray *payload)
{
    payload->clear();
    bool eom = false;
    const quint8 type = readPacket(payload, &eom);
    while (!eom) {
        const quint8 next = readPacket(payload, &eom);
        if (next == kAttention && type != kAttention) {
            // A request cancelled before it was all sent.
            payload->clear();
            return kAttention;
        }
        if (next != type)
            throw Ended{QStringLiteral("malformed request: packet type 0x%1 inside a message of type 0x%2")
                            .arg(next, 2, 16, QLatin1Char('0')).arg(type, 2, 16, QLatin1Char('0'))};
    }
    switch (type) {
    case kSqlBatch: case kRpc: case kAttention: case kTransactionManager: case kLogin7: case kPrelogin:
        return type;
    default:
        throw Ended{QStringLiteral("malformed request: unknown packet type 0x%1").arg(type, 2, 16, QLatin1Char('0'))};
    }
}

void Connection::sendPackets(quint8 type, const QByteArray &data, bool last, qsizetype *taken)
{
    const int room = m_packetSize - 8;
    qsizetype at = 0;
    QByteArray packet;
    packet.reserve(m_packetSize);
    while (at < data.size() || (last && at == 0 && data.isEmpty())) {
        const qsizetype left = data.size() - at;
        if (!last && left < room)
            break;   // the rest waits for more
        const int n = int(qMin<qsizetype>(left, room));
        const bool final = last && at + n == data.size();
        packet.resize(8);
        packet[0] = char(type);
        packet[1] = char(final ? kEndOfMessage : 0);
        packet[2] = char((n + 8) >> 8);
        packet[3] = char((n + 8) & 0xff);
        packet[4] = 0;
        packet[5] = char(m_id & 0xff);
        packet[6] = char(m_packetId++);
        packet[7] = 0;
        packet.append(data.constData() + at, n);
        streamWrite(packet.constData(), packet.size());
        at += n;
        if (final)
            break;
    }
    *taken = at;
}

void Connection::flush(bool last)
{
    if (last && m_pending) {
        m_out.done(m_pending->token, m_pending->status, 0xC1, m_pending->rows);
        m_pending.reset();
    }
    qsizetype taken = 0;
    sendPackets(kReply, m_out.bytes, last, &taken);
    m_out.bytes.remove(0, taken);
    if (last)
        m_packetId = 1;
}

void Connection::maybeFlush()
{
    if (m_out.bytes.size() < qsizetype(m_packetSize) * 4)
        return;
    flush(false);
    if (attentionArrived())
        m_cancelled = true;
}

bool Connection::attentionArrived()
{
    bool ready = !m_rawBuffer.isEmpty() || (m_tls && m_tls->hasPlain());
    if (!ready) {
        pollfd p{m_fd, POLLIN, 0};
        ready = ::poll(&p, 1, 0) > 0;
    }
    if (!ready)
        return false;
    QByteArray payload;
    const quint8 type = readMessage(&payload);
    if (type != kAttention)
        throw Ended{QStringLiteral("malformed request: a request of type 0x%1 while a response was being sent").arg(type, 2, 16, QLatin1Char('0'))};
    return true;
}

void Connection::pushDone(quint16 status, quint64 rows)
{
    if (m_pending)
        m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
    m_pending = PendingDone{m_doneToken, status, rows};
}

void Connection::sendError(const SqlError &e)
{
    if (m_pending) {
        m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
        m_pending.reset();
    }
    m_out.message(true, e.number ? e.number : 50000, e.state, e.severity,
                  e.message.isEmpty() ? QStringLiteral("The command failed.") : e.message, m_serverName,
                  QString(), e.line);
}

void Connection::prelogin()
{
    QByteArray payload;
    if (readMessage(&payload) != kPrelogin)
        throw Ended{QStringLiteral("malformed login: the first request is not PRELOGIN")};
    // Options: a token, its offset and length (big-endian), up to 0xFF.
    int encryption = -1;
    Reader r(payload);
    for (;;) {
        const quint8 option = r.u8();
        if (!r.ok())
            throw Ended{QStringLiteral("malformed PRELOGIN: no terminator")};
        if (option == 0xFF)
            break;
        // Big-endian, read one byte after the other.
        const int offsetHigh = r.u8();
        const int offset = (offsetHigh << 8) | r.u8();
        const int lengthHigh = r.u8();
        const int length = (lengthHigh << 8) | r.u8();
        if (!r.ok() || offset + length > payload.size())
            throw Ended{QStringLiteral("malformed PRELOGIN: an option lies outside the packet")};
        if (option == 0x01 && length >= 1)
            encryption = quint8(payload[offset]);
    }
    // 0 off, 1 on, 2 not supported, 3 required. This endpoint encrypts every connection.
    if (encryption == 2 || encryption < 0)
        throw Ended{QStringLiteral("the client does not support encryption, which this endpoint requires")};
    Writer w;
    const int options = 3;
    const int dataAt = options * 5 + 1;
    // VERSION (6 bytes), ENCRYPTION (1), MARS (1)
    w.u8(0x00); w.u8(0); w.u8(dataAt); w.u8(0); w.u8(6);
    w.u8(0x01); w.u8(0); w.u8(dataAt + 6); w.u8(0); w.u8(1);
    w.u8(0x04); w.u8(0); w.u8(dataAt + 7); w.u8(0); w.u8(1);
    w.u8(0xFF);
    const QString version = localserver::productVersion(m_session ? m_session->profile() : localserver::VersionProfile::Current);
    const QStringList parts = version.split(u'.');
    w.u8(parts.value(0).toInt());
    w.u8(parts.value(1).toInt());
    const int build = parts.value(2).toInt();
    w.u8(build >> 8);
    w.u8(build & 0xff);
    w.u16(0);
    w.u8(encryption == 1 ? 1 : 3);
    w.u8(0);
    qsizetype taken = 0;
    sendPackets(kReply, w.bytes, true, &taken);
}

void Connection::handshake()
{
    m_tls = std::make_unique<TlsSession>(m_tlsContext);
    for (;;) {
        QByteArray payload;
        bool eom = false;
        const quint8 type = readPacket(&payload, &eom);
        if (type != kPrelogin)
            throw Ended{QStringLiteral("malformed login: packet type 0x%1 during the TLS handshake").arg(type, 2, 16, QLatin1Char('0'))};
        m_tls->feed(payload.constData(), int(payload.size()));
        QString error;
        const TlsSession::Step step = m_tls->handshake(&error);
        const QByteArray out = m_tls->takeOutput();
        if (!out.isEmpty()) {
            qsizetype taken = 0;
            sendPackets(kPrelogin, out, true, &taken);
            m_packetId = 1;
        }
        if (step == TlsSession::Step::Failed)
            throw Ended{error};
        if (step == TlsSession::Step::Done)
            break;
    }
    m_encrypted = true;
}

bool Connection::login()
{
    QByteArray payload;
    if (readMessage(&payload) != kLogin7)
        throw Ended{QStringLiteral("malformed login: LOGIN7 expected")};
    Reader r(payload);
    r.u32();   // length
    const quint32 version = r.u32();
    const quint32 packetSize = r.u32();
    r.take(12);   // client version, process id, connection id
    r.u8();
    r.u8();
    r.u8();
    const quint8 flags3 = r.u8();
    r.take(8);   // time zone, LCID
    auto field = [&](bool password = false) {
        const int offset = r.u16();
        const int chars = r.u16();
        if (!r.ok() || offset + qsizetype(chars) * 2 > payload.size())
            throw Ended{QStringLiteral("malformed LOGIN7: a field lies outside the packet")};
        QByteArray b = payload.mid(offset, chars * 2);
        if (password) {
            for (char &c : b) {
                const quint8 x = quint8(c) ^ 0xA5;
                c = char(((x & 0x0f) << 4) | (x >> 4));
            }
        }
        return QString(reinterpret_cast<const QChar *>(b.constData()), chars);
    };
    field();   // host
    const QString user = field();
    const QString password = field(true);
    field();   // application
    field();   // server
    field();   // extension
    field();   // interface library
    field();   // language
    const QString database = field();
    if (!r.ok())
        throw Ended{QStringLiteral("malformed LOGIN7: the packet is too short")};
    if (version >= kTds74 || version == kTds73A || version == kTds73B)
        m_version = qMin(version, kTds74);
    else
        throw Ended{QStringLiteral("the client asked for TDS version %1, older than 7.3").arg(version, 8, 16, QLatin1Char('0'))};
    m_packetSize = packetSize == 0 ? 4096 : int(qBound<quint32>(512, packetSize, kMaxPacket));
    m_serverName = m_options.instance;

    auto refuse = [&](const SqlError *first) {
        if (first)
            sendError(*first);
        SqlError e;
        e.number = 18456;
        e.severity = 14;
        e.state = 1;
        e.line = 1;
        e.message = QStringLiteral("Login failed for user '%1'.").arg(user);
        sendError(e);
        pushDone(done::Error, 0);
        flush(true);
        logLine(QStringLiteral("connection %1: login failed for user '%2'").arg(m_id).arg(user));
        return false;
    };
    if (user.compare(m_options.login, Qt::CaseInsensitive) != 0 || password != m_options.password)
        return refuse(nullptr);
    SqlError err;
    const QString server = QStringLiteral("(localdb)\\") + localserver::Instances::instanceName(m_options.instance);
    m_session = Session::connect(server, database, &err);
    if (!m_session) {
        if (!err.isError())
            err.message = QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(database);
        return refuse(&err);
    }
    const QString db = m_session->currentDatabase();
    m_out.envChange(1, db, QStringLiteral("master"));
    m_out.message(false, 5701, 2, 0, QStringLiteral("Changed database context to '%1'.").arg(db), m_serverName, QString(), 1);
    m_out.envChangeBytes(7, QByteArray(kCollation, 5), QByteArray());
    m_out.envChange(2, QStringLiteral("us_english"), QString());
    m_out.message(false, 5703, 1, 0, QStringLiteral("Changed language setting to us_english."), m_serverName, QString(), 1);
    {
        Writer ack;
        ack.u8(1);   // T-SQL
        ack.u8(int(m_version >> 24));
        ack.u8(int(m_version >> 16));
        ack.u8(int(m_version >> 8));
        ack.u8(int(m_version));
        ack.bVarchar(QStringLiteral("Microsoft SQL Server"));
        const QStringList parts = localserver::productVersion(m_session->profile()).split(u'.');
        ack.u8(parts.value(0).toInt());
        ack.u8(parts.value(1).toInt());
        const int build = parts.value(2).toInt();
        ack.u8(build >> 8);
        ack.u8(build & 0xff);
        m_out.u8(token::LoginAck);
        m_out.u16(int(ack.bytes.size()));
        m_out.raw(ack.bytes);
    }
    const QString size = QString::number(m_packetSize);
    m_out.envChange(4, size, size);
    if (flags3 & 0x10) {
        // Feature extensions asked for: none is taken up.
        m_out.u8(token::FeatureExtAck);
        m_out.u8(0xFF);
    }
    pushDone(done::Final, 0);
    flush(true);
    return true;
}

void Connection::skipAllHeaders(Reader *r)
{
    const qsizetype start = r->position();
    const quint32 total = r->u32();
    if (!r->ok() || total < 4)
        throw Ended{QStringLiteral("malformed request: ALL_HEADERS is too short")};
    r->seek(start + total);
    if (!r->ok())
        throw Ended{QStringLiteral("malformed request: ALL_HEADERS runs past the request")};
}

void Connection::runBatch(const QString &sql, const QVector<QVariant> &params, bool inProc)
{
    m_doneToken = inProc ? token::DoneInProc : token::Done;
    const QString databaseBefore = m_session->currentDatabase();
    SqlError err;
    std::unique_ptr<Batch> batch = m_session->start(sql, params, &err);
    bool anyError = false;
    if (!batch) {
        if (!err.isError())
            err.message = QStringLiteral("The batch failed.");
        sendError(err);
        pushDone(done::Error, 0);
        anyError = true;
    }
    qsizetype messagesSent = 0;
    qsizetype countsSent = 0;
    // PRINT text and the row counts of statements, in the order they came; true when a row
    // count came.
    auto sendMessages = [&] {
        const QStringList messages = batch->messages();
        const QVector<QPair<int, qint64>> counts = batch->rowCounts();
        bool counted = false;
        for (qsizetype i = messagesSent; i <= messages.size(); ++i) {
            while (countsSent < counts.size() && counts.at(countsSent).first <= i) {
                pushDone(done::Count, quint64(counts.at(countsSent).second));
                ++countsSent;
                counted = true;
            }
            if (i < messages.size()) {
                if (m_pending) {
                    m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
                    m_pending.reset();
                }
                m_out.message(false, 0, 1, 0, messages.at(i), m_serverName, QString(), 1);
            }
        }
        messagesSent = messages.size();
        return counted;
    };
    while (batch && !m_cancelled) {
        err = SqlError();
        const bool rows = batch->nextResult(&err);
        sendMessages();
        if (!rows) {
            if (!err.isError())
                break;
            sendError(err);
            pushDone(done::Error, 0);
            anyError = true;
            if (batch->ended())
                break;
            continue;
        }
        const QVector<ResultColumn> columns = batch->columns();
        // A column without a type takes the type of its first value that is not NULL: rows
        // are read ahead (a thousand at most) until each such column has one.
        QVector<QVariant> row;
        QVector<QVector<QVariant>> ahead;
        QVector<QVariant> samples(columns.size());
        auto untyped = [&] {
            for (qsizetype i = 0; i < columns.size(); ++i)
                if (columns.at(i).declaredType.isEmpty() && columns.at(i).sqlTypeName.isEmpty() && samples.at(i).isNull())
                    return true;
            return false;
        };
        bool more = true;
        do {
            more = batch->fetch(&row, &err);
            if (more) {
                ahead.append(row);
                for (qsizetype i = 0; i < columns.size(); ++i)
                    if (samples.at(i).isNull())
                        samples[i] = row.value(i);
            }
        } while (more && untyped() && ahead.size() < 1000);
        QVector<ColumnType> types;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const ResultColumn &c = columns.at(i);
            types.append(columnType(c.declaredType, c.sqlTypeName, c.fractionDigits, samples.at(i)));
        }
        if (m_pending) {
            m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
            m_pending.reset();
        }
        m_out.u8(token::ColMetadata);
        m_out.u16(int(columns.size()));
        for (qsizetype i = 0; i < columns.size(); ++i) {
            m_out.u32(0);        // user type
            m_out.u16(0x0009);   // nullable, updatability unknown
            writeTypeInfo(&m_out, types.at(i));
            m_out.bVarchar(columns.at(i).name);
        }
        quint64 sent = 0;
        QString valueError;
        auto writeRow = [&](const QVector<QVariant> &values) {
            bool nulls = false;
            for (const QVariant &v : values)
                nulls = nulls || v.isNull();
            const qsizetype rowStart = m_out.bytes.size();
            if (nulls) {
                m_out.u8(token::NbcRow);
                QByteArray bitmap((columns.size() + 7) / 8, 0);
                for (qsizetype i = 0; i < columns.size(); ++i)
                    if (values.value(i).isNull())
                        bitmap[i / 8] = char(bitmap[i / 8] | (1 << (i % 8)));
                m_out.raw(bitmap);
            } else {
                m_out.u8(token::Row);
            }
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const QVariant v = values.value(i);
                if (!v.isNull() && !writeValue(&m_out, types.at(i), v, &valueError)) {
                    m_out.bytes.truncate(rowStart);
                    return false;
                }
            }
            ++sent;
            maybeFlush();
            return true;
        };
        bool written = true;
        for (qsizetype k = 0; k < ahead.size() && written && !m_cancelled; ++k)
            written = writeRow(ahead.at(k));
        ahead.clear();
        while (more && written && !m_cancelled) {
            more = batch->fetch(&row, &err);
            if (more)
                written = writeRow(row);
        }
        if (m_cancelled)
            break;
        if (!valueError.isEmpty()) {
            // The value cannot travel: the batch ends with that error rather than lose it.
            SqlError e;
            e.number = 50000;
            e.severity = 16;
            e.message = valueError;
            sendError(e);
            pushDone(done::Error | done::Count, sent);
            anyError = true;
            break;
        }
        if (err.isError()) {
            sendError(err);
            pushDone(done::Error | done::Count, sent);
            anyError = true;
            if (batch->ended())
                break;
            continue;
        }
        if (!sendMessages())
            pushDone(done::Final, sent);   // SET NOCOUNT ON: no count
        maybeFlush();
    }
    batch.reset();
    if (m_cancelled) {
        // As SQL Server answers an attention: what was sent, then DONE with the attention bit.
        if (m_pending) {
            m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
            m_pending.reset();
        }
        m_out.done(token::Done, done::Attention, 0, 0);
        flush(true);
        logLine(QStringLiteral("connection %1: the client cancelled a request").arg(m_id));
        return;
    }
    const QString databaseAfter = m_session->currentDatabase();
    if (databaseAfter != databaseBefore) {
        if (m_pending) {
            m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
            m_pending.reset();
        }
        m_out.envChange(1, databaseAfter, databaseBefore);
        m_out.message(false, 5701, 1, 0, QStringLiteral("Changed database context to '%1'.").arg(databaseAfter), m_serverName, QString(), 1);
    }
    if (inProc) {
        if (m_pending) {
            m_out.done(m_pending->token, m_pending->status | done::More, 0xC1, m_pending->rows);
            m_pending.reset();
        }
        m_out.u8(token::ReturnStatus);
        m_out.u32(0);
        m_pending = PendingDone{token::DoneProc, quint16(anyError ? done::Error : 0), 0};
    } else if (!m_pending) {
        m_pending = PendingDone{token::Done, quint16(anyError ? done::Error : 0), 0};
    } else if (anyError) {
        m_pending->status |= done::Error;
    }
}

/// "@P1 int, @P2 decimal(10, 2) OUTPUT" -> {"@p1": "int", "@p2": "decimal(10, 2)"}, in order.
QVector<QPair<QString, QString>> declaredParameters(const QString &text)
{
    QVector<QPair<QString, QString>> out;
    int depth = 0;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        QString part = text.mid(start, end - start).trimmed();
        if (part.isEmpty())
            return;
        const qsizetype space = part.indexOf(QRegularExpression(QStringLiteral("\\s")));
        QString name = space < 0 ? part : part.left(space);
        QString type = space < 0 ? QString() : part.mid(space + 1).trimmed();
        static const QRegularExpression output(QStringLiteral("\\s+(OUTPUT|OUT)$"), QRegularExpression::CaseInsensitiveOption);
        type.remove(output);
        if (type.startsWith(QLatin1String("AS "), Qt::CaseInsensitive))
            type = type.mid(3).trimmed();
        out.append({name.toLower(), type});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            take(i);
            start = i + 1;
        }
    }
    take(text.size());
    return out;
}

void Connection::runRpc(const QByteArray &payload)
{
    Reader r(payload);
    skipAllHeaders(&r);
    bool first = true;
    while (!r.atEnd() && !m_cancelled) {
        const quint16 nameLength = r.u16();
        QString name;
        int procId = 0;
        if (nameLength == 0xFFFF)
            procId = r.u16();
        else
            name = r.ucs2(nameLength);
        r.u16();   // option flags
        if (!r.ok())
            throw Ended{QStringLiteral("malformed RPC request: its header is cut short")};
        struct Param {
            QString name;
            RpcValue value;
        };
        QVector<Param> params;
        while (!r.atEnd()) {
            const quint8 next = quint8(payload[r.position()]);
            if (next == 0xFF || next == 0xFE || next == 0x80) {
                r.u8();
                break;
            }
            Param p;
            p.name = r.bVarchar();
            r.u8();   // status flags
            QString error;
            if (!readRpcValue(&r, &p.value, &error))
                throw Ended{QStringLiteral("malformed RPC request: %1").arg(error)};
            params.append(p);
        }
        if (!first && m_pending)
            m_pending->status |= done::More;
        first = false;
        if (procId == kSpExecuteSql || name.compare(QLatin1String("sp_executesql"), Qt::CaseInsensitive) == 0) {
            if (params.isEmpty() || params.at(0).value.value.isNull()) {
                SqlError e;
                e.number = 201;
                e.severity = 16;
                e.state = 4;
                e.message = QStringLiteral("Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied.");
                sendError(e);
                pushDone(done::Error, 0);
                continue;
            }
            QString sql = params.at(0).value.value.toString();
            QVector<QVariant> values;
            if (params.size() > 1) {
                const QVector<QPair<QString, QString>> declared = declaredParameters(params.at(1).value.value.toString());
                QStringList declarations;
                for (qsizetype i = 0; i < declared.size(); ++i) {
                    // A value given by name, else by its place.
                    const Param *given = nullptr;
                    for (qsizetype k = 2; k < params.size(); ++k)
                        if (params.at(k).name.compare(declared.at(i).first, Qt::CaseInsensitive) == 0)
                            given = &params.at(k);
                    if (!given && 2 + i < params.size() && params.at(2 + i).name.isEmpty())
                        given = &params.at(2 + i);
                    const QString type = declared.at(i).second.isEmpty() && given ? given->value.typeText : declared.at(i).second;
                    declarations.append(QStringLiteral("%1 %2 = ?").arg(declared.at(i).first, type));
                    values.append(localserver::typedParam(type, given ? given->value.value : QVariant()));
                }
                if (!declarations.isEmpty())
                    sql = QStringLiteral("DECLARE ") + declarations.join(QStringLiteral(", ")) + QStringLiteral("; ") + sql;
            }
            runBatch(sql, values, true);
        } else {
            SqlError e;
            e.number = 2812;
            e.severity = 16;
            e.state = 62;
            e.message = QStringLiteral("Could not find stored procedure '%1'.").arg(name.isEmpty() ? QString::number(procId) : name);
            sendError(e);
            pushDone(done::Error, 0);
        }
    }
    if (m_cancelled) {
        m_cancelled = false;
        return;
    }
    flush(true);
}

void Connection::serveRequests()
{
    for (;;) {
        QByteArray payload;
        const quint8 type = readMessage(&payload);
        m_cancelled = false;
        switch (type) {
        case kSqlBatch: {
            Reader r(payload);
            skipAllHeaders(&r);
            const qsizetype bytes = payload.size() - r.position();
            if (bytes % 2)
                throw Ended{QStringLiteral("malformed SQL batch: an odd number of bytes of text")};
            const QString sql(reinterpret_cast<const QChar *>(payload.constData() + r.position()), bytes / 2);
            runBatch(sql, {}, false);
            if (!m_cancelled)
                flush(true);
            m_cancelled = false;
            break;
        }
        case kRpc:
            runRpc(payload);
            break;
        case kAttention:
            // Nothing runs: the attention is acknowledged all the same.
            m_out.done(token::Done, done::Attention, 0, 0);
            flush(true);
            break;
        case kTransactionManager: {
            SqlError e;
            e.number = 40000;
            e.severity = 16;
            e.message = QStringLiteral("Transaction manager requests are not supported by this endpoint; use BEGIN TRANSACTION, COMMIT and ROLLBACK.");
            sendError(e);
            pushDone(done::Error, 0);
            flush(true);
            break;
        }
        default:
            throw Ended{QStringLiteral("malformed request: packet type 0x%1 after the login").arg(type, 2, 16, QLatin1Char('0'))};
        }
    }
}

void Connection::run()
{
    try {
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval tv{m_options.sendTimeoutSeconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        prelogin();
        handshake();
        if (!login())
            throw Ended{QStringLiteral("the login failed")};
        serveRequests();
    } catch (const Ended &e) {
        logLine(QStringLiteral("connection %1 ended: %2").arg(m_id).arg(e.reason));
    }
}

} // namespace

struct Endpoint::Impl {
    EndpointOptions options;
    TlsContext tls;
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    int port = 0;
    int nextId = 1;
    struct Running {
        std::unique_ptr<Connection> connection;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::list<Running> running;
};

Endpoint::Endpoint() : d(std::make_unique<Impl>()) {}

Endpoint::~Endpoint()
{
    if (d->listenFd >= 0)
        ::close(d->listenFd);
    for (int fd : d->stopPipe)
        if (fd >= 0)
            ::close(fd);
}

bool Endpoint::listen(const EndpointOptions &options, QString *error)
{
    d->options = options;
    if (options.address != QLatin1String("127.0.0.1")) {
        *error = QStringLiteral("This endpoint listens on 127.0.0.1 only, not on '%1'.").arg(options.address);
        return false;
    }
    if (options.port < 0 || options.port > 65535) {
        *error = QStringLiteral("The port %1 is not a port number.").arg(options.port);
        return false;
    }
    if (options.login.isEmpty() || options.password.isEmpty()) {
        *error = QStringLiteral("A login and its password are needed.");
        return false;
    }
    const QString name = localserver::Instances::instanceName(options.instance);
    if (name.isEmpty() || !localserver::Instances::exists(name)) {
        *error = QStringLiteral("There is no local instance '%1'.").arg(options.instance);
        return false;
    }
    if (!d->tls.init(error))
        return false;
    if (::pipe2(d->stopPipe, O_CLOEXEC) != 0) {
        *error = QStringLiteral("Could not make a pipe.");
        return false;
    }
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(options.port));
    socklen_t len = sizeof a;
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::listen(d->listenFd, 64) != 0 || ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        *error = QStringLiteral("Could not listen on 127.0.0.1:%1 (%2).").arg(options.port).arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    d->port = ntohs(a.sin_port);
    return true;
}

int Endpoint::port() const
{
    return d->port;
}

QByteArray Endpoint::certificatePem() const
{
    return d->tls.certificatePem();
}

void Endpoint::serve()
{
    for (;;) {
        pollfd p[2] = {{d->listenFd, POLLIN, 0}, {d->stopPipe[0], POLLIN, 0}};
        const int n = ::poll(p, 2, 1000);
        // Connections that have ended.
        for (auto it = d->running.begin(); it != d->running.end();) {
            if (it->finished->load()) {
                it->thread.join();
                it = d->running.erase(it);
            } else {
                ++it;
            }
        }
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (p[1].revents)
            break;
        if (p[0].revents & POLLIN) {
            const int fd = ::accept4(d->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Impl::Running r;
            r.connection = std::make_unique<Connection>(fd, d->nextId++, d->options, d->tls);
            r.finished = std::make_shared<std::atomic<bool>>(false);
            Connection *c = r.connection.get();
            auto finished = r.finished;
            r.thread = std::thread([c, finished] {
                c->run();
                finished->store(true);
            });
            d->running.push_back(std::move(r));
        }
    }
    // Every connection ends with the endpoint.
    for (Impl::Running &r : d->running)
        ::shutdown(r.connection->fd(), SHUT_RDWR);
    for (Impl::Running &r : d->running)
        r.thread.join();
    d->running.clear();
}

void Endpoint::stop()
{
    const char c = 1;
    if (d->stopPipe[1] >= 0)
        [[maybe_unused]] const ssize_t n = ::write(d->stopPipe[1], &c, 1);
}

} // namespace tds
