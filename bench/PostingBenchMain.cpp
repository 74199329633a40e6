// The posting figures alone, for a quick look while working on posting:
//   ./build/bench/brinmark_bench_posting [documents]   posting one at a time
//   ./build/bench/brinmark_bench_posting build         the synthetic year's growth
//   ./build/bench/brinmark_bench_posting trace         the statements of one posting
#include "PostingBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QTextStream out(stdout);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::vector<tolmo::bench::Figure> figures;
    if (what == QLatin1String("trace")) {
        tolmo::bench::printPostingStatements(dir.path());
        return 0;
    }
    if (what == QLatin1String("build")) {
        figures = tolmo::bench::syntheticGrowthFigures(dir.path());
    } else {
        const int documents = what.toInt() > 0 ? what.toInt() : 10000;
        figures = tolmo::bench::postingFigures(dir.path(), documents);
    }
    for (const tolmo::bench::Figure &f : figures)
        out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(f.name, -45).arg(f.value, 10, 'f', 2).arg(f.unit, -4).arg(f.note);
    return 0;
}
