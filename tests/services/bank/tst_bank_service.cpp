// The bank's work on a small company: statements imported as drafts, payment
// orders and payments to the budget sent to the bank, card settlements and
// the reconciliation.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/bank/CashAccountService.h"
#include "services/bank/BankService.h"
#include "services/bank/PaymentApproval.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

const QString ownIban = QStringLiteral("BG80BNBG96611020345678");
const QString supplierIban = QStringLiteral("BG18RZBB91550123456789");
const QString otherIban = QStringLiteral("BG77STSA93001525465712");

class BankCompany : public DocumentCompany {
public:
    BankCompany()
    {
        ensureAccount(*db, QStringLiteral("629"));
        ensureAccount(*db, QStringLiteral("721"));
        db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Фирма „Пример“ ЕООД', '123456789')"));
        CashAccountService::seedDefaults(*db, ownIban);
        db->exec(QStringLiteral("UPDATE cash_accounts SET bic = 'BNBGBGSD' WHERE account_code = '503'"));
        supplier = partnerId(*db, QStringLiteral("Доставчик ООД"));
        client = partnerId(*db, QStringLiteral("Клиент ООД"));
        db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {QStringLiteral("bg18 rzbb 9155 0123 4567 89"), supplier});
    }

    BankService bank(const QString &user = QStringLiteral("Иван")) const { return BankService(*db, user); }
    CashAccountService cash(const QString &user = QStringLiteral("Иван")) const { return CashAccountService(*db, user); }

    // A posted invoice with its VAT base and VAT: an open item of its partner.
    qint64 invoice(const QString &type, qint64 partner, const QString &number, qint64 base, qint64 vat,
                   const QDate &date = QDate(2026, 1, 10))
    {
        const QString kind = type == QStringLiteral("ФА") ? QStringLiteral("sell") : QStringLiteral("buy");
        const QString debit = kind == QLatin1String("sell") ? QStringLiteral("411") : QStringLiteral("602");
        const QString credit = kind == QLatin1String("sell") ? QStringLiteral("702") : QStringLiteral("401");
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {type, kind, isoDate(date), partner, base, vat});
        const qint64 id = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, partner_id) "
                                "VALUES (?, 1, ?, ?, ?, ?)"),
                 {id, debit, credit, base + vat, partner});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"), {number, id});
        return id;
    }

    QStringList lines(qint64 documentId) const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents, note, COALESCE(partner_id, 0) "
                                              "FROM entries WHERE document_id = ? ORDER BY line_no"),
                               {documentId});
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1/%2 %3 %4 p%5")
                       .arg(q.value(0).toString(), q.value(1).toString())
                       .arg(q.value(2).toLongLong())
                       .arg(q.value(3).toString())
                       .arg(q.value(4).toLongLong() ? QStringLiteral("+") : QStringLiteral("-"));
        return out;
    }

    qint64 supplier = 0;
    qint64 client = 0;
};

QByteArray csv(const QStringList &rows)
{
    return (QStringLiteral("Дата;Сума;Контрагент;Сметка на контрагента;Основание\n") + rows.join(QLatin1Char('\n'))).toUtf8();
}

QString lintErrors(const QString &path)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd"), path});
    lint.waitForFinished(30000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

bool canLint()
{
    return QFile::exists(QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd"))
        && !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
}

} // namespace

class TestBankService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The accountant's month: the statement comes in, its movements find
    // their partners and invoices, and the draft awaits review.
    void statementBecomesDrafts()
    {
        BankCompany c;
        c.invoice(QStringLiteral("ФА"), c.client, QStringLiteral("0000000045"), 83333, 16667); // 1 000,00
        c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("7"), 25000, 5000);
        const QByteArray file = csv({
            QStringLiteral("03.02.2026;600,00;Клиент ООД;;плащане ф-ра 045"),
            QStringLiteral("03.02.2026;600,00;Клиент ООД;;ф-ра No 0045 остатък"),
            QStringLiteral("04.02.2026;-300,00;Някой;%1;ф-ра 7").arg(supplierIban),
            QStringLiteral("04.02.2026;0,00;Нулево;;нищо"),
            QStringLiteral("05.02.2026;-2,50;;;такса превод"),
            QStringLiteral("05.02.2026;-9,00;;;"),
            QStringLiteral("05.02.2026;17,00;;;"),
        });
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
        QCOMPARE(result.id, drafts.first());
        QCOMPARE(c.lines(drafts[0]), (QStringList{
            "503/411 60000 Постъпление от Клиент ООД по ф-ра 0000000045 p+",
            "503/411 60000 Постъпление от Клиент ООД по ф-ра 0000000045 p+"}));
        QCOMPARE(c.lines(drafts[1]), (QStringList{"401/503 30000 Плащане към Доставчик ООД по ф-ра 7 p+"}));
        QCOMPARE(c.lines(drafts[2]), (QStringList{"629/503 250 Банкови такси p-", "629/503 900 Банкови такси p-",
                                                  "503/411 1700 Неразпознато постъпление p-"}));
        // The second payment settles what is left of the invoice, not more.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT group_concat(amount_cents) FROM (SELECT amount_cents FROM settlements "
                                             "WHERE payment_doc_id = ? ORDER BY line_no)"), {drafts[0]}).toString(),
                 QStringLiteral("60000,40000"));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM bank_statement_documents")).toInt(), 3);
        QVERIFY(c.db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString()
                    .contains(QStringLiteral("— 6 движения (3 свързани с фактури)")));

        // The same file again changes nothing.
        const qint64 documents = c.count(QStringLiteral("documents"));
        const IdResult again = c.bank().importStatement(file, QStringLiteral("feb.csv"), 0);
        QVERIFY(again.error.startsWith(QStringLiteral("Извлечение CSV 03.02.2026")));
        QVERIFY(again.error.endsWith(QStringLiteral("вече е импортирано.")));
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

    // The direction of the money puts the bank on its side; a rule names only
    // the account across from it.
    void rulesGiveTheCounterAccount_data()
    {
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("line");
        QTest::newRow("debit rule, money out") << "629" << "" << "-5,00" << "629/503 500";
        QTest::newRow("debit rule, money in") << "629" << "" << "5,00" << "503/629 500";
        QTest::newRow("credit rule, money in") << "" << "721" << "5,00" << "503/721 500";
        QTest::newRow("credit rule, money out") << "" << "721" << "-5,00" << "721/503 500";
        QTest::newRow("both, money in") << "629" << "721" << "5,00" << "503/721 500";
        QTest::newRow("both, money out") << "629" << "721" << "-5,00" << "629/503 500";
        QTest::newRow("bank in the rule") << "503" << "721" << "-5,00" << "721/503 500";
    }
    void rulesGiveTheCounterAccount()
    {
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(QString, amount);
        QFETCH(QString, line);
        BankCompany c;
        c.db->exec(QStringLiteral("DELETE FROM posting_rules"));
        c.db->exec(QStringLiteral("INSERT INTO posting_rules (kind, match, debit, credit, note) VALUES ('bank_text', 'лихва', ?, ?, 'Лихва')"),
                   {debit.isEmpty() ? QVariant() : QVariant(debit), credit.isEmpty() ? QVariant() : QVariant(credit)});
        const IdResult result = c.bank().importStatement(csv({QStringLiteral("01.02.2026;%1;;;ЛИХВА за януари").arg(amount)}),
                                                         QStringLiteral("x.csv"), 0);
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{line + QStringLiteral(" Лихва p-")});
    }

    void importRefusals()
    {
        BankCompany c;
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
        const qint64 dollars = c.db->scalar(QStringLiteral("SELECT id FROM cash_accounts WHERE account_code = '5032'")).toLongLong();
        QCOMPARE(c.bank().importStatement(csv({QStringLiteral("01.02.2026;5,00;;;")}), QStringLiteral("u.csv"), dollars).error,
                 QStringLiteral("Сметка „Доларова“ е във валута USD; поддържат се извлечения в EUR."));
        QCOMPARE(c.count(QStringLiteral("bank_statements")), 0);
        QCOMPARE(c.count(QStringLiteral("documents")), 0);
    }

    void zeroMovementsAreSkipped()
    {
        BankCompany c;
        const QByteArray camt = "<Document><BkToCstmrStmt><Stmt><Id>S1</Id>"
                                "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt>5.00</Amt><Dt><Dt>2026-02-10</Dt></Dt></Bal>"
                                "<Ntry><Amt>0.00</Amt></Ntry><Ntry><Amt>5.00</Amt><BookgDt><Dt>2026-02-09</Dt></BookgDt></Ntry>"
                                "</Stmt></BkToCstmrStmt></Document>";
        const IdResult result = c.bank().importCamt(camt, QStringLiteral("s.xml"));
        QCOMPARE(result.error, QString());
        QCOMPARE(c.lines(result.id), QStringList{QStringLiteral("503/411 500 Неразпознато постъпление p-")});
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {result.id}).toString(),
                 QStringLiteral("2026-02-09"));
        const QByteArray onlyZero = QByteArray(camt).replace("<Id>S1</Id>", "<Id>S2</Id>").replace("<Amt>5.00</Amt><Book", "<Amt>0</Amt><Book");
        QCOMPARE(c.bank().importCamt(onlyZero, QStringLiteral("s.xml")).error, QStringLiteral("Извлечението няма движения."));
    }

    // The order keeps the payee it was approved with; the export pays no more
    // than is owed when the file is written.
    void ordersToTheBank()
    {
        if (!canLint())
            QSKIP("xmllint or the SEPA schema is absent");
        BankCompany c;
        const qint64 first = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("11"), 100000, 20000);
        const qint64 second = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("12"), 50000, 10000);
        const qint64 third = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("13"), 10000, 2000);
        const QString longName = QStringLiteral("Доставчик с твърде дълго име за един ред на банката и още малко отгоре, ООД");
        c.db->exec(QStringLiteral("UPDATE partners SET name = ? WHERE id = ?"), {longName, c.supplier});
        QList<qint64> orders;
        for (const qint64 doc : {first, second, third}) {
            const IdResult ordered = c.bank().orderPayment(QStringLiteral("doc:%1").arg(doc));
            QCOMPARE(ordered.error, QString());
            orders << ordered.id;
        }
        QCOMPARE(c.bank().orderPayment(QStringLiteral("doc:%1").arg(first)).error, QStringLiteral("Плащането вече е наредено."));
        QCOMPARE(c.bank().pendingOrderCount(), 3);
        // After ordering: the partner's IBAN changes, the second invoice is
        // half paid and the third fully paid by posted payments.
        c.db->exec(QStringLiteral("UPDATE partners SET iban = ? WHERE id = ?"), {otherIban, c.supplier});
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
        const IdResult exported = c.bank().exportSepa(path, QDate(2026, 2, 2), 0);
        QCOMPARE(exported.error, QString());
        QCOMPARE(exported.id, 3);
        QCOMPARE(lintErrors(path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        QCOMPARE(xml.count(QStringLiteral("<IBAN>%1</IBAN>").arg(supplierIban)), 2);
        QVERIFY(!xml.contains(otherIban));
        QVERIFY(xml.contains(QStringLiteral("<Nm>%1</Nm>").arg(longName.left(70))));
        QVERIFY(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">1200.00</InstdAmt>")));
        QVERIFY(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">300.00</InstdAmt>")));
        QVERIFY(!xml.contains(QStringLiteral("TOLMO-PO-%1").arg(orders[2])));
        QVERIFY(xml.contains(QStringLiteral("<IBAN>BG88BNBG96618000195001</IBAN>")));
        QVERIFY(xml.contains(QStringLiteral("<Id>123456789</Id>")));
        QVERIFY(xml.contains(QStringLiteral("<BIC>BNBGBGSD</BIC>")));
        const QString firstId = xml.section(QStringLiteral("<MsgId>"), 1).section(QStringLiteral("</MsgId>"), 0, 0);
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT message_id FROM sepa_exports")).toString(), firstId);

        // The paid order stays out; nothing else is left to send.
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("2.xml")), QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Няма наредени плащания за изпращане. Използвайте „Нареди“ в Задължения."));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("2.xml"))));

        // Two files of the same second never share a message id.
        QVERIFY(c.cash().orderBudgetPayment(QStringLiteral("doo"), Money{100}, QStringLiteral("ДОО за 01.2026")).ok());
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
        c.db->exec(QStringLiteral("UPDATE partners SET name = 'Доставчик' || char(1) || 'ООД' WHERE id = ?"), {c.supplier});
        const qint64 bill = c.invoice(QStringLiteral("ФП"), c.supplier, QStringLiteral("21"), 10000, 2000);
        const IdResult ordered = c.bank().orderPayment(QStringLiteral("doc:%1").arg(bill));
        QCOMPARE(ordered.error, QString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pain.xml"));
        QStringList cleaned;
        const IdResult exported = c.bank().exportSepa(path, QDate(2026, 2, 2), 0, &cleaned);
        QCOMPARE(exported.error, QString());
        QCOMPARE(cleaned, QStringList{QStringLiteral("превода TOLMO-PO-%1 към „Доставчик ООД“").arg(ordered.id)});
        if (canLint())
            QCOMPARE(lintErrors(path), QString());
    }

    // A file on disk always means marked orders: when the marking cannot be
    // committed, the file is taken away again.
    void failedCommitLeavesNoFile()
    {
        BankCompany c;
        QVERIFY(c.cash().orderBudgetPayment(QStringLiteral("tax"), Money{1000}, QStringLiteral("ДДС за 01.2026")).ok());
        c.db->exec(QStringLiteral("CREATE TABLE guard (x INTEGER REFERENCES cash_accounts (id) DEFERRABLE INITIALLY DEFERRED)"));
        c.db->exec(QStringLiteral("CREATE TRIGGER guard_fail AFTER INSERT ON sepa_exports BEGIN INSERT INTO guard VALUES (999); END"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pain.xml"));
        const IdResult result = c.bank().exportSepa(path, QDate(2026, 2, 2), 0);
        QVERIFY(!result.ok());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(c.cash().budgetPayments(true).size(), 1);
        // A folder that does not exist: the file cannot be written and nothing is marked.
        c.db->exec(QStringLiteral("DROP TRIGGER guard_fail"));
        const QString missing = dir.filePath(QStringLiteral("no/such/pain.xml"));
        QCOMPARE(c.bank().exportSepa(missing, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Файлът „%1“ не може да бъде записан: папката не съществува.")
                     .arg(QDir::toNativeSeparators(missing)));
        QCOMPARE(c.cash().budgetPayments(true).size(), 1);
        QCOMPARE(c.count(QStringLiteral("sepa_exports")), 0);
    }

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
        c.db->exec(QStringLiteral("UPDATE cash_accounts SET bic = NULL, iban = NULL WHERE account_code = '503'"));
        QCOMPARE(c.bank().exportSepa(path, QDate(2026, 2, 2), 0).error,
                 QStringLiteral("Няма банкова сметка с валиден IBAN. Добавете я в „Банка и каса › Сметки и каси“."));
        QVERIFY(!QFile::exists(path));
    }

    // Payments to the budget wait for the same approval as orders.
    void budgetPaymentsAreApproved()
    {
        BankCompany c;
        c.db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payments.approval_levels', '1') "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        const IdResult ordered = c.cash(QStringLiteral("Иван")).orderBudgetPayment(QStringLiteral("doo"), Money{5000}, QStringLiteral("ДОО  за\n01.2026"));
        QCOMPARE(ordered.error, QString());
        QCOMPARE(c.cash().budgetPayments(true).first().basis, QStringLiteral("ДОО за 01.2026"));
        QTemporaryDir dir;
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("p.xml")), QDate(2026, 2, 2), 0).error,
                 QStringLiteral("1 наредени плащания чакат одобрение и не могат да се изпратят."));
        QCOMPARE(approval::state(*c.db, ApprovedTable::BudgetPayments, ordered.id), QStringLiteral("чака одобрение"));
        QCOMPARE(c.bank(QStringLiteral("Иван")).approveBudgetPayment(ordered.id).error,
                 QStringLiteral("Плащане, наредено от вас, се одобрява от друг потребител."));
        QCOMPARE(c.bank(QStringLiteral("Мария")).approveBudgetPayment(ordered.id).error, QString());
        QVERIFY(c.bank().isBudgetPaymentApproved(ordered.id));
        QCOMPARE(c.bank().exportSepa(dir.filePath(QStringLiteral("p.xml")), QDate(2026, 2, 2), 0).id, 1);
        if (canLint())
            QCOMPARE(lintErrors(dir.filePath(QStringLiteral("p.xml"))), QString());
        QCOMPARE(c.cash().removeBudgetPayment(ordered.id).error, QStringLiteral("Плащането вече е във файл за банката."));
    }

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
        c.db->exec(QStringLiteral("UPDATE company SET eik = '  '"));
        if (error.isEmpty())
            QCOMPARE(c.cash().orderBudgetPayment(code, Money{cents}, basis).error,
                     QStringLiteral("Фирмата няма ЕИК. Въведете го в „Файл › Данни за фирмата“: преводът към НАП го изисква."));
    }

    void cardSettlement_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no fee") << 100000ll << 0ll << "" << QStringList{"503/5031 100000 Постъпление от плащания с карти p-"};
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
        ensureAccount(*c.db, QStringLiteral("5031"));
        CashAccount pos;
        pos.kind = QStringLiteral("pos");
        pos.name = QStringLiteral("ПОС");
        pos.accountCode = QStringLiteral("5031");
        pos.feeAccount = QStringLiteral("629");
        pos.settleAccountId = c.cash().defaultOf(QStringLiteral("bank"))->id;
        const IdResult saved = c.cash().save(pos);
        QCOMPARE(saved.error, QString());
        loadLedger(*c.db, QStringLiteral("2026-02-01 МО 5031/702 1500,00\n2026-02-20 МО 5031/702 800,00\n"));
        const IdResult result = c.cash().settlePos(saved.id, QDate(2026, 2, 10), Money{amount}, Money{fee}, false);
        QCOMPARE(result.error, error);
        if (error.isEmpty())
            QCOMPARE(c.lines(result.id), lines);
    }

    void cashAccounts()
    {
        BankCompany c;
        ensureAccount(*c.db, QStringLiteral("5033"));
        CashAccount second;
        second.kind = QStringLiteral("bank");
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
        second.id = saved.id;
        second.isDefault = true;
        QVERIFY(c.cash().save(second).ok());
        QCOMPARE(c.cash().defaultOf(QStringLiteral("bank"))->id, saved.id);
        QVERIFY(c.cash().defaultOf(QStringLiteral("cash"))->isDefault);
        QCOMPARE(c.bank().accounts().first().accountCode, QStringLiteral("5033"));
        second.bic = QStringLiteral("STSA-BG");
        QCOMPARE(c.cash().save(second).error, QStringLiteral("Невалиден BIC „STSA-BG“: 8 или 11 латински букви и цифри, например UNCRBGSF."));
        second.bic.clear();
        second.active = false;
        QCOMPARE(c.cash().save(second).error, QStringLiteral("Сметката по подразбиране не може да е неактивна."));
        CashAccount desk;
        desk.kind = QStringLiteral("cash");
        desk.name = QStringLiteral("Каса 2");
        desk.accountCode = QStringLiteral("503");
        QVERIFY(c.cash().save(desk).error.startsWith(QStringLiteral("Сметка 503 вече е на друга")));
        QCOMPARE(CashAccountService::kindName(QStringLiteral("pos")), QStringLiteral("Карти и ПОС"));
        QCOMPARE(CashAccountService::kindName(QStringLiteral("x")), QStringLiteral("x"));
    }
};

} // namespace

BRINMARK_TEST(TestBankService)
#include "tst_bank_service.moc"
