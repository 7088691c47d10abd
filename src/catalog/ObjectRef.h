#pragma once

#include "core/ServerInfo.h"
#include "core/TwoStrRecord.h"

#include <QString>

/// One catalog object by its parts: schema (or owner), name and id, as the catalog holds
/// them. A name is never taken apart again at its dots: "[a.b]" is one name.
struct ObjectRef {
    QString schema;   ///< "" when not known: the name alone then addresses the object
    QString name;
    long id = 0;      ///< object id; 0 when not known

    bool isEmpty() const { return name.isEmpty(); }

    /// The name as SQL addresses it: [schema].[name], or [name] without a schema.
    QString sqlText() const;
    /// The name as the lists show it: schema.name, or name without a schema.
    QString displayText() const;
    /// The name as stored files key it: the display text while no part holds a dot or a
    /// bracket (the form files written before hold), else the SQL text, which cannot
    /// be taken for another object's.
    QString storageKey() const;

    bool operator==(const ObjectRef &other) const = default;
};

/// The object of a list entry: its schema when the list qualified it, its own name
/// (not the display text), its id.
ObjectRef ObjectRefOf(const TwoStrRecord &entry);

/// The object of a window's list text and id. With an id the text is kept whole (the
/// catalog names the object by its id); without one a qualified display text can only be
/// cut at its last dot. Blanks are part of the name either way.
ObjectRef ObjectRefOfListText(const QString &text, long id);

/// Reads schema (owner before 2005) and name of the object with `id`. False when the
/// query failed (reported by the data layer unless `silent`; its error goes to errNumber
/// and errDescription when given); `found` tells whether the object exists.
bool ReadObjectRefById(ServerInfo &server, const QString &dbName, long id, ObjectRef &ref,
                       bool &found, bool silent = true, long *errNumber = nullptr,
                       QString *errDescription = nullptr);
