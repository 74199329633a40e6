// The special VAT regimes: the partial-credit coefficient with its basis and
// annual adjustment, cash accounting with its protocols, customs imports,
// OSS sales and the Intrastat figures.
#include "BrinmarkTest.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/vat/ImportService.h"
#include "services/vat/CashVatService.h"
#include "services/vat/IntrastatService.h"
#include "services/vat/NapFiles.h"
#include "services/vat/OssService.h"
#include "services/vat/PartialCreditService.h"
#include "services/vat/VatService.h"
#include "services/common/LegalParams.h"
#include "views/vat/VatRegimeViews.h"
#include "services/documents/DocumentService.h"
#include "services/statements/ClosingService.h"
#include "services/stock/StockService.h"
#include "views/Actions.h"

#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstVatRegimes : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    PartialCreditService partial() const { return PartialCreditService(*db, chief); }
    CashVatService cash() const { return CashVatService(*db, chief); }

    static Money eur(qint64 euros) { return Money{euros * 100}; }

    // A posted purchase with partial credit whose booked credit is given.
    qint64 partialPurchase(const QString &date, qint64 vatCents, qint64 deductibleCents) const
    {
        VatDoc d{date, "ФП", QString::number(++numbers), "Доставчик АД", "Услуги", "ЧДК", vatCents * 5, vatCents, pct20};
        d.status = QStringLiteral("draft");
        const qint64 id = addVatDocument(*db, d);
        db->exec(QStringLiteral("UPDATE vat_entries SET deductible_cents = ? WHERE document_id = ?"),
                 {deductibleCents, id});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
        return id;
    }

    // A posted invoice under cash accounting with one VAT entry per deal
    // given as (deal, base, tax, rate).
    qint64 cashInvoice(const QString &type, const QString &date, const QList<VatEntry> &deals) const
    {
        Money base;
        Money tax;
        for (const VatEntry &e : deals) {
            base += e.base;
            tax += e.vat;
        }
        const QString kind = db->scalar(QStringLiteral("SELECT kind FROM doc_types WHERE code = ?"), {type}).toString();
        const qint64 partner = db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Клиент ООД'")).toLongLong();
        const QSqlQuery q = db->exec(
            QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, basis, status, "
                           "vat_base_cents, vat_amount_cents, cash_vat) VALUES (?, ?, ?, ?, ?, 'Стоки', 'draft', ?, "
                           "?, 1)"),
            {type, kind, QString::number(++numbers), date, partner, base.cents, tax.cents});
        const qint64 id = q.lastInsertId().toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (?, 1, '411', '702', ?)"),
                 {id, (base + tax).cents});
        QList<VatEntry> entries = deals;
        for (VatEntry &e : entries) {
            e.period = date.left(7);
            e.inReturn = false;
            e.docCode = QStringLiteral("11");
        }
        VatService(*db).setEntries(id, entries);
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
        return id;
    }

    static VatEntry deal(const QString &code, qint64 base, qint64 vat, qint64 rate)
    {
        VatEntry e;
        e.dealCode = code;
        e.base = Money{base};
        e.vat = Money{vat};
        e.rate = Decimal{rate};
        return e;
    }

    qint64 payment(qint64 invoice, const QString &date, qint64 cents) const
    {
        const QSqlQuery q = db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, basis, "
                                                    "status) VALUES ('БИ', 'bank', ?, ?, 'Плащане', 'draft')"),
                                     {QString::number(++numbers), date});
        const qint64 id = q.lastInsertId().toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (?, 1, '503', '411', ?)"),
                 {id, cents});
        db->exec(QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, invoice_doc_id, amount_cents) "
                                "VALUES (?, 1, ?, ?)"),
                 {id, invoice, cents});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
        return id;
    }

    // "deal base/vat period code" of every VAT entry of the protocols, in order.
    QStringList protocolEntries() const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT v.deal_code, v.base_cents, v.vat_cents, v.period, v.doc_code FROM "
                                              "vat_entries v JOIN documents d ON d.id = v.document_id WHERE "
                                              "d.type_code = 'ПК' AND d.status = 'posted' ORDER BY v.document_id, v.id"));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2/%3 %4 %5")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString());
        return out;
    }

    mutable int numbers = 100;

    // The delivery van on 205: 30 000,00 from 01.2024 at 25 % a year,
    // 15 000,00 written off by 12.2025, depreciated January to August 2026.
    qint64 depreciatedVan() const
    {
        for (const char *code : {"205", "241", "603", "699", "709"})
            ensureAccount(*db, QString::fromLatin1(code));
        FixedAsset van;
        van.inventoryNo = QStringLiteral("ДМА-7");
        van.name = QStringLiteral("Бус");
        van.account = QStringLiteral("205");
        van.taxCategory = QStringLiteral("III");
        van.commissionedOn = QDate(2024, 1, 1);
        van.cost = eur(30000);
        van.rate = percent(25);
        van.taxRate = percent(10);
        van.openingAccum = eur(15000);
        van.openingTaxAccum = eur(6000);
        van.openingUntil = QDate(2025, 12, 1);
        van.vatCredit = Money{};
        const IdResult saved = AssetService(*db, chief).save(van);
        if (!saved.ok())
            qFatal("cannot save the van: %s", qPrintable(saved.error));
        for (int month = 1; month <= 8; ++month) {
            if (!AssetService(*db, chief).accrue(2026, month, true).ok())
                qFatal("cannot depreciate the van");
        }
        return saved.id;
    }

    // A posted sales invoice of one line to Клиент ООД.
    qint64 postedSale(const QDate &date, qint64 euros, int rate, const QString &account, const QString &deal) const
    {
        DocLine line;
        line.description = QStringLiteral("Доставка");
        line.quantity = Decimal{Decimal::scale};
        line.price = Decimal{euros * Decimal::scale};
        line.vatRate = percent(rate);
        line.accountCode = account;
        line.dealCode = deal;
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Клиент ООД'")).toLongLong();
        in.docLines = {line};
        const IdResult saved = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        if (!saved.ok())
            qFatal("cannot post the sale: %s", qPrintable(saved.error));
        return saved.id;
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
        ensureAccount(*db, QStringLiteral("6091"));
        ensureAccount(*db, QStringLiteral("304"));
        ensureAccount(*db, QStringLiteral("702"));
    }

    void roundedUp_data()
    {
        QTest::addColumn<qint64>("numerator");
        QTest::addColumn<qint64>("denominator");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("0,65 exactly") << qint64(6500000) << qint64(10000000) << qint64(650000);
        QTest::newRow("a cent more") << qint64(6500001) << qint64(10000000) << qint64(660000);
        QTest::newRow("no denominator") << qint64(5) << qint64(0) << qint64(0);
        QTest::newRow("negative") << qint64(-1) << qint64(5) << qint64(0);
        QTest::newRow("equal") << qint64(5) << qint64(5) << qint64(1000000);
        QTest::newRow("above") << qint64(6) << qint64(5) << qint64(1000000);
    }

    void roundedUp()
    {
        QFETCH(qint64, numerator);
        QFETCH(qint64, denominator);
        QFETCH(qint64, expected);
        QCOMPARE(PartialCreditService::roundedUp(Money{numerator}, Money{denominator}), Decimal{expected});
    }

    // Turnover 650 000,01 of 1 000 000 gives 0,66.
    void basisOfTheLedgers()
    {
        QCOMPARE(partial().basis(2026).coefficient, Decimal{0});
        addVatDocument(*db, {"2026-02-02", "ФА", "0000000001", "Клиент ООД", "Стоки", "20", 50000001, 10000000, pct20});
        addVatDocument(*db, {"2026-05-02", "ФА", "0000000002", "Клиент ООД", "Стоки", "ВОД", 15000000, 0, 0});
        addVatDocument(*db, {"2026-11-02", "ФА", "0000000003", "Клиент ООД", "Обучение", "ОСВ", 34999999, 0, 0});
        const PartialCreditBasis b = partial().basis(2026);
        QCOMPARE(b.creditable, Money{65000001});
        QCOMPARE(b.total, eur(1000000));
        QCOMPARE(b.coefficient, Decimal{660000});
    }

    // The grouped read of the year gives what the twelve sales ledgers give.
    void basisAgreesWithTheLedgers()
    {
        fullMonth(*db);
        Money creditable;
        Money exempt;
        for (int month = 1; month <= 12; ++month) {
            const QMap<int, Money> totals = VatService(*db).salesLedger(2026, month).totals;
            for (int column : {11, 17, 19, 20, 21, 22, 23, 25})
                creditable += totals.value(column);
            exempt += totals.value(24);
        }
        const PartialCreditBasis b = partial().basis(2026);
        QCOMPARE(b.creditable, creditable);
        QCOMPARE(b.total, creditable + exempt);
        QVERIFY(creditable.cents > 0 && exempt.cents > 0);
    }

    // Goods 30 000,00 at 20 % and a dwelling let for 10 000,00 exempt; the
    // van on 205 (30 000,00 from 01.2024 at 25 %, 15 000,00 written off by
    // 12.2025) sold on 15.09 for 20 000,00 + 4 000,00. The van's sale stays
    // out of both terms (чл. 73, ал. 5, т. 1): 30 000 / 40 000 = 0,75, not
    // 50 000 / 60 000 = 0,84; electricity of 1 000,00 VAT booked at 0,50
    // (500,00) gives 1 000 × 0,75 − 500 = 250,00 in December's cell 43.
    void soldFixedAssetStaysOutOfTheCoefficient()
    {
        QVERIFY(partial().setCoefficient(2026, Decimal{500000}, QString()).ok());
        addVatDocument(*db, {"2026-01-10", "ФА", "0000000001", "Клиент ООД", "Стоки", "20", 3000000, 600000, pct20});
        addVatDocument(*db, {"2026-01-15", "ФА", "0000000002", "Клиент ООД", "Наем на жилище", "ОСВ", 1000000, 0, 0});
        partialPurchase("2026-03-05", 100000, 50000);
        const qint64 van = depreciatedVan();
        const qint64 invoice =
            addVatDocument(*db, {"2026-09-15", "ФА", "0000000003", "Клиент ООД", "Бус", "20", 2000000, 400000, pct20});
        AssetDisposalTerms sold;
        sold.saleDocumentId = invoice;
        const IdResult sale = AssetLife(*db, chief).dispose(van, QDate(2026, 9, 15), QStringLiteral("sale"),
                                                            QStringLiteral("699"), true, sold);
        QVERIFY2(sale.ok(), qPrintable(sale.error));

        const PartialCreditBasis b = partial().basis(2026);
        QCOMPARE(b.creditable, eur(30000));
        QCOMPARE(b.total, eur(40000));
        QCOMPARE(b.coefficient, Decimal{750000});
        const IdResult adjusted = partial().adjust(2026, b.coefficient, QStringLiteral("6091"), true);
        QVERIFY2(adjusted.ok(), qPrintable(adjusted.error));
        const VatService::Month december = VatService(*db).month(2026, 12);
        QCOMPARE(december.vatReturn.cells.value(QStringLiteral("43")), eur(250));
        NapHeader header = workedHeader();
        header.month = 12;
        // DEKLAR.TXT: cell 43 is the 21st amount of 15 places from place 152
        // (counted from 1).
        const QByteArray deklar =
            buildNapFiles(header, december.vatReturn, december.sales, december.purchases, december.vies).declaration;
        QCOMPARE(deklar.mid(151 + 20 * 15, 15).trimmed(), QByteArray("250.00"));
    }

    // The same year with real invoices: the van sold by an invoice of
    // 20 000,00 + 4 000,00 on 709. A credit note of 5 000,00 to that
    // invoice (01.10) and its storno (02.10) stay out with it: 30 000 /
    // 40 000 = 0,75 and cell 43 = 1 000 × 0,75 − 500 = 250,00, where the
    // storno counted 5 000,00 of it back (35 000 / 45 000 = 0,78, cell 43 =
    // 280,00). A disposal that names no invoice leaves the sale in the terms
    // (50 000 / 60 000 = 0,84, cell 43 = 340,00), and the screen says so.
    void soldFixedAssetNotesAndUnnamedSales_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("coefficient");
        QTest::addColumn<qint64>("cell43");
        QTest::newRow("a note and its storno") << true << QStringLiteral("0,75") << qint64(25000);
        QTest::newRow("no invoice named") << false << QStringLiteral("0,84") << qint64(34000);
    }

    void soldFixedAssetNotesAndUnnamedSales()
    {
        QFETCH(bool, named);
        QFETCH(QString, coefficient);
        QFETCH(qint64, cell43);
        QVERIFY(partial().setCoefficient(2026, Decimal{500000}, QString()).ok());
        postedSale(QDate(2026, 1, 10), 30000, 20, QStringLiteral("702"), QString());
        postedSale(QDate(2026, 1, 15), 10000, 0, QStringLiteral("703"), QStringLiteral("ОСВ"));
        partialPurchase("2026-03-05", 100000, 50000);
        const qint64 van = depreciatedVan();
        const qint64 invoice = postedSale(QDate(2026, 9, 15), 20000, 20, QStringLiteral("709"), QString());
        AssetDisposalTerms terms;
        terms.saleDocumentId = named ? invoice : 0;
        const IdResult sale = AssetLife(*db, chief).dispose(van, QDate(2026, 9, 15), QStringLiteral("sale"),
                                                            QStringLiteral("699"), true, terms);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        DocLine cut;
        cut.description = QStringLiteral("Отстъпка от цената");
        cut.quantity = Decimal{Decimal::scale};
        cut.price = Decimal{5000 * Decimal::scale};
        cut.vatRate = percent(20);
        cut.accountCode = QStringLiteral("709");
        const IdResult note = documents.creditNoteLines(invoice, QDate(2026, 10, 1), {cut}, QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QVERIFY(documents.storno(note.id, QDate(2026, 10, 2)).ok());

        const PartialCreditBasis b = partial().basis(2026);
        QCOMPARE(b.coefficient.toString(), coefficient);
        QVERIFY(partial().adjust(2026, b.coefficient, QStringLiteral("6091"), true).ok());
        QCOMPARE(VatService(*db).vatReturn(2026, 12).cells.value(QStringLiteral("43")), Money{cell43});
        const QString chips = chipsOf(views::partialCreditView(contextFor(*db, chief, QDate(2026, 12, 1))));
        const QString unnamed = QStringLiteral("!Продажбата на ДМА-7 Бус (15.09.2026) е без посочена фактура и е в "
                                               "оборотите на коефициента: посочете при отписването фактурата, с която "
                                               "активът е продаден");
        QCOMPARE(chips, named ? QString() : unnamed);
    }

    void incidentalLandSaleStaysOutOfTheCoefficient_data()
    {
        QTest::addColumn<QString>("deal");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("cell");
        QTest::addColumn<qint64>("cellEuros");
        // The plot is still a supply of its ledger column: exempt in 24; a
        // plot for building taxed at 20 % in 11, with 6 000,00 in 12.
        QTest::newRow("exempt plot") << QStringLiteral("ОСИ") << 0 << 24 << qint64(30000);
        QTest::newRow("taxable plot") << QStringLiteral("ОБИ") << 20 << 12 << qint64(6000);
    }

    // 2026: sales of 60 000,00 at 20 % and 20 000,00 of exempt rent; the van
    // (a fixed asset) sold for 8 000,00; a plot held as an investment sold
    // once for 30 000,00 under an incidental deal; electricity of
    // 8 000,00 + 1 600,00 under the provisional 0,60. Neither the van nor
    // the plot is in the terms (чл. 73, ал. 5, т. 1 and 2), whether the plot
    // is exempt or taxed: 60 000 / 80 000 = 0,75, not 60 000 / 110 000 =
    // 0,55 (exempt) or 90 000 / 110 000 = 0,82 (taxed). December's cell 43 =
    // 1 600 × (0,75 − 0,60) = 240,00, and January 2027 deducts 0,75 of a
    // bill's 200,00: cell 40 = 150,00.
    void incidentalLandSaleStaysOutOfTheCoefficient()
    {
        QFETCH(QString, deal);
        QFETCH(int, rate);
        QFETCH(int, cell);
        QFETCH(qint64, cellEuros);
        QVERIFY(partial().setCoefficient(2026, Decimal{600000}, QString()).ok());
        postedSale(QDate(2026, 1, 10), 60000, 20, QStringLiteral("702"), QString());
        postedSale(QDate(2026, 1, 15), 20000, 0, QStringLiteral("703"), QStringLiteral("ОСВ"));
        partialPurchase("2026-03-05", 160000, 96000);
        const qint64 van = depreciatedVan();
        const qint64 invoice = postedSale(QDate(2026, 9, 15), 8000, 20, QStringLiteral("709"), QString());
        AssetDisposalTerms terms;
        terms.saleDocumentId = invoice;
        QVERIFY(AssetLife(*db, chief)
                    .dispose(van, QDate(2026, 9, 15), QStringLiteral("sale"), QStringLiteral("699"), true, terms)
                    .ok());
        postedSale(QDate(2026, 10, 20), 30000, rate, QStringLiteral("709"), deal);
        QCOMPARE(VatService(*db).salesLedger(2026, 10).totals.value(cell), eur(cellEuros));

        const PartialCreditBasis b = partial().basis(2026);
        QCOMPARE(b.creditable, eur(60000));
        QCOMPARE(b.total, eur(80000));
        QCOMPARE(b.coefficient.toString(), QStringLiteral("0,75"));
        QVERIFY(partial().adjust(2026, b.coefficient, QStringLiteral("6091"), true).ok());
        QCOMPARE(VatService(*db).vatReturn(2026, 12).cells.value(QStringLiteral("43")), eur(240));

        DocLine bill;
        bill.description = QStringLiteral("Ел. енергия");
        bill.quantity = Decimal{Decimal::scale};
        bill.price = Decimal{1000 * Decimal::scale};
        bill.vatRate = percent(20);
        bill.accountCode = QStringLiteral("6091");
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = QDate(2027, 1, 12);
        in.number = QStringLiteral("0000004711");
        in.partnerId = db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Доставчик АД'")).toLongLong();
        in.dealCode = QStringLiteral("ЧДК");
        in.docLines = {bill};
        const IdResult posted = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        QVERIFY2(posted.ok(), qPrintable(posted.error));
        QCOMPARE(VatService(*db).vatReturn(2027, 1).cells.value(QStringLiteral("40")), eur(150));
    }

    void setCoefficientRefusals_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<qint64>("k");
        QTest::addColumn<QString>("error");
        const QString twoDecimals = QStringLiteral("Коефициентът е от 0 до 1 с два знака след запетаята, например 0,65.");
        QTest::newRow("three decimals") << 2025 << qint64(655000) << twoDecimals;
        QTest::newRow("above 1") << 2025 << qint64(1010000) << twoDecimals;
        QTest::newRow("below 0") << 2025 << qint64(-10000) << twoDecimals;
        QTest::newRow("1999") << 1999 << qint64(500000) << "Невалидна година.";
        QTest::newRow("zero") << 2025 << qint64(0) << "";
        QTest::newRow("one") << 2025 << qint64(1000000) << "";
    }

    void setCoefficientRefusals()
    {
        QFETCH(int, year);
        QFETCH(qint64, k);
        QFETCH(QString, error);
        QCOMPARE(partial().setCoefficient(year, Decimal{k}, QStringLiteral("  по   оборотите ")).error, error);
        if (error.isEmpty())
            QCOMPARE(partial().coefficient(year), std::optional<Decimal>(Decimal{k}));
        QVERIFY(!partial().coefficient(year).has_value() || error.isEmpty());
    }

    void coefficientFixedOnceCreditIsBooked()
    {
        QVERIFY(partial().setCoefficient(2026, Decimal{600000}, QString()).ok());
        partialPurchase("2026-02-10", 10000, 6000);
        QCOMPARE(partial().setCoefficient(2026, Decimal{650000}, QString()).error,
                 QStringLiteral("С коефициент 0,6 вече са осчетоводени покупки за 2026 г. Грешен коефициент се поправя "
                                "с корекция на съответните справки-декларации (ППЗДДС, чл. 64, ал. 4), а разликата за "
                                "годината — с годишната корекция."));
        QVERIFY(partial().setCoefficient(2026, Decimal{600000}, QString()).ok());
    }

    // VAT of 6 000 and 4 000 under 0,60, booked 6 000: the final 0,65 moves
    // 500 onto 4531 and reports it in cell 43 of December.
    void annualAdjustment()
    {
        QVERIFY(partial().setCoefficient(2026, Decimal{600000}, QString()).ok());
        partialPurchase("2026-02-10", 600000, 360000);
        partialPurchase("2026-07-10", 400000, 240000);
        const AnnualAdjustment a = partial().annual(2026);
        QCOMPARE(a.vat, eur(10000));
        QCOMPARE(a.credit, eur(6000));
        QCOMPARE(a.deducted, eur(6000));
        QCOMPARE(a.adjustmentFor(Decimal{650000}), eur(500));
        QCOMPARE(partial().months(2026).at(6).vat, eur(4000));

        QCOMPARE(partial().adjust(2026, Decimal{650000}, QStringLiteral("9999"), true).error,
                 QStringLiteral("Изберете сметката, която поема разликата (разходната, по която е отишъл данъкът без "
                                "право на кредит)."));
        const IdResult made = partial().adjust(2026, Decimal{650000}, QStringLiteral("6091"), true);
        QVERIFY2(made.ok(), qPrintable(made.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM entries "
                                           "WHERE document_id = ?"),
                            {made.id}).toString(),
                 QStringLiteral("4531/6091 50000"));
        const VatEntry entry = VatService(*db).entries(made.id).constFirst();
        QCOMPARE(entry.dealCode, QStringLiteral("ГКР"));
        QCOMPARE(entry.vat, eur(500));
        QCOMPARE(entry.period, QStringLiteral("2026-12"));
        QCOMPARE(VatService(*db).vatReturn(2026, 12).cells.value(QStringLiteral("43")), eur(500));
        QCOMPARE(partial().coefficient(2027), std::optional<Decimal>(Decimal{650000}));
        QCOMPARE(partial().adjust(2026, Decimal{650000}, QStringLiteral("6091"), true).error,
                 QStringLiteral("Годишната корекция за 2026 г. вече е направена. Сторнирайте или изтрийте я, за да я "
                                "направите наново."));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(documents.storno(made.id, QDate(2026, 12, 31)).ok());
        QVERIFY(partial().adjust(2026, Decimal{700000}, QStringLiteral("6091"), false).ok());
    }

    void annualAdjustmentRefusals()
    {
        QCOMPARE(partial().adjust(2026, Decimal{650000}, QStringLiteral("6091"), false).error,
                 QStringLiteral("През 2026 г. няма покупки с право на частичен данъчен кредит."));
        partialPurchase("2026-02-10", 600000, 360000);
        QCOMPARE(partial().adjust(2026, Decimal{650000}, QStringLiteral("6091"), false).error,
                 QStringLiteral("За 2026 г. няма въведен коефициент."));
        db->exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 600000)"));
        QCOMPARE(partial().adjust(2026, Decimal{600000}, QStringLiteral("6091"), false).error,
                 QStringLiteral("Коефициентът за годината е същият и няма разлика за корекция."));
        QCOMPARE(partial().adjust(2026, Decimal{655000}, QStringLiteral("6091"), false).error,
                 QStringLiteral("Коефициентът за годината е от 0 до 1 с два знака след запетаята."));
        db->exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at, filed_by) VALUES (2026, 12, "
                                "'2027-01-10', 'x')"));
        QCOMPARE(partial().adjust(2026, Decimal{650000}, QStringLiteral("6091"), false).error,
                 QStringLiteral("ДДС за 12.2026 е подаден в НАП. Корекцията се посочва в последния данъчен период на "
                                "годината."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM vat_entries WHERE deal_code = 'ГКР'")).toInt(), 0);
    }

    void regimeRefusals_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("second of a month") << QDate(2026, 3, 2) << QDate() << "4539"
                                           << "Режимът се прилага от първия ден на месец (ЗДДС, чл. 151б, ал. 1).";
        QTest::newRow("end before start") << QDate(2026, 3, 1) << QDate(2026, 2, 1) << "4539"
                                          << "Краят на режима е след началото му.";
        QTest::newRow("same accounts, switched off") << QDate() << QDate() << "4538"
                                                     << "Въведете две различни сметки за данъка, който чака плащане.";
        QTest::newRow("switched on") << QDate(2026, 3, 1) << QDate() << "4539" << "";
    }

    void regimeRefusals()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QCOMPARE(cash().setRegime(from, until, output, QStringLiteral("4538")).error, error);
        QCOMPARE(cash().regime().from, error.isEmpty() ? from : QDate());
    }

    // 1 000 + 200 paid by 400 and 800: protocols of 66,67 and 133,33.
    void protocolsOfPayments()
    {
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(), QStringLiteral("4539"), QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-02-10", {deal("20К", 100000, 20000, pct20)});
        QCOMPARE(cash().issueProtocols(2026, 3, nullptr).error,
                 QStringLiteral("Няма плащания по фактури с касова отчетност без протокол до 31.03.2026."));
        payment(invoice, "2026-03-05", 40000);
        payment(invoice, "2026-04-05", 80000);
        QCOMPARE(cash().pending(2026, 3), 1);
        QCOMPARE(cash().pending(2026, 4), 2);
        IdResult run = cash().issueProtocols(2026, 3, nullptr);
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(run.id, 1);
        run = cash().issueProtocols(2026, 4, nullptr);
        QCOMPARE(run.id, 1);
        QCOMPARE(protocolEntries(),
                 QStringList({"20 33333/6667 2026-03 91", "20 66667/13333 2026-04 91"}));
        QCOMPARE(VatService(*db).vatReturn(2026, 4).cells.value(QStringLiteral("20")), Money{13333});
        QCOMPARE(cash().items(true).size(), 0);
        QCOMPARE(cash().items(false).constFirst().protocolled, eur(200));
    }

    // The regime ends on 31.10 with 1 000,00 of a 1 500,00 + 300,00 sale
    // unpaid: October's protocols charge 100,00 of the payment and the
    // unpaid 200,00 on the last day; November's payment of the rest is an
    // ordinary payment.
    void unpaidTaxIsChargedWhenTheRegimeEnds()
    {
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(2026, 10, 31), QStringLiteral("4539"),
                                 QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-10-05", {deal("20К", 150000, 30000, pct20)});
        payment(invoice, "2026-10-20", 60000);
        payment(invoice, "2026-11-10", 120000);
        QCOMPARE(cash().pending(2026, 10), 2);
        const IdResult run = cash().issueProtocols(2026, 10, nullptr);
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(run.id, 2);
        QCOMPARE(protocolEntries(), QStringList({"20 50000/10000 2026-10 91", "20 100000/20000 2026-10 91"}));
        QCOMPARE(db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE type_code = 'ПК' ORDER BY id DESC "
                                           "LIMIT 1")).toString(),
                 QStringLiteral("2026-10-31"));
        const VatReturn october = VatService(*db).vatReturn(2026, 10);
        QCOMPARE(october.cells.value(QStringLiteral("11")), eur(1500));
        QCOMPARE(october.cells.value(QStringLiteral("20")), eur(300));
        QCOMPARE(cash().items(true).size(), 0);
        QCOMPARE(cash().pending(2026, 11), 0);
        QCOMPARE(cash().issueProtocols(2026, 11, nullptr).error,
                 QStringLiteral("Няма плащания по фактури с касова отчетност без протокол до 30.11.2026."));
        QCOMPARE(VatService(*db).vatReturn(2026, 11).cells.value(QStringLiteral("20")), Money{});
    }

    // The exit protocol on hard cases, worked by hand: each row gives the
    // protocols' entries after running October (regime ends 31.10) and the
    // October return's total tax on sales (cell 20 + cell 22).
    void exitProtocolCases_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("octoberTax");
        // 1 000 at 20 % and 1 000 at 9 %, 1 145,00 of 2 290,00 paid: half of each deal.
        QTest::newRow("two rates, half paid")
            << "tworates" << QStringList({"20 50000/10000 2026-10 91", "09 50000/4500 2026-10 91",
                                          "20 50000/10000 2026-10 91", "09 50000/4500 2026-10 91"})
            << qint64(29000);
        // Paid in full on 20.10: the payment's protocol, no exit protocol.
        QTest::newRow("paid before the end") << "paid" << QStringList({"20 150000/30000 2026-10 91"})
                                             << qint64(30000);
        // 1 500/300 sold, a credit note of −500/−100, nothing paid: 1 000/200 chargeable.
        QTest::newRow("credit note unpaid")
            << "credit" << QStringList({"20 150000/30000 2026-10 91", "20 -50000/-10000 2026-10 91"}) << qint64(20000);
    }

    void exitProtocolCases()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        QFETCH(qint64, octoberTax);
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(2026, 10, 31), QStringLiteral("4539"),
                                 QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        if (kind == QLatin1String("tworates")) {
            const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-10-05",
                                               {deal("20К", 100000, 20000, pct20), deal("09К", 100000, 9000, pct9)});
            payment(invoice, "2026-10-20", 114500);
        } else if (kind == QLatin1String("paid")) {
            const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-10-05", {deal("20К", 150000, 30000, pct20)});
            payment(invoice, "2026-10-20", 180000);
        } else {
            cashInvoice(QStringLiteral("ФА"), "2026-10-05", {deal("20К", 150000, 30000, pct20)});
            cashInvoice(QStringLiteral("КИ"), "2026-10-12", {deal("20К", -50000, -10000, pct20)});
        }
        const IdResult run = cash().issueProtocols(2026, 10, nullptr);
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(protocolEntries(), expected);
        const VatReturn october = VatService(*db).vatReturn(2026, 10);
        QCOMPARE(october.cells.value(QStringLiteral("20")) + october.cells.value(QStringLiteral("22")),
                 Money{octoberTax});
        QCOMPARE(cash().pending(2026, 10), 0);
        QCOMPARE(cash().issueProtocols(2026, 10, nullptr).ok(), false);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = '4539' THEN amount_cents ELSE "
                                           "-amount_cents END), 0) FROM entries e JOIN documents d ON d.id = "
                                           "e.document_id WHERE d.type_code = 'ПК' AND '4539' IN (debit_code, "
                                           "credit_code)")).toLongLong(),
                 octoberTax);
    }

    // A filed October is passed over and named; a stornoed exit protocol is
    // issued again by the next run, once.
    void exitProtocolFiledAndStorno()
    {
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(2026, 10, 31), QStringLiteral("4539"),
                                 QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        numbers = 100;
        cashInvoice(QStringLiteral("ФА"), "2026-10-05", {deal("20К", 150000, 30000, pct20)});
        QVERIFY(VatService(*db).setFiled(2026, 10, true, chief).ok());
        QStringList skipped;
        const IdResult filed = cash().issueProtocols(2026, 10, &skipped);
        QVERIFY(!filed.ok());
        QCOMPARE(skipped, QStringList({"31.10.2026 по ФА 101"}));
        QVERIFY2(filed.error.contains(QStringLiteral("31.10.2026 по ФА 101")), qPrintable(filed.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'ПК'")).toInt(), 0);
        QVERIFY(VatService(*db).setFiled(2026, 10, false, chief).ok());
        QCOMPARE(cash().issueProtocols(2026, 10, nullptr).id, 1);
        const qint64 exitId = db->scalar(QStringLiteral("SELECT document_id FROM cash_vat_protocols WHERE "
                                                        "payment_doc_id IS NULL")).toLongLong();
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(documents.storno(exitId, QDate(2026, 10, 31)).ok());
        QCOMPARE(cash().pending(2026, 10), 1);
        const IdResult again = cash().issueProtocols(2026, 10, nullptr);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(again.id, 1);
        QVERIFY(!cash().issueProtocols(2026, 10, nullptr).ok());
        QCOMPARE(VatService(*db).vatReturn(2026, 10).cells.value(QStringLiteral("20")), eur(300));
    }

    // A buyer's protocol documents its tax credit: the purchase ledger of May
    // has "92 | 500 | k10 500,00 | k11 100,00" whether or not the
    // buyer applies the regime itself.
    void purchaseProtocolCarries92_data()
    {
        QTest::addColumn<QDate>("regimeUntil");
        QTest::newRow("buyer inside the regime") << QDate();
        QTest::newRow("buyer outside the regime") << QDate(2026, 3, 31);
    }

    void purchaseProtocolCarries92()
    {
        QFETCH(QDate, regimeUntil);
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), regimeUntil, QStringLiteral("4539"), QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        numbers = 499;
        const qint64 invoice = cashInvoice(QStringLiteral("ФП"), "2026-05-12", {deal("ПДКК", 50000, 10000, pct20)});
        payment(invoice, "2026-05-25", 60000);
        const IdResult run = cash().issueProtocols(2026, 5, nullptr);
        QVERIFY2(run.ok(), qPrintable(run.error));
        const VatService::Month may = VatService(*db).month(2026, 5);
        // The invoice itself is listed without amounts; the protocol carries them.
        QCOMPARE(may.purchases.rows.size(), 2);
        QCOMPARE(may.purchases.rows.constFirst().docCode, QStringLiteral("11"));
        const VatLedgerRow &row = may.purchases.rows.constLast();
        QCOMPARE(row.docCode, QStringLiteral("92"));
        QCOMPARE(row.number, QStringLiteral("500"));
        QCOMPARE(row.columns, (QMap<int, Money>{{10, eur(500)}, {11, eur(100)}}));
        QCOMPARE(may.vatReturn.cells.value(QStringLiteral("31")), eur(500));
        QCOMPARE(may.vatReturn.cells.value(QStringLiteral("41")), eur(100));
    }

    // An invoice at 20 % and 9 % gets one entry per deal, each with its own
    // share of base and tax.
    void oneEntryPerDeal()
    {
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(), QStringLiteral("4539"), QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-02-10",
                                           {deal("20К", 100000, 20000, pct20), deal("09К", 100000, 9000, pct9)});
        payment(invoice, "2026-03-05", 114500);
        QCOMPARE(cash().issueProtocols(2026, 3, nullptr).id, 1);
        QCOMPARE(protocolEntries(), QStringList({"20 50000/10000 2026-03 91", "09 50000/4500 2026-03 91"}));
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM entries e JOIN documents d ON d.id = e.document_id "
                                           "WHERE d.type_code = 'ПК'")).toLongLong(),
                 14500);
        QCOMPARE(db->scalar(QStringLiteral("SELECT base_cents || '/' || vat_cents FROM cash_vat_protocols")).toString(),
                 QStringLiteral("100000/14500"));
    }

    // A paid share in a filed month is passed over and named; the rest are
    // issued, and later runs are not blocked.
    void filedMonthIsPassedOver()
    {
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(), QStringLiteral("4539"), QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-01-10", {deal("20К", 100000, 20000, pct20)});
        payment(invoice, "2026-02-05", 60000);
        payment(invoice, "2026-03-05", 60000);
        QVERIFY(VatService(*db).setFiled(2026, 1, true, chief).ok());
        QVERIFY(VatService(*db).setFiled(2026, 2, true, chief).ok());
        QStringList skipped;
        const IdResult run = cash().issueProtocols(2026, 3, &skipped);
        QVERIFY2(run.ok(), qPrintable(run.error));
        QCOMPARE(run.id, 1);
        QCOMPARE(skipped, QStringList({QStringLiteral("05.02.2026 по ФА %1").arg(
                              db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {invoice}).toString())}));
        QCOMPARE(protocolEntries(), QStringList({"20 50000/10000 2026-03 91"}));
        const IdResult again = cash().issueProtocols(2026, 3, &skipped);
        QVERIFY(again.error.contains(QStringLiteral("05.02.2026")));
    }

    CustomsDeclaration declaration(qint64 duty, qint64 base, qint64 vat, bool noCredit = false) const
    {
        CustomsDeclaration d;
        d.number = QStringLiteral("26BG0020001234R1");
        d.date = QDate(2026, 3, 16);
        d.goods = QStringLiteral("Машина");
        d.duty = Money{duty};
        d.base = Money{base};
        d.vat = Money{vat};
        d.costAccount = QStringLiteral("304");
        d.payableAccount = QStringLiteral("401");
        d.noCredit = noCredit;
        return d;
    }

    QStringList linesOf(qint64 id) const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents FROM entries "
                                              "WHERE document_id = ? ORDER BY line_no"),
                               {id});
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // The window's run names the passed-over payments in its message.
    void protocolRunOfTheWindow()
    {
        QVERIFY(cash().setRegime(QDate(2026, 1, 1), QDate(), QStringLiteral("4539"), QStringLiteral("4538")).ok());
        QVERIFY(cash().ensureAccounts().ok());
        const qint64 invoice = cashInvoice(QStringLiteral("ФА"), "2026-01-10", {deal("20К", 100000, 20000, pct20)});
        payment(invoice, "2026-02-05", 60000);
        payment(invoice, "2026-03-05", 60000);
        QVERIFY(VatService(*db).setFiled(2026, 1, true, chief).ok());
        QVERIFY(VatService(*db).setFiled(2026, 2, true, chief).ok());
        bool ok = false;
        const QString message = views::runAction(contextFor(*db, chief, QDate(2026, 3, 1)), QStringLiteral("cashvat:protocols"), &ok);
        QVERIFY2(ok, qPrintable(message));
        QVERIFY(message.startsWith(QStringLiteral("Издадени са 1 протокола по касова отчетност. Пропуснати са "
                                                  "плащанията в подадени данъчни периоди: 05.02.2026 по ФА ")));
    }

    void customsDeclarations_data()
    {
        QTest::addColumn<qint64>("duty");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<bool>("noCredit");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("deal");
        QTest::newRow("duty only") << qint64(10000) << qint64(0) << qint64(0) << false << QStringList({"304/401 10000"})
                                   << "";
        QTest::newRow("with credit") << qint64(10000) << qint64(110000) << qint64(22000) << false
                                     << QStringList({"304/401 10000", "4531/401 22000"}) << "ПДК";
        QTest::newRow("without credit") << qint64(10000) << qint64(110000) << qint64(22000) << true
                                        << QStringList({"304/401 10000", "304/401 22000"}) << "БДК";
    }

    void customsDeclarations()
    {
        QFETCH(qint64, duty);
        QFETCH(qint64, base);
        QFETCH(qint64, vat);
        QFETCH(bool, noCredit);
        QFETCH(QStringList, lines);
        QFETCH(QString, deal);
        const IdResult made = ImportService(*db, chief).declare(declaration(duty, base, vat, noCredit), true);
        QVERIFY2(made.ok(), qPrintable(made.error));
        QCOMPARE(linesOf(made.id), lines);
        const QList<VatEntry> entries = VatService(*db).entries(made.id);
        QCOMPARE(entries.isEmpty(), deal.isEmpty());
        if (!deal.isEmpty()) {
            QCOMPARE(entries.constFirst().dealCode, deal);
            QCOMPARE(entries.constFirst().rate, Decimal{pct20});
            QCOMPARE(entries.constFirst().docCode, QStringLiteral("07"));
            QCOMPARE(VatService(*db).purchaseLedger(2026, 3).rows.constFirst().number,
                     QStringLiteral("26BG0020001234R1"));
        }
    }

    void customsRefusals()
    {
        const ImportService imports(*db, chief);
        const QString duty = QStringLiteral("Въведете митото или данъка, начислен от митницата.");
        QCOMPARE(imports.declare(declaration(0, 0, 0), false).error, duty);
        QCOMPARE(imports.declare(declaration(100, -1, 0), false).error, duty);
        QVERIFY(imports.declare(declaration(0, 0, 22000), false).error.startsWith(
            QStringLiteral("Въведете данъчната основа при вноса")));
        CustomsDeclaration same = declaration(100, 0, 0);
        same.costAccount = same.payableAccount;
        QVERIFY(imports.declare(same, false).error.startsWith(QStringLiteral("Изберете сметка за митото")));
        CustomsDeclaration noCost = declaration(0, 110000, 22000);
        noCost.costAccount.clear();
        const IdResult first = imports.declare(noCost, true);
        QVERIFY2(first.ok(), qPrintable(first.error));
        CustomsDeclaration again = declaration(100, 0, 0);
        again.number = QStringLiteral("  26BG0020001234R1 ");
        QCOMPARE(imports.declare(again, false).error,
                 QStringLiteral("Митническа декларация № 26BG0020001234R1 вече е въведена."));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(documents.storno(first.id, QDate(2026, 3, 20)).ok());
        QVERIFY(imports.declare(again, false).ok());
        QVERIFY(VatService(*db).setFiled(2026, 1, true, chief).ok());
        CustomsDeclaration filed = declaration(0, 110000, 22000);
        filed.number = QStringLiteral("X1");
        filed.date = QDate(2026, 1, 20);
        QCOMPARE(imports.declare(filed, false).error, QStringLiteral("ДДС за 01.2026 е подаден в НАП."));
    }

    void ossRates()
    {
        const OssService oss(*db, chief);
        QVERIFY(oss.saveRate(QStringLiteral(" de "), Decimal{19000000}, QStringLiteral("стандартна")).ok());
        QVERIFY(oss.saveRate(QStringLiteral("DE"), Decimal{7000000}, QString()).ok());
        QVERIFY(oss.saveRate(QStringLiteral("AT"), Decimal{50000000}, QString()).ok());
        for (const QString &bad : {QStringLiteral("BG"), QStringLiteral("GB"), QStringLiteral("DEU")})
            QCOMPARE(oss.saveRate(bad, Decimal{20000000}, QString()).error,
                     QStringLiteral("Въведете двубуквения код на друга държава членка, например DE."));
        QCOMPARE(oss.saveRate(QStringLiteral("AT"), Decimal{50000001}, QString()).error,
                 QStringLiteral("Ставката е процент, например 19."));
        QCOMPARE(oss.saveRate(QStringLiteral("AT"), Decimal{0}, QString()).error,
                 QStringLiteral("Ставката е процент, например 19."));
        QVERIFY(oss.saveRate(QStringLiteral("DE"), Decimal{19000000}, QStringLiteral("обща")).ok());
        const QList<OssRate> all = oss.rates(QString());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).country, QStringLiteral("AT"));
        QCOMPARE(all.at(1).rate, Decimal{19000000});
        QCOMPARE(all.at(1).name, QStringLiteral("обща"));
        QVERIFY(oss.rates(QStringLiteral("de")).isEmpty());
        QVERIFY(oss.removeRate(QStringLiteral("DE"), 7000000).ok());
        QCOMPARE(oss.rates(QStringLiteral("DE")).size(), 1);
    }

    // A credit note's line of books returned for the euros given.
    DocLine returnedBooks(qint64 euros) const
    {
        DocLine back;
        back.description = QStringLiteral("Върнати книги");
        back.quantity = Decimal{Decimal::scale};
        back.price = Decimal{euros * Decimal::scale};
        back.accountCode = QStringLiteral("702");
        return back;
    }

    // The rows of a quarter's OSS return as the accountant reads them:
    // "AT 20 % 500,00 / 100,00", a correction with " за 1/2026".
    QStringList ossRows(int year, int quarter) const
    {
        QStringList out;
        for (const OssQuarterRow &r : OssService(*db, chief).quarter(year, quarter))
            out << QStringLiteral("%1 %2 % %3 / %4%5")
                       .arg(r.country, r.rate.toString(), r.base.toString(), r.vat.toString(),
                            r.corrects.isEmpty() ? QString() : QStringLiteral(" за ") + r.corrects);
        return out;
    }

    // A sale of 3 500,00 to a French consumer at 20 %, supplied on
    // 12.03.2026 and issued under OSS on 02.04.
    IdResult lateFrenchSale() const
    {
        OssSale french = ossSale(QStringLiteral("FR"), 20000000, eur(3500).cents, QDate(2026, 4, 2));
        french.partnerId = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        french.taxEventDate = QDate(2026, 3, 12);
        return OssService(*db, chief).sell(french, true);
    }

    // A sale under OSS at a rate the company keeps for the country.
    OssSale ossSale(const QString &country, qint64 rate, qint64 base, const QDate &date = QDate(2026, 5, 4)) const
    {
        OssService(*db, chief).saveRate(country, Decimal{rate}, QString());
        OssSale sale;
        sale.date = date;
        sale.partnerId = db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Клиент ООД'")).toLongLong();
        sale.country = country;
        sale.base = Money{base};
        sale.rate = Decimal{rate};
        sale.account = QStringLiteral("702");
        return sale;
    }

    // The OSS account is made with the sale, and never for a refused one.
    void ossSales()
    {
        const OssService oss(*db, chief);
        OssSale capital = ossSale(QStringLiteral("AT"), 19000000, 10000);
        capital.kind = QStringLiteral("Goods");
        QCOMPARE(oss.sell(capital, true).error, QStringLiteral("Изберете стоки или услуги."));
        const IdResult refused = OssService(*db, auditor).sell(ossSale(QStringLiteral("AT"), 19000000, 10000), true);
        QVERIFY(!refused.ok());
        QVERIFY(!db->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = '4537')")).toBool());

        const IdResult sold = oss.sell(ossSale(QStringLiteral("at"), 19000000, 10000), true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = '4537'")).toString(),
                 QStringLiteral("passive"));
        QVERIFY(linesOf(sold.id).contains(QStringLiteral("411/4537 1900")));
        QCOMPARE(VatService(*db).entries(sold.id).constFirst().dealCode, QStringLiteral("OSS"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT oss_country || oss_kind FROM documents WHERE id = ?"), {sold.id})
                     .toString(),
                 QStringLiteral("ATgoods"));
    }

    // A posted invoice (or a draft) of books at the form's 20 % for the
    // euros given; with an item of the catalogue, of that service on 703.
    IdResult booksInvoice(qint64 partner, const QDate &date, qint64 euros, bool post = true, qint64 item = 0) const
    {
        DocLine line;
        line.itemId = item;
        line.description = item > 0 ? QStringLiteral("Абонамент") : QStringLiteral("Книги за рисуване");
        line.quantity = Decimal{Decimal::scale};
        line.price = Decimal{euros * Decimal::scale};
        line.vatRate = percent(20);
        line.accountCode = item > 0 ? QStringLiteral("703") : QStringLiteral("702");
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = partner;
        in.docLines = {line};
        return DocumentService(*db, chief, PostingAccounts::standard()).save(in, post);
    }

    // Goods at 20 % sent to natural persons without VAT numbers: 4 000,00
    // to DE on 15.01 and 5 000,00 to FR on 12.02 are taxed here (9 000,00 in
    // the year, a sale of 1 500,00 reversed the next day left out); 3 000,00 to DE on 10.03 takes the year to 12 000,00, past
    // 10 000,00 (чл. 20а), so it is taxed in Germany, as is 2 000,00 on
    // 14.04: as invoices with Bulgarian VAT both are refused, naming the
    // threshold and the OSS sale, and as OSS sales at 19 % they leave cells
    // 11 and 21 of March and April at 0 and put 3 000,00 and 2 000,00 into
    // column 23 and cell 18. A sale dated before the crossing is taxed here
    // whenever it is entered.
    void distanceSalesPastTheThreshold()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(booksInvoice(de, QDate(2026, 1, 15), 4000).ok());
        // A sale reversed counts for nothing.
        const IdResult reversed = booksInvoice(de, QDate(2026, 1, 16), 1500);
        QVERIFY(reversed.ok());
        QVERIFY(documents.storno(reversed.id, QDate(2026, 1, 17)).ok());
        QVERIFY(booksInvoice(fr, QDate(2026, 2, 12), 5000).ok());
        QCOMPARE(VatService(*db).vatReturn(2026, 1).cells.value(QStringLiteral("21")), eur(800));
        QCOMPARE(OssService(*db, chief).distanceSales(2026), eur(9000));

        const QString march = QStringLiteral(
            "Дистанционните продажби на стоки и далекосъобщителните, радио- и телевизионните и електронните услуги на "
            "лица без ИН по ДДС в други държави членки надхвърлят прага от 10\u00a0000,00 EUR за година (ЗДДС, чл. 20а "
            "и чл. 21, ал. 7). С тази фактура за 2026 г. те стават 12\u00a0000,00 EUR: доставката е "
            "с място на изпълнение в DE и се облага с ДДС на DE. Издайте я като продажба по режим OSS („ДДС › OSS“).");
        const QString refusal = booksInvoice(de, QDate(2026, 3, 10), 3000).error;
        QVERIFY2(refusal == march, qPrintable(refusal));
        const OssService oss(*db, chief);
        OssSale sale = ossSale(QStringLiteral("DE"), 19000000, 300000, QDate(2026, 3, 10));
        sale.partnerId = de;
        QVERIFY(oss.sell(sale, true).ok());
        QVERIFY(booksInvoice(de, QDate(2026, 4, 14), 2000).error.contains(QStringLiteral("През 2026 г. те надхвърлиха прага на 10.03.2026")));
        sale = ossSale(QStringLiteral("DE"), 19000000, 200000, QDate(2026, 4, 14));
        sale.partnerId = de;
        QVERIFY(oss.sell(sale, true).ok());

        for (const auto &[month, base] : {std::pair{3, 3000}, std::pair{4, 2000}}) {
            const VatService::Month m = VatService(*db).month(2026, month);
            QCOMPARE(m.vatReturn.cells.value(QStringLiteral("11")), Money{});
            QCOMPARE(m.vatReturn.cells.value(QStringLiteral("21")), Money{});
            QCOMPARE(m.vatReturn.cells.value(QStringLiteral("18")), eur(base));
            QCOMPARE(m.sales.totals.value(23), eur(base));
        }
        QCOMPARE(oss.distanceSales(2026), eur(14000));
        sale = ossSale(QStringLiteral("DE"), 19000000, 50000, QDate(2026, 4, 20));
        sale.partnerId = de;
        const IdResult wrong = oss.sell(sale, true);
        QVERIFY(wrong.ok());
        QVERIFY(documents.storno(wrong.id, QDate(2026, 4, 21)).ok());
        QCOMPARE(oss.distanceSales(2026), eur(14000));
        // An invoice of 500,00 to FR dated 20.02, entered after them, is
        // taxed here: by its day the year's sales were 9 500,00, so
        // February's cells 11 and 21 take 5 500,00 and 1 100,00.
        const IdResult late = booksInvoice(fr, QDate(2026, 2, 20), 500);
        QVERIFY2(late.ok(), qPrintable(late.error));
        QCOMPARE(VatService(*db).vatReturn(2026, 2).cells.value(QStringLiteral("11")), eur(5500));
        QCOMPARE(VatService(*db).vatReturn(2026, 2).cells.value(QStringLiteral("21")), eur(1100));
        // A year past the threshold sends the next year's first sale there too.
        QVERIFY(booksInvoice(fr, QDate(2027, 1, 5), 100).error.contains(QStringLiteral("През 2026 г. те надхвърлиха прага на 10.03.2026")));
    }

    // A note that brings the year back under the threshold does not bring
    // the place of supply back: the goods are supplied where they arrive
    // "as from that time" the threshold is passed (Directive 2006/112/ЕО,
    // чл. 59в, пар. 2; ЗДДС, чл. 20а). 4 000,00 to DE (15.01) and 5 000,00
    // to FR (12.02) are taxed here; 1 300,00 to DE on 10.03 takes the year
    // to 10 300,00 and is an OSS sale; a credit note of 1 000,00 to the
    // French sale on 20.03 (March cells 11 = −1 000,00, 21 = −200,00) leaves
    // 9 300,00, yet 500,00 to DE on 14.04 is still taxed in Germany: April's
    // cells 11 and 21 stay 0, cell 18 and column 23 take 500,00. The year
    // ends at 9 800,00, and the next year's first sale goes there too.
    void distanceSalesStayPastTheThreshold()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        QVERIFY(booksInvoice(de, QDate(2026, 1, 15), 4000).ok());
        const IdResult french = booksInvoice(fr, QDate(2026, 2, 12), 5000);
        QVERIFY(french.ok());
        const OssService oss(*db, chief);
        const auto ossSaleTo = [&](const QDate &date, qint64 euros) {
            OssSale sale = ossSale(QStringLiteral("DE"), 19000000, euros * 100, date);
            sale.partnerId = de;
            return oss.sell(sale, true);
        };
        QVERIFY(booksInvoice(de, QDate(2026, 3, 10), 1300).error.contains(QStringLiteral("те стават 10\u00a0300,00 EUR")));
        QVERIFY(ossSaleTo(QDate(2026, 3, 10), 1300).ok());
        DocLine back;
        back.description = QStringLiteral("Върнати книги");
        back.quantity = Decimal{Decimal::scale};
        back.price = Decimal{1000 * Decimal::scale};
        back.vatRate = percent(20);
        back.accountCode = QStringLiteral("702");
        const IdResult note = DocumentService(*db, chief, PostingAccounts::standard())
                                  .creditNoteLines(french.id, QDate(2026, 3, 20), {back}, QStringLiteral("Върнати"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(oss.distanceSales(2026), eur(9300));
        const VatReturn march = VatService(*db).vatReturn(2026, 3);
        QCOMPARE(march.cells.value(QStringLiteral("11")), eur(-1000));
        QCOMPARE(march.cells.value(QStringLiteral("21")), eur(-200));

        const QString april = booksInvoice(de, QDate(2026, 4, 14), 500).error;
        QVERIFY2(april.contains(QStringLiteral("През 2026 г. те надхвърлиха прага на 10.03.2026: доставката е с място на "
                                               "изпълнение в DE")),
                 qPrintable(april));
        QVERIFY(ossSaleTo(QDate(2026, 4, 14), 500).ok());
        const VatService::Month m = VatService(*db).month(2026, 4);
        QCOMPARE(m.vatReturn.cells.value(QStringLiteral("11")), Money{});
        QCOMPARE(m.vatReturn.cells.value(QStringLiteral("21")), Money{});
        QCOMPARE(m.vatReturn.cells.value(QStringLiteral("18")), eur(500));
        QCOMPARE(m.sales.totals.value(23), eur(500));
        QCOMPARE(oss.thresholdPassedOn(2026), QDate(2026, 3, 10));
        QCOMPARE(chipsOf(views::ossView(contextFor(*db, chief, QDate(2026, 4, 1)))),
                 QStringLiteral("!Дистанционни продажби на стоки и услуги по чл. 21, ал. 6 за 2026 г.: %1 EUR · надхвърлиха прага от %2 EUR на "
                                "10.03.2026 · оттогава се облагат в държавата на клиента")
                     .arg(eur(9800).toString(), eur(10000).toString()));
        QVERIFY(booksInvoice(fr, QDate(2027, 1, 5), 100).error.contains(QStringLiteral("През 2026 г. те надхвърлиха прага на 10.03.2026")));
    }

    // Reversed sales leave the quarter with their stornos; a credit note
    // carries its invoice's member state and lowers the quarter.
    void ossQuarter()
    {
        const OssService oss(*db, chief);
        const qint64 a = oss.sell(ossSale(QStringLiteral("AT"), 20000000, 10000), true).id;
        QVERIFY(oss.sell(ossSale(QStringLiteral("AT"), 20000000, 5000), true).ok());
        QVERIFY(oss.sell(ossSale(QStringLiteral("AT"), 13000000, 1000), true).ok());
        const qint64 reversed = oss.sell(ossSale(QStringLiteral("AT"), 20000000, 777), true).id;
        QVERIFY(reversed > 0 && a > 0);
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(documents.storno(reversed, QDate(2026, 5, 6)).ok());
        QList<OssQuarterRow> rows = oss.quarter(2026, 2);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).rate, Decimal{20000000});
        QCOMPARE(rows.at(0).count, 2);
        QCOMPARE(rows.at(0).base, Money{15000});
        QCOMPARE(rows.at(0).vat, Money{3000});
        QVERIFY(oss.quarter(2026, 5).isEmpty());
        QVERIFY(oss.quarter(2026, 1).isEmpty());

        const IdResult note = documents.creditNote(a, QDate(2026, 5, 10));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT oss_country FROM documents WHERE id = ?"), {note.id}).toString(),
                 QStringLiteral("AT"));
        rows = oss.quarter(2026, 2);
        QCOMPARE(rows.at(0).count, 1);
        QCOMPARE(rows.at(0).base, Money{5000});
    }

    // 9 000,00 of books to a French consumer (12.02.2026) are taxed here;
    // 1 900,00 + 361,00 to a German one under OSS (17.03) passes the
    // threshold and is declared in Q1; 1 000,00 + 190,00 to her (05.05) gets
    // a credit note of 400,00 (20.05), which carries Germany and 19 % (чл.
    // 115), and the March sale a whole credit note (12.06). Q1 stays as
    // declared: DE 1 900,00 / 361,00. Q2 gives DE 600,00 / 114,00 of its own
    // and corrects Q1 by DE −1 900,00 / −361,00. The notes count on their
    // days: the year's sales are 9 600,00, yet the threshold stays passed on
    // 17.03, so 300,00 to an Italian consumer on 12.01.2027 is no sale taxed
    // here.
    void ossCreditNotes()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        const qint64 it = vatPartner(*db, QStringLiteral("Mario Rossi"), QStringLiteral("IT"), QString());
        QVERIFY(booksInvoice(fr, QDate(2026, 2, 12), 9000).ok());
        const OssService oss(*db, chief);
        const auto ossSaleTo = [&](const QDate &date, qint64 euros) {
            OssSale sale = ossSale(QStringLiteral("DE"), 19000000, euros * 100, date);
            sale.partnerId = de;
            return oss.sell(sale, true);
        };
        const IdResult march = ossSaleTo(QDate(2026, 3, 17), 1900);
        const IdResult may = ossSaleTo(QDate(2026, 5, 5), 1000);
        QVERIFY(march.ok() && may.ok());
        DocumentService documents(*db, chief, PostingAccounts::standard());
        const DocLine back = returnedBooks(400);
        const IdResult partialNote = documents.creditNoteLines(may.id, QDate(2026, 5, 20), {back}, QStringLiteral("Върнати"));
        QVERIFY2(partialNote.ok(), qPrintable(partialNote.error));
        QVERIFY(linesOf(partialNote.id).contains(QStringLiteral("411/4537 -7600")));
        const IdResult wholeNote = documents.creditNote(march.id, QDate(2026, 6, 12));
        QVERIFY2(wholeNote.ok(), qPrintable(wholeNote.error));

        const auto shown = [&oss](int quarter) {
            QStringList out;
            for (const OssQuarterRow &r : oss.quarter(2026, quarter))
                out << QStringLiteral("%1 %2 % %3 / %4 ×%5%6")
                           .arg(r.country, r.rate.toString(), r.base.toString(), r.vat.toString())
                           .arg(r.count)
                           .arg(r.corrects.isEmpty() ? QString() : QStringLiteral(" за ") + r.corrects);
            return out;
        };
        QCOMPARE(shown(1), QStringList{QStringLiteral("DE 19 % %1 / %2 ×1").arg(eur(1900).toString(), Money{36100}.toString())});
        QCOMPARE(shown(2), (QStringList{QStringLiteral("DE 19 % %1 / %2 ×1").arg(eur(600).toString(), eur(114).toString()),
                                        QStringLiteral("DE 19 % %1 / %2 ×1 за 1/2026")
                                            .arg(eur(-1900).toString(), Money{-36100}.toString())}));
        // A sale left as a draft counts for nothing.
        OssSale draft = ossSale(QStringLiteral("DE"), 19000000, 500000, QDate(2026, 7, 1));
        draft.partnerId = de;
        QVERIFY(oss.sell(draft, false).ok());
        Money total;
        QCOMPARE(oss.thresholdPassedOn(2026, &total), QDate(2026, 3, 17));
        QCOMPARE(total, eur(9600));
        const QString italian = booksInvoice(it, QDate(2027, 1, 12), 300).error;
        QVERIFY2(italian.contains(QStringLiteral("През 2026 г. те надхвърлиха прага на 17.03.2026: доставката е с място "
                                                 "на изпълнение в IT")),
                 qPrintable(italian));
    }

    // A service of the catalogue, marked or not as one of чл. 21, ал. 6.
    qint64 serviceItem(const QString &code, bool remote) const
    {
        StockItem item;
        item.code = code;
        item.name = QStringLiteral("Онлайн курс");
        item.kind = QStringLiteral("service");
        const IdResult saved = StockService(*db, chief).saveItem(item);
        if (!saved.ok() || !OssService(*db, chief).setRemoteService(saved.id, remote).ok())
            qFatal("cannot save the service");
        return saved.id;
    }

    // Electronically supplied services to consumers in other member states
    // share the threshold of distance sales with goods (ЗДДС, чл. 21, ал. 6
    // и 7; Directive 2006/112/ЕО, чл. 58 и 59в); other services are
    // supplied where the supplier is and stay out. Goods of 4 000,00 to DE
    // on 15.01 and an online course of 5 500,00 to FR on 12.02: marked as
    // given electronically the year holds 9 500,00, and goods of 1 000,00 to
    // DE on 10.03 take it to 10 500,00, so they are Germany's supply, sold
    // under OSS; the course sold to FR again on 20.03 for 200,00 is then
    // France's too, and March's cells 11 and 21 stay 0. Unmarked, the course
    // is a service taxed here that the threshold does not count: the year
    // holds 5 000,00 and March's cells 11 and 21 are 1 200,00 and 240,00.
    void remoteServicesShareTheThreshold_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("goodsRefusal");
        QTest::addColumn<QString>("serviceRefusal");
        QTest::addColumn<qint64>("cell11");
        QTest::addColumn<qint64>("cell21");
        QTest::addColumn<qint64>("year");
        QTest::newRow("given electronically")
            << true << QStringLiteral("С тази фактура за 2026 г. те стават 10\u00a0500,00 EUR: доставката е с място на "
                                      "изпълнение в DE")
            << QStringLiteral("През 2026 г. те надхвърлиха прага на 10.03.2026: доставката е с място на изпълнение в FR")
            << qint64(0) << qint64(0) << qint64(10700);
        QTest::newRow("any other service") << false << QString() << QString() << qint64(1200) << qint64(240) << qint64(5000);
    }

    void remoteServicesShareTheThreshold()
    {
        QFETCH(bool, remote);
        QFETCH(QString, goodsRefusal);
        QFETCH(QString, serviceRefusal);
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        const qint64 course = serviceItem(QStringLiteral("КУРС"), remote);
        QVERIFY(booksInvoice(de, QDate(2026, 1, 15), 4000).ok());
        QVERIFY(booksInvoice(fr, QDate(2026, 2, 12), 5500, true, course).ok());
        const OssService oss(*db, chief);
        const auto refusedOrPosted = [&](const IdResult &posted, const QString &refusal, OssSale sale) {
            if (refusal.isEmpty()) {
                QVERIFY2(posted.ok(), qPrintable(posted.error));
                return;
            }
            QVERIFY2(posted.error.contains(refusal), qPrintable(posted.error));
            QVERIFY(oss.sell(sale, true).ok());
        };
        OssSale goods = ossSale(QStringLiteral("DE"), 19000000, 100000, QDate(2026, 3, 10));
        goods.partnerId = de;
        refusedOrPosted(booksInvoice(de, QDate(2026, 3, 10), 1000), goodsRefusal, goods);
        OssSale service = ossSale(QStringLiteral("FR"), 20000000, 20000, QDate(2026, 3, 20));
        service.partnerId = fr;
        service.kind = QStringLiteral("services");
        service.account = QStringLiteral("703");
        refusedOrPosted(booksInvoice(fr, QDate(2026, 3, 20), 200, true, course), serviceRefusal, service);
        const VatReturn march = VatService(*db).vatReturn(2026, 3);
        QTEST(march.cells.value(QStringLiteral("11")).cents / 100, "cell11");
        QTEST(march.cells.value(QStringLiteral("21")).cents / 100, "cell21");
        QTEST(oss.distanceSales(2026).cents / 100, "year");
    }

    // A sale dated back can move the crossing of the threshold before sales
    // already posted. Goods to DE of 6 000,00 on 15.01 and to FR of 3 500,00
    // on 12.03 are taxed here (9 500,00); 800,00 to AT dated 20.02 is taxed
    // here too, as by its day the year held 6 800,00, yet with it the French
    // sale takes the year to 10 300,00: it is France's supply (ЗДДС, чл.
    // 20а). Posting the Austrian sale names it and what to do, March's
    // checklist and the OSS screen keep naming it, and once it is reversed
    // and sold again under OSS they are silent and the threshold stands
    // passed on 12.03.
    // A sale supplied on 12.03.2026 and issued under OSS on 02.04 after the
    // return of Q1 was filed is declared in Q2 as a correction of Q1; its
    // storno on 10.07, after Q2 was filed too, corrects Q1 again from Q3:
    // FR 20 % −3 500,00 / −700,00 "за 1/2026", and Q2 stays as declared.
    void stornoOfALateOssSale()
    {
        const OssService oss(*db, chief);
        QVERIFY(oss.setFiled(2026, 1, true).ok());
        const IdResult sale = lateFrenchSale();
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        QVERIFY(oss.setFiled(2026, 2, true).ok());
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).storno(sale.id, QDate(2026, 7, 10)).ok());
        const QString declared = QStringLiteral("FR 20 % %1 / %2 за 1/2026");
        QCOMPARE(ossRows(2026, 1), QStringList());
        QCOMPARE(ossRows(2026, 2), QStringList{declared.arg(eur(3500).toString(), eur(700).toString())});
        QCOMPARE(ossRows(2026, 3), QStringList{declared.arg(eur(-3500).toString(), eur(-700).toString())});
    }

    // An invoice typed under OSS to a consumer in Austria: a chair of
    // 500,00 and a course of 200,00. Only a service marked as given
    // electronically is supplied where the consumer is (ЗДДС, чл. 21, ал.
    // 6): unmarked, the course is supplied here (ал. 1) and the invoice is
    // refused naming its line; marked, both lines go to the OSS return and
    // the threshold counts 700,00.
    void ossInvoiceOfAService_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<qint64>("distance");
        QTest::newRow("course not marked")
            << false
            << QStringLiteral("Ред 2 „Курс“ е услуга, която не е далекосъобщителна, радио- и телевизионна или "
                              "електронна: на лице без ИН по ДДС тя е с място на изпълнение в България (ЗДДС, чл. 21, "
                              "ал. 1) и се облага с български ДДС, не по режим OSS. Фактурирайте я отделно с български "
                              "ДДС, или отбележете услугата като електронна в „Склад › Стоки и услуги“, ако е такава.")
            << qint64(0);
        QTest::newRow("course given electronically") << true << QString() << qint64(700);
    }

    void ossInvoiceOfAService()
    {
        QFETCH(bool, remote);
        QFETCH(QString, refusal);
        QFETCH(qint64, distance);
        QVERIFY(OssService(*db, chief).saveRate(QStringLiteral("AT"), percent(20), QString()).ok());
        DocLine chair;
        chair.description = QStringLiteral("Стол");
        chair.quantity = Decimal{Decimal::scale};
        chair.price = Decimal{500 * Decimal::scale};
        chair.accountCode = QStringLiteral("702");
        DocLine course;
        course.itemId = serviceItem(QStringLiteral("K1"), remote);
        course.description = QStringLiteral("Курс");
        course.quantity = Decimal{Decimal::scale};
        course.price = Decimal{200 * Decimal::scale};
        course.accountCode = QStringLiteral("703");
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 4, 15);
        in.partnerId = vatPartner(*db, QStringLiteral("Lena Huber"), QStringLiteral("AT"), QString());
        in.dealCode = QStringLiteral("OSS");
        in.extras.ossCountry = QStringLiteral("AT");
        in.docLines = {chair, course};
        const IdResult sale = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        QCOMPARE(sale.error, refusal);
        QCOMPARE(OssService(*db, chief).distanceSales(2026), eur(distance));
    }

    // A service marked as given electronically after its sales are posted:
    // goods of 9 800,00 to DE on 10.01, the course unmarked to FR for 500,00
    // on 12.01 and goods of 100,00 to DE on 15.01 hold 9 900,00. Marked, the
    // course takes the year to 10 300,00 on 12.01, so it and the sale after
    // it are the consumers' states' supplies: the marking says so as it is
    // made, with the posting's sentence; taking the mark off says nothing.
    void markingAServiceMovesTheCrossing()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        const qint64 course = serviceItem(QStringLiteral("E1"), false);
        QVERIFY(booksInvoice(de, QDate(2026, 1, 10), 9800).ok());
        const IdResult french = booksInvoice(fr, QDate(2026, 1, 12), 500, true, course);
        const IdResult last = booksInvoice(de, QDate(2026, 1, 15), 100);
        QVERIFY(french.ok() && last.ok());
        const OssService oss(*db, chief);
        QString notice;
        QVERIFY(oss.setRemoteService(course, true, &notice).ok());
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QCOMPARE(notice, QStringLiteral("С отбелязването на услугата дистанционните продажби надхвърлят прага от "
                                        "10\u00a0000,00 EUR по-рано (ЗДДС, чл. 20а и чл. 21, ал. 7): %1 от 12.01.2026 (FR, "
                                        "500,00 EUR), %2 от 15.01.2026 (DE, 100,00 EUR) вече са с място на изпълнение в "
                                        "държавата на клиента. %3")
                             .arg(documents.repository.load(french.id)->reference(),
                                  documents.repository.load(last.id)->reference(), OssService::displacedAdvice(2)));
        QCOMPARE(oss.thresholdPassedOn(2026), QDate(2026, 1, 12));
        QVERIFY(oss.setRemoteService(course, true, &notice).ok());
        QCOMPARE(notice, QString());
        QVERIFY(oss.setRemoteService(course, false, &notice).ok());
        QCOMPARE(notice, QString());
    }

    // The choice to be taxed where the consumer is below the threshold,
    // taken from 01.03.2026: goods of 500,00 to a German consumer on 10.02
    // are taxed here, on 10.03 they are Germany's supply. It binds for 2026
    // and 2027: an end on 31.12.2026 is refused, one on 31.12.2027 kept, and
    // on 05.01.2028 the sale is taxed here again.
    void optionToTaxAbroadBelowTheThreshold_data()
    {
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("sale2028Here");
        QTest::newRow("ended after one year")
            << QDate(2026, 12, 31)
            << QStringLiteral("Изборът за облагане в държавата на клиента и под прага обвързва фирмата за поне две "
                              "календарни години (ЗДДС, чл. 20а; Директива 2006/112/ЕО, чл. 59в, пар. 3): приложен от "
                              "01.03.2026, той може да се прекрати най-рано от 01.01.2028, с край 31.12.2027 или по-късно.")
            << false;
        QTest::newRow("ended after two years") << QDate(2027, 12, 31) << QString() << true;
    }

    void optionToTaxAbroadBelowTheThreshold()
    {
        QFETCH(QDate, until);
        QFETCH(QString, refusal);
        QFETCH(bool, sale2028Here);
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const OssService oss(*db, chief);
        QVERIFY(oss.setOption(QDate(2026, 3, 1), QDate()).ok());
        QVERIFY(booksInvoice(de, QDate(2026, 2, 10), 500).ok());
        const QString march = booksInvoice(de, QDate(2026, 3, 10), 500).error;
        QVERIFY2(march.startsWith(QStringLiteral("От 01.03.2026 фирмата е избрала")), qPrintable(march));
        QVERIFY(march.contains(QStringLiteral("доставката е с място на изпълнение в DE")));
        QVERIFY(chipsOf(views::ossView(contextFor(*db, chief, QDate(2026, 3, 1))))
                    .contains(QStringLiteral("Избрано облагане в държавата на клиента и под прага от 01.03.2026")));
        QCOMPARE(oss.setOption(QDate(2026, 3, 1), until).error, refusal);
        QCOMPARE(oss.option().until, refusal.isEmpty() ? until : QDate());
        QCOMPARE(booksInvoice(de, QDate(2028, 1, 5), 500).ok(), sale2028Here);
        QCOMPARE(oss.distanceSales(2026), eur(500));
    }

    void backDatedSaleMovesTheCrossing()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        const qint64 at = vatPartner(*db, QStringLiteral("Lena Huber"), QStringLiteral("AT"), QString());
        QVERIFY(booksInvoice(de, QDate(2026, 1, 15), 6000).ok());
        const IdResult french = booksInvoice(fr, QDate(2026, 3, 12), 3500);
        QVERIFY(french.ok());
        const OssService oss(*db, chief);
        QVERIFY(oss.displacedSales(2026).isEmpty());
        const IdResult austrian = booksInvoice(at, QDate(2026, 2, 20), 800, false);
        QVERIFY2(austrian.ok(), qPrintable(austrian.error));
        bool posted = false;
        const QString message = views::runAction(contextFor(*db, chief, QDate(2026, 2, 1)),
                                                 QStringLiteral("post:%1").arg(austrian.id), &posted);
        QVERIFY2(posted, qPrintable(message));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        const QString reference = documents.repository.load(french.id)->reference();
        QCOMPARE(message, QStringLiteral("Осчетоводен %1. %2")
                              .arg(documents.repository.load(austrian.id)->reference(), oss.displacedNotice(austrian.id)));
        QCOMPARE(oss.displacedNotice(austrian.id),
                 QStringLiteral("С тази продажба дистанционните продажби надхвърлят прага от 10\u00a0000,00 EUR по-рано "
                                "(ЗДДС, чл. 20а и чл. 21, ал. 7): %1 от 12.03.2026 (FR, 3\u00a0500,00 EUR) вече е с "
                                "място на изпълнение в държавата на клиента. Издайте кредитно известие към нея (ЗДДС, "
                                "чл. 115) и я издайте отново като продажба по режим OSS.")
                     .arg(reference));
        QCOMPARE(oss.displacedNotice(french.id), QString());
        const auto marchRow = [&] {
            for (const ChecklistItem &item : ClosingService(*db, chief).checklist(2026, 3).items) {
                if (item.title.startsWith(QStringLiteral("Продажбите на лица в други държави членки")))
                    return item.detail;
            }
            return QString();
        };
        QCOMPARE(marchRow(), QStringLiteral("С български ДДС, а след прага за дистанционни продажби: %1 от 12.03.2026 "
                                            "(FR). Издайте кредитно известие към нея (ЗДДС, чл. 115) и я издайте отново като "
                                            "продажба по режим OSS.")
                                 .arg(reference));
        QVERIFY(chipsOf(views::ossView(contextFor(*db, chief, QDate(2026, 3, 1)))).contains(reference));

        QVERIFY(documents.storno(french.id, QDate(2026, 3, 12)).ok());
        OssSale again = ossSale(QStringLiteral("FR"), 20000000, 350000, QDate(2026, 3, 12));
        again.partnerId = fr;
        QVERIFY(oss.sell(again, true).ok());
        QVERIFY(oss.displacedSales(2026).isEmpty());
        QCOMPARE(marchRow(), QString());
        QCOMPARE(oss.thresholdPassedOn(2026), QDate(2026, 3, 12));
        const VatReturn march = VatService(*db).vatReturn(2026, 3);
        QCOMPARE(march.cells.value(QStringLiteral("11")), Money{});
        QCOMPARE(march.cells.value(QStringLiteral("18")), eur(3500));
    }

    // Who and what an OSS sale may be, from its form and from the editor
    // alike: a buyer with a German VAT number is a taxable person, so goods
    // to it are an intra-Community supply (ЗДДС, чл. 7, ал. 1) and services
    // are supplied where it is (чл. 21, ал. 2); a consumer's service is
    // supplied in the state the consumer is from (Directive 2006/112/ЕО, чл.
    // 58); an invoice before its supply is an advance (чл. 25, ал. 7), and
    // an option must end after it starts. Nothing is saved.
    void ossSaleRefusals_data()
    {
        QTest::addColumn<QString>("vatNumber");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QDate>("event");
        QTest::addColumn<QString>("error");
        const QString goods = QStringLiteral(
            "„Müller GmbH“ е с ИН по ДДС DE123456789 от друга държава членка: доставката на стоки е вътреобщностна "
            "(ЗДДС, чл. 7, ал. 1) и се облага с нулева ставка, а не по режим OSS. Издайте я като вътреобщностна доставка.");
        const QString services = QStringLiteral(
            "„Müller GmbH“ е с ИН по ДДС DE123456789 от друга държава членка: услугата е с място на изпълнение там, "
            "където е установен получателят (ЗДДС, чл. 21, ал. 2), и данъкът се начислява от него, а не по режим OSS. "
            "Издайте фактура без ДДС по чл. 21, ал. 2.");
        const QString number = QStringLiteral("DE123456789");
        const QString goodsKind = QStringLiteral("goods");
        const QString servicesKind = QStringLiteral("services");
        QTest::newRow("goods to a company") << number << QStringLiteral("DE") << goodsKind << false << QDate() << goods;
        QTest::newRow("goods to a company, editor") << number << QStringLiteral("DE") << goodsKind << true << QDate() << goods;
        QTest::newRow("services to a company") << number << QStringLiteral("DE") << servicesKind << false << QDate()
                                               << services;
        QTest::newRow("services to a company, editor") << number << QStringLiteral("DE") << servicesKind << true
                                                       << QDate() << services;
        const QString elsewhere = QStringLiteral(
            "Услугата е с място на изпълнение в държавата на клиента (ЗДДС, чл. 21, ал. 6): „Müller GmbH“ е от DE, а "
            "продажбата е по режим OSS за FR. Изберете DE или поправете държавата на клиента.");
        QTest::newRow("service of a German consumer under FR") << QString() << QStringLiteral("FR") << servicesKind
                                                               << false << QDate() << elsewhere;
        QTest::newRow("service of a German consumer under FR, editor") << QString() << QStringLiteral("FR")
                                                                       << servicesKind << true << QDate() << elsewhere;
        QTest::newRow("tax event after the invoice")
            << QString() << QStringLiteral("DE") << goodsKind << false << QDate(2026, 5, 20)
            << QStringLiteral("Датата на данъчното събитие 20.05.2026 е след датата на фактурата 04.05.2026. Фактура, "
                              "издадена преди доставката, е за авансово плащане (ЗДДС, чл. 25, ал. 7): въведете по-ранна "
                              "дата на данъчното събитие или я оставете празна.");
    }

    void ossSaleRefusals()
    {
        QFETCH(QString, vatNumber);
        QFETCH(QString, country);
        QFETCH(QString, kind);
        QFETCH(bool, editor);
        QFETCH(QDate, event);
        QFETCH(QString, error);
        const qint64 buyer = vatPartner(*db, QStringLiteral("Müller GmbH"), QStringLiteral("DE"), vatNumber);
        OssSale sale = ossSale(country, country == QLatin1String("DE") ? 19000000 : 20000000, 10000);
        sale.partnerId = buyer;
        sale.kind = kind;
        sale.taxEventDate = event;
        if (kind == QLatin1String("services"))
            sale.account = QStringLiteral("703");
        IdResult saved;
        if (editor) {
            DocLine line;
            line.description = QStringLiteral("Абонамент");
            line.quantity = Decimal{Decimal::scale};
            line.price = Decimal{100 * Decimal::scale};
            line.vatRate = sale.rate;
            line.accountCode = sale.account;
            DocumentInput in;
            in.typeCode = QStringLiteral("ФА");
            in.date = sale.date;
            in.partnerId = buyer;
            in.dealCode = QStringLiteral("OSS");
            in.extras.ossCountry = country;
            in.docLines = {line};
            saved = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        } else {
            saved = OssService(*db, chief).sell(sale, true);
        }
        QCOMPARE(saved.error, error);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(OssService(*db, chief).distanceSales(2026), Money{});
        QCOMPARE(OssService(*db, chief).setOption(QDate(2026, 3, 1), QDate(2026, 2, 1)).error,
                 QStringLiteral("Краят на избора трябва да е след началото му."));
    }

    // A supply invoiced after its day counts for the threshold on the day
    // of the supply (Directive 2006/112/ЕО, чл. 59в, пар. 2; ЗДДС, чл. 25):
    // 9 800,00 to DE on 10.01.2026 and 500,00 to FR supplied on the day
    // given, invoiced under OSS later, pass 10 000,00 on that day. Within
    // the year (25.03, invoiced 02.04) the Austrian sale of 28.03 taxed here
    // is named for correction, and one of 30.03 is refused, so March keeps
    // only the 100,00 of 28.03 in cells 11 and 21; over the year end
    // (20.12.2026, invoiced 04.01.2027) 2026 holds 10 300,00 and the first
    // sale of 2027 to DE is refused, leaving January's cells at 0.
    void lateInvoiceCountsOnTheDayOfSupply_data()
    {
        QTest::addColumn<QDate>("invoiced");
        QTest::addColumn<QDate>("supplied");
        QTest::addColumn<QDate>("later");
        QTest::addColumn<QString>("displaced");
        QTest::addColumn<qint64>("cell11");
        QTest::newRow("within the year") << QDate(2026, 4, 2) << QDate(2026, 3, 25) << QDate(2026, 3, 30)
                                         << QStringLiteral("28.03.2026 AT 100,00") << qint64(100);
        QTest::newRow("over the year end") << QDate(2027, 1, 4) << QDate(2026, 12, 20) << QDate(2027, 1, 15)
                                           << QString() << qint64(0);
    }

    void lateInvoiceCountsOnTheDayOfSupply()
    {
        QFETCH(QDate, invoiced);
        QFETCH(QDate, supplied);
        QFETCH(QDate, later);
        QFETCH(QString, displaced);
        QFETCH(qint64, cell11);
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const qint64 fr = vatPartner(*db, QStringLiteral("Marie Dubois"), QStringLiteral("FR"), QString());
        const qint64 at = vatPartner(*db, QStringLiteral("Lena Huber"), QStringLiteral("AT"), QString());
        QVERIFY(booksInvoice(de, QDate(2026, 1, 10), 9800).ok());
        if (!displaced.isEmpty())
            QVERIFY(booksInvoice(at, QDate(2026, 3, 28), 100).ok());
        const OssService oss(*db, chief);
        OssSale sale = ossSale(QStringLiteral("FR"), 20000000, 50000, invoiced);
        sale.taxEventDate = supplied;
        sale.partnerId = fr;
        const IdResult sold = oss.sell(sale, true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));

        Money total;
        QCOMPARE(oss.thresholdPassedOn(2026, &total), supplied);
        QCOMPARE(total, eur(displaced.isEmpty() ? 10300 : 10400));
        QStringList named;
        for (const OssService::DisplacedSale &d : oss.displacedSales(2026))
            named << QStringLiteral("%1 %2 %3").arg(d.date.toString(QStringLiteral("dd.MM.yyyy")), d.country,
                                                    d.base.toString());
        QCOMPARE(named.join(QStringLiteral("; ")), displaced);
        const QString refusal = booksInvoice(later.year() == 2026 ? at : de, later, 100).error;
        QVERIFY2(refusal.contains(QStringLiteral("те надхвърлиха прага на %1")
                                      .arg(supplied.toString(QStringLiteral("dd.MM.yyyy")))),
                 qPrintable(refusal));
        const VatReturn month = VatService(*db).vatReturn(later.year(), later.month());
        QCOMPARE(month.cells.value(QStringLiteral("11")), eur(cell11));
        QCOMPARE(month.cells.value(QStringLiteral("21")), eur(cell11 / 5));
    }

    // A sale of books for 100,00 to a German consumer on 04.05.2026, typed
    // in the ordinary editor with the deal OSS: it is Germany's supply at
    // Germany's rate (ЗДДС, чл. 156), its tax is owed under the
    // scheme (4537), not in cells 11 and 21, and it is in the OSS return of
    // Q2. A rate the company does not keep for the state gives way to the
    // state's standard rate; without a state, or a rate of it, nothing is
    // saved.
    void ossSaleTypedInTheEditor_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("taxLine");
        QTest::addColumn<QString>("quarter");
        QTest::newRow("the state's standard rate") << "DE" << 20 << QString() << "411/4537 1900" << "DE 19 % 100,00 / 19,00";
        QTest::newRow("a reduced rate kept") << "de" << 7 << QString() << "411/4537 700" << "DE 7 % 100,00 / 7,00";
        QTest::newRow("no member state")
            << "" << 20 << "Ред 1: Изберете държавата членка по потребление на продажбата по режим OSS." << QString()
            << QString();
        QTest::newRow("a state without rates kept")
            << "FR" << 20
            << "Ред 1: Няма ставка на ДДС на FR за режим OSS. Въведете я от „ДДС › Режим OSS › Нова ставка“."
            << QString() << QString();
    }

    void ossSaleTypedInTheEditor()
    {
        QFETCH(QString, country);
        QFETCH(int, rate);
        QFETCH(QString, error);
        QFETCH(QString, taxLine);
        QFETCH(QString, quarter);
        const OssService oss(*db, chief);
        QVERIFY(oss.saveRate(QStringLiteral("DE"), percent(19), QString()).ok());
        QVERIFY(oss.saveRate(QStringLiteral("DE"), percent(7), QString()).ok());
        DocLine line;
        line.description = QStringLiteral("Книги");
        line.quantity = Decimal{Decimal::scale};
        line.price = Decimal{100 * Decimal::scale};
        line.vatRate = percent(rate);
        line.accountCode = QStringLiteral("702");
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 5, 4);
        in.partnerId = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        in.dealCode = QStringLiteral("OSS");
        in.extras.ossCountry = country;
        in.docLines = {line};
        const IdResult saved = DocumentService(*db, chief, PostingAccounts::standard()).save(in, true);
        QCOMPARE(saved.error, error);
        if (!error.isEmpty()) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
            return;
        }
        QVERIFY(linesOf(saved.id).contains(taxLine));
        QCOMPARE(db->scalar(QStringLiteral("SELECT oss_country || oss_kind FROM documents WHERE id = ?"), {saved.id})
                     .toString(),
                 QStringLiteral("DEgoods"));
        const VatReturn may = VatService(*db).vatReturn(2026, 5);
        QCOMPARE(may.cells.value(QStringLiteral("11")), Money{});
        QCOMPARE(may.cells.value(QStringLiteral("21")), Money{});
        QStringList rows;
        for (const OssQuarterRow &r : oss.quarter(2026, 2))
            rows << QStringLiteral("%1 %2 % %3 / %4").arg(r.country, r.rate.toString(), r.base.toString(), r.vat.toString());
        QCOMPARE(rows, QStringList{quarter});
    }

    // An invoice typed in the editor on 15.04.2026 to an Austrian consumer:
    // furniture of 500,00 at Austria's 20 % and books of 300,00 at its 10 %,
    // 130,00 of Austria's tax on 4537 (ЗДДС, чл. 156), April's cells 11 and
    // 21 at 0 and 800,00 in cell 18; Q2 declares each rate with its base and
    // tax (Directive 2006/112/ЕО, чл. 369ж), not 800,00 / 130,00 at 20 %.
    // With the quarter filed, a credit note of 100,00 on the books on 08.07
    // corrects Q2 in the return of Q3 (чл. 369ж, пар. 4; Regulation
    // 282/2011, чл. 61), −100,00 / −10,00 at 10 %, and July's column 23
    // takes −100,00; the year's distance sales are 700,00.
    void ossSaleOfTwoRatesThroughAFiledQuarter()
    {
        const OssService oss(*db, chief);
        QVERIFY(oss.saveRate(QStringLiteral("AT"), percent(20), QString()).ok());
        QVERIFY(oss.saveRate(QStringLiteral("AT"), percent(10), QStringLiteral("книги")).ok());
        const auto line = [](const QString &what, qint64 euros, int rate) {
            DocLine l;
            l.description = what;
            l.quantity = Decimal{Decimal::scale};
            l.price = Decimal{euros * Decimal::scale};
            l.vatRate = percent(rate);
            l.accountCode = QStringLiteral("702");
            return l;
        };
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 4, 15);
        in.partnerId = vatPartner(*db, QStringLiteral("Lena Huber"), QStringLiteral("AT"), QString());
        in.dealCode = QStringLiteral("OSS");
        in.extras.ossCountry = QStringLiteral("AT");
        in.docLines = {line(QStringLiteral("Стол"), 500, 20), line(QStringLiteral("Книги"), 300, 10)};
        DocumentService documents(*db, chief, PostingAccounts::standard());
        const IdResult sale = documents.save(in, true);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        const VatService vat(*db);
        QCOMPARE(vat.vatReturn(2026, 4).cells.value(QStringLiteral("11")), Money{});
        QCOMPARE(vat.vatReturn(2026, 4).cells.value(QStringLiteral("21")), Money{});
        QCOMPARE(vat.vatReturn(2026, 4).cells.value(QStringLiteral("18")), eur(800));
        const auto shown = [this](int quarter) { return ossRows(2026, quarter); };
        const QStringList q2{QStringLiteral("AT 20 % %1 / %2").arg(eur(500).toString(), eur(100).toString()),
                             QStringLiteral("AT 10 % %1 / %2").arg(eur(300).toString(), eur(30).toString())};
        QCOMPARE(shown(2), q2);
        for (int month = 4; month <= 6; ++month)
            QVERIFY(vat.setFiled(2026, month, true, chief).ok());

        const IdResult note = documents.creditNoteLines(sale.id, QDate(2026, 7, 8), {line(QStringLiteral("Книги"), 100, 10)},
                                                        QStringLiteral("Върнати"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(shown(2), q2);
        QCOMPARE(shown(3), QStringList{QStringLiteral("AT 10 % %1 / %2 за 2/2026").arg(eur(-100).toString(), eur(-10).toString())});
        QCOMPARE(vat.salesLedger(2026, 7).totals.value(23), eur(-100));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(CASE WHEN credit_code = '4537' THEN amount_cents ELSE 0 END) - "
                                           "SUM(CASE WHEN debit_code = '4537' THEN amount_cents ELSE 0 END) FROM entries"))
                     .toLongLong(),
                 eur(120).cents);
        QCOMPARE(oss.distanceSales(2026), eur(700));
    }

    // The OSS return takes a supply in the quarter of its tax event, and
    // once that quarter's return is filed the first open one takes it as a
    // correction of that quarter (Регламент за изпълнение (ЕС) № 282/2011,
    // чл. 61): goods of 1 000,00 to a German consumer on 10.02.2026 at 19 %;
    // March's Bulgarian return filed, a sale of 3 500,00 to a French
    // consumer supplied on 12.03 is issued again under OSS on 02.04 at 20 %.
    // With the return of Q1 still open Q1 declares it; filed, Q2 declares
    // it as a correction "за 1/2026". A credit note of 100,00 to the German
    // sale on 05.04 corrects Q1 from Q2 either way, and one of 500,00 to the
    // French sale after Q2 is filed goes to Q3, still correcting Q1.
    void ossSupplyOfAFiledQuarter_data()
    {
        QTest::addColumn<bool>("firstFiled");
        QTest::addColumn<QStringList>("q1");
        QTest::addColumn<QStringList>("q2");
        QTest::addColumn<QStringList>("q3");
        const QString de = QStringLiteral("DE 19 % %1 / %2").arg(eur(1000).toString(), eur(190).toString());
        const QString fr = QStringLiteral("FR 20 % %1 / %2").arg(eur(3500).toString(), eur(700).toString());
        const QString deNote =
            QStringLiteral("DE 19 % %1 / %2 за 1/2026").arg(eur(-100).toString(), eur(-19).toString());
        const QStringList q3{QStringLiteral("FR 20 % %1 / %2 за 1/2026").arg(eur(-500).toString(), eur(-100).toString())};
        QTest::newRow("Q1 open") << false << QStringList{de, fr} << QStringList{deNote} << q3;
        QTest::newRow("Q1 filed") << true << QStringList{de}
                                  << QStringList{deNote, fr + QStringLiteral(" за 1/2026")} << q3;
    }

    void ossSupplyOfAFiledQuarter()
    {
        QFETCH(bool, firstFiled);
        QFETCH(QStringList, q1);
        QFETCH(QStringList, q2);
        QFETCH(QStringList, q3);
        const OssService oss(*db, chief);
        OssSale german = ossSale(QStringLiteral("DE"), 19000000, eur(1000).cents, QDate(2026, 2, 10));
        german.partnerId = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const IdResult february = oss.sell(german, true);
        QVERIFY2(february.ok(), qPrintable(february.error));
        const VatService vat(*db);
        QVERIFY(vat.setFiled(2026, 3, true, chief).ok());
        if (firstFiled)
            QVERIFY(oss.setFiled(2026, 1, true).ok());
        const IdResult reissued = lateFrenchSale();
        QVERIFY2(reissued.ok(), qPrintable(reissued.error));
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(documents.creditNoteLines(february.id, QDate(2026, 4, 5), {returnedBooks(100)}, QStringLiteral("Върнати")).ok());
        const auto shown = [this](int quarter) { return ossRows(2026, quarter); };
        QCOMPARE(shown(1), q1);
        QCOMPARE(shown(2), q2);
        QVERIFY(oss.setFiled(2026, 2, true).ok());
        QCOMPARE(oss.setFiled(2026, 1, false).error,
                 firstFiled ? QStringLiteral("Има по-късна подадена справка по OSS. Отменете първо нея.")
                            : QStringLiteral("Справката по OSS за 1 тримесечие на 2026 г. не е отбелязана като подадена."));
        QVERIFY(documents.creditNoteLines(reissued.id, QDate(2026, 6, 20), {returnedBooks(500)}, QStringLiteral("Върнати")).ok());
        QCOMPARE(shown(2), q2);
        QCOMPARE(shown(3), q3);
        // The screen shows Q3's correction under the quarter it corrects.
        QStringList screen;
        for (const views::Row &row : views::ossView(contextFor(*db, chief, QDate(2026, 8, 1))).rows) {
            if (row.cells.size() > 5 && row.cells.at(0).text == QLatin1String("FR") && !row.cells.at(4).text.isEmpty())
                screen << row.cells.at(1).text + QStringLiteral(" ") + row.cells.at(4).text;
        }
        QCOMPARE(screen, QStringList{QStringLiteral("дистанционни продажби на стоки · тримесечие 1/2026 %1")
                                         .arg(eur(-500).toString())});
    }

    // A draft of the deal OSS that lost its member state (made by another
    // road, or by an older version) is not posted: it would post no tax of
    // the state and miss the OSS return.
    void ossDraftWithoutStateIsNotPosted()
    {
        const OssService oss(*db, chief);
        OssSale sale = ossSale(QStringLiteral("DE"), 19000000, 10000);
        const IdResult draft = oss.sell(sale, false);
        QVERIFY2(draft.ok(), qPrintable(draft.error));
        db->exec(QStringLiteral("UPDATE documents SET oss_country = NULL WHERE id = ?"), {draft.id});
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QCOMPARE(documents.post(draft.id).error,
                 QStringLiteral("Изберете държавата членка по потребление на продажбата по режим OSS."));
        QVERIFY(oss.quarter(2026, 2).isEmpty());
    }

    // A sale of the deal OSS that an older version kept without its member
    // state (1 000,00 + 190,00 at Germany's 19 %) still takes a credit note:
    // 400,00 returned lower its tax by 76,00 at the invoice's rate.
    void noteToAnOssSaleKeptWithoutItsState()
    {
        const OssService oss(*db, chief);
        OssSale sale = ossSale(QStringLiteral("DE"), 19000000, 100000, QDate(2026, 5, 4));
        const IdResult sold = oss.sell(sale, true);
        QVERIFY2(sold.ok(), qPrintable(sold.error));
        db->exec(QStringLiteral("DROP TRIGGER documents_posted_frozen"));
        db->exec(QStringLiteral("UPDATE documents SET oss_country = NULL, oss_kind = NULL WHERE id = ?"), {sold.id});
        const IdResult note = DocumentService(*db, chief, PostingAccounts::standard())
                                  .creditNoteLines(sold.id, QDate(2026, 5, 20), {returnedBooks(400)}, QStringLiteral("Върнати"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(VatService(*db).entries(note.id).constFirst().vat, eur(-76));
    }

    // Books of 1 000,00 + 190,00 to a German consumer under OSS on
    // 17.03.2026; March is filed; a credit note of 400,00 on 08.04. The note
    // counts in April for the VAT ledgers (column 23: −400,00, March stays
    // 1 000,00) and in Q2 for the OSS return (DE −400,00 / −76,00 as a
    // correction of Q1, which stays 1 000,00 / 190,00): one period for
    // both. A note dated in the filed March is refused.
    void correctionAfterAFiledMonthCountsInTheNext()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Anna Schmidt"), QStringLiteral("DE"), QString());
        const OssService oss(*db, chief);
        OssSale sale = ossSale(QStringLiteral("DE"), 19000000, 100000, QDate(2026, 3, 17));
        sale.partnerId = de;
        const IdResult march = oss.sell(sale, true);
        QVERIFY2(march.ok(), qPrintable(march.error));
        QVERIFY(VatService(*db).setFiled(2026, 3, true, chief).ok());
        DocumentService documents(*db, chief, PostingAccounts::standard());
        const DocLine back = returnedBooks(400);
        QCOMPARE(documents.creditNoteLines(march.id, QDate(2026, 3, 31), {back}, QStringLiteral("Върнати")).error,
                 QStringLiteral("ДДС за 03.2026 е подаден в НАП. Издайте известието с дата в неподаден период."));
        const IdResult note = documents.creditNoteLines(march.id, QDate(2026, 4, 8), {back}, QStringLiteral("Върнати"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QCOMPARE(VatService(*db).salesLedger(2026, 3).totals.value(23), eur(1000));
        QCOMPARE(VatService(*db).salesLedger(2026, 4).totals.value(23), eur(-400));
        QCOMPARE(VatService(*db).entries(note.id).constFirst().period, QStringLiteral("2026-04"));
        const auto shown = [&oss](int quarter) {
            QStringList out;
            for (const OssQuarterRow &r : oss.quarter(2026, quarter))
                out << QStringLiteral("%1 %2 / %3%4")
                           .arg(r.country, r.base.toString(), r.vat.toString(),
                                r.corrects.isEmpty() ? QString() : QStringLiteral(" за ") + r.corrects);
            return out;
        };
        QCOMPARE(shown(1), QStringList{QStringLiteral("DE %1 / %2").arg(eur(1000).toString(), eur(190).toString())});
        QCOMPARE(shown(2), QStringList{QStringLiteral("DE %1 / %2 за 1/2026").arg(eur(-400).toString(), eur(-76).toString())});
    }

    // Only goods that leave Bulgaria are dispatched: an intermediary's
    // triangular sale (DE → PT) and a sale taxed here to an Italian buyer who
    // collects in Sofia are not. Pumps returned on a credit note arrive back
    // with the nature of a return, and passing the threshold is said from
    // its month with the declaration's deadline.
    void intrastatCrossesTheBorder()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Pumpen GmbH"), QStringLiteral("DE"), QStringLiteral("DE811111111"));
        const qint64 pt = vatPartner(*db, QStringLiteral("Bombas Lda"), QStringLiteral("PT"), QStringLiteral("PT500000000"));
        const qint64 it = vatPartner(*db, QStringLiteral("Rossi Mario"), QStringLiteral("IT"), QString());
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, cn_code, net_mass_micros, origin_country) "
                                "VALUES ('P', 'Помпа', 'бр', '84137030', 12500000, 'BG')"));
        // A posted document of pumps at 200,00 each, of the deal given; a
        // negative count is a credit note of returned pumps.
        const auto pumps = [this](const char *type, const char *kind, qint64 partner, const QString &date, qint64 count,
                                  const char *deal, qint64 related = 0) {
            const qint64 id = db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, "
                                                      "basis, status, related_doc_id) VALUES (?, ?, ?, ?, ?, 'Помпи', "
                                                      "'draft', ?)"),
                                       {QString::fromUtf8(type), QString::fromUtf8(kind), QString::number(++numbers), date,
                                        partner, related > 0 ? QVariant(related) : QVariant()})
                                   .lastInsertId()
                                   .toLongLong();
            db->exec(QStringLiteral("INSERT INTO document_lines (document_id, line_no, item_id, description, "
                                    "quantity_micros, price_micros, base_cents, vat_rate_micros, vat_cents, deal_code, "
                                    "account_code) SELECT ?, 1, id, name, ?, 200000000, ?, 0, 0, ?, '702' FROM "
                                    "stock_items WHERE code = 'P'"),
                     {id, count * 1000000, count * 20000, QString::fromUtf8(deal)});
            db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                    "VALUES (?, 1, '411', '702', 100)"),
                     {id});
            db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
            return id;
        };
        pumps("ФА", "sell", de, QStringLiteral("2026-07-10"), 50, "ВОД");
        const qint64 september = pumps("ФА", "sell", de, QStringLiteral("2026-09-08"), 100, "ВОД");
        pumps("ФА", "sell", pt, QStringLiteral("2026-09-15"), 40, "ТРИ");
        pumps("ФА", "sell", it, QStringLiteral("2026-09-20"), 10, "20");
        pumps("КИ", "sell", de, QStringLiteral("2026-10-06"), -5, "ВОД", september);
        const IntrastatService intrastat(*db);

        const auto shown = [](const QList<IntrastatRow> &rows) {
            QStringList out;
            for (const IntrastatRow &r : rows)
                out << QStringLiteral("%1 %2 %3 %4 бр %5 кг %6").arg(r.partnerCountry, r.nature, r.cnCode, r.quantity.toString(),
                                                                   Decimal{r.netMass}.toString(), r.value.toString());
            return out;
        };
        QCOMPARE(shown(intrastat.month(2026, 9, false)),
                 QStringList{QStringLiteral("DE 11 84137030 100 бр 1250 кг %1").arg(Money{2000000}.toString())});
        QVERIFY(intrastat.month(2026, 9, true).isEmpty());
        QVERIFY(intrastat.month(2026, 10, false).isEmpty());
        QCOMPARE(shown(intrastat.month(2026, 10, true)),
                 QStringList{QStringLiteral("DE 21 84137030 5 бр 62,5 кг %1").arg(Money{100000}.toString())});
        QCOMPARE(intrastat.yearToDate(2026, 9, false), Money{3000000});

        // No threshold entered: the screen says so.
        views::Context august = contextFor(*db, chief, QDate(2026, 8, 1));
        QCOMPARE(chipsOf(views::intrastatView(august)), QStringLiteral("!Прагът за 2026 г. не е въведен"));
        QVERIFY(LegalParamService(*db, chief)
                    .set(QStringLiteral("intrastat.dispatches_threshold"), QDate(2026, 1, 1), QStringLiteral("25000.00"), QString())
                    .ok());
        QCOMPARE(chipsOf(views::intrastatView(august)),
                 QStringLiteral("Под прага от %1 EUR").arg(Money{2500000}.toString()));
        QCOMPARE(intrastat.liability(2026, 8, false).liable, false);
        const IntrastatLiability liable = intrastat.liability(2026, 9, false);
        QVERIFY(liable.liable);
        QCOMPARE(liable.fromMonth, 9);
        QCOMPARE(liable.deadline, QDate(2026, 10, 14));
        views::Context septemberScreen = contextFor(*db, chief, QDate(2026, 9, 1));
        const views::Table t = views::intrastatView(septemberScreen);
        QCOMPARE(chipsOf(t), QStringLiteral("!Прагът от %1 EUR е надхвърлен през 09.2026 · декларация до 14.10.2026")
                                 .arg(Money{2500000}.toString()));
        // Once passed, every later month of the year is declared; a weekend
        // deadline moves to the next working day (14.11.2026 is a Saturday).
        const IntrastatLiability october = intrastat.liability(2026, 10, false);
        QCOMPARE(october.fromMonth, 9);
        QCOMPARE(october.deadline, QDate(2026, 11, 16));
        // The tax calendar names the declarations of September and October,
        // not August's, below the threshold, nor the arrivals', which have
        // no threshold entered.
        QStringList intrastatDays;
        for (const TaxDeadline &d : VatService(*db).calendar(QDate(2026, 9, 1), 2)) {
            if (d.title.startsWith(QStringLiteral("Интрастат")))
                intrastatDays << QStringLiteral("%1 %2 %3").arg(d.date.toString(Qt::ISODate), d.period, d.title);
        }
        QCOMPARE(intrastatDays, (QStringList{"2026-10-14 09.2026 Интрастат декларация за изпращанията",
                                             "2026-11-16 10.2026 Интрастат декларация за изпращанията"}));
    }

    void intrastatMonth()
    {
        const qint64 de = vatPartner(*db, QStringLiteral("Müller GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        const qint64 us = vatPartner(*db, QStringLiteral("Acme Inc"), QStringLiteral("US"), QString());
        const qint64 bg = db->scalar(QStringLiteral("SELECT id FROM partners WHERE name = 'Клиент ООД'")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, cn_code, net_mass_micros, origin_country) "
                                "VALUES ('A', 'Болт', 'бр', '73181500', 1200000, 'bg'), ('B', 'Гайка', 'бр', '73181500', "
                                "NULL, 'BG'), ('C', 'Шайба', 'бр', NULL, 500000, 'BG'), ('D', 'Пружина', 'бр', NULL, "
                                "NULL, 'BG')"));
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name, kind) VALUES ('S', 'Монтаж', 'service')"));
        const auto invoice = [this](qint64 partner, const QString &date, const QList<QPair<QString, qint64>> &lines) {
            const qint64 id = db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, "
                                                      "partner_id, basis, status) VALUES ('ФА', 'sell', ?, ?, ?, 'Стоки', "
                                                      "'draft')"),
                                       {QString::number(++numbers), date, partner})
                                   .lastInsertId()
                                   .toLongLong();
            int no = 0;
            for (const auto &[code, quantity] : lines)
                db->exec(QStringLiteral("INSERT INTO document_lines (document_id, line_no, item_id, description, "
                                        "quantity_micros, price_micros, base_cents, vat_rate_micros, vat_cents, deal_code, "
                                        "account_code) SELECT ?, ?, id, name, ?, 1000000, 10000, 0, 0, 'ВОД', '702' FROM "
                                        "stock_items WHERE code = ?"),
                         {id, ++no, quantity, code});
            db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                    "VALUES (?, 1, '411', '702', 100)"),
                     {id});
            db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
            return id;
        };
        invoice(de, "2026-03-05", {{"A", 2500000}, {"B", 1000000}, {"C", 1000000}, {"D", 1000000}, {"S", 1000000}});
        invoice(bg, "2026-03-06", {{"A", 1000000}});
        invoice(us, "2026-03-07", {{"A", 1000000}});
        invoice(de, "2026-01-07", {{"A", 1000000}});
        const qint64 reversed = invoice(de, "2026-03-08", {{"A", 1000000}});
        DocumentService documents(*db, chief, PostingAccounts::standard());
        QVERIFY(documents.storno(reversed, QDate(2026, 3, 9)).ok());

        const QList<IntrastatRow> rows = IntrastatService(*db).month(2026, 3, false);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).cnCode, QStringLiteral("73181500"));
        QCOMPARE(rows.at(2).lines, 2);
        QCOMPARE(rows.at(2).netMass, qint64(3000000));
        QCOMPARE(rows.at(2).originCountry, QStringLiteral("BG"));
        QVERIFY(!rows.at(2).complete);
        QVERIFY(rows.at(0).cnCode.isEmpty() && rows.at(1).cnCode.isEmpty());
        QVERIFY(rows.at(0).description != rows.at(1).description);
        QVERIFY(IntrastatService(*db).month(2026, 3, true).isEmpty());
        QCOMPARE(IntrastatService(*db).yearToDate(2026, 3, false), Money{50000});
    }
};

} // namespace

BRINMARK_GUI_TEST(TstVatRegimes)
#include "tst_vat_regimes.moc"
