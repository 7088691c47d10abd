#pragma once

#include <QString>
#include <QStringList>

// What one comparison hands back to whoever ran it: the report text, the counts, the files
// it wrote and whether it failed. A plain value: nothing here reads or shows anything.
struct ComparisonResult {
    QString reportText;         ///< the report as the report window shows it; "" for none
    qint64 sourceCount = 0;     ///< objects or records read from the Source
    qint64 targetCount = 0;     ///< objects or records read from the Target
    qint64 differentCount = 0;  ///< objects or records that differ
    QStringList filesWritten;   ///< the export and list files the run wrote
    /// The run stopped before its end, could not read a side or left a wanted file
    /// unwritten: its counts and report then prove nothing, least of all that the sides
    /// are identical.
    bool failed = false;
};
