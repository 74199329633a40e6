#include "NetworkClient.h"

#include "AppController.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr const char *timedOutMark = "brinmarkTimedOut";
constexpr const char *tooLargeMark = "brinmarkTooLarge";

} // namespace

NetworkClient::NetworkClient(const QUrl &service, int timeoutMs, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_service(service), m_timeoutMs(timeoutMs)
{
    // A redirect may move the request on the same server, never to another.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    watchCompany();
}

void NetworkClient::watchCompany()
{
    AppController *app = AppController::instance();
    if (m_watching || !app)
        return;
    m_watching = true;
    connect(app, &AppController::companyChanged, this, [this] { ++m_generation; });
    connect(app, &QObject::destroyed, this, [this] {
        ++m_generation;
        m_watching = false;
    });
}

void NetworkClient::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QNetworkRequest NetworkClient::request() const
{
    // The system's certificate checks stay as they are: a server that cannot
    // prove itself is a transport failure, never an answer.
    QNetworkRequest request(m_service);
    request.setTransferTimeout(m_timeoutMs);
    return request;
}

void NetworkClient::watch(QNetworkReply *reply, qint64 maxBytes)
{
    watchCompany();
    // The idle time-out of the request is reset by every byte; this one is not.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutMark, true);
        reply->abort();
    });
    deadline->start(2 * m_timeoutMs);
    const auto capSize = [reply, maxBytes](qint64 received, qint64 announced) {
        if (received > maxBytes || announced > maxBytes) {
            reply->setProperty(tooLargeMark, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capSize] {
        capSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, capSize);
    setBusy(true);
}

bool NetworkClient::timedOut(const QNetworkReply *reply)
{
    return reply->property(timedOutMark).toBool();
}

bool NetworkClient::tooLarge(const QNetworkReply *reply)
{
    return reply->property(tooLargeMark).toBool();
}
