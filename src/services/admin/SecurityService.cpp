#include "SecurityService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

DiskEncryption SecurityService::linuxDiskEncryption(const QString &folder, const QString &sysRoot)
{
#ifdef Q_OS_LINUX
    // The folder may not exist yet; its nearest existing parent lies on the
    // same device it will.
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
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
    return diskUnknown();
#endif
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

} // namespace tolmo
