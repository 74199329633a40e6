#include "services/automation/MonthEndService.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/assets/AssetService.h"
#include "services/currency/CurrencyService.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/PeriodService.h"
#include "services/common/CountText.h"

#include <QDate>


namespace tolmo {

namespace {

QDate monthEndLastDay(int year, int month)
{
    return QDate(year, month, 1).addMonths(1).addDays(-1);
}

QString monthEndDay(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// What the currency positions at a day say about revaluing them.
struct MonthEndFx {
    int unrated = 0;
    int differing = 0;
    Money total;
};

// A position without a rate blocks the step: its value would be a guess.
MonthEndFx monthEndPositions(const CurrencyService &service, const QDate &day)
{
    MonthEndFx fx;
    for (const FxPosition &position : service.positions(day)) {
        if (!position.rate) {
            ++fx.unrated;
        } else if (position.value != position.book) {
            ++fx.differing;
            const Money difference = position.value - position.book;
            fx.total += difference.cents < 0 ? -difference : difference;
        }
    }
    return fx;
}

} // namespace

MonthEndService::MonthEndService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<MonthEndStep> MonthEndService::steps(int year, int month) const
{
    const QDate lastDay = monthEndLastDay(year, month);
    const bool closed = PeriodService(db, user).isClosed(lastDay);
    QList<MonthEndStep> list;

    {
        const AssetService assets(db, user);
        MonthEndStep step{QStringLiteral("depreciation"), QStringLiteral("Амортизации"), QString(), QString(), 0,
                          QStringLiteral("fa.p")};
        step.documentId = assets.documentFor(year, month);
        const bool booked = !assets.bookedDocuments(year, month).isEmpty();
        if (step.documentId != 0 && !booked) {
            step.state = QStringLiteral("pending");
            step.detail = QStringLiteral("ордерът е в чернова");
        } else {
            // What the run would book: the whole month, or in a booked one
            // the assets entered after it; tax depreciation alone counts too,
            // or its months would never reach the corporate tax.
            Money sum;
            int count = 0;
            const QList<MonthDue> due = assets.dueIn(year, month);
            for (const MonthDue &asset : due) {
                sum += asset.amount;
                count += asset.amount.cents > 0 ? 1 : 0;
            }
            if (due.isEmpty()) {
                step.state = booked ? QStringLiteral("done") : QStringLiteral("none");
                step.detail = booked ? QStringLiteral("начислени") : QStringLiteral("няма активи за амортизиране");
            } else {
                step.state = QStringLiteral("pending");
                step.detail = count > 0 ? QStringLiteral("%1 EUR за %2")
                                              .arg(sum.toString(),
                                                   countText(count, QStringLiteral("актив"), QStringLiteral("актива")))
                                        : QStringLiteral("данъчни амортизации за %1")
                                              .arg(countText(due.size(), QStringLiteral("актив"),
                                                             QStringLiteral("актива")));
                if (booked)
                    step.detail = QStringLiteral("още ") + step.detail;
            }
        }
        list.append(step);
    }

    {
        MonthEndStep step{QStringLiteral("deferrals"), QStringLiteral("Разсрочени разходи и приходи"), QString(),
                          QString(), 0, QStringLiteral("fs.df")};
        const int parts = DeferralService(db, user).pending(year, month);
        if (parts > 0) {
            step.state = QStringLiteral("pending");
            step.detail = countText(parts, QStringLiteral("част"), QStringLiteral("части")) + QStringLiteral(" за признаване");
        } else if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM deferrals)")).toInt() != 0) {
            step.state = QStringLiteral("done");
            step.detail = QStringLiteral("признати до месеца");
        } else {
            step.state = QStringLiteral("none");
            step.detail = QStringLiteral("няма разсрочвания");
        }
        list.append(step);
    }

    {
        const LoanService loans(db, user);
        MonthEndStep step{QStringLiteral("interest"), QStringLiteral("Лихви по кредити, лизинги и депозити"), QString(),
                          QString(), 0, QStringLiteral("bank.ln")};
        step.documentId = loans.interestDocument(year, month);
        Money sum;
        QList<qint64> contracts;
        for (const LoanInterestPart &part : loans.interestDue(year, month)) {
            sum += part.amount;
            if (!contracts.contains(part.loanId))
                contracts.append(part.loanId);
        }
        if (!contracts.isEmpty()) {
            step.state = QStringLiteral("pending");
            step.detail = QStringLiteral("%1 EUR по %2")
                              .arg(sum.toString(), countText(contracts.size(), QStringLiteral("договор"),
                                                             QStringLiteral("договора")));
        } else if (step.documentId != 0) {
            step.state = QStringLiteral("done");
            step.detail = QStringLiteral("начислени");
        } else {
            step.state = QStringLiteral("none");
            step.detail = loans.list(true).isEmpty() ? QStringLiteral("няма кредити, лизинги и депозити")
                                                     : QStringLiteral("няма лихва за начисляване");
        }
        list.append(step);
    }

    {
        const TemplateService templates(db, user);
        MonthEndStep step{QStringLiteral("recurring"), QStringLiteral("Периодични операции"), QString(), QString(), 0,
                          QStringLiteral("nom.t")};
        const int waiting = templates.pendingRecurring(year, month);
        bool anyMonthly = false;
        if (waiting == 0) {
            for (const DocTemplate &t : templates.templates(true))
                anyMonthly = anyMonthly || t.monthly;
        }
        if (waiting > 0) {
            step.state = QStringLiteral("pending");
            step.detail = countText(waiting, QStringLiteral("шаблон чака"), QStringLiteral("шаблона чакат"))
                          + QStringLiteral(" документ за месеца");
        } else if (anyMonthly) {
            step.state = QStringLiteral("done");
            step.detail = QStringLiteral("документите за месеца са създадени");
        } else {
            step.state = QStringLiteral("none");
            step.detail = QStringLiteral("няма месечни шаблони");
        }
        list.append(step);
    }

    {
        MonthEndStep step{QStringLiteral("revaluation"), QStringLiteral("Преоценка на валутните позиции"), QString(),
                          QString(), 0, QStringLiteral("rep.fx")};
        const MonthEndFx fx = monthEndPositions(CurrencyService(db, user), lastDay);
        step.documentId =
            db.scalar(QStringLiteral("SELECT r.document_id FROM fx_revaluation_runs r JOIN documents d ON d.id = r.document_id "
                                     "WHERE r.as_of = ? AND d.storno_of IS NULL "
                                     "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                                     "ORDER BY r.document_id LIMIT 1"),
                      {isoDate(lastDay)})
                .toLongLong();
        if (fx.unrated > 0) {
            step.state = QStringLiteral("blocked");
            step.detail = QStringLiteral("няма курс към %1 за %2")
                              .arg(monthEndDay(lastDay), countText(fx.unrated, QStringLiteral("позиция"), QStringLiteral("позиции")));
        } else if (fx.differing > 0) {
            step.state = QStringLiteral("pending");
            step.detail =
                QStringLiteral("%1 с курсови разлики общо %2 EUR")
                    .arg(countText(fx.differing, QStringLiteral("позиция"), QStringLiteral("позиции")), fx.total.toString());
        } else if (step.documentId > 0) {
            step.state = QStringLiteral("done");
            step.detail = QStringLiteral("направена към %1").arg(monthEndDay(lastDay));
        } else {
            step.state = QStringLiteral("none");
            step.detail = QStringLiteral("няма позиции във валута");
        }
        list.append(step);
    }

    if (closed) {
        for (MonthEndStep &step : list) {
            if (step.state == QLatin1String("pending")) {
                step.state = QStringLiteral("blocked");
                step.detail += QStringLiteral(" · периодът е приключен");
            }
        }
    }
    return list;
}

int MonthEndService::pending(int year, int month) const
{
    int count = 0;
    for (const MonthEndStep &step : steps(year, month))
        count += step.state == QLatin1String("pending") ? 1 : 0;
    return count;
}

IdResult MonthEndService::run(int year, int month, bool post, QStringList *lines) const
{
    if (month < 1 || month > 12 || !QDate(year, month, 1).isValid())
        return IdResult::failure(QStringLiteral("Невалиден месец."));
    try {
        const QDate lastDay = monthEndLastDay(year, month);
        const QString label = periodLabel(year, month);
        if (PeriodService(db, user).isClosed(lastDay))
            return IdResult::failure(QStringLiteral("Период %1 е приключен.").arg(label));

        int done = 0;
        QStringList failures;
        for (const MonthEndStep &step : steps(year, month)) {
            if (step.state != QLatin1String("pending"))
                continue;
            QString error;
            if (step.key == QLatin1String("depreciation")) {
                error = AssetService(db, user).accrue(year, month, post).error;
            } else if (step.key == QLatin1String("deferrals")) {
                error = DeferralService(db, user).run(year, month, post).error;
            } else if (step.key == QLatin1String("interest")) {
                error = LoanService(db, user).accrueInterest(year, month, post).error;
            } else if (step.key == QLatin1String("recurring")) {
                QString given;
                if (TemplateService(db, user).runRecurring(year, month, &given).isEmpty())
                    error = given.isEmpty() ? QStringLiteral("Няма създадени документи.") : given;
            } else if (step.key == QLatin1String("revaluation")) {
                error = CurrencyService(db, user).revalue(lastDay, post).error;
            }
            const QString line = error.isEmpty() ? QStringLiteral("%1: готово").arg(step.title)
                                                 : QStringLiteral("%1: %2").arg(step.title, error);
            if (error.isEmpty())
                ++done;
            else
                failures << line;
            if (lines)
                lines->append(line);
        }

        if (done == 0 && !failures.isEmpty())
            return IdResult::failure(failures.join(QLatin1Char(' ')));
        if (done == 0)
            return IdResult::failure(QStringLiteral("Няма чакащи месечни процедури за %1.").arg(label));
        if (!failures.isEmpty() && lines)
            lines->append(QStringLiteral("Не са направени: %1").arg(failures.size()));
        return IdResult::success(done);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
