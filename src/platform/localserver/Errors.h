#pragma once

#include "platform/localserver/LocalServer.h"

#include <QByteArray>
#include <QStringList>

#include <type_traits>

namespace localserver {

/// The messages the local server raises, each with SQL Server's number, severity and
/// wording. Their texts live in one table (Errors.cpp); %1, %2... are the arguments.
enum class Msg {
    ConnectFailed,          // -1 (connection level)
    QueryTimeout,           // -2
    SyntaxNear,             // 102 near '%1'
    SyntaxAtEndOfStatement, // 102
    SyntaxAtEndOfBatch,     // 102
    NotSupported,           // 102 near '%1', what the local server does not do: %2
    MoreInsertColumns,      // 109
    FewerInsertColumns,     // 110
    MustBeFirst,            // 111
    VariableNotDeclared,    // 137
    SyntaxNearKeyword,      // 156
    FunctionArgCount,       // 174
    ConvertArgCount,        // 174
    NestedTooDeeply,        // 191
    NotBuiltinFunction,     // 195
    InvalidColumn,          // 207
    InvalidObject,          // 208
    AmbiguousColumn,        // 209
    ValuesMismatch,         // 213
    ArithOverflowValue,     // 220
    UseInTransaction,       // 226
    DateConversion,         // 241
    UndefinedType,          // 243
    ValueConversion,        // 245
    ColumnTwice,            // 264
    NullNotAllowed,         // 515
    IdentityInsertOff,      // 544
    CheckConflict,          // 547
    ForeignKeyConflict,     // 547
    ReferenceConflict,      // 547
    ForeignKeyFailed,       // 547 (no constraint known)
    DatabaseMissing,        // 911
    FileTooNew,             // 948
    FileUpgradeFailed,      // 950
    LockTimeout,            // 1222
    DuplicateIndexKey,      // 2601
    DuplicateKey,           // 2627
    DuplicateUniqueKey,     // 2627 (no constraint known)
    TypeNotFound,           // 2715
    CommitWithoutBegin,     // 3902
    RollbackWithoutBegin,   // 3903
    CannotOpenDatabase,     // 4060
    MultipartNotBound,      // 4104
    ViewBindingErrors,      // 4413
    TruncateReferenced,     // 4712
    TooManyParameters,      // 8003
    IdentityUpdate,         // 8102
    NvarcharConversion,     // 8114 to %1
    OverflowConverting,     // 8115 converting %1 to numeric
    Overflow,               // 8115 expression to %1
    InvalidOperand,         // 8117
    DivideByZero,           // 8134
    Truncated,              // 8152
    GuidConversion,         // 8169
    ParameterMissing,       // 8178
    QueryTooComplex,        // 8623
    TooManyRowValues,       // 10738
};

/// `m` as SQL Server reports it at `line`, its text filled with `args`.
SqlError serverErrorList(Msg m, const QStringList &args, int line);
/// The text of `m` filled with `args`.
QString errorText(Msg m, const QStringList &args = {});
/// The error text a function of ours hands SQLite ("#number#text"); mapped back to the
/// number when the statement fails.
QByteArray functionErrorList(Msg m, const QStringList &args);
/// SQL Server's number of `m`.
int errorNumber(Msg m);

template <typename T>
QString errorArg(const T &v)
{
    if constexpr (std::is_arithmetic_v<T>)
        return QString::number(v);
    else
        return QString(v);
}

template <typename... A>
SqlError serverError(Msg m, int line, const A &...args)
{
    return serverErrorList(m, QStringList{errorArg(args)...}, line);
}

template <typename... A>
QByteArray functionError(Msg m, const A &...args)
{
    return functionErrorList(m, QStringList{errorArg(args)...});
}

} // namespace localserver
