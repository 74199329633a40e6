#include "Manual.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>

namespace tolmo::manual {

QString html()
{
    QFile source(QStringLiteral(":/docs/rukovodstvo"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument document;
    // GitHub's dialect: tables, strikethrough, task lists and autolinks.
    document.setMarkdown(QString::fromUtf8(source.readAll()),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub));
    QString page = document.toHtml();
    page.replace(QStringLiteral("<head>"),
                 QStringLiteral("<head><title>Brinmark: ръководство за потребителя</title><style>body { max-width: "
                                "52em; margin: 2em auto; padding: 0 1.5em; font-family: -apple-system, 'Segoe UI', "
                                "sans-serif; line-height: 1.5; } table { border-collapse: collapse; } td, th { "
                                "border: 1px solid #bbb; padding: 0.3em 0.7em; }</style>"));
    return page;
}

bool write(const QString &path)
{
    const QString page = html();
    if (page.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // A page half written would be opened as if whole: it replaces the old
    // one only once complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = page.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QString pagePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("rukovodstvo.html"));
}

} // namespace tolmo::manual
