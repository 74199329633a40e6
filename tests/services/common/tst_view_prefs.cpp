#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/common/ViewPrefs.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestViewPrefs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setHidden_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("cleaned") << QStringList{"  Сума ", "Сума", ""} << QStringList{"Сума"};
        QTest::newRow("inner spaces") << QStringList{"Салдо   Дт", "Салдо Дт"} << QStringList{"Салдо Дт"};
        QTest::newRow("order kept, case counts") << QStringList{"Кредит", "Дебит", "кредит"}
                                                 << QStringList{"Кредит", "Дебит", "кредит"};
        QTest::newRow("none") << QStringList{" ", ""} << QStringList();
    }

    void setHidden()
    {
        QFETCH(QStringList, titles);
        auto db = Database::openInMemory();
        const ViewPrefs prefs(*db, QStringLiteral("Мария"));
        QVERIFY(prefs.setHidden(QStringLiteral("rep.gl:503"), {QStringLiteral("Старо")}).ok());
        const IdResult result = prefs.setHidden(QStringLiteral("rep.gl:503"), titles);
        QVERIFY(result.ok());
        QCOMPARE(result.id, 0);
        QTEST(prefs.hidden(QStringLiteral("rep.gl:411")), "stored");
        QFETCH(QStringList, stored);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM view_columns")).toInt(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QCOMPARE(db->scalar(QStringLiteral("SELECT view FROM view_columns")).toString(), QStringLiteral("rep.gl"));
    }

    // Each user and each view has its own choice; nobody signed in is "".
    void perUserAndView()
    {
        auto db = Database::openInMemory();
        QVERIFY(ViewPrefs(*db, QString()).setHidden(QStringLiteral("nom.ch"), {QStringLiteral("Вид")}).ok());
        QCOMPARE(ViewPrefs(*db, QString()).hidden(QStringLiteral("nom.ch")), QStringList{"Вид"});
        QVERIFY(ViewPrefs(*db, QStringLiteral("Мария")).hidden(QStringLiteral("nom.ch")).isEmpty());
        QVERIFY(ViewPrefs(*db, QString()).hidden(QStringLiteral("nom.p")).isEmpty());
    }

    void unreadableStore()
    {
        auto db = Database::openInMemory();
        db->exec(QStringLiteral("DROP TABLE view_columns"));
        QVERIFY(ViewPrefs(*db, QString()).hidden(QStringLiteral("nom.ch")).isEmpty());
        QVERIFY(!ViewPrefs(*db, QString()).setHidden(QStringLiteral("nom.ch"), {QStringLiteral("Вид")}).ok());
    }
};

} // namespace

BRINMARK_TEST(TestViewPrefs)
#include "tst_view_prefs.moc"
