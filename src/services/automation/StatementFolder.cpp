// The folder of bank statement files that the planned task "statements"
// empties into draft bank documents.
#include "services/automation/TaskService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/bank/BankService.h"
#include "services/common/Access.h"
#include "services/common/LocalFolders.h"
#include "services/common/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolmo {

const QString TaskService::importedFolder = QStringLiteral("Импортирани");
const QString TaskService::unsettledFolder = QStringLiteral("Неразчетени");
const QString TaskService::workingFolder = QStringLiteral("В обработка");

namespace {

// No bank sends a statement of this size; reading one would only fill memory.
constexpr qint64 maxFolderStatementBytes = 20 * 1024 * 1024;

// A free path for the file in the subfolder: its own name, else
// "name (2).suffix", "name (3).suffix" and so on.
QString freeStatementPath(const QDir &folder, const QString &subfolder, const QString &fileName)
{
    QString target = folder.filePath(subfolder + QLatin1Char('/') + fileName);
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? fileName : info.completeBaseName();
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = folder.filePath(suffix.isEmpty()
                                     ? QStringLiteral("%1/%2 (%3)").arg(subfolder, base, QString::number(n))
                                     : QStringLiteral("%1/%2 (%3).%4").arg(subfolder, base, QString::number(n), suffix));
    }
    return target;
}

// Moves a file into a subfolder of the statement folder; an empty text when
// it could not be moved. A link in place of the subfolder would carry the
// bank's files elsewhere, so it counts as a failure.
QString moveStatementInto(const QDir &folder, const QString &subfolder, const QString &path)
{
    const QFileInfo sub(folder.filePath(subfolder));
    if (sub.isSymLink() || (sub.exists() && !sub.isDir()))
        return QString();
    if (!sub.exists() && !folder.mkdir(subfolder))
        return QString();
    const QString target = freeStatementPath(folder, subfolder, QFileInfo(path).fileName());
    return QFile::rename(path, target) ? target : QString();
}

// Puts a claimed file back where the user left it, for a later run.
bool returnStatement(const QDir &folder, const QString &claimed, const QString &fileName)
{
    const QString home = folder.filePath(fileName);
    return !QFileInfo::exists(home) && QFile::rename(claimed, home);
}

} // namespace

IdResult TaskService::setStatementFolder(const QString &folder) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString path = folder.trimmed();
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            return IdResult::failure(QStringLiteral("Папката „%1“ не съществува.").arg(QDir::toNativeSeparators(path)));
        if (!path.isEmpty()) {
            if (const QString unsafe = localfolders::refusal(path, db.path); !unsafe.isEmpty())
                return IdResult::failure(unsafe);
        }
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('bank.statement_folder', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {path});
        if (path.isEmpty()) {
            db.exec(QStringLiteral("UPDATE tasks SET enabled = 0 WHERE key = 'statements'"));
            writeAudit(db, user, QStringLiteral("Папката за банкови извлечения е изключена"));
        } else {
            writeAudit(db, user, QStringLiteral("Папка за банкови извлечения: %1").arg(path));
        }
        tx.commit();
        localfolders::choose(db, QStringLiteral("statements"), path);
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult TaskService::importStatements(QStringList *lines) const
{
    const auto report = [lines](const QString &line) {
        if (lines)
            lines->append(line);
    };
    try {
        const QString path = statementFolder().trimmed();
        if (path.isEmpty())
            return IdResult::failure(QStringLiteral("Не е избрана папка за банковите извлечения."));
        if (!QFileInfo(path).isDir())
            return IdResult::failure(QStringLiteral("Папката „%1“ не съществува.").arg(QDir::toNativeSeparators(path)));
        if (const QString unsafe = localfolders::refusal(path, db.path); !unsafe.isEmpty())
            return IdResult::failure(unsafe);
        // A user who may not enter bank documents gets nothing read and
        // nothing moved: the files wait for someone who may.
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QDir folder(path);

        // A file left in the working folder was claimed by a run that ended
        // before it finished; whether it was imported is not known, so it is
        // never taken again by itself.
        const QDir working(folder.filePath(workingFolder));
        if (working.exists()) {
            for (const QFileInfo &left : working.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
                report(QStringLiteral("%1: остана в „%2“ от прекъснато внасяне; проверете дали е внесен")
                           .arg(left.fileName(), workingFolder));
        }

        const QStringList patterns{QStringLiteral("*.xml"), QStringLiteral("*.sta"), QStringLiteral("*.mt940"),
                                   QStringLiteral("*.940"), QStringLiteral("*.csv"), QStringLiteral("*.txt")};
        const QFileInfoList files =
            folder.entryInfoList(patterns, QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        const QDateTime now = QDateTime::currentDateTime();
        qint64 imported = 0;
        for (const QFileInfo &file : files) {
            const QString name = file.fileName();
            if (localfolders::isCompanyFile(name))
                continue;
            // A bank's program or a copy may still be writing the file.
            if (file.lastModified().msecsTo(now) < settleMs)
                continue;
            const qint64 size = file.size();
            const QDateTime modified = file.lastModified();

            // Claimed first: once it is out of the folder no later run can
            // import it again, whatever happens to the moves below.
            const QString claimed = moveStatementInto(folder, workingFolder, file.absoluteFilePath());
            if (claimed.isEmpty()) {
                report(QStringLiteral("%1: файлът не може да бъде взет за внасяне").arg(name));
                continue;
            }
            QString error;
            if (size > maxFolderStatementBytes) {
                error = QStringLiteral("файлът е по-голям от %1 MB").arg(maxFolderStatementBytes / (1024 * 1024));
            } else {
                // Opened as the watch folder opens its files: a link swapped in
                // for the file after the listing is not followed.
                const std::optional<QByteArray> bytes = readPlainFile(claimed, maxFolderStatementBytes);
                const QFileInfo after(claimed);
                if (bytes && (bytes->size() != size || after.size() != size || after.lastModified() != modified)) {
                    // Written to while it was taken: it goes back whole for a
                    // later run.
                    if (!returnStatement(folder, claimed, name))
                        report(QStringLiteral("%1: остана в „%2“").arg(name, workingFolder));
                    continue;
                }
                if (!bytes) {
                    report(QStringLiteral("%1: файлът не може да бъде прочетен").arg(name));
                    if (!returnStatement(folder, claimed, name))
                        report(QStringLiteral("%1: остана в „%2“").arg(name, workingFolder));
                    continue;
                }
                IdResult result;
                try {
                    result = BankService(db, user).importStatement(*bytes, name, 0);
                } catch (...) {
                    returnStatement(folder, claimed, name);
                    throw;
                }
                error = result.error;
            }
            const QString target = error.isEmpty() ? importedFolder : unsettledFolder;
            if (error.isEmpty())
                ++imported;
            else
                report(QStringLiteral("%1: %2").arg(name, error));
            if (moveStatementInto(folder, target, claimed).isEmpty())
                report(QStringLiteral("%1: не е преместен в „%2“ и остава в „%3“").arg(name, target, workingFolder));
        }
        return IdResult::success(imported);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
