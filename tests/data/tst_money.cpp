/*
 * Pins down exact arithmetic on 64-bit integers, where Money counts cents and Decimal counts
 * millionths, so that 1.95583 is the raw value 1955830. The arithmetic tests go from mulDivRound
 * through sums and percentages to currency conversion, and expect a result that does not fit to
 * throw std::overflow_error, not to wrap. The text tests pass strings to parse, which answers
 * refused input with an empty optional, and then read formatted text back through the same parser.
 * Table-driven tests pair a data function with a slot that runs once per row; no state passes
 * between tests, so their order does not matter.
 */
#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/Money.h"

#include <QTest>

#include <limits>
#include <stdexcept>

namespace {

using namespace tolmo;

namespace {

// kMin lies one further from zero than kMax, so its negation, 2^63, has no qint64. Many edge rows
// below rest on that one missing value.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Written as code points because on screen they pass for an ordinary blank or hyphen. toString()
// puts out U+00A0 between groups and U+2212 for minus; U+202F is accepted on input.
const QChar nbsp(0x00A0);
const QChar narrowNbsp(0x202F);
const QChar minus(0x2212);

using test::u;

} // namespace

class TestMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mulDivRoundRounds_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("c");
        QTest::addColumn<qint64>("expected");
        // Halves round away from zero in both directions: 5 * 1 / 2 is 2.5 and gives 3, -2.5 gives
        // -3. The sign of the product decides, so two negative operands behave like two positive
        // ones.
        QTest::newRow("half up") << qint64(5) << qint64(1) << qint64(2) << qint64(3);
        QTest::newRow("half away, negative a") << qint64(-5) << qint64(1) << qint64(2) << qint64(-3);
        QTest::newRow("half away, negative b") << qint64(5) << qint64(-1) << qint64(2) << qint64(-3);
        QTest::newRow("both negative") << qint64(-5) << qint64(-1) << qint64(2) << qint64(3);
        QTest::newRow("third down") << qint64(1) << qint64(1) << qint64(3) << qint64(0);
        QTest::newRow("two thirds up") << qint64(2) << qint64(1) << qint64(3) << qint64(1);
        QTest::newRow("negative third") << qint64(-1) << qint64(1) << qint64(3) << qint64(0);
        QTest::newRow("zero") << qint64(0) << kMax << qint64(7) << qint64(0);
        // -kMax is the lowest result allowed. kMin is accepted as an operand, as the rows below
        // show, but refused as a result, even for kMin * 1 / 1 in mulDivRoundOverflows_data().
        QTest::newRow("most negative + 1") << -kMax << qint64(1) << qint64(1) << -kMax;
        QTest::newRow("max times max over max") << kMax << kMax << kMax << kMax;
        QTest::newRow("min halved") << kMin << qint64(1) << qint64(2) << qint64(-(qint64(1) << 62));
        // The product -6 * 2^63 does not fit 64 bits, while the quotient, -2^62, does. What counts
        // is the range of the result, not that of the intermediate.
        QTest::newRow("min times 6 over 12") << kMin << qint64(6) << qint64(12) << qint64(-(qint64(1) << 62));
        // Wide intermediate product whose result fits: must be exact.
        QTest::newRow("wide product") << qint64(999999999999999999) << qint64(999999999999)
                                      << qint64(1000000000000) << qint64(999999999998999999);
        // Mirror of the row above: (10^18 - 1) * (10^12 - 1) / 10^12 is 10^18 - 10^6 - 1 plus a
        // remainder of 1 / 10^12, which rounds off. A double keeps about 16 digits and would lose
        // the tail.
        QTest::newRow("wide product, negative") << qint64(-999999999999999999) << qint64(999999999999)
                                                << qint64(1000000000000) << qint64(-999999999998999999);
    }
    void mulDivRoundRounds()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, c);
        QFETCH(qint64, expected);
        QCOMPARE(mulDivRound(a, b, c), expected);
    }

    void mulDivRoundOverflows_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("c");
        QTest::newRow("max times 2") << kMax << qint64(2) << qint64(1);
        QTest::newRow("max times max") << kMax << kMax << qint64(1);
        // The quotient is 2^63, exactly one above kMax.
        QTest::newRow("2^62 times 4 over 2") << (qint64(1) << 62) << qint64(4) << qint64(2);
        // 2^63 * 6 / 3 = 2^64: used to wrap to 0 in a 64-bit computation.
        QTest::newRow("min times 6 over 3") << kMin << qint64(6) << qint64(3);
        QTest::newRow("min times -6 over 3") << kMin << qint64(-6) << qint64(3);
        QTest::newRow("min times 1") << kMin << qint64(1) << qint64(1);
        QTest::newRow("min times -1") << kMin << qint64(-1) << qint64(1);
        QTest::newRow("rounding pushes over") << kMax << qint64(3) << qint64(2);
    }
    void mulDivRoundOverflows()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, c);
        // A flag and a plain try are used because the message is checked along with the type;
        // rewording it in the implementation makes these rows fail. If nothing is thrown, the flag
        // stays false and the last check fails.
        bool thrown = false;
        try {
            mulDivRound(a, b, c);
        } catch (const std::overflow_error &e) {
            thrown = true;
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Money multiplication overflow"));
        }
        QVERIFY(thrown);
    }

    void sumsAndDifferences_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<bool>("subtract");
        QTest::addColumn<qint64>("expected"); // unused when it overflows
        QTest::addColumn<bool>("overflows");
        QTest::newRow("plain sum") << qint64(150) << qint64(-50) << false << qint64(100) << false;
        QTest::newRow("up to the top") << kMax - 1 << qint64(1) << false << kMax << false;
        // Sums and differences may land on kMin itself, unlike the results of mulDivRound, which
        // stop at -kMax.
        QTest::newRow("down to the bottom") << kMin + 1 << qint64(1) << true << kMin << false;
        QTest::newRow("base and VAT beyond the top")
            << qint64(9000000000000000000) << qint64(1800000000000000000) << false << qint64(0) << true;
        QTest::newRow("two debts below the bottom") << kMin << qint64(-1) << false << qint64(0) << true;
        QTest::newRow("difference beyond the top") << kMax << qint64(-1) << true << qint64(0) << true;
        // -2 - kMax is -2^63 - 1, one below kMin; starting from -1 it would land on kMin and be
        // valid.
        QTest::newRow("difference below the bottom") << qint64(-2) << kMax << true << qint64(0) << true;
    }
    void sumsAndDifferences()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(bool, subtract);
        QFETCH(qint64, expected);
        QFETCH(bool, overflows);
        const auto compute = [&] { return subtract ? Money{a} - Money{b} : Money{a} + Money{b}; };
        const auto accumulate = [&] {
            Money total{a};
            if (subtract)
                total -= Money{b};
            else
                total += Money{b};
            return total;
        };
        if (!overflows) {
            QCOMPARE(compute(), Money{expected});
            QCOMPARE(accumulate(), Money{expected});
            return;
        }
        // Refused with the same exception the multiplication throws, so every
        // caller's sentence for it applies; never a wrapped amount.
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, compute());
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, accumulate());
        // A refused += or -= has to leave its left operand as it was, so a caller that catches the
        // exception still holds the earlier total. An implementation that stores first and checks
        // later would fail here.
        Money kept{a};
        try {
            subtract ? kept -= Money{b} : kept += Money{b};
        } catch (const std::overflow_error &) {
        }
        QCOMPARE(kept, Money{a});
    }

    void negationOfTheLowestAmount()
    {
        QCOMPARE(-Money{kMax}, Money{-kMax});
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, -Money{kMin});
    }

    void helpers()
    {
        QCOMPARE(roundedDivide(-7, 2), qint64(-4));
        QCOMPARE(roundedDivide(7, 2), qint64(4));
        // The Decimal factor is scaled back by a million: 1000 * 1955830 / 1000000 = 1955.83,
        // which rounds to 1956, and the negative case mirrors it.
        QCOMPARE(Money{1000} * Decimal{1955830}, Money{1956});
        QCOMPARE(Money{-1000} * Decimal{1955830}, Money{-1956});
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, Money{kMax} * Decimal{2000000});
        // A divisor below 1 is a caller's mistake: refused, never a crash.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, mulDivRound(1, 1, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, roundedDivide(1, -2));
    }

    void percent_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<qint64>("percentage");
        QTest::addColumn<qint64>("expected");
        // A percentage is a Decimal in percent, not a fraction, so the raw product is divided by
        // 100 * 1000000: 12345 * 20000000 / 100000000 = 2469. Passing 200000 for 20 % would give a
        // hundredth of the amount.
        QTest::newRow("20 % of 123.45") << qint64(12345) << qint64(20000000) << qint64(2469);
        QTest::newRow("50 % of 0.05") << qint64(5) << qint64(50000000) << qint64(3);
        QTest::newRow("50 % of -0.05") << qint64(-5) << qint64(50000000) << qint64(-3);
        QTest::newRow("9 % of 10.00") << qint64(1000) << qint64(9000000) << qint64(90);
        QTest::newRow("0 %") << qint64(12345) << qint64(0) << qint64(0);
        // 461168601842 * 20000000 is 9223372036840000000, just under kMax; one cent more would
        // leave 64 bits. The exact quotient ends in .4 and rounds down.
        QTest::newRow("below the 64-bit product limit") << qint64(461168601842) << qint64(20000000)
                                                        << qint64(92233720368);
    }
    void percent()
    {
        QFETCH(qint64, cents);
        QFETCH(qint64, percentage);
        QFETCH(qint64, expected);
        QCOMPARE(Money{cents}.percent(Decimal{percentage}), Money{expected});
        QCOMPARE(percentOf(Money{cents}, Decimal{percentage}), Money{expected});
    }

    void percentBeyondTheProductRange()
    {
        // cents × percentage leaves 64 bits; both stay exact.
        const Money big{qint64(1) << 62};
        // 2^62 is 4611686018427387904, and a fifth of it is 922337203685477580.8, so the last
        // digit of the expected amount comes from rounding up.
        QCOMPARE(big.percent(Decimal{20000000}), Money{922337203685477581});
        QCOMPARE(percentOf(big, Decimal{20000000}), Money{922337203685477581});
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, Money{kMax}.percent(Decimal{200000000}));
    }

    void levConversions_data()
    {
        QTest::addColumn<bool>("toLev");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("10.00 EUR is 19.56 BGN") << true << qint64(1000) << qint64(1956);
        QTest::newRow("-10.00 EUR is -19.56 BGN") << true << qint64(-1000) << qint64(-1956);
        // 511292 cents times 1.95583 is 1000000.23, rounded to 1000000. The opposite row further
        // down divides 1000000 by the rate, gets 511291.88 and rounds back to 511292.
        QTest::newRow("5112.92 EUR is 10000.00 BGN") << true << qint64(511292) << qint64(1000000);
        QTest::newRow("100.00 BGN is 51.13 EUR") << false << qint64(10000) << qint64(5113);
        QTest::newRow("1.00 BGN is 0.51 EUR") << false << qint64(100) << qint64(51);
        QTest::newRow("10 000 BGN is 5 112.92 EUR") << false << qint64(1000000) << qint64(511292);
        QTest::newRow("-10 000 BGN") << false << qint64(-1000000) << qint64(-511292);
        // A lev amount has whole cents as well, so 1.95583 enters as 196; 196 / 1.95583 is 100.2,
        // which gives 100.
        QTest::newRow("1.95583 BGN is 1.00 EUR") << false << qint64(196) << qint64(100);
    }
    void levConversions()
    {
        QFETCH(bool, toLev);
        QFETCH(qint64, from);
        QFETCH(qint64, expected);
        QCOMPARE(toLev ? toBgn(Money{from}) : eurFromBgn(Money{from}), Money{expected});
    }

    void currencyConversions()
    {
        const Decimal usd{1085000}; // 1.085 USD per euro
        QCOMPARE(eurFromCurrency(Money{10850}, usd), Money{10000});
        QCOMPARE(currencyFromEur(Money{10000}, usd), Money{10850});
        // A rate of zero or below gives an amount of zero in both directions, even for kMax,
        // whereas mulDivRound throws on such a divisor. A caller therefore cannot tell a missing
        // rate from a converted zero by the result alone.
        QCOMPARE(eurFromCurrency(Money{12345}, Decimal{0}), Money{0});
        QCOMPARE(eurFromCurrency(Money{kMax}, Decimal{0}), Money{0});
        QCOMPARE(eurFromCurrency(Money{12345}, Decimal{-1000000}), Money{0});
        QCOMPARE(currencyFromEur(Money{12345}, Decimal{0}), Money{0});
        QCOMPARE(currencyFromEur(Money{12345}, Decimal{-1}), Money{0});
        // A tiny rate blows the amount up: an error, not a wrapped number.
        QVERIFY_THROWS_EXCEPTION(std::overflow_error, eurFromCurrency(Money{kMax / 2}, Decimal{1}));
    }

    void parseMoney_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("blank groups") << QStringLiteral("1 234,56") << qint64(123456);
        QTest::newRow("no-break space") << (QStringLiteral("1") + nbsp + QStringLiteral("234,56")) << qint64(123456);
        QTest::newRow("narrow no-break space") << (QStringLiteral("1") + narrowNbsp + QStringLiteral("234,56"))
                                               << qint64(123456);
        QTest::newRow("apostrophe") << QStringLiteral("1'234.56") << qint64(123456);
        QTest::newRow("full stop") << QStringLiteral("1234.56") << qint64(123456);
        QTest::newRow("plus sign") << QStringLiteral("+1234,56") << qint64(123456);
        QTest::newRow("outer blanks, one decimal") << QStringLiteral(" 1234,5 ") << qint64(123450);
        QTest::newRow("outer tab and newline") << QStringLiteral("\t12,00\n") << qint64(1200);
        QTest::newRow("minus sign U+2212") << (minus + QStringLiteral("12,30")) << qint64(-1230);
        QTest::newRow("hyphen-minus") << QStringLiteral("-12.3") << qint64(-1230);
        QTest::newRow("minus then blank") << QStringLiteral("- 5") << qint64(-500);
        QTest::newRow("fraction only") << QStringLiteral(",5") << qint64(50);
        QTest::newRow("trailing comma") << QStringLiteral("5,") << qint64(500);
        QTest::newRow("zero") << QStringLiteral("0") << qint64(0);
        QTest::newRow("minus zero") << QStringLiteral("-0,00") << qint64(0);
        QTest::newRow("leading zeros") << QStringLiteral("0000000000000000000000001") << qint64(100);
        // The parser stops short of the full range of Money: the integer part may go up to
        // 92233720368547749, while kMax would allow 92233720368547758. With any two decimals the
        // cents then still fit in 64 bits.
        QTest::newRow("largest integer part") << QStringLiteral("92233720368547749") << qint64(9223372036854774900);
        QTest::newRow("largest amount") << QStringLiteral("92 233 720 368 547 749,99") << qint64(9223372036854774999);
        QTest::newRow("most negative amount") << QStringLiteral("-92233720368547749.99")
                                              << qint64(-9223372036854774999);
        QTest::newRow("Arabic-Indic digits") << u(u"\u0661\u0662\u0663,\u0664\u0665") << qint64(12345);
        QTest::newRow("Devanagari digits") << u(u"\u0967\u0966") << qint64(1000);
        // These digits lie outside the basic plane and take two QChars each, so the parser has to
        // read whole code points; a loop over single QChars would see surrogates and refuse them.
        QTest::newRow("mathematical digits (outside BMP)") << u(u"\U0001D7CF\U0001D7D0,\U0001D7D1") << qint64(1230);
    }
    void parseMoney()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        const std::optional<Money> m = Money::parse(text);
        QVERIFY(m.has_value());
        QCOMPARE(m->cents, cents);
    }

    void parseMoneyRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks only") << (QStringLiteral("  ") + nbsp + QStringLiteral(" "));
        QTest::newRow("minus only") << QStringLiteral("-");
        QTest::newRow("U+2212 only") << QString(minus);
        QTest::newRow("plus only") << QStringLiteral("+");
        QTest::newRow("comma only") << QStringLiteral(",");
        QTest::newRow("full stop only") << QStringLiteral(".");
        // Comma and full stop are both decimal separators and neither groups digits, so a text
        // with both is refused and not guessed at. Groups are set apart by blanks or an
        // apostrophe.
        QTest::newRow("both separators") << QStringLiteral("1.234,56");
        QTest::newRow("both separators, English") << QStringLiteral("1,234.56");
        // A third decimal is refused: the text is neither rounded to 12,35 nor read as twelve
        // thousand with a grouping comma.
        QTest::newRow("three decimals") << QStringLiteral("12,345");
        QTest::newRow("1,005 is not rounded") << QStringLiteral("1,005");
        QTest::newRow("two commas") << QStringLiteral("1,2,3");
        QTest::newRow("two full stops") << QStringLiteral("1.2.3");
        QTest::newRow("double minus") << QStringLiteral("--5");
        QTest::newRow("plus minus") << QStringLiteral("+-5");
        QTest::newRow("trailing minus") << QStringLiteral("5-");
        QTest::newRow("currency") << QStringLiteral("12 EUR");
        QTest::newRow("euro sign") << QStringLiteral("12€");
        QTest::newRow("exponent") << QStringLiteral("1e3");
        QTest::newRow("tab inside") << QStringLiteral("1\t234");
        QTest::newRow("newline inside") << QStringLiteral("1\n234");
        QTest::newRow("letter O for zero") << QStringLiteral("1O");
        // Superscript two has a digit value in Unicode but is not a decimal digit, so a test for a
        // digit value alone would accept it.
        QTest::newRow("superscript two") << u(u"\u00B2");
        QTest::newRow("lone surrogate") << u(u"1\xD800");
        QTest::newRow("integer part too large") << QStringLiteral("92233720368547750");
        QTest::newRow("negative integer part too large") << QStringLiteral("-92233720368547750");
        QTest::newRow("far too large") << QStringLiteral("99999999999999999999999999");
        QTest::newRow("fraction of letters") << QStringLiteral("1,a");
    }
    void parseMoneyRefuses()
    {
        QFETCH(QString, text);
        QVERIFY(!Money::parse(text).has_value());
    }

    void parseDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("lev rate") << QStringLiteral("1.95583") << true << qint64(1955830);
        QTest::newRow("whole") << QStringLiteral("20") << true << qint64(20000000);
        QTest::newRow("one millionth") << QStringLiteral("0,000001") << true << qint64(1);
        // Six decimals is all the millionths can hold; a seventh is refused even though rounding
        // could have made it 0.
        QTest::newRow("seven decimals") << QStringLiteral("0,0000001") << false << qint64(0);
        QTest::newRow("1,005 is a decimal") << QStringLiteral("1,005") << true << qint64(1005000);
        QTest::newRow("negative") << (minus + QStringLiteral("0,5")) << true << qint64(-500000);
        QTest::newRow("grouped") << QStringLiteral("1 000,25") << true << qint64(1000250000);
        // As with Money, the parser stops a little below the type's own limit: kMax / 1000000 is
        // 9223372036854, the accepted integer part ends at 9223372036849.
        QTest::newRow("largest integer part") << QStringLiteral("9223372036849") << true << qint64(9223372036849000000);
        QTest::newRow("integer part too large") << QStringLiteral("9223372036850") << false << qint64(0);
        QTest::newRow("percent sign") << QStringLiteral("20%") << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
    }
    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const std::optional<Decimal> d = Decimal::parse(text);
        QCOMPARE(d.has_value(), ok);
        if (ok)
            QCOMPARE(d->value, value);
    }

    void moneyText_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("plain");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0,00") << QStringLiteral("0.00");
        QTest::newRow("5 cents") << qint64(5) << QStringLiteral("0,05") << QStringLiteral("0.05");
        QTest::newRow("123") << qint64(12300) << QStringLiteral("123,00") << QStringLiteral("123.00");
        QTest::newRow("1000") << qint64(100000) << (QStringLiteral("1") + nbsp + QStringLiteral("000,00"))
                              << QStringLiteral("1000.00");
        QTest::newRow("millions") << qint64(123456789)
                                  << (QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,89"))
                                  << QStringLiteral("1234567.89");
        QTest::newRow("minus one") << qint64(-100) << (minus + QStringLiteral("1,00")) << QStringLiteral("-1.00");
        // The integer part is 0 and carries no sign, so the minus has to be taken from the amount
        // as a whole.
        QTest::newRow("minus 5 cents") << qint64(-5) << (minus + QStringLiteral("0,05")) << QStringLiteral("-0.05");
        QTest::newRow("negative thousands") << qint64(-123456)
                                            << (minus + QStringLiteral("1") + nbsp + QStringLiteral("234,56"))
                                            << QStringLiteral("-1234.56");
        QTest::newRow("largest") << kMax
                                 << QStringLiteral("92 233 720 368 547 758,07").replace(QLatin1Char(' '), nbsp)
                                 << QStringLiteral("92233720368547758.07");
        // kMin cannot be negated first and formatted afterwards, since 2^63 does not fit; its
        // digits have to come out some other way.
        QTest::newRow("most negative") << kMin
                                       << (minus + QStringLiteral("92 233 720 368 547 758,08").replace(QLatin1Char(' '), nbsp))
                                       << QStringLiteral("-92233720368547758.08");
    }
    void moneyText()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, display);
        QFETCH(QString, plain);
        const Money m{cents};
        QCOMPARE(m.toString(), display);
        QCOMPARE(m.toPlainString(), plain);
        // What the program writes it reads back, within the parser's range.
        if (cents > -9223372036854775000 && cents < 9223372036854775000) {
            // The bounds leave out the kMax and kMin rows, whose integer part the parser refuses.
            // Both text forms are read back: the blanks and U+2212 of the display text and the
            // full stop and hyphen of the plain one.
            QCOMPARE(Money::parse(display), std::optional<Money>(m));
            QCOMPARE(Money::parse(plain), std::optional<Money>(m));
        }
    }

    void decimalText_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("display");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
        // Trailing zeros of the fraction are dropped, and the comma with them when nothing is
        // left.
        QTest::newRow("20 %") << qint64(20000000) << QStringLiteral("20");
        QTest::newRow("lev rate") << qint64(1955830) << QStringLiteral("1,95583");
        QTest::newRow("minus half") << qint64(-500000) << (minus + QStringLiteral("0,5"));
        QTest::newRow("one millionth") << qint64(1) << QStringLiteral("0,000001");
        // Money puts a blank between groups; Decimal writes its digits without one.
        QTest::newRow("no grouping") << qint64(1234567000000) << QStringLiteral("1234567");
        QTest::newRow("most negative") << kMin << (minus + QStringLiteral("9223372036854,775808"));
    }
    void decimalText()
    {
        QFETCH(qint64, value);
        QFETCH(QString, display);
        QCOMPARE(Decimal{value}.toString(), display);
        // The integer part of kMin, 9223372036854, is beyond what Decimal::parse accepts, so this
        // one row is not read back.
        if (value != kMin)
            QCOMPARE(Decimal::parse(display), std::optional<Decimal>(Decimal{value}));
    }
};

} // namespace

BRINMARK_TEST(TestMoney)
#include "tst_money.moc"
