#include "platform/tds/Tokens.h"

#include "platform/localserver/CodePage1252.h"
#include "platform/tsql/DateTimeValue.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <cstring>

namespace tds {

const char kCollation[5] = {0x09, 0x04, char(0xD0), 0x00, 0x34};

namespace {

using tsql::DateTimeValue;

constexpr quint8 kIntN = 0x26, kBitN = 0x68, kDecimalN = 0x6A, kNumericN = 0x6C, kMoneyN = 0x6E,
                 kFltN = 0x6D, kDateTimeN = 0x6F, kDateN = 0x28, kTimeN = 0x29, kDateTime2N = 0x2A,
                 kDateTimeOffsetN = 0x2B, kGuid = 0x24, kBigVarChar = 0xA7, kBigChar = 0xAF,
                 kNVarChar = 0xE7, kNChar = 0xEF, kBigVarBinary = 0xA5, kBigBinary = 0xAD,
                 kText = 0x23, kNText = 0x63, kImage = 0x22, kVariant = 0x62, kXml = 0xF1;

const qint64 kDay1900 = QDate(1900, 1, 1).toJulianDay();
const qint64 kDay0001 = QDate(1, 1, 1).toJulianDay();

qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

/// Bytes of a time of `scale` fraction digits.
int timeBytes(int scale)
{
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

int decimalBytes(int precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

/// "decimal(18, 2)" -> name "decimal", args {18, 2}; "varchar(max)" -> {-1}.
QString splitType(const QString &text, QList<int> *args)
{
    QString t = text.trimmed().toLower();
    t.replace(QLatin1String(" text("), QLatin1String("("));
    if (t.endsWith(QLatin1String(" text")))
        t.chop(5);
    const qsizetype open = t.indexOf(u'(');
    if (open < 0)
        return t.trimmed();
    const qsizetype close = t.indexOf(u')', open);
    for (const QString &a : t.mid(open + 1, close - open - 1).split(u',')) {
        const QString v = a.trimmed();
        args->append(v == QLatin1String("max") ? -1 : v.toInt());
    }
    return t.left(open).trimmed();
}

/// m = m * 10 + digit (or m + add, with add given): false where it would not fit 128 bits.
bool times10Plus(unsigned __int128 *m, unsigned digit, unsigned add = 0)
{
    const unsigned __int128 most = ~static_cast<unsigned __int128>(0);
    if (add) {
        if (*m > most - add)
            return false;
        *m += add;
        return true;
    }
    if (*m > (most - digit) / 10)
        return false;
    *m = *m * 10 + digit;
    return true;
}

bool parseDecimal(const QString &text, int scale, bool *negative, unsigned __int128 *magnitude)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    *negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        *negative = s[i] == u'-';
        ++i;
    }
    unsigned __int128 m = 0;
    int fraction = -1;
    bool roundUp = false;
    bool any = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (!c.isDigit())
            return false;
        any = true;
        if (fraction >= 0) {
            if (fraction == scale) {
                // Digits beyond the column's scale round as a conversion to it rounds.
                if (fraction == scale && !roundUp && c.digitValue() >= 5)
                    roundUp = true;
                fraction = scale + 1;
                continue;
            }
            if (fraction > scale)
                continue;
            ++fraction;
        }
        if (!times10Plus(&m, unsigned(c.digitValue())))
            return false;
    }
    if (!any)
        return false;
    for (int f = qMax(0, fraction); f < scale; ++f)
        if (!times10Plus(&m, 0))
            return false;
    if (roundUp && !times10Plus(&m, 0, 1))
        return false;
    *magnitude = m;
    if (m == 0)
        *negative = false;
    return true;
}

QString decimalText(bool negative, unsigned __int128 m, int scale)
{
    QByteArray digits;
    do {
        digits.prepend(char('0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    while (digits.size() <= scale)
        digits.prepend('0');
    if (scale > 0)
        digits.insert(digits.size() - scale, '.');
    if (negative)
        digits.prepend('-');
    return QString::fromLatin1(digits);
}

bool dateAndTicks(const QVariant &v, QDate *date, qint64 *ticks, int *offset)
{
    *offset = 0;
    const DateTimeValue dv = DateTimeValue::fromVariant(v);
    if (dv.isValid()) {
        *date = dv.date();
        *ticks = dv.ticks();
        *offset = dv.offsetMinutes();
        return true;
    }
    if (v.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        *date = dt.date();
        *ticks = qint64(dt.time().msecsSinceStartOfDay()) * DateTimeValue::kTicksPerMSec;
        return dt.isValid();
    }
    if (v.metaType().id() == QMetaType::QDate) {
        *date = v.toDate();
        *ticks = 0;
        return date->isValid();
    }
    if (v.metaType().id() == QMetaType::QTime) {
        *date = QDate();
        *ticks = qint64(v.toTime().msecsSinceStartOfDay()) * DateTimeValue::kTicksPerMSec;
        return v.toTime().isValid();
    }
    return false;
}

void writeTime(Writer *w, qint64 ticks, int scale)
{
    const quint64 units = quint64(ticks / pow10(7 - scale));
    for (int i = 0; i < timeBytes(scale); ++i)
        w->u8(int(units >> (8 * i)));
}

void writeDate(Writer *w, const QDate &date)
{
    const qint64 days = date.toJulianDay() - kDay0001;
    w->u8(int(days));
    w->u8(int(days >> 8));
    w->u8(int(days >> 16));
}

void writeUtf16(Writer *w, const QString &s)
{
    w->raw(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

QByteArray textBytes(const ColumnType &t, const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return t.form == ColumnType::NChar ? QByteArray() : v.toByteArray();
    return localserver::cp1252::encode(v.toString());
}

/// A PLP value: its length, one chunk, the terminator.
void writePlp(Writer *w, const char *data, qsizetype size)
{
    w->u64(quint64(size));
    if (size > 0) {
        w->u32(quint32(size));
        w->raw(data, size);
    }
    w->u32(0);
}

bool guidBytes(const QVariant &v, QByteArray *out)
{
    if (v.metaType().id() == QMetaType::QByteArray && v.toByteArray().size() == 16) {
        *out = v.toByteArray();
        return true;
    }
    const QUuid u(v.toString().trimmed());
    if (u.isNull() && v.toString().trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return false;
    *out = u.toRfc4122();
    // The first three groups travel least significant byte first.
    std::swap((*out)[0], (*out)[3]);
    std::swap((*out)[1], (*out)[2]);
    std::swap((*out)[4], (*out)[5]);
    std::swap((*out)[6], (*out)[7]);
    return true;
}

} // namespace

void Writer::ucs2(const QString &s)
{
    raw(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

void Writer::bVarchar(const QString &s)
{
    const QString t = s.left(255);
    u8(int(t.size()));
    ucs2(t);
}

void Writer::usVarchar(const QString &s)
{
    const QString t = s.left(65535);
    u16(int(t.size()));
    ucs2(t);
}

void Writer::done(quint8 tokenType, quint16 status, quint16 command, quint64 rows)
{
    u8(tokenType);
    u16(status);
    u16(command);
    u64(rows);
}

void Writer::message(bool error, int number, int state, int severity, const QString &text,
                     const QString &server, const QString &procedure, int line)
{
    Writer body;
    body.u32(quint32(number));
    body.u8(state);
    body.u8(severity);
    body.usVarchar(text);
    body.bVarchar(server);
    body.bVarchar(procedure);
    body.u32(quint32(line));
    u8(error ? token::Error : token::Info);
    u16(int(body.bytes.size()));
    raw(body.bytes);
}

void Writer::envChange(int type, const QString &newValue, const QString &oldValue)
{
    Writer body;
    body.u8(type);
    body.bVarchar(newValue);
    body.bVarchar(oldValue);
    u8(token::EnvChange);
    u16(int(body.bytes.size()));
    raw(body.bytes);
}

void Writer::envChangeBytes(int type, const QByteArray &newValue, const QByteArray &oldValue)
{
    u8(token::EnvChange);
    u16(int(3 + newValue.size() + oldValue.size()));
    u8(type);
    u8(int(newValue.size()));
    raw(newValue);
    u8(int(oldValue.size()));
    raw(oldValue);
}

ColumnType columnType(const QString &declared, const QString &typeName, int fractionDigits,
                      const QVariant &sample)
{
    QList<int> args;
    QString name = splitType(declared.isEmpty() ? typeName : declared, &args);
    const int a0 = args.value(0, -2);
    const int a1 = args.value(1, -2);
    ColumnType t;
    if (name.isEmpty() && !sample.isNull()) {
        // An expression without a type: its first value tells it.
        switch (sample.metaType().id()) {
        case QMetaType::Bool:
            name = QStringLiteral("bit");
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            name = QStringLiteral("bigint");
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            name = QStringLiteral("float");
            break;
        case QMetaType::QByteArray:
            name = QStringLiteral("varbinary");
            break;
        case QMetaType::QDateTime:
            name = QStringLiteral("datetime");
            break;
        case QMetaType::QDate:
            name = QStringLiteral("date");
            break;
        case QMetaType::QTime:
            name = QStringLiteral("time");
            break;
        default:
            if (DateTimeValue::fromVariant(sample).isValid()) {
                const DateTimeValue dv = DateTimeValue::fromVariant(sample);
                name = dv.kind() == DateTimeValue::Kind::Time ? QStringLiteral("time")
                       : dv.kind() == DateTimeValue::Kind::DateTime2 ? QStringLiteral("datetime2")
                                                                    : QStringLiteral("datetimeoffset");
            }
            break;
        }
    }
    auto fixed = [&](ColumnType::Form form, quint8 type, int length) {
        t.form = form;
        t.tdsType = type;
        t.length = length;
    };
    if (name == QLatin1String("bigint"))
        fixed(ColumnType::Int, kIntN, 8);
    else if (name == QLatin1String("int"))
        fixed(ColumnType::Int, kIntN, 4);
    else if (name == QLatin1String("smallint"))
        fixed(ColumnType::Int, kIntN, 2);
    else if (name == QLatin1String("tinyint"))
        fixed(ColumnType::Int, kIntN, 1);
    else if (name == QLatin1String("bit"))
        fixed(ColumnType::Bit, kBitN, 1);
    else if (name == QLatin1String("decimal") || name == QLatin1String("numeric")) {
        t.precision = a0 > 0 ? qMin(a0, 38) : 18;
        t.scale = a1 >= 0 ? qMin(a1, t.precision) : 0;
        fixed(ColumnType::Decimal, name == QLatin1String("numeric") ? kNumericN : kDecimalN,
              decimalBytes(t.precision));
    } else if (name == QLatin1String("money"))
        fixed(ColumnType::Money, kMoneyN, 8);
    else if (name == QLatin1String("smallmoney"))
        fixed(ColumnType::Money, kMoneyN, 4);
    else if (name == QLatin1String("float"))
        fixed(ColumnType::Float, kFltN, a0 > 0 && a0 <= 24 ? 4 : 8);
    else if (name == QLatin1String("real"))
        fixed(ColumnType::Float, kFltN, 4);
    else if (name == QLatin1String("char") || name == QLatin1String("varchar")) {
        const bool fixedLength = name == QLatin1String("char");
        fixed(ColumnType::Char, fixedLength ? kBigChar : kBigVarChar, a0 == -2 ? (fixedLength ? 1 : 8000) : a0);
        if (t.length > 8000)
            t.length = 8000;
    } else if (name == QLatin1String("text"))
        fixed(ColumnType::Char, kBigVarChar, -1);
    else if (name == QLatin1String("nchar") || name == QLatin1String("nvarchar") || name == QLatin1String("sysname")) {
        const bool fixedLength = name == QLatin1String("nchar");
        const int chars = name == QLatin1String("sysname") ? 128 : a0 == -2 ? (fixedLength ? 1 : 4000) : a0;
        fixed(ColumnType::NChar, fixedLength ? kNChar : kNVarChar, chars < 0 || chars > 4000 ? -1 : chars * 2);
    } else if (name == QLatin1String("ntext") || name == QLatin1String("xml"))
        fixed(ColumnType::NChar, kNVarChar, -1);
    else if (name == QLatin1String("binary") || name == QLatin1String("varbinary")) {
        const bool fixedLength = name == QLatin1String("binary");
        fixed(ColumnType::Binary, fixedLength ? kBigBinary : kBigVarBinary, a0 == -2 ? (fixedLength ? 1 : 8000) : a0);
        if (t.length > 8000)
            t.length = 8000;
    } else if (name == QLatin1String("timestamp") || name == QLatin1String("rowversion"))
        fixed(ColumnType::Binary, kBigBinary, 8);
    else if (name == QLatin1String("image"))
        fixed(ColumnType::Binary, kBigVarBinary, -1);
    else if (name == QLatin1String("datetime"))
        fixed(ColumnType::DateTime, kDateTimeN, 8);
    else if (name == QLatin1String("smalldatetime"))
        fixed(ColumnType::SmallDateTime, kDateTimeN, 4);
    else if (name == QLatin1String("date"))
        fixed(ColumnType::Date, kDateN, 3);
    else if (name == QLatin1String("time") || name == QLatin1String("datetime2") || name == QLatin1String("datetimeoffset")) {
        t.scale = a0 >= 0 ? qMin(a0, 7) : fractionDigits >= 0 ? fractionDigits : 7;
        if (name == QLatin1String("time"))
            fixed(ColumnType::Time, kTimeN, timeBytes(t.scale));
        else if (name == QLatin1String("datetime2"))
            fixed(ColumnType::DateTime2, kDateTime2N, timeBytes(t.scale) + 3);
        else
            fixed(ColumnType::DateTimeOffset, kDateTimeOffsetN, timeBytes(t.scale) + 5);
    } else if (name == QLatin1String("uniqueidentifier"))
        fixed(ColumnType::Guid, kGuid, 16);
    else if (name == QLatin1String("sql_variant"))
        fixed(ColumnType::Variant, kVariant, 8016);
    else
        fixed(ColumnType::NChar, kNVarChar, -1);   // any other: its text, whole
    return t;
}

void writeTypeInfo(Writer *w, const ColumnType &t)
{
    w->u8(t.tdsType);
    switch (t.form) {
    case ColumnType::Int:
    case ColumnType::Bit:
    case ColumnType::Money:
    case ColumnType::Float:
    case ColumnType::DateTime:
    case ColumnType::SmallDateTime:
    case ColumnType::Guid:
        w->u8(t.length);
        break;
    case ColumnType::Decimal:
        w->u8(t.length);
        w->u8(t.precision);
        w->u8(t.scale);
        break;
    case ColumnType::Date:
        break;
    case ColumnType::Time:
    case ColumnType::DateTime2:
    case ColumnType::DateTimeOffset:
        w->u8(t.scale);
        break;
    case ColumnType::Char:
    case ColumnType::NChar:
        w->u16(t.length < 0 ? 0xFFFF : t.length);
        w->raw(kCollation, 5);
        break;
    case ColumnType::Binary:
        w->u16(t.length < 0 ? 0xFFFF : t.length);
        break;
    case ColumnType::Variant:
        w->u32(quint32(t.length));
        break;
    }
}

void writeNull(Writer *w, const ColumnType &t)
{
    if (t.plp())
        w->u64(~quint64(0));
    else if (t.form == ColumnType::Char || t.form == ColumnType::NChar || t.form == ColumnType::Binary)
        w->u16(0xFFFF);
    else if (t.form == ColumnType::Variant)
        w->u32(0);
    else
        w->u8(0);
}

bool writeValue(Writer *w, const ColumnType &t, const QVariant &v, QString *error)
{
    auto refuse = [&] {
        *error = QStringLiteral("The value '%1' cannot be sent as the column's type.").arg(v.toString().left(100));
        return false;
    };
    switch (t.form) {
    case ColumnType::Int: {
        bool ok = true;
        const qint64 n = v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        const qint64 limit = t.length == 8 ? 0 : (qint64(1) << (8 * t.length - 1));
        if (!ok || (t.length == 1 && (n < 0 || n > 255)) || (t.length > 1 && t.length < 8 && (n < -limit || n >= limit)))
            return refuse();
        w->u8(t.length);
        for (int i = 0; i < t.length; ++i)
            w->u8(int(quint64(n) >> (8 * i)));
        return true;
    }
    case ColumnType::Bit:
        w->u8(1);
        w->u8(v.toBool() ? 1 : 0);
        return true;
    case ColumnType::Decimal:
    case ColumnType::Money: {
        bool negative = false;
        unsigned __int128 m = 0;
        const int scale = t.form == ColumnType::Money ? 4 : t.scale;
        QString text = v.metaType().id() == QMetaType::Double ? QString::number(v.toDouble(), 'f', scale) : v.toString();
        if (!parseDecimal(text, scale, &negative, &m))
            return refuse();
        if (t.form == ColumnType::Decimal) {
            unsigned __int128 limit = 1;
            for (int i = 0; i < t.precision; ++i)
                limit *= 10;
            if (m >= limit)
                return refuse();
            w->u8(t.length);
            w->u8(negative ? 0 : 1);
            for (int i = 0; i < t.length - 1; ++i)
                w->u8(int(quint64(m >> (8 * i)) & 0xff));
            return true;
        }
        const unsigned __int128 limit = t.length == 4 ? (unsigned __int128)(2147483648u) : (unsigned __int128)(quint64(1) << 63);
        if (m > limit || (!negative && m == limit))
            return refuse();
        const qint64 n = negative ? -qint64(m - 1) - 1 : qint64(m);
        w->u8(t.length);
        if (t.length == 4) {
            w->u32(quint32(qint32(n)));
        } else {
            w->u32(quint32(quint64(n) >> 32));
            w->u32(quint32(quint64(n)));
        }
        return true;
    }
    case ColumnType::Float: {
        bool ok = true;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return refuse();
        w->u8(t.length);
        if (t.length == 4) {
            const float f = float(d);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            w->u32(bits);
        } else {
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            w->u64(bits);
        }
        return true;
    }
    case ColumnType::Char:
    case ColumnType::NChar:
    case ColumnType::Binary: {
        QByteArray bytes;
        if (t.form == ColumnType::Binary) {
            if (v.metaType().id() != QMetaType::QByteArray)
                return refuse();
            bytes = v.toByteArray();
        } else if (t.form == ColumnType::Char) {
            bytes = textBytes(t, v);
        } else {
            const QString s = v.metaType().id() == QMetaType::QByteArray ? localserver::cp1252::decode(v.toByteArray()) : v.toString();
            bytes = QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        }
        if (t.plp()) {
            writePlp(w, bytes.constData(), bytes.size());
            return true;
        }
        if (bytes.size() > t.length) {
            *error = QStringLiteral("A value of %1 bytes does not fit its column of %2 bytes.").arg(bytes.size()).arg(t.length);
            return false;
        }
        w->u16(int(bytes.size()));
        w->raw(bytes);
        return true;
    }
    case ColumnType::DateTime:
    case ColumnType::SmallDateTime: {
        QDate date;
        qint64 ticks = 0;
        int offset = 0;
        if (!dateAndTicks(v, &date, &ticks, &offset) || !date.isValid())
            return refuse();
        const qint64 days = date.toJulianDay() - kDay1900;
        const qint64 ms = ticks / DateTimeValue::kTicksPerMSec;
        w->u8(t.length);
        if (t.form == ColumnType::SmallDateTime) {
            if (days < 0 || days > 65535)
                return refuse();
            w->u16(int(days));
            w->u16(int(ms / 60000));
        } else {
            w->u32(quint32(qint32(days)));
            w->u32(quint32((ms * 3 + 5) / 10));
        }
        return true;
    }
    case ColumnType::Date:
    case ColumnType::Time:
    case ColumnType::DateTime2:
    case ColumnType::DateTimeOffset: {
        QDate date;
        qint64 ticks = 0;
        int offset = 0;
        if (!dateAndTicks(v, &date, &ticks, &offset) || (t.form != ColumnType::Time && !date.isValid()))
            return refuse();
        if (t.form == ColumnType::DateTimeOffset) {
            // The instant in UTC, then the offset.
            ticks -= qint64(offset) * 60 * DateTimeValue::kTicksPerSecond;
            if (ticks < 0) {
                ticks += DateTimeValue::kTicksPerDay;
                date = date.addDays(-1);
            } else if (ticks >= DateTimeValue::kTicksPerDay) {
                ticks -= DateTimeValue::kTicksPerDay;
                date = date.addDays(1);
            }
        }
        w->u8(t.length);
        if (t.form != ColumnType::Date)
            writeTime(w, ticks, t.scale);
        if (t.form != ColumnType::Time)
            writeDate(w, date);
        if (t.form == ColumnType::DateTimeOffset)
            w->u16(offset & 0xffff);
        return true;
    }
    case ColumnType::Guid: {
        QByteArray b;
        if (!guidBytes(v, &b))
            return refuse();
        w->u8(16);
        w->raw(b);
        return true;
    }
    case ColumnType::Variant: {
        // The base type travels with each value.
        Writer body;
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            body.u8(0x32);
            body.u8(0);
            body.u8(v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong: {
            const qint64 n = v.toLongLong();
            if (n >= INT_MIN && n <= INT_MAX) {
                body.u8(0x38);
                body.u8(0);
                body.u32(quint32(qint32(n)));
            } else {
                body.u8(0x7F);
                body.u8(0);
                body.u64(quint64(n));
            }
            break;
        }
        case QMetaType::Double: {
            body.u8(0x3E);
            body.u8(0);
            const double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, 8);
            body.u64(bits);
            break;
        }
        case QMetaType::QByteArray:
            body.u8(kBigVarBinary);
            body.u8(2);
            body.u16(8000);
            body.raw(v.toByteArray().left(8000));
            break;
        case QMetaType::QDateTime: {
            body.u8(0x3D);
            body.u8(0);
            const QDateTime dt = v.toDateTime();
            body.u32(quint32(qint32(dt.date().toJulianDay() - kDay1900)));
            body.u32(quint32((qint64(dt.time().msecsSinceStartOfDay()) * 3 + 5) / 10));
            break;
        }
        default: {
            const QString s = v.toString().left(4000);
            body.u8(kNVarChar);
            body.u8(7);
            body.raw(kCollation, 5);
            body.u16(8000);
            writeUtf16(&body, s);
            break;
        }
        }
        w->u32(quint32(body.bytes.size()));
        w->raw(body.bytes);
        return true;
    }
    }
    return refuse();
}

QString Reader::ucs2(qsizetype chars)
{
    const QByteArray b = take(chars * 2);
    if (!m_ok)
        return {};
    return QString(reinterpret_cast<const QChar *>(b.constData()), chars);
}

bool readRpcValue(Reader *r, RpcValue *out, QString *error)
{
    const quint8 type = r->u8();
    out->value = QVariant();
    auto fail = [&](const QString &why) {
        *error = why;
        return false;
    };
    auto fixedLength = [&](quint8 t) -> int {
        switch (t) {
        case 0x30: case 0x32: return 1;          // tinyint, bit
        case 0x34: return 2;                     // smallint
        case 0x38: case 0x3B: case 0x3A: case 0x7A: return 4;   // int, real, smalldatetime, smallmoney
        case 0x7F: case 0x3E: case 0x3D: case 0x3C: return 8;   // bigint, float, datetime, money
        case 0x1F: return 0;                     // NULL
        default: return -1;
        }
    };
    int fixed = fixedLength(type);
    int maxLength = 0, precision = 0, scale = 0;
    quint8 base = type;
    bool plp = false;
    bool longLength = false;
    bool usLength = false;
    switch (type) {
    case kIntN: case kBitN: case kFltN: case kMoneyN: case kDateTimeN: case kGuid:
        maxLength = r->u8();
        break;
    case kDecimalN: case kNumericN: case 0x37: case 0x3F:
        maxLength = r->u8();
        precision = r->u8();
        scale = r->u8();
        break;
    case kDateN:
        break;
    case kTimeN: case kDateTime2N: case kDateTimeOffsetN:
        scale = r->u8();
        if (scale > 7)
            return fail(QStringLiteral("A time parameter of scale %1.").arg(scale));
        break;
    case kBigVarChar: case kBigChar: case kNVarChar: case kNChar:
        maxLength = r->u16();
        r->take(5);
        plp = maxLength == 0xFFFF;
        usLength = !plp;
        break;
    case kBigVarBinary: case kBigBinary:
        maxLength = r->u16();
        plp = maxLength == 0xFFFF;
        usLength = !plp;
        break;
    case kText: case kNText:
        maxLength = int(r->u32());
        r->take(5);
        longLength = true;
        break;
    case kImage:
        maxLength = int(r->u32());
        longLength = true;
        break;
    case kXml:
        if (r->u8() != 0)
            return fail(QStringLiteral("An xml parameter with a schema collection."));
        plp = true;
        break;
    default:
        if (fixed < 0)
            return fail(QStringLiteral("A parameter of data type 0x%1, which this endpoint does not read.").arg(type, 2, 16, QLatin1Char('0')));
    }
    if (!r->ok())
        return fail(QStringLiteral("A parameter's type runs past the end of the request."));
    // The value's bytes.
    QByteArray bytes;
    bool isNull = false;
    if (fixed >= 0) {
        bytes = r->take(fixed);
        isNull = fixed == 0;
    } else if (plp) {
        const quint64 total = r->u64();
        if (total == ~quint64(0)) {
            isNull = true;
        } else {
            for (;;) {
                const quint32 chunk = r->u32();
                if (!r->ok() || chunk == 0)
                    break;
                bytes += r->take(chunk);
                if (!r->ok())
                    break;
            }
        }
    } else if (longLength) {
        const quint32 n = r->u32();
        if (n == 0xFFFFFFFF)
            isNull = true;
        else
            bytes = r->take(n);
    } else if (usLength) {
        const quint16 n = r->u16();
        if (n == 0xFFFF)
            isNull = true;
        else
            bytes = r->take(n);
    } else {
        const quint8 n = r->u8();
        isNull = n == 0;
        bytes = r->take(n);
    }
    if (!r->ok())
        return fail(QStringLiteral("A parameter's value runs past the end of the request."));
    auto le = [&](int from, int count) {
        quint64 v = 0;
        for (int i = 0; i < count && from + i < bytes.size(); ++i)
            v |= quint64(quint8(bytes[from + i])) << (8 * i);
        return v;
    };
    const int n = int(bytes.size());
    // The type as the local server names it, and the value.
    switch (base) {
    case 0x30: case 0x34: case 0x38: case 0x7F: case kIntN: {
        const int size = fixed >= 0 ? fixed : maxLength;
        out->typeText = size == 1 ? QStringLiteral("tinyint") : size == 2 ? QStringLiteral("smallint")
                        : size == 4 ? QStringLiteral("int") : QStringLiteral("bigint");
        if (!isNull) {
            quint64 v = le(0, n);
            if (n < 8 && n > 1 && (v >> (8 * n - 1)) & 1)
                v |= ~quint64(0) << (8 * n);
            out->value = qlonglong(v);
        }
        break;
    }
    case 0x32: case kBitN:
        out->typeText = QStringLiteral("bit");
        if (!isNull)
            out->value = n > 0 && bytes[0] != 0;
        break;
    case 0x3B: case 0x3E: case kFltN: {
        const int size = fixed >= 0 ? fixed : maxLength;
        out->typeText = size == 4 ? QStringLiteral("real") : QStringLiteral("float");
        if (!isNull) {
            if (n == 4) {
                const quint32 bits = quint32(le(0, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                out->value = double(f);
            } else {
                const quint64 bits = le(0, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                out->value = d;
            }
        }
        break;
    }
    case 0x3C: case 0x7A: case kMoneyN: {
        const int size = fixed >= 0 ? fixed : maxLength;
        out->typeText = size == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
        if (!isNull) {
            qint64 v = n == 4 ? qint64(qint32(quint32(le(0, 4)))) : qint64((le(0, 4) << 32) | le(4, 4));
            const bool negative = v < 0;
            const unsigned __int128 m = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
            out->value = decimalText(negative, m, 4);
        }
        break;
    }
    case kDecimalN: case kNumericN: case 0x37: case 0x3F:
        out->typeText = QStringLiteral("%1(%2,%3)").arg(base == kNumericN || base == 0x3F ? QStringLiteral("numeric") : QStringLiteral("decimal")).arg(precision).arg(scale);
        if (!isNull) {
            if (n < 2 || n > 17)
                return fail(QStringLiteral("A decimal parameter of %1 bytes.").arg(n));
            unsigned __int128 m = 0;
            for (int i = n - 1; i >= 1; --i)
                m = (m << 8) | quint8(bytes[i]);
            out->value = decimalText(bytes[0] == 0, m, scale);
        }
        break;
    case 0x3D: case 0x3A: case kDateTimeN: {
        const int size = fixed >= 0 ? fixed : maxLength;
        out->typeText = size == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
        if (!isNull) {
            QDate d;
            qint64 ms = 0;
            if (n == 4) {
                d = QDate::fromJulianDay(kDay1900 + qint64(le(0, 2)));
                ms = qint64(le(2, 2)) * 60000;
            } else {
                d = QDate::fromJulianDay(kDay1900 + qint64(qint32(quint32(le(0, 4)))));
                ms = (qint64(le(4, 4)) * 10 + 1) / 3;
            }
            out->value = QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(qMin<qint64>(ms, 86399999))), Qt::UTC);
        }
        break;
    }
    case kDateN:
        out->typeText = QStringLiteral("date");
        if (!isNull)
            out->value = QDate::fromJulianDay(kDay0001 + qint64(le(0, 3)));
        break;
    case kTimeN: case kDateTime2N: case kDateTimeOffsetN: {
        const int tb = timeBytes(scale);
        out->typeText = QStringLiteral("%1(%2)").arg(base == kTimeN ? QStringLiteral("time") : base == kDateTime2N ? QStringLiteral("datetime2") : QStringLiteral("datetimeoffset")).arg(scale);
        if (!isNull) {
            const qint64 ticks = qint64(le(0, tb)) * pow10(7 - scale);
            if (ticks >= DateTimeValue::kTicksPerDay)
                return fail(QStringLiteral("A time parameter past midnight."));
            if (base == kTimeN) {
                out->value = DateTimeValue::time(ticks, scale).toVariant();
            } else {
                QDate d = QDate::fromJulianDay(kDay0001 + qint64(le(tb, 3)));
                if (base == kDateTime2N) {
                    out->value = DateTimeValue::dateTime2(d, ticks, scale).toVariant();
                } else {
                    const int offset = int(qint16(quint16(le(tb + 3, 2))));
                    qint64 local = ticks + qint64(offset) * 60 * DateTimeValue::kTicksPerSecond;
                    if (local < 0) {
                        local += DateTimeValue::kTicksPerDay;
                        d = d.addDays(-1);
                    } else if (local >= DateTimeValue::kTicksPerDay) {
                        local -= DateTimeValue::kTicksPerDay;
                        d = d.addDays(1);
                    }
                    out->value = DateTimeValue::dateTimeOffset(d, local, offset, scale).toVariant();
                }
            }
        }
        break;
    }
    case kGuid:
        out->typeText = QStringLiteral("uniqueidentifier");
        if (!isNull) {
            if (n != 16)
                return fail(QStringLiteral("A uniqueidentifier parameter of %1 bytes.").arg(n));
            QByteArray b = bytes;
            std::swap(b[0], b[3]);
            std::swap(b[1], b[2]);
            std::swap(b[4], b[5]);
            std::swap(b[6], b[7]);
            out->value = QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces).toUpper();
        }
        break;
    case kBigVarChar: case kBigChar: case kText:
        out->typeText = base == kText ? QStringLiteral("varchar(max)")
                        : QStringLiteral("%1(%2)").arg(base == kBigChar ? QStringLiteral("char") : QStringLiteral("varchar"),
                                                       plp ? QStringLiteral("max") : QString::number(qMax(1, maxLength)));
        if (!isNull)
            out->value = localserver::cp1252::decode(bytes);
        break;
    case kNVarChar: case kNChar: case kNText: case kXml:
        if (n % 2)
            return fail(QStringLiteral("A Unicode parameter of an odd number of bytes."));
        out->typeText = base == kXml ? QStringLiteral("xml") : base == kNText ? QStringLiteral("nvarchar(max)")
                        : QStringLiteral("%1(%2)").arg(base == kNChar ? QStringLiteral("nchar") : QStringLiteral("nvarchar"),
                                                       plp ? QStringLiteral("max") : QString::number(qMax(1, maxLength / 2)));
        if (!isNull)
            out->value = QString(reinterpret_cast<const QChar *>(bytes.constData()), n / 2);
        break;
    case kBigVarBinary: case kBigBinary: case kImage:
        out->typeText = base == kImage ? QStringLiteral("varbinary(max)")
                        : QStringLiteral("%1(%2)").arg(base == kBigBinary ? QStringLiteral("binary") : QStringLiteral("varbinary"),
                                                       plp ? QStringLiteral("max") : QString::number(qMax(1, maxLength)));
        if (!isNull)
            out->value = bytes;
        break;
    case 0x1F:
        out->typeText = QStringLiteral("int");
        break;
    default:
        return fail(QStringLiteral("A parameter of data type 0x%1.").arg(type, 2, 16, QLatin1Char('0')));
    }
    return true;
}

} // namespace tds
