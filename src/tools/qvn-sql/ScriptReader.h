#pragma once

#include "platform/localserver/LocalServer.h"
#include "platform/tsql/Lexer.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QVector>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qvnsql {

/// Reads a script file batch by batch, split at its GO lines as `tsql::splitBatches` splits
/// a whole script: only the batch at hand and a block of the file are held, whatever the
/// script's length. A byte order mark names the encoding; without one the script is UTF-8.
class ScriptReader
{
public:
    enum Next { Batch, End, Failed };

    explicit ScriptReader(const QString &path);
    /// Opens the file; false with `error()` set when it cannot be read.
    bool open();
    /// Whether the file can be read twice (not a pipe or a terminal).
    bool rereadable() const { return !m_file.isSequential(); }
    /// Reads the file that is open again from its start, as if it had just been opened; false
    /// with `error()` set when it cannot.
    bool restart();
    /// The next batch (its `firstLine` counted in the whole script); End after the last;
    /// Failed with `error()` and, for a malformed GO line, `errorLine()` set.
    Next next(tsql::ScriptBatch *batch);
    /// Why reading failed: for a malformed GO line the server's message, else a sentence
    /// without its full stop.
    QString error() const { return m_error; }
    /// The script's line of a malformed GO line, 0 for other failures.
    int errorLine() const { return m_errorLine; }
    /// The failure lies in the script's text (a malformed GO line, or not valid text), not in
    /// reading the file.
    bool badText() const { return m_badText; }

private:
    bool readBlock();
    bool split(bool atEnd);

    QFile m_file;
    std::optional<QStringDecoder> m_decode;
    QByteArray m_bytes;       ///< the block read last
    QString m_text;           ///< read, not yet split: starts where a batch starts
    QString m_tail;           ///< read after the last line break
    QVector<tsql::ScriptBatch> m_ready;
    qsizetype m_nextSplit = 0;   ///< length of m_text worth splitting again
    int m_line = 1;           ///< the script's line on which m_text starts
    bool m_atEnd = false;     ///< the file is read to its end
    bool m_done = false;      ///< every batch is in m_ready
    QString m_error;
    int m_errorLine = 0;
    bool m_badText = false;
};

class BatchDigests;

/// The batches of a script, handed out one at a time.
///
/// A script file is read twice through the one handle opened on it: first to check it whole,
/// then batch by batch as its batches run, so that only the batch at hand is held. The check
/// keeps a digest of each batch (its text and its repeat count) and counts them; a batch read
/// for running whose digest is not the one kept, one more than were checked, or an end before
/// the last one checked stops the script before anything more runs. Whoever can change the
/// file between the two readings could as well have changed it before the first: the digests
/// guard against a file changed by accident (an editor saving in place, a copy still being
/// written), and at 128 bits two different batches share one only by a chance too small to
/// matter.
class BatchSource
{
public:
    BatchSource();
    ~BatchSource();

    /// `text` (-Q, or a script that cannot be read twice) split whole, or the file `path`
    /// read batch by batch. False, with the note printed, when the script cannot be read or
    /// holds a malformed GO line: a file is read through once to find out, so that nothing
    /// runs then.
    bool open(const QString &text, const QString &path, const QString &scriptName);
    /// The next batch; false after the last, or (with the note printed, naming how many
    /// batches were handed out before) when the file could no longer be read or is no longer
    /// the script that was checked.
    bool next(tsql::ScriptBatch *batch);
    /// The script stopped before its end: what was read to run failed, or was not what was
    /// checked.
    bool stopped() const { return m_stopped; }
    /// Prints why the script stopped, if it did: once the batches handed out before have run.
    void tellStop() const;

private:
    bool refuse(const ScriptReader &reader);
    bool stop(const QString &why);

    QString m_name;
    std::unique_ptr<ScriptReader> m_reader;
    std::unique_ptr<BatchDigests> m_digests;
    QVector<tsql::ScriptBatch> m_batches;
    qint64 m_next = 0;   ///< batches handed out
    bool m_stopped = false;
    QString m_stopNote;  ///< why it stopped, told by tellStop()
};

/// The batches of a source read on a thread of their own, one ahead of the batch that runs:
/// the next one is read (and, with `lex`, its tokens too) while the one before runs. At
/// most the batch that runs, the one read and the one being read are held. Tokens are let
/// go on the thread that made them (discard()), so that the two threads do not take turns
/// at the same heap.
class BatchesAhead
{
public:
    BatchesAhead(BatchSource &source, bool lex);
    ~BatchesAhead();
    BatchesAhead(const BatchesAhead &) = delete;
    BatchesAhead &operator=(const BatchesAhead &) = delete;

    /// The next batch (and its tokens, when read with them); false after the last, or once
    /// the source stopped.
    bool next(tsql::ScriptBatch *batch, localserver::LexedBatch *lexed);
    /// Hands back a batch's tokens once nothing here holds them any more.
    void discard(localserver::LexedBatch &&done);

private:
    void read();

    BatchSource &m_source;
    const bool m_lex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::pair<tsql::ScriptBatch, localserver::LexedBatch>> m_ready;
    std::vector<localserver::LexedBatch> m_discarded;
    bool m_end = false;    ///< the source has no more
    bool m_quit = false;   ///< the batches are wanted no more
    std::thread m_thread;  // last: it starts once the members above are made
};

} // namespace qvnsql
