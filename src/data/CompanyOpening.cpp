#include "CompanyOpening.h"

#include "CompanyFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tolmo::companyfile {

namespace {

bool sameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash one(QCryptographicHash::Sha256);
    QCryptographicHash other(QCryptographicHash::Sha256);
    return one.addData(&first) && other.addData(&second) && one.result() == other.result();
}

void removeWithSides(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

const QString previousEnding = QStringLiteral(".before-restore");

// A plain file of its own under the name, as the restore makes its files:
// never a link (the restore makes none, and a link under the restore's name
// would bring a file from elsewhere into the folder under a company's name,
// or put it in place of the company's attachments), and with `sole`, no
// second name of a file that goes on under another name.
bool restoresOwn(const QString &path, bool sole)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && (!sole || st.st_nlink == 1);
#else
    Q_UNUSED(sole)
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
#endif
}

QString hiddenBeside(const QString &companyPath, const QString &ending)
{
    const QFileInfo company(companyPath);
    return company.absolutePath() + QStringLiteral("/.") + company.fileName() + ending;
}

} // namespace

QString previousOfRestore(const QString &companyPath)
{
    return hiddenBeside(companyPath, previousEnding);
}

QString workingCopyOfRestore(const QString &companyPath)
{
    return hiddenBeside(companyPath, QStringLiteral(".restore"));
}

void settleInterruptedRestore(const QString &companyPath)
{
    const QString working = workingCopyOfRestore(companyPath);
    if (QFileInfo::exists(working) || QFileInfo::exists(files::attachmentStorePath(working))) {
        removeWithSides(working);
        removeWithSides(files::attachmentStorePath(working));
    }
    const QString previous = previousOfRestore(companyPath);
    if (!restoresOwn(previous, false))
        return;
    const QString previousStore = files::attachmentStorePath(previous);
    const bool previousStoreOwn = restoresOwn(previousStore, false);
    const QString store = files::attachmentStorePath(companyPath);
    const QString folder = QFileInfo(companyPath).absolutePath();
    // The restore put the previous file aside before the restored one took
    // the company's name: cut off in between, the previous file is the
    // company, and it takes its name back with its attachments.
    if (!QFileInfo::exists(companyPath) && !QFileInfo(companyPath).isSymLink()) {
        // The restore's previous file is the company's only name by then;
        // a second name of a file elsewhere is nobody's company here.
        if (!restoresOwn(previous, true))
            return;
        QFile::remove(companyPath + QStringLiteral("-shm"));
        if (QFileInfo::exists(previous + QStringLiteral("-wal")))
            files::replaceFile(previous + QStringLiteral("-wal"), companyPath + QStringLiteral("-wal"));
        else
            QFile::remove(companyPath + QStringLiteral("-wal"));
        QFile::remove(previous + QStringLiteral("-shm"));
        if (previousStoreOwn && !QFileInfo::exists(store) && !QFileInfo(store).isSymLink())
            files::replaceFile(previousStore, store);
        files::replaceFile(previous, companyPath);
        files::syncFolder(folder);
        return;
    }
    // The previous file is kept as a second name of the same file, or as a
    // copy where the disk has no such names.
    const bool stillPrevious = files::sameFile(companyPath, previous) || sameContent(companyPath, previous);
    // Cut off before the restored file took the company's name: the company
    // is the one before, and so are its attachments, which the backup's may
    // already have replaced.
    if (stillPrevious && previousStoreOwn)
        files::replaceFile(previousStore, store);
    removeWithSides(previous);
    if (previousStoreOwn)
        QFile::remove(previousStore);
    files::syncFolder(folder);
}

void settleLostCompanies(const QString &folder)
{
    const QFileInfoList left = QDir(folder).entryInfoList({QStringLiteral(".*.bmk") + previousEnding},
                                                          QDir::Files | QDir::Hidden | QDir::Writable | QDir::NoSymLinks,
                                                          QDir::Name);
    for (const QFileInfo &file : left) {
        const QString companyPath = file.absolutePath() + QLatin1Char('/')
            + file.fileName().mid(1).chopped(previousEnding.size());
        if (!QFileInfo::exists(companyPath))
            settleInterruptedRestore(companyPath);
    }
}

Opened open(const QString &path, Use use, const UpgradeCopyPlace &place)
{
    const bool writable = Database::canWrite(path);
    // Only the restore's own leftovers, and only where the folder is ours
    // to change; the restore that is still running keeps its own.
    if (use != Use::Restoring && writable)
        settleInterruptedRestore(path);
    if (const QString refusal = files::sideFileRefusal(path); !refusal.isEmpty())
        throw DbError(refusal);
    Opened opened;
    if (use == Use::Listing) {
        opened.db = Database::openForListing(path);
        return opened;
    }
    // The store is looked at before the company opens, as the company's
    // side files are: a pipe under its name would hold the first read of an
    // attachment, a schema of somebody's would run at its first write.
    const QString storeProblem = files::storeFileProblem(files::attachmentStorePath(path));
    // A file the user may not change is opened to be viewed, never upgraded
    // or written; a new file (the first company) is made.
    opened.db = writable || !QFileInfo(path).isFile() || use == Use::Restoring ? Database::open(path, place)
                                                                              : Database::openForViewing(path);
    if (!storeProblem.isEmpty()) {
        opened.storeProblem =
            QStringLiteral("Прикачените файлове на фирмата не могат да бъдат използвани: хранилището „%1“ не е във "
                           "вида, в който програмата го пази (%2). Фирмата е отворена без тях; върнете файла от "
                           "архив.")
                .arg(QFileInfo(files::attachmentStorePath(path)).fileName(), storeProblem);
        opened.db->storeProblem = opened.storeProblem;
    }
    return opened;
}

} // namespace tolmo::companyfile
