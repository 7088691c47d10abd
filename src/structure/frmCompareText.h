#pragma once

#include "core/ModalDialog.h"

/// "Comparison of Selected Objects": keeps the two compared texts, their captions and two
/// flags for a side-by-side view that does not show them yet; its statistics, navigation
/// and help buttons are disabled until they have a function.
class frmCompareText : public ModalDialog
{
    Q_OBJECT
public:
    explicit frmCompareText(QWidget *parent = nullptr);

    /// Keeps the values and shows the window modally.
    static void ShowUp(const QString &Text1, const QString &Text2, const QString &Caption1,
                       const QString &Caption2, bool Flag1, bool Flag2, QWidget *parent = nullptr);

    void SetValues(const QString &Text1, const QString &Text2, const QString &Caption1, const QString &Caption2,
                   bool Flag1, bool Flag2);
    QString Text1() const { return mstrText1; }
    QString Text2() const { return mstrText2; }
    QString Caption1() const { return mstrCaption1; }
    QString Caption2() const { return mstrCaption2; }
    bool Flag1() const { return mblnFlag1; }
    bool Flag2() const { return mblnFlag2; }

public slots:
    /// Esc closes the window only once it has been activated.
    void reject() override;

private:
    QString mstrText1;
    QString mstrText2;
    QString mstrCaption1;
    QString mstrCaption2;
    bool mblnFlag1 = false;
    bool mblnFlag2 = false;
};
