#include "BrinmarkTest.h"
#include "services/reports/ReportRange.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestReportRange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromTexts_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QDate>("start");

        const QString form = QStringLiteral("Въведете датите във вид дд.мм.гггг.");
        QTest::newRow("short and long forms") << " 1.3.2026" << "31.03.2026 " << "" << QDate(2026, 3, 1);
        QTest::newRow("one day") << "29.02.2028" << "29.02.2028" << "" << QDate(2028, 2, 29);
        QTest::newRow("no such day") << "29.02.2026" << "01.03.2026" << form << QDate();
        QTest::newRow("year 0000") << "1.1.0000" << "2.1.0000" << form << QDate();
        QTest::newRow("five digit year") << "1.1.10000" << "2.1.10000" << form << QDate();
        QTest::newRow("other digits") << "\u0661.3.2026" << "2.3.2026" << form << QDate();
        QTest::newRow("reversed") << "2.3.2026" << "1.3.2026" << "Началната дата е след крайната." << QDate();
        QTest::newRow("two years") << "1.12.2025" << "1.1.2026"
                                   << "Периодът трябва да е в рамките на една финансова година." << QDate();
    }
    void fromTexts()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, error);
        QFETCH(QDate, start);
        QString problem = QStringLiteral("x");
        const ReportRange range = ReportRange::fromTexts(from, to, &problem);
        QCOMPARE(problem, error);
        QCOMPARE(range.from, start);
        QCOMPARE(range.to.isValid(), start.isValid());
    }
};

} // namespace

BRINMARK_TEST(TestReportRange)
#include "tst_report_range.moc"
