/*
 * Exercises the document form through its public setters and reads back preview entries, hints,
 * messages and the rows left in the database. QtTest calls init() before each test, which opens a
 * company copied from one template and seeds a chart, a customer, a supplier and a cash desk;
 * cleanup() closes it again. Forms are built without arguments, so the company has to be open
 * first. The usual path is reset(kind), a few setters, updatePreview() or a wait for the delayed
 * preview, then save(), where true posts and false keeps a draft. save() returns the document's
 * id, or 0 with the reason in error(). Facts the form doesn't set itself, such as roles, rules and
 * exchange rates, are written by SQL, normally before the reset() or pick that should see them.
 */
#include "BrinmarkTest.h"
#include "AnalyticFields.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentForm.h"
#include "InvoiceLinesModel.h"
#include "LineGridModel.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/automation/DocRuleService.h"
#include "services/bank/CashAccountService.h"
#include "services/documents/DocumentService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/vat/VatService.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace tolmo;

// The document form and its two line models against a real company: kinds,
// presets, the live preview, saving and the checks made before a save, and
// the small services of other areas the form asks.
class TestDocumentForm : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    // Holds a controller only between init() and cleanup(); outside a test it is null.
    std::unique_ptr<AppController> app;
    qint64 client = 0;
    qint64 supplier = 0;

    // Valid only while a company is open, since it dereferences both the controller and its
    // database. The reference must not outlive cleanup(), which destroys the controller.
    Database &db() { return *app->database(); }

    // QVERIFY and QCOMPARE leave only the function they stand in. This helper is the whole of
    // init(), so a failure here marks init() as failed and QtTest skips the test instead of
    // running it on a half-prepared company.
    void openCompany()
    {
        app = std::make_unique<AppController>(nullptr);
        // Set before the next statement, which copies the template into this folder and opens the
        // copy from there.
        app->companiesDir = fixture.dir.filePath(QStringLiteral("companies"));
        QVERIFY(app->openCompany(fixture.copy(app->companiesDir), false));
        // The work of today's month, whose new documents are dated today.
        QCOMPARE(app->choosePeriod(QDate::currentDate().toString(QStringLiteral("MM.yyyy"))), QString());
        // The tests post to accounts such as 411, 702 and 4532, so the chart comes before anything
        // else.
        test::seedChart(db());
        client = test::partnerId(db(), QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG111"));
        supplier = test::partnerId(db(), QStringLiteral("Доставчик АД"));
        // The roles decide whom a new form proposes: reset("sell") picks the partner with 'Клиент'
        // and reset("buy") the one with 'Доставчик'. Many tests count on this and never set a
        // partner themselves.
        db().exec(QStringLiteral("UPDATE partners SET role = 'Клиент' WHERE id = ?"), {client});
        db().exec(QStringLiteral("UPDATE partners SET role = 'Доставчик' WHERE id = ?"), {supplier});
        // The default cash desk is what the preset "@cash" turns into, here account 501. OR IGNORE
        // lets a row that already occupies the same unique key stand.
        db().exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, is_default) "
                                 "VALUES ('cash', 'Каса', '501', 1)"));
    }

    // The format in which the form takes and shows dates, unlike the ISO text used in the SQL
    // statements.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    static QStringList entries(const DocumentForm &form)
    {
        QStringList list;
        for (const QVariant &line : form.lines()) {
            const QVariantMap map = line.toMap();
            list << map.value("debit").toString() + "/" + map.value("credit").toString() + " "
                        + map.value("amount").toString();
        }
        return list;
    }

private Q_SLOTS:
    // The template is created once for the whole run; init() then works on copies of it, so rows
    // and settings written by one test don't reach the next.
    void initTestCase() { fixture.create(true); }
    void init() { openCompany(); }
    // The forms are locals of the test functions, so they are already gone when the controller and
    // its database are destroyed here.
    void cleanup() { app.reset(); }

    // Pins the state of a form on which reset() was never called: the constructor alone gives it a
    // kind, a currency and one blank line in both models.
    void newFormIsAMemorialOrder()
    {
        DocumentForm form;
        QCOMPARE(form.kind(), QStringLiteral("order"));
        QCOMPARE(form.title(), QStringLiteral("Нов документ"));
        QCOMPARE(form.typeCode(), QStringLiteral("МО"));
        QCOMPARE(form.rate(), QStringLiteral("20"));
        QCOMPARE(form.rangeId(), QStringLiteral("0"));
        QCOMPARE(form.currency(), QStringLiteral("EUR"));
        QVERIFY(!form.isInvoice() && !form.isTrade() && !form.showRate());
        QCOMPARE(form.ledgerHint(), QStringLiteral("Не участва в дневниците по ЗДДС"));
        QVERIFY(form.deals().isEmpty());
        QCOMPARE(form.currencyOptions().constFirst().toMap().value("text").toString(), QStringLiteral("EUR · евро"));
        QCOMPARE(form.grid()->count(), 1);
        QCOMPARE(form.invoiceLines()->count(), 1);
        // Writing back the value the form already has must stay silent; a signal here would
        // announce a change that didn't happen.
        QSignalSpy fields(&form, &DocumentForm::fieldsChanged);
        form.setDate(form.date());
        QCOMPARE(fields.count(), 0);
    }

    // The forms the window declares before its first frame read the
    // partners and the chart once it is out; one opened before keeps what
    // it was opened with.
    void formsWaitForTheFirstFrame()
    {
        // The hold has to come before the two forms are made, because a form decides at
        // construction whether it may read the company.
        app->holdUntilFirstFrame();
        DocumentForm hidden;
        DocumentForm opened;
        QVERIFY(hidden.currencyOptions().isEmpty());
        QCOMPARE(hidden.grid()->count(), 0);
        // reset() doesn't wait for the frame: the form reads what it needs at once and can already
        // propose the customer.
        opened.reset(QStringLiteral("sell"));
        QCOMPARE(opened.partnerId(), client);
        // The release fills the form that was still empty, and must not reset the opened one,
        // which would lose its kind and partner.
        app->releaseAfterFirstFrame();
        QCOMPARE(hidden.kind(), QStringLiteral("order"));
        QCOMPARE(hidden.currencyOptions().constFirst().toMap().value("text").toString(), QStringLiteral("EUR · евро"));
        QCOMPARE(hidden.grid()->count(), 1);
        QCOMPARE(hidden.invoiceLines()->count(), 1);
        QCOMPARE(opened.kind(), QStringLiteral("sell"));
        QCOMPARE(opened.partnerId(), client);
        // Made after the frame: read at once, as always.
        DocumentForm later;
        QCOMPARE(later.grid()->count(), 1);
    }

    // QtTest pairs a function with the one of the same name ending in _data and runs it once per
    // row. The columns are looked up by name at run time, so the names and types here must agree
    // with QFETCH and QTEST below.
    void resetByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedKind");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("typeCode");
        QTest::addColumn<bool>("byLines");
        // "payroll" doesn't survive as a kind of its own: the form answers with "order" and the
        // accounts of a plain memorial order.
        QTest::newRow("payroll is an order") << "payroll" << "order" << "Счетоводна операция" << "602" << "401" << "МО" << false;
        QTest::newRow("sale") << "sell" << "sell" << "Продажба на стоки" << "" << "" << "ФА" << false;
        QTest::newRow("cash payment") << "cash" << "cash" << "Разход в брой" << "601" << "501" << "РКО" << false;
        // A quote begins by lines and has no basis or accounts; its type code simply reads as that
        // of an order.
        QTest::newRow("quote") << "quote" << "quote" << "" << "" << "" << "МО" << true;
    }

    void resetByKind()
    {
        QFETCH(QString, kind);
        DocumentForm form;
        form.reset(kind);
        QTEST(form.kind(), "expectedKind");
        QTEST(form.basis(), "basis");
        QTEST(form.debit(), "debit");
        QTEST(form.credit(), "credit");
        QTEST(form.typeCode(), "typeCode");
        QTEST(form.byLines(), "byLines");
        // Only the sale is checked for its partner here; proposedPartner() covers the choice in
        // other situations.
        if (kind == QLatin1String("sell"))
            QCOMPARE(form.partnerId(), client);
        if (kind == QLatin1String("quote")) {
            QCOMPARE(form.title(), QStringLiteral("Оферта"));
            // A quote is proposed as valid for 30 days counted from today.
            QCOMPARE(form.validUntil(), QDate::currentDate().addDays(30).toString("dd.MM.yyyy"));
        }
    }

    // A new document proposes a partner whose role names its side, in any
    // letter case, and none when no partner has that role.
    void proposedPartner_data()
    {
        QTest::addColumn<QString>("partners"); // name:role; in the order they are made
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("proposed");
        // The supplier is made first, so a form that just took the first partner would fail this
        // row. The roles are in lower case, unlike those in the other rows.
        QTest::newRow("a sale passes over a supplier") << "Ток АД:доставчик;Офис ООД:клиент" << "sell" << "Офис ООД";
        QTest::newRow("a sale without customers") << "Ток АД:Доставчик" << "sell" << "";
        QTest::newRow("a quote without customers") << "Ток АД:Доставчик" << "quote" << "";
        // A double role counts for the purchase side too: the plain customer made first is passed
        // over and "Клиент и доставчик" is taken.
        QTest::newRow("customer and supplier") << "Офис ООД:Клиент;Ток АД:Клиент и доставчик" << "buy" << "Ток АД";
        // For an acquisition the narrower role "Доставчик от ЕС" beats a plain supplier that was
        // made earlier.
        QTest::newRow("acquisition from the EU")
            << "Ток АД:Доставчик;Schmidt GmbH:Доставчик от ЕС" << "vop" << "Schmidt GmbH";
    }

    void proposedPartner()
    {
        QFETCH(QString, partners);
        QFETCH(QString, kind);
        QFETCH(QString, proposed);
        // Takes the two partners made by init() out of the running, so that only those of the
        // current row can be proposed.
        db().exec(QStringLiteral("UPDATE partners SET active = 0"));
        for (const QString &pair : partners.split(QLatin1Char(';'))) {
            const qint64 id = test::partnerId(db(), pair.section(QLatin1Char(':'), 0, 0));
            db().exec(QStringLiteral("UPDATE partners SET role = ? WHERE id = ?"), {pair.section(QLatin1Char(':'), 1), id});
        }
        DocumentForm form;
        form.reset(kind);
        // The scalar is invalid when no partner has the form's id, which is how "none proposed"
        // turns into the empty name expected by two of the rows.
        const QVariant name = db().scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {form.partnerId()});
        QCOMPARE(name.isValid() ? name.toString() : QString(), proposed);
    }

    // Another supplier takes back what the previous one's rule filled in
    // and the rule's note, unless the user changed the field since; the new
    // supplier's own rule then applies.
    void supplierChangeWithdrawsTheRule_data()
    {
        QTest::addColumn<QString>("ruleOfSecond"); // account of the second supplier's rule
        QTest::addColumn<QString>("typedAccount");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("info");
        // All three fields go back to the defaults of a purchase: account 304, rate 20 and the
        // standard basis.
        QTest::newRow("no rule") << "" << "" << "304" << "20" << "Доставка на стоки" << "";
        // The second rule names no rate, so the rate must be 20 again; a 9 would mean that the
        // first supplier's rule still showed through.
        QTest::newRow("a rule of its own") << "302" << "" << "302" << "20" << "Мебели"
                                           << "Приложено правило: Покупка · Мебели ООД → сметка 302.";
        // Only the account was typed, so only the account stays. The rate and the basis still held
        // the rule's values and are withdrawn.
        QTest::newRow("typed account stays") << "" << "601" << "601" << "20" << "Доставка на стоки" << "";
    }

    void supplierChangeWithdrawsTheRule()
    {
        QFETCH(QString, ruleOfSecond);
        QFETCH(QString, typedAccount);
        // The rate is kept in millionths of a percent, so 9000000 is the 9 % that the form shows
        // as "9".
        db().exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, account, vat_rate_micros, note) "
                                 "VALUES ('buy', ?, '602', 9000000, 'Ел. енергия')"),
                  {supplier});
        const qint64 second = test::partnerId(db(), QStringLiteral("Мебели ООД"));
        if (!ruleOfSecond.isEmpty())
            db().exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, account, note) "
                                     "VALUES ('buy', ?, ?, 'Мебели')"),
                      {second, ruleOfSecond});
        // The rules are in the table before the form is reset, because reset("buy") applies the
        // rule of the supplier it proposes without a separate call.
        DocumentForm form;
        form.reset("buy");
        QCOMPARE(form.partnerId(), supplier);
        QCOMPARE(form.account(), QStringLiteral("602"));
        QCOMPARE(form.basis(), QStringLiteral("Ел. енергия"));
        if (!typedAccount.isEmpty())
            form.setAccount(typedAccount);

        QSignalSpy fields(&form, &DocumentForm::fieldsChanged);
        // The partner is set first and the rule applied after it: applyPartnerRule() takes no
        // argument and works from the form's current partner.
        form.setPartnerId(second);
        form.applyPartnerRule();
        QVERIFY(!fields.isEmpty());
        QTEST(form.account(), "account");
        QTEST(form.rate(), "rate");
        QTEST(form.basis(), "basis");
        QTEST(form.info(), "info");
        form.updatePreview();
        // The debit side of the first preview entry has to follow the account too, so the
        // withdrawal reaches the posting and not just the visible field.
        QTEST(entries(form).constFirst().section(QLatin1Char('/'), 0, 0), "account");
    }

    // A purchase on a stock account says how its goods enter the warehouse:
    // a sum waits for a receipt of its own, lines of items go in as posted.
    void purchaseSaysHowGoodsAreReceived()
    {
        DocumentForm form;
        form.reset("buy");
        form.setAccount("304");
        QCOMPARE(form.stockHint(),
                 QStringLiteral("Стоките влизат в склада с отделно заприхождаване: Склад › За заприхождаване. "
                                "За да се заприходят с фактурата, въведете я по редове със стоките."));
        // 602 isn't a stock account, so a sum on it brings nothing into the warehouse and the hint
        // disappears.
        form.setAccount("602");
        QCOMPARE(form.stockHint(), QString());
        db().exec(QStringLiteral("INSERT INTO stock_items (code, name, kind, unit, sale_price_micros, vat_rate_micros) "
                                 "VALUES ('S1', 'Стол', 'goods', 'бр', 50000000, 20000000)"));
        form.setByLines(true);
        InvoiceLinesModel *lines = form.invoiceLines();
        // The item was inserted after the form was made, so the model has to read its options
        // again before the item can be picked.
        lines->reloadOptions();
        // Being in line mode isn't enough for a hint: the line has no item yet, so there is
        // nothing to receive.
        QCOMPARE(form.stockHint(), QString());
        // An item of kind 'goods' brings the other hint, although the form's account was last set
        // to 602. In this mode the items decide, not the account.
        lines->setValue(0, "item", db().scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = 'S1'")).toString());
        QCOMPARE(form.stockHint(), QStringLiteral("Стоките от редовете се заприхождават в склада при осчетоводяването."));
        // The hint belongs to purchases; a sale on the same stock account 304 shows none.
        form.reset("sell");
        form.setAccount("304");
        QCOMPARE(form.stockHint(), QString());
    }

    // Presets are wishes that the form bends to its kind: some are resolved, some taken as given
    // and some ignored.
    void presets()
    {
        DocumentForm form;
        // "@cash" stands for the account of the default cash desk. With 501 on the debit side
        // money comes in, so the type becomes ПКО, where the plain cash form, with 501 on credit,
        // has РКО.
        form.reset("cash", {{"debit", "@cash"}, {"credit", "411"}, {"basis", "Постъпление в брой"}});
        QCOMPARE(form.debit(), QStringLiteral("501"));
        QCOMPARE(form.typeCode(), QStringLiteral("ПКО"));
        // A bank document keeps its own type whatever type is asked for, while the order below
        // accepts АО and takes its title from it.
        form.reset("bank", {{"type", "АО"}});
        QCOMPARE(form.typeCode(), QStringLiteral("БИ"));
        form.reset("order", {{"type", "АО"}, {"multi", true}, {"debit", "602"}, {"credit", "401"}});
        QCOMPARE(form.typeCode(), QStringLiteral("АО"));
        QCOMPARE(form.title(), QStringLiteral("Авансов отчет"));
        QVERIFY(form.multi());
        // A sale has no grid of entries, so "multi" is dropped. A partner can be named by the
        // start of the name: "Достав" finds "Доставчик АД", even though that partner has the
        // supplier's role.
        form.reset("sell", {{"multi", true}, {"account", "703"}, {"partnerName", "Достав"}});
        QVERIFY(!form.multi());
        QCOMPARE(form.account(), QStringLiteral("703"));
        QCOMPARE(form.partnerId(), supplier);
    }

    // The preview follows the fields after the short wait, and a save posts
    // the invoice and reports it.
    void saleIsPreviewedAndPosted()
    {
        DocumentForm form;
        form.reset("sell");
        form.setBase("100");
        // Read straight after the setter, before the event loop has run: the preview must not have
        // caught up yet, so there are either no entries or a total of zero.
        QVERIFY(entries(form).isEmpty() || form.total() == QStringLiteral("0,00"));
        // QTRY_COMPARE keeps the event loop running while it retries, which lets the delayed
        // preview arrive. The base of 100,00 with 20 % on top gives 120,00.
        QTRY_COMPARE(form.total(), QStringLiteral("120,00"));
        QCOMPARE(entries(form), (QStringList{"411/702 100,00", "411/4532 20,00"}));
        QCOMPARE(form.lines().constFirst().toMap().value("creditName").toString().isEmpty(), false);
        QSignalSpy saved(&form, &DocumentForm::saved);
        const qint64 id = form.save(true);
        // On a refusal the form's own sentence is printed, which tells more than a bare id of 0.
        QVERIFY2(id > 0, qPrintable(form.error()));
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.constFirst().at(1).toString().startsWith(QStringLiteral("Осчетоводен документ ФА ")));
        const std::optional<Document> doc = DocumentRepository(db()).load(id);
        QVERIFY(doc && doc->posted);
        QCOMPARE(doc->partnerId, client);
        // Posting has to leave something to undo in the controller, not only a row in the
        // database.
        QCOMPARE(app->undoLabel().isEmpty(), false);
    }

    // A sale to a company outside the European Union, deal left
    // automatic: the form offers 0 %, a service is supplied where the
    // customer is established ("Д69") and goods are an export ("ИЗН"),
    // with no 4532; the next Bulgarian customer gets 20 % again.
    void customerOutsideTheEu_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("deal");
        QTest::newRow("service") << "703" << "Д69";
        QTest::newRow("goods") << "702" << "ИЗН";
    }
    // The same form goes from the American customer to the Bulgarian one and back, so a rate or
    // entry left over from the previous partner would show.
    void customerOutsideTheEu()
    {
        QFETCH(QString, account);
        const qint64 american = test::partnerId(db(), QStringLiteral("Client Inc."), QStringLiteral("US"));
        // Gives the customer a registration number besides the country, so that the buyer is a
        // company and not a consumer.
        db().exec(QStringLiteral("UPDATE partners SET role = 'Клиент', eik = '12-3456789' WHERE id = ?"), {american});
        DocumentForm form;
        form.reset("sell");
        form.setAccount(account);
        form.setPartnerId(american);
        form.applyPartnerRule();
        QCOMPARE(form.rate(), QStringLiteral("0"));
        form.setBase("1000");
        QTRY_COMPARE(form.total(), QStringLiteral("1\u00A0000,00"));
        QCOMPARE(entries(form), QStringList{"411/" + account + " 1\u00A0000,00"});

        // The base typed earlier stays when the partner changes: 20 % of 1 000,00 puts 200,00 on
        // 4532.
        form.setPartnerId(client);
        form.applyPartnerRule();
        QCOMPARE(form.rate(), QStringLiteral("20"));
        // Asks for the preview at once instead of waiting for the delayed one; the entries are
        // compared in the very next statement.
        form.updatePreview();
        QCOMPARE(entries(form), (QStringList{"411/" + account + " 1\u00A0000,00", "411/4532 200,00"}));

        form.setPartnerId(american);
        form.applyPartnerRule();
        form.updatePreview();
        const qint64 id = form.save(true);
        QVERIFY2(id > 0, qPrintable(form.error()));
        const QList<VatEntry> vat = VatService(db()).entries(id);
        // A 0 % sale still makes one VAT entry: it carries the base, 100000 cents or 1 000,00,
        // with a VAT of zero, and the deal code tells service from goods.
        QCOMPARE(vat.size(), 1);
        QTEST(vat.at(0).dealCode, "deal");
        QCOMPARE(vat.at(0).vat, Money{});
        QCOMPARE(vat.at(0).base, Money{100000});
    }

    // The rate the form offers on choosing the partner is the one the sale
    // posts with, by the same rule: goods of 1 000,00 to a consumer in
    // Northern Ireland (XI, no VAT number) are a supply taxed here, 20 %
    // and 200,00 on 4532 (ЗДДС, чл. 168а), not an export at 0 %; to a
    // company in Belfast (GB with an XI number) they are an
    // intra-Community supply at 0 %, to one kept as XI on its GB number
    // taxed here at 20 % (чл. 7, ал. 1); a service to an Austrian business
    // is supplied there at 0 %.
    void rateOfferedIsTheOnePosted_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("deal");
        QTest::addColumn<qint64>("vatCents");
        // 20 % of a base of 1 000,00 is 200,00, which is the 20000 cents in the last column.
        QTest::newRow("goods to a consumer in Northern Ireland") << "XI" << "" << "702" << "20" << "20" << qint64(20000);
        QTest::newRow("goods to a company in Belfast") << "GB" << "XI999999973" << "702" << "0" << "ВОД" << qint64(0);
        QTest::newRow("goods to Belfast on a GB number") << "XI" << "GB999999973" << "702" << "20" << "20" << qint64(20000);
        QTest::newRow("service to an Austrian business") << "AT" << "ATU12345678" << "703" << "0" << "У21" << qint64(0);
    }
    // Checks the offered rate before the save and the recorded VAT after it, from one set of
    // inputs, so the two can't drift apart unnoticed.
    void rateOfferedIsTheOnePosted()
    {
        QFETCH(QString, country);
        QFETCH(QString, vat);
        QFETCH(QString, account);
        const qint64 buyer = test::partnerId(db(), QStringLiteral("Buyer"), country, vat);
        DocumentForm form;
        form.reset("sell");
        // The account is set before the rule is applied because it takes part in the choice: 702
        // marks goods and 703 a service, and the offered rate depends on which it is.
        form.setAccount(account);
        form.setPartnerId(buyer);
        form.applyPartnerRule();
        QTEST(form.rate(), "rate");
        form.setBase("1000");
        form.updatePreview();
        const qint64 id = form.save(true);
        QVERIFY2(id > 0, qPrintable(form.error()));
        // From here on this local hides the helper entries() of the class; it holds the recorded
        // VAT entries, not the preview's strings.
        const QList<VatEntry> entries = VatService(db()).entries(id);
        QCOMPARE(entries.size(), 1);
        QTEST(entries.at(0).dealCode, "deal");
        QCOMPARE(entries.at(0).base, Money{100000});
        QTEST(entries.at(0).vat.cents, "vatCents");
    }

    // A company that registers for VAT tomorrow: today's sale offers only
    // "без ДДС", even for an item sold at 20 %, and posts without 4532; its
    // purchase carries the supplier's VAT in the cost. Registered from today,
    // the same sale charges VAT again.
    void documentsBeforeTheRegistration()
    {
        // The company is registered only from tomorrow, so today's documents fall one day before
        // the boundary. The last part of the test moves the date to today and checks that the
        // first day counts as registered.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        db().exec(QStringLiteral("UPDATE company SET vat_registered_on = ?"), {isoDate(tomorrow)});
        const QString notRegistered = QStringLiteral("Към %1 фирмата не е регистрирана по ЗДДС (регистрирана е от %2)")
                                          .arg(today(), tomorrow.toString(QStringLiteral("dd.MM.yyyy")));
        // Collects the visible labels of an option list; used both for the form's rates and for
        // those of the line model.
        auto rates = [](const QVariantList &options) {
            QStringList out;
            for (const QVariant &option : options)
                out << option.toMap().value("text").toString();
            return out;
        };
        DocumentForm form;
        form.reset("sell");
        form.setBase("100");
        QTRY_COMPARE(form.total(), QStringLiteral("100,00"));
        QCOMPARE(entries(form), QStringList{"411/702 100,00"});
        // The rate drops to 0 by itself; the test only typed a base.
        QCOMPARE(form.rate(), QStringLiteral("0"));
        QCOMPARE(rates(form.rateOptions()), QStringList{"без ДДС"});
        QCOMPARE(form.ledgerHint(), notRegistered + ": фактурата е без ДДС и не влиза в дневника за продажбите.");
        QCOMPARE(form.deals().size(), 1);

        db().exec(QStringLiteral("INSERT INTO stock_items (code, name, kind, unit, sale_price_micros, "
                                 "vat_rate_micros) VALUES ('M1', 'Монтаж', 'service', 'ч', 50000000, 20000000)"));
        // The item carries 20 % in the catalogue. The registration has to win over it, so the
        // line's rate stays 0 and the total is the bare sale price of 50,00.
        form.setByLines(true);
        InvoiceLinesModel *lines = form.invoiceLines();
        lines->reloadOptions();
        QCOMPARE(rates(lines->rateOptions()), QStringList{"без ДДС"});
        lines->setValue(0, "item", db().scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = 'M1'")).toString());
        QCOMPARE(lines->data(lines->index(0), InvoiceLinesModel::RateRole).toString(), QStringLiteral("0"));
        QTRY_COMPARE(form.total(), QStringLiteral("50,00"));
        const qint64 id = form.save(true);
        QVERIFY2(id > 0, qPrintable(form.error()));
        const std::optional<Document> sale = DocumentRepository(db()).load(id);
        QCOMPARE(sale->total(), test::eur(50));
        // Checked on the posted balance and not only in the preview: nothing at all may have
        // reached 4532.
        QCOMPARE(test::postedBalance(db(), QStringLiteral("4532")), Money{});

        // A purchase is different: the supplier still charges VAT, so all rates remain on offer.
        // The 20,00 goes to the same account as the goods, 304, and the total stays 120,00.
        form.reset("buy");
        form.setNumber("77");
        form.setBase("100");
        QTRY_COMPARE(form.total(), QStringLiteral("120,00"));
        QCOMPARE(entries(form), (QStringList{"304/401 100,00", "304/401 20,00"}));
        QCOMPARE(rates(form.rateOptions()), (QStringList{"20 %", "9 %", "0 %"}));
        QCOMPARE(form.ledgerHint(), notRegistered + ": ДДС по фактурата е част от разхода, без данъчен кредит, и тя "
                                                    "не влиза в дневника за покупките.");

        db().exec(QStringLiteral("UPDATE company SET vat_registered_on = ?"), {isoDate(QDate::currentDate())});
        // The form is reset after the date was changed, so its rates and hint are worked out anew
        // for a registered company.
        form.reset("sell");
        form.setBase("100");
        form.updatePreview();
        QCOMPARE(entries(form), (QStringList{"411/702 100,00", "411/4532 20,00"}));
        QCOMPARE(rates(form.rateOptions()), (QStringList{"20 %", "9 %", "0 %"}));
        QCOMPARE(form.ledgerHint(), QStringLiteral("Дневник за продажбите, колони 11 и 12"));
    }

    // An empty date in a row means that the form keeps the one it proposed.
    void refusalsBeforeAnyService_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("iso date") << "sell" << "2026-02-01" << "100" << "Въведете дата във вида дд.мм.гггг.";
        QTest::newRow("empty base") << "sell" << "" << "" << "Въведете данъчна основа, по-голяма от нула.";
        QTest::newRow("zero base") << "sell" << "" << "0" << "Въведете данъчна основа, по-голяма от нула.";
        QTest::newRow("bad amount") << "bank" << "" << "abc" << "Въведете сума и различни сметки по дебит и кредит.";
        // In cents the amount is 9·10^18, just under the signed 64-bit limit of about 9,22·10^18;
        // with 20 % on top it would pass it. The form has to answer with a sentence instead of a
        // wrapped number.
        QTest::newRow("too large") << "sell" << "" << "90000000000000000" << "Стойността е твърде голяма.";
    }

    void refusalsBeforeAnyService()
    {
        QFETCH(QString, kind);
        QFETCH(QString, date);
        QFETCH(QString, value);
        DocumentForm form;
        form.reset(kind);
        if (!date.isEmpty())
            form.setDate(date);
        // A sale is entered through its base and a bank document through its amount, so the row's
        // value goes to the field that the kind uses.
        if (kind == QLatin1String("sell"))
            form.setBase(value);
        else
            form.setAmount(value);
        QSignalSpy errors(&form, &DocumentForm::errorChanged);
        QCOMPARE(form.save(true), 0);
        // The second refusal repeats the first one's text, so errorChanged must have been emitted
        // only once in the two calls.
        QCOMPARE(form.save(true), 0);
        QTEST(form.error(), "error");
        QCOMPARE(errors.count(), 1);
        // Editing a field withdraws the message, even when it isn't the field that was refused.
        form.setBasis("друго");
        QCOMPARE(form.error(), QString());
    }

    // Mend: an amount beyond range becomes the form's error, never a crash.
    void failuresBecomeTheFormsError()
    {
        DocumentForm form;
        form.reset("order", {{"multi", true}});
        LineGridModel *grid = form.grid();
        // Either amount alone still fits in 64 bits as cents, 9·10^18 each, but their sum of
        // 1,8·10^19 doesn't. The overflow therefore appears only when the lines are added up.
        grid->setValue(0, "amount", "90000000000000000");
        grid->append();
        grid->setValue(1, "debit", "602");
        grid->setValue(1, "amount", "90000000000000000");
        form.updatePreview();
        QCOMPARE(form.save(true), 0);
        // The document service's own sentence, as for an exchange file with
        // the same lines.
        QCOMPARE(form.error(), QStringLiteral("Стойността е твърде голяма."));
        // A total that can't be represented is shown as empty, not as a wrong number.
        QCOMPARE(grid->total(), QString());

        // A database that refuses the write: its sentence is the form's
        // error, nothing is kept and the lines stay as typed.
        grid->setValue(0, "amount", "10");
        grid->setValue(1, "amount", "5");
        const int before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
        // A TEMP trigger belongs to this connection alone and isn't stored in the company's file.
        // It makes the insert fail with a known sentence, as a refusing database would.
        db().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_documents BEFORE INSERT ON main.documents "
                                 "BEGIN SELECT RAISE(ABORT, 'Дискът е пълен.'); END"));
        QCOMPARE(form.save(false), 0);
        // Dropped before the checks, so that later statements on this connection work normally
        // again.
        db().exec(QStringLiteral("DROP TRIGGER temp.refuse_documents"));
        QVERIFY2(form.error().contains(QStringLiteral("Дискът е пълен.")), qPrintable(form.error()));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), before);
        QCOMPARE(grid->rowCount(), 2);
    }

    // Mend: with entering and posting separated, an order of several lines
    // (and an advance report, which takes the same road) saved as posted by
    // the user who entered it is refused with the sentence of a single
    // entry, and nothing is kept; another user posts the draft.
    void severalLinesKeepEnteringAndPostingApart_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("debit");
        QTest::newRow("memorial order") << QStringLiteral("МО") << QStringLiteral("602");
        QTest::newRow("advance report") << QStringLiteral("АО") << QStringLiteral("602");
    }
    void severalLinesKeepEnteringAndPostingApart()
    {
        QFETCH(QString, type);
        QFETCH(QString, debit);
        // Written straight to the settings, after the company was opened: the refusal below shows
        // that the new value is seen at the save.
        db().exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'four_eyes'"));
        DocumentForm form;
        form.reset("order", {{"type", type}, {"multi", true}, {"debit", debit}, {"credit", "401"}});
        QVERIFY(form.multi());
        LineGridModel *grid = form.grid();
        grid->setValue(0, "debit", debit);
        grid->setValue(0, "credit", "401");
        grid->setValue(0, "amount", "100");
        grid->append();
        grid->setValue(1, "debit", "602");
        grid->setValue(1, "credit", "401");
        grid->setValue(1, "amount", "25");
        form.updatePreview();
        const int before = db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
        // The user of the open company would be both the one entering and the one posting, so
        // nothing may be stored, neither a document nor its entries.
        QCOMPARE(form.save(true), 0);
        QCOMPARE(form.error(),
                 QStringLiteral("Разделение на въвеждащ и одобряващ: документ, въведен от вас, се "
                                "осчетоводява от друг потребител. Запишете документа като чернова."));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), before);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM entries")).toInt(), 0);

        // The same form then saves a draft without a change, so the refusal has left its lines
        // intact.
        const qint64 draft = form.save(false);
        QVERIFY2(draft > 0, qPrintable(form.error()));
        db().exec(QStringLiteral("INSERT INTO users (login, full_name, role) "
                                 "VALUES ('maria', 'Мария Петрова', 'chief_accountant')"));
        // Posts through the service under another user's name; the form would post as the user of
        // the open company. The two lines of 100,00 and 25,00 make 12500 cents.
        const IdResult posted =
            DocumentService(db(), QStringLiteral("Мария Петрова"), PostingAccounts::standard()).post(draft);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QCOMPARE(db().scalar(QStringLiteral("SELECT SUM(amount_cents) FROM entries WHERE document_id = ?"), {draft})
                     .toLongLong(),
                 12500);
    }

    // Mend: a settlement key left from another account is not handed over.
    void settlementKeyOutsideTheOptionsIsDropped()
    {
        // An unpaid supplier's invoice of 10000 cents, 100,00, on account 401. It is what the bank
        // payment below can be matched with.
        db().exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, amount_cents) "
                                 "VALUES (?, '401', '0815', '2025-12-01', 10000)"),
                  {supplier});
        DocumentForm form;
        form.reset("bank", {{"credit", "503"}});
        form.updatePreview();
        QVERIFY(form.showSettle());
        QCOMPARE(form.settleOptions().constFirst().toMap().value("text").toString(),
                 QStringLiteral("Без връзка с фактура"));
        // Position 0 is the choice of no link, so the invoice is the second option.
        const QVariantMap item = form.settleOptions().at(1).toMap();
        // Picking the invoice fills in more than the link: the amount, the basis with the
        // invoice's number and the partner all come from it.
        form.pickSettlement(item.value("value").toString());
        QCOMPARE(form.amount(), QStringLiteral("100,00"));
        QCOMPARE(form.basis(), QStringLiteral("Плащане по ф-ра 0815"));
        form.updatePreview();
        QCOMPARE(form.input().settlements.size(), 1);
        QCOMPARE(form.input().partnerId, supplier);
        // A receipt from customers offers their items: the supplier's key is
        // no longer among them and goes nowhere.
        form.setDebit("503");
        form.setCredit("411");
        form.updatePreview();
        QVERIFY(form.showSettle());
        // The form still remembers the old key, but input() leaves out a key that isn't among the
        // current options. Without that the supplier's invoice would be settled by a customer's
        // receipt.
        QCOMPARE(form.settleKey(), item.value("value").toString());
        QVERIFY(form.input().settlements.isEmpty());
        QCOMPARE(form.save(false) > 0, true);
        // Money moved between two bank and cash accounts settles nothing.
        form.reset("bank", {{"debit", "501"}, {"credit", "503"}});
        form.updatePreview();
        QVERIFY(!form.showSettle());
    }

    // Mend: with several lines the cash limit counts the lines on the cash
    // desk, not the single amount.
    void cashLimitInSeveralLines()
    {
        DocumentForm form;
        form.reset("cash");
        // The single amount is far below the limit and must play no part once the lines take over.
        form.setAmount("10");
        form.setMulti(true);
        LineGridModel *grid = form.grid();
        grid->setValue(0, "amount", "3000");
        grid->append();
        // Only the debit is set: a new row takes the credit of the row before it, as gridLines()
        // shows, so this line is on the cash desk 501 as well.
        grid->setValue(1, "debit", "602");
        grid->setValue(1, "amount", "2112,91");
        grid->append();
        // Neither side of this line is the cash desk. If its 9 000,00 were counted, the first
        // check would already warn.
        grid->setValue(2, "debit", "602");
        grid->setValue(2, "credit", "401");
        grid->setValue(2, "amount", "9000");
        form.updatePreview();
        QCOMPARE(form.warning(), QString());
        // The cash lines now add up to 3 000,00 + 2 112,92 = 5 112,92, the limit itself, and the
        // warning appears. One cent less, 5 112,91, was accepted above.
        grid->setValue(1, "amount", "2112,92");
        form.updatePreview();
        QCOMPARE(form.warning(), QString::fromUtf8("Плащането в брой е над ограничението от 5\u00a0112,92 EUR. Проверете дали е допустимо."));
        // Going back to a single entry takes the amount of the first line, 3 000,00, and not the
        // 10 typed before.
        form.setMulti(false);
        form.updatePreview();
        QCOMPARE(form.amount(), QString::fromUtf8("3\u00a0000,00"));
    }

    // Mend: messages name the rows as the grid shows them, blank rows
    // counted.
    void errorsNameTheGridRows()
    {
        DocumentForm form;
        form.reset("sell");
        form.setByLines(true);
        InvoiceLinesModel *items = form.invoiceLines();
        // The first row stays untouched. Blank rows are skipped when the lines are collected, but
        // they still count in the row number, so the discount of 150 is reported for row 2.
        items->append();
        items->setValue(1, "text", "Услуга");
        items->setValue(1, "price", "10");
        items->setValue(1, "discount", "150");
        QCOMPARE(form.save(false), 0);
        QCOMPARE(form.error(), QStringLiteral("Ред 2: отстъпката е от 0 до 100 %."));

        form.reset("order", {{"multi", true}});
        // reset() prefills the first row with an account and other values, so it has to be emptied
        // by hand to count as blank.
        form.grid()->setValue(0, "debit", "");
        form.grid()->setValue(0, "amount", "");
        form.grid()->setValue(0, "note", "");
        form.grid()->append();
        // The same account on both sides is refused, and the message must again say row 2.
        form.grid()->setValue(1, "debit", "401");
        form.grid()->setValue(1, "credit", "401");
        form.grid()->setValue(1, "amount", "5");
        QCOMPARE(form.save(false), 0);
        QCOMPARE(form.error(), QStringLiteral("Ред 2: изберете различни сметки по дебит и кредит."));
    }

    // Mend: the account of accountable persons is made only by a user who
    // may change the chart.
    void accountableAccountNeedsTheChartRight()
    {
        // The account has to be absent at the start, or neither the refusal nor the later creation
        // would prove anything.
        db().exec(QStringLiteral("DELETE FROM accounts WHERE code = '422'"));
        db().exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('od', 'Ода Одитор', 'auditor')"));
        const IdResult refused = ReceivablesService(db(), QStringLiteral("Ода Одитор")).ensureAccountableAccount();
        QVERIFY(!refused.ok());
        QVERIFY(!db().scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = '422')")).toBool());
        DocumentForm form;
        // Opening the form with 422 is enough to create the account for a user with the right,
        // together with its feature "employee". No save is needed.
        form.reset("cash", {{"debit", "422"}, {"credit", "@cash"}});
        QVERIFY(db().scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = '422')")).toBool());
        QCOMPARE(db().scalar(QStringLiteral("SELECT feature FROM account_features WHERE account_code = '422'")).toString(),
                 QStringLiteral("employee"));
        bool offered = false;
        // The new account must also be offered in the form's own list, so that list can't be one
        // read before the account was made.
        for (const QVariant &option : form.allAccounts())
            offered = offered || option.toMap().value("value").toString() == QLatin1String("422");
        QVERIFY(offered);
    }

    // Rules, deals and currencies: a purchase takes the rule's account, rate
    // and note; a sale's deal without a rate sets 0 %; a partner's currency
    // brings its rate, and an invoice by lines in dollars shows its total in
    // dollars and posts.
    void rulesDealsAndCurrencies()
    {
        db().exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, account, vat_rate_micros, note) "
                                 "VALUES ('buy', ?, '602', 9000000, 'Абонамент')"),
                  {supplier});
        DocumentForm form;
        form.reset("buy");
        QCOMPARE(form.account(), QStringLiteral("602"));
        QCOMPARE(form.rate(), QStringLiteral("9"));
        QCOMPARE(form.basis(), QStringLiteral("Абонамент"));
        // Only the start is compared, so the message may go on after the sentence about the rule.
        QVERIFY(form.info().startsWith(QStringLiteral("Приложено правило: Покупка · Доставчик АД → сметка 602.")));

        form.reset("sell");
        // Picking the deal moves the rate from 20 to 0 without a call to setRate().
        form.pickDeal(QStringLiteral("Д140"));
        QCOMPARE(form.rate(), QStringLiteral("0"));
        QCOMPARE(form.deal(), QStringLiteral("Д140"));
        QVERIFY(form.deals().size() > 1);

        // The rate is yesterday's, kept in millionths: 1200000 is 1,2. With none for today the
        // form uses the latest one before it.
        db().exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES (?, 'USD', "
                                 "1200000)"),
                  {QDate::currentDate().addDays(-1).toString(Qt::ISODate)});
        db().exec(QStringLiteral("UPDATE partners SET currency = 'USD' WHERE id = ?"), {client});
        form.reset("sell");
        QVERIFY(form.applyPartnerRule() || true);
        QCOMPARE(form.currency(), QStringLiteral("USD"));
        QCOMPARE(form.fxRate(), QStringLiteral("1,2"));
        form.setByLines(true);
        InvoiceLinesModel *items = form.invoiceLines();
        items->setValue(0, "text", "Лиценз");
        items->setValue(0, "price", "120");
        form.updatePreview();
        // The price is in the document's currency: 120 USD and 20 % VAT make 144,00 USD, and 144 /
        // 1,2 is the 120,00 EUR of total().
        QCOMPARE(form.fxTotal(), QString::fromUtf8("144,00 USD"));
        QCOMPARE(form.total(), QStringLiteral("120,00"));
        const qint64 id = form.save(true);
        QVERIFY2(id > 0, qPrintable(form.error()));
        // A posted document can't be opened for editing, so load() answers false.
        QVERIFY(form.load(id) == false);
        // Returning to the base currency also clears the rate; one left behind would have nothing
        // to convert.
        form.pickCurrency(QStringLiteral("EUR"));
        QCOMPARE(form.currency(), QStringLiteral("EUR"));
        QCOMPARE(form.fxRate(), QString());
    }

    // The preview names the chosen deal's own columns, and so does the
    // protocol's base line: a German consultant's service (ОН) goes to sales
    // columns 14 and 15 with the base "по чл. 82", goods (ВОП) to 13 and 15;
    // a 0 % sale outside the country (Д69) names column 23, and the same
    // sale at 20 % still 11 and 12.
    void previewNamesTheDealsColumns()
    {
        const qint64 consultant =
            test::partnerId(db(), QStringLiteral("Berater GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        // Like entries(), but with the note of the line added, since the wording of the notes is
        // what this test is about.
        auto notes = [](const DocumentForm &form) {
            QStringList out;
            for (const QVariant &line : form.lines()) {
                const QVariantMap map = line.toMap();
                out << map.value("debit").toString() + "/" + map.value("credit").toString() + " "
                           + map.value("amount").toString() + " " + map.value("note").toString();
            }
            return out;
        };
        DocumentForm form;
        form.reset("vop");
        form.setPartnerId(consultant);
        form.setAccount("602");
        form.pickDeal(QStringLiteral("ОН"));
        form.setBase("100");
        form.updatePreview();
        // The buyer charges the VAT itself: 20 % of 100,00 goes from 4531 to 4532, and the
        // supplier is owed the base alone.
        QCOMPARE(notes(form), (QStringList{"602/401 100,00 Данъчна основа по чл. 82",
                                           "4531/4532 20,00 Самоначислен ДДС 20 %"}));
        QCOMPARE(form.ledgerHint(), QStringLiteral("Продажби, колони 14 и 15 · покупки, колони 10 и 11"));
        const qint64 id = form.save(true);
        QVERIFY2(id > 0, qPrintable(form.error()));
        // The note is read back from the stored document, so the wording of the preview and that
        // of the posting can't differ.
        QCOMPARE(DocumentRepository(db()).load(id)->lines.constFirst().note, QStringLiteral("Данъчна основа по чл. 82"));

        form.reset("vop");
        form.setPartnerId(consultant);
        form.setAccount("304");
        form.pickDeal(QStringLiteral("ВОП"));
        form.setBase("100");
        form.updatePreview();
        QCOMPARE(notes(form).value(0), QStringLiteral("304/401 100,00 Данъчна основа на ВОП"));
        QCOMPARE(form.ledgerHint(), QStringLiteral("Продажби, колони 13 и 15 · покупки, колони 10 и 11"));

        form.reset("sell");
        form.setBase("100");
        form.pickDeal(QStringLiteral("Д69"));
        form.updatePreview();
        QCOMPARE(form.rate(), QStringLiteral("0"));
        QCOMPARE(entries(form), QStringList{"411/702 100,00"});
        QCOMPARE(form.ledgerHint(), QStringLiteral("Дневник за продажбите, колона 23"));
        // An empty code means that the deal is automatic again. The rate is then set by hand, as
        // the picked deal had turned it to 0.
        form.pickDeal(QString());
        form.setRate("20");
        form.updatePreview();
        QCOMPARE(form.ledgerHint(), QStringLiteral("Дневник за продажбите, колони 11 и 12"));

        form.reset("buy");
        form.pickDeal(QStringLiteral("ИЗВ"));
        form.updatePreview();
        QCOMPARE(form.ledgerHint(), QStringLiteral("Не влиза в дневниците по ЗДДС"));
    }

    // A sale of 100,00 typed in the editor with the deal OSS asks for its
    // member state, of those whose rates are kept, and takes its standard
    // rate: Germany's 19 %, owed on 4537; the draft keeps the state.
    void ossSaleAsksForItsMemberState()
    {
        // Germany has two rates and comes before Austria. The list of countries must still name it
        // once and in alphabetical order, after an empty first choice.
        db().exec(QStringLiteral("INSERT INTO oss_rates (country, rate_micros, name) VALUES ('DE', 19000000, ''), "
                                 "('DE', 7000000, ''), ('AT', 20000000, '')"));
        DocumentForm form;
        form.reset("sell");
        form.setPartnerId(client);
        form.setAccount("702");
        form.setBase("100");
        form.pickDeal(QStringLiteral("OSS"));
        // Even a draft is refused while the member state is open, with the sentence that asks for
        // it.
        QCOMPARE(form.save(false), qint64(0));
        QCOMPARE(form.error(), QStringLiteral("Изберете държавата членка по потребление на продажбата по режим OSS."));
        QStringList countries;
        for (const QVariant &option : form.ossCountries())
            countries << option.toMap().value("value").toString();
        QCOMPARE(countries, (QStringList{QString(), "AT", "DE"}));
        form.pickOssCountry(QStringLiteral("DE"));
        // Of the two German rates, 19 and 7, picking the country brings 19; the VAT of 19,00 then
        // goes to 4537 and not to 4532.
        QCOMPARE(form.rate(), QStringLiteral("19"));
        form.updatePreview();
        QCOMPARE(entries(form), (QStringList{"411/702 100,00", "411/4537 19,00"}));
        const qint64 id = form.save(false);
        QVERIFY2(id > 0, qPrintable(form.error()));
        // Loads the draft into the same form, so the state checked next comes from the stored
        // document.
        QVERIFY(form.load(id));
        QCOMPARE(form.ossCountry(), QStringLiteral("DE"));
    }

    // A currency picked on an invoice with a tax event takes the rate of
    // that day, the day the tax became chargeable, not of the issue date.
    void currencyRateOfTheTaxEvent()
    {
        const QDate delivery = QDate::currentDate().addDays(-11);
        // Two rates on either side of the question: 1,08 on the day of delivery and 1,1 eight days
        // later. Which one the form shows tells which day it looked at.
        db().exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES (?, 'USD', 1080000), "
                                 "(?, 'USD', 1100000)"),
                  {delivery.toString(Qt::ISODate), QDate::currentDate().addDays(-3).toString(Qt::ISODate)});
        DocumentForm form;
        form.reset("buy");
        // Without a tax event the latest rate up to the document's own date, today, applies.
        form.pickCurrency(QStringLiteral("USD"));
        QCOMPARE(form.fxRate(), QStringLiteral("1,1"));
        form.setTaxEventDate(delivery.toString(QStringLiteral("dd.MM.yyyy")));
        // The currency is picked again after the tax event was set, because it is the pick that
        // looks up the rate. The 1,1 is later than the delivery and is no longer considered.
        form.pickCurrency(QStringLiteral("USD"));
        QCOMPARE(form.fxRate(), QStringLiteral("1,08"));
    }

    void gridLines()
    {
        DocumentForm form;
        form.reset("order", {{"multi", true}});
        LineGridModel *grid = form.grid();
        QCOMPARE(grid->count(), 1);
        QCOMPARE(grid->current(), 0);
        grid->setValue(0, "credit", "411");
        QSignalSpy changed(grid, &LineGridModel::changed);
        // An unchanged value must not emit changed().
        grid->setValue(0, "credit", "411");
        QCOMPARE(changed.count(), 0);
        grid->append();
        QCOMPARE(grid->data(grid->index(1), LineGridModel::CreditRole).toString(), QStringLiteral("411"));
        // The second removal meets a grid of one row and has no effect on the count: a grid keeps
        // at least one line to type in.
        grid->removeAt(0);
        grid->removeAt(0);
        QCOMPARE(grid->count(), 1);
        // A row outside the grid is not accepted as the current one.
        grid->setCurrent(5);
        QCOMPARE(grid->current(), 0);
        QString error;
        // The error goes through the pointer, and an empty list comes with a reason. It is cleared
        // before the next call, so that the later check sees only what that call wrote.
        QVERIFY(grid->lines(&error).isEmpty());
        QCOMPARE(error, QStringLiteral("Въведете поне един ред със сметки и сума."));
        grid->setValue(0, "debit", "602");
        grid->setValue(0, "amount", "12,5");
        error.clear();
        const QList<EntryLine> lines = grid->lines(&error);
        QCOMPARE(error, QString());
        // A line without a note of its own is handed over with a general one.
        QCOMPARE(lines.constFirst().note, QStringLiteral("Операция"));
        QCOMPARE(lines.constFirst().amount.cents, 1250);
        QCOMPARE(grid->total(), QStringLiteral("12,50"));
    }

    void itemLineValues_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("value");
        // Rounding comes at the end: 3 × 0,333333 = 0,999999, shown as 1,00. A price rounded to
        // cents first would give 0,99.
        QTest::newRow("thirds") << "3" << "0,333333" << "" << "1,00";
        QTest::newRow("half cent") << "1" << "0,005" << "" << "0,01";
        // Halves round away from zero on both sides, so −0,005 becomes −0,01. The sign shown is
        // the typographic minus U+2212, not a hyphen.
        QTest::newRow("negative") << "-1" << "0,005" << "" << QString::fromUtf8("\u22120,01");
        QTest::newRow("discount") << "1" << "10" << "12,5" << "8,75";
        // 1,5 × 1,333333 = 1,9999995, less 10 % is 1,79999955, shown as 1,80.
        QTest::newRow("both") << "1,5" << "1,333333" << "10" << "1,80";
        QTest::newRow("no quantity") << "" << "10" << "" << "0,00";
        // A number that can't be read leaves the value empty, whereas an empty quantity counts as
        // zero and gives 0,00.
        QTest::newRow("unreadable") << "1" << "12,5.3" << "" << "";
    }

    // The model works without a form. setLines({}) leaves it with one blank line, which is why row
    // 0 can be written at once.
    void itemLineValues()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, discount);
        InvoiceLinesModel model;
        model.setLines({});
        model.setValue(0, "quantity", quantity);
        model.setValue(0, "price", price);
        model.setValue(0, "discount", discount);
        QTEST(model.data(model.index(0), InvoiceLinesModel::TotalRole).toString(), "value");
    }

    // Of the three rows the middle one is blank and is skipped, so two are handed over. Row 1 has
    // a price but no description, and row 3 a quantity that can't be read; the error reports the
    // first of them.
    void itemLinesHandedOver()
    {
        InvoiceLinesModel model;
        model.setLines({});
        model.append();
        model.append();
        model.setValue(0, "price", "5");
        model.setValue(2, "text", "Стока");
        model.setValue(2, "quantity", "x");
        QString error;
        QCOMPARE(model.lines(&error).size(), 2);
        QCOMPARE(error, QStringLiteral("Ред 1: изберете стока или услуга, или въведете описание."));
        // A rate typed in the second row doesn't spread: the row appended at the end still begins
        // with 20.
        model.setValue(1, "rate", "9");
        model.append();
        QCOMPARE(model.data(model.index(3), InvoiceLinesModel::RateRole).toString(), QStringLiteral("20"));
    }

    // A picked item fills its line: the sale price in the document's
    // currency and its deal when selling; the purchase price and no deal when
    // buying; the free-text choice keeps the line.
    void itemPicked()
    {
        db().exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, sale_price_micros, purchase_price_micros, "
                                 "vat_rate_micros, vat_deal) VALUES ('B2', 'Болт', 'кг', 10000000, 7000000, 9000000, "
                                 "'Д140')"));
        const QString item =
            db().scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = 'B2'")).toString();
        InvoiceLinesModel model;
        model.reloadOptions();
        QCOMPARE(model.itemOptions().constFirst().toMap().value("text").toString(), QStringLiteral("свободен текст"));
        // The item just inserted and the free-text choice are all there is, so the copied company
        // brings no items of its own.
        QCOMPARE(model.itemOptions().size(), 2);
        model.setLines({});
        // 1955830 millionths are a rate of 1,95583, so the sale price of 10 becomes 19,5583 in the
        // document's currency.
        model.fxRate = Decimal{1955830};
        // Typed before the item is picked: the item replaces the text, unit, price and rate but
        // must leave the discount alone.
        model.setValue(0, "discount", "5");
        model.setValue(0, "item", item);
        auto cell = [&](int role) { return model.data(model.index(0), role).toString(); };
        QCOMPARE(cell(InvoiceLinesModel::TextRole), QStringLiteral("Болт"));
        QCOMPARE(cell(InvoiceLinesModel::UnitRole), QStringLiteral("кг"));
        QCOMPARE(cell(InvoiceLinesModel::PriceRole), QStringLiteral("19,5583"));
        QCOMPARE(cell(InvoiceLinesModel::RateRole), QStringLiteral("9"));
        QCOMPARE(cell(InvoiceLinesModel::DiscountRole), QStringLiteral("5"));
        QCOMPARE(model.lines(nullptr).constFirst().dealCode, QStringLiteral("Д140"));
        // For a purchase the same item brings its purchase price and no deal. A zero rate means no
        // conversion, so the price is a plain 7.
        model.selling = false;
        model.fxRate = Decimal{};
        model.setValue(0, "item", "");
        QCOMPARE(cell(InvoiceLinesModel::TextRole), QStringLiteral("Болт"));
        model.setValue(0, "item", item);
        QCOMPARE(cell(InvoiceLinesModel::PriceRole), QStringLiteral("7"));
        QCOMPARE(model.lines(nullptr).constFirst().dealCode, QString());
    }

    void analyticValuesRoundTrip()
    {
        EntryLine line;
        // The unit is trimmed, and a dimension with the value "0" means nothing chosen, so only
        // dimension 3 gets into the line.
        analyticfields::toLine({{"quantity", "2"}, {"unit", " кг "}, {"dim:3", "12"}, {"dim:4", "0"}}, line);
        QCOMPARE(line.quantity.value, 2 * Decimal::scale);
        QCOMPARE(line.unit, QStringLiteral("кг"));
        QCOMPARE(line.dims.size(), size_t(1));
        QCOMPARE(line.dims.at(3), 12);
        const analyticfields::Values values = analyticfields::fromLine(line);
        QCOMPARE(values.value("quantity"), QStringLiteral("2"));
        QCOMPARE(values.value("dim:3"), QStringLiteral("12"));
        // Empty values wipe what the line had; fields of an account chosen earlier can't linger in
        // it.
        analyticfields::toLine({}, line);
        QVERIFY(line.dims.empty());
        QCOMPARE(line.quantity.value, 0);
        QString signature = "x";
        // With no accounts there are no fields, and the signature is left as it came in.
        QVERIFY(analyticfields::build(db(), {"", ""}, {}, true, {}, signature).isEmpty());
        QCOMPARE(signature, QStringLiteral("x"));

        // Two accounts keep the partner, one requires it; quantity brings its
        // unit, never required.
        db().exec(QStringLiteral("DELETE FROM account_features WHERE account_code IN ('602', '401')"));
        db().exec(QStringLiteral("INSERT INTO account_features (account_code, feature, required) VALUES "
                                 "('602', 'partner', 0), ('401', 'partner', 1), ('602', 'quantity', 1)"));
        const QVariantList partners{QVariantMap{{"value", "7"}, {"text", "Седма"}}};
        signature = "0";
        const QVariantList fields =
            analyticfields::build(db(), {"602", "401"}, {{"quantity", "3"}}, true, partners, signature);
        QCOMPARE(fields.size(), 3);
        // The two accounts share one partner field. It carries the star because 401 requires it,
        // although 602 doesn't.
        QCOMPARE(fields.at(0).toMap().value("label").toString(), QStringLiteral("Контрагент *"));
        QCOMPARE(fields.at(1).toMap().value("value").toString(), QStringLiteral("3"));
        QCOMPARE(fields.at(2).toMap().value("label").toString(), QStringLiteral("Мярка"));
        // The "0" passed in stays at the front and the fields are appended to it, so the caller's
        // own prefix is part of the signature.
        QCOMPARE(signature, QStringLiteral("0|partner!2|quantity!0|unit0"));
        signature.clear();
        // The same accounts with the fourth argument false give one field fewer.
        QCOMPARE(analyticfields::build(db(), {"602", "401"}, {}, false, partners, signature).size(), 2);
    }

    // The single entry and the lines carry over when the mode changes.
    void modesCarryOver()
    {
        DocumentForm form;
        // An amount that can't be read isn't carried into the grid; the first line begins with an
        // empty one.
        form.reset("bank", {{"amount", "abc"}});
        form.setMulti(true);
        QCOMPARE(form.grid()->data(form.grid()->index(0), LineGridModel::AmountRole).toString(), QString());
        form.grid()->setValue(0, "amount", "15");
        form.grid()->append();
        form.grid()->setValue(1, "debit", "602");
        form.grid()->setValue(1, "amount", "7");
        // The single entry takes the amount of the first line, 15,00. It is neither the sum of the
        // lines nor the text typed earlier, and the basis stays as it was.
        form.setMulti(false);
        QCOMPARE(form.amount(), QStringLiteral("15,00"));
        QCOMPARE(form.basis(), QStringLiteral("Плащане към доставчик"));
        // The base becomes the price of one line, the rate goes with it and the basis becomes its
        // description. Switching back restores the base.
        form.reset("sell", {{"base", "100"}, {"rate", "9"}});
        form.setByLines(true);
        const QList<DocLine> lines = form.invoiceLines()->lines(nullptr);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.constFirst().price.value, 100 * Decimal::scale);
        QCOMPARE(lines.constFirst().vatRate.value, 9 * Decimal::scale);
        QCOMPARE(lines.constFirst().description, QStringLiteral("Продажба на стоки"));
        form.setByLines(false);
        QCOMPARE(form.base(), QStringLiteral("100"));
    }

    // A quote goes through the same save() but is reported by tradeSaved and opened again by
    // loadTrade().
    void tradeDocumentSaved()
    {
        DocumentForm form;
        form.reset("quote");
        form.invoiceLines()->setValue(0, "text", "Консултация");
        form.invoiceLines()->setValue(0, "price", "50");
        form.updatePreview();
        // The line keeps the default rate, so 50,00 brings 10,00 of VAT and a total of 60,00.
        QCOMPARE(form.tradeBase(), QStringLiteral("50,00"));
        QCOMPARE(form.tradeVat(), QStringLiteral("10,00"));
        QCOMPARE(form.total(), QStringLiteral("60,00"));
        QSignalSpy saved(&form, &DocumentForm::tradeSaved);
        const qint64 id = form.save(true);
        QVERIFY2(id > 0, qPrintable(form.error()));
        QCOMPARE(saved.constFirst().at(1).toString(), QStringLiteral("Записана оферта 1"));
        QVERIFY(form.loadTrade(id));
        QCOMPARE(form.title(), QStringLiteral("Промяна на оферта"));
        QCOMPARE(form.invoiceLines()->data(form.invoiceLines()->index(0), InvoiceLinesModel::TextRole).toString(),
                 QStringLiteral("Консултация"));
        // An id that doesn't exist is answered with false.
        QVERIFY(!form.loadTrade(id + 100));
    }

    void draftIsLoadedAgain()
    {
        DocumentForm form;
        form.reset("bank", {{"debit", "401"}, {"credit", "503"}, {"amount", "40"}});
        const qint64 id = form.save(false);
        QVERIFY2(id > 0, qPrintable(form.error()));
        // Moves the form to another kind first, so that the kind, title and amount checked below
        // can only come from load().
        form.reset("sell");
        QVERIFY(form.load(id));
        QCOMPARE(form.kind(), QStringLiteral("bank"));
        QCOMPARE(form.title(), QStringLiteral("Промяна на чернова"));
        QCOMPARE(form.amount(), QStringLiteral("40,00"));
        form.setAmount("45");
        // Posting a loaded draft keeps its id: the draft itself is posted and no second document
        // is made. After that it can't be loaded again.
        QCOMPARE(form.save(true), id);
        QVERIFY(!form.load(id));
    }

    // Mend: two programs open one draft; the first saves a new basis, and the
    // second, saving from what it had read, is refused and changes nothing.
    // The first saves again from its own form; opened anew, the second saves.
    void draftChangedSinceOpeningIsRefused()
    {
        DocumentForm first;
        first.reset("bank", {{"debit", "401"}, {"credit", "503"}, {"amount", "40"}});
        first.setBasis("Плащане");
        const qint64 id = first.save(false);
        QVERIFY2(id > 0, qPrintable(first.error()));
        QVERIFY(first.load(id));
        DocumentForm second;
        // The second form reads the draft here, before the first one changes it, and from then on
        // works with an outdated copy.
        QVERIFY(second.load(id));

        first.setBasis("Плащане по договор 7");
        QCOMPARE(first.save(false), id);
        second.setAmount("55");
        QCOMPARE(second.save(false), 0);
        QCOMPARE(second.error(),
                 QStringLiteral("Документът е променен от друг потребител след отварянето му. Отворете го отново."));
        const std::optional<Document> kept = DocumentRepository(db()).load(id);
        QCOMPARE(kept->basis, QStringLiteral("Плащане по договор 7"));
        // The amount must still be the 4000 cents of the first form, and not the 55 typed in the
        // second.
        QCOMPARE(kept->linesTotal(), Money{4000});
        // Posting is held to the same check as saving a draft.
        QCOMPARE(second.save(true), 0);
        QVERIFY(!DocumentRepository(db()).load(id)->posted);

        // A form's own save must not make its copy outdated, so the first can save once more
        // without loading the draft again.
        first.setAmount("41");
        QCOMPARE(first.save(false), id);
        QVERIFY(second.load(id));
        second.setAmount("55");
        QCOMPARE(second.save(true), id);
        QCOMPARE(DocumentRepository(db()).load(id)->linesTotal(), Money{5500});
    }

    // A supplier's e-invoice keeps its own due date when its draft is saved
    // or posted from the form; another partner or date, or a new invoice,
    // takes the partner's terms (30 days from 10.03.2026: 09.04.2026).
    void storedDueDateStands_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QDate>("due");
        QTest::newRow("saved as it is") << "" << false << QDate(2026, 5, 24);
        QTest::newRow("posted") << "" << true << QDate(2026, 5, 24);
        QTest::newRow("basis changed") << "basis" << false << QDate(2026, 5, 24);
        // A new date takes the terms afresh: 30 days from 11.03.2026 are 10.04.2026.
        QTest::newRow("another date") << "date" << false << QDate(2026, 4, 10);
        // The other supplier's term is 14 days, so 10.03.2026 gives 24.03.2026.
        QTest::newRow("another supplier, 14 days") << "partner" << false << QDate(2026, 3, 24);
        // What counts is the partner at the time of saving. Changing it and changing it back
        // brings the stored date into force again.
        QTest::newRow("the supplier again") << "partner back" << false << QDate(2026, 5, 24);
        QTest::newRow("a new invoice") << "new" << false << QDate(2026, 4, 9);
    }
    void storedDueDateStands()
    {
        QFETCH(QString, change);
        QFETCH(bool, post);
        QFETCH(QDate, due);
        // The draft is made through the service, as an import would do it, with a due date of its
        // own that the 30-day terms wouldn't give.
        DocumentInput imported;
        imported.typeCode = QStringLiteral("ФП");
        imported.date = QDate(2026, 3, 10);
        imported.number = QStringLiteral("0000004711");
        imported.partnerId = supplier;
        imported.basis = QStringLiteral("Електронна фактура 0000004711");
        imported.dueDate = QDate(2026, 5, 24);
        imported.posting.account = QStringLiteral("602");
        DocLine line;
        line.description = QStringLiteral("Поддръжка");
        // Decimals are whole numbers in units of Decimal::scale, so the bare scale is 1 and the
        // next two lines are a price of 100 and a rate of 20 %.
        line.quantity = Decimal{Decimal::scale};
        line.price = Decimal{100 * Decimal::scale};
        line.vatRate = Decimal{20 * Decimal::scale};
        imported.docLines = {line};
        const IdResult draft = DocumentService(db(), app->userName(), PostingAccounts::standard()).save(imported, false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        const qint64 other = test::partnerId(db(), QStringLiteral("Сервиз ЕООД"));
        // Only this supplier gets the 14 days; the one of the draft keeps the term it was made
        // with.
        db().exec(QStringLiteral("UPDATE partners SET role = 'Доставчик', payment_term_id = (SELECT id FROM payment_terms "
                                 "WHERE days = 14) WHERE id = ?"),
                  {other});

        DocumentForm form;
        if (change == QLatin1String("new")) {
            // The same supplier and date as the draft but another number, so the only difference
            // is that no due date has been stored yet.
            form.reset("buy");
            form.setPartnerId(supplier);
            form.setDate("10.03.2026");
            form.setNumber("0000004712");
            form.setBase("100");
            form.setAccount("602");
        } else {
            QVERIFY(form.load(draft.id));
        }
        if (change == QLatin1String("basis"))
            form.setBasis("Поддръжка за март");
        if (change == QLatin1String("date"))
            form.setDate("11.03.2026");
        if (change.startsWith(QLatin1String("partner")))
            form.setPartnerId(other);
        if (change == QLatin1String("partner back"))
            form.setPartnerId(supplier);
        const qint64 id = form.save(post);
        QVERIFY2(id > 0, qPrintable(form.error()));
        // Read from the table, since the question is what was stored and not what the form shows.
        QCOMPARE(db().scalar(QStringLiteral("SELECT due_date FROM documents WHERE id = ?"), {id}).toDate(), due);
    }

    void otherAreas()
    {
        // Due dates follow the partner's payment term.
        const QDate day(2026, 3, 1);
        // A partner whose term was never set in this test gets 30 days.
        QCOMPARE(ReceivablesService(db(), QString()).dueDate(client, day), day.addDays(30));
        db().exec(QStringLiteral("UPDATE partners SET payment_term_id = (SELECT id FROM payment_terms WHERE days = 14) "
                                 "WHERE id = ?"),
                  {client});
        QCOMPARE(ReceivablesService(db(), QString()).dueDate(client, day), day.addDays(14));
        // Document rules: the one with the most conditions wins.
        db().exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, basis_text, account) VALUES ('buy', 'ток', '602')"));
        // This rule has the partner as a condition besides the text, so it beats the general one
        // for that supplier.
        db().exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, basis_text, account, vat_rate_micros) "
                                 "VALUES ('buy', ?, 'ТОК', '601', 9000000)"),
                  {supplier});
        DocRuleService rules(db(), app->userName());
        // Two things are shown at once: a rule for 'buy' also serves an acquisition, and the text
        // is looked for inside the basis in any letter case.
        const std::optional<DocRule> own = rules.match("vop", supplier, "Ток за март");
        QVERIFY(own);
        QCOMPARE(own->account, QStringLiteral("601"));
        // For another partner the supplier's rule is out of the question, and the general one
        // applies.
        const std::optional<DocRule> general = rules.match("buy", client, "ток");
        QVERIFY(general);
        QCOMPARE(general->account, QStringLiteral("602"));
        QVERIFY(!rules.match("sell", supplier, "ток"));
        const DocAdvice advice = rules.advise("buy", supplier, "ток");
        QCOMPARE(advice.source, QStringLiteral("rule"));
        QCOMPARE(advice.reason, QStringLiteral("Приложено правило: Покупка · Доставчик АД · основанието съдържа „ТОК“ → сметка 601."));
        // Cash accounts: bank accounts first, the default first in its kind.
        db().exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code) VALUES ('bank', 'Банка', "
                                 "'503')"));
        const QList<CashAccount> accounts = CashAccountService(db(), app->userName()).accounts(QString(), true);
        QVERIFY(accounts.size() >= 2);
        QCOMPARE(accounts.constFirst().kind, QStringLiteral("bank"));
        QCOMPARE(accounts.constLast().kind, QStringLiteral("cash"));
        // Prices: the catalogue without a price list.
        db().exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, sale_price_micros) VALUES ('A1', 'Артикул', "
                                 "'бр', 12500000)"));
        const qint64 item = db().scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = 'A1'")).toLongLong();
        // With no price list in play the offer is the item's own sale price, 12500000 millionths
        // or 12,50, and its source says so.
        const PriceOffer offer = PricingService(db(), QString()).offer(client, item, Decimal{Decimal::scale}, day);
        QCOMPARE(offer.price.value, 12500000);
        QCOMPARE(offer.source, QStringLiteral("каталог"));
    }
};

} // namespace

// The test class is declared in a .cpp file, so its moc output has to be included after it;
// otherwise the meta-object through which QtTest finds the slots wouldn't be linked in.
BRINMARK_GUI_TEST(TestDocumentForm)
#include "tst_document_form.moc"
