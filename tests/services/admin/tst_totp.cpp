#include "BrinmarkTest.h"
#include "services/admin/Totp.h"

#include <QTest>

namespace {

using namespace tolmo;

namespace {
// The key of the test vectors of RFC 4226 and RFC 6238 (SHA-1).
const QByteArray rfcKey = QByteArrayLiteral("12345678901234567890");
const QString rfcKeyBase32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
} // namespace

class TestTotp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void base32Encode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // RFC 4648, section 10, without the padding.
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("f") << QByteArray("f") << "MY";
        QTest::newRow("fo") << QByteArray("fo") << "MZXQ";
        QTest::newRow("foo") << QByteArray("foo") << "MZXW6";
        QTest::newRow("foob") << QByteArray("foob") << "MZXW6YQ";
        QTest::newRow("fooba") << QByteArray("fooba") << "MZXW6YTB";
        QTest::newRow("foobar") << QByteArray("foobar") << "MZXW6YTBOI";
        QTest::newRow("rfc key") << rfcKey << rfcKeyBase32;
        QTest::newRow("all ones") << QByteArray(5, char(0xff)) << "77777777";
    }
    void base32Encode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(totp::base32Encode(bytes), text);
        QCOMPARE(totp::base32Decode(text), bytes);
    }

    void base32Decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lower case") << rfcKeyBase32.toLower() << rfcKey;
        QTest::newRow("groups of four") << totp::grouped(rfcKeyBase32) << rfcKey;
        QTest::newRow("dashes") << "GEZD-GNBV-GY3T-QOJQ-GEZD-GNBV-GY3T-QOJQ" << rfcKey;
        QTest::newRow("padding") << "MZXW6YQ=" << QByteArray("foob");
        QTest::newRow("tab and no-break space") << "MZ\tXW\u00A06YQ\n" << QByteArray("foob");
        QTest::newRow("zero") << "MZXW0YQ" << QByteArray();
        QTest::newRow("one") << "MZXW1YQ" << QByteArray();
        QTest::newRow("eight") << "MZXW8YQ" << QByteArray();
        QTest::newRow("nine") << "MZXW9YQ" << QByteArray();
        QTest::newRow("punctuation") << "MZXW6YQ!" << QByteArray();
        QTest::newRow("cyrillic") << "MZXWБYQ" << QByteArray();
        QTest::newRow("only spaces") << "   " << QByteArray();
    }
    void base32Decode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(totp::base32Decode(text), bytes);
    }

    void generateSecret()
    {
        const QString a = totp::generateSecret();
        const QString b = totp::generateSecret();
        QCOMPARE(a.size(), 32);
        QCOMPARE(totp::base32Decode(a).size(), 20);
        QVERIFY(a != b);
        QCOMPARE(totp::base32Encode(totp::base32Decode(a)), a);
    }

    void grouped()
    {
        const QString g = totp::grouped(rfcKeyBase32);
        QCOMPARE(g.size(), 39);
        QCOMPARE(g, QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ"));
        QCOMPARE(totp::grouped(QString()), QString());
        QCOMPARE(totp::grouped(QStringLiteral("ABCDE")), QStringLiteral("ABCD E"));
    }

    void uri()
    {
        QCOMPARE(totp::uri(QStringLiteral("ABCD"), QStringLiteral("Иван Петров"), QStringLiteral("Brinmark: ООД")),
                 QStringLiteral("otpauth://totp/Brinmark%3A%20%D0%9E%D0%9E%D0%94:%D0%98%D0%B2%D0%B0%D0%BD%20"
                                "%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2?secret=ABCD&issuer=Brinmark%3A%20"
                                "%D0%9E%D0%9E%D0%94&algorithm=SHA1&digits=6&period=30"));
        QCOMPARE(totp::uri(QStringLiteral("K"), QStringLiteral("a.b_c-d~e"), QStringLiteral("X")),
                 QStringLiteral("otpauth://totp/X:a.b_c-d~e?secret=K&issuer=X&algorithm=SHA1&digits=6&period=30"));
    }

    void hotpRfc4226_data()
    {
        QTest::addColumn<quint64>("counter");
        QTest::addColumn<QString>("code");
        const char *codes[] = {"755224", "287082", "359152", "969429", "338314",
                               "254676", "287922", "162583", "399871", "520489"};
        for (quint64 i = 0; i < 10; ++i)
            QTest::addRow("counter %llu", i) << i << QString::fromLatin1(codes[i]);
    }
    void hotpRfc4226()
    {
        QFETCH(quint64, counter);
        QFETCH(QString, code);
        QCOMPARE(totp::hotp(rfcKey, counter, 6), code);
    }

    void totpRfc6238_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("eight");
        // RFC 6238, appendix B, SHA-1.
        QTest::newRow("59") << qint64(59) << "94287082";
        QTest::newRow("1111111109") << qint64(1111111109) << "07081804";
        QTest::newRow("1111111111") << qint64(1111111111) << "14050471";
        QTest::newRow("1234567890") << qint64(1234567890) << "89005924";
        QTest::newRow("2000000000") << qint64(2000000000) << "69279037";
        QTest::newRow("20000000000") << qint64(20000000000) << "65353130";
    }
    void totpRfc6238()
    {
        QFETCH(qint64, time);
        QFETCH(QString, eight);
        QCOMPARE(totp::code(rfcKeyBase32, time, 8), eight);
        // Six digits are the last six of the eight.
        const QString six = eight.right(6);
        QCOMPARE(totp::code(rfcKeyBase32, time, 6), six);
        QCOMPARE(totp::code(rfcKeyBase32, time), six);
        QCOMPARE(totp::matchingStep(rfcKeyBase32, six, time, 0), time / 30);
    }

    void codeOfBadKey()
    {
        QCOMPARE(totp::code(QStringLiteral("0000"), 59), QString());
        QCOMPARE(totp::code(QString(), 59), QString());
    }

    void matchingStep_data()
    {
        QTest::addColumn<int>("offset"); // the code's step relative to now
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("matches");
        QTest::newRow("T-2, window 1") << -2 << 1 << false;
        QTest::newRow("T-1, window 1") << -1 << 1 << true;
        QTest::newRow("T, window 1") << 0 << 1 << true;
        QTest::newRow("T+1, window 1") << 1 << 1 << true;
        QTest::newRow("T+2, window 1") << 2 << 1 << false;
        QTest::newRow("T-1, window 0") << -1 << 0 << false;
        QTest::newRow("T, window 0") << 0 << 0 << true;
        QTest::newRow("T+1, window 0") << 1 << 0 << false;
        QTest::newRow("T, negative window") << 0 << -1 << false;
    }
    void matchingStep()
    {
        QFETCH(int, offset);
        QFETCH(int, window);
        QFETCH(bool, matches);
        const qint64 now = 1767225615; // inside a step, not at its edge
        const qint64 step = now / 30 + offset;
        const QString code = totp::hotp(rfcKey, quint64(step), 6);
        QCOMPARE(totp::matchingStep(rfcKeyBase32, code, now, window), matches ? step : -1);
    }

    void typedCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        const QString code = totp::hotp(rfcKey, 1767225615 / 30, 6);
        QTest::newRow("plain") << code << true;
        QTest::newRow("with spaces") << (QStringLiteral(" ") + code.left(3) + QStringLiteral(" ") + code.mid(3) + QStringLiteral(" ")) << true;
        QTest::newRow("five digits") << code.left(5) << false;
        QTest::newRow("seven digits") << code + QStringLiteral("0") << false;
        QTest::newRow("tab inside") << code.left(3) + QStringLiteral("\t") + code.mid(3) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void typedCodes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        const qint64 step = totp::matchingStep(rfcKeyBase32, typed, 1767225615, 1);
        QCOMPARE(step >= 0, matches);
    }

    void earliestMatchingStepWins()
    {
        // Two steps of the window with the same code cannot be built from a
        // fixed key, but the loop order can: the first of T-1..T+1 is T-1.
        const qint64 now = 1767225615;
        const QString previous = totp::hotp(rfcKey, quint64(now / 30 - 1), 6);
        QCOMPARE(totp::matchingStep(rfcKeyBase32, previous, now, 3), now / 30 - 1);
        QCOMPARE(totp::matchingStep(QStringLiteral("0189"), previous, now, 1), qint64(-1));
    }
};

} // namespace

BRINMARK_TEST(TestTotp)
#include "tst_totp.moc"
