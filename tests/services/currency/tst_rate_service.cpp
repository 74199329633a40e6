// The reader of the ECB's daily rates file and the storing of its rates.
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/currency/CurrencyService.h"
#include "services/currency/RateService.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

QByteArray dailyFile(const QByteArray &cubes, const QByteArray &time = "2026-03-02")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
           "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">\n"
           "\t<gesmes:subject>Reference rates</gesmes:subject>\n"
           "\t<gesmes:Sender><gesmes:name>European Central Bank</gesmes:name></gesmes:Sender>\n"
           "\t<Cube>\n\t\t<Cube time='"
           + time + "'>\n" + cubes + "\n\t\t</Cube>\n\t</Cube>\n</gesmes:Envelope>\n";
}

const QByteArray threeRates = "<Cube currency='USD' rate='1.0812'/><Cube currency='JPY' rate='161.27'/>"
                              "<Cube currency='GBP' rate='0.85513'/>";

// A rate per line as "2026-03-02 USD 1,0812": what a list holds, for comparing.
QStringList described(const QList<ExchangeRate> &rates)
{
    QStringList lines;
    for (const ExchangeRate &r : rates)
        lines.append(QStringLiteral("%1 %2 %3").arg(isoDate(r.date), r.currency, r.rate.toString()));
    return lines;
}

qint64 count(const Database &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

} // namespace

class TestRateService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsRates_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("rates");

        QTest::newRow("daily file") << dailyFile(threeRates)
                                    << QStringList{"2026-03-02 USD 1,0812", "2026-03-02 JPY 161,27",
                                                   "2026-03-02 GBP 0,85513"};
        QTest::newRow("several days, each rate dated by the time before it")
            << QByteArray("<Cube><Cube time='2026-03-03'><Cube currency='USD' rate='1.09'/></Cube>"
                          "<Cube time='2026-03-02'><Cube currency='USD' rate='1.08'/></Cube></Cube>")
            << QStringList{"2026-03-03 USD 1,09", "2026-03-02 USD 1,08"};
        QTest::newRow("no namespace, decimal comma")
            << QByteArray("<Cube time='2026-03-02'><Cube currency='CHF' rate='0,9412'/></Cube>")
            << QStringList{"2026-03-02 CHF 0,9412"};
        // Passed over without a word; the others are kept.
        QTest::newRow("bad rates skipped")
            << dailyFile("<Cube currency='USD' rate='0'/><Cube currency='JPY' rate='-1'/>"
                         "<Cube currency='GBP' rate='abc'/><Cube currency='CHF' rate='0.1234567'/>"
                         "<Cube currency='usd' rate='1.1'/><Cube currency='DKK' rate=''/>"
                         "<Cube currency='SEK' rate='11.2'/>")
            << QStringList{"2026-03-02 SEK 11,2"};
        QTest::newRow("rate before any time skipped")
            << QByteArray("<Cube><Cube currency='USD' rate='1.2'/><Cube time='2026-03-02'/>"
                          "<Cube currency='GBP' rate='0.85'/></Cube>")
            << QStringList{"2026-03-02 GBP 0,85"};
    }
    void readsRates()
    {
        QFETCH(QByteArray, file);
        QString error = QStringLiteral("untouched");
        const QList<ExchangeRate> rates = RateService::parseEcb(file, &error);
        QTEST(described(rates), "rates");
        QCOMPARE(error, QStringLiteral("untouched"));
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");

        const QString unreadable = QStringLiteral("Файлът на ЕЦБ не може да бъде прочетен: ");
        QTest::newRow("not XML") << QByteArray("USD;1.08\nJPY;161.27\n") << unreadable;
        QTest::newRow("HTML page") << QByteArray("<html><body><p>Maintenance<br></body></html>") << unreadable;
        const QByteArray whole = dailyFile(threeRates);
        QTest::newRow("broken off after rates") << whole.left(whole.indexOf("'GBP'")) << unreadable;
        QTest::newRow("empty") << QByteArray() << unreadable;
        QTest::newRow("no rates") << dailyFile(QByteArray()) << QStringLiteral("Във файла на ЕЦБ няма курсове.");
        QTest::newRow("only bad rates") << dailyFile("<Cube currency='USD' rate='x'/>")
                                        << QStringLiteral("Във файла на ЕЦБ няма курсове.");
        QTest::newRow("malformed date") << dailyFile(threeRates, "2026-02-30")
                                        << QStringLiteral("Във файла на ЕЦБ няма курсове.");
        QTest::newRow("huge file") << dailyFile(threeRates + QByteArray(RateService::maxEcbBytes, ' '))
                                   << unreadable + QStringLiteral("файлът е по-голям от 1024 KB.");
        QTest::newRow("DOCTYPE")
            << QByteArray("<?xml version='1.0'?><!DOCTYPE Cube [<!ENTITY r '1.08'>]>"
                          "<Cube time='2026-03-02'><Cube currency='USD' rate='&r;'/></Cube>")
            << unreadable + QStringLiteral("файлът съдържа декларация DOCTYPE (ред 1).");
        QTest::newRow("external entity")
            << QByteArray("<?xml version='1.0'?><!DOCTYPE Cube SYSTEM 'file:///etc/passwd'>"
                          "<Cube time='2026-03-02'><Cube currency='USD' rate='1.08'/></Cube>")
            << unreadable + QStringLiteral("файлът съдържа декларация DOCTYPE (ред 1).");
        QTest::newRow("undeclared entity") << QByteArray("<Cube time='2026-03-02'><Cube currency='USD' rate='&r;'/></Cube>")
                                           << unreadable;
    }
    void refusesBadFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QString reason;
        QVERIFY(RateService::parseEcb(file, &reason).isEmpty());
        QVERIFY2(reason.startsWith(error), qPrintable(reason));
        // Without a place for the reason the answer is the same.
        QVERIFY(RateService::parseEcb(file, nullptr).isEmpty());
    }

    void storesRates()
    {
        auto db = Database::openInMemory();
        // A rate entered by hand for the same day gives way to the download.
        db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros, source) "
                                "VALUES ('2026-03-02', 'USD', 1100000, 'ръчно')"));
        const QList<ExchangeRate> rates = RateService::parseEcb(dailyFile(threeRates), nullptr);
        const RateService service(*db, QStringLiteral("Яна"));
        for (int run = 1; run <= 2; ++run) {
            const IdResult stored = service.store(rates);
            QCOMPARE(stored.error, QString());
            QCOMPARE(stored.id, 3);
            QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM exchange_rates")), 3);
            QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = "
                                               "'Изтеглени курсове на ЕЦБ към 02.03.2026 (3 валути)' "
                                               "AND entity = 'exchange_rates' AND user_name = 'Яна'")),
                     run);
        }
        const CurrencyService currencies(*db, QString());
        // Not in the nomenclature, stored all the same, and found on later days.
        const std::optional<FxRate> usd = currencies.rate(QStringLiteral("USD"), QDate(2026, 3, 9));
        QVERIFY(usd);
        QCOMPARE(usd->rate, Decimal{1081200});
        QCOMPARE(usd->date, QDate(2026, 3, 2));
        QCOMPARE(usd->source, QStringLiteral("ЕЦБ"));
        QCOMPARE(currencies.rate(QStringLiteral("JPY"), QDate(2026, 3, 2))->rate, Decimal{161270000});
        QVERIFY(!currencies.rate(QStringLiteral("GBP"), QDate(2026, 3, 1)));
    }

    // A refusal or a failure keeps nothing of the list, not even the rates
    // written before it.
    void storesNothingOnFailure_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("badRow");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty list") << "Яна Главна" << false << "Няма курсове за запис.";
        QTest::newRow("without the right")
            << "Борис Оперативен" << false << "Нямате право за това действие: ";
        QTest::newRow("database refuses a row") << "Яна Главна" << true << "";
    }
    void storesNothingOnFailure()
    {
        QFETCH(QString, user);
        QFETCH(bool, badRow);
        QFETCH(QString, error);
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('yana', 'Яна Главна', "
                                "'chief_accountant'), ('boris', 'Борис Оперативен', 'accountant')"));
        QList<ExchangeRate> rates;
        if (error != QStringLiteral("Няма курсове за запис."))
            rates = RateService::parseEcb(dailyFile(threeRates), nullptr);
        // A rate the table's own check refuses, after two good ones.
        if (badRow)
            rates.append(ExchangeRate{QDate(2026, 3, 2), QStringLiteral("CHF"), Decimal{0}});
        const qint64 audits = count(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log"));
        const IdResult stored = RateService(*db, user).store(rates);
        QCOMPARE(stored.id, 0);
        QVERIFY(!stored.ok());
        QVERIFY2(stored.error.startsWith(error), qPrintable(stored.error));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM exchange_rates")), 0);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log")), audits);
    }
};

} // namespace

BRINMARK_TEST(TestRateService)
#include "tst_rate_service.moc"
