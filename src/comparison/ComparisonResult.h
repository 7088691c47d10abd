#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What one comparison hands back to whoever ran it: the report text, the counts, the files
// it wrote and whether it failed. A plain value: nothing here reads or shows anything.
struct ComparisonResult {
    QString reportText;         ///< the report as the report window shows it; "" for none
    // The counts, where the engine counts them (nullopt where it does not: no count is
    // ever to be read as zero differences).
    std::optional<qint64> sourceCount;     ///< objects or records read from the Source
    std::optional<qint64> targetCount;     ///< objects or records read from the Target
    std::optional<qint64> differentCount;  ///< objects or records that differ
    QStringList filesWritten;   ///< the export and list files the run wrote
    /// The run stopped before its end, could not read a side or left a wanted file
    /// unwritten: its counts and report then prove nothing, least of all that the sides
    /// are identical.
    bool failed = false;
};
