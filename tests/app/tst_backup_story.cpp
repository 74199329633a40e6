#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "TestSupport.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace tolmo;
using test::buttonOf;
using test::inputOf;

QStringList storyWarnings;
QtMessageHandler previousHandler = nullptr;

void collectStoryWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        storyWarnings << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The accountant's story in the real window, offscreen, with clicks: a
// backup on demand and the restore from it on the backups page; another
// company opened from the companies page, and back.
class TestBackupStory : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    int folders = 0;

    void openWindow(const QString &companies, const QString &path, const QString &tab)
    {
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companies;
        QVERIFY(app->openCompany(path, false));
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->setInitialProperties({{QStringLiteral("initialTab"), tab}});
        engine->load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void closeWindow()
    {
        engine.reset();
        app.reset();
        window = nullptr;
    }
    void go(const QString &target)
    {
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, target));
        QVERIFY2(test::drawnOnceReady(window, [&] { return window->property("contentKey").toString() == target; }), qPrintable(target));
    }
    QQuickItem *backstage() const { return window->findChild<QQuickItem *>(QStringLiteral("backstage")); }
    QQuickItem *confirmContent() const
    {
        QObject *confirm = window->findChild<QObject *>(QStringLiteral("confirm"));
        return confirm ? confirm->property("contentItem").value<QQuickItem *>() : nullptr;
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void typeText(const QString &text) { test::typeText(window, text); }
    QString companiesFolder() { return fixture.dir.filePath(QStringLiteral("story-%1").arg(++folders)); }
    void shoot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
        previousHandler = qInstallMessageHandler(collectStoryWarnings);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        QVERIFY2(storyWarnings.isEmpty(), qPrintable(storyWarnings.join(QLatin1Char('\n'))));
    }
    void cleanup() { closeWindow(); }

    void backupNowAndRestore()
    {
        const QString companies = companiesFolder();
        const QString path = fixture.copy(companies, QStringLiteral("proba"));
        openWindow(companies, path, QStringLiteral("file.bak"));
        QVERIFY(backstage()->isVisible());

        click(buttonOf(backstage(), QStringLiteral("Архивирай сега")));
        const CompanyRegistry registry(companies);
        QTRY_COMPARE(registry.backups(path).size(), 1);

        // A change made after the backup, which the restore takes back.
        app->database()->exec(QStringLiteral("INSERT INTO partners (name) VALUES ('След архива')"));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM partners WHERE name = 'След архива'")).toInt(), 1);
        test::waitForNextSecond(); // the safety copy gets a second of its own

        QQuickItem *restore = nullptr;
        QTRY_VERIFY((restore = buttonOf(backstage(), QStringLiteral("Възстанови"))) != nullptr);
        shoot(QStringLiteral("story-file-bak.png"));
        click(restore);
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY((confirm = buttonOf(confirmContent(), QStringLiteral("Възстанови"))) != nullptr);
        click(confirm);
        QTRY_VERIFY(app->database()
                    && app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM partners WHERE name = 'След архива'")).toInt()
                        == 0);
        // The state before the restore is kept as a backup of its own.
        QTRY_COMPARE(registry.backups(path).size(), 2);
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                     .toString()
                     .left(21),
                 QStringLiteral("Възстановяване от арх"));
    }

    // A sealed backup through the window's own dialogs and forms: a folder
    // asked for, the password form, the archive written; then the archive
    // chosen, its password form, and a new company file beside the others.
    void sealedBackupThroughTheWindow()
    {
        const QString companies = companiesFolder();
        const QString path = fixture.copy(companies, QStringLiteral("proba"));
        qint64 attached = 0;
        {
            auto db = Database::open(path);
            const QString chief = db->scalar(QStringLiteral("SELECT full_name FROM users WHERE role = "
                                                            "'chief_accountant' ORDER BY id LIMIT 1"))
                                      .toString();
            attached = AttachmentService(*db, chief).add(QStringLiteral("бележка.txt"), "бележка за склада", QString(),
                                                         0, 0, QString()).id;
        }
        QVERIFY(attached > 0);
        QTemporaryDir stick;
        openWindow(companies, path, QStringLiteral("file.open"));
        QObject *folderDialog = window->findChild<QObject *>(QStringLiteral("declDialog"));
        // The folder the dialog shows is the one chosen.
        QVERIFY(folderDialog->setProperty("currentFolder", QUrl::fromLocalFile(stick.path())));
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, QStringLiteral("declFile:sealed")));
        QTRY_VERIFY(folderDialog->property("visible").toBool());
        QCOMPARE(folderDialog->property("title").toString(), QStringLiteral("Папка за шифрования архив"));
        QVERIFY(QMetaObject::invokeMethod(folderDialog, "close"));
        QVERIFY(QMetaObject::invokeMethod(folderDialog, "accepted"));

        QObject *form = window->findChild<QObject *>(QStringLiteral("formDialog"));
        QTRY_VERIFY(form->property("visible").toBool());
        QQuickItem *content = form->property("contentItem").value<QQuickItem *>();
        const QString password = QStringLiteral("Green apple 4242");
        QQuickItem *first = inputOf(content, QStringLiteral("Парола (поне 12 знака)"));
        QQuickItem *again = inputOf(content, QStringLiteral("Паролата още веднъж"));
        QVERIFY(first && again);
        first->forceActiveFocus();
        typeText(password);
        again->forceActiveFocus();
        typeText(password);
        shoot(QStringLiteral("story-encbackup.png"));
        click(buttonOf(content, QStringLiteral("Създай")));
        // The key is derived and the company ciphered beside the window,
        // which says what it waits for and keeps the form open meanwhile.
        QVERIFY(app->waiting());
        QCOMPARE(app->waitText(), QStringLiteral("Шифрованият архив се записва…"));
        QVERIFY(form->property("visible").toBool());
        QVERIFY(app->waitForBeside(60000));
        QTRY_COMPARE(QDir(stick.path()).entryList(QDir::Files).size(), 1);
        const QString sealed = QDir(stick.path()).filePath(QDir(stick.path()).entryList(QDir::Files).constFirst());
        QVERIFY(sealed.endsWith(QStringLiteral(".bmk-enc")));
        QTRY_VERIFY(!form->property("visible").toBool());

        QObject *fileDialog = window->findChild<QObject *>(QStringLiteral("dataDialog"));
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, QStringLiteral("importFile:sealed")));
        QTRY_VERIFY(fileDialog->property("visible").toBool());
        QCOMPARE(fileDialog->property("title").toString(), QStringLiteral("Шифрован архив на „Brinmark“"));
        QVERIFY(fileDialog->setProperty("selectedFile", QUrl::fromLocalFile(sealed)));
        QVERIFY(QMetaObject::invokeMethod(fileDialog, "close"));
        QVERIFY(QMetaObject::invokeMethod(fileDialog, "accepted"));
        QTRY_VERIFY(form->property("visible").toBool());
        content = form->property("contentItem").value<QQuickItem *>();
        QQuickItem *secret = inputOf(content, QStringLiteral("Парола"));
        QVERIFY(secret);
        // A wrong password, answered beside the window, stays on the form.
        secret->forceActiveFocus();
        typeText(QStringLiteral("Red apple 4242"));
        click(buttonOf(content, QStringLiteral("Отвори")));
        QCOMPARE(app->waitText(), QStringLiteral("Шифрованият архив се отваря…"));
        QVERIFY(app->waitForBeside(60000));
        QTRY_COMPARE(form->property("error").toString(), QStringLiteral("Паролата е грешна или файлът е повреден."));
        QVERIFY(form->property("visible").toBool());
        secret->forceActiveFocus();
        secret->setProperty("text", QString());
        typeText(password);
        shoot(QStringLiteral("story-decbackup.png"));
        click(buttonOf(content, QStringLiteral("Отвори")));
        QVERIFY(app->waitForBeside(60000));
        const QString opened = QDir(companies).filePath(QStringLiteral("Проба ООД (от архив).bmk"));
        QTRY_VERIFY(QFileInfo::exists(opened));
        QCOMPARE(CompanyRegistry::verifyBackup(opened, nullptr).error, QString());
        // The open company is still the one it was.
        QCOMPARE(QFileInfo(app->database()->path).fileName(), QStringLiteral("proba.bmk"));
        // The attached file came with the archive.
        auto copy = Database::open(opened);
        QCOMPARE(AttachmentService(*copy, QString()).content(attached).value_or(QByteArray()),
                 QByteArray("бележка за склада"));
    }

    void switchCompanyAndBack()
    {
        const QString companies = companiesFolder();
        const QString first = fixture.copy(companies, QStringLiteral("proba"));
        const QString second = fixture.copy(companies, QStringLiteral("vtora"));
        {
            auto db = Database::open(second);
            db->exec(QStringLiteral("UPDATE company SET name = 'Втора ООД' WHERE id = 1"));
        }
        openWindow(companies, first, QStringLiteral("file.open"));
        QQuickItem *open = nullptr;
        QTRY_VERIFY((open = buttonOf(backstage(), QStringLiteral("Отвори"))) != nullptr);
        shoot(QStringLiteral("story-file-open.png"));
        click(open);
        QTRY_COMPARE(QFileInfo(app->database()->path).fileName(), QStringLiteral("vtora.bmk"));
        QCOMPARE(app->companyName(), QStringLiteral("Втора ООД"));

        go(QStringLiteral("file.open"));
        QTRY_VERIFY((open = buttonOf(backstage(), QStringLiteral("Отвори"))) != nullptr);
        click(open);
        QTRY_COMPARE(QFileInfo(app->database()->path).fileName(), QStringLiteral("proba.bmk"));
        QCOMPARE(app->companyName(), QStringLiteral("Проба ООД"));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestBackupStory)
#include "tst_backup_story.moc"
