#include "services/masterdata/UnitService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

UnitService::UnitService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<Unit> UnitService::units(bool activeOnly) const
{
    QList<Unit> list;
    QSqlQuery q = db.exec(activeOnly ? QStringLiteral("SELECT code, name, active FROM units WHERE active = 1 ORDER BY rowid")
                                     : QStringLiteral("SELECT code, name, active FROM units ORDER BY rowid"));
    while (q.next())
        list.append(Unit{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0});
    return list;
}

IdResult UnitService::save(const Unit &unit, bool isNew) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = unit.code.trimmed();
        const QString name = unit.name.simplified();
        bool blank = false;
        for (const QChar ch : code)
            blank = blank || ch.isSpace();
        if (code.isEmpty() || code.size() > 10 || blank)
            return IdResult::failure(QStringLiteral("Означението е до 10 знака без интервали, например „бр“ или „кг“."));
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на мярката."));
        const bool exists =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM units WHERE code = ?)"), {code}).toBool();
        if (isNew && exists)
            return IdResult::failure(QStringLiteral("Вече има мярка „%1“.").arg(code));
        if (!isNew && !exists)
            return IdResult::failure(QStringLiteral("Няма мярка „%1“.").arg(code));

        Transaction tx(db);
        if (isNew)
            db.exec(QStringLiteral("INSERT INTO units (code, name, active) VALUES (?, ?, ?)"),
                    {code, name, unit.active ? 1 : 0});
        else
            db.exec(QStringLiteral("UPDATE units SET name = ?, active = ? WHERE code = ?"),
                    {name, unit.active ? 1 : 0, code});
        writeAudit(db, user,
                   QStringLiteral("%1 мерна единица %2 (%3)")
                       .arg(isNew ? QStringLiteral("Добавена") : QStringLiteral("Променена"), code, name),
                   QStringLiteral("unit"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
