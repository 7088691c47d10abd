#pragma once

#include <QPlainTextEdit>

class QPagedPaintDevice;
class QPrinter;

/// The multi-line text view of scripts and reports. Positions count from 0 and a line
/// break is one position, both in the positions and in toPlainText(); a text set with
/// CR LF line ends reads back with one "\n" per break.
class TextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextView(QWidget *parent = nullptr);

    /// Page size in twips (1/1440 inch), kept for the view's owner to read back.
    long pageWidth() const { return m_pageWidth; }
    void setPageWidth(long twips) { m_pageWidth = twips; }
    long pageHeight() const { return m_pageHeight; }
    void setPageHeight(long twips) { m_pageHeight = twips; }

    /// Number of lines; an empty view has one (empty) line.
    int lineCount() const;
    /// Position of the first character of line `line` (from 0); -1 when there is none.
    int lineStart(int line) const;

    /// Gives positions start to end - 1 the background colour and leaves them selected.
    /// An empty range selects nothing and changes nothing. The colour is display
    /// formatting: it neither changes the text nor marks the document modified, and a
    /// new text starts without colours.
    void setRangeBackground(int start, int end, const QColor &color);
    /// The background colour given to a position; invalid when it has none.
    QColor backgroundAt(int position) const;

    /// The selection setRangeBackground left (when many ranges are coloured in a row, the
    /// widget shows the last one once control returns to the event loop).
    int selectionStart() const;
    int selectionLength() const;

    /// Puts the caret at the start of the text with nothing selected, a selection that
    /// colouring left waiting included, and shows the top of the text.
    void moveCaretToStart();

    /// Text printed at the top of every page; "" for none.
    void setPageHeaderText(const QString &text) { m_header = text; }
    QString pageHeaderText() const { return m_header; }
    /// "Page: N of M" at the bottom of every page.
    void setPageNumberFooter(bool on) { m_pageNumberFooter = on; }
    bool pageNumberFooter() const { return m_pageNumberFooter; }

    /// Pages the text takes on this printer's page, header and footer included.
    int pageCount(QPrinter *printer) const;
    /// Prints pages firstPage to lastPage (from 1; clamped to the pages there are)
    /// `copies` times under the document name. Long lines wrap; nothing is cut off.
    /// False with a reason in `error` when the printer could not print.
    bool printPages(QPrinter *printer, const QString &documentName, int firstPage,
                    int lastPage, int copies, QString *error = nullptr) const;

private:
    void applyPendingSelection();
    void closeBatch();

    bool m_batchOpen = false;
    bool m_selectionPending = false;
    bool m_applyingSelection = false;
    int m_pendingStart = 0;
    int m_pendingLength = 0;
    long m_pageWidth = 20000;
    long m_pageHeight = 15840;
    QString m_header;
    bool m_pageNumberFooter = false;
};
