#pragma once

#include "catalog/Schemas.h"
#include "core/ModalDialog.h"

#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class ReportControl;

/// What the filter dialog returns.
struct FilterChoice {
    bool confirmed = false;  ///< OK, or Yes to the closing question
    bool filtering = false;  ///< some but not all names ticked; every name ticked turns it off
    QStringList names;       ///< the ticked names in list order while filtering, else empty
    bool changed = false;    ///< confirmed, and not the filter the pane had

    /// The names as the filter globals and report lines hold them.
    QString joined() const { return names.join(QLatin1Char(',')); }
};

/// The tick list in which the user picks the schemas (or owners) a pane's object list
/// is narrowed to. Row 0 is "(Select All)", then one row per offered name.
class frmFilterBySchema : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmFilterBySchema(QWidget *parent = nullptr);

    /// Offers `names` (in their order); the pane's current filter of this kind is
    /// `currentOn` with `currentNames`, whose names come ticked. Modal.
    static FilterChoice ShowUp(const QStringList &names, FilterType type, bool currentOn,
                               const QStringList &currentNames, QWidget *parent = nullptr);

    /// Fills the window (what ShowUp does before showing it).
    void Load(const QStringList &names, FilterType type, bool currentOn, const QStringList &currentNames);
    /// The result so far (complete once the window has closed).
    FilterChoice Result() const;

    ReportControl *report() const { return rpcReport; }

protected:
    MsgResult AskToSave() override;
    bool ValidateData() override;
    void StoreData() override;
    void OkAction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rpcReport_ItemCheck(QTreeWidgetItem *item, int column);
    bool rowTicked(int row) const;
    void setRowTicked(int row, bool on);
    QString rowName(int row) const;

    QLabel *lblGen;
    ReportControl *rpcReport;
    QLabel *lblCount;
    QPushButton *cmdSave;
    QPushButton *cmdCancel;

    FilterType menmFilterType = ftSchema;
    bool mblnCurrentOn = false;
    QStringList mstrCurrentNames;
    bool mblnConfirmed = false;
    bool mblnFiltering = false;
    QStringList mstrSelected;
    bool mblnInItemCheck = false;
};
