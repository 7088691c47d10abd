#include "platform/localserver/Functions.h"
#include "platform/localserver/Errors.h"
#include "platform/localserver/Decimal.h"
#include "platform/localserver/Catalog.h"
#include "platform/localserver/CodePage1252.h"
#include "platform/localserver/TsqlLexer.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QSysInfo>
#include <QUuid>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <vector>

namespace localserver {

void FunctionContext::clearStatements()
{
    statements.clear();
    // The connection goes: what was read of its database is no longer known to hold.
    clearCatalogMemos();
    catalogCheckedSerial = 0;
    catalogChanges = -1;
    catalogDataVersion = -1;
}

sqlite3_stmt *FunctionContext::prepare(const QString &sql)
{
    const auto it = statements.find(sql);
    if (it != statements.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }
    const QByteArray utf8 = sql.toUtf8();
    Statement stmt = prepareOn(db, utf8.constData());
    if (!stmt)
        return nullptr;
    sqlite3_stmt *borrowed = stmt.get();
    statements.emplace(sql, std::move(stmt));
    return borrowed;
}

void FunctionContext::clearCatalogMemos()
{
    objectFacts.clear();
    allFacts.clear();
    factsComplete = false;
    factsAt = 0;
    schemaNames.clear();
    indexRows.clear();
    allIndexes.clear();
    indexesComplete = false;
}

bool FunctionContext::memosUsable()
{
    if (statementSerial == 0 || !db)
        return false;
    if (lookupsSerial != statementSerial) {
        lookupsSerial = statementSerial;
        factsLookups = 0;
        indexLookups = 0;
    }
    if (catalogCheckedSerial == statementSerial)
        return true;
    catalogCheckedSerial = statementSerial;
    const qint64 changes = sqlite3_total_changes64(db);
    qint64 version = -2;
    if (sqlite3_stmt *s = prepare(QStringLiteral("PRAGMA main.data_version"))) {
        if (sqlite3_step(s) == SQLITE_ROW)
            version = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
    }
    // A version that cannot be read keeps nothing beyond the statement.
    if (version == -2 || changes != catalogChanges || version != catalogDataVersion) {
        clearCatalogMemos();
        catalogChanges = changes;
        catalogDataVersion = version;
    }
    return true;
}

namespace {

/// A statement that asks about more objects than this reads them all at once; one that asks
/// about a few looks each up.
constexpr int kSingleLookups = 8;

} // namespace

const FunctionContext::ObjectFacts *FunctionContext::objectFactsOf(qint64 id)
{
    static const QString kColumns = QStringLiteral("SELECT id, rtrim(xtype), is_ms_shipped, schema_id, info FROM main.qvn_obj");
    auto read = [](sqlite3_stmt *s) {
        ObjectFacts f;
        f.id = sqlite3_column_int64(s, 0);
        const unsigned char *x = sqlite3_column_text(s, 1);
        if (x) {
            f.xtypeBytes = uchar(qMin(sqlite3_column_bytes(s, 1), int(sizeof f.xtype)));
            std::memcpy(f.xtype, x, f.xtypeBytes);
        }
        const unsigned char *shipped = sqlite3_column_text(s, 2);
        f.shipped = shipped && qstrcmp(reinterpret_cast<const char *>(shipped), "1") == 0;
        f.schemaId = sqlite3_column_int64(s, 3);
        f.info = sqlite3_column_int64(s, 4);
        return f;
    };
    const bool memo = memosUsable();
    if (memo) {
        if (factsComplete)
            return completeFactsOf(id);
        const auto known = objectFacts.constFind(id);
        if (known != objectFacts.constEnd())
            return &*known;
    }
    if (memo && ++factsLookups > kSingleLookups) {
        sqlite3_stmt *s = prepare(kColumns + QStringLiteral(" ORDER BY id"));
        if (s) {
            allFacts.clear();
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                allFacts.push_back(read(s));
            sqlite3_reset(s);
            if (rc == SQLITE_DONE) {
                factsComplete = true;
                factsAt = 0;
                objectFacts.clear();
                return completeFactsOf(id);
            }
            allFacts.clear();
        }
    }
    sqlite3_stmt *s = prepare(kColumns + QStringLiteral(" WHERE id = ?1"));
    if (!s)
        return nullptr;
    sqlite3_bind_int64(s, 1, id);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found)
        lookedUp = read(s);
    sqlite3_reset(s);
    if (!found)
        return nullptr;
    if (memo)
        return &*objectFacts.insert(id, lookedUp);
    return &lookedUp;
}

const FunctionContext::ObjectFacts *FunctionContext::completeFactsOf(qint64 id)
{
    const size_t n = allFacts.size();
    // The object after the last one asked about is tried first.
    for (const size_t at : {factsAt + 1, factsAt})
        if (at < n && allFacts[at].id == id) {
            factsAt = at;
            return &allFacts[at];
        }
    const auto it = std::lower_bound(allFacts.cbegin(), allFacts.cend(), id,
                                     [](const ObjectFacts &f, qint64 wanted) { return f.id < wanted; });
    if (it == allFacts.cend() || it->id != id)
        return nullptr;
    factsAt = size_t(it - allFacts.cbegin());
    return &*it;
}

const FunctionContext::AskedProperty &FunctionContext::propertyNamed(const char *asked, int bytes)
{
    const QByteArrayView given(asked, bytes);
    for (const AskedProperty &known : std::as_const(propertyNames))
        if (QByteArrayView(known.asked) == given)
            return known;
    // The properties that only tell the object's type, by the types that answer 1.
    static const QHash<QString, QByteArrayList> kTypeTests = {
        {QStringLiteral("isprocedure"), {"P"}},
        {QStringLiteral("isinlinefunction"), {"IF"}},
        {QStringLiteral("isscalarfunction"), {"FN"}},
        {QStringLiteral("istablefunction"), {"TF", "IF"}},
        {QStringLiteral("isview"), {"V"}},
        {QStringLiteral("istrigger"), {"TR"}},
        {QStringLiteral("isusertable"), {"U"}},
        {QStringLiteral("istable"), {"U", "S"}},
        {QStringLiteral("issystemtable"), {"S"}},
        {QStringLiteral("isprimarykey"), {"PK"}},
        {QStringLiteral("isforeignkey"), {"F"}},
        {QStringLiteral("ischeckcnst"), {"C"}},
        {QStringLiteral("isdefaultcnst"), {"D"}},
        {QStringLiteral("isuniquecnst"), {"UQ"}},
    };
    if (propertyNames.size() >= 8)
        propertyNames.removeFirst();
    AskedProperty p;
    p.asked = QByteArray(asked, bytes);
    p.name = QString::fromUtf8(asked, bytes).trimmed().toLower();
    const auto test = kTypeTests.constFind(p.name);
    p.typeTest = test != kTypeTests.constEnd();
    if (p.typeTest)
        p.xtypes = *test;
    propertyNames.append(p);
    return propertyNames.last();
}

QVariant FunctionContext::indexFactsOf(qint64 id, const QString &name)
{
    static const QString kFacts = QStringLiteral("SELECT obj_id, name, indid || '|' || is_unique || '|' || is_statistics || '|' || is_hypothetical "
                                                 "FROM main.qvn_idx");
    auto facts = [](sqlite3_stmt *s) {
        const unsigned char *t = sqlite3_column_text(s, 2);
        return t ? QVariant(QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_column_bytes(s, 2))) : QVariant();
    };
    // Bound as text up to its first NUL, as the look-up has always bound it.
    QByteArray wanted = name.toUtf8();
    if (const qsizetype nul = wanted.indexOf('\0'); nul >= 0)
        wanted.truncate(nul);
    const bool memo = memosUsable();
    if (memo && !indexesComplete && ++indexLookups > kSingleLookups) {
        if (sqlite3_stmt *s = prepare(kFacts + QStringLiteral(" ORDER BY obj_id, indid"))) {
            allIndexes.clear();
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const char *n = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
                allIndexes[sqlite3_column_int64(s, 0)].append({n ? QByteArray(n, sqlite3_column_bytes(s, 1)) : QByteArray(), facts(s)});
            }
            sqlite3_reset(s);
            indexesComplete = rc == SQLITE_DONE;
            if (!indexesComplete)
                allIndexes.clear();
        }
    }
    if (memo && indexesComplete) {
        // The first index in index order whose name equals `name` in the catalog's collation,
        // as the look-up by name finds it.
        for (const auto &index : allIndexes.value(id))
            if (!index.first.isNull()
                && tsqlCompare(index.first.constData(), int(index.first.size()), wanted.constData(), int(wanted.size())) == 0)
                return index.second;
        return QVariant();
    }
    sqlite3_stmt *s = prepare(kFacts + QStringLiteral(" WHERE obj_id = ?1 AND name = ?2"));
    if (!s)
        return QVariant();
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_text(s, 2, wanted.constData(), int(wanted.size()), SQLITE_TRANSIENT);
    QVariant found;
    if (sqlite3_step(s) == SQLITE_ROW)
        found = facts(s);
    sqlite3_reset(s);
    return found;
}

void FunctionContext::flushIdentities()
{
    for (auto it = identities.begin(); it != identities.end(); ++it) {
        if (!it->dirty)
            continue;
        sqlite3_stmt *s = prepare(QStringLiteral("UPDATE main.qvn_col SET last_ident = ?1 WHERE obj_id = ?2 AND is_identity = 1"));
        if (s) {
            sqlite3_bind_int64(s, 1, it->current);
            sqlite3_bind_int64(s, 2, it.key());
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        it->dirty = false;
    }
}

void FunctionContext::keepHandedOutIdentities()
{
    for (auto it = identitiesHandedOut.cbegin(); it != identitiesHandedOut.cend(); ++it) {
        if (identitiesKept.contains(it.key()))
            continue;
        identitiesKept.insert(it.key());
        sqlite3_stmt *s = prepare(QStringLiteral("UPDATE main.qvn_col SET last_ident = ?1 WHERE obj_id = ?2 AND is_identity = 1 "
                                                 "AND (last_ident IS NULL OR (incr >= 0 AND last_ident < ?1) OR (incr < 0 AND last_ident > ?1))"));
        if (s) {
            sqlite3_bind_int64(s, 1, it.value());
            sqlite3_bind_int64(s, 2, it.key());
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    }
}

namespace {

FunctionContext *ctxOf(sqlite3_context *c)
{
    return static_cast<FunctionContext *>(sqlite3_user_data(c));
}

QString argText(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : QString();
}

bool argNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

void resultText(sqlite3_context *c, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void resultVariant(sqlite3_context *c, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(c);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        sqlite3_result_int64(c, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_result_double(c, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        resultText(c, v.toString());
    }
}

QVariant valueOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(argText(v));
    }
}

// --- exact numbers ---------------------------------------------------------------------

/// Whether `d`, already at the type's scale, fits decimal(p,s), money or smallmoney.
bool fitsExactType(const Decimal &d, const TypeInfo &type)
{
    if (type.name == QLatin1String("money") || type.name == QLatin1String("smallmoney")) {
        // 64- and 32-bit counts of ten-thousandths (scale 4).
        const bool money = type.name == QLatin1String("money");
        const __int128 max = money ? __int128(LLONG_MAX) : __int128(INT_MAX);
        const __int128 min = money ? __int128(LLONG_MIN) : __int128(INT_MIN);
        return d.units <= max && d.units >= min;
    }
    return d.integerDigits() <= type.prec - (type.scale < 0 ? 0 : type.scale);
}

/// An exact value as it travels: a number while a double carries it exactly (so that it
/// compares and sorts as one), a whole number at scale 0; the exact text beyond that, or
/// always with `asText`.
QVariant exactValue(const Decimal &d, bool asText)
{
    if (!asText && d.significantDigits() <= 15) {
        qint64 n = 0;
        if (d.scale == 0 && d.toInteger(&n))
            return qlonglong(n);
        return d.toDouble();
    }
    return d.toString();
}

// --- collation -------------------------------------------------------------------------

namespace {

/// Weight of a letter, digit or blank under the collation (blank < digits < letters, case
/// ignored); 0 for any other byte, which the fast path leaves to the collator.
struct AsciiWeights {
    unsigned char w[256] = {};
    AsciiWeights()
    {
        w[' '] = 1;
        for (int c = '0'; c <= '9'; ++c)
            w[c] = static_cast<unsigned char>(2 + c - '0');
        for (int c = 'a'; c <= 'z'; ++c)
            w[c] = w[c - 'a' + 'A'] = static_cast<unsigned char>(12 + c - 'a');
    }
};
const AsciiWeights kAscii;

const QCollator &collator()
{
    // One per thread: a collator sets itself up lazily and is not shared safely.
    thread_local const QCollator c = [] {
        QCollator x{QLocale(QLocale::English, QLocale::UnitedStates)};
        x.setCaseSensitivity(Qt::CaseInsensitive);  // secondary strength: accents count, case does not
        x.setNumericMode(false);
        x.setIgnorePunctuation(false);
        return x;
    }();
    return c;
}

/// SQL Server's collation reads ß as ss and œ as oe, which ICU's English tells apart by
/// more than case: they are spelt out before the collator sees them.
bool spelledApart(QStringView text)
{
    for (const QChar ch : text)
        if (ch.unicode() == 0x00df || ch.unicode() == 0x0152 || ch.unicode() == 0x0153)
            return true;
    return false;
}

QString spelledOut(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case 0x00df: out += QLatin1String("ss"); break;
        case 0x0152: out += QLatin1String("OE"); break;
        case 0x0153: out += QLatin1String("oe"); break;
        default: out += ch;
        }
    }
    return out;
}

int collate(QStringView a, QStringView b)
{
    const bool sa = spelledApart(a);
    const bool sb = spelledApart(b);
    const int r = sa || sb ? collator().compare(sa ? QStringView(spelledOut(a)) : a, sb ? QStringView(spelledOut(b)) : b)
                           : collator().compare(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

} // namespace

int compareTsql(const char *a, int n1, const char *b, int n2)
{
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    // Letters, digits and blanks: each has one primary weight under the collation and case
    // is below its strength, so comparing weights in turn is its answer.
    const unsigned char *ua = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *ub = reinterpret_cast<const unsigned char *>(b);
    const int n = qMin(n1, n2);
    int i = 0;
    for (; i < n; ++i) {
        const int wa = kAscii.w[ua[i]];
        const int wb = kAscii.w[ub[i]];
        if (!wa || !wb)
            break;
        if (wa != wb) {
            // The rest may still hold other characters, which weigh before this one's
            // difference only when it has none: look on.
            bool simple = true;
            for (int k = i + 1; k < n1 && simple; ++k)
                simple = kAscii.w[ua[k]] != 0;
            for (int k = i + 1; k < n2 && simple; ++k)
                simple = kAscii.w[ub[k]] != 0;
            if (simple)
                return wa < wb ? -1 : 1;
            break;
        }
    }
    if (i == n) {
        bool simple = true;
        for (int k = i; k < n1 && simple; ++k)
            simple = kAscii.w[ua[k]] != 0;
        for (int k = i; k < n2 && simple; ++k)
            simple = kAscii.w[ub[k]] != 0;
        if (simple)
            return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
    }
    return collate(QString::fromUtf8(a, n1), QString::fromUtf8(b, n2));
}

namespace {

/// Printable ASCII: under the collation each such character equals only itself, case aside.
bool printableAscii(const QString &s)
{
    for (const QChar ch : s)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e)
            return false;
    return true;
}

bool printableAscii(QChar ch)
{
    return ch.unicode() >= 0x20 && ch.unicode() <= 0x7e;
}

} // namespace

QString replaceCollated(const QString &s, const QString &find, const QString &with)
{
    if (find.isEmpty() || s.isEmpty())
        return s;
    if (printableAscii(s) && printableAscii(find)) {
        QString out = s;
        return out.replace(find, with, Qt::CaseInsensitive);
    }
    // A span of the text matches when the collation finds it equal to the pattern: case
    // aside, accents counted, ß as ss, œ as oe, a letter and its combining accent as the
    // accented letter. Spans start and end where a character does (not inside a surrogate
    // pair, nor before a combining mark), so a match never splits a character; the
    // shortest span from the leftmost start wins, and the search goes on after it.
    const QString pattern = spelledApart(find) ? spelledOut(find) : find;
    if (collator().compare(pattern, QString()) == 0)
        return s;  // a pattern of characters the collation ignores matches nothing
    const auto boundary = [&](qsizetype k) {
        return k == 0 || k == s.size() || !(s.at(k).isLowSurrogate() || s.at(k).isMark());
    };
    // An expansion (ß, ligatures) or ignored marks make a span longer or shorter than the pattern.
    const qsizetype longest = find.size() * 3 + 4;
    const QChar first = find.at(0);
    QString out;
    qsizetype done = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype end = -1;
        const QChar at = s.at(i);
        // Two printable ASCII characters that differ other than by case cannot begin equal texts.
        const bool hopeless = printableAscii(at) && printableAscii(first) && at.toLower() != first.toLower();
        if (!hopeless && boundary(i)) {
            const qsizetype last = qMin(s.size(), i + longest);
            for (qsizetype j = i + 1; j <= last && end < 0; ++j)
                if (boundary(j) && collate(QStringView(s).mid(i, j - i), pattern) == 0)
                    end = j;
        }
        if (end < 0) {
            ++i;
            continue;
        }
        out += QStringView(s).mid(done, i - done);
        out += with;
        done = i = end;
    }
    if (done == 0)
        return s;
    out += QStringView(s).mid(done);
    return out;
}

int tsqlCollate(void *, int n1, const void *p1, int n2, const void *p2)
{
    return compareTsql(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

// --- LIKE as T-SQL reads it: % _ [set] [^set], case-insensitive -------------------------------

bool likeMatch(const QString &p, int pi, const QString &s, int si, QChar esc)
{
    while (pi < p.size()) {
        const QChar pc = p.at(pi);
        if (!esc.isNull() && pc == esc && pi + 1 < p.size()) {
            if (si >= s.size() || p.at(pi + 1).toCaseFolded() != s.at(si).toCaseFolded())
                return false;
            pi += 2;
            ++si;
            continue;
        }
        if (pc == u'%') {
            while (pi < p.size() && p.at(pi) == u'%')
                ++pi;
            if (pi == p.size())
                return true;
            for (int k = si; k <= s.size(); ++k)
                if (likeMatch(p, pi, s, k, esc))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (pc == u'_') {
            ++pi;
            ++si;
            continue;
        }
        if (pc == u'[') {
            const int close = p.indexOf(u']', pi + 2);
            if (close > 0) {
                QString set = p.mid(pi + 1, close - pi - 1);
                bool negate = false;
                if (set.startsWith(u'^') && set.size() > 1) {
                    negate = true;
                    set.remove(0, 1);
                }
                const QChar c = s.at(si).toCaseFolded();
                bool in = false;
                for (int k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set.at(k + 1) == u'-') {
                        const QChar lo = set.at(k).toCaseFolded();
                        const QChar hi = set.at(k + 2).toCaseFolded();
                        if (c >= lo && c <= hi)
                            in = true;
                        k += 2;
                    } else if (set.at(k).toCaseFolded() == c) {
                        in = true;
                    }
                }
                if (in == negate)
                    return false;
                pi = close + 1;
                ++si;
                continue;
            }
        }
        if (pc.toCaseFolded() != s.at(si).toCaseFolded())
            return false;
        ++pi;
        ++si;
    }
    return si == s.size();
}

void fnLike(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1])) {
        sqlite3_result_null(c);
        return;
    }
    const QString pattern = argText(argv[0]);
    const QString value = argText(argv[1]);
    QChar esc;
    if (argc > 2 && !argNull(argv[2])) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(c, "The invalid escape character was specified in a LIKE predicate.", -1);
            return;
        }
        esc = e.at(0);
    }
    // Trailing blanks of the value matched are ignored, those of the pattern are not (LIKE
    // page): 'abc  ' is LIKE 'abc', 'abc' is not LIKE 'abc '. Unicode matching (qvn_ulike)
    // keeps them.
    const bool unicode = sqlite3_user_data(c) != nullptr;
    qsizetype end = value.size();
    bool match = likeMatch(pattern, 0, value, 0, esc);
    while (!unicode && !match && end > 0 && value.at(end - 1) == u' ') {
        --end;
        match = likeMatch(pattern, 0, value.left(end), 0, esc);
    }
    sqlite3_result_int(c, match ? 1 : 0);
}

// --- strings -----------------------------------------------------------------------------

/// The simple case mappings of the Unicode character database. Qt leaves a character whose
/// full mapping has more than one character as it is, even where its simple mapping is
/// another single character: these few are answered here.
static char32_t simpleLower(char32_t ch)
{
    if (ch == 0x130)  // LATIN CAPITAL LETTER I WITH DOT ABOVE
        return U'i';
    return QChar::toLower(ch);
}

static char32_t simpleUpper(char32_t ch)
{
    // Greek small letters with ypogegrammeni: to the capital with prosgegrammeni.
    if ((ch >= 0x1F80 && ch <= 0x1F87) || (ch >= 0x1F90 && ch <= 0x1F97) || (ch >= 0x1FA0 && ch <= 0x1FA7))
        return ch + 8;
    if (ch == 0x1FB3 || ch == 0x1FC3 || ch == 0x1FF3)
        return ch + 9;
    return QChar::toUpper(ch);
}

/// Each character to its one upper- or lower-case character, as SQL Server's UPPER and LOWER
/// map them: never to two (Qt's full mapping makes ß "SS").
static QString simpleCase(const QString &text, bool upper)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t ch = text.at(i).unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        ch = upper ? simpleUpper(ch) : simpleLower(ch);
        if (QChar::requiresSurrogates(ch)) {
            out.append(QChar(QChar::highSurrogate(ch)));
            out.append(QChar(QChar::lowSurrogate(ch)));
        } else {
            out.append(QChar(char16_t(ch)));
        }
    }
    return out;
}

void fnUpper(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    resultText(c, simpleCase(argText(argv[0]), true));
}

void fnLower(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    resultText(c, simpleCase(argText(argv[0]), false));
}

QString textOf(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        return QString::number(d, 'g', 15);
    }
    return argText(v);
}

void fnLen(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    QString s = textOf(argv[0]);
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    sqlite3_result_int64(c, n);
}

void fnDataLength(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(c);
    case SQLITE_BLOB:
        return sqlite3_result_int64(c, sqlite3_value_bytes(argv[0]));
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_value_int64(argv[0]);
        return sqlite3_result_int64(c, v >= INT_MIN && v <= INT_MAX ? 4 : 8);
    }
    case SQLITE_FLOAT:
        return sqlite3_result_int64(c, 8);
    default: {
        // Without a second argument the text is taken as Unicode (two bytes a character).
        const int width = argc > 1 ? sqlite3_value_int(argv[1]) : 2;
        return sqlite3_result_int64(c, width * argText(argv[0]).size());
    }
    }
}

void fnLeft(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(c, functionError(Msg::InvalidLength, "left").constData(), -1);
    resultText(c, textOf(argv[0]).left(int(n)));
}

void fnRight(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(c, functionError(Msg::InvalidLength, "right").constData(), -1);
    resultText(c, textOf(argv[0]).right(int(n)));
}

void fnSubstring(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    qint64 start = sqlite3_value_int64(argv[1]);
    qint64 len = sqlite3_value_int64(argv[2]);
    if (len < 0)
        return sqlite3_result_error(c, functionError(Msg::InvalidLength, "substring").constData(), -1);
    qint64 end = start + len;  // exclusive, 1-based
    if (start < 1)
        start = 1;
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const QByteArray b(static_cast<const char *>(sqlite3_value_blob(argv[0])), sqlite3_value_bytes(argv[0]));
        const QByteArray part = end > start ? b.mid(int(start - 1), int(end - start)) : QByteArray();
        return sqlite3_result_blob(c, part.constData(), int(part.size()), SQLITE_TRANSIENT);
    }
    const QString s = textOf(argv[0]);
    resultText(c, end > start ? s.mid(int(start - 1), int(end - start)) : QString());
}

void fnCharIndex(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    const QString find = textOf(argv[0]);
    const QString s = textOf(argv[1]);
    qint64 start = argc > 2 && !argNull(argv[2]) ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1)
        start = 1;
    if (find.isEmpty())
        return sqlite3_result_int64(c, 0);
    const qsizetype at = s.indexOf(find, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int64(c, at < 0 ? 0 : at + 1);
}

// --- checked arithmetic ----------------------------------------------------------------------

/// An operand of checked arithmetic: an argument as SQLite hands it over, or the result of an
/// earlier step in the form a function returning it would have given it (a whole number, a
/// double or exact text), so that a run of steps answers as the same steps one call each.
struct ArithValue {
    sqlite3_value *arg = nullptr;
    int type = SQLITE_NULL;
    qint64 whole = 0;
    double real = 0;
    QByteArray text;

    static ArithValue of(sqlite3_value *v)
    {
        ArithValue a;
        a.arg = v;
        return a;
    }
    static ArithValue ofWhole(qint64 n)
    {
        ArithValue a;
        a.type = SQLITE_INTEGER;
        a.whole = n;
        return a;
    }
    static ArithValue ofReal(double d)
    {
        ArithValue a;
        a.type = SQLITE_FLOAT;
        a.real = d;
        return a;
    }
    bool isNull() const { return arg ? sqlite3_value_type(arg) == SQLITE_NULL : type == SQLITE_NULL; }
    /// SQLite's type of the value read as a number (exact text counts as no whole number).
    int numericType() const { return arg ? sqlite3_value_numeric_type(arg) : type; }
    qint64 toInt64() const { return arg ? sqlite3_value_int64(arg) : type == SQLITE_FLOAT ? qint64(real) : whole; }
    double toDouble() const
    {
        if (arg)
            return sqlite3_value_double(arg);
        if (type == SQLITE_TEXT)
            return std::strtod(text.constData(), nullptr);
        return type == SQLITE_FLOAT ? real : double(whole);
    }
    void result(sqlite3_context *c) const
    {
        if (arg)
            return sqlite3_result_value(c, arg);
        switch (type) {
        case SQLITE_INTEGER: return sqlite3_result_int64(c, whole);
        case SQLITE_FLOAT: return sqlite3_result_double(c, real);
        case SQLITE_TEXT: return sqlite3_result_text(c, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        default: return sqlite3_result_null(c);
        }
    }
};

/// How a step on whole numbers ended.
enum class WholeStep { Done, DivideByZero, Overflow, UnknownOperator };

/// A step on whole numbers that are whole numbers: + - * / %, 'n' negates x, 'c' only checks
/// x; the result must fit int (32 bits) or bigint (64), as SQL Server checks it.
static inline WholeStep wholeStep(char op, qint64 x, qint64 y, int bits, qint64 *v)
{
    bool over = false;
    switch (op) {
    case '+': over = __builtin_add_overflow(x, y, v); break;
    case '-': over = __builtin_sub_overflow(x, y, v); break;
    case '*': over = __builtin_mul_overflow(x, y, v); break;
    case 'n': over = __builtin_sub_overflow(qint64(0), x, v); break;
    case 'c': *v = x; break;
    case '/':
    case '%':
        if (y == 0)
            return WholeStep::DivideByZero;
        if (y == -1 && x == std::numeric_limits<qint64>::min()) {
            over = op == '/';
            *v = 0;
        } else {
            *v = op == '/' ? x / y : x % y;
        }
        break;
    default:
        return WholeStep::UnknownOperator;
    }
    if (over || (bits == 32 && (*v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max())))
        return WholeStep::Overflow;
    return WholeStep::Done;
}

/// The error of a step on whole numbers that did not end well (worded only then: steps run
/// for every whole-number operation).
static QByteArray wholeStepError(WholeStep outcome, int bits)
{
    switch (outcome) {
    case WholeStep::DivideByZero: return functionError(Msg::DivideByZero);
    case WholeStep::Overflow: return functionError(Msg::Overflow, bits == 64 ? "bigint" : "int");
    default: return "qvn_int: unknown operator";
    }
}

/// A step on whole numbers (wholeStep); operands that are not whole numbers after all take
/// SQLite's own arithmetic on doubles.
bool intStep(char op, const ArithValue &a, const ArithValue &b, int bits, ArithValue *r, QByteArray *error)
{
    if (a.isNull() || b.isNull()) {
        *r = ArithValue();
        return true;
    }
    const int ta = a.numericType();
    const int tb = b.numericType();
    if (ta != SQLITE_INTEGER || tb != SQLITE_INTEGER) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        switch (op) {
        case '+': *r = ArithValue::ofReal(x + y); return true;
        case '-': *r = ArithValue::ofReal(x - y); return true;
        case '*': *r = ArithValue::ofReal(x * y); return true;
        case '/':
            if (y == 0) {
                *error = functionError(Msg::DivideByZero);
                return false;
            }
            *r = ArithValue::ofReal(x / y);
            return true;
        case 'n': *r = ArithValue::ofReal(-x); return true;
        default: *r = a; return true;
        }
    }
    qint64 v = 0;
    const WholeStep outcome = wholeStep(op, a.toInt64(), b.toInt64(), bits, &v);
    if (outcome != WholeStep::Done) {
        *error = wholeStepError(outcome, bits);
        return false;
    }
    *r = ArithValue::ofWhole(v);
    return true;
}

void fnIntArith(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_int('op', a, b, bits): one whole-number step (intStep), a and b as SQLite hands
    // them over.
    if (argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    const char op = *reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER && sqlite3_value_numeric_type(argv[2]) == SQLITE_INTEGER) {
        qint64 v = 0;
        const int bits = sqlite3_value_int(argv[3]);
        const WholeStep outcome = wholeStep(op, sqlite3_value_int64(argv[1]), sqlite3_value_int64(argv[2]), bits, &v);
        if (outcome != WholeStep::Done) {
            const QByteArray error = wholeStepError(outcome, bits);
            return sqlite3_result_error(c, error.constData(), int(error.size()));
        }
        return sqlite3_result_int64(c, v);
    }
    ArithValue r;
    QByteArray error;
    if (!intStep(op, ArithValue::of(argv[1]), ArithValue::of(argv[2]), sqlite3_value_int(argv[3]), &r, &error))
        return sqlite3_result_error(c, error.constData(), int(error.size()));
    r.result(c);
}

void fnXor(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_xor(a, b): the bitwise exclusive or of two whole numbers (^).
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    sqlite3_result_int64(c, sqlite3_value_int64(argv[0]) ^ sqlite3_value_int64(argv[1]));
}

void fnReplace(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    resultText(c, replaceCollated(textOf(argv[0]), textOf(argv[1]), textOf(argv[2])));
}

void fnReplicate(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_null(c);
    resultText(c, textOf(argv[0]).repeated(int(qMin<qint64>(n, 1 << 24))));
}

void fnSpace(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    const qint64 n = sqlite3_value_int64(argv[0]);
    if (n < 0)
        return sqlite3_result_null(c);
    resultText(c, QString(int(qMin<qint64>(n, 8000)), u' '));
}

void fnReverse(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    QString s = textOf(argv[0]);
    std::reverse(s.begin(), s.end());
    resultText(c, s);
}

void fnStuff(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    QString s = textOf(argv[0]);
    const qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 len = sqlite3_value_int64(argv[2]);
    if (start < 1 || start > s.size() || len < 0)
        return sqlite3_result_null(c);
    s.replace(int(start - 1), int(len), argNull(argv[3]) ? QString() : textOf(argv[3]));
    resultText(c, s);
}

void fnConcat(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    QString s;
    for (int i = 0; i < argc; ++i)
        if (!argNull(argv[i]))
            s += textOf(argv[i]);
    resultText(c, s);
}

void fnNewId(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

/// qvn_cte_level(level, most): the level of a row a recursive CTE's step makes, refused
/// past `most` levels (0: no limit) as SQL Server's MAXRECURSION refuses it.
void fnCteLevel(sqlite3_context *c, int, sqlite3_value **argv)
{
    const qint64 level = sqlite3_value_int64(argv[0]);
    const qint64 most = sqlite3_value_int64(argv[1]);
    if (most > 0 && level > most)
        return sqlite3_result_error(c, functionError(Msg::MaxRecursionReached, most).constData(), -1);
    sqlite3_result_int64(c, level);
}

/// qvn_rows(count, clause): a row count of TOP (clause 0), OFFSET (1) or FETCH (2), refused
/// as SQL Server refuses it when negative (or, for FETCH, not above zero). Anything but a
/// whole number is handed on as it is, for the LIMIT it goes to to refuse (1060).
void fnRows(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const qint64 count = sqlite3_value_int64(argv[0]);
        const int clause = sqlite3_value_int(argv[1]);
        if (count < 0 || (clause == 2 && count == 0)) {
            static const QByteArray top = functionError(Msg::TopNegative), offset = functionError(Msg::OffsetNegative),
                                    fetch = functionError(Msg::FetchNotPositive);
            const QByteArray &text = clause == 1 ? offset : clause == 2 ? fetch : top;
            return sqlite3_result_error(c, text.constData(), -1);
        }
    }
    sqlite3_result_value(c, argv[0]);
}

void fnIsNumeric(sqlite3_context *c, int, sqlite3_value **argv)
{
    // 1 where the value converts to one of the number types: a float's text, or a money
    // text with its currency symbols, signs and commas ("$", "+", "." alone among them);
    // never an empty text.
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_result_int(c, 1);
    if (t != SQLITE_TEXT)
        return sqlite3_result_int(c, 0);
    const QString text = argText(argv[0]).trimmed();
    if (text.isEmpty())
        return sqlite3_result_int(c, 0);
    double d = 0;
    if (floatText(text, &d))
        return sqlite3_result_int(c, 1);
    QString plain;
    Decimal money;
    const bool ok = moneyText(text, &plain) && Decimal::parse(plain, &money) && money.rescale(4)
                 && fitsExactType(money, makeType(QStringLiteral("money")));
    sqlite3_result_int(c, ok ? 1 : 0);
}

void fnMath(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (argNull(argv[i]))
            return sqlite3_result_null(c);
    const int which = int(reinterpret_cast<intptr_t>(sqlite3_user_data(c)));
    const double x = sqlite3_value_double(argv[0]);
    const bool integral = sqlite3_value_type(argv[0]) == SQLITE_INTEGER;
    switch (which) {
    case 1:  // FLOOR
        return integral ? sqlite3_result_int64(c, sqlite3_value_int64(argv[0])) : sqlite3_result_double(c, std::floor(x));
    case 2:  // CEILING
        return integral ? sqlite3_result_int64(c, sqlite3_value_int64(argv[0])) : sqlite3_result_double(c, std::ceil(x));
    case 3:  // POWER
        return sqlite3_result_double(c, std::pow(x, sqlite3_value_double(argv[1])));
    case 4:  // SQRT
        if (x < 0)
            return sqlite3_result_error(c, functionError(Msg::InvalidFloatOperation).constData(), -1);
        return sqlite3_result_double(c, std::sqrt(x));
    case 5:  // SIGN
        return integral ? sqlite3_result_int64(c, x > 0 ? 1 : x < 0 ? -1 : 0) : sqlite3_result_double(c, x > 0 ? 1 : x < 0 ? -1 : 0);
    case 6: {  // LOG(x [, base]): the natural logarithm, or to the base given
        const double base = argc > 1 ? sqlite3_value_double(argv[1]) : 0;
        if (!(x > 0) || (argc > 1 && (!(base > 0) || base == 1)))
            return sqlite3_result_error(c, functionError(Msg::InvalidFloatOperation).constData(), -1);
        return sqlite3_result_double(c, argc > 1 ? std::log(x) / std::log(base) : std::log(x));
    }
    case 7:  // LOG10
        if (!(x > 0))
            return sqlite3_result_error(c, functionError(Msg::InvalidFloatOperation).constData(), -1);
        return sqlite3_result_double(c, std::log10(x));
    case 8:  // qvn_angle(x, 1): DEGREES, qvn_angle(x, 0): RADIANS, as a float (the caller casts)
        return sqlite3_result_double(c, sqlite3_value_int(argv[1]) ? x * (180.0 / M_PI) : x * (M_PI / 180.0));
    }
}

void fnChar(sqlite3_context *c, int, sqlite3_value **argv)
{
    // CHAR(n): the character of code page 1252 (the default collation's) with that code;
    // NULL outside 0 to 255.
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    const qint64 n = sqlite3_value_int64(argv[0]);
    if (n < 0 || n > 255)
        return sqlite3_result_null(c);
    resultText(c, cp1252::decode(QByteArray(1, char(n))));
}

// --- dates -------------------------------------------------------------------------------

QString isoDateTime(const QDateTime &d)
{
    return storedDateTimeText(d.date(), d.time());
}

void fnGetDate(sqlite3_context *c, int, sqlite3_value **)
{
    const bool utc = sqlite3_user_data(c) != nullptr;
    resultText(c, isoDateTime(utc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime()));
}

} // namespace

QString datePartName(const QString &raw)
{
    const QString p = raw.toLower();
    if (p == QLatin1String("yy") || p == QLatin1String("yyyy") || p == QLatin1String("year"))
        return QStringLiteral("year");
    if (p == QLatin1String("qq") || p == QLatin1String("q") || p == QLatin1String("quarter"))
        return QStringLiteral("quarter");
    if (p == QLatin1String("mm") || p == QLatin1String("m") || p == QLatin1String("month"))
        return QStringLiteral("month");
    if (p == QLatin1String("dy") || p == QLatin1String("y") || p == QLatin1String("dayofyear"))
        return QStringLiteral("dayofyear");
    if (p == QLatin1String("dd") || p == QLatin1String("d") || p == QLatin1String("day"))
        return QStringLiteral("day");
    if (p == QLatin1String("wk") || p == QLatin1String("ww") || p == QLatin1String("week"))
        return QStringLiteral("week");
    if (p == QLatin1String("dw") || p == QLatin1String("weekday"))
        return QStringLiteral("weekday");
    if (p == QLatin1String("isowk") || p == QLatin1String("isoww") || p == QLatin1String("iso_week"))
        return QStringLiteral("iso_week");
    if (p == QLatin1String("tz") || p == QLatin1String("tzoffset"))
        return QStringLiteral("tzoffset");
    if (p == QLatin1String("hh") || p == QLatin1String("hour"))
        return QStringLiteral("hour");
    if (p == QLatin1String("mi") || p == QLatin1String("n") || p == QLatin1String("minute"))
        return QStringLiteral("minute");
    if (p == QLatin1String("ss") || p == QLatin1String("s") || p == QLatin1String("second"))
        return QStringLiteral("second");
    if (p == QLatin1String("ms") || p == QLatin1String("millisecond"))
        return QStringLiteral("millisecond");
    if (p == QLatin1String("mcs") || p == QLatin1String("microsecond"))
        return QStringLiteral("microsecond");
    if (p == QLatin1String("ns") || p == QLatin1String("nanosecond"))
        return QStringLiteral("nanosecond");
    return QString();
}

namespace {

/// A number as a date and time of `type`: days from 1900-01-01, as SQL Server's datetime
/// counts them. False past the dates the type holds (1753 to 9999 for datetime, 1900 to
/// 2079-06-06 for smalldatetime, years 1 to 9999 for the others).
bool numberAsDateTime(double days, const TypeInfo &type, QDateTime *out)
{
    // Well past 9999 either way: kept from the millisecond count below, which would not hold it.
    if (!(std::fabs(days) < 4.0e6))
        return false;
    QDateTime dt = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(std::llround(days * 86400000.0)));
    QDate first(1, 1, 1), last(9999, 12, 31);
    if (type.name == QLatin1String("datetime")) {
        first = QDate(1753, 1, 1);
    } else if (type.name == QLatin1String("smalldatetime")) {
        // Rounded to the minute, as the value will be.
        const QTime t = dt.time();
        const QDateTime minute = QDateTime(dt.date(), QTime(t.hour(), t.minute()), Qt::UTC).addSecs(t.second() >= 30 ? 60 : 0);
        first = QDate(1900, 1, 1);
        last = QDate(2079, 6, 6);
        if (minute.date() < first || minute.date() > last)
            return false;
    }
    if (dt.date() < first || dt.date() > last)
        return false;
    *out = dt;
    return true;
}

bool isNumber(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT;
}

/// SET DATEFORMAT of the connection a function runs on.
DateOrder dateOrderOf(sqlite3_context *c)
{
    const FunctionContext *ctx = ctxOf(c);
    return ctx ? ctx->dateOrder : DateOrder::Mdy;
}

/// False when `v` is not a date: a number past datetime's dates, a text that is none.
bool dateArg(sqlite3_context *c, sqlite3_value *v, QDateTime *out)
{
    if (isNumber(v))
        return numberAsDateTime(sqlite3_value_double(v), makeType(QStringLiteral("datetime")), out);
    return parseDateTime(argText(v), out, dateOrderOf(c));
}

/// The error of a date argument dateArg refused: a number overflows datetime, a text is
/// no date.
QByteArray dateArgError(sqlite3_value *v)
{
    return isNumber(v) ? functionError(Msg::Overflow, "datetime") : functionError(Msg::DateConversion);
}

void fnDateAdd(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    const QString part = datePartName(argText(argv[0]));
    // The number is an int; a fraction is cut off.
    const double number = sqlite3_value_type(argv[1]) == SQLITE_INTEGER ? double(sqlite3_value_int64(argv[1]))
                                                                         : std::trunc(sqlite3_value_double(argv[1]));
    if (!(number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()))
        return sqlite3_result_error(c, functionError(Msg::Overflow, "int").constData(), -1);
    const qint64 n = qint64(number);
    QDateTime d;
    if (!dateArg(c, argv[2], &d))
        return sqlite3_result_error(c, dateArgError(argv[2]).constData(), -1);
    // What a QDateTime does not hold goes on as it was: the fraction past the millisecond
    // and a datetimeoffset's offset.
    qint64 finer = 0;
    int offset = 0;
    bool hasOffset = false;
    if (sqlite3_value_type(argv[2]) == SQLITE_TEXT) {
        QDate day;
        qint64 ticks = 0;
        if (parseDateTicks(argText(argv[2]), &day, &ticks, &offset, &hasOffset, dateOrderOf(c)))
            finer = ticks % tsql::DateTimeValue::kTicksPerMSec;
    }
    if (part == QLatin1String("year"))
        d = d.addYears(int(n));
    else if (part == QLatin1String("quarter"))
        d = d.addMonths(int(3 * n));
    else if (part == QLatin1String("month"))
        d = d.addMonths(int(n));
    else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday"))
        d = d.addDays(n);
    else if (part == QLatin1String("week"))
        d = d.addDays(7 * n);
    else if (part == QLatin1String("hour"))
        d = d.addSecs(3600 * n);
    else if (part == QLatin1String("minute"))
        d = d.addSecs(60 * n);
    else if (part == QLatin1String("second"))
        d = d.addSecs(n);
    else if (part == QLatin1String("millisecond"))
        d = d.addMSecs(n);
    else
        return sqlite3_result_error(c, functionError(Msg::NotDatePartOption, argText(argv[0]), "dateadd").constData(), -1);
    // No date type reaches past 9999 or before year 1.
    if (!d.isValid() || d.date().year() > 9999 || d.date().year() < 1)
        return sqlite3_result_error(c, functionError(Msg::DateAddOverflow, "datetime").constData(), -1);
    if (!finer && !hasOffset)
        return resultText(c, isoDateTime(d));
    const qint64 ticks = qint64(d.time().msecsSinceStartOfDay()) * tsql::DateTimeValue::kTicksPerMSec + finer;
    resultText(c, storedPreciseText(hasOffset ? tsql::DateTimeValue::dateTimeOffset(d.date(), ticks, offset)
                                              : tsql::DateTimeValue::dateTime2(d.date(), ticks)));
}

/// A DATEDIFF argument to 100 ns: its local date and ticks since midnight, and its offset
/// from UTC when it has one. A number counts days from 1900-01-01, as a datetime does.
bool dateTicksArg(sqlite3_context *c, sqlite3_value *v, QDate *date, qint64 *ticks, int *offset, bool *hasOffset)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT) {
        QDateTime d;
        if (!dateArg(c, v, &d))
            return false;
        *date = d.date();
        *ticks = qint64(d.time().msecsSinceStartOfDay()) * tsql::DateTimeValue::kTicksPerMSec;
        *offset = 0;
        *hasOffset = false;
        return true;
    }
    return parseDateTicks(argText(v), date, ticks, offset, hasOffset, dateOrderOf(c));
}

void fnDateDiff(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    const QString part = datePartName(argText(argv[0]));
    QDate dayA, dayB;
    qint64 ticksA = 0, ticksB = 0;
    int offsetA = 0, offsetB = 0;
    bool zoneA = false, zoneB = false;
    const bool firstDate = dateTicksArg(c, argv[1], &dayA, &ticksA, &offsetA, &zoneA);
    if (!firstDate || !dateTicksArg(c, argv[2], &dayB, &ticksB, &offsetB, &zoneB))
        return sqlite3_result_error(c, dateArgError(firstDate ? argv[2] : argv[1]).constData(), -1);
    using DT = tsql::DateTimeValue;
    // Ticks since the start of the calendar. With a datetimeoffset among them both count in
    // UTC (a value without an offset is at +00:00), and so do their dates.
    qint64 a = dayA.toJulianDay() * DT::kTicksPerDay + ticksA;
    qint64 b = dayB.toJulianDay() * DT::kTicksPerDay + ticksB;
    if (zoneA || zoneB) {
        a -= qint64(offsetA) * 60 * DT::kTicksPerSecond;
        b -= qint64(offsetB) * 60 * DT::kTicksPerSecond;
        dayA = QDate::fromJulianDay(a / DT::kTicksPerDay);
        dayB = QDate::fromJulianDay(b / DT::kTicksPerDay);
    }
    // DATEDIFF counts the boundaries of its part crossed between the two, not whole units
    // elapsed: one tick from 10:00:00.9999999 to 10:00:01 crosses a second.
    auto crossed = [&](qint64 unit) { return b / unit - a / unit; };
    qint64 r = 0;
    if (part == QLatin1String("year"))
        r = dayB.year() - dayA.year();
    else if (part == QLatin1String("quarter"))
        r = (dayB.year() * 4 + (dayB.month() - 1) / 3) - (dayA.year() * 4 + (dayA.month() - 1) / 3);
    else if (part == QLatin1String("month"))
        r = (dayB.year() * 12 + dayB.month()) - (dayA.year() * 12 + dayA.month());
    else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday"))
        r = crossed(DT::kTicksPerDay);
    else if (part == QLatin1String("week"))  // weeks start on Sunday, whatever SET DATEFIRST says
        r = (dayA.addDays(-(dayA.dayOfWeek() % 7)).daysTo(dayB.addDays(-(dayB.dayOfWeek() % 7)))) / 7;
    else if (part == QLatin1String("hour"))
        r = crossed(3600 * DT::kTicksPerSecond);
    else if (part == QLatin1String("minute"))
        r = crossed(60 * DT::kTicksPerSecond);
    else if (part == QLatin1String("second"))
        r = crossed(DT::kTicksPerSecond);
    else if (part == QLatin1String("millisecond"))
        r = crossed(DT::kTicksPerMSec);
    else if (part == QLatin1String("microsecond"))
        r = crossed(10);
    else if (part == QLatin1String("nanosecond"))
        r = std::abs(b - a) > std::numeric_limits<qint32>::max() ? b - a : (b - a) * 100;  // a tick is 100 ns
    else
        return sqlite3_result_error(c, functionError(Msg::NotDatePartOption, argText(argv[0]), "datediff").constData(), -1);
    // The answer is an int.
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        return sqlite3_result_error(c, functionError(Msg::DateDiffOverflow).constData(), -1);
    sqlite3_result_int64(c, r);
}

qint64 datePart(const QString &part, const QDateTime &d, bool *ok)
{
    *ok = true;
    if (part == QLatin1String("year"))
        return d.date().year();
    if (part == QLatin1String("quarter"))
        return (d.date().month() - 1) / 3 + 1;
    if (part == QLatin1String("month"))
        return d.date().month();
    if (part == QLatin1String("dayofyear"))
        return d.date().dayOfYear();
    if (part == QLatin1String("day"))
        return d.date().day();
    if (part == QLatin1String("week"))
        return (d.date().dayOfYear() + QDate(d.date().year(), 1, 1).dayOfWeek() % 7 - 1) / 7 + 1;
    if (part == QLatin1String("weekday"))
        return d.date().dayOfWeek() % 7 + 1;
    if (part == QLatin1String("iso_week"))  // ISO 8601: weeks from Monday, week 1 holds the first Thursday
        return d.date().weekNumber();
    if (part == QLatin1String("hour"))
        return d.time().hour();
    if (part == QLatin1String("minute"))
        return d.time().minute();
    if (part == QLatin1String("second"))
        return d.time().second();
    if (part == QLatin1String("millisecond"))
        return d.time().msec();
    *ok = false;
    return 0;
}

/// DATEPART(part, d), or YEAR/MONTH/DAY(d) for a `fixed` part.
void datePartOf(sqlite3_context *c, const char *fixed, int argc, sqlite3_value **argv)
{
    sqlite3_value *dv = fixed ? argv[0] : argv[1];
    if (argNull(dv) || argc < (fixed ? 1 : 2))
        return sqlite3_result_null(c);
    const QString part = fixed ? QString::fromLatin1(fixed) : datePartName(argText(argv[0]));
    QDateTime d;
    if (!dateArg(c, dv, &d))
        return sqlite3_result_error(c, dateArgError(dv).constData(), -1);
    // Parts finer than a millisecond, and a datetimeoffset's offset, are not kept in the value
    // read here: refused by name rather than answered 0.
    if (part == QLatin1String("microsecond") || part == QLatin1String("nanosecond") || part == QLatin1String("tzoffset"))
        return sqlite3_result_error(c, functionError(Msg::NotSupported, "DATEPART", QStringLiteral("DATEPART of %1").arg(part)).constData(), -1);
    bool ok = false;
    const qint64 v = datePart(part, d, &ok);
    if (!ok)
        return sqlite3_result_error(c, functionError(Msg::NotDatePartOption, argText(argv[0]), "datepart").constData(), -1);
    sqlite3_result_int64(c, v);
}

void fnDatePart(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    datePartOf(c, nullptr, argc, argv);
}

/// DATENAME(part, d): the month's and the weekday's English names (us_english), the other
/// parts' numbers as text; an nvarchar.
void fnDateName(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (argc < 2 || argNull(argv[1]))
        return sqlite3_result_null(c);
    const QString part = datePartName(argText(argv[0]));
    if (part == QLatin1String("month") || part == QLatin1String("weekday")) {
        QDateTime d;
        if (!dateArg(c, argv[1], &d))
            return sqlite3_result_error(c, dateArgError(argv[1]).constData(), -1);
        static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
        static const char *const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        return resultText(c, QString::fromLatin1(part == QLatin1String("month") ? months[d.date().month() - 1]
                                                                                : days[d.date().dayOfWeek() - 1]));
    }
    if (part == QLatin1String("microsecond") || part == QLatin1String("nanosecond") || part == QLatin1String("tzoffset"))
        return sqlite3_result_error(c, functionError(Msg::NotSupported, "DATENAME", QStringLiteral("DATENAME of %1").arg(part)).constData(), -1);
    QDateTime d;
    if (!dateArg(c, argv[1], &d))
        return sqlite3_result_error(c, dateArgError(argv[1]).constData(), -1);
    bool ok = false;
    const qint64 v = datePart(part, d, &ok);
    if (!ok)
        return sqlite3_result_error(c, functionError(Msg::NotDatePartOption, argText(argv[0]), "datename").constData(), -1);
    resultText(c, QString::number(v));
}

void fnYear(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    datePartOf(c, "year", argc, argv);
}

void fnMonth(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    datePartOf(c, "month", argc, argv);
}

void fnDay(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    datePartOf(c, "day", argc, argv);
}

// --- conversion --------------------------------------------------------------------------

} // namespace

TypeInfo parseTypeText(const QString &text)
{
    // "nvarchar(50)", "decimal(18, 2)", "varchar(max)", "int"
    const int open = int(text.indexOf(u'('));
    const QString name = (open < 0 ? text : text.left(open)).trimmed();
    int a1 = -1, a2 = -1;
    bool isMax = false;
    if (open >= 0) {
        const QString args = text.mid(open + 1, text.lastIndexOf(u')') - open - 1);
        const QStringList parts = args.split(u',');
        if (!parts.isEmpty()) {
            if (parts.at(0).trimmed().compare(QLatin1String("max"), Qt::CaseInsensitive) == 0)
                isMax = true;
            else
                a1 = parts.at(0).trimmed().toInt();
        }
        if (parts.size() > 1)
            a2 = parts.at(1).trimmed().toInt();
    }
    return makeType(name, a1, a2, isMax);
}

namespace {

const TypeInfo &cachedType(sqlite3_value *v)
{
    // One small cache per thread: call sites share it, unlike SQLite's per-site aux data.
    thread_local QHash<QByteArray, TypeInfo> cache;
    const QByteArray key(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, parseTypeText(QString::fromUtf8(key)));
    return it.value();
}

void fnConvert(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    // qvn_cast(value, 'type', strict [, style])
    const TypeInfo &type = cachedType(argv[1]);
    if (!type.valid) {
        return sqlite3_result_error(c, functionError(Msg::UndefinedType, argText(argv[1])).constData(), -1);
    }
    // Flags: 1 stores into a column (strict), 2 says the value is an exact number even when
    // it arrives as text (a wide decimal column keeps its digits as text), 4 that a text is
    // written as text (a literal, a character value), never this server's text of a date.
    const int flags = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    const bool strict = (flags & 1) != 0;
    const FunctionContext *ctx = ctxOf(c);
    const DateTexts dates{ctx ? ctx->dateOrder : DateOrder::Mdy, (flags & 4) != 0};
    // CONVERT with a NULL style answers NULL (CAST and CONVERT page).
    if (argc > 3 && argNull(argv[3]))
        return sqlite3_result_null(c);
    const int style = argc > 3 ? sqlite3_value_int(argv[3]) : 0;
    // qvn_cast(value, 'type', flags, style, 'source type'): a date or time written as text.
    const TypeInfo *source = argc > 4 ? &cachedType(argv[4]) : nullptr;
    int errNumber = 0;
    QString errText;
    if ((flags & 2) && sqlite3_value_type(argv[0]) == SQLITE_TEXT && !type.isExactNumeric() && !type.isCharacter()) {
        Decimal dec;
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        if (Decimal::parse(text, sqlite3_value_bytes(argv[0]), &dec)) {
            QVariant number = dec.toDouble();
            if (type.isInteger()) {
                // Whole part, cut toward zero as a conversion to an integer type does.
                Decimal whole = dec;
                for (int k = 0; k < dec.scale; ++k)
                    whole.units /= 10;
                whole.scale = 0;
                qint64 n = 0;
                if (whole.toInteger(&n))
                    number = qlonglong(n);
            }
            const TypeInfo numeric = makeType(QStringLiteral("numeric"));
            const QVariant out = convertValue(number, type, strict, style, &errNumber, &errText, &numeric);
            if (errNumber) {
                const QString msg = QStringLiteral("#%1#%2").arg(errNumber).arg(errText);
                return sqlite3_result_error(c, msg.toUtf8().constData(), -1);
            }
            return resultVariant(c, out);
        }
    }
    // Plain integers into an integer column need no work (the common case of a bulk load).
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && type.name == QLatin1String("int")) {
        const qint64 v = sqlite3_value_int64(argv[0]);
        if (v >= INT_MIN && v <= INT_MAX)
            return sqlite3_result_int64(c, v);
    }
    if (style == 0 && !source && sqlite3_value_type(argv[0]) == SQLITE_TEXT && (type.name == QLatin1String("nvarchar") || type.name == QLatin1String("varchar"))) {
        const int bytes = sqlite3_value_bytes(argv[0]);
        // UTF-8 bytes >= characters; a varchar takes ASCII text as it is.
        const auto ascii = [&]() {
            const unsigned char *p = sqlite3_value_text(argv[0]);
            return std::all_of(p, p + bytes, [](unsigned char ch) { return ch < 0x80; });
        };
        if ((type.prec < 0 || bytes <= type.prec) && (type.name == QLatin1String("nvarchar") || ascii()))
            return sqlite3_result_value(c, argv[0]);
    }
    const QVariant out = convertValue(valueOf(argv[0]), type, strict, style, &errNumber, &errText, source, dates);
    if (errNumber) {
        const QString msg = QStringLiteral("#%1#%2").arg(errNumber).arg(errText);
        return sqlite3_result_error(c, msg.toUtf8().constData(), -1);
    }
    resultVariant(c, out);
}

// --- exact arithmetic ------------------------------------------------------------------------

static bool decimalOf(sqlite3_value *v, Decimal *out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        *out = Decimal::fromInteger(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        return Decimal::fromDouble(sqlite3_value_double(v), out);
    case SQLITE_TEXT:
        return Decimal::parse(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v), out);
    default:
        return false;
    }
}

void fnDecimalText(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_dectext(number): the exact text of a number, for ordering by value.
    Decimal d;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !decimalOf(argv[0], &d))
        return sqlite3_result_value(c, argv[0]);
    const QByteArray text = d.toText();
    sqlite3_result_text(c, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

/// What decimalOf reads of an operand of checked arithmetic.
static bool arithDecimal(const ArithValue &v, Decimal *out)
{
    if (v.arg)
        return decimalOf(v.arg, out);
    switch (v.type) {
    case SQLITE_INTEGER:
        *out = Decimal::fromInteger(v.whole);
        return true;
    case SQLITE_FLOAT:
        return Decimal::fromDouble(v.real, out);
    case SQLITE_TEXT:
        return Decimal::parse(v.text.constData(), v.text.size(), out);
    default:
        return false;
    }
}

/// A step on exact numbers: + - * / % as SQL Server works them out, into the result type the
/// rewriter gave (decimal(p,s) or money). False with `error` set when it fails.
static bool exactStep(char op, const ArithValue &x, const ArithValue &y, const TypeInfo &type, ArithValue *r, QByteArray *error)
{
    if (x.isNull() || y.isNull()) {
        *r = ArithValue();
        return true;
    }
    const int scale = type.scale < 0 ? 0 : type.scale;
    const auto overflow = [&]() {
        const bool money = type.name == QLatin1String("money") || type.name == QLatin1String("smallmoney");
        *error = functionError(Msg::Overflow, money ? "money" : "numeric");
        return false;
    };
    Decimal a, b;
    if (!arithDecimal(x, &a) || !arithDecimal(y, &b)) {
        *error = functionError(Msg::NvarcharConversion, "nvarchar", "numeric");
        return false;
    }
    bool ok = true, byZero = false;
    switch (op) {
    case '+':
        ok = a.add(b, scale);
        break;
    case '-':
        b.units = -b.units;
        ok = a.add(b, scale);
        break;
    case '*':
        ok = a.multiply(b, qMax(scale, 0));
        break;
    case '/':
        ok = a.divide(b, scale, &byZero);
        break;
    case '%':
        ok = a.modulo(b, &byZero);
        break;
    default:
        *error = "qvn_arith: unknown operator";
        return false;
    }
    if (byZero) {
        *error = functionError(Msg::DivideByZero);
        return false;
    }
    if (!ok || !a.rescale(scale) || !fitsExactType(a, type))
        return overflow();
    // As the value travels between calls: a number while a double carries it, else its text.
    if (a.significantDigits() <= 15) {
        qint64 n = 0;
        *r = a.scale == 0 && a.toInteger(&n) ? ArithValue::ofWhole(n) : ArithValue::ofReal(a.toDouble());
    } else {
        *r = ArithValue();
        r->type = SQLITE_TEXT;
        r->text = a.toText();
    }
    return true;
}

void fnArithmetic(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_arith('op', a, b, 'result type'): one step on exact numbers (exactStep).
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const char op = *reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    ArithValue r;
    QByteArray error;
    if (!exactStep(op, ArithValue::of(argv[1]), ArithValue::of(argv[2]), cachedType(argv[3]), &r, &error))
        return sqlite3_result_error(c, error.constData(), int(error.size()));
    r.result(c);
}

/// An operand of a step in real: any number, exact text included, as a double.
static bool realOperand(const ArithValue &v, double *out)
{
    const int type = v.arg ? sqlite3_value_type(v.arg) : v.type;
    switch (type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        *out = v.toDouble();
        return true;
    case SQLITE_TEXT: {
        Decimal d;
        if (!arithDecimal(v, &d))
            return false;
        *out = d.toDouble();
        return true;
    }
    default:
        return false;
    }
}

/// A step whose type is real. Both operands are converted to real (single precision); the
/// step is worked out in double, which holds the exact result of + - * of two singles and
/// rounds / once more finely, and its result is rounded to single precision: IEEE single
/// arithmetic, as SQL Server computes real.
static bool realStep(char op, const ArithValue &x, const ArithValue &y, ArithValue *r, QByteArray *error)
{
    if (x.isNull() || y.isNull()) {
        *r = ArithValue();
        return true;
    }
    double a = 0, b = 0;
    if (!realOperand(x, &a) || !realOperand(y, &b)) {
        *error = functionError(Msg::NvarcharConversion, "nvarchar", "real");
        return false;
    }
    const double p = double(float(a)), q = double(float(b));
    double v = 0;
    switch (op) {
    case '+':
        v = p + q;
        break;
    case '-':
        v = p - q;
        break;
    case '*':
        v = p * q;
        break;
    case '/':
        if (q == 0) {
            *error = functionError(Msg::DivideByZero);
            return false;
        }
        v = p / q;
        break;
    case '%':
        *error = functionError(Msg::InvalidOperand, "real", "modulo");
        return false;
    default:
        *error = "qvn_real: unknown operator";
        return false;
    }
    const float single = float(v);
    if (std::isinf(single) || std::isnan(single)) {
        *error = functionError(Msg::Overflow, "real");
        return false;
    }
    *r = ArithValue::ofReal(double(single));
    return true;
}

void fnRealArith(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_real('op', a, b): one step whose type is real (realStep).
    const char op = *reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    ArithValue r;
    QByteArray error;
    if (!realStep(op, ArithValue::of(argv[1]), ArithValue::of(argv[2]), &r, &error))
        return sqlite3_result_error(c, error.constData(), int(error.size()));
    r.result(c);
}

/// The steps of a qvn_calc program, read once per statement.
struct CalcProgram {
    struct Step {
        char op = 0;      ///< 0 takes the next argument; + - * / % on the two last values; 'n' negates the last
        int bits = 0;     ///< 32 or 64 for whole numbers, 0 for exact ones
        TypeInfo type;    ///< the exact result type
    };
    std::vector<Step> steps;
    int arguments = 0;
    bool valid = false;
    bool wholeOnly = true;  ///< every step on whole numbers
};

static CalcProgram *readCalcProgram(sqlite3_value *v)
{
    // Steps apart by blanks: "v" takes the next argument, else an operator and the result
    // type, "32" / "64" for int / bigint or an exact type's text ("+32", "*decimal(12,2)",
    // "nmoney").
    auto *program = new CalcProgram;
    const QByteArray text(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    int depth = 0;
    program->valid = !text.isEmpty();
    for (const QByteArray &word : text.split(' ')) {
        CalcProgram::Step step;
        if (word == "v") {
            ++program->arguments;
            ++depth;
        } else if (word.size() >= 2 && QByteArray("+-*/%n").contains(word.at(0))) {
            step.op = word.at(0);
            const QByteArray rest = word.mid(1);
            if (rest == "32" || rest == "64") {
                step.bits = rest.toInt();
            } else {
                step.type = parseTypeText(QString::fromLatin1(rest));
                program->wholeOnly = false;
            }
            program->valid = program->valid && (step.bits || step.type.valid);
            depth -= step.op == 'n' ? 0 : 1;
            program->valid = program->valid && depth >= 1;
        } else {
            program->valid = false;
        }
        program->steps.push_back(step);
    }
    program->valid = program->valid && depth == 1;
    return program;
}

/// runCalc for whole numbers that all are whole numbers: false, with nothing answered, as
/// soon as one is not (the general way then starts again; it meets the same steps in the
/// same order, so the same first error).
static bool runWholeCalc(sqlite3_context *c, const CalcProgram &program, sqlite3_value **argv)
{
    struct Whole {
        qint64 v;
        bool null;
    };
    QVarLengthArray<Whole, 32> stack;
    int next = 0;
    for (const CalcProgram::Step &step : program.steps) {
        if (!step.op) {
            sqlite3_value *a = argv[next++];
            if (sqlite3_value_type(a) == SQLITE_NULL)
                stack.append({0, true});
            else if (sqlite3_value_numeric_type(a) == SQLITE_INTEGER)
                stack.append({sqlite3_value_int64(a), false});
            else
                return false;
            continue;
        }
        Whole &x = step.op == 'n' ? stack.last() : stack[stack.size() - 2];
        const Whole y = step.op == 'n' ? Whole{0, false} : stack.last();
        if (step.op != 'n')
            stack.removeLast();
        if (x.null || y.null) {
            x.null = true;
            continue;
        }
        const WholeStep outcome = wholeStep(step.op, x.v, y.v, step.bits, &x.v);
        if (outcome != WholeStep::Done) {
            const QByteArray error = wholeStepError(outcome, step.bits);
            sqlite3_result_error(c, error.constData(), int(error.size()));
            return true;
        }
    }
    if (stack.last().null)
        sqlite3_result_null(c);
    else
        sqlite3_result_int64(c, stack.last().v);
    return true;
}

static void runCalc(sqlite3_context *c, const CalcProgram &program, int argc, sqlite3_value **argv)
{
    if (!program.valid || program.arguments != argc - 1)
        return sqlite3_result_error(c, "qvn_calc: bad program", -1);
    if (program.wholeOnly && runWholeCalc(c, program, argv))
        return;
    QVarLengthArray<ArithValue, 16> stack;
    int next = 0;
    QByteArray error;
    for (const CalcProgram::Step &step : program.steps) {
        if (!step.op) {
            stack.append(ArithValue::of(argv[next++]));
            continue;
        }
        ArithValue r;
        bool ok;
        const bool real = !step.bits && step.type.name == QLatin1String("real");
        if (step.op == 'n') {
            const ArithValue zero = ArithValue::ofWhole(0);
            ok = step.bits ? intStep('n', stack.last(), zero, step.bits, &r, &error)
                 : real    ? realStep('-', zero, stack.last(), &r, &error)
                           : exactStep('-', zero, stack.last(), step.type, &r, &error);
        } else {
            const ArithValue &a = stack.at(stack.size() - 2);
            const ArithValue &b = stack.last();
            ok = step.bits ? intStep(step.op, a, b, step.bits, &r, &error)
                 : real    ? realStep(step.op, a, b, &r, &error)
                           : exactStep(step.op, a, b, step.type, &r, &error);
            stack.removeLast();
        }
        if (!ok)
            return sqlite3_result_error(c, error.constData(), int(error.size()));
        stack.last() = std::move(r);
    }
    stack.last().result(c);
}

void fnCalc(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    // qvn_calc(a, b, ..., 'program'): a whole expression of whole, exact and real numbers in one
    // call, step by step from the left as the same steps one qvn_int / qvn_arith call each
    // would answer, so that a long expression does not nest a call per operator. (A call
    // nested as the first argument takes the least of SQLite's parser.)
    if (argc < 2)
        return sqlite3_result_error(c, "qvn_calc: bad program", -1);
    if (const auto *kept = static_cast<const CalcProgram *>(sqlite3_get_auxdata(c, argc - 1)))
        return runCalc(c, *kept, argc, argv);
    CalcProgram *program = readCalcProgram(argv[argc - 1]);
    runCalc(c, *program, argc, argv);
    // SQLite keeps the program with the statement while its text stays the same.
    sqlite3_set_auxdata(c, argc - 1, program, [](void *p) { delete static_cast<CalcProgram *>(p); });
}

/// qvn_divisor(x): x, or error 8134 when it is zero (a float divided by zero).
void fnDivisor(sqlite3_context *c, int, sqlite3_value **argv)
{
    const int type = sqlite3_value_numeric_type(argv[0]);
    if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && sqlite3_value_double(argv[0]) == 0)
        return sqlite3_result_error(c, functionError(Msg::DivideByZero).constData(), -1);
    sqlite3_result_value(c, argv[0]);
}

/// qvn_div('op', a, b): a / b or a % b as SQLite reckons them, where a NULL on either side
/// answers NULL before a zero divisor is error 8134 (NULL / 0 is NULL).
void fnDivide(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    const char op = *reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int lt = sqlite3_value_numeric_type(argv[1]);
    const int rt = sqlite3_value_numeric_type(argv[2]);
    if ((rt == SQLITE_INTEGER || rt == SQLITE_FLOAT) && sqlite3_value_double(argv[2]) == 0)
        return sqlite3_result_error(c, functionError(Msg::DivideByZero).constData(), -1);
    if (lt == SQLITE_INTEGER && rt == SQLITE_INTEGER) {
        const qint64 x = sqlite3_value_int64(argv[1]);
        const qint64 y = sqlite3_value_int64(argv[2]);
        if (y == -1)
            return sqlite3_result_int64(c, op == '%' ? 0 : qint64(0 - quint64(x)));
        return sqlite3_result_int64(c, op == '%' ? x % y : x / y);
    }
    const double x = sqlite3_value_double(argv[1]);
    const double y = sqlite3_value_double(argv[2]);
    sqlite3_result_double(c, op == '%' ? std::fmod(x, y) : x / y);
}

/// qvn_datedays(d): a stored date and time as days since 1900-01-01, the fraction its time
/// of day, as a datetime counts when numbers are added to it or it is cast to float.
void fnDateDays(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    QDate day;
    qint64 ticks = 0;
    int offset = 0;
    bool hasOffset = false;
    if (!parseDateTicks(argText(argv[0]), &day, &ticks, &offset, &hasOffset))
        return sqlite3_result_error(c, functionError(Msg::DateConversion).constData(), -1);
    const double days = double(day.toJulianDay() - QDate(1900, 1, 1).toJulianDay())
                      + double(ticks) / double(tsql::DateTimeValue::kTicksPerDay);
    sqlite3_result_double(c, days);
}

/// qvn_round(x, places, 'type'): ROUND in the type of its first argument, as SQL Server
/// rounds: half away from zero, to places after the point or (negative) before it; an exact
/// value keeps its scale and fails when the rounded value needs more digits than its type
/// holds (ROUND(744.0, -3) is an overflow of numeric(4,1)).
void fnRound(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    const qint64 places = sqlite3_value_int64(argv[1]);
    const TypeInfo &type = cachedType(argv[2]);
    const bool money = type.name == QLatin1String("money") || type.name == QLatin1String("smallmoney");
    const auto fail = [&](const char *typeName) {
        const QByteArray error = functionError(Msg::Overflow, typeName);
        sqlite3_result_error(c, error.constData(), int(error.size()));
    };
    // Half away from zero at `drop` digits below the last of `units`; false past 38 digits.
    const auto roundUnits = [](__int128 *units, qint64 drop) {
        if (drop <= 0)
            return true;
        if (drop > Decimal::kMaxDigits) {
            *units = 0;
            return true;
        }
        __int128 p10 = 1;
        for (qint64 k = 0; k < drop; ++k)
            p10 *= 10;
        __int128 q = *units / p10;
        const __int128 rem = *units % p10;
        if ((rem < 0 ? -rem : rem) * 2 >= p10)
            q += *units < 0 ? -1 : 1;
        *units = q * p10;
        return true;
    };
    if (type.isInteger()) {
        __int128 v = sqlite3_value_int64(argv[0]);
        roundUnits(&v, -places);
        const bool big = type.name == QLatin1String("bigint");
        if (v > (big ? __int128(LLONG_MAX) : __int128(INT_MAX)) || v < (big ? __int128(LLONG_MIN) : __int128(INT_MIN)))
            return fail(big ? "bigint" : "int");
        return sqlite3_result_int64(c, qint64(v));
    }
    if (type.isExactNumeric() || money) {
        Decimal d;
        if (!decimalOf(argv[0], &d) || !d.rescale(type.scale < 0 ? d.scale : type.scale))
            return fail(money ? "money" : "numeric");
        roundUnits(&d.units, d.scale - places);
        if (!fitsExactType(d, type))
            return fail(money ? "money" : "numeric");
        ArithValue r;
        if (d.significantDigits() <= 15) {
            qint64 n = 0;
            r = d.scale == 0 && d.toInteger(&n) ? ArithValue::ofWhole(n) : ArithValue::ofReal(d.toDouble());
        } else {
            r.type = SQLITE_TEXT;
            r.text = d.toText();
        }
        return r.result(c);
    }
    // A float: to places after the point as SQLite's round does, before it by powers of ten.
    const double x = sqlite3_value_double(argv[0]);
    if (places >= 0) {
        if (places > 300)
            return sqlite3_result_double(c, x);
        const double p10 = std::pow(10.0, double(places));
        const double r = std::round(x * p10) / p10;
        return sqlite3_result_double(c, std::isfinite(r) ? r : x);
    }
    const double p10 = std::pow(10.0, double(-places));
    return sqlite3_result_double(c, std::isfinite(p10) ? std::round(x / p10) * p10 : 0.0);
}

// --- SUM and AVG ---------------------------------------------------------------------------

// SUM and AVG add exactly, as SQL Server does for integers and decimals: integers stay whole
// numbers (AVG of integers cuts toward zero), exact decimals keep their scale (AVG at least
// six places), and a double makes the answer a double. The state starts zeroed.
struct SumState {
    Decimal exact;
    double approx;        // doubles too large or small for 38 digits
    qint64 count;
    int textScale;
    bool anyText;
    bool anyDouble;
    bool failed;
};

// SQLite's aggregate memory is aligned for 8 bytes; the 128-bit sum needs 16.
static SumState *sumState(sqlite3_context *c, bool create)
{
    void *raw = sqlite3_aggregate_context(c, create ? int(sizeof(SumState) + alignof(SumState)) : 0);
    if (!raw)
        return nullptr;
    const quintptr a = alignof(SumState);
    return reinterpret_cast<SumState *>((quintptr(raw) + a - 1) & ~(a - 1));
}

static bool sumAdd(sqlite3_context *c, sqlite3_value *v, bool subtract, const char *op)
{
    SumState *st = sumState(c, true);
    if (!st || st->failed)
        return false;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return true;
    Decimal d;
    bool exact = true;
    double approx = 0;
    if (type == SQLITE_FLOAT) {
        // A double too large or small for 38 digits is added as a double.
        st->anyDouble = true;
        approx = sqlite3_value_double(v);
        exact = decimalOf(v, &d);
    } else if (decimalOf(v, &d)) {
        if (type == SQLITE_TEXT) {
            st->anyText = true;
            st->textScale = qMax(st->textScale, d.scale);
        }
    } else {
        st->failed = true;
        sqlite3_result_error(c, functionError(Msg::InvalidOperand, type == SQLITE_BLOB ? "varbinary" : "nvarchar", op).constData(), -1);
        return false;
    }
    if (subtract) {
        d.units = -d.units;
        approx = -approx;
    }
    st->count += subtract ? -1 : 1;
    if (!exact) {
        st->approx += approx;
        return true;
    }
    if (!st->exact.add(d)) {
        st->failed = true;
        sqlite3_result_error(c, functionError(Msg::Overflow, "numeric").constData(), -1);
        return false;
    }
    return true;
}

static void sumResult(sqlite3_context *c, bool average)
{
    SumState *st = sumState(c, false);
    if (!st || st->count <= 0)
        return sqlite3_result_null(c);
    if (st->failed)
        return;
    Decimal total = st->exact;
    if (st->anyDouble) {
        const double sum = total.toDouble() + st->approx;
        return sqlite3_result_double(c, average ? sum / double(st->count) : sum);
    }
    if (st->anyText) {
        const int scale = average ? qMax(st->textScale, 6) : st->textScale;
        bool byZero = false;
        if ((average && !total.divide(Decimal::fromInteger(st->count), scale, &byZero)) || !total.rescale(scale))
            return sqlite3_result_error(c, functionError(Msg::Overflow, "numeric").constData(), -1);
        const QByteArray text = total.toText();
        return sqlite3_result_text(c, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    if (average) {
        // Integer division, cut toward zero.
        total.units /= st->count;
    }
    qint64 n = 0;
    if (!total.toInteger(&n))
        return sqlite3_result_error(c, functionError(Msg::Overflow, "bigint").constData(), -1);
    sqlite3_result_int64(c, n);
}

static void sumStep(sqlite3_context *c, int, sqlite3_value **argv)
{
    sumAdd(c, argv[0], false, "sum");
}
static void avgStep(sqlite3_context *c, int, sqlite3_value **argv)
{
    sumAdd(c, argv[0], false, "avg");
}
static void sumInverse(sqlite3_context *c, int, sqlite3_value **argv)
{
    sumAdd(c, argv[0], true, "sum");
}
static void sumFinal(sqlite3_context *c)
{
    sumResult(c, false);
}
static void avgFinal(sqlite3_context *c)
{
    sumResult(c, true);
}

// A scalar subquery's value (qvn_single): its one row's value, NULL for none, Msg 512 for a
// second row (SQLite itself would take the first).
struct SingleState {
    sqlite3_value *value;
    bool seen;
};
static void singleStep(sqlite3_context *c, int, sqlite3_value **argv)
{
    auto *st = static_cast<SingleState *>(sqlite3_aggregate_context(c, sizeof(SingleState)));
    if (!st)
        return sqlite3_result_error_nomem(c);
    if (st->seen) {
        static const QByteArray text = functionError(Msg::SubqueryMultipleRows);
        return sqlite3_result_error(c, text.constData(), -1);
    }
    st->seen = true;
    st->value = sqlite3_value_dup(argv[0]);
}
static void singleFinal(sqlite3_context *c)
{
    auto *st = static_cast<SingleState *>(sqlite3_aggregate_context(c, 0));
    if (!st || !st->value)
        return sqlite3_result_null(c);
    sqlite3_result_value(c, st->value);
    sqlite3_value_free(st->value);
    st->value = nullptr;
}

// --- catalog functions ---------------------------------------------------------------------

QVariant queryOne(FunctionContext *ctx, const QString &sql, const QVariantList &binds)
{
    sqlite3_stmt *s = ctx->prepare(sql);
    if (!s)
        return QVariant();
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &b = binds.at(i);
        if (b.typeId() == QMetaType::QString)
            sqlite3_bind_text(s, i + 1, b.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        else if (b.isNull())
            sqlite3_bind_null(s, i + 1);
        else
            sqlite3_bind_int64(s, i + 1, b.toLongLong());
    }
    QVariant out;
    if (sqlite3_step(s) == SQLITE_ROW) {
        switch (sqlite3_column_type(s, 0)) {
        case SQLITE_INTEGER:
            out = qlonglong(sqlite3_column_int64(s, 0));
            break;
        case SQLITE_FLOAT:
            out = sqlite3_column_double(s, 0);
            break;
        case SQLITE_NULL:
            break;
        default:
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        }
    }
    sqlite3_reset(s);
    return out;
}

/// Object id of a name as object_id() resolves it; 0 when none.
qint64 resolveObjectName(FunctionContext *ctx, const QString &text)
{
    const QStringList parts = splitObjectName(text);
    if (parts.isEmpty() || parts.size() > 3)
        return 0;
    const QString name = parts.last();
    QString schema = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    if (parts.size() == 3 && !parts.first().isEmpty()
        && parts.first().compare(ctx->databaseName, Qt::CaseInsensitive) != 0)
        return 0;
    if (schema.isEmpty())
        schema = QStringLiteral("dbo");
    const QVariant v = queryOne(ctx,
                                QStringLiteral("SELECT o.id FROM main.qvn_obj o JOIN main.qvn_schema s ON s.schema_id = o.schema_id "
                                               "WHERE o.name = ?1 AND s.name = ?2 AND o.xtype NOT IN ('S') LIMIT 1"),
                                {name, schema});
    if (v.isValid())
        return v.toLongLong();
    // System tables answer to their bare names too.
    const QVariant sys = queryOne(ctx, QStringLiteral("SELECT id FROM main.qvn_obj WHERE name = ?1 AND is_ms_shipped = 1 LIMIT 1"), {name});
    return sys.isValid() ? sys.toLongLong() : 0;
}

void fnObjectId(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    FunctionContext *ctx = ctxOf(c);
    const qint64 id = resolveObjectName(ctx, argText(argv[0]));
    if (!id)
        return sqlite3_result_null(c);
    if (argc > 1 && !argNull(argv[1])) {
        const QVariant x = queryOne(ctx, QStringLiteral("SELECT rtrim(xtype) FROM main.qvn_obj WHERE id = ?1"), {id});
        if (x.toString().compare(argText(argv[1]).trimmed(), Qt::CaseInsensitive) != 0)
            return sqlite3_result_null(c);
    }
    sqlite3_result_int64(c, id);
}

void fnObjectName(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    resultVariant(c, queryOne(ctxOf(c), QStringLiteral("SELECT name FROM main.qvn_obj WHERE id = ?1"), {qlonglong(sqlite3_value_int64(argv[0]))}));
}

void fnObjectSchemaName(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    resultVariant(c, queryOne(ctxOf(c),
                              QStringLiteral("SELECT s.name FROM main.qvn_obj o JOIN main.qvn_schema s ON s.schema_id = o.schema_id WHERE o.id = ?1"),
                              {qlonglong(sqlite3_value_int64(argv[0]))}));
}

void fnSchemaName(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (argc == 0)
        return resultText(c, QStringLiteral("dbo"));
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    FunctionContext *ctx = ctxOf(c);
    const qint64 id = sqlite3_value_int64(argv[0]);
    const bool memo = ctx->memosUsable();
    if (memo) {
        const auto known = ctx->schemaNames.constFind(id);
        if (known != ctx->schemaNames.constEnd())
            return resultVariant(c, *known);
    }
    const QVariant name = queryOne(ctx, QStringLiteral("SELECT name FROM main.qvn_schema WHERE schema_id = ?1"), {qlonglong(id)});
    if (memo)
        ctx->schemaNames.insert(id, name);
    resultVariant(c, name);
}

void fnUserName(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (argc == 0)
        return resultText(c, QStringLiteral("dbo"));
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    resultVariant(c, queryOne(ctxOf(c), QStringLiteral("SELECT name FROM main.qvn_principal WHERE principal_id = ?1"),
                              {qlonglong(sqlite3_value_int64(argv[0]))}));
}

void fnObjectProperty(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]))
        return sqlite3_result_null(c);
    FunctionContext *ctx = ctxOf(c);
    const qint64 id = sqlite3_value_int64(argv[0]);
    const char *asked = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int askedBytes = sqlite3_value_bytes(argv[1]);
    if (!asked)
        return sqlite3_result_null(c);
    const FunctionContext::AskedProperty &asks = ctx->propertyNamed(asked, askedBytes);
    const FunctionContext::ObjectFacts *found = ctx->objectFactsOf(id);
    if (!found)
        return sqlite3_result_null(c);
    const FunctionContext::ObjectFacts &facts = *found;
    const QLatin1StringView xt(facts.xtype, facts.xtypeBytes);
    auto yes = [&](bool b) { sqlite3_result_int(c, b ? 1 : 0); };
    // What an object list asks of every row.
    if (asks.typeTest) {
        const QByteArrayView type(facts.xtype, facts.xtypeBytes);
        return yes(std::any_of(asks.xtypes.cbegin(), asks.xtypes.cend(), [&](const QByteArray &t) { return type == t; }));
    }
    const QString prop = asks.name;
    const bool shipped = facts.shipped;
    const bool constraint = xt == QLatin1String("PK") || xt == QLatin1String("UQ") || xt == QLatin1String("F") || xt == QLatin1String("C")
        || xt == QLatin1String("D");
    if (prop.startsWith(QLatin1String("cnstis"))) {
        // Properties of constraints: NULL for any other object, as SQL Server answers.
        if (!constraint)
            return sqlite3_result_null(c);
        const bool key = xt == QLatin1String("PK") || xt == QLatin1String("UQ");
        const bool foreignKey = xt == QLatin1String("F");
        auto foreignKeyFact = [&](const char *expression) {
            return queryOne(ctx, QStringLiteral("SELECT %1 FROM main.qvn_fk f WHERE f.constid = ?1").arg(QLatin1String(expression)), {id}).toInt() != 0;
        };
        auto clustered = [&]() {
            return queryOne(ctx, QStringLiteral("SELECT status & 16 FROM main.qvn_idx WHERE constraint_id = ?1"), {id}).toInt() != 0;
        };
        if (prop == QLatin1String("cnstisdeletecascade"))
            return yes(foreignKey && foreignKeyFact("f.delete_action = 'CASCADE'"));
        if (prop == QLatin1String("cnstisupdatecascade"))
            return yes(foreignKey && foreignKeyFact("f.update_action = 'CASCADE'"));
        if (prop == QLatin1String("cnstisclustkey"))
            return yes(key && clustered());
        if (prop == QLatin1String("cnstisnonclustkey"))
            return yes(key && !clustered());
        if (prop == QLatin1String("cnstiscolumn")) {
            // A default belongs to its column; a CHECK declared with a column keeps it; a
            // foreign key of one column.
            if (xt == QLatin1String("D"))
                return yes(true);
            if (xt == QLatin1String("C"))
                return yes(facts.info != 0);
            return yes(foreignKey && foreignKeyFact("(SELECT COUNT(*) FROM main.qvn_fkcol k WHERE k.constid = f.constid) = 1"));
        }
        // Only FOREIGN KEY and CHECK constraints are switched off, or added unchecked.
        if (prop == QLatin1String("cnstisdisabled") || prop == QLatin1String("cnstisnottrusted"))
            return yes((foreignKey || xt == QLatin1String("C"))
                       && queryOne(ctx, QStringLiteral("SELECT %1 FROM main.qvn_obj WHERE id = ?1")
                                            .arg(prop == QLatin1String("cnstisdisabled") ? QLatin1String("is_disabled") : QLatin1String("is_not_trusted")),
                                   {id}).toInt() != 0);
        return sqlite3_result_null(c);
    }
    if (prop == QLatin1String("isconstraint"))
        return yes(constraint);
    if (prop == QLatin1String("ismsshipped"))
        return yes(shipped);
    if (prop == QLatin1String("ownerid") || prop == QLatin1String("schemaid"))
        return sqlite3_result_int64(c, facts.schemaId);
    // A trigger switched off by DISABLE TRIGGER; NULL for any other object.
    if (prop == QLatin1String("execistriggerdisabled")) {
        if (xt != QLatin1String("TR"))
            return sqlite3_result_null(c);
        return yes(queryOne(ctx, QStringLiteral("SELECT is_disabled FROM main.qvn_obj WHERE id = ?1"), {id}).toInt() != 0);
    }
    if (prop == QLatin1String("isexecuted"))
        return yes(xt == QLatin1String("P") || xt == QLatin1String("FN") || xt == QLatin1String("IF")
                   || xt == QLatin1String("TF") || xt == QLatin1String("TR") || xt == QLatin1String("V"));
    if (prop == QLatin1String("isquotedidenton") || prop == QLatin1String("isansinullson"))
        return yes(true);
    if (prop == QLatin1String("tablehasidentity")) {
        if (xt != QLatin1String("U"))
            return sqlite3_result_null(c);
        return yes(queryOne(ctx, QStringLiteral("SELECT 1 FROM main.qvn_col WHERE obj_id = ?1 AND is_identity = 1"), {id}).isValid());
    }
    if (prop == QLatin1String("tablehasprimarykey")) {
        if (xt != QLatin1String("U"))
            return sqlite3_result_null(c);
        return yes(queryOne(ctx, QStringLiteral("SELECT 1 FROM main.qvn_idx WHERE obj_id = ?1 AND is_primary_key = 1"), {id}).isValid());
    }
    sqlite3_result_null(c);
}

/// INDEXPROPERTY's properties.
enum class IndexProperty { Unknown, IsClustered, IsUnique, IsStatistics, IsAutoStatistics, IsHypothetical, IndexId, Zero };

/// The property a statement names: any case, blanks around ignored.
IndexProperty indexPropertyNamed(sqlite3_value *v)
{
    static const struct {
        const char *name;
        IndexProperty property;
    } kNames[] = {
        {"isclustered", IndexProperty::IsClustered},       {"isunique", IndexProperty::IsUnique},
        {"isstatistics", IndexProperty::IsStatistics},     {"isautostatistics", IndexProperty::IsAutoStatistics},
        {"ishypothetical", IndexProperty::IsHypothetical}, {"indexid", IndexProperty::IndexId},
        {"ispadindex", IndexProperty::Zero},               {"isfulltextkey", IndexProperty::Zero},
        {"isrowlockdisallowed", IndexProperty::Zero},      {"ispagelockdisallowed", IndexProperty::Zero},
        {"indexfillfactor", IndexProperty::Zero},
    };
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const int bytes = sqlite3_value_bytes(v);
    QByteArrayView name(t, t ? bytes : 0);
    bool ascii = true;
    for (const char ch : name)
        ascii = ascii && uchar(ch) < 0x80;
    // A name of ASCII letters as it is (every list asks so); any other compares as Unicode
    // text does, case folded and trimmed.
    QByteArray folded;
    if (ascii) {
        name = name.trimmed();
    } else {
        folded = argText(v).trimmed().toLower().toUtf8();
        name = folded;
    }
    for (const auto &known : kNames)
        if (name.size() == qsizetype(qstrlen(known.name)) && qstrnicmp(name.data(), known.name, name.size()) == 0)
            return known.property;
    return IndexProperty::Unknown;
}

/// The facts INDEXPROPERTY reads of an index's "indid|is_unique|is_statistics|is_hypothetical".
FunctionContext::IndexRowFacts indexRowFactsOf(const QVariant &x)
{
    FunctionContext::IndexRowFacts facts;
    if (!x.isValid())
        return facts;
    const QString text = x.toString();
    QStringView f[4];
    int n = 0;
    for (const QStringView part : QStringView(text).tokenize(u'|')) {
        if (n == 4)
            break;
        f[n++] = part;
    }
    facts.found = true;
    facts.clustered = f[0] == u"1";
    facts.indid = f[0].toLongLong();
    facts.unique = f[1].toInt();
    facts.statistics = f[2].toInt();
    facts.hypothetical = f[3].toInt();
    return facts;
}

void fnIndexProperty(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (argNull(argv[0]) || argNull(argv[1]) || argNull(argv[2]))
        return sqlite3_result_null(c);
    FunctionContext *ctx = ctxOf(c);
    // A list asks several properties of each index: its row is read once per statement.
    const qint64 id = sqlite3_value_int64(argv[0]);
    const char *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int nameBytes = sqlite3_value_bytes(argv[1]);
    const bool memo = ctx->memosUsable();
    FunctionContext::IndexRowFacts facts;
    const auto known = memo ? ctx->indexRows.constFind({id, QByteArray::fromRawData(name, nameBytes)})
                            : ctx->indexRows.constEnd();
    if (known != ctx->indexRows.constEnd()) {
        facts = *known;
    } else {
        facts = indexRowFactsOf(ctx->indexFactsOf(id, argText(argv[1])));
        if (memo)
            ctx->indexRows.insert({id, QByteArray(name, nameBytes)}, facts);
    }
    if (!facts.found)
        return sqlite3_result_null(c);
    // The property a statement names is most often the same for every row: read once.
    IndexProperty property;
    if (const void *kept = sqlite3_get_auxdata(c, 2)) {
        property = *static_cast<const IndexProperty *>(kept);
    } else {
        property = indexPropertyNamed(argv[2]);
        sqlite3_set_auxdata(c, 2, new IndexProperty(property), [](void *p) { delete static_cast<IndexProperty *>(p); });
    }
    switch (property) {
    case IndexProperty::IsClustered:
        return sqlite3_result_int(c, facts.clustered ? 1 : 0);
    case IndexProperty::IsUnique:
        return sqlite3_result_int(c, facts.unique);
    case IndexProperty::IsStatistics:
        return sqlite3_result_int(c, facts.statistics);
    case IndexProperty::IsAutoStatistics:
        return sqlite3_result_int(c, 0);
    case IndexProperty::IsHypothetical:
        return sqlite3_result_int(c, facts.hypothetical);
    case IndexProperty::IndexId:
        return sqlite3_result_int64(c, facts.indid);
    case IndexProperty::Zero:
        return sqlite3_result_int(c, 0);
    case IndexProperty::Unknown:
        break;
    }
    sqlite3_result_null(c);
}

FunctionContext::IdentState &identityState(FunctionContext *ctx, qint64 id);

void identFunction(sqlite3_context *c, sqlite3_value **argv, int what)
{
    if (argNull(argv[0]))
        return sqlite3_result_null(c);
    FunctionContext *ctx = ctxOf(c);
    const qint64 id = resolveObjectName(ctx, argText(argv[0]));
    if (!id)
        return sqlite3_result_null(c);
    if (what == 2 && ctx->identitiesHandedOut.contains(id))
        identityState(ctx, id);  // counts values used up by statements undone since
    ctx->flushIdentities();
    const QString col = what == 0 ? QStringLiteral("seed") : what == 1 ? QStringLiteral("incr") : QStringLiteral("COALESCE(last_ident, seed)");
    resultVariant(c, queryOne(ctx, QStringLiteral("SELECT %1 FROM main.qvn_col WHERE obj_id = ?1 AND is_identity = 1").arg(col), {id}));
}

void fnIdentSeed(sqlite3_context *c, int, sqlite3_value **argv) { identFunction(c, argv, 0); }
void fnIdentIncr(sqlite3_context *c, int, sqlite3_value **argv) { identFunction(c, argv, 1); }
void fnIdentCurrent(sqlite3_context *c, int, sqlite3_value **argv) { identFunction(c, argv, 2); }

/// The counter of table `id`'s identity, read from the catalog the first time.
FunctionContext::IdentState &identityState(FunctionContext *ctx, qint64 id)
{
    auto it = ctx->identities.find(id);
    if (it != ctx->identities.end())
        return *it;
    FunctionContext::IdentState st;
    sqlite3_stmt *s = ctx->prepare(
        QStringLiteral("SELECT seed, incr, last_ident, xtype, xprec FROM main.qvn_col WHERE obj_id = ?1 AND is_identity = 1"));
    if (s) {
        sqlite3_bind_int64(s, 1, id);
        if (sqlite3_step(s) == SQLITE_ROW) {
            st.incr = sqlite3_column_int64(s, 1);
            st.used = sqlite3_column_type(s, 2) != SQLITE_NULL;
            st.current = st.used ? sqlite3_column_int64(s, 2) : sqlite3_column_int64(s, 0);
            const int precision = sqlite3_column_int(s, 4);
            switch (sqlite3_column_int(s, 3)) {
            case 48: st.typeName = QStringLiteral("tinyint"); st.lowest = 0; st.highest = 255; break;
            case 52: st.typeName = QStringLiteral("smallint"); st.lowest = -32768; st.highest = 32767; break;
            case 56: st.typeName = QStringLiteral("int"); st.lowest = INT32_MIN; st.highest = INT32_MAX; break;
            case 106:
            case 108:
                st.typeName = sqlite3_column_int(s, 3) == 106 ? QStringLiteral("decimal") : QStringLiteral("numeric");
                if (precision > 0 && precision <= 18) {
                    qint64 limit = 1;
                    for (int k = 0; k < precision; ++k)
                        limit *= 10;
                    st.highest = limit - 1;
                    st.lowest = -st.highest;
                } else {
                    st.beyondBigint = true;
                }
                break;
            default: break;
            }
            const auto out = ctx->identitiesHandedOut.constFind(id);
            if (out != ctx->identitiesHandedOut.constEnd() && (!st.used || (st.incr >= 0 ? *out > st.current : *out < st.current))) {
                st.current = *out;
                st.used = true;
                st.dirty = true;
            }
        }
        sqlite3_reset(s);
    }
    return *ctx->identities.insert(id, st);
}

void fnIdentityNext(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_ident_next(object id): the next identity value of a table. A value the column's
    // type does not hold stops the statement, and the counter stays where it was.
    FunctionContext *ctx = ctxOf(c);
    const qint64 id = sqlite3_value_int64(argv[0]);
    FunctionContext::IdentState &st = identityState(ctx, id);
    qint64 next = st.current;
    const bool wraps = st.used && __builtin_add_overflow(st.current, st.incr, &next);
    if (wraps && st.beyondBigint)
        return sqlite3_result_error(c, functionError(Msg::NotSupported, "IDENTITY",
                                                     "identity values past bigint's range in a " + st.typeName + " column").constData(), -1);
    if (wraps || next < st.lowest || next > st.highest)
        return sqlite3_result_error(c, functionError(Msg::IdentityOverflow, st.typeName).constData(), -1);
    st.current = next;
    st.used = true;
    st.dirty = true;
    ctx->identitiesHandedOut.insert(id, next);
    ctx->identitiesKept.remove(id);
    ctx->lastIdentity = next;
    ctx->haveIdentity = true;
    ctx->scopeIdentity = ctx->lastIdentity;
    ctx->haveScopeIdentity = true;
    sqlite3_result_int64(c, next);
}

void fnIdentityExplicit(sqlite3_context *c, int, sqlite3_value **argv)
{
    // qvn_ident_seen(object id, value): an explicit identity value moves the counter on.
    FunctionContext *ctx = ctxOf(c);
    if (argNull(argv[1]))
        return sqlite3_result_null(c);
    const qint64 v = sqlite3_value_int64(argv[1]);
    FunctionContext::IdentState &st = identityState(ctx, sqlite3_value_int64(argv[0]));
    if (!st.used || (st.incr >= 0 ? v > st.current : v < st.current)) {
        st.current = v;
        st.used = true;
        st.dirty = true;
    }
    ctx->lastIdentity = v;
    ctx->haveIdentity = true;
    ctx->scopeIdentity = ctx->lastIdentity;
    ctx->haveScopeIdentity = true;
    sqlite3_result_int64(c, v);
}

void fnServerProperty(sqlite3_context *c, int, sqlite3_value **argv)
{
    FunctionContext *ctx = ctxOf(c);
    const QString p = argText(argv[0]).trimmed().toLower();
    if (p == QLatin1String("productversion"))
        return resultText(c, productVersion(ctx->profile));
    if (p == QLatin1String("productlevel"))
        return resultText(c, ctx->profile == VersionProfile::Sql2000 ? QStringLiteral("SP4")
                                 : ctx->profile == VersionProfile::Sql2005 ? QStringLiteral("SP2") : QStringLiteral("RTM"));
    if (p == QLatin1String("edition"))
        return resultText(c, QStringLiteral("Express Edition (64-bit)"));
    if (p == QLatin1String("engineedition"))
        return sqlite3_result_int(c, 4);
    if (p == QLatin1String("machinename"))
        return resultText(c, QSysInfo::machineHostName());
    if (p == QLatin1String("servername"))
        return resultText(c, QStringLiteral("(localdb)\\") + ctx->instanceName);
    if (p == QLatin1String("instancename"))
        return resultText(c, ctx->instanceName);
    if (p == QLatin1String("islocaldb"))
        return sqlite3_result_int(c, 1);
    if (p == QLatin1String("collation"))
        return resultText(c, QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    if (p == QLatin1String("productmajorversion") && ctx->profile == VersionProfile::Current)
        return resultText(c, QString::number(majorVersion(ctx->profile)));
    sqlite3_result_null(c);
}

void fnProfile(sqlite3_context *c, int, sqlite3_value **)
{
    sqlite3_result_int(c, majorVersion(ctxOf(c)->profile));
}

void fnDbName(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    FunctionContext *ctx = ctxOf(c);
    if (argc == 0 || argNull(argv[0]))
        return resultText(c, ctx->databaseName);
    resultVariant(c, queryOne(ctx, QStringLiteral("SELECT name FROM %1.qvn_databases WHERE dbid = ?1").arg(ctx->masterSchema),
                              {qlonglong(sqlite3_value_int64(argv[0]))}));
}

void fnDbId(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    FunctionContext *ctx = ctxOf(c);
    const QString name = argc == 0 || argNull(argv[0]) ? ctx->databaseName : argText(argv[0]);
    resultVariant(c, queryOne(ctx, QStringLiteral("SELECT dbid FROM %1.qvn_databases WHERE name = ?1").arg(ctx->masterSchema), {name}));
}

void fnSuserName(sqlite3_context *c, int, sqlite3_value **)
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QStringLiteral("user");
    resultText(c, QSysInfo::machineHostName() + QLatin1Char('\\') + user);
}

void fnHostName(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, QSysInfo::machineHostName());
}

void fnVersionText(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, QStringLiteral("Quorvane local server %1 (SQLite %2)")
                      .arg(productVersion(ctxOf(c)->profile), QLatin1String(sqlite3_libversion())));
}

void fnIdentityValue(sqlite3_context *c, int, sqlite3_value **)
{
    FunctionContext *ctx = ctxOf(c);
    if (!ctx->haveIdentity)
        return sqlite3_result_null(c);
    sqlite3_result_int64(c, ctx->lastIdentity);
}

void fnScopeIdentity(sqlite3_context *c, int, sqlite3_value **)
{
    FunctionContext *ctx = ctxOf(c);
    if (!ctx->haveScopeIdentity)
        return sqlite3_result_null(c);
    sqlite3_result_int64(c, ctx->scopeIdentity);
}

void fnNestLevel(sqlite3_context *c, int, sqlite3_value **)
{
    sqlite3_result_int(c, ctxOf(c)->nestLevel);
}

void fnHasCheckOption(sqlite3_context *c, int, sqlite3_value **argv)
{
    QVector<Token> toks;
    if (argNull(argv[0]) || !lexTsql(argText(argv[0]), &toks, nullptr))
        return sqlite3_result_int(c, 0);
    const QVector<Token> sig = significant(toks);
    for (int i = 0; i + 2 < sig.size(); ++i)
        if (sig.at(i).isWord("WITH") && sig.at(i + 1).isWord("CHECK") && sig.at(i + 2).isWord("OPTION"))
            return sqlite3_result_int(c, 1);
    sqlite3_result_int(c, 0);
}

} // namespace

/// The currency symbols the money types take before or after a sign.
static bool currencySymbol(QChar ch)
{
    const char16_t u = ch.unicode();
    return u == 0x24 || (u >= 0xA2 && u <= 0xA5) || u == 0x9F2 || u == 0x9F3 || u == 0xE3F || u == 0x17DB
        || (u >= 0x20A0 && u <= 0x20B1) || u == 0xFDFC || u == 0xFE69 || u == 0xFF04 || u == 0xFFE0 || u == 0xFFE1
        || u == 0xFFE5 || u == 0xFFE6;
}

bool moneyText(const QString &text, QString *plain)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool symbol = false;
    QString out;
    if (i < t.size() && currencySymbol(t.at(i))) {
        symbol = true;
        ++i;
    }
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-')) {
        if (t.at(i) == u'-')
            out += u'-';
        ++i;
    }
    if (!symbol && i < t.size() && currencySymbol(t.at(i)))
        ++i;
    bool digits = false;
    for (; i < t.size() && (t.at(i).isDigit() || t.at(i) == u','); ++i) {
        if (t.at(i) == u',')
            continue;
        if (t.at(i).unicode() > 0x7F)
            return false;
        out += t.at(i);
        digits = true;
    }
    if (i < t.size() && t.at(i) == u'.') {
        out += u'.';
        for (++i; i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9'; ++i) {
            out += t.at(i);
            digits = true;
        }
    }
    if (i != t.size())
        return false;
    // A symbol, a sign or a point alone is 0.
    *plain = digits ? out : QStringLiteral("0");
    return true;
}

bool floatText(const QString &text, double *value)
{
    // [sign] digits [. digits] [E [sign] digits], with a digit before or after the point:
    // no "inf", "nan" or hexadecimal, which a general number reader would take.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        ++i;
    const auto ascii = [&](qsizetype k) { return k < t.size() && t.at(k) >= u'0' && t.at(k) <= u'9'; };
    bool mantissa = false;
    while (ascii(i)) {
        ++i;
        mantissa = true;
    }
    if (i < t.size() && t.at(i) == u'.') {
        ++i;
        while (ascii(i)) {
            ++i;
            mantissa = true;
        }
    }
    if (!mantissa)
        return false;
    if (i < t.size() && (t.at(i) == u'e' || t.at(i) == u'E')) {
        ++i;
        if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
            ++i;
        if (!ascii(i))
            return false;
        while (ascii(i))
            ++i;
    }
    if (i != t.size())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}


int tsqlCompare(const char *a, int n1, const char *b, int n2)
{
    return compareTsql(a, n1, b, n2);
}

QStringList splitObjectName(const QString &text)
{
    QStringList parts;
    if (tsql::splitMultipartName(text, &parts))
        return parts;
    // A part written without brackets may hold blanks: OBJECT_ID('dbo.Order Details') names
    // the table "Order Details", as PARSENAME reads it.
    if (text.contains(u'[') || text.contains(u']') || text.contains(u'"'))
        return {};
    parts = text.split(u'.');
    for (QString &part : parts)
        part = part.trimmed();
    if (parts.size() > 4 || parts.last().isEmpty())
        return {};
    return parts;
}

bool parseDateTime(const QString &raw, QDateTime *out, DateOrder order)
{
    QDate d;
    qint64 ticks = 0;
    int offset = 0;
    bool hasOffset = false;
    if (!parseDateTicks(raw, &d, &ticks, &offset, &hasOffset, order))
        return false;
    // A datetime has no zone: in UTC, arithmetic never crosses a daylight-saving change.
    *out = QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ticks / tsql::DateTimeValue::kTicksPerMSec)), Qt::UTC);
    return true;
}

namespace {

char *put(char *p, int value, int width)
{
    for (int k = width - 1; k >= 0; --k) {
        p[k] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

char *putDate(char *p, QDate d)
{
    // The calendar's parts worked out once (each of year(), month() and day() works them
    // out anew).
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    p = put(p, year, 4);
    *p++ = '-';
    p = put(p, month, 2);
    *p++ = '-';
    return put(p, day, 2);
}

char *putTime(char *p, QTime t)
{
    const int ms = t.msecsSinceStartOfDay();
    p = put(p, ms / 3600000, 2);
    *p++ = ':';
    p = put(p, ms / 60000 % 60, 2);
    *p++ = ':';
    p = put(p, ms / 1000 % 60, 2);
    *p++ = '.';
    return put(p, ms % 1000, 3);
}

bool plainYear(QDate d)
{
    if (!d.isValid())
        return false;
    // Years 1 to 9999 (Qt's calendar has no year 0): from 0001-01-01 to 9999-12-31.
    const qint64 jd = d.toJulianDay();
    return jd >= 1721426 && jd <= 5373484;
}

int byteDigits(const char *s, int from, int n)
{
    int v = 0;
    for (int k = from; k < from + n; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return -1;
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

} // namespace

QString storedDateText(QDate date)
{
    if (!plainYear(date))
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    char buf[10];
    return QString::fromLatin1(buf, putDate(buf, date) - buf);
}

QString storedTimeText(QTime time)
{
    if (!time.isValid())
        return QString();
    char buf[12];
    return QString::fromLatin1(buf, putTime(buf, time) - buf);
}

QString storedDateTimeText(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return QString();
    if (!plainYear(date))
        return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + storedTimeText(time);
    char buf[23];
    char *p = putDate(buf, date);
    *p++ = ' ';
    return QString::fromLatin1(buf, putTime(p, time) - buf);
}

QString storedPreciseText(const tsql::DateTimeValue &value)
{
    if (!value.isValid())
        return QString();
    // Three digits at least, as every stored date-time has them; the rest down to the last
    // that is not 0.
    int digits = 7;
    const qint64 fraction = value.ticks() % tsql::DateTimeValue::kTicksPerSecond;
    for (qint64 unit = 10; digits > 3 && fraction % unit == 0; unit *= 10)
        --digits;
    char buf[tsql::DateTimeValue::kMaxText];
    return QString::fromLatin1(buf, value.write(buf, digits));
}

namespace {

/// Whether the n bytes at s are a uniqueidentifier's text: 8-4-4-4-12 hex digits.
bool guidText(const char *s, int n)
{
    if (n != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

int hexDigit(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

int guidCompare(const char *a, int n1, const char *b, int n2)
{
    const bool ga = guidText(a, n1), gb = guidText(b, n2);
    if (ga && gb) {
        // Where each byte's two digits stand in the text, most significant first.
        static constexpr int order[16] = {24, 26, 28, 30, 32, 34, 19, 21, 16, 14, 11, 9, 6, 4, 2, 0};
        for (const int at : order) {
            const int x = hexDigit(a[at]) * 16 + hexDigit(a[at + 1]);
            const int y = hexDigit(b[at]) * 16 + hexDigit(b[at + 1]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    }
    if (ga != gb)
        return ga ? -1 : 1;
    const int c = memcmp(a, b, size_t(qMin(n1, n2)));
    return c ? c : n1 - n2;
}

int offsetCompare(const char *a, int n1, const char *b, int n2)
{
    tsql::DateTimeParts pa, pb;
    const bool okA = tsql::parseDateTimeParts(a, n1, &pa) && pa.hasDate;
    const bool okB = tsql::parseDateTimeParts(b, n2, &pb) && pb.hasDate;
    if (okA && okB) {
        const tsql::DateTimeValue va = tsql::DateTimeValue::dateTimeOffset(pa.date, pa.ticks, pa.offsetMinutes);
        const tsql::DateTimeValue vb = tsql::DateTimeValue::dateTimeOffset(pb.date, pb.ticks, pb.offsetMinutes);
        const qint64 x = va.utcTicks(), y = vb.utcTicks();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (okA != okB)
        return okA ? -1 : 1;
    const int r = memcmp(a, b, size_t(qMin(n1, n2)));
    return r ? (r < 0 ? -1 : 1) : (n1 < n2 ? -1 : n1 > n2 ? 1 : 0);
}

bool parseStoredDate(const char *s, int n, QDate *outDate, QTime *outTime)
{
    if (!((n == 10 || n == 19 || n == 23) && s[4] == '-' && s[7] == '-'))
        return false;
    const int y = byteDigits(s, 0, 4), mo = byteDigits(s, 5, 2), d = byteDigits(s, 8, 2);
    int h = 0, mi = 0, sec = 0, ms = 0;
    if (y < 0 || mo < 0 || d < 0)
        return false;
    if (n >= 19) {
        if (!((s[10] == ' ' || s[10] == 'T') && s[13] == ':' && s[16] == ':'))
            return false;
        h = byteDigits(s, 11, 2);
        mi = byteDigits(s, 14, 2);
        sec = byteDigits(s, 17, 2);
        if (h < 0 || mi < 0 || sec < 0)
            return false;
    }
    if (n == 23) {
        ms = byteDigits(s, 20, 3);
        if (s[19] != '.' || ms < 0)
            return false;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return false;
    *outDate = date;
    *outTime = time;
    return true;
}

static int digits(const QString &s, int from, int n)
{
    int v = 0;
    for (int k = from; k < from + n; ++k) {
        const char16_t c = s.at(k).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

bool parseDateParts(const QString &raw, QDate *outDate, QTime *outTime)
{
    // The form this server stores, "yyyy-MM-dd HH:mm:ss.zzz" (or a prefix of it), without a regex.
    const int n = int(raw.size());
    if ((n == 10 || n == 19 || n == 23) && raw.at(4) == u'-' && raw.at(7) == u'-') {
        const int y = digits(raw, 0, 4), mo = digits(raw, 5, 2), d = digits(raw, 8, 2);
        int h = 0, mi = 0, sec = 0, ms = 0;
        bool ok = y >= 0 && mo >= 0 && d >= 0;
        if (ok && n >= 19) {
            ok = (raw.at(10) == u' ' || raw.at(10) == u'T') && raw.at(13) == u':' && raw.at(16) == u':';
            h = digits(raw, 11, 2);
            mi = digits(raw, 14, 2);
            sec = digits(raw, 17, 2);
            ok = ok && h >= 0 && mi >= 0 && sec >= 0;
        }
        if (ok && n == 23) {
            ms = digits(raw, 20, 3);
            ok = raw.at(19) == u'.' && ms >= 0;
        }
        if (ok) {
            const QDate date(y, mo, d);
            const QTime time(h, mi, sec, ms);
            if (date.isValid() && time.isValid()) {
                *outDate = date;
                *outTime = time;
                return true;
            }
        }
    }
    qint64 ticks = 0;
    int offset = 0;
    bool hasOffset = false;
    if (!parseDateTicks(raw, outDate, &ticks, &offset, &hasOffset))
        return false;
    *outTime = QTime::fromMSecsSinceStartOfDay(int(ticks / tsql::DateTimeValue::kTicksPerMSec));
    return true;
}

bool parseDateTicks(const QString &raw, QDate *outDate, qint64 *outTicks, int *outOffset, bool *outHasOffset, DateOrder order)
{
    DateTextValue v;
    if (readDateText(raw, {DateKind::DateTimeOffset, order, false}, &v) != DateTextResult::Ok)
        return false;
    *outDate = v.date;
    *outTicks = v.ticks;
    *outOffset = v.offsetMinutes;
    *outHasOffset = v.hasOffset;
    return true;
}

/// A float or real as CONVERT writes it to text with `style`: 0, at most six digits, in
/// scientific notation when the exponent is below -4 or above 5; 1, eight digits, and 2,
/// sixteen, always in scientific notation; the exponent has at least three digits
/// ("1.23457e+008"). Empty for another style.
static QString floatText(double d, int style)
{
    char buffer[64];
    if (style == 0)
        std::snprintf(buffer, sizeof buffer, "%.6g", d);
    else if (style == 1)
        std::snprintf(buffer, sizeof buffer, "%.7e", d);
    else if (style == 2)
        std::snprintf(buffer, sizeof buffer, "%.15e", d);
    else
        return QString();
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0 && text.size() - e == 4)  // e+08: three digits, as SQL Server writes them
        text.insert(e + 2, u'0');
    return text;
}

/// A money value as CONVERT writes it to text with `style`: 0, two places; 1, two places
/// and commas between thousands; 2 (and 126), four places. Empty for another style.
static QString moneyText(const QVariant &v, int style)
{
    if (style != 0 && style != 1 && style != 2 && style != 126)
        return QString();
    Decimal d;
    const bool read = v.typeId() == QMetaType::QString ? Decimal::parse(v.toString(), &d, 4)
                    : v.typeId() == QMetaType::Double    ? Decimal::fromDouble(v.toDouble(), &d, 4)
                                                         : (d = Decimal::fromInteger(v.toLongLong()), true);
    if (!read || !d.rescale(style == 2 || style == 126 ? 4 : 2))
        return QString();
    QString text = d.toString();
    if (style == 1) {
        const qsizetype point = text.indexOf(u'.');
        const qsizetype first = text.startsWith(u'-') ? 1 : 0;
        for (qsizetype at = point - 3; at > first; at -= 3)
            text.insert(at, u',');
    }
    return text;
}

static QString formatNumberText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

/// A stored date/time value of type `source` as text, as CONVERT writes it with `style` (0:
/// the type's own form) where the type matters: the fraction digits of its scale (a
/// datetime's three), a datetimeoffset's offset, ISO 8601 for 126 and 127. `written` is
/// false for other styles and texts that are no date, which the caller writes.
static QString typedDateText(const QString &stored, const TypeInfo &source, int style, bool *written)
{
    using DT = tsql::DateTimeValue;
    *written = false;
    QDate day;
    qint64 ticks = 0;
    int offset = 0;
    bool hasOffset = false;
    if (!parseDateTicks(stored, &day, &ticks, &offset, &hasOffset))
        return QString();
    const bool zoned = source.name == QLatin1String("datetimeoffset");
    const bool precise = zoned || source.name == QLatin1String("datetime2") || source.name == QLatin1String("time");
    const bool isTime = source.name == QLatin1String("time");
    const bool isDate = source.name == QLatin1String("date");
    const bool iso = style == 126 || style == 127;
    if (!(iso || style == 121 || style == 21 || (style == 0 && (precise || isDate))))
        return QString();
    if (style == 127 && zoned) {
        // In UTC, marked Z.
        const qint64 utc = day.toJulianDay() * DT::kTicksPerDay + ticks - qint64(offset) * 60 * DT::kTicksPerSecond;
        day = QDate::fromJulianDay(utc / DT::kTicksPerDay);
        ticks = utc % DT::kTicksPerDay;
    }
    const int digits = precise ? (source.scale < 0 ? 7 : qBound(0, source.scale, 7)) : 3;
    QString fraction;
    const qint64 part = ticks % DT::kTicksPerSecond;
    if (digits > 0 && !(iso && !precise && part == 0)) {
        static const qint64 powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        fraction = u'.' + QString::number(part / powers[7 - digits]).rightJustified(digits, u'0');
    }
    const QTime clock = QTime::fromMSecsSinceStartOfDay(int(ticks / DT::kTicksPerMSec));
    const QString hms = clock.toString(QStringLiteral("HH:mm:ss")) + fraction;
    QString zone;
    if (zoned && !(style == 127)) {
        const int minutes = std::abs(offset);
        zone = QStringLiteral("%1%2:%3").arg(QChar(offset < 0 ? u'-' : u'+')).arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    QString text;
    if (isDate)
        text = storedDateText(day);
    else if (isTime)
        text = hms;
    else
        text = storedDateText(day) + (iso ? u'T' : u' ') + hms;
    if (style == 127)
        text += u'Z';
    else if (!zone.isEmpty())
        text += (iso ? QString() : QStringLiteral(" ")) + zone;
    *written = true;
    return text;
}

/// A date and time as CONVERT writes a datetime to text with `style` (the table of styles in
/// CAST and CONVERT's page); 0 and 100 also for a value of unknown type. Empty for a style
/// that is none of datetime's (error 281) and for the Hijri styles 130 and 131, which are
/// not built here.
static QString dateToText(const QDateTime &d, const TypeInfo &source, int style)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QLatin1String mon(months[d.date().month() - 1]);
    const QDate day = d.date();
    const QTime clock = d.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const auto year = [&](bool four) { return four ? QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0')) : two(day.year() % 100); };
    const QString hms = two(clock.hour()) + u':' + two(clock.minute()) + u':' + two(clock.second());
    const QString msec = QStringLiteral("%1").arg(clock.msec(), 3, 10, QLatin1Char('0'));
    // " 1:04PM" with the hour of a 12-hour clock, padded with a blank.
    const auto hour12 = [&]() {
        const int h = clock.hour() % 12;
        return QStringLiteral("%1").arg(h == 0 ? 12 : h, 2);
    };
    const QString ampm = clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    const bool four = style >= 100;
    switch (style) {
    case 1:
    case 101:
        return two(day.month()) + u'/' + two(day.day()) + u'/' + year(four);
    case 2:
    case 102:
        return year(four) + u'.' + two(day.month()) + u'.' + two(day.day());
    case 3:
    case 103:
        return two(day.day()) + u'/' + two(day.month()) + u'/' + year(four);
    case 4:
    case 104:
        return two(day.day()) + u'.' + two(day.month()) + u'.' + year(four);
    case 5:
    case 105:
        return two(day.day()) + u'-' + two(day.month()) + u'-' + year(four);
    case 6:
    case 106:
        return two(day.day()) + u' ' + mon + u' ' + year(four);
    case 7:
    case 107:
        return mon + u' ' + two(day.day()) + QStringLiteral(", ") + year(four);
    case 8:
    case 24:
    case 108:
        return hms;
    case 9:
    case 109:
        return QStringLiteral("%1 %2 %3 %4:%5:%6:%7%8")
            .arg(mon).arg(day.day(), 2).arg(day.year()).arg(hour12(), two(clock.minute()), two(clock.second()), msec, ampm);
    case 10:
    case 110:
        return two(day.month()) + u'-' + two(day.day()) + u'-' + year(four);
    case 11:
    case 111:
        return year(four) + u'/' + two(day.month()) + u'/' + two(day.day());
    case 12:
    case 112:
        return year(four) + two(day.month()) + two(day.day());
    case 13:
    case 113:
        return two(day.day()) + u' ' + mon + u' ' + year(true) + u' ' + hms + u':' + msec;
    case 14:
    case 114:
        return hms + u':' + msec;
    case 20:
    case 120:
        return year(true) + u'-' + two(day.month()) + u'-' + two(day.day()) + u' ' + hms;
    case 21:
    case 25:
    case 121:
        return year(true) + u'-' + two(day.month()) + u'-' + two(day.day()) + u' ' + hms + u'.' + msec;
    case 22:
        return two(day.month()) + u'/' + two(day.day()) + u'/' + year(false) + u' ' + hour12() + u':' + two(clock.minute()) + u':'
            + two(clock.second()) + u' ' + ampm;
    case 23:
        return year(true) + u'-' + two(day.month()) + u'-' + two(day.day());
    case 126:
    case 127:
        // ISO 8601; a datetime leaves a fraction of 0 out, and 127 marks the time as UTC.
        return d.toString(clock.msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz") : QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
            + (style == 127 ? QStringLiteral("Z") : QString());
    case 0:
    case 100:
        break;
    default:
        return QString();
    }
    if (style == 0 && source.name == QLatin1String("date"))
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    if (style == 0 && source.name == QLatin1String("time"))
        return d.toString(QStringLiteral("HH:mm:ss.zzz"));
    // Styles 0 and 100: "Jan  5 2024 10:07AM".
    return QStringLiteral("%1 %2 %3 %4:%5%6").arg(mon).arg(day.day(), 2).arg(day.year()).arg(hour12(), two(clock.minute()), ampm);
}

QVariant convertValue(const QVariant &v, const TypeInfo &type, bool strict, int style, int *errNumber, QString *errText,
                      const TypeInfo *source, DateTexts dates)
{
    *errNumber = 0;
    if (!v.isValid() || v.isNull())
        return QVariant();
    const bool isText = v.typeId() == QMetaType::QString;
    const bool isBlob = v.typeId() == QMetaType::QByteArray;
    auto fail = [&](Msg m, const auto &...args) {
        const SqlError e = serverError(m, 1, args...);
        *errNumber = e.number;
        *errText = e.message;
        return QVariant();
    };
    // A text names its own type where the statement tells it (varchar or nvarchar).
    const QString textType = source && source->valid && source->isCharacter() && source->name != QLatin1String("xml")
                                 ? (source->isUnicode() ? QStringLiteral("nvarchar") : QStringLiteral("varchar"))
                                 : QStringLiteral("nvarchar");
    auto convFail = [&]() {
        return fail(Msg::ValueConversion, isText ? textType : QStringLiteral("value"), v.toString(), type.name);
    };
    if (source && source->valid && source->isDateTime() && (type.isInteger() || type.isExactNumeric() || type.isApproxNumeric())) {
        // A datetime or smalldatetime is a number of days from 1900-01-01, its time of day the
        // fraction; a whole-number type takes the nearest day (23:59:59.997 is the next). The
        // other date and time types are no numbers (529).
        if (source->name != QLatin1String("datetime") && source->name != QLatin1String("smalldatetime"))
            return fail(Msg::ExplicitConversion, source->name, type.name);
        QDate day;
        qint64 ticks = 0;
        int offset = 0;
        bool hasOffset = false;
        if (!parseDateTicks(v.toString(), &day, &ticks, &offset, &hasOffset))
            return fail(Msg::DateConversion);
        const double days = double(day.toJulianDay() - QDate(1900, 1, 1).toJulianDay())
                          + double(ticks) / double(tsql::DateTimeValue::kTicksPerDay);
        const QVariant value = type.isInteger() ? QVariant(std::round(days)) : QVariant(days);
        return convertValue(value, type, strict, style, errNumber, errText, nullptr, dates);
    }
    if (type.isInteger()) {
        qint64 n = 0;
        if (isText) {
            const QString t = v.toString().trimmed();
            bool ok = false;
            n = t.isEmpty() ? 0 : t.toLongLong(&ok);
            if (!t.isEmpty() && !ok) {
                if (type.name == QLatin1String("bit")) {
                    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                        return qlonglong(1);
                    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                        return qlonglong(0);
                }
                return convFail();
            }
        } else if (v.typeId() == QMetaType::Double) {
            const double d = std::trunc(v.toDouble());
            // A float or real out of an int's, smallint's or tinyint's range names the value
            // (232); past a bigint's it is 8115, as for any other number.
            const bool approx = source && source->valid && source->isApproxNumeric() && type.name != QLatin1String("bit")
                                && type.name != QLatin1String("bigint");
            if (!(std::fabs(d) < 9223372036854775808.0))
                return approx ? fail(Msg::RealOverflow, type.name, QString::number(v.toDouble(), 'f', 6))
                              : fail(Msg::Overflow, type.name);
            n = qint64(d);
            if (approx) {
                const double lo = type.name == QLatin1String("tinyint") ? 0 : type.name == QLatin1String("smallint") ? -32768.0 : -2147483648.0;
                const double hi = type.name == QLatin1String("tinyint") ? 255 : type.name == QLatin1String("smallint") ? 32767.0 : 2147483647.0;
                if (d < lo || d > hi)
                    return fail(Msg::RealOverflow, type.name, QString::number(v.toDouble(), 'f', 6));
            }
        } else if (isBlob) {
            const QByteArray b = v.toByteArray();
            for (char ch : b)
                n = (n << 8) | quint8(ch);
        } else {
            n = v.toLongLong();
        }
        if (type.name == QLatin1String("bit"))
            return qlonglong(n != 0 ? 1 : 0);
        qint64 lo = INT_MIN, hi = INT_MAX;
        if (type.name == QLatin1String("tinyint")) {
            lo = 0;
            hi = 255;
        } else if (type.name == QLatin1String("smallint")) {
            lo = -32768;
            hi = 32767;
        } else if (type.name == QLatin1String("bigint")) {
            lo = LLONG_MIN;
            hi = LLONG_MAX;
        }
        if (n < lo || n > hi)
            return fail(Msg::ArithOverflowValue, type.name, n);
        return qlonglong(n);
    }
    if (type.isExactNumeric()) {
        const int scale = type.scale < 0 ? 0 : type.scale;
        const QString from = isText ? textType : QStringLiteral("numeric");
        auto overflow = [&]() {
            if (type.name == QLatin1String("money") || type.name == QLatin1String("smallmoney"))
                return fail(Msg::Overflow, type.name);
            return fail(Msg::OverflowConverting, from);
        };
        // Exact all the way: text and integers keep every digit, a double reads as the
        // shortest decimal that gives it back (the literal it came from).
        Decimal dec;
        bool ok = true;
        const bool money = type.name == QLatin1String("money") || type.name == QLatin1String("smallmoney");
        if (isText) {
            QString t = v.toString().trimmed();
            if (money) {
                // A currency symbol, a sign and commas among the whole digits, as the money types read them.
                if (!moneyText(t, &t))
                    return fail(Msg::NvarcharConversion, textType, type.name);
            } else if (t.startsWith(u'$')) {
                t.remove(0, 1);
            }
            // An empty text is 0 to the other number types, but no decimal (8114).
            if (t.isEmpty() && !money)
                return fail(Msg::NvarcharConversion, textType, QStringLiteral("numeric"));
            if (!t.isEmpty() && !Decimal::parse(t, &dec, scale)) {
                bool number = false;
                t.toDouble(&number);
                if (!number)
                    return fail(Msg::NvarcharConversion, textType,
                                type.name == QLatin1String("decimal") ? QStringLiteral("numeric") : type.name);
                ok = false;
            }
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            ok = Decimal::fromDouble(v.toDouble(), &dec, scale);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool
                   || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Short) {
            dec = Decimal::fromInteger(v.toLongLong());
        } else {
            ok = Decimal::fromDouble(v.toDouble(), &dec, scale);
        }
        if (!ok || !dec.rescale(scale))
            return overflow();
        if (!fitsExactType(dec, type))
            return overflow();
        // Columns of up to 15 digits hold doubles, which keep that many digits exactly; wider
        // ones hold the exact text.
        return exactValue(dec, strict && type.storedAsText());
    }
    if (type.isApproxNumeric()) {
        double d = 0;
        if (isText) {
            QString t = v.toString().trimmed();
            if (t.startsWith(u'$'))
                t.remove(0, 1);
            if (!t.isEmpty() && !floatText(t, &d))
                return fail(Msg::NvarcharConversion, textType, type.name);
        } else {
            d = v.toDouble();
        }
        if (type.name == QLatin1String("real")) {
            // Single precision: the nearest float, which SQL Server keeps and hands back.
            const float single = float(d);
            if (std::isinf(single))
                return fail(Msg::RealOverflow, type.name, QString::number(d, 'f', 6));
            return double(single);
        }
        return d;
    }
    if (type.isDateTime()) {
        // Wall-clock parts only: a datetime has no time zone. time, datetime2 and
        // datetimeoffset keep 100 ns and a datetimeoffset its offset; datetime and
        // smalldatetime are rounded to their precision.
        using DT = tsql::DateTimeValue;
        DateKind kind = DateKind::DateTime2;
        dateKindNamed(type.name, &kind);
        QDate d = QDate::fromJulianDay(kJulian1900);
        qint64 ticks = 0;
        int offset = 0;
        // What a value out of a datetime's or smalldatetime's range is named as (242).
        QString from = source && source->isDateTime() ? source->name : QStringLiteral("varchar");
        const DT precise = DT::fromVariant(v);
        if (precise.isValid()) {
            d = precise.hasDate() ? precise.date() : QDate(1900, 1, 1);
            ticks = precise.ticks();
            offset = precise.offsetMinutes();
            from = precise.kind() == DT::Kind::Time ? QStringLiteral("time")
                 : precise.kind() == DT::Kind::DateTime2 ? QStringLiteral("datetime2") : QStringLiteral("datetimeoffset");
        } else if (v.typeId() == QMetaType::QDateTime) {
            d = v.toDateTime().date();
            ticks = v.toDateTime().time().msecsSinceStartOfDay() * DT::kTicksPerMSec;
            from = QStringLiteral("datetime");
        } else if (v.typeId() == QMetaType::QDate) {
            d = v.toDate();
            from = QStringLiteral("date");
        } else if (isText) {
            // A stored date or time value converted is no text written in some order.
            const bool written = dates.written && !(source && source->isDateTime());
            // CONVERT's style names the order of a numeric date it reads (101 mm/dd/yyyy, 103
            // dd/mm/yyyy, 111 yyyy/mm/dd...), in place of SET DATEFORMAT's.
            DateOrder order = dates.order;
            switch (style) {
            case 1: case 101: case 10: case 110:
                order = DateOrder::Mdy;
                break;
            case 3: case 103: case 4: case 104: case 5: case 105:
                order = DateOrder::Dmy;
                break;
            case 2: case 102: case 11: case 111: case 12: case 112: case 20: case 120: case 21: case 121: case 23: case 126: case 127:
                order = DateOrder::Ymd;
                break;
            default:
                break;
            }
            DateTextValue read;
            switch (readDateText(v.toString(), {kind, order, written}, &read)) {
            case DateTextResult::Ok:
                break;
            case DateTextResult::OutOfRange:
                return fail(Msg::DateOutOfRange, from, type.name);
            case DateTextResult::OdbcTime:
                return fail(Msg::NotSupported, QStringLiteral("{t"), QStringLiteral("an ODBC time literal converted to a type with a date"));
            default:
                return fail(Msg::DateConversion);
            }
            d = read.date;
            ticks = read.ticks;
            offset = read.offsetMinutes;
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int) {
            // Only datetime and smalldatetime take a number (days from 1900-01-01); SQL Server
            // converts none to the other date and time types, explicitly or not.
            if (type.name == QLatin1String("date") || type.name == QLatin1String("time")
                || type.name == QLatin1String("datetime2") || type.name == QLatin1String("datetimeoffset")) {
                const bool whole = v.typeId() != QMetaType::Double;
                const qint64 n = whole ? v.toLongLong() : 0;
                const QString from = source && source->valid && !source->isDateTime() ? source->name
                                     : !whole                                      ? QStringLiteral("float")
                                     : n >= INT_MIN && n <= INT_MAX                ? QStringLiteral("int")
                                                                                   : QStringLiteral("bigint");
                return strict ? fail(Msg::OperandTypeClash, from, type.name) : fail(Msg::ExplicitConversion, from, type.name);
            }
            QDateTime dt;
            if (!numberAsDateTime(v.toDouble(), type, &dt))
                return fail(Msg::Overflow, type.name);
            d = dt.date();
            ticks = dt.time().msecsSinceStartOfDay() * DT::kTicksPerMSec;
        } else {
            return convFail();
        }
        switch (kind) {
        case DateKind::Date:
            return storedDateText(d);
        case DateKind::Time:
        case DateKind::DateTime2:
        case DateKind::DateTimeOffset: {
            // Rounded to the column's digits as SQL Server rounds: a time wraps past midnight,
            // a date-time moves to the next day.
            qint64 rounded = tsql::roundTicks(ticks, type.scale < 0 ? 7 : type.scale);
            if (rounded >= DT::kTicksPerDay) {
                rounded -= DT::kTicksPerDay;
                if (kind != DateKind::Time)
                    d = d.addDays(1);
            }
            const DT out = kind == DateKind::Time       ? DT::time(rounded)
                         : kind == DateKind::DateTime2  ? DT::dateTime2(d, rounded)
                                                        : DT::dateTimeOffset(d, rounded, offset);
            if (!out.isValid())
                return fail(Msg::DateConversion);
            return storedPreciseText(out);
        }
        case DateKind::DateTime: {
            // To the 300th of a second a datetime keeps (.000, .003, .007 shown), half up.
            constexpr qint64 perDay = 300LL * 86400;
            qint64 units = (ticks * 3 + 50000) / 100000;
            if (units >= perDay) {
                units -= perDay;
                d = d.addDays(1);
            }
            if (!d.isValid() || d.toJulianDay() < kJulian1753 || d.toJulianDay() > kJulianYear9999End)
                return fail(Msg::DateOutOfRange, from, type.name);
            return storedDateTimeText(d, QTime::fromMSecsSinceStartOfDay(int((units * 10 + 1) / 3)));
        }
        case DateKind::SmallDateTime: {
            // To the minute: 29.998 seconds or less down, 29.999 or more up.
            constexpr qint64 perMinute = 60 * DT::kTicksPerSecond;
            qint64 minutes = ticks / perMinute + (ticks % perMinute >= 29999 * DT::kTicksPerMSec ? 1 : 0);
            if (minutes >= 1440) {
                minutes -= 1440;
                d = d.addDays(1);
            }
            if (!d.isValid() || d.toJulianDay() < kJulian1900 || d.toJulianDay() > kJulian2079End)
                return fail(Msg::DateOutOfRange, from, type.name);
            return storedDateTimeText(d, QTime(int(minutes / 60), int(minutes % 60)));
        }
        }
        return convFail();
    }
    if (type.isBinary()) {
        QByteArray b;
        if (isBlob)
            b = v.toByteArray();
        else if (isText && (style == 1 || style == 2)) {
            // CONVERT's binary styles read hexadecimal digits, after "0x" for style 1.
            QString hex = v.toString();
            if (style == 1) {
                if (!hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                    return fail(Msg::NvarcharConversion, textType, type.name);
                hex.remove(0, 2);
            }
            const bool digits = std::all_of(hex.cbegin(), hex.cend(), [](QChar ch) { return ch.unicode() < 0x80 && std::isxdigit(ch.unicode()); });
            if (!digits || hex.size() % 2)
                return fail(Msg::NvarcharConversion, textType, type.name);
            b = QByteArray::fromHex(hex.toLatin1());
        } else if (isText) {
            // The bytes of the value's own type: a varchar's in its code page, an nvarchar's
            // in UTF-16LE. Text whose type the statement does not tell is not guessed at.
            if (!source || !source->isCharacter() || source->name == QLatin1String("xml"))
                return fail(Msg::NotSupported, QStringLiteral("CAST"),
                            QStringLiteral("converting to %1 a character value whose type (varchar or nvarchar) the statement does not tell; "
                                           "CAST it to one of them first")
                                .arg(type.name));
            const QString text = v.toString();
            if (source->isUnicode())
                b = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);  // this server runs little-endian
            else
                b = cp1252::encode(text);
        } else {
            // A whole number of a known type: its bytes, most significant first, padded or cut
            // on the left as the CAST page says of other types to binary (CAST(256 AS
            // binary(1)) is 0x00). Other numbers are kept in SQL Server in forms of its own,
            // not built here.
            const bool whole = v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool;
            const int width = !source ? 0
                            : source->name == QLatin1String("bigint")   ? 8
                            : source->name == QLatin1String("int")      ? 4
                            : source->name == QLatin1String("smallint") ? 2
                            : source->name == QLatin1String("tinyint") || source->name == QLatin1String("bit") ? 1
                                                                        : 0;
            if (!whole || !width)
                return fail(Msg::NotSupported, QStringLiteral("CAST"),
                            QStringLiteral("converting to %1 a number other than a whole number of a type the statement tells").arg(type.name));
            const qint64 n = v.toLongLong();
            for (int k = width - 1; k >= 0; --k)
                b.append(char((n >> (8 * k)) & 0xff));
            if (type.prec > 0 && b.size() > type.prec)
                b = b.right(type.prec);
            if (type.name == QLatin1String("binary") && type.prec > 0 && b.size() < type.prec)
                b.prepend(QByteArray(type.prec - b.size(), '\0'));
        }
        if (type.prec > 0 && b.size() > type.prec) {
            if (strict)
                return fail(Msg::Truncated);
            b.truncate(type.prec);
        }
        if (type.name == QLatin1String("binary") && type.prec > 0 && b.size() < type.prec)
            b.append(QByteArray(type.prec - b.size(), '\0'));
        return b;
    }
    if (type.name == QLatin1String("uniqueidentifier")) {
        const QString t = v.toString().trimmed();
        const QUuid u = QUuid::fromString(t);
        if (u.isNull() && t != QLatin1String("00000000-0000-0000-0000-000000000000"))
            return fail(Msg::GuidConversion);
        return u.toString(QUuid::WithoutBraces).toUpper();
    }
    // Character types (and sql_variant / xml, kept as text).
    QString s;
    if (v.typeId() == QMetaType::QDateTime)
    {
        s = dateToText(v.toDateTime(), makeType(QStringLiteral("datetime")), style);
        if (s.isEmpty())
            return style == 130 || style == 131 ? fail(Msg::NotSupported, QStringLiteral("CONVERT"), QStringLiteral("the Hijri date styles 130 and 131"))
                                                : fail(Msg::NotDateStyle, style);
    } else if (isBlob) {
        // Bytes read as the target's own: code page 1252 for char and varchar, UTF-16LE for
        // the n-types.
        const QByteArray b = v.toByteArray();
        if (style == 1 || style == 2) {
            // CONVERT's binary styles write hexadecimal digits, after "0x" for style 1.
            s = (style == 1 ? QStringLiteral("0x") : QString()) + QString::fromLatin1(b.toHex().toUpper());
        } else if (!type.isUnicode()) {
            s = cp1252::decode(b);
        } else if (b.size() % 2) {
            return fail(Msg::NotSupported, QStringLiteral("CAST"), QStringLiteral("converting binary of an odd number of bytes to %1").arg(type.name));
        } else {
            s.resize(b.size() / 2);
            std::memcpy(s.data(), b.constData(), size_t(b.size()));
        }
    } else if (isText && !(source && (source->isExactNumeric() || source->name.endsWith(QLatin1String("money"))))) {
        s = v.toString();
        QDateTime dt;
        // A stored date/time converted with a style is reformatted; as its own type writes
        // it where that is known.
        bool written = false;
        if (source && source->isDateTime())
            s = typedDateText(s, *source, style, &written);
        // A datetime or smalldatetime writes style 0 as "Mar  5 2024  1:04PM", as SQL Server
        // does; a text whose type is not known stays as it is.
        const bool oldDate = source && (source->name == QLatin1String("datetime") || source->name == QLatin1String("smalldatetime"));
        if (!written && (style != 0 || oldDate) && parseDateTime(v.toString(), &dt)) {
            s = dateToText(dt, makeType(QStringLiteral("datetime")), style);
            if (s.isEmpty())
                return style == 130 || style == 131 ? fail(Msg::NotSupported, QStringLiteral("CONVERT"), QStringLiteral("the Hijri date styles 130 and 131"))
                                                : fail(Msg::NotDateStyle, style);
        } else if (!written)
            s = v.toString();
    } else {
        if (source && (source->name == QLatin1String("float") || source->name == QLatin1String("real")))
            s = floatText(v.toDouble(), style);
        else if (source && (source->name == QLatin1String("money") || source->name == QLatin1String("smallmoney")))
            s = moneyText(v, style);
        else if (source && (source->name == QLatin1String("decimal") || source->name == QLatin1String("numeric")) && source->scale >= 0) {
            // A decimal writes every digit of its scale (CAST(2.50 AS varchar) is "2.50").
            Decimal d;
            if ((v.typeId() == QMetaType::Double ? Decimal::fromDouble(v.toDouble(), &d, source->scale)
                 : v.typeId() == QMetaType::QString ? Decimal::parse(v.toString(), &d)
                                                     : (d = Decimal::fromInteger(v.toLongLong()), true))
                && d.rescale(source->scale))
                s = d.toString();
        }
        if (s.isEmpty())
            s = isText ? v.toString() : formatNumberText(v);
        if (type.isCharacter() && type.prec > 0 && s.size() > type.prec && type.name != QLatin1String("sysname")) {
            // A number is never cut: a whole number too long for char or varchar is written
            // as *, anything else fails (the table of truncating conversions in CAST's page).
            const bool exactSource = source && (source->isExactNumeric() || source->isApproxNumeric() || source->name.endsWith(QLatin1String("money")));
            const bool whole = !exactSource && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool);
            if (whole && !type.isUnicode())
                s = QStringLiteral("*");
            else
                return fail(Msg::OverflowConvertingTo,
                            whole ? QStringLiteral("expression")
                            : source && source->name != QLatin1String("decimal") ? source->name : QStringLiteral("numeric"),
                            type.name);
        }
    }
    // A char, varchar or text value holds the characters of its code page only, one byte
    // each: its length below is its length in bytes.
    if (type.isCharacter() && !type.isUnicode() && type.name != QLatin1String("xml"))
        s = cp1252::fitted(s);
    if (type.isCharacter() && type.prec > 0 && s.size() > type.prec && type.name != QLatin1String("sysname")) {
        int keep = int(s.size());
        while (keep > type.prec && s.at(keep - 1) == u' ')
            --keep;
        if (keep > type.prec) {
            if (strict)
                return fail(Msg::Truncated);
            keep = type.prec;
        }
        s.truncate(keep);
    }
    if ((type.name == QLatin1String("char") || type.name == QLatin1String("nchar")) && type.prec > 0 && s.size() < type.prec)
        s = s.leftJustified(type.prec, u' ');
    return s;
}

bool raiserrorMessage(const QString &format, const QVector<QVariant> &args, QString *out, SqlError *error)
{
    if (args.size() > 20) {
        *error = serverError(Msg::RaiserrorTooManyArgs, 1);
        return false;
    }
    int next = 0;
    // Whether argument k (not NULL) is a text (wantText) or a whole number, as the
    // specification that takes it wants; false with the error set when it is not.
    auto argumentType = [&](int k, bool wantText) -> bool {
        const QVariant &v = args.at(k);
        const int id = v.typeId();
        if (id == QMetaType::Double || id == QMetaType::Float) {
            *error = serverError(Msg::RaiserrorArgKind, 1, "float", k + 1);
            return false;
        }
        const bool text = id == QMetaType::QString;
        const bool whole = id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool;
        if (wantText ? !text : !whole) {
            *error = serverError(Msg::RaiserrorArgType, 1, k + 1);
            return false;
        }
        return true;
    };
    QString result;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format.at(i);
        if (ch != u'%') {
            result += ch;
            continue;
        }
        if (i + 1 < n && format.at(i + 1) == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        const qsizetype start = i++;
        QByteArray spec("%");
        while (i < n && QStringView(u"-+0# ").contains(format.at(i)))
            spec += char(format.at(i++).unicode());
        bool nullArg = false;
        // Width and precision: digits, or '*' for the next argument.
        auto dimension = [&](int *value) {
            if (i < n && format.at(i) == u'*') {
                ++i;
                const int k = next++;
                if (k >= args.size() || args.at(k).isNull()) {
                    nullArg = true;
                    return true;
                }
                if (!argumentType(k, false))
                    return false;
                *value = int(qBound(qint64(-9999), args.at(k).toLongLong(), qint64(9999)));
                return true;
            }
            while (i < n && format.at(i).isDigit() && format.at(i).unicode() < 128)
                *value = qMin(*value * 10 + format.at(i++).digitValue(), 9999);
            return true;
        };
        int width = 0, precision = -1;
        if (!dimension(&width))
            return false;
        if (i < n && format.at(i) == u'.') {
            ++i;
            precision = 0;
            if (!dimension(&precision))
                return false;
        }
        int length = 32;
        if (i < n && (format.at(i) == u'h' || format.at(i) == u'l')) {
            length = format.at(i) == u'h' ? 16 : 32;
            ++i;
        } else if (format.mid(i, 3) == QLatin1String("I64")) {
            length = 64;
            i += 3;
        }
        const QChar type = i < n ? format.at(i) : QChar();
        if (!QStringView(u"dioxXsu").contains(type) || type.isNull()) {
            *error = serverError(Msg::RaiserrorFormat, 1, format.mid(start, i < n ? i - start + 1 : i - start));
            return false;
        }
        const int k = next++;
        QString piece;
        if (nullArg || k >= args.size() || args.at(k).isNull()) {
            piece = QStringLiteral("(null)");
            precision = -1;
        } else if (!argumentType(k, type == u's')) {
            return false;
        } else if (type == u's') {
            piece = args.at(k).toString();
            if (precision >= 0 && piece.size() > precision)
                piece.truncate(precision);
        } else {
            qint64 value = args.at(k).toLongLong();
            if (length < 64 && (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())) {
                // A bigint needs %I64.
                *error = serverError(Msg::RaiserrorArgType, 1, k + 1);
                return false;
            }
            // The C library's conversion of the value at its length: signed for d and i,
            // unsigned for the others.
            const bool isSigned = type == u'd' || type == u'i';
            quint64 bits = quint64(value);
            if (length == 16)
                bits &= 0xffff;
            else if (length == 32)
                bits &= 0xffffffffu;
            if (isSigned)
                value = length == 16 ? qint16(bits) : length == 32 ? qint32(bits) : qint64(bits);
            QByteArray c = spec;
            if (precision >= 0)
                c += '.' + QByteArray::number(precision);
            c += "ll";
            c += char(type.unicode());
            char buf[96];
            if (isSigned)
                std::snprintf(buf, sizeof buf, c.constData(), static_cast<long long>(value));
            else
                std::snprintf(buf, sizeof buf, c.constData(), static_cast<unsigned long long>(bits));
            piece = QString::fromLatin1(buf);
            // The width is applied below, as for a text.
        }
        // A negative width from '*' aligns to the left, as in C.
        const bool left = spec.contains('-') || width < 0;
        width = std::abs(width);
        const bool zeros = spec.contains('0') && !left && type != u's' && precision < 0 && piece != QLatin1String("(null)");
        if (piece.size() < width) {
            if (left) {
                piece = piece.leftJustified(width, u' ');
            } else if (zeros) {
                // Zeros go after a sign or a 0x prefix.
                qsizetype at = piece.startsWith(u'-') || piece.startsWith(u'+') || piece.startsWith(u' ') ? 1 : 0;
                if (piece.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0)
                    at += 2;
                piece.insert(at, QString(width - piece.size(), u'0'));
            } else {
                piece = piece.rightJustified(width, u' ');
            }
        }
        result += piece;
    }
    // At most 2,047 characters: a longer message keeps its first 2,044 and an ellipsis.
    if (result.size() > 2047)
        result = result.left(2044) + QStringLiteral("...");
    *out = result;
    return true;
}

void registerFunctions(sqlite3 *db, FunctionContext *ctx)
{
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, tsqlCollate);
    sqlite3_create_collation(db, "QVNDEC", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        return compareNumberText(static_cast<const char *>(a), n1, static_cast<const char *>(b), n2);
    });
    sqlite3_create_collation(db, "QVNDTO", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        return offsetCompare(static_cast<const char *>(a), n1, static_cast<const char *>(b), n2);
    });
    sqlite3_create_collation(db, "QVNGUID", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        return guidCompare(static_cast<const char *>(a), n1, static_cast<const char *>(b), n2);
    });
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const int plain = SQLITE_UTF8;
    struct F {
        const char *name;
        int args;
        int flags;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        void *data;
    };
    const F fns[] = {
        {"like", 2, det, fnLike, nullptr},
        {"like", 3, det, fnLike, nullptr},
        {"qvn_ulike", 2, det, fnLike, reinterpret_cast<void *>(1)},
        {"qvn_ulike", 3, det, fnLike, reinterpret_cast<void *>(1)},
        {"upper", 1, det, fnUpper, nullptr},
        {"lower", 1, det, fnLower, nullptr},
        {"len", 1, det, fnLen, nullptr},
        {"datalength", 1, det, fnDataLength, nullptr},
        {"datalength", 2, det, fnDataLength, nullptr},
        {"qvn_left", 2, det, fnLeft, nullptr},
        {"qvn_right", 2, det, fnRight, nullptr},
        {"substring", 3, det, fnSubstring, nullptr},
        {"replace", 3, det, fnReplace, nullptr},
        {"qvn_int", 4, det, fnIntArith, nullptr},
        {"qvn_xor", 2, det, fnXor, nullptr},
        {"charindex", 2, det, fnCharIndex, nullptr},
        {"charindex", 3, det, fnCharIndex, nullptr},
        {"replicate", 2, det, fnReplicate, nullptr},
        {"space", 1, det, fnSpace, nullptr},
        {"reverse", 1, det, fnReverse, nullptr},
        {"stuff", 4, det, fnStuff, nullptr},
        {"concat", -1, det, fnConcat, nullptr},
        {"newid", 0, plain, fnNewId, nullptr},
        {"qvn_cte_level", 2, det, fnCteLevel, nullptr},
        {"qvn_rows", 2, det, fnRows, nullptr},
        {"isnumeric", 1, det, fnIsNumeric, nullptr},
        {"floor", 1, det, fnMath, reinterpret_cast<void *>(1)},
        {"ceiling", 1, det, fnMath, reinterpret_cast<void *>(2)},
        {"power", 2, det, fnMath, reinterpret_cast<void *>(3)},
        {"sqrt", 1, det, fnMath, reinterpret_cast<void *>(4)},
        {"sign", 1, det, fnMath, reinterpret_cast<void *>(5)},
        {"qvn_log", 1, det, fnMath, reinterpret_cast<void *>(6)},
        {"qvn_log", 2, det, fnMath, reinterpret_cast<void *>(6)},
        {"log10", 1, det, fnMath, reinterpret_cast<void *>(7)},
        {"qvn_angle", 2, det, fnMath, reinterpret_cast<void *>(8)},
        {"qvn_char", 1, det, fnChar, nullptr},
        {"qvn_round", 3, det, fnRound, nullptr},
        {"qvn_datedays", 1, det, fnDateDays, nullptr},
        {"qvn_divisor", 1, det, fnDivisor, nullptr},
        {"qvn_div", 3, det, fnDivide, nullptr},
        {"getdate", 0, plain, fnGetDate, nullptr},
        {"sysdatetime", 0, plain, fnGetDate, nullptr},
        {"getutcdate", 0, plain, fnGetDate, reinterpret_cast<void *>(1)},
        {"qvn_arith", 4, det, fnArithmetic, nullptr},
        {"qvn_real", 3, det, fnRealArith, nullptr},
        {"qvn_calc", -1, det, fnCalc, nullptr},
        {"qvn_dectext", 1, det, fnDecimalText, nullptr},
        {"qvn_has_check_option", 1, det, fnHasCheckOption, nullptr},
    };
    for (const F &f : fns)
        sqlite3_create_function_v2(db, f.name, f.args, f.flags, f.data, f.fn, nullptr, nullptr, nullptr);
    // Reading a date text follows the connection's SET DATEFORMAT, which stays the same
    // while a statement runs.
    const F dateFns[] = {
        {"dateadd", 3, det, fnDateAdd, nullptr},
        {"datediff", 3, det, fnDateDiff, nullptr},
        {"datepart", 2, det, fnDatePart, nullptr},
        {"datename", 2, det, fnDateName, nullptr},
        {"year", 1, det, fnYear, nullptr},
        {"month", 1, det, fnMonth, nullptr},
        {"day", 1, det, fnDay, nullptr},
        {"qvn_cast", 3, det, fnConvert, nullptr},
        {"qvn_cast", 4, det, fnConvert, nullptr},
        {"qvn_cast", 5, det, fnConvert, nullptr},
    };
    for (const F &f : dateFns)
        sqlite3_create_function_v2(db, f.name, f.args, f.flags, ctx, f.fn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qvn_single", 1, det, nullptr, nullptr, singleStep, singleFinal, nullptr);
    sqlite3_create_window_function(db, "qvn_sum", 1, det, nullptr, sumStep, sumFinal, sumFinal, sumInverse, nullptr);
    sqlite3_create_window_function(db, "qvn_avg", 1, det, nullptr, avgStep, avgFinal, avgFinal, sumInverse, nullptr);

    const F ctxFns[] = {
        {"object_id", 1, plain, fnObjectId, nullptr},
        {"object_id", 2, plain, fnObjectId, nullptr},
        {"object_name", 1, plain, fnObjectName, nullptr},
        {"schema_name", 0, plain, fnSchemaName, nullptr},
        {"schema_name", 1, plain, fnSchemaName, nullptr},
        {"user_name", 0, plain, fnUserName, nullptr},
        {"user_name", 1, plain, fnUserName, nullptr},
        {"objectproperty", 2, plain, fnObjectProperty, nullptr},
        {"indexproperty", 3, plain, fnIndexProperty, nullptr},
        {"ident_seed", 1, plain, fnIdentSeed, nullptr},
        {"ident_incr", 1, plain, fnIdentIncr, nullptr},
        {"ident_current", 1, plain, fnIdentCurrent, nullptr},
        {"qvn_ident_next", 1, plain, fnIdentityNext, nullptr},
        {"qvn_ident_seen", 2, plain, fnIdentityExplicit, nullptr},
        {"serverproperty", 1, plain, fnServerProperty, nullptr},
        {"qvn_profile", 0, plain, fnProfile, nullptr},
        {"qvn_dbname", 0, plain, fnDbName, nullptr},
        {"db_name", 0, plain, fnDbName, nullptr},
        {"db_name", 1, plain, fnDbName, nullptr},
        {"db_id", 0, plain, fnDbId, nullptr},
        {"db_id", 1, plain, fnDbId, nullptr},
        {"suser_sname", 0, plain, fnSuserName, nullptr},
        {"system_user", 0, plain, fnSuserName, nullptr},
        {"host_name", 0, plain, fnHostName, nullptr},
        {"qvn_version", 0, plain, fnVersionText, nullptr},
        {"scope_identity", 0, plain, fnScopeIdentity, nullptr},
        {"qvn_nestlevel", 0, plain, fnNestLevel, nullptr},
        {"qvn_identity", 0, plain, fnIdentityValue, nullptr},
    };
    for (const F &f : ctxFns)
        sqlite3_create_function_v2(db, f.name, f.args, f.flags, ctx, f.fn, nullptr, nullptr, nullptr);
    // OBJECT_SCHEMA_NAME came with SQL Server 2005 SP2; SCHEMA_NAME with 2005.
    if (ctx->profile != VersionProfile::Sql2000) {
        sqlite3_create_function_v2(db, "object_schema_name", 1, plain, ctx, fnObjectSchemaName, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db, "object_schema_name", 2, plain, ctx, fnObjectSchemaName, nullptr, nullptr, nullptr);
    } else {
        sqlite3_create_function_v2(db, "schema_name", 0, plain, nullptr, nullptr, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db, "schema_name", 1, plain, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace localserver
