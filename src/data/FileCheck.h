#pragma once

#include <QString>

namespace tolmo {
class Database;

// SQLite's own integrity check of a company file: "ok", or the first thing
// it finds wrong, in SQLite's words. On a file it checks each table with its
// indexes on a read-only connection of its own, side by side, the free list
// with sqlite_schema, and counts the pages of the whole file (pages never
// used, a page claimed twice) on one more; where that cannot be done (a company in memory, an
// open transaction whose changes the other connections would not see, a
// file they cannot open) the connection itself checks it in one pass.
// Throws DbError like Database::scalar when SQLite cannot run the check.
QString checkCompanyFile(const Database &db);

} // namespace tolmo
