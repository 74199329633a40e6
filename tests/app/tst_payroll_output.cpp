// The payroll papers of the window: a payslip as PDF read back by pdftotext,
// and the payslips of a month mailed through a loopback server, each to its
// own employee, read back by Python's e-mail parser.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "Forms.h"
#include "PeerTools.h"
#include "TableModel.h"

#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/mail/MailService.h"
#include "services/payroll/PayrollService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

// aiosmtpd without encryption on loopback; stops with the object.
struct PlainMailServer {
    // Its standard input stays open while the server runs; the destructor closes it as the first
    // step of stopping.
    QProcess process;
    // The JSON object the script prints as its first line; the port is read from it under "plain".
    QJsonObject info;
    QString folder;

    // Returns false when Python, aiosmtpd or the script's first line is missing, so the caller can
    // skip the test instead of failing it.
    bool start(const QString &dir)
    {
        folder = dir;
        const QString python = test::python3();
        // execute() waits for the import to finish and gives a nonzero code both for a failed
        // import and for a Python that cannot be run.
        if (python.isEmpty() || QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) != 0)
            return false;
        process.start(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/mail/fake_smtp.py"), QStringLiteral("plain"), dir});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // One wake-up may bring only part of a line, so the loop asks for a whole one, in waits of
        // at most a second and for about 30 seconds together.
        while (!process.canReadLine() && waited.elapsed() < 30000)
            process.waitForReadyRead(1000);
        // After a timeout the text is empty or cut short, parses to no object, and start() returns
        // false.
        info = QJsonDocument::fromJson(process.readLine()).object();
        return !info.isEmpty();
    }
    ~PlainMailServer()
    {
        // The process first gets five seconds to end by itself once its input is closed; kill() is
        // for one that stays. If it was never started, both waits return at once.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    // Bare file names, sorted, read from the disk at each call; a caller has to join them with the
    // folder to open one.
    QStringList received() const { return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); }
};

// Each test opens its own AppController on a copy of the template company and sets up its own
// employees; only the fixture and the scratch folder are shared between tests.
class TestPayrollOutput : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

    // Saves through the service, then writes the address with plain SQL, so that even one like
    // "mitko@" gets into the table. The salary is in cents: 200000 is 2 000,00. Failures end the
    // run with qFatal, because QVERIFY returns without a value and cannot stand in a function that
    // returns an id.
    qint64 hire(Database &db, const QString &name, qint64 cents, const QString &email)
    {
        Employee e;
        e.name = name;
        // Before March 2026, the month of the payslip tests, so the employee is there for the
        // whole of it.
        e.hiredOn = QDate(2026, 1, 5);
        e.salary = Money{cents};
        e.position = QStringLiteral("Счетоводител");
        const IdResult saved = PayrollService(db, test::chief).saveEmployee(e);
        if (!saved.ok())
            qFatal("hire: %s", qPrintable(saved.error));
        // QString() from a caller means no address and is stored as empty text, not passed on as a
        // null string.
        db.exec(QStringLiteral("UPDATE employees SET email = ? WHERE id = ?"),
                {email.isNull() ? QStringLiteral("") : email, saved.id});
        return saved.id;
    }

    // One employee at 2 000,00 in the company's month, posted, with what
    // Declaration 1 needs.
    qint64 postedMonth(AppController &app)
    {
        Database &db = *app.database();
        const qint64 ivan = hire(db, QStringLiteral("Иван Петров Иванов"), 200000, QString());
        db.exec(QStringLiteral("UPDATE employees SET qual_group = 2 WHERE id = ?"), {ivan});
        // The personal number is kept in persons, not in employees, so the row is reached through
        // the employee's person_id.
        db.exec(QStringLiteral("UPDATE persons SET egn = '8501011234' WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {ivan});
        db.exec(QStringLiteral("UPDATE company SET eik = '123456786' WHERE id = 1"));
        // An upsert: a key the company already has takes the new value (excluded.value) instead of
        // breaking the insert.
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payroll.kid', '6201'), ('payroll.activity_row', '5') "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        // The app's own month, the same one exportOf() builds its key from; another month here
        // would leave the export without this payroll.
        const QDate month = app.periodStart;
        const IdResult prepared = PayrollService(db, test::chief).prepare(month.year(), month.month());
        if (!prepared.ok())
            qFatal("prepare: %s", qPrintable(prepared.error));
        const IdResult posted = DocumentService(db, test::chief, PostingAccounts::standard()).post(prepared.id);
        if (!posted.ok())
            qFatal("post: %s", qPrintable(posted.error));
        // The document was posted through a separate service directly on the database, so the app
        // is told of the change here.
        app.documentsModified();
        return prepared.id;
    }

    // The state text sits in the third cell of the row's list, under "text". If the list is short
    // or the key absent, the result is an empty string, so a comparison fails instead of the test
    // crashing.
    static QString stateOfRow(const TableModel &model, int row)
    {
        return model.data(model.index(row), 257).toList().value(2).toMap().value(QStringLiteral("text")).toString();
    }

    // Builds a key such as "d1:2026-3", with the month unpadded, and exports into the folder. The
    // last toast is printed on failure, since the bare false would not tell the reason.
    static bool exportOf(const AppController &app, const QString &kind, const QString &folder)
    {
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const bool written = actions.exportDeclaration(
            QStringLiteral("%1:%2-%3").arg(kind).arg(app.periodStart.year()).arg(app.periodStart.month()), QUrl::fromLocalFile(folder));
        if (!written)
            qWarning("%s", qPrintable(test::lastToast(toasts).first));
        return written;
    }

private Q_SLOTS:
    // Runs once before the first test; the tests then work on copies, not on the template itself.
    void initTestCase() { fixture.create(true); }

    // Two employees are hired so that the text of one payslip can be shown to hold the one name
    // and not the other. The test itself neither prepares nor posts a payroll.
    void payslipPdf()
    {
        const QString pdftotext = test::tool(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        const qint64 ivan = hire(db, QStringLiteral("Иван Петров"), 200000, QString());
        hire(db, QStringLiteral("Петя Илиева"), 300000, QString());
        QString name;
        const QByteArray pdf = DocumentActions::payslipPdf(db, 2026, 3, ivan, &name);
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(name, QStringLiteral("Фиш 03-2026.pdf"));
        const QString path = scratch.filePath(QStringLiteral("fish.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // Closing flushes the buffered bytes; pdftotext is another process and reads the file from
        // the disk.
        file.close();
        // The "-" makes pdftotext write the text to standard output, where it is captured.
        const test::ToolRun text = test::runTool(pdftotext, {path, QStringLiteral("-")});
        QVERIFY2(text.ok(), qPrintable(text.report()));
        const QString out = QString::fromUtf8(text.out);
        QVERIFY2(out.contains(QStringLiteral("Иван Петров")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("551,96")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("Петя")), qPrintable(out));
        // Nobody of that id in the month: no payslip.
        QVERIFY(DocumentActions::payslipPdf(db, 2026, 3, 9999, nullptr).isEmpty());

        // The ribbon's payslips of the month are one PDF, and the toast
        // counts payslips, not letters.
        app.periodStart = QDate(2026, 3, 1);
        DocumentActions actions;
        QStringList opened;
        // Takes the place of opening the file in a viewer: it records the path and reports
        // success.
        actions.setOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        // One payslip for each of the two employees hired above.
        QCOMPARE(actions.payslips(), 2);
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Подготвени са 2 фиша за печат или изпращане."), false));
        // value(0) gives an empty string if nothing was opened, so this fails as a comparison. The
        // name has the plural "Фишове", where the single payslip had "Фиш".
        QCOMPARE(QFileInfo(opened.value(0)).fileName(), QStringLiteral("Фишове 03-2026.pdf"));
    }

    // The declarations screen says a file was made as soon as it is
    // written, without being opened again.
    void declarationStateAfterItsFile_data()
    {
        // "kind" is the prefix of the export key, "row" the line of that declaration in the "hr.d"
        // view.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        QTest::newRow("Declaration 1") << "d1" << 1;
        QTest::newRow("Declaration 6") << "d6" << 2;
    }

    void declarationStateAfterItsFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        postedMonth(app);
        // The same model is read before and after the export, with no second setView(), so the new
        // state has to reach it by itself.
        TableModel model;
        model.setView(QStringLiteral("hr.d"));
        QCOMPARE(stateOfRow(model, row), QStringLiteral("Готова за създаване"));
        QTemporaryDir folder;
        QVERIFY(exportOf(app, kind, folder.path()));
        // Only the beginning is compared, because the text goes on after it.
        QVERIFY2(stateOfRow(model, row).startsWith(QStringLiteral("Създаден на ")), qPrintable(stateOfRow(model, row)));
    }

    // A payroll reversed after its Declarations 1 and 6 were filed and run
    // again: the files stand for it only while it declares what they left
    // declared. Run again at other figures, or after the corrections took
    // the month to nothing, the screen says so, and its next files make it
    // stand again; run again as it was, there is nothing to file.
    void declarationStateAfterARunAgain_data()
    {
        // "correctedFirst" exports once more between the reversal and the new payroll; "salary" is
        // in cents; "state" is the beginning of the text expected in both rows.
        QTest::addColumn<bool>("correctedFirst");
        QTest::addColumn<qint64>("salary");
        QTest::addColumn<QString>("state");
        // 200000 is what postedMonth() hires at, so this case repeats the filed figures; 210000 in
        // the next one differs from them. The third has the same salary again, and only the
        // corrections in between change the outcome.
        QTest::newRow("the same figures") << false << qint64(200000) << "Създаден на ";
        QTest::newRow("another salary") << false << qint64(210000) << "Променена след подаване";
        QTest::newRow("corrected to nothing first") << true << qint64(200000) << "Променена след подаване";
    }

    // The order matters: file, reverse, perhaps correct, then prepare and post again. Each round
    // of files goes to a subfolder of its own ("filed", "corrected", "again").
    void declarationStateAfterARunAgain()
    {
        QFETCH(bool, correctedFirst);
        QFETCH(qint64, salary);
        QFETCH(QString, state);
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        const qint64 payroll = postedMonth(app);
        QTemporaryDir folder;
        QVERIFY(exportOf(app, QStringLiteral("d1"), folder.filePath(QStringLiteral("filed"))));
        QVERIFY(exportOf(app, QStringLiteral("d6"), folder.filePath(QStringLiteral("filed"))));
        DocumentService documents(db, test::chief, PostingAccounts::standard());
        QVERIFY(documents.storno(payroll, documents.stornoDay(payroll, QDate::currentDate())).ok());
        // With the payroll reversed, these exports take the declared month down to nothing, so
        // even an equal payroll afterwards no longer matches what was filed.
        if (correctedFirst) {
            QVERIFY(exportOf(app, QStringLiteral("d1"), folder.filePath(QStringLiteral("corrected"))));
            QVERIFY(exportOf(app, QStringLiteral("d6"), folder.filePath(QStringLiteral("corrected"))));
        }
        // There is no WHERE, so all employees get this salary; postedMonth() hired one. It must
        // come before prepare(), which calculates from it.
        db.exec(QStringLiteral("UPDATE employees SET salary_cents = ?"), {salary});
        const IdResult again = PayrollService(db, test::chief).prepare(app.periodStart.year(), app.periodStart.month());
        QVERIFY2(again.ok(), qPrintable(again.error));
        QVERIFY(documents.post(again.id).ok());
        app.documentsModified();

        TableModel model;
        model.setView(QStringLiteral("hr.d"));
        for (const int row : {1, 2})
            QVERIFY2(stateOfRow(model, row).startsWith(state), qPrintable(stateOfRow(model, row)));
        // In the unchanged case there is nothing left to file, so the exports below are for the
        // two changed cases only.
        if (state.startsWith(QStringLiteral("Създаден")))
            return;
        QVERIFY(exportOf(app, QStringLiteral("d1"), folder.filePath(QStringLiteral("again"))));
        QVERIFY(exportOf(app, QStringLiteral("d6"), folder.filePath(QStringLiteral("again"))));
        for (const int row : {1, 2})
            QVERIFY2(stateOfRow(model, row).startsWith(QStringLiteral("Създаден на ")), qPrintable(stateOfRow(model, row)));
    }

    // The salary file's toast counts the transfers it wrote.
    void salaryFileToast()
    {
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        const qint64 ivan = hire(db, QStringLiteral("Иван Петров Иванов"), 200000, QString());
        const QString iban = QStringLiteral("BG80BNBG96611020345678");
        db.exec(QStringLiteral("UPDATE persons SET iban = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"), {iban, ivan});
        // The template's bank accounts go first, so that the one inserted next is the only one and
        // the default.
        db.exec(QStringLiteral("DELETE FROM cash_accounts WHERE kind = 'bank'"));
        db.exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, iban, is_default) "
                               "VALUES ('bank', 'Разплащателна', '503', ?, 1)"),
                {iban});
        const QDate month = app.periodStart;
        const IdResult prepared = PayrollService(db, test::chief).prepare(month.year(), month.month());
        QVERIFY2(prepared.ok(), qPrintable(prepared.error));
        QVERIFY(DocumentService(db, test::chief, PostingAccounts::standard()).post(prepared.id).ok());
        // Created after the payroll is posted, so it catches toasts from here on only.
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QString path = scratch.filePath(QStringLiteral("salaries.xml"));
        QVERIFY(DocumentActions().exportSalaryFile(QUrl::fromLocalFile(path)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът за банката е записан: 1 превод · %1").arg(QDir::toNativeSeparators(path)),
                           false));
    }

    // Three employees cover the three cases: no address, a good one and a malformed one. Only the
    // second gets a letter; the third is named in the result, while the first is neither counted
    // nor named.
    void payslipsByMail()
    {
        PlainMailServer server;
        QTemporaryDir received;
        if (!server.start(received.path()))
            QSKIP("python3 with aiosmtpd is needed; ./test.sh installs it.");
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        hire(db, QStringLiteral("Иван Петров"), 200000, QString());
        hire(db, QStringLiteral("Петя Илиева"), 300000, QStringLiteral("petya@firma.bg"));
        // An address kept from before addresses were checked at saving.
        hire(db, QStringLiteral("Митко Колев"), 250000, QStringLiteral("mitko@"));
        MailSettings s;
        s.host = QStringLiteral("127.0.0.1");
        // The port comes from the server's first line, so the server has to be started before the
        // settings are saved.
        s.port = server.info.value(QStringLiteral("plain")).toInt();
        s.security = QStringLiteral("none");
        s.from = QStringLiteral("office@firma.bg");
        const IdResult saved = MailService(db, test::chief).saveSettings(s);
        QVERIFY2(saved.ok(), qPrintable(saved.error));

        // Nothing goes out of a payroll that is not posted: not calculated
        // only, not a draft.
        Forms forms;
        // Expected three times: as the subtitle before there is a payroll document, as the
        // subtitle of a prepared one, and as the error when that one is submitted.
        const QString fromDraft =
            QStringLiteral("Ведомостта за 03.2026 не е осчетоводена: фишове се изпращат само от осчетоводена ведомост.");
        QCOMPARE(forms.form(QStringLiteral("payslipmail:2026-3")).value(QStringLiteral("subtitle")).toString(), fromDraft);
        const IdResult prepared = PayrollService(db, test::chief).prepare(2026, 3);
        QVERIFY2(prepared.ok(), qPrintable(prepared.error));
        QCOMPARE(forms.form(QStringLiteral("payslipmail:2026-3")).value(QStringLiteral("subtitle")).toString(), fromDraft);
        const QVariantMap draft = forms.submit(QStringLiteral("payslipmail:2026-3"), {{QStringLiteral("note"), QString()}});
        QVERIFY(!draft.value(QStringLiteral("ok")).toBool());
        QCOMPARE(draft.value(QStringLiteral("error")).toString(), fromDraft);
        // Shows that the refusal came before any letter reached the server.
        QCOMPARE(server.received().size(), 0);
        const IdResult posted = DocumentService(db, test::chief, PostingAccounts::standard()).post(prepared.id);
        QVERIFY2(posted.ok(), qPrintable(posted.error));

        // The same Forms object is asked again after posting and now has to offer the letters.
        const QVariantMap form = forms.form(QStringLiteral("payslipmail:2026-3"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Фишове за 03.2026 по имейл"));
        QVERIFY(form.value(QStringLiteral("subtitle")).toString().startsWith(QStringLiteral("1 писмо от office@firma.bg")));

        // The subject is left blank on purpose: the letter read back below must carry the default
        // "Фиш за заплата за 03.2026".
        const QVariantMap result = forms.submit(QStringLiteral("payslipmail:2026-3"),
                                                {{QStringLiteral("subject"), QString()},
                                                 {QStringLiteral("note"), QStringLiteral("Здравейте,\nфишът е приложен.")}});
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("error")).toString()));
        // The bad address stops only its own payslip, and is named.
        QCOMPARE(result.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Изпратен е 1 фиш за 03.2026. Без фиш: Митко Колев („mitko@“ не е адрес)."));
        QCOMPARE(server.received().size(), 1);

        // Prints three lines: recipient, subject, and the attachments joined by "|". The default
        // policy decodes the headers and provides iter_attachments(); the first five bytes show
        // that the attachment is really a PDF.
        const QString script = QStringLiteral(
            "import sys, email, email.policy\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
            "print(m['To'])\n"
            "print(m['Subject'])\n"
            "print('|'.join(p.get_filename() + ' ' + p.get_content_type() + ' ' + str(p.get_content()[:5]) "
            "for p in m.iter_attachments()))\n");
        const test::ToolRun parsed = test::runTool(
            test::python3(), {QStringLiteral("-c"), script, QDir(received.path()).filePath(server.received().at(0))});
        QVERIFY2(parsed.ok(), qPrintable(parsed.report()));
        const QStringList out = QString::fromUtf8(parsed.out).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(out.value(0), QStringLiteral("petya@firma.bg"));
        QCOMPARE(out.value(1), QStringLiteral("Фиш за заплата за 03.2026"));
        // The whole line is compared, so a second attachment, which would follow a "|", fails the
        // test too.
        QCOMPARE(out.value(2), QStringLiteral("Фиш 03.2026.pdf application/pdf b'%PDF-'"));

        // A month without payroll lines sends nothing.
        const QVariantMap none = forms.submit(QStringLiteral("payslipmail:2024-3"), {});
        QVERIFY(!none.value(QStringLiteral("ok")).toBool());
    }
};

} // namespace

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
BRINMARK_GUI_TEST(TestPayrollOutput)
#include "tst_payroll_output.moc"
