/*
 * Shows read-only-style monospaced text with coloured line ranges, and prints it page by page.
 * setRangeBackground writes background colours into each block's layout formats and queues a
 * selection of that range; at most two selections are applied per event-loop turn, the first at
 * once and the last one through closeBatch, unless the user or the owner moves the cursor first.
 * Printing clones the document, copies the colours across, lays it out on the printer's page
 * between an optional header band and page-number footer, and paints each page as a clipped slice
 * of that layout.
 */
#include "platform/widgets/TextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

TextView::TextView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Marking every property as resolved keeps the fixed-pitch font whole instead of letting the
    // parent's font fill in parts of it.
    f.setResolveMask(QFont::AllPropertiesResolved);
    setFont(f);
    // A selection made meanwhile by anyone else wins over one still waiting.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this]() {
        // Only cursor moves that applyPendingSelection did not cause cancel the waiting selection.
        if (!m_applyingSelection)
            m_selectionPending = false;
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this]() {
        if (!m_applyingSelection)
            m_selectionPending = false;
    });
}

int TextView::lineCount() const
{
    return document()->blockCount();
}

int TextView::lineStart(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    // A negative line or one past the last gives an invalid block and so -1.
    return block.isValid() ? block.position() : -1;
}

void TextView::setRangeBackground(int start, int end, const QColor &color)
{
    const int last = document()->characterCount() - 1; // the final paragraph mark is not text
    // E.g. with 100 characters (last 99), start -5 and end 200 become 0 and 99; end never falls
    // below start.
    start = qBound(0, start, last);
    end = qBound(start, end, last);
    // Colours live in the blocks' layout formats, not in the text: one format change per
    // line through the document costs milliseconds, and a whole script would take seconds.
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end;
         b = b.next()) {
        const int blockStart = b.position();
        // Offsets local to the block; `to` stops before the block's separator, so a range ending
        // in the next line colours this one to its end.
        const int from = qMax(start, blockStart) - blockStart;
        const int to = qMin(end, blockStart + b.length() - 1) - blockStart;
        if (to <= from)
            continue;
        // Existing ranges that overlap [from, to) are cut to their outside parts: a range at 2 of
        // length 6 against from 4, to 6 keeps {2,2} and {6,2}.
        QList<QTextLayout::FormatRange> kept;
        for (const QTextLayout::FormatRange &r : b.layout()->formats()) {
            const int rEnd = r.start + r.length;
            if (rEnd <= from || r.start >= to) {
                kept.append(r);
                continue;
            }
            if (r.start < from)
                kept.append({r.start, from - r.start, r.format});
            if (rEnd > to)
                kept.append({to, rEnd - to, r.format});
        }
        QTextCharFormat f;
        f.setBackground(color);
        // Appended after the cut pieces, so no kept range overlaps it and backgroundAt finds just
        // this colour there.
        kept.append({from, to - from, f});
        b.layout()->setFormats(kept);
    }
    viewport()->update();

    // Selecting costs more than colouring (the widget scrolls to each range), so within
    // one turn of the event loop only the first range is selected at once and the last
    // one when control returns; a cursor the owner sets meanwhile wins over it.
    m_pendingStart = start;
    m_pendingLength = end - start;
    m_selectionPending = true;
    // Only the first call of a turn selects at once; later calls just overwrite the pending range.
    if (!m_batchOpen) {
        m_batchOpen = true;
        applyPendingSelection();
        // Queued, so closeBatch runs after the current handlers return and selects the latest
        // range.
        QMetaObject::invokeMethod(this, &TextView::closeBatch, Qt::QueuedConnection);
    }
}

void TextView::closeBatch()
{
    m_batchOpen = false;
    applyPendingSelection();
}

QColor TextView::backgroundAt(int position) const
{
    const QTextBlock b = document()->findBlock(position);
    if (!b.isValid())
        return QColor();
    const int local = position - b.position();
    QColor found;
    // Ranges are scanned to the end, so when several carry a background at `local` the last one
    // wins; none gives an invalid colour.
    for (const QTextLayout::FormatRange &r : b.layout()->formats()) {
        if (local >= r.start && local < r.start + r.length && r.format.hasProperty(QTextFormat::BackgroundBrush))
            found = r.format.background().color();
    }
    return found;
}

int TextView::selectionStart() const
{
    // While a selection waits, the range it will select is reported, so callers see their latest
    // request at once.
    return m_selectionPending ? m_pendingStart : textCursor().selectionStart();
}

int TextView::selectionLength() const
{
    if (m_selectionPending)
        return m_pendingLength;
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TextView::moveCaretToStart()
{
    // Clearing the wait first keeps a queued closeBatch from moving the caret away again.
    m_selectionPending = false;
    setTextCursor(QTextCursor(document()));
}

void TextView::applyPendingSelection()
{
    if (!m_selectionPending)
        return;
    m_selectionPending = false;
    // The text may have changed since the request, so both ends are clamped to the current
    // document.
    const int last = document()->characterCount() - 1;
    QTextCursor c(document());
    c.setPosition(qBound(0, m_pendingStart, last));
    c.setPosition(qBound(0, m_pendingStart + m_pendingLength, last), QTextCursor::KeepAnchor);
    // The flag makes the two connected handlers ignore the signals this setTextCursor emits.
    m_applyingSelection = true;
    setTextCursor(c);
    m_applyingSelection = false;
}

namespace {

// The document laid out on the printer's page: header band, body pages, footer band.
struct PrintLayout {
    std::unique_ptr<QTextDocument> doc;
    QRectF page;   // paint area, device pixels, origin at its top-left
    QRectF header; // empty when there is no header
    QRectF body;
    QRectF footer; // empty when there is no footer
    QFont bandFont;
    int pages = 0;
};

PrintLayout layOut(const TextView &view, QPrinter *printer)
{
    PrintLayout l;
    l.doc.reset(view.document()->clone());
    // The line colours are layout formats, which a clone does not carry.
    for (QTextBlock src = view.document()->begin(), dst = l.doc->begin();
         src.isValid() && dst.isValid(); src = src.next(), dst = dst.next()) {
        const auto formats = src.layout()->formats();
        if (!formats.isEmpty())
            dst.layout()->setFormats(formats);
    }
    // Laying out against the printer makes line heights and wrapping follow the printer's
    // resolution, not the screen's.
    l.doc->documentLayout()->setPaintDevice(printer);
    l.doc->setDefaultFont(view.font());
    QTextOption opt = l.doc->defaultTextOption();
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.doc->setDefaultTextOption(opt);

    const QRectF paint = printer->pageLayout().paintRectPixels(printer->resolution());
    l.page = QRectF(0, 0, paint.width(), paint.height());
    l.bandFont = view.font();
    // Header and footer bands are each two font heights tall.
    const qreal band = QFontMetricsF(l.bandFont, printer).height() * 2;
    qreal top = 0;
    qreal bottom = l.page.height();
    if (!view.pageHeaderText().isEmpty()) {
        l.header = QRectF(0, 0, l.page.width(), band);
        top = band;
    }
    if (view.pageNumberFooter()) {
        l.footer = QRectF(0, l.page.height() - band, l.page.width(), band);
        bottom -= band;
    }
    // The body keeps at least one band's height even when header and footer leave less room.
    l.body = QRectF(0, top, l.page.width(), qMax<qreal>(band, bottom - top));
    // Setting the page size splits the document into pages of the body's height; an empty document
    // still counts one page.
    l.doc->setPageSize(l.body.size());
    l.pages = qMax(1, l.doc->pageCount());
    return l;
}

void paintPage(QPainter &p, const PrintLayout &l, const QString &header, int page, int pages)
{
    p.save();
    p.setFont(l.bandFont);
    p.setPen(Qt::black);
    if (!l.header.isEmpty()) {
        p.drawText(l.header, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, header);
        // The rule sits a quarter band above the header's bottom edge.
        const qreal y = l.header.bottom() - l.header.height() / 4;
        p.drawLine(QPointF(0, y), QPointF(l.page.width(), y));
    }
    if (!l.footer.isEmpty()) {
        const QString text = QStringLiteral("Page: %1 of %2").arg(page).arg(pages);
        p.drawText(l.footer, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
    }
    p.restore();

    p.save();
    // The document is one tall layout: with a body 1000 pixels high, page 3 shows document y 2000
    // to 3000, shifted up so y 2000 lands at the body's top.
    const QRectF clip(0, (page - 1) * l.body.height(), l.body.width(), l.body.height());
    p.translate(l.body.left(), l.body.top() - clip.top());
    p.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    l.doc->documentLayout()->draw(&p, ctx);
    p.restore();
}

} // namespace

int TextView::pageCount(QPrinter *printer) const
{
    return printer ? layOut(*this, printer).pages : 0;
}

bool TextView::printPages(QPrinter *printer, const QString &documentName, int firstPage,
                          int lastPage, int copies, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!printer)
        return fail(QStringLiteral("No printer is available."));
    printer->setDocName(documentName);
    const PrintLayout l = layOut(*this, printer);
    // With 5 pages, a range of 0 to 9 becomes 1 to 5, and 7 to 9 becomes just page 5.
    firstPage = qBound(1, firstPage, l.pages);
    lastPage = qBound(firstPage, lastPage, l.pages);
    copies = qMax(1, copies);

    QPainter painter;
    if (!painter.begin(printer))
        return fail(QStringLiteral("The printer could not be started."));
    bool first = true;
    // Each copy prints the whole page range before the next starts.
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = firstPage; page <= lastPage; ++page) {
            // Every page after the very first, across copies too, needs its own new page; a
            // failure ends the painter before returning.
            if (!first && !printer->newPage()) {
                painter.end();
                return fail(QStringLiteral("The printer could not start a new page."));
            }
            first = false;
            paintPage(painter, l, m_header, page, l.pages);
        }
    }
    if (!painter.end())
        return fail(QStringLiteral("The printer could not finish the document."));
    return true;
}
