#include "services/common/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace tolmo {

namespace {

constexpr int maxLength = 120;

bool reservedByWindows(const QString &name)
{
    static const QStringList devices{QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),
                                     QStringLiteral("NUL"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
                                     QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
                                     QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
                                     QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
                                     QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"),
                                     QStringLiteral("LPT6"), QStringLiteral("LPT7"), QStringLiteral("LPT8"),
                                     QStringLiteral("LPT9")};
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    return devices.contains(stem);
}

QString trimDotsAndBlanks(QString text)
{
    auto strip = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    while (!text.isEmpty() && strip(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && strip(text.back()))
        text.chop(1);
    return text;
}

} // namespace

QString safeFileName(const QString &name, const QString &fallback)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = trimDotsAndBlanks(out);
    if (out.size() > maxLength) {
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot > 0 && out.size() - dot <= 10 ? out.mid(dot) : QString();
        QString stem = out.left(maxLength - suffix.size());
        // Never cut a surrogate pair in two.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        out = trimDotsAndBlanks(stem) + suffix;
    }
    if (out.isEmpty() || out.startsWith(QLatin1Char('.')))
        return fallback.isEmpty() || fallback == name ? QStringLiteral("document") : safeFileName(fallback, QString());
    if (reservedByWindows(out))
        out.prepend(QLatin1Char('_'));
    return out;
}

QString safeFilePath(const QString &folder, const QString &name, const QString &fallback)
{
    if (folder.isEmpty())
        return {};
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(QDir(base).filePath(safeFileName(name, fallback)));
    if (QFileInfo(path).absolutePath() != base)
        return {};
    return path;
}

} // namespace tolmo
