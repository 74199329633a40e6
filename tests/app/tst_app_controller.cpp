#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"
#include "Guard.h"
#include "JournalModel.h"
#include "views/documents/Journal.h"
#include "Manual.h"
#include "TableModel.h"

#include "LedgerFixture.h"
#include "TestSupport.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/attachments/AttachmentStore.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "services/ledger/PeriodService.h"
#include "services/automation/NotificationService.h"
#include "services/admin/UserService.h"

#include <QDesktopServices>
#include <QFile>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <QScopeGuard>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tolmo;

namespace {

using tolmo::test::chief;
using tolmo::test::lastToast;
const QString chiefPassword = QStringLiteral("Зимен-2026-вход");
const QString refusal = QStringLiteral("Грешно потребителско име или парола.");

} // namespace

// Catches the desktop's "open this file" so that no viewer starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class TestAppController : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("companies")); }

    // A copy of a company made once: the chief accountant "Яна Главна"
    // without password and an accountant "Борис Оперативен".
    QString newCompany(const QString &name = QString())
    {
        return fixture.copy(companiesDir(), name);
    }

    static void exec(const QString &path, const QString &sql, const QVariantList &values = {})
    {
        auto db = Database::open(path);
        db->exec(sql, values);
    }

    // The file no longer holds a database: what a failed disk leaves.
    static void spoil(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }

    static void setPassword(const QString &path, const QString &login, const QString &password)
    {
        auto db = Database::open(path);
        const auto user = UserService(*db, access::System).find(login);
        if (!user)
            qFatal("no user %s", qPrintable(login));
        const IdResult r = UserService(*db, access::System)
                               .save(UserInput{user->id, user->login, user->fullName, user->role, true, password});
        if (!r.ok())
            qFatal("cannot set the password: %s", qPrintable(r.error));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
    }

    void cleanupTestCase() { QSettings().clear(); }

    // Without passwords the company signs in its chief accountant, wherever
    // that user stands in the list; else its first active user; else the
    // name "Администратор" with every right.
    void automaticSignIn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("roleName");
        QTest::addColumn<bool>("allRights");
        QTest::newRow("chief after others") << "" << chief << "yana.glavna" << "Главен счетоводител" << true;
        QTest::newRow("no chief") << "UPDATE users SET active = 0 WHERE role = 'chief_accountant'"
                                  << "Борис Оперативен" << "boris" << "Оперативен счетоводител" << false;
        QTest::newRow("no active user") << "UPDATE users SET active = 0" << "Администратор" << "" << "" << true;
    }

    void automaticSignIn()
    {
        QFETCH(QString, change);
        const QString path = newCompany();
        if (!change.isEmpty())
            exec(path, change);
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        QVERIFY(app.signedIn());
        QVERIFY(!app.needsSignIn());
        QTEST(app.userName(), "user");
        QTEST(app.userLogin(), "login");
        QTEST(app.userRoleName(), "roleName");
        QFETCH(bool, allRights);
        QCOMPARE(app.rights().size() == access::catalogue().size(), allRights);
        QVERIFY(app.idleTimer()->isActive());
    }

    // A file that does not open is named with the reason in words; what
    // SQLite said is only the detail line.
    void openFailureSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("garbage") << QByteArray(4096, 'x') << "Файлът „bad.bmk“ е повреден или не е файл на фирма.";
        QTest::newRow("empty") << QByteArray() << "Файлът „bad.bmk“ е повреден или не е файл на фирма.";
    }

    void openFailureSaysWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QDir().mkpath(companiesDir());
        const QString path = QDir(companiesDir()).filePath(QStringLiteral("bad.bmk"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        AppController app(nullptr);
        QVERIFY(!app.openCompany(path, false));
        const QStringList lines = app.lastError().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), reason);
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("Подробности: ")), qPrintable(app.lastError()));
        QVERIFY(!app.database());
        QFile::remove(path);
    }

    // A pipe under a company's name (from the command line or the last
    // company) was told missing; the open never reads it.
    void aPipeUnderTheNameIsNoCompany()
    {
        QDir().mkpath(companiesDir());
        const QString path = QDir(companiesDir()).filePath(QStringLiteral("pipe.bmk"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        AppController app(nullptr);
        QVERIFY(!app.openCompany(path, false));
        QCOMPARE(app.lastError(),
                 QStringLiteral("„pipe.bmk“ не е файл на фирма: на негово място стои именуван канал, устройство или "
                                "папка.\nПодробности: %1 не е обикновен файл и не може да бъде файл на фирма.")
                     .arg(QDir::toNativeSeparators(path)));
        QVERIFY(!app.database());
        QFile::remove(path);
    }

    // A destruction cut off after its commit leaves the content in the
    // store: opening the company takes it out, before any backup copies it.
    void openingTakesOutWhatADestructionLeft()
    {
        const QString path = newCompany();
        const QByteArray content("скан на лична карта 8001011234");
        {
            auto db = Database::open(path);
            const IdResult file = AttachmentService(*db, chief).addToInbox(QStringLiteral("карта.txt"), content, QString());
            QVERIFY2(file.ok(), qPrintable(file.error));
            db->exec(QStringLiteral("UPDATE attachments SET destroyed_at = '2026-03-01T10:00:00' WHERE id = ?"), {file.id});
        }
        QVERIFY(AttachmentStore::ofCompanyFile(path).exists(AttachmentStore::sha256(content)));
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        QVERIFY(!AttachmentStore::ofCompanyFile(path).exists(AttachmentStore::sha256(content)));
    }

    void passwordsWaitForSignIn()
    {
        const QString path = newCompany();
        setPassword(path, QStringLiteral("yana.glavna"), chiefPassword);
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        QVERIFY(app.needsSignIn());
        QVERIFY(app.userName().isEmpty());
        QVERIFY(app.rights().isEmpty());
        QCOMPARE(app.noticeCount(), 0);
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("result");
        QTest::newRow("right password") << "yana.glavna" << chiefPassword << "";
        QTest::newRow("wrong password") << "yana.glavna" << "грешна-парола" << refusal;
        QTest::newRow("unknown login") << "nobody" << chiefPassword << refusal;
        QTest::newRow("empty") << "" << "" << refusal;
    }

    void signIn()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, result);
        const QString path = newCompany();
        setPassword(path, QStringLiteral("yana.glavna"), chiefPassword);
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        QSignalSpy session(&app, &AppController::sessionChanged);
        QSignalSpy documents(&app, &AppController::documentsChanged);
        QCOMPARE(app.signIn(login, password), result);
        if (result.isEmpty()) {
            QVERIFY(!app.needsSignIn());
            QCOMPARE(app.userName(), chief);
            QCOMPARE(app.rights().size(), access::catalogue().size());
            QVERIFY(!session.isEmpty());
            QCOMPARE(documents.size(), 1);
            QVERIFY(app.idleTimer()->isActive());
        } else {
            QVERIFY(app.needsSignIn());
            QVERIFY(app.rights().isEmpty());
            QVERIFY(session.isEmpty());
            QVERIFY(documents.isEmpty());
        }
    }

    void signInWithoutCompany()
    {
        AppController app(nullptr);
        QCOMPARE(app.signIn(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("Няма отворена фирма."));
        QVERIFY(!app.needsSignIn());
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("passwords");
        QTest::newRow("with passwords") << true;
        QTest::newRow("without passwords") << false;
    }

    void signOut()
    {
        QFETCH(bool, passwords);
        const QString path = newCompany();
        if (passwords)
            setPassword(path, QStringLiteral("yana.glavna"), chiefPassword);
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        if (passwords)
            QCOMPARE(app.signIn(QStringLiteral("yana.glavna"), chiefPassword), QString());
        QSignalSpy toasts(&app, &AppController::toastRequested);
        app.signOut();
        if (passwords) {
            QVERIFY(app.needsSignIn());
            QVERIFY(app.rights().isEmpty());
            QVERIFY(toasts.isEmpty());
            QCOMPARE(app.database()
                         ->scalar(QStringLiteral("SELECT user_name || '|' || action FROM audit_log ORDER BY id DESC LIMIT 1"))
                         .toString(),
                     chief + QStringLiteral("|Изход от програмата"));
        } else {
            QVERIFY(app.signedIn());
            QCOMPARE(lastToast(toasts).first,
                     QStringLiteral("Без пароли няма вход и изход. Задайте пароли във Файл › Потребители и права."));
        }
    }

    // A last company that no longer opens is offered only backups of its
    // own company: another company's file put among its backups under a
    // fitting, newer name is not offered, is refused when asked for, and
    // moves nothing; the company's own backup then restores it. The company
    // is known from the damaged file where it still reads, else from what
    // was recorded when it last opened or was last backed up.
    void lastCompanyTakesOnlyItsOwnBackups_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("file unreadable, the record speaks") << false;
        QTest::newRow("file refused at open, no record") << true;
    }
    void lastCompanyTakesOnlyItsOwnBackups()
    {
        QFETCH(bool, readable);
        const QString path = newCompany(QStringLiteral("last-%1").arg(readable ? "readable" : "unreadable"));
        const QString foreign = newCompany();
        exec(foreign, QStringLiteral("UPDATE company SET eik = '100000086', name = 'Бета ЕООД' WHERE id = 1"));
        QString own;
        {
            AppController app(nullptr);
            app.companiesDir = companiesDir();
            QVERIFY(app.openCompany(path, false));
            // Renamed, with its EIK entered, after it was opened: the backup
            // holds the company as it is now.
            app.database()->exec(QStringLiteral("UPDATE company SET name = 'Проба Нова ООД', eik = '831234563' WHERE id = 1"));
            QVERIFY(app.backupNow());
            const QList<BackupInfo> backups = CompanyRegistry(companiesDir()).backups(path);
            QCOMPARE(backups.size(), 1);
            own = backups.constFirst().path;
        }
        QCOMPARE(QSettings().value(QStringLiteral("lastCompany")).toString(), QFileInfo(path).absoluteFilePath());
        // Dated a day later, it would be the first one offered.
        const QString planted = CompanyRegistry(companiesDir()).backupsFolder() + QLatin1Char('/')
                                + QFileInfo(path).completeBaseName()
                                + QDateTime::currentDateTime().addDays(1).toString(QStringLiteral("-yyyyMMdd-HHmmss"))
                                + QStringLiteral(".bmk");
        QVERIFY(QFile::copy(foreign, planted));
        QCOMPARE(CompanyRegistry(companiesDir()).backups(path).size(), 2);
        if (readable) {
            exec(path, QStringLiteral("ALTER TABLE partners ADD COLUMN spy TEXT CHECK (spy IS NULL)"));
            QSettings().remove(QStringLiteral("lastCompanyIdentity"));
        } else {
            spoil(path);
        }
        const QByteArray damaged = test::fileDigest(path);
        const QStringList before = QDir(companiesDir()).entryList(QDir::Files);

        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(!app.openCompany(path, false));
        const QVariantList offered = app.startChoices().value(QStringLiteral("backups")).toList();
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.constFirst().toMap().value(QStringLiteral("path")).toString(), own);

        QSignalSpy toasts(&app, &AppController::toastRequested);
        QVERIFY(app.restoreLastCompany(planted));
        QVERIFY(app.waitForBeside(30000));
        const auto [text, error] = lastToast(toasts);
        QVERIFY(error);
        QVERIFY2(text.startsWith(QStringLiteral("Архивът не може да бъде използван: архивът е на друга фирма")),
                 qPrintable(text));
        QVERIFY(!app.hasCompany());
        QCOMPARE(test::fileDigest(path), damaged);
        QCOMPARE(QDir(companiesDir()).entryList(QDir::Files), before);

        QVERIFY(app.restoreLastCompany(own));
        QVERIFY(app.waitForBeside(30000));
        QVERIFY(app.hasCompany());
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString(),
                 QStringLiteral("Проба Нова ООД"));
    }

    // Where the last file's company is unknown (the file unreadable, nothing
    // recorded), its backups were offered none, and no other screen reaches
    // them while no company opens: each is now offered with the company it
    // holds, for the user to tell, and restores it; the file that did not
    // open stays beside it.
    void lastCompanyOfUnknownIdentityIsOfferedItsBackupsByName()
    {
        const QString path = newCompany(QStringLiteral("last-unknown"));
        BackupInfo own;
        {
            AppController app(nullptr);
            app.companiesDir = companiesDir();
            QVERIFY(app.openCompany(path, false));
            app.database()->exec(QStringLiteral("UPDATE company SET name = 'Проба Нова ООД', eik = '831234563' WHERE id = 1"));
            QVERIFY(app.backupNow());
            own = CompanyRegistry(companiesDir()).backups(path).constFirst();
        }
        QSettings().remove(QStringLiteral("lastCompanyIdentity"));
        spoil(path);
        const QByteArray damaged = test::fileDigest(path);
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(!app.openCompany(path, false));
        const QVariantList offered = app.startChoices().value(QStringLiteral("backups")).toList();
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.constFirst().toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Архив от %1 на „Проба Нова ООД“ (ЕИК 831234563)")
                     .arg(own.time.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        QVERIFY(app.restoreLastCompany(own.path));
        QVERIFY(app.waitForBeside(30000));
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString(),
                 QStringLiteral("Проба Нова ООД"));
        const QStringList kept =
            QDir(companiesDir()).entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(test::fileDigest(QDir(companiesDir()).filePath(kept.constFirst())), damaged);
    }

    // The start screen's restore of the last company once copied its file
    // alone: where the disk had lost the company's attachments with it,
    // the restored company found none of them. The backup's attachments
    // come with it, and the store the company had stays beside the file
    // that did not open.
    void lastCompanyComesBackWithItsAttachments()
    {
        const QString path = newCompany(QStringLiteral("last-files"));
        const QByteArray content("договор за наем 2026");
        QString own;
        qint64 fileId = 0;
        {
            AppController app(nullptr);
            app.companiesDir = companiesDir();
            QVERIFY(app.openCompany(path, false));
            const IdResult file =
                AttachmentService(*app.database(), chief).addToInbox(QStringLiteral("договор.txt"), content, QString());
            QVERIFY2(file.ok(), qPrintable(file.error));
            fileId = file.id;
            QVERIFY(app.backupNow());
            own = CompanyRegistry(companiesDir()).backups(path).constFirst().path;
        }
        const QString store = AttachmentStore::pathFor(path);
        spoil(path);
        spoil(store);
        const QByteArray lostStore = test::fileDigest(store);
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(!app.openCompany(path, false));
        QVERIFY(app.restoreLastCompany(own));
        QVERIFY(app.waitForBeside(30000));
        QCOMPARE(AttachmentService(*app.database(), chief).content(fileId), std::optional<QByteArray>(content));
        const QStringList keptStores = QDir(companiesDir()).entryList(
            {QFileInfo(path).fileName() + QStringLiteral(".damaged-*-files")}, QDir::Files);
        QCOMPARE(keptStores.size(), 1);
        QCOMPARE(test::fileDigest(QDir(companiesDir()).filePath(keptStores.constFirst())), lostStore);
    }

    // The idle timer signs out only a company that has passwords and its
    // setting "auto_signout" on.
    void idleSignOut_data()
    {
        QTest::addColumn<bool>("passwords");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("passwords, on") << true << "1" << true;
        QTest::newRow("passwords, off") << true << "0" << false;
        QTest::newRow("no passwords, on") << false << "1" << false;
    }

    void idleSignOut()
    {
        QFETCH(bool, passwords);
        QFETCH(QString, setting);
        QFETCH(bool, signedOut);
        const QString path = newCompany();
        if (passwords)
            setPassword(path, QStringLiteral("yana.glavna"), chiefPassword);
        exec(path, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('auto_signout', ?)"), {setting});
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        if (passwords)
            QCOMPARE(app.signIn(QStringLiteral("yana.glavna"), chiefPassword), QString());
        QCOMPARE(app.idleTimer()->interval(), 900000);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        // What the timer does when it runs out.
        app.idleTimeout();
        QCOMPARE(app.needsSignIn(), signedOut);
        if (signedOut)
            QCOMPARE(lastToast(toasts).first, QStringLiteral("Изход след 15 минути без действие."));
        else
            QVERIFY(toasts.isEmpty());
    }

    void inputRestartsIdleTimer_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("mouse move") << int(QEvent::MouseMove) << true;
        QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("key press") << int(QEvent::KeyPress) << true;
        QTest::newRow("wheel") << int(QEvent::Wheel) << true;
        QTest::newRow("key release") << int(QEvent::KeyRelease) << false;
    }

    void inputRestartsIdleTimer()
    {
        QFETCH(int, type);
        QFETCH(bool, restarts);
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        app.idleTimer()->stop();
        QEvent event(static_cast<QEvent::Type>(type));
        QVERIFY(!app.eventFilter(qApp, &event));
        QCOMPARE(app.idleTimer()->isActive(), restarts);
    }

    void rightsFollowTheRole()
    {
        const QString path = newCompany();
        exec(path, QStringLiteral("INSERT INTO roles (code, name, note, builtin) VALUES ('buyer', 'Снабдител', '', 0)"));
        exec(path, QStringLiteral("INSERT INTO role_rights (role_code, right_key) VALUES ('buyer', 'buy.enter')"));
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        QVERIFY(app.canClose());
        QVERIFY(app.canAdmin());
        QSignalSpy session(&app, &AppController::sessionChanged);
        app.updateRights();
        QVERIFY(session.isEmpty());

        app.database()->exec(QStringLiteral("UPDATE users SET role = 'buyer' WHERE login = 'yana.glavna'"));
        app.updateRights();
        QCOMPARE(session.size(), 1);
        QCOMPARE(app.rights(), QStringList{QStringLiteral("buy.enter")});
        QVERIFY(app.canEdit());
        QVERIFY(!app.canClose());
        QVERIFY(!app.canAdmin());
        QVERIFY(app.can(QStringLiteral("buy.enter")));
        QVERIFY(!app.can(QStringLiteral("Buy.enter")));
    }

    void switchToSameFile_data()
    {
        QTest::addColumn<bool>("otherSpelling");
        QTest::newRow("same path") << false;
        QTest::newRow("other spelling") << true;
    }

    void switchToSameFile()
    {
        QFETCH(bool, otherSpelling);
        const QString path = newCompany();
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(path, false));
        app.rememberUndo(QStringLiteral("draft"), 5, QStringLiteral("МО 5"));
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QSignalSpy changed(&app, &AppController::companyChanged);
        const QFileInfo info(path);
        QVERIFY(app.switchCompany(otherSpelling ? info.absolutePath() + QStringLiteral("/../companies/./") + info.fileName()
                                                : path));
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Фирмата вече е отворена."), false));
        QVERIFY(changed.isEmpty());
        QCOMPARE(app.undoLabel(), QStringLiteral("МО 5"));
    }

    void switchToAnotherCompany()
    {
        const QString first = newCompany();
        const QString second = newCompany();
        exec(second, QStringLiteral("UPDATE company SET name = 'Втора ЕООД' WHERE id = 1"));
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(first, false));
        app.mailPassword = QStringLiteral("secret");
        app.rememberUndo(QStringLiteral("posted"), 7, QStringLiteral("Ф 7"));
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QSignalSpy documents(&app, &AppController::documentsChanged);
        QVERIFY(app.switchCompany(second));
        QCOMPARE(app.companyName(), QStringLiteral("Втора ЕООД"));
        QCOMPARE(app.companyTitle(), QStringLiteral("Втора ЕООД"));
        QCOMPARE(app.companyFile(), QFileInfo(second).fileName());
        QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Отворена е фирма Втора ЕООД."), false));
        QCOMPARE(documents.size(), 1);
        QVERIFY(app.undoLabel().isEmpty());
        QVERIFY(app.mailPassword.isEmpty());
        QCOMPARE(QSettings().value(QStringLiteral("lastCompany")).toString(), QFileInfo(second).absoluteFilePath());

        // Beside another file of the same name (a copy opened from a sealed
        // backup), the title names the file.
        const QString copy = newCompany();
        exec(copy, QStringLiteral("UPDATE company SET name = 'Втора ЕООД' WHERE id = 1"));
        QVERIFY(app.switchCompany(copy));
        QCOMPARE(app.companyName(), QStringLiteral("Втора ЕООД"));
        QCOMPARE(app.companyTitle(), QStringLiteral("Втора ЕООД · ") + QFileInfo(copy).completeBaseName());
    }

    // A switch that cannot open the new file leaves the open company open,
    // with its user; a missing file is never created.
    void failedSwitchKeepsTheCompany_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << "missing" << "Файлът %1 не съществува.";
        QTest::newRow("missing folder") << "missing folder" << "Файлът %1 не е в папката на фирмите.";
        QTest::newRow("not a database") << "garbage" << "";
        QTest::newRow("no company") << "empty company file" << "Файлът не съдържа фирма.";
        QTest::newRow("outside the companies folder") << "outside" << "Файлът %1 не е в папката на фирмите.";
        QTest::newRow("a link to a file outside") << "link" << "Файлът %1 не е в папката на фирмите.";
    }

    void failedSwitchKeepsTheCompany()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        const QString open = newCompany();
        QString target = QDir(companiesDir()).filePath(QStringLiteral("%1.bmk").arg(++fixture.copies));
        if (kind == QLatin1String("missing folder"))
            target = QDir(companiesDir()).filePath(QStringLiteral("no/such/folder/x.bmk"));
        QDir().mkpath(fixture.dir.filePath(QStringLiteral("other")));
        if (kind == QLatin1String("outside")) {
            target = fixture.copy(fixture.dir.filePath(QStringLiteral("other")));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(fixture.copy(fixture.dir.filePath(QStringLiteral("other"))), target));
        } else if (kind == QLatin1String("garbage")) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (kind == QLatin1String("empty company file")) {
            Database::open(target);
        }
        const QByteArray before = test::fileDigest(target);

        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(open, false));
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QVERIFY(!app.switchCompany(target));
        QVERIFY(app.hasCompany());
        QCOMPARE(app.companyName(), QStringLiteral("Проба ООД"));
        QCOMPARE(app.userName(), chief);
        QVERIFY(app.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM company")).toInt() == 1);
        QVERIFY(!app.lastError().isEmpty());
        if (!error.isEmpty())
            QVERIFY2(app.lastError().endsWith(error.arg(QDir::toNativeSeparators(target))), qPrintable(app.lastError()));
        QCOMPARE(lastToast(toasts),
                 qMakePair(QStringLiteral("Фирмата не може да бъде отворена: %1").arg(app.lastError()), true));
        if (kind.startsWith(QLatin1String("missing")))
            QVERIFY(!QFile::exists(target));
        // A file outside is not even opened: opening would upgrade it.
        if (kind == QLatin1String("garbage") || kind == QLatin1String("outside"))
            QCOMPARE(test::fileDigest(target), before);
    }

    void openWithoutCompanyLeavesNoneOpen()
    {
        AppController app(nullptr);
        const QString missing = fixture.dir.filePath(QStringLiteral("nothing-here.bmk"));
        QVERIFY(!app.openCompany(missing, false));
        QVERIFY(!app.hasCompany());
        QVERIFY(!app.needsSignIn());
        QVERIFY(!QFile::exists(missing));
        QCOMPARE(app.periodLabel(), QDate::currentDate().toString(QStringLiteral("MM.yyyy")));
    }

    void firstStartCreatesTheCompany()
    {
        AppController app(nullptr);
        const QString path = fixture.dir.filePath(QStringLiteral("fresh/companies/start.bmk"));
        QVERIFY(app.openCompany(path, true));
        QCOMPARE(app.companyName(), QStringLiteral("Зизедар Трейд ЕООД"));
        // The demo company's chief accountant has no password and signs in by herself.
        QCOMPARE(app.userName(), QStringLiteral("Мария Петрова Иванова"));
        QCOMPARE(app.userRoleName(), QStringLiteral("Главен счетоводител"));
        QVERIFY(!app.needsSignIn());
        // A second opening finds the company and adds nothing.
        AppController again(nullptr);
        QVERIFY(again.openCompany(path, true));
        QCOMPARE(again.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 3);
    }

    void upgradedFileIsAudited()
    {
        const QString path = fixture.dir.filePath(QStringLiteral("old/older.bmk"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const int latest = Database::latestSchemaVersion();
        test::buildFileAtVersion(path, latest - 1);
        {
            Database db(QStringLiteral("seed-old"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            db.exec(QStringLiteral("INSERT INTO company (id, name) VALUES (1, 'Стара ООД')"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed-old"));
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        const QString copy = QFileInfo(app.database()->backupPath).fileName();
        QVERIFY(!copy.isEmpty());
        QCOMPARE(app.database()
                     ->scalar(QStringLiteral("SELECT user_name || '|' || action FROM audit_log WHERE user_name = 'Brinmark'"))
                     .toString(),
                 QStringLiteral("Brinmark|Данните са обновени от схема %1 до %2; копие отпреди обновяването: %3")
                     .arg(latest - 1)
                     .arg(latest)
                     .arg(copy));
    }

    // A company file the user may not change opens to be viewed: its data,
    // the rights of seeing only, and nothing written, not even a sign-in.
    // An older file, which would need upgrading, is refused with the reason.
    void readOnlyFileOpensForViewing_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("older");
        QTest::newRow("file") << true << false;
        QTest::newRow("file and folder") << false << false;
        QTest::newRow("older file") << false << true;
    }

    void readOnlyFileOpensForViewing()
    {
        QFETCH(bool, folderWritable);
        QFETCH(bool, older);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("viewed.bmk"));
        if (older) {
            test::buildFileAtVersion(path, Database::latestSchemaVersion() - 1);
        } else {
            QVERIFY(QFile::copy(newCompany(), path));
            setPassword(path, QStringLiteral("yana.glavna"), chiefPassword);
            const std::unique_ptr<Database> db = Database::open(path);
            test::seedChart(*db);
            const QString day = QDate::currentDate().toString(Qt::ISODate);
            test::loadLedger(*db, day + QStringLiteral(" МО 411/702 10,00 Клиент ООД\n") + day
                                      + QStringLiteral(" МО 411/702 20,00 Клиент ООД\n") + day
                                      + QStringLiteral(" МО 411/702 30,00 Друг ООД\n"));
            for (int i = 0; i < 2; ++i)
                db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, ?)"),
                         {day, QStringLiteral("Напомняне %1").arg(i)});
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        // Run as a user other than the file's owner: root may write anything.
        const bool root = geteuid() == 0;
        QVERIFY(::chmod(QFile::encodeName(path).constData(), root ? 0644 : 0444) == 0);
        const mode_t folderMode = folderWritable ? 0777 : (root ? 0755 : 0555);
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), folderMode) == 0);
        if (root)
            QVERIFY(seteuid(65534) == 0);
        auto restore = qScopeGuard([&] {
            if (root)
                QVERIFY(seteuid(0) == 0);
            ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
        });
        QVERIFY(!Database::canWrite(path));

        {
            AppController app(nullptr);
            QSignalSpy toasts(&app, &AppController::toastRequested);
            if (older) {
                QVERIFY(!app.openCompany(path, false));
                QVERIFY2(app.lastError().contains(QStringLiteral("по-стара версия")), qPrintable(app.lastError()));
                QVERIFY(!app.database());
            } else {
                QVERIFY2(app.openCompany(path, false), qPrintable(app.lastError()));
                QVERIFY(app.readOnly());
                QVERIFY(test::lastToast(toasts).first.contains(QStringLiteral("само за преглед")));
                QVERIFY(app.needsSignIn());
                QCOMPARE(app.signIn(QStringLiteral("yana.glavna"), chiefPassword), QString());
                QVERIFY(app.rights().contains(QStringLiteral("ops.view")));
                QVERIFY(app.rights().contains(QStringLiteral("admin.audit")));
                for (const QString &right : app.rights())
                    QVERIFY2(right.endsWith(QLatin1String(".view")) || right == QLatin1String("admin.audit"),
                             qPrintable(right));
                QCOMPARE(access::denied(*app.database(), app.userName(), QStringLiteral("ops.enter")),
                         QStringLiteral("Фирмата е отворена само за преглед: файлът ѝ е само за четене."));
                QVERIFY(!CompanyService(*app.database()).info().name.isEmpty());
                // The notices are counted beside the window the way the
                // window reads the file: the same count as its own, with
                // the disk's notice where this machine gives it.
                QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot count the notices")));
                QTRY_VERIFY(!app.noticesCounting());
                QCoreApplication::processEvents();
                const int ownCount = NotificationService(*app.database(), app.userName()).count(QDate::currentDate());
                QVERIFY(ownCount >= 2);
                QVERIFY2(app.noticeCount() == ownCount || app.noticeCount() == ownCount + 1,
                         qPrintable(QStringLiteral("%1 / %2").arg(app.noticeCount()).arg(ownCount)));
                {
                    // The journal searches the file beside the window the
                    // way the window reads it.
                    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot search the journal")));
                    const int page = JournalModel::firstPage();
                    JournalModel::setFirstPage(1);
                    const auto pageBack = qScopeGuard([page] { JournalModel::setFirstPage(page); });
                    JournalModel journal;
                    QCOMPARE(journal.documentCount(), 1);
                    journal.setFilter(QStringLiteral("Друг"));
                    QVERIFY(journal.searching());
                    QTRY_VERIFY(!journal.searching());
                    QCOMPARE(journal.documentCount(), 1);
                    QCOMPARE(journal.data(journal.index(0), Qt::UserRole + 1 + int(views::JournalRole::Partner)).toString(),
                             QStringLiteral("Друг ООД"));
                }
                app.signOut();
                QVERIFY(app.needsSignIn());
            }
        }
        restore.dismiss();
        if (root)
            QVERIFY(seteuid(0) == 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("backups"))));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
    }

    void lastCompanyFile_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("inside") << "companies/last.bmk" << true;
        QTest::newRow("sibling folder") << "companies2/last.bmk" << false;
        QTest::newRow("missing") << "companies/gone.bmk" << false;
        QTest::newRow("out through ..") << "companies/../companies2/last.bmk" << false;
        QTest::newRow("empty") << "" << false;
    }

    void lastCompanyFile()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        QTemporaryDir data;
        QDir(data.path()).mkpath(QStringLiteral("companies"));
        QDir(data.path()).mkpath(QStringLiteral("companies2"));
        for (const char *file : {"companies/last.bmk", "companies2/last.bmk"}) {
            QFile f(data.filePath(QString::fromLatin1(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString full = stored.isEmpty() ? QString() : data.filePath(stored);
        QSettings().setValue(QStringLiteral("lastCompany"), full);
        QCOMPARE(AppController::lastCompanyFile(data.filePath(QStringLiteral("companies"))),
                 accepted ? full : QString());
    }

    // Nothing of the previous company or user outlives a switch, a sign-in
    // or a sign-out, although the notices are counted at most every 20 s.
    void figuresClearedOnSwitchAndSession()
    {
        const QString busy = newCompany();
        const QString quiet = newCompany();
        const QString today = isoDate(QDate::currentDate());
        for (int i = 0; i < 3; ++i)
            exec(busy, QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, ?)"),
                 {today, QStringLiteral("Напомняне %1").arg(i)});
        setPassword(quiet, QStringLiteral("yana.glavna"), chiefPassword);
        const auto countOf = [](const QString &path) {
            auto db = Database::open(path);
            return NotificationService(*db, QString()).count(QDate::currentDate());
        };

        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(busy, false));
        const int busyCount = countOf(busy);
        QVERIFY(busyCount >= 3);
        // Counted beside the window: the count comes a moment later.
        QTRY_COMPARE(app.noticeCount(), busyCount);

        QVERIFY(app.switchCompany(quiet));
        QCOMPARE(app.noticeCount(), 0); // nobody signed in yet
        QCOMPARE(app.signIn(QStringLiteral("yana.glavna"), chiefPassword), QString());
        QTRY_COMPARE(app.noticeCount(), countOf(quiet));

        app.database()->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, 'Ново')"), {today});
        app.refresh(); // within 20 s: the count stands
        QCOMPARE(app.noticeCount(), countOf(quiet) - 1);
        app.signOut();
        QCOMPARE(app.noticeCount(), 0);
        QCOMPARE(app.signIn(QStringLiteral("yana.glavna"), chiefPassword), QString());
        QTRY_COMPARE(app.noticeCount(), countOf(quiet));
    }

    // A reminder marked done or added on the notices page changes
    // "Известия: N" at once, not at the next count of the 20 s.
    void noticeCountFollowsTheNoticesPage_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("change");
        QTest::newRow("marked done") << "done" << -1;
        QTest::newRow("added for today") << "add" << 1;
    }
    void noticeCountFollowsTheNoticesPage()
    {
        QFETCH(QString, step);
        QFETCH(int, change);
        const QString path = newCompany();
        const QString today = isoDate(QDate::currentDate());
        exec(path, QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, 'Платежно за ДДС'), (?, 'Наем')"),
             {today, today});
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(path, false));
        QTRY_VERIFY(!app.noticesCounting());
        const int before = app.noticeCount();
        QVERIFY(before >= 2);

        TableModel notices;
        notices.setView(QStringLiteral("file.nt"));
        if (step == QLatin1String("done")) {
            int row = 0;
            while (row < notices.rowCount() && !notices.rowKey(row).startsWith(QLatin1String("reminder:done:")))
                ++row;
            QVERIFY(row < notices.rowCount());
            notices.activate(row);
        } else {
            Forms forms;
            const QVariantMap answer =
                forms.submit(QStringLiteral("reminder:new"),
                             {{QStringLiteral("date"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))},
                              {QStringLiteral("text"), QStringLiteral("Декларация")}});
            QCOMPARE(answer.value(QStringLiteral("error")).toString(), QString());
        }
        QTRY_COMPARE(app.noticeCount(), before + change);
    }

    // The notices are counted beside the window, with a connection of their
    // own; a count of the company left behind never reaches the status bar.
    void noticesCountedBesideTheWindow()
    {
        const QString busy = newCompany();
        const QString other = newCompany();
        for (int i = 0; i < 3; ++i)
            exec(busy, QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, ?)"),
                 {isoDate(QDate::currentDate()), QStringLiteral("Напомняне %1").arg(i)});
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(busy, false));
        QVERIFY(app.noticesCounting());
        QCOMPARE(app.noticeCount(), 0);
        QVERIFY(app.switchCompany(other));
        QTRY_VERIFY(!app.noticesCounting());
        QCoreApplication::processEvents();
        auto db = Database::open(other);
        QCOMPARE(app.noticeCount(), NotificationService(*db, QString()).count(QDate::currentDate()));
        QVERIFY(app.noticeCount() < 3);
    }

    // Switching company closes the journal's search connection first: the
    // file left behind keeps no log or index beside it.
    void aSwitchLeavesNoSideFiles()
    {
        const QString left = newCompany();
        const QString other = newCompany();
        {
            const std::unique_ptr<Database> db = Database::open(left);
            test::seedChart(*db);
            const QString day = QDate::currentDate().toString(Qt::ISODate);
            test::loadLedger(*db, day + QStringLiteral(" МО 411/702 10,00 Друг ООД\n") + day
                                      + QStringLiteral(" МО 411/702 20,00 Клиент ООД\n"));
        }
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(left, false));
        {
            // A page of one document: the text needs a reading of its own.
            const int page = JournalModel::firstPage();
            JournalModel::setFirstPage(1);
            const auto pageBack = qScopeGuard([page] { JournalModel::setFirstPage(page); });
            JournalModel journal;
            journal.setFilter(QStringLiteral("клиент"));
            QVERIFY(journal.searching());
            QTRY_VERIFY(!journal.searching());
            QCOMPARE(journal.documentCount(), 1);
            QVERIFY(QFile::exists(left + QStringLiteral("-wal")));
            QVERIFY(app.switchCompany(other));
            QVERIFY(!QFile::exists(left + QStringLiteral("-wal")));
            QVERIFY(!QFile::exists(left + QStringLiteral("-shm")));
        }
    }

    void statusFigures()
    {
        const QString path = newCompany();
        const QDate first(QDate::currentDate().year(), 1, 1);
        {
            auto db = Database::open(path);
            test::loadLedger(*db, QStringLiteral("%1 МО 411/702 100,00\n+ 411/4532 20,00").arg(isoDate(first.addDays(4))));
            db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('show_bgn', '1')"));
        }
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        QCOMPARE(app.periodLabel(), first.toString(QStringLiteral("MM.yyyy")));
        QCOMPARE(app.periodStart, first);
        QVERIFY(!app.periodLocked());
        QCOMPARE(app.turnoverDebit(), QStringLiteral("120,00"));
        QCOMPARE(app.turnoverCredit(), QStringLiteral("120,00"));
        QCOMPARE(app.difference(), QStringLiteral("0,00"));
        QVERIFY(app.showBgn());
        QCOMPARE(app.turnoverBgn(), QStringLiteral("234,70"));
    }

    // An accountant who starts mid-year opens September's ledgers, return
    // and payroll while January is still open; no month is closed for it,
    // and the chosen month goes with the company.
    void chosenMonthOpensItsScreens()
    {
        const QString path = newCompany();
        const int year = QDate::currentDate().year();
        const QString september = QStringLiteral("09.%1").arg(year);
        AppController app(nullptr);
        app.companiesDir = companiesDir();
        QVERIFY(app.openCompany(path, false));
        QCOMPARE(app.periodLabel(), QStringLiteral("01.%1").arg(year));
        TableModel purchases;
        purchases.setView(QStringLiteral("vat.p"));
        TableModel vatReturn;
        vatReturn.setView(QStringLiteral("vat.d"));
        TableModel payroll;
        payroll.setView(QStringLiteral("hr.v"));
        QCOMPARE(app.choosePeriod(september), QString());
        QCOMPARE(app.periodLabel(), september);
        QCOMPARE(app.periodStart, QDate(year, 9, 1));
        QVERIFY2(purchases.subtitle().startsWith(QStringLiteral("данъчен период ") + september),
                 qPrintable(purchases.subtitle()));
        QVERIFY2(vatReturn.subtitle().startsWith(QStringLiteral("данъчен период ") + september),
                 qPrintable(vatReturn.subtitle()));
        QVERIFY2(payroll.subtitle().startsWith(QStringLiteral("септември %1").arg(year)),
                 qPrintable(payroll.title() + QLatin1Char('|') + payroll.subtitle()));
        auto db = Database::open(path);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM periods WHERE status = 'closed'")).toInt(), 0);

        QCOMPARE(app.choosePeriod(QStringLiteral("13.%1").arg(year)),
                 QStringLiteral("Въведете месеца като мм.гггг, например 09.2026."));
        QCOMPARE(app.choosePeriod(QStringLiteral("09.%1").arg(year + 5)),
                 QStringLiteral("Фирмата няма отчетен период 09.%1.").arg(year + 5));
        QCOMPARE(app.periodLabel(), september);
        QCOMPARE(app.choosePeriod(QString()), QString());
        QCOMPARE(app.periodLabel(), QStringLiteral("01.%1").arg(year));
        QCOMPARE(app.choosePeriod(september), QString());
        const QString other = newCompany();
        QVERIFY(app.switchCompany(other));
        QCOMPARE(app.periodLabel(), QStringLiteral("01.%1").arg(year));

        // The chosen month closed from the checklist gives way to the next
        // open month, where the next document goes; a closed month chosen
        // to be looked at stays.
        const QString january = QStringLiteral("01.%1").arg(year);
        QCOMPARE(app.choosePeriod(january), QString());
        {
            auto company = Database::open(other);
            const IdResult closed = PeriodService(*company, app.userName()).close(year, 1);
            QVERIFY2(closed.ok(), qPrintable(closed.error));
        }
        app.documentsModified();
        QCOMPARE(app.periodLabel(), QStringLiteral("02.%1").arg(year));
        QVERIFY(!app.periodLocked());
        QCOMPARE(app.choosePeriod(january), QString());
        QCOMPARE(app.periodLabel(), january);
        QVERIFY(app.periodLocked());
        app.documentsModified();
        QCOMPARE(app.periodLabel(), january);
    }

    // At start the period's turnovers, which read the whole month, wait for
    // the window's first frame; the other figures are there at once, and
    // once released the status bar shows what it shows without the wait.
    void yearFiguresWaitForTheFrame()
    {
        const QString path = newCompany();
        const QDate first(QDate::currentDate().year(), 1, 1);
        {
            auto db = Database::open(path);
            test::loadLedger(*db, QStringLiteral("%1 МО 411/702 100,00\n+ 411/4532 20,00").arg(isoDate(first.addDays(4))));
            db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('show_bgn', '1')"));
        }
        AppController app(nullptr);
        app.holdUntilFirstFrame();
        QVERIFY(app.openCompany(path, false));
        QCOMPARE(app.periodLabel(), first.toString(QStringLiteral("MM.yyyy")));
        QCOMPARE(app.turnoverDebit(), QStringLiteral("…"));
        QCOMPARE(app.turnoverBgn(), QStringLiteral("…"));
        QVERIFY(app.showBgn());
        QSignalSpy changed(&app, &AppController::dataChanged);
        app.releaseAfterFirstFrame();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(app.turnoverDebit(), QStringLiteral("120,00"));
        QCOMPARE(app.turnoverCredit(), QStringLiteral("120,00"));
        QCOMPARE(app.turnoverBgn(), QStringLiteral("234,70"));
        QCOMPARE(app.difference(), QStringLiteral("0,00"));
        // Released once: later refreshes read them as always.
        app.releaseAfterFirstFrame();
        QCOMPARE(changed.count(), 1);
        app.refresh();
        QCOMPARE(app.turnoverDebit(), QStringLiteral("120,00"));
    }

    // An amount whose value in leva does not fit: the figures that could be
    // computed stand, nothing escapes refresh.
    void refreshSurvivesOverflow()
    {
        const QString path = newCompany();
        const QDate first(QDate::currentDate().year(), 1, 1);
        {
            auto db = Database::open(path);
            test::loadLedger(*db, QStringLiteral("%1 МО 411/702 60000000000000000,00").arg(isoDate(first.addDays(4))));
        }
        AppController app(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot read totals: ")));
        QVERIFY(app.openCompany(path, false));
        QCOMPARE(app.turnoverDebit(), Money{6000000000000000000LL}.toString());
        QCOMPARE(app.turnoverBgn(), QStringLiteral("0,00"));
    }

    void guardTurnsExceptionsIntoToasts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("data layer") << 0 << "Файлът е зает.";
        QTest::newRow("overflow") << 1 << "Сумата е извън допустимия обхват. Действието не е извършено.";
        QTest::newRow("other") << 2 << "Действието не е извършено поради вътрешна грешка.";
    }

    void guardTurnsExceptionsIntoToasts()
    {
        QFETCH(int, kind);
        QFETCH(QString, toast);
        AppController app(nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Action failed")));
        const bool result = guarded(app, false, [&]() -> bool {
            if (kind == 0)
                throw DbError(QStringLiteral("Файлът е зает."));
            if (kind == 1)
                throw std::overflow_error("Money multiplication overflow");
            throw std::runtime_error("boom");
        });
        QVERIFY(!result);
        QCOMPARE(lastToast(toasts), qMakePair(toast, true));
        QCOMPARE(guarded(app, 0, [] { return 7; }), 7);
    }

    // The licence texts are written into a folder only this user can enter,
    // never under a fixed name of the shared temporary folder.
    void openLicense_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("written");
        QTest::newRow("markdown list") << "THIRD-PARTY.md" << "THIRD-PARTY.txt";
        QTest::newRow("font licence") << "OFL-1.1.txt" << "OFL-1.1.txt";
        QTest::newRow("folder part dropped") << "../../etc/LGPL-3.0.txt" << "LGPL-3.0.txt";
        QTest::newRow("unknown") << "passwd" << "";
    }

    void openLicense()
    {
        QFETCH(QString, file);
        QFETCH(QString, written);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        AppController app(nullptr);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const bool ok = app.openLicense(file);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (written.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(lastToast(toasts), qMakePair(QStringLiteral("Лицензът не е намерен."), true));
            QVERIFY(catcher.urls.isEmpty());
            return;
        }
        QVERIFY(ok);
        QCOMPARE(catcher.urls.size(), 1);
        const QFileInfo target(catcher.urls.constFirst().toLocalFile());
        QCOMPARE(target.fileName(), written);
        QFile resource(QStringLiteral(":/licenses/") + QFileInfo(file).fileName());
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QCOMPARE(test::fileDigest(target.absoluteFilePath()),
                 QCryptographicHash::hash(resource.readAll(), QCryptographicHash::Sha256));
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        for (const QString &folder : {target.absolutePath(), QFileInfo(target.absolutePath()).absolutePath()}) {
            const QFile::Permissions p = QFileInfo(folder).permissions();
            QVERIFY2((p & ownerOnly) == ownerOnly && (p & others) == 0, qPrintable(folder));
        }
        QVERIFY(QFileInfo(target.absolutePath()).absolutePath() != QDir::tempPath());
    }

    void accessibility_data()
    {
        QTest::addColumn<bool>("contrast");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("stored");
        QTest::newRow("120 not offered") << true << 120 << 100;
        QTest::newRow("130") << false << 130 << 130;
        QTest::newRow("150") << true << 150 << 150;
    }

    void accessibility()
    {
        QFETCH(bool, contrast);
        QFETCH(int, zoom);
        AppController app(nullptr);
        QSignalSpy changed(&app, &AppController::accessibilityChanged);
        app.setAccessibility(contrast, zoom);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(app.highContrast(), contrast);
        QTEST(app.zoom(), "stored");
        QTEST(QSettings().value(QStringLiteral("ui/zoom")).toInt(), "stored");
    }

    void instanceIsTheFirstController()
    {
        QVERIFY(!AppController::instance());
        {
            AppController first(nullptr);
            AppController second(nullptr);
            QCOMPARE(AppController::instance(), &first);
            QCOMPARE(AppController::create(nullptr, nullptr), &first);
        }
        QVERIFY(!AppController::instance());
    }
    // The manual: a page titled for the browser's tab, its eighteen sections,
    // the table of keys with thin grey borders, and the same page each time.
    void manualPage()
    {
        const QString page = manual::html();
        QVERIFY(page.contains(QStringLiteral("<head><title>Brinmark: ръководство за потребителя</title><style>")));
        QVERIFY(page.contains(QStringLiteral("td, th { border: 1px solid #bbb;")));
        QVERIFY(page.contains(QStringLiteral("<table")));
        QVERIFY(page.contains(QStringLiteral("Ctrl+K")));
        QTextDocument document;
        document.setHtml(page);
        int sections = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().headingLevel() == 2)
                ++sections;
        }
        QCOMPARE(sections, 18);
        QCOMPARE(document.metaInformation(QTextDocument::DocumentTitle),
                 QStringLiteral("Brinmark: ръководство за потребителя"));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("deep/er/rukovodstvo.html"));
        QVERIFY(manual::write(path));
        QFile first(path);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray once = first.readAll();
        first.close();
        QVERIFY(manual::write(path));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), once);
        QCOMPARE(QString::fromUtf8(once), page);
        // A folder that cannot be made: nothing is written, the answer says so.
        QFile blocker(folder.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!manual::write(folder.filePath(QStringLiteral("file/x.html"))));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestAppController)
#include "tst_app_controller.moc"
