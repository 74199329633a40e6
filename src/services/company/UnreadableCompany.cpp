// A company file that no longer opens, and the backup that takes its place
// from the start screen.
#include "CompanyRegistry.h"

#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/company/CopyChecks.h"
#include "services/company/RegistryFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace tolmo {

namespace {

const char *const unreadableSides[] = {"-wal", "-shm", "-journal"};

// The side files of `from` (the journal, the log and its index) go along
// under `to`: none of them may be played into the backup that takes the
// name, and the kept file needs them.
void moveSides(const QString &from, const QString &to)
{
    for (const char *suffix : unreadableSides) {
        const QString side = from + QLatin1String(suffix);
        if (QFileInfo::exists(side) || QFileInfo(side).isSymLink())
            files::replaceFile(side, to + QLatin1String(suffix));
    }
}

// A private copy forced to the disk.
bool privateCopy(const QString &from, const QString &to)
{
    return QFile::copy(from, to) && files::makePrivate(to) && files::syncFile(to);
}

} // namespace

IdResult CompanyRegistry::verifyBackupOf(const QString &path, const copycheck::CompanyIdentity &company,
                                         copycheck::CompanyIdentity *holds, bool everyPage)
{
    // The program's backups are whole in their one file, and it is that one
    // file a restore copies. A log beside it is read with it, so it could
    // make the file checked here another company than the one restored. A
    // reading of a file in log mode leaves an empty log (its header alone)
    // beside it, which holds nothing.
    constexpr qint64 logHeader = 32;
    for (const auto &[suffix, empty] :
         {std::pair{QLatin1String("-wal"), logHeader}, std::pair{QLatin1String("-journal"), qint64(0)}}) {
        if (QFileInfo(path + suffix).size() > empty)
            return IdResult::failure(QStringLiteral("до архива има файл %1 с промени извън самия архив")
                                         .arg(QFileInfo(path + suffix).fileName()));
    }
    if (everyPage) {
        const IdResult sound = verifyBackup(path, nullptr);
        if (!sound.ok())
            return sound;
    }
    try {
        auto copy = Database::openReadOnly(path);
        if (copy->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'company'"))
                    .toInt()
                != 1
            || copy->scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() != 1)
            return IdResult::failure(QStringLiteral("файлът не съдържа фирма"));
        // Compared as the open of the restored file will compare it, against
        // what its own version's migrations made: a backup that would not
        // open once in place is never offered for it.
        if (const QString foreign = files::foreignSchemaProblem(*copy, copy->schemaVersion()); !foreign.isEmpty())
            return IdResult::failure(
                QStringLiteral("архивът не е във вида, в който програмата пази фирмите: %1").arg(foreign));
        const copycheck::CompanyIdentity inside = copycheck::companyIdentity(*copy);
        if (holds)
            *holds = inside;
        // Nothing to compare it with: the user, shown the company the
        // backup holds, tells whether it is the one. The file that does not
        // open is kept beside it whatever the choice.
        if (!company.known())
            return IdResult::success();
        const QString problem = copycheck::identityProblem(company, inside, QStringLiteral("последната фирма"));
        return problem.isEmpty() ? IdResult::success() : IdResult::failure(problem);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CompanyRegistry::replaceUnreadable(const QString &companyPath, const QString &backupPath,
                                            const copycheck::CompanyIdentity &company, QString *kept)
{
    const IdResult check = verifyBackupOf(backupPath, company);
    if (!check.ok())
        return check;
    const QString backupStore = files::attachmentStorePath(backupPath);
    const QString store = files::attachmentStorePath(companyPath);
    const bool withStore = QFileInfo::exists(backupStore) || QFileInfo(backupStore).isSymLink();
    // The backup's attachments take the place of the company's, as in the
    // restore of a chosen backup: the store must be the program's, and lack
    // none of the files the backup's records name that the company's store
    // holds now. A backup without a store leaves the company's where it is:
    // attachments are found by their content.
    if (withStore) {
        if (const QString bad = copycheck::storeProblem(backupStore); !bad.isEmpty())
            return IdResult::failure(bad);
        try {
            auto copy = Database::openReadOnly(backupPath);
            if (const QString lacking = copycheck::storeContentProblem(*copy, backupStore, store); !lacking.isEmpty())
                return IdResult::failure(QStringLiteral("прикачените файлове в архива не са пълни: %1").arg(lacking));
        } catch (const DbError &e) {
            return IdResult::failure(e.message);
        }
    }
    // The backup and its store are copied beside the company first, under
    // the restore's own hidden name, which an interrupted run leaves for the
    // next open to remove: the company is not touched until both are whole
    // on the disk.
    const QString working = companyfile::workingCopyOfRestore(companyPath);
    const QString workingStore = files::attachmentStorePath(working);
    const auto dropWorking = [&] {
        registry::removeWithSides(working);
        registry::removeWithSides(workingStore);
    };
    dropWorking();
    if (!privateCopy(backupPath, working) || (withStore && !privateCopy(backupStore, workingStore))) {
        dropWorking();
        return IdResult::failure(QStringLiteral("архивът не може да бъде копиран; нищо не е променено"));
    }
    // The damaged file, with its side files and, where the backup brings
    // its own, its store, is kept under one new name, never deleted.
    const QString keptPath =
        companyPath + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString keptStore = files::attachmentStorePath(keptPath);
    const bool storeAside = withStore && QFileInfo(store).isFile();
    const auto notAside = [&] {
        dropWorking();
        return IdResult::failure(QStringLiteral("файлът на фирмата не може да бъде преместен настрана; нищо не е "
                                                "променено"));
    };
    if (QFileInfo::exists(keptPath) || QFileInfo::exists(keptStore) || !files::keepUnder(companyPath, keptPath))
        return notAside();
    if (storeAside && !files::keepUnder(store, keptStore)) {
        QFile::remove(keptPath);
        return notAside();
    }
    moveSides(companyPath, keptPath);
    if (storeAside)
        moveSides(store, keptStore);
    const bool storeIn = !withStore || files::replaceFile(workingStore, store);
    if (!storeIn || !files::replaceFile(working, companyPath)) {
        // Back as it was: the kept names are second names of the files
        // that keep their own.
        if (storeIn && withStore) {
            if (storeAside)
                files::replaceFile(keptStore, store);
            else
                QFile::remove(store);
        }
        moveSides(keptPath, companyPath);
        if (storeAside)
            moveSides(keptStore, store);
        QFile::remove(keptPath);
        QFile::remove(keptStore);
        dropWorking();
        return IdResult::failure(QStringLiteral("архивът не може да бъде поставен на мястото на файла; нищо не е "
                                                "променено"));
    }
    files::syncFolder(QFileInfo(companyPath).absolutePath());
    if (kept)
        *kept = keptPath;
    return IdResult::success();
}

} // namespace tolmo
