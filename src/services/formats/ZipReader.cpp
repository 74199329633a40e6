#include "services/formats/ZipReader.h"

#include "services/formats/ZipWriter.h"

namespace tolmo {

namespace {

quint16 get16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 get32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

} // namespace

ZipReader::ZipReader(const QByteArray &archive)
    : m_archive(archive)
{
    const qint64 total = m_archive.size();
    const auto *base = reinterpret_cast<const uchar *>(m_archive.constData());

    const qsizetype end = m_archive.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || qint64(end) + 22 > total)
        return;
    const quint16 count = get16(base + end + 10);
    if (count == 0) {
        valid = true;
        return;
    }
    // Read aside: a directory that breaks off leaves no entries behind, so
    // the reader is valid with all of them or invalid with none.
    QHash<QString, Entry> entries;
    entries.reserve(count);
    qint64 pos = get32(base + end + 16);
    for (int i = 0; i < count; ++i) {
        if (pos + 46 > total)
            return;
        const uchar *record = base + pos;
        if (get32(record) != 0x02014B50)
            return;
        const quint16 nameLength = get16(record + 28);
        if (pos + 46 + nameLength > total)
            return;
        Entry entry;
        entry.method = get16(record + 10);
        entry.crc = get32(record + 16);
        entry.compressedSize = get32(record + 20);
        entry.size = get32(record + 24);
        entry.offset = get32(record + 42);
        // Names are read as UTF-8 whatever the flags say: workbook parts are
        // ASCII, and the zip tools of Unix systems write UTF-8 names without
        // always setting the flag.
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(record + 46), nameLength);
        entries.insert(name, entry);
        pos += 46 + qint64(nameLength) + get16(record + 30) + get16(record + 32);
    }
    m_entries = std::move(entries);
    valid = true;
}

QByteArray ZipReader::file(const QString &name, bool *ok) const
{
    if (ok)
        *ok = false;
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return {};
    const Entry &entry = it.value();

    const qint64 total = m_archive.size();
    const auto *base = reinterpret_cast<const uchar *>(m_archive.constData());
    const qint64 header = entry.offset;
    if (header + 30 > total || get32(base + header) != 0x04034B50)
        return {};
    const qint64 dataStart = header + 30 + get16(base + header + 26) + get16(base + header + 28);
    if (dataStart + qint64(entry.compressedSize) > total)
        return {};
    if (qint64(entry.size) > maxEntrySize)
        return {};

    const char *data = m_archive.constData() + dataStart;
    QByteArray result;
    if (entry.method == 8) {
        // The declared size is the decoder's limit: an entry cannot expand
        // beyond what the directory announced.
        if (!inflate(QByteArray::fromRawData(data, entry.compressedSize), &result, entry.size))
            return {};
    } else if (entry.method == 0) {
        if (entry.compressedSize != entry.size)
            return {};
        result = QByteArray(data, entry.compressedSize);
    } else {
        return {};
    }
    if (result.size() != qsizetype(entry.size) || ZipWriter::crc32(result) != entry.crc)
        return {};
    if (ok)
        *ok = true;
    return result;
}

} // namespace tolmo
