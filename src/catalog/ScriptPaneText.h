#pragma once

#include "catalog/ObjectRef.h"
#include "core/ErrorReport.h"
#include "core/ServerInfo.h"

#include <QHash>
#include <QString>

/// A relationship's description: table, constraint, every foreign key column and the
/// referenced table with its columns, in key order. Read by constraint id when one is
/// given. "" when not found; `ok`, when given, is false when the query failed.
QString GetRelationshipText(ServerInfo &server, const QString &fkName, const QString &dbName,
                            long constraintId = 0, bool *ok = nullptr);
/// The reader under it: the text or the error met, never reported.
/// A foreign key is read by its constraint id when it has one, else by its name.
ReadResult<QString> ReadRelationshipText(ServerInfo &server, const ObjectRef &foreignKey, const QString &dbName);
ReadResult<QString> ReadRelationshipText(ServerInfo &server, const QString &fkName, const QString &dbName);
/// How GetRelationshipText reports a failed read (unless error messages are off).
void ReportRelationshipTextError(const GuardedError &error);

/// A primary key's description with every key column in key order. `tableId` of 1 or
/// more limits it to that table. "" when not found; `ok`, when given, is false when the
/// query failed.
QString GetConstraintText(ServerInfo &server, const QString &name, const QString &dbName,
                          long tableId = 0, bool *ok = nullptr);
/// The reader under it: the text or the error met, never reported.
/// The constraint's id, as the lists give it, is its table's.
ReadResult<QString> ReadConstraintText(ServerInfo &server, const ObjectRef &constraint, const QString &dbName);

/// The text of every relationship of a database, keyed by constraint id, each as
/// ReadRelationshipText gives it by id: two queries for the whole database.
/// What GetConstraintText reports for a failed read (unless error messages are off).
void ReportConstraintTextError(const GuardedError &error);

bool ReadAllRelationshipTexts(ServerInfo &server, const QString &dbName, QHash<long, QString> &texts,
                              long *errNumber = nullptr, QString *errDescription = nullptr);

/// A table's clustered index by name, with its text as ReadConstraintText gives it.
struct ConstraintText {
    QString name;
    QString text;
};
/// The clustered index of every table of a database, keyed by table id: one query for the
/// whole database. ReadConstraintText(name, table id) is the text when the name matches.
bool ReadAllConstraintTexts(ServerInfo &server, const QString &dbName, QHash<long, ConstraintText> &texts,
                            long *errNumber = nullptr, QString *errDescription = nullptr);
