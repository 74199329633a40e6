// The corporate taxes: the accounting result and its adjustments, the tax of
// the year with its accrual, the advance payments, the tax on expenses and
// the tax withheld at the source.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "TestSupport.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/documents/DocumentService.h"
#include "services/common/LegalParams.h"
#include "services/currency/CurrencyService.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "services/sales/ReceivablesService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/taxes/ProfitTaxService.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstProfitTax : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    ProfitTaxService taxes() const { return ProfitTaxService(*db, QStringLiteral("Иван")); }

    // The Norwegian adviser's posted invoice of 14.04.2026 for one fee on
    // 602, outside the act, in euro or at a currency's rate.
    IdResult adviserInvoice(const QString &number, qint64 priceMicros, const QString &currency = QString(),
                            qint64 fxRateMicros = 0) const
    {
        ensureAccount(*db, QStringLiteral("454"));
        ensureAccount(*db, QStringLiteral("602"));
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.number = number;
        in.date = QDate(2026, 4, 14);
        in.partnerId = partnerId(*db, QStringLiteral("Nordlys Radgivning AS"), QStringLiteral("NO"));
        in.dueDate = QDate(2026, 5, 14);
        in.posting.account = QStringLiteral("602");
        if (!currency.isEmpty()) {
            in.extras.currency = currency;
            in.extras.fxRate = Decimal{fxRateMicros};
        }
        DocLine fee = itemLine(QStringLiteral("Консултация"), 1000000, priceMicros);
        fee.vatRate = Decimal{};
        fee.dealCode = QStringLiteral("ИЗВ");
        fee.accountCode = QStringLiteral("602");
        in.docLines = {fee};
        return DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard()).save(in, true);
    }

    // The receivable of 12 000,00 (10 000,00 and VAT) sold on 02.03.2026,
    // with the accounts of its impairment and write-off: its key.
    QString receivable() const
    {
        for (const char *code : {"419", "695", "699"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2026);
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2027);
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 3, 2);
        in.partnerId = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        in.dueDate = QDate(2026, 4, 1);
        in.docLines = {itemLine(QStringLiteral("Услуга"), 1000000, 10000000000)};
        const IdResult sale = DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard()).save(in, true);
        if (!sale.ok())
            qFatal("sale: %s", qPrintable(sale.error));
        return QStringLiteral("doc:%1").arg(sale.id);
    }

    // A receivable of 12 000,00 (10 000,00 and VAT) sold on 02.03.2026 and
    // impaired by 6 000,00 on 30.12.2026: its key and the impairment's id.
    std::pair<QString, qint64> impairedSale() const
    {
        const QString key = receivable();
        const IdResult impaired = ReceivablesService(*db, QStringLiteral("Иван"))
                                      .impair(key, eur(6000), QDate(2026, 12, 30), QStringLiteral("695"),
                                              QStringLiteral("419"), true);
        if (!impaired.ok())
            qFatal("impairment: %s", qPrintable(impaired.error));
        return {key, impaired.id};
    }

    // The debit balance of an account in the ledger, all years together.
    Money balance(const QString &code) const
    {
        return Money{db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN amount_cents "
                                               "ELSE -amount_cents END), 0) FROM ledger_lines "
                                               "WHERE debit_code = ? OR credit_code = ?"),
                                {code, code, code})
                         .toLongLong()};
    }

    static Money eur(qint64 euros) { return Money{euros * 100}; }

    // The debtor deleted from the register on that day: a circumstance of
    // ЗКПО, чл. 37, ал. 1 from which its receivable written off counts.
    void debtorDeleted(const QString &key, const QDate &date) const
    {
        const IdResult recorded = taxes().setReceivableGround(key, QStringLiteral("deleted"), date);
        if (!recorded.ok())
            qFatal("ground: %s", qPrintable(recorded.error));
    }

    // A bank payment of the customer naming the item.
    void pay(const QString &key, const QDate &date, Money amount) const { payReceivable(*db, key, date, amount); }

    qint64 addAdjustment(bool increase, const QString &kind, qint64 euros, int year = 2026) const
    {
        TaxAdjustment a;
        a.year = year;
        a.increase = increase;
        a.kind = kind;
        a.title = QStringLiteral("Проба");
        a.amount = eur(euros);
        if (kind == QStringLiteral("loss"))
            a.lossYear = year - 1;
        const IdResult r = taxes().saveAdjustment(a);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    // An asset whose register holds the year's depreciation on both plans.
    void depreciate(int year, qint64 accountingEuros, qint64 taxEuros) const
    {
        ensureAccount(*db, QStringLiteral("204"));
        ensureAccount(*db, QStringLiteral("2414"));
        ensureAccount(*db, QStringLiteral("603"));
        const QString category = db->scalar(QStringLiteral("SELECT code FROM tax_categories LIMIT 1")).toString();
        db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, "
                                "tax_rate_micros) VALUES ('A1', 'Машина', '204', '2414', '603', ?, '2024-01-10', "
                                "10000000, 15000000, 30000000)"),
                 {category});
        const qint64 asset = db->scalar(QStringLiteral("SELECT id FROM fixed_assets WHERE inventory_no = 'A1'")).toLongLong();
        const qint64 doc = loadLedger(*db, QStringLiteral("%1-12-31 МО 603/2414 1,00").arg(year)).constFirst();
        db->exec(QStringLiteral("INSERT INTO asset_depreciation (asset_id, year, month, document_id, amount_cents, "
                                "tax_cents) VALUES (?, ?, 12, ?, ?, ?)"),
                 {asset, year, doc, accountingEuros * 100, taxEuros * 100});
    }

    // A machine of 12 000,00 bought on 15.01.2026, 15 % on both plans
    // (category VII: 150,00 a month from February), and a service sold for
    // 20 000,00 in 2026: the machine's id.
    qint64 idleMachine() const
    {
        for (const char *code : {"204", "2414", "603", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2026);
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2027);
        FixedAsset machine;
        machine.inventoryNo = QStringLiteral("М-1");
        machine.name = QStringLiteral("Машина");
        machine.account = QStringLiteral("204");
        machine.depreciationAccount = QStringLiteral("2414");
        machine.expenseAccount = QStringLiteral("603");
        machine.taxCategory = QStringLiteral("VII");
        machine.commissionedOn = QDate(2026, 1, 15);
        machine.cost = eur(12000);
        machine.rate = Decimal{15000000};
        machine.taxRate = Decimal{15000000};
        const IdResult saved = AssetService(*db, QStringLiteral("Иван")).save(machine);
        if (!saved.ok())
            qFatal("machine: %s", qPrintable(saved.error));
        loadLedger(*db, QStringLiteral("2026-01-15 МО 204/401 12000,00 Машини АД\n"
                                       "2026-06-30 МО 411/703 20000,00 Клиент ООД\n"));
        return saved.id;
    }

    // A machine at 20 % and that tax rate bought on 10.02.2026, depreciated
    // March to December, impaired by that amount on 31.08, beside sales of
    // 40 000,00: its id.
    qint64 machineOf2026(qint64 cost, qint64 taxRate, qint64 residual, qint64 impairment) const
    {
        for (const char *code : {"204", "241", "603", "655", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2026);
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2027);
        loadLedger(*db, QStringLiteral("2026-02-10 МО 204/401 %1,00 Машини АД\n"
                                       "2026-06-30 МО 411/703 40000,00 Клиент ООД\n")
                            .arg(cost));
        FixedAsset a;
        a.inventoryNo = QStringLiteral("М-1");
        a.name = QStringLiteral("Машина");
        a.taxCategory = taxRate == 30 ? QStringLiteral("II") : QStringLiteral("VII");
        a.commissionedOn = QDate(2026, 2, 10);
        a.cost = eur(cost);
        a.rate = percent(20);
        a.taxRate = percent(taxRate);
        const AssetService assets(*db, QStringLiteral("Иван"));
        const IdResult saved = assets.save(a);
        if (!saved.ok())
            qFatal("machine: %s", qPrintable(saved.error));
        const AssetLife life(*db, QStringLiteral("Иван"));
        if (residual > 0) {
            AssetPlace place;
            place.salvage = eur(residual);
            if (!life.setPlace(saved.id, place).ok())
                qFatal("residual value");
        }
        for (int month = 3; month <= 12; ++month) {
            const IdResult booked = assets.accrue(2026, month, true);
            if (!booked.ok())
                qFatal("depreciation: %s", qPrintable(booked.error));
            if (month == 8 && impairment > 0
                && !life.revalue(saved.id, QDate(2026, 8, 31), eur(-impairment), QStringLiteral("655"), true).ok())
                qFatal("impairment");
        }
        return saved.id;
    }

    // An employee hired on 01.01.2026 at that monthly salary, with the
    // law's 20 days of leave a year: the id.
    qint64 hireFor2026(const QString &name, qint64 euros) const
    {
        Employee e;
        e.name = name;
        e.hiredOn = QDate(2026, 1, 1);
        e.salary = eur(euros);
        e.contractKind = QStringLiteral("labour");
        const IdResult hired = PayrollService(*db, chief).saveEmployee(e);
        if (!hired.ok())
            qFatal("hire: %s", qPrintable(hired.error));
        return hired.id;
    }

    qint64 documentsWithBasis(const QString &start) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE basis LIKE ?"), {start + QLatin1Char('%')})
            .toLongLong();
    }

    // An item of goods on 304 in a company whose years 2026 and 2027 are
    // open, with the accounts its trade and losses use.
    qint64 stockItem(const QString &name) const
    {
        for (const char *code : {"304", "609", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2026);
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2027);
        StockItem it;
        it.code = QStringLiteral("S1");
        it.name = name;
        return StockService(*db, QStringLiteral("Иван")).saveItem(it).id;
    }

    // A posted purchase (ФП) or sale (ФА) of whole units of the item at
    // euros each.
    IdResult trade(const QString &type, const QDate &date, qint64 item, qint64 units, qint64 euros) const
    {
        const bool bought = type == QStringLiteral("ФП");
        DocumentInput in;
        in.typeCode = type;
        in.date = date;
        in.partnerId = bought ? partnerId(*db, QStringLiteral("Доставчик ООД"), QStringLiteral("BG"),
                                          QStringLiteral("BG987654321"))
                              : partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"),
                                          QStringLiteral("BG123456789"));
        if (bought)
            in.number = QStringLiteral("F-%1").arg(date.toString(QStringLiteral("MMdd")));
        in.docLines.append(itemLine(QString(), units * 1000000, euros * 1000000, item));
        return DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard()).save(in, true);
    }

    // The automatic adjustment of the year on that basis; 0 when none.
    Money adjustmentOn(int year, const QString &basis) const
    {
        Money sum;
        for (const TaxAdjustment &a : taxes().compute(year).adjustments)
            if (a.automatic && a.basis == basis)
                sum += a.increase ? a.amount : -a.amount;
        return sum;
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        seedChart(*db);
        ensureAccount(*db, QStringLiteral("691"));
        ensureAccount(*db, QStringLiteral("4541"));
        ensureAccount(*db, QStringLiteral("4542"));
        ensureAccount(*db, QStringLiteral("4543"));
    }

    // profit 100 000, accounting depreciation +12 000, tax depreciation
    // −15 000, loss carried −20 000 → base 77 000, tax 7 700 (the register's
    // depreciation document of 1,00 is inside the profit)
    void legalCheck()
    {
        loadLedger(*db, QStringLiteral("2026-06-30 МО 411/702 100001,00 Клиент ООД"));
        depreciate(2026, 12000, 15000);
        addAdjustment(false, QStringLiteral("loss"), 20000);
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(100000));
        QCOMPARE(c.taxBase, eur(77000));
        QCOMPARE(c.tax, eur(7700));
        QCOMPARE(c.adjustments.size(), 3);
        QVERIFY(c.adjustments.at(0).automatic && c.adjustments.at(0).increase);
        QCOMPARE(c.adjustments.at(0).title, QStringLiteral("Счетоводни разходи за амортизация"));
        QCOMPARE(c.adjustments.at(1).amount, eur(15000));
        QCOMPARE(c.increases, eur(12000));
        QCOMPARE(c.decreases, eur(15000));
        QCOMPARE(c.lossDeducted, eur(20000));
        QCOMPARE(c.rate, Decimal{10000000});
        QCOMPARE(c.temporaryNet, eur(-3000));
        QCOMPARE(c.deferredTax, eur(-300));
    }

    void accountingResultCounts()
    {
        const QList<qint64> ids = loadLedger(*db, QStringLiteral("2026-03-05 МО 411/702 1000,00 Клиент ООД\n"
                                                                 "2026-03-06 МО 602/401 300,00\n"
                                                                 "2026-04-01 МО 411/702 50,00\n"
                                                                 "2025-12-31 МО 411/702 999,00\n"));
        QCOMPARE(taxes().accountingResult(2026), eur(750));
        // a storno cancels its document; a draft never counts
        DocumentService documents(*db, QStringLiteral("Иван"), PostingAccounts::standard());
        QVERIFY(documents.storno(ids.at(2), QDate(2026, 4, 2)).ok());
        insertDraft(*db, QDate(2026, 5, 1));
        QCOMPARE(taxes().accountingResult(2026), eur(700));
        // closing entries clear the classes without changing the result,
        // and neither does their storno
        const QList<qint64> closingIds =
            loadLedger(*db, QStringLiteral("2026-12-31 ПС 702/123 1000,00\n+ 123/602 300,00"));
        QCOMPARE(taxes().accountingResult(2026), eur(700));
        QVERIFY(documents.storno(closingIds.at(0), QDate(2026, 12, 31)).ok());
        QCOMPARE(taxes().accountingResult(2026), eur(700));
        QCOMPARE(taxes().accountingResult(2027), Money{});
    }

    void adjustmentRefusals_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("increase");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank title") << "   " << "permanent" << qint64(100) << true << "Въведете какво е преобразуването.";
        QTest::newRow("kind in capitals") << "Глоби" << "Permanent" << qint64(100) << true
                                          << "Изберете вид: постоянна или временна разлика, пренесена загуба или друго.";
        QTest::newRow("zero") << "Глоби" << "permanent" << qint64(0) << true
                              << "Въведете сумата като положително число; посоката е увеличение или намаление.";
        QTest::newRow("negative") << "Глоби" << "other" << qint64(-5) << false
                                  << "Въведете сумата като положително число; посоката е увеличение или намаление.";
        QTest::newRow("loss that increases") << "Загуба 2024" << "loss" << qint64(100) << true
                                             << "Пренесената данъчна загуба намалява резултата (ЗКПО, чл. 70 и 71).";
        QTest::newRow("loss without its year") << "Загуба" << "loss" << qint64(100) << false
                                               << "Въведете годината, в която е формирана загубата: една от петте "
                                                  "години преди 2026 г.";
    }

    void adjustmentRefusals()
    {
        QFETCH(QString, title);
        QFETCH(QString, kind);
        QFETCH(qint64, cents);
        QFETCH(bool, increase);
        QFETCH(QString, error);
        TaxAdjustment a;
        a.year = 2026;
        a.title = title;
        a.kind = kind;
        a.amount = Money{cents};
        a.increase = increase;
        QCOMPARE(taxes().saveAdjustment(a).error, error);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM tax_adjustments")).toInt(), 0);
    }

    void adjustmentsStoredAndOrdered()
    {
        const qint64 down = addAdjustment(false, QStringLiteral("temporary"), 10);
        addAdjustment(true, QStringLiteral("permanent"), 20);
        addAdjustment(true, QStringLiteral("other"), 30);
        TaxAdjustment changed = taxes().adjustments(2026).constLast();
        QCOMPARE(changed.id, down);
        changed.year = 2030;
        changed.basis = QStringLiteral("   ");
        changed.title = QStringLiteral("  Провизии   за   съдебни дела ");
        QVERIFY(taxes().saveAdjustment(changed).ok());
        const QList<TaxAdjustment> list = taxes().adjustments(2026);
        QCOMPARE(list.size(), 3);
        QVERIFY(list.at(0).increase && list.at(1).increase && !list.at(2).increase);
        QCOMPARE(list.at(0).amount, eur(20));
        QCOMPARE(list.at(2).title, QStringLiteral("Провизии за съдебни дела"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT basis IS NOT NULL AND basis = '' FROM tax_adjustments WHERE id = ?"),
                            {down}).toBool(), true);
        QVERIFY(taxes().removeAdjustment(down).ok());
        QCOMPARE(taxes().adjustments(2026).size(), 2);
    }

    void lossDeductedUpToTheResult_data()
    {
        QTest::addColumn<qint64>("profit");
        QTest::addColumn<qint64>("loss");
        QTest::addColumn<qint64>("deducted");
        QTest::addColumn<qint64>("tax");
        QTest::newRow("smaller loss") << qint64(1000) << qint64(400) << qint64(400) << qint64(60);
        QTest::newRow("larger loss") << qint64(1000) << qint64(5000) << qint64(1000) << qint64(0);
        QTest::newRow("no profit") << qint64(-1000) << qint64(400) << qint64(0) << qint64(0);
    }

    void lossDeductedUpToTheResult()
    {
        QFETCH(qint64, profit);
        QFETCH(qint64, loss);
        QFETCH(qint64, deducted);
        QFETCH(qint64, tax);
        loadLedger(*db, profit > 0 ? QStringLiteral("2026-02-01 МО 411/702 %1,00").arg(profit)
                                   : QStringLiteral("2026-02-01 МО 602/401 %1,00").arg(-profit));
        addAdjustment(false, QStringLiteral("loss"), loss);
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.lossDeducted, eur(deducted));
        QCOMPARE(c.tax, eur(tax));
        QCOMPARE(c.increases, Money{});
        QCOMPARE(c.decreases, Money{});
        QCOMPARE(c.temporaryNet, Money{});
    }

    // A tax loss of 1 000,00 in 2020, nothing in 2021 to 2024, a loss of
    // 2 000,00 in 2025 and a profit of 4 735,00 in 2026, every year closed
    // and carried forward: 2020's loss could be deducted until 2025 and is
    // gone, 2025's is deducted in 2026. A loss typed as of 2019 is refused.
    void lossesCarriedForFiveYears()
    {
        ensureAccount(*db, QStringLiteral("123"));
        const ClosingService closing(*db, QStringLiteral("Иван"));
        const auto closeAndCarry = [&](int year) {
            if (year == 2020 || year >= 2025)
                QVERIFY(closing.closeYear(year).ok());
            const IdResult carried = closing.carryForward(year, false);
            QVERIFY2(carried.ok(), qPrintable(carried.error));
        };
        loadLedger(*db, QStringLiteral("2020-05-10 МО 602/401 1000,00\n"
                                       "2021-05-10 МО 501/503 10,00\n"));
        for (int year = 2020; year <= 2024; ++year)
            closeAndCarry(year);
        loadLedger(*db, QStringLiteral("2025-05-10 МО 602/401 2000,00"));
        QCOMPARE(taxes().compute(2025).lossDeducted, Money{});
        closeAndCarry(2025);
        loadLedger(*db, QStringLiteral("2026-05-10 МО 411/702 13005,00 Клиент ООД\n"
                                       "2026-06-10 МО 602/401 8270,00"));
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(4735));
        QCOMPARE(c.lossDeducted, eur(2000));
        QCOMPARE(c.taxBase, eur(2735));
        QCOMPARE(c.tax, Money{27350});
        QCOMPARE(c.adjustments.size(), 1);
        QCOMPARE(c.adjustments.at(0).title, QStringLiteral("Данъчна загуба от 2025 г."));
        QVERIFY(c.adjustments.at(0).automatic && !c.adjustments.at(0).increase);
        QCOMPARE(c.adjustments.at(0).amount, eur(2000));
        // in 2021 the loss of 2020 was still there
        QCOMPARE(taxes().compute(2021).adjustments.size(), 1);
        QCOMPARE(taxes().compute(2021).adjustments.at(0).amount, eur(1000));

        TaxAdjustment typed;
        typed.year = 2026;
        typed.increase = false;
        typed.kind = QStringLiteral("loss");
        typed.title = QStringLiteral("Данъчна загуба от 2019 г.");
        typed.amount = eur(500);
        typed.lossYear = 2019;
        QCOMPARE(taxes().saveAdjustment(typed).error,
                 QStringLiteral("Данъчната загуба от 2019 г. не се приспада през 2026 г.: загубата се приспада от "
                                "печалбите на следващите пет години (ЗКПО, чл. 70, ал. 1)."));
        typed.lossYear = 2025;
        QCOMPARE(taxes().saveAdjustment(typed).error,
                 QStringLiteral("Данъчната загуба от 2025 г. (%1) се пренася от изчислението за 2025 г. и не се "
                                "въвежда отново.")
                     .arg(eur(2000).toString()));
        QCOMPARE(taxes().compute(2026).taxBase, eur(2735));
    }

    // Losses of 1 000,00 in 2021 and of 2 000,00 in 2023 against profits of
    // 1 500,00 in 2026 and 3 000,00 in 2027: the older goes first, in its
    // last year, and what is left of the younger the year after.
    void olderLossesDeductedFirst()
    {
        loadLedger(*db, QStringLiteral("2021-05-10 МО 602/401 1000,00\n"
                                       "2023-05-10 МО 602/401 2000,00\n"
                                       "2026-05-10 МО 411/702 1500,00 Клиент ООД\n"
                                       "2027-05-10 МО 411/702 3000,00 Клиент ООД\n"));
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.lossDeducted, eur(1500));
        QCOMPARE(c.adjustments.size(), 2);
        QCOMPARE(c.adjustments.at(0).lossYear, 2021);
        QCOMPARE(c.taxBase, Money{});
        c = taxes().compute(2027);
        QCOMPARE(c.adjustments.size(), 1);
        QCOMPARE(c.adjustments.at(0).lossYear, 2023);
        QCOMPARE(c.lossDeducted, eur(1500));
        QCOMPARE(c.taxBase, eur(1500));
        // a loss from before the program, typed with its year, goes by that year
        addAdjustment(false, QStringLiteral("loss"), 400, 2027);
        TaxAdjustment older;
        older.year = 2027;
        older.increase = false;
        older.kind = QStringLiteral("loss");
        older.title = QStringLiteral("Данъчна загуба от 2022 г.");
        older.amount = eur(300);
        older.lossYear = 2022;
        QVERIFY(taxes().saveAdjustment(older).ok());
        QCOMPARE(taxes().compute(2027).lossDeducted, eur(2200));
    }

    void deferredTaxRoundsSymmetrically()
    {
        TaxAdjustment a;
        a.year = 2026;
        a.kind = QStringLiteral("temporary");
        a.title = QStringLiteral("Провизия");
        a.increase = false;
        a.amount = Money{5};
        QVERIFY(taxes().saveAdjustment(a).ok());
        QCOMPARE(taxes().compute(2026).deferredTax, Money{-1});
        a.amount = Money{1};
        a.id = taxes().adjustments(2026).constFirst().id;
        QVERIFY(taxes().saveAdjustment(a).ok());
        QCOMPARE(taxes().compute(2026).deferredTax, Money{});
    }

    // A profit tax of 1 000,00 booked by hand (Дт 691 / Кт 4541) on a result
    // of 10 000,00 before it: the map puts 691 on the tax's line of the income
    // statement, so the tax starts from 10 000,00, is 1 000,00 and is accrued
    // already. A company that keeps its tax on an account of its own maps
    // that account to the line and it counts the same.
    void taxBookedByHandCountsByTheMap_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("691") << QStringLiteral("691");
        QTest::newRow("an account of its own") << QStringLiteral("6099");
    }
    void taxBookedByHandCountsByTheMap()
    {
        QFETCH(QString, account);
        ensureAccount(*db, account);
        const StatementForms forms(*db, QStringLiteral("Иван"));
        if (account != QStringLiteral("691"))
            QVERIFY(forms.addMap(QStringLiteral("PL"), account, QStringLiteral("net_debit"), QStringLiteral("14200")).ok());
        loadLedger(*db, QStringLiteral("2026-06-30 МО 411/703 10000,00 Клиент ООД\n"
                                       "2026-12-31 МО %1/4541 1000,00\n")
                            .arg(account));
        const FormStatement pl = forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("14200")), eur(1000));
        QCOMPARE(pl.amount(QStringLiteral("10500")), Money{});
        QCOMPARE(pl.amount(QStringLiteral("14400")), eur(9000));
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(10000));
        QCOMPARE(c.tax, eur(1000));
        QCOMPARE(c.accrued, eur(1000));
        QCOMPARE(taxes().accrue(2026, account, QStringLiteral("4541"), true).error,
                 QStringLiteral("Корпоративният данък за 2026 г. вече е начислен."));
    }

    // The accrual posts the difference either way; a draft accrual blocks a
    // second one until it is posted or deleted.
    void accrualFollowsTheComputation()
    {
        loadLedger(*db, QStringLiteral("2026-02-01 МО 411/702 10000,00"));
        QCOMPARE(taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("691"), true).error,
                 QStringLiteral("Изберете сметка за разхода за данък и различна сметка за задължението към бюджета."));
        const IdResult draft = taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        QCOMPARE(taxes().compute(2026).accrued, Money{});
        const IdResult second = taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), true);
        QVERIFY(second.error.contains(QStringLiteral("чернова")));
        QCOMPARE(documentsWithBasis(QStringLiteral("Корпоративен данък за 2026")), 1);
        db->exec(QStringLiteral("DELETE FROM documents WHERE id = ?"), {draft.id});

        const IdResult posted = taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), true);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT basis FROM documents WHERE id = ?"), {posted.id}).toString(),
                 QStringLiteral("Корпоративен данък за 2026 г.: 10 % върху данъчна печалба %1").arg(eur(10000).toString()));
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accrued, eur(1000));
        // the accrual on an expense account does not change the result
        QCOMPARE(c.accountingResult, eur(10000));
        QCOMPARE(taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), true).error,
                 QStringLiteral("Корпоративният данък за 2026 г. вече е начислен."));

        addAdjustment(false, QStringLiteral("permanent"), 2000);
        const IdResult reduced = taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), true);
        QVERIFY2(reduced.ok(), qPrintable(reduced.error));
        QSqlQuery line = db->exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents, note FROM entries "
                                                 "WHERE document_id = ?"),
                                  {reduced.id});
        QVERIFY(line.next());
        QCOMPARE(line.value(0).toString(), QStringLiteral("4541"));
        QCOMPARE(line.value(1).toString(), QStringLiteral("691"));
        QCOMPARE(line.value(2).toLongLong(), 20000);
        QCOMPARE(line.value(3).toString(), ProfitTaxService::reducedNote);
        c = taxes().compute(2026);
        QCOMPARE(c.accrued, eur(800));
        QCOMPARE(c.tax, eur(800));
    }

    // The program's own accrual of 1 000,00 on 699, an expense account the
    // map puts among the other expenses, is the profit tax of the income
    // statement all the same. An order typed by hand that copies its text
    // and note, 500,00 on 699, is an expense like any other: 10500 shows
    // 500,00, the result before tax is 9 500,00, the tax 950,00, and the
    // accrued stays 1 000,00.
    void ownAccrualKnownByWhatItIs()
    {
        ensureAccount(*db, QStringLiteral("699"));
        loadLedger(*db, QStringLiteral("2026-02-01 МО 411/703 10000,00"));
        QVERIFY(taxes().accrue(2026, QStringLiteral("699"), QStringLiteral("4541"), true).ok());
        DocumentInput copy;
        copy.typeCode = QStringLiteral("МО");
        copy.date = QDate(2026, 12, 31);
        copy.basis = QStringLiteral("Корпоративен данък за 2026 г.: 10 % върху данъчна печалба 5 000,00");
        EntryLine line;
        line.debit = QStringLiteral("699");
        line.credit = QStringLiteral("4541");
        line.amount = eur(500);
        line.note = ProfitTaxService::accruedNote;
        QVERIFY(DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard()).saveLines(copy, {line}, true).ok());
        const FormStatement pl =
            StatementForms(*db, QStringLiteral("Иван")).incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("14200")), eur(1000));
        QCOMPARE(pl.amount(QStringLiteral("10500")), eur(500));
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(9500));
        QCOMPARE(c.tax, eur(950));
        QCOMPARE(c.accrued, eur(1000));
        // An accountant who takes the map's row of the tax's own orders away
        // shows them among the other expenses: the result before the tax
        // then bears them too, as the income statement shows it.
        const StatementForms forms(*db, QStringLiteral("Иван"));
        QVERIFY(forms.removeMap(db->scalar(QStringLiteral("SELECT id FROM form_map WHERE form = 'PL' AND measure = "
                                                          "'profit_tax'"))
                                    .toLongLong())
                    .ok());
        QCOMPARE(forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)}).amount(QStringLiteral("10500")),
                 eur(1500));
        QCOMPARE(taxes().compute(2026).accountingResult, eur(8500));
        QCOMPARE(taxes().compute(2026).accrued, eur(1000));
    }

    void accrualWithoutProfit()
    {
        loadLedger(*db, QStringLiteral("2026-02-01 МО 602/401 100,00"));
        QCOMPARE(taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), true).error,
                 QStringLiteral("За 2026 г. няма данъчна печалба и няма корпоративен данък за начисляване."));
    }

    void advanceRegimes_data()
    {
        QTest::addColumn<qint64>("salesCents");
        QTest::addColumn<QString>("regime");
        QTest::newRow("at the lower threshold") << qint64(15338756) << "none";
        QTest::newRow("a cent above it") << qint64(15338757) << "quarterly";
        QTest::newRow("at the upper threshold") << qint64(153387564) << "quarterly";
        QTest::newRow("a cent above it") << qint64(153387565) << "monthly";
    }

    void advanceRegimes()
    {
        QFETCH(qint64, salesCents);
        QFETCH(QString, regime);
        loadLedger(*db, QStringLiteral("2024-05-05 МО 411/702 %1,%2")
                            .arg(salesCents / 100)
                            .arg(salesCents % 100, 2, 10, QLatin1Char('0')));
        const AdvancePlan plan = taxes().advances(2026);
        QCOMPARE(plan.priorSales, std::optional<Money>(Money{salesCents}));
        QCOMPARE(plan.regime, regime);
        QVERIFY(!plan.chosen);
        QVERIFY(plan.instalments.isEmpty());
    }

    void advanceInstalments()
    {
        QVERIFY(taxes().setForecast(2026, eur(100000), eur(200000), QStringLiteral("auto")).ok());
        AdvancePlan plan = taxes().advances(2026);
        QCOMPARE(plan.regime, QStringLiteral("quarterly"));
        QCOMPARE(plan.instalments.size(), 3);
        QCOMPARE(plan.instalments.at(0).amount, eur(2500));
        QCOMPARE(plan.instalments.at(2).due, QDate(2026, 12, 1));
        QCOMPARE(plan.total(), eur(7500));
        QCOMPARE(plan.interestBase(eur(14000)), eur(1125));
        QCOMPARE(plan.interestBase(eur(12000)), Money{});

        QVERIFY(taxes().setForecast(2026, eur(100000), std::nullopt, QStringLiteral("monthly")).ok());
        plan = taxes().advances(2026);
        QVERIFY(plan.chosen);
        QCOMPARE(plan.instalments.size(), 12);
        QCOMPARE(plan.instalments.at(2).due, QDate(2026, 4, 15));
        QCOMPARE(plan.instalments.at(4).due, QDate(2026, 5, 15));
        QCOMPARE(plan.instalments.at(11).due, QDate(2026, 12, 1));
        QCOMPARE(plan.total(), Money{999996});
        QCOMPARE(plan.interestBase(eur(12600)), Money{10005});

        // the user's quarterly advances under the threshold: no interest
        QVERIFY(taxes().setForecast(2026, eur(100000), Money{}, QStringLiteral("quarterly")).ok());
        plan = taxes().advances(2026);
        QVERIFY(plan.voluntary);
        QCOMPARE(plan.interestBase(eur(50000)), Money{});
        // the act's dates and base year of another year, entered as values
        db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value) VALUES "
                                "('corp.advance_due_q3', '2027-01-01', '10-15'), "
                                "('corp.advance_sales_years_back', '2027-01-01', '1')"));
        loadLedger(*db, QStringLiteral("2026-05-05 МО 411/702 200000,00"));
        QVERIFY(taxes().setForecast(2027, eur(100000), std::nullopt, QStringLiteral("auto")).ok());
        plan = taxes().advances(2027);
        QCOMPARE(plan.salesYear, 2026);
        QCOMPARE(plan.regime, QStringLiteral("quarterly"));
        QCOMPARE(plan.instalments.at(2).due, QDate(2027, 10, 15));
        QCOMPARE(taxes().advances(2026).salesYear, 2024);
        QCOMPARE(taxes().setForecast(2026, eur(1), std::nullopt, QStringLiteral("Monthly")).error,
                 QStringLiteral("Въведете прогнозната данъчна печалба и нетните приходи като неотрицателни суми."));
    }

    // A computer of 2 400,00 (tax 50 %) and a machine of 12 000,00 (tax
    // 15 %) bought in January and depreciated from February, the machine
    // impaired by 1 000,00 on 31.07: the impairment is no expense for the
    // tax, so the base is the tax depreciation alone, 1 100,00 + 1 650,00.
    void impairmentOfAnAssetAddedBack()
    {
        for (const char *code : {"204", "241", "603", "655"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2026);
        const AssetService register_(*db, QStringLiteral("Иван"));
        const auto add = [&](const QString &number, const QString &category, qint64 euros, qint64 rate) {
            FixedAsset a;
            a.inventoryNo = number;
            a.name = number;
            a.account = QStringLiteral("204");
            a.depreciationAccount = QStringLiteral("241");
            a.taxCategory = category;
            a.commissionedOn = QDate(2026, 1, 10);
            a.cost = eur(euros);
            a.rate = percent(rate);
            a.taxRate = percent(rate);
            const IdResult r = register_.save(a);
            if (!r.ok())
                qFatal("%s", qPrintable(r.error));
            return r.id;
        };
        add(QStringLiteral("Компютър"), QStringLiteral("IV"), 2400, 50);
        const qint64 machine = add(QStringLiteral("Машина"), QStringLiteral("II"), 12000, 15);
        for (int month = 2; month <= 12; ++month) {
            const IdResult booked = register_.accrue(2026, month, true);
            QVERIFY2(booked.ok(), qPrintable(booked.error));
            if (month == 7) {
                const IdResult impaired = AssetLife(*db, QStringLiteral("Иван"))
                                              .revalue(machine, QDate(2026, 7, 31), eur(-1000), QStringLiteral("655"), true);
                QVERIFY2(impaired.ok(), qPrintable(impaired.error));
            }
        }
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.decreases, eur(2750));
        QCOMPARE(c.taxBase, eur(-2750));
        bool shown = false;
        for (const TaxAdjustment &a : c.adjustments) {
            if (a.title == QStringLiteral("Разходи от обезценка на дълготрайни активи")) {
                QVERIFY(a.automatic && a.increase);
                QCOMPARE(a.amount, eur(1000));
                QCOMPARE(a.basis, QStringLiteral("ЗКПО, чл. 65"));
                shown = true;
            }
        }
        QVERIFY(shown);
    }

    // A machine bought on 10.02.2026 and depreciated from March at 20 %
    // (60 months) beside sales of 40 000,00. Impaired by 2 700,00 on
    // 31.08.2026 after 2 400,00 of depreciation, it carries 18 900,00 spread
    // over the 54 months left, 350,00 a month: 3 800,00 of depreciation, the
    // result 33 500,00, the carrying amount 17 500,00 against a tax value
    // of 18 000,00 (30 %: 6 000,00), a deferred tax asset of 50,00. A machine
    // of 12 000,00 with a residual value of 2 400,00 is depreciated by
    // 9 600,00 ÷ 60 = 160,00 a month: 10 400,00 against 10 500,00 (15 %).
    void deferredTaxOfAnAssetOverItsRemainingLife_data()
    {
        QTest::addColumn<qint64>("cost");
        QTest::addColumn<qint64>("taxRate");
        QTest::addColumn<qint64>("residual");
        QTest::addColumn<qint64>("impairment");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<qint64>("taxBase");
        QTest::addColumn<qint64>("carrying");
        QTest::addColumn<qint64>("deferred");
        QTest::newRow("impaired") << qint64(24000) << qint64(30) << qint64(0) << qint64(2700) << qint64(33500)
                                  << qint64(34000) << qint64(17500) << qint64(50);
        QTest::newRow("with a residual value") << qint64(12000) << qint64(15) << qint64(2400) << qint64(0)
                                               << qint64(38400) << qint64(38500) << qint64(10400) << qint64(10);
    }
    void deferredTaxOfAnAssetOverItsRemainingLife()
    {
        QFETCH(qint64, cost);
        QFETCH(qint64, taxRate);
        QFETCH(qint64, residual);
        QFETCH(qint64, impairment);
        QFETCH(qint64, result);
        QFETCH(qint64, taxBase);
        QFETCH(qint64, carrying);
        QFETCH(qint64, deferred);
        const qint64 machine = machineOf2026(cost, taxRate, residual, impairment);
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(result));
        QCOMPARE(c.taxBase, eur(taxBase));
        QCOMPARE(c.deferredTax, eur(deferred));
        const AssetRegisterRow december = AssetService(*db, QStringLiteral("Иван")).register_(2026, 12).constFirst();
        QCOMPARE(december.asset.id, machine);
        QCOMPARE(december.cost - december.accumulated, eur(carrying));
    }

    // The impaired machine's impairment reversed by 2 200,00 on 30.06.2027:
    // 17 600,00 ÷ 44 = 400,00 a month from July, 4 500,00 of depreciation in
    // 2027 and a carrying amount of 15 200,00 against a tax value of
    // 10 800,00: a liability of 440,00 where an asset of 50,00 stood, −490,00.
    void deferredTaxAfterAnImpairmentReversed()
    {
        ensureAccount(*db, QStringLiteral("709"));
        const qint64 machine = machineOf2026(24000, 30, 0, 2700);
        const AssetService assets(*db, QStringLiteral("Иван"));
        for (int month = 1; month <= 12; ++month) {
            QVERIFY(assets.accrue(2027, month, true).ok());
            if (month == 6) {
                const IdResult reversed = AssetLife(*db, QStringLiteral("Иван"))
                                              .revalue(machine, QDate(2027, 6, 30), eur(2200), QStringLiteral("709"), true);
                QVERIFY2(reversed.ok(), qPrintable(reversed.error));
            }
        }
        const TaxComputation c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(2200 - 4500));
        QCOMPARE(c.deferredTax, eur(-490));
        const AssetRegisterRow december = assets.register_(2027, 12).constFirst();
        QCOMPARE(december.cost - december.accumulated, eur(15200));
    }

    // The year's deferred tax booked as the program's own order of 31.12,
    // beside the current tax accrued on 691, as the statements show it. A
    // receivable of 12 000,00 impaired by 6 000,00 counts for the tax only
    // when it is settled or written off: the result is 4 000,00, the tax
    // 1 000,00 and the asset 600,00, so the tax expense is 400,00. A machine
    // of 24 000,00 depreciated by 4 000,00 while the tax takes 6 000,00
    // (30 %) beside sales of 40 000,00: the result 36 000,00, the tax
    // 3 400,00 and a liability of 200,00, a tax expense of 3 600,00.
    void deferredTaxBookedOnTheStatements_data()
    {
        QTest::addColumn<bool>("machine");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("deferred");
        QTest::addColumn<qint64>("taxLine");
        QTest::addColumn<qint64>("asset");
        QTest::addColumn<qint64>("liability");
        QTest::addColumn<bool>("stornoedNextYear");
        QTest::newRow("an impairment not deductible") << false << qint64(4000) << qint64(1000) << qint64(600)
                                                      << qint64(400) << qint64(600) << qint64(0) << false;
        QTest::newRow("tax depreciation faster") << true << qint64(36000) << qint64(3400) << qint64(-200)
                                                 << qint64(3600) << qint64(0) << qint64(200) << false;
        QTest::newRow("its order stornoed on 15.01.2027") << false << qint64(4000) << qint64(1000) << qint64(600)
                                                          << qint64(400) << qint64(600) << qint64(0) << true;
    }
    void deferredTaxBookedOnTheStatements()
    {
        QFETCH(bool, stornoedNextYear);
        QFETCH(bool, machine);
        QFETCH(qint64, result);
        QFETCH(qint64, tax);
        QFETCH(qint64, deferred);
        QFETCH(qint64, taxLine);
        QFETCH(qint64, asset);
        QFETCH(qint64, liability);
        if (machine)
            machineOf2026(24000, 30, 0, 0);
        else
            impairedSale();
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(result));
        QCOMPARE(c.tax, eur(tax));
        QCOMPARE(c.deferredTax, eur(deferred));
        QCOMPARE(c.deferredBooked, Money{});
        const IdResult booked = taxes().bookDeferredTax(2026);
        QVERIFY2(booked.ok(), qPrintable(booked.error));
        QCOMPARE(balance(QStringLiteral("494")), eur(deferred));
        // A storno of the next year is a deferred tax of that year: 2026
        // keeps its order, and neither year takes it as current tax.
        if (stornoedNextYear) {
            QVERIFY(DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard())
                        .storno(booked.id, QDate(2027, 1, 15))
                        .ok());
            QCOMPARE(taxes().compute(2027).deferredBooked, eur(-deferred));
            QCOMPARE(taxes().compute(2027).accrued, Money{});
            QVERIFY(!taxes().deferredTaxOrder(2026).isEmpty());
        }
        // The order is no current tax: the whole tax is still to accrue.
        c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(result));
        QCOMPARE(c.accrued, Money{});
        QCOMPARE(c.deferredBooked, eur(deferred));
        ensureAccount(*db, QStringLiteral("452"));
        const IdResult accrued = taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("452"), true);
        QVERIFY2(accrued.ok(), qPrintable(accrued.error));
        c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(result));
        QCOMPARE(c.accrued, eur(tax));
        QCOMPARE(taxes().bookDeferredTax(2026).error, QStringLiteral("Отсроченият данък за 2026 г. вече е осчетоводен."));

        const StatementForms forms(*db, QStringLiteral("Иван"));
        const FormStatement pl = forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("14200")), eur(taxLine));
        QCOMPARE(StatementForms::netResult(pl, false), eur(result - taxLine));
        const FormStatement bs = forms.balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(bs.amount(QStringLiteral("02400")), eur(asset));
        QCOMPARE(bs.amount(QStringLiteral("06200")), eur(liability));
        QCOMPARE(bs.amount(QStringLiteral("06210")), eur(liability));
        QCOMPARE(bs.amount(QStringLiteral("05600")), eur(result - taxLine));
        // The deferred tax moved no cash: the indirect method still explains
        // the operating cash the direct one gives.
        const FormStatement indirect = forms.cashFlowIndirect({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        Money explained;
        for (const char *code : {"I01", "I02", "I03", "I04", "I05", "I07", "I08", "I09", "I06"})
            explained += indirect.amount(QString::fromLatin1(code));
        QCOMPARE(explained, indirect.amount(QStringLiteral("I0T")));
    }

    // The receivable's asset of 600,00 booked for 2026, then made again: an
    // adjustment of 1 000,00 more makes it 700,00, and taken away 600,00
    // again, one order standing each time; reversed by hand it is undone.
    // Once 2026 is closed its order stays. Paid and its impairment released
    // in 2027, the asset comes back (−600,00): 494 is settled, and the
    // 2027 tax expense is 600,00 with no current tax.
    void deferredTaxMadeAgainReversedAndKept()
    {
        const auto [key, impairment] = impairedSale();
        Q_UNUSED(impairment);
        QVERIFY(taxes().bookDeferredTax(2026).ok());
        const qint64 more = addAdjustment(true, QStringLiteral("temporary"), 1000);
        QCOMPARE(taxes().compute(2026).deferredBooked, eur(600));
        QVERIFY(taxes().bookDeferredTax(2026).ok());
        QCOMPARE(taxes().compute(2026).deferredBooked, eur(700));
        QCOMPARE(balance(QStringLiteral("494")), eur(700));
        QVERIFY(taxes().removeAdjustment(more).ok());
        QVERIFY(taxes().bookDeferredTax(2026).ok());
        QCOMPARE(balance(QStringLiteral("494")), eur(600));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM deferred_tax_orders a JOIN documents d ON d.id = "
                                           "a.document_id WHERE NOT EXISTS (SELECT 1 FROM documents x WHERE "
                                           "x.storno_of = d.id)"))
                     .toInt(),
                 1);
        const QString order = taxes().deferredTaxOrder(2026);
        QVERIFY(!order.isEmpty());
        const qint64 standing =
            db->scalar(QStringLiteral("SELECT id FROM documents WHERE number = ? AND storno_of IS NULL"), {order}).toLongLong();
        QVERIFY(DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard())
                    .storno(standing, QDate(2026, 12, 31))
                    .ok());
        QCOMPARE(taxes().compute(2026).deferredBooked, Money{});
        QVERIFY(taxes().deferredTaxOrder(2026).isEmpty());
        QVERIFY(taxes().bookDeferredTax(2026).ok());

        ensureAccount(*db, QStringLiteral("123"));
        QVERIFY(ClosingService(*db, QStringLiteral("Иван")).closeYear(2026).ok());
        addAdjustment(true, QStringLiteral("temporary"), 1000);
        QCOMPARE(taxes().bookDeferredTax(2026).error,
                 QStringLiteral("Приходите и разходите за 2026 г. са приключени: отсроченият данък остава, както е "
                                "осчетоводен."));
        QCOMPARE(taxes().compute(2026).deferredBooked, eur(600));

        ensureAccount(*db, QStringLiteral("709"));
        pay(key, QDate(2027, 2, 20), eur(12000));
        QVERIFY(ReceivablesService(*db, QStringLiteral("Иван"))
                    .releaseImpairment(key, QDate(2027, 2, 28), QStringLiteral("709"), true)
                    .ok());
        TaxComputation c = taxes().compute(2027);
        QCOMPARE(c.deferredTax, eur(-600));
        QVERIFY(taxes().bookDeferredTax(2027).ok());
        QCOMPARE(balance(QStringLiteral("494")), Money{});
        c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(6000));
        QCOMPARE(c.tax, Money{});
        QCOMPARE(c.accrued, Money{});
        const StatementForms forms(*db, QStringLiteral("Иван"));
        QCOMPARE(forms.incomeStatement({QDate(2027, 1, 1), QDate(2027, 12, 31)}).amount(QStringLiteral("14200")),
                 eur(600));
        QCOMPARE(forms.balanceSheet({QDate(2027, 1, 1), QDate(2027, 12, 31)}).amount(QStringLiteral("02400")), Money{});
    }

    // A micro-enterprise under the national standards leaves the deferred
    // tax out unless it chooses otherwise; one under МСС may not.
    void microEnterpriseMayLeaveDeferredTaxOut()
    {
        impairedSale();
        db->exec(QStringLiteral("INSERT OR REPLACE INTO company (id, name, accounting_basis, size_category) VALUES (1, "
                                "'Микро ЕООД', 'НСС', 'micro')"));
        DeferredTaxChoice choice = taxes().deferredTaxChoice();
        QVERIFY(choice.mayLeaveOut && !choice.recognised && !choice.chosen);
        QCOMPARE(taxes().bookDeferredTax(2026).error,
                 QStringLiteral("Като микропредприятие по Националните счетоводни стандарти фирмата по подразбиране "
                                "не признава отсрочени данъци. За да ги признава, отбележете „Признава отсрочени "
                                "данъци“ във формата на отсрочения данък."));
        QVERIFY(taxes().setDeferredTaxRecognised(false).ok());
        QCOMPARE(taxes().bookDeferredTax(2026).error,
                 QStringLiteral("Фирмата е избрала да не признава отсрочени данъци като микропредприятие по "
                                "Националните счетоводни стандарти."));
        QVERIFY(taxes().setDeferredTaxRecognised(true).ok());
        QVERIFY(taxes().deferredTaxChoice().recognised);
        QVERIFY(taxes().bookDeferredTax(2026).ok());
        QCOMPARE(balance(QStringLiteral("494")), eur(600));
        db->exec(QStringLiteral("UPDATE company SET accounting_basis = 'МСС' WHERE id = 1"));
        choice = taxes().deferredTaxChoice();
        QVERIFY(!choice.mayLeaveOut && choice.recognised);
        QVERIFY(!taxes().setDeferredTaxRecognised(false).ok());
    }

    // A profit of 1 040,00 and goods written down by 100,00: the write-down
    // counts for the tax only when the goods leave, so the base is 1 040,00
    // and the tax 104,00; the next year half the goods are sold and half the
    // write-down is recognised.
    void writeDownOfStockCountsWhenTheGoodsLeave()
    {
        const qint64 lamps = stockItem(QStringLiteral("Лампи"));
        const IdResult bought = trade(QStringLiteral("ФП"), QDate(2026, 3, 5), lamps, 10, 50);
        QVERIFY2(bought.ok(), qPrintable(bought.error));
        loadLedger(*db, QStringLiteral("2026-06-30 МО 411/703 1040,00 Клиент ООД"));
        const IdResult down = Warehousing(*db, QStringLiteral("Иван"))
                                  .writeDown(QDate(2026, 11, 30), lamps, eur(100), QStringLiteral("609"), true);
        QVERIFY2(down.ok(), qPrintable(down.error));
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(940));
        QCOMPARE(c.taxBase, eur(1040));
        QCOMPARE(c.tax, eur(104));

        const IdResult sold = trade(QStringLiteral("ФА"), QDate(2027, 2, 10), lamps, 5, 60);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        c = taxes().compute(2027);
        // 300,00 for goods that cost 200,00 after the write-down, 250,00 before it
        QCOMPARE(c.accountingResult, eur(100));
        QCOMPARE(c.decreases, eur(50));
        QCOMPARE(c.taxBase, eur(50));
        QCOMPARE(taxes().compute(2026).taxBase, eur(1040));
    }

    // 10 lamps at 10,00, 2 sold, the 8 held written down by 8,00; the
    // customer brings the 2 back and 9 are sold in the year: the write-down
    // is spread over the 10 units, so 7,20 of it is recognised and 0,80
    // waits for the last lamp, sold the next year (ЗКПО, чл. 34, ал. 2).
    void writeDownFollowsTheUnits()
    {
        const qint64 lamps = stockItem(QStringLiteral("Лампи"));
        QVERIFY(trade(QStringLiteral("ФП"), QDate(2026, 3, 2), lamps, 10, 10).ok());
        const IdResult first = trade(QStringLiteral("ФА"), QDate(2026, 3, 10), lamps, 2, 20);
        QVERIFY(first.ok());
        QVERIFY(Warehousing(*db, QStringLiteral("Иван"))
                    .writeDown(QDate(2026, 3, 25), lamps, eur(8), QStringLiteral("609"), true)
                    .ok());
        const IdResult back = DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard())
                                  .creditNoteLines(first.id, QDate(2026, 3, 26),
                                                   {itemLine(QString(), 2 * 1000000, 20 * 1000000, lamps)},
                                                   QStringLiteral("Върната стока"));
        QVERIFY2(back.ok(), qPrintable(back.error));
        QVERIFY(trade(QStringLiteral("ФА"), QDate(2026, 4, 10), lamps, 9, 20).ok());
        const QString reversal = QStringLiteral("ЗКПО, чл. 34, ал. 2");
        QCOMPARE(adjustmentOn(2026, QStringLiteral("ЗКПО, чл. 34, ал. 1")), Money{800});
        QCOMPARE(adjustmentOn(2026, reversal), Money{-720});
        QVERIFY(trade(QStringLiteral("ФА"), QDate(2027, 1, 10), lamps, 1, 20).ok());
        QCOMPARE(adjustmentOn(2027, reversal), Money{-80});
    }

    // 10 coats at 10,00 written down by 10,00 while all are held: a unit a
    // customer brings back after it was sold since the write-down already
    // shares it, so the write-down is recognised as the units leave, net of
    // those brought back (ЗКПО, чл. 34, ал. 2). Each step is "day what
    // units": a sale, the storno of the last sale, or a return of units of
    // the last sale; the figures are what each year takes out.
    void writeDownUnitsBroughtBackCountOnce_data()
    {
        QTest::addColumn<QDate>("downDay");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<qint64>>("recognised"); // 2026, 2027, 2028
        QTest::newRow("6 sold and 2 back, the last 6 the year after")
            << QDate(2026, 12, 31) << QStringList{"2027-03-10 sale 6", "2027-04-20 back 2", "2028-03-10 sale 6"}
            << QList<qint64>{0, -400, -600};
        QTest::newRow("a sale reversed, all sold, 4 back")
            << QDate(2026, 3, 5)
            << QStringList{"2026-03-10 sale 5", "2026-03-11 storno 0", "2026-03-15 sale 10", "2026-03-20 back 4"}
            << QList<qint64>{-600, 0, 0};
    }

    void writeDownUnitsBroughtBackCountOnce()
    {
        QFETCH(QDate, downDay);
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, recognised);
        const qint64 coats = stockItem(QStringLiteral("Палта"));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2028);
        QVERIFY(trade(QStringLiteral("ФП"), QDate(2026, 3, 2), coats, 10, 10).ok());
        QVERIFY(Warehousing(*db, QStringLiteral("Иван"))
                    .writeDown(downDay, coats, eur(10), QStringLiteral("609"), true)
                    .ok());
        DocumentService documents(*db, QStringLiteral("Иван"), PostingAccounts::standard());
        qint64 lastSale = 0;
        for (const QString &step : steps) {
            const QStringList part = step.split(QLatin1Char(' '));
            const QDate day = QDate::fromString(part[0], Qt::ISODate);
            const qint64 units = part[2].toLongLong();
            IdResult done;
            if (part[1] == QLatin1String("sale"))
                lastSale = (done = trade(QStringLiteral("ФА"), day, coats, units, 20)).id;
            else if (part[1] == QLatin1String("storno"))
                done = documents.storno(lastSale, day);
            else
                done = documents.creditNoteLines(lastSale, day,
                                                 {itemLine(QString(), units * 1000000, 20 * 1000000, coats)},
                                                 QStringLiteral("Върната стока"));
            QVERIFY2(done.ok(), qPrintable(step + QStringLiteral(": ") + done.error));
        }
        for (int year = 2026; year <= 2028; ++year)
            QCOMPARE(adjustmentOn(year, QStringLiteral("ЗКПО, чл. 34, ал. 2")), Money{recognised[year - 2026]});
    }

    // A count of cups held at 11,00 finds 10 short, 4 of them within the
    // norms of natural loss: VAT of 6 × 11,00 × 20 % = 13,20 is charged on
    // the rest, and the return adds back 66,00 + 13,20 = 79,20 (ЗКПО, чл. 28,
    // ал. 2–4). A count whose whole shortage lies within the norms adds back
    // nothing; one outside them, all of it; one charged to the person
    // responsible (498) is no expense and adds nothing. A storno in the same
    // year takes it out; one dated the next year leaves the year filed as it
    // was and takes it out of its own.
    void stockShortageBeyondTheNormsAddedBack_data()
    {
        QTest::addColumn<int>("vat");
        QTest::addColumn<qint64>("withinNorms");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QDate>("stornoDay");
        QTest::addColumn<qint64>("addedBack");
        QTest::addColumn<qint64>("afterStorno");
        QTest::addColumn<qint64>("nextYear");
        const QDate sameYear(2026, 12, 31);
        const QDate nextYear(2027, 1, 15);
        QTest::newRow("4 of 10 within") << int(ShortageVat::Charged) << qint64(4000) << QStringLiteral("609")
                                        << sameYear << qint64(6600 + 1320) << qint64(0) << qint64(0);
        QTest::newRow("none within") << int(ShortageVat::Charged) << qint64(0) << QStringLiteral("609") << sameYear
                                     << qint64(11000 + 2200) << qint64(0) << qint64(0);
        QTest::newRow("all within") << int(ShortageVat::WithinNorms) << qint64(0) << QStringLiteral("609")
                                    << sameYear << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("charged to the person responsible") << int(ShortageVat::Charged) << qint64(0)
                                                           << QStringLiteral("498") << sameYear << qint64(0)
                                                           << qint64(0) << qint64(0);
        QTest::newRow("reversed the next year") << int(ShortageVat::Charged) << qint64(4000) << QStringLiteral("609")
                                                << nextYear << qint64(6600 + 1320) << qint64(6600 + 1320)
                                                << qint64(-(6600 + 1320));
    }

    void stockShortageBeyondTheNormsAddedBack()
    {
        QFETCH(int, vat);
        QFETCH(qint64, withinNorms);
        QFETCH(QString, account);
        QFETCH(QDate, stornoDay);
        QFETCH(qint64, addedBack);
        QFETCH(qint64, afterStorno);
        QFETCH(qint64, nextYear);
        ensureAccount(*db, QStringLiteral("498"));
        const qint64 cups = stockItem(QStringLiteral("Чаши"));
        QVERIFY(trade(QStringLiteral("ФП"), QDate(2026, 3, 2), cups, 100, 11).ok());
        const IdResult counted = Warehousing(*db, QStringLiteral("Иван"))
                                     .count(QDate(2026, 12, 31), cups, 1, 0, 90000, account,
                                            QStringLiteral("609"), ShortageVat(vat), withinNorms);
        QVERIFY2(counted.ok(), qPrintable(counted.error));
        const QString basis = QStringLiteral("ЗКПО, чл. 28, ал. 2–4");
        QCOMPARE(adjustmentOn(2026, basis), Money{addedBack});
        const IdResult storno = DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard())
                                    .storno(counted.id, stornoDay);
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        QCOMPARE(adjustmentOn(2026, basis), Money{afterStorno});
        QCOMPARE(adjustmentOn(2027, basis), Money{nextYear});
    }

    // A file from before the norms were recorded: 5 cups at 11,00 scrapped
    // with the user's own note. A company registered for VAT that charged
    // none on it took it as within the norms (ЗДДС, чл. 80, ал. 2), so it
    // adds nothing back; one that charged the VAT adds back 55,00 + 11,00.
    // Outside VAT nothing tells: nothing is added back and the tax screen
    // names the loss for the accountant to confirm.
    void oldLossesWithoutNormsRecorded_data()
    {
        QTest::addColumn<int>("vat");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<qint64>("addedBack");
        QTest::addColumn<int>("toConfirm");
        QTest::newRow("registered, no VAT charged") << int(ShortageVat::WithinNorms) << true << qint64(0) << 0;
        QTest::newRow("registered, VAT charged") << int(ShortageVat::Charged) << true << qint64(5500 + 1100) << 0;
        QTest::newRow("outside VAT") << int(ShortageVat::Unasked) << false << qint64(0) << 1;
    }

    void oldLossesWithoutNormsRecorded()
    {
        QFETCH(int, vat);
        QFETCH(bool, registered);
        QFETCH(qint64, addedBack);
        QFETCH(int, toConfirm);
        const qint64 cups = stockItem(QStringLiteral("Чаши"));
        QVERIFY(trade(QStringLiteral("ФП"), QDate(2026, 3, 2), cups, 100, 11).ok());
        if (!registered)
            db->exec(QStringLiteral("INSERT OR REPLACE INTO company (id, name, accounting_basis, size_category) VALUES "
                                    "(1, 'Търговец ЕООД', 'НСС', 'small')"));
        StockIssue out;
        out.date = QDate(2026, 3, 20);
        out.itemId = cups;
        out.qty = 5000;
        out.account = QStringLiteral("609");
        out.kind = QStringLiteral("scrap");
        out.lossVat = vat;
        out.note = QStringLiteral("Технологичен брак");
        const IdResult scrapped = Warehousing(*db, QStringLiteral("Иван")).issue(out);
        QVERIFY2(scrapped.ok(), qPrintable(scrapped.error));
        // As the file stood before: no record of the norms.
        db->exec(QStringLiteral("DELETE FROM stock_loss_norms"));
        QFile migration(Database::migrationResources().at(124));
        QVERIFY(migration.open(QIODevice::ReadOnly));
        const QString sql = QString::fromUtf8(migration.readAll());
        db->exec(sql.mid(sql.indexOf(QStringLiteral("INSERT INTO"))).trimmed().chopped(1));
        QCOMPARE(adjustmentOn(2026, QStringLiteral("ЗКПО, чл. 28, ал. 2–4")), Money{addedBack});
        const QList<StockLossToConfirm> named = taxes().stockLossesToConfirm(2026);
        QCOMPARE(named.size(), toConfirm);
        if (toConfirm > 0) {
            QCOMPARE(named.constFirst().cost, eur(55));
            QVERIFY(named.constFirst().reference.endsWith(QStringLiteral("Чаши")));
        }
    }

    // A receivable of 12 000,00 impaired by 6 000,00 in a year whose result
    // before the impairment is 10 000,00: the impairment counts for the tax
    // only when the receivable is written off, here after its debtor was
    // deleted from the register (ЗКПО, чл. 37, ал. 1). The write-off uses the
    // allowance first, whichever account it is written off to, so the
    // receivable costs 12 000,00 in all and the allowance ends at 0.
    void impairedReceivableCountsWhenWrittenOff_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("against the allowance") << QStringLiteral("419");
        QTest::newRow("to an expense") << QStringLiteral("699");
    }
    void impairedReceivableCountsWhenWrittenOff()
    {
        QFETCH(QString, account);
        const QString key = impairedSale().first;
        const ReceivablesService receivables(*db, QStringLiteral("Иван"));

        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(4000));
        QCOMPARE(c.adjustedResult, eur(10000));

        debtorDeleted(key, QDate(2027, 3, 20));
        const IdResult written = receivables.writeOff(key, QDate(2027, 3, 31), account, true);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(balance(QStringLiteral("419")), Money{});
        QCOMPARE(balance(QStringLiteral("411")), Money{});
        QCOMPARE(balance(QStringLiteral("695")) + balance(QStringLiteral("699")), eur(12000));
        // 2027 bears the 6 000,00 the allowance did not cover, and the
        // impairment of 2026 is recognised: −12 000,00 for the tax.
        c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(-6000));
        QCOMPARE(c.adjustedResult, eur(-12000));
        QCOMPARE(taxes().compute(2026).adjustedResult, eur(10000));
    }

    // An invoice of 9 600,00 (8 000,00 and VAT) due 09.04.2026, impaired by
    // 4 800,00 at 31.12.2026; 3 000,00 paid in 2027 and the rest written off
    // as uncollectible on 20.12.2027 beside 5 000,00 of sales: 2027 books
    // 3 200,00. Neither the impairment nor the 1 800,00 the write-off
    // charged counts before a circumstance of ЗКПО, чл. 37, ал. 1: 2027 is
    // taxed on 5 000,00, and the 6 600,00 counts in the year of the
    // circumstance: the five years from the due date run out in 2031, a
    // court decision may come sooner, and one given before the write-off
    // lets 2027 count it at once. Written off as a claim of rent, its three
    // years (ЗЗД, чл. 111) run out on 09.04.2029.
    void receivableWrittenOffBeforeTheLimitation_data()
    {
        QTest::addColumn<QDate>("courtOn");
        QTest::addColumn<int>("limitationYears");
        QTest::addColumn<qint64>("adjusted2027");
        QTest::addColumn<int>("recognisedIn");
        QTest::newRow("no circumstance yet") << QDate() << 5 << qint64(5000) << 2031;
        QTest::newRow("a court decision in 2028") << QDate(2028, 3, 15) << 5 << qint64(5000) << 2028;
        QTest::newRow("a court decision before the write-off") << QDate(2027, 12, 10) << 5 << qint64(-1600) << 2027;
        QTest::newRow("a claim of rent, three years") << QDate() << 3 << qint64(5000) << 2029;
    }
    void receivableWrittenOffBeforeTheLimitation()
    {
        QFETCH(QDate, courtOn);
        QFETCH(int, limitationYears);
        QFETCH(qint64, adjusted2027);
        QFETCH(int, recognisedIn);
        for (const char *code : {"419", "695", "699", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        for (int year = 2026; year <= 2031; ++year)
            PeriodService(*db, QStringLiteral("Иван")).ensureYear(year);
        const QString key = serviceInvoice(*db, QStringLiteral("Иван"), QDate(2026, 3, 9), 8000);
        const ReceivablesService receivables(*db, QStringLiteral("Иван"));
        QVERIFY(receivables.impair(key, eur(4800), QDate(2026, 12, 31), QStringLiteral("695"), QStringLiteral("419"), true)
                    .ok());
        pay(key, QDate(2027, 5, 20), eur(3000));
        loadLedger(*db, QStringLiteral("2027-06-30 МО 503/703 5000,00"));
        if (courtOn.isValid())
            QVERIFY(taxes().setReceivableGround(key, QStringLiteral("court"), courtOn).ok());
        QCOMPARE(receivables.writeOff(key, QDate(2027, 12, 20), QStringLiteral("699"), true, 4).error,
                 QStringLiteral("Давността на вземането е 5 години (ЗЗД, чл. 110) или 3 години (ЗЗД, чл. 111)."));
        const IdResult written =
            receivables.writeOff(key, QDate(2027, 12, 20), QStringLiteral("699"), true, limitationYears);
        QVERIFY2(written.ok(), qPrintable(written.error));

        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(3200));
        QCOMPARE(c.adjustedResult, eur(8000));
        c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(3200));
        QCOMPARE(c.adjustedResult, eur(adjusted2027));
        QCOMPARE(c.tax, eur(std::max<qint64>(adjusted2027, 0) / 10));
        for (int year = 2028; year <= 2031; ++year) {
            c = taxes().compute(year);
            QCOMPARE(c.adjustedResult - c.accountingResult, eur(year == recognisedIn ? -6600 : 0));
        }
    }

    // A claim of three years (ЗЗД, чл. 111) due 30.12.2025, impaired by
    // 4 800,00 at 31.12.2026, 3 000,00 paid and the rest written off in
    // 2027: its limitation would end on Saturday 30.12.2028, and so ends on
    // the next working day, 02.01.2029 (ЗЗД, чл. 72, ал. 2; 31.12 is a
    // Sunday and 01.01 a holiday). The return of 2029, not of 2028, takes
    // the 6 600,00 off, with 660,00 of the deferred tax asset. Due a day
    // earlier, it ends on Friday 29.12.2028 and counts in 2028, unless that
    // Friday is made a day off.
    void limitationEndingOnADayOff_data()
    {
        QTest::addColumn<QDate>("invoiceOn");
        QTest::addColumn<QString>("extraDayOff");
        QTest::addColumn<int>("recognisedIn");
        QTest::addColumn<QDate>("dueOn");
        QTest::addColumn<int>("years");
        QTest::addColumn<QDate>("endsOn");
        QTest::newRow("ends on a Saturday") << QDate(2025, 11, 30) << QString() << 2029 << QDate() << 3 << QDate(2029, 1, 2);
        QTest::newRow("ends on a Friday") << QDate(2025, 11, 29) << QString() << 2028 << QDate() << 3 << QDate(2028, 12, 29);
        QTest::newRow("ends on a Friday made a day off")
            << QDate(2025, 11, 29) << QStringLiteral("2028-12-29") << 2029 << QDate() << 3 << QDate(2029, 1, 2);
        // Due on a day off, the claim is payable, and the limitation starts,
        // on the next working day.
        // 01.01.2023 and 01.01.2028 fall on a Sunday and a Saturday, so 02.01.2023
        // and 03.01.2028 are days off (КТ, чл. 154, ал. 2), and 26.12.2026 on a
        // Saturday makes 28.12.2026 one.
        QTest::newRow("due on a Wednesday")
            << QDate(2025, 11, 29) << QString() << 2028 << QDate(2023, 12, 13) << 5 << QDate(2028, 12, 13);
        QTest::newRow("due on Saturday 31.12.2022")
            << QDate(2025, 11, 29) << QString() << 2028 << QDate(2022, 12, 31) << 5 << QDate(2028, 1, 4);
        QTest::newRow("due on Christmas Eve")
            << QDate(2025, 11, 29) << QString() << 2029 << QDate(2026, 12, 24) << 3 << QDate(2029, 12, 31);
        QTest::newRow("due on 29.02") << QDate(2025, 11, 29) << QString() << 2029 << QDate(2024, 2, 29) << 5
                                      << QDate(2029, 2, 28);
    }
    void limitationEndingOnADayOff()
    {
        QFETCH(QDate, invoiceOn);
        QFETCH(QString, extraDayOff);
        QFETCH(int, recognisedIn);
        QFETCH(QDate, dueOn);
        QFETCH(int, years);
        QFETCH(QDate, endsOn);
        if (!extraDayOff.isEmpty()) {
            const IdResult set = LegalParamService(*db, QStringLiteral("Иван"))
                                     .set(QStringLiteral("calendar.extra_nonworking"), QDate(2028, 1, 1), extraDayOff,
                                          QString());
            QVERIFY2(set.ok(), qPrintable(set.error));
        }
        for (const char *code : {"419", "695", "699", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        for (int year = 2025; year <= 2029; ++year)
            PeriodService(*db, QStringLiteral("Иван")).ensureYear(year);
        const QString key = serviceInvoice(*db, QStringLiteral("Иван"), invoiceOn, 8000);
        const ReceivablesService receivables(*db, QStringLiteral("Иван"));
        QVERIFY(receivables.impair(key, eur(4800), QDate(2026, 12, 31), QStringLiteral("695"), QStringLiteral("419"), true)
                    .ok());
        pay(key, QDate(2027, 5, 20), eur(3000));
        const IdResult written = receivables.writeOff(key, QDate(2027, 12, 20), QStringLiteral("699"), true, years);
        QVERIFY2(written.ok(), qPrintable(written.error));
        if (dueOn.isValid())
            db->exec(QStringLiteral("UPDATE receivable_write_offs SET due_date = ? WHERE document_id = ?"),
                     {dueOn.toString(Qt::ISODate), written.id});
        const QList<WriteOffAwaiting> awaiting = taxes().writeOffsAwaiting(2027);
        QCOMPARE(awaiting.size(), 1);
        QCOMPARE(awaiting.at(0).recognisedOn, endsOn);
        for (int year = 2028; year <= 2029; ++year) {
            const TaxComputation c = taxes().compute(year);
            Money row;
            for (const TaxAdjustment &a : c.adjustments)
                if (a.title == QStringLiteral("Обезценка на вземания, отписани или възстановени през годината"))
                    row += a.amount;
            QCOMPARE(row, eur(year == recognisedIn ? 6600 : 0));
            QCOMPARE(c.deferredTax, eur(year == recognisedIn ? -660 : 0));
        }
    }

    // The receivable of 12 000,00 impaired by 6 000,00 in 2026 and written
    // off to 699 on 31.03.2027, its debtor deleted from the register on
    // 20.03.2027, is found paid after all: the write-off is
    // reversed by a storno of 15.01.2028. 2027, already declared, keeps its
    // −6 000,00 booked and −12 000,00 for the tax; 2028 takes the reversal:
    // +6 000,00 booked, and the allowance of 6 000,00 stands unrecognised
    // again, +12 000,00 for the tax. The receivable and its allowance are
    // back: 411 12 000,00, 419 −6 000,00, and 699 nets to nothing. The same
    // storno within 2027 leaves 2027 as if nothing was written off.
    void writeOffReversedInALaterYear_data()
    {
        QTest::addColumn<QDate>("stornoOn");
        QTest::addColumn<qint64>("booked2027");
        QTest::addColumn<qint64>("taxed2027");
        QTest::newRow("in the next year") << QDate(2028, 1, 15) << qint64(-6000) << qint64(-12000);
        QTest::newRow("in the same year") << QDate(2027, 6, 30) << qint64(0) << qint64(0);
    }
    void writeOffReversedInALaterYear()
    {
        QFETCH(QDate, stornoOn);
        QFETCH(qint64, booked2027);
        QFETCH(qint64, taxed2027);
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2028);
        const QString key = impairedSale().first;
        debtorDeleted(key, QDate(2027, 3, 20));
        const IdResult written =
            ReceivablesService(*db, QStringLiteral("Иван")).writeOff(key, QDate(2027, 3, 31), QStringLiteral("699"), true);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(taxes().compute(2027).adjustedResult, eur(-12000));
        const IdResult storno =
            DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard()).storno(written.id, stornoOn);
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        QCOMPARE(balance(QStringLiteral("411")), eur(12000));
        QCOMPARE(balance(QStringLiteral("419")), eur(-6000));
        QCOMPARE(balance(QStringLiteral("699")), Money{});
        QCOMPARE(taxes().compute(2026).adjustedResult, eur(10000));
        TaxComputation c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(booked2027));
        QCOMPARE(c.adjustedResult, eur(taxed2027));
        if (stornoOn.year() == 2028) {
            c = taxes().compute(2028);
            QCOMPARE(c.accountingResult, eur(6000));
            QCOMPARE(c.adjustedResult, eur(12000));
        }
    }

    // A receivable of 12 000,00 (10 000,00 and VAT) sold on 02.03.2026,
    // impaired by 4 000,00 on 30.06.2026 and written off to 699 on
    // 30.11.2026, its debtor deleted from the register on 20.11.2026: the
    // allowance takes 4 000,00 and 699 the other 8 000,00.
    // The write-off recognises the impairment of its own year (ЗКПО, чл. 34
    // and чл. 37), so 2026 adds back nothing: −2 000,00 booked and for the
    // tax. Reversed on 15.12.2026, the year is as if only the impairment was
    // booked: 6 000,00, and 10 000,00 for the tax. Reversed on 15.01.2027,
    // 2026 stands and 2027 takes the 8 000,00 back, with the 4 000,00 of the
    // allowance unrecognised again: 12 000,00 for the tax.
    void writeOffOfAPartImpairmentReversed_data()
    {
        QTest::addColumn<QDate>("stornoOn");
        QTest::addColumn<qint64>("booked2026");
        QTest::addColumn<qint64>("taxed2026");
        QTest::addColumn<qint64>("booked2027");
        QTest::addColumn<qint64>("taxed2027");
        QTest::newRow("never") << QDate() << qint64(-2000) << qint64(-2000) << qint64(0) << qint64(0);
        QTest::newRow("in the same year") << QDate(2026, 12, 15) << qint64(6000) << qint64(10000) << qint64(0)
                                          << qint64(0);
        QTest::newRow("in the next year") << QDate(2027, 1, 15) << qint64(-2000) << qint64(-2000) << qint64(8000)
                                          << qint64(12000);
    }
    void writeOffOfAPartImpairmentReversed()
    {
        QFETCH(QDate, stornoOn);
        QFETCH(qint64, booked2026);
        QFETCH(qint64, taxed2026);
        QFETCH(qint64, booked2027);
        QFETCH(qint64, taxed2027);
        const QString key = receivable();
        DocumentService docs(*db, QStringLiteral("Иван"), PostingAccounts::standard());
        const ReceivablesService receivables(*db, QStringLiteral("Иван"));
        QVERIFY(receivables.impair(key, eur(4000), QDate(2026, 6, 30), QStringLiteral("695"), QStringLiteral("419"), true)
                    .ok());
        debtorDeleted(key, QDate(2026, 11, 20));
        const IdResult written = receivables.writeOff(key, QDate(2026, 11, 30), QStringLiteral("699"), true);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(balance(QStringLiteral("699")), eur(8000));
        QCOMPARE(balance(QStringLiteral("419")), Money{});
        if (stornoOn.isValid()) {
            const IdResult storno = docs.storno(written.id, stornoOn);
            QVERIFY2(storno.ok(), qPrintable(storno.error));
            QCOMPARE(balance(QStringLiteral("411")), eur(12000));
            QCOMPARE(balance(QStringLiteral("419")), eur(-4000));
        }
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(booked2026));
        QCOMPARE(c.adjustedResult, eur(taxed2026));
        c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(booked2027));
        QCOMPARE(c.adjustedResult, eur(taxed2027));
    }

    // The same receivable of 12 000,00 (10 000,00 and VAT), impaired by
    // 6 000,00 on 30.12.2026, then paid in part on 10.02.2027 and written
    // off to 699 on 31.03.2027 (its debtor deleted from the register on
    // 20.03.2027), or its impairment reversed on 15.02.2027.
    // 2026 always adds the 6 000,00 back: 4 000,00 booked, 10 000,00 for
    // the tax. In 2027:
    // - paid 3 000,00: the allowance covers 6 000,00 of the 9 000,00 left,
    //   699 bears 3 000,00; the tax takes off the 6 000,00 as well:
    //   −3 000,00 booked, −9 000,00 for the tax;
    // - paid 8 000,00: 4 000,00 is left and the allowance covers it; the
    //   2 000,00 of it no longer needed is reversed: +2 000,00 booked, and
    //   the 6 000,00 recognised give −4 000,00 for the tax (over the two
    //   years 6 000,00, the 10 000,00 less the 4 000,00 lost);
    // - the impairment reversed: +6 000,00 booked, 0,00 for the tax.
    // The income statement of 2026 shows the 6 000,00 on 10420, the
    // impairments of current assets, however 2027 ends it; 2027 takes back
    // there what it reverses (2 000,00 or 6 000,00), and the 3 000,00 lost
    // beyond the allowance is another expense.
    void impairedReceivableInTheNextYear_data()
    {
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<qint64>("booked");
        QTest::addColumn<qint64>("taxed");
        QTest::addColumn<qint64>("receivable");
        QTest::addColumn<qint64>("impairedNextYear"); // 10420 of 2027
        QTest::addColumn<qint64>("otherNextYear");    // 10500 of 2027
        QTest::newRow("paid in part, then written off") << qint64(3000) << false << qint64(-3000) << qint64(-9000)
                                                        << qint64(0) << qint64(0) << qint64(3000);
        QTest::newRow("paid above the unimpaired part, then written off")
            << qint64(8000) << false << qint64(2000) << qint64(-4000) << qint64(0) << qint64(-2000) << qint64(0);
        QTest::newRow("impairment reversed") << qint64(0) << true << qint64(6000) << qint64(0) << qint64(12000)
                                             << qint64(-6000) << qint64(0);
    }
    void impairedReceivableInTheNextYear()
    {
        QFETCH(qint64, paid);
        QFETCH(bool, reversed);
        QFETCH(qint64, booked);
        QFETCH(qint64, taxed);
        QFETCH(qint64, receivable);
        QFETCH(qint64, impairedNextYear);
        QFETCH(qint64, otherNextYear);
        const auto [key, impairment] = impairedSale();
        DocumentService docs(*db, QStringLiteral("Иван"), PostingAccounts::standard());
        const ReceivablesService receivables(*db, QStringLiteral("Иван"));
        if (paid > 0)
            pay(key, QDate(2027, 2, 10), eur(paid));
        if (reversed) {
            const IdResult storno = docs.storno(impairment, QDate(2027, 2, 15));
            QVERIFY2(storno.ok(), qPrintable(storno.error));
        } else {
            debtorDeleted(key, QDate(2027, 3, 20));
            const IdResult written = receivables.writeOff(key, QDate(2027, 3, 31), QStringLiteral("699"), true);
            QVERIFY2(written.ok(), qPrintable(written.error));
        }
        QCOMPARE(balance(QStringLiteral("419")), Money{});
        QCOMPARE(balance(QStringLiteral("411")), eur(receivable));
        QCOMPARE(taxes().compute(2026).adjustedResult, eur(10000));
        const TaxComputation c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(booked));
        QCOMPARE(c.adjustedResult, eur(taxed));

        const StatementForms forms(*db, QStringLiteral("Иван"));
        const FormStatement pl2026 = forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl2026.amount(QStringLiteral("10420")), eur(6000));
        QCOMPARE(pl2026.amount(QStringLiteral("10500")), Money{});
        QCOMPARE(pl2026.amount(QStringLiteral("10400")), eur(6000));
        const FormStatement pl2027 = forms.incomeStatement({QDate(2027, 1, 1), QDate(2027, 12, 31)});
        QCOMPARE(pl2027.amount(QStringLiteral("10420")), eur(impairedNextYear));
        QCOMPARE(pl2027.amount(QStringLiteral("10500")), eur(otherNextYear));
        QCOMPARE(StatementForms::netResult(pl2027, false), eur(booked));
    }

    // An invoice of 10 000,00 + VAT impaired by 6 000,00 on 30.12.2026 is
    // paid whole, 12 000,00, on 20.02.2027: the impairment takes nothing of
    // it any more and its allowance waits to be released. Released to 709 on
    // 28.02.2027, by the program or by a memorial order typed by hand, the
    // 6 000,00 of income take back an expense the tax never recognised
    // (ЗКПО, чл. 34, ал. 2): 2026 adjusts to 10 000,00 and 2027 to 0,00, not
    // to the 6 000,00 booked; the deferred tax asset of 600,00 of 2026 goes.
    void releasedAllowanceIsNotTaxedAgain_data()
    {
        QTest::addColumn<bool>("byProgram");
        QTest::newRow("released by the program") << true;
        QTest::newRow("released by a memorial order") << false;
    }
    void releasedAllowanceIsNotTaxedAgain()
    {
        QFETCH(bool, byProgram);
        const QString key = impairedSale().first;
        const ReceivablesService receivables(*db, QStringLiteral("Иван"));
        QCOMPARE(receivables.impaired(key), eur(6000));
        QCOMPARE(receivables.releasable(key), Money{});
        ensureAccount(*db, QStringLiteral("709"));
        pay(key, QDate(2027, 2, 20), eur(12000));
        QCOMPARE(receivables.impaired(key), Money{});
        QCOMPARE(receivables.releasable(key), eur(6000));
        QList<ReleasableImpairment> offered = receivables.releasableImpairments();
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().item.key, key);
        QCOMPARE(offered.first().allowance, eur(6000));
        if (byProgram) {
            const IdResult released = receivables.releaseImpairment(key, QDate(2027, 2, 28), QStringLiteral("709"), true);
            QVERIFY2(released.ok(), qPrintable(released.error));
            QCOMPARE(receivables.releasable(key), Money{});
            QCOMPARE(receivables.releaseImpairment(key, QDate(2027, 2, 28), QStringLiteral("709"), true).error,
                     QStringLiteral("По %1 няма обезценка за възстановяване: вземането още не е платено или "
                                    "обезценката вече е възстановена.")
                         .arg(offered.first().item.reference()));
        } else {
            loadLedger(*db, QStringLiteral("2027-02-28 МО 419/709 6000,00\n"));
        }
        QVERIFY(receivables.releasableImpairments().isEmpty());
        QCOMPARE(balance(QStringLiteral("419")), Money{});
        const TaxComputation before = taxes().compute(2026);
        QCOMPARE(before.adjustedResult, eur(10000));
        QCOMPARE(before.deferredTax, eur(600));
        const TaxComputation c = taxes().compute(2027);
        QCOMPARE(c.accountingResult, eur(6000));
        QCOMPARE(c.decreases, eur(6000));
        QCOMPARE(c.adjustedResult, Money{});
        QCOMPARE(c.deferredTax, eur(-600));
    }

    // One employee hired on 01.01.2026 at 2 400,00 with 20 days of leave a
    // year, none taken, and a service sold for 30 000,00; the program books
    // the provision for the unused leave on 31.12.2026. A day of leave is
    // paid at the gross of a day of the month before (КТ, чл. 177):
    // December 2026 has 20 working days (24, 25 and 28 December are off),
    // so 120,00 a day and 2 400,00 for the 20 days; the year of service is
    // complete only at its end, so no seniority pay yet. The employer's
    // 19,42 % falls on what a month insures at most, 2 300,00 (КСО, чл. 6,
    // ал. 3): 446,66, 2 846,66 in all. The provision is no tax expense of
    // 2026 (ЗКПО, чл. 41, ал. 1): added back, the adjusted result is the
    // 30 000,00 sold, and the deferred tax asset is 284,67. The income
    // statement names the pay as compensated absences (10311). The leave
    // paid from the provision in 2027 is deducted then (ал. 2). A first
    // order reversed by its storno and booked again counts once. A further
    // 500,00 the accountant provides by hand on the provision's account
    // (604/424) is as much a provision for unused leave (чл. 41 holds for
    // any): 10311 is 2 900,00, the return adds back 3 346,66, the adjusted
    // result is 30 000,00 and the deferred tax asset 334,67. In 2027 the
    // 2 846,66 paid is deducted and 500,00 still stands.
    void leaveProvisionCountsWhenPaid()
    {
        db = openCompany();
        for (const char *code : {"424", "461", "604", "605", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2027);
        hireFor2026(QStringLiteral("Петър Петров"), 2400);
        loadLedger(*db, QStringLiteral("2026-06-30 МО 411/703 30000,00 Клиент ООД\n"));
        const auto accrue = [&] {
            return HrService(*db, chief).accrueLeaveProvision(2026, QDate(2026, 12, 31), QStringLiteral("604"),
                                                              QStringLiteral("605"), QStringLiteral("424"), true);
        };
        const IdResult first = accrue();
        QVERIFY2(first.ok(), qPrintable(first.error));
        const IdResult undone = DocumentService(*db, chief, PostingAccounts::standard()).storno(first.id, QDate(2026, 12, 31));
        QVERIFY2(undone.ok(), qPrintable(undone.error));
        const IdResult provision = accrue();
        QVERIFY2(provision.ok(), qPrintable(provision.error));
        loadLedger(*db, QStringLiteral("2026-12-31 МО 604/424 500,00\n: Допълнителна провизия за отпуски\n"));
        const auto booked = [&](const QString &expense) {
            return Money{db->scalar(QStringLiteral("SELECT SUM(amount_cents) FROM entries WHERE document_id = ? AND "
                                                   "debit_code = ?"),
                                    {provision.id, expense})
                             .toLongLong()};
        };
        const Money pay = booked(QStringLiteral("604"));
        const Money contributions = booked(QStringLiteral("605"));
        QCOMPARE(pay, eur(2400));
        QCOMPARE(contributions, Money{44666});
        const Money provided = pay + contributions;
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(29500) - provided);
        QCOMPARE(c.adjustedResult, eur(30000));
        QCOMPARE(c.deferredTax, Money{33467});
        const auto row = std::find_if(c.adjustments.cbegin(), c.adjustments.cend(), [](const TaxAdjustment &a) {
            return a.basis == QStringLiteral("ЗКПО, чл. 41, ал. 1");
        });
        QVERIFY(row != c.adjustments.cend());
        QVERIFY(row->increase && row->automatic);
        QCOMPARE(row->kind, QStringLiteral("temporary"));
        QCOMPARE(row->amount, Money{334666});
        const FormStatement pl =
            StatementForms(*db, chief).incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("10311")), eur(2900));
        QCOMPARE(pl.amount(QStringLiteral("10310")), eur(2900));

        // The leave taken and paid in 2027 from the provision.
        loadLedger(*db, QStringLiteral("2027-03-31 МО 424/421 2400,00\n+ 424/461 446,66\n"));
        const TaxComputation paid = taxes().compute(2027);
        QCOMPARE(paid.accountingResult, Money{});
        QCOMPARE(paid.decreases, provided);
        QCOMPARE(paid.adjustedResult, -provided);
        QCOMPARE(paid.deferredTax, Money{-28467});
        QCOMPARE(taxes().compute(2026).adjustedResult, eur(30000));
    }

    // A company that books the provision only by hand, never by the
    // program's order: 604/424 2 000,00 and 605/424 372,20 on the chart's
    // account for the unused leave, or on the revenue agency's 423. Sales of
    // 30 000,00 give a result of 27 627,80; the provision is added back
    // (ЗКПО, чл. 41, ал. 1): 30 000,00 and a tax of 3 000,00.
    void leaveProvisionBookedOnlyByHand_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("name");
        QTest::newRow("424 named for the leave") << QStringLiteral("424")
                                                 << QStringLiteral("Задължения по неизползвани отпуски");
        QTest::newRow("the revenue agency's 423") << QStringLiteral("423") << QStringLiteral("Провизии");
    }
    void leaveProvisionBookedOnlyByHand()
    {
        QFETCH(QString, account);
        QFETCH(QString, name);
        for (const QString &code : {QStringLiteral("604"), QStringLiteral("605"), QStringLiteral("703"), account})
            ensureAccount(*db, code);
        db->exec(QStringLiteral("UPDATE accounts SET name = ? WHERE code = ?"), {name, account});
        loadLedger(*db, QStringLiteral("2026-06-30 МО 411/703 30000,00 Клиент ООД\n"
                                       "2026-12-31 МО 604/%1 2000,00\n: Провизия за неизползвани отпуски\n"
                                       "2026-12-31 МО 605/%1 372,20\n: Осигуровки върху провизията\n")
                            .arg(account));
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, Money{2762780});
        QCOMPARE(c.adjustedResult, eur(30000));
        QCOMPARE(c.tax, eur(3000));
        QCOMPARE(c.deferredTax, Money{23722});
    }

    // A file of the version before knew the provision's orders by their
    // basis and notes: after the upgrade its order of 31.12.2026 (2 400,00
    // pay and 466,08 contributions on 424) and the storno of a first one
    // still count, on 10311 and as the return's row for чл. 41, ал. 1.
    void leaveProvisionOfAnOlderFileStaysCounted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("older.bmk"));
        const int before =
            int(Database::migrationResources().indexOf(QStringLiteral(":/sql/116_leave_provision_records.sql")));
        QVERIFY(before > 0);
        test::buildFileAtVersion(path, before);
        {
            Database raw(QStringLiteral("leave-provision-old"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            const QString basis = QStringLiteral("Провизия за неизползвани отпуски към 31.12.2026");
            const auto order = [&](const QString &number, const QString &basis, const QVariant &stornoOf,
                                   const QString &prefix, int sign) {
                const qint64 id = raw.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, "
                                                          "basis, storno_of, status) VALUES ('МО', 'memo', ?, "
                                                          "'2026-12-31', ?, ?, 'draft')"),
                                           {number, basis, stornoOf})
                                      .lastInsertId()
                                      .toLongLong();
                raw.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                        "amount_cents, note) VALUES (?, 1, '604', '424', ?, ?), (?, 2, '605', '424', ?, ?)"),
                         {id, sign * 240000, prefix + QStringLiteral("Възнаграждения за неизползвани отпуски"), id,
                          sign * 46608, prefix + QStringLiteral("Осигуровки върху неизползвани отпуски")});
                raw.exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
                return id;
            };
            const qint64 first = order(QStringLiteral("1"), basis, QVariant(), QString(), 1);
            order(QStringLiteral("2"), QStringLiteral("Сторно на МО 1"), first, QStringLiteral("Сторно: "), -1);
            order(QStringLiteral("3"), basis, QVariant(), QString(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("leave-provision-old"));
        db = Database::open(path);
        for (const char *code : {"424", "604", "605"})
            ensureAccount(*db, QString::fromLatin1(code));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'entries_leave_provision'"))
                     .toInt(),
                 0);
        const FormStatement pl =
            StatementForms(*db, QStringLiteral("Иван")).incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("10311")), eur(2400));
        const TaxComputation c = taxes().compute(2026);
        const auto row = std::find_if(c.adjustments.cbegin(), c.adjustments.cend(), [](const TaxAdjustment &a) {
            return a.basis == QStringLiteral("ЗКПО, чл. 41, ал. 1");
        });
        QVERIFY(row != c.adjustments.cend());
        QCOMPARE(row->amount, Money{286608});
        db.reset();
    }

    // Two employees hired on 01.01.2026, 2 000,00 and 1 500,00, 20 days of
    // leave a year. The provision of 31.12.2026 is 20 days of each at
    // December's 100,00 and 75,00 a day: 2 000,00 + 388,40 and 1 500,00 +
    // 291,30, 4 179,70 on 424. In 2027 the first takes 30 days, paid by the
    // payroll as any pay; the second leaves on 31.03.2027 and his 2026 days
    // are paid out of the provision (Дт 424 / Кт 421 1 500,00, Дт 424 / Кт
    // 461 291,30). At 31.12.2027 the leaver is owed nothing, and the first
    // has 10 days of 2027 left, at December 2027's 100,60 a day (2 012,00
    // with the seniority pay of his first year, over 20 working days):
    // 1 006,00 + 195,37. The provision still holds 2 388,40 of 2026, so the
    // order of 2027 reverses what is no longer needed, 994,00 and 193,03,
    // and 424 holds the 1 201,37 owed. For the tax of 2027 the 1 791,30 paid
    // and the 1 187,03 reversed are both deducted (ЗКПО, чл. 41, ал. 2 and
    // 4): they were added back in 2026.
    void leaveProvisionOverTwoYearEnds()
    {
        db = openCompany();
        for (const char *code : {"424", "461", "604", "605", "703"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, QStringLiteral("Иван")).ensureYear(2027);
        const qint64 first = hireFor2026(QStringLiteral("Петър Петров"), 2000);
        const qint64 leaver = hireFor2026(QStringLiteral("Иван Иванов"), 1500);
        const HrService hr(*db, chief);
        const auto accrue = [&](int year) {
            const IdResult done = hr.accrueLeaveProvision(year, QDate(year, 12, 31), QStringLiteral("604"),
                                                          QStringLiteral("605"), QStringLiteral("424"), true);
            if (!done.ok())
                qFatal("provision: %s", qPrintable(done.error));
            return done.id;
        };
        accrue(2026);
        QCOMPARE(postedBalance(*db, QStringLiteral("424")), Money{-417970});
        Absence leave;
        leave.employeeId = first;
        leave.kind = QStringLiteral("paid_leave");
        leave.from = QDate(2027, 2, 1);
        leave.to = QDate(2027, 3, 15);
        const IdResult taken = hr.addAbsence(leave);
        QVERIFY2(taken.ok(), qPrintable(taken.error));
        Employee gone = PayrollService(*db, chief).employees().at(1);
        QCOMPARE(gone.id, leaver);
        gone.leftOn = QDate(2027, 3, 31);
        QVERIFY(PayrollService(*db, chief).saveEmployee(gone).ok());
        loadLedger(*db, QStringLiteral("2027-03-31 МО 424/421 1500,00\n+ 424/461 291,30\n"));
        QCOMPARE(hr.leave(2027, QDate(2027, 12, 31)).at(0).used, 30);

        const qint64 order = accrue(2027);
        QSqlQuery lines = db->exec(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM "
                                                  "entries WHERE document_id = ? ORDER BY line_no"),
                                   {order});
        QStringList booked;
        while (lines.next())
            booked << lines.value(0).toString();
        QCOMPARE(booked, (QStringList{"424/604 99400", "424/605 19303"}));
        QCOMPARE(postedBalance(*db, QStringLiteral("424")), Money{-120137});
        const TaxComputation c = taxes().compute(2027);
        const auto row = [&](const QString &basis) {
            for (const TaxAdjustment &a : c.adjustments) {
                if (a.basis == basis)
                    return a.increase ? a.amount : -a.amount;
            }
            return Money{};
        };
        QCOMPARE(row(QStringLiteral("ЗКПО, чл. 41, ал. 1")), Money{});
        QCOMPARE(row(QStringLiteral("ЗКПО, чл. 41, ал. 4")), Money{-118703});
        QCOMPARE(row(QStringLiteral("ЗКПО, чл. 41, ал. 2")), Money{-179130});
    }

    // A machine of 12 000,00 bought on 15.01.2026 (15 % on both plans,
    // category VII: 150,00 a month from February) and a service sold for
    // 20 000,00; February (and March) depreciated, then the machine is out
    // of use, the tax depreciation asked to stop too: April to September, or
    // from March until further notice. The tax plan runs on for twelve
    // months in a row out of use (ЗКПО, чл. 59): 2026 claims all eleven
    // months, 1 650,00, and adjusts to 18 350,00 either way. Out of use from
    // March on, the twelve months end in February 2027: 2027 claims January
    // and February, 300,00, takes the 1 800,00 of the twelve months back, and
    // claims nothing from March.
    void assetOutOfUseKeepsItsTaxDepreciation_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<qint64>("depreciation2026");
        QTest::addColumn<qint64>("takenBack2027");
        QTest::newRow("April to September") << QDate(2026, 4, 1) << QDate(2026, 9, 30) << qint64(750) << qint64(0);
        QTest::newRow("from March until further notice") << QDate(2026, 3, 1) << QDate() << qint64(150) << qint64(1800);
    }
    void assetOutOfUseKeepsItsTaxDepreciation()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(qint64, depreciation2026);
        QFETCH(qint64, takenBack2027);
        const qint64 machine = idleMachine();
        const AssetService assets(*db, QStringLiteral("Иван"));
        for (int month = 2; month < from.month(); ++month)
            QVERIFY(assets.accrue(2026, month, true).ok());
        const IdResult idle =
            AssetLife(*db, QStringLiteral("Иван")).suspend(machine, from, until, true, QStringLiteral("без поръчки"));
        QVERIFY2(idle.ok(), qPrintable(idle.error));
        for (int month = from.month(); month <= 12; ++month)
            QVERIFY(assets.accrue(2026, month, true).ok());
        TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(20000 - depreciation2026));
        QCOMPARE(c.adjustments.at(0).title, QStringLiteral("Счетоводни разходи за амортизация"));
        QCOMPARE(c.adjustments.at(0).amount, eur(depreciation2026));
        QCOMPARE(c.adjustments.at(1).title, QStringLiteral("Годишни данъчни амортизации"));
        QCOMPARE(c.adjustments.at(1).amount, eur(1650));
        QCOMPARE(c.adjustedResult, eur(18350));

        for (int month = 1; month <= 12; ++month)
            assets.accrue(2027, month, true);
        c = taxes().compute(2027);
        const auto row = [&](const QString &basis) {
            for (const TaxAdjustment &a : std::as_const(c.adjustments)) {
                if (a.basis == basis)
                    return a.amount;
            }
            return Money{};
        };
        QCOMPARE(row(QStringLiteral("ЗКПО, чл. 59")), eur(takenBack2027));
        QCOMPARE(row(QStringLiteral("ЗКПО, чл. 54, ал. 1")), eur(takenBack2027 > 0 ? 300 : 1800));
        // The tax value is restored by the twelve months taken back.
        const QList<AssetRegisterRow> register2027 = assets.register_(2027, 12);
        QCOMPARE(register2027.constFirst().taxAccumulated,
                 eur(takenBack2027 > 0 ? 1650 + 300 - 1800 : 1650 + 1800));
    }

    // The same machine, depreciated in February, is out of use from March
    // until further notice and sold while still out of use. Sold on
    // 20.10.2026, before the twelve months are over, it leaves the tax plan
    // at October with eight months charged, 1 200,00: its tax value of
    // 10 800,00 is deducted against the carrying amount of 11 850,00, and
    // nothing is ever taken back (ЗКПО, чл. 59 asks twelve months in a row
    // out of use; чл. 60). Sold on 20.05.2027, after the twelve months ended
    // in February, 2027 takes the 1 800,00 of March 2026 to February 2027
    // back, claims January and February, 300,00, and deducts the tax value
    // restored by it, 12 000,00 less 150,00: 11 850,00.
    void assetSoldWhileOutOfUse_data()
    {
        QTest::addColumn<QDate>("sold");
        QTest::addColumn<qint64>("taxDepreciation2026");
        QTest::addColumn<qint64>("taxValue");
        QTest::addColumn<qint64>("takenBack2027");
        QTest::addColumn<qint64>("adjusted2027");
        QTest::newRow("before the twelfth month") << QDate(2026, 10, 20) << qint64(1200) << qint64(10800) << qint64(0)
                                                  << qint64(0);
        QTest::newRow("after the twelfth month") << QDate(2027, 5, 20) << qint64(1650) << qint64(11850)
                                                 << qint64(1800) << qint64(1500);
    }
    void assetSoldWhileOutOfUse()
    {
        QFETCH(QDate, sold);
        QFETCH(qint64, taxDepreciation2026);
        QFETCH(qint64, taxValue);
        QFETCH(qint64, takenBack2027);
        QFETCH(qint64, adjusted2027);
        const qint64 machine = idleMachine();
        const AssetService assets(*db, QStringLiteral("Иван"));
        const AssetLife life(*db, QStringLiteral("Иван"));
        QVERIFY(assets.accrue(2026, 2, true).ok());
        QVERIFY(life.suspend(machine, QDate(2026, 3, 1), QDate(), true, QStringLiteral("без поръчки")).ok());
        // The months with nothing due on either plan have nothing to book.
        for (int m = 2026 * 12 + 2; m < sold.year() * 12 + sold.month() - 1; ++m)
            assets.accrue(m / 12, m % 12 + 1, true);
        const IdResult disposed = life.dispose(machine, sold, QStringLiteral("sale"), AssetLife::disposalAccount(), true);
        QVERIFY2(disposed.ok(), qPrintable(disposed.error));
        const auto row = [](const TaxComputation &c, const QString &basis) {
            for (const TaxAdjustment &a : c.adjustments) {
                if (a.basis == basis)
                    return a.amount;
            }
            return Money{};
        };
        const TaxComputation c2026 = taxes().compute(2026);
        QCOMPARE(row(c2026, QStringLiteral("ЗКПО, чл. 54, ал. 1")), eur(taxDepreciation2026));
        const TaxComputation c2027 = taxes().compute(2027);
        const TaxComputation &ofSale = sold.year() == 2026 ? c2026 : c2027;
        QCOMPARE(row(ofSale, QStringLiteral("ЗКПО, чл. 66, ал. 1")), eur(11850));
        QCOMPARE(row(ofSale, QStringLiteral("ЗКПО, чл. 66, ал. 2")), eur(taxValue));
        QCOMPARE(row(c2027, QStringLiteral("ЗКПО, чл. 59")), eur(takenBack2027));
        QCOMPARE(c2027.adjustedResult - c2027.accountingResult, eur(adjusted2027));
    }

    // A trader buys goods for 200 000,00 and sells them for 250 000,00 in
    // 2024 and in 2025, each year accrued, closed and carried forward: the
    // net sales of 2024 are the 250 000,00 the goods sold for, above
    // 153 387,56, so 2026 pays quarterly advances; the cost of the goods is
    // no reduction of the sales, a discount is.
    void advancesOnTheNetSales()
    {
        ensureAccount(*db, QStringLiteral("123"));
        const ClosingService closing(*db, QStringLiteral("Иван"));
        for (const int year : {2024, 2025}) {
            loadLedger(*db, QStringLiteral("%1-03-10 МО 304/401 200000,00 Доставчик ООД\n"
                                           "%1-06-10 МО 411/702 250000,00 Клиент ООД\n"
                                           "%1-06-10 МО 702/304 200000,00\n")
                                .arg(year));
            QVERIFY(taxes().accrue(year, QStringLiteral("691"), QStringLiteral("4541"), true).ok());
            const IdResult closed = closing.closeYear(year);
            QVERIFY2(closed.ok(), qPrintable(closed.error));
            const IdResult carried = closing.carryForward(year, false);
            QVERIFY2(carried.ok(), qPrintable(carried.error));
        }
        QCOMPARE(taxes().netSales(2024), eur(250000));
        QVERIFY(taxes().setForecast(2026, eur(100000), std::nullopt, QStringLiteral("auto")).ok());
        const AdvancePlan plan = taxes().advances(2026);
        QCOMPARE(plan.salesYear, 2024);
        QCOMPARE(plan.priorSales, std::optional<Money>(eur(250000)));
        QCOMPARE(plan.regime, QStringLiteral("quarterly"));
        QCOMPARE(plan.instalments.size(), 3);
        QCOMPARE(plan.instalments.at(0).amount, eur(2500));
        QCOMPARE(plan.total(), eur(7500));

        // a discount granted lessens the sales; a sale of services counts
        loadLedger(*db, QStringLiteral("2025-12-20 МО 702/411 5000,00 Клиент ООД\n"
                                       "2025-12-21 МО 411/703 1000,00 Клиент ООД\n"));
        QCOMPARE(taxes().netSales(2025), eur(246000));

        // goods of 600,00 given for a machine worth 1 000,00 are sold like
        // any others: the net sales are those of the income statement
        loadLedger(*db, QStringLiteral("2025-12-22 МО 304/401 600,00 Доставчик ООД\n"
                                       "2025-12-23 МО 204/702 1000,00\n"
                                       "2025-12-23 МО 702/304 600,00\n"));
        QCOMPARE(taxes().netSales(2025), eur(247000));
        QCOMPARE(StatementForms(*db, QString()).incomeStatement({QDate(2025, 1, 1), QDate(2025, 12, 31)})
                     .amount(QStringLiteral("15100")),
                 eur(247000));
    }

    // A company whose books begin in 2025 entered the income statement it
    // filed for 2024, with net sales of 400 000,00: those sales set the
    // advances of 2026 (ЗКПО, чл. 83, ал. 2), quarterly.
    void advancesFromTheStatementFiledBeforeTheBooks()
    {
        loadLedger(*db, QStringLiteral("2025-02-10 МО 411/703 1000,00 Клиент ООД\n"));
        QVERIFY2(PriorIncome(*db, QStringLiteral("Иван")).save(2024, {{QStringLiteral("15120"), eur(400000)}}).ok(),
                 "the statement of 2024");
        QVERIFY(taxes().setForecast(2026, eur(100000), std::nullopt, QStringLiteral("auto")).ok());
        const AdvancePlan plan = taxes().advances(2026);
        QCOMPARE(plan.priorSales, std::optional<Money>(eur(400000)));
        QCOMPARE(plan.regime, QStringLiteral("quarterly"));
    }

    // Representative expenses of 1 000 and personal use of 500: 100 and 50,
    // both at 10 % (ЗКПО, чл. 204, ал. 1, т. 4 with чл. 215а: personal use
    // is no lower rate); a lower tax later is reduced, a draft blocks a
    // second accrual. An order typed by hand on the account the tax is owed
    // on (699/4542 30,00) is tax on expenses accrued, whatever its text: the
    // accrual books the 120,00 left.
    void expenseTax()
    {
        ensureAccount(*db, QStringLiteral("6091"));
        ensureAccount(*db, QStringLiteral("6092"));
        ensureAccount(*db, QStringLiteral("609"));
        db->exec(QStringLiteral("UPDATE accounts SET kind = 'group' WHERE code = '609'"));
        QVERIFY(!taxes().setExpenseAccount(QStringLiteral("609"), QStringLiteral("social")).ok());
        QVERIFY(!taxes().setExpenseAccount(QStringLiteral("6091"), QStringLiteral("other")).ok());
        QVERIFY(taxes().setExpenseAccount(QStringLiteral("6091"), QStringLiteral("representative")).ok());
        QVERIFY(taxes().setExpenseAccount(QStringLiteral("6092"), QStringLiteral("personal_use")).ok());
        QCOMPARE(taxes().accrueExpenseTax(2026, QStringLiteral("691"), QStringLiteral("4542"), true).error,
                 QStringLiteral("За 2026 г. няма разходи по сметките, отбелязани за данък върху разходите."));
        loadLedger(*db, QStringLiteral("2026-03-01 МО 6091/401 1000,00\n2026-03-02 МО 6092/401 500,00\n"
                                       "2026-03-03 МО 602/401 700,00\n"
                                       "2026-06-30 МО 699/4542 30,00\n: Данък върху разходите за 2026 г."));
        const QList<ExpenseTaxRow> rows = taxes().expenseTax(2026);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).tax, eur(100));
        QCOMPARE(rows.at(1).kind, QStringLiteral("personal_use"));
        QCOMPARE(rows.at(1).rate, Decimal{10 * Decimal::scale});
        QCOMPARE(rows.at(1).tax, eur(50));

        const IdResult draft = taxes().accrueExpenseTax(2026, QStringLiteral("691"), QStringLiteral("4542"), false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM entries "
                                           "WHERE document_id = ?"),
                            {draft.id}).toString(),
                 QStringLiteral("691/4542 12000"));
        QVERIFY(taxes().accrueExpenseTax(2026, QStringLiteral("691"), QStringLiteral("4542"), true)
                    .error.contains(QStringLiteral("чернова")));
        DocumentService documents(*db, QStringLiteral("Иван"), PostingAccounts::standard());
        QVERIFY(documents.post(draft.id).ok());
        QCOMPARE(taxes().expenseTaxAccrued(2026), eur(150));
        QCOMPARE(taxes().accrueExpenseTax(2026, QStringLiteral("691"), QStringLiteral("4542"), true).error,
                 QStringLiteral("Данъкът върху разходите за 2026 г. вече е начислен."));

        // half of the representative expenses moved to an ordinary account
        loadLedger(*db, QStringLiteral("2026-12-20 МО 602/6091 500,00"));
        const IdResult reduced = taxes().accrueExpenseTax(2026, QStringLiteral("691"), QStringLiteral("4542"), true);
        QVERIFY2(reduced.ok(), qPrintable(reduced.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM entries "
                                           "WHERE document_id = ?"),
                            {reduced.id}).toString(),
                 QStringLiteral("4542/691 5000"));
        QCOMPARE(taxes().expenseTaxAccrued(2026), eur(100));
    }

    // Sales of 10 000,00, representative expenses of 1 000,00 and their tax
    // on expenses of 100,00 (ЗКПО, чл. 204, ал. 1, т. 1): the tax is no tax
    // on the profit, so wherever the accountant books it, 691 included, it
    // is among the other expenses and in the result before the tax, 8 900,00,
    // and the profit tax is 890,00, the one amount on 14200 once accrued.
    void expenseTaxIsNoProfitTax_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("how");
        QTest::newRow("on 691, the profit tax's account") << QStringLiteral("691") << QStringLiteral("own");
        QTest::newRow("on an expense of taxes") << QStringLiteral("6062") << QStringLiteral("own");
        QTest::newRow("on 691, stornoed on 10.01.2027")
            << QStringLiteral("691") << QStringLiteral("stornoed next year");
        QTest::newRow("on 691/4542 by hand") << QStringLiteral("691") << QStringLiteral("by hand");
    }
    void expenseTaxIsNoProfitTax()
    {
        QFETCH(QString, account);
        QFETCH(QString, how);
        for (const QString &code : {QStringLiteral("6091"), QStringLiteral("6062"), QStringLiteral("691"),
                                    QStringLiteral("4541"), QStringLiteral("4542"), QStringLiteral("703")})
            ensureAccount(*db, code);
        QVERIFY(taxes().setExpenseAccount(QStringLiteral("6091"), QStringLiteral("representative")).ok());
        loadLedger(*db, QStringLiteral("2026-02-01 МО 411/703 10000,00 Клиент ООД\n2026-03-01 МО 6091/401 1000,00\n"));
        if (how == QLatin1String("by hand")) {
            loadLedger(*db, QStringLiteral("2026-12-31 МО 691/4542 100,00\n: Данък върху разходите за представителни цели\n"));
            QCOMPARE(taxes().expenseTaxAccrued(2026), eur(100));
        } else {
            const IdResult accrued = taxes().accrueExpenseTax(2026, account, QStringLiteral("4542"), true);
            QVERIFY2(accrued.ok(), qPrintable(accrued.error));
            // A storno of the next year is that year's: 2026 keeps its tax
            // on expenses, and 2027 shows it taken back on 10500.
            if (how == QLatin1String("stornoed next year")) {
                QVERIFY(DocumentService(*db, QStringLiteral("Иван"), PostingAccounts::standard())
                            .storno(accrued.id, QDate(2027, 1, 10))
                            .ok());
                QCOMPARE(taxes().expenseTaxAccrued(2026), eur(100));
                const FormStatement next = StatementForms(*db, QStringLiteral("Иван"))
                                                 .incomeStatement({QDate(2027, 1, 1), QDate(2027, 12, 31)});
                QCOMPARE(next.amount(QStringLiteral("10500")), eur(-100));
                QCOMPARE(next.amount(QStringLiteral("14200")), Money{});
                QCOMPARE(taxes().compute(2027).accrued, Money{});
            }
        }
        const auto statement = [&] {
            return StatementForms(*db, QStringLiteral("Иван")).incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        };
        QCOMPARE(statement().amount(QStringLiteral("14200")), Money{});
        QCOMPARE(statement().amount(QStringLiteral("10500")), eur(1100));
        const TaxComputation c = taxes().compute(2026);
        QCOMPARE(c.accountingResult, eur(8900));
        QCOMPARE(c.adjustedResult, eur(8900));
        QCOMPARE(c.tax, eur(890));
        QCOMPARE(c.accrued, Money{});
        const IdResult profitTax = taxes().accrue(2026, QStringLiteral("691"), QStringLiteral("4541"), true);
        QVERIFY2(profitTax.ok(), qPrintable(profitTax.error));
        QCOMPARE(statement().amount(QStringLiteral("14200")), eur(890));
        QCOMPARE(statement().amount(QStringLiteral("10500")), eur(1100));
        QCOMPARE(taxes().compute(2026).accountingResult, eur(8900));
        QCOMPARE(taxes().compute(2026).accrued, eur(890));
    }

    // A file of the version before knew the orders of the tax on expenses
    // by their text: after the upgrade its accrual of 100,00, less the
    // reduction of 30,00, stands as accrued (70,00), and the next accrual
    // proposes its accounts.
    void expenseTaxOrdersOfAnOlderFileStayAccrued()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("older.bmk"));
        const int before =
            int(Database::migrationResources().indexOf(QStringLiteral(":/sql/113_expense_tax_records.sql")));
        QVERIFY(before > 0);
        test::buildFileAtVersion(path, before);
        {
            Database raw(QStringLiteral("expense-tax-old"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            const QString basis = QStringLiteral("Данък върху разходите за 2026 г. (ЗКПО, чл. 204)");
            const auto order = [&](const QString &debit, const QString &credit, qint64 cents, const QString &note) {
                const qint64 id = raw.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, "
                                                          "basis, status) VALUES ('МО', 'memo', ?, '2026-12-31', ?, "
                                                          "'draft')"),
                                           {QString::number(cents), basis})
                                      .lastInsertId()
                                      .toLongLong();
                raw.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                        "amount_cents, note) VALUES (?, 1, ?, ?, ?, ?)"),
                         {id, debit, credit, cents, note});
                raw.exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
            };
            order(QStringLiteral("609"), QStringLiteral("4542"), 10000, basis);
            order(QStringLiteral("4542"), QStringLiteral("609"), 3000, QStringLiteral("Намален данък върху разходите"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("expense-tax-old"));
        const std::unique_ptr<Database> upgraded = Database::open(path);
        QCOMPARE(ProfitTaxService(*upgraded, QStringLiteral("Иван")).expenseTaxAccrued(2026), eur(70));
        QCOMPARE(upgraded->scalar(QStringLiteral("SELECT group_concat(expense_account) FROM expense_tax_accruals"))
                     .toString(),
                 QStringLiteral("609,609"));
    }

    // A dividend of 5 000,00 to a Bulgarian trading company is paid whole, to
    // a German company whole once its EU residence is confirmed (5 % until
    // then), to a natural person less 5 %; a foundation is no trader and
    // bears the tax. The register keeps persons and companies apart.
    void dividendTaxFollowsTheRecipient_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("vatNumber");
        QTest::addColumn<QString>("eik");
        QTest::addColumn<bool>("euResident");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<QString>("recipient");
        QTest::newRow("Bulgarian trading company") << "Майка Холдинг ООД" << "BG" << "" << "206123458" << false
                                                   << qint64(0) << "company";
        QTest::newRow("Bulgarian trading company named in Latin letters")
            << "Majka Holding EOOD" << "BG" << "" << "206123458" << false << qint64(0) << "company";
        QTest::newRow("EU company, residence confirmed")
            << "Mutter GmbH" << "DE" << "DE123456789" << "" << true << qint64(0) << "company";
        QTest::newRow("EU company, no evidence") << "Mutter GmbH" << "DE" << "DE123456789" << "" << false
                                                 << qint64(25000) << "company";
        QTest::newRow("natural person") << "Петър Петров" << "BG" << "" << "" << false << qint64(25000) << "person";
        QTest::newRow("sole trader") << "ЕТ Петър Петров" << "BG" << "" << "123456786" << false << qint64(25000)
                                     << "person";
        QTest::newRow("foundation") << "Фондация Бъдеще" << "BG" << "" << "175123456" << false << qint64(25000)
                                    << "company";
        // The identifier decides, the name only without one.
        QTest::newRow("a person whose name carries a legal form, told by the ЕГН")
            << "Петров ООД" << "BG" << "" << "7501020018" << false << qint64(25000) << "person";
        QTest::newRow("a company told by its VAT number") << "Майка Холдинг" << "BG" << "BG206123458" << "" << false
                                                          << qint64(25000) << "company";
        QTest::newRow("a trading company without an identifier") << "Майка Холдинг ООД" << "BG" << "" << "" << false
                                                                 << qint64(0) << "company";
    }

    void dividendTaxFollowsTheRecipient()
    {
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(QString, vatNumber);
        QFETCH(QString, eik);
        QFETCH(bool, euResident);
        QFETCH(qint64, tax);
        QFETCH(QString, recipient);
        for (const char *code : {"122", "425", "4544"})
            ensureAccount(*db, QString::fromLatin1(code));
        const qint64 partner = partnerId(*db, name, country, vatNumber);
        db->exec(QStringLiteral("UPDATE partners SET eik = ? WHERE id = ?"), {eik, partner});
        Withholding w;
        w.payDate = QDate(2026, 5, 10);
        w.partnerId = partner;
        w.kind = QStringLiteral("dividend");
        w.gross = eur(5000);
        w.euResident = euResident;
        const IdResult r = taxes().withhold(w, QStringLiteral("122"), QStringLiteral("425"), QStringLiteral("4544"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QList<Withholding> kept = taxes().withholdings(2026, 2);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.constFirst().tax, Money{tax});
        QCOMPARE(kept.constFirst().recipient, recipient);
        QCOMPARE(postedBalance(*db, QStringLiteral("425")), Money{-500000 + tax});
    }

    // A rate of 0 typed in is kept for a person abroad (a treaty, with
    // evidence), refused for a resident person, whose dividend bears the
    // final 5 % whatever is typed (ЗДДФЛ, чл. 38, ал. 1); an EU residence is
    // refused for a person or a Bulgarian company.
    void dividendRateGivenAndResidenceChecked()
    {
        for (const char *code : {"122", "425", "4544"})
            ensureAccount(*db, QString::fromLatin1(code));
        Withholding w;
        w.payDate = QDate(2026, 5, 10);
        w.partnerId = partnerId(*db, QStringLiteral("John Smith"), QStringLiteral("US"));
        w.kind = QStringLiteral("dividend");
        w.gross = eur(5000);
        w.rateGiven = true;
        QVERIFY(taxes().withhold(w, QStringLiteral("122"), QStringLiteral("425"), QStringLiteral("4544"), true).ok());
        QCOMPARE(taxes().withholdings(2026, 2).constFirst().tax, Money{});
        w.partnerId = partnerId(*db, QStringLiteral("Петър Петров"));
        QCOMPARE(taxes().withhold(w, QStringLiteral("122"), QStringLiteral("425"), QStringLiteral("4544"), true).error,
                 QStringLiteral("Дивидентът на местно физическо лице се облага с окончателен данък 5 % (ЗДДФЛ, чл. 38, "
                                "ал. 1 и чл. 46, ал. 3): ставка 0 % не се прилага."));
        QCOMPARE(taxes().withholdings(2026, 2).size(), 1);
        w.rate = Decimal{5000000};
        QVERIFY(taxes().withhold(w, QStringLiteral("122"), QStringLiteral("425"), QStringLiteral("4544"), true).ok());
        QCOMPARE(taxes().withholdings(2026, 2).constLast().tax, eur(250));
        w.rate = Decimal{};
        w.rateGiven = false;
        w.euResident = true;
        QVERIFY(taxes().withhold(w, QStringLiteral("122"), QStringLiteral("425"), QStringLiteral("4544"), true)
                    .error.contains(QStringLiteral("ЕС или ЕИП")));
    }

    void withholding()
    {
        const qint64 partner = partnerId(*db, QStringLiteral("Müller GmbH"), QStringLiteral("DE"));
        Withholding w;
        w.payDate = QDate(2026, 5, 10);
        w.partnerId = partner;
        w.kind = QStringLiteral("dividend");
        w.description = QStringLiteral("   ");
        w.gross = eur(10000);
        const IdResult r = taxes().withhold(w, QStringLiteral("4543"), QStringLiteral("401"), QStringLiteral("4542"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QSqlQuery lines = db->exec(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM "
                                                  "entries WHERE document_id = ? ORDER BY line_no"),
                                   {r.id});
        QStringList got;
        while (lines.next())
            got << lines.value(0).toString();
        QCOMPARE(got, QStringList({"4543/401 1000000", "401/4542 50000"}));
        QVERIFY(db->scalar(QStringLiteral("SELECT basis FROM documents WHERE id = ?"), {r.id})
                    .toString()
                    .endsWith(QStringLiteral("5 %: начисляване")));

        w.kind = QStringLiteral("other");
        w.partnerId = 0;
        w.payDate = QDate(2026, 7, 1);
        w.rate = Decimal{15000000};
        QVERIFY(taxes().withhold(w, QStringLiteral("4543"), QStringLiteral("401"), QStringLiteral("4542"), false).ok());
        QCOMPARE(taxes().withhold(w, QStringLiteral("4543"), QStringLiteral("4542"), QStringLiteral("4542"), false).error,
                 QStringLiteral("Изберете сметка за дохода, сметка за задължението към получателя и сметка за данъка "
                                "към бюджета."));
        const QList<Withholding> q2 = taxes().withholdings(2026, 2);
        QCOMPARE(q2.size(), 1);
        QCOMPARE(q2.constFirst().tax, eur(500));
        QCOMPARE(q2.constFirst().partnerName, QStringLiteral("Müller GmbH"));
        const QList<Withholding> year = taxes().withholdings(2026, 0);
        QCOMPARE(year.size(), 2);
        QCOMPARE(year.constLast().rate, Decimal{15000000});
        QCOMPARE(year.constLast().partnerId, 0);
        QCOMPARE(ProfitTaxService::withholdingDue(2026, 4), QDate(2027, 1, 31));
        QCOMPARE(ProfitTaxService::withholdingDue(2026, 1), QDate(2026, 4, 30));
    }

    // The Norwegian invoice NO-4410 picked in the form: the fee is its base,
    // the tax settles part of it, and the supplier's item asks 2 160,00.
    void withholdingFromAPickedInvoice()
    {
        const qint64 nordlys = partnerId(*db, QStringLiteral("Nordlys Radgivning AS"), QStringLiteral("NO"));
        const IdResult invoice = adviserInvoice(QStringLiteral("NO-4410"), 2400000000);
        QVERIFY2(invoice.ok(), qPrintable(invoice.error));

        Withholding w;
        w.payDate = QDate(2026, 4, 30);
        w.kind = QStringLiteral("other");
        w.purchaseDocumentId = invoice.id;
        // An income account beside a picked invoice would book the fee twice.
        QCOMPARE(taxes().withhold(w, QStringLiteral("602"), QStringLiteral("401"), QStringLiteral("454"), true).error,
                 QStringLiteral("Доходът по ФП NO-4410 вече е осчетоводен: оставете сметката за дохода празна."));
        const IdResult r = taxes().withhold(w, QString(), QStringLiteral("401"), QStringLiteral("454"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("602")), eur(2400));
        QCOMPARE(postedBalance(*db, QStringLiteral("401")), eur(-2160));
        QCOMPARE(postedBalance(*db, QStringLiteral("454")), eur(-240));
        const std::optional<OpenItem> item = SettlementService(*db).item(QStringLiteral("doc:%1").arg(invoice.id));
        QVERIFY(item);
        QCOMPARE(item->amount - item->paid, eur(2160));
        const QList<Withholding> register_ = taxes().withholdings(2026, 2);
        QCOMPARE(register_.size(), 1);
        QCOMPARE(register_.constFirst().gross, eur(2400));
        QCOMPARE(register_.constFirst().tax, eur(240));
        QCOMPARE(register_.constFirst().partnerId, nordlys);
    }

    // A fee of 2 640,00 USD invoiced on 14.04 at 1,10 USD for a euro is
    // 2 400,00; the debt is revalued at 1,20 on 30.04. The tax withheld in
    // May is 10 % of the fee as accrued, 240,00, and 264,00 USD of what the
    // supplier is owed: it is paid 2 376,00 USD, whatever the revaluation.
    void withholdingFromAnInvoiceInACurrency()
    {
        const IdResult invoice = adviserInvoice(QStringLiteral("NO-4411"), 2640000000, QStringLiteral("USD"), 1100000);
        QVERIFY2(invoice.ok(), qPrintable(invoice.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("602")), eur(2400));
        db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2026-04-30', 'USD', 1200000)"));
        const IdResult revalued = CurrencyService(*db, QStringLiteral("Иван")).revalue(QDate(2026, 4, 30), true);
        QVERIFY2(revalued.ok(), qPrintable(revalued.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("401")), eur(-2200));

        Withholding w;
        w.payDate = QDate(2026, 5, 10);
        w.kind = QStringLiteral("other");
        w.purchaseDocumentId = invoice.id;
        const IdResult r = taxes().withhold(w, QString(), QStringLiteral("401"), QStringLiteral("454"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(postedBalance(*db, QStringLiteral("454")), eur(-240));
        const std::optional<OpenItem> item = SettlementService(*db).item(QStringLiteral("doc:%1").arg(invoice.id));
        QVERIFY(item);
        QCOMPARE(item->fxAmount - item->fxPaid, eur(2376));
        QCOMPARE(taxes().withholdings(2026, 2).constFirst().gross, eur(2400));
    }

    // The Norwegian adviser's fee is already booked from its invoice: the
    // 10 % tax is withheld from what the company owes it, the expense stays.
    void withholdingFromABookedLiability_data()
    {
        QTest::addColumn<QString>("income");
        QTest::newRow("no income account") << QString();
        QTest::newRow("the supplier's own account") << QStringLiteral("401");
    }

    void withholdingFromABookedLiability()
    {
        QFETCH(QString, income);
        loadLedger(*db, QStringLiteral("2026-04-14 МО 602/401 2400,00 Nordlys Radgivning AS"));
        ensureAccount(*db, QStringLiteral("454"));
        Withholding w;
        w.payDate = QDate(2026, 4, 30);
        w.partnerId = partnerId(*db, QStringLiteral("Nordlys Radgivning AS"), QStringLiteral("NO"));
        w.kind = QStringLiteral("other");
        w.description = QStringLiteral("Хонорар по ф-ра NO-4410");
        w.gross = eur(2400);
        const IdResult r = taxes().withhold(w, income, QStringLiteral("401"), QStringLiteral("454"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QSqlQuery lines = db->exec(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents "
                                                  "FROM entries WHERE document_id = ?"),
                                   {r.id});
        QVERIFY(lines.next());
        QCOMPARE(lines.value(0).toString(), QStringLiteral("401/454 24000"));
        QVERIFY(!lines.next());
        QCOMPARE(postedBalance(*db, QStringLiteral("602")), eur(2400));
        QCOMPARE(postedBalance(*db, QStringLiteral("401")), eur(-2160));
        QCOMPARE(postedBalance(*db, QStringLiteral("454")), eur(-240));
        const QList<Withholding> register_ = taxes().withholdings(2026, 2);
        QCOMPARE(register_.size(), 1);
        QCOMPARE(register_.constFirst().tax, eur(240));
        QCOMPARE(register_.constFirst().gross, eur(2400));
    }
};

} // namespace

BRINMARK_GUI_TEST(TstProfitTax)
#include "tst_profit_tax.moc"
