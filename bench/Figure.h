#pragma once

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

namespace tolmo::bench {

// One line of the printed table: what was measured, its value and unit,
// and how it was measured or what it is held against.
struct Figure {
    QString name;
    double value;
    QString unit;
    QString note;
};

// The median wall time of `runs` runs of `work`, in milliseconds.
inline double medianMs(int runs, const std::function<void()> &work)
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

// The best wall times of `work` and of its floor, in milliseconds, taken in
// turn `runs` times so that a machine busy with something else slows both
// alike; the best of each is the one least disturbed.
struct Timed {
    double work = 0;
    double floor = 0;
};

inline Timed bestOfMs(int runs, const std::function<void()> &work, const std::function<void()> &floor)
{
    Timed best{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best.work = std::min(best.work, timer.nsecsElapsed() / 1e6);
        timer.restart();
        floor();
        best.floor = std::min(best.floor, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// What a floor was checked to give or write beside the figure's own work:
// "same rows", or "ROWS DIFFER", which --check counts as wrong work.
inline QString agreement(bool same, const QString &what)
{
    return same ? QStringLiteral("same ") + what : what.toUpper() + QStringLiteral(" DIFFER");
}

// Three lines: the figure, its floor and their ratio with its goal. The
// figure's note keeps its absolute goal ("goal: under 3 s"); the ratio's
// name is the figure's with " / floor", which is how --check knows that a
// timed figure has its floor beside it.
inline std::vector<Figure> ratioFigures(const QString &name, const QString &floorName, const Timed &t,
                                        const QString &note, double goal)
{
    return {
        {name, t.work, QStringLiteral("ms"), note},
        {floorName, t.floor, QStringLiteral("ms"), QStringLiteral("its floor, in the same run")},
        {name + QStringLiteral(" / floor"), t.floor > 0 ? t.work / t.floor : -1, QStringLiteral("x"),
         QStringLiteral("goal: at most %1").arg(goal)},
    };
}

// "year of 1 000 000 lines": the size of the year a figure ran on, named in
// the figure itself, as the same label on a year of another size is another
// figure.
inline QString yearOfLines(qint64 lines)
{
    QString digits = QString::number(lines);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return QStringLiteral("year of %1 lines").arg(digits);
}

// The figure's name with the year's size, before a ratio's " / floor".
inline void nameYearSize(Figure &f, qint64 lines)
{
    const QString size = QStringLiteral(", ") + yearOfLines(lines);
    const QString ratio = QStringLiteral(" / floor");
    if (f.name.endsWith(ratio))
        f.name.insert(f.name.size() - ratio.size(), size);
    else
        f.name += size;
}

} // namespace tolmo::bench
