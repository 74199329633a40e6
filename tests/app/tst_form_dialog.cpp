#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/ViewPrefs.h"
#include "services/statements/PriorIncome.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "LedgerFixture.h"
#include "QuickItems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace {

using namespace tolmo;
using test::buttonOf;
using test::findItem;
using test::inputOf;
using test::isA;
using test::shown;

namespace {

QQuickItem *textOf(QQuickItem *root, const QString &text)
{
    return findItem(root, [&](QQuickItem *item) {
        return QString::fromLatin1(item->metaObject()->className()) == QLatin1String("QQuickText")
               && item->property("text").toString() == text && shown(item);
    });
}

QQuickItem *comboOf(QQuickItem *root, const QString &label)
{
    return findItem(root, [&](QQuickItem *item) {
        return isA(item, "FormCombo") && item->property("label").toString() == label && shown(item);
    });
}

// Whether the drop-down's list is open.
bool listOpen(QQuickItem *combo)
{
    for (QObject *child : combo->findChildren<QObject *>()) {
        if (child->inherits("QQuickPopup"))
            return child->property("visible").toBool();
    }
    return false;
}

} // namespace

// The form dialog in the real window, offscreen, driven with keys and
// clicks: the sign-in that cannot be dismissed, the column chooser of the
// partners, a new company file, and the date-range dialog of a report.
class TestFormDialog : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("companies")); }

    void openWindow(const QString &path)
    {
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        QVERIFY(app->openCompany(path, false));
        engine = std::make_unique<QQmlApplicationEngine>();
        // The quiet update check stays off: the window starts on a tab.
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("nom.ch")}});
        QVERIFY(window);
    }

    QObject *dialog(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    // The question before the form dialog throws its input away, open.
    QObject *discardCard() const { return dialog("formDialog")->findChild<QObject *>(QStringLiteral("discardQuestion")); }
    bool discardAsked() const { return discardCard() && discardCard()->property("opened").toBool(); }
    QQuickItem *discardContent() const { return discardCard()->property("contentItem").value<QQuickItem *>(); }
    QQuickItem *content(const char *name) const
    {
        return dialog(name)->property("contentItem").value<QQuickItem *>();
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void typeText(const QString &text) { test::typeText(window, text); }

    void typeInto(QQuickItem *input, const QString &text)
    {
        QVERIFY(input);
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        typeText(text);
    }

    void screenshot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("form-%1.png").arg(name)));
    }

    void runAction(const QString &action)
    {
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, action));
    }

    void navigate(const QString &target)
    {
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, target));
    }

    TableModel *table() const { return window->property("contentModel").value<TableModel *>(); }

    // A window of its own with one drop-down of `count` options ("Вариант
    // 1" ... with the values 1 ...; the third starts with "Б") and a text
    // field after it.
    QQuickItem *comboWindow(int count)
    {
        app = std::make_unique<AppController>(nullptr);
        engine = std::make_unique<QQmlApplicationEngine>();
        QQmlComponent component(engine.get());
        component.setData(QStringLiteral(R"(
import QtQuick
import Tolmo
Window {
    width: 600; height: 500; visible: true
    property alias combo: box
    Column {
        x: 20; y: 20; width: 200; spacing: 8
        FormCombo {
            id: box
            objectName: "combo"
            width: 200
            label: "Избор"
            options: {
                const list = []
                for (let i = 1; i <= %1; ++i)
                    list.push({ value: i, text: i === 3 ? "Бета" : "Вариант " + i })
                return list
            }
            value: "1"
        }
        FormField { objectName: "after"; width: 200; label: "След" }
    }
}
)").arg(count).toUtf8(), QUrl(QStringLiteral("qrc:/Tolmo/ComboProbe.qml")));
        QObject *root = component.create();
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        root->setParent(engine.get());
        window = qobject_cast<QQuickWindow *>(root);
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the probe window did not show");
        return window->findChild<QQuickItem *>(QStringLiteral("combo"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void cleanup()
    {
        engine.reset();
        window = nullptr;
        app.reset();
        // The next function starts from an empty companies folder: the
        // window lists every company there as it opens one.
        QDir(companiesDir()).removeRecursively();
    }

    void cleanupTestCase() { QSettings().clear(); }

    // The window asks for the password at once; Escape does not dismiss the
    // form, a wrong password stays on it in red, the right one signs in.
    void signInThroughTheForm()
    {
        const QString path = fixture.copy(companiesDir());
        {
            auto db = Database::open(path);
            const auto user = UserService(*db, access::System).find(QStringLiteral("yana.glavna"));
            QVERIFY(user);
            QVERIFY(UserService(*db, access::System)
                        .save(UserInput{user->id, user->login, user->fullName, user->role, true,
                                        QStringLiteral("parola-1234")})
                        .ok());
        }
        openWindow(path);
        QObject *form = dialog("formDialog");
        QTRY_VERIFY(form->property("opened").toBool());
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("login"));
        QVERIFY(!buttonOf(content("formDialog"), QStringLiteral("Отказ")));
        QCOMPARE(test::namelessControls(window->contentItem()), QStringList());
        screenshot(QStringLiteral("login"));

        // No other form may take its place.
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("company")));
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("login"));
        runAction(QStringLiteral("columns"));
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("login"));

        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(50);
        QVERIFY(form->property("opened").toBool());

        QQuickItem *password = inputOf(content("formDialog"), QStringLiteral("Парола"));
        QTRY_VERIFY(password && password->hasActiveFocus());
        typeText(QStringLiteral("wrong"));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!form->property("error").toString().isEmpty());
        QVERIFY(app->needsSignIn());
        QVERIFY(form->property("opened").toBool());
        screenshot(QStringLiteral("login-refused"));

        typeInto(password, QStringLiteral("parola-1234"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!form->property("opened").toBool());
        QVERIFY(!app->needsSignIn());
        QCOMPARE(app->userName(), test::chief);
    }

    // Unticking a column of the partners hides it in the table at once and
    // every time the table is opened again.
    void columnChooserOfPartners()
    {
        openWindow(fixture.copy(companiesDir()));
        navigate(QStringLiteral("nom.p"));
        QTRY_VERIFY(table()->available());
        const QVariantList before = table()->columns();
        QVERIFY(before.size() >= 3);
        const QString title = before.at(1).toMap().value(QStringLiteral("title")).toString();

        runAction(QStringLiteral("columns"));
        QObject *form = dialog("formDialog");
        QTRY_VERIFY(form->property("opened").toBool());
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("columns:nom.p"));
        screenshot(QStringLiteral("columns"));
        click(textOf(content("formDialog"), title));
        QCOMPARE(form->property("values").toMap().value(QStringLiteral("c1")), QVariant(false));
        click(buttonOf(content("formDialog"), QStringLiteral("Запиши")));
        QTRY_VERIFY(!form->property("opened").toBool());

        auto titles = [this] {
            QStringList list;
            for (const QVariant &column : table()->columns())
                list.append(column.toMap().value(QStringLiteral("title")).toString());
            return list;
        };
        QVERIFY(!titles().contains(title));
        navigate(QStringLiteral("nom.ch"));
        QTRY_VERIFY(table()->view() == QLatin1String("nom.ch"));
        navigate(QStringLiteral("nom.p"));
        QTRY_VERIFY(table()->view() == QLatin1String("nom.p"));
        QVERIFY(!titles().contains(title));

        // Cancelling the chooser changes nothing.
        runAction(QStringLiteral("columns"));
        QTRY_VERIFY(form->property("opened").toBool());
        click(textOf(content("formDialog"), title));
        click(buttonOf(content("formDialog"), QStringLiteral("Отказ")));
        QTRY_VERIFY(discardAsked());
        click(buttonOf(discardContent(), QStringLiteral("Откажи промените")));
        QTRY_VERIFY(!form->property("opened").toBool());
        QVERIFY(!titles().contains(title));
    }

    void newCompanyFile()
    {
        openWindow(fixture.copy(companiesDir()));
        QObject *form = dialog("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("company:new:НСС")));
        QTRY_VERIFY(form->property("opened").toBool());
        typeInto(inputOf(content("formDialog"), QStringLiteral("Наименование")), QStringLiteral("Зора ЕООД"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Финансова година")), QStringLiteral("две"));
        screenshot(QStringLiteral("company-new"));
        click(buttonOf(content("formDialog"), QStringLiteral("Създай")));
        QVERIFY(form->property("error").toString().startsWith(QStringLiteral("Въведете финансова година")));
        QVERIFY(form->property("opened").toBool());
        QCOMPARE(inputOf(content("formDialog"), QStringLiteral("Наименование"))->property("text").toString(),
                 QStringLiteral("Зора ЕООД"));
        screenshot(QStringLiteral("company-new-refused"));

        typeInto(inputOf(content("formDialog"), QStringLiteral("ЕИК")), QStringLiteral("175074752"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Финансова година")), QStringLiteral("2026"));
        // The company is made in the name of the one who makes it, not of
        // the user of the company open now, and nobody represents it yet.
        QCOMPARE(inputOf(content("formDialog"), QStringLiteral("Представляващ"))->property("text").toString(), QString());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(form->property("error").toString().startsWith(QStringLiteral("Въведете трите си имена")));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Главен счетоводител: вашите три имена")),
                 QStringLiteral("Зорница Петкова Ангелова"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY2(!form->property("opened").toBool(), qPrintable(form->property("error").toString()));
        QCOMPARE(app->companyName(), QStringLiteral("Зора ЕООД"));
        QCOMPARE(window->property("title").toString(), QStringLiteral("Brinmark — Зора ЕООД"));
        QCOMPARE(app->userName(), QStringLiteral("Зорница Петкова Ангелова"));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT GROUP_CONCAT(full_name) FROM users")).toString(),
                 QStringLiteral("Зорница Петкова Ангелова"));
    }

    void otherForms()
    {
        openWindow(fixture.copy(companiesDir()));
        QObject *form = dialog("formDialog");
        for (const QString &key : {QStringLiteral("company"), QStringLiteral("legal:new"),
                                   QStringLiteral("napsubmitter"), QStringLiteral("role:new"),
                                   QStringLiteral("access"), QStringLiteral("account:new")}) {
            QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, key));
            QTRY_VERIFY(form->property("opened").toBool());
            // The form opens with its first field taking the keys.
            QTRY_VERIFY2(window->activeFocusItem() && content("formDialog")->isAncestorOf(window->activeFocusItem()),
                         qPrintable(key));
            screenshot(QString(key).replace(QLatin1Char(':'), QLatin1Char('-')));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!form->property("opened").toBool());
        }

        // A schedule sent every day has no day: the field goes while "Всеки
        // ден" is chosen, and comes back with another frequency. Its check
        // box is reached with Tab and turned with Space.
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("repsched:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        const auto dayField = [this] {
            return findItem(content("formDialog"), [](QQuickItem *item) {
                return isA(item, "FormField") && item->property("label").toString() == QStringLiteral("Ден") && shown(item);
            });
        };
        QVERIFY(dayField());
        QMetaObject::invokeMethod(form, "setValue", Q_ARG(QVariant, QStringLiteral("frequency")), Q_ARG(QVariant, QStringLiteral("daily")));
        QTRY_VERIFY(!dayField());
        screenshot(QStringLiteral("schedule-daily"));
        QMetaObject::invokeMethod(form, "setValue", Q_ARG(QVariant, QStringLiteral("frequency")), Q_ARG(QVariant, QStringLiteral("weekly")));
        QTRY_VERIFY(dayField());
        const bool activeBefore = form->property("values").toMap().value(QStringLiteral("active")).toBool();
        bool turned = false;
        for (int i = 0; i < 12 && !turned; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focus = window->activeFocusItem();
            if (focus && focus->property("on").isValid() && focus->property("activeFocusOnTab").toBool()
                && !isA(focus, "ActionButton")) {
                QTest::keyClick(window, Qt::Key_Space);
                turned = form->property("values").toMap().value(QStringLiteral("active")).toBool() != activeBefore;
            }
        }
        QVERIFY(turned);
        // Changed, the form asks before Escape throws the change away, and
        // the question opens on the way back to it.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(discardAsked());
        QVERIFY(form->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!discardAsked());
        QVERIFY(form->property("opened").toBool());
        QCOMPARE(form->property("values").toMap().value(QStringLiteral("active")).toBool(), !activeBefore);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(discardAsked());
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_COMPARE(window->activeFocusItem()->property("text").toString(), QStringLiteral("Откажи промените"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!form->property("opened").toBool());
        QVERIFY(!discardAsked());

        // ТРЗ › Нов служител by keys: untouched, Escape closes it at once;
        // with a name, an ЕГН, a position and a salary typed it asks, "Отказ"
        // as Escape does, and nothing is saved until the form is applied.
        const qint64 employeesBefore = app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM employees")).toLongLong();
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("employee:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!form->property("opened").toBool());
        QVERIFY(!discardAsked());
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("employee:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        QTRY_VERIFY(window->activeFocusItem() == inputOf(content("formDialog"), QStringLiteral("Име")));
        typeText(QStringLiteral("Иван Петров Иванов"));
        QTest::keyClick(window, Qt::Key_Tab);
        typeText(QStringLiteral("8001010008"));
        QTest::keyClick(window, Qt::Key_Tab);
        typeText(QStringLiteral("Счетоводител"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Основна заплата")), QStringLiteral("1500"));
        // An open list takes Escape first: it closes, and nothing is asked.
        QQuickItem *contract = comboOf(content("formDialog"), QStringLiteral("Договор"));
        QMetaObject::invokeMethod(contract, "focusBox");
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(listOpen(contract));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!listOpen(contract));
        QVERIFY(!discardAsked());
        QVERIFY(form->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(discardAsked());
        QVERIFY(textOf(discardContent(), QStringLiteral("Да се откажат ли промените?")));
        screenshot(QStringLiteral("employee-discard"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!discardAsked());
        QVERIFY(form->property("opened").toBool());
        QCOMPARE(inputOf(content("formDialog"), QStringLiteral("ЕГН"))->property("text").toString(), QStringLiteral("8001010008"));
        click(buttonOf(content("formDialog"), QStringLiteral("Отказ")));
        QTRY_VERIFY(discardAsked());
        click(buttonOf(discardContent(), QStringLiteral("Откажи промените")));
        QTRY_VERIFY(!form->property("opened").toBool());
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM employees")).toLongLong(), employeesBefore);

        // The personnel file takes the earlier service in years, months and
        // days; a length stored as 7,5 years reads 7, 6 and 0.
        app->database()->exec(QStringLiteral("INSERT INTO employees (name, hired_on, salary_cents, seniority_micros) "
                                             "VALUES ('Иван Петров', '2026-01-05', 200000, 7500000)"));
        const qint64 employee = app->database()->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("empfile:%1").arg(employee)));
        QTRY_VERIFY(form->property("opened").toBool());
        for (const auto &[label, value] : {std::pair{"Стаж преди тази работа, години", "7"}, std::pair{"Стаж преди тази работа, месеци", "6"},
                                           std::pair{"Стаж преди тази работа, дни", "0"}}) {
            QQuickItem *field = findItem(content("formDialog"), [label = QString::fromUtf8(label)](QQuickItem *item) {
                return isA(item, "FormField") && item->property("label").toString() == label;
            });
            QVERIFY2(field, label);
            QCOMPARE(field->property("text").toString(), QString::fromUtf8(value));
        }
        screenshot(QStringLiteral("empfile"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!form->property("opened").toBool());

        // A form whose data cannot be read says so and offers nothing to
        // submit; its button only closes it.
        app->database()->exec(QStringLiteral("ALTER TABLE legal_param_defs RENAME TO legal_param_defs_gone"));
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("legal:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        QVERIFY(!form->property("error").toString().isEmpty());
        QVERIFY(!findItem(content("formDialog"), [](QQuickItem *item) { return isA(item, "FormCombo"); }));
        screenshot(QStringLiteral("legal-unreadable"));
        click(buttonOf(content("formDialog"), QStringLiteral("Затвори")));
        QTRY_VERIFY(!form->property("opened").toBool());

        // An unknown form opens nothing.
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("nosuch")));
        QTest::qWait(50);
        QVERIFY(!form->property("opened").toBool());
    }

    // A form that only says why it cannot be used shows "Затвори" alone,
    // which closes it.
    void closedFormHasOneButton_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("why");
        QTest::newRow("one warehouse") << "stockmove" << "има само един склад: добавете втори с „Нов склад“";
        QTest::newRow("no card account")
            << "possettle" << "няма сметка за плащания с карти; добавете я от „Банка и каса › Сметки и каси › Карти и ПОС“";
        QTest::newRow("asset gone") << "assetdispose:999999" << "активът вече не съществува";
    }

    void closedFormHasOneButton()
    {
        QFETCH(QString, key);
        QFETCH(QString, why);
        openWindow(fixture.copy(companiesDir()));
        QObject *form = dialog("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, key));
        QTRY_VERIFY(form->property("opened").toBool());
        QVERIFY(textOf(content("formDialog"), why));
        QStringList buttons;
        findItem(content("formDialog"), [&](QQuickItem *item) {
            if (isA(item, "ActionButton") && shown(item))
                buttons << item->property("text").toString();
            return false;
        });
        QCOMPARE(buttons, QStringList{QStringLiteral("Затвори")});
        screenshot(QStringLiteral("closed-") + QString(key).replace(QLatin1Char(':'), QLatin1Char('-')));
        // Its button has the keys: Enter closes it at once.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!form->property("opened").toBool());
    }

    // The searchable list of the legal parameters: typing filters by every
    // word, Return picks the current row.
    void searchableDropDown()
    {
        openWindow(fixture.copy(companiesDir()));
        QObject *form = dialog("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("legal:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        QQuickItem *combo = findItem(content("formDialog"), [](QQuickItem *item) { return isA(item, "FormCombo"); });
        QVERIFY(combo);
        QVERIFY(combo->property("searchable").toBool());
        const QVariantList options = combo->property("options").toList();
        const QVariantMap last = options.constLast().toMap();
        const QStringList words = last.value(QStringLiteral("text")).toString().split(QLatin1Char(' '));
        QVERIFY(words.size() >= 3);
        QMetaObject::invokeMethod(combo, "focusBox");
        QTest::keyClick(window, Qt::Key_Space);
        // Typing goes to the list's search field once it has opened.
        QTRY_VERIFY_WITH_TIMEOUT(window->activeFocusItem()
                                     && window->activeFocusItem()->property("cursorPosition").isValid(),
                                 15000);
        // Two words in reverse order and in capitals.
        typeText(words.constLast().toUpper() + QLatin1Char(' ') + words.constFirst());
        QTRY_VERIFY(combo->property("shown").toList().size() >= 1);
        screenshot(QStringLiteral("legal-search"));
        for (const QVariant &option : combo->property("shown").toList()) {
            const QString text = option.toMap().value(QStringLiteral("text")).toString().toLower();
            QVERIFY(text.contains(words.constLast().toLower()) && text.contains(words.constFirst().toLower()));
        }
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!combo->property("shown").toList().isEmpty());
        QCOMPARE(form->property("values").toMap().value(QStringLiteral("key")).toString(),
                 combo->property("shownValue").toString());
        QVERIFY(form->property("opened").toBool());
    }

    // Seven options have no search: a letter jumps to the first option that
    // starts with it, twice the same letter stays there, and Tab chooses and
    // leaves the focus on the box.
    void shortDropDown()
    {
        QQuickItem *combo = comboWindow(7);
        QVERIFY(!combo->property("searchable").toBool());
        QMetaObject::invokeMethod(combo, "focusBox");
        QSignalSpy picked(combo, SIGNAL(picked(QString)));
        // A letter with Control, Meta or Alt does not open the list.
        QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(combo->property("current").toInt(), 0);
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QStringLiteral("б"), Qt::NoModifier);
        QTRY_COMPARE(combo->property("current").toInt(), 2);
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QStringLiteral("б"), Qt::NoModifier);
        QCOMPARE(combo->property("current").toInt(), 2);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(combo->property("current").toInt(), 3);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(picked.count(), 1);
        // Numeric values come back as text.
        QCOMPARE(picked.constFirst().constFirst(), QVariant(QStringLiteral("4")));
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Вариант 4"));
        QQuickItem *after = window->findChild<QQuickItem *>(QStringLiteral("after"));
        QVERIFY(!after->property("inputItem").value<QQuickItem *>()->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(after->property("inputItem").value<QQuickItem *>()->hasActiveFocus());
        // The owner's later value replaces the pick.
        combo->setProperty("value", QStringLiteral("2"));
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Вариант 2"));
    }

    // Eight options get the search field and fill exactly 256 px; Shift with
    // a letter opens the list with the capital as the search text; a search
    // that matches nothing chooses nothing.
    void searchableDropDownKeys()
    {
        QQuickItem *combo = comboWindow(8);
        QVERIFY(combo->property("searchable").toBool());
        QMetaObject::invokeMethod(combo, "focusBox");
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_V, QStringLiteral("В"), Qt::ShiftModifier);
        QTRY_COMPARE(combo->property("shown").toList().size(), 7);
        QQuickItem *list = nullptr;
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            if (QString::fromLatin1(item->metaObject()->className()) == QLatin1String("QQuickListView"))
                list = item;
        }
        QVERIFY(list);
        QSignalSpy picked(combo, SIGNAL(picked(QString)));
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Z, QStringLiteral("я"), Qt::NoModifier);
        QTRY_COMPARE(combo->property("shown").toList().size(), 0);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(picked.count(), 0);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTRY_COMPARE(combo->property("shown").toList().size(), 8);
        QCOMPARE(list->height(), 256.0);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(picked.count(), 0);
        QCOMPARE(combo->property("shownValue").toString(), QStringLiteral("1"));
    }

    // The item form offers the valuation of new goods and keeps the one
    // picked; an item that holds stock shows its own greyed, and neither a
    // click nor a key opens its list.
    void valuationInTheItemForm()
    {
        openWindow(fixture.copy(companiesDir()));
        QObject *form = dialog("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("item:new")));
        QTRY_VERIFY(form->property("opened").toBool());
        typeInto(inputOf(content("formDialog"), QStringLiteral("Код")), QStringLiteral("КФЕ"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Наименование")), QStringLiteral("Кафе на зърна"));
        QQuickItem *valuation = comboOf(content("formDialog"), QStringLiteral("Оценка при изписване"));
        QVERIFY(valuation);
        QVERIFY(!valuation->property("readOnly").toBool());
        QCOMPARE(valuation->property("displayText").toString(), QStringLiteral("Средно претеглена цена"));
        click(valuation);
        QTRY_VERIFY(listOpen(valuation));
        const QString fifo = QStringLiteral("Първа входяща – първа изходяща (FIFO)");
        click(textOf(window->contentItem(), fifo));
        QTRY_VERIFY(!listOpen(valuation));
        QCOMPARE(valuation->property("displayText").toString(), fifo);
        screenshot(QStringLiteral("item-valuation"));
        click(buttonOf(content("formDialog"), QStringLiteral("Запиши")));
        QTRY_VERIFY2(!form->property("opened").toBool(), qPrintable(form->property("error").toString()));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT valuation FROM stock_items WHERE code = 'КФЕ'")).toString(),
                 QStringLiteral("fifo"));

        const qint64 item = app->database()->scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = 'КФЕ'")).toLongLong();
        StockReceipt in;
        in.date = app->periodStart;
        in.itemId = item;
        in.qty = 5000;
        in.value = Money{5000};
        in.account = QStringLiteral("601");
        const IdResult received = Warehousing(*app->database(), test::chief).takeIn(in);
        QVERIFY2(received.ok(), qPrintable(received.error));
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("item:%1").arg(item)));
        QTRY_VERIFY(form->property("opened").toBool());
        valuation = comboOf(content("formDialog"), QStringLiteral("Оценка при изписване"));
        QVERIFY(valuation);
        QVERIFY(valuation->property("readOnly").toBool());
        QCOMPARE(valuation->property("displayText").toString(), fifo);
        click(valuation);
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::qWait(100);
        QVERIFY(!listOpen(valuation));
        screenshot(QStringLiteral("item-valuation-held"));
        click(buttonOf(content("formDialog"), QStringLiteral("Запиши")));
        QTRY_VERIFY2(!form->property("opened").toBool(), qPrintable(form->property("error").toString()));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT valuation FROM stock_items WHERE id = ?"), {item}).toString(),
                 QStringLiteral("fifo"));
    }

    void dateRangeOfAReport()
    {
        openWindow(fixture.copy(companiesDir()));
        navigate(QStringLiteral("rep.tb"));
        QTRY_VERIFY(table()->available());
        runAction(QStringLiteral("range:custom"));
        QObject *range = dialog("rangeDialog");
        QTRY_VERIFY(range->property("opened").toBool());
        QQuickItem *from = inputOf(content("rangeDialog"), QStringLiteral("От дата"));
        QQuickItem *to = inputOf(content("rangeDialog"), QStringLiteral("До дата"));
        QCOMPARE(from->property("text").toString(), table()->rangeFromText());
        const int year = app->periodStart.year();
        typeInto(from, QStringLiteral("1.3.%1").arg(year));
        typeInto(to, QStringLiteral("31.3.%1").arg(year));
        click(buttonOf(content("rangeDialog"), QStringLiteral("Приложи")));
        QTRY_VERIFY(!range->property("opened").toBool());
        QCOMPARE(table()->rangeMode(), QStringLiteral("custom"));
        QCOMPARE(table()->rangeFromText(), QStringLiteral("01.03.%1").arg(year));

        runAction(QStringLiteral("range:custom"));
        QTRY_VERIFY(range->property("opened").toBool());
        typeInto(from, QStringLiteral("31.02.%1").arg(year));
        // Return in a date field applies nothing.
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(range->property("opened").toBool());
        click(buttonOf(content("rangeDialog"), QStringLiteral("Приложи")));
        QVERIFY(range->property("opened").toBool());
        QVERIFY(textOf(content("rangeDialog"), QStringLiteral("Въведете датите във вид дд.мм.гггг.")));
        QCOMPARE(table()->rangeFromText(), QStringLiteral("01.03.%1").arg(year));
        screenshot(QStringLiteral("range-refused"));
        click(buttonOf(content("rangeDialog"), QStringLiteral("Отказ")));
        QTRY_VERIFY(!range->property("opened").toBool());
        QCOMPARE(table()->rangeMode(), QStringLiteral("custom"));
    }

    // The forms of an asset's impairment and disposal and of a dividend at
    // the window's common size and at its smallest: the dialog stays in the
    // window with its buttons in view, and its fields are as wide as it.
    void yearEndFormsAtTwoSizes()
    {
        const QString path = fixture.copy(companiesDir());
        {
            auto db = Database::open(path);
            db->exec(QStringLiteral("INSERT INTO fixed_assets (inventory_no, name, account_code, depreciation_code, "
                                    "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, "
                                    "tax_rate_micros) SELECT 'ДМА-1', 'Машина за опаковане', '204', '241', '603', code, "
                                    "'2026-01-31', 2400000, 20000000, 30000000 FROM tax_categories LIMIT 1"));
        }
        openWindow(path);
        const qint64 asset = app->database()->scalar(QStringLiteral("SELECT id FROM fixed_assets")).toLongLong();
        QObject *form = dialog("formDialog");
        for (const QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
            window->resize(size);
            QTRY_COMPARE(window->size(), size);
            const QList<QPair<QString, QString>> forms{
                {QStringLiteral("assetdispose:%1").arg(asset), QStringLiteral("Създай ордера")},
                {QStringLiteral("assetrevalue:%1").arg(asset), QStringLiteral("Създай ордера")},
                {QStringLiteral("withhold"), QStringLiteral("Създай документа")}};
            for (const auto &[key, okText] : forms) {
                QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, key));
                QTRY_VERIFY(form->property("opened").toBool());
                QQuickItem *card = content("formDialog");
                QVERIFY(test::windowSettled(window));
                QQuickItem *ok = buttonOf(card, okText);
                QVERIFY2(ok, qPrintable(key));
                const QRectF okRect = ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height()));
                QVERIFY2(okRect.bottom() <= window->height() && okRect.right() <= window->width(), qPrintable(key));
                screenshot(QStringLiteral("%1-%2").arg(key.section(QLatin1Char(':'), 0, 0)).arg(size.width()));
                QMetaObject::invokeMethod(form, "close");
                QTRY_VERIFY(!form->property("opened").toBool());
            }
        }
    }

    // A company whose year before was kept elsewhere: from its income
    // statement the button opens the form of that year, Tab walks down its
    // lines, and what is written is the comparative of the whole year.
    void priorYearIncomeFromTheStatement()
    {
        const QString path = fixture.copy(companiesDir());
        const int year = QDate::currentDate().year();
        {
            auto db = Database::open(path);
            test::loadLedger(*db, QStringLiteral("%1-01-15 МО 411/703 1000,00 Клиент\n").arg(year));
        }
        openWindow(path);
        window->resize(1280, 800);
        navigate(QStringLiteral("fs.pl"));
        QTRY_VERIFY(table()->available());
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = buttonOf(window->contentItem(), QStringLiteral("Сравнителни данни"))));
        screenshot(QStringLiteral("prior-income-button"));
        click(entry);
        QObject *form = dialog("formDialog");
        QTRY_VERIFY(form->property("opened").toBool());
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("priorpl:%1").arg(year - 1));
        typeInto(inputOf(content("formDialog"),
                         QStringLiteral("10220 · Разходи за суровини, материали и външни услуги · Външни услуги")),
                 QStringLiteral("5 000,00"));
        QQuickItem *services = inputOf(content("formDialog"), QStringLiteral("15130 · Нетни приходи от продажби · Услуги"));
        QVERIFY(services);
        for (int i = 0; i < 60 && !services->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(services->hasActiveFocus());
        typeText(QStringLiteral("30 000,00"));
        screenshot(QStringLiteral("prior-income-1280"));
        window->resize(1024, 640);
        QTRY_COMPARE(window->width(), 1024);
        screenshot(QStringLiteral("prior-income-1024"));
        click(buttonOf(content("formDialog"), QStringLiteral("Запиши")));
        QTRY_VERIFY2(!form->property("opened").toBool(), qPrintable(form->property("error").toString()));
        const QHash<QString, Money> entered = PriorIncome(*app->database(), QString()).lines(year - 1);
        QCOMPARE(entered.value(QStringLiteral("15130")), Money{3000000});
        QCOMPARE(entered.value(QStringLiteral("10220")), Money{500000});
        QCOMPARE(entered.size(), 2);
        QVERIFY(table()->setRange(QStringLiteral("custom"), QStringLiteral("01.01.%1").arg(year),
                                  QStringLiteral("31.12.%1").arg(year))
                    .isEmpty());
        QTRY_COMPARE(table()->columns().value(3).toMap().value(QStringLiteral("title")).toString(),
                     QStringLiteral("01.01–31.12.%1").arg(year - 1));
        screenshot(QStringLiteral("prior-income-statement"));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestFormDialog)
#include "tst_form_dialog.moc"
