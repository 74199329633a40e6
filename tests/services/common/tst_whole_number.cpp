// Numbers read from outside as whole numbers: only one in range comes back,
// never the undefined cast of a double no integer holds.
#include "BrinmarkTest.h"
#include "services/common/WholeNumber.h"

#include <QTest>

#include <climits>
#include <limits>

namespace {

using namespace tolmo;

class TestWholeNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("in range") << 5.0 << qint64(5);
        QTest::newRow("at the top") << double(INT_MAX) << qint64(INT_MAX);
        QTest::newRow("a fraction") << 5.5 << qint64(-1);
        QTest::newRow("below") << -1.0 << qint64(-1);
        QTest::newRow("above") << double(INT_MAX) + 1 << qint64(-1);
        QTest::newRow("1e20") << 1e20 << qint64(-1);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(-1);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(-1);
    }

    void wholeNumbers()
    {
        QFETCH(double, value);
        QFETCH(qint64, whole);
        QCOMPARE(wholeNumber(value, 0, INT_MAX, -1), whole);
    }
};

} // namespace

BRINMARK_TEST(TestWholeNumber)
#include "tst_whole_number.moc"
