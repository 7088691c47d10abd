#pragma once

#include <QString>
#include <QStringList>

// What one comparison compares, as a saved process keeps it and a replay runs it: the kind
// and its sub kinds, both sides, the chosen objects, the data method, the export, the print
// and whether the replay closes by itself. A plain value: nothing here reads or shows
// anything. The defaults are those of a process that could not be read.
struct ComparisonSpec {
    long Id = 0;               ///< the saved process's id; 0 when not saved
    long CompType = -1;        ///< 0 data comparison, 1 structure comparison
    long CompSubType = 0;      ///< 40 single table, 50 selective, 60 all; 10 all, 20 bulk, 30 selective, 35 individual
    long CompSubSubType = 0;   ///< 10/20 bulk simple/details, 30/40 selective simple/details
    QString EncObjTypes;       ///< the object types compared, flags as EncObjTypes.h encodes them
    long CompMethod = -1;      ///< 0 record by record, 1 by key, -1 not set
    QString ServerName1, DbName1, TableName1;   ///< the Source side
    QString ServerName2, DbName2, TableName2;   ///< the Target side
    QString ExportFilePath;    ///< where the report is exported; "" for none
    long ExportType = 0;       ///< 0 none or a plain-text copy, 1 HTML, 2 CSV
    long SelCompCountSource = 0;   ///< how many of SourceNames are chosen
    long SelCompCountTarget = 0;   ///< how many of TargetNames are chosen
    QStringList SourceNames, TargetNames;   ///< the chosen objects of each side
    bool Print = false;        ///< the report is printed
    long ObjId1 = 0, ObjId2 = 0;   ///< the object ids of a one-pair comparison
    bool CSVWrapInQuot = false;    ///< a CSV export wraps its values in quotes
    bool AutoClose = false;    ///< a replay closes by itself when it reaches its end
};

/// The comparison a result window saves as a new process: without the process it may have
/// been replayed from (its id, its export and its closing).
inline ComparisonSpec WithoutReplayedProcess(ComparisonSpec c)
{
    c.Id = 0;
    c.ExportFilePath.clear();
    c.ExportType = 0;
    c.AutoClose = false;
    return c;
}
