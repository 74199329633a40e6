// A new accountant's month in the real window, offscreen, by keys and
// clicks: accounts picked by their numbers in a short list, a partner made
// from a document with the document's role, the date a new document of an
// earlier working month starts with, posting that stays on its screen,
// Ctrl+S with a list open, Enter on a list of a small form, the month's VAT
// return in the closing checklist, the password after a restore, the VAT
// files in a folder of their own, the words of a view that is not there,
// and the bank's new plan of a loan pasted into its card.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentForm.h"
#include "LedgerFixture.h"
#include "QuickItems.h"
#include "Startup.h"
#include "TableModel.h"
#include "TestSupport.h"
#include "WindowAgent.h"
#include "data/Database.h"
#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "services/company/CompanyRegistry.h"
#include "services/deferrals/LoanService.h"
#include "services/vat/VatService.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using test::findItem;
using test::isA;
using test::shown;

class TestNewAccountant : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    std::unique_ptr<QSignalSpy> toasts;

    QString companiesDir() const { return fixture.dir.filePath(QStringLiteral("accountant")); }
    QObject *child(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    QQuickItem *content(const char *name) const { return child(name)->property("contentItem").value<QQuickItem *>(); }
    DocumentForm *form() const { return child("newDocumentDialog")->property("documentForm").value<DocumentForm *>(); }
    TableModel *table() const { return window->property("contentModel").value<TableModel *>(); }
    Database &db() const { return *app->database(); }

    void openWindow(const QString &path, const QString &tab)
    {
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        QVERIFY(app->openCompany(path, false));
        toasts = std::make_unique<QSignalSpy>(app.get(), &AppController::toastRequested);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), tab}});
        QVERIFY(window);
        // A common laptop's screen, tall enough for a month's checklist.
        window->resize(1366, 1000);
        QTRY_COMPARE(window->height(), 1000);
        QVERIFY(test::windowSettled(window));
    }

    QQuickItem *combo(QQuickItem *root, const QString &label) const
    {
        return findItem(root, [&](QQuickItem *item) {
            return isA(item, "FormCombo") && item->property("label").toString() == label && shown(item);
        });
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    void typeText(const QString &text) { test::typeText(window, text); }

    // The document dialog of the tab's kind, opened by Ctrl+N.
    void newDocument()
    {
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(child("newDocumentDialog")->property("opened").toBool());
        QVERIFY(test::windowSettled(window));
    }

    // The texts of the current view's rows, cell by cell joined with " | ".
    QStringList rowTexts() const
    {
        QStringList rows;
        for (const views::Row &row : table()->table().rows) {
            QStringList cells;
            for (const views::Cell &cell : row.cells)
                cells << cell.text;
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }

    QString rowStarting(const QString &start) const
    {
        for (const QString &row : rowTexts()) {
            if (row.startsWith(start))
                return row;
        }
        return {};
    }

    void shot(const QString &name)
    {
        QVERIFY(test::windowSettled(window));
        QVERIFY(test::keepShot(window, QStringLiteral("accountant-%1.png").arg(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        QVERIFY(startup::registerFonts());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
    }

    void cleanup()
    {
        toasts.reset();
        engine.reset();
        app.reset();
        window = nullptr;
        QDir(companiesDir()).removeRecursively();
    }

    void accountsArePickedByTheirNumbers_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("typedAgain");
        QTest::addColumn<QString>("role");
        QTest::newRow("purchase") << "buy" << "602" << "601" << "Доставчик";
        QTest::newRow("sale") << "sales" << "703" << "702" << "Клиент";
    }

    // In a list of a few accounts the characters typed together find the
    // account ("602", not the first one starting with 6); Ctrl+S with the
    // list open takes the option in view and saves, and the window stays on
    // the tab worked on; a partner made from the document has the role of
    // the document's side.
    void accountsArePickedByTheirNumbers()
    {
        QFETCH(QString, tab);
        QFETCH(QString, typed);
        QFETCH(QString, typedAgain);
        QFETCH(QString, role);
        const QString path = fixture.copy(companiesDir());
        {
            auto company = Database::open(path);
            test::seedChart(*company);
            test::partnerId(*company, QStringLiteral("Доставчик ООД"));
            test::partnerId(*company, QStringLiteral("Клиент ООД"));
            company->exec(QStringLiteral("UPDATE partners SET role = CASE WHEN name LIKE 'Доставчик%' THEN 'Доставчик' "
                                         "ELSE 'Клиент' END"));
        }
        openWindow(path, tab);
        newDocument();
        QQuickItem *dialog = content("newDocumentDialog");
        QQuickItem *base = test::inputOf(dialog, QStringLiteral("Данъчна основа, EUR"));
        QVERIFY(test::clickItem(window, base));
        QTRY_VERIFY(base->hasActiveFocus());
        typeText(QStringLiteral("100"));
        // A purchase carries the supplier's number.
        if (QQuickItem *number = test::inputOf(dialog, QStringLiteral("Номер")); number && tab == QLatin1String("buy")) {
            QVERIFY(test::clickItem(window, number));
            QTRY_VERIFY(number->hasActiveFocus());
            typeText(QStringLiteral("1001"));
        }
        QQuickItem *accounts = combo(dialog, QStringLiteral("Сметка"));
        QVERIFY(accounts);
        QVERIFY(!accounts->property("searchable").toBool());
        QMetaObject::invokeMethod(accounts, "focusBox");
        typeText(typed);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(form()->account(), typed);

        // Again with the list open: Ctrl+S saves the account in view.
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(accounts->property("current").toInt() >= 0);
        typeText(typedAgain);
        shot(QStringLiteral("list-open-") + tab);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY2(!child("newDocumentDialog")->property("opened").toBool(), qPrintable(form()->error()));
        const qint64 saved = db().scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ? AND ? IN (debit_code, "
                                            "credit_code)"),
                             {saved, typedAgain})
                     .toInt(),
                 1);
        QCOMPARE(window->property("currentTab").toString(), tab);

        // A partner made from the document: the name typed and the role of
        // the document's side.
        newDocument();
        QQuickItem *partners = combo(content("newDocumentDialog"), QStringLiteral("Контрагент"));
        QVERIFY(partners);
        QMetaObject::invokeMethod(partners, "focusBox");
        typeText(QStringLiteral("Нова Фирма"));
        QTRY_VERIFY(partners->property("onCreate").toBool());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(child("formDialog")->property("opened").toBool());
        QCOMPARE(child("formDialog")->property("formKey").toString(), QStringLiteral("partner:new"));
        const QVariantMap values = child("formDialog")->property("values").toMap();
        QCOMPARE(values.value(QStringLiteral("name")).toString(), QStringLiteral("Нова Фирма"));
        QCOMPARE(values.value(QStringLiteral("role")).toString(), role);
        QVERIFY(test::shownText(content("formDialog"), role));
        shot(QStringLiteral("new-partner-") + tab);
    }

    // With a working month other than the current one, a new document is
    // dated in it: its last day while it has no document, then the last
    // date a document of it has.
    void newDocumentIsDatedInTheWorkingMonth()
    {
        const QDate today = QDate::currentDate();
        const QDate month = today.month() == 1 ? QDate(today.year(), 2, 1) : QDate(today.year(), 1, 1);
        openWindow(fixture.copy(companiesDir()), QStringLiteral("ops"));
        QCOMPARE(app->choosePeriod(month.toString(QStringLiteral("MM.yyyy"))), QString());
        QTRY_COMPARE(app->periodLabel(), month.toString(QStringLiteral("MM.yyyy")));
        newDocument();
        const QDate last = month.addMonths(1).addDays(-1);
        QCOMPARE(form()->date(), last.toString(QStringLiteral("dd.MM.yyyy")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!child("newDocumentDialog")->property("opened").toBool());

        test::loadLedger(db(), QStringLiteral("%1 МО 602/401 10,00\n%2 МО 602/401 5,00\n")
                                   .arg(month.addDays(9).toString(Qt::ISODate), month.addDays(4).toString(Qt::ISODate)));
        newDocument();
        QCOMPARE(form()->date(), month.addDays(9).toString(QStringLiteral("dd.MM.yyyy")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!child("newDocumentDialog")->property("opened").toBool());

        // Back in the current month, today.
        QCOMPARE(app->choosePeriod(today.toString(QStringLiteral("MM.yyyy"))), QString());
        newDocument();
        QCOMPARE(form()->date(), today.toString(QStringLiteral("dd.MM.yyyy")));
    }

    // A view the tab does not have opens the tab's first one and says so;
    // the guide found by Ctrl+K names where backups are made and restored.
    void wordsThatSayWhere()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("sales.invoices"));
        QTRY_COMPARE(window->property("contentKey").toString(), QStringLiteral("sales.inv"));
        QTRY_COMPARE(test::lastToast(*toasts), qMakePair(QStringLiteral("Няма изглед „invoices“ в Продажби."), true));
        QTRY_COMPARE(table()->title(), QStringLiteral("Издадени фактури"));
        shot(QStringLiteral("unknown-view"));

        QMetaObject::invokeMethod(window, "selectTab", Q_ARG(QVariant, QStringLiteral("help")), Q_ARG(QVariant, QStringLiteral("g")));
        QTRY_COMPARE(window->property("contentKey").toString(), QStringLiteral("help.g"));
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        typeText(QStringLiteral("архив"));
        QTRY_COMPARE(table()->filter(), QStringLiteral("архив"));
        QTRY_VERIFY2(rowTexts().join(QLatin1Char(0x0a)).contains(QStringLiteral("„Файл › Сигурност › Архиви“")),
                     qPrintable(rowTexts().join(QLatin1Char('\n'))));
        shot(QStringLiteral("guide-backups"));
    }

    // A registered company's month waits for its return, also an empty one:
    // the checklist row needs attention until the return is marked filed,
    // says when its day has passed, and the close question names it; with
    // no fixed assets nothing waits for depreciation.
    void monthWaitsForItsVatReturn()
    {
        const QDate today = QDate::currentDate();
        const QDate month = today.month() == 1 ? QDate(today.year(), 1, 1) : QDate(today.year(), today.month() - 1, 1);
        openWindow(fixture.copy(companiesDir()), QStringLiteral("ops"));
        QCOMPARE(app->choosePeriod(month.toString(QStringLiteral("MM.yyyy"))), QString());
        db().exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = ? AND month < ?"),
                  {month.year(), month.month()});
        app->refresh();
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("fs.c")));
        QTRY_COMPARE(window->property("contentKey").toString(), QStringLiteral("fs.c"));
        QTRY_VERIFY(!rowStarting(QStringLiteral("ДДС за периода")).isEmpty());

        const QDate due = VatService(db()).returnDeadline(month.year(), month.month());
        const QString when = due < today ? QStringLiteral(": срокът изтече на ") : QStringLiteral(", подаване до ");
        const QString wanted = QStringLiteral("Справка-декларацията не е подадена%1%2 · за внасяне 0,00")
                                   .arg(when, due.toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(rowStarting(QStringLiteral("ДДС за периода")), QStringLiteral("ДДС за периода | ") + wanted);
        QCOMPARE(rowStarting(QStringLiteral("Амортизациите")),
                 QStringLiteral("Амортизациите за месеца са начислени | Няма активи за амортизиране през месеца"));
        shot(QStringLiteral("checklist-return"));

        QQuickItem *lock = nullptr;
        QTRY_VERIFY((lock = test::buttonOf(window->contentItem(), QStringLiteral("Приключи"))) != nullptr);
        click(lock);
        QTRY_VERIFY(child("confirm")->property("opened").toBool());
        const QString question = child("confirm")->property("text").toString();
        QVERIFY2(question.contains(QStringLiteral("„ДДС за периода“ (") + wanted + QLatin1Char(')')), qPrintable(question));
        QVERIFY2(!question.contains(QStringLiteral("Амортизациите")), qPrintable(question));
        shot(QStringLiteral("close-question"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!child("confirm")->property("opened").toBool());

        // Marked filed on the return, the month's row is done.
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("vat.d")));
        QQuickItem *filed = nullptr;
        QTRY_VERIFY((filed = test::buttonOf(window->contentItem(), QStringLiteral("Отбележи като подадена"))) != nullptr);
        QVERIFY(test::windowSettled(window));
        click(filed);
        if (child("confirm")->property("opened").toBool())
            QMetaObject::invokeMethod(child("confirm"), "confirm");
        QTRY_VERIFY(VatService(db()).isFiled(month.year(), month.month()));
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("fs.c")));
        QTRY_VERIFY(rowStarting(QStringLiteral("ДДС за периода")).startsWith(QStringLiteral("ДДС за периода | Справка-декларацията е подадена на ")));
        QVERIFY(rowStarting(QStringLiteral("ДДС за периода")).endsWith(QStringLiteral(" ✓ · за внасяне 0,00")));
    }

    // After a restore the company waits for its user, already chosen: the
    // password typed at once goes into "Парола" and signs in.
    void passwordTakesTheKeysAfterARestore()
    {
        const QString path = fixture.copy(companiesDir());
        {
            auto company = Database::open(path);
            const UserService users(*company, access::System);
            const auto chief = users.find(QStringLiteral("yana.glavna"));
            QVERIFY(chief);
            QVERIFY(users.save(UserInput{chief->id, chief->login, chief->fullName, chief->role, true,
                                         QStringLiteral("parola-1234")})
                        .ok());
            company->exec(QStringLiteral("UPDATE users SET active = 0 WHERE login = 'boris'"));
        }
        app = std::make_unique<AppController>(nullptr);
        app->companiesDir = companiesDir();
        QVERIFY(app->openCompany(path, false));
        QCOMPARE(app->signIn(QStringLiteral("yana.glavna"), QStringLiteral("parola-1234")), QString());
        toasts = std::make_unique<QSignalSpy>(app.get(), &AppController::toastRequested);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, {{QStringLiteral("initialTab"), QStringLiteral("file.bak")}});
        QVERIFY(window);
        window->resize(1366, 1000);
        QVERIFY(test::windowSettled(window));
        QQuickItem *backstage = window->findChild<QQuickItem *>(QStringLiteral("backstage"));
        QQuickItem *backup = nullptr;
        QTRY_VERIFY((backup = test::buttonOf(backstage, QStringLiteral("Архивирай сега"))) != nullptr);
        click(backup);
        QTRY_COMPARE(CompanyRegistry(companiesDir()).backups(path).size(), 1);
        test::waitForNextSecond();
        QQuickItem *restore = nullptr;
        QTRY_VERIFY((restore = test::buttonOf(backstage, QStringLiteral("Възстанови"))) != nullptr);
        QVERIFY(test::windowSettled(window));
        click(restore);
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY((confirm = test::buttonOf(content("confirm"), QStringLiteral("Възстанови"))) != nullptr);
        click(confirm);
        QTRY_VERIFY(app->needsSignIn());
        QTRY_COMPARE(child("formDialog")->property("formKey").toString(), QStringLiteral("login"));
        QTRY_VERIFY(child("formDialog")->property("opened").toBool());
        QVERIFY(test::windowSettled(window));
        QQuickItem *password = test::inputOf(content("formDialog"), QStringLiteral("Парола"));
        QVERIFY(password);
        QTRY_VERIFY(password->hasActiveFocus());
        shot(QStringLiteral("signin-after-restore"));
        typeText(QStringLiteral("parola-1234"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!app->needsSignIn());
    }

    // The VAT files go into a folder of their own inside the folder the
    // path bar shows, not into the subfolder the list highlights.
    void vatFilesGoWhereThePathBarShows()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("vat"));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Декларация 1 за 11-2026")));
        QObject *dialog = child("napDialog");
        QVERIFY(dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path())));
        QMetaObject::invokeMethod(window, "runAction", Q_ARG(QVariant, QStringLiteral("napFiles")));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QQuickItem *choose = nullptr;
        QTRY_VERIFY((choose = findItem(window->contentItem(), [](QQuickItem *item) {
                         return item->inherits("QQuickAbstractButton")
                                && item->property("text").toString() == QStringLiteral("Избери папката") && shown(item);
                     })));
        QTRY_VERIFY(choose->isEnabled());
        QVERIFY(test::windowSettled(window));
        shot(QStringLiteral("vat-folder"));
        click(choose);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        const QString own = QDir(folder.path()).filePath(QStringLiteral("ДДС за ") + QString(app->periodLabel()).replace(QLatin1Char('.'), QLatin1Char('-')));
        QTRY_COMPARE(QDir(own).entryList(QDir::Files),
                     (QStringList{QStringLiteral("DEKLAR.TXT"), QStringLiteral("POKUPKI.TXT"), QStringLiteral("PRODAGBI.TXT")}));
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(folder.filePath(QStringLiteral("Декларация 1 за 11-2026"))).isEmpty());
    }

    // Enter on a list of a small form, once an option is picked, applies the
    // form instead of opening the list again.
    void enterOnAListAppliesASmallForm()
    {
        openWindow(fixture.copy(companiesDir()), QStringLiteral("nom"));
        QMetaObject::invokeMethod(child("formDialog"), "start", Q_ARG(QVariant, QStringLiteral("partner:new")));
        QTRY_VERIFY(child("formDialog")->property("opened").toBool());
        QQuickItem *form = content("formDialog");
        QQuickItem *name = test::inputOf(form, QStringLiteral("Наименование"));
        QTRY_VERIFY(name->hasActiveFocus());
        typeText(QStringLiteral("Доставка ЕООД"));
        QQuickItem *role = combo(form, QStringLiteral("Вид"));
        QMetaObject::invokeMethod(role, "focusBox");
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(child("formDialog")->property("values").toMap().value(QStringLiteral("role")).toString(),
                     QStringLiteral("Доставчик"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!child("formDialog")->property("opened").toBool());
        QCOMPARE(db().scalar(QStringLiteral("SELECT role FROM partners WHERE name = 'Доставка ЕООД'")).toString(),
                 QStringLiteral("Доставчик"));
    }

    // A loan of 12 000,00 without interest in twelve instalments of
    // 1 000,00 from 15.02, six paid and 3 000,00 repaid early on 01.08: the
    // bank's new plan of three instalments is pasted into the loan's card
    // from 02.08 on, and the card shows the plan with 3 000,00 unpaid.
    void bankPlanIsEnteredOnTheLoanCard()
    {
        const int year = QDate::currentDate().year();
        openWindow(fixture.copy(companiesDir()), QStringLiteral("bank"));
        test::ensureAccount(db(), QStringLiteral("152"));
        test::ensureAccount(db(), QStringLiteral("622"));
        const LoanService loans(db(), app->userLogin());
        Loan loan;
        loan.name = QStringLiteral("Банка АД договор 9");
        loan.principal = Money{1200000};
        loan.start = QDate(year, 1, 15);
        loan.firstDue = QDate(year, 2, 15);
        loan.instalments = 12;
        loan.method = QStringLiteral("linear");
        loan.principalAccount = QStringLiteral("152");
        loan.interestAccount = QStringLiteral("622");
        const IdResult saved = loans.save(loan);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QVERIFY(loans.drawdown(saved.id, QDate(), true).ok());
        const QList<LoanInstalment> rows = loans.schedule(saved.id);
        for (int i = 0; i < 6; ++i)
            QVERIFY(loans.pay(rows.at(i).id, rows.at(i).due, std::nullopt, true).ok());
        test::loadLedger(db(), QStringLiteral("%1-08-01 МО 152/503 3 000,00\n").arg(year));
        app->refresh();
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("bank.ln:%1").arg(saved.id)));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = test::buttonOf(window->contentItem(), QStringLiteral("Нов план"))) != nullptr);
        QVERIFY(test::windowSettled(window));
        click(button);
        QTRY_VERIFY(child("formDialog")->property("opened").toBool());
        QQuickItem *form = content("formDialog");
        QQuickItem *from = test::inputOf(form, QStringLiteral("Важи от"));
        QVERIFY(from);
        click(from);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("02.08.%1").arg(year));
        QQuickItem *lines = findItem(form, [](QQuickItem *item) { return item->objectName() == QLatin1String("formLines_plan"); });
        QVERIFY(lines);
        // The form offers the plan as it stands from the first unpaid
        // instalment, the amounts' groups apart by plain spaces there.
        QVERIFY2(lines->property("text").toString().startsWith(QStringLiteral("15.08.%1; 1 000,00; 0,00\n").arg(year)),
                 qPrintable(lines->property("text").toString()));
        click(lines);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const int month : {8, 9, 10}) {
            typeText(QStringLiteral("15.%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year));
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Semicolon, QStringLiteral(";"), Qt::NoModifier);
            typeText(QStringLiteral(" 1000"));
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Semicolon, QStringLiteral(";"), Qt::NoModifier);
            typeText(QStringLiteral(" 0"));
            QTest::keyClick(window, Qt::Key_Return);
        }
        shot(QStringLiteral("bank-plan"));
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!child("formDialog")->property("opened").toBool());
        QCOMPARE(test::lastToast(*toasts), qMakePair(QStringLiteral("Новият погасителен план е въведен: 3 вноски."), false));
        QCOMPARE(loans.schedule(saved.id).size(), 9);
        QCOMPARE(loans.outstanding(saved.id).cents, 300000);
        QTRY_VERIFY(!rowStarting(QStringLiteral("9 · 15.10.%1").arg(year)).isEmpty());
        shot(QStringLiteral("bank-plan-card"));
    }

    // A company whose books begin in April closes January to March in one
    // step from January's checklist, with one question that names what the
    // months still want; each month stays closed as its own closing leaves it.
    void emptyMonthsCloseInOneStep()
    {
        const int year = QDate::currentDate().year();
        openWindow(fixture.copy(companiesDir()), QStringLiteral("ops"));
        test::loadLedger(db(), QStringLiteral("%1-04-07 МО 602/401 10,00\n").arg(year));
        app->refresh();
        QTRY_COMPARE(app->periodLabel(), QStringLiteral("01.%1").arg(year));
        QMetaObject::invokeMethod(window, "navigate", Q_ARG(QVariant, QStringLiteral("fs.c")));
        QTRY_COMPARE(window->property("contentKey").toString(), QStringLiteral("fs.c"));
        QTRY_COMPARE(rowStarting(QStringLiteral("Месеците преди първия документ")),
                     QStringLiteral("Месеците преди първия документ | 01.%1–03.%1: без документи").arg(year));
        QQuickItem *all = nullptr;
        QTRY_VERIFY((all = test::buttonOf(window->contentItem(), QStringLiteral("Приключи празните"))) != nullptr);
        QVERIFY(test::windowSettled(window));
        click(all);
        QTRY_VERIFY(child("confirm")->property("opened").toBool());
        const QString question = child("confirm")->property("text").toString();
        QVERIFY2(question.startsWith(QStringLiteral("Периодите 01.%1–03.%1 нямат документи").arg(year)), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("\n01.%1: „ДДС за периода“ (Справка-декларацията не е подадена").arg(year)),
                 qPrintable(question));
        shot(QStringLiteral("empty-months"));
        QMetaObject::invokeMethod(child("confirm"), "confirm");
        QTRY_COMPARE(app->periodLabel(), QStringLiteral("04.%1").arg(year));
        QCOMPARE(test::lastToast(*toasts), qMakePair(QStringLiteral("Приключени и заключени са 3 месеца без документи."), false));
        QCOMPARE(db().scalar(QStringLiteral("SELECT group_concat(month) FROM (SELECT month FROM periods WHERE year = ? "
                                            "AND status = 'closed' ORDER BY month)"),
                             {year})
                     .toString(),
                 QStringLiteral("1,2,3"));
        // April has its document: no such row in its checklist.
        QTRY_VERIFY(table()->title().endsWith(QStringLiteral("04.%1").arg(year)));
        QVERIFY(rowStarting(QStringLiteral("Месеците преди първия документ")).isEmpty());
    }
};

} // namespace

BRINMARK_GUI_TEST(TestNewAccountant)
#include "tst_new_accountant.moc"
