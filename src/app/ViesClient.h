#pragma once

#include "NetworkClient.h"

#include <QString>

// Checks one partner's VAT number in the EU VIES register and records the
// answer on the partner. One request at a time; the outcome reaches the user
// as a toast of the App controller.
class ViesClient : public NetworkClient {
    Q_OBJECT
    QML_ELEMENT

public:
    // The EU VIES REST service. Fixed in the program on purpose: no setting
    // can send the partners' VAT numbers anywhere else.
    static QUrl serviceUrl();
    // An answer is a few hundred bytes; anything much larger is not read.
    static constexpr qint64 maxReplyBytes = 64 * 1024;

    explicit ViesClient(QObject *parent = nullptr);
    // For tests: another address (a local stand-in) and a shorter time-out.
    ViesClient(const QUrl &service, int timeoutMs, QObject *parent);

    Q_INVOKABLE void check(qint64 partnerId);

private:
    void finished(QNetworkReply *reply, qint64 partnerId, const QString &vatNumber, quint64 sentFor);
};
