// Brinmark's figures: run on demand, prints one table.
#include "data/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tolmo;

namespace {

struct Figure {
    QString name;
    double value;
    QString unit;
    QString note;
};

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<Figure> figures;

    int created = 0;
    const double create = medianMs(9, [&] {
        Database::open(dir.filePath(QStringLiteral("new-%1.bmk").arg(created++)));
    });
    figures.push_back({QStringLiteral("create company file (38 migrations)"), create, QStringLiteral("ms"),
                       QStringLiteral("median of 9")});

    const QString existing = dir.filePath(QStringLiteral("existing.bmk"));
    Database::open(existing);
    const double open = medianMs(51, [&] { Database::open(existing); });
    figures.push_back({QStringLiteral("open company file at schema 38"), open, QStringLiteral("ms"),
                       QStringLiteral("median of 51")});

    QTextStream out(stdout);
    out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(QStringLiteral("figure"), -45).arg(QStringLiteral("value"), 10)
               .arg(QStringLiteral("unit"), -4).arg(QStringLiteral("note"));
    out << QString(80, QLatin1Char('-')) << '\n';
    for (const Figure &f : figures)
        out << QStringLiteral("%1 | %2 | %3 | %4\n").arg(f.name, -45).arg(f.value, 10, 'f', 2).arg(f.unit, -4).arg(f.note);
    return 0;
}
