#include "services/ledger/Ledger.h"

#include "data/Database.h"
#include "data/Document.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

const QString accountTotalsTooLarge = QStringLiteral("Сумите по сметките надхвърлят допустимия размер; проверете началните салда и "
                                        "записите с необичайно големи суми.");

// SQLite's SUM() stops with "integer overflow" rather than wrap; that text
// means nothing to an accountant, so it is told in the ledger's words.
Money sumOf(const Database &db, const QString &sql, const QVariantList &values)
{
    try {
        return Money{db.scalar(sql, values).toLongLong()};
    } catch (const DbError &e) {
        if (e.message.contains(QLatin1String("integer overflow"), Qt::CaseInsensitive))
            throw DbError(accountTotalsTooLarge);
        throw;
    }
}

Money plus(Money a, Money b)
{
    Money sum;
    if (__builtin_add_overflow(a.cents, b.cents, &sum.cents))
        throw DbError(accountTotalsTooLarge);
    return sum;
}

Money minus(Money a, Money b)
{
    Money difference;
    if (__builtin_sub_overflow(a.cents, b.cents, &difference.cents))
        throw DbError(accountTotalsTooLarge);
    return difference;
}

} // namespace

Ledger::Ledger(const Database &database)
    : db(database)
{
}

Money Ledger::yearOpening(const QString &account, int fiscalYear) const
{
    return sumOf(db,
                 QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM opening_balances "
                                "WHERE account_code = ? AND fiscal_year = ?"),
                 {account, fiscalYear});
}

Money Ledger::movement(const QString &account, const QDate &from, const QDate &to, bool debitSide) const
{
    // Two fixed texts rather than a pasted column name: the side is chosen
    // here, never by the caller's text. SQLite would look each document up
    // by its rowid in the wide document rows, which for a whole chart of
    // accounts reads the document table hundreds of times over; the small
    // index of posted documents' dates keeps that in the page cache.
    static const QString debitSql = QStringLiteral(
        "SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e "
        "JOIN documents d INDEXED BY documents_posted_dates ON d.id = e.document_id "
        "WHERE d.status = 'posted' AND e.debit_code = ? AND d.doc_date BETWEEN ? AND ?");
    static const QString creditSql = QStringLiteral(
        "SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e "
        "JOIN documents d INDEXED BY documents_posted_dates ON d.id = e.document_id "
        "WHERE d.status = 'posted' AND e.credit_code = ? AND d.doc_date BETWEEN ? AND ?");
    return sumOf(db, debitSide ? debitSql : creditSql, {account, isoDate(from), isoDate(to)});
}

Turnover Ledger::turnover(const QString &account, const QDate &from, const QDate &to) const
{
    Turnover t;
    const int year = from.year();
    t.opening = yearOpening(account, year);
    const QDate january(year, 1, 1);
    if (january < from) {
        const QDate before = from.addDays(-1);
        t.opening = plus(t.opening, minus(movement(account, january, before, true),
                                          movement(account, january, before, false)));
    }
    t.debit = movement(account, from, to, true);
    t.credit = movement(account, from, to, false);
    return t;
}

Money Ledger::balance(const QString &account, const QDate &date) const
{
    const Turnover t = turnover(account, QDate(date.year(), 1, 1), date);
    return minus(plus(t.opening, t.debit), t.credit);
}

QList<LedgerLine> Ledger::lines(const QString &account, const QDate &from, const QDate &to) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, e.debit_code, e.credit_code, "
                       "e.amount_cents, e.note "
                       "FROM entries e JOIN documents d ON d.id = e.document_id "
                       "WHERE d.status = 'posted' AND (e.debit_code = ? OR e.credit_code = ?) "
                       "AND d.doc_date BETWEEN ? AND ? "
                       "ORDER BY d.doc_date, d.id, e.line_no"),
        {account, account, isoDate(from), isoDate(to)});
    QList<LedgerLine> list;
    Document ref; // only type code and number: what the reference is made of
    while (q.next()) {
        LedgerLine line;
        line.documentId = q.value(0).toLongLong();
        ref.typeCode = q.value(1).toString();
        ref.number = q.value(2).toString();
        line.reference = ref.reference();
        line.date = fromIsoDate(q.value(3).toString());
        const QString debitCode = q.value(4).toString();
        line.debit = debitCode == account;
        line.account = line.debit ? q.value(5).toString() : debitCode;
        line.amount = Money{q.value(6).toLongLong()};
        line.note = q.value(7).toString();
        list.append(line);
    }
    return list;
}

Money Ledger::periodTurnover(const QDate &from, const QDate &to) const
{
    return sumOf(db,
                 QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e "
                                "JOIN documents d ON d.id = e.document_id "
                                "WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"),
                 {isoDate(from), isoDate(to)});
}

Money Ledger::openingDifference(int fiscalYear) const
{
    return sumOf(db,
                 QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM opening_balances WHERE fiscal_year = ?"),
                 {fiscalYear});
}

} // namespace tolmo
