#pragma once

#include "services/common/IdResult.h"
#include "services/company/CopyChecks.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tolmo {
class Database;
struct CompanyInfo;

// One company file of the companies folder.
struct CompanyEntry {
    QString path;   // absolute
    QString name;   // the file's base name when the file gave none
    QString eik;
    QString basis;  // "НСС" or "МСС"
    QString period; // "MM.yyyy"; empty for older files and files with an error
    int drafts = 0;
    QString error;  // why the file cannot be shown as a company; empty when good
    bool olderSchema = false;
    // How the file reads in a list: the name, followed by " · " and the
    // file's name without ".bmk" where another file of the folder shows the
    // same name (a copy opened from a sealed backup beside its original).
    QString label;
};

// One backup file of a company.
struct BackupInfo {
    QString path;   // absolute
    QDateTime time; // from the file name, to the second
    qint64 size = 0;
    int schemaVersion = 0; // 0 ordinary; N for the copy made before an upgrade from schema N
    // False for a backup that lacks some attachments of the company, or
    // holds them damaged ("<base>-yyyyMMdd-HHmmss-partial.bmk"): it keeps
    // the books, and is rotated apart from the whole ones.
    bool whole = true;
};

// The path of a new ordinary backup: "<base>-yyyyMMdd-HHmmss.bmk" in the folder.
QString backupPath(const QString &folder, const QString &baseName);

// The company files on this computer and their backups. Every company is one
// ".bmk" file in the companies folder; its backups live in "backups" there.
class CompanyRegistry {
public:
    explicit CompanyRegistry(QString companiesFolder);

    QString backupsFolder() const;

    QList<CompanyEntry> companies() const;
    // The label of that file among the companies (the given name when the
    // folder does not list it): what the window's title shows.
    QString label(const QString &path, const QString &name) const;
    // `current` is the company the user works in when there is one: the
    // user needs "admin.company" there to set up another company.
    // `finish` adds what the caller keeps in the new file (the chief
    // accountant's password); a failure there leaves no file behind.
    IdResult create(const CompanyInfo &info, int fiscalYear, const QString &userName, QString *path = nullptr,
                    const Database *current = nullptr,
                    const std::function<IdResult(const Database &)> &finish = {}) const;

    // The operations on copies take the acting user and check
    // "admin.backup" in the company file itself.

    // A verified copy of the open company at the target, with the store of
    // its attachments beside it (the target plus "-files"). The copy is
    // written under a temporary name and takes the target's name only once
    // it has passed its check, so a failure never costs an earlier good file.
    static IdResult backup(const Database &db, const QString &user, const QString &target);
    // The same copy, with its store, for a copy the caller reads and removes
    // at once (the plain copy a sealed backup is made from): it is not
    // forced to the disk.
    static IdResult transientCopy(const Database &db, const QString &user, const QString &target);
    // A backup into the backups folder, then the oldest ordinary backups of
    // this company beyond `keep` are deleted; the copy just made never is.
    // A backup that lacks an attachment of the company, or holds one that
    // fails its hash, is named partial and rotated among the partial ones
    // alone: it never costs a whole backup. The id is 1 when a copy was
    // made, whole or partial; the error then says what the copy lacks.
    IdResult autoBackup(const Database &db, const QString &user, int keep) const;
    // Empty error when the file is a sound company file (and, with a live
    // database, holds the same data); else a lower-case problem text.
    static IdResult verifyBackup(const QString &path, const Database *live);
    // A backup offered in place of a company file that no longer opens: a
    // sound company file with the schema its version's migrations made, and
    // of that very company, checked as the restore of a chosen backup checks
    // it. Its name only fits the company's backups, which any file put in
    // the folder can do. Where the company is unknown (nothing recorded, the
    // damaged file unreadable) nothing can be compared, and `holds` says
    // which company the backup holds, for the user to tell. With `everyPage`
    // false SQLite's check of every page is left to the restore, which
    // makes it: the start screen offers several backups at once, and the
    // check takes seconds for each of a large company.
    static IdResult verifyBackupOf(const QString &path, const copycheck::CompanyIdentity &company,
                                   copycheck::CompanyIdentity *holds = nullptr, bool everyPage = true);
    // The backup, checked as verifyBackupOf checks it, put in place of a
    // company file that does not open, with the attachments it came with:
    // the damaged file is kept beside it under "<name>.damaged-<time>" with
    // its journal, its log and its attachment store, never deleted, and
    // `kept` names it. A backup whose store lacks a file the company's
    // store holds now for the backup's own records is refused, as the
    // restore of a chosen backup refuses it. Nothing moves on a refusal.
    static IdResult replaceUnreadable(const QString &companyPath, const QString &backupPath,
                                      const copycheck::CompanyIdentity &company, QString *kept = nullptr);
    QList<BackupInfo> backups(const QString &companyPath) const;
    // When the newest ordinary backup was made, for the schedule: a time
    // after `now` (a clock set back, a name dated ahead) is not believed, so
    // such a file never keeps the schedule from falling due.
    QDateTime lastBackupTime(const QString &companyPath, const QDateTime &now) const;

    static int backupIntervalHours(const Database &db);
    static IdResult setBackupIntervalHours(const Database &db, const QString &user, int hours);

    // Replaces the open company by a backup of the backups folder. Takes the
    // database over and closes it whatever the result; the caller opens the
    // company file again.
    // Only a backup of this same company is taken, with the schema the
    // program's own migrations make, and its attachments come back with it.
    IdResult restore(std::unique_ptr<Database> db, const QString &user, const QString &backupFile) const;
    // Every open does this already (files::distrust); kept for callers
    // that hold a connection of their own making.
    static void distrust(const Database &db);

private:
    QString folder;
};

} // namespace tolmo
