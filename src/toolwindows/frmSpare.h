#pragma once

#include <QDialog>

class QPushButton;
class TextView;

/// Developer window "Strip Comments": a sample script and, on OK, the same script after
/// comment removal.
class frmSpare : public QDialog
{
    Q_OBJECT
public:
    explicit frmSpare(QWidget *parent = nullptr);

    /// A few batches that carry every kind of comment the comment removal handles.
    static QString GetSampleScript();
    static void ShowModal(QWidget *owner);

    void cmdOK_Click();

    TextView *txtTXProc0 = nullptr;
    TextView *txtTXProc1 = nullptr;
    QPushButton *cmdOK = nullptr;
};
