// The personnel screens as data, their forms and the deletions they carry.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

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

QStringList texts(const Row &row)
{
    QStringList out;
    for (const Cell &c : row.cells)
        out << c.text;
    return out;
}

QStringList titles(const Table &t)
{
    QStringList out;
    for (const Column &c : t.columns)
        out << c.title;
    return out;
}

QStringList fieldKeys(const QVariantMap &form)
{
    QStringList out;
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList())
        out << f.toMap().value(QStringLiteral("key")).toString();
    return out;
}

QVariantMap fieldOf(const QVariantMap &form, const QString &key)
{
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList()) {
        if (f.toMap().value(QStringLiteral("key")).toString() == key)
            return f.toMap();
    }
    return {};
}

class TstPersonnelViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 maria = 0;
    qint64 civil = 0;
    qint64 gone = 0;

    Context view(const QString &arg = QString(), const QString &user = chief, const QDate &period = QDate(2026, 3, 1)) const
    {
        Context c = contextFor(*db, user, period);
        c.arg = arg;
        return c;
    }

    Table build(const QString &key, const QString &user = chief, const QDate &period = QDate(2026, 3, 1)) const
    {
        const ViewKey parts = ViewKey::parse(key);
        return *buildView(view(parts.arg, user, period), key);
    }

    qint64 hire(const QString &name, const QDate &hired, const QString &iban = QString())
    {
        Employee e;
        e.name = name;
        e.hiredOn = hired;
        e.salary = Money{220000};
        e.iban = iban;
        e.position = QStringLiteral("Счетоводител");
        return PayrollService(*db, chief).saveEmployee(e).id;
    }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        maria = hire(QStringLiteral("Мария Иванова"), QDate(2025, 2, 3), QStringLiteral("BG80BNBG96611020345678"));
        civil = hire(QStringLiteral("Стоян Гражданов"), QDate(2026, 1, 5));
        EmployeeFile file;
        file.contractKind = QStringLiteral("civil");
        QVERIFY(HrService(*db, chief).setFile(civil, file).ok());
        gone = hire(QStringLiteral("Петър Напуснал"), QDate(2024, 5, 6));
        db->exec(QStringLiteral("UPDATE employees SET left_on = '2026-02-27' WHERE id = ?"), {gone});
    }

    void routing()
    {
        for (const QString &key : {QStringLiteral("hr.p"), QStringLiteral("hr.f:1"), QStringLiteral("hr.ab"), QStringLiteral("hr.pe"),
                                  QStringLiteral("hr.ts"), QStringLiteral("hr.lv"), QStringLiteral("hr.ip"),
                                  QStringLiteral("hr.pd"), QStringLiteral("hr.v"), QStringLiteral("hr.ps:1")})
            QVERIFY2(!build(key).placeholder, qPrintable(key));
        // Declaration 1 has its own screen.
        QVERIFY(!build(QStringLiteral("hr.d1")).placeholder);
        const Table refused = build(QStringLiteral("hr.p"), nobody);
        QCOMPARE(refused.title, QStringLiteral("Няма достъп"));
        QVERIFY(refused.rows.isEmpty());
        QCOMPARE(build(QStringLiteral("hr.p"), auditor).rows.size(), 3);
    }

    void personnel()
    {
        Table t = build(QStringLiteral("hr.p"));
        QCOMPARE(t.subtitle, QStringLiteral("3 служители"));
        QCOMPARE(titles(t), (QStringList{"№", "Име", "Длъжност", "Договор", "От дата", "IBAN", "Основна заплата"}));
        QCOMPARE(texts(t.rows.at(0)).at(1), QStringLiteral("Петър Напуснал (напуснал 27.02.2026)"));
        QCOMPARE(t.rows.at(0).cells.at(1).style, QStringLiteral("bold muted"));
        QCOMPARE(texts(t.rows.at(1)).at(5), QStringLiteral("BG80 BNBG 9661 1020 3456 78"));
        QCOMPARE(texts(t.rows.at(2)).at(5), QStringLiteral("—"));
        QCOMPARE(t.rows.at(1).rowKey, QStringLiteral("employee:%1").arg(maria));
        QCOMPARE(t.rows.at(1).link, QStringLiteral("hr.f:%1").arg(maria));
        // In February the one who leaves on the 27th still works.
        t = build(QStringLiteral("hr.p"), chief, QDate(2026, 2, 1));
        QCOMPARE(texts(t.rows.at(0)).at(1), QStringLiteral("Петър Напуснал"));
        const auto empty = openCompany();
        Context c = contextFor(*empty, chief, QDate(2026, 3, 1));
        const Table none = personnelView(c);
        QCOMPARE(none.subtitle, QStringLiteral("0 служители"));
        QCOMPARE(none.emptyText, QStringLiteral("Няма служители. Добавете с „Нов служител“."));
    }

    // The birth date the rules take is shown: the stored one, or the one the
    // ЕГН holds, marked as from it.
    void birthDateOnTheFile_data()
    {
        QTest::addColumn<QString>("egn");
        QTest::addColumn<QDate>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored") << "9005151238" << QDate(1990, 5, 15) << "15.05.1990";
        QTest::newRow("by the ЕГН alone") << "9005151238" << QDate() << "15.05.1990 (по ЕГН)";
        QTest::newRow("born in 2005, by the ЕГН") << "0545011237" << QDate() << "01.05.2005 (по ЕГН)";
        QTest::newRow("neither") << "" << QDate() << "—";
    }

    void birthDateOnTheFile()
    {
        QFETCH(QString, egn);
        QFETCH(QDate, stored);
        QFETCH(QString, shown);
        Employee e;
        e.name = QStringLiteral("Елена Рождена");
        e.egn = egn;
        e.hiredOn = QDate(2026, 1, 5);
        e.salary = Money{220000};
        const IdResult saved = PayrollService(*db, chief).saveEmployee(e);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        if (stored.isValid())
            db->exec(QStringLiteral("UPDATE persons SET birth_date = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"),
                     {isoDate(stored), saved.id});
        QString text;
        for (const Row &r : employeeFileView(view(QString::number(saved.id))).rows) {
            if (r.cells.value(0).text == QStringLiteral("Дата на раждане"))
                text = r.cells.value(1).text;
        }
        QCOMPARE(text, shown);
    }

    void employeeFile()
    {
        for (const QString &arg : {QStringLiteral("x"), QString(), QStringLiteral("999")}) {
            const Table t = employeeFileView(view(arg));
            QCOMPARE(t.title, QStringLiteral("Досие на служител"));
            QCOMPARE(t.emptyText, QStringLiteral("Изберете служител от „Персонал“."));
        }
        const HrService hr(*db, chief);
        Agreement a;
        a.employeeId = maria;
        a.changeDate = QDate(2026, 3, 1);
        a.salary = Money{250000};
        a.note = QStringLiteral("повишение");
        QVERIFY(hr.addAgreement(a).ok());
        Absence sick;
        sick.employeeId = maria;
        sick.kind = QStringLiteral("sick");
        sick.from = QDate(2026, 3, 2);
        sick.to = QDate(2026, 3, 6);
        sick.note = QStringLiteral("БЛ 123");
        const qint64 sickId = hr.addAbsence(sick).id;
        const Table t = employeeFileView(view(QString::number(maria)));
        QCOMPARE(t.title, QStringLiteral("Мария Иванова"));
        QCOMPARE(t.subtitle, QStringLiteral("Счетоводител · трудов договор"));
        QCOMPARE(t.buttons.size(), 4);
        QCOMPARE(t.buttons.at(3).key, QStringLiteral("form:absence:%1").arg(maria));
        QStringList labels;
        for (const Row &r : t.rows)
            labels << r.cells.value(0).text;
        QVERIFY(labels.contains(QStringLiteral("Трудов стаж към 31.03.2026")));
        QVERIFY(labels.contains(QStringLiteral("Допълнителни споразумения")));
        QVERIFY(labels.contains(QStringLiteral("Отпуск и отсъствия през 2026 г.")));
        QCOMPARE(labels.constLast(), QStringLiteral("Фиш за 03.2026"));
        for (const Row &r : t.rows) {
            if (r.cells.value(0).text == QStringLiteral("Основна заплата"))
                QCOMPARE(r.cells.at(2).text, QStringLiteral("2\u00A0500,00"));
            if (r.cells.value(0).text == QStringLiteral("Платен отпуск"))
                QCOMPARE(r.cells.at(1).text, QStringLiteral("пренесен 18 · полагаем 20 · ползван 0 · остатък 38 дни"));
            if (r.key.startsWith(QLatin1String("absence:delete:"))) {
                QCOMPARE(texts(r), (QStringList{"02.03.2026 – 06.03.2026", "Болничен · БЛ 123", "4 раб. дни"}));
                QCOMPARE(r.key, QStringLiteral("absence:delete:%1").arg(sickId));
            }
        }
        const Table c = employeeFileView(view(QString::number(civil)));
        QStringList civilLabels;
        for (const Row &r : c.rows)
            civilLabels << r.cells.value(0).text;
        QVERIFY(civilLabels.contains(QStringLiteral("Възнаграждение за месеца")));
        QVERIFY(!civilLabels.contains(QStringLiteral("Действия")));
        QCOMPARE(civilLabels.constLast(), QStringLiteral("Фиш за 03.2026"));
    }

    void absencesAndTheirDeletion()
    {
        Table t = build(QStringLiteral("hr.ab"));
        QCOMPARE(t.emptyText, QStringLiteral("Няма въведени отсъствия за годината."));
        QCOMPARE(t.columns.size(), 7);
        QVERIFY(t.buttons.first().primary);
        Absence leave;
        leave.employeeId = maria;
        leave.kind = QStringLiteral("paid_leave");
        leave.from = QDate(2026, 12, 28);
        leave.to = QDate(2027, 1, 5);
        const qint64 id = HrService(*db, chief).addAbsence(leave).id;
        t = build(QStringLiteral("hr.ab"));
        QCOMPARE(texts(t.rows.first()), (QStringList{"Мария Иванова", "Платен отпуск", "28.12.2026", "05.01.2027", "5", ""}));
        QCOMPARE(build(QStringLiteral("hr.ab"), chief, QDate(2027, 1, 1)).rows.size(), 1);
        bool ok = false;
        QVERIFY(!runAction(view(QString(), auditor), t.rows.first().key, &ok).isEmpty());
        QVERIFY(!ok);
        QCOMPARE(runAction(view(), QStringLiteral("absence:delete:%1").arg(id), &ok), QStringLiteral("Записът е изтрит."));
        QVERIFY(ok);
        QVERIFY(build(QStringLiteral("hr.ab")).rows.isEmpty());
    }

    void payEntries()
    {
        const HrService hr(*db, chief);
        PayElement hourly;
        hourly.code = QStringLiteral("НОЩ");
        hourly.name = QStringLiteral("Нощен труд");
        hourly.calc = QStringLiteral("hourly");
        hourly.rate = Decimal{12500000};
        QVERIFY(hr.saveElement(hourly).ok());
        PayEntry entry;
        entry.employeeId = maria;
        entry.year = 2026;
        entry.month = 3;
        entry.elementCode = QStringLiteral("НОЩ");
        entry.quantity = Decimal{8 * Decimal::scale};
        const qint64 id = hr.addEntry(entry).id;
        const Table t = build(QStringLiteral("hr.pe"));
        QCOMPARE(t.title, QStringLiteral("Елементи на заплатата за 03.2026"));
        QCOMPARE(t.rows.at(0).cells.at(0).text, QStringLiteral("Въведено за месеца"));
        QCOMPARE(texts(t.rows.at(1)), (QStringList{"Мария Иванова", "Нощен труд", "8", "", ""}));
        QCOMPARE(t.rows.at(1).key, QStringLiteral("payentry:delete:%1").arg(id));
        QCOMPARE(t.rows.at(2).cells.at(0).text, QStringLiteral("Елементи"));
        QStringList rates;
        for (const Row &r : t.rows.mid(3))
            rates << r.cells.at(3).text;
        QVERIFY(rates.contains(QStringLiteral("часове по 12,5 EUR")));
        QVERIFY(rates.contains(QStringLiteral("часове по часовата заплата + 50 %")));
        bool ok = false;
        QCOMPARE(runAction(view(), QStringLiteral("payentry:delete:%1").arg(id), &ok), QStringLiteral("Записът е изтрит."));
        QCOMPARE(build(QStringLiteral("hr.pe")).rows.first().cells.first().text, QStringLiteral("Елементи"));
    }

    // The income a person has insured with other insurers is entered for
    // the month of the screen, shown among its entries and deleted there;
    // the per diems show their free limit.
    void incomeElsewhereAndPerDiems()
    {
        QString password;
        const forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const QVariantMap answer =
            forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("elsewhere:new")),
                              {{QStringLiteral("employee"), QString::number(maria)}, {QStringLiteral("amount"), QStringLiteral("1800,00")},
                               {QStringLiteral("note"), QStringLiteral("декларация на лицето")}});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        const Table t = build(QStringLiteral("hr.pe"));
        QCOMPARE(t.rows.at(0).cells.at(0).text, QStringLiteral("Осигурителен доход при други осигурители"));
        QCOMPARE(texts(t.rows.at(1)), (QStringList{"Мария Иванова", "при други осигурители", "", Money{180000}.toString(),
                                                   "декларация на лицето"}));
        QStringList rates;
        for (const Row &r : t.rows)
            rates << r.cells.value(3).text;
        QVERIFY(rates.contains(QStringLiteral("сума, свободна до 2 дневни пари на ден")));
        // The per diems' form shows the travel expenses they are booked to,
        // and saving it as it stands keeps them there, not on the wages.
        const forms::FormContext formCtx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
        const QVariantMap perDiems = forms::formFor(formCtx, QStringLiteral("payelement:ДНЕВНИ"));
        const QVariantMap account = fieldOf(perDiems, QStringLiteral("account"));
        QCOMPARE(account.value(QStringLiteral("value")).toString(), QStringLiteral("609"));
        QStringList offered;
        for (const QVariant &o : account.value(QStringLiteral("options")).toList())
            offered << o.toMap().value(QStringLiteral("value")).toString();
        QVERIFY(offered.contains(QStringLiteral("609")));
        QVariantMap values;
        for (const QVariant &f : perDiems.value(QStringLiteral("fields")).toList())
            values.insert(f.toMap().value(QStringLiteral("key")).toString(), f.toMap().value(QStringLiteral("value")));
        const QVariantMap saved = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("payelement:ДНЕВНИ")), values);
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), qPrintable(saved.value(QStringLiteral("error")).toString()));
        QCOMPARE(db->scalar(QStringLiteral("SELECT account FROM pay_elements WHERE code = 'ДНЕВНИ'")).toString(), QStringLiteral("609"));
        const QList<IncomeElsewhere> entered = HrService(*db, chief).incomeElsewhere(2026, 3);
        QCOMPARE(entered.size(), 1);
        bool ok = false;
        QCOMPARE(runAction(view(), t.rows.at(1).key, &ok), QStringLiteral("Записът е изтрит."));
        QVERIFY(HrService(*db, chief).incomeElsewhere(2026, 3).isEmpty());
    }

    void timesheetLeaveAndProfiles()
    {
        Table t = build(QStringLiteral("hr.ts"), chief, QDate(2026, 2, 1));
        QCOMPARE(titles(t).mid(1, 4), (QStringList{"1–7", "8–14", "15–21", "22–28"}));
        QCOMPARE(t.rows.size(), 2);
        // 1 February 2026 is a Sunday; the leaver's last day is the 27th.
        QVERIFY(t.rows.at(0).cells.at(1).text.startsWith(QStringLiteral("· 8 8")));
        QVERIFY(t.rows.at(0).cells.at(4).text.endsWith(QStringLiteral("8  ")));
        QCOMPARE(t.rows.at(0).cells.at(7).text, QString());
        t = build(QStringLiteral("hr.ts"), chief, QDate(2026, 3, 1));
        QCOMPARE(t.columns.size(), 10);
        QCOMPARE(t.rows.size(), 1);

        // The leaver still has his balance of the year; the civil contract has none.
        t = build(QStringLiteral("hr.lv"));
        QCOMPARE(t.rows.size(), 3);
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(t.buttons.first().key, QStringLiteral("form:leaveprov:2026"));

        t = build(QStringLiteral("hr.ip"));
        QCOMPARE(t.subtitle, QStringLiteral("вноски към 31.03.2026 · към работодателя се добавя ТЗПБ 0,9 %"));
        QCOMPARE(texts(t.rows.first()), (QStringList{"T3", "Трудов договор, трета категория труд", "13,78 %", "18,52 %"}));
        QVERIFY(t.rows.first().rowKey.isEmpty());
        QCOMPARE(t.rows.at(1).rowKey, QStringLiteral("insprofile:T2"));
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'payroll.tzpb_rate'"));
        QVERIFY_THROWS_EXCEPTION(DbError, insuranceProfilesView(view()));
        // Without the accident-fund rate the leave still shows; the
        // contributions say what they wait for.
        t = leaveView(view());
        QCOMPARE(t.rows.size(), 3);
        QCOMPARE(t.rows.last().cells.value(7).text, QStringLiteral("—"));
        QCOMPARE(t.chips.size(), 1);
        QVERIFY(t.chips.first().warn);
        QCOMPARE(t.chips.first().text, QStringLiteral("Не е зададена вноската на фирмата за фонд „Трудова злополука и професионална "
                                                      "болест“ (ТРЗ › Ведомост › Вноска за ТЗПБ)."));
        QVERIFY(!timesheetView(view()).rows.isEmpty());
    }

    // The program's contribution rates start in 2026: the leave screen and
    // the personnel card of 2025 show the days and the provision, and the
    // contributions name the rate to enter.
    void leaveOfAYearBeforeTheRates()
    {
        const QDate december(2025, 12, 1);
        Table t = build(QStringLiteral("hr.lv"), chief, december);
        QCOMPARE(t.subtitle, QStringLiteral("към 31.12.2025 · провизията е за заработените и неползвани дни"));
        // Maria: 18 days for February to December; Petar: 13 carried from
        // 2024 and 20 due. A day is 2 200,00 over December's 20 working days.
        QCOMPARE(texts(t.rows.at(0)), (QStringList{QStringLiteral("Петър Напуснал"), "13", "20", "0", "33", Money{11000}.toString(),
                                                   Money{363000}.toString(), QStringLiteral("—")}));
        QCOMPARE(texts(t.rows.at(1)), (QStringList{QStringLiteral("Мария Иванова"), "0", "18", "0", "18", Money{11000}.toString(),
                                                   Money{198000}.toString(), QStringLiteral("—")}));
        QCOMPARE(t.rows.at(2).kind, QStringLiteral("total"));
        QCOMPARE(t.rows.at(2).cells.value(6).text, Money{561000}.toString());
        QCOMPARE(t.rows.at(2).cells.value(7).text, QStringLiteral("—"));
        QCOMPARE(t.chips.size(), 1);
        QCOMPARE(t.chips.first().text, QStringLiteral("Осигуровките върху провизията не са изчислени: няма законов параметър "
                                                      "„Осигуровки за сметка на работодателя без ТЗПБ, %“ към 31.12.2025 "
                                                      "(Файл › Настройки › Законови параметри)."));

        t = build(QStringLiteral("hr.f:%1").arg(gone), chief, december);
        bool shown = false;
        for (const Row &row : t.rows) {
            if (row.cells.value(0).text == QStringLiteral("Платен отпуск")) {
                QCOMPARE(row.cells.value(1).text, QStringLiteral("пренесен 13 · полагаем 20 · ползван 0 · остатък 33 дни"));
                shown = true;
            }
        }
        QVERIFY(shown);
    }

    void forms()
    {
        const forms::FormContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
        QVariantMap form = forms::formFor(ctx, QStringLiteral("employee:new"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Нов служител"));
        QCOMPARE(fieldKeys(form), (QStringList{"name", "egn", "position", "contract", "salary", "hours", "hired", "left", "iban"}));
        QCOMPARE(fieldOf(form, QStringLiteral("hired")).value(QStringLiteral("value")).toString(), QStringLiteral("01.03.2026"));
        form = forms::formFor(ctx, QStringLiteral("employee:0%1").arg(maria));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Нов служител"));
        form = forms::formFor(ctx, QStringLiteral("empfile:%1").arg(civil));
        QCOMPARE(fieldOf(form, QStringLiteral("profile")).value(QStringLiteral("value")).toString(), QStringLiteral("T3"));
        for (const QVariant &o : fieldOf(form, QStringLiteral("profile")).value(QStringLiteral("options")).toList())
            QVERIFY(o.toMap().value(QStringLiteral("value")).toString() != QLatin1String("CIV"));
        form = forms::formFor(ctx, QStringLiteral("agreement:x"));
        QCOMPARE(form.value(QStringLiteral("subtitle")).toString(), QStringLiteral("служителят вече не съществува"));
        form = forms::formFor(ctx, QStringLiteral("absence:%1").arg(gone));
        QCOMPARE(fieldOf(form, QStringLiteral("employee")).value(QStringLiteral("value")).toString(), QString::number(gone));
        QCOMPARE(fieldOf(form, QStringLiteral("employee")).value(QStringLiteral("options")).toList().size(), 2);
        QCOMPARE(fieldOf(form, QStringLiteral("from")).value(QStringLiteral("value")).toString(), QStringLiteral("17.03.2026"));
        form = forms::formFor(ctx, QStringLiteral("payentry:new"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Запис за 03.2026"));
        form = forms::formFor(ctx, QStringLiteral("insprofile:T3"));
        QCOMPARE(fieldOf(form, QStringLiteral("employee")).value(QStringLiteral("value")).toString(), QStringLiteral("13,78"));
        form = forms::formFor(ctx, QStringLiteral("tzpb:edit"));
        QCOMPARE(fieldOf(form, QStringLiteral("rate")).value(QStringLiteral("value")).toString(), QStringLiteral("0,9"));
        QVERIFY(forms::formKindBuilt(QStringLiteral("payelement")));
        // Personal numbers and accounts are shown only to those who may see the personnel.
        const forms::FormContext outsider{*db, nobody, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
        form = forms::formFor(outsider, QStringLiteral("employee:%1").arg(maria));
        QVERIFY(fieldKeys(form).isEmpty());
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Няма достъп"));
    }

    void submissions()
    {
        QString password;
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 4, 1), QString(), password};
        QVariantMap answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("employee:new")),
                                               {{"name", "Нов Човек"}, {"salary", ""}, {"hired", "01.04.2026"}});
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Невалидна заплата."));
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("employee:new")),
                                   {{"name", "Нов Човек"}, {"salary", "1 500,00"}, {"hired", "1.4.2026"}, {"left", ""}});
        QVERIFY(answer.value(QStringLiteral("ok")).toBool());
        QCOMPARE(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Служителят Нов Човек е записан."));
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("empfile:%1").arg(maria)),
                                   {{"kind", "labour"}, {"profile", "T2"}, {"leave", ""}, {"hours", "8"}, {"centre", "0"}});
        QCOMPARE(answer.value(QStringLiteral("error")).toString(),
                 QStringLiteral("Платеният годишен отпуск е не по-малко от 20 работни дни (КТ, чл. 155, ал. 4)."));
        // The earlier service in years, months and days: 7 years 6 months
        // is kept as 7,5 years; a 12th month is refused.
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("empfile:%1").arg(maria)),
                                   {{"kind", "labour"}, {"profile", "T3"}, {"leave", "20"}, {"hours", "8"}, {"centre", "0"},
                                    {"seniorityYears", "7"}, {"seniorityMonths", "12"}, {"seniorityDays", ""}});
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Стажът е в години, месеци (до 11) и дни (до 29)."));
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("empfile:%1").arg(maria)),
                                   {{"kind", "labour"}, {"profile", "T3"}, {"leave", "20"}, {"hours", "8"}, {"centre", "0"},
                                    {"seniorityYears", "7"}, {"seniorityMonths", "6"}, {"seniorityDays", ""}});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QCOMPARE(db->scalar(QStringLiteral("SELECT seniority_micros FROM employees WHERE id = ?"), {maria}).toLongLong(), 7500000);
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("absence:new")),
                                   {{"employee", QString::number(maria)}, {"what", "sick"}, {"from", "06.04.2026"}, {"to", "07.04.2026"}});
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QStringLiteral("hr.ab"));
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("payentry:new")),
                                   {{"employee", QString::number(maria)}, {"element", "БОНУС"}, {"amount", "100"}});
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QStringLiteral("hr.pe"));
        QCOMPARE(HrService(*db, chief).entries(2026, 4).size(), 1);
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("insprofile:new")),
                                   {{"code", "МП"}, {"name", "Моряци"}, {"employee", "abc"}, {"employer", "1"}, {"from", "01.01.2026"}});
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Вноските са числа в проценти."));
        answer = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("tzpb:edit")), {{"rate", "0,5"}});
        QVERIFY(answer.value(QStringLiteral("ok")).toBool());
        forms::SubmitContext auditing{*db, auditor, QStringLiteral("Тест ООД"), QDate(2026, 4, 1), QString(), password};
        answer = forms::submitForm(auditing, forms::FormKey::split(QStringLiteral("absence:%1").arg(maria)),
                                   {{"employee", QString::number(maria)}, {"what", "sick"}, {"from", "08.04.2026"}, {"to", "08.04.2026"}});
        QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
    }

    // The civil contractor insured on another basis: the mark is set on the
    // personnel file, kept only with the file, and makes a fee below the
    // minimum wage bear contributions.
    void insuredElsewhereThroughThePersonnelFile()
    {
        db->exec(QStringLiteral("UPDATE employees SET salary_cents = 50000 WHERE id = ?"), {civil});
        QString password;
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        const forms::FormContext formCtx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
        const QString key = QStringLiteral("empfile:%1").arg(civil);
        QCOMPARE(fieldOf(forms::formFor(formCtx, key), QStringLiteral("insuredElsewhere")).value(QStringLiteral("value")).toBool(),
                 false);
        const auto insurable = [&] { return PayrollService(*db, chief).calculate(2026, 3).lines; };
        const auto lineOf = [&](const QList<PayrollLine> &lines) {
            for (const PayrollLine &l : lines)
                if (l.employeeId == civil)
                    return l;
            return PayrollLine{};
        };
        QCOMPARE(lineOf(insurable()).employee.cents, 0);

        // A file the service refuses keeps the mark as it was.
        QVariantMap answer = forms::submitForm(
            ctx, forms::FormKey::split(key),
            {{"kind", "civil"}, {"profile", "ZZ"}, {"leave", "20"}, {"hours", "8"}, {"centre", "0"}, {"insuredElsewhere", true}});
        QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
        QCOMPARE(db->scalar(QStringLiteral("SELECT insured_elsewhere FROM employees WHERE id = ?"), {civil}).toInt(), 0);

        answer = forms::submitForm(
            ctx, forms::FormKey::split(key),
            {{"kind", "civil"}, {"profile", "T3"}, {"leave", "20"}, {"hours", "8"}, {"centre", "0"}, {"insuredElsewhere", true}});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QCOMPARE(fieldOf(forms::formFor(formCtx, key), QStringLiteral("insuredElsewhere")).value(QStringLiteral("value")).toBool(),
                 true);
        // 500,00 less 25 % is 375,00; the person's 11,98 % of it.
        QCOMPARE(lineOf(insurable()).insurable.cents, 37500);
        QCOMPARE(lineOf(insurable()).employee.cents, 4493);

        answer = forms::submitForm(
            ctx, forms::FormKey::split(key),
            {{"kind", "civil"}, {"profile", "T3"}, {"leave", "20"}, {"hours", "8"}, {"centre", "0"}, {"insuredElsewhere", false}});
        QVERIFY(answer.value(QStringLiteral("ok")).toBool());
        QCOMPARE(lineOf(insurable()).employee.cents, 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE '%на друго основание%'")).toInt(), 2);
    }
};

} // namespace

BRINMARK_TEST(TstPersonnelViews)
#include "tst_personnel_views.moc"
