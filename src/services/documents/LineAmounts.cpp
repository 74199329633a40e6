#include "services/documents/LineAmounts.h"

#include "data/Document.h"

#include <optional>
#include <stdexcept>

namespace tolmo {

namespace {

constexpr qint64 kHundredPercent = 100 * Decimal::scale;

// The line's value in cents, or nothing when a step overflows.
std::optional<qint64> baseCents(const Decimal &quantity, const Decimal &price, const Decimal &discount)
{
    try {
        // In millionths of the currency unit: the discount is applied to the
        // unrounded value and only the last step rounds to cents.
        qint64 m = mulDivRound(quantity.value, price.value, Decimal::scale);
        if (discount.value != 0) {
            qint64 remaining = 0;
            if (__builtin_sub_overflow(kHundredPercent, discount.value, &remaining))
                return std::nullopt;
            m = mulDivRound(m, remaining, kHundredPercent);
        }
        return roundedDivide(m, 10000);
    } catch (const std::overflow_error &) {
        return std::nullopt;
    }
}

QString problemOf(const DocLine &line)
{
    if (line.description.trimmed().isEmpty())
        return QStringLiteral("въведете какво се продава или купува.");
    if (line.quantity.value == 0)
        return QStringLiteral("въведете количество.");
    if (line.price.value < 0)
        return QStringLiteral("цената не може да е отрицателна.");
    if (line.discount.value < 0 || line.discount.value > kHundredPercent)
        return QStringLiteral("отстъпката е от 0 до 100 %.");
    if (line.vatRate.value < 0 || line.vatRate.value > kHundredPercent)
        return QStringLiteral("невалидна ставка на ДДС.");
    return QString();
}

QString lineError(qsizetype number, const QString &text)
{
    return QStringLiteral("Ред %1: %2").arg(QString::number(number), text);
}

// The sentence goes after "Ред N: ", so it starts in lower case.
QString lineValueTooLarge()
{
    QString text = valueTooLarge();
    text[0] = text.at(0).toLower();
    return text;
}

} // namespace

Money lineBase(const Decimal &quantity, const Decimal &price, const Decimal &discount, bool *ok)
{
    if (ok)
        *ok = true;
    const std::optional<qint64> cents = baseCents(quantity, price, discount);
    if (!cents) {
        if (ok)
            *ok = false;
        return Money{};
    }
    return Money{*cents};
}

LineTotals computeLines(QList<DocLine> &lines, const Decimal &fxRate)
{
    LineTotals totals;
    if (lines.isEmpty()) {
        totals.error = QStringLiteral("Въведете поне един ред.");
        return totals;
    }

    const bool inCurrency = fxRate.value >= 1;
    // Index of the group of every line, to share out the group's VAT later.
    QList<qsizetype> groupOf;
    groupOf.reserve(lines.size());

    for (qsizetype i = 0; i < lines.size(); ++i) {
        DocLine &line = lines[i];
        const QString problem = problemOf(line);
        if (!problem.isEmpty()) {
            totals.error = lineError(i + 1, problem);
            return totals;
        }
        const std::optional<qint64> value = baseCents(line.quantity, line.price, line.discount);
        if (!value) {
            totals.error = lineError(i + 1, lineValueTooLarge());
            return totals;
        }

        Money base{*value};
        Money fxBase;
        if (inCurrency) {
            // A tiny rate multiplies the amount: the euro value may not fit
            // even when the value in the currency does.
            try {
                base = eurFromCurrency(Money{*value}, fxRate);
            } catch (const std::overflow_error &) {
                totals.error = lineError(i + 1, lineValueTooLarge());
                return totals;
            }
            fxBase = Money{*value};
        }
        line.base = base;
        line.fxBase = fxBase;
        line.vat = Money{};
        line.fxVat = Money{};

        qsizetype g = 0;
        while (g < totals.groups.size()
               && !(totals.groups[g].dealCode == line.dealCode && totals.groups[g].rate == line.vatRate))
            ++g;
        if (g == totals.groups.size()) {
            VatGroup group;
            group.dealCode = line.dealCode;
            group.rate = line.vatRate;
            totals.groups.append(group);
        }
        groupOf.append(g);
        totals.groups[g].base += base;
        totals.groups[g].fxBase += fxBase;
        totals.base += base;
        totals.fxBase += fxBase;
    }

    for (qsizetype g = 0; g < totals.groups.size(); ++g) {
        VatGroup &group = totals.groups[g];
        group.vat = group.base.percent(group.rate);
        group.fxVat = group.fxBase.percent(group.rate);

        // Each line's own VAT, then the rounding difference to the last line,
        // so that the lines always add up to the group's VAT.
        Money vatSum;
        Money fxVatSum;
        qsizetype last = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (groupOf[i] != g)
                continue;
            DocLine &line = lines[i];
            line.vat = line.base.percent(group.rate);
            line.fxVat = line.fxBase.percent(group.rate);
            vatSum += line.vat;
            fxVatSum += line.fxVat;
            last = i;
        }
        if (last >= 0) {
            lines[last].vat += group.vat - vatSum;
            lines[last].fxVat += group.fxVat - fxVatSum;
        }
        totals.vat += group.vat;
        totals.fxVat += group.fxVat;
    }
    return totals;
}

} // namespace tolmo
