// The rates and currencies screens.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/currency/CurrencyService.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

class TestCurrencyViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ratesAndCurrencies()
    {
        auto db = openCompany();
        Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        Table rates = builderFor(QStringLiteral("nom.x"))(ctx);
        QCOMPARE(rates.rows.size(), 0);
        QVERIFY(rates.buttons.last().primary);
        const CurrencyService service(*db, chief);
        QVERIFY(service.setRate(QStringLiteral("USD"), QDate(2026, 3, 2), Decimal{1250000}).ok());
        rates = builderFor(QStringLiteral("nom.x"))(ctx);
        QCOMPARE(rates.subtitle, QStringLiteral("към 02.03.2026 · единици валута за 1 EUR · лев: 1,95583"));
        QCOMPARE(rates.rows.size(), 1);
        QCOMPARE(rates.rows[0].cells.at(2).text, QStringLiteral("0,8"));
        QCOMPARE(rates.rows[0].cells.at(4).text, QStringLiteral("въведен на ръка"));
        QVERIFY(!rates.buttons.last().primary);

        ctx.filter = QStringLiteral("долар");
        const Table currencies = builderFor(QStringLiteral("nom.cur"))(ctx);
        QCOMPARE(currencies.subtitle, QStringLiteral("счетоводството е в евро · втора валута на справките: BGN"));
        QCOMPARE(currencies.rows.size(), 3);
        QCOMPARE(currencies.rows[2].cells.at(0).text, QStringLiteral("USD"));
        QCOMPARE(currencies.rows[2].cells.at(2).text, QStringLiteral("1,25"));
        QCOMPARE(currencies.rows[2].rowKey, QStringLiteral("currency:USD"));
        QCOMPARE(currencies.rows[0].cells.at(2).text, QStringLiteral("няма"));

        const forms::FormContext form{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20)};
        QCOMPARE(forms::formFor(form, QStringLiteral("currency:USD")).value(QStringLiteral("title")).toString(),
                 QStringLiteral("USD · Щатски долар"));
        QCOMPARE(forms::formFor(form, QStringLiteral("currency:usd")).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Нова валута"));
    }
};

} // namespace

BRINMARK_TEST(TestCurrencyViews)
#include "tst_currency_views.moc"
