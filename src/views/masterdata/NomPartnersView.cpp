#include "views/masterdata/NomenclatureViews.h"

#include "data/Database.h"
#include "services/common/CountText.h"
#include "services/common/Identifiers.h"

#include <QDateTime>
#include <QSqlQuery>

namespace tolmo::views {

namespace {

// The state of the last VIES check as the partners list shows it. A stored
// answer is about a VAT number; without one there is nothing to show.
Cell viesCell(const QString &vatNumber, const QString &status, const QString &checkedAt)
{
    if (vatNumber.isEmpty())
        return cell(QStringLiteral("няма ИН по ДДС"), QStringLiteral("muted"));
    const QString when = date(QDateTime::fromString(checkedAt, Qt::ISODate).date());
    if (status == QLatin1String("valid"))
        return cell(QStringLiteral("Валиден ✓ · ") + when, QStringLiteral("ok"));
    if (status == QLatin1String("invalid"))
        return cell(QStringLiteral("Невалиден · ") + when, QStringLiteral("danger"));
    return cell(QStringLiteral("Непроверен"), QStringLiteral("warn"));
}

// What the column "ИН по ДДС" shows: the VAT number, or without one a
// company's EIK. A natural person's EGN is no VAT number and is masked as
// on the personal-data screen, so that a list on the screen or printed
// does not give it away.
QString partnerIdentifierText(const QString &vatNumber, const QString &eik)
{
    if (!vatNumber.isEmpty())
        return vatNumber;
    return ids::isPersonalNumber(eik) ? ids::masked(eik.trimmed()) : eik;
}

// The search finds a company by any part of its EIK, a person only by the
// whole EGN: whoever types all ten digits knows them already, while a
// match on a part would tell the hidden digits one by one.
bool partnerMatches(const Context &ctx, const QString &name, const QString &vatNumber, const QString &eik,
                    const QString &city)
{
    if (!ids::isPersonalNumber(eik))
        return matchesFilter(ctx, {name, vatNumber, eik, city});
    return matchesFilter(ctx, {name, vatNumber, city}) || ctx.filter.trimmed() == eik.trimmed();
}

} // namespace

Table partnersView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Контрагенти");
    table.columns = {
        {QStringLiteral("Наименование"), 0, 1, false},
        {QStringLiteral("Вид"), 160, 1, false},
        {QStringLiteral("ИН по ДДС"), 140, 1, false},
        {QStringLiteral("Населено място"), 150, 1, false},
        {QStringLiteral("Проверка във VIES"), 190, 1, false},
        {QStringLiteral("Документи"), 100, 0, true},
    };

    // The document counts come grouped in the same statement: one query for
    // the whole list, however many partners the company has.
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT p.id, p.name, COALESCE(p.role, ''), COALESCE(p.vat_number, ''), COALESCE(p.eik, ''), "
        "COALESCE(p.city, ''), COALESCE(p.vies_status, ''), COALESCE(p.vies_checked_at, ''), p.active, "
        "COALESCE(c.n, 0) "
        "FROM partners p LEFT JOIN (SELECT partner_id, COUNT(*) AS n FROM documents "
        "WHERE partner_id IS NOT NULL GROUP BY partner_id) c ON c.partner_id = p.id "
        "ORDER BY p.active = 0, p.name"));
    while (q.next()) {
        const QString name = q.value(1).toString();
        const QString vatNumber = q.value(3).toString();
        const QString eik = q.value(4).toString();
        const QString city = q.value(5).toString();
        if (!partnerMatches(ctx, name, vatNumber, eik, city))
            continue;
        const bool active = q.value(8).toBool();
        Row row;
        row.rowKey = QStringLiteral("partner:%1").arg(q.value(0).toLongLong());
        row.cells = {
            cell(active ? name : name + QStringLiteral(" (неактивен)"),
                 active ? QStringLiteral("bold") : QStringLiteral("bold muted")),
            cell(q.value(2).toString(), QStringLiteral("muted")),
            cell(partnerIdentifierText(vatNumber, eik), QStringLiteral("mono")),
            cell(city),
            viesCell(vatNumber, q.value(6).toString(), q.value(7).toString()),
            cell(QString::number(q.value(9).toLongLong()), QStringLiteral("right")),
        };
        table.rows.append(row);
    }
    table.subtitle = QStringLiteral("%1 · изберете контрагент и „Проверка VIES“")
                         .arg(countText(table.rows.size(), QStringLiteral("запис"), QStringLiteral("записа")));
    return table;
}

} // namespace tolmo::views
