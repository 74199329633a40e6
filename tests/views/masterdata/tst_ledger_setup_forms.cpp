#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRuleService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/sales/ReceivablesService.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "data/DocumentRepository.h"

#include "LedgerFixture.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::forms;

namespace {

const QString chief = QStringLiteral("Яна Главна");

QVariantMap fieldOf(const QVariantMap &form, const QString &key)
{
    for (const QVariant &field : form.value(QStringLiteral("fields")).toList()) {
        if (field.toMap().value(QStringLiteral("key")).toString() == key)
            return field.toMap();
    }
    return {};
}

QString valueOf(const QVariantMap &form, const QString &key)
{
    return fieldOf(form, key).value(QStringLiteral("value")).toString();
}

// "key:type" of every field, in order.
QString shapeOf(const QVariantMap &form)
{
    QStringList shape;
    for (const QVariant &field : form.value(QStringLiteral("fields")).toList())
        shape.append(field.toMap().value(QStringLiteral("key")).toString() + QLatin1Char(':')
                     + field.toMap().value(QStringLiteral("type")).toString());
    return shape.join(QLatin1Char(' '));
}

QStringList optionValues(const QVariantMap &field)
{
    QStringList values;
    for (const QVariant &option : field.value(QStringLiteral("options")).toList())
        values.append(option.toMap().value(QStringLiteral("value")).toString());
    return values;
}

QStringList optionTexts(const QVariantMap &field)
{
    QStringList texts;
    for (const QVariant &option : field.value(QStringLiteral("options")).toList())
        texts.append(option.toMap().value(QStringLiteral("text")).toString());
    return texts;
}

} // namespace

// The forms of the master data and the ledger set-up: accounts, partners,
// units, objects, policy, opening balances, templates, corrections, notes,
// number series, posting rules, dimensions and the account map.
class TestLedgerSetupForms : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    int files = 0;
    QDate period{2026, 3, 1};
    QDate today{2026, 3, 17};

    FormContext context() const { return FormContext{*db, chief, QStringLiteral("Проба ООД"), period, today}; }
    QVariantMap form(const QString &key) const { return formFor(context(), key); }

    qint64 item(const QString &code, const QString &name) const
    {
        return db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, kind, "
                                       "sale_price_micros) VALUES (?, ?, 'бр', '304', 'service', 0)"),
                        {code, name})
            .lastInsertId()
            .toLongLong();
    }

    qint64 partner(const QString &name) const
    {
        return db->exec(QStringLiteral("INSERT INTO partners (name, role) VALUES (?, 'Клиент')"), {name})
            .lastInsertId()
            .toLongLong();
    }

    // A posted sales invoice of 05.03.2026: three units of item A at 10,00,
    // a line without an item, and one unit of item B at 5,00.
    qint64 invoice(const QString &basis = QStringLiteral("Продажба")) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 3, 5);
        in.partnerId = partner(QStringLiteral("Клиент ") + QString::number(qHash(basis)));
        in.basis = basis;
        DocLine a;
        a.itemId = item(QStringLiteral("A") + QString::number(qHash(basis)), QStringLiteral("Услуга А"));
        a.description = QStringLiteral("Услуга А");
        a.quantity = Decimal{3 * Decimal::scale};
        a.unit = QStringLiteral("бр");
        a.price = Decimal{10 * Decimal::scale};
        DocLine free;
        free.description = QStringLiteral("Доставка");
        free.price = Decimal{2 * Decimal::scale};
        DocLine b = a;
        b.itemId = item(QStringLiteral("B") + QString::number(qHash(basis)), QStringLiteral("Услуга Б"));
        b.description = QStringLiteral("Услуга Б");
        b.quantity = Decimal{Decimal::scale};
        b.price = Decimal{5 * Decimal::scale};
        in.docLines = {a, free, b};
        const IdResult r = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

private Q_SLOTS:
    void init()
    {
        period = QDate(2026, 3, 1);
        today = QDate(2026, 3, 17);
        db = Database::open(dir.filePath(QStringLiteral("c%1.bmk").arg(++files)));
        CompanyInfo info;
        info.name = QStringLiteral("Проба ООД");
        // Registered for VAT: its invoices charge VAT.
        info.vatNumber = QStringLiteral("BG123456786");
        const IdResult created =
            CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
        QVERIFY2(created.ok(), qPrintable(created.error));
    }

    void cleanup() { db.reset(); }

    // Every kind: the fields, in order, with their keys and types.
    void fieldsOfEveryKind_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shape");
        const QString features = QStringLiteral(" f_partner:combo f_quantity:combo f_currency:combo f_item:combo "
                                                "f_employee:combo");
        QTest::newRow("account") << "account:new"
                                 << "code:text kind:combo name:text analytics:combo active:check" + features;
        QTest::newRow("partner") << "partner:new"
                                 << "name:text role:combo country:text eik:text vat:text city:text iban:text "
                                    "address:text pricelist:combo discount:text term:combo currency:combo "
                                    "language:combo limit:text email:text active:check";
        QTest::newRow("unit") << "unit:new" << "code:text name:text active:check";
        QTest::newRow("object") << "object:new" << "code:text kind:combo name:text address:text active:check";
        QTest::newRow("policy") << "policy:edit"
                                << "threshold:text rateI:text rateII:text rateIII:text rateIV:text rateV:text "
                                   "rateVI:text rateVII:text";
        QTest::newRow("opening") << "opening:new" << "account:combo partner:combo employee:combo debit:text credit:text currency:combo fxAmount:text";
        QTest::newRow("template use") << "template:use" << "template:combo date:text";
        QTest::newRow("template") << "template:new"
                                  << "name:text monthly:check day:text interval:combo end:text active:check";
        QTest::newRow("correction") << "correction:new"
                                    << "date:text period:text reason:text debit:combo credit:combo amount:text "
                                       "partner:combo result:combo";
        QTest::newRow("credit note") << "note:credit:{invoice}"
                                     << "date:text rate:combo reason:text item:combo text:text qty:text price:text";
        QTest::newRow("debit note") << "note:debit:{invoice}"
                                    << "date:text rate:combo reason:text item:combo text:text qty:text price:text";
        QTest::newRow("range") << "range:new" << "type:combo name:text first:text last:text";
        QTest::newRow("series") << "series:ФА" << "next:text";
        QTest::newRow("rule") << "rule:new"
                              << "kind:combo match:text debit:combo credit:combo rate:text note:text active:check";
        QTest::newRow("dimension") << "dimension:new" << "code:text active:check name:text";
        QTest::newRow("dimvalue") << "dimvalue:new:1" << "code:text active:check name:text";
        QTest::newRow("accmap") << "accmap:new" << "old:combo new:combo note:text";
        QTest::newRow("maptransfer") << "maptransfer" << "date:text post:check";
    }

    void fieldsOfEveryKind()
    {
        QFETCH(QString, key);
        if (key.contains(QLatin1String("{invoice}")))
            key.replace(QStringLiteral("{invoice}"), QString::number(invoice()));
        const QVariantMap descriptor = form(key);
        QTEST(shapeOf(descriptor), "shape");
        QVERIFY(formKindBuilt(FormKey::split(key).kind));
        QVERIFY(descriptor.value(QStringLiteral("closable")).toBool());
    }

    void accountForms()
    {
        const QVariantMap fresh = form(QStringLiteral("account:new"));
        QCOMPARE(fresh.value("title").toString(), QStringLiteral("Нова сметка"));
        QCOMPARE(fieldOf(fresh, "code").value("readOnly"), QVariant(false));
        QCOMPARE(valueOf(fresh, "kind"), QStringLiteral("active"));
        QCOMPARE(fieldOf(fresh, "active").value("value"), QVariant(true));
        QCOMPARE(valueOf(fresh, "f_partner"), QStringLiteral("0"));
        QCOMPARE(optionTexts(fieldOf(fresh, "analytics")).first(), QStringLiteral("без аналитичност"));
        QCOMPARE(optionTexts(fieldOf(fresh, "f_item")),
                 QStringList({QStringLiteral("не се води"), QStringLiteral("по избор"), QStringLiteral("задължително")}));

        const QVariantMap missing = form(QStringLiteral("account:99999"));
        QCOMPARE(missing.value("title").toString(), QStringLiteral("Сметка "));
        QCOMPARE(fieldOf(missing, "code").value("readOnly"), QVariant(true));
        QCOMPARE(valueOf(missing, "code"), QString());
        QCOMPARE(missing.value("subtitle").toString(), QString());

        // An account with an opening balance keeps its number; a required
        // feature shows as such, and an inactive dimension has no field.
        const AnalyticsService analytics(*db, chief);
        QVERIFY(analytics.saveDimension(0, QStringLiteral("РЦ"), QStringLiteral("Разходен център"), true).ok());
        QVERIFY(analytics.saveDimension(0, QStringLiteral("ПР"), QStringLiteral("Проект"), false).ok());
        QVERIFY(analytics.setAccountFeatures(QStringLiteral("503"), {{QStringLiteral("currency"), 2}}).ok());
        QVERIFY(OpeningBalanceService(*db, chief).set(2026, QStringLiteral("503"), 0, Money{1000}).ok());
        const QVariantMap used = form(QStringLiteral("account:503"));
        QCOMPARE(used.value("title").toString(), QStringLiteral("Сметка 503"));
        QCOMPARE(used.value("subtitle").toString(), QStringLiteral("сметката има движения: номерът не се променя"));
        QCOMPARE(valueOf(used, "f_currency"), QStringLiteral("2"));
        QCOMPARE(fieldOf(used, "f_dim:1").value("label").toString(), QStringLiteral("Разходен център"));
        QVERIFY(fieldOf(used, "f_dim:2").isEmpty());
        const QVariantMap quiet = form(QStringLiteral("account:501"));
        QCOMPARE(quiet.value("subtitle").toString(), QString());
        QCOMPARE(fieldOf(quiet, "code").value("readOnly"), QVariant(true));
    }

    void partnerForms()
    {
        const QVariantMap fresh = form(QStringLiteral("partner:new"));
        QCOMPARE(form(QStringLiteral("partner:4242")), fresh);
        QCOMPARE(fresh.value("title").toString(), QStringLiteral("Нов контрагент"));
        QCOMPARE(valueOf(fresh, "role"), QStringLiteral("Клиент"));
        QCOMPARE(valueOf(fresh, "country"), QStringLiteral("BG"));
        QCOMPARE(valueOf(fresh, "pricelist") + valueOf(fresh, "term") + valueOf(fresh, "discount"),
                 QStringLiteral("000"));
        QCOMPARE(valueOf(fresh, "currency"), QStringLiteral("EUR"));
        QCOMPARE(valueOf(fresh, "language"), QStringLiteral("bg"));
        QCOMPARE(fieldOf(fresh, "limit").value("placeholder").toString(), QStringLiteral("без лимит"));

        // A role of an older program leads the list; a limit of zero shows;
        // a retired term stays with the partner that has it, and only there.
        const qint64 odd = partner(QStringLiteral("Стар ООД"));
        db->exec(QStringLiteral("UPDATE partners SET role = 'Съдружник', credit_limit_cents = 0, "
                                "payment_term_id = 4, discount_micros = 2500000 WHERE id = ?"),
                 {odd});
        db->exec(QStringLiteral("UPDATE payment_terms SET active = 0 WHERE id = 4"));
        const QVariantMap old = form(QStringLiteral("partner:%1").arg(odd));
        QCOMPARE(old.value("title").toString(), QStringLiteral("Стар ООД"));
        QCOMPARE(optionValues(fieldOf(old, "role")).first(), QStringLiteral("Съдружник"));
        QCOMPARE(valueOf(old, "role"), QStringLiteral("Съдружник"));
        QCOMPARE(valueOf(old, "limit"), QStringLiteral("0,00"));
        QCOMPARE(valueOf(old, "discount"), QStringLiteral("2,5"));
        QCOMPARE(valueOf(old, "term"), QStringLiteral("4"));
        QVERIFY(optionValues(fieldOf(old, "term")).contains(QStringLiteral("4")));
        const qint64 other = partner(QStringLiteral("Друг ООД"));
        QVERIFY(!optionValues(fieldOf(form(QStringLiteral("partner:%1").arg(other)), "term")).contains("4"));
        QCOMPARE(valueOf(form(QStringLiteral("partner:%1").arg(other)), "limit"), QString());
    }

    void unitObjectPolicyOpening()
    {
        const QVariantMap missing = form(QStringLiteral("unit:няма"));
        QCOMPARE(missing.value("title").toString(), QStringLiteral("Мерна единица "));
        QCOMPARE(fieldOf(missing, "code").value("readOnly"), QVariant(true));
        QCOMPARE(fieldOf(missing, "active").value("value"), QVariant(true));
        db->exec(QStringLiteral("INSERT INTO units (code, name, active) VALUES ('кут', 'кутия', 0)"));
        const QVariantMap unit = form(QStringLiteral("unit:кут"));
        QCOMPARE(unit.value("title").toString(), QStringLiteral("Мерна единица кут"));
        QCOMPARE(fieldOf(unit, "active").value("value"), QVariant(false));
        QCOMPARE(form(QStringLiteral("unit:new")).value("title").toString(), QStringLiteral("Нова мерна единица"));

        QCOMPARE(form(QStringLiteral("object:77")), form(QStringLiteral("object:new")));
        QCOMPARE(form(QStringLiteral("object:new")).value("title").toString(), QStringLiteral("Нов обект"));
        QCOMPARE(valueOf(form(QStringLiteral("object:new")), "kind"), QStringLiteral("office"));

        const QVariantMap policy = form(QStringLiteral("policy:edit"));
        QCOMPARE(valueOf(policy, "threshold"), QStringLiteral("0,00"));
        QCOMPARE(valueOf(policy, "rateVI"), QStringLiteral("33,33"));
        QCOMPARE(fieldOf(policy, "rateIV").value("label").toString(), QStringLiteral("Счетоводна норма за категория IV, %"));
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'policy.depr_rate.VII'"));
        QVERIFY(fieldOf(form(QStringLiteral("policy")), "rateVII").isEmpty());
        QVERIFY(!fieldOf(form(QStringLiteral("policy")), "rateVI").isEmpty());

        const qint64 client = partner(QStringLiteral("Клиент ООД"));
        const OpeningBalanceService balances(*db, chief);
        QVERIFY(balances.set(2026, QStringLiteral("411"), client, Money{-12345}).ok());
        QVERIFY(balances.set(2026, QStringLiteral("503"), 0, Money{50000}).ok());
        qint64 creditRow = 0;
        qint64 debitRow = 0;
        for (const OpeningBalance &b : balances.balances(2026))
            (b.amount.cents < 0 ? creditRow : debitRow) = b.id;
        const QVariantMap credit = form(QStringLiteral("opening:%1").arg(creditRow));
        QCOMPARE(credit.value("title").toString(), QStringLiteral("Начално салдо към 01.01.2026"));
        QCOMPARE(valueOf(credit, "debit"), QString());
        QCOMPARE(valueOf(credit, "credit"), QStringLiteral("123,45"));
        QCOMPARE(valueOf(credit, "partner"), QString::number(client));
        const QVariantMap debit = form(QStringLiteral("opening:%1").arg(debitRow));
        QCOMPARE(valueOf(debit, "debit"), QStringLiteral("500,00"));
        QCOMPARE(valueOf(debit, "partner"), QStringLiteral("0"));
        QCOMPARE(optionTexts(fieldOf(debit, "partner")).first(), QStringLiteral("— без контрагент —"));
        for (const QString &code : optionValues(fieldOf(debit, "account")))
            QVERIFY2(!code.startsWith(QLatin1Char('6')) && !code.startsWith(QLatin1Char('7')), qPrintable(code));
    }

    void templateAndCorrectionForms()
    {
        const QString basis = QStringLiteral("Абонамент за счетоводно обслужване за 03.2026 г.");
        QVERIFY(basis.size() > 40);
        const qint64 doc = invoice(basis);
        const QVariantMap fromDoc = form(QStringLiteral("template:new:%1").arg(doc));
        QCOMPARE(fromDoc.value("title").toString(), QStringLiteral("Нов шаблон"));
        QCOMPARE(valueOf(fromDoc, "name"), basis.left(40));
        QCOMPARE(valueOf(fromDoc, "day"), QStringLiteral("5"));
        QCOMPARE(valueOf(form(QStringLiteral("template:new")), "name"), QString());

        DocTemplate t;
        t.name = QStringLiteral("Годишен абонамент");
        t.documentId = doc;
        t.intervalMonths = 12;
        const IdResult saved = TemplateService(*db, chief).save(t);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const QVariantMap stored = form(QStringLiteral("template:%1").arg(saved.id));
        QCOMPARE(stored.value("title").toString(), QStringLiteral("Шаблон „Годишен абонамент“"));
        QCOMPARE(valueOf(stored, "interval"), QStringLiteral("12"));
        QCOMPARE(valueOf(stored, "end"), QString());
        QCOMPARE(fieldOf(stored, "end").value("placeholder").toString(), QStringLiteral("празно = безсрочно"));

        const QVariantMap use = form(QStringLiteral("template:use"));
        QCOMPARE(valueOf(use, "template"), QString::number(saved.id));
        QVERIFY(optionTexts(fieldOf(use, "template")).first().startsWith(QStringLiteral("Годишен абонамент · ФА ")));
        QCOMPARE(valueOf(use, "date"), QStringLiteral("17.03.2026"));

        // The working date: today inside the period, else the last date a
        // document of the period has, else the period's last day.
        today = QDate(2026, 4, 2);
        QCOMPARE(valueOf(form(QStringLiteral("correction:new")), "date"), QStringLiteral("05.03.2026"));
        period = QDate(2026, 1, 1);
        QCOMPARE(valueOf(form(QStringLiteral("correction:new")), "period"), QStringLiteral("12.2025"));
        QCOMPARE(valueOf(form(QStringLiteral("correction:new")), "debit"), QString());
    }

    // A note offers only what the invoice still allows.
    void noteForms()
    {
        const qint64 doc = invoice();
        const QVariantMap credit = form(QStringLiteral("note:credit:%1").arg(doc));
        QVERIFY(credit.value("title").toString().startsWith(QStringLiteral("Кредитно известие към ФА ")));
        QCOMPARE(fieldOf(credit, "item").value("label").toString(), QStringLiteral("Върната стока"));
        QCOMPARE(optionTexts(fieldOf(credit, "item")),
                 QStringList({QStringLiteral("без стока: отстъпка или намаление на цената"),
                              QStringLiteral("Услуга А · 3 бр по 10"), QStringLiteral("Услуга Б · 1 бр по 5")}));
        QCOMPARE(valueOf(credit, "rate"), QStringLiteral("20"));
        QCOMPARE(valueOf(credit, "date"), QStringLiteral("17.03.2026"));
        QVERIFY(credit.value("subtitle").toString().startsWith(QStringLiteral("от фактурата остават 44,40 EUR")));
        const QVariantMap debit = form(QStringLiteral("note:debit:%1").arg(doc));
        QVERIFY(debit.value("title").toString().startsWith(QStringLiteral("Дебитно известие")));
        QVERIFY(debit.value("subtitle").toString().endsWith(QStringLiteral("веднага")));
        QCOMPARE(fieldOf(debit, "item").value("label").toString(), QStringLiteral("Стока"));

        // Two of the three units back: one is left to offer; item B all back.
        const QVariantMap itemA = fieldOf(credit, "item").value("options").toList().at(1).toMap();
        const QVariantMap itemB = fieldOf(credit, "item").value("options").toList().at(2).toMap();
        DocumentService service(*db, chief, PostingAccounts::standard());
        DocLine two;
        two.itemId = itemA.value("value").toLongLong();
        two.description = QStringLiteral("Услуга А");
        two.quantity = Decimal{2 * Decimal::scale};
        two.price = Decimal{10 * Decimal::scale};
        DocLine one = two;
        one.itemId = itemB.value("value").toLongLong();
        one.description = QStringLiteral("Услуга Б");
        one.quantity = Decimal{Decimal::scale};
        one.price = Decimal{5 * Decimal::scale};
        const IdResult returned = service.creditNoteLines(doc, today, {two, one}, QStringLiteral("Върнати"));
        QVERIFY2(returned.ok(), qPrintable(returned.error));
        QCOMPARE(optionTexts(fieldOf(form(QStringLiteral("note:credit:%1").arg(doc)), "item")),
                 QStringList({QStringLiteral("без стока: отстъпка или намаление на цената"),
                              QStringLiteral("Услуга А · 1 бр по 10")}));
        // The debit note still names every line.
        QCOMPARE(optionValues(fieldOf(form(QStringLiteral("note:debit:%1").arg(doc)), "item")).size(), 3);

        // Nothing left on the invoice: no credit note to issue.
        DocLine rest;
        rest.description = QStringLiteral("Остатък");
        rest.price = Decimal{12 * Decimal::scale};
        QVERIFY(service.creditNoteLines(doc, today, {rest}, QStringLiteral("Отстъпка")).ok());
        const QVariantMap spent = form(QStringLiteral("note:credit:%1").arg(doc));
        QCOMPARE(spent.value("ok").toString(), QStringLiteral("Затвори"));
        QVERIFY(spent.value("fields").toList().isEmpty());
        QCOMPARE(spent.value("subtitle").toString(), QStringLiteral("От фактурата не остава сума за кредитно известие."));

        // A document that is no sales invoice takes no note; no document, no form.
        const qint64 order = test::insertDraft(*db, QDate(2026, 3, 2));
        QCOMPARE(form(QStringLiteral("note:debit:%1").arg(order)).value("subtitle").toString(),
                 QStringLiteral("Дебитно известие се издава към фактура за продажба."));
        QVERIFY(form(QStringLiteral("note:credit:987654")).isEmpty());
        QVERIFY(form(QStringLiteral("note:%1").arg(doc)).isEmpty());
    }

    // A purchase invoice takes its supplier's note under the supplier's
    // number: the form asks for it and enters the note posted.
    void supplierNoteForm()
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = QDate(2026, 3, 5);
        in.number = QStringLiteral("0000000100");
        in.partnerId = partner(QStringLiteral("Доставчик Две АД"));
        in.basis = QStringLiteral("Стоки");
        in.posting.account = QStringLiteral("304");
        in.posting.base = eur(400);
        in.posting.vatRate = percent(20);
        const IdResult bought = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        QVERIFY2(bought.ok(), qPrintable(bought.error));
        const QVariantMap credit = form(QStringLiteral("note:credit:%1").arg(bought.id));
        QVERIFY2(credit.value("title").toString().startsWith(QStringLiteral("Кредитно известие от доставчика към ФП ")),
                 qPrintable(credit.value("title").toString()));
        QCOMPARE(fieldOf(credit, "number").value("label").toString(), QStringLiteral("Номер на известието"));
        QCOMPARE(optionTexts(fieldOf(credit, "item")),
                 QStringList{QStringLiteral("без стока: отстъпка или намаление на цената")});
        QVERIFY(credit.value("subtitle").toString().startsWith(QStringLiteral("от фактурата остават 480,00 EUR")));

        QString mailPassword;
        QStringList toasts;
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Проба ООД"), period, QString(), mailPassword};
        ctx.report = [&toasts](const QString &text, bool error) { toasts << (error ? QStringLiteral("!") : QString()) + text; };
        const QVariantMap result = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("note:credit:%1").arg(bought.id)),
                                                     {{QStringLiteral("number"), QStringLiteral("0000000105")},
                                                      {QStringLiteral("date"), QStringLiteral("17.03.2026")},
                                                      {QStringLiteral("rate"), QStringLiteral("20")},
                                                      {QStringLiteral("reason"), QStringLiteral("Отстъпка")},
                                                      {QStringLiteral("item"), QString()},
                                                      {QStringLiteral("text"), QStringLiteral("Отстъпка от цената")},
                                                      {QStringLiteral("qty"), QStringLiteral("1")},
                                                      {QStringLiteral("price"), QStringLiteral("100")}});
        QCOMPARE(result.value(QStringLiteral("error")).toString(), QString());
        const qint64 noteId = db->scalar(QStringLiteral("SELECT id FROM documents WHERE type_code = 'КИП'")).toLongLong();
        const std::optional<Document> note = DocumentRepository(*db).load(noteId);
        QVERIFY(note && note->posted);
        QCOMPARE(note->number, QStringLiteral("0000000105"));
        QCOMPARE(note->vatBase, std::optional<Money>(eur(-100)));
        QCOMPARE(note->vatAmount, std::optional<Money>(eur(-20)));
        QCOMPARE(DocumentService(*db, chief, PostingAccounts::standard()).invoiceBalance(bought.id), eur(360));
    }

    void numberingAndRuleForms()
    {
        const QVariantMap range = form(QStringLiteral("range:new"));
        const QStringList types = optionValues(fieldOf(range, "type"));
        QCOMPARE(types.first(), QStringLiteral("ФА"));
        QVERIFY(!types.contains(QStringLiteral("КИ")));
        QCOMPARE(valueOf(range, "type"), QStringLiteral("ФА"));
        QVERIFY(optionTexts(fieldOf(range, "type")).first().startsWith(QStringLiteral("ФА · ")));

        db->exec(QStringLiteral("UPDATE doc_series SET next_no = 1250 WHERE type_code = 'ФА'"));
        const QVariantMap series = form(QStringLiteral("series:ФА"));
        QCOMPARE(series.value("title").toString(), QStringLiteral("Номерация на ФА"));
        QCOMPARE(valueOf(series, "next"), QStringLiteral("1250"));
        QCOMPARE(valueOf(form(QStringLiteral("series:")), "next"), QStringLiteral("0"));

        const QVariantMap fresh = form(QStringLiteral("rule:new"));
        QCOMPARE(form(QStringLiteral("rule:абв")), fresh);
        QCOMPARE(fresh.value("title").toString(), QStringLiteral("Ново правило за контиране"));
        QCOMPARE(valueOf(fresh, "kind"), QStringLiteral("bank_text"));
        QCOMPARE(optionTexts(fieldOf(fresh, "debit")).first(), QStringLiteral("— банковата сметка —"));
        QCOMPARE(fieldOf(fresh, "active").value("value"), QVariant(true));
        partner(QStringLiteral("Доставчик ЕООД"));
        PostingRule rule;
        rule.kind = QStringLiteral("partner");
        rule.match = QStringLiteral("Доставчик ЕООД");
        rule.debit = QStringLiteral("602");
        rule.vatRate = Decimal{20 * Decimal::scale};
        const IdResult saved = PostingRuleService(*db, chief).save(rule);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const QVariantMap stored = form(QStringLiteral("rule:%1").arg(saved.id));
        QCOMPARE(stored.value("title").toString(), QStringLiteral("Правило за контиране"));
        QCOMPARE(valueOf(stored, "kind"), QStringLiteral("partner"));
        QCOMPARE(valueOf(stored, "rate"), QStringLiteral("20"));
        QCOMPARE(valueOf(stored, "debit"), QStringLiteral("602"));
    }

    void dimensionAndMapForms()
    {
        const AnalyticsService analytics(*db, chief);
        const IdResult dim = analytics.saveDimension(0, QStringLiteral("РЦ"), QStringLiteral("Център"), false);
        QVERIFY(dim.ok());
        const QVariantMap inactive = form(QStringLiteral("dimension:%1").arg(dim.id));
        QCOMPARE(inactive.value("title").toString(), QStringLiteral("Признак „Център“"));
        QCOMPARE(fieldOf(inactive, "active").value("value"), QVariant(false));
        QCOMPARE(form(QStringLiteral("dimension:00%1").arg(dim.id)).value("title").toString(),
                 QStringLiteral("Нов аналитичен признак"));

        const QVariantMap newValue = form(QStringLiteral("dimvalue:new:%1").arg(dim.id));
        QCOMPARE(newValue.value("title").toString(), QStringLiteral("Нова стойност на „Център“"));
        QCOMPARE(newValue.value("subtitle").toString(), QString());
        const IdResult value = analytics.saveValue(0, dim.id, QStringLiteral("С1"), QStringLiteral("София"), true);
        QVERIFY(value.ok());
        const QVariantMap stored = form(QStringLiteral("dimvalue:%1").arg(value.id));
        QCOMPARE(stored.value("title").toString(), QStringLiteral("Център: София"));
        QVERIFY(stored.value("subtitle").toString().startsWith(QStringLiteral("стойност, използвана в статии")));
        QCOMPARE(form(QStringLiteral("dimvalue:999")).value("title").toString(),
                 QStringLiteral("Нова стойност на „dim:0“"));
        QCOMPARE(form(QStringLiteral("dimvalue:new:999")).value("title").toString(),
                 QStringLiteral("Нова стойност на „“"));

        db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '421'"));
        const QVariantMap map = form(QStringLiteral("accmap:new"));
        QVERIFY(optionValues(fieldOf(map, "old")).contains(QStringLiteral("421")));
        QVERIFY(!optionValues(fieldOf(map, "new")).contains(QStringLiteral("421")));
        QVERIFY(!optionValues(fieldOf(map, "old")).contains(QStringLiteral("453")));
        QVERIFY(!optionValues(fieldOf(map, "new")).contains(QStringLiteral("453")));

        period = QDate(2028, 2, 1);
        QCOMPARE(valueOf(form(QStringLiteral("maptransfer")), "date"), QStringLiteral("29.02.2028"));
        period = QDate(2026, 12, 1);
        QCOMPARE(valueOf(form(QStringLiteral("maptransfer")), "date"), QStringLiteral("31.12.2026"));
    }
};

} // namespace

BRINMARK_TEST(TestLedgerSetupForms)
#include "tst_ledger_setup_forms.moc"
