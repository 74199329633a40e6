/*
 * Times how long the two payroll declarations of one month take to build for a company of 500
 * people. It makes a fresh company file, writes the settings, one posted payroll document and a
 * pay line per employee straight into the tables in one transaction, then runs DeclarationService
 * on them. The filling is not timed. If the company cannot be created, the result is one figure
 * with the failure in its note in place of the measurements.
 */
#include "DeclarationBench.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/payroll/DeclarationService.h"

#include <QDir>
#include <QFile>

namespace tolmo::bench {

namespace {

const QString declarationChief = QStringLiteral("Главна");
constexpr int declarationEmployees = 500;

} // namespace

std::vector<Figure> declarationFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("declarations.bmk"));
    // A file left by an earlier run would already hold a company and the rows with fixed ids
    // written below.
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Заплати ООД");
    info.eik = QStringLiteral("123456786");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, declarationChief);
    if (!created.ok())
        return {{QStringLiteral("declarations company"), 0, QStringLiteral("s"),
                 QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    {
        // 500 people on salaries of 1 000,00 to 3 495,00, as a posted March
        // stores them; the split by fund is read per person.
        Transaction tx(*db);
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payroll.tzpb_rate', '0.4'), ('payroll.kid', '6201'), "
                                "('payroll.activity_row', '5') ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        // The id is fixed at 1 because the pay lines below name document 1.
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, number, doc_date, status) VALUES (1, 'ВЗ', 'payroll', '1', "
                                "'2026-03-31', 'posted')"));
        const KeptStatement employee(*db, QStringLiteral("INSERT INTO employees (id, name, egn, hired_on, salary_cents, qual_group) "
                                                         "VALUES (?, ?, ?, ?, ?, 2)"));
        const KeptStatement payLine(*db, QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, "
                                                        "insurable_cents, employee_cents, tax_cents, net_cents, employer_cents, "
                                                        "working_days, worked_days, profile) VALUES (1, ?, ?, ?, ?, ?, ?, ?, 21, 21, 'T3')"));
        for (int i = 1; i <= declarationEmployees; ++i) {
            const qint64 gross = 100000 + 500 * i;
            // The insurable amount stops at 211164 cents: employee 222 has a gross of 211000 and
            // keeps it, employee 223 has 211500 and is cut to the cap.
            const qint64 insurable = std::min<qint64>(gross, 211164);
            // Integer division drops the fraction of a cent: employee 1 has a gross of 100500, own
            // part 13848, tax 8665, net 77987 and employer part 19014.
            const qint64 own = insurable * 1378 / 10000;
            const qint64 tax = (gross - own) / 10;
            employee.exec({i, QStringLiteral("Служител Петров Номер%1").arg(i), QStringLiteral("85%1").arg(i, 8, 10, QLatin1Char('0')),
                      QStringLiteral("2025-01-10"), gross});
            payLine.exec({i, gross, insurable, own, tax, gross - own - tax, insurable * 1892 / 10000});
        }
        tx.commit();
    }
    const DeclarationService service(*db, declarationChief);
    std::vector<Figure> figures;
    int records = 0;
    const double d1 = medianMs(3, [&] {
        QString error;
        records = 0;
        service.form1File(2026, 3, &error, &records);
    });
    figures.push_back({QStringLiteral("Declaration 1 file, 500 employees"), d1, QStringLiteral("ms"),
                       QStringLiteral("goal under 1 000 ms; %1 records").arg(records)});
    int groups = 0;
    const double d6 = medianMs(3, [&] {
        // The groups are worked out and written to the file inside one timed run, so the figure
        // covers both.
        const QList<Form6Group> list = service.form6(2026, 3);
        groups = int(list.size());
        service.form6File(list);
    });
    figures.push_back({QStringLiteral("Declaration 6 file, 500 employees"), d6, QStringLiteral("ms"),
                       QStringLiteral("goal under 1 000 ms; %1 groups").arg(groups)});
    return figures;
}

} // namespace tolmo::bench
