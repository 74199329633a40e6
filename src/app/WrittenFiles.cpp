// The files the program writes for the desktop's programs: each is handed
// over from the private temporary folder, and one that nothing opened is
// offered for saving where the user chooses.
#include "AppController.h"

#include "services/common/FileWriteFailure.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool AppController::openOrOffer(const QString &path, const QString &lead,
                                const std::function<bool(const QString &)> &open)
{
    const bool opened = open ? open(path)
        : fileOpener         ? fileOpener(path)
                             : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (opened)
        return true;
    m_offeredFile = path;
    const QString text = QStringLiteral("Няма програма, която да отвори файла. Запишете го, където изберете.");
    notify(lead.isEmpty() ? text : lead + QLatin1Char(' ') + text);
    const QString name = QFileInfo(path).fileName();
    Q_EMIT saveOffered(QUrl::fromLocalFile(QDir(tolmo::userFilesFolder()).filePath(name)));
    return false;
}

bool AppController::saveOfferedFile(const QUrl &target)
{
    QFile source(m_offeredFile);
    if (m_offeredFile.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        notifyError(QStringLiteral("Файлът вече не е наличен. Подгответе го отново."));
        return false;
    }
    const QByteArray bytes = source.readAll();
    source.close();
    return saveChosenFile(target, bytes);
}

bool AppController::saveChosenFile(const QUrl &target, const QByteArray &bytes)
{
    const QString path = tolmo::chosenFilePath(target);
    if (path.isEmpty()) {
        notifyError(QStringLiteral("Изберете файл на този компютър."));
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        notifyError(tolmo::fileWriteFailure(path, &out));
        return false;
    }
    notify(QStringLiteral("Файлът е записан: ") + QDir::toNativeSeparators(path));
    return true;
}
