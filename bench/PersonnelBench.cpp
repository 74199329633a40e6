#include "PersonnelBench.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "views/payroll/PayrollViews.h"

#include <QDir>
#include <QFile>

namespace tolmo::bench {

namespace {

// 500 people hired over 2023 and 2024; in each of 2024 to 2026 two weeks of
// paid leave, a week of sickness, a day of unpaid leave, and a pay entry a month.
void buildPersonnel(const Database &db)
{
    Transaction tx(db);
    const KeptStatement employee(db, QStringLiteral("INSERT INTO employees (name, egn, position, hired_on, salary_cents, iban, "
                                                    "insurance_profile) VALUES (?, NULL, ?, ?, ?, 'BG80BNBG96611020345678', ?)"));
    const KeptStatement absence(db, QStringLiteral("INSERT INTO absences (employee_id, kind, from_date, to_date) VALUES (?, ?, ?, ?)"));
    const KeptStatement entry(db, QStringLiteral("INSERT INTO pay_entries (employee_id, year, month, element_code, amount_cents) "
                                                 "VALUES (?, ?, ?, 'БОНУС', 5000)"));
    for (int i = 0; i < 500; ++i) {
        const QDate hired = QDate(2023, 1, 2).addDays(i * 700 / 500);
        employee.exec({QStringLiteral("Служител %1").arg(i + 1, 3, 10, QLatin1Char('0')), QStringLiteral("Оператор"), isoDate(hired),
                 150000 + i * 100, i % 5 == 0 ? QStringLiteral("T2") : QStringLiteral("T3")});
        const qint64 id = i + 1;
        for (int year = 2024; year <= 2026; ++year) {
            const QDate leave = QDate(year, 2 + i % 9, 1 + i % 20);
            const QDate sick = QDate(year, 1 + (i + 3) % 12, 2 + i % 25);
            const QDate unpaid = QDate(year, 12, 10 + i % 5);
            const QList<std::pair<QString, std::pair<QDate, QDate>>> spans{
                {QStringLiteral("paid_leave"), {leave, leave.addDays(13)}},
                {QStringLiteral("sick"), {sick.addDays(200), sick.addDays(206)}},
                {QStringLiteral("unpaid_leave"), {unpaid, unpaid}}};
            for (const auto &span : spans) {
                if (span.second.first < hired || span.second.second.year() != year)
                    continue;
                absence.exec({id, span.first, isoDate(span.second.first), isoDate(span.second.second)});
            }
            for (int month = 1; month <= 12; ++month)
                entry.exec({id, year, month});
        }
    }
    tx.commit();
}

} // namespace

std::vector<Figure> personnelFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("personnel.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    buildPersonnel(*db);
    const int absences = db->scalar(QStringLiteral("SELECT COUNT(*) FROM absences")).toInt();
    const int entries = db->scalar(QStringLiteral("SELECT COUNT(*) FROM pay_entries")).toInt();
    views::Context ctx{*db, access::System, QString(), QDate(2026, 3, 1), QDate(2026, 3, 20), QString(), QDate(), QDate(), false};
    int rows = 0;
    const double list = medianMs(5, [&] { rows = views::personnelView(ctx).rows.size(); });
    const QString listNote = QStringLiteral("median of 5; %1 rows, %2 absences and %3 pay entries in the file; goal: under 1 s")
                                 .arg(rows)
                                 .arg(absences)
                                 .arg(entries);
    const double sheet = medianMs(5, [&] { rows = views::timesheetView(ctx).rows.size(); });
    const QString sheetNote = QStringLiteral("median of 5; March 2026, %1 rows; goal: under 1 s").arg(rows);
    const double leave = medianMs(3, [&] { rows = views::leaveView(ctx).rows.size(); });
    return {
        {QStringLiteral("employees screen, 500 employees"), list, QStringLiteral("ms"), listNote},
        {QStringLiteral("timesheet of a month, 500 employees"), sheet, QStringLiteral("ms"), sheetNote},
        {QStringLiteral("leave balances of the year, 500 employees"), leave, QStringLiteral("ms"),
         QStringLiteral("median of 3; carried leave of three years; %1 rows").arg(rows)},
    };
}

} // namespace tolmo::bench
