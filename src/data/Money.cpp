#include "data/Money.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <limits>
#include <stdexcept>

namespace tolmo {

QString valueTooLarge()
{
    return QStringLiteral("Стойността е твърде голяма.");
}


namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Wide enough for the exact product of two 64-bit magnitudes (GCC and Clang).
__extension__ typedef unsigned __int128 Wide;

// 1.95583 lev per euro, fixed by the accession rules; deliberately not read
// from the dated legal parameters.
constexpr qint64 kBgnPerEurMicros = 1955830;

[[noreturn]] void overflow()
{
    throw std::overflow_error("Money multiplication overflow");
}

quint64 magnitude(qint64 v)
{
    // Safe for the most negative value, whose magnitude is 2^63.
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

// Accepts an ASCII digit or any other Unicode decimal digit (Nd), by value.
int digitOf(char32_t ch)
{
    if (ch >= U'0' && ch <= U'9')
        return int(ch - U'0');
    if (QChar::category(ch) != QChar::Number_DecimalDigit)
        return -1;
    return QChar::digitValue(ch);
}

// The code point at i, moving i past it. Imports read amounts by the
// million, so the text is walked in place rather than copied to UCS-4; an
// unpaired surrogate comes back as itself and is no digit.
char32_t nextCodePoint(QStringView text, qsizetype &i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

qsizetype codePointCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++count)
        nextCodePoint(text, i);
    return count;
}

// The shared reader of typed and imported numbers: the value scaled by
// 10^digits, or nothing.
std::optional<qint64> parseFixedPoint(const QString &input, int digits)
{
    qint64 unit = 1;
    for (int i = 0; i < digits; ++i)
        unit *= 10;

    QString text = input.trimmed();
    // Thousands separators as people type them: 1 234,56 and 1'234.56.
    text.remove(QChar(0x0020));
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    text.remove(QChar(0x0027));
    if (text.isEmpty())
        return std::nullopt;

    bool negative = false;
    const QChar first = text.at(0);
    if (first == QLatin1Char('-') || first == QChar(0x2212)) {
        negative = true;
        text.remove(0, 1);
    } else if (first == QLatin1Char('+')) {
        text.remove(0, 1);
    }

    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const qsizetype stop = text.indexOf(QLatin1Char('.'));
    // '1.234,56' and '1,234.56' are ambiguous between locales: refuse both.
    if (comma >= 0 && stop >= 0)
        return std::nullopt;
    const qsizetype sep = comma >= 0 ? comma : stop;
    const QStringView whole = sep >= 0 ? QStringView(text).left(sep) : QStringView(text);
    const QStringView fraction = sep >= 0 ? QStringView(text).mid(sep + 1) : QStringView();
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // Extra decimals are refused, never rounded: a typed 1,005 euro is a
    // mistake, not 1,01.
    if (codePointCount(fraction) > digits)
        return std::nullopt;

    // The limit leaves room for one more digit and the fraction, so the
    // scaled value can never leave the 64-bit range.
    const qint64 limit = (kMax / unit - 9) / 10;
    qint64 value = 0;
    for (qsizetype i = 0; i < whole.size();) {
        const int d = digitOf(nextCodePoint(whole, i));
        if (d < 0)
            return std::nullopt;
        if (value > limit)
            return std::nullopt;
        value = value * 10 + d;
    }
    qint64 frac = 0;
    qint64 weight = unit;
    for (qsizetype i = 0; i < fraction.size();) {
        const int d = digitOf(nextCodePoint(fraction, i));
        if (d < 0)
            return std::nullopt;
        weight /= 10;
        frac += d * weight;
    }
    const qint64 result = value * unit + frac;
    return negative ? -result : result;
}

} // namespace

void Money::throwAdditionOverflow()
{
    throw std::overflow_error("Money addition overflow");
}

qint64 mulDivRound(qint64 a, qint64 b, qint64 c)
{
    if (c < 1)
        throw std::invalid_argument("Money division by a divisor below 1");
    // The exact product of two 64-bit numbers always fits in 128 bits, so no
    // intermediate step can wrap; only the final result is range-checked.
    const Wide product = static_cast<Wide>(magnitude(a)) * magnitude(b);
    const Wide divisor = static_cast<Wide>(c);
    Wide m = product / divisor;
    const Wide s = product % divisor;
    // Round the magnitude half up; the sign comes afterwards, which makes it
    // half away from zero for the signed result.
    if (2 * s >= divisor)
        ++m;
    if (m > static_cast<Wide>(kMax))
        overflow();
    const qint64 result = static_cast<qint64>(m);
    return ((a < 0) != (b < 0)) ? -result : result;
}

qint64 roundedDivide(qint64 a, qint64 b)
{
    return mulDivRound(a, 1, b);
}

Money Money::operator*(Decimal factor) const
{
    return Money{mulDivRound(cents, factor.value, Decimal::scale)};
}

Money Money::percent(Decimal percentage) const
{
    return Money{mulDivRound(cents, percentage.value, 100 * Decimal::scale)};
}

Money percentOf(Money amount, Decimal percentage)
{
    // Where the 64-bit product of cents and percentage fits this is exactly
    // roundedDivide of that product; beyond it the product would wrap, so the
    // exact value is given instead of a wrapped one.
    qint64 product = 0;
    if (!__builtin_mul_overflow(amount.cents, percentage.value, &product))
        return Money{roundedDivide(product, 100 * Decimal::scale)};
    return amount.percent(percentage);
}

Money toBgn(Money eur)
{
    return Money{mulDivRound(eur.cents, kBgnPerEurMicros, Decimal::scale)};
}

Money eurFromBgn(Money bgn)
{
    return Money{mulDivRound(bgn.cents, 100000, 195583)};
}

Money eurFromCurrency(Money amount, Decimal rate)
{
    if (rate.value <= 0)
        return Money{};
    return Money{mulDivRound(amount.cents, Decimal::scale, rate.value)};
}

Money currencyFromEur(Money eur, Decimal rate)
{
    if (rate.value <= 0)
        return Money{};
    return Money{mulDivRound(eur.cents, rate.value, Decimal::scale)};
}

std::optional<Money> Money::parse(const QString &text)
{
    const std::optional<qint64> v = parseFixedPoint(text, 2);
    if (!v)
        return std::nullopt;
    return Money{*v};
}

std::optional<Decimal> Decimal::parse(const QString &text)
{
    const std::optional<qint64> v = parseFixedPoint(text, 6);
    if (!v)
        return std::nullopt;
    return Decimal{*v};
}

QString Money::toString() const
{
    const quint64 mag = magnitude(cents);
    const QString units = QString::number(mag / 100);
    QString out;
    out.reserve(units.size() + units.size() / 3 + 4);
    if (cents < 0)
        out += QChar(0x2212);
    for (qsizetype i = 0; i < units.size(); ++i) {
        // A no-break space keeps the groups of one amount on one line.
        if (i > 0 && (units.size() - i) % 3 == 0)
            out += QChar(0x00A0);
        out += units.at(i);
    }
    out += QLatin1Char(',');
    out += QStringLiteral("%1").arg(mag % 100, 2, 10, QLatin1Char('0'));
    return out;
}

QString Money::toPlainString() const
{
    const quint64 mag = magnitude(cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(mag / 100)
        .arg(mag % 100, 2, 10, QLatin1Char('0'));
}

QString Decimal::toString() const
{
    const quint64 mag = magnitude(value);
    QString out;
    if (value < 0)
        out += QChar(0x2212);
    out += QString::number(mag / quint64(scale));
    const quint64 rest = mag % quint64(scale);
    if (rest != 0) {
        QString digits = QStringLiteral("%1").arg(rest, 6, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        out += QLatin1Char(',');
        out += digits;
    }
    return out;
}

} // namespace tolmo
