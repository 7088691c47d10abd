#pragma once

#include "processes/SavedProcessReplay.h"

class frmMain;

/// The replay's host on the real main window: its panes, its commands and its end.
class MainWindowReplayHost : public ReplayHost
{
public:
    explicit MainWindowReplayHost(frmMain &form) : m_form(form) {}

    bool &Busy() override;
    void SetRunningProcess(const std::optional<ComparisonSpec> &process) override;
    QString ChooseProcess() override;
    bool ServerListed(Side side, const QString &name) override;
    bool SelectServer(Side side, const QString &name) override;
    void InitializeDisplay() override;
    bool SelectDatabase(Side side, const QString &name) override;
    QString ServerFailure(Side side) override;
    ObjectType CurrentObjectType() override;
    void SelectObjectType(ObjectType code) override;
    bool SelectObject(Side side, const QString &name, long id) override;
    void CompareAll() override;
    void MenuCompareAll(const ObjectsComparisonRequest &request) override;
    void DataCompareSelective(const ObjectsComparisonRequest &request) override;
    void DataCompareAll(const ComparisonSpec &process) override;
    bool CompareSelectedPair() override;
    void RunDataComparison(const DataCompareRequest &request) override;
    void EndProgram(int status) override;

private:
    frmMain &m_form;
};
