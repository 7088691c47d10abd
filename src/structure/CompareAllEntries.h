#pragma once

#include "comparison/ComparisonResult.h"
#include "comparison/ObjectsComparisonRequest.h"
#include "core/ObjectTypeTable.h"

#include <QString>
#include <QStringList>

class QWidget;

/// The chooser (when selective, unless a replay brings the names in `sourceNames` and
/// `targetNames`), then the compare-selected dialog as a structure or a data run. Ticking
/// every object does not restrict the run; the names chosen come back either way, for the
/// report window. The run's result: failed when it did not take place or did not finish.
ComparisonResult RunCompareSelected(const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool selective,
                        bool details, bool runFromSavedProcess, bool structure, QStringList &sourceNames,
                        QStringList &targetNames, QWidget *parent = nullptr);

/// Lets the user choose the objects (selective, unless a replay brings them), runs the
/// compare-selected dialog and shows the report window with what Save Comparison needs.
/// When the user ticks every object the run is not restricted, while the report window
/// still keeps the choice, so a saved process replays exactly those objects.
void MenuCompareAll_Click(const ObjectsComparisonRequest &request, QWidget *parent = nullptr);
