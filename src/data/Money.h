#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace tolmo {

// A number with six decimals held as an integer: quantities, prices,
// discounts, rates, percentages (20 % is 20.000000), VAT rates, exchange
// rates (units of the foreign currency per one euro) and coefficients.
struct Decimal {
    qint64 value = 0; // the number times 1 000 000

    static constexpr qint64 scale = 1000000;

    // Typed or imported text: blanks, no-break spaces and apostrophes as
    // thousands separators, a comma or a full stop as the decimal separator,
    // at most six decimals. Empty when the text is not a number.
    static std::optional<Decimal> parse(const QString &text);

    // Display form: '1,95583', '20', '−0,5' (U+2212).
    QString toString() const;

    friend constexpr bool operator==(Decimal, Decimal) = default;
    friend constexpr auto operator<=>(Decimal, Decimal) = default;
};

// An amount in hundredths of a currency unit (euro cents for every ledger
// amount). It carries no currency: the field that holds it says which.
struct Money {
    qint64 cents = 0;

    // Typed or imported text, as Decimal::parse but with at most two
    // decimals: '1 234,56', "1'234.56", '−12,30'. Extra decimals are refused,
    // never rounded.
    static std::optional<Money> parse(const QString &text);

    // Display form for the window and printed documents: '1 234,56' with
    // U+00A0 between the groups, '−1,00' with U+2212.
    QString toString() const;
    // Plain form for files: '1234.56', '-1.00'.
    QString toPlainString() const;

    // The amount times a factor, rounded half away from zero.
    Money operator*(Decimal factor) const;
    // The given percentage of the amount, rounded half away from zero; exact
    // for every amount (throws only when the result itself does not fit).
    Money percent(Decimal percentage) const;

    // Sums and differences never wrap: a result beyond the 64-bit range
    // throws std::overflow_error("Money addition overflow"), which every
    // caller that catches the multiplication overflow already turns into its
    // sentence. A wrapped total would turn a huge amount negative and slip
    // past every check that compares it with a limit.
    constexpr Money operator-() const { return Money{0} - *this; }
    constexpr Money operator+(Money other) const
    {
        qint64 sum = 0;
        if (__builtin_add_overflow(cents, other.cents, &sum))
            throwAdditionOverflow();
        return Money{sum};
    }
    constexpr Money operator-(Money other) const
    {
        qint64 difference = 0;
        if (__builtin_sub_overflow(cents, other.cents, &difference))
            throwAdditionOverflow();
        return Money{difference};
    }
    constexpr Money &operator+=(Money other) { return *this = *this + other; }
    constexpr Money &operator-=(Money other) { return *this = *this - other; }

    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    [[noreturn]] static void throwAdditionOverflow();
};

// What the user reads when an amount or a sum of amounts leaves the range
// the ledger holds (a caught std::overflow_error).
QString valueTooLarge();

// a × b ÷ c rounded half away from zero; c must be at least 1. Throws
// std::overflow_error("Money multiplication overflow") when the result does
// not fit in a signed 64-bit integer.
qint64 mulDivRound(qint64 a, qint64 b, qint64 c);
// a ÷ b rounded half away from zero; b must be at least 1.
qint64 roundedDivide(qint64 a, qint64 b);

// The percentage of an amount through the plain 64-bit product of cents and
// percentage; equals Money::percent while that product fits.
Money percentOf(Money amount, Decimal percentage);

// The lev is fixed at 1.95583 per euro. Each direction rounds once, so the
// two are not exact inverses.
Money toBgn(Money eur);
Money eurFromBgn(Money bgn);

// Conversions with a rate in units of the currency per one euro; 0 for a
// rate that is 0 or negative.
Money eurFromCurrency(Money amount, Decimal rate);
Money currencyFromEur(Money eur, Decimal rate);

} // namespace tolmo
