#include "CompanyOpening.h"

#include "CompanyFiles.h"
#include "SideFileTie.h"
#include "data/DatabaseRefusals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

struct SideCheckCloser {
    void operator()(sqlite3 *connection) const { sqlite3_close_v2(connection); }
};
using SideCheckConnection = std::unique_ptr<sqlite3, SideCheckCloser>;

// The first cell of a statement's first row; false with SQLite's words in
// `cell` when it does not run.
bool sideCheckCell(sqlite3 *connection, const char *sql, QString &cell)
{
    sqlite3_stmt *statement = nullptr;
    bool ran = false;
    cell.clear();
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(statement);
        ran = rc == SQLITE_ROW || rc == SQLITE_DONE;
        if (rc == SQLITE_ROW)
            cell = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    if (!ran)
        cell = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(statement);
    return ran;
}

// A file as SQLite reads it under `name`: its quick check ("ok" or the
// first finding) and the company it holds. Read with the schema untrusted,
// as every company file is first.
struct SideReading {
    QString check;
    files::CompanyIdentity company;
    bool companyRead = false;
    // Rows that point at a row that is not there: pages of another file
    // put among this one's leave them.
    qint64 brokenLinks = -1;
    bool sound() const { return check == QLatin1String("ok"); }
};

SideReading readForSideCheck(const QString &name, bool asItStands)
{
    SideReading reading;
    sqlite3 *raw = nullptr;
    const int flags = (asItStands ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(name).constData(), &raw, flags, nullptr);
    SideCheckConnection connection(raw);
    if (rc != SQLITE_OK) {
        reading.check = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory");
        return reading;
    }
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (!sideCheckCell(connection.get(), "PRAGMA quick_check", reading.check) && reading.check.isEmpty())
        reading.check = QStringLiteral("no answer");
    // The company row even of a file that fails the check: a file a writer
    // left half way through its transaction fails it, and its own journal
    // is what makes it whole.
    QString eik;
    QString companyName;
    if (sideCheckCell(connection.get(), "SELECT COALESCE(eik, '') FROM company WHERE id = 1", eik)
        && sideCheckCell(connection.get(), "SELECT COALESCE(name, '') FROM company WHERE id = 1", companyName)) {
        reading.company = files::CompanyIdentity::of(eik, companyName);
        reading.companyRead = true;
    }
    if (QString links; reading.sound() && sideCheckCell(connection.get(), "SELECT COUNT(*) FROM pragma_foreign_key_check", links))
        reading.brokenLinks = links.toLongLong();
    return reading;
}

// SQLite rolls a journal back only where it is hot: there, and its first
// byte not zero.
bool journalToRollBack(const QString &journal)
{
    QFile file(journal);
    if (file.size() <= 0 || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = file.read(1);
    return !first.isEmpty() && first.at(0) != 0;
}

// Whether a connection has the file open through its log's index: each
// holds a shared lock on one byte of the index (SQLite's "DMS" byte, at
// 128) for as long as it is open, and the first connection to find nobody
// holding it rebuilds the index from the log, whoever's log it is. A crash
// or a kill leaves the index behind with the log, held by nobody. Only
// another process is asked here: closing a descriptor of the index would
// drop every lock this process holds on it, so a file this process has
// open counts as held.
bool logIndexHeld(const QString &companyPath, const QString &index)
{
#ifdef Q_OS_UNIX
    if (Database::openInThisProcess(companyPath))
        return true;
    const int fd = ::open(QFile::encodeName(index).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 128;
    probe.l_len = 1;
    const bool asked = ::fcntl(fd, F_GETLK, &probe) == 0;
    ::close(fd);
    return !asked || probe.l_type != F_UNLCK;
#else
    Q_UNUSED(companyPath)
    Q_UNUSED(index)
    return true;
#endif
}

// A log holds frames past its 32-byte header; it is SQLite's to recover
// when no connection holds its index, or there is none.
bool logToRecover(const QString &companyPath)
{
    const QString index = companyPath + QStringLiteral("-shm");
    if (QFileInfo(companyPath + QStringLiteral("-wal")).size() <= 32)
        return false;
    if (!QFileInfo::exists(index) && !QFileInfo(index).isSymLink())
        return true;
    return !logIndexHeld(companyPath, index);
}

// The first thing SQLite's check found, for a sentence: a damaged file
// gives a line for every page it finds astray.
QString firstFinding(const QString &check)
{
    for (const QString &line : check.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.trimmed().startsWith(QLatin1String("***")))
            return line.simplified().left(200);
    }
    return check.simplified().left(200);
}

// What SQLite's check found in the file at `path`, in the words the program
// uses for a damaged file, for the middle of a sentence.
QString checkFindingWords(const QString &path, const QString &check)
{
    QString words = fileFailureText(SQLITE_CORRUPT, path, firstFinding(check));
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    if (!words.isEmpty())
        words[0] = words.at(0).toLower();
    return words;
}

struct SideMismatch {
    QString reason; // empty when the side file is the company's
    bool mayBeOwnWork = false;
};

// Why the file with the side file beside it is not the company's, in words;
// empty when it is.
SideMismatch sideFileMismatch(const QString &companyPath, const QString &suffix)
{
    // First what its own bytes say: one that carries another file's page 1,
    // or would change the file's size without it, is another file's,
    // whatever the rows it brings.
    files::SideTieReading tie;
    {
        QFile file(companyPath);
        QFile side(companyPath + suffix);
        if (file.open(QIODevice::ReadOnly) && side.open(QIODevice::ReadOnly))
            tie = suffix == QLatin1String("-journal") ? files::journalTie(file, side) : files::logTie(file, side);
    }
    if (tie.tie == files::SideTie::Foreign)
        return {tie.reason, tie.mayBeOwnWork};
    const TransientCopy held(companyPath, TransientCopy::Kind::SideCheck);
    const QString &copy = held.path;
    QString mismatch;
    if (!files::createPrivateFile(copy) || !QFile::remove(copy) || !QFile::copy(companyPath, copy)
        || !QFile::copy(companyPath + suffix, copy + suffix)) {
        mismatch = QStringLiteral("копие на файла с него не може да бъде направено до файла");
    } else {
        const SideReading stands = readForSideCheck(files::asItStandsName(companyPath), true);
        const SideReading with = readForSideCheck(copy, false);
        if (!with.sound())
            mismatch = QStringLiteral("с него %1").arg(checkFindingWords(companyPath, with.check));
        // Its own, mark and all: the company it brings is the company's
        // (renamed, perhaps), and the file it leaves may well be half
        // written, which is what it is there to mend.
        else if (tie.tie == files::SideTie::Own)
            return {};
        else if (!stands.companyRead)
            mismatch = QStringLiteral("без него %1, за да се види чия фирма държи")
                           .arg(checkFindingWords(companyPath, stands.check));
        else if (!files::sameCompany(stands.company, with.company))
            mismatch = QStringLiteral("с него файлът държи друга фирма („%1“)")
                           .arg(with.company.name.isEmpty() ? with.company.eik : with.company.name);
        else if (stands.brokenLinks >= 0 && with.brokenLinks > stands.brokenLinks)
            mismatch = QStringLiteral("с него %1 записа сочат към записи, които ги няма")
                           .arg(with.brokenLinks - stands.brokenLinks);
    }
    return {mismatch};
}

// The rows of the first column of a statement, read by SQLite under `name`
// with the schema untrusted; nullopt when it does not run.
std::optional<QSet<QString>> sideCheckColumn(const QString &name, bool asItStands, const char *sql)
{
    sqlite3 *raw = nullptr;
    const int flags = (asItStands ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(name).constData(), &raw, flags, nullptr);
    SideCheckConnection connection(raw);
    if (rc != SQLITE_OK)
        return std::nullopt;
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    QSet<QString> rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        rows.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

// Why the attachment store with its journal beside it is not the store of
// this company, in words; empty when it is. Rolled back on a copy, it must
// come out sound, with the program's schema and every content hashing to
// its name, and still hold every content of the company's records that the
// store holds as it stands: a journal of its own undoes at most the one
// write it was cut off in, where another store's pages bring that store's
// contents in place of this company's. (Where the store as it stands cannot
// be read, at least one of the company's contents must come out of it.)
QString storeJournalMismatch(const QString &companyPath)
{
    const TransientCopy held(companyPath, TransientCopy::Kind::SideCheck);
    const QString store = files::attachmentStorePath(companyPath);
    const QString copy = files::attachmentStorePath(held.path);
    if (!files::createPrivateFile(copy) || !QFile::remove(copy) || !QFile::copy(store, copy)
        || !QFile::copy(store + QStringLiteral("-journal"), copy + QStringLiteral("-journal")))
        return QStringLiteral("копие на хранилището с него не може да бъде направено до файла");
    QString mismatch;
    const QString name = QStringLiteral("store-side-check-%1").arg(quintptr(&held));
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(copy);
        QSqlQuery q(conn);
        if (!conn.open() || !q.exec(QStringLiteral("PRAGMA trusted_schema = OFF"))
            || !q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
            mismatch = QStringLiteral("с него хранилището не се чете");
        } else if (q.value(0).toString() != QLatin1String("ok")) {
            mismatch = QStringLiteral("с него %1").arg(checkFindingWords(store, q.value(0).toString()));
        } else if (const QString schema = files::storeSchemaProblem(conn); !schema.isEmpty()) {
            mismatch = QStringLiteral("с него хранилището не е на програмата: %1").arg(schema);
        } else {
            q.finish();
            q.setForwardOnly(true);
            if (q.exec(QStringLiteral("SELECT sha256, data FROM blobs"))) {
                while (mismatch.isEmpty() && q.next()) {
                    if (QString::fromLatin1(QCryptographicHash::hash(q.value(1).toByteArray(), QCryptographicHash::Sha256)
                                                .toHex())
                        != q.value(0).toString())
                        mismatch = QStringLiteral("с него съдържанието на прикачен файл не отговаря на името си");
                }
            }
        }
        q.finish();
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!mismatch.isEmpty())
        return mismatch;
    const std::optional<QSet<QString>> named = sideCheckColumn(
        files::asItStandsName(companyPath), true, "SELECT DISTINCT sha256 FROM attachments WHERE destroyed_at IS NULL");
    if (!named || named->isEmpty())
        return {};
    const std::optional<QSet<QString>> after = sideCheckColumn(copy, false, "SELECT sha256 FROM blobs");
    const std::optional<QSet<QString>> before =
        sideCheckColumn(files::asItStandsName(store), true, "SELECT sha256 FROM blobs");
    const QSet<QString> kept = after ? *after & *named : QSet<QString>();
    const qsizetype lost = before ? (*before & *named).subtract(kept).size() : (kept.isEmpty() ? named->size() : 0);
    if (lost > 0)
        return QStringLiteral("с него хранилището губи %1 от прикачените файлове на фирмата").arg(lost);
    return {};
}

// The store's own journal of a write cut off, rolled back now, as the
// first connection that may write does it: the store is checked next on a
// connection that only reads, which cannot, and would find it unreadable.
void rollBackStore(const QString &store)
{
    const QString name = QStringLiteral("store-rollback-%1").arg(quintptr(&store));
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(store);
        if (conn.open()) {
            QSqlQuery q(conn);
            q.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
            q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            q.finish();
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Sets the side file aside under a name SQLite never opens; the name it
// got, empty when it could not be renamed.
QString setSideFileAside(const QString &companyPath, const QString &suffix)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = companyPath + suffix + QLatin1Char('-') + stamp;
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = companyPath + suffix + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(companyPath + suffix, kept))
        return {};
    files::syncFolder(QFileInfo(companyPath).absolutePath());
    return kept;
}

QMutex &heldCopiesMutex()
{
    static QMutex mutex;
    return mutex;
}

// The transient copies this process is working on, by path.
QSet<QString> &heldCopies()
{
    static QSet<QString> held;
    return held;
}

QString transientEnding(TransientCopy::Kind kind)
{
    switch (kind) {
    case TransientCopy::Kind::Sealing:
        return QStringLiteral(".seal");
    case TransientCopy::Kind::Opening:
        return QStringLiteral(".opening");
    case TransientCopy::Kind::SideCheck:
        return QStringLiteral(".check");
    }
    return {};
}

// The copy, its attachments, the save files a copy is written under
// ("..klient.bmk.seal.part") and what SQLite left beside each.
void removeTransient(const QString &copy)
{
    for (const QString &file : {copy, files::attachmentStorePath(copy)}) {
        const QFileInfo info(file);
        removeWithSides(file);
        removeWithSides(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part"));
    }
}

// The folders new company files are built in: ".new-" and six letters.
const QString newCompanyPrefix = QStringLiteral(".new-");

// Held by the process that builds in the folder, for as long as it builds;
// a lock of a process that is gone is taken over (QLockFile asks whether
// the process lives), one of a live process never, however old.
std::unique_ptr<QLockFile> newCompanyLock(const QString &buildFolder)
{
    auto lock = std::make_unique<QLockFile>(buildFolder + QStringLiteral("/lock"));
    lock->setStaleLockTime(0);
    return lock->tryLock(0) ? std::move(lock) : nullptr;
}

void settleNewCompanyFiles(const QString &companiesFolder)
{
    const QFileInfoList folders =
        QDir(companiesFolder)
            .entryInfoList({newCompanyPrefix + QStringLiteral("*")},
                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        std::unique_ptr<QLockFile> lock = newCompanyLock(folder.absoluteFilePath());
        if (!lock)
            continue;
        lock->unlock();
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

bool transientHeld(const QString &copy)
{
    const QMutexLocker lock(&heldCopiesMutex());
    return heldCopies().contains(copy);
}

} // namespace

TransientCopy::TransientCopy(const QString &companyPath, Kind kind)
    : path(hiddenBeside(companyPath, transientEnding(kind)))
{
    {
        const QMutexLocker lock(&heldCopiesMutex());
        heldCopies().insert(path);
    }
    removeTransient(path);
}

TransientCopy::~TransientCopy()
{
    removeTransient(path);
    const QMutexLocker lock(&heldCopiesMutex());
    heldCopies().remove(path);
}

NewCompanyFile::NewCompanyFile(const QString &companiesFolder)
{
    files::makePrivateFolder(companiesFolder);
    // mkdtemp underneath: a new name, mode 0700.
    auto made = std::make_unique<QTemporaryDir>(QDir(companiesFolder).absoluteFilePath(newCompanyPrefix
                                                                                         + QStringLiteral("XXXXXX")));
    if (!made->isValid())
        return;
    lock = newCompanyLock(made->path());
    if (lock)
        folder = std::move(made);
}

NewCompanyFile::~NewCompanyFile()
{
    if (!folder)
        return;
    // The lock goes last: until the folder is gone, no list takes it.
    const QString path = folder->path();
    for (const QString &name : QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name != QLatin1String("lock"))
            QFile::remove(QDir(path).filePath(name));
    }
    lock.reset();
    folder.reset();
}

QString NewCompanyFile::path() const
{
    return folder ? folder->filePath(QStringLiteral("company.bmk")) : QString();
}

bool NewCompanyFile::place(const QString &target)
{
    const QString built = path();
    // Everything SQLite kept beside it is in the file once its last
    // connection closed; a file with a log still beside it is not whole.
    if (built.isEmpty() || !QFileInfo(built).isFile())
        return false;
    for (const char *side : {"-wal", "-journal"}) {
        if (QFileInfo(built + QLatin1String(side)).size() > 0)
            return false;
    }
    QFile::remove(built + QStringLiteral("-shm"));
    QFile::remove(built + QStringLiteral("-wal"));
    if (!files::syncFile(built))
        return false;
    // QFile::rename never replaces a file of the target's name.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink() || !QFile::rename(built, target))
        return false;
    files::syncFolder(QFileInfo(target).absolutePath());
    return true;
}

void settleTransientCopies(const QString &companyPath)
{
    for (const auto kind : {TransientCopy::Kind::Sealing, TransientCopy::Kind::Opening, TransientCopy::Kind::SideCheck}) {
        const QString copy = hiddenBeside(companyPath, transientEnding(kind));
        if (!transientHeld(copy))
            removeTransient(copy);
    }
}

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

QString settleSideFiles(const QString &companyPath)
{
    QStringList notices;
    const QString name = QFileInfo(companyPath).fileName();
    const auto settle = [&](const QString &suffix, const QString &what) {
        const auto [mismatch, mayBeOwnWork] = sideFileMismatch(companyPath, suffix);
        if (mismatch.isEmpty())
            return;
        const QString kept = setSideFileAside(companyPath, suffix);
        if (kept.isEmpty())
            throw DbError(QStringLiteral("До файла „%1“ стои „%2“ – %3, който не е на тази фирма (%4), и не може да бъде "
                                         "преименуван. Преместете го от папката и отворете фирмата отново.")
                              .arg(name, name + suffix, what, mismatch));
        const QString folder = QDir::toNativeSeparators(QFileInfo(companyPath).absolutePath());
        // A log with no mark at all may be another program's work on this
        // very company: the notice says where it is and how it is taken in.
        if (mayBeOwnWork)
            notices << QStringLiteral("До файла „%1“ стоеше „%2“ – %3, който програмата не взе (%4). Фирмата е "
                                      "отворена такава, каквато е във файла си. Той е оставен настрана като „%5“ в "
                                      "същата папка („%6“): ако друга програма или по-стара версия на тази програма е "
                                      "работила с тази фирма, последната ѝ работа е в него. Тя се внася, като "
                                      "затворите фирмата, върнете файла до нея под името „%2“ и отворите фирмата с "
                                      "онази програма или версия.")
                           .arg(name, name + suffix, what, mismatch, QFileInfo(kept).fileName(), folder);
        else
            notices << QStringLiteral("До файла „%1“ стоеше „%2“ – %3, който не е на тази фирма (%4). Фирмата е "
                                      "отворена такава, каквато е във файла си, и нищо в нея не е променено; той е "
                                      "оставен настрана като „%5“ в същата папка („%6“).")
                           .arg(name, name + suffix, what, mismatch, QFileInfo(kept).fileName(), folder);
    };
    if (journalToRollBack(companyPath + QStringLiteral("-journal")))
        settle(QStringLiteral("-journal"), QStringLiteral("дневник на SQLite за отмяна на запис"));
    if (logToRecover(companyPath))
        settle(QStringLiteral("-wal"), QStringLiteral("дневник на SQLite с промени"));

    // The same for the attachment store beside it, which SQLite opens with
    // its own side files. It is kept in rollback mode: a log beside it with
    // anything in it is never its own.
    const QString store = files::attachmentStorePath(companyPath);
    if (!QFileInfo(store).isFile())
        return notices.join(QLatin1Char('\n'));
    const QString storeName = QFileInfo(store).fileName();
    const auto settleStore = [&](const QString &suffix, const QString &what, const QString &mismatch) {
        const QString kept = setSideFileAside(store, suffix);
        if (kept.isEmpty())
            throw DbError(QStringLiteral("До хранилището на прикачените файлове „%1“ стои „%2“ – %3, който не е негов "
                                         "(%4), и не може да бъде преименуван. Преместете го от папката и отворете "
                                         "фирмата отново.")
                              .arg(storeName, storeName + suffix, what, mismatch));
        notices << QStringLiteral("До хранилището на прикачените файлове „%1“ стоеше „%2“ – %3, който не е негов (%4). "
                                  "Прикачените файлове са отворени такива, каквито са в хранилището, а той е оставен "
                                  "настрана като „%5“.")
                       .arg(storeName, storeName + suffix, what, mismatch, QFileInfo(kept).fileName());
    };
    if (journalToRollBack(store + QStringLiteral("-journal"))) {
        if (const QString mismatch = storeJournalMismatch(companyPath); !mismatch.isEmpty())
            settleStore(QStringLiteral("-journal"), QStringLiteral("дневник на SQLite за отмяна на запис"), mismatch);
        else
            rollBackStore(store);
    }
    if (QFileInfo(store + QStringLiteral("-wal")).size() > 32)
        settleStore(QStringLiteral("-wal"), QStringLiteral("дневник на SQLite с промени"),
                    QStringLiteral("хранилището не се пази с такъв дневник"));
    return notices.join(QLatin1Char('\n'));
}

void settleLostCompanies(const QString &folder)
{
    // ".klient.bmk.seal", "..klient.bmk.seal-files.part", ".klient.bmk.opening-wal", …
    static const QRegularExpression transient(
        QStringLiteral("^\\.\\.?(.+\\.bmk)\\.(?:seal|opening|check)(?:-files)?(?:\\.part)?(?:-wal|-shm|-journal)?$"));
    QSet<QString> companies;
    for (const QString &name : QDir(folder).entryList({QStringLiteral(".*.bmk.*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (const QRegularExpressionMatch match = transient.match(name); match.hasMatch())
            companies.insert(match.captured(1));
    }
    for (const QString &company : std::as_const(companies))
        settleTransientCopies(QDir(folder).absoluteFilePath(company));
    settleNewCompanyFiles(folder);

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

QString fileNameProblem(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype bytes = QFile::encodeName(name).size();
    if (bytes <= longestFileName)
        return {};
    return QStringLiteral("Името на файла „%1…“ е дълго %2 байта: програмата прави от него имената на прикачените "
                          "файлове, архивите и копията на фирмата, а те не се побират в 255 байта. Преименувайте "
                          "файла на име до %3 байта (до %4 латински или %5 кирилски букви преди „.bmk“) и го "
                          "отворете отново.")
        .arg(name.left(40))
        .arg(bytes)
        .arg(longestFileName)
        .arg(longestFileName - 4)
        .arg((longestFileName - 4) / 2);
}

QString missingFileRefusal(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return {};
    return info.exists() || info.isSymLink()
        ? QStringLiteral("%1 не е обикновен файл и не може да бъде файл на фирма.").arg(QDir::toNativeSeparators(path))
        : QStringLiteral("Файлът %1 не съществува.").arg(QDir::toNativeSeparators(path));
}

std::unique_ptr<Database> openBeside(const QString &path)
{
    if (const QString missing = missingFileRefusal(path); !missing.isEmpty())
        throw DbError(missing);
    return Database::open(path);
}

Opened open(const QString &path, Use use, const UpgradeCopyPlace &place)
{
    // A mistyped or stale path must not leave an empty file without a
    // company behind, to be listed and opened as one.
    if (use == Use::Working) {
        if (const QString missing = missingFileRefusal(path); !missing.isEmpty())
            throw DbError(missing);
    }
    // Before anything is made beside it: past the bound, the attachments,
    // the backups and the sealed backups of the company all fail. The
    // restore's own copy has a longer name than the company it stands for,
    // whose name was bounded when it was opened, and its copy before an
    // upgrade goes under the company's name.
    if (const QString tooLong = use == Use::Restoring ? QString() : fileNameProblem(path); !tooLong.isEmpty())
        throw DbError(tooLong);
    const bool writable = Database::canWrite(path);
    // Only the restore's own leftovers, and only where the folder is ours
    // to change; the restore that is still running keeps its own.
    if (use != Use::Restoring && writable) {
        settleInterruptedRestore(path);
        settleTransientCopies(path);
    }
    if (const QString refusal = files::sideFileRefusal(path); !refusal.isEmpty())
        throw DbError(refusal);
    Opened opened;
    if (use == Use::Listing) {
        // The list reads through a log nobody holds only where the open
        // would take it: another file's log and its index would show that
        // file's company under this one's name.
        if (logToRecover(path) && QFileInfo::exists(path + QStringLiteral("-shm"))
            && !sideFileMismatch(path, QStringLiteral("-wal")).reason.isEmpty()) {
            opened.db = Database::openForListing(path, true);
            return opened;
        }
        opened.db = Database::openForListing(path);
        return opened;
    }
    // A file that is only viewed is read as it stands, whatever lies beside it.
    if (writable)
        opened.sideFileNotice = settleSideFiles(path);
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
