// Corrections of earlier months: booked as draft memorial orders in an open
// month, the closed month left as it was.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/CorrectionService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString user = QStringLiteral("Иван");

// Company with one wrong January entry, the starting point of the tests below. The constructor
// leaves all months open, so a test first closes the months it needs with close(), in calendar
// order, then adapts the input() it passes to CorrectionService.
class CorrectionCompany : public DocumentCompany {
public:
    CorrectionCompany()
    {
        supplier = partnerId(*db, QStringLiteral("Доставчик ЕООД"));
        // A January service booked with the wrong amount, then the month closed.
        loadLedger(*db, QStringLiteral("2026-01-20 МО 602/401 100,00 Доставчик ЕООД"));
    }

    // Const because it changes only the database behind db, not the fixture.
    void close(int month) const
    {
        const IdResult r = PeriodService(*db, user).close(2026, month);
        // A setup failure has to end the run here. QVERIFY in a helper returns from the helper
        // alone, and the test would go on with the month still open.
        if (!r.ok())
            qFatal("close: %s", qPrintable(r.error));
    }

    // A valid correction of January 2026, dated in March, which no test closes. Tests overwrite
    // just the fields they are about, so a refusal can be traced to the changed field.
    CorrectionInput input() const
    {
        CorrectionInput in;
        in.date = march15;
        in.year = 2026;
        in.month = 1;
        // The spaces at both ends are deliberate: draftInOpenMonth() expects the basis, the line
        // note and corrections.reason without them, which proves that create() trims the text.
        in.reason = QStringLiteral("  Грешна сума на фактура  ");
        in.debit = QStringLiteral("602");
        in.credit = QStringLiteral("401");
        in.amount = Money{2500};
        in.partnerId = supplier;
        return in;
    }

    qint64 supplier = 0;
};

} // namespace

// Covers a correction from create() through draft, posting, listing and deletion, and the inputs
// that create() turns down. A test, or a row of its data, builds a company of its own, so closed
// months and stored documents do not carry over.
class TestCorrections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void draftInOpenMonth_data();
    void draftInOpenMonth();
    void refusals_data();
    void refusals();
    void listAndPeriodOf();
};

void TestCorrections::draftInOpenMonth_data()
{
    QTest::addColumn<int>("closedUpTo"); // months closed from January
    QTest::addColumn<int>("month");      // the corrected month
    // A flag instead of an id, because the supplier gets its id when the test builds its company,
    // after the rows are laid down.
    QTest::addColumn<qint64>("partner"); // 1 = the supplier, 0 = none

    QTest::newRow("closed month") << 2 << 1 << 1LL;
    // February is corrected while still open: the rule is that the period lies before the month of
    // the document, not that it is closed.
    QTest::newRow("open earlier month") << 1 << 2 << 1LL;
    QTest::newRow("without partner") << 2 << 2 << 0LL;
}

void TestCorrections::draftInOpenMonth()
{
    QFETCH(int, closedUpTo);
    QFETCH(int, month);
    QFETCH(qint64, partner);

    CorrectionCompany c;
    for (int m = 1; m <= closedUpTo; ++m)
        c.close(m);
    // Taken after the closing and before create(), so that whatever closing books is in both
    // counts and a difference can come only from the correction. The query covers all documents
    // dated before March, February as well as January.
    const qint64 januaryEntries =
        c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                    "WHERE d.doc_date < '2026-03-01'"))
            .toLongLong();
    CorrectionInput in = c.input();
    in.month = month;
    in.partnerId = partner ? c.supplier : 0;

    const IdResult r = CorrectionService(*c.db, user).create(in);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Pads the month to two digits: 1 gives "01.2026". This is the form shown to people in the
    // basis and the audit log, while periodOf() below answers with the year first, "2026-01".
    const QString label = QStringLiteral("%1.2026").arg(month, 2, 10, QLatin1Char('0'));

    const Document doc = *c.service().repository.load(r.id);
    QCOMPARE(doc.typeCode, QStringLiteral("МО"));
    QVERIFY(!doc.posted);
    // A draft has no number yet; listAndPeriodOf() therefore reads the number after posting.
    QVERIFY(doc.number.isEmpty());
    QCOMPARE(doc.date, march15);
    QCOMPARE(doc.basis, QStringLiteral("Корекция за м. %1: Грешна сума на фактура").arg(label));
    QCOMPARE(doc.partnerId, in.partnerId);
    // With no partner chosen the document still needs a name to show, and gets the word for a
    // correction.
    QCOMPARE(doc.partnerName, partner ? QStringLiteral("Доставчик ЕООД") : QStringLiteral("Корекция"));
    // A correction is one plain entry line: it has no item lines and no VAT base, so it does not
    // touch the VAT side of the document.
    QVERIFY(!doc.vatBase && doc.docLines.isEmpty());
    QCOMPARE(doc.lines.size(), 1);
    QCOMPARE(doc.lines.first().debit, QStringLiteral("602"));
    QCOMPARE(doc.lines.first().credit, QStringLiteral("401"));
    QCOMPARE(doc.lines.first().amount, Money{2500});
    QCOMPARE(doc.lines.first().note, QStringLiteral("Грешна сума на фактура"));

    // A second service object reads what the first one wrote, so the answers below must come from
    // the database and not from state kept since create().
    CorrectionService service(*c.db, user);
    QCOMPARE(service.periodOf(r.id), QStringLiteral("2026-%1").arg(month, 2, 10, QLatin1Char('0')));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT reason FROM corrections WHERE document_id = ?"), {r.id}).toString(),
             QStringLiteral("Грешна сума на фактура"));
    // Takes the latest audit record of this document, so earlier records of the same document, if
    // there are some, do not matter.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT action FROM audit_log WHERE entity = 'document' AND entity_id = ? "
                                         "ORDER BY id DESC LIMIT 1"),
                          {r.id})
                 .toString(),
             QStringLiteral("Корекция за период %1 като чернова").arg(label));
    // The corrected month keeps what it had.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                         "WHERE d.doc_date < '2026-03-01'"))
                 .toLongLong(),
             januaryEntries);

    // Posted like any document.
    const IdResult posted = c.service().post(r.id);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    // An empty text means that debit and credit still agree once the correction is posted. The
    // check comes last because posting ends the draft state tested above.
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestCorrections::refusals_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("error");
    // Goes into CorrectionInput::resultAccount; empty when the correction names no income or
    // expense account.
    QTest::addColumn<QString>("result");

    const QString reason = QStringLiteral("Грешка");
    const QString credit = QStringLiteral("401");
    const QString notEarlier = QStringLiteral(
        "Корекцията е за период преди месеца на документа. Грешка от текущия период се поправя със сторно.");
    QTest::newRow("no date") << QDate() << 2026 << 2 << reason << credit << 100LL
                             << QStringLiteral("Датата е във вид дд.мм.гггг.") << QString();
    QTest::newRow("month 13") << march15 << 2026 << 13 << reason << credit << 100LL
                              << QStringLiteral("Периодът на грешката е във вид мм.гггг.") << QString();
    QTest::newRow("month 0") << march15 << 2026 << 0 << reason << credit << 100LL
                             << QStringLiteral("Периодът на грешката е във вид мм.гггг.") << QString();
    // With a document of March, month 3 is the first one refused and month 2 the last one
    // accepted: the period must be strictly earlier than the month of the document.
    QTest::newRow("own month") << march15 << 2026 << 3 << reason << credit << 100LL << notEarlier << QString();
    QTest::newRow("later month") << march15 << 2026 << 4 << reason << credit << 100LL << notEarlier << QString();
    QTest::newRow("blank reason") << march15 << 2026 << 2 << QStringLiteral("   ") << credit << 100LL
                                  << QStringLiteral("Опишете грешката, която се коригира.") << QString();
    const QString positive =
        QStringLiteral("Въведете положителна сума. Грешна статия се обръща, като се разменят дебитът и кредитът.");
    QTest::newRow("negative amount") << march15 << 2026 << 2 << reason << credit << -100LL << positive << QString();
    QTest::newRow("zero amount") << march15 << 2026 << 2 << reason << credit << 0LL << positive << QString();
    // The debit stays 602 from input(), so a credit of 602 gives an entry of an account against
    // itself.
    QTest::newRow("same account on both sides")
        << march15 << 2026 << 2 << reason << QStringLiteral("602") << 100LL << QStringLiteral("Невалидна статия: Грешка")
        << QString();
    // January is earlier than February, so the period rule is met; what fails is the document's
    // own month, which refusals() has closed. The message names 02.2026, not the corrected month.
    QTest::newRow("document in a closed month")
        << QDate(2026, 2, 10) << 2026 << 1 << reason << credit << 100LL
        << QStringLiteral("Период 02.2026 е приключен. Отключете го от Файл › Периоди.") << QString();
    // The account of income or expense restates the income statement of an
    // error booked through the equity only.
    QTest::newRow("a result account outside the equity")
        << march15 << 2026 << 2 << reason << credit << 100LL
        << QStringLiteral("Сметка на прихода или разхода се посочва при корекция през собствения капитал: едната "
                          "сметка е от група 12 „Финансови резултати“.")
        << QStringLiteral("602");
    // A loan is of class 1 but no equity: an interest missed on it is booked
    // through the result of earlier years, not against the loan alone.
    QTest::newRow("a result account against a loan")
        << march15 << 2026 << 2 << reason << QStringLiteral("152") << 100LL
        << QStringLiteral("Сметка на прихода или разхода се посочва при корекция през собствения капитал: едната "
                          "сметка е от група 12 „Финансови резултати“.")
        << QStringLiteral("621");
    // The income statement of this very year shows the expense as booked:
    // nothing of it is restated.
    QTest::newRow("a result account for an error of this year")
        << march15 << 2026 << 2 << reason << QStringLiteral("122") << 100LL
        << QStringLiteral("Грешка от текущата година се поправя направо по сметката на прихода или разхода; през "
                          "собствения капитал се поправят грешки от минали години.")
        << QStringLiteral("602");
    // The error is again of 2026, as in the row above, yet the message is about the kind of
    // account: the check that the account is of section 6 or 7 comes before the one on the year.
    QTest::newRow("a result account of the balance sheet")
        << march15 << 2026 << 2 << reason << QStringLiteral("122") << 100LL
        << QStringLiteral("Изберете сметка за приходи или разходи (раздел 6 или 7), към която е грешката.")
        << QStringLiteral("401");
}

void TestCorrections::refusals()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QString, reason);
    QFETCH(QString, credit);
    QFETCH(qint64, amount);
    QFETCH(QString, error);
    QFETCH(QString, result);

    CorrectionCompany c;
    // Closing both months makes a document dated in February fail, while those of 15 March still
    // fall in an open month.
    c.close(1);
    c.close(2);
    CorrectionInput in = c.input();
    in.date = date;
    in.year = year;
    in.month = month;
    in.reason = reason;
    in.credit = credit;
    in.amount = Money{amount};
    in.resultAccount = result;
    // The company already holds its January document, so the test compares with this count and not
    // with zero. Nothing has written to corrections, where zero is right.
    const qint64 documents = c.count(QStringLiteral("documents"));

    const IdResult r = CorrectionService(*c.db, user).create(in);
    QCOMPARE(r.error, error);
    // A refusal gives the id 0 with its text, and neither table may keep a row of the attempt.
    QCOMPARE(r.id, 0);
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    QCOMPARE(c.count(QStringLiteral("corrections")), 0);
}

// The steps build on each other: two corrections are created, one is posted, both are listed, and
// then the draft is deleted. The deletion has to stay last, because the list checks count on both.
void TestCorrections::listAndPeriodOf()
{
    CorrectionCompany c;
    c.close(1);
    CorrectionService service(*c.db, user);
    CorrectionInput in = c.input();
    const IdResult draft = service.create(in);
    in.date = QDate(2026, 3, 20);
    in.month = 2;
    in.reason = QStringLiteral("Пропусната доставка");
    in.amount = Money{4000};
    // Named for what becomes of it: create() makes a draft here too, and the post() below turns it
    // into a posted document.
    const IdResult posted = service.create(in);
    QVERIFY(draft.ok() && posted.ok());
    QVERIFY(c.service().post(posted.id).ok());
    const QString number = c.service().repository.load(posted.id)->number;

    // The range is held against the date of the document, not the corrected period: March finds
    // the corrections of January and February.
    const QList<Correction> list = service.corrections(QDate(2026, 3, 1), QDate(2026, 3, 31));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).documentId, posted.id); // newest first
    QCOMPARE(list.at(0).reference, QStringLiteral("МО ") + number);
    QVERIFY(list.at(0).posted);
    QCOMPARE(list.at(0).period, QStringLiteral("02.2026"));
    QCOMPARE(list.at(0).reason, QStringLiteral("Пропусната доставка"));
    QCOMPARE(list.at(0).accounts, QStringLiteral("602 / 401"));
    QCOMPARE(list.at(0).amount, Money{4000});
    QCOMPARE(list.at(1).reference, QStringLiteral("МО (чернова)"));
    QVERIFY(!list.at(1).posted);
    QCOMPARE(list.at(1).period, QStringLiteral("01.2026"));
    QCOMPARE(list.at(1).date, march15);

    // The days from 16 to 19 March lie between the two documents of the 15th and the 20th, so both
    // must be left out.
    QVERIFY(service.corrections(QDate(2026, 3, 16), QDate(2026, 3, 19)).isEmpty());
    // A document that corrects nothing has no period.
    const qint64 january = c.db->scalar(QStringLiteral("SELECT MIN(id) FROM documents")).toLongLong();
    QVERIFY(service.periodOf(january).isEmpty());

    // Deleting the draft takes its record with it.
    QVERIFY(c.service().deleteDraft(draft.id).ok());
    QVERIFY(service.periodOf(draft.id).isEmpty());
    // One is left, the posted correction: removing the draft must not touch the record of another
    // document.
    QCOMPARE(service.corrections(QDate(2026, 3, 1), QDate(2026, 3, 31)).size(), 1);
}

} // namespace

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp; without it
// the meta-object code would be missing at link time.
BRINMARK_TEST(TestCorrections)
#include "tst_corrections.moc"
