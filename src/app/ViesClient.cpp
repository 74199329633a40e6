#include "ViesClient.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"
#include "services/common/MemberStates.h"
#include "services/masterdata/PartnerService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QString partnersRight = QStringLiteral("nom.partners");

} // namespace

QUrl ViesClient::serviceUrl()
{
    return QUrl(QStringLiteral("https://ec.europa.eu/taxation_customs/vies/rest-api/check-vat-number"));
}

ViesClient::ViesClient(QObject *parent)
    : ViesClient(serviceUrl(), defaultTimeoutMs, parent)
{
}

ViesClient::ViesClient(const QUrl &service, int timeoutMs, QObject *parent)
    : NetworkClient(service, timeoutMs, parent)
{
}

void ViesClient::check(qint64 partnerId)
{
    AppController *app = AppController::instance();
    if (!app || !app->database() || busy())
        return;
    const tolmo::Database &db = *app->database();
    QString vatNumber;
    try {
        // The partner's data leave the computer only for a user who may keep
        // the partners.
        const QString user = app->signedIn() ? app->userName() : QString();
        const QString refusal = tolmo::access::denied(db, user, partnersRight);
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return;
        }
        vatNumber = db.scalar(QStringLiteral("SELECT vat_number FROM partners WHERE id = ?"), {partnerId}).toString();
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read the partner for VIES: %s", qUtf8Printable(e.message));
        app->notifyError(e.message);
        return;
    }
    if (vatNumber.isEmpty()) {
        app->notifyError(QStringLiteral("Контрагентът няма ИН по ДДС."));
        return;
    }
    // VIES knows the numbers of the member states and of Northern Ireland
    // only; a tax number of another country has no prefix it could take.
    if (!tolmo::states::isMemberStateForGoods(tolmo::ids::normalizeVat(vatNumber).left(2))) {
        app->notifyError(QStringLiteral("%1 не е ИН по ДДС от държава членка: VIES проверява само номерата от ЕС и "
                                        "Северна Ирландия.")
                             .arg(vatNumber));
        return;
    }

    QNetworkRequest post = request();
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    post.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = network()->post(post, tolmo::PartnerService::viesRequest(vatNumber));
    watch(reply, maxReplyBytes);
    app->notify(QStringLiteral("Проверка на %1 във VIES…").arg(vatNumber));
    const quint64 sentFor = generation();
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, partnerId, vatNumber, sentFor] { finished(reply, partnerId, vatNumber, sentFor); });
}

void ViesClient::finished(QNetworkReply *reply, qint64 partnerId, const QString &vatNumber, quint64 sentFor)
{
    reply->deleteLater();
    setBusy(false);
    AppController *app = AppController::instance();
    // Another company opened meanwhile: the answer belongs to none that is
    // open now, and a partner there may have the same id.
    if (!app || !app->database() || sentFor != generation())
        return;

    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    tolmo::ViesResult result;
    if (tooLarge(reply)) {
        result = tolmo::ViesResult{QStringLiteral("error"), QString(),
                                   QStringLiteral("Отговорът на VIES е твърде голям и не е прочетен.")};
    } else if (timedOut(reply)) {
        result = tolmo::ViesResult{QStringLiteral("error"), QString(), QStringLiteral("VIES не отговори навреме.")};
    } else if (reply->error() != QNetworkReply::NoError && !httpStatus.isValid()) {
        result = tolmo::ViesResult{QStringLiteral("error"), QString(),
                                   QStringLiteral("VIES не е достъпна: %1").arg(reply->errorString())};
    } else {
        result = tolmo::PartnerService::parseViesReply(reply->readAll());
        // A failed request is never an answer about the number, whatever
        // its body says.
        const int status = httpStatus.toInt();
        if (result.status != QLatin1String("error") && (status < 200 || status > 299))
            result = tolmo::ViesResult{QStringLiteral("error"), QString(),
                                       QStringLiteral("Услугата VIES върна грешка.")};
    }

    const QString user = app->signedIn() ? app->userName() : QString();
    const tolmo::IdResult recorded =
        tolmo::PartnerService(*app->database(), user).recordVies(partnerId, vatNumber, result);
    if (!recorded.ok()) {
        app->notifyError(recorded.error);
        return;
    }
    app->documentsModified();
    if (result.status == QLatin1String("valid")) {
        const QString name = result.name.isEmpty() ? QString() : QStringLiteral(": ") + result.name;
        app->notify(QStringLiteral("%1 е валиден във VIES%2.").arg(vatNumber, name));
    } else {
        app->notifyError(QStringLiteral("%1 не е валиден във VIES.").arg(vatNumber));
    }
}
