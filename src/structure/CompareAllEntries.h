#pragma once

#include <QString>
#include <QStringList>

class QWidget;

/// A structure comparison of all, or of chosen, objects of one type, as the menu commands
/// and a replayed process start it.
struct CompareAllMenuRequest {
    long index = 0;               ///< 0 tables, 1 procedures ... 6 constraints, 7 permissions
    QString sourceDb, targetDb;
    bool selective = false;
    bool details = false;
    bool runFromSavedProcess = false;
    QString exportFilePath;
    QStringList sourceNames, targetNames;   ///< a replay's stored choice
    bool print = false;
};

/// Lets the user choose the objects (selective, unless a replay brings them), runs the
/// compare-selected dialog and shows the report window with what Save Comparison needs.
/// When the user ticks every object the run is not restricted, while the report window
/// still keeps the choice, so a saved process replays exactly those objects.
void MenuCompareAll_Click(const CompareAllMenuRequest &request, QWidget *parent = nullptr);
