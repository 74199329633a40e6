#include "ScheduleBench.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "services/deferrals/Schedule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tolmo::bench {

namespace {

const QString scheduleChief = QStringLiteral("Главна");

void ensureScheduleAccount(const Database &db, const QString &code, const QString &kind)
{
    db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind, parent_code) VALUES (?, ?, ?, ?)"),
            {code, QStringLiteral("Сметка %1").arg(code), kind, code.left(1)});
}

} // namespace

std::vector<Figure> scheduleFigures(const QString &folder)
{
    std::vector<Figure> figures;
    const QString path = QDir(folder).filePath(QStringLiteral("schedules.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Графици ООД");
    info.eik = QStringLiteral("123456786");
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, scheduleChief);
    if (!created.ok())
        return {{QStringLiteral("schedules"), 0, QStringLiteral("ms"), QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    ensureScheduleAccount(*db, QStringLiteral("152"), QStringLiteral("passive"));
    ensureScheduleAccount(*db, QStringLiteral("622"), QStringLiteral("expense"));
    ensureScheduleAccount(*db, QStringLiteral("613"), QStringLiteral("expense"));
    ensureScheduleAccount(*db, QStringLiteral("614"), QStringLiteral("active"));

    const double pure = medianMs(21, [] {
        repaymentSchedule(Money{50000000}, Decimal{5500000}, QDate(2026, 1, 15), QDate(2026, 2, 15), 600,
                          RepaymentMethod::Annuity, DayBasis::Act365);
    });
    figures.push_back({QStringLiteral("loan schedule of 600 instalments, computed"), pure, QStringLiteral("ms"),
                       QStringLiteral("median of 21; annuity, act/365")});

    Loan loan;
    loan.name = QStringLiteral("Ипотека");
    loan.principal = Money{50000000};
    loan.rate = Decimal{5500000};
    loan.start = QDate(2026, 1, 15);
    loan.firstDue = QDate(2026, 2, 15);
    loan.instalments = 600;
    loan.principalAccount = QStringLiteral("152");
    loan.interestAccount = QStringLiteral("622");
    const LoanService loans(*db, scheduleChief);
    qint64 loanId = 0;
    bool saved = true;
    const double stored = medianMs(5, [&] {
        Loan next = loan;
        next.id = loanId;
        next.instalments = loanId == 0 ? 600 : (next.instalments == 600 ? 599 : 600);
        const IdResult r = loans.save(next);
        saved = saved && r.ok();
        loanId = r.id;
        loan.instalments = next.instalments;
    });
    figures.push_back({QStringLiteral("loan schedule of 600 instalments, saved"), stored, QStringLiteral("ms"),
                       QStringLiteral("median of 5; one transaction with its rows; goal: under 50 ms%1")
                           .arg(saved ? QString() : QStringLiteral("; SAVE FAILED"))});

    const DeferralService deferrals(*db, scheduleChief);
    {
        Transaction tx(*db);
        for (int i = 0; i < 1000; ++i) {
            Deferral d;
            d.name = QStringLiteral("Абонамент %1").arg(i + 1);
            d.total = Money{120000 + i};
            d.start = QDate(2026, 1, 1).addDays(i % 28);
            d.end = d.start.addYears(1).addDays(-1);
            d.byDays = i % 2 == 0;
            d.balanceAccount = QStringLiteral("614");
            d.resultAccount = QStringLiteral("613");
            deferrals.save(d);
        }
        tx.commit();
    }
    QElapsedTimer timer;
    timer.start();
    const IdResult run = deferrals.run(2026, 3, true);
    figures.push_back({QStringLiteral("deferral run of 1 000 deferrals"), double(timer.nsecsElapsed()) / 1e6,
                       QStringLiteral("ms"),
                       QStringLiteral("one run, posted; goal: under 2 s%1").arg(run.ok() ? QString() : QStringLiteral("; RUN FAILED: ") + run.error)});
    return figures;
}

} // namespace tolmo::bench
