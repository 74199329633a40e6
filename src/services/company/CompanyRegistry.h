#pragma once

#include "services/common/IdResult.h"

#include <QDateTime>
#include <QList>
#include <QString>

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
};

// One backup file of a company.
struct BackupInfo {
    QString path;   // absolute
    QDateTime time; // from the file name, to the second
    qint64 size = 0;
    int schemaVersion = 0; // 0 ordinary; N for the copy made before an upgrade from schema N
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
    IdResult create(const CompanyInfo &info, int fiscalYear, const QString &userName, QString *path = nullptr) const;

    // A verified copy of the open company at the target. The copy is written
    // under a temporary name and takes the target's name only once it has
    // passed its check, so a failure never costs an earlier good file.
    static IdResult backup(const Database &db, const QString &target);
    // A backup into the backups folder, then the oldest ordinary backups
    // beyond `keep` are deleted.
    IdResult autoBackup(const Database &db, int keep) const;
    // Empty error when the file is a sound company file (and, with a live
    // database, holds the same data); else a lower-case problem text.
    static IdResult verifyBackup(const QString &path, const Database *live);
    QList<BackupInfo> backups(const QString &companyPath) const;

    static int backupIntervalHours(const Database &db);
    static IdResult setBackupIntervalHours(const Database &db, const QString &user, int hours);

    // Replaces the open company by a backup of the backups folder. Takes the
    // database over and closes it whatever the result; the caller opens the
    // company file again.
    IdResult restore(std::unique_ptr<Database> db, const QString &backupFile) const;

    // Treats the file behind the connection as possibly hostile: SQLite's
    // defensive mode on and schema code (triggers, views) untrusted, so that
    // a crafted file cannot call functions with side effects or corrupt
    // itself through its schema.
    static void distrust(const Database &db);

private:
    QString folder;
};

} // namespace tolmo
