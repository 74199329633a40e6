// The start-up figures alone: ./build/bench/brinmark_bench_start
#include "StartBench.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The figures come from child processes run through QProcess, so the application object exists
    // first, though its event loop is never started.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    for (const tolmo::bench::Figure &f : tolmo::bench::startFigures())
        out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(f.name, -45).arg(f.value, 10, 'f', 2).arg(f.unit, -4).arg(f.note);
    return 0;
}
