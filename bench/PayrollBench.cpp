#include "PayrollBench.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/payroll/PayrollService.h"

#include <QDir>
#include <QFile>

namespace tolmo::bench {

namespace {

// 500 people hired over 2023 and 2024, a fifth of them second category; in
// March 2026 a week of leave or of sickness for every tenth, a bonus and a
// deduction entry for every one.
void buildPayrollCompany(const Database &db)
{
    Transaction tx(db);
    // Garnishments are owed to other creditors.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) SELECT '499', 'Други кредитори', kind "
                           "FROM accounts WHERE code = '421'"));
    db.exec(QStringLiteral("INSERT OR IGNORE INTO pay_elements (code, name, kind, calc, account) "
                           "VALUES ('ЗАПОР', 'Запор', 'deduction', 'fixed', '499')"));
    const KeptStatement employee(db, QStringLiteral("INSERT INTO employees (name, position, hired_on, salary_cents, iban, "
                                                    "insurance_profile) VALUES (?, 'Оператор', ?, ?, 'BG80BNBG96611020345678', ?)"));
    const KeptStatement absence(db, QStringLiteral("INSERT INTO absences (employee_id, kind, from_date, to_date) VALUES (?, ?, ?, ?)"));
    const KeptStatement entries(db, QStringLiteral("INSERT INTO pay_entries (employee_id, year, month, element_code, amount_cents) "
                                                   "VALUES (?, 2026, 3, 'БОНУС', 5000), (?, 2026, 3, 'ЗАПОР', 2000)"));
    for (int i = 0; i < 500; ++i) {
        const QDate hired = QDate(2023, 1, 2).addDays(i * 700 / 500);
        employee.exec({QStringLiteral("Служител %1").arg(i + 1, 3, 10, QLatin1Char('0')), isoDate(hired), 150000 + i * 500,
                 i % 5 == 0 ? QStringLiteral("T2") : QStringLiteral("T3")});
        const qint64 id = i + 1;
        if (i % 10 == 3)
            absence.exec({id, QStringLiteral("paid_leave"), QStringLiteral("2026-03-09"), QStringLiteral("2026-03-13")});
        if (i % 10 == 7)
            absence.exec({id, QStringLiteral("sick"), QStringLiteral("2026-03-16"), QStringLiteral("2026-03-20")});
        entries.exec({id, id});
    }
    tx.commit();
}

} // namespace

std::vector<Figure> payrollFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("payroll.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Заплати ООД");
    info.eik = QStringLiteral("123456786");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, access::System);
    buildPayrollCompany(*db);
    const PayrollService service(*db, access::System);

    int lines = 0;
    const double calculation = medianMs(5, [&] { lines = int(service.calculate(2026, 3).lines.size()); });
    QString problem = created.error;
    const double prepare = medianMs(3, [&] {
        const IdResult r = service.prepare(2026, 3);
        if (!r.ok())
            problem = r.error;
    });
    const double stored = medianMs(5, [&] { lines = int(service.payroll(2026, 3).lines.size()); });
    const QString failed = problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem;
    return {
        {QStringLiteral("payroll of a month calculated, 500 employees"), calculation, QStringLiteral("ms"),
         QStringLiteral("median of 5; %1 lines with leave, sickness and pay entries; goal: under 2 s").arg(lines)},
        {QStringLiteral("payroll of a month stored as its draft ВЗ, 500 employees"), prepare, QStringLiteral("ms"),
         QStringLiteral("median of 3; calculation, entry lines and 500 stored lines, replacing the draft; goal: under 2 s%1")
             .arg(failed)},
        {QStringLiteral("stored payroll of a month read back"), stored, QStringLiteral("ms"),
         QStringLiteral("median of 5; %1 stored lines, not calculated again").arg(lines)},
    };
}

} // namespace tolmo::bench
