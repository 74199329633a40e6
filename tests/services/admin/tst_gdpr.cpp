/*
 * Runs the personal data service against freshly created companies and checks who counts as a
 * person, when one may be erased, what an export holds and what an erasure leaves behind. Each
 * test builds its own company, in memory when the tables are enough and in a real file when the
 * bytes on disk matter. Most then add a person with their audit entry, set a keeping period, call
 * the service with a fixed date and read the result back with plain SQL. The tests of traces first
 * prove that the old values can be found in the database file and its write-ahead log, then that
 * they are gone. Others cut an erasure short, by a failing trigger, a kill or a second reader, and
 * check the state it leaves and how the next step completes it.
 */
#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "PeerTools.h"
#include "data/AuditCapture.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "services/admin/IntegrityService.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "services/common/Access.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>


namespace {

using namespace tolmo;

// The company is created under this name, and the services and helpers below act under it as well.
// The name matters: the export test shows that a user the company does not know is refused.
const QString chief = QStringLiteral("Главна Счетоводителка");

// An empty path gives a database in memory, which is enough for tests that read tables. Tests that
// search the bytes of the file or open a second connection must pass a path. The caller owns the
// result, and resetting it closes the company.
std::unique_ptr<Database> gdprCompany(const QString &path)
{
    auto db = path.isEmpty() ? Database::openInMemory() : Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Лични ООД");
    info.eik = QStringLiteral("123456786");
    info.address = QStringLiteral("София");
    info.representative = QStringLiteral("Мария Иванова");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
    // QVERIFY returns without a value, so it cannot stand in a function that returns a pointer. A
    // company that cannot be created ends the whole run here instead of failing later in each
    // test.
    if (!created.ok())
        qFatal("cannot create the company: %s", qPrintable(created.error));
    return db;
}

// An empty leftOn is stored as NULL and means a contract that still runs; an empty egn is stored
// as NULL too. The start is fixed at 2018-01-01, so an end date passed in should be later. Returns
// the id of the contract, which differs from the id of the person once somebody has two contracts.
qint64 addEmployee(const Database &db, const QString &name, const QString &leftOn, const QString &egn = QString())
{
    Transaction tx(db);
    const QSqlQuery q = db.exec(
        QStringLiteral("INSERT INTO employees (name, egn, hired_on, left_on, salary_cents) VALUES (?, ?, '2018-01-01', ?, 150000)"),
        {name, egn.isEmpty() ? QVariant() : QVariant(egn), leftOn.isEmpty() ? QVariant() : QVariant(leftOn)});
    const qint64 id = q.lastInsertId().toLongLong();
    // Written before the commit, so that the row and its entry are stored together. The entry's
    // details carry the row changes made in the same transaction, which is what the masking tests
    // at the end read.
    writeAudit(db, chief, QStringLiteral("Нов служител %1").arg(name), QStringLiteral("employee"), id);
    tx.commit();
    return id;
}

// The EIK alone decides whether this partner is a person: with "8001011234" the service lists it,
// with "123456786" it does not.
qint64 addPartner(const Database &db, const QString &name, const QString &eik)
{
    Transaction tx(db);
    const QSqlQuery q = db.exec(QStringLiteral("INSERT INTO partners (name, eik) VALUES (?, ?)"), {name, eik});
    const qint64 id = q.lastInsertId().toLongLong();
    writeAudit(db, chief, QStringLiteral("Добавен контрагент %1").arg(name), QStringLiteral("partner"), id);
    tx.commit();
    return id;
}

// A file that is missing or cannot be opened gives an empty array. Callers can therefore add the
// "-wal" file without asking whether it exists. Because an empty array also contains no trace, the
// erasure tests check that the traces are present before they check that they are absent.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A natural person with everything a partner row can say about them: the
// town is the company's own, the name is part of a user's.
const QString annaName = QStringLiteral("Анна Петрова");
// Values that belong to her row alone, so not one of them may remain in the file after the
// erasure. Her name and town are left out on purpose of the search: other records may hold them
// and keep them. The first value also matches inside the VAT number "BG8001011234".
const QStringList annaTraces{QStringLiteral("8001011234"), QStringLiteral("anna.p@example.test"),
                             QStringLiteral("ул. Липова 12"), QStringLiteral("BG80BNBG96611020345678")};

// The literals must stay equal to annaTraces, or the checks made before an erasure fail. Her
// ten-digit EIK is what makes her a person to the service; without it she would have no key to
// erase.
qint64 addAnna(const Database &db)
{
    Transaction tx(db);
    const qint64 id = db.exec(QStringLiteral("INSERT INTO partners (name, eik, vat_number, city, address, email, iban, "
                                             "vies_name) VALUES (?, '8001011234', 'BG8001011234', 'Пловдив', "
                                             "'ул. Липова 12', 'anna.p@example.test', 'BG80BNBG96611020345678', "
                                             "'АННА ПЕТРОВА')"),
                              {annaName})
                          .lastInsertId()
                          .toLongLong();
    writeAudit(db, chief, QStringLiteral("Добавен контрагент %1").arg(annaName), QStringLiteral("partner"), id);
    tx.commit();
    return id;
}

// Puts a subquery in place of each mark, so that the scripts depend on no particular account code.
// The debit is the first account by code that is not a group, the credit the second, so the two
// sides of an entry always differ. The script is taken by value because replace() changes the
// string it is called on.
QString scriptWithAccounts(QString script)
{
    return script.replace(QStringLiteral("$DEBIT"), QStringLiteral("(SELECT code FROM accounts WHERE kind <> 'group' "
                                                                   "ORDER BY code LIMIT 1)"))
        .replace(QStringLiteral("$CREDIT"), QStringLiteral("(SELECT code FROM accounts WHERE kind <> 'group' ORDER BY "
                                                           "code LIMIT 1 OFFSET 1)"));
}

// Qt Test runs each private slot as a test, and a slot with a "_data" twin once for each row of
// that twin. Tests share no company, so their order does not matter; the folder and the file
// counter below are all they have in common.
class TestGdpr : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Raised before each use in a file name, since one test function runs several times in the
    // same folder: the rows of one test get keep4.bmk, keep5.bmk and so on. The two reader tests
    // also build the name of their second connection from it, so that these names do not collide
    // either.
    int fileNo = 0;

private Q_SLOTS:
    void partnersThatArePersons_data()
    {
        QTest::addColumn<QString>("eik");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("identifier");
        // Blanks around the number do not count: " 8001011234 " is listed, and its identifier
        // comes back trimmed.
        QTest::newRow("ten digits in blanks") << QStringLiteral(" 8001011234 ") << true << QStringLiteral("8001011234");
        QTest::newRow("nine digits") << QStringLiteral("123456786") << false << QString();
        QTest::newRow("thirteen digits") << QStringLiteral("1234567860001") << false << QString();
        // Ten characters are not enough, all of them must be digits: the A in "80010112A4" keeps
        // this partner off the list.
        QTest::newRow("ten not all digits") << QStringLiteral("80010112A4") << false << QString();
    }
    void partnersThatArePersons()
    {
        QFETCH(QString, eik);
        QFETCH(bool, listed);
        QFETCH(QString, identifier);
        auto db = gdprCompany(QString());
        const qint64 id = addPartner(*db, QStringLiteral("Лице"), eik);
        // An employee is a person even without an EGN, so the list has one entry before the
        // partner is considered.
        addEmployee(*db, QStringLiteral("Без ЕГН"), QString());
        const QList<PersonRef> persons = GdprService(*db, chief).persons();
        // The employee comes first although the partner was added earlier: employees stand before
        // partners in the list. Later lines rely on this by taking the partner from the end.
        QCOMPARE(persons.first().kind, QStringLiteral("employee"));
        QCOMPARE(persons.first().identifier, QString());
        QCOMPARE(persons.size(), listed ? 2 : 1);
        if (listed) {
            QCOMPARE(persons.last().identifier, identifier);
            // The key is the kind and the id joined by a hyphen. The tests below build such keys
            // by hand to call person(), erase() and the exports.
            QCOMPARE(personRefKey(persons.last()), QStringLiteral("partner-%1").arg(id));
        }
    }

    // Follows one activity of the register from refusal through saving to removal. A name is
    // trimmed and its inner blanks are joined into one, so a name of blanks alone counts as empty.
    void activitiesAreStoredSimplified()
    {
        auto db = gdprCompany(QString());
        const GdprService gdpr(*db, chief);
        // A new company already has three activities in its register, before the test adds its
        // own.
        QCOMPARE(gdpr.activities().size(), 3);
        const qint64 before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        ProcessingActivity blank;
        blank.activity = QStringLiteral("   ");
        QCOMPARE(gdpr.saveActivity(blank).error, QStringLiteral("Въведете дейността по обработване."));
        // A refused save must leave no audit entry, so the count is the same as before the call.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), before);

        ProcessingActivity a;
        a.activity = QStringLiteral("  Видео   наблюдение ");
        const IdResult saved = gdpr.saveActivity(a);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const std::optional<ProcessingActivity> stored = gdpr.activity(saved.id);
        QVERIFY(stored);
        QCOMPARE(stored->activity, QStringLiteral("Видео наблюдение"));
        // The purpose was left unset in the struct and is stored as an empty text, not as NULL.
        // SQLite gives 0 for the comparison, which is the value expected here.
        QCOMPARE(db->scalar(QStringLiteral("SELECT purpose IS NULL FROM processing_register WHERE id = ?"), {saved.id})
                     .toInt(),
                 0);
        QVERIFY(gdpr.removeActivity(saved.id).ok());
        QVERIFY(!gdpr.activity(saved.id));
    }

    // The two ends of the allowed range, 1 and 100, with the nearest values outside it on either
    // side.
    void keepYearsRange_data()
    {
        QTest::addColumn<int>("years");
        QTest::addColumn<bool>("ok");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("100") << 100 << true;
        QTest::newRow("101") << 101 << false;
    }
    void keepYearsRange()
    {
        QFETCH(int, years);
        QFETCH(bool, ok);
        auto db = gdprCompany(QString());
        const GdprService gdpr(*db, chief);
        const IdResult r = gdpr.setKeepYears(years);
        QCOMPARE(r.ok(), ok);
        // A new company has no period, which reads as 0. A refused value must leave that 0 in
        // place, so 101 gives 0 and not 100: the value is rejected, not cut to the range.
        QCOMPARE(gdpr.keepYears(), ok ? years : 0);
    }

    // The order of the reasons matters as well as the dates. A person who still works here is told
    // so even when no period can be read, as the second row shows, so the employment is checked
    // before the period.
    void obstacles_data()
    {
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QString>("leftOn");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("letters as period") << QStringLiteral("пет") << QStringLiteral("2019-03-31") << QDate(2030, 1, 1)
                                           << QStringLiteral("Не е зададен срок за пазене.");
        QTest::newRow("still employed, no period") << QStringLiteral("пет") << QString() << QDate(2030, 1, 1)
                                                   << QStringLiteral("Работи във фирмата.");
        QTest::newRow("still employed") << QStringLiteral("5") << QString() << QDate(2030, 1, 1)
                                        << QStringLiteral("Работи във фирмата.");
        // Five years after 31.03.2019 is 31.03.2024, and that day still belongs to the period. The
        // next row asks one day later and gets no obstacle, which is an empty text.
        QTest::newRow("last kept day") << QStringLiteral("5") << QStringLiteral("2019-03-31") << QDate(2024, 3, 31)
                                       << QStringLiteral("Пази се до 31.03.2024 включително.");
        QTest::newRow("day after") << QStringLiteral("5") << QStringLiteral("2019-03-31") << QDate(2024, 4, 1) << QString();
        // 29.02.2020 plus five years falls in a year without that day, so the period ends on
        // 28.02.2025. This is how QDate::addYears() treats it too; an end on 1 March would fail
        // this row.
        QTest::newRow("29 February") << QStringLiteral("5") << QStringLiteral("2020-02-29") << QDate(2025, 2, 28)
                                     << QStringLiteral("Пази се до 28.02.2025 включително.");
    }
    void obstacles()
    {
        QFETCH(QString, keep);
        QFETCH(QString, leftOn);
        QFETCH(QDate, date);
        QFETCH(QString, obstacle);
        auto db = gdprCompany(QString());
        // Written straight into the settings, because setKeepYears() takes an int and could not
        // store the letters. The update relies on a new company already having this row; otherwise
        // it would change nothing.
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'gdpr.keep_years'"), {keep});
        addEmployee(*db, QStringLiteral("Иван"), leftOn);
        const GdprService gdpr(*db, chief);
        // The date is passed in and not taken from the clock, so the rows give the same answer on
        // whatever day they run.
        QCOMPARE(gdpr.eraseObstacle(gdpr.persons().first(), date), obstacle);
    }

    // The company's own period for personal data cannot cut short the
    // law's for the posted documents that name the person: a buyer's
    // invoice of 2024 is kept until 31.12.2034, a payroll of 2024 with the
    // employee in it until 31.12.2074.
    void theLawKeepsThePostedDocumentsOfAPerson_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("obstacle");
        // The document is dated 30.06.2024. Its ten years are counted from 01.01.2025 and so end
        // on 31.12.2034, not on 30.06.2034.
        const QString buyer = QStringLiteral("Пази се до 31.12.2034 включително: толкова законът пази осчетоводените "
                                             "документи, в които е лицето (ЗСч, чл. 12, ал. 1, т. 2).");
        // The same start, 01.01.2025, with fifty years for a payroll gives 31.12.2074. The row for
        // 2035 shows that the shorter period of ten years does not apply to it.
        const QString employee = QStringLiteral("Пази се до 31.12.2074 включително: толкова законът пази "
                                                "осчетоводените документи, в които е лицето (ЗСч, чл. 12, ал. 1, т. 1).");
        QTest::newRow("buyer, two years on") << "partner" << QDate(2026, 1, 2) << buyer;
        QTest::newRow("buyer, last kept day") << "partner" << QDate(2034, 12, 31) << buyer;
        // The last kept day is inclusive, so the first day without an obstacle is 1 January of the
        // following year.
        QTest::newRow("buyer, the day after") << "partner" << QDate(2035, 1, 1) << QString();
        QTest::newRow("employee, ten years on") << "employee" << QDate(2035, 1, 1) << employee;
        QTest::newRow("employee, the day after") << "employee" << QDate(2075, 1, 1) << QString();
    }
    void theLawKeepsThePostedDocumentsOfAPerson()
    {
        QFETCH(QString, kind);
        QFETCH(QDate, date);
        QFETCH(QString, obstacle);
        auto db = gdprCompany(QString());
        const bool employee = kind == QLatin1String("employee");
        // The employee's own end date is the date of the document. With a period of one year the
        // company's rule is over after 30.06.2025, before each date asked about, so that what
        // still keeps the data is the law's period.
        const qint64 id = employee ? addEmployee(*db, QStringLiteral("Иван Петров"), QStringLiteral("2024-06-30"))
                                   : addAnna(*db);
        // The document goes in first, then its lines, and the change to posted comes last. It is
        // the only document of the company, so MAX(id) finds it. An employee is tied to it by the
        // payroll line alone, as partner_id is NULL there; a buyer is tied by partner_id and has
        // no payroll line. The payroll amounts agree: 12000 less 1654 less 1035 is 9311.
        db->execScript(scriptWithAccounts(
            QStringLiteral("INSERT INTO documents (type_code, kind, number, number_seq, doc_date, partner_id) VALUES "
                           "('%1', '%2', '7', 7, '2024-06-30', %3);\n"
                           "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) VALUES "
                           "((SELECT MAX(id) FROM documents), 1, $DEBIT, $CREDIT, 12000);\n"
                           "%4"
                           "UPDATE documents SET status = 'posted' WHERE id = (SELECT MAX(id) FROM documents);\n")
                .arg(employee ? QStringLiteral("ВЗ") : QStringLiteral("ФА"),
                     employee ? QStringLiteral("payroll") : QStringLiteral("sell"),
                     employee ? QStringLiteral("NULL") : QString::number(id),
                     employee ? QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, "
                                               "insurable_cents, employee_cents, tax_cents, net_cents, employer_cents) "
                                               "VALUES ((SELECT MAX(id) FROM documents), %1, 12000, 12000, 1654, 1035, "
                                               "9311, 2268);\n")
                                    .arg(id)
                              : QString())));
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(1).ok());
        const std::optional<PersonRef> person = gdpr.person(QStringLiteral("%1-%2").arg(kind).arg(id));
        QVERIFY(person);
        QCOMPARE(gdpr.eraseObstacle(*person, date), obstacle);
        // An erasure must be refused with the very text that eraseObstacle() gives. In the rows
        // without an obstacle this test stops at the question and does not erase.
        if (!obstacle.isEmpty())
            QCOMPARE(gdpr.erase(personRefKey(*person), date).error, obstacle);
    }

    // A buyer whose only posted invoice is eleven years old may go: the
    // law's ten years counted from the year after the invoice's are over;
    // one whose invoice is nine years old stays until they are.
    void aBuyerOfAnOldInvoice_data()
    {
        QTest::addColumn<QString>("invoiceDate");
        QTest::addColumn<QString>("obstacle");
        // The ten years start on 01.01.2016 and end on 31.12.2025, almost a year before the day
        // used here.
        QTest::newRow("eleven years old") << "2015-12-20" << QString();
        // Counted from 01.01.2018, ten years end on 31.12.2027, a year after the day used here.
        QTest::newRow("nine years old")
            << "2017-12-20"
            << QStringLiteral("Пази се до 31.12.2027 включително: толкова законът пази осчетоводените документи, в "
                              "които е лицето (ЗСч, чл. 12, ал. 1, т. 2).");
        // More than ten years have passed since the invoice itself, but the count starts on
        // 01.01.2017 and ends on 31.12.2026, four days after the day used here. Counting from the
        // invoice date would wrongly let her go.
        QTest::newRow("ten years of 2016 not yet over")
            << "2016-01-05"
            << QStringLiteral("Пази се до 31.12.2026 включително: толкова законът пази осчетоводените документи, в "
                              "които е лицето (ЗСч, чл. 12, ал. 1, т. 2).");
    }
    void aBuyerOfAnOldInvoice()
    {
        QFETCH(QString, invoiceDate);
        QFETCH(QString, obstacle);
        // A fixed day close to the end of a year, so that the row of 2016 falls between the tenth
        // anniversary of its invoice and the end of its period.
        const QDate today(2026, 12, 27);
        auto db = gdprCompany(QString());
        const qint64 id = addAnna(*db);
        // Both the document and its entry name the partner; the second arg() fills both places
        // marked %2. The date has no percent sign, so the first replacement cannot disturb the
        // second.
        db->execScript(scriptWithAccounts(
            QStringLiteral("INSERT INTO documents (type_code, kind, number, number_seq, doc_date, partner_id) VALUES "
                           "('ФА', 'sell', '7', 7, '%1', %2);\n"
                           "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                           "partner_id) VALUES ((SELECT MAX(id) FROM documents), 1, $DEBIT, $CREDIT, 12000, %2);\n"
                           "UPDATE documents SET status = 'posted' WHERE id = (SELECT MAX(id) FROM documents);\n")
                .arg(invoiceDate)
                .arg(id)));
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        const std::optional<PersonRef> person = gdpr.person(QStringLiteral("partner-%1").arg(id));
        QVERIFY(person);
        QCOMPARE(gdpr.eraseObstacle(*person, today), obstacle);
        const IdResult erased = gdpr.erase(personRefKey(*person), today);
        // One comparison serves both outcomes: a refused erasure returns the obstacle's text, and
        // one that is done returns an empty error.
        QCOMPARE(erased.error, obstacle);
        const QString name = db->scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {id}).toString();
        // Checks the row itself and not just the answer: her name is still there exactly when
        // there was an obstacle.
        QCOMPARE(name.contains(test::u(u"Анна")), !obstacle.isEmpty());
    }

    // A person on several contracts is one person to erase: listed once,
    // kept while any contract runs and until the keeping period of the last
    // one to end is over, then erased with all of them at once, so that her
    // contracts stay one person and her year's income one row.
    void aPersonOnTwoContractsIsErasedWhole()
    {
        auto db = gdprCompany(QString());
        // The shared EGN is what joins the two contracts into one person. The first ended in 2020,
        // the second has no end yet.
        const qint64 first = addEmployee(*db, QStringLiteral("Иван Петров"), QStringLiteral("2020-06-30"), QStringLiteral("8001011234"));
        const qint64 second = addEmployee(*db, QStringLiteral("Иван Петров"), QString(), QStringLiteral("8001011234"));
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(1).ok());
        const auto personOf = [&](qint64 id) {
            return db->scalar(QStringLiteral("SELECT person_id FROM employees WHERE id = ?"), {id}).toLongLong();
        };
        // The key takes the id of the person, not of a contract. Both contracts lead to the same
        // key, so there is no way to name one of them alone.
        const QString key = QStringLiteral("employee-%1").arg(personOf(first));
        qsizetype listed = 0;
        for (const PersonRef &p : gdpr.persons())
            listed += p.kind == QLatin1String("employee") ? 1 : 0;
        QCOMPARE(listed, 1);
        // By 2025 the first contract's year of keeping is long over, yet the second still runs,
        // and that holds back the whole person.
        QCOMPARE(gdpr.erase(key, QDate(2025, 1, 1)).error, QStringLiteral("Работи във фирмата."));
        db->exec(QStringLiteral("UPDATE employees SET left_on = '2024-06-30' WHERE id = ?"), {second});
        // With the second contract ended on 30.06.2024, its one year decides: 30.06.2025 is still
        // kept, and the erasure of the next day goes through.
        QCOMPARE(gdpr.erase(key, QDate(2025, 6, 30)).error, QStringLiteral("Пази се до 30.06.2025 включително."));
        const IdResult erased = gdpr.erase(key, QDate(2025, 7, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));
        // The EGN that joined the contracts is now gone, so the link by person id must survive on
        // its own.
        QCOMPARE(personOf(second), personOf(first));
        // The view of persons gives one row for each contract, and the two rows must be the same:
        // one replacement name with the person's number and no EGN. As they are equal, the order
        // in which SQLite joins them does not matter.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(name || '|' || COALESCE(egn, '-'), ';') FROM employee_persons")).toString(),
                 QStringLiteral("Заличено лице %1|-;Заличено лице %1|-").arg(personOf(first)));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(anonymised) FROM employees")).toInt(), 2);
    }

    void exportOfAnEmployee()
    {
        auto db = gdprCompany(QString());
        // The contract's id serves as the person's in the keys below. That works because this
        // company has one employee with one contract, so the two numbers agree.
        const qint64 id = addEmployee(*db, QStringLiteral("Иван Петров"), QString(), QStringLiteral("8001011234"));
        const GdprService gdpr(*db, chief);
        // An unknown person gives empty data rather than an error or a file with empty fields.
        QVERIFY(gdpr.subjectData(QStringLiteral("employee-999")).isEmpty());
        const QByteArray bytes = gdpr.subjectData(QStringLiteral("employee-%1").arg(id));
        const QJsonObject file = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. A new section
        // in the export must be added here at its place in that order.
        QCOMPARE(file.keys(), QStringList({"absences", "agreements", "annual_tax", "company", "contracts", "declared", "employment_records",
                                           "kind", "made", "pay_entries", "payroll", "person", "tax_reliefs"}));
        QVERIFY(file.value(QStringLiteral("agreements")).isArray());
        QVERIFY(file.value(QStringLiteral("agreements")).toArray().isEmpty());
        QCOMPARE(file.value(QStringLiteral("company")).toString(), QStringLiteral("Лични ООД"));
        QCOMPARE(file.value(QStringLiteral("person")).toObject().value(QStringLiteral("egn")).toString(),
                 QStringLiteral("8001011234"));
        QCOMPARE(file.value(QStringLiteral("contracts")).toArray().first().toObject().value(QStringLiteral("salary_cents")).toInt(),
                 150000);

        // Gives the person a name with characters that cannot stand in file names everywhere. The
        // slash, the colon and both quotes each become a hyphen while blanks stay, so the name
        // ends up as "Иван-Петров- -И-".
        db->exec(QStringLiteral("UPDATE persons SET name = 'Иван/Петров: \"И\"' WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {id});
        QTemporaryDir folder;
        QString path;
        // A user name the company does not know gets no export. This runs before the successful
        // call with the same folder and path variable, so the checks after it belong to the second
        // call.
        QCOMPARE(GdprService(*db, QStringLiteral("Непознат")).exportSubjectData(QStringLiteral("employee-%1").arg(id), folder.path(), &path).ok(),
                 false);
        const IdResult written = gdpr.exportSubjectData(QStringLiteral("employee-%1").arg(id), folder.path(), &path);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Лични данни - Иван-Петров- -И-.json"));
        // Readable and writable by the owner alone, since the file holds personal data in plain
        // text.
        QCOMPARE(test::fileMode(path), 0600);
        QVERIFY(QJsonDocument::fromJson(fileBytes(path)).isObject());
        // An export leaves an entry in the audit trail, and the entry gives the person's number,
        // not the name.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Изведени лични данни (служител № %1)").arg(id));
    }

    // The files attached to a person are part of what the file holds
    // about them: the export is then one archive with the JSON, which names
    // each file with its hash, and the files themselves, as Python's
    // zipfile reads it.
    void exportOfAPartnerCarriesTheirFiles()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        auto db = gdprCompany(QString());
        const qint64 id = addAnna(*db);
        // The text holds Cyrillic letters, so its size in bytes is larger than its number of
        // characters. The size compared at the end is in bytes.
        const QByteArray card("лична карта 8001011234, ул. Липова 12");
        QVERIFY(AttachmentService(*db, chief)
                    .add(QStringLiteral("лична карта.txt"), card, QStringLiteral("partner"), id, 0, QString())
                    .ok());
        QTemporaryDir folder;
        QString path;
        const IdResult written =
            GdprService(*db, chief).exportSubjectData(QStringLiteral("partner-%1").arg(id), folder.path(), &path);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Лични данни - %1.zip").arg(annaName));
        QCOMPARE(test::fileMode(path), 0600);
        // With "-c" the arguments after the script start at sys.argv[1]: first the archive, then
        // the person's name, which is part of the name of the JSON entry. The script opens each
        // file by the entry named in the JSON and compares the SHA-256 of what it reads with the
        // recorded one.
        const test::ToolRun read = test::runTool(
            python, {QStringLiteral("-c"),
                     QStringLiteral("import hashlib, json, sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "data = json.loads(z.read('Лични данни - ' + sys.argv[2] + '.json'))\n"
                                    "for f in data['files']:\n"
                                    "    body = z.read(f['entry'])\n"
                                    "    print(f['name'], f['entry'], f['size'], hashlib.sha256(body).hexdigest() == f['sha256'])\n"
                                    "print(data['person']['name'])\n"),
                     path, annaName});
        QVERIFY2(read.ok(), qPrintable(read.report()));
        // The entry lies in a folder of its own and carries a running number before the file's
        // name. "True" is how Python prints a hash that matches. The output ends in a line break,
        // which is why empty parts are skipped.
        QCOMPARE(QString::fromUtf8(read.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("лична карта.txt файлове/1 лична карта.txt %1 True").arg(card.size()),
                              annaName}));
    }

    // The erased employee's EGN, phone, e-mail, address and birth date are
    // nowhere in the file's bytes: not in their row, their absences, the
    // audit trail, the free space of the pages nor the write-ahead log. What
    // posted documents and another person's records say stays as it was.
    void erasureLeavesNoTraceInTheFile()
    {
        const QString path = dir.filePath(QStringLiteral("erase%1.bmk").arg(++fileNo));
        auto db = gdprCompany(path);
        const QString name = QStringLiteral("Теодора Заличаванова");
        const QString egn = QStringLiteral("7502154321");
        const QString phone = QStringLiteral("0888765432");
        const QString email = QStringLiteral("teodora.z@example.test");
        const qint64 id = addEmployee(*db, name, QStringLiteral("2019-03-31"), egn);
        // A second employee who is not erased. Her name is looked for at the end, to show that the
        // search still reads real contents and that her data stayed.
        const qint64 other = addEmployee(*db, QStringLiteral("Мария Колева"), QString());
        {
            Transaction tx(*db);
            // The details are spread over several tables: the phone also stands in the note of the
            // absence, the street also in the note of the tax relief. Emptying the employee's row
            // alone would leave copies of both.
            db->exec(QStringLiteral("UPDATE employees SET phone = ?, email = ?, address = 'ул. Липа 7, Пловдив', "
                                    "birth_date = '1975-02-15' WHERE id = ?"),
                     {phone, email, id});
            db->exec(QStringLiteral("INSERT INTO absences (employee_id, kind, from_date, to_date, sick_note_no, note) "
                                    "VALUES (?, 'sick', '2019-02-01', '2019-02-03', 'Е20190001', 'обади се на 0888765432')"),
                     {id});
            db->exec(QStringLiteral("INSERT INTO tax_reliefs (year, employee_id, kind, amount_cents, note) VALUES "
                                    "(2018, ?, 'donation01', 5000, 'дарение, ул. Липа 7')"),
                     {id});
            writeAudit(*db, chief, QStringLiteral("Променен служител %1").arg(name), QStringLiteral("employee"), id);
            tx.commit();
        }
        // A note on an agreement for each of the two. Both are read again after the erasure and
        // must be unchanged, even the one that holds the erased person's name.
        db->exec(QStringLiteral("INSERT INTO employee_agreements (employee_id, change_date, position, salary_cents, note) "
                                "VALUES (?, '2018-01-01', 'Техник', 150000, ?), (?, '2018-01-01', 'Техник', 150000, "
                                "'Мария Колева')"),
                 {id, QStringLiteral("по молба на %1").arg(name), other});
        // A posted memorial order whose basis and line name her.
        db->execScript(scriptWithAccounts(
            QStringLiteral("INSERT INTO doc_types (code, name, kind, journal, numbering) VALUES ('ZM', 'Мемориален', "
                           "'memo', 'general', 'auto');\n"
                           "INSERT INTO documents (type_code, kind, number, number_seq, doc_date, basis) VALUES ('ZM', "
                           "'memo', '1', 1, '2026-01-31', 'Обезщетение %1');\n"
                           "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) "
                           "VALUES ((SELECT id FROM documents WHERE type_code = 'ZM'), 1, $DEBIT, $CREDIT, 1000, "
                           "'Обезщетение на %1');\n"
                           "UPDATE documents SET status = 'posted' WHERE type_code = 'ZM';\n")
                .arg(name)));
        const QString postedBefore =
            db->scalar(QStringLiteral("SELECT d.basis || ' | ' || e.note FROM documents d JOIN entries e ON "
                                      "e.document_id = d.id WHERE d.type_code = 'ZM'"))
                .toString();
        // The names and definitions of the triggers, apart from those that capture changes for the
        // audit. The inner query sorts them, so two calls can be compared as text. After the
        // erasure the set must be the same as before, so a trigger dropped or altered along the
        // way would show here.
        const auto guards = [&] {
            return db->scalar(QStringLiteral("SELECT group_concat(name || sql, '|') FROM (SELECT name, sql FROM "
                                             "sqlite_master WHERE type = 'trigger' AND name NOT GLOB 'audit_cap_*' "
                                             "ORDER BY name)"))
                .toString();
        };
        const QString guardsBefore = guards();

        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        // The name is not in this list, because the posted document, the agreement and the older
        // audit entries go on holding it. The word "Липа" stands for the address and for the
        // relief's note at once.
        const QList<QByteArray> traces{egn.toUtf8(), phone.toUtf8(), email.toUtf8(), QByteArray("Липа"),
                                       QByteArray("1975-02-15"), QByteArray("Е20190001")};
        // A committed change may still be in the write-ahead log and not yet in the main file, so
        // both are searched together. Finding the values here is what gives meaning to their
        // absence later.
        const QByteArray before = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QByteArray &trace : traces)
            QVERIFY2(before.contains(trace), trace.constData());

        // The first day allowed: she left on 31.03.2019, and five years keep her data through
        // 31.03.2024.
        const IdResult erased = gdpr.erase(QStringLiteral("employee-%1").arg(id), QDate(2024, 4, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));

        QCOMPARE(guards(), guardsBefore);
        // The name is replaced and not emptied. The person's number in it keeps erased persons
        // apart from each other.
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM employee_persons WHERE id = ?"), {id}).toString(),
                 QStringLiteral("Заличено лице %1").arg(id));
        QCOMPARE(db->scalar(QStringLiteral("SELECT sick_note_no || note FROM absences WHERE employee_id = ?"), {id})
                     .toString(),
                 QString());
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM tax_reliefs WHERE employee_id = ?"), {id}).toString(),
                 QString());
        QCOMPARE(db->scalar(QStringLiteral("SELECT d.basis || ' | ' || e.note FROM documents d JOIN entries e ON "
                                           "e.document_id = d.id WHERE d.type_code = 'ZM'"))
                     .toString(),
                 postedBefore);
        QCOMPARE(db->scalar(QStringLiteral("SELECT status FROM documents WHERE type_code = 'ZM'")).toString(),
                 QStringLiteral("posted"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM employee_agreements WHERE employee_id = ?"), {id}).toString(),
                 QStringLiteral("по молба на %1").arg(name));
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM employee_agreements WHERE employee_id = ?"), {other}).toString(),
                 QStringLiteral("Мария Колева"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Заличени лични данни (служител № %1)").arg(id));
        // The entry of the erasure does list the changed fields, with "***" in place of a hidden
        // value.
        QVERIFY(db->scalar(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .contains(QStringLiteral("\"***\"")));
        // The erasure changes records outside the usual ways of editing, and the integrity checks
        // must all still pass afterwards.
        QVERIFY(IntegrityService(*db).allOk());

        // Searched while the company is still open: the old values must be gone when erase()
        // returns, not just when the file is closed.
        const QByteArray afterOpen = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QByteArray &trace : traces)
            QVERIFY2(!afterOpen.contains(trace), trace.constData());
        QVERIFY(afterOpen.contains(QByteArray("Мария Колева")));
        // Closes the company and searches again, since closing may move pages from the log into
        // the file and so bring an old one back.
        db.reset();
        const QByteArray afterClose = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QByteArray &trace : traces)
            QVERIFY2(!afterClose.contains(trace), trace.constData());
    }

    // The person's name or town is also part of other records. Those are
    // the other records' own: byte for byte the same after the erasure. The
    // person's row holds nothing of them, and no byte of the file holds an
    // old value of it.
    void erasureKeepsOtherRecords_data()
    {
        // Each row has a script that makes another record holding her name or town, and a query
        // that reads that record back as one text. The query runs before and after the erasure,
        // and the two texts must be equal.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("read");
        QTest::newRow("the company's address")
            << "UPDATE company SET address = 'гр. Пловдив, ул. Тест 1'" << "SELECT address FROM company";
        // The town appears twice here: as the whole of the city and as the beginning of the word
        // "Пловдивска". Replacing the text wherever it occurs would damage both.
        QTest::newRow("another partner's name")
            << "INSERT INTO partners (name, eik, city) VALUES ('Пловдивска Мелница АД', '123456786', 'Пловдив')"
            << "SELECT name || ' | ' || city FROM partners WHERE eik = '123456786'";
        QTest::newRow("a user's full name")
            << "INSERT INTO users (login, full_name, role) VALUES ('anna', 'Анна Петрова Иванова', 'accountant')"
            << "SELECT full_name FROM users WHERE login = 'anna'";
        QTest::newRow("an account's name") << "UPDATE accounts SET name = 'Каса в евро (Анна Петрова)' WHERE code = '501'"
                                           << "SELECT name FROM accounts WHERE code = '501'";
        // The document is posted on another partner and has her name in its basis as free text. It
        // therefore does not keep her from being erased, unlike a document that has her as its
        // partner.
        QTest::newRow("a posted document's basis")
            << "INSERT INTO doc_types (code, name, kind, journal, numbering) VALUES ('ZM', 'Мемориален', 'memo', "
               "'general', 'auto');\n"
               "INSERT INTO partners (name, eik) VALUES ('Пловдивска Мелница АД', '123456786');\n"
               "INSERT INTO documents (type_code, kind, number, number_seq, doc_date, basis, partner_id, partner_label) "
               "VALUES ('ZM', 'memo', '1', 1, '2026-01-31', 'Доставка в склад Пловдив, приела Анна Петрова', "
               "(SELECT id FROM partners WHERE eik = '123456786'), 'Пловдивска Мелница АД');\n"
               "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) VALUES ((SELECT "
               "id FROM documents WHERE type_code = 'ZM'), 1, $DEBIT, $CREDIT, 1000, 'склад Пловдив');\n"
               "UPDATE documents SET status = 'posted' WHERE type_code = 'ZM';"
            << "SELECT d.basis || ' | ' || d.partner_label || ' | ' || e.note FROM documents d JOIN entries e ON "
               "e.document_id = d.id WHERE d.type_code = 'ZM'";
        // A draft may still be edited, yet its texts belong to it as much as those of a posted
        // document do.
        QTest::newRow("a draft's note")
            << "INSERT INTO documents (type_code, kind, doc_date, basis) VALUES ('МО', 'order', '2026-02-10', 'Аванс "
               "Анна Петрова');\n"
               "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) VALUES ((SELECT "
               "MAX(id) FROM documents), 1, $DEBIT, $CREDIT, 500, 'по телефона с Анна Петрова, Пловдив');"
            << "SELECT d.basis || ' | ' || e.note FROM documents d JOIN entries e ON e.document_id = d.id WHERE "
               "d.status = 'draft'";
        // No script is needed: addAnna() has already written the entry with her name, and that
        // entry must stay.
        QTest::newRow("the audit trail") << ""
                                         << "SELECT group_concat(action, ' | ') FROM audit_log WHERE action LIKE "
                                            "'Добавен контрагент%'";
    }
    void erasureKeepsOtherRecords()
    {
        QFETCH(QString, setup);
        QFETCH(QString, read);
        const QString path = dir.filePath(QStringLiteral("keep%1.bmk").arg(++fileNo));
        auto db = gdprCompany(path);
        const qint64 id = addAnna(*db);
        if (!setup.isEmpty()) {
            Transaction tx(*db);
            db->execScript(scriptWithAccounts(setup));
            // Closes the script's changes with an entry in the same transaction, as the helpers
            // above do.
            writeAudit(*db, chief, QStringLiteral("Подготовка"));
            tx.commit();
        }
        const QByteArray before = db->scalar(read).toString().toUtf8();
        // Guards the test itself: a query that returned nothing, or a text without her name or
        // town, would come out equal before and after and prove nothing.
        QVERIFY(before.contains(QByteArray("Пловдив")) || before.contains(annaName.toUtf8()));
        const QByteArray fileBefore = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QString &trace : annaTraces)
            QVERIFY2(fileBefore.contains(trace.toUtf8()), qPrintable(trace));

        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(id), QDate(2026, 3, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));

        QCOMPARE(db->scalar(read).toString().toUtf8(), before);
        // COALESCE shows a NULL as a hyphen, so the EIK, VAT number, IBAN and VIES name must be
        // NULL. The town, address and e-mail are joined bare, where a NULL would turn the whole
        // text into NULL, so they must be empty texts. With id 1 the result is "Заличено лице
        // П1|-|-||||-|-".
        QCOMPARE(db->scalar(QStringLiteral("SELECT name || '|' || COALESCE(eik, '-') || '|' || COALESCE(vat_number, '-') "
                                           "|| '|' || city || '|' || address || '|' || email || '|' || COALESCE(iban, "
                                           "'-') || '|' || COALESCE(vies_name, '-') FROM partners WHERE id = ?"),
                             {id})
                     .toString(),
                 QStringLiteral("Заличено лице П%1|-|-||||-|-").arg(id));
        const QByteArray fileAfter = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QString &trace : annaTraces)
            QVERIFY2(!fileAfter.contains(trace.toUtf8()), qPrintable(trace));
    }

    // A person who is also a user of the program keeps their user name, and
    // so their rights and the authorship of their audit entries; a second
    // such person is erased as well as the first.
    void personsWhoAreUsers()
    {
        auto db = gdprCompany(QString());
        // Each full name begins with the name of one of the partners below and goes on with a
        // further one. A replacement by text would change the users and the authors in the trail.
        const QStringList users{QStringLiteral("Анна Петрова Иванова"), QStringLiteral("Мария Колева Иванова")};
        QList<qint64> partners;
        for (const QString &person : {annaName, QStringLiteral("Мария Колева")}) {
            const qint64 partner =
                addPartner(*db, person, person == annaName ? QStringLiteral("8001011234") : QStringLiteral("8102021234"));
            partners << partner;
        }
        for (const QString &user : users) {
            // The login is the first four letters, "Анна" and "Мари", which the query at the end
            // uses to find both users again.
            db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES (?, ?, 'accountant')"),
                     {user.left(4), user});
            Transaction tx(*db);
            writeAudit(*db, user, QStringLiteral("Вход в програмата"));
            tx.commit();
        }
        // The names of those who wrote the login entries. The inner query orders them by id, so
        // that the text can be compared before and after.
        const auto authors = [&] {
            return db->scalar(QStringLiteral("SELECT group_concat(user_name, ' | ') FROM (SELECT user_name FROM audit_log "
                                             "WHERE action = 'Вход в програмата' ORDER BY id)"))
                .toString();
        };
        const QString authorsBefore = authors();
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        // One after the other on the same service object, so the second shows that the first
        // erasure left nothing behind that stops the next.
        for (const qint64 partner : std::as_const(partners)) {
            const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(partner), QDate(2026, 3, 1));
            QVERIFY2(erased.ok(), qPrintable(erased.error));
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(full_name, ' | ') FROM (SELECT full_name FROM users "
                                           "WHERE login IN ('Анна', 'Мари') ORDER BY id)"))
                     .toString(),
                 users.join(QStringLiteral(" | ")));
        QCOMPARE(authors(), authorsBefore);
    }

    // The attached files of the person go with the erasure, and only with
    // an erasure that is done: one that fails leaves their contents in the
    // store and their records as they were.
    void attachedFilesGoOnlyWithADoneErasure()
    {
        const QString path = dir.filePath(QStringLiteral("files%1.bmk").arg(++fileNo));
        auto db = gdprCompany(path);
        const qint64 id = addAnna(*db);
        // The content holds her first name, but the check is made by its hash: the store is asked
        // for a content by its SHA-256, not by a file name.
        const IdResult attached = AttachmentService(*db, chief).add(QStringLiteral("договор.txt"), "договор с Анна",
                                                                    QStringLiteral("partner"), id, 0, QString());
        QVERIFY2(attached.ok(), qPrintable(attached.error));
        const QString sha = AttachmentStore::sha256("договор с Анна");
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());

        // Makes the erasure fail when it writes its own audit entry. The trigger is temporary, so
        // it belongs to this connection and is not written to the company's file. ABORT fails the
        // insert with the given message, and the erasure then has to undo whatever it had already
        // changed.
        db->exec(QStringLiteral("CREATE TEMP TRIGGER erasure_fails BEFORE INSERT ON main.audit_log WHEN NEW.action "
                                "LIKE 'Заличени лични данни%' BEGIN SELECT RAISE(ABORT, 'диск без място'); END"));
        const IdResult failed = gdpr.erase(QStringLiteral("partner-%1").arg(id), QDate(2026, 3, 1));
        QVERIFY(!failed.ok());
        // The content must still be readable through its record as well as present in the store,
        // and her name must be as it was.
        QCOMPARE(AttachmentService(*db, chief).content(attached.id).value_or(QByteArray()), QByteArray("договор с Анна"));
        QVERIFY(AttachmentStore(*db).exists(sha));
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {id}).toString(), annaName);

        // The same call now succeeds, so the failed attempt left neither an open transaction nor a
        // half-done state in its way.
        db->exec(QStringLiteral("DROP TRIGGER temp.erasure_fails"));
        const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(id), QDate(2026, 3, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));
        QVERIFY(!AttachmentStore(*db).exists(sha));
        // The attachment's record stays in the table, with a general name, an empty note and the
        // time of its destruction. The comparison IS NOT NULL gives the 1 at the end.
        QCOMPARE(db->scalar(QStringLiteral("SELECT file_name || '|' || note || '|' || (destroyed_at IS NOT NULL) FROM "
                                           "attachments WHERE id = ?"),
                             {attached.id})
                     .toString(),
                 QStringLiteral("заличен файл||1"));
    }

    // An erasure or a destruction killed right after its commit leaves the
    // content in the store: the integrity check names it, the opening of
    // the company takes it out, and no byte of it stays in any file beside
    // the company or in a backup made afterwards.
    void contentLeftByAKillGoes_data()
    {
        // The point names the step where the process is killed. Its beginning also chooses,
        // further down, which of the two operations is run.
        QTest::addColumn<QByteArray>("point");
        QTest::newRow("erasure") << QByteArray("erase:committed");
        QTest::newRow("destruction") << QByteArray("destroy:committed");
    }
    void contentLeftByAKillGoes()
    {
        QFETCH(QByteArray, point);
        // A folder for this test alone, since the end lists every file in it and must find just
        // those of this company.
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("kill.bmk"));
        // The marker is an invented text that occurs nowhere else, so that finding it means
        // finding this content.
        const QByteArray card = "ЛИЧНА КАРТА 8001011234 ул. Липова 12 КАРТА-7Q2X-" + QByteArray(3000, 'k');
        const QByteArray marker = "КАРТА-7Q2X-";
        qint64 person = 0;
        qint64 file = 0;
        {
            // The company is closed at the end of this block, before the run that is killed opens
            // the same file.
            auto db = gdprCompany(path);
            person = addAnna(*db);
            const IdResult attached =
                AttachmentService(*db, chief).add(QStringLiteral("лична карта.txt"), card, QStringLiteral("partner"),
                                                  person, 0, QString());
            QVERIFY2(attached.ok(), qPrintable(attached.error));
            file = attached.id;
            QVERIFY(GdprService(*db, chief).setKeepYears(5).ok());
        }
        // The content lies in a store file beside the company, and as plain bytes: the marker can
        // be found there, which the search at the end depends on.
        QVERIFY(fileBytes(AttachmentStore::pathFor(path)).contains(marker));
        // The function opens its own connection, as nothing of the closed company can be used in
        // it. The result must be true, which tells that the kill took place at the named point and
        // that the operation did not simply run to its end.
        QVERIFY(test::killedAt(point.constData(), [&] {
            auto db = Database::open(path);
            if (point.startsWith("erase"))
                GdprService(*db, chief).erase(QStringLiteral("partner-%1").arg(person), QDate(2026, 3, 1));
            else
                AttachmentService(*db, chief).destroy(file, QDate(2026, 3, 1));
        }));

        auto db = Database::open(path);
        // The commit was done before the kill, so the record already says that the file is
        // destroyed, while the store still has its content. The next lines check that this
        // mismatch is found.
        QVERIFY(AttachmentService(*db, chief).attachment(file)->destroyed());
        // The check of the store is the twelfth in the list, counted from zero as 11. Adding a
        // check before it means changing the index here and in the next test. The function runs
        // the checks again on each call, so it can be asked before and after the clean-up.
        const auto storeCheck = [&] { return IntegrityService(*db).run().at(11); };
        QCOMPARE(storeCheck().ok, false);
        QCOMPARE(storeCheck().detail, QStringLiteral("1 унищожен файл е още в хранилището"));
        // The name of the repair that goes with this check; the next test passes it to repair().
        QCOMPARE(storeCheck().repair, QStringLiteral("store"));
        // What the program does each time it opens a company.
        QCOMPARE(AttachmentService(*db, access::System).removeLeftContents(), QString());
        QVERIFY(storeCheck().ok);

        const QString backup = folder.filePath(QStringLiteral("backups/kill-20260301-120000.bmk"));
        QCOMPARE(CompanyRegistry::backup(*db, chief, backup).error, QString());
        // Closed before the search, so that the files on disk are in their final state.
        db.reset();
        // Collects the names of the files that still hold the marker, so a failure shows which
        // ones. Hidden files are listed too. The two folders are joined into one list of bare
        // names, so each name is looked up in the main folder first and then among the backups.
        QStringList holding;
        for (const QString &name :
             QDir(folder.path()).entryList(QDir::Files | QDir::Hidden) + QDir(folder.filePath(QStringLiteral("backups")))
                                                                             .entryList(QDir::Files | QDir::Hidden)) {
            const QString full = QFileInfo::exists(folder.filePath(name)) ? folder.filePath(name)
                                                                          : folder.filePath(QStringLiteral("backups/") + name);
            if (fileBytes(full).contains(marker))
                holding << name;
        }
        QCOMPARE(holding, QStringList());
        // The backup has a store file of its own. Without this check the search could pass just
        // because the store had not been copied.
        QVERIFY(QFileInfo::exists(AttachmentStore::pathFor(backup)));
    }

    // The repair of the check does what the opening does.
    void integrityRepairTakesTheLeftContentOut()
    {
        auto db = gdprCompany(QString());
        const AttachmentService files(*db, chief);
        // The file is attached to no person or document, as the check concerns the store alone.
        const IdResult file = files.addToInbox(QStringLiteral("грешка.txt"), "прикачено по грешка", QString());
        QVERIFY(file.ok());
        // As a destruction cut off after its commit leaves it.
        db->exec(QStringLiteral("UPDATE attachments SET destroyed_at = '2026-03-01T10:00:00', destroyed_by = ? "
                                "WHERE id = ?"),
                 {chief, file.id});
        // The record now says destroyed while the content is still there, which is the state the
        // check must report.
        QVERIFY(AttachmentStore(*db).exists(AttachmentStore::sha256("прикачено по грешка")));
        const IntegrityService integrity(*db);
        QCOMPARE(integrity.run().at(11).ok, false);
        // An empty error means that the repair was done. It takes the user's name because, unlike
        // the clean-up at opening, it is somebody's action.
        QCOMPARE(integrity.repair(QStringLiteral("store"), chief).error, QString());
        QVERIFY(integrity.run().at(11).ok);
        QVERIFY(!AttachmentStore(*db).exists(AttachmentStore::sha256("прикачено по грешка")));
        // The repair leaves an entry that tells how many contents it removed.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Поправка на целостта: от хранилището е изтрито съдържанието на 1 унищожен файл"));
    }

    // The erasure's own audit entry lists what it changed without a new
    // copy of what it erased: the person's row and the names and notes of
    // their files show only as "***". What was written before stays.
    void erasureEntryHoldsNoOldValue()
    {
        auto db = gdprCompany(QString());
        const qint64 id = addAnna(*db);
        // The name of a file can itself name a person, here even another one than the partner, so
        // it must be masked like the fields of the row.
        const QString fileName = QStringLiteral("Петя Тестова Иванова - лична карта.txt");
        const AttachmentService files(*db, chief);
        const IdResult attached = files.add(fileName, "лична карта", QStringLiteral("partner"), id, 0, QString());
        QVERIFY2(attached.ok(), qPrintable(attached.error));
        // Gives the file a note, so that the erasure has an old note to remove as well as an old
        // file name.
        QVERIFY(files.update(attached.id, QStringLiteral("копие, донесено лично"), QString(), QDate(2026, 1, 5)).ok());
        // The whole trail, actions and details together, before the erasure. NULL details are
        // turned into empty texts, as they would otherwise make the joined value NULL and drop the
        // action too.
        const QString trailBefore =
            db->scalar(QStringLiteral("SELECT group_concat(action || COALESCE(details, ''), '|') FROM audit_log"))
                .toString();
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(id), QDate(2026, 3, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));

        QSqlQuery entry = db->exec(QStringLiteral("SELECT action, details FROM audit_log ORDER BY id DESC LIMIT 1"));
        QVERIFY(entry.next());
        QCOMPARE(entry.value(0).toString(), QStringLiteral("Заличени лични данни (контрагент № %1)").arg(id));
        const QString details = entry.value(1).toString();
        // The details hold each changed field with a pair of values, the old and the new. The old
        // one is masked, while the new one is a general text and may be shown.
        QVERIFY2(details.contains(QStringLiteral("\"file_name\":[\"***\",\"заличен файл\"]")), qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("\"name\":[\"***\",\"Заличено лице П%1\"]").arg(id)),
                 qPrintable(details));
        for (const QString &old : QStringList{fileName, QStringLiteral("копие, донесено лично"), annaName,
                                              QStringLiteral("Пловдив"), QStringLiteral("АННА ПЕТРОВА")} + annaTraces)
            QVERIFY2(!details.contains(old), qPrintable(old));
        // The last entry is the erasure's own and is left out. The rest must begin with the old
        // trail and need not equal it, because an entry may have been added in between, when the
        // period was set.
        QVERIFY(db->scalar(QStringLiteral("SELECT group_concat(action || COALESCE(details, ''), '|') FROM audit_log "
                                          "WHERE id < (SELECT MAX(id) FROM audit_log)"))
                    .toString()
                    .startsWith(trailBefore));
    }

    // Another connection that reads the file keeps the old pages in the log
    // and the file. The program's own readings are waited for; a reader the
    // program does not know is named in the result, and the values leave
    // the file with the first commit after it has closed.
    void erasureBesideAnotherReader_data()
    {
        // The second column says whether the erasure ends without a message. The program's own
        // reading ends by itself and is waited for, so it counts the same as no reader at all.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<bool>("plain");
        QTest::newRow("no other reader") << "none" << true;
        QTest::newRow("a reading of the program's own that ends") << "own" << true;
        QTest::newRow("a reader of another program") << "foreign" << false;
    }
    void erasureBesideAnotherReader()
    {
        QFETCH(QString, reader);
        QFETCH(bool, plain);
        const QString path = dir.filePath(QStringLiteral("reader%1.bmk").arg(++fileNo));
        auto db = gdprCompany(path);
        const qint64 id = addAnna(*db);
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        // Returns those of her values that are still in the file or its log. They come in the
        // order of annaTraces, so the result can be compared with that list directly, and an empty
        // list means that nothing is left.
        const auto traces = [&] {
            const QByteArray bytes = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
            QStringList found;
            for (const QString &trace : annaTraces) {
                if (bytes.contains(trace.toUtf8()))
                    found << trace;
            }
            return found;
        };
        QCOMPARE(traces(), annaTraces);

        // SQLite's own wait for a busy file would outlast a short reading:
        // kept short here, so that what outlasts it is the erasure's.
        db->exec(QStringLiteral("PRAGMA busy_timeout = 50"));
        // A reading holds its snapshot while its statement has rows left.
        const QString readRows = QStringLiteral("SELECT name FROM accounts");
        // Starts at zero and is released once the reader has its first row. The erasure therefore
        // begins while the reading is surely under way, and not before the thread has started.
        QSemaphore reading;
        std::unique_ptr<QThread> own;
        const QString foreign = QStringLiteral("another-program-%1").arg(fileNo);
        std::optional<QSqlQuery> foreignRead;
        if (reader == QLatin1String("own")) {
            // The thread opens a connection of its own, because Qt's database connections may be
            // used just in the thread that made them. It stays for 300 ms, six times SQLite's wait
            // of 50 ms set above, so that wait alone could not outlast it. Local variables are
            // taken by reference, so the thread must be waited for before this function ends.
            own.reset(QThread::create([&] {
                auto beside = Database::openReadOnly(path);
                QSqlQuery rows = beside->exec(readRows);
                rows.next();
                reading.release();
                QThread::msleep(300);
            }));
            own->start();
            reading.acquire();
        } else if (reader == QLatin1String("foreign")) {
            // Opened directly through Qt and not through Database, so the program has no knowledge
            // of this reader. The connection is read-only; what keeps the old pages in place is
            // the query with rows still to come.
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), foreign);
            conn.setDatabaseName(path);
            conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(conn.open());
            foreignRead.emplace(conn);
            QVERIFY(foreignRead->exec(readRows));
            QVERIFY(foreignRead->next());
        }

        const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(id), QDate(2026, 3, 1));
        if (own)
            own->wait();
        // The id is returned in the foreign case too, together with an error. The erasure itself
        // is done and must not be taken for refused; the message is about old values still in the
        // file.
        QCOMPARE(erased.id, id);
        QCOMPARE(erased.ok(), plain);
        if (plain) {
            QCOMPARE(traces(), QStringList());
        } else {
            QCOMPARE(erased.error, QStringLiteral("Личните данни на лицето са заличени, но фирменият файл се чете и от "
                                                  "друго място (друга програма или четене във фона): старите им "
                                                  "стойности излизат от файла, след като то го затвори, при следващия "
                                                  "запис или при затварянето на фирмата."));
            // The query goes first, since it holds on to the connection. Then the connection is
            // closed and removed; Qt warns when one is removed while something still uses it. The
            // false keeps database() from opening it again.
            foreignRead.reset();
            QSqlDatabase::database(foreign, false).close();
            QSqlDatabase::removeDatabase(foreign);
            // An ordinary save with a new value, 6 in place of 5. Its commit is the first after
            // the reader has gone, and it takes the old values out of the file.
            QVERIFY(gdpr.setKeepYears(6).ok());
            QCOMPARE(traces(), QStringList());
        }
        db.reset();
        QCOMPARE(traces(), QStringList());
    }

    // After an erasure that another program's reading kept in the log, the
    // saves that follow do not wait for that reader; once it ends, the next
    // save empties the log.
    void savesAfterAnErasureDoNotWaitForAReader()
    {
        const QString path = dir.filePath(QStringLiteral("reader%1.bmk").arg(++fileNo));
        auto db = gdprCompany(path);
        const qint64 id = addAnna(*db);
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        const QString foreign = QStringLiteral("another-program-%1").arg(fileNo);
        {
            // In a block of its own, so that this handle is gone when the connection is removed at
            // the end. The connection itself stays open under its name.
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), foreign);
            conn.setDatabaseName(path);
            conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(conn.open());
        }
        {
            // The query lives as long as this block. Fetching one row and leaving the others
            // unread keeps its snapshot, so the end of the block is the moment when the reader
            // lets go.
            QSqlQuery reading(QSqlDatabase::database(foreign, false));
            QVERIFY(reading.exec(QStringLiteral("SELECT name FROM accounts")));
            QVERIFY(reading.next());
            // The erasure waits for the reader as long as SQLite's busy
            // wait lasts: kept short for it here. The saves after it have
            // the connection's usual wait, which they must not spend.
            const int usualWait = db->scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
            // Needed for the limit below to mean anything: a save that spent the usual wait would
            // take at least 1000 ms and fail the check of less than 1000 ms.
            QVERIFY(usualWait >= 1000);
            db->exec(QStringLiteral("PRAGMA busy_timeout = 50"));
            QVERIFY(!gdpr.erase(QStringLiteral("partner-%1").arg(id), QDate(2026, 3, 1)).ok());
            db->exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(usualWait));
            // The mark that the log still has to be emptied. It is set by the erasure that the
            // reader held up, and stays set through the saves made while that reader is there.
            QVERIFY(db->logOwed);
            for (const QString &name : {QStringLiteral("Първи ООД"), QStringLiteral("Втори ООД")}) {
                QElapsedTimer timer;
                timer.start();
                // Each is a full save with its audit entry, in a transaction of its own, and so
                // gives the connection a chance to wait. It is done twice because the first try
                // must not change how the second behaves.
                addPartner(*db, name, QString());
                QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
            }
            QVERIFY(db->logOwed);
        }
        QSqlDatabase::database(foreign, false).close();
        QSqlDatabase::removeDatabase(foreign);
        // The reader is gone, so this save can do what the earlier ones had to leave. The mark is
        // cleared and the log has no bytes left.
        addPartner(*db, QStringLiteral("Трети ООД"), QString());
        QVERIFY(!db->logOwed);
        QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    }

    // An erased person can still be found under the same key, marked as anonymised and with the
    // replacement name. The partner is also made inactive.
    void erasedPartnerStaysListed()
    {
        auto db = gdprCompany(QString());
        const qint64 id = addPartner(*db, QStringLiteral("Петя Тестова"), QStringLiteral("8001011234"));
        const GdprService gdpr(*db, chief);
        const QString key = QStringLiteral("partner-%1").arg(id);
        // Without a period there is no erasure, even of a partner on no document at all. Once one
        // is set, the same call on the same day goes through.
        QCOMPARE(gdpr.erase(key, QDate(2026, 3, 1)).error, QStringLiteral("Не е зададен срок за пазене."));
        QVERIFY(gdpr.setKeepYears(10).ok());
        const IdResult r = gdpr.erase(key, QDate(2026, 3, 1));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const std::optional<PersonRef> person = gdpr.person(key);
        QVERIFY(person);
        QVERIFY(person->anonymised);
        QCOMPARE(person->name, QStringLiteral("Заличено лице П%1").arg(id));
        QCOMPARE(db->scalar(QStringLiteral("SELECT active FROM partners WHERE id = ?"), {id}).toInt(), 0);
        // A second erasure is refused with its own reason, so nobody's replacement name is
        // replaced again.
        QCOMPARE(gdpr.erase(key, QDate(2026, 3, 1)).error, QStringLiteral("Данните са заличени."));
        // The trail is kept as it was written; it never held the EGN.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = 'Добавен контрагент Петя "
                                           "Тестова'"))
                     .toInt(),
                 1);
        // The EGN was in the partner's row when the entry was written, so its absence here shows
        // that it was masked at the time of writing and not taken out by the erasure.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE '%8001011234%' OR details "
                                           "LIKE '%8001011234%'"))
                     .toInt(),
                 0);
    }

    // The trail keeps a change of a person's EGN, phone or bank account
    // only as "***", and a company's EIK as it is.
    void captureMasksWhatIdentifiesAPerson()
    {
        auto db = gdprCompany(QString());
        addPartner(*db, QStringLiteral("Фирма"), QStringLiteral("123456786"));
        addPartner(*db, QStringLiteral("Лице"), QStringLiteral("8001011234"));
        // Gives the updates below a person to change: the phone, e-mail and address go through the
        // employee, the birth date through the table of persons.
        addEmployee(*db, QStringLiteral("Служител"), QString());
        {
            Transaction tx(*db);
            db->exec(QStringLiteral("UPDATE employees SET phone = '0888111222', email = 'a@b.test', address = 'ул. Бор 1'"));
            db->exec(QStringLiteral("UPDATE persons SET birth_date = '1980-01-01'"));
            // Without a condition, so the company gets the bank account too. The number may not
            // appear in the trail for either of them.
            db->exec(QStringLiteral("UPDATE partners SET iban = 'BG80BNBG96611020345678'"));
            writeAudit(*db, chief, QStringLiteral("Промени"));
            tx.commit();
        }
        const QString trail =
            db->scalar(QStringLiteral("SELECT group_concat(COALESCE(details, ''), '\n') FROM audit_log")).toString();
        for (const QString &hidden : {QStringLiteral("8001011234"), QStringLiteral("0888111222"), QStringLiteral("a@b.test"),
                                      QStringLiteral("1980-01-01"), QStringLiteral("Бор"),
                                      QStringLiteral("BG80BNBG96611020345678")})
            QVERIFY2(!trail.contains(hidden), qPrintable(hidden));
        // The company's EIK is readable, which also proves that the details were captured at all;
        // an empty trail would pass the checks above.
        QVERIFY(trail.contains(QStringLiteral("123456786")));
    }

    // A natural person's address, town and e-mail never enter the trail, as
    // it is kept past an erasure; a company's stay readable.
    void captureOfAPartnersAddress_data()
    {
        QTest::addColumn<QString>("eik");
        QTest::addColumn<bool>("readable");
        QTest::newRow("a natural person") << "8001011234" << false;
        QTest::newRow("a company") << "123456786" << true;
    }
    void captureOfAPartnersAddress()
    {
        QFETCH(QString, eik);
        QFETCH(bool, readable);
        auto db = gdprCompany(QString());
        {
            Transaction tx(*db);
            // An insertion, a change and a deletion follow, each with its own entry. Between them
            // they cover the first values as new and as old, and the second values as new and as
            // old, so a gap in the masking of any one step would show.
            db->exec(QStringLiteral("INSERT INTO partners (name, eik, city, address, email) VALUES ('Лице', ?, "
                                    "'Самоков', 'ул. Бреза 3', 'first@example.test')"),
                     {eik});
            writeAudit(*db, chief, QStringLiteral("Добавен контрагент"));
            db->exec(QStringLiteral("UPDATE partners SET city = 'Банско', address = 'ул. Нова 5', email = "
                                    "'second@example.test' WHERE eik = ?"),
                     {eik});
            writeAudit(*db, chief, QStringLiteral("Променен контрагент"));
            db->exec(QStringLiteral("DELETE FROM partners WHERE eik = ?"), {eik});
            writeAudit(*db, chief, QStringLiteral("Изтрит контрагент"));
            tx.commit();
        }
        const QString trail =
            db->scalar(QStringLiteral("SELECT group_concat(COALESCE(details, ''), '\n') FROM audit_log")).toString();
        // All six values must be in the trail for a company and none of them for a person; a
        // single comparison covers both rows.
        for (const QString &value : {QStringLiteral("Самоков"), QStringLiteral("Бреза"), QStringLiteral("first@example.test"),
                                     QStringLiteral("Банско"), QStringLiteral("Нова 5"),
                                     QStringLiteral("second@example.test")})
            QVERIFY2(trail.contains(value) == readable, qPrintable(value));
        // The name is not masked for either kind: the trail may say who was changed, but not where
        // they live or how to reach them.
        QVERIFY(trail.contains(QStringLiteral("Лице")));
    }
};

} // namespace

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// makes for it has to be included below, after the class.
BRINMARK_TEST(TestGdpr)
#include "tst_gdpr.moc"
