#pragma once

#include "comparison/SavedProcess.h"
#include "core/ModalDialog.h"

#include <QDate>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

/// The proposed name of a new process: the date as "MMM dd, yyyy" with English month
/// abbreviations, " - " and the Source table's name.
QString ProposedProcessName(const QDate &date, const QString &tableName1);

/// Checks a trimmed process name against the existing names; each refusal is told to the
/// user. A name that matches an existing one in any letter case asks before overwriting it.
bool ValidateProcessName(const QString &name, const QStringList &existingNames);

/// Saves the comparison a result window shows as a named process.
class frmSaveComparison : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmSaveComparison(const SavedProcess &comparison, QWidget *parent = nullptr);

    /// Shows the dialog; dataSaved tells whether the process was saved and processName is
    /// the name of the last OK press (also one that was refused).
    static void ShowUp(const SavedProcess &comparison, bool &dataSaved, QString &processName,
                       QWidget *parent = nullptr);

    void PrefillComparisonName();
    bool DataSaved() const { return mblnDataSaved; }
    QString ProcessName() const { return mstrProcessName; }

    QLineEdit *txtProcessName = nullptr;
    QListWidget *lstServers = nullptr;
    QCheckBox *optPrint = nullptr;
    QCheckBox *chkAutoClose = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

protected:
    void OkAction() override;
    void FirstActivation() override;

private:
    SavedProcess m_comparison;
    QStringList m_names;
    QString mstrProcessName;
    bool mblnDataSaved = false;
};
