#include "core/IniFile.h"

#include "core/ErrorReport.h"
#include "core/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDateTime>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>
#include <sys/stat.h>

namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

struct IniText {
    QStringList lines;
    Encoding encoding = Encoding::Utf8;
    bool exists = false;
    bool readable = true;
    QString problem;   ///< why the file cannot be read, naming it
    QList<int> latin1Lines;   ///< 0-based indexes of lines that were not valid UTF-8
};

thread_local QString tLastError;

/// One line of a byte file: UTF-8 where it is valid, else Latin-1, so that one stray byte
/// spoils no other line and every byte survives a rewrite.
QString decodeLine(const QByteArray &bytes, bool *latin1 = nullptr)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (latin1)
        *latin1 = utf8.hasError();
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

/// Splits at CR LF, LF or a lone CR; a line end at the very end opens no further line.
template <class Text, class Ch>
QList<Text> splitLines(const Text &data, Ch cr, Ch lf)
{
    QList<Text> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data.at(i) != cr && data.at(i) != lf)
            continue;
        lines.append(data.mid(start, i - start));
        if (data.at(i) == cr && i + 1 < data.size() && data.at(i + 1) == lf)
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines.append(data.mid(start));
    return lines;
}

void decodeText(IniText &t, QByteArray data);

IniText load(const QString &path)
{
    IniText t;
    QFile f(path);
    // Open first and ask whether the file exists only when that fails: a file that exists
    // and cannot be read must never pass for a missing one.
    if (!f.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return t;
        t.exists = true;
        t.readable = false;
        t.problem = QStringLiteral("The file %1 cannot be read (%2).").arg(path, f.errorString());
        return t;
    }
    t.exists = true;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        t.readable = false;
        t.problem = QStringLiteral("The file %1 cannot be read (%2).").arg(path, f.errorString());
        return t;
    }
    decodeText(t, std::move(data));
    return t;
}

/// The lines of a file's bytes, in the encoding they tell.
void decodeText(IniText &t, QByteArray data)
{
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        t.encoding = data.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder utf16(t.encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        const QString text = utf16.decode(data.mid(2));
        t.lines = splitLines(text, QChar(u'\r'), QChar(u'\n'));
        return;
    }
    if (data.startsWith("\xEF\xBB\xBF")) {
        t.encoding = Encoding::Utf8Bom;
        data.remove(0, 3);
    }
    for (const QByteArray &line : splitLines(data, '\r', '\n')) {
        bool latin1 = false;
        t.lines.append(decodeLine(line, &latin1));
        if (latin1)
            t.latin1Lines.append(int(t.lines.size() - 1));
    }
}

void forgetParsed(const QString &path);

bool save(const QString &path, const IniText &t)
{
    // Whatever this save ends in, the file may have changed: the next reading reads it.
    forgetParsed(path);
    QString text;
    for (const QString &l : t.lines)
        text += l + QStringLiteral("\r\n");
    QByteArray data;
    switch (t.encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        if (t.encoding == Encoding::Utf8Bom)
            data += "\xEF\xBB\xBF";
        data += text.toUtf8();
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        // A file that came as UTF-16 stays UTF-16 for the programs that wrote it that way.
        QStringEncoder utf16(t.encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE
                                                             : QStringEncoder::Utf16BE,
                             QStringEncoder::Flag::WriteBom);
        data = utf16.encode(text);
        break;
    }
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        tLastError = QStringLiteral("The file %1 could not be written (%2).").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        tLastError = QStringLiteral("The file %1 could not be written (%2).").arg(path, f.errorString());
        return false;
    }
    return true;
}

/// Loads for reading; an unreadable file reads as empty but leaves its reason in
/// IniLastError for the caller to report.
IniText loadForReading(const QString &path)
{
    IniText t = load(path);
    tLastError = t.problem;
    return t;
}

/// The section name of a header line, or a null string when the line is no header.
QString headerName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    const QString name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return name.trimmed().isNull() ? QStringLiteral("") : name.trimmed();
}

bool isComment(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char(';'));
}

/// Splits an entry line; false when the line is no entry.
bool splitEntry(const QString &line, QString *key, QString *value)
{
    if (isComment(line) || !headerName(line).isNull())
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (key->isEmpty())
        return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.front() == v.back()
            && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// [first line of entries, end) of every section with that name, in file order.
QList<QPair<int, int>> sectionRanges(const QStringList &lines, const QString &section)
{
    QList<QPair<int, int>> ranges;
    const QString wanted = section.trimmed();
    for (int i = 0; i < lines.size(); ++i) {
        const QString h = headerName(lines.at(i));
        if (h.isNull() || !sameName(h, wanted))
            continue;
        int end = i + 1;
        while (end < lines.size() && headerName(lines.at(end)).isNull())
            ++end;
        ranges.append({i + 1, end});
        i = end - 1;
    }
    return ranges;
}

bool hasLineBreakOrNul(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

void refuse(const QString &what)
{
    throw QvnError(5, what + QStringLiteral(" cannot be stored in an .ini file"));
}

void checkSection(const QString &section)
{
    if (section.trimmed().isEmpty())
        refuse(QStringLiteral("An empty section name"));
    if (hasLineBreakOrNul(section))
        refuse(QStringLiteral("The section name \"%1\" holds a line break or NUL character and")
                   .arg(QString(section).replace(QChar(0), QLatin1Char(' ')).simplified()));
    if (section.contains(QLatin1Char(']')))
        refuse(QStringLiteral("The section name \"%1\" holds \"]\" and").arg(section));
}

void checkKey(const QString &key)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        refuse(QStringLiteral("An empty key name"));
    if (hasLineBreakOrNul(key))
        refuse(QStringLiteral("The key name \"%1\" holds a line break or NUL character and")
                   .arg(QString(key).replace(QChar(0), QLatin1Char(' ')).simplified()));
    if (k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')))
        refuse(QStringLiteral("The key name \"%1\" holds \"=\" or starts with \"[\" or \";\" and").arg(key));
}

QString encodeValue(const QString &value)
{
    const bool blankEnds = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted = value.size() >= 2 && value.front() == value.back()
                        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
    return blankEnds || quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

/// Only what is written is checked: a delete of a name no line can hold finds nothing.
void checkChange(const IniChange &c)
{
    if (c.kind != IniChange::SetValue)
        return;
    checkSection(c.section);
    checkKey(c.key);
    if (hasLineBreakOrNul(c.value))
        refuse(QStringLiteral("The value of key \"%1\" in section \"%2\" holds a line break or NUL character and")
                   .arg(c.key, c.section));
}

void setValue(IniText &t, const QString &section, const QString &key, const QString &value)
{
    const QString line = key.trimmed() + QLatin1Char('=') + encodeValue(value);
    const auto ranges = sectionRanges(t.lines, section);
    if (ranges.isEmpty()) {
        t.lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        t.lines.append(line);
        return;
    }
    const auto [begin, end] = ranges.first();
    int lastEntry = begin - 1;   // the header when the section has no lines
    for (int i = begin; i < end; ++i) {
        QString k;
        if (splitEntry(t.lines.at(i), &k, nullptr) && sameName(k, key.trimmed())) {
            t.lines[i] = k + QLatin1Char('=') + encodeValue(value);
            return;
        }
        if (!t.lines.at(i).trimmed().isEmpty())
            lastEntry = i;
    }
    t.lines.insert(lastEntry + 1, line);
}

bool deleteKey(IniText &t, const QString &section, const QString &key)
{
    bool changed = false;
    const auto ranges = sectionRanges(t.lines, section);
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        for (int i = it->second - 1; i >= it->first; --i) {
            QString k;
            if (splitEntry(t.lines.at(i), &k, nullptr) && sameName(k, key.trimmed())) {
                t.lines.removeAt(i);
                changed = true;
            }
        }
    }
    return changed;
}

bool deleteSection(IniText &t, const QString &section)
{
    const auto ranges = sectionRanges(t.lines, section);
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        const int header = it->first - 1;
        for (int i = it->second - 1; i >= header; --i)
            t.lines.removeAt(i);
    }
    return !ranges.isEmpty();
}


/// Takes the lock beside the file; false with the reason in tLastError.
bool lockFile(QLockFile &lock, const QString &path)
{
    if (LockFileWithin(lock, kIniLockWaitMs))
        return true;
    tLastError = lock.error() == QLockFile::LockFailedError
                     ? QStringLiteral("The file %1 is being written by another program (lock "
                                      "file %2) and stayed busy for %3 seconds; nothing was "
                                      "saved.")
                           .arg(path, path + QStringLiteral(".lock"))
                           .arg(kIniLockWaitMs / 1000)
                     : QStringLiteral("The lock file %1 could not be made; nothing was saved.")
                           .arg(path + QStringLiteral(".lock"));
    return false;
}

bool applyAll(IniText &t, const QList<IniChange> &changes)
{
    bool changed = false;
    for (const IniChange &c : changes) {
        switch (c.kind) {
        case IniChange::SetValue:
            setValue(t, c.section, c.key, c.value);
            changed = true;
            break;
        case IniChange::DeleteKey:
            changed = deleteKey(t, c.section, c.key) || changed;
            break;
        case IniChange::DeleteSection:
            changed = deleteSection(t, c.section) || changed;
            break;
        }
    }
    return changed;
}

} // namespace

QString IniLastError()
{
    return tLastError;
}

bool IniApplyChanges(const QString &path, const QList<IniChange> &changes)
{
    for (const IniChange &c : changes)
        checkChange(c);
    tLastError.clear();
    bool writes = false;
    for (const IniChange &c : changes)
        writes = writes || c.kind == IniChange::SetValue;
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        if (!writes)
            return true;   // no folder, no file: nothing to delete
        tLastError = QStringLiteral("The file %1 could not be written (its folder does not exist).").arg(path);
        return false;
    }
    // Read, change and save under one lock, so that two programs writing the file at once
    // never undo each other's changes.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lockFile(lock, path))
        return false;
    IniText t = load(path);
    if (!t.readable) {
        tLastError = t.problem;
        return false;   // never replace a file that could not be read
    }
    const bool changed = applyAll(t, changes);
    return changed ? save(path, t) : true;
}

void IniSetLastError(const QString &reason)
{
    tLastError = reason;
}

void IniCheckChanges(const QList<IniChange> &changes)
{
    for (const IniChange &c : changes)
        checkChange(c);
}


struct IniSnapshot::Data {
    IniText text;
    QStringList sections;                    ///< first spelling of each, in file order
    QHash<QString, QPair<int, int>> first;   ///< folded name -> [entries, end) of its first range
    QStringList repeated;

    void index()
    {
        sections.clear();
        first.clear();
        repeated.clear();
        int open = -1;
        QString openKey;
        auto close = [&](int end) {
            if (open >= 0 && !first.contains(openKey))
                first.insert(openKey, {open, end});
        };
        for (int i = 0; i < text.lines.size(); ++i) {
            const QString h = headerName(text.lines.at(i));
            if (h.isNull())
                continue;
            close(i);
            openKey = h.toCaseFolded();
            open = i + 1;
            if (first.contains(openKey))
                repeated.append(h);
            else
                sections.append(h);
        }
        close(int(text.lines.size()));
    }

    /// [entries, end) of the section's first range; {-1, -1} when it is missing.
    QPair<int, int> range(const QString &section) const
    {
        return first.value(section.trimmed().toCaseFolded(), {-1, -1});
    }
};

IniSnapshot::IniSnapshot()
    : d(new Data)
{
}

IniSnapshot::IniSnapshot(const QString &path)
    : d(new Data{loadForReading(path), {}, {}, {}})
{
    d->index();
}

IniSnapshot::~IniSnapshot()
{
    delete d;
}

IniSnapshot::IniSnapshot(const IniSnapshot &other)
    : d(new Data(*other.d))
{
}

IniSnapshot &IniSnapshot::operator=(const IniSnapshot &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

bool IniSnapshot::exists() const
{
    return d->text.exists;
}

QString IniSnapshot::problem() const
{
    return d->text.problem;
}

QStringList IniSnapshot::sections() const
{
    return d->sections;
}

bool IniSnapshot::hasSection(const QString &section) const
{
    return d->range(section).first >= 0;
}

bool IniSnapshot::value(const QString &section, const QString &key, QString *value) const
{
    const auto [begin, end] = d->range(section);
    const QString wanted = key.trimmed();
    for (int i = begin; i >= 0 && i < end; ++i) {
        QString k, v;
        if (splitEntry(d->text.lines.at(i), &k, &v) && sameName(k, wanted)) {
            *value = v;
            return true;
        }
    }
    return false;
}

QString IniSnapshot::value(const QString &section, const QString &key, const QString &fallback) const
{
    QString v;
    return value(section, key, &v) ? v : fallback;
}

QStringList IniSnapshot::keys(const QString &section) const
{
    QStringList keys;
    const auto [begin, end] = d->range(section);
    for (int i = begin; i >= 0 && i < end; ++i) {
        QString k;
        if (splitEntry(d->text.lines.at(i), &k, nullptr) && !keys.contains(k, Qt::CaseInsensitive))
            keys.append(k);
    }
    return keys;
}

QList<int> IniSnapshot::strayLines(const QString &section) const
{
    QList<int> stray;
    const auto [begin, end] = d->range(section);
    for (int i = begin; i >= 0 && i < end; ++i) {
        const QString &line = d->text.lines.at(i);
        QString k;
        if (!line.trimmed().isEmpty() && !isComment(line) && !splitEntry(line, &k, nullptr))
            stray.append(i + 1);
    }
    return stray;
}

QList<int> IniSnapshot::undecodedLines(const QString &section) const
{
    QList<int> lines;
    const auto [begin, end] = d->range(section);
    if (begin < 0)
        return lines;
    for (int i : d->text.latin1Lines)
        if (i >= begin - 1 && i < end)
            lines.append(i + 1);
    return lines;
}

QStringList IniSnapshot::duplicateSections() const
{
    return d->repeated;
}

// Reading: a file is parsed once and kept, for as long as the file system tells the same
// file (device, inode, size, modification and change times). A routine that looks up
// a table's settings for each of thousands of tables then finds its section by a hash
// instead of reading the whole file again. Timestamps are coarse (a few milliseconds on
// most file systems, two seconds on some), so a file changed again within one tick by
// another program could keep all of them: while the file's last change is that recent,
// each reading reads the bytes again and compares them with those parsed.
struct IniSnapshotCache {
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        bool operator==(const Stamp &o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
        }
    };
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const IniSnapshot> snapshot;
        QByteArray bytes;   ///< the bytes parsed, kept while the file's last change is recent
        bool settled = false;
    };
    /// How long after its last change a file's timestamps are trusted to show a further one.
    static constexpr qint64 kSettleNs = 3LL * 1000 * 1000 * 1000;
    static constexpr int kMaxFiles = 16;

    QMutex mutex;
    QHash<QString, Entry> entries;

    static IniSnapshotCache &instance()
    {
        static IniSnapshotCache cache;
        return cache;
    }

    static bool stampOf(const QString &path, Stamp *s)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        s->dev = st.st_dev;
        s->ino = st.st_ino;
        s->size = st.st_size;
        s->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s->ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        return true;
    }

    static std::shared_ptr<const IniSnapshot> parsed(IniText text)
    {
        auto snapshot = std::make_shared<IniSnapshot>();
        snapshot->d->text = std::move(text);
        snapshot->d->index();
        return snapshot;
    }

    /// The file as it is now, parsed; sets IniLastError as a reading does.
    std::shared_ptr<const IniSnapshot> read(const QString &path)
    {
        Stamp before;
        if (!stampOf(path, &before))
            return parsed(loadForReading(path));   // missing, or no plain file: as ever
        const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
        Entry known;
        {
            QMutexLocker lock(&mutex);
            const auto it = entries.constFind(path);
            if (it != entries.constEnd()) {
                if (it->settled && it->stamp == before) {
                    tLastError.clear();
                    return it->snapshot;
                }
                known = *it;
            }
        }
        QFile f(path);
        QByteArray data;
        if (!f.open(QIODevice::ReadOnly) || (data = f.readAll(), f.error() != QFileDevice::NoError))
            return parsed(loadForReading(path));   // says why, as a reading without the cache does
        tLastError.clear();
        std::shared_ptr<const IniSnapshot> snapshot;
        if (known.snapshot && known.stamp == before && known.bytes == data) {
            snapshot = known.snapshot;
        } else {
            IniText t;
            t.exists = true;
            decodeText(t, data);
            snapshot = parsed(std::move(t));
        }
        Entry e;
        e.stamp = before;
        e.snapshot = snapshot;
        // Any change after the stat above gets a later time than one this old.
        e.settled = before.mtimeNs < now - kSettleNs && before.ctimeNs < now - kSettleNs;
        if (!e.settled)
            e.bytes = std::move(data);
        QMutexLocker lock(&mutex);
        if (entries.size() >= kMaxFiles && !entries.contains(path))
            entries.clear();
        entries.insert(path, std::move(e));
        return snapshot;
    }

    void forget(const QString &path)
    {
        QMutexLocker lock(&mutex);
        entries.remove(path);
    }
};

namespace {

void forgetParsed(const QString &path)
{
    IniSnapshotCache::instance().forget(path);
}

} // namespace

bool IniTransaction(const QString &path,
                    const std::function<bool(const IniSnapshot &, QList<IniChange> &)> &plan,
                    const std::function<bool()> &beforeSave)
{
    tLastError.clear();
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        tLastError = QStringLiteral("The file %1 could not be written (its folder does not exist).").arg(path);
        return false;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lockFile(lock, path))
        return false;
    IniSnapshot snapshot;
    snapshot.d->text = load(path);
    snapshot.d->index();
    if (!snapshot.d->text.readable) {
        tLastError = snapshot.d->text.problem;
        return false;   // never replace a file that could not be read
    }
    QList<IniChange> changes;
    if (!plan(snapshot, changes))
        return false;
    IniCheckChanges(changes);
    if (beforeSave && !beforeSave())
        return false;
    IniText t = snapshot.d->text;
    return applyAll(t, changes) ? save(path, t) : true;
}

bool IniReadValue(const QString &path, const QString &section, const QString &key, QString *value)
{
    return IniSnapshotCache::instance().read(path)->value(section, key, value);
}

QStringList IniSectionNames(const QString &path, bool *found)
{
    const std::shared_ptr<const IniSnapshot> s = IniSnapshotCache::instance().read(path);
    if (found)
        *found = s->exists() && s->problem().isEmpty();
    return s->sections();
}

QStringList IniKeyNames(const QString &path, const QString &section, bool *found)
{
    const std::shared_ptr<const IniSnapshot> s = IniSnapshotCache::instance().read(path);
    if (found)
        *found = s->hasSection(section);
    return s->keys(section);
}

bool IniWriteValue(const QString &path, const QString &section, const QString &key, const QString &value)
{
    return IniApplyChanges(path, {IniChange::set(section, key, value)});
}

bool IniDeleteKey(const QString &path, const QString &section, const QString &key)
{
    return IniApplyChanges(path, {IniChange::removeKey(section, key)});
}

bool IniDeleteSection(const QString &path, const QString &section)
{
    return IniApplyChanges(path, {IniChange::removeSection(section)});
}

int INIGetSettingInteger(const QString &Section, const QString &Key, const QString &IniFile)
{
    QString v;
    if (!IniReadValue(IniFile, Section, Key, &v)) {
        if (!IniLastError().isEmpty())
            ShowErrorMessage(QStringLiteral("INIGetSettingInteger"), kIniFileAccessError, IniLastError());
        return 0;
    }
    qsizetype n = 0;
    while (n < v.size() && v.at(n).isDigit() && v.at(n).unicode() < 128)
        ++n;
    if (n == 0)
        return 0;
    bool ok = false;
    const qulonglong number = v.left(n).toULongLong(&ok);
    if (!ok || number > 32767) {
        ShowErrorMessage(QStringLiteral("INIGetSettingInteger"), 6, QStringLiteral("Overflow"));
        return 0;
    }
    return static_cast<int>(number);
}

QString INIGetSettingString(const QString &Section, const QString &Key, const QString &IniFile)
{
    QString v;
    if (IniReadValue(IniFile, Section, Key, &v))
        return v;
    if (!IniLastError().isEmpty())
        ShowErrorMessage(QStringLiteral("INIGetSettingString"), kIniFileAccessError, IniLastError());
    return QString();
}

bool INIWriteSetting(const QString &Section, const QString &Key, const QString &Value, const QString &IniFile)
{
    try {
        if (IniWriteValue(IniFile, Section, Key, Value))
            return true;
        ShowErrorMessage(QStringLiteral("INIWriteSetting"), kIniFileAccessError, IniLastError());
        return false;
    } catch (const QvnError &e) {
        ShowErrorMessage(QStringLiteral("INIWriteSetting"), e.number(), e.description());
        return false;
    }
}
