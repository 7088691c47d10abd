#include "ScriptReader.h"

#include "Output.h"

namespace qvnsql {

namespace {

constexpr qint64 kBlockBytes = 1 << 20;

QString readFailure(const QFile &file)
{
    return QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
}

QString encodingFailure(const QString &path)
{
    return QStringLiteral("%1 is not valid UTF-8 text; nothing was run.").arg(path);
}

} // namespace

ScriptReader::ScriptReader(const QString &path) : m_file(path) {}

bool ScriptReader::open()
{
    if (m_file.open(QIODevice::ReadOnly))
        return true;
    m_error = readFailure(m_file);
    return false;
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
    // The line the last block ended inside comes first.
    m_text += m_tail;
    m_tail.clear();
    const qsizetype at = m_text.size();
    m_text.resize(at + m_decode->requiredSpace(got));
    const QChar *end = m_decode->appendToBuffer(m_text.data() + at, bytes);
    m_text.truncate(end - m_text.constData());
    if (got == 0 || m_file.atEnd())
        m_atEnd = true;
    if (m_decode->hasError()) {
        m_error = encodingFailure(m_file.fileName());
        return false;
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
    const bool ok = atEnd ? tsql::splitBatches(m_text, &batches, &err) : tsql::splitCompleteBatches(m_text, &batches, &rest, &err);
    if (!ok) {
        m_errorLine = m_line + err.line - 1;
        m_error = err.message;
        return false;
    }
    for (tsql::ScriptBatch &b : batches) {
        b.firstLine += m_line - 1;
        m_ready.append(std::move(b));
    }
    if (atEnd) {
        m_text = QString();
        m_done = true;
        return true;
    }
    m_line += int(QStringView(m_text).left(rest).count(u'\n'));
    m_text.remove(0, rest);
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

bool readWholeScript(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = readFailure(file);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = readFailure(file);
        return false;
    }
    const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding);   // drops the byte order mark
    *text = decode(bytes);
    if (decode.hasError()) {
        *error = encodingFailure(path);
        return false;
    }
    return true;
}

bool BatchSource::open(const QString &text, const QString &path, const QString &scriptName)
{
    m_name = scriptName;
    if (!path.isEmpty()) {
        ScriptReader check(path);
        if (!check.open())
            return failed(check);
        if (check.rereadable()) {
            tsql::ScriptBatch batch;
            ScriptReader::Next got;
            while ((got = check.next(&batch)) == ScriptReader::Batch) {
            }
            if (got == ScriptReader::Failed)
                return failed(check);
            m_reader = std::make_unique<ScriptReader>(path);
            return m_reader->open() || failed(*m_reader);
        }
    }
    QString script = text;
    QString error;
    if (!path.isEmpty() && !readWholeScript(path, &script, &error)) {
        printNote(error);
        return false;
    }
    tsql::LexError splitError;
    if (!tsql::splitBatches(script, &m_batches, &splitError)) {
        printNote(QStringLiteral("%1, line %2: %3 Nothing was run.").arg(m_name).arg(splitError.line).arg(splitError.message));
        return false;
    }
    return true;
}

bool BatchSource::next(tsql::ScriptBatch *batch)
{
    if (!m_reader) {
        if (m_next >= m_batches.size())
            return false;
        *batch = std::move(m_batches[m_next++]);
        return true;
    }
    const ScriptReader::Next got = m_reader->next(batch);
    if (got == ScriptReader::Failed) {
        failed(*m_reader);
        m_failed = true;
    }
    return got == ScriptReader::Batch;
}

bool BatchSource::failed(const ScriptReader &reader)
{
    if (reader.errorLine() > 0)
        printNote(QStringLiteral("%1, line %2: %3 Nothing was run.").arg(m_name).arg(reader.errorLine()).arg(reader.error()));
    else
        printNote(reader.error());
    return false;
}

} // namespace qvnsql
