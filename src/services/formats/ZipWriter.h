#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {

// Packs files into a ZIP archive, every entry stored uncompressed. The
// archive is built in memory; `finish` adds the central directory and the
// end record. No ZIP64 records: an archive stays below 4 GiB and 65,535
// entries, a name below 65,536 bytes (longer names are cut, so the archive
// stays readable).
class ZipWriter {
public:
    struct Entry {
        QByteArray fileName; // UTF-8, no terminator
        quint32 crc = 0;
        quint32 size = 0; // stored size = uncompressed size
        quint32 offset = 0; // of the local file header
    };

    QList<Entry> entries;
    QByteArray archive; // local headers, names and data written so far

    // CRC-32 of ZIP and gzip (reflected polynomial EDB88320); 0 for no bytes.
    static quint32 crc32(const QByteArray &data);
    static quint32 crc32(const char *data, qsizetype size);

    void add(const QString &name, const QByteArray &data);

    // The archive with its central directory and end record. The writer is
    // left as it was, so entries added later appear in a later result.
    QByteArray finish() const &;
    // The same from a writer about to go: its archive is completed in place
    // rather than copied.
    QByteArray finish() &&;
};

} // namespace tolmo
