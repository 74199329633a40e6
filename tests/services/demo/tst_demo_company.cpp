/*
 * Builds the demo company from its seed and compares what the services report about it with the
 * database rows, the seed's own JSON and the sqlite3 program. initTestCase creates the one
 * database that most tests share. The tests that edit assets or load an altered seed open a
 * database of their own, so the figures the others expect stay put. The seed has ten closed months
 * and an open November, hence the two cut-off dates used all through. Most checks set one source
 * against another, and a few fixed amounts keep two empty results from passing as equal.
 */
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/company/CompanyService.h"
#include "services/exchange/SaftService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/PayrollService.h"
#include "services/reports/Reports.h"
#include "services/statements/StatementForms.h"
#include "services/stock/StockService.h"
#include "services/vat/VatService.h"
#include "views/Routing.h"
#include "views/Table.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

// Read twice in different ways: as bytes to make altered seeds, and as parsed JSON to recompute
// the VAT return.
const QString seedResource = QStringLiteral(":/seed/demo_zizedar.json");
// The documents of the open month fall before this day, while octoberEnd closes the last month
// whose payroll and depreciation are posted.
const QDate monthEnd(2026, 11, 30);
const QDate octoberEnd(2026, 10, 31);
// Handed to the services as the acting person, and also the name the periods view must show as the
// one who closed each month.
const QString representative = QStringLiteral("Мария Петрова Иванова");

// Failures end the program through qFatal, because QVERIFY returns without a value and can't be
// used in a function that returns one.
QByteArray seedBytes()
{
    QFile file(seedResource);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the demo seed is missing");
    return file.readAll();
}

qint64 cents(const QJsonValue &value)
{
    return Money::parse(value.toString())->cents;
}

// Reads one integer, not only a COUNT: series numbers and rates come through here too. A NULL
// value reads as 0, so a test that a column is NULL must ask the scalar itself.
qint64 count(const Database &db, const QString &sql, const QVariantList &values = {})
{
    return db.scalar(sql, values).toLongLong();
}

// Qt Test runs initTestCase before the other slots and skips them if it fails, so they may use the
// shared database without checking that it exists.
class TestDemoCompany : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Shared by newPath and seedVariant, so no two files in the folder get the same name,
    // whichever helper asks.
    int files = 0;
    // Declared after the temporary folder and so destroyed before it: the database is closed by
    // the time the folder is deleted.
    std::unique_ptr<Database> demo;
    QString demoPath;

    QString newPath() { return dir.filePath(QStringLiteral("demo%1.bmk").arg(++files)); }

    // A copy of the built-in seed with one text replaced, as a file.
    QString seedVariant(const QByteArray &from, const QByteArray &to)
    {
        QByteArray bytes = seedBytes();
        // A text that is no longer in the seed would leave it unaltered, and a test of a broken
        // seed would then run on a sound one. Stopping here shows that the test needs a new text.
        if (!from.isEmpty() && !bytes.contains(from))
            qFatal("the seed no longer holds %s", from.constData());
        // Replaces every occurrence, so a renamed partner stays consistent between the partner
        // list and the records that refer to it by name.
        bytes.replace(from, to);
        const QString path = dir.filePath(QStringLiteral("seed%1.json").arg(++files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Balances per account from the file itself by the sqlite3 program, an
    // outside reader: the year's opening balances and every posted line.
    QHash<QString, qint64> sqliteBalances(const QString &path)
    {
        // An empty result stands for a missing program, which the caller turns into a skipped
        // test; a query that fails ends the run instead.
        const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite.isEmpty())
            return {};
        // Opened read-only, since this process holds the same file open. A debit adds and a credit
        // subtracts, and drafts stay out. The lines aren't limited to 2026, which works because
        // the demo has no document before that year.
        const test::ToolRun run = test::runTool(
            sqlite, {QStringLiteral("-readonly"), path,
                     QStringLiteral("SELECT code, SUM(a) FROM ("
                                    "SELECT account_code AS code, amount_cents AS a FROM opening_balances "
                                    "WHERE fiscal_year = 2026 UNION ALL "
                                    "SELECT e.debit_code, e.amount_cents FROM entries e JOIN documents d "
                                    "ON d.id = e.document_id WHERE d.status = 'posted' UNION ALL "
                                    "SELECT e.credit_code, -e.amount_cents FROM entries e JOIN documents d "
                                    "ON d.id = e.document_id WHERE d.status = 'posted') GROUP BY code")});
        if (!run.ok())
            qFatal("sqlite3 failed: %s", qPrintable(run.report()));
        QHash<QString, qint64> sums;
        // The program prints one account per line with a bar between the columns, so "411|1000"
        // becomes 1000 cents under account 411.
        for (const QString &row : QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            sums.insert(row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1, 1).toLongLong());
        return sums;
    }

private Q_SLOTS:
    void initTestCase()
    {
        demoPath = newPath();
        demo = Database::open(demoPath);
        const IdResult made = CompanyService(*demo).createDemo();
        // Comparing the error with an empty string prints the service's message on failure, which
        // a bare check of success would not.
        QCOMPARE(made.error, QString());
    }

    void isTheSeededCompany()
    {
        const Database &db = *demo;
        const CompanyInfo info = CompanyService(db).info();
        QCOMPARE(info.name, QStringLiteral("Зизедар Трейд ЕООД"));
        QCOMPARE(info.iban, QStringLiteral("BG95UNCR70001523456789"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM users WHERE password_hash IS NULL")), 3);
        // Only posted documents count here; with the two drafts below they make the 11 that the
        // test without the furniture supplier expects.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'posted' "
                                          "AND doc_date >= '2026-11-01'")),
                 9);
        // The two drafts carry no number and come with their detail rows.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' AND number IS NULL "
                                          "AND number_seq IS NULL")),
                 2);
        // Takes the name of a detail table and counts its rows that belong to drafts. The drafts
        // are thus a payroll of three people and a depreciation of three assets.
        const QString ofDrafts = QStringLiteral("SELECT COUNT(*) FROM %1 x JOIN documents d ON d.id = x.document_id "
                                                "WHERE d.status = 'draft'");
        QCOMPARE(count(db, ofDrafts.arg(QLatin1String("payroll_lines"))), 3);
        QCOMPARE(count(db, ofDrafts.arg(QLatin1String("asset_depreciation"))), 3);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM periods WHERE year = 2026 AND status = 'closed'")), 10);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM periods WHERE year = 2026 AND status = 'open' "
                                          "AND month IN (11, 12)")),
                 2);
        // The seed's last invoice is 0000001204, so the series must go on at 1205; a lower value
        // would hand out a number already used.
        QCOMPARE(count(db, QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'ФА'")), 1205);
        QCOMPARE(count(db, QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'ВЗ'")), 11);
        // An automatically numbered type keeps its sequence, an outside number none.
        QCOMPARE(count(db, QStringLiteral("SELECT number_seq FROM documents WHERE number = '0000001203'")), 1203);
        // Asks for NULL directly, because count would read it as 0 and could not tell it from a
        // stored zero.
        QVERIFY(db.scalar(QStringLiteral("SELECT number_seq FROM documents WHERE number = '0000004817'")).isNull());
        // Rates are held in millionths of a percent, so 20000000 is 20 %.
        QCOMPARE(count(db, QStringLiteral("SELECT vat_rate_micros FROM documents WHERE number = '0000004817'")),
                 20000000);
        // Joining the three columns checks the statement in one comparison: number 87, opening at
        // 18 450,00 and closing at 20 085,30.
        QCOMPARE(db.scalar(QStringLiteral("SELECT statement_ref || '/' || opening_cents || '/' || closing_cents "
                                          "FROM bank_statements")).toString(),
                 QStringLiteral("87/1845000/2008530"));
        // The extras of every area are there.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM trade_docs")), 2);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM price_list_items")), 2);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM recipe_lines")), 2);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM allocation_targets")), 2);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM employee_agreements WHERE salary_cents = 190000")), 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = ?"),
                       {QStringLiteral("Създадена демонстрационна фирма Зизедар Трейд ЕООД")}),
                 1);
    }

    void openingBalancesFollowTheOpenItems()
    {
        const Database &db = *demo;
        // Lists the rows of one account as "partner:cents", with 0 for a row without partner. The
        // order is set in the inner query so that the joined text is the same on each run.
        const QString rows = QStringLiteral("SELECT group_concat(COALESCE(partner_id, 0) || ':' || amount_cents, ' ') "
                                            "FROM (SELECT * FROM opening_balances WHERE account_code = ? "
                                            "ORDER BY partner_id)");
        // The two customers' items add up to 243040 cents, the 2430.40 the seed gives as opening
        // of 411, so no row without partner is left over.
        QCOMPARE(db.scalar(rows, {QStringLiteral("411")}).toString(), QStringLiteral("2:145000 3:98040"));
        // Payables are stored as credits, hence the negative sign.
        QCOMPARE(db.scalar(rows, {QStringLiteral("401")}).toString(), QStringLiteral("4:-231000"));
        QCOMPARE(Ledger(db).openingDifference(2026).cents, 0);
        // An opening quantity of 0 writes no move; 87 at 57.00 writes its value.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                                          "WHERE i.code = 'С004' AND m.document_id IS NULL")),
                 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT qty_milli || '/' || value_cents || '/' || move_date FROM stock_moves m "
                                          "JOIN stock_items i ON i.id = m.item_id WHERE i.code = 'С005' "
                                          "AND m.document_id IS NULL"))
                     .toString(),
                 QStringLiteral("87000/495900/2026-01-01"));
    }

    // Seed documents skip the posting checks, so what those checks guarantee
    // is checked here: every line is a real double entry on postable
    // accounts, an invoice's lines make up its total and its VAT, and its
    // VAT entries match it.
    void everyDocumentBalances()
    {
        const Database &db = *demo;
        // The left joins keep lines whose account is absent from the chart, with a NULL kind, so
        // they are counted as errors. An account with subaccounts isn't postable even if its kind
        // is not 'group'.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM entries e LEFT JOIN accounts d ON d.code = e.debit_code "
                                          "LEFT JOIN accounts c ON c.code = e.credit_code WHERE e.amount_cents <= 0 "
                                          "OR d.kind IS NULL OR c.kind IS NULL OR d.kind = 'group' OR c.kind = 'group' "
                                          "OR EXISTS (SELECT 1 FROM accounts s WHERE s.parent_code IN (d.code, c.code))")),
                 0);
        // Each entry row holds both its debit and its credit account, so an amount is summed once:
        // the rows of an invoice make up base plus VAT.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.vat_base_cents IS NOT NULL AND "
                                          "(SELECT SUM(amount_cents) FROM entries WHERE document_id = d.id) <> "
                                          "d.vat_base_cents + d.vat_amount_cents")),
                 0);
        // The VAT line may stand on either side, credited on a sale and debited on a purchase, so
        // both codes are looked at.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.vat_base_cents IS NOT NULL AND "
                                          "(SELECT SUM(amount_cents) FROM entries WHERE document_id = d.id AND "
                                          "(debit_code LIKE '453%' OR credit_code LIKE '453%')) <> d.vat_amount_cents")),
                 0);
        // A document without VAT entries forms no group, so NOT EXISTS counts it as an error as
        // well as one whose sums differ. The period must be the month of the document: 2026-11-05
        // belongs to 2026-11.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.kind IN ('sell', 'buy', 'vop') AND "
                                          "d.vat_base_cents IS NOT NULL AND NOT EXISTS (SELECT 1 FROM vat_entries v "
                                          "WHERE v.document_id = d.id GROUP BY v.document_id HAVING "
                                          "SUM(v.base_cents) = d.vat_base_cents AND SUM(v.vat_cents) = d.vat_amount_cents "
                                          "AND MIN(v.period) = substr(d.doc_date, 1, 7))")),
                 0);
    }

    void settlementsNeverExceedTheirItems()
    {
        const Database &db = *demo;
        // November's three and the opening items paid in January.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM settlements")), 6);
        // An opening item with payments must be paid to the cent, neither short nor over.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM open_items o WHERE amount_cents <> (SELECT "
                                          "SUM(amount_cents) FROM settlements s WHERE s.open_item_id = o.id)")),
                 0);
        // Not more than the invoice's total, nor than the payment line.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents i WHERE (SELECT SUM(s.amount_cents) FROM "
                                          "settlements s WHERE s.invoice_doc_id = i.id) > "
                                          "i.vat_base_cents + i.vat_amount_cents")),
                 0);
        // One payment line may settle several invoices, so the settlements are summed per entry.
        // With no line overdrawn there is no group left, which must read as 0.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM settlements s JOIN entries e ON e.document_id = "
                                          "s.payment_doc_id AND e.line_no = s.line_no GROUP BY e.id "
                                          "HAVING SUM(s.amount_cents) > e.amount_cents")),
                 0);
        // The inner join above passes over a settlement that points to no payment line; this query
        // finds exactly those.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM settlements s LEFT JOIN entries e ON e.document_id = "
                                          "s.payment_doc_id AND e.line_no = s.line_no WHERE e.id IS NULL")),
                 0);
    }

    void trialBalanceEqualsTheFile()
    {
        const QHash<QString, qint64> outside = sqliteBalances(demoPath);
        if (outside.isEmpty())
            QSKIP("sqlite3 is not installed");
        const TrialBalance trial =
            Reports(*demo, false).trialBalance(ReportRange{QDate(2026, 1, 1), QDate(2026, 12, 31)}, false);
        QCOMPARE(trial.debit, trial.credit);
        QCOMPARE(trial.openingDebit, trial.openingCredit);
        QCOMPARE(trial.closingDebit, trial.closingCredit);
        // Without this, an empty trial balance would satisfy the three equalities above.
        QVERIFY(trial.debit.cents > 0);
        int accounts = 0;
        for (const TrialRow &row : trial.rows) {
            // Rows of other kinds are skipped, as only account rows have a counterpart in the
            // figures read by sqlite3.
            if (row.kind != TrialRowKind::Account)
                continue;
            ++accounts;
            // Opening plus debit less credit has the same sign as the outside sum. The code is
            // paired with the amount so that a failure names its account.
            QCOMPARE(qMakePair(row.code, (row.opening + row.debit - row.credit).cents),
                     qMakePair(row.code, outside.value(row.code)));
        }
        qint64 nonZero = 0;
        for (auto it = outside.constBegin(); it != outside.constEnd(); ++it)
            nonZero += it.value() != 0 ? 1 : 0;
        // The loop above sees only accounts the report lists. An account with a balance in the
        // file but absent from the report shows up here as too few rows.
        QVERIFY(accounts >= nonZero);
    }

    // The return of November recomputed from the seed's own invoices and
    // protocol: sales at 20 %, the acquisition charged and credited, the
    // purchases credited in full.
    void vatReturnOfTheMonth()
    {
        const QJsonObject seed = loadJsonResource(seedResource);
        qint64 salesBase = 0, salesVat = 0, acquisitionBase = 0, acquisitionVat = 0, purchaseBase = 0, purchaseVat = 0;
        for (const QJsonValue &value : seed.value(QLatin1String("documents")).toArray()) {
            const QJsonObject document = value.toObject();
            // Seed dates are ISO texts, so the month is picked by prefix and January to October
            // stay out.
            if (!document.value(QLatin1String("date")).toString().startsWith(QLatin1String("2026-11")))
                continue;
            const QString type = document.value(QLatin1String("type")).toString();
            const qint64 base = cents(document.value(QLatin1String("vat_base")));
            const qint64 vat = cents(document.value(QLatin1String("vat_amount")));
            if (type == QStringLiteral("ФА")) {
                salesBase += base;
                salesVat += vat;
            } else if (type == QStringLiteral("ПР")) {
                // The protocol's VAT is added on both sides: once as charged and once as credit,
                // so it cancels out in cell 50.
                acquisitionBase += base;
                acquisitionVat += vat;
                purchaseBase += base;
                purchaseVat += vat;
            } else if (type == QStringLiteral("ФП")) {
                purchaseBase += base;
                purchaseVat += vat;
            }
        }
        // A fixed figure, 3 107,00, guards the recomputation: if no seed document matched, the
        // totals below would compare 0 with 0.
        QCOMPARE(salesBase, 310700);
        const VatReturn r = VatService(*demo).vatReturn(2026, 11);
        const auto cell = [&](const char *code) { return r.cells.value(QString::fromLatin1(code)).cents; };
        QCOMPARE(cell("11"), salesBase);
        QCOMPARE(cell("21"), salesVat);
        QCOMPARE(cell("12"), acquisitionBase);
        QCOMPARE(cell("22"), acquisitionVat);
        // Cells 01 and 20 are the totals over sales and acquisition, of the bases and of the VAT.
        QCOMPARE(cell("01"), salesBase + acquisitionBase);
        QCOMPARE(cell("20"), salesVat + acquisitionVat);
        QCOMPARE(cell("31"), purchaseBase);
        QCOMPARE(cell("41"), purchaseVat);
        QCOMPARE(cell("40"), purchaseVat);
        // The VAT charged exceeds the credit, so the difference is payable in cell 50 and cell 60
        // stays 0.
        QCOMPARE(cell("50"), salesVat + acquisitionVat - purchaseVat);
        QCOMPARE(cell("60"), 0);
    }

    void subledgersEqualTheirAccounts()
    {
        const Database &db = *demo;
        const Ledger ledger(db);
        const auto balance = [&](const QString &account) { return ledger.balance(account, monthEnd).cents; };

        QCOMPARE(StockService(db, QString()).totalValue(monthEnd), balance(QStringLiteral("304")));

        qint64 netBook = 0;
        // The register of October is held against balances at the end of November. They agree
        // because November's depreciation is still a draft and has not reached 241.
        for (const AssetRegisterRow &row : AssetService(db, QString()).register_(2026, 10))
            netBook += (row.cost - row.accumulated).cents;
        // 241 has a credit balance, negative here, so adding it takes the accumulated depreciation
        // off the cost.
        QCOMPARE(netBook, balance(QStringLiteral("204")) + balance(QStringLiteral("205")) +
                              balance(QStringLiteral("206")) + balance(QStringLiteral("241")));

        const SettlementService settlements(db);
        const auto open = [&](SettlementSide side) {
            qint64 sum = 0;
            // Sums only what is still unpaid of each item, since the payments have already reduced
            // the ledger balance.
            for (const OpenItem &item : settlements.items(side, false))
                sum += (item.amount - item.paid).cents;
            return sum;
        };
        QCOMPARE(open(SettlementSide::Receivable), balance(QStringLiteral("411")));
        // Open payables are listed as positive amounts while 401 has a credit balance, hence the
        // changed sign.
        QCOMPARE(open(SettlementSide::Payable), -balance(QStringLiteral("401")));
    }

    // The openings are the balances at 31.12.2025: the assets' depreciation
    // up to then, the stock before any move of the year, the open items of
    // December; the balance sheet's column of 31.12.2025 shows them.
    void openingsAreTheBalancesAtTheYearStart()
    {
        const Database &db = *demo;
        const Ledger ledger(db);
        // Sums over partners, because an account such as 411 has one opening row for each of them;
        // an account without rows gives 0.
        const auto opening = [&](const char *account) {
            return db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM opening_balances "
                                            "WHERE fiscal_year = 2026 AND account_code = ?"),
                             {QString::fromLatin1(account)})
                .toLongLong();
        };
        const AssetService assets(db, QString());
        qint64 accumulated = 0;
        for (const FixedAsset &asset : assets.assets()) {
            QCOMPARE(asset.openingUntil, QDate(2025, 12, 31));
            // Asks for what was written off before January 2026, so none of the year's own
            // postings come in.
            accumulated += assets.accumulatedBefore(asset, 2026, 1, false).cents;
        }
        QCOMPARE(accumulated, 129000); // November and December 2025: 200,00 + 1 000,00 + 90,00
        QCOMPARE(opening("241"), -accumulated);
        // The opening moves are dated 2026-01-01, so the value is taken on that day and not on
        // 31.12.2025.
        QCOMPARE(opening("304"), StockService(db, QString()).totalValue(QDate(2026, 1, 1)));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM open_items WHERE doc_date > '2025-12-31'")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE doc_date < '2026-01-01'")), 0);

        const StatementForms forms(db, representative);
        const FormStatement october = forms.balanceSheet(ReportRange{QDate(2026, 1, 1), octoberEnd});
        QCOMPARE(october.previousRange.to, QDate(2025, 12, 31));
        qint64 openingAssets = 0;
        // 241 is among the assets with its negative balance, so the sum is net of depreciation.
        for (const char *account : {"204", "205", "206", "241", "304", "411", "501", "503"})
            openingAssets += opening(account);
        // Code 04500 must equal the asset accounts and 08500 the same figure, which shows that
        // both sides of the opening column balance.
        QCOMPARE(october.previous(QStringLiteral("04500")).cents, openingAssets);
        QCOMPARE(october.previous(QStringLiteral("08500")).cents, openingAssets);
        QCOMPARE(october.amount(QStringLiteral("04500")), october.amount(QStringLiteral("08500")));
        // The same eight accounts again, now at the end of October, so the current column is tied
        // to the ledger as well as the previous one.
        QCOMPARE(october.amount(QStringLiteral("04500")).cents,
                 ledger.balance(QStringLiteral("204"), octoberEnd).cents + ledger.balance(QStringLiteral("205"), octoberEnd).cents
                     + ledger.balance(QStringLiteral("206"), octoberEnd).cents
                     + ledger.balance(QStringLiteral("241"), octoberEnd).cents
                     + ledger.balance(QStringLiteral("304"), octoberEnd).cents
                     + ledger.balance(QStringLiteral("411"), octoberEnd).cents
                     + ledger.balance(QStringLiteral("501"), octoberEnd).cents
                     + ledger.balance(QStringLiteral("503"), octoberEnd).cents);
    }

    // Every closed month carries its books: the payroll, the depreciation
    // and one memorial order of what else moved, all posted, and VAT ledgers
    // that agree with 4531 and 4532; the month says who closed it and when
    // (File › Periods).
    void everyClosedMonthCarriesItsBooks()
    {
        const Database &db = *demo;
        const PayrollService payroll(db, QString());
        const AssetService assets(db, QString());
        const VatService vat(db);
        for (int month = 1; month <= 10; ++month) {
            const QString label = PayrollService::monthLabel(2026, month);
            const VatCheck ledgers = vat.check(2026, month);
            // The VAT on sales must equal account 4532 and the credit on purchases 4531; the
            // message names the month and what the service found.
            QVERIFY2(ledgers.salesVat == ledgers.account4532 && ledgers.purchaseCredit == ledgers.account4531,
                     qPrintable(label + QStringLiteral(": ") + ledgers.message()));
            const Payroll p = payroll.payroll(2026, month);
            QVERIFY2(p.posted && p.lines.size() == 3, qPrintable(label));
            // The service gives the id of the month's depreciation document, which may be a draft,
            // so the status is read separately.
            const qint64 depreciation = assets.documentFor(2026, month);
            QVERIFY2(depreciation > 0, qPrintable(label));
            QCOMPARE(qMakePair(label, db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {depreciation})
                                          .toString()),
                     qMakePair(label, QStringLiteral("posted")));
            // The memorial order is found by its exact basis text with the month's label; both
            // none and a second one would fail.
            QCOMPARE(qMakePair(label, count(db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'МО' "
                                                               "AND status = 'posted' AND basis = ?"),
                                            {QStringLiteral("Обобщени операции за ") + label})),
                     qMakePair(label, qint64(1)));
        }

        const views::Context ctx{db, representative, QString(), QDate(2026, 11, 1), monthEnd, QString(), QDate(), QDate(),
                                 false, dir.path()};
        // Goes through the view and not the table alone, so what is tested is the text a user
        // reads under this screen's key.
        const views::Table periods = views::builderFor(QStringLiteral("file.per"))(ctx);
        int closed = 0;
        for (const views::Row &row : periods.rows) {
            if (row.cells.size() < 4 || row.cells.at(1).text != QStringLiteral("Приключен"))
                continue;
            ++closed;
            // "Мария Петрова Иванова, 12.02.2026 17:30": who closed the month and when.
            QVERIFY2(row.cells.at(3).text.startsWith(representative + QStringLiteral(", ")), qPrintable(row.cells.at(0).text));
            // More than the name and the two characters ", " must be there, so the moment of
            // closing is shown as well.
            QVERIFY2(row.cells.at(3).text.size() > representative.size() + 2, qPrintable(row.cells.at(0).text));
        }
        // Rows that aren't closed are skipped above, so this count proves that the checks in the
        // loop ran for all ten months.
        QCOMPARE(closed, 10);
        QCOMPARE(db.scalar(QStringLiteral("SELECT closed_at FROM periods WHERE year = 2026 AND month = 1")).toString(),
                 QStringLiteral("2026-02-12T17:30:00"));
    }

    // An asset in use the whole year has twelve months in the year's plan;
    // what is booked of it equals the ledger, and the register at the end of
    // October equals 241.
    void depreciationPlanOfTheYear_data()
    {
        // Annual amounts in cents: 1 200,00, 6 000,00 and 540,00, which is 100,00, 500,00 and
        // 45,00 a month and 645,00 together.
        QTest::addColumn<QString>("inventory");
        QTest::addColumn<qint64>("annual");
        QTest::newRow("laptop") << "ДМА-001" << 120000LL;
        QTest::newRow("car") << "ДМА-002" << 600000LL;
        QTest::newRow("showroom") << "ДМА-003" << 54000LL;
    }

    void depreciationPlanOfTheYear()
    {
        QFETCH(QString, inventory);
        QFETCH(qint64, annual);
        const AssetService assets(*demo, QString());
        for (const DepreciationPlanRow &row : assets.plan(2026)) {
            if (row.asset.inventoryNo != inventory)
                continue;
            QCOMPARE(row.annual.cents, annual);
            // The year must be twelve times the rounded monthly amount, as that is what gets
            // booked. Rounding the yearly sum by itself could differ by some cents.
            QCOMPARE(row.annual.cents, 12 * AssetService::monthlyOf(row.asset.cost, row.asset.rate).cents);
            QCOMPARE(row.taxAnnual.cents, annual);
        }
        for (const DepreciationPlanRow &row : assets.booked(2026)) {
            // In the booked rows the annual field holds only what is posted so far: 120000 * 10 /
            // 12 = 100000 for the laptop. The division leaves no remainder for any of the three
            // assets.
            if (row.asset.inventoryNo == inventory)
                QCOMPARE(row.annual.cents, annual * 10 / 12); // January to October are booked
        }
    }

    void depreciationBookedEqualsTheLedger()
    {
        const Database &db = *demo;
        const Ledger ledger(db);
        const AssetService assets(db, QString());
        qint64 booked = 0;
        for (const DepreciationPlanRow &row : assets.booked(2026))
            booked += row.annual.cents;
        // Ten months at 645,00. The same sum must be the debit of 603 and the credit of 241.
        QCOMPARE(booked, 645000);
        QCOMPARE(ledger.turnover(QStringLiteral("603"), QDate(2026, 1, 1), octoberEnd).debit.cents, booked);
        QCOMPARE(ledger.turnover(QStringLiteral("241"), QDate(2026, 1, 1), octoberEnd).credit.cents, booked);
        qint64 accumulated = 0;
        for (const AssetRegisterRow &row : assets.register_(2026, 10))
            accumulated += row.accumulated.cents;
        // The balance holds the opening as well as the year: 1 290,00 from 2025 and 6 450,00
        // booked make 7 740,00.
        QCOMPARE(-ledger.balance(QStringLiteral("241"), octoberEnd).cents, accumulated);
    }

    // The income statement of the year holds every month: January to
    // October from their postings, November from its documents.
    void incomeStatementHoldsTheYear()
    {
        const Database &db = *demo;
        const Ledger ledger(db);
        const StatementForms forms(db, representative);
        qint64 result = 0;
        // Expense and revenue accounts together: credit less debit makes expenses lower the result
        // and revenues raise it, so the total is the profit.
        for (const char *account : {"602", "603", "604", "605", "629", "702", "703"}) {
            const auto t = ledger.turnover(QString::fromLatin1(account), QDate(2026, 1, 1), octoberEnd);
            result += t.credit.cents - t.debit.cents;
        }
        const FormStatement tenMonths = forms.incomeStatement(ReportRange{QDate(2026, 1, 1), octoberEnd});
        QCOMPARE(StatementForms::netResult(tenMonths, false).cents, result);
        const FormStatement january = forms.incomeStatement(ReportRange{QDate(2026, 1, 1), QDate(2026, 1, 31)});
        const auto janTurnover = ledger.turnover(QStringLiteral("604"), QDate(2026, 1, 1), QDate(2026, 1, 31));
        QCOMPARE(janTurnover.debit.cents, 560000);
        // January alone must have a result too; postings gathered in a later month could still
        // give the right sum for ten months.
        QVERIFY(StatementForms::netResult(january, false).cents != 0);
    }

    // The payroll months the demo paid are in the payroll: the books, the
    // annual tax, Declaration 1 and the tax of Declaration 6 (by the day of
    // payment) say the same.
    void payrollAgreesWithTheBooks()
    {
        const Database &db = *demo;
        const Ledger ledger(db);
        const PayrollService payroll(db, QString());
        const DeclarationService declarations(db, representative);
        qint64 gross = 0;
        qint64 tax = 0;
        qint64 employee = 0;
        for (int month = 1; month <= 10; ++month) {
            const QDate first(2026, month, 1);
            const QDate last = first.addMonths(1).addDays(-1);
            const PayrollLine total = payroll.payroll(2026, month).total();
            const QString label = PayrollService::monthLabel(2026, month);
            // Gross pay is debited to 604 and the employer's contributions to 605, so each month's
            // turnover must equal the payroll's own total.
            QCOMPARE(qMakePair(label, ledger.turnover(QStringLiteral("604"), first, last).debit.cents),
                     qMakePair(label, total.gross.cents));
            QCOMPARE(qMakePair(label, ledger.turnover(QStringLiteral("605"), first, last).debit.cents),
                     qMakePair(label, total.employer.cents));
            gross += total.gross.cents;
            tax += total.tax.cents;
            employee += total.employee.cents;

            QString error;
            int records = 0;
            // An empty file means failure, and the service then explains it in the error text,
            // shown here with the month.
            QVERIFY2(!declarations.form1File(2026, month, &error, &records).isEmpty(), qPrintable(label + error));
            QCOMPARE(records, 3);
            qint64 insurable = 0;
            for (const Form1Record &r : declarations.form1(2026, month))
                insurable += r.insurable.cents;
            // Adds up the records of the declaration itself, so a person left out or declared on a
            // wrong amount is noticed in that month.
            QCOMPARE(qMakePair(label, insurable), qMakePair(label, total.insurable.cents));
        }
        // 5 600,00 a month; in October two of the three have a year of
        // service, 0,6 % of 2 400,00 and of 1 800,00: 25,20 more.
        QCOMPARE(gross, 5602520);

        const QList<AnnualTaxRow> annual = declarations.annualTax(2026);
        QCOMPARE(annual.size(), 3);
        qint64 income = 0;
        qint64 withheld = 0;
        qint64 insurance = 0;
        for (const AnnualTaxRow &row : annual) {
            income += row.income.cents;
            withheld += row.withheld.cents;
            insurance += row.insurance.cents;
        }
        // The yearly figures must equal the sums gathered month by month in the loop, which ties
        // the annual form to the same payrolls as the books.
        QCOMPARE(income, gross);
        QCOMPARE(withheld, tax);
        QCOMPARE(insurance, employee);
        QCOMPARE(ledger.turnover(QStringLiteral("604"), QDate(2026, 1, 1), octoberEnd).debit.cents, income);
        // December 2025 was paid within 2025: no pay of a month outside the
        // program is paid in 2026, so the year's income is all here.
        QCOMPARE(ledger.turnover(QStringLiteral("421"), QDate(2026, 1, 1), QDate(2026, 1, 31)).opening.cents, 0);

        // October's salaries were paid on 05.11.2026 (РКО 58): their tax is
        // November's in Declaration 6, and 421 is clear after the payment.
        QCOMPARE(declarations.paidOn(2026, 10), QDate(2026, 11, 5));
        Money novemberTax;
        // Adds the element at index 6 over all groups, which must come to the tax of October's
        // payroll.
        for (const Form6Group &g : declarations.form6Tax(2026, 11))
            novemberTax += g.amounts[6];
        QCOMPARE(novemberTax, payroll.payroll(2026, 10).total().tax);
        // On the last day of October the net pay is still owed, a credit on 421, hence the minus;
        // the payment on 05.11 brings it to 0.
        QCOMPARE(ledger.balance(QStringLiteral("421"), octoberEnd), -payroll.payroll(2026, 10).total().net);
        QCOMPARE(ledger.balance(QStringLiteral("421"), QDate(2026, 11, 5)).cents, 0);
    }

    // The demo's assets as a user meets them in November: stored from the
    // first day of their month, so a demo file of either kind takes a change
    // of "Отписан на" alone; the month's depreciation books, and a disposal
    // with the account the form offers adds it to the chart and books the
    // showroom's 3 060,00 left (3 600,00 less 90,00 opening and ten months
    // at 45,00).
    void assetOperationsOfTheDemo_data()
    {
        QTest::addColumn<QString>("stored"); // the commissioning as the file holds it
        QTest::newRow("new demo") << "2025-10-01";
        QTest::newRow("older demo file") << "2025-10-20";
    }

    void assetOperationsOfTheDemo()
    {
        QFETCH(QString, stored);
        // A database of its own for each row, because this test changes and disposes of assets.
        const std::unique_ptr<Database> db = Database::open(newPath());
        QCOMPARE(CompanyService(*db).createDemo().error, QString());
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM fixed_assets WHERE commissioned_on <> '2025-10-01'")),
                 0);
        // Puts the date in directly, without the service, to get a file that holds either the
        // first or the twentieth of the month.
        db->exec(QStringLiteral("UPDATE fixed_assets SET commissioned_on = ?"), {stored});
        const AssetService assets(*db, representative);
        // Reads the asset again on each call, so the disposal below starts from what the two saves
        // have stored.
        const auto showroom = [&] {
            for (const FixedAsset &a : assets.assets()) {
                if (a.inventoryNo == QStringLiteral("ДМА-003"))
                    return a;
            }
            qFatal("the showroom is missing");
        };
        FixedAsset edited = showroom();
        edited.commissionedOn = QDate(2025, 10, 20); // as the form sends the date it shows
        edited.disposedOn = QDate(2026, 12, 31);
        QCOMPARE(assets.save(edited).error, QString());
        // Clearing the date must be accepted as well, and it leaves the asset in use for the
        // disposal that follows.
        edited.disposedOn = QDate();
        QCOMPARE(assets.save(edited).error, QString());

        const AssetLife life(*db, representative);
        // The account must not exist yet, or the check of its kind below would not show that the
        // disposal created it.
        QVERIFY(!accountExists(*db, AssetLife::disposalAccount()));
        const IdResult disposal =
            life.dispose(showroom().id, QDate(2026, 11, 20), QStringLiteral("scrap"), AssetLife::disposalAccount(), true);
        QCOMPARE(disposal.error, QString());
        QCOMPARE(db->scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = '699'")).toString(),
                 QStringLiteral("expense"));
        QCOMPARE(Ledger(*db).balance(QStringLiteral("699"), monthEnd).cents, 306000);
        const IdResult november = assets.accrue(2026, 11, true);
        QCOMPARE(november.error, QString());
        // Only the laptop and the car are charged, 100,00 + 500,00. The showroom was disposed of
        // on 20.11, before this accrual, so its 45,00 are not in the sum.
        QCOMPARE(Ledger(*db).turnover(QStringLiteral("603"), QDate(2026, 11, 1), monthEnd).debit.cents, 60000);
    }

    // The demo's month goes out as a SAF-T file as it is, its deferred
    // expenses on 490 among the accounts the agency's list names.
    void saftMonthOfTheDemo()
    {
        QString error;
        const QByteArray xml = SaftService(*demo, QStringLiteral("Мария"), QStringLiteral("Brinmark"),
                                           QStringLiteral("1.0.1"))
                                   .monthly(2026, 11, &error, nullptr);
        // An empty result means the export was refused; the message then tells why.
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        QCOMPARE(SaftService(*demo, QStringLiteral("Мария")).accountOf(QStringLiteral("490")), QStringLiteral("651"));
    }

    void secondCallWritesNothing()
    {
        // Counted before the refused call, so the comparison shows that not even the attempt is
        // logged.
        const qint64 audit = count(*demo, QStringLiteral("SELECT COUNT(*) FROM audit_log"));
        QCOMPARE(CompanyService(*demo).createDemo().error, QStringLiteral("Файлът вече съдържа фирма."));
        QCOMPARE(count(*demo, QStringLiteral("SELECT COUNT(*) FROM audit_log")), audit);
    }

    void brokenSeedLeavesNoCompany_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("error"); // the start of the message

        // An empty replacement deletes the tax line, so the posted payroll has one line less than
        // the calculation.
        QTest::newRow("payroll of three lines")
            << QByteArray(", [\"421\", \"454\", \"484.22\", \"Данък върху доходите\"]") << QByteArray()
            << QStringLiteral("Демо данни: ведомостта не съответства на изчислението.");
        // A difference of one cent must be refused: the seed's figures are compared exactly,
        // without tolerance.
        QTest::newRow("employer contributions differ")
            << QByteArray("\"1068.10\"") << QByteArray("\"1068.11\"")
            << QStringLiteral("Демо данни: ведомостта не съответства на изчислението.");
        QTest::newRow("depreciation differs")
            << QByteArray("\"645.00\"") << QByteArray("\"645.01\"")
            << QStringLiteral("Демо данни: амортизациите не съответстват на плана.");
        QTest::newRow("unknown document type")
            << QByteArray("\"type\": \"РКО\"") << QByteArray("\"type\": \"ХХ\"")
            << QStringLiteral("Непознат вид документ в демо данните.");
        // The message repeats the text as it stands in the seed, so the wrong amount can be found
        // there.
        QTest::newRow("amount that does not parse")
            << QByteArray("\"412.50\", \"Ел. енергия\"") << QByteArray("\"41,2.50\", \"Ел. енергия\"")
            << QStringLiteral("Невалидна сума в демо данните: 41,2.50");
        QTest::newRow("settles an unknown document")
            << QByteArray("\"document\": \"ФА 0000001204\"") << QByteArray("\"document\": \"ФА 0000009999\"")
            << QStringLiteral("Демо данни: непознат документ за плащане.");
        QTest::newRow("moves an unknown item")
            << QByteArray("\"item\": \"С004\"") << QByteArray("\"item\": \"С404\"")
            << QStringLiteral("Демо данни: непознат документ или стока в движенията.");
        // The doubled comma breaks the syntax, so this fails while the file is read. Only the
        // start of the message is compared.
        QTest::newRow("not JSON") << QByteArray("\"fiscal_year\": 2026,") << QByteArray("\"fiscal_year\": 2026,,")
                                  << QStringLiteral("Грешка в ");
        // An open item of a partner the seed does not have: the database refuses it.
        QTest::newRow("open item without partner")
            << QByteArray("{\"partner\": \"Мебелна фабрика Рила ООД\", \"account\": \"401\"")
            << QByteArray("{\"partner\": \"Няма такъв ЕООД\", \"account\": \"401\"") << QString();
    }

    void brokenSeedLeavesNoCompany()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, error);
        const QString path = newPath();
        auto db = Database::open(path);
        const qint64 audit = count(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log"));
        const IdResult r = CompanyService(*db).createDemo(seedVariant(from, to));
        QVERIFY(!r.ok());
        // The row of the open item without partner gives an empty start, which fits whatever
        // message comes: there the refusal alone is tested.
        QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
        QVERIFY(!CompanyService(*db).isInitialized());
        // The seeds fail at different steps, some after accounts and partners have been read, so
        // empty tables show that the whole creation is undone.
        for (const char *table : {"accounts", "users", "partners", "documents", "employees", "stock_items", "periods"})
            QCOMPARE(qMakePair(QString::fromLatin1(table),
                               count(*db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))),
                     qMakePair(QString::fromLatin1(table), qint64(0)));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM audit_log")), audit);
        // The next start tries again on the same file.
        QCOMPARE(CompanyService(*db).createDemo().error, QString());
        QVERIFY(CompanyService(*db).isInitialized());
    }

    // The seed stays consistent because the supplier is renamed throughout, so creation succeeds.
    // Only the trade step, which looks for the old name, finds nothing and leaves out its
    // documents and price lists.
    void withoutTheFurnitureSupplierTheTradeStepIsSkipped()
    {
        auto db = Database::open(newPath());
        const QString seed = seedVariant(QByteArray("Мебелна фабрика Рила ООД"), QByteArray("Мебели Пирин ООД"));
        QCOMPARE(CompanyService(*db).createDemo(seed).error, QString());
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM trade_docs")), 0);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM price_lists")), 0);
        // The 9 posted documents and 2 drafts of the full demo, so the accounting side is
        // untouched by the skipped step.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE doc_date >= '2026-11-01'")), 11);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM recipes")), 1);
    }

    void openingAboveTheOpenItemsKeepsTheRest()
    {
        auto db = Database::open(newPath());
        // Raises the opening of 411 to 2 500,00 while the customers' items still add up to 2
        // 430,40.
        const QString seed = seedVariant(QByteArray("\"411\": \"2430.40\""), QByteArray("\"411\": \"2500.00\""));
        QCOMPARE(CompanyService(*db).createDemo(seed).error, QString());
        // The remaining 69,60 goes to a row without partner, shown as 0:6960. Sorting on the NULL
        // test first puts that row last, where SQLite would otherwise place it first.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(COALESCE(partner_id, 0) || ':' || amount_cents, ' ') "
                                           "FROM (SELECT * FROM opening_balances WHERE account_code = '411' "
                                           "ORDER BY partner_id IS NULL, partner_id)"))
                     .toString(),
                 QStringLiteral("2:145000 3:98040 0:6960"));
    }
};

} // namespace

BRINMARK_TEST(TestDemoCompany)
#include "tst_demo_company.moc"
