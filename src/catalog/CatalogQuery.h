#pragma once

#include "core/ErrorReport.h"
#include "core/ServerInfo.h"
#include "platform/ado/Recordset.h"

#include <QString>

// Small pieces shared by the catalog readers.

inline const QString kCrLf = QStringLiteral("\r\n");

/// Major version of a server record: lngNumVersion when set, else read from strVersion.
long ServerMajor(const ServerInfo &server);

/// Runs a text query through GetAdoRS. With `silent` the data layer's error window is
/// off for this call only. True when the query ran.
bool RunCatalogQuery(ServerInfo &server, const QString &sql, ado::Recordset &rs,
                     const QString &dbName, bool silent = false, long *errNumber = nullptr,
                     QString *errDescription = nullptr);

/// Runs a text query in silence: a failed query hands back its error in `error` instead
/// of reporting it. True when the query ran.
bool ReadCatalogQuery(ServerInfo &server, const QString &sql, ado::Recordset &rs,
                      const QString &dbName, GuardedError &error);

/// The first field of a query's first row as text ("" when there is no row), run in
/// silence: a failed query hands back its error instead of reporting it.
ReadResult<QString> ReadFirstText(ServerInfo &server, const QString &sql, const QString &dbName);

/// The current row's field as a whole number (NULL and non-numbers read as 0).
long FieldLong(const ado::Recordset &rs, const QString &name);
long FieldLong(const ado::Recordset &rs, int index);

/// Sets gblnNoErrorMessages for its lifetime and puts the former value back.
class SilenceDataErrors
{
public:
    explicit SilenceDataErrors(bool on = true);
    ~SilenceDataErrors();
    SilenceDataErrors(const SilenceDataErrors &) = delete;
    SilenceDataErrors &operator=(const SilenceDataErrors &) = delete;

private:
    bool m_saved;
    bool m_changed = false;
};

/// Shows the hourglass until RestorePointer (nested calls do not stack).
void ShowHourglass();
void RestorePointer();
