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

namespace {

const QString taskKey = QStringLiteral("rates");
const QString ratesRight = QStringLiteral("nom.manage");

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
    : NetworkClient(service, timeoutMs, parent)
{
}

void RatesClient::fetch()
{
    AppController *app = AppController::instance();
    if (!app || !app->database() || busy())
        return;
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

    QNetworkReply *reply = network()->get(request());
    watch(reply, tolmo::RateService::maxEcbBytes);
    const quint64 sentFor = generation();
    connect(reply, &QNetworkReply::finished, this, [this, reply, sentFor] { finished(reply, sentFor); });
}

void RatesClient::finished(QNetworkReply *reply, quint64 sentFor)
{
    reply->deleteLater();
    setBusy(false);
    AppController *app = AppController::instance();
    // Another company opened meanwhile: the rates were asked for none that
    // is open now.
    if (!app || !app->database() || sentFor != generation())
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
    if (tooLarge(reply))
        failure = QStringLiteral("файлът е по-голям от %1 KB.").arg(tolmo::RateService::maxEcbBytes / 1024);
    else if (timedOut(reply) || reply->error() == QNetworkReply::OperationCanceledError)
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
