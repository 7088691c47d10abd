#include "core/frmHelp.h"

#include "core/FormSupport.h"
#include "core/MessageService.h"
#include "core/Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPointer<frmHelp> gHelpWindow;

QString pathOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).absoluteFilePath();
}

} // namespace

frmHelp::frmHelp(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(MessageService::applicationTitle() + QStringLiteral(" Help"));

    cmdContents = new QPushButton(QStringLiteral("&Contents"));
    cmdContents->setObjectName(QStringLiteral("cmdContents"));
    cmdBack = new QPushButton(QStringLiteral("&Back"));
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdForward = new QPushButton(QStringLiteral("&Forward"));
    cmdForward->setObjectName(QStringLiteral("cmdForward"));
    cmdBack->setEnabled(false);
    cmdForward->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdContents);
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdForward);
    buttons->addStretch(1);

    lstContents = new QListWidget;
    lstContents->setObjectName(QStringLiteral("lstContents"));
    txtPage = new QTextBrowser;
    txtPage->setObjectName(QStringLiteral("txtPage"));
    // Links are followed here: pages of the help folder in this window, anything else
    // in the desktop's programs.
    txtPage->setOpenLinks(false);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(lstContents);
    split->addWidget(txtPage);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 560});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);

    connect(txtPage, &QTextBrowser::anchorClicked, this, &frmHelp::followLink);
    connect(txtPage, &QTextBrowser::sourceChanged, this, &frmHelp::markCurrentTopic);
    connect(txtPage, &QTextBrowser::backwardAvailable, cmdBack, &QWidget::setEnabled);
    connect(txtPage, &QTextBrowser::forwardAvailable, cmdForward, &QWidget::setEnabled);
    connect(cmdBack, &QPushButton::clicked, txtPage, &QTextBrowser::backward);
    connect(cmdForward, &QPushButton::clicked, txtPage, &QTextBrowser::forward);
    connect(cmdContents, &QPushButton::clicked, this,
            [this] { txtPage->setSource(QUrl::fromLocalFile(m_contentsPage)); });
    auto open = [this](QListWidgetItem *item) {
        const QString page = item->data(Qt::UserRole).toString();
        if (page != currentPage())
            txtPage->setSource(QUrl::fromLocalFile(page));
    };
    connect(lstContents, &QListWidget::itemActivated, this, open);
    connect(lstContents, &QListWidget::itemClicked, this, open);

    MaintainFonts_Gen(this);
    resize(860, 600);
}

frmHelp *frmHelp::instance()
{
    return gHelpWindow.data();
}

frmHelp *frmHelp::showPage(const QString &page, const QString &contentsPage)
{
    if (!gHelpWindow) {
        gHelpWindow = new frmHelp;
        CenterForm(gHelpWindow);
    }
    frmHelp *w = gHelpWindow;
    const QString contents = QFileInfo(contentsPage).absoluteFilePath();
    if (contents != w->m_contentsPage)
        w->loadContents(contents);
    const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
    if (w->txtPage->source() != url)
        w->txtPage->setSource(url);
    w->markCurrentTopic();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

QString frmHelp::currentPage() const
{
    const QUrl source = txtPage->source();
    return source.isEmpty() ? QString() : pathOf(source);
}

void frmHelp::loadContents(const QString &contentsPage)
{
    m_contentsPage = contentsPage;
    lstContents->clear();
    QFile file(contentsPage);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(file.readAll()));
    const QUrl base = QUrl::fromLocalFile(contentsPage);
    auto add = [this](const QString &title, const QString &page) {
        for (int i = 0; i < lstContents->count(); ++i)
            if (lstContents->item(i)->data(Qt::UserRole).toString() == page)
                return;
        auto *item = new QListWidgetItem(title, lstContents);
        item->setData(Qt::UserRole, page);
    };
    add(doc.metaInformation(QTextDocument::DocumentTitle).trimmed().isEmpty()
            ? QStringLiteral("Contents")
            : doc.metaInformation(QTextDocument::DocumentTitle).trimmed(),
        contentsPage);
    // The topics are the pages the contents page links to, in its order.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            const QUrl target = base.resolved(QUrl(href));
            if (!target.isLocalFile() || target.hasFragment())
                continue;
            add(fragment.text().trimmed(), pathOf(target));
        }
    }
}

void frmHelp::followLink(const QUrl &link)
{
    const QUrl target = txtPage->source().resolved(link);
    if (target.isLocalFile())
        txtPage->setSource(target);
    else
        gUrlOpener(target);
}

void frmHelp::markCurrentTopic()
{
    const QString page = currentPage();
    QListWidgetItem *current = nullptr;
    for (int i = 0; i < lstContents->count(); ++i)
        if (lstContents->item(i)->data(Qt::UserRole).toString() == page)
            current = lstContents->item(i);
    lstContents->setCurrentItem(current);
    if (!current)
        lstContents->clearSelection();
}
