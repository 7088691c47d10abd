// The Expander declared in ScriptReader.h: a script's batches as sqlcmd runs them.

#include "ScriptReader.h"

#include <QFileInfo>
#include <algorithm>

namespace qvnsql {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
}

/// sqlcmd's commands qvn-sql does not take, by the name a script writes after the colon.
const char *const kRefused[] = {"connect", "out", "error", "perftrace", "exit", "quit", "reset", "ed", "list",
                                "listvar", "help", "serverlist", "xml", "!!"};

/// Whether the line [from, to) may be an sqlcmd command: ":" or "!!" first, or one of the
/// commands sqlcmd also takes without a colon (QUIT, EXIT, RESET, ED) alone on it.
bool mayBeCommand(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.startsWith(u':') || t.startsWith(u"!!"))
        return true;
    for (const char *word : {"quit", "exit", "reset", "ed"}) {
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return t.startsWith(QLatin1String("exit("), Qt::CaseInsensitive) || t.startsWith(QLatin1String("exit ("), Qt::CaseInsensitive);
}

/// The batch's text cut at its command lines. A line is a command only where it starts
/// outside a literal, quoted name or comment: the text is read as tokens only when some line
/// looks like one.
QVector<int> commandLineStarts(const QString &text)
{
    QVector<int> candidates;   // offsets of the first character of such lines that is not blank
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start <= n) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = n;
        qsizetype first = start;
        while (first < end && isBlank(text.at(first)))
            ++first;
        if (first < end) {
            const QChar c = text.at(first);
            if ((c == u':' || c == u'!' || c == u'q' || c == u'Q' || c == u'e' || c == u'E' || c == u'r' || c == u'R')
                && mayBeCommand(QStringView(text).mid(start, end - start)))
                candidates.append(int(first));
        }
        start = end + 1;
    }
    if (candidates.isEmpty())
        return candidates;
    QVector<tsql::Token> tokens;
    tsql::lex(text, &tokens, nullptr, tsql::LexMode::Tolerant);
    QVector<int> starts;
    qsizetype t = 0;
    for (const int at : candidates) {
        while (t + 1 < tokens.size() && tokens.at(t + 1).pos <= at)
            ++t;
        const tsql::Token &tok = tokens.at(t);
        // At a token's start, not inside a literal, quoted name or comment.
        if (tok.pos == at)
            starts.append(at);
    }
    return starts;
}

/// Whether the text holds more than blanks and closed comments.
bool hasCode(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i == text.size())
        return false;
    if (text.at(i) != u'-' && text.at(i) != u'/')
        return true;
    QVector<tsql::Token> tokens;
    tsql::lex(text, &tokens, nullptr, tsql::LexMode::Tolerant);
    return std::any_of(tokens.cbegin(), tokens.cend(), [](const tsql::Token &t) {
        return t.kind != tsql::Token::End && t.kind != tsql::Token::Space && !(t.kind == tsql::Token::Comment && !t.unclosed);
    });
}

} // namespace

Expander::Expander(ScriptReader *reader, QVector<tsql::ScriptBatch> textBatches, const QString &name, ScriptingSetup setup)
    : m_root(reader), m_textBatches(std::move(textBatches)), m_name(name), m_setup(std::move(setup))
{
    restart();
}

Expander::~Expander() = default;

void Expander::restart()
{
    m_variables = m_setup.variables;
    m_exitOnError = m_setup.exitOnError;
    m_frames.clear();
    m_text.clear();
    m_textLine = 0;
    m_started = false;
    m_done = false;
    m_error.clear();
    m_errorFile.clear();
    m_errorLine = 0;
    m_badText = false;
}

bool Expander::fail(const Frame &frame, int line, const QString &message)
{
    m_error = message;
    m_errorFile = frame.name;
    m_errorLine = line;
    return false;
}

bool Expander::substitute(QString *text, QString *missing) const
{
    qsizetype at = text->indexOf(QLatin1String("$("));
    if (at < 0)
        return true;
    QString out;
    out.reserve(text->size());
    qsizetype copied = 0;
    while (at >= 0) {
        const qsizetype close = text->indexOf(u')', at + 2);
        if (close < 0)
            break;
        const QString name = text->mid(at + 2, close - at - 2);
        if (!isVariableName(name)) {
            at = text->indexOf(QLatin1String("$("), at + 2);
            continue;
        }
        const auto found = m_variables.constFind(name.toUpper());
        if (found == m_variables.cend()) {
            *missing = name;
            return false;
        }
        out += QStringView(*text).mid(copied, at - copied);
        out += *found;   // as it stands: a value is not searched for variables again
        copied = close + 1;
        at = text->indexOf(QLatin1String("$("), copied);
    }
    out += QStringView(*text).mid(copied);
    *text = std::move(out);
    return true;
}

bool Expander::append(Frame &frame, const Segment &s)
{
    // The batch's whole text (no command in it) is taken as it is, not copied.
    QString text = s.from == 0 && s.to == frame.raw.text.size() ? std::move(frame.raw.text)
                                                                 : frame.raw.text.mid(s.from, s.to - s.from);
    QString missing;
    if (m_setup.substitute && !substitute(&text, &missing)) {
        // The line of the first reference to it.
        const qsizetype at = text.indexOf(QStringLiteral("$(") + missing + u')');
        const int line = s.line + int(QStringView(text).left(qMax<qsizetype>(at, 0)).count(u'\n'));
        return fail(frame, line, QStringLiteral("'%1' scripting variable not defined.").arg(missing));
    }
    if (m_textLine == 0) {
        m_textLine = s.line;
        m_textFile = &frame == &m_frames.front() ? QString() : frame.name;
        m_text = std::move(text);
        return true;
    }
    m_text += u'\n';
    m_text += text;
    return true;
}

bool Expander::command(Frame &frame, const Segment &s)
{
    const QStringView line = QStringView(frame.raw.text).mid(s.from, s.to - s.from).trimmed();
    QStringView word;
    QStringView rest;
    if (line.startsWith(u"!!")) {
        word = u"!!";
    } else {
        const QStringView body = line.startsWith(u':') ? line.mid(1) : line;
        qsizetype end = 0;
        while (end < body.size() && !body.at(end).isSpace() && body.at(end) != u'(')
            ++end;
        word = body.left(end);
        rest = body.mid(end).trimmed();
    }
    const QString name = word.toString().toLower();
    if (name == QLatin1String("setvar")) {
        qsizetype end = 0;
        while (end < rest.size() && !rest.at(end).isSpace())
            ++end;
        const QString var = rest.left(end).toString();
        if (!isVariableName(var))
            return fail(frame, s.line, QStringLiteral(":setvar needs a variable name without blanks, quotes or parentheses."));
        const QString upper = var.toUpper();
        if (isReadOnlyVariable(upper))
            return fail(frame, s.line, QStringLiteral("The scripting variable %1 is set by qvn-sql and cannot be changed.").arg(var));
        const QStringView valueText = rest.mid(end).trimmed();
        if (valueText.isEmpty()) {
            m_variables.remove(upper);   // ":setvar NAME" drops it
            return true;
        }
        QString value;
        if (!parseVariableValue(valueText, &value))
            return fail(frame, s.line, QStringLiteral("The value of :setvar %1 must be one word or \"in quotes\" "
                                                      "(a quote inside doubled).").arg(var));
        m_variables.insert(upper, value);
        return true;
    }
    if (name == QLatin1String("on")) {
        const QStringList words = rest.toString().simplified().toLower().split(u' ');
        if (words.size() == 2 && words.at(0) == QLatin1String("error")
            && (words.at(1) == QLatin1String("exit") || words.at(1) == QLatin1String("ignore"))) {
            m_exitOnError = words.at(1) == QLatin1String("exit");
            return true;
        }
        return fail(frame, s.line, QStringLiteral(":on error takes exit or ignore."));
    }
    if (name == QLatin1String("r")) {
        QString path = rest.toString();
        QString missing;
        if (m_setup.substitute && !substitute(&path, &missing))
            return fail(frame, s.line, QStringLiteral("'%1' scripting variable not defined.").arg(missing));
        if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
            path = path.mid(1, path.size() - 2);
        if (path.isEmpty())
            return fail(frame, s.line, QStringLiteral(":r needs a file name."));
        return include(frame, s.line, path);
    }
    for (const char *refused : kRefused) {
        if (name == QLatin1String(refused))
            return fail(frame, s.line, QStringLiteral("The sqlcmd command %1%2 is not taken by qvn-sql "
                                                      "(it takes :setvar, :on error and :r).")
                                           .arg(name == QLatin1String("!!") ? QString() : QStringLiteral(":"), word.toString()));
    }
    return fail(frame, s.line, QStringLiteral("Unknown sqlcmd command '%1'.").arg(line.left(40).toString()));
}

bool Expander::include(const Frame &frame, int line, const QString &path)
{
    // As sqlcmd does, a relative name is taken from the folder qvn-sql was started in.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return fail(frame, line, QStringLiteral(":r %1: no such file.").arg(path));
    if (!info.isFile())
        return fail(frame, line, QStringLiteral(":r %1: only a file that can be read twice can be included.").arg(path));
    for (const Frame &f : m_frames) {
        if (f.canonical == canonical)
            return fail(frame, line, QStringLiteral(":r %1: the file includes itself (through %2).").arg(path, frame.name));
    }
    std::shared_ptr<ScriptReader> &reader = m_included[canonical];
    if (reader) {
        if (!reader->restart())
            return fail(frame, line, QStringLiteral(":r %1: %2.").arg(path, reader->error()));
    } else {
        reader = std::make_shared<ScriptReader>(path);
        if (!reader->open())
            return fail(frame, line, QStringLiteral(":r %1: %2.").arg(path, reader->error()));
        if (!reader->rereadable())
            return fail(frame, line, QStringLiteral(":r %1: only a file that can be read twice can be included.").arg(path));
    }
    Frame f;
    f.reader = reader.get();
    f.name = path;
    f.canonical = canonical;
    m_frames.push_back(std::move(f));
    return true;
}

bool Expander::take(qvnsql::Batch *batch, int repeat)
{
    const bool code = m_textLine != 0 && hasCode(m_text);
    if (code) {
        batch->text = std::move(m_text);
        batch->firstLine = m_textLine;
        batch->repeat = repeat;
        batch->exitOnError = m_exitOnError;
        batch->file = m_textFile;
    }
    m_text = QString();
    m_textLine = 0;
    return code;
}

Expander::Next Expander::next(qvnsql::Batch *batch)
{
    if (!m_started) {
        m_started = true;
        Frame root;
        root.reader = m_root;
        root.name = m_name;
        if (m_root)
            root.canonical = QFileInfo(m_name).canonicalFilePath();
        m_frames.push_back(std::move(root));
    }
    for (;;) {
        if (m_frames.empty()) {
            if (!m_done) {
                m_done = true;
                if (take(batch, 1))
                    return Batch;
            }
            return End;
        }
        Frame &f = m_frames.back();
        if (!f.inRaw) {
            if (f.reader) {
                const ScriptReader::Next got = f.reader->next(&f.raw);
                if (got == ScriptReader::Failed) {
                    if (f.reader->errorLine() > 0) {
                        fail(f, f.reader->errorLine(), f.reader->error());
                    } else {
                        m_error = f.reader->error();
                        m_badText = f.reader->badText();
                    }
                    return Failed;
                }
                if (got == ScriptReader::End) {
                    m_frames.pop_back();
                    continue;
                }
                // The script's own batches end where they end; an included file's text after
                // its last GO line goes on into the batch that includes it.
                f.rawEndsAtGo = m_frames.size() == 1 || !f.reader->lastAtEnd();
            } else {
                if (f.nextText >= m_textBatches.size()) {
                    m_frames.pop_back();
                    continue;
                }
                f.raw = std::move(m_textBatches[f.nextText++]);
                f.rawEndsAtGo = true;
            }
            f.inRaw = true;
            f.segment = 0;
            f.segments.clear();
            // The text between the command lines, and the command lines.
            qsizetype from = 0;
            int line = f.raw.firstLine;
            for (const int at : commandLineStarts(f.raw.text)) {
                const qsizetype lineStart = f.raw.text.lastIndexOf(u'\n', at) + 1;
                qsizetype lineEnd = f.raw.text.indexOf(u'\n', at);
                if (lineEnd < 0)
                    lineEnd = f.raw.text.size();
                if (lineStart > from) {
                    f.segments.append({false, from, lineStart - 1, line});
                    line += int(QStringView(f.raw.text).mid(from, lineStart - from).count(u'\n'));
                }
                f.segments.append({true, lineStart, lineEnd, line});
                from = lineEnd + 1;
                ++line;
            }
            if (from < f.raw.text.size() || f.segments.isEmpty())
                f.segments.append({false, from, f.raw.text.size(), line});
        }
        if (f.segment < f.segments.size()) {
            const Segment s = f.segments.at(f.segment++);
            // A command may add a frame: `f` is not used after it.
            if (!(s.command ? command(f, s) : append(f, s)))
                return Failed;
            continue;
        }
        f.inRaw = false;
        if (f.rawEndsAtGo && take(batch, f.raw.repeat))
            return Batch;
    }
}

} // namespace qvnsql
