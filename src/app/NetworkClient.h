#pragma once

#include <QObject>
#include <QUrl>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// What the window's clients of outside services share: one request at a
// time, a fixed address (another one only for tests), an idle time-out and
// a deadline for the whole exchange, a cap on the size of the answer, and
// the company the request was sent for.
class NetworkClient : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Silence longer than the time-out ends the exchange; so does one that,
    // from the request to the last byte of the answer, takes longer than
    // twice the time-out, however steadily a server trickles bytes.
    static constexpr int defaultTimeoutMs = 15000;

    bool busy() const { return m_busy; }

Q_SIGNALS:
    void busyChanged();

protected:
    NetworkClient(const QUrl &service, int timeoutMs, QObject *parent);

    void setBusy(bool busy);
    // A request to the service with the idle time-out set.
    QNetworkRequest request() const;
    // Puts the deadline and the size cap on a reply just sent and marks
    // the client busy.
    void watch(QNetworkReply *reply, qint64 maxBytes);
    // Why this client cut a reply short, if it did.
    static bool timedOut(const QNetworkReply *reply);
    static bool tooLarge(const QNetworkReply *reply);
    // The company a reply belongs to; a reply of another is dropped.
    quint64 generation() const { return m_generation; }

    QNetworkAccessManager *network() const { return m_network; }

private:
    // Follows the controller's change of company once it exists.
    void watchCompany();

    QNetworkAccessManager *m_network = nullptr;
    QUrl m_service;
    int m_timeoutMs = defaultTimeoutMs;
    bool m_busy = false;
    // Counts the companies opened while this client lives: what was sent
    // for one company is never recorded in another.
    quint64 m_generation = 0;
    bool m_watching = false;
};
