// One process's first and second Database::open of the company file named
// on the command line, in milliseconds, on one line: what the start-up
// figures measure in a fresh process each time. With "bare" after the file,
// the floor of the same: SQLite alone opens it with the program's pragmas
// and reads its schema, twice.
#include "data/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {

// What any first statement on the file costs: the connection, the pragmas
// the program sets, and the schema read.
bool bareOpen(const QByteArray &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; "
                            "SELECT COUNT(*) FROM sqlite_master",
                        nullptr, nullptr, nullptr)
            == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (argc == 3 && qstrcmp(argv[2], "bare") == 0) {
        QElapsedTimer timer;
        timer.start();
        if (!bareOpen(argv[1]))
            return 1;
        const double firstMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        if (!bareOpen(argv[1]))
            return 1;
        std::printf("%.3f %.3f\n", firstMs, timer.nsecsElapsed() / 1e6);
        return 0;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        auto first = tolmo::Database::open(path);
        const double firstMs = timer.nsecsElapsed() / 1e6;
        first.reset();
        timer.restart();
        auto second = tolmo::Database::open(path);
        const double secondMs = timer.nsecsElapsed() / 1e6;
        std::printf("%.3f %.3f\n", firstMs, secondMs);
    } catch (const tolmo::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message));
        return 1;
    }
    return 0;
}
