#include "AuditLog.h"

#include "AuditCapture.h"
#include "Database.h"
#include "data/KeptStatements.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tolmo {

void writeAudit(const Database &db, const QString &user, const QString &action, const QString &entity,
                qint64 entityId, const QString &note)
{
    QString details = audit::takePending(db, 20);
    if (!note.isEmpty()) {
        QJsonObject object = details.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(details.toUtf8()).object();
        object.insert(QStringLiteral("note"), note);
        details = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    keptExec(db, QStringLiteral("INSERT INTO audit_log (user_name, action, entity, entity_id, details) "
                           "VALUES (?, ?, ?, ?, ?)"),
            // A null text would bind as NULL; the log keeps an empty name instead.
            {user.isNull() ? QStringLiteral("") : user, action.isNull() ? QStringLiteral("") : action, entity.isEmpty() ? QVariant() : QVariant(entity),
             entityId < 1 ? QVariant() : QVariant(entityId), details.isEmpty() ? QVariant() : QVariant(details)});
}

} // namespace tolmo
