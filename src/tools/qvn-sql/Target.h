#pragma once

#include "Options.h"
#include "platform/localserver/LocalServer.h"

#include <QString>
#include <memory>

namespace qvnsql {

/// Where the batches run: an instance of the built-in local server, or a SQL Server
/// through the data-access layer.
class Target
{
public:
    virtual ~Target() = default;
    /// Runs one batch and prints its results and messages. False when the batch failed.
    virtual bool runBatch(const QString &sql) = 0;
    /// Whether batches are best read ahead with their tokens (runLexed): the local server's.
    virtual bool readsAhead() const { return false; }
    /// Runs a batch read ahead, as runBatch runs its text.
    virtual bool runLexed(const localserver::LexedBatch &batch) { return runBatch(batch.text()); }
};

/// Connects as the options say (creating a missing local instance). Null when that failed,
/// after the reason has been printed.
std::unique_ptr<Target> connectTarget(const Options &options);

} // namespace qvnsql
