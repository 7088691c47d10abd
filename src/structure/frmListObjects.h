#pragma once

#include "core/ObjectTypeTable.h"

#include <QDialog>
#include <QStringList>

class CheckList;
class QLabel;
class QPushButton;

/// "List Objects": the Source and Target objects of one type side by side with tick
/// boxes; ticking an object ticks its namesake on the other side. OK returns the ticked
/// names of both sides (at least one each).
class frmListObjects : public QDialog
{
    Q_OBJECT
public:
    explicit frmListObjects(QWidget *parent = nullptr);

    struct Result {
        bool ok = false;
        bool selectedAll = false;   ///< every item of both lists was ticked
        QStringList sourceNames, targetNames;
    };

    /// Lists the objects of the type in both databases (the panes' servers) and waits.
    static Result ShowUp(const QString &sourceDb, const QString &targetDb, ObjectType objectType,
                         QWidget *parent = nullptr);

    /// Fills the labels and both lists (what ShowUp does before it shows the dialog).
    void Load(const QString &sourceDb, const QString &targetDb, ObjectType objectType);
    Result result() const;

    CheckList *pvlSqlObj[2] = {nullptr, nullptr};
    QLabel *lblServer1 = nullptr, *lblServer2 = nullptr, *lblDb1 = nullptr, *lblDb2 = nullptr;
    QLabel *lblObjectType = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdSelectAll = nullptr, *cmdDeselectAll = nullptr,
                *cmdHelp = nullptr;

public slots:
    void cmdOK_Click();
    void cmdSelectAll_Click();
    void cmdDeselectAll_Click();
    void cmdHelp_Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void itemCheck(int index, int item);

    bool mblnOK = false;
    bool m_syncing = false;
    QStringList m_sourceNames, m_targetNames;
};
