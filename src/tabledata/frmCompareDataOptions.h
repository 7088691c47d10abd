#pragma once

#include "catalog/ObjectRef.h"
#include "tabledata/DataCompareOptionsRules.h"

#include <QDialog>
#include <array>

class CheckList;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

/// "Data Comparison Options": method, key fields, sort keys, start offsets and ignored
/// columns of one table pair, opened with the stored choices and stored again on OK.
class frmCompareDataOptions : public QDialog
{
    Q_OBJECT
public:
    explicit frmCompareDataOptions(QWidget *parent = nullptr);

    /// True when the user left with OK; the choices then come back in `choice`.
    bool ShowUp(const QString &serverName1, const QString &serverName2, const QString &dbName1,
                const QString &dbName2, const QString &tableName1, const QString &tableName2, long tableId1,
                long tableId2, DataCompareOptionsChoice *choice);

    /// The window's state as its controls hold it (for the rules and for checks).
    DataCompareOptionsState state() const;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void FormLoad();
    void setState(const DataCompareOptionsState &s);
    void ShowMethodControls(long method);
    void cmbGen_Click(int index);
    void cmbPK_Click(int index);
    void listTicked(int side);
    void cmdSelectAll_Click(int side, bool tick);
    void chkDoNotShowDialog_Click();
    void cmdValidate_Click(int side);
    void cmdOK_Click();
    void showRule(const RuleMessage &m);
    void SaveTableCompSettings(bool source);
    void tabChanged(int index);

    bool mblnActivated = false;
    bool mblnBusy = false;
    bool mblnOK = false;
    bool mblnIgnoredChanged = false;
    QString m_server[2], m_db[2], m_table[2], m_caption[2];
    long m_tableId[2] = {0, 0};
    ObjectRef m_ref[2];   ///< the tables whose ignored-columns lists the dialog edits
    DataCompareOptionsState m_columnsState;   // column lists
    DataCompareOptionsChoice m_choice;

    QTabWidget *tbcContainer;
    std::array<QComboBox *, 6> cmbGen;
    std::array<QComboBox *, 6> cmbPK;
    std::array<QLabel *, 6> lblSortKey;
    std::array<QLabel *, 6> lblPK;
    std::array<QRadioButton *, 2> optGen;
    std::array<QGroupBox *, 2> fraGen;
    std::array<QPushButton *, 2> cmdValidate;
    std::array<QLineEdit *, 2> txtOffset;
    std::array<CheckList *, 2> pvlSqlObj;
    std::array<QPushButton *, 2> cmdSelectAll, cmdDeselectAll;
    std::array<QFrame *, 3> Line1;
    QLabel *lblSourceCaption, *lblTargetCaption;   // lblGen 6 and 5
    QCheckBox *chkDoNotShowDialog;
    QPushButton *cmdOK, *cmdCancel;
};
