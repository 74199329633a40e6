#include "data/FileCheck.h"

#include "data/Database.h"

#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace tolmo {

namespace {

struct FileCheckConnectionCloser {
    void operator()(sqlite3 *connection) const { sqlite3_close_v2(connection); }
};
using FileCheckConnection = std::unique_ptr<sqlite3, FileCheckConnectionCloser>;

FileCheckConnection openFileCheckConnection(const QByteArray &path)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    FileCheckConnection connection(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    // A writer elsewhere may hold the file for a moment while checkpointing.
    sqlite3_busy_timeout(connection.get(), 5000);
    // The check of a table seeks every row in each of its indexes: through
    // the small page cache of a connection that costs a read for nearly every
    // seek, through a mapped file a look into memory. A reader's snapshot
    // keeps the mapped pages in the file.
    sqlite3_exec(connection.get(), "PRAGMA mmap_size = 2147418112", nullptr, nullptr, nullptr);
    return connection;
}

// The rows of a statement whose one column is text; false when SQLite could
// not run it to the end.
bool fileCheckRows(sqlite3 *connection, const QByteArray &sql, QStringList &rows)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

QByteArray fileCheckQuoted(const QString &name)
{
    return '"' + name.toUtf8().replace('"', "\"\"") + '"';
}

// One statement of the check with what it found.
struct FileCheckPart {
    QByteArray sql;
    qint64 weight = 0;
    QStringList rows;
    bool ran = false;
};

// The bytes each page keeps for itself, which shrink the pages the pointer
// map of an auto-vacuum file covers; a file only this connection sees (in
// memory, not yet written) keeps none.
qint64 reservedBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(20))
        return 0;
    const QByteArray byte = file.read(1);
    return byte.isEmpty() ? 0 : quint8(byte.at(0));
}

// Every page of the file belongs to one b-tree, the free list, the pointer
// map or the locking page. SQLite 3.40 leaves this to its whole-file check,
// which skips it whenever the object it happens to list first is a view (its
// root page 0 reads as "some trees not listed"), so that which object a
// migration made last decided whether an unused page showed. dbstat walks
// every tree, overflow pages included, in the same snapshot as the counts.
QByteArray pageAccountingSql(qint64 reserved)
{
    return QByteArrayLiteral(
               "SELECT CASE WHEN tree_cells > tree_pages "
               "THEN printf('*** in database main ***\nPages claimed by two trees: %d', tree_cells - tree_pages) "
               "WHEN held <> page_count "
               "THEN printf('*** in database main ***\nPages %s: the trees, the free list and the pointer map "
               "hold %d of %d', CASE WHEN held < page_count THEN 'never used' ELSE 'claimed twice' END, "
               "held, page_count) "
               "ELSE 'ok' END FROM ("
               "SELECT t.cells AS tree_cells, t.pages AS tree_pages, pc.page_count AS page_count, "
               "t.pages + fl.freelist_count"
               " + CASE WHEN av.auto_vacuum > 0 AND pc.page_count >= 2"
               " THEN (pc.page_count - 2) / ((ps.page_size - ")
        + QByteArray::number(reserved)
        + QByteArrayLiteral(
               ") / 5 + 1) + 1 ELSE 0 END"
               " + CASE WHEN pc.page_count >= 1073741824 / ps.page_size + 1 THEN 1 ELSE 0 END AS held "
               "FROM (SELECT count(*) AS cells, count(DISTINCT pageno) AS pages FROM dbstat('main')) t, "
               "pragma_page_count() pc, pragma_freelist_count() fl, pragma_auto_vacuum() av, pragma_page_size() ps)");
}

QString wholeFileCheck(const Database &db)
{
    const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integrity != QLatin1String("ok"))
        return integrity;
    return db.scalar(QString::fromUtf8(pageAccountingSql(reservedBytes(db.path)))).toString();
}

} // namespace

QString checkCompanyFile(const Database &db)
{
    if (db.path.isEmpty() || db.path == QLatin1String(":memory:") || db.depth > 0)
        return wholeFileCheck(db);
    const QByteArray path = QFile::encodeName(db.path);
    FileCheckConnection planner = openFileCheckConnection(path);
    if (!planner)
        return wholeFileCheck(db);

    // The per-table form leaves pages no tree uses and pages two trees share
    // unchecked (the free list it checks with sqlite_schema): the page count
    // does that, and as it walks every page it starts first.
    std::vector<FileCheckPart> parts;
    parts.push_back({pageAccountingSql(reservedBytes(db.path)), std::numeric_limits<qint64>::max(), {}, false});
    QStringList tables;
    if (!fileCheckRows(planner.get(),
                       QByteArrayLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' AND rootpage > 0 "
                                         "ORDER BY rootpage"),
                       tables))
        return wholeFileCheck(db);
    tables.prepend(QStringLiteral("sqlite_schema"));
    for (const QString &table : std::as_const(tables)) {
        FileCheckPart part{"PRAGMA main.integrity_check(" + fileCheckQuoted(table) + ')', 0, {}, false};
        // The largest tables go first, so that no long one starts last; the
        // highest rowid tells their size without reading them.
        QStringList highest;
        if (fileCheckRows(planner.get(), "SELECT MAX(rowid) FROM main." + fileCheckQuoted(table), highest)
            && !highest.isEmpty())
            part.weight = highest.first().toLongLong();
        parts.push_back(std::move(part));
    }
    planner.reset();
    std::stable_sort(parts.begin() + 1, parts.end(),
                     [](const FileCheckPart &a, const FileCheckPart &b) { return a.weight > b.weight; });

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        FileCheckConnection connection = openFileCheckConnection(path);
        if (!connection)
            return;
        for (std::size_t i = next++; i < parts.size(); i = next++)
            parts[i].ran = fileCheckRows(connection.get(), parts[i].sql, parts[i].rows);
    };
    const std::size_t workers =
        std::min<std::size_t>(parts.size(), std::size_t(std::max(1, std::min(QThread::idealThreadCount(), 8))));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(work);
    for (std::thread &thread : threads)
        thread.join();

    // What SQLite could not run here (a schema it cannot read, a file that
    // is not a database) it says best on the company's own connection.
    for (const FileCheckPart &part : parts) {
        if (!part.ran)
            return wholeFileCheck(db);
    }
    // SQLite's own words first: a broken tree or free list also throws the
    // page count out, and SQLite names the page.
    std::rotate(parts.begin(), parts.begin() + 1, parts.end());
    for (const FileCheckPart &part : parts) {
        for (const QString &row : part.rows) {
            if (row != QLatin1String("ok"))
                return row;
        }
    }
    return QStringLiteral("ok");
}

} // namespace tolmo
