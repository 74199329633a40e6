// The payroll sheet of a month and the payslip, through the states of the
// month's payroll document, and the commands that calculate and post it.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/payroll/PayrollViews.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

// Builds payroll tables, runs the payroll commands and submits two payroll forms as the chief
// user, then compares the texts that come back. init() gives each test a new company with one
// employee, whose id the keys for payslips and forms carry. The tables are snapshots, so after a
// command the test builds them again to see the new state. Whole rows are compared through their
// cell texts in column order, single rows are looked up by label.
QStringList rowTexts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

// The tests share only the database and the employee's id, both set anew by init(). build() and
// run() work in March 2026 unless build() is given another period.
class TstPayrollViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    // Filled by init() with the id that saveEmployee() returned; the view and form keys are made
    // from it.
    qint64 ivan = 0;

    // The part of the key after the colon goes into the context as its argument, while the whole
    // key still selects the view. The key must belong to an existing view, because the result is
    // dereferenced at once.
    Table build(const QString &key, const QDate &period = QDate(2026, 3, 1)) const
    {
        const ViewKey parts = ViewKey::parse(key);
        Context c = contextFor(*db, chief, period);
        c.arg = parts.arg;
        return *buildView(c, key);
    }

    // Returns the command's message and, if asked, whether it succeeded. The local flag lets
    // callers leave ok out while runAction() still gets a valid pointer.
    QString run(const QString &key, bool *ok = nullptr)
    {
        bool done = false;
        const QString text = runAction(contextFor(*db, chief, QDate(2026, 3, 1)), key, &done);
        if (ok)
            *ok = done;
        return text;
    }

    // Deleted so that a table built inside the call does not compile: the returned pointer would
    // point into rows that are gone by the end of the statement. Callers keep the table in a
    // variable.
    const Row *rowLabelled(Table &&, const QString &) const = delete;
    // Gives the first row whose first cell is the label, or null when there is none, which tests
    // use to show that a row was left out. The pointer is valid as long as the table lives
    // unchanged.
    const Row *rowLabelled(const Table &t, const QString &label) const
    {
        for (const Row &r : t.rows) {
            if (!r.cells.isEmpty() && r.cells.first().text == label)
                return &r;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        // Hired in January 2025, Иван has one full year of service by March 2026, which is why his
        // pay below is more than the bare 2 000,00.
        db = openCompany();
        Employee e;
        e.name = QStringLiteral("Иван Петров");
        e.hiredOn = QDate(2025, 1, 6);
        e.salary = Money{200000};
        ivan = PayrollService(*db, chief).saveEmployee(e).id;
    }

    void sheetThroughItsStates()
    {
        // No payroll document exists yet, so the sheet is worked out from the current salaries.
        Table t = build(QStringLiteral("hr.v"));
        QCOMPARE(t.title, QStringLiteral("Ведомост за заплати"));
        QCOMPARE(t.subtitle,
                 QStringLiteral("март 2026 · изчисление по текущите заплати · работодател 19,42\u00a0%, от които ТЗПБ 0,9\u00a0%"));
        QCOMPARE(t.columns.at(2).title, QStringLiteral("Лични осиг. 13,78 %"));
        QCOMPARE(t.columns.at(3).title, QStringLiteral("Данъчна основа"));
        QCOMPARE(t.columns.at(4).title, QStringLiteral("Данък 10 %"));
        // One employee and the total. His row runs: gross 2 000,00 + 12,00 = 2 012,00; 13,78 % of
        // it is 277,25; the base is 1 734,75; a tenth of that, 173,475, rounds to 173,48; 1 561,27
        // is left to receive. The employer's 19,42 % makes 390,73.
        QCOMPARE(t.rows.size(), 2);
        // A year of service by March: 0,6 % seniority on 2 000,00.
        QCOMPARE(rowTexts(t.rows.first()),
                 (QStringList{QStringLiteral("Иван Петров"), Money{201200}.toString(), QStringLiteral("277,25"),
                              Money{173475}.toString(), QStringLiteral("173,48"), Money{156127}.toString(),
                              QStringLiteral("390,73")}));
        QCOMPARE(t.rows.first().link, QStringLiteral("hr.ps:%1").arg(ivan));
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(t.chips.first().text, QStringLiteral("Не е изготвена: „Изчисли ведомост“"));

        bool ok = false;
        QCOMPARE(run(QStringLiteral("payroll:prepare"), &ok),
                 QStringLiteral("Ведомостта е изчислена като чернова. Проверете я и я осчетоводете."));
        QVERIFY(ok);
        // The sheet now has a document behind it, and its rows carry the document's id. The
        // payslip goes on calling itself a calculation until that document is posted.
        t = build(QStringLiteral("hr.v"));
        QCOMPARE(t.chips.first().text, QStringLiteral("Чернова — не е осчетоводена"));
        QVERIFY(t.rows.first().docId > 0);
        QCOMPARE(build(QStringLiteral("hr.ps:%1").arg(ivan)).subtitle,
                 QStringLiteral("03.2026 · изчисление, ведомостта не е осчетоводена"));

        run(QStringLiteral("payroll:post"), &ok);
        QVERIFY(ok);
        t = build(QStringLiteral("hr.v"));
        QCOMPARE(t.chips.first().text, QStringLiteral("Осчетоводена ✓"));
        // Posting twice is refused with a message and ok set to false; the payslip read afterwards
        // still rests on the posted sheet.
        QCOMPARE(run(QStringLiteral("payroll:post"), &ok), QStringLiteral("Ведомостта вече е осчетоводена."));
        QVERIFY(!ok);
        QCOMPARE(build(QStringLiteral("hr.ps:%1").arg(ivan)).subtitle, QStringLiteral("03.2026 · по осчетоводената ведомост"));
    }

    void payslip()
    {
        // From Monday to Friday, so all five days are working days and 22 − 5 = 17 remain for the
        // salary row.
        Absence sick;
        sick.employeeId = ivan;
        sick.kind = QStringLiteral("sick");
        sick.from = QDate(2026, 6, 8);
        sick.to = QDate(2026, 6, 12);
        QVERIFY(HrService(*db, chief).addAbsence(sick).ok());
        const Table t = build(QStringLiteral("hr.ps:%1").arg(ivan), QDate(2026, 6, 1));
        QCOMPARE(t.title, QStringLiteral("Фиш · Иван Петров"));
        QCOMPARE(t.buttons.size(), 2);
        QCOMPARE(t.buttons.at(0).key, QStringLiteral("go:hr.f:%1").arg(ivan));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("go:hr.v"));
        const Row *base = rowLabelled(t, QStringLiteral("Заплата за отработените дни"));
        // QVERIFY leaves the test when the row is missing, so the lines after it can use the
        // pointer.
        QVERIFY(base);
        QCOMPARE(base->cells.at(1).text, QStringLiteral("17 от 22 работни дни"));
        const Row *sickRow = rowLabelled(t, QStringLiteral("Болничен за сметка на работодателя"));
        QVERIFY(sickRow);
        QCOMPARE(sickRow->cells.at(1).text, QStringLiteral("от 5 дни болничен · КСО, чл. 40, ал. 5"));
        QCOMPARE(sickRow->cells.at(2).text, QStringLiteral("128,03")); // 2 × 70 % × 2 012,00 / 22
        // Rows of nothing are left out; the gross is bold, the employer's part is not.
        QVERIFY(!rowLabelled(t, QStringLiteral("Платен отпуск")));
        QVERIFY(!rowLabelled(t, QStringLiteral("Други удръжки")));
        QCOMPARE(rowLabelled(t, QStringLiteral("Брутно възнаграждение"))->cells.first().style, QStringLiteral("bold"));
        const Row *employer = rowLabelled(t, QStringLiteral("Осигуровки за сметка на работодателя"));
        QCOMPARE(employer->cells.first().style, QString());
        QCOMPARE(employer->cells.at(2).style, QStringLiteral("right muted"));
        QCOMPARE(rowLabelled(t, QStringLiteral("Данък върху доходите"))->cells.at(1).text, QString());
        const Row *net = rowLabelled(t, QStringLiteral("За получаване"));
        QCOMPARE(net->kind, QStringLiteral("total"));

        // An argument that is not a number still gives a table, with a general title, a text for
        // the March default and no rows.
        const Table none = build(QStringLiteral("hr.ps:x"));
        QCOMPARE(none.title, QStringLiteral("Фиш за заплата"));
        QCOMPARE(none.emptyText, QStringLiteral("Лицето няма заплата за 03.2026."));
        QVERIFY(none.rows.isEmpty());
    }

    void terminationAndLeaveProvisionForms()
    {
        const forms::FormContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 6, 1), QDate(2026, 6, 30), false, 100};
        QVariantMap form = forms::formFor(ctx, QStringLiteral("termination:%1").arg(ivan));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Обезщетения при напускане на Иван Петров"));
        // An id that names nobody gives a form whose subtitle says so, in place of a failure.
        QCOMPARE(forms::formFor(ctx, QStringLiteral("termination:x")).value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("служителят вече не съществува"));
        form = forms::formFor(ctx, QStringLiteral("leaveprov:2026"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Провизия за неизползвани отпуски за 2026 г."));

        QString password;
        QStringList notices;
        forms::SubmitContext submit{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 6, 1), QString(), password};
        // The callback writes into notices by reference, so the list has to outlive the
        // submission.
        submit.report = [&](const QString &text, bool) { notices << text; };
        // The blank "other" field counts as nothing and appears in the message as 0,00. The "1" is
        // one month of notice.
        QVariantMap answer = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("termination:%1").arg(ivan)),
                                               {{"date", "30.06.2026"}, {"notice", "1"}, {"other", ""}});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        // Each figure says what it rests on. No payroll yet: the salary with
        // its 0,6 % for the year of service, over May's 18 working days for
        // the leave (2 012,00 / 18 = 111,78 a day; 2 012,00 × 30 / 18 =
        // 3 353,33, rounded once).
        const QString message = answer.value(QStringLiteral("message")).toString();
        // %2 stands twice in the text, for the notice and for the salary named at the end: with no
        // payroll for May the notice is worth the bare 2 000,00. The total is 3 353,33 + 2 000,00
        // = 5 353,33.
        QCOMPARE(message, QStringLiteral("Обезщетения към 30.06.2026: за 30 дни неизползван отпуск %1 (по 111,78 на ден – "
                                         "заплатата, разделена на работните дни на 05.2026), за предизвестие %2, на друго "
                                         "основание 0,00; общо %3 при заплата %2 (за 05.2026 няма осчетоводена ведомост).")
                              .arg(Money{335333}.toString(), Money{200000}.toString(), Money{535333}.toString()));
        // value(0) gives an empty string if nothing was reported, so the comparison fails cleanly
        // where at(0) would stop the program.
        QCOMPARE(notices.value(0), message);
        // May's payroll posted: its gross, and its gross over its days worked.
        const IdResult may = PayrollService(*db, chief).prepare(2026, 5);
        QVERIFY2(may.ok(), qPrintable(may.error));
        QVERIFY(DocumentService(*db, chief, PostingAccounts::standard()).post(may.id).ok());
        // The same input now rests on May's gross: the notice rises to 2 012,00 and the total to 5
        // 365,33, while the leave keeps its 3 353,33.
        answer = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("termination:%1").arg(ivan)),
                                   {{"date", "30.06.2026"}, {"notice", "1"}, {"other", ""}});
        QCOMPARE(answer.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Обезщетения към 30.06.2026: за 30 дни неизползван отпуск %1 (по 111,78 на ден – "
                                "среднодневното брутно за 05.2026), за предизвестие %2, на друго основание 0,00; общо %3 "
                                "при брутно %2 за месеца преди.")
                     .arg(Money{335333}.toString(), Money{201200}.toString(), Money{536533}.toString()));
        // There is no month 13, so the answer is an error about the input and no compensation is
        // reported.
        answer = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("termination:%1").arg(ivan)),
                                   {{"date", "30.13.2026"}, {"notice", "1"}, {"other", "0"}});
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Въведете датата и месеците като числа."));

        // The provision repeats the pay account 604, and the answer is the request to choose the
        // three accounts.
        answer = forms::submitForm(submit, forms::FormKey::split(QStringLiteral("leaveprov:2026")),
                                   {{"pay", "604"}, {"insurance", "605"}, {"provision", "604"}, {"post", false}});
        QCOMPARE(answer.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Изберете сметките за разхода за възнаграждения, за разхода за осигуровки и за провизията."));
    }
};

} // namespace

BRINMARK_TEST(TstPayrollViews)
#include "tst_payroll_views.moc"
