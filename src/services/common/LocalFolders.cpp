#include "services/common/LocalFolders.h"

#include "data/Database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

namespace tolmo::localfolders {

namespace {

QString cleanFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QString settingKey(const QString &companyFile, const QString &role)
{
    const QByteArray file = cleanFolder(companyFile).toUtf8();
    return QStringLiteral("folders/%1-%2")
        .arg(QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex().left(32)), role);
}

QString fileToken(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COALESCE((SELECT value FROM settings WHERE key = 'folders.token'), '')"))
        .toString();
}

QSettings folderSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("BM"), QStringLiteral("Brinmark-folders"));
}

} // namespace

bool chosenHere(const Database &db, const QString &role, const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    // A company kept in memory came from no file: nobody else named its folder.
    if (db.path.isEmpty() || db.path == QLatin1String(":memory:"))
        return true;
    // The user's own settings, not the company file's; read anew each time,
    // so that a choice made in another window of the program counts.
    const QSettings settings = folderSettings();
    const QString key = settingKey(db.path, role);
    const QString token = fileToken(db);
    return settings.value(key).toString() == cleanFolder(folder.trimmed()) && !token.isEmpty()
           && settings.value(key + QStringLiteral("-token")).toString() == token;
}

void choose(const Database &db, const QString &role, const QString &folder)
{
    if (db.path.isEmpty())
        return;
    QSettings settings = folderSettings();
    const QString key = settingKey(db.path, role);
    if (folder.trimmed().isEmpty()) {
        settings.remove(key);
        settings.remove(key + QStringLiteral("-token"));
    } else {
        if (fileToken(db).isEmpty()) {
            QByteArray random(16, Qt::Uninitialized);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), 4);
            db.exec(QStringLiteral("INSERT OR IGNORE INTO settings (key, value) VALUES ('folders.token', ?)"),
                    {QString::fromLatin1(random.toHex())});
        }
        settings.setValue(key, cleanFolder(folder.trimmed()));
        settings.setValue(key + QStringLiteral("-token"), fileToken(db));
    }
    settings.sync();
}

QString refusal(const QString &folder, const QString &companyFile)
{
    const QString path = cleanFolder(folder);
    const QString shown = QDir::toNativeSeparators(path);
    if (path == QLatin1String("/") || path == cleanFolder(QDir::homePath()))
        return QStringLiteral("Папката „%1“ не може да бъде наблюдавана: програмата мести файловете, които взема, "
                              "а тази папка държи файлове на системата или на потребителя. Изберете отделна папка.")
            .arg(shown);
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1Char('.')))
            return QStringLiteral("Папката „%1“ не може да бъде наблюдавана: скритите папки държат ключове и "
                                  "настройки. Изберете отделна папка.")
                .arg(shown);
    }
    const QString companyFolder = companyFile.isEmpty() ? QString() : cleanFolder(QFileInfo(companyFile).absolutePath());
    if (path == companyFolder)
        return QStringLiteral("Папката „%1“ държи фирмени файлове и не може да бъде наблюдавана. Изберете отделна папка.")
            .arg(shown);
    return {};
}

bool isCompanyFile(const QString &fileName)
{
    const QString name = fileName.toLower();
    return name.endsWith(QLatin1String(".bmk")) || name.contains(QLatin1String(".bmk-"))
           || name.contains(QLatin1String(".bmk."));
}

} // namespace tolmo::localfolders
