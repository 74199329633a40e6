// Filing and unfiling a tax period, and the change of a posted document's
// deal afterwards.
#include "services/vat/VatService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/vat/VatRegistration.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

QString monthText(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

} // namespace

QString VatService::filedNote(int year, int month) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT filed_at, COALESCE(filed_by, '') FROM vat_periods "
                                         "WHERE year = ? AND month = ? AND filed_at IS NOT NULL"),
                          {year, month});
    if (!q.next())
        return QString();
    const QDateTime at = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
    return QStringLiteral("подадена на %1 от %2")
        .arg(at.date().toString(QStringLiteral("dd.MM.yyyy")), q.value(1).toString());
}

IdResult VatService::setFiled(int year, int month, bool filed, const QString &byUser) const
{
    const QString refused = access::denied(db, byUser, QStringLiteral("vat.post"));
    if (!refused.isEmpty())
        return IdResult::failure(refused);
    if (!QDate(year, month, 1).isValid())
        return IdResult::failure(QStringLiteral("Невалиден период."));
    try {
        const QString key = periodKey(year, month);
        if (isFiled(year, month) == filed)
            return IdResult::failure(filed ? QStringLiteral("Периодът вече е отбелязан като подаден.")
                                           : QStringLiteral("Периодът не е отбелязан като подаден."));
        if (filed) {
            const QString unregistered = VatRegistration(db).monthNote(year, month);
            if (!unregistered.isEmpty())
                return IdResult::failure(unregistered);
            const qint64 drafts =
                db.scalar(QStringLiteral("SELECT COUNT(DISTINCT v.document_id) FROM vat_entries v JOIN documents d "
                                         "ON d.id = v.document_id WHERE d.status = 'draft' AND v.period = ?"),
                          {key})
                    .toLongLong();
            if (drafts > 0)
                return IdResult::failure(
                    QStringLiteral("В периода има %1 чернови с ДДС. Осчетоводете ги или ги изтрийте.").arg(drafts));
        } else if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_filed_months WHERE ym > ?)"), {key})
                       .toBool()) {
            return IdResult::failure(QStringLiteral("Има по-късен подаден период. Отменете първо него."));
        }
        Transaction tx(db);
        if (filed) {
            db.exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at, filed_by) VALUES (?, ?, "
                                   "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), ?) ON CONFLICT (year, month) "
                                   "DO UPDATE SET filed_at = excluded.filed_at, filed_by = excluded.filed_by"),
                    {year, month, byUser});
            writeAudit(db, byUser, QStringLiteral("ДДС за %1 е отбелязан като подаден в НАП").arg(monthText(year, month)),
                       QStringLiteral("vat_period"));
        } else {
            db.exec(QStringLiteral("UPDATE vat_periods SET filed_at = NULL, filed_by = NULL WHERE year = ? AND month = ?"),
                    {year, month});
            writeAudit(db, byUser,
                       QStringLiteral("Отменено е отбелязването на ДДС за %1 като подаден").arg(monthText(year, month)),
                       QStringLiteral("vat_period"));
        }
        tx.commit();
        return IdResult::success();
    } catch (const DbError &error) {
        return IdResult::failure(error.message);
    }
}

IdResult VatService::reclassify(qint64 documentId, const QString &dealCode, const QString &byUser) const
{
    const QString refused = access::denied(db, byUser, QStringLiteral("vat.post"));
    if (!refused.isEmpty())
        return IdResult::failure(refused);
    try {
        const std::optional<VatDeal> wanted = deal(dealCode);
        if (!wanted || !wanted->active)
            return IdResult::failure(QStringLiteral("Изберете вид сделка."));
        const QList<VatEntry> list = entries(documentId);
        if (list.size() != 1)
            return IdResult::failure(QStringLiteral("Документът няма един запис по ДДС, чийто вид да се смени."));
        const VatEntry &entry = list.constFirst();
        const std::optional<VatDeal> old = deal(entry.dealCode);
        if (old && old->side != wanted->side)
            return IdResult::failure(
                QStringLiteral("Продажба не може да стане покупка и обратно: изберете вид от същия дневник."));
        if (wanted->rate && *wanted->rate != entry.rate)
            return IdResult::failure(QStringLiteral("„%1“ е със ставка %2 %, а документът е с %3 %. Сторнирайте "
                                                    "документа и го въведете наново.")
                                         .arg(wanted->name, wanted->rate->toString(), entry.rate.toString()));
        if (!wanted->rate && entry.vat.cents != 0 && !wanted->noCredit)
            return IdResult::failure(
                QStringLiteral("„%1“ е без ДДС, а документът има начислен данък.").arg(wanted->name));
        if (old && old->noCredit != wanted->noCredit && entry.vat.cents != 0)
            return IdResult::failure(QStringLiteral(
                "Правото на данъчен кредит променя контировката. Сторнирайте документа и го въведете наново."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_filed_months WHERE ym = ?)"), {entry.period})
                .toBool())
            return IdResult::failure(QStringLiteral("Данъчният период %1 е подаден в НАП.")
                                         .arg(entry.period.mid(5, 2) + QLatin1Char('.') + entry.period.left(4)));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE vat_entries SET deal_code = ?, source = 'user' WHERE document_id = ?"),
                {wanted->code, documentId});
        writeAudit(db, byUser,
                   QStringLiteral("Вид сделка по ЗДДС: „%1“ вместо „%2“").arg(wanted->name, old ? old->name : entry.dealCode),
                   QStringLiteral("document"), documentId);
        tx.commit();
        return IdResult::success(documentId);
    } catch (const DbError &error) {
        return IdResult::failure(error.message);
    }
}

} // namespace tolmo
