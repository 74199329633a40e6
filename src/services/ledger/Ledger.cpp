#include "services/ledger/Ledger.h"

#include "data/Database.h"
#include "data/Document.h"

#include <QSqlError>
#include <QSqlRecord>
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

// One side of an account's posted movement: the sum and how many entry
// lines made it, so that lines adding up to 0 still give the account a key.
struct SideSum {
    qint64 cents = 0;
    qint64 lines = 0;
};

struct AccountMovement {
    SideSum debit;
    SideSum credit;
};

using AccountMovements = QHash<QString, AccountMovement>;

// The accounts a grouped statement is held to: none named reads them all.
// A long list is read whole and picked from afterwards rather than bound
// value by value.
struct AccountFilter {
    // " AND <column> IN (?, ...)", or empty when every account is read.
    QString list;
    QVariantList codes;

    explicit AccountFilter(const QStringList &accounts)
    {
        if (accounts.isEmpty() || accounts.size() > 500)
            return;
        QStringList marks;
        for (const QString &code : accounts) {
            codes << code;
            marks << QStringLiteral("?");
        }
        list = QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QString on(const QString &column) const
    {
        return list.isEmpty() ? QString() : QStringLiteral(" AND ") + column + list;
    }
};

QSqlQuery execSums(const Database &db, const QString &sql, const QVariantList &values)
{
    try {
        return db.exec(sql, values);
    } catch (const DbError &e) {
        if (e.message.contains(QLatin1String("integer overflow"), Qt::CaseInsensitive))
            throw DbError(accountTotalsTooLarge);
        throw;
    }
}

// A grouped statement may stop at any of its rows (a sum past 64 bits stops
// SQLite's SUM()); the driver then only ends the rows, which would leave
// the accounts after it out without a word.
void throwIfStopped(const QSqlQuery &q)
{
    const QSqlError error = q.lastError();
    if (!error.isValid())
        return;
    const QString text = error.databaseText().trimmed().isEmpty() ? error.text() : error.databaseText();
    if (text.contains(QLatin1String("integer overflow"), Qt::CaseInsensitive))
        throw DbError(accountTotalsTooLarge);
    throw DbError(text.trimmed());
}

// Rows of (code, sum) or (code, sum, count): a row of a grouping stands for
// at least one line, which is all a reading that subtracts nothing needs.
void addSideRows(QSqlQuery q, SideSum AccountMovement::*side, AccountMovements &into)
{
    const bool counted = q.record().count() > 2;
    while (q.next()) {
        SideSum &s = into[q.value(0).toString()].*side;
        s.cents = plus(Money{s.cents}, Money{q.value(1).toLongLong()}).cents;
        s.lines += counted ? q.value(2).toLongLong() : 1;
    }
    throwIfStopped(q);
}

// Every entry line of the file, drafts and other years included. Each side
// is read in the order of its covering index, so the grouping needs no sort
// and no document is looked up; named accounts read only their own part of
// the index. The lines are counted only where a part is to be subtracted.
AccountMovements allMovements(const Database &db, const AccountFilter &accounts, bool counted)
{
    const QString count = counted ? QStringLiteral(", COUNT(*)") : QString();
    AccountMovements m;
    addSideRows(execSums(db,
                         QStringLiteral("SELECT debit_code, SUM(amount_cents)") + count
                             + QStringLiteral(" FROM entries INDEXED BY entries_debit_cover WHERE 1")
                             + accounts.on(QStringLiteral("debit_code")) + QStringLiteral(" GROUP BY debit_code"),
                         accounts.codes),
                &AccountMovement::debit, m);
    addSideRows(execSums(db,
                         QStringLiteral("SELECT credit_code, SUM(amount_cents)") + count
                             + QStringLiteral(" FROM entries INDEXED BY entries_credit_cover WHERE 1")
                             + accounts.on(QStringLiteral("credit_code")) + QStringLiteral(" GROUP BY credit_code"),
                         accounts.codes),
                &AccountMovement::credit, m);
    return m;
}

// The entry lines of the documents `filter` (a condition on documents d) lets
// through. The documents come first, from their small covering index, and
// then each one's lines: the other order looks up the wide document row of
// every single line.
AccountMovements movements(const Database &db, const QString &filter, const QVariantList &values,
                           const AccountFilter &accounts)
{
    const QString join = QStringLiteral(" FROM documents d INDEXED BY documents_cover "
                                        "CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id WHERE ");
    QVariantList bound = values;
    bound << accounts.codes;
    AccountMovements m;
    addSideRows(execSums(db,
                         QStringLiteral("SELECT e.debit_code, SUM(e.amount_cents), COUNT(*)") + join + filter
                             + accounts.on(QStringLiteral("e.debit_code")) + QStringLiteral(" GROUP BY e.debit_code"),
                         bound),
                &AccountMovement::debit, m);
    addSideRows(execSums(db,
                         QStringLiteral("SELECT e.credit_code, SUM(e.amount_cents), COUNT(*)") + join + filter
                             + accounts.on(QStringLiteral("e.credit_code")) + QStringLiteral(" GROUP BY e.credit_code"),
                         bound),
                &AccountMovement::credit, m);
    return m;
}

void subtract(AccountMovements &whole, const AccountMovements &part)
{
    for (auto it = part.cbegin(); it != part.cend(); ++it) {
        AccountMovement &w = whole[it.key()];
        w.debit.cents = minus(Money{w.debit.cents}, Money{it->debit.cents}).cents;
        w.debit.lines -= it->debit.lines;
        w.credit.cents = minus(Money{w.credit.cents}, Money{it->credit.cents}).cents;
        w.credit.lines -= it->credit.lines;
    }
}

// A file of the year's posted documents and nothing else, as a busy year
// mostly is until its next year opens: every line counts, so no document
// needs to be looked at. The three probes each stop at their first row; a
// document is a draft or posted, nothing else.
bool onlyPostedOfRange(const Database &db, const QString &january, const QString &to)
{
    return db
        .scalar(QStringLiteral("SELECT NOT (EXISTS (SELECT 1 FROM documents WHERE doc_date < ?)"
                               " OR EXISTS (SELECT 1 FROM documents WHERE doc_date > ?)"
                               " OR EXISTS (SELECT 1 FROM documents WHERE status = 'draft'))"),
                {january, to})
        .toBool();
}

// The posted movement of a range and of its year before it, each entry line
// read once. When the two together hold less than half of the file's
// documents, each is read directly. Otherwise their sum is the movement of
// every line less what lies outside them (a year in a one-year file is the
// whole file less nothing), and the smaller of the two is read directly and
// the other is that sum less it.
struct RangeMovements {
    AccountMovements before;
    AccountMovements inRange;
};

RangeMovements rangeMovements(const Database &db, const QString &january, const QString &from, const QString &to,
                              const AccountFilter &accounts)
{
    const QString beforeFilter = QStringLiteral("d.status = 'posted' AND d.doc_date >= ? AND d.doc_date < ?");
    const QString inFilter = QStringLiteral("d.status = 'posted' AND d.doc_date BETWEEN ? AND ?");
    const QVariantList beforeValues = {january, from};
    const QVariantList inValues = {from, to};
    const bool hasBefore = from > january;

    RangeMovements r;
    if (!hasBefore && onlyPostedOfRange(db, january, to)) {
        r.inRange = allMovements(db, accounts, false);
        return r;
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
            r.before = movements(db, beforeFilter, beforeValues, accounts);
        if (inside > 0)
            r.inRange = movements(db, inFilter, inValues, accounts);
        return r;
    }

    // Its lines are counted only where what lies outside is taken away;
    // otherwise each of its rows stands for lines of the range or of the
    // year before it, and a part read directly tells which.
    AccountMovements both = allMovements(db, accounts, wanted < total);
    // Outside both: written as their union so that a range ending before it
    // starts still leaves its year's start in. A file that holds nothing
    // else, as a year of posted documents does, has nothing to take away,
    // and its documents need not be read a second and third time.
    if (wanted < total)
        subtract(both, movements(db,
                                 QStringLiteral("NOT (d.status = 'posted' AND d.doc_date >= ?"
                                                " AND (d.doc_date < ? OR d.doc_date <= ?))"),
                                 {january, from, to}, accounts));
    if (before == 0) {
        r.inRange = std::move(both);
    } else if (inside == 0) {
        r.before = std::move(both);
    } else if (before <= inside) {
        r.before = movements(db, beforeFilter, beforeValues, accounts);
        subtract(both, r.before);
        r.inRange = std::move(both);
    } else {
        r.inRange = movements(db, inFilter, inValues, accounts);
        subtract(both, r.inRange);
        r.before = std::move(both);
    }
    return r;
}

// Below this many accounts, and where the documents must be looked at, the
// named accounts' own lines cost less than a pass over every document.
constexpr qsizetype manyAccounts = 8;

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

QHash<QString, Turnover> Ledger::turnovers(const QStringList &accounts, const QDate &from, const QDate &to) const
{
    QHash<QString, Turnover> result;
    const int year = from.year();
    const QString january = isoDate(QDate(year, 1, 1));
    const QString fromText = isoDate(from);
    const QString toText = isoDate(to);
    if (!accounts.isEmpty() && accounts.size() < manyAccounts
        && (from > QDate(year, 1, 1) || !onlyPostedOfRange(db, january, toText))) {
        for (const QString &code : accounts)
            result.insert(code, turnover(code, from, to));
        return result;
    }

    const AccountFilter filter(accounts);
    QVariantList openingValues{year};
    openingValues << filter.codes;
    QSqlQuery q = execSums(db,
                           QStringLiteral("SELECT account_code, SUM(amount_cents) FROM opening_balances "
                                          "WHERE fiscal_year = ?")
                               + filter.on(QStringLiteral("account_code")) + QStringLiteral(" GROUP BY account_code"),
                           openingValues);
    while (q.next()) {
        Turnover &t = result[q.value(0).toString()];
        t.opening = plus(t.opening, Money{q.value(1).toLongLong()});
    }
    throwIfStopped(q);

    const RangeMovements split = rangeMovements(db, january, fromText, toText, filter);
    // An account whose lines add up to 0 keeps its key; one whose lines all
    // lie outside the documents asked for does not. A part that is the rest
    // of a whole read without counting may count no lines for an account
    // that has some in the other part, which gives it its key; its sums
    // still count.
    const auto moved = [](const AccountMovement &m) {
        return m.debit.lines > 0 || m.credit.lines > 0 || m.debit.cents != 0 || m.credit.cents != 0;
    };
    for (auto it = split.before.cbegin(); it != split.before.cend(); ++it) {
        if (moved(*it)) {
            Turnover &t = result[it.key()];
            t.opening = plus(t.opening, minus(Money{it->debit.cents}, Money{it->credit.cents}));
        }
    }
    for (auto it = split.inRange.cbegin(); it != split.inRange.cend(); ++it) {
        if (moved(*it)) {
            Turnover &t = result[it.key()];
            t.debit = plus(t.debit, Money{it->debit.cents});
            t.credit = plus(t.credit, Money{it->credit.cents});
        }
    }
    if (!accounts.isEmpty()) {
        // Only the named ones, each of them.
        QHash<QString, Turnover> named;
        named.reserve(accounts.size());
        for (const QString &code : accounts)
            named.insert(code, result.value(code));
        return named;
    }
    return result;
}

Money Ledger::balance(const QString &account, const QDate &date) const
{
    const Turnover t = turnover(account, QDate(date.year(), 1, 1), date);
    return minus(plus(t.opening, t.debit), t.credit);
}

QHash<QString, Money> Ledger::balances(const QStringList &accounts, const QDate &date) const
{
    QHash<QString, Money> result;
    const QHash<QString, Turnover> figures = turnovers(accounts, QDate(date.year(), 1, 1), date);
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        result.insert(it.key(), minus(plus(it->opening, it->debit), it->credit));
    return result;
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
