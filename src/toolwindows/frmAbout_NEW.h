#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

/// The maker's name as the About box shows it.
inline const char *const kMakerName = "Ostrelle";
/// The maker's web address; the About box hides its link while this is empty.
inline const char *const kMakerWebAddress = "";
/// The About box's legal notice.
inline const char *const kLegalNotice =
    "This program is provided \"as is\", without warranty of any kind.";

/// The About box: title, version and build, the maker, and the Credits window.
class frmAbout_NEW : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout_NEW(QWidget *parent = nullptr);

    /// Opens the tag of lblWebAddress, trimmed, in the default browser.
    void lblWebAddress_Click();
    void cmdCredits_Click();

    static void ShowModal(QWidget *owner);

    QFrame *picCont = nullptr;   ///< picCont(0)
    QLabel *picProgLogo = nullptr;
    QLabel *picCompanyLogo = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblBuild = nullptr;
    QLabel *lblCompany = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QLabel *lblWebAddress = nullptr;
    QFrame *picBottom = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCredits = nullptr;        ///< cmdCredits(1)
    QPushButton *cmdProgramInfo = nullptr;    ///< cmdProgramInfo(0)
    QPushButton *cmdOtherPrograms = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/// The Credits window, opened over the About box. OK, a click on the window or its
/// names closes it.
class frmAbout_Credits : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout_Credits(QWidget *parent = nullptr);
    static void ShowUp(QWidget *owner);

    QLabel *lblHeading = nullptr;   ///< lblGen
    QLabel *lblGen0 = nullptr;      ///< lblGen(0)
    QFrame *picCont = nullptr;
    class QPlainTextEdit *txtCredits = nullptr;
    QFrame *picBottom = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdProgramInfo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(class QMouseEvent *event) override;
};
