// The account map as the accountant keeps it: the lines a link may point to,
// a new link, a removed one, and the way back to the shipped links.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "services/deferrals/DeferralService.h"
#include "services/sales/ReceivablesService.h"
#include "services/statements/StatementForms.h"

#include <QSqlQuery>
#include <QTest>

#include <tuple>

namespace {

using namespace tolmo;

// The user the services act for wherever a change is expected to go through;
// refusedWithoutTheRight uses test::nobody instead.
const QString mapChief = test::chief;

// Takes the entry with the highest id, so it has to be read straight after the change under test,
// before anything else writes to the log.
QString lastAuditAction(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
}

// The form's rows as "prefix|measure|line|builtin", in the map's order.
QStringList mapRows(const Database &db, const QString &form)
{
    // The ids are left out on purpose: a row deleted and created anew compares equal to the old
    // one, which resetRestoresTheDefaults relies on.
    QStringList out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT prefix, measure, line_code, builtin FROM form_map WHERE form = ? "
                                         "ORDER BY prefix, measure, line_code"),
                          {form});
    while (q.next())
        out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                 q.value(3).toString());
    return out;
}

// A code that is not offered gives "(none)", which no row can confuse with a line whose label is
// empty.
QString labelOf(const QList<QPair<QString, QString>> &targets, const QString &code)
{
    for (const auto &t : targets) {
        if (t.first == code)
            return t.second;
    }
    return QStringLiteral("(none)");
}

// Each test opens a company of its own, so links added or removed in one do not reach the next,
// and the shipped map is the common starting point.
class TestStatementMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Labels must make sense outside the form's layout, where a line no longer stands under its
    // parent.
    void targets_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("a line of level 2 keeps its label") << "BS" << "07100" << "Облигационни заеми";
        // "До 1 година" alone occurs under more than one heading, so the parent's label is put in
        // front of it.
        QTest::newRow("a level 3 line takes its parent's") << "BS" << "07101" << "Облигационни заеми · До 1 година";
        QTest::newRow("a detail line of level 3")
            << "BS" << "07110" << "Облигационни заеми · в това число: конвертируеми облигационни заеми";
        QTest::newRow("a level 4 detail under the detail")
            << "BS" << "07111" << "в това число: конвертируеми облигационни заеми · До 1 година";
        QTest::newRow("the first equity column") << "EQ" << "1" << "Записан капитал";
        QTest::newRow("the tenth equity column") << "EQ" << "10" << "Текуща печалба/загуба";
        // For equity the codes are column numbers. The ten columns can be linked to, while 11, a
        // total, is worked out and so takes no accounts.
        QTest::newRow("no total column for equity") << "EQ" << "11" << "(none)";
        QTest::newRow("headers are no targets") << "BS" << "A" << "(none)";
    }
    void targets()
    {
        QFETCH(QString, form);
        QFETCH(QString, code);
        QFETCH(QString, label);
        auto db = test::openCompany();
        const StatementForms forms(*db, mapChief);
        QCOMPARE(labelOf(forms.targets(form), code), label);
        QCOMPARE(forms.targets(QStringLiteral("EQ")).size(), 10);
        // An unknown form gives an empty list and no error. The codes are case-sensitive, so "bs"
        // below is as unknown as "XX".
        QVERIFY(forms.targets(QStringLiteral("XX")).isEmpty());
        QVERIFY(forms.targets(QStringLiteral("bs")).isEmpty());
    }

    // The entries carry the line's label for display; it must be the same text that targets()
    // offers for that line, or the list and the choice of lines would disagree.
    void mapLabelsItsLines()
    {
        auto db = test::openCompany();
        const QList<FormMapEntry> entries = StatementForms(*db, mapChief).map(QStringLiteral("BS"));
        QVERIFY(!entries.isEmpty());
        QList<QStringList> keys;
        for (const FormMapEntry &e : entries) {
            // Nobody has edited the map of a new company, so a row without the mark here would
            // mean that the seeding forgot it.
            QVERIFY(e.builtin);
            QCOMPARE(e.form, QStringLiteral("BS"));
            keys << QStringList{e.prefix, e.measure, e.lineCode};
            if (e.prefix == QLatin1String("41") && e.measure == QLatin1String("credit_balance"))
                QCOMPARE(e.lineLabel, labelOf(StatementForms(*db, mapChief).targets(QStringLiteral("BS")), e.lineCode));
        }
        // The order is by prefix, then measure, then line, compared as text: 401 comes before 41.
        // Sorting a copy of the keys and comparing shows the service returns them that way.
        QList<QStringList> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(keys, sorted);
    }

    // One amount of 123,45 posted to each kind of account of the chart, and
    // to the balance accounts of the deferral register, against an income
    // (a debit) or an expense (a credit) for the balance sheet and against
    // the bank for the income statement: it shows on the line the account
    // belongs to, whole on each line named. Prepaid expenses are a section of
    // their own (04000), not other receivables; deferred income is the
    // liabilities' last section (08002), not other liabilities.
    void everyAccountFindsItsLine_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("debit");
        QTest::addColumn<QStringList>("lines");
        // debit tells on which side the account itself is posted; the lines are those that must
        // carry the full amount.
        const auto bs = [](const char *name, const char *account, bool debit, const QStringList &lines) {
            QTest::newRow(name) << QStringLiteral("BS") << QString::fromLatin1(account) << debit << lines;
        };
        const auto pl = [](const char *name, const char *account, bool debit, const QStringList &lines) {
            QTest::newRow(name) << QStringLiteral("PL") << QString::fromLatin1(account) << debit << lines;
        };
        bs("capital", "101", false, {"05120"});
        bs("statutory reserve", "111", false, {"05410"});
        bs("profit of earlier years", "122", false, {"05510"});
        bs("short-term loan", "151", false, {"07201"});
        bs("long-term loan", "152", false, {"07202"});
        bs("computers", "204", true, {"02220"});
        bs("vehicles", "205", true, {"02230"});
        bs("materials", "302", true, {"03110"});
        bs("goods", "304", true, {"03132"});
        bs("suppliers", "401", false, {"07401"});
        bs("advances to suppliers", "402", true, {"03210"});
        bs("customers", "411", true, {"03210"});
        bs("advances from customers", "412", false, {"07301"});
        // 07811 is a detail within 07801, so both show the amount whole; it is not divided between
        // them. The taxes and insurers below work alike with 07831 and 07821.
        bs("staff", "421", false, {"07801", "07811"});
        bs("owners", "425", false, {"07801"});
        bs("corporate tax", "452", false, {"07801", "07831"});
        bs("input VAT", "4531", true, {"03240"});
        bs("income tax", "454", false, {"07801", "07831"});
        bs("insurers", "461", false, {"07801", "07821"});
        bs("prepaid expenses", "490", true, {"04000"});
        // 4981 is not in the chart and is recognised as prepaid expense through the deferral
        // register, as 4991 is as deferred income on the next row.
        bs("a deferral's prepaid expense", "4981", true, {"04000"});
        bs("a deferral's income received in advance", "4991", false, {"08002"});
        bs("cash desk", "501", true, {"03411"});
        bs("bank", "503", true, {"03413"});
        pl("materials", "601", true, {"10210"});
        pl("services", "602", true, {"10220"});
        pl("depreciation", "603", true, {"10411"});
        pl("wages", "604", true, {"10310"});
        pl("insurance", "605", true, {"10320"});
        pl("other expenses", "609", true, {"10500"});
        pl("interest paid", "621", true, {"11200"});
        // The currency lines have the same shape as the staff debts: 11110 is shown within 11100,
        // and on the income side 16330 within 16300.
        pl("currency losses", "624", true, {"11100", "11110"});
        pl("other financial expenses", "629", true, {"11200"});
        pl("goods sold", "702", false, {"15120"});
        pl("services sold", "703", false, {"15130"});
        pl("other income", "709", false, {"15400"});
        pl("interest received", "721", false, {"16300"});
        pl("currency gains", "724", false, {"16300", "16330"});
    }
    void everyAccountFindsItsLine()
    {
        QFETCH(QString, form);
        QFETCH(QString, account);
        QFETCH(bool, debit);
        QFETCH(QStringList, lines);
        auto db = test::openCompany();
        // The accounts have to exist before the deferrals that name them are saved and before the
        // entry is posted to them.
        for (const char *code : {"4981", "4991"})
            test::ensureAccount(*db, QString::fromLatin1(code));
        // The register names the two accounts the chart does not, and the
        // chart's own 490, which its map links already: counted once.
        for (const auto &[kind, code, result] :
             {std::tuple{"expense", "4981", "609"}, {"income", "4991", "709"}, {"expense", "490", "602"}}) {
            // Saving only enters the deferral in the register. Its 1200,00 must not reach the
            // statement, as the lines are checked for exactly 123,45.
            Deferral d;
            d.kind = QString::fromLatin1(kind);
            d.name = QStringLiteral("Застраховка");
            d.total = test::eur(1200);
            d.start = QDate(2026, 3, 1);
            d.end = QDate(2027, 2, 28);
            d.balanceAccount = QString::fromLatin1(code);
            d.resultAccount = QString::fromLatin1(result);
            const IdResult saved = DeferralService(*db, mapChief).save(d);
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        }
        // The other account is picked so that it does not land on the tested line: the bank for
        // the income statement, otherwise income 709 for a debit and expense 609 for a credit.
        const QString counter = form == QLatin1String("PL") ? QStringLiteral("503")
                                : debit                     ? QStringLiteral("709")
                                                            : QStringLiteral("609");
        // The ledger text has the debit account first. Customers become 411/709, suppliers
        // 609/401, materials used 601/503 and goods sold 503/702.
        test::loadLedger(*db, QStringLiteral("2026-05-04 МО %1/%2 123,45")
                                  .arg(debit ? account : counter, debit ? counter : account));
        const ReportRange year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        const StatementForms forms(*db, mapChief);
        const FormStatement statement = form == QLatin1String("PL") ? forms.incomeStatement(year) : forms.balanceSheet(year);
        // std::as_const keeps the loop from detaching the Qt list. For account 490, linked by the
        // map and named by the register as well, counting both would show 246,90 here.
        for (const QString &line : std::as_const(lines))
            QVERIFY2(statement.amount(line) == Money{12345},
                     qPrintable(QStringLiteral("%1: %2").arg(line, statement.amount(line).toString())));
        // No account with an amount may be left without a line, and that includes the counter
        // account.
        QVERIFY(statement.unmapped.isEmpty());
        // Only the balance sheet has the two totals. They agree because the income or expense on
        // the other side of the entry enters equity as the current result.
        if (form == QLatin1String("BS"))
            QCOMPARE(statement.amount(QStringLiteral("04500")), statement.amount(QStringLiteral("08500")));
    }

    // An invoice of 10 000,00 + VAT of 15.01.2026, impaired by 6 000,00 on
    // 30.12.2026 (Дт 695 / Кт 419): the customer still owes 12 000,00, of
    // which the balance sheet shows the 6 000,00 not impaired among the
    // receivables (03210), and the allowance is no advance received (07301).
    void anImpairedReceivableStandsLessItsAllowance()
    {
        auto db = test::openCompany();
        for (const char *code : {"419", "695"})
            test::ensureAccount(*db, QString::fromLatin1(code));
        // The invoice is issued first, as an argument, and its id is what gets impaired. 695 is
        // the expense account and 419 the allowance, both added to the chart above.
        const IdResult impaired = ReceivablesService(*db, mapChief)
                                      .impair(test::serviceInvoice(*db, mapChief, QDate(2026, 1, 15), 10000),
                                              test::eur(6000), QDate(2026, 12, 30), QStringLiteral("695"),
                                              QStringLiteral("419"), true);
        QVERIFY2(impaired.ok(), qPrintable(impaired.error));
        const FormStatement bs =
            StatementForms(*db, mapChief).balanceSheet({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        // 10 000,00 plus 2 000,00 of VAT is 12 000,00 owed; less the allowance of 6 000,00 this
        // leaves 6 000,00.
        QCOMPARE(bs.amount(QStringLiteral("03210")), test::eur(6000));
        // 419 has a credit balance and begins with 41, like the customers' advances. Read as one
        // of them, the allowance would show here and the receivable would stay at 12 000,00.
        QCOMPARE(bs.amount(QStringLiteral("07301")), Money{});
        // The other side comes to the same: a result of 10 000,00 - 6 000,00 = 4 000,00 and 2
        // 000,00 of VAT due.
        QCOMPARE(bs.amount(QStringLiteral("04500")), test::eur(6000));
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        QVERIFY(bs.unmapped.isEmpty());
    }

    // The program's own postings go where the map's rows of their kind put
    // them: the impairment of a receivable, 6 000,00 on 695, is on 10420 by
    // the shipped row; with that row taken away it stays where 695 goes,
    // among the other expenses (10500); linked by the accountant for 69 to
    // the financial expenses' line, it is there.
    void ownPostingsFollowTheRowsOfTheirKind_data()
    {
        QTest::addColumn<QString>("relinked"); // empty: the shipped row; "-": taken away
        QTest::addColumn<QString>("line");
        QTest::newRow("shipped") << QString() << QStringLiteral("10420");
        QTest::newRow("taken away") << QStringLiteral("-") << QStringLiteral("10500");
        QTest::newRow("linked to another line") << QStringLiteral("11200") << QStringLiteral("11200");
    }
    void ownPostingsFollowTheRowsOfTheirKind()
    {
        QFETCH(QString, relinked);
        QFETCH(QString, line);
        auto db = test::openCompany();
        for (const char *code : {"419", "695"})
            test::ensureAccount(*db, QString::fromLatin1(code));
        // The object is made before the map is changed and used for the statement afterwards, so
        // the report must work from the map as it stands when asked for.
        const StatementForms forms(*db, mapChief);
        // Both other cases start by removing the shipped row; the relinked one then adds its own.
        // Left in place, the shipped row would still claim the posting for 10420.
        if (!relinked.isEmpty()) {
            const qint64 shipped = db->scalar(QStringLiteral("SELECT id FROM form_map WHERE form = 'PL' AND measure = "
                                                             "'current_impairment'"))
                                       .toLongLong();
            // A query that finds nothing converts to 0, so this makes sure a real row is removed;
            // removeMap would report success for a missing one too.
            QVERIFY(shipped > 0);
            QVERIFY(forms.removeMap(shipped).ok());
        }
        // The link is made for 69, and the posting on 695 is found by that prefix.
        if (relinked != QStringLiteral("-") && !relinked.isEmpty())
            QVERIFY(forms.addMap(QStringLiteral("PL"), QStringLiteral("69"), QStringLiteral("current_impairment"), relinked)
                        .ok());
        QVERIFY(ReceivablesService(*db, mapChief)
                    .impair(test::serviceInvoice(*db, mapChief, QDate(2026, 1, 15), 10000), test::eur(6000),
                            QDate(2026, 12, 30), QStringLiteral("695"), QStringLiteral("419"), true)
                    .ok());
        const FormStatement pl = forms.incomeStatement({QDate(2026, 1, 1), QDate(2026, 12, 31)});
        // All three candidate lines are checked in each case: one has the 6 000,00 and the others
        // nothing, so the amount is neither doubled nor left behind on its former line.
        for (const char *code : {"10420", "10500", "11200"})
            QCOMPARE(pl.amount(QString::fromLatin1(code)),
                     line == QLatin1String(code) ? test::eur(6000) : Money{});
        QVERIFY(pl.unmapped.isEmpty());
    }

    // An empty error means that the link is accepted; only then are the stored row and the audit
    // text compared. For the refused rows they stay empty.
    void addMap_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("measure");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored"); // "prefix|measure|line" of the new row
        QTest::addColumn<QString>("audit");
        const QString digits = QStringLiteral("Въведете сметка или начало на номер на сметки, само с цифри.");
        const QString choose = QStringLiteral("Изберете отчета и как сметката участва в реда.");
        // Spaces are cut off at the ends only, and the prefix is stored and audited without them.
        // A space between digits, as in the next row, is refused.
        QTest::newRow("spaces around are trimmed")
            << "BS" << " 40 " << "balance" << "07101" << "" << "40|balance|07101"
            << "Връзка сметки–редове: Счетоводен баланс, сметки 40 към ред 07101";
        QTest::newRow("a space inside") << "BS" << "4 0" << "balance" << "07101" << digits << "" << "";
        QTest::newRow("a letter inside") << "BS" << "4a1" << "balance" << "07101" << digits << "" << "";
        // These are decimal digits in Unicode, but account numbers use 0 to 9 only. A check with
        // QChar::isDigit() alone would let them in.
        QTest::newRow("other digits") << "BS" << "٤١" << "balance" << "07101" << digits << "" << "";
        QTest::newRow("empty prefix for a balance") << "BS" << "" << "balance" << "07101" << digits << "" << "";
        // An empty prefix stands for all accounts no other row claims. It is accepted for the cash
        // flow and refused for a balance, and the audit text calls it "(останалите)".
        QTest::newRow("empty prefix for a cash flow")
            << "CF" << "" << "flow" << "61531" << "" << "|flow|61531"
            << "Връзка сметки–редове: Отчет за паричните потоци, сметки (останалите) към ред 61531";
        // For the cash measure the line asked for is not used: 61100 is given and 61580 is stored,
        // and the audit names the line actually stored.
        QTest::newRow("cash goes to the end of the year")
            << "CF" << "509" << "cash" << "61100" << "" << "509|cash|61580"
            << "Връзка сметки–редове: Отчет за паричните потоци, сметки 509 към ред 61580";
        QTest::newRow("an equity column") << "EQ" << "118" << "credit_minus" << "7" << "" << "118|credit_minus|7"
                                          << "Връзка сметки–редове: Отчет за собствения капитал, сметки 118 към ред 7";
        // The measure has to be one of the form's own. An unknown form, in the next row, has no
        // measures and so ends in the same message.
        QTest::newRow("a measure of another form") << "PL" << "601" << "balance" << "10100" << choose << "" << "";
        QTest::newRow("no such form") << "XX" << "601" << "balance" << "10100" << choose << "" << "";
        QTest::newRow("a line of no form") << "BS" << "40" << "balance" << "99999" << "Изберете ред на отчета." << ""
                                           << "";
        // Header A exists in the form but is not among targets(), so it is refused with the same
        // message as a code found nowhere.
        QTest::newRow("a header is no line") << "BS" << "40" << "balance" << "A" << "Изберете ред на отчета." << ""
                                             << "";
        // The shipped map already has this prefix, measure and line together. Another measure or
        // line for the same prefix would be a new link.
        QTest::newRow("a link that exists")
            << "BS" << "41" << "credit_balance" << "07301" << "Тази връзка вече съществува." << "" << "";
    }
    void addMap()
    {
        QFETCH(QString, form);
        QFETCH(QString, prefix);
        QFETCH(QString, measure);
        QFETCH(QString, line);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        QFETCH(QString, audit);
        auto db = test::openCompany();
        // The state before the call is kept for both outcomes: a refusal must leave it untouched,
        // a success must add exactly one row.
        const QStringList before = mapRows(*db, form);
        const QString auditBefore = lastAuditAction(*db);
        const IdResult r = StatementForms(*db, mapChief).addMap(form, prefix, measure, line);
        QCOMPARE(r.error, error);
        // A refused link gives id 0, and neither the map nor the audit log may have moved.
        if (!error.isEmpty()) {
            QCOMPARE(r.id, 0);
            QCOMPARE(mapRows(*db, form), before);
            QCOMPARE(lastAuditAction(*db), auditBefore);
            return;
        }
        QVERIFY(r.id > 0);
        // The expected map is the old one plus the new row, with 0 for a link that is not built
        // in.
        QStringList after = before;
        after << stored + QStringLiteral("|0");
        // Both lists are sorted again as whole strings, since the query orders column by column.
        // The two differ: the query puts 40 before 401, but as text "401|" comes before "40|".
        after.sort();
        QStringList now = mapRows(*db, form);
        now.sort();
        QCOMPARE(now, after);
        // Looks the row up by the returned id, to show that the id belongs to the new link and not
        // to some other row.
        QCOMPARE(db->scalar(QStringLiteral("SELECT prefix || '|' || measure || '|' || line_code FROM form_map WHERE id = ?"),
                            {r.id})
                     .toString(),
                 stored);
        QCOMPARE(lastAuditAction(*db), audit);
    }

    // Every change needs the right to keep the nomenclatures and leaves the
    // map as it was when refused.
    void refusedWithoutTheRight()
    {
        auto db = test::openCompany();
        const StatementForms forms(*db, test::nobody);
        const QStringList before = mapRows(*db, QStringLiteral("BS"));
        // The same link that addMap accepts from mapChief, so the missing right is the only reason
        // left for the refusal.
        const IdResult added = forms.addMap(QStringLiteral("BS"), QStringLiteral("40"), QStringLiteral("balance"),
                                            QStringLiteral("07101"));
        QVERIFY(!added.ok());
        QVERIFY(!forms.resetMap(QStringLiteral("BS")).ok());
        // Uses the id of an existing row, so the refusal concerns a deletion that would really
        // remove something.
        QVERIFY(!forms.removeMap(db->scalar(QStringLiteral("SELECT min(id) FROM form_map")).toLongLong()).ok());
        QCOMPARE(mapRows(*db, QStringLiteral("BS")), before);
    }

    // Deleting is judged by its outcome: a row that is not there counts as removed. The result
    // therefore does not tell a caller whether a row existed, and the log gets its entry either
    // way.
    void removeMissingStillAudits()
    {
        auto db = test::openCompany();
        const QStringList before = mapRows(*db, QStringLiteral("BS"));
        const IdResult r = StatementForms(*db, mapChief).removeMap(999999);
        QVERIFY(r.ok());
        QCOMPARE(lastAuditAction(*db), QStringLiteral("Изтрита връзка сметки–редове"));
        QCOMPARE(mapRows(*db, QStringLiteral("BS")), before);
    }

    // The user's own rows go and the removed built-in ones come back; the
    // other forms are not touched.
    void resetRestoresTheDefaults()
    {
        auto db = test::openCompany();
        const StatementForms forms(*db, mapChief);
        // Taken before any change, as the state the reset has to reproduce. The cash-flow rows are
        // kept too, to show that the reset stays within its form.
        const QStringList shipped = mapRows(*db, QStringLiteral("PL"));
        const QStringList cashFlow = mapRows(*db, QStringLiteral("CF"));
        // Any line that can be linked will do, so the first one offered is used.
        QVERIFY(forms.addMap(QStringLiteral("PL"), QStringLiteral("609"), QStringLiteral("net_debit"),
                             forms.targets(QStringLiteral("PL")).first().first)
                    .ok());
        // The line may be left empty here, because for cash the service sets the closing line
        // itself.
        QVERIFY(forms.addMap(QStringLiteral("CF"), QStringLiteral("509"), QStringLiteral("cash"), QString()).ok());
        // The lowest id among the income statement's rows is a shipped one, since the user's own
        // link was only just added and has a higher id.
        QVERIFY(forms.removeMap(db->scalar(QStringLiteral("SELECT min(id) FROM form_map WHERE form = 'PL'")).toLongLong())
                    .ok());
        // Makes sure the map really differs before the reset; otherwise the comparison after it
        // would prove nothing.
        QVERIFY(mapRows(*db, QStringLiteral("PL")) != shipped);

        QVERIFY(forms.resetMap(QStringLiteral("PL")).ok());
        // One comparison covers both directions: the added link is gone and the removed one is
        // back, marked as built in.
        QCOMPARE(mapRows(*db, QStringLiteral("PL")), shipped);
        QCOMPARE(lastAuditAction(*db),
                 QStringLiteral("Връзката сметки–редове на „Отчет за приходите и разходите“ е върната към вградената"));
        // The added cash link is still there, so the other form has one row more than it was
        // shipped with.
        QCOMPARE(mapRows(*db, QStringLiteral("CF")).size(), cashFlow.size() + 1);
        // An unknown form is reported as an error here, whereas targets() merely returns an empty
        // list for it.
        QCOMPARE(forms.resetMap(QStringLiteral("XX")).error, QStringLiteral("Няма такъв отчет."));
    }
};

} // namespace

BRINMARK_TEST(TestStatementMap)
#include "tst_statement_map.moc"
