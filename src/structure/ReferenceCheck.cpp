#include "structure/ReferenceCheck.h"

#include "catalog/ObjectLists.h"
#include "core/ErrorReport.h"
#include "structure/CTokenizer.h"
#include "structure/TsqlScan.h"

#include <QLocale>
#include <QSet>

using structure::Token;

namespace {

const QString kModule = QStringLiteral("modNonExistObjects");

QSet<QString> wordSet(const char *words)
{
    QSet<QString> set;
    for (const QString &w : QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        set.insert(w);
    return set;
}

// Reserved words of T-SQL, the SQL Server 2000 list followed by those added since.
const QSet<QString> &keywords()
{
    static const QSet<QString> set = wordSet(
        "ADD ALL ALTER AND ANY AS ASC AUTHORIZATION BACKUP BEGIN BETWEEN BREAK BROWSE BULK BY "
        "CASCADE CASE CHECK CHECKPOINT CLOSE CLUSTERED COALESCE COLLATE COLUMN COMMIT COMPUTE "
        "CONSTRAINT CONTAINS CONTAINSTABLE CONTINUE CONVERT CREATE CROSS CURRENT CURRENT_DATE "
        "CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER CURSOR DATABASE DBCC DEALLOCATE DECLARE DEFAULT "
        "DELETE DENY DESC DISK DISTINCT DISTRIBUTED DOUBLE DROP DUMMY DUMP ELSE END ERRLVL ESCAPE "
        "EXCEPT EXEC EXECUTE EXISTS EXIT FETCH FILE FILLFACTOR FOR FOREIGN FREETEXT FREETEXTTABLE "
        "FROM FULL FUNCTION GOTO GRANT GROUP HAVING HOLDLOCK IDENTITY IDENTITY_INSERT IDENTITYCOL IF "
        "IN INDEX INNER INSERT INTERSECT INTO IS JOIN KEY KILL LEFT LIKE LINENO LOAD NATIONAL NOCHECK "
        "NONCLUSTERED NOT NULL NULLIF OF OFF OFFSETS ON OPEN OPENDATASOURCE OPENQUERY OPENROWSET "
        "OPENXML OPTION OR ORDER OUTER OVER PERCENT PLAN PRECISION PRIMARY PRINT PROC PROCEDURE "
        "PUBLIC RAISERROR READ READTEXT RECONFIGURE REFERENCES REPLICATION RESTORE RESTRICT RETURN "
        "REVOKE RIGHT ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE SCHEMA SELECT SESSION_USER SET SETUSER "
        "SHUTDOWN SOME STATISTICS SYSTEM_USER TABLE TEXTSIZE THEN TO TOP TRAN TRANSACTION TRIGGER "
        "TRUNCATE TSEQUAL UNION UNIQUE UPDATE UPDATETEXT USE USER VALUES VARYING VIEW WAITFOR WHEN "
        "WHERE WHILE WITH WRITETEXT "
        "EXTERNAL MERGE PIVOT UNPIVOT REVERT SECURITYAUDIT SEMANTICKEYPHRASETABLE "
        "SEMANTICSIMILARITYDETAILSTABLE SEMANTICSIMILARITYTABLE TABLESAMPLE TRY_CONVERT WITHIN");
    return set;
}

// Words of current T-SQL that are not reserved but are no object names either.
const QSet<QString> &moreKeywords()
{
    static const QSet<QString> set = wordSet(
        "TRY CATCH THROW USING MATCHED SOURCE TARGET OUTPUT OUT RETURNS XACT_ABORT ANSI_NULLS "
        "ANSI_WARNINGS ANSI_PADDING QUOTED_IDENTIFIER ARITHABORT CONCAT_NULL_YIELDS_NULL NUMERIC_ROUNDABORT "
        "OFFSET NEXT PRIOR ABSOLUTE RELATIVE ROWS ROW ONLY FIRST LAST PARTITION APPLY PRECEDING "
        "FOLLOWING UNBOUNDED RANGE TIES READONLY RECOMPILE ENCRYPTION SCHEMABINDING VIEW_METADATA "
        "NATIVE_COMPILATION CALLER OWNER SELF NOLOCK READPAST UPDLOCK ROWLOCK TABLOCK TABLOCKX PAGLOCK "
        "XLOCK NOWAIT ISOLATION LEVEL COMMITTED UNCOMMITTED REPEATABLE SERIALIZABLE SNAPSHOT LOCAL "
        "GLOBAL STATIC DYNAMIC FAST_FORWARD FORWARD_ONLY SCROLL KEYSET READ_ONLY SCROLL_LOCKS "
        "OPTIMISTIC TYPE_WARNING INSTEAD AFTER DELAY TIMEOUT XML JSON PATH AUTO RAW EXPLICIT ROOT "
        "ELEMENTS TYPE MAXRECURSION OPTIMIZE UNKNOWN LOOP HASH FORCE NOEXPAND INCLUDE ONLINE MARK "
        "LOG SETERROR ZONE AT RESULT SETS UNDEFINED ENABLE DISABLE NOCOUNT STATUSONLY WORK ASCII "
        "NAMES VALUE NODES QUERY EXIST MODIFY DATEFIRST DATEFORMAT LANGUAGE LOCK_TIMEOUT DEADLOCK_PRIORITY "
        "IMPLICIT_TRANSACTIONS FMTONLY NOEXEC PARSEONLY SHOWPLAN_TEXT SHOWPLAN_XML IO PROFILE "
        "CONTEXT_INFO REMOTE_PROC_TRANSACTIONS LOW NORMAL HIGH GO");
    return set;
}

const QSet<QString> &dataTypes()
{
    static const QSet<QString> set = wordSet(
        "bigint bit decimal int money float date datetime2 datetime char text nchar ntext binary image "
        "cursor hierarchyid sql_variant table varchar nvarchar smallint tinyint numeric real "
        "smalldatetime datetimeoffset time uniqueidentifier varbinary xml rowversion timestamp "
        "smallmoney sysname geography geometry max dec integer character");
    return set;
}

const QSet<QString> &builtIns()
{
    static const QSet<QString> set = wordSet(
        // aggregates and ranking
        "avg checksum_agg count count_big grouping grouping_id max min stdev stdevp string_agg sum var varp "
        "row_number rank dense_rank ntile lag lead first_value last_value cume_dist percent_rank "
        "percentile_cont percentile_disc "
        // conversion and logic
        "cast try_cast try_parse parse convert isnull coalesce nullif iif choose isnumeric isdate "
        // strings
        "ascii char charindex concat concat_ws difference format left len lower ltrim nchar patindex "
        "quotename replace replicate reverse right rtrim soundex space str string_escape string_split "
        "stuff substring translate trim unicode upper datalength "
        // numbers
        "abs acos asin atan atn2 ceiling cos cot degrees exp floor log log10 pi power radians rand round "
        "sign sin sqrt square tan "
        // dates
        "current_timestamp dateadd datediff datediff_big datefromparts datename datepart datetime2fromparts "
        "datetimefromparts datetimeoffsetfromparts day eomonth getdate getutcdate isdate month "
        "smalldatetimefromparts switchoffset sysdatetime sysdatetimeoffset sysutcdatetime timefromparts "
        "todatetimeoffset year "
        // system and metadata
        "app_name col_length col_name columnproperty current_request_id db_id db_name error_line "
        "error_message error_number error_procedure error_severity error_state file_id file_name "
        "filegroup_id filegroup_name formatmessage fulltextcatalogproperty fulltextserviceproperty "
        "has_perms_by_name host_id host_name ident_current ident_incr ident_seed identity index_col "
        "indexkey_property indexproperty is_member is_rolemember is_srvrolemember newid newsequentialid "
        "object_definition object_id object_name object_schema_name objectproperty objectpropertyex "
        "original_login permissions rowcount_big schema_id schema_name scope_identity serverproperty "
        "sessionproperty session_context sql_variant_property stats_date suser_id suser_name suser_sid "
        "suser_sname type_id type_name typeproperty user_id user_name xact_state databasepropertyex "
        "compress decompress checksum binary_checksum hashbytes json_value json_query json_modify "
        "isjson openjson contains freetext "
        // date parts given to the date functions
        "year yy yyyy quarter qq q month mm m dayofyear dy y day dd d week wk ww weekday dw hour hh "
        "minute mi n second ss s millisecond ms microsecond mcs nanosecond ns iso_week isowk isoww "
        "tzoffset tz");
    return set;
}

bool isNumber(const QString &token)
{
    bool ok = false;
    QLocale::c().toDouble(token, &ok);
    return ok;
}

/// Names the script declares: aliases (after AS or straight after a table or column),
/// CTE names and their column lists, cursors, and the columns of its table variables and
/// temporary tables. Lower-cased.
QSet<QString> declaredNames(const QString &script)
{
    QSet<QString> declared;
    const QVector<Token> t = tsql::significant(structure::lexTolerant(script));
    const int n = int(t.size()) - 1; // the End token
    auto nameAt = [&](int k) { return k >= 0 && k < n && t.at(k).isName(); };
    auto reserved = [&](int k) {
        return t.at(k).kind == Token::Word && keywords().contains(t.at(k).text.toUpper());
    };
    auto declareColumns = [&](int open) {
        // The first name of every item of the bracketed list that opens at `open`.
        const int close = tsql::matchingParen(t, open, n);
        if (close < 0)
            return;
        int item = open + 1;
        while (item < close) {
            if (nameAt(item))
                declared.insert(t.at(item).value.toLower());
            item = tsql::listItemEnd(t, item, close) + 1;
        }
    };
    for (int k = 0; k < n; ++k) {
        const Token &tok = t.at(k);
        if (tok.isWord("AS") && nameAt(k + 1) && !reserved(k + 1)) {
            declared.insert(t.at(k + 1).value.toLower());
        } else if (tok.isWord("AS") && k + 1 < n && t.at(k + 1).kind == Token::LParen && k > 0) {
            // A CTE: name [(columns)] AS (query).
            int before = k - 1;
            if (t.at(before).kind == Token::RParen) {
                int depth = 0;
                int open = before;
                for (; open >= 0; --open) {
                    if (t.at(open).kind == Token::RParen)
                        ++depth;
                    else if (t.at(open).kind == Token::LParen && --depth == 0)
                        break;
                }
                if (open < 0)
                    continue;
                declareColumns(open);
                before = open - 1;
            }
            if (nameAt(before) && !reserved(before))
                declared.insert(t.at(before).value.toLower());
        } else if (tok.kind == Token::Word && !reserved(k) && k > 0
                   && ((t.at(k - 1).isName() && !reserved(k - 1)) || t.at(k - 1).kind == Token::RParen)
                   && !(k + 1 < n && (t.at(k + 1).kind == Token::Dot || t.at(k + 1).kind == Token::LParen))) {
            declared.insert(tok.value.toLower());
        } else if (tok.isWord("DECLARE") && nameAt(k + 1) && k + 2 < n && t.at(k + 2).isWord("CURSOR")) {
            declared.insert(t.at(k + 1).value.toLower());
        } else if (tok.isWord("TABLE") && k + 1 < n && t.at(k + 1).kind == Token::LParen && k > 0
                   && (t.at(k - 1).kind == Token::Variable || t.at(k - 1).isWord("AS")
                       || (t.at(k - 1).isName() && t.at(k - 1).value.startsWith(QLatin1Char('#'))))) {
            declareColumns(k + 1);
        } else if (tok.isName() && tok.value.startsWith(QLatin1Char('#')) && k + 1 < n
                   && t.at(k + 1).kind == Token::LParen && k >= 2 && t.at(k - 1).isWord("TABLE")) {
            declareColumns(k + 1);
        }
    }
    return declared;
}

/// The script with literals, comments and operators turned into blanks (line breaks
/// kept), so that only names, numbers and variables are left to split into words.
QString blankedScript(const QString &script)
{
    QString out;
    out.reserve(script.size());
    structure::scanTolerant(script, [&](const Token &t) {
        switch (t.kind) {
        case Token::Comment:
        case Token::String:
        case Token::NString:
        case Token::Hex:
        case Token::Op:
        case Token::Semicolon:
        case Token::Param:
            for (const QChar c : t.text)
                out += (c == u'\r' || c == u'\n') ? c : QChar(u' ');
            break;
        case Token::End:
            break;
        default:
            out += t.text;
            break;
        }
    });
    return out;
}

} // namespace

bool IsItSqlKeyword(const QString &Token)
{
    const QString upper = Token.trimmed().toUpper();
    return keywords().contains(upper) || moreKeywords().contains(upper);
}

bool IsItMathOperand(const QString &Token)
{
    static const QSet<QString> ops = wordSet("= <> > < - + * / % >= <= != !< !> & | ^ ~ += -= *= /= %= &= |= ^= ::");
    return ops.contains(Token);
}

bool IsItSpecialWord(const QString &Token)
{
    static const QSet<QString> words = wordSet("dbo nocount ; --");
    return words.contains(Token.toLower());
}

bool IsItSqlDataType(const QString &Token)
{
    return dataTypes().contains(Token.toLower());
}

bool IsItBuiltInFunction(const QString &Token)
{
    return builtIns().contains(Token.toLower());
}

bool IsItVariable(const QString &Token, const QStringList &Vars, long VarCount)
{
    if (Token.startsWith(QLatin1Char('@')))
        return true;
    const QString lower = Token.toLower();
    for (long i = 0; i < VarCount && i < Vars.size(); ++i)
        if (Vars.at(i).toLower() == lower)
            return true;
    return false;
}

bool GetTokens(const QString &Text, QStringList &Tokens, long &Count)
{
    Tokens.clear();
    Count = 0;
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return false;
    RunGuarded(kModule, QStringLiteral("GetTokens"), [&] {
        CTokenizer tokenizer;
        tokenizer.setText(text);
        tokenizer.setQuoteChars(QStringLiteral("\""));
        tokenizer.setConvertCase(2);
        tokenizer.setEOLChars(QStringLiteral("\r\n"));
        QString token, separator;
        bool quoted = false;
        while (tokenizer.GetNextToken(token, separator, quoted))
            Tokens.append(token);
        Count = Tokens.size();
    });
    return true;
}

void GetVariables(const QString &Text, const QStringList &Tokens, long Count, ObjectType objectType,
                  QStringList &Vars, long &VarCount)
{
    Vars.clear();
    VarCount = 0;
    if (Text.isEmpty() || Count < 1 || (objectType != otProcedure && objectType != otFunction))
        return;
    for (long i = 0; i < Count && i < Tokens.size(); ++i) {
        const QString token = Tokens.at(i).trimmed();
        if (token.isEmpty())
            continue;
        if (token.startsWith(QLatin1Char('@')))
            Vars.append(token);
        else if (token.toUpper() == QLatin1String("AS"))
            break;
    }
    VarCount = Vars.size();
}

bool FindRefToNonExistentObjects(ObjectType objectType, const QString &Script, const QVector<TwoStrRecord> &Objects,
                                 long ObjectCount, const QStringList &Columns, long &FoundCount,
                                 QStringList &FoundNames)
{
    FoundCount = 0;
    FoundNames.clear();
    if (Script.trimmed().isEmpty())
        return false;
    RunGuarded(kModule, QStringLiteral("FindRefToNonExistentObjects"), [&] {
        QString text = blankedScript(Script.trimmed());
        text.replace(QLatin1Char('('), QLatin1Char(' '));
        text.replace(QLatin1Char(')'), QLatin1Char(' '));
        text.remove(QLatin1Char('['));
        text.remove(QLatin1Char(']'));
        text.replace(QLatin1Char(','), QLatin1Char(' '));
        QStringList tokens;
        long count = 0;
        if (!GetTokens(text, tokens, count) || count == 0)
            return;
        QStringList vars;
        long varCount = 0;
        GetVariables(text, tokens, count, objectType, vars, varCount);

        const QSet<QString> declared = declaredNames(Script);
        QSet<QString> columns;
        for (const QString &c : Columns)
            columns.insert(c.toLower());
        auto known = [&](const QString &word) {
            const QString lower = word.toLower();
            return declared.contains(lower) || columns.contains(lower) || IsItSqlKeyword(word)
                   || IsItSqlDataType(word) || IsItBuiltInFunction(word) || IsItSpecialWord(word)
                   || IsItDbObject(word, Objects, ObjectCount)
                   || (objectType == otTrigger && (lower == QLatin1String("inserted") || lower == QLatin1String("deleted")));
        };
        bool afterAs = false;
        for (const QString &raw : std::as_const(tokens)) {
            const QString token = raw.trimmed();
            if (token.isEmpty())
                continue;
            if (token.toUpper() == QLatin1String("AS")) {
                afterAs = true;
                continue;
            }
            if (!afterAs)
                continue;
            if (isNumber(token) || IsItMathOperand(token) || IsItVariable(token, vars, varCount)
                || token.startsWith(QLatin1Char('#')) || known(token))
                continue;
            // A dotted name counts by its last part: schema.object, alias.column.
            const QStringList parts = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (parts.isEmpty() || (parts.size() >= 1 && token.contains(QLatin1Char('.')) && known(parts.last())))
                continue;
            FoundNames.append(token);
        }
        FoundCount = FoundNames.size();
    });
    FoundCount = FoundNames.size();
    return FoundCount > 0;
}
