// What is left of a sales invoice after its credit and debit notes, their
// stornos and the payments: never below zero, and always what the
// customer's account 411 says of the invoice.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/SettlementService.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QDate invoiceDay(2026, 3, 2);
const QDate noteDay(2026, 3, 16);

DocLine priced(qint64 euros)
{
    return itemLine(QStringLiteral("Консултация"), Decimal::scale, euros * Decimal::scale);
}

class RemaindersCompany : public DocumentCompany {
public:
    RemaindersCompany() { client = vatClient(); }

    // A posted invoice of one service line, 20 % VAT on top.
    qint64 invoice(qint64 euros) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = invoiceDay;
        in.dueDate = invoiceDay.addDays(14);
        in.partnerId = client;
        in.basis = QStringLiteral("Консултации");
        in.docLines = {priced(euros)};
        const IdResult r = service().save(in, true);
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

    // A posted bank payment of the invoice.
    IdResult pay(qint64 invoiceId, qint64 cents) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = noteDay;
        in.basis = QStringLiteral("Плащане");
        in.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(invoiceId), Money{cents}, Money{}}};
        return service().saveLines(
            in, {EntryLine{QStringLiteral("503"), QStringLiteral("411"), Money{cents}, QStringLiteral("Плащане")}},
            true);
    }

    // Debit less credit of 411 over the invoice, its notes and the stornos
    // of either.
    qint64 receivable(qint64 invoiceId) const
    {
        return db
            ->scalar(QStringLiteral(
                         "SELECT COALESCE(SUM(CASE WHEN e.debit_code = '411' THEN e.amount_cents ELSE 0 END) - "
                         "SUM(CASE WHEN e.credit_code = '411' THEN e.amount_cents ELSE 0 END), 0) "
                         "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND "
                         "(d.id = ? OR d.related_doc_id = ? OR d.storno_of = ? OR d.storno_of IN "
                         "(SELECT id FROM documents WHERE related_doc_id = ?))"),
                     {invoiceId, invoiceId, invoiceId, invoiceId})
            .toLongLong();
    }

    // Empty while what remains of the invoice is its 411 and not below zero.
    QString remainderProblem(qint64 invoiceId) const
    {
        const qint64 left = service().invoiceBalance(invoiceId).cents;
        const qint64 owed = receivable(invoiceId);
        if (left != owed)
            return QStringLiteral("invoice %1: %2 left, 411 says %3").arg(invoiceId).arg(left).arg(owed);
        if (left < 0)
            return QStringLiteral("invoice %1: %2 left").arg(invoiceId).arg(left);
        return {};
    }

    qint64 client = 0;
};

QString referenceOf(const DocumentService &svc, qint64 id)
{
    return svc.repository.load(id)->reference();
}

} // namespace

class TestNoteRemainders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeCreditNoteAfterAPartialOne();
    void debitNoteStornoWhileCreditsStand();
    void invoiceStornoWhileNotesStand();
    void randomSequences_data();
    void randomSequences();
};

// The customer was given 60,00 off an invoice of 120,00, then returns the
// rest: a credit note of the whole invoice would take back 120,00 again.
void TestNoteRemainders::wholeCreditNoteAfterAPartialOne()
{
    RemaindersCompany c;
    DocumentService svc = c.service();
    const qint64 invoice = c.invoice(100);
    const IdResult discount = svc.creditNoteLines(invoice, noteDay, {priced(50)}, QStringLiteral("Отстъпка"));
    QVERIFY2(discount.ok(), qPrintable(discount.error));
    const qint64 documents = c.count(QStringLiteral("documents"));

    const IdResult whole = svc.creditNote(invoice, noteDay);
    QCOMPARE(whole.error, QStringLiteral("Към фактурата има известия (%1), от нея остават 60,00 EUR. Издайте "
                                         "кредитно известие за остатъка по редове или първо сторнирайте известията.")
                              .arg(referenceOf(svc, discount.id)));
    QCOMPARE(whole.id, 0);
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    QCOMPARE(svc.invoiceBalance(invoice), Money{6000});
    QCOMPARE(c.receivable(invoice), 6000);

    // What is left is credited by its lines and the invoice comes to zero.
    const IdResult rest = svc.creditNoteLines(invoice, noteDay, {priced(50)}, QStringLiteral("Върната услуга"));
    QVERIFY2(rest.ok(), qPrintable(rest.error));
    QCOMPARE(c.remainderProblem(invoice), QString());
    QCOMPARE(svc.invoiceBalance(invoice), Money{0});

    // Once the partial note is cancelled, the whole invoice can be credited.
    RemaindersCompany d;
    DocumentService other = d.service();
    const qint64 second = d.invoice(100);
    const IdResult wrong = other.creditNoteLines(second, noteDay, {priced(50)}, QStringLiteral("Отстъпка"));
    QVERIFY(wrong.ok());
    QVERIFY(other.storno(wrong.id, noteDay).ok());
    const IdResult cancel = other.creditNote(second, noteDay);
    QVERIFY2(cancel.ok(), qPrintable(cancel.error));
    QCOMPARE(other.invoiceBalance(second), Money{0});
    QCOMPARE(d.remainderProblem(second), QString());
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
    QVERIFY(trialBalanceProblem(*d.db).isEmpty());
}

// 120,00 invoiced, 60,00 charged on top by a debit note, then 168,00
// credited: without the debit note the credit would exceed the invoice.
void TestNoteRemainders::debitNoteStornoWhileCreditsStand()
{
    RemaindersCompany c;
    DocumentService svc = c.service();
    const qint64 invoice = c.invoice(100);
    const IdResult debit = svc.debitNoteLines(invoice, noteDay, {priced(50)}, QStringLiteral("Доплащане"));
    QVERIFY2(debit.ok(), qPrintable(debit.error));
    const IdResult credit = svc.creditNoteLines(invoice, noteDay, {priced(140)}, QStringLiteral("Отстъпка"));
    QVERIFY2(credit.ok(), qPrintable(credit.error));
    QCOMPARE(svc.invoiceBalance(invoice), Money{1200});
    const qint64 documents = c.count(QStringLiteral("documents"));

    const IdResult refused = svc.storno(debit.id, noteDay);
    QCOMPARE(refused.error, QStringLiteral("Без дебитното известие кредитните известия към фактурата ще я "
                                           "надвишат с 48,00 EUR. Първо сторнирайте кредитните известия (%1).")
                                .arg(referenceOf(svc, credit.id)));
    QCOMPARE(refused.id, 0);
    QCOMPARE(c.count(QStringLiteral("documents")), documents);
    QCOMPARE(c.remainderProblem(invoice), QString());

    // In the order the message gives, both stornos go through.
    QVERIFY(svc.storno(credit.id, noteDay).ok());
    const IdResult storno = svc.storno(debit.id, noteDay);
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    QCOMPARE(svc.invoiceBalance(invoice), Money{12000});
    QCOMPARE(c.remainderProblem(invoice), QString());
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

// A storno of the invoice itself would leave its notes on nothing.
void TestNoteRemainders::invoiceStornoWhileNotesStand()
{
    RemaindersCompany c;
    DocumentService svc = c.service();
    const qint64 invoice = c.invoice(100);
    const IdResult credit = svc.creditNoteLines(invoice, noteDay, {priced(50)}, QStringLiteral("Отстъпка"));
    QVERIFY(credit.ok());
    QCOMPARE(svc.storno(invoice, noteDay).error,
             QStringLiteral("Към фактурата има известия (%1). Първо сторнирайте известията.")
                 .arg(referenceOf(svc, credit.id)));
    QVERIFY(svc.storno(credit.id, noteDay).ok());
    QVERIFY(svc.storno(invoice, noteDay).ok());
    QCOMPARE(svc.invoiceBalance(invoice), Money{0});
    QCOMPARE(c.remainderProblem(invoice), QString());
}

void TestNoteRemainders::randomSequences_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {7u, 19u, 2026u, 40417u, 913u, 5u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Two invoices and twenty-five steps drawn at random: partial credit and
// debit notes, whole credit notes, stornos of notes and invoices, payments.
// Refusals are part of the game; what counts is the state after each step.
void TestNoteRemainders::randomSequences()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    RemaindersCompany c;
    DocumentService svc = c.service();
    const QList<qint64> invoices = {c.invoice(100), c.invoice(250)};
    QList<qint64> notes;
    QStringList story;

    for (int step = 0; step < 25; ++step) {
        const qint64 invoice = invoices.at(random.bounded(int(invoices.size())));
        const qint64 left = svc.invoiceBalance(invoice).cents;
        IdResult result;
        switch (random.bounded(6)) {
        case 0: {
            // Up to a little more than what is left, so some are refused.
            const qint64 euros = 1 + random.bounded(qint64(left / 120 + 30));
            result = svc.creditNoteLines(invoice, noteDay, {priced(euros)}, QStringLiteral("Отстъпка"));
            story << QStringLiteral("credit %1 on %2: %3").arg(euros).arg(invoice).arg(result.error);
            if (result.ok())
                notes << result.id;
            break;
        }
        case 1: {
            const qint64 euros = 1 + random.bounded(qint64(80));
            result = svc.debitNoteLines(invoice, noteDay, {priced(euros)}, QStringLiteral("Доплащане"));
            story << QStringLiteral("debit %1 on %2: %3").arg(euros).arg(invoice).arg(result.error);
            if (result.ok())
                notes << result.id;
            break;
        }
        case 2:
            result = svc.creditNote(invoice, noteDay);
            story << QStringLiteral("whole credit of %1: %2").arg(invoice).arg(result.error);
            break;
        case 3: {
            if (notes.isEmpty())
                continue;
            const qint64 note = notes.at(random.bounded(int(notes.size())));
            result = svc.storno(note, noteDay);
            story << QStringLiteral("storno of note %1: %2").arg(note).arg(result.error);
            break;
        }
        case 4:
            result = svc.storno(invoice, noteDay);
            story << QStringLiteral("storno of invoice %1: %2").arg(invoice).arg(result.error);
            break;
        default: {
            const std::optional<OpenItem> item =
                SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(invoice));
            const qint64 open = item ? item->amount.cents - item->paid.cents : 0;
            if (open <= 0)
                continue;
            const qint64 cents = 1 + random.bounded(open);
            result = c.pay(invoice, cents);
            story << QStringLiteral("payment %1 of %2: %3").arg(cents).arg(invoice).arg(result.error);
            break;
        }
        }
        for (qint64 id : invoices) {
            const QString problem = c.remainderProblem(id);
            QVERIFY2(problem.isEmpty(), qPrintable(story.join(QLatin1Char('\n')) + QLatin1Char('\n') + problem));
        }
    }
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

} // namespace

BRINMARK_TEST(TestNoteRemainders)
#include "tst_note_remainders.moc"
