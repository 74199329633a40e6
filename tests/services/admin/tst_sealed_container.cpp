/*
 * Seals generated bytes under a password with cryptobox and checks that they come back whole,
 * while a wrong password, a changed container or a foreign file is refused with a fixed message.
 * Both the byte array calls and the QIODevice calls are driven, with a key derived from the
 * password or one worked out earlier. Damage is done at fixed byte offsets, so these tests pin the
 * header layout as well as the behaviour. The Argon2id cost is a setting the tests share:
 * initTestCase lowers it, and a test that changes it puts {1, 8192} back before its first check.
 */
#include "BrinmarkTest.h"
#include "services/admin/SealedContainer.h"

#include <QBuffer>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {

using namespace tolmo;

// earlierContainer was sealed under exactly this text, so changing a letter or the space here
// makes earlierContainerOpens fail.
const QString password = QStringLiteral("Зелена ябълка 42");
// One message serves both cases: when the data do not authenticate, a wrong password cannot be
// told from changed bytes.
const QString wrongOrDamaged = QStringLiteral("Паролата е грешна или файлът е повреден.");
const QString notSealed = QStringLiteral("Файлът не е шифрован архив на „Brinmark“.");
// Expected when the header itself cannot be accepted, by its algorithm byte or its cost; no
// password could help there, so the message does not mention one.
const QString damaged = QStringLiteral("Файлът е повреден.");

// The same size gives the same bytes on each run, and earlierContainer holds pattern(300), so the
// formula must not change. The i / 251 term breaks the 256-byte cycle the product alone would
// have: byte 0 is 0 while byte 256 is 1, so data put back at the wrong place are noticed.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + i / 251) & 0xff);
    return bytes;
}

// pattern(300) sealed under `password` at the cost {1, 8192} by the program as
// it wrote containers before the key came to be worked out ahead of the data:
// archives already on users' disks must keep opening.
const char *const earlierContainer =
    "4252494e4d454e433202000000010000000000002000905510f0eb8a12aa3d38dd0dd387bad2c7f63745e31c38b15c659bd0"
    "5772e51f364b9056d9f40bd857d1b8b128c30226936e5857374b3749a04540a2eb936a59777424870dbac1367fcfa4a0c395"
    "7f08d54d90ab3eef727cff78a4a74988bd0676c64ab6ec4f2a8d423085a8b6b634434f433eaf47254f0942cfd1b8f77c5070"
    "00369ac75e669615639be8bcc90fd4d2cc1b59cccd80bb1cd14aa77a34bd0ecd73b3ca42876342fe39adb7b5b809b6f9170b"
    "0b5f57b760b505393177f35f45ac3e7b10d1f3fb3f840abea5958b6e0d063b42b1bfa8e6782606f06dee0c6352a52a241295"
    "abf0471896a4783a826a83538c8d863e4ac7ec2f909417a1e0d6322779125f6892aee15e9a31ea75ed3e6d4a08a4dba904c7"
    "c66b870f5812e1ba78787621358c969e25e2ff15c07f33a780f3b9a436490662108825972b19314fa1209e40a6939abe47ef"
    "33c367fedebb7686d727f4ce1ef0233fe8333daefde564f5272e921aa0";

// Most checks compare the exact message, not just the refusal, so a container turned away for the
// wrong reason fails too.
class TestSealedContainer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The smallest Argon2id cost keeps the many seals of this test quick;
        // the cost travels in the header, so opening is the same code.
        cryptobox::setSealingCostForTests({1, 8192});
    }
    // An empty cost takes the override back, so the program's own cost is in force again once
    // these tests end.
    void cleanupTestCase() { cryptobox::setSealingCostForTests({}); }

    void roundTrip_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("one byte") << qsizetype(1);
        // The sizes sit on both sides of a chunk's end. At exactly chunkSize the last chunk is
        // full, and the reader still has to recognise it as the last one.
        QTest::newRow("one chunk less a byte") << qsizetype(cryptobox::chunkSize - 1);
        QTest::newRow("exactly one chunk") << qsizetype(cryptobox::chunkSize);
        QTest::newRow("two chunks and a bit") << qsizetype(2 * cryptobox::chunkSize + 5);
    }
    void roundTrip()
    {
        QFETCH(qsizetype, size);
        const QByteArray plain = pattern(size);
        const QByteArray sealed = cryptobox::seal(plain, password);
        QVERIFY(cryptobox::isSealed(sealed));
        QVERIFY(sealed.startsWith("BRINMENC2"));
        // Looks for the first 64 plain bytes in the container. Shorter data are let through by the
        // second condition: an empty array is contained in any other, and a single byte can turn
        // up by chance.
        QVERIFY(!sealed.contains(plain.left(64)) || plain.size() < 64);
        QString error;
        const std::optional<QByteArray> opened = cryptobox::open(sealed, password, &error);
        QCOMPARE(error, QString());
        // For the empty row this tells an opened container with no bytes in it from a refusal,
        // which gives no value at all. It also has to come before the pointer is followed below.
        QVERIFY(opened);
        QCOMPARE(opened->size(), plain.size());
        QVERIFY(*opened == plain);
    }

    // Equal data under an equal password must not give equal containers, or two archives could be
    // matched without opening them. What differs between the two is carried in each container, so
    // the password alone opens both.
    void sealsDifferEachTime()
    {
        const QByteArray plain = pattern(1000);
        const QByteArray a = cryptobox::seal(plain, password);
        const QByteArray b = cryptobox::seal(plain, password);
        QVERIFY(a != b);
        QVERIFY(cryptobox::open(a, password) == plain);
        QVERIFY(cryptobox::open(b, password) == plain);
    }

    // Every change of a container, with the right password, is refused and
    // gives nothing back: the algorithm byte, the salt, the stream header,
    // the first chunk, the last byte, a byte cut or appended.
    void tamperingIsRefused_data()
    {
        // The change is a small command, name:argument, that tamperingIsRefused carries out on a
        // fresh container of the given size.
        QTest::addColumn<QString>("change");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("error");
        QTest::newRow("flip at 9 (algorithm)") << "flip:9" << qsizetype(5000) << damaged;
        // Byte 20 is the second lowest of the eight memory bytes: 8192 is 0x2000, and the flip
        // makes it 0x2100, or 8448 bytes. That cost is still acceptable, so the refusal comes
        // later, with the message for a wrong password.
        QTest::newRow("flip at 20 (cost)") << "flip:20" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("flip at 26 (salt)") << "flip:26" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("flip at 30 (salt)") << "flip:30" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("flip at 45 (stream header)") << "flip:45" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("flip at 70 (first chunk)") << "flip:70" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("flip the last byte") << "flip:-1" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("flip the last byte of two chunks") << "flip:-1" << qsizetype(cryptobox::chunkSize + 9)
                                                          << wrongOrDamaged;
        QTest::newRow("cut one byte") << "cut:1" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("append one byte") << "append:1" << qsizetype(5000) << wrongOrDamaged;
        QTest::newRow("append to an empty one") << "append:1" << qsizetype(0) << wrongOrDamaged;
        // The container is cut on a chunk border, so the chunk that stays is intact. The refusal
        // has to come from noticing that the final chunk never arrived.
        QTest::newRow("cut the last chunk whole") << "cutchunk" << qsizetype(cryptobox::chunkSize + 9)
                                                  << wrongOrDamaged;
        QTest::newRow("header alone") << "header" << qsizetype(5000) << wrongOrDamaged;
        // The sealed size is headerSize + 5000 + 17, so cutting 5020 bytes leaves headerSize - 3.
        // The magic is still there, but less than a whole header counts as no container.
        QTest::newRow("shorter than a header") << "cut:5020" << qsizetype(5000) << notSealed;
        // Byte 8 is the last of the magic: the flip turns its '2' into '3', which makes it some
        // other format and not a damaged container.
        QTest::newRow("another magic") << "flip:8" << qsizetype(5000) << notSealed;
        QTest::newRow("a cost beyond reason") << "ops:17" << qsizetype(5000) << damaged;
        QTest::newRow("memory beyond reason") << "mem" << qsizetype(5000) << damaged;
        // Mend: a header edited to ask many times the program's own cost is
        // refused before the key is derived.
        QTest::newRow("sixteen passes") << "ops:16" << qsizetype(5000) << damaged;
        // Five passes are refused even with the small memory of 8192 bytes, while
        // keyIsWorkedOutBesideTheWindow needs four to be accepted. A change of the limit has to
        // keep both true.
        QTest::newRow("five passes") << "ops:5" << qsizetype(5000) << damaged;
        QTest::newRow("a gibibyte") << "mem:30" << qsizetype(5000) << damaged;
        QTest::newRow("sixteen passes over a gibibyte") << "opsmem:16:30" << qsizetype(5000) << damaged;
    }
    void tamperingIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(qsizetype, size);
        QFETCH(QString, error);
        QByteArray sealed = cryptobox::seal(pattern(size), password);
        const QStringList parts = change.split(QLatin1Char(':'));
        if (parts[0] == QLatin1String("flip")) {
            // A negative position means the last byte, whatever the size of the container. XOR
            // with 1 changes one bit and so can never leave the byte as it was.
            const qsizetype at = parts[1].toLongLong() < 0 ? sealed.size() - 1 : parts[1].toLongLong();
            sealed[at] = char(sealed[at] ^ 0x01);
        } else if (parts[0] == QLatin1String("cut")) {
            sealed.chop(parts[1].toLongLong());
        } else if (parts[0] == QLatin1String("append")) {
            sealed.append('\0');
        } else if (parts[0] == QLatin1String("cutchunk")) {
            // Keeps the header and the first chunk, whose sealed form is 17 bytes longer than its
            // data. For chunkSize + 9 plain bytes this drops the last 9 + 17 = 26 bytes.
            sealed.truncate(cryptobox::headerSize + cryptobox::chunkSize + 17);
        } else if (parts[0] == QLatin1String("header")) {
            sealed.truncate(cryptobox::headerSize);
        } else if (parts[0] == QLatin1String("ops")) {
            // The passes are a big-endian 32-bit number at bytes 10 to 13, so a small count goes
            // in the last byte and the three before it are cleared.
            sealed[13] = char(parts[1].toInt());
            sealed[12] = 0;
            sealed[11] = 0;
            sealed[10] = 0;
        } else if (parts[0] == QLatin1String("mem") && parts.size() == 1) {
            sealed[14] = 0x7f; // 2^62 bytes and more
        } else if (parts[0] == QLatin1String("mem") || parts[0] == QLatin1String("opsmem")) {
            if (parts[0] == QLatin1String("opsmem"))
                qToBigEndian<quint32>(quint32(parts[1].toUInt()), sealed.data() + 10);
            // The memory is a big-endian 64-bit number at bytes 14 to 21, given here as a power of
            // two: "mem:30" writes 2^30 bytes and leaves the passes alone, "opsmem:16:30" sets the
            // passes to 16 as well.
            qToBigEndian<quint64>(quint64(1) << parts.last().toUInt(), sealed.data() + 14);
        }
        QString why;
        QVERIFY(!cryptobox::open(sealed, password, &why));
        QCOMPARE(why, error);

        // The stream reader gives the same answer.
        QBuffer in(&sealed);
        in.open(QIODevice::ReadOnly);
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        QCOMPARE(cryptobox::open(in, out, password), error);
    }

    // The key kept from a sealing opens that container without hashing the
    // password again, and never another one.
    void keptKey()
    {
        const QByteArray plain = pattern(70000);
        // QBuffer needs an array it may write to, so it works on a copy and plain stays constant
        // for the comparisons.
        QByteArray first = plain;
        QBuffer in(&first);
        in.open(QIODevice::ReadOnly);
        QByteArray sealed;
        QBuffer out(&sealed);
        out.open(QIODevice::WriteOnly);
        cryptobox::SealingKey key;
        qint64 bytes = 0;
        QCOMPARE(cryptobox::seal(in, out, password, &bytes, &key), QString());
        QCOMPARE(bytes, plain.size());
        QVERIFY(key.set);

        // Opens a container through the stream call with the kept key offered beside the typed
        // password. The container is taken by value because QBuffer wants a modifiable array.
        const auto openWith = [&key](QByteArray container, const QString &typed, qint64 *count) {
            QBuffer from(&container);
            from.open(QIODevice::ReadOnly);
            QByteArray back;
            QBuffer to(&back);
            to.open(QIODevice::WriteOnly);
            return cryptobox::open(from, to, typed, count, &key);
        };
        qint64 opened = 0;
        // The password is empty here, so the container can have been opened by nothing but the
        // kept key.
        QCOMPARE(openWith(sealed, QString(), &opened), QString());
        QCOMPARE(opened, plain.size());
        const QByteArray other = cryptobox::seal(plain, password);
        // Same data and password, but another sealing, so the kept key does not fit and the typed
        // password decides: a wrong one is refused and sets the count to -1, the right one opens
        // it.
        QCOMPARE(openWith(other, QStringLiteral("друга"), &opened), wrongOrDamaged);
        QCOMPARE(opened, qint64(-1));
        QCOMPARE(openWith(other, password, &opened), QString());
    }

    void wrongPassword()
    {
        const QByteArray sealed = cryptobox::seal(pattern(300), password);
        QString why;
        // The password is taken as typed: a trailing space makes it a different one and is not
        // trimmed away.
        QVERIFY(!cryptobox::open(sealed, password + QLatin1Char(' '), &why));
        QCOMPARE(why, wrongOrDamaged);
        QVERIFY(!cryptobox::open(sealed, QString(), &why));
        QCOMPARE(why, wrongOrDamaged);
    }

    void notAContainer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("magic alone") << QByteArray("BRINMENC2");
        // Long enough to hold a header, so it is the last character of the magic that turns it
        // away.
        QTest::newRow("the older magic") << (QByteArray("BRINMENC1") + QByteArray(100, 'x'));
        QTest::newRow("a company file") << (QByteArray("SQLite format 3") + QByteArray(200, '\0'));
    }
    void notAContainer()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!cryptobox::isSealed(bytes));
        QString why;
        QVERIFY(!cryptobox::open(bytes, password, &why));
        QCOMPARE(why, notSealed);
    }

    void earlierContainerOpens()
    {
        const QByteArray sealed = QByteArray::fromHex(earlierContainer);
        // 300 bytes fit in one chunk, so the file is a header, the data and 17 bytes for that
        // chunk. A mismatch here points to a damaged literal or a changed layout before the
        // password comes into play.
        QCOMPARE(sealed.size(), cryptobox::headerSize + 300 + 17);
        QString error;
        const std::optional<QByteArray> opened = cryptobox::open(sealed, password, &error);
        QCOMPARE(error, QString());
        QVERIFY(opened && *opened == pattern(300));
        QVERIFY(!cryptobox::open(sealed, password + QLatin1Char('.')));
    }

    // A key worked out before the data are there seals a container that
    // opens with the password alone; its header carries the key's own salt
    // and cost, and each new key has a salt of its own.
    void keyWorkedOutAhead()
    {
        cryptobox::SealingKey key;
        QVERIFY(cryptobox::newSealingKey(password, key));
        QVERIFY(key.set);
        cryptobox::SealingKey other;
        QVERIFY(cryptobox::newSealingKey(password, other));
        // Both keys are made at the same cost and for the same password, so the parameters can
        // differ by nothing but the salt, and the differing salt gives a different key.
        QVERIFY(key.params != other.params);
        QVERIFY(key.key != other.key);

        QByteArray plain = pattern(cryptobox::chunkSize + 3);
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        QByteArray sealed;
        QBuffer out(&sealed);
        out.open(QIODevice::WriteOnly);
        qint64 bytes = 0;
        QCOMPARE(cryptobox::seal(in, out, key, &bytes), QString());
        QCOMPARE(bytes, plain.size());
        // The parameters are copied into the header as they are, from byte 9: one byte of
        // algorithm, four of passes, eight of memory and sixteen of salt, 29 in all.
        QVERIFY(sealed.mid(9, 29) == QByteArray(reinterpret_cast<const char *>(key.params.data()), 29));
        QCOMPARE(quint8(sealed.at(9)), quint8(2)); // Argon2id
        QCOMPARE(qFromBigEndian<quint32>(sealed.constData() + 10), quint32(1));
        QCOMPARE(qFromBigEndian<quint64>(sealed.constData() + 14), quint64(8192));
        QVERIFY(cryptobox::open(sealed, password) == plain);
        QVERIFY(!cryptobox::open(sealed, QStringLiteral("друга парола 12")));

        // A key that was never worked out seals nothing.
        const cryptobox::SealingKey none;
        // The first sealing read the buffer to its end. Rewinding gives the second one real data,
        // so the refusal is due to the key.
        in.seek(0);
        QByteArray nothing;
        QBuffer empty(&nothing);
        empty.open(QIODevice::WriteOnly);
        QVERIFY(!cryptobox::seal(in, empty, none).isEmpty());
        QVERIFY(nothing.isEmpty());
    }

    // A container opened on the window's thread has its key worked out on
    // another one, at the cost its header names: the window's events go on
    // meanwhile, and the container still opens.
    void keyIsWorkedOutBesideTheWindow()
    {
        // Four passes over 64 MiB make the derivation long enough for events to be handled
        // meanwhile. The cheap cost is back before opening, so the slow one can be learned from
        // the header alone.
        cryptobox::setSealingCostForTests({4, quint64(64) << 20});
        const QByteArray sealed = cryptobox::seal(pattern(5000), password);
        cryptobox::setSealingCostForTests({1, 8192});
        QCOMPARE(qFromBigEndian<quint32>(sealed.constData() + 10), 4u);
        int turns = 0;
        QTimer tick;
        // A zero interval fires on each turn of the event loop. No loop runs in this function
        // itself, so each counted turn happened inside open().
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
        tick.start();
        QString error;
        const std::optional<QByteArray> opened = cryptobox::open(sealed, password, &error);
        tick.stop();
        QCOMPARE(error, QString());
        QVERIFY(opened);
        QCOMPARE(*opened, pattern(5000));
        QVERIFY2(turns > 0, "the window's thread waited for the key without an event");
    }

    void programCostIsStrong()
    {
        cryptobox::setSealingCostForTests({});
        const cryptobox::KdfCost cost = cryptobox::sealingCost();
        // Put back before the checks because a failing QVERIFY leaves the function at once, and
        // later seals would then run at the full cost.
        cryptobox::setSealingCostForTests({1, 8192});
        QVERIFY(cost.opslimit >= 3);
        QVERIFY(cost.memlimit >= quint64(64) << 20);
    }
};

} // namespace

// The class with Q_OBJECT is declared in a .cpp, so the moc file must be included after it or the
// test does not link.
BRINMARK_TEST(TestSealedContainer)
#include "tst_sealed_container.moc"
