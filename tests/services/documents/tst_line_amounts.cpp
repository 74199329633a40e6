/*
 * Exercises the arithmetic that turns document lines into a net base, VAT and totals, with Qt
 * Test. Amounts go in as whole millionths, so 1000000 is 1 and a rate of 20000000 is 20 %, and
 * results are compared in whole cents. The small builders at the top make valid lines, and the
 * tests then vary one or more fields. computeLines writes base and VAT back into the list it is
 * given and returns the totals, the VAT groups and an error text, so the tests inspect both the
 * list and the returned value. Data functions supply rows to the test of the same name without the
 * _data suffix.
 */
#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/Document.h"
#include "services/documents/LineAmounts.h"

#include <QTest>

#include <limits>

namespace {

using namespace tolmo;

namespace {

using test::u;

// Makes a line that passes the checks of computeLines unless an argument breaks one, so a faulty
// row can be traced to the value it passes. The arguments are raw millionths: item(1000000,
// 3330000) is quantity 1 at 3.33, and the rate and discount count millionths of a percent.
DocLine item(qint64 quantity, qint64 price, const QString &deal = QStringLiteral("20"), qint64 rate = 20000000,
             qint64 discount = 0)
{
    DocLine l;
    l.description = u(u"Стока");
    l.quantity = Decimal{quantity};
    l.price = Decimal{price};
    l.discount = Decimal{discount};
    l.vatRate = Decimal{rate};
    l.dealCode = deal;
    l.accountCode = QStringLiteral("702");
    return l;
}

// A line whose base comes to exactly `cents` (quantity 1).
DocLine cents(qint64 cents, const QString &deal = QStringLiteral("20"), qint64 rate = 20000000)
{
    // One cent is 10000 millionths, so cents(33) gives a price of 330000, which is 0.33, and the
    // base needs no rounding.
    return item(1000000, cents * 10000, deal, rate);
}

// Reads the VAT in line order. Call it after computeLines, which is what fills in the amounts.
QList<qint64> vats(const QList<DocLine> &lines)
{
    QList<qint64> out;
    for (const DocLine &l : lines)
        out << l.vat.cents;
    return out;
}

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

// The Q_OBJECT class is defined in a .cpp file, so the .moc file has to be included after it, at
// the end.
class TestLineAmounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineBase_data()
    {
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("ok");
        // 2.5 × 3.333333 = 8.3333325: 8 333 333 millionths, 833 cents.
        QTest::newRow("half away in millionths") << qint64(2500000) << qint64(3333333) << qint64(0) << qint64(833)
                                                 << true;
        // 3 × 12.50 = 37.50, with nothing to round.
        QTest::newRow("plain") << qint64(3000000) << qint64(12500000) << qint64(0) << qint64(3750) << true;
        // 1 × 0.125 = 12.5 cents: half away from zero.
        QTest::newRow("half a cent up") << qint64(1000000) << qint64(125000) << qint64(0) << qint64(13) << true;
        // -12.5 cents must become -13, so a return cancels the matching sale of 13 exactly.
        // Rounding halves towards plus infinity would give -12.
        QTest::newRow("half a cent, return") << qint64(-1000000) << qint64(125000) << qint64(0) << qint64(-13)
                                             << true;
        // 10 % off 0.125: 0.1125 is 11.25 cents; rounding first would give 12.
        QTest::newRow("discount on the unrounded value")
            << qint64(1000000) << qint64(125000) << qint64(10000000) << qint64(11) << true;
        // A full discount gives a valid base of 0, so ok stays true. A base of 0 alone therefore
        // doesn't mean failure.
        QTest::newRow("discount 100 %") << qint64(1000000) << qint64(99990000) << qint64(100000000) << qint64(0)
                                        << true;
        QTest::newRow("product overflows") << kMax << kMax << qint64(0) << qint64(0) << false;
        // Quantity 1 × price 1 fits easily; here it is the extreme discount that takes the
        // calculation out of range. Failure gives 0 cents and ok false.
        QTest::newRow("discount overflows") << qint64(1000000) << qint64(1000000)
                                            << std::numeric_limits<qint64>::min() << qint64(0) << false;
    }

    void lineBase()
    {
        QFETCH(qint64, quantity);
        QFETCH(qint64, price);
        QFETCH(qint64, discount);
        QFETCH(qint64, expected);
        QFETCH(bool, ok);
        // Starts at the opposite of the expected value, so the test fails if lineBase leaves the
        // flag unwritten, on success as well as on overflow.
        bool reported = !ok;
        // The tolmo:: prefix is required, because inside the class the plain name lineBase finds
        // the test slot.
        const Money base = tolmo::lineBase(Decimal{quantity}, Decimal{price}, Decimal{discount}, &reported);
        QCOMPARE(base.cents, expected);
        QCOMPARE(reported, ok);
        // ok may be left out.
        QCOMPARE(tolmo::lineBase(Decimal{quantity}, Decimal{price}, Decimal{discount}).cents, expected);
    }

    // The VAT is computed once per group and shared out; the last line takes
    // the rounding difference.
    void vatGroups_data()
    {
        QTest::addColumn<QList<DocLine>>("lines");
        QTest::addColumn<QList<qint64>>("lineVat");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<int>("groups");

        // The group's VAT is 20 % of 99 = 19.8, rounded to 20. The first two lines round 6.6 to 7,
        // and the last takes 20 - 14 = 6.
        QTest::newRow("3 × 0,33 at 20 %") << QList<DocLine>{cents(33), cents(33), cents(33)}
                                          << QList<qint64>{7, 7, 6} << qint64(99) << qint64(20) << 1;
        // 3 × 0,02: each line 0,4 cent rounds to 0, the group's 1,2 to 1.
        QTest::newRow("difference upwards") << QList<DocLine>{cents(2), cents(2), cents(2)}
                                            << QList<qint64>{0, 0, 1} << qint64(6) << qint64(1) << 1;
        QTest::newRow("different deals, same rate")
            << QList<DocLine>{cents(33), cents(33, QStringLiteral("ВОД")), cents(33)} << QList<qint64>{7, 7, 6}
            << qint64(99) << qint64(20) << 2;
        // Merged into one group, the two lines would give 13.2, so 13. Kept apart, they round to 7
        // each and the total is 14.
        QTest::newRow("empty deal is a code of its own")
            << QList<DocLine>{cents(33, QString()), cents(33)} << QList<qint64>{7, 7} << qint64(66) << qint64(14) << 2;
        // The rate is part of the group key along with the deal code: 2000 at 20 % gives 400 and
        // 1000 at 9 % gives 90.
        QTest::newRow("same deal, two rates")
            << QList<DocLine>{cents(1000), cents(1000, QStringLiteral("20"), 9000000), cents(1000)}
            << QList<qint64>{200, 90, 200} << qint64(3000) << qint64(490) << 2;
        QTest::newRow("zero rate") << QList<DocLine>{cents(500, QStringLiteral("ИЗН"), 0)} << QList<qint64>{0}
                                   << qint64(500) << qint64(0) << 1;
        // Negative lines reduce the group before rounding: 1000 - 333 = 667, whose VAT is 133.4,
        // so 133. The last line gets 133 - 200 = -67.
        QTest::newRow("return line in the group") << QList<DocLine>{cents(1000), item(-1000000, 3330000)}
                                                  << QList<qint64>{200, -67} << qint64(667) << qint64(133) << 1;
    }

    void vatGroups()
    {
        QFETCH(QList<DocLine>, lines);
        QFETCH(QList<qint64>, lineVat);
        QFETCH(qint64, base);
        QFETCH(qint64, vat);
        QFETCH(int, groups);
        // A zero exchange rate marks a euro document, so the currency amounts checked below must
        // stay 0.
        const LineTotals t = computeLines(lines, Decimal{});
        QCOMPARE(t.error, QString());
        QCOMPARE(vats(lines), lineVat);
        QCOMPARE(t.base.cents, base);
        QCOMPARE(t.vat.cents, vat);
        QCOMPARE(t.groups.size(), groups);
        QCOMPARE(t.fxBase.cents, qint64(0));
        QCOMPARE(t.fxVat.cents, qint64(0));
        // The group amounts must add up to the document's VAT to the cent.
        qint64 sum = 0;
        for (const VatGroup &g : t.groups)
            sum += g.vat.cents;
        QCOMPARE(sum, vat);
        for (const DocLine &l : lines)
            QCOMPARE(l.fxBase.cents, qint64(0));
    }

    void groupsInOrderOfFirstLine()
    {
        // The 09 lines stand on both sides of the 20 line. The group keeps the place of its first
        // line and still collects the third: 100 + 300 = 400, with VAT of 36.
        QList<DocLine> lines{cents(100, QStringLiteral("09"), 9000000), cents(200), cents(300, QStringLiteral("09"), 9000000)};
        const LineTotals t = computeLines(lines, Decimal{});
        QCOMPARE(t.groups.size(), 2);
        QCOMPARE(t.groups.at(0).dealCode, QStringLiteral("09"));
        QCOMPARE(t.groups.at(0).rate.value, qint64(9000000));
        QCOMPARE(t.groups.at(0).base.cents, qint64(400));
        QCOMPARE(t.groups.at(0).vat.cents, qint64(36));
        QCOMPARE(t.groups.at(1).dealCode, QStringLiteral("20"));
        QCOMPARE(t.groups.at(1).base.cents, qint64(200));
        QCOMPARE(t.groups.at(1).vat.cents, qint64(40));
    }

    void foreignCurrency()
    {
        // 110.00 in the currency at 1.1 per euro is 100.00 euro.
        QList<DocLine> lines{item(1000000, 110000000), item(1000000, 110000000)};
        const LineTotals t = computeLines(lines, Decimal{1100000});
        QCOMPARE(t.error, QString());
        QCOMPARE(lines.at(0).fxBase.cents, qint64(11000));
        QCOMPARE(lines.at(0).base.cents, qint64(10000));
        QCOMPARE(lines.at(0).fxVat.cents, qint64(2200));
        QCOMPARE(lines.at(0).vat.cents, qint64(2000));
        QCOMPARE(t.base.cents, qint64(20000));
        QCOMPARE(t.fxBase.cents, qint64(22000));
        QCOMPARE(t.vat.cents, qint64(4000));
        QCOMPARE(t.fxVat.cents, qint64(4400));
        QCOMPARE(t.groups.at(0).fxBase.cents, qint64(22000));
        QCOMPARE(t.groups.at(0).fxVat.cents, qint64(4400));
    }

    void rateBelowOneMillionthIsEuro()
    {
        // Zero and negative rates alike cause no conversion: 110.00 is taken directly as euro and
        // the currency fields stay 0.
        for (const qint64 rate : {qint64(0), qint64(-1100000)}) {
            QList<DocLine> lines{item(1000000, 110000000)};
            const LineTotals t = computeLines(lines, Decimal{rate});
            QCOMPARE(lines.at(0).base.cents, qint64(11000));
            QCOMPARE(lines.at(0).fxBase.cents, qint64(0));
            QCOMPARE(t.fxVat.cents, qint64(0));
        }
    }

    void faultyLines_data()
    {
        QTest::addColumn<QList<DocLine>>("lines");
        QTest::addColumn<QString>("error");

        DocLine blank = item(1000000, 1000000);
        blank.description = u(u"   ");
        DocLine noQuantity = item(0, 1000000);
        DocLine negativePrice = item(1000000, -1);
        // One millionth of a percent above the limit, to pin the upper bound exactly. The rate of
        // badRate does the same.
        DocLine overDiscount = item(1000000, 1000000, QStringLiteral("20"), 20000000, 100000001);
        DocLine underDiscount = item(1000000, 1000000, QStringLiteral("20"), 20000000, -1000000);
        DocLine badRate = item(1000000, 1000000, QStringLiteral("20"), 100000001);
        DocLine negativeRate = item(1000000, 1000000, QStringLiteral("20"), -1);
        // Each field is valid by itself; the line is refused because quantity × price overflows.
        DocLine huge = item(kMax, kMax);
        // Description wins over the other rules of the same line.
        DocLine twoFaults = item(0, -1);
        twoFaults.description.clear();

        QTest::newRow("no lines") << QList<DocLine>{} << u(u"Въведете поне един ред.");
        QTest::newRow("blank description") << QList<DocLine>{blank} << u(u"Ред 1: въведете какво се продава или купува.");
        QTest::newRow("quantity 0") << QList<DocLine>{noQuantity} << u(u"Ред 1: въведете количество.");
        QTest::newRow("negative price") << QList<DocLine>{negativePrice}
                                        << u(u"Ред 1: цената не може да е отрицателна.");
        QTest::newRow("discount over 100 %") << QList<DocLine>{overDiscount} << u(u"Ред 1: отстъпката е от 0 до 100 %.");
        QTest::newRow("negative discount") << QList<DocLine>{underDiscount} << u(u"Ред 1: отстъпката е от 0 до 100 %.");
        QTest::newRow("rate over 100 %") << QList<DocLine>{badRate} << u(u"Ред 1: невалидна ставка на ДДС.");
        QTest::newRow("negative rate") << QList<DocLine>{negativeRate} << u(u"Ред 1: невалидна ставка на ДДС.");
        QTest::newRow("value too large") << QList<DocLine>{huge} << u(u"Ред 1: стойността е твърде голяма.");
        QTest::newRow("first rule wins") << QList<DocLine>{twoFaults}
                                         << u(u"Ред 1: въведете какво се продава или купува.");
        QTest::newRow("first faulty line wins") << QList<DocLine>{cents(10), noQuantity, negativePrice}
                                                << u(u"Ред 2: въведете количество.");
    }

    void faultyLines()
    {
        QFETCH(QList<DocLine>, lines);
        QFETCH(QString, error);
        QCOMPARE(computeLines(lines, Decimal{}).error, error);
    }

    void faultyThirdLineKeepsWhatCameBefore()
    {
        DocLine bad = item(0, 1000000);
        // Recognisable old amounts, to show that computeLines leaves the line it refuses
        // untouched.
        bad.base = Money{555};
        bad.vat = Money{111};
        QList<DocLine> lines{cents(1000), cents(2000, QStringLiteral("09"), 9000000), bad};
        lines[0].vat = Money{999}; // a stale amount from an earlier run
        const LineTotals t = computeLines(lines, Decimal{});
        QCOMPARE(t.error, u(u"Ред 3: въведете количество."));
        QCOMPARE(lines.at(0).base.cents, qint64(1000));
        QCOMPARE(lines.at(1).base.cents, qint64(2000));
        // VAT is shared out after all lines pass, so an error leaves it at 0 on the earlier lines.
        // The 0 here also shows that the stale 999 was cleared, while the bases already computed
        // remain.
        QCOMPARE(lines.at(0).vat.cents, qint64(0));
        QCOMPARE(lines.at(1).vat.cents, qint64(0));
        // The faulty line keeps its old amounts.
        QCOMPARE(lines.at(2).base.cents, qint64(555));
        QCOMPARE(lines.at(2).vat.cents, qint64(111));
        // After an error the totals are partial: 1000 + 2000 from the accepted lines, with their
        // two groups present but without VAT. Callers must check error before using the amounts.
        QCOMPARE(t.base.cents, qint64(3000));
        QCOMPARE(t.vat.cents, qint64(0));
        QCOMPARE(t.groups.size(), 2);
        QCOMPARE(t.groups.at(0).vat.cents, qint64(0));
    }

    void discountOfHundredPercentIsValid()
    {
        // Exactly 100 % is still allowed, one millionth more is refused. The line stays in the
        // document with base and VAT of 0.
        QList<DocLine> lines{item(1000000, 5000000, QStringLiteral("20"), 20000000, 100000000)};
        const LineTotals t = computeLines(lines, Decimal{});
        QCOMPARE(t.error, QString());
        QCOMPARE(lines.at(0).base.cents, qint64(0));
        QCOMPARE(t.vat.cents, qint64(0));
    }

    // A rate of one millionth multiplies the amount a million times: the
    // euro value does not fit though the value in the currency does. The
    // line is refused instead of throwing out of the calculation.
    void euroValueTooLarge()
    {
        // 2^60 millionths is about 1.15 × 10^14 cents, which fits. Multiplied by a million it is
        // about 1.15 × 10^20, beyond the qint64 limit of about 9.2 × 10^18.
        QList<DocLine> lines{cents(10), item(1000000, qint64(1) << 60)};
        LineTotals t;
        try {
            t = computeLines(lines, Decimal{1});
        } catch (...) {
            QFAIL("computeLines threw");
        }
        QCOMPARE(t.error, u(u"Ред 2: стойността е твърде голяма."));
        // The first line was converted before the second failed: 0.10 / 0.000001 = 100000.00 euro,
        // or 10000000 cents.
        QCOMPARE(lines.at(0).base.cents, qint64(10000000));
    }
};

} // namespace

BRINMARK_TEST(TestLineAmounts)
#include "tst_line_amounts.moc"
