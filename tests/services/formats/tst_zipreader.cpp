/*
 * Tests reading of zip archives, first on hand-built ones whose header fields can be set to
 * disagree with the data, then on archives made by other tools. The helpers turn a list of entries
 * into bytes, and the tests hand these to ZipReader and compare its validity flag, entry count and
 * decoded data. Damage to the directory must make the whole archive invalid, while damage to one
 * entry shows only when that entry is read. The comparisons with other tools need python3, and
 * partly zip, and are skipped without them.
 */
#include "BrinmarkTest.h"
#include "services/formats/ZipReader.h"
#include "services/formats/ZipWriter.h"

#include "PeerTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// Appends the low 16 bits, lower byte first, as zip headers require. Higher bits are dropped.
void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Low half first, so 0x04034B50 comes out as the bytes 50 4B 03 04, which begin with the letters
// PK.
void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One entry of a hand-made archive; every directory field can be forged.
struct RawEntry {
    QByteArray name;
    QByteArray payload; // the bytes stored after the local header
    // 0 means stored and 8 means DEFLATE.
    quint16 method = 0;
    // Checksum of the unpacked data, not of the payload.
    quint32 crc = 0;
    // Written to the headers as it stands and not derived from the payload, so a test can make the
    // two disagree.
    quint32 compressedSize = 0;
    quint32 size = 0;
};

// An honest entry without compression: both sizes equal the data length. Tests copy it and then
// change one or two fields.
RawEntry stored(const QByteArray &name, const QByteArray &data)
{
    return {name, data, 0, ZipWriter::crc32(data), quint32(data.size()), quint32(data.size())};
}

// Raw DEFLATE made of one final stored block.
QByteArray deflateStored(const QByteArray &data)
{
    // The lowest bit marks the last block, and the two type bits above it are zero, meaning
    // stored. The rest of the byte is padding.
    QByteArray out("\x01", 1);
    put16(out, quint32(data.size()));
    // A stored block gives its length and then the one's complement of it: 34 bytes are written as
    // 0x0022 and 0xFFDD. The length field has 16 bits, so the data must stay below 65536 bytes.
    put16(out, ~quint32(data.size()) & 0xFFFF);
    return out + data;
}

// The payload is five bytes longer than the data, so 34 bytes of text give a compressed size of 39
// and the two size fields differ even in an intact entry.
RawEntry deflated(const QByteArray &name, const QByteArray &data)
{
    const QByteArray payload = deflateStored(data);
    return {name, payload, 8, ZipWriter::crc32(data), quint32(payload.size()), quint32(data.size())};
}

// Writes the local headers with their data, then the central directory, then the end record. A
// non-negative announced replaces the true entry count in the end record.
QByteArray archiveOf(const QList<RawEntry> &entries, int announced = -1)
{
    QByteArray out;
    QList<quint32> offsets;
    for (const RawEntry &e : entries) {
        // Taken before the header is written, because the directory must point at the signature of
        // the local header.
        offsets.append(quint32(out.size()));
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, e.method);
        put32(out, 0);
        put32(out, e.crc);
        put32(out, e.compressedSize);
        put32(out, e.size);
        put16(out, quint32(e.name.size()));
        // The directory record below declares no extra field. A reader must therefore take the
        // lengths from the local header to find the data, or it would start four bytes early.
        put16(out, 4); // an extra field, skipped by the reader
        out += e.name;
        out += QByteArray("\xFE\xCA\x00\x00", 4);
        out += e.payload;
    }
    const quint32 directory = quint32(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries[i];
        put32(out, 0x02014B50);
        put16(out, 20);
        put16(out, 20);
        // The flags stay zero, so names are not marked as UTF-8. The tests with Cyrillic names
        // still expect them to be read as such.
        put16(out, 0);
        put16(out, e.method);
        put32(out, 0);
        put32(out, e.crc);
        put32(out, e.compressedSize);
        put32(out, e.size);
        put16(out, quint32(e.name.size()));
        put16(out, 0);
        // Must match the three bytes "abc" appended after the name, since the next record begins
        // right behind them.
        put16(out, 3); // a comment
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        out += e.name;
        out += "abc";
    }
    const quint32 count = announced < 0 ? quint32(entries.size()) : quint32(announced);
    put32(out, 0x06054B50);
    put32(out, 0);
    put16(out, count);
    put16(out, count);
    // At this point 12 bytes of the end record are written: the signature, two disk numbers and
    // two counts. Taking them off leaves the length of the directory alone.
    put32(out, quint32(out.size() - 12) - directory);
    put32(out, directory);
    put16(out, 0);
    return out;
}

} // namespace

class TestZipReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void directory_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("entries");
        const QByteArray one = archiveOf({stored("a", "1")});
        // A writer that was given no entries still produces a valid archive, so zero entries alone
        // do not mean failure.
        QTest::newRow("end record only") << ZipWriter().finish() << true << 0;
        QTest::newRow("one entry") << one << true << 1;
        // The last two bytes are the length of the archive comment. They are replaced by 5 and the
        // five letters follow, so the end record no longer sits at the very end.
        QTest::newRow("archive comment") << one.left(one.size() - 2) + QByteArray("\x05\x00hello", 7) << true << 1;
        QTest::newRow("empty bytes") << QByteArray() << false << 0;
        QTest::newRow("text") << QByteArray("Сметка;Дебит\n501;12,00\n") << false << 0;
        QTest::newRow("end record cut short") << one.left(one.size() - 1) << false << 0;
        QTest::newRow("more entries announced") << archiveOf({stored("a", "1")}, 2) << false << 0;
        // The directory offset starts six bytes before the end. This archive has 108 bytes with
        // its directory at 36; changing the low byte to 0x7F points to 127, past the end.
        QTest::newRow("directory offset outside") << [&] {
            QByteArray b = one;
            b[b.size() - 6] = char(0x7F);
            return b;
        }() << false << 0;
        // The name length is at byte 28 of the directory record. Both bytes set to 0xFF announce
        // 65535 bytes of name, far more than the archive holds.
        QTest::newRow("name runs past the end") << [&] {
            QByteArray b = archiveOf({stored("a", "1")});
            const qsizetype cd = b.indexOf(QByteArray("PK\x01\x02", 4));
            b[cd + 28] = char(0xFF);
            b[cd + 29] = char(0xFF);
            return b;
        }() << false << 0;
    }
    void directory()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, valid);
        QFETCH(int, entries);
        ZipReader zip(archive);
        QCOMPARE(zip.valid, valid);
        QCOMPARE(zip.entries().size(), entries);
    }

    // Every archive here must open as valid; what differs is whether the named entry can be read.
    // A failed read is expected to give empty data as well as a false flag.
    void file_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("data");
        const QByteArray text = QStringLiteral("Оборотна ведомост\n").toUtf8();
        const RawEntry plain = stored("xl/Лист.xml", text);
        QTest::newRow("stored") << archiveOf({plain}) << QStringLiteral("xl/Лист.xml") << true << text;
        QTest::newRow("deflated") << archiveOf({deflated("d", text)}) << QStringLiteral("d") << true << text;
        // Empty data with a true flag: only the flag tells an empty entry from a missing one.
        QTest::newRow("empty entry") << archiveOf({stored("e", {})}) << QStringLiteral("e") << true << QByteArray();
        QTest::newRow("missing") << archiveOf({plain}) << QStringLiteral("other") << false << QByteArray();
        QTest::newRow("other letter case") << archiveOf({plain}) << QStringLiteral("XL/лист.xml") << false
                                           << QByteArray();
        QTest::newRow("later duplicate wins")
            << archiveOf({stored("dup", "first"), stored("dup", "second")}) << QStringLiteral("dup") << true
            << QByteArray("second");
        // A stored entry is not compressed, so its two sizes have to be equal.
        RawEntry sizes = plain;
        sizes.size += 1;
        QTest::newRow("stored sizes differ") << archiveOf({sizes}) << QStringLiteral("xl/Лист.xml") << false
                                             << QByteArray();
        RawEntry crc = plain;
        crc.crc ^= 1;
        QTest::newRow("wrong CRC") << archiveOf({crc}) << QStringLiteral("xl/Лист.xml") << false << QByteArray();
        RawEntry method = plain;
        method.method = 12;
        QTest::newRow("bzip2 method") << archiveOf({method}) << QStringLiteral("xl/Лист.xml") << false
                                      << QByteArray();
        // The stream yields 34 bytes while the header promises 33. The case after it promises 35,
        // so neither surplus nor shortage is accepted.
        RawEntry longer = deflated("d", text);
        longer.size -= 1;
        QTest::newRow("decodes to more than declared") << archiveOf({longer}) << QStringLiteral("d") << false
                                                       << QByteArray();
        RawEntry shorter = deflated("d", text);
        shorter.size += 1;
        QTest::newRow("decodes to less than declared") << archiveOf({shorter}) << QStringLiteral("d") << false
                                                       << QByteArray();
        RawEntry broken = deflated("d", text);
        // The low three bits are now all set: last block, with type 3, which DEFLATE reserves as
        // invalid.
        broken.payload[0] = char(0x07);
        QTest::newRow("damaged stream") << archiveOf({broken}) << QStringLiteral("d") << false << QByteArray();
        RawEntry past = plain;
        // Both sizes are raised together, so the entry still meets the rule of equal sizes and
        // fails on its range instead.
        past.compressedSize = 100000;
        past.size = 100000;
        QTest::newRow("data past the end") << archiveOf({past}) << QStringLiteral("xl/Лист.xml") << false
                                           << QByteArray();
        // Only the local header is altered. The directory stays intact, so the archive opens and
        // the mismatch is found when the entry is read.
        QTest::newRow("local header signature") << [&] {
            QByteArray b = archiveOf({plain});
            b[3] = 0x05;
            return b;
        }() << QStringLiteral("xl/Лист.xml") << false << QByteArray();
        QTest::newRow("local header outside") << [&] {
            QByteArray b = archiveOf({plain});
            const qsizetype cd = b.indexOf(QByteArray("PK\x01\x02", 4));
            // Byte 45 is the top byte of the local header offset, so the entry now claims to start
            // at 0x40000000, or 1 GiB.
            b[cd + 45] = char(0x40);
            return b;
        }() << QStringLiteral("xl/Лист.xml") << false << QByteArray();
        RawEntry huge = plain;
        // One byte more than 256 MiB, the limit that entryOfExactly256MiB() reaches. Method 8 is
        // set because a stored entry would already fail for unequal sizes.
        huge.size = 268435457;
        huge.method = 8;
        QTest::newRow("declared size above 256 MiB") << archiveOf({huge}) << QStringLiteral("xl/Лист.xml") << false
                                                     << QByteArray();
    }
    void file()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QByteArray, data);
        ZipReader zip(archive);
        QVERIFY(zip.valid);
        // Starts as the opposite of the expected result, so a call that leaves the flag untouched
        // fails the check below.
        bool read = !ok;
        QCOMPARE(zip.file(name, &read), data);
        QCOMPARE(read, ok);
        // The flag is optional, and reading the same entry a second time gives the same data.
        QCOMPARE(zip.file(name), data);
    }

    // Exactly 256 MiB is still read: one byte, then back-references.
    void entryOfExactly256MiB()
    {
        const qint64 size = ZipReader::maxEntrySize;
        QByteArray stream;
        quint64 acc = 0;
        int count = 0;
        // Collects bits from the lowest upwards and moves out each full byte. At most seven bits
        // wait between calls.
        const auto bits = [&](quint32 value, int n) {
            acc |= quint64(value) << count;
            count += n;
            while (count >= 8) {
                stream.append(char(acc & 0xFF));
                acc >>= 8;
                count -= 8;
            }
        };
        // DEFLATE packs Huffman codes from their highest bit, unlike its other fields, so the code
        // is mirrored first: 11000101 goes in as 10100011.
        const auto code = [&](quint32 value, int n) {
            quint32 reversed = 0;
            for (int i = 0; i < n; ++i)
                reversed |= ((value >> i) & 1u) << (n - 1 - i);
            bits(reversed, n);
        };
        bits(1, 1);
        bits(1, 2);            // final, fixed codes
        // In the fixed table the literals 0 to 143 have 8-bit codes starting at 0x30, so x, which
        // is 0x78, gets 0xA8.
        code(0x30 + 'x', 8);   // literal x
        qint64 written = 1;
        // Each round takes 13 bits and repeats the previous byte 258 times, the longest match
        // DEFLATE allows. The whole stream stays near 1.7 MB.
        while (size - written >= 258) {
            code(0xC5, 8);     // length 258
            code(0, 5);        // distance 1
            written += 258;
        }
        const qint64 rest = size - written; // 129: length symbol 280, base 115
        // After the first letter, 1,040,447 full matches leave 129 bytes. The codes below are
        // built for that range of lengths, so a different limit must stop the test here.
        QCOMPARE(rest, qint64(129));
        code(0xC0, 8);
        // The symbol covers lengths 115 to 130 with four extra bits; 129 - 115 = 14 goes into
        // them.
        bits(quint32(rest - 115), 4);
        code(0, 5);
        code(0, 7); // end of block
        // Seven zero bits push out the last unfinished byte. Whatever is left in the accumulator
        // afterwards is only padding.
        bits(0, 7);
        // CRC-32 of 268,435,456 letters x, computed with zlib.
        const RawEntry entry{"big", stream, 8, 0x4319458Au, quint32(stream.size()), quint32(size)};
        ZipReader zip(archiveOf({entry}));
        bool ok = false;
        const QByteArray data = zip.file(QStringLiteral("big"), &ok);
        QVERIFY(ok);
        QCOMPARE(data.size(), size);
        QCOMPARE(data.count('x'), size);
    }

    // Archives written by Python's zipfile (stored, every deflate level,
    // to a file and to a stream with data descriptors) and by Info-ZIP's
    // zip (levels 0 to 9, streamed through a pipe and from stdin): every
    // entry reads back byte for byte as Python reads it.
    void peerArchives()
    {
        const QString python = test::python3();
        const QString zipTool = test::tool(QStringLiteral("zip"));
        if (python.isEmpty() || zipTool.isEmpty())
            QSKIP("python3 or zip is not installed (scripts/deps.sh installs them)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        test::ToolRun run = test::runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/zip_archives.py"), dir.path()});
        QVERIFY2(run.ok(), qPrintable(run.report()));

        // The commands run inside src, which must exist after the Python script. The UTF-8 locale
        // is for the Cyrillic folder name used further down.
        QString shell = QStringLiteral("set -e; cd src; export LC_ALL=C.UTF-8; ");
        for (int level = 0; level <= 9; ++level)
            shell += QStringLiteral("'%1' -q -r -%2 ../zip-%2.zip . ; ").arg(zipTool).arg(level);
        // Sending the output through cat gives zip a pipe, where it cannot go back to fill in
        // sizes and has to write them after the data.
        shell += QStringLiteral("'%1' -q -r - . | cat > ../zip-streamed.zip; ").arg(zipTool);
        shell += QStringLiteral("cat Отчети/*.csv | '%1' -q - - | cat > ../zip-stdin.zip; ").arg(zipTool);
        shell += QStringLiteral("cat random.bin | '%1' -q -fz- - - | cat > ../zip-stdin-nozip64.zip; ").arg(zipTool);
        run = test::runTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shell}, dir.path());
        QVERIFY2(run.ok(), qPrintable(run.report()));

        const QStringList archives =
            QDir(dir.path()).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
        // The shell part adds 13 archives: ten levels and three streamed ones. The other 12 must
        // come from the Python script; a missing archive would otherwise go unnoticed.
        QCOMPARE(archives.size(), 12 + 13);
        QStringList args{QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/zip_manifest.py")};
        for (const QString &a : archives)
            args << dir.filePath(a);
        run = test::runTool(python, args);
        QVERIFY2(run.ok(), qPrintable(run.report()));
        const QJsonObject manifest = QJsonDocument::fromJson(run.out).object();

        int descriptors = 0;
        int deflatedEntries = 0;
        for (const QString &a : archives) {
            QFile file(dir.filePath(a));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const ZipReader zip(file.readAll());
            QVERIFY2(zip.valid, qPrintable(a));
            // The manifest is keyed by the path given on the command line, so the lookup must
            // build the same string.
            const QJsonArray entries = manifest.value(dir.filePath(a)).toArray();
            // A path missing from the manifest gives an empty array, and the loop below would then
            // compare nothing.
            QVERIFY2(!entries.isEmpty(), qPrintable(a));
            QCOMPARE(zip.entries().size(), entries.size());
            for (const QJsonValue &v : entries) {
                const QJsonObject e = v.toObject();
                const QString name = test::manifestEntryName(e);
                bool ok = false;
                const QByteArray data = zip.file(name, &ok);
                QVERIFY2(ok, qPrintable(a + QStringLiteral(": ") + name));
                QCOMPARE(data.size(), e.value(QStringLiteral("size")).toInteger());
                QCOMPARE(test::sha256Hex(data), e.value(QStringLiteral("sha")).toString());
                // Adds 1 for a true value, as the next line does for DEFLATE entries; the totals
                // are checked after the loop.
                descriptors += e.value(QStringLiteral("descriptor")).toBool();
                deflatedEntries += e.value(QStringLiteral("method")).toInt() == 8;
            }
        }
        // The streamed archives did use data descriptors, and deflate was
        // exercised.
        QVERIFY(descriptors >= 10);
        QVERIFY(deflatedEntries >= 40);
    }

    // A workbook written by Microsoft Excel, kept among the official
    // samples: every part reads back as Python reads it.
    void excelWorkbook()
    {
        const QString path = QStringLiteral(BRINMARK_VALIDATORS_DIR "/saft-bg/SAF-T_BG_Structure_Definition_V_1.0.1.xlsx");
        const QString python = test::python3();
        if (!QFileInfo::exists(path) || python.isEmpty())
            QSKIP("the SAF-T structure workbook in shared/validators or python3 is missing");
        const test::ToolRun run = test::runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/zip_manifest.py"), path});
        QVERIFY2(run.ok(), qPrintable(run.report()));
        // The path serves both as script argument and as key, so it must be the same string in
        // both places.
        const QJsonArray entries = QJsonDocument::fromJson(run.out).object().value(path).toArray();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ZipReader zip(file.readAll());
        QVERIFY(zip.valid);
        // Compares the counts first, because the loop only visits entries the manifest knows and
        // would miss extra ones.
        QCOMPARE(zip.entries().size(), entries.size());
        for (const QJsonValue &v : entries) {
            const QJsonObject e = v.toObject();
            const QString name = test::manifestEntryName(e);
            bool ok = false;
            QCOMPARE(test::sha256Hex(zip.file(name, &ok)), e.value(QStringLiteral("sha")).toString());
            QVERIFY2(ok, qPrintable(name));
        }
    }
};

} // namespace

BRINMARK_TEST(TestZipReader)
#include "tst_zipreader.moc"
