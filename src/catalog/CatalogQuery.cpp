/*
 * Wraps the data layer's GetAdoRS for the catalog readers. RunCatalogQuery runs a text query,
 * optionally under a SilenceDataErrors guard that raises the global gblnNoErrorMessages for that
 * call only. ReadCatalogQuery and ReadFirstText always run silently and hand the error back in a
 * GuardedError instead of showing it. The rest are small helpers: the server's major version, a
 * tolerant whole-number field reader, and the busy pointer.
 */
#include "catalog/CatalogQuery.h"

#include "catalog/DataAccess.h"
#include "core/BusyPointer.h"
#include "core/Settings.h"
#include "core/Utilities.h"


long ServerMajor(const ServerInfo &server)
{
    // A value of 0 or below counts as unset, so the version is then parsed from the version text.
    if (server.lngNumVersion > 0)
        return server.lngNumVersion;
    return GetMajorVersion(server.strVersion);
}

// m_saved keeps the flag as it stood on entry. m_changed stays false when `on` is false or the
// flag was already set, and then the destructor leaves the flag alone.
SilenceDataErrors::SilenceDataErrors(bool on) : m_saved(gblnNoErrorMessages)
{
    // Written only when it changes: threads reading at the same time under a silence made
    // before them only read it.
    if (on && !m_saved) {
        gblnNoErrorMessages = true;
        m_changed = true;
    }
}

SilenceDataErrors::~SilenceDataErrors()
{
    // Only the guard that raised the flag restores it. A guard nested inside an earlier silence
    // changes nothing, so leaving it does not end the outer silence.
    if (m_changed)
        gblnNoErrorMessages = m_saved;
}

bool RunCatalogQuery(ServerInfo &server, const QString &sql, ado::Recordset &rs,
                     const QString &dbName, bool silent, long *errNumber, QString *errDescription)
{
    const SilenceDataErrors guard(silent);
    // GetAdoRS answers -1 on failure. On success it gives the command's Return value (0 when there
    // is none), so a successful query is never mistaken for a failure here.
    return GetAdoRS(server, ado::adCmdText, sql, rs, dbName, errNumber, errDescription) != -1;
}

bool ReadCatalogQuery(ServerInfo &server, const QString &sql, ado::Recordset &rs,
                      const QString &dbName, GuardedError &error)
{
    long number = 0;
    QString description;
    // With silent on, GetAdoRS's ReportDataAccessError sees gblnNoErrorMessages and shows nothing;
    // the number and text come back through the out pointers instead.
    if (RunCatalogQuery(server, sql, rs, dbName, true, &number, &description))
        return true;
    error = ErrorOf(number, description);
    return false;
}

ReadResult<QString> ReadFirstText(ServerInfo &server, const QString &sql, const QString &dbName)
{
    ReadResult<QString> result;
    ado::Recordset rs;
    if (!ReadCatalogQuery(server, sql, rs, dbName, result.error))
        return result;
    // A closed recordset or one without rows leaves value as an empty QString while error stays
    // unset.
    if (rs.isOpen() && !rs.eof())
        result.value = rs.text(0);
    return result;
}

long FieldLong(const ado::Recordset &rs, int index)
{
    // A negative index is treated like NULL, so the name overload gives 0 whenever fieldIndex
    // answers below 0.
    if (index < 0 || rs.isNull(index))
        return 0;
    bool ok = false;
    const qlonglong v = rs.value(index).toLongLong(&ok);
    if (ok)
        return long(v);
    // Fallback for values that do not convert to a whole number directly: the trimmed text is read
    // as a double and truncated, so " 12.7 " gives 12, and text that is no number gives 0.
    return long(rs.text(index).trimmed().toDouble());
}

long FieldLong(const ado::Recordset &rs, const QString &name)
{
    return FieldLong(rs, rs.fieldIndex(name));
}

void ShowHourglass()
{
    ShowBusyPointer();
}

void RestorePointer()
{
    RestoreBusyPointer();
}
