#include "views/Table.h"

#include "data/Money.h"

namespace tolmo::views {

Cell cell(const QString &text, const QString &style)
{
    return Cell{text, style};
}

QString date(const QDate &value)
{
    if (!value.isValid())
        return QString();
    return value.toString(QStringLiteral("dd.MM.yyyy"));
}

QString balanceText(qint64 cents)
{
    if (cents == 0)
        return Money{0}.toString();
    // The credit side is written as a positive amount: the text of the
    // negative amount without its minus sign (which also holds for the most
    // negative cent count, whose negation would overflow).
    if (cents < 0)
        return Money{cents}.toString().mid(1) + QStringLiteral(" Кт");
    return Money{cents}.toString() + QStringLiteral(" Дт");
}

} // namespace tolmo::views
