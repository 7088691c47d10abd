#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

/// The help window: the pages of the help folder in a browser of their own, with the
/// contents page's topics listed at the left. Not modal; one window at a time, which a
/// later request brings forward at the page asked for.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    /// Shows the window (made when none is open) at `page`, an HTML file; its contents
    /// list holds the topics that `contentsPage` links to, the contents page first.
    static frmHelp *showPage(const QString &page, const QString &contentsPage);
    /// The open help window; nullptr when none.
    static frmHelp *instance();

    /// The file of the page shown (absolute path, no anchor).
    QString currentPage() const;

    QListWidget *lstContents;
    QTextBrowser *txtPage;
    QPushButton *cmdBack;
    QPushButton *cmdForward;
    QPushButton *cmdContents;

private:
    explicit frmHelp(QWidget *parent = nullptr);
    void loadContents(const QString &contentsPage);
    void followLink(const QUrl &link);
    void markCurrentTopic();

    QString m_contentsPage;
};
