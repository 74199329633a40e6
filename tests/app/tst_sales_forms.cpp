#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"

#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"

#include <QTest>

namespace {

using namespace tolmo;

// The forms of sales and receivables: what they show, what they refuse
// before a service is called, and what they answer on success.
class TestSalesForms : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    std::unique_ptr<AppController> openApp()
    {
        auto app = std::make_unique<AppController>(nullptr);
        const QString dir = fixture.dir.filePath(QStringLiteral("companies"));
        app->companiesDir = dir;
        if (!app->openCompany(fixture.copy(dir), false))
            qFatal("cannot open the company");
        return app;
    }

    static QVariantMap valuesOf(const QVariantMap &descriptor)
    {
        QVariantMap values;
        for (const QVariant &field : descriptor.value("fields").toList())
            values.insert(field.toMap().value("key").toString(), field.toMap().value("value"));
        return values;
    }

    static qint64 order(Database &db, const QString &kind)
    {
        db.exec(QStringLiteral("INSERT INTO partners (name) VALUES ('Клиент ООД')"));
        TradeDoc doc;
        doc.kind = kind;
        doc.date = QDate::currentDate();
        doc.partnerId = db.scalar(QStringLiteral("SELECT MAX(id) FROM partners")).toLongLong();
        DocLine line;
        line.description = QStringLiteral("Монтаж");
        line.quantity = Decimal{10 * Decimal::scale};
        line.price = Decimal{100 * Decimal::scale};
        doc.lines = {line};
        const IdResult saved = TradeService(db, tolmo::access::System).save(doc);
        if (!saved.ok())
            qFatal("order: %s", qPrintable(saved.error));
        return saved.id;
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }
    void cleanupTestCase() { QSettings().clear(); }

    void paymentTerms()
    {
        auto app = openApp();
        Forms forms;
        const QVariantMap descriptor = forms.form(QStringLiteral("payterm:new"));
        QCOMPARE(descriptor.value("title").toString(), QStringLiteral("Ново условие на плащане"));
        QVariantMap values = valuesOf(descriptor);
        values.insert("name", "  45   дни ");
        values.insert("days", "30,5");
        QCOMPARE(forms.submit(QStringLiteral("payterm:new"), values).value("error").toString(),
                 QStringLiteral("Въведете дните като цяло число."));
        values.insert("days", "45");
        const QVariantMap result = forms.submit(QStringLiteral("payterm:new"), values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("go").toString(), QStringLiteral("nom.pt"));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT days FROM payment_terms WHERE name = '45 дни'")).toInt(), 45);
    }

    void tradeChain()
    {
        auto app = openApp();
        Database &db = *app->database();
        const qint64 id = order(db, QStringLiteral("purchase_order"));
        Forms forms;
        const QString receive = QStringLiteral("tradereceive:%1").arg(id);
        QVariantMap values = valuesOf(forms.form(receive));
        QCOMPARE(values.value("q1").toString(), QStringLiteral("10"));
        values.insert("q1", "4x");
        QCOMPARE(forms.submit(receive, values).value("error").toString(), QStringLiteral("Ред 1: невалидно количество."));
        values.insert("q1", "4");
        QVariantMap result = forms.submit(receive, values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(valuesOf(forms.form(receive)).value("q1").toString(), QStringLiteral("6"));

        const QString invoice = QStringLiteral("tradeinvoice:%1").arg(id);
        const QVariantMap descriptor = forms.form(invoice);
        QCOMPARE(descriptor.value("fields").toList().size(), 2);
        values = valuesOf(descriptor);
        values.insert("date", "31.02.2026");
        QCOMPARE(forms.submit(invoice, values).value("error").toString(), QStringLiteral("Датата е във вид дд.мм.гггг."));
        values = valuesOf(descriptor);
        values.insert("number", "0000000042");
        result = forms.submit(invoice, values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QVERIFY(result.value("id").toLongLong() > 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT quantity_micros FROM trade_invoice_lines")).toLongLong(),
                 4 * Decimal::scale);
    }

    // A receivable of 500,00 impaired by 100,00 and then paid whole: its
    // claim form is the release of the allowance, to 709, and books it.
    void releaseOfAPaidImpairment()
    {
        auto app = openApp();
        Database &db = *app->database();
        const QDate today = QDate::currentDate();
        for (const char *code : {"419", "695"})
            test::ensureAccount(db, QString::fromLatin1(code));
        const qint64 partner = test::partnerId(db, QStringLiteral("Платец ООД"));
        db.exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                               "amount_cents) VALUES (?, '411', 'N-1', ?, ?, 50000)"),
                {partner, isoDate(today.addDays(-30)), isoDate(today.addDays(-1))});
        const QString key =
            QStringLiteral("item:%1").arg(db.scalar(QStringLiteral("SELECT MAX(id) FROM open_items")).toLongLong());
        QVERIFY(ReceivablesService(db, access::System)
                    .impair(key, Money{10000}, today, QStringLiteral("695"), QStringLiteral("419"), true)
                    .ok());
        test::payReceivable(db, key, today, Money{50000}, partner);
        Forms forms;
        const QVariantMap descriptor = forms.form(QStringLiteral("claim:") + key);
        QCOMPARE(descriptor.value("title").toString(), QStringLiteral("Възстановяване на обезценка · N-1 · Платец ООД"));
        QVariantMap values = valuesOf(descriptor);
        QCOMPARE(values.value("account").toString(), QStringLiteral("709"));
        values.insert("post", true);
        const QVariantMap result = forms.submit(QStringLiteral("claim:") + key, values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(test::postedBalance(db, QStringLiteral("419")), Money{});
        QCOMPARE(test::postedBalance(db, QStringLiteral("709")), Money{-10000});
    }

    // A receivable written off through its claim form names its limitation:
    // five years unless the accountant says it is a claim of three (rent,
    // interest, periodic payments), which the tax then waits for.
    void writeOffNamesItsLimitation()
    {
        auto app = openApp();
        Database &db = *app->database();
        const QDate today = QDate::currentDate();
        test::ensureAccount(db, QStringLiteral("699"));
        const qint64 partner = test::partnerId(db, QStringLiteral("Наемател ООД"));
        db.exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, "
                               "amount_cents) VALUES (?, '411', 'Н-7', ?, ?, 120000)"),
                {partner, isoDate(today.addDays(-60)), isoDate(today.addDays(-30))});
        const QString key =
            QStringLiteral("claim:item:%1").arg(db.scalar(QStringLiteral("SELECT MAX(id) FROM open_items")).toLongLong());
        Forms forms;
        QVariantMap values = valuesOf(forms.form(key));
        QCOMPARE(values.value("limitation").toString(), QStringLiteral("5"));
        values.insert("what", "writeoff");
        values.insert("debit", "699");
        values.insert("limitation", "3");
        values.insert("post", true);
        const QVariantMap result = forms.submit(key, values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT limitation_years FROM receivable_write_offs")).toInt(), 3);
    }

    void refusedBeforeAnyService()
    {
        auto app = openApp();
        Forms forms;
        QCOMPARE(forms.submit(QStringLiteral("payapproval"), {{"levels", "2"}, {"from", "сто"}}).value("error").toString(),
                 QStringLiteral("Невалидна сума."));
        const QVariantMap list = forms.submit(QStringLiteral("pricelist:new"),
                                              {{"name", "Едро"}, {"from", ""}, {"to", "31.12.2026"}, {"active", true}});
        QVERIFY2(list.value("ok").toBool(), qPrintable(list.value("error").toString()));
        QVERIFY(list.value("go").toString().startsWith(QStringLiteral("sales.pl:")));
        QCOMPARE(forms.form(QStringLiteral("claim:doc:999")).value("subtitle").toString(),
                 QStringLiteral("вземането или задължението вече е закрито"));
        const QVariantMap missing = forms.form(QStringLiteral("tradeinvoice:abc"));
        QCOMPARE(missing.value("subtitle").toString(), QStringLiteral("Документът не съществува."));
        QVERIFY(missing.value("fields").toList().isEmpty());
    }
};

} // namespace

BRINMARK_GUI_TEST(TestSalesForms)
#include "tst_sales_forms.moc"
