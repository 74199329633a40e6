// The statements of 2025 and earlier in leva: the window's leva switch
// converts their amounts at the fixed rate and leaves codes and ratios alone.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "TableModel.h"

#include "data/Database.h"
#include "views/statements/StatementViews.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::views;

class TestStatementLeva : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    Context context() const
    {
        // The range covers all of 2025, so the entries of February and March both lie inside it.
        return Context{*db, QString(), QString(), QDate(2025, 12, 1), QDate(2025, 12, 20), QString(),
                       QDate(2025, 1, 1), QDate(2025, 12, 31), false};
    }

    // The code is looked for in the second cell, and rows with a single cell are passed over. The
    // result points into the table, so it holds as long as the table's rows stay as they are; null
    // means that no row has the code.
    static const Row *rowOf(const Table &t, const QString &code)
    {
        for (const Row &r : t.rows) {
            if (r.cells.size() > 1 && r.cells.at(1).text == code)
                return &r;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = Database::openInMemory();
        test::seedChart(*db);
        // Account 503 is debited twice: 1000,00 + 100,00 = 1100,00 euro, and 1100,00 × 1,95583 =
        // 2151,413, hence the 215141 stotinki the tests below expect.
        test::loadLedger(*db, QStringLiteral("2025-02-01 МО 503/101 1000,00\n2025-03-01 МО 503/702 100,00\n"));
    }

    void balanceSheetInLeva()
    {
        Table t = balanceSheetView(context(), false);
        TableModel::convertToBgn(t, context());
        QVERIFY(t.subtitle.endsWith(QStringLiteral(" · в лева по 1,95583")));
        const Row *cash = rowOf(t, QStringLiteral("03413"));
        QVERIFY(cash);
        QCOMPARE(cash->cells.at(2).text, Money{215141}.toString());
        QCOMPARE(cash->cells.at(1).text, QStringLiteral("03413"));
        QCOMPARE(rowOf(t, QStringLiteral("04500"))->cells.at(2).text, Money{215141}.toString());
    }

    void ratiosStayRatios()
    {
        Table t = ratiosView(context());
        // No ratio is written down here: the text before the conversion is the measure for the
        // text after it.
        const QString before = t.rows.at(6).cells.at(2).text;
        TableModel::convertToBgn(t, context());
        QCOMPARE(t.rows.at(6).cells.at(2).text, before);
    }

    void cashFlowInLeva()
    {
        Table t = cashFlowView(context());
        TableModel::convertToBgn(t, context());
        const Row *end = rowOf(t, QStringLiteral("61580"));
        QVERIFY(end);
        QCOMPARE(end->cells.at(4).text, Money{215141}.toString());
        QCOMPARE(end->cells.at(2).text, QStringLiteral("x"));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestStatementLeva)
#include "tst_statement_leva.moc"
