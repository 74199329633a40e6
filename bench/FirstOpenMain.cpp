// One process's first and second Database::open of the company file named
// on the command line, in milliseconds, on one line: what the start-up
// figures measure in a fresh process each time.
#include "data/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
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
