#pragma once

#include "core/ObjectTypeTable.h"
#include "core/TwoStrRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The check for references to objects that do not exist: the words of a procedure,
// function, view or trigger script after its first AS that name nothing the database has.

/// Reports, in FoundNames, every word after the first AS that is none of: a number, an
/// operator, a keyword or type of T-SQL, a built-in function, a variable, a temporary table,
/// a name the script declares (alias, CTE, columns of its table variables and temporary
/// tables), inserted/deleted in a trigger, a column of the database (Columns, letter case
/// ignored), or an existing object (also schema-qualified). Words in literals and comments
/// do not count. One entry per occurrence in the order met, lower case unless written in
/// double quotes. True when anything was reported.
bool FindRefToNonExistentObjects(ObjectType objectType, const QString &Script, const QVector<TwoStrRecord> &Objects,
                                 long ObjectCount, const QStringList &Columns, long &FoundCount,
                                 QStringList &FoundNames);

/// The lower-cased words of a text (double-quoted runs kept as written); false with an
/// empty list for a blank text.
bool GetTokens(const QString &Text, QStringList &Tokens, long &Count);

/// The parameter names of a procedure (10) or function (20): the words beginning with @
/// before the first AS. Empty for any other type.
void GetVariables(const QString &Text, const QStringList &Tokens, long Count, ObjectType objectType,
                  QStringList &Vars, long &VarCount);

bool IsItSqlKeyword(const QString &Token);
bool IsItMathOperand(const QString &Token);
bool IsItSpecialWord(const QString &Token);
bool IsItSqlDataType(const QString &Token);
bool IsItBuiltInFunction(const QString &Token);
bool IsItVariable(const QString &Token, const QStringList &Vars, long VarCount);
