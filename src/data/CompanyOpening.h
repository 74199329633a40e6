#pragma once

#include "data/Database.h"

#include <QString>

#include <memory>

namespace tolmo {

// The one way into a company file. Whoever opens one (the list of companies,
// the open dialog, the command line, the last company at start, the restore)
// comes here, and here, in this order: what a restore cut off left beside
// the file is settled, the files SQLite would open beside it are checked
// before any connection, the attachment store is compared with the
// program's own, the schema is compared, and the file is opened.
namespace companyfile {

enum class Use {
    // Read for the list of companies: nothing written into it, nothing left
    // beside it.
    Listing,
    // Opened to work in, or to be viewed where the user may not write it.
    Working,
    // The restore's own file, opened while the restore still holds the
    // previous file aside: nothing of the restore's is settled.
    Restoring,
};

struct Opened {
    std::unique_ptr<Database> db;
    // Why the company's attachments cannot be used (the store beside it is
    // not the program's), for the user; empty when they can. The company
    // opens without them.
    QString storeProblem;
};

// Throws DbError with the reason in words when the file is refused.
// `place` says where the copy before an upgrade goes (Working and
// Restoring); by default the "backups" folder beside the file.
Opened open(const QString &path, Use use, const UpgradeCopyPlace &place = {});

// What a restore leaves of the previous company file while it puts the
// backup in its place: a hidden name no user gives a file, beside the
// company. Its store is this name plus "-files".
QString previousOfRestore(const QString &companyPath);
// The working copy a restore checks and upgrades before it takes the
// company's place, hidden beside the company.
QString workingCopyOfRestore(const QString &companyPath);

// What a restore that was cut off (a crash, a kill) left beside the company
// file, settled: the company keeps the attachments of the file that has its
// name, and the previous file kept beside it goes; where only the previous
// file is left it is the company and takes its name back. The working copy
// goes. Only the files the restore makes are touched: any other file of the
// folder (a user's own "klient.bmk.old") stays as it is.
void settleInterruptedRestore(const QString &companyPath);
// The same for every company of the folder whose file a cut-off restore
// left only under the restore's own name: it takes its name back.
void settleLostCompanies(const QString &folder);

} // namespace companyfile
} // namespace tolmo
