/*
 * Writes an employee and an absence through the payroll services, opens that company in the real
 * QML window, and walks the window through the personnel views and forms. Navigation and form
 * actions go in by calling the window's QML functions, input goes in as key presses and clicks,
 * and the two saved forms are checked by reading the application's database. A message handler
 * gathers warnings during the whole walk, so the single assertion at the end covers the loading,
 * the views and the dialogs alike. The steps share one window and one dialog object, so each form
 * must be closed before the next is opened.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// File-level state, because a Qt message handler is a plain function pointer and cannot carry an
// object with it.
QStringList personnelWarnings;
QtMessageHandler previousPersonnelHandler = nullptr;

// Keeps warnings and critical messages, and hands messages of all types on, so the usual test
// output is not swallowed.
void collectPersonnelWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        personnelWarnings << message;
    // The handler is live before qInstallMessageHandler's result has been assigned, so a message
    // in between would find this still null.
    if (previousPersonnelHandler)
        previousPersonnelHandler(type, context, message);
}

} // namespace

// The personnel screens in the real window, offscreen: each opens with its
// rows and without a QML warning.
class TestPersonnelScreens : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    // Returns the new employee's id, which the test needs to build the "hr.f:<id>" view key.
    static qint64 fill(Database &db)
    {
        const QDate today = QDate::currentDate();
        Employee e;
        e.name = QStringLiteral("Мария Иванова");
        // Hired in January of last year, so the employment precedes the current month on whatever
        // day the test runs: a run in January 2026 gives 2025-01-05.
        e.hiredOn = QDate(today.year() - 1, 1, 5);
        e.salary = Money{250000};
        e.iban = QStringLiteral("BG80BNBG96611020345678");
        const qint64 id = PayrollService(db, access::System).saveEmployee(e).id;
        Absence sick;
        sick.employeeId = id;
        sick.kind = QStringLiteral("sick");
        sick.from = QDate(today.year(), today.month(), 1);
        // From the 1st to the 3rd of the current month, dates that every month has, so the absence
        // never spills into the next one.
        sick.to = sick.from.addDays(2);
        // QVERIFY returns without a value and cannot be used in a function that returns one, so a
        // failed setup aborts instead.
        if (!HrService(db, access::System).addAbsence(sick).ok())
            qFatal("absence");
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void everyScreenOpens()
    {
        const QString dir = fixture.dir.filePath(QStringLiteral("companies"));
        const QString path = fixture.copy(dir);
        qint64 id = 0;
        {
            // The block ends this connection before the application opens the same file; only the
            // id outlives it.
            auto db = Database::open(path);
            id = fill(*db);
        }
        // Declared before the engine, so it is destroyed after it and outlives the QML objects of
        // the window.
        AppController app(nullptr);
        app.companiesDir = dir;
        QVERIFY(app.openCompany(path, false));
        QQmlApplicationEngine engine;
        // Initial properties apply to root objects created later, so they must be set before
        // load().
        engine.setInitialProperties({{QStringLiteral("initialTab"), QStringLiteral("hr.p")}});
        // Installed before loading, so warnings raised while the window is being created count
        // too.
        previousPersonnelHandler = qInstallMessageHandler(collectPersonnelWarnings);
        engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The view of a single employee takes its id after a colon; with id 1 the key is "hr.f:1".
        const QStringList keys{QStringLiteral("hr.p"),  QStringLiteral("hr.f:%1").arg(id), QStringLiteral("hr.ab"),
                               QStringLiteral("hr.pe"), QStringLiteral("hr.ts"),           QStringLiteral("hr.lv"),
                               QStringLiteral("hr.ip"), QStringLiteral("hr.pd")};
        for (const QString &key : keys) {
            // Called by name, since navigate is a QML function; its untyped parameter is passed as
            // a QVariant.
            QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, key));
            QVERIFY2(test::viewShown(window, key), qPrintable(key));
            // Read again for each key, so the row count is taken from the model the window shows
            // now.
            auto *table = window->property("contentModel").value<TableModel *>();
            QVERIFY2(table, qPrintable(key));
            QVERIFY2(table->rowCount() > 0, qPrintable(key));
            // replace() changes the string in place, so it works on a copy of the key: "hr.f:1"
            // becomes "personnel-hr.f-1.png".
            QVERIFY(test::keepShot(window, QStringLiteral("personnel-%1.png").arg(QString(key).replace(QLatin1Char(':'), QLatin1Char('-')))));
        }
        // The forms of a new employee (with the working day that decides
        // the least salary), of a pay element (with its permanent mark), of
        // the per diems with the travel expenses they are booked to, and of
        // the income a person has insured elsewhere.
        QObject *form = window->findChild<QObject *>(QStringLiteral("formDialog"));
        QVERIFY(form);
        for (const QString &action : {QStringLiteral("form:employee:new"), QStringLiteral("form:payelement:БОНУС"),
                                      QStringLiteral("form:payelement:ДНЕВНИ"), QStringLiteral("form:elsewhere:new")}) {
            QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, action));
            QTRY_VERIFY2(form->property("opened").toBool(), qPrintable(action));
            QVERIFY(test::windowSettled(window));
            QVERIFY(test::keepShot(window, QStringLiteral("personnel-%1.png").arg(QString(action).replace(QLatin1Char(':'), QLatin1Char('-')))));
            QTest::keyClick(window, Qt::Key_Escape);
            // The next action reuses this dialog, so the loop waits until it is hidden; otherwise
            // the next "opened" check could pass on the form before it.
            QTRY_VERIFY2(!form->property("visible").toBool(), qPrintable(action));
        }
        // The income a person has insured elsewhere, typed into its form
        // and saved for the window's month.
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, QStringLiteral("form:elsewhere:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        QQuickItem *content = form->property("contentItem").value<QQuickItem *>();
        QQuickItem *amount = test::inputOf(content, QStringLiteral("Осигурителен доход, EUR"));
        QVERIFY(amount);
        // Typed keys go to the item with the focus, so the field has to take it first.
        amount->forceActiveFocus();
        test::typeText(window, QStringLiteral("1800"));
        QVERIFY(test::clickItem(window, test::buttonOf(content, QStringLiteral("Запиши"))));
        QTRY_VERIFY(!form->property("visible").toBool());
        // 1800 typed in euro is stored as 180000 cents. group_concat joins the rows found, so a
        // duplicate would read "180000,180000" and fail.
        QCOMPARE(app.database()
                     ->scalar(QStringLiteral("SELECT group_concat(insurable_cents) FROM income_elsewhere WHERE employee_id = ?"), {id})
                     .toString(),
                 QStringLiteral("180000"));
        // A country the annex lists and the program does not: France, 35
        // euro a day, typed into the form of the per diems abroad.
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("hr.pd")));
        QVERIFY(test::viewShown(window, QStringLiteral("hr.pd")));
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, QStringLiteral("form:perdiem:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        // Fetched again for the newly opened form instead of reusing the item of the earlier one.
        content = form->property("contentItem").value<QQuickItem *>();
        for (const auto &[label, text] : {std::pair{QStringLiteral("Код на държавата (ISO 3166)"), QStringLiteral("FR")},
                                          std::pair{QStringLiteral("Държава"), QStringLiteral("Франция")},
                                          std::pair{QStringLiteral("Норма на ден"), QStringLiteral("35")}}) {
            QQuickItem *input = test::inputOf(content, label);
            QVERIFY2(input, qPrintable(label));
            input->forceActiveFocus();
            test::typeText(window, text);
        }
        QVERIFY(test::keepShot(window, QStringLiteral("personnel-form-perdiem-new.png")));
        QVERIFY(test::clickItem(window, test::buttonOf(content, QStringLiteral("Запиши"))));
        QTRY_VERIFY(!form->property("visible").toBool());
        // The typed 35 is stored together with its currency, under a key that ends in the typed
        // country code.
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT group_concat(value) FROM legal_params WHERE key = 'payroll.per_diem_abroad.FR'"))
                     .toString(),
                 QStringLiteral("35 EUR"));
        QVERIFY(test::viewShown(window, QStringLiteral("hr.pd")));
        // Put back before the final check; messages from tearing down the window and the engine
        // are therefore no longer collected.
        qInstallMessageHandler(previousPersonnelHandler);
        QVERIFY2(personnelWarnings.isEmpty(), qPrintable(personnelWarnings.join(QLatin1Char('\n'))));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestPersonnelScreens)
#include "tst_personnel_screens.moc"
