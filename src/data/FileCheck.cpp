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

QString wholeFileCheck(const Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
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

    // The b-tree pages of the whole file: the per-table form leaves the free
    // list, pages no tree uses and pages two trees share unchecked. It walks
    // every page, so it starts first.
    std::vector<FileCheckPart> parts;
    parts.push_back({QByteArrayLiteral("PRAGMA main.quick_check"), std::numeric_limits<qint64>::max(), {}, false});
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
    // The page walk reports first, as the one-pass check does.
    for (const FileCheckPart &part : parts) {
        for (const QString &row : part.rows) {
            if (row != QLatin1String("ok"))
                return row;
        }
    }
    return QStringLiteral("ok");
}

} // namespace tolmo
