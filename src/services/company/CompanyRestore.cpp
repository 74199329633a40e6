// The restore of a company from one of its backups.
#include "CompanyRegistry.h"

#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "data/StopPoint.h"
#include "services/company/CompanyService.h"
#include "services/company/CopyChecks.h"
#include "services/company/RegistryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace tolmo {

namespace {

const QString notFound = QStringLiteral("Архивът не е намерен.");

const QString openElsewhere = QStringLiteral("Фирмата е отворена в друга програма. Затворете я там и опитайте отново.");

// How long a restore waits for the program's own other connections to the
// file (a reading of the journal, a scan of the watched folder) to end.
constexpr int ownConnectionsWaitMs = 10000;

// Takes the company file for this connection alone until it closes: no other
// program may read or write it meanwhile. SQLite's own lock on the file is
// asked for without waiting; another program that has the file open holds
// its share of it, even while it does nothing. False when one does.
bool takeFileAlone(const Database &db)
{
    const int busyTimeout = db.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
    db.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    db.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    bool alone = false;
    try {
        // A write transaction takes the exclusive lock, which the locking
        // mode then keeps after the transaction ends.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.exec(QStringLiteral("COMMIT"));
        alone = true;
    } catch (const DbError &) {
        db.exec(QStringLiteral("PRAGMA locking_mode = NORMAL"));
    }
    db.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeout));
    return alone;
}

// The backup's working copy, compared with what its own version's
// migrations made before anything upgrades it: a table with a costly CHECK
// or a trigger of its own is refused here at once, and never runs in a
// migration. Empty when it may be opened; else the refusal.
QString workingCopyRefusal(const QString &working)
{
    // The header's user version, a big-endian number at offset 60: no
    // program writes a negative one, and such a file holds no company.
    QFile header(working);
    if (header.open(QIODevice::ReadOnly)) {
        const QByteArray head = header.read(64);
        if (head.size() == 64 && head.startsWith(QByteArrayLiteral("SQLite format 3"))
            && qint32(qFromBigEndian<quint32>(head.constData() + 60)) < 0)
            return QStringLiteral("Архивът не съдържа фирма.");
    }
    try {
        auto peek = Database::openReadOnly(working);
        const int version = peek->schemaVersion();
        if (version == 0 || !registry::hasCompanyTable(*peek))
            return QStringLiteral("Архивът не съдържа фирма.");
        if (const QString problem = files::foreignSchemaProblem(*peek, version); !problem.isEmpty())
            return QStringLiteral("Архивът не мина проверката: %1.").arg(problem);
    } catch (const DbError &e) {
        return QStringLiteral("Архивът не може да бъде отворен: %1").arg(e.message);
    }
    return {};
}

} // namespace

IdResult CompanyRegistry::restore(std::unique_ptr<Database> db, const QString &user, const QString &backupFile) const
{
    if (!db)
        return IdResult::failure(QStringLiteral("Няма отворена фирма."));
    if (const QString refusal = registry::backupRefusal(*db, user); !refusal.isEmpty())
        return IdResult::failure(refusal);
    const QFileInfo company(db->path);
    const QString companyPath = company.absoluteFilePath();
    const QString companyBase = company.completeBaseName();
    const QFileInfo backupInfo(backupFile);
    if (backupInfo.absolutePath() != QDir(backupsFolder()).absolutePath() || !backupInfo.isFile())
        return IdResult::failure(notFound);
    // Another program with the company open would go on writing into the
    // file that the restore puts aside, and lose all it writes. The file is
    // this connection's alone from here on, or the restore does not start.
    db->waitForOtherConnections(ownConnectionsWaitMs);
    try {
        if (!takeFileAlone(*db))
            return IdResult::failure(openElsewhere);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    const QString backupAbsolute = backupInfo.absoluteFilePath();
    const QString backupStore = files::attachmentStorePath(backupAbsolute);
    const bool withStore = QFileInfo::exists(backupStore);

    // 1. Everything is first done on a copy beside the company file: the
    // backup stays as it is and the company file is not touched until the
    // copy has been migrated and checked.
    const QString working = companyfile::workingCopyOfRestore(companyPath);
    const QString workingStore = files::attachmentStorePath(working);
    const auto dropWorking = [&] {
        registry::removeWithSides(working);
        registry::removeWithSides(workingStore);
    };
    dropWorking();
    if (!QFile::copy(backupAbsolute, working)) {
        dropWorking();
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }
    files::makePrivate(working);
    // The copies made before an upgrade that lie in the backups folder now:
    // one the upgrade of a refused backup makes goes again.
    const auto upgradeCopies = [&] {
        return QDir(backupsFolder())
            .entryList({companyBase + QStringLiteral("-schema*.bmk")}, QDir::Files | QDir::Hidden, QDir::Name);
    };
    const QStringList upgradeCopiesBefore = upgradeCopies();
    QString refusal = workingCopyRefusal(working);
    if (refusal.isEmpty() && withStore) {
        if (const QString bad = files::storeFileProblem(backupStore); !bad.isEmpty())
            refusal = QStringLiteral("Архивът не мина проверката: хранилището на прикачените файлове не е на "
                                     "програмата (%1).")
                          .arg(bad);
    }
    if (refusal.isEmpty()) {
        try {
            // The working copy goes the one way into a company file, its copy
            // before an upgrade among the company's own backups.
            auto copy = companyfile::open(working, companyfile::Use::Restoring, {backupsFolder(), companyBase}).db;
            if (!registry::hasCompanyTable(*copy) || !CompanyService(*copy).isInitialized()) {
                refusal = QStringLiteral("Архивът не съдържа фирма.");
            } else {
                QString problem = registry::soundnessProblem(*copy);
                if (problem.isEmpty())
                    problem = copycheck::schemaProblem(*copy);
                if (problem.isEmpty())
                    problem = copycheck::identityProblem(*db, *copy);
                // The backup's store takes the place of the company's, which
                // then goes: it must lack none of the backup's files that the
                // company's store holds now. A file no store holds does not
                // keep the books from coming back.
                if (problem.isEmpty() && withStore)
                    problem =
                        copycheck::storeContentProblem(*copy, backupStore, files::attachmentStorePath(companyPath));
                if (problem == registry::noCompanyProblem)
                    refusal = QStringLiteral("Архивът не съдържа фирма.");
                else if (!problem.isEmpty())
                    refusal = QStringLiteral("Архивът не мина проверката: %1.").arg(problem);
            }
            // One self-contained file, with no write-ahead log beside it, so
            // that the rename below moves everything.
            if (refusal.isEmpty())
                copy->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        } catch (const DbError &e) {
            refusal = QStringLiteral("Архивът не може да бъде отворен: %1").arg(e.message);
        }
    }
    // The attachments of the backup, checked above, copied beside the working
    // copy. A backup without them leaves the company's store as it is: the
    // store is found by content, so the restored records find theirs there.
    if (refusal.isEmpty() && withStore) {
        if (!QFile::copy(backupStore, workingStore) || !files::syncFile(workingStore))
            refusal = QStringLiteral("Архивът не мина проверката: прикачените файлове не могат да бъдат копирани.");
        else
            files::makePrivate(workingStore);
    }
    if (!refusal.isEmpty()) {
        dropWorking();
        // The copy of a refused backup before its upgrade would lie among
        // this company's backups under its name; the backup itself is intact.
        for (const QString &made : upgradeCopies()) {
            if (!upgradeCopiesBefore.contains(made))
                QFile::remove(QDir(backupsFolder()).filePath(made));
        }
        return IdResult::failure(refusal);
    }
    files::syncFile(working);

    // 2. A safety copy of the company as it is now, with its attachments.
    QString safety = backupPath(backupsFolder(), companyBase);
    if (QFileInfo(safety).absoluteFilePath() == backupAbsolute || QFileInfo::exists(safety))
        safety.replace(QStringLiteral(".bmk"), QStringLiteral("9.bmk"));
    const IdResult safetyCopy = registry::copyCompany(*db, safety);
    if (!safetyCopy.ok()) {
        dropWorking();
        return safetyCopy;
    }

    // 3. The company's file becomes one self-contained file, its log copied
    // into it and gone (the file is still this connection's alone), and
    // stays readable under the restore's own hidden name beside the restored
    // one until that one has opened: the company's name never points at
    // nothing, so a crash at any step leaves a company in the list, the one
    // before or the restored one. Only files of the restore's own names are
    // ever removed or renamed here and when a cut-off restore is settled.
    try {
        db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const DbError &) {
        dropWorking();
        return IdResult::failure(QStringLiteral("Файлът на фирмата не може да бъде заменен."));
    }
    const QString old = companyfile::previousOfRestore(companyPath);
    const QString store = files::attachmentStorePath(companyPath);
    const QString oldStore = files::attachmentStorePath(old);
    registry::removeWithSides(old);
    registry::removeWithSides(oldStore);
    const bool storeAside = withStore && QFileInfo::exists(store);
    if (!files::keepUnder(companyPath, old) || (storeAside && !files::keepUnder(store, oldStore))) {
        registry::removeWithSides(old);
        QFile::remove(oldStore);
        dropWorking();
        return IdResult::failure(QStringLiteral("Файлът на фирмата не може да бъде заменен."));
    }
    files::syncFolder(company.absolutePath());
    stopPoint("restore:previous-kept");
    const auto putStoreBack = [&] {
        if (withStore) {
            if (storeAside)
                files::replaceFile(oldStore, store);
            else
                QFile::remove(store);
        }
    };
    const auto putBack = [&] {
        registry::removeWithSides(companyPath);
        files::replaceFile(old, companyPath);
        putStoreBack();
        files::syncFolder(company.absolutePath());
    };

    // 4. The checked copy (and its attachments) take the company's place,
    // each in one rename that replaces the file of that name, and the folder
    // is forced to the disk with them. The attachments come first: the
    // backup's store holds every content the company's store has that the
    // backup's files name, so the company as it was finds its files there
    // too, should the company file not follow.
    if (withStore && !files::replaceFile(workingStore, store)) {
        QFile::remove(old);
        QFile::remove(oldStore);
        dropWorking();
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }
    stopPoint("restore:store-replaced");
    if (!files::replaceFile(working, companyPath)) {
        putStoreBack();
        QFile::remove(old);
        dropWorking();
        return IdResult::failure(QStringLiteral("Архивът не може да бъде копиран."));
    }
    files::syncFolder(company.absolutePath());
    stopPoint("restore:company-replaced");
    // The connection held the previous file, which now lives on under the
    // restore's name only; closing it leaves no log beside either file.
    db.reset();

    // 5. The previous file goes only once the restored one opens as a sound company.
    QString reopenProblem;
    try {
        auto reopened = companyfile::open(companyPath, companyfile::Use::Restoring).db;
        reopenProblem = registry::soundnessProblem(*reopened);
    } catch (const DbError &e) {
        reopenProblem = e.message;
    }
    if (!reopenProblem.isEmpty()) {
        putBack();
        return IdResult::failure(
            QStringLiteral("Възстановеният файл не се отваря (%1); предишният файл на фирмата е върнат.")
                .arg(reopenProblem));
    }
    registry::removeWithSides(old);
    QFile::remove(oldStore);
    return IdResult::success();
}

} // namespace tolmo
