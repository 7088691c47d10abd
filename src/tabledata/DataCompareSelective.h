#pragma once

#include "comparison/ComparisonResult.h"

#include <QString>
#include <QStringList>

class CompareAllProgress;
class QWidget;

/// A data comparison of all, or of chosen, tables, as the menu command and a replayed
/// process start it.
struct DataSelectiveRequest {
    long index = 0;               ///< 0 tables, 1 procedures ... 5 relationships
    QString sourceDb, targetDb;
    bool selective = false;
    bool details = false;
    bool runFromSavedProcess = false;
    QString exportFilePath;
    QStringList sourceNames, targetNames;   ///< a replay's stored choice
    bool print = false;
};

/// Lets the user choose the tables (selective, unless a replay brings them), runs the
/// compare-selected dialog as a data run and shows the report window. When every table
/// is ticked the run is not restricted, while the report window keeps the choice.
void DataCompareSelective(const DataSelectiveRequest &request, QWidget *parent = nullptr);

/// The data run of the compare-selected dialog: every (or every chosen) table pair compared
/// silently, with the dialog's progress, elapsed time and cancel. The result holds the
/// report; it is failed, with no report, when the lists could not be read or the run was
/// cancelled.
ComparisonResult CompareAll_DataRun(CompareAllProgress *progress, const QString &sourceDb, const QString &targetDb,
                        bool selective, const QStringList &sourceNames, const QStringList &targetNames);
