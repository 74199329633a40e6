#pragma once

#include "services/common/IdResult.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tolmo {
class Database;

// Whether the disk under the company files is encrypted by the system.
struct DiskEncryption {
    QString state; // "on", "off" or "unknown"
    QString text;  // a phrase that stands inside a sentence
};

// The disk-encryption check and the company's choice to be reminded of an
// unencrypted disk. The company file itself is not encrypted by the program;
// the system's disk encryption protects it.
class SecurityService {
public:
    SecurityService(const Database &db, QString user);

    // Probed now: TOLMO_DISK_ENCRYPTION when set ("on", "off", anything else
    // "unknown"), else the block device under the folder (the companies
    // folder; empty: the user's application-data folder).
    static DiskEncryption diskEncryption(const QString &folder = QString());
    // The process-wide answer, probed again when older than maxAgeSeconds
    // (negative: kept for the whole run).
    static DiskEncryption diskEncryptionCached(int maxAgeSeconds, const QString &folder = QString());

    // The Linux probe: the folder's block device followed through sysfs.
    // Device-mapper crypt targets (at any depth under LVM, RAID or
    // partitions) mean "on", plain disks "off", anything not resolved
    // "unknown". `sysRoot` is "/sys" but for tests.
    // The mount table says which file system holds the folder: ecryptfs
    // means "on", one without a block device (tmpfs, overlay) "unknown".
    // `sysRoot` is "/sys" and `mountInfo` "/proc/self/mountinfo" but for tests.
    static DiskEncryption linuxDiskEncryption(const QString &folder, const QString &sysRoot = QStringLiteral("/sys"),
                                              const QString &mountInfo = QStringLiteral("/proc/self/mountinfo"));
    // The same for an absolute path that need not exist, read against the
    // given mount table.
    static DiskEncryption linuxMountEncryption(const QString &absolutePath, const QByteArray &mountInfo,
                                               const QString &sysRoot);
    static DiskEncryption linuxBlockDevice(quint32 major, quint32 minor, const QString &sysRoot);
    // What the user can do about a disk that is not known to be encrypted.
    static QString diskAdvice();

    // Tests only: replace the probe behind the cache and the clock it uses,
    // and forget the cached answer. An empty probe restores the real one.
    static void setProbeForTests(std::function<DiskEncryption()> probe, std::function<QDateTime()> clock = {});

    bool diskNotice() const;
    IdResult setDiskNotice(bool on) const;

    // A verified copy of the open company with the store of its attached
    // files, sealed with the password, written
    // into the folder as "<company>-yyyyMMdd-HHmmss.bmk-enc" and read back
    // and opened again before it counts as written. The plain copy lies
    // beside the company file, private, only while it is sealed.
    IdResult sealedBackup(const QString &folder, const QString &password, QString *path = nullptr) const;
    // Opens a sealed backup into a new company file at `target`, with its
    // attached files beside it (never over an existing file). The plain copy
    // is checked like a restored backup before it takes the target's name;
    // the caller checks the right.
    static IdResult openBackup(const QString &source, const QString &password, const QString &target);
    // "<company>-yyyyMMdd-HHmmss.bmk-enc", the name made safe for any file system.
    static QString sealedFileName(const QString &companyName, const QDateTime &when);
    // A sealed-backup password: at least 12 characters, of any kind.
    // Empty when acceptable.
    QString sealPasswordProblem(const QString &password) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
