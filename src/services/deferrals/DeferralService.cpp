#include "services/deferrals/DeferralService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/deferrals/Schedule.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace tolmo {

namespace {

const QString deferralColumns = QStringLiteral(
    "id, kind, name, COALESCE(partner_id, 0), COALESCE(source_doc_id, 0), total_cents, start_date, end_date, method, "
    "balance_account, result_account, active");

// A draft, or a posted document that no other document reverses.
const QString liveDocument = QStringLiteral(
    "(d.status = 'draft' OR (d.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)))");

Deferral deferralFromRow(const QSqlQuery &q)
{
    Deferral d;
    d.id = q.value(0).toLongLong();
    d.kind = q.value(1).toString();
    d.name = q.value(2).toString();
    d.partnerId = q.value(3).toLongLong();
    d.sourceDocId = q.value(4).toLongLong();
    d.total = Money{q.value(5).toLongLong()};
    d.start = fromIsoDate(q.value(6).toString());
    d.end = fromIsoDate(q.value(7).toString());
    d.byDays = q.value(8).toString() == QLatin1String("days");
    d.balanceAccount = q.value(9).toString();
    d.resultAccount = q.value(10).toString();
    d.active = q.value(11).toLongLong() != 0;
    return d;
}

bool deferralPostable(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1)"),
                     {code})
        .toBool();
}

QString deferralDay(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

DeferralService::DeferralService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<Deferral> DeferralService::list(bool activeOnly) const
{
    QList<Deferral> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM deferrals WHERE active = 1 OR ? = 0 ORDER BY start_date, id").arg(deferralColumns),
                          {activeOnly ? 1 : 0});
    while (q.next())
        out.append(deferralFromRow(q));
    return out;
}

std::optional<Deferral> DeferralService::load(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM deferrals WHERE id = ?").arg(deferralColumns), {id});
    if (!q.next())
        return std::nullopt;
    return deferralFromRow(q);
}

IdResult DeferralService::save(const Deferral &input) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("ops.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = input.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете какво се разсрочва."));
        const bool expense = input.kind == QLatin1String("expense");
        if (!expense && input.kind != QLatin1String("income"))
            return IdResult::failure(QStringLiteral("Изберете разход или приход за бъдещи периоди."));
        if (input.total.cents < 1)
            return IdResult::failure(QStringLiteral("Въведете сумата за разсрочване."));
        if (!input.start.isValid() || !input.end.isValid() || input.end < input.start)
            return IdResult::failure(QStringLiteral("Въведете периода: началото е преди края."));
        if (input.start.daysTo(input.end) >= 18301)
            return IdResult::failure(QStringLiteral("Периодът е твърде дълъг."));
        if (!deferralPostable(db, input.balanceAccount) || !deferralPostable(db, input.resultAccount)
            || input.balanceAccount == input.resultAccount)
            return IdResult::failure(
                expense ? QStringLiteral("Изберете сметката за разходи за бъдещи периоди и различна сметка за разхода.")
                        : QStringLiteral("Изберете сметката за приходи за бъдещи периоди и различна сметка за прихода."));
        const QVariant partner = input.partnerId > 0 ? QVariant(input.partnerId) : QVariant();
        const QString method = input.byDays ? QStringLiteral("days") : QStringLiteral("months");
        Transaction tx(db);
        qint64 id = input.id;
        if (id <= 0) {
            QSqlQuery q = db.exec(QStringLiteral("INSERT INTO deferrals (kind, name, partner_id, source_doc_id, total_cents, "
                                                 "start_date, end_date, method, balance_account, result_account, active, "
                                                 "created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                  {input.kind, name, partner, input.sourceDocId > 0 ? QVariant(input.sourceDocId) : QVariant(),
                                   input.total.cents, isoDate(input.start), isoDate(input.end), method,
                                   input.balanceAccount, input.resultAccount, input.active ? 1 : 0, user});
            id = q.lastInsertId().toLongLong();
            writeAudit(db, user,
                       QStringLiteral("Ново разсрочване „%1“: %2 EUR от %3 до %4")
                           .arg(name, input.total.toString(), deferralDay(input.start), deferralDay(input.end)),
                       QStringLiteral("deferral"), id);
        } else {
            const std::optional<Deferral> stored = load(id);
            if (!stored)
                return IdResult::failure(QStringLiteral("Няма такова разсрочване."));
            const bool termsChanged = stored->total != input.total || stored->start != input.start
                || stored->end != input.end || stored->byDays != input.byDays || stored->kind != input.kind;
            if (termsChanged
                && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM deferral_runs WHERE deferral_id = ?)"), {id}).toBool())
                return IdResult::failure(QStringLiteral("Вече има признати месеци: сумата, периодът и начинът не се "
                                                        "променят. Спрете това разсрочване и въведете ново за остатъка."));
            db.exec(QStringLiteral("UPDATE deferrals SET kind = ?, name = ?, partner_id = ?, total_cents = ?, start_date = ?, "
                                   "end_date = ?, method = ?, balance_account = ?, result_account = ?, active = ? WHERE id = ?"),
                    {input.kind, name, partner, input.total.cents, isoDate(input.start), isoDate(input.end), method,
                     input.balanceAccount, input.resultAccount, input.active ? 1 : 0, id});
            writeAudit(db, user, QStringLiteral("Променено разсрочване „%1“").arg(name), QStringLiteral("deferral"), id);
        }
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult DeferralService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT name FROM deferrals WHERE id = ?"), {id});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такова разсрочване."));
        const QString name = row.value(0).toString();
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM deferral_runs WHERE deferral_id = ?)"), {id}).toBool())
            return IdResult::failure(
                QStringLiteral("Вече има признати месеци. Разсрочването може да бъде спряно, но не и изтрито."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM deferrals WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито разсрочване „%1“").arg(name), QStringLiteral("deferral"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<DeferralMonth> DeferralService::months(const Deferral &deferral) const
{
    struct Recognised {
        qint64 documentId = 0;
        bool posted = false;
        Money amount;
    };
    QHash<QString, Recognised> runs;
    QSqlQuery q = db.exec(QStringLiteral("SELECT r.period, r.document_id, d.status = 'posted', r.amount_cents "
                                         "FROM deferral_runs r JOIN documents d ON d.id = r.document_id "
                                         "WHERE r.deferral_id = ? AND ")
                              + liveDocument,
                          {deferral.id});
    while (q.next())
        runs.insert(q.value(0).toString(),
                    {q.value(1).toLongLong(), q.value(2).toBool(), Money{q.value(3).toLongLong()}});
    QList<DeferralMonth> out;
    Money shown;
    for (const MonthPart &part : spreadOverMonths(deferral.total, deferral.start, deferral.end, deferral.byDays)) {
        DeferralMonth month;
        month.period = part.from.toString(QStringLiteral("yyyy-MM"));
        month.lastDay = part.to;
        month.amount = part.amount;
        const auto run = runs.constFind(month.period);
        if (run != runs.constEnd()) {
            // A month keeps what its document recognised, also one split
            // under an earlier rounding of the parts.
            month.documentId = run->documentId;
            month.posted = run->posted;
            month.amount = run->amount;
        }
        shown += month.amount;
        out.append(month);
    }
    // The last month still open takes whatever the recognised ones left, so
    // that the balance account is cleared to the cent.
    if (!out.isEmpty() && out.constLast().documentId == 0) {
        DeferralMonth &last = out.last();
        last.amount = std::max(Money{}, last.amount + deferral.total - shown);
    }
    return out;
}

Money DeferralService::recognised(qint64 id) const
{
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(r.amount_cents), 0) FROM deferral_runs r JOIN documents d "
                                          "ON d.id = r.document_id WHERE r.deferral_id = ? AND d.status = 'posted' AND NOT "
                                          "EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)"),
                           {id})
                     .toLongLong()};
}

int DeferralService::pending(int year, int month) const
{
    const QString key = QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
    int count = 0;
    for (const Deferral &deferral : list(true)) {
        for (const DeferralMonth &m : months(deferral)) {
            if (m.period <= key && m.documentId == 0 && m.amount.cents != 0)
                ++count;
        }
    }
    return count;
}

IdResult DeferralService::run(int year, int month, bool post) const
{
    try {
        const QDate first(year, month, 1);
        if (!first.isValid())
            return IdResult::failure(QStringLiteral("Невалиден месец."));
        const QString period = first.toString(QStringLiteral("yyyy-MM"));
        const QString label = first.toString(QStringLiteral("MM.yyyy"));
        QList<EntryLine> lines;
        QList<QPair<qint64, qint64>> recognisedParts;
        QList<QString> partPeriods;
        const PeriodService periods(db, user);
        for (const Deferral &deferral : list(true)) {
            for (const DeferralMonth &m : months(deferral)) {
                if (m.documentId != 0 || m.amount.cents == 0 || m.period > period)
                    continue;
                // A month already closed can take no order of its own: its
                // part would stay on the balance account for good.
                const bool late = m.period < period;
                if (late && !periods.isClosed(m.lastDay))
                    continue;
                EntryLine line;
                const bool expense = deferral.kind == QLatin1String("expense");
                line.debit = expense ? deferral.resultAccount : deferral.balanceAccount;
                line.credit = expense ? deferral.balanceAccount : deferral.resultAccount;
                line.amount = m.amount;
                const QString monthLabel = QDate::fromString(m.period + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"))
                                               .toString(QStringLiteral("MM.yyyy"));
                line.note = late ? QStringLiteral("%1 · %2 (за приключения %3)").arg(deferral.name, label, monthLabel)
                                 : QStringLiteral("%1 · %2").arg(deferral.name, label);
                line.partnerId = deferral.partnerId;
                lines.append(line);
                recognisedParts.append({deferral.id, m.amount.cents});
                partPeriods.append(m.period);
            }
        }
        if (lines.isEmpty())
            return IdResult::failure(QStringLiteral("За %1 няма какво да се признае: няма активно разсрочване с част за "
                                                    "месеца, или вече е направено.")
                                         .arg(label));
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = first.addMonths(1).addDays(-1);
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Разсрочени разходи и приходи за %1").arg(label);
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult saved = documents.saveLines(input, lines, false);
        if (!saved.ok())
            return saved;
        for (qsizetype i = 0; i < recognisedParts.size(); ++i) {
            keptExec(db, QStringLiteral("INSERT INTO deferral_runs (deferral_id, period, amount_cents, document_id) VALUES (?, ?, ?, ?)"),
                         {recognisedParts.at(i).first, partPeriods.at(i), recognisedParts.at(i).second, saved.id});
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

IdResult DeferralService::accrue(const QDate &date, const QString &debit, const QString &credit, const Money &amount,
                                 const QString &text, qint64 partnerId, const QDate &reverseOn, bool post) const
{
    try {
        if (!date.isValid() || !reverseOn.isValid() || reverseOn <= date)
            return IdResult::failure(QStringLiteral("Обратната статия е на по-късна дата от начислението."));
        if (amount.cents < 1)
            return IdResult::failure(QStringLiteral("Въведете сумата на начислението."));
        if (!deferralPostable(db, debit) || !deferralPostable(db, credit) || debit == credit)
            return IdResult::failure(QStringLiteral("Изберете две различни сметки, по които се осчетоводява."));
        QString basis = text.simplified();
        if (basis.isEmpty())
            basis = QStringLiteral("Начисление");
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerId = partnerId > 0 ? partnerId : 0;
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = basis;
        EntryLine line;
        line.debit = debit;
        line.credit = credit;
        line.amount = amount;
        line.note = basis;
        line.partnerId = input.partnerId;
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult accrual = documents.saveLines(input, {line}, post);
        if (!accrual.ok())
            return accrual;
        DocumentInput reversal = input;
        reversal.date = reverseOn;
        reversal.basis = QStringLiteral("Обратна статия на начисление: %1").arg(basis);
        EntryLine back = line;
        back.debit = credit;
        back.credit = debit;
        back.note = reversal.basis;
        const IdResult reversed = documents.saveLines(reversal, {back}, false);
        if (!reversed.ok())
            return reversed;
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO accruals (document_id, reversal_doc_id, reverse_on) VALUES (?, ?, ?)"),
                              {accrual.id, reversed.id, isoDate(reverseOn)});
        // The pair is one operation of its own: the audit says so, not only
        // the two documents it made.
        writeAudit(db, user,
                   QStringLiteral("Начисление „%1“: %2 EUR на %3, обратна статия на %4")
                       .arg(basis, amount.toString(), deferralDay(date), deferralDay(reverseOn)),
                   QStringLiteral("accrual"), q.lastInsertId().toLongLong());
        tx.commit();
        return IdResult::success(accrual.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<Accrual> DeferralService::accruals(int year) const
{
    QList<Accrual> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT a.id, d.id, d.doc_date, d.basis, e.amount_cents, e.debit_code, e.credit_code, "
                                         "d.status = 'posted', COALESCE(a.reversal_doc_id, 0), a.reverse_on, "
                                         "COALESCE(r.status = 'posted', 0) FROM accruals a JOIN documents d ON d.id = a.document_id "
                                         "JOIN entries e ON e.document_id = d.id AND e.line_no = 1 "
                                         "LEFT JOIN documents r ON r.id = a.reversal_doc_id "
                                         "WHERE substr(d.doc_date, 1, 4) = ? ORDER BY d.doc_date, a.id"),
                          {QString::number(year)});
    while (q.next()) {
        Accrual a;
        a.id = q.value(0).toLongLong();
        a.documentId = q.value(1).toLongLong();
        a.date = fromIsoDate(q.value(2).toString());
        a.basis = q.value(3).toString();
        a.amount = Money{q.value(4).toLongLong()};
        a.debit = q.value(5).toString();
        a.credit = q.value(6).toString();
        a.posted = q.value(7).toBool();
        a.reversalId = q.value(8).toLongLong();
        a.reverseOn = fromIsoDate(q.value(9).toString());
        a.reversalPosted = q.value(10).toBool();
        out.append(a);
    }
    return out;
}

} // namespace tolmo
