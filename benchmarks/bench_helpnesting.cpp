// How long the help window's browser takes to lay out a page of nested elements, by the
// kind of element and the depth: each page is as many copies of one nest as fit in the
// largest page the window reads (64 KB), the worst a page of that depth can be. The times
// choose the deepest nesting the window accepts (frmHelp::kMaxHelpElementNesting): well
// under a second at that depth for every kind.
// Prints layout_ms_<element>_<depth>=N, and nesting_limit=N.
#include "core/frmHelp.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>

namespace {

QByteArray page(const QByteArray &open, const QByteArray &close, int depth)
{
    const QByteArray one = open.repeated(depth) + "word " + close.repeated(depth);
    const QByteArray frame = "<html><body></body></html>";
    const qsizetype copies = qMax<qsizetype>(1, (frmHelp::kMaxHelpFileBytes - frame.size()) / one.size());
    return "<html><body>" + one.repeated(copies) + "</body></html>";
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextBrowser browser;
    browser.resize(860, 600);
    browser.show();
    struct Kind {
        const char *name;
        QByteArray open, close;
    };
    const Kind kinds[] = {
        {"b", "<b>", "</b>"},           {"i", "<i>", "</i>"},
        {"a", "<a href=\"x.html\">", "</a>"}, {"span", "<span>", "</span>"},
        {"font", "<font size=\"+1\">", "</font>"}, {"h1", "<h1>", "</h1>"},
        {"pre", "<pre>", "</pre>"},     {"p", "<p>", "</p>"},
        {"div", "<div>", "</div>"},     {"blockquote", "<blockquote>", "</blockquote>"},
    };
    const int depths[] = {32, 128, 512, 1024, 2048, 4096};
    // One page first, so that the first figure holds no start-up work.
    browser.setHtml(QString::fromLatin1(page("<b>", "</b>", 8)));
    browser.document()->documentLayout()->documentSize();
    for (const Kind &k : kinds) {
        for (int depth : depths) {
            const QString html = QString::fromLatin1(page(k.open, k.close, depth));
            QElapsedTimer timer;
            timer.start();
            browser.setHtml(html);
            browser.document()->documentLayout()->documentSize();
            QApplication::processEvents();
            std::printf("layout_ms_%s_%d=%lld\n", k.name, depth, static_cast<long long>(timer.elapsed()));
            std::fflush(stdout);
            browser.clear();
        }
    }
    std::printf("nesting_limit=%d\n", frmHelp::kMaxHelpElementNesting);
    return 0;
}
