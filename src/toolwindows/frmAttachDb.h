#pragma once

#include "core/ModalDialog.h"

#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// Attach Database: attaches a database from its data file (and log file) to the Source
/// server through the data-access layer, with the file names as typed parameters of the
/// server's attach procedure.
class frmAttachDb : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmAttachDb(QWidget *parent = nullptr);

    /// Shows the window modally; true when a database was attached. The attach always
    /// goes to the Source server.
    static bool ShowUp(long &side, QWidget *owner = nullptr);

    /// The checks before an attach, in order; each failure says why and puts the focus
    /// into its box.
    bool ValidateData() override;
    void chkAttachSingleFile_Click();
    /// "..." of the data file (0) or the log file (1).
    void cmdFileSelect_Click(int index);

    bool Attached() const { return mblnAttached; }

    std::array<QLabel *, 4> lblGen{};
    std::array<QLineEdit *, 3> txtPath{};   ///< 0 data file, 1 log file, 2 database name
    std::array<QPushButton *, 2> cmdFileSelect{};
    QCheckBox *chkAttachSingleFile = nullptr;
    QLabel *lblInfo = nullptr;
    QFrame *picBottom = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdHelp = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void OkAction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mblnAttached = false;
    long m_side = 0;
};
