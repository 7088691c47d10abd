#pragma once

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TextView;

/// "Options - Debugging": shows the grid refresh setting, switches the filtering of
/// offline databases and sets the page size the script views take when they are next
/// initialised.
class frmOptionsDebug : public QDialog
{
    Q_OBJECT
public:
    explicit frmOptionsDebug(TextView *textControl, QWidget *parent = nullptr);

    /// Shows the window modally for the page size of `ptxtBox`.
    static void ShowUp(TextView *ptxtBox, QWidget *owner = nullptr);

    bool ValidateData() { return true; }
    /// Writes FilterOfflineDbs (and its global) and the new page width and height.
    void SaveData();
    void cmdApply_Click();
    void cmdOK_Click();

    QGroupBox *fraRefresh = nullptr;
    QLineEdit *txtRefresh = nullptr;
    QGroupBox *fraFilter = nullptr;
    QCheckBox *chkFilterOfflineDbs = nullptr;
    QGroupBox *fraTextControl = nullptr;
    std::array<QLineEdit *, 4> txtGen{};
    std::array<QLabel *, 4> lblPage{};
    QLabel *lblInfo3 = nullptr;
    QLabel *lblInfo4 = nullptr;
    QLabel *lblInfo6 = nullptr;
    QPushButton *cmdApply = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowInfoTexts();
    void ShowPageSize();
    void SavePageSize();

    QPointer<TextView> mTextControl;
};
