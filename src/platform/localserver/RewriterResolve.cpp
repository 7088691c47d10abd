// The names in reach of an expression: the tables, views, derived tables and common table
// expressions of a FROM clause, and the columns of a query ahead of its rewriting.

#include "platform/localserver/RewriterPhases.h"

#include "platform/localserver/CatalogColumns.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace localserver {
namespace rewriting {

bool Rw::resolve(const QStringList &parts, int line, ObjectRef *ref, SqlError *e)
{
    const bool ok = eng->resolveTable(parts, line, ref, e);
    if (ref->otherDatabase && result)
        result->cacheable = false;
    return ok;
}

bool Rw::syntax(int i)
{
    const Token &k = t.at(i);
    if (k.kind == Token::End)
        return fail(Msg::SyntaxAtEndOfStatement, k.line);
    if (k.kind == Token::Word && oneOf(k, kExprKeywords))
        return fail(Msg::SyntaxNearKeyword, k.line, k.text.toUpper());
    return fail(Msg::SyntaxNear, k.line, k.kind == Token::QuotedId ? k.value : k.text);
}

bool Rw::notSupported(int i, const QString &what)
{
    return fail(Msg::NotSupported, t.at(i).line, t.at(i).kind == Token::QuotedId ? t.at(i).value : t.at(i).text, what);
}

int Rw::match(int i, int e) const
{
    return matchingParen(t, i, e);
}

int Rw::readName(int i, int e, QStringList *parts) const
{
    parts->clear();
    if (t.at(i).kind == Token::Dot)
        parts->append(QString());
    else {
        parts->append(t.at(i).value);
        ++i;
    }
    while (i < e && t.at(i).kind == Token::Dot) {
        ++i;
        if (i < e && t.at(i).isName()) {
            parts->append(t.at(i).value);
            ++i;
        } else if (i < e && t.at(i).kind == Token::Dot) {
            parts->append(QString());
        } else if (i < e && t.at(i).isOp("*")) {
            parts->append(QStringLiteral("*"));
            ++i;
            break;
        } else {
            break;
        }
    }
    return i;
}

void Rw::learnColumn(const QString &key, const SourceColumn &c)
{
    columnKinds[key].insert(c.name, c.kind);
    QHash<QString, Kind> &any = columnKinds[QString()];
    const auto prevKind = any.constFind(c.name);
    any.insert(c.name, prevKind == any.constEnd() || prevKind.value() == c.kind ? c.kind : Unknown);
    if (c.width) {
        charWidths[key].insert(c.name, c.width);
        charWidths[QString()].insert(c.name, c.width);
    }
    if (c.number.cls != NumType::None) {
        numTypes[key].insert(c.name, c.number);
        QHash<QString, NumType> &anyTable = numTypes[QString()];
        auto prev = anyTable.constFind(c.name);
        const bool same = prev == anyTable.constEnd() || (prev->cls == c.number.cls && prev->p == c.number.p && prev->s == c.number.s);
        anyTable.insert(c.name, same ? c.number : NumType());
    }
    if (!c.dateType.isEmpty()) {
        dateTypes[key].insert(c.name, c.dateType);
        QHash<QString, QString> &anyTable = dateTypes[QString()];
        const auto prev = anyTable.constFind(c.name);
        anyTable.insert(c.name, prev == anyTable.constEnd() || *prev == c.dateType ? c.dateType : QString());
    }
}

void Rw::learnColumns(const QString &alias, const ObjectRef &ref)
{
    const QString key = alias.toLower();
    FromSource source;
    source.alias = key;
    if (ref.isCatalog) {
        // System tables and catalog views: each column as SQL Server documents it; one the
        // documentation does not list is told text from numbers by its stored type.
        fromComplete = false;
        const QString view = ref.physical.section(u'.', 1);
        QVector<QVariantList> cols;
        eng->queryRows(QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2)"), {view, ref.dbAlias}, &cols);
        for (const QVariantList &c : cols) {
            const QString type = c.value(1).toString().toLower();
            SourceColumn column;
            column.name = c.value(0).toString().toLower();
            const TypeInfo documented = typeOfText(catalogColumnType(view, column.name));
            if (documented.valid) {
                const NumType value = NumType::valueType(documented);
                column.kind = value.cls == NumType::Text ? Text
                    : value.number()                     ? Number
                    : value.cls == NumType::Date         ? Date
                    : value.cls == NumType::Binary       ? Binary
                    : value.cls == NumType::Guid         ? Guid
                    : value.cls == NumType::Xml          ? Xml
                    : value.cls == NumType::Variant      ? Variant
                                                         : Unknown;
                column.number = value.numberOnly();
                column.dateType = value.cls == NumType::Date ? value.date : QString();
                column.width = value.cls == NumType::Text ? (value.unicode ? 2 : 1) : 0;
                learnColumn(key, column);
                source.columns.append(column);
                continue;
            }
            column.kind = type.contains(QLatin1String("char")) || type.contains(QLatin1String("text")) ? Text
                : type.contains(QLatin1String("int")) || type.contains(QLatin1String("dec")) || type.contains(QLatin1String("num"))
                        || type.contains(QLatin1String("money")) || type.contains(QLatin1String("float"))
                        || type.contains(QLatin1String("real")) || type.contains(QLatin1String("bit"))
                    ? Number
                : type == QLatin1String("datetime") ? Date
                    : Unknown;
            if (column.kind == Date)
                column.dateType = type;
            learnColumn(key, column);
            source.columns.append(column);
        }
        fromSources.append(source);
        return;
    }
    // Tables and views: one read of the catalog gives what `+`, DATALENGTH, exact
    // arithmetic and * need to know of each column.
    QVector<QVariantList> cols;
    eng->queryRows(QStringLiteral("SELECT name, type_name, xprec, xscale, xtype, collation IS NOT NULL, prec FROM %1.qvn_col "
                                  "WHERE obj_id = ?1 ORDER BY colid")
                       .arg(ref.dbAlias),
                   {ref.id}, &cols);
    for (const QVariantList &c : cols) {
        const QString typeName = c.value(1).toString();
        const int xtype = c.value(4).toInt();
        const bool character = c.value(5).toInt() != 0;
        const TypeInfo type = makeType(typeName, c.value(2).toInt(), c.value(3).toInt());
        SourceColumn column;
        column.name = c.value(0).toString().toLower();
        column.number = character ? NumType() : NumType::fromType(type);
        column.kind = character ? Text : column.number.cls != NumType::None ? Number : Unknown;
        if (character)
            column.width = xtype == 231 || xtype == 239 || xtype == 99 ? 2 : 1;
        if (column.kind == Unknown && type.isDateTime()) {
            column.kind = Date;
            const bool fraction = type.name == QLatin1String("time") || type.name == QLatin1String("datetime2")
                || type.name == QLatin1String("datetimeoffset");
            column.dateType = fraction ? makeType(type.name, c.value(3).toInt()).sqlText() : type.name;
        } else if (column.kind == Unknown && type.isBinary()) {
            column.kind = Binary;
        } else if (column.kind == Unknown && typeName == QLatin1String("uniqueidentifier")) {
            column.kind = Guid;
        } else if (typeName == QLatin1String("xml")) {
            column.kind = Xml;
        } else if (typeName == QLatin1String("sql_variant")) {
            column.kind = Variant;
        }
        // A time, datetime2 or datetimeoffset keeps its scale (xscale), which CONVERT writes.
        const bool scaled = typeName == QLatin1String("time") || typeName == QLatin1String("datetime2")
            || typeName == QLatin1String("datetimeoffset");
        source.types << (column.number.cls == NumType::Dec ? type.sqlText()
                         : scaled                           ? makeType(typeName, c.value(3).toInt()).sqlText()
                                                            : typeName);
        source.names << c.value(0).toString();
        if (character || type.isBinary()) {
            const int length = c.value(6).isNull() ? 0 : c.value(6).toInt();
            source.declared << (length == 0 ? QString() : makeType(typeName, length, -1, length < 0).sqlText());
        } else {
            source.declared << source.types.last();
        }
        learnColumn(key, column);
        source.columns.append(column);
    }
    fromSources.append(source);
}

void Rw::learnDerived(const QString &alias, const std::optional<QVector<SourceColumn>> &columns)
{
    FromSource source;
    source.alias = alias.toLower();
    source.columnsKnown = columns.has_value();
    if (columns) {
        source.columns = *columns;
        for (const SourceColumn &c : *columns)
            if (!c.name.isEmpty())
                learnColumn(source.alias, c);
    }
    fromSources.append(source);
}

int Rw::factorAlias(int i, int e, QString *alias) const
{
    if (i < e && t.at(i).isWord("AS"))
        ++i;
    if (i < e && (t.at(i).kind == Token::QuotedId || (t.at(i).kind == Token::Word && !oneOf(t.at(i), kNotAlias)))) {
        *alias = t.at(i).value;
        ++i;
    }
    return i;
}

void Rw::learnFrom(int b, int e)
{
    // The names in reach change: the types worked out for them go.
    if (typer)
        typer->clear();
    bool expectTable = true;
    fromGrouped = false;
    QVector<int> groups;  // closing brackets of the joins in brackets being read
    for (int i = b; i < e; ++i) {
        const Token &k = t.at(i);
        if (k.kind == Token::LParen) {
            const int close = match(i, e);
            if (close < 0)
                break;
            if (expectTable && close > i + 1 && (t.at(i + 1).isWord("SELECT") || t.at(i + 1).isWord("WITH"))) {
                // A derived table: its alias is no table name, and its columns are what
                // its query gives.
                fromComplete = false;
                expectTable = false;
                QString alias;
                int next = factorAlias(close + 1, e, &alias);
                if (!alias.isEmpty()) {
                    std::optional<QVector<SourceColumn>> columns = queryColumns(i + 1, close);
                    // `(query) AS x (c1, c2)` names its columns itself.
                    if (const FromItem *item = fromItemAt(i); item && item->columnsB >= 0) {
                        QStringList names;
                        for (int k = item->columnsB + 1; k < item->columnsE; ++k)
                            if (t.at(k).isName())
                                names << t.at(k).value.toLower();
                        if (columns && columns->size() == names.size())
                            for (int c = 0; c < names.size(); ++c)
                                (*columns)[c].name = names.at(c);
                        else
                            columns.reset();
                        next = item->columnsE + 1;
                    }
                    learnDerived(alias, columns);
                }
                i = next - 1;
                continue;
            }
            if (expectTable) {
                // Joins in brackets: their tables are read as the others are.
                fromGrouped = true;
                groups << close;
                continue;
            }
            i = close;
            continue;
        }
        if (k.kind == Token::RParen) {
            if (!groups.isEmpty() && groups.last() == i)
                groups.removeLast();
            continue;
        }
        if (k.kind == Token::Comma || k.isWord("JOIN")) {
            expectTable = true;
            continue;
        }
        if (!expectTable || !(k.isName() || k.kind == Token::Dot))
            continue;
        expectTable = false;
        QStringList parts;
        int next = readName(i, e, &parts);
        ObjectRef ref;
        if (next < e && t.at(next).kind == Token::LParen)
            fromComplete = false;  // a table-valued function
        if (parts.size() == 1 && ctes.contains(parts.first().toLower())) {
            fromComplete = false;
            if (parts.first().toLower() == recursion.name)
                recursion.inFrom = true;
            QString alias = parts.first();
            next = factorAlias(next, e, &alias);
            const auto known = cteColumns.constFind(parts.first().toLower());
            learnDerived(alias, known == cteColumns.constEnd() ? std::nullopt : std::make_optional(*known));
            i = next - 1;
            continue;
        }
        if (!resolve(parts, k.line, &ref, nullptr)) {
            fromComplete = false;
            continue;
        }
        QString alias = parts.last();
        if (next < e && t.at(next).isWord("AS"))
            ++next;
        if (next < e && (t.at(next).kind == Token::QuotedId || (t.at(next).kind == Token::Word && !oneOf(t.at(next), kNotAlias))))
            alias = t.at(next).value;
        learnColumns(alias, ref);
        i = next - 1;
    }
}

Rw::Kind Rw::columnKind(const QStringList &parts) const
{
    const QString alias = parts.size() >= 2 ? parts.at(parts.size() - 2).toLower() : QString();
    auto table = columnKinds.constFind(alias);
    if (table == columnKinds.constEnd())
        return Unknown;
    return table->value(parts.last().toLower(), Unknown);
}

NumType Rw::columnNumType(int b, int e) const
{
    if (b >= e)
        return NumType();
    for (int k = b; k < e; ++k)
        if (!t.at(k).isName() && t.at(k).kind != Token::Dot)
            return NumType();
    QStringList parts;
    if (readName(b, e, &parts) != e || parts.isEmpty())
        return NumType();
    const QString alias = parts.size() >= 2 ? parts.at(parts.size() - 2).toLower() : QString();
    return numTypes.value(alias).value(parts.last().toLower());
}

bool Rw::exactColumn(int b, int e) const
{
    return columnNumType(b, e).exact();
}

void Rw::splitArgs(int b, int e, QVector<QPair<int, int>> *ranges) const
{
    ranges->clear();
    int start = b;
    int depth = 0;
    for (int j = b; j < e; ++j) {
        if (t.at(j).kind == Token::LParen)
            ++depth;
        else if (t.at(j).kind == Token::RParen)
            --depth;
        else if (depth == 0 && t.at(j).kind == Token::Comma) {
            ranges->append({start, j});
            start = j + 1;
        }
    }
    if (e > b)
        ranges->append({start, e});
}

int Rw::targetFactor(const QVector<Factor> &factors, const QString &name) const
{
    for (int k = 0; k < factors.size(); ++k)
        if (factors.at(k).alias.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

Rw::SourceColumn Rw::describeColumn(int b, int e, const QString &name)
{
    SourceColumn c;
    c.name = name.toLower();
    c.number = typeOfRange(b, e);
    if (c.number.cls != NumType::None) {
        c.kind = Number;
        return c;
    }
    // A column: its kind as the source in reach declares it (a catalog column may tell its
    // kind only, not its number type).
    ExprTyper *ty = typed();
    const int node = ty ? ty->nodeSpanning(b, e) : -1;
    if (node >= 0 && ty->tree().nodes.at(node).kind == ExprKind::Column) {
        const ExprNode &n = ty->tree().nodes.at(node);
        QStringList parts;
        if (readName(n.b, n.e, &parts) == n.e && !parts.isEmpty())
            c.kind = columnKind(parts);
    }
    if (c.kind == Unknown || c.kind == Date) {
        // The type of its expression in the tree: a call, a CASE, a subquery, a variable.
        const Operand o = operandType(b, e);
        c.kind = o.kind == Date ? Date : c.kind == Date ? Unknown : c.kind;
        c.dateType = o.kind == Date ? o.type : QString();
        if (c.kind == Unknown && (o.kind == Text || o.kind == Binary))
            c.kind = o.kind;
    }
    if (c.kind == Text)
        c.width = charWidthOf(b, e);
    return c;
}

std::optional<QVector<Rw::SourceColumn>> Rw::coreColumns(int b, int e)
{
    if (b >= e || !t.at(b).isWord("SELECT"))
        return std::nullopt;
    int i = b + 1;
    if (i < e && (t.at(i).isWord("ALL") || t.at(i).isWord("DISTINCT")))
        ++i;
    if (i < e && t.at(i).isWord("TOP")) {
        ++i;
        if (i < e && t.at(i).kind == Token::LParen) {
            const int close = match(i, e);
            if (close < 0)
                return std::nullopt;
            i = close;
        }
        ++i;
        if (i < e && t.at(i).isWord("PERCENT"))
            ++i;
        if (i + 1 < e && t.at(i).isWord("WITH") && t.at(i + 1).isWord("TIES"))
            i += 2;
    }
    auto clause = [&](int j) {
        return oneOf(t.at(j), {"FROM", "WHERE", "GROUP", "HAVING", "INTO", "OPTION", "FOR", "ORDER"});
    };
    const int listEnd = findTop(i, e, clause);
    if (listEnd == i)
        return std::nullopt;
    fromSources.clear();
    fromComplete = true;
    if (listEnd < e && t.at(listEnd).isWord("FROM"))
        learnFrom(listEnd + 1, findTop(listEnd + 1, e, clause));
    const QVector<FromSource> sources = fromSources;
    QVector<QPair<int, int>> items;
    splitArgs(i, listEnd, &items);
    QVector<SourceColumn> columns;
    for (const auto &item : items) {
        const int ib = item.first, ie = item.second;
        // SELECT @v = ... sets a variable: such a query gives no rows to read.
        const bool setsVariable =
            ie - ib >= 2 && t.at(ib).kind == Token::Variable && t.at(ib + 1).kind == Token::Op && t.at(ib + 1).text.endsWith(u'=');
        if (ib >= ie || setsVariable)
            return std::nullopt;
        if (ie - ib >= 3 && (t.at(ib).isName() || t.at(ib).isString()) && t.at(ib + 1).isOp("=")) {
            columns << describeColumn(ib + 2, ie, t.at(ib).value);
            continue;
        }
        const Token &last = t.at(ie - 1);
        if (last.isOp("*")) {
            // The columns of the sources it names, in order.
            const QString of = ie - ib >= 3 && t.at(ie - 2).kind == Token::Dot ? t.at(ie - 3).value.toLower() : QString();
            bool found = false;
            for (const FromSource &src : sources) {
                if (!of.isEmpty() && src.alias != of)
                    continue;
                if (!src.columnsKnown)
                    return std::nullopt;
                columns << src.columns;
                found = true;
            }
            if (!found)
                return std::nullopt;
            continue;
        }
        QStringList parts;
        const bool plainColumn = (t.at(ib).isName() || t.at(ib).kind == Token::Dot) && readName(ib, ie, &parts) == ie;
        int xe = ie;
        const int aliasAt = trailingAlias(ib, ie, &xe);
        QString name;
        if (plainColumn) {
            name = parts.value(parts.size() - 1);
        } else if (aliasAt >= 0) {
            name = t.at(aliasAt).value;
        } else {
            xe = ie;
        }
        columns << describeColumn(ib, xe, name);
    }
    return columns;
}

std::optional<QVector<Rw::SourceColumn>> Rw::readQueryColumns(int b, int e)
{
    int i = b;
    if (i < e && t.at(i).isWord("WITH")) {
        ++i;
        while (true) {
            if (i >= e || !t.at(i).isName())
                return std::nullopt;
            const QString name = t.at(i).value;
            ++i;
            QStringList columnNames;
            if (i < e && t.at(i).kind == Token::LParen) {
                const int close = match(i, e);
                if (close < 0)
                    return std::nullopt;
                for (int k = i + 1; k < close; ++k)
                    if (t.at(k).kind != Token::Comma)
                        columnNames << t.at(k).value;
                i = close + 1;
            }
            if (i + 1 >= e || !t.at(i).isWord("AS") || t.at(i + 1).kind != Token::LParen)
                return std::nullopt;
            const int close = match(i + 1, e);
            if (close < 0)
                return std::nullopt;
            learnCte(name, columnNames, i + 2, close);
            ctes.insert(name.toLower());
            i = close + 1;
            if (i < e && t.at(i).kind == Token::Comma) {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i >= e)
        return std::nullopt;
    if (t.at(i).kind == Token::LParen && match(i, e) == e - 1)
        return queryColumns(i + 1, e - 1);
    const int orderAt = findTop(i, e, [&](int j) { return t.at(j).isWord("ORDER") && j + 1 < e && t.at(j + 1).isWord("BY"); });
    std::optional<QVector<SourceColumn>> all;
    auto member = [&](int mb, int me) {
        const auto columns = mb < me && t.at(mb).kind == Token::LParen && match(mb, me) == me - 1 ? queryColumns(mb + 1, me - 1)
                                                                                                 : coreColumns(mb, me);
        if (!columns || (all && all->size() != columns->size()))
            return false;
        if (!all) {
            all = columns;
            return true;
        }
        for (int k = 0; k < columns->size(); ++k) {
            SourceColumn &c = (*all)[k];
            const SourceColumn &o = columns->at(k);
            c.number = setOperationType(c.number, o.number);
            c.kind = c.kind == o.kind ? c.kind : Unknown;
            c.dateType = c.dateType == o.dateType ? c.dateType : QString();
            c.width = c.width && o.width ? qMax(c.width, o.width) : 0;
        }
        return true;
    };
    for (const QPair<int, int> &span : setMembers(i, orderAt, nullptr))
        if (!member(span.first, span.second))
            return std::nullopt;
    return all;
}

QVector<QPair<int, int>> Rw::setMembers(int b, int orderAt, QStringList *ops) const
{
    QVector<QPair<int, int>> members;
    int start = b;
    int depth = 0;
    for (int j = b; j < orderAt; ++j) {
        const Token &k = t.at(j);
        if (k.kind == Token::LParen)
            ++depth;
        else if (k.kind == Token::RParen)
            --depth;
        else if (depth == 0 && (k.isWord("UNION") || k.isWord("EXCEPT") || k.isWord("INTERSECT"))) {
            members.append({start, j});
            QString op = k.text.toUpper();
            if (j + 1 < orderAt && t.at(j + 1).isWord("ALL")) {
                op += QStringLiteral(" ALL");
                ++j;
            }
            if (ops)
                *ops << op;
            start = j + 1;
        }
    }
    members.append({start, orderAt});
    return members;
}

template <typename F>
auto Rw::inTrees(F find) -> decltype(find(std::declval<const ParsedBatch &>()))
{
    typed();
    if (const ParsedBatch *batch = eng->treeFor(t))
        if (auto found = find(*batch))
            return found;
    if (ownTree)
        if (auto found = find(*ownTree))
            return found;
    if (!itemsTreeAsked) {
        itemsTreeAsked = true;
        if (!t.isEmpty() && t.last().kind == Token::End) {
            auto own = std::make_shared<ParsedBatch>();
            if (parseBatch(t, own.get(), nullptr))
                itemsTree = std::move(own);
        }
    }
    return itemsTree ? find(*itemsTree) : nullptr;
}

const SelectItem *Rw::itemAt(int ib, int ie)
{
    return inTrees([&](const ParsedBatch &tree) { return tree.selectItemAt(ib, ie); });
}

const FromItem *Rw::fromItemAt(int b)
{
    return inTrees([&](const ParsedBatch &tree) { return tree.fromItemAt(b); });
}

QStringList Rw::selectAliases(int b, int e)
{
    QStringList aliases;
    int i = b + 1;  // SELECT
    if (i < e && (t.at(i).isWord("ALL") || t.at(i).isWord("DISTINCT")))
        ++i;
    const int listEnd = findTop(i, e, [&](int j) { return oneOf(t.at(j), {"FROM", "WHERE", "GROUP", "HAVING", "INTO", "OPTION", "FOR", "ORDER"}); });
    QVector<QPair<int, int>> items;
    splitArgs(i, listEnd, &items);
    for (const auto &span : std::as_const(items))
        if (const SelectItem *item = itemAt(span.first, span.second);
            item && item->alias >= 0 && (item->form == SelectItem::Value || item->form == SelectItem::AliasFirst))
            aliases << t.at(item->alias).value.toLower();
    return aliases;
}

bool Rw::noAliasOutOfPlace(int b, int e, const QStringList &aliases, const QVector<FromSource> &sources)
{
    if (aliases.isEmpty() || nestedQueries > 0)
        return true;
    QSet<QString> columns;
    for (const FromSource &src : sources) {
        if (!src.columnsKnown)
            return true;
        for (const SourceColumn &c : src.columns)
            columns.insert(c.name.toLower());
    }
    for (int k = b; k < e; ++k) {
        const Token &x = t.at(k);
        if (x.kind == Token::LParen && k + 1 < e && (t.at(k + 1).isWord("SELECT") || t.at(k + 1).isWord("WITH"))) {
            const int close = match(k, e);
            if (close < 0)
                return true;
            k = close;
            continue;
        }
        if (!(x.kind == Token::QuotedId || (x.kind == Token::Word && !isReservedWord(x))))
            continue;
        if ((k > b && (t.at(k - 1).kind == Token::Dot || t.at(k - 1).isOp("::"))) || (k + 1 < e && (t.at(k + 1).kind == Token::Dot || t.at(k + 1).kind == Token::LParen)))
            continue;
        const QString name = x.value.toLower();
        if (aliases.contains(name) && !columns.contains(name))
            return fail(Msg::InvalidColumn, x.line, x.value);
    }
    return true;
}

int Rw::trailingAlias(int ib, int ie, int *valueE)
{
    const SelectItem *item = itemAt(ib, ie);
    const bool aliased = item && item->form == SelectItem::Value && item->alias >= 0;
    if (valueE)
        *valueE = aliased ? item->valueE : ie;
    return aliased ? item->alias : -1;
}

void Rw::planSetConversions(const QVector<QPair<int, int>> &members)
{
    // Each member's items: their types, and the spans of their values (without an alias).
    struct Member {
        QVector<SourceColumn> columns;
        QVector<QPair<int, int>> values;
    };
    QVector<Member> all;
    for (const QPair<int, int> &m : members) {
        const int mb = m.first, me = m.second;
        if (mb >= me || !t.at(mb).isWord("SELECT"))
            return;  // a member in brackets is written as a query of its own
        const std::optional<QVector<SourceColumn>> columns = queryColumns(mb, me);
        if (!columns)
            return;
        int i = mb + 1;
        if (i < me && (t.at(i).isWord("ALL") || t.at(i).isWord("DISTINCT")))
            ++i;
        if (i < me && t.at(i).isWord("TOP"))
            return;  // refused where the member is written
        const int listEnd = findTop(i, me, [&](int j) {
            return oneOf(t.at(j), {"FROM", "WHERE", "GROUP", "HAVING", "INTO", "OPTION", "FOR", "ORDER"});
        });
        QVector<QPair<int, int>> items;
        splitArgs(i, listEnd, &items);
        Member member;
        member.columns = *columns;
        for (const auto &item : std::as_const(items)) {
            int ib = item.first, ie = item.second;
            if (ib >= ie || t.at(ie - 1).isOp("*"))
                return;  // the columns * stands for are not items to convert
            if (ie - ib >= 3 && (t.at(ib).isName() || t.at(ib).isString()) && t.at(ib + 1).isOp("=")) {
                ib += 2;
            } else {
                trailingAlias(ib, ie, &ie);
            }
            member.values.append({ib, ie});
        }
        if (member.values.size() != member.columns.size() || (!all.isEmpty() && all.first().values.size() != member.values.size()))
            return;
        all.append(member);
    }
    for (qsizetype k = 0; all.size() > 1 && k < all.first().values.size(); ++k) {
        // The column's type: the date of highest precedence, else the numbers' shared type.
        Operand shared;
        NumType number;
        bool numbers = false;
        for (const Member &m : std::as_const(all)) {
            const SourceColumn &c = m.columns.at(k);
            if (c.kind == Date && !c.dateType.isEmpty()) {
                Operand o;
                o.kind = Date;
                o.type = c.dateType;
                if (shared.kind != Date || precedence(o) > precedence(shared))
                    shared = o;
            } else if (c.kind == Number && c.number.number()) {
                number = numbers ? setOperationType(number, c.number) : c.number;
                numbers = true;
            }
        }
        QString type = shared.kind == Date ? shared.type : QString();
        if (type.isEmpty() && numbers && number.number())
            type = number.cls == NumType::Int ? number.declaredText() : number.text();
        if (type.isEmpty())
            continue;
        for (const Member &m : std::as_const(all))
            if (m.columns.at(k).kind == Text)
                convert(operandNode(m.values.at(k)), {type});
    }
}

std::optional<QVector<Rw::SourceColumn>> Rw::queryColumns(int b, int e)
{
    const qint64 key = (qint64(b) << 32) | quint32(e);
    const auto seen = queryColumnsSeen.constFind(key);
    if (seen != queryColumnsSeen.constEnd())
        return *seen;
    const auto kinds = columnKinds;
    const auto widths = charWidths;
    const auto numbers = numTypes;
    const auto dates = dateTypes;
    const auto sources = fromSources;
    const bool complete = fromComplete;
    const bool grouped = fromGrouped;
    const SqlError saved = err ? *err : SqlError();
    const std::optional<QVector<SourceColumn>> columns = readQueryColumns(b, e);
    columnKinds = kinds;
    charWidths = widths;
    numTypes = numbers;
    dateTypes = dates;
    fromSources = sources;
    fromComplete = complete;
    fromGrouped = grouped;
    if (err)
        *err = saved;
    queryColumnsSeen.insert(key, columns);
    return columns;
}

void Rw::learnCte(const QString &name, const QStringList &columnNames, int b, int e)
{
    const QString key = name.toLower();
    cteColumns.remove(key);
    int end = e;
    for (int k = b + 1; k < e; ++k) {
        if (t.at(k).isName() && t.at(k).value.compare(name, Qt::CaseInsensitive) == 0
            && (t.at(k - 1).isWord("FROM") || t.at(k - 1).isWord("JOIN") || t.at(k - 1).kind == Token::Comma)) {
            end = findTop(b, e, [&](int j) { return t.at(j).isWord("UNION") || t.at(j).isWord("EXCEPT") || t.at(j).isWord("INTERSECT"); });
            break;
        }
    }
    std::optional<QVector<SourceColumn>> columns = queryColumns(b, end);
    if (columns && !columnNames.isEmpty()) {
        if (columnNames.size() != columns->size())
            columns.reset();
        else
            for (int k = 0; k < columns->size(); ++k)
                (*columns)[k].name = columnNames.at(k).toLower();
    }
    if (columns)
        cteColumns.insert(key, *columns);
}

} // namespace rewriting
} // namespace localserver
