// The income certificate of a year: the rows of the annual equalisation
// only where the company made it, and the names of people printed literally.
#include "BrinmarkTest.h"
#include "PayrollFixture.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "data/Money.h"
#include "views/payroll/IncomeCertificates.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Searches the HTML of the yearly income certificates and the monthly civil payment accounts for
// labels joined to their amounts, and for texts that must be absent. init() replaces the company
// database before each test, so no test sees another's rows. certificateOfThePerson() posts whole
// payroll months through helper functions, while the other tests write the payroll rows straight
// into the tables, which fixes their amounts by hand. In either case the people come first, then
// the payroll that refers to them, then the call that builds the page and fills in the count of
// certificates or accounts.
class TstIncomeCertificatesHtml : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Each a person of her own: the first one's ЕГН is 8501011234.
    qint64 employee(const QString &name, const QString &left)
    {
        // The number of people already stored moves the ЕГН on by 1000 for each: the second person
        // gets 8501012234. With equal numbers two employees would be taken for one person, as
        // certificateOfThePerson() relies on, and oneEmployee() could not expect two certificates.
        const qint64 others = db->scalar(QStringLiteral("SELECT COUNT(*) FROM employees")).toLongLong();
        // An empty left is stored as NULL, through a typed null QVariant, and not as an empty
        // string: the employee is still with the company. A filled one is bound as the date text
        // itself.
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, position, hired_on, left_on, salary_cents) "
                                "VALUES (?, ?, 'Касиер', '2026-01-05', ?, 45000)"),
                 {name, QString::number(8501011234LL + 1000 * others),
                  left.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(left)});
        // Must follow the insert directly, because SQLite returns the row id of the latest insert
        // on the connection, whichever table that went to.
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    // The June payroll, posted: gross 450,00, own contributions 62,01 and
    // tax withheld 50,00 for each person.
    void postedJune(const QList<qint64> &people)
    {
        // The document is inserted already posted, so no payroll service calculates or checks
        // these amounts. They still have to agree among themselves: 450,00 − 62,01 − 50,00 =
        // 337,99, the net written in each line.
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                                "VALUES ('ВЗ', 'payroll', 'В-6', '2026-06-30', 'posted')"));
        const qint64 doc = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // The people share a single document with one line each, so a test with two employees has
        // both paid by the same payroll.
        for (const qint64 id : people)
            db->exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, "
                                    "employee_cents, tax_cents, net_cents, employer_cents, profile) "
                                    "VALUES (?, ?, 45000, 45000, 6201, 5000, 33799, 0, 'T3')"),
                     {doc, id});
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a data-driven one.
    // The four rows of equalisationRows() therefore start without the people or settlements of the
    // row before.
    void init() { db = openCompany(); }

    // Qt Test pairs this with equalisationRows() by the _data suffix. A row gives the leaving
    // date, the settlement's difference in cents, and the texts that must and must not appear. A
    // negative difference is money refunded, a positive one money withheld.
    void equalisationRows_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<qint64>("diff"); // of a settlement made 20.01.2027; 0 = none
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        const QString main = QStringLiteral("работодателят е работодател по основното трудово правоотношение");
        // The base follows from the June line: 450,00 − 62,01 = 387,99. The −1120 must be printed
        // without its sign, as 11,20, since the label already says that it was refunded.
        QTest::newRow("refunded") << QString() << qint64(-1120)
                                  << QStringList{main, QStringLiteral("Годишна данъчна основа по чл. 25, ал. 1 ЗДДФЛ</td><td align=\"right\">387,99"),
                                                 QStringLiteral("Възстановен при годишното изравняване на 20.01.2027</td><td align=\"right\">11,20")}
                                  << QStringList{QStringLiteral("Удържан при")};
        // The same label pattern with the opposite sign: 500 cents become 5,00 withheld, and the
        // word for a refund may not occur anywhere on the page.
        QTest::newRow("withheld") << QString() << qint64(500)
                                  << QStringList{QStringLiteral("Удържан при годишното изравняване на 20.01.2027</td><td align=\"right\">5,00")}
                                  << QStringList{QStringLiteral("Възстановен")};
        // Still employed but without a settlement: the year's tax is stated all the same, and only
        // the row that would carry a settlement date is missing.
        QTest::newRow("not yet settled") << QString() << qint64(0)
                                         << QStringList{main, QStringLiteral("Годишен данък по чл. 49 ЗДДФЛ")}
                                         << QStringList{QStringLiteral("изравняване на")};
        // Leaving on 30.06 takes away the base and the year's tax as well, and a sentence saying
        // that the employer did not determine the tax stands in their place.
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
        // Zero means that no annual_tax row exists at all, which is not the same as a settlement
        // that came to 0,00.
        if (diff != 0)
            db->exec(QStringLiteral("INSERT INTO annual_tax (year, employee_id, diff_cents, settled_on) VALUES (2026, ?, ?, '2027-01-20')"),
                     {id, diff});
        int count = 0;
        // Employee 0 asks for everybody paid in the year. Only one person is stored, so count has
        // to be 1, and the issue date passed in must be printed on the page.
        const QString html = views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), 0, &count);
        QCOMPARE(count, 1);
        QVERIFY(html.contains(QStringLiteral("25.01.2027")));
        for (const QString &text : shown)
            QVERIFY2(html.contains(text), qPrintable(text));
        // The absent texts are deliberately short fragments, so that the row is caught whatever
        // date or amount follows them.
        for (const QString &text : absent)
            QVERIFY2(!html.contains(text), qPrintable(text));
    }

    // Hired 02.11.2026 at 2 000,00, with the certificates of two earlier
    // employers (18 000,00 / 2 480,40 / 1 551,96 together) and 1 000,00 of
    // voluntary pension contributions: the certificate shows what the
    // equalisation took in and the year's base it worked, 22 000,00 less
    // 3 031,60 = 18 968,40, and 17 968,40 after the relief; tax 1 796,84
    // against 1 896,84 withheld, 100,00 refunded.
    void otherEmployersTakenIn()
    {
        // employee() is not used here, because it fixes the hiring date in January and the salary
        // at 450,00.
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, position, hired_on, salary_cents) "
                                "VALUES ('Анна Петрова', '8501011234', 'Касиер', '2026-11-02', 200000)"));
        const qint64 id = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // Two months of the same pay, each 2 000,00 − 275,60 − 172,44 = 1 551,96 net. The date
        // serves as the document's number too, which keeps the two numbers different.
        for (const char *date : {"2026-11-30", "2026-12-31"}) {
            db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                                    "VALUES ('ВЗ', 'payroll', ?, ?, 'posted')"),
                     {QString::fromLatin1(date), QString::fromLatin1(date)});
            const qint64 doc = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
            db->exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, "
                                    "employee_cents, tax_cents, net_cents, employer_cents, profile) "
                                    "VALUES (?, ?, 200000, 200000, 27560, 17244, 155196, 38840, 'T3')"),
                     {doc, id});
        }
        // The braces must hold pairs of one and the same type for the loop to compile, so every
        // amount is a plain int in cents. Each pair becomes one tax_reliefs row of 2026.
        for (const auto &[kind, cents] : {std::pair{"other_income", 1800000}, std::pair{"other_insurance", 248040},
                                          std::pair{"other_withheld", 155196}, std::pair{"voluntary", 100000}})
            db->exec(QStringLiteral("INSERT INTO tax_reliefs (year, employee_id, kind, amount_cents) VALUES (2026, ?, ?, ?)"),
                     {id, QString::fromLatin1(kind), cents});
        // The refund is given and not calculated by a settlement: 1 796,84 − 1 896,84 = −100,00.
        // It has to match the rows above if the page is to be consistent.
        db->exec(QStringLiteral("INSERT INTO annual_tax (year, employee_id, diff_cents, settled_on) VALUES (2026, ?, -10000, '2027-01-15')"),
                 {id});
        int count = 0;
        const QString html = views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), 0, &count);
        QCOMPARE(count, 1);
        // Joins a label to the cell right after it, so a correct amount beside the wrong label
        // fails. The pattern ends at the amount and leaves the rest of the cell unchecked.
        const auto row = [](const QString &label, Money amount) {
            return QStringLiteral("%1</td><td align=\"right\">%2").arg(label, amount.toString());
        };
        // The totals add this company's two months to the earlier employers' figures: income 4
        // 000,00 + 18 000,00 = 22 000,00, contributions 551,20 + 2 480,40 = 3 031,60, tax 344,88 +
        // 1 551,96 = 1 896,84. The company's own income and tax are also looked for on their own
        // rows.
        for (const QString &text :
             {row(QStringLiteral("Облагаем доход, изплатен през годината"), Money{400000}),
              row(QStringLiteral("Удържан авансов данък по чл. 42 ЗДДФЛ"), Money{34488}),
              row(QStringLiteral("Облагаем доход по служебни бележки от други работодатели"), Money{1800000}),
              row(QStringLiteral("Осигурителни вноски по служебните бележки от други работодатели"), Money{248040}),
              row(QStringLiteral("Данък, удържан от другите работодатели"), Money{155196}),
              row(QStringLiteral("Облагаем доход за годината общо"), Money{2200000}),
              row(QStringLiteral("Задължителни осигурителни вноски за годината общо"), Money{303160}),
              row(QStringLiteral("Удържан данък за годината общо"), Money{189684}),
              row(QStringLiteral("Годишна данъчна основа по чл. 25, ал. 1 ЗДДФЛ"), Money{1896840}),
              row(QStringLiteral("Годишна данъчна основа след облекченията"), Money{1796840}),
              row(QStringLiteral("Годишен данък по чл. 49 ЗДДФЛ"), Money{179684}),
              row(QStringLiteral("Възстановен при годишното изравняване на 15.01.2027"), Money{10000})})
            QVERIFY2(html.contains(text), qPrintable(text));
    }

    // A civil contract of 1 000,00 paid in March 2026, as the payroll
    // posted it: 25 % statutory expenses, taxable 750,00, contributions
    // 89,85, tax 66,02, paid 844,13. The payer's account of it states them
    // all; a month without civil contracts has none.
    void civilPaymentAccount()
    {
        // The contract kind and the insurance profile are both set to the civil ones here;
        // employee() leaves these columns at their defaults.
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, hired_on, left_on, salary_cents, contract, contract_kind, "
                                "insurance_profile) VALUES ('Петър Николов', '7703031235', '2026-03-01', '2026-03-31', 100000, "
                                "'Граждански договор', 'civil', 'CIV')"));
        // Read before employee() adds the second person, after which the last row id would be
        // hers.
        const qint64 person = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        const qint64 staff = employee(QStringLiteral("Анна Петрова"), QString());
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                                "VALUES ('ВЗ', 'payroll', 'В-3', '2026-03-31', 'posted')"));
        const qint64 doc = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // Both people stand in the same document, so the page has to pick out the civil contract
        // by itself. The civil tax is a tenth of 750,00 − 89,85 = 660,15, that is 66,015, rounded
        // to 66,02. The net is 1 000,00 − 89,85 − 66,02 = 844,13.
        db->exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, employee_cents, "
                                "tax_cents, net_cents, employer_cents, profile) VALUES (?, ?, 100000, 75000, 8985, 6602, 84413, "
                                "11865, 'CIV'), (?, ?, 45000, 45000, 6201, 3880, 34919, 0, 'T3')"),
                 {doc, person, doc, staff});
        int count = 0;
        const QString html = views::civilPaymentAccountsHtml(*db, 2026, 3, QDate(2026, 4, 2), &count);
        QCOMPARE(count, 1);
        const auto row = [](const QString &label, const QString &amount) {
            return QStringLiteral("%1</td><td align=\"right\">%2").arg(label, amount);
        };
        // The expenses are not stored in the payroll line. The 250,00 is the difference between
        // the gross of 1 000,00 and the insurable 750,00.
        for (const QString &text :
             {QStringLiteral("Сметка за изплатени суми"), QStringLiteral("<b>Петър Николов</b>, ЕГН/ЛНЧ 7703031235"),
              row(QStringLiteral("Брутен размер на дохода"), Money{100000}.toString()),
              row(QStringLiteral("Нормативно признати разходи (25 %)"), Money{25000}.toString()),
              row(QStringLiteral("Облагаем доход"), Money{75000}.toString()),
              row(QStringLiteral("Задължителни осигурителни вноски за сметка на лицето"), Money{8985}.toString()),
              row(QStringLiteral("Удържан авансов данък по чл. 43 ЗДДФЛ"), Money{6602}.toString()),
              row(QStringLiteral("Сума за получаване"), Money{84413}.toString())})
            QVERIFY2(html.contains(text), qPrintable(text));
        QVERIFY(!html.contains(QStringLiteral("Анна")));
        // The count still holds 1 from March, so this also checks that an empty result sets it
        // back to 0.
        QVERIFY(views::civilPaymentAccountsHtml(*db, 2026, 4, QDate(2026, 4, 2), &count).isEmpty());
        QCOMPARE(count, 0);
    }

    // One person on a labour contract of 1 200,00 to 30.06.2026 and a
    // contract of management of 800,00 from 02.01.2026, each month paid on
    // its last day: the certificate is the person's, found from either
    // record. Issued on 15.10.2026 it states what was paid and withheld to
    // that day, January to September: 6 × 1 200,00 + 9 × 800,00 =
    // 14 400,00, contributions 6 × 165,36 + 9 × 110,24 = 1 984,32, tax
    // 6 × 103,46 + 9 × 68,98 = 1 241,58, and no year's tax.
    void certificateOfThePerson()
    {
        // Replaces the company that init() opened; the ids and rows used below belong to this
        // database.
        db = openPayrollCompany();
        // The shared personEgn is what makes the two records one person. The labour contract has
        // an end date and the management contract has none, so from July on the latter alone
        // brings in pay.
        const qint64 labour = hirePerson(*db, personEgn, 120000, QStringLiteral("labour"), QDate(2026, 1, 2), QDate(2026, 6, 30));
        const qint64 manager = hirePerson(*db, personEgn, 80000, QStringLiteral("management"), QDate(2026, 1, 2));
        // All twelve months are posted and paid before any certificate is built. Adding a month to
        // the first day and taking one off gives the last day whatever the month's length: 28.02
        // for February.
        for (int month = 1; month <= 12; ++month) {
            postPayrollMonth(*db, 2026, month);
            QVERIFY(DeclarationService(*db, chief).setPaidOn(2026, month, QDate(2026, month, 1).addMonths(1).addDays(-1)).ok());
        }
        int count = 0;
        // Asking by either record must give one certificate, not one per contract.
        for (const qint64 record : {labour, manager}) {
            const QString html = views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), record, &count);
            QCOMPARE(count, 1);
            QVERIFY(html.contains(QStringLiteral("Годишен данък по чл. 49 ЗДДФЛ")));
        }
        const auto row = [](const QString &label, qint64 cents) {
            return QStringLiteral("%1</td><td align=\"right\">%2").arg(label, Money{cents}.toString());
        };
        // October to December are already posted and have payment dates, but those dates lie after
        // 15.10.2026, so their pay must stay out. The payment date decides, not the posting.
        const QString october = views::incomeCertificatesHtml(*db, 2026, QDate(2026, 10, 15), labour, &count);
        QCOMPARE(count, 1);
        for (const QString &text : {row(QStringLiteral("Облагаем доход, изплатен през годината"), 1440000),
                                    row(QStringLiteral("Удържани задължителни осигурителни вноски"), 198432),
                                    row(QStringLiteral("Удържан авансов данък по чл. 42 ЗДДФЛ"), 124158),
                                    QStringLiteral("съдържа изплатеното и удържаното до 15.10.2026")})
            QVERIFY2(october.contains(text), qPrintable(text));
        QVERIFY(!october.contains(QStringLiteral("Годишен данък")));
        // September's pay paid only on 16.10 is not yet paid on the 15th:
        // 6 × 1 200,00 + 8 × 800,00 = 13 600,00, 1 874,08 and 1 172,60.
        QVERIFY(DeclarationService(*db, chief).setPaidOn(2026, 9, QDate(2026, 10, 16)).ok());
        // The new date replaces the one set in the loop. Asked for through the other record this
        // time, the income falls by 800,00, which is September's management pay, the labour
        // contract having ended in June.
        const QString unpaid = views::incomeCertificatesHtml(*db, 2026, QDate(2026, 10, 15), manager, &count);
        for (const QString &text : {row(QStringLiteral("Облагаем доход, изплатен през годината"), 1360000),
                                    row(QStringLiteral("Удържани задължителни осигурителни вноски"), 187408),
                                    row(QStringLiteral("Удържан авансов данък по чл. 42 ЗДДФЛ"), 117260)})
            QVERIFY2(unpaid.contains(text), qPrintable(text));
    }

    // One employee asked for: that certificate alone, the name escaped;
    // nobody paid in the year: nothing.
    void oneEmployee()
    {
        // The name holds an ampersand and angle brackets, the characters that HTML would otherwise
        // read as markup.
        const qint64 first = employee(QStringLiteral("Анна & <Б>"), QString());
        employee(QStringLiteral("Борис Колев"), QString());
        // first + 1 is the second employee's id, as the two were inserted one right after the
        // other. An insert between them would break this.
        postedJune({first, first + 1});
        int count = 0;
        const QString html = views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), first, &count);
        QCOMPARE(count, 1);
        QVERIFY(html.contains(QStringLiteral("<b>Анна &amp; &lt;Б&gt;</b>")));
        QVERIFY(!html.contains(QStringLiteral("Борис")));
        // A page break belongs between certificates: one alone has none, and the two that employee
        // 0 asks for do.
        QVERIFY(!html.contains(QStringLiteral("page-break-before:always")));
        QVERIFY(views::incomeCertificatesHtml(*db, 2026, QDate(2027, 1, 25), 0, &count).contains(QStringLiteral("page-break-before:always")));
        QCOMPARE(count, 2);
        // Nothing was paid in 2025, so the result is an empty string and not a page without
        // certificates.
        QVERIFY(views::incomeCertificatesHtml(*db, 2025, QDate(2027, 1, 25), 0, &count).isEmpty());
        QCOMPARE(count, 0);
    }
};

} // namespace

BRINMARK_TEST(TstIncomeCertificatesHtml)
#include "tst_income_certificates_html.moc"
