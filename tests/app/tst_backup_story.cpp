#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TolmoPlugin)

namespace {

using namespace tolmo;
using test::buttonOf;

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
        QTest::qWait(200);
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
    QString companiesFolder() { return fixture.dir.filePath(QStringLiteral("story-%1").arg(++folders)); }
    void shoot(const QString &name)
    {
        QVERIFY(window->grabWindow().save(QDir::current().filePath(name)));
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
        QTest::qWait(1100); // the safety copy gets a second of its own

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
