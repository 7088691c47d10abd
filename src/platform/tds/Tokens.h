#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tds {

/// Token and data type numbers of the tabular data stream.
namespace token {
constexpr quint8 ColMetadata = 0x81, Error = 0xAA, Info = 0xAB, LoginAck = 0xAD, Row = 0xD1,
                 NbcRow = 0xD2, EnvChange = 0xE3, Done = 0xFD, DoneProc = 0xFE,
                 DoneInProc = 0xFF, ReturnStatus = 0x79, FeatureExtAck = 0xAE;
}
namespace done {
constexpr quint16 Final = 0x00, More = 0x01, Error = 0x02, Count = 0x10, Attention = 0x20;
}

/// The five collation bytes of SQL_Latin1_General_CP1_CI_AS (code page 1252).
extern const char kCollation[5];

/// Little-endian output of tokens.
class Writer
{
public:
    QByteArray bytes;
    void u8(int v) { bytes.append(char(v & 0xff)); }
    void u16(int v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(int(v & 0xffff));
        u16(int(v >> 16));
    }
    void u64(quint64 v)
    {
        u32(quint32(v));
        u32(quint32(v >> 32));
    }
    void raw(const char *data, qsizetype size) { bytes.append(data, size); }
    void raw(const QByteArray &b) { bytes.append(b); }
    /// UTF-16LE characters.
    void ucs2(const QString &s);
    /// B_VARCHAR: a byte of length in characters, then the characters.
    void bVarchar(const QString &s);
    /// US_VARCHAR: two bytes of length in characters, then the characters.
    void usVarchar(const QString &s);

    void done(quint8 tokenType, quint16 status, quint16 command, quint64 rows);
    /// ERROR or INFO token.
    void message(bool error, int number, int state, int severity, const QString &text,
                 const QString &server, const QString &procedure, int line);
    /// ENVCHANGE of a text value (database 1, language 2, packet size 4).
    void envChange(int type, const QString &newValue, const QString &oldValue);
    /// ENVCHANGE of a byte value (SQL collation 7).
    void envChangeBytes(int type, const QByteArray &newValue, const QByteArray &oldValue);
};

/// How a column's values travel: its TYPE_INFO and the form of each value.
struct ColumnType {
    enum Form { Int, Bit, Decimal, Money, Float, Char, NChar, Binary, DateTime, SmallDateTime,
                Date, Time, DateTime2, DateTimeOffset, Guid, Variant };
    Form form = Form::NChar;
    quint8 tdsType = 0xE7;
    int length = 0;       ///< bytes of the fixed kinds; the declared bytes of a text or binary (-1: max)
    int precision = 0;
    int scale = 0;
    bool plp() const { return length < 0 && (form == Char || form == NChar || form == Binary); }
};

/// The type of a column from the type its script declares ("nvarchar(50)", "decimal(18,2)"),
/// its type's name, and when it has none, the first value read of it (may be null).
ColumnType columnType(const QString &declared, const QString &typeName, int fractionDigits,
                      const QVariant &sample);
void writeTypeInfo(Writer *w, const ColumnType &t);
/// A NULL as a ROW token gives it.
void writeNull(Writer *w, const ColumnType &t);
/// A value that is not NULL, with its length. False with `error` when the value cannot be
/// given as the column's type (nothing is then written).
bool writeValue(Writer *w, const ColumnType &t, const QVariant &value, QString *error);

/// Bounds-checked little-endian input of a message.
class Reader
{
public:
    explicit Reader(const QByteArray &data, qsizetype at = 0) : m_data(data), m_at(at) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_data.size(); }
    qsizetype position() const { return m_at; }
    void seek(qsizetype at)
    {
        if (at < 0 || at > m_data.size())
            m_ok = false;
        else
            m_at = at;
    }
    bool has(qsizetype n)
    {
        if (n < 0 || m_data.size() - m_at < n)
            m_ok = false;
        return m_ok;
    }
    quint8 u8() { return has(1) ? quint8(m_data[m_at++]) : 0; }
    quint16 u16()
    {
        const quint16 lo = u8();
        return quint16(lo | (quint16(u8()) << 8));
    }
    quint32 u32()
    {
        const quint32 lo = u16();
        return lo | (quint32(u16()) << 16);
    }
    quint64 u64()
    {
        const quint64 lo = u32();
        return lo | (quint64(u32()) << 32);
    }
    QByteArray take(qsizetype n)
    {
        if (!has(n))
            return {};
        const QByteArray b = m_data.mid(m_at, n);
        m_at += n;
        return b;
    }
    QString ucs2(qsizetype chars);
    QString bVarchar() { return ucs2(u8()); }
    QString usVarchar() { return ucs2(u16()); }

private:
    const QByteArray &m_data;
    qsizetype m_at = 0;
    bool m_ok = true;
};

/// A parameter of an RPC request: its TYPE_INFO and value as the local server takes them.
struct RpcValue {
    QVariant value;     ///< null QVariant for NULL
    QString typeText;   ///< the type the client sent ("int", "nvarchar(4000)", "decimal(10,2)")
};
/// Reads one TYPE_INFO and its value. False (with `error`) for a type this endpoint does
/// not read or a value that runs past the message.
bool readRpcValue(Reader *r, RpcValue *out, QString *error);

} // namespace tds
