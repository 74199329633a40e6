// A document sent by mail: the letter's texts, the desktop's mail program,
// the mail forms and their sending through a loopback server, the session's
// memory of the server password, and the user manual.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "Forms.h"
#include "Manual.h"
#include "PeerTools.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/einvoice/EInvoiceService.h"
#include "services/mail/MailService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

namespace {

// The login name and the password both hold Cyrillic letters, and the password also has spaces, so
// the login in sendThroughServer covers text outside ASCII too. The script's server must know this
// same pair.
const QString serverUser = QStringLiteral("счетоводител@firma.bg");
const QString serverPassword = QStringLiteral("Тайна парола 1");
// The date of the documents here. The expected texts depend on it: it is printed as 05.03.2026,
// and 14 days later gives the due date 19.03.2026.
const QDate march5(2026, 3, 5);

// The loopback mail servers of the SMTP client's tests; stop with the object.
struct FakeServer {
    QProcess process;
    // The single JSON line that the script prints once it is up. The tests read "ca", the path of
    // the certificates, and "starttls", the port.
    QJsonObject info;
    QString folder;

    // Returns false when python3, openssl or aiosmtpd is missing or the script gives no usable
    // answer, so that the caller can skip its test instead of failing it. QProcess::execute
    // returns a non-zero value both for a failed import and for a program that cannot start, so
    // one comparison covers both.
    bool start(const QString &dir)
    {
        folder = dir;
        const QString python = test::python3();
        if (python.isEmpty() || test::tool(QStringLiteral("openssl")).isEmpty()
            || QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) != 0)
            return false;
        // The script gets the folder as its last argument and leaves the letters there as .eml
        // files, which received() lists.
        process.start(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/mail/fake_smtp.py"),
                               QStringLiteral("servers"), dir});
        if (!process.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // canReadLine turns true only with a complete line in the buffer, so half a JSON text is
        // not parsed too early. The wait is cut into rounds of at most one second and ends after
        // about 30 seconds.
        while (!process.canReadLine() && waited.elapsed() < 30000)
            process.waitForReadyRead(1000);
        info = QJsonDocument::fromJson(process.readLine()).object();
        // Text that does not parse, or no text at all, gives an empty object, and that counts as a
        // failed start.
        return !info.isEmpty();
    }
    ~FakeServer()
    {
        // Ending the script's standard input gives it the chance to finish by itself; it is killed
        // only after 5 seconds. The last wait lets a killed process end before QProcess is
        // destroyed. All of this does nothing harmful when start() returned before launching the
        // script.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    QStringList received() const
    {
        // The tests take entries 0, 1 and 2 as the first, second and third letter, so the script's
        // file names must sort in the order of arrival.
        return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }
};

// Builds a document in memory only, without a database. The tax is a fifth of the base: 100000
// cents give 20000 of tax and a total of 1 200,00.
Document sample(const QString &currency, const QDate &due, qint64 baseCents)
{
    Document d;
    d.typeCode = QStringLiteral("ФА");
    d.kind = DocKind::sell;
    d.number = QStringLiteral("0000000012");
    d.date = march5;
    d.dueDate = due;
    d.vatBase = Money{baseCents};
    d.vatAmount = Money{baseCents / 5};
    d.extras.currency = currency;
    // The foreign amounts are twice the local ones, so a letter that takes the wrong pair shows a
    // wrong total: 200000 + 40000 cents is 2 400,00 instead of 1 200,00. They are filled for every
    // currency, which lets the euro rows prove that they are ignored there.
    d.extras.fxBase = Money{baseCents * 2};
    d.extras.fxVat = Money{baseCents * 2 / 5};
    return d;
}

} // namespace

// Qt Test runs the private slots as test cases in the order of declaration, with initTestCase
// first and cleanupTestCase last. The functions above the slots are helpers. They stop the run
// with qFatal when the preparation fails, because a QVERIFY inside a helper would only return from
// the helper and let the test go on.
class TestDocumentMail : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;
    // Counts over the whole run, not per company, so each customer gets a name of its own.
    int partners = 0;

    // Opens a copy of the template company and fills in the details of the company row. The order
    // matters, since app.database() belongs to the company that is open. Calling it again on the
    // same controller switches to another company, which the end of sendThroughServer relies on.
    void open(AppController &app)
    {
        if (!app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false))
            qFatal("cannot open the company");
        app.database()->exec(QStringLiteral("UPDATE company SET eik = '131234567', vat_number = 'BG131234567', "
                                            "address = 'София, ул. Шипка 1', representative = 'Иван Петров', "
                                            "iban = 'BG80BNBG96611020345678' WHERE id = 1"));
    }

    // A sales invoice to a customer with the given address; its id.
    qint64 invoice(AppController &app, const QString &email, bool post = true)
    {
        // The customer is written by SQL, so the address reaches the table exactly as given,
        // whatever its form. sendByEmailDropsForgedAddress needs this.
        Database &db = *app.database();
        db.exec(QStringLiteral("INSERT INTO partners (name, eik, vat_number, city, address, email) "
                               "VALUES (?, '123456789', 'BG123456789', 'Пловдив', 'бул. Марица 5', ?)"),
                {QStringLiteral("Клиент Бор %1").arg(++partners), email});
        // The highest id is that of the row just inserted, as nothing else writes to this database
        // in between.
        const qint64 partner = db.scalar(QStringLiteral("SELECT max(id) FROM partners")).toLongLong();
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = march5;
        in.dueDate = march5.addDays(14);
        in.partnerId = partner;
        in.basis = QStringLiteral("Продажба");
        DocLine line;
        line.description = QStringLiteral("Консултация");
        // Decimal is built from its raw value, where scale stands for one whole: the line is 1
        // unit at a price of 100.
        line.quantity = Decimal{Decimal::scale};
        line.price = Decimal{100 * Decimal::scale};
        line.unit = QStringLiteral("бр");
        in.docLines = {line};
        // With post set to false the document stays a draft, which the tests use for the refusals.
        const IdResult r = DocumentService(db, app.userName(), PostingAccounts::standard()).save(in, post);
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

    // Stores the settings as test::chief and not as the signed-in user, so the user's rights play
    // no part. The kind of security is not set here, so the default of MailSettings applies. An
    // empty user means a server without a login.
    void setMail(AppController &app, const QString &host, int port, const QString &user,
                 const QString &from = QStringLiteral("office@bor.bg"))
    {
        MailSettings s;
        s.host = host;
        s.port = port;
        s.user = user;
        s.from = from;
        const IdResult saved = MailService(*app.database(), test::chief).saveSettings(s);
        if (!saved.ok())
            qFatal("mail settings: %s", qPrintable(saved.error));
    }

    // The keys in the order in which the form shows them. An empty list is how the tests recognise
    // a form that refuses and only explains itself.
    static QStringList fieldKeys(const QVariantMap &form)
    {
        QStringList keys;
        for (const QVariant &field : form.value(QStringLiteral("fields")).toList())
            keys << field.toMap().value(QStringLiteral("key")).toString();
        return keys;
    }
    // A missing field gives an invalid QVariant, whose text is empty just like that of an empty
    // field. A test for an empty value therefore needs the key checked first, as documentForm does
    // for the password.
    static QVariant fieldValue(const QVariantMap &form, const QString &key)
    {
        for (const QVariant &field : form.value(QStringLiteral("fields")).toList()) {
            if (field.toMap().value(QStringLiteral("key")).toString() == key)
                return field.toMap().value(QStringLiteral("value"));
        }
        return {};
    }

    // Tests compare two counts taken around an action, never the number itself, since the
    // preparation may write entries of its own.
    qint64 auditCount(AppController &app)
    {
        return app.database()->scalar(QStringLiteral("SELECT count(*) FROM audit_log")).toLongLong();
    }

    // A user of a role without the view right of sales.
    QString userWithoutSales(AppController &app)
    {
        Database &db = *app.database();
        // The role is made with "accountant" as its base and then loses sales.view. create() hands
        // back the code of the new role, which both setRight and the users row need.
        RoleService roles(db, test::chief);
        QString code;
        if (!roles.create(QStringLiteral("Без продажби"), QString(), QStringLiteral("accountant"), &code).ok()
            || !roles.setRight(code, QStringLiteral("sales.view"), false).ok())
            qFatal("cannot make the role");
        db.exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('nosales', 'Без Продажби', ?)"),
                {code});
        return QStringLiteral("Без Продажби");
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        // Any non-empty value of the variable keeps the company files for a look after the run;
        // unset or empty lets the folder be deleted.
        scratch.setAutoRemove(qEnvironmentVariableIsEmpty("BRINMARK_KEEP_TEST_FILES"));
    }

    // QSettings are stored outside the scratch folder, so deleting that folder would not remove
    // what the run left in them.
    void cleanupTestCase() { QSettings().clear(); }

    void letterTexts_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QString>("sentence");
        // The base of 1 000,00 and the tax of 200,00 make 1 200,00. The thousands are parted by a
        // non-breaking space, U+00A0, so a plain space in the letter fails the row.
        QTest::newRow("euro with due date") << "EUR" << QDate(2026, 3, 19) << qint64(100000)
                                            << QStringLiteral("на стойност 1\u00A0200,00 EUR, с падеж 19.03.2026.");
        // An empty currency reads as EUR, and an invalid date drops the whole due date clause,
        // with the full stop right after the currency.
        QTest::newRow("no currency, no due date") << "" << QDate() << qint64(100000) << QStringLiteral("на стойност 1\u00A0200,00 EUR.");
        QTest::newRow("foreign currency") << "USD" << QDate(2026, 4, 1) << qint64(100000)
                                          << QStringLiteral("на стойност 2\u00A0400,00 USD, с падеж 01.04.2026.");
        // −100,00 and −20,00 give −120,00, written with the minus sign U+2212 and not with a
        // hyphen.
        QTest::newRow("negative total") << "" << QDate() << qint64(-10000)
                                        << QStringLiteral("на стойност \u2212120,00 EUR.");
    }

    void letterTexts()
    {
        QFETCH(QString, currency);
        QFETCH(QDate, due);
        QFETCH(qint64, base);
        QFETCH(QString, sentence);
        const Document d = sample(currency, due, base);
        // The expected texts take the reference from the document itself, so this test does not
        // fix how type and number are written.
        const QString reference = d.reference();
        QCOMPARE(DocumentActions::mailSubject(d, QStringLiteral("Бор ЕООД")),
                 QStringLiteral("%1 от 05.03.2026 · Бор ЕООД").arg(reference));
        const QString body = DocumentActions::mailBody(d, QStringLiteral("Бор ЕООД"));
        QVERIFY2(body.startsWith(QStringLiteral("Здравейте,\n\nприложено Ви изпращаме %1 от 05.03.2026 ").arg(reference)),
                 qPrintable(body));
        // The space that ends the opening pattern and the one that begins this pattern may be the
        // same character. Between them the two checks cover the greeting, the date, the total, the
        // due date and the signature; on failure the whole body is printed.
        QVERIFY2(body.endsWith(QLatin1Char(' ') + sentence + QStringLiteral("\n\nПоздрави,\nБор ЕООД\n")),
                 qPrintable(body));
    }

    void mailConfigured()
    {
        // Created before any AppController exists, so the answer must come from the controller and
        // company present at the time of the call. The same object is asked again after each step.
        DocumentActions actions;
        QVERIFY(!actions.mailConfigured());
        AppController app(nullptr);
        open(app);
        QVERIFY(!actions.mailConfigured());
        // A server without a sender address, as an older file may hold.
        app.database()->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('mail.host', 'smtp.bor.bg')"));
        QVERIFY(!actions.mailConfigured());
        // Host and sender are enough; the empty user shows that a login is not required.
        setMail(app, QStringLiteral("smtp.bor.bg"), 587, QString());
        QVERIFY(actions.mailConfigured());
    }

    void pdfBytes()
    {
        AppController app(nullptr);
        open(app);
        const qint64 id = invoice(app, QString());
        DocumentActions actions;
        QVERIFY(actions.pdfBytes(id).startsWith("%PDF-"));
        // An unknown id gives empty bytes, which is also the answer to a user without the view
        // right.
        QVERIFY(actions.pdfBytes(999999).isEmpty());
    }

    // The desktop's mail program: the PDF saved under the user's documents,
    // the folder and a "mailto:" address opened, the audit entry written.
    void sendByEmail()
    {
        AppController app(nullptr);
        open(app);
        // Three documents for the three outcomes: posted with an address, a draft, and posted
        // without an address.
        const qint64 id = invoice(app, QStringLiteral("klient@dab.bg"));
        const qint64 draft = invoice(app, QString(), false);
        const qint64 bare = invoice(app, QString());
        DocumentActions actions;
        QList<QUrl> opened;
        bool mailProgram = true;
        // The opener stands in for the desktop. It notes each address before it answers, so opened
        // also holds the failed attempts. It captures mailProgram by reference, which lets the
        // test take the mail program away later.
        actions.setUrlOpener([&](const QUrl &url) {
            opened << url;
            return url.scheme() != QLatin1String("mailto") || mailProgram;
        });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QString folder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Tolmo"));
        const QString name = actions.pdfFileName(id);

        const qint64 before = auditCount(app);
        QVERIFY(actions.sendByEmail(id));
        QCOMPARE(opened.size(), 2);
        // The folder is opened before the letter, so index 0 is the folder and index 1 the
        // "mailto:" address throughout this test.
        QCOMPARE(opened.at(0), QUrl::fromLocalFile(folder));
        // FullyEncoded keeps the percent escapes, so the checks see the address as it is handed
        // over, with the line breaks of the body as %0A.
        const QString mailto = opened.at(1).toString(QUrl::FullyEncoded);
        QVERIFY2(mailto.startsWith(QStringLiteral("mailto:klient@dab.bg?subject=")), qPrintable(mailto));
        QVERIFY2(mailto.contains(QStringLiteral("&body=%D0%97%D0%B4%D1%80%D0%B0%D0%B2%D0%B5%D0%B9%D1%82%D0%B5%2C%0A%0A")),
                 qPrintable(mailto));
        QVERIFY(QFileInfo(QDir(folder).filePath(name)).size() > 0);
        // The second part of the pair is the toast's error flag: false here, true for the refusals
        // below.
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Писмото до klient@dab.bg е отворено. Прикачете „%1“ от отворената папка.")
                               .arg(name),
                           false));
        // Exactly one entry for each sent document; making the PDF must not add another.
        QCOMPARE(auditCount(app), before + 1);
        QVERIFY(app.database()
                    ->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .endsWith(QStringLiteral(" по имейл до klient@dab.bg")));

        // Without an address: no recipient, the second text.
        opened.clear();
        QVERIFY(actions.sendByEmail(bare));
        QVERIFY(opened.at(1).toString().startsWith(QStringLiteral("mailto:?subject=")));
        QCOMPARE(test::lastToast(toasts).first,
                 QStringLiteral("Контрагентът няма имейл: попълнете получателя и прикачете „%1“ от отворената папка.")
                     .arg(actions.pdfFileName(bare)));
        QVERIFY(app.database()
                    ->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .endsWith(QStringLiteral(" по имейл")));

        // A draft and an unknown id: refused, nothing opened or written.
        opened.clear();
        // Counted after the two successful sends. The same number is compared again at the end, so
        // it covers both refusals and the missing mail program.
        const qint64 audits = auditCount(app);
        for (const qint64 refused : {draft, qint64(999999)}) {
            QVERIFY(!actions.sendByEmail(refused));
            QCOMPARE(test::lastToast(toasts),
                     qMakePair(QStringLiteral("Изпраща се само осчетоводен документ."), true));
        }
        QVERIFY(opened.isEmpty());

        // No mail program: the folder is still opened, the PDF named, no audit.
        mailProgram = false;
        // Sending fails although the folder opens, since only the "mailto:" answer is false now.
        // Both addresses were still tried, hence the size of 2.
        QVERIFY(!actions.sendByEmail(id));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Няма програма за електронна поща. PDF файлът е в %1.")
                               .arg(QDir::toNativeSeparators(QDir(folder).filePath(name))),
                           true));
        QCOMPARE(auditCount(app), audits);
    }

    // A partner address that would smuggle recipients or headers into the
    // "mailto:" address is left out.
    void sendByEmailDropsForgedAddress()
    {
        AppController app(nullptr);
        open(app);
        // In a "mailto:" address the "?" ends the recipient and starts the header fields, so this
        // text taken as it stands would add a copy recipient and a body of its own.
        const qint64 id = invoice(app, QStringLiteral("a@b.bg?cc=spy@evil.bg&body=x"));
        DocumentActions actions;
        QList<QUrl> opened;
        actions.setUrlOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        // Sending still succeeds: the letter opens as for a customer without an address, and the
        // user fills in the recipient.
        QVERIFY(actions.sendByEmail(id));
        QVERIFY(opened.at(1).toString().startsWith(QStringLiteral("mailto:?subject=")));
        QVERIFY(!opened.at(1).toString().contains(QStringLiteral("evil")));
    }

    // Sending a document needs the view right of its module: by the desktop
    // and through the mail form.
    void sendingNeedsViewRight()
    {
        QString path;
        // The path and the id outlive the block, whose end closes the first controller before the
        // second one opens the same file.
        qint64 id = 0;
        {
            AppController chief(nullptr);
            open(chief);
            id = invoice(chief, QStringLiteral("klient@dab.bg"));
            // With mail set up and the invoice posted, neither missing settings nor a draft can be
            // the cause of the empty form below.
            setMail(chief, QStringLiteral("127.0.0.1"), 25, QString());
            userWithoutSales(chief);
            // Without passwords the only active user signs in by himself.
            chief.database()->exec(QStringLiteral("UPDATE users SET active = 0 WHERE login <> 'nosales'"));
            path = chief.database()->path;
        }
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        // Makes sure that the restricted user is the one signed in; otherwise the refusals below
        // would prove nothing.
        QCOMPARE(app.userName(), QStringLiteral("Без Продажби"));
        DocumentActions actions;
        QList<QUrl> opened;
        actions.setUrlOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QVERIFY(!actions.sendByEmail(id));
        QVERIFY(opened.isEmpty());
        QVERIFY(test::lastToast(toasts).second);
        QVERIFY(actions.pdfBytes(id).isEmpty());
        Forms forms;
        const QVariantMap form = forms.form(QStringLiteral("mail:%1").arg(id));
        QVERIFY(fieldKeys(form).isEmpty());
        const QVariantMap sent = forms.submit(QStringLiteral("mail:%1").arg(id),
                                              {{QStringLiteral("to"), QStringLiteral("klient@dab.bg")},
                                               {QStringLiteral("pdf"), false}});
        QVERIFY(!sent.value(QStringLiteral("ok")).toBool());
        // The settings form needs the settings right.
        QVERIFY(fieldKeys(forms.form(QStringLiteral("mailcfg"))).isEmpty());
    }

    void settingsForm()
    {
        AppController app(nullptr);
        open(app);
        Forms forms;
        QVariantMap form = forms.form(QStringLiteral("mailcfg"));
        // The whole list in its order, so a password field in the settings would fail here.
        QCOMPARE(fieldKeys(form), QStringList({"host", "port", "security", "user", "from", "fromName"}));
        // With nothing stored yet the form offers its defaults: port 587, STARTTLS and the
        // company's own name as the sender.
        QCOMPARE(fieldValue(form, QStringLiteral("port")).toString(), QStringLiteral("587"));
        QCOMPARE(fieldValue(form, QStringLiteral("security")).toString(), QStringLiteral("starttls"));
        QCOMPARE(fieldValue(form, QStringLiteral("fromName")).toString(), app.companyName());

        // Any non-empty text will do: it only has to be gone after the settings are saved.
        app.mailPassword = QStringLiteral("x");
        // An empty host is the way to switch mail off, so it is accepted and answered with a
        // message of its own.
        QVariantMap values{{QStringLiteral("host"), QString()},
                           {QStringLiteral("port"), QStringLiteral("25")},
                           {QStringLiteral("security"), QStringLiteral("starttls")},
                           {QStringLiteral("from"), QStringLiteral("office@bor.bg")},
                           {QStringLiteral("fromName"), QStringLiteral("Бор")}};
        QVariantMap result = forms.submit(QStringLiteral("mailcfg"), values);
        QVERIFY(result.value(QStringLiteral("ok")).toBool());
        QCOMPARE(result.value(QStringLiteral("message")).toString(), QStringLiteral("Изпращането по пощата е изключено."));
        QVERIFY(app.mailPassword.isEmpty());
        values.insert(QStringLiteral("host"), QStringLiteral("smtp.bor.bg"));
        // This number does not fit in 32 bits. It must be refused, not cut down to some other
        // port.
        values.insert(QStringLiteral("port"), QStringLiteral("99999999999"));
        QVERIFY(!forms.submit(QStringLiteral("mailcfg"), values).value(QStringLiteral("ok")).toBool());
        values.insert(QStringLiteral("port"), QStringLiteral("587"));
        result = forms.submit(QStringLiteral("mailcfg"), values);
        QCOMPARE(result.value(QStringLiteral("message")).toString(), QStringLiteral("Настройките на пощата са записани."));
        // The form is built anew from the stored settings. The sender's name is now the one
        // entered and no longer the company name offered at first.
        form = forms.form(QStringLiteral("mailcfg"));
        QCOMPARE(fieldValue(form, QStringLiteral("host")).toString(), QStringLiteral("smtp.bor.bg"));
        QCOMPARE(fieldValue(form, QStringLiteral("fromName")).toString(), QStringLiteral("Бор"));
        // No password anywhere in the company file.
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT count(*) FROM settings WHERE key LIKE 'mail.%' AND key LIKE '%pass%'")).toInt(), 0);
    }

    void documentForm()
    {
        AppController app(nullptr);
        open(app);
        const qint64 id = invoice(app, QStringLiteral("klient@dab.bg"));
        const qint64 draft = invoice(app, QString(), false);
        Forms forms;
        const QString key = QStringLiteral("mail:%1").arg(id);
        // Without mail settings the form has no fields, and its subtitle gives the reason and the
        // menu path.
        QVariantMap form = forms.form(key);
        QVERIFY(fieldKeys(form).isEmpty());
        QCOMPARE(form.value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("изходящата поща не е настроена: „Файл › Настройки › Изходяща поща“"));
        setMail(app, QStringLiteral("smtp.bor.bg"), 587, serverUser);
        QCOMPARE(forms.form(QStringLiteral("mail:%1").arg(draft)).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("изпраща се само осчетоводен документ"));
        // An id that is not a number gives a form without fields as well.
        QVERIFY(fieldKeys(forms.form(QStringLiteral("mail:abc"))).isEmpty());
        form = forms.form(key);
        // The password is asked for because a user is set and the session remembers no password
        // yet. Once one is remembered, the field disappears.
        QCOMPARE(fieldKeys(form), QStringList({"to", "subject", "note", "pdf", "ubl", "password"}));
        QCOMPARE(fieldValue(form, QStringLiteral("to")).toString(), QStringLiteral("klient@dab.bg"));
        QVERIFY(fieldValue(form, QStringLiteral("password")).toString().isEmpty());
        QCOMPARE(form.value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("от office@bor.bg през smtp.bor.bg. Писмото тръгва веднага."));
        app.mailPassword = QStringLiteral("помнена");
        QVERIFY(!fieldKeys(forms.form(key)).contains(QStringLiteral("password")));

        // Refusals before anything is sent.
        const auto refusal = [&](const QVariantMap &values) {
            return forms.submit(key, values).value(QStringLiteral("error")).toString();
        };
        // A password is still remembered here, so the two address refusals cannot be mistaken for
        // the missing password. It is cleared below to reach that third refusal.
        QCOMPARE(refusal({{QStringLiteral("to"), QString()}}), QStringLiteral("Въведете адреса на получателя."));
        // One bad address refuses the whole list, and the message names it. Here the domain has no
        // dot.
        QCOMPARE(refusal({{QStringLiteral("to"), QStringLiteral("a@b.bg, x@localhost")}}),
                 QStringLiteral("„x@localhost“ не е адрес на електронна поща."));
        app.mailPassword.clear();
        QCOMPARE(refusal({{QStringLiteral("to"), QStringLiteral("a@b.bg")}}),
                 QStringLiteral("Въведете паролата за пощата."));
        // A draft: the dialog closes without a toast.
        const QVariantMap closed = forms.submit(QStringLiteral("mail:%1").arg(draft), {});
        QVERIFY(closed.value(QStringLiteral("ok")).toBool());
        QVERIFY(closed.value(QStringLiteral("message")).toString().isEmpty());
    }

    // The whole road through a loopback server with STARTTLS and a login:
    // the letter as Python's mail parser reads it, the password remembered
    // for the session only and forgotten when the server refuses it.
    void sendThroughServer()
    {
        FakeServer server;
        QTemporaryDir received;
        if (!server.start(received.path()))
            QSKIP("python3 with aiosmtpd and openssl are needed; ./test.sh installs them.");
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        const QSslConfiguration original = trusted;
        // The script's servers use certificates of their own, so these replace the trusted ones
        // for this process. It has to happen before the first letter, as new sockets take over the
        // default configuration. The untouched copy is put back near the end.
        trusted.setCaCertificates(QSslCertificate::fromPath(server.info.value(QStringLiteral("ca")).toString()));
        QSslConfiguration::setDefaultConfiguration(trusted);

        AppController app(nullptr);
        open(app);
        const qint64 id = invoice(app, QStringLiteral("klient@dab.bg"));
        setMail(app, QStringLiteral("localhost"), server.info.value(QStringLiteral("starttls")).toInt(), serverUser);
        Forms forms;
        const QString key = QStringLiteral("mail:%1").arg(id);
        // Three recipients become two: semicolon and comma both part the addresses, and the second
        // differs from the first only in case, so it is dropped. The empty subject asks for the
        // default one, checked in the parsed letter below.
        QVariantMap values{{QStringLiteral("to"), QStringLiteral("klient@dab.bg; KLIENT@dab.bg, drugi@dab.bg")},
                           {QStringLiteral("subject"), QString()},
                           {QStringLiteral("note"), QStringLiteral("Плащане до края на месеца.")},
                           {QStringLiteral("pdf"), true},
                           {QStringLiteral("password"), QStringLiteral("грешна")}};

        // The server refuses this login. The password may be kept only after a letter has gone
        // out, so it must still be empty afterwards.
        QVariantMap result = forms.submit(key, values);
        QVERIFY(result.value(QStringLiteral("error")).toString().contains(QStringLiteral("Входът в пощенския сървър е отказан")));
        QVERIFY(app.mailPassword.isEmpty());

        values.insert(QStringLiteral("password"), serverPassword);
        result = forms.submit(key, values);
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("error")).toString()));
        const Document document = *DocumentRepository(*app.database()).load(id);
        QCOMPARE(result.value(QStringLiteral("message")).toString(),
                 QStringLiteral("%1 е изпратен до klient@dab.bg, drugi@dab.bg.").arg(document.reference()));
        QCOMPARE(app.mailPassword, serverPassword);
        // Looks for the password among all stored values, whatever their key.
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT count(*) FROM settings WHERE value = ?"), {serverPassword}).toInt(), 0);

        // The next letter needs no password: the session remembers it.
        values.remove(QStringLiteral("password"));
        values.insert(QStringLiteral("ubl"), true);
        result = forms.submit(key, values);
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("error")).toString()));
        // Three submits but two files: the refused login left no letter behind.
        QCOMPARE(server.received().size(), 2);

        // The first letter as Python's parser reads it.
        const QString script = QStringLiteral(
            "import sys, email, email.policy\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
            "print(m['Subject'])\n"
            "print(m.get_body(('plain',)).get_content(), end='')\n"
            "print('|'.join(p.get_filename() for p in m.iter_attachments()))\n");
        const test::ToolRun parsed = test::runTool(
            test::python3(), {QStringLiteral("-c"), script, QDir(received.path()).filePath(server.received().at(0))});
        QVERIFY2(parsed.ok(), qPrintable(parsed.report()));
        const QString out = QString::fromUtf8(parsed.out);
        const QString company = app.companyName();
        QVERIFY2(out.startsWith(DocumentActions::mailSubject(document, company) + QLatin1Char('\n')), qPrintable(out));
        // The user's note stands in a paragraph of its own between the amount sentence and the
        // closing.
        QVERIFY2(out.contains(QStringLiteral(".\n\nПлащане до края на месеца.\n\nПоздрави,\n") + company), qPrintable(out));
        // The invoice is due 14 days after 05.03.2026.
        QVERIFY2(out.contains(QStringLiteral(", с падеж 19.03.2026.\n")), qPrintable(out));
        QVERIFY2(out.trimmed().endsWith(DocumentActions().pdfFileName(id)), qPrintable(out));
        // The second carries the PDF first, then the e-invoice.
        const test::ToolRun second = test::runTool(
            test::python3(), {QStringLiteral("-c"), script, QDir(received.path()).filePath(server.received().at(1))});
        QVERIFY2(second.ok(), qPrintable(second.report()));
        QVERIFY2(QString::fromUtf8(second.out).trimmed().endsWith(
                     DocumentActions().pdfFileName(id) + QLatin1Char('|') + EInvoiceService(*app.database(), test::chief).fileName(id)),
                 qPrintable(QString::fromUtf8(second.out)));

        // Paid in full, the invoice is mailed without its due date.
        DocumentInput pay;
        pay.typeCode = QStringLiteral("БИ");
        pay.date = march5;
        pay.basis = QStringLiteral("Плащане");
        pay.partnerId = document.partnerId;
        pay.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(id), document.total(), Money{}}};
        const IdResult paid = DocumentService(*app.database(), app.userName(), PostingAccounts::standard())
                                  .saveLines(pay, {EntryLine{QStringLiteral("503"), QStringLiteral("411"), document.total(),
                                                             QStringLiteral("Плащане")}},
                                             true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        // Only the PDF goes along this time, and the password still comes from the session.
        values.remove(QStringLiteral("ubl"));
        result = forms.submit(key, values);
        QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value(QStringLiteral("error")).toString()));
        QCOMPARE(server.received().size(), 3);
        const test::ToolRun third = test::runTool(
            test::python3(), {QStringLiteral("-c"), script, QDir(received.path()).filePath(server.received().at(2))});
        QVERIFY2(third.ok(), qPrintable(third.report()));
        const QString paidText = QString::fromUtf8(third.out);
        QVERIFY2(!paidText.contains(QStringLiteral("падеж")), qPrintable(paidText));
        // The amount sentence now ends right after the currency, and the note follows it. Checking
        // this as well shows that only the due date clause was dropped.
        QVERIFY2(paidText.contains(QStringLiteral(" EUR.\n\nПлащане до края на месеца.")), qPrintable(paidText));
        QSslConfiguration::setDefaultConfiguration(original);

        // Another company opened: the password is forgotten.
        open(app);
        QVERIFY(app.mailPassword.isEmpty());
    }

    // Needs no company and no AppController.
    void manual()
    {
        DocumentActions actions;
        const QString page = actions.manualHtml();
        QVERIFY(page.contains(QStringLiteral("<title>Brinmark: ръководство за потребителя</title>")));
        // The style rule is part of the page itself, so the single written file is enough to show
        // it properly.
        QVERIFY(page.contains(QStringLiteral("border: 1px solid #bbb")));
        QList<QUrl> opened;
        actions.setUrlOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QVERIFY(actions.openManual());
        // Opening the manual again gives the same address: the page has one fixed place and does
        // not pile up copies.
        QVERIFY(actions.openManual());
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0), opened.at(1));
        QFile written(opened.at(0).toLocalFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file holds the same text as manualHtml(), in UTF-8.
        QCOMPARE(QString::fromUtf8(written.readAll()), page);
        QCOMPARE(QFileInfo(written).fileName(), QStringLiteral("rukovodstvo.html"));
    }

    // Without a program for the page the user learns where it is.
    void manualWithoutBrowser()
    {
        // The controller is here only to carry the toast; no company is opened.
        AppController app(nullptr);
        DocumentActions actions;
        actions.setUrlOpener([](const QUrl &) { return false; });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QVERIFY(!actions.openManual());
        const QString path = QDir::toNativeSeparators(manual::pagePath());
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Няма програма, която да отвори ръководството. То е записано в „%1“.").arg(path),
                           true));
        // The page is written before the attempt to open it, so the path in the message leads to a
        // real file.
        QVERIFY(QFileInfo(manual::pagePath()).size() > 0);
    }
};

} // namespace

// The class with Q_OBJECT is declared in this .cpp file, so its moc output has to be included
// after it, under the name of this source file.
BRINMARK_GUI_TEST(TestDocumentMail)
#include "tst_document_mail.moc"
