// The rates and currencies screens.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"

#include "services/currency/CurrencyService.h"
#include "services/documents/DocumentService.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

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

    // A receivable and a payable of 1 000,00 USD, each on the books at
    // 900,00 and worth 800,00 at the month's rate, and dollars in the bank.
    void positionsScreenAndItsForms()
    {
        auto db = openCompany();
        const Context ctx = contextFor(*db, chief, QDate(2026, 3, 1));
        Table t = builderFor(QStringLiteral("rep.fx"))(ctx);
        QCOMPARE(t.rows.size(), 0);
        QCOMPARE(t.subtitle, QStringLiteral("към 31.03.2026 · по последния курс до тази дата"));

        const qint64 client = partnerId(*db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        const qint64 supplier = partnerId(*db, QStringLiteral("Supplier Inc."), QStringLiteral("US"));
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, amount_cents, currency, "
                                "fx_amount_cents) VALUES (?, '411', 'INV-1', '2026-01-10', 90000, 'USD', 100000), "
                                "(?, '401', 'B-2', '2026-01-12', 90000, 'USD', 100000)"),
                 {client, supplier});
        ensureAccount(*db, QStringLiteral("5041"));
        ensureAccount(*db, QStringLiteral("5042"));
        db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, currency) VALUES "
                                "('bank', 'Сметка в долари', '5041', 'USD'), ('pos', 'ПОС в долари', '5042', 'USD')"));
        const qint64 usdBank = db->scalar(QStringLiteral("SELECT id FROM cash_accounts WHERE account_code = '5041'")).toLongLong();
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = QDate(2026, 2, 2);
        in.partnerLabel = QStringLiteral("Вътрешен документ");
        in.basis = QStringLiteral("Внасяне");
        EntryLine line;
        line.debit = QStringLiteral("5041");
        line.credit = QStringLiteral("503");
        line.amount = Money{40000};
        line.note = in.basis;
        line.currency = QStringLiteral("USD");
        line.fxAmount = Money{50000};
        line.fxRate = Decimal{1250000};
        const IdResult order = DocumentService(*db, chief, PostingAccounts::standard()).saveLines(in, {line}, true);
        QVERIFY2(order.ok(), qPrintable(order.error));
        QVERIFY(CurrencyService(*db, chief).setRate(QStringLiteral("USD"), QDate(2026, 3, 2), Decimal{1250000}).ok());

        t = builderFor(QStringLiteral("rep.fx"))(ctx);
        QCOMPARE(t.rows.size(), 7);
        QCOMPARE(t.rows[0].kind, QStringLiteral("section"));
        QCOMPARE(t.rows[0].cells.at(0).text, QStringLiteral("Вземания от клиенти"));
        QCOMPARE(t.rows[1].cells.at(0).text, QStringLiteral("Client Inc. · INV-1"));
        QCOMPARE(t.rows[1].cells.at(6).text, QStringLiteral("\u2212100,00"));
        QCOMPARE(t.rows[1].cells.at(6).style, QStringLiteral("right danger"));
        QCOMPARE(t.rows[1].action, QStringLiteral("Постъпление"));
        QCOMPARE(t.rows[3].cells.at(6).text, QStringLiteral("+100,00"));
        QCOMPARE(t.rows[3].cells.at(6).style, QStringLiteral("right ok"));
        QCOMPARE(t.rows[3].action, QStringLiteral("Плати"));
        QCOMPARE(t.rows[4].cells.at(0).text, QStringLiteral("Банкови сметки и каси"));
        QCOMPARE(t.rows[5].cells.at(2).text, QStringLiteral("500,00"));
        QCOMPARE(t.rows[5].cells.at(6).text, QString());
        QCOMPARE(t.rows[5].link, QStringLiteral("rep.gl:5041"));
        QCOMPARE(t.rows[6].kind, QStringLiteral("total"));
        QCOMPARE(t.rows[6].cells.at(6).text, QStringLiteral("+0,00"));
        QCOMPARE(t.subtitle, QStringLiteral("към 31.03.2026 · положителни разлики 100,00 · отрицателни 100,00"));

        const forms::FormContext form{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20)};
        QCOMPARE(forms::formFor(form, QStringLiteral("fxrevalue")).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("3 позиции · резултат по курса към 31.03.2026: 0,00 EUR. Създава се един мемориален ордер; "
                                "неплатените фактури се водят нататък по новата стойност."));
        const QString key = t.rows[1].key.mid(QStringLiteral("form:").size());
        const QVariantMap pay = forms::formFor(form, key);
        QCOMPARE(pay.value(QStringLiteral("title")).toString(), QStringLiteral("INV-1 · Client Inc."));
        const QVariantList fields = pay.value(QStringLiteral("fields")).toList();
        const QVariantMap account = fields.at(2).toMap();
        QCOMPARE(account.value(QStringLiteral("label")).toString(), QStringLiteral("Постъпва в"));
        QCOMPARE(account.value(QStringLiteral("value")).toString(), QString::number(usdBank));
        for (const QVariant &option : account.value(QStringLiteral("options")).toList())
            QVERIFY(!option.toMap().value(QStringLiteral("text")).toString().startsWith(QStringLiteral("ПОС")));
        QCOMPARE(fields.at(3).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1\u00a0000,00"));
        QCOMPARE(fields.at(4).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1,25"));

        QString password;
        const forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        QVariantMap values{{QStringLiteral("date"), QStringLiteral("20.03.2026")},
                           {QStringLiteral("post"), true},
                           {QStringLiteral("account"), QString::number(usdBank)},
                           {QStringLiteral("amount"), QStringLiteral("1000")},
                           {QStringLiteral("rate"), QString()},
                           {QStringLiteral("eur"), QString()}};
        const forms::FormKey split = forms::FormKey::split(key);
        QCOMPARE(forms::submitForm(submit, split, values).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Въведете курса или сумата в евро по извлечението."));
        values.insert(QStringLiteral("eur"), QStringLiteral("850"));
        const QVariantMap paid = forms::submitForm(submit, split, values);
        QCOMPARE(paid.value(QStringLiteral("error")).toString(), QString());
        QCOMPARE(paid.value(QStringLiteral("message")).toString(), QStringLiteral("Постъплението по INV-1 е записано."));
        QVERIFY(paid.value(QStringLiteral("id")).toLongLong() > 0);
        // Paid in full: the dialog only says so.
        QCOMPARE(forms::formFor(form, key).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("фактурата вече е платена или не е във валута"));
    }
};

} // namespace

BRINMARK_TEST(TestCurrencyViews)
#include "tst_currency_views.moc"
