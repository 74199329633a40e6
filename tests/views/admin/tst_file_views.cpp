// The file tab as data: its router, the company pages, users and sign-ins,
// roles, the audit trail and the legal parameters.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/LogoService.h"
#include "services/ledger/PeriodService.h"
#include "views/Routing.h"
#include "views/admin/FileViews.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

QStringList cellTexts(const Row &r)
{
    QStringList out;
    for (const Cell &c : r.cells)
        out << c.text;
    return out;
}

QStringList buttonLabels(const Table &t)
{
    QStringList out;
    for (const Button &b : t.buttons)
        out << b.label;
    return out;
}

// A row pointer into a temporary table would dangle: keep the table in a local.
const Row *rowLabelled(Table &&, const QString &label) = delete;
const Row *rowLabelled(const Table &t, const QString &label)
{
    for (const Row &r : t.rows) {
        if (!r.cells.isEmpty() && r.cells.constFirst().text == label)
            return &r;
    }
    return nullptr;
}

class TstFileViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    Context view(const QString &arg = QString(), const QString &user = chief) const
    {
        Context c = contextFor(*db, user, QDate(2026, 3, 1));
        c.arg = arg;
        return c;
    }
    Table build(const QString &sub, const QString &arg = QString()) const { return fileBuilder(sub)(view(arg)); }
    void audit(const QString &user, const QString &action, const QVariant &details) const
    {
        db->exec(QStringLiteral("INSERT INTO audit_log (user_name, action, entity, entity_id, details) "
                                "VALUES (?, ?, '', 0, ?)"),
                 {user, action, details});
    }
    qint64 lastAuditId() const { return db->scalar(QStringLiteral("SELECT MAX(id) FROM audit_log")).toLongLong(); }

private Q_SLOTS:
    void init() { db = openCompany(); }

    void routing_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("title");
        QTest::newRow("company") << "co" << "Данни за фирмата";
        QTest::newRow("periods") << "per" << "Отчетни периоди";
        QTest::newRow("export hub") << "exp" << "Експорт и интеграции";
        QTest::newRow("settings") << "set" << "Настройки";
        QTest::newRow("policy") << "pol" << "Счетоводна политика";
        QTest::newRow("users") << "users" << "Потребители и права";
        QTest::newRow("sign-ins") << "signins" << "Журнал на входовете";
        QTest::newRow("roles") << "roles" << "Роли";
        QTest::newRow("audit") << "audit" << "Одитна следа";
        QTest::newRow("legal") << "lp" << "Законови параметри";
        QTest::newRow("package") << "lpk" << "Обновление на законовите параметри";
        QTest::newRow("letter case") << "CO" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("unknown") << "zz" << "";
    }

    void routing()
    {
        QFETCH(QString, sub);
        QFETCH(QString, title);
        const Builder builder = fileBuilder(sub);
        QCOMPARE(bool(builder), !title.isEmpty());
        if (builder) {
            const Table t = builder(view());
            QCOMPARE(t.title, title);
            QVERIFY(!t.placeholder);
        }
    }

    // The role screen takes the role code from the view key's argument.
    void roleByViewKey()
    {
        const std::optional<Table> t = buildView(view(QStringLiteral("accountant")), QStringLiteral("file.role:accountant"));
        QVERIFY(t);
        QCOMPARE(t->title, QStringLiteral("Права на роля „%1“").arg(access::roleName(*db, QStringLiteral("accountant"))));
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ISO") << "2026-03-05T14:07:33" << "05.03.2026 14:07";
        QTest::newRow("not a time") << "вчера" << "вчера";
        QTest::newRow("empty") << "" << "";
    }

    void timestamps()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(timestampText(stored), shown);
    }

    void companyData_data()
    {
        QTest::addColumn<int>("logoBytes");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("logoText");
        QTest::newRow("no logo") << 0 << "" << "няма";
        QTest::newRow("one byte") << 1 << "image/png" << "зададено · PNG · 1 B";
        QTest::newRow("one KB") << 1024 << "image/png" << "зададено · PNG · 1 KB";
        QTest::newRow("one KB and a half") << 1536 << "image/jpeg" << "зададено · JPEG · 2 KB";
    }

    void companyData()
    {
        QFETCH(int, logoBytes);
        QFETCH(QString, mime);
        QFETCH(QString, logoText);
        if (logoBytes > 0)
            db->exec(QStringLiteral("INSERT INTO company_files (key, mime, data) VALUES ('logo', ?, ?)"),
                     {mime, QByteArray(logoBytes, 'x')});
        db->exec(QStringLiteral("UPDATE company SET vat_number = '', vat_registered_on = 'x'"));
        NapSubmitter submitter;
        submitter.name = QStringLiteral("Мария Иванова");
        submitter.id = QStringLiteral("8001010003");
        submitter.city = QStringLiteral("София");
        submitter.postCode = QStringLiteral("1000");
        QVERIFY(CompanyAdmin(*db, chief).setSubmitter(submitter).ok());

        const Table t = build(QStringLiteral("co"));
        QCOMPARE(t.rows.size(), 15);
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("ИН по ДДС"))).at(1), QStringLiteral("не е регистрирана по ЗДДС"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Регистрация по ЗДДС"))).at(1), QStringLiteral("—"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Подаващ декларациите"))).at(1),
                 QStringLiteral("Мария Иванова · за VIES декларация липсват ЕГН и адрес"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Лого за документите"))).at(1), logoText);
        QCOMPARE(t.buttons.at(1).label, logoBytes > 0 ? QStringLiteral("Смени логото") : QStringLiteral("Лого"));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("ui:logo"));
        QCOMPARE(rowLabelled(t, QStringLiteral("ЕИК"))->cells.at(0).style, QStringLiteral("muted"));
        QCOMPARE(rowLabelled(t, QStringLiteral("ЕИК"))->cells.at(1).style, QStringLiteral("bold"));
    }

    // Months close through the closing screen and reopen from the latest
    // closed one backwards, and any other month worked in opens for viewing;
    // two years make two groups, the newer above.
    void periods()
    {
        for (int month = 1; month <= 12; ++month)
            db->exec(QStringLiteral("INSERT INTO periods (year, month, status, closed_by) VALUES (2025, ?, 'closed', ?)"),
                     {month, chief});
        const PeriodService periods(*db, chief);
        const IdResult closedJanuary = periods.close(2026, 1);
        QVERIFY2(closedJanuary.ok(), qPrintable(closedJanuary.error));
        QVERIFY(periods.close(2026, 2).ok());
        loadLedger(*db, QStringLiteral("2026-03-05 МО 503/411 10,00 Клиент ООД\n2026-03-06 МО 503/411 5,00 Клиент ООД\n"));

        const Table t = build(QStringLiteral("per"));
        QCOMPARE(t.rows.size(), 1 + 12 + 1 + 12);
        QCOMPARE(cellTexts(t.rows.at(0)), (QStringList{"2026 г.", "финансова година", "", ""}));
        QCOMPARE(t.rows.at(0).kind, QStringLiteral("section"));
        const Row &january = t.rows.at(1);
        QCOMPARE(cellTexts(january).mid(0, 3), (QStringList{"01.2026", "Приключен", "—"}));
        // A month other than the one worked in opens for viewing.
        QCOMPARE(january.action, QStringLiteral("Покажи"));
        QCOMPARE(january.key, QStringLiteral("ui:period:01.2026"));
        const Row &february = t.rows.at(2);
        QCOMPARE(february.action, QStringLiteral("Отключи"));
        QCOMPARE(february.key, QStringLiteral("reopen:2026-2"));
        QCOMPARE(february.confirmTitle, QStringLiteral("Отключване на период 02.2026"));
        const Row &march = t.rows.at(3);
        QCOMPARE(cellTexts(march).mid(1, 2), (QStringList{"Отворен", "2"}));
        QCOMPARE(march.cells.at(1).style, QStringLiteral("warn"));
        // The month closes through its checklist.
        QCOMPARE(march.action, QStringLiteral("Приключване"));
        QCOMPARE(march.key, QStringLiteral("go:fs.c"));
        QVERIFY(march.confirmTitle.isEmpty());
        const Row &april = t.rows.at(4);
        QCOMPARE(april.cells.at(1).text, QStringLiteral("Бъдещ"));
        QCOMPARE(april.cells.at(1).style, QStringLiteral("muted"));
        QVERIFY(april.action.isEmpty());
        QCOMPARE(t.rows.at(13).cells.at(0).text, QStringLiteral("2025 г."));
        QCOMPARE(t.rows.at(14).cells.at(0).text, QStringLiteral("01.2025"));
        QCOMPARE(t.rows.at(25).cells.at(0).text, QStringLiteral("12.2025"));
        QCOMPARE(t.rows.at(25).key, QStringLiteral("ui:period:12.2025"));
        // Who closed the month, and when where the closing has a time.
        QCOMPARE(t.rows.at(25).cells.at(3).text.section(QStringLiteral(", "), 0, 0), chief);
        QCOMPARE(t.rows.at(25).cells.size(), t.columns.size() - 1);

        const std::unique_ptr<Database> empty = Database::openInMemory();
        const Table none = periodsView(contextFor(*empty, chief, QDate(2026, 3, 1)));
        QVERIFY(none.rows.isEmpty());
        QCOMPARE(none.emptyText, QStringLiteral("Няма данни за показване."));
    }

    // The open months up to today's are worked in while an earlier one waits
    // for its closing; only a month after both the current period and
    // today's month is future. The current period alone offers closing.
    void futureMonths_data()
    {
        QTest::addColumn<int>("closedThrough");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("statuses");
        QTest::newRow("today in the current period")
            << 2 << QDate(2026, 3, 20) << "01–02 Приключен · 03 Отворен · 04–12 Бъдещ";
        QTest::newRow("today months after the current period")
            << 7 << QDate(2026, 12, 19) << "01–07 Приключен · 08–12 Отворен";
        QTest::newRow("today in the month after")
            << 7 << QDate(2026, 9, 1) << "01–07 Приключен · 08–09 Отворен · 10–12 Бъдещ";
        QTest::newRow("today before the current period")
            << 7 << QDate(2026, 5, 31) << "01–07 Приключен · 08 Отворен · 09–12 Бъдещ";
        QTest::newRow("today in the next year")
            << 10 << QDate(2027, 1, 8) << "01–10 Приключен · 11–12 Отворен";
    }

    void futureMonths()
    {
        QFETCH(int, closedThrough);
        QFETCH(QDate, today);
        QFETCH(QString, statuses);
        const PeriodService periods(*db, chief);
        for (int month = 1; month <= closedThrough; ++month)
            QVERIFY(periods.close(2026, month).ok());
        loadLedger(*db, QStringLiteral("2026-11-20 МО 503/411 10,00 Клиент ООД\n2026-12-05 МО 503/411 5,00 Клиент ООД\n"));
        const QDate current(2026, closedThrough + 1, 1);
        Context ctx = contextFor(*db, chief, current);
        ctx.today = today;

        const Table t = periodsView(ctx);
        // The status column as runs of months: "01–07 Приключен · 08–12 Отворен".
        QStringList runs;
        QString runStatus;
        QString runFirst;
        QString runLast;
        const auto endRun = [&] {
            if (!runStatus.isEmpty())
                runs << (runFirst == runLast ? runFirst : runFirst + QChar(0x2013) + runLast) + QLatin1Char(' ') + runStatus;
        };
        QStringList closing;
        for (const Row &r : t.rows) {
            if (r.kind == QLatin1String("section"))
                continue;
            const QString month = r.cells.at(0).text.left(2);
            const QString status = r.cells.at(1).text;
            if (status != runStatus) {
                endRun();
                runStatus = status;
                runFirst = month;
            }
            runLast = month;
            if (r.action == QStringLiteral("Приключване"))
                closing << r.cells.at(0).text;
        }
        endRun();
        QCOMPARE(runs.join(QStringLiteral(" · ")), statuses);
        QCOMPARE(closing, QStringList{current.toString(QStringLiteral("MM.yyyy"))});
        // The documents of the months read as they are.
        QCOMPARE(rowLabelled(t, QStringLiteral("11.2026"))->cells.at(2).text, QStringLiteral("1"));
        QCOMPARE(rowLabelled(t, QStringLiteral("12.2026"))->cells.at(2).text, QStringLiteral("1"));
    }

    void settingSwitch_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("on") << "1" << "Изключи" << "setting:show_bgn:0";
        QTest::newRow("off") << "0" << "Включи" << "setting:show_bgn:1";
    }

    void settingSwitch()
    {
        QFETCH(QString, stored);
        QFETCH(QString, action);
        QFETCH(QString, key);
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('show_bgn', ?) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                 {stored});
        const Table t = build(QStringLiteral("set"));
        QCOMPARE(t.rows.size(), 8);
        const Row &row = t.rows.at(1);
        QCOMPARE(row.action, action);
        QCOMPARE(row.key, key);
        QCOMPARE(row.cells.at(1).text, stored == QLatin1String("1") ? QStringLiteral("Включено") : QStringLiteral("Изключено"));
    }

    void policy()
    {
        const QStringList rates{"4", "30", "10", "50", "25", "33.33", "15"};
        const QStringList categories{"I", "II", "III", "IV", "V", "VI", "VII"};
        db->exec(QStringLiteral("DELETE FROM settings WHERE key LIKE 'policy.%'"));
        for (int i = 0; i < 7; ++i)
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                     {QStringLiteral("policy.depr_rate.") + categories.at(i), rates.at(i)});
        Table t = build(QStringLiteral("pol"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Счетоводни норми по категории, годишно"))).at(1),
                 QStringLiteral("I: 4 % · II: 30 % · III: 10 % · IV: 50 % · V: 25 % · VI: 33,33 % · VII: 15 %"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Праг на същественост"))).at(1),
                 QStringLiteral("няма: всеки актив се завежда"));
        QCOMPARE(t.rows.constFirst().kind, QStringLiteral("section"));

        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Счетоводна база"))).at(1),
                 QStringLiteral("Национални счетоводни стандарти"));

        db->exec(QStringLiteral("DELETE FROM settings WHERE key LIKE 'policy.depr_rate.%'"));
        db->exec(QStringLiteral("UPDATE company SET accounting_basis = 'МСС'"));
        t = build(QStringLiteral("pol"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Счетоводна база"))).at(1),
                 QStringLiteral("Международни счетоводни стандарти"));
        QCOMPARE(cellTexts(*rowLabelled(t, QStringLiteral("Счетоводни норми по категории, годишно"))).at(1), QString());
    }

    void users()
    {
        db->exec(QStringLiteral("UPDATE users SET last_login = '2026-03-05T14:07:33' WHERE login = 'op'"));
        db->exec(QStringLiteral("UPDATE users SET active = 0, locked_until = '2999-01-01T09:45:00' WHERE login = 'none'"));
        db->exec(QStringLiteral("UPDATE users SET active = 0, last_login = 'скоро' WHERE login = 'aud'"));
        Table t = build(QStringLiteral("users"));
        QCOMPARE(t.subtitle, QStringLiteral("без пароли"));
        QVERIFY(!buttonLabels(t).contains(QStringLiteral("Изход")));
        const Row *op = rowLabelled(t, accountant);
        QVERIFY(op);
        QCOMPARE(cellTexts(*op).mid(1), (QStringList{"op", access::roleName(*db, QStringLiteral("accountant")),
                                                      "без парола", "05.03.2026 14:07"}));
        QCOMPARE(op->action, QStringLiteral("Код"));
        QCOMPARE(op->rowKey, QStringLiteral("user:10"));
        QCOMPARE(op->key, QStringLiteral("form:totp:10"));
        const Row *locked = rowLabelled(t, nobody + QStringLiteral(" (неактивен)"));
        QVERIFY(locked);
        QCOMPARE(locked->cells.at(0).style, QStringLiteral("bold muted"));
        QCOMPARE(locked->cells.at(3).text, QStringLiteral("заключен до 09:45"));
        QCOMPARE(locked->cells.at(3).style, QStringLiteral("danger"));
        QCOMPARE(locked->key, QStringLiteral("user:unlock:12"));
        const Row *gone = rowLabelled(t, auditor + QStringLiteral(" (неактивен)"));
        QCOMPARE(gone->cells.size(), 6);
        QVERIFY(gone->action.isEmpty());
        QCOMPARE(gone->cells.at(4).text, QStringLiteral("скоро"));

        // A lock that has run out is no lock.
        db->exec(QStringLiteral("UPDATE users SET locked_until = '2000-01-01T00:00:00' WHERE login = 'none'"));
        t = build(QStringLiteral("users"));
        QVERIFY(rowLabelled(t, nobody + QStringLiteral(" (неактивен)"))->action.isEmpty());
    }

    void signIns()
    {
        for (int i = 1; i <= 600; ++i)
            db->exec(QStringLiteral("INSERT INTO signin_log (ts, login, ok, reason) VALUES "
                                    "(strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), ?, ?, '')"),
                     {i <= 50 ? QStringLiteral("OldTimer") : QStringLiteral("op"), i % 2});
        Table t = build(QStringLiteral("signins"));
        QCOMPARE(t.rows.size(), 500);
        QCOMPARE(t.subtitle, QStringLiteral("всички опити за вход · 300 неуспешни за последните 30 дни"));
        Context filtered = view();
        filtered.filter = QStringLiteral(" oldtimer ");
        t = signInLogView(filtered);
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.emptyText, QStringLiteral("Още няма опити за вход с парола."));
        QCOMPARE(t.subtitle, QStringLiteral("всички опити за вход · 300 неуспешни за последните 30 дни"));
    }

    void roles()
    {
        QVERIFY(RoleService(*db, chief).create(QStringLiteral("Касиер"), QString(), QStringLiteral("accountant")).ok());
        const Table t = build(QStringLiteral("roles"));
        QCOMPARE(t.rows.at(0).cells.at(4).text, QStringLiteral("45 от 45"));
        QCOMPARE(t.rows.at(0).cells.at(2).text, QStringLiteral("вградена"));
        const Row &own = t.rows.constLast();
        QCOMPARE(own.cells.at(0).text, QStringLiteral("Касиер"));
        QCOMPARE(own.cells.at(2).text, QStringLiteral("собствена"));
        QCOMPARE(own.cells.at(3).text, QStringLiteral("0"));
        QCOMPARE(own.cells.at(4).text, t.rows.at(1).cells.at(4).text);
    }

    void roleRights_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::newRow("chief") << "chief_accountant" << true;
        QTest::newRow("other case") << "Chief_accountant" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("none") << "nosuch" << false;
    }

    void roleRights()
    {
        QFETCH(QString, code);
        QFETCH(bool, found);
        const Table t = roleRightsView(view(code));
        if (!found) {
            QCOMPARE(buttonLabels(t), QStringList{QStringLiteral("Всички роли")});
            QVERIFY(t.rows.isEmpty() && t.columns.isEmpty() && t.subtitle.isEmpty());
            QCOMPARE(t.emptyText, QStringLiteral("Няма такава роля."));
            return;
        }
        QCOMPARE(t.subtitle, QStringLiteral("вградена роля, не се променя"));
        QCOMPARE(buttonLabels(t), (QStringList{"Всички роли", "Копирай като нова"}));
        QCOMPARE(t.rows.size(), 45);
        for (const Row &r : t.rows) {
            QCOMPARE(r.cells.at(2).text, QStringLiteral("Разрешено"));
            QVERIFY(r.key.isEmpty());
        }
        QCOMPARE(t.rows.at(0).cells.at(0).text, QStringLiteral("Операции"));
        QCOMPARE(t.rows.at(1).cells.at(0).text, QString());
        QCOMPARE(t.rows.at(4).cells.at(0).text, QStringLiteral("Продажби"));
    }

    void customRoleRights()
    {
        const IdResult made = RoleService(*db, chief).create(QStringLiteral("Касиер"), QString(), QStringLiteral("auditor"));
        QVERIFY(made.ok());
        const QString code = access::roles(*db).constLast().code;
        const Table t = roleRightsView(view(code));
        QCOMPARE(t.subtitle, QStringLiteral("собствена роля"));
        QCOMPARE(buttonLabels(t), (QStringList{"Всички роли", "Копирай като нова", "Преименувай", "Изтрий ролята"}));
        const QStringList granted = access::rightsOf(*db, code);
        for (const Row &r : t.rows) {
            QVERIFY(r.key.startsWith(QStringLiteral("right:") + code + QLatin1Char(':')));
            const QString right = r.key.section(QLatin1Char(':'), 2, 2);
            QCOMPARE(r.key.endsWith(QLatin1String(":0")), granted.contains(right));
            QCOMPARE(r.action, granted.contains(right) ? QStringLiteral("Забрани") : QStringLiteral("Разреши"));
        }
    }

    void auditSummaries_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one field") << R"({"changes":[{"table":"partners","key":"12","op":"update","fields":{"vat_number":["BG1","BG2"]}}]})"
                                   << "Контрагент 12: ИН по ДДС BG1 → BG2";
        QTest::newRow("three fields") << R"({"changes":[{"table":"partners","key":"12","op":"update","fields":{"name":["A","B"],"city":["X","Y"],"eik":["1","2"]}}]})"
                                      << "Контрагент 12: Населено място X → Y (+2)";
        QTest::newRow("insert") << R"({"changes":[{"table":"users","key":"3","op":"insert","fields":{"login":[null,"ivo"]}}]})"
                                << "Потребител 3: нов запис";
        QTest::newRow("insert and more") << R"({"more":3,"changes":[{"table":"roles","key":"x","op":"insert","fields":{}},{"table":"role_rights","key":"x · ops.view","op":"insert","fields":{}}]})"
                                         << "Роля x: нов запис (+4)";
        QTest::newRow("delete") << R"({"changes":[{"table":"partners","key":"12","op":"delete","fields":{}},{"table":"x","op":"delete"},{"table":"y","op":"delete"}]})"
                                << "Контрагент 12: изтрит (+2)";
        QTest::newRow("note only") << R"({"note":"ръчно"})" << "ръчно";
        QTest::newRow("not JSON") << "{oops" << "";
        QTest::newRow("hidden") << R"({"changes":[{"table":"users","key":"3","op":"update","fields":{"password_hash":["***","***"]}}]})"
                                << "Потребител 3: Парола (скрито) → (скрито)";
        QTest::newRow("cents") << R"({"changes":[{"table":"t","key":"1","op":"update","fields":{"amount_cents":[123456,null]}}]})"
                               << QString::fromUtf8("t 1: amount, EUR 1\u00a0234,56 → —");
    }

    void auditSummaries()
    {
        QFETCH(QString, details);
        QFETCH(QString, summary);
        audit(chief, QStringLiteral("Проба"), details);
        const Table t = build(QStringLiteral("audit"));
        const Row &first = t.rows.constFirst();
        QCOMPARE(first.cells.at(2).text, QStringLiteral("Проба"));
        QCOMPARE(first.cells.at(3).text, summary);
        QCOMPARE(first.key, QStringLiteral("go:file.audit:%1").arg(lastAuditId()));
        QCOMPARE(first.action, QStringLiteral("Подробно"));
    }

    void auditValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << "name" << QJsonValue() << "—";
        QTest::newRow("hidden") << "egn" << QJsonValue(QStringLiteral("***")) << "(скрито)";
        QTest::newRow("paid") << "paid" << QJsonValue(1) << "1";
        QTest::newRow("fraction cut") << "paid" << QJsonValue(-2.9) << "-2";
        QTest::newRow("negative cents") << "debit_cents" << QJsonValue(-150000) << QString::fromUtf8("\u22121\u00a0500,00");
        QTest::newRow("boolean") << "x" << QJsonValue(true) << "true";
        QTest::newRow("array") << "x" << QJsonValue(QJsonArray{1}) << "";
        QTest::newRow("huge") << "x" << QJsonValue(1e300) << "9223372036854775807";
    }

    void auditValues()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(auditValueText(field, value), text);
    }

    void auditLabels()
    {
        QCOMPARE(auditTableLabel(QStringLiteral("legal_params")), QStringLiteral("Законов параметър"));
        QCOMPARE(auditTableLabel(QStringLiteral("whatever")), QStringLiteral("whatever"));
        QCOMPARE(auditFieldLabel(QStringLiteral("closed_by")), QStringLiteral("Приключил"));
        QCOMPARE(auditFieldLabel(QStringLiteral("amount_cents")), QStringLiteral("amount, EUR"));
        QCOMPARE(auditFieldLabel(QStringLiteral("amount_CENTS")), QStringLiteral("amount_CENTS"));
    }

    void auditList()
    {
        {
            // The trail only grows: an empty one is a file without a company.
            const std::unique_ptr<Database> empty = Database::openInMemory();
            const Table t = auditView(contextFor(*empty, chief, QDate(2026, 3, 1)));
            QCOMPARE(t.subtitle, QStringLiteral("кой, кога и какво е направил, със стара и нова стойност · 0 записа"));
            QVERIFY(t.rows.isEmpty());
            QCOMPARE(t.emptyText, QStringLiteral("Няма данни за показване."));
        }
        const int before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt();
        QVERIFY(before < 100);
        Table t;
        audit(QStringLiteral("Ана"), QStringLiteral("Без подробности"), QVariant());
        for (int i = 1; i < 500 - before; ++i)
            audit(chief, QStringLiteral("Запис %1").arg(i), QStringLiteral(R"({"note":"NOTE %1"})").arg(i));
        t = build(QStringLiteral("audit"));
        QVERIFY(t.subtitle.endsWith(QStringLiteral("500 записа")));
        QCOMPARE(t.rows.size(), 500);
        const Row *bare = nullptr;
        for (const Row &r : t.rows) {
            if (r.cells.at(1).text == QStringLiteral("Ана"))
                bare = &r;
        }
        QVERIFY(bare);
        QCOMPARE(bare->cells.size(), 5);
        QVERIFY(bare->key.isEmpty() && bare->action.isEmpty());
        QCOMPARE(bare->cells.at(3).text, QString());
        audit(chief, QStringLiteral("Последен"), QVariant());
        t = build(QStringLiteral("audit"));
        QVERIFY(t.subtitle.endsWith(QStringLiteral("501 записа, последните 500")));
        QCOMPARE(t.rows.size(), 500);

        // The search reaches the raw details, whatever their letter case,
        // and the user's name.
        Context filtered = view();
        filtered.filter = QStringLiteral("note 42\"");
        t = auditView(filtered);
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(t.rows.at(0).cells.at(2).text, QStringLiteral("Запис 42"));
        filtered.filter = QStringLiteral("ана");
        QCOMPARE(auditView(filtered).rows.size(), 1);
    }

    void auditEntry()
    {
        audit(chief, QStringLiteral("Промяна на контрагент"),
              QStringLiteral(R"({"more":2,"note":"x","changes":[{"table":"partners","key":"12","op":"update","fields":{"name":["A","B"],"city":["X",null]}},)"
                             R"({"table":"partners","key":"13","op":"insert","fields":{"name":[null,"C"]}},{"table":"roles","key":"r","op":"delete","fields":{}}]})"));
        const qint64 id = lastAuditId();
        Table t = build(QStringLiteral("audit"), QString::number(id));
        QVERIFY(t.title.endsWith(QStringLiteral(" · ") + chief));
        QCOMPARE(t.subtitle, QStringLiteral("Промяна на контрагент"));
        QCOMPARE(t.columns.size(), 5);
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(cellTexts(t.rows.at(0)), (QStringList{"Контрагент", "12", "Населено място", "X", "—"}));
        QCOMPARE(cellTexts(t.rows.at(1)), (QStringList{"", "", "Наименование", "A", "B"}));
        QCOMPARE(cellTexts(t.rows.at(2)), (QStringList{"Контрагент · нов", "13", "Наименование", "—", "C"}));
        QCOMPARE(cellTexts(t.rows.at(3)), (QStringList{"и още 2 променени записа", "", "", "", ""}));

        audit(chief, QStringLiteral("Бележка"), QStringLiteral(R"({"note":"само бележка"})"));
        t = build(QStringLiteral("audit"), QString::number(lastAuditId()));
        QCOMPARE(t.columns.size(), 5);
        QVERIFY(t.rows.isEmpty());
        QCOMPARE(t.emptyText, QStringLiteral("Записът няма отбелязани промени на данни."));

        t = build(QStringLiteral("audit"), QStringLiteral("abc"));
        QCOMPARE(t.title, QStringLiteral("Запис в одитната следа"));
        QVERIFY(t.columns.isEmpty());
        QCOMPARE(t.buttons.constFirst().key, QStringLiteral("go:file.audit"));
    }

    // Of each parameter the list shows its upcoming values and the one in
    // force today; the rest stays in the history.
    void legalList()
    {
        const LegalParamService service(*db, chief);
        db->exec(QStringLiteral("DELETE FROM legal_params WHERE key = 'interest.day_basis'"));
        QVERIFY(service.set(QStringLiteral("interest.day_basis"), QDate(2025, 1, 1), QStringLiteral("360"), QString()).ok());
        QVERIFY(service.set(QStringLiteral("interest.day_basis"), QDate(2026, 1, 1), QStringLiteral("365"), QString()).ok());
        QVERIFY(service.set(QStringLiteral("interest.day_basis"), QDate(2027, 1, 1), QStringLiteral("366"), QString()).ok());
        db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value, source) VALUES ('zz.own', '2026-01-01', 'a', 'потребител')"));
        const Table t = build(QStringLiteral("lp"));
        QStringList dates;
        for (const Row &r : t.rows) {
            if (r.key == QLatin1String("go:file.lp:interest.day_basis"))
                dates << r.cells.at(2).text;
        }
        QCOMPARE(dates, (QStringList{"01.01.2027 · предстои", "01.01.2026"}));
        QCOMPARE(t.rows.at(t.rows.size() - 2).cells.at(0).text, QStringLiteral("Други"));
        QCOMPARE(t.rows.constLast().cells.at(0).text, QStringLiteral("zz.own"));
        QCOMPARE(t.rows.constLast().cells.at(4).style, QStringLiteral("warn"));

        const Table history = build(QStringLiteral("lp"), QStringLiteral("interest.day_basis"));
        QCOMPARE(history.rows.size(), 3);
        QCOMPARE(history.rows.at(0).key, QStringLiteral("delete:legal:interest.day_basis@2027-01-01"));
        QCOMPARE(history.rows.at(0).confirmText,
                 QStringLiteral("Стойността от 01.01.2027 ще бъде изтрита и ще важи предишната."));
        const Table unknown = build(QStringLiteral("lp"), QStringLiteral("zz.own"));
        QCOMPARE(unknown.title, QStringLiteral("zz.own"));
        QCOMPARE(unknown.subtitle, QStringLiteral("история на стойностите"));
    }

    void legalBuiltInHistory()
    {
        const QString key = LegalParamService(*db, chief).all().constFirst().key;
        const Table history = build(QStringLiteral("lp"), key);
        QVERIFY(!history.rows.isEmpty());
        for (const Row &r : history.rows) {
            QVERIFY(r.key.isEmpty());
            QCOMPARE(r.cells.size(), 5);
        }
    }

    // The package built into the program, seen before and after it is applied.
    void legalPackage()
    {
        Table t = build(QStringLiteral("lpk"));
        QVERIFY(t.subtitle.startsWith(QStringLiteral("пакет ")));
        const bool pendingAtStart = buttonLabels(t).contains(QStringLiteral("Приложи"));
        if (pendingAtStart)
            QVERIFY(LegalParamService(*db, chief).apply(LegalParamService::bundledPackage()).ok());
        t = build(QStringLiteral("lpk"));
        QVERIFY(t.subtitle.endsWith(QStringLiteral("няма разлики с данните на фирмата")));
        QCOMPARE(buttonLabels(t), QStringList{QStringLiteral("Законови параметри")});
        QVERIFY(!t.rows.isEmpty());
        for (const Row &r : t.rows)
            QVERIFY2(r.cells.at(4).text == QStringLiteral("същата")
                         || r.cells.at(4).text == QStringLiteral("остава въведената на ръка"),
                     qPrintable(r.cells.at(4).text));
        QCOMPARE(build(QStringLiteral("lp")).subtitle, QStringLiteral("в сила към 20.03.2026"));
    }
};

} // namespace

BRINMARK_TEST(TstFileViews)
#include "tst_file_views.moc"
