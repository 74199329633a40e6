/*
 * Checks how SecurityService decides whether the disk under a folder is encrypted, and how that
 * answer is overridden, cached and tied to a reminder setting. initTestCase builds a small sysfs
 * in a temporary folder, and the block device and mount table tests read it through the root path
 * they pass in, so their results do not depend on the machine. The mount table leads from a folder
 * to a device, and the device is followed down its slaves to "on", "off" or "unknown". The cache
 * tests put in a counting probe and a clock, which cleanup removes after each run; the reminder
 * tests use a fresh in-memory database.
 */
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/admin/SecurityService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// These three texts speak of the disk with the company files. The environment variable gives
// shorter texts about "the disk", which is how the tests tell the two sources apart.
const QString onText = QStringLiteral("дискът с фирмените файлове е шифрован");
const QString offText = QStringLiteral("дискът с фирмените файлове не е шифрован");
const QString unknownText = QStringLiteral("шифроването на диска с фирмените файлове не е известно");

// Restores the variable after a test that sets it.
struct VariableGuard {
    QByteArray saved = qgetenv("TOLMO_DISK_ENCRYPTION");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is kept separately.
    bool had = qEnvironmentVariableIsSet("TOLMO_DISK_ENCRYPTION");
    ~VariableGuard()
    {
        if (had)
            qputenv("TOLMO_DISK_ENCRYPTION", saved);
        else
            qunsetenv("TOLMO_DISK_ENCRYPTION");
    }
};

} // namespace

// The fake sysfs is filled once and shared by the tests, which read it and do not change it.
class TestSecurity : public QObject {
    Q_OBJECT

    QTemporaryDir sys;

    // Creates the missing folders first. A failure ends the whole run through qFatal: a QVERIFY
    // here would return from this helper alone, and the tests would go on with half a tree.
    void write(const QString &relative, const QByteArray &content)
    {
        const QString path = sys.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
    }
    void folder(const QString &relative) { QDir().mkpath(sys.filePath(relative)); }
    // Makes relative a symbolic link to target. QFile::link does not replace an existing file, so
    // making the same link twice ends the run.
    void link(const QString &target, const QString &relative)
    {
        const QString path = sys.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::link(target, path))
            qFatal("cannot link %s", qPrintable(path));
    }
    // A device-mapper target with its uuid and its slaves.
    void mapper(const QString &name, const QByteArray &uuid, const QStringList &slaves)
    {
        const QString base = QStringLiteral("devices/virtual/block/") + name;
        // The uuid gets a trailing newline, as sysfs files have, so the reader must cope with it.
        // An empty uuid still gives a file, holding just the newline.
        write(base + QStringLiteral("/dm/uuid"), uuid + '\n');
        // Created on its own so that a target without slaves has an empty folder, not a missing
        // one.
        folder(base + QStringLiteral("/slaves"));
        for (const QString &slave : slaves)
            link(sys.filePath(slave), base + QStringLiteral("/slaves/") + QFileInfo(slave).fileName());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A small sysfs: one SATA disk with two partitions, LUKS on the
        // second, LVM on LUKS and on the plain partition, RAID sets, a loop
        // device and a verity target.
        const QString disk = QStringLiteral("devices/pci0000:00/0000:00:1f.2/ata1/host0/block/sda");
        // In sysfs a whole disk has a device entry, while a partition has a partition file and
        // lies inside its disk's folder. The tree keeps that nesting, since a partition is told
        // from its parent by it.
        folder(disk + QStringLiteral("/device"));
        write(disk + QStringLiteral("/sda1/partition"), "1\n");
        write(disk + QStringLiteral("/sda2/partition"), "2\n");
        const QString nvme = QStringLiteral("devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1");
        folder(nvme + QStringLiteral("/device"));
        write(nvme + QStringLiteral("/nvme0n1p1/partition"), "1\n");
        // A loop device stands on a file, so what lies beneath it cannot be read from the block
        // devices; it is expected to come out as unknown, and so is its partition.
        write(QStringLiteral("devices/virtual/block/loop0/loop/backing_file"), "/home/u/disk.img\n");
        write(QStringLiteral("devices/virtual/block/loop0/loop0p1/partition"), "1\n");
        folder(QStringLiteral("devices/virtual/block/zram0"));

        // The start of the uuid tells what a target does, and the slaves tell what it stands on.
        // dm-1 has an LVM uuid but stands on dm-0, a LUKS target, so the answer has to come from
        // one level down.
        mapper(QStringLiteral("dm-0"), "CRYPT-LUKS2-3f1c2d-luks-3f1c2d", {disk + QStringLiteral("/sda2")});
        mapper(QStringLiteral("dm-1"), "LVM-Zx8eVfQ1", {QStringLiteral("devices/virtual/block/dm-0")});
        mapper(QStringLiteral("dm-2"), "LVM-Ab3cDe", {disk + QStringLiteral("/sda1")});
        // Begins with CRYPT- as well, yet verity checks data and does not hide them, so that
        // prefix alone must not count as encryption. The same goes for dm-7.
        mapper(QStringLiteral("dm-3"), "CRYPT-VERITY-a1b2-root", {disk + QStringLiteral("/sda1")});
        mapper(QStringLiteral("dm-4"), "CRYPT-PLAIN-data", {nvme + QStringLiteral("/nvme0n1p1")});
        mapper(QStringLiteral("dm-5"), "LVM-OnLoop", {QStringLiteral("devices/virtual/block/loop0")});
        mapper(QStringLiteral("dm-6"), "", {});
        mapper(QStringLiteral("dm-7"), "CRYPT-INTEGRITY-x", {disk + QStringLiteral("/sda1")});
        const QString md0 = QStringLiteral("devices/virtual/block/md0");
        // md0 joins a plain partition and a LUKS target, and md1 two crypt targets. Data on a set
        // are spread over its members, so one plain member is enough to make the set "off".
        folder(md0 + QStringLiteral("/slaves"));
        link(sys.filePath(disk + QStringLiteral("/sda1")), md0 + QStringLiteral("/slaves/sda1"));
        link(sys.filePath(QStringLiteral("devices/virtual/block/dm-0")), md0 + QStringLiteral("/slaves/dm-0"));
        const QString md1 = QStringLiteral("devices/virtual/block/md1");
        folder(md1 + QStringLiteral("/slaves"));
        link(sys.filePath(QStringLiteral("devices/virtual/block/dm-0")), md1 + QStringLiteral("/slaves/dm-0"));
        link(sys.filePath(QStringLiteral("devices/virtual/block/dm-4")), md1 + QStringLiteral("/slaves/dm-4"));

        const QList<QPair<QString, QString>> numbers = {
            {QStringLiteral("8:0"), disk},
            {QStringLiteral("8:1"), disk + QStringLiteral("/sda1")},
            {QStringLiteral("8:2"), disk + QStringLiteral("/sda2")},
            {QStringLiteral("259:1"), nvme + QStringLiteral("/nvme0n1p1")},
            {QStringLiteral("7:0"), QStringLiteral("devices/virtual/block/loop0")},
            {QStringLiteral("259:9"), QStringLiteral("devices/virtual/block/loop0/loop0p1")},
            {QStringLiteral("252:0"), QStringLiteral("devices/virtual/block/zram0")},
            {QStringLiteral("9:0"), md0},
            {QStringLiteral("9:1"), md1},
        };
        for (const auto &n : numbers)
            link(sys.filePath(n.second), QStringLiteral("dev/block/") + n.first);
        // dm-0 to dm-7 become 253:0 to 253:7. dm-8 is made after this loop and gets its link
        // separately.
        for (int i = 0; i <= 7; ++i)
            link(sys.filePath(QStringLiteral("devices/virtual/block/dm-%1").arg(i)),
                 QStringLiteral("dev/block/253:%1").arg(i));

        // LUKS on LVM: a crypt target on a logical volume of a plain partition.
        mapper(QStringLiteral("dm-8"), "CRYPT-LUKS2-77aa-srv", {QStringLiteral("devices/virtual/block/dm-2")});
        link(sys.filePath(QStringLiteral("devices/virtual/block/dm-8")), QStringLiteral("dev/block/253:8"));
        // The names btrfs gives as its source.
        write(QStringLiteral("devices/virtual/block/dm-0/dm/name"), "luks-root\n");
        write(QStringLiteral("devices/virtual/block/dm-2/dm/name"), "vg-plain\n");
        link(sys.filePath(QStringLiteral("devices/virtual/block/dm-0")), QStringLiteral("class/block/dm-0"));
        link(sys.filePath(QStringLiteral("devices/virtual/block/dm-2")), QStringLiteral("class/block/dm-2"));
        link(sys.filePath(disk + QStringLiteral("/sda1")), QStringLiteral("class/block/sda1"));
    }

    // Runs after each test function and each data row, also after a failed one, so a probe holding
    // references to a test's local variables does not outlive them.
    void cleanup() { SecurityService::setProbeForTests({}); }

    void blockDevices_data()
    {
        QTest::addColumn<quint32>("major");
        QTest::addColumn<quint32>("minor");
        QTest::addColumn<QString>("state");
        QTest::newRow("plain partition") << 8u << 1u << "off";
        QTest::newRow("whole disk") << 8u << 0u << "off";
        QTest::newRow("nvme partition") << 259u << 1u << "off";
        QTest::newRow("luks") << 253u << 0u << "on";
        QTest::newRow("lvm on luks") << 253u << 1u << "on";
        QTest::newRow("lvm on a plain partition") << 253u << 2u << "off";
        QTest::newRow("verity is no encryption") << 253u << 3u << "off";
        QTest::newRow("plain dm-crypt") << 253u << 4u << "on";
        QTest::newRow("lvm on a loop device") << 253u << 5u << "unknown";
        // With neither a known uuid nor a slave there is nothing to judge by, and the answer is
        // "unknown", not "off".
        QTest::newRow("mapping without slaves") << 253u << 6u << "unknown";
        QTest::newRow("integrity is no encryption") << 253u << 7u << "off";
        QTest::newRow("loop device") << 7u << 0u << "unknown";
        QTest::newRow("partition of a loop device") << 259u << 9u << "unknown";
        QTest::newRow("zram") << 252u << 0u << "unknown";
        QTest::newRow("raid over plain and luks") << 9u << 0u << "off";
        QTest::newRow("raid over two crypt targets") << 9u << 1u << "on";
        // 1:99 has no link in dev/block, so the lookup ends at its first step.
        QTest::newRow("no such device") << 1u << 99u << "unknown";
        QTest::newRow("luks on lvm") << 253u << 8u << "on";
    }
    void blockDevices()
    {
        QFETCH(quint32, major);
        QFETCH(quint32, minor);
        QFETCH(QString, state);
        const DiskEncryption d = SecurityService::linuxBlockDevice(major, minor, sys.path());
        QCOMPARE(d.state, state);
        // The text has to follow from the state, so a right state with the wrong sentence fails as
        // well.
        QCOMPARE(d.text, state == QLatin1String("on") ? onText : state == QLatin1String("off") ? offText : unknownText);
    }

    // The folder of the company files as the mount table places it.
    void mountTable_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("state");
        // The deepest mount above this folder is /home, on 253:1. That is dm-1, LVM on the LUKS
        // target dm-0, hence "on".
        QTest::newRow("lvm on luks, the root") << "/home/ivan/Brinmark/companies" << "on";
        QTest::newRow("luks on lvm") << "/srv/brinmark" << "on";
        QTest::newRow("plain ext4") << "/data/companies" << "off";
        QTest::newRow("a mount point itself") << "/data" << "off";
        // Mount points must match by whole path parts. Matched by letters, /database/x would fall
        // under /data and give "off"; it belongs to /, which is on 253:1 and encrypted.
        QTest::newRow("a name that only begins like a mount") << "/database/x" << "on";
        QTest::newRow("tmpfs") << "/tmp/companies" << "unknown";
        QTest::newRow("overlay") << "/var/lib/containers/merged/companies" << "unknown";
        // ecryptfs encrypts files itself and has no block device, so the type of the file system
        // decides. The mount at /home/anna must win over the one at /home.
        QTest::newRow("ecryptfs home") << "/home/anna/Brinmark/companies" << "on";
        QTest::newRow("btrfs on luks") << "/btr/companies" << "on";
        QTest::newRow("btrfs on lvm of a plain partition") << "/btrplain/companies" << "off";
        QTest::newRow("btrfs on a partition") << "/btrpart" << "off";
        QTest::newRow("a network share") << "/net/share" << "unknown";
        // 8:33 looks like an ordinary partition number, but the tree has no link for it.
        QTest::newRow("a device sysfs does not know") << "/media/usb" << "unknown";
        QTest::newRow("a space in the mount point") << "/mnt/my disk/companies" << "off";
        // Two lines of the table name /over, first a tmpfs and then 8:1. The later one hides the
        // earlier, so the answer is "off" and not "unknown".
        QTest::newRow("mounted over: the later mount counts") << "/over/x" << "off";
    }
    void mountTable()
    {
        QFETCH(QString, folder);
        QFETCH(QString, state);
        // Some lines have a shared: or master: field before the lone dash and some have none, so
        // the type and the source must be counted from the dash. The kernel writes a space in a
        // path as \040, which has to be turned back before comparing.
        const QByteArray table =
            "22 1 253:1 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
            "23 22 253:8 / /srv rw,relatime shared:2 - ext4 /dev/mapper/srv rw\n"
            "24 22 8:1 / /data rw,relatime shared:3 - ext4 /dev/sda1 rw\n"
            "25 22 0:31 / /tmp rw,nosuid shared:4 - tmpfs tmpfs rw,size=8g\n"
            "26 22 0:52 / /var/lib/containers/merged rw - overlay overlay rw,lowerdir=/a,upperdir=/b,workdir=/c\n"
            "27 22 253:1 /home /home rw shared:5 - ext4 /dev/mapper/vg-root rw\n"
            "28 27 0:60 / /home/anna rw - ecryptfs /home/.ecryptfs/anna/.Private rw,ecryptfs_sig=abc\n"
            "29 22 0:40 / /btr rw master:7 - btrfs /dev/mapper/luks-root rw,subvol=/\n"
            "30 22 0:41 / /btrplain rw - btrfs /dev/mapper/vg-plain rw\n"
            "31 22 0:42 / /btrpart rw - btrfs /dev/sda1 rw\n"
            "32 22 0:70 / /net/share rw - nfs4 server:/export rw\n"
            "33 22 8:33 / /media/usb rw - vfat /dev/sdc1 rw\n"
            "34 22 8:1 /x /mnt/my\\040disk rw - ext4 /dev/sda1 rw\n"
            "35 22 0:31 / /over rw - tmpfs tmpfs rw\n"
            "36 22 8:1 / /over rw - ext4 /dev/sda1 rw\n";
        const DiskEncryption d = SecurityService::linuxMountEncryption(folder, table, sys.path());
        QCOMPARE(d.state, state);
        QCOMPARE(d.text, state == QLatin1String("on") ? onText : state == QLatin1String("off") ? offText : unknownText);
    }

    // The advice must fit the system it is shown on: LUKS belongs to Linux, FileVault to macOS.
    void adviceNamesLinux()
    {
        QVERIFY(SecurityService::diskAdvice().contains(QStringLiteral("Linux")));
        QVERIFY(SecurityService::diskAdvice().contains(QStringLiteral("LUKS")));
        QVERIFY(!SecurityService::diskAdvice().contains(QStringLiteral("FileVault")));
    }

    void missingSysfs()
    {
        // 8:1 is known in the test's tree, so the "unknown" is due to the missing root alone. A
        // missing sysfs is an answer, not an error.
        QCOMPARE(SecurityService::linuxBlockDevice(8, 1, sys.filePath(QStringLiteral("nothing"))).state,
                 QStringLiteral("unknown"));
    }

    void realFolders()
    {
        // Whatever this machine's disk is, the probe answers one of the three
        // states for a folder that does not exist yet (its parent is probed).
        QTemporaryDir dir;
        const DiskEncryption d =
            SecurityService::linuxDiskEncryption(dir.filePath(QStringLiteral("data/companies")));
        // The real disk differs from machine to machine, so the check is that the answer is one of
        // the three states and comes with a text.
        QVERIFY2(QStringList({QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("unknown")}).contains(d.state),
                 qPrintable(d.state));
        QVERIFY(!d.text.isEmpty());
#ifdef Q_OS_LINUX
        // A file system without a block device (tmpfs) cannot be judged.
        if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
            QSKIP("no /dev/shm");
        QCOMPARE(SecurityService::linuxDiskEncryption(QStringLiteral("/dev/shm")).state, QStringLiteral("unknown"));
        // The block device of the real sysfs is followed, a fake root finds nothing.
        QCOMPARE(SecurityService::linuxDiskEncryption(dir.path(), sys.filePath(QStringLiteral("none"))).state,
                 QStringLiteral("unknown"));
#endif
    }

    void variable_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("on") << QByteArray("on") << "on" << "дискът е шифрован";
        QTest::newRow("off") << QByteArray("off") << "off" << "дискът не е шифрован";
        // The value is compared exactly, capitals included. A value that is neither "on" nor "off"
        // gives "unknown" and does not fall back to the probe.
        QTest::newRow("capitals") << QByteArray("ON") << "unknown" << "състоянието не е известно";
        QTest::newRow("other") << QByteArray("yes") << "unknown" << "състоянието не е известно";
    }
    void variable()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, state);
        QFETCH(QString, text);
        VariableGuard guard;
        int probes = 0;
        // The probe also answers "off", so for that row the state proves nothing; its text "probe"
        // and the counter show whether it was asked.
        SecurityService::setProbeForTests([&probes] {
            ++probes;
            return DiskEncryption{QStringLiteral("off"), QStringLiteral("probe")};
        });
        qputenv("TOLMO_DISK_ENCRYPTION", value);
        QCOMPARE(SecurityService::diskEncryption().state, state);
        QCOMPARE(SecurityService::diskEncryption().text, text);
        // A limit of -1 accepts a cached answer of any age. The variable comes before the cache,
        // whatever the limit.
        QCOMPARE(SecurityService::diskEncryptionCached(-1).state, state);
        QCOMPARE(SecurityService::diskEncryptionCached(300).text, text);
        QCOMPARE(probes, 0);
        // Set but empty: the probe runs.
        qputenv("TOLMO_DISK_ENCRYPTION", QByteArray());
        // The cache is still empty, as the calls above answered from the variable and stored
        // nothing, so even a limit of -1 has to run the probe once.
        QCOMPARE(SecurityService::diskEncryptionCached(-1).text, QStringLiteral("probe"));
        QCOMPARE(probes, 1);
        if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
            QCOMPARE(SecurityService::diskEncryption(QStringLiteral("/dev/shm")).text, unknownText);
    }

    void cacheAge()
    {
        VariableGuard guard;
        qunsetenv("TOLMO_DISK_ENCRYPTION");
        int probes = 0;
        // Time moves by assigning to now, which the clock lambda reads by reference, so no waiting
        // is needed.
        QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
        SecurityService::setProbeForTests(
            [&probes] {
                ++probes;
                // Odd probes say "on" and even ones "off", so the state tells which probe the
                // answer came from.
                return DiskEncryption{probes % 2 ? QStringLiteral("on") : QStringLiteral("off"), QStringLiteral("x")};
            },
            [&now] { return now; });
        QCOMPARE(SecurityService::diskEncryptionCached(300).state, QStringLiteral("on"));
        now = now.addSecs(300);
        // The limit is inclusive: an answer exactly 300 seconds old is still used, and at 301 the
        // second probe runs and turns the state to "off".
        QCOMPARE(SecurityService::diskEncryptionCached(300).state, QStringLiteral("on"));
        QCOMPARE(probes, 1);
        now = now.addSecs(1);
        QCOMPARE(SecurityService::diskEncryptionCached(300).state, QStringLiteral("off"));
        QCOMPARE(probes, 2);
        now = now.addDays(3);
        // Three days later a limit of -1 still takes the answer of the second probe.
        QCOMPARE(SecurityService::diskEncryptionCached(-1).state, QStringLiteral("off"));
        QCOMPARE(probes, 2);
        // The variable neither reads nor changes the cache.
        qputenv("TOLMO_DISK_ENCRYPTION", "on");
        QCOMPARE(SecurityService::diskEncryptionCached(-1).text, QStringLiteral("дискът е шифрован"));
        qunsetenv("TOLMO_DISK_ENCRYPTION");
        // Had the "on" from the variable been stored, it would show up here; the answer is still
        // the second probe's "off", and the counter has not moved.
        QCOMPARE(SecurityService::diskEncryptionCached(-1).state, QStringLiteral("off"));
        QCOMPARE(probes, 2);
    }

    void diskNotice_data()
    {
        QTest::addColumn<QString>("stored"); // "-" = no row
        QTest::addColumn<bool>("on");
        QTest::newRow("seeded") << "1" << true;
        // The reminder is on unless the stored value is exactly "0". A missing row, an empty value
        // or an unknown text all leave it on, so a damaged setting cannot silence it.
        QTest::newRow("no row") << "-" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("off") << "0" << false;
        QTest::newRow("other text") << "no" << true;
    }
    void diskNotice()
    {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        auto db = Database::openInMemory();
        // Clears the row first, so that "-" really means no row and the insert below cannot meet
        // an existing key.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'security.disk_notice'"));
        if (stored != QLatin1String("-"))
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('security.disk_notice', ?)"), {stored});
        // Reading the setting works with an empty user name; the right to act is checked when it
        // is changed.
        QCOMPARE(SecurityService(*db, QString()).diskNotice(), on);
    }

    void setDiskNotice()
    {
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant'), "
                                "('aud', 'Одитор', 'auditor')"));
        // The user is given by full name, and the role comes from the users table: the auditor is
        // refused. The message may go on after this beginning, so the rest is not compared.
        QVERIFY(SecurityService(*db, QStringLiteral("Одитор")).setDiskNotice(false).error.startsWith(
            QStringLiteral("Нямате право за това действие")));
        // One constant object serves for the writes and the reads: the setting lives in the
        // database and is read again on each call.
        const SecurityService chief(*db, QStringLiteral("Главна"));
        QCOMPARE(chief.setDiskNotice(false).error, QString());
        QVERIFY(!chief.diskNotice());
        // The newest audit row has to name the direction of the change, so switching off and
        // switching on leave different texts.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Напомнянето за шифрован диск е изключено"));
        QCOMPARE(chief.setDiskNotice(true).error, QString());
        QVERIFY(chief.diskNotice());
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Напомнянето за шифрован диск е включено"));
    }
};

} // namespace

BRINMARK_TEST(TestSecurity)
#include "tst_security.moc"
