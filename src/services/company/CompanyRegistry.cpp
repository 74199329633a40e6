#include "CompanyRegistry.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/common/Identifiers.h"
#include "services/ledger/PeriodService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace tolmo {

namespace {

const QString stampFormat = QStringLiteral("yyyyMMdd-HHmmss");
const QString noCompany = QStringLiteral("Файлът не съдържа фирма.");
const QString notFound = QStringLiteral("Архивът не е намерен.");

std::atomic<int> connectionCounter{0};

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A rename that replaces an existing target in one step (rename(2), or
// MoveFileEx with replacement on Windows).
bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}

void removeWithSidecars(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

bool hasCompanyTable(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'company'"))
               .toInt()
        == 1;
}

// The checks of a copy that stand for "a sound company file": the page
// structure and exactly one company. Empty when both hold.
QString soundnessProblem(const Database &db)
{
    // The full check looks every index entry up in its table; through memory
    // mapping instead of read calls it runs several times faster on a large
    // file. The connections that check are short-lived and private.
    db.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
    const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QLatin1String("ok"))
        return QStringLiteral("файлът е повреден (%1)").arg(integrity);
    if (!hasCompanyTable(db) || db.scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() != 1)
        return QStringLiteral("файлът не съдържа фирма");
    return {};
}

enum class CopyOutcome { Written, CopyFailed, CheckFailed, ReplaceFailed };

// VACUUM INTO a temporary name beside the target, check the copy against the
// live data, and only then give it the target's name.
CopyOutcome writeVerifiedCopy(const Database &db, const QString &target, QString *problem)
{
    const QFileInfo info(target);
    QDir().mkpath(info.absolutePath());
    // A hidden name without the ".bmk" ending, so no list ever shows a copy
    // that is still being written.
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    removeWithSidecars(temporary);
    try {
        db.exec(QStringLiteral("VACUUM INTO ?"), {temporary});
    } catch (const DbError &e) {
        removeWithSidecars(temporary);
        *problem = e.message;
        return CopyOutcome::CopyFailed;
    }
    const IdResult check = CompanyRegistry::verifyBackup(temporary, &db);
    if (!check.ok()) {
        removeWithSidecars(temporary);
        *problem = check.error;
        return CopyOutcome::CheckFailed;
    }
    if (!replaceFile(temporary, target)) {
        removeWithSidecars(temporary);
        *problem = QStringLiteral("Файлът %1 не може да бъде заменен.").arg(target);
        return CopyOutcome::ReplaceFailed;
    }
    return CopyOutcome::Written;
}

// Opens the working copy of a backup with the same steps as Database::open
// (upgrade copy, pragmas, migrations), but distrusting the file from its
// first statement on. The copy made before an upgrade goes to the ordinary
// backups folder under the company's own name, where the backups list shows it.
std::unique_ptr<Database> openWorkingCopy(const QString &path, const QString &backupsFolder, const QString &companyBase)
{
    auto db = std::make_unique<Database>(QStringLiteral("tolmo-restore-%1").arg(connectionCounter.fetch_add(1)), path);
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->connectionName);
    conn.setDatabaseName(path);
    if (!conn.open())
        throw DbError(QStringLiteral("Файлът %1 не може да бъде отворен: %2").arg(path, driverMessage(conn.lastError())));
    CompanyRegistry::distrust(*db);
    const int version = db->schemaVersion();
    if (version > Database::latestSchemaVersion())
        throw DbError(QStringLiteral("Файлът е създаден с по-нова версия на програмата (схема %1).").arg(version));
    if (version == 0)
        return db; // nothing to migrate: the caller finds no company in it
    if (version < Database::latestSchemaVersion()) {
        QDir().mkpath(backupsFolder);
        const QString copy = backupsFolder
            + QStringLiteral("/%1-schema%2-%3.bmk")
                  .arg(companyBase)
                  .arg(version)
                  .arg(QDateTime::currentDateTime().toString(stampFormat));
        QFile::remove(copy);
        db->exec(QStringLiteral("VACUUM INTO ?"), {copy});
        db->backupPath = copy;
        db->upgradedFrom = version;
    }
    db->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db->migrate();
    return db;
}

} // namespace

QString backupPath(const QString &folder, const QString &baseName)
{
    return QDir(folder).filePath(
        QStringLiteral("%1-%2.bmk").arg(baseName, QDateTime::currentDateTime().toString(stampFormat)));
}

CompanyRegistry::CompanyRegistry(QString companiesFolder)
    : folder(std::move(companiesFolder))
{
}

QString CompanyRegistry::backupsFolder() const
{
    return QDir(folder).absoluteFilePath(QStringLiteral("backups"));
}

void CompanyRegistry::distrust(const Database &db)
{
    // The driver hands out its sqlite3 handle. It is used with our own link
    // to SQLite only when both report the same library version, i.e. the
    // driver runs on the system library as on Debian.
    const QVariant handle = db.handle().driver()->handle();
    const QString driverVersion = db.scalar(QStringLiteral("SELECT sqlite_version()")).toString();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        && driverVersion == QLatin1String(sqlite3_libversion())) {
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
        if (connection) {
            sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        }
    }
    db.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
}

QList<CompanyEntry> CompanyRegistry::companies() const
{
    QList<CompanyEntry> list;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.bmk")}, QDir::Files | QDir::Readable, QDir::Name);
    const QDate today = QDate::currentDate();
    for (const QFileInfo &file : files) {
        CompanyEntry entry;
        entry.path = file.absoluteFilePath();
        try {
            // Read-only: listing never changes a file, whatever state it is in.
            auto db = Database::openReadOnly(entry.path);
            distrust(*db);
            const int version = db->schemaVersion();
            if (version >= 1 && hasCompanyTable(*db)) {
                if (version < Database::latestSchemaVersion()) {
                    QSqlQuery q = db->exec(
                        QStringLiteral("SELECT name, COALESCE(eik, ''), accounting_basis FROM company WHERE id = 1"));
                    if (q.next()) {
                        entry.name = q.value(0).toString();
                        entry.eik = q.value(1).toString();
                        entry.basis = q.value(2).toString();
                        entry.olderSchema = true;
                    } else {
                        entry.error = noCompany;
                    }
                } else {
                    const CompanyService company(*db);
                    if (company.isInitialized()) {
                        const CompanyInfo info = company.info();
                        entry.name = info.name;
                        entry.eik = info.eik;
                        entry.basis = info.accountingBasis;
                        const Period period = PeriodService(*db, QString()).currentPeriod(today);
                        entry.period = periodLabel(period.year, period.month);
                        entry.drafts =
                            db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft'")).toInt();
                    } else {
                        entry.error = noCompany;
                    }
                }
            } else {
                entry.error = noCompany;
            }
        } catch (const DbError &e) {
            entry.error = e.message;
            entry.name.clear();
            entry.eik.clear();
            entry.basis.clear();
            entry.period.clear();
            entry.drafts = 0;
            entry.olderSchema = false;
        }
        if (entry.name.isEmpty())
            entry.name = file.completeBaseName();
        list << entry;
    }
    std::stable_sort(list.begin(), list.end(), [](const CompanyEntry &a, const CompanyEntry &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return list;
}

IdResult CompanyRegistry::create(const CompanyInfo &info, int fiscalYear, const QString &userName, QString *path) const
{
    const QString invalid = CompanyAdmin::validate(info);
    if (!invalid.isEmpty())
        return IdResult::failure(invalid);
    if (fiscalYear < 2000 || fiscalYear > 2100)
        return IdResult::failure(QStringLiteral("Невалидна финансова година."));
    const QString eik = info.eik.trimmed();
    for (const CompanyEntry &entry : companies()) {
        if (!entry.eik.isEmpty() && entry.eik == eik)
            return IdResult::failure(QStringLiteral("Фирма с ЕИК %1 вече е в списъка: %2.").arg(eik, entry.name));
    }
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QString slug = ids::slug(info.name);
    QString file = dir.absoluteFilePath(slug + QStringLiteral(".bmk"));
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.absoluteFilePath(QStringLiteral("%1-%2.bmk").arg(slug).arg(n));

    IdResult result;
    try {
        auto db = Database::open(file);
        CompanyInfo copy = info;
        copy.vatNumber = ids::normalizeVat(info.vatNumber);
        result = CompanyService(*db).create(copy, QStringLiteral(":/seed/chart_prototype.json"), fiscalYear, userName);
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    if (!result.ok()) {
        removeWithSidecars(file);
        return IdResult::failure(result.error);
    }
    if (path)
        *path = file;
    return IdResult::success();
}

IdResult CompanyRegistry::backup(const Database &db, const QString &target)
{
    QString problem;
    switch (writeVerifiedCopy(db, target, &problem)) {
    case CopyOutcome::Written:
        return IdResult::success();
    case CopyOutcome::CheckFailed:
        return IdResult::failure(QStringLiteral("Копието не мина проверката и не е записано: %1.").arg(problem));
    case CopyOutcome::CopyFailed:
    case CopyOutcome::ReplaceFailed:
        break;
    }
    return IdResult::failure(problem);
}

IdResult CompanyRegistry::autoBackup(const Database &db, int keep) const
{
    const QString target = backupPath(backupsFolder(), QFileInfo(db.path).completeBaseName());
    QString problem;
    switch (writeVerifiedCopy(db, target, &problem)) {
    case CopyOutcome::Written:
        break;
    case CopyOutcome::CheckFailed:
        return IdResult::failure(
            QStringLiteral("Архивът беше създаден, но не мина проверката и е изтрит: %1").arg(problem));
    case CopyOutcome::CopyFailed:
    case CopyOutcome::ReplaceFailed:
        return IdResult::failure(problem);
    }
    // Pruning comes only after a good new copy, and never touches the copies
    // made before an upgrade.
    const int kept = std::max(1, keep);
    int ordinary = 0;
    for (const BackupInfo &b : backups(db.path)) {
        if (b.schemaVersion != 0)
            continue;
        if (++ordinary > kept)
            QFile::remove(b.path);
    }
    return IdResult::success();
}

IdResult CompanyRegistry::verifyBackup(const QString &path, const Database *live)
{
    try {
        auto copy = Database::openReadOnly(path);
        distrust(*copy);
        const QString problem = soundnessProblem(*copy);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (live) {
            static const char *const comparisons[] = {
                "SELECT COUNT(*) FROM documents",
                "SELECT COUNT(*) FROM entries",
                "SELECT COALESCE(SUM(amount_cents), 0) FROM entries",
                "SELECT COUNT(*) FROM audit_log",
                "PRAGMA user_version",
            };
            for (const char *sql : comparisons) {
                const QString statement = QString::fromLatin1(sql);
                if (copy->scalar(statement).toLongLong() != live->scalar(statement).toLongLong())
                    return IdResult::failure(QStringLiteral("копието се различава от данните (%1)").arg(statement));
            }
        }
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<BackupInfo> CompanyRegistry::backups(const QString &companyPath) const
{
    const QString base = QFileInfo(companyPath).completeBaseName();
    const QString prefix = base + QLatin1Char('-');
    static const QRegularExpression schemaStem(QStringLiteral("^schema(\\d+)-(.+)$"));
    QList<BackupInfo> list;
    const QFileInfoList files =
        QDir(backupsFolder()).entryInfoList({QStringLiteral("*.bmk")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : files) {
        const QString name = file.completeBaseName();
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        QString stem = name.mid(prefix.size());
        BackupInfo info;
        info.path = file.absoluteFilePath();
        info.size = file.size();
        const QRegularExpressionMatch m = schemaStem.match(stem);
        if (m.hasMatch()) {
            bool ok = false;
            const int version = m.captured(1).toInt(&ok);
            info.schemaVersion = ok ? version : 0;
            stem = m.captured(2);
        }
        // Only a stem that is exactly a time stamp: this leaves out the
        // backups of "acme-2" among those of "acme", files put here by hand
        // and the safety copies with a trailing 9.
        info.time = QDateTime::fromString(stem, stampFormat);
        if (!info.time.isValid())
            continue;
        list << info;
    }
    std::sort(list.begin(), list.end(), [](const BackupInfo &a, const BackupInfo &b) { return a.time > b.time; });
    return list;
}

int CompanyRegistry::backupIntervalHours(const Database &db)
{
    bool ok = false;
    const int hours =
        db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'backup_interval_hours'")).toString().toInt(&ok);
    return ok && hours >= 0 ? hours : 4;
}

IdResult CompanyRegistry::setBackupIntervalHours(const Database &db, const QString &user, int hours)
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (hours < 0 || hours > 24)
            return IdResult::failure(QStringLiteral("Въведете от 0 до 24 часа; 0 означава архив само при затваряне."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('backup_interval_hours', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {QString::number(hours)});
        writeAudit(db, user,
                   hours == 0 ? QStringLiteral("Архивът по график е изключен")
                              : QStringLiteral("Архив по график: на всеки %1 часа работа").arg(hours),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CompanyRegistry::restore(std::unique_ptr<Database> db, const QString &backupFile) const
{
    if (!db)
        return IdResult::failure(QStringLiteral("Няма отворена фирма."));
    const QFileInfo company(db->path);
    const QString companyPath = company.absoluteFilePath();
    const QString companyBase = company.completeBaseName();
    const QFileInfo backupInfo(backupFile);
    if (backupInfo.absolutePath() != QDir(backupsFolder()).absolutePath() || !backupInfo.isFile())
        return IdResult::failure(notFound);
    const QString backupAbsolute = backupInfo.absoluteFilePath();

    // 1. Everything is first done on a copy beside the company file: the
    // backup stays as it is and the company file is not touched until the
    // copy has been migrated and checked.
    const QString working = company.absolutePath() + QStringLiteral("/.") + company.fileName() + QStringLiteral(".restore");
    removeWithSidecars(working);
    if (!QFile::copy(backupAbsolute, working))
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    QString refusal;
    try {
        auto copy = openWorkingCopy(working, backupsFolder(), companyBase);
        if (copy->schemaVersion() == 0 || !hasCompanyTable(*copy) || !CompanyService(*copy).isInitialized()) {
            refusal = QStringLiteral("Архивът не съдържа фирма.");
        } else {
            const QString problem = soundnessProblem(*copy);
            if (!problem.isEmpty())
                refusal = problem == QStringLiteral("файлът не съдържа фирма")
                    ? QStringLiteral("Архивът не съдържа фирма.")
                    : QStringLiteral("Архивът не мина проверката: %1.").arg(problem);
        }
        // One self-contained file, with no write-ahead log beside it, so that
        // the rename below moves everything.
        if (refusal.isEmpty())
            copy->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const DbError &e) {
        refusal = QStringLiteral("Архивът не може да бъде отворен: %1").arg(e.message);
    }
    if (!refusal.isEmpty()) {
        removeWithSidecars(working);
        return IdResult::failure(refusal);
    }

    // 2. A safety copy of the company as it is now.
    QString safety = backupPath(backupsFolder(), companyBase);
    if (QFileInfo(safety).absoluteFilePath() == backupAbsolute || QFileInfo::exists(safety))
        safety.replace(QStringLiteral(".bmk"), QStringLiteral("9.bmk"));
    const IdResult safetyCopy = backup(*db, safety);
    if (!safetyCopy.ok()) {
        removeWithSidecars(working);
        return safetyCopy;
    }

    // 3. Close the company with everything in its main file, and put it
    // aside as ".old" (its write-ahead log with it, should one be left).
    try {
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const DbError &) {
        // A failed checkpoint leaves the log, which travels with the file below.
    }
    db.reset();
    const QString old = companyPath + QStringLiteral(".old");
    removeWithSidecars(old);
    if (!QFile::rename(companyPath, old)) {
        removeWithSidecars(working);
        return IdResult::failure(QStringLiteral("Файлът на фирмата не може да бъде заменен."));
    }
    QFile::rename(companyPath + QStringLiteral("-wal"), old + QStringLiteral("-wal"));
    QFile::remove(companyPath + QStringLiteral("-shm"));
    const auto putBack = [&] {
        removeWithSidecars(companyPath);
        QFile::rename(old, companyPath);
        QFile::rename(old + QStringLiteral("-wal"), companyPath + QStringLiteral("-wal"));
    };

    // 4. The checked copy takes the company file's place in one rename.
    if (!QFile::rename(working, companyPath)) {
        putBack();
        removeWithSidecars(working);
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }

    // 5. The previous file goes only once the restored one opens as a sound company.
    QString reopenProblem;
    try {
        auto reopened = Database::open(companyPath);
        reopenProblem = soundnessProblem(*reopened);
    } catch (const DbError &e) {
        reopenProblem = e.message;
    }
    if (!reopenProblem.isEmpty()) {
        putBack();
        return IdResult::failure(
            QStringLiteral("Възстановеният файл не се отваря (%1); предишният файл на фирмата е върнат.")
                .arg(reopenProblem));
    }
    removeWithSidecars(old);
    return IdResult::success();
}

} // namespace tolmo
