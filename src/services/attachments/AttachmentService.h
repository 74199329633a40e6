#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QString>

namespace tolmo {
class Database;

// Files attached to the company's records, and the inbox of files not yet
// attached to anything, fed by hand and from the watched folder.
class AttachmentService {
public:
    AttachmentService(const Database &db, QString user);

    // A new attachment of the inbox (no link): the content into the store
    // first, then its record. Needs "ops.enter"; id = the new attachment.
    IdResult addToInbox(const QString &name, const QByteArray &content, const QString &source) const;

    // A file attached to one record ("document", "entry", "partner" or
    // "asset"): the content into the store, then its record and its link.
    // `versionOf` names the earlier version it replaces; 0 = none. Needs
    // "ops.enter"; id = the new attachment.
    IdResult add(const QString &name, const QByteArray &content, const QString &entity, qint64 entityId,
                 qint64 versionOf, const QString &source) const;

    // The setting "attachments.watch_folder"; empty when none.
    QString watchFolder() const;
    // Every new file of the watched folder into the inbox, each then moved
    // into its subfolder "Обработени"; id = the number of files taken in.
    IdResult scanWatchFolder() const;

    // Distinct contents of attachments not destroyed that the store lacks.
    qint64 missingContent() const;

    static constexpr qint64 maxFileSize = 52428800; // 50 MB

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
