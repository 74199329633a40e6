// The year closing and the carry-forward of balances into the next year.
#include "services/statements/ClosingService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ClosingEntries.h"
#include "services/ledger/PeriodService.h"
#include "services/reports/Reports.h"
#include "services/sales/ReceivablesService.h"
#include "services/common/CountText.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

// The right that closeYear and carryForward both check before they open their transaction.
// closeYear also hands it to DocumentService, split into "fs" and "close", so the spellings have
// to stay in step.
const QString closeRight = QStringLiteral("fs.close");
// Closing lines are posted against this account, and a provisional carry-forward adds the unclosed
// result to it. Both first call missingResultAccount, because the code may be absent from the
// accounts or be a mere group.
const QString resultAccount = QStringLiteral("123");
// Settings row that holds the year whose openings were carried before the previous year was
// closed. carryForward writes and empties it, and provisionalYear reads it.
const QString provisionalKey = QStringLiteral("opening.provisional_year");

ReportRange calendarYearOf(int year)
{
    return ReportRange{QDate(year, 1, 1), QDate(year, 12, 31)};
}

// Signed balance at the end of the range: positive is a debit balance, negative a credit one. An
// opening of 100 with 50 debited and 200 credited gives -50. The comparisons and sums in this code
// rely on that sign.
Money closingOf(const Amounts &a)
{
    return a.opening + a.debit - a.credit;
}

// Looks at the first character alone, so sub-accounts such as 6021 match along with 602, and so
// does a group code. Callers that must leave groups out test for them separately.
bool isResultClass(const QString &code)
{
    return code.startsWith(QLatin1Char('6')) || code.startsWith(QLatin1Char('7'));
}

// One line per income or expense account with a balance, in the text order
// of the codes, each against the result account.
QList<EntryLine> closingLinesOf(const QHash<QString, Amounts> &amounts)
{
    QStringList codes;
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (isResultClass(it.key()))
            codes << it.key();
    }
    // QHash gives its keys in no fixed order, so without the sort the lines of the closing
    // document could come in a different order from one run to the next.
    std::sort(codes.begin(), codes.end());
    QList<EntryLine> lines;
    for (const QString &code : std::as_const(codes)) {
        const Money balance = closingOf(amounts.value(code));
        // An account that has been closed has a zero balance and gives no line. An empty list
        // therefore means nothing is left to close, which closeYear and completedClosing both rely
        // on.
        if (balance == Money{0})
            continue;
        EntryLine line;
        // The account is posted on the side opposite its balance, and the amount is always
        // positive. If 602 stands at 500, the line debits 123 and credits 602 with 500. If 702
        // stands at -800, it debits 702 and credits 123 with 800. Together they leave -300 on 123,
        // a credit balance.
        const bool debitBalance = balance > Money{0};
        line.debit = debitBalance ? resultAccount : code;
        line.credit = debitBalance ? code : resultAccount;
        line.amount = debitBalance ? balance : -balance;
        line.note = QStringLiteral("Приключване на сметка %1").arg(code);
        lines << line;
    }
    return lines;
}

// The result of the year is closed into "123" and carried on it: without it
// as a posting account, both have nowhere to put it.
QString missingResultAccount(const Database &db)
{
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group')"),
                  {resultAccount})
            .toBool())
        return {};
    return QStringLiteral("Липсва сметка %1 за резултата.").arg(resultAccount);
}

// "ПС 3" of the latest closing document of the year that still stands.
QString closingReference(const Database &db, int year)
{
    // Closing documents made by closeYear all bear 31 December, so the date alone doesn't rank a
    // supplementary one after the first; the id breaks the tie. The answer is empty when no
    // document qualifies, and carryForward chooses its message by that.
    return db.scalar(QStringLiteral("SELECT d.type_code || ' ' || d.number FROM documents d "
                                    "WHERE d.type_code = ? AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ? "
                                    "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                                    "ORDER BY d.doc_date DESC, d.id DESC LIMIT 1"),
                     {closing::documentType(), isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))})
        .toString();
}

} // namespace

ClosingService::ClosingService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

// Gives 0 when no provisional year is recorded. A missing row and the empty text that carryForward
// leaves on clearing both fail the conversion to a number and end up here.
int ClosingService::provisionalYear() const
{
    const QString text =
        db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {provisionalKey}).toString();
    bool ok = false;
    const int year = text.toInt(&ok, 10);
    return ok ? year : 0;
}

// Judges by the closing document and not by the balances, so it stays true when something is
// posted to classes 6 or 7 after the closing. closeYear needs that to tell a supplementary closing
// from a first one.
bool ClosingService::yearClosed(int year) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = ? "
                                    "AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ? "
                                    "AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id))"),
                     {closing::documentType(), isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))})
        .toBool();
}

// Stricter than yearClosed: besides a closing document that no other reverses, the income and
// expense accounts must all be at zero. The id is that of the latest such document, and 0 means
// there is none or a balance remains.
qint64 ClosingService::completedClosing(int year) const
{
    const qint64 id =
        db.scalar(QStringLiteral("SELECT d.id FROM documents d WHERE d.type_code = ? AND d.status = 'posted' AND "
                                 "d.doc_date BETWEEN ? AND ? AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                 "documents s WHERE s.storno_of = d.id) ORDER BY d.id DESC LIMIT 1"),
                  {closing::documentType(), isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))})
            .toLongLong();
    // One later entry that leaves, say, 20 on 602 makes this 0 although the closing document is
    // still there.
    if (id <= 0 || !closingLinesOf(Reports(db, false).accountAmounts(calendarYearOf(year))).isEmpty())
        return 0;
    return id;
}

// Takes the year that was opened and compares its stored openings with the closing balances of the
// year before, by account and then by partner. The list returned holds the accounts that differ,
// in text order, with both amounts.
QList<StaleOpening> ClosingService::staleOpenings(int year) const
{
    // Provisional openings were carried from a year still open, its result
    // so far on 123: a document posted to that year since leaves them behind
    // just as one posted after the closing does.
    const bool provisional = provisionalYear() == year;
    // There is something to compare only if the year before is closed or was carried
    // provisionally, and only if openings exist at all. Otherwise missing openings would show up
    // as differences on every account with a balance.
    if ((!provisional && !yearClosed(year - 1))
        || !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?)"), {year})
                .toBool())
        return {};
    QSet<QString> groups;
    QSqlQuery groupQuery = db.exec(QStringLiteral("SELECT code FROM accounts WHERE kind = 'group'"));
    while (groupQuery.next())
        groups.insert(groupQuery.value(0).toString());
    // The result of the years is compared on the result accounts together,
    // whichever of them the carry-forward opened it on.
    const auto keyOf = [](const QString &code) {
        for (const char *result : {"121", "122", "123"}) {
            if (code.startsWith(QLatin1String(result)))
                return QStringLiteral("121–123");
        }
        return code;
    };
    // The same choice of accounts that carryForward makes when it writes the openings. If one
    // changes without the other, accounts that were rightly left out would be reported as stale.
    const auto carried = [&groups](const QString &code) { return !isResultClass(code) && !groups.contains(code); };
    const Reports reports(db, false);
    struct Pair {
        Money closing;
        Money opening;
    };
    // Filled from both sides. An account found on one side alone keeps zero on the other and so
    // counts as differing, unless its own amount is zero too.
    QHash<QString, Pair> accounts;
    const QHash<QString, Amounts> amounts = reports.accountAmounts(calendarYearOf(year - 1));
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (carried(it.key()))
            accounts[keyOf(it.key())].closing += closingOf(it.value());
        else if (provisional && isResultClass(it.key()) && !groups.contains(it.key()))
            accounts[keyOf(resultAccount)].closing += closingOf(it.value());
    }
    QHash<QString, Money> partnerClosing; // account|partner
    const QStringList partnerList = reports.partnerAccounts();
    const QSet<QString> byPartner(partnerList.cbegin(), partnerList.cend());
    if (!byPartner.isEmpty()) {
        const QHash<QString, Amounts> keyed = reports.partnerAmounts(calendarYearOf(year - 1), partnerList);
        for (auto it = keyed.cbegin(); it != keyed.cend(); ++it) {
            const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
            const QString account = it.key().left(bar);
            if (bar < 0 || !byPartner.contains(account) || !carried(account))
                continue;
            bool ok = false;
            const qint64 partner = it.key().mid(bar + 1).toLongLong(&ok);
            // Keys without a usable partner number are put under -1, the value the query on the
            // openings gives for a null partner, so that the two sides meet. Several keys may end
            // up there, hence the addition.
            partnerClosing[account + QLatin1Char('|') + QString::number(ok && partner >= 1 ? partner : -1)] +=
                closingOf(it.value());
        }
    }
    QHash<QString, Money> partnerOpening;
    QSqlQuery q = db.exec(QStringLiteral("SELECT account_code, COALESCE(partner_id, -1), amount_cents FROM "
                                         "opening_balances WHERE fiscal_year = ?"),
                          {year});
    while (q.next()) {
        const QString code = q.value(0).toString();
        const Money amount{q.value(2).toLongLong()};
        // An account may have several opening rows, one for each partner or employee, so they are
        // summed before the totals are compared.
        accounts[keyOf(code)].opening += amount;
        if (byPartner.contains(code))
            partnerOpening[code + QLatin1Char('|') + q.value(1).toString()] += amount;
    }
    QSet<QString> differing;
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        if (it.value().closing != it.value().opening)
            differing.insert(it.key());
    }
    // Both maps are walked because a partner may be present in one of them alone; value() gives
    // zero for the missing side. This catches what totals hide: if 100 closed on partner 5 but was
    // opened on partner 7, the account's totals agree and the account is still listed.
    for (const QHash<QString, Money> *side : {&partnerClosing, &partnerOpening}) {
        for (auto it = side->cbegin(); it != side->cend(); ++it) {
            if (partnerClosing.value(it.key()) != partnerOpening.value(it.key()))
                differing.insert(keyOf(it.key().left(it.key().indexOf(QLatin1Char('|')))));
        }
    }
    QStringList codes(differing.cbegin(), differing.cend());
    std::sort(codes.begin(), codes.end());
    QList<StaleOpening> stale;
    for (const QString &code : std::as_const(codes))
        stale.append({code, accounts.value(code).closing, accounts.value(code).opening});
    return stale;
}

// Posts one document dated 31 December that brings the income and expense accounts to zero against
// 123. The refusals come before anything is saved, and the result of saveLines is passed on to the
// caller, whether it succeeded or failed.
IdResult ClosingService::closeYear(int year) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The year's balances, its drafts and whether it is closed decide the
        // closing entry: they are read inside the write, so that a document
        // another program posts meanwhile is closed with the rest.
        Transaction tx(db);
        const QList<EntryLine> lines = closingLinesOf(Reports(db, false).accountAmounts(calendarYearOf(year)));
        // Entries posted to classes 6 and 7 after the closing are closed by
        // a supplementary document rather than left as a balance that would
        // block the carry-forward for good.
        const bool supplementary = yearClosed(year);
        // A closed year with no balances left has nothing to supplement. The empty check further
        // down is thus reached with no lines only for a year not yet closed, which gets a
        // different message.
        if (supplementary && lines.isEmpty())
            return IdResult::failure(QStringLiteral("Приходите и разходите за %1 г. вече са приключени.").arg(year));
        // Drafts of any document type count, since one posted later could touch classes 6 and 7
        // and leave a balance after the closing.
        const qint64 drafts =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' AND doc_date BETWEEN ? AND ?"),
                      {isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))})
                .toLongLong();
        if (drafts > 0)
            return IdResult::failure(
                QStringLiteral("Първо осчетоводете или изтрийте черновите за %1 г. (%2).").arg(year).arg(drafts));
        if (const QString missing = missingResultAccount(db); !missing.isEmpty())
            return IdResult::failure(missing);
        if (lines.isEmpty())
            return IdResult::failure(
                QStringLiteral("Няма салда по сметките за приходи и разходи за %1 г.").arg(year));

        DocumentInput input;
        input.typeCode = closing::documentType();
        input.date = QDate(year, 12, 31);
        input.basis = supplementary
            ? QStringLiteral("Допълнително приключване на приходите и разходите за %1 г.").arg(year)
            : QStringLiteral("Приключване на приходите и разходите за %1 г.").arg(year);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("fs");
        documents.rightsOperation = QStringLiteral("close");
        const IdResult saved = documents.saveLines(input, lines, true);
        // Only a successful save is committed; on failure the transaction goes out of scope
        // without a commit.
        if (saved.ok())
            tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Replaces all openings of the next year with the closing balances of this one. A final run
// demands that the income and expense accounts are at zero; a provisional run puts their sum on
// 123 instead and records the next year as provisional. On success the result holds the number of
// rows written, not an id.
IdResult ClosingService::carryForward(int year, bool provisional) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const int next = year + 1;
        // The balances carried and the state of next year are read inside
        // the write of the openings.
        Transaction tx(db);
        const Reports reports(db, false);
        // Not const, because a provisional result is added to this copy below; the books
        // themselves are not touched by that.
        QHash<QString, Amounts> amounts = reports.accountAmounts(calendarYearOf(year));

        // An empty year (the wrong year chosen, say) would replace next
        // year's openings with nothing.
        if (amounts.isEmpty()) {
            const qint64 kept =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM opening_balances WHERE fiscal_year = ?"), {next})
                    .toLongLong();
            if (kept > 0)
                return IdResult::failure(
                    QStringLiteral("%1 г. няма начални салда и осчетоводени документи: прехвърлянето би изтрило "
                                   "%2 начални салда за %3 г. Те остават непроменени.")
                        .arg(year)
                        .arg(countText(kept, QStringLiteral("ред"), QStringLiteral("реда")))
                        .arg(next));
        }

        Money result;
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
            if (!isResultClass(it.key()))
                continue;
            const Money balance = closingOf(it.value());
            if (balance == Money{0})
                continue;
            // A provisional run goes on summing, while a final run stops at the first account with
            // a balance. The message then depends on whether a closing document stands: if so, the
            // balance came after it.
            if (provisional) {
                result += balance;
                continue;
            }
            const QString closing = closingReference(db, year);
            if (!closing.isEmpty())
                return IdResult::failure(
                    QStringLiteral("След приключвателна статия %1 по сметка %2 има записвания за %3 г. "
                                   "Приключете остатъка с „Приключи годината“ или сторнирайте %1 и приключете отново.")
                        .arg(closing, it.key())
                        .arg(year));
            return IdResult::failure(QStringLiteral("Първо приключете приходите и разходите за %1 г. (сметка %2 има салдо).")
                                         .arg(year)
                                         .arg(it.key()));
        }
        // Asking for a provisional run is not enough. When the result accounts have been closed
        // the sum is zero, and the openings are written and marked as ordinary ones.
        const bool carried = provisional && result != Money{0};
        if (carried) {
            if (const QString missing = missingResultAccount(db); !missing.isEmpty())
                return IdResult::failure(missing);
            // Adding to the opening is enough for closingOf to include the result. The index
            // operator also creates 123 when it had no movement, so it must run before the codes
            // are listed from this map.
            amounts[resultAccount].opening += result;
        }

        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM periods WHERE year = ? AND status = 'closed')"),
                      {next})
                .toBool())
            return IdResult::failure(
                QStringLiteral("В %1 г. има приключени периоди; началните салда не могат да се променят.").arg(next));

        const QStringList partnerList = reports.partnerAccounts();
        const QSet<QString> byPartner(partnerList.cbegin(), partnerList.cend());
        QHash<QString, QList<std::pair<qint64, Money>>> partnerRows; // account -> (partner or -1, closing)
        if (!byPartner.isEmpty()) {
            const QHash<QString, Amounts> keyed = reports.partnerAmounts(calendarYearOf(year), partnerList);
            for (auto it = keyed.cbegin(); it != keyed.cend(); ++it) {
                const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
                if (bar < 0)
                    continue;
                const QString account = it.key().left(bar);
                if (!byPartner.contains(account))
                    continue;
                bool ok = false;
                const qint64 partner = it.key().mid(bar + 1).toLongLong(&ok);
                // The list may hold several entries under -1; they are added up into one row when
                // the account is written.
                partnerRows[account].append({ok && partner >= 1 ? partner : -1, closingOf(it.value())});
            }
        }
        QSet<QString> groups;
        QSqlQuery groupQuery = db.exec(QStringLiteral("SELECT code FROM accounts WHERE kind = 'group'"));
        while (groupQuery.next())
            groups.insert(groupQuery.value(0).toString());

        QStringList codes = amounts.keys();
        std::sort(codes.begin(), codes.end());

        // The year is replaced as a whole, so openings entered by hand for it go as well. The
        // checks that can refuse stand above this line, and the deletion takes effect only with
        // the commit at the end.
        db.exec(QStringLiteral("DELETE FROM opening_balances WHERE fiscal_year = ?"), {next});
        KeptStatement insert(db, QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, "
                                                "amount_cents, employee_id) VALUES (?, ?, ?, ?, ?)"));
        qint64 written = 0;
        const QVariant none{QMetaType(QMetaType::LongLong)};
        // Writes one opening row. Zero amounts are skipped and not counted, and a partner or
        // employee below 1 is stored as null, so -1 stands for a balance with no name on it.
        auto writeRow = [&](const QString &code, qint64 partner, Money amount, qint64 employee = 0) {
            if (amount == Money{0})
                return;
            insert.run({code, next, partner >= 1 ? QVariant(partner) : none, amount.cents,
                        employee >= 1 ? QVariant(employee) : none});
            ++written;
        };
        // What each accountable person owes, or is owed, goes on in their
        // name, so that next year's openings on 422 list the persons as the
        // register does.
        QHash<QString, QList<std::pair<qint64, Money>>> employeeRows;
        for (const AccountableBalance &b : ReceivablesService(db, user).accountableByAccount(QDate(year, 12, 31))) {
            if (b.employeeId >= 1)
                employeeRows[b.account].append({b.employeeId, b.received - b.reported});
        }
        // Every balance outside the result classes goes on, the off-balance
        // accounts of classes 0, 8 and 9 included: a guarantee or a leased
        // asset does not end with the year.
        for (const QString &code : std::as_const(codes)) {
            if (isResultClass(code) || groups.contains(code))
                continue;
            if (employeeRows.contains(code) && !byPartner.contains(code)) {
                // The named rows and the remainder always add up to the account's balance. With
                // 300 on the account and persons at 200 and 150, the last row is -50 without a
                // name.
                Money remainder = closingOf(amounts.value(code));
                for (const auto &[employee, balance] : employeeRows.value(code)) {
                    writeRow(code, -1, balance, employee);
                    remainder -= balance;
                }
                writeRow(code, -1, remainder);
                continue;
            }
            // The provisional result was added to the account total and not to the partner rows,
            // so 123 is then written as one row from the total, even if it is kept by partner.
            if (!byPartner.contains(code) || (code == resultAccount && carried)) {
                writeRow(code, -1, closingOf(amounts.value(code)));
                continue;
            }
            QList<std::pair<qint64, Money>> rows = partnerRows.value(code);
            // Sorted by partner number so that the rows are inserted in the same order on each
            // run, whatever order the hash gave.
            std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            Money remainder;
            for (const auto &[partner, balance] : std::as_const(rows)) {
                if (partner >= 1)
                    writeRow(code, partner, balance);
                else
                    remainder += balance;
            }
            writeRow(code, -1, remainder);
        }
        PeriodService(db, user).ensureYear(next);
        // There is a single marker, so a provisional run overwrites whatever year it held. An
        // ordinary run empties it only when it names the year just opened, and leaves a marker for
        // another year in place.
        if (carried)
            db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {provisionalKey, QString::number(next)});
        else if (provisionalYear() == next)
            db.exec(QStringLiteral("UPDATE settings SET value = '' WHERE key = ?"), {provisionalKey});
        // arg() fills the lowest remaining placeholder first, so the word for a provisional run,
        // though it comes first in the text, is %4 and must be passed last.
        writeAudit(db, user,
                   QStringLiteral("Прехвърлени %4начални салда от %1 г. в %2 г. (%3)")
                       .arg(year)
                       .arg(next)
                       .arg(countText(written, QStringLiteral("ред"), QStringLiteral("реда")))
                       .arg(carried ? QStringLiteral("предварителни ") : QString()),
                   QStringLiteral("opening_balances"), 0);
        tx.commit();
        return IdResult::success(written);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
