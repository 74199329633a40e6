#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tolmo::test {

// The view keys of the window's catalogue (qml/Navigation.qml): every
// "module.sub" of its views and "file." with every page of the backstage,
// in the catalogue's order.
inline QStringList catalogueViewKeys()
{
    QFile file(QStringLiteral(BRINMARK_TESTS_DIR "/../qml/Navigation.qml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    const QString navigation = QString::fromUtf8(file.readAll());
    const qsizetype from = navigation.indexOf(QLatin1String("property var views"));
    const qsizetype to = navigation.indexOf(QLatin1String("property var ribbons"));
    static const QRegularExpression moduleLine(QStringLiteral("^\\s*(\\w+): \\{\\s*$"));
    static const QRegularExpression viewLine(QStringLiteral("^\\s*(\\w+): \\{ title:"));
    static const QRegularExpression pageEntry(QStringLiteral("\\{ key: \"(\\w+)\", icon:"));
    QStringList keys;
    QString module;
    for (const QString &line : navigation.mid(from, to - from).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch open = moduleLine.match(line);
        if (open.hasMatch())
            module = open.captured(1);
        const QRegularExpressionMatch view = viewLine.match(line);
        if (view.hasMatch())
            keys.append(module + QLatin1Char('.') + view.captured(1));
    }
    auto pages = pageEntry.globalMatch(navigation);
    while (pages.hasNext())
        keys.append(QStringLiteral("file.") + pages.next().captured(1));
    if (keys.size() < 100)
        qFatal("the views of Navigation.qml were not read: %lld", qlonglong(keys.size()));
    return keys;
}

} // namespace tolmo::test
