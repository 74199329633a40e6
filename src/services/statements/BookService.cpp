#include "services/statements/BookService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/common/LaterVersion.h"

namespace tolmo {

BookService::BookService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString BookService::secondBasis() const
{
    return CompanyService(db).info().accountingBasis == QStringLiteral("МСС") ? QStringLiteral("НСС")
                                                                            : QStringLiteral("МСС");
}

bool BookService::kept() const
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'books.second'")).toString()
        == QLatin1String("1");
}

IdResult BookService::setKept(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!on && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM book_adjustments)")).toBool())
            return IdResult::failure(QStringLiteral("Втората книга има корекции и не може да бъде изключена."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('books.second', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Включена втора книга по %1").arg(secondBasis())
                      : QStringLiteral("Изключена втора книга"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult BookService::closeYear(int year) const
{
    Q_UNUSED(year)
    return laterVersion();
}

IdResult BookService::reverse(qint64 id) const
{
    Q_UNUSED(id)
    return laterVersion();
}

} // namespace tolmo
