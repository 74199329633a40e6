#include "services/automation/NotificationService.h"

#include "data/Database.h"
#include "services/automation/MonthEndService.h"
#include "services/common/Access.h"
#include "services/deferrals/LoanService.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/payroll/DeclarationService.h"
#include "services/sales/ReceivablesService.h"
#include "services/vat/VatService.h"
#include "services/common/CountText.h"

#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

// "2 фактури за 1 100,00 EUR", and an opening balance that no invoice
// details named as what it is: "1 фактура и 1 начално салдо за 1 300,00 EUR".
QString dueText(const DueTotal &due)
{
    QStringList parts;
    if (const int invoices = due.count - due.balances; invoices > 0)
        parts << countText(invoices, QStringLiteral("фактура"), QStringLiteral("фактури"));
    if (due.balances > 0)
        parts << countText(due.balances, QStringLiteral("начално салдо"), QStringLiteral("начални салда"));
    return QStringLiteral("%1 за %2 EUR").arg(parts.join(QStringLiteral(" и ")), due.rest.toString());
}

} // namespace

NotificationService::NotificationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<Notice> NotificationService::notices(const QDate &date, int horizonDays) const
{
    QList<Notice> list;
    const QDate horizon = date.addDays(horizonDays);
    const QDate monthStart(date.year(), date.month(), 1);

    // The user's reminders, overdue ones included.
    QSqlQuery reminders = db.exec(QStringLiteral("SELECT id, due_on, text FROM reminders WHERE done = 0 "
                                                 "ORDER BY due_on, id"));
    while (reminders.next()) {
        const QDate due = fromIsoDate(reminders.value(1).toString());
        if (!due.isValid() || due > horizon)
            continue;
        Notice notice;
        notice.kind = QStringLiteral("reminder");
        notice.title = reminders.value(2).toString();
        notice.text = due < date ? QStringLiteral("срокът е минал") : QStringLiteral("напомняне");
        notice.date = due;
        notice.level = due > date ? QStringLiteral("info") : QStringLiteral("warn");
        notice.page = QStringLiteral("file.nt");
        notice.id = reminders.value(0).toLongLong();
        list.append(notice);
    }

    // Tax deadlines up to the horizon.
    for (const TaxDeadline &deadline : VatService(db, user).calendar(date, 1)) {
        if (deadline.date < date || deadline.date > horizon)
            continue;
        list.append({QStringLiteral("tax"), deadline.title, deadline.period, deadline.date,
                     date.daysTo(deadline.date) > 3 ? QStringLiteral("info") : QStringLiteral("warn"),
                     QStringLiteral("vat.c"), 0});
    }

    // Invoices past their due date, and payables falling due within a week:
    // one read of the items due by then, never of every item.
    {
        // Due on a day off, an invoice is payable on the next working day
        // (ЗЗД, чл. 72): it is late only after that, as its interest counts.
        const QDate week = date.addDays(7);
        const QDate lateBefore = ReceivablesService(db, user).paymentDays(date).lateBefore(date);
        // An invoice paid by a bank line that names no invoice is not due:
        // what partners owe is read as the ageing reads it.
        const DueTotals due =
            ReceivablesService(db, user).dueNet(date, week, SettlementService(db).dueTotals(lateBefore, week));
        if (due.receivableBefore.count > 0) {
            list.append({QStringLiteral("receivable"), QStringLiteral("Просрочени вземания"),
                         dueText(due.receivableBefore),
                         QDate(), QStringLiteral("warn"), QStringLiteral("sales.rec"), 0});
        }
        if (due.payableBefore.count > 0) {
            list.append({QStringLiteral("payable"), QStringLiteral("Просрочени задължения"),
                         dueText(due.payableBefore),
                         QDate(), QStringLiteral("warn"), QStringLiteral("buy.pay"), 0});
        }
        if (due.payableFrom.count > 0) {
            list.append({QStringLiteral("payable"), QStringLiteral("Задължения с падеж до седем дни"),
                         dueText(due.payableFrom),
                         week, QStringLiteral("info"), QStringLiteral("buy.pay"), 0});
        }
    }

    // Receivables paid since their impairment: the allowance waits to be
    // released, and its income is no tax income (ЗКПО, чл. 34, ал. 2).
    {
        const QList<ReleasableImpairment> released = ReceivablesService(db, user).releasableImpairments();
        if (!released.isEmpty()) {
            Money total;
            for (const ReleasableImpairment &r : released)
                total += r.allowance;
            list.append({QStringLiteral("impairment"), QStringLiteral("Платени обезценени вземания"),
                         QStringLiteral("%1 с обезценка %2 EUR за възстановяване")
                             .arg(countText(released.size(), QStringLiteral("фактура"), QStringLiteral("фактури")),
                                  total.toString()),
                         QDate(), QStringLiteral("warn"), QStringLiteral("sales.rec"), 0});
        }
    }

    // Drafts left for more than a week.
    const int oldDrafts = db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' "
                                                   "AND substr(created_at, 1, 10) < ?"),
                                    {isoDate(date.addDays(-7))})
                              .toInt();
    if (oldDrafts > 0) {
        list.append({QStringLiteral("drafts"), QStringLiteral("Чернови от повече от седмица"),
                     forCount(oldDrafts, QStringLiteral("1 документ чака осчетоводяване"),
                              QStringLiteral("%1 документа чакат осчетоводяване").arg(oldDrafts)), QDate(),
                     QStringLiteral("warn"), QStringLiteral("ops.j"), 0});
    }

    // An accounting period of an earlier month still open.
    const Period period = PeriodService(db, user).currentPeriod(date);
    if (period.year >= 1) {
        const QDate first(period.year, period.month, 1);
        if (first.isValid() && first < monthStart && !period.closed) {
            QString level = QStringLiteral("warn");
            if (first >= monthStart.addMonths(-1))
                level = date.day() > 14 ? QStringLiteral("warn") : QStringLiteral("info");
            list.append({QStringLiteral("period"), QStringLiteral("Период %1 не е приключен").arg(periodLabel(period.year, period.month)),
                         QStringLiteral("контролен списък преди заключване"), QDate(), level, QStringLiteral("fs.c"), 0});
        }
        if (first.isValid() && first < monthStart) {
            const int waiting = MonthEndService(db, user).pending(period.year, period.month);
            if (waiting > 0) {
                list.append({QStringLiteral("month"),
                             QStringLiteral("Месечни процедури за %1").arg(periodLabel(period.year, period.month)),
                             QStringLiteral("%1 чакат изпълнение").arg(waiting), QDate(), QStringLiteral("warn"),
                             QStringLiteral("fs.me"), 0});
            }
        }
    }

    // Payroll posted for last month without its declaration files.
    {
        const QDate previous = monthStart.addMonths(-1);
        const bool payroll =
            // The month's documents are many and its payrolls few: the index
            // that holds the type finds them without reading each document.
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d INDEXED BY documents_cover_type "
                                     "WHERE d.type_code = 'ВЗ' "
                                     "AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND d.storno_of IS NULL "
                                     "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id))"),
                      {isoDate(previous), isoDate(monthStart.addDays(-1))})
                .toInt()
            != 0;
        const std::optional<DeclarationFile> filed =
            payroll ? DeclarationService(db, user).lastFile(QStringLiteral("D1"), previous.year(), previous.month()) : std::nullopt;
        if (payroll && (!filed || filed->outdated)) {
            const QDate due(monthStart.year(), monthStart.month(), 25);
            list.append({QStringLiteral("payroll"),
                         QStringLiteral("Декларации образец № 1 и № 6 за %1").arg(periodLabel(previous.year(), previous.month())),
                         filed ? QStringLiteral("ведомостта е променена след подаването им")
                               : QStringLiteral("файловете за НАП още не са създадени"),
                         due,
                         date.daysTo(due) < 6 ? QStringLiteral("warn") : QStringLiteral("info"), QStringLiteral("hr.d"),
                         0});
        }
    }

    // Employment records still to be sent.
    {
        const QList<EmploymentRecord> records = DeclarationService(db, user).employmentRecords(true);
        if (!records.isEmpty()) {
            const auto overdue = std::count_if(records.begin(), records.end(), [&](const EmploymentRecord &r) {
                return r.due.isValid() && r.due < date;
            });
            list.append({QStringLiteral("records"), QStringLiteral("Трудови записи за подаване"),
                         countText(records.size(), QStringLiteral("запис"), QStringLiteral("записа"))
                             + (overdue == 0                      ? QString()
                                    : records.size() == 1 ? QStringLiteral(", с изтекъл срок")
                                                          : QStringLiteral(", от тях %1 с изтекъл срок").arg(overdue)),
                         QDate(), overdue > 0 ? QStringLiteral("danger") : QStringLiteral("warn"),
                         QStringLiteral("hr.etz"), 0});
        }
    }

    // Loan instalments due within a week or already late.
    {
        const QList<LoanInstalment> instalments = LoanService(db, user).dueBy(date.addDays(7));
        if (!instalments.isEmpty()) {
            Money sum;
            QDate earliest;
            for (const LoanInstalment &instalment : instalments) {
                sum += instalment.principal + instalment.interest;
                if (!earliest.isValid() || instalment.due < earliest)
                    earliest = instalment.due;
            }
            list.append({QStringLiteral("loan"), QStringLiteral("Вноски по кредити и лизинги"),
                         QStringLiteral("%1 за %2 EUR")
                             .arg(countText(instalments.size(), QStringLiteral("вноска"), QStringLiteral("вноски")),
                                  sum.toString()), earliest,
                         earliest < date ? QStringLiteral("warn") : QStringLiteral("info"), QStringLiteral("bank.ln"),
                         0});
        }
    }

    // Payments to the budget not yet in a bank file.
    const int budget = db.scalar(QStringLiteral("SELECT COUNT(*) FROM budget_payments WHERE exported_at IS NULL")).toInt();
    if (budget > 0) {
        list.append({QStringLiteral("budget"), QStringLiteral("Плащания към бюджета, които чакат файл за банката"),
                     countText(budget, QStringLiteral("превод"), QStringLiteral("превода")), QDate(), QStringLiteral("info"),
                     QStringLiteral("bank.bp"), 0});
    }

    const auto rank = [](const QString &level) {
        if (level == QLatin1String("danger"))
            return 0;
        if (level == QLatin1String("warn"))
            return 1;
        return 2;
    };
    std::stable_sort(list.begin(), list.end(), [&](const Notice &a, const Notice &b) {
        if (rank(a.level) != rank(b.level))
            return rank(a.level) < rank(b.level);
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date.isValid() && a.date < b.date;
    });
    return list;
}

int NotificationService::count(const QDate &date) const
{
    const QList<Notice> list = notices(date, 10);
    return int(std::count_if(list.begin(), list.end(),
                             [](const Notice &n) { return n.level != QLatin1String("info"); }));
}

// The company's reminders, open ones first.
QList<Reminder> NotificationService::reminders(bool includeDone) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, due_on, text, done, COALESCE(created_by, '') FROM reminders %1 "
                                         "ORDER BY done, due_on, id")
                              .arg(includeDone ? QString() : QStringLiteral("WHERE done = 0")));
    QList<Reminder> list;
    while (q.next()) {
        list.append(Reminder{q.value(0).toLongLong(), fromIsoDate(q.value(1).toString()), q.value(2).toString(),
                             q.value(3).toInt() != 0, q.value(4).toString()});
    }
    return list;
}

// Reminders are the user's own notes: they need no right and leave no audit
// entry, so an auditor keeps them as well. They do need somebody signed in
// and a file that may be written.
QString NotificationService::noteRefusal() const
{
    if (db.readOnly)
        return QStringLiteral("Фирмата е отворена само за преглед: файлът ѝ е само за четене.");
    if (access::rightsOfUser(db, user).isEmpty())
        return QStringLiteral("Няма влязъл потребител.");
    return QString();
}

IdResult NotificationService::addReminder(const QDate &dueOn, const QString &text) const
{
    try {
        if (const QString refusal = noteRefusal(); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString simple = text.simplified();
        if (!dueOn.isValid() || simple.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете дата и за какво е напомнянето."));
        if (simple.size() > 200)
            return IdResult::failure(QStringLiteral("Напомнянето е до 200 знака."));
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO reminders (due_on, text, created_by) VALUES (?, ?, ?)"),
                              {isoDate(dueOn), simple, user});
        return IdResult::success(q.lastInsertId().toLongLong());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult NotificationService::setDone(qint64 id, bool done) const
{
    try {
        if (const QString refusal = noteRefusal(); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM reminders WHERE id = ?)"), {id}).toBool())
            return IdResult::failure(noSuchReminder());
        db.exec(QStringLiteral("UPDATE reminders SET done = ? WHERE id = ?"), {done ? 1 : 0, id});
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult NotificationService::removeReminder(qint64 id) const
{
    try {
        if (const QString refusal = noteRefusal(); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM reminders WHERE id = ?)"), {id}).toBool())
            return IdResult::failure(noSuchReminder());
        db.exec(QStringLiteral("DELETE FROM reminders WHERE id = ?"), {id});
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString NotificationService::noSuchReminder()
{
    // Another window may have removed it meanwhile: saying "done" would be untrue.
    return QStringLiteral("Напомнянето не съществува.");
}

} // namespace tolmo
