#include "services/statements/StatementForms.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

namespace tolmo {

StatementForms::StatementForms(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

bool StatementForms::shortForm() const
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'statements.short'")).toString()
        == QLatin1String("1");
}

IdResult StatementForms::setShortForm(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fs.close"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('statements.short', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Отчетите се показват по раздели и групи")
                      : QStringLiteral("Отчетите се показват в пълната си форма"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult StatementForms::removeMap(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM form_map WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрита връзка сметки–редове"), QStringLiteral("form_map"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
