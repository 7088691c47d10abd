#include "core/frmHelp.h"

#include "core/FormSupport.h"
#include "core/MessageService.h"
#include "core/Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QPointer<frmHelp> gHelpWindow;

QString pathOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).absoluteFilePath();
}

bool insideFolder(const QString &path, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !canonical.isEmpty()
        && canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

/// Addresses that the desktop's own programs open: web pages and mail.
bool opensOnTheDesktop(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

} // namespace

bool frmHelp::readHelpFile(const QString &path, const QString &folder, QByteArray *data, HelpFileRefusal *why)
{
    data->clear();
    HelpFileRefusal unused;
    HelpFileRefusal &reason = why ? *why : unused;
    reason = HelpFileRefusal::Unreadable;
    if (!QFileInfo::exists(path))
        return false;
    if (!insideFolder(path, folder)) {
        reason = HelpFileRefusal::OutsideFolder;
        return false;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Opened without waiting (a pipe would block an ordinary open), then checked on the
    // handle itself, so that what is read is what was checked.
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHelpFileBytes) {
        if (S_ISREG(st.st_mode) && st.st_size > kMaxHelpFileBytes)
            reason = HelpFileRefusal::TooLarge;
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    *data = file.read(kMaxHelpFileBytes + 1);
    if (data->size() > kMaxHelpFileBytes) {
        data->clear();
        reason = HelpFileRefusal::TooLarge;
        return false;
    }
    reason = HelpFileRefusal::None;
    return true;
}

namespace {

/// Elements that never hold others (no end tag).
bool isVoidElement(const QByteArray &name)
{
    static const char *const kVoid[] = {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img",
                                        "input", "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    for (const char *v : kVoid)
        if (name == v)
            return true;
    return false;
}

/// For an element whose end tag may be left out: the elements of its own kind that a new
/// one ends, and the one beyond which none is looked for (li ends an li of the same list).
bool endsOpenOne(const QByteArray &name, QList<QByteArray> *same, QList<QByteArray> *bounds)
{
    if (name == "p") {
        *same = {"p"};
        *bounds = {"div", "td", "th", "li", "blockquote", "table", "body"};
    } else if (name == "li") {
        *same = {"li"};
        *bounds = {"ul", "ol", "menu", "dir"};
    } else if (name == "dt" || name == "dd") {
        *same = {"dt", "dd"};
        *bounds = {"dl"};
    } else if (name == "tr") {
        *same = {"tr"};
        *bounds = {"table", "thead", "tbody", "tfoot"};
    } else if (name == "td" || name == "th") {
        *same = {"td", "th"};
        *bounds = {"tr", "table"};
    } else if (name == "option") {
        *same = {"option"};
        *bounds = {"select"};
    } else {
        return false;
    }
    return true;
}

} // namespace

void frmHelp::nestingOf(const QByteArray &html, int *tables, int *all, int *elements)
{
    *tables = 0;
    *all = 0;
    if (elements)
        *elements = 0;
    QList<QByteArray> open;  // the elements open, outermost first
    int tableDepth = 0;
    int blockDepth = 0;
    const auto isBlock = [](const QByteArray &name) {
        return name == "table" || name == "ul" || name == "ol" || name == "dl" || name == "blockquote" || name == "div";
    };
    const auto pop = [&] {
        const QByteArray name = open.takeLast();
        tableDepth -= name == "table";
        blockDepth -= isBlock(name);
    };
    const qsizetype n = html.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (html.at(k) != '<')
            continue;
        if (html.mid(k, 4) == "<!--") {
            const qsizetype end = html.indexOf("-->", k + 4);
            if (end < 0)
                break;
            k = end + 2;
            continue;
        }
        qsizetype at = k + 1;
        const bool closing = at < n && html.at(at) == '/';
        if (closing)
            ++at;
        qsizetype e = at;
        while (e < n && std::isalnum(static_cast<unsigned char>(html.at(e))))
            ++e;
        if (e == at)
            continue;  // "<!DOCTYPE", "<?", a lone "<"
        const QByteArray name = html.mid(at, e - at).toLower();
        const qsizetype tagEnd = html.indexOf('>', e);
        if (closing) {
            // Ends the innermost open one of its name, and those left open inside it.
            const qsizetype found = open.lastIndexOf(name);
            if (found >= 0)
                while (open.size() > found)
                    pop();
            continue;
        }
        if (isVoidElement(name) || (tagEnd > 0 && html.at(tagEnd - 1) == '/'))
            continue;
        QList<QByteArray> same, bounds;
        if (endsOpenOne(name, &same, &bounds)) {
            for (qsizetype i = open.size() - 1; i >= 0 && !bounds.contains(open.at(i)); --i)
                if (same.contains(open.at(i))) {
                    while (open.size() > i)
                        pop();
                    break;
                }
        }
        open.append(name);
        if (elements)
            *elements = qMax(*elements, int(open.size()));
        if (name == "table")
            *tables = qMax(*tables, ++tableDepth);
        if (isBlock(name))
            *all = qMax(*all, ++blockDepth);
        // Past the limit the page is refused whatever follows: the count stops there.
        if (elements && open.size() > kMaxHelpElementNesting)
            return;
    }
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    QUrl url = name;
    if (url.isRelative()) {
        const QUrl base = document()->baseUrl().isEmpty() ? source() : document()->baseUrl();
        url = base.resolved(name);
    }
    // Refused files come back empty, not null: on a null answer the document would read
    // the file itself.
    QByteArray data;
    if (!url.isLocalFile() || !frmHelp::readHelpFile(url.toLocalFile(), m_folder, &data))
        return QVariant(QByteArray());
    return data;
}

QString HelpBrowser::refusalOf(const QUrl &url) const
{
    const QString file = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    if (!url.isLocalFile() || !file.startsWith(QDir::cleanPath(m_folder) + QLatin1Char('/')))
        return tr("The file \"%1\" is not a help page; only the pages of the help folder open here.")
            .arg(url.isLocalFile() ? QDir::toNativeSeparators(file) : url.toDisplayString());
    QByteArray html;
    HelpFileRefusal why = HelpFileRefusal::None;
    if (!frmHelp::readHelpFile(file, m_folder, &html, &why)) {
        switch (why) {
        case HelpFileRefusal::OutsideFolder:
            return tr("The file \"%1\" is not a help page; only the pages of the help folder open here.")
                .arg(QDir::toNativeSeparators(file));
        case HelpFileRefusal::TooLarge:
            return tr("The help page \"%1\" is not shown: it is larger than %2 KB, the most a help page may be.")
                .arg(QDir::toNativeSeparators(file))
                .arg(frmHelp::kMaxHelpFileBytes / 1024);
        default:
            return tr("The help page \"%1\" cannot be shown: it is missing or is not an ordinary file.")
                .arg(QDir::toNativeSeparators(file));
        }
    }
    int tables = 0;
    int all = 0;
    int elements = 0;
    frmHelp::nestingOf(html, &tables, &all, &elements);
    if (elements > frmHelp::kMaxHelpElementNesting)
        return tr("The help page \"%1\" is not shown: its elements are nested more than %2 deep, too deep to be "
                  "laid out in time.")
            .arg(QDir::toNativeSeparators(file))
            .arg(frmHelp::kMaxHelpElementNesting);
    if (tables > frmHelp::kMaxHelpTableNesting || all > frmHelp::kMaxHelpNesting)
        return tr("The help page \"%1\" is not shown: its tables or lists are nested too deep to be laid out "
                  "in time (tables %2 deep of at most %3, lists and tables %4 deep of at most %5).")
            .arg(QDir::toNativeSeparators(file))
            .arg(tables)
            .arg(frmHelp::kMaxHelpTableNesting)
            .arg(all)
            .arg(frmHelp::kMaxHelpNesting);
    return {};
}

bool HelpBrowser::admits(const QUrl &url)
{
    const QString why = refusalOf(url);
    if (why.isEmpty())
        return true;
    emit refused(why);
    return false;
}

void HelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    const QUrl url = name.isRelative() && !source().isEmpty() ? source().resolved(name) : name;
    if (admits(url))
        QTextBrowser::doSetSource(url, type);
}

void HelpBrowser::backward()
{
    // QTextBrowser goes back and forth through its history past doSetSource: the page is
    // checked here, before the history moves, so that a refused page leaves it where it was.
    if (isBackwardAvailable() && admits(historyUrl(-1)))
        QTextBrowser::backward();
}

void HelpBrowser::forward()
{
    if (isForwardAvailable() && admits(historyUrl(1)))
        QTextBrowser::forward();
}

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
    txtPage = new HelpBrowser;
    txtPage->setObjectName(QStringLiteral("txtPage"));
    // Links are followed here: pages of the help folder in this window, web and mail
    // addresses in the desktop's programs, nothing else.
    txtPage->setOpenLinks(false);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(lstContents);
    split->addWidget(txtPage);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 560});

    lblRefused = new QLabel;
    lblRefused->setObjectName(QStringLiteral("lblRefused"));
    lblRefused->setWordWrap(true);
    lblRefused->setTextFormat(Qt::PlainText);
    lblRefused->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    layout->addWidget(lblRefused);

    connect(txtPage, &QTextBrowser::anchorClicked, this, &frmHelp::followLink);
    connect(txtPage, &HelpBrowser::refused, this, &frmHelp::refuse);
    connect(txtPage, &QTextBrowser::sourceChanged, this, [this](const QUrl &shown) {
        lblRefused->clear();
        lblRefused->setVisible(false);
        markCurrentTopic(shown);
    });
    connect(txtPage, &QTextBrowser::backwardAvailable, cmdBack, &QWidget::setEnabled);
    connect(txtPage, &QTextBrowser::forwardAvailable, cmdForward, &QWidget::setEnabled);
    connect(cmdBack, &QPushButton::clicked, txtPage, &HelpBrowser::backward);
    connect(cmdForward, &QPushButton::clicked, txtPage, &HelpBrowser::forward);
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
    ResizeForm(this, QSize(860, 600));
}

frmHelp *frmHelp::instance()
{
    return gHelpWindow.data();
}

frmHelp *frmHelp::showPage(const QString &page, const QString &contentsPage)
{
    if (!gHelpWindow)
        gHelpWindow = new frmHelp;
    frmHelp *w = gHelpWindow;
    const QString contents = QFileInfo(contentsPage).absoluteFilePath();
    if (contents != w->m_contentsPage)
        w->loadContents(contents);
    const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
    if (w->txtPage->source() != url)
        w->txtPage->setSource(url);
    else
        w->markCurrentTopic(url);
    QWidget *running = QApplication::activeModalWidget();
    if (running == w)
        running = nullptr;
    const bool wasVisible = w->isVisible();
    w->takeKindFor(running);
    QWidget *modal = w->belongToActiveModal();
    if (!wasVisible)
        CenterForm(w);
    // Raised from a modal dialog, the window comes to the front of it and the dialog keeps
    // the keyboard, its focused field with it; a click in the window takes it there, and
    // closing the window gives it back to that field.
    w->m_returnFocus = modal ? modal->focusWidget() : nullptr;
    w->setAttribute(Qt::WA_ShowWithoutActivating, modal != nullptr);
    w->show();
    // The dialog keeps the keyboard; it is made active before the window is raised, as a
    // window manager raises the window it activates, which would put the dialog back on top.
    if (modal)
        modal->activateWindow();
    w->raise();
    if (!modal)
        w->activateWindow();
    return w;
}

void frmHelp::takeKindFor(QWidget *modal)
{
    const Qt::WindowType kind = modal ? Qt::Dialog : Qt::Window;
    QWindow *own = windowHandle();
    QWindow *owner = modal ? modal->window()->windowHandle() : nullptr;
    const bool sameOwner = !modal || (own && owner && own->transientParent() == owner);
    if (windowType() == kind && (sameOwner || !isVisible()))
        return;
    const QRect place = geometry();
    const bool visible = isVisible();
    if (windowType() != kind) {
        // X11 tells a window's owner (WM_TRANSIENT_FOR) only for dialogs, and only as it maps.
        setWindowFlags(kind | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                       | Qt::WindowCloseButtonHint);
    } else {
        hide();
    }
    if (visible)
        setGeometry(place);
}

void frmHelp::closeEvent(QCloseEvent *event)
{
    // Closed while its dialog stays, the keyboard goes back to the dialog's field.
    QWidget *field = m_returnFocus.data();
    QWidget *dialog = field ? field->window() : nullptr;
    QWidget::closeEvent(event);
    if (event->isAccepted() && dialog && dialog->isVisible()) {
        dialog->activateWindow();
        field->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *frmHelp::belongToActiveModal()
{
    // Qt lets through to a modal dialog's windows only the dialog and the windows that
    // belong to it: while one runs, the help window belongs to it, or it could be neither
    // raised nor used until the dialog closed. With no dialog running it stands alone.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == this)
        modal = nullptr;
    winId();
    QWindow *own = windowHandle();
    QWindow *owner = nullptr;
    if (modal) {
        modal->winId();
        owner = modal->window()->windowHandle();
    }
    if (!own || own->transientParent() == owner)
        return modal;
    own->setTransientParent(owner);
    disconnect(m_ownerClosing);
    if (owner) {
        // The window stays open when the dialog closes, standing alone again.
        m_ownerClosing = connect(owner, &QWindow::visibleChanged, this, [this, owner](bool visible) {
            QWindow *handle = windowHandle();
            if (!visible && handle && handle->transientParent() == owner)
                handle->setTransientParent(nullptr);
        });
    }
    return modal;
}

QString frmHelp::currentPage() const
{
    const QUrl source = txtPage->source();
    return source.isEmpty() ? QString() : pathOf(source);
}

void frmHelp::loadContents(const QString &contentsPage)
{
    m_contentsPage = contentsPage;
    m_folder = QFileInfo(contentsPage).absolutePath();
    txtPage->setHelpFolder(m_folder);
    lstContents->clear();
    QByteArray html;
    if (!readHelpFile(contentsPage, m_folder, &html))
        return;
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(html));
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
    // The topics are the pages of the folder the contents page links to, in its order.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            const QUrl target = base.resolved(QUrl(href));
            if (!target.isLocalFile() || target.hasFragment()
                || !insideFolder(target.toLocalFile(), m_folder))
                continue;
            add(fragment.text().trimmed(), pathOf(target));
        }
    }
}

void frmHelp::followLink(const QUrl &link)
{
    const QUrl target = txtPage->source().resolved(link);
    if (target.isLocalFile()) {
        txtPage->setSource(target);
        return;
    }
    if (opensOnTheDesktop(target)) {
        lblRefused->clear();
        lblRefused->setVisible(false);
        gUrlOpener(target);
        return;
    }
    refuse(QStringLiteral("The link \"%1\" was not followed: the help opens only its own pages, "
                          "web pages (http, https) and mail addresses (mailto).")
               .arg(target.toDisplayString()));
}

void frmHelp::refuse(const QString &text)
{
    lblRefused->setText(text);
    lblRefused->setVisible(true);
}

void frmHelp::markCurrentTopic(const QUrl &shown)
{
    const QString page = shown.isEmpty() ? QString() : pathOf(shown);
    QListWidgetItem *current = nullptr;
    for (int i = 0; i < lstContents->count(); ++i)
        if (lstContents->item(i)->data(Qt::UserRole).toString() == page)
            current = lstContents->item(i);
    lstContents->setCurrentItem(current);
    if (!current)
        lstContents->clearSelection();
}
