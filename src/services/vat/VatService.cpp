#include "services/vat/VatService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/MemberStates.h"

#include <QSqlQuery>
#include <QVariant>

#include <cstdlib>
#include <utility>

namespace tolmo {

namespace {

const QString dealSelect = QStringLiteral(
    "SELECT code, name, rate_micros, side, COALESCE(sale_base, 0), COALESCE(sale_vat, 0), "
    "COALESCE(purchase_base, 0), COALESCE(purchase_vat, 0), in_total, no_credit, vies, basis, reporting, active, "
    "cash FROM vat_deals ");

VatDeal readDeal(const QSqlQuery &q)
{
    VatDeal deal;
    deal.code = q.value(0).toString();
    deal.name = q.value(1).toString();
    if (!q.value(2).isNull())
        deal.rate = Decimal{q.value(2).toLongLong()};
    deal.side = q.value(3).toString();
    deal.saleBase = q.value(4).toInt();
    deal.saleVat = q.value(5).toInt();
    deal.purchaseBase = q.value(6).toInt();
    deal.purchaseVat = q.value(7).toInt();
    deal.inTotal = q.value(8).toLongLong() != 0;
    deal.noCredit = q.value(9).toLongLong() != 0;
    deal.vies = q.value(10).toString();
    deal.basis = q.value(11).toString();
    deal.reporting = q.value(12).toString();
    deal.active = q.value(13).toLongLong() != 0;
    deal.cash = q.value(14).toLongLong() != 0;
    return deal;
}

QVariant nullOr(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

} // namespace

VatService::VatService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QList<VatDeal> VatService::deals(const QString &kind, bool activeOnly) const
{
    QString side;
    if (kind == QLatin1String("sell"))
        side = QStringLiteral("sale");
    else if (kind == QLatin1String("buy"))
        side = QStringLiteral("purchase");
    else if (kind == QLatin1String("vop"))
        side = QStringLiteral("both");
    else if (!kind.isEmpty())
        return {};
    QList<VatDeal> list;
    QSqlQuery q = db.exec(dealSelect + QStringLiteral("ORDER BY sort, code"));
    while (q.next()) {
        VatDeal deal = readDeal(q);
        if (activeOnly && !deal.active)
            continue;
        if (!side.isEmpty() && deal.side != side)
            continue;
        list.append(deal);
    }
    return list;
}

std::optional<VatDeal> VatService::deal(const QString &code) const
{
    // Asked for the lines of every document posted: kept prepared.
    static const QString byCode = dealSelect + QStringLiteral("WHERE code = ?");
    QSqlQuery &q = keptStatement(db, byCode).run({code});
    std::optional<VatDeal> found;
    if (q.next())
        found = readDeal(q);
    // Ended, so that no half-read statement stays open on the connection.
    q.finish();
    return found;
}

bool VatService::viesBuyer(const DealPartner &partner, const QString &vies)
{
    // The buyer of an intra-Community supply is identified for VAT in
    // another member state (ЗДДС, чл. 7, ал. 1; чл. 21, ал. 2 for a
    // service); a GB number identifies none, an XI one does for goods only
    // (чл. 168а, ал. 3).
    const QString number = partner.vatNumber.trimmed().toUpper();
    // A number kept without its prefix is of the partner's country.
    const bool prefixed = number.size() > 2 && number.at(0).isLetter() && number.at(1).isLetter();
    const QString state = prefixed ? number.left(2) : partner.country.trimmed().toUpper();
    if (number.isEmpty() || state == QLatin1String("BG") || partner.country.trimmed().toUpper() == QLatin1String("BG"))
        return false;
    return vies == QLatin1String("services") ? states::isMemberState(state) : states::isMemberStateForGoods(state);
}

QString VatService::defaultDeal(const QString &kind, qint64 rateMicros, bool hasVat, const QString &country)
{
    if (kind == QLatin1String("vop"))
        return QStringLiteral("ВОП");
    if (kind == QLatin1String("buy"))
        return hasVat ? QStringLiteral("ПДК") : QStringLiteral("БДК");
    if (rateMicros == 9 * Decimal::scale)
        return QStringLiteral("09");
    if (rateMicros == 20 * Decimal::scale)
        return QStringLiteral("20");
    const QString upper = country.isEmpty() ? QStringLiteral("BG") : country.toUpper();
    if (upper != QLatin1String("BG") && states::isMemberStateForGoods(upper))
        return QStringLiteral("ВОД");
    return QStringLiteral("ИЗН");
}

QString VatService::serviceOutsideTheUnion()
{
    return QStringLiteral("Клиентът е извън ЕС и е без ИН по ДДС и ЕИК, а мястото на изпълнение на услуга за данъчно "
                          "незадължено лице зависи от услугата (ЗДДС, чл. 21). Изберете вида сделка: „Д69“ за "
                          "услугите по чл. 21, ал. 5 (права и лицензи, реклама, консултантски, инженерни, юридически "
                          "и счетоводни услуги, обработка на данни и информация, финансови и застрахователни услуги, "
                          "предоставяне на персонал, наем на движими вещи без превозни средства, далекосъобщителни, "
                          "радио- и телевизионни и електронни услуги) или за клиент – данъчно задължено лице; "
                          "„20“ за останалите услуги, които се облагат в страната (чл. 21, ал. 1).");
}

QString VatService::documentDeal(const QString &kind, qint64 rateMicros, bool hasVat, const DealPartner &partner,
                                 bool service, QString *question, bool remote)
{
    if (question)
        question->clear();
    const QString upper =
        service ? partner.country.trimmed().toUpper() : states::goodsCountry(partner.country, partner.vatNumber);
    if (kind == QLatin1String("sell") && !upper.isEmpty() && upper != QLatin1String("BG")) {
        // Accommodation (9 %) is supplied where the property is (ЗДДС, чл. 21,
        // ал. 4, т. 1), wherever the guest comes from.
        if (service && rateMicros == 9 * Decimal::scale)
            return QStringLiteral("09");
        if (!service && !states::isMemberStateForGoods(upper))
            return QStringLiteral("ИЗН");
        const bool vatNumber = !partner.vatNumber.trimmed().isEmpty();
        if (service && !states::isMemberState(upper)) {
            // A customer outside the Union is taken for a taxable person on a
            // VAT number or another number that identifies businesses there
            // (Регламент за изпълнение (ЕС) № 282/2011, чл. 18, пар. 3): the
            // service is supplied where it is established (чл. 21, ал. 2). To
            // a consumer only the services of чл. 21, ал. 5 are (Directive
            // 2006/112/ЕО, чл. 59); the rest are supplied here (ал. 1), and
            // which one a line sells the program cannot tell.
            // Telecommunications, broadcasting and electronically supplied
            // services are supplied where the consumer is, wherever that is
            // (Directive 2006/112/ЕО, чл. 58; ЗДДС, чл. 21, ал. 6): to one
            // in Great Britain or Northern Ireland (a third country for
            // services, чл. 168а) outside the country, with no Bulgarian
            // VAT.
            if (vatNumber || !partner.registration.trimmed().isEmpty() || remote)
                return QStringLiteral("Д69");
            if (question)
                *question = serviceOutsideTheUnion();
            return {};
        }
        // The place of a service to a taxable person is where it is
        // established (ЗДДС, чл. 21, ал. 2); goods sent to a buyer with a VAT
        // number of another member state are an intra-Community supply
        // (чл. 7, ал. 1), to Northern Ireland one with an XI number (чл.
        // 168а, ал. 3). Without that number the supply is taxed here: goods
        // sent to Belfast on a GB number stay within the Union and are no
        // export either.
        if (viesBuyer(partner, service ? QStringLiteral("services") : QStringLiteral("goods")))
            return service ? QStringLiteral("У21") : QStringLiteral("ВОД");
        return rateMicros == 9 * Decimal::scale ? QStringLiteral("09") : QStringLiteral("20");
    }
    return defaultDeal(kind, rateMicros, hasVat, partner.country);
}


QList<VatEntry> VatService::entries(qint64 documentId) const
{
    QList<VatEntry> list;
    QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT deal_code, base_cents, vat_cents, rate_micros, period, source, "
                                          "deductible_cents, COALESCE(doc_code, ''), in_return FROM vat_entries "
                                          "WHERE document_id = ? ORDER BY id"))
                       .run({documentId});
    while (q.next()) {
        VatEntry e;
        e.dealCode = q.value(0).toString();
        e.base = Money{q.value(1).toLongLong()};
        e.vat = Money{q.value(2).toLongLong()};
        e.rate = Decimal{q.value(3).toLongLong()};
        e.period = q.value(4).toString();
        e.userChosen = q.value(5).toString() == QLatin1String("user");
        if (!q.value(6).isNull())
            e.deductible = Money{q.value(6).toLongLong()};
        e.docCode = q.value(7).toString();
        e.inReturn = q.value(8).toLongLong() != 0;
        list.append(e);
    }
    q.finish();
    return list;
}

void VatService::setEntries(qint64 documentId, const QList<VatEntry> &list) const
{
    keptExec(db, QStringLiteral("DELETE FROM vat_entries WHERE document_id = ?"), {documentId});
    for (const VatEntry &e : list) {
        keptExec(db, QStringLiteral("INSERT INTO vat_entries (document_id, deal_code, base_cents, vat_cents, rate_micros, "
                               "period, source, deductible_cents, doc_code, in_return) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {documentId, e.dealCode, e.base.cents, e.vat.cents, e.rate.value, e.period,
                 e.userChosen ? QStringLiteral("user") : QStringLiteral("auto"),
                 e.deductible ? QVariant(e.deductible->cents) : QVariant(), nullOr(e.docCode), e.inReturn ? 1 : 0});
    }
}

void VatService::ensureEntries(qint64 documentId) const
{
    if (keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_entries WHERE document_id = ?)"), {documentId})
            .toBool())
        return;
    QSqlQuery &q = keptStatement(
        db, QStringLiteral("SELECT d.kind, d.vat_base_cents, COALESCE(d.vat_amount_cents, 0), "
                       "COALESCE(d.vat_rate_micros, -1), d.doc_date, COALESCE(p.country, 'BG') FROM documents d "
                       "LEFT JOIN partners p ON p.id = d.partner_id WHERE d.id = ? AND d.vat_base_cents IS NOT NULL "
                       "AND d.kind IN ('sell', 'buy', 'vop')"))
                         .run({documentId});
    if (!q.next()) {
        q.finish();
        return;
    }
    const QString kind = q.value(0).toString();
    const qint64 base = q.value(1).toLongLong();
    const qint64 vat = q.value(2).toLongLong();
    qint64 rate = q.value(3).toLongLong();
    const QString date = q.value(4).toString();
    const QString country = q.value(5).toString();
    q.finish();
    if (rate < 0)
        rate = base == 0 ? 0 : roundedDivide(std::llabs(vat) * 100, std::llabs(base)) * Decimal::scale;
    VatEntry e;
    e.dealCode = defaultDeal(kind, rate, vat != 0, country);
    e.base = Money{base};
    e.vat = Money{vat};
    e.rate = Decimal{rate};
    e.period = date.left(7);
    setEntries(documentId, {e});
}

void VatService::ensureAllEntries() const
{
    QList<qint64> ids;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT d.id FROM documents d WHERE d.vat_base_cents IS NOT NULL AND d.kind IN ('sell', 'buy', 'vop') "
        "AND NOT EXISTS (SELECT 1 FROM vat_entries v WHERE v.document_id = d.id)"));
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    for (qint64 id : ids)
        ensureEntries(id);
}

QString VatService::periodKey(int year, int month)
{
    return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

bool VatService::isFiled(int year, int month) const
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_filed_months WHERE ym = ?)"), {periodKey(year, month)})
        .toBool();
}

QString VatService::reportedIn(const QString &idColumn)
{
    return QStringLiteral("%1 IN (SELECT document_id FROM vat_entries WHERE period BETWEEN ? AND ?)").arg(idColumn);
}

QString VatService::reportingPeriod(const QDate &date, bool purchase) const
{
    const QDate first(date.year(), date.month(), 1);
    if (!isFiled(first.year(), first.month()))
        return periodKey(first.year(), first.month());
    if (!purchase)
        return QString();
    for (int step = 1; step <= 12; ++step) {
        const QDate next = first.addMonths(step);
        if (!isFiled(next.year(), next.month()))
            return periodKey(next.year(), next.month());
    }
    return QString();
}

} // namespace tolmo
