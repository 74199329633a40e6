#include "RatesClient.h"

#include "AppController.h"
#include "Guard.h"
#include "data/Database.h"
#include "services/automation/TaskService.h"
#include "services/common/Access.h"
#include "services/currency/RateService.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

const QString taskKey = QStringLiteral("rates");
const QString ratesRight = QStringLiteral("nom.manage");
// Why this client cut a reply short, kept on the reply itself.
constexpr const char *timedOutMark = "brinmarkTimedOut";
constexpr const char *tooLargeMark = "brinmarkTooLarge";

QString actingUser(const AppController &app)
{
    return app.signedIn() ? app.userName() : QString();
}

} // namespace

QUrl RatesClient::serviceUrl()
{
    return QUrl(QStringLiteral("https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml"));
}

RatesClient::RatesClient(QObject *parent)
    : RatesClient(serviceUrl(), defaultTimeoutMs, parent)
{
}

RatesClient::RatesClient(const QUrl &service, int timeoutMs, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_service(service), m_timeoutMs(timeoutMs)
{
    // A redirect may move the file on the same server, never to another one.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    watchCompany();
}

void RatesClient::watchCompany()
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

void RatesClient::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void RatesClient::fetch()
{
    AppController *app = AppController::instance();
    if (!app || !app->database() || m_busy)
        return;
    watchCompany();
    const tolmo::Database &db = *app->database();
    const QString user = actingUser(*app);
    // Nothing is downloaded for a user who may not keep the rates; the
    // planned task learns why it did not run.
    const bool allowed = guarded(*app, false, [&] {
        const QString refusal = tolmo::access::denied(db, user, ratesRight);
        if (refusal.isEmpty())
            return true;
        tolmo::TaskService(db, user).markRun(taskKey, QDateTime::currentDateTime(), false, refusal);
        app->notifyError(refusal);
        return false;
    });
    if (!allowed)
        return;

    // The system's certificate checks stay as they are: a server that cannot
    // prove itself is a transport failure, never a source of rates.
    QNetworkRequest request(m_service);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // The idle time-out above is reset by every byte; this one is not.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutMark, true);
        reply->abort();
    });
    deadline->start(2 * m_timeoutMs);
    const auto capSize = [reply](qint64 received, qint64 announced) {
        if (received > tolmo::RateService::maxEcbBytes || announced > tolmo::RateService::maxEcbBytes) {
            reply->setProperty(tooLargeMark, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capSize] {
        capSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, capSize);
    setBusy(true);
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { finished(reply, generation); });
}

void RatesClient::finished(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    setBusy(false);
    AppController *app = AppController::instance();
    // Another company opened meanwhile: the rates were asked for none that
    // is open now.
    if (!app || !app->database() || generation != m_generation)
        return;
    guardedVoid(*app, [&] { record(*app, reply); });
}

void RatesClient::record(AppController &app, QNetworkReply *reply)
{
    const tolmo::Database &db = *app.database();
    const QString user = actingUser(app);
    const tolmo::TaskService tasks(db, user);
    const QDateTime now = QDateTime::currentDateTime();

    QString failure;
    if (reply->property(tooLargeMark).toBool())
        failure = QStringLiteral("файлът е по-голям от %1 KB.").arg(tolmo::RateService::maxEcbBytes / 1024);
    else if (reply->property(timedOutMark).toBool() || reply->error() == QNetworkReply::OperationCanceledError)
        failure = QStringLiteral("сървърът на ЕЦБ не отговори навреме.");
    else if (reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (!failure.isEmpty()) {
        tasks.markRun(taskKey, now, false, failure);
        app.notifyError(QStringLiteral("Курсовете на ЕЦБ не могат да бъдат изтеглени: %1").arg(failure));
        return;
    }

    QString error;
    const QList<tolmo::ExchangeRate> rates = tolmo::RateService::parseEcb(reply->readAll(), &error);
    if (!rates.isEmpty()) {
        const tolmo::IdResult stored = tolmo::RateService(db, user).store(rates);
        error = stored.error;
    }
    if (!error.isEmpty()) {
        tasks.markRun(taskKey, now, false, error);
        app.notifyError(error);
        return;
    }
    const QString count = QString::number(rates.size());
    const QString date = rates.constFirst().date.toString(QStringLiteral("dd.MM.yyyy"));
    tasks.markRun(taskKey, now, true, QStringLiteral("%1 курса към %2").arg(count, date));
    app.documentsModified();
    app.notify(QStringLiteral("Изтеглени %1 курса на ЕЦБ към %2.").arg(count, date));
}
