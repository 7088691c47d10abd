#pragma once

#include "platform/ado/Provider.h"

#include <QString>
#include <QStringList>

namespace ado::odbc {

/// The drivers tried in turn when no driver is set.
QStringList preferredDrivers();   ///< "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "FreeTDS"

/// Names of the drivers unixODBC has installed, in its order.
QStringList installedDrivers();

/// The first of the preferred drivers that is installed; "" when none is.
QString defaultDriver(const QStringList &installed);

/// `value` in braces with every "}" doubled, so that ";", "=" and braces in it stay data.
QString braced(const QString &value);

enum class DriverKind { Microsoft, FreeTds, Other };
/// Which family a driver name or library path belongs to (it decides the encryption keywords).
DriverKind driverKind(const QString &driver);

/// `value` in braces as a driver of `kind` reads it back whole. FreeTDS ends a braced value
/// at the first "};" and takes what lies before it as it stands (a doubled "}" stays two),
/// so its values keep their "}" single; a value holding "};" cannot be written for it and
/// keeps the doubled form, which the server then refuses rather than gets cut short.
QString bracedFor(DriverKind kind, const QString &value);

/// The ODBC connection string for `spec` with `driver`. With `maskPassword` the password
/// reads "****", for anything that is shown or logged.
QString connectionString(const ConnectionSpec &spec, const QString &driver,
                         bool maskPassword = false);

/// `text` with the value of every PWD= or Password= keyword replaced by "****", for
/// messages that may quote a connection string back. Only those values are masked:
/// masking the password's text wherever it occurs would mangle ordinary words and, by
/// where it masks, give a short password away.
QString withoutPasswords(const QString &text);

} // namespace ado::odbc
