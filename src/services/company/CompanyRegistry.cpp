// The companies folder: the list of its company files, the making of a new
// company, and the schedule of its backups.
#include "CompanyRegistry.h"

#include "data/AuditLog.h"
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "data/DatabaseRefusals.h"
#include "data/StopPoint.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/Identifiers.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/company/RegistryFiles.h"
#include "services/ledger/PeriodService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

const QString noCompany = QStringLiteral("Файлът не съдържа фирма.");

// Why the rows a listing reads cannot be read from the file, or empty: each
// must come from a table, and a file of the current version must hold the
// program's own triggers, indexes and views. Anything else is somebody's
// edit, and a view in place of a table can make a read go on for ever.
QString listingProblem(const Database &db, bool current)
{
    const QStringList read = current ? QStringList{QStringLiteral("company"), QStringLiteral("documents"),
                                                   QStringLiteral("periods"), QStringLiteral("settings")}
                                     : QStringList{QStringLiteral("company")};
    for (const QString &name : read) {
        const QString type =
            db.scalar(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {name}).toString();
        if (type != QLatin1String("table"))
            return QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: „%1“ не е таблица.").arg(name);
    }
    // An older file is compared whole when it is opened, against what its
    // version's migrations made; the list names only what would stall it.
    // A trigger or view of ours another tool dropped or rewrote is made
    // again by the open, and stalls nothing.
    const QString problem = current ? files::foreignProblemBeyondOwnObjects(db) : files::hiddenColumnProblem(db);
    if (!problem.isEmpty())
        return QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: %1.").arg(problem);
    return {};
}

} // namespace

QString registry::backupRefusal(const Database &db, const QString &user)
{
    try {
        return access::denied(db, user, backupRight);
    } catch (const DbError &e) {
        return e.message;
    }
}

void registry::removeWithSides(const QString &path)
{
    QFile::remove(path);
    for (const char *side : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(side));
}

bool registry::hasCompanyTable(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'company'"))
               .toInt()
        == 1;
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
    files::distrust(db);
}

namespace {

QFileInfoList companyFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.bmk")}, QDir::Files | QDir::Readable, QDir::Name);
}

// The name a file shows in the list of companies: the company's, else the
// file's base name (a file of no company, or one that cannot be read).
QString listedName(const QFileInfo &file)
{
    QString name;
    try {
        auto db = companyfile::open(file.absoluteFilePath(), companyfile::Use::Listing).db;
        if (db->schemaVersion() >= 1 && registry::hasCompanyTable(*db) && listingProblem(*db, false).isEmpty())
            name = db->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString();
    } catch (const DbError &) {
        name.clear();
    }
    return name.isEmpty() ? file.completeBaseName() : name;
}

QString labelOf(const QString &name, const QString &path, bool shared)
{
    return shared ? QStringLiteral("%1 · %2").arg(name, QFileInfo(path).completeBaseName()) : name;
}

} // namespace

QList<CompanyEntry> CompanyRegistry::companies() const
{
    QList<CompanyEntry> list;
    // A company whose file a cut-off restore left only under the restore's
    // own name is listed again under its own.
    companyfile::settleLostCompanies(folder);
    const QFileInfoList files = companyFiles(folder);
    const QDate today = QDate::currentDate();
    for (const QFileInfo &file : files) {
        CompanyEntry entry;
        entry.path = file.absoluteFilePath();
        try {
            // Listing never changes a file, whatever state it is in, and
            // leaves nothing beside it.
            auto db = companyfile::open(entry.path, companyfile::Use::Listing).db;
            const int version = db->schemaVersion();
            const bool current = version >= Database::latestSchemaVersion();
            if (version >= 1 && registry::hasCompanyTable(*db)) {
                if (const QString problem = listingProblem(*db, current); !problem.isEmpty())
                    throw DbError(problem);
                if (!current) {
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
            } else if (version < 1) {
                // Said as the open says it.
                entry.error = notCompanyMessage(entry.path);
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
    for (CompanyEntry &entry : list) {
        const auto sameName = [&](const CompanyEntry &other) { return other.name == entry.name; };
        entry.label = labelOf(entry.name, entry.path, std::count_if(list.cbegin(), list.cend(), sameName) > 1);
    }
    return list;
}

QString CompanyRegistry::label(const QString &path, const QString &name) const
{
    // Asked on every opening: the label needs only whether another file of
    // the folder shows the same name, so only the names are read.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QString shown = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    bool listed = false;
    bool shared = false;
    for (const QFileInfo &file : companyFiles(folder)) {
        if (file.absoluteFilePath() == wanted)
            listed = true;
        else if (!shared)
            shared = listedName(file) == shown;
    }
    return listed ? labelOf(shown, wanted, shared) : name;
}

IdResult CompanyRegistry::create(const CompanyInfo &info, int fiscalYear, const QString &userName, QString *path,
                                 const Database *current, const std::function<IdResult(const Database &)> &finish) const
{
    if (current) {
        try {
            const QString refusal = access::denied(*current, userName, QStringLiteral("admin.company"));
            if (!refusal.isEmpty())
                return IdResult::failure(refusal);
        } catch (const DbError &e) {
            return IdResult::failure(e.message);
        }
    }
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
    // Made whole under a name of its own, then named: a kill half way
    // leaves no company in the list, nor its journal beside a company's name.
    companyfile::NewCompanyFile building(folder);
    if (building.path().isEmpty())
        return IdResult::failure(
            QStringLiteral("Новата фирма не може да бъде създадена в папката %1.").arg(QDir::toNativeSeparators(folder)));
    IdResult result;
    try {
        auto db = Database::open(building.path());
        stopPoint("create:schema-made");
        CompanyInfo copy = info;
        copy.vatNumber = ids::normalizeVat(info.vatNumber);
        result = CompanyService(*db).create(copy, QStringLiteral(":/seed/chart_prototype.json"), fiscalYear, userName);
        if (result.ok() && finish)
            result = finish(*db);
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    if (!result.ok())
        return IdResult::failure(result.error);
    stopPoint("create:built");
    const QDir dir(folder);
    const QString slug = ids::slug(info.name);
    QString file;
    for (int n = 1;; ++n) {
        file = dir.absoluteFilePath(n == 1 ? slug + QStringLiteral(".bmk")
                                           : QStringLiteral("%1-%2.bmk").arg(slug, QString::number(n)));
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            continue;
        if (building.place(file))
            break;
        // Taken in between by another program: the next name. Any other
        // failure is the disk's.
        if (!QFileInfo::exists(file) || n > 1000)
            return IdResult::failure(fileWriteFailure(file));
    }
    if (path)
        *path = file;
    return IdResult::success();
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
                              : QStringLiteral("Архив по график: на всеки %1 работа")
                                    .arg(countText(hours, QStringLiteral("час"), QStringLiteral("часа"))),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
