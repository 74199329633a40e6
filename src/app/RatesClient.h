#pragma once

#include <QObject>
#include <QUrl>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

class AppController;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads the ECB's daily euro reference rates into the open company and
// records the run of the planned task "rates". One request at a time; the
// outcome reaches the user as a toast of the App controller.
class RatesClient : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The ECB's own file, fixed in the program: no setting can point the
    // company's rates at another source.
    static QUrl serviceUrl();
    // Silence longer than the time-out ends the download; so does an exchange
    // that takes longer than twice the time-out from the request to the last
    // byte, however steadily a server trickles bytes.
    static constexpr int defaultTimeoutMs = 15000;

    explicit RatesClient(QObject *parent = nullptr);
    // For tests: another address (a local stand-in) and a shorter time-out.
    RatesClient(const QUrl &service, int timeoutMs, QObject *parent);

    bool busy() const { return m_busy; }

    Q_INVOKABLE void fetch();

Q_SIGNALS:
    void busyChanged();

private:
    void setBusy(bool busy);
    // Follows the controller's change of company once it exists.
    void watchCompany();
    void finished(QNetworkReply *reply, quint64 generation);
    // Stores what the reply brought, records the run and tells the user.
    void record(AppController &app, QNetworkReply *reply);

    QNetworkAccessManager *m_network = nullptr;
    QUrl m_service;
    int m_timeoutMs = defaultTimeoutMs;
    bool m_busy = false;
    // Counts the companies opened while this client lives: rates asked for
    // one company are not written, audited and recorded in another.
    quint64 m_generation = 0;
    bool m_watching = false;
};
