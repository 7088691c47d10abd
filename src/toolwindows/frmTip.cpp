#include "toolwindows/frmTip.h"

#include "core/AppPaths.h"
#include "core/ErrorReport.h"
#include "core/FormSupport.h"
#include "core/Registry.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kModule = QStringLiteral("frmTip");
const QString kTipFile = QStringLiteral("TipOfDay.txt");
constexpr int kHeaderLines = 6;

} // namespace

QString tipfile::ReplaceParagraphMarks(const QString &line)
{
    const QString mark = QStringLiteral("     ");
    const QString breaks = QStringLiteral("\r\n\r\n");
    QString text = line;
    for (int at = text.indexOf(mark); at >= 0; at = text.indexOf(mark))
        text.replace(at, mark.size(), breaks);
    return text;
}

bool tipfile::ReadTips(const QString &path, QStringList &tips)
{
    tips.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return false;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The break after the last line ends that line; it starts no further one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = kHeaderLines; i < lines.size(); ++i)
        tips << ReplaceParagraphMarks(lines.at(i));
    return true;
}

frmTip::frmTip(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setModal(true);

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Base);
    Label1 = new QLabel(QStringLiteral("Did you know..."), Picture1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Label1->setFont(heading);
    lblTipText = new QLabel(Picture1);
    lblTipText->setObjectName(QStringLiteral("lblTipText"));
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTipText->setTextFormat(Qt::PlainText);
    lblTipText->setMinimumSize(380, 150);
    auto *pic = new QVBoxLayout(Picture1);
    pic->addWidget(Label1);
    pic->addWidget(lblTipText, 1);

    lblTipNum = new QLabel(this);
    lblTipNum->setObjectName(QStringLiteral("lblTipNum"));
    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("&Show Tips at Startup"), this);
    chkLoadTipsAtStartup->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));

    picBottom = new QFrame(this);
    picBottom->setObjectName(QStringLiteral("picBottom"));
    cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), picBottom);
    cmdNextTip->setObjectName(QStringLiteral("cmdNextTip"));
    cmdNextTip->setToolTip(QStringLiteral("Display next tip"));
    cmdOK = new QPushButton(QStringLiteral("&OK"), picBottom);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Close this window"));
    cmdOK->setDefault(true);
    auto *bottom = new QHBoxLayout(picBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(chkLoadTipsAtStartup);
    bottom->addStretch(1);
    bottom->addWidget(cmdNextTip);
    bottom->addWidget(cmdOK);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Picture1, 1);
    main->addWidget(lblTipNum);
    main->addWidget(picBottom);

    connect(cmdNextTip, &QPushButton::clicked, this, &frmTip::cmdNextTip_Click);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(chkLoadTipsAtStartup, &QCheckBox::clicked, this, &frmTip::chkLoadTipsAtStartup_Click);

    MaintainFonts_Gen(this);
    Label1->setFont(heading);
    // Form_Load: the box is ticked at every opening.
    RunGuarded(kModule, QStringLiteral("Form_Load"), [&] {
        chkLoadTipsAtStartup->setChecked(true);
        m_current = GetRegDword(HKEY_CURRENT_USER, QString::fromLatin1(kRegKeyRoot),
                                QStringLiteral("DisplayedTipNum"), 0);
        if (!LoadTips(ResourceFilePath(kTipFile))) {
            const QString br = QStringLiteral("\r\n\r\n");
            lblTipText->setText(QStringLiteral("That the ") + kTipFile + QStringLiteral(" file was not found? ") + br
                                + QStringLiteral("Create a text file named ") + kTipFile
                                + QStringLiteral(" using NotePad with 1 tip per line, leaving first 6 lines empty. ")
                                + QStringLiteral("Then place it in the same directory as the application. ") + br
                                + QStringLiteral("Optionally, reinstall this program."));
            lblTipNum->setText(QStringLiteral("Error"));
        }
    });
    adjustSize();
    CenterForm(this);
}

bool frmTip::LoadTips(const QString &path)
{
    if (!tipfile::ReadTips(path, m_tips))
        return false;
    DoNextTip();
    return true;
}

void frmTip::DoNextTip()
{
    ++m_current;
    if (m_current < 1 || m_current > m_tips.size())
        m_current = 1;
    DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip()
{
    if (m_tips.isEmpty())
        return;
    lblTipText->setText(m_tips.at(int(m_current) - 1));
    lblTipNum->setText(QStringLiteral("Tip number %1/%2").arg(m_current).arg(m_tips.size()));
}

void frmTip::cmdNextTip_Click()
{
    RunGuarded(kModule, QStringLiteral("cmdNextTip_Click"), [&] { DoNextTip(); });
}

void frmTip::chkLoadTipsAtStartup_Click()
{
    // The per-user program setting the box stands for, kept under the program's own name
    // (the executable's) beside the settings above.
    RunGuarded(kModule, QStringLiteral("chkLoadTipsAtStartup_Click"), [&] {
        SaveRegString(HKEY_CURRENT_USER, TipSettingKey(), QStringLiteral("Show Tips at Startup"),
                      chkLoadTipsAtStartup->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

QString frmTip::TipSettingKey()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("Software\\") + (program.isEmpty() ? QStringLiteral("quorvane") : program)
           + QStringLiteral("\\Options");
}

void frmTip::done(int result)
{
    if (!m_saved) {
        m_saved = true;
        RunGuarded(kModule, QStringLiteral("Form_Unload"), [&] {
            const QString key = QString::fromLatin1(kRegKeyRoot);
            SaveRegDword(HKEY_CURRENT_USER, key, QStringLiteral("ShowTipOfDay"),
                         chkLoadTipsAtStartup->isChecked() ? 1 : 0);
            SaveRegDword(HKEY_CURRENT_USER, key, QStringLiteral("DisplayedTipNum"), m_current);
        });
    }
    QDialog::done(result);
}

void frmTip::ShowModal(QWidget *owner)
{
    RunGuarded(kModule, QStringLiteral("Show"), [&] {
        frmTip form(owner);
        form.exec();
    });
}
