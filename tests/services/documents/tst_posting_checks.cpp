// What the posting asks the other areas: the VAT deals, entries and periods,
// the partial credit, the cash-accounting regime, the currencies and the
// cash controls.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/bank/CashAccountService.h"
#include "services/ledger/Ledger.h"
#include "services/statements/ClosingService.h"
#include "services/vat/CashVatService.h"
#include "services/currency/CurrencyService.h"
#include "services/ledger/SettlementService.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// One whole unit of the fixed-point Decimal. It serves both as one percent, so 20 * pct is a rate
// of 20 %, and as the plain number 1, as in the EUR rate of currencyRates().
constexpr qint64 pct = Decimal::scale;

// Puts a month straight into vat_periods with a filing time, so a test can close months without
// running a declaration. reportingPeriod() calls it before asking the service which month is open.
void fileMonth(const Database &db, int year, int month)
{
    // The filing time is one constant for all months, so a test must not depend on the order in
    // which months were filed.
    db.exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at) VALUES (?, ?, '2026-01-01T00:00:00')"),
            {year, month});
}

// One accounting line that moves `cents` from the credit to the debit account. Partner 0 leaves
// the line without a partner of its own, and the partner or label of the document then stands for
// it. A non-zero id names the payee on the line itself, which is how one voucher can pay two
// payees.
EntryLine paymentLine(const QString &debit, const QString &credit, qint64 cents, qint64 partner = 0)
{
    EntryLine e;
    e.debit = debit;
    e.credit = credit;
    e.amount = Money{cents};
    e.partnerId = partner;
    e.note = QStringLiteral("Плащане");
    return e;
}

} // namespace

// Qt Test runs a slot once for each row its `_data` twin has added, and QFETCH reads the columns
// by name and type, so a renamed or retyped column must change in both. The tests that need stored
// data build their own company or in-memory database for each row, so no row sees the documents,
// numbers or balances of another. An expected text that is empty means the posting is accepted.
// Otherwise it is compared as a whole, so rewording a message in a service breaks rows here.
class TestPostingChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultDeal_data();
    void defaultDeal();
    void dealsBySide();
    void reportingPeriod_data();
    void reportingPeriod();
    void automaticEntry_data();
    void automaticEntry();
    void coefficientAndRegime();
    void currencyRates();
    void cashControls_data();
    void cashControls();
    void cashPartsOfOneInvoice_data();
    void cashPartsOfOneInvoice();
    void cashToOnePayee_data();
    void cashToOnePayee();
    void cashPartsAcrossVouchers_data();
    void cashPartsAcrossVouchers();
    void wagesInCash_data();
    void wagesInCash();
    void backdatedCashPayment_data();
    void backdatedCashPayment();
    void backdatedCashPaymentAcrossTheNewYear();
    void cashShortOnlyInTheNextYear_data();
    void cashShortOnlyInTheNextYear();
    void stornoOfAReceiptAlreadyPaidOut_data();
    void stornoOfAReceiptAlreadyPaidOut();
    void creditNoteOfACashSale_data();
    void creditNoteOfACashSale();
};

namespace {

// A company with one cash desk on 501 holding 10 000,00 from 01.03.
class CashDeskCompany : public DocumentCompany {
public:
    // Sets up the two partners and the desk but books no money. The tests fund the till
    // themselves, through loadLedger() or a receipt made with cash(), and the expected balances
    // count on starting from zero.
    CashDeskCompany()
    {
        client = vatClient();
        supplier = partnerId(*db, QStringLiteral("Доставчик ЕООД"));
        // This row is what makes account 501 a cash desk. The name „Каса“ given here is the one
        // the expected refusals quote, so changing it breaks those texts.
        db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, is_default) VALUES ('cash', 'Каса', '501', 1)"));
    }

    // A posted sales or purchase invoice of `base` euro cents and 20 % VAT.
    QString invoice(bool sale, qint64 base) const
    {
        // Sales and purchases reach their amount by different ways: a sale through an item line, a
        // purchase through a base and an expense account in the posting.
        DocumentInput in;
        in.typeCode = sale ? QStringLiteral("ФА") : QStringLiteral("ФП");
        // A sale takes its number from its own series, so it is left empty. A purchase carries the
        // supplier's number, which is fixed here, so a second purchase in the same company would
        // repeat it.
        in.number = sale ? QString() : QStringLiteral("0000000042");
        in.date = QDate(2026, 3, 2);
        in.partnerId = sale ? client : supplier;
        in.basis = QStringLiteral("Доставка");
        if (sale) {
            // The quantity is 1 and the price is in millionths, hence the factor from cents:
            // 500000 cents are 5 000,00, which is 5000000000 millionths.
            in.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, base * 10000)};
        } else {
            in.posting.base = Money{base};
            in.posting.account = QStringLiteral("602");
        }
        // QVERIFY cannot be used in a function that returns a value, because it leaves with a bare
        // return. A failed save therefore aborts the run through qFatal.
        const IdResult saved = service().save(in, true);
        if (!saved.ok())
            qFatal("invoice: %s", qPrintable(saved.error));
        // The key under which SettlementService finds the invoice. cash() takes the same key to
        // settle it.
        return QStringLiteral("doc:%1").arg(saved.id);
    }

    // A cash receipt (sale) or payment (purchase) of `cents` settling the key.
    IdResult cash(bool sale, const QString &key, const QDate &date, qint64 cents) const
    {
        // The result goes back unchecked, since many callers expect a refusal and compare its
        // error text.
        DocumentInput in;
        in.typeCode = sale ? QStringLiteral("ПКО") : QStringLiteral("РКО");
        in.date = date;
        in.partnerId = sale ? client : supplier;
        in.basis = QStringLiteral("Плащане");
        // With an empty key the voucher settles nothing and is a plain movement of the till, which
        // is what the tests of the cash on hand need.
        if (!key.isEmpty())
            in.settlements = {SettlementInput{1, key, Money{cents}, Money{}}};
        // A receipt debits 501 and a payment credits it. The direction has to match the type of
        // the voucher, as a ПКО that pays out or a РКО that receives is refused.
        EntryLine line = sale ? entryLine(QStringLiteral("501"), QStringLiteral("411"), cents, in.basis)
                              : entryLine(QStringLiteral("401"), QStringLiteral("501"), cents, in.basis);
        return service().saveLines(in, {line}, true);
    }

    // Partner ids, 0 until the constructor fills them in.
    qint64 client = 0;
    qint64 supplier = 0;
};

} // namespace

// 6 000,00 of one invoice received or paid in cash in two parts of
// 3 000,00: each part is a payment under a contract that reaches the
// limit. A 3 000,00 invoice is still paid in cash.
void TestPostingChecks::cashPartsOfOneInvoice_data()
{
    // `base` is without VAT, while the limit is held against the amount with VAT: 500000 cents
    // make an invoice of 6 000,00, and 250000 cents one of 3 000,00.
    QTest::addColumn<bool>("sale");
    QTest::addColumn<qint64>("base");
    QTest::addColumn<bool>("refused");
    QTest::newRow("two receipts for a sale of 6 000,00") << true << qint64(500000) << true;
    QTest::newRow("two payments for a purchase of 6 000,00") << false << qint64(500000) << true;
    QTest::newRow("one receipt for a sale of 3 000,00") << true << qint64(250000) << false;
}

// Already the first part of 3 000,00 is refused, although it is below the limit itself and nothing
// has been paid before it. The check looks at the full amount of the settled invoice and not at
// the sum paid so far.
void TestPostingChecks::cashPartsOfOneInvoice()
{
    QFETCH(bool, sale);
    QFETCH(qint64, base);
    QFETCH(bool, refused);
    CashDeskCompany c;
    // The till holds more than both parts together, so a purchase row cannot be refused for lack
    // of cash and the error can be compared with the limit text.
    loadLedger(*c.db, QStringLiteral("2026-03-01 МО 501/101 10 000,00"));
    const QString key = c.invoice(sale, base);
    const OpenItem item = *SettlementService(*c.db).item(key);
    // Confirms that the 20 % was added before the limit is tested. Multiplying by 6 before
    // dividing by 5 keeps the integer exact: 500000 * 6 / 5 = 600000.
    QCOMPARE(item.amount, Money{base * 6 / 5});
    // Counted after the invoice is saved, so that any further document comes from a voucher that
    // should have been refused.
    const qint64 documents = c.count(QStringLiteral("documents"));
    const IdResult first = c.cash(sale, key, QDate(2026, 3, 3), 300000);
    // The accepted row needs a single payment, since 3 000,00 settles its invoice in full.
    if (!refused) {
        QVERIFY2(first.ok(), qPrintable(first.error));
        return;
    }
    // The company receiving has the money paid to it by transfer.
    const QString limit = QStringLiteral("Плащането в брой от 3\u00A0000,00 EUR е част от %1 за 6\u00A0000,00 EUR, която "
                                         "достига ограничението от 5\u00A0112,92 EUR (Закон за ограничаване на плащанията в "
                                         "брой). %2 или изключете контрола от „Банка и каса › Сметки и каси“.")
                              .arg(item.reference(), sale ? QStringLiteral("Получете плащането по банка")
                                                          : QStringLiteral("Платете по банка"));
    // The message quotes the reference read from the open item, because the number of a sale is
    // given by its series and is not known to the test in advance.
    QCOMPARE(first.error, limit);
    // The second part gets the same text as the first, with nothing carried over from the refused
    // attempt.
    QCOMPARE(c.cash(sale, key, QDate(2026, 3, 4), 300000).error, limit);
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    // The settlement must be refused together with the voucher. A paid amount here would mean the
    // invoice was reduced by a payment that was never posted.
    QCOMPARE(SettlementService(*c.db).item(key)->paid, Money{0});
}

// 20 000,00 in the till from the bank on 02.03. A voucher of 05.03 is one
// cash payment to its payee, whatever its lines: its lines to one payee are
// added up, and a payee known only by the voucher's label, or not named at
// all, is limited too (ЗОПБ чл. 3 ал. 1). An earlier payment on the same
// basis to the same payee is a part of the same payment (т. 2). Money from
// the company's own bank and pay are outside the law (чл. 2 т. 1 и 6).
void TestPostingChecks::cashToOnePayee_data()
{
    // The payee column is shared by the tested voucher and the earlier one, so a row with an
    // earlier basis tests two payments to the same payee.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("payee");  // "supplier", a label, or empty
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QStringList>("lines"); // "debit/credit cents"
    QTest::addColumn<QString>("earlier");   // the basis of an earlier РКО of 3 000,00 to the supplier
    QTest::addColumn<QString>("expected");
    // The text for a voucher that reaches the limit by itself. Its total is 6 000,00 in each row
    // that uses it, either as one line or as 3 000,00 + 3 000,00.
    const QString limit = QStringLiteral(
        "Плащането в брой от 6\u00A0000,00 EUR достига ограничението от 5\u00A0112,92 EUR (Закон за ограничаване на "
        "плащанията в брой). Платете по банка или изключете контрола от „Банка и каса › Сметки и каси“.");
    QTest::newRow("two invoices on one voucher")
        << "РКО" << "supplier" << "Плащане по ф-ри 0000000301 и 0000000302" << QStringList{"401/501 300000", "401/501 300000"}
        << QString() << limit;
    QTest::newRow("a payee by label only") << "РКО" << "Петър Петров" << "Закупен употребяван автомобил"
                                           << QStringList{"602/501 600000"} << QString() << limit;
    QTest::newRow("no payee") << "РКО" << QString() << "Ремонт на покрива" << QStringList{"602/501 600000"} << QString() << limit;
    // Alone this voucher pays 3 000,00 and would pass. The earlier one makes it 6 000,00, and the
    // message names it as РКО 1 because it is the first РКО in the fresh database.
    QTest::newRow("a second part on one basis")
        << "РКО" << "supplier" << "Договор 7/2026" << QStringList{"401/501 300000"} << "Договор 7/2026"
        << QStringLiteral("Плащането в брой от 3\u00A0000,00 EUR е част от плащанията по „Договор 7/2026“ за 6\u00A0000,00 "
                          "EUR заедно с РКО 1 от 03.03.2026, които достигат ограничението от 5\u00A0112,92 EUR "
                          "(Закон за ограничаване на плащанията в брой, чл. 3, ал. 1, т. 2). Платете по банка или изключете "
                          "контрола от „Банка и каса › Сметки и каси“.");
    // The same two sums as in the row above, but the bases differ in their number, so they stay
    // two payments of 3 000,00.
    QTest::newRow("a payment on another basis") << "РКО" << "supplier" << "Договор 7/2026" << QStringList{"401/501 300000"}
                                                << "Договор 8/2026" << QString();
    // The number 7/2026 alone does not tie two payments: an order and a contract that share it are
    // different bases.
    QTest::newRow("an order of the same number") << "РКО" << "supplier" << "Поръчка 7/2026" << QStringList{"401/501 300000"}
                                                 << "Договор 7/2026" << QString();
    // 20 000,00 is well above the limit, so the row passes only because the credited account is
    // the bank account 503.
    QTest::newRow("from the company's bank") << "ПКО" << QString() << "От банката" << QStringList{"501/503 2000000"} << QString()
                                             << QString();
    // Without a payee and with 6 000,00, as in the refused "no payee" row. The difference is the
    // debited account 421.
    QTest::newRow("pay") << "РКО" << QString() << "Заплати 02.2026" << QStringList{"421/501 600000"} << QString() << QString();
    // A receipt against sales income without a named payer is accepted at 6 000,00, while a
    // payment without a named payee is refused at the same sum.
    QTest::newRow("the day's takings") << "ПКО" << QString() << "Оборот за деня" << QStringList{"501/702 600000"} << QString()
                                       << QString();
    // A ПКО receives and a РКО pays: neither posts money the other way.
    QTest::newRow("a ПКО paying out") << "ПКО" << "supplier" << "Плащане" << QStringList{"401/501 300000"} << QString()
                                      << QStringLiteral("ПКО приема пари в касата, а ред 1 (Дт 401 / Кт 501 3\u00A0000,00 EUR) ги "
                                                        "изплаща от „Каса“. Изплащането от касата се документира с РКО.");
    QTest::newRow("a РКО receiving") << "РКО" << "supplier" << "Плащане" << QStringList{"602/501 10000", "501/411 20000"}
                                     << QString()
                                     << QStringLiteral("РКО изплаща пари от касата, а ред 2 (Дт 501 / Кт 411 200,00 EUR) ги "
                                                       "приема в „Каса“. Приемането в касата се документира с ПКО.");
}

// Each row runs in three steps: fund the till, post the earlier voucher if there is one, then post
// the tested voucher and compare its error and the balance of the till.
void TestPostingChecks::cashToOnePayee()
{
    QFETCH(QString, type);
    QFETCH(QString, payee);
    QFETCH(QString, basis);
    QFETCH(QStringList, lines);
    QFETCH(QString, earlier);
    QFETCH(QString, expected);
    CashDeskCompany c;
    ensureAccount(*c.db, QStringLiteral("421"));
    // Dated before both vouchers and large enough for them, so the check of the cash on hand does
    // not refuse a row meant for another rule.
    loadLedger(*c.db, QStringLiteral("2026-03-02 ПКО 501/503 20 000,00"));
    // The parameters hide the fetched columns of the same names, because the earlier voucher needs
    // its own type, basis and lines. The payee is not a parameter and is taken from the row.
    auto voucher = [&](const QString &type, const QString &basis, const QStringList &lines, const QDate &date) {
        DocumentInput in;
        in.typeCode = type;
        in.date = date;
        in.basis = basis;
        // The word "supplier" stands for the partner record. Any other text becomes the voucher's
        // label, including an empty one, which leaves the payee unnamed.
        if (payee == QLatin1String("supplier"))
            in.partnerId = c.supplier;
        else
            in.partnerLabel = payee;
        QList<EntryLine> entries;
        for (const QString &line : lines) {
            // "401/501 300000" splits at the space into accounts and cents, and the accounts split
            // at the slash into debit 401 and credit 501.
            const QStringList parts = line.split(QLatin1Char(' '));
            const QStringList accounts = parts.at(0).split(QLatin1Char('/'));
            // The lines carry no partner, so the payee of the voucher has to count for them.
            entries.append(paymentLine(accounts.at(0), accounts.at(1), parts.at(1).toLongLong()));
        }
        return c.service().saveLines(in, entries, true);
    };
    // The earlier voucher has to be accepted, otherwise the tested one would have nothing to be
    // added to and the row would prove nothing.
    if (!earlier.isEmpty())
        QCOMPARE(voucher(QStringLiteral("РКО"), earlier, {QStringLiteral("401/501 300000")}, QDate(2026, 3, 3)).error, QString());
    // Read after the earlier voucher, so the comparison at the end shows the effect of the tested
    // voucher alone.
    const Money before = Ledger(*c.db).balance(QStringLiteral("501"), QDate(2026, 3, 31));
    const IdResult posted = voucher(type, basis, lines, QDate(2026, 3, 5));
    QCOMPARE(posted.error, expected);
    // Refused, the till keeps what it held.
    if (!expected.isEmpty())
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("501"), QDate(2026, 3, 31)), before);
}

// 20 000,00 in the till from the bank on 02.03. РКО 1 of 03.03 pays
// 3 000,00 in cash, РКО 2 of 05.03 another 3 000,00 (or 2 000,00) to the
// same payee. The two are parts of one payment of 6 000,00 when they pay
// under one contract (ЗОПБ чл. 3 ал. 1 т. 2): the same basis, whatever its
// case or spacing, to the same payee, whether named by record or by label.
// A voucher that settles an invoice has that invoice as its basis: two
// invoices of 3 000,00 paid in cash are two contracts below the limit,
// though both vouchers say "Плащане". A voucher of three lines to two
// payees adds up each payee's lines: 3 000,00 and 2 500,00 to one of them
// reach the limit, the 1 000,00 to the other does not count.
void TestPostingChecks::cashPartsAcrossVouchers_data()
{
    // A voucher is written as fields split by "|": payee, basis, the number of the purchase it
    // settles and the basis of that purchase. The last field may be left out, the third may be
    // empty but needs its separator.
    QTest::addColumn<QString>("first");  // "payee|basis|invoice[|its basis]" of РКО 1, empty for none
    QTest::addColumn<QString>("second"); // the same of РКО 2
    QTest::addColumn<QStringList>("lines"); // of РКО 2, "cents" or "cents partner"
    QTest::addColumn<QString>("expected");
    // %1 is the common basis, %2 the sum of the tested voucher and %3 the total with РКО 1. The
    // three are given in one arg() call, which replaces them in a single pass, so a basis
    // containing a percent sign would not be taken for a placeholder.
    const QString parts = QStringLiteral(
        "Плащането в брой от %2 EUR е част от плащанията по „%1“ за %3 EUR заедно с РКО 1 от 03.03.2026, които "
        "достигат ограничението от 5\u00A0112,92 EUR (Закон за ограничаване на плащанията в брой, чл. 3, ал. 1, т. 2). "
        "Платете по банка или изключете контрола от „Банка и каса › Сметки и каси“.");
    const QString three = QStringLiteral("3\u00A0000,00");
    const QString six = QStringLiteral("6\u00A0000,00");
    // Both label and basis differ in case and spacing. The message shows the basis of the second
    // voucher with its double and trailing spaces removed and its lower case kept.
    QTest::newRow("a label written another way")
        << "Петър Петров|Договор 7/2026|" << "петър  ПЕТРОВ|договор  7/2026 |" << QStringList{"300000"}
        << parts.arg(QStringLiteral("договор 7/2026"), three, six);
    // This row and the next test both orders, since the stored voucher may hold the record and the
    // new one the label, or the other way round.
    QTest::newRow("a record, then its name as a label")
        << "supplier|Договор 7/2026|" << "Доставчик ЕООД|Договор 7/2026|" << QStringList{"300000"}
        << parts.arg(QStringLiteral("Договор 7/2026"), three, six);
    QTest::newRow("a label, then the record") << "Доставчик ЕООД|Договор 7/2026|" << "supplier|Договор 7/2026|"
                                              << QStringList{"300000"} << parts.arg(QStringLiteral("Договор 7/2026"), three, six);
    // The shared basis "Плащане" would join the two payments if they settled nothing. As each
    // settles its own invoice of 3 000,00, and neither the vouchers nor the invoices name a
    // contract, they stay apart.
    QTest::newRow("two invoices, each paid in cash") << "supplier|Плащане|0000000301" << "supplier|Плащане|0000000302"
                                                     << QStringList{"300000"} << QString();
    // Parts of one contract are tied by its number, whatever else their
    // texts say and whether or not they settle an invoice: 3 000,00 and
    // 2 500,00 on contract 14/2026 make 5 500,00, over 10 000 лв.
    QTest::newRow("a further payment on one contract")
        << "supplier|Плащане по договор 14/2026|" << "supplier|Доплащане по договор 14/2026|" << QStringList{"250000"}
        << parts.arg(QStringLiteral("договор 14/2026"), QStringLiteral("2\u00A0500,00"), QStringLiteral("5\u00A0500,00"));
    // Parts whose total reaches the limit to the cent are refused with it;
    // a cent short of it they are taken.
    QTest::newRow("parts reaching the limit to the cent")
        << "supplier|Плащане по договор 14/2026|" << "supplier|Доплащане по договор 14/2026|" << QStringList{"211292"}
        << parts.arg(QStringLiteral("договор 14/2026"), QStringLiteral("2\u00A0112,92"), QStringLiteral("5\u00A0112,92"));
    // 3 000,00 + 2 112,91 = 5 112,91. With the row above it fixes the comparison as "at or over",
    // where a strict "over" would let 5 112,92 through.
    QTest::newRow("parts a cent short of the limit")
        << "supplier|Плащане по договор 14/2026|" << "supplier|Доплащане по договор 14/2026|" << QStringList{"211291"}
        << QString();
    // The first voucher does not mention the contract itself. The link comes through the basis of
    // the invoice it settles, so the check has to look at that text as well.
    QTest::newRow("an invoice that names the contract")
        << "supplier|Плащане по ф-ра 0000000301|0000000301|Доставка по договор 14/2026"
        << "supplier|Доплащане по договор 14/2026|" << QStringList{"250000"}
        << parts.arg(QStringLiteral("договор 14/2026"), QStringLiteral("2\u00A0500,00"), QStringLiteral("5\u00A0500,00"));
    // The counterpart of "two invoices, each paid in cash": separate invoices no longer keep the
    // payments apart once both vouchers name the same contract.
    QTest::newRow("two invoices under one contract")
        << "supplier|Плащане по договор 14/2026|0000000301" << "supplier|Плащане по договор 14/2026|0000000302"
        << QStringList{"300000"} << parts.arg(QStringLiteral("договор 14/2026"), three, six);
    // Lines without "other" belong to the payee of the voucher: 3 000,00 + 2 500,00 = 5 500,00.
    // The message must not show 6 500,00, the total of the voucher.
    QTest::newRow("a second payee on the voucher")
        << QString() << "supplier|Плащане|" << QStringList{"300000", "250000", "100000 other"}
        << QStringLiteral("Плащането в брой от 5\u00A0500,00 EUR достига ограничението от 5\u00A0112,92 EUR (Закон за "
                          "ограничаване на плащанията в брой). Платете по банка или изключете контрола от „Банка и каса › "
                          "Сметки и каси“.");
    // The voucher pays 6 000,00 in all, yet each payee gets 3 000,00: one in a single line, the
    // other as 2 000,00 + 1 000,00.
    QTest::newRow("the second payee's lines below the limit")
        << QString() << "supplier|Плащане|" << QStringList{"300000", "200000 other", "100000 other"} << QString();
}

// Works like cashToOnePayee(), but each voucher has its own payee and may settle a purchase, which
// is created while the voucher is being built.
void TestPostingChecks::cashPartsAcrossVouchers()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    CashDeskCompany c;
    // A real partner record, as the lines marked "other" refer to it by id.
    const qint64 other = partnerId(*c.db, QStringLiteral("Друг доставчик ООД"));
    loadLedger(*c.db, QStringLiteral("2026-03-02 ПКО 501/503 20 000,00"));
    // A purchase invoice of 2 500,00 + 500,00 from the supplier.
    auto purchase = [&](const QString &number, const QString &basis) {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.number = number;
        in.basis = basis;
        in.date = QDate(2026, 3, 2);
        in.partnerId = c.supplier;
        // With 20 % VAT this comes to 3 000,00, the sum of a voucher that settles it in full.
        in.posting.base = Money{250000};
        in.posting.account = QStringLiteral("602");
        const IdResult saved = c.service().save(in, true);
        if (!saved.ok())
            qFatal("purchase: %s", qPrintable(saved.error));
        return QStringLiteral("doc:%1").arg(saved.id);
    };
    auto voucher = [&](const QString &spec, const QStringList &amounts, const QDate &date) {
        // at() requires the field to be there, so a spec needs at least two separators. The fourth
        // field is read with value(), which gives an empty text when it is missing.
        const QStringList parts = spec.split(QLatin1Char('|'));
        DocumentInput in;
        in.typeCode = QStringLiteral("РКО");
        in.date = date;
        in.basis = parts.at(1);
        if (parts.at(0) == QLatin1String("supplier"))
            in.partnerId = c.supplier;
        else
            in.partnerLabel = parts.at(0);
        // The settlement takes the first amount only, so a row that settles an invoice should have
        // a single line. section() cuts off a trailing " other" before the number is read.
        if (!parts.at(2).isEmpty())
            in.settlements = {SettlementInput{1, purchase(parts.at(2), parts.value(3)), Money{amounts.first().section(QLatin1Char(' '), 0, 0).toLongLong()},
                                              Money{}}};
        QList<EntryLine> entries;
        // Partner 0 leaves the line to the payee of the voucher, while the suffix " other" puts
        // the second partner on the line itself.
        for (const QString &amount : amounts)
            entries.append(paymentLine(QStringLiteral("401"), QStringLiteral("501"), amount.section(QLatin1Char(' '), 0, 0).toLongLong(),
                                       amount.endsWith(QLatin1String(" other")) ? other : 0));
        return c.service().saveLines(in, entries, true);
    };
    // РКО 1 is 3 000,00 in each row that has one. It must be accepted, as the expected texts refer
    // to it by number and date.
    if (!first.isEmpty())
        QCOMPARE(voucher(first, {QStringLiteral("300000")}, QDate(2026, 3, 3)).error, QString());
    const Money before = Ledger(*c.db).balance(QStringLiteral("501"), QDate(2026, 3, 31));
    QCOMPARE(voucher(second, lines, QDate(2026, 3, 5)).error, expected);
    if (!expected.isEmpty())
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("501"), QDate(2026, 3, 31)), before);
}

// An employer of 100 or more on labour contracts pays wages by transfer
// only, whatever the sum (ЗОПБ чл. 3 ал. 1 т. 3); one of 99 pays 1 200,00 of
// wages in cash as before (чл. 2 т. 6). Those who left before the day and
// those on civil contracts are not counted.
void TestPostingChecks::wagesInCash_data()
{
    // The first row stores 109 people, 10 of whom must not count. If either kind of the others
    // were counted, the total would reach 100 and the payment would be refused.
    QTest::addColumn<int>("employed");
    QTest::addColumn<int>("others"); // left before 05.03 or on civil contracts
    QTest::addColumn<QString>("expected");
    QTest::newRow("99 employed") << 99 << 10 << QString();
    QTest::newRow("100 employed") << 100 << 0
                                  << QStringLiteral("Работодател със 100 или повече наети лица изплаща трудовите възнаграждения "
                                                    "само по банков път (Закон за ограничаване на плащанията в брой, чл. 3, ал. "
                                                    "1, т. 3). Платете по банка или изключете контрола от „Банка и каса › "
                                                    "Сметки и каси“.");
}

// The wages paid are 1 200,00, far below the general limit, so a refusal can come only from the
// number of people employed.
void TestPostingChecks::wagesInCash()
{
    QFETCH(int, employed);
    QFETCH(int, others);
    QFETCH(QString, expected);
    CashDeskCompany c;
    ensureAccount(*c.db, QStringLiteral("421"));
    loadLedger(*c.db, QStringLiteral("2026-03-02 ПКО 501/503 20 000,00"));
    // The first `employed` people are on labour contracts with no leaving date. Those after them
    // are the others.
    for (int i = 0; i < employed + others; ++i) {
        const bool other = i >= employed;
        // The others alternate by the parity of the index. With 99 employed they run from 99 to
        // 108: the five odd ones have a labour contract that ended on 28.02.2026, the five even
        // ones a civil contract still running on the day of payment.
        c.db->exec(QStringLiteral("INSERT INTO employees (name, hired_on, left_on, salary_cents, contract_kind) "
                                  "VALUES (?, '2025-01-02', ?, 120000, ?)"),
                   {QStringLiteral("Служител %1").arg(i), other && i % 2 ? QVariant(QStringLiteral("2026-02-28")) : QVariant(),
                    other && i % 2 == 0 ? QStringLiteral("civil") : QStringLiteral("labour")});
    }
    DocumentInput in;
    in.typeCode = QStringLiteral("РКО");
    in.date = QDate(2026, 3, 5);
    in.basis = QStringLiteral("Заплата 02.2026");
    QCOMPARE(c.service().saveLines(in, {paymentLine(QStringLiteral("421"), QStringLiteral("501"), 120000)}, true).error, expected);
}

// ПКО 1 000,00 on 10.03 and РКО 800,00 on 12.03, then РКО 500,00 dated
// 11.03: the desk would hold -300,00 on 12.03. In date order the РКО of
// 12.03 is the one refused.
void TestPostingChecks::backdatedCashPayment_data()
{
    // The messages name the first day on which the desk falls short and what it would hold that
    // day without the new document. Entered last, the РКО of 11.03 meets 1 000,00 - 800,00 =
    // 200,00 on 12.03. In date order the РКО of 12.03 meets 1 000,00 - 500,00 = 500,00.
    QTest::addColumn<bool>("backdated");
    QTest::addColumn<QString>("expected");
    QTest::newRow("11.03 entered last") << true
                                        << QStringLiteral("Каса няма достатъчна наличност към 12.03.2026: налични са 200,00 "
                                                          "EUR, а документът изплаща 500,00 EUR.");
    QTest::newRow("in date order") << false
                                   << QStringLiteral("Каса няма достатъчна наличност към 12.03.2026: налични са 500,00 EUR, "
                                                     "а документът изплаща 800,00 EUR.");
}

// The same two payments are posted in either order. The first must pass and the second must fail,
// so the result does not depend on which one was entered first.
void TestPostingChecks::backdatedCashPayment()
{
    QFETCH(bool, backdated);
    QFETCH(QString, expected);
    CashDeskCompany c;
    QVERIFY(c.cash(true, QString(), QDate(2026, 3, 10), 100000).ok());
    const QDate march11(2026, 3, 11);
    const QDate march12(2026, 3, 12);
    // The order in the list is the order of entry, not of dates.
    const QList<std::pair<QDate, qint64>> payments = backdated ? QList<std::pair<QDate, qint64>>{{march12, 80000}, {march11, 50000}}
                                                               : QList<std::pair<QDate, qint64>>{{march11, 50000}, {march12, 80000}};
    QVERIFY(c.cash(false, QString(), payments[0].first, payments[0].second).ok());
    const qint64 documents = c.count(QStringLiteral("documents"));
    QCOMPARE(c.cash(false, QString(), payments[1].first, payments[1].second).error, expected);
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    const Ledger ledger(*c.db);
    // Both days are checked, because a payment dated 11.03 lowers the balance of 12.03 too.
    QVERIFY(ledger.balance(QStringLiteral("501"), march11) >= Money{0});
    QVERIFY(ledger.balance(QStringLiteral("501"), march12) >= Money{0});
}

// ПКО 1 000,00 on 20.12.2026, 2026 carried forward provisionally, РКО 900,00
// on 05.01.2027, then РКО 300,00 dated 28.12.2026: by its documents the desk
// would hold -200,00 on 05.01.2027, whatever the stale openings of 2027 say.
void TestPostingChecks::backdatedCashPaymentAcrossTheNewYear()
{
    // On 28.12 itself the desk would keep 1 000,00 - 300,00 = 700,00, so a check that stops at the
    // document's date, or at the end of its year, would let the payment through.
    CashDeskCompany c;
    QVERIFY(c.cash(true, QString(), QDate(2026, 12, 20), 100000).ok());
    // The openings of 2027 are written now, with 1 000,00 in the till, so a later entry in
    // December makes them out of date.
    const IdResult carried = ClosingService(*c.db, QStringLiteral("Иван")).carryForward(2026, true);
    QVERIFY2(carried.ok(), qPrintable(carried.error));
    const IdResult january = c.cash(false, QString(), QDate(2027, 1, 5), 90000);
    QVERIFY2(january.ok(), qPrintable(january.error));
    const qint64 documents = c.count(QStringLiteral("documents"));
    // 100,00 is 1 000,00 less the 900,00 of January, and the missing sum is reported for
    // 05.01.2027, a day after the document's own date.
    QCOMPARE(c.cash(false, QString(), QDate(2026, 12, 28), 30000).error,
             QStringLiteral("Каса няма достатъчна наличност към 05.01.2027: налични са 100,00 EUR, а документът изплаща "
                            "300,00 EUR."));
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
}

// ПКО 1 000,00 on 20.12.2026, РКО 700,00 on 02.01.2027, then РКО 400,00
// dated 30.12.2026: on 30.12 the desk holds 600,00, on 02.01.2027 it would
// hold -100,00. A ПКО of 200,00 on 31.12 leaves 100,00 and the РКО is taken.
void TestPostingChecks::cashShortOnlyInTheNextYear_data()
{
    // The first two rows expect the same text: whether openings for 2027 exist must not change
    // what the desk is found to hold.
    QTest::addColumn<bool>("carried");
    QTest::addColumn<qint64>("lastDay"); // received on 31.12.2026
    QTest::addColumn<QString>("expected");
    // 1 000,00 - 700,00 leaves 300,00 on 02.01.2027, which does not cover the 400,00.
    const QString refusal = QStringLiteral("Каса няма достатъчна наличност към 02.01.2027: налични са 300,00 EUR, а документът "
                                           "изплаща 400,00 EUR.");
    QTest::newRow("2026 not carried forward") << false << qint64(0) << refusal;
    QTest::newRow("2026 carried forward") << true << qint64(0) << refusal;
    // The additional 200,00 raises the cash of 02.01.2027 to 500,00. It comes a day after the
    // tested РКО and still counts, since the shortage would arise later.
    QTest::newRow("enough with a receipt on 31.12") << true << qint64(20000) << QString();
}

void TestPostingChecks::cashShortOnlyInTheNextYear()
{
    QFETCH(bool, carried);
    QFETCH(qint64, lastDay);
    QFETCH(QString, expected);
    CashDeskCompany c;
    QVERIFY(c.cash(true, QString(), QDate(2026, 12, 20), 100000).ok());
    // Posted before the carry-forward, so that the openings of 2027 include it.
    if (lastDay)
        QVERIFY(c.cash(true, QString(), QDate(2026, 12, 31), lastDay).ok());
    if (carried) {
        const IdResult forward = ClosingService(*c.db, QStringLiteral("Иван")).carryForward(2026, true);
        QVERIFY2(forward.ok(), qPrintable(forward.error));
    }
    // The January payment has to be in place before the December one, otherwise there is no later
    // shortage to find.
    const IdResult january = c.cash(false, QString(), QDate(2027, 1, 2), 70000);
    QVERIFY2(january.ok(), qPrintable(january.error));
    const qint64 documents = c.count(QStringLiteral("documents"));
    QCOMPARE(c.cash(false, QString(), QDate(2026, 12, 30), 40000).error, expected);
    QCOMPARE(c.count(QStringLiteral("documents")), documents + (expected.isEmpty() ? 1 : 0));
    // The balance is taken on 30.12, so the receipt of 31.12 is not in it: 1 000,00 - 400,00 =
    // 600,00 when accepted, 1 000,00 when refused.
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("501"), QDate(2026, 12, 30)).cents, expected.isEmpty() ? 60000 : 100000);
}

// ПКО 1 000,00 on 20.12.2026 and РКО 900,00 on 05.01.2027, 2026 not carried
// forward: a storno of the ПКО would take out money already paid out and
// leave the desk at -900,00 on 05.01.2027 (-1 000,00 from the storno's day
// in December), so it is refused and nothing is written; a storno of the
// РКО puts money back and goes through.
void TestPostingChecks::stornoOfAReceiptAlreadyPaidOut_data()
{
    // `receipt` chooses which of the two vouchers is reversed, and `day` is the date of the
    // storno.
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("expected");
    // On 28.12 the till still holds the full 1 000,00 and the storno would bring it to zero. The
    // shortage is reported for 05.01.2027, where 100,00 is left after the payment.
    QTest::newRow("the ПКО on 28.12.2026") << true << QDate(2026, 12, 28)
                                          << QStringLiteral("Сторното на ПКО изважда от касата пари, които вече са изплатени. "
                                                            "Каса няма достатъчна наличност към 05.01.2027: налични са "
                                                            "100,00 EUR, а документът изплаща 1\u00A0000,00 EUR.");
    // Dated after the payment, the storno finds the shortage on its own day, so the message names
    // 06.01.2027 with the same 100,00.
    QTest::newRow("the ПКО on 06.01.2027") << true << QDate(2027, 1, 6)
                                          << QStringLiteral("Сторното на ПКО изважда от касата пари, които вече са изплатени. "
                                                            "Каса няма достатъчна наличност към 06.01.2027: налични са "
                                                            "100,00 EUR, а документът изплаща 1\u00A0000,00 EUR.");
    QTest::newRow("the РКО") << false << QDate(2027, 1, 6) << QString();
}

// The payment has to be posted after the receipt, as the till would otherwise have nothing to pay
// from and `out` would fail.
void TestPostingChecks::stornoOfAReceiptAlreadyPaidOut()
{
    QFETCH(bool, receipt);
    QFETCH(QDate, day);
    QFETCH(QString, expected);
    CashDeskCompany c;
    const IdResult in = c.cash(true, QString(), QDate(2026, 12, 20), 100000);
    QVERIFY(in.ok());
    const IdResult out = c.cash(false, QString(), QDate(2027, 1, 5), 90000);
    QVERIFY2(out.ok(), qPrintable(out.error));
    const qint64 documents = c.count(QStringLiteral("documents"));
    const IdResult storno = c.service().storno(receipt ? in.id : out.id, day);
    QCOMPARE(storno.error, expected);
    // An accepted storno is a document of its own and raises the count by one. A refused one must
    // leave the count as it was.
    QCOMPARE(c.count(QStringLiteral("documents")), documents + (expected.isEmpty() ? 1 : 0));
}

// A sale of 10.06 paid into the till, 1 000,00 + 200,00 (Дт 501 / Кт 702,
// 4532), then РКО 1 000,00 on 15.06: the till holds 200,00. A credit note
// of the whole sale on 20.06 would pay the 1 200,00 back out of it, and is
// held to the cash on hand as a storno is; with the till funded it is taken.
void TestPostingChecks::creditNoteOfACashSale_data()
{
    // The expected text keeps %1 for the number of the sale, which the test reads from the
    // database after posting.
    QTest::addColumn<bool>("funded");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the till paid it out") << false
                                          << QStringLiteral("Кредитното известие към ФА %1 изважда от касата пари, "
                                                            "които вече са изплатени. Каса няма достатъчна наличност към "
                                                            "20.06.2026: налични са 200,00 EUR, а документът изплаща "
                                                            "1\u00A0200,00 EUR.");
    QTest::newRow("the till holds it") << true << QString();
}

void TestPostingChecks::creditNoteOfACashSale()
{
    QFETCH(bool, funded);
    QFETCH(QString, expected);
    CashDeskCompany c;
    // The line beginning with "+" adds the VAT entry to the same document, so the sale is one
    // document with 1 200,00 into the till, and first() is its id.
    const QList<qint64> sale = loadLedger(*c.db, QStringLiteral("2026-06-10 ФА 501/702 1 000,00 Клиент ООД\n+ 501/4532 200,00"));
    QVERIFY(c.cash(false, QString(), QDate(2026, 6, 15), 100000).ok());
    // Dated before the credit note, so it counts on 20.06: 200,00 + 5 000,00 = 5 200,00.
    if (funded)
        loadLedger(*c.db, QStringLiteral("2026-06-16 МО 501/101 5 000,00"));
    const IdResult note = c.service().creditNote(sale.first(), QDate(2026, 6, 20));
    // The sale's number, from its series.
    const QString number = c.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {sale.first()}).toString();
    // An empty text has no placeholder, and arg() on it would print a warning, so the number is
    // put in only for a refusal.
    QCOMPARE(note.error, expected.isEmpty() ? expected : expected.arg(number));
    // After an accepted note 5 200,00 - 1 200,00 = 4 000,00 remain. After a refused one the till
    // keeps its 200,00.
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("501"), QDate(2026, 6, 30)).cents, expected.isEmpty() ? 400000 : 20000);
}

void TestPostingChecks::defaultDeal_data()
{
    // The rows cover the choice in its order of weight: first the kind of document, then for
    // purchases whether there is VAT, and for sales the rate and, at rate zero, the country.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<bool>("hasVat");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("deal");

    QTest::newRow("protocol") << "vop" << qint64(0) << true << "DE"
                              << "ВОП";
    QTest::newRow("purchase with VAT") << "buy" << qint64(20 * pct) << true << "BG"
                                       << "ПДК";
    // The rate is 20 % as in the row above, so it is the missing VAT and not the rate that changes
    // the deal.
    QTest::newRow("purchase without VAT") << "buy" << qint64(20 * pct) << false << "BG"
                                          << "БДК";
    // The code is the rate in two digits, so 9 % gives "09" with its leading zero.
    QTest::newRow("sale at 9 %") << "sell" << qint64(9 * pct) << true << "BG"
                                 << "09";
    // A sale with a rate above zero takes its code from the rate, even when the client is abroad.
    QTest::newRow("sale at 20 % abroad") << "sell" << qint64(20 * pct) << true << "US"
                                         << "20";
    // The country code is in lower case on purpose: the comparison must not depend on case.
    QTest::newRow("zero rate, member state") << "sell" << qint64(0) << false << "de"
                                             << "ВОД";
    // Greece has the prefix EL in VAT numbers, though its ISO country code is GR.
    QTest::newRow("zero rate, Greece as EL") << "sell" << qint64(0) << false << "EL"
                                             << "ВОД";
    // Bulgaria is a member state too, but the sale is domestic, so it must not get the deal for
    // other member states.
    QTest::newRow("zero rate, Bulgaria") << "sell" << qint64(0) << false << "BG"
                                         << "ИЗН";
    QTest::newRow("zero rate, no country") << "sell" << qint64(0) << false << QString() << "ИЗН";
    QTest::newRow("zero rate, outside the EU") << "sell" << qint64(0) << false << "US"
                                               << "ИЗН";
}

// defaultDeal() is called on the class and works from its arguments alone, so no database is
// opened.
void TestPostingChecks::defaultDeal()
{
    QFETCH(QString, kind);
    QFETCH(qint64, rate);
    QFETCH(bool, hasVat);
    QFETCH(QString, country);
    QFETCH(QString, deal);
    QCOMPARE(VatService::defaultDeal(kind, rate, hasVat, country), deal);
}

// Reads the deals a new database comes with. Adding a deal for sales or moving one changes the
// expected list, as the order is compared too.
void TestPostingChecks::dealsBySide()
{
    auto db = Database::openInMemory();
    const VatService vat(*db);
    QStringList sale;
    for (const VatDeal &d : vat.deals(QStringLiteral("sell"), true))
        sale << d.code;
    QCOMPARE(sale, (QStringList{"20", "20К", "ОБИ", "09", "09К", "ВОД", "АВОД", "ИЗН", "Д140", "У21", "Д69", "ОСВ", "ОСИ", "OSS", "ТРИ"}));
    // A kind without deals gives an empty list, not an error.
    QVERIFY(vat.deals(QStringLiteral("bank"), false).isEmpty());
    const std::optional<VatDeal> partial = vat.deal(QStringLiteral("ЧДК"));
    QVERIFY(partial);
    QCOMPARE(partial->purchaseVat, 13);
    QCOMPARE(partial->rate, std::optional<Decimal>(Decimal{20 * pct}));
    QVERIFY(vat.deal(QStringLiteral("20К"))->cash);
    QVERIFY(vat.deal(QStringLiteral("БДК"))->noCredit);
    // A deal without a rate has an empty optional, which is different from a rate of zero.
    QVERIFY(!vat.deal(QStringLiteral("ОСВ"))->rate);
    QVERIFY(!vat.deal(QStringLiteral("ХХХ")));
}

void TestPostingChecks::reportingPeriod_data()
{
    // Each row asks about a document of 31.03.2026 with the listed months already filed.
    QTest::addColumn<QList<int>>("filed"); // months of 2026 (13 and more: of 2027)
    QTest::addColumn<bool>("purchase");
    QTest::addColumn<QString>("expected");

    QTest::newRow("open month") << QList<int>{} << false << "2026-03";
    // A sale is not moved to a later month. The empty answer says that no period is available for
    // it.
    QTest::newRow("sale in a filed month") << QList<int>{3} << false << QString();
    // March and April are filed, so the purchase goes to the first open month after them.
    QTest::newRow("purchase skips filed months") << QList<int>{3, 4} << true << "2026-05";
    QTest::newRow("purchase into the next year") << QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << true << "2027-01";
    // March 2026 and the twelve months after it, up to March 2027, are filed. April 2027 is open,
    // but the search does not reach that far and gives an empty period.
    QTest::newRow("twelve filed months after it")
        << QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} << true << QString();
}

void TestPostingChecks::reportingPeriod()
{
    QFETCH(QList<int>, filed);
    QFETCH(bool, purchase);
    QFETCH(QString, expected);
    auto db = Database::openInMemory();
    // Month numbers above 12 are turned into months of 2027: 13 becomes January and 15 becomes
    // March.
    for (int m : filed)
        fileMonth(*db, m > 12 ? 2027 : 2026, m > 12 ? m - 12 : m);
    // The date is a 31st, which April does not have, so the answer has to move by whole months
    // whatever the day.
    QCOMPARE(VatService(*db).reportingPeriod(QDate(2026, 3, 31), purchase), expected);
}

void TestPostingChecks::automaticEntry_data()
{
    // The rate is not given to the service. It has to be worked out from the two amounts: 900 /
    // 10000 is 9 %.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("vat");
    QTest::addColumn<QString>("deal"); // empty: no entry
    QTest::addColumn<qint64>("rate");

    QTest::newRow("sale at 9 %") << "sell" << qint64(10000) << qint64(900) << "09" << qint64(9 * pct);
    QTest::newRow("purchase") << "buy" << qint64(10000) << qint64(900) << "ПДК" << qint64(9 * pct);
    QTest::newRow("purchase without VAT") << "buy" << qint64(10000) << qint64(0) << "БДК" << qint64(0);
    // With a base of 0 there is nothing to divide by, and the entry is still made, at rate 0.
    QTest::newRow("base 0") << "sell" << qint64(0) << qint64(0) << "ИЗН" << qint64(0);
    // The document has a base and 20 % VAT, yet its kind alone keeps it out of the VAT entries.
    QTest::newRow("bank document") << "bank" << qint64(10000) << qint64(2000) << QString() << qint64(0);
}

// Checks the entries made for documents that have none, and that a repeated call adds nothing.
void TestPostingChecks::automaticEntry()
{
    QFETCH(QString, kind);
    QFETCH(qint64, base);
    QFETCH(qint64, vat);
    QFETCH(QString, deal);
    QFETCH(qint64, rate);

    auto db = Database::openInMemory();
    // Inserted directly, past the document service, so that no VAT entry exists before
    // ensureAllEntries() runs. The type is the same in all rows and only the kind varies.
    db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, vat_base_cents, vat_amount_cents) "
                            "VALUES (1, 'МО', ?, '2026-03-05', ?, ?)"),
             {kind, base, vat});
    const VatService service(*db);
    service.ensureAllEntries();
    const QList<VatEntry> entries = service.entries(1);
    if (deal.isEmpty()) {
        QVERIFY(entries.isEmpty());
        return;
    }
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).dealCode, deal);
    QCOMPARE(entries.at(0).rate, Decimal{rate});
    // The period comes from the date of the document, 05.03.2026, as no month is filed here.
    QCOMPARE(entries.at(0).period, QStringLiteral("2026-03"));
    QVERIFY(!entries.at(0).userChosen);
    // A second call leaves the entry alone.
    service.ensureEntries(1);
    QCOMPARE(service.entries(1).size(), 1);
}

// Both parts look at settings kept outside the documents: the yearly coefficient first, then the
// dates and accounts of the cash-accounting regime.
void TestPostingChecks::coefficientAndRegime()
{
    auto db = Database::openInMemory();
    seedChart(*db);
    const PartialCreditService partial(*db, QString());
    QVERIFY(!partial.coefficient(2026));
    db->exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 0)"));
    // A stored coefficient of 0 is a value and must not be confused with a year that has none,
    // which gives an empty optional as above.
    QCOMPARE(partial.coefficient(2026), std::optional<Decimal>(Decimal{0}));

    const CashVatService cash(*db, QString());
    CashVatRegime regime = cash.regime();
    // Without a starting date the regime covers no day, but its two account codes are filled in
    // all the same.
    QVERIFY(!regime.from.isValid());
    QCOMPARE(regime.deferredOutput, QStringLiteral("4539"));
    QCOMPARE(regime.deferredInput, QStringLiteral("4538"));
    QVERIFY(!regime.covers(QDate(2026, 3, 5)));
    // An UPDATE works because the settings already have rows in a new database. For a key without
    // a row it would change nothing and raise no error.
    db->exec(QStringLiteral("UPDATE settings SET value = '2026-02-01' WHERE key = 'vat.cash_from'"));
    db->exec(QStringLiteral("UPDATE settings SET value = '2026-06-30' WHERE key = 'vat.cash_until'"));
    // The regime is a copy of the settings at the time of the call, so it has to be read again
    // after they change.
    regime = cash.regime();
    // Both ends belong to the regime. The four days are the last before it, its first, its last
    // and the first after it.
    QVERIFY(!regime.covers(QDate(2026, 1, 31)));
    QVERIFY(regime.covers(QDate(2026, 2, 1)));
    QVERIFY(regime.covers(QDate(2026, 6, 30)));
    QVERIFY(!regime.covers(QDate(2026, 7, 1)));

    QVERIFY(cash.ensureAccounts().ok());
    // "active" here is the kind of the account, an asset account. It is not the `active` column,
    // which the next step sets to 0.
    QCOMPARE(db->scalar(QStringLiteral("SELECT kind || ' ' || name FROM accounts WHERE code = '4538'")).toString(),
             QStringLiteral("active ДДС по покупки при касова отчетност"));
    // Accounts that exist, even inactive, are left as they are.
    db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '4539'"));
    QVERIFY(cash.ensureAccounts().ok());
    QCOMPARE(db->scalar(QStringLiteral("SELECT active FROM accounts WHERE code = '4539'")).toInt(), 0);
}

void TestPostingChecks::currencyRates()
{
    auto db = Database::openInMemory();
    const CurrencyService currencies(*db, QString());
    // The euro is the base currency and has the rate 1 without any stored row.
    QCOMPARE(currencies.rate(QStringLiteral("EUR"), QDate(2026, 3, 5))->rate, Decimal{pct});
    // The rate of 1 millionth for the lev is planted as a wrong value: if the service read the
    // table for BGN, the next check would fail.
    db->exec(
        QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES "
                       "('2026-03-02', 'USD', 1080000), ('2026-03-04', 'USD', 1100000), ('2026-03-01', 'BGN', 1)"));
    const std::optional<FxRate> bgn = currencies.rate(QStringLiteral("BGN"), QDate(2026, 3, 5));
    // The fixed rate of 1,95583 lev for a euro, in millionths.
    QCOMPARE(bgn->rate, Decimal{1955830});
    QCOMPARE(bgn->source, QStringLiteral("фиксиран"));
    const std::optional<FxRate> usd = currencies.rate(QStringLiteral("USD"), QDate(2026, 3, 5));
    // There is no rate for 05.03, so the latest one before it applies: that of 04.03 and not the
    // older one of 02.03.
    QCOMPARE(usd->rate, Decimal{1100000});
    QCOMPARE(usd->date, QDate(2026, 3, 4));
    QCOMPARE(usd->source, QStringLiteral("ЕЦБ"));
    // The first dollar rate is of 02.03. A day before it has no rate, and a later one must not be
    // used in its place.
    QVERIFY(!currencies.rate(QStringLiteral("USD"), QDate(2026, 3, 1)));
    // Currency codes are matched with their case, unlike the country codes in defaultDeal().
    QVERIFY(!currencies.rate(QStringLiteral("usd"), QDate(2026, 3, 5)));
    db->exec(QStringLiteral("UPDATE currencies SET active = 0 WHERE code = 'USD'"));
    const QList<Currency> active = currencies.currencies(true);
    QVERIFY(!active.isEmpty());
    for (const Currency &c : active)
        QVERIFY(c.code != QLatin1String("USD"));
    // Exactly one more with the inactive ones included, which also shows that the other currencies
    // were active from the start.
    QCOMPARE(currencies.currencies(false).size(), active.size() + 1);
}

void TestPostingChecks::cashControls_data()
{
    // These rows test cashProblem() on a document that is not saved, so both the limit and the
    // cash on hand are seen apart from the rest of the posting.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<EntryLine>>("lines");
    QTest::addColumn<bool>("documentPartner");
    QTest::addColumn<QString>("switchOff"); // a setting set to "0"
    QTest::addColumn<bool>("funded");       // the till holds 20 100,00 instead of 100,00
    QTest::addColumn<QString>("expected");

    // The limit is 10 000 лв. at the fixed rate: 10 000 / 1,95583 = 5 112,918..., rounded to 5
    // 112,92.
    const QString limit = QStringLiteral(
        "Плащането в брой от 5\u00A0112,92 EUR достига ограничението от 5\u00A0112,92 EUR "
        "(Закон за ограничаване на плащанията в брой). Платете по банка или изключете "
        "контрола от „Банка и каса › Сметки и каси“.");
    QTest::newRow("payment reaching the limit")
        << "РКО" << QList<EntryLine>{paymentLine("401", "501", 511292)} << true << QString() << true << limit;
    QTest::newRow("just below the limit")
        << "РКО" << QList<EntryLine>{paymentLine("401", "501", 511291)} << true << QString() << true << QString();
    // The partner is on the line and the document has none, and the limit has to apply just the
    // same.
    QTest::newRow("partner on the line") << "РКО" << QList<EntryLine>{paymentLine("401", "501", 511292, 1)} << false
                                         << QString() << true << limit;
    QTest::newRow("without a partner") << "РКО" << QList<EntryLine>{paymentLine("401", "501", 511292)} << false << QString()
                                       << true << limit;
    // Here the till is not funded. A receipt adds cash, so it cannot fall short, and the advice
    // changes from paying to receiving by bank.
    QTest::newRow("receipt reaching the limit")
        << "ПКО" << QList<EntryLine>{paymentLine("501", "411", 600000)} << true << QString() << false
        << QStringLiteral("Плащането в брой от 6\u00A0000,00 EUR достига ограничението "
                          "от 5\u00A0112,92 EUR (Закон за ограничаване на плащанията "
                          "в брой). Получете плащането по банка или изключете контрола от "
                          "„Банка и каса › Сметки и каси“.");
    // The replaced text includes the word after the amount, so the sum of the payment changes and
    // the limit later in the sentence stays 5 112,92.
    QTest::newRow("two lines to one partner") << "РКО"
                                              << QList<EntryLine>{paymentLine("401", "501", 300000),
                                                                  paymentLine("401", "501", 300000)}
                                              << true << QString() << true
                                              << QString(limit).replace(QStringLiteral("от 5\u00A0112,92 EUR достига"),
                                                                        QStringLiteral("от 6\u00A0000,00 EUR достига"));
    // The sum is again 6 000,00, but it is split between partners 1 and 2, who get 3 000,00 each.
    QTest::newRow("two lines to two partners")
        << "РКО" << QList<EntryLine>{paymentLine("401", "501", 300000, 1), paymentLine("401", "501", 300000, 2)} << false
        << QString() << true << QString();
    QTest::newRow("limit switched off") << "РКО" << QList<EntryLine>{paymentLine("401", "501", 600000)} << true
                                        << "cash.block_limit" << true << QString();
    // 9 000,00 is above the limit and far above the 100,00 in the till, and this check still lets
    // a document of type СТ pass.
    QTest::newRow("storno") << "СТ" << QList<EntryLine>{paymentLine("401", "501", 900000)} << true << QString() << false
                            << QString();
    // The receipt within the same document counts towards its payment, though it comes on a later
    // line: 100,00 + 60,00 - 150,00 = 10,00.
    QTest::newRow("enough after the receipt")
        << "МО" << QList<EntryLine>{paymentLine("602", "501", 15000), paymentLine("501", "503", 6000)} << false << QString() << false
        << QString();
    // 100,00 + 40,00 = 140,00 against a payment of 150,00. The cash on hand in the message already
    // includes the document's own receipt.
    QTest::newRow("short by 10,00") << "МО" << QList<EntryLine>{paymentLine("602", "501", 15000), paymentLine("501", "503", 4000)}
                                    << false << QString() << false
                                    << QStringLiteral(
                                           "Каса в лева няма достатъчна наличност към 05.03.2026: налични са "
                                           "140,00 EUR, а документът изплаща 150,00 EUR.");
    QTest::newRow("negative allowed") << "МО" << QList<EntryLine>{paymentLine("602", "501", 15000)} << false
                                      << "cash.block_negative" << false << QString();
}

// The till holds 100,00 on the day of the document, or 20 100,00 when funded, and the rows are
// worked out from these two sums.
void TestPostingChecks::cashControls()
{
    QFETCH(QString, type);
    QFETCH(QList<EntryLine>, lines);
    QFETCH(bool, documentPartner);
    QFETCH(QString, switchOff);
    QFETCH(bool, funded);
    QFETCH(QString, expected);

    auto db = Database::openInMemory();
    seedChart(*db);
    // The rows use partner ids 1 and 2 directly, so these two must be the first partners created
    // in the empty database.
    partnerId(*db, QStringLiteral("Клиент"));
    partnerId(*db, QStringLiteral("Доставчик"));
    db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, is_default) VALUES "
                            "('cash', 'Каса в лева', '501', 1)"));
    // 100,00 in the till at the date; the later receipt does not count.
    loadLedger(*db, QStringLiteral("2026-03-01 МО 501/101 100,00\n2026-03-09 МО 501/101 900,00"));
    // Changes one control per row and leaves the other on, so a row with the limit off is still
    // held to the cash on hand.
    if (!switchOff.isEmpty())
        db->exec(QStringLiteral("UPDATE settings SET value = '0' WHERE key = ?"), {switchOff});

    // Filled in by hand and never posted, so its lines are not in the ledger when the check adds
    // them to the balance.
    Document doc;
    doc.typeCode = type;
    doc.date = QDate(2026, 3, 5);
    doc.partnerId = documentPartner ? 1 : 0;
    doc.lines = lines;
    // Dated before the document, because a receipt after 05.03 would not help it.
    if (funded)
        loadLedger(*db, QStringLiteral("2026-03-02 МО 501/101 20 000,00"));
    QCOMPARE(CashAccountService(*db, QString()).cashProblem(doc), expected);
}

} // namespace

// The test class is declared in this source file, so the output of moc has to be included at its
// end for the Q_OBJECT class to link.
BRINMARK_TEST(TestPostingChecks)
#include "tst_posting_checks.moc"
