/*
 * Checks ZipReader::inflate against DEFLATE streams built here bit by bit and against files that a
 * Python script writes into a temporary directory. For the first kind, BitWriter and the header
 * helpers assemble blocks, valid or broken in one chosen place, and each row states the limit, the
 * verdict and the bytes left in the output. For the second kind, initTestCase must run the script
 * before the data functions list its files; Qt Test calls it first. Without python3 it sets m_skip
 * instead, the data functions add one placeholder row, and the tests that need the files skip
 * themselves with that reason.
 */
#include "BrinmarkTest.h"
#include "services/formats/ZipReader.h"

#include "PeerTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// Writes DEFLATE bits: fields least significant bit first, Huffman codes
// most significant bit first.
struct BitWriter {
    QByteArray bytes;
    // Holds the bits not yet moved to bytes, the earliest in the lowest place. Between calls count
    // stays within 0 to 7, because a full byte moves out at once.
    quint32 acc = 0;
    int count = 0;

    // The value's lowest bit goes out first. From an empty writer, bits(1, 1) and then bits(1, 2)
    // leave acc at binary 011: a final block with fixed codes.
    void bits(quint32 value, int n)
    {
        for (int i = 0; i < n; ++i) {
            acc |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                bytes.append(char(acc));
                acc = 0;
                count = 0;
            }
        }
    }
    // Feeds single bits from the top down, since a decoder reads a Huffman code from its first
    // branch. code(1, 5) sends 0, 0, 0, 0, 1; bits(1, 5) would send the one first and be read as
    // code 16.
    void code(quint32 value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    // Pads the last partial byte with zero bits. It works on a copy, so the writer's own state
    // does not change.
    QByteArray finish()
    {
        QByteArray out = bytes;
        if (count)
            out.append(char(acc));
        return out;
    }

    // The fixed code of RFC 1951.
    void fixedSymbol(int s)
    {
        // 'a' is 97, so it becomes 0x30 + 97 = 0x91 in 8 bits, and end of block, 256, becomes
        // seven zero bits. The last branch also takes 286 and 287, which the rows for invalid
        // lengths need.
        if (s < 144)
            code(0x30 + s, 8);
        else if (s < 256)
            code(0x190 + s - 144, 9);
        else if (s < 280)
            code(s - 256, 7);
        else
            code(0xC0 + s - 280, 8);
    }
};

// Derives the codes from the lengths alone, as a decoder does: shorter codes come first, and equal
// lengths go in symbol order. Lengths 1 and 2 give the codes 0 and 10. Each length must be 0 to
// 15, because it indexes arrays of 16.
QList<quint32> canonicalCodes(const QList<int> &lengths)
{
    int counts[16] = {};
    for (const int l : lengths)
        ++counts[l];
    // Unused symbols take no code space. With the three zero lengths of flatCodeLengthCode still
    // counted, the first code would start from 3 << 1 = 6 instead of 0.
    counts[0] = 0;
    quint32 next[16] = {};
    quint32 code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + counts[len - 1]) << 1;
        next[len] = code;
    }
    QList<quint32> codes(lengths.size());
    for (qsizetype s = 0; s < lengths.size(); ++s) {
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    }
    return codes;
}

// The header stores the code-length code's lengths in this order, while clLengths is indexed by
// symbol.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block header: the counts, the code-length code, then the
// code-length symbols (symbol, extra bits) encoded with it.
void dynamicHeader(BitWriter &w, bool final, int hlit, int hdist, const QList<int> &clLengths,
                   const QList<QPair<int, int>> &clSymbols)
{
    w.bits(final ? 1 : 0, 1);
    w.bits(2, 2);
    // The fields hold the number of literal/length codes minus 257 and of distance codes minus 1.
    // They are written unchecked, so that rows can ask for counts DEFLATE forbids.
    w.bits(quint32(hlit), 5);
    w.bits(quint32(hdist), 5);
    w.bits(15, 4); // all 19 code-length code lengths
    for (const int s : kCodeLengthOrder)
        w.bits(quint32(clLengths[s]), 3);
    const QList<quint32> codes = canonicalCodes(clLengths);
    for (const auto &[symbol, extra] : clSymbols) {
        w.code(codes[symbol], clLengths[symbol]);
        // Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives
        // 11 to 138 zeros. For plain lengths the second value of the pair is not written.
        if (symbol == 16)
            w.bits(quint32(extra), 2);
        else if (symbol == 17)
            w.bits(quint32(extra), 3);
        else if (symbol == 18)
            w.bits(quint32(extra), 7);
    }
}

// Lengths 0..15 as plain 4-bit code-length symbols (a complete code).
QList<int> flatCodeLengthCode()
{
    // Sixteen 4-bit codes fill the code space exactly, and each symbol's code equals the symbol.
    // The repeat symbols 16 to 18 get no code.
    QList<int> l(19, 0);
    for (int s = 0; s < 16; ++s)
        l[s] = 4;
    return l;
}

QList<QPair<int, int>> plain(const QList<int> &lengths)
{
    QList<QPair<int, int>> symbols;
    for (const int l : lengths)
        symbols.append({l, 0});
    return symbols;
}

// A dynamic block with 257 literal/length codes and one distance code;
// `set` gives the non-zero literal/length lengths.
QList<int> literalLengths(const QList<QPair<int, int>> &set)
{
    // Covers symbols 0 to 256, the smallest count a header can state. Callers append the distance
    // lengths, because the block sends both as one sequence.
    QList<int> lengths(257, 0);
    for (const auto &[symbol, length] : set)
        lengths[symbol] = length;
    return lengths;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestInflate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_skip; // why the zlib cases cannot run

private Q_SLOTS:
    void initTestCase();

    void crafted_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("output"); // also what is left on failure

        const qint64 big = 1 << 20;
        // Byte 01 is the final bit with type 0. Then come the length and its complement, both
        // little-endian: 5 is sent as 0500 and faff.
        QTest::newRow("final empty stored block") << QByteArray::fromHex("010000ffff") << big << true << QByteArray();
        QTest::newRow("empty input") << QByteArray() << big << false << QByteArray();
        QTest::newRow("trailing bytes ignored") << QByteArray::fromHex("010000ffff") + "rest" << big << true
                                                << QByteArray();
        QTest::newRow("no final block") << QByteArray::fromHex("000000ffff") << big << false << QByteArray();
        // The three low bits are all set: a final block of the reserved type 3.
        QTest::newRow("block type 3") << QByteArray::fromHex("07") << big << false << QByteArray();
        QTest::newRow("stored") << QByteArray::fromHex("010500faff") + "abcde" << big << true << QByteArray("abcde");
        QTest::newRow("stored at the limit") << QByteArray::fromHex("010500faff") + "abcde" << qint64(5) << true
                                             << QByteArray("abcde");
        // A stored block that does not fit is refused whole; none of its first four bytes may
        // appear.
        QTest::newRow("stored past the limit") << QByteArray::fromHex("010500faff") + "abcde" << qint64(4) << false
                                               << QByteArray();
        QTest::newRow("stored NLEN wrong") << QByteArray::fromHex("010500fbff") + "abcde" << big << false
                                           << QByteArray();
        QTest::newRow("stored cut short") << QByteArray::fromHex("010500faff") + "ab" << big << false << QByteArray();
        QTest::newRow("stored length cut short") << QByteArray::fromHex("010500") << big << false << QByteArray();

        {
            BitWriter w;
            w.bits(1, 1);
            w.bits(1, 2);
            w.fixedSymbol('a');
            w.fixedSymbol(256);
            const QByteArray s = w.finish();
            QTest::newRow("literal, limit 0") << s << qint64(0) << false << QByteArray();
            QTest::newRow("literal, limit 1") << s << qint64(1) << true << QByteArray("a");
            // The single byte holds the three header bits and five of the eight bits of 'a', so
            // not even the literal comes out.
            QTest::newRow("literal, end of block cut") << s.left(1) << big << false << QByteArray();
        }
        {
            // Stored bits after a fixed block start mid-byte: the rest of
            // the byte is dropped.
            BitWriter w;
            w.bits(0, 1);
            w.bits(1, 2);
            w.fixedSymbol('a');
            w.fixedSymbol(256);
            // The writer has 21 bits after this header. finish() pads them to three bytes, and the
            // length field must be read from the fourth.
            w.bits(1, 1);
            w.bits(0, 2);
            QByteArray s = w.finish() + QByteArray::fromHex("0200fdff") + "bc";
            QTest::newRow("fixed then stored") << s << big << true << QByteArray("abc");
        }
        {
            BitWriter w;
            w.bits(1, 1);
            w.bits(1, 2);
            w.fixedSymbol('x');
            w.fixedSymbol(285); // length 258
            w.code(0, 5);       // distance 1
            w.fixedSymbol(256);
            const QByteArray s = w.finish();
            QTest::newRow("259 equal bytes") << s << big << true << QByteArray(259, 'x');
            QTest::newRow("259 equal bytes, limit 259") << s << qint64(259) << true << QByteArray(259, 'x');
            // One literal and a match of 258 make 259 bytes. The match is refused whole, but the
            // literal before it stays.
            QTest::newRow("match past the limit") << s << qint64(258) << false << QByteArray("x");
        }
        {
            BitWriter w;
            w.bits(1, 1);
            w.bits(1, 2);
            w.fixedSymbol('a');
            w.fixedSymbol('b');
            w.fixedSymbol('c');
            // The match is longer than its distance, so its last two bytes are copied from bytes
            // it has just written.
            w.fixedSymbol(258); // length 4
            w.code(1, 5);       // distance 2: repeats "bc"
            w.fixedSymbol(256);
            QTest::newRow("overlapping match") << w.finish() << big << true << QByteArray("abcbcbc");
        }
        {
            BitWriter w;
            w.bits(1, 1);
            w.bits(1, 2);
            w.fixedSymbol('a');
            w.fixedSymbol(257);
            w.code(1, 5); // distance 2, only one byte so far
            w.fixedSymbol(256);
            QTest::newRow("match before the start") << w.finish() << big << false << QByteArray("a");
        }
        // The fixed code has bit patterns for 286 and 287, but they stand for no length. The
        // distance and end of block that follow are well formed, so the refusal must come from the
        // symbol itself.
        for (const int symbol : {286, 287}) {
            BitWriter w;
            w.bits(1, 1);
            w.bits(1, 2);
            w.fixedSymbol('a');
            w.fixedSymbol('b');
            w.fixedSymbol(symbol);
            w.code(0, 5);
            w.fixedSymbol(256);
            QTest::addRow("length symbol %d", symbol) << w.finish() << big << false << QByteArray("ab");
        }
        // Distance symbols 30 and 31 likewise fit in five bits but have no meaning. The literal
        // before the match stays in the output.
        for (const int symbol : {30, 31}) {
            BitWriter w;
            w.bits(1, 1);
            w.bits(1, 2);
            w.fixedSymbol('a');
            w.fixedSymbol(257);
            w.code(quint32(symbol), 5);
            w.fixedSymbol(256);
            QTest::addRow("distance symbol %d", symbol) << w.finish() << big << false << QByteArray("a");
        }

        // Dynamic blocks: 'A' and end of block with one-bit codes unless
        // the row says otherwise; one distance code.
        const auto dynamic = [](int hlit, int hdist, const QList<int> &clLengths, const QList<QPair<int, int>> &cl,
                                const QList<QPair<int, int>> &body) {
            BitWriter w;
            dynamicHeader(w, true, hlit, hdist, clLengths, cl);
            for (const auto &[code, length] : body)
                w.code(quint32(code), length);
            return w.finish();
        };
        const QList<int> twoCodes = literalLengths({{'A', 1}, {256, 1}}) + QList<int>{1};
        // Canonical codes: 'A' = 0, end of block = 1.
        const QList<QPair<int, int>> aaEnd{{0, 1}, {0, 1}, {1, 1}};
        QTest::newRow("dynamic") << dynamic(0, 0, flatCodeLengthCode(), plain(twoCodes), aaEnd) << big << true
                                 << QByteArray("AA");
        // These counts mean 287 or 288 literal/length codes, where 286 is the most allowed, or 31
        // or 32 distance codes, where 30 is.
        for (const auto &[hlit, hdist] : QList<QPair<int, int>>{{30, 0}, {31, 0}, {0, 30}, {0, 31}}) {
            QTest::addRow("HLIT %d HDIST %d", hlit, hdist)
                << dynamic(hlit, hdist, flatCodeLengthCode(), plain(twoCodes), aaEnd) << big << false << QByteArray();
        }
        {
            QList<int> cl(19, 0);
            for (int s = 0; s < 15; ++s)
                cl[s] = 4;
            // Symbol 16 takes the place of 15, so the code stays complete at sixteen 4-bit codes
            // and the early repeat alone is wrong.
            cl[16] = 4;
            QList<QPair<int, int>> symbols{{16, 0}};
            symbols += plain(twoCodes);
            QTest::newRow("repeat before any length") << dynamic(0, 0, cl, symbols, aaEnd) << big << false
                                                      << QByteArray();
            // One length, 138 zeros, then 117 zeros reach symbol 256; 120
            // zeros would pass the 258 lengths of the block.
            QList<int> cl18 = flatCodeLengthCode();
            cl18[15] = 0;
            cl18[18] = 4;
            QTest::newRow("repeat past the lengths")
                << dynamic(0, 0, cl18, {{0, 0}, {18, 127}, {18, 109}}, {}) << big << false << QByteArray();
            // 1 + 138 + 117 lengths cover symbols 0 to 255. The two plain ones then go to end of
            // block and the distance code, making exactly 258.
            QTest::newRow("repeat up to the last lengths")
                << dynamic(0, 0, cl18, {{0, 0}, {18, 127}, {18, 106}, {1, 0}, {1, 0}}, {{0, 1}}) << big << true
                << QByteArray();
        }
        {
            // The body would decode to two letters, yet the output must be empty: the block is
            // refused at its header.
            const QList<int> noEnd = literalLengths({{'A', 1}, {'B', 1}}) + QList<int>{1};
            QTest::newRow("end of block without a code")
                << dynamic(0, 0, flatCodeLengthCode(), plain(noEnd), aaEnd) << big << false << QByteArray();
            // Three one-bit codes are asked for where two exist.
            const QList<int> over = literalLengths({{'A', 1}, {'B', 1}, {256, 1}}) + QList<int>{1};
            QTest::newRow("over-subscribed literals")
                << dynamic(0, 0, flatCodeLengthCode(), plain(over), aaEnd) << big << false << QByteArray();
            QList<int> allOnes(19, 1);
            QTest::newRow("over-subscribed code-length code")
                << dynamic(0, 0, allOnes, {}, {}) << big << false << QByteArray();
            // 'A' = 0, end of block = 10; the pattern 11 has no code.
            const QList<int> incomplete = literalLengths({{'A', 1}, {256, 2}}) + QList<int>{1};
            QTest::newRow("incomplete code accepted")
                << dynamic(0, 0, flatCodeLengthCode(), plain(incomplete), {{0, 1}, {2, 2}}) << big << true
                << QByteArray("A");
            // The sixteen zero bits after the pattern 11 keep the input from running out, so the
            // refusal must come from the pattern.
            QTest::newRow("pattern without a code")
                << dynamic(0, 0, flatCodeLengthCode(), plain(incomplete), {{0, 1}, {3, 2}, {0, 16}}) << big << false
                << QByteArray("A");
            const QList<int> noDistances = literalLengths({{'A', 1}, {256, 1}}) + QList<int>{0};
            QTest::newRow("no distance codes, literals only")
                << dynamic(0, 0, flatCodeLengthCode(), plain(noDistances), aaEnd) << big << true << QByteArray("AA");
        }
    }
    void crafted()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        QFETCH(QByteArray, output);
        // Starting with old content proves that inflate replaces it on failure as well as on
        // success.
        QByteArray out("left over");
        QCOMPARE(ZipReader::inflate(stream, &out, limit), ok);
        QCOMPARE(out, output);
    }

    // zlib, every level and strategy, raw windows: the same bytes, and
    // refusal when one byte short of the limit.
    void sameAsZlib_data();
    void sameAsZlib()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(QString, name);
        const QByteArray original = readFile(m_dir.filePath(name + QStringLiteral(".raw")));
        const QByteArray stream = readFile(m_dir.filePath(name + QStringLiteral(".z")));
        QByteArray out;
        // A limit equal to the exact size must be enough.
        QVERIFY(ZipReader::inflate(stream, &out, original.size()));
        QVERIFY(out == original);
        // An empty original is left out because its limit would become -1.
        if (!original.isEmpty()) {
            QVERIFY(!ZipReader::inflate(stream, &out, original.size() - 1));
            QVERIFY(out.size() <= original.size() - 1);
        }
    }

    // Every strict prefix of a stream lacks the end of its final block.
    void truncatedFails_data();
    void truncatedFails()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(QString, name);
        const QByteArray stream = readFile(m_dir.filePath(name + QStringLiteral(".z")));
        // readFile gives an empty array for a file it cannot open, and the loop below would then
        // pass without a single check.
        QVERIFY(!stream.isEmpty());
        QByteArray out;
        const qsizetype n = stream.size();
        // The first 40 cuts go byte by byte, then the middle is sampled: 9700 bytes give a step of
        // 100. The minimum of 1 keeps the loop moving for short streams.
        const qsizetype step = qMax<qsizetype>(1, n / 97);
        for (qsizetype cut = 0; cut < n; cut += (cut < 40 || n - cut < 40) ? 1 : step)
            QVERIFY2(!ZipReader::inflate(stream.left(cut), &out, 1 << 26), qPrintable(QString::number(cut)));
    }

    // Damaged streams judged by zlib: what zlib decodes we decode to the
    // same bytes; what zlib refuses we refuse, except code sets that are
    // incomplete, which zlib refuses and the decoder accepts by design.
    void corruptedLikeZlib_data();
    void corruptedLikeZlib()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(QString, name);
        QFETCH(QString, verdict);
        const QByteArray stream = readFile(m_dir.filePath(name + QStringLiteral(".z")));
        QByteArray out;
        const bool ok = ZipReader::inflate(stream, &out, 1 << 26);
        if (verdict == u"ok") {
            QVERIFY(ok);
            QVERIFY(out == readFile(m_dir.filePath(name + QStringLiteral(".raw"))));
        } else if (verdict == u"fail") {
            // Any other verdict leaves the result open; the call just has to return.
            QVERIFY(!ok);
        }
    }

private:
    void listCases(const QString &prefix);
};

void TestInflate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString python = test::python3();
    if (python.isEmpty()) {
        m_skip = QStringLiteral("python3 is not installed (scripts/deps.sh installs it)");
        // Returning without a failure lets the crafted rows still run.
        return;
    }
    const test::ToolRun run = test::runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/formats/peers/deflate_cases.py"), m_dir.path()});
    QVERIFY2(run.ok(), qPrintable(run.report()));
}

void TestInflate::listCases(const QString &prefix)
{
    QTest::addColumn<QString>("name");
    if (!m_skip.isEmpty()) {
        QTest::newRow("zlib missing") << QString();
        return;
    }
    QStringList names = QDir(m_dir.path()).entryList({prefix + QStringLiteral("*.z")}, QDir::Files, QDir::Name);
    for (QString &n : names) {
        // Dropping ".z" leaves the base name, to which the tests add ".z" or ".raw".
        n.chop(2);
        QTest::newRow(qPrintable(n)) << n;
    }
}

void TestInflate::sameAsZlib_data()
{
    listCases(QStringLiteral("zlib-"));
}

void TestInflate::truncatedFails_data()
{
    QTest::addColumn<QString>("name");
    if (!m_skip.isEmpty()) {
        QTest::newRow("zlib missing") << QString();
        return;
    }
    // The names are fixed here, so a stream the script did not write shows up as a failure and not
    // as an absent row.
    for (const char *name : {"zlib-mixed-default-1", "zlib-mixed-default-6", "zlib-mixed-default-9",
                             "zlib-mixed-fixed-6", "zlib-mixed-huffman-6", "zlib-mixed-default-0",
                             "zlib-zeros-rle-9", "zlib-mixed-flush-sync-6", "zlib-empty-default-6",
                             "zlib-one-default-0"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestInflate::corruptedLikeZlib_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("verdict");
    if (!m_skip.isEmpty()) {
        QTest::newRow("zlib missing") << QString() << QString();
        return;
    }
    QStringList names = QDir(m_dir.path()).entryList({QStringLiteral("damaged-*.z")}, QDir::Files, QDir::Name);
    for (QString &n : names) {
        n.chop(2);
        // The verdict is the part after the last hyphen, so a name ending in "-fail" must be
        // refused.
        QTest::newRow(qPrintable(n)) << n << n.section(QLatin1Char('-'), -1);
    }
}

} // namespace

BRINMARK_TEST(TestInflate)
#include "tst_inflate.moc"
