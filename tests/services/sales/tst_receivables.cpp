/*
 * Runs the credit check on an unsaved sale, once per data row, each time against a fresh in-memory
 * database whose client has a fixed limit, and compares the returned message with the row's
 * expected start.
 */
#include "BrinmarkTest.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/sales/ReceivablesService.h"

#include <QtTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TestReceivables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void creditLimitOfLargeSales_data()
    {
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<QString>("expected"); // the start of the refusal; empty: allowed
        QTest::newRow("within the limit") << qint64(3000) << qint64(600) << QString();
        // The base alone, 4500, is under the limit of 5000; only with the VAT, 5400 in all, does
        // the sale exceed it, so this row fails if VAT is left out.
        QTest::newRow("over the limit")
            << qint64(4500) << qint64(900) << QStringLiteral("Кредитният лимит на клиента е 50,00 EUR.");
        // Base and VAT together leave the range of amounts; a wrapped total
        // would be negative and pass as a sale that owes nothing.
        QTest::newRow("total beyond the range")
            << qint64(9000000000000000000) << qint64(1800000000000000000)
            << QStringLiteral("Сумата на документа и задълженията на клиента са извън допустимия обхват.");
    }
    void creditLimitOfLargeSales()
    {
        QFETCH(qint64, base);
        QFETCH(qint64, vat);
        QFETCH(QString, expected);

        const auto db = Database::openInMemory();
        seedChart(*db);
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"));
        // In cents: 5000 is the 50,00 EUR quoted in the expected refusal, so the two change
        // together.
        db->exec(QStringLiteral("UPDATE partners SET credit_limit_cents = 5000 WHERE id = ?"), {client});

        Document sale;
        sale.typeCode = QStringLiteral("ФА");
        sale.kind = DocKind::sell;
        sale.partnerId = client;
        sale.vatBase = Money{base};
        sale.vatAmount = Money{vat};
        const QString problem = ReceivablesService(*db, QString()).creditProblem(sale);
        // Every string starts with an empty one, so startsWith would accept any refusal here; the
        // allowed case needs an exact comparison.
        if (expected.isEmpty())
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.startsWith(expected), qPrintable(problem));
    }
};

} // namespace

BRINMARK_TEST(TestReceivables)
#include "tst_receivables.moc"
