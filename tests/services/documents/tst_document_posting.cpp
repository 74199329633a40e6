// Saving and posting documents through the document service: invoices with
// item lines, quick entries, internal documents, and every check of the
// posting transaction.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/vat/VatService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Adds to the base company a client, a supplier and the builders the tests share. Building an
// input writes nothing: sale and purchase only fill a DocumentInput, and a test passes it to the
// service. The methods goods and stock do write rows, though they are const, because they change
// the database behind db and not the object.
class PostingCompany : public DocumentCompany {
public:
    PostingCompany()
    {
        client = vatClient();
        supplier = partnerId(*db, QStringLiteral("Доставчик ЕООД"));
    }

    // The number is left unset on purpose: a sales invoice takes its number from the ФА row of
    // doc_series when it is posted. The id is unset as well, so saving the same input twice makes
    // two documents.
    DocumentInput sale(const QList<DocLine> &lines, const QDate &date = march5) const
    {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = date;
        in.partnerId = client;
        in.basis = QStringLiteral("Продажба");
        in.docLines = lines;
        return in;
    }

    // A quick-entry purchase invoice from the supplier: the base on 602.
    DocumentInput purchase(const QString &number, qint64 baseCents) const
    {
        // Here the number comes from the caller, since it is the supplier's own. Only the net base
        // and the expense account are given; the service adds the VAT, so a base of 100000 cents
        // ends as 120000 on the credit of 401 and 20000 on 4531.
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.number = number;
        in.date = march5;
        in.partnerId = supplier;
        in.posting.base = Money{baseCents};
        in.posting.account = QStringLiteral("602");
        return in;
    }

    // Returns the row id that item lines and stock moves refer to. The price is held in
    // millionths, so 25 * Decimal::scale is 25,00 per piece, and a line sold with price 0 picks it
    // up.
    qint64 goods(const QString &code, const QString &name) const
    {
        const QSqlQuery q = db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, kind, "
                                                    "sale_price_micros) VALUES (?, ?, 'бр', '304', 'goods', ?)"),
                                     {code, name, 25 * Decimal::scale});
        return q.lastInsertId().toLongLong();
    }

    // Opening stock: a move without a document.
    void stock(qint64 item, qint64 milli, qint64 cents) const
    {
        // The quantity is in thousandths and the value is the total of the move, not a unit price:
        // 10000 and 20000 mean 10 pieces worth 200,00 together, or 20,00 each. The date lies
        // before march5, so the goods are there when the sale is posted.
        db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents) "
                                "VALUES (?, '2026-01-01', ?, ?)"),
                 {item, milli, cents});
    }

    // Gives the number the next invoice will take, not the last one used: 1 before the first
    // posting and 2 after it. Tests read it to prove that a refused posting used up no number.
    qint64 nextInvoiceNumber() const
    {
        return db->scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'ФА'")).toLongLong();
    }

    // Both ids are set once by the constructor and then used by sale and purchase, and by tests
    // that change the partner's row directly.
    qint64 client = 0;
    qint64 supplier = 0;
};

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name once per row.
// Every test body builds its own PostingCompany, so the rows share no state through members.
// Because Q_OBJECT stands in a .cpp file, the generated .moc file has to be included at the end.
class TestDocumentPosting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void salesInvoiceWithTwoItemLines();
    void failedPostingLeavesNoTrace_data();
    void failedPostingLeavesNoTrace();
    void saleIssuesGoodsAtBookValue();
    void foreignCurrencyInvoiceAndCreditNote();
    void fourEyes();
    void requiredAnalyticFeatures();
    void saveLinesRefusals_data();
    void saveLinesRefusals();
    void settlementsCheckedAgainWhenPosted();
    void rightsOfTheDocumentsOwnModule();
    void purchaseInFiledMonthMovesToNextOpenOne();
    void entriesInTwoPeriodsAllMoveWhenOneDiffers();
    void duplicateSupplierNumber();
    void reversedSupplierInvoiceEnteredAgain();
    void creditLimitReachedButNotExceeded();
    void draftSavedAgainLosesOldVatEntries();
    void dueDateOfEntryDocuments_data();
    void dueDateOfEntryDocuments();
    void storedDraftPostedLater_data();
    void storedDraftPostedLater();
};

void TestDocumentPosting::salesInvoiceWithTwoItemLines()
{
    PostingCompany c;
    DocumentService svc = c.service();
    // The second argument of save asks for posting in the same step. The lines come to 2 × 50,00 =
    // 100,00 and 1 × 30,50 = 30,50, as a price of 30500000 millionths is 30,50.
    const IdResult saved = svc.save(
        c.sale({itemLine(QStringLiteral("Консултация"), 2 * Decimal::scale, 50 * Decimal::scale),
                itemLine(QStringLiteral("Материали"), Decimal::scale, 30500000)}),
        true);
    QVERIFY2(saved.ok(), qPrintable(saved.error));

    const std::optional<Document> doc = svc.repository.load(saved.id);
    QVERIFY(doc && doc->posted);
    // The stored invoice number is padded to ten digits, while the audit text checked further down
    // names the same document as plain 1.
    QCOMPARE(doc->number, QStringLiteral("0000000001"));
    // Each string is debit account, credit account and cents. The item lines keep separate revenue
    // entries, but the VAT is one entry on the whole base: 20 % of 130,50 is 26,10.
    QCOMPARE(describe(doc->lines),
             (QStringList{QStringLiteral("411/702 10000"), QStringLiteral("411/702 3050"),
                          QStringLiteral("411/4532 2610")}));
    QCOMPARE(doc->lines.at(2).note, QStringLiteral("ДДС 20 %"));
    QCOMPARE(doc->lines.at(0).partnerId, c.client);
    QCOMPARE(doc->vatBase, std::optional<Money>(Money{13050}));
    QCOMPARE(doc->vatAmount, std::optional<Money>(Money{2610}));
    QCOMPARE(doc->vatRate, std::optional<Decimal>(Decimal{20 * Decimal::scale}));
    QCOMPARE(doc->docLines.size(), 2);
    QCOMPARE(doc->docLines.at(0).dealCode, QStringLiteral("20"));
    QCOMPARE(doc->createdBy, QStringLiteral("Иван"));
    QCOMPARE(doc->postedBy, QStringLiteral("Иван"));

    const QList<VatEntry> vat = VatService(*c.db).entries(saved.id);
    // Both item lines fall under one deal code, so they are summed into a single VAT entry of
    // 10000 + 3050 cents.
    QCOMPARE(vat.size(), 1);
    QCOMPARE(vat.at(0).dealCode, QStringLiteral("20"));
    QCOMPARE(vat.at(0).base, Money{13050});
    QCOMPARE(vat.at(0).vat, Money{2610});
    QCOMPARE(vat.at(0).rate, Decimal{20 * Decimal::scale});
    // The period is year and month as text, here taken from the document date of 5 March 2026.
    QCOMPARE(vat.at(0).period, QStringLiteral("2026-03"));
    QVERIFY(!vat.at(0).userChosen);
    QVERIFY(!vat.at(0).deductible);
    QVERIFY(vat.at(0).inReturn);

    QCOMPARE(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
             QStringLiteral("Осчетоводен документ ФА 1"));
    // A balance is debit less credit. The client owes base and VAT together, 13050 + 2610 = 15660,
    // while the VAT due stands on the credit side and so comes out negative.
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("411"), march5), Money{15660});
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("4532"), march5), Money{-2610});
    // The helper returns a description of the problem, so an empty string means that the trial
    // balance agrees.
    QVERIFY2(trialBalanceProblem(*c.db).isEmpty(), qPrintable(trialBalanceProblem(*c.db)));
    QCOMPARE(c.nextInvoiceNumber(), 2);
}

void TestDocumentPosting::failedPostingLeavesNoTrace_data()
{
    // The situation is a key the test body compares to decide what to set up; it is not shown to
    // the user. One sale or payment is then refused for a different reason in each row.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected"); // the start of the refusal

    // The expected texts are matched with startsWith, which lets a row stop before the part of the
    // message that depends on other amounts.
    QTest::newRow("required feature") << QStringLiteral("feature")
                                      << QStringLiteral("Сметка 702 изисква служител във всяка статия.");
    QTest::newRow("credit limit") << QStringLiteral("limit")
                                  << QStringLiteral("Кредитният лимит на клиента е 50,00 EUR.");
    QTest::newRow("stock shortage") << QStringLiteral("stock") << QStringLiteral("Наличност на Стока А към 05.03.2026");
    QTest::newRow("filed VAT month") << QStringLiteral("filed") << QStringLiteral("ДДС за 03.2026 е подаден в НАП.");
    // The thousands separator is a no-break space, so it is written as an escape; an ordinary
    // space would look the same here and fail the comparison. The escape takes exactly four hex
    // digits, which leaves the following 000 as text.
    QTest::newRow("cash limit") << QStringLiteral("cash") << QStringLiteral("Плащането в брой от 6\u00A0000,00 EUR");
}

void TestDocumentPosting::failedPostingLeavesNoTrace()
{
    QFETCH(QString, situation);
    QFETCH(QString, expected);

    PostingCompany c;
    loadLedger(*c.db, QStringLiteral("2026-01-02 МО 501/101 10 000,00"));
    const qint64 item = c.goods(QStringLiteral("A1"), QStringLiteral("Стока А"));
    // The sale below needs 3 pieces. With 2000 thousandths there are only 2 and the posting falls
    // short; in the other rows 10 pieces keep the stock check from hiding the refusal under test.
    c.stock(item, situation == QLatin1String("stock") ? 2000 : 10000, 20000);
    if (situation == QLatin1String("feature"))
        c.db->exec(QStringLiteral(
            "INSERT INTO account_features (account_code, feature, required) VALUES ('702', 'employee', 1)"));
    // The sale comes to 75,00 + 15,00 VAT = 90,00, which is above this limit of 50,00.
    if (situation == QLatin1String("limit"))
        c.db->exec(QStringLiteral("UPDATE partners SET credit_limit_cents = 5000 WHERE id = ?"), {c.client});
    // A filled filed_at marks March 2026 as filed. A sale dated in that month is refused, whereas
    // a purchase is moved to a later period, as purchaseInFiledMonthMovesToNextOpenOne checks.
    if (situation == QLatin1String("filed"))
        c.db->exec(
            QStringLiteral("INSERT INTO vat_periods (year, month, filed_at) VALUES (2026, 3, '2026-04-10T10:00:00')"));
    // Registers 501 as a cash account, the account that the payment below debits.
    if (situation == QLatin1String("cash"))
        c.db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, is_default) "
                                  "VALUES ('cash', 'Каса', '501', 1)"));

    DocumentService svc = c.service();
    // An empty description and a price of 0 leave both to the stock item, so the line sells 3
    // pieces at the catalogue price of 25,00.
    DocumentInput input = c.sale({itemLine(QString(), 3 * Decimal::scale, 0, item)});
    if (situation == QLatin1String("cash")) {
        // Paid in cash on the spot: the receivable is settled by the till.
        input.docLines.first().price = Decimal{1000 * Decimal::scale};
    }

    // Saved and posted in one step: nothing at all remains.
    const qint64 documents = c.count(QStringLiteral("documents"));
    // The counts are taken after the set-up, which has itself written rows, and compared as before
    // and after instead of against zero.
    const qint64 audit = c.count(QStringLiteral("audit_log"));
    const qint64 moves = c.count(QStringLiteral("stock_moves"));
    // The cash case is tested only through the stored draft further down, because its refusal
    // concerns a payment and not an invoice.
    if (situation != QLatin1String("cash")) {
        const IdResult direct = svc.save(input, true);
        QVERIFY(!direct.ok());
        QVERIFY2(direct.error.startsWith(expected), qPrintable(direct.error));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("audit_log")), audit);
        QCOMPARE(c.count(QStringLiteral("stock_moves")), moves);
        // The series must not move on a refusal, or the next good invoice would leave a gap in the
        // numbering.
        QCOMPARE(c.nextInvoiceNumber(), 1);
    }

    // A stored draft that fails to post stays a draft without a number.
    qint64 draft = 0;
    // The payment is built with saveLines, where the accounts are given outright: 501 against 411
    // for exactly 6 000,00. That amount is already refused at posting, yet the draft itself is
    // accepted.
    if (situation == QLatin1String("cash")) {
        DocumentInput pay;
        pay.typeCode = QStringLiteral("ПКО");
        pay.date = march5;
        pay.partnerId = c.client;
        pay.basis = QStringLiteral("Плащане в брой");
        const IdResult saved = svc.saveLines(
            pay, {entryLine(QStringLiteral("501"), QStringLiteral("411"), 600000, QStringLiteral("Плащане"))}, false);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        draft = saved.id;
    } else {
        // The same input that could not be posted is stored without complaint, so these checks
        // belong to posting and not to saving a draft.
        const IdResult saved = svc.save(input, false);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        draft = saved.id;
    }
    // Counted again because saving the draft may have added rows of its own; from here on only the
    // failed post could change them.
    const qint64 auditBefore = c.count(QStringLiteral("audit_log"));
    const qint64 movesBefore = c.count(QStringLiteral("stock_moves"));
    const qint64 entriesBefore = c.count(QStringLiteral("entries"));
    // All series are joined into one string, so a change in the counter of any document type shows
    // up, whichever type the row posts.
    const QString seriesBefore =
        c.db->scalar(QStringLiteral("SELECT group_concat(type_code || next_no) FROM doc_series")).toString();

    // post works on the stored draft by id and repeats the checks there. A failure has to undo
    // everything done before the failing check, including the number, the stock move and the audit
    // row.
    const IdResult posted = svc.post(draft);
    QVERIFY(!posted.ok());
    QVERIFY2(posted.error.startsWith(expected), qPrintable(posted.error));
    const std::optional<Document> after = svc.repository.load(draft);
    QVERIFY(after && !after->posted);
    // A draft has no number until it is posted, and a failed attempt must not leave one behind.
    QVERIFY(after->number.isEmpty());
    QCOMPARE(c.count(QStringLiteral("audit_log")), auditBefore);
    QCOMPARE(c.count(QStringLiteral("stock_moves")), movesBefore);
    QCOMPARE(c.count(QStringLiteral("entries")), entriesBefore);
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT group_concat(type_code || next_no) FROM doc_series")).toString(),
             seriesBefore);
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::saleIssuesGoodsAtBookValue()
{
    PostingCompany c;
    const qint64 item = c.goods(QStringLiteral("A1"), QStringLiteral("Стока А"));
    c.stock(item, 10000, 20000); // 10 at 20,00 each
    DocumentService svc = c.service();
    // The line names only the item and the quantity; the description, the price and the cost entry
    // are worked out by the service.
    const IdResult saved = svc.save(c.sale({itemLine(QString(), 3 * Decimal::scale, 0, item)}), true);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    const std::optional<Document> doc = svc.repository.load(saved.id);
    // 3 × 25,00 from the catalogue, VAT, then the cost of what left the stock.
    QCOMPARE(
        describe(doc->lines),
        (QStringList{QStringLiteral("411/702 7500"), QStringLiteral("411/4532 1500"), QStringLiteral("702/304 6000")}));
    QCOMPARE(doc->docLines.at(0).description, QStringLiteral("Стока А"));
    // Goods leaving the stock are stored as a negative quantity tied to the document: 3 pieces are
    // -3000 thousandths. The opening move has no document id and so stays out of the sum.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(qty_milli) FROM stock_moves WHERE document_id = ?"), {saved.id})
                 .toLongLong(),
             -3000);
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::foreignCurrencyInvoiceAndCreditNote()
{
    PostingCompany c;
    DocumentService svc = c.service();
    // The price is in the invoice currency once extras.currency is set: 110 dollars, not euro.
    DocumentInput input = c.sale({itemLine(QStringLiteral("Услуга"), Decimal::scale, 110 * Decimal::scale)});
    input.extras.currency = QStringLiteral("USD");
    // The rate is in millionths, 1,10 dollars for one euro, and amounts are divided by it: 110,00
    // / 1,10 = 100,00 euro of base.
    input.extras.fxRate = Decimal{1100000};
    const IdResult invoice = svc.save(input, true);
    QVERIFY2(invoice.ok(), qPrintable(invoice.error));
    const std::optional<Document> doc = svc.repository.load(invoice.id);
    QCOMPARE(doc->vatBase, std::optional<Money>(Money{10000}));
    // The dollar amounts are kept beside the euro ones: 110,00 + 20 % = 132,00. The entries are
    // still booked in euro, as 100,00 and 20,00.
    QCOMPARE(doc->extras.fxBase, Money{11000});
    QCOMPARE(doc->extras.fxVat, Money{2200});
    QCOMPARE(doc->fxTotal(), Money{13200});
    QCOMPARE(describe(doc->lines), (QStringList{QStringLiteral("411/702 10000"), QStringLiteral("411/4532 2000")}));
    QCOMPARE(doc->lines.at(0).currency, QStringLiteral("USD"));
    // The partner lines divide the dollar total between them and must add up to it exactly. A lost
    // cent would leave the client owing something in dollars after the debt is cleared in euro.
    QCOMPARE(doc->lines.at(0).fxAmount.cents + doc->lines.at(1).fxAmount.cents, 13200);
    QCOMPARE(doc->lines.at(0).fxAmount, Money{11000});

    // The credit note for the whole invoice: its lines and its total in the
    // currency are negative, and its partner lines take negative shares.
    DocumentInput noteInput = input;
    // The type decides the sign: the quantities and prices are those of the invoice, but with КИ
    // the lines come back negative.
    noteInput.typeCode = QStringLiteral("КИ");
    const BuiltLines built = svc.buildLines(noteInput, DocKind::sell, true);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));
    Document note;
    // The note is put together by hand from the built parts, as save is not used here. The base,
    // VAT, rate, lines and currency totals must all come from the same buildLines result, or the
    // entries and the VAT entries would disagree.
    note.typeCode = QStringLiteral("КИ");
    note.kind = DocKind::sell;
    note.date = march5.addDays(3);
    note.partnerId = c.client;
    note.basis = QStringLiteral("Кредитно известие към ф-ра 0000000001");
    note.vatBase = built.base;
    note.vatAmount = built.vat;
    note.vatRate = built.rate;
    note.lines = built.lines;
    note.docLines = built.docLines;
    // Ties the note to the invoice it reduces.
    note.extras.relatedDocId = invoice.id;
    note.extras.currency = QStringLiteral("USD");
    note.extras.fxRate = Decimal{1100000};
    note.extras.fxBase = built.fxBase;
    note.extras.fxVat = built.fxVat;
    // Called once the lines, the currency, the rate and the dollar totals are in place, because it
    // shares those totals out over the partner lines: -110,00 and -22,00.
    svc.markCurrency(note);
    QCOMPARE(note.lines.at(0).fxAmount, Money{-11000});
    QCOMPARE(note.lines.at(1).fxAmount, Money{-2200});
    {
        // The draft, its item lines, its extras and its VAT entries are separate writes, so one
        // transaction keeps them together. insertDraft comes first because the others need its id,
        // and the block ends the transaction before post is called.
        Transaction tx(*c.db);
        const qint64 id = svc.repository.insertDraft(note);
        svc.repository.replaceDocLines(id, note.docLines);
        svc.repository.saveExtras(id, note.extras);
        VatService(*c.db).setEntries(id, built.vatEntries);
        tx.commit();
        note.id = id;
    }
    const IdResult posted = svc.post(note.id);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    QCOMPARE(svc.repository.load(note.id)->number, QStringLiteral("0000000002")); // the invoices' series

    // Nothing is owed any more, in euro or in dollars.
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("411"), march5.addDays(3)), Money{});
    // Summing the debit side alone is enough, because the note also debits 411, with a negative
    // amount, instead of crediting it: 13200 - 13200 = 0.
    QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(fx_amount_cents) FROM entries WHERE debit_code = '411' "
                                         "AND currency = 'USD'"))
                 .toLongLong(),
             0);
    const QList<VatEntry> vat = VatService(*c.db).entries(note.id);
    QCOMPARE(vat.size(), 1);
    // The VAT entry of the note is negative too, so it lowers the sales reported for its period.
    QCOMPARE(vat.at(0).base, Money{-10000});
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::fourEyes()
{
    PostingCompany c;
    // An UPDATE takes effect only if the row is there, so this relies on the new company already
    // having a four_eyes setting.
    c.db->exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'four_eyes'"));
    DocumentService ivan = c.service(QStringLiteral("Иван"));
    const DocumentInput input = c.sale({itemLine(QStringLiteral("Услуга"), Decimal::scale, 10 * Decimal::scale)});

    // Saving and posting at once would make Иван both author and approver. The refusal carries an
    // extra sentence telling him to save a draft, which the refusal from post below leaves out
    // because the draft already exists.
    const IdResult direct = ivan.save(input, true);
    QCOMPARE(direct.error,
             QStringLiteral("Разделение на въвеждащ и одобряващ: документ, въведен от вас, се "
                            "осчетоводява от друг потребител. Запишете документа като чернова."));
    // The refusal must come with nothing stored, not with a draft left behind.
    QCOMPARE(c.count(QStringLiteral("documents")), 0);

    const IdResult draft = ivan.save(input, false);
    QVERIFY2(draft.ok(), qPrintable(draft.error));
    const IdResult own = ivan.post(draft.id);
    QCOMPARE(own.error,
             QStringLiteral("Разделение на въвеждащ и одобряващ: документ, въведен от вас, се "
                            "осчетоводява от друг потребител."));
    // A second service on the same database stands for the other user. The rule compares the
    // person posting with the recorded creator, so the same draft now goes through.
    DocumentService maria = c.service(QStringLiteral("Мария"));
    QVERIFY(maria.post(draft.id).ok());

    // An internal document saved and posted at once passes the rule.
    DocumentInput order;
    order.typeCode = QStringLiteral("МО");
    order.date = march5;
    QVERIFY(ivan.saveLines(order,
                           {entryLine(QStringLiteral("602"), QStringLiteral("401"), 500, QStringLiteral("Такса"))},
                           true)
                .ok());
    // A draft without a recorded creator may be posted by anyone.
    Document bare;
    // The draft goes straight into the repository with createdBy left empty. With no creator to
    // compare with, the rule has nothing to refuse.
    bare.typeCode = QStringLiteral("МО");
    bare.date = march5;
    bare.lines = {entryLine(QStringLiteral("602"), QStringLiteral("401"), 700, QStringLiteral("Такса"))};
    const qint64 bareId = ivan.repository.insertDraft(bare);
    QVERIFY(ivan.post(bareId).ok());
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::requiredAnalyticFeatures()
{
    PostingCompany c;
    // The ids are fixed because they are used again below: dimension 1 appears in the feature key
    // dim:1, and the pair 1 and 5 is the value the document is given.
    c.db->exec(QStringLiteral("INSERT INTO dimensions (id, code, name) VALUES (1, 'OB', 'Обект')"));
    c.db->exec(
        QStringLiteral("INSERT INTO dimension_values (id, dimension_id, code, name) VALUES (5, 1, 'S1', 'Склад')"));
    // Two requirements at once: 602 needs a value of dimension 1 and 401 needs a partner. The
    // input already names the supplier, so the first attempt can fail only on the dimension.
    c.db->exec(QStringLiteral("INSERT INTO account_features (account_code, feature, required) VALUES "
                              "('602', 'dim:1', 1), ('401', 'partner', 1)"));
    DocumentService svc = c.service();
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = march5;
    input.partnerId = c.supplier;
    const QList<EntryLine> lines = {
        entryLine(QStringLiteral("602"), QStringLiteral("401"), 12000, QStringLiteral("Ремонт"))};

    const IdResult refused = svc.saveLines(input, lines, true);
    // The message names the dimension by its name, not by its key, so that the user can find the
    // field to fill in.
    QCOMPARE(refused.error,
             QStringLiteral("Сметка 602 изисква „Обект“ във всяка статия. Попълнете го в „Аналитичност“ на "
                            "документа."));
    QCOMPARE(c.count(QStringLiteral("documents")), 0);

    // The document's value is spread to the line; its partner stands for the
    // line's own.
    input.analytics.dims = {{1, 5}};
    const IdResult posted = svc.saveLines(input, lines, true);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    QCOMPARE(svc.repository.load(posted.id)->lines.at(0).dims, (std::map<qint64, qint64>{{1, 5}}));
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::saveLinesRefusals_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("debit");
    QTest::addColumn<QString>("credit");
    // A line number counted from 1, with 0 meaning that the row has no settlement at all.
    QTest::addColumn<int>("settledLine");
    QTest::addColumn<QString>("expected");

    // Plain literals fit the QString columns because Qt Test stores a const char pointer as a
    // QString read as UTF-8.
    QTest::newRow("same accounts") << "МО"
                                   << "602"
                                   << "602" << 0 << QStringLiteral("Невалидна статия: Такса");
    QTest::newRow("inactive account") << "МО"
                                      << "609"
                                      << "401" << 0 << QStringLiteral("Няма активна сметка 609.");
    QTest::newRow("group account") << "МО"
                                   << "6"
                                   << "401" << 0 << QStringLiteral("Сметка 6 е групова и по нея не се осчетоводява: изберете нейна подсметка.");
    // The account checks are repeated for the credit side, since testing only the debit would let
    // a line be booked to a closed or group account from the other side.
    QTest::newRow("inactive account credited") << "МО"
                                               << "602"
                                               << "609" << 0 << QStringLiteral("Няма активна сметка 609.");
    QTest::newRow("group account credited") << "МО"
                                            << "602"
                                            << "6" << 0 << QStringLiteral("Сметка 6 е групова и по нея не се осчетоводява: изберете нейна подсметка.");
    QTest::newRow("settled line beyond the lines")
        << "БИ"
        << "503"
        << "411" << 2 << QStringLiteral("Плащането сочи несъществуващ ред 2.");
    // saveLines takes no type whose number comes from outside: purchase invoices are entered
    // through save, which checks the supplier's number.
    QTest::newRow("type numbered by hand") << "ФП"
                                           << "602"
                                           << "401" << 0 << QStringLiteral("Непознат вид документ.");
    // A storno is made from an existing document by storno, so it cannot be entered as free lines
    // either.
    QTest::newRow("storno type") << "СТ"
                                 << "602"
                                 << "401" << 0 << QStringLiteral("Непознат вид документ.");
}

void TestDocumentPosting::saveLinesRefusals()
{
    QFETCH(QString, type);
    QFETCH(QString, debit);
    QFETCH(QString, credit);
    QFETCH(int, settledLine);
    QFETCH(QString, expected);

    PostingCompany c;
    // The account is made sure to exist and then switched off, so the row tests an inactive
    // account and not a missing one.
    ensureAccount(*c.db, QStringLiteral("609"));
    c.db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '609'"));
    DocumentService svc = c.service();
    DocumentInput input;
    input.typeCode = type;
    input.date = march5;
    if (settledLine)
        input.settlements = {SettlementInput{settledLine, QStringLiteral("doc:1"), Money{100}, Money{}}};
    const IdResult result = svc.saveLines(input, {entryLine(debit, credit, 1000, QStringLiteral("Такса"))}, true);
    QCOMPARE(result.error, expected);
    // A refused save returns id 0, which callers can tell from a stored document.
    QCOMPARE(result.id, 0);
    QCOMPARE(c.count(QStringLiteral("documents")), 0);
}

void TestDocumentPosting::settlementsCheckedAgainWhenPosted()
{
    PostingCompany c;
    DocumentService svc = c.service();
    const IdResult invoice = svc.save(
        c.sale({itemLine(QStringLiteral("Услуга"), Decimal::scale, 100 * Decimal::scale)}), true);
    QVERIFY(invoice.ok());
    // An open item is named by the kind of record and its id, so this invoice is doc: followed by
    // the document id.
    const QString key = QStringLiteral("doc:%1").arg(invoice.id);

    // Two payments saved while neither is posted: each fits the invoice
    // alone, together they would pay it twice.
    DocumentInput pay;
    pay.typeCode = QStringLiteral("БИ");
    pay.date = march5.addDays(1);
    pay.basis = QStringLiteral("Плащане");
    pay.settlements = {SettlementInput{1, key, Money{10000}, Money{}}};
    const QList<EntryLine> lines = {
        entryLine(QStringLiteral("503"), QStringLiteral("411"), 10000, QStringLiteral("Плащане"))};
    // Drafts reserve nothing: both are accepted because the whole 120,00 is open while neither is
    // posted. This is why the check has to run again in post.
    const IdResult first = svc.saveLines(pay, lines, false);
    const IdResult second = svc.saveLines(pay, lines, false);
    QVERIFY2(first.ok() && second.ok(), qPrintable(first.error + second.error));
    // The partner of the paying line is that of the invoice.
    QCOMPARE(svc.repository.load(first.id)->lines.at(0).partnerId, c.client);

    QVERIFY(svc.post(first.id).ok());
    const IdResult refused = svc.post(second.id);
    QVERIFY(!refused.ok());
    // Matched by one word of the message, the one for the remaining amount, so that the rest of
    // the wording may change.
    QVERIFY2(refused.error.contains(QStringLiteral("остатъка")), qPrintable(refused.error));
    QVERIFY(!svc.repository.load(second.id)->posted);

    const std::optional<OpenItem> item = SettlementService(*c.db).item(key);
    // Only the posted payment counts as paid; the refused draft adds nothing.
    QCOMPARE(item->paid, Money{10000});
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::rightsOfTheDocumentsOwnModule()
{
    PostingCompany c;
    c.db->exec(QStringLiteral("INSERT INTO roles (code, name, note, builtin) VALUES ('general', 'Общи', '', 0)"));
    // The role gets entry and posting in the ops module and nothing for sales, bank or payroll, so
    // the refusals below follow from missing rights.
    c.db->exec(QStringLiteral("INSERT INTO role_rights (role_code, right_key) VALUES ('general', 'ops.enter'), "
                              "('general', 'ops.post')"));
    // The services below are given the full name of the user, not the login, so the names here
    // must match those strings.
    c.db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('op', 'Оператор', 'general'), "
                              "('boss', 'Шеф', 'chief_accountant')"));

    // A service that books memorial orders for the general ledger.
    DocumentService general = c.service(QStringLiteral("Оператор"));
    // rightsModule says which module's rights cover a memorial order booked through this service.
    // It does not extend to types with a module of their own, as the sales invoice below shows.
    general.rightsModule = QStringLiteral("ops");
    DocumentInput order;
    order.typeCode = QStringLiteral("МО");
    order.date = march5;
    QVERIFY(general
                .saveLines(order,
                           {entryLine(QStringLiteral("602"), QStringLiteral("401"), 100, QStringLiteral("Такса"))},
                           false)
                .ok());
    // The same service cannot enter a sales invoice: it belongs to sales.
    const IdResult invoice = general.save(c.sale({itemLine(QStringLiteral("Услуга"), Decimal::scale, Decimal::scale)}),
                                          false);
    QVERIFY2(invoice.error.startsWith(QStringLiteral("Нямате право за това действие: Продажби")),
             qPrintable(invoice.error));

    // A payroll area books its memorial orders under its own module.
    DocumentService payroll = c.service(QStringLiteral("Оператор"));
    // The same user and the same kind of order are refused once the service speaks for hr, so the
    // module set on the service decides and not the document type alone.
    payroll.rightsModule = QStringLiteral("hr");
    QVERIFY(!payroll
                 .saveLines(order,
                            {entryLine(QStringLiteral("602"), QStringLiteral("401"), 100, QStringLiteral("Заплати"))},
                            false)
                 .ok());

    // A bank draft is not overwritten by someone without bank rights.
    DocumentService boss = c.service(QStringLiteral("Шеф"));
    DocumentInput bank;
    bank.typeCode = QStringLiteral("БИ");
    bank.date = march5;
    const IdResult bankDraft = boss.saveLines(
        bank, {entryLine(QStringLiteral("503"), QStringLiteral("411"), 100, QStringLiteral("Постъпление"))}, false);
    QVERIFY(bankDraft.ok());
    // An id in the input means that the stored document is replaced instead of a new one being
    // made.
    order.id = bankDraft.id;
    // The new content is a memorial order, which this user may enter. The refusal therefore has to
    // come from the stored document's type; checking only the incoming type would let a bank draft
    // be overwritten.
    const IdResult overwrite = general.saveLines(
        order, {entryLine(QStringLiteral("602"), QStringLiteral("401"), 100, QStringLiteral("Такса"))}, false);
    QVERIFY2(overwrite.error.startsWith(QStringLiteral("Нямате право")), qPrintable(overwrite.error));
    QCOMPARE(boss.repository.load(bankDraft.id)->typeCode, QStringLiteral("БИ"));
}

void TestDocumentPosting::purchaseInFiledMonthMovesToNextOpenOne()
{
    PostingCompany c;
    // March and April are both filed, so moving on by one month is not enough: the search has to
    // go on to May.
    c.db->exec(
        QStringLiteral("INSERT INTO vat_periods (year, month, filed_at) VALUES (2026, 3, '2026-04-10T10:00:00'), "
                       "(2026, 4, '2026-05-10T10:00:00')"));
    DocumentService svc = c.service();
    DocumentInput purchase = c.purchase(QStringLiteral("F-17"), 10000);
    const IdResult posted = svc.save(purchase, true);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    const QList<VatEntry> vat = VatService(*c.db).entries(posted.id);
    QCOMPARE(vat.size(), 1);
    QCOMPARE(vat.at(0).dealCode, QStringLiteral("ПДК"));
    // Only the VAT period moves. The document keeps its date in March and the supplier's number.
    QCOMPARE(vat.at(0).period, QStringLiteral("2026-05"));
    QCOMPARE(svc.repository.load(posted.id)->number, QStringLiteral("F-17"));
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

// The first entry still names the filed month while the last one already
// names the open one: judging by the last alone would leave the first behind.
void TestDocumentPosting::entriesInTwoPeriodsAllMoveWhenOneDiffers()
{
    PostingCompany c;
    DocumentService svc = c.service();
    const IdResult draft = svc.save(c.purchase(QStringLiteral("F-18"), 10000), false);
    QVERIFY2(draft.ok(), qPrintable(draft.error));
    const VatService vat(*c.db);
    QList<VatEntry> entries = vat.entries(draft.id);
    QCOMPARE(entries.size(), 1);
    // The copy is given zero amounts, so the draft has two entries in different periods while its
    // VAT total stays the same.
    VatEntry second = entries.first();
    entries.first().period = QStringLiteral("2026-03");
    second.period = QStringLiteral("2026-04");
    second.base = Money{0};
    second.vat = Money{0};
    entries << second;
    // setEntries replaces what the draft had: two entries remain afterwards, not three.
    vat.setEntries(draft.id, entries);
    // March is filed only now, after the draft was saved, so the move has to happen in post.
    c.db->exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at) VALUES (2026, 3, '2026-04-10T10:00:00')"));
    const IdResult posted = svc.post(draft.id);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    const QList<VatEntry> after = vat.entries(draft.id);
    QCOMPARE(after.size(), 2);
    // April is the first open month after March. Both entries must end there, or part of the
    // invoice would be reported in a month that is already filed.
    QCOMPARE(after.at(0).period, QStringLiteral("2026-04"));
    QCOMPARE(after.at(1).period, QStringLiteral("2026-04"));
}

void TestDocumentPosting::duplicateSupplierNumber()
{
    PostingCompany c;
    DocumentService svc = c.service();
    DocumentInput purchase = c.purchase(QStringLiteral(" 100 "), 5000);
    QVERIFY(svc.save(purchase, true).ok());
    // The input has no id, so this is a second invoice with the same number and supplier. It is
    // refused even as a draft, unlike the checks that wait for posting.
    QCOMPARE(svc.save(purchase, false).error, QStringLiteral("Вече има фактура с този номер от същия доставчик."));
    c.db->exec(QStringLiteral("UPDATE settings SET value = '0' WHERE key = 'check_duplicates'"));
    QVERIFY(svc.save(purchase, true).ok());
    // A number of spaces only counts as empty. Turning off the duplicate check does not lift this
    // rule, since a supplier invoice must have some number.
    purchase.number = QStringLiteral("  ");
    QCOMPARE(svc.save(purchase, false).error, QStringLiteral("Въведете номер на документа."));
}

// A purchase invoice 0000000412 posted with a wrong amount and reversed by
// storno is entered again under its own number: 1 000,00 + 200,00 leaves 401
// at 1 200,00 credit and 4531 at 200,00; a second live invoice under the
// number is still refused.
void TestDocumentPosting::reversedSupplierInvoiceEnteredAgain()
{
    PostingCompany c;
    DocumentService svc = c.service();
    // Booked at 100,00 where 1 000,00 was meant; with VAT that is 120,00 on the credit of 401
    // until the storno takes it back.
    const IdResult wrong = svc.save(c.purchase(QStringLiteral("0000000412"), 10000), true);
    QVERIFY2(wrong.ok(), qPrintable(wrong.error));
    DocumentInput right = c.purchase(QStringLiteral("0000000412"), 100000);
    QCOMPARE(svc.save(right, false).error, QStringLiteral("Вече има фактура с този номер от същия доставчик."));
    const IdResult storno = svc.storno(wrong.id, march5);
    QVERIFY2(storno.ok(), qPrintable(storno.error));
    // post refuses a document that is already posted, so the check passes either when this call
    // posts the storno or when storno had done so itself.
    QVERIFY2(svc.post(storno.id).ok() || c.db->scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"),
                                                      {storno.id}).toString() == QLatin1String("posted"),
             "the storno is posted");
    const IdResult posted = svc.save(right, true);
    QVERIFY2(posted.ok(), qPrintable(posted.error));
    // The wrong invoice and its storno cancel out, which leaves only the right one: 1 000,00 +
    // 200,00 = 1 200,00 on the credit side.
    QCOMPARE(postedBalance(*c.db, QStringLiteral("401")), Money{-120000});
    QCOMPARE(postedBalance(*c.db, QStringLiteral("4531")), Money{20000});
    QCOMPARE(svc.save(right, false).error, QStringLiteral("Вече има фактура с този номер от същия доставчик."));
    // The wrong one and its storno of the same month leave the purchase
    // ledger: one row 0000000412 of 1 000,00 and 200,00. A copy of the
    // reversed one takes the number once the right one is reversed as well.
    const VatLedger ledger = VatService(*c.db).purchaseLedger(2026, 3);
    QCOMPARE(ledger.rows.size(), 1);
    QCOMPARE(ledger.rows.at(0).docCode, QStringLiteral("01"));
    QCOMPARE(ledger.rows.at(0).number, QStringLiteral("0000000412"));
    // Column 10 holds the base and column 11 the VAT of this purchase.
    QCOMPARE(ledger.rows.at(0).columns.value(10), Money{100000});
    QCOMPARE(ledger.totals.value(11), Money{20000});
    // With the right invoice reversed too, no live document holds the number any more and it may
    // be used again.
    QVERIFY(svc.storno(posted.id, march5).ok());
    const IdResult copy = svc.clone(wrong.id, march5);
    QVERIFY2(copy.ok(), qPrintable(copy.error));
    DocumentInput again = c.purchase(QStringLiteral("0000000412"), 100000);
    // The save goes into the cloned draft and replaces its amounts, so the copy of the 100,00
    // invoice is posted as 1 000,00.
    again.id = copy.id;
    const IdResult copied = svc.save(again, true);
    QVERIFY2(copied.ok(), qPrintable(copied.error));
    QCOMPARE(postedBalance(*c.db, QStringLiteral("401")), Money{-120000});
    // Three invoices have now carried the number, but the two reversed ones drop out with their
    // stornos, so the ledger still has one row.
    QCOMPARE(VatService(*c.db).purchaseLedger(2026, 3).rows.size(), 1);
}

void TestDocumentPosting::creditLimitReachedButNotExceeded()
{
    PostingCompany c;
    // The limit is compared with the debt including VAT, so it is set to two full invoices of
    // 120,00 and not to two bases of 100,00.
    c.db->exec(QStringLiteral("UPDATE partners SET credit_limit_cents = 24000 WHERE id = ?"), {c.client});
    DocumentService svc = c.service();
    // 100,00 + 20 % = 120,00 twice reaches the limit of 240,00 exactly.
    const DocumentInput input = c.sale({itemLine(QStringLiteral("Услуга"), Decimal::scale, 100 * Decimal::scale)});
    QVERIFY(svc.save(input, true).ok());
    QVERIFY(svc.save(input, true).ok());
    // The debt is at the limit already and the new invoice would bring it to 360,00. The whole
    // message is compared because its four amounts are what the user acts on.
    const IdResult third = svc.save(input, true);
    QCOMPARE(third.error,
             QStringLiteral("Кредитният лимит на клиента е 240,00 EUR. Той дължи 240,00 EUR и с този документ "
                            "за 120,00 EUR става 360,00 EUR. Вдигнете лимита във формата на клиента или "
                            "изключете контрола от „Продажби › Вземания“."));
    // INSERT OR REPLACE works whether or not the setting has a row yet. With the value 0 the same
    // invoice goes through above the limit.
    c.db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('credit.block', '0')"));
    QVERIFY(svc.save(input, true).ok());
    QVERIFY(trialBalanceProblem(*c.db).isEmpty());
}

void TestDocumentPosting::draftSavedAgainLosesOldVatEntries()
{
    PostingCompany c;
    DocumentService svc = c.service();
    DocumentInput purchase = c.purchase(QStringLiteral("7"), 5000);
    const IdResult draft = svc.save(purchase, false);
    QVERIFY(draft.ok());
    // The VAT entry exists from the moment the draft is saved, which is what makes the clean-up
    // below necessary.
    QCOMPARE(VatService(*c.db).entries(draft.id).size(), 1);

    // The same draft turned into a memorial order reports no VAT.
    DocumentInput order;
    // The id makes this a second save of the same draft, with another type and a plain debit and
    // credit.
    order.id = draft.id;
    order.typeCode = QStringLiteral("МО");
    order.date = march5;
    order.posting.debit = QStringLiteral("602");
    order.posting.credit = QStringLiteral("401");
    order.posting.amount = Money{5000};
    const IdResult saved = svc.save(order, true);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // Entries left from the purchase would report VAT for a document that no longer has any.
    QCOMPARE(VatService(*c.db).entries(draft.id).size(), 0);
}

} // namespace

// A receivable entered as a memorial order (an opening debt, an interest
// claim) falls due on the date the caller gave, by the entry form's lines
// and by its single line alike; saved again from the form, which has no due
// date field, it keeps the one it has.
void TestDocumentPosting::dueDateOfEntryDocuments_data()
{
    // Chooses between the two ways into the service: saveLines with a list of lines, or save with
    // the single line in posting.
    QTest::addColumn<bool>("byLines");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("again"); // invalid = not saved again
    QTest::addColumn<QDate>("due");
    const QDate april5(2026, 4, 5);
    const QDate may5(2026, 5, 5);
    QTest::newRow("lines, new") << true << april5 << QDate() << april5;
    // 1 January of year 1 is a marker for saving again with an empty due date. It is a valid
    // QDate, so it can be told from the invalid date that means no second save.
    QTest::newRow("lines, saved again without one") << true << april5 << QDate(1, 1, 1) << april5;
    QTest::newRow("lines, saved again with another") << true << april5 << may5 << may5;
    // With no date given, none is filled in: the document stays without a due date instead of
    // falling due on its own date.
    QTest::newRow("lines, none") << true << QDate() << QDate() << QDate();
    QTest::newRow("one line, saved again without one") << false << april5 << QDate(1, 1, 1) << april5;
    QTest::newRow("one line, saved again with another") << false << april5 << may5 << may5;
}

// This definition stands after the unnamed namespace is closed. It can still use PostingCompany,
// march5 and the tolmo names, because the contents of an unnamed namespace and its using
// directives are visible in the scope around it.
void TestDocumentPosting::dueDateOfEntryDocuments()
{
    QFETCH(bool, byLines);
    QFETCH(QDate, first);
    QFETCH(QDate, again);
    PostingCompany c;
    DocumentService svc = c.service();
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = march5;
    input.partnerId = c.client;
    input.basis = QStringLiteral("Вземане от преди");
    input.dueDate = first;
    // The same entry, 411/702 of 120,00, is prepared both as a line and in posting, so the two
    // ways in should store the same document and only byLines decides which is used.
    const QList<EntryLine> lines = {entryLine(QStringLiteral("411"), QStringLiteral("702"), 12000, input.basis)};
    input.posting.debit = QStringLiteral("411");
    input.posting.credit = QStringLiteral("702");
    input.posting.amount = Money{12000};
    input.posting.note = input.basis;
    const auto store = [&](const DocumentInput &in) { return byLines ? svc.saveLines(in, lines, false) : svc.save(in, false); };
    const IdResult saved = store(input);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    if (again.isValid()) {
        input.id = saved.id;
        // The marker is turned back into an empty date here. An empty date on a second save means
        // that the stored one is kept, not cleared.
        input.dueDate = again == QDate(1, 1, 1) ? QDate() : again;
        const IdResult resaved = store(input);
        QVERIFY2(resaved.ok(), qPrintable(resaved.error));
    }
    // QTEST compares with the due column of the current row, so the column needs no QFETCH.
    QTEST(svc.repository.load(saved.id)->dueDate, "due");
    // Posting keeps it as well.
    QVERIFY(svc.post(saved.id).ok());
    QTEST(svc.repository.load(saved.id)->dueDate, "due");
}

// A memorial order 602/401 of 150,00 and 4531/401 of 30,00 saved as a
// draft on 05.03 and posted later: 401 holds 180,00 and the audit entry
// names the document with what the posting changed. Posted again, or
// saved over, it is refused with nothing written.
void TestDocumentPosting::storedDraftPostedLater_data()
{
    // Names what happened to the draft between saving and the posting under test; an empty string
    // means nothing did.
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << "" << "";
    QTest::newRow("posted already") << "posted" << "Документът вече е осчетоводен.";
}

void TestDocumentPosting::storedDraftPostedLater()
{
    QFETCH(QString, since);
    QFETCH(QString, error);
    PostingCompany c;
    DocumentService svc = c.service();
    DocumentInput input;
    input.typeCode = QStringLiteral("МО");
    input.date = march5;
    input.partnerId = c.supplier;
    input.basis = QStringLiteral("Наем");
    const QList<EntryLine> lines = {entryLine(QStringLiteral("602"), QStringLiteral("401"), 15000, input.basis),
                                    entryLine(QStringLiteral("4531"), QStringLiteral("401"), 3000, input.basis)};
    const IdResult saved = svc.saveLines(input, lines, false);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // Posts the draft beforehand, so that the call to post further down is the second one.
    if (since == QLatin1String("posted"))
        QVERIFY(svc.post(saved.id).ok());
    // Taken after the possible first posting, so the counts measure only the calls that follow.
    const qint64 audit = c.count(QStringLiteral("audit_log"));
    const qint64 next = c.db->scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'МО'")).toLongLong();
    const IdResult posted = svc.post(saved.id);
    // In the row without a refusal the expected text is empty, so this also checks that the
    // posting succeeded.
    QCOMPARE(posted.error, error);
    if (!error.isEmpty()) {
        input.id = saved.id;
        // Tries to replace the posted document with a single line of one cent and post it. Had
        // that gone through, the balance of 401 checked below would no longer be -18000.
        QCOMPARE(svc.saveLines(input, {entryLine(QStringLiteral("602"), QStringLiteral("401"), 1)}, true).error,
                 QStringLiteral("Осчетоводен документ не може да бъде променян. Сторнирайте го."));
        QCOMPARE(c.count(QStringLiteral("audit_log")), audit);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'МО'")).toLongLong(),
                 next);
        // 150,00 + 30,00 = 180,00 on the credit side, booked once: a second posting that counted
        // would give 360,00.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("401"), march5), Money{-18000});
        return;
    }
    // One posting writes exactly one audit row, and the query below reads it as the newest.
    QCOMPARE(c.count(QStringLiteral("audit_log")), audit + 1);
    QSqlQuery q = c.db->exec(QStringLiteral("SELECT user_name, action, entity, entity_id, details FROM audit_log "
                                            "ORDER BY id DESC LIMIT 1"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Иван"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Осчетоводен документ МО 1"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("document"));
    QCOMPARE(q.value(3).toLongLong(), saved.id);
    // What the posting changed: the series' next number, and the draft's
    // number, status and poster (its time is the clock's).
    const QJsonArray changes = QJsonDocument::fromJson(q.value(4).toByteArray()).object().value(u"changes").toArray();
    // Two rows changed: the series and the document. No entry rows are among the changes, because
    // posting turns the stored draft into a posted document and does not write its lines anew.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0)[u"table"].toString(), QStringLiteral("doc_series"));
    // A changed field is a pair of old and new value, here the next number going from 1 to 2.
    QCOMPARE(changes.at(0)[u"fields"][u"next_no"].toArray(), (QJsonArray{1, 2}));
    const QJsonObject fields = changes.at(1)[u"fields"].toObject();
    QCOMPARE(changes.at(1)[u"table"].toString(), QStringLiteral("documents"));
    QCOMPARE(changes.at(1)[u"key"].toString(), QString::number(saved.id));
    // QJsonObject returns its keys in sorted order, so the expected list has to be alphabetical.
    // posted_at is checked by name only, as its value depends on the clock.
    QCOMPARE(QStringList(fields.keys()), (QStringList{QStringLiteral("number"), QStringLiteral("number_seq"),
                                                      QStringLiteral("posted_at"), QStringLiteral("posted_by"),
                                                      QStringLiteral("status")}));
    // The default QJsonValue is null: the draft had no number at all, not an empty one. A memorial
    // order gets the plain 1, without the padding that invoices have.
    QCOMPARE(fields[u"number"].toArray(), (QJsonArray{QJsonValue(), QStringLiteral("1")}));
    QCOMPARE(fields[u"posted_by"].toArray(), (QJsonArray{QJsonValue(), QStringLiteral("Иван")}));
    QCOMPARE(fields[u"status"].toArray(), (QJsonArray{QStringLiteral("draft"), QStringLiteral("posted")}));
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("602"), march5), Money{15000});
    // Both lines credit 401, so it holds their sum, while 602 above has only the rent of 150,00.
    QCOMPARE(Ledger(*c.db).balance(QStringLiteral("401"), march5), Money{-18000});
}

BRINMARK_TEST(TestDocumentPosting)
#include "tst_document_posting.moc"
