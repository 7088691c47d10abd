#pragma once

#include "catalog/PermissionRecord.h"
#include "core/ServerInfo.h"
#include "core/TwoStrRecord.h"

#include <QVector>

namespace ado { class Recordset; }

/// The permission records of the last permission list loaded into each pane.
extern QVector<PermissionRecord> gudtPermissionsSource;
extern QVector<PermissionRecord> gudtPermissionsTarget;

/// One record per row of the permission query (columns 0 to 8). A closed or empty record
/// set gives true and no records; false after a reported error.
bool ConvertRecordsetToPermissionsArray(ado::Recordset &rs, QVector<PermissionRecord> &records,
                                        long &count);
/// One list entry per record: "PERMISSION SHORTTYPE name", the state, the sequence number.
bool ConvertPermissionsArrayToTwoStrArray(const QVector<PermissionRecord> &records,
                                          QVector<TwoStrRecord> &list, long count);
/// FUNCTION, TABLE, TABLE COLUMN, VIEW, else the type description.
QString GetObjectShortName(const PermissionRecord &record);
/// Three lines for the script pane: permission, object (with column), state. Side 0
/// reads the Source pane's records, 1 the Target's.
QString GetPermissionText(long side, long lngSeq);
/// The same three lines from the given records; "" when no record has that number.
QString PermissionText(const QVector<PermissionRecord> &records, long lngSeq);
