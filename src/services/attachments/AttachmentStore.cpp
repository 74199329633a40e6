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

struct MemoryBlob {
    QByteArray content;
    QString text;
};

// Contents of in-memory companies, by the company's connection name.
QHash<QString, QHash<QString, MemoryBlob>> &memoryStores()
{
    static QHash<QString, QHash<QString, MemoryBlob>> stores;
    return stores;
}

// The connection of the batch open for a store file, by its path.
QHash<QString, QString> &storeBatches()
{
    static QHash<QString, QString> batches;
    return batches;
}

// One connection for one call; closed and removed however the call ends.
// Inside a batch, the batch's own connection, left open for it.
class StoreConnection {
public:
    StoreConnection(const QString &path, bool create)
        : name(QStringLiteral("bmk-files-%1").arg(connectionCounter.fetchAndAddOrdered(1)))
    {
        const auto batch = storeBatches().constFind(path);
        if (batch != storeBatches().constEnd()) {
            name = *batch;
            borrowed = true;
            ok = true;
            return;
        }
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
        // Freed pages are overwritten with zeros: a destroyed content must
        // not be readable from the file afterwards.
        if (!q.exec(QStringLiteral("PRAGMA secure_delete = ON"))) {
            error = driverMessage(q.lastError());
            return;
        }
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS blobs (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, "
                                   "data BLOB NOT NULL, text TEXT NOT NULL DEFAULT '') WITHOUT ROWID"))) {
            error = driverMessage(q.lastError());
            return;
        }
        ok = true;
    }
    ~StoreConnection()
    {
        if (borrowed)
            return;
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
    bool borrowed = false;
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
        QHash<QString, MemoryBlob> &blobs = memoryStores()[memoryKey];
        const auto found = blobs.find(sha);
        if (found != blobs.end())
            found->text = text.isNull() ? QStringLiteral("") : text;
        else
            blobs.insert(sha, MemoryBlob{content, text.isNull() ? QStringLiteral("") : text});
        return IdResult::success();
    }
    StoreConnection connection(path, true);
    if (!connection.ok)
        return IdResult::failure(
            QStringLiteral("Хранилището за прикачени файлове не може да бъде отворено: %1").arg(connection.error));
    QSqlQuery q(connection.handle());
    if (!q.prepare(QStringLiteral("INSERT INTO blobs (sha256, size, data, text) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (sha256) DO UPDATE SET text = excluded.text")))
        return IdResult::failure(
            QStringLiteral("Файлът не може да бъде записан в хранилището: %1").arg(driverMessage(q.lastError())));
    q.addBindValue(sha);
    q.addBindValue(qint64(content.size()));
    q.addBindValue(content);
    q.addBindValue(text.isNull() ? QStringLiteral("") : text);
    if (!q.exec())
        return IdResult::failure(
            QStringLiteral("Файлът не може да бъде записан в хранилището: %1").arg(driverMessage(q.lastError())));
    return IdResult::success();
}

bool AttachmentStore::exists(const QString &sha) const
{
    if (path.isEmpty()) {
        const auto stores = memoryStores().constFind(memoryKey);
        return stores != memoryStores().constEnd() && stores->contains(sha);
    }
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

AttachmentStore::Batch::Batch(const AttachmentStore &store) : path(store.path)
{
    if (path.isEmpty() || storeBatches().contains(path))
        return;
    StoreConnection connection(path, true);
    if (!connection.ok)
        return;
    QSqlQuery q(connection.handle());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
    // The connection now belongs to the batch.
    name = connection.name;
    connection.borrowed = true;
    storeBatches().insert(path, name);
    open = true;
}

AttachmentStore::Batch::~Batch()
{
    if (!open)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    storeBatches().remove(path);
    QSqlDatabase::removeDatabase(name);
}

bool AttachmentStore::Batch::commit()
{
    if (!open)
        return true;
    bool committed = false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        committed = db.isValid() && QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        if (db.isValid())
            db.close();
    }
    storeBatches().remove(path);
    QSqlDatabase::removeDatabase(name);
    open = false;
    return committed;
}

bool AttachmentStore::storeExists() const
{
    if (path.isEmpty())
        return memoryStores().contains(memoryKey);
    return QFile::exists(path);
}

std::optional<QByteArray> AttachmentStore::get(const QString &sha) const
{
    if (path.isEmpty()) {
        const auto stores = memoryStores().constFind(memoryKey);
        if (stores == memoryStores().constEnd() || !stores->contains(sha))
            return std::nullopt;
        return stores->value(sha).content;
    }
    StoreConnection connection(path, false);
    if (!connection.ok)
        return std::nullopt;
    QSqlQuery q(connection.handle());
    if (!q.prepare(QStringLiteral("SELECT data FROM blobs WHERE sha256 = ?")))
        return std::nullopt;
    q.addBindValue(sha);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

bool AttachmentStore::remove(const QString &sha, QString *error) const
{
    if (path.isEmpty()) {
        memoryStores()[memoryKey].remove(sha);
        return true;
    }
    if (!QFile::exists(path))
        return true;
    StoreConnection connection(path, false);
    if (!connection.ok) {
        // A store that cannot be opened still holds what it held: the
        // content is not gone, so nothing may be reported as destroyed.
        if (error)
            *error = connection.error;
        return false;
    }
    QSqlQuery q(connection.handle());
    if (!q.prepare(QStringLiteral("DELETE FROM blobs WHERE sha256 = ?"))) {
        if (error)
            *error = driverMessage(q.lastError());
        return false;
    }
    q.addBindValue(sha);
    if (!q.exec()) {
        if (error)
            *error = driverMessage(q.lastError());
        return false;
    }
    q.finish();
    // Only an answer that the row is gone counts.
    QSqlQuery check(connection.handle());
    if (!check.prepare(QStringLiteral("SELECT 1 FROM blobs WHERE sha256 = ?"))) {
        if (error)
            *error = driverMessage(check.lastError());
        return false;
    }
    check.addBindValue(sha);
    if (!check.exec() || check.next()) {
        if (error)
            *error = check.lastError().isValid() ? driverMessage(check.lastError())
                                                 : QStringLiteral("Съдържанието е още в хранилището.");
        return false;
    }
    return true;
}

QStringList AttachmentStore::search(const QStringList &terms) const
{
    QStringList found;
    if (terms.isEmpty())
        return found;
    if (path.isEmpty()) {
        const auto stores = memoryStores().constFind(memoryKey);
        if (stores == memoryStores().constEnd())
            return found;
        for (auto it = stores->constBegin(); it != stores->constEnd(); ++it) {
            bool all = true;
            for (const QString &term : terms)
                all = all && it->text.contains(term, Qt::CaseSensitive);
            if (all)
                found.append(it.key());
        }
        return found;
    }
    StoreConnection connection(path, false);
    if (!connection.ok)
        return found;
    QString sql = QStringLiteral("SELECT sha256 FROM blobs WHERE 1 = 1");
    for (qsizetype i = 0; i < terms.size(); ++i)
        sql += QStringLiteral(" AND instr(text, ?) > 0");
    QSqlQuery q(connection.handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return found;
    for (const QString &term : terms)
        q.addBindValue(term);
    if (!q.exec())
        return found;
    while (q.next())
        found.append(q.value(0).toString());
    return found;
}

bool AttachmentStore::copyTo(const QString &target, QString *error) const
{
    if (path.isEmpty() || !QFile::exists(path))
        return true;
    QFile::remove(target);
    if (!QFile::copy(path, target)) {
        if (error)
            *error = QStringLiteral("Хранилището за прикачени файлове не може да бъде копирано в %1.").arg(target);
        return false;
    }
    return true;
}

} // namespace tolmo
