#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "views/Actions.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

namespace {

// Rows of a query as "a|b" lines, for comparing what an action changed.
QString rows(const Database &db, const QString &sql)
{
    if (sql.isEmpty())
        return QString();
    QSqlQuery query = db.exec(sql);
    QStringList out;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i)
            cells << query.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

const QString lastAudit = QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1");

} // namespace

class TestActions : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 draft = 0;

    QString run(const QString &user, const QString &key, bool *ok, const QDate &period = QDate(2026, 3, 1)) const
    {
        return runAction(test::contextFor(*db, user, period), key, ok);
    }

private Q_SLOTS:
    void init()
    {
        db = test::openCompany();
        draft = test::insertDraft(*db, QDate(2026, 3, 10));
    }
    void cleanup() { db.reset(); }

    // The order in which the verbs are tried decides wherever one verb
    // begins another key. One row per verb, then the keys that overlap.
    void verbOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("verb");

        const char *const plain[][2] = {
            {"right:accountant:fs.close:1", "right:"},
            {"vat:filed:2026-3:1", "vat:filed:"},
            {"trade:convert:1:proforma", "trade:convert:"},
            {"trade:status:1:closed", "trade:status:"},
            {"cashvat:protocols", "cashvat:protocols"},
            {"ossrate:delete:DE:19000000", "ossrate:delete:"},
            {"saft:reviewed", "saft:reviewed"},
            {"monthend:run:2026-3", "monthend:"},
            {"anomaly:ack:dup:doc:1:2", "anomaly:ack:"},
            {"book:on", "book:"},
            {"gdprreg:delete:1", "gdprreg:delete:"},
            {"security:diskNotice:1", "security:diskNotice:"},
            {"anomaly:reset", "anomaly:reset"},
            {"reminder:done:3", "reminder:done:"},
            {"reminder:delete:3", "reminder:delete:"},
            {"docrule:delete:1", "docrule:delete:"},
            {"declpay:2026-3", "declpay:"},
            {"etz:unsend:1:1:0", "etz:unsend:"},
            {"absence:delete:1", "absence:delete:"},
            {"payentry:delete:1", "payentry:delete:"},
            {"recipe:line:1", "recipe:line:"},
            {"recipe:cost:1", "recipe:cost:"},
            {"stockreserve:release:1", "stockreserve:release:"},
            {"assetcount:mark:1:2:1", "assetcount:mark:"},
            {"budgetline:delete:1", "budgetline:delete:"},
            {"allocrule:delete:1", "allocrule:delete:"},
            {"forms:short", "forms:short"},
            {"fmap:remove:1", "fmap:remove:"},
            {"taxadj:delete:1", "taxadj:delete:"},
            {"taxexp:remove:602", "taxexp:remove:"},
            {"deferrals:run", "deferrals:run"},
            {"payorder:approve:1", "payorder:approve:"},
            {"att:destroy:1", "att:destroy:"},
            {"budgetpay:delete:1", "budgetpay:delete:"},
            {"accmap:delete:1", "accmap:delete:"},
            {"repair:series", "repair:"},
            {"range:active:1:0", "range:active:"},
            {"legal:applyBundled", "legal:applyBundled"},
            {"delete:legal:corp.rate@2026-01-01", "delete:legal:"},
            {"user:unlock:10", "user:unlock:"},
            {"delete:role:empty", "delete:role:"},
            {"order:doc:5", "order:"},
            {"post:42", "post:"},
            {"close", "close"},
            {"reopen:2025-3", "reopen"},
            {"payroll:post", "payroll:post"},
            {"assets:accrue", "assets:accrue"},
            {"payroll:prepare", "payroll:prepare"},
            {"templates:recurring", "templates:recurring"},
            {"setting:four_eyes:1", "setting:"},
            {"delete:rule:5", "delete:"},
            {"year:close", "year:close"},
            {"year:carry", "year:"},
        };
        for (const auto &row : plain)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);

        QTest::newRow("legal deletion before the generic one") << "delete:legal:x@2026-01-01" << "delete:legal:";
        QTest::newRow("role deletion before the generic one") << "delete:role:x" << "delete:role:";
        QTest::newRow("any other kind is generic") << "delete:partner:12" << "delete:";
        QTest::newRow("close with a space") << "close " << "";
        QTest::newRow("close in capitals") << "Close" << "";
        QTest::newRow("reopen with anything") << "reopenX" << "reopen";
        QTest::newRow("bare reopen") << "reopen" << "reopen";
        QTest::newRow("any other year key carries") << "year:x" << "year:";
        QTest::newRow("year close of a named year") << "year:close:2025" << "year:close:";
        QTest::newRow("book with another operation") << "book:x" << "book:";
        QTest::newRow("exact verb with more") << "forms:short:1" << "";
        QTest::newRow("payroll post with more") << "payroll:post:1" << "";
        QTest::newRow("post without colon") << "post" << "";
        QTest::newRow("window key") << "go:rep.tb" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("leading space") << " post:1" << "";
        QTest::newRow("monthend any mode") << "monthend:x:2026-3" << "monthend:";
    }
    void verbOrder()
    {
        QFETCH(QString, key);
        QTEST(actionVerb(key), "verb");
    }

    // What each verb does: its sentence, its flag and what it changed. A
    // trailing "*" in the text compares only the beginning.
    void dispatch_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("after");

        const QString chief = test::chief;
        const QString auditor = test::auditor;
        const QString refusal = QStringLiteral("Нямате право за това действие: *");
        const QString setting = QStringLiteral("SELECT value FROM settings WHERE key = '%1'");

        // Documents and periods.
        QTest::newRow("post") << chief << "" << "post:{draft}" << true << "Осчетоводен МО 1"
                              << "SELECT status, number FROM documents WHERE id = {draft}" << "posted|1";
        QTest::newRow("post refused by rights")
            << auditor << "" << "post:{draft}" << false
            << "Нямате право за това действие: Операции · осчетоводяване и сторно (роля Одитор)."
            << "SELECT status FROM documents WHERE id = {draft}" << "draft";
        QTest::newRow("post of text is document 0") << chief << "" << "post:abc" << false << "Документът не съществува."
                                                   << "" << "";
        QTest::newRow("close the first month") << chief << "" << "close" << true << "Приключен и заключен период 01.2026"
                                               << "SELECT status FROM periods WHERE year = 2026 AND month = 1"
                                               << "closed";
        QTest::newRow("close out of order")
            << chief << "" << "close" << false << "Първо приключете период 01.2026." << "" << "";
        QTest::newRow("close with a draft in the month")
            << chief << "" << "close" << false << "Първо осчетоводете или изтрийте черновите (1)." << "" << "";
        QTest::newRow("close with a space") << chief << "" << "close " << false << "Непознато действие." << "" << "";
        QTest::newRow("close in capitals") << chief << "" << "Close" << false << "Непознато действие." << "" << "";
        QTest::newRow("reopen the current period")
            << chief << "UPDATE periods SET status = 'closed', closed_by = 'x' WHERE year = 2026 AND month = 1"
            << "reopenX" << true << "Отключен период 01.2026"
            << "SELECT status FROM periods WHERE year = 2026 AND month = 1" << "open";
        QTest::newRow("reopen a month")
            << chief << "UPDATE periods SET status = 'closed', closed_by = 'x' WHERE year = 2026 AND month = 1"
            << "reopen:2026-1" << true << "Отключен период 01.2026"
            << "SELECT status FROM periods WHERE year = 2026 AND month = 1" << "open";
        QTest::newRow("reopen an open month")
            << chief << "" << "reopen:2026-2" << false << "Период 02.2026 не е приключен." << "" << "";
        QTest::newRow("reopen refused") << auditor
                                        << "UPDATE periods SET status = 'closed', closed_by = 'x' "
                                           "WHERE year = 2026 AND month = 1"
                                        << "reopen:2026-1" << false << refusal
                                        << "SELECT status FROM periods WHERE year = 2026 AND month = 1" << "closed";

        // Switches and marks.
        QTest::newRow("setting on") << chief << "" << "setting:four_eyes:1" << true << "Настройката е включена."
                                    << setting.arg("four_eyes") << "1";
        QTest::newRow("setting without switch")
            << chief << "UPDATE settings SET value = '1' WHERE key = 'four_eyes'" << "setting:four_eyes" << true
            << "Настройката е изключена." << setting.arg("four_eyes") << "0";
        QTest::newRow("setting refused") << auditor << "" << "setting:four_eyes:1" << false << refusal
                                         << setting.arg("four_eyes") << "0";
        // The action flips the switches of the settings screen and nothing
        // else: a password policy of one character, a credit block switched
        // off or a second book turned on would skip their own services.
        const QString switchedOn = QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = '%1' AND value = '%2'");
        QTest::newRow("setting of the password length refused")
            << chief << "" << "setting:security.password_min_length:1" << false << "Няма такава настройка."
            << switchedOn.arg("security.password_min_length", "1") << "0";
        QTest::newRow("setting of the credit block refused")
            << chief << "" << "setting:credit.block:0" << false << "Няма такава настройка."
            << switchedOn.arg("credit.block", "0") << "0";
        QTest::newRow("setting of the second book refused")
            << chief << "" << "setting:books.second:1" << false << "Няма такава настройка."
            << switchedOn.arg("books.second", "1") << "0";
        QTest::newRow("setting of the disk notice refused")
            << chief << "UPDATE settings SET value = '1' WHERE key = 'security.disk_notice'"
            << "setting:security.disk_notice:0" << false << "Няма такава настройка."
            << switchedOn.arg("security.disk_notice", "0") << "0";
        QTest::newRow("disk notice on") << chief << "" << "security:diskNotice:1" << true << "Напомнянето е включено."
                                        << setting.arg("security.disk_notice") << "1";
        QTest::newRow("disk notice off") << chief << "" << "security:diskNotice:0" << true
                                         << "Напомнянето е изключено." << setting.arg("security.disk_notice") << "0";
        QTest::newRow("disk notice bare") << chief << "" << "security:diskNotice:" << true << "Напомнянето е изключено."
                                          << setting.arg("security.disk_notice") << "0";
        QTest::newRow("second book on") << chief << "" << "book:on" << true << "Втората книга по МСС е включена."
                                        << setting.arg("books.second") << "1";
        QTest::newRow("second book off although no screen offers it")
            << chief << "UPDATE settings SET value = '1' WHERE key = 'books.second'" << "book:off" << true
            << "Втората книга е изключена." << setting.arg("books.second") << "0";
        QTest::newRow("second book with corrections")
            << chief
            << "UPDATE settings SET value = '1' WHERE key = 'books.second';"
               "INSERT INTO book_adjustments (doc_date, debit_code, credit_code, amount_cents) "
               "VALUES ('2026-03-31', '602', '101', 100)"
            << "book:off" << false << "Втората книга има корекции и не може да бъде изключена."
            << setting.arg("books.second") << "1";
        QTest::newRow("book other operation") << chief << "" << "book:x" << false << "Непознато действие." << "" << "";
        QTest::newRow("saft reviewed") << chief << "" << "saft:reviewed" << true
                                       << "Съответствието на сметките е отбелязано като прегледано."
                                       << setting.arg("saft.accounts_reviewed") << "1";
        QTest::newRow("saft refused") << auditor << "" << "saft:reviewed" << false << refusal << "" << "";
        QTest::newRow("right of a custom role")
            << chief << "" << "right:empty:fs.close:1" << true
            << "Отчети · приключване и отключване на периоди и година: разрешено"
            << "SELECT right_key FROM role_rights WHERE role_code = 'empty'" << "fs.close";
        QTest::newRow("right withdrawn")
            << chief << "INSERT INTO role_rights (role_code, right_key) VALUES ('empty', 'fs.close')"
            << "right:empty:fs.close:0" << true << "Отчети · приключване и отключване на периоди и година: забранено"
            << "SELECT count(*) FROM role_rights WHERE role_code = 'empty'" << "0";
        QTest::newRow("right of a built-in role")
            << chief << "" << "right:accountant:fs.close:1" << false
            << "Вградените роли не се променят. Създайте своя роля като копие." << "" << "";
        QTest::newRow("range unknown") << chief << "" << "range:active:999:1" << false << "Няма такава серия." << ""
                                       << "";
        QTest::newRow("unlock") << chief << "" << "user:unlock:10" << true << "Профилът е отключен." << "" << "";
        QTest::newRow("unlock refused") << auditor << "" << "user:unlock:10" << false << refusal << "" << "";
        QTest::newRow("trade status")
            << chief
            << "INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД');"
               "INSERT INTO trade_docs (id, kind, number, doc_date, partner_id) VALUES (1, 'quote', 12, '2026-03-01', 5)"
            << "trade:status:1:closed" << true << "Документът е отбелязан като „приключена“."
            << "SELECT status FROM trade_docs WHERE id = 1" << "closed";
        QTest::newRow("trade status audited")
            << chief
            << "INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД');"
               "INSERT INTO trade_docs (id, kind, number, doc_date, partner_id) VALUES (1, 'quote', 12, '2026-03-01', 5)"
            << "trade:status:1:accepted" << true << "Документът е отбелязан като „приета“." << lastAudit
            << "Оферта 12 е приета";
        QTest::newRow("trade status unknown")
            << chief
            << "INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД');"
               "INSERT INTO trade_docs (id, kind, number, doc_date, partner_id) VALUES (1, 'quote', 12, '2026-03-01', 5)"
            << "trade:status:1:weird" << false << "Непознато състояние." << "SELECT status FROM trade_docs" << "open";
        QTest::newRow("trade status of a purchase order needs buy.enter")
            << test::nobody
            << "INSERT INTO partners (id, name) VALUES (5, 'Доставчик ООД');"
               "INSERT INTO trade_docs (id, kind, number, doc_date, partner_id) "
               "VALUES (1, 'purchase_order', 3, '2026-03-01', 5)"
            << "trade:status:1:closed" << false
            << "Нямате право за това действие: Покупки · въвеждане и редакция (роля Без права)."
            << "SELECT status FROM trade_docs" << "open";
        QTest::newRow("trade missing") << chief << "" << "trade:status:9:closed" << false << "Документът не съществува."
                                       << "" << "";
        QTest::newRow("asset count missing") << chief << "" << "assetcount:mark:1:2:1" << false
                                             << "Инвентаризацията не съществува." << "" << "";

        // Deletions and removals.
        QTest::newRow("delete of another kind") << chief << "" << "delete:partner:12" << false
                                                << "Записът не може да бъде изтрит." << "" << "";
        QTest::newRow("delete posting rule")
            << chief << "INSERT INTO posting_rules (id, kind, match, debit, note) VALUES (77, 'partner', 'Доставчик', '602', '')"
            << "delete:rule:77" << true << "Записът е изтрит." << lastAudit
            << "Изтрито правило за контиране: Доставчикът е Доставчик";
        QTest::newRow("delete posting rule missing")
            << chief << "" << "delete:rule:999" << false << "Правилото не съществува." << "" << "";
        QTest::newRow("delete posting rule refused")
            << auditor << "INSERT INTO posting_rules (id, kind, match, debit, note) VALUES (77, 'partner', 'Доставчик', '602', '')"
            << "delete:rule:77" << false << refusal << "SELECT count(*) FROM posting_rules WHERE id = 77" << "1";
        QTest::newRow("delete template missing") << chief << "" << "delete:template:5" << false
                                                 << "Шаблонът не съществува." << "" << "";
        QTest::newRow("delete template")
            << chief << "INSERT INTO doc_templates (id, name, document_id) VALUES (5, 'Наем', {draft})"
            << "delete:template:5" << true << "Записът е изтрит."
            << "SELECT count(*) FROM doc_templates UNION ALL SELECT count(*) FROM documents WHERE id = {draft}"
            << "0\n1";
        QTest::newRow("delete opening balance missing")
            << chief << "" << "delete:opening:999" << false << "Записът не съществува." << "" << "";
        QTest::newRow("delete deferral")
            << chief
            << "INSERT INTO deferrals (id, kind, name, total_cents, start_date, end_date, balance_account, "
               "result_account) VALUES (4, 'expense', 'Застраховка', 120000, '2026-01-01', '2026-12-31', '204', '602')"
            << "delete:deferral:4" << true << "Записът е изтрит." << lastAudit << "Изтрито разсрочване „Застраховка“";
        QTest::newRow("delete deferral with a recognised month")
            << chief
            << "INSERT INTO deferrals (id, kind, name, total_cents, start_date, end_date, balance_account, "
               "result_account) VALUES (4, 'expense', 'Застраховка', 120000, '2026-01-01', '2026-12-31', '204', '602');"
               "INSERT INTO deferral_runs (deferral_id, period, amount_cents, document_id) "
               "VALUES (4, '2026-01', 10000, {draft})"
            << "delete:deferral:4" << false
            << "Вече има признати месеци. Разсрочването може да бъде спряно, но не и изтрито."
            << "SELECT count(*) FROM deferrals" << "1";
        QTest::newRow("delete loan")
            << chief
            << "INSERT INTO loans (id, kind, name, principal_cents, rate_micros, start_date, first_due, instalments, "
               "method, principal_account, interest_account) VALUES (3, 'taken', 'Кредит', 1000000, 5000000, "
               "'2026-01-01', '2026-02-01', 12, 'annuity', '421', '629')"
            << "delete:loan:3" << true << "Записът е изтрит." << lastAudit << "Изтрит получен кредит „Кредит“";
        QTest::newRow("delete loan with a document")
            << chief
            << "INSERT INTO loans (id, kind, name, principal_cents, rate_micros, start_date, first_due, instalments, "
               "method, principal_account, interest_account, drawdown_doc_id) VALUES (3, 'taken', 'Кредит', 1000000, "
               "5000000, '2026-01-01', '2026-02-01', 12, 'annuity', '421', '629', {draft})"
            << "delete:loan:3" << false << "Вече има документи по този договор. Може да бъде спрян, но не и изтрит."
            << "SELECT count(*) FROM loans" << "1";
        QTest::newRow("delete loan missing") << chief << "" << "delete:loan:3" << false << "Няма такъв запис." << ""
                                             << "";
        QTest::newRow("delete legal value missing")
            << chief << "" << "delete:legal:nope@2026-01-01" << false << "Няма такава стойност." << "" << "";
        QTest::newRow("delete built-in role") << chief << "" << "delete:role:accountant" << false
                                              << "Вградена роля не може да бъде изтрита." << "" << "";
        QTest::newRow("delete custom role in use") << chief << "" << "delete:role:empty" << false
                                                   << "Ролята е дадена на потребители. Сменете им ролята и опитайте отново."
                                                   << "" << "";
        QTest::newRow("oss rate") << chief << "INSERT INTO oss_rates (country, rate_micros) VALUES ('DE', 19000000)"
                                  << "ossrate:delete:DE:19000000" << true << "Ставката е изтрита."
                                  << "SELECT count(*) FROM oss_rates UNION ALL SELECT * FROM (" + lastAudit + ")"
                                  << "0\nИзтрита ставка за режим OSS: DE 19 %";
        QTest::newRow("gdpr activity") << chief << "INSERT INTO processing_register (id, activity) VALUES (901, 'Заплати')"
                                       << "gdprreg:delete:901" << true << "Дейността е изтрита от регистъра."
                                       << "SELECT count(*) FROM processing_register WHERE id = 901" << "0";
        QTest::newRow("document rule") << chief
                                       << "INSERT INTO doc_rules (id, doc_kind, basis_text, account) "
                                          "VALUES (1, 'buy', 'наем', '602')"
                                       << "docrule:delete:1" << true << "Правилото е изтрито."
                                       << "SELECT count(*) FROM doc_rules" << "0";
        QTest::newRow("document rule refused")
            << test::accountant << "INSERT INTO doc_rules (id, doc_kind, basis_text, account) VALUES (1, 'buy', 'наем', '602')"
            << "docrule:delete:1" << false << refusal << "SELECT count(*) FROM doc_rules" << "1";
        QTest::newRow("employment record") << chief << "" << "etz:unsend:1:1:0" << true
                                           << "Записът отново чака подаване." << "" << "";
        QTest::newRow("recipe line missing") << chief << "" << "recipe:line:5" << false
                                             << "Няма такъв материал в рецептата." << "" << "";
        QTest::newRow("recipe cost refused") << auditor << "" << "recipe:cost:5" << false << refusal << "" << "";
        const QString reservation = QStringLiteral("INSERT INTO stock_items (id, code, name) VALUES (1, 'A', 'Брашно'); "
                                                   "INSERT INTO stock_reservations (id, item_id, qty_milli) VALUES (3, 1, 1000)");
        QTest::newRow("reservation") << chief << reservation << "stockreserve:release:3" << true
                                     << "Резервацията е освободена." << lastAudit << "Освободена резервация";
        QTest::newRow("reservation missing") << chief << "" << "stockreserve:release:3" << false
                                             << "Няма такава резервация." << "" << "";
        QTest::newRow("budget line") << chief << "" << "budgetline:delete:1" << true << "Бюджетното перо е изтрито."
                                     << lastAudit << "Изтрито бюджетно перо";
        QTest::newRow("allocation rule") << chief << "" << "allocrule:delete:1" << true << "Правилото е изтрито."
                                         << lastAudit << "Изтрито правило за разпределение";
        QTest::newRow("form map") << chief << "" << "fmap:remove:1" << true << "Връзката е махната." << lastAudit
                                  << "Изтрита връзка сметки–редове";
        QTest::newRow("tax adjustment") << chief << "" << "taxadj:delete:1" << true << "Преобразуването е изтрито."
                                        << lastAudit << "Изтрито преобразуване на резултата";
        QTest::newRow("tax on expenses")
            << chief << "INSERT INTO tax_expense_accounts (account_code, kind) VALUES ('602', 'social')"
            << "taxexp:remove:602" << true << "Сметка 602 вече не се облага с данък върху разходите."
            << "SELECT count(*) FROM tax_expense_accounts" << "0";

        const QString reminder = QStringLiteral("INSERT INTO reminders (id, due_on, text) VALUES (7, '2026-03-05', 'ДДС')");
        QTest::newRow("reminder done") << chief << reminder << "reminder:done:7" << true
                                       << "Напомнянето е отбелязано." << "SELECT id, done FROM reminders" << "7|1";
        QTest::newRow("reminder deleted") << chief << reminder << "reminder:delete:7" << true
                                          << "Напомнянето е изтрито." << "SELECT count(*) FROM reminders" << "0";
        QTest::newRow("reminder of the auditor") << auditor << reminder << "reminder:delete:7" << true
                                                 << "Напомнянето е изтрито." << "SELECT count(*) FROM reminders"
                                                 << "0";
        QTest::newRow("reminder gone") << chief << "" << "reminder:done:7" << false << "Напомнянето не съществува."
                                       << "" << "";
        QTest::newRow("reminder of text") << chief << reminder << "reminder:delete:x" << false
                                          << "Напомнянето не съществува." << "SELECT count(*) FROM reminders" << "1";

        QTest::newRow("payroll post before the calculation")
            << chief << "" << "payroll:post" << false << "Първо изчислете ведомостта." << "" << "";

        QTest::newRow("month end with nothing pending") << chief << "" << "monthend:run:2026-3" << false
                                                        << "Няма чакащи месечни процедури за 03.2026." << "" << "";
        QTest::newRow("month end of a mode not known") << chief << "" << "monthend:draft:2026-3" << false
                                                       << "Непознато действие." << "" << "";
        QTest::newRow("anomaly reviewed") << chief << "" << "anomaly:ack:duplicate:12-15" << true
                                          << "Отбелязана като прегледана." << "SELECT kind, ref FROM anomaly_ack"
                                          << "duplicate|12-15";
        QTest::newRow("anomaly refused to the auditor") << auditor << "" << "anomaly:ack:late:4" << false << refusal
                                                        << "SELECT count(*) FROM anomaly_ack" << "0";
        QTest::newRow("anomalies shown again")
            << chief << "INSERT INTO anomaly_ack (kind, ref) VALUES ('late', '4')" << "anomaly:reset" << true
            << "Прегледаните аномалии се показват отново." << lastAudit
            << "Прегледаните аномалии се показват отново (1)";
        QTest::newRow("recurring templates") << chief << "" << "templates:recurring" << true
                                             << "Всички периодични операции за месеца са създадени." << "" << "";
        // The year end of the current period's year: the March draft stops
        // the closing; the carry writes next year's openings.
        QTest::newRow("year close with a draft")
            << chief << "" << "year:close" << false << "Първо осчетоводете или изтрийте черновите за 2026 г. (1)."
            << "SELECT count(*) FROM documents WHERE type_code = 'ПС'" << "0";
        QTest::newRow("year close refused to the auditor") << auditor << "" << "year:close" << false << refusal << "" << "";
        QTest::newRow("year carry")
            << chief << "INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES ('503', 2026, 700), ('101', 2026, -700)"
            << "year:carry" << true << "Началните салда за 2027 г. са записани (2 реда)."
            << "SELECT group_concat(row, ', ') FROM (SELECT account_code || ' ' || amount_cents AS row "
               "FROM opening_balances WHERE fiscal_year = 2027 ORDER BY account_code)"
            << "101 -700, 503 700";
        QTest::newRow("trade convert") << chief << "" << "trade:convert:1:proforma" << false
                                         << QStringLiteral("Документът не съществува.") << "" << "";

        QTest::newRow("unknown") << chief << "" << "nonsense" << false << "Непознато действие." << "" << "";
        QTest::newRow("empty key") << chief << "" << "" << false << "Непознато действие." << "" << "";
        QTest::newRow("window key") << chief << "" << "go:rep.tb" << false << "Непознато действие." << "" << "";
    }
    void dispatch()
    {
        QFETCH(QString, user);
        QFETCH(QString, setup);
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(QString, check);
        QFETCH(QString, after);
        const QString id = QString::number(draft);
        if (!setup.isEmpty())
            db->execScript(setup.replace(QStringLiteral("{draft}"), id).replace(QStringLiteral(";"), QStringLiteral(";\n")));
        // The current period is March, where the draft lies, unless the row
        // names its month in its tag.
        const QByteArray tag = QTest::currentDataTag();
        const int month = tag.contains("first month") || tag.contains("current period") ? 1
            : tag.contains("out of order")                                              ? 2
                                                                                        : 3;
        const QDate period(2026, month, 1);
        bool flag = !ok;
        const QString answer = run(user, key.replace(QStringLiteral("{draft}"), id), &flag, period);
        QCOMPARE(flag, ok);
        if (text.endsWith(QLatin1Char('*')))
            QVERIFY2(answer.startsWith(text.chopped(1)), qPrintable(answer));
        else
            QCOMPARE(answer, text);
        if (!check.isEmpty())
            QCOMPARE(rows(*db, check.replace(QStringLiteral("{draft}"), id)), after);
    }

    // The short form is one switch for the whole company: run twice it
    // comes back to where it was, each change in the audit trail, and a user
    // without the right of the statements cannot flip it.
    void formsShortTwice()
    {
        const QString read = QStringLiteral("SELECT value FROM settings WHERE key = 'statements.short'");
        const QString before = rows(*db, read);
        bool ok = false;
        QCOMPARE(run(test::chief, QStringLiteral("forms:short"), &ok),
                 QStringLiteral("Отчетите се показват по раздели и групи."));
        QVERIFY(ok);
        QCOMPARE(rows(*db, read), QStringLiteral("1"));
        QCOMPARE(rows(*db, lastAudit), QStringLiteral("Отчетите се показват по раздели и групи"));
        QCOMPARE(run(test::chief, QStringLiteral("forms:short"), &ok),
                 QStringLiteral("Отчетите се показват в пълната си форма."));
        QVERIFY(ok);
        QCOMPARE(rows(*db, read), before);
        QCOMPARE(rows(*db, lastAudit), QStringLiteral("Отчетите се показват в пълната си форма"));

        QCOMPARE(run(test::accountant, QStringLiteral("forms:short"), &ok),
                 QStringLiteral("Нямате право за това действие: Отчети · приключване и отключване на периоди и година "
                                "(роля Оперативен счетоводител)."));
        QVERIFY(!ok);
        QCOMPARE(rows(*db, read), before);
    }

    // A null flag is allowed: the answer is the same.
    void withoutFlag()
    {
        QCOMPARE(runAction(test::contextFor(*db, test::chief, QDate(2026, 3, 1)), QStringLiteral("x"), nullptr),
                 QStringLiteral("Непознато действие."));
    }
};

} // namespace

BRINMARK_TEST(TestActions)
#include "tst_actions.moc"
