// The bank's work on a small company: statements imported as drafts, payment
// orders and payments to the budget sent to the bank, card settlements and
// the reconciliation.
#include "BrinmarkTest.h"
#include "BankFixture.h"

#include "services/bank/CashAccountService.h"
#include "services/bank/BankService.h"
#include "services/bank/PaymentApproval.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/PostingRuleService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::test::bank;

// Gives the file's bytes, or an empty array when it cannot be opened, so an absent folder and an
// empty sample look alike to the callers. Both tests that use it check isEmpty() first and skip;
// without that check the import would be fed nothing and fail for a reason that has nothing to do
// with the bank code. The path is relative to the samples folder, such as
// "mt940/oca-test-ing.940".
QByteArray sample(const QString &path)
{
    QFile file(QStringLiteral(BRINMARK_VALIDATORS_DIR "/camt-samples/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the heading row above the given rows and joins them with line feeds, with none after the
// last row. Each row has to keep the five columns in the heading's order, separated by semicolons:
// date, amount, counterparty, counterparty's account, text. An empty column still needs its
// semicolon, as in "05.02.2026;-9,00;;;". Amounts are written with a decimal comma and a minus for
// money out.
QByteArray csv(const QStringList &rows)
{
    return (QStringLiteral("Дата;Сума;Контрагент;Сметка на контрагента;Основание\n") + rows.join(QLatin1Char('\n'))).toUtf8();
}

// Runs xmllint on the file at this path and turns its exit code into text: an empty string for a
// file that keeps the schema, otherwise what the tool wrote to its error output. The tests compare
// the result with QString(), so a failure prints the validator's own message. The callers ask
// canLint() first, because this needs both the tool and the schema.
QString lintErrors(const QString &path)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd"), path});
    lint.waitForFinished(30000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

// Both the schema file and the xmllint program must be found. ordersToTheBank skips as a whole
// without them; the other export tests leave out just the schema comparison and still check the
// rest.
bool canLint()
{
    return QFile::exists(QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd"))
        && !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
}

// QTest runs each private slot as a test, and a slot with the same name plus "_data" supplies its
// rows. Each test function builds its own BankCompany, so no test depends on what another booked,
// and the slots can be reordered. The usual path is: set up invoices, import a statement, compare
// the draft's lines, post the drafts, then compare balances and what the invoices still ask.
// Amounts in the expected lines are in cents: "503/411 60000" is 600,00 on debit 503, credit 411.
class TestBankService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The accountant's month: the statement comes in, its movements find
    // their partners and invoices, and the draft awaits review.
    void statementBecomesDrafts()
    {
        BankCompany c;
        c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000045"), 83333, 16667); // 1 000,00
        // 250,00 plus 50,00 makes 300,00, exactly what the third row of the file pays, so this
        // invoice is settled whole.
        c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("7"), 25000, 5000);
        // The rows differ in what can identify them. "045" and "0045" both have to find
        // 0000000045, so leading zeros do not count. The third row gives a stranger's name but the
        // supplier's IBAN, and the IBAN decides. The row of 0,00 is no movement. The last two have
        // neither name nor text and can only be told apart by their sign.
        const QByteArray file = csv({
            QStringLiteral("03.02.2026;600,00;Клиент ООД;;плащане ф-ра 045"),
            QStringLiteral("03.02.2026;600,00;Клиент ООД;;ф-ра No 0045 остатък"),
            QStringLiteral("04.02.2026;-300,00;Някой;%1;ф-ра 7").arg(supplierIban),
            QStringLiteral("04.02.2026;0,00;Нулево;;нищо"),
            QStringLiteral("05.02.2026;-2,50;;;такса превод"),
            QStringLiteral("05.02.2026;-9,00;;;"),
            QStringLiteral("05.02.2026;17,00;;;"),
        });
        // The last argument is the cash account to import to. A CSV file names no account, and
        // with 0 the choice is left to the service; here the statement lands on 503, as the
        // expected lines show.
        const IdResult result = c.bank().importStatement(file, QStringLiteral("feb.csv"), 0);
        QCOMPARE(result.error, QString());
        // Each movement is booked on its own date: three drafts.
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT id, doc_date, status, basis FROM documents WHERE type_code = 'БИ' ORDER BY doc_date"));
        QList<qint64> drafts;
        QStringList dates;
        while (q.next()) {
            drafts << q.value(0).toLongLong();
            dates << q.value(1).toString();
            QCOMPARE(q.value(2).toString(), QStringLiteral("draft"));
        }
        QCOMPARE(dates, (QStringList{"2026-02-03", "2026-02-04", "2026-02-05"}));
        // A file that makes several documents reports the first of them by date. Tests that use
        // result.id with lines() therefore look at that one document, not at the whole import.
        QCOMPARE(result.id, drafts.first());
        QCOMPARE(c.lines(drafts[0]), (QStringList{
            "503/411 60000 Постъпление от Клиент ООД по ф-ра 0000000045 p+",
            "503/411 60000 Постъпление от Клиент ООД по ф-ра 0000000045 p+"}));
        QCOMPARE(c.lines(drafts[1]), (QStringList{"401/503 30000 Плащане към Доставчик ООД по ф-ра 7 p+"}));
        // The fee is known by its text. The 9,00 out and the 17,00 in have nothing to go by and
        // wait on 401 and 411 with a note saying they were not recognised. Their order in the
        // draft is not the file's order: the file has the 9,00 before the 17,00 as here, but the
        // expectation is fixed line by line, so a change of sorting shows up.
        QCOMPARE(c.lines(drafts[2]), (QStringList{"629/503 250 Банкови такси p-", "401/503 900 Неразпознато плащане p-",
                                                  "503/411 1700 Неразпознато постъпление p-"}));
        // The second payment settles what is left of the invoice, not more.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT group_concat(amount_cents) FROM (SELECT amount_cents FROM settlements "
                                             "WHERE payment_doc_id = ? ORDER BY line_no)"), {drafts[0]}).toString(),
                 QStringLiteral("60000,40000"));
        // One statement is tied to three documents here, one row for each, because it was split by
        // date.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM bank_statement_documents")).toInt(), 3);
        // Six movements and not seven, since the zero row does not count. Three are linked with
        // invoices: the client's two payments and the one to the supplier.
        QVERIFY(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString()
                    .contains(QStringLiteral("— 6 движения (3 свързани с фактури)")));

        // The same file again changes nothing.
        const qint64 documents = c.count(QStringLiteral("documents"));
        // The second import has to be recognised by the content, as the file name and account are
        // the same too. The document count is taken before it and compared after it, so a refusal
        // that had already written drafts would be caught.
        const IdResult again = c.bank().importStatement(file, QStringLiteral("feb.csv"), 0);
        QVERIFY(again.error.startsWith(QStringLiteral("Извлечение CSV 03.02.2026")));
        QVERIFY(again.error.endsWith(QStringLiteral("вече е импортирано.")));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        // Also when the earlier import kept the amount written plain.
        QCOMPARE(c.db->exec(QStringLiteral("UPDATE bank_statements SET statement_ref = replace(replace(statement_ref, "
                                           "char(160), ''), ',', '.')")).numRowsAffected(), 1);
        QVERIFY(c.bank().importStatement(file, QStringLiteral("feb.csv"), 0).error.endsWith(QStringLiteral("вече е импортирано.")));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);

        // Reconciliation: the drafts' movement explains the bank's figure.
        const BankReconciliation r = c.bank().reconcile(QStringLiteral("503"));
        QVERIFY(r.hasStatement);
        QCOMPARE(r.statementDate, QDate(2026, 2, 5));
        QCOMPARE(r.bookBalance.cents, 0);
        QCOMPARE(r.draftMovement.cents, 120000 - 30000 - 250 - 900 + 1700);
        QCOMPARE(r.closing, r.bookBalance + r.draftMovement);
        QVERIFY(!c.bank().reconcile(QStringLiteral("501")).hasStatement);
    }

    // A payment the bank returned and a client's credit the bank took back
    // undo the payments: the supplier is owed again, the client owes again,
    // and the invoices they had paid are open.
    void returnedPaymentsReopenTheInvoices_data()
    {
        // These two IBANs have to be the same as the ones the test body writes to the partners.
        // The returned entries carry no invoice number, so the counterparty's account is what
        // leads them back to the right partner.
        const QString supplierIban = QStringLiteral("BG72UNCR70001522734456");
        const QString clientIban = QStringLiteral("BG18RZBB91550123456789");
        QTest::addColumn<QByteArray>("paid");
        QTest::addColumn<QByteArray>("returned");
        // A minus in the amount is money out, no sign is money in. The flag true at the end goes
        // with the entries that undo an earlier movement: the 2 400,00 come back in and the 1
        // 800,00 go out again, with the signs turned round against the first file.
        QTest::newRow("camt.053")
            << camt(QStringLiteral("S-0610"), {{QStringLiteral("-2400.00"), QStringLiteral("Доставчик Север ЕООД"), supplierIban,
                                                QStringLiteral("ф-ра 0000004417"), QStringLiteral("2026-06-10")},
                                               {QStringLiteral("1800.00"), QStringLiteral("Клиент Юг ООД"), clientIban,
                                                QStringLiteral("ф-ра 0000000001"), QStringLiteral("2026-06-10")}})
            << camt(QStringLiteral("S-0612"), {{QStringLiteral("2400.00"), QStringLiteral("Доставчик Север ЕООД"), supplierIban,
                                                QStringLiteral("RETURN AC04"), QStringLiteral("2026-06-12"), true},
                                               {QStringLiteral("-1800.00"), QStringLiteral("Клиент Юг ООД"), clientIban,
                                                QStringLiteral("REVERSAL"), QStringLiteral("2026-06-12"), true}});
        const QByteArray own = ownIban.toLatin1();
        // The balances of the two statements follow on: 0,00 less 2 400,00 plus 1 800,00 gives a
        // debit of 600,00, and the second opens with that debit and ends at 0,00. In the :61: line
        // RD is a reversed debit, so money comes in, and RC a reversed credit, so money goes out.
        // In :86: the text follows ?20, the account ?31 and the name ?32; the second file leaves
        // the names out.
        QTest::newRow("MT940")
            << QByteArray(":20:S1\n:25:" + own + "\n:28C:1\n:60F:C260609EUR0,00\n"
                          ":61:2606100610D2400,00NTRFNONREF\n:86:?20ф-ра 0000004417?31" + supplierIban.toLatin1()
                          + "?32Доставчик Север ЕООД\n:61:2606100610C1800,00NTRFNONREF\n:86:?20ф-ра 0000000001?31"
                          + clientIban.toLatin1() + "?32Клиент Юг ООД\n:62F:D260610EUR600,00\n")
            << QByteArray(":20:S2\n:25:" + own + "\n:28C:2\n:60F:D260610EUR600,00\n"
                          ":61:2606120612RD2400,00NTRFNONREF\n:86:?20RETURN AC04?31" + supplierIban.toLatin1()
                          + "\n:61:2606120612RC1800,00NTRFNONREF\n:86:?20REVERSAL?31" + clientIban.toLatin1()
                          + "\n:62F:C260612EUR0,00\n");
    }
    // Each document a statement makes carries the bank's number and date of
    // that statement, as its paper shows them: two camt.053 statements of
    // one file (electronic numbers 24 and 25) and MT940's "00024/001".
    void documentsNameTheirStatement_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("bases");
        // %3 stands in both the creation time and the booking date, so one argument keeps them on
        // the same day. All five values are filled in by one arg() call, which replaces them in a
        // single pass. The statement carries no balances, so the import has to manage with the
        // entries alone.
        const QString stmt = QStringLiteral(
            "<Stmt><Id>%1</Id><ElctrncSeqNb>%2</ElctrncSeqNb><CreDtTm>%3T18:00:00</CreDtTm><Acct><Id><IBAN>%4</IBAN></Id>"
            "<Ccy>EUR</Ccy></Acct><Ntry><Amt Ccy=\"EUR\">%5</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>%3"
            "</Dt></BookgDt><NtryDtls><TxDtls><RmtInf><Ustrd>Вноска</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry></Stmt>");
        // The two statements share one file and one account but differ in number and date. If the
        // import took the number once for the whole file, the second document would be given 24 in
        // place of 25.
        QTest::newRow("camt.053, two statements")
            << (QStringLiteral("<Document><BkToCstmrStmt>") + stmt.arg("STMT-A", "24", "2026-06-10", ownIban, "100.00")
                + stmt.arg("STMT-B", "25", "2026-06-11", ownIban, "50.00") + QStringLiteral("</BkToCstmrStmt></Document>"))
                   .toUtf8()
            << QStringList{"Извлечение № 24 от 10.06.2026", "Извлечение № 25 от 11.06.2026"};
        // The expected text drops the leading zeros and the part after the slash, so "00024/001"
        // reads as 24, the same as the camt row writes it.
        QTest::newRow("MT940")
            << QByteArray(":20:S1\n:25:" + ownIban.toLatin1() + "\n:28C:00024/001\n:60F:C260609EUR0,00\n"
                          ":61:2606100610C100,00NTRFNONREF\n:86:?20Вноска\n:62F:C260610EUR100,00\n")
            << QStringList{"Извлечение № 24 от 10.06.2026"};
    }
    void documentsNameTheirStatement()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, bases);
        BankCompany c;
        QCOMPARE(c.bank().importStatement(file, QStringLiteral("june"), 0).error, QString());
        QStringList found;
        // Ordering by date and then id lines the documents up with the expected list. More text
        // may follow the statement's name after " · "; section() keeps what stands before the
        // first separator, or the whole basis when there is none.
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT basis FROM documents ORDER BY doc_date, id"));
        while (q.next())
            found << q.value(0).toString().section(QStringLiteral(" · "), 0, 0);
        QCOMPARE(found, bases);
    }

    // Goes through the full round: both invoices paid, both payments undone, both paid again. The
    // drafts are posted after each import, because the next step has to find posted payments to
    // undo or open invoices to settle. The same steps run for camt.053 and MT940, and the expected
    // lines are the same for both.
    void returnedPaymentsReopenTheInvoices()
    {
        QFETCH(QByteArray, paid);
        QFETCH(QByteArray, returned);
        BankCompany c;
        // Clears each partner's IBAN before two are set, so that these two accounts belong to
        // exactly one partner each, whatever the fixture gave the others.
        c.db->exec(QStringLiteral("UPDATE partners SET iban = NULL"));
        const qint64 north = partnerId(*c.db, QStringLiteral("Доставчик Север ЕООД"));
        const qint64 south = partnerId(*c.db, QStringLiteral("Клиент Юг ООД"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = 'BG72UNCR70001522734456' WHERE id = ?"), {north});
        c.db->exec(QStringLiteral("UPDATE partners SET iban = 'BG18RZBB91550123456789' WHERE id = ?"), {south});
        // Both totals equal the amounts in the statements: 2 000,00 plus 400,00 is the 2 400,00
        // paid out, and 1 500,00 plus 300,00 is the 1 800,00 received. So 0 still owed after the
        // first import means settled whole, with nothing over.
        const qint64 bought = c.invoice(QStringLiteral("ФП"), north, QStringLiteral("0000004417"), 200000, 40000, QDate(2026, 6, 1));
        const qint64 sold = c.invoice(QStringLiteral("ФА"), south, QStringLiteral("0000000001"), 150000, 30000, QDate(2026, 6, 2));

        QCOMPARE(c.bank().importStatement(paid, QStringLiteral("0610"), 0).error, QString());
        c.postDrafts();
        QCOMPARE(c.stillOwed(bought), 0);
        QCOMPARE(c.stillOwed(sold), 0);

        const IdResult result = c.bank().importStatement(returned, QStringLiteral("0612"), 0);
        QCOMPARE(result.error, QString());
        // The lines are the mirror of the payments. Paying a supplier is 401/503, so its return is
        // 503/401; a client's receipt is 503/411, so taking it back is 411/503. The invoice
        // numbers are not in the returned file; they come from the payments that are undone.
        QCOMPARE(c.lines(result.id), (QStringList{
            "503/401 240000 Върнато плащане към Доставчик Север ЕООД по ф-ра 0000004417 p+",
            "411/503 180000 Сторнирано постъпление от Клиент Юг ООД по ф-ра 0000000001 p+"}));
        c.postDrafts();
        // The supplier's 401 is 2 400,00 credit, the client's 411 1 800,00 debit.
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), north), -240000);
        // A return has to go back to the account the payment came from. Were the supplier's money
        // booked as a receipt from a client, 401 and 411 would each be out by 2 400,00 with the
        // bank still correct, so the opposite account is checked for zero as well.
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), north), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), south), 180000);
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), south), 0);
        QCOMPARE(c.stillOwed(bought), 240000);
        QCOMPARE(c.stillOwed(sold), 180000);
        // The bank is 0 after the round: 2 400,00 out and 1 800,00 in on 10.06, then the same
        // amounts the other way on 12.06.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 6, 12)).cents, 0);

        // Paid again, each invoice is settled once more; a second return of
        // a payment already returned reopens nothing beyond what was paid.
        QCOMPARE(c.bank().importStatement(paid.replace(":28C:1\n", ":28C:3\n").replace("S-0610", "S-0615"), QStringLiteral("0615"), 0).error,
                 QString());
        c.postDrafts();
        QCOMPARE(c.stillOwed(bought), 0);
        QCOMPARE(c.stillOwed(sold), 0);
    }

    // The supplier's bank returns a payment entered by hand: two payments of
    // 1 200,00 (invoices 11 and 12), then a return of 1 200,00. The return
    // undoes the payment its text names, else the latest; a return of
    // 1 000,00 of the 2 400,00 paid for invoice 13 reopens 1 000,00 of it.
    void returnOfAPaymentEnteredByHand_data()
    {
        // The amount is written the way its format has it, with a point for camt and a comma for
        // MT940, and the test later reads both with Money::parse. An empty owed list is not
        // "nothing owed": it selects the branch where the draft must wait for the user.
        QTest::addColumn<bool>("mt940");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("owed"); // what invoices 11, 12 and 13 ask after the return
        QTest::newRow("camt, named by its invoice") << false << "1200.00" << "RETURN ф-ра 11" << QStringList{"120000", "0", "0"};
        QTest::newRow("MT940, named by its invoice") << true << "1200,00" << "RETURN ф-ра 11" << QStringList{"120000", "0", "0"};
        // No invoice is named, so the date decides. Of the two payments of 1 200,00 the one for
        // invoice 12 is of 08.06 and the one for invoice 11 of 05.06, hence invoice 12 opens
        // again.
        QTest::newRow("camt, the latest of the two") << false << "1200.00" << "RETURN AC04" << QStringList{"0", "120000", "0"};
        QTest::newRow("MT940, the latest of the two") << true << "1200,00" << "RETURN AC04" << QStringList{"0", "120000", "0"};
        // The text names invoice 13, whose payment of 2 400,00 is the oldest of the three. 1
        // 000,00 of it open again and the other 1 400,00 stay settled. Without the name, in the
        // row below, the same amount goes to the latest payment, the one for invoice 12.
        QTest::newRow("camt, 1 000,00 of 2 400,00") << false << "1000.00" << "частично връщане ф-ра 13" << QStringList{"0", "0", "100000"};
        QTest::newRow("camt, 1 000,00 of the latest") << false << "1000.00" << "частично връщане" << QStringList{"0", "100000", "0"};
        QTest::newRow("MT940, 1 000,00 of 2 400,00") << true << "1000,00" << "частично връщане ф-ра 13" << QStringList{"0", "0", "100000"};
        // Sent back by the payee's bank (its reason given), a payment comes
        // back whole less what the banks kept: 1 195,00 reopens all 1 200,00.
        QTest::newRow("MT940, returned less 5,00") << true << "1195,00" << "RETURN AC04 ф-ра 11" << QStringList{"120000", "0", "0"};
        // Far short of any payment and the bank stating no charges, the
        // return is no payment less a fee: it waits for the user (no owed).
        QTest::newRow("MT940, 1 300,00 returned") << true << "1300,00" << "RETURN AC04" << QStringList{};
        // The same amount and invoice as the row above that reopens 1 000,00, but with the reason
        // code AC04. The code says the payment was sent back as a whole, and 1 400,00 missing is
        // too much for a fee, so the import must not choose between the two readings.
        QTest::newRow("MT940, 1 000,00 of 2 400,00 returned") << true << "1000,00" << "частично връщане AC04 ф-ра 13"
                                                              << QStringList{};
    }
    void returnOfAPaymentEnteredByHand()
    {
        QFETCH(bool, mt940);
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QFETCH(QStringList, owed);
        BankCompany c;
        QList<qint64> invoices;
        // Two invoices of 1 200,00 and one of 2 400,00. The equal pair makes the amount alone too
        // little to tell which payment came back.
        invoices << c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000011"), 100000, 20000, QDate(2026, 6, 1))
                 << c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000012"), 100000, 20000, QDate(2026, 6, 2))
                 << c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000013"), 200000, 40000, QDate(2026, 6, 3));
        // The payments are matched to the invoices by index. Their dates are deliberately not in
        // the order of entry: 05.06, 08.06 and 04.06. The one entered last is thus the oldest, so
        // "the latest" in the data rows can only come out right when it is judged by date and not
        // by document id.
        const QList<std::pair<QDate, qint64>> payments{{QDate(2026, 6, 5), 120000}, {QDate(2026, 6, 8), 120000}, {QDate(2026, 6, 4), 240000}};
        for (int i = 0; i < 3; ++i) {
            DocumentInput in;
            in.typeCode = QStringLiteral("БИ");
            in.date = payments[i].first;
            in.basis = QStringLiteral("Плащане");
            // The 1 ties the settlement to the first line of the document, the single line passed
            // to saveLines below. The invoice is addressed as "doc:" and its id, and the amount
            // equals the line's, so each payment closes its invoice whole.
            in.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(invoices[i]), Money{payments[i].second}, Money{}}};
            EntryLine line = entryLine(QStringLiteral("401"), QStringLiteral("503"), payments[i].second);
            line.partnerId = c.supplier;
            const IdResult hand = DocumentService(*c.db, QStringLiteral("Иван"), PostingAccounts::standard()).saveLines(in, {line}, true);
            QCOMPARE(hand.error, QString());
        }
        // Both forms describe the same event. The MT940 text marks it RD, the reversal of a debit,
        // so the amount is money in and the closing balance is that amount from an opening 0,00.
        // The camt entry has the amount without a minus and the flag for an undone movement.
        const QByteArray file = mt940
            ? QByteArray(":20:R1\n:25:" + ownIban.toLatin1() + "\n:28C:9\n:60F:C260611EUR0,00\n:61:2606120612RD" + amount.toLatin1()
                         + "NTRFNONREF\n:86:?20" + text.toUtf8() + "?31" + supplierIban.toLatin1() + "\n:62F:C260612EUR"
                         + amount.toLatin1() + "\n")
            : camt(QStringLiteral("S-0612"), {{amount, QStringLiteral("Доставчик ООД"), supplierIban, text, QStringLiteral("2026-06-12"), true}});
        const IdResult result = c.bank().importStatement(file, QStringLiteral("0612"), 0);
        QCOMPARE(result.error, QString());
        if (owed.isEmpty()) {
            const QString note = c.db->scalar(QStringLiteral("SELECT note FROM entries WHERE document_id = ?"), {result.id}).toString();
            QVERIFY2(note.contains(QStringLiteral("с %1 EUR по-малко от плащането от 2\u00A0400,00 EUR по ф-ра 0000000013")
                                       .arg((Money{240000} - *Money::parse(amount)).toString())),
                     qPrintable(note));
            // The draft must not be posted before the user has decided, and until then no invoice
            // may be open again.
            QVERIFY(!DocumentService(*c.db, QStringLiteral("Иван"), PostingAccounts::standard()).post(result.id).ok());
            for (const qint64 id : std::as_const(invoices))
                QCOMPARE(c.stillOwed(id), 0);
            return;
        }
        c.postDrafts();
        // Two amounts are kept apart: what the bank gave back and what the invoices ask again.
        // They are equal in all rows but the one returned 5,00 short, where 1 195,00 came back and
        // 1 200,00 are open.
        const qint64 returned = Money::parse(amount)->cents;
        QStringList still;
        qint64 reopened = 0;
        for (const qint64 id : std::as_const(invoices)) {
            still << QString::number(c.stillOwed(id));
            reopened += c.stillOwed(id);
        }
        QCOMPARE(still, owed);
        // Paid 4 800,00: the supplier is owed again what his invoices ask,
        // and what the banks kept of it is their fee.
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), -reopened);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.supplier), 0);
        // The difference is the fee on 629: 120000 less 119500 is 500 cents in the row returned
        // 5,00 short, and 0 in the others, where no fee may appear.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("629"), QDate(2026, 6, 30)).cents, reopened - returned);
    }

    // A payment of 1 200,00 for invoice 11 that the bank returned is not
    // reversed a second time: its storno is refused, naming the return, and
    // nothing is written; the return reversed first, the storno goes
    // through and the invoice is open once, for 1 200,00.
    void stornoOfAReturnedPaymentWaitsForTheReturn()
    {
        BankCompany c;
        const qint64 invoice =
            c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("0000000011"), 100000, 20000, QDate(2026, 6, 1));
        // The same service enters the payment, tries the storno and makes it at the end, while the
        // return goes through the bank import as it would in daily work.
        DocumentService documents(*c.db, QStringLiteral("Иван"), PostingAccounts::standard());
        DocumentInput in;
        in.typeCode = QStringLiteral("БИ");
        in.date = QDate(2026, 6, 5);
        in.basis = QStringLiteral("Плащане");
        in.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(invoice), Money{120000}, Money{}}};
        EntryLine line = entryLine(QStringLiteral("401"), QStringLiteral("503"), 120000);
        line.partnerId = c.supplier;
        const IdResult payment = documents.saveLines(in, {line}, true);
        QCOMPARE(payment.error, QString());
        // Money in from the supplier's IBAN with the invoice in the text. The import finds the
        // payment entered by hand above and undoes it, although no statement ever brought that
        // payment.
        const IdResult returned = c.bank().importStatement(
            camt(QStringLiteral("S-0612"), {{QStringLiteral("1200.00"), QStringLiteral("Доставчик ООД"), supplierIban,
                                             QStringLiteral("RETURN ф-ра 11"), QStringLiteral("2026-06-12"), true}}),
            QStringLiteral("0612"), 0);
        QCOMPARE(returned.error, QString());
        c.postDrafts();
        QCOMPARE(c.stillOwed(invoice), 120000);
        // Read after posting, since the refusal below quotes the return by its type and number.
        const QString reference = c.db->scalar(QStringLiteral("SELECT 'БИ ' || number FROM documents WHERE id = ?"),
                                               {returned.id}).toString();

        const qint64 before = c.count(QStringLiteral("documents"));
        // The bank's return has already put the 1 200,00 back on the invoice. A storno of the
        // payment on top of that would take the same payment off a second time, and the invoice
        // would ask 2 400,00. The message names the return, because that is the document the user
        // has to reverse first.
        QCOMPARE(documents.storno(payment.id, QDate(2026, 6, 15)).error,
                 QStringLiteral("Плащането по ф-ра 0000000011 вече е върнато от банката с %1 от 12.06.2026 и фактурата е "
                                "отново отворена. Сторнирайте първо връщането.")
                     .arg(reference));
        // The refusal must come before anything is written, so the number of documents, the
        // invoice, the supplier's 401 and the bank all have to stand exactly as they did.
        QCOMPARE(c.count(QStringLiteral("documents")), before);
        QCOMPARE(c.stillOwed(invoice), 120000);
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), -120000);
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 6, 30)).cents, 0);

        // The order matters. Reversing the return makes the payment valid again and the invoice
        // asks 0; reversing the payment then opens it for 1 200,00. The bank ends at 0 because
        // each of the four documents has its counterpart.
        QCOMPARE(documents.storno(returned.id, QDate(2026, 6, 15)).error, QString());
        QCOMPARE(c.stillOwed(invoice), 0);
        QCOMPARE(documents.storno(payment.id, QDate(2026, 6, 15)).error, QString());
        QCOMPARE(c.stillOwed(invoice), 120000);
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), -120000);
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 6, 30)).cents, 0);
    }

    // A payment entered by hand before the statement came is that
    // statement's movement: tied to it, the import books nothing twice.
    void paymentEnteredByHandIsNotBookedAgain_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("entered by hand first") << true;
        QTest::newRow("the statement alone") << false;
    }
    void paymentEnteredByHandIsNotBookedAgain()
    {
        QFETCH(bool, byHand);
        BankCompany c;
        // Gives the client the IBAN that the statement's entry carries, so that the partner is
        // found the same way whether or not the payment was entered by hand.
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.client});
        const qint64 sold = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000001"), 125000, 25000, QDate(2026, 6, 1));
        qint64 handId = 0;
        // The line is given no partner here; the settlement with the invoice is what ties the
        // payment to the client. The date and the amount are the same as those of the entry in the
        // statement, so the import has something to recognise it by.
        if (byHand) {
            DocumentInput in;
            in.typeCode = QStringLiteral("БИ");
            in.date = QDate(2026, 6, 15);
            in.basis = QStringLiteral("Плащане");
            in.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(sold), Money{150000}, Money{}}};
            const IdResult hand = DocumentService(*c.db, QStringLiteral("Иван"), PostingAccounts::standard())
                                      .saveLines(in, {entryLine(QStringLiteral("503"), QStringLiteral("411"), 150000)}, true);
            QCOMPARE(hand.error, QString());
            handId = hand.id;
        }
        // The replace moves the time stamp written as 2026-02-05 to the day of the movement, so
        // that the statement is dated like its entry and the reconciliation below speaks of June.
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0615"), {{QStringLiteral("1500.00"), QStringLiteral("Клиент ООД"), otherIban,
                                             QStringLiteral("Плащане по ф-ра 0000000001"), QStringLiteral("2026-06-15")}})
                .replace("2026-02-05T", "2026-06-15T"),
            QStringLiteral("0615.xml"), 0);
        QCOMPARE(result.error, QString());
        c.postDrafts();
        // 503 is 1 500,00, the client's 411 is 0 and the invoice is paid once.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 6, 30)).cents, 150000);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.client), 0);
        QCOMPARE(c.stillOwed(sold), 0);
        // Holds for both rows: when the payment was tied to the statement and not booked again,
        // the books alone explain the closing 1 500,00. A second booking would make books plus
        // drafts 3 000,00.
        const BankReconciliation r = c.bank().reconcile(QStringLiteral("503"));
        QCOMPARE(r.closing.cents, 150000);
        QCOMPARE(r.bookBalance + r.draftMovement, r.closing);
        // With the payment entered first, the import answers with the existing document's id in
        // place of a new one, there is still one bank document, and the audit line tells the user
        // that one movement had already been booked.
        if (byHand) {
            QCOMPARE(result.id, handId);
            QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE type_code = 'БИ'")).toInt(), 1);
            QVERIFY(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString()
                        .endsWith(QStringLiteral("; 1 вече осчетоводени")));
            // Tied once: the next day's statement of the same payment books it.
            const IdResult again = c.bank().importStatement(
                camt(QStringLiteral("S-0616"), {{QStringLiteral("1500.00"), QStringLiteral("Клиент ООД"), otherIban,
                                                 QStringLiteral("аванс"), QStringLiteral("2026-06-16")}}),
                QStringLiteral("0616.xml"), 0);
            QCOMPARE(again.error, QString());
            // The new payment has the same amount and client but names no invoice, and invoice 1
            // is already paid, so it is booked as a receipt on the client's 411 without one.
            QCOMPARE(c.lines(again.id), QStringList{"503/411 150000 Постъпление от Клиент ООД p+"});
        } else {
            QCOMPARE(c.lines(result.id), QStringList{"503/411 150000 Постъпление от Клиент ООД по ф-ра 0000000001 p+"});
        }
    }

    // The money of a card settlement booked before the statement came is the
    // acquirer's credit on it, not a second receipt.
    void cardSettlementOnTheStatement()
    {
        BankCompany c;
        const IdResult saved = c.cardAccount(QStringLiteral("5033"));
        QCOMPARE(saved.error, QString());
        // A card sale of 1 000,00 puts the money on the card account 5033 first. The settlement
        // can move no more than what lies there, so this line has to be booked before settlePos.
        loadLedger(*c.db, QStringLiteral("2026-06-15 МО 5033/411 1000,00 Клиент ООД\n"));
        // 1 000,00 less the fee of 17,50 is 982,50, the amount that the statement brings. The
        // import has to compare the credit with this net amount, since the gross appears nowhere
        // in the file.
        const IdResult settled = c.cash().settlePos(saved.id, QDate(2026, 6, 16), Money{100000}, Money{1750}, true);
        QCOMPARE(settled.error, QString());
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0616"), {{QStringLiteral("982.50"), QString(), QString(), QStringLiteral("POS SETTLEMENT 15.06.2026"),
                                             QStringLiteral("2026-06-16")}}),
            QStringLiteral("0616.xml"), 0);
        QCOMPARE(result.error, QString());
        // The import returns the settlement's own document, which shows that the credit was tied
        // to it and no second document was made.
        QCOMPARE(result.id, settled.id);
        c.postDrafts();
        // 503 is 982,50, as the statement says, and 411 has no line from it.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 6, 30)).cents, 98250);
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("629"), QDate(2026, 6, 30)).cents, 1750);
        // Looks at each bank document for a line that touches 411 on either side. The sale itself
        // also credits 411, but it is of another type and so is not counted.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                             "WHERE d.type_code = 'БИ' AND '411' IN (e.debit_code, e.credit_code)")).toInt(), 0);
    }

    // A sale of 30.06 for 1 500,00 paid by card (5033/411); the statement of
    // 03.07 brings the acquirer's 1 473,75 and is posted as proposed; then
    // the card settlement of 03.07 (1 500,00, fee 26,25) is entered. The
    // money is in 503 once: 503 = 1 473,75, 5033 = 0, 629 = 26,25, and
    // 411 keeps no line without a partner. A credit without the acquirer's
    // words waits on 411 until the settlement moves it to the card account.
    void cardSettlementAfterTheStatement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("proposed");
        // The text names a POS settlement, and that is enough to book the money straight from the
        // card account, which leaves only the fee of 26,25 on it. The next row has neither name
        // nor such words and goes to 411 as not recognised.
        QTest::newRow("the acquirer's credit") << "BORICA AD, POS SETTLEMENT 30.06.2026"
                                               << "503/5033 147375 Постъпление от плащания с карти · ПОС терминал p-";
        QTest::newRow("a credit the import could not tell")
            << "НАРЕЖДАНЕ 30.06.2026" << "503/411 147375 Неразпознато постъпление p-";
    }
    void cardSettlementAfterTheStatement()
    {
        QFETCH(QString, text);
        QFETCH(QString, proposed);
        BankCompany c;
        const IdResult card = c.cardAccount(QStringLiteral("5033"));
        QCOMPARE(card.error, QString());
        loadLedger(*c.db, QStringLiteral("2026-06-30 МО 5033/411 1 500,00 Клиент ООД"));
        const IdResult imported = c.bank().importStatement(
            camt(QStringLiteral("S-0703"), {{QStringLiteral("1473.75"), QString(), QString(), text, QStringLiteral("2026-07-03")}})
                .replace("2026-02-05T", "2026-07-03T"),
            QStringLiteral("0703.xml"), 0);
        QCOMPARE(imported.error, QString());
        QCOMPARE(c.lines(imported.id), QStringList{proposed});
        // The proposal is posted as it stands, so in the second row the 1 473,75 are really on 411
        // when the settlement comes. This is what the settlement has to find and move.
        c.postDrafts();
        // The net amount is in 503 already, so the settlement must not bring it a second time. In
        // the first row just the fee remains to be taken from 5033: 1 500,00 less 1 473,75 less
        // 26,25 is 0. In the second the receipt has first to leave 411 for the card account.
        const IdResult settled = c.cash().settlePos(card.id, QDate(2026, 7, 3), Money{150000}, Money{2625}, true);
        QCOMPARE(settled.error, QString());
        const Ledger ledger(*c.db);
        QCOMPARE(ledger.balance(QStringLiteral("503"), QDate(2026, 7, 31)).cents, 147375);
        QCOMPARE(ledger.balance(QStringLiteral("5033"), QDate(2026, 7, 31)).cents, 0);
        QCOMPARE(ledger.balance(QStringLiteral("629"), QDate(2026, 7, 31)).cents, 2625);
        // Adds up the lines on 411 that have no partner, debits as plus and credits as minus. A
        // receipt that was moved away may leave a line and its opposite, so the sum is compared
        // and not the number of lines. COALESCE gives 0 when there is no such line, as SUM over
        // nothing is NULL.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = '411' THEN amount_cents ELSE -amount_cents END), 0) "
                                             "FROM entries WHERE '411' IN (debit_code, credit_code) AND partner_id IS NULL"))
                     .toLongLong(),
                 0);
        // The same settlement again finds nothing left on the card account.
        QCOMPARE(c.cash().settlePos(card.id, QDate(2026, 7, 3), Money{150000}, Money{2625}, true).error,
                 QStringLiteral("По „ПОС терминал“ към 03.07.2026 има 0,00 EUR плащания с карти, а се отчитат 1\u00A0500,00 EUR."));
    }

    // Only pay goes to 421. A transfer to an employee's IBAN whose text
    // names a trip or an accountable sum, or that nothing owed on 421
    // covers, is an accountable sum on 422 in the employee's name (КТ чл.
    // 215); money back is a returned accountable sum while one is owed.
    void transfersToAnEmployee_data()
    {
        // Minus is money to the employee, plus is money from the employee. The line column holds
        // accounts, cents and note in the form the query in the test builds, so all three are
        // compared in one string.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("before"); // a posted line of the employee, "421/503 100000" or empty
        QTest::addColumn<QString>("line");
        QTest::newRow("travel money") << "-300.00" << "Аванс командировка Варна 12-14.03.2026" << QString()
                                      << "422/503 30000 Подотчетна сума на Петър Петров: Аванс командировка Варна 12-14.03.2026";
        // Nothing is owed on 421 in this row, and yet the money goes there, since the text names a
        // salary. So the words are looked at before the balance.
        QTest::newRow("a salary advance") << "-300.00" << "Аванс заплата 03.2026" << QString()
                                          << "421/503 30000 Изплатено на Петър Петров: Аванс заплата 03.2026";
        // The text "Превод" says nothing about the purpose, so the balance decides: 1 000,00 of
        // pay are owed and cover the 300,00. The row below has the same amount and text with
        // nothing owed, and the same transfer goes to 422.
        QTest::newRow("pay owed") << "-300.00" << "Превод" << "6020/421 100000"
                                  << "421/503 30000 Изплатено на Петър Петров: Превод";
        QTest::newRow("nothing owed") << "-300.00" << "Превод" << QString()
                                      << "422/503 30000 Подотчетна сума на Петър Петров: Превод";
        // The employee still holds 300,00 on 422, so the 50,00 lower that sum. The next row has
        // the same entry with nothing open on 422, and it is booked as pay given back.
        QTest::newRow("an accountable sum returned") << "50.00" << "Остатък" << "422/503 30000"
                                                     << "503/422 5000 Върната подотчетна сума от Петър Петров: Остатък";
        QTest::newRow("pay returned") << "50.00" << "Остатък" << QString()
                                      << "503/421 5000 Възстановена сума от Петър Петров: Остатък";
    }
    void transfersToAnEmployee()
    {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QFETCH(QString, before);
        QFETCH(QString, line);
        BankCompany c;
        ensureAccount(*c.db, QStringLiteral("421"));
        ensureAccount(*c.db, QStringLiteral("6020"));
        const QString iban = QStringLiteral("BG72UNCR70001522734456");
        c.db->exec(QStringLiteral("INSERT INTO employees (name, hired_on, salary_cents, iban) VALUES ('Петър Петров', '2026-01-05', "
                                  "200000, ?)"),
                   {iban});
        const qint64 employee = c.db->scalar(QStringLiteral("SELECT MAX(id) FROM employees")).toLongLong();
        if (!before.isEmpty()) {
            // 422 is asked for here just in the row whose earlier line is booked on it, because
            // that line is saved before the import runs.
            if (before.startsWith(QLatin1String("422")))
                QCOMPARE(ReceivablesService(*c.db, QStringLiteral("Иван")).ensureAccountableAccount().error, QString());
            // Takes "422/503 30000" apart: the blank separates accounts from cents and the slash
            // separates debit from credit, so the entry becomes Дт 422 / Кт 503 for 300,00.
            const QStringList parts = before.split(QLatin1Char(' '));
            EntryLine e = entryLine(parts.at(0).section(QLatin1Char('/'), 0, 0), parts.at(0).section(QLatin1Char('/'), 1, 1),
                                    parts.at(1).toLongLong());
            // The balance on 421 and 422 is looked up for a person. Without the employee on this
            // line, the earlier booking would not count as the employee's and the import would
            // decide as if nothing were owed.
            e.employeeId = employee;
            DocumentInput in;
            in.typeCode = QStringLiteral("МО");
            in.date = QDate(2026, 3, 2);
            QCOMPARE(c.service().saveLines(in, {e}, true).error, QString());
        }
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0310"), {{amount, QStringLiteral("Петър Петров"), iban, text, QStringLiteral("2026-03-10")}})
                .replace("2026-02-05T", "2026-03-10T"),
            QStringLiteral("0310.xml"), 0);
        QCOMPARE(result.error, QString());
        // The query also asks for the employee's id, so a line with the right accounts but without
        // the employee gives an empty string and fails.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT debit_code || '/' || credit_code || ' ' || amount_cents || ' ' || note FROM entries "
                                             "WHERE document_id = ? AND employee_id = ?"),
                              {result.id, employee})
                     .toString(),
                 line);
        c.postDrafts();
    }

    // One payment for several invoices of a client settles each one it
    // names, in the order written, as far as its amount goes.
    void onePaymentForSeveralInvoices_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("settled");
        QTest::addColumn<QString>("note");
        // Invoice 3 is 360,00 and invoice 5 is 600,00, together the 960,00 paid.
        QTest::newRow("both in full") << "960.00" << "ф-ри 3 и 5" << QStringList{"0000000003 36000", "0000000005 60000"}
                                      << "Постъпление от Клиент ООД по ф-ри 0000000003, 0000000005";
        // The order in the text decides, not the number or the age of the invoice. Invoice 5 comes
        // first and takes all 500,00 of its 600,00; nothing is left for invoice 3, which then gets
        // no settlement and is not named in the note.
        QTest::newRow("the second in part") << "500.00" << "ф-ри 5 и 3" << QStringList{"0000000005 50000"}
                                            << "Постъпление от Клиент ООД по ф-ра 0000000005";
        // 360,00 go to invoice 3 and the remaining 340,00 to invoice 5.
        QTest::newRow("the first, then part of the second") << "700.00" << "ф-ри 3 и 5"
                                                            << QStringList{"0000000003 36000", "0000000005 34000"}
                                                            << "Постъпление от Клиент ООД по ф-ри 0000000003, 0000000005";
        // After 360,00 and 600,00 there remain 420,00, half of the 840,00 that invoice 7 asks.
        QTest::newRow("three named, two and a half paid") << "1380.00" << "ф-ри 3, 5 и 7"
                                                          << QStringList{"0000000003 36000", "0000000005 60000", "0000000007 42000"}
                                                          << "Постъпление от Клиент ООД по ф-ри 0000000003, 0000000005, 0000000007";
        // The number and the date stand together with a slash between them. The 12 in front is the
        // invoice; 03 and 12 in the date must not be read as numbers, though invoices 3 and 12
        // both exist. 1 440,00 is invoice 12 in full.
        QTest::newRow("one with its date") << "1440.00" << "№12/03.12.2026Г." << QStringList{"0000000012 144000"}
                                           << "Постъпление от Клиент ООД по ф-ра 0000000012";
    }
    void onePaymentForSeveralInvoices()
    {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QFETCH(QStringList, settled);
        QFETCH(QString, note);
        BankCompany c;
        // Invoice k asks 100,00 times k plus 20 % tax, that is 120,00 times k, so invoice 3 is
        // 360,00 and invoice 12 is 1 440,00. The numbers are padded with zeros to ten digits. With
        // all of 1 to 12 present, a digit read from the wrong place in the text would find a real
        // invoice and show up as a settlement.
        for (int k = 1; k <= 12; ++k)
            c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("%1").arg(k, 10, 10, QLatin1Char('0')), 10000 * k, 2000 * k,
                      QDate(2026, 12, 1));
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-1210"), {{amount, QStringLiteral("Клиент ООД"), QString(), text, QStringLiteral("2026-12-10")}}),
            QStringLiteral("1210.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.settled(), settled);
        // However many invoices are settled, the money is one line of the whole amount in the
        // entry; the split is kept in the settlements.
        QCOMPARE(c.lines(result.id), QStringList{QStringLiteral("503/411 %1 %2 p+").arg(Money::parse(amount)->cents).arg(note)});
        c.postDrafts();
    }

    // A client's 960,00 for invoices 3 and 5 (360,00 + 600,00) of which the
    // bank takes back the part its text names: 600,00 for invoice 5 reopens
    // invoice 5 alone, 360,00 for invoice 3 invoice 3 alone.
    void partOfAPaymentForTwoInvoicesReversed_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("owed"); // what invoices 3 and 5 ask after the reversal
        QTest::newRow("600,00 for invoice 5") << "-600.00" << "REVERSAL ф-ра 5" << QStringList{"0", "60000"};
        QTest::newRow("360,00 for invoice 3") << "-360.00" << "REVERSAL ф-ра 3" << QStringList{"36000", "0"};
        // With no invoice named, the amount is that of the whole payment, so each invoice gets
        // back its own share of it: 360,00 and 600,00.
        QTest::newRow("960,00, both") << "-960.00" << "REVERSAL" << QStringList{"36000", "60000"};
    }
    void partOfAPaymentForTwoInvoicesReversed()
    {
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QFETCH(QStringList, owed);
        BankCompany c;
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.client});
        // 300,00 plus 60,00 is 360,00, and the next invoice is 500,00 plus 100,00, 600,00. The two
        // shares differ, so a reversal laid on the wrong invoice cannot pass.
        const qint64 third = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000003"), 30000, 6000, QDate(2026, 12, 1));
        const qint64 fifth = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000005"), 50000, 10000, QDate(2026, 12, 1));
        QCOMPARE(c.bank().importStatement(camt(QStringLiteral("S-1210"), {{QStringLiteral("960.00"), QStringLiteral("Клиент ООД"),
                                                                          otherIban, QStringLiteral("ф-ри 3 и 5"),
                                                                          QStringLiteral("2026-12-10")}}),
                                          QStringLiteral("1210.xml"), 0).error,
                 QString());
        c.postDrafts();
        QCOMPARE(c.stillOwed(third), 0);
        QCOMPARE(c.stillOwed(fifth), 0);
        QCOMPARE(c.bank().importStatement(camt(QStringLiteral("S-1214"), {{amount, QStringLiteral("Клиент ООД"), otherIban, text,
                                                                          QStringLiteral("2026-12-14"), true}}),
                                          QStringLiteral("1214.xml"), 0).error,
                 QString());
        c.postDrafts();
        // The amount in the row is negative, so the minus turns it into the debit the client is
        // left with: -600,00 taken back makes 60000 owed on 411. The two invoices together must
        // ask the same sum.
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.client), -Money::parse(amount)->cents);
        QCOMPARE((QStringList{QString::number(c.stillOwed(third)), QString::number(c.stillOwed(fifth))}), owed);
    }

    // A client pays invoice 21 of 1 200,00 on 10.06 and gets a credit note
    // of 300,00 for it: the invoice asks 900,00 and stands paid 300,00 over.
    // The refund of 15.06 goes back on the client's 411 (Дт 411 / Кт 503),
    // not on 401. On 20.06 the bank takes back the 1 200,00: the client owes
    // 1 200,00 again, 900,00 of it on invoice 21 and the 300,00 refunded.
    void reversedCreditAfterACreditNote()
    {
        BankCompany c;
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.client});
        const qint64 sold = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000021"), 100000, 20000, QDate(2026, 6, 1));
        // Imports a statement of one entry and posts it at once, because each later step builds on
        // posted payments. The id names both the statement and its file, so no two of the three
        // are taken for the same statement.
        const auto import = [&](const QString &id, const CamtEntry &entry) {
            const IdResult result = c.bank().importStatement(camt(id, {entry}), id + QStringLiteral(".xml"), 0);
            QCOMPARE(result.error, QString());
            c.postDrafts();
        };
        import(QStringLiteral("S-0610"), {QStringLiteral("1200.00"), QStringLiteral("Клиент ООД"), otherIban,
                                          QStringLiteral("ф-ра 21"), QStringLiteral("2026-06-10")});
        QCOMPARE(c.stillOwed(sold), 0);
        // The amounts of a credit note are negative, and the last argument ties it to the invoice
        // it corrects. The empty currency and the two zeros in between mean that there is no
        // amount in foreign money.
        c.invoice(QStringLiteral("КИ"), c.client, QStringLiteral("0000000022"), -25000, -5000,
                                      QDate(2026, 6, 12), QString(), 0, 0, sold);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.client), -30000);
        // The negative figure is the overpayment: the invoice now asks 900,00 against 1 200,00
        // paid. It equals the client's balance on 411, so the books and the settlements tell the
        // same.
        QCOMPARE(c.stillOwed(sold), -30000);
        import(QStringLiteral("S-0615"), {QStringLiteral("-300.00"), QStringLiteral("Клиент ООД"), otherIban,
                                          QStringLiteral("възстановяване по КИ 22"), QStringLiteral("2026-06-15")});
        // The lambda gives back no id, so the refund's document is found as the newest bank
        // document. Its text names credit note 22, while the line names invoice 21: the note leads
        // to the invoice it corrects, and the overpayment lies there.
        QCOMPARE(c.lines(c.db->scalar(QStringLiteral("SELECT MAX(id) FROM documents WHERE type_code = 'БИ'")).toLongLong()),
                 QStringList{"411/503 30000 Възстановено на Клиент ООД по ф-ра 0000000021 p+"});
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.client), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.client), 0);
        QCOMPARE(c.stillOwed(sold), 0);
        import(QStringLiteral("S-0620"), {QStringLiteral("-1200.00"), QStringLiteral("Клиент ООД"), otherIban,
                                          QStringLiteral("REVERSAL"), QStringLiteral("2026-06-20"), true});
        // On 411 the steps are 1 200,00 invoiced, 1 200,00 received, 300,00 credited, 300,00
        // refunded and 1 200,00 taken back, which leaves 1 200,00. The invoice asks no more than
        // the 900,00 it is worth after the credit note; the other 300,00 are owed on the account
        // without belonging to it.
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.client), 120000);
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.client), 0);
        QCOMPARE(c.stillOwed(sold), 90000);
        // Received, refunded and taken back: the bank ends 300,00 below zero, the refund that was
        // really paid out.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 6, 20)).cents, 120000 - 30000 - 120000);
    }

    // Invoice 21 of 1 200,00 paid, then credit note 22 of 300,00: the client
    // stands 300,00 overpaid. A refund that names the credit note is found
    // by it; one larger than the overpayment refunds the 300,00 and leaves
    // the rest waiting for its account, so the draft does not post as it is.
    void refundsOfAnOverpaidInvoice_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("owed");     // what invoice 21 still asks
        QTest::addColumn<QString>("posting"); // the refusal of the draft, if any
        // 250,00 of the 300,00 overpaid go back, so the invoice stays 50,00 over, which is -5000.
        QTest::newRow("named by the credit note") << "-250.00"
                                                 << QStringList{"411/503 25000 Възстановено на Клиент ООД по ф-ра 0000000021 p+"}
                                                 << qint64(-5000) << QString();
        // 300,00 of the 500,00 close the overpayment on 411, and the 200,00 over it go to a line
        // of their own on 401 that says why they were not placed. The owed value of this row is
        // not compared, as the test looks at the invoice only where the draft posts.
        QTest::newRow("larger than the overpayment")
            << "-500.00"
            << QStringList{"411/503 30000 Възстановено на Клиент ООД по ф-ра 0000000021 p+",
                           "401/503 20000 Неразпознато плащане: 200,00 EUR над надплатеното на Клиент ООД по ф-ра 0000000021 p-"}
            << qint64(0)
            << QStringLiteral("Неразпознато плащане за 200,00 EUR: изберете сметката или доставчика, по които е, преди да осчетоводите.");
    }
    void refundsOfAnOverpaidInvoice()
    {
        QFETCH(QString, amount);
        QFETCH(QStringList, lines);
        QFETCH(qint64, owed);
        QFETCH(QString, posting);
        BankCompany c;
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.client});
        const qint64 sold = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000021"), 100000, 20000, QDate(2026, 6, 1));
        QVERIFY(c.bank().importStatement(camt(QStringLiteral("S-0610"), {{QStringLiteral("1200.00"), QStringLiteral("Клиент ООД"),
                                                                          otherIban, QStringLiteral("ф-ра 21"),
                                                                          QStringLiteral("2026-06-10")}}),
                                         QStringLiteral("a.xml"), 0)
                    .ok());
        c.postDrafts();
        c.invoice(QStringLiteral("КИ"), c.client, QStringLiteral("0000000022"), -25000, -5000, QDate(2026, 6, 12), QString(), 0, 0,
                  sold);
        const IdResult refund = c.bank().importStatement(
            camt(QStringLiteral("S-0615"), {{amount, QStringLiteral("Клиент ООД"), otherIban, QStringLiteral("възстановяване по КИ 22"),
                                             QStringLiteral("2026-06-15")}}),
            QStringLiteral("b.xml"), 0);
        QCOMPARE(refund.error, QString());
        QCOMPARE(c.lines(refund.id), lines);
        // One comparison covers both cases: an empty text expects the posting to go through, any
        // other text expects exactly that refusal. The amount in the refusal is the unplaced part,
        // 200,00, and not the whole 500,00.
        QCOMPARE(DocumentService(*c.db, QStringLiteral("Иван"), PostingAccounts::standard()).post(refund.id).error, posting);
        if (posting.isEmpty())
            QCOMPARE(c.stillOwed(sold), owed);
    }

    // A company that keeps its clients on a sub-account of 411 is paid on it:
    // the invoice is settled and neither account is left with a balance.
    void paymentOnTheInvoicesSubAccount()
    {
        BankCompany c;
        ensureAccount(*c.db, QStringLiteral("4111"));
        // Has to be set before the invoice is made, since the invoice is what puts the receivable
        // on 4111. The import is told nothing about the sub-account and has to take it from the
        // invoice it settles.
        c.receivableAccount = QStringLiteral("4111");
        const qint64 sold = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000007"), 100000, 20000, QDate(2026, 3, 2));
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0310"), {{QStringLiteral("1200.00"), QStringLiteral("Клиент ООД"), QString(),
                                             QStringLiteral("ф-ра 7"), QStringLiteral("2026-03-10")}}),
            QStringLiteral("0310.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{"503/4111 120000 Постъпление от Клиент ООД по ф-ра 0000000007 p+"});
        c.postDrafts();
        // Both accounts are checked. A payment booked on 411 would leave 1 200,00 in debit on 4111
        // and the same in credit on 411, with the invoice shown as paid.
        QCOMPARE(c.partnerBalance(QStringLiteral("4111"), c.client), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), c.client), 0);
        QCOMPARE(c.stillOwed(sold), 0);
    }

    // Interest the bank paid goes to 721, interest it charged to 621, its fee
    // to 629; a payment with no payee and no rule waits for its account.
    void interestAndUnknownPayments()
    {
        BankCompany c;
        // The first two entries both begin with "Лихва", so the sign has to separate them: 3,47 in
        // is income on 721, 12,50 out is an expense on 621. The third is told by "Такса" and gets
        // the general note for bank charges, while the interest lines keep the bank's own text.
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S-0630"), {{QStringLiteral("3.47"), QString(), QString(), QStringLiteral("Лихва по разплащателна сметка 06.2026"),
                                             QStringLiteral("2026-06-30")},
                                            {QStringLiteral("-12.50"), QString(), QString(), QStringLiteral("Лихва по овърдрафт 06.2026"),
                                             QStringLiteral("2026-06-30")},
                                            {QStringLiteral("-4.20"), QString(), QString(), QStringLiteral("Такса поддръжка"),
                                             QStringLiteral("2026-06-30")}}),
            QStringLiteral("0630.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), (QStringList{"503/721 347 Лихва по разплащателна сметка 06.2026 p-",
                                                  "621/503 1250 Лихва по овърдрафт 06.2026 p-", "629/503 420 Банкови такси p-"}));
        c.postDrafts();
        // An income account stands in credit, which Ledger gives as a negative number, hence -347
        // against the positive 1250 of the expense.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("721"), QDate(2026, 6, 30)).cents, -347);
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("621"), QDate(2026, 6, 30)).cents, 1250);

        // The text in :86: has no ?20 or ?31 parts, so there is neither a name nor an account to
        // go by. It does begin with "Доставчик", but one common word must not be enough to pick
        // the supplier.
        const QByteArray rent = ":20:RENT\n:25:" + ownIban.toLatin1() + "\n:28C:7\n:60F:C261201EUR1000,00\n"
                                ":61:2612151215D250,00NTRFNONREF\n:86:Доставчик наем 12.2026\n:62F:C261215EUR750,00\n";
        const IdResult unknown = c.bank().importStatement(rent, QStringLiteral("rent.sta"), 0);
        QCOMPARE(unknown.error, QString());
        QCOMPARE(c.lines(unknown.id), QStringList{"401/503 25000 Неразпознато плащане p-"});
        DocumentService documents(*c.db, QStringLiteral("Иван"), PostingAccounts::standard());
        // The line stands on 401 without a partner, a debt of nobody, so posting is refused until
        // the user chooses. The refusal names the amount to help find the line.
        QCOMPARE(documents.post(unknown.id).error,
                 QStringLiteral("Неразпознато плащане за 250,00 EUR: изберете сметката или доставчика, по които е, преди да осчетоводите."));
        // Still the 4,20 of the statement for June. A payment that is not understood must not slip
        // into the bank charges.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("629"), QDate(2026, 12, 31)).cents, 420);
        // Named to its supplier, it posts.
        c.db->exec(QStringLiteral("UPDATE entries SET partner_id = ? WHERE document_id = ?"), {c.supplier, unknown.id});
        QCOMPARE(documents.post(unknown.id).error, QString());
        QCOMPARE(c.partnerBalance(QStringLiteral("401"), c.supplier), 25000);
    }

    // The direction of the money puts the bank on its side; a rule names only
    // the account across from it.
    void rulesGiveTheCounterAccount_data()
    {
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("line");
        // 5,00 out: the bank is credited, and the rule's 629 takes the debit. In the row below the
        // same rule meets money in, for instance a fee given back, and 629 moves to the credit
        // side although the rule has it as debit.
        QTest::newRow("debit rule, money out") << "629" << "" << "-5,00" << "629/503 500";
        QTest::newRow("debit rule, money in") << "629" << "" << "5,00" << "503/629 500";
        QTest::newRow("credit rule, money in") << "" << "721" << "5,00" << "503/721 500";
        QTest::newRow("credit rule, money out") << "" << "721" << "-5,00" << "721/503 500";
        // A rule with both accounts gives the one on the side across from the bank: money in
        // debits 503, so the credit account 721 is used; money out credits 503, so the debit
        // account 629 is used.
        QTest::newRow("both, money in") << "629" << "721" << "5,00" << "503/721 500";
        QTest::newRow("both, money out") << "629" << "721" << "-5,00" << "629/503 500";
        // Money out would take the rule's debit account, but that is the bank itself, and an entry
        // of 503 against 503 would move nothing. The other account of the rule is used instead.
        QTest::newRow("bank in the rule") << "503" << "721" << "-5,00" << "721/503 500";
    }
    void rulesGiveTheCounterAccount()
    {
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(QString, amount);
        QFETCH(QString, line);
        BankCompany c;
        // Clears the rules that are there already, so that the one inserted below is the only one
        // that can match the text.
        c.db->exec(QStringLiteral("DELETE FROM posting_rules"));
        // The rule holds "лихва" in small letters and the statement writes "ЛИХВА", so the match
        // must disregard case for Cyrillic too. An empty column of the data row is stored as NULL,
        // which is how a rule leaves a side open. The line takes its note from the rule and not
        // from the bank's text.
        c.db->exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) VALUES ('bank_text', 'лихва', ?, ?, 'Лихва')"),
                   {debit.isEmpty() ? QVariant() : QVariant(debit), credit.isEmpty() ? QVariant() : QVariant(credit)});
        const IdResult result = c.bank().importStatement(csv({QStringLiteral("01.02.2026;%1;;;ЛИХВА за януари").arg(amount)}),
                                                         QStringLiteral("x.csv"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{line + QStringLiteral(" Лихва p-")});
    }

    // Tries one kind of unusable statement after another on the same company. The counts at the
    // end cover all of them: none may leave a statement record or a document behind, or a
    // corrected file could later be refused as already imported.
    void importRefusals()
    {
        BankCompany c;
        // The account is the company's own, so the currency alone is the reason for the refusal.
        // The amounts are written "0," and "5,", with no digits after the comma.
        const QByteArray usd = ":20:R\n:25:" + ownIban.toLatin1() + "\n:60F:C260101USD0,\n:61:260105C5,NTRFX\n:62F:C260131USD5,\n";
        QCOMPARE(c.bank().importStatement(usd, QStringLiteral("a.sta"), 0).error,
                 QStringLiteral("Извлечението е във валута USD; поддържат се извлечения в EUR."));
        const QByteArray foreignIban = ":20:R\n:25:" + otherIban.toLatin1() + "\n:60F:C260101EUR0,\n:61:260105C5,NTRFX\n:62F:C260131EUR5,\n";
        QCOMPARE(c.bank().importStatement(foreignIban, QStringLiteral("a.sta"), 0).error,
                 QStringLiteral("Сметка BG77 STSA 9300 1525 4657 12 не е регистрирана във фирмата."));
        QCOMPARE(c.bank().importStatement(csv({QStringLiteral("01.02.2026;0,00;;;")}), QStringLiteral("z.csv"), 0).error,
                 QStringLiteral("Извлечението няма движения."));
        // A CSV file names no currency: an account kept in dollars refuses it.
        c.db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES ('5032', 'Сметка в USD', 'active')"));
        c.db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, currency) VALUES ('bank', 'Доларова', '5032', 'USD')"));
        // Passing the account's id sends the file to that account. The refusal names the account
        // and its currency, because the file itself has no currency that could be quoted.
        const qint64 dollars = c.db->scalar(QStringLiteral("SELECT id FROM cash_accounts WHERE account_code = '5032'")).toLongLong();
        QCOMPARE(c.bank().importStatement(csv({QStringLiteral("01.02.2026;5,00;;;")}), QStringLiteral("u.csv"), dollars).error,
                 QStringLiteral("Сметка „Доларова“ е във валута USD; поддържат се извлечения в EUR."));
        QCOMPARE(c.count(QStringLiteral("bank_statements")), 0);
        QCOMPARE(c.count(QStringLiteral("documents")), 0);
    }

    // A movement of 0,00 is left out next to real ones, but a statement of nothing else is
    // refused. Calls importCamt directly, without the step that recognises the format.
    void zeroMovementsAreSkipped()
    {
        BankCompany c;
        // A statement cut down to the least: no side and no currency on the entries, and the zero
        // entry has no date. The 5.00 without a side are taken as money in. The document gets the
        // entry's own date, 09.02, and not the 10.02 of the closing balance. The local name hides
        // the camt() helper within this test.
        const QByteArray camt = "<Document><BkToCstmrStmt><Stmt><Id>S1</Id>"
                                "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt>5.00</Amt><Dt><Dt>2026-02-10</Dt></Dt></Bal>"
                                "<Ntry><Amt>0.00</Amt></Ntry><Ntry><Amt>5.00</Amt><BookgDt><Dt>2026-02-09</Dt></BookgDt></Ntry>"
                                "</Stmt></BkToCstmrStmt></Document>";
        const IdResult result = c.bank().importCamt(camt, QStringLiteral("s.xml"));
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{QStringLiteral("503/411 500 Неразпознато постъпление p-")});
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {result.id}).toString(),
                 QStringLiteral("2026-02-09"));
        // The new id keeps the statement from being refused as a repeated one, which would hide
        // the refusal looked for. The pattern reaches as far as "<Book" so that only the entry
        // becomes 0; the closing balance has the same amount but no booking date after it.
        const QByteArray onlyZero = QByteArray(camt).replace("<Id>S1</Id>", "<Id>S2</Id>").replace("<Amt>5.00</Amt><Book", "<Amt>0</Amt><Book");
        QCOMPARE(c.bank().importCamt(onlyZero, QStringLiteral("s.xml")).error, QStringLiteral("Извлечението няма движения."));
    }

    // A client abroad pays a dollar invoice into the euro account. Near
    // enough to what it asks, the payment is linked to the invoice and
    // settles what it is worth; one far off stays with the partner, naming
    // the invoice.
    void euroPaymentOfACurrencyInvoice_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("lines");
        // Here the settlement keeps both currencies: "90000 fx 99001" is 900,00 EUR that pay
        // 990,01 USD. The invoice's own rate is its two totals, 1 000,00 USD for 909,08 EUR, so
        // 900,00 / 909,08 of 1 000,00 is 990,01 and not the 990,00 that 1,10 would give. In the
        // same way 450,00 EUR give 495,01.
        QTest::addColumn<QStringList>("settled");
        QTest::addColumn<qint64>("owes"); // 411 of the client abroad once posted
        // With no rate of the day the invoice's own rate holds: 900,00 EUR
        // pay 990,01 USD of it, and 9,08 EUR stay owed.
        QTest::newRow("at the invoice's own rate")
            << "900.00"
            << QStringList{"503/411 90000 Постъпление от Client Inc. по ф-ра 0000000001: 990,01 USD p+",
                           "503/411 12000 Постъпление от Клиент ООД p+"}
            << QStringList{"0000000001 90000 fx 99001"} << 908ll;
        // A part of it, 450,00 EUR, pays 495,01 USD at that rate and leaves
        // the rest owed, 459,08 EUR.
        QTest::newRow("a part of it")
            << "450.00"
            << QStringList{"503/411 45000 Постъпление от Client Inc. по ф-ра 0000000001: 495,01 USD p+",
                           "503/411 12000 Постъпление от Клиент ООД p+"}
            << QStringList{"0000000001 45000 fx 49501"} << 45908ll;
    }
    void euroPaymentOfACurrencyInvoice()
    {
        // Only the amount is fetched here. QTEST compares with a column of the data table by its
        // name, so lines and settled need no variable of their own.
        QFETCH(QString, amount);
        BankCompany c;
        const qint64 abroad = partnerId(*c.db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        // 833,33 + 20 % = 1 000,00 USD at 1,10: 757,57 + 151,51 = 909,08.
        c.invoice(QStringLiteral("ФА"), abroad, QStringLiteral("0000000001"), 75757, 15151, QDate(2026, 1, 15),
                  QStringLiteral("USD"), 83333, 16667);
        // The second entry is from a home client with no invoice in its text. It shows that the
        // currency of the first payment has no effect on the entry next to it: 120,00 go to the
        // client's 411 and settle nothing.
        const QByteArray file = camt(QStringLiteral("ST-0205"),
                                     {{amount, QStringLiteral("Client Inc."), QString(), QStringLiteral("Invoice 0000000001")},
                                      {QStringLiteral("120.00"), QStringLiteral("Клиент ООД"), QString(), QStringLiteral("за услуги")}});
        const IdResult result = c.bank().importStatement(file, QStringLiteral("feb.xml"), 0);
        QCOMPARE(result.error, QString());
        QTEST(c.lines(result.id), "lines");
        QTEST(c.settled(), "settled");
        c.postDrafts();
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 2, 5)).cents, Money::parse(amount)->cents + 12000);
        QFETCH(qint64, owes);
        // Everything on 411 for this partner, debits as plus: the invoice's 909,08 less the
        // payment, 9,08 after 900,00 and 459,08 after 450,00. No exchange difference may be added,
        // as no rate but the invoice's own is known.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT SUM(CASE WHEN debit_code = '411' THEN amount_cents ELSE -amount_cents END) "
                                             "FROM entries WHERE partner_id = ? AND '411' IN (debit_code, credit_code)"), {abroad})
                     .toLongLong(), owes);
    }

    // A sale of 05.03 to a US client for 1 000,00 USD at 1,16 (862,07 EUR),
    // the rate of 20.03 still 1,16. A euro payment settles at most the
    // invoice at the day's rate, and only a change of the settled part's
    // value is an exchange difference (МСС 21.28): 896,55 EUR (1 040,00 USD)
    // pay it and leave 34,48 overpaid on the client; 827,59 EUR (960,00 USD)
    // leave 40,00 USD (34,48 EUR) owed. 850,00 EUR the bank converted from
    // the client's 1 000,00 USD pay it whole at a loss of 12,07.
    void currencyInvoiceSettledAtTheDaysRate_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("instructed"); // the client's dollars, where the bank converted them
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("owesFx");
        QTest::addColumn<qint64>("client"); // the client's 411 once posted
        QTest::addColumn<qint64>("exchange"); // 624 less 724
        QTest::newRow("paid over") << "896.55" << QString()
                                   << QStringList{"503/411 86207 Постъпление от Client Inc. по ф-ра 0000000005: 1\u00A0000,00 USD p+",
                                                  "503/411 3448 Надплатено от Client Inc. по ф-ра 0000000005 p+"}
                                   << 0ll << -3448ll << 0ll;
        // 827,59 at 1,16 are 960,00 USD. The rate has not moved since the sale, so the 40,00 USD
        // that are missing are a debt still open and not a loss.
        QTest::newRow("paid short") << "827.59" << QString()
                                    << QStringList{"503/411 82759 Постъпление от Client Inc. по ф-ра 0000000005: 960,00 USD p+"}
                                    << 4000ll << 3448ll << 0ll;
        // The dollars stated by the bank are what counts here, not the day's rate. At 1,16 the
        // 850,00 EUR would be 986,00 USD and leave 14,00 USD open; with 1 000,00 USD instructed
        // the invoice is paid whole, and the 12,07 between 862,07 and 850,00 are a real loss on
        // 624.
        QTest::newRow("converted by the bank")
            << "850.00" << "1000.00"
            << QStringList{"503/411 85000 Постъпление от Client Inc. по ф-ра 0000000005: 1\u00A0000,00 USD p+",
                           "624/411 1207 Курсова разлика по ФА 5 p+"}
            << 0ll << 0ll << 1207ll;
    }
    void currencyInvoiceSettledAtTheDaysRate()
    {
        QFETCH(QString, amount);
        QFETCH(QString, instructed);
        QFETCH(QStringList, lines);
        QFETCH(qint64, owesFx);
        QFETCH(qint64, client);
        QFETCH(qint64, exchange);
        BankCompany c;
        CurrencyService currencies(*c.db, QStringLiteral("Иван"));
        // Decimal holds the rate in millionths, so 1160000 is 1,16. Both days need a rate: that of
        // 05.03 gives the invoice its value in euro, that of 20.03 the payment its worth in
        // dollars.
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 5), Decimal{1160000}).error, QString());
        QCOMPARE(currencies.setRate(QStringLiteral("USD"), QDate(2026, 3, 20), Decimal{1160000}).error, QString());
        const qint64 abroad = partnerId(*c.db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        const QString iban = QStringLiteral("BG72UNCR70001522734456");
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {iban, abroad});
        // 833,33 + 166,67 USD at 1,16: 718,39 + 143,68 = 862,07 EUR.
        const qint64 sale = c.invoice(QStringLiteral("ФА"), abroad, QStringLiteral("0000000005"), 71839, 14368, QDate(2026, 3, 5),
                                      QStringLiteral("USD"), 83333, 16667);
        // The instructed amount is empty in the two rows where the client sent euro; the currency
        // is set all the same. In the third row both make up the client's 1 000,00 USD.
        CamtTx tx{amount, QStringLiteral("Client Inc."), iban, QStringLiteral("Invoice 0000000005"), instructed};
        tx.instructedCurrency = QStringLiteral("USD");
        const QByteArray file = schemaCamt(QStringLiteral("STMT-0320"), QDate(2026, 3, 20), 0, {{amount, true, {tx}}});
        // The file is checked before it is imported, so that a mistake in the test's own XML is
        // not mistaken for one in the import.
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("usd.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), lines);
        c.postDrafts();
        // What is still asked is compared in dollars, as the invoice is due in them. The euro side
        // follows below on the client's 411: 40,00 USD open there are 34,48 EUR.
        const OpenItem item = *SettlementService(*c.db).item(QStringLiteral("doc:%1").arg(sale));
        QCOMPARE((item.fxAmount - item.fxPaid).cents, owesFx);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), abroad), client);
        const Ledger ledger(*c.db);
        // A loss is a debit on 624 and a gain a credit on 724, which counts as negative, so the
        // sum of the two is the net difference. It has to be 0 in the rows where the rate alone
        // could have misled.
        QCOMPARE((ledger.balance(QStringLiteral("624"), QDate(2026, 3, 31)) + ledger.balance(QStringLiteral("724"), QDate(2026, 3, 31)))
                     .cents,
                 exchange);
    }

    // Payment texts end "от 01.02.2026": the digits of a date name no
    // invoice, and a number written out with its zeros is read first.
    void datesNameNoInvoice()
    {
        BankCompany c;
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.client});
        // The numbers 1 to 4 are chosen so that the digits of a date can hit them: "01.02.2026"
        // holds both 1 and 2. Invoice 1 asks 1 200,00, so it would readily take a payment that was
        // matched to it by mistake.
        c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000001"), 100000, 20000, QDate(2026, 1, 10));
        c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000002"), 25000, 5000, QDate(2026, 1, 15));
        const qint64 third = c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000003"), 50000, 10000, QDate(2026, 1, 20));
        // Takes 120,00 off invoice 3, which leaves 480,00 of its 600,00, exactly what the second
        // entry pays.
        c.invoice(QStringLiteral("КИ"), c.client, QStringLiteral("0000000004"), -10000, -2000, QDate(2026, 1, 25), QString(), 0, 0, third);
        const QByteArray file = camt(QStringLiteral("ST-0205"),
                                     {{QStringLiteral("300.00"), QStringLiteral("Клиент ООД"), otherIban,
                                       QStringLiteral("Плащане по ф-ра 0000000002 от 01.02.2026")},
                                      {QStringLiteral("480.00"), QStringLiteral("Клиент ООД"), otherIban, QStringLiteral("ф-ра 3")},
                                      {QStringLiteral("500.00"), QStringLiteral("Клиент ООД"), otherIban, QStringLiteral("частично плащане")}});
        const IdResult result = c.bank().importStatement(file, QStringLiteral("feb.xml"), 0);
        QCOMPARE(result.error, QString());
        // Invoice 2 is settled in full and invoice 3 by what is left after the credit note. The
        // third entry names no invoice, so its 500,00 stay on the client, although invoice 1 is
        // open and large enough to take them.
        QCOMPARE(c.settled(), (QStringList{"0000000002 30000", "0000000003 48000"}));
        QCOMPARE(c.lines(result.id).last(), QStringLiteral("503/411 50000 Постъпление от Клиент ООД p+"));
    }

    // Each text mixes a number with digits that could be mistaken for one. Invoices 1 and 2 both
    // exist, so a wrong reading gives the other invoice and not just an empty result.
    void dateFormsInPaymentTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("settled");
        QTest::newRow("d.m.yy") << "ф-ра 2 от 1.2.26" << "0000000002 30000";
        QTest::newRow("yyyy-mm-dd") << "2026-01-03 ф-ра 2" << "0000000002 30000";
        QTest::newRow("slashes") << "ф-ра 2/ 03/01/2026" << "0000000002 30000";
        // The number with all its zeros is certain, while the "1" is a count of pieces. The whole
        // number is looked for first, so the lone digit is not used.
        QTest::newRow("written whole first") << "0000000002, 1 бр." << "0000000002 30000";
        QTest::newRow("only a date") << "от 01.01.2026" << "";
        // There is no month 13, so this is not taken out as a date, and the 1 after "ф-ра" counts
        // as the invoice. 300,00 then pay a part of its 1 200,00.
        QTest::newRow("not a date") << "ф-ра 1.13.2026" << "0000000001 30000";
    }
    // The payment equals invoice 2 in full, yet the amount alone must not choose it: with nothing
    // but a date in the text, nothing is settled. Joined with semicolons, a second settlement
    // would also show, and no settlement gives the empty string.
    void dateFormsInPaymentTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, settled);
        BankCompany c;
        c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000001"), 100000, 20000);
        c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000002"), 25000, 5000);
        const IdResult result = c.bank().importStatement(
            camt(QStringLiteral("S"), {{QStringLiteral("300.00"), QStringLiteral("Клиент ООД"), QString(), text}}),
            QStringLiteral("s.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.settled().join(QLatin1Char(';')), settled);
    }

    // The books take an MT940 movement on the day the bank entered it, so a
    // year's last statement stays in that year; a value date in a closed
    // month does not keep the statement out.
    void mt940MovementsOnTheirEntryDate()
    {
        BankCompany c;
        // The first :61: has the value date 04.01.2027 and the entry date 1231. The entry date has
        // no year of its own; next to a value date in January it belongs to the December before,
        // 31.12.2026. The second line has no entry date, and its value date is used. 500,00 less
        // 20,00 is the closing 480,00.
        const QByteArray yearEnd = ":20:YE\n:25:" + ownIban.toLatin1() + "\n:28C:365\n:60F:C261231EUR0,00\n"
                                   ":61:2701041231C500,00NTRFNONREF\n:86:Клиент ООД плащане\n"
                                   ":61:261231D20,00NMSCNONREF\n:86:такса\n:62F:C261231EUR480,00\n";
        const IdResult result = c.bank().importStatement(yearEnd, QStringLiteral("dec.sta"), 0);
        QCOMPARE(result.error, QString());
        // group_concat over distinct dates gives a single date only when each document has it, so
        // this also shows that nothing was booked in the new year.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT group_concat(DISTINCT doc_date) FROM documents WHERE type_code = 'БИ'")).toString(),
                 QStringLiteral("2026-12-31"));
        c.postDrafts();
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 12, 31)).cents, 48000);
        QCOMPARE(c.bank().reconcile(QStringLiteral("503")).bookBalance.cents, 48000);

        BankCompany closed;
        // January is closed, and the fee below has the value date 30.01 with no entry date. Booked
        // by that date it would fall into the closed month and stop the import; it is booked on
        // 02.02 together with the receipt, as two lines of one document.
        closed.db->exec(QStringLiteral("INSERT INTO periods (year, month, status) VALUES (2026, 1, 'closed')"));
        const QByteArray february = ":20:FEB\n:25:" + ownIban.toLatin1() + "\n:28C:33\n:60F:C260201EUR0,00\n"
                                    ":61:260130D20,00NMSCNONREF\n:86:такса\n:61:2602020202C100,00NTRFNONREF\n"
                                    ":62F:C260202EUR80,00\n";
        const IdResult taken = closed.bank().importStatement(february, QStringLiteral("feb.sta"), 0);
        QCOMPARE(taken.error, QString());
        QCOMPARE(closed.db->scalar(QStringLiteral("SELECT group_concat(DISTINCT doc_date) FROM documents")).toString(),
                 QStringLiteral("2026-02-02"));
        QCOMPARE(closed.lines(taken.id).size(), 2);
    }

    // The account field written as the IBAN with its currency after it is
    // checked as the plain IBAN is.
    void mt940AccountWithItsCurrency_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        // The message shows the IBAN in groups of four, and it has to be the same for each
        // spelling of the field. This shows that the currency, the blank and the bank code were
        // removed before the account was looked up.
        const QString foreign = QStringLiteral("Сметка BG53 BNBG 9661 1020 3456 79 не е регистрирана във фирмата.");
        QTest::newRow("another company's, currency after") << "BG53BNBG96611020345679EUR" << foreign;
        QTest::newRow("another company's, plain") << "BG53BNBG96611020345679" << foreign;
        QTest::newRow("another company's, space") << "BG53BNBG96611020345679 EUR" << foreign;
        QTest::newRow("another company's, bic") << "BNBGBGSF/BG53BNBG96611020345679" << foreign;
        // An account of the company itself must not be turned away because "EUR" is stuck to its
        // end.
        QTest::newRow("own, currency after") << "BG80BNBG96611020345678EUR" << "";
        // With no IBAN in the field there is nothing to hold against the company's accounts, so
        // the statement goes to the account the import settles on, 503 here.
        QTest::newRow("no iban") << "12345/67890" << "";
    }
    void mt940AccountWithItsCurrency()
    {
        QFETCH(QString, field);
        QFETCH(QString, error);
        BankCompany c;
        const QString text = QStringLiteral(":20:R\n:25:%1\n:60F:C260101EUR0,\n:61:260105C5,NTRFX\n:62F:C260131EUR5,\n").arg(field);
        const IdResult result = c.bank().importStatement(text.toUtf8(), QStringLiteral("a.sta"), 0);
        QCOMPARE(result.error, error);
        // A refused statement must leave nothing. For an accepted one the record holds 503 with
        // its registered IBAN, also in the row where the field had none.
        if (!error.isEmpty()) {
            QCOMPARE(c.count(QStringLiteral("documents")), 0);
            QCOMPARE(c.count(QStringLiteral("bank_statements")), 0);
            return;
        }
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT account_code || ' ' || iban FROM bank_statements")).toString(),
                 QStringLiteral("503 ") + ownIban);
    }

    // ING's sample: the account field carries the currency after an account
    // whose check digits fail, so the statement goes to the account picked.
    // Its statement number runs over two lines and reads as one.
    void ingSample()
    {
        const QByteArray bytes = sample(QStringLiteral("mt940/oca-test-ing.940"));
        if (bytes.isEmpty())
            QSKIP("the shared validators folder is absent");
        BankCompany c;
        const IdResult result = c.bank().importStatement(bytes, QStringLiteral("oca-test-ing.940"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                             "WHERE d.type_code = 'БИ'")).toInt(), 8);
        // The pair is money in and money out in the drafts: 36,58 and 134,46. Together with the
        // statement's balances they add up: 662,23 plus 36,58 less 134,46 is the 564,35 in the row
        // below, so no movement was lost or read twice.
        QCOMPARE(c.draftMovement(), (QPair<qint64, qint64>{3658, 13446}));
        // The date stands twice because the first belongs to the reference, "00000 2014-02-20",
        // and the second is the statement's own. The refusal below quotes the same reference. A
        // number of zeros alone would not tell one day's statement from another's.
        QCOMPARE(c.statementRows(), QStringList{QStringLiteral("503 %1 00000 2014-02-20 2014-02-20 66223→56435").arg(ownIban)});
        QCOMPARE(c.bank().importStatement(bytes, QStringLiteral("oca-test-ing.940"), 0).error,
                 QStringLiteral("Извлечение 00000 2014-02-20 вече е импортирано."));
    }

    // 5 000,00 on 503 and a second account 5032: 503's statement of 08.06
    // pays 2 000,00 to 5032's IBAN and 5032's receives them from 503's. The
    // transfer is Дт 5032 / Кт 503 2 000,00 once, whichever statement comes
    // first or when it was entered by hand, and nothing is owed to or by a
    // partner.
    void transferBetweenOwnAccounts_data()
    {
        QTest::addColumn<QString>("first"); // "503", "5032" or "hand"
        QTest::newRow("the paying account's statement first") << "503";
        QTest::newRow("the receiving account's statement first") << "5032";
        QTest::newRow("entered by hand first") << "hand";
    }
    void transferBetweenOwnAccounts()
    {
        QFETCH(QString, first);
        BankCompany c;
        const QString second = QStringLiteral("BG72UNCR70001522734456");
        ensureAccount(*c.db, QStringLiteral("5032"));
        CashAccount savings;
        savings.kind = QStringLiteral("bank");
        savings.name = QStringLiteral("Спестовна");
        savings.accountCode = QStringLiteral("5032");
        savings.iban = second;
        QCOMPARE(c.cash().save(savings).error, QString());
        // Puts 5 000,00 on 503, so that after the transfer the two accounts must share that sum: 3
        // 000,00 and 2 000,00.
        loadLedger(*c.db, QStringLiteral("2026-01-02 МО 503/101 5 000,00"));
        // Both statements give the company's own name as the counterparty. It is the IBAN of its
        // other account that shows the entry to be a transfer within the company and not a payment
        // to a partner.
        QByteArray paying = camt(QStringLiteral("503-0608"), {{QStringLiteral("-2000.00"), QStringLiteral("Фирма „Пример“ ЕООД"),
                                                                     second, QStringLiteral("Захранване"), QStringLiteral("2026-06-08")}});
        QByteArray receiving = camt(QStringLiteral("5032-0608"), {{QStringLiteral("2000.00"), QStringLiteral("Фирма „Пример“ ЕООД"),
                                                                    ownIban, QStringLiteral("Захранване"), QStringLiteral("2026-06-08")}});
        // camt() writes the statement for 503, so the account has to be changed for 5032. The
        // pattern includes the opening <Acct> tags because the same IBAN also stands in the entry
        // as the payer's, and that one must stay.
        receiving.replace(("<Acct><Id><IBAN>" + ownIban).toUtf8(), ("<Acct><Id><IBAN>" + second).toUtf8())
            .replace("2026-02-05T", "2026-06-08T");
        paying.replace("2026-02-05T", "2026-06-08T");
        if (first == QLatin1String("hand"))
            loadLedger(*c.db, QStringLiteral("2026-06-08 МО 5032/503 2 000,00"));
        // The transfer entered by hand is followed by the paying statement and then the receiving
        // one, the same order as in the first row; both must then be tied to the booked line.
        const QList<QByteArray> order = first == QLatin1String("5032") ? QList<QByteArray>{receiving, paying}
                                                                        : QList<QByteArray>{paying, receiving};
        for (const QByteArray &file : order)
            QCOMPARE(c.bank().importStatement(file, QStringLiteral("s.xml"), 0).error, QString());
        // Before posting, each account's statement agrees with its books.
        for (const QString &account : {QStringLiteral("503"), QStringLiteral("5032")}) {
            // After the first import the transfer exists as one draft that touches both accounts.
            // The second statement must count that draft as its own movement, or one of the two
            // accounts would be 2 000,00 away from its bank here.
            const BankReconciliation r = c.bank().reconcile(account);
            QCOMPARE((r.bookBalance + r.draftMovement).cents, r.closing.cents);
        }
        c.postDrafts();
        const Ledger ledger(*c.db);
        QCOMPARE(ledger.balance(QStringLiteral("503"), QDate(2026, 6, 30)).cents, 300000);
        QCOMPARE(ledger.balance(QStringLiteral("5032"), QDate(2026, 6, 30)).cents, 200000);
        // Zero on 401 and 411 shows that neither half of the transfer was left as a payment to or
        // a receipt from somebody.
        QCOMPARE(ledger.balance(QStringLiteral("401"), QDate(2026, 6, 30)).cents, 0);
        QCOMPARE(ledger.balance(QStringLiteral("411"), QDate(2026, 6, 30)).cents, 0);
        // One line and no more. Two lines would also show in the balances, but a pair of wrong
        // ones that cancel each other would not.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE debit_code = '5032' AND credit_code = '503'")).toInt(), 1);
    }

    // The statements the tests write are what a bank may send: each form
    // the tests use keeps the official schema.
    void testStatementsKeepTheSchema()
    {
        // Covers the forms of camt() by what is filled in: a receipt with name, account and text,
        // a payment with none of them, and an undone movement with a date of its own. A new form
        // used in the tests belongs in this list too.
        const QByteArray file = camt(QStringLiteral("S-1"),
                                     {{QStringLiteral("1500.00"), QStringLiteral("Клиент ООД"), otherIban, QStringLiteral("ф-ра 1")},
                                      {QStringLiteral("-20.00"), QString(), QString(), QString()},
                                      {QStringLiteral("-1200.00"), QStringLiteral("Доставчик ООД"), supplierIban,
                                       QStringLiteral("REVERSAL"), QStringLiteral("2026-02-05"), true}});
        QCOMPARE(camtSchemaErrors(file), QString());
    }

    // One camt entry of 1 000,00 holding a batch of two transfers, 400,00
    // from Клиент Юг for invoice 1 and 600,00 from Клиент Запад for invoice
    // 2: each transfer pays its own invoice and both clients stand at 0.
    void batchEntryPaysEachInvoice()
    {
        BankCompany c;
        const qint64 south = partnerId(*c.db, QStringLiteral("Клиент Юг ООД"));
        const qint64 west = partnerId(*c.db, QStringLiteral("Клиент Запад ЕООД"));
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, south});
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {QStringLiteral("BG72UNCR70001522734456"), west});
        const qint64 first = c.invoice(QStringLiteral("ФА"), south, QStringLiteral("0000000001"), 33333, 6667, QDate(2026, 3, 2));
        const qint64 second = c.invoice(QStringLiteral("ФА"), west, QStringLiteral("0000000002"), 50000, 10000, QDate(2026, 3, 2));
        // Each transfer inside the entry has its own amount, name, account and text, while the
        // entry has only the total of 1 000,00. The import has to go by the parts; the total alone
        // would fit neither the 400,00 nor the 600,00 invoice.
        const QByteArray file = schemaCamt(
            QStringLiteral("STMT-0320"), QDate(2026, 3, 20), 0,
            {{QStringLiteral("1000.00"), true,
              {{QStringLiteral("400.00"), QStringLiteral("Клиент Юг ООД"), otherIban, QStringLiteral("ф-ра 1")},
               {QStringLiteral("600.00"), QStringLiteral("Клиент Запад ЕООД"), QStringLiteral("BG72UNCR70001522734456"),
                QStringLiteral("ф-ра 2")}},
              2}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("batch.xml"), 0);
        QCOMPARE(result.error, QString());
        // Two lines in one document, and together they make the one amount the bank booked, so 503
        // still agrees with the statement.
        QCOMPARE(c.lines(result.id), (QStringList{"503/411 40000 Постъпление от Клиент Юг ООД по ф-ра 0000000001 p+",
                                                  "503/411 60000 Постъпление от Клиент Запад ЕООД по ф-ра 0000000002 p+"}));
        c.postDrafts();
        QCOMPARE(c.stillOwed(first), 0);
        QCOMPARE(c.stillOwed(second), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), south), 0);
        QCOMPARE(c.partnerBalance(QStringLiteral("411"), west), 0);
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 3, 31)).cents, 100000);
    }

    // The bank's charges inside an entry: a client's 1 000,00 paid in 2,50
    // short (SHAR) settles the invoice whole, Дт 503 997,50, Дт 629 2,50 /
    // Кт 411 1 000,00; a payment of 1 000,00 to a supplier for which the
    // bank took 1 005,00 (DEBT) is Дт 401 1 000,00, Дт 629 5,00.
    void chargesInsideAnEntry_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<QString>("booked");
        QTest::addColumn<QString>("charges");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("bank");
        QTest::newRow("a client's payment paid in short")
            << true << "997.50" << "2.50" << "SHAR"
            << QStringList{"503/411 99750 Постъпление от Клиент ООД по ф-ра 0000000011 p+", "629/411 250 Банкова такса p+"}
            << qint64(99750);
        // The supplier gets 1 000,00 and the bank takes 1 005,00. Only the 1 000,00 may settle the
        // invoice; the 5,00 are a line of their own against 503. In the row above the fee goes
        // against 411 in place of the bank, since that money never arrived.
        QTest::newRow("a supplier paid with the charge on top")
            << false << "1005.00" << "5.00" << "DEBT"
            << QStringList{"401/503 100000 Плащане към Доставчик ООД по ф-ра 0000000777 p+", "629/503 500 Банкова такса p-"}
            << qint64(-100500);
    }
    void chargesInsideAnEntry()
    {
        QFETCH(bool, sale);
        QFETCH(QString, booked);
        QFETCH(QString, charges);
        QFETCH(QString, bearer);
        QFETCH(QStringList, lines);
        QFETCH(qint64, bank);
        BankCompany c;
        const qint64 partner = sale ? c.client : c.supplier;
        // Both invoices come to 1 000,00, the amount the parties agreed on. Neither the 997,50 nor
        // the 1 005,00 the bank booked equals it, so the charge has to be taken into account for
        // the invoice to close.
        const qint64 invoice = sale ? c.invoice(QStringLiteral("ФА"), partner, QStringLiteral("0000000011"), 83333, 16667)
                                    : c.invoice(QStringLiteral("ФП"), partner, QStringLiteral("0000000777"), 83333, 16667);
        const QString iban = sale ? otherIban : supplierIban;
        if (sale)
            c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, partner});
        // The payment out starts from 2 000,00 and leaves 995,00; the receipt starts from 0. One
        // transaction holds the booked amount, then the agreed 1 000,00, the charge and who bears
        // it.
        const QByteArray file = schemaCamt(
            QStringLiteral("STMT-0205"), QDate(2026, 2, 5), sale ? 0 : 200000,
            {{booked, sale,
              {{booked, sale ? QStringLiteral("Клиент ООД") : QStringLiteral("Доставчик ООД"), iban,
                sale ? QStringLiteral("ф-ра 11") : QStringLiteral("ф-ра 0000000777"), QStringLiteral("1000.00"), charges,
                bearer}}}});
        QCOMPARE(camtSchemaErrors(file), QString());
        const IdResult result = c.bank().importStatement(file, QStringLiteral("charges.xml"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), lines);
        c.postDrafts();
        QCOMPARE(c.stillOwed(invoice), 0);
        QCOMPARE(c.partnerBalance(sale ? QStringLiteral("411") : QStringLiteral("401"), partner), 0);
        // Adding 0.5 before the cut to whole cents rounds the product, so that a value such as
        // 249.999... still gives 250. The charge must be on 629 in both rows, whoever it was
        // settled against.
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("629"), QDate(2026, 2, 28)).cents, qint64(charges.toDouble() * 100 + 0.5));
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("503"), QDate(2026, 2, 28)).cents, bank);
    }

    // A file of the statements of four accounts, each named by the bank's own
    // number (9 265,12 → 2 666,37; 352,84 → 352,84; 5 000,00 → 5 000,00;
    // −12,00 → 238,00), all numbered 00004/00001 of 08.06.2026: each
    // statement goes on its own account, or the file is refused naming the
    // accounts. Banks end each message with the byte 0x1A, which ends it.
    void mt940FileOfSeveralAccounts_data()
    {
        QTest::addColumn<QByteArray>("separator");
        QTest::addColumn<bool>("registered"); // the third and fourth accounts
        // A line with a single dash is the usual end of an MT940 message. The next row has the
        // byte 0x1A alone, without a line feed, so the closing balance runs straight into it and
        // must still be read as 2666,37.
        QTest::newRow("all registered") << QByteArray("-\n") << true;
        QTest::newRow("ended by 0x1A") << QByteArray("\x1A") << true;
        QTest::newRow("the fourth unknown") << QByteArray("-\n") << false;
    }
    void mt940FileOfSeveralAccounts()
    {
        QFETCH(QByteArray, separator);
        QFETCH(bool, registered);
        BankCompany c;
        // Registers the second account in both cases. The statements do not give its IBAN but
        // "UNCR/70001522734456", the bank's code and the number, and those two parts are found
        // again inside the IBAN BG72UNCR70001522734456.
        c.bankAccount(QStringLiteral("5032"), QStringLiteral("BG72UNCR70001522734456"));
        if (registered) {
            c.bankAccount(QStringLiteral("5034"), QStringLiteral("BG05BNBG96611020345670"));
            c.bankAccount(QStringLiteral("5035"), QStringLiteral("BG32UNCR70001522734400"));
        }
        // The second and third statements have no movements. All four have the same number and
        // date, so the account has to be part of what makes a statement known; otherwise the
        // second would pass for a repetition of the first.
        const QList<QByteArray> statements{
            ":20:A1\n:25:BNBG/96611020345678\n:28C:00004/00001\n:60F:C260608EUR9265,12\n"
            ":61:2606080608D6598,75NTRFNONREF\n:86:Доставчик ООД ф-ра 5\n:62F:C260608EUR2666,37\n",
            ":20:A2\n:25:UNCR/70001522734456\n:28C:00004/00001\n:60F:C260608EUR352,84\n:62F:C260608EUR352,84\n",
            ":20:A3\n:25:BNBG/96611020345670\n:28C:00004/00001\n:60F:C260608EUR5000,00\n:62F:C260608EUR5000,00\n",
            ":20:A4\n:25:UNCR/70001522734400\n:28C:00004/00001\n:60F:D260608EUR12,00\n"
            ":61:2606080608C250,00NTRFNONREF\n:86:Лихва\n:62F:C260608EUR238,00\n"};
        const QByteArray file = statements.join(separator);
        const IdResult result = c.bank().importStatement(file, QStringLiteral("accounts.sta"), 0);
        // In this row neither the third nor the fourth account is registered, and the refusal
        // names the fourth alone as missing. The third's statement moves nothing, so there is
        // nothing in it to book. The file is refused as a whole, including the movements of the
        // accounts that are known.
        if (!registered) {
            QCOMPARE(result.error,
                     QStringLiteral("Файлът съдържа извлечения на 4 сметки: BNBG/96611020345678, UNCR/70001522734456, "
                                    "BNBG/96611020345670, UNCR/70001522734400. Сметка UNCR/70001522734400 не е регистрирана "
                                    "във фирмата. Регистрирайте я в „Банка и каса › Сметки и каси“ с IBAN или импортирайте "
                                    "извлеченията на всяка сметка поотделно."));
            QCOMPARE(c.count(QStringLiteral("documents")), 0);
            QCOMPARE(c.count(QStringLiteral("bank_statements")), 0);
            return;
        }
        QCOMPARE(result.error, QString());
        // 503 pays out 6 598,75 and 5035 takes in 250,00: each its own.
        QCOMPARE(c.draftMovement(QStringLiteral("503")), (QPair<qint64, qint64>{0, 659875}));
        QCOMPARE(c.draftMovement(QStringLiteral("5035")), (QPair<qint64, qint64>{25000, 0}));
        // Two rows for four statements: those without movements leave no record. Each row has the
        // balances of its own statement, with the overdrawn opening as -1200.
        QCOMPARE(c.statementRows(),
                 (QStringList{QStringLiteral("503 %1 00004/00001 2026-06-08 2026-06-08 926512→266637").arg(ownIban),
                              QStringLiteral("5035 BG32UNCR70001522734400 00004/00001 2026-06-08 2026-06-08 -1200→23800")}));
        // Both statements bear the same reference, so the refusal adds the account's name to each
        // to tell them apart.
        QCOMPARE(c.bank().importStatement(file, QStringLiteral("accounts.sta"), 0).error,
                 QStringLiteral("Извлеченията на файла вече са импортирани: 00004/00001 2026-06-08 на сметка „Разплащателна "
                                "сметка в евро“, 00004/00001 2026-06-08 на сметка „Сметка 5035“."));
    }

    // A file of several statements comes in whole, each statement with its
    // own record and documents, or not at all.
    void severalStatementsInAFile()
    {
        const QByteArray genkgo = sample(QStringLiteral("camt053/genkgo-camt053.v2.multi.statement.xml"));
        const QByteArray cmxl = sample(QStringLiteral("mt940/cmxl-mt940.sta"));
        if (genkgo.isEmpty() || cmxl.isEmpty())
            QSKIP("the shared validators folder is absent");
        BankCompany c;
        // Gives 503 the IBAN that stands in the sample, so that its statements count as the
        // company's own.
        c.db->exec(QStringLiteral("UPDATE cash_accounts SET iban = 'NL26VAYB8060476890' WHERE account_code = '503'"));
        const IdResult result = c.bank().importStatement(genkgo, QStringLiteral("multi.xml"), 0);
        QCOMPARE(result.error, QString());
        const QStringList rows = c.statementRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(QStringLiteral("503 NL26VAYB8060476890 253EURNL26VAYB8060476890 ")) && rows[0].endsWith(QStringLiteral(" 1815→2700")), qPrintable(rows[0]));
        QVERIFY2(rows[1].startsWith(QStringLiteral("503 NL26VAYB8060476890 254EURNL26VAYB8060476890 ")) && rows[1].endsWith(QStringLiteral(" 2700→2000")), qPrintable(rows[1]));
        // The sum of both statements: 18,15 to 27,00 is 8,85 in, and 27,00 to 20,00 is 7,00 out.
        QCOMPARE(c.draftMovement(), (QPair<qint64, qint64>{885, 700}));
        // Each statement keeps its own documents.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(DISTINCT statement_id) FROM bank_statement_documents")).toInt(), 2);
        const qint64 documents = c.count(QStringLiteral("documents"));
        QCOMPARE(c.bank().importStatement(genkgo, QStringLiteral("multi.xml"), 0).error,
                 QStringLiteral("Извлеченията на файла вече са импортирани: 253EURNL26VAYB8060476890, 254EURNL26VAYB8060476890."));
        QCOMPARE(c.count(QStringLiteral("documents")), documents);
        QCOMPARE(c.count(QStringLiteral("bank_statements")), 2);

        // An export of two days whose later day came in before brings the
        // earlier one and leaves the later out, naming it.
        BankCompany partly;
        // Imported first and alone. Its <Stmt> element is used again below, so that the later file
        // holds the very same statement and not just a similar one.
        const QByteArray second = camt(QStringLiteral("DAY-2"), {{QStringLiteral("5.00"), QString(), QString(), QString()}});
        QVERIFY(partly.bank().importStatement(second, QStringLiteral("2.xml"), 0).ok());
        QByteArray both = camt(QStringLiteral("DAY-1"), {{QStringLiteral("7.00"), QString(), QString(), QString()}});
        // Cuts the <Stmt> element out of the second file and puts it in front of the closing tag
        // of the first, which makes one file of two statements. The closing tag is written again
        // because the replacement consumed it.
        both.replace("</BkToCstmrStmt>", second.mid(second.indexOf("<Stmt>"), second.indexOf("</BkToCstmrStmt>") - second.indexOf("<Stmt>"))
                                             + "</BkToCstmrStmt>");
        QStringList skipped;
        // The result has no error although a statement was left out, so the list passed in is how
        // the caller learns of it. When every statement of a file is known already, as in the case
        // above, the import is refused instead.
        QCOMPARE(partly.bank().importStatement(both, QStringLiteral("both.xml"), 0, &skipped).error, QString());
        QCOMPARE(skipped, QStringList{QStringLiteral("DAY-2")});
        QCOMPARE(partly.count(QStringLiteral("bank_statements")), 2);
        // 7,00 of the first day and 5,00 of the second, once each.
        QCOMPARE(partly.draftMovement(), (QPair<qint64, qint64>{1200, 0}));

        // A file of three accounts none of which is the company's, one of
        // them in marks, keeps the whole file out.
        BankCompany other;
        // The message lists first all accounts of the file and then the ones that are not
        // registered, here the same three, with the wording in the plural. One known account would
        // shorten the second list but not let the file in.
        QCOMPARE(other.bank().importStatement(cmxl, QStringLiteral("cmxl.sta"), 0).error,
                 QStringLiteral("Файлът съдържа извлечения на 3 сметки: 45050050/76198810, 10020030/1234567, "
                                "BPHKPLPK/320000546101. Сметки 45050050/76198810, 10020030/1234567, BPHKPLPK/320000546101 не "
                                "са регистрирани във фирмата. Регистрирайте ги в „Банка и каса › Сметки и каси“ с IBAN или "
                                "импортирайте извлеченията на всяка сметка поотделно."));
        QCOMPARE(other.count(QStringLiteral("documents")), 0);
        QCOMPARE(other.count(QStringLiteral("bank_statements")), 0);
    }

    // A pending entry is no movement of the account yet; amounts written
    // with five decimals read when the digits past the cents are zeros.
    void pendingEntriesAndLongDecimals_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("row");
        // The closing balance of 10.00 fits the booked entry alone. With the pending 99.00 the
        // drafts would not agree with the bank, and the same amount would come again in the
        // statement that books it.
        QTest::newRow("pending")
            << QByteArray("<Document><BkToCstmrStmt><Stmt><Id>P</Id>"
                          "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">0.00</Amt></Bal>"
                          "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">10.00</Amt><Dt><Dt>2026-02-10</Dt></Dt></Bal>"
                          "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts></Ntry>"
                          "<Ntry><Amt Ccy=\"EUR\">99.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>PDNG</Sts></Ntry>"
                          "</Stmt></BkToCstmrStmt></Document>")
            << QStringList{"503/411 1000 Неразпознато постъпление p-"} << "P 2026-02-10 0→1000";
        // 10.00000 less 2.50000 is 7.50000, which is stored as 750 cents. The zeros in the last
        // three places carry no value, so nothing is rounded. The entries have no date of their
        // own and no status, and they count as booked.
        QTest::newRow("five decimals")
            << QByteArray("<Document><BkToCstmrStmt><Stmt><Id>F</Id>"
                          "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">0.00000</Amt></Bal>"
                          "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">7.50000</Amt><Dt><Dt>2026-02-10</Dt></Dt></Bal>"
                          "<Ntry><Amt Ccy=\"EUR\">10.00000</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>"
                          "<Ntry><Amt Ccy=\"EUR\">2.50000</Amt><CdtDbtInd>DBIT</CdtDbtInd></Ntry>"
                          "</Stmt></BkToCstmrStmt></Document>")
            << QStringList{"503/411 1000 Неразпознато постъпление p-", "401/503 250 Неразпознато плащане p-"} << "F 2026-02-10 0→750";
    }
    void pendingEntriesAndLongDecimals()
    {
        QFETCH(QByteArray, xml);
        BankCompany c;
        const IdResult result = c.bank().importStatement(xml, QStringLiteral("s.xml"), 0);
        QCOMPARE(result.error, QString());
        QTEST(c.lines(result.id), "lines");
        QFETCH(QString, row);
        QCOMPARE(c.statementRows(), QStringList{QStringLiteral("503 %1 %2").arg(ownIban, row)});
    }

    // What is no text at all is told so, not that it lacks a heading row.
    void filesThatAreNoStatement_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pdf") << QByteArray("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
        // The length is given because the bytes contain zeros; without it the array would end at
        // the first of them and hold just the first few bytes.
        QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
        // Begins like a proper CSV file with a heading and a row, so a check of the first line
        // alone would let it through. The zero bytes at the end are what marks it as no text.
        QTest::newRow("nul bytes") << QByteArray("Date;Amount\n01.02.2026;5,00\n") + QByteArray(3, '\0');
    }
    void filesThatAreNoStatement()
    {
        QFETCH(QByteArray, bytes);
        BankCompany c;
        // The name ends in .xml for each row, also for the PDF and the ZIP. The content decides,
        // and the same message serves all three.
        QCOMPARE(c.bank().importStatement(bytes, QStringLiteral("statement.xml"), 0).error,
                 QStringLiteral("Файлът не е банково извлечение (CAMT.053, MT940 или CSV)."));
        QCOMPARE(c.count(QStringLiteral("documents")), 0);
    }

    // The order keeps the payee it was approved with; the export pays no more
    // than is owed when the file is written.
    void ordersToTheBank()
    {
        if (!canLint())
            QSKIP("xmllint or the SEPA schema is absent");
        BankCompany c;
        // The three orders are for 1 200,00, 600,00 and 120,00. Later the first stays as it is,
        // the second is paid in half and the third whole, so each of them takes another way
        // through the export.
        const qint64 first = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("11"), 100000, 20000);
        const qint64 second = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("12"), 50000, 10000);
        const qint64 third = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("13"), 10000, 2000);
        // Longer than the 70 characters that the format allows for a name, and set before the
        // orders are made. The file must hold the first 70 of them, or the schema check would
        // fail.
        const QString longName = QStringLiteral("Доставчик с твърде дълго име за един ред на банката и още малко отгоре, ООД");
        c.db->exec(QStringLiteral("UPDATE partners SET name = ? WHERE id = ?"), {longName, c.supplier});
        QList<qint64> orders;
        for (const qint64 doc : {first, second, third}) {
            const IdResult ordered = c.bank().orderPayment(QStringLiteral("doc:%1").arg(doc));
            QCOMPARE(ordered.error, QString());
            orders << ordered.id;
        }
        // One open order for an invoice is enough; a second would have the bank pay it twice. The
        // count below shows that the refused attempt added nothing.
        QCOMPARE(c.bank().orderPayment(QStringLiteral("doc:%1").arg(first)).error, QStringLiteral("Плащането вече е наредено."));
        QCOMPARE(c.bank().pendingOrderCount(), 3);
        // After ordering: the partner's IBAN changes, the second invoice is
        // half paid and the third fully paid by posted payments.
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.supplier});
        // The payment is put together with SQL from a draft: 420,00 in one line, of which 300,00
        // settle the second invoice and 120,00 the third. It is marked as posted last, with a
        // number, since a draft would not lower what is owed.
        const qint64 payment = insertDraft(*c.db, QDate(2026, 1, 20));
        c.db->exec(QStringLiteral("UPDATE entries SET debit_code = '401', credit_code = '503', amount_cents = 42000 WHERE document_id = ?"), {payment});
        c.db->exec(QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, invoice_doc_id, amount_cents) VALUES (?, 1, ?, 30000), (?, 1, ?, 12000)"),
                   {payment, second, payment, third});
        c.db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = 'P1' WHERE id = ?"), {payment});
        QVERIFY(c.cash().orderBudgetPayment(QStringLiteral("tax"), Money{150000}, QStringLiteral("ДДС за 01.2026")).ok());
        // The budget account's IBAN changes after the order: the payment keeps its own.
        QVERIFY(c.cash(QStringLiteral("")).saveBudgetAccount(QStringLiteral("tax"), QStringLiteral("BG16BNBG96618000112101")).ok());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pain.xml"));
        // On success the id is the number of transfers written: the first invoice with 1 200,00,
        // the second with the 300,00 still owed, and the tax payment. The third invoice asks
        // nothing any more and is left out.
        const IdResult exported = c.bank().exportSepa(path, QDate(2026, 2, 2), 0);
        QCOMPARE(exported.error, QString());
        QCOMPARE(exported.id, 3);
        QCOMPARE(lintErrors(path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        // Two transfers go to the supplier, both to the IBAN the orders were made with. The new
        // one must not appear at all: a change made after the approval would otherwise send the
        // money to an account nobody approved.
        QCOMPARE(xml.count(QStringLiteral("<IBAN>%1</IBAN>").arg(supplierIban)), 2);
        QVERIFY(!xml.contains(otherIban));
        QVERIFY(xml.contains(QStringLiteral("<Nm>%1</Nm>").arg(longName.left(70))));
        QVERIFY(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">1200.00</InstdAmt>")));
        QVERIFY(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">300.00</InstdAmt>")));
        // The order's id is part of the reference in the file, so its absence shows that this
        // order was left out and not written with an amount of 0.
        QVERIFY(!xml.contains(QStringLiteral("TOLMO-PO-%1").arg(orders[2])));
        QVERIFY(xml.contains(QStringLiteral("<IBAN>BG88BNBG96618000195001</IBAN>")));
        QVERIFY(xml.contains(QStringLiteral("<Id>123456789</Id>")));
        QVERIFY(xml.contains(QStringLiteral("<BIC>BNBGBGSD</BIC>")));
        // Takes what stands between the two <MsgId> tags. The stored message id must be the one in
        // the file, as it is the link between the bank's answer and this export.
        const QString firstId = xml.section(QStringLiteral("<MsgId>"), 1).section(QStringLiteral("</MsgId>"), 0, 0);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT message_id FROM sepa_exports")).toString(), firstId);

        // The paid order stays out; nothing else is left to send.
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("2.xml")), QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Няма наредени плащания за изпращане. Използвайте „Нареди“ в Задължения."));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("2.xml"))));

        // Two files of the same second never share a message id.
        QVERIFY(c.cash().orderBudgetPayment(QStringLiteral("doo"), Money{100}, QStringLiteral("ДОО за 01.2026")).ok());
        // The id 1 shows that this file holds the new payment alone and none of the three sent
        // before.
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("3.xml")), QDate(2026, 2, 2), 0).id, 1);
        QCOMPARE(lintErrors(dir.filePath(QStringLiteral("3.xml"))), QString());
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(DISTINCT message_id) FROM sepa_exports")).toInt(), 2);
    }

    // A payee's name from an import may hold a control character: the file
    // carries a blank in its place, passes the schema, and the export names
    // the transfer.
    void exportNamesCleanedTransfers()
    {
        BankCompany c;
        // Character 1 is not allowed in XML 1.0, not even when escaped, so it has to be replaced
        // before the file is written.
        c.db->exec(QStringLiteral("UPDATE partners SET name = 'Доставчик' || char(1) || 'ООД' WHERE id = ?"), {c.supplier});
        const qint64 bill = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("21"), 10000, 2000);
        const IdResult ordered = c.bank().orderPayment(QStringLiteral("doc:%1").arg(bill));
        QCOMPARE(ordered.error, QString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pain.xml"));
        QStringList cleaned;
        // The file is written and the export succeeds; the list passed in tells which transfers
        // were changed. The entry gives the order's reference and the name as the bank will see
        // it, with a blank where the character was.
        const IdResult exported = c.bank().exportSepa(path, QDate(2026, 2, 2), 0, &cleaned);
        QCOMPARE(exported.error, QString());
        QCOMPARE(cleaned, QStringList{QStringLiteral("превода TOLMO-PO-%1 към „Доставчик ООД“").arg(ordered.id)});
        if (canLint())
            QCOMPARE(lintErrors(path), QString());
    }

    // A payee's name of control characters alone would leave the bank an
    // empty name: no file, nothing marked, and the invoice names the payee.
    void exportRefusesAPayeeWithoutAName()
    {
        BankCompany c;
        // Two characters that the file does not allow and nothing else, so replacing them would
        // leave blanks only. The order itself is still accepted below; the name is checked when
        // the file is made.
        c.db->exec(QStringLiteral("UPDATE partners SET name = char(1) || char(7) WHERE id = ?"), {c.supplier});
        const qint64 bill = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("21"), 10000, 2000);
        QCOMPARE(c.bank().orderPayment(QStringLiteral("doc:%1").arg(bill)).error, QString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pain.xml"));
        // The message gives the invoice, ФП 21, because the name cannot be shown: it has no
        // visible character.
        QCOMPARE(c.bank().exportSepa(path, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Файлът за банката не е записан: липсва името на партньора по ФП 21 (празно е или е само "
                                "от знаци, които файлът не допуска). Поправете го и опитайте отново."));
        // Three signs that nothing happened: no file, no export record, and the order still
        // without an export time, so it goes out with the next file once the name is corrected.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(c.count(QStringLiteral("sepa_exports")), 0);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM payment_orders WHERE exported_at IS NULL")).toInt(), 1);
    }

    // A file on disk always means marked orders: when the marking cannot be
    // committed, the file is taken away again.
    void failedCommitLeavesNoFile()
    {
        BankCompany c;
        QVERIFY(c.cash().orderBudgetPayment(QStringLiteral("tax"), Money{1000}, QStringLiteral("ДДС за 01.2026")).ok());
        // The foreign key is deferred, so SQLite checks it at COMMIT and not at the insert. The
        // trigger writes a reference to a cash account 999 that does not exist: recording the
        // export succeeds, and the commit after it fails. This reaches the moment when the file
        // may already be on disk.
        c.db->exec(QStringLiteral("CREATE TABLE guard (x INTEGER REFERENCES cash_accounts (id) DEFERRABLE INITIALLY DEFERRED)"));
        c.db->exec(QStringLiteral("CREATE TRIGGER guard_fail AFTER INSERT ON sepa_exports BEGIN INSERT INTO guard VALUES (999); END"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pain.xml"));
        const IdResult result = c.bank().exportSepa(path, QDate(2026, 2, 2), 0);
        QVERIFY(!result.ok());
        QVERIFY(!QFile::exists(path));
        // The payment is still waiting to be sent. Had the mark stayed without a file, it would
        // never reach the bank; had the file stayed without the mark, it could be paid twice.
        QCOMPARE(c.cash().budgetPayments(true).size(), 1);
        // A folder that does not exist: the file cannot be written and nothing is marked.
        c.db->exec(QStringLiteral("DROP TRIGGER guard_fail"));
        // The trigger is gone, so the missing folder is now the only reason to fail. The message
        // gives the path with the separators of the platform.
        const QString missing = dir.filePath(QStringLiteral("no/such/pain.xml"));
        QCOMPARE(c.bank().exportSepa(missing, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Файлът „%1“ не може да бъде записан: папката не съществува.")
                     .arg(QDir::toNativeSeparators(missing)));
        QCOMPARE(c.cash().budgetPayments(true).size(), 1);
        QCOMPARE(c.count(QStringLiteral("sepa_exports")), 0);
    }

    // No payment is ordered in this test, so the first refusal is about that. The next two come
    // with the list still empty, which shows that the bank account is checked ahead of the orders.
    void exportRefusals()
    {
        BankCompany c;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.xml"));
        QCOMPARE(c.bank().exportSepa(path, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Няма наредени плащания за изпращане. Използвайте „Нареди“ в Задължения."));
        c.db->exec(QStringLiteral("UPDATE cash_accounts SET bic = 'BNBG BG' WHERE account_code = '503'"));
        QCOMPARE(c.bank().exportSepa(path, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("BIC „BNBG BG“ на сметка „%1“ е невалиден. Поправете го в „Банка и каса › Сметки и каси“.")
                     .arg(c.cash().defaultOf(QStringLiteral("bank"))->name));
        // With the IBAN removed the account can no longer be paid from, and the message changes
        // from "correct it" to "add one". The BIC is cleared as well, so it cannot be the reason.
        c.db->exec(QStringLiteral("UPDATE cash_accounts SET bic = NULL, iban = NULL WHERE account_code = '503'"));
        QCOMPARE(c.bank().exportSepa(path, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Няма банкова сметка с валиден IBAN. Добавете я в „Банка и каса › Сметки и каси“."));
        QVERIFY(!QFile::exists(path));
    }

    // Payments to the budget wait for the same approval as orders.
    void budgetPaymentsAreApproved()
    {
        BankCompany c;
        // Asks for one approval. The statement inserts the setting or overwrites it, so it works
        // whether or not the fixture has set it.
        c.db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payments.approval_levels', '1') "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        // The basis has two blanks and a line break, which are stored as single blanks, since the
        // text goes to the bank as one line.
        const IdResult ordered = c.cash(QStringLiteral("Иван")).orderBudgetPayment(QStringLiteral("doo"), Money{5000}, QStringLiteral("ДОО  за\n01.2026"));
        QCOMPARE(ordered.error, QString());
        QCOMPARE(c.cash().budgetPayments(true).first().basis, QStringLiteral("ДОО за 01.2026"));
        QTemporaryDir dir;
        // The waiting payment is counted in the refusal. With nothing else to send, the message
        // must not claim that there are no orders.
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("p.xml")), QDate(2026, 2, 2), 0).error,
                 QStringLiteral("1 наредени плащания чакат одобрение и не могат да се изпратят."));
        QCOMPARE(approval::state(*c.db, ApprovedTable::BudgetPayments, ordered.id), QStringLiteral("чака одобрение"));
        // Whoever ordered the payment may not approve it. The user name given to bank() is
        // compared with the one given to cash() at the order, which is why both are passed
        // explicitly in these steps.
        QCOMPARE(c.bank(QStringLiteral("Иван")).approveBudgetPayment(ordered.id).error,
                 QStringLiteral("Плащане, наредено от вас, се одобрява от друг потребител."));
        QCOMPARE(c.bank(QStringLiteral("Мария")).approveBudgetPayment(ordered.id).error, QString());
        QVERIFY(c.bank().isBudgetPaymentApproved(ordered.id));
        // One approval is all that the setting asks for, so the payment now goes out as the single
        // transfer of the file. From then on it can no longer be removed, as the bank may already
        // have it.
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("p.xml")), QDate(2026, 2, 2), 0).id, 1);
        if (canLint())
            QCOMPARE(lintErrors(dir.filePath(QStringLiteral("p.xml"))), QString());
        QCOMPARE(c.cash().removeBudgetPayment(ordered.id).error, QStringLiteral("Плащането вече е във файл за банката."));
    }

    // The length is measured on the text as it is stored, with blanks reduced. The row "inner
    // blanks count once" has 60 + 5 + 59 = 124 characters as typed and 60 + 1 + 59 = 120 as
    // stored, just within the limit. In "unknown code first" the sum is wrong too, and the code
    // has to be named before it.
    void budgetOrderChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("error");
        QTest::newRow("120 characters") << "tax" << 100ll << QString(120, QLatin1Char('x')) << "";
        QTest::newRow("121 characters") << "tax" << 100ll << QString(121, QLatin1Char('x')) << "Основанието е до 120 знака.";
        QTest::newRow("inner blanks count once") << "tax" << 100ll << (QString(60, QLatin1Char('x')) + "     " + QString(59, QLatin1Char('x'))) << "";
        QTest::newRow("blanks only") << "tax" << 100ll << "   " << "Въведете основание: вид на данъка или осигуровката и период.";
        QTest::newRow("unknown code first") << "xyz" << 0ll << "a" << "Изберете за какво е плащането.";
        QTest::newRow("zero") << "tax" << 0ll << "a" << "Въведете сума, по-голяма от нула.";
    }
    void budgetOrderChecks()
    {
        QFETCH(QString, code);
        QFETCH(qint64, cents);
        QFETCH(QString, basis);
        QFETCH(QString, error);
        BankCompany c;
        QCOMPARE(c.cash().orderBudgetPayment(code, Money{cents}, basis).error, error);
        // Blanks alone count as no number. For the rows that passed, the same order is tried again
        // and must now be refused; the others would fail on their own mistake anyway, so they are
        // not compared.
        c.db->exec(QStringLiteral("UPDATE company SET eik = '  '"));
        if (error.isEmpty())
            QCOMPARE(c.cash().orderBudgetPayment(code, Money{cents}, basis).error,
                     QStringLiteral("Фирмата няма ЕИК. Въведете го в „Файл › Данни за фирмата“: преводът към НАП го изисква."));
    }

    void cardSettlement_data()
    {
        // The ll suffix makes the numbers qint64. QTest compares the type of each value with the
        // type of its column, and a plain int would not fit.
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no fee") << 100000ll << 0ll << "" << QStringList{"503/5031 100000 Постъпление от плащания с карти p-"};
        // The fee is taken out of the amount and not added to it: 985,00 reach the bank and 15,00
        // go to 629, and together they take the whole 1 000,00 from the card account. Without a
        // fee, in the row above, there is no second line.
        QTest::newRow("with fee") << 100000ll << 1500ll << ""
                                  << QStringList{"503/5031 98500 Постъпление от плащания с карти p-", "629/5031 1500 Такса за плащания с карти p-"};
        QTest::newRow("fee equals amount") << 1000ll << 1000ll << "Въведете сумата на плащанията с карти и таксата; таксата е по-малка от сумата." << QStringList();
        QTest::newRow("above the cover") << 200000ll << 0ll << QStringLiteral("По „ПОС“ към 10.02.2026 има 1\u00A0500,00 EUR плащания с карти, а се отчитат 2\u00A0000,00 EUR.") << QStringList();
    }
    void cardSettlement()
    {
        QFETCH(qint64, amount);
        QFETCH(qint64, fee);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        BankCompany c;
        const IdResult saved = c.cardAccount(QStringLiteral("5031"));
        QCOMPARE(saved.error, QString());
        // 1 500,00 lie before the settlement of 10.02 and 800,00 come after it. The card account
        // would hold 2 300,00 in the end, but only what is there on the day counts, so 2 000,00
        // are refused with 1 500,00 named as the cover.
        loadLedger(*c.db, QStringLiteral("2026-02-01 МО 5031/702 1500,00\n2026-02-20 МО 5031/702 800,00\n"));
        const IdResult result = c.cash().settlePos(saved.id, QDate(2026, 2, 10), Money{amount}, Money{fee}, false);
        QCOMPARE(result.error, error);
        if (error.isEmpty())
            QCOMPARE(c.lines(result.id), lines);
    }

    // Follows one bank account through its changes. The same second object is saved again and
    // again, so each refusal has to come from the one field changed just before it.
    void cashAccounts()
    {
        BankCompany c;
        ensureAccount(*c.db, QStringLiteral("5033"));
        CashAccount second;
        second.kind = QStringLiteral("bank");
        // Name, IBAN and BIC are typed untidily on purpose: extra blanks, small letters, groups of
        // four. They are stored in one form, because the import looks up the account by its IBAN
        // and the file for the bank needs both without blanks.
        second.name = QStringLiteral("  Втора   сметка ");
        second.accountCode = QStringLiteral("5033");
        second.iban = QStringLiteral("bg77 stsa 9300 1525 4657 12");
        second.bic = QStringLiteral("stsabgsf");
        const IdResult saved = c.cash().save(second);
        QCOMPARE(saved.error, QString());
        const CashAccount stored = *c.cash().account(saved.id);
        QCOMPARE(stored.name, QStringLiteral("Втора сметка"));
        QCOMPARE(stored.iban, otherIban);
        QCOMPARE(stored.bic, QStringLiteral("STSABGSF"));
        QVERIFY(!stored.isDefault);
        // With the id set, save() changes the existing account. Making it the default takes the
        // mark from the earlier bank account, while the cash desk keeps its own: the default is
        // held for each kind separately. The default also comes first in the list of accounts.
        second.id = saved.id;
        second.isDefault = true;
        QVERIFY(c.cash().save(second).ok());
        QCOMPARE(c.cash().defaultOf(QStringLiteral("bank"))->id, saved.id);
        QVERIFY(c.cash().defaultOf(QStringLiteral("cash"))->isDefault);
        QCOMPARE(c.bank().accounts().first().accountCode, QStringLiteral("5033"));
        second.bic = QStringLiteral("STSA-BG");
        QCOMPARE(c.cash().save(second).error, QStringLiteral("Невалиден BIC „STSA-BG“: 8 или 11 латински букви и цифри, например UNCRBGSF."));
        // An empty BIC is accepted, so after the invalid one is removed the next refusal can only
        // be about the inactive default.
        second.bic.clear();
        second.active = false;
        QCOMPARE(c.cash().save(second).error, QStringLiteral("Сметката по подразбиране не може да е неактивна."));
        CashAccount desk;
        desk.kind = QStringLiteral("cash");
        desk.name = QStringLiteral("Каса 2");
        // 503 already belongs to a bank account. Two cash accounts on one ledger account could not
        // be told apart in the books, so it is refused even though the kind is another.
        desk.accountCode = QStringLiteral("503");
        QVERIFY(c.cash().save(desk).error.startsWith(QStringLiteral("Сметка 503 вече е на друга")));
        QCOMPARE(CashAccountService::kindName(QStringLiteral("pos")), QStringLiteral("Карти и ПОС"));
        // A kind that is not known comes back as it was given, so a list still shows something for
        // it.
        QCOMPARE(CashAccountService::kindName(QStringLiteral("x")), QStringLiteral("x"));
    }
};

} // namespace

// The macro stands outside the unnamed namespace but in the same file, so it still sees the class.
// The class has Q_OBJECT in a .cpp file, so the code that moc generates for it has to be included
// here; without it the slots would not be known and the program would not link.
BRINMARK_TEST(TestBankService)
#include "tst_bank_service.moc"
