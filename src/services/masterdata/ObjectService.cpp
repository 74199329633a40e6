/*
 * Lists the company's objects and adds or changes them in the objects table. Saving runs the
 * access check and the checks of the input first, then writes the row and its audit entry in one
 * transaction. The fixed list of kinds serves both to show titles and to decide which kinds may be
 * stored.
 */
#include "services/masterdata/ObjectService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

ObjectService::ObjectService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

// The first of each pair is the key stored in the table, the second the title for the user.
// Changing a key would leave rows already stored with it without a title.
QList<QPair<QString, QString>> ObjectService::kinds()
{
    return {{QStringLiteral("office"), QStringLiteral("Офис")},
            {QStringLiteral("store"), QStringLiteral("Търговски обект")},
            {QStringLiteral("warehouse"), QStringLiteral("Склад")},
            {QStringLiteral("site"), QStringLiteral("Обект на изпълнение")},
            {QStringLiteral("other"), QStringLiteral("Друг")}};
}

// An unknown key comes back unchanged. save() relies on this to recognise it, so no kind may have
// a title equal to its key.
QString ObjectService::kindTitle(const QString &key)
{
    for (const auto &kind : kinds()) {
        if (kind.first == key)
            return kind.second;
    }
    return key;
}

QList<CompanyObject> ObjectService::objects() const
{
    QList<CompanyObject> list;
    // Active objects come first, since active is stored as 1 or 0, and each group is ordered by
    // code.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT id, code, name, kind, address, active FROM objects ORDER BY active DESC, code"));
    while (q.next())
        list.append(CompanyObject{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toString(), q.value(5).toInt() != 0});
    return list;
}

// Searches the full list, so each call reads the whole table; inactive objects are found too.
std::optional<CompanyObject> ObjectService::object(qint64 id) const
{
    for (const CompanyObject &o : objects()) {
        if (o.id == id)
            return o;
    }
    return std::nullopt;
}

// An id of 0 or below adds an object, a positive one changes the existing row. Success carries the
// row's id, which for a new object is known only after the insert.
IdResult ObjectService::save(const CompanyObject &input) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const bool isNew = input.id <= 0;
        // Saving over an id that is gone would report a change of nothing.
        if (!isNew
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM objects WHERE id = ?)"), {input.id}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв обект."));
        const QString code = input.code.trimmed();
        const QString name = input.name.simplified();
        if (code.isEmpty() || name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код и наименование на обекта."));
        // Refuses an empty kind as well, because kindTitle() returns that unchanged too.
        if (kindTitle(input.kind) == input.kind)
            return IdResult::failure(QStringLiteral("Изберете вид на обекта."));
        // Leaving out the object's own id lets it be saved again with its code unchanged. Inactive
        // objects still hold their codes.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM objects WHERE code = ? AND id <> ?)"),
                      {code, input.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има обект с код %1.").arg(code));

        const QString address = input.address.simplified();
        // Qt binds a null string as SQL NULL, so a missing address is turned into an empty text
        // first.
        const QVariantList values = {code, name, input.kind, address.isNull() ? QStringLiteral("") : address,
                                     input.active ? 1 : 0};
        Transaction tx(db);
        qint64 id = input.id;
        if (isNew) {
            QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO objects (code, name, kind, address, active) VALUES (?, ?, ?, ?, ?)"), values);
            // Taken before the audit entry is written, which needs the id of the new row.
            id = q.lastInsertId().toLongLong();
        } else {
            // The five values stand in the same order in both statements; the id follows as the
            // sixth, for the WHERE clause.
            QVariantList withId = values;
            withId << id;
            db.exec(QStringLiteral("UPDATE objects SET code = ?, name = ?, kind = ?, address = ?, active = ? WHERE id = ?"),
                    withId);
        }
        writeAudit(db, user,
                   QStringLiteral("%1 обект %2 %3")
                       .arg(isNew ? QStringLiteral("Добавен") : QStringLiteral("Променен"), code, name),
                   QStringLiteral("object"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
