#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QNetworkReply;

// Checks one partner's VAT number in the EU VIES register and records the
// answer on the partner. One request at a time; the outcome reaches the user
// as a toast of the App controller.
class ViesClient : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The EU VIES REST service. Fixed in the program on purpose: no setting
    // can send the partners' VAT numbers anywhere else.
    static QUrl serviceUrl();
    // Silence longer than the time-out ends the check; so does an exchange
    // that, from the request to the last byte of the answer, takes longer
    // than twice the time-out, however steadily a server trickles bytes.
    static constexpr int defaultTimeoutMs = 15000;
    // An answer is a few hundred bytes; anything much larger is not read.
    static constexpr qint64 maxReplyBytes = 64 * 1024;

    explicit ViesClient(QObject *parent = nullptr);
    // For tests: another address (a local stand-in) and a shorter time-out.
    ViesClient(const QUrl &service, int timeoutMs, QObject *parent);

    bool busy() const { return m_busy; }

    Q_INVOKABLE void check(qint64 partnerId);

Q_SIGNALS:
    void busyChanged();

private:
    void setBusy(bool busy);
    // Follows the controller's change of company once it exists.
    void watchCompany();
    void finished(QNetworkReply *reply, qint64 partnerId, const QString &vatNumber, quint64 generation);

    QNetworkAccessManager *m_network = nullptr;
    QUrl m_service;
    int m_timeoutMs = defaultTimeoutMs;
    bool m_busy = false;
    // Counts the companies opened while this client lives: a reply sent for
    // one company is never recorded in another that happens to have a
    // partner with the same id.
    quint64 m_generation = 0;
    bool m_watching = false;
};
