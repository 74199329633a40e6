// Item lines turned into entry lines, VAT entries and totals; the VAT deal
// and the preview of the editor; the currency shares of partner lines.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// The number 1 in Decimal's fixed point with six decimals: 150000 is 0.15 and 20 * unit is 20, as
// a quantity, a price or a percentage. Money counts cents instead, so a price of 100 * unit
// becomes an amount of 10000.
constexpr qint64 unit = Decimal::scale;

// Partners and items picked so that the rules part ways: buyers inside and outside Bulgaria and
// the EU, with and without a VAT number, and items that are goods, a plain service or a service
// with an expense account of its own. Changes a test makes to settings, accounts or deals stay in
// its own database.
class LinesCompany : public DocumentCompany {
public:
    LinesCompany()
    {
        bgVat = vatClient();
        // In Bulgaria but without a VAT number, which under cash accounting makes the sale an
        // ordinary one.
        bgPlain = partnerId(*db, QStringLiteral("Лице"), QStringLiteral("BG"));
        german = partnerId(*db, QStringLiteral("Kunde GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        // A company of the United States, known by its employer number.
        american = partnerId(*db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        db->exec(QStringLiteral("UPDATE partners SET eik = '12-3456789' WHERE id = ?"), {american});
        austrian = partnerId(*db, QStringLiteral("Kunde Wien GmbH"), QStringLiteral("AT"), QStringLiteral("ATU12345678"));
        // In the EU but without a VAT number: goods sent to this buyer are taxed at 20 %, and the
        // VIES deals are refused.
        italianPlain = partnerId(*db, QStringLiteral("Mario Rossi"), QStringLiteral("IT"));
        // Prices are in micros: item 1 sells at 40, item 2 sells at 10 and is bought at 6. Both
        // name the stock account 304, yet just the goods are booked there when purchased.
        db->exec(
            QStringLiteral("INSERT INTO stock_items (id, code, name, unit, account_code, kind, sale_price_micros, "
                           "purchase_price_micros) VALUES (1, 'S1', 'Монтаж', 'ч', '304', 'service', 40000000, NULL), "
                           "(2, 'G1', 'Кабел', 'м', '304', 'goods', 10000000, 6000000)"));
        // The expense account 601 differs from the 602 that the form offers, so accountOfLine()
        // can tell which of the two wins.
        db->exec(QStringLiteral("INSERT INTO stock_items (id, code, name, account_code, kind, expense_account) "
                                "VALUES (3, 'S2', 'Поддръжка', '304', 'service', '601')"));
    }

    // A valid document of March with the default posting fields. Tests that pass no lines fill
    // in.posting instead and so go through the quick entry of one amount.
    DocumentInput input(const QString &type, qint64 partner, const QList<DocLine> &lines) const
    {
        DocumentInput in;
        in.typeCode = type;
        in.date = march5;
        in.partnerId = partner;
        // A purchase invoice is entered with the supplier's number; the other types are left
        // without one.
        in.number = type == QStringLiteral("ФП") ? QStringLiteral("F-1") : QString();
        in.docLines = lines;
        return in;
    }

    // Has to run before the lines are built. The start on 1 January lies before the March date of
    // input(), so its documents fall under the regime. An UPDATE adds no row: the setting must
    // already exist in the new database.
    void cashRegime() const
    {
        db->exec(QStringLiteral("UPDATE settings SET value = '2026-01-01' WHERE key = 'vat.cash_from'"));
    }

    qint64 bgVat = 0;
    qint64 bgPlain = 0;
    qint64 german = 0;
    qint64 american = 0;
    qint64 austrian = 0;
    qint64 italianPlain = 0;
};

} // namespace

// Most tests call buildLines() directly and look at the result without storing anything; the rest
// go through save(), preview() or post() to show that the same rules hold there. Amounts are
// compared as texts such as "411/702 10000": debit, credit and cents.
class TestDocumentLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accountOfLine_data();
    void accountOfLine();
    void dealOfLine_data();
    void dealOfLine();
    void viesDealNeedsTheBuyersNumber();
    void purchaseWithoutCredit();
    void purchaseWithPartialCredit();
    void protocolWithoutCredit();
    void priceTakenInTheCurrency();
    void negatedForCreditNote();
    void refusals_data();
    void refusals();
    void purchaseBelowZeroPointsToTheSuppliersNote();
    void quickEntryDeals_data();
    void quickEntryDeals();
    void saveChecks_data();
    void saveChecks();
    void cashAccountingSale();
    void partialCreditQuickEntry();
    void inactiveAccountsTakeNoQuickEntry();
    void overflowIsAnAnswer();
    void previewShowsDealErrorOnlyWithPartner();
    void markCurrency_data();
    void markCurrency();
};

// The rows fix which source of the account wins. A catalogue item decides first, by its kind or
// its own expense account; then comes the account on the form; with neither, a sale falls back to
// 702.
void TestDocumentLines::accountOfLine_data()
{
    QTest::addColumn<QString>("type");
    // Id of the catalogue item; 0 is a free line that belongs to no item.
    QTest::addColumn<qint64>("item");
    QTest::addColumn<QString>("chosen"); // posting.account of the form
    QTest::addColumn<QString>("expected");

    QTest::newRow("sale of a service") << "ФА" << qint64(1) << QString() << "703";
    QTest::newRow("sale of goods") << "ФА" << qint64(2) << QString() << "702";
    QTest::newRow("free sale line") << "ФА" << qint64(0) << QString() << "702";
    QTest::newRow("free sale line, account on the form") << "ФА" << qint64(0) << "703"
                                                         << "703";
    // Goods go to their stock account 304 although the form says 602.
    QTest::newRow("purchase of goods") << "ФП" << qint64(2) << "602"
                                       << "304";
    QTest::newRow("purchase of a service with expense account") << "ФП" << qint64(3) << "602"
                                                                << "601";
    // This service has no expense account and the form is empty as well, so the purchase falls
    // back to 602.
    QTest::newRow("purchase of a service") << "ФП" << qint64(1) << QString() << "602";
    QTest::newRow("free purchase line") << "ФП" << qint64(0) << "601"
                                        << "601";
}

void TestDocumentLines::accountOfLine()
{
    QFETCH(QString, type);
    QFETCH(qint64, item);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);

    LinesCompany c;
    // Lines on an account that is not active are refused, so 304 has to be there before the
    // purchase of goods is built.
    ensureAccount(*c.db, QStringLiteral("304"));
    // A free line needs a text of its own. An item line is left without one on purpose: the check
    // below that the description is filled shows that it came from the catalogue.
    DocumentInput in =
        c.input(type, c.bgVat, {itemLine(item ? QString() : QStringLiteral("Ред"), unit, 5 * unit, item)});
    in.posting.account = chosen;
    const DocKind kind = type == QStringLiteral("ФА") ? DocKind::sell : DocKind::buy;
    const BuiltLines built = c.service().buildLines(in, kind, false);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    QCOMPARE(built.docLines.at(0).accountCode, expected);
    // The item and its quantity must also reach the entry line, not just the item line of the
    // document.
    if (item) {
        QVERIFY(!built.docLines.at(0).description.isEmpty());
        QCOMPARE(built.lines.at(0).itemId, item);
        QCOMPARE(built.lines.at(0).quantity, Decimal{unit});
    }
}

// In the rows the deal comes from the buyer's country and VAT number, the kind of supply and the
// cash regime, unless the document names a deal. The deal then settles the final rate, which may
// differ from the rate entered.
void TestDocumentLines::dealOfLine_data()
{
    QTest::addColumn<QString>("partner"); // bgVat, bgPlain, german, american
    QTest::addColumn<bool>("cashRegime");
    QTest::addColumn<QString>("documentDeal");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QString>("deal");
    QTest::addColumn<qint64>("finalRate");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("20 % in Bulgaria") << "bgVat" << false << QString() << qint64(20 * unit) << "20" << qint64(20 * unit)
                                      << QStringList{"411/702 10000", "411/4532 2000"};
    // The deal becomes "20К" but the VAT still stands on 4532 here: buildLines() does not move it.
    // The saved document has it on 4539, as cashAccountingSale() shows.
    QTest::newRow("cash accounting, VAT number") << "bgVat" << true << QString() << qint64(20 * unit) << "20К"
                                                 << qint64(20 * unit) << QStringList{"411/702 10000", "411/4532 2000"};
    QTest::newRow("cash accounting, no VAT number")
        << "bgPlain" << true << QString() << qint64(20 * unit) << "20" << qint64(20 * unit)
        << QStringList{"411/702 10000", "411/4532 2000"};
    // The regime is on and the buyer has a VAT number, as in the cash accounting row above, yet
    // the deal named on the document stays "20".
    QTest::newRow("chosen deal is never marked") << "bgVat" << true << "20" << qint64(20 * unit) << "20"
                                                 << qint64(20 * unit) << QStringList{"411/702 10000", "411/4532 2000"};
    QTest::newRow("9 %") << "bgVat" << false << QString() << qint64(9 * unit) << "09" << qint64(9 * unit)
                         << QStringList{"411/702 10000", "411/4532 900"};
    QTest::newRow("zero rate to the EU") << "german" << false << QString() << qint64(0) << "ВОД" << qint64(0)
                                         << QStringList{"411/702 10000"};
    // An entered 20 % does not survive a chosen deal that is at zero: the line ends at rate 0 and
    // has no VAT entry line.
    QTest::newRow("ВОД takes its own rate")
        << "german" << false << "ВОД" << qint64(20 * unit) << "ВОД" << qint64(0) << QStringList{"411/702 10000"};
    QTest::newRow("exempt") << "bgVat" << false << "ОСВ" << qint64(20 * unit) << "ОСВ" << qint64(0)
                            << QStringList{"411/702 10000"};
    // Outside the European Union the automatic deal charges no Bulgarian
    // VAT: goods sent there are an export at 0 %; a service to a business
    // is supplied where it is established. A deal the user chooses holds.
    QTest::newRow("goods outside the EU") << "american" << false << QString() << qint64(20 * unit) << "ИЗН"
                                          << qint64(0) << QStringList{"411/702 10000"};
    QTest::newRow("service outside the EU") << "american" << false << QString() << qint64(20 * unit) << "Д69"
                                            << qint64(0) << QStringList{"411/703 10000"};
    QTest::newRow("20 % chosen outside the EU") << "american" << false << "20" << qint64(20 * unit) << "20"
                                                << qint64(20 * unit) << QStringList{"411/702 10000", "411/4532 2000"};
    // To a business of another member state a service is supplied where it
    // is established, goods sent there are an intra-Community supply;
    // without a VAT number of its own the buyer is taxed here.
    QTest::newRow("service to an EU business at 0 %") << "austrian" << false << QString() << qint64(0) << "У21"
                                                      << qint64(0) << QStringList{"411/703 10000"};
    QTest::newRow("service to an EU business at 20 %") << "austrian" << false << QString() << qint64(20 * unit)
                                                       << "У21" << qint64(0) << QStringList{"411/703 10000"};
    QTest::newRow("goods to an EU business at 20 %") << "austrian" << false << QString() << qint64(20 * unit) << "ВОД"
                                                     << qint64(0) << QStringList{"411/702 10000"};
    // The opposite correction: 0 % was entered, and the missing VAT number raises it to 20 %, so
    // 100.00 gets 20.00 of VAT.
    QTest::newRow("goods to an EU buyer without VAT number")
        << "italianPlain" << false << QString() << qint64(0) << "20" << qint64(20 * unit)
        << QStringList{"411/702 10000", "411/4532 2000"};
}

void TestDocumentLines::dealOfLine()
{
    QFETCH(QString, partner);
    QFETCH(bool, cashRegime);
    QFETCH(QString, documentDeal);
    QFETCH(qint64, rate);
    QFETCH(QString, deal);
    QFETCH(qint64, finalRate);
    QFETCH(QStringList, lines);

    LinesCompany c;
    if (cashRegime)
        c.cashRegime();
    // The ids exist only once the company is built, so the rows carry names. The last branch takes
    // whatever is not matched above: a misspelt name in a row would silently test the American
    // buyer.
    const qint64 id = partner == QLatin1String("bgVat")     ? c.bgVat
                      : partner == QLatin1String("bgPlain") ? c.bgPlain
                      : partner == QLatin1String("german")  ? c.german
                      : partner == QLatin1String("austrian") ? c.austrian
                      : partner == QLatin1String("italianPlain") ? c.italianPlain
                                                            : c.american;
    DocLine l = itemLine(QStringLiteral("Стока"), unit, 100 * unit);
    l.vatRate = Decimal{rate};
    // A free line has no item to say whether it is goods or a service; the account tells them
    // apart. It is taken from the expected lines, so a row that expects 703 also sends its line
    // there.
    if (lines.at(0).contains(QLatin1String("/703 ")))
        l.accountCode = QStringLiteral("703");
    DocumentInput in = c.input(QStringLiteral("ФА"), id, {l});
    in.dealCode = documentDeal;
    const BuiltLines built = c.service().buildLines(in, DocKind::sell, false);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    QCOMPARE(built.docLines.at(0).dealCode, deal);
    QCOMPARE(built.docLines.at(0).vatRate, Decimal{finalRate});
    QCOMPARE(describe(built.lines), lines);
    // Zero-rated and exempt sales must leave a VAT entry too, although they book no VAT amount.
    QCOMPARE(built.vatEntries.size(), 1);
    QCOMPARE(built.vatEntries.at(0).dealCode, deal);
    // Tells a deal picked by the user from one worked out by the service; naming the same code by
    // hand still counts as chosen.
    QCOMPARE(built.vatEntries.at(0).userChosen, !documentDeal.isEmpty());
    // The VAT period follows from the date of the document, here in March 2026.
    QCOMPARE(built.vatEntries.at(0).period, QStringLiteral("2026-03"));
}

// A deal reported in VIES chosen for a buyer without a VAT number of another
// member state is refused with the sentence that asks for the number: a GB
// number is of none, an XI number of Northern Ireland is for goods only.
void TestDocumentLines::viesDealNeedsTheBuyersNumber()
{
    LinesCompany c;
    const qint64 london = partnerId(*c.db, QStringLiteral("London Ltd"), QStringLiteral("GB"), QStringLiteral("GB999999973"));
    const qint64 belfast = partnerId(*c.db, QStringLiteral("Belfast Ltd"), QStringLiteral("XI"), QStringLiteral("XI999999973"));
    // The same input meets four buyers in turn and only the partner changes, so the differing
    // answers come from the buyer's VAT number and not from the line or the deal.
    for (const QString &deal : {QStringLiteral("ВОД"), QStringLiteral("У21"), QStringLiteral("ТРИ")}) {
        DocumentInput in = c.input(QStringLiteral("ФА"), c.italianPlain, {itemLine(QStringLiteral("Помпа"), unit, 100 * unit)});
        in.dealCode = deal;
        QCOMPARE(c.service().buildLines(in, DocKind::sell, false).error, QStringLiteral("Ред 1: ") + viesBuyerMissing());
        in.partnerId = london;
        QCOMPARE(c.service().buildLines(in, DocKind::sell, false).error, QStringLiteral("Ред 1: ") + viesBuyerMissing());
        in.partnerId = belfast;
        // For the Northern Irish buyer the two sides agree when ВОД and ТРИ, deals in goods, pass
        // and У21, a service, is refused.
        QCOMPARE(c.service().buildLines(in, DocKind::sell, false).error.isEmpty(), deal != QStringLiteral("У21"));
        in.partnerId = c.austrian;
        // The Austrian buyer has a VAT number of a member state and passes with all three deals,
        // which shows that the line itself was never the obstacle.
        QVERIFY(c.service().buildLines(in, DocKind::sell, false).error.isEmpty());
    }
}

void TestDocumentLines::purchaseWithoutCredit()
{
    LinesCompany c;
    DocumentInput in = c.input(QStringLiteral("ФП"), c.bgVat, {itemLine(QStringLiteral("Гориво"), unit, 100 * unit)});
    in.dealCode = QStringLiteral("БДК");
    const BuiltLines built = c.service().buildLines(in, DocKind::buy, false);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    // The purchase keeps its entered rate: the tax is there, only not deductible.
    QCOMPARE(describe(built.lines), QStringList{QStringLiteral("602/401 12000")});
    QCOMPARE(built.lines.at(0).note, QStringLiteral("Гориво (с ДДС без право на данъчен кредит)"));
    QCOMPARE(built.total, Money{12000});
    // The field is optional and holds an amount when a coefficient splits the tax; here it is
    // empty, not zero.
    QVERIFY(!built.vatEntries.at(0).deductible);
}

void TestDocumentLines::purchaseWithPartialCredit()
{
    LinesCompany c;
    // Two lines of 0.15 each, small enough for the rounding to show. Half of 0.03 is 0.015,
    // rounded to 0.02 on each line, together 0.04; half of the summed 0.06 would give 0.03.
    DocumentInput in = c.input(QStringLiteral("ФП"), c.bgVat,
                               {itemLine(QStringLiteral("Ток"), unit, 150000),
                                itemLine(QStringLiteral("Вода"), unit, 150000)});
    in.dealCode = QStringLiteral("ЧДК");
    // Without a coefficient for the year the split cannot be worked out, so building stops with
    // the number of the line. The same input is built again below, once the coefficient is in.
    const BuiltLines missing = c.service().buildLines(in, DocKind::buy, false);
    QCOMPARE(missing.error,
             QStringLiteral("Ред 1: за 2026 г. няма коефициент за частичен данъчен кредит („ДДС › Още › "
                            "Частичен данъчен кредит“)."));

    c.db->exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 500000)"));
    const BuiltLines built = c.service().buildLines(in, DocKind::buy, false);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    // 0,03 of VAT per line, half of it deductible, rounded per line: 0,02.
    QCOMPARE(describe(built.lines),
             (QStringList{QStringLiteral("602/401 16"), QStringLiteral("602/401 16"), QStringLiteral("4531/401 4")}));
    QCOMPARE(built.lines.at(0).note, QStringLiteral("Ток (с ДДС без право на данъчен кредит)"));
    QCOMPARE(built.vatEntries.at(0).deductible, std::optional<Money>(Money{4}));
    // The full VAT, 0.03 + 0.03, whatever part of it is deductible.
    QCOMPARE(built.vat, std::optional<Money>(Money{6}));
}

void TestDocumentLines::protocolWithoutCredit()
{
    LinesCompany c;
    // Turns the credit off in the table of deals itself: buildLines() must read the flag from
    // there and not go by the code of the deal.
    c.db->exec(QStringLiteral("UPDATE vat_deals SET no_credit = 1 WHERE code = 'ОН'"));
    DocumentInput in = c.input(
        QStringLiteral("ПР"), c.german,
        {itemLine(QStringLiteral("Лиценз"), unit, 100 * unit), itemLine(QStringLiteral("Абонамент"), unit, 50 * unit)});
    in.dealCode = QStringLiteral("ОН");
    // Different accounts on the two lines show where the VAT goes: 20 % of 150.00 is booked as one
    // line of 30.00, with 601, the account of the second line, on its debit and 4532 on its
    // credit.
    in.docLines[1].accountCode = QStringLiteral("601");
    const BuiltLines built = c.service().buildLines(in, DocKind::vop, false);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    QCOMPARE(describe(built.lines),
             (QStringList{QStringLiteral("602/401 10000"), QStringLiteral("601/401 5000"),
                          QStringLiteral("601/4532 3000")}));
    QCOMPARE(built.lines.at(2).note, QStringLiteral("Самоначислен ДДС 20 % без право на данъчен кредит"));
    QCOMPARE(built.total, Money{15000}); // a protocol's total is its base
}

void TestDocumentLines::priceTakenInTheCurrency()
{
    LinesCompany c;
    // Quantity 2 with a price of 0: on an item line the zero means that the catalogue price is
    // taken. Text and unit are left to the catalogue as well.
    DocumentInput in = c.input(QStringLiteral("ФА"), c.german, {itemLine(QString(), 2 * unit, 0, 2)});
    in.extras.currency = QStringLiteral("USD");
    // The rate says how many units of the currency are 1 EUR, here 1.1. The catalogue price of 10
    // EUR becomes 11 USD, two pieces make 22.00 USD, and the base in the ledger is 20.00 EUR.
    in.extras.fxRate = Decimal{1100000};
    const BuiltLines built = c.service().buildLines(in, DocKind::sell, false);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    QCOMPARE(built.docLines.at(0).price, Decimal{11 * unit});
    QCOMPARE(built.docLines.at(0).unit, QStringLiteral("м"));
    QCOMPARE(built.fxBase, Money{2200});
    QCOMPARE(built.base, std::optional<Money>(Money{2000}));
}

void TestDocumentLines::negatedForCreditNote()
{
    LinesCompany c;
    const DocumentInput in =
        c.input(QStringLiteral("КИ"), c.bgVat, {itemLine(QStringLiteral("Стока"), unit, 10 * unit)});
    // The last argument turns the signs. The user enters the note with positive figures; the
    // quantity becomes negative, and the accounts keep their sides with negative amounts instead
    // of being swapped.
    const BuiltLines built = c.service().buildLines(in, DocKind::sell, true);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    QCOMPARE(built.docLines.at(0).quantity, Decimal{-unit});
    QCOMPARE(describe(built.lines), (QStringList{QStringLiteral("411/702 -1000"), QStringLiteral("411/4532 -200")}));
    QCOMPARE(built.total, Money{-1200});
}

void TestDocumentLines::refusals_data()
{
    QTest::addColumn<QList<DocLine>>("lines");
    QTest::addColumn<QString>("deal");
    QTest::addColumn<QString>("expected");

    // The id 99 is none of the three items of the company.
    QTest::newRow("no such item") << QList<DocLine>{itemLine(QString(), unit, unit, 99)} << QString()
                                  << QStringLiteral("Ред 1: няма такава стока или услуга.");
    DocLine inactive = itemLine(QStringLiteral("Наем"), unit, unit);
    inactive.accountCode = QStringLiteral("709");
    QTest::newRow("inactive account") << QList<DocLine>{inactive} << QString()
                                      << QStringLiteral("Ред 1: няма активна сметка 709.");
    QTest::newRow("deal of purchases on a sale")
        << QList<DocLine>{itemLine(QStringLiteral("Стока"), unit, unit)} << "ПДК"
        << QStringLiteral("Ред 1: изберете вид сделка по ЗДДС за този документ.");
    // The number in the message counts from 1 and points to the line at fault; the two valid lines
    // before it must not hide the error.
    QTest::newRow("third line without quantity")
        << QList<DocLine>{itemLine(QStringLiteral("А"), unit, unit), itemLine(QStringLiteral("Б"), unit, unit),
                          itemLine(QStringLiteral("В"), 0, unit)}
        << QString() << QStringLiteral("Ред 3: въведете количество.");
    // A free line has no catalogue price to fall back on, so here a price of 0 stays 0 and the
    // document is worth nothing.
    QTest::newRow("nothing of value") << QList<DocLine>{itemLine(QStringLiteral("Подарък"), unit, 0)} << QString()
                                      << QStringLiteral("Стойността на документа трябва да е по-голяма от нула.");
    // A negative quantity is allowed on a line; what counts is the sum, here 1.00 - 2.00 = -1.00.
    QTest::newRow("returns beyond the sales")
        << QList<DocLine>{itemLine(QStringLiteral("А"), unit, unit), itemLine(QStringLiteral("Б"), -2 * unit, unit)}
        << QString() << QStringLiteral("Стойността на документа трябва да е по-голяма от нула.");
}

void TestDocumentLines::refusals()
{
    QFETCH(QList<DocLine>, lines);
    QFETCH(QString, deal);
    QFETCH(QString, expected);

    LinesCompany c;
    // The account must exist before it is switched off: an UPDATE on a missing row would change
    // nothing, and the refusal would then be about a missing account instead of an inactive one.
    ensureAccount(*c.db, QStringLiteral("709"));
    c.db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '709'"));
    DocumentInput in = c.input(QStringLiteral("ФА"), c.bgVat, lines);
    in.dealCode = deal;
    DocumentService svc = c.service();
    QCOMPARE(svc.buildLines(in, DocKind::sell, false).error, expected);
    // Saving refuses with the same words and keeps nothing.
    QCOMPARE(svc.save(in, false).error, expected);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
}

// A purchase below zero, by lines or in one amount, is refused with the way
// a supplier's credit note is entered.
void TestDocumentLines::purchaseBelowZeroPointsToTheSuppliersNote()
{
    LinesCompany c;
    const QString hint = QStringLiteral(" Намалението, за което доставчикът е издал кредитно известие, се въвежда към "
                                        "фактурата за покупка: изберете я и „Кредитно известие от доставчика“.");
    // -1 piece at 100.00 gives the same base of -100.00 that the second document states directly.
    // The two ways of entry refuse with different sentences, but both must end in the hint.
    DocumentInput byLines = c.input(QStringLiteral("ФП"), c.bgVat, {itemLine(QStringLiteral("Отстъпка"), -unit, 100 * unit)});
    byLines.number = QStringLiteral("0000000105");
    QCOMPARE(c.service().save(byLines, false).error,
             QStringLiteral("Стойността на документа трябва да е по-голяма от нула.") + hint);
    // With no item lines the document is built from posting, so the account, the base and the rate
    // have to be set there.
    DocumentInput quick = c.input(QStringLiteral("ФП"), c.bgVat, {});
    quick.number = QStringLiteral("0000000105");
    quick.posting.account = QStringLiteral("602");
    quick.posting.base = Money{-10000};
    quick.posting.vatRate = Decimal{20 * unit};
    QCOMPARE(c.service().save(quick, false).error, QStringLiteral("Въведете данъчна основа, по-голяма от нула.") + hint);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
}

// Documents entered as one base, an account and a rate, without item lines. Here too the deal is
// worked out when none is chosen, and it overrides the rate of the form.
void TestDocumentLines::quickEntryDeals_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("deal");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("storedDeal");
    QTest::addColumn<bool>("outsideEu");

    QTest::newRow("sale at 20 %") << "ФА" << QString() << qint64(20 * unit)
                                  << QStringList{"411/703 10000", "411/4532 2000"} << "20" << false;
    // The form still offers 20 %, but the buyer is outside the EU and the account is the one for
    // services, so the deal becomes Д69 and no VAT is booked.
    QTest::newRow("service outside the EU at the rate offered")
        << "ФА" << QString() << qint64(20 * unit) << QStringList{"411/703 10000"} << "Д69" << true;
    QTest::newRow("exempt sale") << "ФА"
                                 << "ОСВ" << qint64(20 * unit) << QStringList{"411/703 10000"} << "ОСВ" << false;
    // A sale under OSS: Germany's 19 % for the form's 20 %, owed under the
    // scheme on 4537.
    QTest::newRow("OSS takes the member state's rate")
        << "ФА"
        << "OSS" << qint64(20 * unit) << QStringList{"411/703 10000", "411/4537 1900"} << "OSS" << false;
    QTest::newRow("purchase") << "ФП" << QString() << qint64(20 * unit) << QStringList{"602/401 10000", "4531/401 2000"}
                              << "ПДК" << false;
    // With no deal chosen the rate decides for a purchase: 20 % gives ПДК in the row above, 0 %
    // gives БДК here.
    QTest::newRow("purchase without VAT") << "ФП" << QString() << qint64(0) << QStringList{"602/401 10000"} << "БДК" << false;
}

void TestDocumentLines::quickEntryDeals()
{
    QFETCH(QString, type);
    QFETCH(QString, deal);
    QFETCH(qint64, rate);
    QFETCH(QStringList, lines);
    QFETCH(QString, storedDeal);
    QFETCH(bool, outsideEu);

    LinesCompany c;
    DocumentInput in = c.input(type, outsideEu ? c.american : c.bgVat, {});
    in.dealCode = deal;
    // A sale under OSS needs both the country on the document and a stored rate for it. 19000000
    // micros are 19 %, so 100.00 gets 19.00 of VAT in place of the 20.00 of the form.
    if (deal == QStringLiteral("OSS")) {
        c.db->exec(QStringLiteral("INSERT INTO oss_rates (country, rate_micros, name) VALUES ('DE', 19000000, '')"));
        in.extras.ossCountry = QStringLiteral("DE");
    }
    in.posting.base = Money{10000};
    in.posting.vatRate = Decimal{rate};
    in.posting.account = type == QStringLiteral("ФА") ? QStringLiteral("703") : QStringLiteral("602");
    DocumentService svc = c.service();
    // The preview and the stored document are held against the same expectation: what the editor
    // shows before saving must be what is booked.
    QCOMPARE(describe(svc.preview(in).lines), lines);
    const IdResult saved = svc.save(in, true);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(describe(svc.repository.load(saved.id)->lines), lines);
    const QList<VatEntry> vat = VatService(*c.db).entries(saved.id);
    QCOMPARE(vat.size(), 1);
    QCOMPARE(vat.at(0).dealCode, storedDeal);
    QCOMPARE(vat.at(0).userChosen, !deal.isEmpty());
    QVERIFY(!vat.at(0).deductible); // a full coefficient records no deductible part
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentLines::saveChecks_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("range");
    QTest::addColumn<bool>("partner");
    QTest::addColumn<QString>("expected");

    // СТ is answered like a type that does not exist: a storno cannot be entered through save().
    QTest::newRow("storno type") << "СТ" << QString() << qint64(0) << qint64(0) << true
                                 << QStringLiteral("Непознат вид документ.");
    QTest::newRow("unknown type") << "ХХ" << QString() << qint64(0) << qint64(0) << true
                                  << QStringLiteral("Непознат вид документ.");
    QTest::newRow("invoice without partner")
        << "ФА" << QString() << qint64(0) << qint64(0) << false << QStringLiteral("Изберете контрагент.");
    QTest::newRow("memorial order in a currency")
        << "МО"
        << "USD" << qint64(1100000) << qint64(0) << false
        << QStringLiteral("Валута се избира за фактури, известия и протоколи.");
    QTest::newRow("no rate") << "ФА"
                             << "USD" << qint64(0) << qint64(0) << true
                             << QStringLiteral("Въведете курса на USD: колко единици са 1 EUR.");
    // The rate is given, so the check on the rate is passed and the missing currency is what stops
    // the document.
    QTest::newRow("currency not in the nomenclature")
        << "ФА"
        << "XYZ" << qint64(1000000) << qint64(0) << true
        << QStringLiteral("Валута XYZ не е в номенклатурата на валутите.");
    // Series 1 is for invoices but switched off; series 2 in the next row is active but belongs to
    // another type. Both fail with the same text, so a usable series must meet both conditions.
    QTest::newRow("inactive series") << "ФА" << QString() << qint64(0) << qint64(1) << true
                                     << QStringLiteral("Избраната серия не е активна серия за документи ФА.");
    QTest::newRow("series of another type") << "ФА" << QString() << qint64(0) << qint64(2) << true
                                            << QStringLiteral("Избраната серия не е активна серия за документи ФА.");
}

void TestDocumentLines::saveChecks()
{
    QFETCH(QString, type);
    QFETCH(QString, currency);
    QFETCH(qint64, rate);
    QFETCH(qint64, range);
    QFETCH(bool, partner);
    QFETCH(QString, expected);

    LinesCompany c;
    // Both series are stored in all rows, while a row picks one by its id; 0 picks none.
    c.db->exec(
        QStringLiteral("INSERT INTO doc_number_ranges (id, type_code, name, first_no, next_no, last_no, active) "
                       "VALUES (1, 'ФА', 'Обект 2', 5000, 5000, 5999, 0), (2, 'ПКО', 'Каса 2', 100, 100, 199, 1)"));
    DocumentInput in = c.input(type, partner ? c.bgVat : 0, {});
    in.extras.currency = currency;
    in.extras.fxRate = Decimal{rate};
    in.rangeId = range;
    // Fills the fields of an invoice and those of a memorial order together, so that a row of
    // either type is complete and fails for its own reason and not for a missing amount or
    // account.
    in.posting.base = Money{1000};
    in.posting.account = QStringLiteral("703");
    in.posting.debit = QStringLiteral("602");
    in.posting.credit = QStringLiteral("401");
    in.posting.amount = Money{1000};
    const IdResult result = c.service().save(in, false);
    QCOMPARE(result.error, expected);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
    // The audit log must stay empty as well: a refused document leaves no trace of the attempt.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity = 'document'")).toInt(), 0);
}

void TestDocumentLines::cashAccountingSale()
{
    LinesCompany c;
    c.cashRegime();
    DocumentService svc = c.service();
    const IdResult saved = svc.save(
        c.input(QStringLiteral("ФА"), c.bgVat, {itemLine(QStringLiteral("Стока"), unit, 100 * unit)}), true);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    const std::optional<Document> doc = svc.repository.load(saved.id);
    // Here the VAT stands on 4539, where an ordinary sale uses 4532. The net line is the same in
    // both cases.
    QCOMPARE(describe(doc->lines), (QStringList{QStringLiteral("411/702 10000"), QStringLiteral("411/4539 2000")}));
    QVERIFY(doc->extras.cashVat);
    const QList<VatEntry> vat = VatService(*c.db).entries(saved.id);
    QCOMPARE(vat.at(0).dealCode, QStringLiteral("20К"));
    QCOMPARE(vat.at(0).docCode, QStringLiteral("11"));
    // The entry is stored with its deal and document code but is marked as not in the VAT return.
    QVERIFY(!vat.at(0).inReturn);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = '4539'")).toString(),
             QStringLiteral("passive"));

    // The same sale to a customer without a VAT number is an ordinary one.
    const IdResult plain = svc.save(
        c.input(QStringLiteral("ФА"), c.bgPlain, {itemLine(QStringLiteral("Стока"), unit, 100 * unit)}), true);
    // The regime is still on in this company, so the missing VAT number of the customer is the one
    // thing that brings back 4532.
    QVERIFY(plain.ok());
    QCOMPARE(describe(svc.repository.load(plain.id)->lines),
             (QStringList{QStringLiteral("411/702 10000"), QStringLiteral("411/4532 2000")}));

    // Lines of both regimes in one invoice are refused.
    DocumentInput mixed = c.input(
        QStringLiteral("ФА"), c.bgVat,
        {itemLine(QStringLiteral("Стока"), unit, unit), itemLine(QStringLiteral("Услуга"), unit, unit)});
    // The first line is left to the service and becomes 20К, while the second has an ordinary deal
    // of its own. The cash mark belongs to the whole document, so the two cannot share one.
    mixed.docLines[1].dealCode = QStringLiteral("20");
    QCOMPARE(svc.save(mixed, false).error,
             QStringLiteral("В един документ редовете са или всички с касова отчетност, или никой."));
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentLines::partialCreditQuickEntry()
{
    LinesCompany c;
    // The rate in posting is left at its default, which the expected amounts show to be 20 %:
    // 12.00 + 8.00 of VAT on a base of 100.00.
    DocumentInput in = c.input(QStringLiteral("ФП"), c.bgVat, {});
    in.dealCode = QStringLiteral("ЧДК");
    in.posting.base = Money{10000};
    in.posting.account = QStringLiteral("602");
    DocumentService svc = c.service();
    // The same condition as in purchaseWithPartialCredit(), but worded without a line number,
    // since a quick entry has no lines to point to.
    QCOMPARE(svc.save(in, true).error,
             QStringLiteral("За 2026 г. няма коефициент за частичен данъчен кредит. Въведете го от "
                            "„ДДС › Още › Частичен данъчен кредит“."));
    c.db->exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 600000)"));
    const IdResult saved = svc.save(in, true);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // At a coefficient of 0.6 the VAT of 20.00 splits into 12.00 on 4531 and 8.00 of cost. Unlike
    // with item lines, the undeducted part gets an entry line of its own and is not added to the
    // base.
    QCOMPARE(
        describe(svc.repository.load(saved.id)->lines),
        (QStringList{QStringLiteral("602/401 10000"), QStringLiteral("4531/401 1200"), QStringLiteral("602/401 800")}));
    QCOMPARE(VatService(*c.db).entries(saved.id).at(0).deductible, std::optional<Money>(Money{1200}));
}

void TestDocumentLines::inactiveAccountsTakeNoQuickEntry()
{
    LinesCompany c;
    // Both accounts are switched off at once. The first document fails on the account the user
    // chose; after the change to 702 the next one fails on 4532, which the service adds itself for
    // the VAT.
    c.db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code IN ('703', '4532')"));
    DocumentService svc = c.service();
    DocumentInput sale = c.input(QStringLiteral("ФА"), c.bgVat, {});
    sale.posting.base = Money{1000};
    sale.posting.account = QStringLiteral("703");
    QCOMPARE(svc.save(sale, false).error, QStringLiteral("Няма активна сметка 703."));
    sale.posting.account = QStringLiteral("702");
    QCOMPARE(svc.save(sale, false).error, QStringLiteral("Няма активна сметка 4532."));

    DocumentInput order = c.input(QStringLiteral("МО"), 0, {});
    order.posting.debit = QStringLiteral("602");
    // For a memorial order the user names both sides, so an inactive account on the credit must be
    // caught too.
    order.posting.credit = QStringLiteral("703");
    order.posting.amount = Money{1000};
    QCOMPARE(svc.save(order, false).error, QStringLiteral("Няма активна сметка 703."));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);

    // What was entered while the account was active still posts.
    c.db->exec(QStringLiteral("UPDATE accounts SET active = 1 WHERE code = '703'"));
    const IdResult draft = svc.save(order, false);
    QVERIFY(draft.ok());
    c.db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '703'"));
    // The account is off again when post() runs: activity is checked when a document is saved, not
    // when a stored draft is posted.
    QVERIFY(svc.post(draft.id).ok());
}

void TestDocumentLines::overflowIsAnAnswer()
{
    LinesCompany c;
    // A catalogue price that no currency rate can multiply within 64 bits.
    c.db->exec(QStringLiteral("UPDATE stock_items SET sale_price_micros = 9000000000000000000 WHERE id = 2"));
    // The price of 0 makes the line take the catalogue price, which is how the huge value gets
    // into the conversion.
    DocumentInput in = c.input(QStringLiteral("ФА"), c.bgVat, {itemLine(QString(), unit, 0, 2)});
    in.extras.currency = QStringLiteral("USD");
    in.extras.fxRate = Decimal{2 * unit};
    DocumentService svc = c.service();
    // The overflow must come back as an error text from preview() and save() alike, not as a
    // wrapped amount or an exception.
    QCOMPARE(svc.preview(in).error, QStringLiteral("Стойността е твърде голяма."));
    QCOMPARE(svc.save(in, true).error, QStringLiteral("Стойността е твърде голяма."));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
}

void TestDocumentLines::previewShowsDealErrorOnlyWithPartner()
{
    LinesCompany c;
    DocumentInput in = c.input(QStringLiteral("ФА"), 0, {});
    in.dealCode = QStringLiteral("ПДК"); // a deal of purchases on a sale
    in.posting.base = Money{10000};
    in.posting.account = QStringLiteral("703");
    DocumentService svc = c.service();
    const PostingResult without = svc.preview(in);
    // While no partner is chosen the document is unfinished, so the preview holds the error back
    // and shows the lines of an ordinary 20 % sale, ignoring the unsuitable deal.
    QVERIFY(without.error.isEmpty());
    QCOMPARE(describe(without.lines), (QStringList{QStringLiteral("411/703 10000"), QStringLiteral("411/4532 2000")}));
    in.partnerId = c.bgVat;
    QCOMPARE(svc.preview(in).error, QStringLiteral("Изберете вид сделка по ЗДДС за този документ."));

    // In a currency the preview's total is in the currency.
    DocumentInput usd = c.input(QStringLiteral("ФА"), c.bgVat, {});
    usd.extras.currency = QStringLiteral("USD");
    usd.extras.fxRate = Decimal{1100000};
    // The base is entered in dollars: 110.00 USD at 1.1 are 100.00 EUR for the ledger, and with 20
    // % VAT the total shown is 132.00 USD.
    usd.posting.base = Money{11000};
    usd.posting.account = QStringLiteral("703");
    const PostingResult quick = svc.preview(usd);
    QCOMPARE(quick.base, std::optional<Money>(Money{10000}));
    QCOMPARE(quick.fxTotal, Money{13200});
    // Adding an item line switches the preview from the quick entry to the lines. The line is
    // worth 110.00 USD too, so both ways must reach the same total.
    usd.docLines = {itemLine(QStringLiteral("Услуга"), unit, 110 * unit)};
    QCOMPARE(svc.preview(usd).fxTotal, Money{13200});
    // A failing statement is shown, never thrown.
    usd.docLines.first().itemId = 99;
    QCOMPARE(svc.preview(usd).error, QStringLiteral("Ред 1: няма такава стока или услуга."));
}

// The amounts are euro cents of the entry lines, and fxBase is the whole document in its currency.
// markCurrency() divides fxBase among the partner lines in proportion: 6000 and 4000 of 10000 get
// 6600 and 4400 of 11000.
void TestDocumentLines::markCurrency_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<qint64>>("amounts"); // of 411 lines (debit), then one 702/401 line
    QTest::addColumn<qint64>("fxBase");
    QTest::addColumn<QList<qint64>>("expected"); // fx amounts of the partner lines

    QTest::newRow("USD sale") << "USD" << int(DocKind::sell) << QList<qint64>{6000, 4000} << qint64(11000)
                              << QList<qint64>{6600, 4400};
    QTest::newRow("USD credit note") << "USD" << int(DocKind::sell) << QList<qint64>{-6000, -4000} << qint64(-11000)
                                     << QList<qint64>{-6600, -4400};
    // A third of 1000 is 333.33, so the last line takes what is left, 334, and the shares add up
    // to fxBase exactly. The shares come from fxBase and not from the rate, as 300 at 1.1 would be
    // 330.
    QTest::newRow("thirds") << "GBP" << int(DocKind::sell) << QList<qint64>{100, 100, 100} << qint64(1000)
                            << QList<qint64>{333, 333, 334};
    // A document in euro has no foreign amount to share out: the lines stay unmarked even though
    // fxBase is filled.
    QTest::newRow("EUR document") << "EUR" << int(DocKind::sell) << QList<qint64>{6000, 4000} << qint64(11000)
                                  << QList<qint64>{0, 0};
    QTest::newRow("purchase uses 401") << "USD" << int(DocKind::buy) << QList<qint64>{5000} << qint64(5500)
                                       << QList<qint64>{5500};
}

void TestDocumentLines::markCurrency()
{
    QFETCH(QString, currency);
    QFETCH(int, kind);
    QFETCH(QList<qint64>, amounts);
    QFETCH(qint64, fxBase);
    QFETCH(QList<qint64>, expected);

    LinesCompany c;
    Document doc;
    // The kind decides which account is the partner's: 411 on the debit for a sale, 401 on the
    // credit for a purchase. The entry lines below are built to match it.
    doc.kind = DocKind(kind);
    doc.extras.currency = currency;
    doc.extras.fxRate = Decimal{1100000};
    doc.extras.fxBase = Money{fxBase};
    const bool sale = doc.kind == DocKind::sell;
    for (qint64 cents : amounts) {
        EntryLine e;
        e.debit = sale ? QStringLiteral("411") : QStringLiteral("602");
        e.credit = sale ? QStringLiteral("702") : QStringLiteral("401");
        e.amount = Money{cents};
        doc.lines.append(e);
    }
    // This line has neither 411 nor 401, so it takes no share and stays without a currency. It is
    // added last, which is why the final check looks at the last line and the loop stops before
    // it.
    EntryLine other;
    other.debit = QStringLiteral("602");
    other.credit = QStringLiteral("503");
    other.amount = Money{777};
    doc.lines.append(other);

    c.service().markCurrency(doc);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(doc.lines.at(i).fxAmount, Money{expected.at(i)});
        // An expected share of 0 means that the line is not marked at all: its currency must be
        // empty too, not just its amount zero.
        QCOMPARE(doc.lines.at(i).currency, expected.at(i) ? currency : QString());
    }
    QVERIFY(doc.lines.last().currency.isEmpty());
}

} // namespace

BRINMARK_TEST(TestDocumentLines)
#include "tst_document_lines.moc"
