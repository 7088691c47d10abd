#include "ScriptReader.h"

#include "Output.h"

#include <QTemporaryFile>
#include <cstring>

// Only the header's inline functions are used: nothing to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qvnsql {

namespace {

constexpr qint64 kBlockBytes = 1 << 20;
/// The longest line a script may hold. Far past any line a person or a tool writes (a
/// generated INSERT of a large binary value among them), it stops a file that is not a
/// script (a device, a binary file, a stream without line breaks) before it fills memory.
constexpr qsizetype kMaxLineChars = qsizetype(1) << 26;

QString readFailure(const QFile &file)
{
    return QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
}

QString encodingFailure(const QString &path)
{
    return QStringLiteral("%1 is not valid UTF-8 text").arg(path);
}

QString nulFailure(const QString &path, int line)
{
    return QStringLiteral("%1 is not a text file: line %2 holds a NUL character").arg(path).arg(line);
}

QString longLineFailure(const QString &path, int line)
{
    return QStringLiteral("%1 is not a script: line %2 is longer than %3 characters").arg(path).arg(line).arg(kMaxLineChars);
}

struct BatchDigest {
    XXH64_hash_t low;
    XXH64_hash_t high;
    bool operator==(const BatchDigest &o) const { return low == o.low && high == o.high; }
};

BatchDigest digestOf(const Batch &batch)
{
    // The repeat count and what a failure does seed the hash of the text.
    const XXH128_hash_t h = XXH3_128bits_withSeed(batch.text.constData(), size_t(batch.text.size()) * sizeof(QChar),
                                                  XXH64_hash_t(batch.repeat) * 2 + (batch.exitOnError ? 1 : 0));
    return {h.low64, h.high64};
}

/// "batch 2 (line 14: DELETE FROM dbo.Keep)": the batch's number and its first line that
/// holds more than blanks, shortened.
QString batchName(qint64 number, const Batch &batch)
{
    int line = batch.firstLine;
    QString first;
    for (const QStringView l : QStringView(batch.text).split(u'\n')) {
        first = l.toString().simplified();
        if (!first.isEmpty())
            break;
        ++line;
    }
    constexpr int kShown = 60;
    if (first.size() > kShown)
        first = first.left(kShown - 3) + QStringLiteral("...");
    if (!batch.file.isEmpty())
        return QStringLiteral("batch %1 (%2, line %3: %4)").arg(number).arg(batch.file).arg(line).arg(first);
    return QStringLiteral("batch %1 (line %2: %3)").arg(number).arg(line).arg(first);
}

/// What ran before the script stopped, to end a note.
QString ranBefore(qint64 handedOut)
{
    if (handedOut == 0)
        return QStringLiteral("nothing was run");
    if (handedOut == 1)
        return QStringLiteral("batch 1 ran, and nothing after it");
    return QStringLiteral("batches 1 to %1 ran, and nothing after them").arg(handedOut);
}

} // namespace

/// The digests of a script's batches in their order, all written first and then read once
/// from the first. A block of them is held in memory; a script with more batches keeps the
/// rest in a temporary file (unnamed where the system allows it), so that millions of small
/// batches take no more memory than a few.
class BatchDigests
{
public:
    bool append(const BatchDigest &d)
    {
        if (m_block.size() + qsizetype(sizeof d) > kBlockBytes && !spill())
            return false;
        m_block.append(reinterpret_cast<const char *>(&d), sizeof d);
        ++m_count;
        return true;
    }
    /// Every digest is in: reading starts at the first.
    bool finish()
    {
        if (m_file) {
            if (!spill())
                return false;
            if (!m_file->seek(0))
                return fail();
        }
        m_at = 0;
        return true;
    }
    /// The next digest; false (with `error()` set) when it cannot be read back. Called at
    /// most `count()` times.
    bool next(BatchDigest *d)
    {
        if (m_at == m_block.size()) {
            if (!m_file)
                return fail();
            m_block = m_file->read(kBlockBytes);
            m_at = 0;
            if (m_block.size() < qsizetype(sizeof *d) || m_block.size() % sizeof *d != 0)
                return fail();
        }
        std::memcpy(d, m_block.constData() + m_at, sizeof *d);
        m_at += sizeof *d;
        return true;
    }
    qint64 count() const { return m_count; }
    QString error() const { return m_error; }

private:
    bool spill()
    {
        if (!m_file) {
            // Without a template the file may stay unnamed: nothing is left behind, even
            // when the process is killed.
            m_file = std::make_unique<QTemporaryFile>();
            if (!m_file->open())
                return fail();
        }
        if (m_file->write(m_block) != m_block.size())
            return fail();
        m_block.resize(0);
        return true;
    }
    bool fail()
    {
        m_error = QStringLiteral("Cannot keep the digests of the script's batches in a temporary file: %1")
                      .arg(m_file ? m_file->errorString() : QStringLiteral("none was made"));
        return false;
    }

    QByteArray m_block;   ///< digests not yet written out, or read back and not yet taken
    qsizetype m_at = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_count = 0;
    QString m_error;
};

ScriptReader::ScriptReader(const QString &path) : m_file(path) {}

bool ScriptReader::open()
{
    if (m_file.open(QIODevice::ReadOnly))
        return true;
    m_error = readFailure(m_file);
    return false;
}

bool ScriptReader::restart()
{
    if (!m_file.seek(0)) {
        m_error = readFailure(m_file);
        return false;
    }
    m_decode.reset();
    // The buffers are kept for the second reading, which fills them again as the first did.
    m_text.truncate(0);
    m_tail.truncate(0);
    m_ready.clear();
    m_nextSplit = 0;
    m_line = 1;
    m_atEnd = false;
    m_done = false;
    m_tailReady = false;
    m_lastAtEnd = false;
    m_error.clear();
    m_errorLine = 0;
    m_badText = false;
    return true;
}

bool ScriptReader::readBlock()
{
    // One buffer for the bytes and the text decoded straight after what is held: a block
    // is copied once, into the text, and no block's worth is allocated anew.
    if (m_bytes.size() != kBlockBytes)
        m_bytes.resize(kBlockBytes);
    const qint64 got = m_file.read(m_bytes.data(), kBlockBytes);
    if (got < 0) {
        m_error = readFailure(m_file);
        return false;
    }
    const QByteArrayView bytes(m_bytes.constData(), got);
    if (!m_decode) {
        // The first block holds the byte order mark, if any.
        const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
        m_decode.emplace(encoding);   // drops the byte order mark
    }
    // The line the last block ended inside comes first. A long one stays where it is and
    // the block goes on after it, so that a line of many blocks is not copied block by block.
    const bool longTail = m_tail.size() >= kBlockBytes;
    QString &into = longTail ? m_tail : m_text;
    const qsizetype lineStart = longTail ? 0 : m_text.size();
    if (!longTail) {
        m_text += m_tail;
        m_tail.clear();
    }
    const qsizetype at = into.size();
    into.resize(at + m_decode->requiredSpace(got));
    const QChar *end = m_decode->appendToBuffer(into.data() + at, bytes);
    into.truncate(end - into.constData());
    if (got == 0 || m_file.atEnd())
        m_atEnd = true;
    if (m_decode->hasError()) {
        m_error = encodingFailure(m_file.fileName());
        m_badText = true;
        return false;
    }
    // The line on which the text read since the last line break starts, for a failure.
    auto startLine = [&] { return m_line + int(QStringView(m_text).left(longTail ? m_text.size() : lineStart).count(u'\n')); };
    // A NUL is no script's text: a binary file or a device (/dev/zero) is refused at its
    // first block, not read on until memory runs out.
    const qsizetype nul = QStringView(into).mid(at).indexOf(QChar(0));
    if (nul >= 0) {
        m_error = nulFailure(m_file.fileName(), startLine() + int(QStringView(into).mid(lineStart, at + nul - lineStart).count(u'\n')));
        m_badText = true;
        return false;
    }
    // Only the line the last block ended inside can be long: every other line of the text
    // lies within this block.
    qsizetype lineEnd = into.indexOf(u'\n', at);
    if (lineEnd < 0)
        lineEnd = into.size();
    if (lineEnd - lineStart > kMaxLineChars) {
        m_error = longLineFailure(m_file.fileName(), startLine());
        m_badText = true;
        return false;
    }
    if (longTail) {
        // The lines the long one ended with go to the splitter.
        const qsizetype cut = m_atEnd ? m_tail.size() : lineEnd == m_tail.size() ? 0 : m_tail.lastIndexOf(u'\n') + 1;
        if (cut > 0) {
            m_text += QStringView(m_tail).left(cut);
            m_tail.remove(0, cut);
        }
        return true;
    }
    // Whole lines go to the splitter: a GO line is known once its line has ended.
    if (!m_atEnd) {
        const qsizetype cut = m_text.lastIndexOf(u'\n') + 1;
        m_tail = QStringView(m_text).mid(cut).toString();
        m_text.truncate(cut);
    }
    return true;
}

bool ScriptReader::split(bool atEnd)
{
    QVector<tsql::ScriptBatch> batches;
    tsql::LexError err;
    int rest = 0;
    bool ok = tsql::splitCompleteBatches(m_text, &batches, &rest, &err);
    // At the end, the text after the last GO line is a batch of its own (when it holds more
    // than blanks and comments), told apart from those a GO line ended.
    QVector<tsql::ScriptBatch> tail;
    const int tailLine = m_line + int(QStringView(m_text).left(rest).count(u'\n'));
    bool inTail = false;
    if (ok && atEnd) {
        inTail = true;
        ok = tsql::splitBatches(m_text.mid(rest), &tail, &err);
    }
    if (!ok) {
        m_errorLine = (inTail ? tailLine : m_line) + err.line - 1;
        m_error = err.message;
        m_badText = true;
        return false;
    }
    for (tsql::ScriptBatch &b : batches) {
        b.firstLine += m_line - 1;
        m_ready.append(std::move(b));
    }
    for (tsql::ScriptBatch &b : tail) {
        b.firstLine += tailLine - 1;
        m_ready.append(std::move(b));
        m_tailReady = true;
    }
    if (atEnd) {
        m_text.truncate(0);   // its room serves a second reading
        m_done = true;
        return true;
    }
    m_line += int(QStringView(m_text).left(rest).count(u'\n'));
    // The rest is moved to the front of the same buffer: a text that only dropped its front
    // would be copied into new memory by the next block's growth, every block, and memory
    // the process has not touched yet costs far more than the copy.
    const qsizetype left = m_text.size() - rest;
    QChar *front = m_text.data();
    std::memmove(front, front + rest, size_t(left) * sizeof(QChar));
    m_text.truncate(left);
    // A long batch is split again only once it has doubled: its lines are scanned a few
    // times at most.
    m_nextSplit = qMax<qsizetype>(kBlockBytes / 2, 2 * m_text.size());
    if (m_text.capacity() > 4 * qMax<qsizetype>(m_text.size(), kBlockBytes))
        m_text.squeeze();
    return true;
}

ScriptReader::Next ScriptReader::next(tsql::ScriptBatch *batch)
{
    for (;;) {
        if (!m_ready.isEmpty()) {
            *batch = m_ready.takeFirst();
            m_lastAtEnd = m_ready.isEmpty() && m_tailReady;
            return Batch;
        }
        if (m_done)
            return End;
        if (!m_atEnd && !readBlock())
            return Failed;
        if (m_atEnd || m_text.size() >= m_nextSplit) {
            if (!split(m_atEnd))
                return Failed;
        }
    }
}

BatchSource::BatchSource() = default;
BatchSource::~BatchSource() = default;

bool BatchSource::open(const QString &text, const QString &path, const QString &scriptName, const ScriptingSetup &setup)
{
    m_name = scriptName;
    QVector<tsql::ScriptBatch> textBatches;
    if (!path.isEmpty()) {
        m_reader = std::make_unique<ScriptReader>(path);
        if (!m_reader->open())
            return refuse(*m_reader);
    } else {
        tsql::LexError splitError;
        if (!tsql::splitBatches(text, &textBatches, &splitError)) {
            printNote(QStringLiteral("%1, line %2: %3 Nothing was run.").arg(m_name).arg(splitError.line).arg(splitError.message));
            return false;
        }
    }
    m_expander = std::make_unique<Expander>(m_reader.get(), std::move(textBatches), scriptName, setup);
    Batch batch;
    Expander::Next got;
    if (m_reader && m_reader->rereadable()) {
        // The check: every batch read, its digest kept; nothing runs yet.
        m_digests = std::make_unique<BatchDigests>();
        while ((got = m_expander->next(&batch)) == Expander::Batch) {
            if (!m_digests->append(digestOf(batch))) {
                printNote(m_digests->error() + QStringLiteral("; nothing was run."));
                return false;
            }
        }
        if (got == Expander::Failed)
            return refuse(*m_expander);
        if (!m_digests->finish()) {
            printNote(m_digests->error() + QStringLiteral("; nothing was run."));
            return false;
        }
        // Read again through the same handle: a file put in the script's place since
        // (an editor that saves to a new file and renames it) is not read.
        if (!m_reader->restart())
            return refuse(*m_reader);
        m_expander->restart();
        return true;
    }
    // -Q, or a pipe or FIFO: read once, whole, through the handle already open; opened
    // again it could wait for a writer that has already gone.
    while ((got = m_expander->next(&batch)) == Expander::Batch)
        m_batches.append(std::move(batch));
    if (got == Expander::Failed)
        return refuse(*m_expander);
    m_expander.reset();
    m_reader.reset();
    return true;
}

bool BatchSource::next(Batch *batch)
{
    if (!m_expander) {
        if (m_next >= m_batches.size())
            return false;
        *batch = std::move(m_batches[m_next++]);
        return true;
    }
    if (m_stopped)
        return false;
    const Expander::Next got = m_expander->next(batch);
    if (got == Expander::Failed) {
        if (m_expander->errorLine() > 0)
            return stop(QStringLiteral("%1, line %2: %3 The script is not what was checked")
                            .arg(m_expander->errorFile()).arg(m_expander->errorLine()).arg(m_expander->error()));
        if (m_expander->badText())
            return stop(m_expander->error() + QStringLiteral(": the script is not what was checked"));
        return stop(m_expander->error());
    }
    const qint64 checked = m_digests->count();
    if (got == Expander::End) {
        if (m_next == checked)
            return false;
        return stop(QStringLiteral("%1 changed after it was checked: it now ends after %2 of the %3 batches that were checked")
                        .arg(m_name).arg(m_next).arg(checked));
    }
    if (m_next == checked)
        return stop(QStringLiteral("%1 changed after it was checked: it now has more than the %2 batches that were checked, "
                                   "from %3 on")
                        .arg(m_name).arg(checked).arg(batchName(m_next + 1, *batch)));
    BatchDigest kept;
    if (!m_digests->next(&kept))
        return stop(m_digests->error());
    if (!(digestOf(*batch) == kept))
        return stop(QStringLiteral("%1 changed after it was checked: %2 is not the text that was checked")
                        .arg(m_name, batchName(m_next + 1, *batch)));
    ++m_next;
    return true;
}

bool BatchSource::refuse(const Expander &expander)
{
    if (expander.errorLine() > 0)
        printNote(QStringLiteral("%1, line %2: %3 Nothing was run.").arg(expander.errorFile()).arg(expander.errorLine()).arg(expander.error()));
    else
        printNote(expander.error() + QStringLiteral("; nothing was run."));
    return false;
}

bool BatchSource::refuse(const ScriptReader &reader)
{
    if (reader.errorLine() > 0)
        printNote(QStringLiteral("%1, line %2: %3 Nothing was run.").arg(m_name).arg(reader.errorLine()).arg(reader.error()));
    else
        printNote(reader.error() + QStringLiteral("; nothing was run."));
    return false;
}

bool BatchSource::stop(const QString &why)
{
    // Told once what was handed out before has run: the batches may be read ahead.
    m_stopNote = why + QStringLiteral("; ") + ranBefore(m_next) + QStringLiteral(".");
    m_stopped = true;
    return false;
}

void BatchSource::tellStop() const
{
    if (m_stopped)
        printNote(m_stopNote);
}

BatchesAhead::BatchesAhead(BatchSource &source, bool lex) : m_source(source), m_lex(lex), m_thread([this] { read(); }) {}

BatchesAhead::~BatchesAhead()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BatchesAhead::read()
{
    Batch batch;
    localserver::LexedBatch lexed;
    bool have = false;   // a batch read and not yet handed over
    bool atEnd = false;  // the source has no more
    for (;;) {
        if (!have && !atEnd) {
            have = m_source.next(&batch);
            atEnd = !have;
            if (have && m_lex)
                lexed = localserver::LexedBatch(batch.text);
        }
        std::vector<localserver::LexedBatch> done;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_quit || !m_discarded.empty() || (have && !m_ready) || (atEnd && !m_end); });
            if (m_quit)
                return;
            done.swap(m_discarded);
            if (have && !m_ready) {
                m_ready.emplace(std::move(batch), std::move(lexed));
                have = false;
                m_changed.notify_all();
            } else if (atEnd && !m_end) {
                m_end = true;
                m_changed.notify_all();
            }
        }
        // Let go here, where they were made.
        done.clear();
    }
}

bool BatchesAhead::next(Batch *batch, localserver::LexedBatch *lexed)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready || m_end; });
    if (!m_ready)
        return false;
    *batch = std::move(m_ready->first);
    *lexed = std::move(m_ready->second);
    m_ready.reset();
    m_changed.notify_all();
    return true;
}

void BatchesAhead::discard(localserver::LexedBatch &&done)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_discarded.push_back(std::move(done));
    }
    m_changed.notify_all();
}

} // namespace qvnsql
