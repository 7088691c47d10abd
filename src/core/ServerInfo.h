#pragma once

#include <QString>
#include <array>

/// One SQL Server connection as the panes and the server list hold it.
struct ServerInfo {
    QString strName;            ///< server name; "(localdb)\NAME" for the built-in local server
    bool blnSQLAuth = false;    ///< SQL Server authentication, else Windows authentication
    QString strLoginName;
    QString strPassword;        ///< never written to settings, logs, reports or windows
    QString strMRUDb;           ///< most recently used database
    long lngRegIndex = 0;       ///< number of the server's settings key; 0 when not from the list
    QString strVersion;         ///< version text as the server reports it
    long lngNumVersion = 0;     ///< major version; 9 and above is 2005 or later
    bool blnSchemaCheckPerformed = false;
    bool blnAddSchema = false;
    bool blnLocalDb = false;
    bool blnTrustServerCertificate = false;  ///< encrypted connections accept the server's certificate
};

/// Side of a two-sided thing: the Source (left) pane is 0, the Target (right) pane 1.
enum Side { Source = 0, Target = 1 };
/// The side under its older name.
using ServerIndex = Side;

/// The side of a number as older code passes it: 1 is the Target, anything else the Source.
constexpr Side SideOf(long n) { return n == 1 ? Target : Source; }
