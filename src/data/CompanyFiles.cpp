#include "CompanyFiles.h"

#include "AuditCapture.h"
#include "Database.h"
#include "DerivedObjects.h"
#include "SqlRows.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolmo::files {

namespace {

#ifdef Q_OS_UNIX
bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
#endif

std::atomic<int> checkCounter{0};

// The copy made before an upgrade is the way back should the upgrade go
// wrong: it must be whole on the disk before the file is touched.
QString upgradeCopyProblem(const QString &copy, int fromVersion)
{
    const QString name = QStringLiteral("tolmo-upgrade-check-%1").arg(checkCounter.fetch_add(1));
    QString problem;
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(copy);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!conn.open()) {
            problem = driverMessage(conn.lastError());
        } else {
            QSqlQuery q(conn);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()
                || q.value(0).toString() != QLatin1String("ok"))
                problem = QStringLiteral("копието е повредено");
            else if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next() || q.value(0).toInt() != fromVersion)
                problem = QStringLiteral("копието не съвпада с файла");
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// A copy before the upgrade from that version already in the folder with
// the same bytes as `made` (VACUUM writes the same content the same way),
// or empty.
QString sameUpgradeCopy(const QString &folder, const QString &baseName, int fromVersion, const QString &made)
{
    const qint64 size = QFileInfo(made).size();
    QByteArray digest;
    const QFileInfoList copies = QDir(folder).entryInfoList(
        {QStringLiteral("%1-schema%2-*.bmk").arg(baseName).arg(fromVersion)}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &copy : copies) {
        if (copy.size() != size)
            continue;
        if (digest.isEmpty())
            digest = fileSha256(made);
        if (!digest.isEmpty() && fileSha256(copy.absoluteFilePath()) == digest)
            return copy.absoluteFilePath();
    }
    return {};
}

using SchemaObjects = QMap<QString, QString>; // "type name" -> SQL

bool isCapture(const QString &key)
{
    return key.startsWith(QLatin1String("trigger audit_cap_"));
}

SchemaObjects schemaObjects(const Database &db, bool withCapture)
{
    SchemaObjects objects;
    // Indexes SQLite makes for its own constraints have no SQL and follow
    // from the tables.
    // Stepped on SQLite itself and read in the map's order: every open reads
    // the whole schema this way more than once.
    SqlRows q(db,
              QStringLiteral("SELECT type || ' ' || name, sql FROM sqlite_master "
                             "WHERE type IN ('trigger', 'index', 'view') AND sql IS NOT NULL ORDER BY 1"),
              {});
    while (q.next()) {
        const QString key = q.text(0);
        if (withCapture || !isCapture(key))
            objects.insert(objects.cend(), key, q.text(1));
    }
    return objects;
}

bool isTable(const QString &key)
{
    return key.startsWith(QLatin1String("table "));
}

// The file's tables with their SQL. SQLite's own tables are among them: a
// file can be edited to hold a table under a name of SQLite's with a CHECK
// that the integrity check then runs on every row, and SQLite's own write
// plain columns alone.
SchemaObjects tableObjects(const Database &db)
{
    SchemaObjects objects;
    SqlRows q(db,
              QStringLiteral("SELECT 'table ' || name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL "
                             "ORDER BY 1"),
              {});
    while (q.next())
        objects.insert(objects.cend(), q.text(0), q.text(1));
    return objects;
}

SchemaObjects imageObjects(const Database &db)
{
    SchemaObjects objects = schemaObjects(db, true);
    objects.insert(tableObjects(db));
    return objects;
}

// What a file of the current schema holds. The build stores it beside the
// migrations, made by the migrations themselves, so that a process does not
// spend its start building a company in memory to learn it; only the
// program that makes that image has none yet and builds one.
const SchemaObjects &referenceObjects()
{
    static const SchemaObjects reference = [] {
        QFile built(QStringLiteral(":/schema/objects"));
        if (built.open(QIODevice::ReadOnly)) {
            QDataStream in(&built);
            in.setVersion(QDataStream::Qt_6_4);
            SchemaObjects objects;
            in >> objects;
            if (in.status() == QDataStream::Ok && !objects.isEmpty())
                return objects;
        }
        auto fresh = Database::openInMemory();
        return imageObjects(*fresh);
    }();
    return reference;
}

QString objectWords(const QString &key)
{
    const QString type = key.section(QLatin1Char(' '), 0, 0);
    const QString name = key.section(QLatin1Char(' '), 1);
    if (type == QLatin1String("table"))
        return QStringLiteral("таблица %1").arg(name);
    const QString word = type == QLatin1String("trigger") ? QStringLiteral("тригер")
        : type == QLatin1String("index")                  ? QStringLiteral("индекс")
                                                          : QStringLiteral("изглед");
    return QStringLiteral("%1 %2").arg(word, name);
}

// A table of the file's own beside ours runs nothing as long as it has
// only plain columns: no CHECK, no DEFAULT or generated expression, no
// reference, no type with a size, no collation, and it is no virtual
// table; our code never reads it. A reference to one of ours would make
// every delete there search the file's table, and could refuse it; a
// collation only the tool that made it knows fails the integrity check and
// every copy of the company (VACUUM rebuilds the table's indexes with it),
// so that no backup could ever be made. An index of plain columns on such
// a table runs nothing either; one with an expression, which needs no
// parentheses ("text + 1", "text REGEXP 'x'", "text ->> '$.a'"), runs it at
// every check and copy, and one that calls a function the program lacks
// fails them. An index on a table of ours never may stay: a UNIQUE one
// refuses our second row of the same value, one with a collation of its
// own fails every write where that collation is unknown, and even a plain
// one is written at every save. A trigger or a view of its own never may
// stay.
bool plainForeignObject(const QString &key, const QString &sql, const QString &indexedTable,
                        const SchemaObjects &reference)
{
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    const bool onePair = open >= 0 && sql.count(QLatin1Char('(')) == 1 && sql.count(QLatin1Char(')')) == 1;
    if (!onePair || sql.contains(QLatin1String("COLLATE"), Qt::CaseInsensitive))
        return false;
    if (isTable(key))
        return !sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)
            && !sql.contains(QLatin1String("REFERENCES"), Qt::CaseInsensitive);
    if (!key.startsWith(QLatin1String("index ")) || indexedTable.isEmpty()
        || reference.contains(QStringLiteral("table ") + indexedTable)
        || indexedTable.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
        || sql.contains(QLatin1String("WHERE"), Qt::CaseInsensitive)
        || sql.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive))
        return false;
    // Each indexed term a column's name alone, in either order.
    static const QRegularExpression column(
        QStringLiteral("^\\s*(?:[A-Za-z_][A-Za-z0-9_]*|\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`)(?:\\s+(?:ASC|DESC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString terms = sql.mid(open + 1, sql.indexOf(QLatin1Char(')')) - open - 1);
    const QStringList each = terms.split(QLatin1Char(','));
    return std::all_of(each.cbegin(), each.cend(),
                       [](const QString &term) { return column.match(term).hasMatch(); });
}

// The plain columns added to a table of ours as ALTER TABLE ADD COLUMN
// writes them: ", name" or ", name TYPE" after our last column, before the
// table's own constraints where it has them, else before its closing
// parenthesis; the name and the type one plain word each. Such a column
// holds what another tool keeps there and runs nothing; the capture follows
// it like any column. Anything more (a default, a check, a reference, a
// collation) is no plain column. Their names, or none where the table
// differs from ours otherwise.
std::optional<QStringList> addedColumns(const QString &ours, const QString &present)
{
    const qsizetype grown = present.size() - ours.size();
    if (grown <= 0)
        return std::nullopt;
    qsizetype head = 0;
    while (head < ours.size() && ours.at(head) == present.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < ours.size() && ours.at(ours.size() - 1 - tail) == present.at(present.size() - 1 - tail))
        ++tail;
    static const QRegularExpression columns(
        QStringLiteral("^(?:, (?:[A-Za-z_][A-Za-z0-9_]{0,63}|\"[A-Za-z0-9_ ]{1,64}\")"
                       "(?: (?:TEXT|INTEGER|REAL|BLOB|NUMERIC))?)+$"),
        QRegularExpression::CaseInsensitiveOption);
    // The text inserted at `at`, where our own text before and after it
    // both stand unchanged: the two ends meet within a few characters (a
    // comma both have), as the insertion does not say which one is ours.
    for (qsizetype at = head; at >= ours.size() - tail && at >= 0 && head - at <= 64; --at) {
        const QString added = present.mid(at, grown);
        if (!columns.match(added).hasMatch())
            continue;
        QStringList names;
        for (const QString &column : added.mid(2).split(QStringLiteral(", "))) {
            const QString name = column.startsWith(u'"') ? column.section(u'"', 1, 1) : column.section(u' ', 0, 0);
            names << name;
        }
        return names;
    }
    return std::nullopt;
}

QString changedWords(const QString &key)
{
    return (isTable(key) ? QStringLiteral("променена е %1") : QStringLiteral("променен е %1")).arg(objectWords(key));
}

QString foreignWords(const QString &key)
{
    return (isTable(key) ? QStringLiteral("чужда %1") : QStringLiteral("чужд %1")).arg(objectWords(key));
}

// What another tool keeps beside ours costs every open, check and copy of
// the company: each connection reads the whole schema, and VACUUM, which
// every backup makes, rebuilds the tables and indexes one by one against
// all of it. Ten thousand plain tables of another tool's held a backup four
// seconds and twenty thousand seventeen; a hundred of two thousand columns
// each held every open a quarter of a second and a backup 1,2 s; a column
// added to a table of ours goes into each of the triggers that capture its
// changes. A tool that keeps a few tables of its own, or a few columns in
// ours, stays far below these bounds.
constexpr int maxForeignObjects = 100;
constexpr qsizetype maxForeignSchemaBytes = 256 * 1024;
constexpr int maxAddedColumns = 100;

QString foreignLoadProblem(const SchemaObjects &present, const SchemaObjects &reference)
{
    int objects = 0;
    qsizetype bytes = 0;
    int columns = 0;
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (!isTable(it.key()) && !it.key().startsWith(QLatin1String("index ")))
            continue;
        const auto ours = reference.constFind(it.key());
        if (ours == reference.cend()) {
            ++objects;
            bytes += it->size();
        } else if (isTable(it.key()) && *ours != *it) {
            columns += int(addedColumns(*ours, *it).value_or(QStringList()).size());
        }
    }
    const QString advice = QStringLiteral("махнете ги с програмата, която ги е добавила, или върнете фирмата от архив");
    if (objects > maxForeignObjects)
        return QStringLiteral("таблиците и индексите на друга програма в него са %1, а се допускат до %2: %3")
            .arg(objects)
            .arg(maxForeignObjects)
            .arg(advice);
    if (bytes > maxForeignSchemaBytes)
        return QStringLiteral("таблиците и индексите на друга програма в него заемат %1 KB, а се допускат до %2 KB: %3")
            .arg((bytes + 1023) / 1024)
            .arg(maxForeignSchemaBytes / 1024)
            .arg(advice);
    if (columns > maxAddedColumns)
        return QStringLiteral("колоните на друга програма в таблиците на фирмата са %1, а се допускат до %2: %3")
            .arg(columns)
            .arg(maxAddedColumns)
            .arg(advice);
    return {};
}

// The file's triggers, indexes and views (the capture's left out) and its
// tables, `present` as imageObjects reads them, against what the migrations
// made of a file of that schema. The capture's triggers follow the file's
// columns and are made anew at every open, and so is the table of captured
// changes; an index of ours that is missing runs nothing, and the integrity
// check makes it again. Anything else that differs is somebody's edit: a
// trigger under any name runs on every save, and a table's own SQL (a generated
// column, a CHECK or DEFAULT expression) on every read or save of it; a plain
// column added to a table of ours runs nothing. Tables first, as they are what
// a reader notices.
QString differenceFrom(const Database &db, const SchemaObjects &present, const SchemaObjects &reference)
{
    if (const QString load = foreignLoadProblem(present, reference); !load.isEmpty())
        return load;
    const auto indexedTable = [&db](const QString &key) {
        if (!key.startsWith(QLatin1String("index ")))
            return QString();
        return db.scalar(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?"),
                         {key.section(QLatin1Char(' '), 1)})
            .toString();
    };
    for (const bool tables : {true, false}) {
        for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
            if (isTable(it.key()) != tables || isCapture(it.key()))
                continue;
            const auto found = present.constFind(it.key());
            if (found == present.cend()) {
                if (it.key().startsWith(QLatin1String("index ")) || it.key() == QLatin1String("table audit_pending"))
                    continue;
                return QStringLiteral("липсва %1").arg(objectWords(it.key()));
            }
            if (*found != it.value() && !(tables && addedColumns(it.value(), *found)))
                return changedWords(it.key());
        }
        for (auto it = present.cbegin(); it != present.cend(); ++it) {
            if (isTable(it.key()) == tables && !isCapture(it.key()) && !reference.contains(it.key())
                && !plainForeignObject(it.key(), it.value(), indexedTable(it.key()), reference))
                return foreignWords(it.key());
        }
    }
    return {};
}

// What a file of an older schema holds, made once per version by that
// version's migrations in memory.
SchemaObjects versionObjects(int version)
{
    static QMutex mutex;
    static QHash<int, SchemaObjects> made;
    const QMutexLocker lock(&mutex);
    const auto found = made.constFind(version);
    if (found != made.cend())
        return *found;
    auto db = Database::openInMemoryAtVersion(version);
    const SchemaObjects objects = imageObjects(*db);
    made.insert(version, objects);
    return objects;
}

// The columns of each table of the current schema, lower-case, made once
// by the migrations in memory.
const QHash<QString, QSet<QString>> &latestColumns()
{
    static const QHash<QString, QSet<QString>> columns = [] {
        QHash<QString, QSet<QString>> made;
        auto db = Database::openInMemory();
        QSqlQuery q = db->exec(QStringLiteral("SELECT lower(m.name), lower(p.name) FROM sqlite_master m, "
                                              "pragma_table_info(m.name) p WHERE m.type = 'table'"));
        while (q.next())
            made[q.value(0).toString()].insert(q.value(1).toString());
        return made;
    }();
    return columns;
}

// A name another tool gave in a file of an older schema that a later
// migration gives to one of ours: the upgrade stopped at that migration
// ("table item_balances already exists", "duplicate column name"), the file
// left at the version before it and every open after that stopping there
// again, a copy more among the backups each time. Empty when there is none.
QString laterNameProblem(const SchemaObjects &present, const SchemaObjects &own)
{
    const SchemaObjects &latest = referenceObjects();
    // Tables, indexes and views share their names; triggers have their own.
    QHash<QString, QString> taken; // "trigger x" or "x" -> the latest's key
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        const QString name = it.key().section(u' ', 1).toLower();
        taken.insert(it.key().startsWith(QLatin1String("trigger ")) ? QStringLiteral("trigger ") + name : name,
                     it.key());
    }
    // What to do with it, for a table or column ("я") or an index ("го").
    const auto advice = [](const QString &it) {
        return QStringLiteral("преименувайте %1 или %1 махнете с програмата, която %1 е добавила, или върнете фирмата "
                              "от архив")
            .arg(it);
    };
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (own.contains(it.key()) || isCapture(it.key()))
            continue;
        const QString name = it.key().section(u' ', 1).toLower();
        const auto ours = taken.constFind(it.key().startsWith(QLatin1String("trigger ")) ? QStringLiteral("trigger ") + name
                                                                                          : name);
        if (ours != taken.cend())
            return QStringLiteral("името на %1 на друга програма е заето от %2 на по-новата версия на програмата: %3")
                .arg(objectWords(it.key()), objectWords(*ours).section(u' ', 0, 0),
                     advice(isTable(it.key()) ? QStringLiteral("я") : QStringLiteral("го")));
    }
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        const auto found = present.constFind(it.key());
        if (!isTable(it.key()) || found == present.cend() || *found == *it)
            continue;
        const QString table = it.key().section(u' ', 1);
        const QSet<QString> later = latestColumns().value(table.toLower());
        for (const QString &column : addedColumns(*it, *found).value_or(QStringList())) {
            if (later.contains(column.toLower()))
                return QStringLiteral("името на колона %1, добавена от друга програма в таблица %2, е заето от колона "
                                      "на по-новата версия на програмата: %3")
                    .arg(column, table, advice(QStringLiteral("я")));
        }
    }
    return {};
}

} // namespace

QString schemaProblem(const Database &db, bool withCapture)
{
    const SchemaObjects &reference = referenceObjects();
    const SchemaObjects present = schemaObjects(db, withCapture);
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if ((!withCapture && isCapture(it.key())) || isTable(it.key()))
            continue;
        if (!present.contains(it.key()))
            return QStringLiteral("липсва %1").arg(objectWords(it.key()));
        if (present.value(it.key()) != it.value())
            return changedWords(it.key());
    }
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (!reference.contains(it.key()))
            return foreignWords(it.key());
    }
    return {};
}

namespace {

// The objects without the derived views and triggers, where the file's
// version keeps those by their current definitions: the migration step
// makes them so before anything writes, whatever text the file holds.
SchemaObjects withoutDerived(SchemaObjects objects, int version)
{
    if (version < derived::keptFromVersion)
        return objects;
    for (const derived::DerivedObject &o : derived::objects())
        objects.remove(o.type + QLatin1Char(' ') + o.name);
    return objects;
}

} // namespace

QString foreignSchemaProblem(const Database &db, int version)
{
    if (version >= Database::latestSchemaVersion())
        return differenceFrom(db, withoutDerived(imageObjects(db), version), withoutDerived(referenceObjects(), version));
    // A generated or hidden column is named as such in any table, ours or not.
    if (const QString hidden = hiddenColumnProblem(db); !hidden.isEmpty())
        return hidden;
    const SchemaObjects present = withoutDerived(imageObjects(db), version);
    const SchemaObjects own = withoutDerived(versionObjects(version), version);
    if (const QString problem = differenceFrom(db, present, own); !problem.isEmpty())
        return problem;
    return laterNameProblem(present, own);
}

QString hiddenColumnProblem(const Database &db)
{
    // Our migrations write no generated or hidden column: one makes every
    // read of its table evaluate an expression of the file's choosing.
    QStringList tables;
    QSqlQuery list = db.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (list.next())
        tables.append(list.value(0).toString());
    for (const QString &table : tables) {
        QSqlQuery columns = db.exec(QStringLiteral("SELECT COUNT(*) FROM pragma_table_xinfo(?) WHERE hidden <> 0"), {table});
        if (columns.next() && columns.value(0).toInt() > 0)
            return QStringLiteral("променена е таблица %1").arg(table);
    }
    return {};
}

QStringList missingIndexes(const Database &db)
{
    QStringList missing;
    const SchemaObjects present = schemaObjects(db, false);
    const SchemaObjects &reference = referenceObjects();
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("index ")) && !present.contains(it.key()))
            missing << it.key().section(QLatin1Char(' '), 1);
    }
    return missing;
}

QStringList missingTables(const Database &db)
{
    QStringList missing;
    const SchemaObjects present = tableObjects(db);
    const SchemaObjects &reference = referenceObjects();
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (isTable(it.key()) && !present.contains(it.key()))
            missing << it.key().section(QLatin1Char(' '), 1);
    }
    return missing;
}

void recreateIndexes(const Database &db, const QStringList &names)
{
    const SchemaObjects &reference = referenceObjects();
    for (const QString &name : names) {
        const auto it = reference.constFind(QStringLiteral("index ") + name);
        if (it != reference.cend())
            db.exec(*it);
    }
}

namespace {

bool isOwnDerived(const QString &key)
{
    return (key.startsWith(QLatin1String("trigger ")) || key.startsWith(QLatin1String("view "))) && !isCapture(key);
}

} // namespace

QList<OwnObject> changedOwnObjects(const Database &db)
{
    const SchemaObjects present = schemaObjects(db, false);
    const SchemaObjects &reference = referenceObjects();
    QList<OwnObject> views;
    QList<OwnObject> triggers;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (!isOwnDerived(it.key()))
            continue;
        const auto found = present.constFind(it.key());
        if (found != present.cend() && *found == *it)
            continue;
        const QString type = it.key().section(QLatin1Char(' '), 0, 0);
        OwnObject object{type, it.key().section(QLatin1Char(' '), 1), found == present.cend()};
        (type == QLatin1String("view") ? views : triggers) << object;
    }
    return views + triggers;
}

QString ownObjectsWords(const QList<OwnObject> &objects)
{
    QStringList words;
    for (const OwnObject &object : objects) {
        const QString key = object.type + QLatin1Char(' ') + object.name;
        words << (object.missing ? QStringLiteral("липсва %1").arg(objectWords(key)) : changedWords(key));
    }
    return words.join(QStringLiteral(", "));
}

QString foreignProblemBeyondOwnObjects(const Database &db)
{
    const SchemaObjects &reference = referenceObjects();
    SchemaObjects present = imageObjects(db);
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (isOwnDerived(it.key()))
            present.insert(it.key(), *it);
    }
    return differenceFrom(db, present, reference);
}

void remakeOwnObjects(const Database &db, const QList<OwnObject> &objects)
{
    const SchemaObjects &reference = referenceObjects();
    const auto remake = [&](const OwnObject &object) {
        // One with a current definition of its own is made from it, the
        // triggers of a view with it; the rest as the migrations made them.
        if (derived::find(object.name)) {
            derived::recreate(db, object.name);
            return;
        }
        const auto sql = reference.constFind(object.type + QLatin1Char(' ') + object.name);
        if (sql == reference.cend())
            return;
        const QString quoted = QLatin1Char('"') + QString(object.name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
        db.exec((object.type == QLatin1String("view") ? QStringLiteral("DROP VIEW IF EXISTS %1")
                                                       : QStringLiteral("DROP TRIGGER IF EXISTS %1"))
                    .arg(quoted));
        db.exec(*sql);
    };
    for (const OwnObject &object : objects)
        remake(object);
    // A view made again takes its triggers with it: those go back too.
    for (int round = 0; round < 2; ++round) {
        const QList<OwnObject> left = changedOwnObjects(db);
        if (left.isEmpty())
            return;
        for (const OwnObject &object : left)
            remake(object);
    }
}

namespace {

QList<KeptFiguresRebuild> &keptFiguresRebuilds()
{
    static QList<KeptFiguresRebuild> rebuilds;
    return rebuilds;
}

} // namespace

void addKeptFiguresRebuild(KeptFiguresRebuild rebuild)
{
    keptFiguresRebuilds().append(std::move(rebuild));
}

void rebuildKeptFigures(const Database &db)
{
    for (const KeptFiguresRebuild &rebuild : std::as_const(keptFiguresRebuilds()))
        rebuild(db);
}

QByteArray schemaObjectsImage(const Database &db)
{
    QByteArray image;
    QDataStream out(&image, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << imageObjects(db);
    return image;
}

bool trustOwnSchema(const Database &db, bool withCapture, bool captureChecked)
{
    QString problem = differenceFrom(db, imageObjects(db), referenceObjects());
    // The capture follows the columns of the file's tables, so it is
    // compared with what the program makes for them, not with a new file's.
    if (problem.isEmpty() && withCapture && !captureChecked && !audit::captureInPlace(db))
        problem = QStringLiteral("тригерите на одита не са на програмата");
    if (!problem.isEmpty()) {
        qWarning("The schema of %s is not the program's own (%s); it stays untrusted.", qUtf8Printable(db.path),
                 qUtf8Printable(problem));
        return false;
    }
    db.exec(QStringLiteral("PRAGMA trusted_schema = ON"));
    return true;
}

void distrust(const Database &db)
{
    // The driver hands out its sqlite3 handle. It is used with our own link
    // to SQLite only when both report the same library version, i.e. the
    // driver runs on the system library as on Debian.
    const QVariant handle = db.handle().driver()->handle();
    const QString driverVersion = db.scalar(QStringLiteral("SELECT sqlite_version()")).toString();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        && driverVersion == QLatin1String(sqlite3_libversion())) {
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
        if (connection) {
            sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        }
    }
    db.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
}

QString writeUpgradeCopy(const Database &db, const QString &folder, const QString &baseName, int fromVersion)
{
    const QString target = folder
        + QStringLiteral("/%1-schema%2-%3.bmk")
              .arg(baseName, QString::number(fromVersion),
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Hidden and without the ".bmk" ending while it is written: no list
    // shows it, and a crash leaves no half copy under the final name.
    const QString temporary = folder + QStringLiteral("/.") + QFileInfo(target).fileName() + QStringLiteral(".part");
    if (!makePrivateFolder(folder))
        throw DbError(QStringLiteral("папката %1 не може да бъде създадена").arg(QDir::toNativeSeparators(folder)));
    QFile::remove(temporary);
    try {
        if (!createPrivateFile(temporary))
            throw DbError(
                QStringLiteral("файлът %1 не може да бъде създаден").arg(QDir::toNativeSeparators(temporary)));
        db.exec(QStringLiteral("VACUUM INTO ?"), {temporary});
        if (!syncFile(temporary))
            throw DbError(QStringLiteral("копието не може да бъде записано на диска"));
        const QString problem = upgradeCopyProblem(temporary, fromVersion);
        if (!problem.isEmpty())
            throw DbError(problem);
        // An upgrade that failed (a row of another tool's in the way of a
        // migration) fails again at every open, the last company's at
        // every start: a copy of the same bytes as one made before is that
        // one, and the folder does not fill with them.
        if (const QString same = sameUpgradeCopy(folder, baseName, fromVersion, temporary); !same.isEmpty()) {
            QFile::remove(temporary);
            return same;
        }
        QFile::remove(target);
        if (!QFile::rename(temporary, target))
            throw DbError(QStringLiteral("файлът %1 не може да бъде записан").arg(QDir::toNativeSeparators(target)));
    } catch (const DbError &) {
        QFile::remove(temporary);
        throw;
    }
    syncFolder(folder);
    return target;
}

namespace {

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    return !error;
}

bool keepUnder(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::create_hard_link(nativePath(from), nativePath(to), error);
    return !error || QFile::copy(from, to);
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(nativePath(a), nativePath(b), error) && !error;
}

bool makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folders that do not exist yet, from the outermost in.
    QStringList missing;
    for (QString at = absolute; !at.isEmpty() && !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    if (!QDir().mkpath(absolute))
        return false;
    for (const QString &folder : missing)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool createPrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return QFileInfo::exists(path);
#else
    QFile file(path);
    if (file.exists())
        return true;
    return file.open(QIODevice::WriteOnly) && makePrivate(path);
#endif
}

bool makePrivate(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool syncFile(const QString &path)
{
#ifdef Q_OS_UNIX
    return syncPath(path, O_RDONLY);
#else
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.flush();
#endif
}

bool syncFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    return syncPath(path, O_RDONLY | O_DIRECTORY);
#else
    Q_UNUSED(path)
    return true; // NTFS orders a rename with the data it names
#endif
}

CompanyIdentity CompanyIdentity::of(const QString &eik, const QString &name)
{
    return CompanyIdentity{eik.trimmed(), name.simplified()};
}

CompanyIdentity companyIdentity(const Database &db)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(eik, ''), COALESCE(name, '') FROM company WHERE id = 1"));
    return q.next() ? CompanyIdentity::of(q.value(0).toString(), q.value(1).toString()) : CompanyIdentity{};
}

bool sameCompany(const CompanyIdentity &a, const CompanyIdentity &b)
{
    if (!a.eik.isEmpty() && !b.eik.isEmpty())
        return a.eik == b.eik;
    return a.name.compare(b.name, Qt::CaseInsensitive) == 0;
}

QString asItStandsName(const QString &filePath)
{
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(filePath).absoluteFilePath(), "/");
    return QStringLiteral("file:%1?immutable=1").arg(QString::fromLatin1(encoded));
}

QString attachmentStorePath(const QString &companyPath)
{
    return companyPath + QStringLiteral("-files");
}

} // namespace tolmo::files
