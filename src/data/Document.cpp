#include "data/Document.h"

namespace tolmo {

Money Document::linesTotal() const
{
    Money sum;
    for (const EntryLine &line : lines)
        sum += line.amount;
    return sum;
}

Money Document::total() const
{
    if (vatBase) {
        if (kind == DocKind::vop)
            return *vatBase;
        return *vatBase + vatAmount.value_or(Money{});
    }
    return linesTotal();
}

Money Document::fxTotal() const
{
    if (extras.currency.isEmpty() || extras.currency == QLatin1String("EUR"))
        return Money{};
    if (kind == DocKind::vop)
        return extras.fxBase;
    return extras.fxBase + extras.fxVat;
}

QString Document::reference() const
{
    QString trimmed = number;
    int leading = 0;
    while (leading < trimmed.size() - 1 && trimmed.at(leading) == QLatin1Char('0'))
        ++leading;
    trimmed.remove(0, leading);
    if (trimmed.isEmpty())
        return typeCode;
    return typeCode + QLatin1Char(' ') + trimmed;
}

} // namespace tolmo
