#include "structure/CompareAllEntries.h"

#include "core/EncObjTypes.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/Settings.h"
#include "structure/frmCompareAll.h"
#include "structure/frmListObjects.h"
#include "structure/frmReport.h"

ComparisonResult RunCompareSelected(const QString &sourceDb, const QString &targetDb, ObjectType objectType, bool selective,
                        bool details, bool runFromSavedProcess, bool structure, QStringList &sourceNames,
                        QStringList &targetNames, QWidget *parent)
{
    frmCompareAllTables dialog(parent);
    if (selective) {
        bool restrict = true;
        if (!runFromSavedProcess) {
            const frmListObjects::Result chosen = frmListObjects::ShowUp(sourceDb, targetDb, objectType, parent);
            if (!chosen.ok) {
                ComparisonResult none;
                none.failed = true;
                return none;
            }
            sourceNames = chosen.sourceNames;
            targetNames = chosen.targetNames;
            restrict = !chosen.selectedAll;
        }
        if (restrict)
            dialog.SetVarsForSelectiveComparison(sourceNames.size(), targetNames.size(), sourceNames, targetNames);
    }
    return dialog.ShowUp(sourceDb, targetDb, objectType, details, structure);
}

void MenuCompareAll_Click(const ObjectsComparisonRequest &request, QWidget *parent)
{
    RunGuarded(QStringLiteral("modCompareAll"), QStringLiteral("MenuCompareAll_Click"), [&] {
        const ComparisonSpec &c = request.comparison;
        if (c.DbName1.isEmpty() || c.DbName2.isEmpty()) {
            MessageService::show(QStringLiteral("Cannot compare - the list of databases is empty."),
                                 QStringLiteral("Cannot Compare"), MsgIcon::Information);
            return;
        }
        const ObjectType type = ObjTypeOfEncIndex(int(request.typeIndex));
        const QString encObjTypes = ObjTypeToEncObjTypes(type);
        QStringList sourceNames = c.SourceNames;
        QStringList targetNames = c.TargetNames;
        const ComparisonResult result =
            RunCompareSelected(c.DbName1, c.DbName2, type, request.selective, request.details,
                               request.runFromSavedProcess, true, sourceNames, targetNames, parent);
        if (result.failed || result.reportText.isEmpty())
            return;
        // The request's comparison (a replay's process whole) travels to the report.
        ReportParams p = ComparisonReportParams(c);
        p.CompType = 1;
        p.CompSubType = request.selective ? 30 : 20;
        p.CompSubSubType = request.selective ? (request.details ? 40 : 30) : (request.details ? 20 : 10);
        p.EncObjTypes = encObjTypes;
        p.CompMethod = -1;
        p.RunFromSavedProcess = request.runFromSavedProcess;
        p.SelCompCountSource = sourceNames.size();
        p.SelCompCountTarget = targetNames.size();
        p.SourceNames = sourceNames;
        p.TargetNames = targetNames;
        frmReport::ShowUp(p, result.reportText, parent);
    });
}
