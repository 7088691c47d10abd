#pragma once

#include "core/ModalDialog.h"

class QLabel;

/// "Color Schema": the legend of the colours with which the one-pair comparison marks the
/// lines of the two script views. The swatches take their colours from ColorForStatus.
class frmColorSchema : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmColorSchema(QWidget *parent = nullptr);

    /// Shows the legend modally.
    static void ShowUp(QWidget *parent = nullptr);

protected:
    /// Enter does not close the legend; Close and Esc do.
    void OkAction() override {}
};
