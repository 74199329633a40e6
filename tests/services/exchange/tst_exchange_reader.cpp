// An exchange file read a document at a time from its bytes gives what Qt's
// parser gives for the same bytes, to the null and the last of two equal
// names; what it does not take as plain goes to Qt's parser whole, and a
// broken file is named in Qt's words.
#include "BrinmarkTest.h"
#include "SaftFixture.h"
#include "data/Database.h"
#include "services/exchange/ExchangeReader.h"
#include "services/exchange/ExchangeService.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

namespace {

using namespace tolmo;

// One reading laid out for comparison. When object is false, root and documents stay empty and
// error holds the parser's words; when it is true, error stays null. streamed is filled in both
// cases.
struct ExchangeReading {
    bool object = false;
    QString error;
    QJsonObject root;
    QList<ExchangeFileDocument> documents;
    bool streamed = false;
};

// The error is asked for only when there is no top object; otherwise root is taken first and then
// the documents are pulled until next returns false.
ExchangeReading exchangeRead(const QByteArray &bytes, ExchangeFileReader::Reading how)
{
    ExchangeFileReader reader(bytes, how);
    ExchangeReading out;
    out.object = reader.isObject();
    out.streamed = reader.streamed();
    if (!out.object) {
        out.error = reader.parseError();
        return out;
    }
    out.root = reader.root();
    // The same object goes to each call and is copied into the list, so a member that next left
    // alone would carry over from the document before.
    ExchangeFileDocument document;
    while (reader.next(document))
        out.documents.append(document);
    return out;
}

// What differs between reading as it comes and reading whole; empty when
// nothing does.
QString exchangeReadingDifference(const QByteArray &bytes, bool *streamed = nullptr)
{
    // The checks run from coarse to fine: outcome and error, top object, number of documents,
    // values, then nulls. The later loops index both lists with one counter, which the comparison
    // of sizes allows.
    const ExchangeReading quick = exchangeRead(bytes, ExchangeFileReader::Reading::AsItComes);
    const ExchangeReading whole = exchangeRead(bytes, ExchangeFileReader::Reading::Whole);
    // Set before the first comparison, so the caller learns which way was taken even when a
    // difference is returned.
    if (streamed)
        *streamed = quick.streamed;
    if (quick.object != whole.object || quick.error != whole.error)
        return QStringLiteral("object %1/%2, error „%3“/„%4“").arg(quick.object).arg(whole.object).arg(quick.error, whole.error);
    if (quick.root != whole.root)
        return QStringLiteral("top object");
    if (quick.documents.size() != whole.documents.size())
        return QStringLiteral("%1/%2 documents").arg(quick.documents.size()).arg(whole.documents.size());
    for (qsizetype i = 0; i < quick.documents.size(); ++i) {
        const ExchangeFileDocument &a = quick.documents.at(i);
        const ExchangeFileDocument &b = whole.documents.at(i);
        // The message gives only types and numbers of lines. Two documents that differ in a date
        // show equal figures there, and the index is what leads to them.
        if (a == b)
            continue;
        // A null and an empty text compare equal: tell them apart.
        return QStringLiteral("document %1: type „%2“/„%3“, %4/%5 lines").arg(i).arg(a.type, b.type)
            .arg(a.lines.size()).arg(b.lines.size());
    }
    // Reached only when all documents compared equal. Qt holds QString() and an empty text to be
    // equal, so a member that is null one way and "" the other gets past the loop above and is
    // caught here.
    for (qsizetype i = 0; i < quick.documents.size(); ++i) {
        const ExchangeFileDocument &a = quick.documents.at(i);
        const ExchangeFileDocument &b = whole.documents.at(i);
        // The same eight members in the same order on both sides. The member number in the message
        // is the place in this list: 0 is type, 7 is partnerVat. A new text member has its null
        // checked only once it stands in both lists.
        const QList<const QString *> left{&a.type, &a.number, &a.date, &a.due, &a.basis, &a.partner, &a.partnerEik, &a.partnerVat};
        const QList<const QString *> right{&b.type, &b.number, &b.date, &b.due, &b.basis, &b.partner, &b.partnerEik, &b.partnerVat};
        for (qsizetype k = 0; k < left.size(); ++k) {
            if (left.at(k)->isNull() != right.at(k)->isNull())
                return QStringLiteral("document %1: member %2 null %3/%4").arg(i).arg(k).arg(left.at(k)->isNull()).arg(right.at(k)->isNull());
        }
        // Takes the number of lines from a for both sides, so it relies on the equality above
        // having covered the lines.
        for (qsizetype l = 0; l < a.lines.size(); ++l) {
            const ExchangeFileLine &x = a.lines.at(l);
            const ExchangeFileLine &y = b.lines.at(l);
            if (x.amount.isNull() != y.amount.isNull() || x.debit.isNull() != y.debit.isNull()
                || x.credit.isNull() != y.credit.isNull() || x.note.isNull() != y.note.isNull())
                return QStringLiteral("document %1, line %2: a null member").arg(i).arg(l);
        }
    }
    return QString();
}

// Used whole, cut to 200 bytes, and as the file that damagedCopies spoils. The first document has
// an escaped line break and a null note; the second leaves members out, gives its number as 18
// instead of a text and holds a nested member under a name of its own.
QByteArray exchangeSample()
{
    return QByteArrayLiteral(
        "{\"accounts\": [{\"code\": \"602\", \"kind\": \"expense\", \"name\": \"Разходи\"}],\n"
        " \"documents\": [\n"
        "  {\"basis\": \"Наем\", \"date\": \"2026-03-05\", \"due\": \"\", \"lines\": [\n"
        "     {\"amount\": \"120.50\", \"credit\": \"401\", \"debit\": \"602\", \"note\": \"ток\\nвода\"},\n"
        "     {\"amount\": \"-3.00\", \"credit\": \"401\", \"debit\": \"602\", \"note\": null}],\n"
        "   \"number\": \"17\", \"partner\": \"Доставчик ООД\", \"partner_eik\": \"123456786\",\n"
        "   \"partner_vat\": \"\", \"status\": \"posted\", \"type\": \"МО\"},\n"
        "  {\"date\": \"05.03.2026\", \"lines\": [{\"amount\": \"1\", \"credit\": \"702\", \"debit\": \"411\"}],\n"
        "   \"number\": 18, \"type\": \"ФА\", \"extra\": {\"deep\": [1, -2.5, true, false, null]}}],\n"
        " \"format\": \"bmk-exchange\", \"items\": [], \"partners\": [], \"version\": 1}\n");
}

class TestExchangeReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameAsQt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("streamed");
        const auto file = [](const char *documents) {
            return QByteArray("{\"format\": \"bmk-exchange\", \"version\": 1, \"documents\": [") + documents + "]}";
        };
        QTest::newRow("sample") << exchangeSample() << true;
        QTest::newRow("escapes") << file("{\"type\": \"\\u041c\\u041e\", \"basis\": \"\\\"a\\\\b\\/c\\b\\f\\r\\t\", "
                                         "\"number\": \"\\ud83d\\ude00 \\ud800 \\udc00x \\u0000\"}")
                                 << true;
        // The lines end as 5, which is no array, and the number as null, so what the first of the
        // equal names gave has to be undone, not merely kept or added to.
        QTest::newRow("members twice, the last counts")
            << file("{\"type\": \"МО\", \"type\": \"ФА\", \"lines\": [{\"amount\": \"1\"}], \"lines\": 5, "
                    "\"number\": \"1\", \"number\": null}")
            << true;
        // The second array replaces the first, and within it amount 3 replaces 2.
        QTest::newRow("lines twice, the last an array")
            << file("{\"lines\": [{\"amount\": \"1\"}], \"lines\": [{\"amount\": \"2\", \"amount\": \"3\"}, 7, [], {}]}")
            << true;
        QTest::newRow("documents that are not objects") << file("1, \"x\", null, [], {}") << true;
        QTest::newRow("texts that are not texts")
            << file("{\"type\": 1, \"date\": {\"a\": \"b\"}, \"due\": [\"2026-01-01\"], \"partner\": true, "
                    "\"lines\": [{\"debit\": 602, \"credit\": null, \"note\": {}}]}")
            << true;
        QTest::newRow("documents twice")
            << QByteArray("{\"documents\": [{\"type\": \"A\"}], \"format\": \"bmk-exchange\", "
                          "\"documents\": [{\"type\": \"B\"}]}")
            << true;
        QTest::newRow("documents, then something else")
            << QByteArray("{\"documents\": [{\"type\": \"A\"}], \"documents\": \"none\"}") << true;
        QTest::newRow("documents not an array") << QByteArray("{\"documents\": {\"type\": \"A\"}}") << true;
        QTest::newRow("no documents") << QByteArray(" {\"format\": \"bmk-exchange\"} \r\n\t") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("blank texts") << file("{\"type\": \"\", \"lines\": [{\"note\": \"\"}]}") << true;
        // Leniencies of Qt's parser: read whole, to the same effect.
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf") + file("{\"type\": \"МО\"}") << false;
        // The hex escape ends because a Cyrillic letter follows; a digit or a Latin a to f there
        // would become part of it.
        QTest::newRow("control character in a text") << file("{\"type\": \"М\x01О\"}") << false;
        QTest::newRow("unknown escape") << file("{\"type\": \"\\x\"}") << false;
        QTest::newRow("escaped name") << file("{\"\\u0074ype\": \"МО\"}") << false;
        QTest::newRow("exponent") << file("{\"type\": \"МО\", \"n\": 1e5}") << false;
        QTest::newRow("point without digits") << file("{\"type\": \"МО\", \"n\": 1.}") << false;
        // A hundred levels, where the reading as it comes hands over but Qt's parser still copes;
        // the 2000 levels of the last row pass the parser's limit of 1024.
        QTest::newRow("deep") << file(QByteArray("{\"type\": \"МО\", \"n\": " + QByteArray(100, '[') + QByteArray(100, ']') + "}").constData())
                              << false;
        // 23 digits, more than a 64-bit integer holds.
        QTest::newRow("long number") << file("{\"type\": \"МО\", \"n\": 12345678901234567890123}") << false;
        // Broken files: Qt's parser names what is wrong.
        QTest::newRow("array") << QByteArray("[1]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("cut short") << exchangeSample().left(200) << false;
        QTest::newRow("garbage after the end") << file("") + " x" << false;
        QTest::newRow("trailing comma") << file("{\"type\": \"МО\",}") << false;
        QTest::newRow("bad UTF-8") << file("{\"type\": \"\xc0\x80\"}") << false;
        QTest::newRow("surrogate in UTF-8") << file("{\"type\": \"\xed\xa0\x80\"}") << false;
        QTest::newRow("beyond U+10FFFF") << file("{\"type\": \"\xf4\x90\x80\x80\"}") << false;
        QTest::newRow("overflowing number") << file("{\"n\": 1e999}") << false;
        QTest::newRow("too deep") << file(QByteArray(QByteArray(2000, '[') + QByteArray(2000, ']')).constData()) << false;
    }

    void sameAsQt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, streamed);
        bool wasStreamed = false;
        QCOMPARE(exchangeReadingDifference(bytes, &wasStreamed), QString());
        // Without this check a reader that took every file whole would pass all the rows.
        QCOMPARE(wasStreamed, streamed);
    }

    // What the export writes is plain: read as it comes.
    void exportIsReadAsItComes()
    {
        test::SaftCompany company;
        QString error;
        const QByteArray bytes = ExchangeService(*company.db, QStringLiteral("Иван"))
                                     .exportJson(QDate(2026, 1, 1), QDate(2026, 12, 31), &error);
        QCOMPARE(error, QString());
        bool streamed = false;
        QCOMPARE(exchangeReadingDifference(bytes, &streamed), QString());
        QVERIFY(streamed);
        // Two readings that agree on an empty export would prove nothing.
        QVERIFY(exchangeRead(bytes, ExchangeFileReader::Reading::AsItComes).documents.size() > 5);
    }

    // Thousands of damaged copies of a file: bytes changed, dropped, put in
    // or cut off. Each reads the same both ways, whichever way it goes.
    void damagedCopies()
    {
        const QByteArray sample = exchangeSample();
        // Characters that steer a JSON parser, and bytes that start or break UTF-8 sequences.
        // sizeof counts the closing zero, hence the - 1 below.
        static const char pieces[] = "\"\\{}[],: \n0-.eu\x01\x80\xc3\xa9\xed\xf4";
        // The fixed seed makes the same copies on each run, so a failure can be repeated.
        QRandomGenerator random(20261218);
        int streamed = 0;
        int whole = 0;
        for (int run = 0; run < 4000; ++run) {
            QByteArray bytes = sample;
            const int changes = 1 + int(random.bounded(3));
            for (int c = 0; c < changes; ++c) {
                // The position is 0 to size - 1, which needs at least one byte: truncating at 0
                // leaves none, and the refill with "{" at the end of the loop keeps the next
                // change possible.
                const qsizetype at = random.bounded(int(bytes.size()));
                switch (random.bounded(4)) {
                case 0: bytes[at] = pieces[random.bounded(int(sizeof pieces - 1))]; break;
                case 1: bytes.remove(at, 1 + random.bounded(8)); break;
                case 2: bytes.insert(at, pieces[random.bounded(int(sizeof pieces - 1))]); break;
                default: bytes.truncate(at); break;
                }
                if (bytes.isEmpty())
                    bytes = "{";
            }
            bool wasStreamed = false;
            const QString difference = exchangeReadingDifference(bytes, &wasStreamed);
            if (!difference.isEmpty())
                QFAIL(qPrintable(difference + QStringLiteral(" in: ") + QString::fromUtf8(bytes.toPercentEncoding())));
            ++(wasStreamed ? streamed : whole);
        }
        // Both ways were taken often.
        QVERIFY2(streamed > 200 && whole > 200, qPrintable(QStringLiteral("%1 / %2").arg(streamed).arg(whole)));
    }
};

} // namespace

// The class is defined in a .cpp, so what moc makes of its Q_OBJECT is included below, after the
// class.
BRINMARK_TEST(TestExchangeReader)
#include "tst_exchange_reader.moc"
