#include "AppController.h"

#include "Guard.h"
#include "PrivateTemp.h"

#include "data/AuditLog.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/Money.h"
#include "services/common/FileSize.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CompanyAdmin.h"
#include "services/attachments/AttachmentService.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "services/ledger/Ledger.h"
#include "services/automation/NotificationService.h"
#include "services/ledger/PeriodService.h"
#include "services/admin/SecurityService.h"
#include "services/common/SettingsService.h"
#include "services/common/StartArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QQmlEngine>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <utility>

using namespace tolmo;

namespace {

AppController *theInstance = nullptr;

constexpr int idleIntervalMs = 900000;
constexpr int periodicIntervalMs = 300000;

// A first start opens the demo company, so that the program shows a
// company a person can work in; its chief accountant has no password, so
// the company signs in by itself.
IdResult createFirstCompany(const Database &db)
{
    return CompanyService(db).createDemo();
}

} // namespace

AppController::AppController(QObject *parent)
    : QObject(parent)
{
    m_turnover = Money{}.toString();
    m_difference = m_turnover;
    m_turnoverBgn = m_turnover;
    if (!theInstance)
        theInstance = this;

    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleIntervalMs);
    connect(m_idleTimer, &QTimer::timeout, this, &AppController::idleTimeout);

    m_periodicTimer = new QTimer(this);
    m_periodicTimer->setInterval(periodicIntervalMs);
    connect(m_periodicTimer, &QTimer::timeout, this, &AppController::periodicTick);
    m_periodicTimer->start();

    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

AppController::~AppController()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (theInstance == this)
        theInstance = nullptr;
    // Work beside the window ends before anything it may write to closes;
    // what it would have told the window is not told.
    if (QThread *beside = std::exchange(m_beside, nullptr)) {
        if (m_besideStop)
            m_besideStop->store(true);
        disconnect(beside, nullptr, this, nullptr);
        beside->wait();
        delete beside;
    }
    letGoOfCompany();
    m_db.reset();
}

AppController *AppController::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(qmlEngine)
    Q_UNUSED(jsEngine)
    AppController *app = instance();
    // The controller belongs to main: the engine must never delete it.
    if (app)
        QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
    return app;
}

AppController *AppController::instance()
{
    return theInstance;
}

Database *AppController::database() const
{
    return m_db.get();
}

QString AppController::companyKey() const
{
    if (!m_db)
        return {};
    const QFileInfo info(m_db->path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

void AppController::clearUndo()
{
    m_undo.clear();
    Q_EMIT undoChanged();
}

void AppController::clearFigures()
{
    m_chosenPeriod = QDate();
    m_chosenWasOpen = false;
    m_periodLocked = false;
    m_draftCount = 0;
    m_noticeCount = 0;
    m_lastNoticeCount = QDateTime();
    ++m_noticeGeneration;
    m_noticeCountRunning = false;
    m_noticeCountAgain.reset();
    m_turnover = Money{}.toString();
    m_turnoverBgn = m_turnover;
    m_difference = m_turnover;
    m_showBgn = false;
    m_soleTrader = false;
}

namespace {

// Why a company file did not open, in words the user can act on; what the
// database itself said follows as a detail line.
QString openFailureText(const QString &path, const QString &error)
{
    const QString name = QFileInfo(path).fileName();
    const QString lower = error.toLower();
    QString reason;
    if (lower.contains(QStringLiteral("по-стара версия")) && lower.contains(QStringLiteral("само за четене")))
        reason = QStringLiteral("Файлът „%1“ е само за четене и е от по-стара версия: програмата не може да го обнови.")
                     .arg(name);
    else if (lower.contains(QLatin1String("not a database")) || lower.contains(QLatin1String("malformed"))
        || lower.contains(QLatin1String("disk image")) || lower.contains(QStringLiteral("не е файл на фирма"))
        || lower.contains(QStringLiteral("е повреден"))
        || lower.contains(QStringLiteral("не съдържа фирма")))
        reason = QStringLiteral("Файлът „%1“ е повреден или не е файл на фирма.").arg(name);
    else if (lower.contains(QLatin1String("locked")) || lower.contains(QLatin1String("busy")))
        reason = QStringLiteral("Файлът „%1“ е зает от друга програма. Затворете я и опитайте отново.").arg(name);
    else if (lower.contains(QLatin1String("readonly")) || lower.contains(QLatin1String("read-only"))
             || lower.contains(QLatin1String("permission")) || lower.contains(QLatin1String("unable to open")))
        reason = QStringLiteral("Файлът „%1“ не може да бъде записван: проверете правата върху него и папката му.")
                     .arg(name);
    else if (lower.contains(QStringLiteral("не е обикновен файл")))
        reason = QStringLiteral("„%1“ не е файл на фирма: на негово място стои именуван канал, устройство или папка.")
                     .arg(name);
    else if (lower.contains(QStringLiteral("не съществува")))
        reason = QStringLiteral("Файлът „%1“ не е намерен в папката на фирмите.").arg(name);
    else
        reason = QStringLiteral("Фирмата „%1“ не може да бъде отворена.").arg(name);
    return reason + QStringLiteral("\nПодробности: ") + error;
}

} // namespace

bool AppController::openCompany(const QString &path, bool createDemo)
{
    std::unique_ptr<Database> candidate;
    QString name;
    QString error;
    QString storeProblem;
    QString sideFileNotice;
    // Without the creation of a first company a missing file is refused: a
    // mistyped or stale path must not leave an empty company file behind.
    // A pipe, a device or a folder under the name is no company file, and
    // was told missing.
    if (!createDemo && !companyfile::missingFileRefusal(path).isEmpty()) {
        error = companyfile::missingFileRefusal(path);
    } else {
        try {
            // The one way into a company file: a cut-off restore settled, the
            // files beside it and its attachments checked, its schema
            // compared; a file the user may not change is opened to be
            // viewed, never upgraded or written.
            companyfile::Opened opened =
                companyfile::open(path, createDemo ? companyfile::Use::Creating : companyfile::Use::Working);
            candidate = std::move(opened.db);
            storeProblem = opened.storeProblem;
            sideFileNotice = opened.sideFileNotice;
            const CompanyService company(*candidate);
            if (!company.isInitialized()) {
                if (!createDemo || candidate->readOnly)
                    throw DbError(QStringLiteral("Файлът не съдържа фирма."));
                // The file stays without a company, so the next start tries again.
                const IdResult created = createFirstCompany(*candidate);
                if (!created.ok())
                    throw DbError(QStringLiteral("Демонстрационната фирма не беше създадена; програмата ще опита "
                                                 "отново при следващото стартиране. %1")
                                      .arg(created.error));
            }
            name = company.info().name;
            if (!candidate->backupPath.isEmpty()) {
                writeAudit(*candidate, QStringLiteral("Brinmark"),
                           QStringLiteral("Данните са обновени от схема %1 до %2; копие отпреди обновяването: %3")
                               .arg(QString::number(candidate->upgradedFrom),
                                    QString::number(candidate->schemaVersion()),
                                    QFileInfo(candidate->backupPath).fileName()));
            }
            // A destruction or an erasure cut off after its commit left the
            // contents in the store: they go now, before any backup copies them.
            if (!candidate->readOnly && storeProblem.isEmpty()) {
                const QString left = AttachmentService(*candidate, access::System).removeLeftContents();
                if (!left.isEmpty())
                    qWarning("Contents of destroyed files stay in the store of %s: %s", qUtf8Printable(path),
                             qUtf8Printable(left));
            }
        } catch (const DbError &e) {
            error = e.message;
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }

    if (!error.isEmpty()) {
        candidate.reset();
        m_lastError = openFailureText(path, error);
        qWarning("Cannot open company %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        if (m_db) {
            // The company that was open stays open, with its user and figures.
            Q_EMIT companyChanged();
            return false;
        }
        m_companyName.clear();
        m_companyTitle.clear();
        mailPassword.clear();
        clearUndo();
        clearFigures();
        startSession();
        Q_EMIT companyChanged();
        refresh();
        return false;
    }

    // Only now that the new company is open does the old one close.
    letGoOfCompany();
    m_db = std::move(candidate);
    m_companyName = name;
    m_companyTitle = companiesDir.isEmpty() ? name : CompanyRegistry(companiesDir).label(path, name);
    m_lastError.clear();
    mailPassword.clear();
    clearUndo();
    clearFigures();
    recordLastCompany();
    startSession();
    Q_EMIT companyChanged();
    refresh();
    if (m_db->readOnly)
        notify(QStringLiteral("Файлът „%1“ е само за четене: фирмата е отворена само за преглед.")
                   .arg(QFileInfo(path).fileName()));
    if (!sideFileNotice.isEmpty()) {
        qWarning("A side file of %s is set aside: %s", qUtf8Printable(path), qUtf8Printable(sideFileNotice));
        notifyError(sideFileNotice);
    }
    if (!m_db->remadeObjects.isEmpty())
        notify(QStringLiteral("Тригерите и изгледите във файла „%1“ не бяха такива, каквито програмата ги прави (%2): "
                              "направени са отново, а салдата и наличностите, които пазят, са изчислени наново.")
                   .arg(QFileInfo(path).fileName(), m_db->remadeObjects));
    if (!storeProblem.isEmpty()) {
        qWarning("The attachment store of %s is refused: %s", qUtf8Printable(path), qUtf8Printable(storeProblem));
        notifyError(storeProblem);
    }
    return true;
}

void AppController::recordLastCompany() const
{
    if (!m_db || QCoreApplication::organizationName().isEmpty())
        return;
    const QString cleaned = QDir::cleanPath(QFileInfo(m_db->path).absoluteFilePath());
    QSettings().setValue(QStringLiteral("lastCompany"), cleaned);
    // Which company that file holds, for the day it no longer opens: a
    // backup offered in its place must be of the same company. Written
    // again with every backup, which holds the company as it is then.
    try {
        const copycheck::CompanyIdentity identity = copycheck::companyIdentity(*m_db);
        QSettings().setValue(QStringLiteral("lastCompanyIdentity"),
                             QVariantMap{{QStringLiteral("path"), cleaned},
                                         {QStringLiteral("eik"), identity.eik},
                                         {QStringLiteral("name"), identity.name}});
    } catch (const DbError &e) {
        qWarning("The company of %s cannot be recorded: %s", qUtf8Printable(m_db->path), qUtf8Printable(e.message));
    }
}

bool AppController::readOnly() const
{
    return m_db && m_db->readOnly;
}

bool AppController::switchCompany(const QString &path)
{
    return guarded(*this, false, [&] {
        // The window offers the files of the companies folder; a path from
        // anywhere else (a crafted action, a file on a share) is not opened,
        // since opening a file also upgrades and writes it.
        if (!insideCompaniesFolder(path)) {
            m_lastError = QStringLiteral("Файлът %1 не е в папката на фирмите.").arg(QDir::toNativeSeparators(path));
            notifyError(QStringLiteral("Фирмата не може да бъде отворена: %1").arg(m_lastError));
            return false;
        }
        if (m_db && !path.isEmpty()) {
            const QFileInfo wanted(path);
            const QFileInfo open(m_db->path);
            const QString wantedCanonical = wanted.canonicalFilePath();
            if (wanted == open || (!wantedCanonical.isEmpty() && wantedCanonical == open.canonicalFilePath())) {
                notify(QStringLiteral("Фирмата вече е отворена."));
                return true;
            }
        }
        if (!openCompany(path, false)) {
            notifyError(QStringLiteral("Фирмата не може да бъде отворена: %1").arg(m_lastError));
            return false;
        }
        notify(QStringLiteral("Отворена е фирма %1.").arg(m_companyName));
        Q_EMIT documentsChanged();
        return true;
    });
}

bool AppController::insideCompaniesFolder(const QString &path) const
{
    if (path.isEmpty() || companiesDir.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString folder = QDir(companiesDir).canonicalPath();
    if (folder.isEmpty() || QDir(file.absolutePath()).canonicalPath() != folder)
        return false;
    // A link in the companies folder to a file elsewhere is elsewhere.
    if (file.isSymLink())
        return QFileInfo(file.canonicalFilePath()).absolutePath() == folder;
    return true;
}

QString AppController::lastCompanyFile(const QString &companiesDir)
{
    const QString stored = QSettings().value(QStringLiteral("lastCompany")).toString();
    if (stored.isEmpty() || !QFileInfo::exists(stored))
        return {};
    // Compared cleaned, so that "companies/../elsewhere" does not pass for a
    // file inside the companies folder.
    const QString prefix = QDir::cleanPath(QDir(companiesDir).absolutePath()) + QLatin1Char('/');
    return QDir::cleanPath(stored).startsWith(prefix, Qt::CaseSensitive) ? stored : QString();
}

QString AppController::storedLastCompany(const QString &companiesDir)
{
    const QString stored = QSettings().value(QStringLiteral("lastCompany")).toString();
    const QString prefix = QDir::cleanPath(QDir(companiesDir).absolutePath()) + QLatin1Char('/');
    if (stored.isEmpty() || QFileInfo::exists(stored) || !QDir::cleanPath(stored).startsWith(prefix))
        return {};
    return stored;
}

int AppController::acceptedZoom(int percent)
{
    return tolmo::acceptedZoom(percent);
}

QString AppController::version() const
{
    return QStringLiteral("1.0.1");
}

bool AppController::isMac() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

double AppController::pointsPerPixel() const
{
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? 72.0 / dpi : 0.75;
}

bool AppController::hasCompany() const
{
    return m_db != nullptr;
}

QString AppController::companyFile() const
{
    return m_db ? QFileInfo(m_db->path).fileName() : QString();
}

void AppController::refresh()
{
    const QDate today = QDate::currentDate();
    // A figure that could not be read is never shown as a balanced ledger.
    bool figuresRead = true;
    if (!m_db) {
        m_periodLabel = today.toString(QStringLiteral("MM.yyyy"));
        periodStart = QDate(today.year(), today.month(), 1);
        m_periodLocked = false;
        m_draftCount = 0;
        m_noticeCount = 0;
        m_turnover = Money{}.toString();
    } else {
        try {
            const PeriodService periods(*m_db, m_userName);
            Period period = periods.currentPeriod(today);
            // A month chosen by the user stands while the company keeps it.
            if (m_chosenPeriod.isValid()) {
                const std::optional<Period> chosen = periods.find(m_chosenPeriod.year(), m_chosenPeriod.month());
                // The month worked in, closed since it was chosen (from the
                // checklist or the list of periods), gives way to the open
                // month after it: the next document is not refused for it.
                // A closed month chosen to be looked at stays.
                if (chosen && !(chosen->closed && m_chosenWasOpen))
                    period = *chosen;
                else
                    m_chosenPeriod = QDate();
            }
            m_chosenWasOpen = m_chosenPeriod.isValid() && !period.closed;
            m_periodLabel = QStringLiteral("%1.%2").arg(period.month, 2, 10, QLatin1Char('0')).arg(period.year);
            periodStart = QDate(period.year, period.month, 1);
            m_periodLocked = period.closed;

            m_draftCount = DocumentRepository(*m_db).draftCount(QDate(), QDate());

            // Counting reads much of the file: a refresh that follows no
            // change (documentsModified) counts at most every 20 s.
            const QDateTime now = QDateTime::currentDateTime();
            if (m_signedIn && (!m_lastNoticeCount.isValid() || m_lastNoticeCount.secsTo(now) >= 20)) {
                const bool diskNotice =
                    SecurityService(*m_db, m_userName).diskNotice()
                    && SecurityService::diskEncryptionCached(-1, companiesDir).state == QLatin1String("off");
                m_lastNoticeCount = now;
                countNotices(today, diskNotice ? 1 : 0);
            }

            m_showBgn = SettingsService(*m_db, m_userName).isOn(QStringLiteral("show_bgn"), false);
            m_soleTrader = taxedAsSoleTrader(*m_db);
            if (m_heldUntilFirstFrame) {
                m_turnoverSkipped = true;
                m_turnover = QStringLiteral("…");
                m_turnoverBgn = m_turnover;
            } else {
                const Money turnover =
                    Ledger(*m_db).periodTurnover(periodStart, periodStart.addMonths(1).addDays(-1));
                m_turnover = turnover.toString();
                m_turnoverBgn = toBgn(turnover).toString();
            }
        } catch (const DbError &e) {
            qWarning("Cannot read totals: %s", qUtf8Printable(e.message));
            figuresRead = false;
        } catch (const std::exception &e) {
            // An amount beyond the range of the figures: the others stand.
            qWarning("Cannot read totals: %s", e.what());
            figuresRead = false;
        }
    }
    // Empty: the status bar says the difference is not known.
    m_difference = figuresRead ? Money{}.toString() : QString();
    Q_EMIT dataChanged();
}

void AppController::releaseAfterFirstFrame()
{
    if (!m_heldUntilFirstFrame)
        return;
    m_heldUntilFirstFrame = false;
    if (std::exchange(m_turnoverSkipped, false))
        refresh();
    Q_EMIT firstFrameOut();
}

void AppController::countNotices(const QDate &today, int extra)
{
    const QString path = m_db->path;
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        m_noticeCount = NotificationService(*m_db, m_userName).count(today) + extra;
        Q_EMIT noticesCounted(m_noticeCount);
        return;
    }
    // A change while a count runs may come after what that count read: it
    // is counted again once that one is back, however many changes came.
    if (m_noticeCountRunning) {
        m_noticeCountAgain = extra;
        return;
    }
    m_noticeCountRunning = true;
    const quint64 generation = m_noticeGeneration;
    const QString user = m_userName;
    // A file the window's connection reads as it stands is read so here
    // too.
    const bool asItStands = m_db->asItStands;
    QThread *thread = QThread::create([this, path, asItStands, user, today, extra, generation] {
        // A failure here is tried again on the window's connection, which
        // says what went wrong if it fails too.
        int count = -1;
        try {
            const std::unique_ptr<Database> db = Database::openReaderLike(path, asItStands);
            count = NotificationService(*db, user).count(today) + extra;
        } catch (const DbError &) {
        } catch (const std::exception &) {
        }
        QMetaObject::invokeMethod(
            this, [this, generation, today, count, extra] { noticeCountArrived(generation, today, count, extra); },
            Qt::QueuedConnection);
    });
    m_noticeCounts.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        m_noticeCounts.removeOne(thread);
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
}

void AppController::noticeCountArrived(quint64 generation, const QDate &today, int count, int extra)
{
    // Counted for a company or user this window no longer shows: dropped.
    if (generation != m_noticeGeneration || !m_db)
        return;
    m_noticeCountRunning = false;
    if (count < 0) {
        // The file could not be read beside the window (a folder that takes
        // no side files, say): counted here, as the journal then reads here.
        try {
            count = NotificationService(*m_db, m_userName).count(today) + extra;
        } catch (const DbError &e) {
            qWarning("Cannot count the notices: %s", qUtf8Printable(e.message));
            count = m_noticeCount;
        } catch (const std::exception &e) {
            qWarning("Cannot count the notices: %s", e.what());
            count = m_noticeCount;
        }
    }
    m_noticeCount = count;
    Q_EMIT dataChanged();
    Q_EMIT noticesCounted(count);
    if (const std::optional<int> again = std::exchange(m_noticeCountAgain, std::nullopt))
        countNotices(QDate::currentDate(), *again);
}

void AppController::letGoOfCompany()
{
    waitForBackgroundWrites();
    waitForNoticeCounts();
    if (m_db)
        Q_EMIT companyClosing();
}

void AppController::waitForNoticeCounts()
{
    // Their results, still queued for this controller, are dropped by the
    // generation; the thread objects go when the event loop comes back.
    ++m_noticeGeneration;
    m_noticeCountRunning = false;
    m_noticeCountAgain.reset();
    for (QThread *thread : std::as_const(m_noticeCounts)) {
        thread->wait();
        thread->deleteLater();
    }
    m_noticeCounts.clear();
}

QString AppController::choosePeriod(const QString &month)
{
    return guarded(*this, QString(), [&]() -> QString {
        if (!m_db)
            return QString();
        const QString text = month.trimmed();
        QDate first;
        if (!text.isEmpty()) {
            const QStringList parts = text.split(QLatin1Char('.'));
            bool monthOk = false;
            bool yearOk = false;
            const int m = parts.size() == 2 ? parts.at(0).toInt(&monthOk) : 0;
            const int y = parts.size() == 2 && parts.at(1).size() == 4 ? parts.at(1).toInt(&yearOk) : 0;
            if (!monthOk || !yearOk || m < 1 || m > 12)
                return QStringLiteral("Въведете месеца като мм.гггг, например 09.2026.");
            first = QDate(y, m, 1);
            if (!PeriodService(*m_db, m_userName).find(y, m))
                return QStringLiteral("Фирмата няма отчетен период %1.").arg(tolmo::periodLabel(y, m));
        }
        m_chosenPeriod = first;
        m_chosenWasOpen = false;
        documentsModified();
        return QString();
    });
}

void AppController::documentsModified()
{
    updateRights();
    // A change made in the window may settle a notice or bring one (a
    // reminder marked done or added, a draft posted): the status bar counts
    // them again at once, not only when its 20 s are over.
    m_lastNoticeCount = QDateTime();
    refresh();
    Q_EMIT documentsChanged();
}

void AppController::notify(const QString &text)
{
    Q_EMIT toastRequested(text, false);
}

void AppController::notifyError(const QString &text)
{
    Q_EMIT toastRequested(text, true);
}

bool AppController::highContrast() const
{
    return QSettings().value(QStringLiteral("ui/highContrast"), false).toBool();
}

int AppController::zoom() const
{
    return tolmo::zoomFromSetting(QSettings().value(QStringLiteral("ui/zoom"), 100));
}

void AppController::setAccessibility(bool highContrast, int zoomPercent)
{
    QSettings settings;
    settings.setValue(QStringLiteral("ui/highContrast"), highContrast);
    settings.setValue(QStringLiteral("ui/zoom"), acceptedZoom(zoomPercent));
    Q_EMIT accessibilityChanged();
}

bool AppController::openLicense(const QString &file)
{
    const QString fileName = QFileInfo(file).fileName();
    QFile source(QStringLiteral(":/licenses/") + fileName);
    if (fileName.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        notifyError(QStringLiteral("Лицензът не е намерен."));
        return false;
    }
    QString targetName = fileName;
    if (targetName.endsWith(QLatin1String(".md")))
        targetName = targetName.left(targetName.size() - 3) + QStringLiteral(".txt");
    const QString folder = privateTempFolder(QStringLiteral("licenses"));
    const QString target = folder.isEmpty() ? targetName : QDir(folder).filePath(targetName);
    QFile out(target);
    if (folder.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(source.readAll()) < 0) {
        notifyError(tolmo::fileWriteFailure(target));
        return false;
    }
    out.close();
    return openOrOffer(target, QString());
}

QUrl AppController::userFilesFolderUrl() const
{
    return QUrl::fromLocalFile(tolmo::userFilesFolder());
}

QString AppController::fileSizeText(qint64 bytes) const
{
    return tolmo::fileSizeText(bytes);
}

QString AppController::shortcutLabel(const QString &sequence) const
{
    return QKeySequence(sequence, QKeySequence::NativeText).toString(QKeySequence::NativeText);
}
