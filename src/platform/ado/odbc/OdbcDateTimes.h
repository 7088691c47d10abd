#pragma once

#include "platform/ado/odbc/OdbcEnvironment.h"

#include <QString>
#include <QVariant>

// SQL Server's date and time values as its ODBC drivers hand them out, and the record set
// values they become. The driver-specific types and structures are those of SQL Server's
// ODBC header, which unixODBC does not carry.

namespace ado::odbc {

constexpr SQLSMALLINT kSqlSsTime2 = -154;              ///< time(n)
constexpr SQLSMALLINT kSqlSsTimestampOffset = -155;    ///< datetimeoffset(n)
constexpr SQLSMALLINT kSqlCSsTime2 = 0x4000;
constexpr SQLSMALLINT kSqlCSsTimestampOffset = 0x4001;

struct SQL_SS_TIME2_STRUCT {
    SQLUSMALLINT hour;
    SQLUSMALLINT minute;
    SQLUSMALLINT second;
    SQLUINTEGER fraction;      ///< nanoseconds
};

struct SQL_SS_TIMESTAMPOFFSET_STRUCT {
    SQLSMALLINT year;
    SQLUSMALLINT month;
    SQLUSMALLINT day;
    SQLUSMALLINT hour;
    SQLUSMALLINT minute;
    SQLUSMALLINT second;
    SQLUINTEGER fraction;      ///< nanoseconds
    SQLSMALLINT timezone_hour; ///< both parts of the offset carry its sign
    SQLSMALLINT timezone_minute;
};

/// A timestamp column's value. A datetime2 of more than three fraction digits (`scale`, the
/// column's decimal digits) keeps its 100 ns as a tsql::DateTimeValue; datetime,
/// smalldatetime and datetime2 of up to three digits are a QDateTime in UTC, which holds
/// their fields as they are. `typeName` is the driver's type name of the column.
QVariant timestampValue(const SQL_TIMESTAMP_STRUCT &t, const QString &typeName, int scale);

/// A time(n) value: a tsql::DateTimeValue above three fraction digits, else a QTime.
QVariant time2Value(const SQL_SS_TIME2_STRUCT &t, int scale);

/// A datetimeoffset(n) value: always a tsql::DateTimeValue with its offset.
QVariant timestampOffsetValue(const SQL_SS_TIMESTAMPOFFSET_STRUCT &t, int scale);

/// A time(n) or datetimeoffset(n) value (`sqlType`) from its text, for a driver that hands
/// these types out only as text ("03:04:05.1234567", "2024-01-02 03:04:05.1234567 +05:30"):
/// the same values as from the structures; the text itself when it is not one.
QVariant dateTimeTextValue(const QString &text, SQLSMALLINT sqlType, int scale);

} // namespace ado::odbc
