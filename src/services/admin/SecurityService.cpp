#include "SecurityService.h"

#include "data/AuditLog.h"
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/admin/SealedContainer.h"
#include "services/common/Access.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "services/company/CopyChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <future>
#include <optional>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace tolmo {

namespace {

DiskEncryption fromVariable(const QString &value)
{
    if (value == QLatin1String("on"))
        return {QStringLiteral("on"), QStringLiteral("дискът е шифрован")};
    if (value == QLatin1String("off"))
        return {QStringLiteral("off"), QStringLiteral("дискът не е шифрован")};
    return {QStringLiteral("unknown"), QStringLiteral("състоянието не е известно")};
}

DiskEncryption diskOn()
{
    return {QStringLiteral("on"), QStringLiteral("дискът с фирмените файлове е шифрован")};
}
DiskEncryption diskOff()
{
    return {QStringLiteral("off"), QStringLiteral("дискът с фирмените файлове не е шифрован")};
}
DiskEncryption diskUnknown()
{
    return {QStringLiteral("unknown"), QStringLiteral("шифроването на диска с фирмените файлове не е известно")};
}

enum class Verdict { On, Off, Unknown };

QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

// One block device of sysfs (a folder under .../block/), followed down to
// what it is built on.
Verdict deviceVerdict(const QString &dir, int depth)
{
    if (depth > 16 || dir.isEmpty() || !QFileInfo(dir).isDir())
        return Verdict::Unknown;
    const QDir device(dir);

    // A device-mapper target: dm-crypt (LUKS, plain, TrueCrypt, BitLocker)
    // names its targets "CRYPT-<kind>-..."; veritysetup and integritysetup
    // use the same prefix for targets that check data but do not hide it.
    if (device.exists(QStringLiteral("dm"))) {
        const QString uuid = readLine(device.filePath(QStringLiteral("dm/uuid")));
        if (uuid.startsWith(QLatin1String("CRYPT-")) && !uuid.startsWith(QLatin1String("CRYPT-VERITY"))
            && !uuid.startsWith(QLatin1String("CRYPT-INTEGRITY")))
            return Verdict::On;
    }

    // A partition stands on its disk.
    if (device.exists(QStringLiteral("partition")))
        return deviceVerdict(QFileInfo(device.filePath(QStringLiteral(".."))).canonicalFilePath(), depth + 1);

    // LVM, RAID and the other stacked devices stand on their slaves; all of
    // them must be encrypted for the data to be.
    const QStringList slaves =
        QDir(device.filePath(QStringLiteral("slaves"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    if (!slaves.isEmpty()) {
        bool unknown = false;
        for (const QString &slave : slaves) {
            const QString target =
                QFileInfo(device.filePath(QStringLiteral("slaves/") + slave)).canonicalFilePath();
            switch (deviceVerdict(target, depth + 1)) {
            case Verdict::Off:
                return Verdict::Off;
            case Verdict::Unknown:
                unknown = true;
                break;
            case Verdict::On:
                break;
            }
        }
        return unknown ? Verdict::Unknown : Verdict::On;
    }
    if (device.exists(QStringLiteral("dm")))
        return Verdict::Unknown; // a mapping with nothing under it that we can see

    // A disk with hardware behind it; loop, RAM and network block devices
    // have none, and what lies under them cannot be seen here.
    if (device.exists(QStringLiteral("device")))
        return Verdict::Off;
    return Verdict::Unknown;
}

struct Cache {
    DiskEncryption value;
    QDateTime taken;
    std::function<DiskEncryption()> probe;
    std::function<QDateTime()> clock;
};

Cache &cache()
{
    static Cache c;
    return c;
}

QString variable()
{
    return qEnvironmentVariable("TOLMO_DISK_ENCRYPTION");
}


// One line of /proc/self/mountinfo: "36 35 98:0 /root /mnt opts [tags] - fstype source superopts".
struct MountLine {
    QString mountPoint;
    quint32 major = 0;
    quint32 minor = 0;
    QString fsType;
    QString source;
};

// The kernel writes space, tab, newline and backslash in paths as octal escapes.
QString unescapeMountPath(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

std::optional<MountLine> parseMountLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    const qsizetype dash = fields.indexOf(QByteArray("-"));
    if (dash < 6 || dash + 1 >= fields.size())
        return std::nullopt;
    const QList<QByteArray> numbers = fields.at(2).split(':');
    if (numbers.size() != 2)
        return std::nullopt;
    MountLine m;
    bool okMajor = false;
    bool okMinor = false;
    m.major = numbers.at(0).toUInt(&okMajor);
    m.minor = numbers.at(1).toUInt(&okMinor);
    if (!okMajor || !okMinor)
        return std::nullopt;
    m.mountPoint = unescapeMountPath(fields.at(4));
    m.fsType = QString::fromUtf8(fields.at(dash + 1));
    m.source = dash + 2 < fields.size() ? unescapeMountPath(fields.at(dash + 2)) : QString();
    return m;
}

bool mountHolds(const QString &mountPoint, const QString &path)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// A file system without a device number of its own (btrfs, for one) still
// names its device as the source: "/dev/mapper/<name>" or "/dev/<name>".
QString sourceDeviceFolder(const QString &source, const QString &sysRoot)
{
    if (source.startsWith(QLatin1String("/dev/mapper/"))) {
        const QString name = source.mid(12);
        const QDir block(sysRoot + QStringLiteral("/class/block"));
        for (const QString &entry : block.entryList({QStringLiteral("dm-*")}, QDir::Dirs | QDir::System)) {
            if (readLine(block.filePath(entry + QStringLiteral("/dm/name"))) == name)
                return QFileInfo(block.filePath(entry)).canonicalFilePath();
        }
        return {};
    }
    if (source.startsWith(QLatin1String("/dev/")) && !source.mid(5).contains(QLatin1Char('/')))
        return QFileInfo(sysRoot + QStringLiteral("/class/block/") + source.mid(5)).canonicalFilePath();
    return {};
}

// The plain bytes of a sealed backup are the company file. Where the
// company has attached files, the store of their contents follows it, and
// then a trailer of 24 bytes: "BMKFILES", the length of the company file
// and the length of the store, each a 64-bit big-endian number. A company
// file alone (a company without attachments, an older archive) has no
// trailer; the company file's own header says how long it is, so the two
// are never confused.
const QByteArray sealedStoreMagic = QByteArrayLiteral("BMKFILES");
constexpr qint64 sealedTrailerSize = 24;
constexpr qint64 sqliteHeaderSize = 100;

// Copies `length` bytes from the position of `in` to `out`, a piece at a time.
bool copySealedBytes(QIODevice &in, QIODevice &out, qint64 length)
{
    constexpr qint64 piece = 1 << 20;
    while (length > 0) {
        const QByteArray bytes = in.read(std::min(piece, length));
        if (bytes.isEmpty() || out.write(bytes) != bytes.size())
            return false;
        length -= bytes.size();
    }
    return true;
}

// The plain bytes of an archive read as one stream: the company copy, then,
// where there is one, the store and the trailer. They go to the sealing
// straight from the two copies, never written together into a third file.
class SealedPlain : public QIODevice {
public:
    SealedPlain(const QString &companyPath, const QString &storePath) : company(companyPath), store(storePath) {}

    using QIODevice::open;
    bool open()
    {
        if (!company.open(QIODevice::ReadOnly))
            return false;
        companyLeft = company.size();
        if (!store.fileName().isEmpty()) {
            if (!store.open(QIODevice::ReadOnly))
                return false;
            storeLeft = store.size();
            trailer = sealedStoreMagic;
            trailer.resize(sealedTrailerSize);
            qToBigEndian<quint64>(quint64(companyLeft), trailer.data() + 8);
            qToBigEndian<quint64>(quint64(storeLeft), trailer.data() + 16);
        }
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // How many plain bytes the archive holds.
    qint64 length() const { return companyLeft + storeLeft + trailer.size() - trailerAt; }
    bool isSequential() const override { return true; }
    // The sealing asks whether more follows to mark the last chunk.
    qint64 bytesAvailable() const override { return length() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        qint64 done = 0;
        // Each copy gives exactly the length it had when opened; a short read
        // is a copy that cannot be read whole.
        for (auto [file, left] : {std::pair{&company, &companyLeft}, std::pair{&store, &storeLeft}}) {
            while (done < max && *left > 0) {
                const qint64 got = file->read(data + done, std::min(max - done, *left));
                if (got <= 0)
                    return -1;
                done += got;
                *left -= got;
            }
        }
        const qint64 tail = std::min(max - done, qint64(trailer.size()) - trailerAt);
        std::copy_n(trailer.constData() + trailerAt, tail, data + done);
        trailerAt += tail;
        return done + tail;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile company;
    QFile store;
    QByteArray trailer;
    qint64 companyLeft = 0;
    qint64 storeLeft = 0;
    qint64 trailerAt = 0;
};

// Takes the store out of an opened archive into `storePath` and cuts the
// company file back to its own length. `withStore` tells whether the archive
// held one. Empty when done, else the problem.
QString splitSealedStore(const QString &opening, const QString &storePath, bool *withStore)
{
    *withStore = false;
    QFile file(opening);
    if (!file.open(QIODevice::ReadWrite))
        return QStringLiteral("Архивът не съдържа фирмен файл.");
    const qint64 size = file.size();
    const QByteArray header = file.read(sqliteHeaderSize);
    if (header.size() != sqliteHeaderSize)
        return QStringLiteral("Архивът не съдържа фирмен файл.");
    // Page size (1 stands for 65536) times the number of pages.
    const quint16 pageField = qFromBigEndian<quint16>(header.constData() + 16);
    const quint64 pageSize = pageField == 1 ? 65536 : pageField;
    const quint64 ownLength = pageSize * qFromBigEndian<quint32>(header.constData() + 28);
    // The company file alone: whatever its last bytes happen to be.
    if (quint64(size) == ownLength)
        return {};
    // Anything more must be exactly the store and the trailer that names
    // both lengths; otherwise the store's bytes would pass for part of the
    // company file, and the archive would open without its files.
    const QString unfit = QStringLiteral("Архивът не мина проверката: дължините в края му не отговарят на фирмения "
                                         "файл и прикачените файлове в него.");
    if (size < sqliteHeaderSize + sealedTrailerSize || !file.seek(size - sealedTrailerSize))
        return unfit;
    const QByteArray trailer = file.read(sealedTrailerSize);
    if (trailer.size() != sealedTrailerSize || !trailer.startsWith(sealedStoreMagic))
        return unfit;
    const quint64 companyLength = qFromBigEndian<quint64>(trailer.constData() + 8);
    const quint64 storeLength = qFromBigEndian<quint64>(trailer.constData() + 16);
    const quint64 parts = quint64(size) - sealedTrailerSize;
    if (companyLength != ownLength || storeLength == 0 || companyLength > parts || storeLength != parts - companyLength)
        return unfit;
    if (!files::createPrivateFile(storePath))
        return QStringLiteral("Архивът не мина проверката: прикачените файлове не могат да бъдат записани.");
    {
        QFile store(storePath);
        if (!store.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.seek(qint64(companyLength))
            || !copySealedBytes(file, store, qint64(storeLength)) || !store.flush())
            return QStringLiteral("Архивът не мина проверката: прикачените файлове не могат да бъдат записани.");
    }
    if (!file.resize(qint64(companyLength)))
        return QStringLiteral("Архивът не съдържа фирмен файл.");
    *withStore = true;
    return {};
}

// Takes the plain bytes of a read-back check, which only asks whether the
// file opens whole.
class DiscardDevice : public QIODevice {
public:
    DiscardDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

QString cannotWrite(const QString &path)
{
    return QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path));
}


// The checks a restored backup passes, on the plain copy of a sealed one:
// SQLite's own check, one company, and every trigger, index and view exactly
// the program's own. An archive sealed by an older version is compared
// with what its own version's migrations made and brought up to date as a
// company file of that version is when it opens, its copy from before the
// upgrade among the backups of the new company (`upgradeCopy`): an archive
// that left the computer must open after the program is updated. Empty
// when it passes.
QString openedCopyProblem(const QString &path, const QString &target, QString *upgradeCopy)
{
    try {
        int version = 0;
        QString schemaBefore;
        {
            auto peek = Database::openReadOnly(path);
            version = peek->schemaVersion();
            // Compared before the open, which would make a trigger or view
            // of ours again in a company's own file: in an archive a guard
            // dropped or rewritten may have let its books be changed where
            // the law forbids it.
            if (version == Database::latestSchemaVersion())
                schemaBefore = copycheck::schemaProblem(*peek);
        }
        if (version == 0)
            return QStringLiteral("Архивът не съдържа фирмен файл.");
        if (!schemaBefore.isEmpty())
            return QStringLiteral("Архивът не мина проверката: %1.").arg(schemaBefore);
        const IdResult sound = CompanyRegistry::verifyBackup(path, nullptr);
        if (!sound.ok())
            return QStringLiteral("Архивът не мина проверката: %1.").arg(sound.error);
        const QFileInfo company(target);
        auto db = Database::open(path, {company.absolutePath() + QStringLiteral("/backups"), company.completeBaseName()});
        *upgradeCopy = db->backupPath;
        const QString schema = copycheck::schemaProblem(*db);
        // One self-contained file, with no write-ahead log beside it.
        db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (!schema.isEmpty())
            return QStringLiteral("Архивът не мина проверката: %1.").arg(schema);
        return {};
    } catch (const DbError &e) {
        return QStringLiteral("Архивът не мина проверката: %1").arg(e.message);
    }
}

} // namespace

SecurityService::SecurityService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

DiskEncryption SecurityService::linuxBlockDevice(quint32 major, quint32 minor, const QString &sysRoot)
{
    const QString link = sysRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    switch (deviceVerdict(QFileInfo(link).canonicalFilePath(), 0)) {
    case Verdict::On:
        return diskOn();
    case Verdict::Off:
        return diskOff();
    case Verdict::Unknown:
        break;
    }
    return diskUnknown();
}

DiskEncryption SecurityService::linuxMountEncryption(const QString &absolutePath, const QByteArray &mountInfo,
                                                    const QString &sysRoot)
{
    // The longest mount point that holds the path; of equal ones the last
    // mounted, which hides the others.
    std::optional<MountLine> best;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const std::optional<MountLine> m = parseMountLine(line);
        if (m && mountHolds(m->mountPoint, absolutePath) && (!best || m->mountPoint.size() >= best->mountPoint.size()))
            best = m;
    }
    if (!best)
        return diskUnknown();
    // ecryptfs encrypts every file it holds, whatever disk lies beneath.
    if (best->fsType == QLatin1String("ecryptfs"))
        return diskOn();
    if (best->major != 0)
        return linuxBlockDevice(best->major, best->minor, sysRoot);
    // No device number: memory (tmpfs), a stack of other file systems
    // (overlay), the network, or btrfs, which names its device as the source.
    const QString device = sourceDeviceFolder(best->source, sysRoot);
    if (device.isEmpty())
        return diskUnknown();
    switch (deviceVerdict(device, 0)) {
    case Verdict::On:
        return diskOn();
    case Verdict::Off:
        return diskOff();
    case Verdict::Unknown:
        break;
    }
    return diskUnknown();
}

DiskEncryption SecurityService::linuxDiskEncryption(const QString &folder, const QString &sysRoot,
                                                    const QString &mountInfo)
{
#ifdef Q_OS_LINUX
    // The folder may not exist yet; its nearest existing parent lies on the
    // same file system it will.
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
    const QString canonical = info.canonicalFilePath();
    QFile table(mountInfo);
    if (!canonical.isEmpty() && table.open(QIODevice::ReadOnly))
        return linuxMountEncryption(canonical, table.readAll(), sysRoot);
    struct stat st {};
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0)
        return diskUnknown();
    // Major 0 is an anonymous device (tmpfs, overlay, btrfs subvolumes,
    // network file systems): no block device to follow.
    if (major(st.st_dev) == 0)
        return diskUnknown();
    return linuxBlockDevice(major(st.st_dev), minor(st.st_dev), sysRoot);
#else
    Q_UNUSED(folder)
    Q_UNUSED(sysRoot)
    Q_UNUSED(mountInfo)
    return diskUnknown();
#endif
}

QString SecurityService::diskAdvice()
{
    return QStringLiteral("включете шифроването на диска в Linux (LUKS при инсталиране на системата) или дръжте "
                          "фирмените файлове в шифрована папка (ecryptfs)");
}

DiskEncryption SecurityService::diskEncryption(const QString &folder)
{
    const QString value = variable();
    if (!value.isEmpty())
        return fromVariable(value);
    const QString where = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
    return linuxDiskEncryption(where);
}

DiskEncryption SecurityService::diskEncryptionCached(int maxAgeSeconds, const QString &folder)
{
    if (!variable().isEmpty())
        return diskEncryption(folder);
    Cache &c = cache();
    const QDateTime now = c.clock ? c.clock() : QDateTime::currentDateTime();
    if (!c.taken.isValid() || (maxAgeSeconds >= 0 && c.taken.secsTo(now) > maxAgeSeconds)) {
        c.value = c.probe ? c.probe() : diskEncryption(folder);
        c.taken = now;
    }
    return c.value;
}

void SecurityService::setProbeForTests(std::function<DiskEncryption()> probe, std::function<QDateTime()> clock)
{
    Cache &c = cache();
    c.probe = std::move(probe);
    c.clock = std::move(clock);
    c.value = DiskEncryption{};
    c.taken = QDateTime();
}

bool SecurityService::diskNotice() const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = ?"),
                     {QStringLiteral("security.disk_notice")})
               .toString()
        != QLatin1String("0");
}

IdResult SecurityService::setDiskNotice(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('security.disk_notice', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Напомнянето за шифрован диск е включено")
                      : QStringLiteral("Напомнянето за шифрован диск е изключено"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString SecurityService::sealedFileName(const QString &companyName, const QDateTime &when)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString name = companyName.simplified();
    name.replace(unsafe, QStringLiteral("-"));
    // The name with its time, ending and the save file it is written under
    // (".<name>.part") must fit in the 255 bytes of a file name: a long
    // company name is cut to its first 120 bytes of UTF-8, at a whole letter.
    constexpr qsizetype longest = 120;
    while (name.toUtf8().size() > longest)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("firma");
    return QStringLiteral("%1-%2.bmk-enc").arg(name, when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString SecurityService::sealPasswordProblem(const QString &password) const
{
    // The copy leaves the computer: whoever holds it may guess at leisure,
    // so it asks for more length than a sign-in does. Length alone: a
    // passphrase of plain words is the strong password people remember.
    if (password.size() < 12)
        return QStringLiteral("Паролата за архива е поне 12 знака.");
    return {};
}

IdResult SecurityService::sealedBackup(const QString &folder, const QString &password, QString *path) const
{
    QString companyName;
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.backup"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString weak = sealPasswordProblem(password);
        if (!weak.isEmpty())
            return IdResult::failure(weak);
        companyName = CompanyService(db).info().name;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    const QString where = folder.trimmed();
    if (where.isEmpty() || !QFileInfo(where).isDir())
        return IdResult::failure(
            QStringLiteral("Папката „%1“ не съществува.").arg(QDir::toNativeSeparators(where)));

    // The password's hash needs nothing of the copy: it is worked out on
    // another core while the copy is made and checked. The key outlives the
    // work that fills it, whatever way this ends.
    // (Where no thread can be had, the hash is worked out when it is asked for.)
    cryptobox::SealingKey key;
    std::future<bool> keyed = std::async(std::launch::async | std::launch::deferred,
                                         [&key, &password] { return cryptobox::newSealingKey(password, key); });

    // The plain copy never goes to a shared temporary folder: it lies beside
    // the company file, as private as the file itself.
    const companyfile::TransientCopy plain(db.path, companyfile::TransientCopy::Kind::Sealing);
    const IdResult copied = CompanyRegistry::transientCopy(db, user, plain.path);
    if (!copied.ok())
        return copied;
    files::makePrivate(plain.path);
    // The attached files travel inside the archive with the company file.
    const QString plainStore = files::attachmentStorePath(plain.path);
    const bool withStore = QFileInfo::exists(plainStore);
    // An archive that lacks files its company keeps is refused when it is
    // opened: it is not written either, while the files may still be found.
    try {
        const auto copy = Database::openReadOnly(plain.path);
        const QString lacking = copycheck::storeContentProblem(*copy, withStore ? plainStore : QString());
        if (!lacking.isEmpty())
            return IdResult::failure(QStringLiteral("Копието на фирмения файл не е годно: %1; върнете файла „%2“ от "
                                                    "копие.")
                                         .arg(lacking, QFileInfo(files::attachmentStorePath(db.path)).fileName()));
    } catch (const DbError &e) {
        return IdResult::failure(QStringLiteral("Копието на фирмения файл не е годно: %1").arg(e.message));
    }
    if (!keyed.get())
        return IdResult::failure(QStringLiteral("Паметта не стига за ключа на архива."));

    const QString target = QDir(where).absoluteFilePath(sealedFileName(companyName, QDateTime::currentDateTime()));
    const QFileInfo targetInfo(target);
    const QString temporary =
        targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".part");
    QFile::remove(temporary);
    qint64 plainBytes = -1;
    qint64 sealedBytes = -1;
    {
        SealedPlain in(plain.path, withStore ? plainStore : QString());
        if (!in.open())
            return IdResult::failure(QStringLiteral("Копието на фирмения файл не може да бъде прочетено."));
        plainBytes = in.length();
        files::createPrivateFile(temporary);
        QFile out(temporary);
        QString problem;
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            problem = cannotWrite(target);
        else if (!cryptobox::seal(in, out, key, &sealedBytes).isEmpty() || !out.flush())
            problem = cannotWrite(target);
        out.close();
        if (problem.isEmpty() && out.error() != QFileDevice::NoError)
            problem = cannotWrite(target);
        if (!problem.isEmpty()) {
            QFile::remove(temporary);
            return IdResult::failure(problem);
        }
    }

    // Read back from the file and opened whole with the same key, while the
    // disk takes the file: every chunk carries its tag, so only a file that
    // gives back the whole copy, every byte authenticated, and is all on the
    // disk takes the target's name; a failure here leaves an earlier archive
    // of that name as it was.
    {
        std::future<bool> synced = std::async(std::launch::async | std::launch::deferred,
                                              [&temporary] { return files::syncFile(temporary); });
        QFile back(temporary);
        DiscardDevice sink;
        qint64 openedBytes = -2;
        const bool same = back.open(QIODevice::ReadOnly)
            && cryptobox::open(back, sink, password, &openedBytes, &key).isEmpty() && openedBytes == sealedBytes
            && sealedBytes == plainBytes;
        back.close();
        if (!synced.get()) {
            QFile::remove(temporary);
            return IdResult::failure(cannotWrite(target));
        }
        if (!same) {
            QFile::remove(temporary);
            return IdResult::failure(
                QStringLiteral("Записаният архив не се отваря обратно; файлът е изтрит. Опитайте в друга папка."));
        }
    }
    if (!files::replaceFile(temporary, target)) {
        QFile::remove(temporary);
        return IdResult::failure(cannotWrite(target));
    }
    files::syncFolder(targetInfo.absolutePath());
    if (path)
        *path = target;
    try {
        writeAudit(db, user, QStringLiteral("Създаден шифрован архив: %1").arg(targetInfo.fileName()));
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
    return IdResult::success();
}

IdResult SecurityService::openBackup(const QString &source, const QString &password, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return IdResult::failure(
            QStringLiteral("Файлът „%1“ не може да бъде прочетен.").arg(QDir::toNativeSeparators(source)));
    const QFileInfo targetInfo(target);
    const companyfile::TransientCopy openingCopy(target, companyfile::TransientCopy::Kind::Opening);
    const QString &opening = openingCopy.path;
    // The plain copy is private from its first byte and hidden until it has
    // passed every check a restored backup passes.
    files::makePrivateFolder(targetInfo.absolutePath());
    if (!files::createPrivateFile(opening))
        return IdResult::failure(cannotWrite(target));
    QString problem;
    {
        QFile out(opening);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            problem = cannotWrite(target);
        } else {
            problem = cryptobox::open(in, out, password);
            if (problem == QStringLiteral("Файлът не може да бъде записан."))
                problem = cannotWrite(target);
            if (problem.isEmpty() && (!out.flush() || out.error() != QFileDevice::NoError))
                problem = cannotWrite(target);
        }
    }
    if (problem.isEmpty()) {
        QFile check(opening);
        if (!check.open(QIODevice::ReadOnly) || !check.read(16).startsWith(QByteArrayLiteral("SQLite format 3")))
            problem = QStringLiteral("Архивът не съдържа фирмен файл.");
    }
    const QString openingStore = files::attachmentStorePath(opening);
    const QString targetStore = files::attachmentStorePath(target);
    bool withStore = false;
    if (problem.isEmpty())
        problem = splitSealedStore(opening, openingStore, &withStore);
    // Asked before an upgrade makes a copy under the new company's name.
    if (problem.isEmpty() && QFileInfo::exists(target))
        problem = QStringLiteral("Вече има файл „%1“.").arg(QDir::toNativeSeparators(target));
    QString upgradeCopy;
    // A copy of the same bytes made before (the same archive opened once
    // already) is taken for this one's: it stays, whatever comes of this.
    const QString backupsFolder = targetInfo.absolutePath() + QStringLiteral("/backups");
    const QStringList copiesBefore = QDir(backupsFolder).entryList(QDir::Files);
    if (problem.isEmpty())
        problem = openedCopyProblem(opening, target, &upgradeCopy);
    if (problem.isEmpty() && withStore) {
        if (const QString bad = copycheck::storeProblem(openingStore); !bad.isEmpty())
            problem = QStringLiteral("Архивът не мина проверката: %1.").arg(bad);
    }
    // Every file the company keeps comes with it: a store of another
    // company, or none, would leave them missing without a word.
    if (problem.isEmpty()) {
        try {
            const auto company = Database::openReadOnly(opening);
            if (const QString bad = copycheck::storeContentProblem(*company, withStore ? openingStore : QString());
                !bad.isEmpty())
                problem = QStringLiteral("Архивът не мина проверката: %1.").arg(bad);
        } catch (const DbError &e) {
            problem = QStringLiteral("Архивът не мина проверката: %1").arg(e.message);
        }
    }
    const auto taken = [](const QString &path) {
        return QStringLiteral("Вече има файл „%1“.").arg(QDir::toNativeSeparators(path));
    };
    if (problem.isEmpty() && QFileInfo::exists(target))
        problem = taken(target);
    // A store left beside the new name would pass for the new company's.
    if (problem.isEmpty() && QFileInfo::exists(targetStore))
        problem = taken(targetStore);
    if (problem.isEmpty() && (!files::syncFile(opening) || (withStore && !files::syncFile(openingStore))))
        problem = cannotWrite(target);
    // QFile::rename never replaces an existing file. The store goes first,
    // so that a company file never stands without the files it names.
    if (problem.isEmpty() && withStore && !QFile::rename(openingStore, targetStore))
        problem = QFileInfo::exists(targetStore) ? taken(targetStore) : cannotWrite(targetStore);
    if (problem.isEmpty() && !QFile::rename(opening, target)) {
        problem = QFileInfo::exists(target) ? taken(target) : cannotWrite(target);
        if (withStore)
            QFile::remove(targetStore);
    }
    if (!problem.isEmpty()) {
        // The copy from before the upgrade of a company that was not made.
        if (!upgradeCopy.isEmpty() && !copiesBefore.contains(QFileInfo(upgradeCopy).fileName())) {
            QFile::remove(upgradeCopy);
            QDir().rmdir(QFileInfo(upgradeCopy).absolutePath());
        }
        return IdResult::failure(problem);
    }
    files::syncFolder(targetInfo.absolutePath());
    return IdResult::success();
}

} // namespace tolmo
