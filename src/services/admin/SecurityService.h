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
    static DiskEncryption linuxDiskEncryption(const QString &folder, const QString &sysRoot = QStringLiteral("/sys"));
    static DiskEncryption linuxBlockDevice(quint32 major, quint32 minor, const QString &sysRoot);

    // Tests only: replace the probe behind the cache and the clock it uses,
    // and forget the cached answer. An empty probe restores the real one.
    static void setProbeForTests(std::function<DiskEncryption()> probe, std::function<QDateTime()> clock = {});

    bool diskNotice() const;
    IdResult setDiskNotice(bool on) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
