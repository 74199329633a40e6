/*
 * Fills in set-up forms by key, such as "partner:new" or "opening:12", submits them to an
 * AppController with a company open, and checks the answer's ok, error, message or id against what
 * the database then holds. Every test function and data row starts from its own copy of a template
 * company made once for the run, so records left by one do not reach the next. Editing tests first
 * read the form's current values, lay their changes over them and submit the whole map, so the
 * record must exist when the form is read. Results are read back by SQL or through the services,
 * and a few records are put in by SQL to reach states the test needs.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"

#include "data/Database.h"
#include "services/company/PolicyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRuleService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/OpeningBalanceService.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

// The submissions of the master-data and ledger set-up forms: what each kind
// stores, what it refuses before any service is called, the account and the
// partner kept whole in one transaction, and records deleted while their
// form was open.
class TestLedgerSetupSubmit : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    // Made in init() and dropped in cleanup(), so it is null outside a test. The helpers below
    // that use the database or the period may run only between the two.
    std::unique_ptr<AppController> app;
    Forms forms;

    // Asks the controller for its database at each call and keeps no reference, so it follows the
    // company that init() has just opened. It dereferences the pointer unchecked, so a company
    // must be open.
    Database &db() const { return *app->database(); }
    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("companies")); }

    // Binds fill the question marks in order. The tests often pass SELECT MAX(id) to find the
    // record they have just saved, which holds while nothing else is added to that table in
    // between.
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const { return db().scalar(sql, binds); }

    QVariantMap submit(const QString &key, const QVariantMap &values) { return forms.submit(key, values); }

    // The form's own values, changed where `changes` says: what the dialog
    // hands back when the user edits some fields and confirms.
    QVariantMap edited(const QString &key, const QVariantMap &changes) const
    {
        // Begins with each field's current value under its own key, so a submission carries the
        // whole form and not just the edited part.
        QVariantMap values;
        for (const QVariant &field : forms.form(key).value(QStringLiteral("fields")).toList())
            values.insert(field.toMap().value(QStringLiteral("key")).toString(),
                          field.toMap().value(QStringLiteral("value")));
        // Runs after the form's values so that a change wins over them. A key the form does not
        // have is added all the same: the account test uses this map to send a new "code" for an
        // existing account.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            values.insert(it.key(), it.value());
        return values;
    }

    // Inserts straight into the table, past the form and its checks, with just a name and a role.
    // Tests use it when the partner is a precondition and not the thing tested; the currency is
    // left unset, which partnerKeptWhole() relies on.
    qint64 partner(const QString &name) const
    {
        return db().exec(QStringLiteral("INSERT INTO partners (name, role) VALUES (?, 'Клиент')"), {name})
            .lastInsertId()
            .toLongLong();
    }

    // A posted sales invoice of 100,00 and 20 % VAT, dated in the period.
    qint64 invoice() const
    {
        // Quantity and VAT rate are left to their defaults. The credit note test depends on the
        // total these give: 100,00 plus 20 % is the 120,00 EUR it expects to be left on the
        // invoice.
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = app->periodStart;
        // The milliseconds in the name set apart the partners of invoices made at different times.
        in.partnerId = partner(QStringLiteral("Клиент %1").arg(QDateTime::currentMSecsSinceEpoch()));
        in.basis = QStringLiteral("Продажба");
        DocLine line;
        line.description = QStringLiteral("Услуга");
        line.price = Decimal{100 * Decimal::scale};
        in.docLines = {line};
        const IdResult r = DocumentService(db(), test::chief, PostingAccounts::standard()).save(in, true);
        // The function returns a value, so QVERIFY, which returns nothing on failure, cannot be
        // used here. qFatal ends the run with the service's sentence instead.
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

    // Shows the answer's own error sentence when a submission that should succeed is refused.
    // QVERIFY2 marks the test as failed but returns only from this helper, so the caller carries
    // on with its next statement.
    static void expectOk(const QVariantMap &answer)
    {
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
    }

private Q_SLOTS:
    // The template is made once for the whole run, and init() then copies it for each test, so the
    // costly part is not repeated.
    void initTestCase() { fixture.create(true); }
    // QSettings outlives the process, so what the controllers stored there during the run is
    // cleared and the next run does not begin with it.
    void cleanupTestCase() { QSettings().clear(); }

    // Runs before each test function and again before each data row. A failed QVERIFY here makes
    // Qt Test skip the function it was preparing, so no test works on a company that did not open.
    void init()
    {
        app = std::make_unique<AppController>(nullptr);
        // Points the controller at the fixture's folder before a company is opened, the same
        // folder the copy is put in.
        app->companiesDir = companiesDir();
        QVERIFY(app->openCompany(fixture.copy(companiesDir()), false));
    }

    // Destroys the controller after each test or data row, before init() builds the next one on a
    // new copy of the company.
    void cleanup() { app.reset(); }

    // Values the form cannot read are refused with their sentence, before
    // any service is called; nothing changes and no toast is shown.
    void refusedBeforeTheService_data()
    {
        // One row is one submission with one unreadable value. The maps hold just the fields named
        // and do not go through edited(), so the other fields of the form are absent.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("error");
        QTest::newRow("policy threshold") << "policy:edit" << QVariantMap{{"threshold", "петстотин"}}
                                          << "Прагът е сума в евро, например 500,00.";
        QTest::newRow("partner discount") << "partner:new" << QVariantMap{{"name", "А ООД"}, {"discount", "x"}}
                                          << "Невалидна отстъпка.";
        // The limit is stored in whole cents, and 1,234 has three digits after the comma. It is
        // refused, not rounded to 1,23 or read as a thousand.
        QTest::newRow("partner limit") << "partner:new" << QVariantMap{{"name", "А ООД"}, {"limit", "1,234"}}
                                       << "Невалиден кредитен лимит.";
        // The side gives the sign of an opening balance: a credit of 100 is stored as -10000
        // cents. A minus typed into the debit is therefore refused and not turned into a credit.
        QTest::newRow("opening negative") << "opening:new" << QVariantMap{{"account", "501"}, {"debit", "-5"}}
                                          << "Невалидна сума.";
        // Equal amounts on both sides are refused too; they are not netted to a zero balance.
        QTest::newRow("opening both sides")
            << "opening:new" << QVariantMap{{"account", "501"}, {"debit", "100"}, {"credit", "100"}}
            << "Въведете сумата само в дебит или само в кредит.";
        // The space in "10 000" groups thousands and is readable, so the refusal comes from the
        // missing dollar amount alone. The next row gives that amount, but with a minus.
        QTest::newRow("opening currency without its amount")
            << "opening:new" << QVariantMap{{"account", "503"}, {"debit", "10 000"}, {"currency", "USD"}}
            << "Въведете и сумата в USD.";
        QTest::newRow("opening amount in a currency")
            << "opening:new" << QVariantMap{{"account", "503"}, {"debit", "10 000"}, {"currency", "USD"}, {"fxAmount", "-1"}}
            << "Невалидна сума във валута.";
        QTest::newRow("range letter") << "range:new" << QVariantMap{{"type", "ФА"}, {"first", "1a"}, {"last", "9"}}
                                      << "Първият и последният номер са цели числа.";
        // An empty number is an error here, while an empty policy threshold, partner limit or
        // template interval is accepted and has a meaning of its own.
        QTest::newRow("series empty") << "series:ФА" << QVariantMap{{"next", ""}} << "Въведете цяло число.";
        QTest::newRow("rule rate") << "rule:new" << QVariantMap{{"kind", "bank_text"}, {"rate", "двадесет"}}
                                   << "Невалидна ставка на ДДС.";
        // The text has the right shape but February has no 31st day, so the date must exist in the
        // calendar as well as match the pattern. The template end date below is held to the same
        // rule.
        QTest::newRow("template use date") << "template:use" << QVariantMap{{"date", "31.02.2026"}}
                                           << "Датата е във вид дд.мм.гггг.";
        // The last part of this key, and of the credit note's below, is the id of a document.
        // Neither row makes one first, since the bad value is to be refused before the document
        // matters.
        QTest::newRow("template end") << "template:new:1" << QVariantMap{{"name", "Наем"}, {"end", "31.02.2027"}}
                                      << "Последната дата е във вид дд.мм.гггг.";
        QTest::newRow("correction amount") << "correction:new" << QVariantMap{{"amount", "сто"}} << "Невалидна сума.";
        QTest::newRow("note quantity") << "note:credit:1" << QVariantMap{{"qty", ""}, {"price", "5"}}
                                       << "Невалидно количество или цена.";
    }

    void refusedBeforeTheService()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        // Counted before the submission and compared after it, because the "partner:new" rows
        // would add a partner if a bad discount or limit were let through.
        const qint64 partners = scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toLongLong();
        // The spy has to exist before the submission, as it records just the signals sent after it
        // was made.
        QSignalSpy changed(app.get(), &AppController::documentsChanged);
        const QVariantMap answer = submit(key, values);
        QCOMPARE(answer.value("ok"), QVariant(false));
        // QTEST compares with the row's "error" column by itself, which is why that column is not
        // fetched above.
        QTEST(answer.value("error").toString(), "error");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toLongLong(), partners);
    }

    // Objects, units and the accounting policy: saved, edited and read back.
    void masterData()
    {
        expectOk(submit(QStringLiteral("object:new"),
                        {{"code", "М1"}, {"name", "  Магазин   Център "}, {"kind", "store"}, {"active", true}}));
        QCOMPARE(scalar(QStringLiteral("SELECT kind FROM objects WHERE code = 'М1'")).toString(), QStringLiteral("store"));
        const QVariantMap unit = submit(QStringLiteral("unit:new"), {{"code", "пак"}, {"name", "пакет"}, {"active", true}});
        expectOk(unit);
        QCOMPARE(unit.value("message").toString(), QStringLiteral("Мерната единица е записана."));
        // A unit's key ends in its code, not in a row id. The form is read here after the unit was
        // saved, since edited() needs the stored unit to fill in the fields left unchanged.
        expectOk(submit(QStringLiteral("unit:пак"), edited(QStringLiteral("unit:пак"), {{"name", "пакетче"}})));
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM units WHERE code = 'пак'")).toString(), QStringLiteral("пакетче"));

        expectOk(submit(QStringLiteral("policy:edit"), {{"threshold", "500.00"}, {"rateIV", "40"}}));
        AccountingPolicy policy = PolicyService(db(), test::chief).policy();
        // Here the decimal mark is a point, while the form's own example has a comma; both are
        // read. 500.00 becomes 50000 cents.
        QCOMPARE(policy.assetThreshold.cents, 50000);
        // The field "rateIV" ends up under the key "IV" in the policy's rates, as 40 times the
        // Decimal scale.
        QCOMPARE(policy.deprRates.value(QStringLiteral("IV")).value, 40 * Decimal::scale);
        // An empty threshold means zero and replaces the 500,00 saved before; it is neither
        // refused nor taken as "leave unchanged".
        expectOk(submit(QStringLiteral("policy:edit"), {{"threshold", ""}}));
        QCOMPARE(PolicyService(db(), test::chief).policy().assetThreshold.cents, 0);
        // The threshold is valid here, so the refusal has to come from the rate. The test asks for
        // a sentence but does not fix its wording.
        const QVariantMap badRate = submit(QStringLiteral("policy:edit"), {{"threshold", "0"}, {"rateI", "сто"}});
        QCOMPARE(badRate.value("ok"), QVariant(false));
        QVERIFY(!badRate.value("error").toString().isEmpty());
    }

    void accounts()
    {
        // A new account keeps the feature its description seeds.
        expectOk(submit(QStringLiteral("account:new"), edited(QStringLiteral("account:new"),
                                                              {{"code", "49"}, {"name", "Разни"}, {"kind", "group"}})));
        // The two features come by different ways: "partner" from the description "по
        // контрагенти", and "currency" from its own field, given level 2.
        expectOk(submit(QStringLiteral("account:new"),
                        edited(QStringLiteral("account:new"), {{"code", "491"},
                                                               {"name", "Разни дебитори"},
                                                               {"analytics", "по контрагенти"},
                                                               {"f_currency", "2"}})));
        // One service object serves the checks before and after the change below, so featuresOf()
        // has to read the database at each call and keep no earlier answer.
        const AnalyticsService analytics(db(), test::chief);
        QCOMPARE(analytics.featuresOf(QStringLiteral("491")),
                 QSet<QString>({QStringLiteral("partner"), QStringLiteral("currency")}));
        // The same form on the existing account takes its levels as given.
        const QVariantMap change = submit(QStringLiteral("account:491"),
                                          edited(QStringLiteral("account:491"), {{"f_partner", "0"}, {"code", "999"}}));
        // The map also asked for code 999. The account is found by the code in the key and keeps
        // it, as the message naming 491 and the lookup below show.
        expectOk(change);
        QCOMPARE(change.value("message").toString(), QStringLiteral("Сметка 491 е записана."));
        // Level "0" takes the partner feature away, although the description that seeded it is
        // still in the form. The currency, which edited() sent back as the form gave it, stays.
        QCOMPARE(analytics.featuresOf(QStringLiteral("491")), QSet<QString>({QStringLiteral("currency")}));
        // A group keeps no features and is not asked about them.
        expectOk(submit(QStringLiteral("account:49"), edited(QStringLiteral("account:49"), {{"name", "Разни разчети"}})));
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM accounts WHERE code = '49'")).toString(),
                 QStringLiteral("Разни разчети"));

        // When the features cannot be stored, the account stays as it was.
        db().exec(QStringLiteral("CREATE TEMP TRIGGER no_item BEFORE INSERT ON account_features "
                                 "WHEN NEW.feature = 'item' BEGIN SELECT RAISE(ABORT, 'Отказано.'); END"));
        // The trigger lets other features through and aborts just the insert of 'item', which
        // f_item asks for. The new name is sent in the same submission and must be undone together
        // with the features. Being temporary, the trigger goes when the connection closes.
        const QVariantMap refused = submit(QStringLiteral("account:491"),
                                           edited(QStringLiteral("account:491"), {{"name", "Друго"}, {"f_item", "1"}}));
        QCOMPARE(refused.value("ok"), QVariant(false));
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM accounts WHERE code = '491'")).toString(),
                 QStringLiteral("Разни дебитори"));
        // The same failure for a new account: the count of zero below proves that the row for 492
        // was not left behind without its features.
        const QVariantMap refusedNew = submit(
            QStringLiteral("account:new"),
            edited(QStringLiteral("account:new"), {{"code", "492"}, {"name", "Нова"}, {"f_item", "2"}}));
        QCOMPARE(refusedNew.value("ok"), QVariant(false));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = '492'")).toInt(), 0);
    }

    void partners()
    {
        // The fields are chosen so that what is stored differs from what was typed: spare spaces
        // in the name, no country, a decimal comma in the discount, and a limit in whole euros.
        const QVariantMap made = submit(QStringLiteral("partner:new"),
                                        edited(QStringLiteral("partner:new"), {{"name", " Нов   клиент ООД "},
                                                                                {"country", ""},
                                                                                {"discount", "2,5"},
                                                                                {"term", "2"},
                                                                                {"limit", "1000"},
                                                                                {"currency", "USD"},
                                                                                {"language", "en"}}));
        expectOk(made);
        // The message gives the name as stored, with outer spaces trimmed and inner ones reduced
        // to one. The query below finds the partner by that same name.
        QCOMPARE(made.value("message").toString(), QStringLiteral("Контрагентът Нов клиент ООД е записан."));
        QSqlQuery q = db().exec(QStringLiteral("SELECT country, discount_micros, payment_term_id, credit_limit_cents, "
                                               "currency, language, id FROM partners WHERE name = 'Нов клиент ООД'"));
        QVERIFY(q.next());
        // An empty country is stored as BG.
        QCOMPARE(q.value(0).toString(), QStringLiteral("BG"));
        // The discount is kept in millionths of a percent point, so 2,5 becomes 2500000. The limit
        // is kept in cents, so 1000 becomes 100000.
        QCOMPARE(q.value(1).toLongLong(), 2500000);
        QCOMPARE(q.value(2).toLongLong(), 2);
        QCOMPARE(q.value(3).toLongLong(), 100000);
        QCOMPARE(q.value(4).toString(), QStringLiteral("USD"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("en"));
        const qint64 id = q.value(6).toLongLong();
        // Ends the open SELECT before the submissions below write to the same table on the same
        // connection.
        q.finish();

        // The euro is stored as none; an empty limit clears the limit.
        const QString key = QStringLiteral("partner:%1").arg(id);
        expectOk(submit(key, edited(key, {{"currency", "EUR"}, {"limit", ""}})));
        QVERIFY(scalar(QStringLiteral("SELECT currency FROM partners WHERE id = ?"), {id}).isNull());
        QVERIFY(scalar(QStringLiteral("SELECT credit_limit_cents FROM partners WHERE id = ?"), {id}).isNull());
        // Submits the form exactly as it reads after the save. What the form shows for an unset
        // currency and an unset limit must be accepted when it comes back.
        expectOk(submit(key, edited(key, {})));
        // The last VIES answer stays while the VAT number does, and goes with it.
        db().exec(QStringLiteral("UPDATE partners SET vat_number = 'BG175074752', eik = '175074752', "
                                 "vies_status = 'valid' WHERE id = ?"),
                  {id});
        // The city is not part of what was checked, so the stored answer survives although the
        // whole form, VAT number included, is submitted again.
        expectOk(submit(key, edited(key, {{"city", "Русе"}})));
        QCOMPARE(scalar(QStringLiteral("SELECT vies_status FROM partners WHERE id = ?"), {id}).toString(),
                 QStringLiteral("valid"));
        expectOk(submit(key, edited(key, {{"vat", ""}})));
        QVERIFY(scalar(QStringLiteral("SELECT vies_status FROM partners WHERE id = ?"), {id}).isNull());
        // Five saves of this partner have gone through by now and just two entries of this kind
        // are expected. A save therefore does not write one merely because it happened.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'Документите за%'"),
                        {})
                     .toLongLong(),
                 2);

        // A Belfast address entered as GB is kept as XI, and the form says so.
        const QVariantMap belfast =
            submit(QStringLiteral("partner:new"), edited(QStringLiteral("partner:new"), {{"name", "Mary Kelly"},
                                                                                         {"country", "GB"},
                                                                                         {"city", "Belfast BT1 5GS"}}));
        expectOk(belfast);
        // The usual confirmation comes first and the remark about the address follows in the same
        // message, so the user learns that the country stored is not the one entered.
        QCOMPARE(belfast.value("message").toString(),
                 QStringLiteral("Контрагентът Mary Kelly е записан. Адресът е в Северна Ирландия: държавата е записана "
                                "като XI, която за стоките е в ЕС, а за услугите е част от Обединеното кралство (ЗДДС, "
                                "чл. 168а)."));
        QCOMPARE(scalar(QStringLiteral("SELECT country FROM partners WHERE name = 'Mary Kelly'")).toString(),
                 QStringLiteral("XI"));
        // With a GB number it is said what that number means for goods.
        const QVariantMap gbNumber = submit(
            QStringLiteral("partner:new"),
            edited(QStringLiteral("partner:new"),
                   {{"name", "Kelly Ltd"}, {"country", "GB"}, {"vat", "GB999999973"}, {"city", "Belfast BT1 5GS"}}));
        expectOk(gbNumber);
        // Only the end of the message is compared. It starts with the last words of the address
        // remark, which proves that the sentence about the number is added after that remark and
        // does not replace it.
        QVERIFY2(gbNumber.value("message").toString().endsWith(
                     QStringLiteral("(ЗДДС, чл. 168а). С ИН по ДДС от Великобритания стоките, изпратени до него, се "
                                    "облагат тук: вътреобщностна доставка с 0 % е само към номера му с XI (ЗДДС, чл. "
                                    "7, ал. 1).")),
                 qPrintable(gbNumber.value("message").toString()));
    }

    // A partner whose later steps fail leaves nothing behind: neither the
    // partner nor its currency or terms.
    void partnerKeptWhole_data()
    {
        // The values can be read as numbers, unlike those of refusedBeforeTheService(), and are
        // refused by a later check: no such price list or term, or a number out of range. Two rows
        // also set USD, so that a currency kept from a half-finished save would show.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("error");
        QTest::newRow("price list") << QVariantMap{{"pricelist", "999"}} << "Няма такава ценова листа.";
        QTest::newRow("discount") << QVariantMap{{"discount", "120"}} << "Отстъпката е от 0 до 100 %.";
        QTest::newRow("term") << QVariantMap{{"term", "999"}, {"currency", "USD"}} << "Няма такова условие на плащане.";
        QTest::newRow("limit") << QVariantMap{{"limit", "-5"}, {"currency", "USD"}}
                               << "Кредитният лимит не може да е отрицателен.";
    }

    void partnerKeptWhole()
    {
        QFETCH(QVariantMap, changes);
        // The changes go over the form's defaults and the name is put in last, so one data row
        // serves both a new partner and an existing one.
        QVariantMap values = edited(QStringLiteral("partner:new"), changes);
        values.insert(QStringLiteral("name"), QStringLiteral("Цял или никакъв ООД"));
        const QVariantMap fresh = submit(QStringLiteral("partner:new"), values);
        QCOMPARE(fresh.value("ok"), QVariant(false));
        QTEST(fresh.value("error").toString(), "error");
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM partners WHERE name = 'Цял или никакъв ООД'")).toInt(), 0);

        // The second half repeats the refusal on a partner that already exists. It is inserted by
        // SQL with no currency, so its state before the submission is known exactly.
        const qint64 id = partner(QStringLiteral("Стар клиент"));
        const QString key = QStringLiteral("partner:%1").arg(id);
        values = edited(key, changes);
        values.insert(QStringLiteral("name"), QStringLiteral("Преименуван"));
        QCOMPARE(submit(key, values).value("ok"), QVariant(false));
        // Name and currency are compared as one text. Nothing after the slash means the currency
        // is still unset; a save that had kept both changes would read "Преименуван/USD".
        QCOMPARE(scalar(QStringLiteral("SELECT name || '/' || COALESCE(currency, '') FROM partners WHERE id = ?"), {id})
                     .toString(),
                 QStringLiteral("Стар клиент/"));
    }

    // Opening balances as they are entered, moved to another account, turned into dollars and
    // back, and owed by an employee. The steps build on one another, so their order matters.
    void openingBalances()
    {
        // Balances belong to a year. It is taken from the open period, so the test does not depend
        // on the date it runs.
        const int year = app->periodStart.year();
        const qint64 client = partner(QStringLiteral("Клиент ООД"));
        const QVariantMap made = submit(QStringLiteral("opening:new"),
                                        {{"account", "411"}, {"partner", QString::number(client)}, {"debit", "100"}});
        expectOk(made);
        QCOMPARE(made.value("message").toString(), QStringLiteral("Началното салдо по сметка 411 е записано."));
        // "0" is the form's value for no partner. The amount is on the credit side, which makes it
        // negative when stored.
        expectOk(submit(QStringLiteral("opening:new"), {{"account", "501"}, {"partner", "0"}, {"credit", "100"}}));
        const OpeningBalanceService service(db(), test::chief);
        QList<OpeningBalance> rows = service.balances(year);
        // The checks below go by position: 411 is first and the other balance second. That second
        // row stays at index 1 while it moves from 501 to 503, since both codes come after 411.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).amount.cents, 10000);
        QCOMPARE(rows.at(1).amount.cents, -10000);
        // Moved to another account: the old row goes.
        const QString key = QStringLiteral("opening:%1").arg(rows.at(1).id);
        // Only the account is changed. The credit of 100 comes back from the form, and the count
        // of two below proves that the balance was moved and not copied.
        expectOk(submit(key, edited(key, {{"account", "503"}})));
        // Read again because the move leaves a row with an id of its own; the keys used from here
        // on are built from this list and not from the earlier one.
        rows = service.balances(year);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).accountCode, QStringLiteral("503"));
        QCOMPARE(rows.at(1).amount.cents, -10000);
        // Moved to an account that takes no balance: the old row stays.
        const QString moved = QStringLiteral("opening:%1").arg(rows.at(1).id);
        const QVariantMap refused = submit(moved, edited(moved, {{"account", "702"}}));
        QCOMPARE(refused.value("ok"), QVariant(false));
        QCOMPARE(refused.value("error").toString(), QStringLiteral("Сметките за разходи и приходи нямат начално салдо."));
        // The refusal must leave the balance where it was. Had the old row been removed before the
        // new account was checked, one row would be left.
        rows = service.balances(year);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).accountCode, QStringLiteral("503"));
        // Money in dollars on the form: 11 000 USD held at 10 000,00 EUR,
        // the dollars on the euro's side.
        const QString dollars = QStringLiteral("opening:%1").arg(rows.at(1).id);
        // The dollar amount is typed without a sign and takes that of the side the euro is on: 11
        // 000,00 in credit is stored as -1100000 cents, next to -1000000 for the euro.
        expectOk(submit(dollars, edited(dollars, {{"credit", "10 000,00"}, {"currency", "USD"}, {"fxAmount", "11 000,00"}})));
        rows = service.balances(year);
        QCOMPARE(rows.at(1).currency, QStringLiteral("USD"));
        QCOMPARE(rows.at(1).fxAmount.cents, -1100000);
        QCOMPARE(rows.at(1).amount.cents, -1000000);
        // Going back to the euro means an empty currency in the stored balance, not "EUR". The
        // dollar amount is emptied with it.
        expectOk(submit(dollars, edited(dollars, {{"currency", "EUR"}, {"fxAmount", ""}})));
        QCOMPARE(service.balances(year).at(1).currency, QString());

        // An advance owed since before the books is the employee's on 422,
        // never a partner's too.
        db().exec(QStringLiteral("INSERT INTO employees (name, hired_on, salary_cents) VALUES ('Георги Колев', '2025-01-01', 200000)"));
        // The id is taken as text because form values are submitted as text.
        const QString employee = db().scalar(QStringLiteral("SELECT MAX(id) FROM employees")).toString();
        // The account may already be in the template's chart, and then the insert is ignored and
        // the existing one is used.
        db().exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('422', 'Подотчетни лица', 'active_passive')"));
        expectOk(submit(QStringLiteral("opening:new"), {{"account", "422"}, {"partner", "0"}, {"employee", employee}, {"debit", "300"}}));
        // The partner is a real one and so is the employee, so it is the pair that is refused and
        // not an unknown id.
        QCOMPARE(submit(QStringLiteral("opening:new"),
                        {{"account", "422"}, {"partner", QString::number(client)}, {"employee", employee}, {"debit", "1"}})
                     .value("error")
                     .toString(),
                 QStringLiteral("Посочете или контрагент, или подотчетно лице."));
        bool found = false;
        // There are more than two balances now and 422 sorts among them, so the row is searched
        // for by account, employee and amount: 300 in debit is 30000 cents.
        for (const OpeningBalance &b : service.balances(year))
            found = found || (b.accountCode == QStringLiteral("422") && b.employeeName == QStringLiteral("Георги Колев")
                              && b.amount.cents == 30000);
        QVERIFY(found);
    }

    // A record deleted while its form was open is refused with the
    // service's sentence, never reported as saved, and nothing comes back.
    void deletedMeanwhile_data()
    {
        // The kind picks the branch of deletedMeanwhile() that creates the record, and the error
        // is the sentence expected once that record is gone.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("partner") << "partner" << "Няма такъв контрагент.";
        QTest::newRow("account") << "account" << "Няма сметка 4999.";
        QTest::newRow("unit") << "unit" << "Няма мярка „кут“.";
        QTest::newRow("object") << "object" << "Няма такъв обект.";
        QTest::newRow("rule") << "rule" << "Правилото не съществува.";
        QTest::newRow("template") << "template" << "Шаблонът не съществува.";
        QTest::newRow("dimension") << "dimension" << "Няма такъв аналитичен признак.";
        // Through the form, a missing value is answered with the sentence of a missing dimension.
        // The value's own sentence comes from saveValue(), called directly in dimensionsAndMap().
        QTest::newRow("dimvalue") << "dimvalue" << "Няма такъв аналитичен признак.";
        QTest::newRow("opening") << "opening" << "Записът не съществува.";
    }

    // Each branch creates one record and sets its form key and table. The common part then reads
    // the form, deletes the record and submits what was read, in that order, as happens when
    // someone else deletes it while the dialog is open.
    void deletedMeanwhile()
    {
        QFETCH(QString, kind);
        QString key;
        QString table;
        if (kind == QLatin1String("partner")) {
            key = QStringLiteral("partner:%1").arg(partner(QStringLiteral("Изчезващ ООД")));
            table = QStringLiteral("partners");
        } else if (kind == QLatin1String("account")) {
            expectOk(submit(QStringLiteral("account:new"), edited(QStringLiteral("account:new"),
                                                                  {{"code", "4999"}, {"name", "Временна"}})));
            key = QStringLiteral("account:4999");
            table = QStringLiteral("accounts");
        } else if (kind == QLatin1String("unit")) {
            expectOk(submit(QStringLiteral("unit:new"), {{"code", "кут"}, {"name", "кутия"}, {"active", true}}));
            // The key is known without a query because a unit, like an account, goes by its code.
            // The other branches look up the new row's id.
            key = QStringLiteral("unit:кут");
            table = QStringLiteral("units");
        } else if (kind == QLatin1String("object")) {
            expectOk(submit(QStringLiteral("object:new"), {{"code", "С1"}, {"name", "Склад"}, {"kind", "warehouse"}}));
            key = QStringLiteral("object:%1").arg(scalar(QStringLiteral("SELECT MAX(id) FROM objects")).toLongLong());
            table = QStringLiteral("objects");
        } else if (kind == QLatin1String("rule")) {
            expectOk(submit(QStringLiteral("rule:new"), {{"kind", "bank_text"}, {"match", "лихва"}, {"credit", ""},
                                                         {"debit", "629"}, {"active", true}}));
            key = QStringLiteral("rule:%1").arg(scalar(QStringLiteral("SELECT MAX(id) FROM posting_rules")).toLongLong());
            table = QStringLiteral("posting_rules");
        } else if (kind == QLatin1String("template")) {
            // A template is made from a document, so an invoice has to be posted first and its id
            // goes into the key.
            const qint64 doc = invoice();
            expectOk(submit(QStringLiteral("template:new:%1").arg(doc), {{"name", "Месечна"}, {"day", "5"}}));
            key = QStringLiteral("template:%1").arg(scalar(QStringLiteral("SELECT MAX(id) FROM doc_templates")).toLongLong());
            table = QStringLiteral("doc_templates");
        } else if (kind == QLatin1String("dimension") || kind == QLatin1String("dimvalue")) {
            // A value needs its dimension, so both kinds create one. For "dimvalue" the key and
            // the table are then set again to point at the value, and the dimension itself stays.
            expectOk(submit(QStringLiteral("dimension:new"), {{"code", "РЦ"}, {"name", "Център"}, {"active", true}}));
            const qint64 dim = scalar(QStringLiteral("SELECT MAX(id) FROM dimensions")).toLongLong();
            key = QStringLiteral("dimension:%1").arg(dim);
            table = QStringLiteral("dimensions");
            if (kind == QLatin1String("dimvalue")) {
                expectOk(submit(QStringLiteral("dimvalue:new:%1").arg(dim), {{"code", "1"}, {"name", "Едно"}}));
                key = QStringLiteral("dimvalue:%1")
                          .arg(scalar(QStringLiteral("SELECT MAX(id) FROM dimension_values")).toLongLong());
                table = QStringLiteral("dimension_values");
            }
        } else {
            // The last kind, "opening". It is the one balance in this fresh company, so first()
            // finds it.
            expectOk(submit(QStringLiteral("opening:new"), {{"account", "501"}, {"debit", "10"}}));
            key = QStringLiteral("opening:%1")
                      .arg(OpeningBalanceService(db(), test::chief).balances(app->periodStart.year()).first().id);
            table = QStringLiteral("opening_balances");
        }
        // Must come before the delete, since the form takes its values from the stored record. A
        // balance has no name to change, so its debit is changed instead.
        const QVariantMap values = edited(key, kind == QLatin1String("opening") ? QVariantMap{{"debit", "20"}}
                                                                                : QVariantMap{{"name", "Нещо друго"}});
        // Counted while the record still exists, so the count after the submission must be exactly
        // one lower. A save that put the record back would give the old count again.
        const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
        // Accounts and units are deleted by code because their keys hold no row id: idOfKey()
        // would turn "unit:кут" into 0. The balances can be emptied whole, as the test made just
        // one.
        if (table == QLatin1String("opening_balances"))
            db().exec(QStringLiteral("DELETE FROM opening_balances"));
        else if (table == QLatin1String("accounts"))
            db().exec(QStringLiteral("DELETE FROM accounts WHERE code = '4999'"));
        else if (table == QLatin1String("units"))
            db().exec(QStringLiteral("DELETE FROM units WHERE code = 'кут'"));
        else
            db().exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {idOfKey(key)});
        // Made after the record was created, so toasts from that step are not counted and zero
        // refers to the refused submission alone.
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QVariantMap answer = submit(key, values);
        QCOMPARE(answer.value("ok"), QVariant(false));
        QTEST(answer.value("error").toString(), "error");
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong(), before - 1);
        QCOMPARE(toasts.count(), 0);
    }

    // The next number of a document type, number ranges set aside for it, and posting rules with
    // their VAT rate.
    void numberingAndRules()
    {
        const QVariantMap series = submit(QStringLiteral("series:ФА"), {{"next", "100"}});
        expectOk(series);
        QCOMPARE(series.value("message").toString(), QStringLiteral("Следващият номер на ФА е 100."));
        QCOMPARE(scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'ФА'")).toLongLong(), 100);
        // Both ends are whole numbers and pass the form's reading, but the range ends before it
        // starts: 900 to 800. The same name is used below, which works because this one stored
        // nothing.
        const QVariantMap backwards = submit(QStringLiteral("range:new"),
                                             {{"type", "ФА"}, {"name", "Обект 2"}, {"first", "900"}, {"last", "800"}});
        QCOMPARE(backwards.value("ok"), QVariant(false));
        expectOk(submit(QStringLiteral("range:new"),
                        {{"type", "ФА"}, {"name", "Обект 2"}, {"first", "5000"}, {"last", "5999"}}));

        // The rate may be typed with or without a space before the percent sign, and both must
        // give 20 times the Decimal scale. Each round creates the partner whose name its rule
        // matches.
        for (const QString &rate : {QStringLiteral("20%"), QStringLiteral("20 %")}) {
            partner(QStringLiteral("Доставчик ") + rate);
            expectOk(submit(QStringLiteral("rule:new"), {{"kind", "partner"},
                                                         {"match", QStringLiteral("Доставчик ") + rate},
                                                         {"debit", "602"},
                                                         {"rate", rate},
                                                         {"active", true}}));
            const qint64 id = scalar(QStringLiteral("SELECT MAX(id) FROM posting_rules")).toLongLong();
            // With value_or() a missing rate compares as zero and fails the check with a readable
            // number, where reading an empty optional would be undefined.
            QCOMPARE(PostingRuleService(db(), test::chief).rule(id)->vatRate.value_or(Decimal{}).value, 20 * Decimal::scale);
        }
        const qint64 id = scalar(QStringLiteral("SELECT MAX(id) FROM posting_rules")).toLongLong();
        const QString key = QStringLiteral("rule:%1").arg(id);
        expectOk(submit(key, edited(key, {{"rate", ""}, {"note", "Доставка"}})));
        // Emptying the field leaves the rule with no rate at all, which is not the same as a rate
        // of 0 %.
        QVERIFY(!PostingRuleService(db(), test::chief).rule(id)->vatRate);
    }

    // The forms that start from a posted document or produce a new one: templates, corrections,
    // and credit and debit notes. They share one invoice.
    void templatesCorrectionsAndNotes()
    {
        const qint64 doc = invoice();
        const QVariantMap made = submit(QStringLiteral("template:new:%1").arg(doc),
                                        {{"name", "Абонамент"}, {"day", "5"}, {"interval", ""}, {"active", true}});
        expectOk(made);
        QCOMPARE(made.value("message").toString(), QStringLiteral("Шаблонът „Абонамент“ е записан."));
        const qint64 templ = scalar(QStringLiteral("SELECT MAX(id) FROM doc_templates")).toLongLong();
        // The interval was submitted empty and is stored as one month.
        QCOMPARE(TemplateService(db(), test::chief).templ(templ)->intervalMonths, 1);
        const QString key = QStringLiteral("template:%1").arg(templ);
        expectOk(submit(key, edited(key, {{"interval", "3"}, {"end", "31.12.2030"}})));
        QCOMPARE(TemplateService(db(), test::chief).templ(templ)->endDate, QDate(2030, 12, 31));
        // The edit form changes the schedule, and the template must still point at the invoice it
        // was made from.
        QCOMPARE(TemplateService(db(), test::chief).templ(templ)->documentId, doc);

        // Submitted with the form's own values and no changes, so the defaults it offers must be
        // enough to make a document.
        const QVariantMap used = submit(QStringLiteral("template:use"),
                                        edited(QStringLiteral("template:use"), {}));
        expectOk(used);
        // The answer's id is that of the new document; being higher than the invoice's, it cannot
        // be the invoice itself.
        QVERIFY(used.value("id").toLongLong() > doc);

        // The month before the open period, so the error corrected lies in an earlier one. The
        // form takes it as month and year, with no leading zero in the month.
        const QDate last = app->periodStart.addMonths(-1);
        QVariantMap correction = edited(QStringLiteral("correction:new"),
                                        {{"reason", "Пропусната такса"}, {"debit", "629"}, {"credit", "503"},
                                         {"amount", "12,50"}, {"period", last.toString(QStringLiteral("M.yyyy"))}});
        const QVariantMap corrected = submit(QStringLiteral("correction:new"), correction);
        expectOk(corrected);
        QCOMPARE(corrected.value("message").toString(),
                 QStringLiteral("Корекцията е създадена като чернова. Проверете я и я осчетоводете."));
        // Creating a correction does not post it, which is what the message above asks the user to
        // do after checking it.
        QCOMPARE(scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {corrected.value("id")}).toString(),
                 QStringLiteral("draft"));
        // Through the equity, the account of the expense an error of the year
        // before belongs to goes with it, for the income statement of its year.
        const QVariantMap throughEquity = submit(
            QStringLiteral("correction:new"),
            edited(QStringLiteral("correction:new"),
                   {{"reason", "Неосчетоводена такса"}, {"debit", "122"}, {"credit", "503"}, {"amount", "12,50"},
                    {"period", QStringLiteral("12.%1").arg(app->periodStart.year() - 1)}, {"result", "629"}}));
        // The answer's id is the document's, and the correction's own row is found through it.
        // Account 629 is stored there beside the entry, which itself goes between 122 and 503.
        expectOk(throughEquity);
        QCOMPARE(scalar(QStringLiteral("SELECT result_account FROM corrections WHERE document_id = ?"),
                        {throughEquity.value("id")})
                     .toString(),
                 QStringLiteral("629"));

        // A credit note beyond what the invoice has left: the service's sentence.
        const QString note = QStringLiteral("note:credit:%1").arg(doc);
        // The price is just one euro too high: 101,00 plus 20 % is 121,20, against 120,00 left.
        // The comparison is thus made on totals with VAT.
        const QVariantMap beyond = submit(note, edited(note, {{"reason", "Отстъпка"}, {"text", "Отстъпка"}, {"price", "101"}}));
        QCOMPARE(beyond.value("ok"), QVariant(false));
        QCOMPARE(beyond.value("error").toString(),
                 QStringLiteral("Известието е за 121,20 EUR, а от фактурата остават 120,00 EUR."));
        // Comes after the refused note on the same invoice, whose amount must not have been used
        // up by it. The rate is sent empty and is accepted.
        const QVariantMap issued = submit(note, edited(note, {{"reason", "Отстъпка"}, {"text", "Отстъпка"}, {"qty", "2"}, {"price", "10"},
                                                              {"rate", ""}}));
        expectOk(issued);
        QCOMPARE(issued.value("message").toString(), QStringLiteral("Кредитното известие е издадено."));
        // Two at 10,00 make a base of 20,00, stored as -2000 cents: a credit note keeps its
        // amounts negative although they are typed as positive.
        QCOMPARE(scalar(QStringLiteral("SELECT vat_base_cents FROM documents WHERE id = ?"), {issued.value("id")})
                     .toLongLong(),
                 -2000);
        // The same invoice takes a debit note after a credit note, under a key that differs only
        // in the word for the kind.
        const QString debit = QStringLiteral("note:debit:%1").arg(doc);
        const QVariantMap raised = submit(debit, edited(debit, {{"reason", "Доначисляване"}, {"text", "Доплащане"}, {"price", "5"}}));
        expectOk(raised);
        QCOMPARE(raised.value("message").toString(), QStringLiteral("Дебитното известие е издадено."));
    }

    void dimensionsAndMap()
    {
        expectOk(submit(QStringLiteral("dimension:new"), {{"code", "ПР"}, {"name", "Проект"}, {"active", true}}));
        const qint64 dim = scalar(QStringLiteral("SELECT MAX(id) FROM dimensions")).toLongLong();
        // For a new value the key carries the id of its dimension, while for an existing one, as
        // in the edit below, it carries the id of the value.
        const QVariantMap value = submit(QStringLiteral("dimvalue:new:%1").arg(dim),
                                         {{"code", "А"}, {"name", "Алфа"}, {"active", true}});
        expectOk(value);
        QCOMPARE(value.value("message").toString(), QStringLiteral("Стойността „Алфа“ е записана."));
        const qint64 valueId = scalar(QStringLiteral("SELECT MAX(id) FROM dimension_values")).toLongLong();
        const QString key = QStringLiteral("dimvalue:%1").arg(valueId);
        expectOk(submit(key, edited(key, {{"name", "Алфа 2"}})));
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM dimension_values WHERE id = ?"), {valueId}).toString(),
                 QStringLiteral("Алфа 2"));

        // A value removed meanwhile is not "changed" under its old id.
        db().exec(QStringLiteral("DELETE FROM dimension_values WHERE id = ?"), {valueId});
        // Calls the service directly, with the dimension still there, so that the missing value
        // alone is the reason for the refusal. The count below proves that the save did not insert
        // it anew.
        QCOMPARE(AnalyticsService(db(), test::chief).saveValue(valueId, dim, QStringLiteral("А"), QStringLiteral("Алфа"), true).error,
                 QStringLiteral("Няма такава стойност на признака."));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM dimension_values")).toInt(), 0);

        // Maps an old account to a new one. The map alone moves no money; the transfer further
        // down does that for the balance the old account holds.
        const QVariantMap map = submit(QStringLiteral("accmap:new"), {{"old", "421"}, {"new", "461"}, {"note", ""}});
        expectOk(map);
        QCOMPARE(map.value("message").toString(), QStringLiteral("Съответствието 421 → 461 е записано."));
        // A balance to move: 421 owes 50,00 to the cash desk.
        QVERIFY(OpeningBalanceService(db(), test::chief).set(app->periodStart.year(), QStringLiteral("421"), 0, Money{-5000}).ok());
        // The other side of the 50,00, in debit: -5000 and 5000 cents add up to zero, so the
        // opening balances stay equal.
        QVERIFY(OpeningBalanceService(db(), test::chief).set(app->periodStart.year(), QStringLiteral("501"), 0, Money{5000}).ok());
        // Takes the form as it is offered, so the transfer rests on the map and the balances saved
        // above. Both must be in place before the form is read.
        const QVariantMap draft = submit(QStringLiteral("maptransfer"), edited(QStringLiteral("maptransfer"), {}));
        expectOk(draft);
        QCOMPARE(draft.value("message").toString(),
                 QStringLiteral("Ордерът за прехвърляне е записан като чернова в „Операции“."));
        QCOMPARE(scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {draft.value("id")}).toString(),
                 QStringLiteral("draft"));
    }

private:
    // Takes what follows the first colon, so "partner:12" gives 12. Text that is not a number
    // gives 0, so keys ending in a code or with "new" in the middle do not fit. It stands outside
    // the slots so that Qt Test does not run it as a test.
    static qint64 idOfKey(const QString &key) { return key.mid(key.indexOf(QLatin1Char(':')) + 1).toLongLong(); }
};

} // namespace

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc has to be included here, after the class it refers to.
BRINMARK_GUI_TEST(TestLedgerSetupSubmit)
#include "tst_ledger_setup_submit.moc"
