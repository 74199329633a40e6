#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "JournalModel.h"
#include "LedgerFixture.h"
#include "Startup.h"
#include "TableModel.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "QuickItems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace tolmo;
using test::buttonOf;
using test::findItem;
using test::inputOf;
using test::isA;
using test::shown;
using test::shownText;

// A new user's first days in the real window, offscreen, by keys and
// clicks: a company made in December closes January to November on the
// periods page and then works in December; its chief accountant gets a
// password, makes a role and a user of it, and that user signs in.
class TestFileStory : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<QQmlError> warnings;
    int year = 0;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("story")); }
    QObject *child(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    QQuickItem *content(const char *name) const
    {
        return child(name)->property("contentItem").value<QQuickItem *>();
    }
    QQuickItem *backstage() const { return qobject_cast<QQuickItem *>(child("backstage")); }
    TableModel *fileTable() const
    {
        return qobject_cast<TableModel *>(
            child("backstageTable")->property("table").value<QObject *>());
    }
    bool formOpen() const { return child("formDialog")->property("opened").toBool(); }

    // Where the item is once the page has laid itself out.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(item->mapToScene(QPointF(item->width(), item->height())).x() <= window->width());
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

    void setFormValue(const QString &key, const QString &value)
    {
        QMetaObject::invokeMethod(child("formDialog"), "setValue", Q_ARG(QVariant, key), Q_ARG(QVariant, value));
    }

    void openPage(const QString &page)
    {
        window->setProperty("backstagePage", page);
        QTRY_VERIFY(fileTable()->available());
        QTRY_VERIFY(shown(qobject_cast<QQuickItem *>(child("backstageTable"))));
        // The page's buttons take their places a frame after its table.
        QVERIFY(test::windowSettled(window));
    }

    void screenshot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("story-%1.png").arg(name)));
    }

    void confirm()
    {
        QTRY_VERIFY(child("confirm")->property("opened").toBool());
        QMetaObject::invokeMethod(child("confirm"), "confirm");
        QTRY_VERIFY(!child("confirm")->property("opened").toBool());
    }

    void submitForm(const QString &ok)
    {
        click(buttonOf(content("formDialog"), ok));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        startup::registerFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void cleanupTestCase() { QSettings().clear(); }

    void newUsersStory()
    {
        // A company created in December: its year is the year at hand and all
        // of its months are open, so the work starts in January.
        year = QDate::currentDate().year();
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        // The window starts over another company, as after a first start.
        QVERIFY(app->openCompany(fixture.copy(companiesDir()), false));
        engine = std::make_unique<QQmlApplicationEngine>();
        connect(engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("ops")}});
        QVERIFY(window);
        // Wide enough for the row buttons of every page.
        window->resize(1280, 800);
        QTRY_COMPARE(window->width(), 1280);
        QObject *form = child("formDialog");
        QMetaObject::invokeMethod(form, "start", Q_ARG(QVariant, QStringLiteral("company:new:НСС")));
        QTRY_VERIFY(formOpen());
        typeInto(inputOf(content("formDialog"), QStringLiteral("Наименование")), QStringLiteral("Декември ЕООД"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("ЕИК")), QStringLiteral("175074752"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Финансова година")), QString::number(year));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Главен счетоводител: вашите три имена")), app->userName());
        submitForm(QStringLiteral("Създай"));
        QTRY_VERIFY2(!formOpen(), qPrintable(form->property("error").toString()));
        QCOMPARE(app->companyName(), QStringLiteral("Декември ЕООД"));
        QCOMPARE(app->periodLabel(), QStringLiteral("01.%1").arg(year));

        // Every page of the file tab shows its data, not an empty table.
        for (const QString &page : {QStringLiteral("co"), QStringLiteral("per"), QStringLiteral("users"),
                                    QStringLiteral("audit"), QStringLiteral("exp"), QStringLiteral("set")}) {
            openPage(page);
            QVERIFY2(fileTable()->rowCount() > 0, qPrintable(page));
        }

        // January to November close from the periods page, one at a time,
        // each through its checklist.
        openPage(QStringLiteral("per"));
        for (int month = 1; month <= 11; ++month) {
            const QString label = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
            QTRY_COMPARE(app->periodLabel(), label);
            click(buttonOf(backstage(), QStringLiteral("Приключване")));
            // The month's checklist opens; its last row locks the month.
            QQuickItem *lock = nullptr;
            QTRY_VERIFY((lock = buttonOf(window->contentItem(), QStringLiteral("Приключи"))));
            click(lock);
            QTRY_VERIFY(child("confirm")->property("opened").toBool());
            QCOMPARE(child("confirm")->property("title").toString(), QStringLiteral("Приключване на период ") + label);
            confirm();
            openPage(QStringLiteral("per"));
        }
        QTRY_COMPARE(app->periodLabel(), QStringLiteral("12.%1").arg(year));
        QVERIFY(!app->periodLocked());
        screenshot(QStringLiteral("periods"));
        // Only November, the latest closed month, reopens.
        QTRY_VERIFY(buttonOf(backstage(), QStringLiteral("Отключи")));

        // December's work: a document, the journal, the figures and the VAT return.
        test::loadLedger(*app->database(),
                         QStringLiteral("%1-12-05 МО 503/411 120,00 Клиент ООД\n").arg(year));
        app->refresh();
        window->setProperty("backstagePage", QString());
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("ops")), Q_ARG(QVariant, QString()));
        QVERIFY(child("titleBar")->property("periodText").toString().startsWith(QStringLiteral("Период 12.%1").arg(year)));
        QTRY_COMPARE(child("statusBar")->property("turnoverDebit").toString(), QStringLiteral("120,00"));
        JournalModel *journal = window->property("journalModel").value<JournalModel *>();
        journal->reload();
        QTRY_COMPARE(journal->documentCount(), 1);
        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("vat")), Q_ARG(QVariant, QStringLiteral("d")));
        auto *contentTable = window->property("contentModel").value<TableModel *>();
        QTRY_COMPARE(contentTable->title(), QStringLiteral("Справка-декларация по ЗДДС"));
        QVERIFY(contentTable->subtitle().startsWith(QStringLiteral("данъчен период 12.%1").arg(year)));
        screenshot(QStringLiteral("vat-return"));

        // A user other than the chief accountant cannot get the first password.
        const QString password = QStringLiteral("dekemvri-2026-parola");
        openPage(QStringLiteral("users"));
        click(buttonOf(backstage(), QStringLiteral("Нов потребител")));
        QTRY_VERIFY(formOpen());
        typeInto(inputOf(content("formDialog"), QStringLiteral("Име")), QStringLiteral("Иво Касиеров"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Потребителско име")), QStringLiteral("ivo"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Нова парола")), password);
        typeInto(inputOf(content("formDialog"), QStringLiteral("Повторете паролата")), password);
        submitForm(QStringLiteral("Запиши"));
        QTRY_VERIFY(form->property("error").toString().startsWith(QStringLiteral("Първо задайте парола на активен главен")));
        QVERIFY(formOpen());
        // What was typed is given up only on a second answer.
        QTest::keyClick(window, Qt::Key_Escape);
        QObject *discard = child("formDialog")->findChild<QObject *>(QStringLiteral("discardQuestion"));
        QTRY_VERIFY(discard->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!formOpen());

        // So the chief accountant, whose row opens her form, takes one first.
        QQuickItem *chiefRow = shownText(backstage(), app->userName());
        QVERIFY(chiefRow);
        const QPointF centre = chiefRow->mapToScene(QPointF(chiefRow->width() / 2, chiefRow->height() / 2));
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_VERIFY(formOpen());
        QCOMPARE(form->property("formKey").toString().left(5), QStringLiteral("user:"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Нова парола")), password);
        typeInto(inputOf(content("formDialog"), QStringLiteral("Повторете паролата")), password);
        submitForm(QStringLiteral("Запиши"));
        QTRY_VERIFY2(!formOpen(), qPrintable(form->property("error").toString()));

        // A role of her own, a copy of the accountant's.
        openPage(QStringLiteral("roles"));
        QCOMPARE(fileTable()->rowCount(), 3);
        click(buttonOf(backstage(), QStringLiteral("Нова роля")));
        QTRY_VERIFY(formOpen());
        typeInto(inputOf(content("formDialog"), QStringLiteral("Име на ролята")), QStringLiteral("Касиер"));
        setFormValue(QStringLiteral("copy"), QStringLiteral("accountant"));
        submitForm(QStringLiteral("Създай"));
        QTRY_VERIFY2(!formOpen(), qPrintable(form->property("error").toString()));
        const QString roleCode =
            app->database()->scalar(QStringLiteral("SELECT code FROM roles WHERE name = 'Касиер'")).toString();
        QVERIFY(!roleCode.isEmpty());
        openPage(QStringLiteral("roles"));
        QTRY_COMPARE(fileTable()->rowCount(), 4);

        // The user of that role, with a password.
        openPage(QStringLiteral("users"));
        click(buttonOf(backstage(), QStringLiteral("Нов потребител")));
        QTRY_VERIFY(formOpen());
        typeInto(inputOf(content("formDialog"), QStringLiteral("Име")), QStringLiteral("Иво Касиеров"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Потребителско име")), QStringLiteral("ivo"));
        setFormValue(QStringLiteral("role"), roleCode);
        typeInto(inputOf(content("formDialog"), QStringLiteral("Нова парола")), password);
        typeInto(inputOf(content("formDialog"), QStringLiteral("Повторете паролата")), password);
        submitForm(QStringLiteral("Запиши"));
        QTRY_VERIFY2(!formOpen(), qPrintable(form->property("error").toString()));
        QTRY_VERIFY(shownText(backstage(), QStringLiteral("Касиер")));
        QCOMPARE(fileTable()->subtitle(), QStringLiteral("вход с парола"));
        screenshot(QStringLiteral("users"));

        // The chief signs out and the new user signs in.
        click(buttonOf(backstage(), QStringLiteral("Изход")));
        QTRY_VERIFY(formOpen());
        QCOMPARE(form->property("formKey").toString(), QStringLiteral("login"));
        setFormValue(QStringLiteral("login"), QStringLiteral("ivo"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Парола")), password);
        submitForm(QStringLiteral("Вход"));
        QTRY_VERIFY2(!formOpen(), qPrintable(form->property("error").toString()));
        QCOMPARE(app->userName(), QStringLiteral("Иво Касиеров"));
        QCOMPARE(app->userRoleName(), QStringLiteral("Касиер"));
        QTRY_VERIFY(!window->property("locked").toBool());
        screenshot(QStringLiteral("signed-in"));

        for (const QQmlError &warning : std::as_const(warnings))
            qWarning("%s", qPrintable(warning.toString()));
        QVERIFY(warnings.isEmpty());
        engine.reset();
        app.reset();
    }

    // No company opens (the first screen says so): its "Нова фирма" leads
    // to the new page, whose company card opens the form, and the company
    // made there opens in the window, registered for VAT mid-year.
    void newCompanyWithNoneOpen()
    {
        const QString folder = fixture.dir.filePath(QStringLiteral("none-open"));
        QDir().mkpath(folder);
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = folder;
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("ops")}});
        QVERIFY(window);
        window->resize(1024, 768);
        QTRY_COMPARE(window->width(), 1024);
        QVERIFY(!app->hasCompany());
        QQuickItem *none = qobject_cast<QQuickItem *>(child("noCompanyView"));
        QTRY_VERIFY(shown(none));
        QCOMPARE(test::namelessControls(window->contentItem()), QStringList());
        click(buttonOf(none, QStringLiteral("Нова фирма")));
        QTRY_COMPARE(window->property("backstagePage").toString(), QStringLiteral("new"));
        QVERIFY(test::windowSettled(window));
        click(shownText(backstage(), QStringLiteral("Фирма")));
        QTRY_VERIFY(formOpen());
        screenshot(QStringLiteral("new-with-none-open"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Наименование")), QStringLiteral("Първа ООД"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("ЕИК")), QStringLiteral("175074752"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("ИН по ДДС")), QStringLiteral("BG175074752"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Представляващ")), QStringLiteral("Мария Иванова"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Регистрация по ЗДДС от")), QStringLiteral("15.06.2026"));
        typeInto(inputOf(content("formDialog"), QStringLiteral("Финансова година")), QStringLiteral("2026"));
        // Whoever makes it becomes its chief accountant, by name and with a
        // password of their own: the company then opens on the sign-in.
        // Tab goes on from the year to them, below the form's fold.
        for (const auto &[label, typed] : {std::pair{"Главен счетоводител: вашите три имена", "Десислава Николова Стоева"},
                                           std::pair{"Парола за вход", "leto-2026-slance"},
                                           std::pair{"Повторете паролата", "leto-2026-slance"}}) {
            QTest::keyClick(window, Qt::Key_Tab);
            QTRY_COMPARE(window->activeFocusItem(), inputOf(content("formDialog"), QString::fromUtf8(label)));
            test::typeText(window, QString::fromUtf8(typed));
        }
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(child("formDialog")->property("formKey").toString() == QStringLiteral("login") && formOpen());
        QTRY_COMPARE(app->companyName(), QStringLiteral("Първа ООД"));
        QVERIFY(app->needsSignIn());
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT GROUP_CONCAT(full_name || ' ' || login) FROM users")).toString(),
                 QStringLiteral("Десислава Николова Стоева desislava.nikolova.stoeva"));
        QCOMPARE(CompanyService(*app->database()).info().representative, QStringLiteral("Мария Иванова"));
        QCOMPARE(app->periodLabel(), QStringLiteral("01.2026"));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT vat_registered_on FROM company WHERE id = 1")).toString(),
                 QStringLiteral("2026-06-15"));
        engine.reset();
        app.reset();
    }
};

} // namespace

BRINMARK_WINDOW_TEST(TestFileStory)
#include "tst_file_story.moc"
