/*
 * Drives the document dialog with keys and clicks and checks three sides of it: what the window
 * shows, what the form object holds and what the database keeps. Each test begins with
 * openWindow(), which opens a fresh copy of the template company, seeds accounts and partners and
 * loads the dialog; cleanup() takes that down again, so documents saved by one test are not seen
 * by the next. Items are found by their type and shown label, so a change of wording in the dialog
 * has to be made here too. Waiting checks are used wherever the dialog answers through the event
 * loop.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentForm.h"
#include "InvoiceLinesModel.h"
#include "LedgerFixture.h"
#include "LineGridModel.h"
#include "Startup.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "QuickItems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

using namespace tolmo;
using test::buttonOf;
using test::findItem;
using test::inputOf;
using test::isA;
using test::shown;

// The document dialog in a window of its own, offscreen, driven with keys
// and clicks as a user enters a sales invoice: date, base, the partner from
// the searchable drop-down, the live posting, a refused save, and posting
// with Ctrl+Enter. A screenshot is taken at each stage.
class TestDocumentDialog : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    // Made anew by openWindow() for each test and dropped by cleanup().
    std::unique_ptr<AppController> app;
    // Owns the window through its root object, so resetting the engine also deletes the window and
    // the dialog.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Borrowed from the engine, like dialog below; both are valid between openWindow() and
    // cleanup().
    QQuickWindow *window = nullptr;
    QObject *dialog = nullptr;
    // The id of "Клиент Плюс ООД" in the current copy of the company, set by openWindow().
    qint64 client = 0;

    QQuickItem *content() const { return window->contentItem(); }

    // Returns the input inside the visible field with exactly this label, because focus and keys
    // belong to the input and not to the field around it. The result is null while no such field
    // is shown, which is why the waits test it before they ask for its focus.
    QQuickItem *fieldInput(const QString &label)
    {
        QQuickItem *field = findItem(content(), [&](QQuickItem *item) {
            return isA(item, "FormField") && item->property("label").toString() == label && shown(item);
        });
        return field ? field->property("inputItem").value<QQuickItem *>() : nullptr;
    }

    // Returns the combo itself, or null when none with this label is visible. Tests use the null
    // to show that a combo is hidden.
    QQuickItem *combo(const QString &label)
    {
        return findItem(content(), [&](QQuickItem *item) {
            return isA(item, "FormCombo") && item->property("label").toString() == label && shown(item);
        });
    }

    // Matches the whole caption, so "Запиши" does not find "Запиши чернова"; null when no such
    // button is visible.
    QQuickItem *button(const QString &text)
    {
        return findItem(content(), [&](QQuickItem *item) {
            return isA(item, "ActionButton") && item->property("text").toString() == text && shown(item);
        });
    }

    // Looks for a visible text equal to the wanted one, not merely containing it: "120,00" does
    // not find "120,00 EUR". A null result serves as proof that a message or heading is absent.
    QQuickItem *text(const QString &wanted)
    {
        return findItem(content(), [&](QQuickItem *item) {
            return item->inherits("QQuickText") && item->property("text").toString() == wanted && shown(item);
        });
    }

    DocumentForm *form() const { return dialog->property("documentForm").value<DocumentForm *>(); }

    // Clicks through the window and not on the item directly, so the item has to be where the
    // pointer lands, as for a user. The function is void because QVERIFY leaves it with a plain
    // return.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        // The centre is worked out in the item's own coordinates and then mapped to the scene. An
        // unscaled item of 100 × 40 at (200, 300) is clicked at (250, 320).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Sends each character to the window, which passes it to the item in focus, so the caller must
    // have set the focus. The text of the event carries the character itself, which is what lets
    // Cyrillic be typed although it gets no key code here.
    void typeText(const QString &typed)
    {
        for (const QChar c : typed) {
            const QChar upper = c.toUpper();
            // "a" gives Key_A and "5" gives Key_5, as these codes equal the upper-case ASCII
            // character. The bound of 0x80 is needed because isLetterOrNumber() is also true for
            // "К", which must fall through to Key_unknown.
            const Qt::Key key = c == QLatin1Char(' ')                               ? Qt::Key_Space
                                : upper.unicode() < 0x80 && upper.isLetterOrNumber() ? Qt::Key(upper.unicode())
                                : c == QLatin1Char('.')                              ? Qt::Key_Period
                                : c == QLatin1Char(',')                              ? Qt::Key_Comma
                                                                                     : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
        }
    }

    // Whether the drop-down's list is open.
    static bool listOpen(QQuickItem *combo)
    {
        // A popup is a QObject and not an item, so findItem() would not come upon it; it is sought
        // among the combo's object children. The first popup found decides, and a combo without
        // one counts as closed.
        for (QObject *child : combo->findChildren<QObject *>()) {
            if (child->inherits("QQuickPopup"))
                return child->property("visible").toBool();
        }
        return false;
    }

    // Replaces the content of a field: click, wait for the focus, select what is there, delete it,
    // type. An empty string just clears the field, which is how the refused save is provoked.
    void typeInto(QQuickItem *input, const QString &typed)
    {
        QVERIFY(input);
        click(input);
        // Keys go to whichever item has the focus. Without this wait Ctrl+A and Delete could empty
        // the field used before.
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        typeText(typed);
    }

    void screenshot(const QString &name)
    {
        // The window is left to settle first, so that the picture does not catch a half-drawn
        // state. The name "1-opened" is kept as document-1-opened.png.
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("document-%1.png").arg(name)));
    }

    // Leaves app, engine, window, dialog and client set, with the dialog loaded but not started;
    // each test starts it with the kind it needs. The template must already exist, so
    // initTestCase() has to have run.
    void openWindow()
    {
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = fixture.dir.filePath(QStringLiteral("companies"));
        // Works on a copy of the template, so the partners, rules and documents a test adds do not
        // reach the other tests.
        QVERIFY(app->openCompany(fixture.copy(app->companiesDir), false));
        Database &db = *app->database();
        test::seedChart(db);
        // Enough partners for the drop-down to search.
        for (int i = 1; i <= 8; ++i)
            test::partnerId(db, QStringLiteral("Фирма %1 ЕООД").arg(i));
        client = test::partnerId(db, QStringLiteral("Клиент Плюс ООД"));
        // These two updates leave "Фирма 1 ЕООД" as the one client among the partners and the rest
        // as suppliers. A purchase then proposes "Фирма 2 ЕООД", on which
        // supplierPickedAnewDropsTheRule() relies. "Клиент Плюс ООД" is a supplier too, so the
        // sales test has to search for it.
        db.exec(QStringLiteral("UPDATE partners SET role = 'Доставчик'"));
        db.exec(QStringLiteral("UPDATE partners SET role = 'Клиент' WHERE name = 'Фирма 1 ЕООД'"));
        engine = std::make_unique<QQmlApplicationEngine>();
        QQmlComponent component(engine.get());
        // An id in QML cannot be reached from C++, so the alias publishes the dialog as a property
        // of the window. The URL serves as the base address of the inline source and places it
        // among the files of the module.
        component.setData(R"(
import QtQuick
import Tolmo
Window {
    width: 1280; height: 800; visible: true
    color: Theme.surfaceAlt
    property alias dialog: dialog
    NewDocumentDialog { id: dialog }
}
)",
                          QUrl(QStringLiteral("qrc:/Tolmo/DocumentProbe.qml")));
        // Returns null when the source does not load, and the check that follows then prints the
        // reasons from QML.
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        // create() hands the object to the caller. With the engine as its parent it outlives the
        // local component and goes when cleanup() resets the engine.
        root->setParent(engine.get());
        window = qobject_cast<QQuickWindow *>(root);
        QVERIFY(window);
        // The simulated keys and clicks need a window that is already exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        dialog = root->property("dialog").value<QObject *>();
        QVERIFY(dialog);
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        // Qt Quick Controls takes its style when the first controls are loaded, so the style is
        // set here, before openWindow() creates an engine.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    // Runs after each test, a failed one too.
    void cleanup()
    {
        // The engine goes first: it takes the window and the dialog with it while the controller
        // they work with still exists. The two raw pointers are then cleared, since their objects
        // are gone.
        engine.reset();
        app.reset();
        window = nullptr;
        dialog = nullptr;
    }

    void salesInvoiceIsEnteredAndPosted()
    {
        openWindow();
        // The signal is declared in QML and has no C++ member to point to, hence the signature as
        // text. Its first argument is the document's id, the second the message for the user.
        QSignalSpy saved(dialog, SIGNAL(saved(QVariant,QString)));
        // A QML function with untyped parameters takes them as QVariant, so both arguments must be
        // passed under that type. The second is a preset, left empty here;
        // longDocumentKeepsTheFooter() passes a map in it.
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("sell")),
                                  Q_ARG(QVariant, QVariant()));
        // A popup is "opened" when its entry is over, and stops being "visible" when its exit is
        // over. The tests therefore wait for the first at the start and for the second at the end.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(fieldInput(QStringLiteral("Дата")) && fieldInput(QStringLiteral("Дата"))->hasActiveFocus());
        screenshot(QStringLiteral("1-opened"));

        // Today's date is typed because the list at the end of the test is asked for from today.
        const QString day = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        typeInto(fieldInput(QStringLiteral("Дата")), day);
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("100"));
        // Read from the form object, these values show that the typing went through the field into
        // the form, which keeps the text as entered.
        QCOMPARE(form()->date(), day);
        QCOMPARE(form()->base(), QStringLiteral("100"));

        QQuickItem *partner = combo(QStringLiteral("Контрагент"));
        QVERIFY(partner);
        QVERIFY(partner->property("searchable").toBool());
        // Gives the focus to the combo without a click, so the typing that follows goes straight
        // to the search, and Return takes the match.
        QMetaObject::invokeMethod(partner, "focusBox");
        typeText(QStringLiteral("Клиент"));
        screenshot(QStringLiteral("2-partner-search"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(form()->partnerId(), client);

        // A base of 100 with VAT at 20 % makes 120,00. The wait is needed as the form recalculates
        // after the partner changes.
        QTRY_COMPARE(form()->total(), QStringLiteral("120,00"));
        QVERIFY(text(QStringLiteral("120,00 EUR")));
        QStringList accounts;
        // The preview must hold two entries in this order: the client's account 411 against 702
        // for the base, then 411 against 4532 for the tax.
        for (const QVariant &line : form()->lines())
            accounts << line.toMap().value("debit").toString() + "/" + line.toMap().value("credit").toString();
        QCOMPARE(accounts, (QStringList{"411/702", "411/4532"}));
        screenshot(QStringLiteral("3-preview"));

        // A refused save keeps the dialog and shows why.
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QString());
        // The base has just been cleared, so this attempt to post has to be refused.
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(text(QStringLiteral("Въведете данъчна основа, по-голяма от нула.")));
        QVERIFY(dialog->property("opened").toBool());
        // Counted after the message is on screen, when the attempt is over; a count taken earlier
        // could be zero merely because nothing had happened yet.
        QCOMPARE(saved.count(), 0);
        screenshot(QStringLiteral("4-refused"));

        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("100"));
        // A corrected field takes the error away at once, before the next attempt to save.
        QCOMPARE(form()->error(), QString());
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(saved.count(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        const qint64 id = saved.constFirst().at(0).toLongLong();
        // Only the beginning is compared, since the number of the document follows it.
        QVERIFY(saved.constFirst().at(1).toString().startsWith(QStringLiteral("Осчетоводен документ ФА ")));
        screenshot(QStringLiteral("5-posted"));

        // The journal lists the period's documents: the invoice is its first
        // row, posted, with its entries.
        const QList<Document> documents = DocumentRepository(*app->database()).list(QDate::currentDate(), QDate());
        QVERIFY(!documents.isEmpty());
        QCOMPARE(documents.constFirst().id, id);
        QVERIFY(documents.constFirst().posted);
        QCOMPARE(documents.constFirst().partnerName, QStringLiteral("Клиент Плюс ООД"));
        QCOMPARE(documents.constFirst().lines.size(), 2);
        // Sums are kept in cents: 120,00 is 12000.
        QCOMPARE(documents.constFirst().total().cents, 12000);
    }

    // A protocol for a received service names the columns of its deal: the
    // dialog's ledger line reads sales 14 and 15, and the posting's base line
    // "по чл. 82"; picked as an acquisition of goods, 13 and 15.
    void protocolNamesItsColumns()
    {
        openWindow();
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("vop")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The partner is set on the form directly, as this test is about the deal and not about
        // the drop-down. The deal and the base are both needed before the preview has lines to
        // show.
        form()->setPartnerId(client);
        form()->pickDeal(QStringLiteral("ОН"));
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("100"));
        QTRY_VERIFY(text(QStringLiteral("Продажби, колони 14 и 15 · покупки, колони 10 и 11")));
        QCOMPARE(form()->lines().constFirst().toMap().value("note").toString(), QStringLiteral("Данъчна основа по чл. 82"));
        screenshot(QStringLiteral("6-received-service"));
        // The deal is changed in the same open document, so the line about the columns has to
        // follow a change and not just the first choice.
        form()->pickDeal(QStringLiteral("ВОП"));
        QTRY_VERIFY(text(QStringLiteral("Продажби, колони 13 и 15 · покупки, колони 10 и 11")));
        screenshot(QStringLiteral("7-acquisition"));
    }

    // A sale under OSS shows the member state only with its deal: picked,
    // the combo of the states with kept rates appears, and Germany brings its
    // 19 % onto 4537 in the preview.
    void ossSaleShowsItsMemberState()
    {
        openWindow();
        // A rate is stored in millionths of a percent, so 19 % is 19000000. The row is put in
        // before the dialog starts, as the combo offers states with a stored rate.
        app->database()->exec(QStringLiteral("INSERT INTO oss_rates (country, rate_micros, name) VALUES ('DE', 19000000, '')"));
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("sell")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        const QString label = QStringLiteral("Държава членка по потребление (ДДС по нейната ставка)");
        // Checked before the deal is picked; without this the later appearance of the combo would
        // prove nothing.
        QVERIFY(!combo(label));
        form()->setPartnerId(client);
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("100"));
        form()->pickDeal(QStringLiteral("OSS"));
        QTRY_VERIFY(combo(label));
        form()->pickOssCountry(QStringLiteral("DE"));
        // 19 % of the base of 100, shown as a text of its own.
        QTRY_VERIFY(text(QStringLiteral("19,00")));
        screenshot(QStringLiteral("16-oss"));
    }

    // The other openings: a quote has no kind chips and one save button and
    // is as wide as its lines; a posted document does not open; the grid of
    // entry lines adds a line on Enter in the last note and removes one on
    // Ctrl+D.
    void otherOpenings()
    {
        openWindow();
        QMetaObject::invokeMethod(dialog, "startTrade", Q_ARG(QVariant, QStringLiteral("quote")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // A quote has a width of its own, and 1180 still fits the window of 1280. The entry lines
        // further down use 1040.
        QCOMPARE(dialog->property("width").toReal(), 1180.0);
        QVERIFY(button(QStringLiteral("Запиши")));
        QVERIFY(!button(QStringLiteral("Осчетоводи")));
        // "Банка" is the caption of a kind chip, so its absence stands for the whole row of chips.
        QVERIFY(!text(QStringLiteral("Банка")));
        QVERIFY(text(QStringLiteral("СТОЙНОСТ")));
        QVERIFY(fieldInput(QStringLiteral("Валидна до")));
        screenshot(QStringLiteral("7-quote"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // One ledger line with today's date gives a posted document that debits 602 and credits
        // 401 with 10,00. The ids of the loaded documents are returned.
        const QList<qint64> posted = test::loadLedger(
            *app->database(), QStringLiteral("%1 МО 602/401 10,00\n").arg(QDate::currentDate().toString("yyyy-MM-dd")));
        QMetaObject::invokeMethod(dialog, "edit", Q_ARG(QVariant, QVariant(posted.constFirst())));
        // A refusal gives no signal to wait for. The pause gives a dialog that opened wrongly the
        // time to show itself before the check.
        QTest::qWait(100);
        QVERIFY(!dialog->property("visible").toBool());

        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("bank")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(text(QStringLiteral("АВТОМАТИЧНА КОНТИРОВКА")));
        form()->setMulti(true);
        QTRY_COMPARE(dialog->property("width").toReal(), 1040.0);
        // The labels count the rows from 1, while the grid's own functions count them from 0.
        QTRY_VERIFY(fieldInput(QStringLiteral("Бележка, ред 1")));
        typeInto(fieldInput(QStringLiteral("Бележка, ред 1")), QStringLiteral("Такса"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(form()->grid()->count(), 2);
        QQuickItem *secondDebit = combo(QStringLiteral("Дебит, ред 2"));
        QVERIFY(secondDebit);
        // The active item is the input inside the combo, so the combo is tested as its ancestor.
        // The wait also makes sure that the focus is in the new row before Ctrl+D is sent.
        QTRY_VERIFY(window->activeFocusItem() && secondDebit->isAncestorOf(window->activeFocusItem()));
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(form()->grid()->count(), 1);
        QVERIFY(text(QStringLiteral("СТАТИИ НА ДОКУМЕНТА")));
        screenshot(QStringLiteral("8-lines"));
    }

    // Another supplier picked in the drop-down takes back the basis and
    // the account that the previous supplier's rule filled in, and the
    // panel no longer names that rule.
    void supplierPickedAnewDropsTheRule()
    {
        openWindow();
        // The supplier that a new purchase proposes by itself, so the rule takes effect without a
        // choice in the drop-down.
        const qint64 ruled = test::partnerId(*app->database(), QStringLiteral("Фирма 2 ЕООД"));
        // The rule has to be stored before the dialog starts, because it is applied to the partner
        // proposed at the opening.
        app->database()->exec(QStringLiteral("INSERT INTO doc_rules (doc_kind, partner_id, account, note) "
                                             "VALUES ('buy', ?, '602', 'Ел. енергия')"),
                              {ruled});
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("buy")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(form()->partnerId(), ruled);
        const QString note = QStringLiteral("Приложено правило: Покупка · Фирма 2 ЕООД → сметка 602.");
        QTRY_VERIFY(text(note));
        // The basis comes from the note of the rule, and nothing was typed into the field.
        QCOMPARE(fieldInput(QStringLiteral("Основание"))->property("text").toString(), QStringLiteral("Ел. енергия"));
        screenshot(QStringLiteral("12-rule"));

        QMetaObject::invokeMethod(combo(QStringLiteral("Контрагент")), "focusBox");
        typeText(QStringLiteral("Фирма 3"));
        QTest::keyClick(window, Qt::Key_Return);
        // The lookup by name finds the partner seeded in openWindow() and gives its id.
        QTRY_COMPARE(form()->partnerId(), test::partnerId(*app->database(), QStringLiteral("Фирма 3 ЕООД")));
        QTRY_VERIFY(!text(note));
        // With no rule for the new supplier the form returns to its own basis for a purchase, and
        // the account goes from the rule's 602 to 304.
        QCOMPARE(fieldInput(QStringLiteral("Основание"))->property("text").toString(), QStringLiteral("Доставка на стоки"));
        QTRY_COMPARE(form()->lines().constFirst().toMap().value("debit").toString(), QStringLiteral("304"));
        screenshot(QStringLiteral("13-another-supplier"));
    }

    // A partner not yet in the list is made from the invoice itself: the
    // list ends in "Нов контрагент…", which asks the window for the partner
    // form, and the partner made there comes back chosen.
    void newPartnerFromTheInvoice()
    {
        openWindow();
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("sell")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QSignalSpy wanted(dialog, SIGNAL(partnerWanted(QString)));
        QQuickItem *partners = combo(QStringLiteral("Контрагент"));
        QVERIFY(partners);
        // By keys: Down goes past the last partner to "Нов контрагент…",
        // whose Enter asks for the form; the words typed to look for a
        // partner go with it as the new partner's name.
        for (const QString &typed : {QString(), QStringLiteral("Фирма")}) {
            // Two rounds: the first opens the list without a search and expects an empty name in
            // the request, the second searches for "Фирма" and expects that word.
            QMetaObject::invokeMethod(partners, "focusBox");
            // Space opens the list and is not taken as text to look for, as the empty name
            // expected below shows; typed letters open the list by themselves.
            if (typed.isEmpty())
                QTest::keyClick(window, Qt::Key_Space);
            else
                typeText(typed);
            QTRY_VERIFY(listOpen(partners));
            // Nine partners are seeded, so twenty presses go beyond the last of them. The
            // highlight must then rest on the final entry and not begin again from the top.
            for (int i = 0; i < 20; ++i)
                QTest::keyClick(window, Qt::Key_Down);
            QTRY_VERIFY(partners->property("onCreate").toBool());
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_COMPARE(wanted.count(), 1);
            // takeFirst() also empties the spy, so that the next round and the click further down
            // can again wait for a count of one.
            QCOMPARE(wanted.takeFirst().first().toString(), typed);
            QVERIFY(!listOpen(partners));
        }
        QMetaObject::invokeMethod(partners, "focusBox");
        typeText(QStringLiteral("Нова"));
        QQuickItem *create = nullptr;
        // The search is repeated inside the waiting check until the entry is visible, and the item
        // found is kept for the click. The extra parentheses hold the assignment together as one
        // argument of the macro.
        QTRY_VERIFY((create = findItem(content(), [](QQuickItem *item) {
                         return item->objectName() == QLatin1String("comboCreate") && shown(item);
                     })));
        // The entry for a new partner must be offered even when the search finds nobody.
        QVERIFY(text(QStringLiteral("няма съвпадения")));
        screenshot(QStringLiteral("14-new-partner"));
        click(create);
        QTRY_COMPARE(wanted.count(), 1);
        // The text looked for goes with the request, to start the new name.
        QCOMPARE(wanted.first().first().toString(), QStringLiteral("Нова"));

        // The partner is put into the database directly, in place of filling in the partner form,
        // and its id is handed to the dialog.
        const qint64 made = test::partnerId(*app->database(), QStringLiteral("Нова Фирма ООД"));
        QMetaObject::invokeMethod(dialog, "takeNewPartner", Q_ARG(QVariant, made));
        QTRY_COMPARE(form()->partnerId(), made);
        // The id alone is not enough: the name is shown only if the combo has learnt of a partner
        // that was not in its list when the dialog opened.
        QTRY_COMPARE(partners->property("displayText").toString(), QStringLiteral("Нова Фирма ООД"));
    }

    // Fields that come and go as the entry changes leave the card where it
    // opened, so that the field aimed at next stays under the pointer; a
    // card grown past the window's bottom rises only as far as it must.
    void cardKeepsItsPlaceWhileFieldsChange()
    {
        openWindow();
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("bank")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(combo(QStringLiteral("Плаща фактура")));
        // This pointer is used again after the fields have changed, so the combo must remain the
        // same item throughout and not be built anew.
        QQuickItem *credit = combo(QStringLiteral("Кредит"));
        QVERIFY(credit);
        // Both the card's position and the field's are noted: the card could stay in place while
        // its content shifts inside it.
        const qreal top = dialog->property("y").toReal();
        const QPointF place = credit->mapToScene(QPointF(0, 0));
        screenshot(QStringLiteral("9-payment"));

        QMetaObject::invokeMethod(combo(QStringLiteral("Дебит")), "focusBox");
        // An expense account pays no invoice, so the field for the invoice goes; 401 further down
        // brings it back.
        typeText(QStringLiteral("602"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(form()->debit(), QStringLiteral("602"));
        QTRY_VERIFY(!combo(QStringLiteral("Плаща фактура")));
        // The position is compared after a pause, because a check that waits for equality would
        // pass at its first try, before a late shift of the layout.
        QTest::qWait(100);
        QCOMPARE(dialog->property("y").toReal(), top);
        QCOMPARE(credit->mapToScene(QPointF(0, 0)), place);
        screenshot(QStringLiteral("10-expense"));

        QMetaObject::invokeMethod(combo(QStringLiteral("Дебит")), "focusBox");
        typeText(QStringLiteral("401"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(combo(QStringLiteral("Плаща фактура")));
        QTest::qWait(100);
        QCOMPARE(dialog->property("y").toReal(), top);
        QCOMPARE(credit->mapToScene(QPointF(0, 0)), place);

        // The window shrinks from 800 to 560 under the open card. The card must come up until its
        // bottom is inside, but its top must not leave the window.
        window->setHeight(560);
        QTRY_VERIFY(dialog->property("y").toReal() + dialog->property("height").toReal() <= window->height());
        QVERIFY(dialog->property("y").toReal() >= 0);
        screenshot(QStringLiteral("11-low-window"));
    }

    // Mend: with 200 entry lines the card keeps to the window, its fields
    // scroll, and the footer stays in view.
    // By keys alone: Esc on an untouched document closes it; on a filled
    // one it asks "Да се откажат ли промените?", and Esc there goes back to
    // the form, Enter keeps the draft, "Откажи промените" drops it. Tab
    // reaches the kinds, the rate and the one-or-lines switch, whose arrow
    // keys move it. At 1024 × 640 the invoice by lines fits the window.
    void keysAloneAndANarrowWindow()
    {
        openWindow();
        QSignalSpy saved(dialog, SIGNAL(saved(QVariant,QString)));
        // The card is looked up by its object name at each call, and a card that is not there
        // counts as a question not asked.
        const auto asked = [this] {
            QObject *card = dialog->findChild<QObject *>(QStringLiteral("discardQuestion"));
            return card && card->property("opened").toBool();
        };
        // Waits until the date has the focus, so that Esc or Tab sent right after the start
        // reaches the form.
        const auto start = [this](const char *kind) {
            QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QString::fromLatin1(kind)), Q_ARG(QVariant, QVariant()));
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTRY_VERIFY(fieldInput(QStringLiteral("Дата")) && fieldInput(QStringLiteral("Дата"))->hasActiveFocus());
        };
        // The later counts are compared with this one, so documents that came with the template do
        // not matter.
        const qint64 before = app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();

        start("sell");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Nothing was entered, so the document closes without the question.
        QVERIFY(!asked());

        start("sell");
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("250"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(asked());
        // The question stands over the form, which must remain open beneath it.
        QVERIFY(dialog->property("opened").toBool());
        QVERIFY(text(QStringLiteral("Да се откажат ли промените?")));
        QVERIFY(button(QStringLiteral("Запиши като чернова")));
        QVERIFY(button(QStringLiteral("Откажи промените")));
        screenshot(QStringLiteral("7-discard-question"));
        // The focus follows the buttons as they stand, from the right:
        // "Запиши като чернова", "Откажи промените", "Продължи въвеждането".
        const auto focusedText = [this] {
            return window->activeFocusItem() ? window->activeFocusItem()->property("text").toString() : QString();
        };
        // The focus begins on keeping the draft, which is why Enter alone saves it further down
        // and loses nothing.
        QTRY_COMPARE(focusedText(), QStringLiteral("Запиши като чернова"));
        // Qt reports Shift+Tab as the key Backtab with Shift held, so the test sends it in that
        // form.
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedText(), QStringLiteral("Откажи промените"));
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedText(), QStringLiteral("Продължи въвеждането"));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focusedText(), QStringLiteral("Откажи промените"));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focusedText(), QStringLiteral("Запиши като чернова"));
        // Esc in the question closes the question and not the document, and the 250 typed is still
        // there.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!asked());
        QVERIFY(dialog->property("opened").toBool());
        QCOMPARE(form()->base(), QStringLiteral("250"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(asked());
        // Enter presses the button in focus, "Запиши като чернова". The document is saved and then
        // the dialog closes.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(saved.count(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        const qint64 draft = saved.constFirst().at(0).toLongLong();
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {draft}).toString(),
                 QStringLiteral("draft"));
        // The base of 250 is stored as 25000 cents.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT vat_base_cents FROM documents WHERE id = ?"), {draft}).toLongLong(),
                 qint64(25000));

        start("sell");
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("90"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(asked());
        click(button(QStringLiteral("Откажи промените")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // One document more than at the start: the draft of 250 was kept, the 90 given up just now
        // left nothing behind.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), before + 1);

        // Another kind of document asks too before it empties what was
        // typed: back in the form the amount stands; given up, the new
        // kind starts. Untouched, the kind changes without a question.
        start("sell");
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("75"));
        click(text(QStringLiteral("Фактура за покупка")));
        QTRY_VERIFY(asked());
        // The kind must not change while the question is open, or going back would find another
        // form.
        QCOMPARE(form()->kind(), QStringLiteral("sell"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!asked());
        QCOMPARE(form()->kind(), QStringLiteral("sell"));
        QCOMPARE(form()->base(), QStringLiteral("75"));
        click(text(QStringLiteral("Фактура за покупка")));
        QTRY_VERIFY(asked());
        click(button(QStringLiteral("Откажи промените")));
        QTRY_COMPARE(form()->kind(), QStringLiteral("buy"));
        QVERIFY(dialog->property("opened").toBool());
        QVERIFY(!asked());
        // The purchase has just begun and nothing is entered in it, so the change to "Каса" goes
        // through without asking.
        click(text(QStringLiteral("Каса")));
        QTRY_COMPARE(form()->kind(), QStringLiteral("cash"));
        QVERIFY(!asked());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Still the one draft: neither the 75 given up nor the untouched forms were stored.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), before + 1);

        // Kept as a draft on the way to another kind, the dialog goes on to
        // that kind, empty, and the draft holds the 60,00 typed.
        start("sell");
        typeInto(fieldInput(QStringLiteral("Данъчна основа, EUR")), QStringLiteral("60"));
        click(text(QStringLiteral("Фактура за покупка")));
        QTRY_VERIFY(asked());
        QTest::keyClick(window, Qt::Key_Return);
        // The second save of this test; the spy has counted since the beginning.
        QTRY_COMPARE(saved.count(), 2);
        QTRY_COMPARE(form()->kind(), QStringLiteral("buy"));
        QVERIFY(dialog->property("opened").toBool());
        QVERIFY(!asked());
        // The new kind begins empty; the 60 typed stays with the draft, checked below as 6000
        // cents.
        QCOMPARE(form()->base(), QString());
        QTRY_VERIFY(fieldInput(QStringLiteral("Дата")) && fieldInput(QStringLiteral("Дата"))->hasActiveFocus());
        QCOMPARE(app->database()
                     ->scalar(QStringLiteral("SELECT vat_base_cents FROM documents WHERE id = ? AND status = 'draft'"),
                              {saved.last().at(0)})
                     .toLongLong(),
                 qint64(6000));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // An invoice by lines kept by Esc and Enter opens again with each of
        // its lines: 3 × 12,50 at 20 % and 1 × 8,00 at 9 %, 53,72 in all.
        start("sell");
        form()->setByLines(true);
        QTRY_VERIFY(form()->byLines());
        // The grid comes with one empty row, so row 0 is filled at once and just the second row
        // needs append().
        InvoiceLinesModel *grid = form()->invoiceLines();
        grid->setValue(0, QStringLiteral("text"), QStringLiteral("Хартия А4"));
        grid->setValue(0, QStringLiteral("quantity"), QStringLiteral("3"));
        grid->setValue(0, QStringLiteral("unit"), QStringLiteral("пакет"));
        grid->setValue(0, QStringLiteral("price"), QStringLiteral("12,50"));
        grid->append();
        grid->setValue(1, QStringLiteral("text"), QStringLiteral("Доставка"));
        grid->setValue(1, QStringLiteral("quantity"), QStringLiteral("1"));
        grid->setValue(1, QStringLiteral("price"), QStringLiteral("8"));
        // Row 0 keeps the rate it was given, 20 %, and this row takes 9 %, so the total shows
        // whether each line is taxed at its own rate.
        grid->setValue(1, QStringLiteral("rate"), QStringLiteral("9"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(asked());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(saved.count(), 3);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        const qint64 linesDraft = saved.last().at(0).toLongLong();
        // Unlike the posted document in otherOpenings(), a draft opens for editing.
        QMetaObject::invokeMethod(dialog, "edit", Q_ARG(QVariant, linesDraft));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_COMPARE(form()->invoiceLines()->count(), 2);
        QStringList got;
        for (int r = 0; r < 2; ++r) {
            // The same pointer is read after the dialog was closed and opened again, so the form
            // must go on using one model and refill it.
            const QModelIndex i = grid->index(r, 0);
            got << grid->data(i, InvoiceLinesModel::TextRole).toString() + "|" + grid->data(i, InvoiceLinesModel::QuantityRole).toString() + "|"
                       + grid->data(i, InvoiceLinesModel::UnitRole).toString() + "|" + grid->data(i, InvoiceLinesModel::PriceRole).toString() + "|"
                       + grid->data(i, InvoiceLinesModel::RateRole).toString();
        }
        // The price typed as 12,50 comes back as 12,5, without the final zero. The second line was
        // given no unit, hence the empty place between its bars.
        QCOMPARE(got, (QStringList{QStringLiteral("Хартия А4|3|пакет|12,5|20"), QStringLiteral("Доставка|1||8|9")}));
        // 37,50 with 7,50 of tax makes 45,00, and 8,00 with 0,72 makes 8,72; together 53,72.
        QCOMPARE(form()->total(), QStringLiteral("53,72"));
        // A draft that was opened and not changed closes without the question.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Tab from the date walks on through the switches; an arrow moves one.
        start("sell");
        QStringList reached;
        QQuickItem *entrySwitch = nullptr;
        // Forty presses are meant to lead through the fields of the form. A switch is known by the
        // text of its first option, and each is noted once.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focus = window->activeFocusItem();
            if (focus && isA(focus, "Segmented")) {
                const QString first = focus->property("options").toList().value(0).toMap().value("text").toString();
                if (!reached.contains(first))
                    reached << first;
                if (first == QStringLiteral("Една сума"))
                    entrySwitch = focus;
            }
        }
        QVERIFY2(reached.contains(QStringLiteral("Една сума")), qPrintable(reached.join('|')));
        QVERIFY2(reached.size() >= 2, qPrintable(reached.join('|'))); // the VAT rate too
        QVERIFY(entrySwitch);
        // The forty presses have left the focus somewhere else, so it is put back on the switch
        // before the arrow key.
        entrySwitch->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_VERIFY(form()->byLines());

        // The invoice by lines in a window of 1024 × 640: the dialog fits,
        // and its buttons and close mark are in the window.
        window->resize(1024, 640);
        // The resize has to arrive before the edges are measured.
        QTRY_COMPARE(window->width(), 1024);
        QTRY_VERIFY(dialog->property("width").toReal() <= 1024);
        for (const QString &label : {QStringLiteral("Осчетоводи"), QStringLiteral("Запиши чернова"), QStringLiteral("Отказ")}) {
            QQuickItem *b = button(label);
            QVERIFY2(b, qPrintable(label));
            // Measured in the scene, whose coordinates are those of the window, so the edges can
            // be compared with 1024 and 640 directly.
            const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
            QVERIFY2(r.right() <= 1024 && r.bottom() <= 640 && r.left() >= 0, qPrintable(label));
        }
        QQuickItem *dialogItem = dialog->property("contentItem").value<QQuickItem *>();
        QVERIFY(dialogItem);
        const QRectF card = dialogItem->mapRectToScene(QRectF(0, 0, dialogItem->width(), dialogItem->height()));
        QVERIFY2(card.left() >= 0 && card.right() <= 1024 && card.bottom() <= 640,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(card.left()).arg(card.right()).arg(card.bottom())));
        // The lines' headings keep to their columns: "СТОКА / УСЛУГА" wraps
        // rather than running into "ОПИСАНИЕ".
        for (const QString &heading : {QStringLiteral("СТОКА / УСЛУГА"), QStringLiteral("ОПИСАНИЕ")}) {
            QQuickItem *caps = text(heading);
            QVERIFY2(caps, qPrintable(heading));
            // The painted width is greater than the item's width when the text runs out of its
            // column. Half a pixel is allowed for rounding.
            QVERIFY2(caps->property("paintedWidth").toReal() <= caps->width() + 0.5,
                     qPrintable(QStringLiteral("%1: %2 in %3").arg(heading).arg(caps->property("paintedWidth").toReal()).arg(caps->width())));
        }
        screenshot(QStringLiteral("8-lines-at-1024"));
    }

    // Many rows make the fields taller than the room they have. The card must then stop growing at
    // the window's height and let the fields scroll, so that the button for posting can still be
    // clicked.
    void longDocumentKeepsTheFooter()
    {
        openWindow();
        // The preset opens the document with the grid of lines at once, without a call to
        // setMulti().
        const QVariant preset = QVariantMap{{QStringLiteral("multi"), true}};
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("order")), Q_ARG(QVariant, preset));
        QTRY_VERIFY(dialog->property("opened").toBool());
        LineGridModel *grid = form()->grid();
        // Begins at 1 because row 0 is there already; 199 rows are added to make 200. Row 0 is
        // left without an amount on purpose, for the message at the end.
        for (int i = 1; i < 200; ++i) {
            grid->append();
            grid->setValue(i, QStringLiteral("debit"), QStringLiteral("602"));
            grid->setValue(i, QStringLiteral("amount"), QStringLiteral("1"));
        }
        QCOMPARE(grid->count(), 200);
        // The two hundred rows are laid out over a few frames.
        QQuickItem *fields = findItem(content(), [](QQuickItem *item) { return item->objectName() == "documentFields"; });
        QVERIFY(fields);
        // A content higher than its view shows that the fields scroll. The longer limit gives the
        // rows time to be laid out.
        QTRY_VERIFY_WITH_TIMEOUT(fields->property("contentHeight").toReal() > fields->height(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("height").toReal() <= window->height(), 15000);
        QQuickItem *post = button(QStringLiteral("Осчетоводи"));
        QVERIFY(post);
        const QPointF bottom = post->mapToScene(QPointF(0, post->height()));
        // The lower edge of the button is what counts: if it is inside the window, the whole
        // height of the footer's button is in reach.
        QVERIFY2(bottom.y() <= window->height(), qPrintable(QString::number(bottom.y())));
        screenshot(QStringLiteral("6-long"));
        click(post);
        // The click reached the button, and the refusal names the first row, counted from 1, as
        // the one without an amount.
        QTRY_VERIFY(text(QStringLiteral("Ред 1: въведете сума, по-голяма от нула.")));
    }

    // With a second warehouse an invoice by lines asks which one its goods
    // leave, the company's own first, and the draft keeps the choice.
    void saleNamesItsWarehouse()
    {
        openWindow();
        Database &db = *app->database();
        // The second warehouse is added before the dialog starts; with the company's own it makes
        // the two options expected below.
        db.exec(QStringLiteral("INSERT INTO warehouses (code, name) VALUES ('ВН', 'Варна')"));
        const qint64 varna = db.scalar(QStringLiteral("SELECT id FROM warehouses WHERE code = 'ВН'")).toLongLong();
        QSignalSpy saved(dialog, SIGNAL(saved(QVariant,QString)));
        const auto asked = [this] {
            QObject *card = dialog->findChild<QObject *>(QStringLiteral("discardQuestion"));
            return card && card->property("opened").toBool();
        };
        QMetaObject::invokeMethod(dialog, "start", Q_ARG(QVariant, QStringLiteral("sell")), Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Even with two warehouses the question is not put while the invoice is entered as one
        // sum.
        QVERIFY(!combo(QStringLiteral("Склад, от който се изписва")));
        form()->setByLines(true);
        QTRY_VERIFY(combo(QStringLiteral("Склад, от който се изписва")));
        const QVariantList options = form()->warehouses();
        QCOMPARE(options.size(), 2);
        QCOMPARE(options.first().toMap().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Основен склад (по подразбиране)"));
        // "0" is the value of the choice nobody has touched, the company's own warehouse; the form
        // takes and returns these ids as text.
        QCOMPARE(form()->warehouseId(), QStringLiteral("0"));
        form()->setWarehouseId(QString::number(varna));
        InvoiceLinesModel *grid = form()->invoiceLines();
        grid->setValue(0, QStringLiteral("text"), QStringLiteral("Хартия А4"));
        grid->setValue(0, QStringLiteral("quantity"), QStringLiteral("3"));
        grid->setValue(0, QStringLiteral("price"), QStringLiteral("12,50"));
        screenshot(QStringLiteral("15-warehouse"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(asked());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(saved.count(), 1);
        // The draft must hold the id of "Варна" and not the default, which shows that the choice
        // went through the save by Esc and Enter.
        QCOMPARE(db.scalar(QStringLiteral("SELECT sale_warehouse_id FROM documents WHERE id = ?"), {saved.last().at(0)})
                     .toLongLong(),
                 varna);
    }
};

} // namespace

BRINMARK_GUI_TEST(TestDocumentDialog)
#include "tst_document_dialog.moc"
