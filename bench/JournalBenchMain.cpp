// The journal's figures alone: ./build/bench/brinmark_bench_journal
#include "JournalBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QTextStream out(stdout);
    for (const tolmo::bench::Figure &f : tolmo::bench::journalFigures(dir.path()))
        out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(f.name, -45).arg(f.value, 10, 'f', 2).arg(f.unit, -4).arg(f.note);
    return 0;
}
