// What the statements read of the ledger: the amounts of each range, once
// a call, and the corrections of earlier periods they are restated with.
#include "services/statements/StatementEngine.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/documents/CorrectionService.h"
#include "services/ledger/Ledger.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::statements {

namespace {

// The two dates joined by a bar, with a mark for the second book: the year 2025 gives
// 2025-01-01|2025-12-31, and the same with |2 at its end in the second book. sameStart takes these
// keys apart again, so the layout here and the tests there have to change together.
QString memoKeyOf(const ReportRange &range, bool secondBook)
{
    return isoDate(range.from) + QLatin1Char('|') + isoDate(range.to) + (secondBook ? QStringLiteral("|2") : QString());
}

} // namespace

const QHash<QString, Amounts> &LedgerMemo::accountAmounts(const Database &db, const ReportRange &range,
                                                          bool secondBook)
{
    const QString key = memoKeyOf(range, secondBook);
    auto it = accounts.find(key);
    if (it == accounts.end())
        it = accounts.insert(key, Reports(db, secondBook).accountAmounts(range));
    // The reference points into the memo itself, so it lasts no longer than the memo and its entry
    // do.
    return *it;
}

const QHash<QString, Amounts> &LedgerMemo::partnerAmounts(const Database &db, const ReportRange &range,
                                                          bool secondBook)
{
    const QString key = memoKeyOf(range, secondBook);
    auto it = partners.find(key);
    // The accounts to split by partner come from partnerAccounts, which keeps its own memo by
    // book, so a second range of the same book does not read that list again.
    if (it == partners.end())
        it = partners.insert(key, Reports(db, secondBook).partnerAmounts(range, partnerAccounts(db, secondBook)));
    return *it;
}

const QHash<QString, Amounts> &LedgerMemo::accountAmountsOf(const Database &db, const ReportRange &range,
                                                            const QStringList &prefixes)
{
    const QString key = memoKeyOf(range, false);
    // A range already read whole answers for its parts too, and an empty prefix matches any code.
    // The hash returned may therefore hold accounts outside the prefixes, so the caller still has
    // to pick its own.
    if (accounts.contains(key) || prefixes.contains(QString()))
        return accountAmounts(db, range, false);
    QStringList sorted = prefixes;
    std::sort(sorted.begin(), sorted.end());
    // Order and repeats must not make a new key: 50, 41, 50 and 41, 50 both end in |41,50.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const QString someKey = key + QLatin1Char('|') + sorted.join(QLatin1Char(','));
    auto it = someAccounts.find(someKey);
    if (it == someAccounts.end()) {
        QStringList codes;
        QSqlQuery q = db.exec(QStringLiteral("SELECT code FROM accounts ORDER BY code"));
        while (q.next()) {
            const QString code = q.value(0).toString();
            if (std::any_of(sorted.cbegin(), sorted.cend(), [&code](const QString &p) { return code.startsWith(p); }))
                codes << code;
        }
        QHash<QString, Amounts> read;
        // With no matching account the ledger is not asked, and the empty result is kept like any
        // other.
        if (!codes.isEmpty()) {
            const QHash<QString, Turnover> turnovers = Ledger(db).turnovers(codes, range.from, range.to);
            read.reserve(turnovers.size());
            for (auto t = turnovers.cbegin(); t != turnovers.cend(); ++t)
                read.insert(t.key(), Amounts{t->opening, t->debit, t->credit});
        }
        // Partial reads stay out of accounts, where a key promises the whole range and sameStart
        // would take them for one.
        it = someAccounts.insert(someKey, read);
    }
    return *it;
}

namespace {

// A range already read that starts on the same day in the same book.
const QHash<QString, Amounts> *sameStart(const QHash<QString, QHash<QString, Amounts>> &read, const ReportRange &range,
                                         bool secondBook)
{
    // The opening depends on the start day and the book, not on the end: a read of January to
    // March can give the openings of January to December. The bar after the date closes the match
    // on the start.
    const QString start = isoDate(range.from) + QLatin1Char('|');
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (it.key().startsWith(start) && it.key().endsWith(QLatin1String("|2")) == secondBook)
            return &it.value();
    }
    return nullptr;
}

} // namespace

const QHash<QString, Amounts> &LedgerMemo::accountOpenings(const Database &db, const ReportRange &range,
                                                           bool secondBook)
{
    // Of what comes back just the openings fit the range asked for, since the debits and credits
    // may run to another end date.
    const QHash<QString, Amounts> *read = sameStart(accounts, range, secondBook);
    return read ? *read : accountAmounts(db, range, secondBook);
}

const QHash<QString, Amounts> &LedgerMemo::partnerOpenings(const Database &db, const ReportRange &range,
                                                           bool secondBook)
{
    const QHash<QString, Amounts> *read = sameStart(partners, range, secondBook);
    return read ? *read : partnerAmounts(db, range, secondBook);
}

const QStringList &LedgerMemo::partnerAccounts(const Database &db, bool secondBook)
{
    auto it = partnerCodes.find(secondBook);
    if (it == partnerCodes.end())
        it = partnerCodes.insert(secondBook, Reports(db, secondBook).partnerAccounts());
    return *it;
}

const QHash<QString, QHash<QString, Money>> &LedgerMemo::depreciation(const Database &db, const QDate &date)
{
    // Months are counted in one number, so dates of the same month share a register: March 2025 is
    // 2025 × 12 + 3 = 24303.
    const int key = date.year() * 12 + date.month();
    auto it = registers.find(key);
    if (it == registers.end()) {
        QHash<QString, QHash<QString, Money>> byAccount;
        for (const AssetRegisterRow &row : AssetService(db, QString()).register_(date.year(), date.month())) {
            // a disposal writes the accumulated depreciation off the ledger
            const QDate disposed = row.asset.disposedOn;
            // For March 2025 an asset disposed of on 10 March gives 24303 and is left out, while
            // one disposed of in April gives 24304 and still counts.
            if (disposed.isValid() && disposed.year() * 12 + disposed.month() <= key)
                continue;
            if (row.accumulated.cents != 0)
                byAccount[row.asset.depreciationAccount][row.asset.account] += row.accumulated;
        }
        it = registers.insert(key, byAccount);
    }
    return *it;
}

LedgerMemo LedgerMemo::restated(const Database &db, const ReportRange &range, bool secondBook,
                                const QList<CorrectionLine> &lines)
{
    // Both reads must be in the memo before it is copied, or the lines below would add the
    // corrections to empty hashes instead of the ledger's amounts.
    accountAmounts(db, range, secondBook);
    partnerAmounts(db, range, secondBook);
    // The corrections go into the copy, so this memo keeps the amounts as the ledger has them.
    // Openings are left as they were, and since the copy holds the range whole, accountAmountsOf
    // answers from the restated amounts too.
    LedgerMemo copy = *this;
    const QString key = memoKeyOf(range, secondBook);
    QHash<QString, Amounts> &byAccount = copy.accounts[key];
    QHash<QString, Amounts> &byPartner = copy.partners[key];
    for (const CorrectionLine &line : lines) {
        byAccount[line.debit].debit += line.amount;
        byAccount[line.credit].credit += line.amount;
        // The partner keys are account, bar, partner id; a line without a partner carries -1 and
        // gathers under that id.
        const QString partner = QString::number(line.partnerId);
        byPartner[line.debit + QLatin1Char('|') + partner].debit += line.amount;
        byPartner[line.credit + QLatin1Char('|') + partner].credit += line.amount;
    }
    return copy;
}

bool CorrectionLine::throughEquity() const
{
    return correctsThroughEquity(debit, credit);
}

CorrectionLine CorrectionLine::inItsYear() const
{
    CorrectionLine line = *this;
    // Without a result account, or when the correction does not go through the equity, the line
    // stays as it was booked.
    if (resultAccount.isEmpty() || !throughEquity())
        return line;
    (isFinancialResult(debit) ? line.debit : line.credit) = resultAccount;
    return line;
}

QList<CorrectionLine> laterCorrections(const Database &db, const QDate &day, const QDate &until)
{
    QList<CorrectionLine> lines;
    // No document can be dated after the day and not after until when until is not later, so the
    // query is spared.
    if (until <= day)
        return lines;
    // With day 2024-12-31 and until 2025-06-30, a correction of period 2024-11 dated 2025-02-10 is
    // read. A posted storno dated by 30 June takes it out, one from July does not, so the answer
    // is as things stood on until. The periods compare as yyyy-MM text, and an entry without a
    // partner takes its document's.
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, COALESCE(e.partner_id, d.partner_id, -1), "
                                         "e.amount_cents, c.period, COALESCE(c.result_account, '') FROM corrections c "
                                         "JOIN documents d ON d.id = c.document_id JOIN entries e ON e.document_id = "
                                         "d.id WHERE c.period <= ? AND d.doc_date > ? AND d.doc_date <= ? AND "
                                         "d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                         "documents x WHERE x.storno_of = d.id AND x.status = 'posted' AND "
                                         "x.doc_date <= ?) ORDER BY d.doc_date, d.id, e.line_no"),
                          {day.toString(QStringLiteral("yyyy-MM")), isoDate(day), isoDate(until), isoDate(until)});
    while (q.next())
        lines.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                      Money{q.value(3).toLongLong()}, q.value(4).toString(), q.value(5).toString()});
    return lines;
}

} // namespace tolmo::statements
