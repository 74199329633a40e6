#include "services/attachments/AttachmentStore.h"

#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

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

// The connection of the batch open for a store file, by its path. A
// connection serves only the thread that opened it, so each thread has its
// own batches: a scan beside the window never lends its connection to the
// window.
QHash<QString, QString> &storeBatches()
{
    thread_local QHash<QString, QString> batches;
    return batches;
}

// The search index: every distinct run of one, two and three characters of
// a text, each packed into one integer (21 bits per code point, a missing
// place filled with a value no code point has). A term of up to three
// characters is one such run; a longer one is found through its runs of
// three and then confirmed against the text itself.
constexpr quint64 gramGap = 0x1FFFFF;
// Runs one text may put in the index. Words of any language stay far below
// it; a text past it (random characters of a large script) is indexed by
// one mark alone and always read by the search, which stays exact.
constexpr qsizetype maxGramsPerText = 50000;
// That mark: no run packs to a negative number.
constexpr qint64 unindexedGram = -1;

quint64 gramOf(const uint *points, int length)
{
    quint64 gram = 0;
    for (int i = 0; i < 3; ++i)
        gram |= quint64(i < length ? points[i] : gramGap) << (21 * i);
    return gram;
}

// The runs of a text; none when it has more than the index takes.
std::optional<QSet<quint64>> textGrams(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    QSet<quint64> grams;
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (int n = 1; n <= 3 && i + n <= points.size(); ++n)
            grams.insert(gramOf(points.constData() + i, n));
        if (grams.size() > maxGramsPerText)
            return std::nullopt;
    }
    return grams;
}

// The runs a text holding `term` must hold: the term itself when short, else
// its runs of three.
QSet<quint64> termGrams(const QString &term)
{
    const QList<uint> points = term.toUcs4();
    QSet<quint64> grams;
    if (points.size() <= 3) {
        if (!points.isEmpty())
            grams.insert(gramOf(points.constData(), int(points.size())));
        return grams;
    }
    for (qsizetype i = 0; i + 3 <= points.size(); ++i)
        grams.insert(gramOf(points.constData() + i, 3));
    return grams;
}

QString refusedText(const QString &problem)
{
    return QStringLiteral("Хранилището на прикачените файлове не е във вида, в който програмата го пази: %1. "
                          "Върнете файла от архив.")
        .arg(problem);
}

bool execStore(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = driverMessage(q.lastError());
    return false;
}

// The runs of the text of one content, under its key, replacing what was
// indexed for it before.
bool indexStoreText(const QSqlDatabase &db, const QString &sha, const QString &text, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO blob_keys (sha256) VALUES (?) ON CONFLICT (sha256) DO NOTHING"))) {
        *error = driverMessage(q.lastError());
        return false;
    }
    q.addBindValue(sha);
    if (!q.exec() || !q.prepare(QStringLiteral("SELECT id FROM blob_keys WHERE sha256 = ?"))) {
        *error = driverMessage(q.lastError());
        return false;
    }
    q.addBindValue(sha);
    if (!q.exec() || !q.next()) {
        *error = driverMessage(q.lastError());
        return false;
    }
    const qint64 key = q.value(0).toLongLong();
    q.finish();
    if (!q.prepare(QStringLiteral("DELETE FROM blob_grams WHERE key = ?"))) {
        *error = driverMessage(q.lastError());
        return false;
    }
    q.addBindValue(key);
    if (!q.exec() || !q.prepare(QStringLiteral("INSERT INTO blob_grams (gram, key) VALUES (?, ?)"))) {
        *error = driverMessage(q.lastError());
        return false;
    }
    const std::optional<QSet<quint64>> grams = textGrams(text);
    const QList<qint64> rows = grams ? QList<qint64>(grams->cbegin(), grams->cend()) : QList<qint64>{unindexedGram};
    for (const qint64 gram : rows) {
        q.bindValue(0, gram);
        q.bindValue(1, key);
        if (!q.exec()) {
            *error = driverMessage(q.lastError());
            return false;
        }
    }
    return true;
}

// A store written before the index had one gets it the first time it is
// opened.
bool createStoreIndex(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (!execStore(q, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'blob_keys'"), error))
        return false;
    if (q.next())
        return true;
    q.finish();
    if (!execStore(q, QStringLiteral("SAVEPOINT store_index"), error))
        return false;
    const QStringList &schema = files::storeSchemaStatements();
    const bool built = execStore(q, schema.at(1), error) && execStore(q, schema.at(2), error)
        && execStore(q, schema.at(3), error) && [&] {
               QSqlQuery texts(db);
               texts.setForwardOnly(true);
               if (!execStore(texts, QStringLiteral("SELECT sha256, text FROM blobs"), error))
                   return false;
               while (texts.next()) {
                   if (!indexStoreText(db, texts.value(0).toString(), texts.value(1).toString(), error))
                       return false;
               }
               return true;
           }();
    if (!built) {
        q.exec(QStringLiteral("ROLLBACK TO store_index"));
        q.exec(QStringLiteral("RELEASE store_index"));
        return false;
    }
    return execStore(q, QStringLiteral("RELEASE store_index"), error);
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
        // Before any connection, as for the company file: a pipe under the
        // store's name or beside it would hold the first read for ever.
        if (const QString name = files::storeNameProblem(path); !name.isEmpty()) {
            error = refusedText(name);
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
        // Each time the program opens the store, its schema is compared
        // with the program's exact SQL, with the store's own schema
        // untrusted: a trigger of somebody's would run at every attachment
        // saved, a CHECK at every row written.
        if (const QString problem = files::storeSchemaProblem(db); !problem.isEmpty()) {
            error = refusedText(problem);
            return;
        }
        QSqlQuery q(db);
        // Freed pages are overwritten with zeros: a destroyed content must
        // not be readable from the file afterwards.
        if (!q.exec(QStringLiteral("PRAGMA secure_delete = ON"))) {
            error = driverMessage(q.lastError());
            return;
        }
        if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'blobs'"))) {
            error = driverMessage(q.lastError());
            return;
        }
        const bool made = q.next();
        q.finish();
        if (!made && !q.exec(files::storeSchemaStatements().constFirst())) {
            error = driverMessage(q.lastError());
            return;
        }
        if (!createStoreIndex(db, &error))
            return;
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

AttachmentStore AttachmentStore::ofCompanyFile(const QString &companyPath)
{
    AttachmentStore store;
    store.path = pathFor(companyPath);
    return store;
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
    return write(sha, &content, &text);
}

IdResult AttachmentStore::putContent(const QString &sha, const QByteArray &content) const
{
    return write(sha, &content, nullptr);
}

IdResult AttachmentStore::setText(const QString &sha, const QString &text) const
{
    return write(sha, nullptr, &text);
}

IdResult AttachmentStore::write(const QString &sha, const QByteArray *content, const QString *text) const
{
    const QString stored = text && !text->isNull() ? *text : QStringLiteral("");
    const QString notHeld = QStringLiteral("Съдържанието не е в хранилището.");
    if (path.isEmpty()) {
        QHash<QString, MemoryBlob> &blobs = memoryStores()[memoryKey];
        const auto found = blobs.find(sha);
        if (found == blobs.end()) {
            if (!content)
                return IdResult::failure(notHeld);
            blobs.insert(sha, MemoryBlob{*content, stored});
        } else if (text) {
            found->text = stored;
        }
        return IdResult::success();
    }
    StoreConnection connection(path, content != nullptr);
    if (!connection.ok)
        return IdResult::failure(
            QStringLiteral("Хранилището за прикачени файлове не може да бъде отворено: %1").arg(connection.error));
    QSqlQuery q(connection.handle());
    QString error;
    if (!execStore(q, QStringLiteral("SAVEPOINT store_put"), &error))
        return IdResult::failure(QStringLiteral("Файлът не може да бъде записан в хранилището: %1").arg(error));
    // The content, its text and the text's index change together or not at
    // all; the same text again leaves the index as it is.
    bool done = q.prepare(QStringLiteral("SELECT text FROM blobs WHERE sha256 = ?"));
    q.addBindValue(sha);
    done = done && q.exec();
    const bool held = done && q.next();
    const bool sameText = held && q.value(0).toString() == stored;
    q.finish();
    if (done && !held && !content) {
        execStore(q, QStringLiteral("RELEASE store_put"), &error);
        return IdResult::failure(notHeld);
    }
    if (done && !held) {
        done = q.prepare(QStringLiteral("INSERT INTO blobs (sha256, size, data, text) VALUES (?, ?, ?, ?)"));
        if (done) {
            q.addBindValue(sha);
            q.addBindValue(qint64(content->size()));
            q.addBindValue(*content);
            q.addBindValue(stored);
            done = q.exec();
        }
    } else if (done && text && !sameText) {
        done = q.prepare(QStringLiteral("UPDATE blobs SET text = ? WHERE sha256 = ?"));
        if (done) {
            q.addBindValue(stored);
            q.addBindValue(sha);
            done = q.exec();
        }
    }
    if (!done)
        error = driverMessage(q.lastError());
    const bool reindex = text && !sameText;
    done = done && (!reindex || indexStoreText(connection.handle(), sha, stored, &error));
    if (!done) {
        QSqlQuery undo(connection.handle());
        undo.exec(QStringLiteral("ROLLBACK TO store_put"));
        undo.exec(QStringLiteral("RELEASE store_put"));
        return IdResult::failure(QStringLiteral("Файлът не може да бъде записан в хранилището: %1").arg(error));
    }
    if (!execStore(q, QStringLiteral("RELEASE store_put"), &error))
        return IdResult::failure(QStringLiteral("Файлът не може да бъде записан в хранилището: %1").arg(error));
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

QStringList AttachmentStore::held(const QStringList &shas) const
{
    QStringList found;
    if (shas.isEmpty())
        return found;
    if (path.isEmpty()) {
        for (const QString &sha : shas) {
            if (exists(sha))
                found << sha;
        }
        return found;
    }
    if (!QFile::exists(path))
        return found;
    StoreConnection connection(path, false);
    if (!connection.ok)
        return found;
    QSqlQuery q(connection.handle());
    if (!q.prepare(QStringLiteral("SELECT 1 FROM blobs WHERE sha256 = ?"))) {
        qWarning("Attachment store query failed: %s", qUtf8Printable(driverMessage(q.lastError())));
        return found;
    }
    for (const QString &sha : shas) {
        q.bindValue(0, sha);
        if (!q.exec()) {
            qWarning("Attachment store query failed: %s", qUtf8Printable(driverMessage(q.lastError())));
            return found;
        }
        if (q.next())
            found << sha;
        q.finish();
    }
    return found;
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
    // The key is the content's hash: bytes that do not hash to it are not
    // the file that was attached (a store edited elsewhere) and are never
    // served as it.
    const QByteArray content = q.value(0).toByteArray();
    if (q.value(0).isNull() || sha256(content) != sha) {
        qWarning("Attachment %s in the store does not match its hash; it is not served.", qUtf8Printable(sha));
        return std::nullopt;
    }
    return content;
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
    QString failure;
    if (!execStore(q, QStringLiteral("SAVEPOINT store_remove"), &failure)) {
        if (error)
            *error = failure;
        return false;
    }
    // The index of the text goes with the content: its runs of characters
    // would otherwise tell what the destroyed file said.
    bool done = q.prepare(QStringLiteral("DELETE FROM blob_grams WHERE key IN (SELECT id FROM blob_keys WHERE sha256 = ?)"));
    if (done) {
        q.addBindValue(sha);
        done = q.exec();
    }
    done = done && q.prepare(QStringLiteral("DELETE FROM blob_keys WHERE sha256 = ?"));
    if (done) {
        q.addBindValue(sha);
        done = q.exec();
    }
    done = done && q.prepare(QStringLiteral("DELETE FROM blobs WHERE sha256 = ?"));
    if (done) {
        q.addBindValue(sha);
        done = q.exec();
    }
    if (!done) {
        failure = driverMessage(q.lastError());
        QSqlQuery undo(connection.handle());
        undo.exec(QStringLiteral("ROLLBACK TO store_remove"));
        undo.exec(QStringLiteral("RELEASE store_remove"));
        if (error)
            *error = failure;
        return false;
    }
    q.finish();
    if (!execStore(q, QStringLiteral("RELEASE store_remove"), &failure)) {
        if (error)
            *error = failure;
        return false;
    }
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
    // The index narrows the texts to those holding every run of the terms;
    // only those are then read. A few runs narrow enough, and keep the
    // statement small whatever the terms.
    QList<quint64> grams;
    for (const QString &term : terms) {
        for (const quint64 gram : termGrams(term)) {
            if (grams.size() < 24 && !grams.contains(gram))
                grams.append(gram);
        }
    }
    if (grams.isEmpty())
        return found;
    // Texts past the index's bound may hold any run: they are always read.
    bool unindexed = false;
    {
        QSqlQuery marked(connection.handle());
        if (!marked.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM blob_grams WHERE gram = ?)")))
            return found;
        marked.addBindValue(unindexedGram);
        if (!marked.exec() || !marked.next())
            return found;
        unindexed = marked.value(0).toBool();
    }
    // The rarest runs narrow the most; a run most texts hold costs more to
    // intersect than to check in the texts themselves. A run no text holds
    // leaves only the texts past the bound.
    QList<QPair<qint64, quint64>> counted;
    bool noneIndexed = false;
    {
        QSqlQuery count(connection.handle());
        if (!count.prepare(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM blob_grams WHERE gram = ? LIMIT 1000)")))
            return found;
        for (const quint64 gram : grams) {
            count.bindValue(0, qint64(gram));
            if (!count.exec() || !count.next())
                return found;
            const qint64 holders = count.value(0).toLongLong();
            if (holders == 0) {
                noneIndexed = true;
                break;
            }
            counted.append({holders, gram});
        }
    }
    if (noneIndexed && !unindexed)
        return found;
    std::sort(counted.begin(), counted.end());
    grams.clear();
    for (const QPair<qint64, quint64> &run : counted) {
        if (noneIndexed || (!grams.isEmpty() && (grams.size() >= 3 || run.first >= 1000)))
            break;
        grams.append(run.second);
    }
    QStringList narrowed;
    for (qsizetype i = 0; i < grams.size(); ++i)
        narrowed.append(QStringLiteral("SELECT key FROM blob_grams WHERE gram = ?"));
    QStringList candidates;
    if (!narrowed.isEmpty())
        candidates.append(QStringLiteral("k.id IN (%1)").arg(narrowed.join(QStringLiteral(" INTERSECT "))));
    if (unindexed)
        candidates.append(QStringLiteral("k.id IN (SELECT key FROM blob_grams WHERE gram = ?)"));
    // CROSS JOIN keeps the keys first: the texts are read only for them.
    QString sql = QStringLiteral("SELECT b.sha256 FROM blob_keys k CROSS JOIN blobs b ON b.sha256 = k.sha256 "
                                 "WHERE (%1)")
                      .arg(candidates.join(QStringLiteral(" OR ")));
    for (qsizetype i = 0; i < terms.size(); ++i)
        sql += QStringLiteral(" AND instr(b.text, ?) > 0");
    QSqlQuery q(connection.handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return found;
    for (const quint64 gram : grams)
        q.addBindValue(qint64(gram));
    if (unindexed)
        q.addBindValue(unindexedGram);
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
