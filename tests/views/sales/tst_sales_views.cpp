// The screens of sales and purchases: every key builds, the control chips
// compare each account's items with that account, a purchase order's card
// asks for the view right of purchases, and interest beyond the range of
// amounts is a message.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "ViewsFixture.h"

#include "services/bank/BankService.h"
#include "services/common/LegalParams.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/statements/ClosingService.h"
#include "views/Routing.h"
#include "views/reports/AnalysisViews.h"
#include "views/sales/SalesViews.h"
#include "views/TableExport.h"

#include "PeerTools.h"

#include <QtTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

namespace {

// The month most of these tests work in. The sales made by postedSale fall inside it, and the
// invoice journal's heading "от период 03.2026 нататък" depends on it, so moving this date means
// moving those figures too.
const QDate march(2026, 3, 1);

// Gives a context for the period of March 2026. The argument carries the id a card is to open and
// stays empty for lists, and the user is the chief unless a test names another. The context comes
// back by value, so a test may change its end day or its today without touching any other.
Context at(const Database &db, const QString &arg = QString(), const QString &user = chief)
{
    Context ctx = contextFor(db, user, march);
    ctx.arg = arg;
    return ctx;
}

// Saves and posts a sale through DocumentService, so the ledger and the customer's open item come
// from the same path as in real work. The amount is the base before VAT: 10000 cents end as 120,00
// on 411. The sale is due on 19.03.2026, and the tests that look at later days count their days
// late from there.
qint64 postedSale(const Database &db, qint64 partner, qint64 baseCents)
{
    DocumentInput in;
    in.typeCode = QStringLiteral("ФА");
    in.date = QDate(2026, 3, 5);
    in.partnerId = partner;
    in.basis = QStringLiteral("Продажба");
    in.dueDate = QDate(2026, 3, 19);
    DocLine line;
    line.description = QStringLiteral("Услуга");
    // Decimal holds millionths, so cents are multiplied by 10000: 10000 cents become 100 000 000,
    // which is 100,00.
    line.price = Decimal{baseCents * 10000};
    in.docLines = {line};
    DocumentService svc(db, chief, PostingAccounts::standard());
    const IdResult r = svc.save(in, true);
    // QVERIFY leaves the function by a bare return, which a function that returns a value can't
    // use. A failed save therefore stops the whole run with its message, before a useless id can
    // reach a test.
    if (!r.ok())
        qFatal("sale: %s", qPrintable(r.error));
    return r.id;
}

} // namespace

// Each test opens its own company and keeps it in a local variable, so documents, accounts and
// employees of one test or one data row never meet those of another. That is why the same employee
// ids and partner names can be inserted again. The services and contexts are built on that
// database and must not outlive it.
class TestSalesViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyScreenBuilds_data()
    {
        // The columns are QString while the rows below stream plain literals: Qt Test turns a char
        // literal into a QString, reading it as UTF-8, so the Cyrillic titles compare correctly.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("sales.inv") << "sales.inv" << "Издадени фактури";
        QTest::newRow("buy.inv") << "buy.inv" << "Фактури от доставчици";
        QTest::newRow("sales.rec") << "sales.rec" << "Вземания от клиенти";
        QTest::newRow("buy.pay") << "buy.pay" << "Задължения и предстоящи плащания";
        QTest::newRow("sales.age") << "sales.age" << "Вземания по клиенти";
        QTest::newRow("buy.age") << "buy.age" << "Задължения по доставчици";
        QTest::newRow("sales.int") << "sales.int" << "Лихви за забава";
        QTest::newRow("sales.q") << "sales.q" << "Оферти и проформи";
        QTest::newRow("sales.o") << "sales.o" << "Поръчки от клиенти";
        QTest::newRow("buy.o") << "buy.o" << "Поръчки към доставчици";
        // The card of a single document is opened here with an empty argument, so no document can
        // match and the "not found" title is the right answer. The key still has to build a table.
        QTest::newRow("sales.td") << "sales.td" << "Документът не е намерен";
        QTest::newRow("sales.pl") << "sales.pl" << "Ценови листи";
        QTest::newRow("sales.sub") << "sales.sub" << "Абонаменти";
    }
    void everyScreenBuilds()
    {
        // QFETCH finds its column by the variable's name, so these names must stay equal to those
        // given to addColumn.
        QFETCH(QString, key);
        QFETCH(QString, title);
        const auto db = openCompany();
        const Builder builder = salesBuilder(key);
        QVERIFY(builder);
        const Table t = builder(at(*db));
        QCOMPARE(t.title, title);
        // A key with one blank added must find no builder. This keeps the lookup exact: a match by
        // prefix or on trimmed text would pass every check above and fail here.
        QVERIFY(!salesBuilder(key + QLatin1Char(' ')));
    }

    // A payment waiting for approval shows the payee and IBAN it was ordered
    // with, which the bank file will carry, not the partner's current ones.
    void approvalShowsThePayeeOrdered()
    {
        const auto db = openCompany();
        const qint64 supplier = partnerId(*db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
        db->exec(QStringLiteral("UPDATE partners SET iban = 'BG80BNBG96611020345678' WHERE id = ?"), {supplier});
        // The purchase is written straight into the tables: 100,00 base and 20,00 VAT, then one
        // entry crediting 401 with the whole 120,00, and only then the change to posted with a
        // number. The partner on the entry is what ties the debt to the supplier.
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents) "
                                "VALUES ('ФП', 'buy', '2026-03-02', ?, 10000, 2000)"),
                 {supplier});
        // The highest id is the invoice just inserted, which holds only while no other document is
        // written between the two statements.
        const qint64 invoice = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, partner_id) "
                                "VALUES (?, 1, '602', '401', 12000, ?)"),
                 {invoice, supplier});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = '11' WHERE id = ?"), {invoice});
        // Approval has to be switched on before the payment is ordered, or the row would not offer
        // to approve it. Comparing the error with an empty string, instead of testing for success,
        // prints the message when the call fails.
        QCOMPARE(ReceivablesService(*db, chief).setApproval(1, std::nullopt).error, QString());
        QCOMPARE(BankService(*db, chief).orderPayment(QStringLiteral("doc:%1").arg(invoice)).error, QString());
        // The partner gets a new name and a new IBAN only after the order exists. Changed earlier,
        // the order would carry the new ones and the test could not tell a stored payee from one
        // read afresh.
        db->exec(QStringLiteral("UPDATE partners SET name = 'Друго име ООД', iban = 'BG18RZBB91550123456789' WHERE id = ?"),
                 {supplier});

        const Table t = payablesView(at(*db));
        // The row is looked up by its document, since the table may hold other rows such as a
        // total. The check against the end must come before the row is read.
        const auto row = std::find_if(t.rows.cbegin(), t.rows.cend(), [invoice](const Row &r) { return r.docId == invoice; });
        QVERIFY(row != t.rows.cend());
        QVERIFY(row->key.startsWith(QStringLiteral("payorder:approve:")));
        const QString status = row->cells.at(6).text;
        // The IBAN is stored without blanks and shown in groups of four, with the last two
        // characters on their own. Only the end of the status is compared, so the wording before
        // the payee may change.
        QVERIFY2(status.endsWith(QStringLiteral(" · Доставчик ООД, BG80 BNBG 9661 1020 3456 78")), qPrintable(status));
    }

    // Two accounts of receivables are held at once, 411 with 120,00 from a posted sale and 4111
    // with 50,00. If the items of both were compared with a single account, 170,00 would stand
    // against 120,00 or 50,00 and the tick would be lost.
    void controlChipsPerAccount()
    {
        const auto db = openCompany();
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        postedSale(*db, client, 10000);
        // An opening item kept on a sub-account of 411 with its balance there.
        ensureAccount(*db, QStringLiteral("4111"));
        // An open item written this way moves no account. The ledger line loaded next puts the
        // same 50,00 on 4111, and without it the chip of 4111 would have nothing to agree with.
        db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, due_date, amount_cents) "
                                "VALUES (?, '4111', '77', '2025-12-01', '2025-12-31', 5000)"),
                 {client});
        loadLedger(*db, QStringLiteral("2026-03-02 МО 4111/702 50,00 Клиент ООД"));
        const Table t = receivablesView(at(*db));
        QCOMPARE(t.chips.size(), 2);
        QCOMPARE(t.chips.at(0).text, QStringLiteral("Сметка 411: 120,00 ✓"));
        QCOMPARE(t.chips.at(1).text, QStringLiteral("Сметка 4111: 50,00 ✓"));
        QVERIFY(!t.chips.at(0).warn && !t.chips.at(1).warn);
        const Table ageing = receivablesAgeingView(at(*db));
        // The ageing has no split by account: its last row adds both, 120,00 + 50,00 = 170,00.
        QCOMPARE(ageing.rows.last().cells.at(7).text, QStringLiteral("170,00"));
    }

    // A customer's and a supplier's invoice of August, both paid in
    // September, seen in December: the lists of what is owed for August
    // stand at 31.08.2026 as the partner balances do. Each invoice is open
    // in full there, its total is the balance of 411 or 401 on that day, its
    // days past due count to it, and it offers no payment, being settled
    // since. September's lists hold neither.
    void owedAtThePeriodsEnd()
    {
        const auto db = openCompany();
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        const qint64 supplier = partnerId(*db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        DocumentInput sale;
        sale.typeCode = QStringLiteral("ФА");
        sale.date = QDate(2026, 8, 10);
        sale.dueDate = QDate(2026, 8, 20);
        sale.partnerId = client;
        sale.basis = QStringLiteral("Услуга");
        DocLine line;
        line.description = QStringLiteral("Услуга");
        // 1 000,00 before VAT, so the customer owes 1 200,00, the 120000 cents used in the rest of
        // the test.
        line.price = Decimal{1000 * Decimal::scale};
        sale.docLines = {line};
        const IdResult sold = documents.save(sale, true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        DocumentInput purchase;
        purchase.typeCode = QStringLiteral("ФП");
        purchase.date = QDate(2026, 8, 12);
        purchase.dueDate = QDate(2026, 8, 22);
        purchase.number = QStringLiteral("4412");
        purchase.partnerId = supplier;
        purchase.basis = QStringLiteral("Услуга");
        purchase.posting.account = QStringLiteral("602");
        // 500,00 and 20 % VAT make 600,00 owed on 401, the 60000 cents paid and compared below.
        purchase.posting.base = eur(500);
        purchase.posting.vatRate = percent(20);
        const IdResult bought = documents.save(purchase, true);
        QVERIFY2(bought.ok(), qPrintable(bought.error));
        // Pays an invoice by a bank document. The settlement closes the open item named "doc:" and
        // the id, while the entry moves the account, and both take the same cents so that the two
        // stay equal. A failed QVERIFY2 in here leaves only the lambda: the test is marked as
        // failed but runs on.
        const auto pay = [&](const QDate &date, qint64 invoice, const QString &debit, const QString &credit, qint64 cents) {
            DocumentInput in;
            in.typeCode = QStringLiteral("БИ");
            in.date = date;
            in.basis = QStringLiteral("Плащане");
            in.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(invoice), Money{cents}, Money{}}};
            EntryLine entry;
            entry.debit = debit;
            entry.credit = credit;
            entry.amount = Money{cents};
            const IdResult paid = documents.saveLines(in, {entry}, true);
            QVERIFY2(paid.ok(), qPrintable(paid.error));
        };
        pay(QDate(2026, 9, 15), sold.id, QStringLiteral("503"), QStringLiteral("411"), 120000);
        pay(QDate(2026, 9, 18), bought.id, QStringLiteral("401"), QStringLiteral("503"), 60000);

        // The period is August while today is set to 19.12.2026, after both payments. The lists
        // must take the earlier of the period's end and today, 31.08.2026; a list that looked at
        // the present state of the items would find both settled and come out empty.
        Context august = contextFor(*db, chief, QDate(2026, 8, 1));
        august.today = QDate(2026, 12, 19);
        const Ledger ledger(*db);
        // The ledger gives a debit balance as positive and a credit balance as negative, so 401 is
        // -600,00 here while the list of payables shows the same debt as 600,00.
        QCOMPARE(ledger.balance(QStringLiteral("411"), QDate(2026, 8, 31)), Money{120000});
        QCOMPARE(ledger.balance(QStringLiteral("401"), QDate(2026, 8, 31)), Money{-60000});

        const Table receivables = receivablesView(august);
        QCOMPARE(receivables.subtitle, QStringLiteral("възрастов анализ към 31.08.2026"));
        // One invoice and the total row below it.
        QCOMPARE(receivables.rows.size(), 2);
        const Row &owed = receivables.rows.first();
        QCOMPARE(owed.docId, sold.id);
        // Due 20.08, eleven days late on 31.08: "До 30 дни".
        QCOMPARE(owed.cells.at(5).text, Money{120000}.toString());
        // Cells 4 to 8 are the five ageing buckets and cell 9 is their sum. With one invoice in
        // one bucket, cells 5 and 9 must be equal.
        QCOMPARE(owed.cells.at(9).text, Money{120000}.toString());
        QCOMPARE(receivables.rows.last().cells.last().text, Money{120000}.toString());
        QCOMPARE(chipsOf(receivables), QStringLiteral("Сметка 411: %1 ✓").arg(Money{120000}.toString()));

        // The partner balances of the same period, on the same day, hold the
        // same 411.
        const std::optional<Table> balances = buildView(august, QStringLiteral("rep.pc"));
        QVERIFY(balances);
        QVERIFY2(balances->subtitle.startsWith(QStringLiteral("към 31.08.2026")), qPrintable(balances->subtitle));
        qsizetype column = -1;
        // The column of 411 is found by its title, because its place depends on which accounts the
        // table shows. The blank after the number keeps out sub-accounts such as 4111. If nothing
        // matches, the column stays at -1 and the check below fails before any cell is read.
        for (qsizetype i = 0; i < balances->columns.size(); ++i)
            if (balances->columns.at(i).title.startsWith(QStringLiteral("411 ")))
                column = i;
        QVERIFY(column > 0);
        // Makes sure the last row is the total before its figure is taken as one.
        QCOMPARE(balances->rows.last().kind, QStringLiteral("total"));
        QCOMPARE(balances->rows.last().cells.at(column).text, balanceText(120000));

        const Table payables = payablesView(august);
        QCOMPARE(payables.subtitle, QStringLiteral("към 31.08.2026"));
        QCOMPARE(payables.rows.size(), 2);
        const Row &owing = payables.rows.first();
        QCOMPARE(owing.docId, bought.id);
        // Due Saturday 22.08, payable on Monday 24.08: seven days late.
        QCOMPARE(owing.cells.at(4).text, QStringLiteral("просрочена 7 дни"));
        QCOMPARE(owing.cells.at(5).text, Money{60000}.toString());
        QCOMPARE(owing.cells.at(6).text, QStringLiteral("Уредена след 31.08.2026"));
        // Paid since: nothing to order.
        QVERIFY(owing.key.isEmpty());
        QCOMPARE(chipsOf(payables), QStringLiteral("Сметка 401: %1 ✓").arg(Money{60000}.toString()));

        const Table ageing = receivablesAgeingView(august);
        QCOMPARE(ageing.subtitle, QStringLiteral("възрастов анализ към 31.08.2026"));
        QCOMPARE(ageing.rows.last().cells.at(7).text, Money{120000}.toString());

        Context september = contextFor(*db, chief, QDate(2026, 9, 1));
        september.today = august.today;
        // The payments of 15.09 and 18.09 both fall before 30.09, so nothing is open on that day.
        // The tables must then have no rows at all, not a total of zero, and still name the day
        // they stand at.
        QVERIFY(receivablesView(september).rows.isEmpty());
        QVERIFY(payablesView(september).rows.isEmpty());
        QCOMPARE(receivablesView(september).subtitle, QStringLiteral("възрастов анализ към 30.09.2026"));
    }

    // An invoice of 1 000,00 and VAT due on Saturday 11.04.2026, before
    // Easter Monday, is payable on Tuesday 14.04 (ЗЗД, чл. 72) and late
    // from 15.04: the ageing, the list of receivables, the partner's page,
    // the dashboard and the total over 90 days count so, as the late
    // interest does.
    void lateOnlyAfterTheNextWorkingDay_data()
    {
        QTest::addColumn<QDate>("asOf");
        // The bucket is a position from 0 to 4: not due, 1 to 30, 31 to 60, 61 to 90 and over 90
        // days. The test uses it both for the cells of the list and for the fields of the ageing
        // row.
        QTest::addColumn<int>("bucket");
        QTest::addColumn<QString>("late");
        QTest::addColumn<qint64>("over90");
        QTest::newRow("Sunday") << QDate(2026, 4, 12) << 0 << QStringLiteral("в срок") << qint64(0);
        QTest::newRow("the next working day") << QDate(2026, 4, 14) << 0 << QStringLiteral("в срок") << qint64(0);
        QTest::newRow("the day after") << QDate(2026, 4, 15) << 1 << QStringLiteral("1 ден") << qint64(0);
        // Counted from the payable day 14.04: 16 days to the end of April, 31 in May, 30 in June
        // and 13 in July make 90, still in the bucket 61 to 90. The next day is the first over 90.
        // Counted from the printed due date 11.04, both rows would come out three days higher.
        QTest::newRow("ninety days") << QDate(2026, 7, 13) << 3 << QStringLiteral("90 дни") << qint64(0);
        QTest::newRow("ninety-one days") << QDate(2026, 7, 14) << 4 << QStringLiteral("91 дни") << qint64(120000);
    }
    void lateOnlyAfterTheNextWorkingDay()
    {
        QFETCH(QDate, asOf);
        QFETCH(int, bucket);
        QFETCH(QString, late);
        QFETCH(qint64, over90);
        const auto db = openCompany();
        serviceInvoice(*db, chief, QDate(2026, 3, 11), 1000);
        // The id is needed to open the customer's own page further down, so the name must be that
        // of the customer serviceInvoice bills.
        const qint64 client = partnerId(*db, QStringLiteral("Длъжник ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));

        // The context starts with the month of the day tested, and its end is then moved to that
        // very day. Left at the month's end, the rows of 12.04, 14.04 and 15.04 would all show the
        // same state.
        Context ctx = contextFor(*db, chief, QDate(asOf.year(), asOf.month(), 1));
        ctx.to = asOf;
        const Table list = receivablesView(ctx);
        // All five buckets are checked, not only the expected one, so an amount counted twice
        // would be caught. An empty bucket shows an empty text, not "0,00".
        for (int b = 0; b < 5; ++b)
            QCOMPARE(list.rows.first().cells.at(4 + b).text, b == bucket ? Money{120000}.toString() : QString());
        // With a partner's id as the argument, the key of the ageing opens that partner's page,
        // whose fourth column gives the delay in words.
        ctx.arg = QString::number(client);
        const std::optional<Table> page = buildView(ctx, QStringLiteral("sales.age"));
        QVERIFY(page);
        QCOMPARE(page->columns.at(3).title, QStringLiteral("Просрочие"));
        QCOMPARE(page->rows.first().cells.at(3).text, late);
        const ReceivablesService receivables(*db, chief);
        const AgeingRow row = receivables.ageing(SettlementSide::Receivable, asOf).constFirst();
        // The array follows the order of the bucket numbers in the data rows. Reordering one
        // without the other would compare the wrong periods.
        const Money buckets[] = {row.notDue, row.due1to30, row.due31to60, row.due61to90, row.dueOver90};
        QCOMPARE(buckets[bucket], Money{120000});
        QCOMPARE(receivables.overdueOver90(asOf), Money{over90});
        // The dashboard's part past due counts so too.
        ctx.arg.clear();
        const Table dashboard = dashboardView(ctx);
        // The line is found by its label, and the leading blanks that indent it are part of the
        // text compared. Reading the cell with value() gives an empty cell for a row that has
        // none, where at() would stop the test.
        const auto overdue = std::find_if(dashboard.rows.cbegin(), dashboard.rows.cend(), [](const Row &r) {
            return r.cells.value(0).text == QStringLiteral("   в т. ч. просрочени");
        });
        QVERIFY(overdue != dashboard.rows.cend());
        // As soon as the invoice is late at all, its whole 1 200,00 is past due, whatever the
        // bucket. Before that the dashboard shows a zero amount, unlike the list, which leaves the
        // cell empty.
        QCOMPARE(overdue->cells.at(1).text, (bucket > 0 ? Money{120000} : Money{}).toString());
    }

    // A month still running stands at today: an invoice due tomorrow is not
    // past due, one due five days ago is, and the partner balances beside
    // them stand at the same day.
    void aRunningMonthStandsAtToday()
    {
        const auto db = openCompany();
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        // Each sale is 100,00 and VAT, so 120,00, or 12000 cents, to one customer. The two differ
        // only in their dates, which makes the due date the one thing that can put them in
        // different buckets.
        const auto sell = [&](const QDate &date, const QDate &due) {
            DocumentInput sale;
            sale.typeCode = QStringLiteral("ФА");
            sale.date = date;
            sale.dueDate = due;
            sale.partnerId = client;
            sale.basis = QStringLiteral("Услуга");
            DocLine line;
            line.description = QStringLiteral("Услуга");
            line.price = Decimal{100 * Decimal::scale};
            sale.docLines = {line};
            const IdResult sold = documents.save(sale, true);
            QVERIFY2(sold.ok(), qPrintable(sold.error));
        };
        sell(QDate(2026, 12, 4), QDate(2026, 12, 14));
        sell(QDate(2026, 12, 10), QDate(2026, 12, 20));

        Context december = contextFor(*db, chief, QDate(2026, 12, 1));
        // Today lies inside the period, so it is the earlier of the two days. At the month's end
        // the second invoice, due on Sunday 20.12 and payable on 21.12, would be ten days late and
        // the two buckets could not be told apart.
        december.today = QDate(2026, 12, 19);
        const Table receivables = receivablesView(december);
        QCOMPARE(receivables.subtitle, QStringLiteral("възрастов анализ към 19.12.2026"));
        // Two invoices and the total, the invoice due earlier standing first.
        QCOMPARE(receivables.rows.size(), 3);
        // Due 14.12: five days late, "До 30 дни"; due 20.12: "В срок".
        QCOMPARE(receivables.rows.at(0).cells.at(5).text, Money{12000}.toString());
        QCOMPARE(receivables.rows.at(1).cells.at(4).text, Money{12000}.toString());
        QVERIFY(receivables.rows.at(1).cells.at(5).text.isEmpty());
        const std::optional<Table> balances = buildView(december, QStringLiteral("rep.pc"));
        QVERIFY(balances);
        QVERIFY2(balances->subtitle.startsWith(QStringLiteral("към 19.12.2026")), qPrintable(balances->subtitle));
    }

    // The buckets of the ageing sum to its total, the total is the balance of
    // 411, and the table saved as a workbook reads back in LibreOffice.
    void ageingWorkbookOpensInLibreOffice()
    {
        const auto db = openCompany();
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        const qint64 other = partnerId(*db, QStringLiteral("Алфа АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        postedSale(*db, client, 10000);
        // 250,50 and VAT make 300,60; with the 120,00 of the other customer the total is 420,60.
        // The odd cents let the workbook check show that the fraction survives.
        postedSale(*db, other, 25050);
        Context ctx = at(*db);
        ctx.to = QDate(2026, 5, 10); // 52 days past due
        const Table t = receivablesAgeingView(ctx);
        QCOMPARE(t.rows.size(), 3);
        const Row &total = t.rows.last();
        QCOMPARE(total.kind, QStringLiteral("total"));
        // Fifty-two days late belongs to 31 to 60, which is cell 4 in this table. Both customers
        // are in it, so the bucket and the total in cell 7 hold the same sum.
        QCOMPARE(total.cells.at(4).text, QStringLiteral("420,60"));
        QCOMPARE(total.cells.at(7).text, QStringLiteral("420,60"));
        QCOMPARE(Ledger(*db).balance(QStringLiteral("411"), ctx.to), Money{42060});

        // The checks on the figures come first, so they run on every machine. QSKIP leaves the
        // function, and only the reading back of the workbook is passed over where LibreOffice is
        // missing.
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed");
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("ageing.xlsx"));
        QFile file(xlsx);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toXlsx(t, QStringLiteral("Тест ООД")));
        // Closing writes out what is still buffered; the workbook has to be complete on disk
        // before it is converted.
        file.close();
        QString csv;
        QString report;
        QVERIFY2(test::workbookAsCsv(dir.path(), xlsx, &csv, &report), qPrintable(report));
        QVERIFY2(csv.contains(QStringLiteral("Алфа АД")), qPrintable(csv));
        // The decimal point and the dropped last zero show that the amount was stored as a number.
        // Saved as text, it would come back as "420,60".
        QVERIFY2(csv.contains(QStringLiteral("420.6")), qPrintable(csv));
    }

    void purchaseOrderCardNeedsTheViewRightOfPurchases()
    {
        const auto db = openCompany();
        // The role has the view right of sales and no right of purchases. The contexts below name
        // the user by the full name, Продавач, not by the login.
        db->execScript(QStringLiteral("INSERT INTO roles (code, name) VALUES ('seller', 'Продавач');\n"
                                      "INSERT INTO role_rights (role_code, right_key) VALUES ('seller', 'sales.view');\n"
                                      "INSERT INTO users (login, full_name, role) VALUES ('s', 'Продавач', 'seller');\n"));
        TradeDoc order;
        order.kind = QStringLiteral("purchase_order");
        order.date = QDate(2026, 3, 2);
        order.partnerId = partnerId(*db, QStringLiteral("Доставчик ЕООД"));
        DocLine line;
        line.description = QStringLiteral("Хартия");
        line.price = Decimal{5 * Decimal::scale};
        order.lines = {line};
        const IdResult saved = TradeService(*db, chief).save(order);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const QString id = QString::number(saved.id);

        // The key of a sales card with the id of a purchase order must answer as if there were no
        // such document. Otherwise someone without the right of purchases could read the order by
        // way of sales.
        const std::optional<Table> sales = buildView(at(*db, id, QStringLiteral("Продавач")), QStringLiteral("sales.td:") + id);
        QCOMPARE(sales->title, QStringLiteral("Документът не е намерен"));
        // The same user and the same id under the key of purchases: the table comes back without
        // rows and gives the missing right as its empty text.
        const std::optional<Table> buy = buildView(at(*db, id, QStringLiteral("Продавач")), QStringLiteral("buy.td:") + id);
        QVERIFY(buy->rows.isEmpty());
        QVERIFY2(buy->emptyText.startsWith(QStringLiteral("Нямате право")), qPrintable(buy->emptyText));
        // The chief opens the same order, which shows that the two answers before came from the
        // right and the key, not from an order that was badly saved.
        const std::optional<Table> chiefs = buildView(at(*db, id), QStringLiteral("buy.td:") + id);
        QCOMPARE(chiefs->title, QStringLiteral("Поръчка към доставчик 1"));
        QCOMPARE(chiefs->columns.size(), 8);
        // The row in the list of orders must lead to the key of purchases, the one that asks for
        // the right of purchases.
        QCOMPARE(purchaseOrdersView(at(*db)).rows.first().key, QStringLiteral("go:buy.td:") + id);
    }

    void accountablePersons()
    {
        const auto db = openCompany();
        const ReceivablesService receivables(*db, chief);
        // The account is removed first, so the call below has to create it instead of finding one
        // already in the chart.
        db->exec(QStringLiteral("DELETE FROM accounts WHERE code = '422'"));
        QVERIFY(receivables.ensureAccountableAccount().ok());
        // A person can owe the company or be owed by it, so 422 must be able to hold a balance on
        // either side.
        QCOMPARE(db->scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = '422'")).toString(),
                 QStringLiteral("active_passive"));
        // A second call, with the account already there, must succeed as well, since callers may
        // ask for it each time they need it.
        QVERIFY(receivables.ensureAccountableAccount().ok());
        db->exec(QStringLiteral("INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (5, 'Петър Петров', '2025-01-01', 200000)"));
        DocumentService svc(*db, chief, PostingAccounts::standard());
        // Posts one line between two accounts. The employee on the line is what brings the
        // movement into the register under a name; the account alone would not say whose advance
        // it is.
        const auto move = [&](const QString &debit, const QString &credit, qint64 cents) {
            DocumentInput in;
            in.typeCode = QStringLiteral("МО");
            in.date = QDate(2026, 3, 5);
            in.basis = QStringLiteral("Служебен аванс");
            EntryLine line;
            line.debit = debit;
            line.credit = credit;
            line.amount = Money{cents};
            line.note = in.basis;
            line.employeeId = 5;
            const IdResult r = svc.saveLines(in, {line}, true);
            QVERIFY2(r.ok(), qPrintable(r.error));
        };
        ensureAccount(*db, QStringLiteral("499"));
        ensureAccount(*db, QStringLiteral("602"));
        // 500,00 is given and 350,00 reported, which leaves 150,00 to account for, the figure the
        // register must show beside the name.
        move(QStringLiteral("422"), QStringLiteral("499"), 50000);
        move(QStringLiteral("602"), QStringLiteral("422"), 35000);
        const std::optional<Table> t = buildView(at(*db), QStringLiteral("hr.ao"));
        QCOMPARE(t->title, QStringLiteral("Подотчетни лица"));
        QCOMPARE(t->rows.first().cells.at(0).text, QStringLiteral("Петър Петров"));
        QCOMPARE(t->rows.first().cells.at(4).text, QStringLiteral("150,00"));
        QCOMPARE(t->rows.first().cells.at(5).text, QStringLiteral("дължи отчет или връщане"));
    }

    // An advance owed when the company moved over: the opening on 422 is
    // entered for the employee, and the register shows him owing 300,00 on
    // 01.01 and nothing once he has reported it on 15.01, as 422 shows.
    void accountablePersonFromTheOpening()
    {
        const auto db = openCompany();
        const ReceivablesService receivables(*db, chief);
        QVERIFY(receivables.ensureAccountableAccount().ok());
        ensureAccount(*db, QStringLiteral("499"));
        ensureAccount(*db, QStringLiteral("602"));
        db->exec(QStringLiteral("INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (7, 'Георги Колев', '2025-01-01', 200000)"));
        db->exec(QStringLiteral("INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (8, 'Мария Иванова', '2025-01-01', 200000)"));
        const OpeningBalanceService openings(*db, chief);
        QVERIFY(openings.setForEmployee(2026, QStringLiteral("422"), 7, Money{30000}).ok());
        QVERIFY(openings.setForEmployee(2026, QStringLiteral("422"), 8, Money{4000}).ok());
        // The opening balances of a year must sum to zero: 300,00 + 40,00 on 422 against -340,00
        // on 499.
        QVERIFY(openings.set(2026, QStringLiteral("499"), 0, Money{-34000}).ok());
        // Two refusals with their exact messages: an employee given for an account other than 422,
        // and an employee who does not exist. Neither may write anything, which the zero
        // difference and the count of three balances below confirm.
        QCOMPARE(openings.setForEmployee(2026, QStringLiteral("499"), 7, Money{100}).error,
                 QStringLiteral("Служител се посочва само при салдо по сметка 422 „Подотчетни лица“."));
        QCOMPARE(openings.setForEmployee(2026, QStringLiteral("422"), 99, Money{100}).error, QStringLiteral("Няма такъв служител."));
        QCOMPARE(openings.difference(2026), Money{});
        QStringList whose;
        for (const OpeningBalance &b : openings.balances(2026))
            whose << b.accountCode + QLatin1Char(' ') + b.employeeName + QLatin1Char(' ') + b.amount.toString();
        QCOMPARE(whose.size(), 3);

        // What each person owes on a day is the amount received less the amount reported. An
        // opening balance counts as received, so it is there from the first day of the year.
        const auto owed = [&](const QDate &day) {
            QStringList out;
            for (const AccountableBalance &b : receivables.accountable(day))
                out << QStringLiteral("%1 %2").arg(b.name, (b.received - b.reported).toString());
            return out;
        };
        QCOMPARE(owed(QDate(2026, 1, 1)), (QStringList{QStringLiteral("Георги Колев 300,00"), QStringLiteral("Мария Иванова 40,00")}));
        views::Context ctx = at(*db);
        ctx.today = QDate(2026, 1, 1);
        const std::optional<Table> first = buildView(ctx, QStringLiteral("hr.ao"));
        QCOMPARE(first->rows.first().cells.at(0).text, QStringLiteral("Георги Колев"));
        QCOMPARE(first->rows.first().cells.at(4).text, QStringLiteral("300,00"));
        QCOMPARE(first->rows.first().cells.at(5).text, QStringLiteral("дължи отчет или връщане"));

        DocumentInput in;
        in.typeCode = QStringLiteral("АО");
        in.date = QDate(2026, 1, 15);
        in.basis = QStringLiteral("Авансов отчет");
        EntryLine line;
        line.debit = QStringLiteral("602");
        line.credit = QStringLiteral("422");
        line.amount = Money{30000};
        line.note = in.basis;
        line.employeeId = 7;
        const IdResult report = DocumentService(*db, chief, PostingAccounts::standard()).saveLines(in, {line}, true);
        QVERIFY2(report.ok(), qPrintable(report.error));
        // Георги stays in the register with 0,00 after reporting everything, and Мария's 40,00 is
        // untouched because the report names employee 7 only.
        QCOMPARE(owed(QDate(2026, 1, 31)), (QStringList{QStringLiteral("Георги Колев 0,00"), QStringLiteral("Мария Иванова 40,00")}));
        // The account itself agrees with the register: 340,00 less 300,00 leaves 40,00.
        QCOMPARE(Ledger(*db).balances({QStringLiteral("422")}, QDate(2026, 1, 31)).value(QStringLiteral("422")), Money{4000});

        // Removing one person's opening leaves the other's.
        for (const OpeningBalance &b : openings.balances(2026)) {
            if (b.employeeId == 8)
                QVERIFY(openings.remove(b.id).ok());
        }
        // Without an opening Мария is gone from the list, not shown with a zero. The day is 01.01,
        // before the report of 15.01, so Георги owes the full 300,00 again.
        QCOMPARE(owed(QDate(2026, 1, 1)), QStringList{QStringLiteral("Георги Колев 300,00")});
    }

    // Advances kept on 422 or on a sub-account of it: 300,00 and 40,00 owed
    // from the opening, 100,00 more given to Мария in 2026 and 60,00 of it
    // reported. The year's carry opens 2027 with each person's balance in
    // their name (Георги 300,00, Мария 80,00), as the register shows it.
    void accountablePersonsCarriedByName_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("422") << QStringLiteral("422");
        QTest::newRow("sub-account 4221") << QStringLiteral("4221");
    }

    void accountablePersonsCarriedByName()
    {
        QFETCH(QString, account);
        const auto db = openCompany();
        const ReceivablesService receivables(*db, chief);
        if (account == QLatin1String("422")) {
            QVERIFY(receivables.ensureAccountableAccount().ok());
        } else {
            // For the sub-account, 422 becomes a group and 4221 below it takes the entries. The
            // employee is then made a required feature of 4221 by hand, so that each line there
            // has to name a person, as the carry by name needs.
            const ChartService chart(*db, chief);
            QVERIFY(chart.save(AccountInput{QStringLiteral("422"), QStringLiteral("Подотчетни лица"), QStringLiteral("group"), {}, {}, true}, true).ok());
            const IdResult sub = chart.save(AccountInput{account, QStringLiteral("Подотчетни лица в брой"), QStringLiteral("active_passive"), {}, {}, true}, true);
            QVERIFY2(sub.ok(), qPrintable(sub.error));
            QMap<QString, int> modes;
            modes.insert(QStringLiteral("employee"), AnalyticsService::Required);
            QVERIFY(AnalyticsService(*db, chief).setAccountFeatures(account, modes).ok());
        }
        for (const char *code : {"499", "501", "602", "123"})
            ensureAccount(*db, QLatin1String(code));
        db->exec(QStringLiteral("INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (7, 'Георги Колев', '2025-01-01', 200000)"));
        db->exec(QStringLiteral("INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (8, 'Мария Иванова', '2025-01-01', 200000)"));
        const OpeningBalanceService openings(*db, chief);
        QVERIFY(openings.setForEmployee(2026, account, 7, Money{30000}).ok());
        QVERIFY(openings.setForEmployee(2026, account, 8, Money{4000}).ok());
        QVERIFY(openings.set(2026, QStringLiteral("501"), 0, Money{50000}).ok());
        // The other side of all the openings: 300,00 + 40,00 + 500,00 = 840,00. The 500,00 on 501
        // is the cash the advance is later paid from.
        QVERIFY(openings.set(2026, QStringLiteral("499"), 0, Money{-84000}).ok());
        // Every entry made here belongs to employee 8, Мария; Георги has no movement in the year,
        // so his opening must be carried unchanged.
        const auto entry = [&](const QString &type, const QDate &day, const QString &debit, const QString &credit, qint64 cents) {
            DocumentInput in;
            in.typeCode = type;
            in.date = day;
            in.basis = QStringLiteral("Аванс");
            EntryLine line;
            line.debit = debit;
            line.credit = credit;
            line.amount = Money{cents};
            line.note = in.basis;
            line.employeeId = 8;
            const IdResult r = DocumentService(*db, chief, PostingAccounts::standard()).saveLines(in, {line}, true);
            QVERIFY2(r.ok(), qPrintable(r.error));
        };
        entry(QStringLiteral("МО"), QDate(2026, 3, 2), account, QStringLiteral("501"), 10000);
        entry(QStringLiteral("АО"), QDate(2026, 3, 9), QStringLiteral("602"), account, 6000);
        const auto owed = [&](const QDate &day) {
            QStringList out;
            for (const AccountableBalance &b : receivables.accountable(day))
                out << QStringLiteral("%1 %2").arg(b.name, (b.received - b.reported).toString());
            return out;
        };
        // Мария's 80,00 is 40,00 from the opening, 100,00 given and 60,00 reported. The same list
        // has to hold on the last day of 2026, in the openings of 2027 and on the first day of
        // 2027.
        const QStringList yearEnd{QStringLiteral("Георги Колев 300,00"), QStringLiteral("Мария Иванова 80,00")};
        QCOMPARE(owed(QDate(2026, 1, 1)), (QStringList{QStringLiteral("Георги Колев 300,00"), QStringLiteral("Мария Иванова 40,00")}));
        QCOMPARE(owed(QDate(2026, 12, 31)), yearEnd);

        const ClosingService closing(*db, chief);
        // The year is closed before its balances are carried, so what goes over to 2027 is taken
        // from the closed year.
        const IdResult closed = closing.closeYear(2026);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        const IdResult carried = closing.carryForward(2026, false);
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        QStringList next;
        for (const OpeningBalance &b : openings.balances(2027)) {
            // Other accounts are carried too, so only the openings of the tested one are kept.
            // They are sorted by name afterwards, because the comparison should not depend on the
            // order the service returns them in.
            if (b.accountCode == account)
                next << QStringLiteral("%1 %2").arg(b.employeeName, b.amount.toString());
        }
        next.sort();
        QCOMPARE(next, yearEnd);
        QCOMPARE(owed(QDate(2027, 1, 1)), yearEnd);
        // The ledger opens the account with the sum of both people, 300,00 + 80,00, so splitting
        // the opening by name neither loses nor doubles an amount.
        QCOMPARE(Ledger(*db).balances({account}, QDate(2027, 1, 1)).value(account), Money{38000});
    }

    // An invoice journal lists every invoice from the first day of the
    // current period on, later months too, and its heading says so.
    void invoiceJournalFromThePeriodOn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("issued") << "sales.inv" << "ФА" << "sell";
        QTest::newRow("from suppliers") << "buy.inv" << "ФП" << "buy";
    }

    void invoiceJournalFromThePeriodOn()
    {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, kind);
        const auto db = openCompany();
        const qint64 partner = partnerId(*db, QStringLiteral("Контрагент ООД"));
        // One invoice before the period, one inside it and one two months later. Only the first
        // may be missing from the journal; a journal limited to March would lose the last one as
        // well.
        for (const char *day : {"2026-02-27", "2026-03-05", "2026-05-20"})
            db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, "
                                    "vat_amount_cents) VALUES (?, ?, ?, ?, 10000, 2000)"),
                     {type, kind, QString::fromLatin1(day), partner});

        const Table t = salesBuilder(key)(at(*db));
        QCOMPARE(t.subtitle, QStringLiteral("от период 03.2026 нататък"));
        QStringList dates;
        for (const Row &r : t.rows) {
            // Rows without a document, such as a total, have no date to compare and are passed
            // over.
            if (r.docId > 0)
                dates << r.cells.at(0).text;
        }
        QCOMPARE(dates, (QStringList{"05.03.2026", "20.05.2026"}));
    }

    void interestBeyondTheRangeIsAMessage()
    {
        const auto db = openCompany();
        // Both parameters are in force from 01.01.2025, before the sale, so they apply to its
        // whole delay. The rate is chosen far too large for any amount to hold the interest.
        legal::detail::store(*db, QStringLiteral("interest.late_rate"), QDate(2025, 1, 1),
                             QStringLiteral("9000000000000"), QStringLiteral("ръчно"), QStringLiteral(""), chief);
        legal::detail::store(*db, QStringLiteral("interest.day_basis"), QDate(2025, 1, 1), QStringLiteral("1"),
                             QStringLiteral("ръчно"), QStringLiteral(""), chief);
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        postedSale(*db, client, 10000);
        Context ctx = at(*db);
        // The sale was due on 19.03, so by 01.06 it is 74 days late and there is interest to
        // count. On a day before the due date the table would be empty for another reason.
        ctx.today = QDate(2026, 6, 1);
        const Table t = lateInterestView(ctx);
        // No row may appear with a wrapped or cut figure: the table stays empty and its subtitle
        // tells the user why.
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.subtitle, QStringLiteral("сумата е твърде голяма"));
    }
};

} // namespace

// The class is declared with Q_OBJECT in a source file, so the moc output has to be included
// below, after the class it describes.
BRINMARK_TEST(TestSalesViews)
#include "tst_sales_views.moc"
