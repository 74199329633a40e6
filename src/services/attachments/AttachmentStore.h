#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QString>

namespace tolmo {
class Database;

// The contents of attached files, kept outside the company database in a
// second SQLite file beside it ("<company file>-files"), one row per distinct
// content found by its SHA-256. A company held in memory gets a store in
// memory for the life of the process. No connection outlives a call.
class AttachmentStore {
public:
    explicit AttachmentStore(const Database &db);

    static QString pathFor(const QString &companyPath);
    // 64 lower-case hex digits.
    static QString sha256(const QByteArray &content);

    // Stores the content under its hash; an existing content stays. Error
    // text on failure.
    IdResult put(const QString &sha, const QByteArray &content, const QString &text) const;
    bool exists(const QString &sha) const;

private:
    QString path;      // file mode
    QString memoryKey; // memory mode
};

} // namespace tolmo
