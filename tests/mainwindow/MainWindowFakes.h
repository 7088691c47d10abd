#pragma once

// A recording stand-in for every handler of the main window: each call is written to
// `calls` with its arguments and whether the window's busy flag was set at the time.

#include "core/MessageService.h"
#include "mainwindow/MainWindowHandlers.h"
#include "mainwindow/frmMain.h"

#include <QStringList>

class RecordingHandlers
{
public:
    QStringList calls;
    frmMain *window = nullptr;
    bool addServerResult = false;
    bool optionsSaved = false;
    std::function<void()> onOptions;   ///< changes settings while "the dialog is open"

    void record(const QString &call)
    {
        calls << call + (window && window->mblnBusy ? QStringLiteral(" busy") : QString());
    }

    static QString b(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

    static QString request(const ObjectsComparisonRequest &r)
    {
        return QStringLiteral("%1,%2,%3,%4,%5").arg(r.typeIndex).arg(r.comparison.DbName1, r.comparison.DbName2,
                                                                     b(r.selective), b(r.details));
    }

    /// Every handler set and recording.
    MainWindowHandlers handlers()
    {
        MainWindowHandlers h;
        auto side = [this](const char *name) {
            return [this, name](long s) { record(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(s)); };
        };
        auto none = [this](const char *name) {
            return [this, name] { record(QLatin1String(name) + QStringLiteral("()")); };
        };
        h.cmdConnect_Click = none("cmdConnect_Click");
        h.InitializeDisplay = [this](bool mru) { record(QStringLiteral("InitializeDisplay(%1)").arg(b(mru))); };
        h.RefreshDisplayForPanel = side("RefreshDisplayForPanel");
        h.RemovePaneFilter = side("RemovePaneFilter");
        h.cmdFilterBySchema_Click = side("cmdFilterBySchema_Click");
        h.cmdCompare_Click = none("cmdCompare_Click");
        h.cmdCompareAll_Click = none("cmdCompareAll_Click");
        h.cmdCompData_Click = none("cmdCompData_Click");
        h.cmdDbInfo_Click = side("cmdDbInfo_Click");
        h.cmdCopyClip_Click = side("cmdCopyClip_Click");
        h.cmdCopyToFile_Click = side("cmdCopyToFile_Click");
        h.cmdViewData_Click = side("cmdViewData_Click");
        h.cmdAnalyzeData_Click = side("cmdAnalyzeData_Click");
        h.MenuSqlCreate = side("MenuSqlCreate");
        h.MenuToolsDataAnalyzerTable = side("MenuToolsDataAnalyzerTable");
        h.MenuToolsFindInDb = side("MenuToolsFindInDb");
        h.MenuToolsAttachDb = none("MenuToolsAttachDb");
        h.MenuCompareAll_Click = [this](const ObjectsComparisonRequest &r) {
            record(QStringLiteral("MenuCompareAll_Click(") + request(r) + QLatin1Char(')'));
        };
        h.DataCompareSelective = [this](const ObjectsComparisonRequest &r) {
            record(QStringLiteral("DataCompareSelective(") + request(r) + QLatin1Char(')'));
        };
        h.CompareAllTables = [this](const QString &s, const QString &t, long type, bool details, bool structure) {
            record(QStringLiteral("CompareAllTables(%1,%2,%3,%4,%5)").arg(s, t).arg(type).arg(b(details), b(structure)));
            ComparisonResult result;
            result.reportText = QStringLiteral("report");
            return result;
        };
        h.ShowReport = [this](const ReportRequest &r) {
            record(QStringLiteral("ShowReport(%1,%2,%3,%4,%5,%6)")
                       .arg(r.caption, r.comparison.DbName1, r.comparison.DbName2)
                       .arg(r.comparison.CompType)
                       .arg(r.comparison.CompSubType)
                       .arg(r.comparison.CompMethod));
        };
        h.CompareAndPrintAllTables = none("CompareAndPrintAllTables");
        h.ScriptPaneCommand = side("ScriptPaneCommand");
        h.DeveloperCommand = side("DeveloperCommand");
        h.RunSavedProcess = side("RunSavedProcess");
        h.ShowOptions = [this](bool &saved) {
            record(QStringLiteral("ShowOptions()"));
            if (onOptions)
                onOptions();
            saved = optionsSaved;
        };
        h.ShowTipOfDay = none("ShowTipOfDay");
        h.ShowAbout = none("ShowAbout");
        h.ShowIgnoredColumns = side("ShowIgnoredColumns");
        h.AddServerDialog = [this](bool &added) {
            record(QStringLiteral("AddServerDialog()"));
            added = addServerResult;
        };
        h.RemoveServerDialog = [this](bool &removed) {
            record(QStringLiteral("RemoveServerDialog()"));
            removed = false;
        };
        h.EndProgram = [this](int status) { record(QStringLiteral("EndProgram(%1)").arg(status)); };
        return h;
    }

    /// Messages go into the same record, as "msg:TITLE", answered with the default.
    void recordMessages()
    {
        MessageService::clearHistory();
        MessageService::setAnswerer([this](const MessageRecord &r) {
            record(QStringLiteral("msg:") + r.title);
            return MessageService::defaultAnswer(r);
        });
    }
};
