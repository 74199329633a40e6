#pragma once

#include "data/AuditCapture.h"
#include "data/Database.h"

#include <QString>
#include <memory>

namespace tolmo::test {

// An empty company with its chief accountant (login "chief", "Главна") and
// one more user. The audit rows of that set-up are taken, so a test sees
// only the rows its own work wrote.
inline std::unique_ptr<Database> companyWithChief(const QString &login, const QString &fullName, const QString &role)
{
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                            "'chief_accountant'), (?, ?, ?)"),
             {login, fullName, role});
    audit::takePending(*db, 20);
    return db;
}

// The newest audit row as "action|entity|entity id", "-" for a row without an id.
inline QString lastAuditRow(const Database &db)
{
    return db
        .scalar(QStringLiteral("SELECT action || '|' || entity || '|' || COALESCE(entity_id, '-') "
                               "FROM audit_log ORDER BY id DESC LIMIT 1"))
        .toString();
}

} // namespace tolmo::test
