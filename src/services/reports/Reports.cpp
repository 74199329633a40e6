#include "services/reports/Reports.h"

#include "data/Database.h"
#include "services/ledger/Ledger.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>


namespace tolmo {

Reports::Reports(const Database &database, bool second)
    : db(database), secondBook(second)
{
}

QHash<QString, Amounts> Reports::amounts(const ReportRange &range, bool partnerMode) const
{
    return partnerMode ? partnerAmounts(range) : accountAmounts(range);
}

QHash<QString, Amounts> Reports::byAccount(const QHash<QString, Amounts> &partnerKeyed)
{
    QHash<QString, Amounts> result;
    for (auto it = partnerKeyed.cbegin(); it != partnerKeyed.cend(); ++it) {
        const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
        Amounts &a = result[bar < 0 ? it.key() : it.key().left(bar)];
        a.opening += it->opening;
        a.debit += it->debit;
        a.credit += it->credit;
    }
    return result;
}

QStringList Reports::partnerAccounts() const
{
    QStringList codes;
    QSqlQuery q = db.exec(QStringLiteral("SELECT account_code FROM account_features WHERE feature = 'partner' "
                                         "ORDER BY account_code"));
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

// The second book's corrections never pass into the opening balances of a
// year, so every one dated before the range belongs to its opening, however
// old.
void Reports::addSecondBook(const ReportRange &range, bool partnerMode, QHash<QString, Amounts> &into) const
{
    if (!secondBook)
        return;
    QSqlQuery q = db.exec(QStringLiteral("SELECT debit_code, credit_code, doc_date < ? AS before, SUM(amount_cents) "
                                         "FROM book_adjustments WHERE doc_date <= ? GROUP BY 1, 2, 3"),
                          {isoDate(range.from), isoDate(range.to)});
    const QString suffix = partnerMode ? QStringLiteral("|-1") : QString();
    while (q.next()) {
        Amounts &debit = into[q.value(0).toString() + suffix];
        const Money cents{q.value(3).toLongLong()};
        if (q.value(2).toInt() != 0) {
            debit.opening += cents;
            into[q.value(1).toString() + suffix].opening -= cents;
        } else {
            debit.debit += cents;
            into[q.value(1).toString() + suffix].credit += cents;
        }
    }
}

QHash<QString, Amounts> Reports::accountAmounts(const ReportRange &range) const
{
    // Without the partner column each side is a plain sum per account, which
    // the ledger's grouped statements give from the covering indexes of the
    // entry lines, far cheaper than the partner statement below.
    const QHash<QString, Turnover> turnovers = Ledger(db).turnovers({}, range.from, range.to);
    QHash<QString, Amounts> result;
    result.reserve(turnovers.size());
    for (auto it = turnovers.cbegin(); it != turnovers.cend(); ++it)
        result.insert(it.key(), Amounts{it->opening, it->debit, it->credit});
    addSecondBook(range, false, result);
    return result;
}

QHash<QString, Amounts> Reports::partnerAmounts(const ReportRange &range) const
{
    return partnerAmounts(range, {});
}

QHash<QString, Amounts> Reports::partnerAmounts(const ReportRange &range, const QStringList &accounts) const
{
    // One pass over the year up to the range's end: what lies before `from`
    // belongs to the opening balance, the rest to the turnovers. An entry's
    // own partner wins over its document's, so a payment that settles two
    // customers' invoices splits between them. Named accounts are read
    // from their own part of each side's index, each line looking its
    // document up; the whole ledger goes through the documents.
    QString named;
    QVariantList codes;
    if (!accounts.isEmpty()) {
        QStringList marks;
        for (const QString &code : accounts) {
            codes << code;
            marks << QStringLiteral("?");
        }
        named = QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    const auto side = [&](const QString &column, bool debit) {
        const QString amount = QStringLiteral("e.amount_cents");
        const QString from = named.isEmpty()
            ? QStringLiteral(" FROM entries e JOIN documents d ON d.id = e.document_id")
            : QStringLiteral(" FROM entries e INDEXED BY entries_%1_cover CROSS JOIN documents d ON d.id = e.document_id")
                  .arg(debit ? QStringLiteral("debit") : QStringLiteral("credit"));
        return QStringLiteral(" SELECT ") + column + QStringLiteral(", COALESCE(e.partner_id, d.partner_id, -1),"
               "  CASE WHEN d.doc_date < ? THEN ") + (debit ? amount : QStringLiteral("-") + amount)
            + QStringLiteral(" ELSE 0 END, ")
            + (debit ? QStringLiteral("CASE WHEN d.doc_date >= ? THEN e.amount_cents ELSE 0 END, 0")
                     : QStringLiteral("0, CASE WHEN d.doc_date >= ? THEN e.amount_cents ELSE 0 END"))
            + from
            + QStringLiteral("  WHERE d.status = 'posted' AND d.doc_date >= ? AND (d.doc_date < ? OR d.doc_date BETWEEN ? AND ?)")
            + (named.isEmpty() ? QString() : QStringLiteral(" AND ") + column + named);
    };
    const QString sql =
        QStringLiteral("SELECT account, partner, SUM(opening), SUM(debit), SUM(credit) FROM ("
                       " SELECT account_code AS account, COALESCE(partner_id, -1) AS partner, amount_cents AS opening,"
                       "  0 AS debit, 0 AS credit FROM opening_balances WHERE fiscal_year = ?")
        + (named.isEmpty() ? QString() : QStringLiteral(" AND account_code") + named)
        + QStringLiteral(" UNION ALL") + side(QStringLiteral("e.debit_code"), true) + QStringLiteral(" UNION ALL")
        + side(QStringLiteral("e.credit_code"), false) + QStringLiteral(") GROUP BY account, partner");

    QHash<QString, Amounts> result;
    const int year = range.from.year();
    const QString january = isoDate(QDate(year, 1, 1));
    const QString from = isoDate(range.from);
    const QString to = isoDate(range.to);
    // Each side: the split date twice, then its own WHERE, then the accounts.
    QVariantList sideValues = {from, from, january, from, from, to};
    sideValues << codes;
    QVariantList values = {year};
    values << codes << sideValues << sideValues;
    QSqlQuery q = db.exec(sql, values);
    while (q.next()) {
        const QString key = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        Amounts &a = result[key];
        a.opening += Money{q.value(2).toLongLong()};
        a.debit += Money{q.value(3).toLongLong()};
        a.credit += Money{q.value(4).toLongLong()};
    }
    addSecondBook(range, true, result);
    if (!accounts.isEmpty()) {
        // The second book's corrections name any account.
        const QSet<QString> wanted(accounts.cbegin(), accounts.cend());
        for (auto it = result.begin(); it != result.end();) {
            if (wanted.contains(it.key().left(it.key().indexOf(QLatin1Char('|')))))
                ++it;
            else
                it = result.erase(it);
        }
    }
    return result;
}

} // namespace tolmo
