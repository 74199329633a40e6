#include "services/vat/OssService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/common/MemberStates.h"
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

QList<OssQuarterRow> OssService::quarter(int year, int quarter) const
{
    if (quarter < 1 || quarter > 4)
        return {};
    const QDate from(year, 3 * quarter - 2, 1);
    const QDate to = from.addMonths(3).addDays(-1);
    // A reversed sale and its storno leave the quarter together; a note
    // counts under its invoice's member state, also one saved before notes
    // carried it themselves.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(d.oss_country, r.oss_country), COALESCE(d.oss_kind, r.oss_kind, 'goods'), "
                       "COALESCE(d.vat_rate_micros, r.vat_rate_micros, 0), SUM(COALESCE(d.vat_base_cents, 0)), "
                       "SUM(COALESCE(d.vat_amount_cents, 0)), COUNT(*) FROM documents d LEFT JOIN documents r ON "
                       "r.id = d.related_doc_id AND d.kind = 'sell' WHERE d.doc_date BETWEEN ? AND ? AND d.status = "
                       "'posted' AND COALESCE(d.oss_country, r.oss_country) IS NOT NULL AND d.storno_of IS NULL AND "
                       "NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) GROUP BY 1, 2, 3 "
                       "ORDER BY 1, 2, 3 DESC"),
        {isoDate(from), isoDate(to)});
    QList<OssQuarterRow> rows;
    while (q.next()) {
        OssQuarterRow row;
        row.country = q.value(0).toString();
        row.kind = q.value(1).toString();
        row.rate = Decimal{q.value(2).toLongLong()};
        row.base = Money{q.value(3).toLongLong()};
        row.vat = Money{q.value(4).toLongLong()};
        row.count = q.value(5).toInt();
        rows.append(row);
    }
    return rows;
}

} // namespace tolmo
