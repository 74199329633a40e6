// The trade chain and the receivables: advances and final invoices, late
// interest on dated balances, ageing as of a date, impairment and write-off,
// approval of payment orders.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/stock/StockService.h"
#include "services/vat/VatService.h"

#include <QtTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString user = QStringLiteral("Иван");

class Company : public DocumentCompany {
public:
    Company() { client = vatClient(); }

    // A posted sale of one line, with its due date; its id.
    qint64 sale(const QDate &date, qint64 baseCents, const QDate &due, qint64 partner = -1, bool post = true) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = partner < 0 ? client : partner;
        if (in.partnerId == 0)
            in.partnerLabel = QStringLiteral("Случаен клиент");
        in.basis = QStringLiteral("Продажба");
        in.dueDate = due;
        in.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, baseCents * 10000)};
        DocumentService svc = service(user);
        const IdResult r = svc.save(in, post);
        if (!r.ok())
            qFatal("sale: %s", qPrintable(r.error));
        return r.id;
    }

    // A posted bank payment of part of an item on that date.
    qint64 pay(const QString &key, const QDate &date, qint64 cents, const QString &debit = QStringLiteral("503"),
               const QString &credit = QStringLiteral("411")) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = date;
        in.basis = QStringLiteral("Плащане");
        in.settlements = {SettlementInput{1, key, Money{cents}, Money{}}};
        EntryLine line;
        line.debit = debit;
        line.credit = credit;
        line.amount = Money{cents};
        line.note = QStringLiteral("Плащане");
        DocumentService svc = service(user);
        const IdResult r = svc.saveLines(in, {line}, true);
        if (!r.ok())
            qFatal("pay: %s", qPrintable(r.error));
        return r.id;
    }

    // A posted bank payment from the customer that names no invoice: it
    // lowers the partner's account alone (412 for an advance).
    qint64 payUnnamed(const QDate &date, qint64 cents, qint64 partner = 0,
                      const QString &credit = QStringLiteral("411")) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = date;
        in.partnerId = partner > 0 ? partner : client;
        in.basis = QStringLiteral("Плащане без посочена фактура");
        EntryLine line;
        line.debit = QStringLiteral("503");
        line.credit = credit;
        line.amount = Money{cents};
        line.partnerId = in.partnerId;
        DocumentService svc = service(user);
        const IdResult r = svc.saveLines(in, {line}, true);
        if (!r.ok())
            qFatal("payUnnamed: %s", qPrintable(r.error));
        return r.id;
    }

    void rates(const QString &basis) const
    {
        legal::detail::store(*db, QStringLiteral("interest.late_rate"), QDate(2025, 7, 1), QStringLiteral("10"),
                             QStringLiteral("ръчно"), QStringLiteral(""), user);
        legal::detail::store(*db, QStringLiteral("interest.late_rate"), QDate(2026, 1, 1), QStringLiteral("12"),
                             QStringLiteral("ръчно"), QStringLiteral(""), user);
        legal::detail::store(*db, QStringLiteral("interest.day_basis"), QDate(2025, 1, 1), basis, QStringLiteral("ръчно"), QStringLiteral(""),
                             user);
    }

    qint64 order(const QString &kind, qint64 quantityMicros, qint64 priceMicros) const
    {
        TradeDoc doc;
        doc.kind = kind;
        doc.date = QDate(2026, 3, 2);
        doc.partnerId = client;
        doc.lines = {itemLine(QStringLiteral("Монтаж"), quantityMicros, priceMicros)};
        const IdResult r = TradeService(*db, user).save(doc);
        if (!r.ok())
            qFatal("order: %s", qPrintable(r.error));
        return r.id;
    }

    Money balance(const QString &code) const
    {
        return Money{db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN amount_cents ELSE 0 END) "
                                               "- SUM(CASE WHEN credit_code = ? THEN amount_cents ELSE 0 END), 0) "
                                               "FROM ledger_lines WHERE debit_code = ? OR credit_code = ?"),
                                {code, code, code, code})
                         .toLongLong()};
    }

    qint64 client = 0;
};

} // namespace

class TestSalesArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tradeDocumentsKeepTheirKind();
    void advanceThenFinalInvoice();
    void advancesNeverTurnTheFinalInvoiceNegative();
    void advanceOnAnIntraCommunitySupply();
    void chainWithoutVatRegistration();
    void interestAcrossTheNewYear_data();
    void interestAcrossTheNewYear();
    void interestToAllPartnersSkipsItemsWithoutOne();
    void interestNoteCountsTheDays_data();
    void interestNoteCountsTheDays();
    void paymentTermAudited_data();
    void paymentTermAudited();
    void interestOverflowIsAMessage();
    void interestWithoutRatesSaysWhereToEnterThem();
    void interestFromADueDayOff_data();
    void interestFromADueDayOff();
    void interestNoteNamesEachBalance_data();
    void interestNoteNamesEachBalance();
    void interestOnWhatUnnamedPaymentsLeft();
    void interestAcrossPaymentsAndACreditNote();
    void interestOnUnnamedPaymentsOfTwoCustomersAcrossTheYearEnd();
    void ageingAsOfAPastDate();
    void keptFiguresOfEveryDay();
    void ageingAgreesWithThePartnerAccounts();
    void impairmentsStayWithinTheRemainder();
    void ageingWithAdvancesAndAllowances();
    void writeOffUsesTheItemsAccount();
    void paymentNamingNoInvoiceFreesTheCredit();
    void approvalOfPaymentOrders();
    void offeredPrices();
    void creditNotePostsOverTheLimit();
    void interestIsChargedOncePerDay();
    void deliveriesAndTheStateOfAnOrder();
    void orderInvoicedInPart();
    void priceNoteReadsPostedInvoices();
};

void TestSalesArea::tradeDocumentsKeepTheirKind()
{
    Company c;
    TradeService trade(*c.db, user);
    TradeDoc empty;
    empty.kind = QStringLiteral("quote");
    empty.date = QDate(2026, 3, 2);
    empty.partnerId = c.client;
    QCOMPARE(trade.save(empty).error, QStringLiteral("Въведете поне един ред."));

    const qint64 id = c.order(QStringLiteral("sales_order"), 2 * Decimal::scale, 50 * Decimal::scale);
    std::optional<TradeDoc> doc = trade.load(id);
    QCOMPARE(doc->number, 1);
    QCOMPARE(doc->base, Money{10000});
    QCOMPARE(doc->vat, Money{2000});
    QCOMPARE(doc->reference(), QStringLiteral("Поръчка от клиент 1"));

    // Turning a sale into an order to a supplier would move it under the
    // rights of another module: the stored kind stays.
    doc->kind = QStringLiteral("purchase_order");
    QCOMPARE(trade.save(*doc).error, QStringLiteral("Видът на поръчка от клиент 1 не се променя."));
    QCOMPARE(trade.load(id)->kind, QStringLiteral("sales_order"));

    // A conversion makes a new document and accepts an open source.
    const qint64 quote = [&] {
        TradeDoc q = *trade.load(id);
        q.id = 0;
        q.kind = QStringLiteral("quote");
        return trade.save(q).id;
    }();
    QCOMPARE(trade.convert(quote, QStringLiteral("purchase_order")).error,
             QStringLiteral("Оферта не става поръчка към доставчик."));
    const IdResult converted = trade.convert(quote, QStringLiteral("proforma"));
    QVERIFY2(converted.ok(), qPrintable(converted.error));
    QCOMPARE(trade.load(quote)->status, QStringLiteral("accepted"));
    QCOMPARE(trade.load(converted.id)->sourceId, quote);

    // Each kind asks for the entry right of its own module: a seller may
    // write a quote but not an order to a supplier.
    c.db->exec(QStringLiteral("INSERT INTO roles (code, name, note, builtin) VALUES ('seller', 'Търговец', '', 0)"));
    c.db->exec(QStringLiteral("INSERT INTO role_rights (role_code, right_key) VALUES ('seller', 'sales.view'), "
                              "('seller', 'sales.enter')"));
    c.db->exec(QStringLiteral("INSERT INTO users (login, full_name, role, active) VALUES ('petya', 'Петя', 'seller', 1)"));
    const TradeService seller(*c.db, QStringLiteral("Петя"));
    TradeDoc fresh = *trade.load(quote);
    fresh.id = 0;
    fresh.sourceId = 0;
    QVERIFY2(seller.save(fresh).ok(), qPrintable(seller.save(fresh).error));
    fresh.kind = QStringLiteral("purchase_order");
    const int before = c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM trade_docs")).toInt();
    QVERIFY(seller.save(fresh).error.startsWith(QStringLiteral("Нямате право за това действие")));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM trade_docs")).toInt(), before);
}

void TestSalesArea::advanceThenFinalInvoice()
{
    Company c;
    TradeService trade(*c.db, user);
    DocumentService docs = c.service(user);
    const qint64 order = c.order(QStringLiteral("sales_order"), 5 * Decimal::scale, 100 * Decimal::scale);

    const IdResult advance = trade.invoiceAdvance(order, QDate(2026, 3, 3), Money{10000}, QString());
    QVERIFY2(advance.ok(), qPrintable(advance.error));
    QVERIFY(docs.post(advance.id).ok());
    QCOMPARE(c.balance(QStringLiteral("412")), Money{-10000});
    QCOMPARE(c.balance(QStringLiteral("4532")), Money{-2000});
    // The advance received on 412 is owed the other way and pays no
    // invoice: the customer owes the whole advance invoice.
    const QList<AgeingRow> ageing = ReceivablesService(*c.db, user).ageing(SettlementSide::Receivable, QDate(2026, 3, 31));
    QCOMPARE(ageing.size(), qsizetype(1));
    QCOMPARE(ageing.first().total(), Money{12000});

    const IdResult final1 = trade.invoice(order, QDate(2026, 3, 10), QString());
    QVERIFY2(final1.ok(), qPrintable(final1.error));
    QVERIFY(docs.post(final1.id).ok());
    const Document invoice = *docs.repository.load(final1.id);
    QCOMPARE(invoice.docLines.size(), 2);
    QVERIFY(invoice.docLines.at(1).description.startsWith(QStringLiteral("Приспаднат аванс по ф-ра № ")));
    QCOMPARE(invoice.vatBase, std::optional<Money>(Money{40000}));
    QCOMPARE(invoice.vatAmount, std::optional<Money>(Money{8000}));
    // 412 is cleared, and the VAT of the two invoices is that of the order.
    QCOMPARE(c.balance(QStringLiteral("412")), Money{});
    QCOMPARE(c.balance(QStringLiteral("4532")), Money{-10000});
    QCOMPARE(c.balance(QStringLiteral("411")), Money{60000});
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
    QCOMPARE(trade.invoice(order, QDate(2026, 3, 11), QString()).error,
             QStringLiteral("Всичко по Поръчка от клиент 1 вече е фактурирано."));

    // The final invoice is reversed: its quantities and the advance it took
    // are free again, and the advance is taken off once more, not billed.
    const IdResult storno = docs.storno(final1.id, QDate(2026, 3, 12));
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    const IdResult final2 = trade.invoice(order, QDate(2026, 3, 13), QString());
    QVERIFY2(final2.ok(), qPrintable(final2.error));
    QVERIFY(docs.post(final2.id).ok());
    const Document again = *docs.repository.load(final2.id);
    QCOMPARE(again.docLines.size(), 2);
    QCOMPARE(again.vatBase, std::optional<Money>(Money{40000}));
    QCOMPARE(c.balance(QStringLiteral("412")), Money{});
    QCOMPARE(c.balance(QStringLiteral("4532")), Money{-10000});
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

// A company without a VAT number: an order without VAT becomes an advance
// and a final invoice that charge none; one with 20 % on its lines cannot be
// invoiced, and the refusal says why.
void TestSalesArea::chainWithoutVatRegistration()
{
    Company c;
    CompanyInfo info;
    info.name = QStringLiteral("Начинаещ ЕООД");
    CompanyService(*c.db).insertCompany(info);
    TradeService trade(*c.db, user);
    DocumentService docs = c.service(user);
    TradeDoc doc;
    doc.kind = QStringLiteral("sales_order");
    doc.date = QDate(2026, 3, 2);
    doc.partnerId = c.client;
    doc.lines = {itemLine(QStringLiteral("Монтаж"), 5 * Decimal::scale, 100 * Decimal::scale)};
    doc.lines.first().vatRate = Decimal{};
    const qint64 order = trade.save(doc).id;
    const IdResult advance = trade.invoiceAdvance(order, QDate(2026, 3, 3), Money{10000}, QString());
    QVERIFY2(advance.ok(), qPrintable(advance.error));
    QVERIFY(docs.post(advance.id).ok());
    const IdResult final1 = trade.invoice(order, QDate(2026, 3, 10), QString());
    QVERIFY2(final1.ok(), qPrintable(final1.error));
    QVERIFY(docs.post(final1.id).ok());
    QCOMPARE(docs.repository.load(final1.id)->total(), Money{40000});
    QCOMPARE(c.balance(QStringLiteral("412")), Money{});
    QCOMPARE(c.balance(QStringLiteral("4532")), Money{});
    QCOMPARE(c.balance(QStringLiteral("411")), Money{50000});
    QCOMPARE(c.count(QStringLiteral("vat_entries")), 0);

    const qint64 withVat = c.order(QStringLiteral("sales_order"), Decimal::scale, 100 * Decimal::scale);
    const QString refusal = QStringLiteral("Ред 1: ДДС 20 %. Към 10.03.2026 фирмата не е регистрирана по ЗДДС (няма ИН "
                                           "по ДДС във „Файл › Данни за фирмата“) и не начислява ДДС по фактурите си "
                                           "(чл. 113, ал. 9 от ЗДДС): изберете ставка „без ДДС“.");
    QCOMPARE(trade.invoice(withVat, QDate(2026, 3, 10), QString()).error, refusal);
}

void TestSalesArea::advancesNeverTurnTheFinalInvoiceNegative()
{
    Company c;
    TradeService trade(*c.db, user);
    DocumentService docs = c.service(user);
    const qint64 order = c.order(QStringLiteral("sales_order"), 5 * Decimal::scale, 100 * Decimal::scale);
    QCOMPARE(trade.invoiceAdvance(order, QDate(2026, 3, 3), Money{50001}, QString()).error,
             QStringLiteral("Авансът е по-голям от стойността на поръчка от клиент 1 (500,00 EUR без ДДС)."));
    for (int i = 0; i < 2; ++i) {
        const IdResult advance = trade.invoiceAdvance(order, QDate(2026, 3, 3), Money{30000}, QString());
        QVERIFY2(advance.ok(), qPrintable(advance.error));
        QVERIFY(docs.post(advance.id).ok());
    }
    // 600 of advances against 500: the first is deducted, the second waits.
    const IdResult final1 = trade.invoice(order, QDate(2026, 3, 10), QString());
    QVERIFY2(final1.ok(), qPrintable(final1.error));
    const Document invoice = *docs.repository.load(final1.id);
    QCOMPARE(invoice.docLines.size(), 2);
    QCOMPARE(invoice.vatBase, std::optional<Money>(Money{20000}));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM trade_invoices WHERE advance = 1 AND deducted_in IS NULL"))
                 .toInt(),
             1);
}

// An advance of 2 000,00 received in June on an intra-Community supply of
// 8 000,00 made in July makes no tax chargeable: June reports nothing, and
// July reports the whole 8 000,00 in cell 15 and in VIES.
void TestSalesArea::advanceOnAnIntraCommunitySupply()
{
    Company c;
    TradeService trade(*c.db, user);
    DocumentService docs = c.service(user);
    TradeDoc doc;
    doc.kind = QStringLiteral("sales_order");
    doc.date = QDate(2026, 6, 1);
    doc.partnerId = partnerId(*c.db, QStringLiteral("Pumpen GmbH"), QStringLiteral("DE"), QStringLiteral("DE811111111"));
    doc.lines = {itemLine(QStringLiteral("Помпи"), 40 * Decimal::scale, 200 * Decimal::scale)};
    doc.lines.first().vatRate = Decimal{};
    const IdResult order = trade.save(doc);
    QVERIFY2(order.ok(), qPrintable(order.error));

    const IdResult advance = trade.invoiceAdvance(order.id, QDate(2026, 6, 10), Money{200000}, QString());
    QVERIFY2(advance.ok(), qPrintable(advance.error));
    QVERIFY(docs.post(advance.id).ok());
    QCOMPARE(c.balance(QStringLiteral("412")), Money{-200000});
    const VatService::Month june = VatService(*c.db).month(2026, 6);
    QCOMPARE(june.sales.rows.size(), 0);
    QCOMPARE(june.vatReturn.cells.value(QStringLiteral("15")), Money{});
    QVERIFY(june.vies.isEmpty());

    const IdResult final1 = trade.invoice(order.id, QDate(2026, 7, 6), QString());
    QVERIFY2(final1.ok(), qPrintable(final1.error));
    QVERIFY(docs.post(final1.id).ok());
    QCOMPARE(c.balance(QStringLiteral("412")), Money{});
    QCOMPARE(c.balance(QStringLiteral("411")), Money{800000});
    const VatService::Month july = VatService(*c.db).month(2026, 7);
    QCOMPARE(july.vatReturn.cells.value(QStringLiteral("15")), Money{800000});
    QCOMPARE(july.sales.rows.size(), 1);
    QCOMPARE(july.vies.size(), 1);
    QCOMPARE(july.vies.constFirst().goods, Money{800000});

    // Five pumps sent back in August: a credit note of 1 000,00 to the July
    // invoice lowers August's intra-Community supplies, whatever the
    // advance's deduction on that invoice.
    DocLine back = itemLine(QStringLiteral("Помпи"), 5 * Decimal::scale, 200 * Decimal::scale);
    back.vatRate = Decimal{};
    const IdResult note = docs.creditNoteLines(final1.id, QDate(2026, 8, 4), {back}, QStringLiteral("Върнати помпи"));
    QVERIFY2(note.ok(), qPrintable(note.error));
    QCOMPARE(c.balance(QStringLiteral("411")), Money{700000});
    const VatService::Month august = VatService(*c.db).month(2026, 8);
    QCOMPARE(august.vatReturn.cells.value(QStringLiteral("15")), Money{-100000});
    QCOMPARE(august.vatReturn.cells.value(QStringLiteral("20")), Money{});
    QCOMPARE(august.sales.rows.size(), 1);
    QCOMPARE(august.vies.size(), 1);
    QCOMPARE(august.vies.constFirst().goods, Money{-100000});
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestSalesArea::interestAcrossTheNewYear_data()
{
    QTest::addColumn<QString>("basis");
    QTest::addColumn<qint64>("paidCents"); // paid on 06.01.2026; 0: nothing
    QTest::addColumn<qint64>("interest");
    QTest::addColumn<int>("days");
    // Due 16.12.2025, as of 15.01.2026, 1 200,00 EUR: 17.12–31.12 is 15 days
    // at 10 %, 01.01–15.01 15 days at 12 %.
    // 365: 120000·15·10/36500 = 493,150685 + 120000·15·12/36500 = 591,780822.
    QTest::newRow("365, unpaid") << QStringLiteral("365") << qint64(0) << qint64(1085) << 30;
    // 360: 500 + 600.
    QTest::newRow("360, unpaid") << QStringLiteral("360") << qint64(0) << qint64(1100) << 30;
    // Half paid on 06.01: 493,150685 + 5 days on 120000 at 12 % (197,260274)
    // + 10 days on 60000 at 12 % (197,260274).
    QTest::newRow("365, half paid") << QStringLiteral("365") << qint64(60000) << qint64(888) << 30;
    // 360: 500 + 200 + 200.
    QTest::newRow("360, half paid") << QStringLiteral("360") << qint64(60000) << qint64(900) << 30;
    // Paid late in full on 06.01: the 20 late days still bear interest.
    QTest::newRow("365, paid late") << QStringLiteral("365") << qint64(120000) << qint64(690) << 20;
}

void TestSalesArea::interestAcrossTheNewYear()
{
    QFETCH(QString, basis);
    QFETCH(qint64, paidCents);
    QFETCH(qint64, interest);
    QFETCH(int, days);

    Company c;
    c.rates(basis);
    // 1 000,00 + 20 % VAT.
    const qint64 invoice = c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 16));
    const QString key = QStringLiteral("doc:%1").arg(invoice);
    if (paidCents > 0)
        c.pay(key, QDate(2026, 1, 6), paidCents);
    const ReceivablesService receivables(*c.db, user);
    QString error;
    const QList<LateInterestLine> lines = receivables.interest(QDate(2026, 1, 15), 0, &error);
    QCOMPARE(error, QString());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().interest, Money{interest});
    QCOMPARE(lines.first().days, days);
    QCOMPARE(lines.first().from, QDate(2025, 12, 17));

    // Charged once, those days are not charged again.
    ensureAccount(*c.db, QStringLiteral("7211"));
    const IdResult charged = receivables.chargeInterest(c.client, QDate(2026, 1, 15), QStringLiteral("7211"), true);
    QVERIFY2(charged.ok(), qPrintable(charged.error));
    QCOMPARE(receivables.chargeInterest(c.client, QDate(2026, 1, 15), QStringLiteral("7211"), true).error,
             QStringLiteral("Няма просрочени вземания с неначислена лихва към 15.01.2026."));
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

// The entry of the interest says for how many days: one day alone is
// "1 ден".
void TestSalesArea::interestNoteCountsTheDays_data()
{
    QTest::addColumn<QDate>("asOf");
    QTest::addColumn<QString>("days");
    // Due 16.12.2025: the first late day is the 17th.
    QTest::newRow("one") << QDate(2025, 12, 17) << QStringLiteral("1 ден");
    QTest::newRow("five") << QDate(2025, 12, 21) << QStringLiteral("5 дни");
}

void TestSalesArea::interestNoteCountsTheDays()
{
    QFETCH(QDate, asOf);
    QFETCH(QString, days);
    Company c;
    c.rates(QStringLiteral("365"));
    c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 16));
    ensureAccount(*c.db, QStringLiteral("7211"));
    const IdResult charged = ReceivablesService(*c.db, user).chargeInterest(c.client, asOf, QStringLiteral("7211"), false);
    QVERIFY2(charged.ok(), qPrintable(charged.error));
    const QString note =
        c.db->scalar(QStringLiteral("SELECT note FROM entries WHERE document_id = ?"), {charged.id}).toString();
    QVERIFY2(note.startsWith(QStringLiteral("Лихва за забава по ")), qPrintable(note));
    QVERIFY2(note.endsWith(QStringLiteral(" за %1 върху %2").arg(days, Money{120000}.toString())), qPrintable(note));
}

void TestSalesArea::paymentTermAudited_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("action");
    QTest::newRow("one") << 1 << QStringLiteral("Условие на плащане „Утре“: 1 ден");
    QTest::newRow("five") << 5 << QStringLiteral("Условие на плащане „Утре“: 5 дни");
}

void TestSalesArea::paymentTermAudited()
{
    QFETCH(int, days);
    QFETCH(QString, action);
    Company c;
    const IdResult saved = ReceivablesService(*c.db, user).saveTerm(PaymentTerm{0, QStringLiteral("Утре"), days, true});
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(), action);
}

void TestSalesArea::interestToAllPartnersSkipsItemsWithoutOne()
{
    Company c;
    c.rates(QStringLiteral("365"));
    c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 16));
    // A receivable left without a partner, as an import from another
    // program may leave one.
    const qint64 orphan = c.sale(QDate(2025, 12, 1), 50000, QDate(2025, 12, 16), -1, false);
    c.db->exec(QStringLiteral("UPDATE documents SET partner_id = NULL WHERE id = ?"), {orphan});
    c.db->exec(QStringLiteral("UPDATE entries SET partner_id = NULL WHERE document_id = ?"), {orphan});
    const IdResult posted = c.service(user).post(orphan);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    ensureAccount(*c.db, QStringLiteral("7211"));
    const ReceivablesService receivables(*c.db, user);
    QCOMPARE(receivables.interest(QDate(2026, 1, 15), 0, nullptr).size(), 2);
    const IdResult charged = receivables.chargeInterest(0, QDate(2026, 1, 15), QStringLiteral("7211"), false);
    QVERIFY2(charged.ok(), qPrintable(charged.error));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM interest_notes")).toInt(), 1);
}

// The statutory rate of 2026 on 360 days, and a sale of 1 800,00 with VAT.
static qint64 saleAtTheStatutoryRate(const Company &c, const QDate &due)
{
    legal::detail::store(*c.db, QStringLiteral("interest.late_rate"), QDate(2026, 1, 1), QStringLiteral("10.15"),
                         QStringLiteral("ръчно"), QStringLiteral(""), user);
    legal::detail::store(*c.db, QStringLiteral("interest.day_basis"), QDate(2026, 1, 1), QStringLiteral("360"),
                         QStringLiteral("ръчно"), QStringLiteral(""), user);
    return c.sale(QDate(2026, 1, 20), 150000, due);
}

// A last day to pay that falls on a day off moves to the next working day,
// and the customer is late only from the day after.
void TestSalesArea::interestFromADueDayOff_data()
{
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QDate>("asOf");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("interest");
    // 03.03 is a public holiday: paid on 04.03, late from 05.03.
    // 1 800,00 · 27 · 10,15 % / 360 = 13,7025.
    QTest::newRow("public holiday") << QDate(2026, 3, 3) << QDate(2026, 3, 31) << QDate(2026, 3, 5) << 27
                                    << QStringLiteral("13,70");
    // Saturday 11.04 before Easter Monday 13.04: paid on 14.04, late from 15.04.
    QTest::newRow("Saturday before Easter Monday")
        << QDate(2026, 4, 11) << QDate(2026, 4, 30) << QDate(2026, 4, 15) << 16 << QStringLiteral("8,12");
    // Tuesday 10.03, a working day: late from 11.03, 21 days, 10,6575.
    QTest::newRow("working day") << QDate(2026, 3, 10) << QDate(2026, 3, 31) << QDate(2026, 3, 11) << 21
                                 << QStringLiteral("10,66");
    // Thursday 31.12, a working day: late from 01.01 (a holiday, but the
    // delay runs on every day), 31 days to 31.01.2027, 15,7325.
    QTest::newRow("31 December") << QDate(2026, 12, 31) << QDate(2027, 1, 31) << QDate(2027, 1, 1) << 31
                                 << QStringLiteral("15,73");
    // Saturday 23.05 before Monday 25.05, off for 24 May on a Sunday: paid
    // on 26.05, late from 27.05, 5 days to 31.05, 2,5375.
    QTest::newRow("Saturday before a Monday off")
        << QDate(2026, 5, 23) << QDate(2026, 5, 31) << QDate(2026, 5, 27) << 5 << QStringLiteral("2,54");
    // Thursday 24.12: 25 and 26 are holidays and Monday 28.12 is off for
    // 26 December on a Saturday: paid on 29.12, late from 30.12, 33 days
    // to 31.01.2027, 16,7475.
    QTest::newRow("Christmas Eve") << QDate(2026, 12, 24) << QDate(2027, 1, 31) << QDate(2026, 12, 30) << 33
                                   << QStringLiteral("16,75");
}

void TestSalesArea::interestFromADueDayOff()
{
    QFETCH(QDate, due);
    QFETCH(QDate, asOf);
    QFETCH(QDate, from);
    QFETCH(int, days);
    QFETCH(QString, interest);
    Company c;
    saleAtTheStatutoryRate(c, due);
    QString error;
    const QList<LateInterestLine> lines = ReceivablesService(*c.db, user).interest(asOf, 0, &error);
    QCOMPARE(error, QString());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().from, from);
    QCOMPARE(lines.first().days, days);
    QCOMPARE(lines.first().interest.toString(), interest);
    // Paid on the next working day, it owes nothing.
    if (due != from.addDays(-1)) {
        Company paid;
        const qint64 invoice = saleAtTheStatutoryRate(paid, due);
        paid.pay(QStringLiteral("doc:%1").arg(invoice), from.addDays(-1), 180000);
        QVERIFY(ReceivablesService(*paid.db, user).interest(asOf, 0, nullptr).isEmpty());
    }
}

// After a part payment the entry names each balance with its days: the words
// give the interest charged. A payment that names no invoice lowers what is
// open the same way: interest runs on the balance the customer really owes.
void TestSalesArea::interestNoteNamesEachBalance_data()
{
    QTest::addColumn<QString>("payment");
    QTest::newRow("naming the invoice") << QStringLiteral("named");
    QTest::newRow("naming no invoice") << QStringLiteral("unnamed");
    // An impairment lowers what the books carry, not what the customer owes.
    QTest::newRow("naming no invoice, impaired") << QStringLiteral("impaired");
}

void TestSalesArea::interestNoteNamesEachBalance()
{
    QFETCH(QString, payment);
    Company c;
    // Due Monday 02.02, 600,00 paid on 20.02: 17 days on 1 800,00
    // (8,6275) and 22 days on 1 200,00 (7,4433) to 13.03.
    const qint64 invoice = saleAtTheStatutoryRate(c, QDate(2026, 2, 2));
    const QString key = QStringLiteral("doc:%1").arg(invoice);
    if (payment == QLatin1String("named"))
        c.pay(key, QDate(2026, 2, 20), 60000);
    else
        c.payUnnamed(QDate(2026, 2, 20), 60000);
    if (payment == QLatin1String("impaired")) {
        ensureAccount(*c.db, QStringLiteral("695"));
        ensureAccount(*c.db, QStringLiteral("419"));
        QVERIFY(ReceivablesService(*c.db, user)
                    .impair(key, Money{50000}, QDate(2026, 3, 1), QStringLiteral("695"), QStringLiteral("419"), true)
                    .ok());
    }
    ensureAccount(*c.db, QStringLiteral("7211"));
    const IdResult charged =
        ReceivablesService(*c.db, user).chargeInterest(c.client, QDate(2026, 3, 13), QStringLiteral("7211"), false);
    QVERIFY2(charged.ok(), qPrintable(charged.error));
    QSqlQuery q = c.db->exec(QStringLiteral("SELECT amount_cents, note FROM entries WHERE document_id = ?"), {charged.id});
    QVERIFY(q.next());
    QCOMPARE(Money{q.value(0).toLongLong()}.toString(), QStringLiteral("16,07"));
    const QString expected = QStringLiteral(" за 17 дни върху %1 и 22 дни върху %2")
                                 .arg(Money{180000}.toString(), Money{120000}.toString());
    QVERIFY2(q.value(1).toString().endsWith(expected), qPrintable(q.value(1).toString()));
}

// Two invoices of 1 800,00, due 02.02 and 02.03, and 2 400,00 paid on 20.02
// by a line naming neither: the older is paid in full, the rest, 600,00,
// goes to the younger (ЗЗД, чл. 76). To 31.03 at 10,15 % on 360 days: the
// older 17 days on 1 800,00, 8,6275, 8,63; the younger 29 days on 1 200,00,
// 9,8117, 9,81. A payment that a storno reversed counts for nothing.
void TestSalesArea::interestOnWhatUnnamedPaymentsLeft()
{
    Company c;
    const qint64 older = saleAtTheStatutoryRate(c, QDate(2026, 2, 2));
    const qint64 younger = c.sale(QDate(2026, 2, 1), 150000, QDate(2026, 3, 2));
    const qint64 payment = c.payUnnamed(QDate(2026, 2, 20), 240000);
    const auto interestOn = [&](qint64 invoice) {
        for (const LateInterestLine &line : ReceivablesService(*c.db, user).interest(QDate(2026, 3, 31), 0, nullptr))
            if (line.key == QStringLiteral("doc:%1").arg(invoice))
                return line;
        return LateInterestLine{};
    };
    QCOMPARE(interestOn(older).interest.toString(), QStringLiteral("8,63"));
    QCOMPARE(interestOn(older).days, 17);
    QCOMPARE(interestOn(younger).interest.toString(), QStringLiteral("9,81"));
    QCOMPARE(interestOn(younger).from, QDate(2026, 3, 3));
    QCOMPARE(interestOn(younger).principal, Money{120000});

    // Reversed, the payment never was: 57 days on 1 800,00, 28,9275, and
    // 29 days on 1 800,00, 14,7175.
    const IdResult storno = c.service(user).storno(payment, QDate(2026, 3, 25));
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    QCOMPARE(interestOn(older).interest.toString(), QStringLiteral("28,93"));
    QCOMPARE(interestOn(younger).interest.toString(), QStringLiteral("14,72"));
}

// Due Monday 02.02, 600,00 paid on 20.02, a credit note of 300,00 on 01.03
// and 300,00 paid on 10.03; to 31.03 at 10,15 % on 360 days. The note
// corrects the invoice itself, so the debt was never more than 1 500,00:
// 17 days on 1 500,00 7,18958, 18 on 900,00 4,5675 and 22 on 600,00
// 3,72167: 15,48.
void TestSalesArea::interestAcrossPaymentsAndACreditNote()
{
    Company c;
    const qint64 invoice = saleAtTheStatutoryRate(c, QDate(2026, 2, 2));
    const QString key = QStringLiteral("doc:%1").arg(invoice);
    c.pay(key, QDate(2026, 2, 20), 60000);
    DocumentService svc = c.service(user);
    const IdResult note = svc.creditNoteLines(invoice, QDate(2026, 3, 1),
                                              {itemLine(QStringLiteral("Услуга"), Decimal::scale, 250 * Decimal::scale)},
                                              QStringLiteral("Отстъпка"));
    QVERIFY2(note.ok(), qPrintable(note.error));
    c.pay(key, QDate(2026, 3, 10), 30000);
    ensureAccount(*c.db, QStringLiteral("7211"));
    const IdResult charged =
        ReceivablesService(*c.db, user).chargeInterest(c.client, QDate(2026, 3, 31), QStringLiteral("7211"), false);
    QVERIFY2(charged.ok(), qPrintable(charged.error));
    QSqlQuery q = c.db->exec(QStringLiteral("SELECT amount_cents, note FROM entries WHERE document_id = ?"), {charged.id});
    QVERIFY(q.next());
    QCOMPARE(Money{q.value(0).toLongLong()}.toString(), QStringLiteral("15,48"));
    const QString expected = QStringLiteral(" за 17 дни върху %1, 18 дни върху %2 и 22 дни върху %3")
                                 .arg(Money{150000}.toString(), Money{90000}.toString(), Money{60000}.toString());
    QVERIFY2(q.value(1).toString().endsWith(expected), qPrintable(q.value(1).toString()));
    QVERIFY(!q.next());
}

// Two customers, 10 % to the end of 2025 and 12 % from 2026, 360 days.
// The first owes 1 200,00 due Friday 28.11.2025 and 600,00 due Monday
// 15.12, that one lowered by a credit note of 120,00 on 05.01.2026; it pays
// 900,00 on 20.12 and 500,00 on 20.01 naming neither. The older takes the
// 900,00 and 300,00 of the 500,00, the younger the other 200,00 (ЗЗД, чл. 76).
// To 31.01.2026:
// - the older: 21 days on 1 200,00 at 10 % (7,00), 12 on 300,00 at 10 %
//   (1,00) and 19 on 300,00 at 12 % (1,90): 9,90, 52 days;
// - the younger, 480,00 since the note corrects the invoice: 16 days at
//   10 % (2,1333), 19 at 12 % (3,04) and 12 on 280,00 at 12 % (1,12): 6,29;
// - the second customer, 1 200,00 due 15.12 and 600,00 paid on 10.01
//   naming none: 16 days at 10 % (5,3333), 9 on 1 200,00 at 12 % (3,60) and
//   22 on 600,00 (4,40): 13,33. The first customer's payments are not its.
void TestSalesArea::interestOnUnnamedPaymentsOfTwoCustomersAcrossTheYearEnd()
{
    Company c;
    c.rates(QStringLiteral("360"));
    const qint64 other = partnerId(*c.db, QStringLiteral("Клиент Две ООД"), QStringLiteral("BG"), QString());
    const qint64 older = c.sale(QDate(2025, 11, 1), 100000, QDate(2025, 11, 28));
    const qint64 younger = c.sale(QDate(2025, 12, 1), 50000, QDate(2025, 12, 15));
    const qint64 third = c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 15), other);
    c.payUnnamed(QDate(2025, 12, 20), 90000);
    DocumentService svc = c.service(user);
    const IdResult note = svc.creditNoteLines(younger, QDate(2026, 1, 5),
                                              {itemLine(QStringLiteral("Услуга"), Decimal::scale, 100 * Decimal::scale)},
                                              QStringLiteral("Отстъпка"));
    QVERIFY2(note.ok(), qPrintable(note.error));
    c.payUnnamed(QDate(2026, 1, 10), 60000, other);
    c.payUnnamed(QDate(2026, 1, 20), 50000);
    const QList<LateInterestLine> lines = ReceivablesService(*c.db, user).interest(QDate(2026, 1, 31), 0, nullptr);
    QMap<qint64, LateInterestLine> byInvoice;
    for (const LateInterestLine &line : lines)
        byInvoice.insert(line.key.mid(4).toLongLong(), line);
    QCOMPARE(byInvoice.size(), 3);
    QCOMPARE(byInvoice.value(older).interest.toString(), QStringLiteral("9,90"));
    QCOMPARE(byInvoice.value(older).days, 52);
    QCOMPARE(byInvoice.value(younger).interest.toString(), QStringLiteral("6,29"));
    QCOMPARE(byInvoice.value(younger).principal, Money{48000});
    QCOMPARE(byInvoice.value(third).interest.toString(), QStringLiteral("13,33"));
    // One customer's interest alone is the same.
    const QList<LateInterestLine> own = ReceivablesService(*c.db, user).interest(QDate(2026, 1, 31), other, nullptr);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().interest.toString(), QStringLiteral("13,33"));
}

// The rates are the company's own legal parameters, entered in the settings.
void TestSalesArea::interestWithoutRatesSaysWhereToEnterThem()
{
    Company c;
    c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 16));
    QString error;
    QVERIFY(ReceivablesService(*c.db, user).interest(QDate(2026, 1, 15), 0, &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Въведете годишната лихва за забава и дните в годината във „Файл › Настройки › "
                                   "Законови параметри › Вземания“. Програмата не носи вградени стойности за тях."));
}

void TestSalesArea::interestOverflowIsAMessage()
{
    Company c;
    legal::detail::store(*c.db, QStringLiteral("interest.late_rate"), QDate(2025, 1, 1),
                         QStringLiteral("9000000000000"), QStringLiteral("ръчно"), QStringLiteral(""), user);
    legal::detail::store(*c.db, QStringLiteral("interest.day_basis"), QDate(2025, 1, 1), QStringLiteral("1"),
                         QStringLiteral("ръчно"), QStringLiteral(""), user);
    c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 16));
    ensureAccount(*c.db, QStringLiteral("7211"));
    const ReceivablesService receivables(*c.db, user);
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, receivables.interest(QDate(2026, 1, 15), 0, nullptr));
    QCOMPARE(receivables.chargeInterest(c.client, QDate(2026, 1, 15), QStringLiteral("7211"), false).error,
             QStringLiteral("Сумата е твърде голяма."));
}

// 411 opens 2026 with Клиент Едно 5 000,00 and Клиент Три 1 000,00.
// Клиент Едно pays them on 15.01, is invoiced 12 000,00 on 10.02 and pays
// that on 20.03, both payments naming no invoice; Клиент Две is invoiced
// 3 600,00 on 01.12. On 31.12 the ageing is 411 by partner: Клиент Две
// 3 600,00 (1–30 days), Клиент Три 1 000,00 owed since 2025, Клиент Едно
// nothing; 4 600,00 in all, and over 90 days only Клиент Три's 1 000,00.
void TestSalesArea::ageingAgreesWithThePartnerAccounts()
{
    Company c;
    const qint64 one = partnerId(*c.db, QStringLiteral("Клиент Едно ООД"), QStringLiteral("BG"), QString());
    const qint64 two = partnerId(*c.db, QStringLiteral("Клиент Две ООД"), QStringLiteral("BG"), QString());
    const qint64 three = partnerId(*c.db, QStringLiteral("Клиент Три АД"), QStringLiteral("BG"), QString());
    const OpeningBalanceService openings(*c.db, user);
    QVERIFY(openings.set(2026, QStringLiteral("411"), one, Money{500000}).ok());
    QVERIFY(openings.set(2026, QStringLiteral("411"), three, Money{100000}).ok());
    const auto unlinkedPayment = [&](const QDate &date, qint64 cents) { c.payUnnamed(date, cents, one); };
    unlinkedPayment(QDate(2026, 1, 15), 500000);
    c.sale(QDate(2026, 2, 10), 1000000, QDate(2026, 2, 24), one);
    unlinkedPayment(QDate(2026, 3, 20), 1200000);
    c.sale(QDate(2026, 12, 1), 300000, QDate(2026, 12, 15), two);

    const QDate asOf(2026, 12, 31);
    const ReceivablesService receivables(*c.db, user);
    QMap<qint64, AgeingRow> byPartner;
    Money total;
    for (const AgeingRow &row : receivables.ageing(SettlementSide::Receivable, asOf)) {
        byPartner.insert(row.partnerId, row);
        total += row.total();
    }
    QCOMPARE(byPartner.value(one).total(), Money{0});
    QCOMPARE(byPartner.value(two).due1to30, Money{360000});
    QCOMPARE(byPartner.value(two).total(), Money{360000});
    QCOMPARE(byPartner.value(three).dueOver90, Money{100000});
    QCOMPARE(byPartner.value(three).total(), Money{100000});
    QCOMPARE(total, Money{460000});
    QCOMPARE(total, Money{600000} + c.balance(QStringLiteral("411"))); // the openings and the entries
    QCOMPARE(receivables.overdueOver90(asOf), Money{100000});
}

void TestSalesArea::ageingAsOfAPastDate()
{
    Company c;
    const qint64 paidLater = c.sale(QDate(2026, 1, 5), 10000, QDate(2026, 1, 20));  // 45 days late on 06.03
    c.sale(QDate(2026, 2, 1), 20000, QDate(2026, 3, 10));                             // not due
    const qint64 partly = c.sale(QDate(2025, 10, 1), 30000, QDate(2025, 10, 31));     // over 90
    c.pay(QStringLiteral("doc:%1").arg(partly), QDate(2026, 2, 1), 6000);
    c.pay(QStringLiteral("doc:%1").arg(paidLater), QDate(2026, 3, 10), 12000);
    c.sale(QDate(2026, 3, 20), 5000, QDate(2026, 4, 20));                             // after the date

    const QDate asOf(2026, 3, 6);
    const QList<AgeingRow> rows = ReceivablesService(*c.db, user).ageing(SettlementSide::Receivable, asOf);
    QCOMPARE(rows.size(), 1);
    const AgeingRow &row = rows.first();
    QCOMPARE(row.count, 3);
    QCOMPARE(row.notDue, Money{24000});
    QCOMPARE(row.due31to60, Money{12000});
    QCOMPARE(row.dueOver90, Money{30000});
    // The buckets make the total, and the total is the balance of 411 that day.
    const Money ledger411{c.db->scalar(QStringLiteral(
                                  "SELECT SUM(CASE WHEN debit_code = '411' THEN amount_cents ELSE -amount_cents END) "
                                  "FROM ledger_lines WHERE (debit_code = '411' OR credit_code = '411') AND doc_date <= ?"),
                              {isoDate(asOf)})
                              .toLongLong()};
    QCOMPARE(row.total(), ledger411);

    // The closing checklist's total over 90 days takes both sides in one read.
    ensureAccount(*c.db, QStringLiteral("401"));
    c.db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                              "VALUES (?, '401', '15', '2025-09-01', '2025-10-01', 7000)"),
               {c.client});
    const ReceivablesService receivables(*c.db, user);
    const QList<AgeingRow> payables = receivables.ageing(SettlementSide::Payable, asOf);
    QCOMPARE(payables.size(), 1);
    QCOMPARE(payables.first().dueOver90, Money{7000});
    QCOMPARE(receivables.overdueOver90(asOf), Money{37000});
    QCOMPARE(receivables.overdueOver90(QDate(2025, 12, 15)), Money{0});
}

namespace {

// The ageing of both sides, what it holds over 90 days, the customers' late
// invoices as the notices net them and what each customer owes, one text.
QString receivablesText(const ReceivablesService &receivables, const SettlementService &settlements, const QDate &day)
{
    QStringList out;
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable})
        for (const AgeingRow &row : receivables.ageing(side, day))
            out << QStringLiteral("%1 %2: %3 %4 %5 %6 %7 %8")
                       .arg(side == SettlementSide::Receivable ? QStringLiteral("R") : QStringLiteral("P"), row.partnerName)
                       .arg(row.count)
                       .arg(row.notDue.cents)
                       .arg(row.due1to30.cents)
                       .arg(row.due31to60.cents)
                       .arg(row.due61to90.cents)
                       .arg(row.dueOver90.cents);
    out << QStringLiteral("over 90: %1").arg(receivables.overdueOver90(day).cents);
    const DueTotal late = receivables.dueNet(day, day.addDays(7), settlements.dueTotals(day, day.addDays(7))).receivableBefore;
    out << QStringLiteral("late: %1 for %2").arg(late.count).arg(late.rest.cents);
    const QHash<qint64, Money> owed = receivables.owed();
    for (auto it = owed.cbegin(); it != owed.cend(); ++it)
        out << QStringLiteral("owes %1: %2").arg(it.key()).arg(it.value().cents);
    std::sort(out.begin() + out.indexOf(QStringLiteral("late: ")) + 1, out.end());
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Two customers and a supplier through a year of payments that name their
// invoice and payments that name none (ЗЗД, чл. 76), a payment reversed
// later, a credit note, an advance on 412, a direct write-down on 411 and an
// opening balance: on every day asked, before, between and after the
// documents, the kept balances give the figures worked out afresh.
void TestSalesArea::keptFiguresOfEveryDay()
{
    Company c;
    const qint64 two = partnerId(*c.db, QStringLiteral("Клиент Две ООД"), QStringLiteral("BG"), QString());
    const qint64 supplier = partnerId(*c.db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"), QString());
    for (const char *code : {"401", "412", "695", "419"})
        ensureAccount(*c.db, QString::fromLatin1(code));
    QVERIFY(OpeningBalanceService(*c.db, user).set(2026, QStringLiteral("411"), two, Money{40000}).ok());
    const qint64 first = c.sale(QDate(2026, 1, 5), 100000, QDate(2026, 1, 20));
    const qint64 second = c.sale(QDate(2026, 2, 3), 50000, QDate(2026, 3, 5));
    c.sale(QDate(2026, 2, 20), 30000, QDate(2026, 3, 20), two);
    c.pay(QStringLiteral("doc:%1").arg(first), QDate(2026, 2, 1), 30000);
    c.payUnnamed(QDate(2026, 2, 25), 50000);
    const qint64 reversedLater = c.payUnnamed(QDate(2026, 3, 1), 20000, two);
    c.payUnnamed(QDate(2026, 3, 15), 10000, 0, QStringLiteral("412"));
    QVERIFY(c.service(user).storno(reversedLater, QDate(2026, 4, 10)).ok());
    const IdResult credited = c.service(user).creditNoteLines(
        second, QDate(2026, 3, 25), {itemLine(QStringLiteral("Услуга"), Decimal::scale, 100000000)},
        QStringLiteral("Отстъпка"));
    QVERIFY2(credited.ok(), qPrintable(credited.error));
    const ReceivablesService kept(*c.db, user);
    QVERIFY(kept.impair(QStringLiteral("doc:%1").arg(second), Money{5000}, QDate(2026, 4, 30), QStringLiteral("695"),
                        QStringLiteral("411"), true)
                .ok());
    DocumentInput purchase;
    purchase.typeCode = QStringLiteral("ФП");
    purchase.number = QStringLiteral("П-1");
    purchase.date = QDate(2026, 2, 10);
    purchase.partnerId = supplier;
    purchase.dueDate = QDate(2026, 2, 25);
    purchase.basis = QStringLiteral("Доставка");
    purchase.docLines = {itemLine(QStringLiteral("Стока"), Decimal::scale, 400000000)};
    const IdResult bought = c.service(user).save(purchase, true);
    QVERIFY2(bought.ok(), qPrintable(bought.error));
    DocumentInput paid;
    paid.typeCode = QStringLiteral("БИ");
    paid.date = QDate(2026, 3, 31);
    paid.partnerId = supplier;
    paid.basis = QStringLiteral("Плащане без посочена фактура");
    EntryLine line;
    line.debit = QStringLiteral("401");
    line.credit = QStringLiteral("503");
    line.amount = Money{20000};
    line.partnerId = supplier;
    QVERIFY(c.service(user).saveLines(paid, {line}, true).ok());

    const ReceivablesService worked(*c.db, user, ItemSource::Worked);
    for (const QDate &day : {QDate(2025, 12, 31), QDate(2026, 1, 25), QDate(2026, 2, 28), QDate(2026, 3, 10),
                             QDate(2026, 3, 31), QDate(2026, 4, 9), QDate(2026, 4, 10), QDate(2026, 6, 30)}) {
        const QString figures = receivablesText(kept, SettlementService(*c.db), day);
        QCOMPARE(figures, receivablesText(worked, SettlementService(*c.db, ItemSource::Worked), day));
    }
    // On 10.03 Клиент ООД had paid 300,00 of the first invoice (1 200,00)
    // and 500,00 naming none, which the first took too: 400,00 of it is 49
    // days late, and the second (600,00) five days. Клиент Две ООД's
    // 200,00, reversed only in April, took its opening 400,00 down to
    // 200,00, due since the books' first day (69 days); its invoice of
    // 360,00 is not due.
    const QList<AgeingRow> rows = kept.ageing(SettlementSide::Receivable, QDate(2026, 3, 10));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).partnerId, two);
    QCOMPARE(rows.at(0).notDue, Money{36000});
    QCOMPARE(rows.at(0).due61to90, Money{20000});
    QCOMPARE(rows.at(0).total(), Money{56000});
    QCOMPARE(rows.at(1).due31to60, Money{40000});
    QCOMPARE(rows.at(1).due1to30, Money{60000});
    QCOMPARE(rows.at(1).total(), Money{100000});
}

void TestSalesArea::impairmentsStayWithinTheRemainder()
{
    Company c;
    ensureAccount(*c.db, QStringLiteral("695"));
    ensureAccount(*c.db, QStringLiteral("419"));
    const QString key = QStringLiteral("doc:%1").arg(c.sale(QDate(2026, 1, 5), 10000, QDate(2026, 1, 20)));
    const ReceivablesService receivables(*c.db, user);
    const QDate day(2026, 3, 1);
    const QString expense = QStringLiteral("695");
    const QString allowance = QStringLiteral("419");
    QVERIFY(receivables.impair(key, Money{10000}, day, expense, allowance, true).ok());
    QCOMPARE(receivables.impair(key, Money{2001}, day, expense, allowance, true).error,
             QStringLiteral("Обезценката е до остатъка по вземането: 20,00 EUR."));
    QVERIFY(receivables.impair(key, Money{2000}, day, expense, allowance, false).ok());
    QCOMPARE(receivables.impair(key, Money{1}, day, expense, allowance, true).error,
             QStringLiteral("Обезценката е до остатъка по вземането: 0,00 EUR."));
    // The allowance lowers what the books carry, not what the customer
    // owes: the ageing and the credit check still count 120,00.
    const QList<AgeingRow> ageing = receivables.ageing(SettlementSide::Receivable, day);
    QCOMPARE(ageing.size(), qsizetype(1));
    QCOMPARE(ageing.first().total(), Money{12000});
    QCOMPARE(receivables.credit(c.client).owed, Money{12000});
}

// Клиент Едно owes 1 200,00 due 31.03, paid an advance of 500,00 on 412
// for a later delivery, and its invoice is impaired by 300,00 on 419; Клиент
// Две owes 600,00 due 15.04, written down directly by 100,00 on 411 itself.
// On 31.05 the advance is owed the other way and the allowance on 419 lowers
// only what the books carry: Клиент Едно owes 1 200,00, 61–90 days late.
// The direct write-down lowered the customer's own account: 500,00, 31–60.
void TestSalesArea::ageingWithAdvancesAndAllowances()
{
    Company c;
    const qint64 two = partnerId(*c.db, QStringLiteral("Клиент Две ООД"), QStringLiteral("BG"), QString());
    ensureAccount(*c.db, QStringLiteral("695"));
    ensureAccount(*c.db, QStringLiteral("419"));
    ensureAccount(*c.db, QStringLiteral("412"));
    const QString first = QStringLiteral("doc:%1").arg(c.sale(QDate(2026, 3, 2), 100000, QDate(2026, 3, 31)));
    const QString second = QStringLiteral("doc:%1").arg(c.sale(QDate(2026, 3, 16), 50000, QDate(2026, 4, 15), two));
    c.payUnnamed(QDate(2026, 3, 10), 50000, 0, QStringLiteral("412"));
    const ReceivablesService receivables(*c.db, user);
    QVERIFY(receivables.impair(first, Money{30000}, QDate(2026, 4, 30), QStringLiteral("695"), QStringLiteral("419"), true)
                .ok());
    const IdResult direct =
        receivables.impair(second, Money{10000}, QDate(2026, 4, 30), QStringLiteral("695"), QStringLiteral("411"), true);
    QVERIFY2(direct.ok(), qPrintable(direct.error));
    QMap<qint64, AgeingRow> byPartner;
    for (const AgeingRow &row : receivables.ageing(SettlementSide::Receivable, QDate(2026, 5, 31)))
        byPartner.insert(row.partnerId, row);
    QCOMPARE(byPartner.value(c.client).due61to90, Money{120000});
    QCOMPARE(byPartner.value(c.client).total(), Money{120000});
    QCOMPARE(byPartner.value(two).due31to60, Money{50000});
    QCOMPARE(byPartner.value(two).total(), Money{50000});
    QCOMPARE(receivables.credit(c.client).owed, Money{120000});
}

void TestSalesArea::writeOffUsesTheItemsAccount()
{
    Company c;
    ensureAccount(*c.db, QStringLiteral("4111"));
    ensureAccount(*c.db, QStringLiteral("699"));
    c.db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                              "VALUES (?, '4111', '77', '2025-06-01', '2025-07-01', 5000)"),
               {c.client});
    const QString key = QStringLiteral("item:%1").arg(c.db->scalar(QStringLiteral("SELECT MAX(id) FROM open_items")).toLongLong());
    const IdResult r = ReceivablesService(*c.db, user).writeOff(key, QDate(2026, 3, 1), QStringLiteral("699"), true);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(describe(c.service().repository.load(r.id)->lines), QStringList{QStringLiteral("699/4111 5000")});
    QVERIFY(!SettlementService(*c.db).items(SettlementSide::Receivable, true).size());
}

// A customer with a limit of 1 500,00 pays its invoice of 1 200,00 by a bank
// line that names no invoice: it owes nothing, and an invoice of 600,00 posts.
void TestSalesArea::paymentNamingNoInvoiceFreesTheCredit()
{
    Company c;
    ReceivablesService receivables(*c.db, user);
    QVERIFY(receivables.setPartnerTerms(c.client, 0, Money{150000}).ok());
    c.sale(QDate(2026, 3, 2), 100000, QDate(2026, 3, 31));
    DocumentInput in;
    in.typeCode = QStringLiteral("БИ");
    in.date = QDate(2026, 4, 10);
    in.partnerId = c.client;
    in.basis = QStringLiteral("Плащане");
    EntryLine line;
    line.debit = QStringLiteral("503");
    line.credit = QStringLiteral("411");
    line.amount = Money{120000};
    line.partnerId = c.client;
    DocumentService docs = c.service(user);
    QVERIFY(docs.saveLines(in, {line}, true).ok());
    QCOMPARE(receivables.credit(c.client).owed, Money{});
    QVERIFY(receivables.blocksCredit());
    DocumentInput next;
    next.typeCode = QStringLiteral("ФА");
    next.date = QDate(2026, 4, 20);
    next.partnerId = c.client;
    next.basis = QStringLiteral("Продажба");
    next.dueDate = QDate(2026, 5, 20);
    next.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, 50000 * 10000)};
    const IdResult posted = docs.save(next, true);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    QCOMPARE(receivables.credit(c.client).owed, Money{60000});
}

void TestSalesArea::approvalOfPaymentOrders()
{
    Company c;
    const qint64 invoice = c.sale(QDate(2026, 1, 5), 10000, QDate(2026, 1, 20));
    c.db->exec(QStringLiteral("INSERT INTO users (login, full_name, role, active) VALUES "
                              "('a', 'Ана', 'chief_accountant', 1), ('b', 'Борис', 'chief_accountant', 1), "
                              "('v', 'Вера', 'chief_accountant', 1), ('g', 'Гошо', 'chief_accountant', 0)"));
    const auto order = [&] {
        c.db->exec(QStringLiteral("INSERT INTO payment_orders (invoice_doc_id, amount_cents, created_by) VALUES (?, 5000, 'Ана')"),
                   {invoice});
        return c.db->scalar(QStringLiteral("SELECT MAX(id) FROM payment_orders")).toLongLong();
    };
    const ReceivablesService admin(*c.db, QStringLiteral("Ана"));
    QVERIFY(admin.setApproval(2, std::nullopt).ok());
    const qint64 id = order();
    QCOMPARE(ReceivablesService(*c.db, QStringLiteral("Ана")).approve(id).error,
             QStringLiteral("Плащане, наредено от вас, се одобрява от друг потребител."));
    QCOMPARE(ReceivablesService(*c.db, QStringLiteral("Гошо")).approve(id).error.isEmpty(), false);
    QVERIFY(ReceivablesService(*c.db, QStringLiteral("Борис")).approve(id).ok());
    QVERIFY(!admin.isApproved(id));
    QCOMPARE(admin.approvalState(id), QStringLiteral("одобрено от Борис · чака второ одобрение"));
    QCOMPARE(ReceivablesService(*c.db, QStringLiteral("Борис")).approve(id).error,
             QStringLiteral("Второто одобрение е от друг потребител."));

    // Approval switched off: the order made under two levels still waits.
    QVERIFY(admin.setApproval(0, std::nullopt).ok());
    QVERIFY(!admin.isApproved(id));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT approval_levels FROM payment_orders WHERE id = ?"), {id}).toInt(), 2);
    QVERIFY(ReceivablesService(*c.db, QStringLiteral("Вера")).approve(id).ok());
    QVERIFY(admin.isApproved(id));
    QCOMPARE(admin.approvalState(id), QStringLiteral("одобрено от Борис и Вера"));
    // An order made with approval off needs none.
    QVERIFY(admin.isApproved(order()));
}

void TestSalesArea::offeredPrices()
{
    Company c;
    c.db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, sale_price_micros) VALUES ('K1', 'Кабел', 'м', 12000000)"));
    const qint64 item = c.db->scalar(QStringLiteral("SELECT MAX(id) FROM stock_items")).toLongLong();
    PricingService pricing(*c.db, user);
    PriceList list;
    list.name = QStringLiteral("Едро");
    const IdResult saved = pricing.saveList(list);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    list.name = QStringLiteral(" Едро ");
    QCOMPARE(pricing.saveList(list).error, QStringLiteral("Вече има ценова листа „Едро“."));
    QVERIFY(pricing.setPrice(saved.id, item, Decimal{0}, Decimal{10 * Decimal::scale}).ok());
    QVERIFY(pricing.setPrice(saved.id, item, Decimal{100 * Decimal::scale}, Decimal{9 * Decimal::scale}).ok());
    QVERIFY(pricing.setPartnerTerms(c.client, saved.id, Decimal{5 * Decimal::scale}).ok());
    QCOMPARE(pricing.offer(c.client, item, Decimal{99999999}, QDate(2026, 3, 1)).price, Decimal{10 * Decimal::scale});
    const PriceOffer offer = pricing.offer(c.client, item, Decimal{100 * Decimal::scale}, QDate(2026, 3, 1));
    QCOMPARE(offer.price, Decimal{9 * Decimal::scale});
    QCOMPARE(offer.discount, Decimal{5 * Decimal::scale});
    QCOMPARE(offer.source, QStringLiteral("ценова листа „Едро“"));
    QCOMPARE(pricing.setPartnerTerms(c.client, 0, Decimal{100000001}).error, QStringLiteral("Отстъпката е от 0 до 100 %."));

    // A quote line with the item and no price takes the offer.
    TradeDoc quote;
    quote.kind = QStringLiteral("quote");
    quote.date = QDate(2026, 3, 1);
    quote.partnerId = c.client;
    quote.lines = {itemLine(QString(), 2 * Decimal::scale, 0, item)};
    const IdResult q = TradeService(*c.db, user).save(quote);
    QVERIFY2(q.ok(), qPrintable(q.error));
    const TradeDoc stored = *TradeService(*c.db, user).load(q.id);
    QCOMPARE(stored.lines.first().description, QStringLiteral("Кабел"));
    QCOMPARE(stored.lines.first().price, Decimal{10 * Decimal::scale});
    QCOMPARE(stored.lines.first().discount, Decimal{5 * Decimal::scale});
}

void TestSalesArea::creditNotePostsOverTheLimit()
{
    Company c;
    const qint64 invoice = c.sale(QDate(2026, 3, 2), 10000, QDate(2026, 3, 16));
    const ReceivablesService receivables(*c.db, user);
    QVERIFY(receivables.setPartnerTerms(c.client, 0, Money{0}).ok());
    DocumentService svc = c.service(user);
    // A sale over the limit is refused at posting, a credit note is not.
    DocumentInput sale;
    sale.typeCode = QStringLiteral("ФА");
    sale.date = QDate(2026, 3, 3);
    sale.partnerId = c.client;
    sale.basis = QStringLiteral("Продажба");
    sale.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, 10 * Decimal::scale)};
    const IdResult refused = svc.save(sale, true);
    QVERIFY2(refused.error.startsWith(QStringLiteral("Кредитният лимит на клиента е 0,00 EUR.")), qPrintable(refused.error));
    const IdResult note = svc.creditNoteLines(invoice, QDate(2026, 3, 4),
                                              {itemLine(QStringLiteral("Услуга"), Decimal::scale, 20 * Decimal::scale)},
                                              QStringLiteral("Отстъпка"));
    QVERIFY2(note.ok(), qPrintable(note.error));
    QCOMPARE(receivables.credit(c.client).owed, Money{9600});
    QCOMPARE(receivables.dueDate(c.client, QDate(2026, 1, 31)), QDate(2026, 3, 2));
}

void TestSalesArea::deliveriesAndTheStateOfAnOrder()
{
    Company c;
    TradeService trade(*c.db, user);
    const qint64 order = c.order(QStringLiteral("purchase_order"), 10 * Decimal::scale, 5 * Decimal::scale);
    QCOMPARE(trade.receive(order, QDate(2026, 3, 1), {TradeReceiptInput{1, Decimal{4 * Decimal::scale}}}, QString()).error,
             QStringLiteral("Датата на доставката не може да е преди поръчката."));
    QCOMPARE(trade.receive(order, QDate(2026, 3, 2), {TradeReceiptInput{1, Decimal{}}}, QString()).error,
             QStringLiteral("Въведете доставено количество поне за един ред."));
    QCOMPARE(trade.receive(order, QDate(2026, 3, 2), {TradeReceiptInput{3, Decimal{Decimal::scale}}}, QString()).error,
             QStringLiteral("Поръчката няма ред 3."));
    QVERIFY(trade.receive(order, QDate(2026, 3, 2), {TradeReceiptInput{1, Decimal{4 * Decimal::scale}}}, QString()).ok());
    QCOMPARE(trade.state(order).first().note, QStringLiteral("чака фактура за 4; чака доставка на 6"));
    // Frozen once something was delivered.
    TradeDoc doc = *trade.load(order);
    doc.note = QStringLiteral("друго");
    QCOMPARE(trade.save(doc).error,
             QStringLiteral("По Поръчка към доставчик 1 вече има доставка или фактура. Редовете не се променят."));
    const IdResult invoice = trade.invoice(order, QDate(2026, 3, 3), QStringLiteral("77"));
    QVERIFY2(invoice.ok(), qPrintable(invoice.error));
    QCOMPARE(trade.state(order).first().note, QStringLiteral("чака фактура за 4; чака доставка на 6"));
    QVERIFY(c.service(user).post(invoice.id).ok());
    QCOMPARE(trade.state(order).first().note, QStringLiteral("чака доставка на 6"));
    QCOMPARE(trade.invoice(order, QDate(2026, 3, 4), QStringLiteral("78")).error,
             QStringLiteral("Всичко доставено по Поръчка към доставчик 1 вече е фактурирано."));
    QCOMPARE(trade.matchSummary(order), QStringLiteral("1 ред с разлика"));
}

void TestSalesArea::interestIsChargedOncePerDay()
{
    Company c;
    c.rates(QStringLiteral("365"));
    const qint64 invoice = c.sale(QDate(2025, 12, 1), 100000, QDate(2025, 12, 16));
    ensureAccount(*c.db, QStringLiteral("7211"));
    const ReceivablesService receivables(*c.db, user);
    const IdResult first = receivables.chargeInterest(c.client, QDate(2026, 1, 15), QStringLiteral("7211"), false);
    QVERIFY2(first.ok(), qPrintable(first.error));
    // Ten days later only those ten days, on the balance after a part payment.
    c.pay(QStringLiteral("doc:%1").arg(invoice), QDate(2026, 1, 16), 60000);
    const QList<LateInterestLine> later = receivables.interest(QDate(2026, 1, 25), c.client, nullptr);
    QCOMPARE(later.size(), 1);
    QCOMPARE(later.first().from, QDate(2026, 1, 16));
    QCOMPARE(later.first().days, 10);
    QCOMPARE(later.first().principal, Money{60000});
    // 60000 · 10 · 12 / 36500 = 197,26
    QCOMPARE(later.first().interest, Money{197});
    // Deleting the draft frees its days again.
    QVERIFY(c.service(user).deleteDraft(first.id).ok());
    QCOMPARE(receivables.interest(QDate(2026, 1, 25), c.client, nullptr).first().from, QDate(2025, 12, 17));
}

} // namespace


// An order of 10 at 25,00 whose first invoice was changed to 6 before it
// was posted: the order reads 6 invoiced and 4 to invoice, a draft never
// posted counts for nothing, and the next invoice carries the 4 (100,00).
void TestSalesArea::orderInvoicedInPart()
{
    Company c;
    TradeService trade(*c.db, user);
    DocumentService docs = c.service(user);
    const qint64 order = c.order(QStringLiteral("sales_order"), 10 * Decimal::scale, 25 * Decimal::scale);
    const IdResult first = trade.invoice(order, QDate(2026, 3, 9), QString());
    QVERIFY2(first.ok(), qPrintable(first.error));
    const Document draft = *docs.repository.load(first.id);
    QCOMPARE(draft.docLines.first().quantity, Decimal{10 * Decimal::scale});
    DocumentInput in;
    in.id = draft.id;
    in.typeCode = draft.typeCode;
    in.date = draft.date;
    in.partnerId = draft.partnerId;
    in.basis = draft.basis;
    in.dueDate = draft.dueDate;
    in.docLines = draft.docLines;
    in.docLines.first().quantity = Decimal{6 * Decimal::scale};
    in.docLines.first().base = Money{};
    in.docLines.first().vat = Money{};
    // A draft blocks nothing: the order still reads 10 to invoice.
    const IdResult unposted = trade.invoice(order, QDate(2026, 3, 9), QString());
    QVERIFY2(unposted.ok(), qPrintable(unposted.error));
    QVERIFY(docs.deleteDraft(unposted.id).ok());
    const IdResult posted = docs.save(in, true);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    QCOMPARE(docs.repository.load(first.id)->total(), Money{18000});
    QCOMPARE(trade.state(order).first().invoiced, Decimal{6 * Decimal::scale});
    QCOMPARE(trade.state(order).first().note, QStringLiteral("остава за фактуриране 4"));

    const IdResult rest = trade.invoice(order, QDate(2026, 3, 20), QString());
    QVERIFY2(rest.ok(), qPrintable(rest.error));
    QVERIFY(docs.post(rest.id).ok());
    const Document second = *docs.repository.load(rest.id);
    QCOMPARE(second.docLines.size(), 1);
    QCOMPARE(second.docLines.first().quantity, Decimal{4 * Decimal::scale});
    QCOMPARE(second.vatBase, std::optional<Money>(Money{10000}));
    QCOMPARE(trade.state(order).first().invoiced, Decimal{10 * Decimal::scale});
    QCOMPARE(trade.matchSummary(order), QStringLiteral("съвпада"));
    QCOMPARE(trade.invoice(order, QDate(2026, 3, 21), QString()).error,
             QStringLiteral("Всичко по Поръчка от клиент 1 вече е фактурирано."));
}

// A draft from the order whose price was changed says nothing of the price
// until it is posted: a draft may still change.
void TestSalesArea::priceNoteReadsPostedInvoices()
{
    Company c;
    StockItem service;
    service.code = QStringLiteral("У1");
    service.name = QStringLiteral("Поддръжка");
    service.kind = QStringLiteral("service");
    const qint64 itemId = StockService(*c.db, user).saveItem(service).id;
    QVERIFY(itemId > 0);
    TradeService trade(*c.db, user);
    TradeDoc doc;
    doc.kind = QStringLiteral("sales_order");
    doc.date = QDate(2026, 3, 2);
    doc.partnerId = c.client;
    doc.lines = {itemLine(QStringLiteral("Поддръжка"), 2 * Decimal::scale, 25 * Decimal::scale, itemId)};
    const qint64 order = trade.save(doc).id;
    QVERIFY(order > 0);
    const IdResult draft = trade.invoice(order, QDate(2026, 3, 9), QString());
    QVERIFY2(draft.ok(), qPrintable(draft.error));
    DocumentService docs = c.service(user);
    const Document made = *docs.repository.load(draft.id);
    DocumentInput in;
    in.id = made.id;
    in.typeCode = made.typeCode;
    in.date = made.date;
    in.partnerId = made.partnerId;
    in.basis = made.basis;
    in.dueDate = made.dueDate;
    in.docLines = made.docLines;
    in.docLines.first().price = Decimal{30 * Decimal::scale};
    in.docLines.first().base = Money{};
    in.docLines.first().vat = Money{};
    QVERIFY(docs.save(in, false).ok());
    QVERIFY(!trade.state(order).first().note.contains(QStringLiteral("цена по фактура")));
    QVERIFY(docs.post(draft.id).ok());
    QVERIFY2(trade.state(order).first().note.contains(QStringLiteral("цена по фактура")),
             qPrintable(trade.state(order).first().note));
}

BRINMARK_TEST(TestSalesArea)
#include "tst_sales_area.moc"
