// The income certificate of a year: the rows of the annual equalisation
// only where the company made it, and the names of people printed literally.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "views/payroll/IncomeCertificates.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstIncomeCertificatesHtml : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    qint64 employee(const QString &name, const QString &left)
    {
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, position, hired_on, left_on, salary_cents) "
                                "VALUES (?, '8501011234', 'Касиер', '2026-01-05', ?, 45000)"),
                 {name, left.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(left)});
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    // The June payroll, posted: gross 450,00, own contributions 62,01 and
    // tax withheld 50,00 for each person.
    void postedJune(const QList<qint64> &people)
    {
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                                "VALUES ('ВЗ', 'payroll', 'В-6', '2026-06-30', 'posted')"));
        const qint64 doc = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        for (const qint64 id : people)
            db->exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, "
                                    "employee_cents, tax_cents, net_cents, employer_cents, profile) "
                                    "VALUES (?, ?, 45000, 45000, 6201, 5000, 33799, 0, 'T3')"),
                     {doc, id});
    }

private Q_SLOTS:
    void init() { db = openCompany(); }

    void equalisationRows_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<qint64>("diff"); // of a settlement made 20.01.2027; 0 = none
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        const QString main = QStringLiteral("работодателят е работодател по основното трудово правоотношение");
        QTest::newRow("refunded") << QString() << qint64(-1120)
                                  << QStringList{main, QStringLiteral("Годишна данъчна основа по чл. 25, ал. 1 ЗДДФЛ</td><td align=\"right\">387,99"),
                                                 QStringLiteral("Възстановен при годишното изравняване на 20.01.2027</td><td align=\"right\">11,20")}
                                  << QStringList{QStringLiteral("Удържан при")};
        QTest::newRow("withheld") << QString() << qint64(500)
                                  << QStringList{QStringLiteral("Удържан при годишното изравняване на 20.01.2027</td><td align=\"right\">5,00")}
                                  << QStringList{QStringLiteral("Възстановен")};
        QTest::newRow("not yet settled") << QString() << qint64(0)
                                         << QStringList{main, QStringLiteral("Годишен данък по чл. 49 ЗДДФЛ")}
                                         << QStringList{QStringLiteral("изравняване на")};
        QTest::newRow("left in June") << QStringLiteral("2026-06-30") << qint64(0)
                                      << QStringList{QStringLiteral("не е работодател по основното трудово правоотношение на лицето и "
                                                                    "не е определял годишния размер на данъка")}
                                      << QStringList{QStringLiteral("Годишна данъчна основа"), QStringLiteral("Годишен данък")};
    }

    void equalisationRows()
    {
        QFETCH(QString, left);
        QFETCH(qint64, diff);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        const qint64 id = employee(QStringLiteral("Анна Петрова"), left);
        postedJune({id});
        if (diff != 0)
            db->exec(QStringLiteral("INSERT INTO annual_tax (year, employee_id, diff_cents, settled_on) VALUES (2026, ?, ?, '2027-01-20')"),
                     {id, diff});
        int count = 0;
        const QString html = views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), 0, &count);
        QCOMPARE(count, 1);
        QVERIFY(html.contains(QStringLiteral("25.01.2027")));
        for (const QString &text : shown)
            QVERIFY2(html.contains(text), qPrintable(text));
        for (const QString &text : absent)
            QVERIFY2(!html.contains(text), qPrintable(text));
    }

    // One employee asked for: that certificate alone, the name escaped;
    // nobody paid in the year: nothing.
    void oneEmployee()
    {
        const qint64 first = employee(QStringLiteral("Анна & <Б>"), QString());
        employee(QStringLiteral("Борис Колев"), QString());
        postedJune({first, first + 1});
        int count = 0;
        const QString html = views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), first, &count);
        QCOMPARE(count, 1);
        QVERIFY(html.contains(QStringLiteral("<b>Анна &amp; &lt;Б&gt;</b>")));
        QVERIFY(!html.contains(QStringLiteral("Борис")));
        QVERIFY(!html.contains(QStringLiteral("page-break-before:always")));
        QVERIFY(views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), 0, &count).contains(QStringLiteral("page-break-before:always")));
        QCOMPARE(count, 2);
        QVERIFY(views::incomeCertificatesHtml(*db, 2025, QDate(2027, 1, 25), 0, &count).isEmpty());
        QCOMPARE(count, 0);
    }
};

} // namespace

BRINMARK_TEST(TstIncomeCertificatesHtml)
#include "tst_income_certificates_html.moc"
