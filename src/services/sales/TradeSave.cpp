/*
 * Values trade documents and writes them to the database. save runs its checks one after another,
 * ending at the first that fails, then lets computeTotals go over a copy of the document before it
 * opens the transaction for header, lines and audit entry. computeTotals needs no database: it
 * values the lines through valueCents, settles the VAT per rate and answers with a sentence about
 * the first bad line, or an empty string when the document may be stored.
 */
#include "services/sales/TradeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QMap>

#include <stdexcept>

namespace tolmo {

namespace {

// A text for a NOT NULL column: never the null string.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// 100 percent in the units of Decimal. A discount or VAT rate divided by it loses its scale, so 20
// % of 1000 cents is 1000 * (20 * scale) / (100 * scale) = 200 cents.
constexpr qint64 kHundred = 100 * Decimal::scale;

// The value of a line in cents: quantity times price less the discount,
// rounded half away from zero at the last step; nothing on an overflow.
std::optional<qint64> valueCents(const DocLine &line)
{
    try {
        // The product keeps the scale of the price, in which the price_micros column stores it.
        // Quantity 2 at 1.255 gives 2510000; a discount of 10 % leaves 2259000, and the division
        // by 10000 below makes that 226 cents.
        qint64 m = mulDivRound(line.quantity.value, line.price.value, Decimal::scale);
        if (line.discount.value != 0)
            m = mulDivRound(m, kHundred - line.discount.value, kHundred);
        return mulDivRound(m, 1, 10000);
    } catch (const std::overflow_error &) {
        return std::nullopt;
    }
}

} // namespace

QString TradeService::computeTotals(TradeDoc &doc)
{
    // The totals are cleared first and summed in the last loop, so they stay zero when a line is
    // refused. Lines ahead of the bad one have their base and VAT filled by then.
    doc.base = Money{0};
    doc.vat = Money{0};
    if (doc.lines.isEmpty())
        return QStringLiteral("Въведете поне един ред.");
    // The VAT of each rate is the percentage of its lines' total; the last
    // line of a rate takes the difference, so the lines add up.
    QMap<qint64, qint64> baseByRate;
    QMap<qint64, qsizetype> lastOfRate;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        DocLine &line = doc.lines[i];
        const QString row = QStringLiteral("Ред %1: ").arg(i + 1);
        if (line.description.trimmed().isEmpty())
            return row + QStringLiteral("въведете какво се продава или купува.");
        if (line.quantity.value <= 0)
            return row + QStringLiteral("въведете количество.");
        if (line.price.value < 0)
            return row + QStringLiteral("цената не може да е отрицателна.");
        // Both ends are allowed: a discount of 100 % gives a line worth zero, which passes just as
        // a price of zero does.
        if (line.discount.value < 0 || line.discount.value > kHundred)
            return row + QStringLiteral("отстъпката е от 0 до 100 %.");
        if (line.vatRate.value < 0 || line.vatRate.value > kHundred)
            return row + QStringLiteral("невалидна ставка на ДДС.");
        const std::optional<qint64> cents = valueCents(line);
        if (!cents)
            return row + QStringLiteral("стойността е твърде голяма.");
        line.base = Money{*cents};
        line.vat = Money{mulDivRound(*cents, line.vatRate.value, kHundred)};
        baseByRate[line.vatRate.value] += *cents;
        // Overwritten by each further line of the rate, so after the loop it holds the index of
        // the last one, which takes the rounding difference below.
        lastOfRate[line.vatRate.value] = i;
    }
    // Three lines of 33 cents at 20 % get 7 cents of VAT each, 21 together, while 20 % of 99 is
    // 20. The first two keep 7, others is 14 and the last line becomes 6. With a single line in
    // the rate, others is 0 and its VAT stays as it was.
    for (auto it = baseByRate.cbegin(); it != baseByRate.cend(); ++it) {
        qint64 others = 0;
        const qsizetype last = lastOfRate.value(it.key());
        for (qsizetype i = 0; i < doc.lines.size(); ++i) {
            if (doc.lines[i].vatRate.value == it.key() && i != last)
                others += doc.lines[i].vat.cents;
        }
        doc.lines[last].vat = Money{mulDivRound(it.value(), it.key(), kHundred) - others};
    }
    // Runs after the correction above, as it must, so that the document's VAT equals the sum of
    // its lines' VAT.
    for (const DocLine &line : std::as_const(doc.lines)) {
        doc.base += line.base;
        doc.vat += line.vat;
    }
    return QString();
}

IdResult TradeService::save(const TradeDoc &input) const
{
    try {
        // Has to precede the choice of the right: whatever is not a purchase order falls under
        // sales.enter, so an unknown kind would be judged as a sale.
        if (!kinds().contains(input.kind))
            return IdResult::failure(QStringLiteral("Непознат вид търговски документ."));
        const QString right = input.kind == QLatin1String("purchase_order") ? QStringLiteral("buy.enter")
                                                                            : QStringLiteral("sales.enter");
        const QString refusal = access::denied(db, user, right);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!input.date.isValid())
            return IdResult::failure(QStringLiteral("Въведете дата във вида дд.мм.гггг."));
        if (input.partnerId <= 0
            || !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {input.partnerId})
                    .toBool())
            return IdResult::failure(QStringLiteral("Изберете контрагент."));
        // The term is optional, and one that ends on the document's own date is accepted.
        if (input.validUntil.isValid() && input.validUntil < input.date)
            return IdResult::failure(QStringLiteral("Срокът не може да е преди датата на документа."));
        // computeTotals writes into the document it gets, hence the copy. Its amounts serve as a
        // check here: the INSERT for the lines below stores quantity, price, discount and rate,
        // but no base or VAT.
        TradeDoc doc = input;
        const QString problem = computeTotals(doc);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        Transaction tx(db);
        qint64 id = doc.id;
        const QVariant validUntil = doc.validUntil.isValid() ? QVariant(isoDate(doc.validUntil)) : QVariant();
        if (id > 0) {
            // An update may not change the kind, since the right was checked for the kind given
            // and the number came from that kind's series. The UPDATE below leaves kind, number,
            // status and creator alone.
            const std::optional<TradeDoc> stored = load(id);
            if (!stored || stored->kind != doc.kind)
                return IdResult::failure(QStringLiteral("Документът не съществува."));
            db.exec(QStringLiteral("UPDATE trade_docs SET doc_date = ?, partner_id = ?, valid_until = ?, note = ? "
                                   "WHERE id = ?"),
                    {isoDate(doc.date), doc.partnerId, validUntil, notNull(doc.note), id});
            db.exec(QStringLiteral("DELETE FROM trade_lines WHERE trade_doc_id = ?"), {id});
        } else {
            // Number and counter move in one transaction: with next_no at 7 the document gets 7
            // and the series goes on to 8. A value below 1 is raised to 1 on insert.
            const qint64 number =
                db.scalar(QStringLiteral("SELECT next_no FROM trade_series WHERE kind = ?"), {doc.kind}).toLongLong();
            db.exec(QStringLiteral("UPDATE trade_series SET next_no = next_no + 1 WHERE kind = ?"), {doc.kind});
            db.exec(QStringLiteral("INSERT INTO trade_docs (kind, number, doc_date, partner_id, valid_until, status, "
                                   "note, created_by) VALUES (?, ?, ?, ?, ?, 'open', ?, ?)"),
                    {doc.kind, qMax<qint64>(number, 1), isoDate(doc.date), doc.partnerId, validUntil, notNull(doc.note), user});
            // Must be read before the lines are inserted, because SQLite answers with the row of
            // the latest insert, whatever its table.
            id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        }
        // line_no restarts at 1 and follows the order of the list; receive looks lines up by this
        // number. A line without an item stores NULL instead of 0.
        for (qsizetype i = 0; i < doc.lines.size(); ++i) {
            const DocLine &line = doc.lines.at(i);
            db.exec(QStringLiteral("INSERT INTO trade_lines (trade_doc_id, line_no, item_id, description, "
                                   "quantity_micros, unit, price_micros, discount_micros, vat_rate_micros) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, i + 1, line.itemId > 0 ? QVariant(line.itemId) : QVariant(), line.description.trimmed(),
                     line.quantity.value, notNull(line.unit.trimmed()), line.price.value, line.discount.value,
                     line.vatRate.value});
        }
        // Read back because a new document's number is known to the table but was never put into
        // doc. If nothing is loaded, the audit text makes do with the name of the kind.
        const std::optional<TradeDoc> saved = load(id);
        // The verb depends on input.id, since id itself is positive by now for new documents too.
        writeAudit(db, user,
                   QStringLiteral("%1 е %2").arg(saved ? saved->reference() : kindName(doc.kind),
                                                  input.id > 0 ? QStringLiteral("променен")
                                                               : QStringLiteral("записан")),
                   QStringLiteral("trade_doc"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        // mulDivRound also runs in the VAT steps, outside the catch of valueCents, so an overflow
        // there ends up here as a message.
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е извън допустимия обхват."));
    }
}

} // namespace tolmo
