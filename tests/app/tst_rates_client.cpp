// The download of the ECB's daily rates against a stand-in of the ECB's
// server on 127.0.0.1 that answers with the file, fails, or keeps silent.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "LoopbackHttp.h"
#include "RatesClient.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/currency/CurrencyService.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

// The macro specialises a Qt template and must stand outside any namespace, so the type is written
// with its full name. It lets the answer be a column of test data.
Q_DECLARE_METATYPE(tolmo::test::HttpAnswer)

namespace {

using namespace tolmo;
using tolmo::test::HttpAnswer;
using tolmo::test::lastToast;

namespace {

// Both the address served by the local server and, in serviceAddress(), the one expected of the
// program's own URL.
const QString path = QStringLiteral("/stats/eurofxref/eurofxref-daily.xml");
const QString historyPath = QStringLiteral("/stats/eurofxref/eurofxref-hist-90d.xml");

// Gives the i-th currency the rate 1.i, so GBP, at index 4, is 1.4. With 0 currencies the result
// is still well-formed XML, only without a rate.
QByteArray dailyFile(int currencies)
{
    // Ten codes, so callers may ask for at most 10 currencies.
    static const char *const codes[] = {"USD", "JPY", "CZK", "DKK", "GBP", "HUF", "PLN", "RON", "SEK", "CHF"};
    QByteArray cubes;
    for (int i = 0; i < currencies; ++i)
        cubes += "<Cube currency='" + QByteArray(codes[i]) + "' rate='1." + QByteArray::number(i) + "'/>";
    // The attributes are in single quotes here and in double quotes in historyFile(); XML allows
    // both, and the client has to read both.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
           "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">\n"
           "<gesmes:subject>Reference rates</gesmes:subject><Cube><Cube time='2026-03-02'>"
           + cubes + "</Cube></Cube></gesmes:Envelope>\n";
}

// The ECB's file of the last 90 days as it is laid out: the newest day
// first, one "Cube" with a time per working day, 30 currencies in each.
QByteArray historyFile(const QDate &newest, int days)
{
    // The loop below takes 30 codes by index, so the table and that number must stay in step.
    static const char *const codes[] = {"USD", "JPY", "CZK", "DKK", "GBP", "HUF", "PLN", "RON", "SEK", "CHF",
                                        "ISK", "NOK", "TRY", "AUD", "BRL", "CAD", "CNY", "HKD", "IDR", "ILS",
                                        "INR", "KRW", "MXN", "MYR", "NZD", "PHP", "SGD", "THB", "ZAR", "BGN"};
    QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
                      "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">"
                      "<gesmes:subject>Reference rates</gesmes:subject><gesmes:Sender><gesmes:name>European Central "
                      "Bank</gesmes:name></gesmes:Sender><Cube>";
    QDate day = newest;
    // Counts days written, not days passed: the continue for a weekend still steps the date back
    // but leaves the count alone. From Monday 2026-03-02 the next day written is Friday
    // 2026-02-27.
    for (int written = 0; written < days; day = day.addDays(-1)) {
        if (day.dayOfWeek() > 5)
            continue;
        file += "<Cube time=\"" + day.toString(Qt::ISODate).toLatin1() + "\">";
        // The rate depends on both currency and day: the first currency on 2 March gets 1.1002,
        // the last 30.1002. Adding 1000 keeps the fraction at four digits for any day of the
        // month.
        for (int i = 0; i < 30; ++i)
            file += "<Cube currency=\"" + QByteArray(codes[i]) + "\" rate=\"" + QByteArray::number(1 + i) + "."
                    + QByteArray::number(1000 + day.day()) + "\"/>";
        file += "</Cube>";
        ++written;
    }
    return file + "</Cube></gesmes:Envelope>";
}

// The defaults describe a task that has not run, which is also what ratesRun() returns when there
// is no row.
struct RunRecord {
    bool ran = false;
    bool ok = false;
    QString message;
};

RunRecord ratesRun(const Database &db)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT last_run, last_ok, last_message FROM tasks WHERE key = 'rates'"));
    if (!q.next())
        return {};
    // A run counts as having happened once last_run is set; a null last_ok reads as 0 and so as
    // not ok.
    return {!q.value(0).isNull(), q.value(1).toInt() != 0, q.value(2).toString()};
}

// Counts rows of any source, including rates typed by hand.
qint64 storedRates(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM exchange_rates")).toLongLong();
}

// A port that was just free and is closed again.
int closedPort()
{
    // listen() without a port lets the system choose a free one. The server closes when it goes
    // out of scope, after the port number has been read, so a connection to that port is refused.
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        qFatal("no free port");
    return closed.serverPort();
}

// Far below the 5000 given to the client in the other tests, because the time-out cases have to
// use the limit up.
constexpr int shortTimeout = 400;

} // namespace

// Each test works on its own copy of the company, so the exact row counts rest on the copy
// starting without stored rates and do not depend on the order of the tests. The client is
// constructed without the controller, yet its messages arrive as the controller's toasts and its
// rates land in the controller's open company; the tests therefore keep an AppController alive
// beside it.
class TestRatesClient : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

private Q_SLOTS:
    void initTestCase() { fixture.create(false); }

    // The file arrives: its rates are stored, the run recorded and the user told.
    void downloads()
    {
        test::LoopbackHttp server;
        server.serve(path, HttpAnswer{200, dailyFile(10)});
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(), false));
        RatesClient client(server.url(path), 5000, nullptr);
        // The spies must exist before fetch(), since busy changes within that call.
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QSignalSpy busy(&client, &RatesClient::busyChanged);
        QSignalSpy reloads(&app, &AppController::documentsChanged);

        client.fetch();
        // Already busy when fetch() returns, before the event loop has run; that is what lets the
        // second call below be ignored.
        QVERIFY(client.busy());
        // Pressed again while it runs: nothing more is sent.
        client.fetch();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        // One change to busy and one back; a second download would have added two more and a
        // second request.
        QCOMPARE(busy.size(), 2);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.constFirst().startsWith("GET " + path.toLatin1() + " HTTP/1.1\r\n"));

        QCOMPARE(toasts.size(), 1);
        // The second half of the pair tells an error from a success: false here, true in
        // failures().
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Изтеглени 10 курса на ЕЦБ към 02.03.2026."), false));
        QVERIFY(!reloads.isEmpty());
        const Database &db = *app.database();
        QCOMPARE(storedRates(db), 10);
        const RunRecord run = ratesRun(db);
        QVERIFY(run.ran);
        QVERIFY(run.ok);
        QCOMPARE(run.message, QStringLiteral("10 курса към 02.03.2026"));
        // Asked for 4 March although the file is of 2 March: the latest earlier rate has to answer
        // for a day without its own.
        const std::optional<FxRate> gbp = CurrencyService(db, QString()).rate(QStringLiteral("GBP"), QDate(2026, 3, 4));
        QVERIFY(gbp);
        // The rate is held in millionths, so 1.4 becomes 1400000.
        QCOMPARE(gbp->rate, Decimal{1400000});
        QCOMPARE(gbp->source, QStringLiteral("ЕЦБ"));
    }

    // Every failure is told as an error, recorded as a failed run and keeps
    // nothing.
    void failures_data()
    {
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("toast");     // the start of it
        QTest::addColumn<QString>("recorded");  // the start of it

        // This opening is only shown to the user; the recorded text starts after it, with the bare
        // reason. The two texts below are recorded from their first word.
        const QString failed = QStringLiteral("Курсовете на ЕЦБ не могат да бъдат изтеглени: ");
        const QString unreadable = QStringLiteral("Файлът на ЕЦБ не може да бъде прочетен: ");
        const QString empty = QStringLiteral("Във файла на ЕЦБ няма курсове.");
        // An empty expected text matches any message, so for this row and the next the check that
        // the message is not empty does the work.
        QTest::newRow("connection refused") << HttpAnswer{} << true << failed << "";
        QTest::newRow("not found") << HttpAnswer{404, "Not Found"} << false << failed << "";
        // The body is a good file with three rates, here and in the next row, so only the time-out
        // can explain that nothing is stored.
        QTest::newRow("silent past the time-out")
            << HttpAnswer{200, dailyFile(3), true, 0} << false
            << failed + QStringLiteral("сървърът на ЕЦБ не отговори навреме.") << "сървърът на ЕЦБ не отговори навреме.";
        // Bytes keep arriving here, so a limit that started afresh with each of them would not end
        // the download; the limit on the whole does, with the same message.
        QTest::newRow("trickling past the whole limit")
            << HttpAnswer{200, dailyFile(3), true, -1, -1, {}, 50} << false
            << failed + QStringLiteral("сървърът на ЕЦБ не отговори навреме.") << "сървърът на ЕЦБ не отговори навреме.";
        // Two megabytes, twice the 1024 KB that the message names.
        QTest::newRow("too large") << HttpAnswer{200, QByteArray(2 * 1024 * 1024, ' ')} << false
                                   << failed + QStringLiteral("файлът е по-голям от 1024 KB.")
                                   << "файлът е по-голям от 1024 KB.";
        QTest::newRow("not XML") << HttpAnswer{200, "<html><body>Maintenance"} << false << unreadable << unreadable;
        // A readable file without a single rate is a failure, not a successful download of
        // nothing.
        QTest::newRow("no rates") << HttpAnswer{200, dailyFile(0)} << false << empty << empty;
    }
    void failures()
    {
        QFETCH(HttpAnswer, answer);
        QFETCH(bool, refused);
        QFETCH(QString, toast);
        QFETCH(QString, recorded);
        test::LoopbackHttp server;
        server.serve(path, answer);
        QUrl url = server.url(path);
        // The server still runs, but the client is sent to a port where nobody listens.
        if (refused)
            url.setPort(closedPort());
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(), false));
        RatesClient client(url, shortTimeout, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);

        client.fetch();
        QVERIFY(client.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QCOMPARE(toasts.size(), 1);
        const auto told = lastToast(toasts);
        QVERIFY2(told.first.startsWith(toast), qPrintable(told.first));
        QVERIFY(told.second);
        const RunRecord run = ratesRun(*app.database());
        QVERIFY(run.ran);
        QVERIFY(!run.ok);
        // The empty check is needed because startsWith() accepts any text when the expected start
        // is empty.
        QVERIFY2(!run.message.isEmpty() && run.message.startsWith(recorded), qPrintable(run.message));
        // The recorded reason is the one the user was told.
        QVERIFY(told.first.endsWith(run.message));
        QCOMPARE(storedRates(*app.database()), 0);
    }

    // The file of 90 days: every day of it stored, the newest named.
    void ninetyDays()
    {
        test::LoopbackHttp server;
        // 63 working days back from 2026-03-02 reach 2025-12-04, 88 calendar days earlier. With 30
        // currencies a day that makes 63 × 30 = 1890 rates.
        const QByteArray file = historyFile(QDate(2026, 3, 2), 63);
        QVERIFY(file.size() < 200 * 1024);
        server.serve(historyPath, HttpAnswer{200, file});
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(), false));
        // The client is given the address of the daily file; fetch90() has to find the longer file
        // next to it on the same server.
        RatesClient client(server.url(path), 5000, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.fetch90();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.constFirst().startsWith("GET " + historyPath.toLatin1() + " HTTP/1.1\r\n"));
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Изтеглени 1890 курса на ЕЦБ към 02.03.2026."), false));
        const Database &db = *app.database();
        QCOMPARE(storedRates(db), 1890);
        // The total alone would not show how the rates spread over the days, so the distinct dates
        // are counted as well.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT rate_date) FROM exchange_rates")).toInt(), 63);
        QCOMPARE(db.scalar(QStringLiteral("SELECT action FROM audit_log WHERE entity = 'exchange_rates' "
                                          "ORDER BY id DESC LIMIT 1"))
                     .toString(),
                 QStringLiteral("Изтеглени курсове на ЕЦБ към 02.03.2026 (1890 курса за 63 дни)"));
        QCOMPARE(ratesRun(db).message, QStringLiteral("1890 курса към 02.03.2026"));
        // A file cut short stores nothing more.
        server.serve(historyPath, HttpAnswer{200, historyFile(QDate(2026, 3, 10), 63).left(40000)});
        // The cut falls a little past the middle of a file of about 70 KB, after many complete
        // days. Six of those, 3 to 10 March without the weekend, are not stored yet, so keeping
        // even one of them would raise the count above 1890.
        client.fetch90();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QVERIFY(lastToast(toasts).second);
        QCOMPARE(storedRates(db), 1890);
    }

    // The planned task downloads as the program itself, for a user who may
    // not keep the rates too; it keeps a rate typed by hand, and fetches 90
    // days when the company's rates from the ECB are not recent.
    void plannedDownload_data()
    {
        // The age is counted from the current date, so the rows keep their meaning on whatever day
        // the test runs.
        QTest::addColumn<int>("lastEcbDaysAgo"); // -1: none
        QTest::addColumn<QString>("file");
        QTest::newRow("no rate from the ECB yet") << -1 << historyPath;
        QTest::newRow("yesterday's rates") << 1 << path;
        QTest::newRow("after a holiday") << 8 << historyPath;
    }
    void plannedDownload()
    {
        QFETCH(int, lastEcbDaysAgo);
        QFETCH(QString, file);
        test::LoopbackHttp server;
        server.serve(path, HttpAnswer{200, dailyFile(3)});
        server.serve(historyPath, HttpAnswer{200, historyFile(QDate(2026, 3, 2), 5)});
        const QString company = fixture.copy();
        {
            const auto db = Database::open(company);
            // The role that fetch() refuses in nothingRequested(); the planned download must go
            // ahead in spite of it.
            db->exec(QStringLiteral("UPDATE users SET role = 'auditor'"));
            // The same date and currency appear in both served files with other rates, 1.0 and
            // 1.1002, so overwriting this 1.5 would show.
            db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros, source) "
                                    "VALUES ('2026-03-02', 'USD', 1500000, 'ръчно')"));
            // XAU is in neither served file, so this row only tells the client how old the last
            // rates are. The source is left to the column's default.
            if (lastEcbDaysAgo >= 0)
                db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) "
                                        "VALUES (?, 'XAU', 1000000)"),
                         {QDate::currentDate().addDays(-lastEcbDaysAgo).toString(Qt::ISODate)});
        }
        AppController app(nullptr);
        QVERIFY(app.openCompany(company, false));
        RatesClient client(server.url(path), 5000, nullptr);
        client.fetchPlanned();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.constFirst().startsWith("GET " + file.toLatin1() + " "));
        const Database &db = *app.database();
        QVERIFY(ratesRun(db).ok);
        QCOMPARE(db.scalar(QStringLiteral("SELECT rate_micros || ' ' || source FROM exchange_rates "
                                          "WHERE rate_date = '2026-03-02' AND currency = 'USD'"))
                     .toString(),
                 QStringLiteral("1500000 ръчно"));
        // JPY had no rate typed by hand, so its row proves that the download was stored around the
        // one that was kept.
        QCOMPARE(db.scalar(QStringLiteral("SELECT source FROM exchange_rates "
                                          "WHERE rate_date = '2026-03-02' AND currency = 'JPY'"))
                     .toString(),
                 QStringLiteral("ЕЦБ"));
        // The change is logged under the program's own name and not under the signed-in auditor's.
        QCOMPARE(db.scalar(QStringLiteral("SELECT user_name FROM audit_log WHERE entity = 'exchange_rates' "
                                          "ORDER BY id DESC LIMIT 1"))
                     .toString(),
                 access::System);
    }

    // Without a company, or for a user who may not keep the rates, nothing
    // is requested.
    void nothingRequested()
    {
        test::LoopbackHttp server;
        server.serve(path, HttpAnswer{200, dailyFile(3)});
        AppController app(nullptr);
        RatesClient client(server.url(path), 5000, nullptr);
        QSignalSpy busy(&client, &RatesClient::busyChanged);
        client.fetch();
        QVERIFY(!client.busy());
        // Not even a short switch to busy and back is allowed when no company is open.
        QCOMPARE(busy.size(), 0);

        const QString company = fixture.copy();
        Database::open(company)->exec(QStringLiteral("UPDATE users SET role = 'auditor'"));
        QVERIFY(app.openCompany(company, false));
        // Makes sure that the refusal below comes from the role and not from a missing sign-in.
        QVERIFY(app.signedIn());
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.fetch();
        QVERIFY(!client.busy());
        QVERIFY2(lastToast(toasts).first.startsWith(QStringLiteral("Нямате право за това действие")),
                 qPrintable(lastToast(toasts).first));
        QVERIFY(lastToast(toasts).second);
        // The planned task learns why it did not run.
        const RunRecord run = ratesRun(*app.database());
        QVERIFY(!run.ok);
        QCOMPARE(run.message, lastToast(toasts).first);
        // A request would leave only once the event loop runs, so it gets time to arrive before
        // the server's list is checked.
        QTest::qWait(100);
        QVERIFY(server.requests.isEmpty());
        QCOMPARE(storedRates(*app.database()), 0);
    }

    // Rates asked for one company are not written into another opened
    // while the download ran.
    void companyChangedMeanwhile()
    {
        test::LoopbackHttp server;
        server.serve(path, HttpAnswer{200, dailyFile(3), true, 0, 300});
        const QString first = fixture.copy();
        AppController app(nullptr);
        QVERIFY(app.openCompany(first, false));
        RatesClient client(server.url(path), 5000, nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        client.fetch();
        // Opened straight after fetch(), with no event loop run by the test in between, so the
        // download still belongs to the first company.
        QVERIFY(app.openCompany(fixture.copy(), false));
        // Counted after the switch, so toasts from opening the company are not taken for the
        // client's.
        const qsizetype before = toasts.size();
        QTRY_VERIFY_WITH_TIMEOUT(!client.busy(), 10000);
        // The late answer is dropped in silence: no toast, no rates in either company and no run
        // recorded in the one now open.
        QCOMPARE(toasts.size(), before);
        QCOMPARE(storedRates(*app.database()), 0);
        QVERIFY(!ratesRun(*app.database()).ran);
        QCOMPARE(storedRates(*Database::open(first)), 0);
    }

    // The program's own address is the ECB's file over TLS.
    void serviceAddress()
    {
        // Compared with the same path constant that the local server uses, so the tests above
        // exercise the path the program really asks for.
        const QUrl url = RatesClient::serviceUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("www.ecb.europa.eu"));
        QCOMPARE(url.path(), path);
    }
};

} // namespace

BRINMARK_TEST(TestRatesClient)
#include "tst_rates_client.moc"
