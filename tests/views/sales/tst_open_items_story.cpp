// A customer's year told as the accountant books it: invoices, a payment
// that names none of them (ЗЗД, чл. 76), a refund, a payment reversed, a
// return by the bank, a credit note, an imported payment, a draft that is
// deleted, a closed month put right, the year carried forward; an advance
// and its invoice, an invoice in dollars revalued and paid, opening balances
// paid in part. After each step the ageing, the partner's card, the notice,
// the reminder and the balance confirmation show what is worked out by hand,
// and the kept balances agree with the documents until a row is spoilt.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "ViewsFixture.h"

#include "services/admin/IntegrityService.h"
#include "services/automation/NotificationService.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/CorrectionService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/EntryImport.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/reports/Reports.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/statements/ClosingService.h"
#include "views/sales/PartnerLetters.h"

#include <QRegularExpression>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class StoryCompany {
public:
    StoryCompany()
        : db(openCompany())
    {
        client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
    }

    DocumentService documents() const { return DocumentService(*db, chief, PostingAccounts::standard()); }

    // A posted sale of one line of `base` and 20 % VAT; its key.
    QString sale(const QDate &date, qint64 base, const QDate &due, qint64 partner = 0) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = partner > 0 ? partner : client;
        in.basis = QStringLiteral("Продажба");
        in.dueDate = due;
        in.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, base * 10000)};
        const IdResult r = documents().save(in, true);
        if (!r.ok())
            qFatal("sale: %s", qPrintable(r.error));
        return QStringLiteral("doc:%1").arg(r.id);
    }

    // A bank document of one line debit/credit, settling `settles` (item
    // and amount) when given; posted unless `post` is false.
    IdResult bank(const QDate &date, const QString &debit, const QString &credit, qint64 cents,
                  const QList<std::pair<QString, qint64>> &settles = {}, bool post = true, qint64 partner = 0) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = date;
        in.partnerId = partner > 0 ? partner : client;
        in.basis = QStringLiteral("Банка");
        for (const auto &[key, amount] : settles)
            in.settlements.append(SettlementInput{1, key, Money{amount}, Money{}});
        EntryLine line = entryLine(debit, credit, cents, QStringLiteral("Банка"));
        line.partnerId = in.partnerId;
        return documents().saveLines(in, {line}, post);
    }

    std::unique_ptr<Database> db;
    qint64 client = 0;
};

// The letter of one customer among the letters of a day, as plain text.
QString letterTo(const QString &html, const QString &name)
{
    QString text = html;
    text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    for (const QString &letter : text.simplified().split(QStringLiteral(" До ")))
        if (letter.startsWith(name + QLatin1Char(' ')))
            return letter;
    return QString();
}

// What the accountant sees of one customer on a day, one line each: the
// ageing's buckets (not due, 1–30, 31–60, 61–90, over 90), the card's
// closing balance on 411, the notice of late receivables (of every
// customer), each row of its reminder (document, days late, rest) and its
// confirmation's sum.
QStringList seen(const Database &db, qint64 partner, const QDate &day, bool notice = true)
{
    QStringList out;
    const QString name = db.scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {partner}).toString();
    for (const AgeingRow &a : ReceivablesService(db, chief).ageing(SettlementSide::Receivable, day))
        if (a.partnerId == partner)
            out << QStringLiteral("ageing %1 | %2 | %3 | %4 | %5")
                       .arg(a.notDue.toString(), a.due1to30.toString(), a.due31to60.toString(), a.due61to90.toString(),
                            a.dueOver90.toString());
    for (const LedgerCard &card : Reports(db, false).partnerCard(partner, ReportRange{QDate(day.year(), 1, 1), day}))
        if (card.account == QLatin1String("411"))
            out << QStringLiteral("card 411 %1").arg(card.closing().toString());
    for (const Notice &n : notice ? NotificationService(db, chief).notices(day, 10) : QList<Notice>())
        if (n.kind == QLatin1String("receivable"))
            out << QStringLiteral("notice ") + n.text;
    int count = 0;
    static const QRegularExpression row(QStringLiteral(
        R"((ФА \d+|Фактура \S+|Начално салдо \d+) \d\d\.\d\d\.\d{4} \d\d\.\d\d\.\d{4} (\d+) ((?:\d+ )?\d+,\d\d))"));
    const QString reminder = letterTo(views::paymentRemindersHtml(db, day, &count), name);
    for (auto it = row.globalMatch(reminder); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << QStringLiteral("reminder %1 %2 days %3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    static const QRegularExpression sum(QStringLiteral("(Вие ни дължите|ние Ви дължим) ([^.]+EUR\\)?)"));
    const QRegularExpressionMatch confirmation =
        sum.match(letterTo(views::balanceConfirmationsHtml(db, day, &count), name));
    if (confirmation.hasMatch())
        out << QStringLiteral("confirmation ") + confirmation.captured(0);
    out.replaceInStrings(QStringLiteral("\u00a0"), QStringLiteral(" "));
    return out;
}

// The check of the kept balances.
IntegrityCheck keptCheck(const Database &db)
{
    for (const IntegrityCheck &check : IntegrityService(db).run())
        if (check.title.startsWith(QStringLiteral("Остатъците по фактурите")))
            return check;
    return IntegrityCheck{};
}

QString keptDifferences(const Database &db)
{
    return SettlementService(db).keptDifferences().join(QStringLiteral(", "));
}

class TestOpenItemsStory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Invoices A 1 200,00 of 05.01 due 20.01, B 600,00 of 10.01 due Sunday
    // 25.01 (payable on 26.01, ЗЗД, чл. 72) and C 300,00 of 15.02 due
    // Sunday 01.03; 1 500,00 paid on 10.02 naming none pays A and 300,00 of
    // B. Each line below is worked out by hand on 31.03 (B 64 days late, C
    // 29) unless the step says otherwise.
    void customerThroughTheYear()
    {
        StoryCompany c;
        const QDate march31(2026, 3, 31);
        c.sale(QDate(2026, 1, 5), 100000, QDate(2026, 1, 20));
        const QString b = c.sale(QDate(2026, 1, 10), 50000, QDate(2026, 1, 25));
        const QString cc = c.sale(QDate(2026, 2, 15), 25000, QDate(2026, 3, 1));
        QVERIFY(c.bank(QDate(2026, 2, 10), QStringLiteral("503"), QStringLiteral("411"), 150000).ok());
        const auto lines = [&c](const QString &bRest, const QString &cRest, const QString &total) {
            QStringList out;
            out << QStringLiteral("ageing 0,00 | %1 | 0,00 | %2 | 0,00").arg(cRest, bRest)
                << QStringLiteral("card 411 %1").arg(total);
            const bool both = cRest != QLatin1String("0,00");
            out << QStringLiteral("notice %1 за %2 EUR").arg(both ? QStringLiteral("2 фактури") : QStringLiteral("1 фактура"), total)
                << QStringLiteral("reminder ФА 0000000002 64 days %1").arg(bRest);
            if (both)
                out << QStringLiteral("reminder ФА 0000000003 29 days %1").arg(cRest);
            out << QStringLiteral("confirmation Вие ни дължите %1 EUR").arg(total);
            return out;
        };
        const auto step = [&](const char *what, const QStringList &expected) {
            QCOMPARE(seen(*c.db, c.client, march31), expected);
            QVERIFY2(keptDifferences(*c.db).isEmpty(), what);
        };
        step("a payment naming no invoice", lines(QStringLiteral("300,00"), QStringLiteral("300,00"), QStringLiteral("600,00")));
        // A refund of 100,00 raises the account: the payment paid 100,00
        // less of B.
        QVERIFY(c.bank(QDate(2026, 3, 20), QStringLiteral("411"), QStringLiteral("503"), 10000).ok());
        step("a refund", lines(QStringLiteral("400,00"), QStringLiteral("300,00"), QStringLiteral("700,00")));
        // C paid by name, then the payment reversed.
        const IdResult paidC = c.bank(QDate(2026, 3, 20), QStringLiteral("503"), QStringLiteral("411"), 30000, {{cc, 30000}});
        QVERIFY(paidC.ok());
        step("C paid", lines(QStringLiteral("400,00"), QStringLiteral("0,00"), QStringLiteral("400,00")));
        QVERIFY(c.documents().storno(paidC.id, QDate(2026, 3, 25)).ok());
        step("C's payment reversed", lines(QStringLiteral("400,00"), QStringLiteral("300,00"), QStringLiteral("700,00")));
        // C paid again, and 100,00 of it returned by the bank.
        QVERIFY(c.bank(QDate(2026, 3, 26), QStringLiteral("503"), QStringLiteral("411"), 30000, {{cc, 30000}}).ok());
        QVERIFY(c.bank(QDate(2026, 3, 27), QStringLiteral("411"), QStringLiteral("503"), 10000, {{cc, -10000}}).ok());
        step("100,00 returned", lines(QStringLiteral("400,00"), QStringLiteral("100,00"), QStringLiteral("500,00")));
        // A credit note of 100,00 + VAT to B: B asks 480,00, of which the
        // payment naming none still pays 200,00.
        const IdResult note = c.documents().creditNoteLines(b.mid(4).toLongLong(), QDate(2026, 3, 28),
                                                           {itemLine(QStringLiteral("Услуга"), Decimal::scale, 100000000)},
                                                           QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        step("a credit note", lines(QStringLiteral("280,00"), QStringLiteral("100,00"), QStringLiteral("380,00")));
        // 50,00 brought by an import of entries, posted.
        const EntryImportResult imported = EntryImport(*c.db, chief).importCsv(
            QStringLiteral("30.3.2026;БИ;;Плащане;503;411;50;Клиент ООД\n"), false);
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        QVERIFY(c.documents().post(imported.documentIds.constFirst()).ok());
        step("an imported payment", lines(QStringLiteral("230,00"), QStringLiteral("100,00"), QStringLiteral("330,00")));
        // A draft that settles C holds 50,00 pending until it is deleted.
        const IdResult draft = c.bank(march31, QStringLiteral("503"), QStringLiteral("411"), 5000, {{cc, 5000}}, false);
        QVERIFY(draft.ok());
        QCOMPARE(SettlementService(*c.db).item(cc)->pending, Money{5000});
        QVERIFY(c.documents().deleteDraft(draft.id).ok());
        QCOMPARE(SettlementService(*c.db).item(cc)->pending, Money{});
        step("a draft deleted", lines(QStringLiteral("230,00"), QStringLiteral("100,00"), QStringLiteral("330,00")));
        // January and February closed; 20,00 received in February and left
        // out is booked in March as its correction.
        QVERIFY(PeriodService(*c.db, chief).close(2026, 1).ok());
        QVERIFY(PeriodService(*c.db, chief).close(2026, 2).ok());
        CorrectionInput correction;
        correction.date = march31;
        correction.year = 2026;
        correction.month = 2;
        correction.reason = QStringLiteral("Пропуснато плащане");
        correction.debit = QStringLiteral("503");
        correction.credit = QStringLiteral("411");
        correction.amount = Money{2000};
        correction.partnerId = c.client;
        const IdResult corrected = CorrectionService(*c.db, chief).create(correction);
        QVERIFY2(corrected.ok(), qPrintable(corrected.error));
        QVERIFY(c.documents().post(corrected.id).ok());
        step("a closed month put right", lines(QStringLiteral("210,00"), QStringLiteral("100,00"), QStringLiteral("310,00")));
        // On 28.02 B was 34 days due (33 late) with 300,00 left and C not
        // yet; the notices are today's, of the items as they stand.
        QCOMPARE(seen(*c.db, c.client, QDate(2026, 2, 28), false),
                 (QStringList{QStringLiteral("ageing 300,00 | 0,00 | 300,00 | 0,00 | 0,00"),
                              QStringLiteral("card 411 600,00"), QStringLiteral("reminder ФА 0000000002 33 days 300,00"),
                              QStringLiteral("confirmation Вие ни дължите 600,00 EUR")}));

        // The year carried forward: on 31.01.2027 both are over 90 days,
        // and C's 100,00 paid by name in January leaves B alone.
        QVERIFY(ClosingService(*c.db, chief).carryForward(2026, true).ok());
        const QDate january31(2027, 1, 31);
        QCOMPARE(seen(*c.db, c.client, january31),
                 (QStringList{QStringLiteral("ageing 0,00 | 0,00 | 0,00 | 0,00 | 310,00"), QStringLiteral("card 411 310,00"),
                              QStringLiteral("notice 2 фактури за 310,00 EUR"),
                              QStringLiteral("reminder ФА 0000000002 370 days 210,00"),
                              QStringLiteral("reminder ФА 0000000003 335 days 100,00"),
                              QStringLiteral("confirmation Вие ни дължите 310,00 EUR")}));
        QVERIFY(c.bank(QDate(2027, 1, 15), QStringLiteral("503"), QStringLiteral("411"), 10000, {{cc, 10000}}).ok());
        const QStringList carried{QStringLiteral("ageing 0,00 | 0,00 | 0,00 | 0,00 | 210,00"), QStringLiteral("card 411 210,00"),
                                  QStringLiteral("notice 1 фактура за 210,00 EUR"),
                                  QStringLiteral("reminder ФА 0000000002 370 days 210,00"),
                                  QStringLiteral("confirmation Вие ни дължите 210,00 EUR")};
        QCOMPARE(seen(*c.db, c.client, january31), carried);

        // A kept row spoilt by hand is named and worked out again.
        QCOMPARE(keptCheck(*c.db).detail, QStringLiteral("Изпълнено ✓"));
        c.db->exec(QStringLiteral("UPDATE item_balances SET paid_cents = paid_cents + 5000 WHERE document_id = ?"),
                   {b.mid(4).toLongLong()});
        c.db->exec(QStringLiteral("UPDATE partner_balances SET balance_cents = balance_cents + 1 WHERE partner_id = ? "
                                  "AND account_code = '411'"),
                   {c.client});
        const IntegrityCheck spoilt = keptCheck(*c.db);
        QCOMPARE(spoilt.detail, QStringLiteral("2 разлики: ФА 2, салдото на Клиент ООД по 411"));
        QCOMPARE(spoilt.repair, QStringLiteral("balances"));
        QVERIFY(seen(*c.db, c.client, january31) != carried);
        QVERIFY(IntegrityService(*c.db).repair(QStringLiteral("balances"), chief).ok());
        QVERIFY(keptDifferences(*c.db).isEmpty());
        QCOMPARE(seen(*c.db, c.client, january31), carried);
    }

    // An order of 500,00 + VAT; an advance invoice of 100,00 + VAT on 03.03
    // (411/412 and 411/4532), paid on 04.03: the company owes the delivery,
    // 100,00 on 412 as the customer's 402 holds it. The final invoice of
    // 10.03 (due 09.04) asks the remaining 400,00 + VAT.
    void advanceAndItsInvoice()
    {
        StoryCompany c;
        TradeService trade(*c.db, chief);
        TradeDoc order;
        order.kind = QStringLiteral("sales_order");
        order.date = QDate(2026, 3, 2);
        order.partnerId = c.client;
        order.lines = {itemLine(QStringLiteral("Монтаж"), 5 * Decimal::scale, 100 * Decimal::scale)};
        const IdResult ordered = trade.save(order);
        QVERIFY2(ordered.ok(), qPrintable(ordered.error));
        const IdResult advance = trade.invoiceAdvance(ordered.id, QDate(2026, 3, 3), Money{10000}, QString());
        QVERIFY2(advance.ok(), qPrintable(advance.error));
        QVERIFY(c.documents().post(advance.id).ok());
        QVERIFY(c.bank(QDate(2026, 3, 4), QStringLiteral("503"), QStringLiteral("411"), 12000,
                       {{QStringLiteral("doc:%1").arg(advance.id), 12000}})
                    .ok());
        QCOMPARE(seen(*c.db, c.client, QDate(2026, 3, 5)),
                 (QStringList{QStringLiteral("card 411 0,00"), QStringLiteral("confirmation ние Ви дължим 100,00 EUR")}));
        const IdResult finalInvoice = trade.invoice(ordered.id, QDate(2026, 3, 10), QString());
        QVERIFY2(finalInvoice.ok(), qPrintable(finalInvoice.error));
        QVERIFY(c.documents().post(finalInvoice.id).ok());
        QCOMPARE(seen(*c.db, c.client, QDate(2026, 4, 30)),
                 (QStringList{QStringLiteral("ageing 0,00 | 480,00 | 0,00 | 0,00 | 0,00"), QStringLiteral("card 411 480,00"),
                              QStringLiteral("notice 1 фактура за 480,00 EUR"),
                              QStringLiteral("reminder ФА 0000000002 21 days 480,00"),
                              QStringLiteral("confirmation Вие ни дължите 480,00 EUR")}));
        QVERIFY(keptDifferences(*c.db).isEmpty());
    }

    // 1 000,00 USD invoiced on 10.03 at 0,92 USD to the euro (1 086,96 EUR),
    // revalued on 31.03 at 0,90 (1 111,11 EUR, 24,15 gained) and paid whole
    // on 15.04 at 0,88 (1 136,36 EUR, 25,25 gained on the payment).
    void invoiceInDollarsRevaluedAndPaid()
    {
        StoryCompany c;
        ensureAccount(*c.db, QStringLiteral("5041"));
        c.db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, currency) "
                                  "VALUES ('bank', 'Сметка в долари', '5041', 'USD')"));
        const qint64 usdBank = c.db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        const qint64 buyer = partnerId(*c.db, QStringLiteral("US Client"), QStringLiteral("US"));
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 3, 10);
        in.partnerId = buyer;
        in.basis = QStringLiteral("Услуга");
        in.dueDate = QDate(2026, 4, 10);
        in.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, 1000 * Decimal::scale)};
        in.extras.currency = QStringLiteral("USD");
        in.extras.fxRate = Decimal{920000};
        const IdResult invoice = c.documents().save(in, true);
        QVERIFY2(invoice.ok(), qPrintable(invoice.error));
        const QString key = QStringLiteral("doc:%1").arg(invoice.id);
        QCOMPARE(SettlementService(*c.db).item(key)->amount, Money{108696});
        c.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-03-31', 'USD', 900000)"));
        const CurrencyService currency(*c.db, chief);
        QVERIFY(currency.revalue(QDate(2026, 3, 31), true).ok());
        QCOMPARE(SettlementService(*c.db).item(key)->amount, Money{111111});
        const QStringList revalued{QStringLiteral("ageing 1 111,11 | 0,00 | 0,00 | 0,00 | 0,00"),
                                   QStringLiteral("card 411 1 111,11"),
                                   QStringLiteral("confirmation Вие ни дължите 1 000,00 USD (равностойност 1 111,11 EUR)")};
        QCOMPARE(seen(*c.db, buyer, QDate(2026, 3, 31)), revalued);
        QVERIFY(currency.pay(key, QDate(2026, 4, 15), usdBank, Money{100000}, Decimal{880000}, true, std::nullopt).ok());
        QCOMPARE(seen(*c.db, buyer, QDate(2026, 4, 30)), QStringList{QStringLiteral("card 411 0,00")});
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("724"), QDate(2026, 4, 30)), Money{-4940});
        QCOMPARE(seen(*c.db, buyer, QDate(2026, 3, 31)), revalued);
        QVERIFY(keptDifferences(*c.db).isEmpty());
    }

    // Стар клиент owes 800,00 from before the first year with no item to
    // detail it, and pays 300,00 on 20.01; Стар длъжник owes invoice Ф-77 of
    // 500,00 due 15.01, pays 200,00 of it by name on 22.01, and the payment
    // is reversed on 25.01. On 31.01: 500,00 of the opening balance 31 days
    // late, and Ф-77 whole again, 16 days late.
    void openingBalancesPaidInPart()
    {
        StoryCompany c;
        const qint64 oldClient = partnerId(*c.db, QStringLiteral("Стар клиент"));
        const qint64 oldDebtor = partnerId(*c.db, QStringLiteral("Стар длъжник"));
        const OpeningBalanceService openings(*c.db, chief);
        QVERIFY(openings.set(2026, QStringLiteral("411"), oldClient, Money{80000}).ok());
        QVERIFY(openings.set(2026, QStringLiteral("411"), oldDebtor, Money{50000}).ok());
        QVERIFY(openings.set(2026, QStringLiteral("101"), 0, Money{-130000}).ok());
        c.db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                                  "VALUES (?, '411', 'Ф-77', '2025-12-15', '2026-01-15', 50000)"),
                   {oldDebtor});
        const QString item = QStringLiteral("item:%1").arg(c.db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong());
        const QDate january31(2026, 1, 31);
        QVERIFY(c.bank(QDate(2026, 1, 20), QStringLiteral("503"), QStringLiteral("411"), 30000, {}, true, oldClient).ok());
        const IdResult part = c.bank(QDate(2026, 1, 22), QStringLiteral("503"), QStringLiteral("411"), 20000, {{item, 20000}},
                                     true, oldDebtor);
        QVERIFY(part.ok());
        // The notice counts what is late of every customer, the opening
        // balance no invoice details too, as the ageing shows it.
        QCOMPARE(seen(*c.db, oldDebtor, january31),
                 (QStringList{QStringLiteral("ageing 0,00 | 300,00 | 0,00 | 0,00 | 0,00"), QStringLiteral("card 411 300,00"),
                              QStringLiteral("notice 1 фактура и 1 начално салдо за 800,00 EUR"),
                              QStringLiteral("reminder Фактура Ф-77 16 days 300,00"),
                              QStringLiteral("confirmation Вие ни дължите 300,00 EUR")}));
        QCOMPARE(seen(*c.db, oldClient, january31, false),
                 (QStringList{QStringLiteral("ageing 0,00 | 0,00 | 500,00 | 0,00 | 0,00"), QStringLiteral("card 411 500,00"),
                              QStringLiteral("reminder Начално салдо 411 31 days 500,00"),
                              QStringLiteral("confirmation Вие ни дължите 500,00 EUR")}));
        QVERIFY(c.documents().storno(part.id, QDate(2026, 1, 25)).ok());
        QCOMPARE(seen(*c.db, oldDebtor, january31),
                 (QStringList{QStringLiteral("ageing 0,00 | 500,00 | 0,00 | 0,00 | 0,00"), QStringLiteral("card 411 500,00"),
                              QStringLiteral("notice 1 фактура и 1 начално салдо за 1 000,00 EUR"),
                              QStringLiteral("reminder Фактура Ф-77 16 days 500,00"),
                              QStringLiteral("confirmation Вие ни дължите 500,00 EUR")}));
        QVERIFY(keptDifferences(*c.db).isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestOpenItemsStory)
#include "tst_open_items_story.moc"
