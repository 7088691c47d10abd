#pragma once

#include "catalog/ObjectRef.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QHash>
#include <QString>
#include "core/ObjectTypeTable.h"

/// Source text of a procedure, function, view or trigger, white space trimmed at both
/// ends. With an object id of 1 or more the object is read by id; by name otherwise
/// (then only the first object of that name). "" when the catalog holds no text. Never
/// reports: a failed query comes back as the error.
ReadResult<QString> ReadObjectText(ServerInfo &server, const ObjectRef &object, const QString &dbName);
/// ReadObjectText of the first object of that name.
ReadResult<QString> ReadObjectText(ServerInfo &server, const QString &objName, const QString &dbName);

/// ReadObjectText that reports a failed query as the data layer does (unless error
/// messages are off); `ok`, when given, is false when the query failed.
QString GetObjectText(ServerInfo &server, const QString &objName, const QString &dbName,
                      ObjectType lngType = ObjectTypeOf(0), long objectId = 0, bool *ok = nullptr);

namespace ado { class Connection; }

/// ReadObjectText over a connection the caller holds open.
ReadResult<QString> ReadObjectTextOnConnection(ado::Connection &connection, const ObjectRef &object);

/// GetObjectText over a connection the caller holds open (the server record and the
/// database are not read).
QString GetObjectTextOnConnection(ado::Connection &connection, const ServerInfo &server,
                                  const QString &objName, const QString &dbName, long objectId = 0,
                                  bool *ok = nullptr);

/// The script header: USE, a comment line with the type and the date, the SET options;
/// then the conditional DROP, which also goes to `dropText`, and "GO". `objName` is the
/// name as the script writes it ([name] or [schema].[name]).
QString BuildObjectScriptHeader(const QString &text, const QString &dbName, ObjectType lngType,
                                const QString &objName, QString &dropText);

/// The text of every object of a database that has one (procedures, functions, views,
/// triggers...), keyed by object id, each as GetObjectText gives it by id: one query for
/// the whole database. Nothing is reported; false when the query failed, with the
/// server's error in errNumber / errDescription.
bool ReadAllObjectTexts(ServerInfo &server, const QString &dbName, QHash<long, QString> &texts,
                        long *errNumber = nullptr, QString *errDescription = nullptr);

/// Turns a script into EXEC ('USE db EXEC (''script'')') so that it runs in `dbName`
/// (or, with no name, in the @Database of a surrounding developer script). Everything
/// before the script's CREATE keyword is cut, also from the caller's variable. "" for an
/// empty script.
QString WrapInExecUseDatabase(QString &script, const QString &dbName);

/// For a view, its indexes as EXEC statements of a developer script (which declares
/// @Database and @ErrorVal); "" for other types and for views without indexes. Never
/// reports: a failed query comes back as the error.
ReadResult<QString> ReadExtras(ServerInfo &server, const ObjectRef &object, const QString &dbName, ObjectType lngType);
/// ReadExtras of the first object of that name.
ReadResult<QString> ReadExtras(ServerInfo &server, const QString &objName, const QString &dbName, ObjectType lngType);

/// How GetExtras reports a failed ReadExtras (unless error messages are off).
void ReportExtrasError(const GuardedError &error);

/// ReadExtras that reports a failure (unless error messages are off).
QString GetExtras(ServerInfo &server, const QString &objName, const QString &dbName, ObjectType lngType,
                  long objectId = 0);

/// Position of the first CREATE keyword that stands as a word outside comments, string
/// literals and bracketed names; -1 when there is none.
int FindCreateKeyword(const QString &script);

/// Replaces each name token (bare or quoted, letter case ignored) that is `name` by
/// `newName`, bracketed (QuoteName) when it is no regular identifier; string literals,
/// comments and names after AS are left as they are.
QString ReplaceIdentifier(const QString &text, const QString &name, const QString &newName);
