#include "Updater.h"

#include "services/common/FileSize.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QTimer>
#include <QUrl>

namespace {

const QString idle = QStringLiteral("idle");
const QString checking = QStringLiteral("checking");
const QString available = QStringLiteral("available");
const QString downloading = QStringLiteral("downloading");
const QString failed = QStringLiteral("error");

} // namespace

Updater::Updater(QObject *parent, const Update::Settings &settings)
    : QObject(parent), m_service(new Update::Service(this, settings)),
      m_opener([](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
    connect(m_service, &Update::Service::checked, this, &Updater::checked);
    connect(m_service, &Update::Service::progress, this, &Updater::progressed);
    connect(m_service, &Update::Service::downloaded, this, &Updater::downloaded);
}

Updater *Updater::instance()
{
    static Updater *updater = new Updater(nullptr, Update::Settings::builtIn());
    return updater;
}

Updater *Updater::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(qmlEngine)
    Q_UNUSED(jsEngine)
    Updater *updater = instance();
    // Lives as long as the process: the engine must never delete it.
    QJSEngine::setObjectOwnership(updater, QJSEngine::CppOwnership);
    return updater;
}

QString Updater::currentVersion() const
{
    return QCoreApplication::applicationVersion();
}

QString Updater::notes() const
{
    // Text from a manifest the maker did not sign is not shown as ours.
    return m_held.verified ? m_held.notes : QString();
}

bool Updater::offerable() const
{
    return Update::isComplete(m_held) && m_held.verified;
}

void Updater::setState(const QString &state, const QString &message)
{
    m_state = state;
    m_message = message;
    Q_EMIT changed();
}

void Updater::setProgress(double progress, const QString &text)
{
    m_progress = progress;
    m_progressText = text;
    Q_EMIT progressChanged();
}

void Updater::check(bool manual)
{
    if (m_state == checking || m_state == downloading)
        return;
    m_manual = manual;
    setState(checking, QString());
    m_service->check(currentVersion());
}

void Updater::checkAtStart()
{
    if (!m_startCheckAllowed)
        return;
    QTimer::singleShot(8000, this, [this] { check(false); });
}

void Updater::checked(bool hasUpdate, const Update::Info &info, const QString &error)
{
    if (hasUpdate) {
        m_held = info;
        // An unsigned newer version is still announced, with the reason it
        // cannot be installed instead of an offer.
        if (info.verified)
            setState(available, QString());
        else
            setState(failed, Update::notSignedText());
        Q_EMIT updateAvailable();
        return;
    }
    setState(idle, QString());
    m_lastCheckFailed = !error.isEmpty();
    if (m_manual)
        Q_EMIT checkFinished(!error.isEmpty()
                                 ? error
                                 : QStringLiteral("Използвате най-новата версия (%1).").arg(currentVersion()));
}

void Updater::install()
{
    if (!Update::isComplete(m_held) || m_state == downloading)
        return;
    if (!m_held.verified) {
        setState(failed, Update::notSignedText());
        return;
    }
    setProgress(0, QStringLiteral("Свързване…"));
    setState(downloading, QString());
    // Not the private folder of this process, which goes when it ends: the
    // installer reads its file after the program has quit.
    QString problem;
    const QString folder = m_folder.isEmpty() ? Update::downloadFolder(&problem) : m_folder;
    if (folder.isEmpty()) {
        setState(failed, problem);
        return;
    }
    m_service->download(m_held, folder);
}

void Updater::progressed(qint64 received, qint64 total)
{
    if (total < 1) {
        setProgress(0, QStringLiteral("Изтегляне…"));
        return;
    }
    const double share = double(received) / double(total);
    setProgress(share, QStringLiteral("Изтегляне: %1% (%2 от %3)")
                           .arg(qint64(share * 100))
                           .arg(tolmo::fileSizeText(received), tolmo::fileSizeText(total)));
}

void Updater::downloaded(bool ok, const QString &path, const QString &error)
{
    if (!ok) {
        setState(failed, error);
        return;
    }
    setProgress(m_progress, QStringLiteral("Стартиране на инсталатора…"));
    launch(path);
}

void Updater::launch(const QString &path)
{
    if (!m_held.verified) {
        QFile::remove(path);
        setState(failed, Update::notSignedText());
        return;
    }
    // Digested once more from the disk: what is opened is what was checked,
    // not what was received (a short write, a file changed since).
    const QString digest = Update::fileSha256(path);
    if (digest.isEmpty() || digest != m_held.sha256) {
        QFile::remove(path);
        setState(failed, QStringLiteral("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново "
                                        "по-късно."));
        return;
    }
    if (!m_opener(path)) {
        setState(failed, QStringLiteral("Инсталаторът не се стартира: ") + path);
        return;
    }
    // The normal quit, so the backup on close runs as on every exit.
    QTimer::singleShot(500, QCoreApplication::instance(), &QCoreApplication::quit);
}

void Updater::later()
{
    m_service->cancel();
    setState(offerable() ? available : idle, QString());
}
