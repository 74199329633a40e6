// Storno (red and by reverse entry), deleting drafts and cloning documents
// through the document service.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/vat/VatService.h"

#include <QSet>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QDate march20(2026, 3, 20);

class ReverseCompany : public DocumentCompany {
public:
    ReverseCompany()
    {
        client = vatClient();
        supplier = partnerId(*db, QStringLiteral("Доставчик ЕООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
        db->exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 600000)"));
    }

    void setReverseMode(bool on) const
    {
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('storno_reverse', ?)"),
                 {on ? QStringLiteral("1") : QStringLiteral("0")});
    }

    // A quick-entry sale, a purchase with partial tax credit, or a
    // memorial order; posted unless `post` is false.
    IdResult document(const QString &which, bool post = true) const
    {
        DocumentInput in;
        in.date = march5;
        if (which == QLatin1String("sale")) {
            in.typeCode = QStringLiteral("ФА");
            in.partnerId = client;
            in.posting.base = Money{10000};
            in.posting.account = QStringLiteral("702");
        } else if (which == QLatin1String("partial")) {
            in.typeCode = QStringLiteral("ФП");
            in.partnerId = supplier;
            in.number = QStringLiteral("F-1");
            in.dealCode = QStringLiteral("ЧДК");
            in.posting.base = Money{10000};
            in.posting.account = QStringLiteral("602");
        } else {
            in.typeCode = QStringLiteral("МО");
            in.posting.debit = QStringLiteral("602");
            in.posting.credit = QStringLiteral("401");
            in.posting.amount = Money{5000};
            in.posting.note = QStringLiteral("Услуга");
        }
        in.basis = QStringLiteral("Тест");
        return service().save(in, post);
    }

    qint64 client = 0;
    qint64 supplier = 0;
};

QString mustSucceed(const IdResult &result)
{
    return result.ok() ? QString() : result.error;
}

} // namespace

class TestDocumentReverse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stornoNetsEverything_data();
    void stornoNetsEverything();
    void stornoRefusals();
    void stornoInFiledVatMonth();
    void deleteDraft();
    void cloneMakesDraft();
    void paidMark();
};

void TestDocumentReverse::stornoNetsEverything_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QString>("prefix");
    for (const QString &which : {QStringLiteral("sale"), QStringLiteral("partial"), QStringLiteral("order")}) {
        QTest::newRow(qPrintable(which + QStringLiteral(", red"))) << which << false << QStringLiteral("Сторно: ");
        QTest::newRow(qPrintable(which + QStringLiteral(", reverse")))
            << which << true << QStringLiteral("Обратна статия: ");
    }
}

void TestDocumentReverse::stornoNetsEverything()
{
    QFETCH(QString, which);
    QFETCH(bool, reverse);
    QFETCH(QString, prefix);

    ReverseCompany c;
    c.setReverseMode(reverse);
    const IdResult source = c.document(which);
    QVERIFY2(source.ok(), qPrintable(source.error));
    DocumentService svc = c.service();
    const Document original = *svc.repository.load(source.id);

    const IdResult storno = svc.storno(source.id, march20);
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());

    const Document reversal = *svc.repository.load(storno.id);
    QCOMPARE(reversal.typeCode, QStringLiteral("СТ"));
    QCOMPARE(reversal.number, original.number);
    QCOMPARE(reversal.date, march20);
    QCOMPARE(reversal.stornoOf, source.id);
    QVERIFY(reversal.posted && reversal.paid);
    QCOMPARE(reversal.basis, QStringLiteral("Сторно на %1 %2").arg(original.typeCode, original.number));
    QVERIFY(svc.repository.load(source.id)->reversed);
    QCOMPARE(reversal.lines.size(), original.lines.size());
    for (qsizetype i = 0; i < original.lines.size(); ++i) {
        const EntryLine &from = original.lines.at(i);
        const EntryLine &to = reversal.lines.at(i);
        QCOMPARE(to.note, prefix + from.note);
        QCOMPARE(to.amount.cents, reverse ? from.amount.cents : -from.amount.cents);
        QCOMPARE(to.debit, reverse ? from.credit : from.debit);
        QCOMPARE(to.credit, reverse ? from.debit : from.credit);
    }
    if (original.vatBase)
        QCOMPARE(reversal.vatBase->cents, -original.vatBase->cents);
    if (original.vatAmount)
        QCOMPARE(reversal.vatAmount->cents, -original.vatAmount->cents);

    // Every account the document touched turns over to nothing in the month.
    QSet<QString> accounts;
    for (const EntryLine &line : original.lines)
        accounts << line.debit << line.credit;
    const Ledger ledger(*c.db);
    for (const QString &account : accounts) {
        const Turnover t = ledger.turnover(account, QDate(2026, 3, 1), QDate(2026, 3, 31));
        QVERIFY2(t.debit.cents == t.credit.cents, qPrintable(account));
    }

    // The VAT entries cancel out, the deductible part included.
    const VatService vat(*c.db);
    const QList<VatEntry> before = vat.entries(source.id);
    const QList<VatEntry> after = vat.entries(storno.id);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(before.isEmpty(), which == QLatin1String("order"));
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(after.at(i).base.cents, -before.at(i).base.cents);
        QCOMPARE(after.at(i).vat.cents, -before.at(i).vat.cents);
        QCOMPARE(after.at(i).dealCode, before.at(i).dealCode);
        QCOMPARE(after.at(i).period, QStringLiteral("2026-03"));
        QCOMPARE(after.at(i).deductible.has_value(), before.at(i).deductible.has_value());
        if (before.at(i).deductible)
            QCOMPARE(after.at(i).deductible->cents, -before.at(i).deductible->cents);
    }
    if (which == QLatin1String("partial")) {
        QCOMPARE(before.at(0).deductible, std::optional<Money>(Money{1200}));
        const qint64 net = c.db->scalar(QStringLiteral("SELECT SUM(deductible_cents) FROM vat_entries")).toLongLong();
        QCOMPARE(net, qint64(0));
    }
}

void TestDocumentReverse::stornoRefusals()
{
    ReverseCompany c;
    DocumentService svc = c.service();
    const IdResult sale = c.document(QStringLiteral("sale"));
    QVERIFY2(sale.ok(), qPrintable(sale.error));
    const IdResult storno = svc.storno(sale.id, march20);
    QVERIFY2(storno.ok(), qPrintable(storno.error));

    QCOMPARE(svc.storno(sale.id, march20).error, QStringLiteral("Документът вече е сторниран."));
    QCOMPARE(svc.storno(storno.id, march20).error, QStringLiteral("Сторно документ не може да бъде сторниран."));
    QCOMPARE(svc.clone(storno.id, march20).error,
             QStringLiteral("Сторно документ или кредитно известие не може да бъде клониран."));

    const IdResult draft = c.document(QStringLiteral("order"), false);
    QVERIFY2(draft.ok(), qPrintable(draft.error));
    QCOMPARE(svc.storno(draft.id, march20).error,
             QStringLiteral("Само осчетоводен документ може да бъде сторниран. Черновата може да се изтрие."));
    QCOMPARE(svc.storno(999999, march20).error, QStringLiteral("Документът не съществува."));

    // A credit note cancels too: it can be reversed no more.
    const IdResult other = c.document(QStringLiteral("sale"));
    QVERIFY2(other.ok(), qPrintable(other.error));
    const IdResult note = svc.creditNote(other.id, march20);
    QVERIFY2(note.ok(), qPrintable(note.error));
    QCOMPARE(svc.storno(note.id, march20).error, QStringLiteral("Сторно документ не може да бъде сторниран."));
    QCOMPARE(svc.storno(other.id, march20).error, QStringLiteral("Документът вече е сторниран."));
    QCOMPARE(svc.creditNote(other.id, march20).error,
             QStringLiteral("Към фактурата вече има кредитно известие или сторно."));

    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE storno_of IS NOT NULL")).toInt(), 2);
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentReverse::stornoInFiledVatMonth()
{
    ReverseCompany c;
    const IdResult order = c.document(QStringLiteral("order"));
    const IdResult sale = c.document(QStringLiteral("sale"));
    QVERIFY(order.ok() && sale.ok());
    c.db->exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at, filed_by) VALUES (2026, 3, "
                              "'2026-04-10', 'Иван')"));
    QVERIFY(VatService(*c.db).isFiled(2026, 3));
    DocumentService svc = c.service();
    const qint64 documents = c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
    QCOMPARE(svc.storno(sale.id, march20).error,
             QStringLiteral("ДДС за 03.2026 е подаден в НАП. Сторнирайте с дата в неподаден период."));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), documents);
    QCOMPARE(mustSucceed(svc.storno(order.id, march20)), QString());
}

void TestDocumentReverse::deleteDraft()
{
    ReverseCompany c;
    DocumentService svc = c.service();
    const IdResult draft = c.document(QStringLiteral("order"), false);
    QVERIFY2(draft.ok(), qPrintable(draft.error));
    const IdResult deleted = svc.deleteDraft(draft.id);
    QVERIFY2(deleted.ok(), qPrintable(deleted.error));
    QCOMPARE(deleted.id, draft.id);
    QVERIFY(!svc.repository.load(draft.id));
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {draft.id}).toInt(), 0);
    QCOMPARE(svc.deleteDraft(draft.id).error, QStringLiteral("Документът не съществува."));

    const IdResult posted = c.document(QStringLiteral("sale"));
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    QCOMPARE(svc.deleteDraft(posted.id).error,
             QStringLiteral("Осчетоводен документ не може да бъде изтрит. Сторнирайте го."));
    QVERIFY(svc.repository.load(posted.id));
}

void TestDocumentReverse::cloneMakesDraft()
{
    ReverseCompany c;
    DocumentService svc = c.service();
    const IdResult order = c.document(QStringLiteral("order"), false);
    QVERIFY2(order.ok(), qPrintable(order.error));
    // The due date of a posted document is frozen; the draft takes it.
    c.db->exec(QStringLiteral("UPDATE documents SET due_date = '2026-03-15' WHERE id = ?"), {order.id});
    QCOMPARE(mustSucceed(svc.post(order.id)), QString());

    const QDate april10(2026, 4, 10);
    const IdResult copy = svc.clone(order.id, april10);
    QVERIFY2(copy.ok(), qPrintable(copy.error));
    QVERIFY(copy.id != order.id);
    const Document source = *svc.repository.load(order.id);
    const Document cloned = *svc.repository.load(copy.id);
    QVERIFY(!cloned.posted && !cloned.paid && cloned.stornoOf == 0);
    QVERIFY(cloned.number.isEmpty());
    QCOMPARE(cloned.date, april10);
    QCOMPARE(cloned.dueDate, QDate(2026, 4, 20)); // the ten days' term is kept
    QCOMPARE(cloned.createdBy, QStringLiteral("Иван"));
    QCOMPARE(cloned.basis, source.basis);
    QCOMPARE(cloned.lines.size(), source.lines.size());
    QCOMPARE(cloned.lines.at(0).amount, source.lines.at(0).amount);
    QCOMPARE(cloned.lines.at(0).debit, source.lines.at(0).debit);

    // The clone posts like any draft.
    QCOMPARE(mustSucceed(svc.post(copy.id)), QString());
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentReverse::paidMark()
{
    ReverseCompany c;
    DocumentService svc = c.service();
    const IdResult sale = c.document(QStringLiteral("sale"));
    QVERIFY2(sale.ok(), qPrintable(sale.error));
    QCOMPARE(mustSucceed(svc.setPaid(sale.id, true)), QString());
    QVERIFY(svc.repository.load(sale.id)->paid);
    QCOMPARE(mustSucceed(svc.setPaid(sale.id, false)), QString());
    QVERIFY(!svc.repository.load(sale.id)->paid);
}

} // namespace

BRINMARK_TEST(TestDocumentReverse)
#include "tst_document_reverse.moc"
