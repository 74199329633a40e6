/*
 * Keeps a second book beside the main ledger, under the other of two accounting bases, by storing
 * just the differences as adjustments. add is the way in for corrections and reverse goes through
 * it; closeYear writes its closing entries directly and then marks the year in book_years, after
 * which add refuses dates in it. trialBalance and result set the main ledger's figures next to the
 * adjustments. The books.second setting must be on for corrections and closing, while reading
 * works without it.
 */
#include "services/statements/BookService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/ClosingEntries.h"
#include "services/reports/Reports.h"
#include "services/statements/ClosingService.h"
#include "services/common/CountText.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

// Asked for by add and closeYear, and by reverse through add. Switching the book on or off takes
// admin.settings instead.
const QString bookRight = QStringLiteral("fs.close");

// Accounts of groups 6 and 7 carry the year's result. The SQL in openYearsBefore and result makes
// the same test with substr, so all three have to change together.
bool isBookResultAccount(const QString &code)
{
    return code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7'));
}

// The order of the columns is the order of the indexes in adjustmentOf. The text ends after the
// table so that callers can append their own WHERE. Whether a row was reversed is not stored on it
// but looked up: if row 9 has reverses = 5, row 5 reads reversedBy = 9. Zero stands for none in
// both fields.
const QString adjustmentColumns = QStringLiteral(
    "SELECT a.id, a.doc_date, a.debit_code, a.credit_code, a.amount_cents, a.note, a.kind, COALESCE(a.reverses, 0), "
    "COALESCE((SELECT r.id FROM book_adjustments r WHERE r.reverses = a.id), 0), COALESCE(a.created_by, '') "
    "FROM book_adjustments a ");

// Expects the query to stand on a row already, so callers run next() first.
BookAdjustment adjustmentOf(const QSqlQuery &q)
{
    BookAdjustment a;
    a.id = q.value(0).toLongLong();
    a.date = fromIsoDate(q.value(1).toString());
    a.debit = q.value(2).toString();
    a.credit = q.value(3).toString();
    a.amount = Money{q.value(4).toLongLong()};
    a.note = q.value(5).toString();
    a.kind = q.value(6).toString();
    a.reverses = q.value(7).toLongLong();
    a.reversedBy = q.value(8).toLongLong();
    a.createdBy = q.value(9).toString();
    return a;
}

// Empty when the account takes a correction, else why not.
QString bookAccountProblem(const Database &db, const QString &code)
{
    // An account that is not in the table and one with an empty kind are treated alike, as
    // missing.
    const QString kind = db.scalar(QStringLiteral("SELECT kind FROM accounts WHERE code = ?"), {code}).toString();
    if (kind.isEmpty())
        return QStringLiteral("Няма сметка %1.").arg(code);
    if (kind == QLatin1String("group"))
        return QStringLiteral("Сметка %1 е група; изберете нейна подсметка.").arg(code);
    return QString();
}

} // namespace

BookService::BookService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

// Anything other than "МСС", including an empty company table, counts as "НСС", so there is always
// a basis to name.
QString BookService::mainBasis() const
{
    return db.scalar(QStringLiteral("SELECT accounting_basis FROM company LIMIT 1")).toString() == QStringLiteral("МСС")
        ? QStringLiteral("МСС")
        : QStringLiteral("НСС");
}

// Derived from the main basis instead of stored, so the two books can never show the same one.
QString BookService::secondBasis() const
{
    return mainBasis() == QStringLiteral("МСС") ? QStringLiteral("НСС") : QStringLiteral("МСС");
}

// A setting that was never written gives an empty text here, so the second book is off until
// setKept turns it on.
bool BookService::kept() const
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'books.second'")).toString()
        == QLatin1String("1");
}

IdResult BookService::setKept(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Any row blocks switching off, closing entries included. Reversing a correction does not
        // clear the way, because it adds a row and removes none.
        if (!on && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM book_adjustments)")).toBool())
            return IdResult::failure(QStringLiteral("Втората книга има корекции и не може да бъде изключена."));
        Transaction tx(db);
        // The first switch inserts the setting and later ones overwrite it, which relies on key
        // being unique in settings.
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('books.second', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Включена втора книга по %1").arg(secondBasis())
                      : QStringLiteral("Изключена втора книга"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Returns corrections, reversals and closing entries alike, with both end days included. ISO dates
// sort as text in calendar order, and the id settles the order within a day.
QList<BookAdjustment> BookService::adjustments(int year) const
{
    QList<BookAdjustment> list;
    QSqlQuery q = db.exec(adjustmentColumns + QStringLiteral("WHERE a.doc_date BETWEEN ? AND ? ORDER BY a.doc_date, a.id"),
                          {isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))});
    while (q.next())
        list << adjustmentOf(q);
    return list;
}

std::optional<BookAdjustment> BookService::adjustment(qint64 id) const
{
    QSqlQuery q = db.exec(adjustmentColumns + QStringLiteral("WHERE a.id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return adjustmentOf(q);
}

// Concerns the second book alone; the main ledger's years are asked of ClosingService, as
// closingObstacle does.
bool BookService::yearClosed(int year) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM book_years WHERE year = ?)"), {year}).toBool();
}

// Stores one correction after checking right, setting, date, year, amount, accounts and note, in
// that order. The caller's id, kind and createdBy are ignored: the row gets a new id, the kind
// 'adjust' and the service's user.
IdResult BookService::add(const BookAdjustment &adjustment) const
{
    try {
        const QString refusal = access::denied(db, user, bookRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!kept())
            return IdResult::failure(QStringLiteral("Втората книга не се води. Включете я от „Отчети › Втора книга“."));
        if (!adjustment.date.isValid())
            return IdResult::failure(QStringLiteral("Въведете дата на корекцията."));
        if (yearClosed(adjustment.date.year()))
            return IdResult::failure(
                QStringLiteral("%1 г. е приключена във втората книга. Въведете корекцията в следващата година.")
                    .arg(adjustment.date.year()));
        // Direction is expressed by which account is debited, never by the sign. closeYear and
        // reverse keep to this rule too.
        if (adjustment.amount <= Money{0})
            return IdResult::failure(
                QStringLiteral("Сумата на корекцията е по-голяма от нула; обратна корекция се прави с разменени сметки."));
        if (adjustment.debit == adjustment.credit)
            return IdResult::failure(QStringLiteral("Дебитната и кредитната сметка са една и съща."));
        for (const QString &code : {adjustment.debit, adjustment.credit}) {
            const QString problem = bookAccountProblem(db, code);
            if (!problem.isEmpty())
                return IdResult::failure(problem);
        }
        // Simplified before the check, so a note of spaces alone counts as empty.
        const QString note = adjustment.note.simplified();
        if (note.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете основание: каква е разликата между двете бази."));

        Transaction tx(db);
        const QSqlQuery inserted = db.exec(
            QStringLiteral("INSERT INTO book_adjustments (doc_date, debit_code, credit_code, amount_cents, note, kind, "
                           "reverses, created_by) VALUES (?, ?, ?, ?, ?, 'adjust', ?, ?)"),
            {isoDate(adjustment.date), adjustment.debit, adjustment.credit, adjustment.amount.cents, note,
             adjustment.reverses > 0 ? QVariant(adjustment.reverses) : QVariant(QMetaType(QMetaType::LongLong)), user});
        // Taken from the insert's own query object, so the audit entry that follows cannot disturb
        // it.
        const qint64 id = inserted.lastInsertId().toLongLong();
        // The texts go into a single arg call, which replaces the markers in one pass; a "%1"
        // typed in the note therefore stays as typed.
        writeAudit(db, user,
                   QStringLiteral("Корекция във втората книга: Дт %1 / Кт %2 · %3 · %4")
                       .arg(adjustment.debit, adjustment.credit, adjustment.amount.toString(), note),
                   QStringLiteral("book_adjustment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Undoes a correction by adding its mirror image: Дт 602 / Кт 401 for 100.00 is answered by Дт 401
// / Кт 602 for 100.00. The original row stays untouched. The checks here concern the original;
// right, setting and closed year are left to add.
IdResult BookService::reverse(qint64 id) const
{
    try {
        const std::optional<BookAdjustment> original = adjustment(id);
        if (!original)
            return IdResult::failure(QStringLiteral("Няма такава корекция."));
        // Closing entries belong to a year marked in book_years; taking one back would leave the
        // year marked as closed with a balance open.
        if (original->kind != QLatin1String("adjust"))
            return IdResult::failure(QStringLiteral("Записът за приключване не се сторнира."));
        if (original->reversedBy > 0)
            return IdResult::failure(QStringLiteral("Корекцията вече е сторнирана."));
        // Together with the check above, this limits a correction to one reversal and ends the
        // chain there.
        if (original->reverses > 0)
            return IdResult::failure(
                QStringLiteral("Това е сторно на друга корекция; въведете корекцията отново, ако е нужна."));
        BookAdjustment reversal;
        // With the original's date both rows fall in the same period and cancel out in its
        // figures. It also means that a correction in a closed year cannot be reversed, since add
        // refuses the date.
        reversal.date = original->date;
        reversal.debit = original->credit;
        reversal.credit = original->debit;
        reversal.amount = original->amount;
        reversal.note = QStringLiteral("Сторно: %1").arg(original->note);
        reversal.reverses = original->id;
        return add(reversal);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Finds earlier years that still need closing in the second book, oldest first. A year counts only
// if an adjustment touches an account of group 6 or 7, as closeYear has nothing to carry over from
// the others; a year without such rows never holds up a later one.
QList<int> BookService::openYearsBefore(int year) const
{
    QList<int> years;
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT CAST(substr(doc_date, 1, 4) AS INTEGER) AS y FROM book_adjustments "
                                         "WHERE doc_date < ? AND (substr(debit_code, 1, 1) IN ('6', '7') "
                                         "OR substr(credit_code, 1, 1) IN ('6', '7')) "
                                         "AND CAST(substr(doc_date, 1, 4) AS INTEGER) NOT IN (SELECT year FROM book_years) "
                                         "ORDER BY y"),
                          {isoDate(QDate(year, 1, 1))});
    while (q.next())
        years << q.value(0).toInt();
    return years;
}

// Says why a year cannot be closed, or returns an empty text if it can. The main book goes first,
// then earlier years of the second book, and the oldest open one is named so that the user can
// work forward from it.
QString BookService::closingObstacle(int year) const
{
    if (!kept())
        return QStringLiteral("Втората книга не се води.");
    if (yearClosed(year))
        return QStringLiteral("%1 г. вече е приключена във втората книга.").arg(year);
    if (!ClosingService(db, user).yearClosed(year))
        return QStringLiteral("Първо приключете %1 г. в основната книга.").arg(year);
    const QList<int> open = openYearsBefore(year);
    if (!open.isEmpty())
        return QStringLiteral("Първо приключете %1 г. във втората книга.").arg(open.first());
    return QString();
}

IdResult BookService::closeYear(int year) const
{
    try {
        const QString refusal = access::denied(db, user, bookRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString obstacle = closingObstacle(year);
        if (!obstacle.isEmpty())
            return IdResult::failure(obstacle);
        // Signed balance per result account: debits add, credits subtract. A correction and its
        // reversal come to zero.
        QMap<QString, Money> net; // ordered by code as plain text
        // adjustments also returns closing entries, but those are written together with the
        // book_years row, and closingObstacle has just made sure that there is none for this year.
        for (const BookAdjustment &a : adjustments(year)) {
            if (isBookResultAccount(a.debit))
                net[a.debit] += a.amount;
            if (isBookResultAccount(a.credit))
                net[a.credit] -= a.amount;
        }
        Transaction tx(db);
        qint64 written = 0;
        for (auto it = net.cbegin(); it != net.cend(); ++it) {
            // An account that nets to zero needs no entry.
            if (*it == Money{0})
                continue;
            // The entry goes against the balance. 602 with a net of 500.00 gives Дт 123 / Кт 602
            // for 500.00; 702 with a net of -300.00 gives Дт 702 / Кт 123 for 300.00, the sign
            // being turned so that the amount stays positive.
            const bool credited = *it < Money{0};
            db.exec(QStringLiteral("INSERT INTO book_adjustments (doc_date, debit_code, credit_code, amount_cents, note, "
                                   "kind, created_by) VALUES (?, ?, ?, ?, ?, 'closing', ?)"),
                    {isoDate(QDate(year, 12, 31)), credited ? it.key() : QStringLiteral("123"),
                     credited ? QStringLiteral("123") : it.key(), (credited ? -*it : *it).cents,
                     QStringLiteral("Приключване на корекциите по сметка %1").arg(it.key()), user});
            ++written;
        }
        // Written even when no entry was needed, because this row is what makes the year closed
        // for add and openYearsBefore.
        db.exec(QStringLiteral("INSERT INTO book_years (year, closed_on, closed_by) VALUES (?, ?, ?)"),
                {year, isoDate(QDate::currentDate()), user});
        writeAudit(db, user, QStringLiteral("Приключена %1 г. във втората книга (%2)")
                                 .arg(year)
                                 .arg(countText(written, QStringLiteral("запис"), QStringLiteral("записа"))));
        tx.commit();
        // The result carries the number of closing entries in place of an id, and zero is a
        // success.
        return IdResult::success(written);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Shows each account's main balance at the end of the range beside the turnover of adjustments up
// to that day. Adjustments are summed from the beginning, not from range.from, to match a balance
// that includes the opening one. Closing entries count here, unlike in result.
QList<BookBalanceRow> BookService::trialBalance(const ReportRange &range) const
{
    QHash<QString, BookBalanceRow> rows;
    const QHash<QString, Amounts> amounts = Reports(db, false).accountAmounts(range);
    // Debit balances are positive: opening 100, debit 50 and credit 30 make 120.
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
        rows[it.key()].mainBalance = it->opening + it->debit - it->credit;
    QSqlQuery q = db.exec(QStringLiteral("SELECT debit_code, credit_code, SUM(amount_cents) FROM book_adjustments "
                                         "WHERE doc_date <= ? GROUP BY debit_code, credit_code"),
                          {isoDate(range.to)});
    while (q.next()) {
        const Money sum{q.value(2).toLongLong()};
        // Indexing creates the row when the main ledger has no amounts for the account, so one
        // moved by adjustments alone is listed too.
        rows[q.value(0).toString()].adjustmentDebit += sum;
        rows[q.value(1).toString()].adjustmentCredit += sum;
    }
    QHash<QString, QString> names;
    QSqlQuery n = db.exec(QStringLiteral("SELECT code, name FROM accounts"));
    while (n.next())
        names.insert(n.value(0).toString(), n.value(1).toString());
    QStringList codes = rows.keys();
    // The hash has no order of its own. Codes sort as text, so "411" comes before "50".
    std::sort(codes.begin(), codes.end());
    QList<BookBalanceRow> list;
    for (const QString &code : std::as_const(codes)) {
        BookBalanceRow row = rows.value(code);
        // Adjustments that cancel out still show: 40 on both sides keeps the row, which drops out
        // only when all three figures are zero.
        if (row.mainBalance == Money{0} && row.adjustmentDebit == Money{0} && row.adjustmentCredit == Money{0})
            continue;
        row.account = code;
        row.name = names.value(code);
        list << row;
    }
    return list;
}

// Computes the profit, or the loss as a negative figure, of the main book and the effect of the
// adjustments on it, both days of the range included. Adding the two is left to the caller.
BookResult BookService::result(const ReportRange &range) const
{
    // Credits less debits on groups 6 and 7: income of 1000.00 credited to 702 and costs of 700.00
    // debited to 602 leave 300.00. An entry between two such accounts counts on both sides and
    // changes nothing.
    const QString sum = QStringLiteral(
        "SUM(CASE WHEN substr(credit_code, 1, 1) IN ('6', '7') THEN amount_cents ELSE 0 END) "
        "- SUM(CASE WHEN substr(debit_code, 1, 1) IN ('6', '7') THEN amount_cents ELSE 0 END)");
    BookResult r;
    // Closing documents are left out because they empty the result accounts; with them a closed
    // year would come out as zero. COALESCE covers a range without lines, where SUM gives NULL.
    r.main = Money{db.scalar(QStringLiteral("SELECT COALESCE(%1, 0) FROM ledger_lines "
                                            "WHERE %2 AND doc_date BETWEEN ? AND ?")
                                 .arg(sum, closing::isNotClosingDocument(QStringLiteral("document_id"))),
                             {isoDate(range.from), isoDate(range.to)})
                       .toLongLong()};
    // The filter on 'adjust' does for the second book what leaving out closing documents does
    // above. Reversals have this kind as well, so they offset their originals.
    r.adjustments = Money{db.scalar(QStringLiteral("SELECT COALESCE(%1, 0) FROM book_adjustments WHERE kind = 'adjust' "
                                                   "AND doc_date BETWEEN ? AND ?")
                                        .arg(sum),
                                    {isoDate(range.from), isoDate(range.to)})
                              .toLongLong()};
    return r;
}

} // namespace tolmo
