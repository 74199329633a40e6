// The screens of document rules and of notices, their forms and actions.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"

#include "services/automation/NotificationService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/automation/AutomationViews.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"
#include "views/forms/FormValues.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;
using namespace tolmo::forms;

namespace {

// "title / subtitle / button", then "key|label|value|half or full|placeholder"
// per field; the options of a drop-down of at most three by their captions.
QStringList formLines(const QVariantMap &form)
{
    QStringList out{form.value(QStringLiteral("title")).toString() + QStringLiteral(" / ")
                    + form.value(QStringLiteral("subtitle")).toString() + QStringLiteral(" / ")
                    + form.value(QStringLiteral("ok")).toString()};
    for (const QVariant &value : form.value(QStringLiteral("fields")).toList()) {
        const QVariantMap field = value.toMap();
        QString line = QStringList{field.value(QStringLiteral("key")).toString(),
                                   field.value(QStringLiteral("label")).toString(),
                                   field.value(QStringLiteral("value")).toString(),
                                   field.value(QStringLiteral("half")).toBool() ? QStringLiteral("half")
                                                                                : QStringLiteral("full"),
                                   field.value(QStringLiteral("placeholder")).toString()}
                           .join(QLatin1Char('|'));
        const QVariantList options = field.value(QStringLiteral("options")).toList();
        if (!options.isEmpty() && options.size() <= 3) {
            QStringList captions;
            for (const QVariant &option : options)
                captions << option.toMap().value(QStringLiteral("text")).toString();
            line += QStringLiteral("|") + captions.join(QLatin1Char('/'));
        }
        out << line;
    }
    return out;
}

QString rowText(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text + (c.style.isEmpty() ? QString() : QLatin1Char('[') + c.style + QLatin1Char(']'));
    return out.join(QLatin1Char('|')) + QStringLiteral(" → ") + row.key;
}

} // namespace

class TestAutomationViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QString mailPassword;

    Context view() const { return contextFor(*db, chief, QDate(2026, 3, 1)); }
    QVariantMap submit(const QString &key, const QVariantMap &values, const QString &user = chief)
    {
        SubmitContext ctx{*db, user, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), mailPassword};
        return submitForm(ctx, FormKey::split(key), values);
    }

private Q_SLOTS:
    void init() { db = openCompany(); }

    void screensReplaceTheirStageCards_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("rules") << "nom.dr" << "Правила по документ";
        QTest::newRow("notices") << "file.nt" << "Известия и напомняния";
        QTest::newRow("month end") << "fs.me" << "Месечни процедури за 03.2026";
        QTest::newRow("anomalies") << "rep.ad" << "Аномалии и дубликати";
        QTest::newRow("planned tasks") << "file.tk" << "Планирани задачи";
    }
    void screensReplaceTheirStageCards()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        const Builder builder = builderFor(key);
        QVERIFY(builder);
        const Table table = builder(view());
        QCOMPARE(table.title, title);
        QVERIFY(!table.placeholder);
    }

    // A rule entered through its form is listed with its condition, and its
    // row's button removes it.
    void ruleFormListAndDelete()
    {
        ensureAccount(*db, QStringLiteral("602"));
        const qint64 supplier = partnerId(*db, QStringLiteral("Електро АД"));
        QCOMPARE(docRulesView(view()).emptyText,
                 QStringLiteral("Няма правила. Без правило програмата предлага сметката от предишните документи с "
                                "контрагента."));
        const FormContext describing{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20),
                                     false, 100};
        const QVariantMap form = formFor(describing, QStringLiteral("docrule:new"));
        QStringList keys;
        for (const QVariant &field : form.value(QStringLiteral("fields")).toList())
            keys << field.toMap().value(QStringLiteral("key")).toString();
        QCOMPARE(keys, (QStringList{"kind", "partner", "text", "account", "rate", "note", "active"}));

        QVariantMap values{{"kind", "buy"}, {"partner", QString::number(supplier)}, {"text", " ток "},
                           {"account", "602"}, {"rate", "20"}, {"note", "Електроенергия"}, {"active", true}};
        QVariantMap bad = values;
        bad.insert(QStringLiteral("rate"), QStringLiteral("сто"));
        QCOMPARE(submit(QStringLiteral("docrule:new"), bad).value(QStringLiteral("error")).toString(),
                 QStringLiteral("Ставката на ДДС е число, например 20."));
        const QVariantMap answer = submit(QStringLiteral("docrule:new"), values);
        QVERIFY2(answer.value(QStringLiteral("error")).toString().isEmpty(),
                 qPrintable(answer.value(QStringLiteral("error")).toString()));

        const Table table = docRulesView(view());
        QCOMPARE(table.rows.size(), 1);
        const Row &row = table.rows.constFirst();
        QCOMPARE(rowText(row), QStringLiteral("Покупка · Електро АД · основанието съдържа „ток“[bold]|602[mono green]|"
                                              "20 %[right]|Електроенергия[muted]|Активно[ok] → docrule:delete:%1")
                                   .arg(row.rowKey.mid(8)));
        QCOMPARE(row.confirmTitle, QStringLiteral("Изтриване на правилото"));
        bool ok = false;
        QCOMPARE(runAction(view(), row.key, &ok), QStringLiteral("Правилото е изтрито."));
        QVERIFY(ok);
        QVERIFY(docRulesView(view()).rows.isEmpty());
    }

    // Today is 20.03.2026: a reminder due within ten days is a notice with
    // "Готово", one due later waits under its own heading, a done one is in
    // neither.
    void noticesAndLaterReminders()
    {
        QCOMPARE(submit(QStringLiteral("reminder:new"), {{"date", "19.03.2026"}, {"text", "  Платежно   за ДДС "}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QString());
        QCOMPARE(submit(QStringLiteral("reminder:new"), {{"date", "31.03.2026"}, {"text", "Договор за наем"}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QString());
        QCOMPARE(submit(QStringLiteral("reminder:new"), {{"date", "25.03.2026"}, {"text", "   "}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Въведете дата и за какво е напомнянето."));
        QCOMPARE(submit(QStringLiteral("reminder:new"), {{"date", "25.03.2026"}, {"text", QString(201, QChar(0x0430))}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Напомнянето е до 200 знака."));
        db->exec(QStringLiteral("INSERT INTO reminders (due_on, text, done) VALUES ('2026-03-21', 'Свършено', 1)"));

        const Table table = noticesView(view());
        QCOMPARE(table.subtitle, QStringLiteral("към 20.03.2026 · срокове до десет дни, просрочия и недовършени неща"));
        QStringList rows;
        for (const Row &row : table.rows)
            rows << rowText(row);
        const qint64 overdue = db->scalar(QStringLiteral("SELECT id FROM reminders WHERE due_on = '2026-03-19'")).toLongLong();
        const qint64 later = db->scalar(QStringLiteral("SELECT id FROM reminders WHERE due_on = '2026-03-31'")).toLongLong();
        QVERIFY2(rows.contains(QStringLiteral("Платежно за ДДС[warn bold]|срокът е минал[muted]|19.03.2026[danger] → "
                                              "reminder:done:%1")
                                   .arg(overdue)),
                 qPrintable(rows.join(QLatin1Char('\n'))));
        const qsizetype section = rows.indexOf(QStringLiteral("Напомняния за по-късно[bold] → "));
        QVERIFY2(section >= 0, qPrintable(rows.join(QLatin1Char('\n'))));
        QCOMPARE(rows.mid(section + 1),
                 QStringList{QStringLiteral("Договор за наем|напомняне[muted]|31.03.2026 → reminder:delete:%1").arg(later)});
        QVERIFY(!rows.join(QLatin1Char('\n')).contains(QStringLiteral("Свършено")));
    }

    // "Известия: N" in the status bar counts what needs attention, and the
    // list it opens shows those N first; the notices there for information
    // follow under "За сведение", the reminders of later under their own
    // heading after them. A reminder is due `dueIn` days from today.
    void countedNoticesComeFirst_data()
    {
        QTest::addColumn<QList<int>>("dueIn");
        QTest::addColumn<QByteArray>("disk");
        QTest::newRow("late, today, soon and later") << QList<int>{-2, 0, 4, 6, 30} << QByteArray("on");
        QTest::newRow("soon only") << QList<int>{3} << QByteArray("on");
        QTest::newRow("unencrypted disk") << QList<int>{-1, 5, 12} << QByteArray("off");
    }
    void countedNoticesComeFirst()
    {
        QFETCH(QList<int>, dueIn);
        QFETCH(QByteArray, disk);
        const QDate today = view().today;
        for (int days : dueIn)
            db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, ?)"),
                     {isoDate(today.addDays(days)), QStringLiteral("Напомняне %1").arg(days)});
        qputenv("TOLMO_DISK_ENCRYPTION", disk);
        const Table table = noticesView(view());
        qunsetenv("TOLMO_DISK_ENCRYPTION");
        QStringList rows;
        for (const Row &row : table.rows)
            rows << rowText(row);
        const QString shown = rows.join(QLatin1Char('\n'));
        const qsizetype information = rows.indexOf(QStringLiteral("За сведение[bold] → "));
        const qsizetype later = rows.indexOf(QStringLiteral("Напомняния за по-късно[bold] → "));
        const qsizetype firstSection = information >= 0 ? information : later >= 0 ? later : rows.size();
        // The status bar adds the unencrypted disk to the service's count.
        const int counted = NotificationService(*db, chief).count(today) + (disk == "off" ? 1 : 0);
        QVERIFY2(firstSection == counted, qPrintable(QStringLiteral("%1 counted:\n%2").arg(counted).arg(shown)));
        QVERIFY2(later < 0 || information < later, qPrintable(shown));
        for (int days : dueIn) {
            const QString title = QStringLiteral("Напомняне %1").arg(days);
            const auto found = std::find_if(rows.cbegin(), rows.cend(), [&title](const QString &row) {
                return row.startsWith(title + QLatin1Char('[')) || row.startsWith(title + QLatin1Char('|'));
            });
            const qsizetype at = found == rows.cend() ? -1 : found - rows.cbegin();
            QVERIFY2(at >= 0, qPrintable(shown));
            if (days <= 0)
                QVERIFY2(at < firstSection, qPrintable(shown));
            else if (days <= 10)
                QVERIFY2(information >= 0 && at > information && (later < 0 || at < later), qPrintable(shown));
            else
                QVERIFY2(later >= 0 && at > later, qPrintable(shown));
        }
    }

    // An unencrypted disk is the first notice, unless the notice is switched
    // off or the state is not known.
    void diskNoticeRow_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("noticeOn");
        QTest::addColumn<bool>("shown");
        QTest::newRow("off") << QByteArray("off") << true << true;
        QTest::newRow("switched off") << QByteArray("off") << false << false;
        QTest::newRow("unknown") << QByteArray("unknown") << true << false;
        QTest::newRow("encrypted") << QByteArray("on") << true << false;
    }
    void diskNoticeRow()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, noticeOn);
        QFETCH(bool, shown);
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('security.disk_notice', ?)"),
                 {noticeOn ? QStringLiteral("1") : QStringLiteral("0")});
        qputenv("TOLMO_DISK_ENCRYPTION", state);
        const Table table = noticesView(view());
        qunsetenv("TOLMO_DISK_ENCRYPTION");
        const QString first = table.rows.isEmpty() ? QString() : rowText(table.rows.constFirst());
        const QString disk = QStringLiteral("Дискът не е шифрован[warn bold]|фирменият файл се пази от шифроването на "
                                            "диска[muted]| → go:file.sec");
        QCOMPARE(first == disk, shown);
    }

    // A monthly template waiting: its row, the two buttons of the month and
    // the chip; the drafts run empties the list of waiting steps.
    void monthEndScreenRunsTheMonth()
    {
        Table table = monthEndView(view());
        QCOMPARE(table.subtitle, QStringLiteral("с дата 31.03.2026"));
        QCOMPARE(table.rows.size(), 5);
        QCOMPARE(rowText(table.rows.at(2)), QStringLiteral("Лихви по кредити, лизинги и депозити[bold]|няма кредити, "
                                                           "лизинги и депозити[muted]|Няма[muted] → go:bank.ln"));
        QVERIFY(table.buttons.isEmpty());
        QCOMPARE(table.chips.size(), 1);
        QCOMPARE(table.chips.constFirst().text, QStringLiteral("Няма чакащи ✓"));
        QVERIFY(!table.chips.constFirst().warn);

        const qint64 rent = loadLedger(*db, QStringLiteral("2026-02-05 МО 602/401 120,00 Наемодател ООД")).constFirst();
        db->exec(QStringLiteral("INSERT INTO doc_templates (name, document_id, monthly, day, last_period) "
                                "VALUES ('Наем', ?, 1, 5, '2026-02')"),
                 {rent});
        table = monthEndView(view());
        QCOMPARE(rowText(table.rows.at(3)), QStringLiteral("Периодични операции[bold]|1 шаблон чака документ за "
                                                           "месеца[muted]|Чака[warn] → go:nom.t"));
        QCOMPARE(rowText(table.rows.at(0)), QStringLiteral("Амортизации[bold]|няма активи за амортизиране[muted]|"
                                                           "Няма[muted] → go:fa.p"));
        QCOMPARE(table.buttons.size(), 2);
        QCOMPARE(table.buttons.at(0).key, QStringLiteral("monthend:run:2026-3"));
        QCOMPARE(table.buttons.at(1).key, QStringLiteral("monthend:post:2026-3"));
        QVERIFY(table.buttons.at(1).primary);
        QCOMPARE(table.chips.constFirst().text, QStringLiteral("1 чакат"));
        QVERIFY(table.chips.constFirst().warn);

        bool ok = false;
        QCOMPARE(runAction(view(), table.buttons.at(0).key, &ok), QStringLiteral("Периодични операции: готово"));
        QVERIFY(ok);
        QCOMPARE(monthEndView(view()).chips.constFirst().text, QStringLiteral("Няма чакащи ✓"));
    }

    // A supplier's number entered twice is a severe row; marking it as
    // reviewed hides it and offers to show the reviewed ones again.
    void anomalyScreenMarksAndShowsAgain()
    {
        const qint64 partner = partnerId(*db, QStringLiteral("Доставчик ООД"));
        for (const char *date : {"2026-02-10", "2026-03-12"})
            db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, status, "
                                    "vat_base_cents, vat_amount_cents) VALUES ('ФП', 'buy', '0042', ?, ?, 'draft', "
                                    "10000, 2000)"),
                     {QString::fromLatin1(date), partner});
        const qint64 first = db->scalar(QStringLiteral("SELECT MIN(id) FROM documents WHERE number = '0042'")).toLongLong();
        const qint64 second = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents WHERE number = '0042'")).toLongLong();
        Table table = anomaliesView(view());
        QCOMPARE(table.subtitle, QStringLiteral("01.01.2026 – 31.03.2026 · документи, които си струва да погледнете"));
        QVERIFY(table.buttons.isEmpty());
        QCOMPARE(table.rows.size(), 1);
        const QString ack = QStringLiteral("anomaly:ack:duplicate:%1-%2").arg(first).arg(second);
        QCOMPARE(rowText(table.rows.constFirst()),
                 QStringLiteral("Дубликат[danger bold]|ФП 0042[mono]|12.03.2026|120,00[right]|Доставчик ООД: същият "
                                "номер вече е въведен с дата 10.02.2026[muted] → ")
                     + ack);
        QCOMPARE(table.rows.constFirst().docId, second);
        QCOMPARE(table.chips.constFirst().text, QStringLiteral("1 дубликата"));

        bool ok = false;
        QCOMPARE(runAction(view(), ack, &ok), QStringLiteral("Отбелязана като прегледана."));
        QVERIFY(ok);
        table = anomaliesView(view());
        QVERIFY(table.rows.isEmpty());
        QVERIFY(table.chips.isEmpty());
        QCOMPARE(table.buttons.size(), 1);
        QCOMPARE(table.buttons.constFirst().label, QStringLiteral("Покажи прегледаните (1)"));
        QCOMPARE(runAction(view(), table.buttons.constFirst().key, &ok),
                 QStringLiteral("Прегледаните аномалии се показват отново."));
        QCOMPARE(anomaliesView(view()).rows.size(), 1);
    }

    // The four automation forms as the user sees them; a rule is opened
    // after it was entered through its own form.
    void automationForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("expected");
        const QString ruleSubtitle = QStringLiteral(
            "при въвеждане на покупка или продажба сметката се попълва по правилото с най-много изпълнени условия; "
            "текстът се търси в основанието без оглед на главни и малки букви");
        const QString taskFields = QStringLiteral("enabled|Включена|false|full|");
        const QString every = QStringLiteral("every|Колко често|%1|half||Всеки ден/Всяка седмица/Всеки месец");
        const QString day = QStringLiteral("day|Ден|1|half|седмица: 1–7, месец: 1–28");
        QTest::newRow("new rule") << "docrule:new" << QDate(2026, 3, 20)
                                  << QStringList{"Ново правило по документ / " + ruleSubtitle + " / Запиши",
                                                 "kind|Документ|buy|half||Покупка/Продажба",
                                                 "partner|Контрагент|0|half||— без контрагент —",
                                                 "text|Текст в основанието||full|например: наем",
                                                 "account|Сметка||half|",
                                                 "rate|ДДС, %||half|празно: не се променя",
                                                 "note|Бележка||full|",
                                                 "active|Активно|true|full|"};
        QTest::newRow("a sales rule of any partner")
            << "docrule:%1" << QDate(2026, 3, 20)
            << QStringList{"Правило по документ / " + ruleSubtitle + " / Запиши",
                           "kind|Документ|sell|half||Покупка/Продажба",
                           "partner|Контрагент|0|half||— без контрагент —",
                           "text|Текст в основанието|наем|full|например: наем",
                           "account|Сметка|703|half|",
                           "rate|ДДС, %||half|празно: не се променя",
                           "note|Бележка||full|",
                           "active|Активно|true|full|"};
        QTest::newRow("reminder a week ahead")
            << "reminder:new" << QDate(2026, 12, 28)
            << QStringList{"Напомняне / показва се в „Известия“ от десет дни преди датата, докато не го отбележите "
                           "като готово / Добави",
                           "date|Дата|04.01.2027|half|дд.мм.гггг", "text|За какво||full|"};
        QTest::newRow("rates") << "task:rates" << QDate(2026, 3, 20)
                               << QStringList{"Курсове на ЕЦБ / изтегля дневните курсове на ЕЦБ; нужна е връзка с "
                                              "интернет / Запиши",
                                              taskFields, every.arg(QStringLiteral("daily")), day,
                                              "hour|Час|17|half|"};
        QTest::newRow("statements")
            << "task:statements" << QDate(2026, 3, 20)
            << QStringList{"Банкови извлечения от папка / внася като чернови файловете с извлечения (camt.053, "
                           "MT940, CSV) от избраната папка и ги мести в подпапка „Импортирани“ / Запиши",
                           taskFields, every.arg(QStringLiteral("daily")), day, "hour|Час|9|half|"};
        QTest::newRow("monthly") << "task:monthly" << QDate(2026, 3, 20)
                                 << QStringList{"Месечни процедури като чернови / за предходния месец създава като "
                                                "чернови амортизациите, разсрочванията, периодичните документи и "
                                                "преоценката на валутните позиции / Запиши",
                                                taskFields, every.arg(QStringLiteral("monthly")), day,
                                                "hour|Час|9|half|"};
        QTest::newRow("no such task") << "task:backup" << QDate(2026, 3, 20)
                                      << QStringList{"Планирана задача / няма такава задача / Затвори"};
        QTest::newRow("statement folder")
            << "stmtfolder:0" << QDate(2026, 3, 20)
            << QStringList{"Папка за банкови извлечения / файловете от банката, записани в нея, се внасят от "
                           "задачата „Банкови извлечения от папка“ или с „Изпълни“; празно изключва папката / Запиши",
                           "folder|Папка||full|пълен път до папката"};
    }
    void automationForms()
    {
        QFETCH(QString, key);
        QFETCH(QDate, today);
        QFETCH(QStringList, expected);
        ensureAccount(*db, QStringLiteral("703"));
        const QVariantMap rule =
            submit(QStringLiteral("docrule:new"),
                   {{"kind", "sell"}, {"partner", "0"}, {"text", "наем"}, {"account", "703"}, {"rate", ""},
                    {"note", ""}, {"active", true}});
        QVERIFY2(rule.value(QStringLiteral("ok")).toBool(), qPrintable(rule.value(QStringLiteral("error")).toString()));
        const qint64 ruleId = db->scalar(QStringLiteral("SELECT MAX(id) FROM doc_rules")).toLongLong();
        const FormContext describing{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), today, false, 100};
        QCOMPARE(formLines(formFor(describing, key.contains(QLatin1String("%1")) ? key.arg(ruleId) : key)), expected);
    }

    // What each submission answers: its toast on success, the form's error
    // otherwise; the stored result as SQL reads it.
    void automationSubmissions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("stored");
        const QVariantMap rule{{"kind", "buy"}, {"partner", "0"}, {"text", "ток"}, {"account", "602"},
                               {"rate", ""}, {"note", ""}, {"active", true}};
        QVariantMap badRate = rule;
        badRate.insert(QStringLiteral("rate"), QStringLiteral("abc"));
        const QString rules = QStringLiteral("SELECT group_concat(basis_text || ':' || COALESCE(vat_rate_micros, "
                                             "'none'), ',') FROM doc_rules");
        QTest::newRow("rule without a rate")
            << "docrule:new" << chief << rule << true << "Правилото е записано." << rules << "ток:none";
        QTest::newRow("rate that is no number")
            << "docrule:new" << chief << badRate << false << "Ставката на ДДС е число, например 20." << rules << "";
        const QString reminders = QStringLiteral("SELECT group_concat(due_on || ' ' || text, ',') FROM reminders");
        const QVariantMap reminder{{"date", "04.01.2027"}, {"text", "Наем"}};
        QTest::newRow("reminder") << "reminder:new" << chief << reminder << true << "Напомнянето е добавено."
                                  << reminders << "2027-01-04 Наем";
        QTest::newRow("reminder of the auditor") << "reminder:new" << auditor << reminder << true
                                                 << "Напомнянето е добавено." << reminders << "2027-01-04 Наем";
        const QString folder = QStringLiteral("SELECT COALESCE((SELECT value FROM settings WHERE key = "
                                              "'bank.statement_folder'), '')");
        // A folder of its own: the shared temporary folder may hold anything.
        static const QTemporaryDir statements;
        QTest::newRow("statement folder")
            << "stmtfolder:0" << chief << QVariantMap{{"folder", QDir::toNativeSeparators(statements.path())}} << true
            << "Папката за банкови извлечения е записана." << folder << statements.path();
        QTest::newRow("statement folder cleared") << "stmtfolder:0" << chief << QVariantMap{{"folder", ""}} << true
                                                  << "Папката за банкови извлечения е записана." << folder << "";
        const QString rates = QStringLiteral("SELECT every || ' ' || day || ' ' || hour FROM tasks WHERE key = 'rates'");
        QTest::newRow("unknown task") << "task:weekly" << chief
                                      << QVariantMap{{"enabled", false}, {"every", "daily"}, {"day", "1"}, {"hour", "8"}}
                                      << false << "Няма такава задача." << rates << "daily 1 17";
        QTest::newRow("empty hour is midnight")
            << "task:rates" << chief << QVariantMap{{"enabled", false}, {"every", "daily"}, {"day", ""}, {"hour", ""}}
            << true << "Задачата е записана." << rates << "daily 1 0";
    }
    void automationSubmissions()
    {
        QFETCH(QString, key);
        QFETCH(QString, user);
        QFETCH(QVariantMap, values);
        QFETCH(bool, ok);
        QFETCH(QString, answer);
        QFETCH(QString, query);
        QFETCH(QString, stored);
        ensureAccount(*db, QStringLiteral("602"));
        const qint64 audited = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        const QVariantMap result = submit(key, values, user);
        QCOMPARE(result.value(QStringLiteral("ok")).toBool(), ok);
        QCOMPARE(result.value(ok ? QStringLiteral("message") : QStringLiteral("error")).toString(), answer);
        QCOMPARE(db->scalar(query).toString(), stored);
        if (key.startsWith(QLatin1String("reminder")))
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), audited);
    }

    // The tasks as they stand, their schedule changed through the task form
    // and the folder through its own, then a failed run shown in danger.
    void plannedTasks()
    {
        Table table = tasksView(view());
        QStringList rows;
        for (const Row &row : table.rows)
            rows << rowText(row);
        QCOMPARE(rows.mid(0, 3),
                 (QStringList{"Курсове на ЕЦБ[bold]|всеки ден в 17 ч.[muted]|още не е изпълнявана[muted]|"
                              "Изключена[muted] → ui:runTask:rates",
                              "Банкови извлечения от папка · няма папка[bold]|всеки ден в 9 ч.[muted]|"
                              "още не е изпълнявана[muted]|Изключена[muted] → ui:runTask:statements",
                              "Месечни процедури като чернови[bold]|на 1-о число в 9 ч.[muted]|"
                              "още не е изпълнявана[muted]|Изключена[muted] → ui:runTask:monthly"}));
        QCOMPARE(table.rows.at(1).rowKey, QStringLiteral("task:statements"));
        QCOMPARE(table.rows.at(3).kind, QStringLiteral("section"));
        QCOMPARE(rows.at(3), QStringLiteral("Други автоматични действия[bold] → "));
        QCOMPARE(rows.size(), 7);
        QVERIFY2(rows.at(5).startsWith(QStringLiteral("Справки по имейл[bold]|няма графици[muted]||Изключено[muted]")),
                 qPrintable(rows.at(5)));
        QCOMPARE(rows.at(6), QStringLiteral("Входящи документи от папка[bold]|няма наблюдавана папка[muted]||"
                                            "Изключено[muted] → go:rep.att:inbox"));
        QCOMPARE(table.buttons.constFirst().key, QStringLiteral("form:stmtfolder:0"));
        for (const auto &[hours, text] : {std::pair{"1", "на всеки 1 час, ако има промени"},
                                          std::pair{"5", "на всеки 5 часа, ако има промени"},
                                          std::pair{"0", "само при затваряне и ръчно"}}) {
            db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('backup_interval_hours', ?)"),
                     {QString::fromLatin1(hours)});
            QCOMPARE(tasksView(view()).rows.at(4).cells.at(1).text, QString::fromUtf8(text));
        }

        const FormContext describing{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 20),
                                     false, 100};
        QStringList keys;
        for (const QVariant &field : formFor(describing, QStringLiteral("task:rates")).value(QStringLiteral("fields")).toList())
            keys << field.toMap().value(QStringLiteral("key")).toString();
        QCOMPARE(keys, (QStringList{"enabled", "every", "day", "hour"}));
        QCOMPARE(submit(QStringLiteral("task:rates"), {{"enabled", true}, {"every", "weekly"}, {"hour", "8"}, {"day", "сряда"}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Денят е от 1 до 7 за седмицата (понеделник е 1) и от 1 до 28 за месеца."));
        QCOMPARE(submit(QStringLiteral("task:rates"), {{"enabled", true}, {"every", "weekly"}, {"hour", "8"}, {"day", "3"}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QString());
        QCOMPARE(submit(QStringLiteral("task:statements"), {{"enabled", true}, {"every", "daily"}, {"hour", "9"}, {"day", ""}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QStringLiteral("Първо изберете папката за банковите извлечения."));
        QTemporaryDir folder;
        QCOMPARE(submit(QStringLiteral("stmtfolder:0"), {{"folder", QDir::toNativeSeparators(folder.path())}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QString());
        db->exec(QStringLiteral("UPDATE tasks SET last_run = '2026-03-19T09:00:12', last_ok = 0, "
                                "last_message = 'Папката „x“ не съществува.' WHERE key = 'statements'"));

        table = tasksView(view());
        QCOMPARE(rowText(table.rows.at(0)), QStringLiteral("Курсове на ЕЦБ[bold]|всеки сряда в 8 ч.[muted]|"
                                                           "още не е изпълнявана[muted]|Включена[ok] → ui:runTask:rates"));
        QCOMPARE(rowText(table.rows.at(1)),
                 QStringLiteral("Банкови извлечения от папка · %1[bold]|всеки ден в 9 ч.[muted]|"
                                "19.03.2026 09:00 · Папката „x“ не съществува.[danger]|Изключена[muted] → "
                                "ui:runTask:statements")
                     .arg(QDir::toNativeSeparators(folder.path())));
    }
};

} // namespace

BRINMARK_TEST(TestAutomationViews)
#include "tst_automation_views.moc"
