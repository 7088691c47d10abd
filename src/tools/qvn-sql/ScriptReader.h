#pragma once

#include "Scripting.h"
#include "platform/localserver/LocalServer.h"
#include "platform/tsql/Lexer.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QVector>
#include <condition_variable>
#include <deque>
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
    /// The batch handed out last ran to the end of the file: no GO line ended it.
    bool lastAtEnd() const { return m_lastAtEnd; }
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
    bool m_tailReady = false; ///< the last of m_ready runs to the end of the file
    bool m_lastAtEnd = false;
    QString m_error;
    int m_errorLine = 0;
    bool m_badText = false;
};

/// Turns the batches of a script (split at its GO lines) into the batches that run, as
/// sqlcmd does: a line that starts with ":" (after blanks) is a command, run as it is read;
/// ":setvar NAME "value"" sets a variable, ":on error exit|ignore" sets what a failed batch
/// does, and ":r file" reads the file's lines in its place (a file's text after its last GO
/// line joins the batch that goes on after the ":r" line). "$(NAME)" is replaced with the
/// variable's value everywhere in the text, comments and literals included; a name that is
/// not set stops the script. sqlcmd's other commands are refused by name.
class Expander
{
public:
    enum Next { Batch, End, Failed };

    /// The script: `reader` (open, owned by the caller), else the batches of a text.
    Expander(ScriptReader *reader, QVector<tsql::ScriptBatch> textBatches, const QString &name, ScriptingSetup setup);
    ~Expander();

    Next next(qvnsql::Batch *batch);
    /// Starts again from the script's first batch, with the variables as they were at the
    /// start; the caller restarts the script's reader, included files are read again from
    /// their start through the handles they were opened with.
    void restart();

    /// Why it failed: a sentence for a fault at a line of a file (`errorLine()` > 0, in
    /// `errorFile()`), else why a file could not be read, without its full stop.
    QString error() const { return m_error; }
    QString errorFile() const { return m_errorFile; }
    int errorLine() const { return m_errorLine; }
    /// The failure lies in a file's text (not valid text), not in reading it.
    bool badText() const { return m_badText; }

private:
    struct Segment {
        bool command = false;
        qsizetype from = 0;
        qsizetype to = 0;   ///< the command's line without its line break
        int line = 1;       ///< the script's line on which it starts
    };
    struct Frame {
        ScriptReader *reader = nullptr;   ///< else the text's batches
        QString name;
        QString canonical;                ///< the file's canonical path (empty for a text)
        qsizetype nextText = 0;
        tsql::ScriptBatch raw;
        bool rawEndsAtGo = true;
        bool inRaw = false;
        QVector<Segment> segments;
        int segment = 0;
    };

    bool fail(const Frame &frame, int line, const QString &message);
    bool append(Frame &frame, const Segment &s);
    bool command(Frame &frame, const Segment &s);
    bool include(const Frame &frame, int line, const QString &path);
    bool substitute(QString *text, QString *missing) const;
    bool take(qvnsql::Batch *batch, int repeat);

    ScriptReader *m_root;
    QVector<tsql::ScriptBatch> m_textBatches;
    QString m_name;
    ScriptingSetup m_setup;
    QHash<QString, QString> m_variables;
    bool m_exitOnError = false;
    std::deque<Frame> m_frames;
    QHash<QString, std::shared_ptr<ScriptReader>> m_included;   ///< by canonical path
    QString m_text;        ///< the batch being put together
    int m_textLine = 0;    ///< its first line (0: nothing yet)
    QString m_textFile;    ///< the included file it starts in
    bool m_started = false;
    bool m_done = false;
    QString m_error;
    QString m_errorFile;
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

    /// `text` (-Q) split whole, or the file `path` read batch by batch (a pipe or FIFO whole,
    /// as it can be read only once), with its sqlcmd commands and variables as `setup`
    /// starts them. False, with the note printed, when the script cannot be read, holds a
    /// malformed GO line or a command that fails (a variable not set, a file to include
    /// missing): a file is read through once, the files it includes with it, to find out,
    /// so that nothing runs then.
    bool open(const QString &text, const QString &path, const QString &scriptName, const ScriptingSetup &setup);
    /// The next batch; false after the last, or (with the note printed, naming how many
    /// batches were handed out before) when the file could no longer be read or is no longer
    /// the script that was checked.
    bool next(Batch *batch);
    /// The script stopped before its end: what was read to run failed, or was not what was
    /// checked.
    bool stopped() const { return m_stopped; }
    /// Prints why the script stopped, if it did: once the batches handed out before have run.
    void tellStop() const;

private:
    bool refuse(const ScriptReader &reader);
    bool refuse(const Expander &expander);
    bool stop(const QString &why);

    QString m_name;
    std::unique_ptr<ScriptReader> m_reader;
    std::unique_ptr<Expander> m_expander;
    std::unique_ptr<BatchDigests> m_digests;
    QVector<Batch> m_batches;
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
    bool next(Batch *batch, localserver::LexedBatch *lexed);
    /// Hands back a batch's tokens once nothing here holds them any more.
    void discard(localserver::LexedBatch &&done);

private:
    void read();

    BatchSource &m_source;
    const bool m_lex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::pair<Batch, localserver::LexedBatch>> m_ready;
    std::vector<localserver::LexedBatch> m_discarded;
    bool m_end = false;    ///< the source has no more
    bool m_quit = false;   ///< the batches are wanted no more
    std::thread m_thread;  // last: it starts once the members above are made
};

} // namespace qvnsql
