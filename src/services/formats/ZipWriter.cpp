#include "services/formats/ZipWriter.h"

#include <array>
#include <utility>

namespace tolmo {

namespace {

// Every entry carries the same stamp, 1 January 2026 00:00:00, so that the
// same table exported twice gives the same bytes.
constexpr quint16 kDosTime = 0;
constexpr quint16 kDosDate = 0x5C21;
constexpr quint16 kVersion = 20;
constexpr quint16 kUtf8Name = 0x0800;
constexpr qsizetype kMaxName = 0xFFFF;

constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kCrcTable = makeCrcTable();

void put16(QByteArray &out, quint16 v)
{
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(bytes, 4);
}

} // namespace

quint32 ZipWriter::crc32(const char *data, qsizetype size)
{
    quint32 c = 0xFFFFFFFFu;
    const auto *p = reinterpret_cast<const uchar *>(data);
    for (qsizetype i = 0; i < size; ++i)
        c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

quint32 ZipWriter::crc32(const QByteArray &data)
{
    return crc32(data.constData(), data.size());
}

void ZipWriter::add(const QString &name, const QByteArray &data)
{
    Entry entry;
    entry.fileName = name.toUtf8().left(kMaxName);
    entry.crc = crc32(data);
    entry.size = quint32(data.size());
    entry.offset = quint32(archive.size());

    archive.reserve(archive.size() + 30 + entry.fileName.size() + data.size());
    put32(archive, 0x04034B50);
    put16(archive, kVersion);
    put16(archive, kUtf8Name);
    put16(archive, 0); // stored
    put16(archive, kDosTime);
    put16(archive, kDosDate);
    put32(archive, entry.crc);
    put32(archive, entry.size);
    put32(archive, entry.size);
    put16(archive, quint16(entry.fileName.size()));
    put16(archive, 0);
    archive.append(entry.fileName);
    archive.append(data);
    entries.append(entry);
}

QByteArray ZipWriter::finish() const &
{
    ZipWriter copy = *this;
    return std::move(copy).finish();
}

QByteArray ZipWriter::finish() &&
{
    QByteArray out = std::move(archive);
    archive.clear();
    const qsizetype directoryStart = out.size();
    out.reserve(out.size() + entries.size() * 64 + 22);
    for (const Entry &e : entries) {
        put32(out, 0x02014B50);
        put16(out, kVersion); // made by: MS-DOS attribute compatibility
        put16(out, kVersion);
        put16(out, kUtf8Name);
        put16(out, 0);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, e.crc);
        put32(out, e.size);
        put32(out, e.size);
        put16(out, quint16(e.fileName.size()));
        put16(out, 0); // extra field
        put16(out, 0); // comment
        put16(out, 0); // disk number start
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, e.offset);
        out.append(e.fileName);
    }
    const qsizetype directorySize = out.size() - directoryStart;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(directorySize));
    put32(out, quint32(directoryStart));
    put16(out, 0);
    return out;
}

} // namespace tolmo
