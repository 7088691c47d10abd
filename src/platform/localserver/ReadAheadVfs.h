#pragma once

namespace localserver {

/// The name of SQLite file system that reads a run of pages read one after another in blocks
/// (registered on the first call), to open a database with; null where it cannot be had.
const char *readAheadVfs();

} // namespace localserver
