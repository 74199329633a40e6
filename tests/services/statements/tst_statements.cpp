// The statements on a generated year with known figures: the balance sheet
// and the income statement agree with each other and with the books, the
// cash flow explains the change of cash, the equity statement and the asset
// schedule close on the balance sheet, and the ratios are what the lines give.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/documents/CorrectionService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/statements/ClosingService.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"

#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString statementsChief = QStringLiteral("Главна");
const QString system = QStringLiteral("Система");

// One year of a small trading company: goods bought and sold every month,
// customers and suppliers paid through the bank, wages paid in cash, a
// monthly depreciation, one sales return and the profit tax at the year end.
struct GeneratedYear {
    std::unique_ptr<Database> db = Database::openInMemory();

    GeneratedYear()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Генерирана година");
        const IdResult made = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2025, statementsChief);
        if (!made.ok())
            qFatal("company: %s", qPrintable(made.error));
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) VALUES "
                                "('101', 2025, NULL, -6000000), ('123', 2025, NULL, -50000), "
                                "('503', 2025, NULL, 4000000), ('501', 2025, NULL, 500000), "
                                "('204', 2025, NULL, 1200000), ('241', 2025, NULL, -200000), "
                                "('304', 2025, NULL, 600000), ('401', 2025, NULL, -50000)"));
        db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, tax_rate_micros, "
                                "opening_accumulated_cents) SELECT 'Д1', 'Сървър', '204', '241', '603', code, "
                                "'2023-01-01', 1200000, 1, 1, 200000 FROM tax_categories LIMIT 1"));
        QString text;
        for (int m = 1; m <= 12; ++m) {
            const QString mm = QStringLiteral("2025-%1-").arg(m, 2, 10, QLatin1Char('0'));
            text += mm + QStringLiteral("05 МО 411/702 2000,00 Клиент\n+ 411/4532 400,00\n");
            text += mm + QStringLiteral("05 МО 702/304 1200,00\n");
            text += mm + QStringLiteral("06 МО 304/401 1000,00 Доставчик\n+ 4531/401 200,00\n");
            text += mm + QStringLiteral("07 МО 602/401 100,00 Доставчик\n");
            text += mm + QStringLiteral("15 МО 503/411 2400,00 Клиент\n");
            text += mm + QStringLiteral("16 МО 401/503 1300,00 Доставчик\n");
            text += mm + QStringLiteral("20 МО 501/503 300,00\n");
            text += mm + QStringLiteral("25 МО 604/421 300,00\n+ 605/461 60,00\n");
            text += mm + QStringLiteral("26 МО 421/501 300,00\n");
            text += mm + QStringLiteral("27 МО 461/503 60,00\n");
            text += mm + QStringLiteral("28 МО 603/241 50,00\n");
            text += mm + QStringLiteral("28 МО 4532/4531 200,00\n");
        }
        text += QStringLiteral("2025-06-18 МО 702/411 100,00 Клиент\n");
        loadLedger(*db, text);
        tax(QDate(2025, 12, 31), QStringLiteral("691"), QStringLiteral("452"), eur(1000),
            QStringLiteral("Начислен корпоративен данък"));
    }

    qint64 tax(const QDate &date, const QString &debit, const QString &credit, Money amount, const QString &note) const
    {
        ensureAccount(*db, debit);
        ensureAccount(*db, credit);
        DocumentInput in;
        in.typeCode = QStringLiteral("МО");
        in.date = date;
        in.basis = QStringLiteral("Корпоративен данък за %1 г.: 10 % върху данъчна печалба").arg(date.year());
        EntryLine line;
        line.debit = debit;
        line.credit = credit;
        line.amount = amount;
        line.note = note;
        const IdResult r = DocumentService(*db, system, PostingAccounts::standard()).saveLines(in, {line}, true);
        if (!r.ok())
            qFatal("tax: %s", qPrintable(r.error));
        return r.id;
    }

    StatementForms forms() const { return StatementForms(*db, system); }
};

// The year 2026 of the ledger fixture, on a company its registry makes, its
// first year in the program.
struct StatementYear {
    std::unique_ptr<Database> db = Database::openInMemory();

    StatementYear()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Годишно приключване ЕАД");
        const IdResult made = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, statementsChief);
        if (!made.ok())
            qFatal("company: %s", qPrintable(made.error));
        loadStatementYear(*db);
    }

    StatementForms forms() const { return StatementForms(*db, system); }
};

const ReportRange fixtureYear{QDate(2026, 1, 1), QDate(2026, 12, 31)};

Money cashNet(const CashFlow &cf, const char *code, bool previous = false)
{
    const CashFlowLine *line = cf.line(QString::fromLatin1(code));
    if (!line)
        return Money{0};
    return previous ? line->previousReceipts - line->previousPayments : line->receipts - line->payments;
}

const EquityRow &equityRow(const EquityStatement &st, const char *code)
{
    for (const EquityRow &row : st.rows) {
        if (row.code == QLatin1String(code))
            return row;
    }
    qFatal("no equity row %s", code);
}

// A fresh company on НСС that sells services for 10 000,00 in 2026 and, up
// to `lastYear`, 10 000,00 more each year after, accrues the tax of a tenth,
// and closes and carries forward every year up to `lastYear`.
std::unique_ptr<Database> closedYearOfErrors(int lastYear)
{
    std::unique_ptr<Database> db = Database::openInMemory();
    CompanyInfo info;
    info.name = QStringLiteral("Грешка ООД");
    if (!CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, statementsChief).ok())
        qFatal("company");
    ensureAccount(*db, QStringLiteral("691"));
    const ClosingService closing(*db, statementsChief);
    for (int year = 2026; year <= lastYear; ++year) {
        const int sold = 10000 * (year - 2025);
        loadLedger(*db, QStringLiteral("%1-06-30 МО 411/703 %2,00 Клиент ООД\n%1-12-31 МО 691/452 %3,00\n")
                            .arg(year)
                            .arg(sold)
                            .arg(sold / 10));
        if (!closing.closeYear(year).ok() || !closing.carryForward(year, false).ok())
            qFatal("closing %d", year);
    }
    return db;
}

// A correction of an error of that month, posted on `date`.
void correctError(const Database &db, const QDate &date, int year, int month, const QString &debit,
                  const QString &credit, qint64 euros, const QString &partner, const QString &resultAccount)
{
    CorrectionInput error;
    error.date = date;
    error.year = year;
    error.month = month;
    error.reason = QStringLiteral("Неосчетоводен документ");
    error.debit = debit;
    error.credit = credit;
    error.amount = eur(euros);
    error.partnerId = partnerId(db, partner);
    error.resultAccount = resultAccount;
    const IdResult corrected = CorrectionService(db, statementsChief).create(error);
    if (!corrected.ok())
        qFatal("correction: %s", qPrintable(corrected.error));
    if (!DocumentService(db, statementsChief, PostingAccounts::standard()).post(corrected.id).ok())
        qFatal("posting the correction");
}

const ReportRange statementsYear{QDate(2025, 1, 1), QDate(2025, 12, 31)};
const ReportRange half2025{QDate(2025, 1, 1), QDate(2025, 6, 30)};

class TestStatements : public QObject {
    Q_OBJECT

    std::unique_ptr<GeneratedYear> company;

private Q_SLOTS:
    void initTestCase() { company = std::make_unique<GeneratedYear>(); }
    void cleanupTestCase() { company.reset(); }

    // Classes 6 and 7 are closed into 123 and never carried: an account of
    // 65 or 75 is part of the current result, not a prepayment or a deferred
    // income of the balance sheet.
    void accounts65And75AreTheResult()
    {
        GeneratedYear year;
        loadLedger(*year.db, QStringLiteral("2025-03-01 МО 651/503 400,00\n2025-03-02 МО 503/751 250,00\n"));
        const StatementForms forms = year.forms();
        const FormStatement bs = forms.balanceSheet(statementsYear);
        const FormStatement pl = forms.incomeStatement(statementsYear);
        QCOMPARE(bs.amount(QStringLiteral("04000")), Money{0});
        QCOMPARE(bs.amount(QStringLiteral("08002")), Money{0});
        QCOMPARE(bs.amount(QStringLiteral("05600")), StatementForms::netResult(pl, false));
        QCOMPARE(bs.amount(QStringLiteral("05510")), eur(500));
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        QCOMPARE(pl.amount(QStringLiteral("10500")), eur(14400 + 400));
        QCOMPARE(pl.amount(QStringLiteral("15400")), eur(250));
    }

    // A tax accrual that was reversed is no tax of the period, whether the
    // storno is red (same accounts, minus) or black (accounts swapped).
    void reversedTaxAccrual_data()
    {
        QTest::addColumn<QString>("reverse");
        QTest::newRow("red storno") << "0";
        QTest::newRow("black storno") << "1";
    }
    void reversedTaxAccrual()
    {
        QFETCH(QString, reverse);
        GeneratedYear year;
        year.db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('storno_reverse', ?) "
                                     "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                      {reverse});
        const FormStatement before = year.forms().incomeStatement(statementsYear);
        const qint64 wrong = year.tax(QDate(2025, 12, 30), QStringLiteral("691"), QStringLiteral("452"), eur(700),
                                      QStringLiteral("Начислен корпоративен данък"));
        const IdResult storno =
            DocumentService(*year.db, system, PostingAccounts::standard()).storno(wrong, QDate(2025, 12, 31));
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        const FormStatement after = year.forms().incomeStatement(statementsYear);
        QCOMPARE(after.amount(QStringLiteral("14200")), before.amount(QStringLiteral("14200")));
        QCOMPARE(after.amount(QStringLiteral("10500")), before.amount(QStringLiteral("10500")));
        QCOMPARE(StatementForms::netResult(after, false), StatementForms::netResult(before, false));
        QVERIFY(after.unmapped.isEmpty());
    }

    // A lowered tax comes off the tax row, and the profit moves by the net tax.
    void loweredTax()
    {
        GeneratedYear year;
        const FormStatement before = year.forms().incomeStatement(statementsYear);
        year.tax(QDate(2025, 12, 31), QStringLiteral("452"), QStringLiteral("691"), eur(200),
                 QStringLiteral("Намален корпоративен данък"));
        const FormStatement after = year.forms().incomeStatement(statementsYear);
        QCOMPARE(after.amount(QStringLiteral("14200")), eur(800));
        QCOMPARE(after.amount(QStringLiteral("14400")), before.amount(QStringLiteral("14400")) + eur(200));
        QCOMPARE(after.amount(QStringLiteral("10500")), before.amount(QStringLiteral("10500")));
    }

    // The year-closing document moves the result into 123: the balance
    // sheet keeps its totals and its current result, the income statement
    // does not see the closing at all.
    void closingDocument()
    {
        GeneratedYear year;
        const FormStatement plBefore = year.forms().incomeStatement(statementsYear);
        const FormStatement bsBefore = year.forms().balanceSheet(statementsYear);
        QList<EntryLine> lines;
        QSqlQuery q = year.db->exec(QStringLiteral(
            "SELECT code, SUM(amount) FROM (SELECT debit_code AS code, amount_cents AS amount FROM ledger_lines "
            "UNION ALL SELECT credit_code, -amount_cents FROM ledger_lines) WHERE code GLOB '[67]*' "
            "GROUP BY code HAVING SUM(amount) <> 0"));
        while (q.next()) {
            EntryLine line;
            const qint64 balance = q.value(1).toLongLong();
            line.debit = balance > 0 ? QStringLiteral("123") : q.value(0).toString();
            line.credit = balance > 0 ? q.value(0).toString() : QStringLiteral("123");
            line.amount = Money{qAbs(balance)};
            lines << line;
        }
        QVERIFY(lines.size() >= 6);
        DocumentInput in;
        in.typeCode = QStringLiteral("ПС");
        in.date = QDate(2025, 12, 31);
        in.basis = QStringLiteral("Приключване на 2025 г.");
        const IdResult closed = DocumentService(*year.db, system, PostingAccounts::standard()).saveLines(in, lines, true);
        QVERIFY2(closed.ok(), qPrintable(closed.error));

        const FormStatement plAfter = year.forms().incomeStatement(statementsYear);
        const FormStatement bsAfter = year.forms().balanceSheet(statementsYear);
        for (const char *code : {"15100", "10000", "14200", "14400"})
            QCOMPARE(plAfter.amount(QString::fromLatin1(code)), plBefore.amount(QString::fromLatin1(code)));
        QCOMPARE(bsAfter.amount(QStringLiteral("04500")), bsBefore.amount(QStringLiteral("04500")));
        QCOMPARE(bsAfter.amount(QStringLiteral("08500")), bsBefore.amount(QStringLiteral("08500")));
        QCOMPARE(bsAfter.amount(QStringLiteral("05600")), bsBefore.amount(QStringLiteral("05600")));
        QCOMPARE(bsAfter.lines.at(0).code, QStringLiteral("A"));
        for (const FormLine &line : bsAfter.lines) {
            if (line.code == QLatin1String("05600"))
                QCOMPARE(line.accounts, QStringList{QStringLiteral("123")});
        }
    }

    // Partners owing and partners owed on one account: each side on its own
    // row, though the account itself balances.
    void partnerSides()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        seedChart(*db);
        db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES ('411', 'partner')"));
        loadLedger(*db, QStringLiteral("2025-02-01 МО 411/702 100,00 Алфа\n2025-02-02 МО 503/411 100,00 Бета\n"));
        const FormStatement bs = StatementForms(*db, system).balanceSheet({QDate(2025, 1, 1), QDate(2025, 3, 31)});
        QCOMPARE(bs.amount(QStringLiteral("03210")), eur(100));
        QCOMPARE(bs.amount(QStringLiteral("07301")), eur(100));
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        QVERIFY(bs.unmapped.isEmpty());
    }

    void incomeStatementFigures()
    {
        const FormStatement pl = company->forms().incomeStatement(statementsYear);
        QCOMPARE(pl.form, QStringLiteral("PL"));
        // the return lessens the revenue; the goods taken off stock are the carrying amount sold
        QCOMPARE(pl.amount(QStringLiteral("15120")), eur(24000 - 100));
        QCOMPARE(pl.amount(QStringLiteral("10510")), eur(14400));
        QCOMPARE(pl.amount(QStringLiteral("10500")), eur(14400));
        QCOMPARE(pl.amount(QStringLiteral("10220")), eur(1200));
        QCOMPARE(pl.amount(QStringLiteral("10300")), eur(3600 + 720));
        QCOMPARE(pl.amount(QStringLiteral("10411")), eur(600));
        QCOMPARE(pl.amount(QStringLiteral("14200")), eur(1000));
        QCOMPARE(pl.lines.at(0).code, QStringLiteral("E"));
        const Money net = StatementForms::netResult(pl, false);
        QCOMPARE(net, eur(23900 - 14400 - 1200 - 4320 - 600 - 1000));
        QCOMPARE(pl.amount(QStringLiteral("19200")), Money{0});
        QVERIFY(pl.unmapped.isEmpty());
        QCOMPARE(pl.previousRange.from, QDate(2024, 1, 1));
    }

    void balanceSheetBalances_data()
    {
        QTest::addColumn<QDate>("to");
        QTest::newRow("year end") << QDate(2025, 12, 31);
        QTest::newRow("mid-year") << QDate(2025, 6, 30);
        QTest::newRow("one day in") << QDate(2025, 1, 1);
    }
    void balanceSheetBalances()
    {
        QFETCH(QDate, to);
        const ReportRange range{QDate(2025, 1, 1), to};
        const StatementForms forms = company->forms();
        const FormStatement bs = forms.balanceSheet(range);
        QVERIFY(bs.amount(QStringLiteral("04500")).cents > 0);
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        QCOMPARE(bs.unmapped, QStringList());
        // the current result is the income statement's; what 123 brought in
        // is the profit of an earlier year
        const FormStatement pl = forms.incomeStatement(range);
        QCOMPARE(bs.amount(QStringLiteral("05600")), StatementForms::netResult(pl, false));
        QCOMPARE(bs.amount(QStringLiteral("05510")), eur(500));
        // no previous year: the opening balances stand in the previous
        // column, and what 123 brought in was that year's result
        QCOMPARE(bs.previous(QStringLiteral("04500")), eur(63000 - 2000));
        QCOMPARE(bs.previous(QStringLiteral("05600")), eur(500));
        QCOMPARE(bs.previous(QStringLiteral("05510")), Money{0});
        QCOMPARE(bs.previousRange.to, QDate(2024, 12, 31));
        // cash on the balance sheet is what the books of the cash desk and the bank hold
        const Ledger ledger(*company->db);
        QCOMPARE(bs.amount(QStringLiteral("03400")),
                 ledger.balance(QStringLiteral("501"), to) + ledger.balance(QStringLiteral("503"), to));
    }

    void cashFlowExplainsCash_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("year") << QDate(2025, 1, 1) << QDate(2025, 12, 31);
        QTest::newRow("second quarter") << QDate(2025, 4, 1) << QDate(2025, 6, 30);
    }
    void cashFlowExplainsCash()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const ReportRange range{from, to};
        const StatementForms forms = company->forms();
        const CashFlow cf = forms.cashFlow(range);
        const CashFlowLine *change = cf.line(QStringLiteral("61560"));
        const CashFlowLine *start = cf.line(QStringLiteral("61570"));
        const CashFlowLine *end = cf.line(QStringLiteral("61580"));
        QVERIFY(change && start && end);
        QCOMPARE(start->receipts + change->receipts - change->payments, end->receipts);
        const Ledger ledger(*company->db);
        const Money books = ledger.balance(QStringLiteral("501"), to) + ledger.balance(QStringLiteral("503"), to);
        QCOMPARE(end->receipts, books);
        QCOMPARE(forms.balanceSheet(range).amount(QStringLiteral("03400")), books);
        // the transfer between the cash desk and the bank is no flow
        const CashFlowLine *trade = cf.line(QStringLiteral("61531"));
        QVERIFY(trade);
        const int months = (to.month() - from.month()) + 1;
        QCOMPARE(trade->receipts, eur(2400 * months));
        QCOMPARE(cf.line(QStringLiteral("61533"))->payments, eur(360 * months));
        QVERIFY(cf.line(QStringLiteral("nothing")) == nullptr);

        const FormStatement indirect = forms.cashFlowIndirect(range);
        QCOMPARE(indirect.lines.size(), 16);
        const Money operating = cf.line(QStringLiteral("61530"))->receipts - cf.line(QStringLiteral("61530"))->payments;
        QCOMPARE(indirect.amount(QStringLiteral("I0T")), operating);
        Money parts;
        for (const char *code : {"I01", "I02", "I03", "I04", "I05", "I07", "I08", "I09", "I06"})
            parts += indirect.amount(QString::fromLatin1(code));
        QCOMPARE(parts, operating);
        QCOMPARE(indirect.amount(QStringLiteral("I40")) + indirect.amount(QStringLiteral("I30")),
                 indirect.amount(QStringLiteral("I50")));
        QCOMPARE(indirect.amount(QStringLiteral("I50")), books);
        QCOMPARE(indirect.amount(QStringLiteral("I02")), eur(50 * months));
    }

    void equityClosesOnTheBalanceSheet()
    {
        const StatementForms forms = company->forms();
        const EquityStatement eq = forms.equity(statementsYear);
        QCOMPARE(eq.rows.size(), 18);
        QCOMPARE(eq.columns.size(), 11);
        for (const EquityRow &row : eq.rows) {
            Money sum;
            for (int i = 0; i < 10; ++i)
                sum += row.values.at(i);
            QCOMPARE(row.values.at(10), sum);
        }
        const auto rowOf = [&](const char *code) {
            for (const EquityRow &row : eq.rows) {
                if (row.code == QLatin1String(code))
                    return row;
            }
            return EquityRow{};
        };
        QCOMPARE(rowOf("61740").values.at(10), forms.balanceSheet(statementsYear).amount(QStringLiteral("05000")));
        QCOMPARE(rowOf("61660").values.at(9), StatementForms::netResult(forms.incomeStatement(statementsYear), false));
        QCOMPARE(rowOf("61610").values.at(0), eur(60000));
        // every revenue and expense account reaches the income statement
        QCOMPARE(rowOf("61710").values.at(9), Money{0});
    }

    void assetScheduleClosesOnTheBalanceSheet()
    {
        const StatementForms forms = company->forms();
        const QList<AssetScheduleRow> rows = forms.nonCurrentAssets(statementsYear);
        QCOMPARE(StatementForms::assetScheduleColumns().size(), 15);
        const FormStatement bs = forms.balanceSheet(statementsYear);
        AssetScheduleRow total, machines;
        for (const AssetScheduleRow &row : rows) {
            if (row.code == QLatin1String("6000"))
                total = row;
            if (row.code == QLatin1String("6220"))
                machines = row;
            QVERIFY(row.code != QLatin1String("6101")); // МСС rows only under МСС
        }
        QCOMPARE(total.values.at(14), bs.amount(QStringLiteral("02000")));
        QCOMPARE(machines.values.at(0), eur(12000));
        QCOMPARE(machines.values.at(7), eur(2000));
        QCOMPARE(machines.values.at(8), eur(600));
        QCOMPARE(machines.values.at(14), eur(12000 - 2600));
    }

    void ratiosByHand_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("days");
        QTest::newRow("2025") << QDate(2025, 1, 1) << QDate(2025, 12, 31) << qint64(365);
        QTest::newRow("first half") << QDate(2025, 1, 1) << QDate(2025, 6, 30) << qint64(181);
    }
    void ratiosByHand()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, days);
        const ReportRange range{from, to};
        const StatementForms forms = company->forms();
        const QList<RatioRow> ratios = forms.ratios(range);
        QCOMPARE(ratios.size(), 12);
        const FormStatement bs = forms.balanceSheet(range);
        const FormStatement pl = forms.incomeStatement(range);
        const auto byHand = [](qint64 n, qint64 q) { return mulDivRound(n, Decimal::scale, q); };
        QCOMPARE(ratios.at(0).name, QStringLiteral("Обща ликвидност"));
        QCOMPARE(ratios.at(0).current->value,
                 byHand(bs.amount(QStringLiteral("03000")).cents, bs.amount(QStringLiteral("07001")).cents));
        QCOMPARE(ratios.at(4).unit, QStringLiteral("%"));
        QCOMPARE(ratios.at(4).current->value, byHand(StatementForms::netResult(pl, false).cents * 100,
                                                     pl.amount(QStringLiteral("15100")).cents));
        QCOMPARE(ratios.at(9).unit, QStringLiteral("дни"));
        QCOMPARE(ratios.at(9).current->value,
                 byHand(bs.amount(QStringLiteral("03210")).cents * days, pl.amount(QStringLiteral("15100")).cents));
        // no sales in 2024: the turnover ratios have no previous value
        QVERIFY(!ratios.at(9).previous.has_value());
        QVERIFY(!ratios.at(4).previous.has_value());
    }

    // 366 days in a leap year, and the previous column with the current range's days
    void leapYearDays()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        seedChart(*db);
        loadLedger(*db, QStringLiteral("2024-03-01 МО 411/702 366,00\n2024-03-02 МО 702/304 100,00\n"
                                       "2023-03-01 МО 411/702 732,00\n"));
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES "
                                "('304', 2024, 10000), ('101', 2024, -10000)"));
        const QList<RatioRow> ratios =
            StatementForms(*db, QString()).ratios({QDate(2024, 1, 1), QDate(2024, 12, 31)});
        // receivables 366,00 (the 2023 sale is long in 2023's books) × 366 / sales 366,00
        QCOMPARE(ratios.at(9).current->value, 366 * Decimal::scale);
        QCOMPARE(ratios.at(9).previous->value, mulDivRound(73200 * 366, Decimal::scale, 73200));
    }

    // Every cash movement of the year under the heading of its activity:
    // the computer paid through the supplier is investing, the dividend a
    // distribution, the advances the profit tax.
    void directCashFlowHeadings()
    {
        const StatementYear year;
        QCOMPARE(trialBalanceProblem(*year.db), QString());
        const CashFlow cf = year.forms().cashFlow(fixtureYear);
        QVERIFY(cf.unmapped.isEmpty());
        const auto payments = [&](const char *code) { return cf.line(QString::fromLatin1(code))->payments; };
        const auto receipts = [&](const char *code) { return cf.line(QString::fromLatin1(code))->receipts; };
        QCOMPARE(receipts("61531"), eur(17000));
        QCOMPARE(payments("61531"), eur(5900));    // 3 000,00 + 900,00 + VAT 2 000,00
        QCOMPARE(payments("61533"), eur(3570));    // 2 700,00 + 570,00 + the tax withheld from wages 300,00
        QCOMPARE(payments("61534"), eur(300));     // the interest
        QCOMPARE(receipts("61535"), Money{500});   // the revaluation of the USD account
        QCOMPARE(payments("61536"), eur(5000));    // the dividend paid, 4 750,00 + its tax 250,00
        QCOMPARE(payments("61537"), eur(200));     // the two advances
        QCOMPARE(payments("61538"), Money{0});
        QCOMPARE(receipts("61538"), Money{0});
        QCOMPARE(payments("61541"), eur(9600));    // the computer with its VAT
        QCOMPARE(cashNet(cf, "61530"), eur(2035)); // 17 005,00 − 14 970,00
        QCOMPARE(cashNet(cf, "61540"), eur(-9600));
        QCOMPARE(cashNet(cf, "61550"), eur(15000));
        QCOMPARE(cashNet(cf, "61560"), eur(7435));
        QCOMPARE(receipts("61570"), eur(27000));
        QCOMPARE(receipts("61580"), eur(34435));
    }

    // A payment linked to an invoice that is partly an asset moves only the
    // asset's share (with its VAT) to investing; an unlinked payment of the
    // same invoice stays with the supplier.
    void assetShareOfAPayment()
    {
        const StatementYear year;
        loadLedger(*year.db, QStringLiteral("2026-11-02 МО 204/401 3000,00 Доставчик\n"
                                            "+ 602/401 1000,00\n"
                                            "+ 4531/401 800,00\n"
                                            "2026-11-20 МО 401/503 2400,00 Доставчик\n"
                                            "@ 1\n"
                                            "2026-11-21 МО 401/503 2400,00 Доставчик\n"));
        const CashFlow cf = year.forms().cashFlow(fixtureYear);
        QCOMPARE(cf.line(QStringLiteral("61541"))->payments, eur(9600 + 1800));
        QCOMPARE(cf.line(QStringLiteral("61531"))->payments, eur(5900 + 600 + 2400));
        QCOMPARE(cashNet(cf, "61560"), eur(7435 - 4800));
    }

    // The dividend's tax is taken once, from a payment of its amount made
    // after it was withheld; other payments of the account stay with wages.
    void dividendTaxPaidOnce()
    {
        const StatementYear year;
        loadLedger(*year.db, QStringLiteral("2026-08-01 МО 454/503 250,00\n2026-12-15 МО 454/503 250,00\n"));
        const CashFlow cf = year.forms().cashFlow(fixtureYear);
        QCOMPARE(cf.line(QStringLiteral("61536"))->payments, eur(5000));
        QCOMPARE(cf.line(QStringLiteral("61533"))->payments, eur(3570 + 500));
        QCOMPARE(cashNet(cf, "61560"), eur(7435 - 500));
    }

    // The indirect method reaches the direct section А through lines an
    // accountant can name: the tax, the dividend and the asset are lines of
    // their own and the other corrections are nothing.
    void indirectCashFlowLines()
    {
        const StatementYear year;
        const FormStatement cfi = year.forms().cashFlowIndirect(fixtureYear);
        const auto at = [&](const char *code) { return cfi.amount(QString::fromLatin1(code)); };
        QCOMPARE(at("I01"), eur(4735));
        QCOMPARE(at("I02"), eur(1500));
        QCOMPARE(at("I03"), Money{0});
        QCOMPARE(at("I04"), eur(-600));
        QCOMPARE(at("I05"), Money{27350});
        QCOMPARE(at("I07"), Money{-47350});
        QCOMPARE(at("I08"), eur(-5000));
        QCOMPARE(at("I09"), eur(1600));
        QCOMPARE(at("I06"), Money{0});
        QCOMPARE(at("I0T"), eur(2035));
        Money parts;
        for (const char *code : {"I01", "I02", "I03", "I04", "I05", "I07", "I08", "I09", "I06"})
            parts += at(code);
        QCOMPARE(parts, at("I0T"));
        QCOMPARE(at("I10"), eur(-9600));
        QCOMPARE(at("I20"), eur(15000));
        QCOMPARE(at("I30"), eur(7435));
        QCOMPARE(at("I40"), eur(27000));
        QCOMPARE(at("I50"), eur(34435));
    }

    // A machine of 12 000,00 + 2 400,00 VAT whose supplier the bank paid
    // straight from a long-term loan: the machine and the loan are one
    // transaction without cash, only its VAT is taken out of the rise of the
    // receivables, and section А stays what the direct method gives.
    void indirectAssetPaidByALoan()
    {
        const StatementYear year;
        loadLedger(*year.db, QStringLiteral("2026-03-15 ФП 204/401 12000,00 Доставчик\n+ 4531/401 2400,00\n"
                                            "2026-03-16 МО 401/152 14400,00 Доставчик\n"));
        const StatementForms forms = year.forms();
        const FormStatement cfi = forms.cashFlowIndirect(fixtureYear);
        QCOMPARE(cfi.amount(QStringLiteral("I09")), eur(1600 + 2400));
        QCOMPARE(cfi.amount(QStringLiteral("I06")), Money{0});
        QCOMPARE(cfi.amount(QStringLiteral("I0T")), eur(2035));
        const CashFlow cf = forms.cashFlow(fixtureYear);
        QCOMPARE(cf.line(QStringLiteral("61530"))->receipts - cf.line(QStringLiteral("61530"))->payments, eur(2035));
        QVERIFY(cfi.notes.isEmpty());
    }

    // The loan paid the first of two invoices of one supplier, and the
    // payment names it: the machine of 10 000,00 with its VAT of 2 000,00
    // left the flows with the 12 000,00 paid, whatever the supplier's later
    // invoice (half an asset of 1 000,00, still owed) holds. I09 is the
    // fixture's 1 600,00, less the 11 000,00 of assets bought on credit, plus
    // the 12 000,00 settled without cash.
    void indirectAssetPaidByALoanNamingItsInvoice()
    {
        const StatementYear year;
        loadLedger(*year.db, QStringLiteral("2026-03-15 ФП 204/401 10000,00 Доставчик\n+ 4531/401 2000,00\n"
                                            "2026-03-20 ФП 204/401 1000,00 Доставчик\n+ 302/401 1000,00\n"
                                            "+ 4531/401 400,00\n"
                                            "2026-03-25 МО 401/152 12000,00 Доставчик\n@ 1\n"));
        const FormStatement cfi = year.forms().cashFlowIndirect(fixtureYear);
        QCOMPARE(cfi.amount(QStringLiteral("I09")), eur(1600 - 11000 + 12000));
        QCOMPARE(cfi.amount(QStringLiteral("I0T")), eur(2035));
        QVERIFY(cfi.notes.isEmpty());
    }

    // "Other corrections" holds what moved the result without cash, each by
    // its entry; what no line explains is named, never booked on a line.
    void indirectNonCashItems_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<qint64>("other"); // whole euro, as are the two below
        QTest::addColumn<qint64>("operating");
        QTest::addColumn<qint64>("unexplained");
        QTest::newRow("an asset sold")
            << QStringLiteral("2026-09-30 МО 699/204 18350,00\n2026-09-30 МО 411/709 20000,00 Купувач\n"
                              "+ 411/4532 4000,00\n2026-10-05 МО 503/411 24000,00 Купувач\n")
            << qint64(18350) << qint64(2035 + 24000) << qint64(0);
        QTest::newRow("interest accrued on the loan's account")
            << QStringLiteral("2026-05-31 МО 621/152 60,00\n") << qint64(60) << qint64(2035) << qint64(0);
        QTest::newRow("costs capitalised into an asset")
            << QStringLiteral("2026-04-30 МО 207/602 500,00\n") << qint64(-500) << qint64(2035) << qint64(0);
        QTest::newRow("a receivable set off against a loan")
            << QStringLiteral("2026-06-30 МО 152/411 1000,00 Клиент\n") << qint64(0) << qint64(2035) << qint64(-1000);
    }
    void indirectNonCashItems()
    {
        QFETCH(QString, ledger);
        QFETCH(qint64, other);
        QFETCH(qint64, operating);
        QFETCH(qint64, unexplained);
        const StatementYear year;
        loadLedger(*year.db, ledger);
        const StatementForms forms = year.forms();
        const FormStatement cfi = forms.cashFlowIndirect(fixtureYear);
        QCOMPARE(cfi.amount(QStringLiteral("I06")), eur(other));
        QCOMPARE(cfi.amount(QStringLiteral("I0T")), eur(operating));
        const CashFlow cf = forms.cashFlow(fixtureYear);
        QCOMPARE(cashNet(cf, "61530"), eur(operating));
        Money lines;
        for (const char *code : {"I01", "I02", "I03", "I04", "I05", "I07", "I08", "I09", "I06"})
            lines += cfi.amount(QString::fromLatin1(code));
        QCOMPARE(eur(operating) - lines, eur(unexplained));
        if (unexplained == 0) {
            QCOMPARE(cfi.notes, QStringList());
        } else {
            QCOMPARE(cfi.notes.size(), 1);
            QCOMPARE(cfi.notes.first(),
                     QStringLiteral("Раздел А не обяснява %1 (операция без пари)").arg(eur(unexplained).toString()));
        }
    }

    // A company whose 2025 was kept elsewhere enters that year's income
    // statement once; its first statement, for 2026, compares with it.
    void aFirstYearComparesWithTheLinesEntered()
    {
        auto db = Database::openInMemory();
        seedChart(*db);
        loadLedger(*db, QStringLiteral("2026-03-01 МО 411/703 1000,00 Клиент\n"));
        const PriorIncome prior(*db, QStringLiteral("Иван"));
        QCOMPARE(prior.year(), 2025);
        const ReportRange year2026{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        const StatementForms forms(*db, QStringLiteral("Иван"));
        QVERIFY(!forms.incomeStatement(year2026).previousKnown);
        QVERIFY(!prior.save(2024, {{QStringLiteral("15130"), eur(30000)}}).ok());
        QVERIFY(!prior.save(2025, {{QStringLiteral("14400"), eur(30000)}}).ok());
        QVERIFY(!prior.save(2025, {{QStringLiteral("10200"), eur(5000)}}).ok());
        const IdResult saved =
            prior.save(2025, {{QStringLiteral("15130"), eur(30000)}, {QStringLiteral("10220"), eur(5000)}});
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const FormStatement pl = forms.incomeStatement(year2026);
        QVERIFY(pl.previousKnown);
        QCOMPARE(pl.previous(QStringLiteral("15130")), eur(30000));
        QCOMPARE(pl.previous(QStringLiteral("10200")), eur(5000));
        QCOMPARE(StatementForms::netResult(pl, true), eur(25000));
        QCOMPARE(pl.amount(QStringLiteral("15130")), eur(1000));
        // the cash of that year is not known: the indirect method's column
        // does not start from its profit alone
        const FormStatement cfi = forms.cashFlowIndirect(year2026);
        for (const FormLine &line : cfi.lines)
            QVERIFY2(line.previous.cents == 0, qPrintable(line.code));
    }

    // An asset bought on credit and not yet paid is no operating flow.
    void indirectAssetOnCredit()
    {
        const StatementYear year;
        loadLedger(*year.db, QStringLiteral("2026-12-15 МО 204/401 1000,00 Доставчик\n+ 4531/401 200,00\n"));
        const FormStatement cfi = year.forms().cashFlowIndirect(fixtureYear);
        QCOMPARE(cfi.amount(QStringLiteral("I09")), eur(1600 - 1000));
        QCOMPARE(cfi.amount(QStringLiteral("I06")), Money{0});
        QCOMPARE(cfi.amount(QStringLiteral("I0T")), eur(2035));
    }

    // The year before the first in the program ended with the cash this year
    // starts with.
    void firstYearCashComparative()
    {
        const StatementYear year;
        const StatementForms forms = year.forms();
        const CashFlow cf = forms.cashFlow(fixtureYear);
        QCOMPARE(cf.line(QStringLiteral("61580"))->previousReceipts, eur(27000));
        QCOMPARE(forms.cashFlowIndirect(fixtureYear).previous(QStringLiteral("I50")), eur(27000));
        QCOMPARE(forms.balanceSheet(fixtureYear).previous(QStringLiteral("03400")), eur(27000));
        // the income statement has no year before to show
        const FormStatement pl = forms.incomeStatement(fixtureYear);
        QVERIFY(!pl.previousKnown);
        QCOMPARE(pl.notes, QStringList());
        QCOMPARE(pl.previousRange.label(), QStringLiteral("01.01–31.12.2025"));
        // a company with books of the year before shows them
        QVERIFY(company->forms().incomeStatement(fixtureYear).previousKnown);
        QVERIFY(company->forms().incomeStatement(statementsYear).previous(QStringLiteral("15100")) == Money{0});
    }

    // By nature: materials issued to an order are consumed, wages stay whole
    // though labour is charged to the order, the products made are an
    // increase of stock, and products sold are revenue at their price.
    void productionByNature()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        seedChart(*db);
        loadLedger(*db, QStringLiteral("2026-03-01 МО 308/302 40,00\n+ 308/302 30,00\n"
                                       "2026-03-31 МО 604/421 500,00\n"
                                       "2026-03-31 МО 308/604 50,00\n"
                                       "2026-04-01 МО 303/308 120,00\n"
                                       "2026-04-10 МО 411/701 600,00 Клиент\n"
                                       "2026-04-10 МО 701/303 40,00\n"));
        const FormStatement pl = StatementForms(*db, QString()).incomeStatement(fixtureYear);
        QCOMPARE(pl.amount(QStringLiteral("10210")), eur(70));
        QCOMPARE(pl.amount(QStringLiteral("10310")), eur(500));
        QCOMPARE(pl.amount(QStringLiteral("15200")), eur(80));
        QCOMPARE(pl.amount(QStringLiteral("10100")), Money{0});
        QCOMPARE(pl.amount(QStringLiteral("15110")), eur(600));
        QCOMPARE(pl.amount(QStringLiteral("10500")), Money{0});
        QCOMPARE(pl.amount(QStringLiteral("10000")), eur(570));
        QCOMPARE(pl.amount(QStringLiteral("15000")), eur(680));
        QCOMPARE(StatementForms::netResult(pl, false), eur(110));
        QVERIFY(pl.unmapped.isEmpty());

        // selling more than was made in the year: a decrease of the stock
        loadLedger(*db, QStringLiteral("2026-05-10 МО 411/701 1200,00 Клиент\n2026-05-10 МО 701/303 120,00\n"));
        const FormStatement more = StatementForms(*db, QString()).incomeStatement(fixtureYear);
        QCOMPARE(more.amount(QStringLiteral("15110")), eur(1800));
        QCOMPARE(more.amount(QStringLiteral("15200")), Money{0});
        QCOMPARE(more.amount(QStringLiteral("10100")), eur(40));
        QCOMPARE(StatementForms::netResult(more, false), eur(110 + 1200 - 120));

        // The lines are the map's rows of production: linked elsewhere by
        // the accountant, the materials consumed are there.
        db->exec(QStringLiteral("UPDATE form_map SET line_code = '10220' WHERE form = 'PL' AND measure = "
                                "'production_materials'"));
        const FormStatement relinked = StatementForms(*db, QString()).incomeStatement(fixtureYear);
        QCOMPARE(relinked.amount(QStringLiteral("10210")), Money{0});
        QCOMPARE(relinked.amount(QStringLiteral("10220")), eur(70));
        QCOMPARE(relinked.amount(QStringLiteral("10100")), eur(40));

        // Taken away by the accountant, the rows leave the movements between
        // stock accounts on the shipped lines: the result still agrees with
        // the ledger's.
        QVERIFY(StatementForms(*db, QString()).resetMap(QStringLiteral("PL")).ok());
        QSqlQuery rows = db->exec(QStringLiteral("SELECT id FROM form_map WHERE form = 'PL' AND measure GLOB 'production_*'"));
        QList<qint64> ids;
        while (rows.next())
            ids << rows.value(0).toLongLong();
        QCOMPARE(ids.size(), 3);
        for (const qint64 id : std::as_const(ids))
            QVERIFY(StatementForms(*db, QString()).removeMap(id).ok());
        const FormStatement without = StatementForms(*db, QString()).incomeStatement(fixtureYear);
        QCOMPARE(without.amount(QStringLiteral("10210")), eur(70));
        QCOMPARE(without.amount(QStringLiteral("10100")), eur(40));
        QCOMPARE(StatementForms::netResult(without, false), eur(110 + 1200 - 120));
    }

    // The reserve and the dividend are a distribution of the profit, and a
    // loss covered from it is a row of its own; nothing is left to "other
    // changes". The general reserve is the statutory one.
    void equityDistribution()
    {
        const StatementYear year;
        ensureAccount(*year.db, QStringLiteral("121"));
        year.db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES "
                                     "('121', 2026, 200000), ('122', 2026, -200000)"));
        loadLedger(*year.db, QStringLiteral("2026-12-20 МО 122/121 2000,00\n"));
        const StatementForms forms = year.forms();
        const EquityStatement eq = forms.equity(fixtureYear);
        const EquityRow &distribution = equityRow(eq, "61670");
        QCOMPARE(distribution.values.at(7), eur(-5800));
        QCOMPARE(distribution.values.at(3), eur(800));
        QCOMPARE(distribution.values.at(6), Money{0});
        QCOMPARE(distribution.values.at(10), eur(-5000));
        const EquityRow &dividends = equityRow(eq, "61671");
        QCOMPARE(dividends.values.at(7), eur(-5000));
        QCOMPARE(dividends.values.at(10), eur(-5000));
        const EquityRow &covered = equityRow(eq, "61680");
        QCOMPARE(covered.values.at(7), eur(-2000));
        QCOMPARE(covered.values.at(8), eur(2000));
        QCOMPARE(covered.values.at(10), Money{0});
        for (const Money &m : equityRow(eq, "61710").values)
            QCOMPARE(m, Money{0});
        QCOMPARE(equityRow(eq, "61720").values.at(3), eur(800));
        QCOMPARE(equityRow(eq, "61720").values.at(7), eur(10000 - 5800 - 2000));
        QCOMPARE(equityRow(eq, "61720").values.at(8), Money{0});
        const FormStatement bs = forms.balanceSheet(fixtureYear);
        QCOMPARE(bs.amount(QStringLiteral("05410")), eur(800));
        QCOMPARE(bs.amount(QStringLiteral("05440")), Money{0});
        QCOMPARE(equityRow(eq, "61720").values.at(10), bs.amount(QStringLiteral("05000")));
    }

    // A loan on 151 is due within the year; a dividend declared and unpaid
    // is owed to the owners, not to the staff, whose wages still are.
    void loansAndOwnersPayables()
    {
        const StatementYear year;
        loadLedger(*year.db, QStringLiteral("2026-12-20 МО 122/425 3000,00\n2026-12-31 МО 604/421 1000,00\n"));
        const FormStatement bs = year.forms().balanceSheet(fixtureYear);
        QCOMPARE(bs.amount(QStringLiteral("07201")), eur(15000));
        QCOMPARE(bs.amount(QStringLiteral("07202")), Money{0});
        QCOMPARE(bs.amount(QStringLiteral("07801")), Money{300000 + 100000 + 87350});
        QCOMPARE(bs.amount(QStringLiteral("07811")), eur(1000));
        QCOMPARE(bs.amount(QStringLiteral("07810")), eur(1000));
        QCOMPARE(bs.amount(QStringLiteral("07831")), Money{87350});
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
    }

    // Carried forward, the year's profit is a result of an earlier year in
    // the next one; the year's own statements keep it as its result.
    void resultOfTheYearBefore()
    {
        const StatementYear year;
        const ClosingService closing(*year.db, statementsChief);
        const IdResult closed = closing.closeYear(2026);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        const IdResult carried = closing.carryForward(2026, false);
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        loadLedger(*year.db, QStringLiteral("2027-03-01 МО 503/703 3000,00 Клиент Две\n"));
        const ReportRange year2027{QDate(2027, 1, 1), QDate(2027, 12, 31)};
        const StatementForms forms = year.forms();
        const FormStatement own = forms.balanceSheet(fixtureYear);
        QCOMPARE(own.amount(QStringLiteral("05600")), Money{426150});
        QCOMPARE(own.amount(QStringLiteral("05500")), eur(2200));
        for (int pass = 0; pass < 2; ++pass) {
            const FormStatement bs = forms.balanceSheet(year2027);
            QCOMPARE(bs.amount(QStringLiteral("05600")), eur(3000));
            QCOMPARE(bs.amount(QStringLiteral("05510")), Money{646150});
            QCOMPARE(bs.amount(QStringLiteral("05500")), Money{646150});
            QCOMPARE(bs.previous(QStringLiteral("05600")), Money{426150});
            QCOMPARE(bs.previous(QStringLiteral("05500")), eur(2200));
            QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
            const EquityStatement eq = forms.equity(year2027);
            // the year starts as 2026 ended, and the profit of 2026 goes on
            // as undistributed
            const EquityStatement before = forms.equity(fixtureYear);
            QCOMPARE(equityRow(eq, "61610").values, equityRow(before, "61740").values);
            QCOMPARE(equityRow(eq, "61610").values.at(7), eur(2200));
            QCOMPARE(equityRow(eq, "61610").values.at(9), Money{426150});
            QCOMPARE(equityRow(eq, "61670").values.at(9), Money{-426150});
            QCOMPARE(equityRow(eq, "61670").values.at(7), Money{426150});
            QCOMPARE(equityRow(eq, "61670").values.at(10), Money{0});
            QCOMPARE(equityRow(eq, "61720").values.at(9), eur(3000));
            QCOMPARE(equityRow(eq, "61720").values.at(7), Money{646150});
            QCOMPARE(equityRow(eq, "61710").values.at(10), Money{0});
            // the 2027 closing changes none of it
            if (pass == 0)
                QVERIFY(closing.closeYear(2027).ok());
        }
        // the last year's profit paid out as a dividend in 2027
        loadLedger(*year.db, QStringLiteral("2027-06-01 МО 123/425 1000,00\n"));
        const EquityStatement eq = forms.equity(year2027);
        QCOMPARE(equityRow(eq, "61671").values.at(7), eur(-1000));
        QCOMPARE(equityRow(eq, "61670").values.at(7), Money{426150 - 100000});
        QCOMPARE(equityRow(eq, "61720").values.at(7), Money{546150});
        QCOMPARE(forms.balanceSheet(year2027).amount(QStringLiteral("05510")), Money{546150});
        QCOMPARE(equityRow(eq, "61710").values.at(10), Money{0});
    }

    // A fresh company on НСС sells for 10 000,00 in 2026, accrues the tax of
    // 1 000,00, closes the year and carries it forward; on 15.03.2027 an
    // invoice of 1 000,00 for December 2026, never booked, is corrected
    // through the equity (Дт 122 / Кт 401). The equity statement of 2027
    // shows it as an error of the year before (61630 −1 000,00 under
    // retained earnings) that restates the balance the year starts from, not
    // as another change; the balance sheet of 2027 restates its comparatives
    // as if the invoice had been booked in 2026: 1 000,00 owed to the
    // supplier, 8 000,00 of profit (МСС 8, т. 42). The statements of 2026
    // stay as filed.
    void priorPeriodErrorRestatesTheComparatives()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Грешка ООД");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, statementsChief).ok());
        ensureAccount(*db, QStringLiteral("691"));
        loadLedger(*db, QStringLiteral("2026-06-30 МО 411/703 10000,00 Клиент ООД\n"
                                       "2026-12-31 МО 691/452 1000,00\n"));
        const ClosingService closing(*db, statementsChief);
        QVERIFY(closing.closeYear(2026).ok());
        QVERIFY(closing.carryForward(2026, false).ok());
        CorrectionInput error;
        error.date = QDate(2027, 3, 15);
        error.year = 2026;
        error.month = 12;
        error.reason = QStringLiteral("Фактура за декември, неосчетоводена");
        error.debit = QStringLiteral("122");
        error.credit = QStringLiteral("401");
        error.amount = eur(1000);
        error.partnerId = partnerId(*db, QStringLiteral("Доставчик ООД"));
        const IdResult corrected = CorrectionService(*db, statementsChief).create(error);
        QVERIFY2(corrected.ok(), qPrintable(corrected.error));
        QVERIFY(DocumentService(*db, statementsChief, PostingAccounts::standard()).post(corrected.id).ok());

        const StatementForms forms(*db, system);
        const ReportRange year2027{QDate(2027, 1, 1), QDate(2027, 12, 31)};
        const EquityStatement eq = forms.equity(year2027);
        QCOMPARE(equityRow(eq, "61630").values.at(7), eur(-1000));
        QCOMPARE(equityRow(eq, "61630").values.at(10), eur(-1000));
        QCOMPARE(equityRow(eq, "61640").values.at(7), equityRow(eq, "61610").values.at(7) - eur(1000));
        for (const Money &v : equityRow(eq, "61710").values)
            QCOMPARE(v, Money{});
        QCOMPARE(equityRow(eq, "61720").values.at(10), forms.balanceSheet(year2027).amount(QStringLiteral("05000")));

        const FormStatement bs = forms.balanceSheet(year2027);
        QCOMPARE(bs.previous(QStringLiteral("07400")), eur(1000));
        QCOMPARE(bs.previous(QStringLiteral("05600")), eur(8000));
        QCOMPARE(bs.previous(QStringLiteral("05500")), Money{});
        QCOMPARE(bs.previous(QStringLiteral("04500")), bs.previous(QStringLiteral("08500")));
        QVERIFY(bs.notes.contains(QStringLiteral("Сравнителните данни за 2026 г. са преизчислени с корекциите на "
                                                 "грешки от 2026 г., осчетоводени след края ѝ (МСС 8, т. 42).")));
        QCOMPARE(bs.amount(QStringLiteral("07400")), eur(1000));
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        const FormStatement filed = forms.balanceSheet(fixtureYear);
        QCOMPARE(filed.amount(QStringLiteral("07400")), Money{});
        QCOMPARE(filed.amount(QStringLiteral("05600")), eur(9000));
    }

    // A computer of 2 400,00 bought in 2026 and scrapped in 2027, the year
    // opened without the balances of 2026: the schedule of 2027 starts at
    // nothing and ends at −2 400,00, and says why; with the balances carried
    // forward it starts at 2 400,00 and ends at nothing, and says nothing.
    void assetScheduleOfAYearOpenedWithoutItsBalances()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Без пренасяне ООД");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, statementsChief).ok());
        loadLedger(*db, QStringLiteral("2026-01-10 МО 204/401 2400,00 Техника ООД\n"
                                       "2026-06-30 МО 411/703 1000,00 Клиент ООД\n"
                                       "2027-03-01 МО 609/204 2400,00\n"));
        const ReportRange year2027{QDate(2027, 1, 1), QDate(2027, 12, 31)};
        const StatementForms forms(*db, system);
        const auto machines = [](const QList<AssetScheduleRow> &rows) {
            return *std::find_if(rows.cbegin(), rows.cend(),
                                 [](const AssetScheduleRow &r) { return r.code == QLatin1String("6220"); });
        };
        QStringList notes;
        QCOMPARE(machines(forms.nonCurrentAssets(year2027, &notes)).values.at(3), eur(-2400));
        QCOMPARE(notes, QStringList{QStringLiteral("Началните салда за 2027 г. не са записани: отчетната стойност на "
                                                   "активите в началото е 0, затова в края излиза отрицателна. Запишете "
                                                   "ги от контролния списък на приключването („Начални салда за 2027 "
                                                   "г.“).")});
        const ClosingService closing(*db, statementsChief);
        const IdResult closed = closing.closeYear(2026);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        const IdResult carried = closing.carryForward(2026, false);
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        notes.clear();
        const AssetScheduleRow row = machines(forms.nonCurrentAssets(year2027, &notes));
        QCOMPARE(row.values.at(0), eur(2400));
        QCOMPARE(row.values.at(3), Money{});
        QVERIFY(notes.isEmpty());
    }

    // The same company names the account the unbooked invoice belongs to,
    // external services (602), in its correction through the equity: the
    // income statement of 2027 restates its comparatives with it as the
    // balance sheet does (МСС 8, т. 42), 1 000,00 more on 10220 and a
    // result of 8 000,00 for 2026 that matches the balance sheet's. Named
    // no account, the comparatives keep the 9 000,00 as filed and the
    // statement says which corrections it could not place.
    void priorPeriodErrorRestatesTheIncomeStatement_data()
    {
        QTest::addColumn<QString>("resultAccount");
        QTest::addColumn<qint64>("services");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QString>("note");
        QTest::newRow("an expense account named") << QStringLiteral("602") << qint64(1000) << qint64(8000)
                                                  << QStringLiteral("Сравнителните данни за 2026 г. са преизчислени с "
                                                                    "корекциите на грешки от 2026 г., осчетоводени "
                                                                    "след края ѝ (МСС 8, т. 42).");
        QTest::newRow("none named") << QString() << qint64(0) << qint64(9000)
                                    << QStringLiteral("Сравнителните данни не включват 1\u00A0000,00 EUR корекции на "
                                                      "грешки от 2026 г., осчетоводени през собствения капитал без "
                                                      "сметка на прихода или разхода: посочете я в корекцията, за да "
                                                      "се преизчислят (МСС 8, т. 42).");
    }
    void priorPeriodErrorRestatesTheIncomeStatement()
    {
        QFETCH(QString, resultAccount);
        QFETCH(qint64, services);
        QFETCH(qint64, result);
        QFETCH(QString, note);
        const std::unique_ptr<Database> db = closedYearOfErrors(2026);
        correctError(*db, QDate(2027, 3, 15), 2026, 12, QStringLiteral("122"), QStringLiteral("401"), 1000,
                     QStringLiteral("Доставчик ООД"), resultAccount);
        const StatementForms forms(*db, system);
        const FormStatement pl = forms.incomeStatement({QDate(2027, 1, 1), QDate(2027, 12, 31)});
        QCOMPARE(pl.previous(QStringLiteral("10220")), eur(services));
        QCOMPARE(StatementForms::netResult(pl, true), eur(result));
        QVERIFY2(pl.notes.contains(note), qPrintable(pl.notes.join(QLatin1Char('\n'))));
        QCOMPARE(forms.balanceSheet({QDate(2027, 1, 1), QDate(2027, 12, 31)}).previous(QStringLiteral("05600")),
                 eur(8000));
        QCOMPARE(StatementForms::netResult(forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)}), false),
                 eur(9000));
    }

    // 2026 sells for 10 000,00 (tax 1 000,00) and 2027 for 20 000,00 (tax
    // 2 000,00), each year closed and carried forward. In March 2028 two
    // errors come to light: a supplier's invoice of 1 000,00 for December
    // 2026 never booked (Дт 122 / Кт 401, external services) and a sale of
    // 2 000,00 of November 2027 never invoiced (Дт 411 / Кт 122, services
    // sold). The comparatives of 2028 are 31.12.2027 as if neither had been
    // made (МСС 8, т. 42): 1 000,00 owed to the supplier, 32 000,00 owed by
    // customers, 8 000,00 of earlier profit (9 000,00 of 2026 less its
    // error) and 20 000,00 of profit of 2027 (18 000,00 and its error), the
    // equity 28 000,00 beside the 3 000,00 of tax owed, the sums 32 000,00
    // on both sides; the income statement of 2027 restated
    // with its own error, 22 000,00 of services sold. The equity statement
    // of 2028 takes both as errors: +1 000,00 net.
    void twoErrorsOfTwoYearsRestateTheComparatives()
    {
        const std::unique_ptr<Database> db = closedYearOfErrors(2027);
        correctError(*db, QDate(2028, 3, 15), 2026, 12, QStringLiteral("122"), QStringLiteral("401"), 1000,
                     QStringLiteral("Доставчик ООД"), QStringLiteral("602"));
        correctError(*db, QDate(2028, 3, 16), 2027, 11, QStringLiteral("411"), QStringLiteral("122"), 2000,
                     QStringLiteral("Клиент ООД"), QStringLiteral("703"));
        const StatementForms forms(*db, system);
        const ReportRange year2028{QDate(2028, 1, 1), QDate(2028, 12, 31)};
        const FormStatement bs = forms.balanceSheet(year2028);
        QCOMPARE(bs.previous(QStringLiteral("07400")), eur(1000));
        QCOMPARE(bs.previous(QStringLiteral("03210")), eur(32000));
        QCOMPARE(bs.previous(QStringLiteral("05510")), eur(8000));
        QCOMPARE(bs.previous(QStringLiteral("05600")), eur(20000));
        QCOMPARE(bs.previous(QStringLiteral("05000")), eur(28000));
        QCOMPARE(bs.previous(QStringLiteral("04500")), eur(32000));
        QCOMPARE(bs.previous(QStringLiteral("08500")), eur(32000));
        QVERIFY(bs.notes.contains(QStringLiteral("Сравнителните данни за 2027 г. са преизчислени с корекциите на "
                                                 "грешки от 2026 и 2027 г., осчетоводени след края ѝ (МСС 8, т. 42).")));
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        const FormStatement pl = forms.incomeStatement(year2028);
        QCOMPARE(pl.previous(QStringLiteral("15130")), eur(22000));
        QCOMPARE(pl.previous(QStringLiteral("10220")), Money{});
        QCOMPARE(StatementForms::netResult(pl, true), eur(20000));
        const EquityStatement eq = forms.equity(year2028);
        QCOMPARE(equityRow(eq, "61630").values.at(10), eur(1000));
        QCOMPARE(equityRow(eq, "61710").values.at(10), Money{});
    }

    // The company of the shipped chart owes its corporate tax on 452, as the
    // tax authority's list of accounts keeps it (4521 and 4522): the 1 000,00
    // of 2026 paid on 31.03.2027 is the profit tax paid of the cash flow
    // (61537), not another flow of the operating activity (61538).
    void corporateTaxPaidIsACashFlowOfItsOwn()
    {
        const std::unique_ptr<Database> db = closedYearOfErrors(2026);
        loadLedger(*db, QStringLiteral("2027-01-05 МО 503/101 5000,00\n2027-03-31 МО 452/503 1000,00\n"));
        const CashFlow cf = StatementForms(*db, system).cashFlow({QDate(2027, 1, 1), QDate(2027, 12, 31)});
        QCOMPARE(cf.line(QStringLiteral("61537"))->payments, eur(1000));
        QCOMPARE(cf.line(QStringLiteral("61538"))->payments, Money{});
        QVERIFY(cf.unmapped.isEmpty());
    }

    // 2026 earns 9 000,00 after its tax and 2027 18 000,00, each year closed
    // and carried forward, nothing distributed: both stay on 123. The
    // equity of 2028 starts as 2027 ended, 9 000,00 of profit not
    // distributed and the 18 000,00 of 2027 as its result, which goes on as
    // undistributed; it is not 27 000,00 of result of the year before.
    void theThirdYearStartsAsTheSecondEnded()
    {
        const std::unique_ptr<Database> db = closedYearOfErrors(2027);
        const StatementForms forms(*db, system);
        const EquityStatement eq = forms.equity({QDate(2028, 1, 1), QDate(2028, 12, 31)});
        const EquityStatement before = forms.equity({QDate(2027, 1, 1), QDate(2027, 12, 31)});
        QCOMPARE(equityRow(eq, "61610").values, equityRow(before, "61740").values);
        QCOMPARE(equityRow(eq, "61610").values.at(7), eur(9000));
        QCOMPARE(equityRow(eq, "61610").values.at(9), eur(18000));
        QCOMPARE(equityRow(eq, "61670").values.at(9), eur(-18000));
        QCOMPARE(equityRow(eq, "61670").values.at(7), eur(18000));
        QCOMPARE(equityRow(eq, "61720").values.at(7), eur(27000));
        for (const Money &m : equityRow(eq, "61710").values)
            QCOMPARE(m, Money{});
    }

    // A loss of 1 000,00 in 2026 and a profit of 3 000,00 in 2027, each year
    // closed and carried forward, both on 123: 2028 starts as 2027 ended,
    // the loss not covered and the profit of 2027 as the result, and the
    // profit covers the loss as the balance sheet nets them (2 000,00 of
    // profit not distributed), nothing among the other changes.
    void aProfitAfterALossCoversIt()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Загуба ООД");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, statementsChief).ok());
        const ClosingService closing(*db, statementsChief);
        loadLedger(*db, QStringLiteral("2026-06-30 МО 602/401 1000,00 Доставчик ООД\n"));
        QVERIFY(closing.closeYear(2026).ok() && closing.carryForward(2026, false).ok());
        loadLedger(*db, QStringLiteral("2027-06-30 МО 411/703 3000,00 Клиент ООД\n"));
        QVERIFY(closing.closeYear(2027).ok() && closing.carryForward(2027, false).ok());
        const StatementForms forms(*db, system);
        const EquityStatement eq = forms.equity({QDate(2028, 1, 1), QDate(2028, 12, 31)});
        QCOMPARE(equityRow(eq, "61610").values, equityRow(forms.equity({QDate(2027, 1, 1), QDate(2027, 12, 31)}), "61740").values);
        QCOMPARE(equityRow(eq, "61610").values.at(8), eur(-1000));
        QCOMPARE(equityRow(eq, "61610").values.at(9), eur(3000));
        QCOMPARE(equityRow(eq, "61680").values.at(7), eur(-1000));
        QCOMPARE(equityRow(eq, "61680").values.at(8), eur(1000));
        QCOMPARE(equityRow(eq, "61720").values.at(7), eur(2000));
        QCOMPARE(equityRow(eq, "61720").values.at(8), Money{});
        for (const Money &m : equityRow(eq, "61710").values)
            QCOMPARE(m, Money{});
        QCOMPARE(forms.balanceSheet({QDate(2028, 1, 1), QDate(2028, 12, 31)}).amount(QStringLiteral("05510")), eur(2000));
    }

    // An impaired asset has not left the company: the impairment is a
    // decrease of its value, not a disposal.
    void impairmentInTheSchedule()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Обезценка ООД");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, statementsChief).ok());
        for (const char *code : {"204", "241", "655"})
            ensureAccount(*db, QString::fromLatin1(code));
        db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, tax_rate_micros) "
                                "SELECT 'ДМА-1', 'Компютър', '204', '241', '603', code, '2026-01-10', 240000, 50000000, "
                                "50000000 FROM tax_categories LIMIT 1"));
        db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, tax_rate_micros) "
                                "SELECT 'ДМА-2', 'Машина', '204', '241', '603', code, '2026-01-12', 1200000, 15000000, "
                                "15000000 FROM tax_categories LIMIT 1"));
        const qint64 machine = db->scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE inventory_no = 'ДМА-2'")).toLongLong();
        loadLedger(*db, QStringLiteral("2026-01-10 МО 204/401 2400,00 Техника ООД\n"
                                       "2026-01-12 МО 204/401 12000,00 Машини АД\n"));
        // February to December: 100,00 and 150,00 a month
        for (int month = 2; month <= 12; ++month) {
            const IdResult run = AssetService(*db, statementsChief).accrue(2026, month, true);
            QVERIFY2(run.ok(), qPrintable(run.error));
        }
        const IdResult impaired =
            AssetLife(*db, statementsChief).revalue(machine, QDate(2026, 12, 31), eur(-1000), QStringLiteral("655"), true);
        QVERIFY2(impaired.ok(), qPrintable(impaired.error));
        const QList<AssetScheduleRow> rows = StatementForms(*db, system).nonCurrentAssets(fixtureYear);
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [](const AssetScheduleRow &r) {
            return r.code == QLatin1String("6220");
        });
        QVERIFY(row != rows.cend());
        QCOMPARE(row->values.at(0), Money{0});
        QCOMPARE(row->values.at(1), eur(14400));
        QCOMPARE(row->values.at(2), Money{0});
        QCOMPARE(row->values.at(3), eur(14400));
        QCOMPARE(row->values.at(4), Money{0});
        QCOMPARE(row->values.at(5), eur(1000));
        QCOMPARE(row->values.at(6), eur(13400));
        QCOMPARE(row->values.at(8), eur(1100 + 1650));
        QCOMPARE(row->values.at(14), eur(14400 - 1000 - 2750));
        const FormStatement bs = StatementForms(*db, system).balanceSheet(fixtureYear);
        QCOMPARE(row->values.at(14), bs.amount(QStringLiteral("02220")));
    }
};

} // namespace

BRINMARK_TEST(TestStatements)
#include "tst_statements.moc"
