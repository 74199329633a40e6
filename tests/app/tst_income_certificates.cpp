// The annual income certificates asked for from the window: one PDF for the
// year read back by pdftotext, refused without the right to enter personnel
// data, and recorded in the audit log.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "IncomeCertificatePdf.h"
#include "PeerTools.h"

#include "data/Database.h"
#include "services/common/Access.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

// Drives the export of annual income certificates and of civil contract accounts from stored
// payroll rows to the finished PDF. Each test opens a copy of a template company in its own
// AppController. The first two insert posted payroll rows directly with SQL, so the expected
// figures are known beforehand. DocumentActions then gets a key such as "cert:2026" and a folder;
// it is handed no app object, yet its messages are read from the app's toastRequested signal, so
// the controller and company come first. Success is checked by toast and PDF text, refusal by an
// error toast and, in the certificate tests, the absence of a file.
class TestIncomeCertificates : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

    // Inserts a person with a fixed salary of 450,00 and returns the new row id. The name is bound
    // as a parameter, so characters such as "<" reach the table unchanged.
    qint64 employee(Database &db, const QString &name)
    {
        db.exec(QStringLiteral("INSERT INTO employees (name, egn, position, hired_on, salary_cents) "
                               "VALUES (?, '8501011234', 'Склададжия', '2026-01-10', 45000)"),
                {name});
        // last_insert_rowid() reports the latest insert on this connection, so it has to be read
        // before another row is added.
        return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }

    // A posted payroll of the month with one line: gross 450,00, own
    // contributions 62,01 and tax withheld 38,80.
    void postedMonth(Database &db, qint64 employeeId, int month)
    {
        // The last day of the month: for month 6, 2026-06-01 plus a month is 2026-07-01, less a
        // day is 2026-06-30.
        const QDate end = QDate(2026, month, 1).addMonths(1).addDays(-1);
        db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                               "VALUES ('ВЗ', 'payroll', ?, ?, 'posted')"),
                {QStringLiteral("В-%1").arg(month), isoDate(end)});
        const qint64 doc = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // The amounts are in cents and have to agree with each other: 45000 - 6201 - 3880 = 34919
        // net. Change one and the yearly totals expected from the PDF change too.
        db.exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, employee_cents, "
                               "tax_cents, net_cents, employer_cents, profile) VALUES (?, ?, 45000, 45000, 6201, 3880, 34919, 0, 'T3')"),
                {doc, employeeId});
    }

    int audits(Database &db)
    {
        // The trailing % lets the rest of the action text vary; the year is fixed, so entries for
        // other years are not counted.
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'Служебни бележки за 2026 г.%'")).toInt();
    }

private Q_SLOTS:
    // Qt Test runs this once before the tests, which all take their company from fixture.copy().
    void initTestCase() { fixture.create(true); }

    // A worked year: the certificate names the employee, the year, the
    // taxable income and the tax withheld; a markup character in the name
    // prints as itself. A user who may not enter personnel data gets the
    // refusal and no file; the signed-in user's export is in the audit log.
    void yearFromWindow()
    {
        const QString pdftotext = test::tool(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        const qint64 ivan = employee(db, QStringLiteral("Иван <Петров>"));
        postedMonth(db, ivan, 6);
        postedMonth(db, ivan, 7);

        DocumentActions actions;
        QStringList opened;
        // The opener records the path it receives and reports success, so the test can tell both
        // whether a file was opened and which one.
        actions.setOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTemporaryDir folder;
        // The export is given only the folder; this is the file name it is expected to choose
        // there for 2026.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Служебни бележки 2026.pdf"));

        // Without "hr.enter" nothing is written and nothing recorded.
        RoleService roles(db, test::chief);
        // Receives the code of the new role, which is needed both to remove the right and to
        // assign the role to the user.
        QString code;
        QVERIFY(roles.create(QStringLiteral("Без персонал"), QString(), QStringLiteral("auditor"), &code).ok());
        QVERIFY(roles.setRight(code, QStringLiteral("hr.enter"), false).ok());
        // The present role is read before it is overwritten, because the allowed export further
        // down needs it back.
        const QString role = db.scalar(QStringLiteral("SELECT role FROM users WHERE full_name = ?"), {app.userName()}).toString();
        db.exec(QStringLiteral("UPDATE users SET role = ? WHERE full_name = ?"), {code, app.userName()});
        QString refusal;
        // Called directly first, to obtain the refusal text. The window's export must then show
        // that same text as an error toast, so the wording is not repeated here.
        QCOMPARE(writeIncomeCertificates(db, app.userName(), 2026, QDate(2027, 1, 20), path, 0, &refusal), 0);
        QVERIFY(!refusal.isEmpty());
        QVERIFY(!actions.exportDeclaration(QStringLiteral("cert:2026"), QUrl::fromLocalFile(folder.path())));
        QCOMPARE(test::lastToast(toasts), qMakePair(refusal, true));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(opened.isEmpty());
        // Zero here and one after the allowed export together show that the refused attempts left
        // no entry.
        QCOMPARE(audits(db), 0);
        db.exec(QStringLiteral("UPDATE users SET role = ? WHERE full_name = ?"), {role, app.userName()});

        QVERIFY(actions.exportDeclaration(QStringLiteral("cert:2026"), QUrl::fromLocalFile(folder.path())));
        // The 1 counts certificates, not payrolls: two posted months of one employee give a single
        // certificate. The false marks a toast that is not an error.
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Служебните бележки са записани: 1 · %1").arg(QDir::toNativeSeparators(path)), false));
        QCOMPARE(opened, QStringList{path});
        QCOMPARE(db.scalar(QStringLiteral("SELECT user_name FROM audit_log WHERE action LIKE 'Служебни бележки за 2026 г.%'"))
                     .toString(),
                 app.userName());
        QCOMPARE(audits(db), 1);

        // The "-" makes pdftotext write to standard output, where the test reads it.
        const test::ToolRun text = test::runTool(pdftotext, {path, QStringLiteral("-")});
        QVERIFY2(text.ok(), qPrintable(text.report()));
        // simplified() turns line breaks and runs of spaces into single spaces, so a label and its
        // amount can be matched as one string however the page spaces them.
        const QString out = QString::fromUtf8(text.out).simplified();
        // The sums are twice the monthly line: 2 × 450,00 = 900,00 of income, 2 × 62,01 = 124,02
        // of contributions and 2 × 38,80 = 77,60 of tax. The last text depends on the day the test
        // runs.
        for (const QString &expected : {QStringLiteral("Иван <Петров>"), QStringLiteral("Служебна бележка"),
                                        QStringLiteral("за 2026 г."), QStringLiteral("Облагаем доход, изплатен през годината 900,00"),
                                        QStringLiteral("Удържани задължителни осигурителни вноски 124,02"),
                                        QStringLiteral("Удържан авансов данък по чл. 42 ЗДДФЛ 77,60"),
                                        // The window issues the certificate today: before the year ends it
                                        // states what was withheld to its date, after it the year's tax.
                                        QDate::currentDate() > QDate(2026, 12, 31)
                                            ? QStringLiteral("Годишен данък по чл. 49 ЗДДФЛ 77,60")
                                            : QStringLiteral("съдържа изплатеното и удържаното до %1")
                                                  .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))})
            QVERIFY2(out.contains(expected), qPrintable(expected + QStringLiteral("\n") + out));
    }

    // A civil contract of 1 000,00 paid in March: the account of sums paid
    // for it, asked for from the declarations of the month, read back by
    // pdftotext with the figures the person declares in the annual return.
    void civilPaymentAccountFromWindow()
    {
        const QString pdftotext = test::tool(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        db.exec(QStringLiteral("INSERT INTO employees (name, egn, hired_on, left_on, salary_cents, contract, contract_kind, "
                               "insurance_profile) VALUES ('Петър Николов', '7703031235', '2026-03-01', '2026-03-31', 100000, "
                               "'Граждански договор', 'civil', 'CIV')"));
        const qint64 person = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, status) "
                               "VALUES ('ВЗ', 'payroll', 'В-3', '2026-03-31', 'posted')"));
        const qint64 doc = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // Costs of 25 % leave 75000 of the 100000 gross. Less contributions of 8985 that is 66015,
        // and a tenth of it, rounded up, is the tax of 6602. The net is 100000 - 8985 - 6602 =
        // 84413.
        db.exec(QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, employee_cents, "
                               "tax_cents, net_cents, employer_cents, profile) VALUES (?, ?, 100000, 75000, 8985, 6602, 84413, "
                               "11865, 'CIV')"),
                {doc, person});
        DocumentActions actions;
        actions.setOpener([](const QString &) { return true; });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTemporaryDir folder;
        // The month in the key has no leading zero, while the file name is expected to carry it as
        // 03-2026.
        QVERIFY(actions.exportDeclaration(QStringLiteral("civilacc:2026-3"), QUrl::fromLocalFile(folder.path())));
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Сметки за изплатени суми 03-2026.pdf"));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Сметките за изплатени суми са записани: 1 · %1").arg(QDir::toNativeSeparators(path)), false));
        const test::ToolRun text = test::runTool(pdftotext, {path, QStringLiteral("-")});
        QVERIFY2(text.ok(), qPrintable(text.report()));
        const QString out = QString::fromUtf8(text.out).simplified();
        // The last label and its amount, 844,13, are looked for separately, so they need not stand
        // next to each other in the extracted text.
        for (const QString &expected :
             {QStringLiteral("Сметка за изплатени суми"), QStringLiteral("Петър Николов"), QStringLiteral("7703031235"),
              QStringLiteral("Брутен размер на дохода 1 000,00"), QStringLiteral("Нормативно признати разходи (25 %) 250,00"),
              QStringLiteral("Облагаем доход 750,00"), QStringLiteral("Задължителни осигурителни вноски за сметка на лицето 89,85"),
              QStringLiteral("Удържан авансов данък по чл. 43 ЗДДФЛ 66,02"), QStringLiteral("Сума за получаване"),
              QStringLiteral("844,13")})
            QVERIFY2(out.contains(expected), qPrintable(expected + QStringLiteral("\n") + out));
        // A month without civil contracts writes nothing and says so.
        QVERIFY(!actions.exportDeclaration(QStringLiteral("civilacc:2026-4"), QUrl::fromLocalFile(folder.path())));
        // The true marks an error toast, and the month is written out as 04.2026 although the key
        // says 2026-4.
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("В осчетоводената ведомост за 04.2026 няма плащания по граждански договори."), true));
    }

    // A year in which nobody was paid writes no file and says so.
    void yearWithoutIncome()
    {
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTemporaryDir folder;
        // This test adds no payroll, so it relies on the template company having no employment
        // income paid in 2024.
        QVERIFY(!actions.exportDeclaration(QStringLiteral("cert:2024"), QUrl::fromLocalFile(folder.path())));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("През 2024 г. няма изплатени доходи по трудови правоотношения."), true));
        // Checks the whole folder rather than one expected name, so a file written under another
        // name would fail the test as well.
        QVERIFY(QDir(folder.path()).isEmpty());
    }
};

} // namespace

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
BRINMARK_GUI_TEST(TestIncomeCertificates)
#include "tst_income_certificates.moc"
