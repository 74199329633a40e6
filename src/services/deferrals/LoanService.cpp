#include "services/deferrals/LoanService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace tolmo {

namespace {

const QString loanColumns = QStringLiteral(
    "id, kind, name, COALESCE(partner_id, 0), principal_cents, rate_micros, start_date, first_due, instalments, "
    "method, day_basis, principal_account, interest_account, COALESCE(cash_account_id, 0), "
    "COALESCE(drawdown_doc_id, 0), active, COALESCE(note, ''), COALESCE(accrued_account, '')");

// A payment document counts while it is a draft or a posted document no
// other document reverses.
const QString scheduleQuery = QStringLiteral(
    "SELECT s.id, s.loan_id, s.no, s.due_date, s.principal_cents, s.interest_cents, s.balance_cents, s.rate_micros, "
    "CASE WHEN d.id IS NULL THEN 0 WHEN d.status = 'posted' AND EXISTS (SELECT 1 FROM documents x "
    "WHERE x.storno_of = d.id) THEN 0 ELSE d.id END, COALESCE(d.status, ''), s.accrued_cents "
    "FROM loan_schedule s LEFT JOIN documents d ON d.id = s.document_id ");

Loan loanFromRow(const QSqlQuery &q)
{
    Loan loan;
    loan.id = q.value(0).toLongLong();
    loan.kind = q.value(1).toString();
    loan.name = q.value(2).toString();
    loan.partnerId = q.value(3).toLongLong();
    loan.principal = Money{q.value(4).toLongLong()};
    loan.rate = Decimal{q.value(5).toLongLong()};
    loan.start = fromIsoDate(q.value(6).toString());
    loan.firstDue = fromIsoDate(q.value(7).toString());
    loan.instalments = q.value(8).toInt();
    loan.method = q.value(9).toString();
    loan.dayBasis = q.value(10).toString();
    loan.principalAccount = q.value(11).toString();
    loan.interestAccount = q.value(12).toString();
    loan.cashAccountId = q.value(13).toLongLong();
    loan.drawdownDocId = q.value(14).toLongLong();
    loan.active = q.value(15).toLongLong() != 0;
    loan.note = q.value(16).toString();
    loan.accruedAccount = q.value(17).toString();
    return loan;
}

LoanInstalment instalmentFromRow(const QSqlQuery &q)
{
    LoanInstalment row;
    row.id = q.value(0).toLongLong();
    row.loanId = q.value(1).toLongLong();
    row.number = q.value(2).toInt();
    row.due = fromIsoDate(q.value(3).toString());
    row.principal = Money{q.value(4).toLongLong()};
    row.interest = Money{q.value(5).toLongLong()};
    row.balance = Money{q.value(6).toLongLong()};
    row.rate = Decimal{q.value(7).toLongLong()};
    row.documentId = q.value(8).toLongLong();
    const QString status = q.value(9).toString();
    row.accrued = Money{q.value(10).toLongLong()};
    if (row.documentId == 0)
        // An instalment without principal and interest (the early months of
        // a bullet loan at 0 %) has nothing to pay: it must neither block the
        // next payment nor stay due for ever.
        row.state = row.principal.cents == 0 && row.interest.cents == 0 ? QStringLiteral("empty") : QStringLiteral("due");
    else
        row.state = status == QLatin1String("posted") ? QStringLiteral("paid") : QStringLiteral("draft");
    return row;
}

// The default account of accrued interest is made when the chart lacks it:
// "Други кредитори" or "Други дебитори", as the national chart names them.
// The refusal, or empty.
QString ensureAccruedAccount(const Database &db, const QString &code)
{
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {code}).toBool())
        return QString();
    const bool payable = code == QLatin1String("499");
    if (!payable && code != QLatin1String("498"))
        return QStringLiteral("Няма сметка %1 за начислените лихви.").arg(code);
    const IdResult created = ChartService(db, access::System)
                                 .save(AccountInput{code, payable ? QStringLiteral("Други кредитори") : QStringLiteral("Други дебитори"),
                                                    payable ? QStringLiteral("passive") : QStringLiteral("active"), QString(), QString(), true},
                                       true);
    return created.ok() ? QString() : created.error;
}

bool loanPostable(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1)"),
                     {code})
        .toBool();
}

// The bank account or cash desk of a loan's payments: the contract's own,
// else the default bank account.
struct LoanCashAccount {
    QString kind;
    QString name;
    QString ledger;
};

std::optional<LoanCashAccount> loanCashAccount(const Database &db, qint64 cashAccountId)
{
    QSqlQuery q = cashAccountId > 0
        ? db.exec(QStringLiteral("SELECT kind, name, account_code FROM cash_accounts WHERE id = ?"), {cashAccountId})
        : db.exec(QStringLiteral("SELECT kind, name, account_code FROM cash_accounts WHERE kind = 'bank' AND active = 1 "
                                 "ORDER BY is_default DESC, account_code LIMIT 1"));
    if (!q.next())
        return std::nullopt;
    return LoanCashAccount{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

QString loanDocumentType(const LoanCashAccount &account, bool moneyIn)
{
    if (account.kind == QLatin1String("bank"))
        return QStringLiteral("БИ");
    return moneyIn ? QStringLiteral("ПКО") : QStringLiteral("РКО");
}

QString loanDay(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString loanMonth(const QString &period)
{
    return period.mid(5, 2) + QLatin1Char('.') + period.left(4);
}

// A month-end interest order counts while it is a draft or a posted order
// nobody has reversed.
const QString liveAccrual = QStringLiteral(
    "(d.status = 'draft' OR (d.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)))");

} // namespace

LoanService::LoanService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString LoanService::accruedAccountOf(const Loan &loan)
{
    if (!loan.accruedAccount.isEmpty())
        return loan.accruedAccount;
    return isBorrowing(loan.kind) ? QStringLiteral("499") : QStringLiteral("498");
}

QString LoanService::kindName(const QString &kind)
{
    if (kind == QLatin1String("taken"))
        return QStringLiteral("Получен кредит");
    if (kind == QLatin1String("given"))
        return QStringLiteral("Предоставен заем");
    if (kind == QLatin1String("lease"))
        return QStringLiteral("Лизинг");
    if (kind == QLatin1String("deposit"))
        return QStringLiteral("Депозит");
    return kind;
}

bool LoanService::isBorrowing(const QString &kind)
{
    return kind == QLatin1String("taken") || kind == QLatin1String("lease");
}

RepaymentMethod LoanService::methodOf(const QString &method)
{
    if (method == QLatin1String("linear"))
        return RepaymentMethod::Linear;
    if (method == QLatin1String("bullet"))
        return RepaymentMethod::Bullet;
    return RepaymentMethod::Annuity;
}

DayBasis LoanService::basisOf(const QString &basis)
{
    if (basis == QLatin1String("act360"))
        return DayBasis::Act360;
    if (basis == QLatin1String("act365"))
        return DayBasis::Act365;
    return DayBasis::Month;
}

QList<Loan> LoanService::list(bool activeOnly) const
{
    QList<Loan> loans;
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM loans WHERE active = 1 OR ? = 0 ORDER BY start_date, id").arg(loanColumns),
                          {activeOnly ? 1 : 0});
    while (q.next())
        loans.append(loanFromRow(q));
    return loans;
}

std::optional<Loan> LoanService::load(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM loans WHERE id = ?").arg(loanColumns), {id});
    if (!q.next())
        return std::nullopt;
    return loanFromRow(q);
}

void LoanService::writeSchedule(qint64 loanId, const Loan &loan) const
{
    db.exec(QStringLiteral("DELETE FROM loan_schedule WHERE loan_id = ?"), {loanId});
    const QList<ScheduleLine> lines = repaymentSchedule(loan.principal, loan.rate, loan.start, loan.firstDue, loan.instalments,
                                                        methodOf(loan.method), basisOf(loan.dayBasis));
    for (const ScheduleLine &line : lines) {
        keptExec(db, QStringLiteral("INSERT INTO loan_schedule (loan_id, no, due_date, principal_cents, interest_cents, "
                                    "balance_cents, rate_micros) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {loanId, line.number, isoDate(line.due), line.principal.cents, line.interest.cents, line.balance.cents,
                      loan.rate.value});
    }
}

IdResult LoanService::save(const Loan &loan) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = loan.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование, например банката и номера на договора."));
        static const QStringList kinds = {QStringLiteral("taken"), QStringLiteral("given"), QStringLiteral("lease"),
                                          QStringLiteral("deposit")};
        static const QStringList methods = {QStringLiteral("annuity"), QStringLiteral("linear"), QStringLiteral("bullet")};
        static const QStringList bases = {QStringLiteral("month"), QStringLiteral("act360"), QStringLiteral("act365")};
        if (!kinds.contains(loan.kind) || !methods.contains(loan.method) || !bases.contains(loan.dayBasis))
            return IdResult::failure(QStringLiteral("Изберете вид, начин на погасяване и база за лихвата."));
        if (loan.principal.cents < 1)
            return IdResult::failure(QStringLiteral("Въведете главницата."));
        if (loan.rate.value < 0 || loan.rate.value > 100 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Годишната лихва е от 0 до 100 %."));
        if (loan.instalments < 1 || loan.instalments > 600)
            return IdResult::failure(QStringLiteral("Вноските са от 1 до 600."));
        if (!loan.start.isValid() || !loan.firstDue.isValid() || loan.firstDue < loan.start)
            return IdResult::failure(QStringLiteral("Първата вноска не е преди началната дата."));
        if (!loanPostable(db, loan.principalAccount) || !loanPostable(db, loan.interestAccount)
            || loan.principalAccount == loan.interestAccount)
            return IdResult::failure(QStringLiteral("Изберете сметка за главницата и различна сметка за лихвите."));
        if (!loan.accruedAccount.isEmpty()
            && (!loanPostable(db, loan.accruedAccount) || loan.accruedAccount == loan.principalAccount
                || loan.accruedAccount == loan.interestAccount))
            return IdResult::failure(QStringLiteral("Начислените лихви се водят по сметка за разчети, различна от сметките "
                                                    "за главницата и за лихвите, например 499 или 498."));
        if (loan.cashAccountId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cash_accounts WHERE id = ? AND kind IN ('bank', 'cash'))"),
                          {loan.cashAccountId})
                    .toBool())
            return IdResult::failure(QStringLiteral("Изберете банковата сметка или касата на плащанията."));
        // Interest of a whole schedule must fit the ledger's amounts; a
        // principal beyond that is no loan this program can keep.
        repaymentSchedule(loan.principal, loan.rate, loan.start, loan.firstDue, loan.instalments, methodOf(loan.method),
                          basisOf(loan.dayBasis));

        const QVariant partner = loan.partnerId > 0 ? QVariant(loan.partnerId) : QVariant();
        const QVariant cash = loan.cashAccountId > 0 ? QVariant(loan.cashAccountId) : QVariant();
        const QVariantList values = {loan.kind, name, partner, loan.principal.cents, loan.rate.value, isoDate(loan.start),
                                     isoDate(loan.firstDue), loan.instalments, loan.method, loan.dayBasis,
                                     loan.principalAccount, loan.interestAccount, cash, loan.active ? 1 : 0,
                                     loan.note.simplified(),
                                     loan.accruedAccount.isEmpty() ? QVariant() : QVariant(loan.accruedAccount)};
        Transaction tx(db);
        qint64 id = loan.id;
        if (id <= 0) {
            QSqlQuery q = db.exec(QStringLiteral("INSERT INTO loans (kind, name, partner_id, principal_cents, rate_micros, "
                                                 "start_date, first_due, instalments, method, day_basis, principal_account, "
                                                 "interest_account, cash_account_id, active, note, accrued_account) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                  values);
            id = q.lastInsertId().toLongLong();
            writeSchedule(id, loan);
        } else {
            const std::optional<Loan> stored = load(id);
            if (!stored)
                return IdResult::failure(QStringLiteral("Няма такъв запис."));
            const bool termsChanged = stored->principal != loan.principal || stored->rate != loan.rate
                || stored->start != loan.start || stored->firstDue != loan.firstDue
                || stored->instalments != loan.instalments || stored->method != loan.method
                || stored->dayBasis != loan.dayBasis;
            if (termsChanged
                && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM loan_schedule WHERE loan_id = ? AND document_id IS NOT NULL)"),
                             {id})
                       .toBool())
                return IdResult::failure(QStringLiteral("Вече има платени вноски: главницата, срокът и начинът не се "
                                                        "променят. Нова лихва се задава от „Нова лихва“."));
            // The bank's plan stands in place of the one the terms give.
            if (termsChanged
                && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM loan_plan_changes WHERE loan_id = ?)"), {id}).toBool())
                return IdResult::failure(QStringLiteral("Погасителният план е въведен от банката: главницата, срокът и "
                                                        "начинът не се променят. Промяна се въвежда с „Нов план“."));
            QVariantList update = values;
            update.append(id);
            db.exec(QStringLiteral("UPDATE loans SET kind = ?, name = ?, partner_id = ?, principal_cents = ?, rate_micros = ?, "
                                   "start_date = ?, first_due = ?, instalments = ?, method = ?, day_basis = ?, "
                                   "principal_account = ?, interest_account = ?, cash_account_id = ?, active = ?, note = ?, "
                                   "accrued_account = ? WHERE id = ?"),
                    update);
            if (termsChanged)
                writeSchedule(id, loan);
        }
        writeAudit(db, user,
                   QStringLiteral("%1 %2 „%3“: %4 EUR при %5 %, %6 вноски")
                       .arg(loan.id <= 0 ? QStringLiteral("Нов") : QStringLiteral("Променен"), kindName(loan.kind).toLower(),
                            name, loan.principal.toString(), loan.rate.toString())
                       .arg(loan.instalments),
                   QStringLiteral("loan"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

IdResult LoanService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("bank.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT kind, name, COALESCE(drawdown_doc_id, 0) FROM loans WHERE id = ?"),
                                {id});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такъв запис."));
        const QString kind = row.value(0).toString();
        const QString name = row.value(1).toString();
        const bool hasDocuments = row.value(2).toLongLong() > 0
            || db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM loan_schedule WHERE loan_id = ? "
                                        "AND document_id IS NOT NULL)"),
                         {id})
                   .toBool();
        if (hasDocuments)
            return IdResult::failure(
                QStringLiteral("Вече има документи по този договор. Може да бъде спрян, но не и изтрит."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM loans WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит %1 „%2“").arg(kindName(kind).toLower(), name),
                   QStringLiteral("loan"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<LoanInstalment> LoanService::schedule(qint64 loanId) const
{
    QList<LoanInstalment> rows;
    QSqlQuery q = db.exec(scheduleQuery + QStringLiteral("WHERE s.loan_id = ? ORDER BY s.no"), {loanId});
    while (q.next())
        rows.append(instalmentFromRow(q));
    return rows;
}

Money LoanService::outstanding(qint64 loanId) const
{
    Money sum;
    for (const LoanInstalment &row : schedule(loanId)) {
        if (row.state != QLatin1String("paid"))
            sum += row.principal;
    }
    return sum;
}

std::optional<LoanInstalment> LoanService::nextDue(qint64 loanId) const
{
    for (const LoanInstalment &row : schedule(loanId)) {
        if (row.state == QLatin1String("due"))
            return row;
    }
    return std::nullopt;
}

QList<LoanInstalment> LoanService::dueBy(const QDate &date) const
{
    QList<LoanInstalment> rows;
    QSqlQuery q = db.exec(scheduleQuery
                              + QStringLiteral("JOIN loans l ON l.id = s.loan_id WHERE l.active = 1 AND s.due_date <= ? "
                                               "ORDER BY s.due_date, s.loan_id, s.no"),
                          {isoDate(date)});
    while (q.next()) {
        const LoanInstalment row = instalmentFromRow(q);
        if (row.state == QLatin1String("due"))
            rows.append(row);
    }
    return rows;
}

QList<LoanInterestPart> LoanService::interestDue(int year, int month) const
{
    QList<LoanInterestPart> parts;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return parts;
    const QDate last = first.addMonths(1).addDays(-1);
    const QString period = first.toString(QStringLiteral("yyyy-MM"));
    const PeriodService periods(db, user);
    for (const Loan &loan : list(true)) {
        // What live orders have already accrued, per instalment and month.
        QHash<QString, qint64> booked;
        QHash<int, qint64> bookedOf;
        QSqlQuery q = db.exec(QStringLiteral("SELECT a.no, a.period, SUM(a.amount_cents) FROM loan_accruals a "
                                             "JOIN documents d ON d.id = a.document_id WHERE a.loan_id = ? AND ")
                                  + liveAccrual + QStringLiteral(" GROUP BY a.no, a.period"),
                              {loan.id});
        while (q.next()) {
            booked.insert(QStringLiteral("%1|%2").arg(q.value(0).toInt()).arg(q.value(1).toString()),
                          q.value(2).toLongLong());
            bookedOf[q.value(0).toInt()] += q.value(2).toLongLong();
        }
        QDate from = loan.start;
        for (const LoanInstalment &row : schedule(loan.id)) {
            const QDate periodStart = from;
            from = row.due;
            if (periodStart > last)
                break;
            // An instalment dated in the month or before carries its
            // interest itself; so does one without interest or days.
            if (row.due <= last || row.interest.cents <= 0 || periodStart >= row.due)
                continue;
            // A payment made before its due date booked what nothing had
            // accrued; only an accrual it cleared and that was reversed
            // since is booked again.
            const bool settled = row.state == QLatin1String("draft") || row.state == QLatin1String("paid");
            qint64 room = settled ? row.accrued.cents - bookedOf.value(row.number) : row.interest.cents;
            if (room <= 0)
                continue;
            const QString dueMonth = row.due.toString(QStringLiteral("yyyy-MM"));
            QList<LoanInterestPart> missing;
            // By the days of the loan's basis over the instalment's own
            // period, so that the parts of the months add up to the
            // schedule's interest to the cent.
            for (const MonthPart &part : spreadInterestOverMonths(row.interest, periodStart, row.due, basisOf(loan.dayBasis))) {
                const QString key = part.from.toString(QStringLiteral("yyyy-MM"));
                if (key >= dueMonth || key > period)
                    break;
                if (booked.contains(QStringLiteral("%1|%2").arg(row.number).arg(key)))
                    continue;
                // An earlier month still open takes its own order; a closed
                // one can take none, and its part would be lost to it.
                if (key < period && !periods.isClosed(part.to))
                    continue;
                missing.append(LoanInterestPart{loan.id, loan.name, row.number, key, part.amount});
            }
            // What the payment cleared is owed to the months whose order
            // was reversed since, to the cent of it.
            if (settled && !missing.isEmpty()) {
                for (qsizetype k = 0; k + 1 < missing.size(); ++k) {
                    missing[k].amount = std::min(missing[k].amount, Money{room});
                    room -= missing[k].amount.cents;
                }
                missing.last().amount = Money{room};
            }
            for (const LoanInterestPart &part : std::as_const(missing)) {
                if (part.amount.cents > 0)
                    parts.append(part);
            }
        }
    }
    return parts;
}

qint64 LoanService::interestDocument(int year, int month) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return 0;
    return db.scalar(QStringLiteral("SELECT a.document_id FROM loan_accruals a JOIN documents d ON d.id = a.document_id "
                                    "WHERE d.doc_date = ? AND d.storno_of IS NULL AND ")
                         + liveAccrual + QStringLiteral(" ORDER BY a.document_id LIMIT 1"),
                     {isoDate(first.addMonths(1).addDays(-1))})
        .toLongLong();
}

Money LoanService::accruedInterest(qint64 loanId, int number) const
{
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(a.amount_cents), 0) FROM loan_accruals a "
                                          "JOIN documents d ON d.id = a.document_id WHERE a.loan_id = ? AND a.no = ? AND ")
                               + liveAccrual,
                           {loanId, number})
                     .toLongLong()};
}

IdResult LoanService::accrueInterest(int year, int month, bool post) const
{
    try {
        const QDate first(year, month, 1);
        if (!first.isValid())
            return IdResult::failure(QStringLiteral("Невалиден месец."));
        const QString label = first.toString(QStringLiteral("MM.yyyy"));
        const QList<LoanInterestPart> parts = interestDue(year, month);
        if (parts.isEmpty())
            return IdResult::failure(QStringLiteral("За %1 няма лихва за начисляване: няма кредит или депозит с лихва "
                                                    "за месеца без вноска в него, или вече е начислена.")
                                         .arg(label));
        QList<EntryLine> lines;
        QHash<qint64, Loan> loans;
        for (const LoanInterestPart &part : parts) {
            if (!loans.contains(part.loanId))
                loans.insert(part.loanId, *load(part.loanId));
            const Loan &loan = loans[part.loanId];
            const bool borrowing = isBorrowing(loan.kind);
            const QString accrued = accruedAccountOf(loan);
            if (const QString missing = ensureAccruedAccount(db, accrued); !missing.isEmpty())
                return IdResult::failure(missing);
            EntryLine line;
            line.debit = borrowing ? loan.interestAccount : accrued;
            line.credit = borrowing ? accrued : loan.interestAccount;
            line.amount = part.amount;
            line.note = QStringLiteral("%1 · лихва за %2 · вноска %3")
                            .arg(loan.name, loanMonth(part.period))
                            .arg(part.number);
            line.partnerId = loan.partnerId;
            lines.append(line);
        }
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = first.addMonths(1).addDays(-1);
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Лихви по кредити, лизинги и депозити за %1").arg(label);
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult saved = documents.saveLines(input, lines, false);
        if (!saved.ok())
            return saved;
        for (const LoanInterestPart &part : parts) {
            keptExec(db, QStringLiteral("INSERT INTO loan_accruals (loan_id, no, period, amount_cents, document_id, account_code) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {part.loanId, part.number, part.period, part.amount.cents, saved.id, accruedAccountOf(loans[part.loanId])});
        }
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<PlanStanding> LoanService::planStanding(const QDate &day) const
{
    const QString on = isoDate(day);
    // The plan as it stood on the day: a bank's plan entered from a later
    // date gives back the instalments it replaced. The first such change
    // holds them all, since a later change replaces only instalments due
    // after it, which came with it or after it.
    const auto firstLater = [](const QString &column, const QString &loan) {
        return QStringLiteral("(SELECT f.%1 FROM loan_plan_changes f WHERE f.loan_id = %2 AND f.from_date > ? "
                              "ORDER BY f.from_date, f.id LIMIT 1)")
            .arg(column, loan);
    };
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT l.principal_account, group_concat(DISTINCT trim(l.name)), SUM(s.principal_cents), "
                       "SUM(CASE WHEN s.due_date <= ? THEN s.principal_cents ELSE 0 END), "
                       "SUM(CASE WHEN s.due_date > ? THEN s.principal_cents ELSE 0 END) "
                       "FROM (SELECT s.loan_id, s.due_date, s.principal_cents, s.document_id FROM loan_schedule s "
                       "WHERE s.no < COALESCE(%1, 2147483647) "
                       "UNION ALL SELECT c.loan_id, r.due_date, r.principal_cents, NULL FROM loan_plan_changes c "
                       "JOIN loan_replaced_instalments r ON r.change_id = c.id WHERE c.id = %2) s "
                       "JOIN loans l ON l.id = s.loan_id "
                       "LEFT JOIN documents d ON d.id = l.drawdown_doc_id "
                       "WHERE ((l.kind = 'taken' AND d.status = 'posted' AND d.doc_date <= ? "
                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id AND r.doc_date <= ?)) "
                       "OR (l.kind = 'lease' AND l.start_date <= ?)) "
                       "AND NOT EXISTS (SELECT 1 FROM documents p WHERE p.id = s.document_id AND p.status = 'posted' "
                       "AND p.doc_date <= ? AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id "
                       "AND r.doc_date <= ?)) "
                       "GROUP BY l.principal_account ORDER BY l.principal_account")
            .arg(firstLater(QStringLiteral("from_no"), QStringLiteral("s.loan_id")),
                 firstLater(QStringLiteral("id"), QStringLiteral("c.loan_id"))),
        {on, isoDate(day.addMonths(12)), on, on, on, on, on, on, on});
    QList<PlanStanding> out;
    while (q.next()) {
        PlanStanding p;
        p.principalAccount = q.value(0).toString();
        p.loans = q.value(1).toString().split(QLatin1Char(','));
        p.unpaid = Money{q.value(2).toLongLong()};
        p.fallenDue = Money{q.value(3).toLongLong()};
        p.later = Money{q.value(4).toLongLong()};
        out.append(p);
    }
    q.finish();
    for (PlanStanding &p : out)
        p.owed = -Ledger(db).balance(p.principalAccount, day);
    return out;
}

QList<PlanInstalment> LoanService::parsePlan(const QString &text, QString *error)
{
    QList<PlanInstalment> plan;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const auto refuse = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("Ред %1 („%2“): %3").arg(i + 1).arg(line.left(60), why);
            return QList<PlanInstalment>();
        };
        // A table copied from a spreadsheet keeps its tabs, and an amount may
        // hold a space between its thousands: spaces part the cells only
        // when nothing else does.
        QStringList cells;
        if (line.contains(QLatin1Char('\t')) || line.contains(QLatin1Char(';')))
            cells = line.split(QRegularExpression(QStringLiteral("[\t;]")));
        else
            cells = line.split(QRegularExpression(QStringLiteral("\\s+")));
        for (QString &cell : cells)
            cell = cell.trimmed();
        cells.removeAll(QString());
        if (cells.size() != 3)
            return refuse(QStringLiteral("въведете падеж, главница и лихва"));
        PlanInstalment row;
        row.due = QDate::fromString(cells.at(0), QStringLiteral("d.M.yyyy"));
        if (!row.due.isValid())
            return refuse(QStringLiteral("невалиден падеж, въведете дд.мм.гггг"));
        const std::optional<Money> principal = Money::parse(cells.at(1));
        const std::optional<Money> interest = Money::parse(cells.at(2));
        if (!principal || !interest)
            return refuse(QStringLiteral("главницата и лихвата са суми в евро"));
        if (principal->cents < 0 || interest->cents < 0)
            return refuse(QStringLiteral("главницата и лихвата не могат да са отрицателни"));
        row.principal = *principal;
        row.interest = *interest;
        plan.append(row);
    }
    if (error)
        error->clear();
    return plan;
}

IdResult LoanService::replacePlan(qint64 loanId, const QDate &from, const QList<PlanInstalment> &plan) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!from.isValid())
            return IdResult::failure(QStringLiteral("Въведете от коя дата важи новият план."));
        if (plan.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете вноските на новия план, по една на ред."));
        if (plan.size() > 600)
            return IdResult::failure(QStringLiteral("Планът е до 600 вноски."));
        Money principal;
        for (qsizetype i = 0; i < plan.size(); ++i) {
            const PlanInstalment &row = plan.at(i);
            if (!row.due.isValid() || row.due < from)
                return IdResult::failure(QStringLiteral("Вноска %1 е с падеж преди %2, от която важи новият план.")
                                             .arg(i + 1)
                                             .arg(loanDay(from)));
            if (i > 0 && !(plan.at(i - 1).due < row.due))
                return IdResult::failure(QStringLiteral("Падежите на вноските вървят един след друг: вноска %1 е на %2.")
                                             .arg(i + 1)
                                             .arg(loanDay(row.due)));
            if (row.principal.cents < 0 || row.interest.cents < 0)
                return IdResult::failure(QStringLiteral("Главницата и лихвата не могат да са отрицателни."));
            principal += row.principal;
        }
        // What decides the new plan, the old plan's documents and what the
        // books owe, is read inside the write.
        Transaction tx(db);
        const std::optional<Loan> loan = load(loanId);
        if (!loan)
            return IdResult::failure(QStringLiteral("Няма такъв запис."));
        const QList<LoanInstalment> rows = schedule(loanId);
        int fromNo = rows.isEmpty() ? 1 : rows.last().number + 1;
        Money replaced;
        Money keptUnpaid;
        for (const LoanInstalment &row : rows) {
            if (row.due < from) {
                if (row.state != QLatin1String("paid"))
                    keptUnpaid += row.principal;
                continue;
            }
            if (row.state == QLatin1String("paid") || row.state == QLatin1String("draft"))
                return IdResult::failure(QStringLiteral("Вноска %1 с падеж %2 вече има документ: новият план започва след "
                                                        "нея.")
                                             .arg(row.number)
                                             .arg(loanDay(row.due)));
            fromNo = std::min(fromNo, row.number);
            replaced += row.principal;
        }
        if (fromNo - 1 + plan.size() > 600)
            return IdResult::failure(QStringLiteral("Планът е до 600 вноски."));
        // An accrual of month-end interest belongs to an instalment; the
        // new plan must still have it.
        const int lastNo = fromNo - 1 + int(plan.size());
        if (const QVariant orphan = db.scalar(QStringLiteral("SELECT MIN(a.no) FROM loan_accruals a JOIN documents d ON "
                                                             "d.id = a.document_id WHERE a.loan_id = ? AND a.no > ? AND ")
                                                  + liveAccrual,
                                              {loanId, lastNo});
            !orphan.isNull())
            return IdResult::failure(QStringLiteral("Лихвата по вноска %1 е начислена в края на месец, а новият план "
                                                    "свършва с вноска %2. Сторнирайте начислението или въведете целия план.")
                                         .arg(orphan.toInt())
                                         .arg(lastNo));
        // The plan must agree with the books on the day it takes over: what
        // the principal account owes then, less what the other plans on it
        // and the instalments before still ask (МСС 1.69 reads the part due
        // within a year from it). A loan the books do not hold yet keeps to
        // its contract's principal.
        Money expected = loan->principal;
        for (const LoanInstalment &row : rows) {
            if (row.number < fromNo && row.state == QLatin1String("paid"))
                expected -= row.principal;
        }
        expected -= keptUnpaid;
        const bool onTheBooks =
            (loan->kind == QLatin1String("lease") && loan->start <= from)
            || (loan->kind == QLatin1String("taken")
                && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.id = ? AND d.status = 'posted' "
                                            "AND d.doc_date <= ? AND NOT EXISTS (SELECT 1 FROM documents r WHERE "
                                            "r.storno_of = d.id AND r.doc_date <= ?))"),
                             {loan->drawdownDocId, isoDate(from), isoDate(from)})
                       .toBool());
        if (onTheBooks) {
            for (const PlanStanding &standing : planStanding(from)) {
                if (standing.principalAccount == loan->principalAccount)
                    expected = standing.owed - (standing.unpaid - replaced);
            }
        }
        if (principal != expected)
            return IdResult::failure(QStringLiteral("Главницата по новия план е %1 EUR, а по договора към %2 се дължат %3 "
                                                    "EUR. Осчетоводете първо предсрочното плащане или проверете вноските.")
                                         .arg(principal.toString(), loanDay(from), expected.toString()));
        const qint64 change =
            db.exec(QStringLiteral("INSERT INTO loan_plan_changes (loan_id, from_date, from_no, entered_by) VALUES (?, ?, ?, ?)"),
                    {loanId, isoDate(from), fromNo, user})
                .lastInsertId()
                .toLongLong();
        db.exec(QStringLiteral("INSERT INTO loan_replaced_instalments (change_id, no, due_date, principal_cents, interest_cents) "
                               "SELECT ?, no, due_date, principal_cents, interest_cents FROM loan_schedule "
                               "WHERE loan_id = ? AND no >= ?"),
                {change, loanId, fromNo});
        db.exec(QStringLiteral("DELETE FROM loan_schedule WHERE loan_id = ? AND no >= ?"), {loanId, fromNo});
        // The instalments kept before it are paid first: what the new plan
        // leaves after each of its own is its own principal not yet repaid.
        Money balance = principal;
        for (qsizetype i = 0; i < plan.size(); ++i) {
            balance -= plan.at(i).principal;
            db.exec(QStringLiteral("INSERT INTO loan_schedule (loan_id, no, due_date, principal_cents, interest_cents, "
                                   "balance_cents, rate_micros) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {loanId, fromNo + int(i), isoDate(plan.at(i).due), plan.at(i).principal.cents,
                     plan.at(i).interest.cents, balance.cents, loan->rate.value});
        }
        db.exec(QStringLiteral("UPDATE loans SET instalments = ? WHERE id = ?"), {lastNo, loanId});
        writeAudit(db, user,
                   QStringLiteral("Нов погасителен план по „%1“ от %2: %3 вноски, главница %4 EUR")
                       .arg(loan->name, loanDay(from))
                       .arg(plan.size())
                       .arg(principal.toString()),
                   QStringLiteral("loan"), loanId);
        tx.commit();
        return IdResult::success(loanId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

IdResult LoanService::changeRate(qint64 loanId, int fromNumber, const Decimal &rate) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Loan> loan = load(loanId);
        if (!loan)
            return IdResult::failure(QStringLiteral("Няма такъв запис."));
        if (rate.value < 0 || rate.value > 100 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Годишната лихва е от 0 до 100 %."));
        const QList<LoanInstalment> rows = schedule(loanId);
        if (fromNumber < 1 || fromNumber > rows.size())
            return IdResult::failure(QStringLiteral("Изберете вноска от плана."));
        for (qsizetype i = fromNumber - 1; i < rows.size(); ++i) {
            if (rows[i].state != QLatin1String("due") && rows[i].state != QLatin1String("empty"))
                return IdResult::failure(QStringLiteral("Вноска %1 вече има документ. Новата лихва важи от вноска без "
                                                        "документ нататък.")
                                             .arg(rows[i].number));
        }
        const Money base = fromNumber == 1 ? loan->principal : rows[fromNumber - 2].balance;
        const QDate start = fromNumber == 1 ? loan->start : rows[fromNumber - 2].due;
        const int count = int(rows.size()) - fromNumber + 1;
        const QList<ScheduleLine> lines = base.cents > 0
            ? repaymentSchedule(base, rate, start, rows[fromNumber - 1].due, count, methodOf(loan->method),
                                basisOf(loan->dayBasis))
            : QList<ScheduleLine>();
        Transaction tx(db);
        for (qsizetype i = 0; i < count; ++i) {
            // A schedule already repaid before fromNumber keeps nothing to
            // recompute but the rate its lines now carry.
            const ScheduleLine line = i < lines.size() ? lines[i] : ScheduleLine{};
            db.exec(QStringLiteral("UPDATE loan_schedule SET principal_cents = ?, interest_cents = ?, balance_cents = ?, "
                                   "rate_micros = ? WHERE loan_id = ? AND no = ?"),
                    {line.principal.cents, line.interest.cents, line.balance.cents, rate.value, loanId,
                     fromNumber + int(i)});
        }
        db.exec(QStringLiteral("UPDATE loans SET rate_micros = ? WHERE id = ?"), {rate.value, loanId});
        writeAudit(db, user,
                   QStringLiteral("Нова лихва %1 % по „%2“ от вноска %3").arg(rate.toString(), loan->name).arg(fromNumber),
                   QStringLiteral("loan"), loanId);
        tx.commit();
        return IdResult::success(loanId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

bool LoanService::hasLivePrincipalDocument(const Loan &loan) const
{
    return loan.drawdownDocId > 0
        && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.id = ? AND (d.status = 'draft' OR "
                                    "NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)))"),
                     {loan.drawdownDocId})
               .toBool();
}

IdResult LoanService::drawdown(qint64 loanId, const QDate &date, bool post) const
{
    try {
        const std::optional<Loan> loan = load(loanId);
        if (!loan)
            return IdResult::failure(QStringLiteral("Няма такъв запис."));
        if (loan->kind == QLatin1String("lease"))
            return IdResult::failure(
                QStringLiteral("Задължението по лизинг възниква с документа за актива, не с постъпление на пари."));
        if (hasLivePrincipalDocument(*loan))
            return IdResult::failure(QStringLiteral("Вече има документ за главницата."));
        const std::optional<LoanCashAccount> account = loanCashAccount(db, loan->cashAccountId);
        if (!account)
            return IdResult::failure(QStringLiteral("Изберете банковата сметка на договора."));
        const bool taken = loan->kind == QLatin1String("taken");
        DocumentInput input;
        input.typeCode = loanDocumentType(*account, taken);
        input.date = date.isValid() ? date : loan->start;
        input.partnerId = loan->partnerId;
        input.partnerLabel = account->name;
        input.basis = QStringLiteral("%1 „%2“: %3")
                          .arg(kindName(loan->kind), loan->name,
                               taken ? QStringLiteral("усвояване на главницата") : QStringLiteral("предоставяне на главницата"));
        EntryLine line;
        line.debit = taken ? account->ledger : loan->principalAccount;
        line.credit = taken ? loan->principalAccount : account->ledger;
        line.amount = loan->principal;
        line.note = input.basis;
        line.partnerId = loan->partnerId;
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult result = documents.saveLines(input, {line}, post);
        if (!result.ok())
            return result;
        db.exec(QStringLiteral("UPDATE loans SET drawdown_doc_id = ? WHERE id = ?"), {result.id, loanId});
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult LoanService::pay(qint64 instalmentId, const QDate &date, const std::optional<Money> &interest, bool post) const
{
    try {
        QSqlQuery q = db.exec(scheduleQuery + QStringLiteral("WHERE s.id = ?"), {instalmentId});
        if (!q.next())
            return IdResult::failure(QStringLiteral("Няма такава вноска."));
        const LoanInstalment row = instalmentFromRow(q);
        if (row.state == QLatin1String("paid"))
            return IdResult::failure(QStringLiteral("Вноската вече е платена."));
        if (row.state == QLatin1String("draft"))
            return IdResult::failure(
                QStringLiteral("За вноската има чернова. Осчетоводете я или я изтрийте от „Операции“."));
        const std::optional<Loan> loan = load(row.loanId);
        if (!loan)
            return IdResult::failure(QStringLiteral("Няма такъв запис."));
        for (const LoanInstalment &earlier : schedule(loan->id)) {
            if (earlier.number >= row.number)
                break;
            if (earlier.state == QLatin1String("due"))
                return IdResult::failure(
                    QStringLiteral("Преди това платете вноска %1 с падеж %2.").arg(earlier.number).arg(loanDay(earlier.due)));
        }
        const std::optional<LoanCashAccount> account = loanCashAccount(db, loan->cashAccountId);
        if (!account)
            return IdResult::failure(QStringLiteral("Изберете банковата сметка на договора."));
        const Money booked = interest ? *interest : row.interest;
        if (booked.cents < 0)
            return IdResult::failure(QStringLiteral("Лихвата не може да е отрицателна."));
        // A payment that cleared an accrual still in draft would leave the
        // interest nowhere once that draft is deleted.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM loan_accruals a JOIN documents d ON d.id = a.document_id "
                                     "WHERE a.loan_id = ? AND a.no = ? AND d.status = 'draft')"),
                      {loan->id, row.number})
                .toBool())
            return IdResult::failure(QStringLiteral("Лихвата по вноска %1 е начислена с чернова. Осчетоводете я или я "
                                                    "изтрийте от „Операции“.")
                                         .arg(row.number));
        const Money accrued = accruedInterest(loan->id, row.number);
        if (booked.cents == 0 && row.principal.cents == 0 && accrued.cents == 0)
            return IdResult::failure(QStringLiteral("Вноската е без сума."));
        const bool borrowing = isBorrowing(loan->kind);
        // The accrual is cleared where it was booked: an accrual from before
        // the loans kept an account of their own sits on the principal.
        const QString accruedOn =
            db.scalar(QStringLiteral("SELECT COALESCE(a.account_code, ?) FROM loan_accruals a JOIN documents d ON d.id = a.document_id "
                                     "WHERE a.loan_id = ? AND a.no = ? AND ") + liveAccrual + QStringLiteral(" ORDER BY a.id DESC LIMIT 1"),
                      {loan->principalAccount, loan->id, row.number})
                .toString();
        DocumentInput input;
        input.typeCode = loanDocumentType(*account, !borrowing);
        input.date = date.isValid() ? date : row.due;
        input.partnerId = loan->partnerId;
        input.partnerLabel = account->name;
        input.basis = QStringLiteral("%1 „%2“: вноска %3 от %4")
                          .arg(kindName(loan->kind), loan->name)
                          .arg(row.number)
                          .arg(loan->instalments);
        QList<EntryLine> lines;
        const auto addLine = [&](const QString &debit, const QString &credit, const Money &amount, const QString &note) {
            EntryLine line;
            line.debit = debit;
            line.credit = credit;
            line.amount = amount;
            line.note = note.arg(row.number);
            line.partnerId = loan->partnerId;
            lines.append(line);
        };
        if (row.principal.cents != 0) {
            addLine(borrowing ? loan->principalAccount : account->ledger,
                    borrowing ? account->ledger : loan->principalAccount, row.principal,
                    QStringLiteral("Главница · вноска %1"));
        }
        // The interest accrued at earlier month ends is already an expense
        // or income of those months: the payment clears it and books only
        // the rest; an accrual above what is paid is taken back.
        const Money cleared = std::min(accrued, booked);
        if (cleared.cents != 0) {
            addLine(borrowing ? accruedOn : account->ledger, borrowing ? account->ledger : accruedOn, cleared,
                    QStringLiteral("Начислена лихва · вноска %1"));
        }
        if (booked > accrued) {
            addLine(borrowing ? loan->interestAccount : account->ledger,
                    borrowing ? account->ledger : loan->interestAccount, booked - accrued,
                    QStringLiteral("Лихва · вноска %1"));
        } else if (accrued > booked) {
            addLine(borrowing ? accruedOn : loan->interestAccount, borrowing ? loan->interestAccount : accruedOn, accrued - booked,
                    QStringLiteral("Начислена лихва над платената · вноска %1"));
        }
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult result = documents.saveLines(input, lines, post);
        if (!result.ok())
            return result;
        db.exec(QStringLiteral("UPDATE loan_schedule SET document_id = ?, interest_cents = ?, accrued_cents = ? WHERE id = ?"),
                {result.id, booked.cents, accrued.cents, instalmentId});
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
