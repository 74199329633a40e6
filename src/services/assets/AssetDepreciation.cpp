// The depreciation rules of one asset in one month, on facts read beforehand
// so that the whole register costs a handful of queries.
#include "services/assets/AssetService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/common/AccountingBasis.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace tolmo {

namespace {

int monthIndexOf(int year, int month) { return year * 12 + month - 1; }

int monthIndexOfDate(const QDate &date) { return monthIndexOf(date.year(), date.month()); }

// The filter of a document that stands: posted, no reversal, and nothing
// reverses it. A draft has changed nothing in the ledger, so its event
// changes nothing in the depreciation either.
const char liveDocumentSql[] = "(SELECT 1 FROM documents d WHERE d.id = %1 AND d.status = 'posted' "
                               "AND d.storno_of IS NULL "
                               "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id))";

QString assetFilter(qint64 assetId, const char *column)
{
    return assetId >= 0 ? QStringLiteral(" AND %1 = %2").arg(QLatin1String(column)).arg(assetId) : QString();
}

} // namespace

QHash<qint64, AssetFacts> AssetService::readFacts(const Database &db, qint64 assetId)
{
    QHash<qint64, AssetFacts> facts;
    QSqlQuery events = db.exec(
        QStringLiteral("SELECT e.asset_id, e.event_date, e.kind, e.amount_cents FROM asset_events e "
                       "WHERE e.kind IN ('improvement', 'revaluation', 'impairment') "
                       "AND (e.document_id IS NULL OR EXISTS %1)%2")
            .arg(QString::fromLatin1(liveDocumentSql).arg(QStringLiteral("e.document_id")),
                 assetFilter(assetId, "e.asset_id")));
    while (events.next())
        facts[events.value(0).toLongLong()].events.append(
            {events.value(1).toString(), events.value(2).toString() == QLatin1String("improvement"),
             Money{events.value(3).toLongLong()}});
    // Under the national standards an asset out of use is not depreciated
    // while it stays so (СС 4); under IFRS its depreciation goes on, as it
    // ceases only when the asset is derecognised or held for sale (МСС 16,
    // т. 55).
    const bool idleDepreciates = mainBookUnderIfrs(db);
    QSqlQuery pauses = db.exec(
        QStringLiteral("SELECT asset_id, from_date, COALESCE(until_date, ''), tax_too FROM asset_suspensions "
                       "WHERE 1 = 1%1")
            .arg(assetFilter(assetId, "asset_id")));
    while (pauses.next())
        facts[pauses.value(0).toLongLong()].suspensions.append(
            {pauses.value(1).toString(), pauses.value(2).toString(), pauses.value(3).toInt() != 0, !idleDepreciates});
    QSqlQuery units = db.exec(
        QStringLiteral("SELECT asset_id, year * 12 + month - 1, units_micros FROM asset_units WHERE 1 = 1%1")
            .arg(assetFilter(assetId, "asset_id")));
    while (units.next())
        facts[units.value(0).toLongLong()].unitsByMonth.insert(units.value(1).toInt(), units.value(2).toLongLong());
    // From the depreciation rows to their documents: the other way round,
    // the planner walks every posted document of the company.
    QSqlQuery booked = db.exec(
        QStringLiteral("SELECT a.asset_id, a.year * 12 + a.month - 1, a.amount_cents, a.tax_cents "
                       "FROM asset_depreciation a CROSS JOIN documents d ON d.id = a.document_id "
                       "WHERE d.status = 'posted' AND d.storno_of IS NULL "
                       "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)%1 "
                       "UNION ALL SELECT asset_id, year * 12 + month - 1, 0, tax_cents FROM asset_tax_months "
                       "WHERE 1 = 1%2")
            .arg(assetFilter(assetId, "a.asset_id"), assetFilter(assetId, "asset_id")));
    while (booked.next())
        facts[booked.value(0).toLongLong()].booked.append(
            {booked.value(1).toInt(), Money{booked.value(2).toLongLong()}, Money{booked.value(3).toLongLong()}});
    // A disposal that stands: the asset leaves the tax plan from the start
    // of its month (ЗКПО, чл. 60).
    QSqlQuery disposals = db.exec(
        QStringLiteral("SELECT e.asset_id, MIN(e.event_date) FROM asset_events e WHERE e.kind = 'disposal' "
                       "AND EXISTS %1%2 GROUP BY e.asset_id")
            .arg(QString::fromLatin1(liveDocumentSql).arg(QStringLiteral("e.document_id")),
                 assetFilter(assetId, "e.asset_id")));
    while (disposals.next()) {
        const QDate day = fromIsoDate(disposals.value(1).toString());
        if (day.isValid())
            facts[disposals.value(0).toLongLong()].disposedMonth = monthIndexOfDate(day);
    }
    // What the tax plan charged for twelve months in a row out of use is
    // taken back in the twelfth (ЗКПО, чл. 59).
    for (AssetFacts &f : facts) {
        for (const TaxIdleStop &stop : taxIdleStops(f)) {
            Money charged;
            for (const AssetFacts::Booked &b : std::as_const(f.booked)) {
                if (!b.takenBack && b.monthIndex >= stop.first && b.monthIndex <= stop.twelfth)
                    charged += b.tax;
            }
            if (charged.cents != 0)
                f.booked.append({stop.twelfth, Money{}, -charged, true});
        }
    }
    return facts;
}

QList<std::pair<int, int>> AssetService::taxIdleRuns(const AssetFacts &facts)
{
    // Conservations that stop the tax depreciation too, as runs of months
    // out of use, one conservation running on into the next.
    QList<std::pair<int, int>> spans;
    for (const AssetFacts::Suspension &s : facts.suspensions) {
        if (!s.taxToo)
            continue;
        const QDate from = fromIsoDate(s.from);
        const QDate until = s.until.isEmpty() ? QDate() : fromIsoDate(s.until);
        spans.append({monthIndexOfDate(from), until.isValid() ? monthIndexOfDate(until) : std::numeric_limits<int>::max()});
    }
    std::sort(spans.begin(), spans.end());
    QList<std::pair<int, int>> runs;
    constexpr int open = std::numeric_limits<int>::max();
    for (const auto &span : std::as_const(spans)) {
        if (!runs.isEmpty() && (runs.last().second == open || span.first <= runs.last().second + 1))
            runs.last().second = std::max(runs.last().second, span.second);
        else
            runs.append(span);
    }
    return runs;
}

QList<AssetService::TaxIdleStop> AssetService::taxIdleStops(const AssetFacts &facts)
{
    // An asset not used for twelve months in a row keeps its tax
    // depreciation through them; the depreciation of those twelve months is
    // taken back in the year the twelfth ends, and none is charged from the
    // month after it until the asset is used again (ЗКПО, чл. 59). An asset
    // that leaves the plan before the twelfth month is over never was out
    // of use for twelve months: its tax value is deducted as it stands when
    // it leaves.
    QList<TaxIdleStop> stops;
    for (const auto &[start, end] : taxIdleRuns(facts)) {
        const int twelfth = start + idleMonthsTaxed - 1;
        if (std::min(end, facts.disposedMonth - 1) >= twelfth)
            stops.append({start, twelfth, end});
    }
    return stops;
}

Money AssetService::bookedBefore(const FixedAsset &asset, const AssetFacts &facts, int monthIndex, bool tax)
{
    Money sum = tax ? asset.openingTaxAccum : asset.openingAccum;
    for (const AssetFacts::Booked &b : facts.booked) {
        if (b.monthIndex < monthIndex)
            sum += tax ? b.tax : b.amount;
    }
    return sum;
}

Money AssetService::bookedInAll(const FixedAsset &asset, const AssetFacts &facts, bool tax)
{
    return bookedBefore(asset, facts, std::numeric_limits<int>::max(), tax);
}

Money AssetService::costAtWith(const FixedAsset &asset, const AssetFacts &facts, int monthIndex, bool tax)
{
    const QString first = isoDate(QDate(monthIndex / 12, monthIndex % 12 + 1, 1));
    Money base = asset.cost;
    for (const AssetFacts::ValueEvent &e : facts.events) {
        if (e.date < first && (!tax || e.taxToo))
            base += e.amount;
    }
    return base;
}

bool AssetService::suspendedWith(const AssetFacts &facts, int year, int month, bool tax)
{
    const QDate first(year, month, 1);
    if (tax) {
        const int m = monthIndexOf(year, month);
        const QList<TaxIdleStop> stops = taxIdleStops(facts);
        return std::any_of(stops.cbegin(), stops.cend(),
                           [m](const TaxIdleStop &stop) { return m > stop.twelfth && m <= stop.lastIdle; });
    }
    const QString firstDay = isoDate(first);
    const QString lastDay = isoDate(first.addMonths(1).addDays(-1));
    return std::any_of(facts.suspensions.cbegin(), facts.suspensions.cend(), [&](const AssetFacts::Suspension &s) {
        return s.stopsAccounting && s.from <= lastDay && (s.until.isEmpty() || s.until >= firstDay);
    });
}

Money AssetService::spreadMonthly(const FixedAsset &asset, const AssetFacts &facts, int monthIndex)
{
    // The depreciable amount is the cost less the residual value, spread
    // over the useful life (МСС 16, т. 50, 53, 60-62; СС 16): under the
    // straight-line method the life is the months the rate gives (1 200 ÷
    // rate), each month using the rate's share of it; under the units
    // method it is the output expected, each month using its own output.
    // After every change of the carrying amount (an impairment, its
    // reversal, a revaluation, an improvement) what is left to depreciate is
    // spread over what is left of the life (МСС 36, т. 63 and 121; МСС 16,
    // т. 50; СС 36): the life already used is that of the months
    // depreciated, idle months not counted where they stop the depreciation.
    const bool units = asset.method == QLatin1String("units");
    const qint64 life = units ? asset.unitsTotal.value : qint64{1200} * Decimal::scale;
    if (life <= 0 || (!units && asset.rate.value <= 0) || !asset.commissionedOn.isValid())
        return Money{};
    const auto used = [&](int m) { return units ? facts.unitsByMonth.value(m) : asset.rate.value; };
    const int first = monthIndexOfDate(asset.commissionedOn) + 1;
    QList<int> changes; // the first month each change of value counts in
    for (const AssetFacts::ValueEvent &e : facts.events) {
        const QDate day = fromIsoDate(e.date);
        const int from = day.isValid() ? monthIndexOfDate(day) + 1 : first;
        if (from > first && from <= monthIndex && !changes.contains(from))
            changes.append(from);
    }
    const auto share = [](Money left, qint64 use, qint64 lifeLeft) {
        if (use <= 0)
            return Money{};
        return lifeLeft > 0 ? Money{mulDivRound(left.cents, use, lifeLeft)} : left;
    };
    if (changes.isEmpty())
        return share(costAtWith(asset, facts, monthIndex, false) - asset.salvage, used(monthIndex), life);
    std::sort(changes.begin(), changes.end());
    QHash<int, Money> booked;
    for (const AssetFacts::Booked &b : facts.booked) {
        if (!b.takenBack)
            booked[b.monthIndex] += b.amount;
    }
    // The months the opening balances cover have run and are held in them.
    const int opening = asset.openingUntil.isValid() ? monthIndexOfDate(asset.openingUntil) : first - 1;
    qint64 lifeUsed = 0;
    for (int m = first; m <= opening; ++m)
        lifeUsed += used(m);
    Money accumulated = asset.openingAccum;
    Money left = costAtWith(asset, facts, first, false) - asset.salvage;
    qint64 lifeLeft = life;
    const int start = std::max(first, opening + 1);
    for (int m = start;; ++m) {
        const Money base = costAtWith(asset, facts, m, false);
        if (changes.contains(m) || (m == start && changes.constFirst() < start)) {
            left = std::max(Money{}, base - asset.salvage - accumulated);
            lifeLeft = life - lifeUsed;
        }
        const Money monthly = share(left, used(m), lifeLeft);
        if (m >= monthIndex)
            return monthly;
        if (suspendedWith(facts, m / 12, m % 12 + 1, false))
            continue;
        lifeUsed += used(m);
        const auto b = booked.constFind(m);
        accumulated += b != booked.cend() && b->cents != 0
                           ? *b
                           : std::max(Money{}, std::min(monthly, base - asset.salvage - accumulated));
    }
}

Money AssetService::dueOn(const FixedAsset &asset, const AssetFacts &facts, int year, int month, bool tax,
                          Money accumulated, Money accumulatedAtYearStart)
{
    const int m = monthIndexOf(year, month);
    if (asset.kind == QLatin1String("construction") || !asset.commissionedOn.isValid()
        || m <= monthIndexOfDate(asset.commissionedOn))
        return Money{};
    if (asset.openingUntil.isValid() && m <= monthIndexOfDate(asset.openingUntil))
        return Money{};
    if (asset.disposedOn.isValid()) {
        const int disposal = monthIndexOfDate(asset.disposedOn);
        if (m > disposal || (m == disposal && (tax || !asset.disposalKind.isEmpty())))
            return Money{};
    }
    if (suspendedWith(facts, year, month, tax))
        return Money{};
    const Money base = costAtWith(asset, facts, m, tax);
    const Money remaining = base - (tax ? Money{} : asset.salvage) - accumulated;
    if (remaining.cents <= 0)
        return Money{};
    qint64 amount = 0;
    if (tax) {
        amount = mulDivRound(base.cents, asset.taxRate.value, 1200000000);
    } else if (asset.method == QLatin1String("linear")) {
        amount = spreadMonthly(asset, facts, m).cents;
    } else if (asset.method == QLatin1String("declining")) {
        const qint64 annual = mulDivRound(asset.rate.value, asset.factor.value, Decimal::scale);
        const Money b = year == asset.commissionedOn.year() ? Money{} : accumulatedAtYearStart;
        amount = mulDivRound((base - b).cents, annual, 1200000000);
    } else {
        amount = spreadMonthly(asset, facts, m).cents;
    }
    if (amount <= 0)
        return Money{};
    return std::min(Money{amount}, remaining);
}

Money AssetService::dueNow(const FixedAsset &asset, const AssetFacts &facts, int year, int month, bool tax)
{
    // The remaining amount counts every booked month, later ones included:
    // a month booked again after an earlier reversal must not push the total
    // past the depreciable amount.
    const Money everything = bookedInAll(asset, facts, tax);
    const Money yearStart = bookedBefore(asset, facts, monthIndexOf(year, 1), tax);
    const Money due = dueOn(asset, facts, year, month, tax, everything, yearStart);
    if (due.cents <= 0 || !asset.disposedOn.isValid() || asset.disposalKind.isEmpty())
        return due;
    // The disposal wrote off, as the value at disposal, all that was not
    // depreciated by then. A month before it booked afterwards may restore
    // what the disposal counted (a month reversed since), never claim again
    // what that value already took.
    const Money atDisposal = costAtWith(asset, facts, monthIndexOfDate(asset.disposedOn) + 1, tax)
                             - (tax ? asset.disposalTax : asset.disposalBook);
    return std::max(Money{}, std::min(due, atDisposal - everything));
}

Money AssetService::dueInMonth(const FixedAsset &asset, const AssetFacts &facts, int year, int month, bool tax)
{
    return dueOn(asset, facts, year, month, tax, bookedBefore(asset, facts, monthIndexOf(year, month), tax),
                 bookedBefore(asset, facts, monthIndexOf(year, 1), tax));
}

AssetService::BookedSince AssetService::bookedFrom(const Database &db, qint64 assetId, int monthIndex)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT a.year * 12 + a.month - 1 AS m, d.type_code, d.number "
                                         "FROM asset_depreciation a JOIN documents d ON d.id = a.document_id "
                                         "WHERE a.asset_id = ? AND d.status = 'posted' AND d.storno_of IS NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) "
                                         "AND (a.amount_cents <> 0 OR a.tax_cents <> 0) "
                                         "AND a.year * 12 + a.month - 1 >= ? ORDER BY m, d.id"),
                          {assetId, monthIndex});
    BookedSince booked;
    while (q.next()) {
        const int month = q.value(0).toInt();
        if (!booked.months.contains(month))
            booked.months.append(month);
        Document document;
        document.typeCode = q.value(1).toString();
        document.number = q.value(2).toString();
        if (!booked.documents.contains(document.reference()))
            booked.documents.append(document.reference());
    }
    return booked;
}

QList<int> AssetService::taxOnlyMonthsFrom(const Database &db, qint64 assetId, int monthIndex)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT year * 12 + month - 1 AS m FROM asset_tax_months WHERE asset_id = ? "
                                         "AND year * 12 + month - 1 >= ? ORDER BY m"),
                          {assetId, monthIndex});
    QList<int> months;
    while (q.next())
        months.append(q.value(0).toInt());
    return months;
}

QString AssetService::monthsText(const QList<int> &monthIndexes)
{
    QStringList texts;
    for (const int m : monthIndexes)
        texts << QStringLiteral("%1.%2").arg(m % 12 + 1, 2, 10, QLatin1Char('0')).arg(m / 12);
    return listText(texts);
}

QString AssetService::listText(QStringList texts)
{
    if (texts.size() < 2)
        return texts.join(QString());
    const QString last = texts.takeLast();
    return texts.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
}

Money AssetService::monthlyOf(Money amount, Decimal rate)
{
    return Money{mulDivRound(amount.cents, rate.value, 1200000000)};
}

Money AssetService::accumulatedBefore(const FixedAsset &asset, int year, int month, bool tax) const
{
    return bookedBefore(asset, readFacts(db, asset.id).value(asset.id), monthIndexOf(year, month), tax);
}

Money AssetService::costAt(const FixedAsset &asset, int year, int month, bool tax) const
{
    return costAtWith(asset, readFacts(db, asset.id).value(asset.id), monthIndexOf(year, month), tax);
}

bool AssetService::suspended(const FixedAsset &asset, int year, int month, bool tax) const
{
    return suspendedWith(readFacts(db, asset.id).value(asset.id), year, month, tax);
}

Money AssetService::dueWith(const FixedAsset &asset, int year, int month, bool tax, Money accumulated,
                            Money accumulatedAtYearStart) const
{
    return dueOn(asset, readFacts(db, asset.id).value(asset.id), year, month, tax, accumulated,
                 accumulatedAtYearStart);
}

Money AssetService::dueFor(const FixedAsset &asset, int year, int month, bool tax) const
{
    return dueInMonth(asset, readFacts(db, asset.id).value(asset.id), year, month, tax);
}

} // namespace tolmo
