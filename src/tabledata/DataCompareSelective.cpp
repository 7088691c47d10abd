#include "tabledata/DataCompareSelective.h"

#include "catalog/CatalogReader.h"
#include "core/CancelFlags.h"
#include "core/Clock.h"
#include "core/EncObjTypes.h"
#include "core/ErrorReport.h"
#include "core/MessageService.h"
#include "core/RunFlags.h"
#include "core/Settings.h"
#include "structure/CompareAllStructure.h"
#include "structure/frmCompareAll.h"
#include "structure/CompareAllEntries.h"
#include "structure/frmReport.h"
#include "tabledata/CompareAllData.h"

#include <QDateTime>

namespace {

/// The object type of a menu index; 0 for an index outside 0 to 5.
long objectTypeOfIndex(long index)
{
    static const long types[] = {50, 10, 20, 30, 40, 60};
    return index >= 0 && index < 6 ? types[index] : 0;
}

} // namespace

ComparisonResult CompareAll_DataRun(CompareAllProgress *progress, const QString &sourceDb, const QString &targetDb,
                        bool selective, const QStringList &sourceNames, const QStringList &targetNames)
{
    const QDateTime start = ClockNowUtc();
    const QString caption = QStringLiteral("Comparing tables...");
    gblnCancelCompareAll = false;
    if (progress) {
        progress->runStarted();
        progress->typeLine(0, caption);
    }
    bool anyFailed = false;
    long notFound = 0;
    QString report;
    const bool finished = CompareAll_Data(
        sourceDb, targetDb, selective, sourceNames, targetNames, &report, &anyFailed,
        [&] {
            if (progress)
                progress->elapsed(ElapsedSince(start));
            return gblnCancelCompareAll;
        },
        [&](const QString &name) {
            if (progress)
                progress->currentObject(name);
        },
        &notFound);
    if (progress) {
        if (finished)
            progress->typeLine(0, caption + QStringLiteral(" Finished"));
        progress->runEnded();
    }
    gblnCancelCompareAll = false;
    // A chosen table found in neither database leaves its report standing, but an unattended
    // run ends as failed.
    if (!finished || anyFailed || notFound > 0)
        MarkRunFailedWhenUnattended();
    ComparisonResult result;
    result.failed = !finished;
    if (finished)
        result.reportText = report;
    return result;
}

void DataCompareSelective(const ObjectsComparisonRequest &request, QWidget *parent)
{
    RunGuarded(QStringLiteral("modCompareData"), QStringLiteral("DataCompareSelective"), [&] {
        const ComparisonSpec &c = request.comparison;
        if (c.DbName1.isEmpty() || c.DbName2.isEmpty()) {
            MessageService::show(QStringLiteral("Cannot compare - the list of databases is empty."),
                                 QStringLiteral("Cannot Compare"), MsgIcon::Information);
            return;
        }
        const long type = objectTypeOfIndex(request.typeIndex);
        if (type == 0) {
            MessageService::show(QStringLiteral("Wrong index value in Sub DataCompareSelective, Index = ")
                                     + QString::number(request.typeIndex),
                                 QString(), MsgIcon::None);
            return;
        }
        const QString encObjTypes = ObjTypeToEncObjTypes(type);
        QStringList sourceNames = c.SourceNames;
        QStringList targetNames = c.TargetNames;
        const ComparisonResult result =
            RunCompareSelected(c.DbName1, c.DbName2, type, request.selective, request.details,
                               request.runFromSavedProcess, false, sourceNames, targetNames, parent);
        if (result.failed || result.reportText.isEmpty())
            return;
        ReportParams p;
        p.Caption = QStringLiteral("Comparison Report");
        p.ServerName1 = SideReader(Source).serverName();
        p.ServerName2 = SideReader(Target).serverName();
        p.DbName1 = c.DbName1;
        p.DbName2 = c.DbName2;
        p.CompType = 0;
        p.CompSubType = 50;
        p.CompSubSubType = 0;
        p.EncObjTypes = encObjTypes;
        p.CompMethod = -1;
        p.RunFromSavedProcess = request.runFromSavedProcess;
        p.ExportFilePath = c.ExportFilePath;
        p.SelCompCountSource = sourceNames.size();
        p.SelCompCountTarget = targetNames.size();
        p.SourceNames = sourceNames;
        p.TargetNames = targetNames;
        p.Print = c.Print;
        frmReport::ShowUp(p, result.reportText, parent);
    });
}
