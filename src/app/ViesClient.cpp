#include "ViesClient.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/masterdata/PartnerService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

const QString partnersRight = QStringLiteral("nom.partners");
// Why this client cut a reply short, kept on the reply itself.
constexpr const char *timedOutMark = "brinmarkTimedOut";
constexpr const char *tooLargeMark = "brinmarkTooLarge";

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
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_service(service), m_timeoutMs(timeoutMs)
{
    // A redirect must not carry the VAT number to another host.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    watchCompany();
}

void ViesClient::watchCompany()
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

void ViesClient::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ViesClient::check(qint64 partnerId)
{
    AppController *app = AppController::instance();
    if (!app || !app->database() || m_busy)
        return;
    watchCompany();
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

    // The system's certificate checks stay as they are: an address that
    // cannot prove itself is a transport failure, never an answer.
    QNetworkRequest request(m_service);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network->post(request, tolmo::PartnerService::viesRequest(vatNumber));
    // The idle time-out above is reset by every byte; this one is not.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutMark, true);
        reply->abort();
    });
    deadline->start(2 * m_timeoutMs);
    const auto capSize = [reply](qint64 received, qint64 announced) {
        if (received > maxReplyBytes || announced > maxReplyBytes) {
            reply->setProperty(tooLargeMark, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capSize] {
        capSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, capSize);
    setBusy(true);
    app->notify(QStringLiteral("Проверка на %1 във VIES…").arg(vatNumber));
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, partnerId, vatNumber, generation] { finished(reply, partnerId, vatNumber, generation); });
}

void ViesClient::finished(QNetworkReply *reply, qint64 partnerId, const QString &vatNumber, quint64 generation)
{
    reply->deleteLater();
    setBusy(false);
    AppController *app = AppController::instance();
    // Another company opened meanwhile: the answer belongs to none that is
    // open now, and a partner there may have the same id.
    if (!app || !app->database() || generation != m_generation)
        return;

    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    tolmo::ViesResult result;
    if (reply->property(tooLargeMark).toBool()) {
        result = tolmo::ViesResult{QStringLiteral("error"), QString(),
                                   QStringLiteral("Отговорът на VIES е твърде голям и не е прочетен.")};
    } else if (reply->property(timedOutMark).toBool()) {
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
