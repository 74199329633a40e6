#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "LoopbackHttp.h"
#include "RatesClient.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "QuickItems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace tolmo;
using test::buttonOf;
using test::findItem;
using test::shown;
using test::shownText;

// The accountant sets the ECB rates to come every Wednesday morning on the
// planned tasks page of the backstage, then runs them at once, in the real
// window, offscreen, by clicks.
class TestTasksStory : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<QQmlError> warnings;

    QObject *child(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    QQuickItem *content(const char *name) const
    {
        return child(name)->property("contentItem").value<QQuickItem *>();
    }
    QQuickItem *page() const { return qobject_cast<QQuickItem *>(child("backstageTable")); }
    TableModel *fileTable() const
    {
        return qobject_cast<TableModel *>(child("backstageTable")->property("table").value<QObject *>());
    }
    bool formOpen() const { return child("formDialog")->property("opened").toBool(); }

    QPoint centreOf(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    void screenshot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("story-%1.png").arg(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(false);
        startup::registerFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void cleanupTestCase() { QSettings().clear(); }

    void ratesEveryWednesday()
    {
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = fixture.dir.filePath(QStringLiteral("tasks"));
        QVERIFY(app->openCompany(fixture.copy(app->companiesDir), false));
        QVERIFY(app->signedIn());
        engine = std::make_unique<QQmlApplicationEngine>();
        connect(engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("ops")}});
        QVERIFY(window);
        window->resize(1280, 800);
        QTRY_COMPARE(window->width(), 1280);

        test::LoopbackHttp server;
        const QString daily = QStringLiteral("/stats/eurofxref/eurofxref-daily.xml");
        server.serve(daily, test::HttpAnswer{200, "<Cube><Cube time='2026-03-02'><Cube currency='USD' rate='1.0812'/>"
                                                  "<Cube currency='GBP' rate='0.85513'/></Cube></Cube>"});
        auto *rates = qobject_cast<RatesClient *>(child("ratesClient"));
        QVERIFY(rates);
        rates->useStandIn(server.url(daily));
        // Recent rates of the company: the task asks for the day's file.
        app->database()->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) "
                                             "VALUES (date('now', 'localtime'), 'XAU', 1000000)"));

        window->setProperty("backstagePage", QStringLiteral("tk"));
        QTRY_VERIFY(fileTable() && fileTable()->available());
        QTRY_VERIFY(shown(page()));
        QTRY_COMPARE(fileTable()->rowCount(), 7);

        // A double click on the task opens its schedule.
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = shownText(page(), QStringLiteral("Курсове на ЕЦБ"))));
        QTest::qWait(100);
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(title));
        QTRY_VERIFY(formOpen());
        QObject *form = child("formDialog");
        for (const auto &[key, value] : {std::pair{"enabled", QVariant(true)}, std::pair{"every", QVariant("weekly")},
                                         std::pair{"hour", QVariant("8")}, std::pair{"day", QVariant("3")}})
            QMetaObject::invokeMethod(form, "setValue", Q_ARG(QVariant, QString::fromLatin1(key)), Q_ARG(QVariant, value));
        screenshot(QStringLiteral("task-form"));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(buttonOf(content("formDialog"), QStringLiteral("Запиши"))));
        QTRY_VERIFY2(!formOpen(), qPrintable(form->property("error").toString()));
        QTRY_VERIFY(shownText(page(), QStringLiteral("всеки сряда в 8 ч.")));
        QTRY_VERIFY(shownText(page(), QStringLiteral("Включена")));

        // Run now: the rates come from the stand-in and the row says so.
        const qreal rowY = centreOf(shownText(page(), QStringLiteral("Курсове на ЕЦБ"))).y();
        QQuickItem *run = findItem(page(), [&](QQuickItem *item) {
            return test::isA(item, "ActionButton") && item->property("text").toString() == QStringLiteral("Изпълни")
                   && shown(item) && qAbs(centreOf(item).y() - rowY) < 10;
        });
        QVERIFY(run);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(run));
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests.isEmpty() && !rates->busy(), 10000);
        QTRY_VERIFY(findItem(page(), [](QQuickItem *item) {
            return item->inherits("QQuickText") && item->property("text").toString().endsWith(QStringLiteral(" · 2 курса към 02.03.2026"));
        }));
        screenshot(QStringLiteral("tasks"));
        for (const QQmlError &warning : std::as_const(warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(warnings.isEmpty());
    }
};

} // namespace

BRINMARK_WINDOW_TEST(TestTasksStory)
#include "tst_tasks_story.moc"
