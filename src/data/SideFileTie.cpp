#include "SideFileTie.h"

#include "Database.h"
#include "KeptStatements.h"

#include <QIODevice>
#include <QRandomGenerator>

#include <optional>

namespace tolmo::files {

namespace {

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[3]) << 24) | (quint32(u[2]) << 16) | (quint32(u[1]) << 8) | quint32(u[0]);
}

// Offsets in the header of a database file (SQLite's file format, "The
// Database Header").
constexpr int headerSize = 100;
constexpr int markOffset = 68;

struct FileHead {
    quint32 pageSize = 0;
    quint32 pages = 0; // as the header keeps it, or as the file's length gives it
    quint32 mark = 0;
    bool kept = false; // the header says the file is kept with a log
};

bool powerOfTwoPage(quint32 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

std::optional<FileHead> readHead(QIODevice &file)
{
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(headerSize);
    if (head.size() < headerSize || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return std::nullopt;
    FileHead h;
    const auto *u = reinterpret_cast<const unsigned char *>(head.constData());
    h.pageSize = (quint32(u[16]) << 8) | u[17];
    if (h.pageSize == 1)
        h.pageSize = 65536;
    if (!powerOfTwoPage(h.pageSize))
        return std::nullopt;
    h.kept = u[18] == 2;
    h.mark = be32(head.constData() + markOffset);
    // The size in the header holds only where the change counter and the
    // version it was valid for agree; else SQLite goes by the length.
    const quint32 inHeader = be32(head.constData() + 28);
    h.pages = inHeader != 0 && be32(head.constData() + 24) == be32(head.constData() + 92)
        ? inHeader
        : quint32(file.size() / h.pageSize);
    return h;
}

// The side file was written by the program for another company file.
const QString otherFileWords = QStringLiteral("той е писан от програмата за друг файл на фирма");

QString pageSizeWords(quint32 side, quint32 file)
{
    return QStringLiteral("той е писан за файл със страници от %1 байта, а този файл е със страници от %2")
        .arg(side)
        .arg(file);
}

SideTieReading foreign(const QString &reason)
{
    return SideTieReading{SideTie::Foreign, reason};
}

} // namespace

// A rollback journal: a header of 28 bytes in a sector of its own (the
// magic, the records that follow, the checksum's nonce, the size of the
// file before the write, the sector and the page size), then records of a
// page number, the page as it was and a checksum; a journal synced part way
// through a write holds one such segment after another (SQLite's file
// format, "The Rollback Journal").
SideTieReading journalTie(QIODevice &file, QIODevice &journal)
{
    const std::optional<FileHead> head = readHead(file);
    if (!head || !journal.seek(0))
        return {};
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    const qint64 length = journal.size();
    qint64 at = 0;
    quint32 sector = 0;
    quint32 pageSize = 0;
    quint32 before = 0;
    std::optional<quint32> pageOneMark;
    bool done = false;
    while (!done && at + 28 <= length) {
        if (!journal.seek(at))
            break;
        const QByteArray h = journal.read(28);
        if (h.size() < 28 || !h.startsWith(magic))
            break;
        quint32 records = be32(h.constData() + 8);
        const quint32 nonce = be32(h.constData() + 12);
        if (at == 0) {
            before = be32(h.constData() + 16);
            sector = be32(h.constData() + 20);
            pageSize = be32(h.constData() + 24);
            if (!powerOfTwoPage(pageSize) || sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0)
                return {};
            if (pageSize != head->pageSize)
                return foreign(pageSizeWords(pageSize, head->pageSize));
        }
        const qint64 recordSize = qint64(pageSize) + 8;
        qint64 record = at + sector;
        if (records == 0xffffffffu)
            records = quint32(qMax<qint64>(0, (length - record) / recordSize));
        for (quint32 n = 0; n < records; ++n, record += recordSize) {
            if (record + recordSize > length || !journal.seek(record)) {
                done = true;
                break;
            }
            const QByteArray r = journal.read(recordSize);
            if (r.size() < recordSize) {
                done = true;
                break;
            }
            const quint32 page = be32(r.constData());
            quint32 sum = nonce;
            for (qint64 i = qint64(pageSize) - 200; i > 0; i -= 200)
                sum += quint32(static_cast<unsigned char>(r.at(4 + i)));
            if (page == 0 || sum != be32(r.constData() + 4 + pageSize)) {
                done = true;
                break;
            }
            if (page == 1 && !pageOneMark)
                pageOneMark = be32(r.constData() + 4 + markOffset);
        }
        // The next segment starts at the next sector.
        at = (record + sector - 1) / sector * sector;
    }
    if (pageOneMark) {
        // The page as it was before the write: this file's, mark and all.
        if (*pageOneMark != head->mark)
            return foreign(otherFileWords);
        return head->mark != 0 ? SideTieReading{SideTie::Own, {}} : SideTieReading{};
    }
    if (sector == 0)
        return {};
    // A file kept with a log takes a journal only from a change of that
    // mode, which rewrites page 1; a write that leaves page 1 leaves the
    // file's size too.
    if (head->kept)
        return foreign(QStringLiteral("програмата пази този файл с дневник на промените и не оставя до него такъв "
                                      "дневник, а този не пази началото на файла"));
    if (before != head->pages)
        return foreign(QStringLiteral("той е писан за файл с друга големина"));
    return {};
}

namespace {

// SQLite's checksum of a log: over 32-bit words in the byte order its magic
// names, carried from frame to frame (SQLite's file format, "Checksum
// Algorithm").
void logChecksum(bool bigEndian, const char *data, qint64 size, quint32 &s1, quint32 &s2)
{
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        s1 += (bigEndian ? be32(data + i) : le32(data + i)) + s2;
        s2 += (bigEndian ? be32(data + i + 4) : le32(data + i + 4)) + s1;
    }
}

} // namespace

// A log: a header of 32 bytes (the magic, the version, the page size, the
// checkpoint's number, two salts, a checksum), then frames of 24 bytes
// (page number, the file's size in pages after a commit, the salts and the
// checksum) and a page each. SQLite takes the frames whose salts are the
// header's and whose checksums run on, up to the last commit among them
// (SQLite's file format, "The Write-Ahead Log").
SideTieReading logTie(QIODevice &file, QIODevice &log)
{
    const std::optional<FileHead> head = readHead(file);
    if (!head || !log.seek(0))
        return {};
    const QByteArray h = log.read(32);
    if (h.size() < 32)
        return {};
    const quint32 magic = be32(h.constData());
    if ((magic & 0xfffffffeu) != 0x377f0682u || be32(h.constData() + 4) != 3007000u)
        return {};
    const bool bigEndian = magic & 1;
    const quint32 pageSize = be32(h.constData() + 8);
    if (!powerOfTwoPage(pageSize))
        return {};
    quint32 s1 = 0;
    quint32 s2 = 0;
    logChecksum(bigEndian, h.constData(), 24, s1, s2);
    if (s1 != be32(h.constData() + 24) || s2 != be32(h.constData() + 28))
        return {};
    const qint64 frameSize = qint64(pageSize) + 24;
    QList<quint32> marks;     // of page 1, frame by frame, up to the last commit
    QList<quint32> sizes;     // the sizes the commits leave
    qsizetype committedMarks = 0;
    qsizetype committedSizes = 0;
    // Whether the first page 1 that carries a mark is a transaction of that
    // page alone, as the program's own marking of a file is.
    bool firstMarkAlone = false;
    bool seenMark = false;
    bool atCommit = true; // the frame read next begins a transaction
    for (;;) {
        const QByteArray f = log.read(frameSize);
        if (f.size() < frameSize || f.mid(8, 8) != h.mid(16, 8))
            break;
        const quint32 page = be32(f.constData());
        if (page == 0)
            break;
        logChecksum(bigEndian, f.constData(), 8, s1, s2);
        logChecksum(bigEndian, f.constData() + 24, pageSize, s1, s2);
        if (s1 != be32(f.constData() + 16) || s2 != be32(f.constData() + 20))
            break;
        const quint32 commitSize = be32(f.constData() + 4);
        if (page == 1) {
            const quint32 mark = be32(f.constData() + 24 + markOffset);
            marks << mark;
            if (mark != 0 && !seenMark) {
                seenMark = true;
                firstMarkAlone = atCommit && commitSize != 0;
            }
        }
        atCommit = commitSize != 0;
        if (commitSize != 0) {
            sizes << commitSize;
            committedMarks = marks.size();
            committedSizes = sizes.size();
        }
    }
    marks.resize(committedMarks);
    sizes.resize(committedSizes);
    if (sizes.isEmpty())
        return {};
    if (pageSize != head->pageSize)
        return foreign(pageSizeWords(pageSize, head->pageSize));
    if (head->mark != 0) {
        for (const quint32 mark : std::as_const(marks)) {
            if (mark != head->mark)
                return foreign(otherFileWords);
        }
        // Every commit of the program's writes page 1 with the mark, and a
        // log of another company's never carries this one's: a log with it
        // holds the company's own work, and what another program wrote on
        // this file beside it (a tool, an earlier version) is taken with it.
        // A log without it is another program's alone, or another file's.
        if (marks.isEmpty()) {
            SideTieReading reading = foreign(QStringLiteral("в него няма нито една промяна, записана от програмата в "
                                                            "този файл: писан е от друга програма или за друг файл"));
            reading.mayBeOwnWork = true;
            return reading;
        }
        return SideTieReading{SideTie::Own, {}};
    }
    if (!marks.isEmpty()) {
        // A file without a mark (made by an earlier version) gets it from the
        // log only by the program's own marking, a transaction of page 1
        // alone: a log whose first marked page comes with other pages is
        // another company's, and taken it would bring that company's rows
        // and its mark.
        quint32 first = 0;
        for (const quint32 mark : std::as_const(marks)) {
            if (mark != 0) {
                first = mark;
                break;
            }
        }
        if (first == 0)
            return {};
        if (!firstMarkAlone)
            return foreign(otherFileWords);
        for (const quint32 mark : std::as_const(marks)) {
            if (mark != 0 && mark != first)
                return foreign(QStringLiteral("в него има промени на два различни файла на фирма"));
        }
        return {};
    }
    for (const quint32 size : std::as_const(sizes)) {
        if (size != head->pages)
            return foreign(QStringLiteral("той променя големината на файла, без да пази началото му, където тя е "
                                          "записана"));
    }
    return {};
}

void markFile(const Database &db)
{
    if (const qint32 mark = qint32(db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong()); mark != 0) {
        db.mark = mark;
        return;
    }
    // Read again inside the write that makes it: two programs opening a
    // new file at once give it one mark. A transaction of SQLite's own, not
    // the program's: the mark is no change of the books, and the audit's
    // pending rows wait for the first save.
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        qint32 mark = qint32(db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong());
        while (mark == 0)
            mark = qint32(QRandomGenerator::system()->generate());
        // The pragma takes a signed 32-bit number.
        db.exec(QStringLiteral("PRAGMA application_id = %1").arg(mark));
        db.exec(QStringLiteral("COMMIT"));
        db.mark = mark;
    } catch (const DbError &) {
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void stampMark(const Database &db)
{
    // Written with the value it has: SQLite writes page 1 all the same
    // (sqlite3BtreeUpdateMeta takes the page for writing before it sets
    // the number), so the commit carries page 1 and the mark on it.
    if (db.mark != 0)
        keptExec(db, QStringLiteral("PRAGMA application_id = %1").arg(db.mark));
}

} // namespace tolmo::files
