#pragma once

// What the files of the company registry share: the list of companies
// (CompanyRegistry.cpp), the copies and the backups folder
// (CompanyCopies.cpp), the restore (CompanyRestore.cpp) and the company
// that no longer opens (UnreadableCompany.cpp). Not for other areas.

#include "services/common/IdResult.h"

#include <QString>

namespace tolmo {
class Database;

namespace registry {

// The right every copy of a company, and its restore, asks for.
inline const QString backupRight = QStringLiteral("admin.backup");
// Why the user may not copy or restore the company, in a sentence; empty when
// they may.
QString backupRefusal(const Database &db, const QString &user);

// The file with the journal, the log and its index SQLite keeps beside it.
void removeWithSides(const QString &path);

bool hasCompanyTable(const Database &db);
// The checks of a copy that stand for "a sound company file": the page
// structure and exactly one company. Empty when both hold; else a
// lower-case problem ("файлът не съдържа фирма").
QString soundnessProblem(const Database &db);
inline const QString noCompanyProblem = QStringLiteral("файлът не съдържа фирма");

// The verified copy of a file and its attachments (see
// CompanyRegistry::backup), without any check of rights: the callers have
// checked them. `durable` forces it to the disk; a copy the caller reads
// and removes at once need not wait for it.
IdResult copyCompany(const Database &db, const QString &target, bool durable = true);

} // namespace registry
} // namespace tolmo
