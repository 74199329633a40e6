// The operations of the corporate taxes that read the asset register or
// issue internal documents.
#include "services/taxes/ProfitTaxService.h"

#include "data/Database.h"
#include "services/assets/AssetService.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/common/PaymentDays.h"
#include "services/company/CompanyAdmin.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ClosingEntries.h"
#include "services/ledger/PeriodService.h"
#include "services/ledger/SettlementService.h"
#include "services/payroll/HrService.h"
#include "services/sales/ImpairedItems.h"
#include "services/stock/Warehousing.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <limits>
#include <tuple>
#include <utility>

namespace tolmo {

namespace {

const QString documentsCloseRight = QStringLiteral("fs.close");
const QString accountRefusal =
    QStringLiteral("Изберете сметка за разхода за данък и различна сметка за задължението към бюджета.");

// Saves (and with `post` posts) an internal memorial order of the tax area.
IdResult saveTaxDocument(const Database &db, const QString &user, const QDate &date, qint64 partnerId,
                         const QString &basis, const QList<EntryLine> &lines, bool post,
                         const QList<SettlementInput> &settlements = {})
{
    DocumentInput input;
    input.settlements = settlements;
    input.typeCode = QStringLiteral("МО");
    input.date = date;
    input.partnerId = partnerId;
    input.partnerLabel = QStringLiteral("Вътрешен документ");
    input.basis = basis;
    DocumentService documents(db, user, PostingAccounts::standard());
    documents.rightsModule = QStringLiteral("fs");
    return documents.saveLines(input, lines, post);
}

// Saves a year's accrual of a tax, its one line charging or reducing the
// expense account, dated at the year's end, with the record the tax knows
// its own orders by: `records` names the table of that tax's orders.
IdResult saveAccrual(const Database &db, const QString &user, int year, const QString &basis, const EntryLine &booked,
                     bool post, const QString &records, const QString &expenseAccount)
{
    const IdResult saved = saveTaxDocument(db, user, QDate(year, 12, 31), 0, basis, {booked}, post);
    if (saved.ok())
        db.exec(QStringLiteral("INSERT INTO %1 (document_id, year, expense_account) VALUES (?, ?, ?)").arg(records),
                {saved.id, year, expenseAccount});
    return saved;
}

// Why the user may not book the corporate tax's own orders: the right to
// close the books, and a company that owes the tax at all.
QString corporateTaxRefusal(const Database &db, const QString &user)
{
    const QString refusal = access::denied(db, user, documentsCloseRight);
    if (!refusal.isEmpty())
        return refusal;
    return taxedAsSoleTrader(db) ? ProfitTaxService::soleTraderRefusal : QString();
}

EntryLine line(const QString &debit, const QString &credit, Money amount, const QString &note, qint64 partner = 0)
{
    EntryLine l;
    l.debit = debit;
    l.credit = credit;
    l.amount = amount;
    l.note = note;
    l.partnerId = partner;
    return l;
}

QString draftRefusal(const QString &what, int year)
{
    return QStringLiteral("%1 за %2 г. чака като чернова в „Операции“. Осчетоводете или изтрийте черновата, преди "
                          "да начислите наново.")
        .arg(what, QString::number(year));
}

const QString liveDocument = QStringLiteral("d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS "
                                            "(SELECT 1 FROM documents x WHERE x.storno_of = d.id)");

// The impairments of fixed assets booked to an expense in the year, and the
// revaluations booked to an income, through the register's documents that
// still stand. Their effect on the tax is taken when the asset leaves, by
// the carrying amount it leaves with against its tax value.
std::pair<Money, Money> assetValuations(const Database &db, int year)
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN ev.kind = 'impairment' AND en.credit_code = a.account_code "
                       "AND substr(en.debit_code, 1, 1) = '6' THEN en.amount_cents ELSE 0 END), 0), "
                       "COALESCE(SUM(CASE WHEN ev.kind = 'revaluation' AND en.debit_code = a.account_code "
                       "AND substr(en.credit_code, 1, 1) = '7' THEN en.amount_cents ELSE 0 END), 0) "
                       "FROM asset_events ev CROSS JOIN fixed_assets a ON a.id = ev.asset_id "
                       "CROSS JOIN documents d ON d.id = ev.document_id CROSS JOIN entries en ON en.document_id = d.id "
                       "WHERE ev.kind IN ('impairment', 'revaluation') AND d.doc_date BETWEEN ? AND ? AND %1")
            .arg(liveDocument),
        {isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))});
    return q.next() ? std::pair{Money{q.value(0).toLongLong()}, Money{q.value(1).toLongLong()}}
                    : std::pair{Money{}, Money{}};
}

// The write-downs of stock booked in the year, and the part of every
// write-down so far whose goods left the company in the year: it is
// recognised then, unit by unit, over the units held on its day and those
// brought back to them; a storno brings back what its document took out.
std::pair<Money, Money> stockWriteDowns(const Database &db, int year)
{
    const QString yearEnd = isoDate(QDate(year, 12, 31));
    const QString yearBefore = isoDate(QDate(year - 1, 12, 31));
    Money booked;
    Money recognised;
    QSqlQuery downs = db.exec(QStringLiteral("SELECT sa.item_id, sa.adj_date, -SUM(sa.value_cents) FROM "
                                             "stock_adjustments sa JOIN documents d ON d.id = sa.document_id WHERE "
                                             "sa.kind = 'impairment' AND sa.adj_date <= ? AND %1 "
                                             "GROUP BY sa.document_id, sa.item_id, sa.adj_date")
                                  .arg(liveDocument),
                              {yearEnd});
    while (downs.next()) {
        const qint64 item = downs.value(0).toLongLong();
        const QString day = downs.value(1).toString();
        const qint64 amount = downs.value(2).toLongLong();
        if (amount <= 0)
            continue;
        if (day > yearBefore)
            booked += Money{amount};
        const qint64 held = db.scalar(QStringLiteral("SELECT COALESCE(SUM(m.qty_milli), 0) FROM stock_moves m LEFT "
                                                     "JOIN documents d ON d.id = m.document_id WHERE m.item_id = ? "
                                                     "AND m.move_date <= ? AND (m.document_id IS NULL OR d.status = "
                                                     "'posted')"),
                                      {item, day})
                                .toLongLong();
        if (held <= 0)
            continue;
        // The write-down is spread over the units it found and those sold
        // before it that a customer brings back later (ЗКПО, чл. 34, ал. 2):
        // each unit takes its share out as it leaves, so what a unit still
        // held carries stands until it goes. What left after the write-down
        // is counted document by document, in the order of the days: a
        // transfer between warehouses nets to nothing, a receipt takes
        // nothing out, a storno brings back what its document took out. A
        // customer's return brings back first the units sold since the
        // write-down, which already share it; only the rest were sold before
        // it and join the units that share it. A return reversed by its
        // storno brings back nothing.
        QSqlQuery moves = db.exec(
            QStringLiteral("SELECT MIN(m.move_date), SUM(m.qty_milli), MAX(d.storno_of IS NOT NULL), "
                           "MAX(m.kind IN ('issue', 'return') AND m.qty_milli > 0 AND COALESCE(%1, 0)) FROM stock_moves "
                           "m LEFT JOIN documents d ON d.id = m.document_id WHERE m.item_id = ? AND m.move_date > ? "
                           "AND m.move_date <= ? AND (m.document_id IS NULL OR d.status = 'posted') AND NOT "
                           "(m.kind IN ('issue', 'return') AND d.storno_of IS NOT NULL AND m.qty_milli < 0) "
                           "GROUP BY COALESCE(m.document_id, -m.id) ORDER BY 1, MIN(m.id)")
                .arg(liveDocument),
            {item, day, yearEnd});
        qint64 out = 0;      // units gone since the write-down, net of those brought back
        qint64 joined = 0;   // units sold before the write-down and brought back
        const auto share = [&] {
            const qint64 units = held + joined;
            return mulDivRound(amount, std::clamp(out, qint64(0), units), units);
        };
        std::optional<qint64> before;
        if (day > yearBefore)
            before = 0;
        while (moves.next()) {
            if (!before && moves.value(0).toString() > yearBefore)
                before = share();
            const qint64 net = moves.value(1).toLongLong();
            if (moves.value(2).toBool()) {
                out -= net;
            } else if (moves.value(3).toBool()) {
                const qint64 since = std::clamp(out, qint64(0), net);
                out -= since;
                joined += net - since;
            } else if (net < 0) {
                out -= net;
            }
        }
        const qint64 was = before.value_or(share());
        recognised += Money{std::max(share(), was) - was};
    }
    return {booked, recognised};
}

// The cost of the shortages and scraps of goods charged to an expense in
// the year that lies beyond the norms of natural loss and technological
// waste, and the VAT charged back on it as booked to an expense: neither is
// recognised (ЗКПО, чл. 28, ал. 2 and 3 for the cost, ал. 4 for the tax of
// ЗДДС, чл. 79, ал. 3). A loss charged to the person responsible (498) is
// no expense and adds nothing. A storno counts in its own year: it takes
// out what its loss added in the year it is dated in, and nothing of a year
// before. The first is what the year adds back, the second what it takes
// out.
std::pair<Money, Money> stockLosses(const Database &db, int year)
{
    const QString first = isoDate(QDate(year, 1, 1));
    const QString last = isoDate(QDate(year, 12, 31));
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.doc_date, %1, -SUM(m.qty_milli), COALESCE(MAX(n.within_milli), 0), "
                       "(SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e WHERE e.document_id = d.id AND "
                       "e.debit_code GLOB '6*' AND e.credit_code <> '4532'), "
                       "(SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e WHERE e.document_id = d.id AND "
                       "e.debit_code GLOB '6*' AND e.credit_code = '4532') FROM stock_moves m CROSS JOIN documents d "
                       "ON d.id = m.document_id LEFT JOIN stock_loss_norms n ON n.document_id = d.id "
                       "WHERE m.kind IN ('shortage', 'scrap') AND d.status = 'posted' AND d.storno_of IS NULL AND "
                       "d.doc_date <= ? GROUP BY d.id HAVING d.doc_date >= ? OR %1 BETWEEN ? AND ?")
            .arg(ProfitTaxService::reversedOnSql(QStringLiteral("d"))),
        {last, first, first, last});
    Money added;
    Money reversed;
    while (q.next()) {
        const Money lost{Warehousing::costBeyondNorms(q.value(4).toLongLong(), q.value(2).toLongLong(),
                                                      q.value(3).toLongLong()) +
                         q.value(5).toLongLong()};
        const bool bookedIn = fromIsoDate(q.value(0).toString()).year() == year;
        const QDate reversedOn = fromIsoDate(q.value(1).toString());
        const bool reversedIn = reversedOn.isValid() && reversedOn.year() == year;
        if (bookedIn && !reversedIn)
            added += lost;
        else if (reversedIn && !bookedIn)
            reversed += lost;
    }
    return {added, reversed};
}

// One write-off of an impaired or an unimpaired receivable that stands or
// was reversed: what it took of the allowance, what it charged to an
// expense, and when the tax recognises both.
struct ReceivableWriteOff {
    QString itemKey; // empty for a write-off the program did not book
    QString ground;
    QDate date;
    QDate reversedOn; // invalid while it stands
    Money used;
    Money expense;
    // The day a circumstance of ЗКПО, чл. 37, ал. 1 occurred or occurs, the
    // write-off's own at the earliest; its own day for a write-off the
    // program did not book.
    QDate recognisedOn;
};

// The write-offs of receivables dated up to the end of the year: the
// settlements of impaired items that debited their allowance, and the
// write-offs the program booked, with their expense.
QList<ReceivableWriteOff> receivableWriteOffs(const Database &db, int year)
{
    QHash<qint64, ReceivableWriteOff> byDocument;
    const QString yearEnd = isoDate(QDate(year, 12, 31));
    const QString reversal = ProfitTaxService::reversedOnSql(QStringLiteral("d"));
    // The few payments that settled an impaired item, each with the
    // accounts its impairment credited.
    QSqlQuery used = db.exec(
        QStringLiteral("WITH used AS (SELECT DISTINCT u.payment_id AS doc, ie.credit_code AS code FROM (%1) u "
                       "CROSS JOIN documents id ON id.id = u.impairment_id CROSS JOIN entries ie ON "
                       "ie.document_id = id.id WHERE id.status = 'posted') "
                       "SELECT d.id, d.doc_date, SUM(e.amount_cents), %2 FROM used u CROSS JOIN documents d ON d.id = "
                       "u.doc CROSS JOIN entries e ON e.document_id = d.id AND e.debit_code = u.code "
                       "WHERE d.status = 'posted' AND d.storno_of IS NULL AND d.doc_date <= ? GROUP BY d.id")
            .arg(impairedSettlementsSql(), reversal),
        {yearEnd});
    while (used.next()) {
        ReceivableWriteOff &w = byDocument[used.value(0).toLongLong()];
        w.date = fromIsoDate(used.value(1).toString());
        w.used = Money{used.value(2).toLongLong()};
        w.reversedOn = fromIsoDate(used.value(3).toString());
        w.recognisedOn = w.date;
    }
    // The limitation runs from the day the receivable fell due; a
    // circumstance the user recorded may come before it.
    QSqlQuery own = db.exec(
        QStringLiteral("SELECT d.id, d.doc_date, w.due_date, COALESCE(g.ground_date, ''), %1, "
                       "(SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e WHERE e.document_id = d.id AND "
                       "e.debit_code GLOB '6*'), w.item_key, COALESCE(g.ground, ''), w.limitation_years "
                       "FROM receivable_write_offs w "
                       "CROSS JOIN documents d ON d.id = w.document_id LEFT JOIN receivable_tax_grounds g ON "
                       "g.item_key = w.item_key WHERE d.status = 'posted' AND d.storno_of IS NULL AND d.doc_date <= ?")
            .arg(reversal),
        {yearEnd});
    while (own.next()) {
        ReceivableWriteOff &w = byDocument[own.value(0).toLongLong()];
        w.date = fromIsoDate(own.value(1).toString());
        w.reversedOn = fromIsoDate(own.value(4).toString());
        w.expense = Money{own.value(5).toLongLong()};
        w.itemKey = own.value(6).toString();
        // The limitation the write-off named, from the day the receivable
        // fell due (ЗЗД, чл. 110, 111 and 114; ЗКПО, чл. 37, ал. 1, т. 1):
        // what falls due on a day off is payable on the next working day
        // (ЗЗД, чл. 72, ал. 2), and only then can it be claimed. It ends on
        // the same day of its last year, or the month's last where that
        // month has no such day (чл. 72, ал. 1), and one ending on a day off
        // ends on the next working day (ал. 2).
        QDate recognised = fromIsoDate(own.value(2).toString());
        if (recognised.isValid()) {
            recognised = PaymentDays::around(db, recognised).lastDayToPay(recognised).addYears(own.value(8).toInt());
            recognised = PaymentDays::around(db, recognised).lastDayToPay(recognised);
        }
        const QDate ground = fromIsoDate(own.value(3).toString());
        if (ground.isValid() && (!recognised.isValid() || ground < recognised)) {
            recognised = ground;
            w.ground = own.value(7).toString();
        }
        w.recognisedOn = recognised.isValid() ? std::max(recognised, w.date) : w.date;
    }
    return byDocument.values();
}

// What the write-offs of receivables do to the tax of a year.
struct ReceivableWriteOffYear {
    Money deferred;   // the expense of write-offs the tax does not recognise yet
    Money reinstated; // the impairment a write-off recognised, back with its storno
    Money recognised; // the allowance used and the expense, recognised in the year
};

ReceivableWriteOffYear receivableWriteOffYear(const Database &db, int year)
{
    ReceivableWriteOffYear out;
    for (const ReceivableWriteOff &w : receivableWriteOffs(db, year)) {
        const bool reversed = w.reversedOn.isValid() && w.reversedOn.year() <= year;
        // A write-off reversed within its own year nets to nothing there.
        if (reversed && w.reversedOn.year() == w.date.year())
            continue;
        // Recognised before its storno: a write-off counts in the year it is
        // recognised, and a storno of it in a later year does not reopen a
        // year already declared: the impairment it recognised stands
        // unrecognised again from the storno's year, which adds it back,
        // and the expense it takes back is income that counts.
        const bool recognisedFirst = !w.reversedOn.isValid() || w.recognisedOn.year() < w.reversedOn.year();
        if (w.date.year() == year && w.recognisedOn.year() > year)
            out.deferred += w.expense;
        if (w.recognisedOn.year() == year && recognisedFirst)
            out.recognised += w.used + (w.recognisedOn.year() > w.date.year() ? w.expense : Money{});
        if (reversed && w.reversedOn.year() == year) {
            if (recognisedFirst)
                out.reinstated += w.used;
            else
                out.recognised += w.expense; // an expense never recognised, taken back
        }
    }
    return out;
}

// The impairments of receivables booked in the year, and those recognised
// in it: an impairment counts for the tax when it is reversed, and with the
// receivable's write-off once a circumstance of ЗКПО, чл. 37, ал. 1 occurs
// (чл. 34, ал. 1). A write-off uses the allowance first, so what it debits
// to the allowance of an impaired item is the impairment it recognises.
struct ReceivableImpairmentYear {
    Money booked;     // the impairments the year charged, and those a storno brings back
    Money recognised; // those it recognises, with the write-offs recognised in it
    Money deferred;   // the expense of write-offs not recognised yet
};

ReceivableImpairmentYear receivableImpairments(const Database &db, int year)
{
    const QVariantList range{isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))};
    const Money booked{db.scalar(QStringLiteral("SELECT COALESCE(SUM(i.amount_cents), 0) FROM impairments i JOIN "
                                                "documents d ON d.id = i.document_id WHERE d.status = 'posted' AND "
                                                "d.storno_of IS NULL AND d.doc_date BETWEEN ? AND ?"),
                                 range)
                           .toLongLong()};
    const Money reversed{db.scalar(QStringLiteral("SELECT COALESCE(SUM(i.amount_cents), 0) FROM impairments i JOIN "
                                                  "documents r ON r.storno_of = i.document_id WHERE r.status = "
                                                  "'posted' AND r.doc_date BETWEEN ? AND ?"),
                                   range)
                             .toLongLong()};
    // An allowance released to an income or an expense by any other
    // document (a memorial order once the customer paid) is the income of a
    // later valuation (ЗКПО, чл. 34, ал. 2): it takes back an expense never
    // recognised. The write-offs count apart, the stornos of impairments
    // among the reversed.
    // The allowance accounts are few, and their lines are read through the
    // index of each side.
    QStringList allowances;
    QSqlQuery codes = db.exec(QStringLiteral("SELECT DISTINCT ie.credit_code FROM impairments i CROSS JOIN entries ie ON "
                                             "ie.document_id = i.document_id ORDER BY 1"));
    while (codes.next())
        allowances << QStringLiteral("'%1'").arg(codes.value(0).toString().replace(QLatin1Char('\''), QStringLiteral("''")));
    Money released;
    if (!allowances.isEmpty()) {
        const QString notImpairment = QStringLiteral(
            "d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND %1 AND d.id NOT IN (SELECT document_id FROM "
            "impairments) AND COALESCE(d.storno_of, 0) NOT IN (SELECT document_id FROM impairments) AND NOT EXISTS "
            "(SELECT 1 FROM settlements s JOIN impairments i ON i.item_key = CASE WHEN s.invoice_doc_id IS NULL THEN "
            "'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END WHERE s.payment_doc_id IN (d.id, "
            "COALESCE(d.storno_of, 0)))")
                                          .arg(closing::isNotClosingDocument(QStringLiteral("d.id")));
        const QString in = allowances.join(QLatin1Char(','));
        released = Money{db.scalar(
            QStringLiteral("SELECT COALESCE(SUM(x), 0) FROM (SELECT e.amount_cents AS x FROM entries e INDEXED BY "
                           "entries_debit_cover CROSS JOIN documents d ON d.id = e.document_id WHERE e.debit_code IN "
                           "(%1) AND (e.credit_code GLOB '6*' OR e.credit_code GLOB '7*') AND %2 UNION ALL SELECT "
                           "-e.amount_cents FROM entries e INDEXED BY entries_credit_cover CROSS JOIN documents d ON "
                           "d.id = e.document_id WHERE e.credit_code IN (%1) AND (e.debit_code GLOB '6*' OR "
                           "e.debit_code GLOB '7*') AND %2)")
                .arg(in, notImpairment),
            range + range)
                             .toLongLong()};
    }
    const ReceivableWriteOffYear writeOffs = receivableWriteOffYear(db, year);
    return {booked + writeOffs.reinstated, reversed + writeOffs.recognised + released, writeOffs.deferred};
}

// The provision for unused leave and the contributions on it in the tax of
// a year (ЗКПО, чл. 41): what the provision charged in the year is no tax
// expense then (ал. 1) and what it took back no income (ал. 4); what it
// holds is recognised in the year it is paid (ал. 2), up to what was added
// back and is still standing. The article holds for any such provision,
// whoever booked it: a charge is any expense against the provision's
// accounts, the program's own orders' or one booked by hand, and paid is
// what left those accounts otherwise: the leave paid from it.
struct LeaveProvisionYear {
    Money charged; // less what the provision's own documents took back
    Money paid;
};

LeaveProvisionYear leaveProvision(const Database &db, int year)
{
    const QString own = QStringLiteral("(e.debit_code GLOB '6*' OR e.credit_code GLOB '6*')");
    QStringList accounts;
    QSqlQuery a = db.exec(QStringLiteral("SELECT code FROM (%1) ORDER BY 1").arg(HrService::leaveProvisionAccounts()));
    while (a.next())
        accounts << a.value(0).toString();
    if (accounts.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &code : std::as_const(accounts))
        quoted << QStringLiteral("'%1'").arg(QString(code).replace(QLatin1Char('\''), QStringLiteral("''")));
    const QString provision = quoted.join(QLatin1Char(','));
    // Each year's charge and use, in the order of the years, from the lines
    // of the provision's accounts read through the index of each side: what
    // was paid is what was standing at most.
    const QString side = QStringLiteral(
        "SELECT substr(d.doc_date, 1, 4) AS y, CASE WHEN NOT (%1) THEN 0 WHEN e.debit_code GLOB '6*' THEN "
        "e.amount_cents WHEN e.credit_code GLOB '6*' THEN -e.amount_cents ELSE 0 END AS charged, CASE WHEN %1 THEN 0 "
        "ELSE %2e.amount_cents END AS used FROM entries e INDEXED BY entries_%3_cover CROSS JOIN documents d ON d.id = "
        "e.document_id WHERE e.%3_code IN (%4) AND e.%5_code NOT IN (%4) AND d.status = 'posted' AND d.doc_date <= ? "
        "AND %6");
    const QString notClosing = closing::isNotClosingDocument(QStringLiteral("d.id"));
    QSqlQuery q = db.exec(QStringLiteral("SELECT y, SUM(charged), SUM(used) FROM (%1 UNION ALL %2) GROUP BY y ORDER BY y")
                              .arg(side.arg(own, QString(), QStringLiteral("debit"), provision, QStringLiteral("credit"),
                                            notClosing),
                                   side.arg(own, QStringLiteral("-"), QStringLiteral("credit"), provision,
                                            QStringLiteral("debit"), notClosing)),
                          {isoDate(QDate(year, 12, 31)), isoDate(QDate(year, 12, 31))});
    Money standing;
    LeaveProvisionYear out;
    while (q.next()) {
        const int y = q.value(0).toInt();
        const Money charged{q.value(1).toLongLong()};
        const Money left{q.value(2).toLongLong()};
        const Money room = std::max(standing + charged, Money{});
        const Money paid = std::clamp(left, Money{}, room);
        standing = room - paid;
        if (y == year)
            out = {charged, paid};
    }
    return out;
}

// The tax value less the carrying amount of every asset of the register
// still held at the end of the year.
Money assetDifferences(const Database &db, const QString &user, int year)
{
    const QDate end(year, 12, 31);
    Money sum;
    for (const AssetRegisterRow &row : AssetService(db, user).register_(year, 12)) {
        if (row.asset.disposedOn.isValid() && row.asset.disposedOn <= end)
            continue;
        sum += (row.taxCost - row.taxAccumulated) - (row.cost - row.accumulated);
    }
    return sum;
}

} // namespace

QList<WriteOffAwaiting> ProfitTaxService::writeOffsAwaiting(int year) const
{
    QList<ReceivableWriteOff> writeOffs = receivableWriteOffs(db, year);
    std::sort(writeOffs.begin(), writeOffs.end(),
              [](const ReceivableWriteOff &a, const ReceivableWriteOff &b) { return a.date < b.date; });
    const SettlementService settlements(db);
    QList<WriteOffAwaiting> out;
    for (const ReceivableWriteOff &w : std::as_const(writeOffs)) {
        if (w.itemKey.isEmpty() || w.recognisedOn.year() <= year
            || (w.reversedOn.isValid() && w.reversedOn.year() <= year))
            continue;
        const std::optional<OpenItem> item = settlements.item(w.itemKey);
        WriteOffAwaiting a;
        a.itemKey = w.itemKey;
        a.reference = item ? QStringLiteral("%1 · %2").arg(item->reference(), item->partnerName) : w.itemKey;
        a.writtenOff = w.date;
        a.amount = w.used + w.expense;
        a.recognisedOn = w.recognisedOn;
        a.ground = w.ground;
        out.append(a);
    }
    return out;
}

QList<StockLossToConfirm> ProfitTaxService::stockLossesToConfirm(int year) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.doc_date, d.type_code || ' ' || COALESCE(d.number, '') || ' · ' || MIN(i.name), "
                       "(SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e WHERE e.document_id = d.id AND "
                       "e.debit_code GLOB '6*' AND e.credit_code <> '4532') FROM stock_loss_norms n CROSS JOIN "
                       "documents d ON d.id = n.document_id CROSS JOIN stock_moves m ON m.document_id = d.id AND "
                       "m.kind IN ('shortage', 'scrap') CROSS JOIN stock_items i ON i.id = m.item_id WHERE n.assumed "
                       "= 1 AND d.doc_date BETWEEN ? AND ? AND %1 GROUP BY d.id ORDER BY d.doc_date, d.id")
            .arg(liveDocument),
        {isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))});
    QList<StockLossToConfirm> out;
    while (q.next())
        out.append({fromIsoDate(q.value(0).toString()), q.value(1).toString(), Money{q.value(2).toLongLong()}});
    return out;
}

QString ProfitTaxService::reversedOnSql(const QString &alias)
{
    return QStringLiteral("(SELECT MIN(r.doc_date) FROM documents r WHERE r.storno_of = %1.id AND r.status = 'posted')")
        .arg(alias);
}

QString ProfitTaxService::groundTitle(const QString &ground)
{
    if (ground == QLatin1String("transfer"))
        return QStringLiteral("възмездно прехвърляне");
    if (ground == QLatin1String("insolvency"))
        return QStringLiteral("оздравителен план");
    if (ground == QLatin1String("court"))
        return QStringLiteral("съдебно решение");
    if (ground == QLatin1String("deleted"))
        return QStringLiteral("заличаване на длъжника");
    return QStringLiteral("изтичане на давността");
}

TaxComputation ProfitTaxService::resultBeforeLosses(int year) const
{
    TaxComputation c;
    c.year = year;
    const YearResult result = yearResult(year);
    c.accountingResult = result.beforeTax;
    c.accrued = result.tax;
    c.deferredBooked = -result.deferred;

    const AssetService register_(db, user);
    Money depreciation;
    Money taxDepreciation;
    Money takenBack;
    for (const DepreciationPlanRow &row : register_.booked(year)) {
        depreciation += row.annual;
        taxDepreciation += row.taxAnnual;
        takenBack += row.taxTakenBack;
    }
    Money book;
    Money taxValue;
    // A shortage is no tax expense unless force majeure caused it, and the
    // tax plan writes nothing off for it: its carrying amount, and the VAT
    // charged back with it, are added back for good and its tax value is
    // never deducted.
    Money missing;
    for (const FixedAsset &asset : register_.assets()) {
        if (asset.disposedOn.isValid() && asset.disposedOn.year() == year && !asset.disposalKind.isEmpty()) {
            if (asset.disposalKind == QLatin1String("loss") && !asset.disposalForceMajeure) {
                missing += asset.disposalBook;
                missing += Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE "
                                                          "credit_code = '4532' AND document_id = (SELECT document_id "
                                                          "FROM asset_events WHERE asset_id = ? AND kind = 'disposal' "
                                                          "ORDER BY id DESC LIMIT 1)"),
                                           {asset.id})
                                     .toLongLong()};
                continue;
            }
            book += asset.disposalBook;
            taxValue += asset.disposalTax;
        }
    }
    const auto automatic = [&](Money amount, bool increase, const QString &title, const QString &basis) {
        if (amount.cents == 0)
            return;
        TaxAdjustment a;
        a.year = year;
        a.increase = increase;
        a.kind = QStringLiteral("temporary");
        a.title = title;
        a.basis = basis;
        a.amount = amount;
        a.automatic = true;
        c.adjustments.append(a);
    };
    // The rows of the register's assets: the deferred tax reads their
    // differences at the year end instead, so it takes them out as listed
    // here.
    const auto assetRow = [&](Money amount, bool increase, const QString &title, const QString &basis) {
        automatic(amount, increase, title, basis);
        c.assetTemporaryNet += increase ? amount : -amount;
    };
    assetRow(depreciation, true, QStringLiteral("Счетоводни разходи за амортизация"), QStringLiteral("ЗКПО, чл. 54, ал. 2"));
    assetRow(taxDepreciation, false, QStringLiteral("Годишни данъчни амортизации"), QStringLiteral("ЗКПО, чл. 54, ал. 1"));
    assetRow(takenBack, true,
             QStringLiteral("Данъчни амортизации за 12 последователни месеца, в които активът не се използва"),
             QStringLiteral("ЗКПО, чл. 59"));
    assetRow(book, true, QStringLiteral("Счетоводна балансова стойност на отписани активи"),
             QStringLiteral("ЗКПО, чл. 66, ал. 1"));
    assetRow(taxValue, false, QStringLiteral("Данъчна стойност на отписани активи"), QStringLiteral("ЗКПО, чл. 66, ал. 2"));
    const auto permanent = [&](Money amount, bool increase, const QString &title, const QString &basis) {
        automatic(amount, increase, title, basis);
        if (amount.cents != 0)
            c.adjustments.last().kind = QStringLiteral("permanent");
    };
    permanent(missing, true,
              QStringLiteral("Липси на дълготрайни активи: балансова стойност и начислен ДДС, без данъчна стойност за "
                             "приспадане"),
              QStringLiteral("ЗКПО, чл. 28, ал. 1"));
    const auto [lost, lossReversed] = stockLosses(db, year);
    permanent(lost, true,
              QStringLiteral("Липси и брак на материални запаси извън нормите за естествени фири и технологичен брак и "
                             "начисленият с тях ДДС"),
              QStringLiteral("ЗКПО, чл. 28, ал. 2–4"));
    permanent(lossReversed, false,
              QStringLiteral("Сторнирани липси и брак на материални запаси извън нормите от предходна година и "
                             "начисленият с тях ДДС"),
              QStringLiteral("ЗКПО, чл. 28, ал. 2–4"));
    // Income and expenses from the later valuation of assets count for the
    // tax only when the asset leaves.
    const auto [impaired, revalued] = assetValuations(db, year);
    // Those of the register's tax-depreciable assets are never recognised
    // as such: the asset's write-off takes them in (ЗКПО, чл. 65 and 66).
    assetRow(impaired, true, QStringLiteral("Разходи от обезценка на дълготрайни активи"),
             QStringLiteral("ЗКПО, чл. 65"));
    assetRow(revalued, false, QStringLiteral("Приходи от преоценка на дълготрайни активи"),
             QStringLiteral("ЗКПО, чл. 65"));
    const ReceivableImpairmentYear receivables = receivableImpairments(db, year);
    automatic(receivables.booked, true, QStringLiteral("Разходи от обезценка на вземания"),
              QStringLiteral("ЗКПО, чл. 34, ал. 1"));
    automatic(receivables.deferred, true,
              QStringLiteral("Разходи от отписани несъбираеми вземания преди обстоятелство по чл. 37, ал. 1"),
              QStringLiteral("ЗКПО, чл. 34, ал. 1"));
    automatic(receivables.recognised, false,
              QStringLiteral("Обезценка на вземания, отписани или възстановени през годината"),
              QStringLiteral("ЗКПО, чл. 34, ал. 2 и чл. 37"));
    const LeaveProvisionYear leave = leaveProvision(db, year);
    automatic(std::max(leave.charged, Money{}), true,
              QStringLiteral("Разходи за неизползвани отпуски и осигуровките върху тях"),
              QStringLiteral("ЗКПО, чл. 41, ал. 1"));
    automatic(std::max(-leave.charged, Money{}), false,
              QStringLiteral("Намаление на разходите за неизползвани отпуски и осигуровките върху тях"),
              QStringLiteral("ЗКПО, чл. 41, ал. 4"));
    automatic(leave.paid, false, QStringLiteral("Изплатени неизползвани отпуски и осигуровки върху тях от минали години"),
              QStringLiteral("ЗКПО, чл. 41, ал. 2"));
    const auto [writtenDown, writtenOff] = stockWriteDowns(db, year);
    automatic(writtenDown, true, QStringLiteral("Разходи от обезценка на материални запаси"),
              QStringLiteral("ЗКПО, чл. 34, ал. 1"));
    automatic(writtenOff, false, QStringLiteral("Обезценка на материални запаси, отписани през годината"),
              QStringLiteral("ЗКПО, чл. 34, ал. 2"));

    c.adjustments.append(adjustments(year));
    for (const TaxAdjustment &a : std::as_const(c.adjustments)) {
        if (a.kind == QLatin1String("loss"))
            continue;
        (a.increase ? c.increases : c.decreases) += a.amount;
        if (a.kind == QLatin1String("temporary"))
            c.temporaryNet += a.increase ? a.amount : -a.amount;
    }
    c.adjustedResult = c.accountingResult + c.increases - c.decreases;
    return c;
}

namespace {

// A tax loss that may still be deducted: the year it arose in and what is
// left of it.
struct OpenLoss {
    int year = 0;
    Money left;
};

// Deducts from a tax profit the losses open in its year, the oldest first,
// and the losses the user entered for the year, each by the year it names
// (one that names none goes last); what each open loss has left is
// lessened. The amount deducted.
Money deductLosses(const Money &profit, QList<OpenLoss> &open, const QList<TaxAdjustment> &entered)
{
    struct Part {
        int year;
        Money amount;
        qsizetype openIndex; // -1: entered for the year
    };
    QList<Part> parts;
    for (qsizetype i = 0; i < open.size(); ++i)
        parts.append({open.at(i).year, open.at(i).left, i});
    for (const TaxAdjustment &a : entered) {
        if (a.kind == QLatin1String("loss") && !a.automatic)
            parts.append({a.lossYear > 0 ? a.lossYear : std::numeric_limits<int>::max(), a.amount, -1});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) { return a.year < b.year; });
    Money room = profit.cents > 0 ? profit : Money{};
    Money deducted;
    for (const Part &part : std::as_const(parts)) {
        const Money taken = std::min(part.amount, room);
        if (taken.cents <= 0)
            break;
        room -= taken;
        deducted += taken;
        if (part.openIndex >= 0)
            open[part.openIndex].left -= taken;
    }
    return deducted;
}

} // namespace

QList<TaxAdjustment> ProfitTaxService::carriedLosses(int year) const
{
    // Every year the company has booked is worked out in turn from its
    // first, since what is left of a loss depends on the years before.
    const int first = db.scalar(QStringLiteral("SELECT CAST(MIN(substr(doc_date, 1, 4)) AS INTEGER) FROM documents "
                                               "WHERE status = 'posted'"))
                          .toInt();
    QList<OpenLoss> open;
    for (int y = std::max(first, year - lossYearsWorked); first > 0 && y < year; ++y) {
        open.removeIf([y](const OpenLoss &l) { return l.year < y - lossCarryYears || l.left.cents <= 0; });
        const TaxComputation c = resultBeforeLosses(y);
        deductLosses(c.adjustedResult, open, c.adjustments);
        if (c.adjustedResult.cents < 0)
            open.append({y, -c.adjustedResult});
    }
    QList<TaxAdjustment> rows;
    for (const OpenLoss &l : std::as_const(open)) {
        if (l.year < year - lossCarryYears || l.left.cents <= 0)
            continue;
        TaxAdjustment a;
        a.year = year;
        a.increase = false;
        a.kind = QStringLiteral("loss");
        a.title = QStringLiteral("Данъчна загуба от %1 г.").arg(l.year);
        a.basis = QStringLiteral("ЗКПО, чл. 70, ал. 1");
        a.amount = l.left;
        a.lossYear = l.year;
        a.automatic = true;
        rows.append(a);
    }
    return rows;
}

TaxComputation ProfitTaxService::compute(int year) const
{
    TaxComputation c = resultBeforeLosses(year);
    c.rate = legal::decimal(db, QStringLiteral("corp.rate"), QDate(year, 12, 31));
    const QList<TaxAdjustment> carried = carriedLosses(year);
    QList<OpenLoss> open;
    for (const TaxAdjustment &a : carried)
        open.append({a.lossYear, a.amount});
    c.lossDeducted = deductLosses(c.adjustedResult, open, c.adjustments);
    // The losses carried go with the other automatic rows, before those
    // entered by hand.
    qsizetype at = 0;
    while (at < c.adjustments.size() && c.adjustments.at(at).automatic)
        ++at;
    for (const TaxAdjustment &a : carried)
        c.adjustments.insert(at++, a);
    c.taxBase = c.adjustedResult - c.lossDeducted;
    c.tax = c.taxBase.cents > 0 ? c.taxBase.percent(c.rate) : Money{};
    // Deferred tax comes from the differences standing at the balance-sheet
    // date: an asset gone by then leaves none, whatever its year's rows.
    const Money deferredBase =
        c.temporaryNet - c.assetTemporaryNet + assetDifferences(db, user, year) - assetDifferences(db, user, year - 1);
    c.deferredTax = deferredBase.cents >= 0 ? deferredBase.percent(c.rate) : -(-deferredBase).percent(c.rate);
    return c;
}

IdResult ProfitTaxService::accrue(int year, const QString &expenseAccount, const QString &liabilityAccount,
                                  bool post) const
{
    try {
        const QString refusal = corporateTaxRefusal(db, user);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The tax and what is accrued already decide the order: they are
        // read inside its transaction.
        Transaction tx(db);
        const TaxComputation c = compute(year);
        if (!isPostableAccount(expenseAccount) || !isPostableAccount(liabilityAccount)
            || expenseAccount == liabilityAccount)
            return IdResult::failure(accountRefusal);
        // A draft accrual is not yet counted as accrued: a second one would
        // book the same tax twice once both are posted.
        if (corporateAccrualDraft(year) > 0)
            return IdResult::failure(draftRefusal(QStringLiteral("Начисляването на корпоративния данък"), year));
        const Money difference = c.tax - c.accrued;
        if (difference.cents == 0)
            return IdResult::failure(
                (c.accrued.cents != 0 ? QStringLiteral("Корпоративният данък за %1 г. вече е начислен.")
                                      : QStringLiteral("За %1 г. няма данъчна печалба и няма корпоративен данък за "
                                                       "начисляване."))
                    .arg(year));
        const QString basis = QStringLiteral("Корпоративен данък за %1 г.: %2 % върху данъчна печалба %3")
                                  .arg(QString::number(year), c.rate.toString(), c.taxBase.toString());
        const EntryLine booked = difference.cents > 0
            ? line(expenseAccount, liabilityAccount, difference, accruedNote)
            : line(liabilityAccount, expenseAccount, -difference, reducedNote);
        const IdResult saved =
            saveAccrual(db, user, year, basis, booked, post, QStringLiteral("corporate_tax_accruals"), expenseAccount);
        if (saved.ok())
            tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

namespace {

const QString deferredTaxSetting = QStringLiteral("tax.deferred_recognised");
// The chart's accounts of the deferred tax: the asset or the liability on
// 494 (the national chart's "Разчети по отсрочени данъци"), shown by its
// balance on the balance sheet's line of either through the statement map,
// and its change on 691, which the map puts on the income statement's line
// of the profit tax. One company and one tax authority: the asset and the
// liability are offset (МСС 12.74).
const QString deferredTaxAccount = QStringLiteral("494");
const QString deferredTaxExpense = QStringLiteral("691");

} // namespace

DeferredTaxChoice ProfitTaxService::deferredTaxChoice() const
{
    DeferredTaxChoice choice;
    QSqlQuery company = db.exec(QStringLiteral("SELECT COALESCE(size_category, ''), COALESCE(accounting_basis, '') FROM "
                                               "company WHERE id = 1"));
    // A micro-enterprise (ЗСч, чл. 19, ал. 2) keeping its books under the
    // national standards may leave the deferred tax out (СС 12); one under
    // МСС recognises it (МСС 12.15, 12.24).
    if (company.next())
        choice.mayLeaveOut = company.value(0).toString() == QLatin1String("micro")
            && company.value(1).toString() != QStringLiteral("МСС");
    const QVariant set = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {deferredTaxSetting});
    choice.chosen = choice.mayLeaveOut && set.isValid() && !set.isNull();
    choice.recognised = choice.chosen ? set.toString() == QLatin1String("1") : !choice.mayLeaveOut;
    return choice;
}

IdResult ProfitTaxService::setDeferredTaxRecognised(bool recognised) const
{
    try {
        const QString refusal = access::denied(db, user, documentsCloseRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        if (!deferredTaxChoice().mayLeaveOut && !recognised)
            return IdResult::failure(QStringLiteral("Отсрочените данъци се признават от всяко предприятие освен "
                                                    "микропредприятие по Националните счетоводни стандарти: "
                                                    "проверете категорията и счетоводната база на фирмата."));
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET "
                               "value = excluded.value"),
                {deferredTaxSetting, recognised ? QStringLiteral("1") : QStringLiteral("0")});
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

namespace {

// The deferred tax's own orders of the year that stand in it, posted and
// not reversed within the year, the latest first: their ids and numbers. A
// storno dated in a later year is that year's movement (the same rule as
// the orders counted by account).
QList<std::pair<qint64, QString>> standingDeferredOrders(const Database &db, int year)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT d.id, d.number FROM deferred_tax_orders a CROSS JOIN documents d ON "
                                         "d.id = a.document_id WHERE a.year = ? AND d.status = 'posted' AND "
                                         "d.storno_of IS NULL AND d.doc_date BETWEEN ? AND ? AND NOT EXISTS (SELECT "
                                         "1 FROM documents x WHERE x.storno_of = d.id AND x.status = 'posted' AND "
                                         "x.doc_date BETWEEN ? AND ?) ORDER BY d.id DESC"),
                          {year, isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31)), isoDate(QDate(year, 1, 1)),
                           isoDate(QDate(year, 12, 31))});
    QList<std::pair<qint64, QString>> out;
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

} // namespace

QString ProfitTaxService::deferredTaxOrder(int year) const
{
    const QList<std::pair<qint64, QString>> standing = standingDeferredOrders(db, year);
    return standing.isEmpty() ? QString() : standing.constFirst().second;
}

IdResult ProfitTaxService::bookDeferredTax(int year) const
{
    try {
        const QString refusal = corporateTaxRefusal(db, user);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The differences, what is booked and whether the year is still open
        // decide the order: they are read inside its transaction.
        Transaction tx(db);
        const DeferredTaxChoice choice = deferredTaxChoice();
        if (!choice.recognised)
            return IdResult::failure(
                choice.chosen ? QStringLiteral("Фирмата е избрала да не признава отсрочени данъци като "
                                               "микропредприятие по Националните счетоводни стандарти.")
                              : QStringLiteral("Като микропредприятие по Националните счетоводни стандарти фирмата "
                                               "по подразбиране не признава отсрочени данъци. За да ги признава, "
                                               "отбележете „Признава отсрочени данъци“ във формата на отсрочения "
                                               "данък."));
        const QDate end(year, 12, 31);
        const bool closed = PeriodService(db, user).isClosed(end)
            || db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = ? AND "
                                        "d.doc_date BETWEEN ? AND ? AND d.status = 'posted' AND NOT EXISTS (SELECT 1 "
                                        "FROM documents x WHERE x.storno_of = d.id AND x.status = 'posted'))"),
                         {closing::documentType(), isoDate(QDate(year, 1, 1)), isoDate(end)})
                   .toBool();
        if (closed)
            return IdResult::failure(QStringLiteral("Приходите и разходите за %1 г. са приключени: отсроченият данък "
                                                    "остава, както е осчетоводен.")
                                         .arg(year));
        const TaxComputation c = compute(year);
        if (c.deferredTax == c.deferredBooked)
            return IdResult::failure(
                (c.deferredTax.cents != 0 ? QStringLiteral("Отсроченият данък за %1 г. вече е осчетоводен.")
                                          : QStringLiteral("За %1 г. няма изменение на отсрочените данъци."))
                    .arg(year));
        // The chart gets the two accounts where it has neither.
        for (const auto &[code, name, kind] :
             {std::tuple{deferredTaxAccount, QStringLiteral("Разчети по отсрочени данъци"), QStringLiteral("active_passive")},
              std::tuple{deferredTaxExpense, QStringLiteral("Разходи за данъци от печалбата"), QStringLiteral("expense")}}) {
            db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES (?, ?, ?)"), {code, name, kind});
            if (!isPostableAccount(code))
                return IdResult::failure(QStringLiteral("Сметка %1 е групова или неактивна: отсроченият данък се "
                                                        "осчетоводява по нея.")
                                             .arg(code));
        }
        // The order that stands is replaced: reversed on the year's last
        // day, and the year's whole change booked anew.
        IdResult last = IdResult::success(0);
        for (const std::pair<qint64, QString> &order : standingDeferredOrders(db, year)) {
            DocumentService documents(db, user, PostingAccounts::standard());
            documents.rightsModule = QStringLiteral("fs");
            last = documents.storno(order.first, end);
            if (!last.ok())
                return last;
        }
        if (c.deferredTax.cents != 0) {
            // СС 12; МСС 12.58: the change goes to the year's tax expense.
            const QString basis = QStringLiteral("Отсрочен данък за %1 г.: %2 % върху временните разлики")
                                      .arg(QString::number(year), c.rate.toString());
            const EntryLine booked = c.deferredTax.cents > 0
                ? line(deferredTaxAccount, deferredTaxExpense, c.deferredTax, QStringLiteral("Отсрочен данъчен актив"))
                : line(deferredTaxExpense, deferredTaxAccount, -c.deferredTax,
                       QStringLiteral("Обратно проявление на отсрочен данъчен актив или отсрочен данъчен пасив"));
            last = saveAccrual(db, user, year, basis, booked, true, QStringLiteral("deferred_tax_orders"),
                               deferredTaxExpense);
            if (!last.ok())
                return last;
        }
        tx.commit();
        return last;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProfitTaxService::accrueExpenseTax(int year, const QString &expenseAccount, const QString &liabilityAccount,
                                            bool post) const
{
    try {
        const QString refusal = access::denied(db, user, documentsCloseRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!isPostableAccount(expenseAccount) || !isPostableAccount(liabilityAccount)
            || expenseAccount == liabilityAccount)
            return IdResult::failure(accountRefusal);
        // The tax and what is accrued already decide the order: they are
        // read inside its transaction.
        Transaction tx(db);
        if (expenseAccrualDraft(year) > 0)
            return IdResult::failure(draftRefusal(QStringLiteral("Начисляването на данъка върху разходите"), year));
        Money tax;
        for (const ExpenseTaxRow &row : expenseTax(year))
            tax += row.tax;
        const Money accrued = expenseTaxAccrued(year);
        const Money difference = tax - accrued;
        if (difference.cents == 0)
            return IdResult::failure(
                (tax.cents != 0 ? QStringLiteral("Данъкът върху разходите за %1 г. вече е начислен.")
                                : QStringLiteral("За %1 г. няма разходи по сметките, отбелязани за данък върху "
                                                 "разходите."))
                    .arg(year));
        const QString basis = QStringLiteral("Данък върху разходите за %1 г. (ЗКПО, чл. 204)").arg(year);
        // A tax that fell below what is accrued (an expense moved off a
        // marked account) is reduced by a line the other way round.
        const EntryLine booked = difference.cents > 0
            ? line(expenseAccount, liabilityAccount, difference, basis)
            : line(liabilityAccount, expenseAccount, -difference, expenseReducedNote);
        const IdResult saved =
            saveAccrual(db, user, year, basis, booked, post, QStringLiteral("expense_tax_accruals"), expenseAccount);
        if (saved.ok())
            tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProfitTaxService::withhold(const Withholding &w, const QString &incomeAccount, const QString &payableAccount,
                                    const QString &taxAccount, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, documentsCloseRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!w.payDate.isValid() || (w.gross.cents <= 0 && w.purchaseDocumentId <= 0) || w.gross.cents < 0)
            return IdResult::failure(QStringLiteral("Въведете датата на начисляване и брутната сума на дохода."));
        const bool dividend = w.kind == QLatin1String("dividend");
        if (!dividend && w.kind != QLatin1String("other"))
            return IdResult::failure(QStringLiteral("Изберете дивидент или друг доход."));
        // The tax is withheld from what the payer owes (ЗКПО, чл. 195 and
        // 200): where the income is already booked as a liability (a
        // supplier's invoice of the service), no income account is named, or
        // the liability itself, and only the tax moves from it.
        const bool booked = incomeAccount.trimmed().isEmpty() || incomeAccount == payableAccount;
        if ((!booked && !isPostableAccount(incomeAccount)) || !isPostableAccount(payableAccount)
            || !isPostableAccount(taxAccount) || payableAccount == taxAccount)
            return IdResult::failure(QStringLiteral("Изберете сметка за дохода, сметка за задължението към получателя и "
                                                    "сметка за данъка към бюджета."));
        if (w.rate.value < 0)
            return IdResult::failure(QStringLiteral("Ставката не може да е отрицателна."));
        // A picked purchase document names the recipient and the fee, and
        // the tax settles part of what the document still asks.
        std::optional<OpenItem> invoice;
        Withholding given = w;
        if (w.purchaseDocumentId > 0) {
            invoice = SettlementService(db).item(QStringLiteral("doc:%1").arg(w.purchaseDocumentId));
            const QString kind = invoice
                ? db.scalar(QStringLiteral("SELECT kind FROM documents WHERE id = ?"), {invoice->documentId}).toString()
                : QString();
            if (!invoice || invoice->reversed || (kind != QLatin1String("buy") && kind != QLatin1String("vop")))
                return IdResult::failure(QStringLiteral("Изберете осчетоводена фактура или протокол за покупка, по които "
                                                        "се дължи хонорарът."));
            if (given.partnerId > 0 && given.partnerId != invoice->partnerId)
                return IdResult::failure(QStringLiteral("%1 е от „%2“, а получателят на дохода е друг.")
                                             .arg(invoice->reference(), invoice->partnerName));
            given.partnerId = invoice->partnerId;
            // The fee is the document's base unless the user typed another.
            if (given.gross.cents == 0)
                given.gross = Money{db.scalar(QStringLiteral("SELECT COALESCE(vat_base_cents, 0) FROM documents WHERE id = ?"),
                                              {invoice->documentId})
                                        .toLongLong()};
            if (given.gross.cents <= 0)
                return IdResult::failure(QStringLiteral("Въведете брутната сума на дохода."));
            if (!booked)
                return IdResult::failure(QStringLiteral("Доходът по %1 вече е осчетоводен: оставете сметката за дохода "
                                                        "празна.")
                                             .arg(invoice->reference()));
        }
        const qint64 partner = std::max<qint64>(given.partnerId, 0);
        const WithholdingRecipient recipient = recipientOf(partner);
        if (w.euResident && (!recipient.foreign || recipient.person || !recipient.euOrEea))
            return IdResult::failure(QStringLiteral("Освобождаването важи за чуждестранно юридическо лице, местно за "
                                                    "държава от ЕС или ЕИП (ЗКПО, чл. 194, ал. 3): получателят не е "
                                                    "такова лице."));
        // A dividend to a natural person bears the tax of the persons' law
        // (ЗДДФЛ, чл. 38); to a company, only when it is foreign or not a
        // trader (ЗКПО, чл. 194, ал. 1), and a company of the EU or the EEA
        // is exempt on the evidence of its residence (ал. 3).
        const bool exempt = dividend && !recipient.person && (recipient.foreign ? w.euResident : recipient.trader);
        const bool typed = w.rateGiven || w.rate.value > 0;
        // A resident person's dividend bears the final tax of the law, and
        // no treaty lowers it (ЗДДФЛ, чл. 38, ал. 1 and чл. 46, ал. 3).
        if (dividend && typed && recipient.person && !recipient.foreign) {
            const Decimal legal = legal::decimal(db, QStringLiteral("corp.withholding_dividend"), w.payDate);
            if (w.rate.value != legal.value)
                return IdResult::failure(QStringLiteral("Дивидентът на местно физическо лице се облага с окончателен "
                                                        "данък %1 % (ЗДДФЛ, чл. 38, ал. 1 и чл. 46, ал. 3): ставка "
                                                        "%2 % не се прилага.")
                                             .arg(legal.toString(), w.rate.toString()));
        }
        const Decimal rate = typed ? w.rate
            : exempt               ? Decimal{}
                                   : legal::decimal(db,
                                                    dividend ? QStringLiteral("corp.withholding_dividend")
                                                             : QStringLiteral("corp.withholding_other"),
                                                    w.payDate);
        const Money tax = given.gross.percent(rate);
        const QString description = w.description.simplified();
        const QString what = dividend ? QStringLiteral("Дивидент") : QStringLiteral("Доход на чуждестранно лице");
        const QString about = description.isEmpty() ? QStringLiteral("начисляване") : description;
        const QString basis = tax.cents == 0 && exempt
            ? QStringLiteral("%1 без данък при източника (ЗКПО, чл. 194, ал. %2): %3")
                  .arg(what, recipient.foreign ? QStringLiteral("3") : QStringLiteral("1"), about)
            : QStringLiteral("%1 с данък при източника %2 %: %3").arg(what, rate.toString(), about);
        QList<EntryLine> lines;
        if (!booked)
            lines.append(line(incomeAccount, payableAccount, given.gross, QStringLiteral("Начислен доход"), partner));
        if (tax.cents == 0 && booked)
            return IdResult::failure(QStringLiteral("Ставката е 0 %: няма данък за удържане."));
        if (tax.cents != 0)
            lines.append(line(payableAccount, taxAccount, tax, QStringLiteral("Удържан данък при източника"), partner));
        QList<SettlementInput> settlements;
        if (invoice && tax.cents != 0) {
            const Money rest = invoice->amount - invoice->paid - invoice->pending;
            if (tax > rest)
                return IdResult::failure(QStringLiteral("Данъкът е %1 EUR, а по %2 остават за плащане %3 EUR.")
                                             .arg(tax.toString(), invoice->reference(), rest.toString()));
            SettlementInput settled;
            settled.lineNo = int(lines.size());
            settled.key = invoice->key;
            settled.amount = tax;
            // In the invoice's currency the tax is taken at the rate the fee
            // was accrued at, the document's own: a revaluation of the debt
            // since changes the euro of what is left, not the share of the
            // fee withheld.
            if (!invoice->currency.isEmpty() && invoice->amount.cents != 0) {
                QSqlQuery fx = db.exec(QStringLiteral("SELECT COALESCE(fx_base_cents, 0), COALESCE(vat_base_cents, 0) "
                                                      "FROM documents WHERE id = ?"),
                                       {invoice->documentId});
                const bool own = fx.next() && fx.value(0).toLongLong() > 0 && fx.value(1).toLongLong() > 0;
                settled.fxAmount = own ? Money{mulDivRound(fx.value(0).toLongLong(), tax.cents, fx.value(1).toLongLong())}
                                       : Money{mulDivRound(invoice->fxAmount.cents, tax.cents, invoice->amount.cents)};
            }
            settlements << settled;
        }
        Transaction tx(db);
        const IdResult saved = saveTaxDocument(db, user, w.payDate, partner, basis, lines, post, settlements);
        if (!saved.ok())
            return saved;
        db.exec(QStringLiteral("INSERT INTO withholding (pay_date, partner_id, kind, description, gross_cents, "
                               "rate_micros, tax_cents, document_id, recipient, eu_resident) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {isoDate(w.payDate), partner > 0 ? QVariant(partner) : QVariant(), w.kind,
                 description.isEmpty() ? QStringLiteral("") : description, given.gross.cents, rate.value, tax.cents,
                 saved.id, recipient.person ? QStringLiteral("person") : QStringLiteral("company"),
                 w.euResident ? 1 : 0});
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
