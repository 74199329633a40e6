#include "services/vat/OssService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/common/MemberStates.h"
#include "services/ledger/ChartService.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>
#include <QVariant>

#include <tuple>

namespace tolmo {

OssService::OssService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<OssRate> OssService::rates(const QString &country) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT country, rate_micros, name FROM oss_rates WHERE ? = '' OR country = ? "
                                         "ORDER BY country, rate_micros DESC"),
                          {country.isNull() ? QStringLiteral("") : country, country});
    QList<OssRate> list;
    while (q.next())
        list.append({q.value(0).toString(), Decimal{q.value(1).toLongLong()}, q.value(2).toString()});
    return list;
}

IdResult OssService::saveRate(const QString &country, Decimal rate, const QString &name) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = country.trimmed().toUpper();
        if (code.size() != 2 || code == QLatin1String("BG") || !states::isMemberStateForGoods(code))
            return IdResult::failure(QStringLiteral("Въведете двубуквения код на друга държава членка, например DE."));
        if (rate.value <= 0 || rate.value > 50 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Ставката е процент, например 19."));
        const QString simplified = name.simplified();
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO oss_rates (country, rate_micros, name) VALUES (?, ?, ?) ON CONFLICT "
                               "(country, rate_micros) DO UPDATE SET name = excluded.name"),
                {code, rate.value, simplified.isEmpty() ? QStringLiteral("") : simplified});
        writeAudit(db, user, QStringLiteral("Ставка на ДДС за режим OSS: %1 %2 %").arg(code, rate.toString()),
                   QStringLiteral("oss_rate"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult OssService::removeRate(const QString &country, qint64 rateMicros) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM oss_rates WHERE country = ? AND rate_micros = ?"), {country, rateMicros});
        writeAudit(db, user,
                   QStringLiteral("Изтрита ставка за режим OSS: %1 %2 %").arg(country, Decimal{rateMicros}.toString()),
                   QStringLiteral("oss_rate"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString OssService::account() const
{
    const QString code = settingText(db, QStringLiteral("vat.oss_account"));
    return code.isEmpty() ? QStringLiteral("4537") : code;
}

QString OssService::ensureAccount() const
{
    const QString liability = account();
    if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {liability}).toBool()) {
        AccountInput input;
        input.code = liability;
        input.name = QStringLiteral("ДДС по режим OSS");
        input.kind = QStringLiteral("passive");
        const IdResult made = ChartService(db, access::System).save(input, true);
        if (!made.ok())
            throw DbError(made.error);
    }
    return liability;
}

QString OssService::stateRefusal(const QString &country, const QString &kind)
{
    if (country.size() != 2 || country == QLatin1String("BG") || !states::isMemberStateForGoods(country))
        return QStringLiteral("Изберете държавата членка по потребление на продажбата по режим OSS.");
    if (kind != QLatin1String("services") && kind != QLatin1String("goods"))
        return QStringLiteral("Изберете стоки или услуги.");
    // Northern Ireland is in the scheme for goods only (ЗДДС, чл. 168а).
    if (kind == QLatin1String("services") && !states::isMemberState(country))
        return QStringLiteral("Услугите за %1 не са в режима OSS: Северна Ирландия е държава членка само за стоките.")
            .arg(country);
    return {};
}

QString OssService::saleRate(const QString &country, Decimal &rate) const
{
    // The tax is the member state's, at its rates (ЗДДС, чл. 156): the
    // program keeps the ones the company applies.
    const QList<OssRate> kept = rates(country);
    if (kept.isEmpty())
        return QStringLiteral("Няма ставка на ДДС на %1 за режим OSS. Въведете я от „ДДС › Режим OSS › Нова ставка“.")
            .arg(country);
    for (const OssRate &r : kept) {
        if (r.rate == rate)
            return {};
    }
    rate = kept.constFirst().rate;
    return {};
}

bool OssService::remoteService(qint64 itemId) const
{
    return db.scalar(QStringLiteral("SELECT remote_service = 1 FROM stock_items WHERE id = ?"), {itemId}).toBool();
}

IdResult OssService::setRemoteService(qint64 itemId, bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery q = db.exec(QStringLiteral("SELECT kind FROM stock_items WHERE id = ?"), {itemId});
        if (!q.next())
            return IdResult::failure(QStringLiteral("Услугата не съществува."));
        if (on && q.value(0).toString() != QLatin1String("service"))
            return IdResult::failure(
                QStringLiteral("Само услуга може да е далекосъобщителна, радио- и телевизионна или електронна."));
        db.exec(QStringLiteral("UPDATE stock_items SET remote_service = ? WHERE id = ? AND remote_service <> ?"),
                {on ? 1 : 0, itemId, on ? 1 : 0});
        return IdResult::success(itemId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString OssService::schemeDocuments()
{
    return QStringLiteral("documents d LEFT JOIN documents o ON o.id = COALESCE(d.storno_of, d.related_doc_id) LEFT "
                          "JOIN documents r ON r.id = o.related_doc_id");
}

QString OssService::schemeMark(const QString &column)
{
    return QStringLiteral("COALESCE(d.%1, o.%1, r.%1)").arg(column);
}

QList<OssQuarterRow> OssService::quarter(int year, int quarter) const
{
    if (quarter < 1 || quarter > 4)
        return {};
    const QDate from(year, 3 * quarter - 2, 1);
    const QDate to = from.addMonths(3).addDays(-1);
    // Each document of the quarter with the day of the sale it corrects:
    // the invoice under a note, or under the storno of a note. A storno or
    // a whole credit note of an invoice takes it out of the count. A
    // document is declared by each of its rates, as its VAT entries hold
    // them: the return gives the base and the tax by rate (Directive
    // 2006/112/ЕО, чл. 369ж, пар. 1); one kept without entries by its own
    // figures.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT %2, COALESCE(%3, 'goods'), COALESCE(v.rate_micros, d.vat_rate_micros, o.vat_rate_micros, "
                       "r.vat_rate_micros, 0), COALESCE(r.doc_date, o.doc_date), COALESCE(v.base_cents, "
                       "d.vat_base_cents, 0), COALESCE(v.vat_cents, d.vat_amount_cents, 0), CASE WHEN o.id IS NULL THEN "
                       "1 WHEN d.storno_of = o.id AND o.related_doc_id IS NULL THEN -1 ELSE 0 END FROM %1 LEFT JOIN "
                       "vat_entries v ON v.document_id = d.id AND v.deal_code = 'OSS' WHERE d.kind = 'sell' AND "
                       "d.status = 'posted' AND %4 AND %2 IS NOT NULL")
            .arg(schemeDocuments(), schemeMark(QStringLiteral("oss_country")), schemeMark(QStringLiteral("oss_kind")),
                 VatService::reportedIn(QStringLiteral("d.id"))),
        {VatService::periodKey(year, from.month()), VatService::periodKey(year, to.month())});
    QMap<std::tuple<QString, QString, QString, qint64>, OssQuarterRow> groups;
    while (q.next()) {
        const QDate corrected = fromIsoDate(q.value(3).toString());
        QString corrects;
        // A key that sorts the quarter's own sales first, then corrections
        // by the quarter they correct.
        QString order;
        if (corrected.isValid() && corrected < from) {
            const int q0 = (corrected.month() + 2) / 3;
            corrects = QStringLiteral("%1/%2").arg(q0).arg(corrected.year());
            order = QStringLiteral("%1-%2").arg(corrected.year()).arg(q0);
        }
        const QString country = q.value(0).toString();
        const QString kind = q.value(1).toString();
        const qint64 rate = q.value(2).toLongLong();
        OssQuarterRow &row = groups[{order, country, kind, -rate}];
        row.country = country;
        row.kind = kind;
        row.rate = Decimal{rate};
        row.corrects = corrects;
        row.base += Money{q.value(4).toLongLong()};
        row.vat += Money{q.value(5).toLongLong()};
        row.count += corrects.isEmpty() ? q.value(6).toInt() : 1;
    }
    QList<OssQuarterRow> rows;
    for (const OssQuarterRow &row : std::as_const(groups)) {
        // A sale reversed within its quarter leaves nothing to declare.
        if (row.count != 0 || row.base.cents != 0 || row.vat.cents != 0)
            rows.append(row);
    }
    return rows;
}

} // namespace tolmo
