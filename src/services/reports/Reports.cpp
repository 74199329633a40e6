#include "services/reports/Reports.h"

#include "data/Database.h"

#include <QSqlQuery>
#include <QVariant>


namespace tolmo {

namespace {

// One side of an account's posted movement: the sum and how many entry
// lines made it, so that lines adding up to 0 still give the account a key.
struct Side {
    qint64 cents = 0;
    qint64 lines = 0;
};

struct Movement {
    Side debit;
    Side credit;
};

using Movements = QHash<QString, Movement>;

void addRows(QSqlQuery q, Side Movement::*side, Movements &into)
{
    while (q.next()) {
        Side &s = into[q.value(0).toString()].*side;
        s.cents += q.value(1).toLongLong();
        s.lines += q.value(2).toLongLong();
    }
}

// Every entry line of the file, drafts and other years included. Each side
// is read in the order of its covering index, so the grouping needs no sort
// and no document is looked up.
Movements allMovements(const Database &db)
{
    Movements m;
    addRows(db.exec(QStringLiteral("SELECT debit_code, SUM(amount_cents), COUNT(*) FROM entries "
                                   "INDEXED BY entries_debit_cover GROUP BY debit_code")),
            &Movement::debit, m);
    addRows(db.exec(QStringLiteral("SELECT credit_code, SUM(amount_cents), COUNT(*) FROM entries "
                                   "INDEXED BY entries_credit_cover GROUP BY credit_code")),
            &Movement::credit, m);
    return m;
}

// The entry lines of the documents `filter` (a condition on documents d) lets
// through. The documents come first, from their small covering index, and
// then each one's lines: the other order looks up the wide document row of
// every single line.
Movements movements(const Database &db, const QString &filter, const QVariantList &values)
{
    const QString join = QStringLiteral(" FROM documents d INDEXED BY documents_cover "
                                        "CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id WHERE ");
    Movements m;
    addRows(db.exec(QStringLiteral("SELECT e.debit_code, SUM(e.amount_cents), COUNT(*)") + join + filter
                        + QStringLiteral(" GROUP BY e.debit_code"),
                    values),
            &Movement::debit, m);
    addRows(db.exec(QStringLiteral("SELECT e.credit_code, SUM(e.amount_cents), COUNT(*)") + join + filter
                        + QStringLiteral(" GROUP BY e.credit_code"),
                    values),
            &Movement::credit, m);
    return m;
}

void subtract(Movements &whole, const Movements &part)
{
    for (auto it = part.cbegin(); it != part.cend(); ++it) {
        Movement &w = whole[it.key()];
        w.debit.cents -= it->debit.cents;
        w.debit.lines -= it->debit.lines;
        w.credit.cents -= it->credit.cents;
        w.credit.lines -= it->credit.lines;
    }
}

// The posted movement of a range and of its year before it, each entry line
// read once. When the two together hold less than half of the file's
// documents, each is read directly. Otherwise their sum is the movement of
// every line less what lies outside them (a year in a one-year file is the
// whole file less nothing), and the smaller of the two is read directly and
// the other is that sum less it.
struct RangeMovements {
    Movements before;
    Movements inRange;
};

RangeMovements rangeMovements(const Database &db, const QString &january, const QString &from, const QString &to)
{
    const QString beforeFilter = QStringLiteral("d.status = 'posted' AND d.doc_date >= ? AND d.doc_date < ?");
    const QString inFilter = QStringLiteral("d.status = 'posted' AND d.doc_date BETWEEN ? AND ?");
    const QVariantList beforeValues = {january, from};
    const QVariantList inValues = {from, to};
    const bool hasBefore = from > january;

    RangeMovements r;
    if (!hasBefore) {
        // A file of the year's posted documents and nothing else, as a trial
        // balance to the year's end mostly meets: every line counts, so no
        // document needs to be looked at. The three probes each stop at their
        // first row; a document is a draft or posted, nothing else.
        const bool onlyWanted =
            db.scalar(QStringLiteral("SELECT NOT (EXISTS (SELECT 1 FROM documents WHERE doc_date < ?)"
                                     " OR EXISTS (SELECT 1 FROM documents WHERE doc_date > ?)"
                                     " OR EXISTS (SELECT 1 FROM documents WHERE status = 'draft'))"),
                      {january, to})
                .toBool();
        if (onlyWanted) {
            r.inRange = allMovements(db);
            return r;
        }
    }

    // The file's count comes from its b-tree alone; only the documents from
    // 1 January to the later end are looked at one by one, so the opening
    // of a card on one day of a busy year costs that day's documents.
    const qint64 total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(SUM(") + beforeFilter
                              + QStringLiteral("), 0), COALESCE(SUM(") + inFilter
                              + QStringLiteral("), 0) FROM documents d INDEXED BY documents_cover"
                                               " WHERE d.doc_date >= ? AND d.doc_date <= max(?, ?)"),
                          {january, from, from, to, january, from, to});
    q.next();
    const qint64 before = hasBefore ? q.value(0).toLongLong() : 0;
    const qint64 inside = q.value(1).toLongLong();
    const qint64 wanted = before + inside;

    if (wanted == 0)
        return r;
    if (wanted <= total - wanted) {
        if (before > 0)
            r.before = movements(db, beforeFilter, beforeValues);
        if (inside > 0)
            r.inRange = movements(db, inFilter, inValues);
        return r;
    }

    Movements both = allMovements(db);
    // Outside both: written as their union so that a range ending before it
    // starts still leaves its year's start in. A file that holds nothing
    // else, as a year of posted documents does, has nothing to take away,
    // and its documents need not be read a second and third time.
    if (wanted < total)
        subtract(both, movements(db,
                                 QStringLiteral("NOT (d.status = 'posted' AND d.doc_date >= ?"
                                                " AND (d.doc_date < ? OR d.doc_date <= ?))"),
                                 {january, from, to}));
    if (before == 0) {
        r.inRange = std::move(both);
    } else if (inside == 0) {
        r.before = std::move(both);
    } else if (before <= inside) {
        r.before = movements(db, beforeFilter, beforeValues);
        subtract(both, r.before);
        r.inRange = std::move(both);
    } else {
        r.inRange = movements(db, inFilter, inValues);
        subtract(both, r.inRange);
        r.before = std::move(both);
    }
    return r;
}

} // namespace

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
    // the covering indexes of the entry lines give far cheaper than the
    // partner statement below.
    const int year = range.from.year();
    const QString january = isoDate(QDate(year, 1, 1));
    const QString from = isoDate(range.from);
    const QString to = isoDate(range.to);

    QHash<QString, Amounts> result;
    QSqlQuery q = db.exec(QStringLiteral("SELECT account_code, SUM(amount_cents) FROM opening_balances "
                                         "WHERE fiscal_year = ? GROUP BY account_code"),
                          {year});
    while (q.next())
        result[q.value(0).toString()].opening += Money{q.value(1).toLongLong()};

    const RangeMovements split = rangeMovements(db, january, from, to);
    const Movements &before = split.before;
    const Movements &inRange = split.inRange;

    // An account whose lines add up to 0 keeps its key; one whose lines all
    // lie outside the documents asked for does not.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it->debit.lines > 0 || it->credit.lines > 0)
            result[it.key()].opening += Money{it->debit.cents - it->credit.cents};
    }
    for (auto it = inRange.cbegin(); it != inRange.cend(); ++it) {
        if (it->debit.lines > 0 || it->credit.lines > 0) {
            Amounts &a = result[it.key()];
            a.debit += Money{it->debit.cents};
            a.credit += Money{it->credit.cents};
        }
    }
    addSecondBook(range, false, result);
    return result;
}

QHash<QString, Amounts> Reports::partnerAmounts(const ReportRange &range) const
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
        const QString key = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        Amounts &a = result[key];
        a.opening += Money{q.value(2).toLongLong()};
        a.debit += Money{q.value(3).toLongLong()};
        a.credit += Money{q.value(4).toLongLong()};
    }
    addSecondBook(range, true, result);
    return result;
}

} // namespace tolmo
