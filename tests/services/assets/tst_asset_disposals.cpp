// A year of three fixed assets that all leave by its end, each its own way,
// as the tax, the VAT return and the statements show it. A machine of
// 24 000,00 (20 %, tax 30 %), a computer of 3 000,00 and a laptop of
// 1 500,00 (25 %, tax 50 %), bought with VAT and commissioned in January; a
// service sold for 40 000,00; the computer revalued by +600,00 on 30.04 and
// the machine impaired by 3 000,00 on 31.05; the machine sold on 30.09 for
// 20 000,00 + VAT, the laptop found missing on 31.10 and the computer
// scrapped on 30.11. After each change of value the carrying amount is
// spread over the months left of the life: the machine's 19 400,00 over 56
// months, 346,43 a month, the computer's 3 412,50 over 45, 75,83. At the
// disposals the carrying amounts and tax values are 18 360,71 / 19 800,00,
// 1 250,00 / 1 000,00 and 2 957,52 / 1 875,00.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/ledger/PeriodService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/StatementForms.h"
#include "services/taxes/ProfitTaxService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString disposalUser = QStringLiteral("Иван");

class TstAssetDisposals : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 machine = 0;
    qint64 computer = 0;
    qint64 laptop = 0;
    qint64 saleInvoice = 0;

    AssetService service() const { return AssetService(*db, disposalUser); }
    AssetLife life() const { return AssetLife(*db, disposalUser); }

    qint64 add(const QString &number, const QString &category, qint64 euros, qint64 rate, qint64 taxRate,
               const QDate &commissioned = QDate(2026, 1, 15)) const
    {
        FixedAsset a;
        a.inventoryNo = number;
        a.name = number;
        a.account = QStringLiteral("204");
        a.depreciationAccount = QStringLiteral("241");
        a.taxCategory = category;
        a.commissionedOn = commissioned;
        a.cost = eur(euros);
        a.rate = percent(rate);
        a.taxRate = percent(taxRate);
        const IdResult r = service().save(a);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    void accrue(int from, int to) const
    {
        for (int month = from; month <= to; ++month) {
            const IdResult booked = service().accrue(2026, month, true);
            if (!booked.ok() && !booked.error.startsWith(QStringLiteral("Няма активи")))
                qFatal("%d: %s", month, qPrintable(booked.error));
        }
    }

    // The year up to the sale; the loss and the scrap are left to the test.
    void buildYear()
    {
        for (const char *code : {"204", "241", "603", "655", "112", "709", "699"})
            ensureAccount(*db, QString::fromLatin1(code));
        PeriodService(*db, disposalUser).ensureYear(2026);
        // a company on the international standards, registered for VAT
        db->exec(QStringLiteral("INSERT INTO company (id, name, eik, vat_number, accounting_basis, vat_registered_on) "
                                "VALUES (1, 'disp', '206123458', 'BG206123458', 'МСС', '2020-01-01')"));
        loadLedger(*db, QStringLiteral("2026-01-10 ФП 204/401 24000,00 Доставчик ООД\n"
                                       "+ 4531/401 4800,00\n"
                                       "2026-01-12 ФП 204/401 3000,00 Доставчик ООД\n"
                                       "+ 204/401 1500,00\n"
                                       "+ 4531/401 900,00\n"
                                       "2026-03-10 ФА 411/703 40000,00 Клиент ООД\n"
                                       "+ 411/4532 8000,00\n"));
        machine = add(QStringLiteral("ДМА-1"), QStringLiteral("II"), 24000, 20, 30);
        computer = add(QStringLiteral("ДМА-2"), QStringLiteral("IV"), 3000, 25, 50);
        laptop = add(QStringLiteral("ДМА-3"), QStringLiteral("IV"), 1500, 25, 50);
        accrue(2, 4);
        QVERIFY(life().revalue(computer, QDate(2026, 4, 30), eur(600), QStringLiteral("112"), true).ok());
        accrue(5, 5);
        QVERIFY(life().revalue(machine, QDate(2026, 5, 31), eur(-3000), QStringLiteral("655"), true).ok());
        accrue(6, 8);
        saleInvoice = loadLedger(*db, QStringLiteral("2026-09-30 ФА 411/709 20000,00 Купувач ООД\n"
                                                     "+ 411/4532 4000,00\n"))
                          .constFirst();
        AssetDisposalTerms sold;
        sold.saleDocumentId = saleInvoice;
        const IdResult sale = life().dispose(machine, QDate(2026, 9, 30), QStringLiteral("sale"),
                                             QStringLiteral("699"), true, sold);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        accrue(9, 9);
    }

    IdResult lose(AssetDisposalTerms terms) const
    {
        return life().dispose(laptop, QDate(2026, 10, 31), QStringLiteral("loss"), QStringLiteral("699"), true, terms);
    }

    IdResult scrap(AssetDisposalTerms terms) const
    {
        return life().dispose(computer, QDate(2026, 11, 30), QStringLiteral("scrap"), QStringLiteral("699"), true,
                              terms);
    }

    void finishYear(AssetLossVat vat)
    {
        AssetDisposalTerms terms;
        terms.vat = vat;
        const IdResult lost = lose(terms);
        QVERIFY2(lost.ok(), qPrintable(lost.error));
        accrue(10, 10);
        const IdResult scrapped = scrap(terms);
        QVERIFY2(scrapped.ok(), qPrintable(scrapped.error));
        accrue(11, 12);
    }

    Money vatCharged(int month) const { return VatService(*db).vatReturn(2026, month).cells.value(QStringLiteral("20")); }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        seedChart(*db);
        buildYear();
    }

    void carryingAmountsAndTaxValuesAtTheDisposals()
    {
        finishYear(AssetLossVat::Exempt);
        const auto of = [&](qint64 id) {
            const FixedAsset a = *service().asset(id);
            return QList<Money>{a.disposalBook, a.disposalTax};
        };
        QCOMPARE(of(machine), QList<Money>({Money{1836071}, Money{1980000}}));
        QCOMPARE(of(computer), QList<Money>({Money{295752}, Money{187500}}));
        QCOMPARE(of(laptop), QList<Money>({Money{125000}, Money{100000}}));
    }

    // A shortage is no tax expense: the laptop's 1 250,00 is added back and
    // its tax value of 1 000,00 is not deducted. 60 000,00 of revenue less
    // 5 825,00 of tax depreciation and the 21 675,00 of tax values of the
    // sold and the scrapped asset: 32 500,00, tax 3 250,00.
    void aMissingAssetIsNoTaxExpense()
    {
        finishYear(AssetLossVat::Exempt);
        const TaxComputation c = ProfitTaxService(*db, disposalUser).compute(2026);
        QCOMPARE(c.taxBase, Money{3250000});
        QCOMPARE(c.tax, Money{325000});
        // every asset left by 31.12: no difference stands, no deferred tax
        QCOMPARE(c.deferredTax, Money{});
        bool shown = false;
        for (const TaxAdjustment &a : c.adjustments) {
            if (a.basis == QStringLiteral("ЗКПО, чл. 28, ал. 1")) {
                QVERIFY(a.increase && a.automatic);
                QCOMPARE(a.kind, QStringLiteral("permanent"));
                QCOMPARE(a.amount, Money{125000});
                shown = true;
            }
            if (a.title == QStringLiteral("Данъчна стойност на отписани активи"))
                QCOMPARE(a.amount, Money{2167500});
        }
        QVERIFY(shown);
    }

    // A loss from force majeure is a scrap for the tax: both values count.
    void aLossFromForceMajeureCountsAsAScrap()
    {
        AssetDisposalTerms terms;
        terms.forceMajeure = true;
        const IdResult lost = lose(terms);
        QVERIFY2(lost.ok(), qPrintable(lost.error));
        QVERIFY(service().asset(laptop)->disposalForceMajeure);
        accrue(10, 10);
        terms = {};
        terms.vat = AssetLossVat::Exempt;
        QVERIFY(scrap(terms).ok());
        accrue(11, 12);
        QCOMPARE(ProfitTaxService(*db, disposalUser).compute(2026).taxBase, Money{3150000});
        // nothing was charged back for the credit
        QCOMPARE(vatCharged(10), Money{});
    }

    // The credit used for the laptop (300,00 of the 900,00 on its invoice)
    // and the computer (600,00) is charged back in full, all five years of
    // the adjustment being left, each by the disposal's order in that
    // month's sales ledger and return.
    void scrappingOrLosingChargesTheCreditBack()
    {
        const IdResult asked = lose({});
        QVERIFY(!asked.ok());
        QVERIFY2(asked.error.contains(QStringLiteral("ДДС 300,00 EUR")), qPrintable(asked.error));
        QVERIFY(asked.error.contains(QStringLiteral("чл. 80, ал. 2")));
        QVERIFY(!service().asset(laptop)->disposedOn.isValid());

        const Money before = vatCharged(10);
        finishYear(AssetLossVat::Charged);
        QCOMPARE(vatCharged(10) - before, Money{30000});
        QCOMPARE(vatCharged(11), Money{60000});
        const qint64 order = db->scalar(QStringLiteral("SELECT document_id FROM asset_events WHERE asset_id = ? "
                                                       "AND kind = 'disposal'"),
                                        {computer})
                                 .toLongLong();
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM entries "
                                           "WHERE document_id = ? AND credit_code = '4532'"),
                            {order})
                     .toString(),
                 QStringLiteral("699/4532 60000"));
        int rows = 0;
        for (const auto &row : VatService(*db).salesLedger(2026, 11).rows)
            rows += row.documentId == order ? 1 : 0;
        QCOMPARE(rows, 1);
        // the VAT charged with the shortage is no tax expense either; that of
        // the scrap is
        QCOMPARE(ProfitTaxService(*db, disposalUser).compute(2026).taxBase, Money{3190000});
    }

    // By nature: the impairment on its own line (10412, so 10410 is
    // 3 531,77 + 3 000,00), the sold machine's carrying amount within the
    // other expenses (10510) and its invoice within the other income
    // (15430). The net result stays the same.
    void theIncomeStatementShowsImpairmentAndSale()
    {
        finishYear(AssetLossVat::Exempt);
        const FormStatement pl =
            StatementForms(*db, disposalUser).incomeStatement(ReportRange{QDate(2026, 1, 1), QDate(2026, 12, 31)});
        QCOMPARE(pl.amount(QStringLiteral("10412")), Money{300000});
        QCOMPARE(pl.amount(QStringLiteral("10410")), Money{653177});
        QCOMPARE(pl.amount(QStringLiteral("10510")), Money{1836071});
        QCOMPARE(pl.amount(QStringLiteral("10500")), Money{2256823});
        QCOMPARE(pl.amount(QStringLiteral("15430")), Money{2000000});
        QCOMPARE(StatementForms::netResult(pl, false), Money{3090000});
    }

    // Every asset was on 204 and is gone by 31.12: the year's depreciation
    // stands on the machines' row, charged and written off, and none on
    // the row of the other assets.
    void theScheduleKeepsTheDepreciationOfAssetsGone()
    {
        finishYear(AssetLossVat::Exempt);
        const QList<AssetScheduleRow> rows =
            StatementForms(*db, disposalUser).nonCurrentAssets(ReportRange{QDate(2026, 1, 1), QDate(2026, 12, 31)});
        const auto row = [&](const QString &code) {
            for (const AssetScheduleRow &r : rows) {
                if (r.code == code)
                    return r.values;
            }
            qFatal("no row %s", qPrintable(code));
            return QList<Money>{};
        };
        QCOMPARE(row(QStringLiteral("6220")).at(8), Money{353177});
        QCOMPARE(row(QStringLiteral("6220")).at(9), Money{353177});
        QCOMPARE(row(QStringLiteral("6230")).at(8), Money{});
        QCOMPARE(row(QStringLiteral("6230")).at(9), Money{});
    }

    // The surplus of +600,00 is the revaluation reserve, on the balance
    // sheet and in its own column and row of the equity statement; a
    // company on the national standard may not revalue upwards.
    void aRevaluationSurplusIsTheRevaluationReserve()
    {
        const ReportRange june{QDate(2026, 1, 1), QDate(2026, 6, 30)};
        const StatementForms forms(*db, disposalUser);
        QCOMPARE(forms.balanceSheet(june).amount(QStringLiteral("05300")), Money{60000});
        QCOMPARE(forms.balanceSheet(june).amount(QStringLiteral("05440")), Money{});
        const EquityStatement eq = forms.equity(june);
        for (const EquityRow &row : eq.rows) {
            if (row.code == QStringLiteral("61691"))
                QCOMPARE(row.values.at(2), Money{60000});
            if (row.code == QStringLiteral("61710"))
                QCOMPARE(row.values.at(2), Money{});
        }
        db->exec(QStringLiteral("UPDATE company SET accounting_basis = 'НСС'"));
        const IdResult refused = life().revalue(laptop, QDate(2026, 6, 30), eur(100), QStringLiteral("112"), true);
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(QStringLiteral("СС 16")), qPrintable(refused.error));
        QVERIFY(life().revalue(laptop, QDate(2026, 6, 30), eur(-100), QStringLiteral("655"), true).ok());
        // the computer scrapped on 30.11 takes its surplus to the retained
        // earnings: the reserve ends the year at nothing
        ensureAccount(*db, QStringLiteral("122"));
        finishYear(AssetLossVat::Exempt);
        const ReportRange year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        QCOMPARE(forms.balanceSheet(year).amount(QStringLiteral("05300")), Money{});
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(e.amount_cents) FROM entries e JOIN documents d ON d.id = "
                                           "e.document_id WHERE d.status = 'posted' AND e.debit_code = '112' AND "
                                           "e.credit_code = '122' AND d.doc_date = '2026-11-30'"))
                     .toLongLong(),
                 60000);
        for (const EquityRow &row : forms.equity(year).rows) {
            if (row.code == QStringLiteral("61691"))
                QCOMPARE(row.values.at(2), Money{60000});
            if (row.code == QStringLiteral("61740"))
                QCOMPARE(row.values.at(2), Money{});
        }
    }

    // Two assets bought in 2025 leave partly depreciated in 2026. A machine
    // of 12 000,00 (10 %, tax 30 %) stands at 31.12.2025 at 10 900,00
    // against a tax value of 8 700,00, a computer of 2 400,00 (25 %, tax
    // 50 %) at 1 850,00 against 1 300,00: a deferred tax liability of
    // 275,00. In 2026 the machine is sold on 30.06 for 11 000,00 at
    // 10 400,00 / 7 200,00 and the computer scrapped on 15.07 at
    // 1 550,00 / 700,00; four of the five years of its 480,00 credit are
    // left: 384,00 charged back in July. Tax: 11 000,00 − 2 100,00 of tax
    // depreciation − 7 900,00 of tax values − 384,00 = 616,00; the 275,00
    // reverses with nothing standing at 31.12.2026.
    void assetsOfAYearBeforeLeavePartlyDepreciated()
    {
        db = Database::openInMemory();
        seedChart(*db);
        for (const char *code : {"204", "241", "603", "709", "699", "703", "123"})
            ensureAccount(*db, QString::fromLatin1(code));
        db->exec(QStringLiteral("INSERT INTO company (id, name, eik, vat_number, accounting_basis, vat_registered_on) "
                                "VALUES (1, 'old', '206123458', 'BG206123458', 'МСС', '2020-01-01')"));
        for (int year : {2025, 2026})
            PeriodService(*db, disposalUser).ensureYear(year);
        loadLedger(*db, QStringLiteral("2025-01-10 ФП 204/401 12000,00 Доставчик ООД\n"
                                       "+ 4531/401 2400,00\n"
                                       "2025-01-12 ФП 204/401 2400,00 Доставчик ООД\n"
                                       "+ 4531/401 480,00\n"
                                       "2025-03-10 ФА 411/703 10000,00 Клиент ООД\n"
                                       "+ 411/4532 2000,00\n"));
        const qint64 press = add(QStringLiteral("ДМА-10"), QStringLiteral("II"), 12000, 10, 30, QDate(2025, 1, 15));
        const qint64 pc = add(QStringLiteral("ДМА-11"), QStringLiteral("IV"), 2400, 25, 50, QDate(2025, 1, 15));
        for (int month = 2; month <= 12; ++month)
            QVERIFY(service().accrue(2025, month, true).ok());
        const ProfitTaxService taxes(*db, disposalUser);
        const TaxComputation first = taxes.compute(2025);
        QCOMPARE(first.taxBase, eur(5600));
        QCOMPARE(first.deferredTax, eur(-275));
        // 2026 is worked before 2025 is closed, from its provisional openings
        const IdResult carried = ClosingService(*db, disposalUser).carryForward(2025, true);
        QVERIFY2(carried.ok(), qPrintable(carried.error));

        accrue(1, 5);
        const qint64 invoice = loadLedger(*db, QStringLiteral("2026-06-30 ФА 411/709 11000,00 Купувач ООД\n"
                                                              "+ 411/4532 2200,00\n"))
                                   .constFirst();
        AssetDisposalTerms sold;
        sold.saleDocumentId = invoice;
        const IdResult sale =
            life().dispose(press, QDate(2026, 6, 30), QStringLiteral("sale"), QStringLiteral("699"), true, sold);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        accrue(6, 6);
        AssetDisposalTerms scrapped;
        scrapped.vat = AssetLossVat::Charged;
        const IdResult scrap =
            life().dispose(pc, QDate(2026, 7, 15), QStringLiteral("scrap"), QStringLiteral("699"), true, scrapped);
        QVERIFY2(scrap.ok(), qPrintable(scrap.error));
        accrue(7, 12);
        QCOMPARE(QList<Money>({service().asset(press)->disposalBook, service().asset(press)->disposalTax}),
                 QList<Money>({eur(10400), eur(7200)}));
        QCOMPARE(QList<Money>({service().asset(pc)->disposalBook, service().asset(pc)->disposalTax}),
                 QList<Money>({eur(1550), eur(700)}));
        QCOMPARE(vatCharged(7), Money{38400});

        const TaxComputation c = taxes.compute(2026);
        QCOMPARE(c.accountingResult, Money{-213400});
        QCOMPARE(c.taxBase, Money{61600});
        QCOMPARE(c.tax, Money{6160});
        QCOMPARE(c.deferredTax, eur(275));

        const ReportRange year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        const StatementForms forms(*db, disposalUser);
        const FormStatement pl = forms.incomeStatement(year);
        QCOMPARE(pl.amount(QStringLiteral("10410")), eur(800));
        QCOMPARE(pl.amount(QStringLiteral("10510")), eur(10400));
        QCOMPARE(pl.amount(QStringLiteral("10500")), Money{1233400});
        QCOMPARE(pl.amount(QStringLiteral("15430")), eur(11000));
        for (const AssetScheduleRow &r : forms.nonCurrentAssets(year)) {
            if (r.code == QStringLiteral("6220"))
                QCOMPARE(r.values,
                         QList<Money>({eur(14400), Money{}, eur(14400), Money{}, Money{}, Money{}, Money{}, eur(1650),
                                       eur(800), eur(2450), Money{}, Money{}, Money{}, Money{}, Money{}}));
        }
        const FormStatement bs = forms.balanceSheet(year);
        QCOMPARE(bs.amount(QStringLiteral("02220")), Money{});
    }

    // The revalued computer sold on 31.10 for 3 000,00 at 3 033,35 against a
    // tax value of 2 000,00: its 600,00 surplus goes to the retained
    // earnings, the sale's lines of the income statement take both sales,
    // and the tax adds back the carrying amounts and takes off the tax
    // values of both: 60 000,00 + 3 000,00 − 5 700,00 of tax depreciation −
    // 19 800,00 − 2 000,00 − the laptop's 1 000,00, scrapped = 34 500,00.
    void aRevaluedAssetSold()
    {
        ensureAccount(*db, QStringLiteral("122"));
        const qint64 invoice = loadLedger(*db, QStringLiteral("2026-10-31 ФА 411/709 3000,00 Купувач ООД\n"
                                                              "+ 411/4532 600,00\n"))
                                   .constFirst();
        AssetDisposalTerms sold;
        sold.saleDocumentId = invoice;
        const IdResult sale =
            life().dispose(computer, QDate(2026, 10, 31), QStringLiteral("sale"), QStringLiteral("699"), true, sold);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        QCOMPARE(service().asset(computer)->disposalBook, Money{303335});
        QCOMPARE(service().asset(computer)->disposalTax, eur(2000));
        AssetDisposalTerms exempt;
        exempt.vat = AssetLossVat::Exempt;
        QVERIFY(life().dispose(laptop, QDate(2026, 10, 31), QStringLiteral("scrap"), QStringLiteral("699"), true,
                               exempt)
                    .ok());
        accrue(10, 12);
        const ReportRange year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        const StatementForms forms(*db, disposalUser);
        QCOMPARE(forms.balanceSheet(year).amount(QStringLiteral("05300")), Money{});
        const FormStatement pl = forms.incomeStatement(year);
        QCOMPARE(pl.amount(QStringLiteral("10510")), Money{2139406});
        QCOMPARE(pl.amount(QStringLiteral("15430")), eur(23000));
        const TaxComputation c = ProfitTaxService(*db, disposalUser).compute(2026);
        QCOMPARE(c.taxBase, eur(34500));
        QCOMPARE(c.deferredTax, Money{});
    }

    // A credit typed in for an asset entered with its opening balances is
    // the one charged back; two years into the period, three fifths of it.
    void aTypedCreditLessensWithTheYearsGone()
    {
        FixedAsset old = *service().asset(laptop);
        QVERIFY(life().setVatCredit(laptop, Money{50000}).ok());
        old = *service().asset(laptop);
        const std::optional<AssetVatCredit> credit = life().vatCredit(old);
        QVERIFY(credit);
        QCOMPARE(credit->amount, Money{50000});
        AssetVatCredit earlier = *credit;
        earlier.year = 2024;
        QCOMPARE(AssetLife::lossVatCharge(old, earlier, QDate(2026, 10, 31)), Money{30000});
        earlier.year = 2021;
        QCOMPARE(AssetLife::lossVatCharge(old, earlier, QDate(2026, 10, 31)), Money{});
        QVERIFY(life().setVatCredit(laptop, std::nullopt).ok());
        QCOMPARE(life().vatCredit(*service().asset(laptop))->amount, Money{30000});
    }
};

} // namespace

BRINMARK_GUI_TEST(TstAssetDisposals)
#include "tst_asset_disposals.moc"
