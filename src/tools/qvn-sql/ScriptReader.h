#pragma once

#include "platform/tsql/Lexer.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QVector>
#include <memory>
#include <optional>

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
    /// The next batch (its `firstLine` counted in the whole script); End after the last;
    /// Failed with `error()` and, for a malformed GO line, `errorLine()` set.
    Next next(tsql::ScriptBatch *batch);
    QString error() const { return m_error; }
    /// The script's line of a malformed GO line, 0 for other failures.
    int errorLine() const { return m_errorLine; }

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
};

/// The batches of a script, handed out one at a time.
class BatchSource
{
public:
    /// `text` (-Q, or a script that cannot be read twice) split whole, or the file `path`
    /// read batch by batch. False, with the note printed, when the script cannot be read or
    /// holds a malformed GO line: a file is read through once to find out, so that nothing
    /// runs then.
    bool open(const QString &text, const QString &path, const QString &scriptName);
    /// The next batch; false after the last, or (with the note printed) when the file could
    /// no longer be read.
    bool next(tsql::ScriptBatch *batch);
    /// The file failed while its batches ran.
    bool readFailed() const { return m_failed; }

private:
    bool failed(const ScriptReader &reader);

    QString m_name;
    std::unique_ptr<ScriptReader> m_reader;
    QVector<tsql::ScriptBatch> m_batches;
    qsizetype m_next = 0;
    bool m_failed = false;
};

/// The whole of a script file as text; false with `*error` set when it cannot be read or
/// is not valid text in its encoding.
bool readWholeScript(const QString &path, QString *text, QString *error);

} // namespace qvnsql
