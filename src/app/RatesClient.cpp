#include "RatesClient.h"

#include "AppController.h"
#include "Guard.h"
#include "data/Database.h"
#include "services/automation/TaskService.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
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
    : NetworkClient(service, timeoutMs, parent), m_daily(service)
{
}

QUrl RatesClient::historyUrl(const QUrl &daily)
{
    return daily.resolved(QUrl(QStringLiteral("eurofxref-hist-90d.xml")));
}

void RatesClient::fetch()
{
    AppController *app = AppController::instance();
    if (app && app->database())
        send(m_daily, Download{actingUser(*app), false});
}

void RatesClient::fetch90()
{
    AppController *app = AppController::instance();
    if (app && app->database())
        send(historyUrl(m_daily), Download{actingUser(*app), false});
}

void RatesClient::fetchPlanned()
{
    AppController *app = AppController::instance();
    if (!app || !app->database() || busy())
        return;
    // Weekends and the ECB's holidays leave up to four days without a file.
    constexpr int dailyGapDays = 4;
    const QDate last = guarded(*app, QDate(), [&] {
        return tolmo::RateService(*app->database(), tolmo::access::System).lastEcbDate();
    });
    const bool gap = !last.isValid() || last.daysTo(QDate::currentDate()) > dailyGapDays;
    send(gap ? historyUrl(m_daily) : m_daily, Download{tolmo::access::System, true});
}

void RatesClient::send(const QUrl &file, const Download &download)
{
    AppController *app = AppController::instance();
    if (!app || !app->database() || busy())
        return;
    const tolmo::Database &db = *app->database();
    // Nothing is downloaded for a user who may not keep the rates; the
    // planned task learns why it did not run.
    const bool allowed = guarded(*app, false, [&] {
        const QString refusal = tolmo::access::denied(db, download.user, ratesRight);
        if (refusal.isEmpty())
            return true;
        tolmo::TaskService(db, download.user).markRun(taskKey, QDateTime::currentDateTime(), false, refusal);
        app->notifyError(refusal);
        return false;
    });
    if (!allowed)
        return;

    QNetworkRequest get = request();
    get.setUrl(file);
    QNetworkReply *reply = network()->get(get);
    watch(reply, tolmo::RateService::maxEcbBytes);
    const quint64 sentFor = generation();
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, sentFor, download] { finished(reply, sentFor, download); });
}

void RatesClient::finished(QNetworkReply *reply, quint64 sentFor, const Download &download)
{
    reply->deleteLater();
    setBusy(false);
    AppController *app = AppController::instance();
    // Another company opened meanwhile: the rates were asked for none that
    // is open now.
    if (!app || !app->database() || sentFor != generation())
        return;
    guardedVoid(*app, [&] { record(*app, reply, download); });
}

void RatesClient::record(AppController &app, QNetworkReply *reply, const Download &download)
{
    const tolmo::Database &db = *app.database();
    const tolmo::TaskService tasks(db, download.user);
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
        const auto entered = download.planned ? tolmo::RateService::HandEntered::Keep
                                              : tolmo::RateService::HandEntered::Replace;
        const tolmo::IdResult stored = tolmo::RateService(db, download.user).store(rates, entered);
        error = stored.error;
    }
    if (!error.isEmpty()) {
        tasks.markRun(taskKey, now, false, error);
        app.notifyError(error);
        return;
    }
    const QString count = tolmo::countText(rates.size(), QStringLiteral("курс"), QStringLiteral("курса"));
    const QString date = rates.constFirst().date.toString(QStringLiteral("dd.MM.yyyy"));
    tasks.markRun(taskKey, now, true, QStringLiteral("%1 към %2").arg(count, date));
    app.documentsModified();
    app.notify(QStringLiteral("%1 %2 на ЕЦБ към %3.")
                   .arg(tolmo::forCount(rates.size(), QStringLiteral("Изтеглен"), QStringLiteral("Изтеглени")), count, date));
}
