#pragma once

#include "core/ServerInfo.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

/// What the machine offers for reaching SQL Server through ODBC.
struct OdbcProbe {
    bool managerLoads = false;   ///< unixODBC gives an environment
    QStringList drivers;         ///< installed driver names, in unixODBC's order
};

/// Asks unixODBC (only when a pane needs it). Tests replace it; {} puts the real one back.
void SetOdbcProbe(std::function<OdbcProbe()> probe);
OdbcProbe ProbeOdbc();

/// Whether both pane records can be reached. A record for the built-in local server, or
/// an empty one, needs nothing; any other needs unixODBC and a SQL Server driver: the one
/// the OdbcDriver setting names (a driver name or a library file), else one of the
/// preferred drivers. When not, `missing` names what is missing (for the message).
bool BackEndAvailable(const std::array<ServerInfo, 2> &panes, QString *missing = nullptr);

/// The message text of a missing back end.
QString BackEndMissingText(const QString &missing);
