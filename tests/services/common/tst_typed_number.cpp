#include "BrinmarkTest.h"
#include "services/common/TypedNumber.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestTypedNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank is the default") << "  " << true << "1";
        QTest::newRow("comma") << " 2,5 " << true << "2,5";
        QTest::newRow("thousands") << "1 234,56" << true << "1234,56";
        QTest::newRow("words") << "две" << false << "";
    }

    void numbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, read);
        const std::optional<Decimal> number = typedNumber(typed, Decimal{Decimal::scale});
        QCOMPARE(number.has_value(), read);
        if (number)
            QTEST(number->toString(), "shown");
    }

    // No text names a row by accident: only a positive whole number is an id.
    void ids_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("id");
        QTest::newRow("id") << " 42 " << qint64(42);
        QTest::newRow("negative") << "-5" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("fraction") << "4.2" << qint64(0);
        QTest::newRow("too large") << "99999999999999999999" << qint64(0);
        QTest::newRow("text") << "Клиент" << qint64(0);
    }

    void ids()
    {
        QFETCH(QString, typed);
        QTEST(typedId(typed), "id");
    }
};

} // namespace

BRINMARK_TEST(TestTypedNumber)
#include "tst_typed_number.moc"
