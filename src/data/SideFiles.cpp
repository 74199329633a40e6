// The files that lie beside a company file: SQLite's journal, log and index
// of the log, and the attachment store with its schema.
#include "CompanyFiles.h"

#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tolmo::files {

namespace {

// What a name beside the file is instead of a plain file of its own; empty
// when it is one or is not there.
QString oddKind(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("връзка към друг файл");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("именуван канал");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("гнездо за връзка между програми");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("устройство");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("папка");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("нещо друго");
    // A second name of another file: what SQLite writes into it lands in
    // that file too.
    if (st.st_nlink > 1)
        return QStringLiteral("второ име на друг файл");
    return {};
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("връзка към друг файл");
    if (info.exists() && info.isDir())
        return QStringLiteral("папка");
    if (info.exists() && !info.isFile())
        return QStringLiteral("нещо друго");
    return {};
#endif
}

std::atomic<int> storeCheckCounter{0};

struct StoreObject {
    QString type;
    QString table;
    QString sql; // null for an index SQLite makes for a constraint
    bool operator==(const StoreObject &other) const = default;
};

using StoreObjects = QMap<QString, StoreObject>; // by name

StoreObjects storeObjects(const QSqlDatabase &store, QString *error)
{
    StoreObjects objects;
    QSqlQuery q(store);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        *error = driverMessage(q.lastError());
        return {};
    }
    while (q.next())
        objects.insert(q.value(1).toString(),
                       StoreObject{q.value(0).toString(), q.value(2).toString(), q.value(3).toString()});
    return objects;
}

// What the statements make, read back from a store made of them in memory:
// SQLite keeps a statement's text in its own form, and that form is what a
// store holds.
const StoreObjects &referenceStore(qsizetype statements)
{
    static const auto made = [](qsizetype count) {
        const QString name = QStringLiteral("tolmo-store-reference-%1").arg(storeCheckCounter.fetch_add(1));
        StoreObjects objects;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (db.open()) {
                QSqlQuery q(db);
                for (qsizetype i = 0; i < count; ++i)
                    q.exec(storeSchemaStatements().at(i));
                QString error;
                objects = storeObjects(db, &error);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return objects;
    };
    static const StoreObjects first = made(1);
    static const StoreObjects whole = made(storeSchemaStatements().size());
    return statements == 1 ? first : whole;
}

QString storeObjectWords(const QString &name, const StoreObject &object)
{
    if (object.type == QLatin1String("table"))
        return QStringLiteral("таблица %1").arg(name);
    if (object.type == QLatin1String("index"))
        return QStringLiteral("индекс %1").arg(name);
    if (object.type == QLatin1String("trigger"))
        return QStringLiteral("тригер %1").arg(name);
    return QStringLiteral("изглед %1").arg(name);
}

// What a reader notices first: an object of ours changed, then one of
// somebody's, then one of ours missing.
QString storeDifference(const StoreObjects &present, const StoreObjects &reference)
{
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        const auto found = present.constFind(it.key());
        if (found != present.cend() && !(*found == *it))
            return (it->type == QLatin1String("table") ? QStringLiteral("променена е %1") : QStringLiteral("променен е %1"))
                .arg(storeObjectWords(it.key(), *it));
    }
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (!reference.contains(it.key()))
            return (it->type == QLatin1String("table") ? QStringLiteral("чужда %1") : QStringLiteral("чужд %1"))
                .arg(storeObjectWords(it.key(), *it));
    }
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (!present.contains(it.key()))
            return QStringLiteral("липсва %1").arg(storeObjectWords(it.key(), *it));
    }
    return {};
}

} // namespace

QString sideFileProblem(const QString &path)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (const QString kind = oddKind(side); !kind.isEmpty())
            return QStringLiteral("до файла стои „%1“, който е %2, а не обикновен файл")
                .arg(QFileInfo(side).fileName(), kind);
    }
    return {};
}

QString sideFileRefusal(const QString &path)
{
    const QString problem = sideFileProblem(path);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("Файлът „%1“ не може да бъде отворен: %2. Махнете го от папката и опитайте отново.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).fileName()), problem);
}

const QStringList &storeSchemaStatements()
{
    static const QStringList statements{
        QStringLiteral("CREATE TABLE blobs (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB NOT NULL, "
                       "text TEXT NOT NULL DEFAULT '') WITHOUT ROWID"),
        QStringLiteral("CREATE TABLE blob_keys (id INTEGER PRIMARY KEY, sha256 TEXT NOT NULL UNIQUE)"),
        QStringLiteral("CREATE TABLE blob_grams (gram INTEGER NOT NULL, key INTEGER NOT NULL, PRIMARY KEY (gram, key)) "
                       "WITHOUT ROWID"),
        QStringLiteral("CREATE INDEX blob_grams_key ON blob_grams (key, gram)"),
    };
    return statements;
}

QString storeSchemaProblem(const QSqlDatabase &store)
{
    QSqlQuery(store).exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    QString error;
    const StoreObjects present = storeObjects(store, &error);
    if (!error.isEmpty())
        return QStringLiteral("хранилището не се чете (%1)").arg(error);
    // A new store is empty until its first content; one of the first form
    // holds the contents alone.
    if (present.isEmpty())
        return {};
    if (present.size() == referenceStore(1).size() && storeDifference(present, referenceStore(1)).isEmpty())
        return {};
    return storeDifference(present, referenceStore(storeSchemaStatements().size()));
}

QString storeNameProblem(const QString &storePath)
{
    const QFileInfo info(storePath);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isSymLink())
        return QStringLiteral("„%1“ е връзка към друг файл").arg(info.fileName());
    if (!info.isFile())
        return QStringLiteral("„%1“ не е обикновен файл").arg(info.fileName());
    // Every attachment written would land in that other file too.
    if (const QString kind = oddKind(storePath); !kind.isEmpty())
        return QStringLiteral("„%1“ е %2").arg(info.fileName(), kind);
    return sideFileProblem(storePath);
}

QString storeFileProblem(const QString &storePath)
{
    if (!QFileInfo::exists(storePath) && !QFileInfo(storePath).isSymLink())
        return {};
    if (const QString name = storeNameProblem(storePath); !name.isEmpty())
        return name;
    const QString name = QStringLiteral("tolmo-store-schema-%1").arg(storeCheckCounter.fetch_add(1));
    QString problem;
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(storePath);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!conn.open())
            problem = QStringLiteral("хранилището не се чете (%1)").arg(driverMessage(conn.lastError()));
        else
            problem = storeSchemaProblem(conn);
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

} // namespace tolmo::files
