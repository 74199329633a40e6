#pragma once

// The least SQL under the year-end screens: what any reader of a year's
// books must read, each side of every posted line summed by account through
// its covering index, the openings, each partner's sums on the accounts kept
// by partner, and (for the cash flow) the money accounts' lines by
// counter-account. The screens' floors are made of these, and checked
// by the one figure every one of them carries: the year's result, the
// credits less the debits of classes 6 and 7.

#include "data/Database.h"

#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace tolmo::bench {

struct YearSums {
    QHash<QString, qint64> opening;
    QHash<QString, qint64> debit;
    QHash<QString, qint64> credit;
    qint64 pairs = 0;

    // Income less expenses of the year: classes 7 and 6, tax included.
    qint64 result() const
    {
        qint64 sum = 0;
        for (auto it = credit.cbegin(); it != credit.cend(); ++it)
            sum += it.key().startsWith(QLatin1Char('6')) || it.key().startsWith(QLatin1Char('7')) ? it.value() : 0;
        for (auto it = debit.cbegin(); it != debit.cend(); ++it)
            sum -= it.key().startsWith(QLatin1Char('6')) || it.key().startsWith(QLatin1Char('7')) ? it.value() : 0;
        return sum;
    }
};

inline QSqlQuery floorQuery(const Database &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError().text());
    return q;
}

// The openings of `from`'s year and each side's sums of the posted lines
// dated from `from` to `to`, of the accounts from `low` up to before `high`
// (all of them when both are empty); with `pairs`, also the sums of each
// pair of accounts, as a cash flow reads the money accounts'
// counter-accounts. A file that holds nothing but the range's posted
// documents has each side summed from its covering index alone, with no
// document looked at, as the program's own readers do then.
inline YearSums yearSums(const Database &db, const QDate &from, const QDate &to, bool pairs = false,
                         const QString &low = QString(), const QString &high = QString())
{
    YearSums sums;
    const QString codes = low.isEmpty() ? QString() : QStringLiteral(" AND %1 >= '%2' AND %1 < '%3'");
    QSqlQuery open = floorQuery(db,
                                QStringLiteral("SELECT account_code, SUM(amount_cents) FROM opening_balances "
                                               "WHERE fiscal_year = ?%1 GROUP BY account_code")
                                    .arg(codes.isEmpty() ? QString() : codes.arg(QStringLiteral("account_code"), low, high)),
                                {from.year()});
    while (open.next())
        sums.opening[open.value(0).toString()] += open.value(1).toLongLong();
    QSqlQuery alone = floorQuery(db,
                                 QStringLiteral("SELECT NOT (EXISTS (SELECT 1 FROM documents WHERE doc_date < ?) OR EXISTS "
                                                "(SELECT 1 FROM documents WHERE doc_date > ?) OR EXISTS (SELECT 1 FROM "
                                                "documents WHERE status = 'draft'))"),
                                 {isoDate(from), isoDate(to)});
    const bool whole = alone.next() && alone.value(0).toBool();
    for (const char *side : {"debit", "credit"}) {
        QHash<QString, qint64> &into = qstrcmp(side, "debit") == 0 ? sums.debit : sums.credit;
        const QString column = QStringLiteral("e.%1_code").arg(QLatin1String(side));
        const QString range = codes.isEmpty() ? QString() : codes.arg(column, low, high);
        QSqlQuery q = whole
            ? floorQuery(db,
                         QStringLiteral("SELECT %1, SUM(e.amount_cents) FROM entries e INDEXED BY entries_%2_cover "
                                        "WHERE 1%3 GROUP BY %1")
                             .arg(column, QLatin1String(side), range),
                         {})
            : floorQuery(db,
                         QStringLiteral("SELECT %1, SUM(e.amount_cents) FROM documents d "
                                        "INDEXED BY documents_cover CROSS JOIN entries e INDEXED BY entries_cover "
                                        "ON e.document_id = d.id WHERE d.status = 'posted' "
                                        "AND d.doc_date BETWEEN ? AND ?%2 GROUP BY %1")
                             .arg(column, range),
                         {isoDate(from), isoDate(to)});
        while (q.next())
            into[q.value(0).toString()] += q.value(1).toLongLong();
    }
    if (pairs) {
        // The money accounts' lines by counter-account, from each side's
        // index by account.
        for (const auto &[side, other] : {std::pair{"debit", "credit"}, std::pair{"credit", "debit"}}) {
            QSqlQuery q = floorQuery(db,
                                     QStringLiteral("SELECT e.%2_code, SUM(e.amount_cents) FROM entries e "
                                                    "INDEXED BY entries_%1_cover JOIN documents d ON d.id = e.document_id "
                                                    "WHERE e.%1_code >= '50' AND e.%1_code < '51' AND d.status = 'posted' "
                                                    "AND d.doc_date BETWEEN ? AND ? GROUP BY 1")
                                         .arg(QLatin1String(side), QLatin1String(other)),
                                     {isoDate(from), isoDate(to)});
            while (q.next())
                ++sums.pairs;
        }
    }
    return sums;
}

// Each partner's sums on the accounts kept by partner, from each side's
// index by account: what splits receivables and payables by the sign of
// each partner's balance. Gives the rows read; `each`, when given, takes
// every row's account, partner (0 for none) and sum, debits positive.
inline qint64 partnerSums(const Database &db, const QDate &from, const QDate &to,
                          const std::function<void(const QString &, qint64, qint64)> &each = {})
{
    qint64 rows = 0;
    for (const char *side : {"debit", "credit"}) {
        QSqlQuery q = floorQuery(
            db,
            QStringLiteral("SELECT e.%1_code, COALESCE(e.partner_id, d.partner_id), SUM(e.amount_cents) FROM entries e "
                           "INDEXED BY entries_%1_cover JOIN documents d ON d.id = e.document_id WHERE e.%1_code IN "
                           "(SELECT account_code FROM account_features WHERE feature = 'partner') AND d.status = 'posted' "
                           "AND d.doc_date BETWEEN ? AND ? GROUP BY 1, 2")
                .arg(QLatin1String(side)),
            {isoDate(from), isoDate(to)});
        const qint64 sign = qstrcmp(side, "debit") == 0 ? 1 : -1;
        while (q.next()) {
            if (each)
                each(q.value(0).toString(), q.value(1).toLongLong(), sign * q.value(2).toLongLong());
            ++rows;
        }
    }
    return rows;
}

} // namespace tolmo::bench
