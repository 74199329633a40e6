/*
 * Works out what each employee is to receive for a month's payroll and writes it as a SEPA
 * credit-transfer file. plan does the arithmetic from the payroll and the bookings on account 421:
 * net pay, less what was already paid for the month, plus or minus the yearly tax equalisation.
 * write calls plan, refuses if the payroll is not posted or an IBAN is missing, then hands the
 * transfers to the SEPA writer and saves the bytes. The plan's lists of names and notes reach the
 * caller only with a written file.
 */
#include "services/bank/SalaryFile.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/bank/CashAccountService.h"
#include "services/bank/SepaFile.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/Identifiers.h"
#include "services/payroll/PayrollService.h"
#include "services/common/CountText.h"

#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace tolmo {

SalaryFileService::SalaryFileService(const Database &database, QString userName) : db(database), user(std::move(userName))
{
}

// Only reads and does not check access. It also answers for a payroll that is not posted; posted
// tells the caller so, and write refuses on it.
SalaryFilePlan SalaryFileService::plan(int year, int month) const
{
    SalaryFilePlan result;
    const PayrollService payrolls(db, user);
    const Payroll current = payrolls.payroll(year, month);
    result.posted = current.posted;
    result.documentId = current.documentId;
    QHash<qint64, Employee> staff;
    for (const Employee &e : payrolls.employees())
        staff.insert(e.id, e);
    const QString label = PayrollService::monthLabel(year, month);
    // The month label without its dot, for use in payment ids: "03.2026" becomes "032026".
    QString digits = label;
    digits.remove(QLatin1Char('.'));
    // What each person was paid on 421 within a month, less what came back:
    // by the documents other than the month's payroll and the equalisation
    // of the year's tax, or by the equalisation alone.
    const auto paidWithin = [&](int y, int m, qint64 payrollId, bool equalised) {
        QHash<qint64, Money> out;
        const QDate first(y, m, 1);
        // The subquery must skip empty document ids: in SQL, NOT-found against a list holding NULL
        // yields NULL rather than 0, and ordinary payments would then drop out of the sum.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT e.employee_id, SUM(CASE WHEN e.debit_code LIKE '421%' THEN e.amount_cents ELSE 0 END) "
                           "- SUM(CASE WHEN e.credit_code LIKE '421%' THEN e.amount_cents ELSE 0 END) "
                           "FROM entries e JOIN documents d ON d.id = e.document_id "
                           "WHERE d.status = 'posted' AND d.storno_of IS NULL AND e.employee_id IS NOT NULL "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                           "AND d.id <> ? AND d.doc_date BETWEEN ? AND ? "
                           "AND (e.debit_code LIKE '421%' OR e.credit_code LIKE '421%') "
                           "AND (d.id IN (SELECT document_id FROM annual_tax WHERE document_id IS NOT NULL)) = ? "
                           "GROUP BY e.employee_id"),
            {payrollId, isoDate(first), isoDate(first.addMonths(1).addDays(-1)), equalised ? 1 : 0});
        while (q.next()) {
            if (q.value(1).toLongLong() != 0)
                out.insert(q.value(0).toLongLong(), Money{q.value(1).toLongLong()});
        }
        return out;
    };
    // The equalisation of the year's tax settles with the person on 421
    // (ЗДДФЛ, art. 49, para. 5 and 6): a refund (a credit) is owed to her
    // and a shortfall withheld, both with the next salary transfer after it
    // was booked, that of the month it is dated in. Its year is the one
    // before.
    QHash<qint64, Money> equalisation = paidWithin(year, month, 0, true);
    // Turns the sign from the company's side to the employee's: a refund booked as a credit of
    // 306.73 comes back as -306.73 and is kept as +306.73, to be added to the pay.
    for (auto it = equalisation.begin(); it != equalisation.end(); ++it)
        *it = Money{} - *it;
    // Prints the amount without its sign, since the wording already says whether the tax is
    // refunded or withheld.
    const auto equalisationText = [&](const QString &name, Money amount) {
        return amount.cents > 0 ? QStringLiteral("%1: %2 EUR възстановен данък от изравняването за %3 г.")
                                      .arg(name, amount.toString())
                                      .arg(year - 1)
                                : QStringLiteral("%1: %2 EUR удържан данък от изравняването за %3 г.")
                                      .arg(name, (Money{} - amount).toString())
                                      .arg(year - 1);
    };
    // An advance is not paid twice. The previous month's salary is paid in
    // this month as a rule: what a person was still owed of it is that
    // salary, not an advance of this month.
    QHash<qint64, Money> paid = paidWithin(year, month, current.documentId, false);
    {
        const QDate previousMonth = QDate(year, month, 1).addMonths(-1);
        const bool kept = payrolls.payrollDocument(previousMonth.year(), previousMonth.month()) > 0;
        const Payroll previous = kept ? payrolls.payroll(previousMonth.year(), previousMonth.month()) : Payroll{};
        if (previous.posted) {
            const QHash<qint64, Money> advanced =
                paidWithin(previousMonth.year(), previousMonth.month(), previous.documentId, false);
            for (const PayrollLine &line : previous.lines) {
                // With a February net of 1500.00 and 400.00 advanced in February, 1100.00 was
                // still owed. If 1600.00 was paid in March, 500.00 remains as the March advance;
                // if only 1000.00 was paid, nothing does.
                const Money owed = line.net - advanced.value(line.employeeId);
                const auto it = paid.find(line.employeeId);
                if (it != paid.end() && owed.cents > 0)
                    *it = it->cents > owed.cents ? *it - owed : Money{};
            }
        }
    }
    const auto transferTo = [&](const Employee &e, qint64 employeeId, Money amount, const QString &remittance) {
        SepaPayment payment;
        // Built from month and employee, for example TOLMO-SAL-032026-17.
        payment.endToEndId = QStringLiteral("TOLMO-SAL-%1-%2").arg(digits).arg(employeeId);
        payment.creditorName = e.name;
        payment.creditorIban = iban::normalize(e.iban);
        payment.amount = amount;
        payment.remittance = remittance;
        payment.payee = e.egn.trimmed().isEmpty() ? QStringLiteral("служителя № %1").arg(employeeId)
                                                  : QStringLiteral("служителя с ЕГН %1").arg(e.egn.trimmed());
        return payment;
    };
    for (const PayrollLine &line : current.lines) {
        // An employee missing from the staff list gives an empty record: the name then comes from
        // the payroll line, and the empty IBAN puts the person in withoutIban if there is pay to
        // transfer.
        const Employee e = staff.value(line.employeeId);
        const QString name = e.name.isEmpty() ? line.name : e.name;
        Money due = line.net;
        // A net of 1500.00 with 500.00 already paid leaves 1000.00. If more was paid than the net,
        // due turns negative and the person is left out below.
        if (const Money before = paid.value(line.employeeId); before.cents > 0 && line.net.cents > 0) {
            due = line.net - before;
            result.paidBefore.append(QStringLiteral("%1: изплатени %2 EUR аванс за %3").arg(name, before.toString(), label));
        }
        // Taken out of the hash, not just read, so that what is left after the loop belongs to
        // people without a payroll line and no refund is paid twice.
        const Money equalised = equalisation.take(line.employeeId);
        if (equalised.cents != 0) {
            due += equalised;
            result.equalised.append(equalisationText(name, equalised));
        }
        // Comes before the IBAN check, so a person with nothing to receive does not block the file
        // for lack of an IBAN.
        if (due.cents <= 0) {
            result.leftOut.append(line.name);
            continue;
        }
        if (!iban::isValid(e.iban)) {
            result.withoutIban.append(e.name.isEmpty() ? line.name : e.name);
            continue;
        }
        QString remittance = QStringLiteral("Заплата за м. %1").arg(label);
        if (equalised.cents > 0)
            remittance += QStringLiteral(" и възстановен данък от изравняването за %1 г.").arg(year - 1);
        result.payments.append(transferTo(e, line.employeeId, due, remittance));
    }
    // A refund to a record without a line this month is a transfer of its
    // own; a shortfall there has no pay to be withheld from.
    QList<qint64> ownTransfers = equalisation.keys();
    // QHash returns its keys in no fixed order; sorting by employee id gives the same sequence of
    // transfers each time.
    std::sort(ownTransfers.begin(), ownTransfers.end());
    for (const qint64 id : ownTransfers) {
        const Money refund = equalisation.value(id);
        if (refund.cents <= 0)
            continue;
        const Employee e = staff.value(id);
        result.equalised.append(equalisationText(e.name, refund));
        if (!iban::isValid(e.iban)) {
            result.withoutIban.append(e.name);
            continue;
        }
        result.payments.append(transferTo(e, id, refund, QStringLiteral("Възстановен данък от изравняването за %1 г.").arg(year - 1)));
    }
    return result;
}

// Each refusal comes back as text in result.error, and the file is touched only after the checks
// have passed and the bytes are composed.
SalaryFileResult SalaryFileService::write(int year, int month, const QString &path) const
{
    SalaryFileResult result;
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty()) {
            result.error = refusal;
            return result;
        }
        const QString label = PayrollService::monthLabel(year, month);
        const SalaryFilePlan planned = plan(year, month);
        if (!planned.posted) {
            result.error = QStringLiteral("Първо осчетоводете ведомостта за %1.").arg(label);
            return result;
        }
        const std::optional<CashAccount> debtor = CashAccountService(db, user).defaultOf(QStringLiteral("bank"));
        if (!debtor || !iban::isValid(debtor->iban)) {
            result.error = QStringLiteral("Няма банкова сметка с валиден IBAN. Добавете я в „Банка и каса › Сметки и каси“.");
            return result;
        }
        // One missing IBAN stops the whole file, so that nobody with pay due is silently skipped.
        if (!planned.withoutIban.isEmpty()) {
            result.error = QStringLiteral("Липсва IBAN на: %1.").arg(planned.withoutIban.join(QStringLiteral(", ")));
            return result;
        }
        if (planned.payments.isEmpty()) {
            result.error = QStringLiteral("Няма заплати за превеждане за %1: нетната сума на всички е 0,00 или по-малко.").arg(label);
            return result;
        }

        SepaBatch batch;
        batch.createdAt = QDateTime::currentDateTime();
        batch.messageId = QStringLiteral("TOLMO-SAL-%1").arg(batch.createdAt.toString(QStringLiteral("yyyyMMddHHmmss")));
        batch.executionDate = QDate::currentDate();
        batch.debtorName =
            db.scalar(QStringLiteral("SELECT name FROM company WHERE id = 1")).toString();
        batch.debtorIban = debtor->iban;
        batch.debtorBic = debtor->bic;
        batch.payments = planned.payments;
        QString unwritten;
        // The writer fills cleaned with the changed texts and, when it returns no bytes, unwritten
        // with the reason.
        const QByteArray bytes = writeSepaCreditTransfer(batch, &result.cleaned, &unwritten);
        if (bytes.isEmpty()) {
            result.error = unwritten;
            return result;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            result.error = fileWriteFailure(path, &file);
            // The writer has already listed its changes, but with no file saved there is nothing
            // they apply to.
            result.cleaned.clear();
            return result;
        }
        writeAudit(db, user,
                   QStringLiteral("Файл за изплащане на заплати за %1 (%2)")
                       .arg(label, countText(batch.payments.size(), QStringLiteral("превод"), QStringLiteral("превода"))),
                   QStringLiteral("payroll"), planned.documentId);
        result.transfers = int(batch.payments.size());
        result.leftOut = planned.leftOut;
        result.paidBefore = planned.paidBefore;
        result.equalised = planned.equalised;
        return result;
    } catch (const DbError &e) {
        // Starts from an empty result so that the error is not returned together with partly
        // filled lists. Database errors thrown by plan end up here as well.
        result = SalaryFileResult{};
        result.error = e.message;
        return result;
    } catch (const std::overflow_error &) {
        result = SalaryFileResult{};
        result.error = QStringLiteral("Сумата на заплатите е извън допустимия обхват.");
        return result;
    }
}

} // namespace tolmo
