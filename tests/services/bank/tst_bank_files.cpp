// The bank's files: statements read from CAMT.053, MT940 and CSV, and the
// SEPA credit-transfer file written for the bank.
#include "BrinmarkTest.h"
#include "services/bank/BankStatement.h"
#include "services/bank/SepaFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// Built by joining string literals at compile time, so BRINMARK_VALIDATORS_DIR has to expand to a
// quoted literal. samplesAddUp_data looks for the folders camt053 and mt940 below it.
const QString samples = QStringLiteral(BRINMARK_VALIDATORS_DIR "/camt-samples");

// A file that cannot be opened gives empty bytes, the same as an empty file. readAny then takes
// the CSV path, so a lost sample shows up as a reader's error text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Picks the reader by what the bytes hold, not by the file's extension. The CAMT and MT940 readers
// take the raw bytes; the CSV reader takes text, so only that path goes through decodeBankText
// first.
StatementReadResult readAny(const QByteArray &bytes)
{
    switch (detectStatementFormat(bytes)) {
    case StatementFormat::Camt053: return readCamt053(bytes);
    case StatementFormat::Mt940: return readMt940(bytes);
    // Leaves the switch for the return below it. With no default label, a compiler can warn when
    // StatementFormat gains a value that is not handled here.
    case StatementFormat::Csv: break;
    }
    return readStatementCsv(decodeBankText(bytes));
}

// Signed sum of the lines: amounts carry no sign of their own, so the credit flag decides. 50,00
// in and 30,00 out give 2000 cents. The charges kept beside a line are not part of it.
Money net(const BankStatement &statement)
{
    Money sum;
    for (const BankStatementLine &line : statement.lines)
        sum += line.credit ? line.amount : -line.amount;
    return sum;
}

// A file of one transfer of 1,00 from the payer to the payee.
SepaBatch oneTransfer(const QString &debtor, const QString &creditor, const QString &remittance)
{
    SepaBatch batch;
    batch.messageId = QStringLiteral("TOLMO-20260305093015");
    // A fixed time keeps the written file the same on each run; the message id above carries the
    // same digits.
    batch.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15));
    batch.executionDate = QDate(2026, 3, 6);
    batch.debtorName = debtor;
    batch.debtorIban = QStringLiteral("BG80BNBG96611020345678");
    SepaPayment payment;
    // The expected texts in sepaTexts_data and sepaRequiredNames_data quote this id, and the
    // refusals also quote the payee's IBAN in groups of four. Change them together.
    payment.endToEndId = QStringLiteral("TOLMO-1");
    payment.creditorName = creditor;
    payment.creditorIban = QStringLiteral("BG18RZBB91550123456789");
    payment.amount = Money{100};
    payment.remittance = remittance;
    batch.payments = {payment};
    return batch;
}

// The schema check needs both the schema file and the xmllint program. This returns a bool because
// QSKIP only leaves the function it stands in, so the test itself has to do the skipping.
bool canLintSepa()
{
    return QFileInfo::exists(QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd"))
        && !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
}

// Writes the XML to a temporary file and runs xmllint on it with the SEPA schema. Exit code 0
// gives an empty string; otherwise the result is what xmllint wrote to standard error, so a
// QCOMPARE with QString() prints the schema's complaint.
QString xmllintErrors(const QByteArray &xml)
{
    // The folder and the file in it are removed when this object goes out of scope, so it has to
    // outlive the xmllint run.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pain.xml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(xml);
    // Closing flushes the buffered bytes to disk; without it the other process could read a file
    // that is cut short.
    file.close();
    QProcess lint;
    // The arguments go as a list and no shell splits them, so blanks in either path do no harm.
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--schema"),
                QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd"), path});
    lint.waitForFinished(30000);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; QFETCH finds a column by name and needs the type
// given to addColumn. The class has no fields, so rows and tests pass nothing to each other.
class TestBankFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Detection goes by content alone. CAMT is told by its first character after leading blanks,
    // MT940 by its tags, and what fits neither counts as CSV.
    void detection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The enum travels as int so that the table needs no meta type for it; detection casts the
        // result in the same way.
        QTest::addColumn<int>("format");
        QTest::newRow("empty") << QByteArray() << int(StatementFormat::Csv);
        QTest::newRow("xml after blanks") << QByteArray("\n  \r\n<Document/>") << int(StatementFormat::Camt053);
        // A byte order mark may stand straight in front of the first bracket.
        QTest::newRow("bom and xml") << QByteArray("\xEF\xBB\xBF<x/>") << int(StatementFormat::Camt053);
        // Blanks are skipped before the bracket, and so is a byte order mark, but not a mark
        // followed by a blank: this one falls to CSV.
        QTest::newRow("bom space xml") << QByteArray("\xEF\xBB\xBF <x/>") << int(StatementFormat::Csv);
        // The tags come after 5000 blanks, so looking only at the first few kilobytes would miss
        // them.
        QTest::newRow("mt940 far") << QByteArray(5000, ' ') + ":20:X\n:61:Y" << int(StatementFormat::Mt940);
        // The tag :20: does not make a file MT940 by itself. The row above also has :61:, this one
        // has only :86: beside it.
        QTest::newRow(":20: alone") << QByteArray(":20:X\n:86:Y") << int(StatementFormat::Csv);
        QTest::newRow("csv") << QByteArray("Дата;Сума\n") << int(StatementFormat::Csv);
    }
    void detection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QCOMPARE(int(detectStatementFormat(bytes)), format);
    }

    // Text that is valid UTF-8 is read as such, and a byte order mark is dropped. In the
    // single-byte case the dash becomes a plain hyphen, the three kinds of quotation mark become
    // the straight one, the no-break space stays, and the bytes 98 and 85 come out as question
    // marks.
    void decoding()
    {
        QCOMPARE(decodeBankText(QByteArray()), QString());
        QCOMPARE(decodeBankText(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Банка").toUtf8()), QStringLiteral("Банка"));
        // One bad byte sends the whole file through the single-byte table.
        QCOMPARE(decodeBankText("\xC1\xE0\xED\xEA\xE0 \x96 \x84\x93\x94 \xB9\xA0\x98\x85\xA8\xB8"),
                 QStringLiteral("Банка - \"\"\" №\u00A0??Ёё"));
    }

    // Every sample statement of other projects' test suites reads, or is
    // refused with a Bulgarian reason; what reads adds up.
    void samplesAddUp_data()
    {
        QTest::addColumn<QString>("path");
        // The start of the expected error. Empty means that the file has to read without one.
        QTest::addColumn<QString>("refusal");
        // Test data of other projects: several statements do not add up to
        // their own closing balance. Amounts with zeros past the cents
        // ("8.850", "18.15000") read.
        const QHash<QString, QString> refusals{
            {"genkgo-camt053.v2.all-balance-types.xml", "Извлечение „"},
            {"genkgo-camt053.v2.five.decimals.xml", "Извлечение „"},
            {"genkgo-camt053.v2.minimal.xml", "Извлечение „"},
            {"genkgo-camt053.v2.with-party-ids.xml", "Извлечение „"},
            {"oca-test-camt053.xml", "Извлечение „"},
            {"betterplace-sepa_snippet.sta", "Извлечение „"},
            {"jejik-ing.sta", "Извлечение „"},
            {"jejik-rabobank.sta", "Извлечение „"},
            {"oca-test-sns.940", "В извлечението няма крайно салдо (поле :62F:)."},
            {"wolph-self-provided-gv_codes.sta", "В извлечението няма крайно салдо (поле :62F:)."},
        };
        // The rows come from the folder listing, so a sample dropped into either folder is tested
        // with no change here. A missing folder lists nothing and adds no row.
        for (const QString &folder : {QStringLiteral("camt053"), QStringLiteral("mt940")}) {
            const QDir dir(samples + QLatin1Char('/') + folder);
            // Sorting by name keeps the order of the rows the same on different file systems.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                // A name that is not in the table gives an empty string, so a new sample is
                // expected to read until it is listed above.
                const QString refusal = refusals.value(name);
                QTest::newRow(qPrintable(name)) << dir.filePath(name) << refusal;
            }
        }
        // Without the folder there is one row, which skips and says why.
        if (!QFileInfo::exists(samples))
            QTest::newRow("no samples") << samples << QString();
    }
    // Reads one sample and checks it three ways: the error against the table, the balances against
    // the lines, and the line counts and sums against a Python script that reads the same file.
    void samplesAddUp()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        // In the row "no samples" the path is the missing folder itself, so that row ends here
        // with the reason.
        if (!QFileInfo::exists(path))
            QSKIP("the shared validators folder is absent");
        const StatementReadResult result = readAny(readAll(path));
        // The two cases need separate checks: any text starts with an empty string, so startsWith
        // alone would accept an error from a file that should read.
        QVERIFY2(refusal.isEmpty() ? result.error.isEmpty() : result.error.startsWith(refusal), qPrintable(result.error));
        // The prefix goes only as far as the quotation mark that opens the statement's reference.
        // The reason comes after the reference, so it is looked for separately.
        if (refusal.startsWith(QStringLiteral("Извлечение „")))
            QVERIFY(result.error.contains(QStringLiteral("не се връзва")));
        // By how much the genkgo files miss their closing balance: the
        // opening is the statement's own (OPBD), not the previous closing.
        const QHash<QString, qint64> misses{{"genkgo-camt053.v2.all-balance-types.xml", 582},
                                            {"genkgo-camt053.v2.five.decimals.xml", 5}};
        if (misses.contains(QFileInfo(path).fileName())) {
            // A statement refused for its sums is still handed over beside the error, and that is
            // what makes the gap measurable. Both balances are dereferenced below, so the files
            // listed above need an opening and a closing one.
            const BankStatement &s = result.statements.first();
            // Only the size of the gap counts, not its direction: 582 stands for 5,82.
            QCOMPARE(qAbs((*s.closing - *s.opening - net(s)).cents), misses.value(QFileInfo(path).fileName()));
        }
        // What follows holds only for statements that were read in full.
        if (!refusal.isEmpty())
            return;
        QVERIFY(!result.statements.isEmpty());
        for (const BankStatement &statement : result.statements) {
            QVERIFY(statement.date.isValid());
            // The direction lives in the credit flag alone. A negative amount here would be turned
            // round a second time by net.
            for (const BankStatementLine &line : statement.lines)
                QVERIFY(line.amount.cents >= 0);
            // Either balance may be absent, and then there is nothing to compare; the statement
            // still has to pass the other checks.
            if (statement.opening && statement.closing)
                QCOMPARE(*statement.opening + net(statement), *statement.closing);
        }
        // The checks above have already run by now. Without Python only the comparison with the
        // script is lost, and the row is shown as skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        QProcess python;
        // The script has to print one line per statement, in the order of the file, holding the
        // number of lines and the net sum in cents.
        python.start(QStringLiteral("python3"), {QStringLiteral(BRINMARK_TESTS_DIR "/services/bank/statement_totals.py"), path});
        QVERIFY(python.waitForFinished(30000));
        // Output that ends in a line break leaves an empty last piece, which would otherwise count
        // as one more statement.
        const QStringList totals = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // This has to come before the loop: QCOMPARE leaves the test when the counts differ, so
        // at(i) stays in range.
        QCOMPARE(totals.size(), result.statements.size());
        for (qsizetype i = 0; i < totals.size(); ++i) {
            const BankStatement &statement = result.statements.at(i);
            // A statement with 50,00 in and 30,00 out has to be printed as "2 2000".
            QCOMPARE(totals.at(i), QStringLiteral("%1 %2").arg(statement.lines.size()).arg(net(statement).cents));
        }
    }

    // One statement that puts the less obvious reading rules side by side: prefixed element names,
    // blanks inside values, a balance below zero, the choice of the other party, and an entry with
    // no direction.
    void camtFields()
    {
        const QByteArray xml = R"(<?xml version="1.0"?>
<c:Document xmlns:c="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><c:BkToCstmrStmt><c:Stmt>
<c:Id> ST-1 </c:Id><c:CreDtTm>2024-02-01T08:00:00</c:CreDtTm>
<c:Acct><c:Id><c:IBAN>BG80 BNBG 9661 1020 3456 78</c:IBAN></c:Id></c:Acct>
<c:Bal><c:Tp><c:CdOrPrtry><c:Cd>OPBD</c:Cd></c:CdOrPrtry></c:Tp><c:Amt Ccy="EUR">100.00</c:Amt><c:CdtDbtInd>CRDT</c:CdtDbtInd></c:Bal>
<c:Bal><c:Tp><c:CdOrPrtry><c:Cd>CLBD</c:Cd></c:CdOrPrtry></c:Tp><c:Amt Ccy="EUR">5.00</c:Amt><c:CdtDbtInd>DBIT</c:CdtDbtInd><c:Dt><c:Dt>2024-01-31</c:Dt></c:Dt></c:Bal>
<c:Ntry><c:Amt Ccy="EUR">1234.56</c:Amt><c:CdtDbtInd>DBIT</c:CdtDbtInd><c:BookgDt><c:Dt>2024-01-30</c:Dt></c:BookgDt>
<c:NtryDtls><c:TxDtls><c:RltdPties><c:Dbtr><c:Nm>Нас</c:Nm></c:Dbtr><c:Cdtr><c:Nm>Доставчик ООД</c:Nm></c:Cdtr>
<c:CdtrAcct><c:Id><c:IBAN>BG18RZBB91550123456789</c:IBAN></c:Id></c:CdtrAcct></c:RltdPties>
<c:RmtInf><c:Ustrd>ф-ра 45</c:Ustrd><c:Ustrd>втори</c:Ustrd></c:RmtInf></c:TxDtls></c:NtryDtls>
<c:AddtlNtryInf>ф-ра 45</c:AddtlNtryInf></c:Ntry>
<c:Ntry><c:Amt Ccy="EUR">1129.56</c:Amt></c:Ntry>
</c:Stmt></c:BkToCstmrStmt></c:Document>)";
        // The amounts are chosen to add up, as the reader refuses a statement whose balances do
        // not: 100,00 less 1234,56 plus 1129,56 is -5,00, the closing balance.
        const StatementReadResult result = readCamt053(xml);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.statements.size(), 1);
        const BankStatement &s = result.statements.first();
        // The blanks around the id in the file are trimmed, and those between the groups of the
        // IBAN are removed.
        QCOMPARE(s.reference, QStringLiteral("ST-1"));
        QCOMPARE(s.iban, QStringLiteral("BG80BNBG96611020345678"));
        QCOMPARE(s.currency, QStringLiteral("EUR"));
        // The day of the closing balance, 31 January, and not the day the file was made, 1
        // February.
        QCOMPARE(s.date, QDate(2024, 1, 31));
        QCOMPARE(s.opening->cents, 10000);
        // A balance marked DBIT is below zero, so 5.00 reads as -500 cents.
        QCOMPARE(s.closing->cents, -500);
        QCOMPARE(s.lines.size(), 2);
        QCOMPARE(s.lines[0].amount.cents, 123456);
        QVERIFY(!s.lines[0].credit);
        // For money going out the other party is the creditor. Taking the debtor would give the
        // account's own holder, who is named in the same entry.
        QCOMPARE(s.lines[0].name, QStringLiteral("Доставчик ООД"));
        QCOMPARE(s.lines[0].iban, QStringLiteral("BG18RZBB91550123456789"));
        // The two remittance texts are joined with a blank. The entry's additional text repeats
        // the first of them and is not added again.
        QCOMPARE(s.lines[0].details, QStringLiteral("ф-ра 45 втори"));
        QCOMPARE(s.lines[0].date, QDate(2024, 1, 30));
        // The second entry has no CdtDbtInd and counts as money in. Read as money out, it would
        // break the sum above.
        QVERIFY(s.lines[1].credit);
    }

    // An entry holding a batch becomes a line per transaction, each with its
    // own amount, payer and text; one the bank gives without the details of
    // each payment stays one sum with no payer; charges the bank took from
    // an amount are read beside it, and not where they were billed apart
    // or disagree with the instructed amount.
    void camtBatchesAndCharges_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("lines"); // "cents in|out name charges details"
        QTest::addColumn<QString>("error");
        // The places are: %1 the instructed amount, %2 the transaction's own amount, %3 its
        // charges, %4 the payer's name and %5 the text. An empty %1 or %3 leaves that element out.
        const QString tx = QStringLiteral("<TxDtls><AmtDtls>%1<TxAmt><Amt Ccy=\"EUR\">%2</Amt></TxAmt></AmtDtls>%3"
                                          "<RltdPties><Dbtr><Nm>%4</Nm></Dbtr></RltdPties><RmtInf><Ustrd>%5</Ustrd></RmtInf></TxDtls>");
        // Wraps transactions in an incoming booked entry; own holds what belongs to the entry
        // itself, such as its charges. The status element is also the mark where the test puts the
        // booking date, so its spelling has to match the one searched for there.
        auto entry = [](const QString &amount, const QString &inside, const QString &own = QString()) {
            return QStringLiteral("<Ntry><Amt Ccy=\"EUR\">%1</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>%3"
                                  "<NtryDtls>%2</NtryDtls></Ntry>")
                .arg(amount, inside, own);
        };
        const QString south = tx.arg(QString(), QStringLiteral("400.00"), QString(), QStringLiteral("Юг"), QStringLiteral("ф-ра 1"));
        const QString west = tx.arg(QString(), QStringLiteral("600.00"), QString(), QStringLiteral("Запад"), QStringLiteral("ф-ра 2"));
        // The stated count of 2 matches the two transactions and 400,00 plus 600,00 is the entry's
        // 1000,00, so the entry splits into two lines.
        QTest::newRow("a batch of two") << entry(QStringLiteral("1000.00"), QStringLiteral("<Btch><NbOfTxs>2</NbOfTxs></Btch>") + south + west)
                                        << QStringList{"40000 in Юг 0 ф-ра 1", "60000 in Запад 0 ф-ра 2"} << QString();
        // Three payments are announced and only one is described, so the entry stays one line of
        // 1000,00. The payer is left out, hence the two blanks in a row in the expected text, and
        // the number of payments is added to the details.
        QTest::newRow("a batch without its details")
            << entry(QStringLiteral("1000.00"), QStringLiteral("<Btch><NbOfTxs>3</NbOfTxs></Btch>") + south)
            << QStringList{"100000 in  0 ф-ра 1 (пакет от 3 плащания)"} << QString();
        // The transactions come to 1000,00 against an entry of 900,00 and no charge explains the
        // 100,00 between them, so the whole file is refused.
        QTest::newRow("a batch that does not add up")
            << entry(QStringLiteral("900.00"), south + west) << QStringList()
            << QStringLiteral("Движението за 900,00 EUR от 05.02.2026 събира 2 плащания за 1\u00A0000,00 EUR общо, което не е "
                              "сумата му; поискайте извлечението с подробностите на всяко плащане.");
        // Here the gap is explained: 400,00 plus 600,00 less 3,00 is 997,00. The charge becomes a
        // line of its own going out, so the lines still sum to the amount of the entry.
        QTest::newRow("charges the bank took from a batch")
            << entry(QStringLiteral("997.00"), south + west, QStringLiteral("<Chrgs><Amt Ccy=\"EUR\">3.00</Amt></Chrgs>"))
            << QStringList{"40000 in Юг 0 ф-ра 1", "60000 in Запад 0 ф-ра 2", "300 out  300 Банкова такса"} << QString();
        const QString instructed = QStringLiteral("<InstdAmt><Amt Ccy=\"EUR\">1000.00</Amt></InstdAmt>");
        const QString charge = QStringLiteral("<Chrgs><Amt Ccy=\"EUR\">2.50</Amt><Br>SHAR</Br></Chrgs>");
        // 1000,00 instructed less a charge of 2,50 is the 997,50 received, so the charge is kept
        // beside the line. The line's amount stays what reached the account.
        QTest::newRow("paid in short")
            << entry(QStringLiteral("997.50"), tx.arg(instructed, QStringLiteral("997.50"), charge, QStringLiteral("Клиент"),
                                                      QStringLiteral("ф-ра 11")))
            << QStringList{"99750 in Клиент 250 ф-ра 11"} << QString();
        // 999,00 less 2,50 is 996,50 and not 997,50. The charge is dropped, but the payment itself
        // still reads.
        QTest::newRow("charges that do not meet the instructed amount")
            << entry(QStringLiteral("997.50"), tx.arg(QStringLiteral("<InstdAmt><Amt Ccy=\"EUR\">999.00</Amt></InstdAmt>"),
                                                      QStringLiteral("997.50"), charge, QStringLiteral("Клиент"),
                                                      QStringLiteral("ф-ра 11")))
            << QStringList{"99750 in Клиент 0 ф-ра 11"} << QString();
        // An amount in another currency cannot be set against one in euro, so it does not count as
        // a disagreement and the charge of 2,50 stays.
        QTest::newRow("an instructed amount in dollars")
            << entry(QStringLiteral("997.50"), tx.arg(QStringLiteral("<InstdAmt><Amt Ccy=\"USD\">1160.00</Amt></InstdAmt>"),
                                                      QStringLiteral("997.50"), charge, QStringLiteral("Клиент"),
                                                      QStringLiteral("ф-ра 11")))
            << QStringList{"99750 in Клиент 250 ф-ра 11"} << QString();
        // ChrgInclInd is false: the charge is not contained in the amount, so nothing is recorded
        // beside the payment.
        QTest::newRow("charges billed apart")
            << entry(QStringLiteral("1000.00"),
                     tx.arg(QString(), QStringLiteral("1000.00"),
                            QStringLiteral("<Chrgs><Rcrd><Amt Ccy=\"EUR\">2.50</Amt><ChrgInclInd>false</ChrgInclInd></Rcrd></Chrgs>"),
                            QStringLiteral("Клиент"), QStringLiteral("ф-ра 11")))
            << QStringList{"100000 in Клиент 0 ф-ра 11"} << QString();
    }
    void camtBatchesAndCharges()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        // There are no balances in this document, so no check against them can get in the way of
        // the rows; a CAMT statement without them still reads.
        QString text = QStringLiteral("<Document><BkToCstmrStmt><Stmt><Id>S</Id>") + entry
                       + QStringLiteral("</Stmt></BkToCstmrStmt></Document>");
        // Adds the booking date that the refusal text quotes as 05.02.2026. replace changes text
        // in place and returns it, so the conversion sees the new content.
        const QByteArray xml =
            text.replace(QStringLiteral("<Sts>BOOK</Sts>"), QStringLiteral("<Sts>BOOK</Sts><BookgDt><Dt>2026-02-05</Dt></BookgDt>"))
                .toUtf8();
        const StatementReadResult result = readCamt053(xml);
        QCOMPARE(result.error, error);
        if (!error.isEmpty())
            return;
        // The lines are turned into text in the form described at the column, so one comparison
        // covers their number, order and fields, and a failure prints the difference.
        QStringList read;
        for (const BankStatementLine &line : result.statements.first().lines)
            read << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(line.amount.cents)
                        .arg(line.credit ? QStringLiteral("in") : QStringLiteral("out"), line.name)
                        .arg(line.charges.cents)
                        .arg(line.details);
        QCOMPARE(read, lines);
    }

    // ISO 20022 amounts carry up to five decimals; a pending entry is not on
    // the account yet and the balances leave it out.
    void camtFiveDecimalsAndPending()
    {
        // Of the four entries only the 10,00 in and the 2,50 out count, which gives the closing
        // 7,50. The status comes in both shapes, as plain text (PDNG) and inside a Cd element
        // (INFO), and both of these entries are left out. The last entry has no status and is
        // taken as booked.
        const QByteArray xml = "<Document><BkToCstmrStmt><Stmt><Id>S</Id>"
                               "<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">0.00000</Amt></Bal>"
                               "<Bal><Tp><CdOrPrtry><Cd>CLBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">7.50000</Amt>"
                               "<Dt><Dt>2026-02-10</Dt></Dt></Bal>"
                               "<Ntry><Amt Ccy=\"EUR\">10.00000</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts></Ntry>"
                               "<Ntry><Amt Ccy=\"EUR\">99.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>PDNG</Sts></Ntry>"
                               "<Ntry><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts><Cd>INFO</Cd></Sts></Ntry>"
                               "<Ntry><Amt Ccy=\"EUR\">2.50000</Amt><CdtDbtInd>DBIT</CdtDbtInd></Ntry>"
                               "</Stmt></BkToCstmrStmt></Document>";
        const StatementReadResult result = readCamt053(xml);
        QCOMPARE(result.error, QString());
        const BankStatement &s = result.statements.first();
        QCOMPARE(s.opening->cents, 0);
        QCOMPARE(s.closing->cents, 750);
        QCOMPARE(s.lines.size(), 2);
        QCOMPARE(s.lines[0].amount.cents, 1000);
        QCOMPARE(s.lines[1].amount.cents, 250);
        QVERIFY(!s.lines[1].credit);
    }

    // The messages are compared in full, with the amount as the file wrote it and the line number
    // where there is one.
    void camtRefusals_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");
        // The input ends on its third line, which the message names. The English part is the
        // wording of Qt's XML reader, so it depends on Qt and not on this code.
        QTest::newRow("cut short") << QByteArray("<Document>\n<Stmt>\n<Id>1</Id>")
                                   << QStringLiteral("Файлът не е валиден XML: Premature end of document. (ред 3)");
        // An account report holds Rpt where a statement holds Stmt. The shorter rows below have a
        // Stmt under a root named D and get past this check.
        QTest::newRow("camt.052") << QByteArray("<Document><BkToCstmrAcctRpt><Rpt/></BkToCstmrAcctRpt></Document>")
                                  << QStringLiteral("Файлът не съдържа банково извлечение (camt.053).");
        // Zeros after the cents are accepted elsewhere in these tests; here the third decimal is a
        // 4, which cents cannot hold.
        QTest::newRow("three decimals") << QByteArray("<D><Stmt><Ntry><Amt>1.234</Amt></Ntry></Stmt></D>")
                                        << QStringLiteral("Сумата на движение 1.234 съдържа части от цента.");
        QTest::newRow("fraction of a cent in a balance")
            << QByteArray("<D><Stmt><Bal><Amt>7.50001</Amt></Bal></Stmt></D>")
            << QStringLiteral("Сумата на салдо 7.50001 съдържа части от цента.");
        // Six decimals are more than the format allows, so the amount is invalid even though the
        // extra digits are zeros. The message differs from the one for parts of a cent.
        QTest::newRow("six decimals") << QByteArray("<D><Stmt><Ntry><Amt>1.000000</Amt></Ntry></Stmt></D>")
                                      << QStringLiteral("Невалидна сума на движение: 1.000000");
        // With no Amt element the amount is an empty text, so the message ends after the colon and
        // its blank.
        QTest::newRow("no amount") << QByteArray("<D><Stmt><Ntry></Ntry></Stmt></D>")
                                   << QStringLiteral("Невалидна сума на движение: ");
        QTest::newRow("bad balance") << QByteArray("<D><Stmt><Bal><Amt>x</Amt></Bal></Stmt></D>")
                                     << QStringLiteral("Невалидна сума на салдо: x");
        // No entity of a statement file is ever resolved, inside or outside.
        QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE D [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                          "<D><Stmt><Id>&x;</Id></Stmt></D>")
            << QStringLiteral("Файлът съдържа декларация DOCTYPE (ред 2); банковите извлечения нямат такава и файлът не се чете.");
        QTest::newRow("entity bomb")
            << QByteArray("<!DOCTYPE D [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><D>&b;</D>")
            << QStringLiteral("Файлът съдържа декларация DOCTYPE (ред 1); банковите извлечения нямат такава и файлът не се чете.");
        // Each element left open costs the XML reader a few hundred bytes:
        // a statement of 15 MB of opening tags held 1,3 GB.
        QTest::newRow("elements left open")
            << QByteArray("<Document><BkToCstmrStmt><Stmt>") + QByteArray("<Ntry>").repeated(100000)
            << QStringLiteral("Файлът съдържа елементи, вложени на повече от 256 нива; банковите извлечения нямат "
                              "такива и файлът не се чете.");
    }
    void camtRefusals()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        QCOMPARE(readCamt053(xml).error, error);
    }

    // One byte over the limit, and nothing but blanks: neither reader could make a statement of
    // it, so the complaint about the size has to come before any about the content.
    void sizeCapped()
    {
        const QByteArray huge(maxStatementBytes + 1, ' ');
        QVERIFY(readCamt053(huge).error.contains(QStringLiteral("по-голям")));
        QVERIFY(readMt940(huge).error.contains(QStringLiteral("по-голям")));
    }

    // The field holds the value date as YYMMDD, an optional entry date as MMDD, the direction
    // mark, an optional funds letter, the amount with a comma, a type of N and three characters,
    // and then the references.
    void mt940Entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("reference");
        QTest::newRow("plain credit") << "240131C1234,56NTRFNONREF" << "" << 123456ll << true << "NONREF";
        // The comma is part of the amount even with no digits after it: "1234," is 1234,00.
        QTest::newRow("comma at end") << "240131D1234,NTRFREF1" << "" << 123400ll << false << "REF1";
        // RD takes back a debit, so the money comes in. RC in the next row takes back a credit, so
        // it goes out.
        QTest::newRow("reversal of debit") << "2401310131RD5,00NTRFX" << "" << 500ll << true << "X";
        QTest::newRow("reversal of credit") << "240131RC5,00NTRFX" << "" << 500ll << false << "X";
        // An R after the C is a funds letter and changes nothing, unlike an R before it, which
        // turns the direction.
        QTest::newRow("funds code") << "240131CR5,00NTRFX" << "" << 500ll << true << "X";
        // When both references are given, the bank's is the one kept, with the blank inside it.
        QTest::newRow("both references") << "240131C5,00NTRFOWN//BANK 1" << "" << 500ll << true << "BANK 1";
        // A single slash belongs to the owner's reference; only "//" starts the bank's.
        QTest::newRow("single slash") << "240131C5,00NTRFINV/2024/7" << "" << 500ll << true << "INV/2024/7";
        QTest::newRow("slash and bank ref") << "240131C5,00NTRFA/B//C" << "" << 500ll << true << "C";
        // The rows that expect an error fill the last three columns with values that are not
        // looked at, as the test returns after comparing the error.
        QTest::newRow("two commas") << "240131C5,0,0NTRFX" << "Невалидна дата или сума в поле :61: „240131C5,0,0NTRFX“." << 0ll << true << "";
        // The field has the right shape, but the day does not exist. A field of the wrong shape,
        // as in the next row, gets a different message.
        QTest::newRow("30 February") << "240230C5,00NTRFX" << "Невалидна дата или сума в поле :61: „240230C5,00NTRFX“." << 0ll << true << "";
        QTest::newRow("no type") << "240131C5,00" << "Невалидно движение в поле :61: „240131C5,00“." << 0ll << true << "";
    }
    void mt940Entries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, error);
        QFETCH(qint64, cents);
        QFETCH(bool, credit);
        QFETCH(QString, reference);
        // There is no opening balance here, so the closing 0,00 is not set against the entry and
        // rows with any amount can use the same frame.
        const QString text = QStringLiteral(":20:REF\r\n:25:BG80BNBG96611020345678\r\n:61:%1\r\n"
                                            ":62F:C240131EUR0,\r\n-\r\n").arg(entry);
        const StatementReadResult result = readMt940(text.toUtf8());
        QCOMPARE(result.error, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(result.statements.first().lines.size(), 1);
        const BankStatementLine &line = result.statements.first().lines.first();
        QCOMPARE(line.amount.cents, cents);
        QCOMPARE(line.credit, credit);
        QCOMPARE(line.reference, reference);
    }

    // Two statements in one file, the first inside SWIFT blocks and the second bare, followed by
    // short texts for the refusals.
    void mt940Statement()
    {
        const QByteArray text = "{1:F01BANK}{2:I940}{4:\n"
                                ":20:TX1\n:25:UNCRBGSF/BG80BNBG96611020345678\n:28C:00001/001\n"
                                ":60F:C240101EUR100,00\n:60F:C240101EUR999,00\n"
                                ":61:240115C50,00NTRFNONREF\nвтори ред\n"
                                ":86:?20ф-ра 045?21 януари?32Клиент?33 ООД?31BG18RZBB91550123456789\n"
                                ":61:240116D30,00NTRFNONREF\n:86:такса за\nпревод BG80BNBG96611020345678\n"
                                ":62M:C240130EUR1,00\n:62F:C240131EUR120,00\n:86:след края\n-}\n"
                                ":20:TX2\n:25:12345/67890\n:60F:D240101EUR5,\n:62F:D240131EUR5,\n";
        const StatementReadResult result = readMt940(text);
        QCOMPARE(result.error, QString());
        // The tag :20: starts a new statement. The second one has no block header before it and
        // still counts.
        QCOMPARE(result.statements.size(), 2);
        const BankStatement &s = result.statements.first();
        // The statement number from :28C: and the closing date make the reference. The second
        // statement has no :28C:, so its :20: stands in for the number.
        QCOMPARE(s.reference, QStringLiteral("00001/001 2024-01-31"));
        QCOMPARE(s.iban, QStringLiteral("BG80BNBG96611020345678"));
        // The first of the two :60F: fields holds; the 999,00 in the second would not add up with
        // the rest.
        QCOMPARE(s.opening->cents, 10000);
        // The final balance :62F: wins over the intermediate :62M: before it: 100,00 plus 50,00
        // less 30,00 is 120,00.
        QCOMPARE(s.closing->cents, 12000);
        // The subfields ?20 and ?21 make one text; the codes themselves are not kept.
        QCOMPARE(s.lines[0].details, QStringLiteral("ф-ра 045 януари"));
        QCOMPARE(s.lines[0].name, QStringLiteral("КлиентООД"));
        QCOMPARE(s.lines[0].iban, QStringLiteral("BG18RZBB91550123456789"));
        // Text without subfield codes is joined over its lines with a blank. The :86: that follows
        // the closing balance belongs to the statement as a whole and is not added to this last
        // entry.
        QCOMPARE(s.lines[1].details, QStringLiteral("такса за превод BG80BNBG96611020345678"));
        // With no ?31 to give the account, the IBAN is found inside the free text, where it also
        // stays.
        QCOMPARE(s.lines[1].iban, QStringLiteral("BG80BNBG96611020345678"));
        const BankStatement &second = result.statements.last();
        QCOMPARE(second.reference, QStringLiteral("TX2 2024-01-31"));
        // What follows the slash is the account, even when it is not an IBAN.
        QCOMPARE(second.iban, QStringLiteral("67890"));
        // The mark D puts a balance below zero. With no entries the opening and the closing -5,00
        // have to be equal, and they are.
        QCOMPARE(second.closing->cents, -500);

        QCOMPARE(readMt940("just text").error, QStringLiteral("Файлът не е извлечение MT940: няма полета :20:, :25:, :60F:."));
        QCOMPARE(readMt940(":20:X\n:61:240101C1,NTRFX\n").error, QStringLiteral("В извлечението няма крайно салдо (поле :62F:)."));
        QCOMPARE(readMt940(":20:X\n:60F:X\n").error, QStringLiteral("Невалидно начално салдо в поле :60F:."));
        // 1,00 cannot become 2,00 with no movement between. In the statement in francs below,
        // 82721,95 plus 542,28 is 83264,23, not the 83000,00 it claims.
        QVERIFY(readMt940(":20:X\n:60F:C240101EUR1,\n:62F:C240131EUR2,\n").error.contains(QStringLiteral("не се връзва")));
        // A statement in francs is told in francs.
        QCOMPARE(readMt940(":20:X\n:60F:C240101CHF82721,95\n:61:240115C542,28NTRFX\n:62F:C240131CHF83000,00\n").error,
                 QStringLiteral("Извлечение „X 2024-01-31“ не се връзва: начално салдо 82\u00A0721,95 CHF и движения за 542,28 CHF "
                                "не дават крайното салдо 83\u00A0000,00 CHF. Файлът е непълен или повреден."));
        // The intermediate closing balance is parsed as well, and the message names the tag that
        // was at fault.
        QCOMPARE(readMt940(":20:X\n:62M:C2401\n").error, QStringLiteral("Невалидно крайно салдо в поле :62M:."));
    }

    // The books take a movement on the day the bank entered it: the MMDD
    // after the value date, in the year that puts it nearest the value date.
    void mt940EntryDates_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QDate>("date");
        // Value date 4 January 2027, entered on 31 December. In 2026 that day is 4 days away and
        // in 2027 it is 361, so 2026 is taken. Copying the year of the value date would be almost
        // a year out.
        QTest::newRow("entered before the new year") << "2701041231C500,00NTRFX" << QDate(2026, 12, 31);
        // The same the other way round: 2 January 2027 is 2 days after the value date, 2 January
        // 2026 is 363 days before it.
        QTest::newRow("entered after the new year") << "2612310102C500,00NTRFX" << QDate(2027, 1, 2);
        QTest::newRow("same month") << "2602030202D20,00NMSCX" << QDate(2026, 2, 2);
        // Without the four digits the value date itself is the day of the movement.
        QTest::newRow("no entry date") << "260130D20,00NMSCX" << QDate(2026, 1, 30);
    }
    void mt940EntryDates()
    {
        QFETCH(QString, entry);
        const QString text = QStringLiteral(":20:REF\n:25:BG80BNBG96611020345678\n:61:%1\n:62F:C261231EUR0,\n").arg(entry);
        const StatementReadResult result = readMt940(text.toUtf8());
        QCOMPARE(result.error, QString());
        // QTEST compares with the column of that name in the current row, so no QFETCH is needed.
        QTEST(result.statements.first().lines.first().date, "date");
    }

    // The account field in the forms banks write it; an IBAN with its
    // currency straight after it is still that IBAN.
    void mt940AccountField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("iban");
        QTest::newRow("plain") << "BG53BNBG96611020345679" << "BG53BNBG96611020345679";
        // The first 22 characters form a valid IBAN, so the currency code after them is cut off.
        QTest::newRow("currency after") << "BG53BNBG96611020345679EUR" << "BG53BNBG96611020345679";
        QTest::newRow("space before currency") << "BG53BNBG96611020345679 EUR" << "BG53BNBG96611020345679";
        // The bank's code before the slash is dropped, as is the first number in the last row.
        QTest::newRow("bic and slash") << "BNBGBGSF/BG53BNBG96611020345679" << "BG53BNBG96611020345679";
        // The ING sample's account fails its check digits: no IBAN, so the
        // statement goes to the account the user picks.
        QTest::newRow("ing sample") << "NL77INGB0574908765EUR" << "NL77INGB0574908765EUR";
        QTest::newRow("account number") << "12345/67890" << "67890";
    }
    void mt940AccountField()
    {
        QFETCH(QString, field);
        // The entry is needed only to make a full statement; without an opening balance the
        // closing one is not checked.
        const QString text = QStringLiteral(":20:REF\n:25:%1\n:61:260105C5,NTRFX\n:62F:C260131EUR5,\n").arg(field);
        const StatementReadResult result = readMt940(text.toUtf8());
        QCOMPARE(result.error, QString());
        QTEST(result.statements.first().iban, "iban");
    }

    // A long field may be broken in the middle of a number, so the pieces of :28C: are joined with
    // nothing between them: "0000" and "0" give "00000". The text of :86: is joined with a blank
    // instead.
    void mt940NumberOverTwoLines()
    {
        const StatementReadResult result = readMt940(":20:P1\r\n:28C:0000\r\n0\r\n:61:140220C1,NTRFX\r\n:62F:C140220EUR1,\r\n");
        QCOMPARE(result.error, QString());
        QCOMPARE(result.statements.first().reference, QStringLiteral("00000 2014-02-20"));
    }

    // The separator, the order of the rows and the way a debit is shown all differ between banks.
    // The rows show which forms are understood and which are refused with the number of the row.
    void csvRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("lines"); // "+cents name|details" per line, oldest first
        // With semicolons as the separator, commas stay inside the fields. A blank may group the
        // thousands, so "1 234,56" is 123456 cents.
        QTest::newRow("semicolons")
            << "Дата;Сума;Контрагент;Основание\n31.01.2024;1 234,56;Клиент, ООД;ф-ра 1, 2\n" << ""
            << "+123456 Клиент, ООД|ф-ра 1, 2";
        // RFC 4180: a separator or a doubled quotation mark inside quotes stays in the field.
        QTest::newRow("quoted commas")
            << "Date,Amount,Name,Details\n2024-01-31,\"-15,00\",\"Доставчик \"\"Юг\"\" ООД\",\" ф-ра 7 \"\n" << ""
            << "-1500 Доставчик \"Юг\" ООД|ф-ра 7";
        // Day and month need no leading zero and a decimal point is taken too. With no columns for
        // name and details both are empty, which leaves " |" in the expected text.
        QTest::newRow("tabs") << "Дата\tСума\n31/1/2024\t10.00\n" << "" << "+1000 |";
        QTest::newRow("date with time") << "Дата;Сума\n2024-01-31 10:15:00;5\n" << "" << "+500 |";
        // A direction column outweighs the sign: 15,00 with DR or Дебит goes out, and -15,00 with
        // Кт comes in. A lone Д does not turn the amount, so the first line stays money in.
        QTest::newRow("direction") << "Дата;Сума;Тип\n1.1.2024;15,00;Д\n2.1.2024;15,00;DR\n3.1.2024;15,00;Дебит\n4.1.2024;-15,00;Кт\n"
                                   << "" << "+1500 |;-1500 |;-1500 |;+1500 |";
        // 0,00 in one column counts as empty beside an amount in the other, and a debit of -3 is
        // still 3,00 going out.
        QTest::newRow("two columns") << "Дата;Дебит;Кредит\n1.1.2024;0,00;150,00\n2.1.2024;-3;\n" << "" << "+15000 |;-300 |";
        // The lines come out oldest first, whichever way the file lists them.
        QTest::newRow("newest first") << "Дата;Сума\n3.1.2024;1\n1.1.2024;2\n" << "" << "+200 |;+100 |";
        // Blank lines are not counted: the heading is row 1, so the bad amount is in row 3
        // although it stands on the seventh line of the text.
        QTest::newRow("blank lines") << "\n\nДата;Сума\n\n1.1.2024;1\n\n1.1.2024;x\n" << "Ред 3: невалидна сума „x“." << "";
        QTest::newRow("only heading") << "Дата;Сума\n" << "Файлът няма заглавен ред и поне едно движение." << "";
        QTest::newRow("empty") << "" << "Файлът няма заглавен ред и поне едно движение." << "";
        QTest::newRow("no amount column") << "Дата;Текст\n1.1.2024;x\n"
                                          << "В заглавния ред трябва да има колона за дата и колона „Сума“ или колони „Дебит“ и „Кредит“." << "";
        // An ISO date with a time to the second reads, as shown above, but a dotted date with
        // hours and minutes does not.
        QTest::newRow("date with time fails") << "Дата;Сума\n1.2.2024 10:15;5\n" << "Ред 2: невалидна дата „1.2.2024 10:15“." << "";
        // A total under the movements is not passed over; it is refused as a row with a bad date.
        QTest::newRow("summary row") << "Дата;Сума\n1.1.2024;5\nОбщо;5\n" << "Ред 3: невалидна дата „Общо“." << "";
        // Zero is not above zero, so the line is not marked as a credit and prints with a minus.
        QTest::newRow("zero reads") << "Дата;Сума\n1.1.2024;0,00\n" << "" << "-0 |";
        // A point is not accepted between thousands, only a blank is; the value is refused and not
        // guessed at.
        QTest::newRow("grouping point") << "Дата;Сума\n1.1.2024;1.234,56\n" << "Ред 2: невалидна сума „1.234,56“." << "";
        QTest::newRow("both columns") << "Дата;Дебит;Кредит\n1.1.2024;1;2\n" << "Ред 2: очаква се сума само в „Дебит“ или само в „Кредит“." << "";
        QTest::newRow("neither column") << "Дата;Дебит;Кредит\n1.1.2024;;\n" << "Ред 2: очаква се сума само в „Дебит“ или само в „Кредит“." << "";
        // Once the heading has a balance column, an empty balance in a row is an error and not a
        // missing value.
        QTest::newRow("empty balance") << "Дата;Сума;Салдо\n1.1.2024;5;\n" << "Ред 2: невалидно салдо „“." << "";
    }
    void csvRows()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, lines);
        const StatementReadResult result = readStatementCsv(text);
        QCOMPARE(result.error, error);
        if (!error.isEmpty())
            return;
        // The sign is taken from the credit flag, because the amounts themselves carry none.
        QStringList got;
        for (const BankStatementLine &line : result.statements.first().lines)
            got.append(QStringLiteral("%1%2 %3|%4").arg(line.credit ? "+" : "-").arg(line.amount.cents).arg(line.name, line.details));
        QCOMPARE(got.join(QLatin1Char(';')), lines);
    }

    // The file lists the newest movement first and has a balance after each one, from which both
    // ends of the statement can be worked out.
    void csvStatement()
    {
        const QString text = QStringLiteral("\uFEFFДата;Сметка на контрагента;Контрагент;Сума;Салдо\r\n"
                                            "03.01.2024;BG18 RZBB 9155 0123 4567 89;Клиент;100,00;250,00\r\n"
                                            "02.01.2024;BG00XXXX;Друг;-50,00;150,00\r\n");
        const StatementReadResult result = readStatementCsv(text);
        QCOMPARE(result.error, QString());
        const BankStatement &s = result.statements.first();
        QCOMPARE(s.lines.size(), 2);
        QCOMPARE(s.lines[0].name, QStringLiteral("Друг"));
        // An account that is not a valid IBAN is left empty and does not stop the row from being
        // read.
        QCOMPARE(s.lines[0].iban, QString());
        QCOMPARE(s.lines[1].iban, QStringLiteral("BG18RZBB91550123456789"));
        // The statement takes the date of its newest movement.
        QCOMPARE(s.date, QDate(2024, 1, 3));
        // The balance beside the newest line is the closing one. The opening is the balance beside
        // the oldest line without that line: 150,00 plus the 50,00 paid out is 200,00.
        QCOMPARE(s.closing->cents, 25000);
        QCOMPARE(s.opening->cents, 20000);
        // No column names a currency, and the statement is then in euro.
        QCOMPARE(s.currency, QStringLiteral("EUR"));
        // Its amount is written as every amount the window shows.
        QCOMPARE(s.reference, QStringLiteral("CSV 02.01.2024\u201303.01.2024 \u00B7 2 движения \u00B7 50,00"));
        // The same text with a point in the amount, so the two differ in one character. The 50 is
        // the net sum: 100,00 in less 50,00 out.
        QCOMPARE(s.formerReference, QStringLiteral("CSV 02.01.2024\u201303.01.2024 \u00B7 2 движения \u00B7 50.00"));
    }

    // Writes one file with values at the edge of what the format takes, passes it through the
    // schema, and then looks for single elements in the text.
    void sepaFile()
    {
        if (!QFileInfo::exists(QStringLiteral(BRINMARK_VALIDATORS_DIR "/sepa/pain.001.001.03.xsd")))
            QSKIP("the shared validators folder is absent");
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("xmllint is not installed");
        SepaBatch batch;
        // An id may have 35 characters. With 34 used here, the payment block's id has room for
        // just the hyphen added to it, as checked below.
        batch.messageId = QString(34, QLatin1Char('M'));
        batch.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15));
        batch.executionDate = QDate(2026, 3, 6);
        // The ampersand and the angle brackets have to be escaped, or the file would not be
        // well-formed XML.
        batch.debtorName = QStringLiteral("Фирма „Пример“ ЕООД & Co <тест>");
        batch.debtorIban = QStringLiteral("bg80 bnbg 9661 1020 3456 78");
        SepaPayment supplier;
        supplier.endToEndId = QStringLiteral("TOLMO-PO-1");
        supplier.creditorName = QString(80, QChar(0x0416)); // Ж, a name over 70 characters
        supplier.creditorIban = QStringLiteral("BG18RZBB91550123456789");
        supplier.amount = Money{123450};
        // Runs of blanks and the line break shrink to one blank each. The words before the digits
        // then take 16 characters of the 140 allowed, so 124 of the 200 digits remain.
        supplier.remittance = QStringLiteral("Плащане  по\nф-ра ") + QString(200, QLatin1Char('1'));
        SepaPayment budget;
        budget.endToEndId = QStringLiteral("TOLMO-BP-2");
        budget.creditorName = QStringLiteral("НАП");
        budget.creditorIban = QStringLiteral("BG88BNBG96618000195001");
        // Only this payment has a BIC and an ultimate debtor, so the counts at the end expect one
        // CdtrAgt and one UltmtDbtr.
        budget.creditorBic = QStringLiteral("BNBGBGSD");
        budget.amount = Money{5};
        budget.remittance = QStringLiteral("ДДС за 02.2026");
        budget.ultimateDebtorName = batch.debtorName;
        budget.ultimateDebtorId = QStringLiteral("123456789");
        batch.payments = {supplier, budget};
        const QByteArray xml = writeSepaCreditTransfer(batch);
        QCOMPARE(xmllintErrors(xml), QString());
        const QString text = QString::fromUtf8(xml);
        QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
        QVERIFY(text.contains(QStringLiteral("<PmtInfId>%1-</PmtInfId>").arg(batch.messageId)));
        // 1234,50 and 0,05 together, written with a point and two decimals.
        QVERIFY(text.contains(QStringLiteral("<CtrlSum>1234.55</CtrlSum>")));
        QVERIFY(text.contains(QStringLiteral("<Nm>%1</Nm>").arg(QString(70, QChar(0x0416)))));
        QVERIFY(text.contains(QStringLiteral("<Ustrd>Плащане по ф-ра %1</Ustrd>").arg(QString(140 - 16, QLatin1Char('1')))));
        QVERIFY(text.contains(QStringLiteral("<IBAN>BG80BNBG96611020345678</IBAN>")));
        // The payer's bank has no BIC, and this filler takes its place. The search includes the
        // line break and twelve blanks, so it also depends on how the writer indents.
        QVERIFY(text.contains(QStringLiteral("<Othr>\n            <Id>NOTPROVIDED</Id>")));
        QCOMPARE(text.count(QStringLiteral("<UltmtDbtr>")), 1);
        QCOMPARE(text.count(QStringLiteral("<CdtrAgt>")), 1);

        // A batch without payments still gives a document, with a count and a sum of zero. Only
        // the text is looked at here, not the schema.
        batch.payments.clear();
        const QString empty = QString::fromUtf8(writeSepaCreditTransfer(batch));
        QVERIFY(empty.contains(QStringLiteral("<NbOfTxs>0</NbOfTxs>")));
        QVERIFY(empty.contains(QStringLiteral("<CtrlSum>0.00</CtrlSum>")));
    }

    // Texts the file cannot carry as they are: cut by characters, never
    // inside one; what XML 1.0 refuses becomes a blank and the record that
    // held it is named. Every file passes the schema.
    void sepaTexts_data()
    {
        QTest::addColumn<QString>("debtor");
        QTest::addColumn<QString>("creditor");
        QTest::addColumn<QString>("remittance");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("cleaned");
        // Together with the emoji this makes 70 characters, the most a name may have, but 71 units
        // of QString, as the emoji takes two. A cut by units would split it.
        const QString letters69(69, QChar(0x0416));
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("69 letters and an emoji")
            << "Фирма ЕООД" << letters69 + emoji << "Заплата" << letters69 + emoji << QStringList();
        // The emoji is the 71st character and goes as a whole. Shortening does not count as
        // cleaning, so nothing is named.
        QTest::newRow("70 letters and an emoji")
            << "Фирма ЕООД" << letters69 + QChar(0x0416) + emoji << "Заплата" << letters69 + QChar(0x0416)
            << QStringList();
        // The transfer is named by its id and by the payee's name as it stands after the cleaning.
        QTest::newRow("control character")
            << "Фирма ЕООД" << QStringLiteral("Иван\u0001Петров") << "Заплата" << "Иван Петров"
            << QStringList{QStringLiteral("превода TOLMO-1 към „Иван Петров“")};
        // The first half of a surrogate pair on its own is not a character. The fault is in the
        // remittance, but the record named is still the whole transfer.
        QTest::newRow("half of a pair in the remittance")
            << "Фирма ЕООД" << "Мария" << QStringLiteral("Заплата ") + QChar(0xD83D) << "Мария"
            << QStringList{QStringLiteral("превода TOLMO-1 към „Мария“")};
        QTest::newRow("payer") << QStringLiteral("Фирма\u0002ЕООД") << "Мария" << "Заплата" << "Мария"
                               << QStringList{QStringLiteral("данните на платеца „Фирма ЕООД“")};
    }

    void sepaTexts()
    {
        QFETCH(QString, debtor);
        QFETCH(QString, creditor);
        QFETCH(QString, remittance);
        const SepaBatch batch = oneTransfer(debtor, creditor, remittance);
        // The writer has to empty the list before it fills it. In the rows that expect no names,
        // this leftover would show if it did not.
        QStringList cleaned{QStringLiteral("left from before")};
        const QByteArray xml = writeSepaCreditTransfer(batch, &cleaned);
        QVERIFY(!xml.isEmpty());
        QTEST(cleaned, "cleaned");
        const QString text = QString::fromUtf8(xml);
        QFETCH(QString, name);
        QVERIFY2(text.contains(QStringLiteral("<Nm>%1</Nm>").arg(name)), qPrintable(text));
        // By now the text has been checked; only the schema check is skipped.
        if (!canLintSepa())
            QSKIP("xmllint or the shared validators folder is absent");
        QCOMPARE(xmllintErrors(xml), QString());
    }

    // The bank refuses a whole file for one empty name: a name that is
    // empty, or empty once the characters XML cannot carry are gone, keeps
    // the file from being written and is named. An identification that
    // cleans away is left out, and the file passes the schema.
    void sepaRequiredNames_data()
    {
        QTest::addColumn<QString>("debtor");
        QTest::addColumn<QString>("creditor");
        QTest::addColumn<QString>("ultimateName");
        QTest::addColumn<QString>("ultimateId");
        QTest::addColumn<QString>("refusal");
        // Several records go into one message, separated by commas, so the user learns of them in
        // one attempt.
        const auto refused = [](const QString &records) {
            return QStringLiteral("Файлът за банката не е записан: липсва името на %1 (празно е или е само от знаци, "
                                  "които файлът не допуска). Поправете го и опитайте отново.")
                .arg(records);
        };
        // The payee has no usable name to show, so the transfer is told by its id and its account.
        const QString payee = QStringLiteral("получателя на превода TOLMO-1 към сметка BG18 RZBB 9155 0123 4567 89");
        QTest::newRow("payer of control characters")
            << QStringLiteral("\u0001\u0002") << "НАП" << QString() << QString() << refused(QStringLiteral("платеца"));
        // The blank between the two characters does not save the name: only blanks are left after
        // the cleaning, which counts as empty.
        QTest::newRow("payee of control characters")
            << "Фирма ЕООД" << QStringLiteral("\u0007 \u0008") << QString() << QString() << refused(payee);
        // The halves stand in the wrong order, the second one first, so they do not form a
        // character between them.
        QTest::newRow("payee of halves of pairs")
            << "Фирма ЕООД" << QString(QChar(0xDC00)) + QChar(0xD83D) << QString() << QString() << refused(payee);
        QTest::newRow("payee blank") << "Фирма ЕООД" << "  " << QString() << QString() << refused(payee);
        // The payer and the ultimate debtor both lack a name here, yet the payer is listed once.
        QTest::newRow("payer and payee")
            << QStringLiteral("\u0001") << QStringLiteral("\u0002") << QStringLiteral("\u0001") << "123456789"
            << refused(QStringLiteral("платеца, ") + payee);
        // The payer's own name is fine; an empty name of the ultimate debtor is reported under the
        // same word.
        QTest::newRow("ultimate debtor of control characters")
            << "Фирма ЕООД" << "НАП" << QStringLiteral("\u0003") << "123456789" << refused(QStringLiteral("платеца"));
        // An identification is not required, so losing it does not stop the file, unlike a name.
        QTest::newRow("identification of control characters")
            << "Фирма ЕООД" << "НАП" << "Фирма ЕООД" << QStringLiteral("\u0004") << QString();
    }

    void sepaRequiredNames()
    {
        QFETCH(QString, debtor);
        QFETCH(QString, creditor);
        QFETCH(QString, ultimateName);
        QFETCH(QString, ultimateId);
        QFETCH(QString, refusal);
        SepaBatch batch = oneTransfer(debtor, creditor, QStringLiteral("ДДС за 02.2026"));
        batch.payments.first().ultimateDebtorName = ultimateName;
        batch.payments.first().ultimateDebtorId = ultimateId;
        QStringList cleaned;
        QString why;
        const QByteArray xml = writeSepaCreditTransfer(batch, &cleaned, &why);
        QCOMPARE(why, refusal);
        // The bytes are empty exactly when there is a reason, so a refused batch leaves nothing
        // that could be saved.
        QCOMPARE(xml.isEmpty(), !refusal.isEmpty());
        if (!refusal.isEmpty()) {
            // Nothing was written, so no record is reported as cleaned.
            QCOMPARE(cleaned, QStringList());
            return;
        }
        // With its identification gone, the ultimate debtor is left out as a whole, although its
        // name could be written.
        QVERIFY(!QString::fromUtf8(xml).contains(QStringLiteral("<UltmtDbtr>")));
        // The user still hears of it: dropping the identification counts as cleaning the transfer.
        QCOMPARE(cleaned, QStringList{QStringLiteral("превода TOLMO-1 към „НАП“")});
        if (!canLintSepa())
            QSKIP("xmllint or the shared validators folder is absent");
        QCOMPARE(xmllintErrors(xml), QString());
    }

    // The form is eight or eleven capitals and digits with letters for the bank. Lower case is
    // refused and not corrected, and an empty text is not a valid BIC.
    void bicForm_data()
    {
        QTest::addColumn<QString>("bic");
        QTest::addColumn<bool>("valid");
        QTest::newRow("eight") << "UNCRBGSF" << true;
        QTest::newRow("eleven") << "UNCRBGSFXXX" << true;
        QTest::newRow("lower") << "uncrbgsf" << false;
        QTest::newRow("nine") << "UNCRBGSF1" << false;
        QTest::newRow("digit in bank") << "UNC1BGSF" << false;
        QTest::newRow("empty") << "" << false;
    }
    void bicForm()
    {
        QFETCH(QString, bic);
        QFETCH(bool, valid);
        QCOMPARE(isValidBic(bic), valid);
    }
};

} // namespace

// The class with Q_OBJECT is defined in a .cpp, so the code that moc makes for it has to be
// included in this same file, after the class.
BRINMARK_TEST(TestBankFiles)
#include "tst_bank_files.moc"
