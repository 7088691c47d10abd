#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QUrl;

/// Why a help file is not read (see frmHelp::readHelpFile).
enum class HelpFileRefusal {
    None,           ///< read
    OutsideFolder,  ///< not a file of the help folder
    Unreadable,     ///< missing, or not an ordinary file
    TooLarge,       ///< larger than frmHelp::kMaxHelpFileBytes
    TooDeep,        ///< a page whose tables or lists nest deeper than the window lays out in time
};

/// The browser of the help window. Every change of the page shown, a link, a page asked
/// for or a step back or forward through the history, passes one gate: the page must be a
/// file of the help folder that readHelpFile reads and whose tables, lists and elements nest
/// no deeper than kMaxHelpTableNesting, kMaxHelpNesting and kMaxHelpElementNesting. A page refused stays unshown (the
/// page shown before stays) and `refused` says why. A page or an image read while a page is
/// laid out is read only when readHelpFile reads it; anything else comes back empty.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr) : QTextBrowser(parent) {}
    /// The folder whose files may be read (absolute, no trailing "/").
    void setHelpFolder(const QString &folder) { m_folder = folder; }
    QVariant loadResource(int type, const QUrl &name) override;
    /// Why the page `url` is not shown; "" when it is shown.
    QString refusalOf(const QUrl &url) const;

public slots:
    void backward() override;
    void forward() override;

signals:
    /// A page was not shown, for the reason `text`.
    void refused(const QString &text);

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type = QTextDocument::UnknownResource) override;

private:
    bool admits(const QUrl &url);
    QString m_folder;
};

/// The help window: the pages of the help folder in a browser of their own, with the
/// contents page's topics listed at the left. Not modal; one window at a time, which a
/// later request brings forward at the page asked for. While a modal dialog runs, the
/// window belongs to that dialog, so that it can be used before the dialog closes.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    /// The largest page or image the window reads: some six times the largest page of the
    /// help. A page much larger than that, one very long word or a run of NULs, keeps the
    /// window from answering for seconds while it is laid out.
    static constexpr qint64 kMaxHelpFileBytes = 64 * 1024;
    /// How deep the tables of a page may nest: each level more doubles the time the window
    /// takes to lay them out.
    static constexpr int kMaxHelpTableNesting = 4;
    /// How deep lists, block quotes, divisions and tables may nest in all.
    static constexpr int kMaxHelpNesting = 32;
    /// How deep elements of any kind may nest (bold in bold, headings in headings...): the
    /// time to lay a page out grows with it, for some elements faster than with its size
    /// (benchmarks/bench_helpnesting.cpp measures it).
    static constexpr int kMaxHelpElementNesting = 128;

    /// Shows the window (made when none is open) at `page`, an HTML file; its contents
    /// list holds the topics that `contentsPage` links to, the contents page first. The
    /// pages are those of the contents page's folder.
    static frmHelp *showPage(const QString &page, const QString &contentsPage);
    /// The open help window; nullptr when none.
    static frmHelp *instance();

    /// The file's contents when it is a regular file inside `folder` of at most
    /// kMaxHelpFileBytes; false (and `data` empty) otherwise, `why` saying why. A device, a
    /// pipe or a link that leads out of the folder is never opened.
    static bool readHelpFile(const QString &path, const QString &folder, QByteArray *data,
                             HelpFileRefusal *why = nullptr);
    /// The deepest nesting of tables in `html`, of lists, block quotes, divisions and
    /// tables in all, and of elements of every kind in `elements` (a tag left open counts
    /// as open to the end, save where a later tag ends it as HTML does, a paragraph or a
    /// list item by the next; comments and elements without content do not count). The
    /// count of elements stops one past kMaxHelpElementNesting.
    static void nestingOf(const QByteArray &html, int *tables, int *all, int *elements = nullptr);

    /// The file of the page shown (absolute path, no anchor).
    QString currentPage() const;

    QListWidget *lstContents;
    HelpBrowser *txtPage;
    QPushButton *cmdBack;
    QPushButton *cmdForward;
    QPushButton *cmdContents;
    /// Says why the last link or page asked for was not shown; empty otherwise.
    QLabel *lblRefused;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmHelp(QWidget *parent = nullptr);
    /// A dialog's own window while a modal dialog runs (the window system then keeps it in
    /// front of that dialog), a window of its own otherwise. Hides the window when its kind
    /// changes or it is to be kept in front of another dialog: shown again, it tells the
    /// window system whom it belongs to.
    void takeKindFor(QWidget *modal);
    void loadContents(const QString &contentsPage);
    void followLink(const QUrl &link);
    void markCurrentTopic(const QUrl &shown);
    void refuse(const QString &text);
    /// Makes the window belong to the modal dialog that runs, and returns that dialog
    /// (nullptr when none runs).
    QWidget *belongToActiveModal();

    QString m_contentsPage;
    QString m_folder;
    QMetaObject::Connection m_ownerClosing;
    /// The field of the dialog that had the keyboard when the window came up for it.
    QPointer<QWidget> m_returnFocus;
};
