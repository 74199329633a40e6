#include "services/currency/CurrencyService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingRegistry.h"
#include "services/ledger/SettlementService.h"

#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace tolmo {

namespace {

QString revaluationDay(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

struct RevaluedItem {
    QString key;
    qint64 rate = 0;
    qint64 change = 0;
};

// The entry that restates one position by `change` euro: a grown receivable
// or balance is a gain, a grown debt a loss.
EntryLine revaluationLine(const FxPosition &p, Money change, const QString &gain, const QString &loss)
{
    EntryLine line;
    const bool payable = p.kind == QLatin1String("payable");
    const bool positive = change.cents > 0;
    if (payable) {
        line.debit = positive ? loss : p.account;
        line.credit = positive ? p.account : gain;
    } else {
        line.debit = positive ? p.account : loss;
        line.credit = positive ? gain : p.account;
    }
    line.amount = positive ? change : -change;
    line.note = QStringLiteral("%1: %2 %3 по курс %4").arg(p.label, p.amount.toString(), p.currency, p.rate->rate.toString());
    line.partnerId = p.partnerId;
    return line;
}

// A payment entered after a revaluation settled its item at the restated
// value and booked its difference from there. Reversing the revaluation
// under it would leave the restatement on the account of an item that is
// closed, and no later revaluation would take it off: the payment goes
// first.
class CurrencyPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("currency"); }
    int order() const override { return 35; }

    // A payment in a currency settles at the item's book value on its own
    // day (НСС 21; IAS 21.28): a revaluation dated after it must not stand.
    QString check(const PostingContext &context, const Document &document) const override
    {
        if (document.id < 1)
            return QString();
        const SettlementService settlements(context.db);
        const QList<SettlementInput> inputs = settlements.forDocument(document.id);
        bool foreign = false;
        for (const SettlementInput &input : inputs)
            foreign = foreign || input.fxAmount.cents != 0;
        if (!foreign)
            return QString();
        const CurrencyService currencies(context.db, QString());
        for (const OpenItem &item : settlements.itemsOf(inputs)) {
            if (const QString problem = currencies.laterRevaluation(item, document.date); !problem.isEmpty())
                return problem;
        }
        return QString();
    }

    void reverse(const PostingContext &context, qint64 reversed, qint64, const QDate &date) const override
    {
        // A currency payment reversed on a day before a standing revaluation
        // reopens its item from that day, though the revaluation saw it
        // paid: the item would stay at its old value past the restatement.
        QSqlQuery later = context.db.exec(
            QStringLiteral("SELECT DISTINCT r.as_of FROM fx_revaluation_runs r JOIN documents d ON d.id = r.document_id "
                           "WHERE r.as_of > ? AND d.status = 'posted' "
                           "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                           "AND EXISTS (SELECT 1 FROM settlements p WHERE p.payment_doc_id = ? "
                           "AND p.fx_amount_cents IS NOT NULL) ORDER BY r.as_of DESC"),
            {isoDate(date), reversed});
        QStringList days;
        while (later.next())
            days.append(revaluationDay(fromIsoDate(later.value(0).toString())));
        if (!days.isEmpty())
            throw DbError(QStringLiteral("Валутните позиции са преоценени към %1, след датата на сторното %2, и сторното би "
                                         "открило плащането по стойността отпреди преоценката. Датирайте сторното след %1 "
                                         "или %3")
                              .arg(days.constFirst(), revaluationDay(date),
                                   days.size() == 1
                                       ? QStringLiteral("сторнирайте първо преоценката от %1.").arg(days.first())
                                       : QStringLiteral("сторнирайте първо преоценките от %1.")
                                             .arg(days.join(QStringLiteral(", ")))));
        QSqlQuery q = context.db.exec(
            QStringLiteral("SELECT p.type_code, COALESCE(p.number, ''), p.doc_date FROM fx_revaluations f "
                           "JOIN settlements s ON (CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id "
                           "ELSE 'doc:' || s.invoice_doc_id END) = f.item_key "
                           "JOIN documents p ON p.id = s.payment_doc_id "
                           "WHERE f.document_id = ? AND p.id > f.document_id AND p.status = 'posted' "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id) "
                           "ORDER BY p.doc_date, p.id LIMIT 1"),
            {reversed});
        if (!q.next())
            return;
        Document payment;
        payment.typeCode = q.value(0).toString();
        payment.number = q.value(1).toString();
        throw DbError(QStringLiteral("%1 от %2 плаща по преоценената стойност. Сторнирайте първо него, после преоценката.")
                          .arg(payment.reference(), revaluationDay(fromIsoDate(q.value(2).toString()))));
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool currencyPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<CurrencyPosting>());
    return true;
}();

} // namespace

QString CurrencyService::laterRevaluation(const OpenItem &item, const QDate &date) const
{
    if (item.currency.isEmpty())
        return QString();
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT f.as_of FROM fx_revaluations f JOIN documents p ON p.id = f.document_id "
                                         "WHERE f.item_key = ? AND f.as_of > ? AND p.status = 'posted' AND NOT EXISTS "
                                         "(SELECT 1 FROM documents r WHERE r.storno_of = p.id) ORDER BY f.as_of DESC"),
                          {item.key, isoDate(date)});
    QStringList days;
    while (q.next())
        days.append(revaluationDay(fromIsoDate(q.value(0).toString())));
    if (days.isEmpty())
        return QString();
    // Revaluations are reversed from the latest back.
    return QStringLiteral("%1 е преоценена към %2, след датата на плащането %3, и плащането би я закрило по "
                          "преоценената стойност. %4")
        .arg(item.reference(), days.constLast(), revaluationDay(date),
             days.size() == 1 ? QStringLiteral("Сторнирайте първо преоценката от %1.").arg(days.first())
                              : QStringLiteral("Сторнирайте първо преоценките от %1.").arg(days.join(QStringLiteral(", "))));
}

IdResult CurrencyService::revalue(const QDate &date, bool post) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("ops.post")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на преоценката."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM fx_revaluation_runs r JOIN documents d "
                                     "ON d.id = r.document_id WHERE d.status = 'draft')"))
                .toBool())
            return IdResult::failure(QStringLiteral("Има преоценка в чернова. Осчетоводете я или я изтрийте от „Операции“."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM settlements s JOIN documents d ON d.id = s.payment_doc_id "
                                     "WHERE s.fx_amount_cents IS NOT NULL AND d.status = 'draft')"))
                .toBool())
            return IdResult::failure(
                QStringLiteral("Има плащане във валута в чернова. Осчетоводете го или го изтрийте преди преоценката."));
        // The open items already carry every later revaluation: restating
        // them again at an earlier date would book the same difference twice.
        const QString latest = db.scalar(QStringLiteral("SELECT MAX(r.as_of) FROM fx_revaluation_runs r JOIN documents d "
                                                        "ON d.id = r.document_id WHERE d.status = 'posted' AND NOT EXISTS "
                                                        "(SELECT 1 FROM documents s WHERE s.storno_of = d.id)"))
                                   .toString();
        if (!latest.isEmpty() && isoDate(date) < latest)
            return IdResult::failure(QStringLiteral("Валутните позиции са преоценени към %1. Преоценка към по-ранна дата не "
                                                    "се прави; сторнирайте първо по-късната.")
                                         .arg(revaluationDay(fromIsoDate(latest))));

        const QList<FxPosition> list = positions(date);
        for (const FxPosition &p : list) {
            if (!p.rate)
                return IdResult::failure(QStringLiteral("Няма курс на %1 към %2. Изтеглете курсовете или въведете курса в "
                                                        "„Номенклатури › Валутни курсове“.")
                                             .arg(p.currency, revaluationDay(date)));
        }
        if (const QString missing = withoutCurrencyAmount(date); !missing.isEmpty())
            return IdResult::failure(missing);
        if (const IdResult accounts = ensureDifferenceAccounts(); !accounts.ok())
            return accounts;

        const QString gain = gainAccount();
        const QString loss = lossAccount();
        QList<EntryLine> lines;
        QList<RevaluedItem> items;
        for (const FxPosition &p : list) {
            const Money change = p.value - p.book;
            if (change.cents == 0)
                continue;
            lines.append(revaluationLine(p, change, gain, loss));
            if (!p.key.isEmpty())
                items.append(RevaluedItem{p.key, p.rate->rate.value, change.cents});
        }
        if (lines.isEmpty())
            return IdResult::failure(
                QStringLiteral("Няма курсови разлики към %1: валутните позиции са по същия курс.").arg(revaluationDay(date)));

        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Преоценка на валутните позиции към %1").arg(revaluationDay(date));

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        const IdResult saved = documents.saveLines(input, lines, false);
        if (!saved.ok())
            return saved;
        const QString asOf = isoDate(date);
        db.exec(QStringLiteral("INSERT INTO fx_revaluation_runs (document_id, as_of) VALUES (?, ?)"), {saved.id, asOf});
        for (const RevaluedItem &item : items)
            keptExec(db, QStringLiteral("INSERT INTO fx_revaluations (document_id, item_key, as_of, rate_micros, "
                                        "amount_cents) VALUES (?, ?, ?, ?, ?)"),
                     {saved.id, item.key, asOf, item.rate, item.change});
        if (post) {
            const IdResult posted = documents.post(saved.id);
            if (!posted.ok())
                return posted;
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

} // namespace tolmo
