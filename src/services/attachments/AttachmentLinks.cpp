#include "services/attachments/AttachmentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/attachments/AttachmentStore.h"
#include "services/common/Access.h"

#include <QStringList>

namespace tolmo {

IdResult AttachmentService::add(const QString &name, const QByteArray &content, const QString &entity,
                                qint64 entityId, qint64 versionOf, const QString &source) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        static const QStringList entities = {QStringLiteral("document"), QStringLiteral("entry"),
                                             QStringLiteral("partner"), QStringLiteral("asset")};
        if (!entities.contains(entity) || entityId <= 0)
            return IdResult::failure(QStringLiteral("Няма запис, към който да се прикачи файлът."));
        // Only the last part of the name: a folder in it would say where the
        // file came from, not what it is.
        QString reduced = name;
        reduced.replace(QLatin1Char('\\'), QLatin1Char('/'));
        reduced = reduced.section(QLatin1Char('/'), -1).trimmed();
        if (reduced.isEmpty())
            return IdResult::failure(QStringLiteral("Файлът няма име."));
        if (content.isEmpty())
            return IdResult::failure(QStringLiteral("Файлът „%1“ е празен.").arg(reduced));
        if (content.size() > maxFileSize)
            return IdResult::failure(QStringLiteral("Файлът „%1“ е по-голям от 50 MB.").arg(reduced));
        if (versionOf > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM attachments WHERE id = ?)"), {versionOf}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв прикачен файл."));

        const QString sha = AttachmentStore::sha256(content);
        const IdResult stored = AttachmentStore(db).put(sha, content, QString());
        if (!stored.ok())
            return stored;

        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO attachments (sha256, file_name, size, note, version_of, source, added_by) "
                               "VALUES (?, ?, ?, '', ?, ?, ?)"),
                {sha, reduced, qint64(content.size()), versionOf > 0 ? QVariant(versionOf) : QVariant(),
                 source.isNull() ? QStringLiteral("") : source, user});
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        db.exec(QStringLiteral("INSERT INTO attachment_links (attachment_id, entity, entity_id) VALUES (?, ?, ?)"),
                {id, entity, entityId});
        writeAudit(db, user, QStringLiteral("Прикачен файл „%1“").arg(reduced), QStringLiteral("attachment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
