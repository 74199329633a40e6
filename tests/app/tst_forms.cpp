#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"

#include "data/Database.h"
#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/common/ViewPrefs.h"
#include "services/company/CompanyService.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace tolmo;

// The frame of the form object: no company, unknown and later kinds, the
// sign-in that comes before every other form, the checks made before any
// service is called, and the submissions of the company, legal-parameter,
// role, accessibility, column and sign-in forms.
class TestForms : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("companies")); }

    static void setPassword(const QString &path, const QString &login, const QString &password)
    {
        auto db = Database::open(path);
        const auto user = UserService(*db, access::System).find(login);
        QVERIFY(user);
        const IdResult r = UserService(*db, access::System)
                               .save(UserInput{user->id, user->login, user->fullName, user->role, true, password});
        QVERIFY2(r.ok(), qPrintable(r.error));
    }

    // A controller over a fresh copy of the template company.
    std::unique_ptr<AppController> openApp(const QString &path = QString())
    {
        auto app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        if (!app->openCompany(path.isEmpty() ? fixture.copy(companiesDir()) : path, false))
            qFatal("cannot open the company");
        return app;
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }
    void cleanupTestCase() { QSettings().clear(); }

    void withoutCompany_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("sign-in") << "login";
        QTest::newRow("company") << "company";
        QTest::newRow("unknown") << "nosuch";
    }

    void withoutCompany()
    {
        QFETCH(QString, key);
        AppController app(nullptr);
        Forms forms;
        QVERIFY(forms.form(key).isEmpty());
        const QVariantMap result = forms.submit(key, {{"name", "x"}});
        QCOMPARE(result.value("ok"), QVariant(false));
        QCOMPARE(result.value("error").toString(), QStringLiteral("Няма отворена фирма."));
        QCOMPARE(result.value("message").toString(), QString());
    }

    void kindsThatAreNotForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        QTest::newRow("capital") << "Login" << "Непозната форма.";
        QTest::newRow("unknown") << "nosuch:1" << "Непозната форма.";
        QTest::newRow("empty") << "" << "Непозната форма.";
        // Production's forms are built: an empty recipe gets the form's own refusal.
        QTest::newRow("production, built") << "recipe:new" << "Въведете колко дава една партида.";
    }

    void kindsThatAreNotForms()
    {
        QFETCH(QString, key);
        auto app = openApp();
        QSignalSpy changed(app.get(), &AppController::documentsChanged);
        Forms forms;
        const QVariantMap result = forms.submit(key, {{"code", "411"}});
        QCOMPARE(result.value("ok"), QVariant(false));
        QTEST(result.value("error").toString(), "error");
        QCOMPARE(changed.count(), 0);
    }

    // Until the user has signed in, the sign-in form is the only one: no
    // other descriptor and no other submission.
    void signInComesFirst()
    {
        const QString path = fixture.copy(companiesDir());
        setPassword(path, QStringLiteral("yana.glavna"), QStringLiteral("parola 123 "));
        auto app = openApp(path);
        QVERIFY(app->needsSignIn());
        Forms forms;
        QVERIFY(forms.form(QStringLiteral("company")).isEmpty());
        QVERIFY(forms.form(QStringLiteral("columns:nom.p")).isEmpty());
        const QVariantMap login = forms.form(QStringLiteral("login"));
        QCOMPARE(login.value("closable"), QVariant(false));
        const QVariantMap refused = forms.submit(QStringLiteral("company"), {{"name", "Друго ООД"}});
        QCOMPARE(refused.value("error").toString(), QStringLiteral("Първо влезте във фирмата."));
        QCOMPARE(CompanyService(*app->database()).info().name, QStringLiteral("Проба ООД"));
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(fixture.dir.filePath("early.bmk"))));
        QVERIFY(!QFileInfo::exists(fixture.dir.filePath("early.bmk")));

        // The password goes as typed, blanks included; the login is trimmed.
        QVariantMap wrong = forms.submit(QStringLiteral("login"),
                                         {{"login", " yana.glavna "}, {"password", "parola 123"}, {"code", ""}});
        QCOMPARE(wrong.value("ok"), QVariant(false));
        QVERIFY(!wrong.value("error").toString().isEmpty());
        QVERIFY(app->needsSignIn());
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QVariantMap right = forms.submit(QStringLiteral("login"),
                                               {{"login", " yana.glavna "}, {"password", "parola 123 "}});
        QVERIFY2(right.value("ok").toBool(), qPrintable(right.value("error").toString()));
        QCOMPARE(right.value("message").toString(), QString());
        QVERIFY(!app->needsSignIn());
        QCOMPARE(app->userName(), test::chief);
        QVERIFY(!forms.form(QStringLiteral("company")).isEmpty());
    }

    void newCompanyChecks_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("vatFrom");
        QTest::addColumn<QString>("chief");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("error");
        const QString yearError =
            QStringLiteral("Въведете финансова година, напр. %1.").arg(QDate::currentDate().year());
        const QString petar = QStringLiteral("Петър Иванов Димитров");
        QTest::newRow("year in letters") << "две хиляди" << "" << petar << "" << "" << yearError;
        QTest::newRow("year beyond 32 bits") << "99999999999" << "" << petar << "" << "" << yearError;
        QTest::newRow("31 February") << "2026" << "31.02.2025" << petar << "" << "" << "Датата на регистрация е във вид дд.мм.гггг.";
        QTest::newRow("ISO date") << "2026" << "2025-02-01" << petar << "" << "" << "Датата на регистрация е във вид дд.мм.гггг.";
        QTest::newRow("no chief accountant") << "2026" << "" << " " << "" << ""
                                             << "Въведете трите си имена: ставате главен счетоводител на новата фирма и "
                                                "влизате в нея с тях.";
        QTest::newRow("passwords differ") << "2026" << "" << petar << "zima-2026-sneg" << "zima-2026-dazhd"
                                          << "Паролите не съвпадат.";
        // A password the users' rules refuse leaves no company behind.
        QTest::newRow("password too short") << "2026" << "" << petar << "zima26" << "zima26"
                                            << "Паролата трябва да е поне 10 знака.";
    }

    void newCompanyChecks()
    {
        QFETCH(QString, year);
        QFETCH(QString, vatFrom);
        QFETCH(QString, chief);
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        auto app = openApp();
        const QString before = app->companyFile();
        const int files = QDir(companiesDir()).entryList({"*.bmk"}).size();
        Forms forms;
        const QVariantMap result = forms.submit(
            QStringLiteral("company:new:МСС"),
            {{"name", "Нова ЕООД"}, {"eik", "175074752"}, {"basis", "МСС"}, {"year", year}, {"vatFrom", vatFrom}, {"chief", chief},
             {"chiefPassword", password}, {"chiefPassword2", repeated}});
        QTEST(result.value("error").toString(), "error");
        QCOMPARE(app->companyFile(), before);
        QCOMPARE(QDir(companiesDir()).entryList({"*.bmk"}).size(), files);
    }

    void newCompanyOpens()
    {
        auto app = openApp();
        QSignalSpy changed(app.get(), &AppController::companyChanged);
        Forms forms;
        const QVariantMap descriptor = forms.form(QStringLiteral("company:new:МСС"));
        QVariantMap values;
        for (const QVariant &field : descriptor.value("fields").toList())
            values.insert(field.toMap().value("key").toString(), field.toMap().value("value"));
        values.insert("name", "  Нова Фирма ЕООД ");
        values.insert("eik", "175074752");
        // Made by a user of the company open now, in the name typed.
        values.insert("chief", " Петър  Иванов Димитров ");
        values.insert("chiefPassword", "zima-2026-sneg");
        values.insert("chiefPassword2", "zima-2026-sneg");
        const QVariantMap result = forms.submit(QStringLiteral("company:new:МСС"), values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("message").toString(), QStringLiteral("Създадена е фирма Нова Фирма ЕООД."));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(app->companyName(), QStringLiteral("Нова Фирма ЕООД"));
        // Its one user is that chief accountant, who signs in with the
        // password; nobody represents the company until entered.
        const QList<User> users = UserService(*app->database(), access::System).users();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first().fullName, QStringLiteral("Петър Иванов Димитров"));
        QCOMPARE(users.first().role, QStringLiteral("chief_accountant"));
        QVERIFY(users.first().hasPassword);
        QVERIFY(app->needsSignIn());
        QVERIFY(CompanyService(*app->database()).info().representative.isEmpty());
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT user_name) FROM audit_log")).toString(),
                 QStringLiteral("Петър Иванов Димитров"));
        QCOMPARE(CompanyService(*app->database()).info().accountingBasis, QStringLiteral("МСС"));
        QCOMPARE(QFileInfo(QFileInfo(app->database()->path).absolutePath()).canonicalFilePath(),
                 QFileInfo(companiesDir()).canonicalFilePath());
    }

    void companyDataSaved()
    {
        auto app = openApp();
        QSignalSpy changed(app.get(), &AppController::documentsChanged);
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        Forms forms;
        QVariantMap values;
        for (const QVariant &field : forms.form(QStringLiteral("company")).value("fields").toList())
            values.insert(field.toMap().value("key").toString(), field.toMap().value("value"));
        values.insert("address", "София, ул. Опълченска 1");
        values.insert("eik", "175074752");
        values.insert("year", "не се чете");
        const QVariant registeredOn = values.value("vatFrom");
        values.insert("vatFrom", "31.02.2025");
        QVariantMap result = forms.submit(QStringLiteral("company"), values);
        QCOMPARE(result.value("error").toString(), QStringLiteral("Датата на регистрация е във вид дд.мм.гггг."));
        QCOMPARE(changed.count(), 0);
        values.insert("vatFrom", registeredOn);
        result = forms.submit(QStringLiteral("company"), values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        // The reload and the toast come before the dialog has the answer.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Данните на фирмата са записани."));
        const CompanyInfo info = CompanyService(*app->database()).info();
        QCOMPARE(info.address, QStringLiteral("София, ул. Опълченска 1"));
        QCOMPARE(info.currency, QStringLiteral("EUR"));
    }

    void columnsHidden()
    {
        auto app = openApp();
        Forms forms;
        QCOMPARE(forms.submit(QStringLiteral("columns:nosuch.view"), {}).value("error").toString(),
                 QStringLiteral("Изгледът няма таблица."));
        const QVariantList fields = forms.form(QStringLiteral("columns:nom.p")).value("fields").toList();
        QVERIFY(fields.size() >= 2);
        QVariantMap values;
        for (const QVariant &field : fields)
            values.insert(field.toMap().value("key").toString(), true);
        values.insert(fields.at(0).toMap().value("key").toString(), false);
        values.insert(fields.at(1).toMap().value("key").toString(), false);
        QVariantMap result = forms.submit(QStringLiteral("columns:nom.p"), values);
        QCOMPARE(result.value("message").toString(), QStringLiteral("Скрити са 2 колони."));
        QCOMPARE(ViewPrefs(*app->database(), app->userName()).hidden(QStringLiteral("nom.p")),
                 (QStringList{fields.at(0).toMap().value("label").toString(),
                              fields.at(1).toMap().value("label").toString()}));
        result = forms.submit(QStringLiteral("columns:nom.p"), {});
        QCOMPARE(result.value("message").toString(), QStringLiteral("Показват се всички колони."));
        QVERIFY(ViewPrefs(*app->database(), app->userName()).hidden(QStringLiteral("nom.p")).isEmpty());
    }

    void accessibilityStored_data()
    {
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("unchanged") << "100" << 100 << "Записано.";
        QTest::newRow("120 is 100") << "120" << 100 << "Записано.";
        QTest::newRow("larger") << "130" << 130 << "Записано. Новият размер се прилага при следващото стартиране.";
        QTest::newRow("letters") << "x" << 100 << "Записано.";
    }

    void accessibilityStored()
    {
        QFETCH(QString, zoom);
        auto app = openApp();
        app->setAccessibility(false, 100);
        Forms forms;
        const QVariantMap result = forms.submit(QStringLiteral("access"), {{"contrast", true}, {"zoom", zoom}});
        QVERIFY(result.value("ok").toBool());
        QTEST(result.value("message").toString(), "message");
        QTEST(app->zoom(), "stored");
        QVERIFY(app->highContrast());
        app->setAccessibility(false, 100);
    }

    void roleCreatedAndRenamed()
    {
        auto app = openApp();
        Forms forms;
        const QVariantMap created = forms.submit(QStringLiteral("role:new:accountant"),
                                                 {{"name", "Касиер"}, {"note", "Каса"}, {"copy", "accountant"}});
        QVERIFY2(created.value("ok").toBool(), qPrintable(created.value("error").toString()));
        const QString go = created.value("go").toString();
        QVERIFY(go.startsWith(QStringLiteral("file.role:")));
        const QString code = go.mid(10);
        QCOMPARE(access::roleName(*app->database(), code), QStringLiteral("Касиер"));
        const QVariantMap renamed =
            forms.submit(QStringLiteral("role:") + code, {{"name", "Главен касиер"}, {"note", ""}});
        QVERIFY(renamed.value("ok").toBool());
        QVERIFY(!renamed.contains("go"));
        QCOMPARE(access::roleName(*app->database(), code), QStringLiteral("Главен касиер"));
    }

    void legalValueStored()
    {
        auto app = openApp();
        Forms forms;
        const QString key = LegalParamService(*app->database(), QString()).defs().constFirst().key;
        const QVariantMap descriptor = forms.form(QStringLiteral("legal:new"));
        QVariantMap values;
        for (const QVariant &field : descriptor.value("fields").toList())
            values.insert(field.toMap().value("key").toString(), field.toMap().value("value"));
        values.insert("from", "2099-01-01");
        QVariantMap result = forms.submit(QStringLiteral("legal:new"), values);
        QCOMPARE(result.value("ok"), QVariant(false));
        QVERIFY(!result.value("error").toString().isEmpty());
        values.insert("from", "1.1.2099");
        values.insert("key", " " + key + " ");
        result = forms.submit(QStringLiteral("legal:new"), values);
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        QCOMPARE(result.value("go").toString(), QStringLiteral("file.lp:") + key);
        QCOMPARE(LegalParamService(*app->database(), QString()).history(key).constFirst().validFrom,
                 QDate(2099, 1, 1));
    }

    // A read that fails shows the form with the reason and nothing to
    // submit; the submission of a failing statement answers with an error.
    void failingReadsBecomeErrors()
    {
        auto app = openApp();
        app->database()->exec(QStringLiteral("ALTER TABLE legal_param_defs RENAME TO legal_param_defs_gone"));
        Forms forms;
        const QVariantMap form = forms.form(QStringLiteral("legal:new"));
        QVERIFY(form.contains("fields"));
        QVERIFY(form.value("fields").toList().isEmpty());
        QVERIFY(form.value("error").toString().startsWith(QStringLiteral("Фирменият файл не отговори на заявката")));
    }

    void backupToAChosenFile()
    {
        auto app = openApp();
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        // Never over the open company file, however it is spelled.
        const QFileInfo live(app->database()->path);
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(live.absoluteFilePath())));
        QVERIFY(test::lastToast(toasts).second);
        QVERIFY(!forms.backupTo(
            QUrl::fromLocalFile(live.absolutePath() + QStringLiteral("/../companies/./") + live.fileName())));
        // Nor over a side file of it, whether or not SQLite has one open now.
        for (const char *side : {"-wal", "-shm", "-journal"}) {
            QVERIFY2(!forms.backupTo(QUrl::fromLocalFile(live.absoluteFilePath() + QLatin1String(side))), side);
            QCOMPARE(test::lastToast(toasts),
                     qMakePair(QStringLiteral("Архивът не може да замени отворения фирмен файл. Изберете друг файл."),
                               true));
        }
        QVERIFY(!forms.backupTo(QUrl(QStringLiteral("https://example.com/copy.bmk"))));
        QCOMPARE(app->database()->path, live.filePath());

        const QString target = fixture.dir.filePath(QStringLiteral("copy.bmk"));
        QVERIFY(forms.backupTo(QUrl::fromLocalFile(target)));
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(!test::lastToast(toasts).second);
        QVERIFY(test::lastToast(toasts).first.startsWith(QStringLiteral("Архивът е записан: ")));
        QVERIFY(forms.suggestedBackupUrl().toLocalFile().endsWith(
            QStringLiteral("-архив-%1.bmk").arg(QDate::currentDate().toString("yyyy-MM-dd"))));
    }

    void backupNeedsItsRight()
    {
        const QString path = fixture.copy(companiesDir());
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("UPDATE users SET active = 0 WHERE role = 'chief_accountant'"));
        }
        auto app = openApp(path);
        QCOMPARE(app->userLogin(), QStringLiteral("boris"));
        QVERIFY(!app->can(QStringLiteral("admin.backup")));
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QString target = fixture.dir.filePath(QStringLiteral("denied.bmk"));
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(target)));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(test::lastToast(toasts).second);
    }

    void legalPackagePreviewOfUnreadableFile()
    {
        auto app = openApp();
        Forms forms;
        const QVariantMap preview = forms.previewLegalPackage(QUrl::fromLocalFile(fixture.dir.filePath("none.json")));
        QCOMPARE(preview.value("ok"), QVariant(false));
        QCOMPARE(preview.value("error").toString(), QStringLiteral("Файлът не може да бъде прочетен."));
        QCOMPARE(forms.localFilePath(QStringLiteral("https://example.com/a.json")), QString());
    }
};

} // namespace

BRINMARK_GUI_TEST(TestForms)
#include "tst_forms.moc"
