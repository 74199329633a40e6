#include "views/Table.h"

#include "data/Money.h"

namespace tolmo::views {

Cell cell(const QString &text, const QString &style)
{
    return Cell{text, style};
}

Column fixedColumn(const QString &title, int width, bool right, bool amount)
{
    Column c;
    c.title = title;
    c.width = width;
    c.right = right;
    c.amount = amount;
    return c;
}

Column tableColumn(const QString &title, int width, int flex, bool right, bool amount)
{
    Column c = fixedColumn(title, width, right, amount);
    c.flex = flex;
    return c;
}

Row sectionRow(const QString &heading)
{
    Row row;
    row.kind = QStringLiteral("section");
    row.cells = {cell(heading, QStringLiteral("bold"))};
    return row;
}

Row plainRow(QList<Cell> cells, const QString &kind)
{
    Row row;
    row.kind = kind;
    row.cells = std::move(cells);
    return row;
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
