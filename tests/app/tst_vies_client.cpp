// The VIES check against a stand-in of the EU service on 127.0.0.1 that
// answers with the shapes the real service sends, fails, or never answers.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "ViesClient.h"

#include "data/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using namespace tolmo;

namespace {

// The name has two spaces between its first words while the rows in replies_data expect one, so
// this reply also pins that runs of spaces are collapsed before the name is shown and stored.
const QByteArray validNamed = R"({"countryCode":"BG","vatNumber":"175074752","requestDate":"2026-03-05T10:00:00.000Z",
"valid":true,"requestIdentifier":"","name":"ИНФОРМАЦИОННО  ОБСЛУЖВАНЕ АД","address":"ул. Панайот Волов 2 София 1504",
"traderName":"---","traderStreet":"---","traderPostalCode":"---","traderCity":"---","traderCompanyType":"---",
"traderNameMatch":"NOT_PROCESSED","traderStreetMatch":"NOT_PROCESSED","traderPostalCodeMatch":"NOT_PROCESSED",
"traderCityMatch":"NOT_PROCESSED","traderCompanyTypeMatch":"NOT_PROCESSED"})";
// Three dashes stand where a name would be. The expected stored name is empty, so the dashes must
// not reach the partner as if they were a name.
const QByteArray validHidden = R"({"countryCode":"BG","vatNumber":"175074752","requestDate":"2026-03-05T10:00:00.000Z",
"valid":true,"requestIdentifier":"","name":"---","address":"---"})";
// A well-formed answer with a verdict, but about a number the tests never ask for. Taken at face
// value it would mark the Bulgarian partner as invalid.
const QByteArray anotherNumber = R"({"countryCode":"DE","vatNumber":"811907980","requestDate":"2026-03-05T10:00:00.000Z",
"valid":false,"requestIdentifier":"","name":"---","address":"---"})";
// A valid answer padded far beyond any real one.
const QByteArray oversized = R"({"countryCode":"BG","vatNumber":"175074752","valid":true,"name":")"
                             + QByteArray(200 * 1024, 'x') + R"("})";
// Served with status 200 it is a verdict to store; the same bytes with status 500 must be treated
// as an error.
const QByteArray invalid = R"({"countryCode":"BG","vatNumber":"175074752","requestDate":"2026-03-05T10:00:00.000Z",
"valid":false,"requestIdentifier":"","name":"---","address":"---"})";
// It has neither a number nor a "valid" member. The code in "error" is what the toast quotes in
// brackets.
const QByteArray errorWrapper = R"({"actionSucceed":false,"errorWrappers":[{"error":"MS_MAX_CONCURRENT_REQ",
"message":"The maximum number of concurrent requests has been reached"}]})";
const QByteArray htmlPage = "<!DOCTYPE html><html><head><title>Service unavailable</title></head>"
                            "<body><h1>Maintenance</h1></body></html>";

// One HTTP exchange at a time: reads the whole request, then answers with
// the canned reply, or keeps the connection silent when `stall` is set.
class FakeVies : public QObject {
    Q_OBJECT
public:
    // Only 200 gets the reason "OK" in answer(); any other value goes out as "Internal Server
    // Error".
    int status = 200;
    QByteArray contentType = "application/json";
    // Read when the answer is written, not when the request comes in, so a test may still set it
    // while a stalled request is held.
    QByteArray body;
    // Looked at once a request is complete, so it has to be set before the client sends.
    bool stall = false;
    bool trickle = false; // the body one byte every 50 ms

    // Counts complete requests; a connection that has not delivered its whole body yet does not
    // show here.
    int requests = 0;
    QByteArray lastRequest; // head and body as received
    QByteArray lastBody;

    // No port is named, so the system picks a free one, and url() gives a usable address only
    // after this call.
    bool start() { return server.listen(QHostAddress::LocalHost); }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/taxation_customs/vies/rest-api/check-vat-number")
                        .arg(server.serverPort()));
    }
    // Answers the held request now (for a stalled one).
    void release()
    {
        // Cleared first, so that later requests are answered at once. With no request held yet
        // nothing is written, which is why the tests wait for requests to reach 1 before they call
        // this.
        stall = false;
        if (held)
            answer(held);
    }

    FakeVies()
    {
        // One signal may stand for several waiting connections, so the loop drains them until
        // nextPendingConnection() returns null.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The fake becomes the parent in place of the QTcpServer, so a socket, and with it
                // its key in buffers, lasts as long as the fake.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

private:
    void read(QTcpSocket *socket)
    {
        // TCP may deliver a request in pieces. Each socket gathers its own bytes here across
        // readyRead signals; the first access creates an empty buffer.
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Stays 0 when the head names no length, and the request then counts as complete at the
        // blank line.
        qsizetype length = 0;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes. "content-length:" is 15 characters, so "Content-Length: 44" followed
        // by that return yields 44.
        for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line itself, two CR LF pairs. With less than head, blank line and
        // body in hand, the next readyRead tries again.
        if (buffer.size() < headEnd + 4 + length)
            return;
        ++requests;
        lastRequest = buffer;
        lastBody = buffer.mid(headEnd + 4, length);
        // buffer refers to the entry in the hash, so it is emptied after the copies above are
        // taken, and a further request on this socket would start afresh.
        buffer.clear();
        // The request is already counted at this point, so a test that sees requests at 1 knows
        // the client is now waiting for its answer.
        if (stall) {
            held = socket;
            return;
        }
        answer(socket);
    }
    void answer(QTcpSocket *socket)
    {
        const QByteArray reason = status == 200 ? "OK" : "Internal Server Error";
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: "
                                + contentType + "\r\nContent-Length: " + QByteArray::number(body.size())
                                + "\r\nConnection: close\r\n\r\n";
        // The head goes out whole and promises the full length, so the client keeps waiting for
        // the rest. This branch does not close the connection.
        if (trickle) {
            socket->write(head);
            // A child of the socket, so the timer ends with it and cannot write to a socket that
            // is gone.
            auto *timer = new QTimer(socket);
            // The position lives in the mutable lambda, one per answer; past the last byte the
            // timer ticks on without writing.
            connect(timer, &QTimer::timeout, socket, [this, socket, sent = qsizetype(0)]() mutable {
                if (sent < body.size())
                    socket->write(body.mid(sent++, 1));
            });
            timer->start(50);
            return;
        }
        socket->write(head + body);
        // Qt closes the socket only after the pending bytes are written, so the answer is not cut
        // short.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
    // A QPointer turns null by itself when its socket is destroyed, so release() never touches a
    // dangling one.
    QPointer<QTcpSocket> held;
};

// What the partner's row keeps of a check; the default is the state of a partner with nothing
// recorded.
struct ViesState {
    QString status;
    QString name;
    bool checked = false;
};

// A NULL status or name reads as an empty string, which QCOMPARE takes as equal to QString(). A
// partner that does not exist gives the same result as one never checked.
ViesState storedState(const Database &db, qint64 partner)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT vies_status, vies_name, vies_checked_at FROM partners WHERE id = ?"),
                          {partner});
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), !q.value(2).isNull()};
}

using tolmo::test::lastToast;

// Short, so the tests that must run into the time-out finish quickly. The others pass 5000,
// leaving a local answer ample time.
constexpr int viesTimeout = 400;

} // namespace

// Each test that checks a partner opens its own company in an AppController and then points a
// ViesClient at a FakeVies. The outcome is read in three places: the toasts the controller emits,
// the requests the fake counted, and the partner's row in the database. Client and fake share one
// thread, so waiting must go through the event loop (QTRY_ macros, qWait); a blocking wait would
// keep the fake from answering.
class TestViesClient : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    // A company with two partners: id 1 with a Bulgarian VAT number,
    // id 2 with an EIK only.
    QString newCompany()
    {
        const QString path = fixture.copy();
        auto db = Database::open(path);
        // The number is stored in lower case with a space, as someone might type it. Messages
        // quote it that way, while the request must carry BG and 175074752.
        db->exec(QStringLiteral("INSERT INTO partners (id, name, vat_number, eik) VALUES "
                                "(1, 'Информационно обслужване', 'bg 175074752', '175074752'), "
                                "(2, 'Без ДДС ЕООД', NULL, '121212121')"));
        // db goes out of scope here, so this connection to the file is let go before the caller
        // opens the path.
        return path;
    }

private Q_SLOTS:
    // Runs once before the tests and makes the template that newCompany() copies.
    void initTestCase()
    {
        fixture.create(false);
    }

    // Every reply shape, and what the partner keeps of it. An error of any
    // kind is never stored, least of all as "invalid".
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("error");
        // The expected vies_status; an empty string means that nothing may be recorded.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("storedName");

        const QByteArray json = "application/json";
        QTest::newRow("valid with a name")
            << 200 << json << validNamed << "bg 175074752 е валиден във VIES: ИНФОРМАЦИОННО ОБСЛУЖВАНЕ АД." << false
            << "valid" << "ИНФОРМАЦИОННО ОБСЛУЖВАНЕ АД";
        QTest::newRow("valid, name not disclosed")
            << 200 << json << validHidden << "bg 175074752 е валиден във VIES." << false << "valid" << "";
        // A negative verdict is shown as an error and is stored all the same, unlike the failures
        // below.
        QTest::newRow("invalid") << 200 << json << invalid << "bg 175074752 не е валиден във VIES." << true << "invalid"
                                 << "";
        // The wrapper is told by its content: with status 200 here and 500 in the next row the
        // message is the same.
        QTest::newRow("error wrapper, status 200")
            << 200 << json << errorWrapper << "Услугата VIES не е достъпна (MS_MAX_CONCURRENT_REQ)." << true << ""
            << "";
        QTest::newRow("error wrapper, status 500")
            << 500 << json << errorWrapper << "Услугата VIES не е достъпна (MS_MAX_CONCURRENT_REQ)." << true << ""
            << "";
        QTest::newRow("html page") << 200 << QByteArray("text/html") << htmlPage << "Неразбираем отговор от VIES."
                                   << true << "" << "";
        QTest::newRow("html page, status 500")
            << 500 << QByteArray("text/html") << htmlPage << "Неразбираем отговор от VIES." << true << "" << "";
        // The body alone would be a proper "invalid" verdict; the status must outrank it, or a
        // failing service would mark the partner.
        QTest::newRow("answer with an error status")
            << 500 << json << invalid << "Услугата VIES върна грешка." << true << "" << "";
        QTest::newRow("empty body") << 200 << json << QByteArray() << "Неразбираем отговор от VIES." << true << ""
                                    << "";
        QTest::newRow("answer about another number")
            << 200 << json << anotherNumber
            << "Отговорът на VIES не е за проверения ИН по ДДС BG175074752 и не е записан." << true << "" << "";
        QTest::newRow("answer too large") << 200 << json << oversized
                                          << "Отговорът на VIES е твърде голям и не е прочетен." << true << "" << "";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, stored);

        FakeVies server;
        QVERIFY(server.start());
        server.status = status;
        server.contentType = contentType;
        server.body = body;

        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        QVERIFY(app.signedIn());
        ViesClient client(server.url(), 5000, nullptr);
        // The spies start after the company is open, so toasts from opening it do not enter the
        // counts below.
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QSignalSpy busy(&client, &ViesClient::busyChanged);
        QSignalSpy reloads(&app, &AppController::documentsChanged);

        client.check(1);
        QVERIFY(client.busy());
        QCOMPARE(lastToast(toasts).first, QStringLiteral("Проверка на bg 175074752 във VIES…"));
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        // One change to busy and one back. The two toasts that follow are the announcement and the
        // outcome.
        QCOMPARE(busy.size(), 2);
        QCOMPARE(toasts.size(), 2);
        QTEST(lastToast(toasts).first, "toast");
        QTEST(lastToast(toasts).second, "error");

        // The request: POST of the normalised number as compact JSON.
        QCOMPARE(server.requests, 1);
        QVERIFY(server.lastRequest.startsWith("POST /taxation_customs/vies/rest-api/check-vat-number HTTP/1.1\r\n"));
        // Header names are compared in lower case because HTTP does not fix their case.
        QVERIFY(server.lastRequest.toLower().contains("\r\ncontent-type: application/json\r\n"));
        QVERIFY(server.lastRequest.toLower().contains("\r\naccept: application/json\r\n"));
        // Compared byte for byte, so the order of the members and the absence of spaces count too.
        QCOMPARE(server.lastBody, QByteArray(R"({"countryCode":"BG","vatNumber":"175074752"})"));

        const ViesState state = storedState(*app.database(), 1);
        QCOMPARE(state.status, stored);
        QTEST(state.name, "storedName");
        // The time of the check is written together with a status and not for an answer that was
        // turned down.
        QCOMPARE(state.checked, !stored.isEmpty());
        // Only a recorded answer reloads the tables.
        QCOMPARE(reloads.isEmpty(), stored.isEmpty());
    }

    // No answer at all: the connection refused, or no byte before the
    // time-out. Nothing is stored; the command is offered again.
    void transportFailures_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("connection refused") << true;
        QTest::newRow("stalled past the time-out") << false;
    }
    void transportFailures()
    {
        QFETCH(bool, refused);
        FakeVies server;
        QVERIFY(server.start());
        // Matters to the stalled row alone; in the refused row the client never reaches this
        // server.
        server.stall = true;
        QUrl url = server.url();
        if (refused) {
            // A port that was just free and is closed again.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url.setPort(closed.serverPort());
            closed.close();
        }

        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        ViesClient client(url, viesTimeout, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.check(1);
        QVERIFY(client.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        const auto toast = lastToast(toasts);
        QVERIFY2(toast.first.startsWith(QStringLiteral("VIES не е достъпна: ")), qPrintable(toast.first));
        // Some reason must follow the prefix. Its wording comes from elsewhere and is not
        // compared.
        QVERIFY(toast.first.size() > QStringLiteral("VIES не е достъпна: ").size());
        QVERIFY(toast.second);
        QCOMPARE(storedState(*app.database(), 1).status, QString());
        // In the stalled row the request did arrive, so the failure is the missing answer and not
        // a missing connection.
        QCOMPARE(server.requests, refused ? 0 : 1);
    }

    // A server that sends a byte now and then never trips the idle
    // time-out; the limit on the whole exchange ends it all the same.
    void tricklingAnswerIsCut()
    {
        FakeVies server;
        QVERIFY(server.start());
        // The body is several hundred bytes, so at 50 ms a byte the full answer would take longer
        // than the 10 seconds waited below.
        server.trickle = true;
        server.body = validNamed;
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        ViesClient client(server.url(), viesTimeout, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QElapsedTimer clock;
        clock.start();
        client.check(1);
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QVERIFY(clock.elapsed() < 5000);
        // The wording differs from the "VIES не е достъпна" of transportFailures, which tells the
        // overall limit from the other failures.
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("VIES не отговори навреме."), true));
        QCOMPARE(storedState(*app.database(), 1).status, QString());
    }

    // The partner's number was edited while the check ran: the answer is
    // about the old number and is not kept.
    void numberChangedMeanwhile()
    {
        FakeVies server;
        QVERIFY(server.start());
        server.stall = true;
        server.body = validNamed;
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        ViesClient client(server.url(), 5000, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.check(1);
        // The edit below must come after the request has left; made earlier, the new number would
        // be the one checked.
        QTRY_COMPARE(server.requests, 1);
        app.database()->exec(QStringLiteral("UPDATE partners SET vat_number = 'BG831642181' WHERE id = 1"));
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("ИН по ДДС на контрагента е променен по време на проверката. Отговорът на "
                                          "VIES не е записан; проверете отново."),
                           true));
        QCOMPARE(storedState(*app.database(), 1).status, QString());
    }

    // Nothing leaves the computer without a VAT number, for a user without
    // the right, or while a check runs.
    void nothingSent()
    {
        FakeVies server;
        QVERIFY(server.start());
        server.stall = true;
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        ViesClient client(server.url(), 5000, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);

        // Partner 2 has no VAT number and 99 has no row at all; both get the same message.
        for (const qint64 partner : {qint64(2), qint64(99)}) {
            client.check(partner);
            QCOMPARE(lastToast(toasts).first, QStringLiteral("Контрагентът няма ИН по ДДС."));
            QVERIFY(lastToast(toasts).second);
            QVERIFY(!client.busy());
        }

        client.check(1);
        QVERIFY(client.busy());
        const qsizetype before = toasts.size();
        // The first check is still held by the stalled server, and the second must leave no toast
        // either.
        client.check(1); // dropped, not queued
        QCOMPARE(toasts.size(), before);
        QTRY_COMPARE(server.requests, 1);
        server.body = validNamed;
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QCOMPARE(server.requests, 1);
        QCOMPARE(storedState(*app.database(), 1).status, QStringLiteral("valid"));
    }

    void rightRequired()
    {
        FakeVies server;
        QVERIFY(server.start());
        server.body = validNamed;
        const QString path = newCompany();
        // Done before the controller opens the file; the temporary connection ends with this
        // statement.
        Database::open(path)->exec(QStringLiteral("UPDATE users SET role = 'auditor'"));
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        // Shows that the refusal below is about the role and not about nobody being signed in.
        QVERIFY(app.signedIn());
        ViesClient client(server.url(), 5000, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.check(1);
        QVERIFY(!client.busy());
        QVERIFY2(lastToast(toasts).first.startsWith(QStringLiteral("Нямате право за това действие")),
                 qPrintable(lastToast(toasts).first));
        QVERIFY(lastToast(toasts).second);
        // Lets the event loop run, so that a request sent by mistake would arrive and be counted.
        QTest::qWait(100);
        QCOMPARE(server.requests, 0);
    }

    // A reply that arrives after another company was opened is dropped: the
    // partner with the same id there is not the one that was checked.
    void companyChangedMeanwhile()
    {
        FakeVies server;
        QVERIFY(server.start());
        server.stall = true;
        server.body = invalid;
        // Both copies hold partner 1 with the same VAT number, so comparing numbers could not tell
        // them apart; the client has to notice the change of company.
        const QString first = newCompany();
        const QString second = newCompany();
        AppController app(nullptr);
        QVERIFY(app.openCompany(first, false));
        ViesClient client(server.url(), 5000, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.check(1);
        QTRY_COMPARE(server.requests, 1);
        QVERIFY(app.openCompany(second, false));
        const qsizetype before = toasts.size();
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        // Gives a toast emitted just after busy ends the time to show up before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(toasts.size(), before);
        QCOMPARE(storedState(*app.database(), 1).status, QString());
        // The first company is opened again to see that the answer was not written there either.
        QCOMPARE(storedState(*Database::open(first), 1).status, QString());
    }

    // The program's own address is the EU service over TLS.
    void serviceAddress()
    {
        const QUrl url = ViesClient::serviceUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("ec.europa.eu"));
        QCOMPARE(url.path(), QStringLiteral("/taxation_customs/vies/rest-api/check-vat-number"));
    }
};

} // namespace

BRINMARK_TEST(TestViesClient)
#include "tst_vies_client.moc"
