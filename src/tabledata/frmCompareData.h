#pragma once

#include "comparison/ComparisonSpec.h"
#include "tabledata/DataCompareEngine.h"

#include <QDialog>
#include <array>

class DiffGridModel;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

/// The differences window of a table-pair data comparison: the grid of differing records,
/// the figures, the method with its keys, the ignored columns and the colour legend.
/// It is filled while the comparison runs (as its grid sink) and shown afterwards.
class frmCompareData : public QDialog, public DataCompareSink
{
    Q_OBJECT
public:
    explicit frmCompareData(QWidget *parent = nullptr);

    /// Sets the window up for a run of `comparison` (both servers, databases, tables and
    /// their ids, the method and the export): table captions, caption, empty grid. Save
    /// Comparison stores this comparison.
    void LoadData(const ComparisonSpec &comparison);
    /// The figures of a finished run.
    void SetStats(qint64 sourceCount, qint64 targetCount, qint64 different);
    /// Shows "Only first N different records are shown".
    void ShowMaxRows(qint64 maxRows);

    /// Shows the window modally with the method and its keys, the ignored columns and, for a
    /// replay, the automatic export to the comparison's file and type.
    void ShowUp(const std::array<QString, 3> &sourceKeys, const std::array<QString, 3> &targetKeys,
                const QStringList &sourceIgnored, const QStringList &targetIgnored, bool autoExport);

    DiffGridModel *model() const { return m_model; }
    /// The method label's text for a method and its keys.
    static QString MethodLabelText(long method, const std::array<QString, 3> &sourceKeys,
                                   const std::array<QString, 3> &targetKeys);
    /// The ignored-columns label's text, "" when none is ignored.
    static QString IgnoredLabelText(const QStringList &sourceIgnored, const QStringList &targetIgnored);

    // DataCompareSink (grid)
    void columns(const QStringList &names, const QVector<bool> &numeric) override;
    void addRow(const DiffGridRow &row) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void sortColumns();
    void cmdExport_Click();
    void cmdSave_Click();
    /// Exports the grid through the export window; a saved path and type export at once.
    bool RunExport(const QString &savedPath, long savedType);

    DiffGridModel *m_model;
    bool mblnActivated = false;
    bool m_busy = false;
    ComparisonSpec m_comparison;   ///< what this window shows, as Save Comparison stores it
    long mlngIgnoredColsCount = 0;
    QString mstrIgnoredColsList;
    bool mblnAutoExport = false;
    QString m_processName;   ///< the process saved from this window, until its first export
    QTableView *VSFlexGrid1;
    std::array<QLabel *, 2> lblTableName;
    std::array<QLabel *, 6> lblStats;
    QLabel *lblMethod;      // lblGen 11
    QLabel *lblIgnored;     // lblGen 0
    QLabel *lblMaxRows;
    QPushButton *cmdExport, *cmdSave, *cmdExit;
    QMenu *mnuPopUp;
};
