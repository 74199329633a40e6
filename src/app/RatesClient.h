#pragma once

#include "NetworkClient.h"

class AppController;

// Downloads the ECB's daily euro reference rates into the open company and
// records the run of the planned task "rates". One request at a time; the
// outcome reaches the user as a toast of the App controller.
class RatesClient : public NetworkClient {
    Q_OBJECT
    QML_ELEMENT

public:
    // The ECB's own file, fixed in the program: no setting can point the
    // company's rates at another source.
    static QUrl serviceUrl();

    explicit RatesClient(QObject *parent = nullptr);
    // For tests: another address (a local stand-in) and a shorter time-out.
    RatesClient(const QUrl &service, int timeoutMs, QObject *parent);

    Q_INVOKABLE void fetch();

private:
    void finished(QNetworkReply *reply, quint64 sentFor);
    // Stores what the reply brought, records the run and tells the user.
    void record(AppController &app, QNetworkReply *reply);
};
