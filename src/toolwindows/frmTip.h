#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

/// Tips of the day: lines 1 to 6 of the file are a header; every later line, empty or
/// not, is one tip. Five blanks in a row inside a tip are a paragraph mark. The file is
/// UTF-8; lines may end with CR LF or LF.
namespace tipfile {
/// The tip with each run of five blanks replaced by two line breaks, repeated from the
/// start until none is left (six blanks: a paragraph mark and one blank).
QString ReplaceParagraphMarks(const QString &line);
/// Reads the tips of a file. False when the path is empty, names no readable file, or
/// the file cannot be read (a folder, no permission): such a file counts as missing.
bool ReadTips(const QString &path, QStringList &tips);
} // namespace tipfile

/// The Tip of the Day window. Opening reads the last tip shown (DisplayedTipNum) and
/// the tips of TipOfDay.txt (beside the program, else in ../share/quorvane/ from it:
/// ResourceFilePath) and shows the next one; closing writes
/// ShowTipOfDay from the check box and DisplayedTipNum.
class frmTip : public QDialog
{
    Q_OBJECT
public:
    explicit frmTip(QWidget *parent = nullptr);

    /// Reads the tips of `path` and shows the next one; false when the file is missing
    /// or unreadable.
    bool LoadTips(const QString &path);
    void DisplayCurrentTip();
    /// Next Tip: the tip after the current one, the first after the last.
    void cmdNextTip_Click();
    /// A click on the box writes its state ("1" or "0") as the program's "Show Tips at
    /// Startup" setting of section "Options", under TipSettingKey().
    void chkLoadTipsAtStartup_Click();
    static QString TipSettingKey();

    long CurrentTip() const { return m_current; }
    int TipCount() const { return int(m_tips.size()); }

    /// Shows the window modally (the main window's Help command and first activation).
    static void ShowModal(QWidget *owner);

    QFrame *Picture1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblTipText = nullptr;
    QLabel *lblTipNum = nullptr;
    QCheckBox *chkLoadTipsAtStartup = nullptr;
    QFrame *picBottom = nullptr;
    QPushButton *cmdNextTip = nullptr;
    QPushButton *cmdOK = nullptr;

public slots:
    void done(int result) override;

private:
    void DoNextTip();

    QStringList m_tips;
    long m_current = 0;
    bool m_saved = false;
};
