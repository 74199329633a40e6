/*
 * Checks the program's own SHA-256, PBKDF2 and constant-time comparison against answers from
 * elsewhere: published vectors, Qt's hash and Python's hashlib. Slots ending in _data fill a
 * table, and Qt Test then runs the slot of the same name once per row, reading the columns by name
 * with QFETCH. No state passes from one test to another. Random input comes from generators with
 * fixed seeds, so a failure repeats with the same bytes on the next run.
 */
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "services/admin/Pbkdf2.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

namespace {

using namespace tolmo;

class TestPbkdf2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publishedVectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        // The expected output also sets how much is asked for: 128 hex digits request 64 bytes,
        // which is two SHA-256 blocks, so the RFC 7914 rows cover the block counter going from 1
        // to 2.
        QTest::addColumn<QByteArray>("hex");
        // RFC 7914, section 11.
        QTest::newRow("rfc7914 passwd") << QByteArray("passwd") << QByteArray("salt") << 1
                                        << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                                      "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("rfc7914 Password") << QByteArray("Password") << QByteArray("NaCl") << 80000
                                          << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                                        "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
        // The SHA-256 counterparts of the RFC 6070 cases.
        QTest::newRow("1 round") << QByteArray("password") << QByteArray("salt") << 1
                                 << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        // With one round the output is the first HMAC value alone. Two rounds is the smallest case
        // where a second value has to be XORed into it.
        QTest::newRow("2 rounds") << QByteArray("password") << QByteArray("salt") << 2
                                  << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("4096 rounds") << QByteArray("password") << QByteArray("salt") << 4096
                                     << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        // 40 bytes is one whole 32-byte block and the first 8 bytes of the next, so the last block
        // has to be cut short.
        QTest::newRow("long, 40 bytes") << QByteArray("passwordPASSWORDpassword")
                                        << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
                                        << QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1"
                                                      "c635518c7dac47e9");
        // The lengths are spelled out because a QByteArray made from a bare C string stops at the
        // first zero byte: "pass\0word" would come out as 4 bytes instead of 9.
        QTest::newRow("zero bytes, 16 bytes") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
                                              << QByteArray("89b69d0516f829893c696226650a8687");
    }
    void publishedVectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        QCOMPARE(pbkdf2Sha256(password, salt, iterations, int(hex.size() / 2)).toHex(), hex);
    }

    void degenerate()
    {
        // Zero or negative rounds and a zero length give no bytes at all. QByteArray compares null
        // and empty as equal, so either form passes.
        QCOMPARE(pbkdf2Sha256("p", "s", 0, 32), QByteArray());
        QCOMPARE(pbkdf2Sha256("p", "s", -5, 32), QByteArray());
        QCOMPARE(pbkdf2Sha256("p", "s", 1, 0), QByteArray());
        // A key longer than the hash block is hashed first (HMAC); an empty
        // password and salt are valid input.
        QCOMPARE(pbkdf2Sha256(QByteArray(100, 'k'), "s", 3, 32).size(), 32);
        // Just the size is checked here; againstPython compares the actual bytes for an empty
        // password and for one longer than 64 bytes.
        QCOMPARE(pbkdf2Sha256(QByteArray(), QByteArray(), 3, 32).size(), 32);
        // A null array has no storage; its hash is that of no bytes.
        QCOMPARE(sha256(QByteArray()), QCryptographicHash::hash(QByteArray(""), QCryptographicHash::Sha256));
    }

    void sha256AgainstQt()
    {
        // Every length around the block and padding edges, and a long one.
        QRandomGenerator random(42);
        // SHA-256 padding adds at least 9 bytes, one marker and an 8-byte length. 55 + 9 = 64
        // still fits one block while 56 spills into a second; 119 and 120 do the same at 128.
        for (int size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100000}) {
            QByteArray data(size, Qt::Uninitialized);
            // The generator runs on from one size to the next, so a size inserted in the middle
            // changes the data of those after it.
            for (char &c : data)
                c = char(random.bounded(256));
            QCOMPARE(sha256(data), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        }
    }

    void againstPython()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        // Passwords and salts of many lengths, the HMAC key sizes around the
        // 64-byte block among them, UTF-8 included.
        struct Case {
            QByteArray password;
            QByteArray salt;
            int iterations;
            int length;
        };
        QList<Case> cases;
        QRandomGenerator random(7);
        for (int p : {0, 1, 10, 63, 64, 65, 200}) {
            QByteArray password(p, Qt::Uninitialized);
            for (char &c : password)
                c = char(random.bounded(256));
            QByteArray salt(16, Qt::Uninitialized);
            for (char &c : salt)
                c = char(random.bounded(256));
            // Adding 1 keeps rounds within 1 to 3000 and length within 1 to 80, since zero of
            // either yields no key. A braced list is evaluated left to right, so the rounds are
            // drawn before the length.
            cases.append({password, salt, 1 + int(random.bounded(3000)), 1 + int(random.bounded(80))});
        }
        cases.append({QStringLiteral("Парола2026!").toUtf8(), QByteArray(16, 'x'), 1000, 32});
        // One script covers every case and prints one line for each, so Python starts once and
        // line i belongs to case i. Hex carries arbitrary bytes through the source text unchanged.
        QByteArray script = "import hashlib\n";
        for (const Case &c : cases)
            script += "print(hashlib.pbkdf2_hmac('sha256', bytes.fromhex('" + c.password.toHex() + "'), bytes.fromhex('"
                + c.salt.toHex() + "'), " + QByteArray::number(c.iterations) + ", " + QByteArray::number(c.length)
                + ").hex())\n";
        // The lone dash makes Python read its program from standard input.
        const test::ToolRun run = test::runTool(python, {QStringLiteral("-")}, {}, script);
        QVERIFY2(run.ok(), qPrintable(run.report()));
        // Without the trim, the newline after the last print would split off an extra empty item
        // and the count below would not match.
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i)
            QCOMPARE(pbkdf2Sha256(cases[i].password, cases[i].salt, cases[i].iterations, cases[i].length).toHex(),
                     lines[i]);
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("abcdef") << QByteArray("abcdef") << true;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("first byte") << QByteArray("xbcdef") << QByteArray("abcdef") << false;
        QTest::newRow("last byte") << QByteArray("abcdex") << QByteArray("abcdef") << false;
        // The bytes that both sides have are equal here, so the difference in length alone must
        // make the answer false.
        QTest::newRow("prefix") << QByteArray("abc") << QByteArray("abcdef") << false;
        QTest::newRow("empty and not") << QByteArray() << QByteArray("a") << false;
    }
    void constantTimeEquals()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        // The qualifier is needed: inside the class the plain name finds this test slot, which
        // hides the function being tested.
        QCOMPARE(tolmo::constantTimeEquals(a, b), equal);
    }
};

} // namespace

BRINMARK_TEST(TestPbkdf2)
#include "tst_pbkdf2.moc"
