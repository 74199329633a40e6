#pragma once

#include "NetworkClient.h"

class AppController;

// Downloads the ECB's euro reference rates into the open company, those of
// the day or those of the last 90 days, and records the run of the planned
// task "rates". One request at a time; the outcome reaches the user as a
// toast of the App controller.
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
    // For tests of the window, whose client the window made: a local
    // stand-in of the daily file, the 90-day file beside it. Not reachable
    // from QML or any setting.
    void useStandIn(const QUrl &daily) { m_daily = daily; }

    // The file of the last 90 days beside the daily one.
    static QUrl historyUrl(const QUrl &daily);

    // The signed-in user's download, of the day or of 90 days: it needs the
    // right to keep the rates and replaces rates typed by hand.
    Q_INVOKABLE void fetch();
    Q_INVOKABLE void fetch90();
    // The planned task's download, as the program itself: it keeps rates
    // typed by hand, and fetches 90 days when the company's rates from the
    // ECB are older than a few days, so that a program closed over a holiday
    // leaves no gap.
    Q_INVOKABLE void fetchPlanned();

private:
    struct Download {
        QString user;
        bool planned = false;
    };
    void send(const QUrl &file, const Download &download);
    void finished(QNetworkReply *reply, quint64 sentFor, const Download &download);
    // Stores what the reply brought, records the run and tells the user.
    void record(AppController &app, QNetworkReply *reply, const Download &download);

    QUrl m_daily;
};
