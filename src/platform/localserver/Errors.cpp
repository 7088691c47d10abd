#include "platform/localserver/Errors.h"

namespace localserver {

namespace {

struct Entry {
    Msg msg;
    int number;
    int severity;
    const char *text;
};

// SQL Server's numbers, severities and wording; the local server's own additions (what it
// does not support) keep SQL Server's number for the nearest case.
const Entry kMessages[] = {
    {Msg::ConnectFailed, -1, 20, "A network-related or instance-specific error occurred while establishing a connection to SQL Server. %1"},
    {Msg::QueryTimeout, -2, 16, "Query timeout expired"},
    {Msg::SyntaxNear, 102, 15, "Incorrect syntax near '%1'."},
    {Msg::SyntaxAtEndOfStatement, 102, 15, "Incorrect syntax near the end of the statement."},
    {Msg::SyntaxAtEndOfBatch, 102, 15, "Incorrect syntax near the end of the batch."},
    {Msg::NotSupported, 102, 15, "Incorrect syntax near '%1'. The local server does not support %2."},
    {Msg::MoreInsertColumns, 109, 15, "There are more columns in the INSERT statement than values specified in the VALUES clause. "
                                      "The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."},
    {Msg::FewerInsertColumns, 110, 15, "There are fewer columns in the INSERT statement than values specified in the VALUES clause. "
                                       "The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."},
    {Msg::MustBeFirst, 111, 15, "'%1 %2' must be the first statement in a query batch."},
    {Msg::VariableNotDeclared, 137, 15, "Must declare the scalar variable \"%1\"."},
    {Msg::SyntaxNearKeyword, 156, 15, "Incorrect syntax near the keyword '%1'."},
    {Msg::FunctionArgCount, 174, 15, "The %1 function requires a different number of arguments."},
    {Msg::ConvertArgCount, 174, 15, "The convert function requires 2 to 3 arguments."},
    {Msg::NestedTooDeeply, 191, 15, "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."},
    {Msg::NotBuiltinFunction, 195, 15, "'%1' is not a recognized built-in function name."},
    {Msg::OperandTypeClash, 206, 16, "Operand type clash: %1 is incompatible with %2"},
    {Msg::InvalidColumn, 207, 16, "Invalid column name '%1'."},
    {Msg::InvalidObject, 208, 16, "Invalid object name '%1'."},
    {Msg::AmbiguousColumn, 209, 16, "Ambiguous column name '%1'."},
    {Msg::ValuesMismatch, 213, 16, "Column name or number of supplied values does not match table definition."},
    {Msg::ArithOverflowValue, 220, 16, "Arithmetic overflow error for data type %1, value = %2."},
    {Msg::UseInTransaction, 226, 16, "USE statement not allowed within multi-statement transaction."},
    {Msg::DateConversion, 241, 16, "Conversion failed when converting date and/or time from character string."},
    {Msg::DateOutOfRange, 242, 16, "The conversion of a %1 data type to a %2 data type resulted in an out-of-range value."},
    {Msg::DateFormatNotSupported, 2741, 16, "SET DATEFORMAT date order '%1' is not supported."},
    {Msg::UndefinedType, 243, 16, "Type %1 is not a defined system type."},
    {Msg::ValueConversion, 245, 16, "Conversion failed when converting the %1 value '%2' to data type %3."},
    {Msg::ColumnTwice, 264, 16, "The column name '%1' is specified more than once in the SET clause or column list of an INSERT. "
                                "A column cannot be assigned more than one value in the same clause. Modify the clause to make sure "
                                "that a column is updated only once. If this statement updates or inserts columns into a view, "
                                "column aliasing can conceal the duplication in your code."},
    {Msg::NullNotAllowed, 515, 16, "Cannot insert the value NULL into column '%1', table '%2.%3.%4'; column does not allow nulls. %5 fails."},
    {Msg::ExplicitConversion, 529, 16, "Explicit conversion from data type %1 to %2 is not allowed."},
    {Msg::IdentityInsertOff, 544, 16, "Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF."},
    {Msg::CheckConflict, 547, 16, "The %1 statement conflicted with the CHECK constraint \"%2\". The conflict occurred in database \"%3\", table \"%4\"."},
    {Msg::ForeignKeyConflict, 547, 16, "The %1 statement conflicted with the FOREIGN KEY constraint \"%2\". The conflict occurred in database \"%3\", "
                                       "table \"%4\", column '%5'."},
    {Msg::ReferenceConflict, 547, 16, "The %1 statement conflicted with the REFERENCE constraint \"%2\". The conflict occurred in database \"%3\", "
                                      "table \"%4\", column '%5'."},
    {Msg::ForeignKeyFailed, 547, 16, "The statement conflicted with a FOREIGN KEY constraint."},
    {Msg::DatabaseMissing, 911, 16, "Database '%1' does not exist. Make sure that the name is entered correctly."},
    {Msg::FileTooNew, 948, 20, "The database '%1' cannot be opened because it is version %2. This server supports version %3 and earlier. "
                               "A downgrade path is not supported. (File \"%4\".)"},
    {Msg::FileUpgradeFailed, 950, 20, "Database '%1' cannot be upgraded to version %2 of this server: its keys could not be rebuilt "
                                      "in the server's collation, or its tables in the version's layout (%3). (File \"%4\".)"},
    {Msg::DeadlockVictim, 1205, 13, "Transaction (Process ID %1) was deadlocked on lock resources with another process and has been "
                                   "chosen as the deadlock victim. Rerun the transaction."},
    {Msg::LockTimeout, 1222, 16, "Lock request time out period exceeded."},
    {Msg::DuplicateIndexKey, 2601, 14, "Cannot insert duplicate key row in object '%1.%2' with unique index '%3'."},
    {Msg::DuplicateKey, 2627, 14, "Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3.%4'."},
    {Msg::DuplicateUniqueKey, 2627, 14, "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object '%1.%2'."},
    {Msg::TypeNotFound, 2715, 16, "Column, parameter, or variable #1: Cannot find data type %1."},
    {Msg::CommitWithoutBegin, 3902, 16, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {Msg::RollbackWithoutBegin, 3903, 16, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {Msg::CannotOpenDatabase, 4060, 11, "Cannot open database \"%1\" requested by the login. The login failed."},
    {Msg::MultipartNotBound, 4104, 16, "The multi-part identifier \"%1\" could not be bound."},
    {Msg::ViewBindingErrors, 4413, 16, "Could not use view or function '%1' because of binding errors."},
    {Msg::ViewColumnTwice, 4506, 16, "Column names in each view or function must be unique. Column name '%1' in view or function '%2' is specified more than once."},
    {Msg::TruncateReferenced, 4712, 16, "Cannot truncate table '%1' because it is being referenced by a FOREIGN KEY constraint."},
    {Msg::TooManyParameters, 8003, 16, "The incoming request has too many parameters."},
    {Msg::IdentityUpdate, 8102, 16, "Cannot update identity column '%1'."},
    {Msg::NvarcharConversion, 8114, 16, "Error converting data type %1 to %2."},
    {Msg::OverflowConverting, 8115, 16, "Arithmetic overflow error converting %1 to data type numeric."},
    {Msg::Overflow, 8115, 16, "Arithmetic overflow error converting expression to data type %1."},
    {Msg::NonBooleanCondition, 4145, 15, "An expression of non-boolean type specified in a context where a condition is expected, near '%1'."},
    {Msg::IncompatibleInOperator, 402, 16, "The data types %1 and %2 are incompatible in the %3 operator."},
    {Msg::CollateClauseConflict, 449, 16, "Collation conflict caused by collate clauses with different collation '%1' and '%2'."},
    {Msg::SetNullOnNotNullColumn, 1761, 16, "Cannot create the foreign key \"%1\" with the SET NULL referential action, because one or more referencing columns are not nullable."},
    {Msg::NotDateStyle, 281, 16, "%1 is not a valid style number when converting from datetime to a character string."},
    {Msg::OverflowConvertingTo, 8115, 16, "Arithmetic overflow error converting %1 to data type %2."},
    {Msg::IdentityOverflow, 8115, 16, "Arithmetic overflow error converting IDENTITY to data type %1."},
    {Msg::InvalidOperand, 8117, 16, "Operand data type %1 is invalid for %2 operator."},
    {Msg::DivideByZero, 8134, 16, "Divide by zero error encountered."},
    {Msg::Truncated, 8152, 16, "String or binary data would be truncated."},
    {Msg::GuidConversion, 8169, 16, "Conversion failed when converting from a character string to uniqueidentifier."},
    {Msg::ParameterMissing, 8178, 16, "The parameterized query expects a parameter %1, which was not supplied."},
    {Msg::QueryTooComplex, 8623, 16, "The query processor ran out of internal resources and could not produce a query plan. This is a rare event "
                                     "and only expected for extremely complex queries or queries that reference a very large number of tables or "
                                     "partitions. Please simplify the query."},
    {Msg::MaxRecursionReached, 530, 16, "The statement terminated. The maximum recursion %1 has been exhausted before statement completion."},
    {Msg::MaxRecursionOption, 310, 15, "The value %1 specified for the MAXRECURSION option exceeds the allowed maximum of %2."},
    {Msg::TooManyRowValues, 10738, 15, "The number of row value expressions in the INSERT statement exceeds the maximum allowed number of 1000 row values."},
    {Msg::TheLocalServerCreatesObjects, 2812, 16, "The local server creates objects in the current database only; use USE %1 first."},
    {Msg::TheSpecifiedSchemaNameEither, 2760, 16, "The specified schema name \"%1\" either does not exist or you do not have permission to use it."},
    {Msg::TheIdentifierThatStartsWith, 103, 15, "The identifier that starts with '%1' is too long. Maximum length is 128."},
    {Msg::ThereIsAlreadyAnObject, 2714, 16, "There is already an object named '%1' in the database."},
    {Msg::IncorrectSyntaxNearAlterThe, 102, 15, "Incorrect syntax near 'ALTER'. The local server does not support changing a table that other tables reference with ON DELETE / ON UPDATE actions inside a transaction."},
    {Msg::TheSizeGivenToThe, 131, 16, "The size (%1) given to the column exceeds the maximum allowed for any data type (8000)."},
    {Msg::TheSizeGivenToThe2, 2717, 16, "The size (%1) given to the parameter exceeds the maximum allowed (4000)."},
    {Msg::ForeignKeyReferencesInvalidColumn, 1769, 16, "Foreign key '%1' references invalid column '%2' in referencing table '%3'."},
    {Msg::ColumnNameDoesNotExist, 1911, 16, "Column name '%1' does not exist in the target table or view."},
    {Msg::ColumnInTableIsInvalid, 1752, 16, "Column '%1' in table '%2' is invalid for creating a default constraint."},
    {Msg::ColumnAlreadyHasADefault, 1781, 16, "Column already has a DEFAULT bound to it."},
    {Msg::TableAlreadyHasAPrimary, 1779, 16, "Table '%1' already has a primary key defined on it."},
    {Msg::CannotDefinePrimaryKeyConstraint, 8111, 16, "Cannot define PRIMARY KEY constraint on nullable column in table '%1'."},
    {Msg::CannotCreateMoreThanOne, 1902, 16, "Cannot create more than one clustered index on table '%1'. Drop the existing clustered index '%2' before creating another."},
    {Msg::ForeignKeyReferencesInvalidTable, 1767, 16, "Foreign key '%1' references invalid table '%2'."},
    {Msg::ForeignKeyHasImplicitReference, 1773, 16, "Foreign key '%1' has implicit reference to object '%2' which does not have a primary key defined on it."},
    {Msg::NumberOfReferencingColumnsIn, 8139, 16, "Number of referencing columns in foreign key differs from number of referenced columns, table '%1'."},
    {Msg::ForeignKeyReferencesInvalidColumn2, 1770, 16, "Foreign key '%1' references invalid column '%2' in referenced table '%3'."},
    {Msg::ThereAreNoPrimaryOr, 1776, 16, "There are no primary or candidate keys in the referenced table '%1' that match the referencing column list in the foreign key '%2'."},
    {Msg::ColumnNamesInEachTable, 2705, 16, "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once."},
    {Msg::MultipleIdentityColumnsSpecifiedFor, 2744, 16, "Multiple identity columns specified for table '%1'. Only one identity column per table is allowed."},
    {Msg::IdentityColumnMustBeOf, 2749, 16, "Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable."},
    {Msg::ColumnOrParameterSpecifiedColumn, 2750, 16, "Column or parameter #1: Specified column increment is not valid."},
    {Msg::CreateViewOrFunctionFailed, 4413, 16, "Create View or Function failed because no column name was specified for a variable or parameter."},
    {Msg::CreateViewOrFunctionFailed2, 4511, 16, "Create View or Function failed because no column name was specified for column %1."},
    {Msg::TheObjectDoesNotExist, 8197, 16, "The object '%1' does not exist or is invalid for this operation."},
    {Msg::CreateDatabaseStatementNotAllowed, 226, 16, "CREATE DATABASE statement not allowed within multi-statement transaction."},
    {Msg::DatabaseAlreadyExistsChooseA, 1801, 16, "Database '%1' already exists. Choose a different database name."},
    {Msg::CreateFileEncounteredOperatingSystem, 5123, 16, "CREATE FILE encountered operating system error while attempting to open or create the physical file '%1'."},
    {Msg::CannotFindTheUserBecause, 15151, 16, "Cannot find the user '%1', because it does not exist or you do not have permission."},
    {Msg::UserGroupOrRoleAlready, 15023, 16, "User, group, or role '%1' already exists in the current database."},
    {Msg::IncorrectSyntaxNear, 102, 15, "Incorrect syntax near ')'."},
    {Msg::CannotAddMultiplePrimaryKey, 8110, 16, "Cannot add multiple PRIMARY KEY constraints to table '%1'."},
    {Msg::CannotFindTheObjectBecause, 1088, 16, "Cannot find the object \"%1\" because it does not exist or you do not have permissions."},
    {Msg::TheOperationFailedBecauseAn, 1913, 16, "The operation failed because an index or statistics with name '%1' already exists on table '%2.%3'."},
    {Msg::CannotCreateMoreThanOne2, 1902, 16, "Cannot create more than one clustered index on table '%1.%2'. Drop the existing clustered index '%3' before creating another."},
    {Msg::TheCreateUniqueIndexStatement, 1505, 16, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name '%1.%2' and the index name '%3'."},
    {Msg::IsNotAConstraint, 3728, 16, "'%1' is not a constraint."},
    {Msg::TheConstraintIsBeingReferenced, 3725, 16, "The constraint '%1' is being referenced by table '%2', foreign key constraint '%3'."},
    {Msg::AlterTableOnlyAllowsColumns, 4901, 16, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this column. Column '%1' cannot be added to non-empty table '%2' because it does not satisfy these conditions."},
    {Msg::TheAlterTableStatementConflicted, 547, 16, "The ALTER TABLE statement conflicted with the CHECK constraint \"%1\". The conflict occurred in database \"%2\", table \"%3.%4\"."},
    {Msg::AlterTableDropColumnFailed, 4924, 16, "ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'."},
    {Msg::TheObjectIsDependentOn, 5074, 16, "The object '%1' is dependent on column '%2'."},
    {Msg::TheIndexIsDependentOn, 5074, 16, "The index '%1' is dependent on column '%2'."},
    {Msg::AlterTableAlterColumnFailed, 4924, 16, "ALTER TABLE ALTER COLUMN failed because column '%1' does not exist in table '%2'."},
    {Msg::CannotFindTheObjectBecause2, 4902, 16, "Cannot find the object \"%1\" because it does not exist or you do not have permissions."},
    {Msg::TheAlterTableStatementConflicted2, 547, 16, "The ALTER TABLE statement conflicted with the FOREIGN KEY constraint \"%1\". The conflict occurred in database \"%2\", table \"%3\", column '%4'."},
    {Msg::ConstraintDoesNotExist, 4917, 16, "Constraint '%1' does not exist."},
    {Msg::CannotBeDisabledOrEnabled, 11415, 16, "Object '%1' cannot be disabled or enabled. This action applies only to foreign key and check constraints."},
    {Msg::CouldNotDropObjectBecause, 3726, 16, "Could not drop object '%1.%2' because it is referenced by a FOREIGN KEY constraint."},
    {Msg::CannotDropTheIndexBecause, 3701, 16, "Cannot drop the index '%1', because it does not exist or you do not have permission."},
    {Msg::AnExplicitDropIndexIs, 3723, 16, "An explicit DROP INDEX is not allowed on index '%1.%2'. It is being used for %3 constraint enforcement."},
    {Msg::DropDatabaseStatementNotAllowed, 226, 16, "DROP DATABASE statement not allowed within multi-statement transaction."},
    {Msg::CannotDropDatabaseBecauseIt, 3702, 16, "Cannot drop database \"%1\" because it is currently in use."},
    {Msg::CannotDropTheDatabaseBecause, 3701, 16, "Cannot drop the database '%1', because it does not exist or you do not have permission."},
    {Msg::CannotDropTheDatabaseBecause2, 3708, 16, "Cannot drop the database '%1' because it is a system database."},
    {Msg::CannotFindTheSchemaBecause, 15151, 16, "Cannot find the schema '%1', because it does not exist or you do not have permission."},
    {Msg::CannotFindTheObjectBecause3, 15151, 16, "Cannot find the object '%1', because it does not exist or you do not have permission."},
    {Msg::GrantedOrRevokedPrivilegeIs, 4606, 16, "Granted or revoked privilege %1 is not compatible with object."},
    {Msg::IncorrectSyntaxNearExecThe, 102, 15, "Incorrect syntax near 'EXEC'. The local server does not return rows from EXECUTE of a character string."},
    {Msg::ProcedureOrFunctionExpectsParameter, 201, 16, "Procedure or function '%1' expects parameter '%2', which was not supplied."},
    {Msg::UnableToOpenThePhysical, 5120, 16, "Unable to open the physical file \"%1\". Operating system error 2: \"2(The system cannot find the file specified.)\"."},
    {Msg::UnableToOpenThePhysical2, 5120, 16, "Unable to open the physical file \"%1\". Operating system error 32: \"32(The process cannot access the file because it is being used by another process.)\"."},
    {Msg::TransactionUncommittable, 3930, 16, "The current transaction cannot be committed and cannot support operations that write to the log file. Roll back the transaction."},
    {Msg::UncommittableAtBatchEnd, 3998, 16, "Uncommittable transaction is detected at the end of the batch. The transaction is rolled back."},
    {Msg::RethrowOutsideCatch, 10704, 15, "To rethrow an error, a THROW statement must be used inside a CATCH block. Insert the THROW statement inside a CATCH block, or add error parameters to the THROW statement."},
    {Msg::ThrowNumberTooSmall, 35100, 16, "Error number %1 in the THROW statement is outside the valid range. Specify an error number in the valid range of 50000 to 2147483647."},
    {Msg::ThrownError, 50000, 16, "%1"},
    {Msg::TheHeaderForFileIs, 5172, 16, "The header for file '%1' is not a valid database file header. The FILE SIZE property is incorrect."},
    {Msg::TheDatabaseDoesNotExist, 15010, 16, "The database '%1' does not exist. Supply a valid database name. To see available databases, use sys.databases."},
    {Msg::SystemDatabasesMasterModelMsdb, 7940, 16, "System databases master, model, msdb, and tempdb cannot be detached."},
    {Msg::CannotDetachTheDatabaseBecause, 3703, 16, "Cannot detach the database '%1' because it is currently in use."},
    {Msg::CouldNotFindStoredProcedure, 2812, 16, "Could not find stored procedure '%1'."},
    {Msg::SubqueryOneColumn, 116, 16, "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."},
    {Msg::AggregateInWhere, 147, 15, "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause "
                                     "or a select list, and the column being aggregated is an outer reference."},
    {Msg::AggregateInGroupBy, 144, 15, "Cannot use an aggregate or a subquery in an expression used for the group by list of a GROUP BY clause."},
    {Msg::OrderByPosition, 108, 15, "The ORDER BY position number %1 is out of range of the number of items in the select list."},
    {Msg::OrderByNotInUnion, 104, 16, "ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or EXCEPT operator."},
    {Msg::UnionColumnCount, 205, 16, "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."},
    {Msg::TopNotInteger, 1060, 15, "The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer."},
    {Msg::TopNegative, 1014, 16, "A TOP N or FETCH rows count value may not be negative."},
    {Msg::XmlCompared, 305, 16, "The XML data type cannot be compared or sorted, except when using the IS NULL operator."},
    {Msg::DatePartNotForType, 9810, 16, "The datepart %1 is not supported by date function %2 for data type %3."},
    {Msg::TopWithOffset, 10741, 15, "A TOP can not be used in the same query or sub-query as a OFFSET."},
    {Msg::OffsetNegative, 10742, 16, "The offset specified in a OFFSET clause may not be negative."},
    {Msg::FetchNotPositive, 10744, 16, "The number of rows provided for a FETCH clause must be greater then zero."},
    {Msg::WindowedFunctionPlace, 4108, 15, "Windowed functions can only appear in the SELECT or ORDER BY clauses."},
    {Msg::InvalidLength, 536, 16, "Invalid length parameter passed to the %1 function."},
    {Msg::InvalidFloatOperation, 3623, 16, "An invalid floating point operation occurred."},
    {Msg::ReadOnlyDatabase, 3906, 16, "Failed to update database \"%1\" because the database is read-only."},
    {Msg::DiskFull, 1101, 17, "Could not allocate a new page for database '%1' because of insufficient disk space in filegroup 'PRIMARY'. "
                              "Create the necessary space by dropping objects in the filegroup, adding additional files to the filegroup, "
                              "or setting autogrowth on for existing files in the filegroup."},
    {Msg::OutOfMemory, 701, 17, "There is insufficient system memory in resource pool 'default' to run this query."},
    {Msg::NotDatePartOption, 155, 15, "'%1' is not a recognized %2 option."},
    {Msg::DateDiffOverflow, 535, 16, "The datediff function resulted in an overflow. The number of dateparts separating two date/time "
                                     "instances is too large. Try to use datediff with a less precise datepart."},
    {Msg::RealOverflow, 232, 16, "Arithmetic overflow error for type %1, value = %2."},
    {Msg::RaiserrorArgType, 2786, 16, "The data type of substitution parameter %1 does not match the expected type of the format specification."},
    {Msg::RaiserrorArgKind, 2748, 16, "Cannot specify %1 data type (parameter %2) as a substitution parameter."},
    {Msg::RaiserrorFormat, 2787, 16, "Invalid format specification: '%1'."},
    {Msg::InvalidScale, 1002, 16, "Line %1: Specified scale %2 is invalid."},
    {Msg::RaiserrorTooManyArgs, 2747, 16, "Too many substitution parameters for RAISERROR. Cannot exceed 20 substitution parameters."},
    {Msg::AggregateOfAggregate, 130, 16, "Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},
    {Msg::FloatOutOfRange, 168, 15, "The floating point value '%1' is out of the range of computer representation (8 bytes)."},
    {Msg::DateAddOverflow, 517, 16, "Adding a value to a '%1' column caused an overflow."},
    {Msg::SubqueryMultipleRows, 512, 16, "Subquery returned more than 1 value. This is not permitted when the subquery follows "
                                         "=, !=, <, <= , >, >= or when the subquery is used as an expression."},
    {Msg::ViewNotUpdatableGrouped, 4403, 16, "Cannot update the view or function '%1' because it contains aggregates, or a DISTINCT or GROUP BY clause, "
                                             "or PIVOT or UNPIVOT operator."},
    {Msg::ViewMultipleBaseTables, 4405, 16, "View or function '%1' is not updatable because the modification affects multiple base tables."},
    {Msg::ViewDerivedField, 4406, 16, "Update or insert of view or function '%1' failed because it contains a derived or constant field."},
    {Msg::AlterDatabaseInTransaction, 226, 16, "ALTER DATABASE statement not allowed within multi-statement transaction."},
    {Msg::DatabaseOffline, 942, 14, "Database '%1' cannot be opened because it is offline."},
    {Msg::AlterDatabaseDenied, 5011, 14, "User does not have permission to alter database '%1', the database does not exist, or the database "
                                         "is not in a state that allows access checks."},
    {Msg::OptionNotInDatabase, 5058, 16, "Option '%1' cannot be set in database '%2'."},
    {Msg::AlterColumnFailed, 4922, 16, "ALTER TABLE ALTER COLUMN %1 failed because one or more objects access this column."},
    {Msg::ForeignKeyTypeMismatch, 1778, 16, "Column '%1.%2' is not the same data type as referencing column '%3.%4' in foreign key '%5'."},
    {Msg::ForeignKeySizeMismatch, 1753, 16, "Column '%1.%2' is not the same length or scale as referencing column '%3.%4' in foreign key '%5'. "
                                            "Columns participating in a foreign key relationship must be defined with the same length and scale."},
    {Msg::SaveWithoutTransaction, 628, 16, "Cannot issue SAVE TRANSACTION when there is no active transaction."},
    {Msg::RollbackNameNotFound, 6401, 16, "Cannot roll back %1. No transaction or savepoint of that name was found."},
    {Msg::SavepointOfDoomed, 3931, 16, "The current transaction cannot be committed and cannot be rolled back to a savepoint. Roll back the entire transaction."},
    {Msg::IdentityInsertNoIdentity, 8106, 16, "Table '%1' does not have the identity property. Cannot perform SET operation."},
    {Msg::IdentityInsertAlreadyOn, 8107, 16, "IDENTITY_INSERT is already ON for table '%1'. Cannot perform SET operation for table '%2'."},
    {Msg::IdentityValueMissing, 545, 16, "Explicit value must be specified for identity column in table '%1' either when IDENTITY_INSERT is set to ON "
                                         "or when a replication user is inserting into a NOT FOR REPLICATION identity column."},
    {Msg::IdentityWithoutColumnList, 8101, 16, "An explicit value for the identity column in table '%1' can only be specified when a column list "
                                               "is used and IDENTITY_INSERT is ON."},
    {Msg::OrderByInSubquery, 1033, 15, "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common "
                                       "table expressions, unless TOP, OFFSET or FOR XML is also specified."},
    {Msg::DistinctOrderBy, 145, 15, "ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
    {Msg::OverNeedsOrderBy, 4112, 15, "The function '%1' must have an OVER clause with ORDER BY."},
    {Msg::RecursiveCteUnionAll, 252, 16, "Recursive common table expression '%1' does not contain a top-level UNION ALL operator."},
    {Msg::ReturnValueInBatch, 178, 15, "A RETURN statement with a return value cannot be used in this context."},
    {Msg::VariableDeclaredTwice, 134, 15, "The variable name '%1' has already been declared. Variable names must be unique within a query batch "
                                          "or stored procedure."},
    {Msg::StatementNotNvarchar, 214, 16, "Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'."},
    {Msg::InvalidArgumentType, 8116, 16, "Argument data type %1 is invalid for argument %2 of %3 function."},
    {Msg::LabelDeclaredTwice, 132, 15, "The label '%1' has already been declared. Label names must be unique within a query batch or stored procedure."},
    {Msg::LabelNotDeclared, 133, 15, "A GOTO statement references the label '%1' but the label has not been declared."},
    {Msg::GotoIntoTry, 1026, 16, "GOTO cannot be used to jump into a TRY or CATCH scope."},
    {Msg::CaseNestedTooDeeply, 125, 15, "Case expressions may only be nested to level 10."},
    {Msg::WaitforTimeSyntax, 148, 15, "Incorrect time syntax in time string '%1' used with WAITFOR."},
    {Msg::UnknownTableHint, 321, 15, "%1 is not a recognized table hints option. If it is intended as a parameter to a table-valued function or to the CHANGETABLE function, ensure that your database compatibility mode is set to 90."},
};

const Entry &entry(Msg m)
{
    static const auto table = [] {
        QVector<const Entry *> byMsg(int(Msg::Count), nullptr);
        for (const Entry &e : kMessages)
            byMsg[int(e.msg)] = &e;
        return byMsg;
    }();
    return *table.at(int(m));
}

QString fill(const Entry &e, const QStringList &args)
{
    QString text = QString::fromUtf8(e.text);
    // Filled in one pass so that an argument holding "%2" stays as it is.
    QString out;
    out.reserve(text.size() + 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'%' && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int n = text.at(i + 1).digitValue();
            out += args.value(n - 1);
            ++i;
            continue;
        }
        out += text.at(i);
    }
    return out;
}

} // namespace

SqlError serverErrorList(Msg m, const QStringList &args, int line)
{
    const Entry &e = entry(m);
    SqlError out;
    out.number = e.number;
    out.severity = e.severity;
    out.state = 1;
    out.line = line;
    out.message = fill(e, args);
    if (m == Msg::ConnectFailed) {
        out.sqlState = QStringLiteral("08001");
    } else if (m == Msg::QueryTimeout) {
        out.sqlState = QStringLiteral("HYT00");
    } else {
        out.sqlState = e.number == 208 ? QStringLiteral("42S02") : e.number == 207 ? QStringLiteral("42S22") : QStringLiteral("42000");
    }
    return out;
}

QString errorText(Msg m, const QStringList &args)
{
    return fill(entry(m), args);
}

QByteArray functionErrorList(Msg m, const QStringList &args)
{
    const Entry &e = entry(m);
    return QByteArray("#") + QByteArray::number(e.number) + '#' + fill(e, args).toUtf8();
}

int errorNumber(Msg m)
{
    return entry(m).number;
}

} // namespace localserver
