// The letters to customers: balance confirmations and payment reminders as
// the HTML the PDF writer lays out.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "ViewsFixture.h"

#include "services/automation/NotificationService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/sales/ReceivablesService.h"
#include "views/sales/PartnerLetters.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TestPartnerLetters : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    void openItem(qint64 partner, const QString &number, const QString &due, qint64 cents)
    {
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                                "VALUES (?, '411', ?, '2026-01-10', ?, ?)"),
                 {partner, number, due.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(due), cents});
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES "
                                "('401', 'partner'), ('411', 'partner')"));
        loadLedger(*db, QStringLiteral("2026-03-02 МО 411/702 100,00 Алфа & <Син>\n"
                                       "2026-03-03 МО 702/411 150,00 Бета\n"
                                       "2026-03-04 МО 602/401 80,00 Доставчик\n"));
    }

    void confirmations()
    {
        int count = 0;
        const QString html = views::balanceConfirmationsHtml(*db, QDate(2026, 3, 31), &count);
        // the supplier's balance lies on 401 only: no letter
        QCOMPARE(count, 2);
        QVERIFY(html.contains(QStringLiteral("Алфа &amp; &lt;Син&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<Син>")));
        QVERIFY(html.contains(QStringLiteral("ние Ви дължим <b>150,00 EUR</b>")));
        QVERIFY(html.contains(QStringLiteral("☐ Потвърждаваме салдото от 150,00 EUR")));
        QVERIFY(html.contains(QStringLiteral("Вие ни дължите <b>100,00 EUR</b>")));
        QCOMPARE(html.count(QStringLiteral("page-break-before:always")), 1);
        QVERIFY(!html.contains(QStringLiteral("НЕПЛАТЕНИ ДОКУМЕНТИ")));
        QVERIFY(html.contains(QStringLiteral("31.03.2026")));
    }

    void reminders()
    {
        const qint64 alpha = partnerId(*db, QStringLiteral("Алфа & <Син>"));
        const qint64 beta = partnerId(*db, QStringLiteral("Бета"));
        openItem(alpha, QStringLiteral("0000000007"), QStringLiteral("2026-03-30"), 12000);
        openItem(alpha, QStringLiteral("0000000008"), QStringLiteral("2026-04-30"), 5000); // not yet due
        openItem(beta, QStringLiteral("0000000009"), QStringLiteral("2026-03-31"), 7000);  // due on the day: not overdue
        int count = 0;
        const QString html = views::paymentRemindersHtml(*db, QDate(2026, 3, 31), &count);
        QCOMPARE(count, 1);
        QVERIFY(html.contains(QStringLiteral("Фактура 0000000007")));
        QVERIFY(!html.contains(QStringLiteral("0000000008")));
        QVERIFY(html.contains(QStringLiteral("<td align=\"right\">1</td>")));
        QVERIFY(html.contains(QStringLiteral("Молим да ги платите или да ни уведомите")));
        // Бета's 150,00 on 411 came by a line that names no invoice: its
        // 70,00, overdue by the middle of April, is paid and asked of no one
        const QString april = views::paymentRemindersHtml(*db, QDate(2026, 4, 15), &count);
        QCOMPARE(count, 1);
        QVERIFY(!april.contains(QStringLiteral("0000000009")));
        // with nothing overdue there is nothing to write
        QVERIFY(views::paymentRemindersHtml(*db, QDate(2026, 3, 1), &count).isEmpty());
        QCOMPARE(count, 0);
    }

    // An invoice of 500,00 + VAT due on Saturday 30.05.2026 is payable on
    // Monday 01.06.2026 (ЗЗД, чл. 72), as its late interest counts it: the
    // reminders of Sunday and of Monday ask for nothing, and neither does
    // the notice of late receivables; on Tuesday it is one day late.
    void dueOnADayOff()
    {
        openItem(partnerId(*db, QStringLiteral("Гама")), QStringLiteral("0000000012"), QStringLiteral("2026-05-30"),
                 60000);
        int count = 0;
        for (const QDate &day : {QDate(2026, 5, 31), QDate(2026, 6, 1)}) {
            QVERIFY(views::paymentRemindersHtml(*db, day, &count).isEmpty());
            QCOMPARE(count, 0);
            for (const Notice &n : NotificationService(*db, chief).notices(day, 10))
                QVERIFY2(n.kind != QLatin1String("receivable"), qPrintable(n.text));
        }
        const QString tuesday = views::paymentRemindersHtml(*db, QDate(2026, 6, 2), &count);
        QCOMPARE(count, 1);
        QVERIFY(tuesday.contains(QStringLiteral("<td>30.05.2026</td><td align=\"right\">1</td><td align=\"right\">"
                                                "600,00</td>")));
    }

    // An invoice of 500,00 + VAT of 05.01.2026 due 20.01 is impaired by
    // 200,00 on 419, kept by partner: the allowance is the company's own
    // estimate, and on 31.03 the customer still owes 600,00 as its own
    // books have it, 70 days late. Омега owes what the books brought from
    // before the first year: 300,00 named as the opening balance it is.
    void lettersOfAnImpairedCustomerAndAnOpeningBalance()
    {
        for (const char *code : {"419", "695"})
            ensureAccount(*db, QString::fromLatin1(code));
        db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES ('419', 'partner')"));
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 1, 5);
        in.partnerId = partnerId(*db, QStringLiteral("Гама"));
        in.dueDate = QDate(2026, 1, 20);
        in.docLines = {itemLine(QStringLiteral("Услуга"), 1000000, 500000000)};
        in.docLines.first().accountCode = QStringLiteral("703");
        const IdResult sale = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        const IdResult impaired = ReceivablesService(*db, chief).impair(
            QStringLiteral("doc:%1").arg(sale.id), Money{20000}, QDate(2026, 3, 31), QStringLiteral("695"),
            QStringLiteral("419"), true);
        QVERIFY2(impaired.ok(), qPrintable(impaired.error));
        const qint64 omega = partnerId(*db, QStringLiteral("Омега"));
        QVERIFY(OpeningBalanceService(*db, chief).set(2026, QStringLiteral("411"), omega, Money{30000}).ok());
        QVERIFY(OpeningBalanceService(*db, chief).set(2026, QStringLiteral("101"), 0, Money{-30000}).ok());
        int count = 0;
        const QString confirmations = views::balanceConfirmationsHtml(*db, QDate(2026, 3, 31), &count);
        QVERIFY(confirmations.contains(QStringLiteral("До<br/><b>Гама</b>")));
        QVERIFY2(confirmations.contains(QStringLiteral("Вие ни дължите <b>600,00 EUR</b>")), qPrintable(confirmations));
        QVERIFY(confirmations.contains(QStringLiteral("☐ Потвърждаваме салдото от 600,00 EUR")));
        QVERIFY(confirmations.contains(QStringLiteral("Вие ни дължите <b>300,00 EUR</b>")));
        const QString reminders = views::paymentRemindersHtml(*db, QDate(2026, 3, 31), &count);
        QCOMPARE(count, 2);
        QVERIFY(reminders.contains(QStringLiteral("<td>ФА 0000000001</td><td>05.01.2026</td><td>20.01.2026</td>"
                                                  "<td align=\"right\">70</td><td align=\"right\">600,00</td>")));
        QVERIFY2(reminders.contains(QStringLiteral("<td>Начално салдо 411</td><td>31.12.2025</td>")), qPrintable(reminders));
    }

    // An invoice of 1 000,00 USD + 20 % at 1,20 USD to the euro, 1 200,00
    // USD or 1 000,00 EUR, of 02.03.2026 due 01.04.2026 and unpaid: the
    // confirmation and the reminder of 31.05.2026 name the debt in dollars,
    // the customer's own figure, with the euro beside it.
    void debtInACurrency()
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 3, 2);
        in.partnerId = partnerId(*db, QStringLiteral("Делта"), QStringLiteral("BG"), QStringLiteral("BG175074752"));
        in.dueDate = QDate(2026, 4, 1);
        in.extras.currency = QStringLiteral("USD");
        in.extras.fxRate = Decimal{1200000};
        in.docLines = {itemLine(QStringLiteral("Услуга"), 1000000, 1000000000)};
        in.docLines.first().accountCode = QStringLiteral("703");
        const IdResult sale = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        int count = 0;
        const QString confirmations = views::balanceConfirmationsHtml(*db, QDate(2026, 5, 31), &count);
        QVERIFY(confirmations.contains(QStringLiteral("Вие ни дължите <b>1\u00A0200,00 USD (равностойност "
                                                      "1\u00A0000,00 EUR)</b>")));
        QVERIFY(confirmations.contains(QStringLiteral("☐ Потвърждаваме салдото от 1\u00A0200,00 USD (равностойност "
                                                      "1\u00A0000,00 EUR)")));
        const QString reminders = views::paymentRemindersHtml(*db, QDate(2026, 5, 31), &count);
        QVERIFY(reminders.contains(QStringLiteral("ОСТАТЪК ВЪВ ВАЛУТА")));
        QVERIFY(reminders.contains(QStringLiteral("<td align=\"right\">60</td><td align=\"right\">1\u00A0200,00 USD</td>"
                                                  "<td align=\"right\">1\u00A0000,00</td>")));
    }
};

} // namespace

BRINMARK_TEST(TestPartnerLetters)
#include "tst_partner_letters.moc"
