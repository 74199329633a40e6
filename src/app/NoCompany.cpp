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

#include <memory>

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
                // Only a copy of that company that passes the check is
                // offered; where the company is unknown, each says which
                // company it holds, for the user to tell.
                copycheck::CompanyIdentity holds;
                if (!CompanyRegistry::verifyBackupOf(backup.path, company, &holds, false).ok())
                    continue;
                QString label =
                    QStringLiteral("Архив от %1").arg(backup.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
                if (!company.known())
                    label += holds.eik.isEmpty() ? QStringLiteral(" на „%1“").arg(holds.name)
                                                 : QStringLiteral(" на „%1“ (ЕИК %2)").arg(holds.name, holds.eik);
                backups.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("path"), backup.path}});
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
        // Checked whole and copied with its attachments beside the window,
        // which waits: seconds for a large company. The file that did not
        // open is kept beside it, renamed with its side files and
        // attachments, never deleted.
        const copycheck::CompanyIdentity company = lastCompanyIdentity(last);
        auto kept = std::make_shared<QString>();
        auto replaced = std::make_shared<IdResult>();
        return runBeside(
            QStringLiteral("Възстановяване от архив %1…").arg(QFileInfo(backupPath).fileName()), false,
            [last, backupPath, company, kept, replaced](const std::atomic<bool> &) {
                *replaced = CompanyRegistry::replaceUnreadable(last, backupPath, company, kept.get());
            },
            [this, last, kept, replaced] {
                if (!replaced->ok()) {
                    notifyError(QStringLiteral("Архивът не може да бъде използван: %1").arg(replaced->error));
                } else if (!openCompany(last, false)) {
                    notifyError(QStringLiteral("Фирмата не може да бъде отворена: %1").arg(m_lastError));
                } else {
                    notify(QStringLiteral("Фирмата е възстановена от архива. Повреденият файл е запазен като %1.")
                               .arg(QDir::toNativeSeparators(QFileInfo(*kept).fileName())));
                    Q_EMIT documentsChanged();
                }
                Q_EMIT restoreDone(replaced->ok() && m_db);
            });
    });
}
