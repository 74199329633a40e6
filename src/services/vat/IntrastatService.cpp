#include "services/vat/IntrastatService.h"

#include "data/Database.h"
#include "services/common/Holidays.h"
#include "services/common/LegalParams.h"
#include "services/common/MemberStates.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace tolmo {

IntrastatService::IntrastatService(const Database &database) : db(database) {}

namespace {

// The deals that move goods across the border: to another member state an
// intra-Community supply and a distance sale of goods, from one an
// intra-Community acquisition and the last buyer's acquisition in a
// triangular operation. A sale taxed here, an intermediary's triangular sale
// (the goods go from one member state to another, never through Bulgaria)
// and a purchase outside the act are no flow of Bulgaria's.
const QString outgoingDeals = QStringLiteral("('ВОД', 'OSS')");
const QString incomingDeals = QStringLiteral("('ВОП', 'ТРП')");

} // namespace

QList<IntrastatRow> IntrastatService::month(int year, int month, bool arrivals) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    const QDate last = first.addMonths(1).addDays(-1);
    // A credit note's goods (its lines of negative quantity) came back: a
    // sale's return is an arrival, a purchase's a dispatch, each with the
    // nature of a return.
    const QString sale = QStringLiteral("d.kind = 'sell' AND l.deal_code IN %1").arg(outgoingDeals);
    const QString purchase = QStringLiteral("d.kind IN ('buy', 'vop') AND l.deal_code IN %1").arg(incomingDeals);
    const QString flow = arrivals
        ? QStringLiteral("((%1 AND l.quantity_micros > 0) OR (%2 AND l.quantity_micros < 0))").arg(purchase, sale)
        : QStringLiteral("((%1 AND l.quantity_micros > 0) OR (%2 AND l.quantity_micros < 0))").arg(sale, purchase);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(i.cn_code, ''), i.name, upper(COALESCE(p.country, '')), "
                       "upper(COALESCE(i.origin_country, '')), abs(l.base_cents), abs(l.quantity_micros), "
                       "COALESCE(i.net_mass_micros, 0), i.unit, CASE WHEN l.quantity_micros < 0 THEN '21' "
                       "WHEN l.deal_code = 'OSS' THEN '12' ELSE '11' END, COALESCE(p.vat_number, '') FROM document_lines l JOIN documents d ON d.id = "
                       "l.document_id JOIN stock_items i ON i.id = l.item_id JOIN partners p ON p.id = d.partner_id "
                       "WHERE d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents x "
                       "WHERE x.storno_of = d.id) AND i.kind <> 'service' AND d.doc_date BETWEEN ? AND ? AND %1 "
                       "AND upper(COALESCE(p.country, 'BG')) <> 'BG' ORDER BY 9, 1, 3, 4")
            .arg(flow),
        {isoDate(first), isoDate(last)});
    QList<IntrastatRow> rows;
    while (q.next()) {
        const QString cn = q.value(0).toString();
        const QString name = q.value(1).toString();
        // Goods to or from Northern Ireland move within the Union's rules
        // (ЗДДС, чл. 168а, ал. 2), its partner country XI.
        const QString partner = states::goodsCountry(q.value(2).toString(), q.value(9).toString());
        const QString origin = q.value(3).toString();
        const QString nature = q.value(8).toString();
        if (!states::isMemberStateForGoods(partner))
            continue;
        IntrastatRow *row = nullptr;
        for (IntrastatRow &r : rows) {
            if (r.cnCode == cn && r.partnerCountry == partner && r.originCountry == origin && r.nature == nature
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
            fresh.nature = nature;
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

namespace {

// The thresholds are the statistics institute's, for a calendar year.
std::optional<Money> intrastatThreshold(const Database &db, int year, bool arrivals)
{
    const std::optional<QString> value =
        legal::value(db, arrivals ? QStringLiteral("intrastat.arrivals_threshold") : QStringLiteral("intrastat.dispatches_threshold"),
                     QDate(year, 12, 31));
    return value ? Money::parse(*value) : std::nullopt;
}

} // namespace

int IntrastatService::firstDeclaredMonth(int year, bool arrivals) const
{
    const std::optional<Money> threshold = intrastatThreshold(db, year, arrivals);
    if (!threshold || threshold->cents <= 0)
        return 0;
    return liability(year, 12, arrivals).fromMonth;
}

IntrastatLiability IntrastatService::liability(int year, int month, bool arrivals) const
{
    IntrastatLiability out;
    if (!QDate(year, month, 1).isValid())
        return out;
    const std::optional<Money> threshold = intrastatThreshold(db, year, arrivals);
    out.sinceJanuary = yearToDate(year, month, arrivals);
    if (!threshold || threshold->cents <= 0)
        return out;
    out.thresholdSet = true;
    out.threshold = *threshold;
    // A company declares all year when last year's flow passed this year's
    // threshold, else from the month its flow since January passes it
    // (Закон за статистика на вътрешнообщностната търговия със стоки, чл. 3),
    // each month's declaration by the 14th of the next (чл. 11, ал. 1).
    out.lastYear = yearToDate(year - 1, 12, arrivals);
    if (out.lastYear > out.threshold) {
        out.fromMonth = 1;
    } else {
        Money sum;
        for (int m = 1; m <= month && out.fromMonth == 0; ++m) {
            for (const IntrastatRow &row : this->month(year, m, arrivals))
                sum += row.value;
            if (sum > out.threshold)
                out.fromMonth = m;
        }
    }
    out.liable = out.fromMonth != 0;
    if (out.liable) {
        const QDate due = QDate(year, month, 14).addMonths(1);
        out.deadline = holidays::deadline(due, LegalParamService(db, QString()).extraNonWorking(due));
    }
    return out;
}

} // namespace tolmo
