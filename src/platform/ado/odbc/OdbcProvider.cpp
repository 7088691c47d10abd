#include "platform/ado/odbc/OdbcProvider.h"

#include "platform/ado/odbc/OdbcConnectionString.h"
#include "platform/ado/odbc/OdbcDateTimes.h"
#include "platform/ado/odbc/OdbcEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ado::odbc {

namespace {

/// The first error record of a handle (informational "01..." records only when nothing
/// else is there).
Error diagnose(SQLSMALLINT handleType, SQLHANDLE handle, const QString &fallback)
{
    Error first;
    Error info;
    SQLWCHAR state[6];
    SQLINTEGER native = 0;
    SQLWCHAR text[2048];
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; handle; ++i) {
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &len);
        if (!SQL_SUCCEEDED(rc))
            break;
        Error e;
        e.number = native;
        e.sqlState = fromSqlWChar(state, 5);
        e.description = fromSqlWChar(text, qMin<qsizetype>(len, std::size(text) - 1));
        if (e.sqlState.startsWith(QLatin1String("01"))) {
            if (!info.isError())
                info = e;
            continue;
        }
        first = e;
        break;
    }
    if (!first.isError())
        first = info;
    if (first.description.isEmpty())
        first.description = fallback;
    return first;
}

/// Cancels a statement whose call runs past the command timeout, for drivers that do
/// not honour the query timeout attribute themselves. One thread per session, started
/// on first use; arming and disarming per call are cheap.
class Watchdog
{
public:
    ~Watchdog()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }

    void arm(SQLHSTMT stmt, int seconds)
    {
        if (seconds <= 0)
            return;
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_stmt = stmt;
        m_fired = false;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const bool wake = m_idle;
        lock.unlock();
        if (wake)
            m_cv.notify_one();
    }

    /// True when the call was cancelled for running too long.
    bool disarm()
    {
        std::lock_guard lock(m_mutex);
        m_stmt = SQL_NULL_HSTMT;
        const bool fired = m_fired;
        m_fired = false;
        return fired;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_stmt) {
                m_idle = true;
                m_cv.wait(lock, [this] { return m_stop || m_stmt; });
                m_idle = false;
                continue;
            }
            const auto deadline = m_deadline;
            m_cv.wait_until(lock, deadline, [this] { return m_stop; });
            if (m_stmt && std::chrono::steady_clock::now() >= m_deadline) {
                SQLCancel(m_stmt);
                m_fired = true;
                m_stmt = SQL_NULL_HSTMT;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_fired = false;
    bool m_idle = false;
    bool m_stop = false;
};

Error timeoutError(const Error &cause)
{
    Error e;
    e.number = cause.number;
    e.sqlState = QStringLiteral("HYT00");
    e.description = QStringLiteral("Query timeout expired");
    return e;
}

struct Column {
    FieldInfo info;
    SQLSMALLINT sqlType = 0;
    SQLSMALLINT digits = 0;    ///< decimal digits: a time's or date-time's fraction digits
};

FieldType fieldTypeOf(SQLSMALLINT t)
{
    switch (t) {
    case SQL_BIT:
        return FieldType::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return FieldType::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return FieldType::Decimal;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return FieldType::Float;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlSsTime2:
        return FieldType::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case kSqlSsTimestampOffset:
        return FieldType::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return FieldType::Binary;
    case SQL_GUID:
        return FieldType::Guid;
    default:
        return FieldType::Text;
    }
}

/// Buffers of one bound parameter; they stay put while the statement may run again.
struct BoundParam {
    int index = 0;                      // into the command's parameters
    SQLSMALLINT io = SQL_PARAM_INPUT;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    std::vector<char> data;
    SQLLEN indicator = 0;
};

class Statement
{
public:
    Statement(SQLHSTMT stmt, Watchdog *watchdog) : m_stmt(stmt), m_watchdog(watchdog) {}
    ~Statement()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepare(const ExecRequest &req, Error *err)
    {
        m_text = req.text;
        if (req.type == adCmdStoredProc) {
            // Procedure call escape: the return value first, then one mark per parameter.
            QString marks;
            bool hasReturn = false;
            for (const Parameter &p : *req.parameters) {
                if (p.direction == adParamReturnValue)
                    hasReturn = true;
                else
                    marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            }
            m_text = QStringLiteral("{") + (hasReturn ? QStringLiteral("? = ") : QString())
                     + QStringLiteral("call ") + req.text
                     + (marks.isEmpty() ? QString() : QLatin1Char('(') + marks + QLatin1Char(')'))
                     + QLatin1Char('}');
        }
        m_timeout = qMax(0, req.timeoutSeconds);
        if (req.timeoutSeconds >= 0)
            SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(req.timeoutSeconds)), 0);
        m_params.clear();
        if (!req.parameters)
            return true;
        const auto &ps = *req.parameters;
        for (int i = 0; i < ps.size(); ++i) {
            if (ps.at(i).direction == adParamReturnValue && req.type != adCmdStoredProc)
                continue;  // a text command has no place for a return value
            m_params.push_back(makeBuffer(i, ps.at(i)));
        }
        for (size_t n = 0; n < m_params.size(); ++n) {
            BoundParam &b = m_params[n];
            const SQLRETURN rc = SQLBindParameter(
                m_stmt, SQLUSMALLINT(n + 1), b.io, b.cType, b.sqlType, b.columnSize, b.digits,
                b.data.data(), SQLLEN(b.data.size()), &b.indicator);
            if (!SQL_SUCCEEDED(rc)) {
                *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("Parameter could not be bound."));
                return false;
            }
        }
        return true;
    }

    /// Runs the statement and moves to its first result with columns. Returns false on
    /// an error; `hasRows` tells whether such a result came.
    bool run(bool *hasRows, Error *err)
    {
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        for (BoundParam &b : m_params)
            resetIndicator(b);
        m_watchdog->arm(m_stmt, m_timeout);
        SQLRETURN rc = SQLExecDirectW(m_stmt, const_cast<SQLWCHAR *>(toSqlWChar(m_text)), SQL_NTS);
        const bool timedOut = m_watchdog->disarm();
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("The command failed."));
            if (timedOut)
                *err = timeoutError(*err);
            return false;
        }
        return nextResultWithColumns(hasRows, err, false);
    }

    /// Leaves results without columns (row counts) behind.
    bool nextResultWithColumns(bool *hasRows, Error *err, bool advanceFirst)
    {
        *hasRows = false;
        while (true) {
            if (advanceFirst) {
                const SQLRETURN rc = moreResults();
                if (rc == SQL_NO_DATA)
                    return true;
                if (!SQL_SUCCEEDED(rc)) {
                    *err = resultFailure();
                    return false;
                }
            }
            advanceFirst = true;
            SQLSMALLINT n = 0;
            if (!SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &n))) {
                *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("The command failed."));
                return false;
            }
            if (n > 0) {
                *hasRows = true;
                return describe(n, err);
            }
        }
    }

    /// Reads every remaining result so that errors in them and output values arrive.
    bool drain(Error *err)
    {
        while (true) {
            const SQLRETURN rc = moreResults();
            if (rc == SQL_NO_DATA)
                return true;
            if (!SQL_SUCCEEDED(rc)) {
                *err = resultFailure();
                return false;
            }
        }
    }

    void readOutputs(QVector<Parameter> *ps) const
    {
        if (!ps)
            return;
        for (const BoundParam &b : m_params) {
            if (b.io == SQL_PARAM_INPUT)
                continue;
            Parameter &p = (*ps)[b.index];
            if (b.indicator == SQL_NULL_DATA) {
                p.value = QVariant();
                continue;
            }
            switch (b.cType) {
            case SQL_C_WCHAR: {
                qsizetype chars = b.indicator >= 0 ? b.indicator / 2 : -1;
                const qsizetype cap = qsizetype(b.data.size() / 2) - 1;
                if (chars < 0 || chars > cap)
                    chars = cap;
                p.value = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.data.data()), chars);
                break;
            }
            case SQL_C_SLONG:
                p.value = qlonglong(*reinterpret_cast<const SQLINTEGER *>(b.data.data()));
                break;
            case SQL_C_SBIGINT:
                p.value = qlonglong(*reinterpret_cast<const SQLBIGINT *>(b.data.data()));
                break;
            case SQL_C_DOUBLE:
                p.value = *reinterpret_cast<const SQLDOUBLE *>(b.data.data());
                break;
            case SQL_C_BIT:
                p.value = *reinterpret_cast<const unsigned char *>(b.data.data()) != 0;
                break;
            case SQL_C_TYPE_TIMESTAMP:
                p.value = toDateTime(*reinterpret_cast<const SQL_TIMESTAMP_STRUCT *>(b.data.data()));
                break;
            default:
                break;
            }
        }
    }

    const QVector<FieldInfo> &fields() const { return m_fields; }

    /// 1 a row was read, 0 the result has ended, -1 an error.
    int fetch(QVector<QVariant> *row, Error *err)
    {
        m_watchdog->arm(m_stmt, m_timeout);
        const SQLRETURN rc = SQLFetch(m_stmt);
        const bool timedOut = m_watchdog->disarm();
        if (rc == SQL_NO_DATA)
            return 0;
        if (!SQL_SUCCEEDED(rc)) {
            *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("Reading a row failed."));
            if (timedOut)
                *err = timeoutError(*err);
            return -1;
        }
        row->resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            if (!readValue(i, &(*row)[i], err))
                return -1;
        return 1;
    }

private:
    SQLRETURN moreResults()
    {
        m_watchdog->arm(m_stmt, m_timeout);
        const SQLRETURN rc = SQLMoreResults(m_stmt);
        if (m_watchdog->disarm() && !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            m_timedOut = true;
        return rc;
    }

    Error resultFailure()
    {
        Error e = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("The command failed."));
        if (m_timedOut)
            e = timeoutError(e);
        m_timedOut = false;
        return e;
    }

    /// SQL Server's timestamps have no zone; UTC keeps their fields as they are.
    static QDateTime toDateTime(const SQL_TIMESTAMP_STRUCT &t)
    {
        return QDateTime(QDate(t.year, t.month, t.day),
                         QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000)), Qt::UTC);
    }

    static void resetIndicator(BoundParam &b)
    {
        if (b.indicator == SQL_NULL_DATA)
            return;
        if (b.cType == SQL_C_WCHAR)
            b.indicator = SQLLEN(std::char_traits<char16_t>::length(
                              reinterpret_cast<const char16_t *>(b.data.data())) * 2);
    }

    static BoundParam makeBuffer(int index, const Parameter &p)
    {
        BoundParam b;
        b.index = index;
        switch (p.direction) {
        case adParamOutput:
        case adParamReturnValue:
            b.io = SQL_PARAM_OUTPUT;
            break;
        case adParamInputOutput:
            b.io = SQL_PARAM_INPUT_OUTPUT;
            break;
        default:
            b.io = SQL_PARAM_INPUT;
            break;
        }
        const bool null = p.value.isNull() && b.io != SQL_PARAM_OUTPUT;
        switch (p.type) {
        case adVarWChar: {
            const QString s = p.value.toString();
            const qsizetype chars = qMax<qsizetype>(qMax<qsizetype>(p.size, s.size()), 1);
            b.cType = SQL_C_WCHAR;
            b.sqlType = chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            b.columnSize = SQLULEN(chars);
            b.data.assign(size_t(chars + 1) * 2, 0);
            memcpy(b.data.data(), s.utf16(), size_t(s.size()) * 2);
            b.indicator = SQLLEN(s.size() * 2);
            break;
        }
        case adInteger: {
            const qlonglong v = p.value.toLongLong();
            if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
                b.cType = SQL_C_SLONG;
                b.sqlType = SQL_INTEGER;
                b.columnSize = 10;
                b.data.assign(sizeof(SQLINTEGER), 0);
                *reinterpret_cast<SQLINTEGER *>(b.data.data()) = SQLINTEGER(v);
            } else {
                // Wider than a Long: sent whole rather than cut down.
                b.cType = SQL_C_SBIGINT;
                b.sqlType = SQL_BIGINT;
                b.columnSize = 19;
                b.data.assign(sizeof(SQLBIGINT), 0);
                *reinterpret_cast<SQLBIGINT *>(b.data.data()) = SQLBIGINT(v);
            }
            b.indicator = 0;
            break;
        }
        case adDouble:
            b.cType = SQL_C_DOUBLE;
            b.sqlType = SQL_DOUBLE;
            b.columnSize = 15;
            b.data.assign(sizeof(SQLDOUBLE), 0);
            *reinterpret_cast<SQLDOUBLE *>(b.data.data()) = p.value.toDouble();
            b.indicator = 0;
            break;
        case adBoolean:
            b.cType = SQL_C_BIT;
            b.sqlType = SQL_BIT;
            b.columnSize = 1;
            b.data.assign(1, 0);
            b.data[0] = p.value.toBool() ? 1 : 0;
            b.indicator = 0;
            break;
        case adDate: {
            b.cType = SQL_C_TYPE_TIMESTAMP;
            b.sqlType = SQL_TYPE_TIMESTAMP;
            b.columnSize = 23;
            b.digits = 3;
            b.data.assign(sizeof(SQL_TIMESTAMP_STRUCT), 0);
            const QDateTime t = p.value.toDateTime();
            if (t.isValid()) {
                auto *ts = reinterpret_cast<SQL_TIMESTAMP_STRUCT *>(b.data.data());
                ts->year = SQLSMALLINT(t.date().year());
                ts->month = SQLUSMALLINT(t.date().month());
                ts->day = SQLUSMALLINT(t.date().day());
                ts->hour = SQLUSMALLINT(t.time().hour());
                ts->minute = SQLUSMALLINT(t.time().minute());
                ts->second = SQLUSMALLINT(t.time().second());
                ts->fraction = SQLUINTEGER(t.time().msec()) * 1000000u;
            }
            b.indicator = t.isValid() ? SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT)) : SQL_NULL_DATA;
            break;
        }
        }
        if (null)
            b.indicator = SQL_NULL_DATA;
        return b;
    }

    bool describe(SQLSMALLINT n, Error *err)
    {
        m_columns.clear();
        m_fields.clear();
        for (SQLUSMALLINT i = 1; i <= n; ++i) {
            SQLWCHAR name[512];
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!SQL_SUCCEEDED(SQLDescribeColW(m_stmt, i, name, SQLSMALLINT(std::size(name)),
                                               &nameLen, &type, &size, &digits, &nullable))) {
                *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("The result could not be described."));
                return false;
            }
            Column c;
            c.sqlType = type;
            c.digits = digits;
            c.info.name = fromSqlWChar(name, qMin<qsizetype>(nameLen, std::size(name) - 1));
            c.info.type = fieldTypeOf(type);
            SQLWCHAR typeName[128];
            SQLSMALLINT typeLen = 0;
            if (SQL_SUCCEEDED(SQLColAttributeW(m_stmt, i, SQL_DESC_TYPE_NAME, typeName,
                                               sizeof(typeName), &typeLen, nullptr)))
                c.info.sqlTypeName = fromSqlWChar(typeName, qMin<qsizetype>(typeLen / 2, std::size(typeName) - 1));
            m_columns.append(c);
            m_fields.append(c.info);
        }
        return true;
    }

    bool getChunks(SQLUSMALLINT col, SQLSMALLINT cType, QByteArray *out, bool *isNull, Error *err)
    {
        // Long values come in pieces; a text piece ends in a terminator that is not data.
        const int terminator = cType == SQL_C_WCHAR ? 2 : 0;
        char buf[8192];
        out->clear();
        *isNull = false;
        while (true) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(m_stmt, col, cType, buf, sizeof(buf), &ind);
            if (rc == SQL_NO_DATA)
                return true;
            if (!SQL_SUCCEEDED(rc)) {
                *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("Reading a value failed."));
                return false;
            }
            if (ind == SQL_NULL_DATA) {
                *isNull = true;
                return true;
            }
            const bool more = rc == SQL_SUCCESS_WITH_INFO
                              && (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof(buf)) - terminator);
            if (more) {
                out->append(buf, qsizetype(sizeof(buf)) - terminator);
                continue;
            }
            out->append(buf, qMin<qsizetype>(ind, qsizetype(sizeof(buf)) - terminator));
            return true;
        }
    }

    /// A time(n) or datetimeoffset(n) read as text, for a driver that does not hand out SQL
    /// Server's structures for them.
    bool readDateTimeText(int i, QVariant *v, Error *err)
    {
        QByteArray bytes;
        bool isNull = false;
        if (!getChunks(SQLUSMALLINT(i + 1), SQL_C_WCHAR, &bytes, &isNull, err))
            return false;
        *v = isNull ? QVariant()
                    : dateTimeTextValue(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2),
                                        m_columns.at(i).sqlType, m_columns.at(i).digits);
        return true;
    }

    bool readValue(int i, QVariant *v, Error *err)
    {
        const SQLUSMALLINT col = SQLUSMALLINT(i + 1);
        SQLLEN ind = 0;
        SQLRETURN rc = SQL_SUCCESS;
        switch (m_columns.at(i).info.type) {
        case FieldType::Boolean: {
            unsigned char b = 0;
            rc = SQLGetData(m_stmt, col, SQL_C_BIT, &b, sizeof(b), &ind);
            if (SQL_SUCCEEDED(rc))
                *v = ind == SQL_NULL_DATA ? QVariant() : QVariant(b != 0);
            break;
        }
        case FieldType::Integer: {
            SQLBIGINT n = 0;
            rc = SQLGetData(m_stmt, col, SQL_C_SBIGINT, &n, sizeof(n), &ind);
            if (SQL_SUCCEEDED(rc))
                *v = ind == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(n));
            break;
        }
        case FieldType::Float: {
            SQLDOUBLE d = 0;
            rc = SQLGetData(m_stmt, col, SQL_C_DOUBLE, &d, sizeof(d), &ind);
            if (SQL_SUCCEEDED(rc))
                *v = ind == SQL_NULL_DATA ? QVariant() : QVariant(double(d));
            break;
        }
        case FieldType::Date: {
            SQL_DATE_STRUCT d{};
            rc = SQLGetData(m_stmt, col, SQL_C_TYPE_DATE, &d, sizeof(d), &ind);
            if (SQL_SUCCEEDED(rc))
                *v = ind == SQL_NULL_DATA ? QVariant() : QVariant(QDate(d.year, d.month, d.day));
            break;
        }
        case FieldType::Time: {
            if (m_columns.at(i).sqlType == kSqlSsTime2) {
                // SQL Server's time(n): its fraction to 100 ns.
                SQL_SS_TIME2_STRUCT t{};
                rc = SQLGetData(m_stmt, col, kSqlCSsTime2, &t, sizeof(t), &ind);
                if (!SQL_SUCCEEDED(rc))
                    return readDateTimeText(i, v, err);
                *v = ind == SQL_NULL_DATA ? QVariant() : time2Value(t, m_columns.at(i).digits);
                break;
            }
            SQL_TIME_STRUCT t{};
            rc = SQLGetData(m_stmt, col, SQL_C_TYPE_TIME, &t, sizeof(t), &ind);
            if (SQL_SUCCEEDED(rc))
                *v = ind == SQL_NULL_DATA ? QVariant() : QVariant(QTime(t.hour, t.minute, t.second));
            break;
        }
        case FieldType::DateTime: {
            if (m_columns.at(i).sqlType == kSqlSsTimestampOffset) {
                SQL_SS_TIMESTAMPOFFSET_STRUCT t{};
                rc = SQLGetData(m_stmt, col, kSqlCSsTimestampOffset, &t, sizeof(t), &ind);
                if (!SQL_SUCCEEDED(rc))
                    return readDateTimeText(i, v, err);
                *v = ind == SQL_NULL_DATA ? QVariant() : timestampOffsetValue(t, m_columns.at(i).digits);
                break;
            }
            SQL_TIMESTAMP_STRUCT t{};
            rc = SQLGetData(m_stmt, col, SQL_C_TYPE_TIMESTAMP, &t, sizeof(t), &ind);
            if (SQL_SUCCEEDED(rc))
                *v = ind == SQL_NULL_DATA ? QVariant()
                                          : timestampValue(t, m_columns.at(i).info.sqlTypeName, m_columns.at(i).digits);
            break;
        }
        case FieldType::Binary: {
            QByteArray bytes;
            bool isNull = false;
            if (!getChunks(col, SQL_C_BINARY, &bytes, &isNull, err))
                return false;
            *v = isNull ? QVariant() : QVariant(bytes);
            return true;
        }
        default: {
            QByteArray bytes;
            bool isNull = false;
            if (!getChunks(col, SQL_C_WCHAR, &bytes, &isNull, err))
                return false;
            if (isNull) {
                *v = QVariant();
                return true;
            }
            const QString text = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
            *v = m_columns.at(i).info.type == FieldType::Decimal ? decimalText(text) : text;
            return true;
        }
        }
        if (!SQL_SUCCEEDED(rc)) {
            *err = diagnose(SQL_HANDLE_STMT, m_stmt, QStringLiteral("Reading a value failed."));
            return false;
        }
        return true;
    }

    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    Watchdog *m_watchdog;
    int m_timeout = 0;
    bool m_timedOut = false;
    QString m_text;
    std::vector<BoundParam> m_params;
    QVector<Column> m_columns;
    QVector<FieldInfo> m_fields;
};

/// SQLDriverConnectW without a prompt; on failure `err` gets the handle's first error.
bool driverConnect(SQLHDBC dbc, const QString &cs, Error *err)
{
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR *>(toSqlWChar(cs)),
                                           SQL_NTS, out, SQLSMALLINT(std::size(out)), &outLen,
                                           SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc))
        return true;
    *err = diagnose(SQL_HANDLE_DBC, dbc, QStringLiteral("The connection could not be opened."));
    return false;
}

/// A connect that runs on a thread of its own, so that the caller can stop waiting for it.
/// Whoever comes last (the caller, or the thread after an abandoned connect) frees the
/// handle; the thread holds nothing of the caller's.
struct PendingConnect {
    std::mutex mutex;
    std::condition_variable finished;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString connectionString;
    bool done = false;
    bool abandoned = false;
    bool connected = false;
    Error error;
};

void runPendingConnect(const std::shared_ptr<PendingConnect> &p)
{
    Error err;
    const bool connected = driverConnect(p->dbc, p->connectionString, &err);
    std::unique_lock lock(p->mutex);
    p->connectionString.clear();   // it holds the password: kept no longer than needed
    if (p->abandoned) {
        // The caller has given up: the late connection is of no use to anyone.
        const SQLHDBC dbc = p->dbc;
        p->dbc = SQL_NULL_HDBC;
        lock.unlock();
        if (connected)
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return;
    }
    p->done = true;
    p->connected = connected;
    p->error = err;
    lock.unlock();
    p->finished.notify_all();
}

class OdbcSession;

/// Rows of a server-side result, read from the open statement as they are asked for.
class StreamingRows : public RowSource
{
public:
    StreamingRows(std::shared_ptr<OdbcSession> session, std::unique_ptr<Statement> stmt,
                  QVector<Parameter> *outParams);
    ~StreamingRows() override;
    QVector<FieldInfo> fields() const override { return m_fields; }
    bool fetch(QVector<QVariant> *row) override;
    bool rewind() override;
    Error error() const override { return m_error; }

private:
    std::shared_ptr<OdbcSession> m_session;
    std::unique_ptr<Statement> m_stmt;
    QVector<FieldInfo> m_fields;
    Error m_error;
    bool m_ended = false;
};

class OdbcSession : public ProviderSession, public std::enable_shared_from_this<OdbcSession>
{
public:
    ~OdbcSession() override
    {
        if (m_dbc) {
            SQLDisconnect(m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        }
    }

    bool connect(const ConnectionSpec &spec, Error *err)
    {
        SQLHENV env = environment();
        if (!env) {
            *err = {0, QStringLiteral("The ODBC driver manager could not be initialised."), {}};
            return false;
        }
        QString driver = spec.odbcDriver;
        if (driver.isEmpty())
            driver = defaultDriver(installedDrivers());
        if (driver.isEmpty()) {
            *err = {0,
                    QStringLiteral("No ODBC driver for SQL Server is installed (looked for %1).")
                        .arg(preferredDrivers().join(QLatin1String(", "))),
                    QStringLiteral("IM002")};
            return false;
        }
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &m_dbc))) {
            m_dbc = SQL_NULL_HDBC;
            *err = diagnose(SQL_HANDLE_ENV, env, QStringLiteral("No ODBC connection could be made."));
            return false;
        }
        SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(qMax(0, spec.loginTimeout))), 0);
        const QString cs = connectionString(spec, driver);
        if (spec.loginTimeout <= 0) {
            Error failure;
            if (driverConnect(m_dbc, cs, &failure))
                return true;
            *err = failure;
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = SQL_NULL_HDBC;
            return false;
        }
        return connectWithin(spec, cs, err);
    }

    /// Some drivers start their login wait again after the network connect, so a server that
    /// takes the connection and never answers would hold them for good; the timeout is kept
    /// here instead. A connect still under way then is left to end on its own thread, which
    /// neither the caller nor the program's exit waits for.
    bool connectWithin(const ConnectionSpec &spec, const QString &cs, Error *err)
    {
        auto pending = std::make_shared<PendingConnect>();
        pending->dbc = m_dbc;
        pending->connectionString = cs;
        m_dbc = SQL_NULL_HDBC;
        std::thread(runPendingConnect, pending).detach();

        // The login timeout is what the message says was waited.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(spec.loginTimeout);
        waitServingEvents(*pending, deadline);
        std::unique_lock lock(pending->mutex);
        if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) {
            pending->abandoned = true;
            *err = {0,
                    QStringLiteral("Login timeout expired: the server %1 did not answer within %2 seconds.")
                        .arg(spec.server)
                        .arg(spec.loginTimeout),
                    QStringLiteral("HYT00")};
            return false;
        }
        if (!pending->connected) {
            *err = pending->error;
            SQLFreeHandle(SQL_HANDLE_DBC, pending->dbc);
            return false;
        }
        m_dbc = pending->dbc;
        return true;
    }

    /// On the thread of the program's windows, waits for the connect while that thread goes on
    /// painting and serving its timers and queued work, so that a server that does not answer
    /// does not freeze the windows. What the user types or clicks meanwhile waits until the
    /// connect has ended: no second command starts in the middle of this one.
    static void waitServingEvents(PendingConnect &pending, std::chrono::steady_clock::time_point deadline)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return;
        const auto over = [&] {
            const std::lock_guard lock(pending.mutex);
            return pending.done || std::chrono::steady_clock::now() >= deadline;
        };
        if (over())
            return;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (over())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    bool execute(const ExecRequest &req, std::shared_ptr<RowSource> *rows, Error *err) override
    {
        rows->reset();
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &h))) {
            *err = diagnose(SQL_HANDLE_DBC, m_dbc, QStringLiteral("No statement could be made."));
            return false;
        }
        auto stmt = std::make_unique<Statement>(h, &m_watchdog);
        bool hasRows = false;
        if (!stmt->prepare(req, err) || !stmt->run(&hasRows, err))
            return false;
        if (!hasRows) {
            stmt->readOutputs(req.parameters);
            return true;
        }
        if (req.discardRows) {
            // Leaving a result drops its rows; output values arrive after the last one.
            if (!stmt->drain(err))
                return false;
            stmt->readOutputs(req.parameters);
            return true;
        }
        if (req.cursor == adUseServer) {
            *rows = std::make_shared<StreamingRows>(shared_from_this(), std::move(stmt),
                                                    req.parameters);
            return true;
        }
        QVector<QVector<QVariant>> all;
        QVector<QVariant> row;
        while (true) {
            const int got = stmt->fetch(&row, err);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            all.append(row);  // the next fetch detaches `row` into a block of its exact size
        }
        if (!stmt->drain(err))
            return false;
        stmt->readOutputs(req.parameters);
        *rows = std::make_shared<MemoryRowSource>(stmt->fields(), std::move(all));
        return true;
    }

    bool busy() const override { return m_streams > 0; }

    int m_streams = 0;

private:
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    Watchdog m_watchdog;
};

StreamingRows::StreamingRows(std::shared_ptr<OdbcSession> session, std::unique_ptr<Statement> stmt,
                             QVector<Parameter> *)
    : m_session(std::move(session)), m_stmt(std::move(stmt)), m_fields(m_stmt->fields())
{
    ++m_session->m_streams;
}

StreamingRows::~StreamingRows()
{
    m_stmt.reset();
    --m_session->m_streams;
}

bool StreamingRows::fetch(QVector<QVariant> *row)
{
    if (m_ended)
        return false;
    const int got = m_stmt->fetch(row, &m_error);
    if (got > 0)
        return true;
    m_ended = true;
    if (got == 0)
        m_stmt->drain(&m_error);  // an error after the rows still counts
    return false;
}

bool StreamingRows::rewind()
{
    // A forward-only result is read again by running its command again.
    m_error = {};
    m_ended = false;
    bool hasRows = false;
    if (!m_stmt->run(&hasRows, &m_error) || !hasRows) {
        m_ended = true;
        return false;
    }
    return true;
}

} // namespace

QString decimalText(const QString &driverText)
{
    QString t = driverText.trimmed();
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    else if (t.startsWith(QLatin1String("-.")))
        t.insert(1, QLatin1Char('0'));
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

std::shared_ptr<ProviderSession> openSession(const ConnectionSpec &spec, Error *err)
{
    Error local;
    Error *e = err ? err : &local;
    auto s = std::make_shared<OdbcSession>();
    if (!s->connect(spec, e))
        return nullptr;
    return s;
}

} // namespace ado::odbc
