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
    OperandTypeClash,       // 206 %1 is incompatible with %2
    InvalidColumn,          // 207
    InvalidObject,          // 208
    AmbiguousColumn,        // 209
    ValuesMismatch,         // 213
    ArithOverflowValue,     // 220
    UseInTransaction,       // 226
    DateConversion,         // 241
    DateOutOfRange,         // 242
    DateFormatNotSupported, // 2741
    UndefinedType,          // 243
    ValueConversion,        // 245
    ColumnTwice,            // 264
    NullNotAllowed,         // 515
    ExplicitConversion,     // 529 from %1 to %2
    IdentityInsertOff,      // 544
    CheckConflict,          // 547
    ForeignKeyConflict,     // 547
    ReferenceConflict,      // 547
    ForeignKeyFailed,       // 547 (no constraint known)
    DatabaseMissing,        // 911
    FileTooNew,             // 948
    FileUpgradeFailed,      // 950
    DeadlockVictim,         // 1205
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
    ViewColumnTwice,        // 4506
    TruncateReferenced,     // 4712
    TooManyParameters,      // 8003
    IdentityUpdate,         // 8102
    NvarcharConversion,     // 8114 from %1 to %2
    OverflowConverting,     // 8115 converting %1 to numeric
    Overflow,               // 8115 expression to %1
    NonBooleanCondition,    // 4145
    IncompatibleInOperator, // 402
    CollateClauseConflict,  // 449
    SetNullOnNotNullColumn, // 1761
    NotDateStyle,           // 281
    OverflowConvertingTo,   // 8115 converting a number to a text too short for it
    IdentityOverflow,       // 8115 IDENTITY to %1
    InvalidOperand,         // 8117
    DivideByZero,           // 8134
    Truncated,              // 8152
    GuidConversion,         // 8169
    ParameterMissing,       // 8178
    QueryTooComplex,        // 8623
    MaxRecursionReached,    // 530
    MaxRecursionOption,     // 310
    TooManyRowValues,       // 10738
    TheLocalServerCreatesObjects,  // 2812
    TheSpecifiedSchemaNameEither,  // 2760
    TheIdentifierThatStartsWith,  // 103
    ThereIsAlreadyAnObject,  // 2714
    IncorrectSyntaxNearAlterThe,  // 102
    TheSizeGivenToThe,      // 131
    TheSizeGivenToThe2,     // 2717
    ForeignKeyReferencesInvalidColumn,  // 1769
    ColumnNameDoesNotExist,  // 1911
    ColumnInTableIsInvalid,  // 1752
    ColumnAlreadyHasADefault,  // 1781
    TableAlreadyHasAPrimary,  // 1779
    CannotDefinePrimaryKeyConstraint,  // 8111
    CannotCreateMoreThanOne,  // 1902
    ForeignKeyReferencesInvalidTable,  // 1767
    ForeignKeyHasImplicitReference,  // 1773
    NumberOfReferencingColumnsIn,  // 8139
    ForeignKeyReferencesInvalidColumn2,  // 1770
    ThereAreNoPrimaryOr,    // 1776
    ColumnNamesInEachTable,  // 2705
    MultipleIdentityColumnsSpecifiedFor,  // 2744
    IdentityColumnMustBeOf,  // 2749
    ColumnOrParameterSpecifiedColumn,  // 2750
    CreateViewOrFunctionFailed,  // 4413
    CreateViewOrFunctionFailed2,  // 4511
    TheObjectDoesNotExist,  // 8197
    CreateDatabaseStatementNotAllowed,  // 226
    DatabaseAlreadyExistsChooseA,  // 1801
    CreateFileEncounteredOperatingSystem,  // 5123
    CannotFindTheUserBecause,  // 15151
    UserGroupOrRoleAlready,  // 15023
    IncorrectSyntaxNear,    // 102
    CannotAddMultiplePrimaryKey,  // 8110
    CannotFindTheObjectBecause,  // 1088
    TheOperationFailedBecauseAn,  // 1913
    CannotCreateMoreThanOne2,  // 1902
    TheCreateUniqueIndexStatement,  // 1505
    IsNotAConstraint,       // 3728
    TheConstraintIsBeingReferenced,  // 3725
    AlterTableOnlyAllowsColumns,  // 4901
    TheAlterTableStatementConflicted,  // 547
    AlterTableDropColumnFailed,  // 4924
    TheObjectIsDependentOn,  // 5074
    TheIndexIsDependentOn,  // 5074
    AlterTableAlterColumnFailed,  // 4924
    CannotFindTheObjectBecause2,  // 4902
    TheAlterTableStatementConflicted2,  // 547
    ConstraintDoesNotExist,  // 4917
    CannotBeDisabledOrEnabled,  // 11415
    CouldNotDropObjectBecause,  // 3726
    CannotDropTheIndexBecause,  // 3701
    AnExplicitDropIndexIs,  // 3723
    DropDatabaseStatementNotAllowed,  // 226
    CannotDropDatabaseBecauseIt,  // 3702
    CannotDropTheDatabaseBecause,  // 3701
    CannotDropTheDatabaseBecause2,  // 3708
    CannotFindTheSchemaBecause,  // 15151
    CannotFindTheObjectBecause3,  // 15151
    GrantedOrRevokedPrivilegeIs,  // 4606
    IncorrectSyntaxNearExecThe,  // 102
    ProcedureOrFunctionExpectsParameter,  // 201
    UnableToOpenThePhysical,  // 5120
    UnableToOpenThePhysical2,  // 5120
    TheHeaderForFileIs,     // 5172
    TheDatabaseDoesNotExist,  // 15010
    SystemDatabasesMasterModelMsdb,  // 7940
    CannotDetachTheDatabaseBecause,  // 3703
    CouldNotFindStoredProcedure,  // 2812
    SubqueryOneColumn,      // 116
    AggregateInWhere,       // 147
    AggregateInGroupBy,     // 144
    OrderByPosition,        // 108
    OrderByNotInUnion,      // 104
    UnionColumnCount,       // 205
    TopNotInteger,          // 1060
    TopNegative,            // 1014
    DatePartNotForType,     // 9810
    XmlCompared,            // 305
    TopWithOffset,          // 10741
    OffsetNegative,         // 10742
    FetchNotPositive,       // 10744
    WindowedFunctionPlace,  // 4108
    InvalidLength,          // 536
    InvalidFloatOperation,  // 3623
    ReadOnlyDatabase,       // 3906
    DiskFull,               // 1101
    OutOfMemory,            // 701
    NotDatePartOption,      // 155
    DateDiffOverflow,       // 535
    RealOverflow,           // 232
    RaiserrorArgType,       // 2786
    RaiserrorArgKind,       // 2748
    RaiserrorFormat,        // 2787
    RaiserrorTooManyArgs,   // 2747
    InvalidScale,           // 1002
    AggregateOfAggregate,   // 130
    FloatOutOfRange,        // 168
    DateAddOverflow,        // 517
    SubqueryMultipleRows,   // 512
    TransactionUncommittable,  // 3930
    UncommittableAtBatchEnd,   // 3998
    RethrowOutsideCatch,       // 10704
    ThrowNumberTooSmall,       // 35100
    ThrownError,               // THROW's own number
    ViewNotUpdatableGrouped,  // 4403
    ViewMultipleBaseTables, // 4405
    ViewDerivedField,       // 4406
    AlterDatabaseInTransaction,  // 226
    DatabaseOffline,        // 942
    AlterDatabaseDenied,    // 5011
    OptionNotInDatabase,    // 5058
    AlterColumnFailed,      // 4922
    ForeignKeyTypeMismatch, // 1778
    ForeignKeySizeMismatch, // 1753
    SaveWithoutTransaction,     // 628
    RollbackNameNotFound,       // 6401 %1: the name
    SavepointOfDoomed,          // 3931
    IdentityInsertNoIdentity,   // 8106 %1: the table
    IdentityInsertAlreadyOn,    // 8107 %1: the table that has it, %2: the one named
    IdentityValueMissing,       // 545 %1: the table
    IdentityWithoutColumnList,  // 8101 %1: the table
    OrderByInSubquery,      // 1033
    DistinctOrderBy,        // 145
    OverNeedsOrderBy,       // 4112
    RecursiveCteUnionAll,   // 252
    ReturnValueInBatch,     // 178
    VariableDeclaredTwice,  // 134
    StatementNotNvarchar,   // 214
    InvalidArgumentType,    // 8116
    LabelDeclaredTwice,     // 132
    LabelNotDeclared,       // 133
    GotoIntoTry,            // 1026
    CaseNestedTooDeeply,    // 125
    UnknownTableHint,       // 321
    WaitforTimeSyntax,      // 148
    Count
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
