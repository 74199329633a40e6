#include "services/updates/UpdateService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace Update {

namespace {

QString noConnection()
{
    return QStringLiteral("Няма връзка със сървъра за обновления");
}

QString cannotWrite(const QString &path)
{
    return QStringLiteral("Файлът не може да се запише: ") + path;
}

// Why the service cut a reply short, kept on the reply itself.
constexpr const char *timedOutMark = "brinmarkTimedOut";
constexpr const char *tooLargeMark = "brinmarkTooLarge";

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The installer's file name from the last segment of its address; a segment
// that would lead out of the folder (an encoded slash, "..") is not a name.
QString targetName(const QUrl &url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("Brinmark-update");
    return name;
}

} // namespace

QString notSignedText()
{
    return QStringLiteral("Новата версия не е подписана от производителя и няма да бъде инсталирана.");
}

Settings Settings::builtIn()
{
    Settings settings;
    settings.publicKey = builtInPublicKey();
    return settings;
}

Service::Service(QObject *parent, Settings settings)
    : QObject(parent), m_settings(std::move(settings)), m_network(new QNetworkAccessManager(this))
{
    // The manifest names the installer's address; a redirect from there to
    // another host is not what the maker published. The digest would
    // refuse a foreign file anyway, but nothing is fetched from elsewhere.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

Service::~Service() = default;

QNetworkReply *Service::send(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray("brinmark/") + QCoreApplication::applicationVersion().toLatin1());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Idle time-out: a slow but moving download is never cut.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    return reply;
}

void Service::check(const QString &currentVersion)
{
    cancel();
    const QUrl url = manifestUrl(m_settings.base);
    QNetworkReply *reply = send(url, m_settings.manifestTimeoutMs);
    // The idle time-out is reset by every byte; this limit is not.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutMark, true);
        reply->abort();
    });
    deadline->start(2 * m_settings.manifestTimeoutMs);
    const auto capSize = [reply](qint64 received, qint64 announced) {
        if (received > Service::maxManifestBytes || announced > Service::maxManifestBytes) {
            reply->setProperty(tooLargeMark, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capSize] {
        capSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, capSize);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, currentVersion] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        if (reply->property(tooLargeMark).toBool()) {
            Q_EMIT checked(false, Info{}, QStringLiteral("Манифестът на сървъра е твърде голям"));
            return;
        }
        if (reply->property(timedOutMark).toBool()) {
            Q_EMIT checked(false, Info{}, QStringLiteral("Сървърът за обновления не отговори навреме"));
            return;
        }
        const int status = statusOf(reply);
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            Q_EMIT checked(false, Info{},
                           status == 404 ? QStringLiteral("Още няма публикувана версия") : noConnection());
            return;
        }
        const QByteArray body = reply->readAll();
        Info info = parseManifest(body, url);
        if (!isComplete(info)) {
            Q_EMIT checked(false, Info{}, QStringLiteral("Неразбираем манифест на сървъра"));
            return;
        }
        info.verified = manifestSignedBy(body, m_settings.publicKey);
        Q_EMIT checked(isNewer(info.version, currentVersion), info, QString());
    });
}

void Service::download(const Info &info, const QString &folder)
{
    cancel();
    m_info = info;
    m_target = QDir(folder).filePath(targetName(info.url));
    // The digest of an unsigned manifest vouches for nothing: such an
    // installer is not even fetched.
    if (!info.verified || !isComplete(info)) {
        Q_EMIT downloaded(false, QString(), notSignedText());
        return;
    }
    QDir().mkpath(folder);
    // Held while the transfer runs: the start of another program of the
    // user's leaves this download alone.
    m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(downloadLockName()));
    if (!m_lock->tryLock(0))
        m_lock.reset();
    QFile::remove(m_target);
    QFile::remove(m_target + QStringLiteral(".part"));
    m_file = new QFile(m_target + QStringLiteral(".part"), this);
    // Unbuffered, so that a full disk shows at the write that failed.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        finishDownload(false, cannotWrite(m_target));
        return;
    }
    m_digest = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    QNetworkReply *reply = send(info.url, m_settings.installerTimeoutMs);
    connect(reply, &QIODevice::readyRead, this, [this, reply] {
        if (reply == m_reply && !writeAvailable(reply))
            abortTransfer();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply == m_reply)
            Q_EMIT progress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { installerFinished(reply); });
}

bool Service::writeAvailable(QNetworkReply *reply)
{
    if (!reply->isReadable())
        return true;
    const QByteArray data = reply->readAll();
    if (data.isEmpty())
        return true;
    m_digest->addData(data);
    return m_file->write(data) == data.size();
}

// A write that failed ends the download at once: the rest of the installer
// would only go into a file that is already short.
void Service::abortTransfer()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
    finishDownload(false, cannotWrite(m_target));
}

void Service::installerFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    if (!writeAvailable(reply) || !m_file->flush()) {
        finishDownload(false, cannotWrite(m_target));
    } else if (reply->error() != QNetworkReply::NoError || statusOf(reply) != 200) {
        finishDownload(false, QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и опитайте "
                                             "отново по-късно."));
    } else if (QString::fromLatin1(m_digest->result().toHex()) == m_info.sha256) {
        finishDownload(true, QString());
    } else {
        finishDownload(false, QStringLiteral("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте "
                                             "отново по-късно."));
    }
}

void Service::finishDownload(bool ok, const QString &error)
{
    QString text = error;
    if (m_file) {
        m_file->close();
        // close() is where some file systems report a write that failed late.
        if (ok && m_file->error() != QFileDevice::NoError) {
            ok = false;
            text = cannotWrite(m_target);
        }
        if (!ok)
            m_file->remove();
        // Whole and of the manifest's digest: only now under its own name.
        if (ok && !m_file->rename(m_target)) {
            ok = false;
            text = cannotWrite(m_target);
            m_file->remove();
        }
        delete m_file;
        m_file = nullptr;
    }
    m_digest.reset();
    m_lock.reset();
    Q_EMIT downloaded(ok, ok ? m_target : QString(), text);
}

void Service::cancel()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->close();
        m_file->remove();
        delete m_file;
        m_file = nullptr;
    }
    m_digest.reset();
    m_lock.reset();
}

} // namespace Update
