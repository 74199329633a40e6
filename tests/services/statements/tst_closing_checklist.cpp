// The checklist before a month is locked: which rows a company gets, what
// each says when something is left to do, and the last row that locks or
// unlocks the month.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/company/CompanyService.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "services/currency/CurrencyService.h"
#include "services/sales/ReceivablesService.h"
#include "services/ledger/PeriodService.h"
#include "services/payroll/PayrollService.h"
#include "services/statements/ClosingService.h"
#include "services/vat/VatService.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Sets up small companies in in-memory databases and compares the rows that ClosingService's
// checklist gives for a month with exact Bulgarian texts, states and actions. Each test builds its
// own ChecklistCompany, brings it into a condition through SQL, posted ledger lines or the other
// services, and then picks a row by its title. A ClosingChecklist is a snapshot: after a change in
// the database the checklist has to be asked for again. In the rows compared here state 0 goes
// with work done, 1 with work that waits and 2 with a check that has nothing to apply to.
const QString checklistChief = QStringLiteral("Главна");

// Holds a database of its own, so documents and closed months of one test or data row do not reach
// the next. The helpers are const although they write: constness covers the pointer, not the
// database behind it.
struct ChecklistCompany {
    // The initialiser runs before the constructor's body, which already needs *db.
    std::unique_ptr<Database> db = Database::openInMemory();

    ChecklistCompany()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Проверявана");
        const IdResult made = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2025, checklistChief);
        // Ends the whole run, since a failed check would only leave the constructor and the tests
        // would go on with a company that does not exist.
        if (!made.ok())
            qFatal("company: %s", qPrintable(made.error));
        // closeMonths() updates rows of periods and inserts none, so the months of 2025 have to
        // exist before a test calls it.
        PeriodService(*db, checklistChief).ensureYear(2025);
    }

    // Builds the service and the list anew on each call, so the result shows what the database
    // holds at that moment. The year is fixed at 2025; a test about another year calls
    // ClosingService itself.
    ClosingChecklist checklist(int month = 3) const { return ClosingService(*db, checklistChief).checklist(2025, month); }

    // Writes the status straight into the table, past the checks of the services, so a month can
    // be closed here even with drafts in it. Months 1 to upTo are closed; 0 matches no month and
    // leaves the whole year open.
    void closeMonths(int upTo) const
    {
        db->exec(QStringLiteral("UPDATE periods SET status = 'closed' WHERE year = 2025 AND month <= ?"), {upTo});
    }

    // Inserts a bare header without lines or number. The status is left to the column's default,
    // which the checklist counts as a draft.
    void draft(const QDate &date, const QString &type = QStringLiteral("МО")) const
    {
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date) VALUES (?, 'order', ?)"),
                 {type, isoDate(date)});
    }
};

// Keeps the order of the list, so a comparison checks the sequence and the number of rows, and
// contains() can show that a row is absent.
QStringList titlesOf(const ClosingChecklist &list)
{
    QStringList titles;
    for (const ChecklistItem &item : list.items)
        titles << item.title;
    return titles;
}

// Returns the first row with exactly this title. If there is none, it logs the titles that are
// there and returns a default-built item, so the caller's comparison fails with a hint instead of
// a crash. A test of absence uses titlesOf() instead.
ChecklistItem itemTitled(const ClosingChecklist &list, const QString &title)
{
    for (const ChecklistItem &item : list.items) {
        if (item.title == title)
            return item;
    }
    qWarning("no row %s in %s", qPrintable(title), qPrintable(titlesOf(list).join(QStringLiteral(" | "))));
    return {};
}

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs before its
// namesake and fills the table; the namesake then runs once per row of it.
class TestClosingChecklist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A company with nothing but a ledger gets the shortest list.
    void shortestChecklist()
    {
        ChecklistCompany company;
        // Cash desks and bank accounts bring rows of their own, so they have to go before the list
        // is at its shortest.
        company.db->exec(QStringLiteral("DELETE FROM cash_accounts"));
        // With January or February still open the last row would ask for those first, and March
        // would not be ready.
        company.closeMonths(2);
        const ClosingChecklist list = company.checklist();
        // Compared in order and length, so a row that turns up without its subject, such as one
        // for loans, deferrals or currency positions, fails here as well.
        QCOMPARE(titlesOf(list), (QStringList{QStringLiteral("Няма чернови документи"),
                                              QStringLiteral("Заплатите за месеца са осчетоводени"),
                                              QStringLiteral("Амортизациите за месеца са начислени"),
                                              QStringLiteral("Няма нетипични салда по сметките"),
                                              QStringLiteral("Няма неприключени разчети с обратно салдо"),
                                              QStringLiteral("Двустранно записване: дебит = кредит"),
                                              QStringLiteral("Дневниците по ДДС съответстват на сметки 4531 и 4532"),
                                              QStringLiteral("ДДС за периода"),
                                              QStringLiteral("Заключване на периода срещу редакция")}));
        // Ready although the payroll and depreciation rows have state 2: a check with nothing to
        // apply to does not hold the month back.
        QVERIFY(list.ready);
        QCOMPARE(list.items.last().detail, QStringLiteral("Готов за приключване"));
        QCOMPARE(list.items.last().action, QStringLiteral("close"));
        QCOMPARE(list.items.first().detail, QStringLiteral("Изпълнено ✓"));
        // Without a VAT number the company files no return for the month.
        QCOMPARE(itemTitled(list, QStringLiteral("ДДС за периода")).detail,
                 QStringLiteral("Не се подава декларация: фирмата не е регистрирана по ЗДДС"));
        // Without fixed assets nothing waits for depreciation.
        const ChecklistItem depreciation = itemTitled(list, QStringLiteral("Амортизациите за месеца са начислени"));
        QCOMPARE(depreciation.state, 2);
        QCOMPARE(depreciation.detail, QStringLiteral("Няма активи за амортизиране през месеца"));
        // Without anyone on the roll there is no payroll to make; a contract
        // running in the month waits for its payroll.
        const auto payrollRow = [&] { return itemTitled(company.checklist(), QStringLiteral("Заплатите за месеца са осчетоводени")); };
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments. Each payrollRow() builds a fresh checklist, so the same lambda serves again
        // after the employee is saved.
        QCOMPARE((std::pair{payrollRow().state, payrollRow().detail}),
                 (std::pair{2, QStringLiteral("Няма служители на работа през месеца")}));
        Employee hired;
        hired.name = QStringLiteral("Мария Иванова");
        // The last day of March: one day of employment within the month is enough for the row to
        // wait for a payroll.
        hired.hiredOn = QDate(2025, 3, 31);
        hired.salary = Money{200000};
        QVERIFY(PayrollService(*company.db, checklistChief).saveEmployee(hired).ok());
        QCOMPARE((std::pair{payrollRow().state, payrollRow().detail}), (std::pair{1, QStringLiteral("Няма ведомост за месеца")}));
        company.db->exec(QStringLiteral("DELETE FROM employees"));
        // Registered, the month waits for its return, also an empty one,
        // until it is marked filed; its day of 14.04.2025 has passed.
        company.db->exec(QStringLiteral("UPDATE company SET vat_number = 'BG175074752'"));
        // Read again because the row taken before the VAT number was set still holds the old text.
        ChecklistItem vatRow = itemTitled(company.checklist(), QStringLiteral("ДДС за периода"));
        QCOMPARE(vatRow.state, 1);
        QCOMPARE(vatRow.detail,
                 QStringLiteral("Справка-декларацията не е подадена: срокът изтече на 14.04.2025 · за внасяне 0,00"));
        QVERIFY(vatRow.ofMonth);
        QVERIFY(VatService(*company.db, checklistChief).setFiled(2025, 3, true, checklistChief).ok());
        vatRow = itemTitled(company.checklist(), QStringLiteral("ДДС за периода"));
        QCOMPARE(vatRow.state, 0);
        // setFiled() is given the month but no day of filing, so the test compares the text before
        // and after that day and leaves the day itself open.
        QVERIFY2(vatRow.detail.startsWith(QStringLiteral("Справка-декларацията е подадена на ")), qPrintable(vatRow.detail));
        QVERIFY(vatRow.detail.endsWith(QStringLiteral(" ✓ · за внасяне 0,00")));
    }

    void draftsAndTheLastRow_data()
    {
        // QFETCH finds the columns by these names, and its types have to match the ones declared
        // here.
        QTest::addColumn<int>("drafts");
        QTest::addColumn<int>("closedUpTo");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("lastAction");
        // January and February are closed, so the draft alone stands in the way. The empty last
        // column means that the last row offers no action.
        QTest::newRow("one draft") << 1 << 2 << "1 чернова за осчетоводяване" << "Първо осчетоводете черновите"
                                   << "";
        QTest::newRow("two drafts") << 2 << 2 << "2 чернови за осчетоводяване" << "Първо осчетоводете черновите"
                                    << "";
        // February is still open and March has a draft: the last row names the earlier month, not
        // the draft. With January closed, February is asked for alone and without an action,
        // though it has no document either.
        QTest::newRow("an earlier month open wins") << 1 << 1 << "1 чернова за осчетоводяване"
                                                    << "Първо приключете 02.2025" << "";
        // The books begin in March: January and February, with no document,
        // close together from March's checklist.
        QTest::newRow("empty months before the books") << 1 << 0 << "1 чернова за осчетоводяване"
                                                       << "Първо приключете 01.2025–02.2025 (без документи)"
                                                       << "close:empty";
    }
    // Checks both ends of one list: the first row counts the drafts, the last one says what has to
    // happen before March can be locked.
    void draftsAndTheLastRow()
    {
        QFETCH(int, drafts);
        QFETCH(int, closedUpTo);
        QFETCH(QString, detail);
        QFETCH(QString, last);
        QFETCH(QString, lastAction);
        ChecklistCompany company;
        company.closeMonths(closedUpTo);
        // The drafts fall on 10 March and the days after it, so they belong to the month of the
        // checklist and leave January and February without documents.
        for (int i = 0; i < drafts; ++i)
            company.draft(QDate(2025, 3, 10 + i));
        const ClosingChecklist list = company.checklist();
        QCOMPARE(list.items.first().state, 1);
        QCOMPARE(list.items.first().detail, detail);
        QCOMPARE(list.items.first().action, QStringLiteral("go:ops.j"));
        QCOMPARE(list.items.last().detail, last);
        QCOMPARE(list.items.last().action, lastAction);
        // Holds also for the data row with "close:empty": an action on the last row does not mean
        // that this month is ready.
        QVERIFY(!list.ready);
    }

    // Posting into a closed month is not offered; the row still tells.
    void closedMonthOffersNoPosting()
    {
        ChecklistCompany company;
        // The payroll row reads the draft of type ВЗ itself. No employee is saved here, and still
        // the row does not fall back to "nobody at work in the month".
        company.draft(QDate(2025, 3, 25), QStringLiteral("ВЗ"));
        const ClosingChecklist open = company.checklist();
        const ChecklistItem before = itemTitled(open, QStringLiteral("Заплатите за месеца са осчетоводени"));
        QCOMPARE(before.detail, QStringLiteral("Ведомостта е чернова"));
        // The prefix tells that posting is offered; what follows it is left open.
        QVERIFY(before.action.startsWith(QStringLiteral("post:")));
        // Closes March with its draft still inside, which works because closeMonths() sets the
        // status directly. The last row of the open month would have asked for the draft first.
        company.closeMonths(3);
        const ClosingChecklist closed = company.checklist();
        QVERIFY(closed.closed);
        const ChecklistItem after = itemTitled(closed, QStringLiteral("Заплатите за месеца са осчетоводени"));
        QCOMPARE(after.detail, QStringLiteral("Ведомостта е чернова"));
        // The button's caption and its action have to go together, or the closed month would show
        // one without the other.
        QVERIFY(after.action.isEmpty() && after.button.isEmpty());
        QCOMPARE(closed.items.last().title, QStringLiteral("Период 03.2025 е приключен"));
        // The last row changes its role with the status of the month: from locking it to opening
        // it again.
        QCOMPARE(closed.items.last().action, QStringLiteral("reopen"));
    }

    void atypicalAccounts_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("detail");
        // The first account is the debit side. A debit of 10,00 leaves 101, made passive by the
        // test, on the wrong side, so it is the one account named.
        QTest::newRow("one") << "2025-03-02 МО 101/401 10,00\n" << "Сметка: 101";
        // Six accounts are named and the rest counted: of 101 to 107 the first six are written
        // out, and 7 − 6 = 1 remains. The wording also changes from singular to plural.
        QTest::newRow("seven") << "2025-03-02 МО 101/401 10,00\n2025-03-02 МО 102/401 10,00\n"
                                  "2025-03-02 МО 103/401 10,00\n2025-03-02 МО 104/401 10,00\n"
                                  "2025-03-02 МО 105/401 10,00\n2025-03-02 МО 106/401 10,00\n"
                                  "2025-03-02 МО 107/401 10,00\n"
                               << "Сметки: 101, 102, 103, 104, 105, 106 и още 1";
    }
    void atypicalAccounts()
    {
        QFETCH(QString, ledger);
        QFETCH(QString, detail);
        ChecklistCompany company;
        // 401 collects the credit side of each line. As an active-passive account it may stand on
        // either side, so it stays out of the text.
        company.db->exec(QStringLiteral("UPDATE accounts SET kind = 'active_passive' WHERE code = '401'"));
        // The accounts have to exist before their kind is set, as the UPDATE would otherwise match
        // nothing. Made passive, they turn atypical with any debit balance.
        for (int code = 101; code <= 107; ++code) {
            ensureAccount(*company.db, QString::number(code));
            company.db->exec(QStringLiteral("UPDATE accounts SET kind = 'passive' WHERE code = ?"), {QString::number(code)});
        }
        loadLedger(*company.db, ledger);
        const ChecklistItem row = itemTitled(company.checklist(), QStringLiteral("Няма нетипични салда по сметките"));
        QCOMPARE(row.state, 1);
        QCOMPARE(row.detail, detail);
    }

    // Only partners on accounts kept by partner count; a line without a
    // partner is no one's reversed balance.
    void reversedPartners_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("detail");
        // All three lines credit an active account. Only Клиент А counts: the 5,00 on 411 has no
        // partner, and 412, where Клиент Б stands, is not kept by partner.
        QTest::newRow("one, beside a line without partner")
            << "2025-03-02 МО 702/411 10,00 Клиент А\n2025-03-02 МО 702/411 5,00\n2025-03-02 МО 702/412 5,00 Клиент Б\n"
            << "1 контрагент с обратно салдо";
        // Клиент А is reversed since February and still counts in March, so the balance at the
        // month's end decides, not the month's turnover. Клиент Б adds the second. Клиент В is
        // credited 10,00 on the 3rd and debited 10,00 on the 4th, ends at zero and drops out.
        QTest::newRow("two, one settled back")
            << "2025-02-02 МО 702/411 10,00 Клиент А\n2025-03-02 МО 702/411 10,00 Клиент Б\n"
               "2025-03-03 МО 702/411 10,00 Клиент В\n2025-03-04 МО 411/702 10,00 Клиент В\n"
            << "2 контрагенти с обратно салдо";
    }
    void reversedPartners()
    {
        QFETCH(QString, ledger);
        QFETCH(QString, detail);
        ChecklistCompany company;
        ensureAccount(*company.db, QStringLiteral("412"));
        // Both accounts are made active, so a credit balance is reversed on either. What is left
        // to tell them apart is the partner feature.
        company.db->exec(QStringLiteral("UPDATE accounts SET kind = 'active' WHERE code IN ('411', '412')"));
        // This deletion and the insert after it settle the feature whatever the chart brought
        // along: 412 is without it, 411 has it. OR IGNORE passes over a row that is already there.
        company.db->exec(QStringLiteral("DELETE FROM account_features WHERE account_code = '412' AND feature = 'partner'"));
        company.db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES ('411', 'partner')"));
        loadLedger(*company.db, ledger);
        const ChecklistItem row = itemTitled(company.checklist(), QStringLiteral("Няма неприключени разчети с обратно салдо"));
        QCOMPARE(row.state, 1);
        QCOMPARE(row.detail, detail);
    }

    // The lowest balance and the day it is first reached.
    void cashDeskBelowZero_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("detail");
        // The balance goes to −50,00 on the 3rd, −30,00 on the 5th and −80,00 on the 10th, so the
        // row names the 10th and not the first day below zero. The expected text has the minus
        // sign −, not a hyphen.
        QTest::newRow("deeper later") << "2025-03-03 МО 602/501 50,00\n2025-03-05 МО 501/503 20,00\n"
                                         "2025-03-10 МО 602/501 50,00\n"
                                      << "−80,00 на 10.03.2025";
        // −50,00 on the 3rd, then 20,00 on the 5th. The month ends above zero, yet the row still
        // waits, because the desk was below zero on one of its days.
        QTest::newRow("recovers") << "2025-03-03 МО 602/501 50,00\n2025-03-05 МО 501/503 70,00\n" << "−50,00 на 03.03.2025";
    }
    void cashDeskBelowZero()
    {
        QFETCH(QString, ledger);
        QFETCH(QString, detail);
        ChecklistCompany company;
        seedChart(*company.db);
        // Leaves exactly one cash desk, on account 501. Its name becomes the end of the row's
        // title, by which the row is looked up below.
        company.db->exec(QStringLiteral("DELETE FROM cash_accounts"));
        company.db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code) VALUES ('cash', 'Каса', '501')"));
        loadLedger(*company.db, ledger);
        const ChecklistItem row = itemTitled(company.checklist(), QStringLiteral("Касовата наличност не е отрицателна · Каса"));
        QCOMPARE(row.state, 1);
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.action, QStringLiteral("go:bank.c"));
    }

    // A statement vouches for the bank balance on its own day: what is
    // posted on the account after it within the month is not reconciled,
    // whatever it is called.
    void bankStatementCoversTheMonth_data()
    {
        QTest::addColumn<QString>("later");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("detail");
        // The empty ledger text posts nothing, so the statement's own document is the last one on
        // 503.
        QTest::newRow("nothing after it") << "" << 0 << "Равнено с извлечение 87 ✓";
        // The first document of type БИ takes number 87, so this one becomes 88. Being of the
        // statement type does not help it: no row in bank_statements stands behind it.
        QTest::newRow("the next statement posted by hand")
            << "2025-03-27 БИ 503/411 200,00 Клиент\n" << 1
            << "Неравнени след извлечение 87: БИ 88";
        // The one named is the earliest by date, БИ 88 of 24.03, although the line of 31.03 is
        // posted first. The other three are only counted, and the two of type МО count like the
        // rest.
        QTest::newRow("four documents after it")
            << "2025-03-31 МО 602/503 10,00\n2025-03-24 БИ 503/411 1,00 Клиент\n2025-03-27 БИ 503/411 2,00 Клиент\n"
               "2025-03-27 МО 503/411 3,00 Клиент\n"
            << 1 << "Неравнени след извлечение 87: БИ 88 и още 3";
        // The first line moves 501 and not 503; the second moves 503, but on 02.04, after the
        // month's end. Neither touches what statement 87 vouches for in March.
        QTest::newRow("another account, or next month") << "2025-03-27 МО 501/411 200,00 Клиент\n2025-04-02 БИ 503/411 5,00 Клиент\n"
                                                        << 0 << "Равнено с извлечение 87 ✓";
    }
    void bankStatementCoversTheMonth()
    {
        QFETCH(QString, later);
        QFETCH(int, state);
        QFETCH(QString, detail);
        ChecklistCompany company;
        seedChart(*company.db);
        // Sets the number of the next БИ document, so the statement's document is 87 like its
        // reference and the ones loaded later count on from 88.
        company.db->exec(QStringLiteral("UPDATE doc_series SET next_no = 87 WHERE type_code = 'БИ'"));
        // loadLedger() gives back the ids of the documents it posted; the only one here is the
        // document that the statement row points to.
        const qint64 statement = loadLedger(*company.db, QStringLiteral("2025-03-20 БИ 503/411 1000,00 Клиент\n")).first();
        // Opening 0 and closing 100000 cents agree with the 1000,00 posted on 503, so the balance
        // on 20.03 matches the books and only later postings can open the row.
        company.db->exec(QStringLiteral("INSERT INTO bank_statements (document_id, account_code, iban, statement_ref, "
                                        "statement_date, opening_cents, closing_cents) VALUES (?, '503', "
                                        "'BG80BNBG96611020345678', '87', '2025-03-20', 0, 100000)"),
                         {statement});
        loadLedger(*company.db, later);
        const ChecklistItem row = itemTitled(company.checklist(), QStringLiteral("Банково равнение · сметка 503"));
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.state, state);
        // A reconciled row leads nowhere; the link to the reconciliation is there only while
        // something waits.
        QCOMPARE(row.action, state == 0 ? QString() : QStringLiteral("go:bank.r"));
    }

    // An account nothing was ever paid into or out of has nothing a
    // statement could vouch for; one a payment went through wants its
    // statement.
    void bankAccountWithoutAStatement_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("detail");
        // With no ledger the row gets state 2 and does not ask for a statement.
        QTest::newRow("never used") << QString() << 2 << "Няма движения по сметката";
        QTest::newRow("a payment went through") << "2025-03-05 МО 503/411 100,00 Клиент\n" << 1
                                                << "Няма банково извлечение";
    }
    void bankAccountWithoutAStatement()
    {
        QFETCH(QString, ledger);
        QFETCH(int, state);
        QFETCH(QString, detail);
        ChecklistCompany company;
        // The test adds no bank account of its own: the one on 503 is already there after the
        // set-up.
        seedChart(*company.db);
        if (!ledger.isEmpty())
            loadLedger(*company.db, ledger);
        const ChecklistItem row = itemTitled(company.checklist(), QStringLiteral("Банково равнение · сметка 503"));
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.state, state);
    }

    // March is reconciled with March's last statement, 87 of 20.03 (closing
    // 1 000,00), not with April's 88 of 06.04 that came in since.
    void monthReconciledWithItsOwnStatement()
    {
        ChecklistCompany company;
        seedChart(*company.db);
        // One statement text for both inserts; the placeholders take the document, the reference,
        // the day and the two balances in this order.
        const QString insert = QStringLiteral("INSERT INTO bank_statements (document_id, account_code, iban, statement_ref, "
                                              "statement_date, opening_cents, closing_cents) VALUES (?, '503', "
                                              "'BG80BNBG96611020345678', ?, ?, ?, ?)");
        const qint64 march = loadLedger(*company.db, QStringLiteral("2025-03-20 БИ 503/411 1000,00 Клиент\n")).first();
        // The reference differs from the document's number on purpose of the comparison below: the
        // row quotes statement_ref.
        company.db->exec(insert, {march, QStringLiteral("STMT-87"), QStringLiteral("2025-03-20"), 0, 100000});
        const qint64 april = loadLedger(*company.db, QStringLiteral("2025-04-06 БИ 503/411 500,00 Клиент\n")).first();
        // It runs from 1 000,00 to 1 500,00. Held against the books of March, which end at 1
        // 000,00, it would be 500,00 off.
        company.db->exec(insert, {april, QStringLiteral("STMT-88"), QStringLiteral("2025-04-06"), 100000, 150000});
        const ChecklistItem row = itemTitled(company.checklist(), QStringLiteral("Банково равнение · сметка 503"));
        QCOMPARE(row.detail, QStringLiteral("Равнено с извлечение STMT-87 ✓"));
        QCOMPARE(row.state, 0);
    }

    // Openings carried before the closing are flagged in every month of
    // the next year until the final carry replaces them.
    void provisionalOpeningsWarn()
    {
        ChecklistCompany company;
        // Leaves a balance on 503 to carry into 2026 and income on 702 for the closing of the
        // year.
        loadLedger(*company.db, QStringLiteral("2025-03-02 МО 503/702 100,00\n"));
        const ClosingService service(*company.db, checklistChief);
        // The second argument tells the carries apart: true is the provisional one, after which
        // the row below appears, and false the final one.
        QVERIFY(service.carryForward(2025, true).ok());
        const QString title = QStringLiteral("Началните салда за 2026 г. са окончателни");
        // Asked of the service directly, because the helper of ChecklistCompany knows only 2025.
        const ChecklistItem row = itemTitled(service.checklist(2026, 2), title);
        QCOMPARE(row.state, 1);
        QCOMPARE(row.detail, QStringLiteral("Предварителни: 2025 г. не е приключена"));
        // The year is closed first and carried for good after that; the row's text ties the
        // provisional openings to a year that is not closed.
        QVERIFY(service.closeYear(2025).ok());
        QVERIFY(service.carryForward(2025, false).ok());
        // The row disappears altogether instead of staying with state 0, so the test looks for its
        // absence.
        QVERIFY(!titlesOf(service.checklist(2026, 2)).contains(title));
    }

    // A USD receivable of 1 000,00 on the books at 900,00: no rate, a rate
    // that leaves a difference, and the month revalued.
    void currencyPositionsRevalued()
    {
        ChecklistCompany company;
        const QString title = QStringLiteral("Валутните позиции са преоценени");
        // Without an item in a foreign currency there is no row at all.
        QVERIFY(!titlesOf(company.checklist()).contains(title));
        const qint64 partner = partnerId(*company.db, QStringLiteral("Client Inc."), QStringLiteral("US"));
        // Both amounts are in cents: 100000 is 1 000,00 USD and 90000 the 900,00 it stands at on
        // the books. The item is from January and still open in March.
        company.db->exec(QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, amount_cents, "
                                        "currency, fx_amount_cents) VALUES (?, '411', 'INV-7', '2025-01-10', 90000, 'USD', 100000)"),
                         {partner});
        ChecklistItem row = itemTitled(company.checklist(), title);
        QCOMPARE(row.state, 1);
        QCOMPARE(row.detail, QStringLiteral("Няма курс към края на месеца"));
        QCOMPARE(row.action, QStringLiteral("go:rep.fx"));
        // The rate is kept in millionths, so 1081100 is 1,0811 USD for one euro. 1 000,00 / 1,0811
        // = 924,98, and 924,98 − 900,00 = 24,98 is the difference the row names.
        company.db->exec(QStringLiteral("INSERT INTO exchange_rates (rate_date, currency, rate_micros) VALUES ('2025-03-31', 'USD', 1081100)"));
        row = itemTitled(company.checklist(), title);
        QCOMPARE(row.detail, QStringLiteral("Разлики по курса: 24,98"));
        // Dated the last day of March, the day of the rate, so the difference is gone from March's
        // own checklist.
        const IdResult revalued = CurrencyService(*company.db, checklistChief).revalue(QDate(2025, 3, 31), true);
        QVERIFY2(revalued.ok(), qPrintable(revalued.error));
        row = itemTitled(company.checklist(), title);
        QCOMPARE(row.state, 0);
        QCOMPARE(row.detail, QStringLiteral("Изпълнено ✓"));
    }

    // A machine entered after March's depreciation was booked keeps the row
    // open until the register books it in an order of its own.
    void depreciationOfAnAssetAddedLater()
    {
        ChecklistCompany company;
        const AssetService assets(*company.db, checklistChief);
        // Saves a machine that differs from the others only by its number. QVERIFY2 returns from
        // the lambda alone, which is why the lambda gives no value back.
        const auto machine = [&](const QString &number) {
            FixedAsset a;
            a.inventoryNo = number;
            a.name = QStringLiteral("Машина ") + number;
            a.commissionedOn = QDate(2025, 1, 1);
            a.cost = Money{1200000};
            // Decimal is built from a raw number already multiplied by its scale, so this is 10
            // and not a tiny fraction.
            a.rate = Decimal{10 * Decimal::scale};
            a.taxRate = Decimal{10 * Decimal::scale};
            const IdResult saved = assets.save(a);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        };
        const QString title = QStringLiteral("Амортизациите за месеца са начислени");
        machine(QStringLiteral("M-01"));
        QVERIFY(assets.accrue(2025, 3, true).ok());
        QCOMPARE(itemTitled(company.checklist(), title).state, 0);

        machine(QStringLiteral("M-02"));
        const ChecklistItem waiting = itemTitled(company.checklist(), title);
        QCOMPARE(waiting.state, 1);
        // Only M-02 is counted: M-01 already has its March depreciation and is not asked for
        // twice.
        QCOMPARE(waiting.detail, QStringLiteral("Не са начислени за 1 актив"));
        QCOMPARE(waiting.action, QStringLiteral("go:fa.r"));

        // March was accrued once already. A further run for the same month has to succeed, or the
        // row could never be finished for an asset entered late.
        QVERIFY(assets.accrue(2025, 3, true).ok());
        QCOMPARE(itemTitled(company.checklist(), title).state, 0);
    }

    // ДМА-1, a computer of 2 400,00, is booked to 204; ДМА-2, a machine of
    // 12 000,00, is saved in the register and never booked. The runs of
    // February to December say so in their orders, and the checklist of
    // December names the difference of 12 000,00 and the machine; once its
    // purchase is booked the row passes.
    void registerAgainstTheAssetAccounts()
    {
        ChecklistCompany company;
        ensureAccount(*company.db, QStringLiteral("204"));
        ensureAccount(*company.db, QStringLiteral("241"));
        ensureAccount(*company.db, QStringLiteral("401"));
        // Books 2 400,00 on 204, the cost of ДМА-1 alone. Nothing is posted for ДМА-2, and that is
        // the gap the test is about.
        loadLedger(*company.db, QStringLiteral("2025-01-10 МО 204/401 2400,00"));
        const AssetService assets(*company.db, checklistChief);
        // Takes the cost in cents and the rate as a whole number, which is scaled inside. The tax
        // rate is the same for both assets.
        const auto asset = [&](const QString &number, qint64 cents, qint64 rate) {
            FixedAsset a;
            a.inventoryNo = number;
            a.name = number;
            a.commissionedOn = QDate(2025, 1, 10);
            a.cost = Money{cents};
            a.rate = Decimal{rate * Decimal::scale};
            a.taxRate = Decimal{15 * Decimal::scale};
            const IdResult saved = assets.save(a);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        };
        asset(QStringLiteral("ДМА-1"), 240000, 25);
        asset(QStringLiteral("ДМА-2"), 1200000, 10);
        qint64 december = 0;
        // The assets are commissioned on 10.01, and the runs go month by month from February. The
        // id of the last run is kept, so after the loop it is December's order.
        for (int month = 2; month <= 12; ++month) {
            const IdResult run = assets.accrue(2025, month, true);
            QVERIFY2(run.ok(), qPrintable(run.error));
            december = run.id;
        }
        // Only December's order is read back. ДМА-2 is named at the end of its basis; ДМА-1, whose
        // purchase is booked, is not.
        QVERIFY(company.db->scalar(QStringLiteral("SELECT basis FROM documents WHERE id = ?"), {december})
                    .toString()
                    .endsWith(QStringLiteral(" · без осчетоводена стойност: ДМА-2")));
        const QString title = QStringLiteral("Регистърът на дълготрайните активи съответства на сметките им");
        const ChecklistItem gap = itemTitled(company.checklist(12), title);
        QCOMPARE(gap.state, 1);
        // The register holds 2 400,00 + 12 000,00 = 14 400,00 and the books 2 400,00, which leaves
        // 12 000,00. The amounts go through Money's own formatting, so the test does not fix how
        // thousands are separated.
        QCOMPARE(gap.detail, QStringLiteral("сметка 204: регистър %1, книги %2, разлика %3 (ДМА-2 без осчетоводена "
                                            "стойност)")
                                 .arg(Money{1440000}.toString(), Money{240000}.toString(), Money{1200000}.toString()));
        QCOMPARE(gap.action, QStringLiteral("go:fa.r"));

        // The missing purchase brings the books to 14 400,00. The row compares anew on each call,
        // so the depreciation does not have to be run again.
        loadLedger(*company.db, QStringLiteral("2025-01-10 МО 204/401 12000,00"));
        QCOMPARE(itemTitled(company.checklist(12), title).state, 0);
    }

    // A loan received on 01.08 with its first instalment on 01.09: August's
    // interest is in no instalment of August, so the row asks for it until
    // the month-end order books it.
    void loanInterestOfTheMonth()
    {
        ChecklistCompany company;
        for (const char *code : {"152", "621"})
            ensureAccount(*company.db, QString::fromLatin1(code));
        const QString title = QStringLiteral("Вноските по кредити, лизинги и депозити имат документ");
        Loan l;
        l.name = QStringLiteral("Банка АД");
        l.principal = Money{1200000};
        // A yearly rate of 6 on 12 000,00 is 720,00, so one month's interest is 60,00, the amount
        // expected for August.
        l.rate = Decimal{6 * Decimal::scale};
        l.start = QDate(2025, 8, 1);
        l.firstDue = QDate(2025, 9, 1);
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("621");
        const LoanService loans(*company.db, checklistChief);
        const IdResult loan = loans.save(l);
        QVERIFY2(loan.ok(), qPrintable(loan.error));

        ChecklistItem row = itemTitled(company.checklist(8), title);
        QCOMPARE(row.state, 1);
        QCOMPARE(row.detail, QStringLiteral("Неначислена лихва за 08.2025: „Банка АД“ 60,00 EUR"));
        // While interest alone waits, the row leads to the monthly procedures, where the order for
        // it is made.
        QCOMPARE(row.button, QStringLiteral("Месечни процедури"));
        QCOMPARE(row.action, QStringLiteral("go:fs.me"));
        // July ends before the loan starts, so neither interest nor an instalment is wanted from
        // it.
        QCOMPARE(itemTitled(company.checklist(7), title).state, 0);

        QVERIFY(loans.accrueInterest(2025, 8, true).ok());
        row = itemTitled(company.checklist(8), title);
        QCOMPARE(row.state, 0);
        QCOMPARE(row.detail, QStringLiteral("Изпълнено ✓"));
        // September: its instalment is due and its own interest waits.
        row = itemTitled(company.checklist(9), title);
        QCOMPARE(row.state, 1);
        // Both reasons stand in one text, the instalment first. The amount of September's interest
        // is left open.
        QVERIFY2(row.detail.startsWith(QStringLiteral("1 вноска с настъпил падеж · Неначислена лихва за 09.2025: „Банка АД“ ")),
                 qPrintable(row.detail));
        // With an instalment due as well, the row leads to the loans and no longer to the monthly
        // procedures.
        QCOMPARE(row.action, QStringLiteral("go:bank.ln"));
    }

    // An active deferral asks for its months up to this one, an active loan
    // for the instalments due by the month's end; once recognised and paid
    // the rows pass.
    // An invoice of 10 000,00 + VAT of 15.01.2025 impaired by 6 000,00 on
    // 28.02.2025 and paid whole on 20.03.2025: its allowance holds nothing
    // owed, and March asks for its release; released, the row is done.
    void paidImpairedReceivableAsksForItsRelease()
    {
        ChecklistCompany company;
        // Registered since 2024, before the invoice of January 2025, so the invoice carries VAT:
        // 10 000,00 + 2 000,00 = 12 000,00, the sum paid later.
        company.db->exec(QStringLiteral("UPDATE company SET vat_number = 'BG175074752', vat_registered_on = '2024-01-01'"));
        for (const char *code : {"419", "695"})
            ensureAccount(*company.db, QString::fromLatin1(code));
        // The key stands for this invoice in each later step: impairing, paying and releasing.
        const QString key = serviceInvoice(*company.db, checklistChief, QDate(2025, 1, 15), 10000);
        const ReceivablesService receivables(*company.db, checklistChief);
        QVERIFY(receivables.impair(key, eur(6000), QDate(2025, 2, 28), QStringLiteral("695"), QStringLiteral("419"), true).ok());
        const QString title = QStringLiteral("Обезценките на платените вземания са възстановени");
        // In February the impairment is in place and the invoice unpaid, so the allowance still
        // has something to cover and nothing is asked for.
        QCOMPARE(itemTitled(company.checklist(2), title).state, 0);
        // Pays the amount with VAT. A payment of the net 10 000,00 would leave 2 000,00 owed.
        payReceivable(*company.db, key, QDate(2025, 3, 20), eur(12000));
        const ChecklistItem waiting = itemTitled(company.checklist(3), title);
        QCOMPARE(waiting.state, 1);
        QCOMPARE(waiting.detail, QStringLiteral("1 платено вземане с обезценка 6\u00A0000,00 EUR за възстановяване"));
        QCOMPARE(waiting.action, QStringLiteral("go:sales.rec"));
        // Dated within March, so March's checklist can already count the release.
        QVERIFY(receivables.releaseImpairment(key, QDate(2025, 3, 31), QStringLiteral("709"), true).ok());
        QCOMPARE(itemTitled(company.checklist(3), title).state, 0);
    }

    // Follows both rows from their absence to a backlog. The counts add up over the months: each
    // checklist includes what earlier months left undone, so one database gives different numbers
    // for January, February and March.
    void deferralsAndLoans()
    {
        ChecklistCompany company;
        const QString deferralTitle = QStringLiteral("Разсрочените разходи и приходи са признати");
        const QString loanTitle = QStringLiteral("Вноските по кредити, лизинги и депозити имат документ");
        QVERIFY(!titlesOf(company.checklist()).contains(deferralTitle));
        QVERIFY(!titlesOf(company.checklist()).contains(loanTitle));
        for (const char *code : {"613", "614", "152", "622"})
            ensureAccount(*company.db, QString::fromLatin1(code));
        // The prepaid 1 200,00 goes onto 614, the account the deferral draws its parts from.
        loadLedger(*company.db, QStringLiteral("2025-01-10 МО 614/503 1200,00"));

        Deferral d;
        d.name = QStringLiteral("Застраховка");
        // 1 200,00 over the twelve months from January to December makes twelve parts of 100,00.
        d.total = Money{120000};
        d.start = QDate(2025, 1, 1);
        d.end = QDate(2025, 12, 31);
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        const DeferralService deferrals(*company.db, checklistChief);
        QVERIFY(deferrals.save(d).ok());
        Loan l;
        l.name = QStringLiteral("Банка АД");
        l.partnerId = partnerId(*company.db, QStringLiteral("Банка АД"));
        l.principal = Money{1200000};
        l.start = QDate(2025, 1, 15);
        // Instalments follow monthly from 15.02, so the second falls on 15.03. No rate is set,
        // unlike in loanInterestOfTheMonth, and the row's text names instalments alone.
        l.firstDue = QDate(2025, 2, 15);
        l.instalments = 12;
        l.method = QStringLiteral("linear");
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("622");
        const IdResult loan = LoanService(*company.db, checklistChief).save(l);
        QVERIFY2(loan.ok(), qPrintable(loan.error));

        // March: three months to recognise, two instalments fallen due.
        ChecklistItem deferralRow = itemTitled(company.checklist(), deferralTitle);
        QCOMPARE(deferralRow.state, 1);
        // None of January, February and March is recognised yet, which makes three parts. Asked
        // for an earlier month, the same data gives two and one.
        QCOMPARE(deferralRow.detail, QStringLiteral("3 части чакат до края на месеца"));
        QCOMPARE(deferralRow.action, QStringLiteral("go:fs.df"));
        ChecklistItem loanRow = itemTitled(company.checklist(), loanTitle);
        QCOMPARE(loanRow.state, 1);
        // 15.02 and 15.03 lie before the end of March; by the end of February only the first has
        // fallen due.
        QCOMPARE(loanRow.detail, QStringLiteral("2 вноски с настъпил падеж"));
        QCOMPARE(loanRow.button, QStringLiteral("Погасителни планове"));
        QCOMPARE(loanRow.action, QStringLiteral("go:bank.ln"));
        // February: one of each.
        QCOMPARE(itemTitled(company.checklist(2), deferralTitle).detail, QStringLiteral("2 части чакат до края на месеца"));
        QCOMPARE(itemTitled(company.checklist(2), loanTitle).detail, QStringLiteral("1 вноска с настъпил падеж"));
        // One part takes the singular of both noun and verb, so this text is not just the plural
        // with another number.
        QCOMPARE(itemTitled(company.checklist(1), deferralTitle).detail, QStringLiteral("1 част чака до края на месеца"));

        // March's row counts the backlog of the earlier months too, so all three runs are needed
        // before it passes.
        for (int month = 1; month <= 3; ++month)
            QVERIFY(deferrals.run(2025, month, true).ok());
        deferralRow = itemTitled(company.checklist(), deferralTitle);
        QCOMPARE(deferralRow.state, 0);
        QCOMPARE(deferralRow.detail, QStringLiteral("Изпълнено ✓"));
        // January: nothing of the loan is due yet.
        QCOMPARE(itemTitled(company.checklist(1), loanTitle).state, 0);
    }
};

} // namespace

// The class with Q_OBJECT is defined in this source and not in a header, so the code moc makes for
// it has to be included here, after the definition.
BRINMARK_TEST(TestClosingChecklist)
#include "tst_closing_checklist.moc"
