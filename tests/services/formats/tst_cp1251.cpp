// The Windows-1251 encoder of the revenue agency's files, judged by iconv.
#include "BrinmarkTest.h"
#include "PeerTools.h"

#include "services/formats/Cp1251.h"

#include <QStandardPaths>
#include <QTest>

namespace {

using namespace tolmo;

// The cases work in two ways. Iconv judges the characters that have a byte of their own, while the
// fixed rows also cover characters without one, where toCp1251 substitutes something and iconv
// would report an error.
class TstCp1251 : public QObject {
    Q_OBJECT

    // Every character the encoder maps to a byte of its own.
    static QString mapped()
    {
        QString text;
        // The loop stops before 0x7F, so DEL and the control characters are not compared.
        for (char16_t c = 0x20; c < 0x7F; ++c)
            text += QChar(c);
        // These 64 letters are contiguous in Unicode. U+0401 and U+0451 lie outside the run, so
        // the list below adds them.
        for (char16_t c = 0x0410; c <= 0x044F; ++c)
            text += QChar(c);
        for (char16_t c : {0x0401, 0x0451, 0x00A0, 0x00A7, 0x00AB, 0x00B7, 0x00BB, 0x2013, 0x2014, 0x201C, 0x201D,
                           0x201E, 0x20AC, 0x2116})
            text += QChar(c);
        return text;
    }

private Q_SLOTS:
    void agreesWithIconvOnEveryMappedCharacter()
    {
        const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
        if (iconv.isEmpty())
            QSKIP("iconv is not installed");
        const QString text = mapped();
        const test::ToolRun run =
            test::runTool(iconv, {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                  QStringLiteral("CP1251")},
                          {}, text.toUtf8());
        QVERIFY2(run.ok(), qPrintable(run.report()));
        const QByteArray ours = toCp1251(text);
        // Every character here is a single UTF-16 unit and a single output byte, so index i means
        // the same character in text and in both outputs.
        QCOMPARE(ours.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            QVERIFY2(ours.at(i) == run.out.at(i),
                     qPrintable(QStringLiteral("U+%1").arg(text.at(i).unicode(), 4, 16, QLatin1Char('0'))));

        // The code page's upper half as iconv reads it (Serbian, Macedonian,
        // Ukrainian and Belarusian letters, the signs; 0x98 has none) comes
        // back to the same bytes.
        QByteArray upper;
        // Bytes from 0xC0 up are the letters U+0410 to U+044F, which the first half has already
        // compared. 0x98 must stay out, or iconv would stop with an error.
        for (int byte = 0x80; byte < 0xC0; ++byte) {
            if (byte != 0x98)
                upper += char(byte);
        }
        const test::ToolRun back =
            test::runTool(iconv, {QStringLiteral("-f"), QStringLiteral("CP1251"), QStringLiteral("-t"),
                                  QStringLiteral("UTF-8")},
                          {}, upper);
        QVERIFY2(back.ok(), qPrintable(back.report()));
        QCOMPARE(toCp1251(QString::fromUtf8(back.out)), upper);
    }

    void bytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("word") << QStringLiteral("Фирма") << QByteArray("\xD4\xE8\xF0\xEC\xE0");
        QTest::newRow("mixed") << QStringLiteral("ИН 123") << QByteArray("\xC8\xCD\x20\x31\x32\x33");
        QTest::newRow("signs") << QStringLiteral("„Име“ № 5 – 10 €")
                               << QByteArray("\x84\xC8\xEC\xE5\x93\x20\xB9\x20\x35\x20\x96\x20\x31\x30\x20\x88");
        // U+2212 has no byte in the code page and comes out as the ASCII hyphen, 0x2D.
        QTest::newRow("minus sign") << QStringLiteral("\u221212,50") << QByteArray("-12,50");
        QTest::newRow("ukrainian") << QStringLiteral("\u0404\u0457") << QByteArray("\xAA\xBF");
        // The emoji is a surrogate pair, two units in QString, so it gives two question marks.
        QTest::newRow("emoji") << QStringLiteral("a\U0001F600b") << QByteArray("a??b");
        // Letters lose their diacritics, and U+00DF becomes one s, not two, which keeps one byte
        // for one unit.
        QTest::newRow("partner abroad") << QStringLiteral("M\u00FCller Stra\u00DFe, Garc\u00EDa, \u0141\u00F3d\u017A")
                                        << QByteArray("Muller Strase, Garcia, Lodz");
        QTest::newRow("ellipsis") << QStringLiteral("\u2026") << QByteArray("\x85");
        QTest::newRow("not in the code page") << QStringLiteral("\u4E2D\u03A9") << QByteArray("??");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void bytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const QByteArray bytes = toCp1251(text);
        QCOMPARE(bytes, expected);
        // The length must hold for substituted characters too.
        QCOMPARE(bytes.size(), text.size());
    }
};

} // namespace

BRINMARK_TEST(TstCp1251)
#include "tst_cp1251.moc"
