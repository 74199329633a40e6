#include "views/documents/TAccounts.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/ledger/Ledger.h"

#include <QSqlQuery>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace tolmo::views {

namespace {

QString absoluteText(Money amount)
{
    // The most negative amount has no positive twin in 64 bits; its text
    // without the sign is the same digits.
    if (amount.cents == std::numeric_limits<qint64>::min())
        return amount.toString().mid(1);
    return Money{amount.cents < 0 ? -amount.cents : amount.cents}.toString();
}

struct Side {
    QVariantList rows;
    qint64 count = 0;
};

// One side of the T: the latest `cap` lines of the range in ledger order and
// the count of all of them. A line with the account on both sides belongs
// to the debit side only.
Side readSide(const Database &db, const QString &code, const QDate &from, const QDate &to, bool debit, int cap)
{
    const QString where = debit ? QStringLiteral("e.debit_code = ?")
                                : QStringLiteral("e.credit_code = ? AND e.debit_code <> e.credit_code");
    const QString range = QStringLiteral(" AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ?");
    const QVariantList values{code, isoDate(from), isoDate(to)};
    Side side;
    if (cap <= 0) {
        side.count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                              "WHERE ")
                                   + where + range,
                               values)
                         .toLongLong();
        return side;
    }
    QVariantList limited = values;
    limited.append(cap);
    // The count of all the side's lines comes with the latest ones, from
    // the same pass over the account.
    QSqlQuery q = db.exec(QStringLiteral("SELECT d.type_code, COALESCE(d.number, ''), e.amount_cents, COUNT(*) OVER () "
                                         "FROM entries e JOIN documents d ON d.id = e.document_id WHERE ")
                              + where + range
                              + QStringLiteral(" ORDER BY d.doc_date DESC, d.id DESC, e.line_no DESC LIMIT ?"),
                          limited);
    Document ref; // only the type code and number: what a reference is made of
    while (q.next()) {
        side.count = q.value(3).toLongLong();
        ref.typeCode = q.value(0).toString();
        ref.number = q.value(1).toString();
        side.rows.append(QVariantMap{{QStringLiteral("ref"), ref.reference()},
                                     {QStringLiteral("amount"), Money{q.value(2).toLongLong()}.toString()}});
    }
    std::reverse(side.rows.begin(), side.rows.end());
    return side;
}

QString capNote(const Side &side)
{
    if (side.count <= side.rows.size())
        return QString();
    return QStringLiteral("Показани са последните %1 от %2 движения.").arg(side.rows.size()).arg(side.count);
}

} // namespace

QString balanceText(Money balance)
{
    if (balance.cents == 0)
        return QStringLiteral("0,00");
    return absoluteText(balance) + (balance.cents > 0 ? QStringLiteral(" Дт") : QStringLiteral(" Кт"));
}

QVariantMap tAccountData(const Database &db, const QString &code, const QDate &from, const QDate &to, int cap)
{
    // Read as the trial balance reads it: a year's file of posted documents
    // alone sums the account from its part of the covering indexes.
    const Turnover turnover = Ledger(db).turnovers({code}, from, to).value(code);
    Money closing;
    if (__builtin_add_overflow(turnover.opening.cents, turnover.debit.cents, &closing.cents)
        || __builtin_sub_overflow(closing.cents, turnover.credit.cents, &closing.cents))
        throw DbError(QStringLiteral("Салдото на сметка %1 надхвърля допустимия размер.").arg(code));
    const Side debit = readSide(db, code, from, to, true, cap);
    const Side credit = readSide(db, code, from, to, false, cap);
    const QString name = db.scalar(QStringLiteral("SELECT name FROM accounts WHERE code = ?"), {code}).toString();
    return QVariantMap{
        {QStringLiteral("code"), code},
        {QStringLiteral("name"), name},
        {QStringLiteral("opening"), balanceText(turnover.opening)},
        {QStringLiteral("closing"), balanceText(closing)},
        {QStringLiteral("debit"), debit.rows},
        {QStringLiteral("credit"), credit.rows},
        {QStringLiteral("debitTotal"), turnover.debit.toString()},
        {QStringLiteral("creditTotal"), turnover.credit.toString()},
        {QStringLiteral("debitCount"), debit.count},
        {QStringLiteral("creditCount"), credit.count},
        {QStringLiteral("debitHidden"), debit.count - debit.rows.size()},
        {QStringLiteral("creditHidden"), credit.count - credit.rows.size()},
        {QStringLiteral("debitCapNote"), capNote(debit)},
        {QStringLiteral("creditCapNote"), capNote(credit)},
    };
}

QString reconciliationText(const Database &db)
{
    const qint64 faulty = db.scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE debit_code = credit_code "
                                                   "OR amount_cents = 0"))
                              .toLongLong();
    if (faulty != 0)
        return QStringLiteral("Открити са %1 неравнени статии.").arg(faulty);
    qint64 sum = 0;
    try {
        sum = db.scalar(QStringLiteral("SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e "
                                       "JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted'"))
                  .toLongLong();
    } catch (const DbError &e) {
        // SQLite stops a sum past 64 bits with "integer overflow".
        if (e.message.contains(QLatin1String("integer overflow"), Qt::CaseInsensitive))
            throw DbError(QStringLiteral("Сумата на осчетоводените статии надхвърля допустимия размер."));
        throw;
    }
    return QStringLiteral("Дебит = Кредит = %1. Разлика 0,00.").arg(Money{sum}.toString());
}

} // namespace tolmo::views
