#pragma once

#include "core/MessageService.h"
#include "core/ServerInfo.h"

#include <QString>
#include <array>
#include <functional>

// Checks on a table's data whether the key fields chosen for the key method identify
// each record: no key field holds a NULL and no combination of their values repeats.

struct KeyValidationInput {
    ServerInfo server;
    QString database;
    QString extendedName;             ///< bracketed name that stands after FROM
    qint64 recordCount = 0;
    std::array<QString, 3> keys;      ///< "No Field" or "" for a level not chosen
    std::array<QString, 3> definitions;  ///< each key's definition line ("" when unknown)
};

enum class KeyVerdict { Valid, HoldsNulls, Duplicated, NullCheckFailed, DuplicateCheckFailed, Cancelled };

struct KeyValidationResult {
    KeyVerdict verdict = KeyVerdict::Valid;
    QString message;                  ///< the message to show; "" for none
    MsgIcon icon = MsgIcon::None;
};

/// Hooks of a running validation: `step` 1 before the NULL check, 2 before the duplicate
/// check; `cancelled` is asked after each query.
struct KeyValidationHooks {
    std::function<void(int step)> step;
    std::function<bool()> cancelled;
};

/// True unless the definition ends in NOT NULL.
bool ColumnCanContainNulls(const QString &definition);
/// True when the definition holds IDENTITY(.
bool ColumnIsIdentity(const QString &definition);

KeyValidationResult ValidateKeyFields(const KeyValidationInput &input, const KeyValidationHooks &hooks = {});
