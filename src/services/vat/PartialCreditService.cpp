#include "services/vat/PartialCreditService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

Money AnnualAdjustment::adjustmentFor(Decimal k) const
{
    return Money{mulDivRound(vat.cents, k.value, Decimal::scale)} - credit;
}

PartialCreditService::PartialCreditService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QString PartialCreditService::coefficientArticle()
{
    return QStringLiteral("ЗДДС, чл. 73, ал. 3–5");
}

Decimal PartialCreditService::roundedUp(Money numerator, Money denominator)
{
    if (denominator.cents < 1 || numerator.cents < 0)
        return Decimal{0};
    if (numerator >= denominator)
        return Decimal{Decimal::scale};
    // numerator < denominator, so numerator × 100 stays far below the range
    // for every amount a ledger can hold.
    const qint64 hundredths = (numerator.cents * 100 + denominator.cents - 1) / denominator.cents;
    return Decimal{hundredths * 10000};
}

std::optional<Decimal> PartialCreditService::coefficient(int year) const
{
    const QVariant value = db.scalar(QStringLiteral("SELECT coefficient_micros FROM vat_coefficients WHERE year = ?"),
                                     {year});
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return Decimal{value.toLongLong()};
}

IdResult PartialCreditService::setCoefficient(int year, Decimal k, const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("vat.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (year < 2000 || year > 2100)
            return IdResult::failure(QStringLiteral("Невалидна година."));
        if (k.value < 0 || k.value > Decimal::scale || k.value % 10000 != 0)
            return IdResult::failure(
                QStringLiteral("Коефициентът е от 0 до 1 с два знака след запетаята, например 0,65."));
        const std::optional<Decimal> stored = coefficient(year);
        if (stored && *stored != k) {
            // The periods of the year run from the first to the last month:
            // the index on the period reads them as a range.
            const bool booked =
                db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_entries v JOIN documents d ON d.id = "
                                         "v.document_id WHERE v.period BETWEEN ? AND ? AND "
                                         "v.deductible_cents IS NOT NULL AND d.status = 'posted')"),
                          {VatService::periodKey(year, 1), VatService::periodKey(year, 12)})
                    .toBool();
            if (booked)
                return IdResult::failure(
                    QStringLiteral("С коефициент %1 вече са осчетоводени покупки за %2 г. Грешен коефициент се поправя "
                                   "с корекция на съответните справки-декларации (ППЗДДС, чл. 64, ал. 4), а разликата "
                                   "за годината — с годишната корекция.")
                        .arg(stored->toString(), QString::number(year)));
        }
        const QString simplified = note.simplified();
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros, note, set_by) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (year) DO UPDATE SET coefficient_micros = excluded.coefficient_micros, note "
                               "= excluded.note, set_by = excluded.set_by, set_at = strftime('%Y-%m-%dT%H:%M:%S', "
                               "'now', 'localtime')"),
                {year, k.value, simplified.isEmpty() ? QStringLiteral("") : simplified, user});
        writeAudit(db, user,
                   QStringLiteral("Коефициент за частичен данъчен кредит за %1 г.: %2")
                       .arg(QString::number(year), k.toString()),
                   QStringLiteral("vat_coefficient"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

PartialCreditBasis PartialCreditService::basis(int year) const
{
    // The totals of the twelve sales ledgers in one grouped read of the year
    // through the period index: the base column of each deal, over the
    // documents whose entries of the month all enter the return.
    // What stays out of both terms is decided here and only here (ЗДДС,
    // чл. 73, ал. 5; Directive 2006/112/ЕО, чл. 174, пар. 2):
    // - т. 1, supplies of fixed assets used in the business: the invoice a
    //   disposal names as the one that sold the asset, with its storno, the
    //   notes to it and their stornos, as the statements take it whole for
    //   the income of the asset's sale;
    // - т. 2, incidental supplies of real estate and financial supplies: the
    //   deals kept outside the coefficient, chosen on the sale.
    const QString year0 = VatService::periodKey(year, 1);
    const QString year12 = VatService::periodKey(year, 12);
    QSqlQuery q = db.exec(
        QStringLiteral("WITH sold(id) AS (SELECT disposal_sale_document_id FROM fixed_assets WHERE disposal_kind = "
                       "'sale' AND disposal_sale_document_id IS NOT NULL), notes(id) AS (SELECT n.id FROM documents n "
                       "WHERE n.related_doc_id IN (SELECT id FROM sold) UNION SELECT n.id FROM sold s JOIN documents n "
                       "ON n.storno_of = s.id) "
                       "SELECT k.sale_base, COALESCE(SUM(v.base_cents), 0) FROM vat_entries v JOIN documents d ON "
                       "d.id = v.document_id JOIN vat_deals k ON k.code = v.deal_code WHERE v.period BETWEEN ? AND ? "
                       "AND d.status = 'posted' AND k.sale_base IN (11, 17, 19, 20, 21, 22, 23, 24, 25) AND NOT EXISTS "
                       "(SELECT 1 FROM vat_entries o WHERE o.document_id = v.document_id AND o.period = v.period AND "
                       "o.in_return = 0) AND k.outside_coefficient = 0 AND d.id NOT IN (SELECT id FROM sold) AND d.id NOT IN (SELECT id FROM notes) "
                       "AND COALESCE(d.storno_of, 0) NOT IN (SELECT id FROM notes) GROUP BY k.sale_base"),
        {year0, year12});
    Money creditable;
    Money exempt;
    while (q.next()) {
        const Money amount{q.value(1).toLongLong()};
        if (q.value(0).toInt() == 24)
            exempt += amount;
        else
            creditable += amount;
    }
    q.finish();
    PartialCreditBasis b;
    b.creditable = creditable;
    b.total = creditable + exempt;
    b.coefficient = roundedUp(b.creditable, b.total);
    // An asset sold in the year whose disposal names no invoice: the
    // program cannot tell which sale it was, so it stays in the terms. A
    // disposal whose order was reversed no longer stands.
    QSqlQuery unnamed = db.exec(
        QStringLiteral("SELECT f.inventory_no || ' ' || f.name || ' (' || strftime('%d.%m.%Y', f.disposed_on) || ')' "
                       "FROM fixed_assets f WHERE f.disposal_kind = 'sale' AND f.disposal_sale_document_id IS NULL AND "
                       "f.disposed_on BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM asset_events e JOIN documents d ON "
                       "d.id = e.document_id WHERE e.id = (SELECT MAX(id) FROM asset_events WHERE asset_id = f.id AND "
                       "kind = 'disposal') AND (d.storno_of IS NOT NULL OR EXISTS (SELECT 1 FROM documents x WHERE "
                       "x.storno_of = d.id))) ORDER BY f.disposed_on, f.inventory_no"),
        {QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0')),
         QStringLiteral("%1-12-31").arg(year, 4, 10, QLatin1Char('0'))});
    while (unnamed.next())
        b.unnamedAssetSales << unnamed.value(0).toString();
    return b;
}

QList<PartialCreditMonth> PartialCreditService::months(int year) const
{
    QList<PartialCreditMonth> list;
    for (int month = 1; month <= 12; ++month)
        list.append({month, Money{}, Money{}, Money{}});
    // One grouped read of the year through the period index.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT v.period, COALESCE(SUM(v.base_cents), 0), COALESCE(SUM(v.vat_cents), 0), "
                       "COALESCE(SUM(COALESCE(v.deductible_cents, v.vat_cents)), 0) FROM vat_entries v JOIN documents "
                       "d ON d.id = v.document_id JOIN vat_deals k ON k.code = v.deal_code WHERE v.period BETWEEN ? "
                       "AND ? AND d.status = 'posted' AND v.in_return = 1 AND k.purchase_vat = 13 GROUP BY v.period"),
        {VatService::periodKey(year, 1), VatService::periodKey(year, 12)});
    while (q.next()) {
        const int month = q.value(0).toString().mid(5, 2).toInt();
        if (month < 1 || month > 12)
            continue;
        PartialCreditMonth &m = list[month - 1];
        m.base = Money{q.value(1).toLongLong()};
        m.vat = Money{q.value(2).toLongLong()};
        m.deducted = Money{q.value(3).toLongLong()};
    }
    return list;
}

AnnualAdjustment PartialCreditService::annual(int year) const
{
    AnnualAdjustment a;
    a.year = year;
    a.coefficient = coefficient(year);
    for (const PartialCreditMonth &m : months(year)) {
        a.vat += m.vat;
        a.deducted += m.deducted;
        if (a.coefficient)
            a.credit += Money{mulDivRound(m.vat.cents, a.coefficient->value, Decimal::scale)};
    }
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, d.status = 'posted' FROM vat_entries v JOIN documents d ON d.id = v.document_id "
                       "WHERE v.deal_code = 'ГКР' AND v.period BETWEEN ? AND ? AND (d.status = 'draft' OR NOT EXISTS "
                       "(SELECT 1 FROM documents x WHERE x.storno_of = d.id)) AND d.storno_of IS NULL "
                       "ORDER BY d.id DESC LIMIT 1"),
        {VatService::periodKey(year, 1), VatService::periodKey(year, 12)});
    if (q.next()) {
        a.documentId = q.value(0).toLongLong();
        a.posted = q.value(1).toBool();
    }
    return a;
}

} // namespace tolmo
