#pragma once

// What a change meant only to be faster must leave as it was: the figures a
// screen shows. With BRINMARK_BENCH_FIGURES=<folder> a group writes the
// figures of its screens there, one file per screen, the first time, and
// compares them with that file on every later run, so that a run before a
// change and one after it tell whether anything shown moved.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tolmo::bench {

// "same figures as kept", "FIGURES DIFFER from kept: <first line that
// differs>", "figures kept in <file>", or empty without the variable.
inline QString compareKeptFigures(const QString &screen, const QStringList &shown)
{
    QStringList lines = shown;
    lines.removeAll(QString());
    const QString folder = qEnvironmentVariable("BRINMARK_BENCH_FIGURES");
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(screen + QStringLiteral(".figures"));
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return QStringLiteral("figures NOT KEPT: %1 cannot be written").arg(path);
        QTextStream out(&file);
        for (const QString &line : lines)
            out << line << '\n';
        return QStringLiteral("figures kept in %1").arg(path);
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("FIGURES DIFFER from kept: %1 cannot be read").arg(path);
    const QStringList kept = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(kept.size(), lines.size()); ++i) {
        const QString was = kept.value(i);
        const QString now = lines.value(i);
        if (was != now)
            return QStringLiteral("FIGURES DIFFER from kept %1: \"%2\" now \"%3\"").arg(path, was, now);
    }
    return QStringLiteral("same figures as kept (%1 lines)").arg(lines.size());
}

} // namespace tolmo::bench
