/*
 * Checks the bytes ZipWriter produces in three ways: CRC values against known results, the exact
 * position of header fields in small archives, and a round trip through unzip and a Python script.
 * The layout tests add entries to a writer and read numbers back through le16 and le32, either
 * from the finished bytes or from the writer's own entries and archive members, which can be
 * inspected before finish is called. The round trip writes a real file to disk and skips itself
 * when its outside tools are absent, so the byte checks have to stand on their own.
 */
#include "BrinmarkTest.h"
#include "services/formats/ZipWriter.h"

#include "PeerTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// Builds the number low byte first, as ZIP stores it: bytes 21 5C give 0x5C21. Without the uchar
// casts a byte of 0x80 or more could be sign-extended and spoil the upper bits. The index at + 1
// must lie inside the array.
quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}

// The low half comes first, so 50 4B 03 04 reads as 0x04034B50. The high half is widened before
// the shift, since shifting it as an int could run into the sign bit.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(le16(b, at)) | (quint32(le16(b, at + 2)) << 16);
}

} // namespace

class TestZipWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crc32_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("empty") << QByteArray() << 0u;
        // These nine digits are the customary check input for CRC-32; a wrong polynomial, bit
        // order or final inversion would miss the value.
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("one letter") << QByteArray("a") << 0xE8B7BE43u;
        QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414FA339u;
        // A lone zero byte must not give the same result as no data. It would if the register
        // started at zero, because leading zeros would then leave no trace.
        QTest::newRow("zero byte") << QByteArray(1, '\0') << 0xD202EF8Du;
    }
    void crc32()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, crc);
        QCOMPARE(ZipWriter::crc32(data), crc);
    }

    void emptyArchiveIsTheEndRecordAlone()
    {
        const QByteArray bytes = ZipWriter().finish();
        QCOMPARE(bytes.size(), 22);
        QCOMPARE(bytes.left(4), QByteArray("PK\x05\x06", 4));
        // With no entries the disk numbers, counts, directory size, directory offset and comment
        // length are all zero: 4 signature bytes and these 18 make the 22.
        QCOMPARE(bytes.mid(4), QByteArray(18, '\0'));
    }

    // The offsets add up as 30 header + 5 name + 5 data = 40 for the directory, then 46 + 5 = 51
    // for its one record, then 22 for the end record, 113 bytes in all.
    void layoutOfOneEntry()
    {
        ZipWriter zip;
        zip.add(QStringLiteral("a.txt"), QByteArray("hello"));
        const QByteArray b = zip.finish();
        const quint32 crc = ZipWriter::crc32("hello");

        // Local header, name, data.
        QCOMPARE(le32(b, 0), 0x04034B50u);
        QCOMPARE(le16(b, 4), quint16(20));
        // Bit 11 declares the name to be UTF-8. It is set even for a plain ASCII name.
        QCOMPARE(le16(b, 6), quint16(0x0800));
        // Method 0 means stored, which is why the compressed and uncompressed sizes below are both
        // 5.
        QCOMPARE(le16(b, 8), quint16(0));
        QCOMPARE(le16(b, 10), quint16(0));
        // A DOS date packs year, month and day: (2026 - 1980) * 512 + 1 * 32 + 1 = 23585, or
        // 0x5C21.
        QCOMPARE(le16(b, 12), quint16(0x5C21));
        QCOMPARE(le32(b, 14), crc);
        QCOMPARE(le32(b, 18), 5u);
        QCOMPARE(le32(b, 22), 5u);
        QCOMPARE(le16(b, 26), quint16(5));
        QCOMPARE(le16(b, 28), quint16(0));
        QCOMPARE(b.mid(30, 10), QByteArray("a.txthello"));

        // Central directory record.
        const qsizetype cd = 40;
        QCOMPARE(le32(b, cd), 0x02014B50u);
        QCOMPARE(le16(b, cd + 4), quint16(20));
        QCOMPARE(le16(b, cd + 6), quint16(20));
        QCOMPARE(le16(b, cd + 8), quint16(0x0800));
        QCOMPARE(le16(b, cd + 10), quint16(0));
        QCOMPARE(le16(b, cd + 12), quint16(0));
        QCOMPARE(le16(b, cd + 14), quint16(0x5C21));
        QCOMPARE(le32(b, cd + 16), crc);
        QCOMPARE(le32(b, cd + 20), 5u);
        QCOMPARE(le32(b, cd + 24), 5u);
        QCOMPARE(le16(b, cd + 28), quint16(5));
        QCOMPARE(b.mid(cd + 30, 12), QByteArray(12, '\0')); // extra, comment, disk, attributes
        QCOMPARE(le32(b, cd + 42), 0u);
        QCOMPARE(b.mid(cd + 46, 5), QByteArray("a.txt"));

        // End record.
        const qsizetype end = cd + 51;
        QCOMPARE(b.size(), end + 22);
        QCOMPARE(le32(b, end), 0x06054B50u);
        QCOMPARE(le16(b, end + 4), quint16(0));
        QCOMPARE(le16(b, end + 6), quint16(0));
        QCOMPARE(le16(b, end + 8), quint16(1));
        QCOMPARE(le16(b, end + 10), quint16(1));
        QCOMPARE(le32(b, end + 12), 51u);
        QCOMPARE(le32(b, end + 16), 40u);
        QCOMPARE(le16(b, end + 20), quint16(0));
    }

    void emptyEntryIsFollowedByTheNextHeader()
    {
        ZipWriter zip;
        zip.add(QStringLiteral("empty"), QByteArray());
        zip.add(QStringLiteral("next"), QByteArray("x"));
        QCOMPARE(zip.entries.size(), 2);
        QCOMPARE(zip.entries[0].crc, 0u);
        QCOMPARE(zip.entries[0].size, 0u);
        // The first entry has a 30-byte header, a 5-byte name and no data, so the second header
        // begins at 35.
        QCOMPARE(zip.entries[1].offset, quint32(30 + 5));
        QCOMPARE(le32(zip.archive, 35), 0x04034B50u);
        QCOMPARE(le32(zip.archive, 14), 0u);
        QCOMPARE(le32(zip.archive, 18), 0u);
        QCOMPARE(le32(zip.archive, 22), 0u);
    }

    void finishLeavesTheWriterAsItWas()
    {
        ZipWriter zip;
        zip.add(QStringLiteral("one"), QByteArray("1"));
        const QByteArray first = zip.finish();
        QCOMPARE(zip.finish(), first);
        zip.add(QStringLiteral("two"), QByteArray("22"));
        const QByteArray second = zip.finish();
        QVERIFY(second != first);
        // The archive member holds local headers and data without the directory, so entries can
        // still be appended after a finish.
        QVERIFY(second.startsWith(zip.archive));
        // The total entry count sits at offset 10 of the 22-byte end record, hence 12 bytes from
        // the end.
        QCOMPARE(le16(second, second.size() - 12), quint16(2));
        QCOMPARE(le16(first, first.size() - 12), quint16(1));
    }

    void nonAsciiNameIsUtf8()
    {
        ZipWriter zip;
        const QString name = QStringLiteral("Отчети/Оборотна ведомост.txt");
        zip.add(name, QByteArray("x"));
        const QByteArray utf8 = name.toUtf8();
        // Makes sure the name really takes more bytes than characters; otherwise the length check
        // below could not tell the two counts apart.
        QVERIFY(utf8.size() > name.size());
        QCOMPARE(zip.entries[0].fileName, utf8);
        QCOMPARE(le16(zip.archive, 26), quint16(utf8.size()));
        QCOMPARE(le16(zip.archive, 6), quint16(0x0800));
        QCOMPARE(zip.archive.mid(30, utf8.size()), utf8);
    }

    // Info-ZIP's unzip and Python's zipfile must read every entry back,
    // names and bytes, and agree on the CRC of a large random block.
    void peersReadTheArchive()
    {
        const QString python = test::python3();
        const QString unzip = test::tool(QStringLiteral("unzip"));
        if (python.isEmpty() || unzip.isEmpty())
            QSKIP("python3 or unzip is not installed (scripts/deps.sh installs them)");

        // A fixed seed gives the same block on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        QByteArray random(1 << 20, '\0');
        // fillRange writes whole 32-bit words, so the byte size must be divisible by four: 1048576
        // / 4 = 262144 words.
        rng.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        const QList<QPair<QString, QByteArray>> files{
            {QStringLiteral("readme.txt"), QByteArray("Brinmark\r\n")},
            {QStringLiteral("Отчети/Оборотна ведомост 01.2026.csv"),
             QStringLiteral("Сметка;Дебит\n501;1234,56\n").toUtf8()},
            {QStringLiteral("празен"), QByteArray()},
            {QStringLiteral("data/random.bin"), random},
        };
        ZipWriter zip;
        for (const auto &f : files)
            zip.add(f.first, f.second);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("out.zip"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(zip.finish());
        // Closing flushes the buffered bytes before another process opens the file.
        out.close();

        const test::ToolRun tested = test::runTool(unzip, {QStringLiteral("-tq"), path});
        QVERIFY2(tested.ok(), qPrintable(tested.report() + QString::fromUtf8(tested.out)));

        const test::ToolRun run = test::runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/zip_read_back.py"), path});
        QVERIFY2(run.ok(), qPrintable(run.report()));
        const QJsonArray entries = QJsonDocument::fromJson(run.out).array();
        // Output that is not valid JSON becomes an empty array and fails here, before the loop
        // reads any entry.
        QCOMPARE(entries.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QJsonObject e = entries.at(i).toObject();
            QCOMPARE(e.value(QStringLiteral("name")).toString(), files[i].first);
            QCOMPARE(e.value(QStringLiteral("sha")).toString(),
                     QString::fromLatin1(QCryptographicHash::hash(files[i].second, QCryptographicHash::Sha256).toHex()));
            QCOMPARE(e.value(QStringLiteral("size")).toInteger(), files[i].second.size());
            QCOMPARE(quint32(e.value(QStringLiteral("crc")).toInteger()), ZipWriter::crc32(files[i].second));
            QVERIFY(e.value(QStringLiteral("stored")).toBool());
            QVERIFY(e.value(QStringLiteral("utf8")).toBool());
            QCOMPARE(e.value(QStringLiteral("date")).toArray(), QJsonArray({2026, 1, 1, 0, 0, 0}));
        }
    }
};

} // namespace

BRINMARK_TEST(TestZipWriter)
#include "tst_zipwriter.moc"
