#include "AppController.h"

#include "Guard.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/attachments/AttachmentService.h"
#include "data/CompanyOpening.h"
#include "services/company/CompanyRegistry.h"
#include "services/mail/MailService.h"
#include "ReportMailer.h"
#include "services/reports/ScheduleService.h"
#include "services/common/SettingsService.h"
#include "services/automation/TaskService.h"
#include "services/common/CountText.h"

#include <QFileInfo>
#include <QThread>

#include <memory>
#include <utility>

using namespace tolmo;

namespace {

constexpr int keptBackups = 10;
const QString backupRight = QStringLiteral("admin.backup");

QString watchedFilesArrived(qint64 files)
{
    return QStringLiteral("Във „Входящи“ %1 %2 от наблюдаваната папка.")
        .arg(forCount(files, QStringLiteral("влезе"), QStringLiteral("влязоха")),
             countText(files, QStringLiteral("файл"), QStringLiteral("файла")));
}

// Why the files left in the watched folder stay, in one sentence.
QString watchedFilesLeft(const QStringList &reasons)
{
    return forCount(reasons.size(), QStringLiteral("Остава в наблюдаваната папка: "),
                    QStringLiteral("Остават в наблюдаваната папка: "))
           + AttachmentService::reasonsText(reasons) + QLatin1Char('.');
}

} // namespace

void AppController::tellWatchScan(const IdResult &result, const QStringList &left)
{
    if (m_watchToldCompany != companyKey()) {
        m_watchTold.clear();
        m_watchToldCompany = companyKey();
    }
    // A folder that could not be read at all, rather than a file of it.
    const QString folderProblem = !result.ok() && left.isEmpty() ? result.error : QString();
    if (result.ok() && left.isEmpty())
        m_watchTold.clear(); // what stayed has gone: told again should it come back
    QStringList fresh;
    for (const QString &reason : left) {
        if (!m_watchTold.contains(reason))
            fresh << reason;
        m_watchTold.insert(reason);
    }
    if (result.ok() && result.id > 0) {
        documentsModified();
        const QString arrived = watchedFilesArrived(result.id);
        if (fresh.isEmpty())
            notify(arrived);
        else
            notifyError(arrived + QLatin1Char(' ') + watchedFilesLeft(fresh));
    } else if (!fresh.isEmpty()) {
        notifyError(watchedFilesLeft(fresh));
    } else if (!folderProblem.isEmpty() && !m_watchTold.contains(folderProblem)) {
        m_watchTold.insert(folderProblem);
        notifyError(folderProblem);
    }
}

void AppController::periodicTick()
{
    // Each step checks its own preconditions and catches its own failures;
    // the guard is the last line, so that a tick can never end the program.
    // A company opened for viewing has nothing to write.
    if (m_db && m_db->readOnly)
        return;
    guardedVoid(*this, [&] { backupIfDue(QDateTime::currentDateTime()); });
    guardedVoid(*this, [&] { startWatchScan(); });
    guardedVoid(*this, [&] { sendDueReports(QDateTime::currentDateTime()); });
    guardedVoid(*this, [&] { runDueTasks(QDateTime::currentDateTime()); });
}

bool AppController::backupIfDue(const QDateTime &now)
{
    if (!m_db || companiesDir.isEmpty() || !m_signedIn)
        return false;
    try {
        const int hours = CompanyRegistry::backupIntervalHours(*m_db);
        if (hours < 1)
            return false;
        // Every change of data writes the audit log: an unchanged highest id
        // means nothing to back up. The mark belongs to this company file.
        const qint64 mark = m_db->scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM audit_log")).toLongLong();
        const QString key = companyKey();
        if (mark == m_backupMarks.value(key, -1))
            return false;
        const CompanyRegistry registry(companiesDir);
        const QDateTime last = registry.lastBackupTime(m_db->path, now);
        if (last.isValid() && last.secsTo(now) < qint64(hours) * 3600)
            return false;
        // The schedule is the program's own work, whoever is signed in.
        const IdResult result = registry.autoBackup(*m_db, access::System, keptBackups);
        if (!result.ok() && result.id != 1) {
            notifyError(QStringLiteral("Архивът по график не беше създаден: %1").arg(result.error));
            return false;
        }
        // Made, but without some of the attachments: said every time.
        if (!result.ok())
            notifyError(QStringLiteral("Архив по график: %1").arg(result.error));
        m_backupMarks.insert(key, mark);
        recordLastCompany();
        Q_EMIT documentsChanged();
        return true;
    } catch (const DbError &e) {
        qWarning("Scheduled backup failed: %s", qUtf8Printable(e.message));
        return false;
    }
}

void AppController::backupOnClose() const
{
    if (!m_db || m_db->readOnly || companiesDir.isEmpty())
        return;
    try {
        if (!SettingsService(*m_db, m_userName).isOn(QStringLiteral("backup_on_close"), false))
            return;
        const IdResult result = CompanyRegistry(companiesDir).autoBackup(*m_db, access::System, keptBackups);
        if (result.ok() || result.id == 1)
            recordLastCompany();
        if (!result.ok())
            qWarning("Backup failed: %s", qUtf8Printable(result.error));
    } catch (const DbError &e) {
        qWarning("Backup failed: %s", qUtf8Printable(e.message));
    } catch (const std::exception &e) {
        qWarning("Backup failed: %s", e.what());
    }
}

bool AppController::backupNow()
{
    return guarded(*this, false, [&] {
        if (!m_db || companiesDir.isEmpty())
            return false;
        // The right is read from the company file, not from the list kept
        // since sign-in: a right taken away meanwhile counts at once.
        if (!m_signedIn || !access::can(*m_db, m_userName, backupRight)) {
            notifyError(QStringLiteral("Нямате право да създавате архиви."));
            return false;
        }
        const IdResult result = CompanyRegistry(companiesDir).autoBackup(*m_db, m_userName, keptBackups);
        if (!result.ok() && result.id != 1) {
            notifyError(QStringLiteral("Архивът не е създаден: %1").arg(result.error));
            return false;
        }
        recordLastCompany();
        if (result.ok())
            notify(QStringLiteral("Архивът е създаден."));
        else
            notifyError(result.error);
        Q_EMIT documentsChanged();
        return true;
    });
}

bool AppController::verifyBackups()
{
    return guarded(*this, false, [&] {
        if (!m_db || companiesDir.isEmpty())
            return false;
        if (!can(backupRight)) {
            notifyError(QStringLiteral("Нямате право да проверявате архивите."));
            return false;
        }
        const QList<BackupInfo> backups = CompanyRegistry(companiesDir).backups(m_db->path);
        if (backups.isEmpty()) {
            notify(QStringLiteral("Няма архиви за проверка."));
            return true;
        }
        // Each is checked as the restore would take it: every page, the
        // schema its version made and this very company. A backup that
        // passed SQLite's check alone was told sound and then refused by
        // the restore (another company's, a trigger of somebody's in it).
        // Every page of each copy takes seconds for a large company: the
        // window waits beside it, and may stop it.
        const copycheck::CompanyIdentity company = copycheck::companyIdentity(*m_db);
        auto failures = std::make_shared<QStringList>();
        auto stopped = std::make_shared<bool>(false);
        return runBeside(
            QStringLiteral("Проверка на архивите…"), true,
            [backups, company, failures, stopped](const std::atomic<bool> &stop) {
                for (const BackupInfo &backup : backups) {
                    if (stop.load()) {
                        *stopped = true;
                        return;
                    }
                    const IdResult check = CompanyRegistry::verifyBackupOf(backup.path, company);
                    if (!check.ok())
                        failures->append(QStringLiteral("%1: %2").arg(QFileInfo(backup.path).fileName(), check.error));
                }
            },
            [this, failures, stopped, count = backups.size()] {
                if (*stopped)
                    notify(QStringLiteral("Проверката на архивите е спряна."));
                else if (!failures->isEmpty())
                    notifyError(QStringLiteral("Неизправни архиви (%1 от %2): %3")
                                    .arg(QString::number(failures->size()), QString::number(count),
                                         failures->join(QStringLiteral("; "))));
                else
                    notify(count == 1 ? QStringLiteral("Проверен е 1 архив: изправен е.")
                                      : QStringLiteral("Проверени са %1 архива: всички са изправни.").arg(count));
            });
    });
}

bool AppController::restoreBackup(const QString &backupPath)
{
    return guarded(*this, false, [&] {
        if (!m_db || companiesDir.isEmpty())
            return false;
        if (!can(backupRight)) {
            notifyError(QStringLiteral("Нямате право да възстановявате от архив."));
            return false;
        }
        if (waiting()) {
            notifyError(QStringLiteral("Изчакайте да завърши: %1").arg(m_waitText));
            return false;
        }
        // The restore takes the file alone: the readings beside the window
        // close first rather than be waited for, and so does the window's
        // own connection. The restore checks, upgrades and copies beside the
        // window on a connection of its own, while the window waits.
        letGoOfCompany();
        const QString path = m_db->path;
        const QString user = m_userName;
        const QString folder = companiesDir;
        m_db.reset();
        auto restored = std::make_shared<IdResult>();
        return runBeside(
            QStringLiteral("Възстановяване от архив %1…").arg(QFileInfo(backupPath).fileName()), false,
            [path, user, folder, backupPath, restored](const std::atomic<bool> &) {
                try {
                    auto db = companyfile::open(path, companyfile::Use::Working).db;
                    *restored = CompanyRegistry(folder).restore(std::move(db), user, backupPath);
                } catch (const DbError &e) {
                    *restored = IdResult::failure(e.message);
                }
            },
            [this, path, user, backupPath, restored] { restoreFinished(path, user, backupPath, *restored); });
    });
}

void AppController::restoreFinished(const QString &path, const QString &user, const QString &backupPath,
                                    const IdResult &restored)
{
    const bool opened = openCompany(path, false);
    if (restored.ok() && opened) {
        try {
            writeAudit(*m_db, user, QStringLiteral("Възстановяване от архив %1").arg(QFileInfo(backupPath).fileName()));
        } catch (const DbError &e) {
            qWarning("Cannot write audit: %s", qUtf8Printable(e.message));
        }
        notify(QStringLiteral("Фирмата е възстановена от архива."));
    } else if (!restored.ok()) {
        notifyError(QStringLiteral("Възстановяването не е извършено: %1").arg(restored.error));
    } else {
        notifyError(QStringLiteral("Фирмата не може да бъде отворена: %1").arg(m_lastError));
    }
    Q_EMIT documentsChanged();
    Q_EMIT restoreDone(restored.ok() && opened);
}

int AppController::scanWatchFolder()
{
    // The scan files documents into the company under the system's name:
    // a company left at its sign-in screen gets nothing from the folder.
    if (!m_db || !m_signedIn)
        return 0;
    try {
        const AttachmentService attachments(*m_db, access::System);
        if (attachments.watchFolder().isEmpty())
            return 0;
        QStringList left;
        const IdResult result = attachments.scanWatchFolder(&left);
        tellWatchScan(result, left);
        return result.ok() ? int(result.id) : 0;
    } catch (const std::exception &e) {
        // The scan runs from the timer's slot, where nothing may escape.
        qWarning("Watch folder scan failed: %s", e.what());
        return 0;
    }
}

bool AppController::startWatchScan()
{
    if (!m_db || !m_signedIn || m_watchScan)
        return false;
    const QString path = m_db->path;
    try {
        if (AttachmentService(*m_db, access::System).watchFolder().isEmpty())
            return false;
    } catch (const DbError &) {
        return false;
    }
    // A company held in memory has no file a second connection could open.
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        scanWatchFolder();
        return false;
    }
    const QString company = companyKey();
    QThread *thread = QThread::create([this, path, company] {
        IdResult result;
        QStringList left;
        try {
            const std::unique_ptr<Database> db = companyfile::openBeside(path);
            result = AttachmentService(*db, access::System).scanWatchFolder(&left);
        } catch (const DbError &e) {
            result = IdResult::failure(e.message);
        } catch (const std::exception &e) {
            result = IdResult::failure(QString::fromLocal8Bit(e.what()));
        }
        QMetaObject::invokeMethod(
            this, [this, company, result, left] { watchScanArrived(company, result, left); }, Qt::QueuedConnection);
    });
    m_watchScan = thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_watchScan == thread)
            m_watchScan = nullptr;
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
    return true;
}

void AppController::watchScanArrived(const QString &company, const IdResult &result, const QStringList &left)
{
    // Taken into a company closed since: this window shows another one.
    if (!m_db || company != companyKey())
        return;
    if (!result.ok())
        qWarning("Watch folder scan failed: %s", qUtf8Printable(result.error));
    tellWatchScan(result, left);
    Q_EMIT watchScanFinished(result.ok() ? int(result.id) : 0);
}

bool AppController::readAttachmentTexts(const QList<QPair<QString, QString>> &contents)
{
    if (!m_db || contents.isEmpty())
        return false;
    const QString path = m_db->path;
    QThread *thread = QThread::create([this, path, contents] {
        QStringList unread;
        try {
            unread = readAttachmentTextsBeside(path, contents);
        } catch (const std::exception &e) {
            qWarning("Reading the text of attached files failed: %s", e.what());
        }
        if (unread.isEmpty())
            return;
        QStringList named;
        for (const QString &name : unread)
            named.append(QStringLiteral("„%1“").arg(name.left(200)));
        const QString told = QStringLiteral("Текстът на %1 не е прочетен за търсене: файловете заедно носят повече "
                                            "текст, отколкото се чете наведнъж. Те се намират по име и бележка.")
                                 .arg(named.join(QStringLiteral(", ")));
        QMetaObject::invokeMethod(this, [this, told] { notify(told); }, Qt::QueuedConnection);
    });
    m_textReadings.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_textReadings.removeOne(thread))
            thread->deleteLater();
        Q_EMIT attachmentTextsRead();
    });
    thread->start(QThread::LowPriority);
    return true;
}

void AppController::waitForBackgroundWrites()
{
    const QList<QThread *> readings = std::exchange(m_textReadings, {});
    for (QThread *thread : readings) {
        thread->wait();
        thread->deleteLater();
    }
    if (!m_watchScan)
        return;
    QThread *thread = m_watchScan;
    m_watchScan = nullptr;
    thread->wait();
    // Its finished signal may still be queued for this controller: the
    // thread object goes when the event loop comes back to it.
    thread->deleteLater();
}

int AppController::sendDueReports(const QDateTime &now)
{
    if (!m_db)
        return 0;
    int sent = 0;
    try {
        const MailSettings mail = MailService(*m_db, QString()).settings();
        if (mail.host.isEmpty() || mail.from.isEmpty() || (!mail.user.isEmpty() && mailPassword.isEmpty()))
            return 0;
        const QDate today = now.date();
        // What was tried today is remembered per company file: another
        // company's schedule with the same id is another schedule.
        QHash<qint64, QDate> &tried = m_reportMemory[companyKey()];
        for (const ReportSchedule &schedule : ScheduleService(*m_db, m_userName).due(now)) {
            if (tried.value(schedule.id) == today)
                continue;
            tried.insert(schedule.id, today);
            if (mailScheduledReport(*m_db, m_userName, schedule, mailPassword, now, m_companyName).ok())
                ++sent;
        }
    } catch (const DbError &e) {
        // The report service records its failures in the schedule; what
        // fails here is the reading of the schedules, tried again next tick.
        qWarning("Scheduled reports failed: %s", qUtf8Printable(e.message));
    }
    return sent;
}

int AppController::runDueTasks(const QDateTime &now)
{
    if (!m_db || !m_signedIn)
        return 0;
    int succeeded = 0;
    try {
        const QList<Task> due = TaskService(*m_db, m_userName).due(now);
        for (const Task &task : due) {
            if (!m_db)
                break;
            TaskService(*m_db, m_userName).markRun(task.key, now, true, QStringLiteral("започната"));
            if (runTask(task.key, now))
                ++succeeded;
        }
    } catch (const DbError &e) {
        qWarning("Planned tasks failed: %s", qUtf8Printable(e.message));
    }
    return succeeded;
}

bool AppController::runTask(const QString &key)
{
    return runTask(key, QDateTime());
}

bool AppController::runTask(const QString &key, const QDateTime &when)
{
    if (!m_db || !m_signedIn)
        return false;
    return guarded(*this, false, [&] {
        const QDateTime time = when.isValid() ? when : QDateTime::currentDateTime();
        const TaskService tasks(*m_db, m_userName);
        if (key == QLatin1String("statements")) {
            QStringList lines;
            const IdResult result = tasks.importStatements(&lines);
            QString message;
            if (!result.ok())
                message = result.error;
            else if (lines.isEmpty())
                message = QStringLiteral("внесени %1")
                              .arg(countText(result.id, QStringLiteral("извлечение"), QStringLiteral("извлечения")));
            else
                message = QStringLiteral("внесени %1, неразчетени %2: %3")
                              .arg(QString::number(result.id), QString::number(lines.size()),
                                   lines.join(QStringLiteral("; ")));
            const bool ok = result.ok() && lines.isEmpty();
            tasks.markRun(key, time, ok, message);
            if (!ok)
                notifyError(QStringLiteral("Банкови извлечения от папката: %1").arg(message));
            else if (result.id > 0)
                notify(forCount(result.id, QStringLiteral("От папката е внесено 1 банково извлечение като чернова."),
                                QStringLiteral("От папката са внесени %1 банкови извлечения като чернови.").arg(result.id)));
            // The task's own state changed either way: the views reload once.
            if (result.ok() && result.id > 0)
                documentsModified();
            else
                Q_EMIT documentsChanged();
            return result.ok();
        }
        if (key == QLatin1String("monthly")) {
            QString message;
            const IdResult result = tasks.runMonthly(time.date(), &message);
            tasks.markRun(key, time, result.ok(), message);
            if (!result.ok())
                notifyError(QStringLiteral("Месечните процедури не са изпълнени: %1").arg(message));
            else if (result.id > 0)
                notify(QStringLiteral("Месечните процедури са създадени като чернови: %1").arg(message));
            if (result.ok() && result.id > 0)
                documentsModified();
            else
                Q_EMIT documentsChanged();
            return result.ok();
        }
        if (key == QLatin1String("rates")) {
            Q_EMIT ratesWanted();
            return true;
        }
        return false;
    });
}
