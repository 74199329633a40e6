// A count shown to the user takes the singular for one alone: "1 пречка",
// never "1 пречки"; zero and every other count take the count form.
#include "BrinmarkTest.h"
#include "services/common/CountText.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestCountText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void counts_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("many");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        const QString doc = QStringLiteral("документ");
        const QString docs = QStringLiteral("документа");
        QTest::newRow("one") << qint64(1) << doc << docs << "1 документ" << "документ";
        QTest::newRow("none") << qint64(0) << doc << docs << "0 документа" << "документа";
        QTest::newRow("two") << qint64(2) << doc << docs << "2 документа" << "документа";
        QTest::newRow("eleven") << qint64(11) << doc << docs << "11 документа" << "документа";
        // Bulgarian takes the plural after 21, 101 and the like.
        QTest::newRow("twenty-one") << qint64(21) << doc << docs << "21 документа" << "документа";
        QTest::newRow("minus one") << qint64(-1) << doc << docs << "-1 документа" << "документа";
        QTest::newRow("feminine") << qint64(1) << QStringLiteral("пречка") << QStringLiteral("пречки") << "1 пречка"
                                  << "пречка";
        QTest::newRow("persons") << qint64(3) << QStringLiteral("лице") << QStringLiteral("лица") << "3 лица" << "лица";
    }

    void counts()
    {
        QFETCH(qint64, n);
        QFETCH(QString, one);
        QFETCH(QString, many);
        QTEST(countText(n, one, many), "text");
        QTEST(forCount(n, one, many), "word");
    }

    void years_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << qint64(1) << "1 година";
        QTest::newRow("five") << qint64(5) << "5 години";
    }
    void years()
    {
        QFETCH(qint64, n);
        QTEST(yearsText(n), "text");
    }
};

} // namespace

BRINMARK_TEST(TestCountText)
#include "tst_count_text.moc"
