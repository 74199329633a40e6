// The way on when no company is open: the companies of the folder and the
// verified backups of the last company, which did not open.
#include "AppController.h"
#include "Guard.h"

#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/company/CompanyRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantList>

using namespace tolmo;

namespace {

// The company the last company file held: what the file itself still shows,
// read as the list reads a file, else what was recorded when it last opened.
copycheck::CompanyIdentity lastCompanyIdentity(const QString &last)
{
    try {
        auto file = companyfile::open(last, companyfile::Use::Listing).db;
        const copycheck::CompanyIdentity shown = copycheck::companyIdentity(*file);
        if (shown.known())
            return shown;
    } catch (const DbError &) {
        // Too damaged to say; the record speaks.
    }
    const QVariantMap recorded = QSettings().value(QStringLiteral("lastCompanyIdentity")).toMap();
    if (QDir::cleanPath(recorded.value(QStringLiteral("path")).toString()) != QDir::cleanPath(last))
        return {};
    return {recorded.value(QStringLiteral("eik")).toString(), recorded.value(QStringLiteral("name")).toString()};
}

} // namespace

QVariantMap AppController::startChoices() const
{
    QVariantMap result;
    if (companiesDir.isEmpty())
        return result;
    try {
        const CompanyRegistry registry(companiesDir);
        QVariantList companies;
        for (const CompanyEntry &entry : registry.companies())
            companies.append(QVariantMap{{QStringLiteral("name"), entry.label.isEmpty() ? QFileInfo(entry.path).fileName()
                                                                                         : entry.label},
                                         {QStringLiteral("path"), entry.path},
                                         {QStringLiteral("error"), entry.error}});
        result.insert(QStringLiteral("companies"), companies);
        QVariantList backups;
        const QString last = lastCompanyFile(companiesDir);
        if (!m_db && !last.isEmpty()) {
            const copycheck::CompanyIdentity company = lastCompanyIdentity(last);
            for (const BackupInfo &backup : registry.backups(last)) {
                // Only a copy of that company that passes the check is offered.
                if (!CompanyRegistry::verifyBackupOf(backup.path, company).ok())
                    continue;
                backups.append(QVariantMap{
                    {QStringLiteral("label"),
                     QStringLiteral("Архив от %1").arg(backup.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")))},
                    {QStringLiteral("path"), backup.path}});
            }
        }
        result.insert(QStringLiteral("backups"), backups);
    } catch (const std::exception &e) {
        qWarning("Cannot list the companies: %s", e.what());
    }
    return result;
}

bool AppController::restoreLastCompany(const QString &backupPath)
{
    return guarded(*this, false, [&] {
        const QString last = lastCompanyFile(companiesDir);
        if (m_db || last.isEmpty())
            return false;
        // Only a listed backup of that very company, never a path from elsewhere.
        const CompanyRegistry registry(companiesDir);
        bool listed = false;
        for (const BackupInfo &backup : registry.backups(last))
            listed = listed || QFileInfo(backup.path) == QFileInfo(backupPath);
        if (!listed) {
            notifyError(QStringLiteral("Архивът не е от тази фирма."));
            return false;
        }
        const IdResult check = CompanyRegistry::verifyBackupOf(backupPath, lastCompanyIdentity(last));
        if (!check.ok()) {
            notifyError(QStringLiteral("Архивът не може да бъде използван: %1").arg(check.error));
            return false;
        }
        // The file that did not open is kept, renamed, never deleted.
        const QString kept = last + QStringLiteral(".damaged-")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(last, kept)) {
            notifyError(QStringLiteral("Файлът на фирмата не може да бъде преместен настрана. Нищо не е променено."));
            return false;
        }
        // A journal left by the damaged file must not be played into the copy.
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            if (QFileInfo::exists(last + suffix))
                QFile::rename(last + suffix, kept + suffix);
        }
        if (!QFile::copy(backupPath, last)) {
            QFile::rename(kept, last);
            notifyError(QStringLiteral("Архивът не може да бъде копиран. Нищо не е променено."));
            return false;
        }
        QFile::setPermissions(last, QFile::ReadOwner | QFile::WriteOwner);
        if (!openCompany(last, false)) {
            notifyError(QStringLiteral("Фирмата не може да бъде отворена: %1").arg(m_lastError));
            return false;
        }
        notify(QStringLiteral("Фирмата е възстановена от архива. Повреденият файл е запазен като %1.")
                   .arg(QDir::toNativeSeparators(QFileInfo(kept).fileName())));
        Q_EMIT documentsChanged();
        return true;
    });
}
