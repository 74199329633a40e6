#include "services/Reports.h"

#include "data/Database.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

Reports::Reports(const Database &database, bool second)
    : db(database), secondBook(second)
{
}

QHash<QString, Amounts> Reports::accountAmounts(const ReportRange &range) const
{
    return amounts(range, false);
}

QHash<QString, Amounts> Reports::partnerAmounts(const ReportRange &range) const
{
    return amounts(range, true);
}

QHash<QString, Amounts> Reports::amounts(const ReportRange &range, bool byPartner) const
{
    // One pass over the year up to the range's end: what lies before `from`
    // belongs to the opening balance, the rest to the turnovers. An entry's
    // own partner wins over its document's, so a payment that settles two
    // customers' invoices splits between them.
    static const QString sql = QStringLiteral(
        "SELECT account, partner, SUM(opening), SUM(debit), SUM(credit) FROM ("
        " SELECT account_code AS account, COALESCE(partner_id, -1) AS partner, amount_cents AS opening,"
        "  0 AS debit, 0 AS credit FROM opening_balances WHERE fiscal_year = ?"
        " UNION ALL"
        " SELECT e.debit_code, COALESCE(e.partner_id, d.partner_id, -1),"
        "  CASE WHEN d.doc_date < ? THEN e.amount_cents ELSE 0 END,"
        "  CASE WHEN d.doc_date >= ? THEN e.amount_cents ELSE 0 END, 0"
        "  FROM entries e JOIN documents d ON d.id = e.document_id"
        "  WHERE d.status = 'posted' AND d.doc_date >= ? AND (d.doc_date < ? OR d.doc_date BETWEEN ? AND ?)"
        " UNION ALL"
        " SELECT e.credit_code, COALESCE(e.partner_id, d.partner_id, -1),"
        "  CASE WHEN d.doc_date < ? THEN -e.amount_cents ELSE 0 END,"
        "  0, CASE WHEN d.doc_date >= ? THEN e.amount_cents ELSE 0 END"
        "  FROM entries e JOIN documents d ON d.id = e.document_id"
        "  WHERE d.status = 'posted' AND d.doc_date >= ? AND (d.doc_date < ? OR d.doc_date BETWEEN ? AND ?)"
        ") GROUP BY account, partner");

    QHash<QString, Amounts> result;
    const int year = range.from.year();
    const QString january = isoDate(QDate(year, 1, 1));
    const QString from = isoDate(range.from);
    const QString to = isoDate(range.to);
    // Each side: the split date twice, then its own WHERE.
    const QVariantList side = {from, from, january, from, from, to};
    QVariantList values = {year};
    values << side << side;
    QSqlQuery q = db.exec(sql, values);
    while (q.next()) {
        const QString key = byPartner ? q.value(0).toString() + QLatin1Char('|') + q.value(1).toString()
                                      : q.value(0).toString();
        Amounts &a = result[key];
        a.opening += Money{q.value(2).toLongLong()};
        a.debit += Money{q.value(3).toLongLong()};
        a.credit += Money{q.value(4).toLongLong()};
    }
    return result;
}

} // namespace tolmo
