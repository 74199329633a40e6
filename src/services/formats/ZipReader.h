#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

namespace tolmo {

// Reads a ZIP archive held whole in memory. Sizes and CRC come from the
// central directory, so entries written with data descriptors read too;
// ZIP64, encryption and multi-disk archives are not supported. Strict: an
// entry whose local header, decoded size or CRC disagrees with the directory
// reads as empty, never partly.
class ZipReader {
public:
    struct Entry {
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 offset = 0; // of the local header
    };

    // The largest uncompressed entry that `file` decodes (256 MiB).
    static constexpr qint64 maxEntrySize = 268435456;

    explicit ZipReader(const QByteArray &archive);

    // True when the end record was found and every entry it announces was read.
    bool valid = false;

    const QHash<QString, Entry> &entries() const { return m_entries; }
    bool contains(const QString &name) const { return m_entries.contains(name); }

    // The uncompressed bytes of the entry (stored or deflated), or empty
    // with *ok false when it is missing, damaged or too large.
    QByteArray file(const QString &name, bool *ok = nullptr) const;

    // Decodes a raw DEFLATE stream (RFC 1951, no zlib or gzip wrapper) from
    // its first byte into *out, stopping after the final block. False when
    // the stream is damaged or truncated, or the output would pass `limit`
    // bytes; *out then holds what came before the failure and is to be
    // discarded.
    static bool inflate(const QByteArray &input, QByteArray *out, qint64 limit);

private:
    QByteArray m_archive;
    QHash<QString, Entry> m_entries;
};

} // namespace tolmo
