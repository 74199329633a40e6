#pragma once

// The goal of a figure, as its note states it ("goal under 2000", "goal:
// under 1 s", "goal < 200 MB", "goal: at most 1.4"), and whether the figure
// meets it. A goal is read from the note the table prints, so that the goal
// a reader sees is the one checked, and a new figure with a goal in its
// note is checked without being listed anywhere else.

#include "Figure.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace tolmo::bench {

// The bound a figure must stay at or under, in the figure's own unit.
inline std::optional<double> goalOf(const Figure &f)
{
    const qsizetype at = f.note.indexOf(QLatin1String("goal"));
    if (at < 0)
        return std::nullopt;
    // The goal's clause: up to the next "; " of the note.
    const qsizetype end = f.note.indexOf(QLatin1String("; "), at);
    const QString clause = f.note.mid(at, end < 0 ? -1 : end - at);
    // "under 1 000 ms", "< 200 MB", "at most 1.4", and "under 200 MiB and
    // 1000 ms" for a figure with two bounds, one of each unit.
    static const QRegularExpression bound(QStringLiteral(
        R"((?:(?:under|<|at most)\s+|\band\s+)(\d(?:[\d ]*\d)?(?:[.,]\d+)?)(?:\s*(ms|s|MiB|MB|x)\b)?)"));
    const auto scale = [&f](const QString &unit) -> std::optional<double> {
        if (unit.isEmpty() || unit == f.unit)
            return 1.0;
        if (f.unit == QLatin1String("ms") && unit == QLatin1String("s"))
            return 1000.0;
        if (f.unit == QLatin1String("s") && unit == QLatin1String("ms"))
            return 0.001;
        if ((f.unit == QLatin1String("MiB") || f.unit == QLatin1String("MB"))
            && (unit == QLatin1String("MiB") || unit == QLatin1String("MB")))
            return 1.0;
        return std::nullopt;
    };
    for (auto it = bound.globalMatch(clause); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString number = m.captured(1);
        number.remove(QLatin1Char(' '));
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = number.toDouble(&ok);
        const std::optional<double> factor = scale(m.captured(2));
        if (ok && factor)
            return value * *factor;
    }
    return std::nullopt;
}

// A ratio beside its floor (unit "x") holds its goal on any machine, as
// both sides ran in turn on the same one; a time or a size is allowed half
// as much again before it counts as missed, as the machine may be slower.
inline bool isRatio(const Figure &f)
{
    return f.unit == QLatin1String("x");
}

// A goal is met with a margin when the figure stays a fifth under it, so
// that it still holds on the next machine.
inline constexpr double goalMargin = 1.2;

enum class Verdict { NoGoal, Met, MetThin, WithinHalf, Missed, Wrong };

inline Verdict verdictOf(const Figure &f, const std::optional<double> &goal)
{
    // A figure whose own check says its work went wrong ("ERROR", "FAILED":
    // an import, a run, a sign-in or an integrity check that failed), or
    // gave other figures than its floor or the kept run, is no speed at all.
    if (f.note.contains(QLatin1String("DIFFER")) || f.note.startsWith(QLatin1String("ERROR"))
        || f.note.contains(QLatin1String("FAILED")) || f.note.contains(QLatin1String("NOT COPIED")))
        return Verdict::Wrong;
    // A ratio is held on any machine, so its goal is a number --check holds
    // it to, never words of the reader's to judge.
    if (!goal && isRatio(f) && f.note.contains(QLatin1String("goal")))
        return Verdict::Wrong;
    if (!goal)
        return Verdict::NoGoal;
    // No time, size or ratio is below nothing: a figure left at -1 was never
    // measured, and would otherwise meet any goal.
    if (f.value < 0)
        return Verdict::Wrong;
    if (f.value * goalMargin <= *goal)
        return Verdict::Met;
    if (f.value <= *goal)
        return Verdict::MetThin;
    if (!isRatio(f) && f.value <= *goal * 1.5)
        return Verdict::WithinHalf;
    return Verdict::Missed;
}

// The word of the check column.
inline QString verdictWord(const Figure &f, Verdict verdict)
{
    switch (verdict) {
    case Verdict::NoGoal:
        // A goal the note states in words of its own ("flat", "within 1.2x
        // the least SQL") is the reader's to judge.
        return f.note.contains(QLatin1String("goal")) ? QStringLiteral("goal in words") : QString();
    case Verdict::Met:
        return QStringLiteral("met");
    case Verdict::MetThin:
        return QStringLiteral("met, margin < 1/5");
    case Verdict::WithinHalf:
        return QStringLiteral("past, within half");
    case Verdict::Missed:
        return QStringLiteral("MISSED");
    case Verdict::Wrong:
        return isRatio(f) && f.value >= 0 && !goalOf(f) ? QStringLiteral("WRONG: goal in words")
            : QStringLiteral("WRONG");
    }
    return QString();
}

// Whether a timed figure with a goal has its floor measured in the same run
// beside it: a ratio among the figures whose name is the figure's followed
// by " / " (as `ratioFigures` names it). A figure a user waits on is held
// against its floor as well as against its time, as the time alone moves
// with the machine.
// The size of the year a figure ran on ("year of 1 000 000 lines") may
// stand before the ratio's " / floor" or after its " / least SQL": names are
// compared without it.
inline QString withoutYearSize(QString name)
{
    static const QRegularExpression size(QStringLiteral(R"(, year of [\d ]+ lines)"));
    return name.remove(size);
}

template <typename Figures>
bool hasFloor(const Figure &f, const Figures &figures)
{
    const QString prefix = withoutYearSize(f.name) + QStringLiteral(" / ");
    for (const Figure &other : figures) {
        if (isRatio(other) && withoutYearSize(other.name).startsWith(prefix))
            return true;
    }
    return false;
}

inline bool isTime(const Figure &f)
{
    return f.unit == QLatin1String("ms") || f.unit == QLatin1String("s");
}

} // namespace tolmo::bench
