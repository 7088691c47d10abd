#pragma once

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

    /// Sets the window up for a run: table captions, caption, empty grid.
    void LoadData(const QString &sourceServer, const QString &sourceDb, const QString &sourceTable,
                  const QString &targetServer, const QString &targetDb, const QString &targetTable);
    /// The tables' object ids, kept for a saved process.
    void SetObjectIds(long sourceId, long targetId)
    {
        m_sourceId = sourceId;
        m_targetId = targetId;
    }
    /// The figures of a finished run.
    void SetStats(qint64 sourceCount, qint64 targetCount, qint64 different);
    /// Shows "Only first N different records are shown".
    void ShowMaxRows(qint64 maxRows);

    /// Shows the window modally with the method and its keys, the ignored columns and,
    /// for a replay, the automatic export's file and type.
    void ShowUp(long method, const std::array<QString, 3> &sourceKeys,
                const std::array<QString, 3> &targetKeys, const QString &exportPath, long exportType,
                const QStringList &sourceIgnored, const QStringList &targetIgnored, bool wrapInQuotes,
                bool autoExport);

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
    QString mstrExportPath;
    long mlngExportType = 0;
    long mlngIgnoredColsCount = 0;
    QString mstrIgnoredColsList;
    bool mblnWrapInQuotes = false;
    bool mblnAutoExport = false;
    long m_method = -1;
    QString m_sourceServer, m_sourceDb, m_sourceTable;
    QString m_targetServer, m_targetDb, m_targetTable;
    long m_sourceId = 0, m_targetId = 0;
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
