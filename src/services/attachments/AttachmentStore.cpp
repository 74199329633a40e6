#include "services/attachments/AttachmentStore.h"

#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tolmo {

namespace {

QAtomicInteger<quint64> connectionCounter;

// Contents of in-memory companies, by the company's connection name.
QHash<QString, QHash<QString, QByteArray>> &memoryStores()
{
    static QHash<QString, QHash<QString, QByteArray>> stores;
    return stores;
}

// One connection for one call; closed and removed however the call ends.
class StoreConnection {
public:
    StoreConnection(const QString &path, bool create)
        : name(QStringLiteral("bmk-files-%1").arg(connectionCounter.fetchAndAddOrdered(1)))
    {
        if (!create && !QFile::exists(path)) {
            error = QStringLiteral("Хранилището на прикачените файлове липсва.");
            return;
        }
        // As private as the company file it belongs to.
        if (create)
            files::createPrivateFile(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = driverMessage(db.lastError());
            return;
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS blobs (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, "
                                   "data BLOB NOT NULL, text TEXT NOT NULL DEFAULT '') WITHOUT ROWID"))) {
            error = driverMessage(q.lastError());
            return;
        }
        ok = true;
    }
    ~StoreConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase handle() const { return QSqlDatabase::database(name, false); }

    QString name;
    QString error;
    bool ok = false;
};

} // namespace

AttachmentStore::AttachmentStore(const Database &db)
{
    if (db.path.isEmpty() || db.path == QLatin1String(":memory:"))
        memoryKey = db.connectionName;
    else
        path = pathFor(db.path);
}

QString AttachmentStore::pathFor(const QString &companyPath)
{
    return files::attachmentStorePath(companyPath);
}

QString AttachmentStore::sha256(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

IdResult AttachmentStore::put(const QString &sha, const QByteArray &content, const QString &text) const
{
    if (path.isEmpty()) {
        memoryStores()[memoryKey].insert(sha, content);
        return IdResult::success();
    }
    StoreConnection connection(path, true);
    if (!connection.ok)
        return IdResult::failure(connection.error);
    QSqlQuery q(connection.handle());
    if (!q.prepare(QStringLiteral("INSERT OR IGNORE INTO blobs (sha256, size, data, text) VALUES (?, ?, ?, ?)")))
        return IdResult::failure(driverMessage(q.lastError()));
    q.addBindValue(sha);
    q.addBindValue(qint64(content.size()));
    q.addBindValue(content);
    q.addBindValue(text.isNull() ? QStringLiteral("") : text);
    if (!q.exec())
        return IdResult::failure(driverMessage(q.lastError()));
    return IdResult::success();
}

bool AttachmentStore::exists(const QString &sha) const
{
    if (path.isEmpty())
        return memoryStores().value(memoryKey).contains(sha);
    StoreConnection connection(path, false);
    if (!connection.ok)
        return false;
    QSqlQuery q(connection.handle());
    // A store that cannot be asked answers "not there", but never silently:
    // the reason is in the log.
    if (!q.prepare(QStringLiteral("SELECT 1 FROM blobs WHERE sha256 = ?"))) {
        qWarning("Attachment store query failed: %s", qUtf8Printable(driverMessage(q.lastError())));
        return false;
    }
    q.addBindValue(sha);
    if (!q.exec()) {
        qWarning("Attachment store query failed: %s", qUtf8Printable(driverMessage(q.lastError())));
        return false;
    }
    return q.next();
}

} // namespace tolmo
