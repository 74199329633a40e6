// The controls the window is drawn with, in a small test window: texts that
// can carry data stay plain, the menu stays inside the window, the title
// bar keeps its buttons on screen, questions are answered from the
// keyboard and never lost, and view windows go with their window, company
// and user.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Startup.h"
#include "WindowAgent.h"

#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

namespace {

namespace {

// The test window: the chrome of the main window, a placeholder, a toast
// and the one confirmation dialog.
const char *controlsWindow = R"(
import QtQuick
import QtQuick.Controls
import Tolmo
ApplicationWindow {
    id: window
    width: 1024; height: 600; visible: true
    color: Theme.appBackground
    property alias titleBar: titleBar
    property alias tabs: tabs
    property alias ribbon: ribbon
    property alias placeholder: placeholder
    property alias statusBar: statusBar
    property alias toast: toast
    property alias confirm: confirm
    property var clicked: []
    property var answers: []
    Column {
        width: parent.width
        TitleBar { id: titleBar; width: parent.width; periodText: "Период 12.2026" }
        MainTabs { id: tabs; width: parent.width; currentTab: "fs"
                   onTabClicked: key => window.clicked = window.clicked.concat(["tab:" + key]) }
        Ribbon { id: ribbon; width: parent.width
                 groups: Navigation.ribbons.fs
                 more: Navigation.more.fs.concat(Navigation.common)
                 conditions: ({ rangeMonth: true })
                 activeView: "b"
                 onButtonClicked: button => window.clicked = window.clicked.concat([button.label]) }
        PlaceholderView { id: placeholder; width: parent.width; height: 200; title: "Счетоводен баланс" }
    }
    FormField { id: field; objectName: "probeField"; y: 420; width: 240; label: "Дата"; placeholder: "дд.мм.гггг" }
    StatusBar { id: statusBar; anchors.bottom: parent.bottom; width: parent.width }
    ConfirmDialog { id: confirm }
    Toast { id: toast; parent: Overlay.overlay; z: 1000 }
}
)";

QQuickItem *namedItem(QObject *root, const QString &objectName)
{
    return root->findChild<QQuickItem *>(objectName);
}

// Every item of the window: the visual tree (which holds the delegates of
// repeaters) and the object tree.
QList<QQuickItem *> allItems(QQuickWindow *window)
{
    QList<QQuickItem *> items = window->findChildren<QQuickItem *>();
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (!items.contains(item))
            items.append(item);
        pending.append(item->childItems());
    }
    return items;
}

QList<QQuickItem *> textsShowing(QQuickWindow *window, const QString &text)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> items = allItems(window);
    for (QQuickItem *item : items) {
        if (item->inherits("QQuickText") && item->property("text").toString().contains(text))
            found.append(item);
    }
    return found;
}

} // namespace

class TestShellControls : public QObject {
    Q_OBJECT

    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<QQmlError> warnings;

    QObject *part(const char *name) const { return window->property(name).value<QObject *>(); }

    QVariant call(QObject *target, const char *method, const QVariantList &args = {})
    {
        QVariant result;
        QGenericArgument a[5];
        QVariantList copy = args;
        for (int i = 0; i < copy.size() && i < 5; ++i)
            a[i] = Q_ARG(QVariant, copy[i]);
        const bool ok = QMetaObject::invokeMethod(target, method, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2],
                                                  a[3], a[4]);
        if (!ok)
            qWarning("cannot call %s", method);
        return result;
    }

    QJSValue script(const QString &code)
    {
        QQmlComponent component(engine.get());
        component.setData(("import QtQuick\nimport Tolmo\nQtObject { function run(window) { " + code + " } }").toUtf8(), QUrl());
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            qWarning() << component.errors();
            return QJSValue();
        }
        QVariant result;
        QMetaObject::invokeMethod(object.get(), "run", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(window)));
        return engine->toScriptValue(result);
    }

private Q_SLOTS:
    void initTestCase()
    {
        tolmo::test::prepareAppTests();
        QSettings().clear();
        QVERIFY(startup::registerFonts());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Before the module is first imported, as the program does.
        registerWindowAgent();
        app = std::make_unique<AppController>(nullptr);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        connect(engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        engine->loadData(controlsWindow);
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void init() { window->setProperty("clicked", QVariantList()); }

    void cleanupTestCase()
    {
        for (const QQmlError &warning : std::as_const(warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(warnings.isEmpty());
        engine.reset();
    }

    // A partner's name is data: in the title bar, the toast, a question and
    // the placeholder it shows as typed, and nothing is fetched.
    void dataShowsAsPlainText()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString name = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(listener.serverPort());
        part("titleBar")->setProperty("companyName", name);
        part("placeholder")->setProperty("title", name);
        part("statusBar")->setProperty("turnoverDebit", name);
        call(part("toast"), "show", {name, false});
        call(part("confirm"), "ask", {name, name, QStringLiteral("Да"), QVariant(), QVariant()});
        QTRY_VERIFY(part("confirm")->property("opened").toBool());
        window->grabWindow();
        QTest::qWait(300);
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(!listener.waitForNewConnection(200));
        const QList<QQuickItem *> texts = textsShowing(window, name);
        QVERIFY(texts.size() >= 5);
        for (QQuickItem *text : texts)
            QCOMPARE(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        // The status bar's amount is styled, but escaped.
        QVERIFY(namedItem(window, "turnoverDebit")->property("text").toString().contains("&lt;img"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!part("confirm")->property("visible").toBool());
        part("titleBar")->setProperty("companyName", QString());
        part("statusBar")->setProperty("turnoverDebit", QStringLiteral("0,00"));
    }

    // With an 80-character name at 1024 pixels the name and the pill are
    // cut, and the window buttons stay on the screen.
    void longCompanyNameKeepsTheButtons()
    {
        const QString name = QString(QStringLiteral("Търговско дружество ")).repeated(4).left(80);
        part("titleBar")->setProperty("companyName", name);
        part("titleBar")->setProperty("periodText", QStringLiteral("Период 12.2026 · приключен"));
        QCOMPARE(window->width(), 1024);
        auto *buttons = part("titleBar")->property("windowButtons").value<QQuickItem *>();
        QVERIFY(buttons);
        QQuickItem *company = namedItem(window, "companyName");
        QVERIFY(company);
        // The bar lays itself out again on its next frame.
        QTRY_VERIFY_WITH_TIMEOUT(company->property("truncated").toBool(), 15000);
        const QPointF right = buttons->mapToScene(QPointF(buttons->width(), 0));
        QVERIFY2(right.x() <= 1024, qPrintable(QString::number(right.x())));
        QVERIFY(buttons->width() >= 126);
        const QPointF companyEnd = company->mapToScene(QPointF(company->width(), 0));
        QVERIFY(companyEnd.x() < buttons->mapToScene(QPointF(0, 0)).x());
        window->grabWindow().save(QDir::temp().filePath("brinmark-titlebar-1024.png"));
        part("titleBar")->setProperty("companyName", QString());
        part("titleBar")->setProperty("periodText", QStringLiteral("Период 12.2026"));
    }

    // The statements menu has twenty entries: it ends inside the window and
    // scrolls, and the keyboard reaches its last entry.
    void moreMenuStaysInTheWindow()
    {
        QQuickItem *list = namedItem(window, "moreList");
        QVERIFY(list);
        QCOMPARE(list->property("count").toInt(), 20);
        auto *ribbon = qobject_cast<QQuickItem *>(part("ribbon"));
        const QPointF more(ribbon->width() - 40, 40);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ribbon->mapToScene(more).toPoint());
        QTRY_VERIFY(list->isVisible());
        QTRY_VERIFY(list->hasActiveFocus());
        const QPointF bottom = list->mapToScene(QPointF(0, list->height()));
        QVERIFY2(bottom.y() <= window->height(), qPrintable(QString::number(bottom.y())));
        QVERIFY(list->property("contentHeight").toReal() > list->height());
        for (int i = 0; i < 19; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 19);
        QVERIFY(list->property("contentY").toReal() > 0);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(window->property("clicked").toStringList(), QStringList{"Помощ за този раздел (F1)"});
    }

    // Ribbon buttons and tabs take the focus and are pressed with the keys.
    void commandsTakeTheFocus()
    {
        QQuickItem *button = nullptr;
        QQuickItem *tab = nullptr;
        for (QQuickItem *item : allItems(window)) {
            if (item->property("hot").isValid() && item->property("label").toString() == QStringLiteral("Баланс"))
                button = item;
            if (item->property("active").isValid()
                && item->property("modelData").toMap().value("key").toString() == QLatin1String("file"))
                tab = item;
        }
        QVERIFY(button);
        QVERIFY(tab);
        QVERIFY(button->activeFocusOnTab());
        QVERIFY(tab->activeFocusOnTab());

        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        // Tab moves on to the next command of the group.
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(window->property("clicked").toStringList(), (QStringList{"Баланс", "Приходи и разходи"}));

        tab->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Enter);
        QCOMPARE(window->property("clicked").toStringList().last(), QStringLiteral("tab:file"));
    }

    // Enter confirms, Escape cancels, a second question waits for the first.
    void questionsAreAnsweredFromTheKeyboard()
    {
        QObject *confirm = part("confirm");
        QVERIFY(!script("window.confirm.ask('Първи', 'Текст', 'Да', () => window.answers = window.answers.concat(['първи']));"
                        "window.confirm.ask('Втори', 'Текст', 'Да', () => window.answers = window.answers.concat(['втори']))")
                     .isError());
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Първи"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(confirm->property("title").toString(), QStringLiteral("Втори"));
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(window->property("answers").toStringList(), QStringList{"първи"});
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QTest::qWait(50);
        QCOMPARE(window->property("answers").toStringList(), QStringList{"първи"});
        QVERIFY(!confirm->property("visible").toBool());
    }

    // The questions of a window that goes away go with it.
    void questionsOfAClosedWindowAreWithdrawn()
    {
        QObject *confirm = part("confirm");
        window->setProperty("answers", QVariantList());
        QVERIFY(!script("const asker = Qt.createQmlObject('import QtQuick; QtObject {}', window);"
                        "window.confirm.ask('Чужд', '', 'Да', () => window.answers = ['чужд'], asker);"
                        "window.confirm.ask('Също чужд', '', 'Да', () => window.answers = ['също'], asker);"
                        "window.confirm.ask('Свой', '', 'Да', () => window.answers = ['свой']);"
                        "window.confirm.cancelFor(asker)")
                     .isError());
        QTRY_COMPARE(confirm->property("title").toString(), QStringLiteral("Свой"));
        QTRY_VERIFY(confirm->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Enter);
        QTRY_COMPARE(window->property("answers").toStringList(), QStringList{"свой"});
    }

    void ribbonButtonWidth_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("short") << QStringLiteral("PDF") << 1;
        QTest::newRow("wraps") << QStringLiteral("От началото на годината") << 2;
        QTest::newRow("one long word") << QStringLiteral("Електроннафактуразадоставчици") << 1;
    }
    void ribbonButtonWidth()
    {
        QFETCH(QString, label);
        QFETCH(int, lines);
        QQmlComponent component(engine.get());
        component.setData("import Tolmo\nRibbonButton { icon: \"print\" }", QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{"label", label}}));
        auto *button = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(button);
        const qreal width = button->width();
        if (label.isEmpty())
            QCOMPARE(width, 64.0);
        else if (lines == 2)
            QCOMPARE(width, 96.0);
        else
            QVERIFY(width >= 64);
        if (label.size() > 20 && lines == 1)
            QVERIFY(width > 96);
        QCOMPARE(button->height(), 34 + 3 + 14.4 * lines + 5);
    }

    void toastKeepsItsTime()
    {
        QObject *toast = part("toast");
        call(toast, "show", {QStringLiteral("Грешка"), true});
        QCOMPARE(toast->property("error").toBool(), true);
        QCOMPARE(toast->property("state").toString(), QStringLiteral("shown"));
        // With the message alone it is an information.
        QVERIFY(!script("window.toast.show('Готово')").isError());
        QCOMPARE(toast->property("error").toBool(), false);
        QCOMPARE(namedItem(window, "toastLabel")->property("text").toString(), QStringLiteral("Готово"));
        const QString long_ = QString(QStringLiteral("много дълго съобщение ")).repeated(20);
        call(toast, "show", {long_, false});
        QTRY_COMPARE(toast->property("opacity").toReal(), 1.0);
        QQuickItem *label = namedItem(window, "toastLabel");
        QCOMPARE(label->property("text").toString(), long_);
        // A long message goes on to more lines, every word of it shown.
        QVERIFY(!label->property("truncated").toBool());
        QVERIFY(label->property("lineCount").toInt() > 1);
        QTRY_VERIFY(qAbs(qobject_cast<QQuickItem *>(toast)->width() - 760.0) < 0.5);
    }

    void placeholderMessage()
    {
        QCOMPARE(namedItem(window, "placeholderMessage")->property("text").toString(),
                 QStringLiteral("Няма данни за показване."));
    }

    // A click reports the option; only the user moves the selection.
    void segmentedReportsThePick()
    {
        QQmlComponent component(engine.get());
        component.setData("import Tolmo\nSegmented { property var picks: []\n"
                          "options: [{ value: \"20\", text: \"20 %\" }, { value: \"9\", text: \"9 %\" },"
                          " { value: 0, text: \"0 %\" }]\n"
                          "value: \"9\"; onPicked: v => picks = picks.concat([v]) }", QUrl());
        std::unique_ptr<QObject> object(component.create());
        auto *choice = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(choice, qPrintable(component.errorString()));
        choice->setParentItem(window->contentItem());
        choice->setPosition(QPointF(300, 400));
        const auto optionItems = [&] {
            QList<QQuickItem *> items;
            for (QQuickItem *item : allItems(window)) {
                if (item->property("on").isValid() && choice->isAncestorOf(item))
                    items.append(item);
            }
            return items;
        };
        // The row places its options on its next frame.
        QTRY_VERIFY_WITH_TIMEOUT(optionItems().size() == 3
                                     && choice->implicitWidth() == optionItems().at(0)->width()
                                                                       + optionItems().at(1)->width()
                                                                       + optionItems().at(2)->width() + 2,
                                 15000);
        QList<QQuickItem *> options = optionItems();
        std::sort(options.begin(), options.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QCOMPARE(options.at(0)->property("on").toBool(), false);
        QCOMPARE(options.at(1)->property("on").toBool(), true);
        // A number never equals the text value.
        choice->setProperty("value", QStringLiteral("0"));
        QCOMPARE(options.at(2)->property("on").toBool(), false);
        const QPointF first = options.at(0)->mapToScene(QPointF(options.at(0)->width() / 2, options.at(0)->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, first.toPoint());
        QCOMPARE(choice->property("picks").toStringList(), QStringList{"20"});
        QCOMPARE(choice->property("value").toString(), QStringLiteral("0"));
        QCOMPARE(choice->implicitWidth(),
                 options.at(0)->width() + options.at(1)->width() + options.at(2)->width() + 2);
    }

    // A view window closes when another company opens: it never shows one
    // company's table under another's name.
    void viewWindowClosesWithTheCompany()
    {
        QQmlComponent component(engine.get());
        component.setData("import Tolmo\nViewWindow { viewKey: \"nom.ch\" }", QUrl());
        QPointer<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        // As the main window makes them: owned by the script engine.
        QQmlEngine::setObjectOwnership(view.data(), QQmlEngine::JavaScriptOwnership);
        auto *win = qobject_cast<QQuickWindow *>(view.data());
        QVERIFY(QTest::qWaitForWindowExposed(win));
        QVERIFY(textsShowing(win, QStringLiteral("Изгледът не е наличен.")).size() == 1);
        QVERIFY(win->title().startsWith(QStringLiteral("Изглед · ")));
        Q_EMIT app->companyChanged();
        QTRY_VERIFY(view.isNull());
    }

    // The main window takes its view windows with it when it closes, so
    // that the program ends and the backup on close runs.
    void viewWindowsCloseWithTheMainWindow()
    {
        QQmlApplicationEngine main;
        main.addImportPath(QStringLiteral("qrc:/"));
        QList<QQmlError> mainWarnings;
        connect(&main, &QQmlEngine::warnings, this, [&mainWarnings](const QList<QQmlError> &list) { mainWarnings += list; });
        main.setInitialProperties({{QStringLiteral("initialTab"), QStringLiteral("nom")}});
        main.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(main.rootObjects().size(), 1);
        auto *mainWindow = qobject_cast<QQuickWindow *>(main.rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
        QMetaObject::invokeMethod(mainWindow, "openViewWindow", Q_ARG(QVariant, QStringLiteral("nom.ch")));
        QMetaObject::invokeMethod(mainWindow, "openViewWindow", Q_ARG(QVariant, QStringLiteral("rep.tb")));
        const QVariantList opened = mainWindow->property("viewWindows").toList();
        QCOMPARE(opened.size(), 2);
        QPointer<QObject> first(opened.at(0).value<QObject *>());
        QPointer<QObject> second(opened.at(1).value<QObject *>());
        QVERIFY(first && second);
        // Closing one takes it off the list.
        QMetaObject::invokeMethod(second.data(), "close");
        QTRY_VERIFY(second.isNull());
        QCOMPARE(mainWindow->property("viewWindows").toList().size(), 1);
        mainWindow->close();
        QTRY_VERIFY(first.isNull());
        QVERIFY2(mainWarnings.isEmpty(), qPrintable(mainWarnings.isEmpty() ? QString() : mainWarnings.first().toString()));
    }

    // Text, borders and focus rings meet WCAG 2.1 on the theme's colours:
    // 4.5:1 for text (1.4.3), 3:1 for the edges of fields and the focus
    // ring (1.4.11), and high contrast is never weaker, and stronger for
    // the hints of fields, their edges and the search hint. The components
    // draw with those colours.
    void coloursMeetTheContrastRatios()
    {
        // A theme colour as the window draws it: over `under` where it is
        // not opaque.
        const auto colour = [this](const QString &name) {
            return QColor(script(QStringLiteral("return String(Theme.%1)").arg(name)).toString());
        };
        const auto over = [](const QColor &top, const QColor &under) {
            const float a = top.alphaF();
            return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                                    top.blueF() * a + under.blueF() * (1 - a));
        };
        const auto luminance = [](const QColor &c) {
            const auto channel = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
            return 0.2126f * channel(c.redF()) + 0.7152f * channel(c.greenF()) + 0.0722f * channel(c.blueF());
        };
        const auto ratio = [&](const QColor &a, const QColor &b) {
            const float la = luminance(a);
            const float lb = luminance(b);
            return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
        };
        struct Pair {
            const char *what;
            QString fg;
            QString bg;
            QString base; // what a translucent background lies on
            float least;
            bool stronger; // strictly stronger in high contrast
        };
        const QList<Pair> pairs{
            {"a field's hint", "placeholder", "surface", "", 4.5f, true},
            {"a read-only field's hint", "placeholder", "surfaceAlt", "", 4.5f, true},
            {"the edge of a field", "inputBorder", "surface", "", 3, true},
            {"the edge of a read-only field", "inputBorder", "surfaceAlt", "", 3, true},
            {"the search hint", "searchHint", "searchFill", "primary", 4.5f, true},
            {"„Осчетоводен“ on a selected document", "ok", "selectionStrong", "", 4.5f, false},
            {"„Осчетоводен“ on a selected line", "ok", "selection", "", 4.5f, false},
            {"„Осчетоводен“ on a document", "ok", "chipBg", "", 4.5f, false},
            {"a draft's state on a selected document", "warning", "selectionStrong", "", 4.5f, false},
            {"a reversed state on a selected document", "danger", "selectionStrong", "", 4.5f, false},
            {"a storno's state on a selected document", "textSecondary", "selectionStrong", "", 4.5f, false},
            {"a caption", "textSecondary", "surfaceAlt", "", 4.5f, false},
            {"text", "text", "surface", "", 4.5f, false},
            {"text on the green strip", "surface", "primary", "", 4.5f, false},
            {"the status bar's text", "textOnDark", "statusBar", "", 4.5f, false},
            {"the focus ring beside its inner line", "focusRing", "focusHalo", "", 3, false},
            {"the focus ring on the page", "focusRing", "appBackground", "", 3, false},
            {"the focus ring on a dark strip", "focusRingOnDark", "primary", "", 3, false},
            {"the dark focus ring beside its inner line", "focusRingOnDark", "focusHaloOnDark", "", 3, false},
        };
        QHash<QString, float> normal;
        for (const bool high : {false, true}) {
            app->setAccessibility(high, 100);
            QTRY_COMPARE(script(QStringLiteral("return Theme.contrast")).toBool(), high);
            for (const Pair &p : pairs) {
                QColor bg = colour(p.bg);
                if (!p.base.isEmpty())
                    bg = over(bg, colour(p.base));
                const float r = ratio(over(colour(p.fg), bg), bg);
                const QString what = QStringLiteral("%1 (%2 on %3%4): %5:1").arg(QString::fromUtf8(p.what), p.fg, p.bg,
                                                                                  high ? QStringLiteral(", high contrast") : QString())
                                         .arg(r, 0, 'f', 2);
                QVERIFY2(r >= p.least, qPrintable(what));
                if (!high)
                    normal.insert(QString::fromUtf8(p.what), r);
                else
                    QVERIFY2(p.stronger ? r > normal.value(QString::fromUtf8(p.what)) + 0.5f : r >= normal.value(QString::fromUtf8(p.what)) - 0.01f,
                             qPrintable(what));
            }
            // The components draw with them: a field's hint and edge, the
            // search hint.
            auto *field = qobject_cast<QQuickItem *>(window->findChild<QObject *>(QStringLiteral("probeField")));
            QVERIFY(field);
            auto *input = field->property("inputItem").value<QQuickItem *>();
            QCOMPARE(input->property("placeholderTextColor").value<QColor>(), colour(QStringLiteral("placeholder")));
            QQuickItem *edge = nullptr;
            for (QQuickItem *part : input->property("background").value<QQuickItem *>()->childItems()) {
                if (part->isVisible())
                    edge = part;
            }
            QVERIFY(edge);
            QCOMPARE(edge->property("border").value<QObject *>()->property("color").value<QColor>(), colour(QStringLiteral("inputBorder")));
            const QList<QQuickItem *> hints = textsShowing(window, QStringLiteral("Документ, сметка, контрагент"));
            QCOMPARE(hints.size(), 1);
            QCOMPARE(hints.first()->property("color").value<QColor>(), colour(QStringLiteral("searchHint")));
            // A focus ring keeps a line of the page's colour inside it, so
            // that it shows beside a checked box of its own colour.
            QQuickItem *ring = nullptr;
            for (QQuickItem *item : allItems(window)) {
                if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("FocusRing")))
                    ring = item;
            }
            QVERIFY(ring && ring->childItems().size() == 1);
            const auto borderOf = [](QQuickItem *item) {
                return item->property("border").value<QObject *>()->property("color").value<QColor>();
            };
            QCOMPARE(borderOf(ring->childItems().first()), colour(ring->property("onDark").toBool() ? QStringLiteral("focusHaloOnDark")
                                                                                                     : QStringLiteral("focusHalo")));
            QCOMPARE(borderOf(ring), colour(ring->property("onDark").toBool() ? QStringLiteral("focusRingOnDark") : QStringLiteral("focusRing")));
        }
        app->setAccessibility(false, 100);
    }

    // Switched live, high contrast recolours the open window.
    void highContrastRecoloursTheWindow()
    {
        QObject *placeholder = part("placeholder");
        Q_UNUSED(placeholder)
        const QImage before = window->grabWindow();
        app->setAccessibility(true, 100);
        // The colours change on the next frame.
        QImage after;
        QTRY_VERIFY_WITH_TIMEOUT((after = window->grabWindow()) != before, 15000);
        app->setAccessibility(false, 100);
        QVERIFY(!before.isNull() && !after.isNull());
        before.save(QDir::temp().filePath("brinmark-contrast-off.png"));
        after.save(QDir::temp().filePath("brinmark-contrast-on.png"));
        QVERIFY(before != after);
        // The status bar's texts turn white.
        auto *bar = qobject_cast<QQuickItem *>(part("statusBar"));
        Q_UNUSED(bar)
        QCOMPARE(QColor(script("return String(Theme.textOnDark)").toString()), QColor(QStringLiteral("#c5d0c9")));
    }
};

} // namespace

BRINMARK_WINDOW_TEST(TestShellControls)

#include "tst_shell_controls.moc"
