#include "services/vat/IntrastatService.h"

#include "data/Database.h"
#include "services/vat/VatService.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

IntrastatService::IntrastatService(const Database &database) : db(database) {}

QList<IntrastatRow> IntrastatService::month(int year, int month, bool arrivals) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    const QDate last = first.addMonths(1).addDays(-1);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(i.cn_code, ''), i.name, upper(COALESCE(p.country, '')), "
                       "upper(COALESCE(i.origin_country, '')), l.base_cents, l.quantity_micros, "
                       "COALESCE(i.net_mass_micros, 0), i.unit FROM document_lines l JOIN documents d ON d.id = "
                       "l.document_id JOIN stock_items i ON i.id = l.item_id JOIN partners p ON p.id = d.partner_id "
                       "WHERE d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents x "
                       "WHERE x.storno_of = d.id) AND i.kind <> 'service' AND d.doc_date BETWEEN ? AND ? AND d.kind %1 "
                       "AND upper(COALESCE(p.country, 'BG')) <> 'BG' ORDER BY 1, 3, 4")
            .arg(arrivals ? QStringLiteral("IN ('buy', 'vop')") : QStringLiteral("= 'sell'")),
        {isoDate(first), isoDate(last)});
    QList<IntrastatRow> rows;
    while (q.next()) {
        const QString cn = q.value(0).toString();
        const QString name = q.value(1).toString();
        const QString partner = q.value(2).toString();
        const QString origin = q.value(3).toString();
        if (!VatService::isEuCountry(partner))
            continue;
        IntrastatRow *row = nullptr;
        for (IntrastatRow &r : rows) {
            if (r.cnCode == cn && r.partnerCountry == partner && r.originCountry == origin
                && (!cn.isEmpty() || r.description == name)) {
                row = &r;
                break;
            }
        }
        if (!row) {
            IntrastatRow fresh;
            fresh.cnCode = cn;
            fresh.description = name;
            fresh.partnerCountry = partner;
            fresh.originCountry = origin;
            fresh.unit = q.value(7).toString();
            rows.append(fresh);
            row = &rows.last();
        }
        const qint64 quantity = q.value(5).toLongLong();
        const qint64 mass = q.value(6).toLongLong();
        row->value += Money{q.value(4).toLongLong()};
        row->quantity.value += quantity;
        row->netMass += mulDivRound(quantity, mass, Decimal::scale);
        row->lines += 1;
        if (cn.isEmpty() || mass == 0)
            row->complete = false;
    }
    return rows;
}

Money IntrastatService::yearToDate(int year, int month, bool arrivals) const
{
    Money sum;
    for (int m = 1; m <= month; ++m) {
        for (const IntrastatRow &row : this->month(year, m, arrivals))
            sum += row.value;
    }
    return sum;
}

} // namespace tolmo
