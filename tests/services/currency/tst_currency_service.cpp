// The currency nomenclature, rates typed by hand and their lookup, the
// accounts of exchange differences and the second report currency.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/currency/CurrencyService.h"
#include "services/currency/RateService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Qt Test runs each private slot as a separate test. The tests build their own DocumentCompany, so
// rates, accounts and settings saved in one are not there in the next, and the services under test
// work on that company's database.
class TestCurrencyService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty error column means the save must succeed; otherwise the service must return exactly
    // that text.
    void savesCurrencies_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("lower case with blanks") << " sgd " << "";
        QTest::newRow("the euro") << "eur" << "Еврото е валутата на счетоводството и не се добавя.";
        QTest::newRow("two letters") << "US" << "Кодът на валутата е от три латински букви, например USD.";
        QTest::newRow("a digit") << "US1" << "Кодът на валутата е от три латински букви, например USD.";
    }
    void savesCurrencies()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        DocumentCompany company;
        const CurrencyService service(*company.db, QStringLiteral("Иван"));
        // For the row " sgd " the code has to be trimmed and upper-cased, since the query below
        // looks for SGD, and the run of three blanks in the name has to shrink to one.
        QCOMPARE(service.saveCurrency(code, QStringLiteral("Сингапурски   долар"), true).error, error);
        if (error.isEmpty()) {
            QCOMPARE(company.db->scalar(QStringLiteral("SELECT name FROM currencies WHERE code = 'SGD'")).toString(),
                     QStringLiteral("Сингапурски долар"));
            // Saving an existing code again changes that currency instead of failing as a
            // duplicate. The newest audit row, picked by the highest id, must then report a
            // change.
            QVERIFY(service.saveCurrency(QStringLiteral("SGD"), QStringLiteral("Долар"), false).ok());
            QCOMPARE(company.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                     QStringLiteral("Променена валута SGD"));
        }
    }

    // A rate typed by hand replaces a downloaded one of the same day, and
    // the next download takes its place again.
    void handAndDownloadedRatesOfOneDay()
    {
        DocumentCompany company;
        const CurrencyService service(*company.db, QStringLiteral("Иван"));
        const RateService rates(*company.db, QStringLiteral("Иван"));
        // Rates are units of the currency for 1 EUR, held as whole millionths: 1081200 is 1.0812
        // dollars.
        QVERIFY(rates.store({ExchangeRate{QDate(2026, 3, 2), QStringLiteral("USD"), Decimal{1081200}}}).ok());
        QVERIFY(service.setRate(QStringLiteral("USD"), QDate(2026, 3, 2), Decimal{1090000}).ok());
        // No rate is stored for 9 March, so the lookup falls back to the latest earlier one and
        // reports that rate's own date, 2 March.
        std::optional<FxRate> rate = service.rate(QStringLiteral("USD"), QDate(2026, 3, 9));
        QCOMPARE(rate->rate, Decimal{1090000});
        QCOMPARE(rate->source, QStringLiteral("ръчно"));
        QCOMPARE(rate->date, QDate(2026, 3, 2));
        // The fallback only goes back in time: the day before the first stored rate gives an empty
        // optional.
        QVERIFY(!service.rate(QStringLiteral("USD"), QDate(2026, 3, 1)));
        QVERIFY(rates.store({ExchangeRate{QDate(2026, 3, 2), QStringLiteral("USD"), Decimal{1081200}}}).ok());
        QCOMPARE(service.rate(QStringLiteral("USD"), QDate(2026, 3, 2))->source, QStringLiteral("ЕЦБ"));
        // The lev needs no stored rate here; the lookup still answers with the fixed 1.95583.
        QCOMPARE(service.rate(QStringLiteral("BGN"), QDate(2026, 3, 2))->rate, Decimal{1955830});
        QCOMPARE(service.setRate(QStringLiteral("EUR"), QDate(2026, 3, 2), Decimal{1}).error,
                 QStringLiteral("Изберете валута от номенклатурата."));
        QCOMPARE(service.setRate(QStringLiteral("USD"), QDate(2026, 3, 2), Decimal{0}).error,
                 QStringLiteral("Курсът е колко единици от валутата са 1 EUR и е по-голям от нула."));
        // An older date than the dollar's shows that latest() picks the newest rate for each
        // currency, not the rates of one common day. GBP still comes first, so the list is not
        // ordered newest first.
        QVERIFY(service.setRate(QStringLiteral("GBP"), QDate(2026, 2, 27), Decimal{855130}).ok());
        const QList<ExchangeRate> latest = rates.latest(QDate(2026, 3, 31));
        QCOMPARE(latest.size(), 2);
        QCOMPARE(latest[0].currency, QStringLiteral("GBP"));
        QCOMPARE(latest[0].date, QDate(2026, 2, 27));
        QCOMPARE(latest[1].currency, QStringLiteral("USD"));
    }

    void differenceAccountsAndReportCurrency()
    {
        DocumentCompany company;
        // The accounts are put in place before the service is asked to use them.
        ensureAccount(*company.db, QStringLiteral("624"));
        ensureAccount(*company.db, QStringLiteral("724"));
        ensureAccount(*company.db, QStringLiteral("729"));
        const CurrencyService service(*company.db, QStringLiteral("Иван"));
        // Before any choice is saved, gains go to 724.
        QCOMPARE(service.gainAccount(), QStringLiteral("724"));
        QCOMPARE(service.setAccounts(QStringLiteral("724"), QStringLiteral("724")).error,
                 QStringLiteral("Изберете две различни сметки, по които се осчетоводява: за положителните и за "
                                "отрицателните курсови разлики."));
        // The first argument is the account for gains, the second the one for losses.
        QVERIFY(service.setAccounts(QStringLiteral("729"), QStringLiteral("624")).ok());
        QCOMPARE(service.gainAccount(), QStringLiteral("729"));
        QVERIFY(service.setReportCurrency(QStringLiteral("BGN")).ok());
        QCOMPARE(service.setReportCurrency(QStringLiteral("EUR")).error, QStringLiteral("Изберете лев или валута от номенклатурата."));
        // USD is in the nomenclature but saved with false as the last argument, which is enough
        // for it to be refused as report currency. The same save with true makes it acceptable.
        QVERIFY(service.saveCurrency(QStringLiteral("USD"), QStringLiteral("Щатски долар"), false).ok());
        QCOMPARE(service.setReportCurrency(QStringLiteral("USD")).error, QStringLiteral("Изберете лев или валута от номенклатурата."));
        QVERIFY(service.saveCurrency(QStringLiteral("USD"), QStringLiteral("Щатски долар"), true).ok());
        QVERIFY(service.setReportCurrency(QStringLiteral("USD")).ok());
        QCOMPARE(service.reportCurrency(), QStringLiteral("USD"));
    }
};

} // namespace

// The generated moc code is included below because a Q_OBJECT class defined in a .cpp file is
// visible only there.
BRINMARK_TEST(TestCurrencyService)
#include "tst_currency_service.moc"
