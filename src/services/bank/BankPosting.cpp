// The cash desks' part in posting: a document may not take a desk below zero
// or above its limit when the company keeps those controls, and a payment
// the bank has already returned is not reversed a second time.
#include "data/Database.h"
#include "data/Document.h"
#include "services/bank/BankService.h"
#include "services/bank/CashAccountService.h"
#include "services/documents/PostingRegistry.h"

#include <QSqlQuery>

#include <utility>

namespace tolmo {

namespace {

class BankPosting final : public PostingParticipant {
    static void refusePaidOutReceipt(const Database &db, qint64 reversed, qint64 reversal, const QDate &date);

public:
    QString name() const override { return QStringLiteral("bank"); }
    int order() const override { return 30; }

    QString check(const PostingContext &context, const Document &document) const override
    {
        if (const QString problem = unassignedPaymentProblem(document); !problem.isEmpty())
            return problem;
        return CashAccountService(context.db, QString()).cashProblem(document);
    }

    // A credit or debit note of an invoice paid in cash moves the desk as a
    // cash order would, and is held to its controls.
    void postNote(const PostingContext &context, const Document &note, qint64) const override
    {
        Document moved = note;
        for (EntryLine &line : moved.lines) {
            if (line.amount.cents < 0) {
                std::swap(line.debit, line.credit);
                line.amount = -line.amount;
            }
        }
        const QString problem = CashAccountService(context.db, QString()).cashProblem(moved);
        if (!problem.isEmpty())
            throw DbError(QStringLiteral("Известието не може да бъде издадено: %1").arg(problem));
    }

    // A payment the bank returned has been undone by the return, which
    // opened its invoice again. Reversed as well, it would open the invoice
    // a second time (paid below zero) and put back in the bank money that
    // is not there: the return is reversed first.
    void reverse(const PostingContext &context, qint64 reversed, qint64 reversal, const QDate &date) const override
    {
        const Database &db = context.db;
        refusePaidOutReceipt(db, reversed, reversal, date);
        const QString key = QStringLiteral(
            "CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END");
        QSqlQuery q = db.exec(
            QStringLiteral("WITH mine AS (SELECT DISTINCT %1 AS k FROM settlements s WHERE s.payment_doc_id = ? "
                           "AND s.amount_cents > 0) "
                           "SELECT mine.k, (SELECT COALESCE(SUM(s.amount_cents), 0) FROM settlements s JOIN documents p "
                           "ON p.id = s.payment_doc_id WHERE %1 = mine.k AND p.id <> ? AND p.status = 'posted' "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)) FROM mine")
                .arg(key),
            {reversed, reversed});
        while (q.next()) {
            if (q.value(1).toLongLong() >= 0)
                continue;
            const QString item = q.value(0).toString();
            QStringList returns;
            QSqlQuery r = db.exec(
                QStringLiteral("SELECT DISTINCT p.type_code || ' ' || COALESCE(p.number, '') || ' от ' || "
                               "strftime('%d.%m.%Y', p.doc_date) FROM settlements s JOIN documents p ON p.id = s.payment_doc_id "
                               "WHERE %1 = ? AND s.amount_cents < 0 AND p.status = 'posted' "
                               "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = p.id) ORDER BY p.doc_date, p.id")
                    .arg(key),
                {item});
            while (r.next())
                returns << r.value(0).toString();
            const bool document = item.startsWith(QLatin1String("doc:"));
            const QString number =
                db.scalar(document ? QStringLiteral("SELECT COALESCE(number, '') FROM documents WHERE id = ?")
                                   : QStringLiteral("SELECT COALESCE(number, '') FROM open_items WHERE id = ?"),
                          {item.mid(item.indexOf(QLatin1Char(':')) + 1).toLongLong()})
                    .toString();
            throw DbError(QStringLiteral("Плащането по ф-ра %1 вече е върнато от банката с %2 и фактурата е отново "
                                         "отворена. Сторнирайте първо връщането.")
                              .arg(number, returns.join(QStringLiteral(", "))));
        }
    }
};

// A storno of a cash receipt takes its money out of the desk again from the
// storno's day. Where the desk has paid it out since (ПКО 1 000,00 on 20.12,
// РКО 900,00 on 05.01), it would be left below zero, which the control of
// the desk forbids for a payment as for a storno: the storno is refused,
// naming the day the desk would run short.
void BankPosting::refusePaidOutReceipt(const Database &db, qint64 reversed, qint64 reversal, const QDate &date)
{
    // A credit note of a whole invoice paid in cash takes the money back out
    // of the desk as a storno does.
    const QString kind = db.scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {reversal}).toString();
    if (kind != QStringLiteral("СТ") && kind != QStringLiteral("КИ"))
        return;
    // The storno takes the money the other way than its document did, so
    // it is checked with no type of its own.
    const QString type = db.scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {reversed}).toString();
    Document undo;
    undo.date = date;
    // The storno's movement of each desk, as a document of its own: what
    // came in goes out. No partner: the cash limit was the original's.
    QSqlQuery q = db.exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents FROM entries WHERE document_id = ? "
                                         "ORDER BY line_no"),
                          {reversed});
    while (q.next()) {
        EntryLine line;
        const bool red = q.value(2).toLongLong() < 0;
        line.debit = red ? q.value(0).toString() : q.value(1).toString();
        line.credit = red ? q.value(1).toString() : q.value(0).toString();
        line.amount = Money{qAbs(q.value(2).toLongLong())};
        undo.lines.append(line);
    }
    const QString problem = CashAccountService(db, QString()).cashProblem(undo);
    if (problem.isEmpty())
        return;
    if (kind == QStringLiteral("КИ"))
        throw DbError(QStringLiteral("Кредитното известие към %1 %2 изважда от касата пари, които вече са изплатени. %3")
                          .arg(type,
                               db.scalar(QStringLiteral("SELECT COALESCE(number, '') FROM documents WHERE id = ?"), {reversed})
                                   .toString(),
                               problem));
    throw DbError(QStringLiteral("Сторното на %1 изважда от касата пари, които вече са изплатени. %2").arg(type, problem));
}

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool bankPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<BankPosting>());
    return true;
}();

} // namespace

} // namespace tolmo
