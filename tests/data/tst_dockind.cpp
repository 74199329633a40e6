#include "BrinmarkTest.h"
#include "data/DocKind.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestDocKind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("invoice");
        QTest::newRow("sell") << 0 << QStringLiteral("sell") << true;
        QTest::newRow("buy") << 1 << QStringLiteral("buy") << true;
        QTest::newRow("vop") << 2 << QStringLiteral("vop") << true;
        QTest::newRow("bank") << 3 << QStringLiteral("bank") << false;
        QTest::newRow("cash") << 4 << QStringLiteral("cash") << false;
        QTest::newRow("order") << 5 << QStringLiteral("order") << false;
        QTest::newRow("payroll") << 6 << QStringLiteral("payroll") << false;
        QTest::newRow("stock") << 7 << QStringLiteral("stock") << false;
    }
    void keys()
    {
        QFETCH(int, value);
        QFETCH(QString, key);
        QFETCH(bool, invoice);
        const DocKind kind = static_cast<DocKind>(value);
        QCOMPARE(docKindKey(kind), key);
        QCOMPARE(isInvoiceKind(kind), invoice);
        const std::optional<DocKind> back = docKindFromKey(key);
        QVERIFY(back.has_value());
        QCOMPARE(*back, kind);
    }

    void valuesOutsideTheEnumeration()
    {
        QCOMPARE(docKindKey(static_cast<DocKind>(8)), QString());
        QCOMPARE(docKindKey(static_cast<DocKind>(-1)), QString());
        QVERIFY(!isInvoiceKind(static_cast<DocKind>(-1)));
        QCOMPARE(docKindFromKey(QStringLiteral("stock")), std::optional<DocKind>(DocKind::stock));
    }

    void unknownKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("storno") << QStringLiteral("storno");
        QTest::newRow("empty") << QString();
        QTest::newRow("upper case") << QStringLiteral("BUY");
        QTest::newRow("capitalised") << QStringLiteral("Sell");
        QTest::newRow("leading space") << QStringLiteral(" buy");
        QTest::newRow("trailing space") << QStringLiteral("buy ");
    }
    void unknownKeys()
    {
        QFETCH(QString, key);
        QVERIFY(!docKindFromKey(key).has_value());
    }

    void titles_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::newRow("ФА") << QStringLiteral("ФА") << QStringLiteral("Фактура");
        QTest::newRow("ФП") << QStringLiteral("ФП") << QStringLiteral("Фактура");
        QTest::newRow("ПР") << QStringLiteral("ПР") << QStringLiteral("Протокол по чл. 117");
        QTest::newRow("БИ") << QStringLiteral("БИ") << QStringLiteral("Банково извлечение");
        QTest::newRow("ПКО") << QStringLiteral("ПКО") << QStringLiteral("Приходен касов ордер");
        QTest::newRow("РКО") << QStringLiteral("РКО") << QStringLiteral("Разходен касов ордер");
        QTest::newRow("МО") << QStringLiteral("МО") << QStringLiteral("Мемориален ордер");
        QTest::newRow("ВЗ") << QStringLiteral("ВЗ") << QStringLiteral("Ведомост за заплати");
        QTest::newRow("СР") << QStringLiteral("СР") << QStringLiteral("Складова разписка");
        QTest::newRow("СТ") << QStringLiteral("СТ") << QStringLiteral("Сторно");
        QTest::newRow("КИ") << QStringLiteral("КИ") << QStringLiteral("Кредитно известие");
        QTest::newRow("ДИ has no title") << QStringLiteral("ДИ") << QStringLiteral("ДИ");
        QTest::newRow("ПС has no title") << QStringLiteral("ПС") << QStringLiteral("ПС");
        QTest::newRow("company's own type") << QStringLiteral("XY") << QStringLiteral("XY");
        QTest::newRow("lower case is another code") << QStringLiteral("фа") << QStringLiteral("фа");
        QTest::newRow("empty") << QString() << QString();
    }
    void titles()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QCOMPARE(documentTitle(code), title);
    }
};

} // namespace

BRINMARK_TEST(TestDocKind)
#include "tst_dockind.moc"
