#pragma once

#include "comparison/ComparisonResult.h"
#include "comparison/ObjectsComparisonRequest.h"

#include <QString>
#include <QStringList>

class RunProgress;
class QWidget;

/// Lets the user choose the tables (selective, unless a replay brings them), runs the
/// compare-selected dialog as a data run and shows the report window. When every table
/// is ticked the run is not restricted, while the report window keeps the choice.
void DataCompareSelective(const ObjectsComparisonRequest &request, QWidget *parent = nullptr);

/// The data run of the compare-selected dialog: every (or every chosen) table pair compared
/// silently, with the dialog's progress, elapsed time and cancel (nullptr: silent, never
/// cancelled). The result holds the
/// report; it is failed, with no report, when the lists could not be read or the run was
/// cancelled.
ComparisonResult CompareAll_DataRun(RunProgress *progress, const QString &sourceDb, const QString &targetDb,
                        bool selective, const QStringList &sourceNames, const QStringList &targetNames);
